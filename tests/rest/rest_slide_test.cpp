// Sliding tool positions until the tool stands free, on a plane with a bump (a plateau of
// height 5 from x 4 to 6, ramps of one unit either side) under a ball of radius 1. The farthest
// free point is checked against a fine brute-force walk along the move.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "contact/contact_b.h"
#include "geom/grid.h"
#include "geom/plist.h"
#include "models/model_grid.h"
#include "rest/curves/rest_slide.h"
#include "testkit/ball_reach.h"
#include "testkit/tri_meshes.h"

namespace tw = tarnwick;

namespace {

double bump(double x, double) { return x >= 4.0 && x <= 6.0 ? 5.0 : 0.0; }

struct bump_model : testkit::mesh_model {
    bump_model()
        : testkit::mesh_model(testkit::height_mesh(-10, -10, 10, 10, 20, bump),
                              testkit::make_tool(tw::tool_type_ball, 1.0, 1.0)) {}
};

// The first point of the move from o towards t (steps of 0.0005) where the tool no longer
// stands clear, as a distance from o; the full distance when it always does.
double first_blocked(tw::model* m, const tw::vec3& o, const tw::vec3& t) {
    const double d = std::hypot(t.x - o.x, t.y - o.y, t.z - o.z);
    for (double s = 0.0; s <= d; s += 0.0005) {
        const double f = s / d;
        const tw::vec3 p{o.x + f * (t.x - o.x), o.y + f * (t.y - o.y), o.z + f * (t.z - o.z)};
        if (tw::rest_point_clear(m, &p, nullptr, 0) == 0) return s;
    }
    return d;
}

}  // namespace

TEST(RestSlide, PointFreeByRestingHeight) {
    bump_model bm;
    ASSERT_TRUE(bm.ok);
    struct row { tw::vec3 p; int free; };
    const row rows[] = {
        {{0, 0, 1.0}, 1},      // resting on the plane exactly
        {{0, 0, 0.995}, 1},    // within the smallest step below its rest
        {{0, 0, 0.9}, 0},
        {{5, 0, 6.0}, 1},      // on the plateau
        {{5, 0, 3.0}, 0},
        {{4.5, 0, 1.0}, 0},    // inside the ramp
        {{-20, 0, -3.0}, 1},   // beside the model: nothing touched
    };
    for (const row& r : rows) EXPECT_EQ(tw::rest_point_free(&bm.m, &r.p, nullptr, 0), r.free) << r.p.x << " " << r.p.z;
}

// The free test accepts a point up to the model's smallest step below its rest (it decides
// whether an origin may slide); what a slide keeps must stand clear of the model.
TEST(RestSlide, ClearIsStricterThanFree) {
    bump_model bm;
    ASSERT_TRUE(bm.ok);
    struct row { tw::vec3 p; int free, clear; };
    const row rows[] = {
        {{0, 0, 1.0}, 1, 1},
        {{0, 0, 1.0 - 1e-6}, 1, 0},
        {{0, 0, 0.995}, 1, 0},
        {{0, 0, 0.9}, 0, 0},
        {{-20, 0, -3.0}, 1, 1},
    };
    for (const row& r : rows) {
        EXPECT_EQ(tw::rest_point_free(&bm.m, &r.p, nullptr, 0), r.free) << r.p.z;
        EXPECT_EQ(tw::rest_point_clear(&bm.m, &r.p, nullptr, 0), r.clear) << r.p.z;
    }
}

// The free and clear tests only compare the resting height with a bar above the point (a
// height at the free test's bar blocks, one at the clear test's bar stands clear). With the
// bar at the resting height and a few bits either side of it, on the plane, the ramps and the
// plateau, both answer as the whole drop from the floor, compared with the same bar, does.
TEST(RestSlide, VerdictsAtTheBarAgreeWithTheWholeDrop) {
    bump_model bm;
    ASSERT_TRUE(bm.ok);
    const double radius = bm.tool.radius;
    const auto whole_drop = [&](double x, double y, double z, double* height) {
        tw::contact_push_model_b(&bm.m);
        tw::vec3 pos{x, y, std::min(bm.m.box_min.z, z)};
        tw::vec3 contact{};
        std::int32_t flag = 0;
        const int r = tw::contact_point_b(&pos, radius + bm.m.box_max.z, &bm.tool, nullptr, 0, &contact, &flag);
        tw::contact_pop_model_b();
        *height = pos.z;
        return r > 0;
    };
    int blocked = 0, clear = 0;
    for (const double x : {0.0, 2.9, 3.25, 3.5, 4.0, 5.0, 6.6, 7.1}) {
        double rest = 0.0;
        ASSERT_TRUE(whole_drop(x, 0.3, 0.0, &rest)) << x;
        const double bars[] = {rest - tw::rest_clear_rel_tol * radius, rest - bm.m.step_min};
        for (const double base : bars) {
            double z = base;
            for (int k = 0; k < 3; ++k) z = std::nextafter(z, -1e300);
            for (int k = 0; k < 7; ++k, z = std::nextafter(z, 1e300)) {
                const tw::vec3 p{x, 0.3, z};
                double h = 0.0;
                const bool touched = whole_drop(x, 0.3, z, &h);
                const int want_clear = !touched || h <= z + tw::rest_clear_rel_tol * radius ? 1 : 0;
                const int want_free = !touched || h < z + bm.m.step_min ? 1 : 0;
                EXPECT_EQ(tw::rest_point_clear(&bm.m, &p, nullptr, 0), want_clear) << x << " " << k;
                EXPECT_EQ(tw::rest_point_free(&bm.m, &p, nullptr, 0), want_free) << x << " " << k;
                (want_clear != 0 ? clear : blocked) += 1;
            }
        }
    }
    // The bits either side of the bars give both answers.
    EXPECT_GT(clear, 10);
    EXPECT_GT(blocked, 10);
}

