// Flow zone paths: the row count rule of the tables with the odd-count switch, the key order of
// inserted rows, the distribution of row points into columns, the milling order of the
// columns, the shrinking of rows towards the fillet centre and the infeed layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <string>
#include <vector>

#include "geom/plist.h"
#include "paths/plist_chain.h"
#include "rest/zones/zone_flow.h"
#include "testkit/pof_verify.h"
#include "testkit/tri_meshes.h"

namespace tw = tarnwick;

namespace {

double flow_dist(const tw::vec3& a, const tw::vec3& b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)); }

struct table_owner {
    tw::flow_table* t = nullptr;
    ~table_owner() { (void)tw::flow_table_free(t); }
};

class FlowSwitches : public ::testing::Test {
protected:
    void SetUp() override { tw::flow_switches_reset(); }
    void TearDown() override { tw::flow_switches_reset(); }
};

struct flow_count_case {
    const char* name;
    double total, step;
    int odd, extra;
    std::vector<double> keys;
};

class FlowTableCount : public FlowSwitches, public ::testing::WithParamInterface<flow_count_case> {};

// g = integer part of t / q + 2; with the odd-count switch an even g loses one (and 1 becomes
// 3), without it an odd g loses one; keys t / (g - 1) x k, the extra row at t.
TEST_P(FlowTableCount, RowsAndKeys) {
    const flow_count_case& c = GetParam();
    tw::flow_odd_count_set(c.odd);
    table_owner t{tw::flow_table_new(c.total, c.step, 10, c.extra, 1.5, 2.5)};
    ASSERT_NE(t.t, nullptr);
    ASSERT_EQ(t.t->count, static_cast<int>(c.keys.size()));
    for (int k = 0; k < t.t->count; ++k) {
        EXPECT_NEAR(t.t->rows[k].key, c.keys[static_cast<std::size_t>(k)], 1e-12) << k;
        EXPECT_EQ(t.t->rows[k].length, 0.0);
        ASSERT_NE(t.t->rows[k].path, nullptr);
        EXPECT_EQ(t.t->rows[k].path->count, 0);
        EXPECT_GE(t.t->rows[k].path->capacity, 10);
    }
    EXPECT_EQ(t.t->a, 1.5);
    EXPECT_EQ(t.t->b, 2.5);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FlowTableCount,
    ::testing::Values(flow_count_case{"TenByThreeOdd", 10, 3, 1, 0, {0, 2.5, 5, 7.5, 10}},
                      flow_count_case{"TenByTwoAndAHalfOdd", 10, 2.5, 1, 0, {0, 2.5, 5, 7.5, 10}},
                      flow_count_case{"TenByThreeEven", 10, 3, 0, 0, {0, 10.0 / 3, 20.0 / 3, 10}},
                      flow_count_case{"TenByTwoAndAHalfEven", 10, 2.5, 0, 0, {0, 2, 4, 6, 8, 10}},
                      // A step below 1e-5 counts as 1.
                      flow_count_case{"TinyStepIsOne", 3, 1e-6, 1, 0, {0, 0.75, 1.5, 2.25, 3}},
                      // Length 0: g = 2, odd: 1, which becomes 3.
                      flow_count_case{"ZeroLengthOdd", 0, 1, 1, 0, {0, 0, 0}},
                      flow_count_case{"ExtraRow", 10, 3, 1, 1, {0, 2.5, 5, 7.5, 10, 10}}),
    [](const ::testing::TestParamInfo<flow_count_case>& i) { return std::string(i.param.name); });

// Steps whose quotient makes no row count give no table.
TEST_F(FlowSwitches, BadStepsMakeNoTable) {
    EXPECT_EQ(tw::flow_table_new(10, -3, 10, 0, 0, 0), nullptr);
    EXPECT_EQ(tw::flow_table_new(1e300, 1e-3, 10, 0, 0, 0), nullptr);
    EXPECT_EQ(tw::flow_table_new(NAN, 1, 10, 0, 0, 0), nullptr);
}

