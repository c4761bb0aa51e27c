/*
 * Holds level paths back in g_zlevel_state.hc.store and sends them out in a better order.
 * holdercoll_store_path fills the store; afterwards holdercoll_check_paths groups the paths by
 * region on a label grid, or holdercoll_order_nearest follows the nearest path from level to
 * level. The region way sends through holdercoll_emit_path, which can tie contours of successive
 * levels together by a spiral and keeps the last contour pending for that; the nearest way calls
 * emit_path_with_macros directly. With zcondition above 0 and not 2, both finish in slope_tail,
 * which pockets the flat areas. Since sending reverses, refines or empties stored paths, code that
 * needs them afterwards works from a copy taken beforehand.
 */
#include "zlevel/rough/zholder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "contact/model_contact.h"
#include "contact/path_marks.h"
#include "cycle/base/capacity.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/messages.h"
#include "cycle/base/zfin_settings.h"
#include "cycle/output/arcout.h"
#include "geom/plist_reduce.h"
#include "geom/seg3geom.h"
#include "geom/tlist.h"
#include "paths/emit.h"
#include "paths/holder_path_check.h"
#include "paths/link_state.h"
#include "paths/path_run.h"
#include "paths/sink.h"
#include "zlevel/exchange/zlevel_state.h"
#include "zlevel/rough/label_grid.h"
#include "zlevel/rough/rough_setup.h"
#include "zlevel/rough/zbpocket.h"
#include "zlevel/rough/zchord.h"
#include "zlevel/rough/zflatbnd.h"
#include "zlevel/rough/zrough_held.h"
#include "zlevel/rough/zrough_moves.h"
#include "zlevel/rough/zslope.h"
#include "zlevel/rough/zspiral.h"

