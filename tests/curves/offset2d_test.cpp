// Polygon offset with loop tracing: the vertex rules, inward offsets that shrink, vanish or
// split into loops (the further loops kept on a stack and handed out by later profile-curve
// offsets), the point-array helpers and the point reduction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

#include "curves/offset2d.h"
#include "curves/pcurve.h"
#include "cycle/base/mem.h"
#include "testkit/chains.h"

namespace tarnwick {
namespace {

using namespace testkit;


std::vector<pt2> square_pts(double side) { return closed(square(0, 0, side)); }

double ring_signed_area(const pt2* p, int n) {
    double a = 0;
    for (int i = 1; i < n; ++i) a += p[i - 1].x * p[i].y - p[i].x * p[i - 1].y;
    return a / 2;
}

int stack_depth(const pt2_stack* s) {
    int d = 0;
    for (const pt2_stack_node* n = s->top; n != nullptr; n = n->next) ++d;
    return d;
}

TEST(PolygonOffset, SquareInwardByAQuarterSide) {
    const std::vector<pt2> sq = square_pts(4);
    std::vector<pt2> out(20);
    pt2_stack_owner stack(pt2_stack_new());
    const int r = pts_offset_closed(sq.data(), 5, out.data(), 20, 1, 1, stack.get());
    ASSERT_EQ(r, 5);
    const pt2 expected[5] = {{1, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 1}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(out[i].x, expected[i].x, 1e-12) << i;
        EXPECT_NEAR(out[i].y, expected[i].y, 1e-12) << i;
    }
    EXPECT_EQ(stack->top, nullptr);
    // A clockwise square offset to the right goes inward as well, and keeps its sense.
    std::vector<pt2> cw(sq.rbegin(), sq.rend());
    ASSERT_EQ(pts_offset_closed(cw.data(), 5, out.data(), 20, 1, -1, stack.get()), 5);
    EXPECT_LT(ring_signed_area(out.data(), 5), 0);
    EXPECT_NEAR(std::fabs(ring_signed_area(out.data(), 5)), 4, 1e-12);
    EXPECT_EQ(cw[1].x, 0);  // the input is left as it was
    EXPECT_EQ(cw[1].y, 4);
}

struct vanish_case {
    const char* name;
    double dist;
    int result;
};
void PrintTo(const vanish_case& c, std::ostream* os) { *os << c.name; }
class PolygonOffsetTooFar : public testing::TestWithParam<vanish_case> {};

TEST_P(PolygonOffsetTooFar, CannotFitOrVanishes) {
    const std::vector<pt2> sq = square_pts(4);
    std::vector<pt2> out(20);
    EXPECT_EQ(pts_offset_closed(sq.data(), 5, out.data(), 20, GetParam().dist, 1, nullptr), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Cases, PolygonOffsetTooFar,
                         testing::Values(
                             // More than half the extent from the first point (the diagonal).
                             vanish_case{"BeyondHalfTheExtent", 3, -2},
                             // A 0.2 x 0.2 remainder is below the orientation threshold: gone.
                             vanish_case{"TooSmallToOrient", 1.9, 0},
                             vanish_case{"StillInside", 1.5, 5}));

double min_x(const pt2* p, int n) {
    double m = p[0].x;
    for (int i = 1; i < n; ++i) m = std::min(m, p[i].x);
    return m;
}
double max_x(const pt2* p, int n) {
    double m = p[0].x;
    for (int i = 1; i < n; ++i) m = std::max(m, p[i].x);
    return m;
}

TEST(PolygonOffset, NeckClosesIntoTwoLoops) {
    const std::vector<pt2> shape = dumbbell();
    std::vector<pt2> out(60);
    pt2_stack_owner stack(pt2_stack_new());
    const int r = pts_offset_closed(shape.data(), 13, out.data(), 60, 1.5, 1, stack.get());
    // The left box shrunk by 1.5, with a point where the neck's entrance corners met.
    ASSERT_EQ(r, 6);
    EXPECT_EQ(out[0].x, out[r - 1].x);
    EXPECT_EQ(out[0].y, out[r - 1].y);
    EXPECT_NEAR(min_x(out.data(), r), 1.5, 1e-12);
    EXPECT_LT(max_x(out.data(), r), 9);
    ASSERT_EQ(stack_depth(stack.get()), 1);
    const pt2_stack_node* other = stack->top;
    ASSERT_EQ(other->count, 6);
    EXPECT_GT(min_x(other->points, other->count), 21);
    EXPECT_NEAR(max_x(other->points, other->count), 28.5, 1e-12);
    // Mirror images of each other, both counter-clockwise.
    EXPECT_GT(ring_signed_area(out.data(), r), 45);
    EXPECT_NEAR(ring_signed_area(other->points, other->count), ring_signed_area(out.data(), r), 1e-9);
    // Without a stack the second loop is dropped.
    EXPECT_EQ(pts_offset_closed(shape.data(), 13, out.data(), 60, 1.5, 1, nullptr), 6);
}

TEST(PolygonOffset, ProfileCurveHandsOutTheSecondLoopNext) {
    const std::vector<pt2> shape = dumbbell();
    auto* pts = static_cast<pt2*>(mem_alloc_zero(shape.size() * sizeof(pt2)));
    std::copy(shape.begin(), shape.end(), pts);
    pcurve_owner c(pcurve_new(pts, static_cast<int>(shape.size()), 'e'));
    c->owns_points = 1;
    c->kind_data = pt2_stack_new();
    ASSERT_EQ(pcurve_offset(c.get(), 1.5), 0);
    // Started near the old first point (0, 0): the left box's corner (1.5, 1.5).
    ASSERT_EQ(c->count, 6);
    EXPECT_NEAR(c->points[0].x, 1.5, 1e-9);
    EXPECT_NEAR(c->points[0].y, 1.5, 1e-9);
    const double loop_length = c->end;
    const auto* stack = static_cast<const pt2_stack*>(c->kind_data);
    ASSERT_EQ(stack_depth(stack), 1);
    // An outward request takes the loop from the stack instead of offsetting; it starts at the
    // point nearest to the old start, inserted into its edge.
    ASSERT_EQ(pcurve_offset(c.get(), -0.5), 0);
    EXPECT_EQ(stack->top, nullptr);
    ASSERT_EQ(c->count, 7);
    EXPECT_GT(min_x(c->points, c->count), 21);
    EXPECT_NEAR(c->end, loop_length, 1e-9);
    // With the stack empty the outward request is a chain offset (right side of a CCW loop).
    ASSERT_EQ(pcurve_offset(c.get(), -0.5), 0);
    EXPECT_GT(c->end, loop_length);
}

TEST(PolygonOffset, ProfileCurveInwardDetails) {
    const std::vector<pt2> sq = square_pts(10);
    auto* pts = static_cast<pt2*>(mem_alloc_zero(sq.size() * sizeof(pt2)));
    std::copy(sq.begin(), sq.end(), pts);
    pcurve_owner c(pcurve_new(pts, 5, 'e'));
    c->owns_points = 1;
    EXPECT_EQ(curve_offset_2d(c.get(), 5e-6), -1);
    // side 1 turns the sign: -1 is then inward.
    c->side = 1;
    ASSERT_EQ(curve_offset_2d(c.get(), -1), 0);
    EXPECT_NEAR(c->points[0].x, 1, 1e-12);
    EXPECT_NEAR(c->end, 32, 1e-12);
    // Beyond half the extent and nothing on the stack: the offset fails, the curve stays.
    EXPECT_EQ(curve_offset_2d(c.get(), -6), -1);
    EXPECT_NEAR(c->end, 32, 1e-12);
}

TEST(PolygonOffset, StartNearInsertsThePointOnTheNearestEdge) {
    std::vector<pt2> p = square_pts(4);
    p.push_back({});
    const pt2 ref{5, 2};
    ASSERT_EQ(pts_start_near(p.data(), 5, &ref), 6);
    const pt2 expected[6] = {{4, 2}, {4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 2}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(p[i].x, expected[i].x) << i;
        EXPECT_EQ(p[i].y, expected[i].y) << i;
    }
    std::vector<pt2> q = square_pts(4);
    const pt2 corner{-1, 5};
    ASSERT_EQ(pts_start_near(q.data(), 5, &corner), 5);
    EXPECT_EQ(q[0].x, 0);
    EXPECT_EQ(q[0].y, 4);
    EXPECT_EQ(q[4].y, 4);
}

struct vertex_case {
    const char* name;
    pt2 prev, cur, next;
    bool has_prev, has_next;
    int result;
    std::vector<pt2> points;
};
void PrintTo(const vertex_case& c, std::ostream* os) { *os << c.name; }
class VertexRule : public testing::TestWithParam<vertex_case> {};

TEST_P(VertexRule, PointsOfOneVertex) {
    const vertex_case& c = GetParam();
    pt2 out[4] = {};
    int k = 0;
    const pt2* prev = c.has_prev ? &c.prev : nullptr;
    const pt2* next = c.has_next ? &c.next : nullptr;
    const int r = pts_offset_vertex(prev, &c.cur, next, 1, out, &k, 4);
    ASSERT_EQ(r, c.result);
    ASSERT_EQ(k, static_cast<int>(c.points.size()));
    for (int i = 0; i < k; ++i) {
        EXPECT_NEAR(out[i].x, c.points[i].x, 1e-12) << i;
        EXPECT_NEAR(out[i].y, c.points[i].y, 1e-12) << i;
    }
    k = 4;
    if (c.result == 1) {
        EXPECT_EQ(pts_offset_vertex(prev, &c.cur, next, 1, out, &k, 4), -1);
    }
}

const double offset_h = std::sqrt(0.5);

INSTANTIATE_TEST_SUITE_P(
    Cases, VertexRule,
    testing::Values(vertex_case{"Straight", {0, 0}, {5, 0}, {10, 0}, true, true, 1, {{5, 1}}},
                    vertex_case{"LeftTurnMitre", {0, 0}, {10, 0}, {10, 10}, true, true, 1, {{9, 1}}},
                    vertex_case{"RightTurnBisector", {0, 0}, {10, 0}, {10, -10}, true, true, 1, {{10 + offset_h, offset_h}}},
                    // The mitre would run past the 0.5 long edge: two normal points instead.
                    vertex_case{"MitrePastShortEdge", {0, 0}, {10, 0}, {10, 0.5}, true, true, 1, {{10, 1}, {9, 0}}},
                    vertex_case{"ReversalGetsNoPoint", {0, 0}, {10, 0}, {3, 0}, true, true, 0, {}},
                    vertex_case{"OpenStart", {}, {0, 0}, {0, 5}, false, true, 1, {{-1, 0}}},
                    vertex_case{"OpenEnd", {0, 0}, {0, 5}, {}, true, false, 1, {{-1, 5}}},
                    vertex_case{"DegenerateEdge", {0, 0}, {0, 0.000001}, {5, 5}, true, true, -2, {}}));

TEST(PointArrays, DropCloseOrientationTurnsAndStacks) {
    pt2 p[4] = {{0, 0}, {0.005, 0}, {0.009, 0}, {1, 0}};
    ASSERT_EQ(pts_drop_close(p, 4, 0.01), 2);
    EXPECT_EQ(p[0].x, 0.009);  // of the close run the last one stays
    EXPECT_EQ(p[1].x, 1);

    const std::vector<pt2> sq = square_pts(1);
    EXPECT_EQ(pts_orientation(sq.data(), 5), 1);
    const std::vector<pt2> cw(sq.rbegin(), sq.rend());
    EXPECT_EQ(pts_orientation(cw.data(), 5), -1);
    const std::vector<pt2> tiny = square_pts(0.4);  // area 0.16, half-sum 0.16 > 0.1
    EXPECT_EQ(pts_orientation(tiny.data(), 5), 1);
    const std::vector<pt2> tinier = square_pts(0.3);  // 0.09
    EXPECT_EQ(pts_orientation(tinier.data(), 5), 0);

    const pt2 e{1, 0}, left{0, 1}, right{0, -1}, back{-1, 0}, slight{1, 0.005};
    EXPECT_EQ(dir2_turn(&e, &left), 1);
    EXPECT_EQ(dir2_turn(&e, &right), -1);
    EXPECT_EQ(dir2_turn(&e, &back), -2);
    EXPECT_EQ(dir2_turn(&e, &slight), 0);

    pt2_stack_owner a(pt2_stack_new());
    const pt2 one[1] = {{1, 1}};
    const pt2 two[2] = {{2, 2}, {3, 3}};
    ASSERT_EQ(pt2_stack_push(a.get(), two, 2), 1);  // B
    ASSERT_EQ(pt2_stack_push(a.get(), one, 1), 1);  // A on top
    EXPECT_EQ(pt2_stack_push(a.get(), one, 0), 0);
    pt2_stack_owner b(pt2_stack_new());
    ASSERT_EQ(pt2_stack_copy(b.get(), a.get()), 1);
    EXPECT_EQ(b->top->count, 2);  // B on top of the copy
    pt2 dst[2];
    int n = 0;
    EXPECT_EQ(pt2_stack_pop(b.get(), dst, 1, &n), -1);  // does not fit: stays
    ASSERT_EQ(pt2_stack_pop(b.get(), dst, 2, &n), 1);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(dst[1].x, 3);
    ASSERT_EQ(pt2_stack_pop(b.get(), dst, 2, &n), 1);
    EXPECT_EQ(pt2_stack_pop(b.get(), dst, 2, &n), -1);
    EXPECT_EQ(pt2_stack_pop(nullptr, dst, 2, &n), 0);
}

TEST(PointReduce, CollinearStretchesKeepTheirEnds) {
    std::vector<pt2> line;
    for (int i = 0; i <= 25; ++i) line.push_back({static_cast<double>(i), 0});
    int n = 26;
    ASSERT_EQ(pcurve_point_reduce(line.data(), &n, 10, 0.001), 1);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(line[1].x, 10);
    EXPECT_EQ(line[2].x, 20);
    EXPECT_EQ(line[3].x, 25);
    // A bump higher than the deviation keeps every point; a lower one goes.
    std::vector<pt2> bump{{0, 0}, {1, 0}, {2, 0.01}, {3, 0}, {4, 0}};
    n = 5;
    ASSERT_EQ(pcurve_point_reduce(bump.data(), &n, 10, 0.001), 1);
    EXPECT_EQ(n, 5);
    bump[2].y = 0.0005;
    ASSERT_EQ(pcurve_point_reduce(bump.data(), &n, 10, 0.001), 1);
    EXPECT_EQ(n, 2);
    // Within the deviation but steeper than 60 degrees from the chord: kept.
    std::vector<pt2> steep{{0, 0}, {0.0001, 0.0008}, {5, 0}};
    n = 3;
    ASSERT_EQ(pcurve_point_reduce(steep.data(), &n, 10, 0.001), 1);
    EXPECT_EQ(n, 3);
    steep[1] = pt2{0.0008, 0.0001};
    ASSERT_EQ(pcurve_point_reduce(steep.data(), &n, 10, 0.001), 1);
    EXPECT_EQ(n, 2);
    n = 1;
    EXPECT_EQ(pcurve_point_reduce(steep.data(), &n, 10, 0.001), 0);
}

}  // namespace
}  // namespace tarnwick
