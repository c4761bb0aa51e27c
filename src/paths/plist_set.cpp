// Polyline sets: growth by doubling, copies by arc length, run splitting, shared-range marking
// and the nearest-neighbour emission of runs.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "contact/model_contact.h"
#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "cycle/output/arcout.h"
#include "cycle/output/nc_output.h"
#include "geom/intervals.h"
#include "geom/plist.h"
#include "geom/plist_reduce.h"
#include "paths/emit.h"
#include "paths/link_facet.h"
#include "paths/link_state.h"
#include "paths/macro_link.h"
#include "paths/move_samples.h"
#include "paths/plist_chain.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

constexpr const char* parallel_block = "parallel";

template <class T>
bool grow_array(T** items, std::int32_t old_capacity, std::int32_t new_capacity) {
    if (!capacity_realloc(items, new_capacity)) return false;
    std::memset(static_cast<void*>(*items + old_capacity), 0,
                sizeof(T) * static_cast<std::size_t>(new_capacity - old_capacity));
    return true;
}

// Doubles every array once count reaches capacity - 1; the capacity changes only when all of
// them could grow, so a failure leaves the set usable as it was.
bool set_make_room(plist_set* set) {
    if (set->count < set->capacity - 1) return true;
    const std::int32_t grown = capacity_grow_double(set->capacity);
    if (grown < 0) return false;
    const std::int32_t old = set->capacity;
    if (!grow_array(&set->items, old, grown) || !grow_array(&set->values_a, old, grown) ||
        !grow_array(&set->pointers, old, grown) || !grow_array(&set->values_b, old, grown))
        return false;
    if (set->sides != nullptr && !grow_array(&set->sides, old, grown)) return false;
    set->capacity = grown;
    return true;
}

// The set's copy of a polyline: points re-inserted at their arc length, then the source's
// parameters written back.
point_list* set_copy(const point_list* src) {
    const std::int32_t room = src->count > 0 ? 2 * src->count : plist_set_empty_copy_room;
    plist_owner copy{plist_new(room, 1)};
    if (copy == nullptr) return nullptr;
    copy->direction = src->direction;
    double length = 0.0;
    for (int i = 0; i < src->count; ++i) {
        if (i > 0) length += vec3_dist(&src->points[i - 1], &src->points[i]);
        const vec3* second = src->vectors != nullptr ? &src->vectors[i] : &src->points[i];
        const int mark = src->marks != nullptr ? src->marks[i] : 0;
        if (plist_insert_sorted(copy.get(), length, &src->points[i], src->kinds[i], second, mark) < 0)
            return nullptr;
    }
    for (int i = 0; i < copy->count && i < src->count; ++i) copy->params[i] = src->params[i];
    return copy.release();
}

bool is_free(const point_list* pl, int i) {
    const pt_type t = plist_type(pl, i);
    return t != pt_type::break_point && t != pt_type::fixed;
}
bool is_kept(const point_list* pl, int i) { return plist_type(pl, i) == pt_type::fixed; }
bool is_not_break(const point_list* pl, int i) { return plist_type(pl, i) != pt_type::break_point; }

// The runs of one item whose points pass the test: the first at or after start.
bool next_run(const point_list* pl, int start, bool (*test)(const point_list*, int), int* first,
              int* last) {
    int i = start;
    while (i < pl->count && !test(pl, i)) ++i;
    if (i >= pl->count) return false;
    *first = i;
    while (i + 1 < pl->count && test(pl, i + 1)) ++i;
    *last = i;
    return true;
}

}  // namespace

plist_set* plist_set_new(int capacity) {
    if (capacity < plist_set_min_capacity) capacity = plist_set_min_capacity;
    auto* set = static_cast<plist_set*>(mem_alloc_zero(sizeof(plist_set)));
    if (set == nullptr) return nullptr;
    plist_set_owner owned{set};
    set->items = capacity_alloc<point_list*>(capacity);
    set->values_a = capacity_alloc<double>(capacity);
    set->pointers = capacity_alloc<void*>(capacity);
    set->values_b = capacity_alloc<double>(capacity);
    if (set->items == nullptr || set->values_a == nullptr || set->pointers == nullptr ||
        set->values_b == nullptr)
        return nullptr;
    set->capacity = capacity;
    return owned.release();
}