// Sliding targets in turn from few origins with the memo of the last origin's free test gives
// what rest_point_slide gives, through repeated, changing and blocked origins.
TEST(RestSlide, SlideWithTheOriginMemoAsWithout) {
    bump_model bm;
    ASSERT_TRUE(bm.ok);
    struct row { tw::vec3 origin, target; };
    const tw::vec3 free_a{0, 0, 1}, free_b{-3, 1, 2}, blocked{4.8, 0, 1};
    const row rows[] = {
        {free_a, {4.5, 0, 1}}, {free_a, {8, 0.5, 1}}, {free_a, {-5, 2, 1}}, {blocked, {0, 0, 1}},
        {blocked, {1, 0, 1}},  {free_b, {5, 1, 1}},   {free_a, {4.2, -1, 1}}, {free_a, {3.9, 0, 1}},
    };
    tw::rest_origin_memo memo;
    for (const row& r : rows) {
        tw::vec3 plain = r.target, memoed = r.target;
        const int a = tw::rest_point_slide(&bm.m, &plain, &r.origin, nullptr, 0);
        const int b = tw::rest_point_slide_memo(&bm.m, &memoed, &r.origin, &memo);
        EXPECT_EQ(a, b) << r.origin.x << " " << r.target.x;
        EXPECT_EQ(plain.x, memoed.x);
        EXPECT_EQ(plain.y, memoed.y);
        EXPECT_EQ(plain.z, memoed.z);
    }
}

// Lists slid from one origin after another with one memo kept between the calls (as the arcs of
// a fillet share their centre) land bit for bit where lists with a fresh test of each origin
// land, blocked origins between free ones included.
TEST(RestSlide, ListSlidesSharingTheOriginMemoAsWithout) {
    bump_model bm;
    ASSERT_TRUE(bm.ok);
    const tw::vec3 free_a{0, 0, 1}, free_b{-3, 1, 2}, blocked{4.8, 0, 1};
    const tw::vec3 origins[] = {free_a, free_a, blocked, free_a, free_b, blocked, blocked, free_b, free_a};
    const auto make = [](const tw::vec3& o) {
        tw::plist_owner pl{tw::plist_new(64, 1)};
        for (int i = 0; i <= 6; ++i) {
            const tw::vec3 p{-1.0 + 1.5 * i, o.y + 0.25 * i, 1.0};
            if (tw::plist_append(pl.get(), i, &p, 0, &o, 1) < 0) return tw::plist_owner{};
        }
        return pl;
    };
    const auto same = [](const tw::point_list* a, const tw::point_list* b) {
        if (a->count != b->count) return false;
        for (int i = 0; i < a->count; ++i) {
            const tw::vec3 &p = a->points[i], &q = b->points[i];
            if (std::bit_cast<std::uint64_t>(p.x) != std::bit_cast<std::uint64_t>(q.x) ||
                std::bit_cast<std::uint64_t>(p.y) != std::bit_cast<std::uint64_t>(q.y) ||
                std::bit_cast<std::uint64_t>(p.z) != std::bit_cast<std::uint64_t>(q.z))
                return false;
        }
        return true;
    };
    tw::rest_origin_memo free_memo, blocked_memo;
    for (const tw::vec3& o : origins) {
        tw::plist_owner plain = make(o), memoed = make(o);
        ASSERT_TRUE(plain && memoed);
        EXPECT_EQ(tw::plist_slide_free(&bm.m, plain.get(), &o, 0, nullptr, 0),
                  tw::plist_slide_free(&bm.m, memoed.get(), &o, 0, nullptr, 0, &free_memo))
            << o.x;
        EXPECT_TRUE(same(plain.get(), memoed.get())) << o.x;
        plain = make(o);
        memoed = make(o);
        ASSERT_TRUE(plain && memoed);
        EXPECT_EQ(tw::plist_slide_blocked(&bm.m, plain.get(), &o),
                  tw::plist_slide_blocked(&bm.m, memoed.get(), &o, &blocked_memo))
            << o.x;
        EXPECT_TRUE(same(plain.get(), memoed.get())) << o.x;
    }
}

