// The pocket contour kernel: layer store, element geometry and intersections, orientation and
// winding, contour intersections, containment classification, pocket tree and depth levels.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "cycle/base/alloc_fault.h"
#include "pocket/cycle/depth_list.h"
#include "pocket/cycle/run_start.h"
#include "pocket/kernel/containment.h"
#include "pocket/kernel/contour_clean.h"
#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/elem_isect.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"

namespace tarnwick {
namespace {


// Axis-parallel square with lower left corner (x, y) and side a, counter-clockwise unless cw.
std::vector<pocket_element> kernel_square(double x, double y, double a, bool cw = false) {
    // The four sides run bottom, right, top, left, and each starts exactly where the one before it
    // ends, the last one closing on (x, y). With sides numbered from 1, as the crossing records
    // number them, side 2 is the right edge and side 3 the top.
    std::vector<pocket_element> s{elem_make_line(x, y, x + a, y), elem_make_line(x + a, y, x + a, y + a),
                                  elem_make_line(x + a, y + a, x, y + a), elem_make_line(x, y + a, x, y)};
    // Reversing swaps the element order as well as each direction, so a clockwise square still
    // starts at (x, y), now going up the left side. Tests that recognise a square by the x of its
    // first point depend on this.
    if (cw) contour_reverse(s.data(), 4);
    return s;
}

// A circle of two half arcs about (cx, cy).
std::vector<pocket_element> circle(double cx, double cy, double r, int dir = 1) {
    // The circle needs two elements because an arc whose start and end coincide has a sweep of
    // zero and would vanish. The upper half comes first, from the right-hand point to the
    // left-hand one.
    std::vector<pocket_element> c{elem_make_arc(cx, cy, cx + r, cy, cx - r, cy, r, 1),
                                  elem_make_arc(cx, cy, cx - r, cy, cx + r, cy, r, 1)};
    if (dir == -1) contour_reverse(c.data(), 2);
    return c;
}

// The count is taken from the vector, so header and element array agree when both go to the layer
// functions. Fields not set here, such as the Z range, keep what value initialisation gives them,
// and tests that need them fill them in afterwards.
layer_entry kernel_header(const std::vector<pocket_element>& e, short group = 1) {
    layer_entry h{};
    h.count = static_cast<int>(e.size());
    h.group = group;
    h.ccw = 1;
    h.left_side = 1;
    h.link = 1;
    return h;
}

// The layers and the kernel state are global, so the fixture rebuilds them around each test: the
// reset comes first, then the layers are opened, then the settings that tests change are given
// fixed values.
class PocketKernel : public ::testing::Test {
protected:
    void SetUp() override {
        pocket_state_reset();  // the kernel as a pocket run starts it
        for (const char* n : {"MAIN", "GKT", "INPUT"}) ASSERT_EQ(layer_open(n), 1);
        pocket_set_epsilon(1e-4);
        g_pocket_state.pocket_scale = 1.0;
        // Some tests leave this switch or the tool radius changed when they end. Setting both here
        // keeps one test's mode from deciding the result of the next.
        g_pocket_state.pocket_reversed_on = 0;
        g_pocket_state.pocket_tool_radius = 1.0;
        g_pocket_state.pocket_last_error = 0;
    }
    void TearDown() override {
        for (const char* n : {"MAIN", "GKT", "INPUT"}) (void)layer_free(n);
        (void)pocket_tree_free();
        // A test may end with a fault still armed, as the long contour test does. Arming with 0
        // switches it off, so it cannot hit an allocation in a later test.
        alloc_fault_arm(0);
    }
    // With the default position of -1 the contour is appended. Any other position inserts it in
    // front of the entry that is there now.
    static void add(const char* layer, const std::vector<pocket_element>& e, short group = 1,
                    int pos = -1) {
        const layer_entry h = kernel_header(e, group);
        // A failed ASSERT returns from this helper alone, not from the calling test, which then
        // carries on with a layer that lacks the entry.
        ASSERT_EQ(layer_insert(layer, e.data(), &h, pos), 1);
    }
};

TEST_F(PocketKernel, LayerNamesPositionsAndRefusals) {
    EXPECT_EQ(layer_index("MAIN"), 0);
    // The fixture does not open this layer, yet its index is found, so the lookup goes by name and
    // not by what the fixture opened. The next check shows that case matters.
    EXPECT_EQ(layer_index("SEC"), 13);
    EXPECT_EQ(layer_index("main"), -1);
    const auto sq = kernel_square(0, 0, 1);
    layer_entry h = kernel_header(sq);
    EXPECT_EQ(layer_insert("main", sq.data(), &h, -1), 0);
    // Position -1 means the last entry, and an empty layer has none. Reading reports that as -1
    // because 0 is a valid index, while insert and delete report failure as 0.
    EXPECT_EQ(layer_get("MAIN", g_pocket_state.work.pocket_elems_a, &h, -1), -1);
    EXPECT_EQ(layer_delete("MAIN", -1), 0);
    for (short g : {short{10}, short{11}, short{12}}) add("MAIN", sq, g);
    // Inserting at 0 shifts the others up, so the groups now read 5, 10, 11, 12. Position -1
    // therefore finds index 3 with group 12.
    add("MAIN", sq, 5, 0);
    EXPECT_EQ(layer_count("MAIN"), 4);
    layer_entry got{};
    EXPECT_EQ(layer_get_header("MAIN", &got, 0), 0);
    EXPECT_EQ(got.group, 5);
    EXPECT_EQ(layer_get("MAIN", g_pocket_state.work.pocket_elems_a, &got, -1), 3);
    EXPECT_EQ(got.group, 12);
    EXPECT_EQ(layer_insert("MAIN", sq.data(), &h, 6), 0);
    // Replacing is stricter than reading: -1 is not taken as the last entry, and with four entries
    // the valid positions end at 3.
    EXPECT_EQ(layer_replace("MAIN", sq.data(), &h, -1), 0);
    EXPECT_EQ(layer_replace("MAIN", sq.data(), &h, 4), 0);
    EXPECT_EQ(layer_replace("MAIN", sq.data(), &h, 3), 1);
    // The replacement put group 1 at position 3, so the groups are 5, 10, 11, 1 and the largest is
    // 11. An unknown layer name gives -1 instead.
    EXPECT_EQ(layer_max_id("MAIN"), 11);
    EXPECT_EQ(layer_max_id("nope"), -1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(layer_set_id("MAIN", -3, i), i);
    // With all four ids at -3 the maximum is still 0, so negative ids never show through as the
    // largest.
    EXPECT_EQ(layer_max_id("MAIN"), 0);
    EXPECT_EQ(layer_clear("MAIN"), 1);
    EXPECT_EQ(layer_count("MAIN"), 0);
}

TEST_F(PocketKernel, LayerHoldsTwelveThousandEntries) {
    const auto sq = kernel_square(0, 0, 1);
    const layer_entry h = kernel_header(sq);
    // The limit is tested by filling the layer completely. ASSERT stops at the first refusal
    // instead of reporting thousands of them.
    for (int i = 0; i < layer_entries_max; ++i) ASSERT_EQ(layer_insert("MAIN", sq.data(), &h, -1), 1);
    EXPECT_EQ(layer_insert("MAIN", sq.data(), &h, -1), 0);
    EXPECT_EQ(layer_count("MAIN"), layer_entries_max);
}

TEST_F(PocketKernel, LongContoursAndFailedCopiesLeaveTheLayerUnchanged) {
    // One element more than the limit is enough. The elements are otherwise plain lines, so the
    // length alone is the reason for the refusal, and the error number confirms it.
    std::vector<pocket_element> many(pocket_work_max + 1, elem_make_line(0, 0, 1, 0));
    layer_entry h = kernel_header(many);
    EXPECT_EQ(layer_insert("MAIN", many.data(), &h, -1), 0);
    EXPECT_EQ(g_pocket_state.pocket_last_error, pocket_error_contour_too_long);
    EXPECT_EQ(layer_count("MAIN"), 0);
    const auto sq = kernel_square(0, 0, 1);
    h = kernel_header(sq);
    // Arming with 1 makes the first allocation after this line fail. The insert has to give up
    // without counting the entry, so the layer stays at zero.
    alloc_fault_arm(1);
    EXPECT_EQ(layer_insert("MAIN", sq.data(), &h, -1), 0);
    EXPECT_EQ(layer_count("MAIN"), 0);
}

TEST_F(PocketKernel, VisitStackAndScale) {
    ASSERT_EQ(pocket_tree_init(1), 1);
    elem_stack_reset();
    elem_visit v{-1, {0, {0, 0}}, {0, {0, 0}}};
    for (int i = 0; i < elem_stack_max; ++i) ASSERT_EQ(elem_stack_push(&v), 1);
    // A full stack answers a push with -1 and an empty one answers a pop with 0, so callers have
    // to compare with the right value for each.
    EXPECT_EQ(elem_stack_push(&v), -1);
    elem_stack_reset();
    EXPECT_EQ(elem_stack_pop(&v), 0);
    // Smaller tools get larger scales: radius 0.003 gives 500, radius 0.05 gives 50 and radius 1.0
    // gives 25.
    struct { double r, scale; } cases[] = {{0.05, 50}, {0.003, 500}, {1.0, 25}};
    for (const auto& c : cases) {
        g_pocket_state.pocket_tool_radius = c.r;
        pocket_scale_choose();
        EXPECT_EQ(g_pocket_state.pocket_scale, c.scale) << c.r;
    }
    // The last row left the scale at 25. After the reset, scaling up keeps the radius at 2.0,
    // which shows that the factor is back to 1.
    pocket_scale_reset();
    pocket_element e = elem_make_arc(1, 2, 3, 2, 1, 4, 2, 1);
    elem_scale_up(&e);
    EXPECT_EQ(e.r, 2.0);
}

TEST_F(PocketKernel, QuarterArcsBothWays) {
    // Both arcs run from (1, 0) to (0, 1), and the direction alone decides the way.
    // Counter-clockwise is the quarter through 45 degrees; clockwise is the other three quarters,
    // with its middle at 225 degrees and a negative sweep. The length is the sweep without its
    // sign, since the radius is 1.
    struct { int dir; double mx, my, sweep; } cases[] = {{1, 0.7071068, 0.7071068, std::numbers::pi / 2},
                                                        {-1, -0.7071068, -0.7071068, -3 * std::numbers::pi / 2}};
    for (const auto& c : cases) {
        const pocket_element a = elem_make_arc(0, 0, 1, 0, 0, 1, 1, c.dir);
        pt2 m{};
        // Selector 3 asks for the middle of the element, measured along the arc and not on its
        // chord.
        ASSERT_EQ(elem_get_point(&a, &m, 3), 1);
        EXPECT_NEAR(m.x, c.mx, 1e-6);
        EXPECT_NEAR(m.y, c.my, 1e-6);
        EXPECT_NEAR(arc_sweep(&a), c.sweep, 1e-9);
        EXPECT_NEAR(elem_length(&a), std::fabs(c.sweep), 1e-9);
    }
    const pocket_element a = elem_make_arc(0, 0, 1, 0, 0, 1, 1, 1);
    pt2 t{};
    // At the start point (1, 0) a counter-clockwise arc about the origin heads straight up. The
    // normal checked below points to the left of that, at (-1, 0), towards the centre.
    ASSERT_EQ(elem_tangent(&a, &t, 1), 1);
    EXPECT_NEAR(t.x, 0.0, 1e-12);
    EXPECT_NEAR(t.y, 1.0, 1e-12);
    pt2 n{};
    ASSERT_EQ(elem_normal(&a, &n, 1, 1), 1);
    EXPECT_NEAR(n.x, -1.0, 1e-12);
    // Equal end points are read as no arc at all, not as a full turn, so sweep and length are both
    // exactly zero.
    const pocket_element closed = elem_make_arc(0, 0, 1, 0, 1, 0, 1, 1);
    EXPECT_EQ(arc_sweep(&closed), 0.0);
    EXPECT_EQ(elem_length(&closed), 0.0);
}

TEST_F(PocketKernel, ExtentsDistancesAndTies) {
    const pocket_element l = elem_make_line(0, 0, 25, 0);
    // The extent has a small tolerance past the ends: 0.0001 beyond the end of the line still
    // counts as on it, 0.001 does not.
    EXPECT_EQ(pt_in_line_extent({25.0001, 0}, &l), 1);
    EXPECT_EQ(pt_in_line_extent({25.001, 0}, &l), 0);
    const pocket_element u = elem_make_line(0, 0, 1, 0);
    pt2 q{};
    // The foot of the perpendicular is clamped to the segment. From (2, 0) the nearest point is
    // the end (1, 0), and from (-1, 0) it is the start.
    EXPECT_NEAR(pt_elem_dist({2, 0}, &u, &q), 1.0, 1e-12);
    EXPECT_EQ(q.x, 1.0);
    EXPECT_NEAR(pt_elem_dist({-1, 0}, &u, &q), 1.0, 1e-12);
    EXPECT_EQ(q.x, 0.0);
    const pocket_element a = elem_make_arc(0, 0, 1, 0, 0, 1, 1, 1);
    // From the centre all points of the arc are equally far away. The tie goes to the start point
    // (1, 0), so the result stays predictable.
    EXPECT_NEAR(pt_elem_dist({0, 0}, &a, &q), 1.0, 1e-12);
    EXPECT_EQ(q.x, 1.0);
    // The point (2, 2) lies on the 45 degree ray, inside the quarter, so the distance is that to
    // the centre less the radius: 2.828 - 1 = 1.828.
    EXPECT_NEAR(pt_elem_dist({2, 2}, &a, &q), std::sqrt(8.0) - 1.0, 1e-9);
    std::vector<pocket_element> open_sq = kernel_square(0, 0, 1);
    // The closing test allows a gap between the last end and the first start. A gap of 0.009 is
    // still closed, one of 0.011 is open.
    elem_put_end(open_sq[3], {0.009, 0});
    EXPECT_EQ(contour_is_closed(open_sq.data(), 4), 1);
    elem_put_end(open_sq[3], {0.011, 0});
    EXPECT_EQ(contour_is_closed(open_sq.data(), 4), 0);
    const double v[] = {5, 4.98, 4.9};
    EXPECT_EQ(min_index_tol(v, 3), 2);
    // Going to (1, 0) and straight back counts as a turn of zero, not of half a circle, so callers
    // cannot recognise a reversal by its angle here.
    EXPECT_EQ(turn_angle({0, 0}, {1, 0}, {0, 0}), 0.0);
    std::vector<pocket_element> three{elem_make_line(0, 0, 1, 0, 7), elem_make_arc(1, 1, 1, 0, 2, 1, 1, 1, 8),
                                      elem_make_line(2, 1, 0, 0, 9)};
    // The order becomes 9, 8, 7, each tag staying with its own element. The arc in the middle
    // flips its direction and now starts at its former end (2, 1).
    contour_reverse(three.data(), 3);
    EXPECT_EQ(three[1].tag, 8);
    EXPECT_EQ(three[1].dir, -1);
    EXPECT_EQ(elem_start(three[1]).x, 2.0);
    EXPECT_EQ(three[0].tag, 9);
}

TEST_F(PocketKernel, ElementIntersectionTable) {
    struct line_case { pocket_element a, b; int result; double x; };
    // Lines that meet end to end give one point. Collinear lines that overlap, here from 1 to 2,
    // give -1 because no single point exists. Collinear lines with a gap, and a crossing 0.01 past
    // the end of the first line, give 0.
    const line_case lines[] = {
        {elem_make_line(0, 0, 1, 0), elem_make_line(1, 0, 2, 0), 1, 1.0},
        {elem_make_line(0, 0, 2, 0), elem_make_line(1, 0, 3, 0), -1, 0.0},
        {elem_make_line(0, 0, 1, 0), elem_make_line(2, 0, 3, 0), 0, 0.0},
        {elem_make_line(0, 0, 1, 0), elem_make_line(1.01, -1, 1.01, 1), 0, 0.0},
    };
    for (const auto& c : lines) {
        pt2 p{};
        EXPECT_EQ(elem_intersect_line_line(&c.a, &c.b, &p), c.result);
        // The point has a meaning just for result 1, so it is not looked at in the other rows.
        if (c.result == 1) {
            EXPECT_EQ(p.x, c.x);
        }
    }
    // This is the upper half of the unit circle. The circle functions below use the whole circle,
    // so the vertical line also finds (0, -1), which is not on this arc; the element functions
    // respect the arc's ends.
    const pocket_element unit = elem_make_arc(0, 0, 1, 0, -1, 0, 1, 1);
    pt2 p[2]{};
    const pocket_element h = elem_make_line(-2, 0, 2, 0);
    ASSERT_EQ(line_circle_intersection(&h, &unit, &p[0], &p[1]), 2);
    EXPECT_NEAR(p[0].x, -1.0, 1e-9);
    const pocket_element v = elem_make_line(0, -2, 0, 2);
    ASSERT_EQ(line_circle_intersection(&v, &unit, &p[0], &p[1]), 2);
    EXPECT_NEAR(p[0].y, -1.0, 1e-9);
    const pocket_element tangent_on = elem_make_line(-2, 1, 2, 1);
    // Touching is reported as -1, with the touching point still written to the first slot. The
    // line at y = -1 touches the circle too, but at the bottom, where this arc does not run, so it
    // gives 0.
    EXPECT_EQ(elem_intersect_line_arc(&tangent_on, &unit, p), -1);
    EXPECT_NEAR(p[0].x, 0.0, 1e-9);
    const pocket_element tangent_off = elem_make_line(-2, -1, 2, -1);
    EXPECT_EQ(elem_intersect_line_arc(&tangent_off, &unit, p), 0);
    // Start and end coincide here, which does no harm because the circle functions work from
    // centre and radius. Two unit circles with centres 2 apart touch in the single point (1, 0).
    const pocket_element c2 = elem_make_arc(2, 0, 3, 0, 3, 0, 1, 1);
    ASSERT_EQ(circle_circle_intersection(&unit, &c2, &p[0], &p[1]), 1);
    EXPECT_NEAR(p[0].x, 1.0, 1e-9);
    const pocket_element c1 = elem_make_arc(1, 0, 2, 0, 2, 0, 1, 1);
    // With centres 1 apart the circles cross at x = 0.5 and y = ±sqrt(0.75), and the lower point
    // is returned first.
    ASSERT_EQ(circle_circle_intersection(&unit, &c1, &p[0], &p[1]), 2);
    EXPECT_NEAR(p[0].x, 0.5, 1e-9);
    EXPECT_NEAR(p[0].y, -0.8660254, 1e-6);
    const pocket_element q1 = elem_make_arc(0, 0, 1, 0, 0, 1, 1, 1);
    const pocket_element q2 = elem_make_arc(0, 0, 0, 1, -1, 0, 1, 1);
    const pocket_element q3 =
        elem_make_arc(0, 0, std::cos(std::numbers::pi / 4), std::sin(std::numbers::pi / 4),
                      std::cos(3 * std::numbers::pi / 4), std::sin(3 * std::numbers::pi / 4), 1, 1);
    // Both quarters lie on the same circle and share the single point (0, 1), so that point counts
    // as an ordinary intersection. The third arc covers 45 to 135 degrees and overlaps the first
    // one between 45 and 90, which gives -2.
    ASSERT_EQ(elem_intersect_arc_arc(&q1, &q2, p), 1);
    EXPECT_NEAR(p[0].y, 1.0, 1e-9);
    EXPECT_EQ(elem_intersect_arc_arc(&q1, &q3, p), -2);
}

TEST_F(PocketKernel, ContourIntersectionsCrossAndTouch) {
    const auto a = kernel_square(0, 0, 10);
    const auto b = kernel_square(5, 5, 10);
    pocket_crossing recs[8]{};
    // The second square's bottom at y = 5 leaves through the first square's right edge at (10, 5),
    // and its left side at x = 5 meets the top at (5, 10). The records follow the order along the
    // first contour.
    ASSERT_EQ(contour_intersect(a.data(), 4, b.data(), 4, recs, 8), 2);
    EXPECT_EQ(recs[0].first, 2);
    EXPECT_NEAR(recs[0].y, 5.0, 1e-9);
    EXPECT_EQ(recs[1].first, 3);
    EXPECT_NEAR(recs[1].x, 5.0, 1e-9);
    EXPECT_EQ(recs[0].state, 1);
    // With room for one record and two crossings the call reports -1 instead of returning a
    // shortened list.
    EXPECT_EQ(contour_intersect(a.data(), 4, b.data(), 4, recs, 1), -1);
    // This square shares just the corner (10, 10) with the first one. Touching without passing
    // from one side to the other is not a crossing.
    const auto corner = kernel_square(10, 10, 5);
    EXPECT_EQ(contour_intersect(a.data(), 4, corner.data(), 4, recs, 8), 0);
    // B's vertex (10, 5) sits on A's right edge: B crosses A there, reported once on B's element.
    const std::vector<pocket_element> diamond{elem_make_line(8, 5, 10, 3), elem_make_line(10, 3, 12, 5),
                                              elem_make_line(12, 5, 10, 7), elem_make_line(10, 7, 8, 5)};
    const std::vector<pocket_element> tri{elem_make_line(12, 3, 12, 7), elem_make_line(12, 7, 10, 5),
                                          elem_make_line(10, 5, 12, 3)};
    const int n = contour_intersect(a.data(), 4, tri.data(), 3, recs, 8);
    EXPECT_EQ(n, 0);  // the triangle only touches A's edge at its vertex
    // The diamond passes the edge x = 10 at its vertices (10, 3) and (10, 7). Two of its elements
    // meet at each vertex, but the crossing is reported once, on the element that ends there: 1
    // and 3.
    ASSERT_EQ(contour_intersect(a.data(), 4, diamond.data(), 4, recs, 8), 2);
    EXPECT_EQ(recs[0].second, 1);
    EXPECT_EQ(recs[1].second, 3);
}

TEST_F(PocketKernel, OrientationWindingAndJoints) {
    const auto ccw = kernel_square(0, 0, 10);
    const auto cw = kernel_square(0, 0, 10, true);
    EXPECT_EQ(contour_orientation(ccw.data(), 4), 1);
    EXPECT_EQ(contour_orientation(cw.data(), 4), -1);
    const auto circ = circle(0, 0, 1);
    EXPECT_EQ(contour_orientation(circ.data(), 2), 1);
    EXPECT_EQ(contour_orientation(circle(0, 0, 1, -1).data(), 2), -1);
    const pocket_element arc = elem_make_arc(0, 0, 1, 0, 0, 1, 1, 1);
    // A single open arc encloses nothing, yet it still gets an orientation, 1 for this
    // counter-clockwise quarter.
    EXPECT_EQ(contour_orientation(&arc, 1), 1);
    EXPECT_EQ(point_in_contour_winding(circ.data(), 2, {0, 0}), 1);
    EXPECT_EQ(point_in_contour_winding(circ.data(), 2, {2, 0}), 0);
    // Inside a clockwise contour the winding number is -1, so a test for being inside has to ask
    // for non-zero and not for positive.
    EXPECT_EQ(point_in_contour_winding(cw.data(), 4, {5, 5}), -1);
    const pocket_element x = elem_make_line(0, 0, 1, 0);
    // The side is 1 for a left turn, -1 for a right turn and 0 for going straight on. Doubling
    // back has no side and gets its own value of -2.
    struct { pocket_element next; int side; } joints[] = {{elem_make_line(1, 0, 1, 1), 1},
                                                          {elem_make_line(1, 0, 1, -1), -1},
                                                          {elem_make_line(1, 0, 2, 0), 0},
                                                          {elem_make_line(1, 0, 0, 0), -2}};
    for (const auto& j : joints) {
        // The start value 9 is none of the possible results, so a call that forgot to write the
        // side would fail the comparison.
        int side = 9;
        ASSERT_EQ(elem_transition_side(&x, &j.next, &side), 1);
        EXPECT_EQ(side, j.side);
    }
}

TEST_F(PocketKernel, ThreeNestedSquaresClassify) {
    auto s0 = kernel_square(0, 0, 30, true);
    auto s1 = kernel_square(5, 5, 20);
    auto s2 = kernel_square(10, 10, 10, true);
    // The squares go in as inner, outer, middle, and each has the direction opposite to the one
    // wanted. The classification has to sort them by nesting and also turn them round.
    for (const auto* s : {&s2, &s0, &s1}) {
        layer_entry h = kernel_header(*s);
        h.z_top = 0;
        h.z_bottom = -5;
        ASSERT_EQ(layer_insert("INPUT", s->data(), &h, -1), 1);
    }
    int flag = 7;
    // Two groups result: the outer square with the middle one as its island, and the innermost
    // square, which lies inside the island and opens a group of its own.
    ASSERT_EQ(layer_classify_contours("INPUT", 1, 0, &flag), 2);
    EXPECT_EQ(flag, 0);
    // Each link holds the index of the directly enclosing contour, with -1 for the outermost.
    // Directions alternate with the nesting depth, and the Z range has to survive the reordering.
    struct { double x0; int ccw, group, link; double z_top, z_bottom; } want[] = {
        {0, 1, 1, -1, 0, -5}, {5, 0, 1, 0, 0, -5}, {10, 1, 2, 1, 0, -5}};
    ASSERT_EQ(layer_count("INPUT"), 3);
    for (int i = 0; i < 3; ++i) {
        layer_entry h{};
        ASSERT_EQ(layer_get("INPUT", g_pocket_state.work.pocket_elems_a, &h, i), i);
        EXPECT_EQ(elem_start(g_pocket_state.work.pocket_elems_a[0]).x, want[i].x0) << i;
        EXPECT_EQ(h.ccw, want[i].ccw) << i;
        EXPECT_EQ(contour_orientation(g_pocket_state.work.pocket_elems_a, h.count), want[i].ccw ? 1 : -1) << i;
        EXPECT_EQ(h.group, want[i].group) << i;
        EXPECT_EQ(h.link, want[i].link) << i;
        EXPECT_EQ(h.z_top, want[i].z_top) << i;
        EXPECT_EQ(h.z_bottom, want[i].z_bottom) << i;
    }
    EXPECT_EQ(layer_count("GKT"), 0);
}

TEST_F(PocketKernel, ContainmentMatrixOfNestedSquares) {
    add("MAIN", kernel_square(0, 0, 30));
    add("MAIN", kernel_square(5, 5, 20));
    add("MAIN", kernel_square(10, 10, 10));
    containment_matrix_owner m(containment_matrix_build("MAIN"));
    ASSERT_TRUE(m);
    // A cell is addressed as row * 3 + column. Row 1, column 0 is 1 because contour 1 lies inside
    // contour 0, and the mirrored cell holds -1.
    EXPECT_EQ(m->cells[1 * 3 + 0], 1);
    EXPECT_EQ(m->cells[0 * 3 + 1], -1);
    // Depth counts all enclosing contours, here 0 and 1. The direct parent is the innermost of
    // them, so it is 1 and not 0.
    EXPECT_EQ(containment_depth(m.get(), 2), 2);
    EXPECT_EQ(containment_direct_parent(m.get(), 2), 1);
}

TEST_F(PocketKernel, EqualSquaresFailInNormalModeAndNestInReversedMode) {
    add("INPUT", kernel_square(0, 0, 10));
    add("INPUT", kernel_square(0, 0, 10));
    // Neither of two equal squares lies inside the other, so no matrix can be built. The
    // classification passes this on as -1 and leaves both entries in place.
    EXPECT_EQ(containment_matrix_build("INPUT"), nullptr);
    int flag = 0;
    EXPECT_EQ(layer_classify_contours("INPUT", 1, 0, &flag), -1);
    EXPECT_EQ(layer_count("INPUT"), 2);
    layer_entry h{};
    ASSERT_EQ(layer_get_header("INPUT", &h, 1), 1);
    // The mark on entry 1 settles the tie in reversed mode: the marked square counts as the outer
    // one and becomes the parent of entry 0.
    h.pocket_mark = 1;
    ASSERT_EQ(layer_set_header("INPUT", &h, 1), 1);
    g_pocket_state.pocket_reversed_on = 1;
    containment_matrix_owner m(containment_matrix_build("INPUT"));
    ASSERT_TRUE(m);
    EXPECT_EQ(containment_direct_parent(m.get(), 0), 1);
    EXPECT_EQ(containment_direct_parent(m.get(), 1), -1);
}

TEST_F(PocketKernel, ReversedModeThresholdsStayForGood) {
    // The thresholds are kept here and put back at the end, because the change this test provokes
    // would otherwise reach other tests.
    const double near = g_pocket_state.containment_near;
    const double clear = g_pocket_state.containment_clear;
    // A square and one 0.01 inside it: too close to tell apart with the normal thresholds.
    add("MAIN", kernel_square(0, 0, 10));
    add("MAIN", kernel_square(0.01, 0.01, 9.98));
    EXPECT_EQ(containment_matrix_build("MAIN"), nullptr);
    // One classification in reversed mode, even of an empty layer, lowers them for good.
    g_pocket_state.pocket_reversed_on = 1;
    int flag = 0;
    EXPECT_EQ(layer_classify_contours("INPUT", 1, 0, &flag), 0);
    g_pocket_state.pocket_reversed_on = 0;
    EXPECT_EQ(g_pocket_state.containment_near, 0.005);
    EXPECT_EQ(g_pocket_state.containment_clear, 0.2);
    containment_matrix_owner m(containment_matrix_build("MAIN"));
    ASSERT_TRUE(m);
    // The gap of 0.01 is now larger than the near threshold of 0.005, and the same two squares
    // that failed above nest normally.
    EXPECT_EQ(containment_direct_parent(m.get(), 1), 0);
    EXPECT_EQ(containment_direct_parent(m.get(), 0), -1);
    g_pocket_state.containment_near = near;
    g_pocket_state.containment_clear = clear;
}

TEST_F(PocketKernel, FailedGroupTableRestoresTheLayer) {
    add("INPUT", kernel_square(0, 0, 30));
    add("INPUT", kernel_square(5, 5, 20));
    // The allocations before the table: two contour buffers and the scratch layer's entries.
    int first_failing = 0;
    // Each round makes a later allocation fail, until the classification reports -1. Rounds that
    // end with another result also have to leave both contours in the layer.
    for (int k = 1; k < 10 && first_failing == 0; ++k) {
        alloc_fault_arm(k);
        int flag = 0;
        const int r = layer_classify_contours("INPUT", 1, 0, &flag);
        // If fewer than k allocations took place, the fault is still waiting. It is switched off
        // before anything else runs.
        alloc_fault_arm(0);
        if (r == -1) first_failing = k;
        EXPECT_EQ(layer_count("INPUT"), 2) << k;
    }
    EXPECT_NE(first_failing, 0);
}

TEST_F(PocketKernel, ArcChordsAndSortByDistance) {
    const pocket_element half = elem_make_arc(0, 0, 10, 0, -10, 0, 10, 1);
    std::vector<pocket_element> out(100);
    // A chord may leave the arc by 0.02 at most. At radius 10 that allows an angle of 2 * acos(1 -
    // 0.002), about 0.1265, and pi / 0.1265 is 24.8, rounded up to 25 chords.
    EXPECT_EQ(arc_to_chords(&half, 0.02, out.data(), 100), 25);
    EXPECT_NEAR(elem_end(out[24]).x, -10.0, 1e-12);
    EXPECT_EQ(arc_to_chords(&half, 0.02, out.data(), 10), -1);
    add("MAIN", kernel_square(0, 0, 100));
    add("MAIN", kernel_square(1, 1, 2));
    EXPECT_EQ(layer_sort_by_distance("MAIN"), 0);
    add("MAIN", kernel_square(50, 50, 2));
    add("MAIN", kernel_square(5, 1, 2));
    // The first entry keeps its place and the others follow with the farthest first: the squares
    // at 50, 5 and then 1.
    ASSERT_EQ(layer_sort_by_distance("MAIN"), 1);
    double xs[4]{};
    for (int i = 0; i < 4; ++i) {
        layer_entry h{};
        ASSERT_EQ(layer_get("MAIN", g_pocket_state.work.pocket_elems_a, &h, i), i);
        xs[i] = elem_start(g_pocket_state.work.pocket_elems_a[0]).x;
    }
    EXPECT_EQ(xs[0], 0);
    EXPECT_EQ(xs[1], 50);
    EXPECT_EQ(xs[2], 5);
    EXPECT_EQ(xs[3], 1);
}

TEST_F(PocketKernel, DepthLevels) {
    // Levels step down from the top, and the bottom is added even when the step does not reach it,
    // as with -9 and -10. A second item from -4 to -6 adds -4, while -6 is already there and
    // appears once. A step of 0, or one deeper than the item, leaves just top and bottom.
    struct { std::vector<std::pair<double, double>> items; double step; std::vector<double> levels; } cases[] = {
        {{{0, -10}}, 3, {0, -3, -6, -9, -10}},
        {{{0, -10}, {-4, -6}}, 3, {0, -3, -4, -6, -9, -10}},
        {{{0, -10}}, 0, {0, -10}},
        {{{0, -10}}, 25, {0, -10}},
    };
    for (const auto& c : cases) {
        depth_list_owner l(depth_list_new(static_cast<int>(c.items.size())));
        ASSERT_TRUE(l);
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            ASSERT_EQ(depth_list_set(l.get(), static_cast<int>(i), c.items[i].first, c.items[i].second, 0, -1), 1);
        }
        depth_levels_owner lv(depth_levels_build(l.get(), c.step));
        ASSERT_TRUE(lv);
        ASSERT_EQ(lv->count, static_cast<int>(c.levels.size()));
        for (int i = 0; i < lv->count; ++i) EXPECT_NEAR(lv->levels[i], c.levels[static_cast<std::size_t>(i)], 1e-9);
    }
    depth_item it{0, -10, 0, -1};
    // The top of an item does not belong to it, but the bottom does. At 0 nothing has been cut
    // yet, while -10 is the last level of the item.
    EXPECT_EQ(depth_item_contains(&it, 0), 0);
    EXPECT_EQ(depth_item_contains(&it, -0.5), 1);
    EXPECT_EQ(depth_item_contains(&it, -10), 1);
    EXPECT_EQ(depth_item_contains(&it, -10.1), 0);
    // With the flag set the lower limit no longer applies, so a level below the bottom counts as
    // contained.
    it.flag = 1;
    EXPECT_EQ(depth_item_contains(&it, -10.1), 1);
    depth_list_owner l(depth_list_new(1));
    // A list made for one item accepts index 0 alone. The refused item is not counted, and an
    // empty list gives no levels at all.
    EXPECT_EQ(depth_list_set(l.get(), 1, 0, -1, 0, -1), -1);
    EXPECT_EQ(l->count, 0);
    EXPECT_EQ(depth_levels_build(l.get(), 1), nullptr);
}

TEST_F(PocketKernel, TreeLinksAndPicks) {
    ASSERT_EQ(pocket_tree_init(1), 1);
    const auto sq = kernel_square(0, 0, 1);
    layer_entry h = kernel_header(sq);
    for (int level : {2, 5, 5, 1}) ASSERT_GE(pocket_tree_add_contour(sq.data(), &h, level), 0);
    EXPECT_EQ(pocket_tree_link(0, 1), 1);
    // Node 1 is already a child of node 0, so the opposite link is refused with 0. Repeating the
    // first link is accepted and adds a second entry, and the return value is the new number of
    // children.
    EXPECT_EQ(pocket_tree_link(1, 0), 0);
    EXPECT_EQ(pocket_tree_link(0, 1), 2);
    EXPECT_EQ(pocket_tree_link(0, 2), 3);
    EXPECT_EQ(pocket_tree_link(0, 3), 4);
    EXPECT_EQ(pocket_tree_child(0, 4), 3);
    EXPECT_EQ(pocket_tree_child(0, 5), -1);
    // Children are numbered from 1, and removing one closes the gap. The list 1, 1, 2, 3 becomes
    // 1, 2, 3, then 1, 3 and finally 3, and each call returns how many are left.
    EXPECT_EQ(pocket_tree_unlink_child(0, 1), 3);
    EXPECT_EQ(pocket_tree_child(0, 1), 1);
    EXPECT_EQ(pocket_tree_child(0, 2), 2);
    EXPECT_EQ(pocket_tree_unlink_child(0, 2), 2);
    EXPECT_EQ(pocket_tree_unlink_child(0, 1), 1);
    EXPECT_EQ(pocket_tree_child(0, 1), 3);
    EXPECT_EQ(pocket_tree_min_leaf(0), 3);
    // Nodes 1 and 2 share the deepest level 5, and the lower index wins. Node 3 at level 1 is the
    // shallowest.
    EXPECT_EQ(pocket_tree_pick_deepest(), 1);
    EXPECT_EQ(pocket_tree_pick_shallowest(), 3);
    EXPECT_EQ(pocket_tree_node_at(0)->kind, 1);
    h.left_side = 0;
    const int other = pocket_tree_add_contour(sq.data(), &h, 0);
    EXPECT_EQ(pocket_tree_node_at(other)->kind, 2);
    pocket_tree_set_flag(0, 1);
    pocket_tree_set_flag(0, 2);
    EXPECT_EQ(pocket_tree_flag(0), 1);
}

TEST_F(PocketKernel, TreeLimitsAndStockPick) {
    ASSERT_EQ(pocket_tree_init(1), 1);
    const auto sq = kernel_square(0, 0, 1);
    layer_entry h = kernel_header(sq);
    for (int i = 0; i < pocket_tree_nodes_max; ++i) ASSERT_EQ(pocket_tree_add_contour(sq.data(), &h, 0), i);
    EXPECT_EQ(pocket_tree_add_contour(sq.data(), &h, 0), -1);
    int refused = 0;
    // Node 0 is linked to one node after another until a negative result says there is no room.
    // That differs from 0, which means the link itself was refused.
    for (int i = 1; i < pocket_tree_nodes_max && refused == 0; ++i) {
        const int r = pocket_tree_link(0, i);
        if (r < 0) refused = i;
    }
    EXPECT_GT(refused, 0);  // the link array runs out before the nodes do
    EXPECT_EQ(pocket_tree_free(), 1);
    ASSERT_EQ(pocket_tree_init(1), 1);
    g_pocket_state.pocket_stock_mode = 1;
    auto open_sq = sq;
    open_sq[0].tag = -1;
    // In stock mode the contours with an element tagged -1 come first. Node 1 is deepest at level
    // 5 but has no such tag, so the pick goes to node 2 at level 4, ahead of node 0 at level 3.
    EXPECT_EQ(pocket_tree_add_contour(open_sq.data(), &h, 3), 0);
    EXPECT_EQ(pocket_tree_add_contour(sq.data(), &h, 5), 1);
    EXPECT_EQ(pocket_tree_add_contour(open_sq.data(), &h, 4), 2);
    EXPECT_EQ(pocket_tree_pick_deepest(), 2);
    g_pocket_state.pocket_stock_mode = 0;
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

TEST(PocketClean, TinyElementGoesAndTheContourStaysClosed) {
    // There is no fixture here, so the test sets the scale it depends on itself.
    g_pocket_state.pocket_scale = 1.0;
    std::vector<pocket_element> c{elem_make_line(0, 0, 10, 0), elem_make_line(10, 0, 10.0001, 0),
                                  elem_make_line(10.0001, 0, 10, 10), elem_make_line(10, 10, 0, 0)};
    // The second element is just 0.0001 long and is dropped. Its neighbours then have to be joined
    // again, or a gap would remain at (10, 0).
    const int n = contour_clean(c.data(), 4);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(contour_is_closed(c.data(), n), 1);
    // The index wraps round, so the joint between the last and the first element is checked as
    // well.
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(pt2_equal(elem_end(c[i]), elem_start(c[(i + 1) % n])), 1) << i;
    }
    // With no elements nothing contradicts the claim that all are open, so the answer is 1.
    EXPECT_EQ(contour_all_open(c.data(), 0), 1);
    EXPECT_EQ(contour_all_open(c.data(), n), 0);
}

}  // namespace
}  // namespace tarnwick
