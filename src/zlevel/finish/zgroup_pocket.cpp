// Level-group pocketing: the group walk over the ordered level contours, the group search, the
// piece tests and the emission of contour pieces and dropped pieces.
#include "zlevel/finish/zgroup_pocket.h"

#include <cmath>
#include <memory>
#include <vector>

#include "contact/curve_contact_path.h"
#include "contact/holder_data.h"
#include "contact/holder_state.h"
#include "contact/raster.h"
#include "cycle/base/cycle_errors.h"
#include "cycle/base/messages.h"
#include "cycle/base/owner.h"
#include "cycle/base/zfin_settings.h"
#include "cycle/base/zlevel_start.h"
#include "cycle/output/nc_output.h"
#include "geom/geom2d.h"
#include "geom/grid.h"
#include "geom/plist_reduce.h"
#include "models/model.h"
#include "models/tool_shape.h"
#include "paths/emit.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "paths/macro_link.h"
#include "pocket/cycle/pocket_level_run.h"
#include "zlevel/exchange/zlevel_kvx.h"
#include "zlevel/exchange/zlevel_state.h"
#include "zlevel/exchange/zpath_profile.h"
#include "zlevel/rough/zrough.h"
#include "zlevel/rough/zrough_moves.h"

namespace tarnwick {
namespace {

// Sends the stored holder reference point only when one is there, so a stop without a stored
// reference adds nothing to the output.
void send_holder_reference() {
    vec3 p{};
    if (holder_ref_get(&p) != 0) (void)nc_output_point(p);
}

// Height the walk adds to the top and bottom surface before it compares them with a level's z: the
// radius for a ball, frbogen for flat and torus tools, 0 for other types.
double tool_value(const zfin_settings& s) {
    if (s.frtyp == tool_type_ball) return s.frradius;
    if (s.frtyp == tool_type_flat || s.frtyp == tool_type_torus) return s.frbogen;
    return 0.0;
}

// Holder data and grid, once a walk; -1 when the set-up fails.
int holder_setup(link_params* lp, model* m) {
    // Without a holder check, or with a grid already in the link parameters, nothing is set up and
    // the caller's grid stays in use.
    if (lp->holder_check == 0 || lp->holder_grid != nullptr) return 1;
    zfin_settings& s = *zfin_settings_get();
    double cell = 1.0;  // the link layer's clearance value until a holder set-up replaces it
    int r = 1;
    if (s.wcoll != 0) {
        if (s.holder_3df[0] == '\0' && s.head_3df[0] == '\0')
            r = holder_check_setup(m, lp->geom, cell, 0.0);
        else
            r = holder_check_setup_files(m, lp->geom, s.aufmass, s.holder_3df.data(), s.head_3df.data(),
                                         s.holder_kvx.data(), s.head_kvx.data(), s.holder_clearance,
                                         s.head_clearance);
        // Cleared before the result is tested, so a failed set-up is not tried again until wcoll
        // is set anew.
        s.wcoll = 0;
        cell = 0.0;
    }
    if (r < 0) return -1;
    g_zlevel_state.zgroup_holder_grid.reset(hgrid_new(cell, m->box_min, m->box_max));
    if (g_zlevel_state.zgroup_holder_grid == nullptr) return -1;
    (void)raster_lines_project(g_zlevel_state.zgroup_holder_grid.get(), m);  // a grid without cells stays empty
    // The link parameters only borrow the grid that g_zlevel_state owns; the walk must put the old
    // pointer back before it resets the owner.
    lp->holder_grid = g_zlevel_state.zgroup_holder_grid.get();
    return 1;
}

// Start position of a group (see zlevel_generate_toolpaths).
pt2 group_start(const zfin_settings& s) {
    // The plunge point goes before the last known tool position, and that before the origin.
    if (s.zustell_ok != 0) return g_zlevel_state.zfin_plunge_point.point;
    vec3 last{};
    if (last_tool_position(&last) != 0) return {last.x, last.y};
    return {0.0, 0.0};
}

// Drops a piece that is not a contour piece onto the model and emits it. 1 emitted (or
// nothing to emit), a negative value stops the walk.
int emit_dropped_piece(link_params* lp, model* m, point_list* work, double contact_z) {
    const zfin_settings& s = *zfin_settings_get();
    // There is no piece parameter: the caller must have set m->guide to the piece before the
    // contact path is computed into work.
    m->z_bottom = contact_z;
    (void)contact_corners_set(1);
    const int contact = curve_contact_path_b(m, work);
    // This changes the walk's own link parameters, so it also holds for the later pieces of the
    // group; the walk puts the value back after each group.
    if (work->count > 1) lp->macro.macros_always = 0;
    if (contact < 0) return -1;
    int hres = 0;
    if (lp->holder_check > 0) {
        // The holder check needs closely spaced points, so the path is densified first and thinned
        // out again by the reduction after it.
        if (plist_densify(work, model_densify_step(m)) < 0) return -1;
        hres = zrough_holder_check(m, lp, work);  // sends 6007 and 6012 for -2
    }
    (void)plist_reduce(work, s.step_max, s.step_min);
    int rc = 0;
    if (m->tool != nullptr) {
        const double radius = m->tool->radius;
        // The tool belongs to the model and is used again, so the radius is put back whatever the
        // emission returns. A radius of 5 is emitted as 4.95.
        m->tool->radius = radius - zlevel_emit_radius_cut;
        rc = emit_path_with_macros(work, lp, m);
        m->tool->radius = radius;
    } else {
        rc = emit_path_with_macros(work, lp, m);
    }
    // A holder collision does not end the function at the check: the path still goes through the
    // emission, and only then is the reference sent and the walk stopped.
    if (rc == -4 || hres < 0) {
        send_holder_reference();
        return zlevel_piece_stopped;
    }
    return rc < 0 ? rc : 1;
}

// The pieces of one pocketed group; false stops the walk.
bool walk_pieces(link_params* lp, model* m, point_list* work, profile_curve* pieces,
                 const zpath_list* list, int first, int last, double z, bool completing) {
    const zfin_settings& s = *zfin_settings_get();
    bool go_on = true;
    for (profile_curve* piece = pieces; piece != nullptr && go_on; piece = piece->next) {
        // The guide points into the caller's piece chain, so the caller clears it before the chain
        // is freed.
        m->guide = piece;
        int r = 1;
        if (piece->kind == 'z' && zlevel_piece_on_contour(piece, list, s.vertzustel, first, last) == 1) {
            // Set again for each contour piece, since a dropped piece before it may have left a
            // lower bottom in the completing pass.
            m->z_bottom = z;
            r = zlevel_piece_to_path(work, z, piece);
            if (r >= 0) r = zlevel_emit_contour_piece(lp, work, m);
        } else {
            // In the completing pass dropped pieces may go one step deeper than the group: with z
            // = 10 and a step of 2 the contact bottom is 8. Contour pieces stay at z.
            r = emit_dropped_piece(lp, m, work, completing ? z - s.vertzustel : z);
        }
        if (r < 0) go_on = false;
    }
    return go_on;
}

}  // namespace

double model_densify_step(const model* m) {
    const double h = zfin_settings_get()->holder_clearance;
    const double r = m != nullptr && m->tool != nullptr ? m->tool->radius : 0.0;
    // A chord of length c in a circle of radius r has the height h when c = 2 * sqrt(2hr - h * h).
    // With r = 5 and h = 0.1, q is 0.99 and the chord about 1.99. A zero clearance, a missing tool
    // or h of at least 2r gives no positive q, and the step alone decides.
    const double q = 2.0 * h * r - h * h;
    const double chord = q > 0.0 ? 2.0 * std::sqrt(q) : 0.0;
    const double step = m != nullptr && m->step_max > 0.0 ? m->step_max : model_step_max_default;
    return chord > step ? chord : step;
}

int zlevel_next_group(int start, const zpath_list* list, int* last, int* first) {
    if (list == nullptr || start < 0 || start >= list->count) return -1;
    // Heights are compared with the group's first contour, not with the neighbour, so small
    // differences cannot add up: offsets of 0, 0.8e-5 and 1.6e-5 put the third contour into the
    // next group.
    const double z = list->items[start].z;
    int end = start;
    while (end + 1 < list->count && std::fabs(list->items[end + 1].z - z) <= zlevel_group_tol) ++end;
    if (first != nullptr) *first = start;
    if (last != nullptr) *last = end;
    return 1;
}

int zlevel_last_group(int* first, const zpath_list* list, int* last) {
    if (list == nullptr || list->count < 1) return -1;
    const int end = list->count - 1;
    // Here the last contour is the reference, so with slightly differing heights the group can
    // begin elsewhere than the one found going forward.
    const double z = list->items[end].z;
    int begin = end;
    while (begin > 0 && std::fabs(list->items[begin - 1].z - z) <= zlevel_group_tol) --begin;
    if (first != nullptr) *first = begin;
    if (last != nullptr) *last = end;
    return 1;
}

double zlevel_point_polyline_distance(pt2 p, const pt2* pts, int count) {
    if (pts == nullptr || count < 2) return zlevel_no_distance;
    double best = zlevel_no_distance;
    for (int i = 0; i + 1 < count; ++i) {
        const double d = pt_segment_distance(p, {pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y});
        if (d < best) best = d;
    }
    return best;
}

int zlevel_piece_on_contour(const profile_curve* piece, const zpath_list* list, double step,
                            int first, int last) {
    if (piece == nullptr || piece->count < 1 || piece->points == nullptr || list == nullptr) return 0;
    // Only the first point decides for the whole piece; the rest of it is not tested.
    const pt2 p = piece->points[0];
    std::vector<pt2> ring;
    for (int c = first < 0 ? 0 : first; c <= last && c < list->count; ++c) {
        const zPath& zp = list->items[c];
        if (zp.count < 1 || zp.pts == nullptr) continue;
        ring.clear();
        try {
            // Room for all points is taken here, so the push_back calls below never allocate
            // outside the try block.
            ring.reserve(static_cast<std::size_t>(zp.count) + 1);
        } catch (const std::bad_alloc&) {
            // Without memory the piece counts as off the contour, and the walk drops it onto the
            // model instead of following it.
            return 0;
        }
        // One turn more than there are points repeats the first one: four points give the indices
        // 0, 1, 2, 3, 0, and so the closing segment.
        for (int i = 0; i <= zp.count; ++i) {
            const int k = i % zp.count;  // the contour is closed
            ring.push_back({zp.pts[2 * k], zp.pts[2 * k + 1]});
        }
        if (zlevel_point_polyline_distance(p, ring.data(), static_cast<int>(ring.size())) < step / 2)
            return 1;
    }
    return 0;
}

int zlevel_piece_to_path(point_list* work, double z, const profile_curve* piece) {
    if (work == nullptr || piece == nullptr || piece->points == nullptr) return -1;
    // The pocket result in work is overwritten here, so the pieces must have been split off with
    // their own points before.
    work->count = 0;
    double length = 0.0;
    for (int i = 0; i < piece->count; ++i) {
        const vec3 p{piece->points[i].x, piece->points[i].y, z};
        // The points (0,0), (3,4), (3,10) get the parameters 0, 5 and 11. The running length never
        // falls, so the sorted insert keeps the order of the piece.
        if (i > 0) length += pt2_distance(piece->points[i - 1], piece->points[i]);
        if (plist_insert_sorted(work, length, &p, 0, nullptr, 0) < 0) return -1;
    }
    return 1;
}

int zlevel_rough_group(int first, pkont3d* profile, link_params* lp, model* m, const zpath_list* list,
                       int last) {
    // The work list exists only while the walk runs, so this can rough nothing outside it.
    if (profile == nullptr || list == nullptr || g_zlevel_state.zgroup_work == nullptr) return -1;
    for (int c = first; c <= last && c < list->count; ++c) {
        (void)pkont3d_reset(profile);
        if (zpath_to_profile(profile, &list->items[c], 0) < 0) return -1;
        // A roughing failure is reported by the roughing itself; the walk goes on.
        (void)zrough_level(g_zlevel_state.zgroup_work.get(), lp, m, profile);
    }
    return 1;
}

int zlevel_emit_contour_piece(const link_params* lp, point_list* work, model* m) {
    const zfin_settings& s = *zfin_settings_get();
    if (lp == nullptr || work == nullptr || m == nullptr) return -1;
    // Macro placement and the allowance change work on copies, so the next piece starts again from
    // the caller's link parameters and tool.
    link_params local = *lp;
    model_clone_owner clone{model_clone(m)};
    if (clone == nullptr) return -1;
    // The model's allowance value (its least step) comes off the clone's tool.
    (void)tool_add_allowance(clone.get(), -m->step_min);
    (void)zrough_place_macros(work, &local, clone.get(), zrough_macros_closed);
    int hres = 0;
    if (local.holder_check > 0) {
        if (plist_densify(work, model_densify_step(clone.get())) < 0) return -1;
        hres = zrough_holder_check(clone.get(), &local, work);
    }
    (void)plist_reduce(work, s.step_max, s.step_min);
    const int rc = emit_path_with_macros(work, &local, clone.get());
    // Both kinds of stop become one result; other emission results go back unchanged, and a
    // negative one ends the walk.
    if (rc == -4 || hres < 0) {
        send_holder_reference();
        return zlevel_piece_stopped;
    }
    return rc;
}

// Each turn picks a group, turns its contours to the start point, then either roughs it or writes
// it to the exchange file, runs the pocket cycle on it and emits the pieces. Most failures inside
// the loop break out of it, so the clean-up below runs for them too.
int zlevel_generate_toolpaths(link_params* lp, model* m, zpath_list* list, pkont3d* profile,
                              kont2d_contour* boundary) {
    if (lp == nullptr || m == nullptr || list == nullptr) return 0;
    zfin_settings& s = *zfin_settings_get();
    char kvx_path[zfin_text_size + 16];
    if (pocketsub_path(kvx_path, sizeof kvx_path, s.tmp_dir.data(), zoptkvx_file_name) != 1) return 0;
    zoptkvx_reset_walk();

    // Each exit after this point puts the pointer back before the grid is released, or the caller
    // would keep a pointer to a freed grid.
    height_grid* const saved_grid = lp->holder_grid;
    if (holder_setup(lp, m) < 0) {
        lp->holder_grid = saved_grid;
        g_zlevel_state.zgroup_holder_grid.reset();
        return -1;
    }
    g_zlevel_state.zgroup_work.reset(plist_new(zlevel_work_capacity, 1));
    point_list* const work = g_zlevel_state.zgroup_work.get();
    if (work == nullptr) {
        lp->holder_grid = saved_grid;
        g_zlevel_state.zgroup_holder_grid.reset();
        return 0;
    }
    work->direction = 1;
    cycle_error_mode();
    macro_adapt_set(1);
    macro_keep_path_z_set(1);
    macro_adapt_plain_retract_set(1);
    // Dropped pieces get no macro placement: their macros are built in free space at the
    // group height, and a straight retract along a piece's last step-over runs into the
    // model unless it is laid onto it. The check stays on for the rest of the job, since a
    // pending retract is built by the next emission or by the job end.
    lp->infeed_check = 1;

    const double saved_z = m->z_bottom;
    const std::int16_t saved_start = lp->macro.macros_always;
    const double value = tool_value(s);
    bool first_group = true;
    bool completing = false;
    bool completing_due = false;
    int first = -1;
    int last = -1;
    int groups = 0;
    while (cancel_poll() == 0) {
        if (!completing_due) {
            // last starts at -1, so the first search begins at index 0; past the end of the list
            // the search fails and ends the walk.
            if (zlevel_next_group(last + 1, list, &last, &first) != 1) break;
        }
        // The flag is set while the last ordinary group is handled and takes effect one turn
        // later. It stays set, so the turn after the completing pass ends here.
        if (completing_due) {
            // One completing pass at most: after it the walk ends.
            if (s.complete_lastlevel == 0 || completing) break;
            if (zlevel_last_group(&first, list, &last) != 1) break;
            // With tief = 0, a tool value of 5 and a last level at 5.5, 5.49 > 5 holds and the
            // completing pass falls due; with the last level at 5 it does not.
            completing = true;
        } else if (last == list->count - 1 && list->items[last].z - zlevel_bottom_margin > value + s.tief) {
            completing_due = true;
        }
        const double z = list->items[last].z;
        const pt2 start = group_start(s);
        (void)zoptkvx_rotate_to_start(list, first, last, start);  // a contour left as it was
        zlevel_level_start_set(start.x, start.y);                // the pocket run's explicit start
        ++groups;
        (void)msg_long(9, zlevel_msg_group, zlevel_msg_group_text, groups);

        // With oberfl and aufmass 0, a tool value of 5 and a step of 2, groups above z = 2.99 are
        // roughed. The test is made for each group, so more than one can qualify.
        if (s.oberfl + s.aufmass + value - s.vertzustel - z < zlevel_top_margin) {
            first_group = false;
            if (zlevel_rough_group(first, profile, lp, m, list, last) < 0) break;
            continue;
        }
        const int w = kvx_write_level_file(kvx_path, boundary, list, first, last - first + 1, z,
                                           first_group ? 1 : 0, completing ? 1 : 0);
        // Roughing clears the flag as well, so the file is marked as the first group only when the
        // walk's very first group is pocketed.
        first_group = false;
        if (w < 0) break;

        s.outside_in = 1;
        pocketsub_set_mode(pocketsub_mode_outside_in_direct);
        const int p = pocketsub_run(s.frradius, z, work, 0);
        // The mode goes back to 0 before the result is tested, so a failed run does not leave it
        // set.
        pocketsub_set_mode(0);
        if (p < 0) break;

        pcurve_owner pieces{zoptkvx_pieces_from_pocket(work, lp->link_distance)};
        // A pocket result that gives no pieces skips this group only; the walk goes on with the
        // next one.
        if (pieces == nullptr) continue;
        const bool go_on = walk_pieces(lp, m, work, pieces.get(), list, first, last, z, completing);
        lp->macro.macros_always = saved_start;
        // The pieces are freed at the end of this turn, and the guide must not point to them any
        // longer.
        m->guide = nullptr;
        if (!go_on) break;
    }
    m->guide = nullptr;
    m->z_bottom = saved_z;
    lp->macro.macros_always = saved_start;
    lp->holder_grid = saved_grid;
    g_zlevel_state.zgroup_holder_grid.reset();
    g_zlevel_state.zgroup_work.reset();
    return 0;
}

}  // namespace tarnwick
