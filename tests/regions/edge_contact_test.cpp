// Contact classification of two edges: end points lying on the other edge (in from/to terms),
// crossings with their computed point inside the window, and the cases that touch nowhere.
#include "regions/edge_contact.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "testkit/region_kit.h"
#include "regions/graph_sweep.h"

namespace region_test {
namespace {

using namespace tarnwick;

// Drives the contact routines with small hand-checked figures. The table-driven test builds a
// two-edge graph for each row, classifies the pair in both argument orders and compares the result
// with a bit mask and, for a crossing, a point. The later tests need no graph: they feed masks
// straight to the conversions that reorder them, and points to the window helpers, whose closed
// boundary decides what counts as inside.
struct contact_case {
    const char* name;
    segment e1;
    segment e2;
    // The ends of e1 give 1 (from) and 2 (to) when they lie on e2, those of e2 give 4 and 8 when
    // they lie on e1, and 16 is a crossing.
    int bits;
    xy point;  // with contact_cross
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of raw bytes.
void PrintTo(const contact_case& c, std::ostream* os) { *os << c.name; }

class Contact : public ::testing::TestWithParam<contact_case> {};

TEST_P(Contact, BitsAndPoint) {
    const contact_case& c = GetParam();
    // Declared before the graph because locals are destroyed in reverse order, so the graph goes
    // first.
    pools_guard pools;
    graph_owner g = graph_set_up({c.e1, c.e2});
    graph_edge* e1 = edge_at(g.get(), 0);
    graph_edge* e2 = edge_at(g.get(), 1);
    double out[2] = {};
    EXPECT_EQ(edge_pair_classify(e1, e2, out), c.bits);
    // Read the point before the exchanged call below, which is handed the same buffer.
    if ((c.bits & contact_cross) != 0) {
        EXPECT_NEAR(out[0], c.point.x, 1e-12);
        EXPECT_NEAR(out[1], c.point.y, 1e-12);
    }
    // The same pair with the roles exchanged.
    EXPECT_EQ(edge_pair_classify(e2, e1, out), contact_bits_swap(c.bits));
}

// SameSlopeCross solves x / 2 = 1 + x / 8, giving x = 8/3 and y = 4/3. A zero-length e2 lying on
// e1 reports both its ends, 4 | 8.
const contact_case contact_cases[] = {
    {"BoxesTouchAtASharedCorner", {{0, 0}, {2, 2}}, {{2, 2}, {4, 0}}, 2 | 4, {}},
    {"RisingCrossesFalling", {{0, 0}, {4, 4}}, {{0, 4}, {4, 0}}, 16, {2, 2}},
    {"HorizontalCrossesVertical", {{0, 1}, {4, 1}}, {{2, 0}, {2, 3}}, 16, {2, 1}},
    {"RisingCrossesVertical", {{0, 0}, {4, 4}}, {{2, 0}, {2, 5}}, 16, {2, 2}},
    {"RisingCrossesHorizontal", {{0, 0}, {4, 4}}, {{0, 3}, {5, 3}}, 16, {3, 3}},
    {"SameSlopeCross", {{0, 0}, {4, 2}}, {{0, 1}, {4, 1.5}}, 16, {8.0 / 3.0, 4.0 / 3.0}},
    {"CollinearHorizontalsOverlap", {{0, 0}, {3, 0}}, {{1, 0}, {5, 0}}, 2 | 4, {}},
    {"CollinearHorizontalsEndToEnd", {{0, 0}, {2, 0}}, {{2, 0}, {5, 0}}, 2 | 4, {}},
    {"CollinearVerticalInside", {{1, 0}, {1, 5}}, {{1, 3}, {1, 2}}, 4 | 8, {}},
    {"RisingEndsOnHorizontal", {{0, 0}, {2, 2}}, {{-1, 2}, {4, 2}}, 2, {}},
    {"RisingStoredBackwardsEndsOnHorizontal", {{2, 2}, {0, 0}}, {{-1, 2}, {4, 2}}, 1, {}},
    {"FallingStartsOnRising", {{0, 0}, {4, 4}}, {{2, 2}, {3, 0}}, 4, {}},
    {"ParallelRisingLines", {{0, 0}, {4, 4}}, {{1, 0}, {5, 4}}, 0, {}},
    {"ParallelHorizontalsApart", {{0, 0}, {2, 0}}, {{0, 1}, {2, 1}}, 0, {}},
    {"PointOnRising", {{0, 0}, {4, 4}}, {{2, 2}, {2, 2}}, 4 | 8, {}},
    {"PointOffRising", {{0, 0}, {4, 4}}, {{2, 3}, {2, 3}}, 0, {}},
    {"PointOnHorizontal", {{0, 0}, {4, 0}}, {{1, 0}, {1, 0}}, 4 | 8, {}},
    {"HorizontalTouchesVerticalEnd", {{0, 1}, {4, 1}}, {{2, 1}, {2, 3}}, 4, {}},
};

// The row name becomes part of the test name, so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, Contact, ::testing::ValuesIn(contact_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ContactBits, StoredFormAndSwap) {
    struct row {
        int bits;
        int switches;
        int stored;
    };
    // Switch 1 exchanges bits 1 and 2, switch 2 exchanges 4 and 8, and 16 stays: 9 = 1 | 8 with
    // both switches becomes 2 | 4 = 6.
    for (const row& r : {row{1, 1, 2}, row{2, 1, 1}, row{3, 1, 3}, row{4, 2, 8}, row{9, 3, 6},
                         row{16, 3, 16}, row{17, 1, 18}, row{0, 3, 0}}) {
        EXPECT_EQ(contact_bits_to_stored(r.bits, r.switches), r.stored)
            << r.bits << " with " << r.switches;
    }
    EXPECT_EQ(contact_bits_swap(1 | 8 | 16), 4 | 2 | 16);
    EXPECT_EQ(contact_bits_swap(0), 0);
    EXPECT_EQ(contact_bits_swap(-1), -1);
}

TEST(ContactWindow, PointCodesAndBoundaryOrder) {
    const double lo_x = 0;
    const double lo_y = 0;
    const double hi_x = 2;
    const double hi_y = 1;
    // The window holds pointers to the four bounds, so these locals must outlive it.
    const seg_window w{&lo_x, &lo_y, &hi_x, &hi_y};
    const double left_below[2] = {-1, -1};
    const double corner[2] = {2, 1};
    const double inside[2] = {1, 0.5};
    EXPECT_EQ(window_point_code(&w, 0, left_below), window_beyond_left | window_beyond_bottom);
    EXPECT_EQ(window_point_code(&w, 1, corner), window_at_right | window_at_top);
    // With mode 0 a point on the boundary is not beyond it; mode 1 above reports the same corner
    // as touching two sides.
    EXPECT_EQ(window_point_code(&w, 0, corner), 0U);
    EXPECT_EQ(window_point_code(&w, 1, inside), 0U);
    // The four points map to bits 1, 2, 4 and 8 in argument order, and the corner counts as
    // inside.
    EXPECT_EQ(window_inside_bits(left_below, corner, inside, left_below, &w), 2 | 4);
    // Counter-clockwise from the bottom-left corner: bottom, right, top, left.
    const double bottom[2] = {1, 0};
    const double right[2] = {2, 0.5};
    const double top[2] = {0.5, 1};
    const double left[2] = {0, 0.5};
    // The result is 1 when the first point comes earlier on the walk, -1 when later.
    EXPECT_EQ(window_boundary_order(&w, bottom, right), 1);
    EXPECT_EQ(window_boundary_order(&w, top, right), -1);
    EXPECT_EQ(window_boundary_order(&w, top, left), 1);
    EXPECT_EQ(window_boundary_order(&w, left, left), 0);
}

}  // namespace
}  // namespace region_test