// Inserted rows land in key order as deep copies; copies of a range are deep too.
TEST_F(FlowSwitches, InsertKeepsKeyOrderAndCopies) {
    table_owner t{tw::flow_table_new(10, 5, 4, 0, 0, 0)};  // g = 4: keys 0, 10/3, 20/3, 10
    ASSERT_NE(t.t, nullptr);
    const int before = t.t->count;
    tw::flow_row row = tw::flow_row_new(3.0, 4);
    const tw::vec3 p{1, 2, 3};
    ASSERT_GE(tw::plist_append(row.path, 0.0, &p, 1, &p, 1), 0);
    const int at = tw::flow_table_insert(t.t, &row);
    ASSERT_GE(at, 0);
    EXPECT_EQ(t.t->count, before + 1);
    for (int k = 1; k < t.t->count; ++k) EXPECT_LE(t.t->rows[k - 1].key, t.t->rows[k].key);
    EXPECT_EQ(t.t->rows[at].key, 3.0);
    ASSERT_NE(t.t->rows[at].path, row.path);
    row.path->points[0].x = 99;
    EXPECT_EQ(t.t->rows[at].path->points[0].x, 1.0);
    tw::flow_row_free(&row);

    table_owner c{tw::flow_table_copy(t.t, at, at)};
    ASSERT_NE(c.t, nullptr);
    ASSERT_EQ(c.t->count, 1);
    EXPECT_EQ(c.t->rows[0].path->count, 1);
    EXPECT_NE(c.t->rows[0].path, t.t->rows[at].path);
    EXPECT_EQ(tw::flow_table_copy(t.t, 2, 1), nullptr);
    EXPECT_EQ(tw::flow_table_copy(t.t, 0, t.t->count), nullptr);
}

// A row path along x from 0 to 8 (second vectors (0, 0, 7) then (1, 1, 1)) into 5 columns over
// length 8: column j takes the point at 2 j, at the row's key; the axis-copy switch gives every
// point the row's first second vector.
TEST_F(FlowSwitches, DistributeSamplesEqualShares) {
    tw::flow_odd_count_set(1);
    table_owner cols{tw::flow_table_new(8, 2, 10, 0, 0, 0)};
    ASSERT_EQ(cols.t->count, 5);
    tw::flow_row row = tw::flow_row_new(4.0, 10);
    for (int i = 0; i <= 4; ++i) {
        const tw::vec3 p{2.0 * i, 0, 1}, v = i == 0 ? tw::vec3{0, 0, 7} : tw::vec3{1, 1, 1};
        ASSERT_GE(tw::plist_append(row.path, 2.0 * i, &p, 1, &v, 1), 0);
    }
    for (int copy = 0; copy < 2; ++copy) {
        tw::flow_axis_copy_set(copy);
        row.key = 4.0 + copy;
        EXPECT_EQ(tw::flow_distribute(cols.t, &row, row.key, 0, 0.0), copy);
    }
    for (int j = 0; j < 5; ++j) {
        const tw::point_list* c = cols.t->rows[j].path;
        ASSERT_EQ(c->count, 2) << j;
        EXPECT_EQ(c->params[0], 4.0);
        EXPECT_EQ(c->params[1], 5.0);
        EXPECT_NEAR(c->points[0].x, 2.0 * j, 1e-12) << j;
        EXPECT_EQ(c->marks[0], 0);
        EXPECT_EQ(c->kinds[0], 1);
        EXPECT_EQ(c->vectors[0].z, 0.0) << j;
        EXPECT_EQ(c->vectors[1].z, 7.0) << j;
    }
    // From column 2 on only, the index is the one in column 2.
    row.key = 0.5;
    EXPECT_EQ(tw::flow_distribute(cols.t, &row, row.key, 2, 0.0), 0);
    EXPECT_EQ(cols.t->rows[1].path->count, 2);
    EXPECT_EQ(cols.t->rows[2].path->count, 3);
    tw::flow_row empty = tw::flow_row_new(1.0, 4);
    EXPECT_EQ(tw::flow_distribute(cols.t, &empty, 1.0, 0, 0.0), -1);
    tw::flow_row_free(&empty);
    tw::flow_row_free(&row);
}

