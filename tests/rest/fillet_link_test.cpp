// The safety of fillet arcs and of the links between the paths of a zone: an arc contacted near
// the top of a wall, where the ray back to its centre meets nothing but a long floor beyond the
// centre, keeps its points on their side of the centre; the straight link test of the zone
// emitter finds the links that would cut into the model, and the sorted set emission reaches
// a run over the clearance plane where its straight link would cut. Positions are checked against the
// triangles by brute force, never by the contact code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "cycle/base/comp_scale.h"
#include "geom/link_params.h"
#include "geom/plist.h"
#include "paths/link_state.h"
#include "paths/plist_chain.h"
#include "rest/curves/bicontact.h"
#include "rest/curves/fillet.h"
#include "rest/zones/zone_parallel.h"
#include "testkit/geom_kit.h"
#include "testkit/mesh_oracle.h"
#include "testkit/nc_recorder.h"
#include "testkit/pof_verify.h"
#include "testkit/tri_meshes.h"

namespace tw = tarnwick;
using testkit::make_tool;
using testkit::mesh_model;
using tw::vec3;

namespace {

using testkit::dist;
using testkit::clearance;
using testkit::oracle_of;

void quad(std::vector<tw::tri3>* out, vec3 a, vec3 b, vec3 c, vec3 d) {
    out->push_back(tw::tri3{{a, b, c}});
    out->push_back(tw::tri3{{a, c, d}});
}

// The edge of a pocket: a rim at z = 3 for x < 0, a vertical wall x = 0 down to the floor z = 0,
// and the floor reaching far out to x = 100, each face two long triangles along y.
std::vector<tw::tri3> pocket_edge() {
    std::vector<tw::tri3> t;
    quad(&t, {-10, -10, 3}, {0, -10, 3}, {0, 10, 3}, {-10, 10, 3});
    quad(&t, {0, -10, 0}, {0, 10, 0}, {0, 10, 3}, {0, -10, 3});
    quad(&t, {0, -10, 0}, {100, -10, 0}, {100, 10, 0}, {0, 10, 0});
    return t;
}

}  // namespace

// The reference ball (a = 4) rests in the corner of wall and floor; arcs of radius 3 about its
// centre run from the wall's direction upwards past the rim's edge. Their rays back to the
// centre meet nothing near the arc; beyond the centre they slope down onto the far floor, whose
// two triangles are both contacts far behind the search start. Those must not count: every
// contacted point stays within the arc's radius of the centre, on its own side, clear of the
// model.
TEST(FilletArcContact, FarFloorBeyondTheCentreDoesNotPullTheArc) {
    const double a = 4.0, r_cut = 1.0, r1 = a - r_cut;
    const std::vector<tw::tri3> tris = pocket_edge();
    const testkit::stl_mesh oracle = oracle_of(tris);
    mesh_model mm{tris, make_tool(tw::tool_type_ball, r_cut, r_cut)};
    ASSERT_TRUE(mm.ok);
    mm.m.step_max = 0.5;
    mm.m.step_min = 0.01;
    const vec3 centre{a, 0.0, a};
    struct sweep {
        const char* name;
        double from_deg, to_deg;  // above the horizontal towards the wall
    };
    const sweep sweeps[] = {{"just above the horizontal", 2.0, 12.0}, {"steeper", 5.0, 40.0}};
    for (const sweep& k : sweeps) {
        SCOPED_TRACE(k.name);
        auto dir = [](double deg) {
            const double t = deg * std::numbers::pi / 180.0;
            return vec3{-std::cos(t), 0.0, std::sin(t)};
        };
        tw::bicontact_point rec{};
        rec.centre = centre;
        const vec3 u0 = dir(k.from_deg), u1 = dir(k.to_deg);
        rec.first = {centre.x + u0.x, centre.y, centre.z + u0.z};
        rec.second = {centre.x + u1.x, centre.y, centre.z + u1.z};
        tw::plist_owner arc{tw::plist_new(64, 1)};
        ASSERT_EQ(tw::fillet_arc(r1, 0.1, 0, &rec, arc.get()), 1);
        ASSERT_GE(tw::arc_contact(arc.get(), &centre, r1, 0, &mm.m), 0);
        ASSERT_GT(arc->count, 1);
        for (int i = 0; i < arc->count; ++i) {
            const vec3& p = arc->points[i];
            EXPECT_LE(dist(p, centre), r1 + 1e-6) << i;
            // On the wall's side of the centre, not pulled out over the floor.
            EXPECT_LT(p.x, centre.x) << i;
            EXPECT_GE(clearance(oracle, p), r_cut - 1e-3) << i;
        }
    }
}

