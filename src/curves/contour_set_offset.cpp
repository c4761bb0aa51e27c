// Offset of contour sets through seeds and the 3D offset trace of a rolled circle.
#include "curves/contour_set_offset.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "cycle/base/error.h"
#include "cycle/base/mem.h"
#include "curves/offs3d.h"
#include "curves/pkont3d.h"
#include "cycle/base/capacity.h"
#include "geom/geocalc_contact.h"
#include "geom/geom2d.h"
#include "geom/kont2d.h"
#include "geom/sort.h"
#include "geom/stellist.h"
#include "geom/tlist.h"

namespace tarnwick {
namespace {

// Offsets a contour set by moving a circle of the offset radius from seed points onto the contours
// and tracing it around them. offset2d_contours checks the set and stores in its closed flag
// whether it is open; run then scales it and prepares a copy in contour order for placing seeds
// and a flat list sorted by x for the searches. Each attempt places seeds, filters them and traces
// until none is left; a failure leads to another attempt with a slightly different radius.
// build_result cuts the traced segments into contours, scales them back and nests them.
constexpr int line_open_in_set = 211;
constexpr int line_check = 226;
constexpr int line_line_equations = 293;
constexpr int line_covered_candidates = 458;
constexpr int line_seed = 737;
constexpr int line_end_seed = 771;
constexpr int line_search = 851;
constexpr int line_trace = 929;
constexpr int line_start_list = 943;
constexpr int line_no_progress = 968;
constexpr int line_scaled_copy = 1392;
constexpr int line_sorted_list = 1402;
constexpr int line_sorted_append = 1420;
constexpr int line_frame = 1444;
constexpr int line_result_contour = 1457;
constexpr int line_second_contour = 1461;
constexpr int line_start_list_new = 1465;
constexpr int line_seed_list = 1469;
constexpr int line_failed_attempts = 1510;
constexpr int line_empty_result = 1518;
constexpr int line_result_array = 1527;
constexpr int line_result_new = 1537;
constexpr int line_result_append = 1542;
constexpr int line_no_curves = 1548;
constexpr int line_result_check = 1586;
constexpr int line_result_failed = 1607;

// Hands the code back so that a failing branch can report and return in one statement. The line
// constants above identify the place of the report. Code 0 passes through here too, for results
// that are empty but not failed.
int report(int code, int line) {
    error_report(code, offset2d_source, line);
    return code;
}

// The mark sits in the start point alone, and exact comparison works because mark_deleted assigns
// the very same value. Marking instead of removing keeps the indices of the other seeds valid
// while a loop still uses them.
bool deleted(const seg2& s) { return s.x1 == -DBL_MAX && s.y1 == -DBL_MAX; }
void mark_deleted(seg2& s) { s.x1 = s.y1 = -DBL_MAX; }

// Moves the surviving seeds forward in place. Their relative order is kept, so a sorted list is
// still sorted afterwards and sort_state can stay as it is.
void compact_seeds(stellist* seeds) {
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < seeds->count; ++i) {
        if (!deleted(seeds->items[i])) seeds->items[n++] = seeds->items[i];
    }
    seeds->count = n;
}

void sort_seeds(stellist* seeds) {
    (void)sort_records(seeds->items, static_cast<std::size_t>(seeds->count), sizeof(seg2), stellist_cmp_ybox);
    // offset2d_drop_covered_seeds sorts again unless this state is set, and its early break
    // depends on the order.
    seeds->sort_state = stellist_sorted;
}

// Open: the ends, or two consecutive segments, lie apart.
bool contour_open(const kont2d_contour& k) {
    // An empty contour counts as not open. A single segment is compared with itself, so it is open
    // as soon as its own ends lie more than 0.1 apart.
    if (k.count <= 0) return false;
    const seg2 &first = k.segments[0], &last = k.segments[k.count - 1];
    // Both sides are squared, which saves the root: a gap of 0.2 gives 0.04 > 0.01 and is open, a
    // gap of 0.05 gives 0.0025 and is not.
    if (pt2_distance_sq(pt2{first.x1, first.y1}, pt2{last.x2, last.y2}) > offset2d_open_gap_sq) return true;
    for (std::int32_t i = 1; i < k.count; ++i) {
        if (pt2_distance_sq(pt2{k.segments[i - 1].x2, k.segments[i - 1].y2}, pt2{k.segments[i].x1, k.segments[i].y1}) >
            offset2d_open_gap_sq)
            return true;
    }
    return false;
}

// The circle of radius r about p touches the segment, and p lies on the side of its line that
// the reference point does.
bool touches_on_side(pt2 p, const seg2& s, pt2 reference) {
    const bool touch = geocalc_circle_touches_segment(p, offset2d_cover_radius, s) == 1;
    if (!touch) return false;
    double a = 0, b = 0, cc = 0;
    (void)geocalc_line_equation(s, &a, &b, &cc);
    // Without the side test, a seed end close to the curve but across its line from the reference
    // would be taken as covered and its own curve might not be traced.
    return line_side(p, a, b, cc) == line_side(reference, a, b, cc);
}

box2 box_of(const seg2& s) {
    return box2{std::fmin(s.x1, s.x2), std::fmin(s.y1, s.y2), std::fmax(s.x1, s.x2), std::fmax(s.y1, s.y2)};
}

// The margin widens both boxes, so boxes up to twice the margin apart still meet: with 0.5, a gap
// of 0.9 meets and a gap of 1.1 does not.
bool boxes_meet(const box2& a, const box2& b, double margin) {
    return !(a.xmin - margin > b.xmax + margin || b.xmin - margin > a.xmax + margin || a.ymin - margin > b.ymax + margin ||
             b.ymin - margin > a.ymax + margin);
}

// The seed side of one contour: true for a right turn.
bool turn_right(bool closed, bool head, int orientation, int type, int attempt) {
    // For an open contour types 1 and 2 name no side, so the attempt number picks it: attempt 0
    // goes right, attempt 1 left, and so on. A side that yields no seeds is thus followed by the
    // other one.
    if (!closed) {
        if (type == 3) return false;
        if (type == 4) return true;
        return attempt % 2 == 0;
    }
    // Orientation 1 is taken as counter-clockwise, where the right-hand side is the outside.
    // Enlarging puts the seeds of a counter-clockwise head outside and those of a
    // counter-clockwise island inside it, since material grows into a hole. Shrinking reverses
    // both.
    const bool ccw = orientation == 1;
    if (type == 1) return head ? ccw : !ccw;
    return head ? !ccw : ccw;
}

// The traced curves as contours scaled back, nested and oriented like the input; the result
// of the nesting, or a negative code with nothing left allocated.
int build_result(const kont2d_contour* set, const pkont3d* pk, const int_list* starts, double scale,
                 kont2d_contour** out) {
    // The starts list holds the index of each curve's first segment in pk, in ascending order. The
    // vector below may throw std::bad_alloc, which offset2d_run turns into a failure code.
    const std::int32_t n = starts->count;
    if (n <= 0) return report(0, line_no_curves);
    std::vector<kont2d_contour*> contours(static_cast<std::size_t>(n), nullptr);
    const auto free_all = [&] {
        for (kont2d_contour* k : contours) kont2d_free(k);
    };
    for (std::int32_t c = 0; c < n; ++c) {
        const std::int32_t from = starts->items[c];
        // A curve ends where the next one starts, the last at the end of pk. Starts 0 and 12 with
        // 30 segments give [0, 12) and [12, 30).
        const std::int32_t to = c + 1 < n ? starts->items[c + 1] : pk->count;
        kont2d_contour* k = kont2d_new(nullptr, to - from > 3 ? to - from : 3);
        if (k == nullptr) {
            free_all();
            return report(tw_fail, line_result_new);
        }
        contours[static_cast<std::size_t>(c)] = k;
        for (std::int32_t i = from; i < to; ++i) {
            seg2 s{};
            (void)seg2_from_seg3(&s, &pk->segments[i]);
            if (kont2d_append(k, s) != 1) {
                free_all();
                return report(tw_fail, line_result_append);
            }
        }
        (void)kont2d_scale(k, 1.0 / scale);
        (void)kont2d_set_z(k, set->z);
        // Set for an open input as well, because the curve traced around an open contour comes
        // back to its beginning.
        k->closed = 1;
        (void)kont2d_clean(k);
    }
    const int r = kont2d_nest(contours.data(), n);
    const int reference = kont2d_orientation(set);
    for (kont2d_contour* k : contours) {
        if (k == nullptr) continue;
        const int o = kont2d_orientation(k);
        // Even depths take the orientation of the input head and odd depths the opposite one. With
        // a counter-clockwise input, an outer curve at depth 0 ends counter-clockwise and a hole
        // at depth 1 clockwise.
        if ((k->depth % 2 == 0 && o != reference) || (k->depth % 2 == 1 && o == reference)) (void)kont2d_reverse(k);
    }
    kont2d_contour* head = contours[0];
    for (kont2d_contour* k = head; k != nullptr; k = k->next) {
        const int check = kont2d_check(k, kont2d_check_islands | kont2d_check_crossing);
        if (check != 1) {
            // After nesting the contours are linked to each other, so they are released through
            // the head and no longer one by one with free_all.
            kont2d_free(head);
            return report(check, line_result_check);
        }
    }
    *out = head;
    return r;
}

int run(kont2d_contour* set, double dist, kont2d_contour** out) {
    const double d = std::fabs(dist);
    // A distance of 2.5 gives scale 4, and 2.5 * 4 is the working radius 10. The seed, filter and
    // cover constants are absolute lengths at this scale, so they suit any input distance.
    const double scale = std::fabs(offset2d_scaled_dist / dist);
    // Keeps the direction and grouping of the contours, which the seed sides depend on and the
    // sorted list gives up. The caller's coordinates stay unscaled.
    kont2d_owner scaled(kont2d_copy(set));
    if (scaled == nullptr) return report(tw_fail, line_scaled_copy);
    (void)kont2d_scale(scaled.get(), scale);
    kont2d_owner sorted(kont2d_new(nullptr, offset2d_initial_capacity));
    if (sorted == nullptr) return report(tw_fail, line_sorted_list);
    bool appended = true;
    kont2d_for_each_with_islands(set, [&](const kont2d_contour& k) {
        for (std::int32_t i = 0; appended && i < k.count; ++i) {
            const seg2& s = k.segments[i];
            // Swapping the ends makes x1 the lower x of the segment. Together with the sort by x1,
            // this lets offset2d_filter_seeds stop at the first segment that starts too far to the
            // right.
            appended = kont2d_append(sorted.get(), s.x1 <= s.x2 ? s : seg2{s.x2, s.y2, s.x1, s.y1}) == 1;
        }
        return appended;
    });
    if (!appended) return report(tw_fail, line_sorted_append);
    (void)sort_records(sorted->segments, static_cast<std::size_t>(sorted->count), sizeof(seg2), offset2d_cmp_x1);
    (void)kont2d_scale(sorted.get(), scale);
    sorted->closed = set->closed;
    // At working scale this is about 31.1, wide enough for seeds 11 beside the contours to lie
    // well inside the frame.
    const double margin = offset2d_frame_factor * d * scale;
    kont2d_owner frame(kont2d_rectangle(
        pt2{sorted->xmin - margin, sorted->ymin - margin}, pt2{sorted->xmax + margin, sorted->ymax + margin}));
    if (frame == nullptr) return report(tw_fail, line_frame);
    pkont3d_owner pk(pkont3d_new(offset2d_initial_capacity));
    if (pk == nullptr) return report(tw_fail, line_result_contour);
    pkont3d_owner second(pkont3d_new(offset2d_initial_capacity));
    if (second == nullptr) return report(tw_fail, line_second_contour);
    int_list_owner starts(int_list_new(offset2d_initial_capacity));
    if (starts == nullptr) return report(tw_fail, line_start_list_new);
    stellist_owner seeds(stellist_new(offset2d_initial_capacity));
    if (seeds == nullptr) return report(tw_fail, line_seed_list);

    offs3d_data data{};
    // data and result merely borrow these pointers; the owners above have to outlive all attempts
    // and the call of build_result.
    data.edges = sorted.get();
    data.region = frame.get();
    offs3d_surface surface{d * scale, 0.0, offs3d_kind_circle};
    offs3d_params params{};
    params.step_base = offset2d_step_base;
    params.z = 0.0;
    params.direction = 1;
    params.factor = 1.0;
    offs3d_result result{pk.get(), second.get(), seeds.get(), starts.get()};
    const int type = dist > 0 ? 1 : 2;
    int r = 0;
    for (int i = 0; i < offset2d_attempts; ++i) {
        // A retry has to empty pk and starts, or the partial curves of the failed attempt would
        // end up in the result. The seeds need no reset here because offset2d_seeds starts its
        // list from zero.
        if (i > 0) {
            const double change = i * offset2d_radius_step * (d * scale);
            // The changes add up and swing around the nominal radius: from 10 to 9.999, 10.001,
            // 9.998, 10.002 and so on, ending at 9.995 in the last attempt. A result from a retry
            // therefore deviates from the exact distance by at most 0.05 percent.
            surface.radius += i % 2 == 1 ? -change : change;
            params.attempt = i;
            (void)pkont3d_reset(pk.get());
            (void)int_list_reset(starts.get());
        }
        r = offset2d_seeds(&data, surface.radius, &params, &result, scaled.get(), type);
        // A closed set without seeds is legitimate, for example when shrinking leaves nothing; the
        // trace then returns 1 with no curves. For an open contour it is an error, and the retry
        // changes sides.
        if (set->closed == 1 || seeds->count > 0) {
            if (r > 0) r = offset2d_trace(&result, &data, &surface, &params);
        } else {
            r = offset2d_err_no_seed;
        }
        if (r >= 0) break;
        if (i == offset2d_attempts - 1) {
            (void)kont2d_write_bnd_wz(set, offset2d_problem_file);
            // Reached when the last attempt has failed too. The input set is written out first, so
            // the case can be reproduced.
            return report(r, line_failed_attempts);
        }
    }
    if (pk->count == 0) return report(0, line_empty_result);
    return build_result(set, pk.get(), starts.get(), scale, out);
}

}  // namespace

