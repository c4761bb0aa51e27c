// Curve generation of the rest cycle.
#include "rest/zones/pass3.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "cycle/base/capacity.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/messages.h"
#include "cycle/base/owner.h"
#include "geom/model.h"
#include "models/boundary.h"
#include "paths/link_state.h"
#include "rest/curves/bicontact.h"
#include "rest/curves/bicontact_file.h"
#include "rest/curves/curve_cleanup.h"
#include "rest/curves/curve_network.h"
#include "rest/curves/profile_line.h"
#include "rest/curves/profile_section.h"
#include "rest/curves/zsections.h"
#include "rest/curves/rest_detect.h"
#include "rest/curves/rest_kvx_bnd.h"
#include "rest/setup/rest_state.h"
#include "rest/zones/rest_main.h"
#include "rest/setup/rest_setup.h"
#include "rest/curves/steep_flat.h"
#include "rest/zones/zone_driver.h"
#include "rest/zones/zopt.h"
#include "contact/holder_state.h"
#include "contact/model_contact.h"
#include "contact/tool_contact.h"
#include "models/tool_shape.h"
#include "models/model_grid.h"
#include "cycle/base/mem.h"
#include "geom/rotate.h"
#include "geom/seg3geom.h"
#include "rest/setup/rest_vec.h"
#include "rest/setup/rest_show.h"