struct order_case {
    const char* name;
    int columns;
    std::vector<int> order;  // column index, negative (minus one) for reversed
};

class FlowOrder : public FlowSwitches, public ::testing::WithParamInterface<order_case> {};

// From the middle outwards, every column on the low side reversed; n - 1 columns on each side
// of the middle n = count / 2, so an odd count leaves out both outermost columns.
TEST_P(FlowOrder, MiddleOutwards) {
    const order_case& c = GetParam();
    table_owner cols{tw::flow_table_new(1, 1, 4, 0, 0, 0)};
    ASSERT_NE(cols.t, nullptr);
    while (cols.t->count < c.columns) {
        tw::flow_row extra = tw::flow_row_new(100.0 + cols.t->count, 4);
        ASSERT_GE(tw::flow_table_insert(cols.t, &extra), 0);
        tw::flow_row_free(&extra);
    }
    while (cols.t->count > c.columns) tw::flow_row_free(&cols.t->rows[--cols.t->count]);
    for (int j = 0; j < c.columns; ++j) {
        tw::point_list* p = cols.t->rows[j].path;
        p->count = 0;
        for (int i = 0; i < 2; ++i) {
            const tw::vec3 q{static_cast<double>(j), static_cast<double>(i), 0};
            ASSERT_GE(tw::plist_append(p, i, &q, 1, &q, 0), 0);
        }
    }
    tw::plist_chain_owner chain{tw::plist_chain_new(8, 0, 0)};
    ASSERT_EQ(tw::flow_order_columns(cols.t, chain.get()), 1);
    std::vector<int> got;
    for (int k = 0; k < chain->count; ++k) {
        const tw::point_list* p = chain->items[k];
        const int j = static_cast<int>(p->points[0].x);
        got.push_back(p->points[0].y > p->points[1].y ? -j - 1 : j);
    }
    EXPECT_EQ(got, c.order);
}

INSTANTIATE_TEST_SUITE_P(Table, FlowOrder,
                         ::testing::Values(order_case{"Five", 5, {2, -2, 3}}, order_case{"Four", 4, {2, -2, 3}},
                                           order_case{"Seven", 7, {3, -3, 4, -2, 5}},
                                           order_case{"Three", 3, {1}}, order_case{"Two", 2, {1}}),
                         [](const ::testing::TestParamInfo<order_case>& i) { return std::string(i.param.name); });

// A path with every second vector at the centre c.
tw::plist_owner around(const std::vector<tw::vec3>& pts, const tw::vec3& c) {
    tw::plist_owner p{tw::plist_new(64, 1)};
    double t = 0.0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i > 0) t += flow_dist(pts[i - 1], pts[i]);
        EXPECT_GE(tw::plist_append(p.get(), t, &pts[i], 1, &c, 1), 0);
    }
    return p;
}

// The line y = 5 from x = 0 to 10 around the origin (nearest distance p = 5): shrunk by 1 its
// start lies inside the sphere of radius 5, so it is cut where it leaves the sphere.
TEST(FlowRowShrink, CutsAtTheSphereThroughTheNearestPoint) {
    std::vector<tw::vec3> pts;
    for (int i = 0; i <= 10; ++i) pts.push_back({1.0 * i, 5, 0});
    const tw::vec3 c{0, 0, 0};
    tw::plist_owner p = around(pts, c);
    ASSERT_EQ(tw::flow_row_shrink(p.get(), 1.0), 1);
    ASSERT_EQ(p->count, 8);
    EXPECT_NEAR(flow_dist(p->points[0], c), 5.0, 1e-9);
    EXPECT_EQ(p->marks[0], 1);
    EXPECT_EQ(p->vectors[0].x, 0.0);
    EXPECT_EQ(p->params[0], 0.0);
    for (int i = 1; i < p->count; ++i) {
        EXPECT_GT(flow_dist(p->points[i], c), 5.0) << i;
        EXPECT_NEAR(p->params[i] - p->params[i - 1], flow_dist(p->points[i], p->points[i - 1]), 1e-9) << i;
    }
    // The last point moved 1 towards the centre.
    EXPECT_NEAR(flow_dist(p->points[p->count - 1], c), std::sqrt(125.0) - 1.0, 1e-9);
}

