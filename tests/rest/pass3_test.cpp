// Helpers of the curve pass: trimming curves at the top height, the contact-plane normal, the
// offset fan, and the clipping of curves against keep and clip models loaded from files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "contact/tool_contact.h"
#include "cycle/base/cfg_block.h"
#include "rest/curves/bicontact.h"
#include "geom/model.h"
#include "geom/rotate.h"
#include "models/model.h"
#include "rest/curves/offset_fan.h"
#include "rest/zones/pass3.h"
#include "rest/curves/zsections.h"
#include "testkit/model_files.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"

namespace tw = tarnwick;

TEST(RestTrimTop, UpperPointsDropAndBorderPointsComeDownToTheTop) {
    tw::g_cfg_block = tw::cfg_block_record{};
    tw::g_cfg_block.method = 1;
    tw::g_cfg_block.oberfl = 3.0;
    tw::bicontact_curve_owner c{tw::bicontact_curve_new(8, 1)};
    // Rising in x: z 0, 2, 4, 6; the point at z 4 comes down to z 3 (halfway back to x 1).
    for (int i = 0; i < 4; ++i) {
        tw::bicontact_point p{};
        p.centre = {static_cast<double>(i), 0.0, 2.0 * i};
        p.first = {p.centre.x, 1.0, p.centre.z - 0.5};
        p.second = {p.centre.x, -1.0, p.centre.z - 0.5};
        ASSERT_EQ(tw::bicontact_curve_append(c.get(), &p), 1);
    }
    tw::rest_curves_trim_top(c.get());
    ASSERT_EQ(c->count, 3);
    EXPECT_DOUBLE_EQ(c->points[2].centre.z, 3.0);
    EXPECT_DOUBLE_EQ(c->points[2].centre.x, 1.5);
    EXPECT_DOUBLE_EQ(c->points[2].first.z, 2.5);  // contacts moved by the same vector
    EXPECT_DOUBLE_EQ(c->points[2].second.x, 1.5);
    // The boundary-only method leaves the curves as they are.
    tw::g_cfg_block.method = 10;
    tw::g_cfg_block.oberfl = 0.0;
    tw::rest_curves_trim_top(c.get());
    EXPECT_EQ(c->count, 3);
    tw::g_cfg_block = tw::cfg_block_record{};
}

TEST(PlaneNormal3, UnitNormalOrNone) {
    struct row { tw::vec3 p, q, r; int result; tw::vec3 n; };
    const row rows[] = {
        {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, 1, {0, 0, 1}},    // unit(r - q) x unit(p - q)
        {{0, 5, 0}, {0, 0, 0}, {3, 0, 0}, 1, {0, 0, 1}},    // lengths do not matter
        {{1, 0, 0}, {0, 0, 0}, {2, 0, 0}, -1, {}},          // parallel
        {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, -1, {}},          // p on q
    };
    for (const row& r : rows) {
        tw::vec3 n{9, 9, 9};
        EXPECT_EQ(tw::plane_normal3(&r.p, &r.q, &r.r, &n), r.result);
        if (r.result == 1) {
            EXPECT_NEAR(n.x, r.n.x, 1e-12);
            EXPECT_NEAR(n.y, r.n.y, 1e-12);
            EXPECT_NEAR(n.z, r.n.z, 1e-12);
        } else {
            EXPECT_EQ(n.x, 9.0);
        }
    }
}