int offset2d_contours(kont2d_contour* set, double dist, kont2d_contour** out) {
    if (out == nullptr) return tw_fail;
    *out = nullptr;
    // Both settings are global and may be changed below for an open contour, so they are saved
    // here and put back before the final return. The early return for unusable input happens
    // before any change.
    const int exact = kont2d_get_exact_read();
    const int nocheck = kont2d_get_nocheck();
    if (std::fabs(dist) < offset2d_min_dist || set == nullptr || set->count <= 0 || set->segments == nullptr) return 0;
    bool any_open = false;
    kont2d_for_each_with_islands(set, [&](const kont2d_contour& k) {
        any_open = any_open || contour_open(k);
        return true;
    });
    int r = 0;
    // An open contour is accepted only by itself: with a neighbour or an island there would be no
    // inside or outside to choose sides by.
    if (any_open && (set->next != nullptr || set->first_island != nullptr)) {
        r = report(offset2d_err_open_in_set, line_open_in_set);
    } else {
        if (any_open) {
            (void)kont2d_set_exact_read(1);
            kont2d_set_nocheck(1);
        }
        // Written into the caller's set, where it remains after the call. run and offset2d_seeds
        // read it to choose between the closed and the open treatment.
        set->closed = any_open ? 0 : 1;
        if (kont2d_check(set, kont2d_check_islands | kont2d_check_crossing) != 1) {
            r = report(offset2d_err_check, line_check);
        } else {
            r = offset2d_run(set, dist, out);
        }
    }
    (void)kont2d_set_exact_read(exact);
    kont2d_set_nocheck(nocheck);
    return r;
}

