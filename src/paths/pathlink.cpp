// Path segment lists and their output: the filtered copies with their contour announcements,
// emission in list order, and the nearest-next ordering of runs with its deferral and zigzag
// rules, followed by the kept runs of a second list.
#include "paths/pathlink.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "cycle/output/nc_output.h"
#include "geom/plist.h"
#include "geom/seg3geom.h"
#include "geom/tlist.h"
#include "paths/emit.h"
#include "paths/link_facet.h"
#include "paths/link_state.h"
#include "paths/path_run.h"

namespace tarnwick {
namespace {

// Inclusive point indices into one path. Runs are stored as raw items of a pair list, hence the
// size check below; changing the fields means changing the list's item too.
struct run {
    std::int32_t first, last;
};
static_assert(sizeof(run) == pair_item_size);

using pairs_owner = owner<counted_array, counted_array_free>;

// Both emitters report failure as a negative result, which the callers here pass straight up.
int emit_by_kind(point_list* path, const link_params* lp, const model* m) {
    return m->kind == model_kind_triangles ? emit_path_with_macros(path, lp, m)
                                           : link_path_moves(path, lp, m);
}

// Takes 0.002 off the tool radius in the reduced mode for its lifetime.
class radius_reduction {
public:
    // In any other mode the tool pointer stays null and the object does nothing. The model is
    // const but its tool is not, so all code that reads m->tool meanwhile sees the smaller radius.
    radius_reduction(const model* m, int mode)
        : tool_(mode == pathlink_mode_reduced && m != nullptr ? m->tool : nullptr) {
        if (tool_ != nullptr) {
            saved_ = tool_->radius;
            tool_->radius -= pathlink_radius_reduction;
        }
    }
    // Restoring here covers the early error returns of the functions that hold a reduction.
    ~radius_reduction() { restore(); }
    radius_reduction(const radius_reduction&) = delete;
    radius_reduction& operator=(const radius_reduction&) = delete;
    // Writes the saved value back instead of adding the reduction again, which could differ by
    // rounding. Clearing the pointer makes a second call harmless.
    void restore() {
        if (tool_ != nullptr) tool_->radius = saved_;
        tool_ = nullptr;
    }

private:
    tool_shape* tool_;
    double saved_ = 0.0;
};

bool is_break(const point_list* p, int i) { return plist_type(p, i) == pt_type::break_point; }

void send_runs(const point_list* path) {
    int first = 0, last = 0;
    // The walker returns 0 for a run of one point, so testing for >= 0 announces those too, unlike
    // collect_runs.
    for (int k = 0; path_next_run(k, 0, path, &first, &last) >= 0; k = last + 1)
        (void)nc_output_contour(path->points + first, last - first + 1, pathlink_contour_name,
                                pathlink_contour_comment, pathlink_contour_usage);
}

// The kept runs: maximal sequences of type-10 points, like path_next_run.
int next_kept_run(int start, const point_list* path, int* first, int* last) {
    int i = std::max(start, 0);
    while (i < path->count && plist_type(path, i) != pt_type::fixed) ++i;
    if (i >= path->count) return -1;
    int j = i;
    while (j + 1 < path->count && plist_type(path, j + 1) == pt_type::fixed) ++j;
    *first = i;
    *last = j;
    return i != j ? 1 : 0;
}

// Runs of more than one point, plain (path_next_run) or kept; false when memory runs out.
bool collect_runs(const point_list* path, bool kept, counted_array* out) {
    (void)counted_array_clear(out);
    int first = 0, last = 0;
    // The step k = last + 1 also runs on continue, so a run of one point is passed over and the
    // walk goes on behind it.
    for (int k = 0;; k = last + 1) {
        const int r = kept ? next_kept_run(k, path, &first, &last)
                           : path_next_run(k, 0, path, &first, &last);
        if (r < 0) return true;
        if (r == 0) continue;
        const run item{first, last};
        if (pair_list_push(out, &item) < 0) return false;
    }
}

const run* runs_of(const counted_array* list) { return static_cast<const run*>(list->items); }

// A run's points in emitted order, kept for the next choice.
struct last_run {
    // A copy, because the work path it comes from is overwritten by the next run. Its back is
    // where the emitted run ended, after any reversal.
    std::vector<vec3> points;
    [[nodiscard]] bool empty() const { return points.empty(); }
};

double point_to_polyline(const vec3* pts, int count, const vec3& p) {
    vec3 out{};
    int index = 0;
    return polyline_nearest_point(pts, count, &p, &out, &index);
}

// The smallest of the six distances between two polylines: each one's polyline to the other's
// first, last and middle (index count / 2) point.
double run_distance(const vec3* a, int na, const vec3* b, int nb) {
    // Both polylines need at least one point; runs from collect_runs have two or more. Only three
    // points of each are tried, so the result can exceed the true smallest gap. With nb = 5 the
    // middle is index 2.
    double d = point_to_polyline(a, na, b[0]);
    d = std::min(d, point_to_polyline(a, na, b[nb - 1]));
    d = std::min(d, point_to_polyline(a, na, b[nb / 2]));
    d = std::min(d, point_to_polyline(b, nb, a[0]));
    d = std::min(d, point_to_polyline(b, nb, a[na - 1]));
    return std::min(d, point_to_polyline(b, nb, a[na / 2]));
}

// Index of the next run: the first without a last run; otherwise the nearest to the last run's
// end when none comes within the distance of it, else among those within it the nearest to
// the last run's middle. Ties go to the run found first.
int choose_run(const point_list* path, const counted_array* runs, const last_run& last,
               double distance) {
    // Index 0 is valid only because the callers drop a path with no runs before they choose.
    if (last.empty()) return 0;
    const vec3 e = last.points.back();
    const vec3 mid = last.points[last.points.size() / 2];
    const run* r = runs_of(runs);
    int nearest_end = 0, nearest_mid = -1;
    double best_end = 0.0, best_mid = 0.0;
    for (int k = 0; k < runs->count; ++k) {
        const vec3* pts = path->points + r[k].first;
        const int n = r[k].last - r[k].first + 1;
        const double de = point_to_polyline(pts, n, e);
        // The nearest end is tracked over all the runs, since it is the answer when none passes
        // the distance test below.
        if (k == 0 || de < best_end) {
            best_end = de;
            nearest_end = k;
        }
        // Example with distance 2: runs at 1.5 and 0.5 from the end and 3 and 4 from the middle
        // both qualify, and the first wins although the second is closer to the end.
        if (de > distance) continue;
        const double dm = point_to_polyline(pts, n, mid);
        if (nearest_mid < 0 || dm < best_mid) {
            best_mid = dm;
            nearest_mid = k;
        }
    }
    return nearest_mid >= 0 ? nearest_mid : nearest_end;
}

// Copies points first .. last of the path into the work path; false when memory runs out.
bool copy_run(const point_list* path, run r, point_list* work) {
    // Emptying by count lets one work list serve every run in turn.
    work->count = 0;
    for (int i = r.first; i <= r.last; ++i) {
        const vec3* second = path->vectors != nullptr ? &path->vectors[i] : nullptr;
        const int mark = path->marks != nullptr ? path->marks[i] : 0;
        if (plist_append(work, path->params[i], &path->points[i], path->kinds[i], second, mark) < 0)
            return false;
    }
    return true;
}

// Walking from the first point, the z rises more than 5 above the start before it falls more
// than 5 below it.
bool rises_first(const point_list* work) {
    // From a start at z 0, heights 3 then 6 give true and 3 then -6 give false. A run that stays
    // within the band is not rising either, so it keeps its direction.
    const double z0 = work->points[0].z;
    for (int i = 1; i < work->count; ++i) {
        if (work->points[i].z > z0 + pathlink_zigzag_rise) return true;
        if (work->points[i].z < z0 - pathlink_zigzag_rise) return false;
    }
    return false;
}

// Changing types moves no points, so run indices collected earlier stay valid.
void set_types(point_list* path, run r, pt_type t) {
    for (int i = r.first; i <= r.last; ++i) plist_set_type(path, i, t);
}

void reverse_nodes(pathlink_list* list) {
    pathlink_node* prev = nullptr;
    pathlink_node* n = list->first;
    // The old first node becomes the last; it has to be noted before the loop relinks. An empty
    // list ends with both pointers null.
    list->last = n;
    while (n != nullptr) {
        pathlink_node* next = n->next;
        n->next = prev;
        prev = n;
        n = next;
    }
    list->first = prev;
}

// Used-up paths are freed but their nodes stay with a null path, so this, not an empty list, tells
// when the ordering is finished.
bool any_path(const pathlink_list* list) {
    for (const pathlink_node* n = list->first; n != nullptr; n = n->next)
        if (n->path != nullptr) return true;
    return false;
}

// A run of one point has length 0, so any positive minimum rejects it.
double run_length(const point_list* path, run r) {
    double len = 0.0;
    for (int i = r.first; i < r.last; ++i) {
        const vec3& a = path->points[i];
        const vec3& b = path->points[i + 1];
        len += std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) +
                         (b.z - a.z) * (b.z - a.z));
    }
    return len;
}

