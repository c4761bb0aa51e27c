// Small inline helpers shared by the segment-chain offset and its crossing searches: segment
// end points, point comparisons with a tolerance, directions as angles, the crossing
// parameter and the row sort of crossing records. Not part of the offset's interface.
#pragma once

#include <algorithm>
#include <cmath>

#include "geom/isect_rec.h"
#include "geom/types.h"
#include "geom/sort.h"

namespace tarnwick::chain2_detail {

inline pt2 seg_start(const seg2& s) { return pt2{s.x1, s.y1}; }
inline pt2 seg_end(const seg2& s) { return pt2{s.x2, s.y2}; }
inline double seg_length(const seg2& s) { return std::hypot(s.x2 - s.x1, s.y2 - s.y1); }

// Within tol in x and in y.
inline bool same_point(const pt2& a, const pt2& b, double tol) {
    return std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol;
}
inline bool at_start(const pt2& p, const seg2& s) { return eq_tol(p.x, s.x1) != 0 && eq_tol(p.y, s.y1) != 0; }
inline bool at_end(const pt2& p, const seg2& s) { return eq_tol(p.x, s.x2) != 0 && eq_tol(p.y, s.y2) != 0; }

// Angle in (-pi, pi] of the vector from a to b.
inline double angle_to(const pt2& a, const pt2& b) { return std::atan2(b.y - a.y, b.x - a.x); }
inline double seg_angle(const seg2& s) { return std::atan2(s.y2 - s.y1, s.x2 - s.x1); }

// Parameter of p on s, measured in x, or in y when the segment's x values agree within
// geom_eq_tol; 0 for a segment without extent in either.
inline double seg_param(const seg2& s, const pt2& p) {
    const double dx = s.x2 - s.x1;
    if (std::fabs(dx) >= geom_eq_tol) return (p.x - s.x1) / dx;
    const double dy = s.y2 - s.y1;
    return dy != 0.0 ? (p.y - s.y1) / dy : 0.0;
}

// Sorts records by first segment, then by t; equal keys may end in any order. The strict
// order is derived from the comparator, which never answers 0.
inline void sort_records_by_segment(isect_rec* records, int count) {
    if (records == nullptr || count < 2) return;
    std::stable_sort(records, records + count, [](const isect_rec& a, const isect_rec& b) {
        return sort_compare_a(&a, &b) < 0 && sort_compare_a(&b, &a) > 0;
    });
}

}  // namespace tarnwick::chain2_detail