// Relies on set->closed being set beforehand, as offset2d_contours does. Allocation failures in
// the standard containers end here as tw_fail, and the owners in run release their data on the
// way.
int offset2d_run(kont2d_contour* set, double dist, kont2d_contour** out) {
    if (set == nullptr || out == nullptr || std::fabs(dist) < offset2d_min_dist) return 0;
    int r = 0;
    try {
        r = run(set, dist, out);
    } catch (const std::bad_alloc&) {
        r = tw_fail;
    }
    if (r < 0) {
        *out = nullptr;
        return report(r, line_result_failed);
    }
    return r;
}

int offset2d_seeds(offs3d_data* data, double radius, offs3d_params* params, offs3d_result* result,
                   const kont2d_contour* set, int type) {
    if (type < 1 || type > 4) return offset2d_err_type;
    stellist* seeds = result->seeds;
    seeds->count = 0;
    const bool closed = set->closed == 1;
    // A radius of 10 gives seeds 11 long, so the circle starts 1 clear of its own segment and has
    // some way to travel before contact.
    const double length = radius * offset2d_seed_factor;
    bool head = true;
    bool ok = true;
    kont2d_for_each_with_islands(set, [&](const kont2d_contour& k) {
        const bool right = turn_right(closed, head, kont2d_orientation(&k), type, params->attempt);
        head = false;
        for (std::int32_t i = 0; i < k.count; ++i) {
            const seg2& s = k.segments[i];
            const double len = std::hypot(s.x2 - s.x1, s.y2 - s.y1);
            if (len < offset2d_segment_min) continue;
            // The direction scaled to the seed length, then turned by 90 degrees. For (0,0) to
            // (4,0) and length 11 it is (11,0), turned right (0,-11), and the seed runs from
            // (2,-11) to the midpoint (2,0).
            pt2 v{(s.x2 - s.x1) / len * length, (s.y2 - s.y1) / len * length};
            if (right) {
                (void)vec2_turn_right(&v);
            } else {
                (void)vec2_turn_left(&v);
            }
            const pt2 m{(s.x1 + s.x2) / 2, (s.y1 + s.y2) / 2};
            if (stellist_append(seeds, seg2{m.x + v.x, m.y + v.y, m.x, m.y}) != 1) {
                ok = false;
                return false;
            }
        }
        return true;
    });
    if (!ok) return report(tw_fail, line_seed);
    // Two more seeds start straight beyond the ends of an open contour and point back at them. An
    // end segment of zero length gives no direction, so its seed shrinks to a point.
    if (!closed && set->count > 0) {
        const seg2& f = set->segments[0];
        const seg2& l = set->segments[set->count - 1];
        const double lf = std::hypot(f.x1 - f.x2, f.y1 - f.y2), ll = std::hypot(l.x2 - l.x1, l.y2 - l.y1);
        const pt2 fs{f.x1 + (lf > 0 ? (f.x1 - f.x2) / lf * length : 0), f.y1 + (lf > 0 ? (f.y1 - f.y2) / lf * length : 0)};
        const pt2 le{l.x2 + (ll > 0 ? (l.x2 - l.x1) / ll * length : 0), l.y2 + (ll > 0 ? (l.y2 - l.y1) / ll * length : 0)};
        if (stellist_append(seeds, seg2{fs.x, fs.y, f.x1, f.y1}) != 1 ||
            stellist_append(seeds, seg2{le.x, le.y, l.x2, l.y2}) != 1)
            return report(tw_fail, line_end_seed);
    }
    // The filter needs the edges sorted by x; the seeds themselves are sorted afterwards, for the
    // cover test.
    offset2d_filter_seeds(data->edges, seeds, radius);
    sort_seeds(seeds);
    return 1;
}

