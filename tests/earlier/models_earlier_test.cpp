// The earlier release's models and contact data: the corner change that retypes a cutter of
// radius 0 by the plain rule, no model grid without a slope, the tool sections without the
// taper widening, the holder limit and the reach segment, profiles made monotone in x only,
// the STL form test of the first 84 bytes, no plane events from the triangle files and no STL
// case when any model is loaded, the guide
// intervals without the minimum length or the distance test, every short run of a holder
// zone filled, the nearest model point among the model's own triangles, and the flat
// cutter's horizontal edge contact at the axis point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contact/drop_query.h"
#include "contact/holder_check.h"
#include "contact/holder_data.h"
#include "curves/pcurve.h"
#include "geom/planeinfo_event.h"
#include "geom/holder_geom.h"
#include "models/boundary.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "models/model_load.h"
#include "models/stl.h"
#include "models/tool_profile.h"
#include "models/tool_shape.h"
#include "testkit/bnd_text.h"
#include "testkit/holder_geoms.h"
#include "testkit/model_files.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"
#include "testkit/typed_paths.h"

namespace tarnwick {
namespace {

TEST(EarlierToolShape, CornerChangeOfAZeroRadiusUsesThePlainRule) {
    // Radius 0, corner 1 taken to 0: radius and corner agree, which the plain rule calls a ball
    // (the current release makes it flat).
    tool_shape t = testkit::make_tool(tool_type_torus, 0.0, 1.0);
    model m{};
    (void)model_init(&m, model_kind_triangles);
    m.tool = &t;
    tool_add_corner(&m, -1.0);
    EXPECT_EQ(t.corner, 0.0);
    EXPECT_EQ(t.type, tool_type_ball);
}

TEST(EarlierModelGrid, NoGridWithoutASlope) {
    testkit::mesh_model mm({tri3{{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}}}, testkit::make_tool(tool_type_ball, 1, 1));
    ASSERT_TRUE(mm.ok);
    EXPECT_EQ(model_grid_new(&mm.m, 10.0, 0.0), nullptr);
    EXPECT_EQ(model_grid_new(&mm.m, 10.0, -5e-6), nullptr);
    bucket_grid_owner sloped{model_grid_new(&mm.m, 10.0, 0.001)};
    EXPECT_NE(sloped, nullptr);
}

// The sample cutter without its head.
holder_geom sample_geom() {
    holder_geom g = ::testkit::sample_holder_geom();
    g.z4 = g.d3 = g.z5 = g.dmax = 0;
    return g;
}

TEST(EarlierToolProfile, ShankIsNeitherWidenedNorHeldBelowTheHolder) {
    holder_geom g = sample_geom();
    g.taper_angle = 5;
    // A holder that starts at 30, below z1 = 40.
    tool_profile_owner holder(tool_profile_new(4));
    ASSERT_EQ(tool_profile_add(holder.get(), seg2{0, 30, 10, 30}, tool_profile_type_holder), 1);
    ASSERT_EQ(tool_profile_add_shank(holder.get(), g, 6.0, 1), holder.get());
    ASSERT_EQ(holder->count, 3);
    EXPECT_EQ(holder->segments[0].x1, 3) << "half the diameter, not widened for the taper";
    EXPECT_EQ(holder->segments[1].y2, 40) << "up to z1, past the holder's start";
    EXPECT_EQ(holder->segments[2].x1, 4);
    EXPECT_EQ(holder->segments[2].y1, 40);
}

TEST(EarlierToolProfile, OffsetSectionHasNoReachSegment) {
    holder_geom g = sample_geom();
    tool_profile_owner s(tool_profile_offset_section(g, 1.0));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->count, 2);
    EXPECT_EQ(s->segments[0].x1, 2.5);
    EXPECT_EQ(s->segments[0].y1, 21);
}

TEST(EarlierToolProfile, MonotoneRaisesOnlyX) {
    pt2 pts[] = {{0, 0}, {2, 1}, {1, 3}, {3, 2}};
    pcurve_owner c(pcurve_new(pts, 4, 'p'));
    ASSERT_TRUE(c);
    EXPECT_EQ(pcurve_make_monotone(c.get()), 1);
    EXPECT_EQ(pts[2].x, 2);
    EXPECT_EQ(pts[3].y, 2);
    EXPECT_EQ(pcurve_make_monotone(c.get()), 0);
}

TEST(EarlierStl, FormTestReadsTheHeaderLengthAndLooksForSolidAlone) {
    testkit::scratch_dir dir;
    struct sniff_case {
        const char* name;
        std::string bytes;
        int binary;
    };
    const std::string padding(100, ' ');
    for (const sniff_case& c : {
             sniff_case{"ascii", "solid a\nfacet normal 0 0 1\n", 0},
             sniff_case{"binary_header_named_solid", std::string("solid a\0\0\0\0", 11), 0},
             sniff_case{"words_beyond_84", "solid a" + padding + "facet normal", 0},
             sniff_case{"no_solid", "facet normal 0 0 1\n", 1},
         }) {
        testkit::write_file("f.stl", c.bytes);
        EXPECT_EQ(stl_is_binary("f.stl"), c.binary) << c.name;
    }
}

TEST(EarlierModelLoad, AnyLoaderHasNoStlCase) {
    testkit::scratch_dir dir;
    testkit::write_file("part.stl",
                        "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                        "endloop\nendfacet\nendsolid a\n");
    tool_shape t = testkit::make_tool(tool_type_ball, 1, 1);
    model m{};
    (void)model_init(&m, model_kind_triangles);
    m.tool = &t;
    EXPECT_LT(model_load_any(&m, "part.stl", 0, 0), 0) << "the group loaders do not read STL";
    model_free(&m);
    model direct{};
    (void)model_init(&direct, model_kind_triangles);
    direct.tool = &t;
    EXPECT_EQ(model_load(&direct, "part.stl"), 0) << "the plain loader still does";
    model_free(&direct);
}

int g_plane_events = 0;
int count_event(const planeinfo_event*) {
    ++g_plane_events;
    return 1;
}

TEST(EarlierModelLoad, TriangleFilesSendNoPlaneEvents) {
    testkit::scratch_dir dir;
    constexpr std::uint16_t face = 8;  // the flag of a face's first record
    testkit::write_file("p.3df", testkit::tri_v1_image({
                                     testkit::tri_triangle(face, {0, 0, 5}, {1, 0, 5}, {0, 1, 5}),
                                     testkit::tri_triangle(face, {6, 0, 1}, {7, 0, 1}, {6, 1, 1}),
                                 }));
    tool_shape t = testkit::make_tool(tool_type_ball, 1, 1);
    g_plane_events = 0;
    (void)planeinfo_context_set(count_event);
    for (const bool any : {false, true}) {
        model m{};
        (void)model_init(&m, model_kind_triangles);
        m.tool = &t;
        EXPECT_EQ(any ? model_load_any(&m, "p.3df", 0, 0) : model_load(&m, "p.3df"), 0) << any;
        EXPECT_EQ(m.tris != nullptr ? m.tris->count : 0, 2) << any;
        model_free(&m);
    }
    planeinfo_context_clear();
    EXPECT_EQ(g_plane_events, 0);
}

struct guide_case {
    const char* name;
    double x0, y0, x1, y1;
    double from, to;
};

TEST(EarlierBoundaryIntervals, ShortAndHuggingPiecesAreKept) {
    testkit::scratch_dir dir;
    testkit::write_file("b.bnd", testkit::bnd_block(1, testkit::bnd_square(0, 0, 10)));
    boundary_owner b(boundary_read("b.bnd", 0.0, 0.0));
    ASSERT_NE(b, nullptr);
    for (const guide_case& c : {
             guide_case{"piece_shorter_than_0.002", -5, 5, 0.0015, 5, 5, 5.0015},
             guide_case{"one_crossing_piece_hugging_the_contour", 9.999995, -5, 9.999995, 5, 5, 10},
         }) {
        const vec3 a{c.x0, c.y0, 0}, e{c.x1, c.y1, 0};
        pcurve_owner g(pcurve_from_points(&a, &e));
        ASSERT_EQ(boundary_cut_intervals(b.get(), g.get()), 1) << c.name;
        EXPECT_NEAR(b->intervals[0].from, c.from, 1e-9) << c.name;
        EXPECT_NEAR(b->intervals[0].to, c.to, 1e-9) << c.name;
    }
}

TEST(EarlierHolderZones, EveryShortRunIsFilled) {
    struct zone_case {
        const char* name;
        const char* before;
        const char* after;
    };
    for (const zone_case& c : {
             zone_case{"short_runs_without_marks", "..B..B..............", "MMBMMB.............."},
             zone_case{"first_run_not_beside_a_mark", "..B..M..............", "MMBMMM.............."},
             zone_case{"long_runs_stay", "M.........M.........", "M.........M........."},
         }) {
        plist_owner p = testkit::typed_path(c.before);
        holder_zone_fill(p.get(), 2.5);
        EXPECT_EQ(testkit::types_of(p.get()), c.after) << c.name;
    }
}

TEST(EarlierNearestPoint, OnlyTheModelsOwnTriangles) {
    const tool_shape ball = testkit::make_tool(tool_type_ball, 1, 1);
    testkit::mesh_model far({tri3{{{100, 100, 0}, {101, 100, 0}, {100, 101, 0}}}}, ball);
    testkit::mesh_model near({tri3{{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}}}, ball);
    ASSERT_TRUE(far.ok && near.ok);
    ASSERT_EQ(model_copy_parts3(&far.m, &near.m), 1);
    vec3 out{};
    EXPECT_EQ(model_grid_nearest(&far.m, vec3{1, 1, 0.5}, 1.0, &out), 1) << "the part is not searched";
    EXPECT_EQ(model_grid_nearest(&near.m, vec3{1, 1, 0.5}, 1.0, &out), 0);
}

TEST(EarlierDrop, FlatCutterMeetsAHorizontalEdgeAtTheAxisPoint) {
    // Horizontal edges at z = 0 under a flat bottom of radius 2 that misses the face: the
    // contact is the axis point, not the edge's nearest point (1, 0).
    drop_query q{};
    q.tri = tri3{{{1, -1, 0}, {1, 1, 0}, {2, 0, 0}}};
    q.pos = {0.0, 0.0, 100.0};
    q.height = -1e9;
    q.radius = 2.0;
    q.dir = {0.0, 0.0, -1.0};
    ASSERT_EQ(cyl_drop_triangle(&q), 1);
    EXPECT_EQ(q.kind, 2);
    EXPECT_EQ(q.height, 0.0);
    EXPECT_EQ(q.contact.x, 0.0);
    EXPECT_EQ(q.contact.y, 0.0);
    EXPECT_EQ(q.contact.z, 0.0);
}

}  // namespace
}  // namespace tarnwick
