// Level loop of one boundary contour. The first drop net is computed once and copied into
// the working net for every contour of every level. A failing closed-path attempt is retried
// at a height shifted alternately down and up by a growing amount, with the precision halved,
// up to fourteen times.
#include "zlevel/finish/zlevel_loop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <limits>

#include "curves/contour_set_offset.h"
#include "cycle/base/error.h"
#include "cycle/base/messages.h"
#include "geom/tri_mesh.h"
#include "zlevel/exchange/zlevel_state.h"
#include "zlevel/exchange/zpath_profile.h"
#include "zlevel/finish/bndclip.h"
#include "zlevel/finish/zprune.h"
#include "zlevel/finish/zscallop.h"
#include "zlevel/finish/zstepopt.h"
#include "zlevel/rough/arczpath.h"
#include "zlevel/rough/rough_setup.h"

namespace tarnwick {
namespace {

long elapsed_ms(std::chrono::steady_clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - since)
                                 .count());
}

void fail(zfin_run* run, int code, int line) {
    run->result = code;
    error_report(code, zfin_source, line);
}

void copy_net(const fDropNet* from, fDropNet* to) {
    for (int r = 0; r < from->rows; ++r) {
        const auto n = static_cast<std::size_t>(from->columns);
        std::memcpy(to->height[r], from->height[r], n * sizeof(float));
        std::memcpy(to->state[r], from->state[r], n);
        std::memcpy(to->flag[r], from->flag[r], n);
    }
}

// The heights between which constant-step levels can give paths: above the highest point of
// the model and its parts the tool touches nothing, and below the lowest drop height of the
// grid no cell of the level mask is free. Two steps of margin on each side. Unbounded where
// the model has no finite top or the grid no height.
void level_window(const zfin_run* run, double step, double* high, double* low) {
    *high = std::numeric_limits<double>::infinity();
    *low = -std::numeric_limits<double>::infinity();
    double top = run->m->box_max.z;
    for (const model_part* p = run->m->parts; p != nullptr; p = p->next) top = std::fmax(top, p->box_max.z);
    if (std::isfinite(top)) *high = top + run->corner + 2.0 * step;
    const fDropNet* net = run->net1;
    double lowest = std::numeric_limits<double>::infinity();
    for (std::int32_t r = 0; r < net->rows; ++r) {
        for (std::int32_t c = 0; c < net->columns; ++c) {
            if (net->state[r][c] != 0) lowest = std::fmin(lowest, static_cast<double>(net->height[r][c]));
        }
    }
    if (std::isfinite(lowest)) *low = lowest + run->corner - 2.0 * step;
}

// Offsets a step boundary by the tool radius; the result takes c's place in the step chain
// and c is freed. Where the offset gives nothing, c stays.
kont2d_contour* offset_step_boundary(zfin_run* run, kont2d_contour* c) {
    kont2d_contour* rest = c->next;
    c->next = nullptr;
    kont2d_contour* out = nullptr;
    if (offset2d_contours(c, run->radius, &out) <= 0 || out == nullptr) {
        c->next = rest;
        return c;
    }
    kont2d_contour* tail = out;
    for (kont2d_contour* k = out; k != nullptr; k = k->next) {
        k->z = c->z;
        tail = k;
    }
    tail->next = rest;
    kont2d_contour** link = &run->steps;
    while (*link != nullptr && *link != c) link = &(*link)->next;
    if (*link == c) *link = out;
    if (c->index != nullptr) {
        (void)tri_mesh_free(c->index);
        c->index = nullptr;
    }
    kont2d_free(c);
    return out;
}

