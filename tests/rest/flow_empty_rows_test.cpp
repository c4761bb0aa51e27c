// The memos of the flow refinement. Empty rows: a row taken back for a key equals the row that
// a fill at that key gives (key, length, room and direction of its path, no points), a key
// that differs in any bit is filled again, rows with points are never kept, and the memo stops
// growing at its bound. Depth tests at move middles: a kept answer is the test's own, through
// the table's growth, and a point that differs in any bit is tested again.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "geom/plist.h"
#include "rest/curves/rest_slide.h"
#include "rest/zones/zone_flow.h"
#include "testkit/tri_meshes.h"

namespace tw = tarnwick;

namespace {

struct table_owner {
    tw::flow_table* t = nullptr;
    explicit table_owner(tw::flow_table* table) : t(table) {}
    table_owner(const table_owner&) = delete;
    table_owner& operator=(const table_owner&) = delete;
    ~table_owner() { (void)tw::flow_table_free(t); }
};

struct row_owner {
    tw::flow_row row{};
    row_owner() = default;
    row_owner(const row_owner&) = delete;
    row_owner& operator=(const row_owner&) = delete;
    ~row_owner() { tw::flow_row_free(&row); }
};

// Guides along the 30-degree V-valley (y from -2 to 2) at a - r from the reference centres
// towards the flanks, numbered 0, 1, 2, ... as the pline code numbers them.
struct valley {
    static constexpr double a = 4.0, r = 1.0;
    std::vector<tw::tri3> tris = testkit::v_groove(1.0 / std::sqrt(3.0));
    testkit::mesh_model mm{tris, testkit::make_tool(tw::tool_type_ball, r, r)};
    tw::plist_owner guide_b{tw::plist_new(16, 1)};
    tw::plist_owner guide_a{tw::plist_new(16, 1)};
    valley() {
        const double cos30 = std::sqrt(3.0) / 2.0;
        for (int i = 0; i <= 8; ++i) {
            const double y = -2.0 + 0.5 * i;
            const tw::vec3 c{0, y, a / cos30};
            const tw::vec3 b{(a - r) * 0.5, y, c.z - (a - r) * cos30}, ga{-(a - r) * 0.5, y, c.z - (a - r) * cos30};
            (void)tw::plist_append(guide_b.get(), i, &b, 1, &c, 1);
            (void)tw::plist_append(guide_a.get(), i, &ga, 1, &c, 1);
        }
    }
    // The rows of a table over length 4 at step 1, filled with the depth (null on failure).
    tw::flow_table* filled(double depth) {
        tw::flow_table* rows = tw::flow_table_new(4.0, 1.0, 100, 0, 0, 0);
        if (rows != nullptr && tw::flow_rows_fill(&mm.m, guide_b.get(), guide_a.get(), depth, rows) != 1) {
            (void)tw::flow_table_free(rows);
            rows = nullptr;
        }
        return rows;
    }
};

TEST(FlowEmptyRows, TakenRowEqualsTheFilledOne) {
    valley v;
    ASSERT_TRUE(v.mm.ok);
    // An arc of depth 0.1 lies closer to its centre than a row may come: every row is empty.
    table_owner empty{v.filled(0.1)};
    ASSERT_NE(empty.t, nullptr);
    tw::flow_empty_rows memo;
    for (int k = 0; k < empty.t->count; ++k) {
        const tw::flow_row& filled = empty.t->rows[k];
        ASSERT_EQ(filled.path->count, 0) << k;
        filled.path->direction = k % 2 == 0 ? 1 : -1;  // the memo hands back what the fill left
        memo.keep(filled);
    }
    ASSERT_EQ(memo.size(), static_cast<std::size_t>(empty.t->count));
    for (int k = 0; k < empty.t->count; ++k) {
        const tw::flow_row& filled = empty.t->rows[k];
        row_owner taken;
        ASSERT_TRUE(memo.take(filled.key, &taken.row)) << k;
        ASSERT_NE(taken.row.path, nullptr) << k;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(taken.row.key), std::bit_cast<std::uint64_t>(filled.key)) << k;
        EXPECT_EQ(taken.row.length, filled.length) << k;
        EXPECT_EQ(taken.row.path->count, 0) << k;
        EXPECT_EQ(taken.row.path->capacity, filled.path->capacity) << k;
        EXPECT_EQ(taken.row.path->direction, filled.path->direction) << k;
        EXPECT_NE(taken.row.path->vectors, nullptr) << k;
    }

