// Steep and flat pieces of pencil curves: flags by slope and by climbing runs, the pieces and
// their zone heights, the split of a list, the ordering by height, the breaks at vertical
// points and the attaching of steep pieces of a second list.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cycle/base/cfg_block.h"
#include "geom/model.h"
#include "rest/curves/bicontact.h"
#include "rest/curves/steep_flat.h"
#include "testkit/tri_meshes.h"

namespace tw = tarnwick;

namespace {

struct block_reset {
    block_reset() { tw::g_cfg_block = tw::cfg_block_record{}; }
    ~block_reset() { tw::g_cfg_block = tw::cfg_block_record{}; }
};

tw::bicontact_point steep_vp(double x, double z) {
    tw::bicontact_point p{};
    p.centre = {x, 0.0, z};
    p.first = {x, 1.0, z - 0.5};
    p.second = {x, -1.0, z - 0.5};
    return p;
}

// Tool centres at (x_i, z_i).
tw::bicontact_curve* steep_curve(const std::vector<std::pair<double, double>>& xz) {
    tw::bicontact_curve* c = tw::bicontact_curve_new(4, 1);
    for (const auto& [x, z] : xz) {
        const tw::bicontact_point p = steep_vp(x, z);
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
        tw::bicontact_curve_owner c{steep_curve(r.rising ? up : down)};
        tw::curve_flag_climbing_runs(c.get(), 1.0);
        EXPECT_EQ(flags(c.get()), r.expect) << r.sequence << " " << r.rising;
    }
    // A climbing run lower than h becomes flat.
    tw::g_cfg_block.pencil_sequence = 1;
    tw::bicontact_curve_owner c{steep_curve(up)};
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
    tw::bicontact_curve_owner c{steep_curve({{0, 0}, {1, 0}, {1, 3}, {1, 6}, {2, 6}, {3, 6}})};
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
    tw::bicontact_curve* flat_only = steep_curve({{0, 0}, {0.5, 0}});
    tw::bicontact_curve* with_wall = steep_curve({{10, 0}, {10, 3}, {10, 6}, {10.2, 6}, {10.5, 6}});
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
        tw::bicontact_curve_owner c{steep_curve({{0, 1}, {1, 4}, {2, 2}, {3, 3}})};
        ASSERT_EQ(tw::curve_order_by_height(c.get(), dir), 0);
        std::vector<double> z;
        for (int i = 0; i < c->count; ++i) z.push_back(c->points[i].centre.z);
        EXPECT_EQ(z, dir > 0 ? (std::vector<double>{4, 3, 2, 1}) : (std::vector<double>{1, 2, 3, 4}));
        EXPECT_EQ(c->arc[0], 1.0);
        EXPECT_EQ(c->arc[3], 4.0);
    }
}

namespace {

// A point whose walls are vertical (both contacts level with the centre) or at 45 degrees.
tw::bicontact_point wall_point(double x, bool vertical) {
    tw::bicontact_point p{};
    p.centre = {x, 0.0, 5.0};
    const double h = vertical ? 0.0 : std::sqrt(2.0);
    const double w = vertical ? 2.0 : std::sqrt(2.0);
    p.first = {x, w, 5.0 - h};
    p.second = {x, -w, 5.0 - h};
    return p;
}

struct ball_model {
    tw::tool_shape tool = testkit::ball_tool(2.0);
    tw::model m{};
    ball_model() {
        (void)tw::model_init(&m, 3);
        m.tool = &tool;
    }
};

}  // namespace

TEST(SteepFlat, BreakAtVerticalCutsAfterVerticalPointsAndDropsShortTails) {
    // 'V' marks a point whose two walls are vertical. The walk goes back from the last point.
    struct row {
        const char* pattern;
        int kept;                // points left in the curve
        std::vector<int> tails;  // counts of the new curves, in list order
    };
    const row rows[] = {
        {".....", 5, {}},
        {"....V", 5, {}},      // the tail after the last point is empty
        {"...VV", 4, {}},      // both last points vertical: the last is dropped
        {"..V..", 3, {}},      // a tail of two is dropped
        {"..V...", 3, {3}},    // a tail of three becomes a curve
        {"V...V...", 1, {4, 3}},  // the second cut keeps the vertical point 4 in its tail
    };
    ball_model bm;
    for (const row& r : rows) {
        const std::string pat = r.pattern;
        tw::bicontact_curve* c = tw::bicontact_curve_new(4, 1);
        for (std::size_t i = 0; i < pat.size(); ++i) {
            const tw::bicontact_point p = wall_point(static_cast<double>(i), pat[i] == 'V');
            ASSERT_EQ(tw::bicontact_curve_append(c, &p), 1);
        }
        tw::bicontact_curve_lengths(c);
        c->aux_a = 7.0;
        tw::bicontact_list_owner list{tw::curves_break_at_vertical(c, &bm.m, tw::steep_break_angle)};
        std::vector<int> tails;
        const tw::bicontact_curve* k = list.get();
        for (; k != c; k = k->next) {
            ASSERT_NE(k, nullptr) << pat;
            tails.push_back(k->count);
            EXPECT_EQ(k->aux_a, 7.0) << pat;
            // Parameters are kept: the first is its old arc length.
            EXPECT_NEAR(k->arc[0], k->points[0].centre.x, 1e-12) << pat;
        }
        EXPECT_EQ(k->count, r.kept) << pat;
        EXPECT_EQ(k->next, nullptr) << pat;
        EXPECT_EQ(tails, r.tails) << pat;
    }
}