void plist_set_free(plist_set* set) {
    if (set == nullptr) return;
    for (int i = 0; i < set->count; ++i) plist_free(set->items[i]);
    sys_free(set->items);
    sys_free(set->values_a);
    sys_free(set->pointers);
    sys_free(set->values_b);
    sys_free(set->sides);
    sys_free(set);
}

int plist_set_add(plist_set* set, const point_list* pl) {
    if (set == nullptr || pl == nullptr || !set_make_room(set)) return -1;
    point_list* copy = set_copy(pl);
    if (copy == nullptr) return -1;
    set->items[set->count] = copy;
    set->pointers[set->count] = nullptr;
    ++set->count;
    return 1;
}

void plist_set_clear(plist_set* set) {
    if (set == nullptr) return;
    for (int i = 0; i < set->count; ++i) plist_free(set->items[i]);
    for (int i = 0; i < set->capacity; ++i) {
        set->items[i] = nullptr;
        set->values_a[i] = 0.0;
        set->values_b[i] = 0.0;
        set->pointers[i] = nullptr;
    }
    set->count = 0;
}

int plist_set_merge(plist_set* dst, const plist_set* src) {
    if (dst == nullptr || src == nullptr) return -1;
    for (int i = 0; i < src->count; ++i) {
        if (plist_set_add(dst, src->items[i]) < 0) return -1;
        const int k = dst->count - 1;
        dst->values_a[k] = src->values_a[i];
        dst->values_b[k] = src->values_b[i];
        dst->pointers[k] = src->pointers[i];
    }
    return 1;
}

int plist_set_alloc_sides(plist_set* set) {
    if (set == nullptr) return -1;
    if (set->sides != nullptr) return 1;
    set->sides = capacity_alloc<plist_side>(set->capacity);
    return set->sides != nullptr ? 1 : -1;
}

int plist_set_split_runs(plist_set* dst, const plist_set* src) {
    if (dst == nullptr || src == nullptr) return 1;
    for (int i = 0; i < src->count; ++i) {
        const point_list* item = src->items[i];
        int first = 0;
        int last = -1;
        while (next_run(item, last + 1, is_not_break, &first, &last)) {
            plist_owner run{plist_new(last - first + 1, 1)};
            if (run == nullptr || plist_copy_range(run.get(), item, first, last) < 0) return 1;
            if (plist_set_add(dst, run.get()) < 0) return 1;
            const int k = dst->count - 1;
            dst->values_a[k] = src->values_a[i];
            dst->values_b[k] = src->values_b[i];
            dst->pointers[k] = src->pointers[i];
            if (dst->sides != nullptr && src->sides != nullptr) dst->sides[k] = src->sides[i];
        }
    }
    return 1;
}

int plist_set_mark_shared_range(plist_set* set, int align) {
    if (set == nullptr || set->count < 2) return 0;
    const int n = set->count;
    if (align != 0) {
        double longest = 0.0;
        for (int i = 0; i < n; ++i) {
            (void)plist_param_by_length(set->items[i]);
            const point_list* pl = set->items[i];
            if (pl->count > 0) longest = std::fmax(longest, pl->params[pl->count - 1]);
        }
        for (int i = 0; i < n; ++i) {
            point_list* pl = set->items[i];
            if (pl->count == 0) continue;
            const double end = pl->params[pl->count - 1];
            if (end <= 0.0) continue;
            for (int k = 0; k < pl->count; ++k) pl->params[k] *= longest / end;
        }
        // Items whose middle runs against the first item's are given mirrored parameters.
        auto middle_direction = [](const point_list* pl, vec3* dir) {
            if (pl->count < 2) return false;
            vec3 at{};
            const int seg = plist_eval(pl, pl->params[pl->count - 1] / 2.0, &at);
            if (seg < 0 || seg + 1 >= pl->count) return false;
            const vec3& a = pl->points[seg];
            const vec3& b = pl->points[seg + 1];
            const vec3 d{b.x - a.x, b.y - a.y, b.z - a.z};
            const double len = vec3_len(&d);
            if (len <= 0.0) return false;
            *dir = vec3{d.x / len, d.y / len, d.z / len};
            return true;
        };
        vec3 reference{};
        if (middle_direction(set->items[0], &reference)) {
            for (int i = 1; i < n; ++i) {
                point_list* pl = set->items[i];
                vec3 dir{};
                if (!middle_direction(pl, &dir)) break;
                if (dir.x * reference.x + dir.y * reference.y + dir.z * reference.z > 0.0) continue;
                const double end = pl->params[pl->count - 1];
                for (int k = 0; k < pl->count; ++k) pl->params[k] = end - pl->params[k];
            }
        }
    } else {
        auto bounds = [](const point_list* pl, double* lo, double* hi) {
            if (pl->count == 0) return false;
            *lo = std::fmin(pl->params[0], pl->params[pl->count - 1]);
            *hi = std::fmax(pl->params[0], pl->params[pl->count - 1]);
            return true;
        };
        double lo0 = 0.0;
        double hi0 = 0.0;
        if (!bounds(set->items[0], &lo0, &hi0)) return 0;
        for (int i = 1; i < n; ++i) {
            double lo = 0.0;
            double hi = 0.0;
            if (!bounds(set->items[i], &lo, &hi)) return 0;
            if (std::fabs(lo - lo0) >= plist_set_param_tol && std::fabs(hi - hi0) >= plist_set_param_tol)
                return 0;
        }
    }

    interval_list_owner all{interval_list_new()};
    if (all == nullptr) return 0;
    for (int i = 0; i < n; ++i) {
        const interval_list_owner runs{interval_list_from_point_types(set->items[i], static_cast<int>(pt_type::fixed))};
        if (runs == nullptr) return 0;
        interval_list_owner joined{interval_list_union(all.get(), runs.get())};
        if (joined == nullptr) return 0;
        all = std::move(joined);
    }
    for (int i = 0; i < n; ++i) {
        point_list* pl = set->items[i];
        for (int k = 0; k < pl->count; ++k)
            if (is_free(pl, k) && interval_list_contains(all.get(), pl->params[k]) != 0)
                plist_set_type(pl, k, pt_type::fixed);
    }
    return 1;
}