// A smoothed fillet arc in the corner whose end runs out over the rim: the end arcs stay close
// to the arc and clear of the model.
TEST(FilletArcContact, SmoothedEndOverTheRimStaysNearTheArc) {
    const double a = 4.0, r_cut = 1.0, r1 = a - r_cut + 0.5;
    const std::vector<tw::tri3> tris = pocket_edge();
    const testkit::stl_mesh oracle = oracle_of(tris);
    mesh_model mm{tris, make_tool(tw::tool_type_ball, r_cut, r_cut)};
    ASSERT_TRUE(mm.ok);
    mm.m.step_max = 0.5;
    mm.m.step_min = 0.01;
    // Centre high enough that the arc's wall end reaches above the rim.
    const vec3 centre{a, 0.0, 2.5};
    tw::bicontact_point rec{};
    rec.centre = centre;
    rec.first = {centre.x, 0.0, centre.z - 1.0};   // down to the floor
    rec.second = {centre.x - 1.0, 0.0, centre.z};  // across to the wall
    tw::plist_owner arc{tw::plist_new(256, 1)};
    ASSERT_EQ(tw::fillet_arc(r1, mm.m.step_max, 0, &rec, arc.get()), 1);
    ASSERT_GE(tw::arc_contact(arc.get(), &centre, r1, 0, &mm.m), 0);
    ASSERT_EQ(tw::fillet_smooth_ends(arc.get(), &centre, 0.5, &mm.m, 0), 1);
    ASSERT_GT(arc->count, 2);
    for (int i = 0; i < arc->count; ++i) {
        const vec3& p = arc->points[i];
        EXPECT_LE(dist(p, centre), r1 + 1e-6) << i;
        EXPECT_GE(clearance(oracle, p), r_cut - 1e-3) << i;
        if (i > 0) {
            EXPECT_LT(dist(p, arc->points[i - 1]), 1.0) << i;
        }
    }
}

// The straight link test of the zone emitter: on a ridge a link over the crest between the
// two flanks cuts into it, one along a flank or across a valley does not, whatever the
// direction it is run in.
TEST(ZoneLinkTest, FindsLinksThatCut) {
    const double r_cut = 1.0;
    const double slope = std::tan(std::numbers::pi / 6.0);
    const double offset = r_cut / std::cos(std::numbers::pi / 6.0);  // centre above a flank
    struct link_case {
        const char* name;
        bool ridge;  // else the V-groove
        vec3 a, b;
        int gouges;
    };
    // Centres resting on the flanks: ridge z = 3 - slope |x| + offset, groove z = slope |x| +
    // offset (no fall, no cap).
    auto on_ridge = [&](double x, double y) { return vec3{x, y, 3.0 - slope * std::fabs(x) + offset}; };
    auto in_groove = [&](double x, double y) { return vec3{x, y, slope * std::fabs(x) + offset}; };
    const link_case cases[] = {
        {"over the crest", true, on_ridge(-2.0, 0.0), on_ridge(2.0, 1.0), 1},
        {"along a flank", true, on_ridge(2.0, -2.0), on_ridge(3.0, 2.0), 0},
        {"lifted over the crest", true, vec3{-2.0, 0.0, 3.0 + offset + 0.1}, vec3{2.0, 1.0, 3.0 + offset + 0.1}, 0},
        {"across the valley", false, in_groove(-2.0, 0.0), in_groove(2.0, 1.0), 0},
        {"down into the valley floor", false, in_groove(-2.0, 0.0), vec3{0.0, 0.0, offset - 0.2}, 1},
        // Shorter than the samples' spacing, yet cutting at its middle.
        {"a short plunge into a flank", true, on_ridge(2.0, 0.0), vec3{2.0, 0.0, on_ridge(2.0, 0.0).z - 0.05}, 1},
    };
    for (const link_case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<tw::tri3> tris =
            k.ridge ? testkit::ridge(slope, 0.0, 100.0) : testkit::v_groove(slope);
        mesh_model mm{tris, make_tool(tw::tool_type_ball, r_cut, r_cut)};
        ASSERT_TRUE(mm.ok);
        mm.m.step_max = 0.5;
        mm.m.step_min = 0.01;
        EXPECT_EQ(tw::zone_link_gouges(&mm.m, &k.a, &k.b), k.gouges);
        EXPECT_EQ(tw::zone_link_gouges(&mm.m, &k.b, &k.a), k.gouges);
    }
    mesh_model mm{testkit::v_groove(slope), make_tool(tw::tool_type_ball, r_cut, r_cut)};
    const vec3 p = in_groove(1.0, 0.0);
    EXPECT_EQ(tw::zone_link_gouges(&mm.m, &p, &p), 0);
    EXPECT_EQ(tw::zone_link_gouges(nullptr, &p, &p), 0);
}