// Emits the run from the path through the work path (reversed on request), remembers it as the
// last run and breaks its points in the path. The emitter's result.
int emit_run(point_list* path, run r, bool reverse, point_list* work, const link_params* lp,
             const model* m, last_run* last) {
    // Only the copy is reversed; the path keeps its point order, and with it the indices of its
    // other runs.
    if (!copy_run(path, r, work)) return -1;
    if (reverse) plist_reverse(work);
    const int result = emit_by_kind(work, lp, m);
    if (result < 0) return result;
    // Reserved first, so that the copy cannot throw.
    if (!capacity_reserve(last->points, static_cast<std::size_t>(work->count))) return -1;
    last->points.assign(work->points, work->points + work->count);
    // Turning the points into breaks is what takes the run out of the next collect_runs, so the
    // passes come to an end. It comes last: a failure above leaves the run in the path.
    set_types(path, r, pt_type::break_point);
    return result;
}

// Working state shared by the two ordering stages. The work list and the two run lists are
// borrowed from path_segments_order, which owns them; last links one choice to the next.
struct order_state {
    const link_params* lp;
    const model* m;
    int zigzag;
    int defer;
    double distance;
    point_list* work;
    counted_array* runs;
    counted_array* leftover;
    last_run last;
};

// The plain runs of the list, pass after pass: 1, or a negative result.
int order_plain_runs(pathlink_list* list, order_state& s) {
    // A pass visits the nodes in list order and emits at most one run from each, so a path with
    // three runs needs at least three passes.
    while (any_path(list)) {
        // With no last run, the first path of each pass gives its first run and skips the deferral
        // test.
        s.last.points.clear();
        (void)counted_array_clear(s.leftover);
        // The leftover indices refer to this path. It cannot be freed while they are in use: a
        // node is visited once per pass, and both are reset when a pass starts.
        const point_list* leftover_path = nullptr;
        bool previous_reversed = false;
        bool first_of_pass = true;
        for (pathlink_node* n = list->first; n != nullptr; n = n->next) {
            if (n->path == nullptr) continue;
            // Collected afresh on each visit, because the run emitted in the previous pass has
            // become breaks.
            if (!collect_runs(n->path, false, s.runs)) return -1;
            if (s.runs->count == 0) {
                plist_free(n->path);
                n->path = nullptr;
                continue;
            }
            const int k = choose_run(n->path, s.runs, s.last, s.distance);
            const run chosen = runs_of(s.runs)[k];
            const vec3* cp = n->path->points + chosen.first;
            const int cn = chosen.last - chosen.first + 1;
            // Compares the way from the last run to the chosen one with the way from the chosen
            // run to the runs left over in the path served before. When a leftover is near enough,
            // the pass ends and the next one starts again from the front of the list. A last run
            // exists only after something was emitted in this pass, so breaking off cannot stall
            // the outer loop.
            if (s.defer == pathlink_defer_leftover && !s.last.empty()) {
                const double d = run_distance(cp, cn, s.last.points.data(),
                                              static_cast<int>(s.last.points.size()));
                // With no leftovers this start value goes into the comparison unchanged.
                double nearest_leftover = pathlink_defer_none;
                for (int q = 0; q < s.leftover->count; ++q) {
                    const run o = runs_of(s.leftover)[q];
                    nearest_leftover = std::min(
                        nearest_leftover,
                        run_distance(leftover_path->points + o.first, o.last - o.first + 1, cp, cn));
                }
                if (nearest_leftover < pathlink_defer_factor * d) break;
            }
            (void)counted_array_clear(s.leftover);
            // Done before the emission, while s.runs still describes this path: the runs not
            // chosen become the leftovers for the next node's test.
            for (int q = 0; q < s.runs->count; ++q)
                if (q != k && pair_list_push(s.leftover, &runs_of(s.runs)[q]) < 0) return -1;
            leftover_path = n->path;
            bool reverse = false;
            if (s.zigzag == pathlink_zigzag_alternate) {
                if (first_of_pass) {
                    // This copy serves only the direction test; emit_run fills the work path
                    // again.
                    if (!copy_run(n->path, chosen, s.work)) return -1;
                    reverse = rises_first(s.work);
                } else {
                    // Relative to the previous run of the same pass: if the first was reversed,
                    // the second goes forward and the third is reversed again.
                    reverse = !previous_reversed;
                }
            }
            const int r = emit_run(n->path, chosen, reverse, s.work, s.lp, s.m, &s.last);
            if (r < 0) return r;
            previous_reversed = reverse;
            first_of_pass = false;
        }
    }
    return 1;
}