void offset2d_filter_seeds(const kont2d_contour* sorted, stellist* seeds, double /*radius*/) {
    if (sorted == nullptr || seeds == nullptr || seeds->count <= 0) return;
    struct line {
        double a, b, c;
        int ok;
    };
    line* lines = capacity_alloc<line>(sorted->count);
    if (lines == nullptr) {
        // Without memory the seeds stay unfiltered.
        error_report(tw_fail, offset2d_source, line_line_equations);
        return;
    }
    for (std::int32_t i = 0; i < sorted->count; ++i) {
        line& l = lines[i];
        l.ok = geocalc_line_equation(sorted->segments[i], &l.a, &l.b, &l.c);
    }
    const seg2& first = seeds->items[0];
    // All seeds beside segments have the same length, so the first one stands for them. With
    // length 11 the limit is 10.999; the slack keeps rounding from deleting a seed because of its
    // own segment at distance 11.
    const double r = std::hypot(first.x1 - first.x2, first.y1 - first.y2) - offset2d_filter_slack;
    for (std::int32_t j = 0; j < seeds->count; ++j) {
        seg2& seed = seeds->items[j];
        const pt2 s{seed.x1, seed.y1};
        for (std::int32_t i = 0; i < sorted->count; ++i) {
            const seg2& k = sorted->segments[i];
            // The segments are sorted by their lower x, so all that follow lie beyond reach as
            // well.
            if (k.x1 > s.x + r) break;
            // A cheap rejection by the distance to the infinite line. Segments without a valid
            // equation skip it and go on to the tests below.
            if (lines[i].ok == 1 && std::fabs(lines[i].a * s.x + lines[i].b * s.y + lines[i].c) > r) continue;
            if (segment_param(k, s) == 1 || pt2_distance(s, pt2{k.x1, k.y1}) < r || pt2_distance(s, pt2{k.x2, k.y2}) < r) {
                mark_deleted(seed);
                break;
            }
        }
    }
    sys_free(lines);
    compact_seeds(seeds);
}