// A ridge of 30-degree flanks (crest z 3) with a ball of radius 1 whose centre rests on a
// flank at on_ridge(x).
struct ridge_links {
    double r_cut = 1.0;
    double slope = std::tan(std::numbers::pi / 6.0);
    double offset = r_cut / std::cos(std::numbers::pi / 6.0);
    mesh_model mm{testkit::ridge(slope, 0.0, 100.0), make_tool(tw::tool_type_ball, r_cut, r_cut)};
    ridge_links() {
        mm.m.step_max = 0.5;
        mm.m.step_min = 0.01;
    }
    [[nodiscard]] vec3 on_ridge(double x) const { return vec3{x, 0.0, 3.0 - slope * std::fabs(x) + offset}; }
};

// A path's links are direct when shorter than the link distance, a length of the path's own
// (computation) lengths at any computation scale: a break 4 wide across the crest counts as a
// cutting link within a link distance of 5 and not within one of 3, whatever the scale, so a
// job gives the same links at a thousand times its scale.
TEST(ZoneLinkTest, DirectLinkReachIsInPathLengthsAtAnyScale) {
    const ridge_links ridge;
    ASSERT_TRUE(ridge.mm.ok);
    auto on_ridge = [&ridge](double x) { return ridge.on_ridge(x); };
    const mesh_model& mm = ridge.mm;
    // Two runs on the two flanks, a break between them.
    tw::plist_owner path{tw::plist_new(5, 1)};
    ASSERT_TRUE(path);
    const vec3 pts[] = {on_ridge(-3.0), on_ridge(-2.0), on_ridge(0.0), on_ridge(2.0), on_ridge(3.0)};
    for (int i = 0; i < 5; ++i) ASSERT_GE(tw::plist_append(path.get(), i, &pts[i], 1, nullptr, 0), 0);
    tw::plist_set_type(path.get(), 2, tw::pt_type::break_point);
    (void)tw::link_state_reset();
    for (const double scale : {1.0, 0.001, 1000.0}) {
        SCOPED_TRACE(scale);
        tw::comp_scale = scale;
        EXPECT_TRUE(tw::plist_links_gouge(&mm.m, path.get(), 5.0));
        EXPECT_FALSE(tw::plist_links_gouge(&mm.m, path.get(), 3.0));
    }
    tw::comp_scale = 1.0;
}

// The sorted set emission links a run straight to the last position when it starts within the
// link distance. Two runs along the ridge, the second starting 4 across from the first's end:
// on the far flank the straight link would cut through the crest, and the run is reached over
// the clearance plane; on the same flank the link stays straight and low. Every move handed
// out, sampled along its segment, stays clear of the ridge.
TEST(SortedSetLinks, StraightLinkThatWouldCutGoesOverTheClearancePlane) {
    const double r_cut = 1.0;
    const double slope = std::tan(std::numbers::pi / 6.0);
    const double offset = r_cut / std::cos(std::numbers::pi / 6.0);
    const double clearance_z = 20.0;
    auto on_ridge = [&](double x, double y) { return vec3{x, y, 3.0 - slope * std::fabs(x) + offset}; };
    struct link_case {
        const char* name;
        double second_x;  // of the second run; the first runs along x = -2
        bool lifted;
    };
    const link_case cases[] = {{"across the crest", 2.0, true}, {"along the same flank", -4.0, false}};
    const std::vector<tw::tri3> tris = testkit::ridge(slope, 0.0, 100.0);
    const testkit::stl_mesh oracle = oracle_of(tris);
    for (const link_case& k : cases) {
        SCOPED_TRACE(k.name);
        testkit::nc_recorder rec;
        tw::link_run_start();
        (void)tw::link_state_reset();
        mesh_model mm{tris, make_tool(tw::tool_type_ball, r_cut, r_cut)};
        ASSERT_TRUE(mm.ok);
        mm.m.step_max = 0.5;
        mm.m.step_min = 0.01;
        tw::link_params lp{};
        lp.link_distance = 10.0;
        lp.clearance_height = clearance_z;
        lp.link_mode = 1;
        tw::plist_set_owner set{tw::plist_set_new(2)};
        auto run = [&](double x, double y0, double y1) {
            tw::plist_owner l{tw::plist_new(16, 1)};
            for (int i = 0; i <= 8; ++i) {
                const vec3 p = on_ridge(x, y0 + (y1 - y0) * i / 8.0);
                (void)tw::plist_append(l.get(), i, &p, tw::pt_kind(tw::pt_type::regular, 0), nullptr, 0);
            }
            return l;
        };
        const auto first = run(-2.0, -4.0, 4.0);
        const auto second = run(k.second_x, 4.0, -4.0);
        ASSERT_EQ(tw::plist_set_add(set.get(), first.get()), 1);
        ASSERT_EQ(tw::plist_set_add(set.get(), second.get()), 1);
        ASSERT_EQ(tw::plist_set_emit_parallel(set.get(), &lp, &mm.m), 1);

        const auto& moves = rec.moves();
        const vec3 end_a = on_ridge(-2.0, 4.0), start_b = on_ridge(k.second_x, 4.0);
        std::size_t ia = moves.size(), ib = moves.size();
        for (std::size_t i = 0; i < moves.size(); ++i) {
            if (ia == moves.size() && dist(moves[i].p, end_a) < 1e-6) ia = i;
            if (ia < i && ib == moves.size() && dist(moves[i].p, start_b) < 1e-6) ib = i;
        }
        ASSERT_LT(ib, moves.size()) << "both runs go out";
        double top = end_a.z;
        for (std::size_t i = ia; i <= ib; ++i) top = std::max(top, moves[i].p.z);
        EXPECT_EQ(top >= clearance_z - 1e-6, k.lifted) << "highest link position " << top;
        for (std::size_t i = 1; i < moves.size(); ++i) {
            const vec3 a = moves[i - 1].p, b = moves[i].p;
            const int n = std::max(1, static_cast<int>(std::ceil(dist(a, b) / 0.05)));
            for (int s = 0; s <= n; ++s) {
                const double t = static_cast<double>(s) / n;
                const vec3 p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
                ASSERT_GE(clearance(oracle, p), r_cut - 1e-3) << "move " << i << " at " << p.x << " " << p.y << " " << p.z;
            }
        }
    }
}