// The kept runs of the second list: the last run carries over between passes, each chosen run
// is widened by one point at either end unless that point is a break.
int order_kept_runs(pathlink_list* kept, order_state& s) {
    // Drops the last plain run, so the first kept run is chosen without regard to where the plain
    // ones ended.
    s.last.points.clear();
    bool reverse = false;
    while (any_path(kept)) {
        for (pathlink_node* n = kept->first; n != nullptr; n = n->next) {
            if (n->path == nullptr) continue;
            if (!collect_runs(n->path, true, s.runs)) return -1;
            if (s.runs->count == 0) {
                plist_free(n->path);
                n->path = nullptr;
                continue;
            }
            // Taken by value, as the widening below changes the indices.
            run chosen = runs_of(s.runs)[choose_run(n->path, s.runs, s.last, s.distance)];
            // Kept points 4 to 7 with a plain point 3 and a break at 8 become 3 to 7. The added
            // point turns into a break with the rest once emitted, so two kept runs with one plain
            // point between them do not both take it.
            if (chosen.first > 0 && !is_break(n->path, chosen.first - 1))
                plist_set_type(n->path, --chosen.first, pt_type::fixed);
            if (chosen.last + 1 < n->path->count && !is_break(n->path, chosen.last + 1))
                plist_set_type(n->path, ++chosen.last, pt_type::fixed);
            // The first kept run goes forward and the direction then alternates over all passes,
            // without the height test of the plain runs.
            const bool flip = s.zigzag == pathlink_zigzag_alternate && reverse;
            const int r = emit_run(n->path, chosen, flip, s.work, s.lp, s.m, &s.last);
            if (r < 0) return r;
            reverse = !reverse;
        }
    }
    return 1;
}

}  // namespace

