// Robust contour offset: route choice, step halving and the repeat with a smaller distance.
// Every step works on copies, so a failed attempt (which may have cleaned its chain) leaves the
// working copy as it was for the smaller steps.
#include "curves/offset_robust.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "curves/chain2_offset.h"
#include "curves/offset2d.h"
#include "geom/seg2geom.h"

namespace tarnwick {
namespace {

// The calls made so far: the first call is call 1.
constinit int g_robust_calls = 0;

// Compares x and y separately, so the ends may lie up to tol times the square root of two apart;
// ends_distance measures the straight distance instead. Both read chain[0] and chain[n - 1] and
// need n of at least 1.
bool ends_within(const seg2* chain, int n, double tol) {
    return std::fabs(chain[0].x1 - chain[n - 1].x2) < tol && std::fabs(chain[0].y1 - chain[n - 1].y2) < tol;
}

double ends_distance(const seg2* chain, int n) {
    return std::hypot(chain[0].x1 - chain[n - 1].x2, chain[0].y1 - chain[n - 1].y2);
}

// Sums the edges as an open polyline: a closing edge counts only when the first point is repeated
// at the end, and fewer than two points give 0.
double points_length(const pt2* pts, int n) {
    double sum = 0.0;
    for (int i = 1; i < n; ++i) sum += vec2_dist(&pts[i - 1], &pts[i]);
    return sum;
}

// chain2_offset of a copy of the chain (the offset cleans its input on retries).
int chain_offset_copy(const seg2* chain, int n, double dist, seg2* out, int capacity, int side) {
    std::vector<seg2> copy;
    try {
        copy.assign(chain, chain + n);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return chain2_offset(copy.data(), n, dist, out, side, capacity);
}

}  // namespace

int contour_offset_robust_calls() { return g_robust_calls; }

int chain2_short_lead_count(int n, const seg2* chain, double dist) {
    double sum = 0.0;
    int k = 0;
    for (int i = 0; i < n; ++i) {
        // The sum is cumulative, so the limit applies to the whole lead, not to single segments.
        // With dist 10 the limit is 3: lengths 1, 1.5, 1 give sums 1, 2.5, 3.5 and the result is
        // 2.
        sum += std::hypot(chain[i].x2 - chain[i].x1, chain[i].y2 - chain[i].y1);
        // The negated test also stops at a NaN sum, which a plain >= would let through.
        if (!(sum < robust_short_lead_factor * dist)) break;
        ++k;
    }
    return k;
}

int offset_extra_loops_large(int d, const pt2* points, pt2_stack* stack) {
    double extra = 0.0;
    if (stack != nullptr) {
        // Walks the nodes without popping them, because the lengths are needed before the clear
        // below frees the arrays. With a result of length 100, loops of 25 and 20 add up to 45,
        // which is over 40 and returns 1.
        for (const pt2_stack_node* node = stack->top; node != nullptr; node = node->next) {
            extra += points_length(node->points, node->count);
        }
    }
    pt2_stack_clear(stack);
    return extra > robust_extra_loop_ratio * points_length(points, d) ? 1 : 0;
}

void bnd_debug_write(int n, double dist, int side, const char* file_name, const seg2* chain) {
    if (file_name == nullptr || chain == nullptr || n < 1) return;
    std::FILE* f = std::fopen(file_name, "w");
    if (f == nullptr) return;
    std::fprintf(f, "**BND %d %.6lf\n", side, dist);
    std::fprintf(f, "X%.6lf Y%.6lf Z0\n", chain[0].x1, chain[0].y1);
    // The start of the first segment plus the end of each one makes n + 1 points; this describes
    // the chain fully only when consecutive segments join.
    for (int i = 0; i < n; ++i) std::fprintf(f, "X%.6lf Y%.6lf Z0\n", chain[i].x2, chain[i].y2);
    std::fprintf(f, "**END\n");
    std::fclose(f);
}

int contour_offset_polygon_step(int m, const seg2* chain, double dist, seg2* out, int capacity, int side) {
    if (m < 1) return -1;
    std::vector<pt2> points;
    std::vector<pt2> result;
    try {
        points.resize(static_cast<std::size_t>(m) + 1);
        result.resize(3 * static_cast<std::size_t>(m) + 10);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (int i = 0; i < m; ++i) points[static_cast<std::size_t>(i)] = pt2{chain[i].x1, chain[i].y1};
    // The m segments become m + 1 points, the last being the chain's own end. For a closed chain
    // it nearly repeats the first point.
    points[static_cast<std::size_t>(m)] = pt2{chain[m - 1].x2, chain[m - 1].y2};
    pt2_stack* stack = pt2_stack_new();
    if (stack == nullptr) return -1;
    int d = pts_offset_closed(points.data(), m + 1, result.data(), static_cast<int>(result.size()), dist, side, stack);
    // The loops are judged only when a result exists. Turning the count into -2 makes the step
    // fail, so contour_offset_halving tries smaller distances; shorter loops are simply discarded.
    if (stack->top != nullptr && d > 0 && offset_extra_loops_large(d, result.data(), stack) != 0) d = -2;
    pt2_stack_free(stack);
    if (d <= 0) return d;
    if (d - 1 > capacity) return -1;
    // The d result points are joined pairwise, giving d - 1 segments, so a single point yields 0
    // and counts as a failed step.
    for (int i = 0; i + 1 < d; ++i) {
        const pt2& p = result[static_cast<std::size_t>(i)];
        const pt2& q = result[static_cast<std::size_t>(i) + 1];
        out[i] = seg2{p.x, p.y, q.x, q.y};
    }
    return d - 1;
}

int contour_offset_step(seg2* work, int* m, int capacity, int side, double dist) {
    const int n = *m;
    if (n <= 1) return -1;
    // Scratch room may exceed the caller's capacity, since chain2_work_min is a floor for short
    // chains. The count is therefore checked against capacity before anything is copied back.
    const long long room = std::max(static_cast<long long>(robust_room_factor) * n,
                                    std::max(3LL * n, static_cast<long long>(chain2_work_min)));
    if (room > INT32_MAX) return -1;
    std::vector<seg2> out;
    try {
        out.resize(static_cast<std::size_t>(room));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const int out_room = static_cast<int>(room);
    const int o = contour2_orientation(work, n);
    const bool closed = ends_within(work, n, robust_closed_tol);
    // Side 1 is left of travel, so a side equal to the orientation points into a closed contour.
    // There loops can collapse or split, which the polygon route traces; the other cases use the
    // segment chain.
    int r = closed && side == o ? contour_offset_polygon_step(n, work, dist, out.data(), out_room, side)
                                : chain_offset_copy(work, n, dist, out.data(), out_room, side);
    if (r <= 0 && !closed) {
        // An open chain gets a second try without its short leading segments. With k of 0 the same
        // call would be repeated, and with k equal to n nothing would be left to offset.
        const int k = chain2_short_lead_count(n, work, dist);
        if (k > 0 && k < n) r = chain_offset_copy(work + k, n - k, dist, out.data(), out_room, side);
    }
    // A result that outgrows the working copy is refused like a failed step.
    if (r <= 0 || r > capacity) return -1;
    // Work and the count change only here, after all checks, which lets the halving retry from the
    // same chain.
    std::copy(out.begin(), out.begin() + r, work);
    *m = r;
    return r;
}

int contour_offset_halving(seg2* work, int* m, int capacity, int side, double dist, double minstep) {
    const int r = contour_offset_step(work, m, capacity, side, dist);
    if (r > 0) return r;
    // With dist 8 and minstep 0.25 the tries go 8, 4, 2, 1, 0.5, 0.25; the next half, 0.125, is
    // below the limit and ends the recursion. The small slack keeps rounding from refusing the
    // last allowed step.
    const double half = dist * 0.5;
    if (half < minstep - 0.00001) return -1;
    // The second half starts from the chain the first half produced, so the two add up to dist. If
    // only the second fails, work and m stay partly offset, and the caller must discard them, as
    // contour_offset_robust does.
    if (contour_offset_halving(work, m, capacity, side, half, minstep) <= 0) return -1;
    const int second = contour_offset_halving(work, m, capacity, side, half, minstep);
    return second > 0 ? second : -1;
}

int contour_offset_robust(const seg2* chain, int n, double dist, seg2* out, int side) {
    // Counted before the argument checks, so refused calls also advance the number that
    // robust_debug_call is compared with.
    ++g_robust_calls;
    if (chain == nullptr || out == nullptr || n < 1) return -1;
    // Closure is judged against the offset distance here, not robust_closed_tol, and is compared
    // with the same test on the result.
    const bool near = ends_distance(chain, n) < dist;
    if (g_robust_calls == robust_debug_call) bnd_debug_write(n, dist, side, "problem.bnd", chain);
    if (n <= 1) return -1;
    const long long room = static_cast<long long>(robust_room_factor) * n;
    if (room > INT32_MAX) return -1;
    std::vector<seg2> work;
    try {
        work.resize(static_cast<std::size_t>(std::max(room, static_cast<long long>(chain2_work_min))));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // The buffer may be larger than 4 n, but the capacity handed down stays at 4 n because that is
    // all the room out is required to have.
    const int capacity = static_cast<int>(room);
    std::copy(chain, chain + n, work.begin());
    int m = n;
    int r = contour_offset_halving(work.data(), &m, capacity, side, dist, dist * robust_min_step_factor);
    if (r < 1) return -1;
    const bool closed_after = near && ends_distance(work.data(), m) < dist;
    // A repeat runs when a nearly closed input came out open, or when too many segments vanished:
    // 36 segments reduced to 10 repeat because 36 > 35, while 35 do not. The distance must exceed
    // 0.01 so that the smaller one stays positive.
    if (dist > robust_retry_shrink && (near != closed_after || n > robust_lost_factor * r)) {
        // The first attempt has overwritten work and m, so both are reset from the input. The
        // second result is taken without another closure or count test.
        std::copy(chain, chain + n, work.begin());
        m = n;
        const double smaller = dist - robust_retry_shrink;
        r = contour_offset_halving(work.data(), &m, capacity, side, smaller, smaller * robust_min_step_factor);
        if (r < 1) return -1;
    }
    std::copy(work.begin(), work.begin() + m, out);
    return r;
}

}  // namespace tarnwick
