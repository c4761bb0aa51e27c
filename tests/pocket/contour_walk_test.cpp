// Walking contours from crossing to crossing: the next crossing along a contour, the pieces
// between crossings, the loop walk through a contour's own crossings, and the inside test.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pocket/kernel/contour_clean.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/contour_walk.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {
namespace {

// Closed polyline through the points.
std::vector<pocket_element> walk_polyline(const std::vector<pt2>& p, bool closed = true) {
    std::vector<pocket_element> e;
    for (std::size_t i = 0; i + 1 < p.size(); ++i)
        e.push_back(elem_make_line(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y));
    if (closed) e.push_back(elem_make_line(p.back().x, p.back().y, p.front().x, p.front().y));
    return e;
}

std::vector<pocket_element> walk_square(double x, double y, double a, bool cw = false) {
    auto s = walk_polyline({{x, y}, {x + a, y}, {x + a, y + a}, {x, y + a}});
    if (cw) contour_reverse(s.data(), 4);
    return s;
}

// A 30 x 10 rectangle whose bottom is split in three: elements 1-3 along the bottom, 4 the
// right side, 5 the top, 6 the left side.
std::vector<pocket_element> strip() {
    return walk_polyline({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {30, 10}, {0, 10}});
}

pocket_crossing crossing(double x, double y, int a, int b, int state) {
    pocket_crossing c{};
    c.x = x;
    c.y = y;
    c.first = a;
    c.second = b;
    c.state = state;
    return c;
}

void expect_point(pt2 p, double x, double y) {
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
}

class ContourPiece : public ::testing::Test {
protected:
    void SetUp() override {
        pocket_set_epsilon(1e-4);
        g_pocket_state.pocket_scale = 1.0;
        g_pocket_state.pocket_tool_radius = 1.0;
        g_pocket_state.pocket_last_error = 0;
        g_pocket_state.offset_invalid = 0;
    }
};

TEST_F(ContourPiece, NextCrossingAlongTheContour) {
    const auto e = strip();
    const int n = static_cast<int>(e.size());
    // Records in array order deliberately not in contour order; the one in state 0 is ignored.
    const std::vector<pocket_crossing> recs{
        crossing(15, 10, 5, 0, 1), crossing(18, 0, 2, 0, 1), crossing(12, 0, 2, 0, 1),
        crossing(25, 0, 3, 0, 0),  crossing(11, 0, 2, 0, 1)};
    struct step {
        int current;
        int result;
        int next;
    };
    for (const step& c : {step{4, 1, 2}, step{2, 1, 1}, step{1, 1, 0}, step{0, -1, 4}}) {
        SCOPED_TRACE(c.current);
        int index = -1;
        EXPECT_EQ(isect_next_along(e.data(), n, 1, recs.data(), 5, c.current, &index), c.result);
        EXPECT_EQ(index, c.next);
    }
    // The same crossings on an open contour: the last one has no successor.
    int index = -1;
    EXPECT_EQ(isect_next_along(e.data(), n - 1, 1, recs.data(), 5, 0, &index), 0);
    // The walked side is chosen by the key.
    std::vector<pocket_crossing> swapped = recs;
    for (auto& r : swapped) std::swap(r.first, r.second);
    EXPECT_EQ(isect_next_along(e.data(), n, 2, swapped.data(), 5, 4, &index), 1);
    EXPECT_EQ(index, 2);
    // Records naming elements the contour does not have are never candidates.
    const std::vector<pocket_crossing> bad{crossing(15, 10, 5, 0, 1), crossing(0, 0, 99, 0, 1)};
    EXPECT_EQ(isect_next_along(e.data(), n, 1, bad.data(), 2, 0, &index), 0);
}

TEST_F(ContourPiece, PiecesBetweenCrossings) {
    const auto e = strip();
    const int n = static_cast<int>(e.size());
    struct piece_case {
        const char* name;
        std::vector<pocket_crossing> recs;
        int end;
        int count;
        double length;
        pt2 from;
        pt2 to;
    };
    const std::vector<piece_case> cases{
        {"same element", {crossing(22, 0, 3, 0, 1), crossing(27, 0, 3, 0, 1)}, 1, 1, 5, {22, 0}, {27, 0}},
        {"forward", {crossing(15, 0, 2, 0, 1), crossing(15, 10, 5, 0, 1)}, 1, 4, 40, {15, 0}, {15, 10}},
        {"wrapped", {crossing(15, 10, 5, 0, 1), crossing(15, 0, 2, 0, 1)}, 1, 4, 40, {15, 10}, {15, 0}},
        // A start that lies beyond its element begins on the next one.
        {"start past its element", {crossing(12, 0, 1, 0, 1), crossing(15, 10, 5, 0, 1)}, 1, 4, 43, {12, 0}, {15, 10}},
    };
    std::vector<pocket_element> out(pocket_work_max);
    for (const piece_case& c : cases) {
        SCOPED_TRACE(c.name);
        int m = -1;
        EXPECT_EQ(contour_piece_between(e.data(), n, 1, c.recs.data(), 2, 0, out.data(), &m), c.end);
        ASSERT_EQ(m, c.count);
        EXPECT_NEAR(contour_length(out.data(), m), c.length, 1e-9);
        expect_point(elem_start(out[0]), c.from.x, c.from.y);
        expect_point(elem_end(out[m - 1]), c.to.x, c.to.y);
        for (int k = 1; k < m; ++k) EXPECT_EQ(pt2_equal(elem_end(out[k - 1]), elem_start(out[k])), 1);
    }
    const std::vector<pocket_crossing> lone{crossing(15, 0, 2, 0, 1)};
    int m = -1;
    EXPECT_EQ(contour_piece_between(e.data(), n, 1, lone.data(), 1, 0, out.data(), &m), -1);
}

TEST_F(ContourPiece, PieceToTheNextCrossingClosesGapsOrFails) {
    struct to_next_case {
        const char* name;
        std::vector<pocket_element> e;
        std::vector<pocket_crossing> recs;
        int current;
        int found;
        int index;
        int result;
        int count;
    };
    const std::vector<pocket_element> collinear_gap{elem_make_line(0, 0, 10, 0), elem_make_line(10.01, 0, 20, 0)};
    const std::vector<pocket_element> corner_gap{elem_make_line(0, 0, 10, 0), elem_make_line(10, 0.01, 10, 10)};
    const std::vector<to_next_case> cases{
        {"collinear gap joined", collinear_gap, {crossing(5, 0, 1, 9, 1), crossing(15, 0, 2, 0, 0)}, 0, 1, 1, 1, 2},
        {"gap at a corner", corner_gap, {crossing(5, 0, 1, 9, 1), crossing(10, 5, 2, 0, 0)}, 0, 1, 1, -1, 2},
        {"end before the start", collinear_gap, {crossing(15, 0, 2, 9, 1), crossing(5, 0, 1, 0, 0)}, 0, 1, 1, -1, 0},
        // Nothing found: back to the first record, on its second element.
        {"back to the first record", collinear_gap, {crossing(15, 0, 9, 2, 1), crossing(5, 0, 1, 0, 0)}, 1, 0, 0, 0, 2},
    };
    std::vector<pocket_element> out(pocket_work_max);
    for (const to_next_case& c : cases) {
        SCOPED_TRACE(c.name);
        int m = -1;
        EXPECT_EQ(contour_piece_to_next(c.e.data(), static_cast<int>(c.e.size()), 1, c.recs.data(),
                                        static_cast<int>(c.recs.size()), c.current, out.data(), &m,
                                        c.found, c.index),
                  c.result);
        EXPECT_EQ(m, c.count);
        if (c.result < 0) continue;
        const pocket_crossing& from = c.recs[static_cast<std::size_t>(c.current)];
        const pocket_crossing& to = c.recs[static_cast<std::size_t>(c.found != 0 ? c.index : 0)];
        expect_point(elem_start(out[0]), from.x, from.y);
        expect_point(elem_end(out[m - 1]), to.x, to.y);
        for (int k = 1; k < m; ++k) EXPECT_EQ(pt2_equal(elem_end(out[k - 1]), elem_start(out[k])), 1);
    }
}

// The bow tie (0,0) (10,10) (10,0) (0,10): elements 1 and 3 cross at (5,5).
std::vector<pocket_element> bow_tie() { return walk_polyline({{0, 0}, {10, 10}, {10, 0}, {0, 10}}); }

TEST_F(ContourPiece, LoopWalkOfABowTie) {
    const auto e = bow_tie();
    std::vector<pocket_element> out(pocket_work_max);
    // Classified for the walk along the first element: the right-hand triangle.
    std::vector<pocket_crossing> recs{crossing(5, 5, 1, 3, 1)};
    const pocket_element* end = contour_trace_loop(recs.data(), 1, e.data(), 4, out.data());
    ASSERT_NE(end, nullptr);
    const int m = static_cast<int>(end - out.data());
    ASSERT_EQ(m, 3);
    EXPECT_EQ(contour_is_closed(out.data(), m), 1);
    EXPECT_EQ(contour_orientation(out.data(), m), -1);
    EXPECT_NEAR(contour_length(out.data(), m), 10.0 + 10.0 * std::sqrt(2.0), 1e-9);
    EXPECT_EQ(recs[0].state, crossing_state_visited);
    EXPECT_EQ(g_pocket_state.offset_invalid, 0);

    // Classified the other way the walk has nowhere to go: nothing is traced and the offset
    // result is marked doubtful.
    recs = {crossing(5, 5, 1, 3, 0)};
    EXPECT_EQ(contour_trace_loop(recs.data(), 1, e.data(), 4, out.data()), out.data());
    EXPECT_EQ(recs[0].state, crossing_state_visited);
    EXPECT_EQ(g_pocket_state.offset_invalid, 1);
}

TEST_F(ContourPiece, NextUnvisitedSkipsVisitedAndSamePointRecords) {
    const auto e = strip();
    const int n = static_cast<int>(e.size());
    // Current record on element 1 (walked side) and element 6 on the other side.
    std::vector<pocket_crossing> recs{crossing(5, 0, 1, 6, 1), crossing(25, 0, 3, 5, 0),
                                      crossing(15, 0, 2, 5, 0), crossing(5, 0, 1, 6, 0),
                                      crossing(18, 0, 2, 5, 2), crossing(8, 10, 5, 6, 0)};
    int index = -1;
    EXPECT_EQ(isect_next_unvisited(e.data(), n, 1, recs.data(), 6, 0, &index), 1);
    EXPECT_EQ(index, 2);  // record 3 lies at the current point, 4 is visited
    recs[2].state = crossing_state_visited;
    EXPECT_EQ(isect_next_unvisited(e.data(), n, 1, recs.data(), 6, 0, &index), 1);
    EXPECT_EQ(index, 1);
    recs[1].state = crossing_state_visited;
    // Record 5 lies on element 5 of the walked side, within the bound of 6: still a candidate.
    EXPECT_EQ(isect_next_unvisited(e.data(), n, 1, recs.data(), 6, 0, &index), 1);
    EXPECT_EQ(index, 5);
    recs[0].second = 4;  // the current record's other element bounds the search
    EXPECT_EQ(isect_next_unvisited(e.data(), n, 1, recs.data(), 6, 0, &index), 0);
}

// A contour of unit-length lines that crosses itself twice, for a scale s: elements 1..2s run
// along y = 0 from x = 0, 2s + 1 goes up, 2s + 2..3s - 1 run back along y = 1, element 3s
// comes down through (s - 0.5, 0) on element s, 3s + 1..4s - 1 run back along y = -1 and
// element 4s goes up through (0.5, 0) on element 1. The loop through both crossings is the
// elements 1..3s and then s..4s: 6s + 1 elements.
struct long_loop {
    std::vector<pocket_element> e;
    std::vector<pocket_crossing> recs;