pathlink_list* pathlink_list_new() { return capacity_alloc<pathlink_list>(1); }

// Frees the paths still held by the nodes along with the nodes and the list, so a path pushed here
// must not be freed elsewhere.
void pathlink_list_free(pathlink_list* list) {
    if (list == nullptr) return;
    pathlink_node* n = list->first;
    while (n != nullptr) {
        pathlink_node* next = n->next;
        plist_free(n->path);
        sys_free(n);
        n = next;
    }
    sys_free(list);
}

// Stores a filtered copy, so the caller keeps its own path. New nodes go to the front: the list
// runs from the last push to the first.
int pathlink_list_push(pathlink_list* list, const point_list* path) {
    if (list == nullptr || path == nullptr) return -1;
    const int n = path->count;
    auto keep = [path, n](int i) {
        const pt_type t = plist_type(path, i);
        if (t == pt_type::deleted) return false;
        // A break survives at either end of the path or beside a point that is not a break. Plain,
        // break, break, break, plain loses only the middle break. Neighbours are looked up in the
        // source path, not in the copy.
        if (t != pt_type::break_point || i == 0 || i == n - 1) return true;
        return !is_break(path, i - 1) || !is_break(path, i + 1);
    };
    // Counting with the same test as the copying loop sizes the new list before anything is
    // appended.
    int kept = 0;
    for (int i = 0; i < n; ++i) kept += keep(i) ? 1 : 0;
    plist_owner copy{plist_new(kept + pathlink_copy_spare, 1)};
    if (!copy) return -1;
    for (int i = 0; i < n; ++i) {
        if (!keep(i)) continue;
        // A path without second vectors supplies the point itself in their place.
        const vec3* second = path->vectors != nullptr ? &path->vectors[i] : &path->points[i];
        const int mark = path->marks != nullptr ? path->marks[i] : 0;
        if (plist_append(copy.get(), path->params[i], &path->points[i], path->kinds[i], second,
                         mark) < 0)
            return -1;
    }
    auto* node = capacity_alloc<pathlink_node>(1);
    if (node == nullptr) return -1;
    // The owner lets go only once the node exists; on the earlier returns it frees the copy.
    node->path = copy.release();
    node->next = list->first;
    list->first = node;
    if (list->last == nullptr) list->last = node;
    send_runs(node->path);
    return 1;
}