// A slide narrows its cell's list to the items near its move and high enough to hold the
// tool. On wavy ground of many triangles to a cell, slides of a ball, a flat end and a torus
// from free origins above it to targets in and beyond it land bit for bit where they land with
// a copy of the cell's list (which no index knows, so every drop walks all of it).
TEST(RestSlide, SlidesOverAnIndexedCellLandAsOverItsWholeList) {
    const auto ground = [](double x, double y) { return 2.0 * std::sin(x) * std::cos(0.7 * y) + (x > 2.0 && x < 4.0 ? 3.0 : 0.0); };
    struct tool_case { std::int16_t type; double corner; };
    const tool_case tools[] = {{tw::tool_type_ball, 1.0}, {tw::tool_type_flat, 0.0}, {tw::tool_type_torus, 0.3}};
    for (const tool_case& tc : tools) {
        testkit::mesh_model mm(testkit::height_mesh(-10, -10, 10, 10, 120, ground), testkit::make_tool(tc.type, 1.0, tc.corner));
        ASSERT_TRUE(mm.ok);
        ASSERT_EQ(tw::model_build_grid(&mm.m), 1);
        std::mt19937 random(11);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        int moved = 0, long_cells = 0;
        for (int k = 0; k < 60; ++k) {
            const tw::vec3 origin{-8.0 + 16.0 * unit(random), -8.0 + 16.0 * unit(random), 7.0 + unit(random)};
            const double turn = 6.283185307179586 * unit(random), reach = 0.5 + 5.0 * unit(random);
            const tw::vec3 target{origin.x + reach * std::cos(turn), origin.y + reach * std::sin(turn), -1.0 + 4.0 * unit(random)};
            const tw::bucket_cell* cell = tw::bucket_grid_cell(mm.m.grid, origin.x, origin.y);
            ASSERT_NE(cell, nullptr);
            if (cell->count >= 64) ++long_cells;
            const std::vector<std::int32_t> copy(cell->items, cell->items + cell->count);
            tw::vec3 fast = target, whole = target;
            const int a = tw::rest_point_slide(&mm.m, &fast, &origin, cell->items, cell->count);
            const int b = tw::rest_point_slide(&mm.m, &whole, &origin, copy.data(), static_cast<std::int32_t>(copy.size()));
            ASSERT_EQ(a, b) << tc.type << " move " << k;
            EXPECT_EQ(fast.x, whole.x) << tc.type << " move " << k;
            EXPECT_EQ(fast.y, whole.y) << tc.type << " move " << k;
            EXPECT_EQ(fast.z, whole.z) << tc.type << " move " << k;
            if (fast.x != target.x || fast.y != target.y || fast.z != target.z) ++moved;
        }
        // Most moves run into the ground, and the cells are long enough to be indexed.
        EXPECT_GT(moved, 15) << tc.type;
        EXPECT_GT(long_cells, 50) << tc.type;
    }
}

TEST(RestSlide, SlideKeepsFreeMovesAndStopsBeforeTheBump) {
    bump_model bm;
    ASSERT_TRUE(bm.ok);
    const tw::vec3 origin{0, 0, 1};

    tw::vec3 kept{-5, 2, 1};
    ASSERT_EQ(tw::rest_point_slide(&bm.m, &kept, &origin, nullptr, 0), 1);
    EXPECT_EQ(kept.x, -5.0);
    EXPECT_EQ(kept.y, 2.0);

    // Blocked target, and a free target behind the bump: both end where the move first meets it.
    for (const double x : {4.5, 8.0}) {
        tw::vec3 t{x, 0, 1};
        const double limit = first_blocked(&bm.m, origin, t);
        ASSERT_EQ(tw::rest_point_slide(&bm.m, &t, &origin, nullptr, 0), 1) << x;
        EXPECT_NEAR(t.x, limit, 0.001) << x;
        EXPECT_LE(t.x, limit) << x;
        EXPECT_LT(t.x, 4.0) << x;
        EXPECT_EQ(tw::rest_point_clear(&bm.m, &t, nullptr, 0), 1) << x;
    }

    const tw::vec3 blocked{4.8, 0, 1};
    tw::vec3 t{0, 0, 1};
    EXPECT_EQ(tw::rest_point_slide(&bm.m, &t, &blocked, nullptr, 0), -1);
}

TEST(RestSlide, ListSlidFromItsOwnSecondVectorsRestsOnTheBump) {
    // Each point drops from 10 above it to z 1: on the plane it stays, over the plateau and the
    // ramps it stops where it rests; the ramps bend the path, so points go in there, all free.
    bump_model bm;
    ASSERT_TRUE(bm.ok);
    bm.m.step_max = 0.5;
    tw::plist_owner pl{tw::plist_new(64, 1)};
    for (int i = 0; i <= 10; ++i) {
        const tw::vec3 p{static_cast<double>(i), 0, 1}, v{static_cast<double>(i), 0, 10};
        ASSERT_GE(tw::plist_append(pl.get(), i, &p, 0, &v, 1), 0);
    }
    ASSERT_EQ(tw::plist_slide_free_own(&bm.m, pl.get()), 1);
    EXPECT_GT(pl->count, 11);
    for (int i = 0; i < pl->count; ++i) {
        const tw::vec3& p = pl->points[i];
        EXPECT_EQ(tw::rest_point_free(&bm.m, &p, nullptr, 0), 1) << i;
        const tw::vec3 lower{p.x, p.y, p.z - 0.01};
        // The given points come down until they rest; an inserted midpoint is kept where it
        // is when it already stands free.
        if (p.x == std::floor(p.x) && p.z > 1.0 + 1e-9) {
            EXPECT_EQ(tw::rest_point_free(&bm.m, &lower, nullptr, 0), 0) << i << " " << p.x << " " << p.z;
        }
        EXPECT_NEAR(pl->vectors[i].z, 10.0, 1e-9) << i;
        if (i > 0) {
            EXPECT_GT(pl->params[i], pl->params[i - 1]) << i;
        }
    }
    bool on_top = false;
    for (int i = 0; i < pl->count; ++i) {
        if (pl->points[i].x != 5.0) continue;
        on_top = true;
        EXPECT_NEAR(pl->points[i].z, 6.0, 0.01);
    }
    EXPECT_TRUE(on_top);
}

