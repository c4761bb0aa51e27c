// Steep and flat pieces of pencil curves: flags by slope and by climbing runs, the pieces and
// their zone heights, the split of a list, and the ordering by height.
#include <gtest/gtest.h>

#include <vector>

#include "cycle/base/cfg_block.h"
#include "rest/bicontact.h"
#include "rest/steep_flat.h"

namespace tw = tarnwick;

namespace {

struct block_reset {
    block_reset() { tw::g_cfg_block = tw::cfg_block_record{}; }
    ~block_reset() { tw::g_cfg_block = tw::cfg_block_record{}; }
};

tw::bicontact_point vp(double x, double z) {
    tw::bicontact_point p{};
    p.centre = {x, 0.0, z};
    p.first = {x, 1.0, z - 0.5};
    p.second = {x, -1.0, z - 0.5};
    return p;
}

// Tool centres at (x_i, z_i).
tw::bicontact_curve* curve(const std::vector<std::pair<double, double>>& xz) {
    tw::bicontact_curve* c = tw::bicontact_curve_new(4, 1);
    for (const auto& [x, z] : xz) {
        const tw::bicontact_point p = vp(x, z);
        EXPECT_EQ(tw::bicontact_curve_append(c, &p), 1);
    }
    return c;
}

std::vector<int> flags(const tw::bicontact_curve* c) { return {c->flags, c->flags + c->count}; }

}  // namespace

TEST(SteepFlat, ClimbingRunsDependOnDirectionWithPencilSequence) {
    block_reset reset;
    tw::g_cfg_block.zangle = 40.0;
    // Flat, a wall of 6 (vertical steps), flat again; once rising, once falling.
    const std::vector<std::pair<double, double>> up = {{0, 0}, {1, 0}, {1, 3}, {1, 6}, {2, 6}, {3, 6}};
    const std::vector<std::pair<double, double>> down = {{0, 6}, {1, 6}, {1, 3}, {1, 0}, {2, 0}, {3, 0}};
    struct row { int sequence; bool rising; std::vector<int> expect; };
    const row rows[] = {
        {0, true, {1, 2, 2, 2, 1, 1}},
        {0, false, {1, 2, 2, 2, 1, 1}},
        {1, true, {1, 2, 2, 2, 1, 1}},
        {1, false, {1, 1, 1, 1, 1, 1}},  // tall but descending in curve order: flat
    };
    for (const row& r : rows) {
        tw::g_cfg_block.pencil_sequence = static_cast<std::int16_t>(r.sequence);
        tw::bicontact_curve_owner c{curve(r.rising ? up : down)};
        tw::curve_flag_climbing_runs(c.get(), 1.0);
        EXPECT_EQ(flags(c.get()), r.expect) << r.sequence << " " << r.rising;
    }
    // A climbing run lower than h becomes flat.
    tw::g_cfg_block.pencil_sequence = 1;
    tw::bicontact_curve_owner c{curve(up)};
    tw::curve_flag_climbing_runs(c.get(), 7.0);
    EXPECT_EQ(flags(c.get()), (std::vector<int>{1, 1, 1, 1, 1, 1}));
}

TEST(SteepFlat, PiecesOverlapAndZoneHeightsAreClamped) {
    block_reset reset;
    auto& b = tw::g_cfg_block;
    b.zangle = 40.0;
    b.frradius = 1.0;
    b.oberfl = 5.0;
    b.tief = 2.0;
    tw::bicontact_curve_owner c{curve({{0, 0}, {1, 0}, {1, 3}, {1, 6}, {2, 6}, {3, 6}})};
    tw::curve_flag_by_slope(c.get());
    tw::bicontact_list_owner pieces{tw::curve_split_by_flag(c.get(), 1)};
    ASSERT_TRUE(pieces);
    // Reverse order: flat 3..5 (with the steep point before), steep 1..3, flat 0..1 (+ next).
    std::vector<int> counts, first_flags;
    for (const tw::bicontact_curve* p = pieces.get(); p != nullptr; p = p->next) {
        counts.push_back(p->count);
        first_flags.push_back(p->flags[0]);
    }
    EXPECT_EQ(counts, (std::vector<int>{3, 3, 2}));
    EXPECT_EQ(first_flags, (std::vector<int>{1, 2, 1}));
    const tw::bicontact_curve* steep = pieces->next;
    EXPECT_DOUBLE_EQ(steep->aux_a, 5.0);  // top 6 cut to *OBERFL
    EXPECT_DOUBLE_EQ(steep->aux_b, 2.0);  // bottom 0 - contact distance - 2 raised to *TIEF
    EXPECT_EQ(steep->arc[2], 2.0);        // point numbers
}

TEST(SteepFlat, SplitListKeepsOnePieceFlatCurveAndDropsShortFlatTails) {
    block_reset reset;
    tw::g_cfg_block.zangle = 40.0;
    // A one-piece flat curve shorter than x is kept; a flat tail of 0.5 beside a wall is not.
    tw::bicontact_curve* flat_only = curve({{0, 0}, {0.5, 0}});
    tw::bicontact_curve* with_wall = curve({{10, 0}, {10, 3}, {10, 6}, {10.2, 6}, {10.5, 6}});
    flat_only->next = with_wall;
    tw::bicontact_curve* main_list = flat_only;
    tw::bicontact_curve* steep = nullptr;
    ASSERT_EQ(tw::curves_split_steep_flat_z(&main_list, &steep, 2.0), 1);
    tw::bicontact_list_owner fo{main_list}, so{steep};
    ASSERT_NE(main_list, nullptr);
    EXPECT_EQ(main_list->next, nullptr);
    EXPECT_EQ(main_list->count, 2);
    EXPECT_DOUBLE_EQ(main_list->points[1].centre.x, 0.5);
    ASSERT_NE(steep, nullptr);
    EXPECT_EQ(steep->count, 3);
    EXPECT_EQ(steep->next, nullptr);
}

TEST(SteepFlat, OrderByHeightBothDirections) {
    block_reset reset;
    for (int dir : {1, -1}) {
        tw::bicontact_curve_owner c{curve({{0, 1}, {1, 4}, {2, 2}, {3, 3}})};
        ASSERT_EQ(tw::curve_order_by_height(c.get(), dir), 0);
        std::vector<double> z;
        for (int i = 0; i < c->count; ++i) z.push_back(c->points[i].centre.z);
        EXPECT_EQ(z, dir > 0 ? (std::vector<double>{4, 3, 2, 1}) : (std::vector<double>{1, 2, 3, 4}));
        EXPECT_EQ(c->arc[0], 1.0);
        EXPECT_EQ(c->arc[3], 4.0);
    }
}