// A line passing 1 from the centre, shrunk by 2: the points within 2 of the centre stay where
// they are until the cut, then go onto the sphere of radius 1.
TEST(FlowRowShrink, MarkedPointsGoOntoTheSphere) {
    std::vector<tw::vec3> pts;
    for (int i = -10; i <= 10; ++i) pts.push_back({1.0 * i, 1, 0});
    const tw::vec3 c{0, 0, 0};
    tw::plist_owner p = around(pts, c);
    ASSERT_EQ(tw::flow_row_shrink(p.get(), 2.0), 1);
    ASSERT_EQ(p->count, 21);
    for (int i = 9; i <= 11; ++i) EXPECT_NEAR(flow_dist(p->points[i], c), 1.0, 1e-12) << i;
    EXPECT_NEAR(flow_dist(p->points[0], c), std::sqrt(101.0) - 2.0, 1e-12);
    for (int i = 0; i < p->count; ++i) EXPECT_EQ(p->marks[i], 1) << i;
}

// An arc around the centre empties at any shrink, so does a path through the centre and a
// single point.
TEST(FlowRowShrink, EmptyCases) {
    const tw::vec3 c{0, 0, 0};
    std::vector<tw::vec3> arc;
    for (int i = 0; i <= 8; ++i) arc.push_back({5 * std::cos(0.2 * i), 5 * std::sin(0.2 * i), 0});
    tw::plist_owner a = around(arc, c);
    EXPECT_EQ(tw::flow_row_shrink(a.get(), 0.5), 0);
    EXPECT_EQ(a->count, 0);
    tw::plist_owner through = around({{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}}, c);
    EXPECT_EQ(tw::flow_row_shrink(through.get(), 0.5), 0);
    tw::plist_owner one = around({{7, 0, 0}}, c);
    EXPECT_EQ(tw::flow_row_shrink(one.get(), 0.5), 0);
    // No crossing: the index comes back unchanged.
    tw::plist_owner far = around({{10, 10, 0}, {11, 10, 0}}, c);
    EXPECT_EQ(tw::flow_sphere_cut(3.0, far.get(), 0), 0);
    EXPECT_EQ(far->count, 2);
}

// Runs of rows whose paths have points.
TEST_F(FlowSwitches, NextRunSkipsEmptyRows) {
    table_owner t{tw::flow_table_new(4, 1, 4, 0, 0, 0)};  // g = 6, even: 6 rows
    ASSERT_NE(t.t, nullptr);
    ASSERT_GE(t.t->count, 5);
    const bool filled[] = {false, true, true, false, true};
    for (int k = 0; k < t.t->count; ++k) {
        if (k < 5 && filled[k]) {
            const tw::vec3 q{0, 0, 0};
            ASSERT_GE(tw::plist_append(t.t->rows[k].path, 0, &q, 1, &q, 1), 0);
        }
    }
    std::int32_t pos = -1, last = -1;
    ASSERT_EQ(tw::flow_next_run(&pos, t.t, &last), 1);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(last, 2);
    pos = last;
    ASSERT_EQ(tw::flow_next_run(&pos, t.t, &last), 1);
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(last, 4);
    pos = last;
    EXPECT_EQ(tw::flow_next_run(&pos, t.t, &last), 0);
}