int offset2d_trace(offs3d_result* result, offs3d_data* data, offs3d_surface* surface, offs3d_params* params) {
    pkont3d* pk = result->contour;
    stellist* seeds = result->seeds;
    const int start_count = pk->count;
    if (offs3d_triangle_boxes(data, surface, params) != 1) {
        (void)offs3d_free(data, surface, params);
        return report(tw_fail, line_search);
    }
    // Retries start from another seed, which gives the trace a different place to begin.
    if (params->attempt > 0) stellist_shuffle_first(seeds, static_cast<unsigned>(params->attempt));
    int r = 1;
    bool traced_any = false;
    // Each pass traces at most one curve and then starts again at the front, because the seeds
    // covered by that curve are gone and the indices have changed.
    while (seeds->count > 0) {
        const std::int32_t before = seeds->count;
        bool traced = false;
        std::int32_t j = 0;
        while (j < seeds->count) {
            const seg2 seed = seeds->items[j];
            const pt2 S{seed.x1, seed.y1}, M{seed.x2, seed.y2};
            const double len = pt2_distance(S, M);
            // Too short to give a direction. Such seeds stay in the list, and if nothing else
            // remains, the progress check below ends the loop.
            if (len <= offset2d_seed_min) {
                ++j;
                continue;
            }
            // The path runs 0.1 length units past the contour point, since the overshoot
            // multiplies a unit vector. From (2,-11) to (2,0) it ends at (2,0.1).
            const seg2 path{S.x, S.y, M.x + offset2d_overshoot * (M.x - S.x) / len,
                            M.y + offset2d_overshoot * (M.y - S.y) / len};
            seg2 cut{};
            pt2 contact{};
            std::int32_t index = 0, kase = 0;
            if (geocalc_circle_path_kont2d(data->edges, data->region, nullptr, surface->radius, path, &cut, &contact,
                                           &index, &kase) != geocalc_contact) {
                // This seed reaches nothing: drop it and look at the one that takes its place.
                for (std::int32_t k = j + 1; k < seeds->count; ++k) seeds->items[k - 1] = seeds->items[k];
                --seeds->count;
                continue;
            }
            params->start = vec3{cut.x2, cut.y2, params->z};
            params->start_segment = cut;
            const int first = pk->count;
            const int t = offs3d_trace_both_ways(data, surface, params, result);
            if (t < 0) {
                (void)offs3d_free(data, surface, params);
                return report(t, line_trace);
            }
            // Merging is limited to the new curve and comes before its segments are compared with
            // the seeds. pk->count is read anew afterwards because merging may lower it.
            pkont3d_merge_collinear(pk, first, pk->count);
            if (int_list_push(result->starts, first) < 0) {
                (void)offs3d_free(data, surface, params);
                return report(tw_fail, line_start_list);
            }
            if (offset2d_drop_covered_seeds(first, seeds, pk, pk->count) < 0) {
                (void)offs3d_free(data, surface, params);
                return tw_fail;
            }
            traced = traced_any = true;
            break;
        }
        if (!traced) r = seeds->count == 0 ? 1 : 2;
        // Every pass has to shorten the list. If the new curve covers no seed, or the remaining
        // ones are too short, the loop would otherwise run forever.
        if (seeds->count == before) {
            r = report(offset2d_err_no_progress, line_no_progress);
            break;
        }
        if (seeds->count == 0) {
            if (traced_any && pk->count == start_count) r = offset2d_err_no_segments;
            break;
        }
    }
    (void)offs3d_free(data, surface, params);
    return r;
}

