// The contour offset engine of the pocket kernel: raw offset chains and their self-crossings,
// the offset into valid loops with its retries, the boolean walk and the piece filter, corner
// fillets and arc fitting, and the tangent link arcs. Areas of offset pieces are checked against
// the round offset of an independent polygon library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "cycle/base/alloc_fault.h"
#include "pocket/cycle/run_start.h"
#include "pocket/kernel/contour_boolean.h"
#include "pocket/kernel/contour_fillet.h"
#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/contour_offset.h"
#include "pocket/kernel/contour_offset_raw.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/strategy/link_arcs.h"
#include "testkit/area_oracle.h"
#include "testkit/pocket_shapes.h"

namespace tarnwick {
namespace {


using offset_contour = std::vector<pocket_element>;

using ::testkit::pocket_polygon;

// The corners run counter-clockwise when x0 < x1 and y0 < y1, so the interior lies to the left.
// The elements come out as bottom, right, top, left, and tests index them by that order: element 1
// is the right side, element 3 the closing left side.
offset_contour offset_rect(double x0, double y0, double x1, double y1) {
    return pocket_polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// Rectangle with corner arcs of radius r, counter-clockwise.
offset_contour rounded_rect(double w, double h, double r) {
    // Lines and quarter arcs alternate, starting with the bottom line, and each arc is given as
    // centre, start, end, radius and direction 1. With 2r equal to w and h, as for (8, 8, 4), the
    // four lines shrink to zero length and the contour is a plain circle, still in eight elements.
    return {elem_make_line(r, 0, w - r, 0),
            elem_make_arc(w - r, r, w - r, 0, w, r, r, 1),
            elem_make_line(w, r, w, h - r),
            elem_make_arc(w - r, h - r, w, h - r, w - r, h, r, 1),
            elem_make_line(w - r, h, r, h),
            elem_make_arc(r, h - r, r, h, 0, h - r, r, 1),
            elem_make_line(0, h - r, 0, r),
            elem_make_arc(r, r, 0, r, r, 0, r, 1)};
}

// Signed area of a closed line/arc contour: chords by the shoelace, plus each arc's segment.
double area(const pocket_element* e, int n) {
    double a = 0.0;
    for (int i = 0; i < n; ++i) {
        const pt2 s = elem_start(e[i]);
        const pt2 t = elem_end(e[i]);
        // Each chord adds half the cross product of its ends, so a counter-clockwise contour gives
        // a positive sum and a clockwise one a negative sum. The element order must follow the
        // chain, but the start element does not matter.
        a += 0.5 * (s.x * t.y - t.x * s.y);
        if (elem_is_arc(e[i])) {
            // The sweep carries the arc's direction in its sign, and th - sin(th) is odd in th, so
            // a clockwise arc takes its segment away where a counter-clockwise one adds it. A
            // quarter arc of radius 2 adds 0.5 * 4 * (pi/2 - 1), about 1.14.
            const double th = arc_sweep(&e[i]);
            a += 0.5 * e[i].r * e[i].r * (th - std::sin(th));
        }
    }
    return a;
}

// Points along a line/arc contour, arcs split finely, for the polygon library.
region_test::ring_points densify(const offset_contour& c, double step) {
    region_test::ring_points r;
    for (const pocket_element& e : c) {
        const pt2 s = elem_start(e);
        // Only the start of each element is stored; its end is the start of the next one, and the
        // ring closes from the last point back to the first. Storing both would double every
        // vertex.
        r.push_back({s.x, s.y});
        if (elem_is_arc(e)) {
            // The chords are about step long, and a short arc still gets at least one inner point.
            // The loop starts at 1 and stops before k because both ends of the arc come from the
            // element starts.
            const int k = std::max(2, static_cast<int>(std::fabs(arc_sweep(&e)) * e.r / step));
            for (int j = 1; j < k; ++j) {
                pt2 p{};
                arc_point_at(&e, static_cast<double>(j) / k, &p);
                r.push_back({p.x, p.y});
            }
        }
    }
    return r;
}

offset_contour circle_run(int lines, double r, std::int32_t tag) {
    offset_contour c;
    const double step = 3.0 * std::numbers::pi / 180.0;
    for (int i = 0; i < lines; ++i) {
        const double a0 = i * step;
        const double a1 = (i + 1) * step;
        c.push_back(elem_make_line(r * std::cos(a0), r * std::sin(a0), r * std::cos(a1), r * std::sin(a1), tag));
    }
    return c;
}

// The kernel works on one global state, so each test must start from known settings. SetUp sets
// them, offset() runs the retrying offset, and piece_area() and piece() read the result back from
// the shared work tables.
class ContourOffset : public ::testing::Test {
protected:
    void SetUp() override {
        pocket_state_reset();  // the kernel as a pocket run starts it
        // A fatal failure here makes the test framework skip the test body, while TearDown still
        // runs and frees the layers.
        for (const char* n : {"MAIN", "INPUT", "GKT"}) ASSERT_EQ(layer_open(n), 1);
        ASSERT_EQ(layer_clear("INPUT"), 1);
        ASSERT_EQ(layer_clear("MAIN"), 1);
        // The settings below come after pocket_state_reset, so they override whatever that call
        // put in place. Tests then change just the fields they are about.
        pocket_set_epsilon(1e-4);
        g_pocket_state.pocket_scale = 1.0;
        g_pocket_state.pocket_tool_radius = 1.0;
        g_pocket_state.pocket_step_ratio = 0.5;
        g_pocket_state.pocket_reversed_on = 0;
        g_pocket_state.pocket_stock_mode = 0;
        g_pocket_state.pocket_contour_pass = 0;
        g_pocket_state.pocket_axis_parallel_on = 0;
        g_pocket_state.pocket_open_pocket_on = 0;
        g_pocket_state.pocket_suppress_reduction = 0;
        g_pocket_state.offset_strict = 1;
        g_pocket_state.offset_keep_distance = 0;
        g_pocket_state.offset_verify_narrow = 0;
        g_pocket_state.offset_stock_flag = 0;
        g_pocket_state.offset_merge_gaps = 0;
        g_pocket_state.pocket_bound = 0.0;
        g_pocket_state.pocket_last_error = 0;
        // This pointer is the hook through which tests swap in their own attempt function. It is
        // put back to the real one here and in TearDown, because a failed assertion can leave a
        // test early with its replacement still installed.
        g_pocket_state.kept.contour_offset_attempt = contour_offset_once;
        // Zero disarms the allocation fault; tests arm it with 1 to make an allocation in the next
        // call fail.
        alloc_fault_arm(0);
        // The buffer is sized once, before any offset. Resizing it later could move the storage
        // and leave the piece pointers dangling.
        out.resize(pocket_work_max);
    }
    void TearDown() override {
        g_pocket_state.kept.contour_offset_attempt = contour_offset_once;
        alloc_fault_arm(0);
        for (const char* n : {"MAIN", "INPUT", "GKT"}) (void)layer_free(n);
    }
    // Returns the number of pieces, 0 when nothing is left and -1 on failure. The piece pointers
    // and counts go into the global work tables, so a second call overwrites the first result;
    // copy a piece with piece() if it must outlive that.
    int offset(const offset_contour& c, int side, double d) {
        pocket_element* end = nullptr;
        return contour_offset_retry(c.data(), static_cast<int>(c.size()), side, d, out.data(), &end,
                                    g_pocket_state.work.offset_piece_ptrs, g_pocket_state.work.offset_piece_counts);
    }
    // The result is signed, so a clockwise piece gives a negative area. k must be below the count
    // the last offset() returned, as nothing checks it here.
    double piece_area(int k) const {
        return area(g_pocket_state.work.offset_piece_ptrs[k], g_pocket_state.work.offset_piece_counts[k]);
    }
    // Makes an independent copy, which stays valid when a later offset reuses the buffer.
    offset_contour piece(int k) const {
        return offset_contour(g_pocket_state.work.offset_piece_ptrs[k],
                              g_pocket_state.work.offset_piece_ptrs[k] + g_pocket_state.work.offset_piece_counts[k]);
    }
    std::vector<pocket_element> out;
};

// ---- raw offset and self-crossings ----

TEST_F(ContourOffset, RawRectangleInwardTrimsFourLinesWithoutCrossings) {
    const offset_contour r = offset_rect(0, 0, 10, 6);
    int m = 0;
    // The contour is counter-clockwise, so side 1, the left, points inwards. Each convex corner is
    // trimmed back to the crossing of the two shifted lines, which leaves four lines around an 8 x
    // 4 rectangle.
    ASSERT_EQ(contour_offset_raw(1.0, r.data(), 4, out.data(), &m, 1), 1);
    ASSERT_EQ(m, 4);
    for (int i = 0; i < m; ++i) EXPECT_TRUE(elem_is_line(out[i]));
    EXPECT_NEAR(area(out.data(), m), 8.0 * 4.0, 1e-9);
    EXPECT_EQ(contour_self_intersections(out.data(), m, g_pocket_state.work.crossing_buffer, 1), 0);
}

TEST_F(ContourOffset, RawRectangleOutwardGetsJointArcsAboutTheCorners) {
    const offset_contour r = offset_rect(0, 0, 10, 6);
    int m = 0;
    // Side -1 points outwards, where the shifted lines move apart at each corner. An arc has to
    // bridge each gap, so four lines become eight elements.
    ASSERT_EQ(contour_offset_raw(2.0, r.data(), 4, out.data(), &m, -1), 1);
    ASSERT_EQ(m, 8);
    int arcs = 0;
    for (int i = 0; i < m; ++i) {
        if (!elem_is_arc(out[i])) continue;
        ++arcs;
        EXPECT_NEAR(out[i].r, 2.0, 1e-9);
        const pt2 c{out[i].cx, out[i].cy};
        bool at_corner = false;
        // The starts of the four source lines are the four corners, so comparing with them covers
        // every place a joint arc may be centred.
        for (const pocket_element& s : r) at_corner = at_corner || pt2_equal(c, elem_start(s)) != 0;
        EXPECT_TRUE(at_corner) << c.x << " " << c.y;
    }
    EXPECT_EQ(arcs, 4);
    // The sharp outline would be 14 x 10. Each corner loses a 2 x 2 square less a quarter disc of
    // radius 2, which is 4 - pi, and four of them make 16 - 4 pi. The expected area is about
    // 136.57.
    EXPECT_NEAR(area(out.data(), m), 14.0 * 10.0 - (16.0 - 4.0 * std::numbers::pi), 1e-6);
    EXPECT_EQ(contour_self_intersections(out.data(), m, g_pocket_state.work.crossing_buffer, 1), 0);
}

TEST_F(ContourOffset, RawDropsAnArcThatShrinksToItsCentre) {
    const offset_contour r = rounded_rect(10, 6, 1);
    int m = 0;
    // The corner arcs have radius 1 and the distance is 1, so their offset radius is exactly 0.
    // They must vanish rather than stay as zero-length elements, and the neighbouring lines then
    // meet at points such as (1, 1). Any non-zero return counts as success here.
    ASSERT_NE(contour_offset_raw(1.0, r.data(), 8, out.data(), &m, 1), 0);
    ASSERT_EQ(m, 4);
    for (int i = 0; i < m; ++i) EXPECT_TRUE(elem_is_line(out[i]));
    EXPECT_NEAR(area(out.data(), m), 8.0 * 4.0, 1e-6);
}

TEST_F(ContourOffset, RawClosingJointOfOverlappingLinesGivesMinusTwo) {
    // The last line runs back over the first at the start point.
    const offset_contour c = pocket_polygon({{0, 0}, {10, 0}, {10, 5}, {5, 0}});
    int m = 0;
    // The closing line runs from (5, 0) to (0, 0) and the first line leaves in the opposite
    // direction along the same axis, so their shifted copies have no usable joint. The caller gets
    // a separate code for this and not the plain 0.
    EXPECT_EQ(contour_offset_raw(0.5, c.data(), 4, out.data(), &m, 1), raw_offset_closing_overlap);
}

TEST_F(ContourOffset, RawRefusesAnArcWithoutNormal) {
    offset_contour c = offset_rect(0, 0, 4, 4);
    // The arc starts on its own centre with radius 0, so no direction leads from the centre to the
    // start and no normal can be formed. The raw offset must give up with 0 instead of dividing by
    // that length.
    c[1] = elem_make_arc(4, 0, 4, 0, 4, 4, 0.0, 1);
    int m = 0;
    EXPECT_EQ(contour_offset_raw(0.5, c.data(), 4, out.data(), &m, 1), 0);
}

TEST_F(ContourOffset, NarrowWaistCrossesItselfOncePerCrossingSortedAlongTheElement) {
    // A dumbbell: two 10 x 10 squares joined by a corridor 2 wide; offset by 1.5 inwards the
    // corridor sides pass each other.
    const offset_contour c = pocket_polygon({{0, 0}, {10, 0}, {10, 4}, {14, 4}, {14, 0}, {24, 0}, {24, 10}, {14, 10},
                                      {14, 6}, {10, 6}, {10, 10}, {0, 10}});
    int m = 0;
    // The corridor runs from y = 4 to y = 6. Moved inwards by 1.5, its lower side lands at 5.5 and
    // its upper side at 4.5, so the raw chain has to cross itself near both mouths.
    ASSERT_NE(contour_offset_raw(1.5, c.data(), 12, out.data(), &m, 1), 0);
    const int h = contour_self_intersections(out.data(), m, g_pocket_state.work.crossing_buffer, 1);
    ASSERT_GT(h, 0);
    for (int i = 0; i < h; ++i) {
        // Each record names the lower element first, so a crossing is stored once and not again
        // with the two elements swapped.
        EXPECT_LT(g_pocket_state.work.crossing_buffer[i].first, g_pocket_state.work.crossing_buffer[i].second);
        if (i > 0) {
            EXPECT_LE(g_pocket_state.work.crossing_buffer[i - 1].first, g_pocket_state.work.crossing_buffer[i].first);
            // Several crossings on one element are ordered by t, the position along that element,
            // so a walk along the chain meets them in the order they are stored.
            if (g_pocket_state.work.crossing_buffer[i - 1].first == g_pocket_state.work.crossing_buffer[i].first) {
                EXPECT_LE(g_pocket_state.work.crossing_buffer[i - 1].t, g_pocket_state.work.crossing_buffer[i].t);
            }
        }
        for (int k = 0; k < i; ++k) {
            // The same two elements may legally cross at two points, as an arc and a line do. A
            // duplicate is therefore a record where both indices and the point agree, and each
            // pair of records is compared to rule that out.
            EXPECT_FALSE(
                g_pocket_state.work.crossing_buffer[k].first == g_pocket_state.work.crossing_buffer[i].first &&
                g_pocket_state.work.crossing_buffer[k].second == g_pocket_state.work.crossing_buffer[i].second &&
                isect_same_point(&g_pocket_state.work.crossing_buffer[k], &g_pocket_state.work.crossing_buffer[i]) !=
                    0);
        }
    }
}

TEST_F(ContourOffset, CrossingsOnAClockwiseArcAreSortedInItsDirectionOfTravel) {
    // A clockwise half circle from (0, 5) through (5, 0) to (0, -5); the chain comes back up
    // along x = 2 and crosses it twice.
    const offset_contour c{elem_make_arc(0, 0, 0, 5, 0, -5, 5, -1), elem_make_line(0, -5, 2, -8),
                    elem_make_line(2, -8, 2, 8), elem_make_line(2, 8, 0, 5)};
    // The line x = 2 meets the circle of radius 5 at y = plus and minus sqrt(21), about 4.58.
    // Travelling clockwise from (0, 5), the arc passes the upper point first.
    ASSERT_EQ(contour_self_intersections(c.data(), 4, g_pocket_state.work.crossing_buffer, 1), 2);
    // Element numbers in the records count from 1: the arc is element 0 of the array and is
    // reported as 1, the line x = 2 is element 2 and is reported as 3.
    EXPECT_EQ(g_pocket_state.work.crossing_buffer[0].first, 1);
    EXPECT_EQ(g_pocket_state.work.crossing_buffer[0].second, 3);
    EXPECT_GT(g_pocket_state.work.crossing_buffer[0].y, 0.0);
    EXPECT_LT(g_pocket_state.work.crossing_buffer[1].y, 0.0);
    // Reversed, the arc runs counter-clockwise from (0, -5): the lower crossing comes first.
    offset_contour r = c;
    contour_reverse(r.data(), 4);
    // Reversal turns the element order round as well, so the arc ends up last. Rotating by three
    // brings it back to the front, which makes it the first element of both crossings again and
    // lets the order along it be compared.
    std::rotate(r.begin(), r.begin() + 3, r.end());
    ASSERT_TRUE(elem_is_arc(r[0]));
    ASSERT_EQ(contour_self_intersections(r.data(), 4, g_pocket_state.work.crossing_buffer, 1), 2);
    EXPECT_LT(g_pocket_state.work.crossing_buffer[0].y, 0.0);
    EXPECT_GT(g_pocket_state.work.crossing_buffer[1].y, 0.0);
}

TEST_F(ContourOffset, ChainThatOnlyTouchesItselfAtAVertexHasNoCrossing) {
    // The chain comes down to (5, 0) on its first line and goes up again: both neighbours of
    // that vertex lie on one side of the first line, so the chain only touches itself there.
    const offset_contour c = pocket_polygon({{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}});
    // The vertex (5, 0) lies on the first line, and its neighbours (10, 10) and (0, 10) are both
    // above that line. The result has to be 0 with either value of the last flag.
    EXPECT_EQ(contour_self_intersections(c.data(), 5, g_pocket_state.work.crossing_buffer, 1), 0);
    EXPECT_EQ(contour_self_intersections(c.data(), 5, g_pocket_state.work.crossing_buffer, 0), 0);
    // An hourglass really crosses.
    const offset_contour x = pocket_polygon({{0, 0}, {10, 10}, {10, 0}, {0, 10}});
    // The two diagonals meet at (5, 5) and pass right through each other, which gives one
    // crossing. It shows that the touching rule above does not swallow real ones.
    EXPECT_EQ(contour_self_intersections(x.data(), 4, g_pocket_state.work.crossing_buffer, 1), 1);
}

// ---- contour offset ----

TEST_F(ContourOffset, RectangleOffsetsInwardAndOutwardWithTheRightAreas) {
    struct row {
        int side;
        double d;
        double area;
    };
    // Outward by 1 the rectangle grows to 12 x 8 and each rounded corner loses 1 - pi/4, together
    // 4 - pi. At 2.9 the inner rectangle is 10 - 5.8 by 6 - 5.8, so 4.2 x 0.2, just before it
    // vanishes at half the height, 3.
    const row rows[] = {
        {1, 1.0, 8.0 * 4.0},
        {-1, -1.0, 8.0 * 4.0},              // a negative distance flips the side
        {-1, 1.0, 12.0 * 8.0 - (4.0 - std::numbers::pi)}, // outward: round corners
        {1, -1.0, 12.0 * 8.0 - (4.0 - std::numbers::pi)},
        {1, 2.9, 4.2 * 0.2},
    };
    const offset_contour r = offset_rect(0, 0, 10, 6);
    for (const row& w : rows) {
        SCOPED_TRACE(testing::Message() << "side " << w.side << " d " << w.d);
        ASSERT_EQ(offset(r, w.side, w.d), 1);
        EXPECT_NEAR(piece_area(0), w.area, 1e-6);
        // The pieces keep the counter-clockwise direction of the source, whichever side is offset
        // and whatever the sign of the distance.
        EXPECT_EQ(
            contour_orientation(g_pocket_state.work.offset_piece_ptrs[0], g_pocket_state.work.offset_piece_counts[0]),
            1);
        // The pointer table holds one entry more than there are pieces, and that last entry marks
        // the end of the final piece. Code that walks or compacts the pieces relies on it.
        EXPECT_EQ(g_pocket_state.work.offset_piece_ptrs[1],
                  g_pocket_state.work.offset_piece_ptrs[0] + g_pocket_state.work.offset_piece_counts[0]);
        // The stored distance keeps its sign: a call with -1.0 leaves -1.0 here, not the flipped
        // side with a positive value.
        EXPECT_DOUBLE_EQ(g_pocket_state.offset_last_distance, w.d);
    }
}

TEST_F(ContourOffset, TinyDistanceReturnsTheSource) {
    const offset_contour r = rounded_rect(10, 6, 2);
    // An offset this small hands back the source as one piece, all eight elements included, and
    // does not count as an error.
    ASSERT_EQ(offset(r, 1, 0.0004), 1);
    ASSERT_EQ(g_pocket_state.work.offset_piece_counts[0], 8);
    EXPECT_NEAR(piece_area(0), area(r.data(), 8), 1e-9);
}

TEST_F(ContourOffset, TooLargeDistanceGivesNoPieceAndNoError) {
    const offset_contour r = offset_rect(0, 0, 10, 6);
    // Half the height is 3, so at 3.5 the long sides have passed each other and nothing is left.
    // The result is 0, distinct from the -1 that reports a failure.
    EXPECT_EQ(offset(r, 1, 3.5), 0);
    // With radius 4 on an 8 x 8 square this is a circle of radius 4 with four zero-length lines,
    // so 4.5 goes past its centre.
    const offset_contour c = rounded_rect(8, 8, 4);
    EXPECT_EQ(offset(c, 1, 4.5), 0);
}

TEST_F(ContourOffset, DumbbellSplitsIntoTwoPiecesWithTheSourceOrientation) {
    const offset_contour c = pocket_polygon({{0, 0}, {10, 0}, {10, 4}, {14, 4}, {14, 0}, {24, 0}, {24, 10}, {14, 10},
                                      {14, 6}, {10, 6}, {10, 10}, {0, 10}});
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "clockwise" : "counter-clockwise");
        offset_contour s = c;
        if (reversed) contour_reverse(s.data(), static_cast<int>(s.size()));
        // Reversing the contour swaps its left and right, so the side must change sign too for the
        // offset to stay inward.
        const int side = reversed ? -1 : 1;
        ASSERT_EQ(offset(s, side, 1.5), 2);
        // Each piece is a 7 x 7 square with a rounded bump towards the closed corridor.
        const double half = 0.5 * region_test::clipper_offset_area(densify(c, 0.01), -1.5, 1e4, 1e-4);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(contour_orientation(g_pocket_state.work.offset_piece_ptrs[k],
                                          g_pocket_state.work.offset_piece_counts[k]),
                      reversed ? -1 : 1);
            EXPECT_NEAR(std::fabs(piece_area(k)), half, 1e-3);
            // A 10 x 10 square shrunk by 1.5 on each side is 7 x 7, or 49. The rounded bump at the
            // mouth of the corridor adds to that, so the area must be strictly larger.
            EXPECT_GT(std::fabs(piece_area(k)), 49.0);
        }
    }
}