// A point whose own origin stands in the bump has no free way to slide along: it stays as it
// is (the emitter's run check breaks the path there), and the others slide as before; an
// empty list, or one of breaks only, has nothing to refine. Any of these used to fail the
// list, and with it the zone and the job.
TEST(RestSlide, ListSlidFromItsOwnSecondVectorsKeepsPointsWithBlockedOrigins) {
    bump_model bm;
    ASSERT_TRUE(bm.ok);
    bm.m.step_max = 0.5;
    tw::plist_owner pl{tw::plist_new(64, 1)};
    for (int i = 0; i <= 10; ++i) {
        const tw::vec3 p{static_cast<double>(i), 0, 1};
        // The origin of the point at x 5 lies inside the plateau.
        const tw::vec3 v{static_cast<double>(i), 0, i == 5 ? 3.0 : 10.0};
        ASSERT_GE(tw::plist_append(pl.get(), i, &p, 0, &v, 1), 0);
    }
    ASSERT_EQ(tw::plist_slide_free_own(&bm.m, pl.get()), 1);
    for (int i = 0; i < pl->count; ++i) {
        const tw::vec3& p = pl->points[i];
        if (p.x == 5.0) {
            EXPECT_EQ(p.z, 1.0) << "a blocked origin leaves its point";
        } else {
            EXPECT_EQ(tw::rest_point_free(&bm.m, &p, nullptr, 0), 1) << i << " " << p.x;
        }
    }

    tw::plist_owner empty{tw::plist_new(4, 1)};
    EXPECT_EQ(tw::plist_slide_free_own(&bm.m, empty.get()), 1);
    tw::plist_owner breaks{tw::plist_new(4, 1)};
    for (int i = 0; i < 3; ++i) {
        const tw::vec3 p{4.0 + i, 0, 1}, v{4.0 + i, 0, 10};
        ASSERT_GE(tw::plist_append(breaks.get(), i, &p, 0, &v, 1), 0);
        tw::plist_set_type(breaks.get(), i, tw::pt_type::break_point);
    }
    EXPECT_EQ(tw::plist_slide_free_own(&bm.m, breaks.get()), 1);
    EXPECT_EQ(breaks->count, 3);
}

TEST(RestSlide, ListSlidFromOneOriginStaysBeforeTheBump) {
    bump_model bm;
    ASSERT_TRUE(bm.ok);
    tw::plist_owner pl{tw::plist_new(16, 1)};
    for (int i = 0; i <= 4; ++i) {
        const tw::vec3 p{2.0 * i, 0, 1};
        ASSERT_GE(tw::plist_append(pl.get(), i, &p, 0, nullptr, 1), 0);
    }
    const tw::vec3 origin{0, 0, 1};
    ASSERT_EQ(tw::plist_slide_free(&bm.m, pl.get(), &origin, 1, nullptr, 0), 1);
    for (int i = 0; i < pl->count; ++i) {
        EXPECT_LT(pl->points[i].x, 4.0) << i;
        EXPECT_EQ(tw::rest_point_free(&bm.m, &pl->points[i], nullptr, 0), 1) << i;
    }
    const tw::vec3 blocked{4.8, 0, 1};
    EXPECT_EQ(tw::plist_slide_free(&bm.m, pl.get(), &blocked, 0, nullptr, 0), -1);
}

// A straight move over the bump between two points that rest on the plane either side of it
// cuts through the plateau: a break goes in between them, and nowhere else; the deleted point
// on the plateau does not hide the move (the emission leaves deleted points out), and a break
// already there ends the check.
TEST(RestSlide, MovesThroughTheMaterialGetABreak) {
    bump_model bm;
    ASSERT_TRUE(bm.ok);
    bm.m.step_min = 0.005;
    bm.m.step_max = 0.5;
    tw::plist_owner pl{tw::plist_new(16, 1)};
    const double xs[] = {0.0, 1.0, 5.0, 9.0, 10.0};
    for (int i = 0; i < 5; ++i) {
        const tw::vec3 p{xs[i], 0, i == 2 ? 6.0 : 1.0};
        ASSERT_GE(tw::plist_append(pl.get(), xs[i], &p, 0, nullptr, 1), 0);
    }
    tw::plist_set_type(pl.get(), 2, tw::pt_type::deleted);
    EXPECT_EQ(tw::plist_break_cutting_moves(&bm.m, pl.get()), 1);
    ASSERT_EQ(pl->count, 6);
    int breaks = 0;
    for (int i = 0; i < pl->count; ++i) {
        if (tw::plist_type(pl.get(), i) != tw::pt_type::break_point) continue;
        ++breaks;
        EXPECT_GT(pl->params[i], 1.0);
        EXPECT_LT(pl->params[i], 9.0);
    }
    EXPECT_EQ(breaks, 1);
    // Checked again, the broken path has no move left that cuts.
    EXPECT_EQ(tw::plist_break_cutting_moves(&bm.m, pl.get()), 0);

    // Moves on the plane and over the plateau stay whole.
    tw::plist_owner free{tw::plist_new(16, 1)};
    const tw::vec3 over[] = {{-3, 0, 1}, {2, 0, 1}, {2, 0, 6}, {8, 0, 6}};
    for (int i = 0; i < 4; ++i) ASSERT_GE(tw::plist_append(free.get(), i, &over[i], 0, nullptr, 1), 0);
    EXPECT_EQ(tw::plist_break_cutting_moves(&bm.m, free.get()), 0);
    EXPECT_EQ(free->count, 4);
}