namespace {

// One phase of the parallel emission: sweeps over the items, each taking from every item in
// index order the run (by the test) nearest to the last one. 1, 0 when a copy failed (the
// phase ends), or the emitter's negative result.
int emit_sweeps(plist_set* set, const link_params* lp, const model* m, point_list* work,
                bool kept) {
    bool (*test)(const point_list*, int) = kept ? is_kept : is_free;
    for (;;) {
        int first_item = -1;
        int a = 0;
        int b = 0;
        for (int i = 0; i < set->count && first_item < 0; ++i)
            if (next_run(set->items[i], 0, test, &a, &b)) first_item = i;
        if (first_item < 0) return 1;
        if (kept) (void)nc_begin_rmat_part(parallel_block);
        else macro_name_set(parallel_block);
        vec3 reference{};
        for (int i = first_item; i < set->count; ++i) {
            point_list* item = set->items[i];
            if (i != first_item) {
                int best_a = -1;
                int best_b = -1;
                double best = 0.0;
                int ra = 0;
                int rb = -1;
                while (next_run(item, rb + 1, test, &ra, &rb)) {
                    const double dd = vec3_dist(&item->points[ra], &reference);
                    if (best_a < 0 || dd < best) {
                        best = dd;
                        best_a = ra;
                        best_b = rb;
                    }
                }
                if (best_a < 0) continue;
                a = best_a;
                b = best_b;
            }
            if (plist_copy_range(work, item, a, b) < 0) {
                (void)nc_end_rmat_part(parallel_block);
                return 0;
            }
            if (!kept) {
                for (int k = 0; k < work->count; ++k)
                    if (plist_type(work, k) == pt_type::deleted) plist_set_type(work, k, pt_type::regular);
                (void)plist_reduce(work, lp->reduce_tol_b, lp->reduce_tol_a);
            }
            int r = 0;
            if (m != nullptr && m->kind == model_kind_triangles) {
                // A direct link that would cut reaches the run over the clearance plane.
                link_params local = *lp;
                if (plist_links_gouge(m, work, lp->link_distance)) local.link_distance = 0.0;
                r = emit_path_with_macros(work, &local, m);
            } else {
                r = link_path_moves(work, lp, m);
            }
            if (r < 0) return r;
            reference = kept ? item->points[a] : item->points[b];
            for (int k = a; k <= b; ++k) plist_set_type(item, k, pt_type::break_point);
        }
        (void)nc_end_rmat_part(parallel_block);
    }
}

}  // namespace

