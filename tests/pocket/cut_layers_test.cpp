// The combining steps of the cut layers: pairs combined by their sides and nesting, sections
// that cut opposite-sided contours out of the span layer, covered contours removed, conflicts
// between the span and back layers, and the whole processing that leaves tree nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pocket/cycle/pocket_params.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/strategy/cut_layers.h"

namespace tarnwick {
namespace {

using layer_contour = std::vector<pocket_element>;

layer_contour layer_rect(double x0, double y0, double x1, double y1) {
    const pt2 p[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    layer_contour c;
    for (int i = 0; i < 4; ++i) {
        const pt2 a = p[i];
        const pt2 b = p[(i + 1) % 4];
        c.push_back(elem_make_line(a.x, a.y, b.x, b.y, 0));
    }
    return c;
}

layer_contour cw_layer(layer_contour c) {
    contour_reverse(c.data(), static_cast<int>(c.size()));
    return c;
}

// Same-sided: the ccw flag equals left_side (the tool side lies inside a ccw contour).
layer_entry header(const layer_contour& c, bool same_sided, int group = 0) {
    layer_entry h{};
    h.count = static_cast<int>(c.size());
    h.ccw = contour_orientation(c.data(), h.count) == 1 ? 1 : 0;
    h.left_side = same_sided ? h.ccw : static_cast<std::uint8_t>(1 - h.ccw);
    h.group = static_cast<std::int16_t>(group);
    return h;
}

void put_layer(const char* layer, const layer_contour& c, bool same_sided, int group = 0) {
    const layer_entry h = header(c, same_sided, group);
    ASSERT_EQ(layer_insert(layer, c.data(), &h, -1), 1);
}

// Signed area of a line contour (shoelace over the element starts).
double area_of(const char* layer, int i) {
    layer_entry h{};
    EXPECT_GE(layer_get_header(layer, &h, i), 0);
    double a = 0;
    for (int k = 0; k < h.count; ++k) {
        const pt2 p = elem_start(h.elems[k]);
        const pt2 q = elem_end(h.elems[k]);
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

std::vector<double> areas(const char* layer) {
    std::vector<double> v;
    for (int i = 0; i < layer_count(layer); ++i) v.push_back(area_of(layer, i));
    return v;
}

class CutLayers : public ::testing::Test {
protected:
    void SetUp() override {
        pocket_set_epsilon(1e-4);
        g_pocket_state.pocket_scale = 1.0;
        g_pocket_state.pocket_tool_radius = 1.0;
        g_pocket_state.pocket_step_ratio = 0.9;
        g_pocket_state.pocket_stock_mode = 0;
        g_pocket_state.pocket_fillet_radius = 0.0;
        g_pocket_state.pocket_contour_allowances[0] = 0.0;
        g_pocket_state.pocket_last_error = 0;
        cut_mode_set(0);
        for (const char* l : {"CUT_SPAN", "CUT_BACK", "CUT_GKT", "MAIN", "TEMP"}) ASSERT_EQ(layer_fresh(l), 1);
        g_pocket_state.cut_layers_on = 1;
    }
    void TearDown() override {
        cut_layers_free();
        for (const char* l : {"MAIN", "TEMP", "SEC"}) (void)layer_free(l);
        (void)pocket_tree_free();
        cut_mode_set(0);
    }
};

TEST_F(CutLayers, PairCombineBySidesAndNesting) {
    // A is 0..10 square; B is either the small square inside it, the large square around it,
    // a far square, or a square crossing it. Expected: the signed areas appended to TEMP.
    struct pair_case {
        const char* what;
        layer_contour b;
        bool a_same;
        bool b_same;
        std::vector<double> want;
    };
    const layer_contour a = layer_rect(0, 0, 10, 10);
    const layer_contour small = layer_rect(3, 3, 6, 6);
    const layer_contour large = layer_rect(-5, -5, 20, 20);
    const layer_contour far = layer_rect(30, 0, 35, 5);
    const pair_case cases[] = {
        {"same/same, B inside A: B", small, true, true, {9}},
        {"same/same, A inside B: A", large, true, true, {100}},
        {"same/same, apart: nothing", far, true, true, {}},
        {"opp/same, A inside B: B then A", large, false, true, {625, 100}},
        {"opp/same, apart: B", far, false, true, {25}},
        {"opp/same, B inside A: nothing", small, false, true, {}},
        {"same/opp, B inside A: A then B", small, true, false, {100, 9}},
        {"same/opp, A inside B: nothing", large, true, false, {}},
        {"same/opp, apart: A", far, true, false, {100}},
        {"opp/opp, A inside B: B", large, false, false, {625}},
        {"opp/opp, B inside A: A", small, false, false, {100}},
        {"opp/opp, apart: A then B", far, false, false, {100, 25}},
    };
    for (const pair_case& c : cases) {
        ASSERT_EQ(layer_fresh("TEMP"), 1);
        const layer_entry ha = header(a, c.a_same);
        const layer_entry hb = header(c.b, c.b_same);
        EXPECT_EQ(cut_pair_combine(a.data(), &ha, c.b.data(), &hb, "TEMP"), static_cast<int>(c.want.size()))
            << c.what;
        const std::vector<double> got = areas("TEMP");
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(std::fabs(got[i]), c.want[i], 1e-6) << c.what;
    }
}

TEST_F(CutLayers, PairCombineOfCrossingContoursWalksTheirLoops) {
    // A same-sided square with an opposite-sided (hole) square over its corner: the loop left
    // is the square without the overlap.
    const layer_contour a = layer_rect(0, 0, 10, 10);
    const layer_contour b = cw_layer(layer_rect(6, 6, 14, 14));
    const layer_entry ha = header(a, true);
    const layer_entry hb = header(b, false);
    ASSERT_EQ(cut_pair_combine(a.data(), &ha, b.data(), &hb, "TEMP"), 1);
    EXPECT_NEAR(std::fabs(area_of("TEMP", 0)), 100 - 16, 1e-6);
}

TEST_F(CutLayers, SectionCutsOppositeSidedContoursOutOfTheSpan) {
    put_layer("CUT_SPAN", layer_rect(0, 0, 10, 10), true);
    put_layer("CUT_BACK", cw_layer(layer_rect(6, 6, 14, 14)), false);
    put_layer("CUT_BACK", layer_rect(40, 40, 50, 50), true);
    EXPECT_EQ(cut_layers_section("CUT_SPAN", "CUT_BACK", 0), 1);
    EXPECT_NEAR(std::fabs(area_of("CUT_SPAN", 0)), 84, 1e-6);
    // With carry the same-sided back contour moves over.
    EXPECT_EQ(cut_layers_section("CUT_SPAN", "CUT_BACK", 1), 2);
    EXPECT_EQ(layer_count("CUT_BACK"), 1);
    EXPECT_NEAR(std::fabs(area_of("CUT_SPAN", 1)), 100, 1e-6);
    EXPECT_EQ(layer_index("SEC") >= 0 ? layer_count("SEC") : 0, 0);
}

TEST_F(CutLayers, SectionKeepsAHoleInsideTheSpanContour) {
    put_layer("CUT_SPAN", layer_rect(0, 0, 10, 10), true);
    put_layer("CUT_BACK", cw_layer(layer_rect(3, 3, 6, 6)), false);
    EXPECT_EQ(cut_layers_section("CUT_SPAN", "CUT_BACK", 0), 2);
    EXPECT_NEAR(std::fabs(area_of("CUT_SPAN", 0)), 100, 1e-6);
    EXPECT_NEAR(std::fabs(area_of("CUT_SPAN", 1)), 9, 1e-6);
}

TEST_F(CutLayers, CoveredContoursAreRemoved) {
    put_layer("CUT_GKT", layer_rect(0, 0, 10, 10), true);     // crosses the back contour
    put_layer("CUT_GKT", layer_rect(20, 0, 30, 10), true);    // contains one
    put_layer("CUT_GKT", layer_rect(40, 0, 50, 10), true);    // clear
    put_layer("CUT_GKT", cw_layer(layer_rect(60, 0, 70, 10)), false);  // opposite-sided: never removed
    put_layer("CUT_BACK", cw_layer(layer_rect(8, 2, 12, 6)), false);
    put_layer("CUT_BACK", cw_layer(layer_rect(22, 2, 24, 4)), false);
    put_layer("CUT_BACK", cw_layer(layer_rect(61, 1, 62, 2)), false);
    EXPECT_EQ(cut_layer_remove_covered("CUT_GKT", "CUT_BACK"), 1);
    const std::vector<double> left = areas("CUT_GKT");
    ASSERT_EQ(left.size(), 2u);
    EXPECT_GT(left[0], 0);
    EXPECT_LT(left[1], 0);
    EXPECT_EQ(cut_layer_remove_covered("CUT_GKT", "CUT_BACK"), 0);
}

TEST_F(CutLayers, ConflictNeedsTwoCrossings) {
    put_layer("CUT_SPAN", layer_rect(0, 0, 10, 10), true);
    put_layer("CUT_BACK", layer_rect(30, 0, 40, 10), true);
    EXPECT_EQ(cut_layers_conflict("CUT_BACK", "CUT_SPAN"), 0);
    put_layer("CUT_BACK", cw_layer(layer_rect(5, 5, 15, 15)), false);
    EXPECT_EQ(cut_layers_conflict("CUT_BACK", "CUT_SPAN"), 1);
}

TEST_F(CutLayers, SelfMergeJoinsCrossingContours) {
    put_layer("CUT_SPAN", layer_rect(0, 0, 10, 10), true);
    put_layer("CUT_SPAN", layer_rect(30, 0, 40, 10), true);
    put_layer("CUT_SPAN", layer_rect(5, 5, 15, 15), true);
    EXPECT_EQ(cut_layer_self_merge("CUT_SPAN"), 2);
    // The walk's loop of two same-sided contours (their common part) goes to the front, the
    // untouched contour stays.
    EXPECT_NEAR(area_of("CUT_SPAN", 0), 25, 1e-6);
    EXPECT_NEAR(area_of("CUT_SPAN", 1), 100, 1e-6);
}

TEST_F(CutLayers, CombineDropsSpanContoursInsideOppositeSidedOnes) {
    put_layer("CUT_SPAN", layer_rect(2, 2, 4, 4), true);
    put_layer("CUT_SPAN", layer_rect(30, 0, 40, 10), true);
    put_layer("CUT_BACK", cw_layer(layer_rect(0, 0, 10, 10)), false);
    EXPECT_EQ(cut_layers_combine("CUT_SPAN", "CUT_BACK", 2), 1);
    EXPECT_NEAR(area_of("CUT_SPAN", 0), 100, 1e-6);
    // The opposite-sided back contour is not carried over, even at the end of a level.
    cut_mode_set(2);
    EXPECT_EQ(cut_layers_combine("CUT_SPAN", "CUT_BACK", 2), 1);
}

TEST_F(CutLayers, CombineCarriesNestedSameSidedContoursByOrientation) {
    // O inside S, both same-sided: O is dropped with the same orientation and carried over
    // with the opposite one.
    put_layer("CUT_SPAN", layer_rect(0, 0, 10, 10), true);
    put_layer("CUT_GKT", layer_rect(2, 2, 4, 4), true);
    put_layer("CUT_GKT", cw_layer(layer_rect(6, 6, 8, 8)), true);
    EXPECT_EQ(cut_layers_combine("CUT_SPAN", "CUT_GKT", 2), 2);
    EXPECT_NEAR(area_of("CUT_SPAN", 1), -4, 1e-6);
    EXPECT_EQ(layer_count("CUT_GKT"), 1);
}

TEST_F(CutLayers, TooManyCrossingsFailWith3030) {
    // Two zigzags along the same line that cross at every tooth.
    layer_contour a;
    layer_contour b;
    const int teeth = 2600;
    for (int i = 0; i < teeth; ++i) {
        const double x = i;
        a.push_back(elem_make_line(x, 0, x + 0.5, 1, 0));
        a.push_back(elem_make_line(x + 0.5, 1, x + 1, 0, 0));
        b.push_back(elem_make_line(x, 0.6, x + 0.5, -0.4, 0));
        b.push_back(elem_make_line(x + 0.5, -0.4, x + 1, 0.6, 0));
    }
    a.push_back(elem_make_line(teeth, 0, teeth, -5, 0));
    a.push_back(elem_make_line(teeth, -5, 0, -5, 0));
    a.push_back(elem_make_line(0, -5, 0, 0, 0));
    b.push_back(elem_make_line(teeth, 0.6, teeth, 5, 0));
    b.push_back(elem_make_line(teeth, 5, 0, 5, 0));
    b.push_back(elem_make_line(0, 5, 0, 0.6, 0));
    put_layer("CUT_SPAN", a, true);
    put_layer("CUT_BACK", b, true);
    EXPECT_EQ(cut_layers_conflict("CUT_BACK", "CUT_SPAN"), -1);
    EXPECT_EQ(g_pocket_state.pocket_last_error, cut_error_crossings);
}

TEST_F(CutLayers, OffLayersChangeNothing) {
    put_layer("CUT_SPAN", layer_rect(0, 0, 10, 10), true);
    g_pocket_state.cut_layers_on = 0;
    EXPECT_EQ(cut_layers_process(), 0);
    EXPECT_EQ(cut_offset_layer("CUT_SPAN", "CUT_BACK", 1.0), 0);
    const layer_contour c = layer_rect(0, 0, 10, 10);
    const layer_entry h = header(c, true);
    EXPECT_EQ(cut_offset_entry(c.data(), &h, "CUT_BACK", 1.0, 1), 0);
    EXPECT_EQ(layer_count("CUT_SPAN"), 1);
    EXPECT_EQ(layer_count("CUT_BACK"), 0);
}

TEST_F(CutLayers, ProcessTurnsAdmissibleLeftoversIntoNodes) {
    // A 40 x 40 pocket; a leftover square well inside it becomes a node below its ring's node,
    // linked to the rings its tags name; one that reaches the outline is refused.
    put_layer("MAIN", layer_rect(0, 0, 40, 40), true);
    ASSERT_EQ(pocket_tree_init(1), 1);
    const layer_contour ring = layer_rect(5, 5, 35, 35);
    layer_entry hr = header(ring, true);
    const int ring_node = pocket_tree_add_contour(ring.data(), &hr, 0);
    ASSERT_GE(ring_node, 0);
    layer_contour left = layer_rect(18, 18, 22, 22);
    for (auto& e : left) e.tag = ring_node;
    left[2].tag = -1;
    put_layer("CUT_SPAN", left, true, ring_node);
    put_layer("CUT_SPAN", layer_rect(-1, 10, 3, 14), true, ring_node);
    const int before = pocket_tree_node_count();
    EXPECT_EQ(cut_layers_process(), 1);
    EXPECT_EQ(layer_count("CUT_SPAN"), 0);
    ASSERT_EQ(pocket_tree_node_count(), before + 1);
    const pocket_tree_node* node = pocket_tree_node_at(before);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->level, 1);
    EXPECT_GE(node->child_count + node->parent_count, 1);
}

}  // namespace
}  // namespace tarnwick