// The first sample of the path's moves (each sampled in n pieces; moves to or from a break are
// not moves) where ok fails, or a NaN point when there is none.
template <class F>
tw::vec3 deepest_sample(const tw::point_list* pl, int n, F ok) {
    for (int i = 1; i < pl->count; ++i) {
        if (tw::plist_type(pl, i) == tw::pt_type::break_point || tw::plist_type(pl, i - 1) == tw::pt_type::break_point)
            continue;
        const tw::vec3 a = pl->points[i - 1], b = pl->points[i];
        for (int k = 0; k <= n; ++k) {
            const double f = static_cast<double>(k) / n;
            const tw::vec3 p{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
            if (!ok(p)) return p;
        }
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return tw::vec3{nan, nan, nan};
}

// A straight move of a ball across a sharp crest (z = 3 - 2|x|, the crest on a mesh line) at a
// height where the crest lies just within the smallest step of the sphere a quarter radius
// either side of the middle: half way the crest reaches 1.4 steps into it. Sampled a quarter
// radius apart (three pieces), the move passed; it must break, and after the check no move of
// the path may reach more than a step and a quarter into the tool anywhere along its way
// (checked by the exact drop). A move over the crest with room to spare stays whole. The
// same at every unit scale.
TEST(RestSlide, MovesDoNotSagIntoTheToolBetweenTheirSamples) {
    for (const double s : {1e-3, 1.0, 1e3}) {
        std::vector<tw::tri3> tris = testkit::ridge(2.0, 0.0, 10.0);
        for (tw::tri3& t : tris) {
            for (tw::vec3& v : t.v) v = tw::vec3{s * v.x, s * v.y, s * v.z};
        }
        testkit::mesh_model mm(tris, testkit::make_tool(tw::tool_type_ball, s, s));
        ASSERT_TRUE(mm.ok) << s;
        mm.m.step_min = 0.01 * s;
        mm.m.step_max = 10.0 * s;
        const testkit::ball_reach oracle(tris, s);
        struct row {
            const char* name;
            double height;  // of the centre above the crest, in radii
            int breaks;
        };
        const row rows[] = {{"sags 1.4 steps into the tool half way", 0.9822, 1}, {"clears the crest", 0.997, 0}};
        for (const row& r : rows) {
            tw::plist_owner pl{tw::plist_new(16, 1)};
            const tw::vec3 ends[] = {{-0.375 * s, 0, (3.0 + r.height) * s}, {0.375 * s, 0, (3.0 + r.height) * s}};
            for (int i = 0; i < 2; ++i) ASSERT_GE(tw::plist_append(pl.get(), i, &ends[i], 0, nullptr, 1), 0);
            // The middle reaches past the tolerance the check keeps to, the quarter-radius samples do not.
            ASSERT_EQ(oracle.within({0, 0, (3.0 + r.height) * s}, 1.25 * mm.m.step_min), r.breaks == 0) << r.name;
            ASSERT_TRUE(oracle.within({0.125 * s, 0, (3.0 + r.height) * s}, mm.m.step_min)) << r.name;
            EXPECT_EQ(tw::plist_break_cutting_moves(&mm.m, pl.get()), r.breaks) << r.name << " at scale " << s;
            const tw::vec3 deepest = deepest_sample(pl.get(), 200, [&](const tw::vec3& p) { return oracle.within(p, 1.25 * mm.m.step_min); });
            EXPECT_TRUE(std::isnan(deepest.x)) << r.name << " at scale " << s << ", x " << deepest.x;
        }
    }
}

// A flat end's rim is sharp: a move that climbs towards a wall's top edge can carry the edge
// across the rim's corner between two samples that both stand clear. The pocket wall of the
// block (material x <= 5, top z 10) faces the tool; the move climbs from beside the wall, below
// its top, to above it, over the wall: the rim reaches over the wall half way along and the tip
// rises past the top at 0.6 of the way (or at 0.45, when the corner is cleared). Sampled a
// quarter radius apart the move passed; it must break, and no remaining move may reach more than
// a step and a quarter into the tool (closed form: the rim over the wall and the tip below its
// top, both by more than that). The same at every unit scale.
TEST(RestSlide, AFlatRimDoesNotCutAWallsEdgeBetweenSamples) {
    for (const double s : {1e-3, 1.0, 1e3}) {
        std::vector<tw::tri3> tris = testkit::square_pocket_block();
        for (tw::tri3& t : tris) {
            for (tw::vec3& v : t.v) v = tw::vec3{s * v.x, s * v.y, s * v.z};
        }
        testkit::mesh_model mm(tris, testkit::make_tool(tw::tool_type_flat, s, 0.0));
        ASSERT_TRUE(mm.ok) << s;
        mm.m.step_min = 0.01 * s;
        mm.m.step_max = 10.0 * s;
        // Within e of the wall: the rim (radius 1) over x <= 5 and the tip below z 10, each by e.
        const auto within = [s](const tw::vec3& p, double e) { return !(p.x - (s - e) < 5.0 * s && p.z + e < 10.0 * s); };
        struct row {
            const char* name;
            double top;  // the part of the way at which the tip passes the wall's top
            int breaks;
        };
        const row rows[] = {{"cuts the wall's edge between 0.5 and 0.6", 0.6, 1}, {"clears it", 0.45, 0}};
        for (const row& r : rows) {
            const double d = 0.2 * s, h = 0.2 * s;
            tw::plist_owner pl{tw::plist_new(16, 1)};
            const tw::vec3 ends[] = {{6.0 * s + d, 10.0 * s, 10.0 * s - h}, {6.0 * s - d, 10.0 * s, 10.0 * s + h * (1.0 / r.top - 1.0)}};
            for (int i = 0; i < 2; ++i) ASSERT_GE(tw::plist_append(pl.get(), i, &ends[i], 0, nullptr, 1), 0);
            for (const double f : {1.0 / 3.0, 2.0 / 3.0}) {
                const tw::vec3 q{ends[0].x + f * (ends[1].x - ends[0].x), 10.0 * s, ends[0].z + f * (ends[1].z - ends[0].z)};
                ASSERT_TRUE(within(q, mm.m.step_min)) << r.name;
            }
            EXPECT_EQ(tw::plist_break_cutting_moves(&mm.m, pl.get()), r.breaks) << r.name << " at scale " << s;
            const tw::vec3 deepest = deepest_sample(pl.get(), 400, [&](const tw::vec3& p) { return within(p, 1.25 * mm.m.step_min); });
            EXPECT_TRUE(std::isnan(deepest.x)) << r.name << " at scale " << s << ", x " << deepest.x;
        }
    }
}

// Beside a wall that leans out over the floor, the ball's sphere may touch nothing while its
// shank stands in the wall. Measured across the surface, a point grazing a wall lies within
// any depth, where the drop (which counts the whole wall above) finds it blocked.
TEST(RestSlide, DepthIsMeasuredAcrossTheSurface) {
    testkit::mesh_model mm(testkit::leaning_wall(), testkit::make_tool(tw::tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    mm.m.step_min = 0.01;
    struct row {
        const char* name;
        tw::vec3 p;
        double depth;
        int within;
    };
    const row rows[] = {
        {"clear of the top edge", {0, 3.001, 1}, 0.0, 1},
        {"shank 0.002 in the top edge", {0, 2.998, 1}, 0.001, 0},
        {"shank 0.002 in, depth 0.003 allowed", {0, 2.998, 1}, 0.003, 1},
        {"sphere clear, shank deep in the lean", {0, 1.2, 1}, 0.01, 0},
        {"on the floor", {0, 8, 1}, 0.0, 1},
        {"0.005 into the floor", {0, 8, 0.995}, 0.01, 1},
        {"0.02 into the floor", {0, 8, 0.98}, 0.01, 0},
    };
    const testkit::ball_reach oracle(testkit::leaning_wall(), 1.0);
    for (const row& r : rows) {
        EXPECT_EQ(tw::rest_point_within(&mm.m, r.p, r.depth), r.within) << r.name;
        EXPECT_EQ(oracle.within(r.p, r.depth) ? 1 : 0, r.within) << r.name;
    }
    // The grazing point: blocked for the drop, within a thousandth across the wall.
    const tw::vec3 graze{0, 2.9995, 1};
    EXPECT_EQ(tw::rest_point_free(&mm.m, &graze, nullptr, 0), 0);
    EXPECT_EQ(tw::rest_point_within(&mm.m, graze, 0.001), 1);
}

// A ball path laid towards the leaning wall from a free origin, as the ball's contact along
// rays leaves it (the sphere against the lean, the shank in the wall): every point slides
// back until the whole tool stands clear, the bend gets points, and a point whose origin is
// blocked stays for the emitter's check, which breaks the path there.
TEST(RestSlide, BallPathSlidesOutFromUnderALeaningWall) {
    const std::vector<tw::tri3> tris = testkit::leaning_wall();
    testkit::mesh_model mm(tris, testkit::make_tool(tw::tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    mm.m.step_min = 0.01;
    mm.m.step_max = 0.5;
    const testkit::ball_reach oracle(tris, 1.0);
    tw::plist_owner pl{tw::plist_new(64, 1)};
    const tw::vec3 origin{0, 8, 3};
    for (int i = 0; i <= 8; ++i) {
        // Sphere contacts on the floor, from y 6 in front of the wall to 1.2 under the lean.
        const tw::vec3 p{-2.0 + 0.5 * i, 6.0 - 0.6 * i, 1.0};
        ASSERT_GE(tw::plist_append(pl.get(), i, &p, 0, &origin, 1), 0);
    }
    ASSERT_EQ(tw::plist_slide_blocked(&mm.m, pl.get(), &origin), 1);
    EXPECT_GT(pl->count, 9);
    double y_low = 1e9;
    for (int i = 0; i < pl->count; ++i) {
        const tw::vec3& p = pl->points[i];
        EXPECT_EQ(tw::rest_point_clear(&mm.m, &p, nullptr, 0), 1) << i;
        EXPECT_TRUE(oracle.within(p, 1e-6)) << i << " " << p.y;
        y_low = std::min(y_low, p.y);
    }
    // The top edge at y 2 holds the shank: the nearest points stop a radius in front of it.
    EXPECT_NEAR(y_low, 3.0, 2e-3);
    EXPECT_EQ(tw::plist_break_blocked(&mm.m, pl.get()), 0);

    // From an origin inside the wall nothing slides; the emitter's check breaks the point.
    tw::plist_owner lone{tw::plist_new(4, 1)};
    const tw::vec3 inside{0, -1, 5}, under{0, 1.2, 1}, front{1, 6, 1};
    ASSERT_GE(tw::plist_append(lone.get(), 0, &front, 0, &origin, 1), 0);
    ASSERT_GE(tw::plist_append(lone.get(), 1, &under, 0, &inside, 1), 0);
    ASSERT_EQ(tw::plist_slide_blocked(&mm.m, lone.get(), nullptr), 1);
    EXPECT_EQ(lone->points[1].y, 1.2);
    EXPECT_EQ(tw::plist_break_blocked(&mm.m, lone.get()), 1);
    EXPECT_EQ(tw::plist_type(lone.get(), 0), tw::pt_type::regular);
    EXPECT_EQ(tw::plist_type(lone.get(), 1), tw::pt_type::break_point);
}

// A torus slid down onto a floor stops where its corner rests on it, not within the model's
// smallest step below (the band the free test allows an origin): every slid point keeps the
// free side. The floor is tilted so that the corner, not the flat bottom, touches.
TEST(RestSlide, SlidTorusRestsOnTheFloorNotInIt) {
    for (const double slope : {0.0, 0.5}) {
        testkit::mesh_model mm(testkit::inclined_plane(slope), testkit::make_tool(tw::tool_type_torus, 1.0, 0.25));
        ASSERT_TRUE(mm.ok);
        mm.m.step_min = 0.01;
        const tw::vec3 origin{0.5, 0, 4};
        tw::vec3 t{0.5, 0, -2};
        ASSERT_EQ(tw::rest_point_slide(&mm.m, &t, &origin, nullptr, 0), 1) << slope;
        EXPECT_EQ(tw::rest_point_clear(&mm.m, &t, nullptr, 0), 1) << slope;
        const tw::vec3 lower{t.x, t.y, t.z - 0.001};
        EXPECT_EQ(tw::rest_point_clear(&mm.m, &lower, nullptr, 0), 0) << slope;
        // The corner's centre over a plane of slope m: m x + m (R - r) + r sqrt(1 + m^2).
        const double rest = slope * 0.5 + slope * 0.75 + 0.25 * std::sqrt(1.0 + slope * slope);
        EXPECT_GE(t.z, rest - 1e-9) << slope;
        EXPECT_LE(t.z, rest + tw::slide_min_step) << slope;
    }
}

namespace {

// A post on a plate, both scaled by s: the plate z = 0 over [-10, 10]^2 and an octagonal post of
// corner radius 3 up to z 6, one of its sides facing +x (at x = 3 cos 22.5 degrees).
std::vector<tw::tri3> post_on_plate(double s) {
    std::vector<tw::tri3> t;
    const auto v = [s](double x, double y, double z) { return tw::vec3{s * x, s * y, s * z}; };
    t.push_back({{v(-10, -10, 0), v(10, -10, 0), v(10, 10, 0)}});
    t.push_back({{v(-10, -10, 0), v(10, 10, 0), v(-10, 10, 0)}});
    const double pi = std::acos(-1.0);
    std::vector<tw::pt2> ring;
    for (int k = 0; k < 8; ++k) ring.push_back({3.0 * std::cos(pi / 8 + k * pi / 4), 3.0 * std::sin(pi / 8 + k * pi / 4)});
    for (int k = 0; k < 8; ++k) {
        const tw::pt2 a = ring[k], b = ring[(k + 1) % 8];
        t.push_back({{v(a.x, a.y, 0), v(b.x, b.y, 0), v(b.x, b.y, 6)}});
        t.push_back({{v(a.x, a.y, 0), v(b.x, b.y, 6), v(a.x, a.y, 6)}});
        if (k >= 1 && k <= 6) t.push_back({{v(ring[0].x, ring[0].y, 6), v(a.x, a.y, 6), v(b.x, b.y, 6)}});
    }
    return t;
}

// The path of one move from a to b, checked by plist_break_cutting_moves with or without the
// screen of its samples.
struct checked_move {
    int breaks = 0;
    std::vector<tw::pt_type> types;
    std::vector<double> params;
    tw::plist_cut_check check;
};
checked_move check_move(tw::model* m, const tw::vec3& a, const tw::vec3& b, bool screened) {
    checked_move r;
    r.check.screened = screened;
    tw::plist_owner pl{tw::plist_new(8, 1)};
    EXPECT_GE(tw::plist_append(pl.get(), 0.0, &a, 0, nullptr, 1), 0);
    EXPECT_GE(tw::plist_append(pl.get(), 1.0, &b, 0, nullptr, 1), 0);
    r.breaks = tw::plist_break_cutting_moves(m, pl.get(), &r.check);
    for (int i = 0; i < pl->count; ++i) {
        r.types.push_back(tw::plist_type(pl.get(), i));
        r.params.push_back(pl->params[i]);
    }
    return r;
}

}  // namespace

// A flat end climbing beside a wall at a fine step: the sharp rim asks for a sample per fifth
// of a step of the rise, the most the check takes (100000), though nothing near the tool could
// hold it above any of them. Such a move must not be dropped at every sample (a whole job of
// them took minutes); it stays whole. The same move a hundredth of the radius into the wall
// breaks. Every scale.
TEST(RestSlide, AFlatEndClimbingBesideAWallIsNotDroppedAtEverySample) {
    for (const double s : {1e-3, 1.0, 1e3}) {
        testkit::mesh_model mm(post_on_plate(s), testkit::make_tool(tw::tool_type_flat, s, 0.0));
        ASSERT_TRUE(mm.ok) << s;
        mm.m.step_min = 1e-4 * s;
        mm.m.step_max = 10.0 * s;
        const double side = 3.0 * std::cos(std::acos(-1.0) / 8);
        const checked_move beside = check_move(&mm.m, {(side + 1.0) * s, 0, 0}, {(side + 1.0) * s, 0, 5.0 * s}, true);
        EXPECT_EQ(beside.breaks, 0) << s;
        EXPECT_EQ(beside.check.samples, 99999) << s;
        EXPECT_LE(beside.check.drops, 10) << s;
        const checked_move into = check_move(&mm.m, {(side + 0.99) * s, 0, 0}, {(side + 0.99) * s, 0, 5.0 * s}, true);
        EXPECT_EQ(into.breaks, 1) << s;
    }
}

// The screen only leaves out drops: on moves of a flat end and of a torus whose corner the step
// uses up, climbing and sinking about the post (beside it, into it, over its top, into the
// plate), with and without the model's grid, the path comes out as when every sample is
// dropped. Every scale.
TEST(RestSlide, ScreenedMovesBreakAsWhenEverySampleIsDropped) {
    for (const double s : {1e-3, 1.0, 1e3}) {
        for (const bool torus : {false, true}) {
            for (const bool grid : {false, true}) {
                const double step = 0.01 * s;
                testkit::mesh_model mm(post_on_plate(s), torus ? testkit::make_tool(tw::tool_type_torus, s, 0.5 * step)
                                                               : testkit::make_tool(tw::tool_type_flat, s, 0.0));
                ASSERT_TRUE(mm.ok) << s;
                if (grid) {
                    ASSERT_EQ(tw::model_build_grid(&mm.m), 1);
                }
                mm.m.step_min = step;
                mm.m.step_max = 10.0 * s;
                std::mt19937 random(7);
                std::uniform_real_distribution<double> unit(0.0, 1.0);
                int broken = 0, whole = 0;
                std::int64_t drops = 0, all = 0;
                for (int k = 0; k < 30; ++k) {
                    const double angle = 6.283185307179586 * unit(random), turn = 0.1 * (unit(random) - 0.5);
                    const double r0 = 3.7 + 0.7 * unit(random), r1 = r0 + 0.2 * (unit(random) - 0.5);
                    const tw::vec3 a{s * r0 * std::cos(angle), s * r0 * std::sin(angle), s * (7.2 * unit(random) - 0.2)};
                    const tw::vec3 b{s * r1 * std::cos(angle + turn), s * r1 * std::sin(angle + turn),
                                     s * (7.2 * unit(random) - 0.2)};
                    const checked_move fast = check_move(&mm.m, a, b, true), brute = check_move(&mm.m, a, b, false);
                    ASSERT_EQ(fast.breaks, brute.breaks) << s << " move " << k;
                    ASSERT_EQ(fast.types, brute.types) << s << " move " << k;
                    ASSERT_EQ(fast.params, brute.params) << s << " move " << k;
                    EXPECT_EQ(fast.check.samples, brute.check.samples);
                    (brute.breaks > 0 ? broken : whole) += 1;
                    drops += fast.check.drops;
                    all += brute.check.drops;
                }
                // Both verdicts occur, and the screen leaves out most drops.
                EXPECT_GT(broken, 3) << s;
                EXPECT_GT(whole, 3) << s;
                EXPECT_LT(drops, all / 2) << s;
            }
        }
    }
}

// A tool slid straight down onto an inclined plane stops where it rests on the plane, at the
// same place up to scale in any unit: the halving runs to a part of the radius, not to a fixed
// length, so the slid point lies no further above its resting height than that part (a step of
// a fixed length left it up to a ten-thousandth of a unit high, a tenth of the radius in
// metres, and the last bits of the model chose which step it landed on).
TEST(RestSlide, SlidToolRestsOnAnInclinedPlaneAtEveryScale) {
    struct slid_case {
        const char* name;
        std::int16_t type;
        double corner;  // of a unit radius
        // The reference point's resting height over z = m x at x = 0.5, for a unit radius.
        double (*rest)(double m);
    };
    const slid_case cases[] = {
        {"ball", tw::tool_type_ball, 1.0, [](double m) { return m * 0.5 + std::sqrt(1.0 + m * m); }},
        {"flat", tw::tool_type_flat, 0.0, [](double m) { return m * 0.5 + m; }},
        {"torus", tw::tool_type_torus, 0.25,
         [](double m) { return m * 0.5 + m * 0.75 + 0.25 * std::sqrt(1.0 + m * m); }},
    };
    for (const slid_case& c : cases) {
        for (const double slope : {0.0, 0.5}) {
            for (const double s : {1e-3, 1.0, 1e3}) {
                std::vector<tw::tri3> tris = testkit::inclined_plane(slope);
                for (tw::tri3& tr : tris) {
                    for (tw::vec3& v : tr.v) v = tw::vec3{v.x * s, v.y * s, v.z * s};
                }
                testkit::mesh_model mm(tris, testkit::make_tool(c.type, s, c.corner * s));
                ASSERT_TRUE(mm.ok);
                mm.m.step_min = 0.01 * s;
                const tw::vec3 origin{0.5 * s, 0, 4 * s};
                tw::vec3 t{0.5 * s, 0, -2 * s};
                ASSERT_EQ(tw::rest_point_slide(&mm.m, &t, &origin, nullptr, 0), 1);
                const std::string what = std::string(c.name) + " slope " + std::to_string(slope) + " scale " +
                                         std::to_string(s);
                EXPECT_EQ(tw::rest_point_clear(&mm.m, &t, nullptr, 0), 1) << what;
                const double rest = c.rest(slope) * s;
                EXPECT_GE(t.z, rest - 1e-9 * s) << what;
                EXPECT_LE(t.z, rest + 1e-7 * s) << what;
            }
        }
    }
}