double link_gouge_height(const model* m) {
    if (m == nullptr) return 0.0;
    if (m->step_min > 0.0) return link_gouge_step_share * m->step_min;
    return m->tool != nullptr ? link_gouge_radius_share * m->tool->radius : 0.0;
}

int link_gouges(const model* m, const vec3* a, const vec3* b) {
    if (m == nullptr || m->tool == nullptr || a == nullptr || b == nullptr) return 0;
    const double height = link_gouge_height(m);
    const double len = vec3_dist(a, b);
    double step = link_gouge_sample * m->tool->radius;
    if (m->step_max > 0.0) step = std::min(step, m->step_max);
    // The samples lie close enough that the cutter cannot sag into the model between two of
    // them by more than link_gouge_sag_share of the smallest step (move_samples.h).
    const double sag = link_gouge_sag_share * m->step_min;
    const bool flat = m->tool->type == tool_type_flat;
    const double rho = m->tool->type == tool_type_torus ? m->tool->corner : m->tool->radius;
    if (sag > 0.0 && rho > 0.0) step = std::min(step, move_sample_spacing(rho, link_gouge_sag_share, m->step_min));
    if (!(step > link_gouge_min_step)) step = link_gouge_min_step;
    double pieces = move_sample_pieces(len, b->z - a->z, step, flat && sag > 0.0 ? sag : 0.0);
    // A long move is sampled no finer than the cap allows.
    pieces = std::min(pieces, link_gouge_max_samples);
    // A link shorter than the step is tested at its middle: the run check breaks a cutting move
    // at its middle, and the link across that break is the same straight move.
    const long n = std::max(2L, static_cast<long>(pieces));
    // The contact search moves the model's scratch state, not its shape.
    auto* mm = const_cast<model*>(m);
    for (long k = 1; k < n; ++k) {
        const double t = static_cast<double>(k) / static_cast<double>(n);
        const vec3 p{a->x + t * (b->x - a->x), a->y + t * (b->y - a->y), a->z + t * (b->z - a->z)};
        // Only whether the tool rests above the verdict's height is asked (model_verdict_start).
        const double verdict = p.z + height;
        vec3 rest{p.x, p.y, model_verdict_start(m, verdict)};
        vec3 contact{};
        std::int32_t kind = 0;
        if (model_contact_point(mm, &rest, &contact, &kind) > 0 && rest.z > verdict) return 1;
    }
    return 0;
}

bool plist_links_gouge(const model* m, const point_list* path, double link_distance) {
    if (path == nullptr || !(link_distance > 0.0)) return false;
    // The emitter compares output distances with the link distance divided by the computation
    // scale, which is the link distance itself in computation lengths, whatever the scale.
    const double reach = link_distance;
    const link_state& s = g_link_state;
    bool known = s.position_known != 0;
    vec3 last = s.last_position;
    // The runs are walked as emit_path_with_macros walks them: a run starts past breaks and
    // deleted points, a point with a break right after it is no run and is never reached,
    // deleted points inside a run are passed over (written only under arc output), and the
    // run's last written point is where the next link leaves from.
    const bool deleted_written = arcout_active() != 0 && !earlier_release();
    auto skipped = [&](int j) { return plist_type(path, j) == pt_type::deleted && !deleted_written; };
    const int n = path->count;
    int i = 0;
    while (i < n) {
        const pt_type t = plist_type(path, i);
        if (t == pt_type::break_point || t == pt_type::deleted || plist_break_after(path, i) != 0) {
            ++i;
            continue;
        }
        const vec3& p = path->points[i];
        if (known && vec3_dist(&last, &p) < reach && link_gouges(m, &last, &p) != 0) return true;
        known = true;
        int e = i;
        int j = i + 1;
        for (; j < n && plist_type(path, j) != pt_type::break_point; ++j) {
            if (!skipped(j)) e = j;
        }
        last = path->points[e];
        i = j;
    }
    return false;
}

int plist_set_emit_parallel(plist_set* set, const link_params* lp, const model* m) {
    if (set == nullptr || lp == nullptr) return 1;
    for (int i = 0; i < set->count; ++i) (void)plist_param_by_length(set->items[i]);
    plist_owner work{plist_new(plist_set_work_points, 1)};
    if (work == nullptr) return 1;
    const int r = emit_sweeps(set, lp, m, work.get(), false);
    if (r < 0) return r;
    const int k = emit_sweeps(set, lp, m, work.get(), true);
    return k < 0 ? k : 1;
}

}  // namespace tarnwick
