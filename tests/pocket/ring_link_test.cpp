// Nearest points of elements and contours, and the forward link search between rings.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pocket/kernel/contour_dist.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/ring_link.h"
#include "testkit/pocket_shapes.h"

namespace tarnwick {
namespace {

struct nearest_case {
    const char* name;
    pocket_element a, b;
    double expected;
};

TEST(RingLink, ElementNearestPoints) {
    pocket_set_epsilon(1e-3);
    const nearest_case cases[] = {
        {"parallel lines", elem_make_line(0, 0, 10, 0), elem_make_line(0, 1, 10, 1), 1.0},
        // Crossing lines give the distance of their nearest end point, not 0.
        {"crossing lines", elem_make_line(-5, 0, 5, 0), elem_make_line(0, -5, 0, 5), 5.0},
        {"line below an arc", elem_make_line(-5, 0, 5, 0),
         elem_make_arc(0, 3, -1, 3, 1, 3, 1.0, 1), 2.0},
        {"concentric-free arcs", elem_make_arc(0, 0, 1, 0, -1, 0, 1.0, 1),
         elem_make_arc(0, 5, -1, 5, 1, 5, 1.0, 1), 3.0},
    };
    for (const nearest_case& c : cases) {
        pt2 p{}, q{};
        EXPECT_NEAR(elem_elem_nearest(&c.a, &c.b, &p, &q), c.expected, 1e-9) << c.name;
        EXPECT_NEAR(pt2_dist(p, q), c.expected, 1e-9) << c.name;
        // The same with the roles swapped.
        EXPECT_NEAR(elem_elem_nearest(&c.b, &c.a, &q, &p), c.expected, 1e-9) << c.name;
    }
}

TEST(RingLink, NearTieTakesTheLaterElement) {
    const pocket_element e = elem_make_line(0, 0, 10, 0);
    const std::vector<pocket_element> c = {elem_make_line(0, 1.0, 4, 1.0),
                                           elem_make_line(5, 1.03, 9, 1.03)};
    pt2 p{};
    contour_pos pos{};
    EXPECT_NEAR(elem_contour_nearest(&e, c.data(), 2, &p, &pos), 1.03, 1e-12);
    EXPECT_EQ(pos.elem, 2);
    // Farther by more than the tie: the first stays.
    const std::vector<pocket_element> d = {elem_make_line(0, 1.0, 4, 1.0),
                                           elem_make_line(5, 1.2, 9, 1.2)};
    EXPECT_NEAR(elem_contour_nearest(&e, d.data(), 2, &p, &pos), 1.0, 1e-12);
    EXPECT_EQ(pos.elem, 1);
}

// A ring of separate unit steps along x whose distance to the line y = 10 is 5, except for the
// given elements (1-based).
std::vector<pocket_element> stepped_ring(int count, std::vector<std::pair<int, double>> near) {
    std::vector<pocket_element> c;
    for (int i = 0; i < count; ++i) {
        double dist = 5.0;
        for (const auto& [k, d] : near)
            if (k == i + 1) dist = d;
        c.push_back(elem_make_line(i, 10 - dist, i + 1, 10 - dist));
    }
    return c;
}

TEST(RingLink, ForwardSearchPrefersClearlyCloserElementWithinTwenty) {
    pocket_set_epsilon(1e-3);
    const pocket_element other = elem_make_line(-100, 10, 100, 10);
    struct search_case {
        int close_at;
        int expected;
    } cases[] = {{8, 8}, {30, 3}};
    for (const search_case& sc : cases) {
        const auto c = stepped_ring(40, {{3, 0.9}, {sc.close_at, 0.5}});
        const contour_pos from{1, {0, 5}};
        const contour_pos target{0, {0, 0}};
        contour_pos leave{}, entry{};
        ASSERT_EQ(link_search_forward(c.data(), 40, &other, 1, &from, &target, 1.0, &leave, &entry),
                  1);
        EXPECT_EQ(leave.elem, sc.expected) << sc.close_at;
        EXPECT_NEAR(entry.p.y, 10.0, 1e-12);
    }
}

TEST(RingLink, ForwardSearchWrapsAndRefusesASetTarget) {
    pocket_set_epsilon(1e-3);
    const pocket_element other = elem_make_line(-100, 10, 100, 10);
    const auto c = stepped_ring(10, {{2, 0.5}});
    const contour_pos from{5, {4.5, 5}};
    contour_pos leave{}, entry{};
    const contour_pos empty{0, {0, 0}};
    ASSERT_EQ(link_search_forward(c.data(), 10, &other, 1, &from, &empty, 1.0, &leave, &entry), 1);
    EXPECT_EQ(leave.elem, 2);
    const auto far = stepped_ring(10, {});
    EXPECT_EQ(link_search_forward(far.data(), 10, &other, 1, &from, &empty, 1.0, &leave, &entry), 0);
    pocket_report_error(0);
    const contour_pos set{3, {0, 0}};
    EXPECT_EQ(link_search_forward(c.data(), 10, &other, 1, &from, &set, 1.0, &leave, &entry), 0);
    EXPECT_EQ(g_pocket_state.pocket_last_error, 3021);
    pocket_report_error(0);
}

TEST(RingLink, ShortestSearchStopsWhenTheRingTurnsAwayAndKeepsTheBound) {
    pocket_set_epsilon(1e-3);
    const pocket_element other = elem_make_line(-100, 10, 100, 10);
    // Approaching 0.9, 0.7, 0.5, then away: the leave element is the closest, element 5.
    const auto c = stepped_ring(12, {{3, 0.9}, {4, 0.7}, {5, 0.5}, {6, 0.8}, {9, 0.1}});
    const contour_pos from{1, {0, 5}};
    const contour_pos empty{0, {0, 0}};
    contour_pos leave{}, entry{};
    double bound = 100000.0;
    ASSERT_EQ(link_search_shortest(c.data(), 12, &other, 1, &from, &empty, 1.0, &leave, &entry,
                                   &bound),
              1);
    EXPECT_EQ(leave.elem, 5);
    EXPECT_LT(bound, 6.0);
    // A bound shorter than the way to the first near element fails at once.
    double tight = 1.5;
    EXPECT_EQ(link_search_shortest(c.data(), 12, &other, 1, &from, &empty, 1.0, &leave, &entry,
                                   &tight),
              -1);
}

// A closed "D": the arc about (cx, 0) of radius 10 that faces the other "D" (from -30 to 30
// degrees, or from 150 to 210), closed by its chord.
std::vector<pocket_element> facing_d(double cx, bool right) {
    const double h = 10.0 * std::sqrt(3.0) / 2.0;
    const double x = right ? cx + h : cx - h;
    const double y0 = right ? -5.0 : 5.0;
    return {elem_make_arc(cx, 0, x, y0, x, -y0, 10.0, 1), elem_make_line(x, -y0, x, y0)};
}

TEST(RingLink, ContourDistanceIsTheNearestElementPairRule) {
    pocket_set_epsilon(1e-3);
    struct dist_case {
        const char* name;
        std::vector<pocket_element> a, b;
        double expected;
    };
    const dist_case cases[] = {
        // The arcs' nearest points lie on the line through the centres, inside both arcs.
        {"facing arcs 0.5 apart", facing_d(0, true), facing_d(20.5, false), 0.5},
        // Element pairs are measured by their end points: crossing contours are not at 0.
        {"crossing squares", testkit::pocket_square(0, 0, 10), testkit::pocket_square(5, 5, 10), 5.0},
        {"squares 3 apart", testkit::pocket_square(0, 0, 10), testkit::pocket_square(13, 0, 10), 3.0},
    };
    for (const dist_case& c : cases) {
        const int na = static_cast<int>(c.a.size());
        const int nb = static_cast<int>(c.b.size());
        EXPECT_NEAR(contour_contour_min_dist(c.a.data(), na, c.b.data(), nb), c.expected, 1e-9) << c.name;
        EXPECT_NEAR(contour_contour_min_dist(c.b.data(), nb, c.a.data(), na), c.expected, 1e-9) << c.name;
        pt2 p{}, q{};
        EXPECT_NEAR(contour_contour_nearest(c.a.data(), na, c.b.data(), nb, &p, &q), c.expected, 1e-9) << c.name;
        EXPECT_NEAR(pt2_dist(p, q), c.expected, 1e-9) << c.name;
    }
    const std::vector<pocket_element> sq = testkit::pocket_square(0, 0, 1);
    EXPECT_EQ(contour_contour_min_dist(sq.data(), 0, sq.data(), 4), 0.0);
}

TEST(RingLink, SegmentClearOfContourIgnoresItsEnds) {
    const std::vector<pocket_element> wall = {elem_make_line(5, -10, 5, 10)};
    EXPECT_EQ(segment_clear_of_contour({0, 0}, {10, 0}, wall.data(), 1), 0);
    // Touching the wall only within the tenth at the end.
    EXPECT_EQ(segment_clear_of_contour({0, 0}, {5.2, 0}, wall.data(), 1), 1);
    EXPECT_EQ(segment_clear_of_contour({1, 1}, {1, 1}, wall.data(), 1), 1);
}

}  // namespace
}  // namespace tarnwick