// Three rows along the line y = 5 around the origin: layers 1, 2, ... deep until the rows lie
// inside the sphere of radius 5 (from 7 on), each put in front, the deepest (nearest the
// centre, farthest from the fillet) first. Rows on the sphere itself give no layer at all.
TEST_F(FlowSwitches, InfeedLayersFarthestFirst) {
    table_owner rows{tw::flow_table_new(2, 1, 64, 0, 0, 0)};
    ASSERT_NE(rows.t, nullptr);
    const tw::vec3 c{0, 0, 0};
    for (int k = 0; k < rows.t->count; ++k) {
        for (int i = 0; i <= 10; ++i) {
            const tw::vec3 q{1.0 * i, 5, 0.1 * k};
            ASSERT_GE(tw::plist_append(rows.t->rows[k].path, i, &q, 1, &c, 1), 0);
        }
    }
    tw::plist_chain* base = tw::plist_chain_new(2, 0, 0);
    tw::plist_chain_owner chain{tw::flow_infeed_layers(base, rows.t, 1.0, 2.0)};
    std::vector<double> nearest;
    int nodes = 0;
    for (tw::plist_chain* n = chain.get(); n != nullptr; n = n->next) {
        ++nodes;
        if (n == base) break;
        ASSERT_GE(n->count, 1);
        double far = 0.0;
        for (int k = 0; k < n->count; ++k) {
            for (int i = 0; i < n->items[k]->count; ++i) far = std::max(far, flow_dist(n->items[k]->points[i], c));
        }
        nearest.push_back(far);
    }
    EXPECT_EQ(nodes, 7);  // layers 1 to 6 and the base
    for (std::size_t i = 1; i < nearest.size(); ++i) EXPECT_LT(nearest[i - 1], nearest[i]) << i;

    // No depth: the chain comes back as it was.
    tw::plist_chain* alone = tw::plist_chain_new(2, 0, 0);
    EXPECT_EQ(tw::flow_infeed_layers(alone, rows.t, 0.0, 2.0), alone);
    tw::plist_chain_free(alone);
    // Rows on the sphere vanish at the first depth: no layers.
    table_owner arcs{tw::flow_table_new(2, 1, 64, 0, 0, 0)};
    for (int k = 0; k < arcs.t->count; ++k) {
        for (int i = 0; i <= 8; ++i) {
            const tw::vec3 q{5 * std::cos(0.2 * i), 5 * std::sin(0.2 * i), 0};
            ASSERT_GE(tw::plist_append(arcs.t->rows[k].path, i, &q, 1, &c, 1), 0);
        }
    }
    tw::plist_chain* other = tw::plist_chain_new(2, 0, 0);
    EXPECT_EQ(tw::flow_infeed_layers(other, arcs.t, 1.0, 2.0), other);
    tw::plist_chain_free(other);
}

TEST_F(FlowSwitches, SwitchesResetPerRun) {
    tw::flow_odd_count_set(1);
    tw::flow_axis_copy_set(1);
    tw::flow_switches_reset();
    EXPECT_EQ(tw::flow_odd_count(), 0);
    EXPECT_EQ(tw::flow_axis_copy(), 0);
}

