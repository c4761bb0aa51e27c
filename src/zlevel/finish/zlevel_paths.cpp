// Path generation from the level contours of one boundary contour, and the tail of the
// contour pass that frees its data.
#include "zlevel/finish/zlevel_paths.h"

#include <cmath>
#include <cstdio>

#include "contact/curve_contact_path.h"
#include "cycle/base/error.h"
#include "cycle/base/messages.h"
#include "geom/tri_mesh.h"
#include "paths/link_state.h"
#include "zlevel/exchange/tolerances.h"
#include "zlevel/exchange/zlevel_state.h"
#include "zlevel/exchange/zpath_profile.h"
#include "zlevel/finish/zfillet.h"
#include "zlevel/finish/zgroup_pocket.h"
#include "zlevel/finish/zorder.h"
#include "zlevel/finish/zstock.h"
#include "zlevel/rough/rough_setup.h"
#include "zlevel/rough/zholder.h"
#include "zlevel/rough/zrough.h"

namespace tarnwick {
namespace {

// Only records and reports the code. Stopping is left to the caller, so each call is followed by a
// return of false or by clearing go_on.
void fail(zfin_run* run, int code, int line) {
    run->result = code;
    error_report(code, zfin_source, line);
}

// Appends the contour's segments to the profile as a further closed contour at height z.
int append_contour(pkont3d* profile, const kont2d_contour* c, double z) {
    // Both ends of each segment get the same z, so the added contour is flat. An empty contour
    // adds nothing and still gives 1. After a failed add the segments before it stay in the
    // profile, which the callers accept because they give up the pass.
    for (int i = 0; i < c->count; ++i) {
        const seg2& e = c->segments[i];
        if (pkont3d_add(profile, {e.x1, e.y1, z, e.x2, e.y2, z}, {0, 0, 0}, pkont3d_no_tag,
                        pkont3d_no_tag) < 0)
            return -1;
    }
    return 1;
}

// Roughs each level contour in list order; false after a failure that ends the run.
bool rough_levels(zfin_run* run, zpath_list* list, const kont2d_contour* c0) {
    const zfin_settings& s = *run->s;
    // Frees the collected pockets on every way out of the function, the early failure returns
    // included.
    struct pocket_set {
        dynarray* set = nullptr;
        ~pocket_set() { stockpocket_set_free(set); }
    } pockets;
    for (int i = 0; i < list->count; ++i) {
        const zPath& zp = list->items[i];
        // Contours of one level share a start mark. With last_level_z at 10.0, a contour at
        // 10.000005 differs by 5e-6 and sets no mark, while one at 9.5 does. last_level_z moves
        // only together with a mark.
        if (std::fabs(zp.z - run->last_level_z) > zfin_level_change) {
            run->last_level_z = zp.z;
            emit_start_mark_set();
        }
        // Counted before the pocket branch as well, so the pocket loop further down can show the
        // total.
        ++run->path_count;
        (void)pkont3d_reset(run->profile);
        // The profile is rebuilt for each contour: first the level contour itself, then, depending
        // on the settings, the boundary c0 and the clip contour, both laid at the height of this
        // level.
        if (zpath_to_profile(run->profile, &zp, 0) < 0) {
            fail(run, -1, __LINE__);
            return false;
        }
        if ((s.step_mode == 2 || s.step_mode == 3) && append_contour(run->profile, c0, zp.z) < 0) {
            fail(run, -1, __LINE__);
            return false;
        }
        if (s.bound_strategy == 1 && run->clip != nullptr &&
            append_contour(run->profile, run->clip, zp.z) < 0) {
            fail(run, -1, __LINE__);
            return false;
        }
        // With sort_mode 1 nothing is roughed in this loop. The profile goes into pockets.set and
        // the next pass may reuse it at once.
        if (s.sort_mode == 1) {
            // Stock pockets: collected here, ordered and roughed after the loop.
            if (stockpocket_split(&pockets.set, run->profile) < 0) {
                fail(run, -1, __LINE__);
                return false;
            }
            if (cancel_poll() == 1) {
                fail(run, -2, __LINE__);
                return false;
            }
            continue;
        }
        std::fprintf(stderr, "Generating Toolpath %d\n", run->path_count);
        (void)msg_long(9, 36, "Generating Toolpath %d", run->path_count);
        // The option is on only around the roughing call and is switched off before r is examined,
        // so that no exit below leaves it set.
        if (s.bound_strategy == 1) (void)contact_tool_set_b(1, run->m->tool);  // option switch
        const int r = zrough_level(g_zlevel_state.zfin_apt_points, run->lp, run->m, run->profile);
        if (s.bound_strategy == 1) (void)contact_tool_set_b(0, nullptr);
        if (r < 0) {
            // Under this condition a failed level ends the loop without setting run->result. The
            // same condition is tested after the loops, so control still reaches the holder
            // functions with the paths generated so far.
            if ((s.slope_mode != 0 && s.lauf == 2) || s.clip_sort != 0) break;
            fail(run, r, __LINE__);
            return false;
        }
        if (cancel_poll() == 1) {
            fail(run, -2, __LINE__);
            return false;
        }
    }
    // The set stays null when no pocket was collected, for example with an empty list, and the
    // whole stage is skipped.
    if (s.sort_mode == 1 && pockets.set != nullptr) {
        // Without a tool the radius counts as 0, so the sort distance is just the extra 0.1. A
        // radius of 5 gives 5.1.
        const double radius = run->m->tool != nullptr ? run->m->tool->radius : 0.0;
        if (stockpocket_sort(pockets.set, radius + zfin_pocket_distance_extra, s.step_strategy) < 0) {
            fail(run, -1, __LINE__);
            return false;
        }
        if (s.bound_strategy == 1) (void)contact_tool_set_b(1, run->m->tool);
        int r = 0;
        // Each pop refills run->profile with the next pocket, and the loop ends when the pop no
        // longer returns 1. Only -2, the code also used for cancelling, stops it early. That is
        // checked after the loop, once the tool option is off again.
        while (r != -2 && stockpocket_pop(&pockets.set, run->profile) == 1) {
            // The level contour is no longer at hand here, so the height comes from the first
            // segment. An empty profile has none and leaves the level unchanged.
            if (run->profile->count > 0 &&
                std::fabs(run->profile->segments[0].z1 - run->last_level_z) > zfin_level_change) {
                run->last_level_z = run->profile->segments[0].z1;
                emit_start_mark_set();
            }
            // The count is that of the level contours: every pocket shows the total.
            std::fprintf(stderr, "Generating Toolpath %d\n", run->path_count);
            (void)msg_long(9, 36, "Generating Toolpath %d", run->path_count);
            // Other results leave the pocket unmachined and go on with the next.
            r = zrough_level(g_zlevel_state.zfin_apt_points, run->lp, run->m, run->profile);
        }
        if (s.bound_strategy == 1) (void)contact_tool_set_b(0, nullptr);
        if (r == -2) {
            fail(run, -2, __LINE__);
            return false;
        }
    }
    // Works on the run's paths as a whole, so it has to follow both roughing loops.
    if ((s.slope_mode != 0 && s.lauf == 2) || s.clip_sort != 0) {
        if (s.bound_strategy == 1) (void)contact_tool_set_b(1, run->m->tool);
        const int r = s.sort_mode == 1 ? holdercoll_order_nearest(run->lp, run->m, run->current)
                                       : holdercoll_check_paths(run->lp, run->m, run->current);
        if (s.bound_strategy == 1) (void)contact_tool_set_b(0, nullptr);
        if (r < 0) {
            fail(run, r, __LINE__);
            return false;
        }
    }
    return true;
}

}  // namespace

int zfin_order_mode(const zfin_settings* s) {
    // pocket_sort_boss has an effect only together with step_strategy 1. With other strategies the
    // contours are put in nearest order whatever it says.
    if (s->step_strategy == 1)
        return s->pocket_sort_boss == 1 ? zorder_mode_pockets_inner : zorder_mode_pockets;
    return zorder_mode_nearest;
}

bool zfin_path_generation(zfin_run* run, kont2d_contour* c0) {
    // Failures on the way only clear go_on and fall through, never return, because the frees and
    // the restored grid factor at the end are needed on every path.
    zfin_settings& s = *run->s;
    bool go_on = true;
    (void)fdropnet_free(run->net1);
    // Pointers in the run are cleared as soon as their data is freed, since the run outlives this
    // call and a later pass frees them again. net2 is kept until path generation is over.
    run->net1 = nullptr;
    (void)levelmask_free(run->mask);
    run->mask = nullptr;
    zpath_list_owner list;
    pkont3d_free(run->profile);
    pkont3d_free(run->work);
    run->profile = pkont3d_new(zfin_profile_capacity);
    run->work = pkont3d_new(zfin_profile_capacity);
    if (run->profile == nullptr || run->work == nullptr) {
        fail(run, -1, __LINE__);
        go_on = false;
    } else if (run->result < 0) {
        go_on = false;  // a failed or cancelled level loop passes only through the tail
    } else if (cancel_poll() == 1) {
        fail(run, -2, __LINE__);
        go_on = false;
    } else if (list.reset(zpath_list_read_file(run->zpa_path)), list == nullptr) {
        fail(run, -1, __LINE__);
        go_on = false;
    } else {
        int r = 0;
        // Stays 0 when no fillet is wanted. The call comes before the ordering, so that the order
        // is worked out on the contours as this step leaves them.
        if (s.fillet_corners != 0 && s.fillet_radius > zfin_fillet_radius_min)
            r = zpath_offset_levels_run(list.get(), run->current, s.fillet_radius);
        if (r < 0) {
            fail(run, r, __LINE__);
            go_on = false;
        } else {
            // A failed ordering gives only a message, and path generation goes on with the list as
            // it stands. With sort_mode 1 the list is not ordered here, as rough_levels sorts the
            // pockets themselves.
            if (s.sort_mode != 1 && zpath_list_order(list.get(), zfin_order_mode(&s)) < 0)
                (void)msg_string(9, 1511, "* Problem: Taschen koennen nicht generiert werden", "");
            // Mode 0 roughs contour by contour. The other modes hand the whole list to one call,
            // which bypasses rough_levels and its pocket and holder stages.
            if (s.zopt_mode == 0) {
                go_on = rough_levels(run, list.get(), c0);
            } else {
                r = zlevel_generate_toolpaths(run->lp, run->m, list.get(), run->profile,
                                              run->current);
                if (r < 0) {
                    fail(run, r, __LINE__);
                    go_on = false;
                }
            }
        }
    }
    list.reset();
    // The rough state may point to the same seed list. Its pointer is cleared before the free so
    // that it does not dangle; a different list there is left alone.
    if (zrough_state_get()->seeds == g_zlevel_state.zfin_seed_list) zrough_state_get()->seeds = nullptr;
    (void)seedlist_free(g_zlevel_state.zfin_seed_list);
    g_zlevel_state.zfin_seed_list = nullptr;
    (void)fdropnet_free(run->net2);
    run->net2 = nullptr;
    kont2d_free(run->steps);
    run->steps = nullptr;
    zlevels_free(g_zlevel_state.zfin_level_list);
    g_zlevel_state.zfin_level_list = nullptr;
    // Only the index is released. The contour c0 belongs to the caller and stays usable.
    if (c0->index != nullptr) {
        (void)tri_mesh_free(c0->index);
        c0->index = nullptr;
    }
    // The factor was changed in the settings shared by all contours, so it is put back before the
    // next one. Clearing the flag keeps a later pass from restoring a stale value.
    if (run->grid_limited) {
        s.grid_factor = run->saved_grid_factor;
        run->grid_limited = false;
    }
    // Ends the contour loop after this contour even when it succeeded, but only once everything
    // above is freed.
    if ((s.grdraw & zfin_grdraw_first_only) != 0) return false;
    return go_on;
}

}  // namespace tarnwick