    void line(double x1, double y1, double x2, double y2) { e.push_back(elem_make_line(x1, y1, x2, y2)); }
    void run(double x1, double x2, double y, int pieces) {
        for (int k = 0; k < pieces; ++k) {
            const double a = x1 + (x2 - x1) * k / pieces;
            const double b = k + 1 == pieces ? x2 : x1 + (x2 - x1) * (k + 1) / pieces;
            line(a, y, b, y);
        }
    }
    explicit long_loop(int s) {
        run(0, 2 * s, 0, 2 * s);
        line(2 * s, 0, 2 * s, 1);
        run(2 * s, s - 0.5, 1, s - 2);
        line(s - 0.5, 1, s - 0.5, -1);
        run(s - 0.5, 0.5, -1, s - 1);
        line(0.5, -1, 0.5, 1);
        line(0.5, 1, 0, 1);
        line(0, 1, 0, 0);
        recs = {crossing(0.5, 0, 1, 4 * s, 1), crossing(s - 0.5, 0, 3 * s, s, 0)};
    }
    [[nodiscard]] int n() const { return static_cast<int>(e.size()); }
};

TEST_F(ContourPiece, LoopWalkStaysWithinTheWorkArray) {
    std::vector<pocket_element> out(pocket_work_max);
    // A small loop: 30 elements up to the second record, 31 back from it.
    long_loop small(10);
    const pocket_element* end = contour_trace_loop(small.recs.data(), 2, small.e.data(), small.n(), out.data());
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end - out.data(), 30 + 31);
    EXPECT_EQ(contour_is_closed(out.data(), 61), 1);
    EXPECT_EQ(g_pocket_state.pocket_last_error, 0);
    // Scaled up, the same walk needs 60,001 elements: refused with 3029 and nothing written
    // past the work array.
    long_loop big(10000);
    EXPECT_EQ(contour_trace_loop(big.recs.data(), 2, big.e.data(), big.n(), out.data()), nullptr);
    EXPECT_EQ(g_pocket_state.pocket_last_error, pocket_error_loop_too_long);
}

