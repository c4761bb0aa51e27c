// Profile lines: the corner finder against analytic corners (a V-valley, a low step) for ball
// and torus cutters, the trace of a whole valley from a start record, the step halving after
// lines without a corner, the refinement rules and the insertion rule of the rest scans.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "cycle/base/cfg_block.h"
#include "cycle/base/messages.h"
#include "geom/plist.h"
#include "rest/curves/bicontact.h"
#include "rest/setup/rest_state.h"
#include "rest/setup/rest_vec.h"
#include "rest/zones/pass3.h"
#include "rest/curves/profile_line.h"
#include "rest/setup/rif_scan.h"
#include "rest/curves/profile_section.h"
#include "rest/setup/profile_step.h"
#include "rest/setup/rif.h"
#include "rest/setup/rest_setup.h"
#include "testkit/message_sink.h"
#include "testkit/tri_meshes.h"

namespace tw = tarnwick;
using testkit::make_tool;
using testkit::mesh_model;
using tw::tri3;
using tw::vec3;

namespace {

const double line_slope30 = std::tan(std::numbers::pi / 6.0);

// A valley along y at x = 0 with 30-degree flanks over [-10, 10]^2.
std::vector<tri3> line_valley() { return testkit::v_groove(line_slope30); }

// A floor z = 0 for x > 0 meeting a 60-degree wall z = -sqrt(3) x for x < 0, along y.
std::vector<tri3> line_wall_corner() {
    const double w = std::sqrt(3.0) * 5.0;
    std::vector<tri3> t;
    t.push_back(tri3{{{-5, -10, w}, {0, -10, 0}, {0, 10, 0}}});
    t.push_back(tri3{{{-5, -10, w}, {0, 10, 0}, {-5, 10, w}}});
    t.push_back(tri3{{{0, -10, 0}, {10, -10, 0}, {10, 10, 0}}});
    t.push_back(tri3{{{0, -10, 0}, {10, 10, 0}, {0, 10, 0}}});
    return t;
}

tw::bicontact_point line_valley_record(double y, double r) {
    tw::bicontact_point p{};
    const double s = std::sin(std::numbers::pi / 6.0);
    p.centre = {0.0, y, r / std::cos(std::numbers::pi / 6.0)};
    p.first = {-r * s, y, line_slope30 * r * s};
    p.second = {r * s, y, line_slope30 * r * s};
    return p;
}

class ProfileLines : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = tw::g_cfg_block;
        tw::profile_step_reset();
        tw::profile_symmetry_tol_set(tw::profile_symmetry_tol_initial);
        tw::profile_centre_dist_set(0);
        tw::bicontact_claim_reset();
    }
    void TearDown() override { tw::g_cfg_block = saved_; }
    tw::cfg_block_record saved_{};
};