// Runs the attempts for contour c at level z; false when the level loop ends with an error.
bool run_attempts(zfin_run* run, kont2d_contour* c, kont2d_contour* c0, double z, int tag,
                  arczpath_context* ctx, arczpath_tool* tool, arczpath_options* opt,
                  arczpath_outputs* out, bool* had_paths, bool* levels_ended, bool* stop_levels) {
    const zfin_settings& s = *run->s;
    zfin_attempt a{1, 1, z, s.step_strategy, s.precision, 0};
    const auto clock_start = std::chrono::steady_clock::now();
    const double base_radius = tool->radius;
    for (;;) {
        tool->radius = base_radius + (a.z - z);
        (void)pkont3d_reset(run->profile);
        run->starts->count = 0;
        if (a.status == 1) {
            opt->direction = s.seite == 1 ? -1 : 1;
            opt->z = a.z + zfin_trace_lift(s.precision, tag);
            opt->tolerance = a.precision;
            a.status = arczpath_closed_paths(ctx, tool, opt, out);
            if (cancel_poll() == 1) {
                tool->radius = base_radius;
                fail(run, -2, __LINE__);
                return false;
            }
        }
        run->closed_path_ms += elapsed_ms(clock_start);
        if (a.status >= 0) {
            zpath_list_owner undercut;
            if (c == c0 && s.accept_undercut == 0) undercut.reset(zpath_list_new(zfin_undercut_capacity));
            const int n = run->starts->count;
            bool write = true;
            if (s.step_mode == 0) {
                if (n > 0 && *levels_ended) {
                    (void)msg_string(9, 884, "* No collision avoidance possible !!!\n", "");
                    tool->radius = base_radius;
                    fail(run, zfin_err_paths_after_end, __LINE__);
                    return false;
                }
                if (n > 0) *had_paths = true;
                if (n == 0 && *had_paths) {
                    *stop_levels = true;
                    *levels_ended = true;
                    write = false;
                }
            }
            if (write) {
                bool undercut_ok = undercut != nullptr;
                (void)zpath_list_clear(run->level_copies);  // null-safe
                if (zfin_write_level_paths(run->profile, run->starts, z, c != c0, run->zpa_path,
                                           run->zp, run->level_copies, undercut.get(),
                                           &undercut_ok) < 0) {
                    tool->radius = base_radius;
                    fail(run, -1, __LINE__);
                    return false;
                }
                if (!undercut_ok) undercut.reset();
                if (undercut != nullptr)
                    (void)zpath_prune_triangles(undercut.get(), &run->sel, tool);  // failure keeps going
                (void)bndclip_emit_chains(run->profile,
                                          s.bound_strategy == 1 ? run->clip : c0);  // display only
            } else {
                break;
            }
        }
        const int r = zfin_retry_state(&a);
        if (r == 1) break;
        if (r == -1) {
            fail(run, -1, __LINE__);
            break;
        }
        if (r == -2) {
            (void)msg_string(9, 2998, "* User-Break", "");
            fail(run, -2, __LINE__);
            break;
        }
        if (r == zfin_err_finish) {
            (void)msg_string(9, 2006, "* Cannot calculate finishpath ", "");
            break;
        }
        if (r == zfin_err_incomplete) {
            (void)msg_string(9, 3507, "* Cannot calculate roughingpath completely", "");
            fail(run, zfin_err_incomplete, __LINE__);
            break;
        }
        if (r == zfin_err_compute) {
            (void)msg_string(9, 2999, "* Error in computation", "");
            fail(run, zfin_err_compute, __LINE__);
            break;
        }
    }
    tool->radius = base_radius;
    return run->result >= 0;
}

}  // namespace

long zfin_retry_count() { return g_zlevel_state.zfin_retry_counter; }
int zfin_retry_state(zfin_attempt* a) {
    const double s = zfin_settings_get()->step_mode == 2 ? zfin_retry_shift_mode2 : zfin_retry_shift;
    if (a->status == -1 || a->status2 == -1) return -1;
    if (a->status == -2 || a->status2 == -2) return -2;
    if (a->status >= 0) {
        g_zlevel_state.zfin_shift = 0.0;
        g_zlevel_state.zfin_attempts = 0;
        return a->status2 >= 0 ? 1 : zfin_err_compute;
    }
    // Only a success resets the count, so after giving up the next failure gives up at once.
    if (g_zlevel_state.zfin_attempts++ >= zfin_retry_max) {
        if (a->status == zfin_err_finish) return zfin_err_finish;
        if (a->status == zfin_err_incomplete) return zfin_err_incomplete;
        return zfin_err_compute;
    }
    g_zlevel_state.zfin_shift += s;
    ++g_zlevel_state.zfin_retry_counter;
    a->z += (g_zlevel_state.zfin_retry_counter % 2 != 0) ? -g_zlevel_state.zfin_shift : g_zlevel_state.zfin_shift;
    ++a->retries;
    a->precision *= 0.5;
    a->status = a->status2 = 1;
    return zfin_retry_again;
}

std::vector<kont2d_contour*> zfin_level_group(kont2d_contour* steps, kont2d_contour* c0, double z,
                                              int tag) {
    std::vector<kont2d_contour*> group;
    kont2d_contour* c = steps;
    while (c != nullptr && !(std::fabs(c->z - z) <= zfin_group_tol)) c = c->next;
    if (c != nullptr) {
        group.push_back(c);
        for (c = c->next; c != nullptr && std::fabs(c->z - z) < zfin_group_tol; c = c->next)
            group.push_back(c);
    } else if (tag == 0) {
        group.push_back(c0);
    }
    return group;
}

