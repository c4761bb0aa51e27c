// Z-level roughing: a level contour around the pyramid emitted at its height without gouges
// (checked by brute force against the triangles), the one-segment contour that does nothing,
// the alternating directions of *LAUF 2, the closed macro search falling back to the ramping
// entry (and the fatal macro failure), the approach clear only at the fifth kind-14 angle, the
// plunge that rises over the model, the spiral compatibility rules, the straight
// and segment collision tests, and the end-as-plunge move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>

#include "curves/pkont3d.h"
#include "cycle/base/error.h"
#include "cycle/base/zfin_settings.h"
#include "geom/link_params.h"
#include "geom/plist.h"
#include "paths/link_state.h"
#include "testkit/model_files.h"
#include "testkit/nc_recorder.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"
#include "zlevel/rough/rough_setup.h"
#include "zlevel/finish/zfin_control.h"
#include "models/model.h"
#include "zlevel/rough/zrough.h"
#include "zlevel/rough/zrough_moves.h"
#include "zlevel/rough/zspiral.h"

namespace tarnwick {
namespace {

struct Zrough : ::testing::Test {
    zfin_settings saved = *zfin_settings_get();
    testkit::scratch_dir dir;
    void SetUp() override {
        zrough_level_reset();
        (void)link_state_reset();
    }
    void TearDown() override {
        *zfin_settings_get() = saved;
        zrough_level_reset();
        (void)link_state_reset();
    }
};

// Brute-force distance from p to a triangle (closest point by region tests).
double tri_distance(const vec3& p, const tri3& t) {
    auto sub = [](vec3 a, vec3 b) { return vec3{a.x - b.x, a.y - b.y, a.z - b.z}; };
    auto dot = [](vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    auto at = [](vec3 a, vec3 u, double s) { return vec3{a.x + s * u.x, a.y + s * u.y, a.z + s * u.z}; };
    const vec3 a = t.v[0], b = t.v[1], c = t.v[2];
    const vec3 ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    vec3 q{};
    if (d1 <= 0 && d2 <= 0) {
        q = a;
    } else {
        const vec3 bp = sub(p, b);
        const double d3 = dot(ab, bp), d4 = dot(ac, bp);
        const vec3 cp = sub(p, c);
        const double d5 = dot(ab, cp), d6 = dot(ac, cp);
        const double vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
        if (d3 >= 0 && d4 <= d3) q = b;
        else if (d6 >= 0 && d5 <= d6) q = c;
        else if (vc <= 0 && d1 >= 0 && d3 <= 0) q = at(a, ab, d1 / (d1 - d3));
        else if (vb <= 0 && d2 >= 0 && d6 <= 0) q = at(a, ac, d2 / (d2 - d6));
        else if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) q = at(b, sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
        else {
            const double den = 1.0 / (va + vb + vc);
            q = at(at(a, ab, vb * den), ac, vc * den);
        }
    }
    const vec3 d = sub(p, q);
    return std::sqrt(dot(d, d));
}

// Largest penetration of a ball of radius r centred at any move, over all triangles.
double worst_gouge(const std::vector<testkit::nc_recorder::move>& moves, const std::vector<tri3>& tris, double r) {
    double worst = 0.0;
    for (const auto& mv : moves)
        for (const tri3& t : tris) worst = std::max(worst, r - tri_distance(mv.p, t));
    return worst;
}

void square_profile(pkont3d* pk, double h, double z) {
    const double c[5][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}, {-h, -h}};
    for (int i = 0; i < 4; ++i)
        ASSERT_GE(pkont3d_add(pk, {c[i][0], c[i][1], z, c[i + 1][0], c[i + 1][1], z}, {0, 0, 0},
                              pkont3d_no_tag, pkont3d_no_tag),
                  0);
}

link_params rough_link() {
    link_params lp{};
    lp.clearance_height = 20.0;
    lp.safety_distance = 1.0;
    lp.reduce_tol_a = 0.01;
    lp.reduce_tol_b = 1.0;
    lp.macro.approach_kind = 2;  // straight on along the path
    lp.macro.retract_kind = 2;
    lp.macro.approach_length = 2.0;
    lp.macro.retract_length = 2.0;
    return lp;
}

// Ball radius 1 on the pyramid (height 8 over [-10, 10]^2, faces of slope 0.8): at z 2 the
// tool centre touches the faces at half-size 9.1, so a square of half-size 9.5 at z 3 and z 2
// lies clear of them.
TEST_F(Zrough, PyramidLevelIsEmittedAtItsHeightWithoutGouges) {
    const auto tris = testkit::pyramid(8.0);
    testkit::mesh_model mm(tris, testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    zfin_settings& s = *zfin_settings_get();
    s.step_max = 10.0;
    s.step_min = 0.01;
    struct lauf_case {
        const char* name;
        int lauf;
        int levels;
    } cases[] = {{"one direction", 1, 2}, {"alternating", 2, 2}};
    for (const auto& k : cases) {
        zrough_level_reset();
        (void)link_state_reset();
        s.lauf = static_cast<std::int16_t>(k.lauf);
        link_params lp = rough_link();
        plist_owner work{plist_new(100, 1)};
        testkit::nc_recorder rec;
        std::vector<double> signed_area;
        for (int level = 0; level < k.levels; ++level) {
            const double z = 3.0 - level;
            pkont3d_owner pk{pkont3d_new(8)};
            square_profile(pk.get(), 9.5, z);
            rec.clear();
            ASSERT_EQ(zrough_level(work.get(), &lp, &mm.m, pk.get()), 0) << k.name;
            // The cut moves at the level height go round the square (the straight approach
            // and retract lie on its sides' extensions, outside it).
            std::vector<vec3> at_level;
            for (const auto& mv : rec.moves())
                if (std::fabs(mv.p.z - z) < 1e-6 && mv.flag != 0 &&
                    std::fmax(std::fabs(mv.p.x), std::fabs(mv.p.y)) < 9.5 + 1e-6)
                    at_level.push_back(mv.p);
            ASSERT_GE(at_level.size(), 4u) << k.name;
            double area = 0.0;
            for (std::size_t i = 0; i < at_level.size(); ++i) {
                const vec3& a = at_level[i];
                const vec3& b = at_level[(i + 1) % at_level.size()];
                area += a.x * b.y - b.x * a.y;
            }
            signed_area.push_back(area / 2.0);
            EXPECT_NEAR(std::fabs(area / 2.0), 361.0, 1.0) << k.name;
            EXPECT_LT(worst_gouge(rec.moves(), tris, 1.0), 1e-3) << k.name;
        }
        if (k.lauf == 2) EXPECT_LT(signed_area[0] * signed_area[1], 0.0) << "directions alternate";
        else EXPECT_GT(signed_area[0] * signed_area[1], 0.0) << "one direction";
    }
}

TEST_F(Zrough, ContourOfOneSegmentDoesNothing) {
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    link_params lp = rough_link();
    plist_owner work{plist_new(10, 1)};
    pkont3d_owner pk{pkont3d_new(4)};
    ASSERT_GE(pkont3d_add(pk.get(), {9, -9, 1, 9, 9, 1}, {0, 0, 0}, pkont3d_no_tag, pkont3d_no_tag), 0);
    testkit::nc_recorder rec;
    EXPECT_EQ(zrough_level(work.get(), &lp, &mm.m, pk.get()), 0);
    EXPECT_EQ(zrough_level(work.get(), &lp, &mm.m, nullptr), 0);
    EXPECT_TRUE(rec.moves().empty());
}

// A pocket: floor 0 inside |x|, |y| < 4, walls up to 10 beyond 5.
std::vector<tri3> pocket_block() {
    return testkit::height_mesh(-10, -10, 10, 10, 20, [](double x, double y) {
        return std::fmax(std::fabs(x), std::fabs(y)) <= 4.0 ? 0.0 : 10.0;
    });
}

TEST_F(Zrough, ClosedPathWithoutClearApproachFallsBackToTheRampingEntry) {
    testkit::mesh_model mm(pocket_block(), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    struct fallback_case {
        const char* name;
        int fatal;
        int macro_auto;
        int result;
        int messages;
    } cases[] = {{"not fatal", 0, 0, 2, 0},
                 {"not fatal with auto", 0, 1, 2, 0},
                 {"fatal", 1, 0, -1, 1},
                 {"fatal but auto macros", 1, 1, 2, 0}};
    // A fatal macro failure makes the macro projection strict: it finds the wall only through
    // the holder check's rise test, so the fatal rows check holders (mode 2, no grid).
    for (const auto& k : cases) {
        zfin_settings& s = *zfin_settings_get();
        s.macro_auto = static_cast<std::int16_t>(k.macro_auto);
        link_params lp = rough_link();
        lp.macro.approach_kind = 2;  // straight on along the path: always into a wall here
        lp.macro.retract_kind = 2;
        lp.macro.approach_length = 5.0;
        lp.macro.retract_length = 5.0;
        lp.macro_fail_fatal = static_cast<std::int16_t>(k.fatal);
        lp.holder_check = static_cast<std::int16_t>(k.fatal != 0 ? 2 : 0);
        plist_owner path{plist_new(40, 1)};
        const double c[5][2] = {{-2.5, -2.5}, {2.5, -2.5}, {2.5, 2.5}, {-2.5, 2.5}, {-2.5, -2.5}};
        for (int i = 0; i < 5; ++i) {
            const vec3 p{c[i][0], c[i][1], 1.0};
            ASSERT_GE(plist_append(path.get(), i, &p, 0, nullptr, 0), 0);
        }
        ASSERT_EQ(plist_densify(path.get(), 1.0), 1);
        path->direction = 1;
        testkit::nc_recorder rec;
        EXPECT_EQ(zrough_place_macros(path.get(), &lp, &mm.m, zrough_macros_closed), k.result) << k.name;
        EXPECT_EQ(lp.macro.approach_kind, zrough_fallback_kind) << k.name;
        EXPECT_EQ(lp.macro.approach_length, 5.0) << k.name;
        EXPECT_EQ(lp.macro.retract_kind, 0) << k.name;
        int msgs = 0;
        for (const std::string& l : rec.log()) msgs += l.rfind("msg 6103,", 0) == 0;
        EXPECT_EQ(msgs, k.messages) << k.name;
    }
}

// The same pocket through the level: a fatal macro failure ends it with 766 and -1 before
// anything is cut; otherwise the closed path is cut with the ramping entry.
TEST_F(Zrough, FatalMacroFailureEndsTheLevel) {
    testkit::mesh_model mm(pocket_block(), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    struct level_case {
        const char* name;
        int fatal;
        int result;
        bool cut;
    } cases[] = {{"fatal", 1, -1, false}, {"not fatal", 0, 0, true}};
    for (const auto& k : cases) {
        zrough_level_reset();
        (void)link_state_reset();
        zfin_settings& s = *zfin_settings_get();
        s.step_max = 10.0;
        s.step_min = 0.01;
        s.macro_auto = 0;
        link_params lp = rough_link();
        lp.macro.approach_length = 5.0;
        lp.macro.retract_length = 5.0;
        lp.macro_fail_fatal = static_cast<std::int16_t>(k.fatal);
        lp.holder_check = static_cast<std::int16_t>(k.fatal != 0 ? 2 : 0);  // see above
        pkont3d_owner pk{pkont3d_new(8)};
        square_profile(pk.get(), 2.5, 1.0);
        plist_owner work{plist_new(100, 1)};
        testkit::nc_recorder rec;
        EXPECT_EQ(zrough_level(work.get(), &lp, &mm.m, pk.get()), k.result) << k.name;
        int m6103 = 0, m766 = 0;
        for (const std::string& l : rec.log()) {
            m6103 += l.rfind("msg 6103,", 0) == 0;
            m766 += l.rfind("msg 766,", 0) == 0;
        }
        EXPECT_EQ(m6103, k.fatal) << k.name;
        EXPECT_EQ(m766, k.fatal) << k.name;
        bool cut = false;
        for (const auto& mv : rec.moves()) cut = cut || (mv.flag != 0 && std::fabs(mv.p.z - 1.0) < 1e-6);
        EXPECT_EQ(cut, k.cut) << k.name;
    }
}

// Floor at 0 and, behind the start of a path along +x from the origin at z 3, a wall 10 high
// filling the sector within 19 degrees of -x between radius 10 and 18. A ball of radius 0.5
// approaching over 16 hits it straight on and turned by 5 to 20 degrees (20 runs 1 degree off
// the wall's edge, 0.17 from it at radius 10); turned by 25 degrees it passes more than 1.0 from
// the wall, so the fifth angle is the first clear one, on either side.
std::vector<tri3> sector_wall() {
    return testkit::height_mesh(-20, -12, 4, 12, 96, [](double x, double y) {
        const double r = std::hypot(x, y);
        const double phi = std::atan2(std::fabs(y), -x);
        return r >= 10.0 && r <= 18.0 && phi < 19.0 * 3.141592653589793 / 180.0 ? 10.0 : 0.0;
    });
}

TEST_F(Zrough, ApproachClearOnlyAtTheFifthAngleIsKind14WithThatAngle) {
    testkit::mesh_model mm(sector_wall(), testkit::make_tool(tool_type_ball, 0.5, 0.5));
    ASSERT_TRUE(mm.ok);
    for (const int direction : {1, -1}) {
        link_params lp = rough_link();
        lp.macro.approach_length = 16.0;
        lp.macro.retract_length = 0.0;
        plist_owner path{plist_new(10, 1)};
        for (int i = 0; i < 3; ++i) {
            const vec3 p{2.0 * i, 0.0, 3.0};
            ASSERT_GE(plist_append(path.get(), i, &p, 0, nullptr, 0), 0);
        }
        path->direction = direction;
        link_params rotated = lp;
        ASSERT_EQ(zrough_macro_rotate(path.get(), link_macro_approach, &rotated, &mm.m), 1) << direction;
        EXPECT_EQ(rotated.macro.approach_kind, zrough_rotate_kind) << direction;
        EXPECT_DOUBLE_EQ(rotated.macro.approach_start_angle, 5 * zrough_rotate_step) << direction;
        EXPECT_DOUBLE_EQ(rotated.macro.approach_angle, zrough_rotate_step) << direction;
        // The placement tries the straight approach first, then takes the same angle.
        EXPECT_EQ(zrough_place_macros(path.get(), &lp, &mm.m, zrough_macros_open), zrough_macros_placed)
            << direction;
        EXPECT_EQ(lp.macro.approach_kind, zrough_rotate_kind) << direction;
        EXPECT_DOUBLE_EQ(lp.macro.approach_start_angle, 5 * zrough_rotate_step) << direction;
    }
}

// A plate with a low step behind the path start: the straight approach over it rises 0.015
// above the path. Within a machining tolerance of 0.05 it is clear (the rise limit stays at its
// 0.02); with a tolerance of 0.01 it would cut deeper than the paths do, and the placement
// turns it instead; the same at a thousandth of the size.
TEST_F(Zrough, MacroRiseIsLimitedByTheMachiningTolerance) {
    struct row {
        const char* name;
        double scale, precision;
        bool straight;
    } rows[] = {{"coarse tolerance", 1.0, 0.05, true},
                {"fine tolerance", 1.0, 0.01, false},
                {"fine tolerance, small part", 0.001, 0.00001, false}};
    for (const row& r : rows) {
        const double s = r.scale;
        testkit::mesh_model mm(testkit::height_mesh(-6 * s, -3 * s, 6 * s, 3 * s, 240,
                                                    [s](double x, double) { return x < -0.6 * s ? 0.015 * s : 0.0; }),
                               testkit::make_tool(tool_type_ball, s, s));
        ASSERT_TRUE(mm.ok) << r.name;
        // The contact steps of a part at this size, as the cycles scale them.
        mm.m.step_min *= s;
        mm.m.step_max *= s;
        zfin_settings_get()->precision = r.precision;
        link_params lp = rough_link();
        lp.macro.approach_length = 2.0 * s;
        lp.macro.retract_length = 0.0;
        plist_owner path{plist_new(10, 1)};
        for (int i = 0; i < 3; ++i) {
            const vec3 p{2.0 * s * i, 0.0, s};
            ASSERT_GE(plist_append(path.get(), i, &p, 0, nullptr, 0), 0);
        }
        path->direction = 1;
        EXPECT_NEAR(zrough_clear_tolerance(), std::fmin(0.02, r.precision), 1e-15) << r.name;
        EXPECT_EQ(zrough_place_macros(path.get(), &lp, &mm.m, zrough_macros_open), zrough_macros_placed) << r.name;
        EXPECT_EQ(lp.macro.approach_kind == 2, r.straight) << r.name << ": kind " << lp.macro.approach_kind;
    }
}

TEST_F(Zrough, ClearMacrosKeepTheStartOfAClosedPath) {
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    link_params lp = rough_link();
    plist_owner path{plist_new(40, 1)};
    const double c[5][2] = {{-9.5, -9.5}, {9.5, -9.5}, {9.5, 9.5}, {-9.5, 9.5}, {-9.5, -9.5}};
    for (int i = 0; i < 5; ++i) {
        const vec3 p{c[i][0], c[i][1], 2.0};
        ASSERT_GE(plist_append(path.get(), i, &p, 0, nullptr, 0), 0);
    }
    path->direction = 1;
    EXPECT_EQ(zrough_place_macros(path.get(), &lp, &mm.m, zrough_macros_closed), zrough_macros_placed);
    EXPECT_EQ(path->points[0].x, -9.5);
    EXPECT_EQ(path->points[0].y, -9.5);
    EXPECT_EQ(lp.macro.approach_kind, 2);
    EXPECT_EQ(lp.macro.retract_kind, 2);
}

TEST_F(Zrough, PlungeOverTheModelStopsTheLevel) {
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    zfin_settings& s = *zfin_settings_get();
    s.finish_pass = 2;
    s.zustell_ok = 1;
    zrough_state_get()->plunge = pt2{0.0, 0.0};  // on top of the pyramid
    link_params lp = rough_link();
    plist_owner work{plist_new(100, 1)};
    // The move from the plunge point to the path start rises over the apex.
    plist_owner path{plist_new(4, 1)};
    const vec3 a{9.5, 0, 1.5}, b{9.5, 5, 1.5};
    (void)plist_append(path.get(), 0, &a, 0, nullptr, 0);
    (void)plist_append(path.get(), 5, &b, 0, nullptr, 0);
    const pt2 plunge{0.0, 0.0};
    testkit::nc_recorder rec;
    EXPECT_EQ(zrough_plunge_move(&plunge, path.get(), &lp, &mm.m, 0.0), 0);
    EXPECT_TRUE(rec.moves().empty());

    pkont3d_owner pk{pkont3d_new(8)};
    square_profile(pk.get(), 9.5, 1.5);
    EXPECT_EQ(zrough_level(work.get(), &lp, &mm.m, pk.get()), zrough_plunge_collides);
    int msgs = 0;
    for (const std::string& l : rec.log()) msgs += l.rfind("msg 3506,", 0) == 0;
    EXPECT_EQ(msgs, 1);
    EXPECT_EQ(s.zustell_ok, 1) << "no plunge ran";
}

TEST_F(Zrough, PlungeBesideTheModelIsEmittedAndPlungeOnceClearsTheSwitch) {
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    zfin_settings& s = *zfin_settings_get();
    s.finish_pass = 2;
    s.zustell_ok = 1;
    s.plunge_once = 1;
    zrough_state_get()->plunge = pt2{-9.0, -12.0};  // outside the model, beside the path start
    link_params lp = rough_link();
    plist_owner work{plist_new(100, 1)};
    pkont3d_owner pk{pkont3d_new(8)};
    square_profile(pk.get(), 9.5, 1.5);
    testkit::nc_recorder rec;
    EXPECT_EQ(zrough_level(work.get(), &lp, &mm.m, pk.get()), 0);
    EXPECT_EQ(s.zustell_ok, 0);
    EXPECT_FALSE(rec.moves().empty());
    bool at_plunge = false;
    for (const auto& mv : rec.moves()) at_plunge |= std::hypot(mv.p.x + 9.0, mv.p.y + 12.0) < 1e-6;
    EXPECT_TRUE(at_plunge);
}

plist_owner square_list(double h, double z, bool closed = true) {
    plist_owner l{plist_new(10, 1)};
    const double c[5][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}, {-h, -h}};
    for (int i = 0; i < (closed ? 5 : 4); ++i) {
        const vec3 p{c[i][0], c[i][1], z};
        (void)plist_append(l.get(), i, &p, 0, nullptr, 0);
    }
    return l;
}

TEST_F(Zrough, SpiralCompatibility) {
    const plist_owner upper = square_list(8.0, 3.0);
    struct compat_case {
        const char* name;
        plist_owner a;
        int chains;
        int expected;
    };
    compat_case cases[] = {
        {"compatible", square_list(7.0, 2.0), 1, 1},
        {"open", square_list(7.0, 2.0, false), 1, 0},
        {"same height", square_list(7.0, 3.0), 1, 0},
        {"above", square_list(7.0, 4.0), 1, 0},
        {"two chains", square_list(7.0, 2.0), 2, 0},
        {"too far apart", square_list(1.0, 2.0), 1, 0},
    };
    for (auto& k : cases)
        EXPECT_EQ(spiral_contours_compatible(k.a.get(), upper.get(), 0.4, k.chains), k.expected) << k.name;
    plist_owner empty{plist_new(4, 1)};
    EXPECT_EQ(spiral_contours_compatible(empty.get(), upper.get(), 1.0, 1), 0);
}

TEST_F(Zrough, CollisionChecksFindTheModelAndLogNoMessage) {
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    struct check_case {
        const char* name;
        double h, z, tolerance;
        int expected;
    } cases[] = {
        {"clear", 9.5, 2.0, 0.1, 1},
        {"inside the pyramid", 5.0, 2.0, 0.1, 0},
        // A negative tolerance counts positions within 7.5 above the rest height as colliding.
        {"strict tolerance", 9.5, 2.0, -7.5, 0},
    };
    spiral_markers_set(0);
    for (const auto& k : cases) {
        const plist_owner path = square_list(k.h, k.z);
        testkit::nc_recorder rec;
        EXPECT_EQ(path_collision_check(path.get(), &mm.m, k.tolerance), k.expected) << k.name;
        for (const std::string& l : rec.log()) EXPECT_NE(l.rfind("msg ", 0), 0u) << k.name << l;
    }
    spiral_markers_set(1);
    const vec3 a{-9.5, 0, 1.5}, b{9.5, 0, 1.5}, c{-9.5, -9.5, 1.5};
    EXPECT_EQ(segment_collision_check(&a, &b, &mm.m, 0.08), 0);
    EXPECT_EQ(segment_collision_check(&a, &c, &mm.m, 0.08), 1);
}

TEST_F(Zrough, EndAtPlungePointTestsTheFinalMove) {
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    link_params lp = rough_link();
    EXPECT_EQ(zrough_end_at_plunge_point(&lp, &mm.m), 0) << "no position yet";
    testkit::nc_recorder rec;
    pkont3d_owner pk{pkont3d_new(8)};
    square_profile(pk.get(), 9.5, 1.5);
    plist_owner work{plist_new(100, 1)};
    ASSERT_EQ(zrough_level(work.get(), &lp, &mm.m, pk.get()), 0);
    zrough_state_get()->plunge = pt2{-9.5, -12.0};
    EXPECT_EQ(zrough_end_at_plunge_point(&lp, &mm.m), 0);
    zrough_state_get()->plunge = pt2{0.0, 0.0};
    EXPECT_EQ(zrough_end_at_plunge_point(&lp, &mm.m), zrough_end_collides);
}

TEST_F(Zrough, StraightenKeepsOnlyTheEndsOfAStraightList) {
    struct straight_case {
        const char* name;
        double bump;
        int expected;
        int count;
    } cases[] = {{"straight", 0.0, 1, 2}, {"within tolerance", 0.005, 1, 2}, {"bent", 0.1, 0, 5}};
    for (const auto& k : cases) {
        plist_owner l{plist_new(8, 1)};
        for (int i = 0; i < 5; ++i) {
            const vec3 p{double(i), 0.0, i == 2 ? k.bump : 0.0};
            (void)plist_append(l.get(), i, &p, i == 4 ? pt_kind(pt_type::break_point, 0) : 0, nullptr, 0);
        }
        EXPECT_EQ(zrough_straighten(l.get(), 0.008), k.expected) << k.name;
        EXPECT_EQ(l->count, k.count) << k.name;
        if (k.expected == 1) { EXPECT_EQ(plist_type(l.get(), 1), pt_type::regular) << k.name; }
    }
}

TEST_F(Zrough, ChainToListAndSplitOfLongSegments) {
    chain c{};
    seg2 segs[3] = {{0, 0, 4, 0}, {4, 0, 4, 0}, {4, 0, 4, 3}};
    vec3 attrs[3] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    c.count = 3;
    c.segments = segs;
    c.attributes = attrs;
    plist_owner l{plist_new(4, 1)};
    ASSERT_EQ(zrough_chain_to_plist(&c, l.get(), 2.5), 0);
    ASSERT_EQ(l->count, 3) << "the zero-length segment adds nothing";
    EXPECT_EQ(l->params[2], 7.0);
    EXPECT_EQ(l->points[2].z, 2.5);
    EXPECT_EQ(l->vectors[2].x, 3.0);
    EXPECT_EQ(zrough_split_long_segments(0.0, l.get()), 0);
    ASSERT_EQ(zrough_split_long_segments(3.0, l.get()), 1);
    // 4 is split once, 3 is not longer than 3 + 1e-5.
    ASSERT_EQ(l->count, 4);
    EXPECT_EQ(l->points[1].x, 2.0);
    EXPECT_EQ(l->params[1], 2.0);
    EXPECT_EQ(l->vectors[1].x, 1.0);
}


// *XCOLL_CHECK on a contour that dips into the pyramid: "Koll:" goes to the error log and
// message 2002 out, the path is still emitted; with *XCOLL_STOP message 2003 and -3 instead.
TEST_F(Zrough, CollidingContourIsReportedOrStopsTheLevel) {
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    struct xcoll_case {
        const char* name;
        int check, stop;
        int result, msg2002, msg2003;
        bool emitted;
    } cases[] = {
        {"no check", 0, 0, 0, 0, 0, true},
        {"check", 1, 0, 0, 1, 0, true},
        {"check and stop", 1, 1, zrough_collision_stop, 0, 1, false},
    };
    for (const auto& k : cases) {
        zrough_level_reset();
        (void)link_state_reset();
        (void)error_reset();
        zfin_settings& s = *zfin_settings_get();
        s.xcoll_check = static_cast<std::int16_t>(k.check);
        s.xcoll_stop = static_cast<std::int16_t>(k.stop);
        link_params lp = rough_link();
        plist_owner work{plist_new(100, 1)};
        pkont3d_owner pk{pkont3d_new(8)};
        square_profile(pk.get(), 7.0, 2.0);
        testkit::nc_recorder rec;
        spiral_markers_set(0);
        EXPECT_EQ(zrough_level(work.get(), &lp, &mm.m, pk.get()), k.result) << k.name;
        spiral_markers_set(1);
        int m2002 = 0, m2003 = 0;
        for (const std::string& l : rec.log()) {
            m2002 += l.rfind("msg 2002,", 0) == 0;
            m2003 += l.rfind("msg 2003,", 0) == 0;
        }
        EXPECT_EQ(m2002, k.msg2002) << k.name;
        EXPECT_EQ(m2003, k.msg2003) << k.name;
        EXPECT_EQ(std::string(error_last_source()).rfind("Koll: ", 0) == 0, k.check != 0) << k.name;
        bool cut_at_level = false;
        for (const auto& mv : rec.moves()) cut_at_level |= std::fabs(mv.p.z - 2.0) < 1e-6;
        EXPECT_EQ(cut_at_level, k.emitted) << k.name;
    }
}

// A spiral from the square at z 3 down to the one at z 2 outside the pyramid: it starts at the
// last end point on the upper level, ends on the lower one, and never rises; with ramp 0 the
// height changes over the whole revolution, with a ramp it reaches the lower level early.
TEST_F(Zrough, SpiralDescendsFromTheHeldContourIntoTheNewLevel) {
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    struct spiral_case {
        const char* name;
        double ramp;
    } cases[] = {{"whole revolution", 0.0}, {"ramp of 4", 4.0}};
    for (const auto& k : cases) {
        plist_owner held = square_list(9.5, 3.0);
        plist_owner current = square_list(9.5, 2.0);
        (void)plist_param_by_length(held.get());
        (void)plist_param_by_length(current.get());
        plist_owner work{plist_new(100, 1)};
        const vec3 last{-9.5, -9.5, 3.0};
        ASSERT_EQ(spiral_between_levels(&mm.m, current.get(), held.get(), work.get(), &last, k.ramp), 1) << k.name;
        ASSERT_GE(work->count, 4) << k.name;
        EXPECT_NEAR(work->points[0].x, -9.5, 1e-9) << k.name;
        EXPECT_NEAR(work->points[0].y, -9.5, 1e-9) << k.name;
        EXPECT_NEAR(work->points[0].z, 3.0, 1e-6) << k.name;
        EXPECT_NEAR(work->points[work->count - 1].z, 2.0, 1e-6) << k.name;
        double length = 0.0;
        double at_ramp_end = 3.0;
        for (int i = 1; i < work->count; ++i) {
            const vec3& a = work->points[i - 1];
            const vec3& b = work->points[i];
            EXPECT_LE(b.z, a.z + 1e-9) << k.name << " " << i;
            EXPECT_NEAR(std::fmax(std::fabs(b.x), std::fabs(b.y)), 9.5, 1e-6) << k.name;
            length += std::hypot(b.x - a.x, b.y - a.y);
            // The lower contour's parameter comes from its nearest vertex (a corner here), so the
            // mean of the two parameters reaches the ramp length at twice the ramp.
            if (length <= 2.0 * k.ramp + 1.0) at_ramp_end = b.z;
        }
        if (k.ramp > 0.0) EXPECT_NEAR(at_ramp_end, 2.0, 1e-3) << k.name;
        else EXPECT_GT(work->points[work->count / 2].z, 2.2) << k.name;
    }
    plist_owner open = square_list(9.5, 2.0, false);
    plist_owner held = square_list(9.5, 3.0);
    plist_owner work{plist_new(10, 1)};
    const vec3 last{0, 0, 0};
    EXPECT_EQ(spiral_between_levels(&mm.m, open.get(), held.get(), work.get(), &last, 1.0), 0);
    EXPECT_EQ(work->count, 0);
}

// With *SPIRAL two compatible levels of one chain each: the upper square is cut as a plain
// pass, the lower one by the spiral that comes down from it, and the lower square waits for
// its closing pass. After the levels it is cut once, at its height, from where the spiral
// ended on along its contour over the closing length.
TEST_F(Zrough, LastSpiralLevelIsClosedAfterTheLevels) {
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    zfin_settings& s = *zfin_settings_get();
    s.spiral = 1;
    s.spiral_side = 1;
    s.vertzustel = 1.0;
    s.connect_factor = 1.5;
    s.step_max = 10.0;
    s.step_min = 0.01;
    s.lauf = 1;
    ASSERT_GE(zrough_alloc_lists(), 0);
    link_params lp = rough_link();
    lp.macro.approach_kind = 0;
    lp.macro.retract_kind = 0;
    plist_owner work{plist_new(100, 1)};
    testkit::nc_recorder rec;
    EXPECT_EQ(zrough_close_held_contour(&lp, &mm.m, 3.0), 0) << "nothing held yet";
    for (double z : {3.0, 2.0}) {
        pkont3d_owner pk{pkont3d_new(8)};
        square_profile(pk.get(), 9.5, z);
        ASSERT_EQ(zrough_level(work.get(), &lp, &mm.m, pk.get()), 0) << z;
    }
    // The cuts at the lower level: the spiral's ends where the level's contour starts.
    const auto level_cuts = [&](std::size_t from, std::size_t to) {
        std::vector<vec3> v;
        for (std::size_t i = from; i < to; ++i)
            if (rec.moves()[i].flag != 0 && rec.moves()[i].p.z == 2.0) v.push_back(rec.moves()[i].p);
        return v;
    };
    const std::size_t before = rec.moves().size();
    const std::vector<vec3> spiral = level_cuts(0, before);
    ASSERT_FALSE(spiral.empty());
    EXPECT_EQ(zrough_close_held_contour(&lp, &mm.m, 3.0), 1);
    const std::vector<vec3> closing = level_cuts(before, rec.moves().size());
    ASSERT_GE(closing.size(), 2u);
    EXPECT_NEAR(closing.front().x, spiral.back().x, 1e-9);
    EXPECT_NEAR(closing.front().y, spiral.back().y, 1e-9);
    double length = 0.0;
    for (std::size_t i = 0; i < closing.size(); ++i) {
        EXPECT_NEAR(std::fmax(std::fabs(closing[i].x), std::fabs(closing[i].y)), 9.5, 1e-9);
        if (i > 0) length += std::hypot(closing[i].x - closing[i - 1].x, closing[i].y - closing[i - 1].y);
    }
    EXPECT_NEAR(length, 3.0, 1e-6);
    EXPECT_EQ(zrough_close_held_contour(&lp, &mm.m, 3.0), 0) << "closed once";
    zrough_free_lists();
}

// A whole Z-level run over the pyramid read from "part.stl": every level is cut as a closed
// path at its height, with the safety plane above the model, and no move gouges the model.
TEST_F(Zrough, ControlRunCutsThePyramidLevelsWithoutGouges) {
    const auto tris = testkit::pyramid(8.0);
    std::vector<testkit::stl_facet> facets;
    for (const tri3& t : tris) {
        testkit::stl_facet f{};
        for (int i = 0; i < 3; ++i) f.v[i] = {t.v[i].x, t.v[i].y, t.v[i].z};
        facets.push_back(f);
    }
    testkit::write_file("part.stl", testkit::stl_binary_image(facets));
    // The control loads the geometry itself from *APPROX.
    tool_shape tool = testkit::make_tool(tool_type_ball, 2.0, 2.0);
    model m{};
    (void)model_init(&m, model_kind_triangles);
    m.tool = &tool;
    zfin_settings& s = *zfin_settings_get();
    s.boundary[0] = '\0';
    std::snprintf(s.approx.data(), s.approx.size(), "%s", "part.stl");
    s.oberfl = 8.0;
    s.tief = 0.0;
    s.vertzustel = 2.0;
    s.frradius = 2.0;
    s.grid_factor = 0.5;
    link_params lp = rough_link();
    lp.clearance_height = 15.0;
    testkit::nc_recorder rec;
    testing::internal::CaptureStderr();
    const int r = zfin_control(&lp, &m);
    const std::string err = testing::internal::GetCapturedStderr();
    model_free(&m);
    ASSERT_EQ(r, 0) << err;
    std::vector<double> heights;
    for (const auto& mv : rec.moves()) {
        if (mv.flag == 0 || mv.p.z > 8.0) continue;
        bool seen = false;
        for (double h : heights) seen |= std::fabs(h - mv.p.z) < 1e-6;
        if (!seen) heights.push_back(mv.p.z);
    }
    EXPECT_GE(heights.size(), 3u) << "cut moves at several levels";
    EXPECT_LT(worst_gouge(rec.moves(), tris, 2.0), 0.01);
}

}  // namespace
}  // namespace tarnwick
