// The parallel and level zone strategies and the plines they are built from: the number of
// paths, the refusals with their messages, the raising of the zone, the pline contact against a
// V-groove measured by brute force, the directional contact, and the pieces of the no-cut
// output.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "cycle/base/cfg_block.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "paths/plist_chain.h"
#include "rest/curves/bicontact.h"
#include "rest/curves/pline.h"
#include "rest/curves/rest_kvx_bnd.h"
#include "rest/curves/profile_section.h"
#include "rest/setup/rest_setup.h"
#include "rest/curves/rest_slide.h"
#include "rest/setup/rest_state.h"
#include "rest/zones/zone_driver.h"
#include "rest/zones/zone_parallel.h"
#include "testkit/message_sink.h"
#include "testkit/pof_verify.h"
#include "testkit/testkit.h"
#include "testkit/ball_reach.h"
#include "testkit/tri_meshes.h"

namespace tw = tarnwick;

namespace {

constexpr double parallel_tan30 = 0.57735026918962576451;
constexpr double parallel_cos30 = 0.86602540378443864676;

// A reference-tool position of radius big_r in the groove z = tan30 |x|, at y.
tw::bicontact_point parallel_groove_point(double y, double big_r) {
    tw::bicontact_point p{};
    p.centre = {0.0, y, big_r / parallel_cos30};
    p.first = {0.5 * big_r, y, 0.5 * big_r * parallel_tan30};
    p.second = {-0.5 * big_r, y, 0.5 * big_r * parallel_tan30};
    return p;
}

// The groove's zone from y0 to y1 in steps of 1.
tw::bicontact_curve* groove_zone(double y0, double y1, double big_r) {
    tw::bicontact_curve* c = tw::bicontact_curve_new(64, 1);
    for (double y = y0; y <= y1 + 1e-9; y += 1.0) {
        const tw::bicontact_point p = parallel_groove_point(y, big_r);
        EXPECT_GE(tw::bicontact_curve_append(c, &p), 0);
    }
    tw::bicontact_curve_lengths(c);
    return c;
}

double mesh_distance(const std::vector<tw::tri3>& tris, const tw::vec3& p) {
    double best = 1e300;
    for (const tw::tri3& t : tris) {
        const testkit::vec q{p.x, p.y, p.z};
        const std::array<testkit::vec, 3> tt{{{t.v[0].x, t.v[0].y, t.v[0].z},
                                              {t.v[1].x, t.v[1].y, t.v[1].z},
                                              {t.v[2].x, t.v[2].y, t.v[2].z}}};
        best = std::min(best, testkit::tri_distance(tt, q));
    }
    return best;
}

class ZoneParallel : public ::testing::Test {
protected:
    void SetUp() override {
        tw::g_cfg_block = tw::cfg_block_record{};
        tw::g_rest_state.rest_run = tw::rest_run_values{};
        lp_.clearance_height = 50.0;
        lp_.reduce_tol_b = 1.0;
        lp_.reduce_tol_a = 0.01;
    }
    void TearDown() override {
        tw::g_cfg_block = tw::cfg_block_record{};
        tw::g_rest_state.rest_run = tw::rest_run_values{};
    }
    tw::link_params lp_{};
};

// N = 2 floor(alpha / theta) + 3 with alpha = asin(h / R); one path for pencil milling or a step
// beyond the reference radius.
TEST(ZoneParallelCount, PathsFromAngleAndStep) {
    struct count_case {
        const char* name;
        double h, big_r, theta, s, ref_radius;
        int method;
        int expected;
    };
    const count_case cases[] = {
        {"h 3 R 5 theta 0.1", 3.0, 5.0, 0.1, 1.0, 5.0, 2, 15},
        {"step beyond the reference radius", 3.0, 5.0, 0.1, 5.5, 5.0, 2, 1},
        {"step equal to the reference radius", 3.0, 5.0, 0.1, 5.0, 5.0, 2, 1},
        {"pencil milling", 3.0, 5.0, 0.1, 1.0, 5.0, 0, 1},
        {"no width", 0.0, 5.0, 0.1, 1.0, 5.0, 1, 3},
        {"half circle", 5.0, 5.0, 0.5, 1.0, 5.0, 2, 2 * 3 + 3},
    };
    for (const count_case& c : cases) {
        const double alpha = std::asin(c.h / c.big_r);
        EXPECT_EQ(tw::zone_parallel_count(alpha, c.theta, c.s, c.ref_radius, c.method), c.expected) << c.name;
    }
    EXPECT_NEAR(std::asin(3.0 / 5.0), 0.6435, 1e-4);
}

// A reference tool no larger than the cutter (with the allowance) is refused by every strategy
// with 1234, and a vanishing angle step with 1235 and -3.
TEST_F(ZoneParallel, RefusalsWithTheirMessages) {
    testkit::mesh_model mm(testkit::v_groove(parallel_tan30), testkit::make_tool(tw::tool_type_ball, 4.0, 4.0));
    ASSERT_TRUE(mm.ok);
    auto& b = tw::g_cfg_block;
    tw::g_rest_state.rest_run.ref_radius = 8.0;
    using strategy = int (*)(tw::bicontact_curve*, tw::link_params*, tw::model*);
    const strategy strategies[] = {
        [](tw::bicontact_curve* z, tw::link_params* lp, tw::model* m) { return tw::zone_parallel(m, z, lp, 0); },
        [](tw::bicontact_curve* z, tw::link_params* lp, tw::model* m) { return tw::zone_parallel_fillet(lp, m, z, 0); },
        [](tw::bicontact_curve* z, tw::link_params* lp, tw::model* m) { return tw::zone_level_fillet(z, lp, m); },
    };
    struct refusal_case {
        const char* name;
        double ref_radius, aufmass, step;
        int expected;
        const char* message;
    };
    const refusal_case cases[] = {
        {"same radius", 4.0, 0.0, 1.0, tw::zone_failed, "1234"},
        {"same radius with the allowance", 3.5, 0.5, 1.0, tw::zone_failed, "1234"},
        {"reference smaller", 3.0, 0.0, 1.0, tw::zone_failed, "1234"},
        {"step too small", 8.0, 0.0, 1e-9, tw::zone_no_memory, "1235"},
    };
    for (const refusal_case& c : cases) {
        for (std::size_t k = 0; k < std::size(strategies); ++k) {
            b.ref_radius = c.ref_radius;
            b.aufmass = c.aufmass;
            b.horizustel = c.step;
            b.proj_depth = 0.0;
            b.zproj_depth = 0.0;
            tw::bicontact_curve_owner zone{groove_zone(0.0, 10.0, 8.0)};
            testkit::message_sink sink;
            EXPECT_EQ(strategies[k](zone.get(), &lp_, &mm.m), c.expected) << c.name << " strategy " << k;
            bool seen = false;
            for (const std::string& l : sink.lines()) seen = seen || l.rfind(std::string(c.message) + ",", 0) == 0;
            EXPECT_TRUE(seen) << c.name << " strategy " << k;
        }
    }
}

// The zone rises by the cutter's corner height above the reference tool's, when positive.
TEST_F(ZoneParallel, RaiseCentresByCornerDifference) {
    struct raise_case {
        const char* name;
        std::int16_t frtyp;
        double frradius, frbogen;
        std::int16_t ref_frtyp;
        double ref_radius, ref_bogen;
        double rise;
    };
    const raise_case cases[] = {
        {"ball after a larger ball", 1, 4.0, 0.0, 1, 8.0, 0.0, 0.0},
        {"ball after a flat reference", 1, 4.0, 0.0, 2, 8.0, 0.0, 4.001},
        {"torus after a ball", 3, 4.0, 1.0, 1, 0.5, 0.0, 0.501},
        {"flat after a flat", 2, 4.0, 0.0, 2, 8.0, 0.0, 0.001},
    };
    for (const raise_case& c : cases) {
        auto& b = tw::g_cfg_block;
        b.frtyp = c.frtyp;
        b.frradius = c.frradius;
        b.frbogen = c.frbogen;
        b.ref_frtyp = c.ref_frtyp;
        b.ref_radius = c.ref_radius;
        b.ref_bogen = c.ref_bogen;
        tw::bicontact_curve_owner zone{groove_zone(0.0, 2.0, 8.0)};
        const double z0 = zone->points[1].centre.z;
        EXPECT_EQ(tw::zone_raise_centres(zone.get()), c.rise > 0.0 ? 1 : 0) << c.name;
        EXPECT_NEAR(zone->points[1].centre.z - z0, c.rise, 1e-12) << c.name;
    }
}

TEST_F(ZoneParallel, ReachAndWidth) {
    tw::bicontact_curve_owner zone{groove_zone(0.0, 3.0, 8.0)};
    zone->points[2].first.x = 6.0;  // a wider point
    EXPECT_NEAR(tw::zone_max_width(zone.get()), std::hypot(10.0, 0.0), 1e-9);
    EXPECT_NEAR(tw::zone_max_reach(zone.get()),
                std::hypot(6.0, 8.0 / parallel_cos30 - 4.0 * parallel_tan30), 1e-9);
    EXPECT_EQ(tw::zone_max_width(nullptr), 0.0);
}

// The plines of a 4 mm ball after an 8 mm reference tool in a 30 degree V-groove, pushed down
// by the projection depth 2r and brought back along their rays from the reference centre:
// every point lies on the cutter's offset surface (brute-force distance r), inside the rest
// band |x| <= (R - r) sin 30, and along the zone's length.
TEST_F(ZoneParallel, PlinesTouchTheGrooveInsideTheBand) {
    const double r = 4.0, big_r = 8.0;
    const std::vector<tw::tri3> tris = testkit::v_groove(parallel_tan30);
    testkit::mesh_model mm(tris, testkit::make_tool(tw::tool_type_ball, r, r));
    ASSERT_TRUE(mm.ok);
    mm.m.step_max = 0.5;
    mm.m.step_min = 0.01;
    tw::bicontact_curve_owner zone{groove_zone(-6.0, 6.0, big_r)};
    tw::plist_chain_owner set{tw::plist_chain_new_filled(7, 0.1, 2.0, 1000)};
    ASSERT_TRUE(set);
    ASSERT_EQ(tw::pline_prepare(&mm.m, set.get(), zone.get(), big_r, 2.0 * r, 1), 1);
    int touching = 0;
    for (int k = 0; k < set->count; ++k) {
        const tw::point_list* pl = set->items[k];
        ASSERT_GT(pl->count, 10) << k;
        double y_lo = 1e9, y_hi = -1e9;
        for (int i = 0; i < pl->count; ++i) {
            const tw::vec3& p = pl->points[i];
            y_lo = std::min(y_lo, p.y);
            y_hi = std::max(y_hi, p.y);
            ASSERT_EQ(pl->marks[i], 1) << k << " " << i;
            ++touching;
            EXPECT_NEAR(mesh_distance(tris, p), r, 1e-3) << k << " " << i;
            EXPECT_LE(std::fabs(p.x), (big_r - r) * 0.5 + 1e-3) << k << " " << i;
        }
        EXPECT_LE(y_lo, -5.9) << k;
        EXPECT_GE(y_hi, 5.9) << k;
    }
    EXPECT_GT(touching, 7 * 20);
    // The middle pline runs along the valley line, two flank contacts at once.
    const tw::point_list* mid = set->items[0];
    EXPECT_NEAR(mid->points[mid->count / 2].x, 0.0, 1e-3);
    EXPECT_NEAR(mid->points[mid->count / 2].z, r / parallel_cos30, 1e-3);
}

// Plines of a ball laid towards a wall that leans out over the floor: the contact along each
// point's ray sees the sphere only, so the points where the shank would stand in the wall slide
// back towards their reference centres, whatever the extra-check switch (*CHECK_SHAFT) says.
TEST(PlineContact, BallPlinesStayClearOfALeaningWall) {
    const std::vector<tw::tri3> tris = testkit::leaning_wall();
    const testkit::ball_reach oracle(tris, 1.0);
    for (const int extra : {0, 1}) {
        testkit::mesh_model mm(tris, testkit::make_tool(tw::tool_type_ball, 1.0, 1.0));
        ASSERT_TRUE(mm.ok);
        mm.m.step_min = 0.01;
        mm.m.step_max = 0.5;
        tw::plist_chain_owner set{tw::plist_chain_new_filled(1, 0.0, 0.0, 64)};
        ASSERT_TRUE(set);
        tw::point_list* pl = set->items[0];
        for (int i = 0; i <= 10; ++i) {
            // Rays from reference centres 6 in front of the wall down to its foot.
            const tw::vec3 centre{-5.0 + i, 6.0, 4.0}, p{-5.0 + i, 0.5, 0.5};
            ASSERT_GE(tw::plist_append(pl, i, &p, 1, &centre, 0), 0);
        }
        ASSERT_EQ(tw::pline_set_contact(set.get(), &mm.m, 4.0, 0.0, extra), 1);
        ASSERT_EQ(tw::pline_set_refine(set.get(), &mm.m), 1);
        for (int i = 0; i < pl->count; ++i) {
            const tw::vec3& q = pl->points[i];
            EXPECT_TRUE(oracle.within(q, 1e-6)) << extra << " " << i;
            // The top edge (y 2) holds the shank a radius in front of it.
            EXPECT_NEAR(q.y, 3.0, 2e-3) << extra << " " << i;
        }
    }
}

// The directional contact against a plate z = 0: a ball standing in it moves back along the
// probe direction; a free one stays; a probe without length is refused.
TEST(PlineContact, ContactAlongPlate) {
    std::vector<tw::tri3> plate = {tw::tri3{{{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}}},
                                   tw::tri3{{{-10, -10, 0}, {10, 10, 0}, {-10, 10, 0}}}};
    testkit::mesh_model mm(plate, testkit::make_tool(tw::tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    struct along_case {
        const char* name;
        tw::vec3 p, origin;
        int expected;
        double z;
    };
    const along_case cases[] = {
        {"vertical, inside", {0, 0, 0.25}, {0, 0, 5}, 1, 1.0},
        {"vertical, free", {0, 0, 2.0}, {0, 0, 5}, 0, 2.0},
        {"oblique, inside", {1, 0, 0.0}, {0, 0, 5}, 1, 1.0},
        {"no direction", {0, 0, 5}, {0, 0, 5}, -1, 5.0},
    };
    for (const along_case& c : cases) {
        tw::vec3 out{9, 9, 9};
        EXPECT_EQ(tw::contact_along(&c.p, &c.origin, &mm.m, &out), c.expected) << c.name;
        if (c.expected < 0) continue;
        EXPECT_NEAR(out.z, c.z, 1e-6) << c.name;
        if (c.expected == 1) {
            // Moved back along the probe: still on the line from the origin.
            const double t = (out.z - c.origin.z) / (c.p.z - c.origin.z);
            EXPECT_NEAR(out.x, c.origin.x + t * (c.p.x - c.origin.x), 1e-6) << c.name;
        }
    }
}

// The no-cut output: nothing while it is off; with the pieces mode every run of unmarked points
// is one piece.
TEST(PlineKvx, PathPiecesCountRunsOfUnmarkedPoints) {
    testkit::scratch_dir dir;
    tw::plist_chain_owner set{tw::plist_chain_new_filled(2, 0.0, 0.0, 16)};
    ASSERT_TRUE(set);
    const int marks[2][6] = {{1, 0, 0, 1, 0, 1}, {1, 1, 1, 1, 1, 1}};
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 6; ++i) {
            const tw::vec3 p{1.0 * i, 1.0 * k, 0.0}, o{1.0 * i, 1.0 * k, 5.0};
            ASSERT_GE(tw::plist_append(set->items[k], i, &p, 1, &o, marks[k][i]), 0);
        }
    }
    tw::kvx_temp_file_set("nocut.kvx", tw::kvx_temp_off);
    EXPECT_EQ(tw::kvx_write_path_pieces(set.get(), nullptr, 1.0, 0), 0);
    tw::kvx_temp_file_set("nocut.kvx", tw::kvx_temp_pieces);
    EXPECT_EQ(tw::kvx_write_path_pieces(set.get(), nullptr, 1.0, 0), 2);
    EXPECT_FALSE(testkit::read_file("nocut.kvx").empty());
    tw::kvx_temp_file_set("", tw::kvx_temp_off);
}

// The level driver: an empty list still ends the job and releases the holder data; methods
// other than 1 and 2 machine nothing.
TEST_F(ZoneParallel, LevelDriverEndsCleanly) {
    testkit::mesh_model mm(testkit::v_groove(parallel_tan30), testkit::make_tool(tw::tool_type_ball, 4.0, 4.0));
    ASSERT_TRUE(mm.ok);
    auto& b = tw::g_cfg_block;
    for (const int method : {1, 3}) {
        b.method = static_cast<std::int16_t>(method);
        b.wcoll = 0;
        tw::bicontact_list_owner list{method == 3 ? groove_zone(0.0, 4.0, 8.0) : nullptr};
        EXPECT_EQ(tw::rest_zone_driver_z(list.get(), &lp_, &mm.m), 0) << method;
        EXPECT_EQ(b.wcoll, 1) << method;
        EXPECT_EQ(lp_.holder_grid, nullptr) << method;
    }
}

// Sliding a flat cutter from a free origin towards a plate z = 0: a free target stays, a target
// in the material is replaced by the last free point of the move, a blocked origin is refused.
TEST(RestSlide, SlideStopsAtThePlate) {
    std::vector<tw::tri3> plate = {tw::tri3{{{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}}},
                                   tw::tri3{{{-10, -10, 0}, {10, 10, 0}, {-10, 10, 0}}}};
    testkit::mesh_model mm(plate, testkit::make_tool(tw::tool_type_flat, 1.0, 0.0));
    ASSERT_TRUE(mm.ok);
    mm.m.step_min = 0.001;
    tw::rest_model_install(&mm.m);
    struct slide_case {
        const char* name;
        tw::vec3 origin, target;
        int expected;
        tw::vec3 out;
    };
    const slide_case cases[] = {
        {"free target", {0, 0, 5}, {1, 0, 2}, 1, {1, 0, 2}},
        {"target below the plate", {0, 0, 5}, {0, 0, -3}, 1, {0, 0, 0}},
        {"oblique into the plate", {0, 0, 4}, {4, 0, -4}, 1, {2, 0, 0}},
        {"blocked origin", {0, 0, -1}, {0, 0, 5}, -1, {0, 0, 5}},
    };
    for (const slide_case& c : cases) {
        tw::vec3 t = c.target;
        EXPECT_EQ(tw::rest_point_slide(&mm.m, &t, &c.origin, nullptr, 0), c.expected) << c.name;
        EXPECT_NEAR(t.x, c.out.x, 2e-3) << c.name;
        EXPECT_NEAR(t.z, c.out.z, 2e-3) << c.name;
    }
    // A list slid from its own origins: every point ends on or above the plate.
    tw::plist_owner pl{tw::plist_new(64, 1)};
    for (int i = 0; i < 5; ++i) {
        const tw::vec3 p{1.0 * i, 0.0, -2.0 + i}, o{1.0 * i, 0.0, 6.0};
        ASSERT_GE(tw::plist_append(pl.get(), i, &p, 1, &o, 1), 0);
    }
    ASSERT_EQ(tw::plist_slide_free_own(&mm.m, pl.get()), 1);
    for (int i = 0; i < pl->count; ++i) EXPECT_GE(pl->points[i].z, -2e-3) << i;
    EXPECT_NEAR(pl->points[0].z, 0.0, 2e-3);
    // The last point was free; the bend where the list leaves the plate got midpoints.
    EXPECT_NEAR(pl->points[pl->count - 1].z, 2.0, 1e-9);
    EXPECT_GE(pl->count, 5);
}

}  // namespace