TEST(SteepFlat, NearSegmentCoversAndEndContinues) {
    tw::bicontact_curve_owner c{steep_curve({{0, 0}, {10, 0}, {20, 0}})};
    tw::bicontact_curve_owner one{steep_curve({{5, 0}})};
    tw::bicontact_curve_owner none{tw::bicontact_curve_new(2, 1)};
    struct row { tw::vec3 p; const tw::bicontact_curve* c; int expect; };
    const row rows[] = {
        {{5, 0.1, 0}, c.get(), 0},
        {{15, 0, 0.1}, c.get(), 1},
        {{10, 0.1, 0}, c.get(), 0},   // equal distance to both segments: the first
        {{5, 0.2, 0}, c.get(), -1},   // not closer than the tolerance
        {{5, 0, 0}, one.get(), -1},
        {{5, 0, 0}, none.get(), -1},
    };
    for (const row& r : rows) EXPECT_EQ(tw::curve_near_segment(r.c, &r.p, 0.15), r.expect) << r.p.x << " " << r.p.y;

    EXPECT_EQ(tw::curve_covers(0.15, c.get(), none.get()), 1);
    EXPECT_EQ(tw::curve_covers(0.15, c.get(), one.get()), 1);
    EXPECT_EQ(tw::curve_covers(0.15, one.get(), c.get()), 0);  // a one-point curve covers nothing

    const tw::vec3 ahead{30, 0, 0}, bent{30, 0, 3}, on_end{20, 0, 0};
    EXPECT_EQ(tw::curve_end_continues(c.get(), 1, &ahead), 1);
    EXPECT_EQ(tw::curve_end_continues(c.get(), 1, &bent), 0);  // 16.7 degrees off
    EXPECT_EQ(tw::curve_end_continues(c.get(), 1, &on_end), 0);
    EXPECT_EQ(tw::curve_end_continues(one.get(), 1, &bent), 1);
}

TEST(SteepFlat, DropCoveredEmptiesTheFirstOfTwoIdenticalCurves) {
    tw::bicontact_curve* a = steep_curve({{0, 0}, {10, 0}});
    tw::bicontact_curve* b = steep_curve({{0, 0}, {10, 0}});
    tw::bicontact_curve* part = steep_curve({{2, 0}, {4, 0.1}});
    a->next = b;
    b->next = part;
    tw::bicontact_list_owner list{a};
    tw::curves_drop_covered(0.15, a);
    EXPECT_EQ(a->count, 0);
    EXPECT_EQ(b->count, 2);
    EXPECT_EQ(part->count, 0);
}

TEST(SteepFlat, JoinSteepPiecesAttachesAtTheStartOrCopiesTheLonePiece) {
    block_reset reset;
    tw::g_cfg_block.zangle = 80.0;  // restored after the join's own 40 degrees
    // The main curve runs flat along x from 0; a steep piece comes down a wall onto its start,
    // another stands alone far away.
    tw::bicontact_curve* flat = steep_curve({{0, 0}, {5, 0}, {10, 0}});
    tw::bicontact_curve* main_list = flat;
    tw::bicontact_curve* onto = steep_curve({{-0.1, 4}, {-0.05, 2}, {0, 0.05}});
    tw::bicontact_curve* lone = steep_curve({{50, 4}, {50.05, 2}, {50.1, 0}});
    onto->next = lone;
    tw::bicontact_curve* second = onto;
    EXPECT_EQ(tw::curves_join_steep_pieces(&main_list, &second, 0.5), 0);
    EXPECT_EQ(tw::g_cfg_block.zangle, 80.0);
    tw::bicontact_list_owner own_main{main_list};
    tw::bicontact_list_owner own_second{second};
    EXPECT_EQ(second, nullptr);  // no flat pieces
    // The lone piece is copied in front; the other's points 0 and 1 come before the flat
    // curve's start, parameters counting back from it.
    ASSERT_NE(main_list, flat);
    EXPECT_EQ(main_list->next, flat);
    EXPECT_EQ(main_list->count, 3);
    EXPECT_NEAR(main_list->points[0].centre.x, 50.0, 1e-12);
    ASSERT_EQ(flat->count, 5);
    EXPECT_NEAR(flat->points[0].centre.z, 4.0, 1e-12);
    EXPECT_NEAR(flat->points[1].centre.z, 2.0, 1e-12);
    EXPECT_NEAR(flat->points[2].centre.x, 0.0, 1e-12);
    EXPECT_LT(flat->arc[0], flat->arc[1]);
    EXPECT_LT(flat->arc[1], flat->arc[2]);
}
