// Bi-contact curves: the curve record, its arrays (points, parameters, optional flags, all of
// one capacity) and the operations on them. bicontact_curve_add is the one the tracing calls
// for every point: it keeps the curve sorted by parameter and claims the rest-information
// records that the new point covers, so that later traces do not start from them again.
#include "rest/curves/bicontact.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "cycle/output/nc_output.h"
#include "cycle/base/cfg_block.h"
#include "geom/seg3geom.h"
#include "rest/curves/profile_line.h"
#include "rest/curves/profile_section.h"
#include "rest/setup/rest_state.h"
#include "rest/setup/rest_vec.h"
#include "contact/model_contact.h"
#include "rest/setup/rest_show.h"
#include "rest/setup/tolerances.h"

namespace tarnwick {
namespace {

double width(const bicontact_point& p) { return rv_dist(p.first, p.second); }

// Grows all arrays to cap; false (curve unchanged) when memory runs out.
bool grow_to(bicontact_curve* c, std::int32_t cap) {
    // The capacity is raised only once all arrays have grown. If a later array fails, the earlier
    // ones are merely larger than the recorded capacity, which still holds for every array.
    if (cap <= c->capacity) return true;
    if (!capacity_realloc(&c->points, cap)) return false;
    if (!capacity_realloc(&c->arc, cap)) return false;
    if (c->flags != nullptr && !capacity_realloc(&c->flags, cap)) return false;
    c->capacity = cap;
    return true;
}

bool grow_by(bicontact_curve* c, std::int32_t n) {
    // One free slot is enough, because callers add a single point at a time. The sum below is
    // formed in 64 bits so that it can be compared with the 32-bit limit before narrowing.
    if (c->count < c->capacity) return true;
    const std::int64_t cap = static_cast<std::int64_t>(c->capacity) + n;
    if (cap > INT32_MAX) return false;
    return grow_to(c, static_cast<std::int32_t>(cap));
}

// Growing by half keeps repeated appends cheap: capacity 8 becomes 12. The minimum of 1 lets a
// capacity of 1 grow, where half would round down to 0.
bool grow_half(bicontact_curve* c) { return grow_by(c, std::max<std::int32_t>(1, c->capacity / 2)); }

// Opens a gap at index i (count grows by one).
void open_gap(bicontact_curve* c, std::int32_t i) {
    // The caller must have made room for one more point first. The ranges overlap, hence memmove,
    // and slot i holds stale data until put fills it.
    const std::int32_t n = c->count - i;
    if (n > 0) {
        std::memmove(c->points + i + 1, c->points + i, sizeof(bicontact_point) * n);
        std::memmove(c->arc + i + 1, c->arc + i, sizeof(double) * n);
        if (c->flags != nullptr) std::memmove(c->flags + i + 1, c->flags + i, n);
    }
    ++c->count;
}

void put(bicontact_curve* c, std::int32_t i, const bicontact_point& p, double arc, int flag) {
    c->points[i] = p;
    c->arc[i] = arc;
    if (c->flags != nullptr) c->flags[i] = static_cast<std::uint8_t>(flag);
}

// Horizontal unit direction from contact 1 to contact 2.
bool contact_dir_xy(const bicontact_point& p, vec3* out) { return rv_unit_xy(rv_sub(p.second, p.first), out); }

// Tool-centre height and the tool-centre step between two points.
double tc_dist(const bicontact_point& a, const bicontact_point& b) { return rv_dist(a.centre, b.centre); }

double seg_dist_xy(const vec3& p, const vec3& a, const vec3& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l2 = dx * dx + dy * dy;
    // A segment without length in plan keeps t at 0, which gives the distance to a. Otherwise t is
    // clamped to the segment: for a (0,0), b (10,0) and p (12,3), t is cut from 1.2 to 1 and the
    // distance is hypot(2,3), about 3.6.
    double t = 0.0;
    if (l2 > 0.0) t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

bicontact_curve* alloc_curve(std::int32_t capacity, int with_flags) {
    if (capacity < 0) return nullptr;
    // Capacity 1 is raised to 2, and 0 is raised to 1 below, so the arrays are never requested
    // with zero length. A negative capacity is refused.
    if (capacity == 1) capacity = 2;
    bicontact_curve_owner c{capacity_alloc<bicontact_curve>(1)};
    if (!c) return nullptr;
    const std::int32_t n = std::max<std::int32_t>(capacity, 1);
    c->points = capacity_alloc<bicontact_point>(n);
    c->arc = capacity_alloc<double>(n);
    if (c->points == nullptr || c->arc == nullptr) return nullptr;
    if (with_flags != 0) {
        c->flags = capacity_alloc<std::uint8_t>(n);
        if (c->flags == nullptr) return nullptr;
    }
    c->capacity = n;
    return c.release();
}

}  // namespace

// The normal of the plane through the centre and both contacts. Its sign depends on the contact
// order, so swapping the contacts flips it; bicontact_curve_orient_contacts relies on that. It
// fails when a contact coincides with the centre or both directions lie on one line.
int bicontact_axis(const bicontact_point* p, vec3* out) {
    vec3 u1{}, u2{};
    if (!rv_unit(rv_sub(p->first, p->centre), &u1) || !rv_unit(rv_sub(p->second, p->centre), &u2))
        return -1;
    return rv_unit(rv_cross(u1, u2), out) ? 1 : -1;
}

void contact_swap(bicontact_point* p) { std::swap(p->first, p->second); }

// Compares the sine of the elevation at which each contact is seen from the centre. Exchanging the
// contacts is accepted only where these nearly match. A contact that coincides with the centre has
// no slope and counts as consistent.
int slope_consistent3(const bicontact_point* p) {
    const double a = rv_dist(p->centre, p->first);
    const double d = rv_dist(p->centre, p->second);
    if (a < bicontact_tol || d < bicontact_tol) return 1;
    return std::fabs((p->first.z - p->centre.z) / a - (p->second.z - p->centre.z) / d) <= bicontact_slope_tol ? 1 : 0;
}

bicontact_curve* bicontact_curve_new(std::int32_t capacity, int with_flags) {
    return alloc_curve(capacity, with_flags);
}

int bicontact_curve_free(bicontact_curve* c) {
    if (c == nullptr) return 0;
    sys_free(c->points);
    sys_free(c->arc);
    sys_free(c->flags);
    sys_free(c);
    return 0;
}

void bicontact_curve_free_list(bicontact_curve* list) {
    while (list != nullptr) {
        bicontact_curve* next = list->next;
        (void)bicontact_curve_free(list);
        list = next;
    }
}

bicontact_curve* bicontact_curve_new_plain(std::int32_t capacity) { return alloc_curve(capacity, 1); }

// Pushes the copy in front of the given list and returns the new head. Both indices are inclusive,
// and a range of fewer than three points (first 2, last 3, say) is skipped by returning the list
// as it is. A null result leaves the list itself untouched, so the caller should keep its old head
// until the result is checked.
bicontact_curve* bicontact_curve_copy_range(bicontact_curve* list, const bicontact_curve* c,
                                            std::int32_t first, std::int32_t last) {
    if (c == nullptr) return nullptr;
    if (last - first <= 1) return list;
    if (first < 0 || last >= c->count) return nullptr;
    const std::int32_t n = last - first + 1;
    bicontact_curve* copy = alloc_curve(n, c->flags != nullptr ? 1 : 0);
    if (copy == nullptr) return nullptr;
    std::memcpy(copy->points, c->points + first, sizeof(bicontact_point) * n);
    std::memcpy(copy->arc, c->arc + first, sizeof(double) * n);
    if (c->flags != nullptr) std::memcpy(copy->flags, c->flags + first, n);
    copy->count = n;
    copy->aux_a = c->aux_a;
    copy->aux_b = c->aux_b;
    copy->next = list;
    return copy;
}

bicontact_curve* bicontact_curve_copy(bicontact_curve* list, const bicontact_curve* c) {
    if (c == nullptr) return nullptr;
    bicontact_curve* copy = alloc_curve(c->count, c->flags != nullptr ? 1 : 0);
    if (copy == nullptr) return nullptr;
    if (c->count > 0) {
        std::memcpy(copy->points, c->points, sizeof(bicontact_point) * c->count);
        std::memcpy(copy->arc, c->arc, sizeof(double) * c->count);
        if (c->flags != nullptr) std::memcpy(copy->flags, c->flags, c->count);
    }
    copy->count = c->count;
    copy->aux_a = c->aux_a;
    copy->aux_b = c->aux_b;
    copy->next = list;
    return copy;
}

int bicontact_curve_append(bicontact_curve* c, const bicontact_point* p) {
    if (!grow_half(c)) return -1;
    // The parameter is the running length of the tool-centre path, starting at 0, not the length
    // along the contacts.
    const double arc = c->count == 0 ? 0.0 : c->arc[c->count - 1] + tc_dist(c->points[c->count - 1], *p);
    open_gap(c, c->count);
    put(c, c->count - 1, *p, arc, 1);
    return 1;
}

int bicontact_curve_insert(bicontact_curve* c, const bicontact_point* p, std::int32_t index) {
    if (index < 0 || index > c->count) return -1;
    if (!grow_half(c)) return -1;
    double arc = 0.0;
    if (c->count > 0) {
        // In front of the first point the parameter is counted backwards and may become negative.
        // Between two points it is simply the mean of theirs, 5 between 4 and 6, whatever the real
        // distances are; this keeps the order without renumbering the rest.
        if (index == 0) arc = c->arc[0] - tc_dist(c->points[0], *p);
        else if (index == c->count) arc = c->arc[index - 1] + tc_dist(c->points[index - 1], *p);
        else arc = 0.5 * (c->arc[index - 1] + c->arc[index]);
    }
    open_gap(c, index);
    put(c, index, *p, arc, 1);
    return 1;
}

int bicontact_curve_add(bicontact_curve* c, const bicontact_point* p, double s, rif_list* list,
                        int flag) {
    const double d = profile_current_step() * bicontact_claim_step_factor;
    // The counter serves as a clock for the claims: each addition made with a record list gets a
    // new number, which is written into the records it claims.
    if (list != nullptr) ++g_rest_state.claim.add_counter;
    if (!grow_by(c, bicontact_add_grow)) return -1;
    std::int32_t i = 0;
    // Searches from the end, where a growing trace usually adds. The new point goes behind the
    // last one whose parameter is clearly smaller, so it lands in front of an equal one: with
    // parameters 0, 1, 2 and s = 1 the index is 1.
    for (std::int32_t k = c->count - 1; k >= 0; --k) {
        if (c->arc[k] < s - bicontact_tol) {
            i = k + 1;
            break;
        }
    }
    // Works on a copy because bicontact_add_test may exchange the contacts to match the neighbour;
    // the exchanged form is what gets stored.
    bicontact_point np = *p;
    if (list != nullptr && c->count > 0) {
        const bicontact_point* n1 = nullptr;
        const bicontact_point* n2 = nullptr;
        // The test needs the nearest neighbour and the one beyond it, on the side away from the
        // new point. At the end these are the last two points, otherwise the points at i and i +
        // 1, which still have their old indices here.
        if (i >= c->count) {
            n1 = &c->points[c->count - 1];
            n2 = c->count >= 2 ? &c->points[c->count - 2] : nullptr;
        } else {
            n1 = &c->points[i];
            n2 = i + 1 < c->count ? &c->points[i + 1] : nullptr;
        }
        // A refusal here leaves the points as they were. The refusals further down come after the
        // insertion, so there the point remains in the curve and the result only reports the
        // condition.
        if (bicontact_add_test(&np, n1, n2) == 0) return bicontact_refused;
    }
    open_gap(c, i);
    put(c, i, np, s, flag);
    if (list == nullptr) return i;

    int result = i;
    const vec3 tc = np.centre;
    // The scan relies on the records being sorted by centre x: it begins near tc.x - d and ends at
    // the first record at or beyond tc.x + d.
    for (std::int32_t k = rif_list_find(list, tc.x - d); k < list->count; ++k) {
        const bicontact_point& rec = list->points[k];
        if (rec.centre.x >= tc.x + d) break;
        if (rv_dist(rec.centre, tc) > bicontact_claim_radius_factor * d) continue;
        // The stamp is 0 while the record is unclaimed, otherwise the counter value of the
        // addition that last claimed or met it, apart from the dead mark, which is skipped.
        std::int32_t& stamp = list->flags[k];
        if (stamp == rif_flag_dead) continue;
        if (stamp == 0) {
            if (bicontact_bisector_inside(&rec, &np) == 0) continue;
            // A record is passed over only if its contact direction is neither alike nor opposed
            // and it is also too far from the newly made segment. A clearly opposed direction
            // still allows the claim.
            if (bicontact_dirs_agree(&np, &rec, 0) == 0 &&
                bicontact_near_segment(c, i, &rec, bicontact_near_segment_limit) == 0)
                continue;
            stamp = g_rest_state.claim.add_counter;
            g_rest_state.claim.last_claimed = k;
            ++g_rest_state.claim.claimed;
            if (g_cfg_block.show_areas != 0) profile_show_segment(&rec.first, &rec.second);
        } else if (k != g_rest_state.claim.last_claimed &&
                   std::abs(g_rest_state.claim.add_counter - stamp) >= bicontact_claim_age) {
            // This record was claimed at least bicontact_claim_age additions ago, so the trace has
            // come back to ground already covered. The age condition keeps the records just
            // claimed by the preceding points from stopping the trace.
            if (bicontact_bisector_inside(&rec, &np) == 0) continue;
            const int agree = bicontact_dirs_agree(&np, &rec, 0);
            if (agree == 1 || (agree == -1 && bicontact_near_polyline(c, &np) != 0)) {
                stamp = g_rest_state.claim.add_counter;
                result = bicontact_refused;
            }
        }
    }
    // Detects a trace that closes on itself. A new last point is compared with the second point, a
    // new first point with the last but one; coming within 2 d reports a refusal although the
    // point has been stored.
    if (c->count >= bicontact_close_min_points) {
        if (i == c->count - 1 && tc_dist(c->points[i], c->points[1]) < 2.0 * d) result = bicontact_refused;
        else if (i == 0 && tc_dist(c->points[0], c->points[c->count - 2]) < 2.0 * d)
            result = bicontact_refused;
    }
    return result;
}

int bicontact_curve_extend(bicontact_curve* c, const bicontact_point* p, int at_end) {
    if (c->count == 0) return -1;
    // Grows by exactly one slot, unlike the append and insert functions, which reserve extra room.
    if (!grow_to(c, c->count + 1)) return -1;
    if (at_end != 0) {
        const double arc = c->arc[c->count - 1] + tc_dist(c->points[c->count - 1], *p);
        open_gap(c, c->count);
        put(c, c->count - 1, *p, arc, 1);
    } else {
        const double arc = c->arc[0] - tc_dist(c->points[0], *p);
        open_gap(c, 0);
        put(c, 0, *p, arc, 1);
    }
    return 1;
}

int bicontact_curve_extend_to(bicontact_curve* c, const vec3* position, int at_end) {
    if (c->count == 0) return -1;
    // The end point is copied and moved as a rigid whole, so the added point keeps the contact
    // offsets of the old end and only its position changes.
    bicontact_point q = c->points[at_end != 0 ? c->count - 1 : 0];
    const vec3 shift = rv_sub(*position, q.centre);
    q.first = rv_add(q.first, shift);
    q.second = rv_add(q.second, shift);
    q.centre = *position;
    return bicontact_curve_extend(c, &q, at_end);
}

void bicontact_curve_lengths(bicontact_curve* c) {
    if (c == nullptr || c->count == 0) return;
    c->arc[0] = 0.0;
    for (std::int32_t i = 1; i < c->count; ++i) c->arc[i] = c->arc[i - 1] + tc_dist(c->points[i - 1], c->points[i]);
}

void bicontact_list_lengths(bicontact_curve* list) {
    for (; list != nullptr; list = list->next) bicontact_curve_lengths(list);
}

double bicontact_curve_length(const bicontact_curve* c) {
    // Summed from the tool centres instead of read from the parameters, which may be means or
    // values chosen by the caller of bicontact_curve_add.
    double l = 0.0;
    for (std::int32_t i = 1; i < c->count; ++i) l += tc_dist(c->points[i - 1], c->points[i]);
    return l;
}

// Squeezes out the points whose flag is 0 and keeps the order of the others. Parameters are
// carried over, not recomputed, so gaps remain where points were dropped. Curves without flags are
// left alone.
void bicontact_curve_compact(bicontact_curve* c) {
    if (c->flags == nullptr) return;
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < c->count; ++i) {
        if (c->flags[i] == 0) continue;
        c->points[n] = c->points[i];
        c->arc[n] = c->arc[i];
        c->flags[n] = c->flags[i];
        ++n;
    }
    c->count = n;
}

void bicontact_curve_reverse(bicontact_curve* c) {
    std::reverse(c->points, c->points + c->count);
    if (c->flags != nullptr) std::reverse(c->flags, c->flags + c->count);
    // Running the curve the other way exchanges its left and right sides, so the contacts are
    // swapped to keep each on the same side of the direction of travel.
    for (std::int32_t i = 0; i < c->count; ++i) contact_swap(&c->points[i]);
}

int bicontact_curve_point_at(const bicontact_curve* c, double s, vec3* out) {
    if (c->count == 0) return -1;
    // The parameters must ascend for this range check and the search below. Values up to the
    // tolerance outside the range are accepted and clamped to the end points.
    if (s < c->arc[0] - bicontact_tol || s > c->arc[c->count - 1] + bicontact_tol) return -1;
    if (c->count == 1) {
        *out = c->points[0].centre;
        return 1;
    }
    std::int32_t i = 1;
    while (i < c->count - 1 && c->arc[i] < s) ++i;
    const double span = c->arc[i] - c->arc[i - 1];
    // With parameters 0, 4, 10 and s = 7 the second segment is taken, its span is 6 and f is 0.5.
    // A span of almost nothing gives the segment's start instead of a division by zero.
    const double f = std::fabs(span) < bicontact_tol ? 0.0 : std::clamp((s - c->arc[i - 1]) / span, 0.0, 1.0);
    *out = rv_add(c->points[i - 1].centre, rv_scale(rv_sub(c->points[i].centre, c->points[i - 1].centre), f));
    return 1;
}

double bicontact_curve_nearest(const bicontact_curve* c, const vec3* p, vec3* nearest,
                               std::int32_t* segment) {
    // A curve with fewer than two points returns 0 and leaves the outputs unset. That looks like a
    // hit at distance 0, so callers have to check the count themselves.
    if (c->count < 2) return 0.0;
    double best = -1.0;
    for (std::int32_t i = 1; i < c->count; ++i) {
        vec3 q{};
        const double dd = rv_segment_nearest(c->points[i - 1].centre, c->points[i].centre, *p, &q);
        if (best < 0.0 || dd < best) {
            best = dd;
            if (nearest != nullptr) *nearest = q;
            if (segment != nullptr) *segment = i - 1;
        }
    }
    return best;
}

double bicontact_curve_nearest_segment(const bicontact_curve* c, const seg3* s, vec3* nearest) {
    if (c->count < 2) return 0.0;
    double best = -1.0;
    for (std::int32_t i = 1; i < c->count; ++i) {
        vec3 p{}, q{};
        const vec3 a{s->x1, s->y1, s->z1}, b{s->x2, s->y2, s->z2};
        const double dd = seg3_seg3_dist(&a, &b, &c->points[i - 1].centre, &c->points[i].centre, &p, &q);
        if (best < 0.0 || dd < best) {
            best = dd;
            if (nearest != nullptr) *nearest = q;
        }
    }
    return best;
}

int bicontact_tc_direction(const bicontact_curve* c, std::int32_t a, std::int32_t b, vec3* out) {
    if (a < 0 || b < 0 || a >= c->count || b >= c->count) return -1;
    return rv_unit(rv_sub(c->points[a].centre, c->points[b].centre), out) ? 1 : -1;
}

int bicontact_end_direction(const bicontact_curve* c, std::int32_t index, vec3* out) {
    if (c->count < 2 || index < 0 || index >= c->count) return -1;
    // Uses the segment that leaves the point, or for the last point the one that arrives at it.
    // The direction therefore points towards rising indices at both ends: of five points, index 0
    // uses 0 to 1 and index 4 uses 3 to 4.
    const std::int32_t k = index + 1 < c->count ? index + 1 : c->count - 1;
    return bicontact_tc_direction(c, k, k - 1, out);
}

int bicontact_contact_dirs(const bicontact_point* p, vec3* u1, vec3* u2) {
    vec3 a{}, b{};
    if (!rv_unit(rv_sub(p->first, p->centre), &a) || !rv_unit(rv_sub(p->second, p->centre), &b)) return -1;
    *u1 = a;
    *u2 = b;
    return 1;
}

// The second offset takes its direction from the second contact but its length from the first, so
// both results are equally long even if the stored contacts are not equally far from the centre.
int bicontact_contact_offsets(const bicontact_point* p, vec3* a, vec3* b) {
    const vec3 oa = rv_sub(p->first, p->centre);
    vec3 ub{};
    if (rv_len(oa) < bicontact_tol || !rv_unit(rv_sub(p->second, p->centre), &ub)) return -1;
    *a = oa;
    *b = rv_scale(ub, rv_len(oa));
    return 1;
}

int bicontact_contact_offsets_xy(vec3* a, const bicontact_point* p, vec3* b) {
    // The radius is the full 3D distance to the first contact, while the directions are
    // horizontal. A contact straight above or below the centre has no horizontal direction and
    // makes the call fail.
    const double r = rv_dist(p->first, p->centre);
    vec3 ua{}, ub{};
    if (r < bicontact_tol || !rv_unit_xy(rv_sub(p->first, p->centre), &ua) ||
        !rv_unit_xy(rv_sub(p->second, p->centre), &ub))
        return -1;
    *a = rv_scale(ua, r);
    *b = rv_scale(ub, r);
    return 1;
}

int bicontact_curve_output(const bicontact_curve* c) {
    if (c->count == 0) return 0;
    std::vector<vec3> centres;
    if (!capacity_reserve(centres, static_cast<std::size_t>(c->count))) return -1;
    for (std::int32_t i = 0; i < c->count; ++i) centres.push_back(c->points[i].centre);
    return nc_output_contour(centres.data(), c->count, "", "", "");
}

void bicontact_claim_mark() { g_rest_state.claim.mark = g_rest_state.claim.add_counter; }

// Undoes the claims made since bicontact_claim_mark. With the mark at 12 and the counter at 15,
// stamps 13 to 15 go back to 0, stamp 12 stays, and the counter returns to 12 so that the numbers
// can be used again.
void bicontact_claim_release(rif_list* list) {
    if (list != nullptr) {
        for (std::int32_t k = 0; k < list->count; ++k) {
            if (list->flags[k] > g_rest_state.claim.mark) {
                list->flags[k] = 0;
                --g_rest_state.claim.claimed;
            }
        }
    }
    g_rest_state.claim.add_counter = g_rest_state.claim.mark;
}

bicontact_claim_state bicontact_claim_get() { return g_rest_state.claim; }
// Restarts the counters only. Stamps already written into a record list stay there and would be
// compared with the restarted counter.
void bicontact_claim_reset() { g_rest_state.claim = bicontact_claim_state{0, 0, 0, -1}; }

int bicontact_dirs_agree(bicontact_point* p, const bicontact_point* q, int may_swap) {
    vec3 a{}, b{};
    // If either point has no horizontal contact direction, the cosine stays at 1 and the two count
    // as agreeing.
    double d = 1.0;
    if (contact_dir_xy(*p, &a) && contact_dir_xy(*q, &b)) d = rv_dot(a, b);
    if (d < bicontact_dirs_opposite_cos) {
        // The contacts of p are exchanged only when the caller allows it, the directions are
        // strongly opposed and both contacts have a similar slope; the cosine then changes sign.
        // Otherwise opposed directions give -1, and 0 means neither alike nor opposed.
        if (may_swap != 0 && d < bicontact_dirs_swap_cos && slope_consistent3(p) != 0) {
            contact_swap(p);
            d = -d;
        } else {
            return -1;
        }
    }
    return d >= bicontact_dirs_same_cos ? 1 : 0;
}

int bicontact_add_test(bicontact_point* p, const bicontact_point* neighbour,
                       const bicontact_point* second) {
    const double w1 = width(*p), w2 = width(*neighbour);
    // A width more than three times the other is taken as a jump to a different place, but only
    // while the profile's own contact width is below the minimum.
    if (std::max(w1, w2) > 3.0 * std::min(w1, w2) && profile_contact_width() < bicontact_width_jump_min) return 0;
    if (bicontact_dirs_agree(p, neighbour, 1) <= 0) return 0;
    if (second == nullptr) return 1;
    // On a height step of at least the distance from centre to contact, the plan direction is not
    // judged and the point is accepted.
    if (std::fabs(p->centre.z - neighbour->centre.z) >= rv_dist(p->centre, p->first)) return 1;
    vec3 a{}, b{};
    if (!rv_unit_xy(rv_sub(p->centre, neighbour->centre), &a) ||
        !rv_unit_xy(rv_sub(neighbour->centre, second->centre), &b))
        return 1;
    // Refuses a turn of more than 60 degrees in plan: a right angle gives 0 and is refused, a turn
    // of 45 degrees gives about 0.71 and passes.
    return rv_dot(a, b) < 0.5 ? 0 : 1;
}

int bicontact_bisector_inside(const bicontact_point* a, const bicontact_point* b) {
    // The test is made both ways round, and one success is enough. A degenerate point in the first
    // pass ends the test at once with 0.
    for (int pass = 0; pass < 2; ++pass) {
        const bicontact_point* x = pass == 0 ? a : b;
        const bicontact_point* y = pass == 0 ? b : a;
        vec3 x1{}, x2{}, y1{}, y2{}, axis{}, bis{};
        if (bicontact_contact_dirs(x, &x1, &x2) < 0 || bicontact_contact_dirs(y, &y1, &y2) < 0) return 0;
        if (bicontact_axis(x, &axis) < 0) return 0;
        if (!rv_unit(rv_add(y1, y2), &bis)) return 0;
        if (plane_point_unit_dir(&x->centre, &axis, &bis) < 0) return 0;
        const double opening = acos_clamped(rv_dot(x1, x2));
        // The bisector lies between the contact directions when it is closer to each than they are
        // to one another. With an opening of 90 degrees, angles of 30 and 60 pass, while 20 and
        // 110 fail.
        if (acos_clamped(rv_dot(bis, x1)) < opening && acos_clamped(rv_dot(bis, x2)) < opening) return 1;
    }
    return 0;
}

int bicontact_points_crossed(const bicontact_point* p, const bicontact_point* q) {
    // Measures how far the second contact of a lies along b's line from first to second contact.
    // Less than a quarter of b's width, or behind its first contact, counts as crossed: for width
    // 8 the limit is 2.
    const auto below = [](const bicontact_point& a, const bicontact_point& b) {
        const double w = width(b);
        const vec3 axis = rv_scale(rv_sub(b.second, b.first), 1.0 / w);
        return rv_dot(rv_sub(a.second, b.first), axis) < 0.25 * w;
    };
    // Must come before the lambda is used, since that divides by the width.
    if (width(*p) < bicontact_tol || width(*q) < bicontact_tol) return 0;
    return below(*p, *q) || below(*q, *p) ? 1 : 0;
}

int bicontact_near_polyline(const bicontact_curve* c, const bicontact_point* p) {
    for (std::int32_t i = 1; i < c->count; ++i)
        if (seg_dist_xy(p->centre, c->points[i - 1].centre, c->points[i].centre) <= bicontact_near_polyline_dist) return 1;
    return 0;
}

int bicontact_near_segment(const bicontact_curve* c, std::int32_t index, const bicontact_point* record,
                           double limit) {
    // The segment is the one ending at index, so a point at the front of the curve has none and
    // gives 0.
    if (index <= 0 || index >= c->count) return 0;
    return seg_dist_xy(record->centre, c->points[index - 1].centre, c->points[index].centre) <= limit ? 1 : 0;
}

int bicontact_turns_back(const vec3* a, const vec3* b, const vec3* c) {
    vec3 u{}, v{};
    // Both directions follow the travel from c over b to a, so a negative product means a turn of
    // more than 90 degrees. Coinciding points do not count as a turn.
    if (!rv_unit(rv_sub(*a, *b), &u) || !rv_unit(rv_sub(*b, *c), &v)) return 0;
    return rv_dot(u, v) < -bicontact_tol ? 1 : 0;
}

int bicontact_widths_similar(const bicontact_point* a, const bicontact_point* b) {
    const double wa = width(*a), wb = width(*b);
    // A factor of exactly two still counts as similar, so widths 4 and 2 give 1.
    return 2.0 * wb < wa || wb > 2.0 * wa ? 0 : 1;
}

void bicontact_curve_shift(bicontact_curve* c, double x) {
    for (std::int32_t i = 0; i < c->count; ++i) {
        vec3 u1{}, u2{}, dir{};
        // The centre moves along the bisector of the contact directions, towards the contacts for
        // a positive x. Points whose contact directions cancel out have no bisector and stay where
        // they are. Contacts and parameters are not changed.
        if (bicontact_contact_dirs(&c->points[i], &u1, &u2) < 0 || !rv_unit(rv_add(u1, u2), &dir)) continue;
        c->points[i].centre = rv_add(c->points[i].centre, rv_scale(dir, x));
    }
}

void bicontact_curve_drop_jumps(bicontact_curve* c, double limit) {
    if (c->flags == nullptr) return;
    for (;;) {
        bool any = false;
        for (std::int32_t i = 1; i < c->count; ++i) {
            const double dz = c->points[i].centre.z - c->points[i - 1].centre.z;
            if (std::fabs(dz) <= limit) continue;
            // The higher point of the pair is dropped. For heights 0, 5, 0 and a limit of 1 both
            // steps mark the middle point.
            c->flags[dz > 0.0 ? i : i - 1] = 0;
            any = true;
        }
        if (!any) return;
        // Removing points creates new neighbours that may again differ too much in height, so the
        // check repeats until a pass finds nothing. Every repeated pass removes at least one
        // point, which guarantees an end.
        bicontact_curve_compact(c);
    }
}

int bicontact_curve_trim_steep_ends(bicontact_curve* c) {
    if (c->flags == nullptr || c->count < 2) return 0;
    const auto steep = [&](std::int32_t a, std::int32_t b, bool* zero) {
        const double l = tc_dist(c->points[a], c->points[b]);
        *zero = l < bicontact_tol;
        // The height difference over the 3D length is the sine of the slope: a rise of 3 over a
        // length of 5 gives 0.6. Coinciding centres have no slope and are reported through zero.
        return !*zero && std::fabs(c->points[b].centre.z - c->points[a].centre.z) / l >= bicontact_steep_sin;
    };
    int removed = 0;
    std::int32_t first = 0;
    // Steps without length are passed over, neither removed nor ending the search; the first step
    // that is not steep ends it. If the whole curve is steep, first reaches the last point, which
    // is kept.
    for (; first + 1 < c->count; ++first) {
        bool zero = false;
        if (steep(first, first + 1, &zero)) {
            c->flags[first] = 0;
            removed = 1;
        } else if (!zero) {
            break;
        }
    }
    // Stops above first, so the two trims cannot overlap and at least one point is left.
    for (std::int32_t i = c->count - 1; i > first; --i) {
        bool zero = false;
        if (steep(i - 1, i, &zero)) {
            c->flags[i] = 0;
            removed = 1;
        } else if (!zero) {
            break;
        }
    }
    if (removed != 0) bicontact_curve_compact(c);
    return removed;
}

int bicontact_curve_opening_jump(const bicontact_curve* c) {
    for (std::int32_t i = 1; i < c->count; ++i) {
        vec3 a0{}, a1{}, u1{}, u2{}, v1{}, v2{};
        if (bicontact_axis(&c->points[i - 1], &a0) < 0 || bicontact_axis(&c->points[i], &a1) < 0) continue;
        // Opening angles are compared only where both points lie in nearly parallel contact
        // planes; elsewhere a change in angle may come from the turning plane alone.
        if (rv_dot(a0, a1) < bicontact_axis_cos_10deg) continue;
        if (bicontact_contact_dirs(&c->points[i - 1], &u1, &u2) < 0 ||
            bicontact_contact_dirs(&c->points[i], &v1, &v2) < 0)
            continue;
        if (std::fabs(acos_clamped(rv_dot(u1, u2)) - acos_clamped(rv_dot(v1, v2))) > bicontact_opening_jump) return 1;
    }
    return 0;
}

void bicontact_curve_orient_contacts(bicontact_curve* c) {
    for (std::int32_t i = 1; i < c->count; ++i) {
        vec3 a0{}, a1{};
        if (bicontact_axis(&c->points[i - 1], &a0) < 0 || bicontact_axis(&c->points[i], &a1) < 0) continue;
        // An axis turned by 120 degrees or more signals exchanged contacts. As the previous point
        // has already been corrected, the orientation of the first point is carried along the
        // curve.
        if (rv_dot(a0, a1) <= -0.5 && slope_consistent3(&c->points[i]) != 0) contact_swap(&c->points[i]);
    }
}

void bicontact_list_align_contacts(bicontact_curve* list) {
    for (bicontact_curve* c = list; c != nullptr; c = c->next) {
        for (std::int32_t i = 1; i < c->count; ++i) {
            const vec3 d0 = rv_sub(c->points[i - 1].second, c->points[i - 1].first);
            const vec3 d1 = rv_sub(c->points[i].second, c->points[i].first);
            // Without a contact direction there is nothing to carry the orientation on with, so
            // the rest of this curve is left as it is and the next curve is taken.
            if (rv_len(d0) < bicontact_tol || rv_len(d1) < bicontact_tol) break;
            if (rv_dot(d0, d1) < 0.0) contact_swap(&c->points[i]);
        }
    }
}

int bicontact_curve_has_crossed(const bicontact_curve* c) {
    for (std::int32_t i = 1; i < c->count; ++i)
        if (bicontact_points_crossed(&c->points[i], &c->points[i - 1]) != 0) return 1;
    return 0;
}

int bicontact_curve_move_crossed(bicontact_curve* a, bicontact_curve* b) {
    if (a->flags == nullptr || a->count < 2) return 1;
    // Index of the last point that stays in a, against which later points are compared. The first
    // point always stays.
    std::int32_t kept = 0;
    bool moving = false;
    for (std::int32_t i = 1; i < a->count; ++i) {
        const bicontact_point& p = a->points[i];
        bool move = false;
        if (moving) {
            // Once a run is moving it continues as long as the points do not cross the last one in
            // b. When one does, the run ends and the point is compared with the kept point of a
            // like any other.
            move = !(b->count > 0 && bicontact_points_crossed(&p, &b->points[b->count - 1]) != 0);
            if (!move) moving = false;
        }
        if (!move && !moving && bicontact_points_crossed(&p, &a->points[kept]) != 0) move = true;
        if (move) {
            const double s = b->count == 0 ? 0.0 : b->arc[b->count - 1] + tc_dist(b->points[b->count - 1], p);
            // Without a record list this addition makes no claims and skips the neighbour test, so
            // only lack of memory can make it fail. Points moved before such a failure remain in
            // b.
            if (bicontact_curve_add(b, &p, s, nullptr, 1) < 0) return -1;
            a->flags[i] = 0;
            moving = true;
        } else {
            kept = i;
        }
    }
    bicontact_curve_compact(a);
    return 1;
}

int bicontact_curve_rotate_closed(bicontact_curve* c) {
    const std::int32_t n = c->count;
    if (n < 3) return -1;
    std::vector<double> cosv;
    if (!capacity_reserve(cosv, static_cast<std::size_t>(n))) return -1;
    for (std::int32_t i = 0; i < n; ++i) {
        const vec3& prev = c->points[(i + n - 1) % n].centre;
        const vec3& here = c->points[i].centre;
        const vec3& next = c->points[(i + 1) % n].centre;
        vec3 u{}, v{};
        // The cosine of the turn at each point, with indices wrapping round the closed curve. The
        // value -2 lies below any real cosine, and only positive ones are candidates below, so
        // points with a zero-length step are never chosen.
        cosv.push_back(rv_unit(rv_sub(here, prev), &u) && rv_unit(rv_sub(next, here), &v) ? rv_dot(u, v) : -2.0);
    }
    std::int32_t best = -1;
    for (std::int32_t i = 0; i < n; ++i)
        if (cosv[i] > 0.0 && (best < 0 || cosv[i] > cosv[best])) best = i;
    // No point turns by less than 90 degrees, so there is no straight enough place to start from.
    if (best < 0) return -1;
    const double m = cosv[best];
    // Widens the straightest point to the run of nearly equal neighbours and starts in its middle,
    // away from the corners. Cosines 0.2, 1, 1, 1, 0.2 give a run from 1 to 3 and k = 2. The run
    // is not followed across the array's ends.
    std::int32_t lo = best, hi = best;
    while (lo > 0 && std::fabs(cosv[lo - 1] - m) <= bicontact_rotate_run_tol) --lo;
    while (hi + 1 < n && std::fabs(cosv[hi + 1] - m) <= bicontact_rotate_run_tol) ++hi;
    const std::int32_t k = (lo + hi) / 2;
    std::rotate(c->points, c->points + k, c->points + n);
    std::rotate(c->arc, c->arc + k, c->arc + n);
    if (c->flags != nullptr) std::rotate(c->flags, c->flags + k, c->flags + n);
    c->points[n - 1] = c->points[0];
    return 1;
}

}  // namespace tarnwick