TEST(OffsetFan, SamplesAndOutOfRangeSample) {
    tw::offset_fan_owner fan{tw::offset_fan_new(2.0, 2)};
    ASSERT_TRUE(fan);
    EXPECT_EQ(fan->samples, 1);
    EXPECT_DOUBLE_EQ(fan->axis.z, 1.0);
    // Contact planes turned by 90 degrees about z: sweep pi/2, length pi/2 * 2 * 2.
    tw::bicontact_point a{}, b{};
    a.centre = {0, 0, 0};
    a.first = {0, 1, -1};
    a.second = {0, -1, -1};
    b.centre = {0, 0, 0};
    b.first = {1, 0, -1};
    b.second = {-1, 0, -1};
    ASSERT_EQ(tw::offset_fan_set(fan.get(), &a, &b), 1);
    EXPECT_NEAR(std::fabs(fan->sweep), std::acos(0.0), 1e-9);
    EXPECT_EQ(tw::offset_fan_samples(fan.get(), 1.0), 7);  // floor(2 pi) + 1
    // A sweep that is no number gives one sample.
    const double sweep = fan->sweep;
    fan->sweep = std::nan("");
    EXPECT_EQ(tw::offset_fan_samples(fan.get(), 1.0), 1);
    fan->sweep = sweep;
    fan->samples = 4;
    tw::vec3 o{};
    EXPECT_EQ(tw::offset_fan_offset(fan.get(), 0, 5, &o), -1);
    // Every offset has the fan's radius; the first sample of pline 0 and 1 points at A's
    // second and first contact directions.
    for (int l = 0; l <= 4; ++l) {
        ASSERT_EQ(tw::offset_fan_offset(fan.get(), 0, l, &o), 1);
        EXPECT_NEAR(std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z), 2.0, 1e-9);
    }
    // (The fan's angle constants carry ten digits.)
    ASSERT_EQ(tw::offset_fan_offset(fan.get(), 0, 0, &o), 1);
    EXPECT_NEAR(o.y, -std::sqrt(2.0), 1e-8);
    EXPECT_NEAR(o.z, -std::sqrt(2.0), 1e-8);
    ASSERT_EQ(tw::offset_fan_offset(fan.get(), 1, 0, &o), 1);
    EXPECT_NEAR(o.y, std::sqrt(2.0), 1e-8);
    EXPECT_NEAR(o.z, -std::sqrt(2.0), 1e-8);
}

// The fan's sweep is the angle between the two contact planes, down to planes that are the same
// but for the rounding of their records: along a straight groove the sweep is 0 (not the 1.5e-8
// that the arc cosine of a dot product a rounding below 1 gives), and a small turn keeps its size.
// Grooves along many directions and places, in units of a thousandth, one and a thousand.
TEST(OffsetFan, SweepOfNearlyEqualPlanesIsTheirAngle) {
    for (const double unit : {1e-3, 1.0, 1e3}) {
        for (const double turn : {0.0, 1e-9, 1e-7, 1e-5, 1e-3, 0.5}) {
            for (int k = 0; k < 40; ++k) {
                const double phi = 0.05 + 0.157 * k;
                const double h = unit * 2.0 / std::sqrt(2.0);
                // A record of the groove along the direction phi at distance d from (x0, y0).
                auto record = [&](double dir, double d) {
                    const double ux = std::cos(dir), uy = std::sin(dir);
                    const double x0 = unit * (3.7 + 0.31 * k), y0 = unit * (-11.3 + 0.53 * k);
                    tw::bicontact_point p{};
                    p.centre = {x0 + d * ux, y0 + d * uy, unit * (14.0 + 0.01 * k)};
                    p.first = {p.centre.x - h * uy, p.centre.y + h * ux, p.centre.z - h};
                    p.second = {p.centre.x + h * uy, p.centre.y - h * ux, p.centre.z - h};
                    return p;
                };
                const tw::bicontact_point a = record(phi, 0.0), b = record(phi + turn, unit * (0.7 + 0.1 * k));
                tw::offset_fan_owner fan{tw::offset_fan_new(unit * 4.0, 2)};
                ASSERT_TRUE(fan);
                ASSERT_EQ(tw::offset_fan_set(fan.get(), &a, &b), 1);
                EXPECT_NEAR(std::fabs(fan->sweep), turn, 1e-13 + 1e-9 * turn)
                    << "unit " << unit << " turn " << turn << " k " << k;
            }
        }
    }
}