int zfin_write_level_paths(const pkont3d* profile, const int_list* starts, double z,
                           bool secondary, const char* path, zPath* work, zpath_list* copies,
                           zpath_list* undercut, bool* undercut_ok) {
    if (profile == nullptr || starts == nullptr || work == nullptr) return -1;
    const int n = starts->count;
    for (int j = 0; j < n; ++j) {
        const int first = starts->items[j];
        const int end = j + 1 < n ? starts->items[j + 1] : profile->count;
        (void)zpath_reset(work);
        work->z = z;
        if (profile_to_zpath(work, profile, first, end) < 0) return -1;
        if (secondary) work->flags |= zpath_flag_secondary_bound;
        if (zpath_append_binary(path, work) < 0) return -1;
        if (zfin_settings_get()->zopt_write != 0)
            (void)zpa_file_append_zpath(work);  // the stored copy is optional
        if (copies != nullptr && zpath_list_append_copy(copies, work) < 0) return -1;
        if (undercut != nullptr && undercut_ok != nullptr && *undercut_ok &&
            zpath_list_append_copy(undercut, work) < 0)
            *undercut_ok = false;
    }
    return 1;
}

namespace {

// Many-sided or holed areas get a finer grid (at most 0.3, then 0.1 of the tool); the control
// puts the caller's factor back.
void limit_grid_factor(zfin_run* run, const kont2d_contour* c0) {
    zfin_settings& s = *run->s;
    run->grid_limited = false;
    if (c0->count > 4 || c0->first_island != nullptr) {
        run->saved_grid_factor = s.grid_factor;
        if (s.grid_factor > 0.3) {
            s.grid_factor = 0.3;
            run->grid_limited = true;
        } else if (s.grid_factor > 0.1) {
            s.grid_factor = 0.1;
            run->grid_limited = true;
        }
    }
}

// The boundary's triangulation, made once; false when the boundary cannot be read.
bool index_boundary(zfin_run* run, kont2d_contour* c0) {
    if (c0->index != nullptr) return true;
    c0->index = tri_mesh_from_kont2d(c0);
    if (c0->index == nullptr) {
        if (error_last_code() == zfin_err_boundary) {
            (void)msg_string(9, 705, "* Error reading boundary", "");
            fail(run, zfin_err_boundary, __LINE__);
            return false;
        }
        error_report(zfin_err_triangulation, zfin_source, __LINE__);
    }
    return true;
}

// The grid layout of the area and the two drop nets over it, the first one computed.
struct level_grid {
    double origin[2] = {0, 0};
    double row_spacing = 0;
    double column_spacing = 0;
    std::int32_t rows = 0;
    std::int32_t columns = 0;
};

bool make_drop_nets(zfin_run* run, const kont2d_contour* c0, level_grid* g) {
    if (trisort_fill(&run->sel, &run->sort_ctx, &run->sort_shape) < 0) {
        fail(run, -1, __LINE__);
        return false;
    }
    (void)zrough_grid_layout(run->s, c0, g->origin, &g->rows, &g->columns, &g->row_spacing,
                             &g->column_spacing);  // always 1
    run->net1 = fdropnet_new(g->origin[0], g->origin[1], g->rows, g->columns, g->row_spacing, g->column_spacing);
    run->net2 = fdropnet_new(g->origin[0], g->origin[1], g->rows, g->columns, g->row_spacing, g->column_spacing);
    if (run->net1 == nullptr || run->net2 == nullptr || g->rows <= 0 || g->columns <= 0) {
        (void)msg_string(9, 1184, "* Fehler: DropNet kann nicht generiert werden", "");
        fail(run, zfin_err_dropnet, __LINE__);
        return false;
    }
    if (fdropnet_compute(run->net1, run->m, nullptr, run->radius, run->corner) < 0) {
        (void)msg_string(9, 2000, "* Fehler bei Berechnen der Bohrpunkte", "");
        fail(run, zfin_err_drop_heights, __LINE__);
        return false;
    }
    return true;
}

// The header of the first drop net: its layout without the heights.
DropNet net_header(const fDropNet* net) {
    DropNet header{};
    header.x0 = net->x0;
    header.y0 = net->y0;
    header.rows = net->rows;
    header.columns = net->columns;
    header.row_spacing = net->row_spacing;
    header.column_spacing = net->column_spacing;
    return header;
}

// The level list of the run.
bool make_level_list(zfin_run* run) {
    const zfin_settings& s = *run->s;
    zlevel_state& fs = g_zlevel_state;
    zlevels_free(fs.zfin_level_list);
    fs.zfin_level_list = zlevels_new(zfin_level_capacity, fs.zfin_range_top + run->corner,
                                     fs.zfin_range_bottom + run->corner);
    // The range of the run comes from *OBERFL and *TIEF, by default 10000 input units above and
    // below: at a fine step in inches or metres that is millions of levels, nearly all of which
    // cut nothing. The constant-step levels are made only where they can cut, at the heights
    // the whole fill gives them. The step modes and the scallop steps (*ZUSTELL_ART 2) place
    // further levels by the whole list and keep it.
    double high = std::numeric_limits<double>::infinity();
    double low = -high;
    if (s.step_mode == 0 && s.zustell_art != 2) level_window(run, s.vertzustel, &high, &low);
    if (fs.zfin_level_list == nullptr ||
        (s.step_mode != 3 && zlevels_fill_step_within(fs.zfin_level_list, s.vertzustel, high, low) < 0)) {
        (void)msg_string(9, 2001, "* Kein Speicher frei", "");
        fail(run, -1, __LINE__);
        return false;
    }
    return true;
}

// Step modes 2 and 3: the step boundary file of the optimised levels, read back as the step
// boundaries when no hand-off mode is set.
bool optimise_steps(zfin_run* run, kont2d_contour* c0) {
    const zfin_settings& s = *run->s;
    zlevel_state& fs = g_zlevel_state;
    if (s.step_mode != 2 && s.step_mode != 3) return true;
    (void)std::remove(run->stepbnd_path);  // there may be none yet
    int r = 0;
    if (s.planes_exact == 0) {
        DropNet header = net_header(run->net1);
        r = stepopti_dropnet_to_file(run->m, &header, c0, fs.zfin_level_list, run->stepbnd_path);
    } else {
        if (fs.zfin_planeinfo_z != nullptr && fs.zfin_planeinfo_z->count > 0) {
            (void)dbl_list_free(run->plane_heights);
            run->plane_heights = dbl_list_new(fs.zfin_planeinfo_z->count);
            for (std::int32_t i = 0; run->plane_heights != nullptr && i < fs.zfin_planeinfo_z->count; ++i)
                (void)dbl_list_push(run->plane_heights, fs.zfin_planeinfo_z->items[i]);
        }
        stepopti_record rec{run->m, run->s, fs.zfin_level_list, c0};
        r = stepopti_zfin(&rec, fs.zfin_planeinfo_triangles, fs.zfin_planeinfo_z, run->stepbnd_path);
    }
    if (r < 0) {
        fail(run, r, __LINE__);
        return false;
    }
    if (s.zopt_mode == 0) {
        kont2d_free(run->steps);
        run->steps = kont2d_read_bnd(run->stepbnd_path, s.seite == 1 ? 1 : -1, 1);
    }
    return true;
}

// The seed list of the levels (with *ZUSTELL_OK the plunge point's grid node, when it lies
// inside the area) and the level mask over the grid.
bool seed_levels(zfin_run* run, const level_grid& g) {
    const zfin_settings& s = *run->s;
    zlevel_state& fs = g_zlevel_state;
    zfin_plunge& plunge = fs.zfin_plunge_point;
    if (zrough_state_get()->seeds == fs.zfin_seed_list) zrough_state_get()->seeds = nullptr;
    (void)seedlist_free(fs.zfin_seed_list);
    fs.zfin_seed_list = seedlist_new(zfin_seed_capacity);
    if (fs.zfin_seed_list != nullptr && s.zustell_ok != 0) {
        // The plunge point's grid node seeds the level regions; without a node inside the
        // area the levels go on unseeded.
        if (zrough_find_plunge_point(run->net1, &plunge.node, &plunge.point, s.zustell_x, s.zustell_y,
                                     fs.zfin_area_rect) >= 0) {
            DropNet grid = net_header(run->net1);
            if (seedlist_add(fs.zfin_seed_list, &grid, plunge.node.row, plunge.node.column, plunge.node.z) < 0) {
                fail(run, -1, __LINE__);
                return false;
            }
            zrough_state* rs_state = zrough_state_get();
            rs_state->plunge = plunge.point;
            rs_state->node = plunge.node;
        }
    }
    (void)zrough_seeds_sort(fs.zfin_seed_list);
    zrough_state_get()->seeds = fs.zfin_seed_list;  // the control frees it and clears this
    run->mask = levelmask_new(nullptr, g.rows, g.columns, g.row_spacing, g.column_spacing);
    if (run->mask == nullptr || fs.zfin_seed_list == nullptr) {
        fail(run, -1, __LINE__);
        return false;
    }
    run->mask->x0 = g.origin[0];
    run->mask->y0 = g.origin[1];
    return true;
}

// What the contour tracing of every level shares: the selected triangles and the boundary, the
// tool, the options and the output lists of the run.
struct level_trace {
    arczpath_context ctx{};
    arczpath_tool tool{};
    arczpath_options opt{};
    arczpath_outputs out{};
};

void level_trace_setup(zfin_run* run, kont2d_contour* c0, level_trace* t) {
    t->ctx.triangles = run->sel.tris;
    t->ctx.boundary = c0;
    t->ctx.order = run->sel.indices;
    t->ctx.item_min = run->sel.item_min;
    t->ctx.item_max = run->sel.item_max;
    t->ctx.pairs = run->sel.pairs;
    t->tool = arczpath_tool{run->radius, run->corner, run->m->tool != nullptr ? run->m->tool->type : 1, 0};
    t->opt.tolerance = run->s->precision;
    t->opt.mdl = run->m;
    t->opt.multi_poly = run->s->multi_poly;
    t->out.mask = run->mask;
    t->out.paths = run->profile;
    t->out.work = run->work;
    t->out.path_starts = run->starts;
    (void)arczpath_filter_triangles(&t->ctx, &t->tool, &t->opt);  // always positive
}

// Every level of the list, top down, over the area or its step boundaries at that height; with
// scallop steps (*ZUSTELL_ART 2) each level may insert the next one below it.
void walk_levels(zfin_run* run, kont2d_contour* c0, level_trace* t) {
    const zfin_settings& s = *run->s;
    zlevel_state& fs = g_zlevel_state;
    bool had_paths = false, levels_ended = false, stop_levels = false;
    for (int i = 0; i < fs.zfin_level_list->count && !stop_levels; ++i) {
        const double z = fs.zfin_level_list->z[i];
        const int tag = fs.zfin_level_list->tag[i];
        (void)msg_long_pair(9, 3009, "Level %d / %d", i + 1, fs.zfin_level_list->count);
        for (kont2d_contour* c : zfin_level_group(run->steps, c0, z, tag)) {
            copy_net(run->net1, run->net2);
            if (c != c0) {
                if (s.planes_exact == 0) c = offset_step_boundary(run, c);
                if (c->index == nullptr) c->index = tri_mesh_from_kont2d(c);
            }
            run->current = c;
            t->ctx.boundary = c;
            const seedlist* seeds =
                s.zustell_ok == 0 || s.plunge_once != 0 ? nullptr : fs.zfin_seed_list;
            if (levelmask_from_fdropnet(run->net2, seeds,
                                        z - run->corner + zfin_trace_lift(s.precision, tag),
                                        run->mask) < 0 ||
                run->mask->count <= 0)
                continue;
            const bool ok = run_attempts(run, c, c0, z, tag, &t->ctx, &t->tool, &t->opt, &t->out,
                                         &had_paths, &levels_ended, &stop_levels);
            if (c != c0 && c->index != nullptr) {
                (void)tri_mesh_free(c->index);
                c->index = nullptr;
            }
            if (!ok) return;
            if (stop_levels) break;
        }
        if (s.zustell_art == 2 && !levels_ended) {
            double step = 0.0;
            if (scallop_step_of_level(run->level_copies, run->m->tool, s.scal_height, &step) == 1)
                (void)zlevels_insert_below(fs.zfin_level_list, i, step, s.zust_min);  // always 1 here
        }
    }
}

}  // namespace

double zfin_trace_lift(double precision, int tag) {
    const double lift = precision > 0.0 ? std::min(zfin_cut_lift, zfin_cut_lift_share * precision) : zfin_cut_lift;
    return 0.5 * precision * tag + lift;
}

void zfin_level_loop(zfin_run* run, kont2d_contour* c0) {
    zfin_settings& s = *run->s;
    zrough_set_model(run->m);
    limit_grid_factor(run, c0);
    run->current = c0;
    if ((s.grdraw & zfin_grdraw_skip_levels) != 0) return;
    if (s.zopt_read != 0) {
        (void)zpa_file_write_list(run->zpa_path);  // the path generation reads what is there
        return;
    }
    if (!index_boundary(run, c0)) return;
    (void)file_truncate(run->zpa_path);  // a missing file is made by the first append
    if (s.zopt_write != 0 && s.zopz_path[0] != '\0') (void)zpa_file_remove();
    level_grid grid{};
    if (!make_drop_nets(run, c0, &grid) || !make_level_list(run) || !optimise_steps(run, c0) ||
        !seed_levels(run, grid))
        return;
    level_trace trace{};
    level_trace_setup(run, c0, &trace);
    walk_levels(run, c0, &trace);
}

}  // namespace tarnwick