// The links tested are the ones the emitter makes. Two runs on the two flanks of a ridge with,
// between them, a lone point high above the crest: the emitter never reaches a point that has a
// break right after it, so the tool goes straight from one flank to the other through the
// crest, and that link cuts, although both links to the lone point pass above the ridge. A
// deleted point between the flanks without a break is passed over inside one run: the move is
// no link at all (the cutting-move check owns it).
TEST(ZoneLinkTest, LinksAreTheOnesTheEmitterMakes) {
    const ridge_links ridge;
    ASSERT_TRUE(ridge.mm.ok);
    auto on_ridge = [&ridge](double x) { return ridge.on_ridge(x); };
    const mesh_model& mm = ridge.mm;
    const vec3 above{0.0, 0.0, 3.0 + ridge.offset + 0.5};
    const vec3 gap{0.0, 0.0, 0.0};  // a break's own position is never written
    struct path_case {
        const char* name;
        std::vector<vec3> points;
        std::vector<tw::pt_type> types;
        bool gouges;
    };
    using tw::pt_type;
    const pt_type r = pt_type::regular, b = pt_type::break_point, d = pt_type::deleted;
    const path_case cases[] = {
        {"a lone point between breaks is passed over",
         {on_ridge(-3.0), on_ridge(-2.0), gap, above, gap, on_ridge(2.0), on_ridge(3.0)},
         {r, r, b, r, b, r, r},
         true},
        {"a run through the lifted point links over the crest",
         {on_ridge(-3.0), on_ridge(-2.0), gap, above, on_ridge(2.0), on_ridge(3.0)},
         {r, r, b, r, r, r},
         false},
        {"a deleted point inside a run makes no link",
         {on_ridge(-3.0), on_ridge(-2.0), above, on_ridge(2.0), on_ridge(3.0)},
         {r, r, d, r, r},
         false},
        {"a deleted last point leaves the link from the point before it",
         {on_ridge(-3.0), on_ridge(-2.0), above, gap, on_ridge(2.0), on_ridge(3.0)},
         {r, r, d, b, r, r},
         true},
    };
    for (const path_case& k : cases) {
        SCOPED_TRACE(k.name);
        tw::plist_owner path{tw::plist_new(static_cast<std::int32_t>(k.points.size()), 1)};
        ASSERT_TRUE(path);
        for (std::size_t i = 0; i < k.points.size(); ++i)
            ASSERT_GE(tw::plist_append(path.get(), static_cast<double>(i), &k.points[i], 1, nullptr, 0), 0);
        for (std::size_t i = 0; i < k.types.size(); ++i)
            tw::plist_set_type(path.get(), static_cast<std::int32_t>(i), k.types[i]);
        (void)tw::link_state_reset();
        EXPECT_EQ(tw::plist_links_gouge(&mm.m, path.get(), 10.0), k.gouges);
    }
}