// Random star-shaped polygons (convex when the radii are equal) and rounded slots, offset
// inwards and outwards, against the round offset of the polygon library.
TEST_F(ContourOffset, PieceAreasMatchAnIndependentRoundOffset) {
    // The fixed seed makes the trials repeat exactly, so a failing trial number in the trace can
    // be run again.
    std::mt19937 rng(37);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int trial = 0; trial < 24; ++trial) {
        // The remainder by 3 picks the shape: 0 a convex polygon, 1 a rounded slot, 2 a star. The
        // sign of the distance goes by the remainder by 2, so each shape is offset both inwards
        // and outwards, four times each over the 24 trials.
        const bool convex = trial % 3 == 0;
        const bool slot = trial % 3 == 1;
        offset_contour c;
        if (slot) {
            // The height is at least 6 and the radius stays below 2.5, so two corner arcs never
            // use up a side and the straight parts keep a positive length.
            c = rounded_rect(10.0 + 10.0 * u(rng), 6.0 + 4.0 * u(rng), 0.5 + 2.0 * u(rng));
        } else {
            // Gives 5 to 12 corners, since u stays below 1.
            const int k = 5 + static_cast<int>(8 * u(rng));
            std::vector<pt2> p;
            for (int i = 0; i < k; ++i) {
                // The jitter is at most 0.3 of a step, so the angles keep increasing and the
                // polygon cannot cross itself. The widest gap, with five corners, is 1.3 * 72 =
                // 93.6 degrees, below 180, so the origin stays inside.
                const double a = 2.0 * std::numbers::pi * (i + 0.3 * u(rng)) / k;
                // Equal radii put all the corners on one circle, which makes the polygon convex.
                // Radii between 6 and 12 can produce corners that point inwards.
                const double r = convex ? 10.0 : 6.0 + 6.0 * u(rng);
                p.push_back({r * std::cos(a), r * std::sin(a)});
            }
            c = pocket_polygon(p);
        }
        // The contours are counter-clockwise and side is 1, so a positive d shrinks and a negative
        // d grows. The size lies between 0.3 and 1.5.
        const double d = (trial % 2 == 0 ? 1.0 : -1.0) * (0.3 + 1.2 * u(rng));
        SCOPED_TRACE(testing::Message() << "trial " << trial << " d " << d);
        const int np = offset(c, 1, d);
        // Zero pieces is a valid outcome; the area comparison below then expects the library to
        // find next to nothing as well.
        ASSERT_GE(np, 0);
        double got = 0.0;
        for (int k = 0; k < np; ++k) got += std::fabs(piece_area(k));
        // The library's sign is the opposite of the kernel's on side 1, hence -d.
        const double want =
            region_test::clipper_offset_area(densify(c, 0.01), -d, 1e4, 1e-4);
        const double perimeter = contour_length(c.data(), static_cast<int>(c.size()));
        // The allowance grows with the perimeter: it equals an average error of 0.001 in the
        // position of the outline, which covers the short chords that densify puts in place of the
        // arcs.
        EXPECT_NEAR(got, want, 1e-3 * perimeter);
    }
}