int offset2d_drop_covered_seeds(int first, stellist* seeds, const pkont3d* result, int end) {
    if (seeds == nullptr || result == nullptr) return 1;
    if (seeds->sort_state != stellist_sorted) sort_seeds(seeds);
    if (first < 0) first = 0;
    if (end > result->count) end = result->count;
    if (first >= end) return 1;
    // Starts inverted, so the first segment sets all four bounds.
    box2 all{DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (int i = first; i < end; ++i) {
        const seg3& s = result->segments[i];
        all = box2{std::fmin(all.xmin, std::fmin(s.x1, s.x2)), std::fmin(all.ymin, std::fmin(s.y1, s.y2)),
                   std::fmax(all.xmax, std::fmax(s.x1, s.x2)), std::fmax(all.ymax, std::fmax(s.y1, s.y2))};
    }
    int_list* candidates = int_list_new(seeds->count);
    if (candidates == nullptr) return report(tw_fail, line_covered_candidates);
    int_list_owner owner(candidates);
    // One box around the whole curve weeds out distant seeds. The indices are pushed in ascending
    // order, so the candidates keep the order of the sorted list.
    for (std::int32_t j = 0; j < seeds->count; ++j) {
        const box2 b = box_of(seeds->items[j]);
        if (b.xmin > all.xmax + offset2d_cover_margin || b.xmax < all.xmin - offset2d_cover_margin ||
            b.ymin > all.ymax + offset2d_cover_margin || b.ymax < all.ymin - offset2d_cover_margin)
            continue;
        if (int_list_push(candidates, j) < 0) return report(tw_fail, line_covered_candidates);
    }
    const pt2 reference{result->vectors[first].x, result->vectors[first].y};
    for (int i = first; i < end; ++i) {
        seg2 seg{};
        (void)seg2_from_seg3(&seg, &result->segments[i]);
        const box2 ib = box_of(seg);
        for (std::int32_t c = 0; c < candidates->count; ++c) {
            seg2& seed = seeds->items[candidates->items[c]];
            if (deleted(seed)) continue;
            const box2 sb = box_of(seed);
            // The candidates come in order of their lower y, so the later ones lie above this
            // segment too. Seeds already marked are skipped before this test because their boxes
            // no longer mean anything.
            if (sb.ymin > ib.ymax + offset2d_cover_margin) break;
            if (!boxes_meet(sb, ib, offset2d_cover_margin)) continue;
            if (geocalc_segs_intersect(seg, seed) == 1 || touches_on_side(pt2{seed.x1, seed.y1}, seg, reference) ||
                touches_on_side(pt2{seed.x2, seed.y2}, seg, reference))
                mark_deleted(seed);
        }
    }
    // Compacting has to wait until here, since the candidates refer to seeds by index.
    compact_seeds(seeds);
    return 1;
}

// Reads just the leading double of each record, so x1 has to remain the first member of seg2.
int offset2d_cmp_x1(const void* a, const void* b) {
    double x = 0, y = 0;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x > y ? 1 : -1;
}

// The new point is built from the old values before the assignment, so turning in place is
// correct: (3,1) becomes (1,-3).
pt2* vec2_turn_right(pt2* v) {
    *v = pt2{v->y, -v->x};
    return v;
}

pt2* vec2_turn_left(pt2* v) {
    *v = pt2{-v->y, v->x};
    return v;
}

}  // namespace tarnwick
