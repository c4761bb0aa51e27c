// The Z-level control. Settings changes of a run stay in the settings record, except the raise
// of *COLL_TOLERANCE by a quarter of the allowance, which is undone at the end of every run so
// that successive runs do not add up their raises. The timing lines go to standard error and
// count milliseconds of a monotonic clock.
#include "zlevel/finish/zfin_control.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "contact/planeinfo.h"
#include "curves/contour_set_offset.h"
#include "curves/open_chain.h"
#include "cycle/base/error.h"
#include "cycle/base/fileutil.h"
#include "cycle/base/messages.h"
#include "geom/tri_mesh.h"
#include "models/boundary.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "models/model_load.h"
#include "paths/clearance.h"
#include "paths/emit.h"
#include "paths/link_state.h"
#include "zlevel/exchange/tolerances.h"
#include "zlevel/exchange/zlevel_state.h"
#include "zlevel/finish/zlevel_loop.h"
#include "zlevel/finish/zlevel_paths.h"
#include "zlevel/rough/rough_setup.h"
#include "zlevel/rough/zholder.h"
#include "zlevel/rough/zrough.h"

namespace tarnwick {

namespace {

void fail(zfin_run* run, int code, int line) {
    run->result = code;
    error_report(code, zfin_source, line);
}

// The run's out-of-memory boundary: message 2001 and the result -1, as for the level list.
void zfin_out_of_memory(zfin_run* run, int line) {
    try {
        (void)msg_string(9, zfin_msg_no_memory, "* Kein Speicher frei", "");
    } catch (const std::bad_alloc&) {
        // The message could not go out; the result still says what happened.
    }
    fail(run, -1, line);
}

// The model box widened by 3.111 tool radii (each part by its own radius).
bool model_rect(const model* m, double r, double* x0, double* y0, double* x1, double* y1) {
    *x0 = m->box_min.x - zfin_rect_widen * r;
    *y0 = m->box_min.y - zfin_rect_widen * r;
    *x1 = m->box_max.x + zfin_rect_widen * r;
    *y1 = m->box_max.y + zfin_rect_widen * r;
    for (const model_part* p = m->parts; p != nullptr; p = p->next) {
        const double pr = p->tool.radius;
        *x0 = std::min(*x0, p->box_min.x - zfin_rect_widen * pr);
        *y0 = std::min(*y0, p->box_min.y - zfin_rect_widen * pr);
        *x1 = std::max(*x1, p->box_max.x + zfin_rect_widen * pr);
        *y1 = std::max(*y1, p->box_max.y + zfin_rect_widen * pr);
    }
    return std::isfinite(*x0) && std::isfinite(*y0) && std::isfinite(*x1) && std::isfinite(*y1) &&
           *x1 > *x0 && *y1 > *y0;
}

// The machining area: the boundary contours and the area rectangle; null after a failure.
kont2d_contour* machining_area(zfin_run* run, double rect_offset) {
    zfin_settings& s = *run->s;
    model* m = run->m;
    const int orient = s.seite == 1 ? 1 : -1;
    if (s.boundary[0] == '\0' || s.bound_strategy == 1) {
        if (s.bound_strategy == 1) run->clip = kont2d_read_bnd(s.boundary.data(), 1, 0);
        const int lr = zrough_load_model(m, s.approx.data(), run->clip,
                                         3.0 * s.frradius + s.bound_offset);
        if (lr < 0) {
            fail(run, lr, __LINE__);
            return nullptr;
        }
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const bool ok = model_rect(m, run->radius, &x0, &y0, &x1, &y1);
        const double ex = m->box_max.x - m->box_min.x, ey = m->box_max.y - m->box_min.y,
                     ez = m->box_max.z - m->box_min.z;
        if (ex > zfin_extent_limit || ey > zfin_extent_limit || ez > zfin_extent_limit) {
            char text[128];
            std::snprintf(text, sizeof text, "%lg, %lg, %lg", ex, ey, ez);
            (void)msg_string(9, 767, "* Modelfile probably damaged, extension is %s", text);
        }
        if (!ok) {
            (void)msg_string(9, 705, "* Boundary corrupt", "");
            fail(run, -1, __LINE__);
            return nullptr;
        }
        g_zlevel_state.zfin_area_rect = boundary_new_rect(x0, x1, y0, y1);
        int o = s.seite == 1 ? 1 : -1;
        if (s.zopt_mode != 0) o = -o;
        kont2d_contour* c = g_zlevel_state.zfin_area_rect != nullptr
                                ? kont2d_from_boundary_rec_oriented(g_zlevel_state.zfin_area_rect, o, s.usebndzval)
                                : nullptr;
        if (c == nullptr) {
            (void)msg_string(9, 705, "* Boundary corrupt", "");
            const int code = error_last_code();
            fail(run, code < 0 ? code : -1, __LINE__);
        }
        return c;
    }
    kont2d_contour* c = kont2d_read_bnd(s.boundary.data(), orient, s.usebndzval);
    if (c == nullptr) {
        (void)msg_string(9, 705, "* Boundary corrupt", "");
        const int code = error_last_code();
        fail(run, code < 0 ? code : -1, __LINE__);
        return nullptr;
    }
    if (std::fabs(s.bound_offset) >= zfin_bound_offset_off) (void)zfin_offset_contours(&c, s.bound_offset);
    double x0 = c->xmin, y0 = c->ymin, x1 = c->xmax, y1 = c->ymax;
    for (const kont2d_contour* k = c->next; k != nullptr; k = k->next) {
        x0 = std::min(x0, k->xmin);
        y0 = std::min(y0, k->ymin);
        x1 = std::max(x1, k->xmax);
        y1 = std::max(y1, k->ymax);
    }
    g_zlevel_state.zfin_area_rect = boundary_new_rect(x0 - rect_offset, x1 + rect_offset, y0 - rect_offset,
                                       y1 + rect_offset);
    double margin = std::max(s.macro_srad, s.macro_erad);
    if (s.macro_tmode == 2 && s.macro_trad > margin) margin = s.macro_trad;
    margin += 2.0 * run->radius;
    // The holder reaches farther than the cutter: the parts it may meet are loaded too.
    if (s.holdcheck != 0 && run->lp != nullptr) margin += tool_shape_max_size(&run->lp->geom);
    const int lr = zrough_load_model(m, s.approx.data(), c, margin);
    if (lr < 0) {
        kont2d_free(c);
        fail(run, lr, __LINE__);
        return nullptr;
    }
    if (g_zlevel_state.zfin_area_rect == nullptr) {
        kont2d_free(c);
        (void)msg_string(9, 705, "* Boundary corrupt", "");
        fail(run, -1, __LINE__);
        return nullptr;
    }
    return c;
}

}  // namespace

double zfin_prepare_range(zfin_settings* s) {
    const double saved_tolerance = s->coll_tolerance;
    if (s->aufmass > zfin_allowance_min) s->coll_tolerance += zfin_coll_raise * s->aufmass;
    if (s->zplanes == 0 && s->finish_pass == 2 && s->step_mode > 0) s->step_mode = 0;
    g_zlevel_state.zfin_range_top = s->oberfl;
    g_zlevel_state.zfin_range_bottom = s->tief - s->aufmass;
    if (g_zlevel_state.zfin_range_top - g_zlevel_state.zfin_range_bottom < s->vertzustel)
        s->vertzustel = g_zlevel_state.zfin_range_top - g_zlevel_state.zfin_range_bottom;
    if (s->accept_undercut != 0) s->step_strategy = 0;
    if (s->zustell_art == 2) g_zlevel_state.zfin_range_top += s->vertzustel - zfin_scallop_top_gap;
    g_zlevel_state.zfin_level_step = s->vertzustel;
    return saved_tolerance;
}

int zfin_model_file_z_range(const char* path, double* zmin, double* zmax) {
    if (path == nullptr || zmin == nullptr || zmax == nullptr) return -1;
    model m{};
    (void)model_init(&m, 3);
    if (model_load(&m, path) < 0 || m.tris == nullptr || m.tris->count <= 0) {
        model_free(&m);
        return -1;
    }
    double lo = m.tris->items[0].v[0].z, hi = lo;
    for (int i = 0; i < m.tris->count; ++i)
        for (const vec3& v : m.tris->items[i].v) {
            lo = std::min(lo, v.z);
            hi = std::max(hi, v.z);
        }
    model_free(&m);
    *zmin = lo;
    *zmax = hi;
    return 1;
}

int zfin_offset_contours(kont2d_contour** contours, double distance) {
    if (contours == nullptr) return 1;
    kont2d_contour** link = contours;
    while (*link != nullptr) {
        kont2d_contour* c = *link;
        kont2d_contour* rest = c->next;
        c->next = nullptr;
        kont2d_contour* out = nullptr;
        if (offset2d_contours(c, distance, &out) > 0 && out != nullptr) {
            // The offset set replaces c; its last contour links on to the rest.
            kont2d_contour* tail = out;
            while (tail->next != nullptr) tail = tail->next;
            for (kont2d_contour* k = out; k != nullptr; k = k->next) {
                k->zmin = c->zmin;
                k->zmax = c->zmax;
            }
            kont2d_free(c);
            tail->next = rest;
            *link = out;
            link = &tail->next;
        } else {
            c->next = rest;
            link = &c->next;
        }
    }
    return 1;
}

namespace {

// The run record, the point tolerance of the level contours and the work file paths.
void control_begin(zfin_run* run, link_params* lp, model* m) {
    zfin_settings& s = *run->s;
    run->lp = lp;
    run->m = m;
    run->result = 0;
    run->last_level_z = 9.9e20;
    emit_start_mark_clear();
    zrough_level_reset();  // no reverse toggle or held contour carried over from an earlier run
    run->radius = m != nullptr && m->tool != nullptr ? m->tool->radius : 0.0;
    run->corner = m != nullptr && m->tool != nullptr ? m->tool->corner : 0.0;
    double point_tol = s.step_max;
    if (s.slope_mode != 0 && m != nullptr) point_tol = std::min(point_tol, m->step_max);
    point_tol = std::min(point_tol, 2.0 * run->radius);
    if (s.generate_arcs != 0) point_tol = 0.0;
    zpath_set_tolerance(point_tol);
    (void)path_join(s.tmp_dir.data(), run->zpa_path, sizeof run->zpa_path, zfin_zpa_name);
    (void)path_join(s.tmp_dir.data(), run->stepbnd_path, sizeof run->stepbnd_path, zfin_stepbnd_name);
    if (s.slope_mode == 1 && s.finish_pass != 2) {
        (void)msg_string(9, 1180, "* Warning: Slope mode only with Z-finishing possible", "");
        s.slope_mode = 0;
    }
}

// The run's contour and path lists.
void alloc_run_lists(zfin_run* run) {
    const zfin_settings& s = *run->s;
    if (run->m == nullptr || run->lp == nullptr) {
        fail(run, -1, __LINE__);
        return;
    }
    run->profile = pkont3d_new(zfin_profile_capacity);
    run->work = pkont3d_new(zfin_work_capacity);
    run->starts = int_list_new(zfin_int_capacity);
    run->zp = zpath_new(zfin_zpath_capacity);
    if (s.zustell_art == 2) run->level_copies = zpath_list_new(zfin_zpath_capacity);
    if (run->profile == nullptr || run->work == nullptr || run->starts == nullptr || run->zp == nullptr ||
        (s.zustell_art == 2 && run->level_copies == nullptr))
        fail(run, -1, __LINE__);
    (void)workdir_set(s.tmp_dir.data());  // the error log goes there
}

// Step modes 2 and 3: the flat planes of the model, collected while the model is loaded.
void collect_planes(const zfin_run* run) {
    const zfin_settings& s = *run->s;
    zlevel_state& fs = g_zlevel_state;
    if (run->result < 0 || (s.step_mode != 2 && s.step_mode != 3)) return;
    fs.zfin_planeinfo_triangles = trilist_new(zfin_planeinfo_tri_capacity);
    fs.zfin_planeinfo_z = dbl_list_new(zfin_planeinfo_z_capacity);
    if (fs.zfin_planeinfo_triangles != nullptr && fs.zfin_planeinfo_z != nullptr) {
        g_planeinfo = planeinfo{};
        g_planeinfo.triangles = fs.zfin_planeinfo_triangles;
        g_planeinfo.heights = fs.zfin_planeinfo_z;
        (void)planeinfo_context_set(planeinfo_callback);  // always 1
    }
}

// The triangle selection, the model's grid, the point list of the paths and the spiral lists;
// false when one of them cannot be made.
bool prepare_model(zfin_run* run, int extras) {
    const zfin_settings& s = *run->s;
    model* m = run->m;
    if (run->lp->clearance_height < m->box_max.z)
        (void)msg_string(9, 316, "* Warnung: Kollisionsgefahr, da Sicherheitsebene unterhalb der Teilgrenze",
                         "");
    run->sel.tris = m->tris;
    run->sel.item_min = m->item_min;
    run->sel.item_max = m->item_max;
    run->sort_ctx = {m, s.multi_poly != 0 || s.clip_3df[0] != '\0' ? 1 : 0};
    if (m->tool != nullptr) run->sort_shape = *m->tool;
    if (model_build_grid(m) < 0) {
        (void)msg_string(9, 305, "* Fehler: Optimierungsliste kann nicht generiert werden", "");
        fail(run, -1, __LINE__);
        return false;
    }
    if (const int r = trisort_init(&run->sel, &run->sort_ctx); r < 0) {
        fail(run, r, __LINE__);
        return false;
    }
    g_zlevel_state.zfin_apt_points = plist_new(zfin_apt_capacity, extras);
    if (g_zlevel_state.zfin_apt_points == nullptr) {
        (void)msg_string(9, 311, "* Fehler: Kein Speicher fuer APT-Punkte", "");
        fail(run, -1, __LINE__);
        return false;
    }
    zrough_set_model(m);
    (void)link_state_reset();  // always succeeds
    if (s.spiral != 0 && zrough_alloc_lists() < 0) {
        (void)msg_string(9, 311, "* Fehler: Kein Speicher fuer APT-Punkte", "");
        fail(run, -1, __LINE__);
    }
    return true;
}

// The levels and paths of each area contour in turn; with *BOUND_STRATEGY 1 the level range
// keeps within the heights of the milling model.
void machine_areas(zfin_run* run, kont2d_contour* contours) {
    const zfin_settings& s = *run->s;
    zlevel_state& fs = g_zlevel_state;
    if (s.bound_strategy == 1) {
        double zmin = 0, zmax = 0;
        if (zfin_model_file_z_range(s.mill_3df.data(), &zmin, &zmax) == 1) {
            fs.zfin_range_bottom = std::max(fs.zfin_range_bottom, zmin - run->corner);
            fs.zfin_range_top = std::min(fs.zfin_range_top, zmax + s.vertzustel + run->corner);
        }
    }
    for (kont2d_contour* c0 = run->result >= 0 ? contours : nullptr; c0 != nullptr && run->result >= 0;
         c0 = c0->next) {
        zfin_level_loop(run, c0);
        const bool go_on = zfin_path_generation(run, c0);
        if (!go_on || run->result < 0) break;
    }
}

// From the run's lists to the last area: everything that may run out of memory.
void control_work(zfin_run* run, double rect_offset, int extras, kont2d_contour** contours) {
    alloc_run_lists(run);
    g_zlevel_state.zfin_plunge_point = zfin_plunge{};
    collect_planes(run);
    if (run->result >= 0) *contours = machining_area(run, rect_offset);
    planeinfo_context_clear();
    if (run->result >= 0 && *contours == nullptr) {
        (void)msg_string(9, 705, "* Boundary corrupt", "");
        fail(run, -1, __LINE__);
    }
    if (run->result >= 0 && prepare_model(run, extras)) machine_areas(run, *contours);
}

// What the levels and paths made: freed on every way out of the run.
void release_run_lists(zfin_run* run, kont2d_contour* contours) {
    zlevel_state& fs = g_zlevel_state;
    (void)dbl_list_free(run->plane_heights);
    (void)trilist_free(fs.zfin_planeinfo_triangles);
    fs.zfin_planeinfo_triangles = nullptr;
    (void)dbl_list_free(fs.zfin_planeinfo_z);
    fs.zfin_planeinfo_z = nullptr;
    g_planeinfo.triangles = nullptr;
    g_planeinfo.heights = nullptr;
    (void)fdropnet_free(run->net1);
    (void)fdropnet_free(run->net2);
    (void)levelmask_free(run->mask);
    zlevels_free(fs.zfin_level_list);
    fs.zfin_level_list = nullptr;
    if (zrough_state_get()->seeds == fs.zfin_seed_list) zrough_state_get()->seeds = nullptr;
    (void)seedlist_free(fs.zfin_seed_list);
    fs.zfin_seed_list = nullptr;
    kont2d_free(run->steps);
    pkont3d_free(run->profile);
    pkont3d_free(run->work);
    (void)int_list_free(run->starts);
    (void)zpath_free(run->zp);
    (void)zpath_list_free(run->level_copies);
    for (kont2d_contour* c = contours; c != nullptr; c = c->next)
        if (c->index != nullptr) {
            (void)tri_mesh_free(c->index);
            c->index = nullptr;
        }
    kont2d_free(contours);
    kont2d_free(run->clip);
    trisort_free(&run->sel);
}

// The spiral's closing pass, the end at the plunge point and the job's end moves, with the
// tool of the final moves; then the roughing state goes.
void control_end_moves(zfin_run* run, bool* out_of_memory) {
    const zfin_settings& s = *run->s;
    link_params* lp = run->lp;
    model* m = run->m;
    model copy = *m;
    tool_shape tool = m->tool != nullptr ? *m->tool : tool_shape{};
    copy.tool = &tool;
    // The model's allowance value (its least step) comes off the tool of the final moves.
    tool.radius = std::max(0.0, tool.radius - m->step_min);
    try {
        if (s.spiral != 0 && run->result >= 0) {
            // The lowest level of a spiral run is held back for its closing pass: the
            // stretch where the last spiral came down is cut once more at full depth.
            const int r = zrough_close_held_contour(lp, m, 2.0 * s.connect_factor * run->radius);
            if (r < 0) fail(run, r, __LINE__);
        }
        if (s.end_is_plunge != 0) (void)zrough_end_at_plunge_point(lp, &copy);  // a collision is reported there
        const int r = emit_job_end(lp, &copy);
        if (r == -3) {
            (void)msg_string(9, 325, "* Fehler: Kein Plattenplatz mehr verfuegbar", "");
            fail(run, -1, __LINE__);
        } else if (r < 0) {
            fail(run, -1, __LINE__);
        }
    } catch (const std::bad_alloc&) {
        if (!*out_of_memory) zfin_out_of_memory(run, __LINE__);
        *out_of_memory = true;
    }
    holdercoll_release();
    zrough_free(m);
}

int zfin_control_run(link_params* lp, model* m) {
    const auto start = std::chrono::steady_clock::now();
    zfin_settings& s = *zfin_settings_get();
    zfin_run run{};
    run.s = &s;
    const double saved_point_tol = zpath_get_tolerance();
    control_begin(&run, lp, m);
    const int extras = s.slope_mode == 1 || s.spiral != 0 || s.fillet_corners != 0 || s.backdraft != 0;
    const double saved_coll_tolerance = zfin_prepare_range(&s);
    const double rect_offset = m != nullptr && m->boundary_mode == 2   ? run.radius
                               : m != nullptr && m->boundary_mode == 3 ? -run.radius
                                                                       : 0.0;
    chainset_default_side_set(s.seite == 1 ? 1 : -1);
    kont2d_contour* contours = nullptr;
    // A work array that cannot grow ends the work as out of memory (one message per run); the
    // end of the run below still releases what the run made and restores the settings.
    bool out_of_memory = false;
    try {
        control_work(&run, rect_offset, extras, &contours);
    } catch (const std::bad_alloc&) {
        zfin_out_of_memory(&run, __LINE__);
        out_of_memory = true;
    }
    release_run_lists(&run, contours);
    if (m != nullptr && lp != nullptr) control_end_moves(&run, &out_of_memory);
    plist_free(g_zlevel_state.zfin_apt_points);
    g_zlevel_state.zfin_apt_points = nullptr;
    boundary_free(g_zlevel_state.zfin_area_rect);
    g_zlevel_state.zfin_area_rect = nullptr;
    if (run.result == -10) run.result = 0;
    if (s.spiral != 0) zrough_free_lists();
    zpath_set_tolerance(saved_point_tol);
    s.coll_tolerance = saved_coll_tolerance;
    const long total = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
    std::fprintf(stderr, "stopcode: %d\ntmppathzeit: %ld\ngeszeit: %ld\nFertig\n", run.result,
                 run.closed_path_ms / 1000, total / 1000);
    return run.result;
}

}  // namespace

int zfin_control(link_params* lp, model* m) {
    try {
        return zfin_control_run(lp, m);
    } catch (const std::bad_alloc&) {
        // The run's own boundaries take every failed growth of its work; this one is the last
        // guard of the export's callers.
        zfin_run run{};
        zfin_out_of_memory(&run, __LINE__);
        return run.result;
    }
}

}  // namespace tarnwick
