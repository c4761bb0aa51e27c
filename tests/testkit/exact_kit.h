// Exact geometry for checking arrangements: the sign of the orientation determinant of three
// points given as doubles, computed without rounding by expansion arithmetic, and from it an
// exact test of whether two segments meet anywhere but at shared end points.
#pragma once

#include <string>
#include <vector>

namespace region_test {

// Sign (-1, 0, 1) of (b - a) x (c - a), exactly.
int exact_orient(const double* a, const double* b, const double* c);

struct exact_segment {
    double a[2];
    double b[2];
};

// Empty when the two closed segments meet at most in end points that both share (or are the
// same segment); otherwise a description of how they cross, touch or overlap.
std::string exact_segments_conflict(const exact_segment& s, const exact_segment& t);

// All conflicting pairs of the set (brute force over boxes), each described; at most `limit`.
std::vector<std::string> exact_conflicts(const std::vector<exact_segment>& segments,
                                         std::size_t limit);

}  // namespace region_test