// Guides along the 30-degree V-valley (y from -2 to 2, two points per unit of length) numbered
// 0, 1, 2, ... as the pline code numbers them, at a - r from the reference centres towards the
// contacts (guide B towards contact 2). A row's key is a length along guide B: every row stands
// at y = -2 + key, the last one at the far end of the guides, and its contacted cutter centres
// stay a radius clear of the flanks, between the guides, down to the valley bottom.
TEST_F(FlowSwitches, RowsStandAtTheirStationsAlongGuideB) {
    const double a = 4.0, r = 1.0, cos30 = std::sqrt(3.0) / 2.0, slope30 = 1.0 / std::sqrt(3.0);
    const std::vector<tw::tri3> tris = testkit::v_groove(slope30);
    testkit::mesh_model mm{tris, testkit::make_tool(tw::tool_type_ball, r, r)};
    ASSERT_TRUE(mm.ok);
    testkit::stl_mesh oracle;
    for (const tw::tri3& t : tris) {
        std::array<testkit::vec, 3> v{};
        for (int k = 0; k < 3; ++k) v[static_cast<std::size_t>(k)] = {t.v[k].x, t.v[k].y, t.v[k].z};
        oracle.tris.push_back(v);
    }
    tw::point_list* guide_b = tw::plist_new(16, 1);
    tw::point_list* guide_a = tw::plist_new(16, 1);
    for (int i = 0; i <= 8; ++i) {
        const double y = -2.0 + 0.5 * i;
        const tw::vec3 c{0, y, a / cos30};
        const tw::vec3 b{(a - r) * 0.5, y, c.z - (a - r) * cos30}, ga{-(a - r) * 0.5, y, c.z - (a - r) * cos30};
        ASSERT_GE(tw::plist_append(guide_b, i, &b, 1, &c, 1), 0);
        ASSERT_GE(tw::plist_append(guide_a, i, &ga, 1, &c, 1), 0);
    }
    table_owner rows{tw::flow_table_new(4.0, 1.0, 100, 0, 0, 0)};
    ASSERT_NE(rows.t, nullptr);
    ASSERT_EQ(rows.t->count, 6);
    ASSERT_EQ(tw::flow_rows_fill(&mm.m, guide_b, guide_a, a - r + 2.0, rows.t), 1);
    for (int k = 0; k < rows.t->count; ++k) {
        const tw::flow_row& row = rows.t->rows[k];
        ASSERT_GT(row.path->count, 3) << k;
        EXPECT_NEAR(row.length, row.path->params[row.path->count - 1], 1e-12) << k;
        double low = 1e9;
        for (int i = 0; i < row.path->count; ++i) {
            const tw::vec3& p = row.path->points[i];
            EXPECT_NEAR(p.y, -2.0 + row.key, 1e-6) << k << " " << i;
            EXPECT_LE(std::fabs(p.x), (a - r) * 0.5 + 1e-3) << k << " " << i;
            EXPECT_GE(testkit::mesh_distance(oracle, {p.x, p.y, p.z}), r - 1e-3) << k << " " << i;
            low = std::min(low, p.z);
        }
        EXPECT_NEAR(low, r / cos30, 0.05) << k;
    }
    EXPECT_NEAR(rows.t->rows[rows.t->count - 1].path->points[0].y, 2.0, 1e-6);
    tw::plist_free(guide_b);
    tw::plist_free(guide_a);
}

// Points of a contacted row around the centre (0, 0, 10) with guide points towards -x and +x
// below it: a point farther out than the radius 5, or above the centre (away from the guides),
// is taken out and the rest close up in order; guides on opposite sides leave only the radius
// test.
TEST(FlowRowOvershoots, PointsBeyondTheArcOrTheCentreGo) {
    struct overshoot_case {
        const char* name;
        tw::vec3 guide_a, guide_b;
        std::vector<tw::vec3> points;
        std::vector<int> kept;  // indices into points
    };
    const std::vector<overshoot_case> cases = {
        {"all on the arc", {-3, 0, 6}, {3, 0, 6}, {{-3, 0, 6}, {0, 0, 5}, {3, 0, 6}}, {0, 1, 2}},
        {"farther than the radius", {-3, 0, 6}, {3, 0, 6}, {{-3, 0, 6}, {0, 0, 4.99}, {3, 0, 6}}, {0, 2}},
        {"through the centre", {-3, 0, 6}, {3, 0, 6}, {{-3, 0, 6}, {1, 0, 13}, {0, 0, 5.5}, {3, 0, 6}}, {0, 2, 3}},
        {"moved in, kept", {-3, 0, 6}, {3, 0, 6}, {{-2, 0, 7}, {0, 0, 9.9}, {2, 0, 7}}, {0, 1, 2}},
        {"opposite guides: radius only", {-5, 0, 10}, {5, 0, 10}, {{-5, 0, 10}, {0, 0, 14}, {0, 0, 4}, {5, 0, 10.2}},
         {0, 1}},
    };
    const tw::vec3 c{0, 0, 10};
    for (const overshoot_case& oc : cases) {
        tw::plist_owner path{tw::plist_new(8, 1)};
        for (std::size_t i = 0; i < oc.points.size(); ++i)
            ASSERT_GE(tw::plist_append(path.get(), static_cast<double>(i), &oc.points[i], 1, &c, 1), 0) << oc.name;
        const int dropped = tw::flow_row_drop_overshoots(path.get(), &oc.guide_a, &oc.guide_b, 5.0);
        EXPECT_EQ(dropped, static_cast<int>(oc.points.size() - oc.kept.size())) << oc.name;
        ASSERT_EQ(path->count, static_cast<int>(oc.kept.size())) << oc.name;
        for (int i = 0; i < path->count; ++i) {
            const tw::vec3& want = oc.points[static_cast<std::size_t>(oc.kept[static_cast<std::size_t>(i)])];
            EXPECT_EQ(flow_dist(path->points[i], want), 0.0) << oc.name << " " << i;
            EXPECT_EQ(path->params[i], oc.kept[static_cast<std::size_t>(i)]) << oc.name << " " << i;
        }
    }
}

