// Profile sections: the section operations, the last free point of a probe, the stations on
// a reference curve, the pencil paths along a valley traced with a larger reference ball, and
// the spike removal at the end of the refinement.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "cycle/base/cfg_block.h"
#include "cycle/base/messages.h"
#include "geom/plist.h"
#include "rest/curves/bicontact.h"
#include "rest/curves/pline.h"
#include "rest/curves/profile_section.h"
#include "testkit/message_sink.h"
#include "testkit/tri_meshes.h"

namespace tw = tarnwick;
using testkit::make_tool;
using testkit::mesh_model;
using tw::vec3;

namespace {

const double section_slope30 = std::tan(std::numbers::pi / 6.0);

tw::bicontact_point section_valley_record(double y, double r) {
    tw::bicontact_point p{};
    const double s = std::sin(std::numbers::pi / 6.0);
    p.centre = {0.0, y, r / std::cos(std::numbers::pi / 6.0)};
    p.first = {-r * s, y, section_slope30 * r * s};
    p.second = {r * s, y, section_slope30 * r * s};
    return p;
}

// A reference curve along the valley from y0 to y1 in steps of 1 (and the end).
tw::bicontact_curve_owner section_valley_curve(double y0, double y1, double r) {
    tw::bicontact_curve_owner c{tw::bicontact_curve_new(4, 1)};
    for (double y = y0;; y += 1.0) {
        const tw::bicontact_point p = section_valley_record(std::fmin(y, y1), r);
        EXPECT_EQ(tw::bicontact_curve_append(c.get(), &p), 1);
        if (y >= y1) break;
    }
    return c;
}

TEST(ProfileSection, Operations) {
    tw::profile_section s = tw::profile_section_new({0, 0, 0}, {0, 0, -4});
    EXPECT_EQ(s.length, 4.0);
    vec3 p{};
    ASSERT_EQ(tw::profile_section_point(&s, 1.0, &p), 1);
    EXPECT_EQ(p.z, -1.0);
    EXPECT_EQ(tw::profile_section_point(&s, -2e-5, &p), -1);
    EXPECT_EQ(tw::profile_section_point(&s, 4.0 + 2e-5, &p), -1);
    tw::profile_section g = s;
    tw::profile_section_grow(&g, 1.5);  // the end stays, the start moves back
    EXPECT_DOUBLE_EQ(g.length, 6.0);
    EXPECT_DOUBLE_EQ(g.start.z, 2.0);
    EXPECT_DOUBLE_EQ(g.end.z, -4.0);
    tw::profile_section_grow(&g, 2.5);
    EXPECT_DOUBLE_EQ(g.length, 15.0);  // 3.75 times the first length
    tw::profile_section e = s;
    tw::profile_section_extend_back(&e, 0.5);
    EXPECT_DOUBLE_EQ(e.start.z, 0.5);
    EXPECT_DOUBLE_EQ(e.length, 4.5);
    tw::profile_section_scale(&e, 0.75);
    EXPECT_DOUBLE_EQ(e.end.z, 0.5 - 0.75 * 4.5);
    tw::profile_section m = s;
    tw::profile_section_mirror(&m);
    EXPECT_DOUBLE_EQ(m.end.z, 4.0);
    EXPECT_DOUBLE_EQ(m.length, 4.0);
}

class ProfileOnValley : public ::testing::Test {
protected:
    void SetUp() override { saved_ = tw::g_cfg_block; }
    void TearDown() override {
        tw::g_cfg_block = saved_;
        (void)tw::cancel_poll_set(nullptr);
        tw::profile_contact_width_set(nullptr);
    }
    tw::cfg_block_record saved_{};
};

TEST_F(ProfileOnValley, LastContactFindsTheFirstTouch) {
    mesh_model mm(testkit::v_groove(section_slope30), make_tool(tw::tool_type_ball, 0.5, 0.5));
    tw::rest_model_install(&mm.m);
    ASSERT_TRUE(mm.ok);
    const double rest_z = 0.5 / std::cos(std::numbers::pi / 6.0);
    struct probe_case {
        const char* name;
        vec3 start, end;
        int result;
        double z;  // expected z of the out point
    };
    const probe_case cases[] = {
        {"down into the valley", {0, 0, 4}, {0, 0, -2}, 1, rest_z},
        {"contact below the 0.75 point", {0, 0, 4}, {0, 0, rest_z - 0.5}, 1, rest_z},
        {"free all the way", {0, 0, 6}, {0, 0, 3}, 0, 3.0},
        {"start inside material", {0, 0, 0.2}, {0, 0, 3}, -3, 0.0},
    };
    for (const probe_case& pc : cases) {
        const tw::profile_section s = tw::profile_section_new(pc.start, pc.end);
        vec3 out{0, 0, -99};
        EXPECT_EQ(tw::profile_last_contact(&mm.m, &s, &out), pc.result) << pc.name;
        if (pc.result >= 0) {
            EXPECT_NEAR(out.z, pc.z, 0.01) << pc.name;
        }
    }
}

// The free test and the touch test may end their drops early; they must still answer as the
// whole drop does, at the boundary height too, for each cutter, and off the model.
TEST(ProfileSection, ShortDropsAnswerAsTheWholeDrop) {
    const tw::tool_shape tools[] = {make_tool(tw::tool_type_ball, 1.5, 1.5),
                                    make_tool(tw::tool_type_torus, 1.5, 0.5),
                                    make_tool(tw::tool_type_flat, 1.5, 0.0)};
    for (const unsigned seed : {3u, 11u}) {
        for (const tw::tool_shape& tool : tools) {
            mesh_model mm(testkit::terrain(seed), tool);
            ASSERT_TRUE(mm.ok);
            tw::rest_model_install(&mm.m);
            for (double x = -12.0; x <= 12.0; x += 1.7) {
                for (double y = -12.0; y <= 12.0; y += 2.3) {
                    vec3 rest{}, contact{};
                    const int found = tw::rest_drop_at(&mm.m, x, y, &rest, &contact);
                    EXPECT_EQ(tw::rest_drop_touches(&mm.m, x, y), found) << x << " " << y;
                    const double edge = rest.z - tw::profile_tol;
                    for (const double z : {rest.z - 2.0, std::nextafter(edge, -1e9), edge,
                                           std::nextafter(edge, 1e9), rest.z, rest.z + 2.0}) {
                        const vec3 p{x, y, z};
                        const int free = found == 0 || !(rest.z > z + tw::profile_tol) ? 1 : 0;
                        EXPECT_EQ(tw::model_point_free(&mm.m, &p), free)
                            << "type " << tool.type << " at " << x << " " << y << " z " << z;
                    }
                }
            }
        }
    }
}

TEST_F(ProfileOnValley, StationsOnTheReferenceCurve) {
    tw::bicontact_curve_owner c = section_valley_curve(0.0, 3.0, 2.0);
    vec3 p{}, q{};
    double half = 0.0;
    ASSERT_EQ(tw::refcurve_station(c.get(), 1.5, &p, &q, 5.0, 4.0, &half), 1);
    EXPECT_NEAR(p.y, 1.5, 1e-12);
    EXPECT_NEAR(q.z, p.z - 5.0, 1e-12);  // straight down: no horizontal reach
    EXPECT_NEAR(half, 1.0, 1e-12);
    EXPECT_EQ(tw::refcurve_station(c.get(), 3.0 + 2e-5, &p, &q, 5.0, 4.0, &half), -1);
    EXPECT_EQ(tw::refcurve_station(c.get(), -2e-5, &p, &q, 5.0, 4.0, &half), -1);
    ASSERT_EQ(tw::refcurve_station(c.get(), 3.0, &p, &q, 5.0, 4.0, &half), 1);
    EXPECT_NEAR(p.y, 3.0, 1e-12);
    // A probe with a horizontal part is cut where it reaches R horizontally.
    c->points[1].first.x = -3.0;
    c->points[1].second.x = -1.0;
    ASSERT_EQ(tw::refcurve_station(c.get(), 1.0, &p, &q, 50.0, 1.0, &half), 1);
    EXPECT_NEAR(std::hypot(q.x - p.x, q.y - p.y), 1.0, 1e-9);
}

TEST_F(ProfileOnValley, StationBetweenPathPoints) {
    tw::bicontact_curve_owner c = section_valley_curve(0.0, 3.0, 2.0);
    tw::plist_owner path{tw::plist_new(8, 1)};
    const vec3 pts[] = {{0, 0, 10}, {0, 1, 10}, {1, 2, -10}};
    for (int k = 0; k < 3; ++k) {
        const vec3 second{static_cast<double>(k), 0, 0};
        ASSERT_GE(tw::plist_append(path.get(), k, &pts[k], 1, &second, 0), 0);
    }
    vec3 p{}, q{};
    // Straight up to the midpoint of the two path points: reversed, the probe points down.
    ASSERT_EQ(tw::refcurve_station_between(path.get(), 1, 0, &p, &q, c.get(), 5.0, 3.0), 1);
    EXPECT_NEAR(p.y, 0.5, 1e-12);
    EXPECT_NEAR(q.z, p.z - 5.0, 1e-12);
    // Towards a lower midpoint the probe keeps its direction and stops at the reach.
    ASSERT_EQ(tw::refcurve_station_between(path.get(), 2, 1, &p, &q, c.get(), 50.0, 0.5), 1);
    EXPECT_GT(q.x, p.x);
    EXPECT_NEAR(std::hypot(q.x - p.x, q.y - p.y), 0.5, 1e-9);
    EXPECT_EQ(tw::refcurve_station_between(path.get(), 3, 0, &p, &q, c.get(), 5.0, 3.0), -1);
    tw::plist_owner bare{tw::plist_new(8, 0)};
    ASSERT_GE(tw::plist_append(bare.get(), 0, &pts[0], 1, nullptr, 0), 0);
    ASSERT_GE(tw::plist_append(bare.get(), 1, &pts[1], 1, nullptr, 0), 0);
    EXPECT_EQ(tw::refcurve_station_between(bare.get(), 1, 0, &p, &q, c.get(), 5.0, 3.0), -1);
}

TEST_F(ProfileOnValley, PencilPathFollowsTheValleyBottom) {
    const double cutter = 0.5, ref = 2.0;
    mesh_model mm(testkit::v_groove(section_slope30), make_tool(tw::tool_type_ball, cutter, cutter));
    tw::rest_model_install(&mm.m);
    ASSERT_TRUE(mm.ok);
    tw::bicontact_curve_owner c = section_valley_curve(-8.0, 8.0, ref);
    tw::plist_owner path{tw::plist_new(8, 1)};
    ASSERT_EQ(tw::refcurve_profile_path(&mm.m, path.get(), c.get(), ref), 1);
    ASSERT_EQ(path->count, 17);
    const double z = cutter / std::cos(std::numbers::pi / 6.0);
    for (int i = 0; i < path->count; ++i) {
        EXPECT_NEAR(path->points[i].x, 0.0, 1e-6) << i;
        EXPECT_NEAR(path->points[i].z, z, 0.01) << i;
        EXPECT_NEAR(path->vectors[i].x, path->params[i], 1e-12) << i;
        EXPECT_EQ(path->kinds[i], 1) << i;
    }
    // The refinement keeps a straight path and adds nothing at gaps of a step.
    ASSERT_EQ(tw::refcurve_profile_path2(&mm.m, path.get(), c.get(), ref), 1);
    EXPECT_EQ(path->count, 17);
}

TEST_F(ProfileOnValley, ShortCurveGivesStationsAtBothEnds) {
    mesh_model mm(testkit::v_groove(section_slope30), make_tool(tw::tool_type_ball, 0.5, 0.5));
    tw::rest_model_install(&mm.m);
    tw::bicontact_curve_owner c = section_valley_curve(2.0, 2.4, 2.0);
    tw::plist_owner path{tw::plist_new(8, 1)};
    ASSERT_EQ(tw::refcurve_profile_path(&mm.m, path.get(), c.get(), 2.0), 1);
    ASSERT_EQ(path->count, 2);
    EXPECT_DOUBLE_EQ(path->params[0], c->arc[0]);
    EXPECT_DOUBLE_EQ(path->params[1], c->arc[1]);
    // Two points: path2 probes between them at half the step.
    ASSERT_EQ(tw::refcurve_profile_path2(&mm.m, path.get(), c.get(), 2.0), 1);
    EXPECT_EQ(path->count, 3);
}

TEST_F(ProfileOnValley, ErrorsAndCancel) {
    mesh_model mm(testkit::v_groove(section_slope30), make_tool(tw::tool_type_ball, 0.5, 0.5));
    tw::rest_model_install(&mm.m);
    testkit::message_sink sink;
    tw::bicontact_curve_owner c = section_valley_curve(0.0, 2.0, 2.0);
    c->points[1].first = c->points[1].centre;  // the probe direction vanishes at t = 1
    c->points[1].second = c->points[1].centre;
    tw::plist_owner path{tw::plist_new(8, 1)};
    EXPECT_EQ(tw::refcurve_profile_path(&mm.m, path.get(), c.get(), 2.0), -1);
    EXPECT_EQ(path->count, 1);  // the points found so far stay
    EXPECT_TRUE(sink.has("1400,0")) << (sink.lines().empty() ? "" : sink.lines().back());
    // Refining a path without second vectors: no reference to probe from, nothing inserted.
    sink.clear();
    tw::plist_owner bare{tw::plist_new(8, 0)};
    const vec3 a{0, 0, 1}, b{0, 1, 1};
    ASSERT_GE(tw::plist_append(bare.get(), 0.0, &a, 1, nullptr, 0), 0);
    ASSERT_GE(tw::plist_append(bare.get(), 1.0, &b, 1, nullptr, 0), 0);
    EXPECT_EQ(tw::refcurve_profile_path2(&mm.m, bare.get(), c.get(), 2.0), 1);
    EXPECT_EQ(bare->count, 2);
    EXPECT_TRUE(sink.has("1400,0"));
    (void)tw::cancel_poll_set([] { return 1; });
    EXPECT_EQ(tw::refcurve_profile_path(&mm.m, path.get(), c.get(), 2.0), -2);
}

TEST_F(ProfileOnValley, ProbeStartingInMaterialGrowsBackwards) {
    // The reference curve lies below the surface: each probe starts in material and is
    // lengthened backwards 1.5 and then 3.75 times before the station counts as failed.
    mesh_model mm(testkit::v_groove(section_slope30), make_tool(tw::tool_type_ball, 0.5, 0.5));
    tw::rest_model_install(&mm.m);
    testkit::message_sink sink;
    tw::bicontact_curve_owner c = section_valley_curve(0.0, 1.0, 2.0);
    for (std::int32_t i = 0; i < c->count; ++i) {
        c->points[i].centre.z -= 2.5;  // 2.31 - 2.5: under the valley bottom
        c->points[i].first.z -= 2.5;
        c->points[i].second.z -= 2.5;
    }
    tw::plist_owner path{tw::plist_new(8, 1)};
    // The probe runs 2.5 x 2 = 5 straight down from z = -0.19; grown 1.5 times it starts at
    // 2.31, above the cutter's rest at 0.577.
    ASSERT_EQ(tw::refcurve_profile_path(&mm.m, path.get(), c.get(), 2.0), 1);
    ASSERT_EQ(path->count, 2);
    EXPECT_NEAR(path->points[0].z, 0.5 / std::cos(std::numbers::pi / 6.0), 0.01);
    // Deeper still: 1.5 is not enough, 3.75 is.
    const auto lower = [&](double dz) {
        for (std::int32_t i = 0; i < c->count; ++i) {
            c->points[i].centre.z -= dz;
            c->points[i].first.z -= dz;
            c->points[i].second.z -= dz;
        }
    };
    lower(3.0);
    ASSERT_EQ(tw::refcurve_profile_path(&mm.m, path.get(), c.get(), 2.0), 1);
    EXPECT_EQ(path->count, 2);
    // So deep that even 3.75 times starts in material: the station fails.
    lower(30.0);
    EXPECT_EQ(tw::refcurve_profile_path(&mm.m, path.get(), c.get(), 2.0), -1);
    EXPECT_TRUE(sink.has("1402,0"));
}

TEST_F(ProfileOnValley, RefinementFallbacks) {
    // Two path points 1 apart: path2 probes once between them at half the path step. A
    // reference far off the model meets nothing (a break point); one deep under the model
    // stays blocked through every retry (the midpoint of the neighbours).
    mesh_model mm(testkit::v_groove(section_slope30), make_tool(tw::tool_type_ball, 0.5, 0.5));
    struct fallback_case {
        const char* name;
        double y, dz;  // where the reference curve lies
        tw::pt_type type;
    };
    const fallback_case cases[] = {
        {"off the model", 40.0, 0.0, tw::pt_type::break_point},
        {"deep in material", 0.0, -60.0, tw::pt_type::regular},
    };
    for (const fallback_case& fc : cases) {
        tw::bicontact_curve_owner c = section_valley_curve(fc.y, fc.y + 1.0, 2.0);
        for (std::int32_t i = 0; i < c->count; ++i) {
            c->points[i].centre.z += fc.dz;
            c->points[i].first.z += fc.dz;
            c->points[i].second.z += fc.dz;
        }
        tw::plist_owner path{tw::plist_new(8, 1)};
        for (int k = 0; k < 2; ++k) {
            const vec3 p{0.0, static_cast<double>(k), 1.0};
            const vec3 second{static_cast<double>(k) + c->arc[0], 0.0, 0.0};
            ASSERT_GE(tw::plist_append(path.get(), k, &p, 1, &second, 0), 0);
        }
        ASSERT_EQ(tw::refcurve_profile_path2(&mm.m, path.get(), c.get(), 2.0), 1) << fc.name;
        int at = -1;
        for (int i = 0; i < path->count; ++i)
            if (std::fabs(path->params[i] - 0.5) < 1e-12) at = i;
        ASSERT_GE(at, 0) << fc.name;
        EXPECT_EQ(tw::plist_type(path.get(), at), fc.type) << fc.name;
        EXPECT_NEAR(path->vectors[at].x, 0.5 + c->arc[0], 1e-12) << fc.name;
        if (fc.type == tw::pt_type::regular) {
            EXPECT_NEAR(path->points[at].y, 0.5, 1e-12) << fc.name;
            EXPECT_NEAR(path->points[at].z, 1.0, 1e-12) << fc.name;
        }
    }
}

TEST_F(ProfileOnValley, CancelledTrace) {
    mesh_model mm(testkit::v_groove(section_slope30), make_tool(tw::tool_type_ball, 0.5, 0.5));
    tw::bicontact_curve_owner c = section_valley_curve(0.0, 3.0, 2.0);
    tw::plist_owner path{tw::plist_new(8, 1)};
    ASSERT_EQ(tw::refcurve_profile_path(&mm.m, path.get(), c.get(), 2.0), 1);
    (void)tw::cancel_poll_set([] { return 1; });
    EXPECT_EQ(tw::refcurve_profile_path2(&mm.m, path.get(), c.get(), 2.0), -2);
}

TEST(Pline, RemoveSpikes) {
    tw::plist_owner l{tw::plist_new(16, 1)};
    const vec3 pts[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {2.5, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}};
    for (int i = 0; i < 8; ++i) ASSERT_GE(tw::plist_append(l.get(), i, &pts[i], 1, nullptr, 0), 0);
    // 3 -> 2.5 -> 4: the points at 3 and 2.5 both reverse.
    EXPECT_EQ(tw::plist_remove_spikes(l.get()), 6);
    EXPECT_EQ(l->points[3].x, 4.0);
    EXPECT_EQ(l->params[3], 5.0);
    EXPECT_EQ(tw::plist_remove_spikes(l.get()), 6);
    // A break point keeps its neighbours.
    tw::plist_owner b{tw::plist_new(16, 1)};
    for (int i = 0; i < 8; ++i) ASSERT_GE(tw::plist_append(b.get(), i, &pts[i], i == 4 ? tw::pt_kind(tw::pt_type::break_point, 0) : 1, nullptr, 0), 0);
    EXPECT_EQ(tw::plist_remove_spikes(b.get()), 8);
}

}  // namespace