namespace tarnwick {

// The pending contour of the automatic spiral, live for one emission by region.
struct spiral_state {
    // Closed copy of the contour handed in last, as it was before any spiral link changed it; the
    // next contour is compared with it.
    plist_owner pending;
    // Closed copy of the incoming contour, from which the path is restored when the spiral link
    // fails.
    plist_owner work;
    // False while the pending contour still owes its closing length. close_pending sets it, and
    // the end of the pass closes whatever is still open.
    bool finished = false;
    // The point where the last output ended; the next spiral link starts from it.
    vec3 last{};
};

namespace {

const zfin_settings& settings() { return *zfin_settings_get(); }

double tool_radius(const model* m) { return m != nullptr && m->tool != nullptr ? m->tool->radius : 0.0; }

// Replaces only the macro part of lp. A set without side records leaves lp as it is, so the
// caller's macros or those loaded before stay in force.
void side_to_lp(const plist_set* set, int i, link_params* lp) {
    if (set->sides != nullptr) std::memcpy(&lp->macro, set->sides[i].bytes, sizeof(macro_params));
}

// The index test lets callers pass count - 1 without looking first: on an empty set that is -1 and
// nothing is written.
void lp_to_side(plist_set* set, int i, const link_params* lp) {
    if (set->sides != nullptr && i >= 0 && i < set->count)
        std::memcpy(set->sides[i].bytes, &lp->macro, sizeof(macro_params));
}

// A new set holding copies of the source's paths and side records; null when out of memory.
plist_set* copy_set(const plist_set* src, int capacity) {
    plist_set_owner dst{plist_set_new(std::max(capacity, 1))};
    if (dst == nullptr) return nullptr;
    if (src->sides != nullptr && plist_set_alloc_sides(dst.get()) < 0) return nullptr;
    if (plist_set_merge(dst.get(), src) < 0) return nullptr;
    // Copying by index relies on the merge adding the source's paths in order to a set that was
    // empty.
    if (src->sides != nullptr)
        for (int i = 0; i < src->count; ++i) dst->sides[i] = src->sides[i];
    return dst.release();
}

// Every run of every path, side records kept; null when out of memory.
plist_set* split_set(const plist_set* src, int capacity) {
    plist_set_owner dst{plist_set_new(std::max(capacity, 1))};
    if (dst == nullptr) return nullptr;
    if (src->sides != nullptr && plist_set_alloc_sides(dst.get()) < 0) return nullptr;
    (void)plist_set_split_runs(dst.get(), src);
    return dst.release();
}

// Takes ownership of set and frees the old store, so a pointer to the old store or to one of its
// paths must not be used afterwards. The current store itself must not be passed in.
void replace_store(plist_set* set) {
    plist_set_free(g_zlevel_state.hc.store);
    g_zlevel_state.hc.store = set;
}

// Line/arc output for a whole pass when *GENERATE_ARCS is set.
struct arc_switch {
    // True only between a successful begin and its end, which makes a repeated begin or end do
    // nothing.
    bool on = false;
    point_sink saved{};
    static int move(const vec3* position, int flag) { return arcout_point_hook(*position, flag); }
    void begin() {
        if (on || settings().generate_arcs == 0) return;
        // The callbacks are saved before the hook replaces them. Only the move callback changes;
        // if arcout_begin does not return 0, the saved ones go back and output continues as plain
        // points.
        saved = sink_state();
        (void)sink_callbacks_set(move, saved.flush_b, saved.flush_a);
        on = arcout_begin() == 0;
        if (!on) (void)sink_callbacks_set(saved.move, saved.flush_b, saved.flush_a);
    }
    // arcout_end runs while the hook is still installed, and only then do the saved callbacks
    // return. The destructor calls this too, so early returns also restore the sink.
    void end() {
        if (!on) return;
        (void)arcout_end();
        (void)sink_callbacks_set(saved.move, saved.flush_b, saved.flush_a);
        on = false;
    }
    ~arc_switch() { end(); }
};

bool has_type(const point_list* p, pt_type t) {
    // A list without kinds carries no point types, so no type can be found in it.
    if (p == nullptr || p->kinds == nullptr) return false;
    for (int i = 0; i < p->count; ++i)
        if (plist_type(p, i) == t) return true;
    return false;
}

// Emits the pending contour's closing length; -1 when that fails.
int close_pending(const link_params* lp, model* m, double length) {
    // Outside a spiral pass, or before the first contour, there is nothing to close and that
    // counts as success.
    if (g_zlevel_state.spiral == nullptr || g_zlevel_state.spiral->pending == nullptr || g_zlevel_state.spiral->pending->count == 0) return 0;
    link_params c = *lp;
    c.macro.macros_always = 0;
    const int r = path_check_holder_collision(g_zlevel_state.spiral->pending.get(), &c, m, length);
    if (r < 0) return -1;
    const point_list* p = g_zlevel_state.spiral->pending.get();
    // The end point is read after the call so that a following link starts where the closed
    // contour ends.
    if (p->count > 0) g_zlevel_state.spiral->last = p->points[p->count - 1];
    g_zlevel_state.spiral->finished = true;
    return 0;
}

// Cuts the stored paths where the tool meets the roughing model; 1, or -1 out of memory.
int cut_at_collisions(model* rough) {
    // The store is emptied and refilled with the runs, so the loop reads from a copy.
    plist_set_owner kept{copy_set(g_zlevel_state.hc.store, g_zlevel_state.hc.store->capacity)};
    if (kept == nullptr) return -1;
    plist_set_clear(g_zlevel_state.hc.store);
    plist_owner run{plist_new(holdercoll_list_capacity, 1)};
    if (run == nullptr) return -1;
    for (int i = 0; i < kept->count; ++i) {
        point_list* p = kept->items[i];
        (void)path_mark_collisions(p, rough, 1, 0);
        int first = 0;
        int last = -1;
        int start = 0;
        // path_next_run gives the next run as inclusive indices first..last, and a negative result
        // ends the path. Resuming at last + 1 moves the search past the run just taken.
        while (start < p->count && path_next_run(start, 0, p, &first, &last) >= 0) {
            if (plist_copy_range(run.get(), p, first, last) < 0) return -1;
            if (plist_set_add(g_zlevel_state.hc.store, run.get()) < 0) return -1;
            // One path can give several runs, so indices in store and copy drift apart: the run
            // just added sits at count - 1, its side record comes from path i.
            if (kept->sides != nullptr && g_zlevel_state.hc.store->sides != nullptr)
                g_zlevel_state.hc.store->sides[g_zlevel_state.hc.store->count - 1] = kept->sides[i];
            start = last + 1;
        }
    }
    return 1;
}

// Whether the contour being machined limits the pass. A model that carries its boundary uses
// it; so does a run whose caller set the model's boundary flag but handed the boundary over as
// the contours (the rest hand-off clears the record and sets the flag), so that each contour's
// flat areas are found and pocketed in its own pass, inside that contour only.
bool boundary_in_use(const model* m) { return m->boundary != nullptr || m->boundary_mode == 1; }

// The flat areas of slope mode: mark, write and pocket them.
int slope_tail(const link_params* lp, model* m, kont2d_contour* boundary) {
    const zfin_settings& s = settings();
    (void)slope_mark_flat_runs(g_zlevel_state.hc.store, s.horizustel);
    (void)zslope_remove_bnd();
    // Has to follow zslope_remove_bnd, which sets the file path and deletes the old file, and has
    // to precede the split, because it works on the whole paths of the last level.
    if (boundary == nullptr) (void)slope_write_last_level(g_zlevel_state.hc.store);
    plist_set* runs = split_set(g_zlevel_state.hc.store, holdercoll_store_capacity);
    if (runs == nullptr) return -1;
    replace_store(runs);
    (void)flat_area_boundaries_build(g_zlevel_state.hc.store, boundary, m);
    // A contour that is steep all over has no flat area: nothing to pocket, and no failure (a
    // missing file still is one, which the pocket reports).
    if (slope_flat_areas_none(s.cbnd_name.data())) return 0;
    return level_boundary_pocket(lp, m, s.cbnd_name.data(), s.flat_strategy);
}

// Whole paths of one region after another.
int emit_regions_whole(const link_params* lp, model* m, std::vector<int>& regions) {
    // The regions array doubles as the work list: 0 means empty or already sent. With regions 1,
    // 2, 1 the first round sends paths 0 and 2 and zeroes both, the second sends path 1, and path
    // 2 is then skipped.
    const zfin_settings& s = settings();
    plist_set* set = g_zlevel_state.hc.store;
    link_params c = *lp;
    int result = 0;
    for (int i = 0; i < set->count && result >= 0; ++i) {
        const int region = regions[i];
        if (region == 0) continue;
        int toggle = 0;
        for (int j = i; j < set->count; ++j) {
            if (regions[j] != region) continue;
            regions[j] = 0;
            point_list* p = set->items[j];
            if (p->count <= 1) continue;
            // With lauf 2 every second path of a region is reversed in place. The toggle restarts
            // with each region, and paths of one point or none do not flip it.
            if (toggle == 1) plist_reverse(p);
            side_to_lp(set, j, &c);
            const int r = holdercoll_emit_path(p, &c, m);
            if (s.lauf == 2) toggle ^= 1;
            if (r < 0) {
                result = -1;
                break;
            }
            result = r;
        }
    }
    return result;
}

// Runs of the paths region by region, each checked against the holder.
int emit_regions_runs(const link_params* lp, model* m, std::vector<int>& regions) {
    // Walks the regions like emit_regions_whole, but the stored paths are only read: each run is
    // copied into a scratch list, where it may be extended, reversed and changed by the holder
    // check before it goes out.
    const zfin_settings& s = settings();
    plist_set* set = g_zlevel_state.hc.store;
    link_params c = *lp;
    plist_owner work{plist_new(holdercoll_list_capacity, 1)};
    if (work == nullptr) return -1;
    int result = 0;
    for (int i = 0; i < set->count && result >= 0; ++i) {
        const int region = regions[i];
        if (region == 0) continue;
        int toggle = 0;
        for (int j = i; j < set->count; ++j) {
            if (regions[j] != region) continue;
            regions[j] = 0;
            point_list* p = set->items[j];
            if (p->count <= 1) continue;
            side_to_lp(set, j, &c);
            int run_count = 0;
            int last_emit = 0;
            int last_check = 0;
            int first = 0;
            int last = -1;
            int start = 0;
            while (start < p->count && path_next_run(start, 0, p, &first, &last) >= 0) {
                start = last + 1;
                ++run_count;
                if (plist_copy_range(work.get(), p, first, last) < 0) return -1;
                work->direction = 1;
                // The extension comes before the reversal because first and last index the stored
                // path in its stored direction.
                if (s.clean_slope != 0) (void)slope_extend_run(work.get(), set, j, first, last, m, s.vertzustel);
                if (toggle == 1) plist_reverse(work.get());
                last_check = 0;
                if (lp->holder_check == 1)
                    last_check = holder_collision_check_avoid(m, &c, work.get(), c.holder_check_mode,
                                                              s.holdcheck_clear_distance);
                else if (lp->holder_check == 2)
                    last_check = holder_collision_check(m, &c, work.get(), c.holder_check_mode,
                                                        s.holdcheck_clear_distance);
                if (last_check == -2) {
                    (void)msg_double(9, zrough_msg_holder, zrough_msg_holder_text, 0.0);
                    (void)msg_double(9, zrough_msg_stop, zrough_msg_stop_text, 0.0);
                }
                last_emit = holdercoll_emit_path(work.get(), &c, m);
            }
            // A path of at most one run that continues a spiral, or is closed, keeps the forward
            // direction, since successive spiral turns must run the same way round. Otherwise the
            // direction alternates from path to path.
            if (s.lauf == 2) {
                if (s.spiral_auto != 0 && run_count <= 1 && last_emit == holdercoll_continued)
                    toggle = 0;
                else
                    toggle ^= 1;
            }
            if (last_emit < 0 || last_check < 0) {
                result = -1;
                break;
            }
            result = last_emit;
        }
    }
    return result;
}

int emit_regions(const link_params* lp, model* m, std::vector<int>& regions) {
    const zfin_settings& s = settings();
    // Lives on this stack frame while g_zlevel_state.spiral points at it, so the pointer has to be
    // cleared before the function returns.
    spiral_state spiral;
    if (s.spiral_auto != 0) {
        spiral.pending.reset(plist_new(holdercoll_list_capacity, 1));
        spiral.work.reset(plist_new(holdercoll_list_capacity, 1));
        if (spiral.pending == nullptr || spiral.work == nullptr) return -1;
        g_zlevel_state.spiral = &spiral;
    }
    int r = 0;
    {
        // The inner block ends the arc output before the last closing length is sent, which
        // therefore goes out through the restored callbacks.
        arc_switch arcs;
        arcs.begin();
        r = s.zcondition > 0 ? emit_regions_runs(lp, m, regions) : emit_regions_whole(lp, m, regions);
    }
    // The last contour has no successor to close it. The length is the one holdercoll_emit_path
    // uses: a connect_factor of 0.5 and a radius of 5 give 5.
    if (r >= 0 && s.spiral_auto != 0 && !spiral.finished)
        (void)close_pending(lp, m, 2.0 * s.connect_factor * tool_radius(m));
    g_zlevel_state.spiral = nullptr;
    return r;
}

// Smallest of four distances: both ends of each path against the whole of the other. Places where
// only the middles come close are not seen. A path of fewer than two points yields 0, which counts
// as touching.
double end_distance(const point_list* a, const point_list* b) {
    if (a->count < 2 || b->count < 2) return 0.0;
    double d = 1e300;
    vec3 out{};
    int idx = 0;
    for (const point_list* p : {a, b}) {
        const point_list* q = p == a ? b : a;
        for (const vec3* e : {&q->points[0], &q->points[q->count - 1]})
            d = std::min(d, polyline_nearest_point(p->points, p->count, e, &out, &idx));
    }
    return d;
}

}  // namespace

// Slope mode stores unless lauf is 1; clip_sort stores whatever the other settings are.
bool holdercoll_storing() {
    const zfin_settings& s = settings();
    return (s.slope_mode != 0 && s.lauf != 1) || s.clip_sort != 0;
}

plist_set* holdercoll_store() { return g_zlevel_state.hc.store; }

int holdercoll_store_path(point_list* path, const link_params* lp, const model* m) {
    const zfin_settings& s = settings();
    // Without storing, the path goes out at once and the store is not touched.
    if (!holdercoll_storing()) return emit_path_with_macros(path, lp, m);
    if (g_zlevel_state.hc.store == nullptr) {
        plist_set_owner set{plist_set_new(holdercoll_store_capacity)};
        // Side records are requested only for zcondition 0. The set is owned locally until both
        // allocations succeed, so a failure leaves no half-built store behind.
        if (set == nullptr || (s.zcondition == 0 && plist_set_alloc_sides(set.get()) < 0)) return -1;
        g_zlevel_state.hc.store = set.release();
    }
    if (g_zlevel_state.hc.runs == nullptr) {
        g_zlevel_state.hc.runs = plist_new(holdercoll_list_capacity, 1);
        if (g_zlevel_state.hc.runs == nullptr) return -1;
    }
    plist_set* set = g_zlevel_state.hc.store;
    // Stored whole here, because the paths are classified later and cut into runs only after that.
    if (s.zcondition > 0) {
        const int r = plist_set_add(set, path);
        if (r >= 0) lp_to_side(set, set->count - 1, lp);
        return r;
    }
    int r = 0;
    int first = 0;
    int last = -1;
    int start = 0;
    while (start < path->count && path_next_run(start, 0, path, &first, &last) >= 0) {
        start = last + 1;
        // Each run passes through the shared scratch list and gets parameters by length, which
        // holdercoll_label_regions needs to step along it in equal distances.
        if (plist_copy_range(g_zlevel_state.hc.runs, path, first, last) < 0) return -1;
        (void)plist_param_by_length(g_zlevel_state.hc.runs);
        r = plist_set_add(set, g_zlevel_state.hc.runs);
        if (r < 0) break;
        lp_to_side(set, set->count - 1, lp);
    }
    return r;
}

// Overwrites the record of the last stored entry only; if the last path was stored as several
// runs, the earlier ones keep theirs.
void holdercoll_set_last_info(const link_params* lp) {
    if (g_zlevel_state.hc.store == nullptr || g_zlevel_state.hc.store->count == 0) return;
    lp_to_side(g_zlevel_state.hc.store, g_zlevel_state.hc.store->count - 1, lp);
}

void holdercoll_release() {
    plist_set_free(g_zlevel_state.hc.store);
    plist_free(g_zlevel_state.hc.runs);
    // Cleared pointers make the next holdercoll_store_path build both lists afresh.
    g_zlevel_state.hc.store = nullptr;
    g_zlevel_state.hc.runs = nullptr;
}

// Paths of one level must stand next to each other in the set. Each is drawn into the grid as
// discs of radius r along its length under label index + 1; labels are grouped within the level
// and then matched with the level before, which carries a region from level to level. regions
// needs set->count entries and gets 0 for empty paths. Returns 1, -1 on failure or
// holdercoll_cancelled.
int holdercoll_label_regions(const plist_set* set, double x_min, double x_max, double y_min,
                             double y_max, double c, double r, int* regions) {
    const int n = set->count;
    label_grid_owner grid{label_grid_create(x_min, x_max, y_min, y_max, c, n)};
    if (grid == nullptr) return -1;
    label_grid_owner prev{label_grid_clone(grid.get())};
    if (prev == nullptr) return -1;
    bool first_level = true;
    int i = 0;
    while (i < n) {
        if (set->items[i]->count == 0) {
            ++i;
            continue;
        }
        // Each level works through the whole grid: with fine steps the levels alone take
        // minutes, so a stop request is heard at every level.
        if (cancel_poll() != 0) return holdercoll_cancelled;
        const double z = set->items[i]->points[0].z;
        int j = i + 1;
        // Heights are compared with the first path of the level, not with the neighbour, so small
        // differences cannot add up to a whole level. Empty paths are passed over.
        while (j < n && (set->items[j]->count == 0 ||
                         std::fabs(set->items[j]->points[0].z - z) <= holdercoll_level_tol))
            ++j;
        for (int k = i; k < j; ++k) {
            const point_list* p = set->items[k];
            if (p->count == 0) continue;
            const double a = p->params[0];
            const double b = p->params[p->count - 1];
            // Parameters may fall along the path, so the step takes the sign of the difference.
            const double step = b >= a ? c : -c;
            vec3 q{};
            // The count is cut down to whole steps: for length 10 and c 3 it is 3, giving samples
            // at 0, 3, 6 and 9. The end at 10 is marked separately below.
            const long samples = static_cast<long>(std::fabs(b - a) / c);
            for (long s = 0; s <= samples; ++s) {
                if (plist_eval(p, a + step * static_cast<double>(s), &q) < 0) q = p->points[0];
                if (label_grid_mark(grid.get(), q.x, q.y, r, k + 1) < 0) return -1;
            }
            if (plist_eval(p, b, &q) < 0) q = p->points[p->count - 1];
            if (label_grid_mark(grid.get(), q.x, q.y, r, k + 1) < 0) return -1;
        }
        // Paths i to j - 1 carry the labels i + 1 to j, hence this range.
        label_grid_group(grid.get(), i + 1, j);
        label_grid_apply_groups(grid.get());
        // The match needs the groups already applied to the cells and the previous level still in
        // prev; only then may prev be overwritten and the grid cleared for the next level.
        if (!first_level && label_grid_match(grid.get(), prev.get()) < 0) return -1;
        label_grid_copy_cells(prev.get(), grid.get());
        label_grid_clear(grid.get());
        first_level = false;
        i = j;
    }
    for (int k = 0; k < n; ++k) regions[k] = set->items[k]->count > 0 ? grid->labels[k + 1].group : 0;
    return 1;
}

int holdercoll_check_paths(const link_params* lp, model* m, kont2d_contour* boundary) {
    if (g_zlevel_state.hc.store == nullptr) return 0;
    const zfin_settings& s = settings();
    // A boundary that does not limit the pass is dropped, and slope_tail then writes the last
    // level in its place.
    if (!boundary_in_use(m)) boundary = nullptr;
    const double radius = tool_radius(m);
    double c = holdercoll_cell_factor * radius;
    if (c > holdercoll_cell_max) c *= 0.1;
    model* rough = zrough_get_model();
    if (s.zcondition > 0) {
        (void)slope_classify_paths(g_zlevel_state.hc.store, s.vertzustel, m, lp);
        for (int i = 0; i < g_zlevel_state.hc.store->count; ++i) {
            (void)plist_reduce(g_zlevel_state.hc.store->items[i], lp->reduce_tol_b, lp->reduce_tol_a);
            plist_remove_deleted(g_zlevel_state.hc.store->items[i]);
        }
    }
    plist_set* kept = nullptr;
    if (s.zcondition > 0 || s.connect_factor != 0.0 || rough != nullptr) {
        // Taken after classifying and reducing but before cutting and sending, so slope_tail later
        // sees the classified paths whole and unchanged.
        kept = copy_set(g_zlevel_state.hc.store, g_zlevel_state.hc.store->capacity);
        if (kept == nullptr) {
            holdercoll_release();
            return -1;
        }
        if (rough != nullptr) {
            if (cut_at_collisions(rough) < 0) {
                plist_set_free(kept);
                holdercoll_release();
                return -1;
            }
        } else if (s.zcondition > 0) {
            plist_set* runs = split_set(g_zlevel_state.hc.store, 2 * g_zlevel_state.hc.store->count);
            if (runs == nullptr) {
                plist_set_free(kept);
                holdercoll_release();
                return -1;
            }
            replace_store(runs);
        }
    }
    bool failed = false;
    bool cancelled = false;
    int result = 0;
    // zcondition 3 sends no stored paths and does only the flat areas, 2 sends without the flat
    // areas, and 1 does both.
    if (s.zcondition != 3) {
        double x0 = m->box_min.x, x1 = m->box_max.x, y0 = m->box_min.y, y1 = m->box_max.y;
        // When the model box needs too many cells, the grid shrinks to the extent of the paths,
        // and if that is not enough the cells grow. Were the limit 4000, a width of 5000 with c
        // 0.5 would need 10000 cells, so c becomes 1.25. The second test uses the enlarged c,
        // which can only grow further.
        if (c > 0.0 && ((x1 - x0) / c > holdercoll_max_cells || (y1 - y0) / c > holdercoll_max_cells)) {
            box2 paths;
            for (int i = 0; i < g_zlevel_state.hc.store->count; ++i) {
                const point_list* p = g_zlevel_state.hc.store->items[i];
                for (int k = 0; k < p->count; ++k) paths.widen(p->points[k].x, p->points[k].y);
            }
            x0 = std::max(x0, paths.xmin);
            x1 = std::min(x1, paths.xmax);
            y0 = std::max(y0, paths.ymin);
            y1 = std::min(y1, paths.ymax);
            if (std::trunc((x1 - x0) / c) > holdercoll_max_cells) c = (x1 - x0) / holdercoll_max_cells;
            if (std::trunc((y1 - y0) / c) > holdercoll_max_cells) c = (y1 - y0) / holdercoll_max_cells;
        }
        std::vector<int> regions;
        int labelled = 0;
        if (!capacity_reserve(regions, static_cast<std::size_t>(g_zlevel_state.hc.store->count)) ||
            (regions.resize(static_cast<std::size_t>(g_zlevel_state.hc.store->count)),
             labelled = holdercoll_label_regions(g_zlevel_state.hc.store, x0, x1, y0, y1, c, radius, regions.data())) < 0) {
            failed = true;
            // A stop request also counts as failed, which skips the flat areas, but it is returned
            // under its own code instead of -2.
            if (labelled == holdercoll_cancelled) cancelled = true;
        } else {
            result = emit_regions(lp, m, regions);
            if (result < 0) failed = true;
        }
    }
    // Puts the untouched copy back before slope_tail reads the store; this also frees the paths
    // that were sent.
    if (kept != nullptr) replace_store(kept);
    if (!failed && s.zcondition > 0 && s.zcondition != 2) result = slope_tail(lp, m, boundary);
    plist_set_free(g_zlevel_state.hc.store);
    g_zlevel_state.hc.store = nullptr;
    if (cancelled) return holdercoll_cancelled;
    return failed ? -2 : result;
}

int holdercoll_order_nearest(const link_params* lp, model* m, kont2d_contour* boundary) {
    if (g_zlevel_state.hc.store == nullptr) return 0;
    const zfin_settings& s = settings();
    if (!boundary_in_use(m)) boundary = nullptr;
    const double join = holdercoll_join_factor * tool_radius(m);
    if (s.zcondition > 0) (void)slope_classify_paths(g_zlevel_state.hc.store, s.vertzustel, m, lp);
    plist_set* kept = nullptr;
    if (s.connect_factor != 0.0) {
        kept = copy_set(g_zlevel_state.hc.store, g_zlevel_state.hc.store->capacity);
        if (kept == nullptr) return -1;
    }
    plist_set* set = g_zlevel_state.hc.store;
    plist_owner last_path{plist_new(holdercoll_list_capacity, 1)};
    std::vector<int> level;
    std::vector<int> left;
    const auto room = static_cast<std::size_t>(std::max(set->count, holdercoll_list_capacity));
    if (last_path == nullptr || !capacity_reserve(level, room) || !capacity_reserve(left, room)) {
        plist_set_free(kept);
        return -1;
    }
    link_params c = *lp;
    int toggle = 0;
    int result = 0;
    bool stop = false;
    int n = 0;
    // Counts the paths still to send. A sent path gets count 0 and lowers n, so the set itself
    // marks what is done.
    for (int i = 0; i < set->count; ++i) n += set->items[i]->count > 0 ? 1 : 0;
    arc_switch arcs;
    arcs.begin();
    // Each round starts at the first remaining level and takes at most one path per level,
    // following the one before, until a jump is too long or the levels end.
    while (n > 0 && !stop) {
        last_path->count = 0;
        double last_z = 1000000.0;
        left.clear();
        bool emitted_any = false;
        for (int i = 0; i < set->count && !stop; ++i) {
            point_list* pi = set->items[i];
            // last_z is the height of the path just sent, so its other paths wait for a later
            // round. The start value lies far from usual heights and lets the first level through.
            if (pi->count == 0 || std::fabs(pi->points[0].z - last_z) <= holdercoll_level_tol) continue;
            const double z = pi->points[0].z;
            level.clear();
            for (int j = i; j < set->count; ++j) {
                const point_list* pj = set->items[j];
                if (pj->count == 0) continue;
                if (std::fabs(pj->points[0].z - z) > holdercoll_level_tol) break;
                level.push_back(j);
            }
            int chosen = level.front();
            if (last_path->count > 0) {
                const vec3 end = last_path->points[last_path->count - 1];
                vec3 out{};
                int idx = 0;
                double best = 1e300;
                for (int k : level) {
                    const double d = polyline_nearest_point(set->items[k]->points, set->items[k]->count, &end, &out, &idx);
                    if (d < best) {
                        best = d;
                        chosen = k;
                    }
                }
                // Among the paths within join of the last end point, the one nearest the last
                // path's middle wins, which favours the contour running alongside. With join 5, a
                // path 1 from the end and 20 from the middle loses to one 3 from the end and 2
                // from the middle.
                if (best <= join) {
                    const vec3 mid = last_path->points[last_path->count / 2];
                    double bm = 1e300;
                    for (int k : level) {
                        const point_list* pk = set->items[k];
                        if (polyline_nearest_point(pk->points, pk->count, &end, &out, &idx) > join) continue;
                        const double d = polyline_nearest_point(pk->points, pk->count, &mid, &out, &idx);
                        if (d < bm) {
                            bm = d;
                            chosen = k;
                        }
                    }
                }
            }
            const point_list* pc = set->items[chosen];
            const double d = last_path->count > 0 ? end_distance(pc, last_path.get()) : 0.0;
            double mdist = holdercoll_no_distance;
            for (int k : left) mdist = std::min(mdist, end_distance(pc, set->items[k]));
            // Ends the round when a path left over on the level before lies clearly nearer to the
            // chosen one than the path just sent. With a factor of 0.5, d 10 and mdist 2, 5
            // exceeds 2 and the round stops. The chosen path stays stored for a later round;
            // emitted_any ensures that each round sends something first.
            if (emitted_any && holdercoll_nearer_factor * d > mdist) break;
            left.clear();
            for (int k : level)
                if (k != chosen) left.push_back(k);
            point_list* p = set->items[chosen];
            if (toggle == 1) plist_reverse(p);
            // Copied after the reversal, so its last point is the end in the direction of travel,
            // and kept apart because p is emptied once sent.
            if (plist_copy(last_path.get(), p) < 0) {
                result = -1;
                stop = true;
                break;
            }
            side_to_lp(set, chosen, &c);
            // The stored path as it goes out: its level moves kept on the contour.
            if (zchord_refine(m, p, s.precision, zchord_mode::level) < 0) {
                result = -1;
                stop = true;
                break;
            }
            const int r = emit_path_with_macros(p, &c, m);
            result = r;
            if (r < 0) {
                stop = true;
                break;
            }
            if (s.lauf == 2) toggle ^= 1;
            last_z = p->points[0].z;
            p->count = 0;
            --n;
            emitted_any = true;
        }
        // A round that sent nothing would repeat forever, as n would not fall.
        if (!emitted_any) break;
    }
    // Ended here and not left to the destructor, which would run only after slope_tail and keep
    // its moves in the arc output.
    arcs.end();
    if (kept != nullptr) replace_store(kept);
    if (result >= 0 && s.zcondition > 0 && s.zcondition != 2) result = slope_tail(lp, m, boundary);
    return result;
}

int holdercoll_emit_path(point_list* path, link_params* lp, model* m) {
    const zfin_settings& s = settings();
    // The stored path as it goes out: its level moves kept on the contour.
    if (zchord_refine(m, path, s.precision, zchord_mode::level) < 0) return -1;
    link_params c = *lp;
    const double length = 2.0 * s.connect_factor * tool_radius(m);
    model_contact_select(m, 0);
    spiral_state* sp = g_zlevel_state.spiral;
    // Without spiral mode, or when the new or the pending contour has fixed points, the path goes
    // out plainly and the pending state stays as it was.
    if (s.spiral_auto == 0 || sp == nullptr || has_type(path, pt_type::fixed) ||
        has_type(sp->pending.get(), pt_type::fixed))
        return emit_path_with_macros(path, &c, m);
    bool continues = false;
    if (sp->pending->count > 0 && spiral_contours_compatible(path, sp->pending.get(), s.vertzustel, 1) == 1) {
        // The copy is made before spiral_between_levels works on path, so that the original form
        // survives.
        if (path_copy_closed(path, sp->work.get()) < 0) return -1;
        int ok = spiral_between_levels(m, sp->work.get(), sp->pending.get(), path, &sp->last, length);
        if (ok > 0) {
            // Markers are off only for this check and come back on whatever its result.
            spiral_markers_set(0);
            ok = path_collision_check(path, m, -5.0 * comp_scale);
            spiral_markers_set(1);
        }
        // No usable link: the pending contour gets its normal closing length if it is still owed,
        // and path returns to its form before the attempt.
        if (ok <= 0) {
            if (!sp->finished && close_pending(lp, m, length) < 0) return -1;
            if (plist_copy(path, sp->work.get()) < 0) return -1;
        } else {
            (void)plist_reduce(path, s.step_max, s.step_min);
        }
        // The pending contour becomes the one without the link, so the next level is compared with
        // the true shape. Its closing is open again.
        if (plist_copy(sp->pending.get(), sp->work.get()) < 0) return -1;
        sp->finished = false;
        g_zlevel_state.spiral_link = 1;
        continues = true;
    } else {
        // A contour that does not fit the pending one starts a new spiral, after the old one has
        // been closed if that was still owed.
        if (!sp->finished && sp->pending->count > 0) {
            if (close_pending(lp, m, length) < 0) return -1;
            continues = true;
        }
        if (path_copy_closed(path, sp->pending.get()) < 0) return -1;
        sp->finished = true;
    }
    link_params e = *lp;
    // A contour that follows on from the last is sent without forced macros; the caller's lp is
    // not changed.
    if (continues) e.macro.macros_always = 0;
    const int r = emit_path_with_macros(path, &e, m);
    if (path->count > 0) sp->last = path->points[path->count - 1];
    g_zlevel_state.spiral_link = 0;
    bool closed = false;
    // A first contour whose ends meet in XY also reports holdercoll_continued, so that
    // emit_regions_runs keeps the direction for the contour that may spiral on from it.
    if (!continues && path->count > 1) {
        const vec3& a = path->points[0];
        const vec3& b = path->points[path->count - 1];
        closed = std::hypot(a.x - b.x, a.y - b.y) < holdercoll_closed_tol;
    }
    if (r >= 0 && (continues || closed)) return holdercoll_continued;
    return r;
}

}  // namespace tarnwick