// The offsets of a fan come from turns whose frames the fan keeps: every offset of every pline
// and sample is bit for bit what the two rotations made afresh give, on fans that turn about
// tilted axes, that do not turn (one turn only) and whose reference direction was changed
// after the frames were made (the fresh rotations are used).
TEST(OffsetFan, KeptTurnsGiveTheRotationsBitForBit) {
    const auto fresh = [](const tw::offset_fan& f, std::int32_t k, std::int32_t l, tw::vec3* out) {
        const std::int32_t n = f.pline_count;
        const std::int32_t m = (k % 2 == 0) ? (n + k) / 2 : (n - k - 1) / 2;
        const double e = n > 1 ? static_cast<double>(m) / static_cast<double>(n - 1) : 0.5;
        const double s = static_cast<double>(l) / static_cast<double>(f.samples);
        const double angle =
            (1.0 - s) * ((1.0 - e) * f.alpha1 + e * f.alpha2) + s * ((1.0 - e) * f.beta1 + e * f.beta2);
        const tw::vec3 origin{0.0, 0.0, 0.0};
        tw::vec3 v{f.u.x * f.radius, f.u.y * f.radius, f.u.z * f.radius};
        (void)tw::vec3_rotate_about_axis(&v, &origin, &f.w, -angle);
        if (std::fabs(f.sweep) > 0.0 && tw::vec3_rotate_about_line(&v, &origin, &f.axis, s * f.sweep) < 0) return -1;
        *out = v;
        return 1;
    };
    const auto record = [](const tw::vec3& c, const tw::vec3& first, const tw::vec3& second) {
        tw::bicontact_point p{};
        p.centre = c;
        p.first = first;
        p.second = second;
        return p;
    };
    struct fan_case {
        const char* name;
        tw::bicontact_point a, b;
        bool change_u;
    };
    const fan_case cases[] = {
        {"quarter turn", record({0, 0, 0}, {0, 1, -1}, {0, -1, -1}), record({0, 0, 0}, {1, 0, -1}, {-1, 0, -1}), false},
        {"tilted and uneven", record({1.5, -2, 7}, {1.9, -1.1, 6.2}, {0.7, -2.6, 5.9}),
         record({2.5, -1.4, 7.3}, {3.1, -0.8, 6.8}, {2.1, -2.3, 6.1}), false},
        {"no turn", record({0, 0, 5}, {0, 1, 4}, {0, -1, 4}), record({0, 3, 5}, {0, 4, 4}, {0, 2, 4}), false},
        {"reference changed after", record({0, 0, 0}, {0, 1, -1}, {0, -1, -1}),
         record({0, 0, 0}, {1, 0, -1}, {-1, 0, -1}), true},
    };
    for (const fan_case& c : cases) {
        tw::offset_fan_owner fan{tw::offset_fan_new(2.5, 5)};
        ASSERT_TRUE(fan);
        ASSERT_EQ(tw::offset_fan_set(fan.get(), &c.a, &c.b), 1) << c.name;
        if (c.change_u) fan->u = {fan->u.y, -fan->u.x, fan->u.z};
        fan->samples = 6;
        for (std::int32_t k = 0; k < fan->pline_count; ++k) {
            for (std::int32_t l = 0; l <= fan->samples; ++l) {
                tw::vec3 kept{}, made{};
                ASSERT_EQ(tw::offset_fan_offset(fan.get(), k, l, &kept), fresh(*fan, k, l, &made)) << c.name;
                EXPECT_EQ(std::memcmp(&kept, &made, sizeof kept), 0)
                    << c.name << " pline " << k << " sample " << l << ": " << kept.x << " " << kept.y << " "
                    << kept.z << " against " << made.x << " " << made.y << " " << made.z;
            }
        }
    }
}