// Emits each path whole, latest push first, and leaves the list's contents in place. A null list
// or model counts as success with nothing to do; the first negative result stops the output.
int path_segments_emit(pathlink_list* list, const link_params* lp, const model* m, int mode) {
    if (list == nullptr || m == nullptr) return 1;
    radius_reduction reduced(m, mode);
    for (pathlink_node* n = list->first; n != nullptr; n = n->next) {
        if (n->path == nullptr) continue;
        const int r = emit_by_kind(n->path, lp, m);
        if (r < 0) return r;
    }
    return 1;
}

// Puts the list in push order, breaks runs that are too short, copies the paths holding kept
// points, then orders the plain runs and after them the kept ones. The list is used up on the way:
// its paths are freed as they run out of runs, while the nodes remain for pathlink_list_free.
int path_segments_order(pathlink_list* list, const link_params* lp, const model* m, int mode,
                        int zigzag, int defer, double distance) {
    if (list == nullptr || m == nullptr || m->tool == nullptr) return 1;
    // The distance given is raised to a minimum that scales with the tool radius, read before any
    // reduction applies.
    distance = std::max(distance, pathlink_min_distance_factor * m->tool->radius);
    reverse_nodes(list);
    pathlink_owner kept{pathlink_list_new()};
    if (!kept) return -1;
    const double min_length = pathlink_min_run_steps * m->step_min;
    for (pathlink_node* n = list->first; n != nullptr; n = n->next) {
        point_list* p = n->path;
        if (p == nullptr) continue;
        int first = 0, last = 0;
        // The walk resumes behind the run just handled, so turning that run into breaks does not
        // disturb it.
        for (int k = 0; path_next_run(k, 0, p, &first, &last) >= 0; k = last + 1)
            if (run_length(p, run{first, last}) < min_length)
                set_types(p, run{first, last}, pt_type::break_point);
        bool has_kept = false;
        for (int i = 0; i < p->count && !has_kept; ++i) has_kept = plist_type(p, i) == pt_type::fixed;
        // The copy has to be made now, because ordering the plain runs turns points into breaks
        // and frees the paths. Short runs are already breaks in it, so a kept run is not widened
        // into them.
        if (has_kept && pathlink_list_push(kept.get(), p) < 0) return -1;
    }
    // Pushing at the front reversed the order, so this brings the kept paths back into the order
    // of the main list.
    reverse_nodes(kept.get());

    plist_owner work{plist_new(100, 1)};
    pairs_owner runs{pair_list_new(16)};
    pairs_owner leftover{pair_list_new(16)};
    if (!work || !runs || !leftover) return -1;
    order_state s{lp, m, zigzag, defer, distance, work.get(), runs.get(), leftover.get(), {}};
    {
        // The block ends the reduction before the kept runs, which are emitted with the full tool
        // radius.
        radius_reduction reduced(m, mode);
        const int r = order_plain_runs(list, s);
        if (r < 0) return r;
    }
    const int r = order_kept_runs(kept.get(), s);
    return r < 0 ? r : 1;
}

// Closes the output with the end call that matches the emitter emit_by_kind picks; without a model
// it returns 0.
int path_segments_flush(const link_params* lp, const model* m) {
    if (m == nullptr) return 0;
    return m->kind == model_kind_triangles ? emit_job_end(lp, m) : link_finish(lp, m);
}

// A null model takes the facet branch, so one of the two sets of flags is forced in either case.
void pathlink_force_link_flags(const model* m) {
    if (m != nullptr && m->kind == model_kind_triangles)
        (void)link_flags_force();
    else
        facet_link_flags_force();
}

}  // namespace tarnwick
