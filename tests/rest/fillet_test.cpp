// Corner fillets: the geometry of a fillet arc, the contacted arc of a pline pair, the arcs in
// the contacts' plane along a V-valley and the horizontal arcs of a vertical inside corner,
// with rounding, the retry without rounding (1188) and the smoothing of the arc ends. Tool
// positions are checked against the triangles by brute force, never by the contact code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "cycle/base/alloc_fault.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/messages.h"
#include "geom/csys.h"
#include "geom/plist.h"
#include "paths/plist_chain.h"
#include "rest/curves/bicontact.h"
#include "rest/curves/fillet.h"
#include "rest/setup/rest_state.h"
#include "rest/setup/rest_setup.h"
#include "testkit/geom_kit.h"
#include "testkit/mesh_oracle.h"
#include "testkit/message_sink.h"
#include "testkit/pof_verify.h"
#include "testkit/testkit.h"
#include "testkit/ball_reach.h"
#include "testkit/tri_meshes.h"

namespace tw = tarnwick;
using testkit::make_tool;
using testkit::mesh_model;
using tw::vec3;

namespace {

using testkit::dist;

const double sin30 = 0.5;
const double fillet_cos30 = std::cos(std::numbers::pi / 6.0);
const double fillet_slope30 = std::tan(std::numbers::pi / 6.0);

using testkit::clearance;
using testkit::oracle_of;

// The reference ball of radius a resting in the V-valley (flanks at 30 degrees along y).
tw::bicontact_point fillet_valley_record(double y, double a) {
    tw::bicontact_point p{};
    p.centre = {0.0, y, a / fillet_cos30};
    p.first = {-a * sin30, y, fillet_slope30 * a * sin30};
    p.second = {a * sin30, y, fillet_slope30 * a * sin30};
    return p;
}

tw::bicontact_curve_owner fillet_valley_curve(double y0, double y1, double a) {
    tw::bicontact_curve_owner c{tw::bicontact_curve_new(4, 0)};
    for (double y = y0; y <= y1 + 1e-9; y += 1.0) {
        const tw::bicontact_point p = fillet_valley_record(y, a);
        EXPECT_EQ(tw::bicontact_curve_append(c.get(), &p), 1);
    }
    return c;
}

// An inside corner of two vertical walls (x = 0 and y = 0) of height h on a floor at z = 0.
std::vector<tw::tri3> fillet_wall_corner(double h = 20.0) {
    const double s = 20.0;
    const vec3 o{0, 0, 0}, x{s, 0, 0}, y{0, s, 0}, xy{s, s, 0}, z{0, 0, h}, xz{s, 0, h}, yz{0, s, h};
    return {tw::tri3{{o, x, xy}}, tw::tri3{{o, xy, y}},   // floor
            tw::tri3{{o, y, yz}}, tw::tri3{{o, yz, z}},   // wall x = 0
            tw::tri3{{o, z, xz}}, tw::tri3{{o, xz, x}}};  // wall y = 0
}

// The reference ball of radius a in the corner, from z_top down to a.
tw::bicontact_curve_owner corner_curve(double a, double z_top) {
    tw::bicontact_curve_owner c{tw::bicontact_curve_new(4, 0)};
    for (double z = z_top; z >= a - 1e-9; z -= 1.0) {
        tw::bicontact_point p{};
        p.centre = {a, a, z};
        p.first = {0, a, z};
        p.second = {a, 0, z};
        EXPECT_EQ(tw::bicontact_curve_append(c.get(), &p), 1);
    }
    return c;
}

TEST(FilletArc, Geometry) {
    struct arc_case {
        const char* name;
        vec3 centre, c1, c2;
        int horizontal;
        double r, spacing, sweep;
    };
    const double pi = std::numbers::pi;
    const tw::bicontact_point v = fillet_valley_record(0.0, 4.0);
    const arc_case cases[] = {
        {"valley, contacts' plane", v.centre, v.first, v.second, 0, 5.0, 0.5, pi / 3},
        {"corner, horizontal", {4, 4, 7}, {0, 4, 7}, {4, 0, 7}, 1, 3.5, 0.3, pi / 2},
        {"horizontal, the long way round", {4, 4, 7}, {0, 4, 7}, {4, 8, 7}, 1, 2.0, 0.25, 3 * pi / 2},
        {"tilted plane", {1, 2, 3}, {2, 2, 4}, {1, 3, 1}, 0, 1.5, 0.1, std::acos(-2.0 / std::sqrt(10.0))},
    };
    for (const arc_case& k : cases) {
        SCOPED_TRACE(k.name);
        tw::bicontact_point rec{k.c1, k.c2, k.centre};
        tw::plist_owner out{tw::plist_new(4, 1)};
        ASSERT_EQ(tw::fillet_arc(k.r, k.spacing, k.horizontal, &rec, out.get()), 1);
        ASSERT_GE(out->count, 2);
        const double l1 = dist(k.c1, k.centre), l2 = dist(k.c2, k.centre);
        const vec3 t{(k.c1.x - k.centre.x) / l1, (k.c1.y - k.centre.y) / l1, (k.c1.z - k.centre.z) / l1};
        const vec3 u{(k.c2.x - k.centre.x) / l2, (k.c2.y - k.centre.y) / l2, (k.c2.z - k.centre.z) / l2};
        const vec3 start{k.centre.x + k.r * t.x, k.centre.y + k.r * t.y, k.centre.z + k.r * t.z};
        const vec3 end{k.centre.x + k.r * u.x, k.centre.y + k.r * u.y, k.centre.z + k.r * u.z};
        EXPECT_NEAR(dist(out->points[0], start), 0.0, 1e-9);
        EXPECT_NEAR(dist(out->points[out->count - 1], end), 0.0, 1e-9);
        EXPECT_NEAR(out->params[0], 0.0, 1e-12);
        EXPECT_NEAR(out->params[out->count - 1], k.r * k.sweep, 1e-9);
        for (int i = 0; i < out->count; ++i) {
            const vec3& p = out->points[i];
            const vec3& w = out->vectors[i];
            EXPECT_NEAR(dist(p, k.centre), k.r, 1e-9) << i;
            // The second vector is the inward unit direction.
            EXPECT_NEAR(std::hypot(w.x, w.y, w.z), 1.0, 1e-9) << i;
            EXPECT_NEAR(dist({p.x + k.r * w.x, p.y + k.r * w.y, p.z + k.r * w.z}, k.centre), 0.0, 1e-9) << i;
            EXPECT_EQ(out->kinds[i], 1) << i;
            EXPECT_EQ(out->marks[i], 1) << i;
            if (k.horizontal != 0) {
                EXPECT_NEAR(p.z, k.centre.z, 1e-9) << i;
            }
            if (i > 0) {
                EXPECT_GT(out->params[i], out->params[i - 1]) << i;
                EXPECT_LE(out->params[i] - out->params[i - 1], k.spacing + 1e-9) << i;
                // Arc length along the sweep: the chord never exceeds it.
                EXPECT_LE(dist(p, out->points[i - 1]), out->params[i] - out->params[i - 1] + 1e-9) << i;
            }
        }
    }
}

TEST(FilletArc, DegenerateRecords) {
    struct bad_case {
        const char* name;
        vec3 centre, c1, c2;
        int horizontal;
        double r, spacing;
    };
    const bad_case cases[] = {
        {"contact on the centre", {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, 0, 1.0, 0.1},
        {"opposite contacts, no plane", {0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, 0, 1.0, 0.1},
        {"vertical contact, horizontal arc", {0, 0, 0}, {0, 0, -1}, {1, 0, 0}, 1, 1.0, 0.1},
        {"zero radius", {0, 0, 0}, {-1, 0, -1}, {1, 0, -1}, 0, 0.0, 0.1},
        {"zero spacing", {0, 0, 0}, {-1, 0, -1}, {1, 0, -1}, 0, 1.0, 0.0},
        {"negative radius", {0, 0, 0}, {-1, 0, -1}, {1, 0, -1}, 0, -1.0, 0.1},
    };
    for (const bad_case& k : cases) {
        tw::bicontact_point rec{k.c1, k.c2, k.centre};
        tw::plist_owner out{tw::plist_new(4, 1)};
        const vec3 p{9, 9, 9};
        (void)tw::plist_append(out.get(), 0.0, &p, 1, &p, 1);
        EXPECT_EQ(tw::fillet_arc(k.r, k.spacing, k.horizontal, &rec, out.get()), -1) << k.name;
        EXPECT_EQ(out->count, 0) << k.name;
    }
}

// Two plines along the valley at radius a - R from the reference centre, in the directions of
// the contacts (pline 0 towards contact 2), with the centres as second vectors.
struct valley_plines {
    tw::plist_owner p0{tw::plist_new(8, 1)}, p1{tw::plist_new(8, 1)};
    valley_plines(double a, double r_cut, double centre_z) {
        for (int i = 0; i <= 4; ++i) {
            const tw::bicontact_point rec = fillet_valley_record(-2.0 + i, a);
            const vec3 c{rec.centre.x, rec.centre.y, centre_z};
            const double f = (a - r_cut) / a;
            const vec3 q0{c.x + f * (rec.second.x - rec.centre.x), c.y, c.z + f * (rec.second.z - rec.centre.z)};
            const vec3 q1{c.x + f * (rec.first.x - rec.centre.x), c.y, c.z + f * (rec.first.z - rec.centre.z)};
            EXPECT_GE(tw::plist_append(p0.get(), i, &q0, 1, &c, 1), 0);
            EXPECT_GE(tw::plist_append(p1.get(), i, &q1, 1, &c, 1), 0);
        }
    }
};

class FilletOnValley : public ::testing::Test {
protected:
    static constexpr double a = 4.0, r_cut = 1.0;
    std::vector<tw::tri3> tris = testkit::v_groove(fillet_slope30);
    testkit::stl_mesh oracle = oracle_of(tris);
    mesh_model mm{tris, make_tool(tw::tool_type_ball, r_cut, r_cut)};
    // The lowest centre height of the cutter in the valley.
    const double bottom_z = r_cut / fillet_cos30;

    void SetUp() override { ASSERT_TRUE(mm.ok); }

    void expect_no_gouge(const tw::point_list* p, const char* what) {
        for (int i = 0; i < p->count; ++i)
            EXPECT_GE(clearance(oracle, p->points[i]), r_cut - 1e-3) << what << " point " << i;
    }
};

TEST_F(FilletOnValley, ArcAtPlineParameter) {
    valley_plines pl(a, r_cut, a / fillet_cos30);
    tw::plist_owner out{tw::plist_new(8, 1)};
    ASSERT_EQ(tw::fillet_arc_at(out.get(), &mm.m, pl.p0.get(), pl.p1.get(), 1.5, a - r_cut + 2.0, 0), 1);
    ASSERT_GT(out->count, 3);
    double low = 1e9;
    for (int i = 0; i < out->count; ++i) {
        EXPECT_NEAR(out->points[i].y, -0.5, 1e-9) << i;
        EXPECT_NEAR(dist(out->vectors[i], {0, -0.5, a / fillet_cos30}), 0.0, 1e-9) << i;
        EXPECT_LE(std::fabs(out->points[i].x), (a - r_cut) * sin30 + 1e-3) << i;
        low = std::min(low, out->points[i].z);
    }
    expect_no_gouge(out.get(), "arc");
    EXPECT_NEAR(low, bottom_z, 0.05);

    // A centre just above the valley bottom: the contacted arc dives to it, no arc.
    valley_plines low_pl(a, r_cut, bottom_z + 0.1);
    ASSERT_EQ(tw::fillet_arc_at(out.get(), &mm.m, low_pl.p0.get(), low_pl.p1.get(), 1.0, 2.0, 0), 1);
    EXPECT_EQ(out->count, 0);
    // Outside the plines.
    EXPECT_EQ(tw::fillet_arc_at(out.get(), &mm.m, pl.p0.get(), pl.p1.get(), 9.0, 3.0, 0), -1);
}

TEST_F(FilletOnValley, PathBFillsTheValleyBand) {
    // The lowest arc point: the cutter on the valley bottom for a depth that reaches it; a
    // fillet radius of 0.5 lifts the 120-degree V there by 0.5 (1 / sin 60 - 1); a shallow
    // arc stays free below its centre.
    const double lifted = bottom_z + 0.5 * (1.0 / fillet_cos30 - 1.0);
    const double free_low = a / fillet_cos30 - (a - r_cut + 0.3);
    struct b_case {
        const char* name;
        double d;
        int smooth;
        double fillet;
        double low, low_tol;
    };
    const b_case cases[] = {
        {"plain", 2.0, 0, 0.0, bottom_z, 0.05},
        {"rounded", 2.0, 0, 0.5, lifted, 0.02},
        {"smoothed", 2.0, 1, 0.0, bottom_z, 0.05},
        {"shallow", 0.3, 0, 0.0, free_low, 0.02},
    };
    for (const b_case& k : cases) {
        SCOPED_TRACE(k.name);
        tw::bicontact_curve_owner curve = fillet_valley_curve(-4.0, 4.0, a);
        const double z_before = curve->points[3].centre.z;
        tw::plist_chain_owner out{tw::plist_chain_new(4, 0, 0)};
        testkit::message_sink sink;
        ASSERT_EQ(tw::fillet_path_b(&mm.m, out.get(), curve.get(), a, k.d, 1.0, k.smooth, k.fillet, 0), 1);
        EXPECT_EQ(curve->count, 9);  // the zone is left as it was
        EXPECT_EQ(curve->points[3].centre.z, z_before);
        EXPECT_TRUE(sink.lines().empty()) << sink.lines().front();
        ASSERT_GE(out->count, 7);
        double y_lo = 1e9, y_hi = -1e9;
        for (int n = 0; n < out->count; ++n) {
            const tw::point_list* arc = out->items[n];
            ASSERT_GT(arc->count, 2) << n;
            expect_no_gouge(arc, "arc");
            const vec3 c = arc->vectors[0];
            double low = 1e9;
            for (int i = 0; i < arc->count; ++i) {
                EXPECT_NEAR(dist(arc->vectors[i], c), 0.0, 1e-12) << n << " " << i;
                EXPECT_NEAR(arc->points[i].y, c.y, 1e-6) << n << " " << i;
                if (k.smooth == 0) {
                    EXPECT_LE(std::fabs(arc->points[i].x), (a - r_cut) * sin30 + 1e-3) << n << " " << i;
                }
                if (i > 0) {
                    EXPECT_GT(arc->params[i], arc->params[i - 1]) << n << " " << i;
                }
                low = std::min(low, arc->points[i].z);
            }
            EXPECT_NEAR(low, k.low, k.low_tol) << n;
            if (k.smooth != 0) {
                EXPECT_LT(arc->params[0], 0.0) << n;  // the start was prolonged
            }
            // Inserted at the front: later arcs first.
            if (n > 0) {
                EXPECT_LT(c.y, out->items[n - 1]->vectors[0].y) << n;
            }
            y_lo = std::min(y_lo, c.y);
            y_hi = std::max(y_hi, c.y);
        }
        EXPECT_NEAR(y_lo, -4.0, 0.5);
        EXPECT_NEAR(y_hi, 4.0, 0.5);
    }
}

TEST_F(FilletOnValley, RoundingThatCannotBeRealizedIsRetriedWithout) {
    tw::bicontact_curve_owner curve = fillet_valley_curve(-2.0, 2.0, a);
    tw::plist_chain_owner plain{tw::plist_chain_new(4, 0, 0)};
    ASSERT_EQ(tw::fillet_path_b(&mm.m, plain.get(), curve.get(), a, 2.0, 1.0, 0, 0.0, 0), 1);
    ASSERT_GT(plain->count, 0);
    // The contacted arcs come within about 3.5 of their centres: a fillet radius of 5 cannot
    // be rolled inside them.
    tw::plist_chain_owner out{tw::plist_chain_new(4, 0, 0)};
    testkit::message_sink sink;
    ASSERT_EQ(tw::fillet_path_b(&mm.m, out.get(), curve.get(), a, 2.0, 1.0, 0, 5.0, 0), 1);
    EXPECT_EQ(sink.lines(), std::vector<std::string>{"1188,0"});
    ASSERT_EQ(out->count, plain->count);
    for (int n = 0; n < out->count; ++n) {
        ASSERT_EQ(out->items[n]->count, plain->items[n]->count) << n;
        for (int i = 0; i < out->items[n]->count; ++i)
            EXPECT_EQ(dist(out->items[n]->points[i], plain->items[n]->points[i]), 0.0) << n << " " << i;
    }
}

TEST_F(FilletOnValley, EndSwitchContinuesDownAtTheEnd) {
    // With the end switch the curve gets a copy of its last point dropped to the cutter's
    // resting height there, so the last arcs turn about lower centres; the zone stays as it was.
    tw::bicontact_curve_owner curve = fillet_valley_curve(-2.0, 2.0, a);
    tw::plist_chain_owner plain{tw::plist_chain_new(4, 0, 0)}, ended{tw::plist_chain_new(4, 0, 0)};
    ASSERT_EQ(tw::fillet_path_b(&mm.m, plain.get(), curve.get(), a, 2.0, 1.0, 0, 0.0, 0), 1);
    ASSERT_EQ(tw::fillet_path_b(&mm.m, ended.get(), curve.get(), a, 2.0, 1.0, 0, 0.0, 1), 1);
    EXPECT_EQ(curve->count, 5);
    EXPECT_GT(ended->count, plain->count);
    double lowest_centre = 1e9;
    for (int n = 0; n < ended->count; ++n) {
        expect_no_gouge(ended->items[n], "arc");
        lowest_centre = std::min(lowest_centre, ended->items[n]->vectors[0].z);
    }
    EXPECT_LT(lowest_centre, a / fillet_cos30 - 0.5);
    for (int n = 0; n < plain->count; ++n) EXPECT_NEAR(plain->items[n]->vectors[0].z, a / fillet_cos30, 1e-9) << n;
}

TEST_F(FilletOnValley, EmptyCurveAndBadStep) {
    tw::bicontact_curve_owner empty{tw::bicontact_curve_new(4, 0)};
    tw::plist_chain_owner out{tw::plist_chain_new(4, 0, 0)};
    EXPECT_EQ(tw::fillet_path_b(&mm.m, out.get(), empty.get(), a, 2.0, 1.0, 0, 0.0, 0), 0);
    EXPECT_EQ(tw::fillet_path_a(&mm.m, out.get(), empty.get(), a, 0.5, 1.0, 0, 0, 0.0, -1000.0), 0);
    // A step that does not advance would never leave the corner.
    tw::bicontact_curve_owner curve = fillet_valley_curve(-1.0, 1.0, a);
    EXPECT_EQ(tw::fillet_path_b(&mm.m, out.get(), curve.get(), a, 2.0, 0.0, 0, 0.0, 0), -1);
    EXPECT_EQ(out->count, 0);
}

class FilletInCorner : public ::testing::Test {
protected:
    static constexpr double a = 4.0, r_cut = 1.0, depth = 0.5;
    std::vector<tw::tri3> tris = fillet_wall_corner();
    testkit::stl_mesh oracle = oracle_of(tris);
    mesh_model mm{tris, make_tool(tw::tool_type_ball, r_cut, r_cut)};

    void SetUp() override { ASSERT_TRUE(mm.ok); }
    void TearDown() override { tw::fillet_relmode_set(0); }
};

TEST_F(FilletInCorner, LevelArcsFromTheTopDown) {
    struct a_case {
        const char* name;
        int steep, relmode;
        double fillet;
        int arcs;
        double z_low, z_high;
    };
    // The curve runs from z 12 down to 4; levels from the lowest contact (4) below the top
    // (12 + R - c). Steep: not ending high, so copies go below the lowest level down to the
    // floor height under it. Height limit: at most 1.1 a above the lowest level.
    const a_case cases[] = {
        {"levels", 0, 0, 0.0, 8, 4.0, 11.0},
        {"height limit", 0, 1, 0.0, 5, 4.0, 8.0},
        {"steep", 1, 0, 0.0, 10, 2.0, 11.0},
        {"rounded", 0, 0, 1.0, 8, 4.0, 11.0},
    };
    for (const a_case& k : cases) {
        SCOPED_TRACE(k.name);
        tw::fillet_relmode_set(k.relmode);
        tw::bicontact_curve_owner curve = corner_curve(a, 12.0);
        tw::plist_chain_owner out{tw::plist_chain_new(4, 0, 0)};
        testkit::message_sink sink;
        ASSERT_EQ(tw::fillet_path_a(&mm.m, out.get(), curve.get(), a, depth, 1.0, 0, k.steep, k.fillet, -1000.0), 1);
        EXPECT_TRUE(sink.lines().empty());
        ASSERT_EQ(out->count, k.arcs);
        EXPECT_NEAR(out->items[0]->points[0].z, k.z_low, 1e-9);
        EXPECT_NEAR(out->items[out->count - 1]->points[0].z, k.z_high, 1e-9);
        for (int n = 0; n < out->count; ++n) {
            const tw::point_list* arc = out->items[n];
            ASSERT_GT(arc->count, 3) << n;
            const vec3 c = arc->vectors[0];
            EXPECT_NEAR(c.x, a, 1e-12);
            EXPECT_NEAR(c.y, a, 1e-12);
            // Pushed back from the walls at both ends: along x = R at the start, y = R at the end.
            EXPECT_NEAR(arc->points[0].x, r_cut, 1e-3) << n;
            EXPECT_NEAR(arc->points[0].y, a, 1e-3) << n;
            EXPECT_NEAR(arc->points[arc->count - 1].y, r_cut, 1e-3) << n;
            for (int i = 0; i < arc->count; ++i) {
                const vec3& p = arc->points[i];
                EXPECT_NEAR(p.z, c.z, 1e-9) << n << " " << i;
                EXPECT_NEAR(dist(arc->vectors[i], c), 0.0, 1e-12) << n << " " << i;
                EXPECT_GE(clearance(oracle, p), r_cut - 1e-3) << n << " " << i;
                EXPECT_LE(dist(p, c), a - r_cut + depth + 1e-9) << n << " " << i;
            }
            if (n > 0) {
                EXPECT_NEAR(c.z - out->items[n - 1]->vectors[0].z, 1.0, 1e-9) << n;
            }
        }
    }
}

TEST_F(FilletInCorner, RoundingMovesTheJunctionsInwards) {
    tw::bicontact_curve_owner curve = corner_curve(a, 6.0);
    tw::plist_chain_owner plain{tw::plist_chain_new(4, 0, 0)}, rounded{tw::plist_chain_new(4, 0, 0)};
    ASSERT_EQ(tw::fillet_path_a(&mm.m, plain.get(), curve.get(), a, depth, 1.0, 0, 0, 0.0, -1000.0), 1);
    ASSERT_EQ(tw::fillet_path_a(&mm.m, rounded.get(), curve.get(), a, depth, 1.0, 0, 0, 2.0, -1000.0), 1);
    ASSERT_EQ(rounded->count, plain->count);
    ASSERT_GT(rounded->count, 0);
    for (int n = 0; n < rounded->count; ++n) {
        const tw::point_list* r = rounded->items[n];
        const tw::point_list* p = plain->items[n];
        const vec3 c = r->vectors[0];
        double moved = 0.0;
        for (int i = 0; i < r->count; ++i) {
            vec3 g{};
            ASSERT_GE(tw::plist_eval(p, r->params[i], &g), 0);
            EXPECT_LE(dist(r->points[i], c), dist(g, c) + 1e-6) << n << " " << i;
            moved = std::max(moved, dist(g, c) - dist(r->points[i], c));
        }
        // Where the straight runs along the walls meet the arc (turns of about 31 degrees), a
        // radius of 2 moves the path by some hundredths towards the centre.
        EXPECT_GT(moved, 0.02) << n;
    }
}

TEST_F(FilletInCorner, SwitchesExtendAndSmooth) {
    struct switch_case {
        const char* name;
        int extend, steep, smooth;
        int arcs;
        double z_low;
    };
    // Tangential extension: the curve's end moves a further a down its direction and back up
    // onto the floor (centre z = R), so the levels start there.
    const switch_case cases[] = {
        {"extension, steep", 1, 1, 0, 11, 1.0},
        {"extension ignored when ending high", 1, 0, 0, 8, 4.0},
        {"smoothed ends", 0, 0, 1, 8, 4.0},
    };
    for (const switch_case& k : cases) {
        SCOPED_TRACE(k.name);
        tw::fillet_extend_set(k.extend);
        tw::bicontact_curve_owner curve = corner_curve(a, 12.0);
        tw::plist_chain_owner out{tw::plist_chain_new(4, 0, 0)};
        const int r = tw::fillet_path_a(&mm.m, out.get(), curve.get(), a, depth, 1.0, k.smooth, k.steep, 0.0, -1000.0);
        tw::fillet_extend_set(0);
        ASSERT_EQ(r, 1);
        ASSERT_EQ(out->count, k.arcs);
        EXPECT_NEAR(out->items[0]->points[0].z, k.z_low, 1e-6);
        for (int n = 0; n < out->count; ++n) {
            const tw::point_list* arc = out->items[n];
            for (int i = 0; i < arc->count; ++i) {
                EXPECT_GE(clearance(oracle, arc->points[i]), r_cut - 1e-3) << n << " " << i;
                EXPECT_NEAR(arc->points[i].z, arc->vectors[i].z, 1e-9) << n << " " << i;
                if (i > 0) {
                    EXPECT_GT(arc->params[i], arc->params[i - 1]) << n << " " << i;
                }
            }
            if (k.smooth != 0) {
                // Prolonged before x = R along the wall side and bent in towards the centre.
                EXPECT_LT(arc->params[0], 0.0) << n;
                EXPECT_GT(arc->points[0].y, a) << n;
                EXPECT_GT(arc->points[arc->count - 1].x, a) << n;
            }
        }
    }
}

TEST_F(FilletInCorner, EndCheckSkipsArcsAboveTheWalls) {
    // Walls 8 high: arcs above z 8 meet nothing. With a depth, arcs are skipped until the
    // first one that moved at both ends; without a depth every level gets its arc.
    std::vector<tw::tri3> low_walls = fillet_wall_corner(8.0);
    mesh_model low{low_walls, make_tool(tw::tool_type_ball, r_cut, r_cut)};
    ASSERT_TRUE(low.ok);
    struct check_case {
        double depth;
        int arcs;
    };
    for (const check_case k : {check_case{depth, 5}, check_case{0.0, 8}}) {
        tw::bicontact_curve_owner curve = corner_curve(a, 12.0);
        tw::plist_chain_owner out{tw::plist_chain_new(4, 0, 0)};
        ASSERT_EQ(tw::fillet_path_a(&low.m, out.get(), curve.get(), a, k.depth, 1.0, 0, 0, 0.0, -1000.0), 1);
        ASSERT_EQ(out->count, k.arcs) << k.depth;
        EXPECT_NEAR(out->items[out->count - 1]->points[0].z, 12.0 - (8 - k.arcs) - 1.0, 1e-9) << k.depth;
    }
}

TEST_F(FilletInCorner, CurveWithoutLevelsGetsAPointBelowAndOneMoreTry) {
    // One point: no level lies below its top. A copy a - 0.25 lower gives levels from there.
    tw::bicontact_curve_owner curve = corner_curve(a, 12.0);
    curve->count = 1;
    tw::plist_chain_owner out{tw::plist_chain_new(4, 0, 0)};
    ASSERT_EQ(tw::fillet_path_a(&mm.m, out.get(), curve.get(), a, depth, 1.0, 0, 0, 0.0, -1000.0), 1);
    ASSERT_EQ(out->count, 4);
    EXPECT_NEAR(out->items[0]->points[0].z, 12.0 - a + 0.25, 1e-9);
    EXPECT_EQ(curve->count, 1);
}

// The rest set-up hands *EXTEND_TANG and *ZH_RELMODE to the fillet code on every run, replacing
// whatever an earlier run left: the level arcs after a set-up equal those with the switches set
// directly, and each keyword changes them.
TEST_F(FilletInCorner, SwitchesComeFromTheRestSetUp) {
    auto arcs = [&]() {
        tw::bicontact_curve_owner curve = corner_curve(a, 12.0);
        tw::plist_chain_owner out{tw::plist_chain_new(4, 0, 0)};
        EXPECT_EQ(tw::fillet_path_a(&mm.m, out.get(), curve.get(), a, depth, 1.0, 0, 1, 0.0, -1000.0), 1);
        return out->count;
    };
    struct keywords {
        int extend, relmode;
    };
    testkit::scratch_dir dir;
    int counts[2][2] = {};
    for (const keywords k : {keywords{1, 0}, keywords{0, 1}, keywords{1, 1}, keywords{0, 0}}) {
        SCOPED_TRACE(testing::Message() << "extend " << k.extend << " relmode " << k.relmode);
        tw::fillet_extend_set(1 - k.extend);
        tw::fillet_relmode_set(1 - k.relmode);
        tw::g_cfg_block = tw::cfg_block_record{};
        tw::g_cfg_block.extend_tang = static_cast<std::int16_t>(k.extend);
        tw::g_cfg_block.zh_relmode = static_cast<std::int16_t>(k.relmode);
        ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
        const int after_setup = arcs();
        tw::fillet_extend_set(k.extend);
        tw::fillet_relmode_set(k.relmode);
        EXPECT_EQ(after_setup, arcs());
        counts[k.extend][k.relmode] = after_setup;
    }
    EXPECT_NE(counts[1][0], counts[0][0]);
    EXPECT_NE(counts[0][1], counts[0][0]);
    tw::fillet_extend_set(0);
    tw::g_cfg_block = tw::cfg_block_record{};
    tw::comp_scale = 1.0;
    tw::csys_scale_by(1.0);
}

TEST_F(FilletInCorner, CancelledContact) {
    // A contact failure of an arc ends the level variant with its code and the other variant
    // without error.
    tw::bicontact_curve_owner curve = corner_curve(a, 8.0);
    tw::plist_chain_owner out{tw::plist_chain_new(4, 0, 0)};
    (void)tw::cancel_poll_set([] { return 1; });
    const int ra = tw::fillet_path_a(&mm.m, out.get(), curve.get(), a, depth, 1.0, 0, 0, 0.0, -1000.0);
    const int rb = tw::fillet_path_b(&mm.m, out.get(), curve.get(), a, depth, 1.0, 0, 0.0, 0);
    (void)tw::cancel_poll_set(nullptr);
    EXPECT_EQ(ra, -2);
    EXPECT_EQ(rb, 1);
    EXPECT_EQ(out->count, 0);
}

TEST_F(FilletInCorner, NoMemoryAnywhere) {
    // Every allocation in turn fails: the fillets give -1 (or end without error where a contact
    // could not be made), never a crash or a leak, and the out set holds only whole arcs.
    tw::bicontact_curve_owner curve = corner_curve(a, 7.0);
    int failed[2] = {0, 0};
    for (int nth = 1; nth <= 80; ++nth) {
        for (const int variant : {0, 1}) {
            tw::plist_chain_owner out{tw::plist_chain_new(4, 0, 0)};
            ASSERT_TRUE(out);
            tw::alloc_fault_arm(nth);
            const int r = variant == 0
                              ? tw::fillet_path_a(&mm.m, out.get(), curve.get(), a, depth, 1.0, 1, 0, 1.0, -1000.0)
                              : tw::fillet_path_b(&mm.m, out.get(), curve.get(), a, depth, 1.0, 1, 1.0, 1);
            tw::alloc_fault_arm(0, 0);
            EXPECT_TRUE(r == 1 || r == -1) << nth << " " << variant << " " << r;
            failed[variant] += r == -1 ? 1 : 0;
            for (int n = 0; n < out->count; ++n) {
                EXPECT_GT(out->items[n]->count, 0) << nth << " " << variant;
            }
        }
    }
    EXPECT_GT(failed[0], 0);
    EXPECT_GT(failed[1], 0);
    EXPECT_EQ(curve->count, 4);
}

TEST(Fillet, AppendBelow) {
    tw::bicontact_curve_owner c{tw::bicontact_curve_new(2, 1)};
    EXPECT_EQ(tw::curve_append_below(c.get(), 4.0, 1.0, 0.0), -1);
    const tw::bicontact_point p{{0, 4, 10}, {4, 0, 10}, {4, 4, 10}};
    ASSERT_EQ(tw::bicontact_curve_append(c.get(), &p), 1);
    // The larger of the height and z - a + corner / 2 (10 - 4 + 0.5).
    ASSERT_EQ(tw::curve_append_below(c.get(), 4.0, 1.0, 2.0), 1);
    ASSERT_EQ(tw::curve_append_below(c.get(), 4.0, 1.0, 5.0), 1);
    ASSERT_EQ(c->count, 3);
    EXPECT_DOUBLE_EQ(c->points[1].centre.z, 6.5);
    EXPECT_DOUBLE_EQ(c->points[2].centre.z, 5.0);
    // The contacts move with the centre.
    EXPECT_DOUBLE_EQ(c->points[2].first.z, 5.0);
    EXPECT_DOUBLE_EQ(c->points[2].second.x, 4.0);
}

TEST_F(FilletInCorner, ContactsUnderTheirCentresGiveNoArcs) {
    tw::bicontact_curve_owner curve{tw::bicontact_curve_new(4, 0)};
    for (double z = 8.0; z >= 4.0; z -= 1.0) {
        const tw::bicontact_point p{{a, a, z - 1.0}, {0, a, z}, {a, a, z}};
        ASSERT_EQ(tw::bicontact_curve_append(curve.get(), &p), 1);
    }
    tw::plist_chain_owner out{tw::plist_chain_new(4, 0, 0)};
    EXPECT_EQ(tw::fillet_path_a(&mm.m, out.get(), curve.get(), a, depth, 1.0, 0, 0, 0.0, -1000.0), 0);
    EXPECT_EQ(out->count, 0);
}

TEST(Fillet, SmoothingProfileAndPlineStepping) {
    // The end arcs bend in by s (1 - sqrt(1 - q^2)) at q = phi / phi_max.
    EXPECT_DOUBLE_EQ(tw::rounding_offset(0.5, 0.0, 0.3), 0.0);
    EXPECT_DOUBLE_EQ(tw::rounding_offset(0.5, 0.3, 0.3), 0.5);
    EXPECT_NEAR(tw::rounding_offset(0.5, 0.15, 0.3), 0.5 * (1.0 - std::sqrt(0.75)), 1e-12);
    EXPECT_DOUBLE_EQ(tw::rounding_offset(0.5, 0.1, 0.0), 0.0);

    // A pline with points 1, 1 and 2 apart, numbered 0..3.
    tw::plist_owner pl{tw::plist_new(4, 1)};
    const vec3 pts[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}};
    for (int i = 0; i < 4; ++i) ASSERT_GE(tw::plist_append(pl.get(), i, &pts[i], 1, &pts[i], 1), 0);
    struct step_case {
        double t, c, expect;
    };
    const step_case cases[] = {{0.0, 1.0, 1.0}, {0.5, 1.0, 1.5}, {2.0, 1.0, 2.5}, {1.5, 1.5, 2.5}, {2.5, 5.0, 3.0}};
    for (const step_case& k : cases)
        EXPECT_NEAR(tw::pline_param_after(pl.get(), k.t, k.c), k.expect, 1e-12) << k.t << " " << k.c;
}

// The arcs of both variants smoothed inside the fillet are the plain arcs of the same run,
// each smoothed by itself: no end arc of one arc reaches the next. Step 1 gives the smoothing
// radius 1 / 2 for a = 4 and a cutter of radius 1.
void expect_smoothed_alone(const tw::plist_chain* plain, const tw::plist_chain* smoothed, tw::model* m, int horizontal) {
    ASSERT_GT(plain->count, 1);
    ASSERT_EQ(smoothed->count, plain->count);
    for (int n = 0; n < plain->count; ++n) {
        const tw::point_list* want_from = plain->items[n];
        tw::plist_owner alone{tw::plist_new(want_from->count, 1)};
        ASSERT_EQ(tw::plist_copy(alone.get(), want_from), 1) << n;
        const vec3 centre = want_from->vectors[0];
        ASSERT_EQ(tw::fillet_smooth_ends(alone.get(), &centre, 0.5, m, horizontal), 1) << n;
        const tw::point_list* got = smoothed->items[n];
        ASSERT_GT(got->count, want_from->count) << n;
        ASSERT_EQ(got->count, alone->count) << n;
        for (int i = 0; i < got->count; ++i) {
            EXPECT_EQ(dist(got->points[i], alone->points[i]), 0.0) << n << " " << i;
            EXPECT_EQ(got->params[i], alone->params[i]) << n << " " << i;
            EXPECT_EQ(dist(got->vectors[i], alone->vectors[i]), 0.0) << n << " " << i;
        }
    }
}

TEST_F(FilletOnValley, SmoothedArcsAreThePlainArcsSmoothedAlone) {
    tw::bicontact_curve_owner curve = fillet_valley_curve(-4.0, 4.0, a);
    tw::plist_chain_owner plain{tw::plist_chain_new(4, 0, 0)}, smoothed{tw::plist_chain_new(4, 0, 0)};
    ASSERT_EQ(tw::fillet_path_b(&mm.m, plain.get(), curve.get(), a, 2.0, 1.0, 0, 0.0, 0), 1);
    ASSERT_EQ(tw::fillet_path_b(&mm.m, smoothed.get(), curve.get(), a, 2.0, 1.0, 1, 0.0, 0), 1);
    expect_smoothed_alone(plain.get(), smoothed.get(), &mm.m, 0);
}

TEST_F(FilletInCorner, SmoothedArcsAreThePlainArcsSmoothedAlone) {
    tw::bicontact_curve_owner curve = corner_curve(a, 12.0);
    tw::plist_chain_owner plain{tw::plist_chain_new(4, 0, 0)}, smoothed{tw::plist_chain_new(4, 0, 0)};
    ASSERT_EQ(tw::fillet_path_a(&mm.m, plain.get(), curve.get(), a, depth, 1.0, 0, 0, 0.0, -1000.0), 1);
    ASSERT_EQ(tw::fillet_path_a(&mm.m, smoothed.get(), curve.get(), a, depth, 1.0, 1, 0, 0.0, -1000.0), 1);
    expect_smoothed_alone(plain.get(), smoothed.get(), &mm.m, 1);
}

}  // namespace

// A ball's arc swept towards a wall that leans out over the floor: the contact along the arc's
// rays touches the sphere to the lean and leaves the shank in the wall, so those points slide
// back towards the centre until the whole tool stands clear (a radius in front of the wall's
// top edge). Before a vertical wall the arc is the sphere's contact as before.
TEST(FilletLean, ArcContactKeepsTheShankOutOfTheWall) {
    struct lean_case {
        const char* name;
        std::vector<tw::tri3> tris;
        double y_front;  // the nearest clear y of the tool axis at the arc's height
    };
    const vec3 f0{-20, 0, 0}, f1{20, 0, 0}, f2{20, 20, 0}, f3{-20, 20, 0}, w0{-20, 0, 20}, w1{20, 0, 20};
    const lean_case cases[] = {
        {"leaning wall", testkit::leaning_wall(), 3.0},
        {"vertical wall",
         {tw::tri3{{f0, f1, f2}}, tw::tri3{{f0, f2, f3}}, tw::tri3{{f0, f1, w1}}, tw::tri3{{f0, w1, w0}}},
         1.0},
    };
    for (const lean_case& k : cases) {
        SCOPED_TRACE(k.name);
        mesh_model mm{k.tris, make_tool(tw::tool_type_ball, 1.0, 1.0)};
        ASSERT_TRUE(mm.ok);
        mm.m.step_min = 0.01;
        mm.m.step_max = 0.25;
        const testkit::ball_reach oracle(k.tris, 1.0);
        // A horizontal arc at the height of a ball on the floor, about a centre 4 in front of
        // the wall, sweeping through the direction of the wall.
        const vec3 c{0, 4, 1};
        tw::bicontact_point rec{{c.x - 1, c.y - 1, c.z}, {c.x + 1, c.y - 1, c.z}, c};
        tw::plist_owner arc{tw::plist_new(64, 1)};
        ASSERT_EQ(tw::fillet_arc(3.5, mm.m.step_max, 1, &rec, arc.get()), 1);
        ASSERT_EQ(tw::arc_contact(arc.get(), &c, 3.5, 1, &mm.m), 1);
        ASSERT_GT(arc->count, 5);
        double y_low = 1e9;
        for (int i = 0; i < arc->count; ++i) {
            const vec3& p = arc->points[i];
            EXPECT_TRUE(oracle.within(p, 1e-6)) << i << " " << p.y;
            y_low = std::min(y_low, p.y);
        }
        EXPECT_NEAR(y_low, k.y_front, 2e-3);
    }
}