// The bits of a row path: count, room (unless told otherwise), direction and every point,
// parameter, kind, second vector and mark.
void expect_same_path(const tw::point_list* got, const tw::point_list* want, double key, bool same_room = true) {
    ASSERT_NE(got, nullptr) << key;
    ASSERT_NE(want, nullptr) << key;
    ASSERT_EQ(got->count, want->count) << key;
    if (same_room) {
        EXPECT_EQ(got->capacity, want->capacity) << key;
    }
    EXPECT_EQ(got->direction, want->direction) << key;
    for (int i = 0; i < got->count; ++i) {
        const auto same = [](const tw::vec3& a, const tw::vec3& b) {
            return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
                   std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y) &&
                   std::bit_cast<std::uint64_t>(a.z) == std::bit_cast<std::uint64_t>(b.z);
        };
        EXPECT_TRUE(same(got->points[i], want->points[i])) << key << " " << i;
        EXPECT_TRUE(same(got->vectors[i], want->vectors[i])) << key << " " << i;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got->params[i]), std::bit_cast<std::uint64_t>(want->params[i]))
            << key << " " << i;
        EXPECT_EQ(got->kinds[i], want->kinds[i]) << key << " " << i;
        EXPECT_EQ(got->marks[i], want->marks[i]) << key << " " << i;
    }
}

// A ball of radius 1 in a 60-degree valley whose fillet centre swings from side to side
// between the stations of its two guides.
struct zigzag_valley {
    static constexpr double a = 4.0, r = 1.0;
    double depth = a - r + 2.0;
    testkit::mesh_model mm{testkit::v_groove(1.0 / std::sqrt(3.0)), testkit::make_tool(tw::tool_type_ball, r, r)};
    tw::plist_owner guide_b{tw::plist_new(16, 1)};
    tw::plist_owner guide_a{tw::plist_new(16, 1)};
    bool ok = false;
    zigzag_valley() {
        if (!mm.ok || !guide_b || !guide_a) return;
        mm.m.step_min = 0.01;
        mm.m.step_max = 0.1;
        const double cos30 = std::sqrt(3.0) / 2.0;
        for (int i = 0; i <= 8; ++i) {
            const double y = -2.0 + 0.5 * i, dx = i % 2 == 0 ? -0.6 : 0.6;
            const tw::vec3 c{dx, y, a / cos30};
            const tw::vec3 b{dx + (a - r) * 0.5, y, c.z - (a - r) * cos30}, ga{dx - (a - r) * 0.5, y, c.z - (a - r) * cos30};
            if (tw::plist_append(guide_b.get(), i, &b, 1, &c, 1) < 0 || tw::plist_append(guide_a.get(), i, &ga, 1, &c, 1) < 0)
                return;
        }
        ok = true;
    }
};