namespace {

// A ball of radius 2 resting in the 45-degree V-groove along y (x = 0) at y: contacts on both
// flanks, centre 2 sqrt 2 above the floor line.
tw::bicontact_point pass3_groove_point(double y) {
    const double h = std::sqrt(2.0);
    tw::bicontact_point p{};
    p.centre = {0.0, y, 2.0 * h};
    p.first = {-h, y, h};
    p.second = {h, y, h};
    return p;
}

// A horizontal square at z 1 over x in [-1, 1] and y in [y0, y1] as ASCII STL.
void write_square(const std::string& path, double y0, double y1) {
    using testkit::stl_facet;
    const stl_facet a{{0, 0, 1}, {{-1, y0, 1}, {1, y0, 1}, {1, y1, 1}}};
    const stl_facet b{{0, 0, 1}, {{-1, y0, 1}, {1, y1, 1}, {-1, y1, 1}}};
    testkit::write_file(path, testkit::stl_ascii_text({a, b}));
}

std::vector<std::vector<double>> curve_ys(const tw::bicontact_curve* list) {
    std::vector<std::vector<double>> out;
    for (const tw::bicontact_curve* c = list; c != nullptr; c = c->next) {
        std::vector<double> ys;
        for (std::int32_t i = 0; i < c->count; ++i) ys.push_back(c->points[i].centre.y);
        out.push_back(ys);
    }
    return out;
}

}  // namespace

