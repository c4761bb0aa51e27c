// The model contact dispatch on triangle-list models: free-point marking with and without
// boundary refinement, the drop at a point over the model and its parts, models loaded from
// files and the plane direction helper.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "contact/model_contact.h"
#include "contact/tool_contact.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "testkit/model_files.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

using testkit::make_tool;
using testkit::mesh_model;

using testkit::up_facet;

// Points along x at the given height, parameter = x, up axes.
plist_owner contact_line_path(const std::vector<double>& xs, double z) {
    plist_owner p{plist_new(static_cast<std::int32_t>(xs.size()), 1)};
    const vec3 up{0, 0, 1};
    for (const double x : xs) {
        const vec3 pt{x, 0.0, z};
        (void)plist_append(p.get(), x, &pt, 0, &up, 0);
    }
    return p;
}

TEST(FreePoints, AllFreeMarksEveryPointAndAllObstructedNone) {
    mesh_model mm(testkit::inclined_plane(0.0), make_tool(tool_type_ball, 1.0, 0));
    struct row {
        const char* name;
        double z;
        int result;
    };
    for (const row& w : {row{"above", 5.0, 1}, row{"below", -2.0, 0}}) {
        plist_owner p = contact_line_path({-4, -2, 0, 2, 4}, w.z);
        plist_set_type(p.get(), 2, pt_type::break_point);
        ASSERT_EQ(path_mark_free_points(p.get(), &mm.m, 0, 1), w.result) << w.name;
        for (int i = 0; i < p->count; ++i) {
            const bool free_or_break = w.result == 1 || i == 2;
            EXPECT_EQ(plist_type(p.get(), i),
                      free_or_break ? pt_type::break_point : pt_type::regular)
                << w.name << " " << i;
            EXPECT_EQ(p->points[i].z, w.z);
        }
    }
}

TEST(FreePoints, RefineInsertsOnePointAtTheBoundaryOnTheObstructedSide) {
    // The plane covers x <= 0 only; a ball of radius 1 at centre height -0.5 touches it
    // while x < 1 (its edge at x = 0 lies within the radius).
    mesh_model mm(testkit::height_mesh(-10, -10, 0, 10, 2, [](double, double) { return 0.0; }),
                  make_tool(tool_type_ball, 1.0, 0));
    mm.m.step_min = 0.01;
    for (const int refine : {0, 1}) {
        plist_owner p = contact_line_path({-3, -1.5, 0, 1.5, 3}, -0.5);
        ASSERT_EQ(path_mark_free_points(p.get(), &mm.m, refine, 1), 1);
        ASSERT_EQ(p->count, refine != 0 ? 6 : 5);
        int free_points = 0;
        for (int i = 0; i < p->count; ++i)
            free_points += plist_type(p.get(), i) == pt_type::break_point ? 1 : 0;
        EXPECT_EQ(free_points, 2);
        if (refine == 0) continue;
        // The new point sits between 0 and 1.5, obstructed, within step_min of x = 1.
        const vec3& q = p->points[3];
        EXPECT_EQ(plist_type(p.get(), 3), pt_type::regular);
        EXPECT_LE(q.x, 1.0);
        EXPECT_GE(q.x, 1.0 - mm.m.step_min);
        EXPECT_EQ(plist_type(p.get(), 4), pt_type::break_point);
    }
}

TEST(FreePoints, BoundarySearchEndsWithoutStepMin) {
    // A step_min of 0 cannot be reached by halving; the search stops when the halves meet.
    mesh_model mm(testkit::height_mesh(-10, -10, 0, 10, 2, [](double, double) { return 0.0; }),
                  make_tool(tool_type_ball, 1.0, 0));
    mm.m.step_min = 0.0;
    plist_owner p = contact_line_path({0, 1.5}, -0.5);
    ASSERT_EQ(path_mark_free_points(p.get(), &mm.m, 1, 1), 1);
    EXPECT_EQ(p->count, 3);
}