// A valley whose fillet centre swings from side to side between the stations of the guides:
// the columns zigzag, and the refinement asks for rows between the stations. Every row it
// keeps in the row table is the row a fill at its key gives by itself, whatever rows were
// asked for before it: a row owns its path, and nothing of an earlier row reaches a later one.
TEST_F(FlowSwitches, RefinementRowsEqualRowsFilledAlone) {
    zigzag_valley v;
    ASSERT_TRUE(v.ok);
    table_owner rows{tw::flow_table_new(tw::plist_length(v.guide_b.get()), 0.5, tw::flow_path_capacity, 0, 0, 0)};
    ASSERT_NE(rows.t, nullptr);
    ASSERT_EQ(tw::flow_rows_fill(&v.mm.m, v.guide_b.get(), v.guide_a.get(), v.depth, rows.t), 1);
    const int stations = rows.t->count;
    tw::flow_odd_count_set(1);
    table_owner cols{tw::flow_table_new(tw::flow_max_length(rows.t), 1.0, tw::flow_path_capacity, 0, 0, 0)};
    ASSERT_NE(cols.t, nullptr);
    tw::flow_axis_copy_set(1);
    for (int k = 0; k < rows.t->count; ++k) (void)tw::flow_distribute(cols.t, &rows.t->rows[k], rows.t->rows[k].key, 0, 0.0);
    ASSERT_EQ(tw::flow_refine(cols.t, rows.t, &v.mm.m, v.guide_b.get(), v.guide_a.get(), v.depth), 1);
    ASSERT_GT(rows.t->count, stations + 1);

    for (int k = 0; k < rows.t->count; ++k) {
        const tw::flow_row& kept = rows.t->rows[k];
        table_owner alone{tw::flow_table_new(1.0, 1.0, tw::flow_path_capacity, 0, 0, 0)};
        ASSERT_NE(alone.t, nullptr);
        alone.t->rows[0].key = kept.key;
        ASSERT_EQ(tw::flow_rows_fill(&v.mm.m, v.guide_b.get(), v.guide_a.get(), v.depth, alone.t), 1);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(kept.length), std::bit_cast<std::uint64_t>(alone.t->rows[0].length))
            << kept.key;
        expect_same_path(kept.path, alone.t->rows[0].path, kept.key);
    }
}

// The starting room of the row and column paths only decides how often they grow: tables that
// start with room for a single point, or for far more than any row takes, end with the same
// rows and columns, bit for bit, as those of the rooms the zone uses.
TEST_F(FlowSwitches, StartingRoomChangesNoPoint) {
    zigzag_valley v;
    ASSERT_TRUE(v.ok);
    struct tables {
        table_owner rows, cols;
    };
    const auto run = [&](std::int32_t row_room, std::int32_t col_room, tables* out) {
        tw::flow_switches_reset();
        out->rows.t = tw::flow_table_new(tw::plist_length(v.guide_b.get()), 0.5, row_room, 0, 0, 0);
        ASSERT_NE(out->rows.t, nullptr);
        ASSERT_EQ(tw::flow_rows_fill(&v.mm.m, v.guide_b.get(), v.guide_a.get(), v.depth, out->rows.t), 1);
        tw::flow_odd_count_set(1);
        out->cols.t = tw::flow_table_new(tw::flow_max_length(out->rows.t), 1.0, col_room, 0, 0, 0);
        ASSERT_NE(out->cols.t, nullptr);
        tw::flow_axis_copy_set(1);
        for (int k = 0; k < out->rows.t->count; ++k)
            (void)tw::flow_distribute(out->cols.t, &out->rows.t->rows[k], out->rows.t->rows[k].key, 0, 0.0);
        ASSERT_EQ(tw::flow_refine(out->cols.t, out->rows.t, &v.mm.m, v.guide_b.get(), v.guide_a.get(), v.depth), 1);
    };
    tables want;
    run(tw::flow_path_capacity, tw::flow_column_capacity, &want);
    ASSERT_GT(want.cols.t->count, 0);
    for (const std::int32_t room : {1, 1000}) {
        tables got;
        run(room, room, &got);
        for (const auto& [g, w] : {std::pair{got.rows.t, want.rows.t}, std::pair{got.cols.t, want.cols.t}}) {
            ASSERT_EQ(g->count, w->count) << room;
            for (int k = 0; k < g->count; ++k) {
                EXPECT_EQ(std::bit_cast<std::uint64_t>(g->rows[k].key), std::bit_cast<std::uint64_t>(w->rows[k].key));
                EXPECT_EQ(std::bit_cast<std::uint64_t>(g->rows[k].length), std::bit_cast<std::uint64_t>(w->rows[k].length));
                expect_same_path(g->rows[k].path, w->rows[k].path, g->rows[k].key, false);
            }
        }
    }
}

}  // namespace