TEST_F(ContourPiece, InsideTest) {
    struct inside_case {
        const char* name;
        std::vector<pocket_element> a;
        std::vector<pocket_element> b;
        double tool_radius;
        int coarse;  // contour_inside_probe with 0.2
        int coarse_decided;
        int result;  // contour_inside
    };
    const std::vector<inside_case> cases{
        {"small in large ccw", walk_square(4, 4, 2), walk_square(0, 0, 10), 1.0, 1, 1, 1},
        {"small in large cw", walk_square(4, 4, 2), walk_square(0, 0, 10, true), 1.0, -1, 1, -1},
        {"outside", walk_square(20, 0, 2), walk_square(0, 0, 10), 1.0, 0, 1, 0},
        // A runs 0.1 inside B: undecided at 0.2, decided at 0.02.
        {"along B", walk_square(0.1, 0.1, 9.8), walk_square(0, 0, 10), 1.0, 0, 0, 1},
        // A small tool shrinks the threshold to 0.2 x tol.
        {"along B small tool", walk_square(0.1, 0.1, 9.8), walk_square(0, 0, 10), 0.5, 1, 1, 1},
        // A contour shorter than 10 x tol uses a tenth of its length: its probe point 0.15 from B
        // counts.
        {"short A", walk_square(0.15, 9.55, 0.3), walk_square(0, 0, 10), 1.0, 1, 1, 1},
        {"identical", walk_square(0, 0, 10), walk_square(0, 0, 10), 1.0, 0, 0, 0},
    };
    for (const inside_case& c : cases) {
        SCOPED_TRACE(c.name);
        g_pocket_state.pocket_tool_radius = c.tool_radius;
        const int na = static_cast<int>(c.a.size());
        const int nb = static_cast<int>(c.b.size());
        int decided = -1;
        EXPECT_EQ(contour_inside_probe(c.a.data(), na, c.b.data(), nb, inside_probe_tol, &decided), c.coarse);
        EXPECT_EQ(decided, c.coarse_decided);
        EXPECT_EQ(contour_inside(c.a.data(), na, c.b.data(), nb), c.result);
    }
}

}  // namespace
}  // namespace tarnwick