void expect_near(const vec3& got, const vec3& want, double tol, const char* what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// The contacts of a record as an unordered pair.
void expect_contacts(const tw::bicontact_point& got, const vec3& a, const vec3& b, double tol) {
    const bool direct = std::fabs(got.first.x - a.x) < std::fabs(got.first.x - b.x);
    expect_near(direct ? got.first : got.second, a, tol, "contact a");
    expect_near(direct ? got.second : got.first, b, tol, "contact b");
}

TEST_F(ProfileLines, CornerOnTheValleyBall) {
    for (const double r : {1.0, 2.0, 3.5}) {
        mesh_model mm(line_valley(), make_tool(tw::tool_type_ball, r, r));
        tw::rest_model_install(&mm.m);
        ASSERT_TRUE(mm.ok);
        for (const double dir : {1.0, -1.0}) {
            const vec3 a{-1.05 * dir, 2.0, 0.0}, b{1.05 * dir, 2.0, 0.0};
            tw::bicontact_point rec{};
            ASSERT_EQ(tw::profile_line_corner(&a, &mm.m, &b, &rec, 0.05, nullptr), 1) << r << " " << dir;
            const tw::bicontact_point want = line_valley_record(2.0, r);
            expect_near(rec.centre, want.centre, 1e-3, "centre");
            expect_contacts(rec, want.first, want.second, 1e-3);
        }
    }
}

// A ball dropped across a slope with a valley in each half of the line, the ends and the middle
// resting on the slope: the contact turns alike in both halves (not at all, up to rounding). The
// bisection keeps the first half, and finds its valley, whatever the last bits of the turns
// (taken exactly, the noise of the contact directions chose the half, line by line).
TEST_F(ProfileLines, EqualTurnsInBothHalvesKeepTheFirstHalf) {
    tw::g_cfg_block.check_rdepth = 0;  // the depth check (a probe of radius x) is not under test
    for (const double turn : {0.3, 0.7, 1.1}) {
        const double c = std::cos(turn), sn = std::sin(turn);
        // Valleys of 45-degree flanks, 0.4 deep, along the line's normal at 1.0 either side of
        // the middle, cut into a plane rising along that normal.
        const auto height = [c, sn](double x, double y) {
            const double along = c * x + sn * y, across = -sn * x + c * y;
            return 0.3 * across - std::max(0.4 - std::fabs(std::fabs(along) - 1.0), 0.0);
        };
        mesh_model mm(testkit::height_mesh(-4.0, -4.0, 4.0, 4.0, 160, height), make_tool(tw::tool_type_ball, 0.2, 0.2));
        tw::rest_model_install(&mm.m);
        ASSERT_TRUE(mm.ok);
        for (const double across : {-0.43, -0.21, 0.0, 0.17, 0.38}) {
            for (const double dir : {1.0, -1.0}) {
                const auto at = [&](double along) {
                    return vec3{c * along - sn * across, sn * along + c * across, 0.0};
                };
                const vec3 a = at(-2.0 * dir), b = at(2.0 * dir);
                tw::bicontact_point rec{};
                ASSERT_EQ(tw::profile_line_corner(&a, &mm.m, &b, &rec, 0.05, nullptr), 1) << turn << " " << across;
                const double along = c * rec.centre.x + sn * rec.centre.y;
                EXPECT_NEAR(along, -1.0 * dir, 0.01) << turn << " " << across << " " << dir;
            }
        }
    }
}

TEST_F(ProfileLines, CornerOfFloorAndWall) {
    // Ball of radius R: centre (R / sqrt 3, R), contacts on the floor below it and on the
    // wall at (-R sqrt(3) / 6, R / 2). Torus (2, 0.5): its tube touches the wall, the flat
    // bottom the floor; ring centre at x = 1.5 + 0.5 / sqrt 3, z = 0.5.
    struct corner_case {
        const char* name;
        std::int16_t type;
        double radius, corner;
        double x_from, x_to;  // the line
        vec3 centre, wall;
    };
    const double s3 = std::sqrt(3.0);
    const corner_case cases[] = {
        {"ball from the wall", tw::tool_type_ball, 2.0, 2.0, -0.5, 3.0, {2.0 / s3, 1.0, 2.0}, {-s3 / 3.0, 1.0, 1.0}},
        {"ball from the floor", tw::tool_type_ball, 2.0, 2.0, 3.0, -0.5, {2.0 / s3, 1.0, 2.0}, {-s3 / 3.0, 1.0, 1.0}},
        {"small ball", tw::tool_type_ball, 0.5, 0.5, 0.0, 1.0, {0.5 / s3, 1.0, 0.5}, {-s3 / 12.0, 1.0, 0.25}},
        {"torus", tw::tool_type_torus, 2.0, 0.5, 0.5, 3.0, {1.5 + 0.5 / s3, 1.0, 0.5}, {0.5 / s3 - 0.25 * s3, 1.0, 0.25}},
    };
    for (const corner_case& cc : cases) {
        // The torus's tube leaves a sliver 0.077 thick in this open corner, as the ball of
        // radius 0.5 does: the depth check keeps both.
        tw::g_cfg_block.check_rdepth = 1;
        mesh_model mm(line_wall_corner(), make_tool(cc.type, cc.radius, cc.corner));
        tw::rest_model_install(&mm.m);
        ASSERT_TRUE(mm.ok);
        const vec3 a{cc.x_from, 1.0, 0.0}, b{cc.x_to, 1.0, 0.0};
        tw::bicontact_point rec{};
        ASSERT_EQ(tw::profile_line_corner(&a, &mm.m, &b, &rec, 0.05, nullptr), 1) << cc.name;
        expect_near(rec.centre, cc.centre, 1e-3, cc.name);
        const vec3& wall = rec.first.z > rec.second.z ? rec.first : rec.second;
        const vec3& floor = rec.first.z > rec.second.z ? rec.second : rec.first;
        expect_near(wall, cc.wall, 1e-3, cc.name);
        EXPECT_NEAR(floor.z, 0.0, 1e-3) << cc.name;
    }
}

// A torus standing in a corner is measured with its own shape: its tube, not the ball of its
// radius around its axis, decides whether material is left in the corner. A floor z = 0 for
// x > 0 meets, along y, a wall that stands upright (the foot of a boss) or leans back by 30
// degrees, sharp or joined to the floor by a fillet. The tube (2, 0.5) leaves material 0.21
// and 0.077 thick in the sharp corners, 0.083 in the fillet of radius 0.3 and 0.021 in the
// one of 0.45: the check keeps the corner where the probe of radius 0.05 stops outside the
// tube. The finder works in the cycle's units, which scale a small model up (its bisection
// stops at a fixed length), so the corner is sized 1 and 1000 here.
TEST_F(ProfileLines, TorusCornerDepthIsMeasuredFromItsTube) {
    const double s3 = std::sqrt(3.0);
    struct wall_case {
        const char* name;
        double lean;      // the wall's run per unit of rise, towards -x
        double fillet;    // radius of the fillet between floor and wall, 0 for none
        int want;
    };
    const wall_case cases[] = {
        {"upright wall", 0.0, 0.0, 1},
        {"wall leaning back", 1.0 / s3, 0.0, 1},
        {"upright wall, fillet 0.3", 0.0, 0.3, 1},
        {"upright wall, fillet 0.45", 0.0, 0.45, 0},
    };
    for (const double scale : {1.0, 1e3}) {
        for (const wall_case& wc : cases) {
            // The section (x, z) of floor, fillet and wall up to z = 10, swept along y in [-10, 10].
            std::vector<std::array<double, 2>> section = {{10.0, 0.0}};
            const double f = wc.fillet;
            if (f > 0.0) {
                for (int k = 0; k <= 12; ++k) {
                    const double t = 0.5 * std::numbers::pi * k / 12.0;
                    section.push_back({f - f * std::sin(t), f - f * std::cos(t)});
                }
            } else {
                section.push_back({0.0, 0.0});
            }
            section.push_back({-10.0 * wc.lean, 10.0});
            section.push_back({-20.0, 10.0});
            std::vector<tri3> t;
            for (std::size_t k = 0; k + 1 < section.size(); ++k) {
                const vec3 a{section[k][0] * scale, -10.0 * scale, section[k][1] * scale};
                const vec3 b{section[k + 1][0] * scale, -10.0 * scale, section[k + 1][1] * scale};
                const vec3 c{b.x, 10.0 * scale, b.z}, d{a.x, 10.0 * scale, a.z};
                t.push_back(tri3{{a, b, c}});
                t.push_back(tri3{{a, c, d}});
            }
            mesh_model mm(t, make_tool(tw::tool_type_torus, 2.0 * scale, 0.5 * scale));
            tw::rest_model_install(&mm.m);
            ASSERT_TRUE(mm.ok) << wc.name << " " << scale;
            tw::profile_step_reset();
            tw::g_cfg_block.check_rdepth = 1;
            const vec3 a{-0.5 * scale, 1.0 * scale, 0.0}, b{4.0 * scale, 1.0 * scale, 0.0};
            tw::bicontact_point rec{};
            testkit::message_sink sink;
            EXPECT_EQ(tw::profile_line_corner(&a, &mm.m, &b, &rec, 0.05 * scale, nullptr), wc.want == 1 ? 1 : -1)
                << wc.name << " " << scale;
            EXPECT_TRUE(sink.lines().empty()) << wc.name << " " << scale;
            if (wc.want != 1) continue;
            // The ring stands on the floor with its tube against the wall.
            EXPECT_NEAR(rec.centre.z, 0.5 * scale, 1e-3 * scale) << wc.name;
            EXPECT_NEAR(rec.centre.x, (1.5 + 0.5 * (std::sqrt(1.0 + wc.lean * wc.lean) - wc.lean)) * scale,
                        1e-3 * scale)
                << wc.name;
        }
    }
}

// The clearance of a point from a cutter, from the point its path heights refer to (the
// ball's centre, the torus ring's height on the axis, the flat bottom's centre).
TEST(CutterClearance, MeasuresFromTheCuttersOwnShape) {
    struct clearance_case {
        std::int16_t type;
        double radius, corner;
        vec3 q;
        double want;
    };
    const clearance_case cases[] = {
        {tw::tool_type_ball, 2.0, 2.0, {0.0, 0.0, -3.0}, 1.0},
        {tw::tool_type_ball, 2.0, 2.0, {1.2, 0.0, -1.6}, 0.0},
        {tw::tool_type_torus, 2.0, 0.5, {0.0, 0.0, -0.5}, 0.0},   // on the flat bottom
        {tw::tool_type_torus, 2.0, 0.5, {1.0, 0.0, -0.7}, 0.2},   // below it
        {tw::tool_type_torus, 2.0, 0.5, {1.8, 0.0, -0.4}, 0.0},   // on the tube
        {tw::tool_type_torus, 2.0, 0.5, {0.0, 1.5, -0.3}, -0.2},  // inside the tube
        {tw::tool_type_torus, 2.0, 0.5, {2.5, 0.0, 0.0}, 0.5},    // beside it at the ring's height
        {tw::tool_type_flat, 2.0, 0.0, {1.0, 1.0, -0.3}, 0.3},
        {tw::tool_type_flat, 2.0, 0.0, {2.3, 0.0, -0.4}, 0.5},
        {tw::tool_type_flat, 2.0, 0.0, {0.5, 0.0, 0.0}, 0.0},
    };
    for (const double scale : {1e-3, 1.0, 1e3}) {
        for (const clearance_case& cc : cases) {
            const tw::tool_shape t = make_tool(cc.type, cc.radius * scale, cc.corner * scale);
            const vec3 c{5.0 * scale, -3.0 * scale, 7.0 * scale};
            const vec3 q{c.x + cc.q.x * scale, c.y + cc.q.y * scale, c.z + cc.q.z * scale};
            EXPECT_NEAR(tw::cutter_clearance(t, c, q), cc.want * scale, 1e-12 * scale)
                << cc.type << " (" << cc.q.x << ", " << cc.q.y << ", " << cc.q.z << ") " << scale;
        }
    }
}

// The bisection across a corner of two walls with a flat end: its contacts lie on the rim, at
// the radius only up to rounding. The half whose ends touch different walls keeps the jump
// whether a rim contact came out a few ulps inside the radius, exactly on it or outside, at
// every unit scale (a rim contact taken for a bottom contact sent the bisection to the far end
// of its line at one scale and not at another).
TEST(ProfileBisectTorus, FlatRimContactsTouchingDifferentWallsKeepTheJump) {
    const vec3 wall_a{1.0, 0.0, 0.0}, wall_b{0.0, -1.0, 0.0};
    for (const double scale : {1e-3, 1.0, 1e3, 1.0 / 25.4}) {
        const double radius = 5.6 * scale;
        for (const double rim : {1.0 - 1e-13, 1.0, 1.0 + 1e-13}) {
            const auto record = [&](double along, double z, const vec3& wall) {
                tw::drop_record d{};
                d.rest = {(31.0 + along) * scale, (-17.0 + along) * scale, z * scale};
                d.contact = tw::rv_add(d.rest, tw::rv_scale(wall, radius * rim));
                d.flag = 1;
                return d;
            };
            const tw::drop_record a = record(2.1, 36.8, wall_a), b = record(-2.1, 36.8, wall_b);
            // The middle on a's wall: the jump lies between it and b (a moves to the middle).
            const tw::drop_record on_a = record(0.0, 24.1, wall_a), on_b = record(0.0, 24.1, wall_b);
            EXPECT_EQ(tw::profile_bisect_torus(radius, 0.0, &a, &on_a, &b), 2) << scale << " " << rim;
            EXPECT_EQ(tw::profile_bisect_torus(radius, 0.0, &a, &on_b, &b), 1) << scale << " " << rim;
        }
    }
}

// A torus across the foot of two walls of equal draft: the line's ends touch the walls at the
// same height on the tube and its middle rests on the floor, so both halves turn alike and hold a
// corner each. The bisection keeps the first half whatever the last bits of the heights (taken
// exactly, a wall contact a few ulps higher sent it to the other wall's corner, and which one
// it took differed between unit scales); a real difference in height still decides.
TEST(ProfileBisectTorus, WallsOfEqualDraftTurnAlikeWhateverTheRounding) {
    for (const double scale : {1e-3, 1.0, 1e3, 1.0 / 25.4}) {
        const double radius = 5.6 * scale, corner = 1.87 * scale, h = 0.31 * scale;
        const double out = radius - corner + std::sqrt(corner * corner - h * h);
        const auto on_wall = [&](const vec3& rest, const vec3& d, double height) {
            tw::drop_record r{};
            r.rest = rest;
            r.contact = {rest.x + out * d.x, rest.y + out * d.y, rest.z - height};
            r.flag = 1;
            return r;
        };
        const double z = 32.97 * scale;
        const tw::drop_record a = on_wall({32.5 * scale, -14.3 * scale, z}, {1.0, 0.0, 0.0}, h);
        tw::drop_record m{};
        m.rest = {30.4 * scale, -16.4 * scale, 24.27 * scale};
        m.contact = {m.rest.x, m.rest.y, m.rest.z - corner};
        m.flag = 1;
        for (const int ulps : {-3, -1, 0, 1, 3}) {
            tw::drop_record b = on_wall({28.3 * scale, -18.6 * scale, z}, {0.0, -1.0, 0.0}, h);
            b.contact.z = a.contact.z;
            for (int k = 0; k < std::abs(ulps); ++k)
                b.contact.z = std::nextafter(b.contact.z, ulps > 0 ? 1e300 : -1e300);
            EXPECT_EQ(tw::profile_bisect_torus(radius, corner, &a, &m, &b), 1) << scale << " " << ulps;
        }
        // b's contact higher on its tube turns more from the floor: the corner is in the second half.
        const tw::drop_record high = on_wall({28.3 * scale, -18.6 * scale, z}, {0.0, -1.0, 0.0}, 0.5 * h);
        const tw::drop_record low = on_wall({28.3 * scale, -18.6 * scale, z}, {0.0, -1.0, 0.0}, 1.5 * h);
        EXPECT_EQ(tw::profile_bisect_torus(radius, corner, &a, &m, &high), 2) << scale;
        EXPECT_EQ(tw::profile_bisect_torus(radius, corner, &a, &m, &low), 1) << scale;
    }
}

// Three contacts on one plane face point the same way; their directions differ by rounding
// only, and the sign of those turns differs between unit scales. The tie-break gives the answer
// of exactly equal directions whatever the rounding (taken by sign, the same line kept either
// half at one scale or the other), and real turns still decide.
TEST(ProfileBisectTiebreak, ContactsOnOnePlaneFaceGiveOneAnswerWhateverTheRounding) {
    const auto ulps = [](double v, int n) {
        for (int k = 0; k < std::abs(n); ++k) v = std::nextafter(v, n > 0 ? 1e300 : -1e300);
        return v;
    };
    for (const double scale : {1e-3, 1.0, 1e3}) {
        const tw::pt2 t{0.76333095519960992 * scale, -1.0268800930044293 * scale};
        for (const tw::pt2 bisector : {tw::pt2{1.0 * scale, -0.2 * scale}, tw::pt2{0.2 * scale, -1.0 * scale}}) {
            const int exact = tw::profile_bisect_tiebreak(t, bisector, t, t);
            for (int m = -3; m <= 3; ++m) {
                for (int b = -3; b <= 3; ++b) {
                    const tw::pt2 tm{ulps(t.x, m), t.y}, tb{ulps(t.x, b), t.y};
                    EXPECT_EQ(tw::profile_bisect_tiebreak(t, bisector, tm, tb), exact) << scale << " " << m << " " << b;
                }
            }
        }
        // Turns of a hundredth of a radian each way, both the same way: the first half.
        const auto turned = [&](double a) {
            return tw::pt2{t.x * std::cos(a) - t.y * std::sin(a), t.x * std::sin(a) + t.y * std::cos(a)};
        };
        EXPECT_EQ(tw::profile_bisect_tiebreak(t, {1.0 * scale, -0.2 * scale}, turned(0.01), turned(0.02)), 1) << scale;
        EXPECT_EQ(tw::profile_bisect_tiebreak(t, {0.2 * scale, -1.0 * scale}, turned(-0.01), turned(-0.02)), 1) << scale;
    }
}

// The tie-break takes each direction's angle once and turns between them as angle_diff does,
// wrap included: directions on either side of the negative x axis, where one angle is near pi
// and the other near -pi, and turns across it either way decide as the turns of angle_diff.
TEST(ProfileBisectTiebreak, DecidesAsTheTurnsOfAngleDiff) {
    const auto adiff = [](const tw::pt2& a, const tw::pt2& b) { return tw::angle_diff(a.x, a.y, b.x, b.y); };
    const auto reference = [&](const tw::pt2& ta, const tw::pt2& bis, const tw::pt2& tm, const tw::pt2& tb) {
        const auto same_sign = [](double p, double q) {
            return (p > tw::profile_tie_angle && q > tw::profile_tie_angle) ||
                   (p < -tw::profile_tie_angle && q < -tw::profile_tie_angle);
        };
        if (same_sign(adiff(ta, tm), adiff(tm, tb))) return 1;
        if (same_sign(adiff(tm, bis), adiff(tb, tm))) return 2;
        return adiff(tb, bis) > adiff(ta, tb) + tw::profile_tie_angle ? 2 : 1;
    };
    const auto at = [](double a) { return tw::pt2{std::cos(a), std::sin(a)}; };
    const double pi = std::numbers::pi;
    const double angles[] = {-pi, -pi + 1e-12, -3.141592653, -3.0, -1.5, -1e-10, 0.0, 1e-10, 0.7, 2.9,
                             3.141592653, pi - 1e-12, pi};
    for (const double a : angles) {
        for (const double m : angles) {
            for (const double b : angles) {
                for (const double bis : {-pi + 0.05, -0.4, 2.0}) {
                    EXPECT_EQ(tw::profile_bisect_tiebreak(at(a), at(bis), at(m), at(b)),
                              reference(at(a), at(bis), at(m), at(b)))
                        << a << " " << m << " " << b << " " << bis;
                }
            }
        }
    }
    // A direction straight along the negative x axis, with the sign of its zero either way.
    const tw::pt2 neg_up{-1.0, 0.0}, neg_down{-1.0, -0.0};
    for (const tw::pt2& t : {neg_up, neg_down}) {
        EXPECT_EQ(tw::profile_bisect_tiebreak(t, at(2.0), at(-3.1), at(3.1)), reference(t, at(2.0), at(-3.1), at(3.1)));
        EXPECT_EQ(tw::profile_bisect_tiebreak(at(3.1), at(-0.4), t, at(-3.1)),
                  reference(at(3.1), at(-0.4), t, at(-3.1)));
    }
}

TEST_F(ProfileLines, NoCornerOnAPlaneOrOffTheModel) {
    mesh_model plane(testkit::inclined_plane(0.2), make_tool(tw::tool_type_ball, 2.0, 2.0));
    tw::rest_model_install(&plane.m);
    ASSERT_TRUE(plane.ok);
    const vec3 a{-1.0, 0.0, 0.0}, b{1.0, 0.0, 0.0};
    tw::bicontact_point rec{};
    EXPECT_EQ(tw::profile_line_corner(&a, &plane.m, &b, &rec, 0.05, nullptr), -1);
    const vec3 far_a{50.0, 0.0, 0.0}, far_b{52.0, 0.0, 0.0};
    EXPECT_EQ(tw::profile_line_corner(&far_a, &plane.m, &far_b, &rec, 0.05, nullptr), -1);
    EXPECT_EQ(tw::profile_line_corner(&a, &plane.m, &a, &rec, 0.05, nullptr), -1);  // no direction
}

TEST_F(ProfileLines, ContactsCloserThanTheToleranceAreRefused) {
    mesh_model mm(line_valley(), make_tool(tw::tool_type_ball, 1.0, 1.0));
    tw::rest_model_install(&mm.m);
    const vec3 a{-1.05, 0.0, 0.0}, b{1.05, 0.0, 0.0};
    tw::bicontact_point rec{};
    tw::g_cfg_block.check_rdepth = 0;  // the depth check would probe with a ball of radius x
    EXPECT_EQ(tw::profile_line_corner(&a, &mm.m, &b, &rec, 0.9, nullptr), 1);  // contacts 1.0 apart
    EXPECT_EQ(tw::profile_line_corner(&a, &mm.m, &b, &rec, 1.1, nullptr), -1);
}

// A flat end straddling a V-valley rests on both flanks with opposite points of its rim, at its
// own tip's height: the middle of the two contacts lies at (or within a rounding of) the
// centre. Where it is off the centre, the depth check probes sideways at the tip's height, meets
// a flank within the radius and refuses the corner; where it falls on the centre, there is no
// direction to probe in. Either way the corner is refused, and neither is an error: no error
// message may go out (it would fail the whole job), at any size of the valley.
TEST_F(ProfileLines, AFlatEndAcrossAValleyIsRefusedWithoutAnError) {
    for (const double scale : {1e-3, 1.0, 1e3}) {
        std::vector<tri3> valley = line_valley();
        for (tri3& t : valley) {
            for (vec3& v : t.v) v = {v.x * scale, v.y * scale, v.z * scale};
        }
        const double r = 2.0 * scale;
        mesh_model mm(valley, make_tool(tw::tool_type_flat, r, 0.0));
        tw::rest_model_install(&mm.m);
        ASSERT_TRUE(mm.ok) << scale;
        tw::profile_step_reset();
        const vec3 a{-1.5 * r, 2.0 * scale, 0.0}, b{1.5 * r, 2.0 * scale, 0.0};
        tw::bicontact_point rec{};
        const double x = 0.05 * scale;
        tw::g_cfg_block.check_rdepth = 0;
        ASSERT_EQ(tw::profile_line_corner(&a, &mm.m, &b, &rec, x, nullptr), 1) << scale;
        tw::g_cfg_block.check_rdepth = 1;
        testkit::message_sink sink;
        EXPECT_EQ(tw::profile_line_corner(&a, &mm.m, &b, &rec, x, nullptr), -1) << scale;
        EXPECT_TRUE(sink.lines().empty()) << scale << ": " << (sink.lines().empty() ? "" : sink.lines().front());
    }
}

// A flat end standing on a floor with two rim contacts: the depth probe starts on its bottom face,
// in touch with the floor. The corner is refused quietly, at every scale; it is no error.
TEST_F(ProfileLines, AFlatEndOnAFloorFailsTheDepthCheckWithoutAnError) {
    for (const double scale : {1e-3, 1.0, 1e3}) {
        const double w = 10.0 * scale, r = 2.0 * scale;
        const std::vector<tri3> floor = {tri3{{{-w, -w, 0.0}, {w, -w, 0.0}, {w, w, 0.0}}},
                                         tri3{{{-w, -w, 0.0}, {w, w, 0.0}, {-w, w, 0.0}}}};
        mesh_model mm(floor, make_tool(tw::tool_type_flat, r, 0.0));
        tw::rest_model_install(&mm.m);
        ASSERT_TRUE(mm.ok) << scale;
        tw::g_cfg_block.check_rdepth = 1;
        tw::bicontact_point rec{};
        rec.centre = {0.0, 0.0, 0.0};
        rec.first = {r, 0.0, 0.0};
        rec.second = {0.0, r, 0.0};
        testkit::message_sink sink;
        EXPECT_EQ(tw::corner_depth_check(&mm.m, &rec, 0.1 * scale), 0) << scale;
        EXPECT_TRUE(sink.lines().empty()) << scale << ": " << (sink.lines().empty() ? "" : sink.lines().front());
    }
}

// The depth check of the record with the probe's whole halving: the probe's last free point
// measured from the centre, as the check decides without stopping early. *met: whether the
// probe met anything.
int depth_by_whole_probe(tw::model* m, const tw::bicontact_point& record, double x, bool* met) {
    const double radius = m->tool->radius;
    tw::bicontact_curve one{};
    tw::bicontact_point pt = record;
    double arc = 0.0;
    one.count = 1;
    one.capacity = 1;
    one.points = &pt;
    one.arc = &arc;
    vec3 p{}, q{};
    if (tw::refcurve_station(&one, 0.0, &p, &q, 2.0 * radius, 1.5 * radius, nullptr) <= 0) return 0;
    tw::tool_shape ball = make_tool(tw::tool_type_ball, x, x);
    tw::tool_shape* own = m->tool;
    m->tool = &ball;
    const tw::profile_section s = tw::profile_section_new(p, q);
    vec3 last{};
    const int result = tw::profile_last_contact(m, &s, &last);
    m->tool = own;
    *met = result == tw::profile_contact_found;
    if (result == tw::profile_start_blocked && own->type == tw::tool_type_flat) return 0;
    if (result < 0) return -1;
    if (result == tw::profile_contact_none &&
        tw::contact_angle(&record.first, &record.centre, &record.second) < tw::corner_depth_angle)
        return 0;
    return tw::rv_dist(last, record.centre) > radius + tw::rest_len_tol ? 1 : 0;
}

// The check stops its probe once the verdict is settled. Against the whole probe, on valleys
// whose probe ends at (r - x) / cos(a) from the centre of a ball resting in them: probe radii
// on both sides of the bound r (1 - cos(a)) and within a hair of it, the centre raised and
// lowered by a little and raised until the probe meets the valley only at its end or not at
// all, a valley whose contacts open
// wide and one whose contacts open too little for a probe that meets nothing, and the valley far
// from the origin, where the rounding of the coordinates is largest.
TEST_F(ProfileLines, DepthCheckAgreesWithTheWholeProbe) {
    tw::g_cfg_block.check_rdepth = 1;
    for (const double degrees : {30.0, 5.0}) {
        const double a = degrees * std::numbers::pi / 180.0;
        for (const double offset : {0.0, 5.0e5, 5.0e6}) {
            for (const double r : {1.0, 2.5}) {
                std::vector<tri3> valley = testkit::v_groove(std::tan(a));
                for (tri3& t : valley) {
                    for (vec3& v : t.v) v = {v.x + offset, v.y + offset, v.z};
                }
                mesh_model mm(valley, make_tool(tw::tool_type_ball, r, r));
                ASSERT_TRUE(mm.ok);
                tw::rest_model_install(&mm.m);
                int refused = 0, accepted = 0, missed = 0;
                for (const double share : {0.3, 0.9, 0.999, 0.9999999, 1.0, 1.0000001, 1.001, 1.1, 2.0}) {
                    const double x = share * (1.0 - std::cos(a)) * r;
                    // The probe runs straight down for 2 r; raised by the last, it meets the
                    // valley within its last step, where the halving ends without a contact.
                    const double last_step = (2.0 * r - 0.5 * mm.m.step_min + (x - r) / std::cos(a)) / r;
                    for (const double lift : {-0.01, 0.0, 1e-9, 0.02, 0.5, last_step, 2.0}) {
                        tw::bicontact_point rec{};
                        rec.centre = {offset, 2.0 + offset, r / std::cos(a) + lift * r};
                        rec.first = {offset - r * std::sin(a), 2.0 + offset, std::tan(a) * r * std::sin(a)};
                        rec.second = {offset + r * std::sin(a), 2.0 + offset, std::tan(a) * r * std::sin(a)};
                        bool met = false;
                        const int want = depth_by_whole_probe(&mm.m, rec, x, &met);
                        EXPECT_EQ(tw::corner_depth_check(&mm.m, &rec, x), want)
                            << degrees << " offset " << offset << " r " << r << " share " << share << " lift " << lift;
                        (want == 1 ? accepted : refused) += 1;
                        missed += met ? 0 : 1;
                    }
                }
                // The fixture reaches both verdicts, and probes that meet nothing.
                EXPECT_GT(accepted, 0) << degrees << " " << offset << " " << r;
                EXPECT_GT(refused, 0) << degrees << " " << offset << " " << r;
                EXPECT_GT(missed, 0) << degrees << " " << offset << " " << r;
            }
        }
    }
}

TEST_F(ProfileLines, TraceFollowsTheValleyBothWays) {
    for (const double r : {1.0, 2.0}) {
        tw::bicontact_claim_reset();
        mesh_model mm(line_valley(), make_tool(tw::tool_type_ball, r, r));
        tw::rest_model_install(&mm.m);
        ASSERT_TRUE(mm.ok);
        tw::bicontact_list_owner curve{tw::bicontact_curve_new(10, 1)};
        std::unique_ptr<tw::rif_list, decltype([](tw::rif_list* l) { tw::rif_list_free(l); })> list{tw::rif_list_new(64)};
        std::vector<tw::bicontact_point> recs;
        for (int y = -9; y <= 9; y += 3) recs.push_back(line_valley_record(y, r));
        ASSERT_EQ(tw::rif_list_append(list.get(), recs.data(), static_cast<std::int32_t>(recs.size())), 1);
        tw::rif_list_sort(list.get());
        const tw::bicontact_point start = line_valley_record(0.0, r);
        ASSERT_EQ(tw::profile_line_path(&mm.m, &start, curve.get(), list.get(), 0.05), 1);
        ASSERT_GE(curve->count, 15) << r;
        const tw::bicontact_point want = line_valley_record(0.0, r);
        double ymin = 1e9, ymax = -1e9;
        for (std::int32_t i = 0; i < curve->count; ++i) {
            const tw::bicontact_point& p = curve->points[i];
            ymin = std::fmin(ymin, p.centre.y);
            ymax = std::fmax(ymax, p.centre.y);
            if (std::fabs(p.centre.y) > 10.0) continue;  // hanging over the model's end
            EXPECT_NEAR(p.centre.x, 0.0, 1e-3) << i;
            EXPECT_NEAR(p.centre.z, want.centre.z, 1e-3) << i;
            EXPECT_NEAR(std::fabs(p.first.x), r * 0.5, 1e-3) << i;
            EXPECT_NEAR(std::fabs(p.second.x), r * 0.5, 1e-3) << i;
            if (i > 0) {
                EXPECT_GT(curve->arc[i], curve->arc[i - 1]);
            }
        }
        // Both directions ran to the model's ends and stopped there.
        EXPECT_LT(ymin, -9.0);
        EXPECT_GT(ymax, 9.0);
        EXPECT_LT(ymax, 10.0 + r);
        EXPECT_GT(ymin, -10.0 - r);
        // The records along the valley are claimed.
        for (std::int32_t k = 0; k < list->count; ++k) EXPECT_NE(list->flags[k], 0) << k;
    }
}

TEST_F(ProfileLines, RetryWithBiggerToolTracesWithTheGrownRadiusAndShiftsBack) {
    // The valley shows no opening-angle jump, so one retry (+0.1 of *REF_ADD_MAX 0.3) ends it:
    // the curve is the trace of a ball of radius 1.1 with its centres moved back by 0.1.
    const double r = 1.0;
    mesh_model mm(line_valley(), make_tool(tw::tool_type_ball, r, r));
    ASSERT_TRUE(mm.ok);
    tw::rest_model_install(&mm.m);
    using list_owner = std::unique_ptr<tw::rif_list, decltype([](tw::rif_list* l) { tw::rif_list_free(l); })>;
    auto records = [r] {
        list_owner list{tw::rif_list_new(64)};
        std::vector<tw::bicontact_point> recs;
        for (int y = -9; y <= 9; y += 3) recs.push_back(line_valley_record(y, r));
        EXPECT_EQ(tw::rif_list_append(list.get(), recs.data(), static_cast<std::int32_t>(recs.size())), 1);
        tw::rif_list_sort(list.get());
        return list;
    };
    const tw::bicontact_point start = line_valley_record(0.0, r);

    tw::bicontact_list_owner want{tw::bicontact_curve_new(10, 1)};
    {
        list_owner list = records();
        tw::bicontact_claim_reset();
        mm.tool.radius = mm.tool.corner = r + 0.1;
        ASSERT_EQ(tw::profile_line_path(&mm.m, &start, want.get(), list.get(), 0.05), 1);
        mm.tool.radius = mm.tool.corner = r;
        tw::bicontact_curve_shift(want.get(), 0.1);
        ASSERT_GT(want->count, 2);
    }

    tw::g_cfg_block.ref_add_max = 0.3;
    list_owner list = records();
    tw::bicontact_claim_reset();
    tw::bicontact_claim_mark();
    tw::bicontact_list_owner curve{tw::bicontact_curve_new(10, 1)};
    ASSERT_EQ(tw::profile_line_path(&mm.m, &start, curve.get(), list.get(), 0.05), 1);
    const std::int32_t traced = curve->count;

    tw::g_cfg_block.iter_refrad = 0;
    EXPECT_EQ(tw::rest_retry_bigger_tool(&mm.m, &start, curve.get(), list.get(), 0.05), 0);
    EXPECT_EQ(curve->count, traced);

    tw::g_cfg_block.iter_refrad = 1;
    testkit::message_sink sink;
    EXPECT_EQ(tw::rest_retry_bigger_tool(&mm.m, &start, curve.get(), list.get(), 0.05), 1);
    EXPECT_TRUE(sink.has("1313,0"));
    EXPECT_EQ(mm.tool.radius, r);
    EXPECT_EQ(mm.tool.corner, r);
    ASSERT_EQ(curve->count, want->count);
    for (std::int32_t i = 0; i < curve->count; ++i) expect_near(curve->points[i].centre, want->points[i].centre, 1e-9, "centre");
}

TEST_F(ProfileLines, StartOffTheModelGivesAnEmptyCurve) {
    mesh_model mm(line_valley(), make_tool(tw::tool_type_ball, 1.0, 1.0));
    tw::rest_model_install(&mm.m);
    tw::bicontact_list_owner curve{tw::bicontact_curve_new(10, 1)};
    tw::bicontact_point start = line_valley_record(40.0, 1.0);
    EXPECT_EQ(tw::profile_line_path(&mm.m, &start, curve.get(), nullptr, 0.05), 1);
    EXPECT_EQ(curve->count, 0);
    start.second = start.first;  // no direction across the corner
    EXPECT_EQ(tw::profile_line_path(&mm.m, &start, curve.get(), nullptr, 0.05), -1);
}

TEST_F(ProfileLines, StepHalvesAfterLinesWithoutCorner) {
    // A thin ridge of height 0.13 runs along the valley bottom from y = 3.4. The ball of radius
    // 1 (lowest point at 0.155) clears it, but the depth check's ball of radius 0.05 probing
    // down from the centre stops on it within one radius: no corner there. Forward from y = 0
    // the trace finds 0, 1, 2, 3; the line at 4 fails and the step halves to 0.5 (3.5 fails),
    // 0.25 (3.25 found, 3.5 fails), 0.125 (3.375 fails, the small ball touches the ridge's
    // end), and the next halving ends the direction.
    std::vector<tri3> t = line_valley();
    const auto quad = [&t](vec3 a, vec3 b, vec3 c, vec3 d) {
        t.push_back(tri3{{a, b, c}});
        t.push_back(tri3{{a, c, d}});
    };
    const double w = 0.02, h = 0.13, y0 = 3.4;
    quad({-w, y0, h}, {w, y0, h}, {w, 10, h}, {-w, 10, h});
    quad({-w, y0, 0}, {-w, y0, h}, {-w, 10, h}, {-w, 10, 0});
    quad({w, y0, 0}, {w, 10, 0}, {w, 10, h}, {w, y0, h});
    quad({-w, y0, 0}, {w, y0, 0}, {w, y0, h}, {-w, y0, h});
    mesh_model mm(t, make_tool(tw::tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    tw::bicontact_list_owner curve{tw::bicontact_curve_new(10, 1)};
    const tw::bicontact_point start = line_valley_record(0.0, 1.0);
    ASSERT_EQ(tw::profile_line_path(&mm.m, &start, curve.get(), nullptr, 0.05), 1);
    std::vector<double> ys;
    for (std::int32_t i = 0; i < curve->count; ++i)
        if (curve->points[i].centre.y > -0.001) ys.push_back(curve->points[i].centre.y);
    const std::vector<double> want = {0.0, 1.0, 2.0, 3.0, 3.25};
    ASSERT_EQ(ys.size(), want.size());
    const std::int32_t first = curve->count - static_cast<std::int32_t>(want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_NEAR(ys[k], want[k], 1e-9) << k;
        EXPECT_NEAR(curve->arc[first + static_cast<std::int32_t>(k)], want[k], 1e-12) << k;  // parameters follow the steps
    }
    EXPECT_LT(curve->points[0].centre.y, -9.0);  // backward to the model's end
}

TEST_F(ProfileLines, DebugMessagesOnlyWithDebugInfo) {
    mesh_model mm(line_valley(), make_tool(tw::tool_type_ball, 1.0, 1.0));
    tw::bicontact_list_owner curve{tw::bicontact_curve_new(10, 1)};
    tw::bicontact_point start = line_valley_record(0.0, 1.0);
    start.second = start.first;
    const std::int16_t saved = tw::g_rest_state.rest_run.debug_info;
    for (const std::int16_t debug : {std::int16_t{0}, std::int16_t{1}}) {
        testkit::message_sink sink;
        tw::g_rest_state.rest_run.debug_info = debug;
        EXPECT_EQ(tw::profile_line_path(&mm.m, &start, curve.get(), nullptr, 0.05), -1);
        EXPECT_EQ(sink.has("1001,0"), debug != 0) << debug;
    }
    tw::g_rest_state.rest_run.debug_info = saved;
}

TEST_F(ProfileLines, CancelStopsTheTrace) {
    mesh_model mm(line_valley(), make_tool(tw::tool_type_ball, 1.0, 1.0));
    tw::bicontact_list_owner curve{tw::bicontact_curve_new(10, 1)};
    const tw::bicontact_point start = line_valley_record(0.0, 1.0);
    (void)tw::cancel_poll_set([] { return 1; });
    EXPECT_EQ(tw::profile_line_path(&mm.m, &start, curve.get(), nullptr, 0.05), -2);
    tw::bicontact_curve_owner out{tw::bicontact_curve_new(4, 1)};
    EXPECT_EQ(tw::profile_lines_at_points(&mm.m, curve.get(), out.get(), 0.05), 1);  // nothing to do
    const tw::bicontact_point p = line_valley_record(1.0, 1.0);
    ASSERT_EQ(tw::bicontact_curve_append(out.get(), &p), 1);
    tw::bicontact_curve_owner out2{tw::bicontact_curve_new(4, 1)};
    EXPECT_EQ(tw::profile_lines_at_points(&mm.m, out.get(), out2.get(), 0.05), -2);
    (void)tw::cancel_poll_set(nullptr);
}

TEST_F(ProfileLines, CornersAcrossTheGivenPoints) {
    mesh_model mm(line_valley(), make_tool(tw::tool_type_ball, 1.0, 1.0));
    tw::bicontact_curve_owner source{tw::bicontact_curve_new(4, 1)};
    // Source points off the valley line and rotated contacts: the corners come from lines
    // across each point's contacts.
    for (const double y : {-2.0, 0.0, 2.0, 40.0}) {
        tw::bicontact_point p = line_valley_record(y, 1.0);
        p.first.x += 0.4;
        p.second.x += 0.4;
        ASSERT_EQ(tw::bicontact_curve_append(source.get(), &p), 1);
    }
    source->points[2].second = source->points[2].first;  // no direction across
    tw::bicontact_curve_owner out{tw::bicontact_curve_new(4, 1)};
    ASSERT_EQ(tw::profile_lines_at_points(&mm.m, source.get(), out.get(), 0.05), 1);
    ASSERT_EQ(out->count, 4);
    const int flags[] = {1, 1, 0, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out->flags[i], flags[i]) << i;
        if (flags[i] == 0) continue;
        EXPECT_NEAR(out->points[i].centre.x, 0.0, 1e-3) << i;
        EXPECT_NEAR(out->points[i].centre.z, line_valley_record(0.0, 1.0).centre.z, 1e-3) << i;
        EXPECT_EQ(out->arc[i], source->arc[i]);
    }
    tw::bicontact_curve_owner small{tw::bicontact_curve_new(2, 1)};
    EXPECT_EQ(tw::profile_lines_at_points(&mm.m, source.get(), small.get(), 0.05), -1);  // no room
}

// A small ball after a large reference tool in a right-angled corner (floor z = 0 for x > 0, a
// wall x = 0 standing 30 high): the reference contacts lie 10 apart, and the small ball's corner
// 4 from their middle, beyond the fixed line's reach. A second, wider line finds it; contacts
// so close that the wide line is no wider get no second try.
TEST_F(ProfileLines, SmallBallFarBetweenTheContactsFindsItsCorner) {
    std::vector<tri3> t;
    t.push_back(tri3{{{0, -10, 0}, {20, -10, 0}, {20, 10, 0}}});
    t.push_back(tri3{{{0, -10, 0}, {20, 10, 0}, {0, 10, 0}}});
    t.push_back(tri3{{{0, -10, 30}, {0, -10, 0}, {0, 10, 0}}});
    t.push_back(tri3{{{0, -10, 30}, {0, 10, 0}, {0, 10, 30}}});
    t.push_back(tri3{{{0, -10, 30}, {-20, -10, 30}, {-20, 10, 30}}});
    t.push_back(tri3{{{0, -10, 30}, {-20, 10, 30}, {0, 10, 30}}});
    for (const double r : {1.0, 0.5}) {
        mesh_model mm(t, make_tool(tw::tool_type_ball, r, r));
        tw::rest_model_install(&mm.m);
        ASSERT_TRUE(mm.ok);
        tw::bicontact_curve_owner source{tw::bicontact_curve_new(2, 1)};
        for (const double y : {-2.0, 3.0}) {
            tw::bicontact_point p{};
            p.centre = {10.0, y, 10.0};
            p.first = {0.0, y, 10.0};
            p.second = {10.0, y, 0.0};
            ASSERT_EQ(tw::bicontact_curve_append(source.get(), &p), 1);
        }
        tw::bicontact_curve_owner out{tw::bicontact_curve_new(2, 1)};
        ASSERT_EQ(tw::profile_lines_at_points(&mm.m, source.get(), out.get(), 0.05), 1);
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(out->flags[i], 1) << r << " " << i;
            const double y = source->points[i].centre.y;
            expect_near(out->points[i].centre, {r, y, r}, 1e-3, "centre");
            expect_contacts(out->points[i], {0.0, y, r}, {r, y, 0.0}, 1e-3);
        }
    }
    tw::bicontact_point close{};
    close.first = {0.0, 0.0, 3.0};
    close.second = {6.0, 0.0, 0.0};
    tw::profile_line line{};
    EXPECT_EQ(tw::profile_line_across_wide(&close, &line), 0);
    close.second = {7.0, 0.0, 0.0};
    ASSERT_EQ(tw::profile_line_across_wide(&close, &line), 1);
    EXPECT_NEAR(line.start.x, 3.5 - 0.98 * 3.5, 1e-12);
    EXPECT_NEAR(line.end.x, 3.5 + 0.98 * 3.5, 1e-12);
}

TEST_F(ProfileLines, RefineRules) {
    tw::bicontact_curve_owner c{tw::bicontact_curve_new(8, 1)};
    const auto add = [&](vec3 centre) {
        tw::bicontact_point p{};
        p.centre = centre;
        ASSERT_EQ(tw::bicontact_curve_append(c.get(), &p), 1);
    };
    add({0, 0, 0});
    add({1, 0, 0});
    add({2, 0, 0});
    add({3, 0.1, 0});  // a turn of about 5.7 degrees
    add({3.5, 0.1, 1});  // steep rise
    EXPECT_EQ(tw::curve_refine_needed(c.get(), 0, 1, 2, 1.0, 5.0), 0);
    EXPECT_EQ(tw::curve_refine_needed(c.get(), 1, 2, 3, 1.0, 5.0), 1);
    EXPECT_EQ(tw::curve_refine_needed(c.get(), 2, 3, 4, 1.0, 5.0), 1);
    EXPECT_EQ(tw::curve_refine_needed(c.get(), 3, 4, 5, 1.0, 5.0), 0);  // outside
    tw::bicontact_point mid{};
    mid.centre = {2.5, 0.05, 0};
    EXPECT_EQ(tw::curve_refine_in_order(c.get(), 1, 2, 3, &mid), 0);
    mid.centre = {1.5, 0.0, 0};
    EXPECT_EQ(tw::curve_refine_in_order(c.get(), 1, 2, 3, &mid), 1);
    EXPECT_EQ(tw::curve_refine_in_order(c.get(), 3, 4, 5, &mid), 1);
}

TEST_F(ProfileLines, RefinementKeepsGapsOfAtLeastATenth) {
    // A valley that bends: the refinement inserts points, never between points closer than 0.1.
    const auto bend = [](double x, double y) { return line_slope30 * std::fabs(x - 0.3 * y * y / 10.0); };
    mesh_model mm(testkit::height_mesh(-10, -10, 10, 10, 40, bend), make_tool(tw::tool_type_ball, 1.0, 1.0));
    tw::rest_model_install(&mm.m);
    ASSERT_TRUE(mm.ok);
    tw::bicontact_list_owner curve{tw::bicontact_curve_new(10, 1)};
    tw::bicontact_point start = line_valley_record(0.0, 1.0);
    ASSERT_EQ(tw::profile_line_path(&mm.m, &start, curve.get(), nullptr, 0.05), 1);
    ASSERT_GE(curve->count, 5);
    for (std::int32_t i = 1; i < curve->count; ++i) {
        EXPECT_GT(curve->arc[i], curve->arc[i - 1]) << i;
        EXPECT_GE(curve->arc[i] - curve->arc[i - 1], 0.05 - 1e-9) << i;  // halves of gaps >= 0.1
    }
}

TEST_F(ProfileLines, ScanRefineNeeded) {
    tw::plist_owner path{tw::plist_new(8, 1)};
    const auto add = [&](vec3 p, vec3 contact, int mark) {
        ASSERT_GE(tw::plist_append(path.get(), path->count, &p, 0, &contact, mark), 0);
    };
    add({0, 0, 0}, {0, 0, -1}, 1);
    add({1, 0, 0}, {1, 0, -1}, 1);
    add({2, 0, 0}, {2.9, 0, -1}, 1);  // contact direction turned by about 0.73 rad
    add({3, 0, 0}, {0, 0, 0}, 0);     // no contact
    add({4, 0, 0}, {0, 0, 0}, 0);
    add({5, 0, 6}, {0, 0, 0}, 0);     // a steep jump up
    const tw::tool_shape ball = make_tool(tw::tool_type_ball, 1.0, 1.0);
    const tw::tool_shape flat = make_tool(tw::tool_type_flat, 1.0, 0.0);
    EXPECT_EQ(tw::scan_refine_needed(path.get(), &ball, 1.0, 0, 1, 2, 5.0), 0);
    EXPECT_EQ(tw::scan_refine_needed(path.get(), &ball, 1.0, 1, 2, 3, 5.0), 1);  // contact turn
    EXPECT_EQ(tw::scan_refine_needed(path.get(), &ball, 1.0, 2, 3, 4, 5.0), 1);  // one with a contact
    EXPECT_EQ(tw::scan_refine_needed(path.get(), &ball, 1.0, 3, 4, 5, 5.0), 1);  // steep next segment
    EXPECT_EQ(tw::scan_refine_needed(path.get(), &ball, 1.0, 3, 4, 5, 10.0), 0);  // a large factor: not steep enough
    EXPECT_EQ(tw::scan_refine_needed(path.get(), &flat, 1.0, 4, 5, 5, 5.0), 0);  // degenerate
    EXPECT_EQ(tw::scan_refine_needed(path.get(), &ball, 1.0, 4, 5, 6, 5.0), 0);  // outside
}

}  // namespace