// A wrapper that fails the first attempts and records the distance of every attempt.
std::vector<double> g_attempt_distances;
// Counts down the attempts still to be marked as failed. These globals outlive a test, so each
// user of failing_attempt must set this one and clear the distance list first.
int g_failures_left = 0;

// The signature has to match contour_offset_once, because both are stored in the same function
// pointer. It takes no captures, so the test controls it through the two globals above.
int failing_attempt(const pocket_element* src, int n, int side, double d, pocket_element* out,
                    pocket_element** end, pocket_element** ptrs, int* counts) {
    // Takes the distance from the global state and not from d, so the test also proves that the
    // retry code has stored the distance before it starts an attempt.
    g_attempt_distances.push_back(g_pocket_state.offset_last_distance);
    const int r = contour_offset_once(src, n, side, d, out, end, ptrs, counts);
    if (g_failures_left > 0) {
        --g_failures_left;
        // The flag is set after the real attempt, so nothing that attempt does to the flag can
        // undo the forced failure. The geometry and the returned piece count are still the real
        // ones.
        g_pocket_state.offset_invalid = 1;
    }
    return r;
}

TEST_F(ContourOffset, RetriedDistancesFollowTheStrictAndFollowUpRules) {
    const offset_contour r = offset_rect(0, 0, 10, 6);
    g_pocket_state.kept.contour_offset_attempt = failing_attempt;
    // Strict: d + 0.0006 per retry.
    g_attempt_distances.clear();
    g_failures_left = 4;
    g_pocket_state.offset_strict = 1;
    // Four failures make five attempts, at 1.0, 1.0006, 1.0012, 1.0018 and 1.0024. The fifth is
    // accepted.
    ASSERT_EQ(offset(r, 1, 1.0), 1);
    ASSERT_EQ(g_attempt_distances.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(g_attempt_distances[i], 1.0 + 0.0006 * static_cast<double>(i), 1e-12);
    EXPECT_NEAR(g_pocket_state.offset_last_distance, 1.0024, 1e-12);
    // The area follows the final distance and not the one asked for: 7.9952 * 3.9952 is about
    // 31.942, where an offset by exactly 1 would give 32.
    EXPECT_NEAR(piece_area(0), (10.0 - 2 * 1.0024) * (6.0 - 2 * 1.0024), 1e-6);
    // The retries must leave the caller's mode as they found it.
    EXPECT_EQ(g_pocket_state.offset_strict, 1);
    // Follow-up: the first retry shrinks the distance by 0.9 and runs strict, the second uses
    // the strict step once, later ones shrink by 0.9 again in follow-up mode.
    g_attempt_distances.clear();
    g_failures_left = 4;
    g_pocket_state.offset_strict = 0;
    ASSERT_EQ(offset(r, 1, 1.0), 1);
    // Traced through: 1.0 * 0.9 = 0.9, then 0.9 + 0.0006 = 0.9006, then 0.9006 * 0.9 = 0.81054,
    // and once more by 0.9 gives 0.729486.
    const std::vector<double> want{1.0, 0.9, 0.9006, 0.9006 * 0.9, 0.9006 * 0.81};
    ASSERT_EQ(g_attempt_distances.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(g_attempt_distances[i], want[i], 1e-12);
    EXPECT_NEAR(g_pocket_state.offset_last_distance, want.back(), 1e-12);
    // The distance is kept when asked.
    g_attempt_distances.clear();
    g_failures_left = 2;
    g_pocket_state.offset_strict = 1;
    // With the distance held, the retries run at 1.0 even in strict mode, where they would
    // otherwise grow by 0.0006 each.
    g_pocket_state.offset_keep_distance = 1;
    ASSERT_EQ(offset(r, 1, 1.0), 1);
    for (const double d : g_attempt_distances) EXPECT_DOUBLE_EQ(d, 1.0);
}

TEST_F(ContourOffset, TolerancesLoosenAfterTenRetriesAndEndWithArcFitting) {
    const offset_contour r = offset_rect(0, 0, 10, 6);
    g_pocket_state.kept.contour_offset_attempt = failing_attempt;
    g_attempt_distances.clear();
    // Far more failures than there are retries, so every attempt is marked invalid and the loop
    // has to end by its own limit.
    g_failures_left = 1000;
    g_pocket_state.offset_strict = 1;
    // Running out of retries is not reported as -1; the call still returns a piece count.
    EXPECT_GE(offset(r, 1, 1.0), 0);
    // First attempt, twenty retries, one more after the arc fitting.
    EXPECT_EQ(g_attempt_distances.size(), 22u);
    // These are the loosened values left in the state after the last retry. They stay there after
    // the call, so later code must not take the tolerances for the defaults.
    EXPECT_DOUBLE_EQ(g_pocket_state.offset_tolerance, 0.01);
    EXPECT_DOUBLE_EQ(g_pocket_state.joint_tol_factor, 1.0);
}

TEST_F(ContourOffset, FailedWorkingCopyFailsTheOffset) {
    const offset_contour r = offset_rect(0, 0, 10, 6);
    g_pocket_state.kept.contour_offset_attempt = [](const pocket_element*, int, int, double, pocket_element*,
                                                     pocket_element**, pocket_element**, int*) {
        g_pocket_state.offset_invalid = 1;
        alloc_fault_arm(1);
        return 0;
    };
    EXPECT_EQ(offset(r, 1, 1.0), -1);
}

TEST_F(ContourOffset, PocketContourPassRotatesTheStartOnADoubtfulAttempt) {
    const offset_contour r = offset_rect(0, 0, 10, 6);
    g_pocket_state.pocket_contour_pass = 1;
    // In follow-up mode without the contour pass, the first retry would shrink the distance to
    // 0.9. With the pass set, the retry at an unchanged 1.0 shows that the start rotation comes
    // before that rule.
    g_pocket_state.offset_strict = 0;
    g_pocket_state.kept.contour_offset_attempt = failing_attempt;
    g_attempt_distances.clear();
    g_failures_left = 1;
    ASSERT_EQ(offset(r, 1, 1.0), 1);
    // The first attempt and one rotated attempt, at the same distance.
    ASSERT_EQ(g_attempt_distances.size(), 2u);
    EXPECT_DOUBLE_EQ(g_attempt_distances[1], 1.0);
}

// ---- boolean walk and piece filter ----

TEST_F(ContourOffset, BooleanWalkAlternatesBetweenTheTwoContours) {
    // Two 10 x 10 squares overlapping in a 5 x 5 square. Walking both forward gives the
    // intersection and union outlines for equal orientations and the two differences for
    // opposite ones; the roles pick which loops stay.
    struct row {
        const char* name;
        bool a_cw;
        int a_left;
        bool b_cw;
        int b_left;
        double area;  // total area of the accepted loops
    };
    // Each square has area 100 and the overlap 25. The intersection is 25, the union 100 + 100 -
    // 25 = 175, and either difference 100 - 25 = 75.
    const row rows[] = {
        {"both same-sided: inside both", false, 1, false, 1, 25.0},
        {"both opposite-sided: inside either", false, 0, false, 0, 175.0},
        {"A opposite, B same: B minus A", true, 1, false, 1, 75.0},
        {"A same, B opposite: A minus B", false, 1, true, 1, 75.0},
    };
    for (const row& w : rows) {
        SCOPED_TRACE(w.name);
        offset_contour a = offset_rect(0, 0, 10, 10);
        offset_contour b = offset_rect(5, 5, 15, 15);
        if (w.a_cw) contour_reverse(a.data(), 4);
        if (w.b_cw) contour_reverse(b.data(), 4);
        layer_entry ha{};
        layer_entry hb{};
        ha.count = 4;
        hb.count = 4;
        // The entry's direction flag must agree with the reversal above, because the walk is given
        // it separately from the elements.
        ha.ccw = w.a_cw ? 0 : 1;
        hb.ccw = w.b_cw ? 0 : 1;
        ha.left_side = static_cast<std::uint8_t>(w.a_left);
        hb.left_side = static_cast<std::uint8_t>(w.b_left);
        std::vector<pocket_crossing> recs(crossing_buffer_max);
        // The records are written from index 1 on, which keeps slot 0 free for the start record
        // filled in below. The capacity passed is one less for the same reason.
        const int h = contour_intersect(a.data(), 4, b.data(), 4, recs.data() + 1, crossing_buffer_max - 1);
        // The outlines meet at (10, 5) and (5, 10), whichever way either square runs.
        ASSERT_EQ(h, 2);
        const pt2 s = elem_start(a[0]);
        // Record 0 is no crossing but the start point of A on its element 1, with no partner
        // element. The walk gets h + 1 records because this one counts too.
        recs[0] = pocket_crossing{};
        recs[0].x = s.x;
        recs[0].y = s.y;
        recs[0].first = 1;
        recs[0].second = 0;
        recs[0].state = 1;
        pocket_element* ptrs[8]{};
        int counts[8]{};
        const int loops =
            contour_boolean_walk(a.data(), &ha, b.data(), &hb, recs.data(), h + 1, out.data(), ptrs, counts);
        ASSERT_GE(loops, 1);
        double total = 0.0;
        for (int k = 0; k < loops; ++k) {
            total += std::fabs(area(ptrs[k], counts[k]));
            // The last argument 1 asks for a closed chain, so the end of the last element must
            // meet the start of the first.
            EXPECT_EQ(contour_is_chained(ptrs[k], counts[k], 1), 1);
            bool on_a = false;
            bool on_b = false;
            for (int i = 0; i < counts[k]; ++i) {
                // The middle of an element is tested, not an end, because an end can be a crossing
                // and would then lie on both contours at once. Each accepted loop must contain a
                // part of A and a part of B.
                pt2 m{};
                (void)elem_get_point(&ptrs[k][i], &m, 3);
                on_a = on_a || pt_contour_min_dist(m, a.data(), 4) < 1e-6;
                on_b = on_b || pt_contour_min_dist(m, b.data(), 4) < 1e-6;
            }
            EXPECT_TRUE(on_a && on_b);
        }
        EXPECT_NEAR(total, w.area, 1e-6);
    }
}

TEST_F(ContourOffset, FilterDropsPiecesThatComeTooCloseToTheSourceStart) {
    const offset_contour src = offset_rect(0, 0, 20, 10);
    // Offset inward by 2: one valid piece.
    ASSERT_EQ(offset(src, 1, 2.0), 1);
    // The entry behind the only piece is the current end of the data, which the filter takes in
    // and updates.
    pocket_element* end = g_pocket_state.work.offset_piece_ptrs[1];
    EXPECT_EQ(offset_pieces_filter(src.data(), 4, 1, 2.0, &end, g_pocket_state.work.offset_piece_ptrs,
                                   g_pocket_state.work.offset_piece_counts, 1, 1, 0),
              1);
    // A second piece whose corner comes within 2 - 0.1 of the source start is dropped; the
    // pieces behind it move down.
    const offset_contour near_start = offset_rect(1.2, 1.2, 6, 6);
    const offset_contour far_away = offset_rect(10, 3, 14, 7);
    std::vector<pocket_element> buf(64);
    std::copy(near_start.begin(), near_start.end(), buf.begin());
    std::copy(far_away.begin(), far_away.end(), buf.begin() + 4);
    // Two pieces need three pointers, the last one being the end of the data. The pieces must lie
    // back to back in the buffer, since the filter closes gaps by moving elements.
    pocket_element* ptrs[3]{buf.data(), buf.data() + 4, buf.data() + 8};
    int counts[2]{4, 4};
    end = buf.data() + 8;
    ASSERT_EQ(offset_pieces_filter(src.data(), 4, 2, 2.0, &end, ptrs, counts, 1, 1, 0), 1);
    // The survivor is moved to the front of the buffer and the end shrinks to four elements, so
    // old pointers to the second piece no longer name it.
    EXPECT_EQ(ptrs[0], buf.data());
    EXPECT_EQ(end, buf.data() + 4);
    EXPECT_NEAR(area(ptrs[0], counts[0]), 16.0, 1e-9);
    // The surviving rectangle starts at (10, 3), and a line holds its start x in cx, so the value
    // shows that the elements themselves moved and not just the pointer.
    EXPECT_DOUBLE_EQ(buf[0].cx, 10.0);
}

TEST_F(ContourOffset, FilterDropsOpenAndCrossingPiecesAndThoseOutsideTheBound) {
    const offset_contour src = offset_rect(0, 0, 20, 10);
    std::vector<pocket_element> buf(64);
    offset_contour open = offset_rect(5, 3, 9, 7);
    // The closing side now ends at (5, 3.5) and not at (5, 3), leaving a gap of 0.5 that makes the
    // piece open.
    elem_put_end(open[3], {5.0, 3.5});
    // This rectangle spans x = 15 to 25 and so cuts through the right side of the source at x =
    // 20.
    const offset_contour crossing = offset_rect(15, 3, 25, 7);
    const offset_contour fine = offset_rect(10, 3, 14, 7);
    std::copy(open.begin(), open.end(), buf.begin());
    std::copy(crossing.begin(), crossing.end(), buf.begin() + 4);
    std::copy(fine.begin(), fine.end(), buf.begin() + 8);
    pocket_element* ptrs[4]{buf.data(), buf.data() + 4, buf.data() + 8, buf.data() + 12};
    int counts[3]{4, 4, 4};
    pocket_element* end = buf.data() + 12;
    // The two bad pieces come first, so the good one must be moved down over both of them. Its
    // start x of 10 identifies it.
    ASSERT_EQ(offset_pieces_filter(src.data(), 4, 3, 1.0, &end, ptrs, counts, 1, 1, 0), 1);
    EXPECT_DOUBLE_EQ(ptrs[0][0].cx, 10.0);
    // With the pocket bound set, a piece beyond it goes too.
    g_pocket_state.pocket_centre = {10.0, 5.0};
    g_pocket_state.pocket_bound = 3.0;
    // The end and the pointer behind the first piece are set again, so that the table describes
    // exactly one piece for this second call.
    end = buf.data() + 4;
    ptrs[1] = end;
    EXPECT_EQ(offset_pieces_filter(src.data(), 4, 1, 1.0, &end, ptrs, counts, 1, 1, 0), 0);
    g_pocket_state.pocket_bound = 0.0;
}

// ---- fillets and arc fitting ----

TEST_F(ContourOffset, SquareFilletedByDoubleOffsetGetsFourQuarterArcs) {
    const offset_contour sq = offset_rect(0, 0, 10, 10);
    std::vector<pocket_element> res(pocket_work_max);
    // Flag 0 offsets a counter-clockwise contour inwards first, which rounds its corners.
    const int m = contour_fillet_all(sq.data(), 4, 1.0, res.data(), 0);
    ASSERT_EQ(m, 8);
    int arcs = 0;
    for (int i = 0; i < m; ++i) {
        if (!elem_is_arc(res[i])) continue;
        ++arcs;
        EXPECT_NEAR(res[i].r, 1.0, 1e-3);
        EXPECT_NEAR(std::fabs(arc_sweep(&res[i])), std::numbers::pi / 2, 1e-3);
    }
    EXPECT_EQ(arcs, 4);
    EXPECT_NEAR(area(res.data(), m), 100.0 - (4.0 - std::numbers::pi), 0.01);
    // Below 0.01 the square stays as it is.
    EXPECT_EQ(contour_fillet_all(sq.data(), 4, 0.005, res.data(), 0), 4);
    // Flag 1 offsets outwards first: the corners come back sharp.
    EXPECT_EQ(contour_fillet_all(sq.data(), 4, 1.0, res.data(), 1), 4);
}

TEST_F(ContourOffset, FilletByArcsInsertsTheJointArcs) {
    const offset_contour sq = offset_rect(0, 0, 10, 10);
    std::vector<pocket_element> res(pocket_work_max);
    // The other way to the same shape: the area and the count of eight must agree with the double
    // offset above.
    const int m = contour_fillet_by_arcs(sq.data(), 4, 1.0, res.data(), 0);
    ASSERT_EQ(m, 8);
    EXPECT_NEAR(area(res.data(), m), 100.0 - (4.0 - std::numbers::pi), 0.01);
}

TEST_F(ContourOffset, FilletWithoutMemoryFailsAndArcFittingKeepsTheContour) {
    const offset_contour sq = offset_rect(0, 0, 10, 10);
    std::vector<pocket_element> res(pocket_work_max);
    // The fault is armed again before each call, so every function meets its own failed
    // allocation. All three fillets report -1.
    alloc_fault_arm(1);
    EXPECT_EQ(contour_fillet_by_offsets(sq.data(), 4, 1.0, res.data(), 0), -1);
    alloc_fault_arm(1);
    EXPECT_EQ(contour_fillet_all(sq.data(), 4, 1.0, res.data(), 0), -1);
    alloc_fault_arm(1);
    EXPECT_EQ(contour_fillet_by_arcs(sq.data(), 4, 1.0, res.data(), 0), -1);
    offset_contour run = circle_run(20, 20.0, 0);
    // Fitting works in place and may need more room than the lines take up, so the array is larger
    // than the 20 elements in use.
    run.resize(64);
    alloc_fault_arm(1);
    // Arc fitting is only a reduction, so without memory it returns the old count and leaves the
    // lines as they were, where a fillet has to report failure.
    EXPECT_EQ(contour_fit_arcs(run.data(), 20, 0.01, 1), 20);
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(elem_is_line(run[i]));
}

TEST_F(ContourOffset, CornerByCornerFilletRoundsConvexCorners) {
    const offset_contour sq = offset_rect(0, 0, 10, 10);
    std::vector<pocket_element> res(64);
    // The result buffer starts as a copy of the contour here, unlike the blank buffers handed to
    // the double-offset fillets.
    std::copy(sq.begin(), sq.end(), res.begin());
    const int m = contour_fillet_corners(sq.data(), 4, 1.0, res.data());
    ASSERT_EQ(m, 8);
    EXPECT_NEAR(area(res.data(), m), 100.0 - (4.0 - std::numbers::pi), 1e-6);
    EXPECT_EQ(contour_is_chained(res.data(), m, 1), 1);
}

TEST_F(ContourOffset, SharpSpikeRadiusFromTheStepOver) {
    // 30 degree spike turning right: incoming along +x, outgoing back at -150 degrees.
    const pocket_element a = elem_make_line(0, 0, 10, 0);
    // The outgoing line leaves the tip (10, 0) for about (1.34, -5), so it encloses 30 degrees
    // with the incoming one.
    const pocket_element b =
        elem_make_line(10, 0, 10 - 10 * std::cos(std::numbers::pi / 6), -10 * std::sin(std::numbers::pi / 6));
    double r = 0.0;
    ASSERT_EQ(corner_step_radius(&a, &b, 1.0, 1.0, &r), 1);
    const double s = std::sin(std::numbers::pi / 12);
    // s is the sine of half the spike angle, sin 15 degrees or about 0.2588. The expected radius
    // is 0.2588 / 0.7412, about 0.349.
    EXPECT_NEAR(r, (1.0 - 1.0 + s) / (1.0 - s), 1e-9);
    // The same spike turning left is as sharp.
    const pocket_element b_left =
        elem_make_line(10, 0, 10 - 10 * std::cos(std::numbers::pi / 6), 10 * std::sin(std::numbers::pi / 6));
    double r_left = 0.0;
    ASSERT_EQ(corner_step_radius(&a, &b_left, 1.0, 1.0, &r_left), 1);
    EXPECT_NEAR(r_left, r, 1e-12);
    // A right angle is not sharp.
    const pocket_element c = elem_make_line(10, 0, 10, 10);
    // The corner turns by 90 degrees, which is not sharp enough for a step radius, and the
    // function says so with 0.
    EXPECT_EQ(corner_step_radius(&a, &c, 1.0, 1.0, &r), 0);
}

TEST_F(ContourOffset, SharpCornerFilletIsTheSameOnAContourAndItsMirrorImage) {
    // A thin triangle, clockwise, with a sharp convex tip at (10, 1.5); its mirror image runs
    // counter-clockwise and turns the other way at every corner.
    const std::vector<pt2> tip = {{0, 0}, {0, 3}, {10, 1.5}};
    std::vector<pt2> mirror;
    // Negating x and keeping the point order flips the direction of travel, so each right turn
    // becomes a left turn of the same size.
    for (const pt2 p : tip) mirror.push_back({-p.x, p.y});
    std::vector<double> radii[2];
    int orientation[2]{};
    for (int k = 0; k < 2; ++k) {
        const offset_contour c = pocket_polygon(k == 0 ? tip : mirror);
        // The tip's half angle has tangent 1.5 / 10, so the tip is about 17 degrees wide, in both
        // copies.
        orientation[k] = contour_orientation(c.data(), 3);
        // The step radius of the tip lies far below 2: the corner needs its own fillet.
        EXPECT_EQ(corner_needs_fillet(c.data(), 3, 1.0, 2.0, 1.0), 1) << k;
        std::vector<pocket_element> res(64);
        std::copy(c.begin(), c.end(), res.begin());
        const int m = contour_fillet_corners(c.data(), 3, 2.0, res.data());
        ASSERT_GT(m, 3) << k;
        EXPECT_EQ(contour_is_chained(res.data(), m, 1), 1) << k;
        for (int i = 0; i < m; ++i) {
            if (elem_is_arc(res[static_cast<std::size_t>(i)])) radii[k].push_back(res[static_cast<std::size_t>(i)].r);
        }
        // Sorting makes the comparison independent of where along the contour each arc sits, and
        // brings the smallest radius, that of the tip, to the front.
        std::sort(radii[k].begin(), radii[k].end());
    }
    EXPECT_EQ(orientation[0], -orientation[1]);
    ASSERT_EQ(radii[0].size(), radii[1].size());
    for (std::size_t i = 0; i < radii[0].size(); ++i) EXPECT_NEAR(radii[0][i], radii[1][i], 1e-9) << i;
    ASSERT_FALSE(radii[0].empty());
    EXPECT_LT(radii[0].front(), 0.5);  // the tip takes the step radius, not the 2 asked for
}


// Farthest and nearest distance of a chain's element ends and middles from a point.
std::pair<double, double> chain_reach(const std::vector<pocket_element>& c, pt2 p) {
    // The extremes start beyond any real distance, so an empty chain returns {1e300, 0}. Just
    // three points per element are looked at, so a nearer spot between them would not show up.
    double lo = 1e300, hi = 0.0;
    for (const pocket_element& e : c) {
        pt2 m{};
        (void)elem_get_point(&e, &m, 3);
        for (const pt2 q : {elem_start(e), m, elem_end(e)}) {
            lo = std::min(lo, pt2_dist(p, q));
            hi = std::max(hi, pt2_dist(p, q));
        }
    }
    return {lo, hi};
}

TEST_F(ContourOffset, TrimAtCircleKeepsThePartsOutside) {
    struct trim_case {
        const char* name;
        offset_contour chain;
        pt2 c;
        double r;
        int pieces;
        int elements;  // of the first piece
        pt2 first_start, first_end;
    };
    const offset_contour circle = {elem_make_arc(0, 0, 5, 0, -5, 0, 5, 1), elem_make_arc(0, 0, -5, 0, 5, 0, 5, 1)};
    // Subtracting the two circle equations gives 10x - 25 = 24, so x = 4.9, and then y = sqrt(25 -
    // 24.01), about 0.995.
    const double y = std::sqrt(25.0 - 4.9 * 4.9);  // the circle of radius 1 about (5, 0) meets it at x = 4.9
    // Cut at (10, 5) with radius 2, the right side keeps its parts below y = 3 and above y = 7.
    // The chain starts at (10, 7), takes in top, left and bottom and ends at (10, 3), which makes
    // five elements. Without joining the end of the contour to its start it would fall into two
    // chains.
    const trim_case cases[] = {
        {"square starting inside", offset_rect(0, 0, 10, 10), {0, 0}, 2.0, 1, 4, {2, 0}, {0, 2}},
        // Cut in the middle of the right side: the part after the cut goes on into the first.
        {"square cut on a side", offset_rect(0, 0, 10, 10), {10, 5}, 2.0, 1, 5, {10, 7}, {10, 3}},
        {"square clear of the circle", offset_rect(0, 0, 10, 10), {5, 5}, 1.0, 1, 4, {0, 0}, {0, 0}},
        {"square inside the circle", offset_rect(0, 0, 10, 10), {5, 5}, 20.0, 0, 0, {0, 0}, {0, 0}},
        // Starting inside the circle: one chain of two arcs from one crossing to the other.
        {"circle of arcs", circle, {5, 0}, 1.0, 1, 2, {4.9, y}, {4.9, -y}},
    };
    for (const trim_case& t : cases) {
        std::vector<std::vector<pocket_element>> kept;
        EXPECT_EQ(offset_trim_at_circle(t.chain.data(), static_cast<int>(t.chain.size()), t.c, t.r, kept), t.pieces)
            << t.name;
        ASSERT_EQ(static_cast<int>(kept.size()), t.pieces) << t.name;
        // With no pieces there is no first chain to look at, and the expected points in that row
        // are placeholders.
        if (t.pieces == 0) continue;
        const offset_contour& p = kept[0];
        EXPECT_EQ(static_cast<int>(p.size()), t.elements) << t.name;
        EXPECT_NEAR(pt2_dist(elem_start(p.front()), t.first_start), 0.0, 1e-9) << t.name;
        EXPECT_NEAR(pt2_dist(elem_end(p.back()), t.first_end), 0.0, 1e-9) << t.name;
        // The last argument is 0 because a trimmed chain is open: only the inner joints must meet.
        EXPECT_EQ(contour_is_chained(p.data(), static_cast<int>(p.size()), 0), 1) << t.name;
        EXPECT_GE(chain_reach(p, t.c).first, t.r - 1e-9) << t.name;
    }
}

TEST_F(ContourOffset, OpenSourcePiecesAreTrimmedAtItsEnds) {
    // The open source: one line; its offset pieces at distance 2 are trimmed at the circles of
    // radius 2 about (0, 0) and (10, 0).
    const offset_contour source = {elem_make_line(0, 0, 10, 0)};
    struct open_case {
        const char* name;
        offset_contour piece;
        int pieces;
    };
    // In the second case the sides at y = -1 and y = 1 leave the end circles at x = 1.73 and x =
    // 8.27. The stretches between those points lie outside both circles but only 1 from the
    // source, so cutting at the circles alone would leave them; they must be dropped as well. The
    // caps beyond x = -1.73 and x = 11.73 remain.
    const open_case cases[] = {
        // A loop whose closing side runs through the source's first point: that side goes.
        {"closing side through the start",
         {elem_make_line(0, -2.5, 10, -2.5), elem_make_arc(10, 0, 10, -2.5, 10, 2.5, 2.5, 1),
          elem_make_line(10, 2.5, 0, 2.5), elem_make_line(0, 2.5, 0, -2.5)},
         1},
        // A loop nearer than the distance along the source: only its ends beyond the circles
        // stay.
        {"sides nearer than the distance", offset_rect(-3, -1, 13, 1), 2},
    };
    for (const open_case& c : cases) {
        std::vector<pocket_element> buf(pocket_work_max);
        std::copy(c.piece.begin(), c.piece.end(), buf.begin());
        pocket_element* ptrs[offset_pieces_max + 1]{buf.data(), buf.data() + c.piece.size()};
        int counts[offset_pieces_max]{static_cast<int>(c.piece.size())};
        pocket_element* end = nullptr;
        const int np = offset_trim_open_ends(source.data(), 1, 2.0, buf.data(), &end, ptrs, counts, 1);
        ASSERT_EQ(np, c.pieces) << c.name;
        // The end must follow the trimmed pieces, wherever the last of them now stops.
        EXPECT_EQ(end, ptrs[np]) << c.name;
        for (int k = 0; k < np; ++k) {
            const offset_contour p(ptrs[k], ptrs[k] + counts[k]);
            EXPECT_EQ(contour_is_chained(p.data(), counts[k], 0), 1) << c.name;
            for (const pocket_element& e : p) {
                pt2 m{};
                (void)elem_get_point(&e, &m, 3);
                for (const pt2 q : {elem_start(e), m, elem_end(e)})
                    EXPECT_GE(pt_contour_min_dist(q, source.data(), 1), 2.0 - 1e-9) << c.name;
            }
        }
    }
    // A closed source is left alone.
    const offset_contour sq = offset_rect(0, 0, 10, 10);
    std::vector<pocket_element> buf(sq.begin(), sq.end());
    pocket_element* ptrs[2]{buf.data(), buf.data() + 4};
    int counts[1]{4};
    // The end pointer is null in this call, so the path for a closed source must not write through
    // it.
    EXPECT_EQ(offset_trim_open_ends(sq.data(), 4, 2.0, buf.data(), nullptr, ptrs, counts, 1), 1);
    EXPECT_EQ(counts[0], 4);
}

TEST_F(ContourOffset, LineRunsAlongACircleBecomeArcsFromTenLinesOn) {
    for (const int lines : {9, 10}) {
        SCOPED_TRACE(lines);
        offset_contour c = circle_run(lines, 20.0, 7);
        const pt2 s = elem_start(c.front());
        const pt2 e = elem_end(c.back());
        // The closing chord carries tag 3, not 7, so the tag check below can tell whether a fitted
        // arc was made from the run alone.
        c.push_back(elem_make_line(e.x, e.y, s.x, s.y, 3));
        const int n = static_cast<int>(c.size());
        // The contour is rewritten in place, and 2n + 2 elements leave room for it to grow while
        // it is being fitted.
        c.resize(2 * n + 2);
        const int m = contour_fit_arcs(c.data(), n, 0.01, 1);
        // Nine lines span 27 degrees and stay as they are, with the count unchanged. The tenth
        // line, at 30 degrees, is what lets the run be replaced.
        if (lines == 9) {
            EXPECT_EQ(m, n);
            for (int i = 0; i < m; ++i) EXPECT_TRUE(elem_is_line(c[i]));
            continue;
        }
        ASSERT_GT(m, 0);
        ASSERT_LT(m, n);
        int arcs = 0;
        for (int i = 0; i < m; ++i) {
            if (elem_is_arc(c[i])) {
                ++arcs;
                EXPECT_EQ(c[i].tag, 7);
                EXPECT_NEAR(c[i].r, 20.0, 0.05);
            }
        }
        EXPECT_GE(arcs, 1);
        EXPECT_EQ(contour_is_chained(c.data(), m, 1), 1);
    }
}

TEST_F(ContourOffset, ContourOf64ElementsIsFittedOnlyWhenForced) {
    // 63 lines along a half circle and the closing line.
    offset_contour c = circle_run(63, 20.0, 0);
    const pt2 s = elem_start(c.front());
    const pt2 e = elem_end(c.back());
    c.push_back(elem_make_line(e.x, e.y, s.x, s.y));
    c.resize(2 * 64 + 2);
    // Fitting changes its array, so the forced calls get their own copy and do not depend on the
    // unforced one.
    offset_contour copy = c;
    EXPECT_EQ(contour_fit_arcs(c.data(), 64, 0.01, 0), 64);
    for (int i = 0; i < 64; ++i) EXPECT_TRUE(elem_is_line(c[i]));
    g_pocket_state.pocket_suppress_reduction = 1;
    // The suppress setting wins over the force flag, so even a forced call returns all 64
    // elements.
    EXPECT_EQ(contour_fit_arcs(copy.data(), 64, 0.01, 1), 64);
    g_pocket_state.pocket_suppress_reduction = 0;
    const int m = contour_fit_arcs(copy.data(), 64, 0.01, 1);
    EXPECT_GT(m, 0);
    EXPECT_LT(m, 64);
}

TEST_F(ContourOffset, ArcOfAHundredDegreesSplitsIntoTwoHalves) {
    const double a = 100.0 * std::numbers::pi / 180.0;
    // The second, blank element is the room the split needs: the array must be able to hold the
    // extra arc.
    offset_contour c{elem_make_arc(0, 0, 5, 0, 5 * std::cos(a), 5 * std::sin(a), 5, 1), pocket_element{}};
    ASSERT_EQ(contour_split_long_arcs(c.data(), 1), 2);
    EXPECT_NEAR(arc_sweep(&c[0]), a / 2, 1e-9);
    EXPECT_NEAR(arc_sweep(&c[1]), a / 2, 1e-9);
    offset_contour small{elem_make_arc(0, 0, 5, 0, 0, 5, 5, 1)};
    small.resize(2);
    // 1.5 radians is about 86 degrees, so this arc stays whole, where the 100 degree arc above
    // becomes two of 50.
    small[0] = elem_make_arc(0, 0, 5, 0, 5 * std::cos(1.5), 5 * std::sin(1.5), 5, 1);
    EXPECT_EQ(contour_split_long_arcs(small.data(), 1), 1);
}

// ---- link arcs ----

// The joints of a link: chained and tangent, leaving along the start direction and arriving
// along the end direction.
void expect_smooth(const pocket_element* e, int k, pt2 p, pt2 dp, pt2 q, pt2 dq) {
    // The directions dp and dq must be unit vectors, because they are compared through dot
    // products that should come to 1. A fatal failure in here leaves only this helper, not the
    // test that called it.
    EXPECT_TRUE(pt2_equal(elem_start(e[0]), p));
    EXPECT_TRUE(pt2_equal(elem_end(e[k - 1]), q));
    pt2 t{};
    ASSERT_EQ(elem_tangent(&e[0], &t, 1), 1);
    // A dot product within 1e-6 of 1 allows about 0.0014 radians of deviation. A tangent pointing
    // backwards gives -1, so a cusp fails too.
    EXPECT_NEAR(t.x * dp.x + t.y * dp.y, 1.0, 1e-6);
    ASSERT_EQ(elem_tangent(&e[k - 1], &t, 2), 1);
    EXPECT_NEAR(t.x * dq.x + t.y * dq.y, 1.0, 1e-6);
    for (int i = 1; i < k; ++i) {
        EXPECT_TRUE(pt2_equal(elem_end(e[i - 1]), elem_start(e[i])));
        pt2 a{};
        pt2 b{};
        ASSERT_EQ(elem_tangent(&e[i - 1], &a, 2), 1);
        ASSERT_EQ(elem_tangent(&e[i], &b, 1), 1);
        EXPECT_NEAR(a.x * b.x + a.y * b.y, 1.0, 1e-6);
    }
}

TEST_F(ContourOffset, LinkArcsFormSmoothSCurvesAndUTurns) {
    // Three elements are enough for a link: an arc, a middle line and a second arc.
    pocket_element e[3]{};
    // Below the least radius: a line.
    EXPECT_EQ(link_arc_build({0, 0}, {1, 0}, {10, 5}, {1, 0}, 0.005, e), 1);
    EXPECT_TRUE(elem_is_line(e[0]));
    struct row {
        const char* name;
        pt2 p, dp, q, dq;
        double r;
        int count;
    };
    // For the S-curve to (10, 8) the centres (0, 2) and (10, 6) are 10.8 apart, more than 2r = 4,
    // so a line fits between the arcs. To (4, 4) two equal arcs touch when 16 + (4 - 2r)^2 = 4r^2,
    // so at r = 2; the 5 asked for is too large, and two arcs without a line remain. The U-turn
    // joins two quarter arcs by a line from (2, 2) to (2, 4).
    const row rows[] = {
        {"S-curve with a middle line", {0, 0}, {1, 0}, {10, 8}, {1, 0}, 2.0, 3},
        {"S-curve at the touching limit", {0, 0}, {1, 0}, {4, 4}, {1, 0}, 5.0, 2},
        {"U-turn", {0, 0}, {1, 0}, {0, 6}, {-1, 0}, 2.0, 3},
    };
    for (const row& w : rows) {
        SCOPED_TRACE(w.name);
        const int k = link_arcs(w.p, w.dp, w.q, w.dq, w.r, e);
        ASSERT_EQ(k, w.count);
        expect_smooth(e, k, w.p, w.dp, w.q, w.dq);
    }
}

TEST_F(ContourOffset, LinkNearAnInputContourShrinksUntilClear) {
    // An input wall just above the straight path: the link's arcs must keep clear of it by the
    // tool radius, so the radius halves until they do, or the link becomes a line.
    const offset_contour wall = offset_rect(-20, 8.5, 40, 12);
    layer_entry h{};
    h.count = 4;
    // SetUp has cleared the INPUT layer, so this wall is the only contour the link is checked
    // against.
    ASSERT_EQ(layer_insert("INPUT", wall.data(), &h, -1), 1);
    g_pocket_state.pocket_tool_radius = 1.0;
    pocket_element e[3]{};
    const int k = link_arc_build({0, 0}, {1, 0}, {10, 4}, {1, 0}, 4.0, e);
    ASSERT_GE(k, 1);
    for (int i = 0; i < k; ++i) {
        // A link that fell back to a line passes as well; what may not remain is an arc with the
        // full radius of 4.
        if (elem_is_arc(e[i])) {
            EXPECT_LT(e[i].r, 4.0);
        }
    }
    // However far the radius shrinks, the link must still arrive at its target point.
    EXPECT_TRUE(pt2_equal(elem_end(e[k - 1]), {10, 4}));
}

TEST_F(ContourOffset, QuadraticRootsWithinTolerance) {
    double r[2]{};
    // The arguments are the coefficients from the square term down, and the return value is the
    // number of roots: x^2 - 3x + 2 has the roots 1 and 2.
    EXPECT_EQ(solve_quadratic_tol(1, -3, 2, r), 2);
    // A double root is reported once, not twice.
    EXPECT_EQ(solve_quadratic_tol(1, -2, 1, r), 1);
    EXPECT_NEAR(r[0], 1.0, 1e-9);
    EXPECT_EQ(solve_quadratic_tol(1, 0, 1, r), 0);
    // With no square term the equation is linear, and 2x - 4 = 0 gives 2. The square coefficient
    // must be tested before anything is divided by it.
    EXPECT_EQ(solve_quadratic_tol(0, 2, -4, r), 1);
    EXPECT_NEAR(r[0], 2.0, 1e-12);
    // Without any x term there is nothing to solve, and the result is 0 roots rather than a
    // division by zero.
    EXPECT_EQ(solve_quadratic_tol(0, 0, 1, r), 0);
}

}  // namespace
}  // namespace tarnwick