    // The same stations with a deep arc give rows with points: none of them is kept, and a key
    // the memo holds is not served for a neighbouring one.
    table_owner full{v.filled(valley::a - valley::r + 2.0)};
    ASSERT_NE(full.t, nullptr);
    tw::flow_empty_rows none;
    for (int k = 0; k < full.t->count; ++k) {
        ASSERT_GT(full.t->rows[k].path->count, 0) << k;
        none.keep(full.t->rows[k]);
    }
    EXPECT_EQ(none.size(), 0u);
    const double held = empty.t->rows[1].key;
    for (const double other : {std::nextafter(held, 0.0), std::nextafter(held, 10.0), -held}) {
        tw::flow_row untouched{7.0, 3.0, nullptr};
        EXPECT_FALSE(memo.take(other, &untouched)) << other;
        EXPECT_EQ(untouched.key, 7.0);
        EXPECT_EQ(untouched.path, nullptr);
    }
}

TEST(FlowEmptyRows, ZeroAndMinusZeroAreTwoKeysAndTheBoundHolds) {
    tw::flow_empty_rows memo;
    row_owner zero;
    zero.row = tw::flow_row_new(0.0, 5);
    ASSERT_NE(zero.row.path, nullptr);
    memo.keep(zero.row);
    memo.keep(zero.row);  // kept once
    EXPECT_EQ(memo.size(), 1u);
    row_owner back;
    EXPECT_FALSE(memo.take(-0.0, &back.row));
    ASSERT_TRUE(memo.take(0.0, &back.row));
    EXPECT_EQ(back.row.path->capacity, 5);

    for (std::size_t i = 1; memo.size() < tw::flow_empty_rows_max; ++i) {
        zero.row.key = static_cast<double>(i);
        memo.keep(zero.row);
    }
    zero.row.key = -1.0;
    memo.keep(zero.row);
    EXPECT_EQ(memo.size(), tw::flow_empty_rows_max);
    row_owner beyond;
    EXPECT_FALSE(memo.take(-1.0, &beyond.row));
}

// Points across the valley and above it, in and out of the material: every answer the memo
// gives back is the one the test gave, first asked or kept long before the table grew.
TEST(FlowClearMemo, KeptAnswersAreTheTestsOwn) {
    valley v;
    ASSERT_TRUE(v.mm.ok);
    const double depth = 0.05;
    std::vector<tw::vec3> points;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 30; ++j) points.push_back({-3.0 + 0.15 * i, -1.0 + 0.07 * j, 0.2 + 0.1 * j});
    std::vector<int> answers;
    tw::flow_clear_memo memo;
    for (const tw::vec3& p : points) {
        EXPECT_EQ(memo.find(p), -1);
        answers.push_back(tw::rest_point_within(&v.mm.m, p, depth));
        memo.keep(p, answers.back());
    }
    int clear = 0;
    for (const int a : answers) clear += a;
    ASSERT_GT(clear, 0);
    ASSERT_LT(clear, static_cast<int>(answers.size()));  // both answers occur
    EXPECT_EQ(memo.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(memo.find(points[i]), answers[i]) << i;
        memo.keep(points[i], 1 - answers[i]);  // a kept point keeps its first answer
        EXPECT_EQ(memo.find(points[i]), answers[i]) << i;
    }
    EXPECT_EQ(memo.size(), points.size());
    // Neighbours in the last bit of any coordinate, and a zero's sign, are other points.
    const tw::vec3 p = points[7];
    for (const tw::vec3 q : {tw::vec3{std::nextafter(p.x, 9.0), p.y, p.z}, tw::vec3{p.x, std::nextafter(p.y, 9.0), p.z},
                             tw::vec3{p.x, p.y, std::nextafter(p.z, -9.0)}})
        EXPECT_EQ(memo.find(q), -1);
    tw::flow_clear_memo zeros;
    zeros.keep({0.0, 1.0, 2.0}, 1);
    EXPECT_EQ(zeros.find({0.0, 1.0, 2.0}), 1);
    EXPECT_EQ(zeros.find({-0.0, 1.0, 2.0}), -1);
}

}  // namespace