TEST(RestCurvesClip, KeepAndClipModelsCutTheCurvesIntoRuns) {
    // Points at y = 0 .. 10 along the groove. The shrunk tool (radius 0.2) probing down from the
    // centre finds a square under y 4..6 (clip: cut out; keep: only those stay); a square under
    // y 5 alone leaves an isolated point, which goes as well.
    testkit::scratch_dir dir;
    write_square("mid.stl", 3.9, 6.1);
    write_square("one.stl", 4.9, 5.1);
    testkit::mesh_model mm(testkit::v_groove(1.0), testkit::make_tool(tw::tool_type_ball, 2.0, 2.0));
    ASSERT_TRUE(mm.ok);
    using ys = std::vector<std::vector<double>>;
    struct row {
        const char* name;
        const char* keep;
        const char* clip;
        ys expect;
        int result;
    };
    const row rows[] = {
        {"Clip", "", "mid.stl", ys{{0, 1, 2, 3}, {7, 8, 9, 10}}, 1},
        {"Keep", "mid.stl", "", ys{{4, 5, 6}}, 1},
        {"KeepIsolated", "one.stl", "", ys{{}}, 1},
        {"KeepThenClip", "mid.stl", "one.stl", ys{{}}, 1},  // 5 cut, 4 and 6 left isolated
        {"Unloadable", "", "missing.stl", ys{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, -1},
    };
    for (const row& r : rows) {
        tw::bicontact_curve* c = tw::bicontact_curve_new(16, 1);
        for (int y = 0; y <= 10; ++y) {
            const tw::bicontact_point p = pass3_groove_point(y);
            ASSERT_EQ(tw::bicontact_curve_append(c, &p), 1);
        }
        tw::bicontact_curve_lengths(c);
        tw::bicontact_list_owner list{c};
        EXPECT_EQ(tw::rest_curves_clip(c, &mm.m, r.keep, r.clip, 0), r.result) << r.name;
        EXPECT_EQ(curve_ys(list.get()), r.expect) << r.name;
        EXPECT_EQ(tw::contact_dir_far_limit(), 0) << r.name;
    }
}

namespace {

// A bi-contact point at (x, y, z) between two walls: vertical walls touch level with the
// centre, 45-degree walls below it; the contacts lie two units off across y.
tw::bicontact_point covered_point(double x, double y, double z, bool vertical = false) {
    tw::bicontact_point p{};
    p.centre = {x, y, z};
    const double h = vertical ? 0.0 : std::sqrt(2.0);
    const double w = vertical ? 2.0 : std::sqrt(2.0);
    p.first = {x, y + w, z - h};
    p.second = {x, y - w, z - h};
    return p;
}

tw::bicontact_curve* covered_curve(const std::vector<tw::bicontact_point>& points) {
    tw::bicontact_curve* c = tw::bicontact_curve_new(4, 1);
    for (const tw::bicontact_point& p : points) EXPECT_EQ(tw::bicontact_curve_append(c, &p), 1);
    tw::bicontact_curve_lengths(c);
    return c;
}

}  // namespace

TEST(RestCurveDropCovered, ACurveWithinATenthOfOneKeptCurveIsEmptied) {
    // Kept: a line along x from 0 to 10 and a short one from 20 to 30, both at y 0.
    tw::bicontact_curve* a = covered_curve({covered_point(0, 0, 0), covered_point(10, 0, 0)});
    a->next = covered_curve({covered_point(20, 0, 0), covered_point(30, 0, 0)});
    tw::bicontact_list_owner kept{a};
    struct row {
        const char* name;
        std::vector<tw::bicontact_point> points;
        int emptied;
    };
    const row rows[] = {
        {"along the first, 0.1 off in y, higher", {covered_point(2, 0.1, 3), covered_point(8, -0.05, 1)}, 1},
        {"one point 0.11 off", {covered_point(2, 0.05, 0), covered_point(8, 0.11, 0)}, 0},
        {"beyond the first's end", {covered_point(9, 0, 0), covered_point(10.2, 0, 0)}, 0},
        {"half on each kept curve", {covered_point(5, 0, 0), covered_point(25, 0, 0)}, 0},
        {"a single point", {covered_point(5, 0, 0)}, 0},
    };
    for (const row& r : rows) {
        tw::bicontact_curve_owner c{covered_curve(r.points)};
        const int n = c->count;
        EXPECT_EQ(tw::rest_curve_drop_covered(c.get(), kept.get()), r.emptied) << r.name;
        EXPECT_EQ(c->count, r.emptied != 0 ? 0 : n) << r.name;
    }
    // A curve of the list does not cover itself.
    EXPECT_EQ(tw::rest_curve_drop_covered(a, a), 0);
    EXPECT_EQ(a->count, 2);
}

TEST(RestMergeSections, TracedCurvesBreakAtVerticalPointsAndTakeTheSectionsSteepPieces) {
    tw::g_cfg_block = tw::cfg_block_record{};
    tw::tool_shape tool = testkit::ball_tool(2.0);
    tw::model m{};
    (void)tw::model_init(&m, 3);
    m.tool = &tool;
    // The traced curve runs along x at z 5 between 45-degree walls; at x 4 both walls stand
    // vertical. A section comes straight down from its start at x 0 to z 1.
    const auto traced = [] {
        std::vector<tw::bicontact_point> pts;
        for (int x = 0; x <= 7; ++x) pts.push_back(covered_point(x, 0, 5, x == 4));
        return covered_curve(pts);
    };
    const auto section = [] {
        std::vector<tw::bicontact_point> pts;
        for (int z = 5; z >= 1; --z) pts.push_back(covered_point(0, 0, z, true));
        return covered_curve(pts);
    };
    // Without sections nothing changes.
    tw::bicontact_list_owner alone{tw::pass3_merge_sections(traced(), &m)};
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->count, 8);
    EXPECT_EQ(alone->next, nullptr);

    *tw::rest_section_list() = section();
    tw::bicontact_list_owner merged{tw::pass3_merge_sections(traced(), &m)};
    EXPECT_EQ(*tw::rest_section_list(), nullptr);
    std::vector<std::vector<double>> xs, zs;
    for (const tw::bicontact_curve* c = merged.get(); c != nullptr; c = c->next) {
        if (c->count == 0) continue;
        xs.emplace_back();
        zs.emplace_back();
        for (std::int32_t i = 0; i < c->count; ++i) {
            xs.back().push_back(c->points[i].centre.x);
            zs.back().push_back(c->points[i].centre.z);
        }
    }
    // The tail behind the vertical point stands alone; the section climbs from z 1 into the
    // traced curve's start.
    using v = std::vector<std::vector<double>>;
    EXPECT_EQ(xs, (v{{5, 6, 7}, {0, 0, 0, 0, 0, 1, 2, 3, 4}}));
    EXPECT_EQ(zs, (v{{5, 5, 5}, {1, 2, 3, 4, 5, 5, 5, 5, 5}}));
    tw::model_free(&m);
    tw::g_cfg_block = tw::cfg_block_record{};
}
