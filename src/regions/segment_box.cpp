// Segment and box relation by region codes and corner cross signs.
//
// With s(K) = (q.y - p.y)(K.x - p.x) - (q.x - p.x)(K.y - p.y) = n . (K - p), n = (dy, -dx), the
// segment pq misses the box exactly when every corner lies strictly on one side of its line.
// When the ends lie beyond two adjacent sides (or one beyond a side and one beyond the opposite
// corner region), only the corner K between them can lie on the far side: the box is
// K + (a u, b v) for a, b >= 0 with (u, v) pointing into the box, and for these pairs of regions
// both n.(u, 0) and n.(0, v) have the sign of n.(u, v) (never 0), so the whole box lies strictly
// on one side exactly when s(K) has that sign. For ends in opposite corner regions the first
// corner tested tells on which side the line passes, and the corner that comes closest to the
// line from that side decides.
#include "regions/segment_box.h"

namespace tarnwick {

namespace {

constexpr std::uint32_t region_lb = box_region_left | box_region_below;
constexpr std::uint32_t region_rb = box_region_right | box_region_below;
constexpr std::uint32_t region_lt = box_region_left | box_region_above;
constexpr std::uint32_t region_rt = box_region_right | box_region_above;

struct corner {
    double x, y;
    double u, v;          // direction into the box
    std::uint32_t touch;  // relation code of a segment touching only this corner
    std::uint32_t s_pos;  // side crossed by a segment from this corner's region when s > 0
    std::uint32_t s_neg;  // ... and when s < 0
};

struct corners {
    corner lb, rb, lt, rt;
};

corners box_corners(const double box[4]) {
    return corners{
        {box[0], box[1], 1.0, 1.0, box_touch_left_bottom, box_side_left, box_side_bottom},
        {box[2], box[1], -1.0, 1.0, box_touch_right_bottom, box_side_bottom, box_side_right},
        {box[0], box[3], 1.0, -1.0, box_touch_left_top, box_side_top, box_side_left},
        {box[2], box[3], -1.0, -1.0, box_touch_right_top, box_side_right, box_side_top},
    };
}

double cross_at(const double* p, const double* q, const corner& k) {
    return (q[1] - p[1]) * (k.x - p[0]) - (q[0] - p[0]) * (k.y - p[1]);
}

int sign(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

// The side through which the segment from end e towards end o crosses the boundary (or the
// sides e lies on when it is in the box).
std::uint32_t end_sides(const double box[4], const corners& c, const double* e, std::uint32_t r,
                        const double* o) {
    const corner* k = nullptr;
    switch (r) {
        case 0: {
            std::uint32_t bits = 0;
            if (e[0] == box[0]) bits |= box_side_left;
            if (e[0] == box[2]) bits |= box_side_right;
            if (e[1] == box[1]) bits |= box_side_bottom;
            if (e[1] == box[3]) bits |= box_side_top;
            return bits;
        }
        case box_region_left:
            return box_side_left;
        case box_region_right:
            return box_side_right;
        case box_region_below:
            return box_side_bottom;
        case box_region_above:
            return box_side_top;
        case region_lb:
            k = &c.lb;
            break;
        case region_rb:
            k = &c.rb;
            break;
        case region_lt:
            k = &c.lt;
            break;
        default:
            k = &c.rt;
            break;
    }
    const int s = sign(cross_at(e, o, *k));
    if (s > 0) return k->s_pos;
    if (s < 0) return k->s_neg;
    return k->s_pos | k->s_neg;
}

// Decision for ends beyond two different sides, separated by corner k: 0 misses, 1 meets,
// 2 touches the box only at k.
int meets_through(const double* p, const double* q, const corner& k) {
    const double s = cross_at(p, q, k);
    if (s == 0.0) return 2;
    const double nq = (q[1] - p[1]) * k.u - (q[0] - p[0]) * k.v;
    return (s > 0.0) == (nq > 0.0) ? 0 : 1;
}

// Ends in opposite corner regions: `first` tells on which side the line passes, then whichever
// of a and b comes closest to the line from that side decides (a for a positive first sign and
// dx > 0, or a negative sign and dx < 0). 2 with *touched when the line passes through it.
int meets_diagonal(const double* p, const double* q, const corner& first, const corner& a,
                   const corner& b, const corner** touched) {
    const int s = sign(cross_at(p, q, first));
    if (s == 0) return 1;
    const bool dx_positive = q[0] - p[0] > 0.0;
    const corner& test = (s > 0) == dx_positive ? a : b;
    const int t = sign(cross_at(p, q, test));
    if (t == 0) {
        *touched = &test;
        return 2;
    }
    return t == s ? 0 : 1;
}

}  // namespace

std::uint32_t box_region_code(const double box[4], const double* point) {
    std::uint32_t code = 0;
    if (point[0] < box[0]) code |= box_region_left;
    if (point[0] > box[2]) code |= box_region_right;
    if (point[1] < box[1]) code |= box_region_below;
    if (point[1] > box[3]) code |= box_region_above;
    return code;
}

std::uint32_t segment_box_relation(const double box[4], const double* p, const double* q) {
    const std::uint32_t rp = box_region_code(box, p);
    const std::uint32_t rq = box_region_code(box, q);
    const corners c = box_corners(box);
    auto code = [&]() {
        std::uint32_t bits = end_sides(box, c, p, rp, q) | (end_sides(box, c, q, rq, p) << 4);
        if (rp == 0 && rq == 0) bits |= box_both_inside;
        // Never 0 for a segment that meets the box.
        return bits != 0 ? bits : box_both_inside;
    };
    if (rp == 0 || rq == 0) return code();
    if ((rp & rq) != 0) return 0;

    auto pair = [&](std::uint32_t a, std::uint32_t b) {
        return (rp == a && rq == b) || (rp == b && rq == a);
    };
    const corner* single = nullptr;
    if (pair(box_region_left, box_region_right) || pair(box_region_below, box_region_above)) {
        return code();
    }
    if (pair(box_region_left, box_region_below) || pair(box_region_left, region_rb) ||
        pair(box_region_below, region_lt)) {
        single = &c.lb;
    } else if (pair(box_region_left, box_region_above) || pair(box_region_left, region_rt) ||
               pair(box_region_above, region_lb)) {
        single = &c.lt;
    } else if (pair(box_region_right, box_region_below) || pair(box_region_right, region_lb) ||
               pair(box_region_below, region_rt)) {
        single = &c.rb;
    } else if (pair(box_region_right, box_region_above) || pair(box_region_right, region_lt) ||
               pair(box_region_above, region_rb)) {
        single = &c.rt;
    }
    int verdict = 0;
    const corner* touched = single;
    if (single != nullptr) {
        verdict = meets_through(p, q, *single);
    } else if (pair(region_lb, region_rt)) {
        // Along a rising line s(lt) <= s(lb), s(rt) <= s(rb) for dx > 0 (reversed for dx < 0).
        verdict = meets_diagonal(p, q, c.rt, c.lt, c.rb, &touched);
    } else {
        // left-above and right-below: along a falling line s(rt) <= s(lt) <= s(lb) for dx > 0.
        verdict = meets_diagonal(p, q, c.lt, c.rt, c.lb, &touched);
    }
    if (verdict == 0) return 0;
    if (verdict == 2) return touched->touch;
    return code();
}

bool segment_meets_box(const double box[4], const double* p, const double* q) {
    const std::uint32_t rp = box_region_code(box, p);
    const std::uint32_t rq = box_region_code(box, q);
    if (rp == 0 || rq == 0) return true;
    if ((rp & rq) != 0) return false;
    return segment_box_relation(box, p, q) != 0;
}

}  // namespace tarnwick