TEST(ModelContactPoint, DropsOnTheModelAndLetsAHigherPartWin) {
    mesh_model mm(testkit::inclined_plane(0.0), make_tool(tool_type_ball, 1.0, 0));
    ASSERT_EQ(model_build_grid(&mm.m), 1);
    vec3 p{1, 1, -50};
    vec3 c{};
    std::int32_t kind = 0;
    EXPECT_GT(model_contact_point(&mm.m, &p, &c, &kind), 0);
    EXPECT_NEAR(p.z, 1.0, 1e-12);
    // Beside the model: nothing, P unchanged.
    vec3 off{40, 40, -50};
    EXPECT_EQ(model_contact_point(&mm.m, &off, &c, &kind), 0);
    EXPECT_EQ(off.z, -50.0);
    // A part at z = 2 lies higher.
    mesh_model part_src({tri3{{{-5, -5, 2}, {5, -5, 2}, {0, 5, 2}}}}, make_tool(tool_type_ball, 1.0, 0));
    model_part part{};
    part.kind = model_kind_triangles;
    part.tris = part_src.m.tris;
    part.item_min = part_src.m.item_min;
    part.item_max = part_src.m.item_max;
    part.box_min = part_src.m.box_min;
    part.box_max = part_src.m.box_max;
    part.tool = part_src.tool;
    mm.m.parts = &part;
    vec3 q{0, 0, -50};
    EXPECT_GT(model_contact_point(&mm.m, &q, &c, &kind), 0);
    EXPECT_NEAR(q.z, 3.0, 1e-12);
    EXPECT_NEAR(c.z, 2.0, 1e-12);
    mm.m.parts = nullptr;
}

TEST(ModelContactDispatch, MaxAndSingleGoToTheTriangleScans) {
    mesh_model mm(testkit::inclined_plane(0.0), make_tool(tool_type_flat, 1.0, 0));
    const vec3 p{0, 0, -2}, down{0, 0, -1};
    double dist = 0;
    vec3 c{};
    ASSERT_EQ(model_contact_max(&mm.m, nullptr, 0, &p, &down, 10.0, &dist, &c), 1);
    EXPECT_NEAR(dist, 2.0, 1e-12);
    EXPECT_EQ(model_contact_max_single(&mm.m, nullptr, 0, &p, &down, 10.0, &c), 1);
    const vec3 up{0, 0, 1};
    EXPECT_EQ(model_contact_dir(&mm.m, &p, &up, 10.0, nullptr, 3.141592653589793), -2);
}

TEST(ModelFromFile, LoadsAClonedModelAndRefusesMissingFiles) {
    testkit::scratch_dir dir;
    const std::vector<testkit::stl_facet> facets = {up_facet({0, 0, 1}, {4, 0, 1}, {0, 4, 1}),
                                                    up_facet({4, 0, 1}, {4, 4, 1}, {0, 4, 1})};
    testkit::write_file("stock.stl", testkit::stl_binary_image(facets));
    tool_shape tool = make_tool(tool_type_ball, 0.5, 0);
    model tmpl{};
    (void)model_init(&tmpl, model_kind_triangles);
    tmpl.tool = &tool;
    tmpl.step_min = 0.02;
    model* m = model_new_from_file("stock.stl", &tmpl);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->tris, nullptr);
    EXPECT_EQ(m->tris->count, 2);
    EXPECT_NE(m->grid, nullptr);
    EXPECT_NE(m->tool, &tool);  // its own copy of the tool
    EXPECT_EQ(m->step_min, 0.02);
    vec3 p{1, 1, -10};
    vec3 c{};
    std::int32_t kind = 0;
    EXPECT_GT(model_contact_point(m, &p, &c, &kind), 0);
    EXPECT_NEAR(p.z, 1.5, 1e-6);
    model_delete(m);  // the sanitizer sees a leak of the loaded geometry otherwise
    EXPECT_EQ(model_new_from_file("missing.stl", &tmpl), nullptr);
}

TEST(PlaneDir, ProjectsIntoThePlaneOrRefusesTheNormal) {
    const vec3 o{1, 2, 3}, n{0, 0, 1};
    vec3 v{3, 4, 7};
    ASSERT_EQ(plane_point_unit_dir(&o, &n, &v), 1);
    EXPECT_NEAR(v.x, 0.6, 1e-15);
    EXPECT_NEAR(v.y, 0.8, 1e-15);
    EXPECT_NEAR(v.z, 0.0, 1e-15);
    vec3 w{0, 0, 5};
    EXPECT_EQ(plane_point_unit_dir(&o, &n, &w), -1);
    EXPECT_EQ(w.z, 5.0);
}

}  // namespace
}  // namespace tarnwick