namespace tarnwick {
void pass3_release() {
    bicontact_curve_free_list(g_rest_state.pass3.rest);
    bicontact_curve_free_list(g_rest_state.pass3.steep);
    bicontact_curve_free_list(g_rest_state.pass3.zopt);
    g_rest_state.pass3 = pass3_state{};
}

namespace {

void send(int number, const char* text) { (void)msg_double(profile_msg_class, number, text, 0.0); }

// Holds the triangulation of the boundary alone, with the copies of its own islands. The run
// machines every outer boundary of the file in its own turn; the boundaries chained after this
// one (further outer boundaries, and islands that the file lists before their outer boundary)
// are no part of this turn. Taken in, they would let this turn's trimmed paths run over the
// later boundaries, and into their islands wherever an island stands before its outer boundary
// in the chain. The link is put back at once: the conversion copies the contours.
void tri_set_alone(boundary_rec* b) {
    boundary_rec* const next = b != nullptr ? std::exchange(b->next, nullptr) : nullptr;
    (void)boundary_tri_set(b);  // 0 for no boundary or an island: nothing is held then
    if (b != nullptr) b->next = next;
}

// Adds a traced curve (two or more points) to the list; crossed points go into a curve of
// their own. False when memory runs out.
bool add_traced(const bicontact_curve* work) {
    if (work->flags != nullptr && bicontact_curve_has_crossed(work) != 0) {
        bicontact_curve_owner a{bicontact_curve_copy(nullptr, work)};
        bicontact_curve_owner b{bicontact_curve_new(work->count + 1, 1)};
        if (!a || !b || bicontact_curve_move_crossed(a.get(), b.get()) < 0) return false;
        bicontact_curve_compact(a.get());
        a->next = g_rest_state.pass3.rest;
        g_rest_state.pass3.rest = a.release();
        b->next = g_rest_state.pass3.rest;
        g_rest_state.pass3.rest = b.release();
        return true;
    }
    bicontact_curve* copy = bicontact_curve_copy(g_rest_state.pass3.rest, work);
    if (copy == nullptr) return false;
    g_rest_state.pass3.rest = copy;
    return true;
}

}  // namespace

int pass3_trim_for_sections(bicontact_curve* c) {
    if (*rest_section_list() == nullptr) return 0;
    return bicontact_curve_trim_steep_ends(c);
}

bicontact_curve* pass3_merge_sections(bicontact_curve* list, const model* m) {
    bicontact_curve** sections = rest_section_list();
    if (*sections == nullptr) return list;
    // The sections cover the vertical stretches of the corners: the traced curves are cut there,
    // and the steep pieces of the sections are attached to the traced curves they meet.
    if (m != nullptr && m->tool != nullptr) {
        list = curves_break_at_vertical(list, m, steep_break_angle);
        // Without memory nothing is attached; both lists stay whole and are kept.
        (void)curves_join_steep_pieces(&list, sections, m->tool->radius);
    }
    bicontact_curve** tail = &list;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = *sections;
    *sections = nullptr;
    return list;
}

int rest_curve_drop_covered(bicontact_curve* curve, const bicontact_curve* list) {
    if (curve == nullptr || curve->count < 2) return 0;
    for (const bicontact_curve* c = list; c != nullptr; c = c->next) {
        if (c == curve || c->count == 0) continue;
        bool covered = true;
        for (std::int32_t i = 0; i < curve->count && covered; ++i) {
            const vec3& p = curve->points[i].centre;
            double d = rv_dist_xy(p, c->points[0].centre);
            const pt2 q{p.x, p.y};
            for (std::int32_t k = 1; k < c->count; ++k) {
                vec3 near{};
                d = std::min(d, seg3_point_dist_xy(&c->points[k - 1].centre, &c->points[k].centre, &q, &near));
            }
            covered = d <= pass3_covered_dist;
        }
        if (covered) {
            curve->count = 0;
            return 1;
        }
    }
    return 0;
}

namespace {

// Tracing through the rest information: 1 done, -2 cancelled, another negative value when
// tracing failed (the curves so far are kept).
int trace_curves(model* m, bicontact_curve* work) {
    cfg_block_record& b = g_cfg_block;
    rif_list* info = rif_info();
    if (info == nullptr) return 1;
    const double ref_raise = b.ref_radius - b.ref_bogen;
    std::int32_t previous = -1;
    for (std::int32_t k = rif_list_first_free(info); k >= 0; k = rif_list_first_free(info)) {
        work->count = 0;
        bicontact_claim_mark();
        const bicontact_point start = info->points[k];
        // The contacts of every start record may be shown (with *SHOW_AREAS).
        if (g_rest_state.release.show_rif_contacts)
            profile_show_segment(&start.first, &start.second);
        const int r = profile_line_path(m, &start, work, info, b.rif_tol);
        if (r == -2) return -2;
        if (r < 0) return r;
        (void)pass3_trim_for_sections(work);
        int retried = 1;
        if (b.ref_add_max > rest_len_tol && k > previous && bicontact_curve_opening_jump(work) != 0)
            retried = rest_retry_bigger_tool(m, &start, work, info, b.rif_tol);
        previous = k;
        (void)bicontact_curve_output(work);
        if (g_rest_state.pass3.solid != 0) bicontact_curve_drop_jumps(work, 2.0 * m->tool->radius);
        if (info->flags[k] == 0) {
            // An empty trace from this record would come back for ever: it is marked dead,
            // and keeps its key so that searches by x still find their way.
            info->flags[k] = work->count == 0 ? rif_flag_dead : 1;
        }
        bicontact_curve_compact(work);
        if (b.ref_frtyp != 1) {
            for (std::int32_t i = 0; i < work->count; ++i) work->points[i].centre.z += ref_raise;
        }
        bicontact_curve_orient_contacts(work);
        // A torus reference tool traces the same corner again from records beside it.
        if (b.ref_frtyp != 1) (void)rest_curve_drop_covered(work, g_rest_state.pass3.rest);
        if (work->count >= 2 && !add_traced(work)) return -1;
        // A failed retry ends the tracing after its curve is kept.
        if (retried < 0) return retried;
        if (cancel_poll() != 0) {
            send(pass3_msg_break, "* User Break");
            return -2;
        }
    }
    return 1;
}

// The flat and the steep curves' pieces for Z-level machining, joined, with the rest boundary
// and the rest stock written from them into *TMP_DIR; 1, or -1 when a file name does not fit.
int zopt_collect(model* m, double w) {
    cfg_block_record& b = g_cfg_block;
    g_rest_state.pass3.rest =
        rest_curves_zopt(g_rest_state.pass3.rest, &g_rest_state.pass3.zopt, b.ref_radius, m);
    g_rest_state.pass3.steep =
        rest_curves_zopt(g_rest_state.pass3.steep, &g_rest_state.pass3.zopt, b.ref_radius, m);
    char bnd[cfg_text_size];
    char stock[cfg_text_size];
    if (path_join_dir(b.tmp_dir.data(), zopt_bnd_name, bnd, sizeof bnd) < 0 ||
        path_join_dir(b.tmp_dir.data(), zopt_3df_name, stock, sizeof stock) < 0)
        return -1;
    (void)curve_network_run(g_rest_state.pass3.zopt, w);
    if (g_rest_state.pass3.zopt != nullptr) {
        // An unwritable boundary leaves the Z-level control without one; it reports that.
        (void)boundary_optimize_write(g_rest_state.pass3.zopt, bnd, zopt_shrink_share * b.frradius);
        (void)rest_stock_write(g_rest_state.pass3.zopt, stock,
                               b.ref_frtyp == 1 ? -b.frradius : -b.ref_bogen);
    }
    return 1;
}

// The Z-level run over the collected pieces: 1, -2 cancelled, -4 stopped at a holder collision.
int zopt_run(model* m, link_params* lp) {
    cfg_block_record& b = g_cfg_block;
    char bnd[cfg_text_size];
    char stock[cfg_text_size];
    if (path_join_dir(b.tmp_dir.data(), zopt_bnd_name, bnd, sizeof bnd) < 0 ||
        path_join_dir(b.tmp_dir.data(), zopt_3df_name, stock, sizeof stock) < 0)
        return -1;
    if (rest_zone_prepare(m, 1) < 0) return -1;
    boundary_rec* kept = m->boundary;
    m->boundary = nullptr;
    const int r = zfin_for_rest(g_rest_state.pass3.zopt, lp, m, bnd, stock);
    m->boundary = kept;
    return r;
}

bool has_only_empty(const bicontact_curve* list) {
    for (const bicontact_curve* c = list; c != nullptr; c = c->next) {
        if (c->count > 0) return false;
    }
    return true;
}

// Steep/flat split, selection by *ZCONDITION, the steep curves' clean-up and the ordering by
// height; 1, or -3 when a split failed.

int split_and_select(model* m, double w) {
    cfg_block_record& b = g_cfg_block;
    const double limit = pass3_split_factor * (m->tool != nullptr ? m->tool->radius : b.frradius);
    bool split = false;
    int r = 1;
    if (b.method == rest_method_pencil) {
        r = curves_split_steep_flat(&g_rest_state.pass3.rest, &g_rest_state.pass3.steep, limit);
        split = true;
    } else if ((b.method == rest_method_rest || b.method == rest_method_rest2) && b.zcondition >= 1) {
        r = curves_split_steep_flat_z(&g_rest_state.pass3.rest, &g_rest_state.pass3.steep, limit);
        if (r >= 0)
            (void)bicontact_extend_down(g_rest_state.pass3.steep, g_rest_state.pass3.rest,
                                        pass3_extend_steep);
        split = true;
    }
    if (r < 0) return r;
    if (split) {
        if (g_rest_state.release.halve_link_width) w *= 0.5;
        g_rest_state.pass3.rest = bicontact_list_split_kinks(g_rest_state.pass3.rest);
        (void)curve_network_run(g_rest_state.pass3.rest, w);
        (void)curve_network_run(g_rest_state.pass3.steep, w);
    }
    // Without a split every curve is in the flat list, so the selection only applies after one.
    if (split && b.method != rest_method_boundaries) {
        if (b.zcondition == 2) {
            bicontact_curve_free_list(g_rest_state.pass3.rest);
            g_rest_state.pass3.rest = nullptr;
        } else if (b.zcondition == 3) {
            bicontact_curve_free_list(g_rest_state.pass3.steep);
            g_rest_state.pass3.steep = nullptr;
        }
    }
    if (g_rest_state.pass3.steep != nullptr) {
        g_rest_state.pass3.steep = bicontact_list_split_monotone(g_rest_state.pass3.steep);
        if (g_rest_state.release.split_steep_touching &&
            !(b.method == rest_method_rest && b.zstrategy != 1)) {
            g_rest_state.pass3.steep = bicontact_list_split_touching(g_rest_state.pass3.steep);
            (void)bicontact_clean_short(g_rest_state.pass3.steep, pass3_steep_short);
            (void)curve_network_run(g_rest_state.pass3.steep, w * pass3_steep_link_factor);
        }
    }
    if (b.zopt_mode != 0 && g_rest_state.release.zlevel_handoff) {
        if (zopt_collect(m, w) < 0) return -1;
    }
    if (b.sort != 0) {
        const vec3 origin{0.0, 0.0, 0.0};
        if (g_rest_state.pass3.rest != nullptr)
            (void)curve_list_order(&g_rest_state.pass3.rest, &origin);
        for (bicontact_curve* c = g_rest_state.pass3.steep; c != nullptr; c = c->next) {
            if (g_rest_state.release.drop_short_steep &&
                bicontact_curve_length(c) < pass3_steep_sort_min * b.frradius) {
                c->count = 0;
            } else {
                (void)curve_order_by_height(c, 1);
            }
        }
        const double reach = std::max(m->tool != nullptr ? m->tool->radius : 0.0, b.zproj_depth);
        if (g_rest_state.pass3.steep != nullptr)
            (void)curve_list_chain(&g_rest_state.pass3.steep, &origin, reach);
    }
    return 1;
}

// The zone paths of the steep and then the flat curves, with the model's boundary set aside
// while the drivers run.
int run_zones(model* m, link_params* lp) {
    cfg_block_record& b = g_cfg_block;
    if (b.method == rest_method_boundaries) return 1;
    boundary_rec* kept = m->boundary;
    int result = 1;
    if (g_rest_state.pass3.steep != nullptr) {
        m->boundary = nullptr;
        if (rest_zone_prepare(m, 1) < 0) {
            m->boundary = kept;
            return -1;
        }
        if (b.method == rest_method_pencil) {
            for (bicontact_curve* c = g_rest_state.pass3.steep; c != nullptr; c = c->next)
                (void)curve_order_by_height(c, b.climb != 0 ? -1 : 1);
            result = rest_zone_driver(g_rest_state.pass3.steep, lp, m, 1);
        } else if (b.zstrategy == 0) {
            result = rest_zone_driver_z(g_rest_state.pass3.steep, lp, m);
        } else {
            const std::int16_t method = b.method;
            const double aufmass = b.aufmass;
            b.wcoll = 1;
            b.parallel_mode = 2;
            b.step_dynamic = b.zdynamic;
            b.aufmass = b.zaufmass;
            b.method = b.zstrategy == 2 ? rest_method_rest : rest_method_rest2;
            g_rest_state.pass3.zone_z = 1;
            result = rest_zone_prepare(m, 0) < 0
                         ? -1
                         : rest_zone_driver(g_rest_state.pass3.steep, lp, m, 1);
            b.method = method;
            b.aufmass = aufmass;
            g_rest_state.pass3.zone_z = 0;
        }
        m->boundary = kept;
        if (result == -2) return -2;
    }
    if (result >= 0 && g_rest_state.pass3.rest != nullptr) {
        m->boundary = nullptr;
        if (rest_zone_prepare(m, 0) < 0) {
            m->boundary = kept;
            return -1;
        }
        bicontact_list_lengths(g_rest_state.pass3.rest);
        b.wcoll = 1;
        result = rest_zone_driver(g_rest_state.pass3.rest, lp, m, 0);
        m->boundary = kept;
    }
    return result;
}

// Cuts a clipped curve into its runs of flagged points: isolated flagged points lose their
// flag, the curve keeps its first run and every later run becomes a curve linked in after it.
// The last curve of the curve's pieces (the curve itself when nothing was split off), or null
// when memory ran out.
bicontact_curve* clip_split_runs(bicontact_curve* c) {
    const std::int32_t n = c->count;
    for (std::int32_t i = 0; i < n; ++i) {
        const bool before = i > 0 && c->flags[i - 1] != 0;
        const bool after = i + 1 < n && c->flags[i + 1] != 0;
        if (c->flags[i] != 0 && !before && !after) c->flags[i] = 0;
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> runs;
    for (std::int32_t i = 0; i < n;) {
        if (c->flags[i] == 0) {
            ++i;
            continue;
        }
        std::int32_t j = i;
        while (j + 1 < n && c->flags[j + 1] != 0) ++j;
        if (!capacity_reserve(runs, runs.size() + 1)) return nullptr;
        runs.emplace_back(i, j);
        i = j + 1;
    }
    bicontact_curve* last = c;
    for (std::size_t k = 1; k < runs.size(); ++k) {
        const std::int32_t first = runs[k].first, count = runs[k].second - runs[k].first + 1;
        bicontact_curve* piece = bicontact_curve_new(count, 1);
        if (piece == nullptr) return nullptr;
        std::memcpy(piece->points, c->points + first, sizeof(bicontact_point) * count);
        std::memcpy(piece->arc, c->arc + first, sizeof(double) * count);
        std::memset(piece->flags, 1, count);
        piece->count = count;
        piece->aux_a = c->aux_a;
        piece->aux_b = c->aux_b;
        piece->next = last->next;
        last->next = piece;
        last = piece;
    }
    if (runs.empty()) {
        c->count = 0;
        return last;
    }
    // The curve keeps its first run.
    for (std::int32_t i = 0; i < n; ++i) c->flags[i] = i >= runs[0].first && i <= runs[0].second ? 1 : 0;
    bicontact_curve_compact(c);
    return last;
}

// The probe of a clip model at a point: the shrunk tool moves from the tool centre along the
// valley bisector into the valley over three tool radii; with the side switch, when that finds
// nothing, also from the tool centre towards each contact over |centre - contact| - (r - 0.05).
// 1 hit, 0 none.
int clip_probe(model* clone, const bicontact_point& p, double r, int side) {
    vec3 u1{}, u2{}, mdir{};
    if (!rv_unit(rv_sub(p.centre, p.first), &u1) || !rv_unit(rv_sub(p.centre, p.second), &u2) ||
        !rv_unit(rv_add(u1, u2), &mdir))
        return 0;
    const double limit = 0.5 * clip_probe_threshold;
    const double length = clip_probe_length_factor * r;
    auto search = [&](const vec3& from, const vec3& dir, double len) {
        double dist = 0.0;
        vec3 contact{};
        const vec3 down = rv_scale(dir, -1.0);
        return model_contact_max(clone, nullptr, 0, &from, &down, len, &dist, &contact) > 0 && dist > limit;
    };
    if (search(rv_sub(p.centre, rv_scale(mdir, length)), mdir, length)) return 1;
    if (side == 0) return 0;
    for (const vec3* c : {&p.first, &p.second}) {
        vec3 u{};
        if (!rv_unit(rv_sub(p.centre, *c), &u)) continue;
        const double g = rv_dist(p.centre, *c) - (r - clip_probe_threshold);
        if (g <= 0.0) continue;
        if (search(rv_sub(p.centre, rv_scale(u, g)), u, g)) return 1;
    }
    return 0;
}

}  // namespace

int rest_retry_bigger_tool(model* m, const bicontact_point* start, bicontact_curve* curve, rif_list* info,
                           double tolerance) {
    const cfg_block_record& b = g_cfg_block;
    if (b.iter_refrad == 0) return 0;
    if (m == nullptr || m->tool == nullptr) return -1;
    send(pass3_msg_retry, "* Retry with bigger tool");
    const tool_shape saved = *m->tool;
    const bool ball = std::fabs(saved.corner - saved.radius) < rest_len_tol;
    const double step = b.ref_add_max / pass3_retry_steps;
    double added = 0.0;
    int result = 0;
    for (int k = 0; k < pass3_retry_steps && added + step < b.ref_add_max + rest_len_tol; ++k) {
        added += step;
        m->tool->radius = saved.radius + added;
        if (ball) m->tool->corner = m->tool->radius;
        bicontact_claim_release(info);
        curve->count = 0;
        result = profile_line_path(m, start, curve, info, tolerance);
        if (result < 0 || bicontact_curve_opening_jump(curve) == 0) break;
    }
    bicontact_curve_shift(curve, added);
    *m->tool = saved;
    return result;
}

int rest_curves_clip(bicontact_curve* list, model* m, const char* keep_file, const char* clip_file, int side) {
    if (m == nullptr || m->tool == nullptr) return -1;
    const bool has_keep = keep_file != nullptr && keep_file[0] != '\0';
    const bool has_clip = clip_file != nullptr && clip_file[0] != '\0';
    owner<model, model_delete> keep{has_keep ? model_new_from_file(keep_file, m) : nullptr};
    owner<model, model_delete> clip{has_clip ? model_new_from_file(clip_file, m) : nullptr};
    if ((has_keep && !keep) || (has_clip && !clip)) return -1;
    const double r = m->tool->radius;
    for (model* clone : {keep.get(), clip.get()}) {
        if (clone != nullptr) (void)tool_add_allowance(clone, clip_tool_factor * r - r);
    }
    for (bicontact_curve* c = list; c != nullptr; c = c->next) {
        if (c->flags == nullptr || c->count == 0) continue;
        bool cut = false;
        for (std::int32_t i = 0; i < c->count; ++i) {
            c->flags[i] = 1;
            if (keep && clip_probe(keep.get(), c->points[i], r, side) == 0) c->flags[i] = 0;
            if (c->flags[i] != 0 && clip) {
                const int far_limit = contact_dir_far_limit();
                if (g_rest_state.release.probe_far_limit) contact_dir_far_limit_set(1);
                if (clip_probe(clip.get(), c->points[i], r, side) != 0) c->flags[i] = 0;
                contact_dir_far_limit_set(far_limit);
            }
            if (c->flags[i] == 0) cut = true;
        }
        if (!cut) continue;
        bicontact_curve* last = clip_split_runs(c);
        if (last == nullptr) return -1;
        c = last;  // the pieces split off are clipped already
    }
    return 1;
}

void rest_curves_trim_top(bicontact_curve* list) {
    const cfg_block_record& b = g_cfg_block;
    if (b.method == rest_method_boundaries) return;
    const double top = b.oberfl;
    for (bicontact_curve* c = list; c != nullptr; c = c->next) {
        if (c->flags == nullptr || c->count == 0) continue;
        const std::int32_t n = c->count;
        std::vector<std::uint8_t> above(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i) above[i] = c->points[i].centre.z > top + rest_len_tol ? 1 : 0;
        for (std::int32_t i = 0; i < n; ++i) {
            c->flags[i] = above[i] != 0 ? 0 : 1;
            if (above[i] == 0) continue;
            // An upper point next to a kept one comes down along the segment to the top.
            for (const std::int32_t j : {i - 1, i + 1}) {
                if (j < 0 || j >= n || above[j] != 0) continue;
                const vec3 hi = c->points[i].centre, lo = c->points[j].centre;
                const double t = (hi.z - top) / (hi.z - lo.z);
                const vec3 shift = rv_scale(rv_sub(lo, hi), t);
                bicontact_point& p = c->points[i];
                p.centre = rv_add(p.centre, shift);
                p.first = rv_add(p.first, shift);
                p.second = rv_add(p.second, shift);
                c->flags[i] = 1;
                break;
            }
        }
        bicontact_curve_compact(c);
    }
}

int rest_zone_prepare(model* m, int k) {
    const cfg_block_record& b = g_cfg_block;
    if (m == nullptr || m->tool == nullptr) return -1;
    if (rest_prepare_pass(m, k + 1) < 0) return -1;
    profile_probe_width_set(m->tool);
    const double radius = m->tool->radius;
    m->tool->radius = k == 0 ? b.proj_depth + b.aufmass + b.ref_radius : b.zproj_depth + b.zaufmass + b.ref_radius;
    const int g = model_build_grid(m);
    m->tool->radius = radius;
    const double allowance = k == 0 ? b.aufmass : b.zaufmass;
    if (b.frtyp == rest_tool_type_tip_ball) {
        g_rest_state.rest_run.cutting_diameter = 2.0 * allowance + b.tip_diameter;
        holder_check_force_set(1);
    } else if (b.accept_undercut != 0) {
        g_rest_state.rest_run.cutting_diameter = 0.1;
        holder_check_force_set(1);
    } else {
        g_rest_state.rest_run.cutting_diameter = 2.0 * radius;
    }
    return g < 0 ? -1 : 0;
}

bicontact_curve* rest_curves() { return g_rest_state.pass3.rest; }
bicontact_curve* steep_curves() { return g_rest_state.pass3.steep; }
double climb_tolerance() { return g_rest_state.pass3.climb; }
int solid_mode() { return g_rest_state.pass3.solid; }
int zone_z_flag() { return g_rest_state.pass3.zone_z; }

int rest_generate_curves(model* m, link_params* lp) {
    cfg_block_record& b = g_cfg_block;
    const std::int16_t saved_method = b.method;
    const double saved_oberfl = b.oberfl;
    const double saved_aufmass = b.aufmass;
    const double saved_step = m->step_min;
    // The curve lists and the settings changed here go back on every way out, also when a
    // work array cannot grow.
    const scope_end restore([&] {
        boundary_tri_clear();
        bicontact_curve_free_list(g_rest_state.pass3.rest);
        bicontact_curve_free_list(g_rest_state.pass3.steep);
        bicontact_curve_free_list(g_rest_state.pass3.zopt);
        g_rest_state.pass3.rest = nullptr;
        g_rest_state.pass3.steep = nullptr;
        g_rest_state.pass3.zopt = nullptr;
        b.oberfl = saved_oberfl;
        b.aufmass = saved_aufmass;
        b.method = saved_method;
        m->step_min = saved_step;
    });
    double w = b.ref_radius * pass3_link_factor;
    if (m->tool != nullptr) profile_contact_width_set(m->tool);
    (void)boundary_islands_copy(m->boundary);
    tri_set_alone(m->boundary);
    if (b.tool_tip == 2 && m->tool != nullptr) b.oberfl += m->tool->radius;
    g_rest_state.pass3.climb = b.climb_tol_angle * 3.141592653 / 180.0;
    g_rest_state.pass3.solid = b.solid_mode;
    profile_symmetry_tol_set(g_rest_state.pass3.climb);
    profile_centre_dist_set(g_rest_state.pass3.solid != 0 ? 1 : 0);
    if (g_rest_state.release.show_rif_contacts) {
        // The contacts of the first record (with *SHOW_AREAS).
        const rif_list* info = rif_info();
        if (info != nullptr && info->count > 0)
            profile_show_segment(&info->points[0].first, &info->points[0].second);
    }
    send(pass3_msg_generate, "* Generate curves");
    send(pass3_msg_pass, "* PASS 3: compute curves");

    int result = 1;
    bool cancelled = false;
    {
        bicontact_curve_owner work{bicontact_curve_new(pass3_work_capacity, 1)};
        if (!work) {
            result = -1;
        } else if (b.manual == 0) {
            const int r = trace_curves(m, work.get());
            if (r == -2) cancelled = true;
        }
    }
    if (g_rest_state.release.save_curves_tmp && !cancelled && result >= 0)
        (void)rest_curves_save_tmp(g_rest_state.pass3.rest);
    if (!cancelled && result >= 0) {
        g_rest_state.pass3.rest = bicontact_list_split_kinks(g_rest_state.pass3.rest);
        if (g_rest_state.release.trim_turn_backs)
            (void)bicontact_trim_turn_back(g_rest_state.pass3.rest);
        g_rest_state.pass3.rest = pass3_merge_sections(g_rest_state.pass3.rest, m);
        g_rest_state.pass3.rest = bicontact_list_split_touching(g_rest_state.pass3.rest);
        (void)bicontact_extend_down(g_rest_state.pass3.rest, nullptr, pass3_extend_down);
        b.oberfl = saved_oberfl;
        w = std::min(w, pass3_link_max);
        (void)curve_network_run(g_rest_state.pass3.rest, w);
        if (b.biconnect != 0 && g_rest_state.release.extend_to_curves)
            (void)bicontact_extend_to_curves(g_rest_state.pass3.rest, b.ref_radius);
        if (b.trim_top != 0) rest_curves_trim_top(g_rest_state.pass3.rest);
        if (b.clip_3df[0] != '\0' || b.mill_3df[0] != '\0') {
            // Models that cannot be loaded leave the curves unclipped.
            (void)rest_curves_clip(g_rest_state.pass3.rest, m,
                                   b.clip_strategy == 1 ? b.mill_3df.data() : nullptr,
                                   b.clip_3df.data(), b.clip_side);
        }
        result = split_and_select(m, w);
    }
    if (!cancelled && result >= 0) {
        if (b.method == rest_method_boundaries) (void)bnd_write_to_out(g_rest_state.pass3.rest);
        if (b.rbnd_write != 0) {
            (void)kvx_write_profile_curves(g_rest_state.pass3.rest, g_rest_state.pass3.steep,
                                           b.rbnd_kvx.data(), pass3_kvx_step, b.ref_radius, 0);
        }
        if (b.rbnd_stop != 0) cancelled = true;
    }
    if (!cancelled && result >= 0) {
        // Set-up of the zone paths that follow.
        b.wcoll = 1;
        if (b.method != rest_method_boundaries && g_rest_state.release.reset_link_state)
            (void)link_state_reset();
        kvx_temp_file_set(pass3_nocut_name, b.write_nocut);
        if (g_rest_state.pass3.zopt != nullptr && !has_only_empty(g_rest_state.pass3.zopt)) {
            result = zopt_run(m, lp);
            if (result == -2) cancelled = true;
        }
        if (!cancelled && result >= 0 && (b.zopt_mode != 2 || !g_rest_state.release.zlevel_handoff))
            result = run_zones(m, lp);
        if (result == -2) cancelled = true;
    }
    if (cancelled) {
        send(pass3_msg_cancelled, "* User canceled operation");
        return -2;
    }
    return result;
}

}  // namespace tarnwick
