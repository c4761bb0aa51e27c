// Path refinement and the directional free test on triangle-list models: points moved onto
// the offset surface (checked by dropping the tool again with engine b), points inserted
// where the path bends, the gap limit, an arc lifted far at a fine gap limit, the far mark,
// paths without axes, and the free test with and without its strict switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "contact/contact_b.h"
#include "contact/path_refine.h"
#include "contact/refine_options.h"
#include "contact/tool_contact.h"
#include "cycle/base/alloc_fault.h"
#include "cycle/base/messages.h"
#include "geom/cell_bins.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "models/model_grid.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

using testkit::make_tool;
using testkit::mesh_model;

double refine_drop_height(mesh_model& mm, double x, double y) {
    contact_set_model_b(mm.m.tris, mm.m.item_min, mm.m.item_max, nullptr, -1e30, 1e30, 0);
    contact_b_taper_set(0);
    vec3 pos{x, y, -1e6};
    vec3 contact{};
    std::int32_t flag = 0;
    EXPECT_GT(contact_point_b(&pos, mm.tool.radius + mm.m.box_max.z, &mm.tool, nullptr, 0,
                              &contact, &flag),
              0);
    return pos.z;
}

// A straight path along x at height z from x0 to x1 in the given step, parameter = x, with
// up axes when `axes`.
plist_owner refine_line_path(double x0, double x1, double step, double z, bool axes) {
    const int n = static_cast<int>(std::lround((x1 - x0) / step)) + 1;
    plist_owner p{plist_new(n, axes ? 1 : 0)};
    const vec3 up{0, 0, 1};
    for (int i = 0; i < n; ++i) {
        const double x = x0 + i * step;
        const vec3 pt{x, 0.3, z};
        (void)plist_append(p.get(), x, &pt, 0, axes ? &up : nullptr, 0);
    }
    return p;
}

void expect_on_surface(mesh_model& mm, const point_list* p, const char* what) {
    for (int i = 0; i < p->count; ++i) {
        if (plist_type(p, i) == pt_type::break_point) continue;
        EXPECT_NEAR(p->points[i].z, refine_drop_height(mm, p->points[i].x, p->points[i].y), 1e-9)
            << what << " point " << i;
    }
}

struct refine_case {
    const char* name;
    std::vector<tri3> (*mesh)();
    std::int16_t type;
    bool axes;
};

std::vector<tri3> refine_plane_mesh() { return testkit::inclined_plane(0.4); }
std::vector<tri3> refine_groove_mesh() { return testkit::v_groove(1.0); }

class RefineOnMesh : public testing::TestWithParam<refine_case> {};

TEST_P(RefineOnMesh, EveryPointEndsOnTheOffsetSurface) {
    const refine_case& c = GetParam();
    mesh_model mm(c.mesh(), make_tool(c.type, 1.0, 0.3));
    mm.m.step_max = 1.0;
    mm.m.step_min = 0.05;
    plist_owner p = refine_line_path(-7.5, 7.5, 1.5, -20.0, c.axes);
    const int before = p->count;
    ASSERT_EQ(path_refine_contact(&mm.m, p.get(), 100.0, nullptr, 0), 1);
    expect_on_surface(mm, p.get(), c.name);
    for (int i = 1; i < p->count; ++i) EXPECT_GT(p->params[i], p->params[i - 1]);
    // Up axes or none: every point, inserted ones too, rose straight up from x = parameter.
    for (int i = 0; i < p->count; ++i) EXPECT_NEAR(p->points[i].x, p->params[i], 1e-12) << i;
    if (c.mesh == refine_groove_mesh) {
        // The valley at x = 0 lies between the points at -0.75 and 0.75: points go in there.
        EXPECT_GT(p->count, before);
        bool near_valley = false;
        for (int i = 0; i < p->count; ++i) near_valley |= std::fabs(p->points[i].x) < 0.2;
        EXPECT_TRUE(near_valley);
    } else {
        EXPECT_EQ(p->count, before);  // a plane does not bend the path
    }
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, RefineOnMesh,
    testing::Values(refine_case{"PlaneBallAxes", refine_plane_mesh, tool_type_ball, true},
                    refine_case{"PlaneFlatNoAxes", refine_plane_mesh, tool_type_flat, false},
                    refine_case{"GrooveBallAxes", refine_groove_mesh, tool_type_ball, true},
                    refine_case{"GrooveFlatNoAxes", refine_groove_mesh, tool_type_flat, false},
                    refine_case{"GrooveTorusAxes", refine_groove_mesh, tool_type_torus, true}),
    [](const testing::TestParamInfo<refine_case>& i) { return std::string(i.param.name); });

TEST(PathRefine, NoSplitBelowTheParameterGap) {
    mesh_model mm(testkit::v_groove(1.0), make_tool(tool_type_ball, 1.0, 0));
    struct row {
        double step_min;
        bool splits;
    };
    // Parameters 1.5 apart: split only while step_min + 1e-5 stays at or below 1.5.
    for (const row& w : {row{1.5, false}, row{1.499995, false}, row{1.4, true}}) {
        mm.m.step_min = w.step_min;
        plist_owner p = refine_line_path(-7.5, 7.5, 1.5, -20.0, true);
        const int before = p->count;
        ASSERT_EQ(path_refine_contact(&mm.m, p.get(), 100.0, nullptr, 0), 1);
        EXPECT_EQ(p->count > before, w.splits) << w.step_min;
    }
}

// An arc of radius 4R about a centre half a radius above the offset surface of a valley
// (flanks of slopes 0.5 and 0.4 meeting at x = 0), its axes pointing to the centre, sampled
// every 0.05R: its points sit deep in the material and are lifted about 3.5R onto the surface,
// where the rays have closed in eightfold. Refined with the switches of a fillet arc, the path
// keeps its order at every gap limit: no pair of segments turns back, every point ends at the
// exact contact of its angle, and a gap limit a hundred times finer adds only a few points at
// the crease.
TEST(PathRefine, AnArcLiftedFarKeepsItsOrderAtAFineGapLimit) {
    constexpr double radius = 10.0, arc_r = 4.0 * radius, spacing = 0.05 * radius, half = 1.0;
    constexpr double left = -0.5, right = 0.4;  // z = left x for x < 0, right x beyond
    const double ext = 6.0 * radius;
    const std::vector<tri3> valley = testkit::height_mesh(
        -ext, -ext, ext, ext, 4, [&](double x, double) { return x < 0.0 ? left * x : right * x; });
    const vec3 centre{0.0, 0.0, radius * std::sqrt(1.0 + left * left) + 0.5 * radius};
    const int n = static_cast<int>(2.0 * half * arc_r / spacing) + 1;
    int usual = 0;
    for (const double step_min : {0.04, 0.004, 0.0004}) {
        SCOPED_TRACE(step_min);
        mesh_model mm(valley, make_tool(tool_type_ball, radius, radius));
        mm.m.step_min = step_min;
        mm.m.step_max = spacing;
        plist_owner p{plist_new(n, 1)};
        ASSERT_TRUE(testkit::arc_toward_centre(p.get(), centre, arc_r, half, n));
        refine_mark_untouched_set(1);
        contact_dir_far_limit_set(1);
        const int r = path_refine_contact(&mm.m, p.get(), arc_r, nullptr, 0);
        refine_mark_untouched_set(0);
        contact_dir_far_limit_set(0);
        ASSERT_EQ(r, 1);
        if (usual == 0) usual = p->count;
        EXPECT_LE(p->count, 2 * usual);
        EXPECT_EQ(testkit::path_reversals(p.get()), 0);
        // Each point lies where the ball first touches the valley along its ray.
        EXPECT_LE(testkit::arc_valley_contact_error(p.get(), centre, arc_r, half, left, right, radius),
                  0.25 * step_min);
    }
}

// A cell's list handed to the refinement, over a rippled valley with two triangles far off
// every scan, one above the valley and one below it. The refinement may cut a list whose box
// tops never rise to the items near its scans, and must not cut one whose tops rise.
struct cell_list_fixture {
    static constexpr double radius = 2.0, arc_r = 5.0;
    mesh_model mm;
    std::vector<std::int32_t> descending;  // the valley, highest top first
    std::int32_t far_high = -1, far_low = -1;
    static std::vector<tri3> mesh() {
        std::vector<tri3> t = testkit::height_mesh(-15.0, -15.0, 15.0, 15.0, 60, [](double x, double y) {
            return 0.5 * std::fabs(x) + 0.3 * std::sin(0.7 * y) + 0.2 * std::cos(1.3 * x);
        });
        t.push_back(tri3{{vec3{500, 500, 40}, vec3{501, 500, 40}, vec3{500, 501, 40}}});
        t.push_back(tri3{{vec3{600, 600, -100}, vec3{601, 600, -100}, vec3{600, 601, -100}}});
        return t;
    }
    explicit cell_list_fixture(double step_min) : mm(mesh(), make_tool(tool_type_ball, radius, radius)) {
        mm.m.step_min = step_min;
        mm.m.step_max = 0.5;
        for (std::int32_t i = 0; i < mm.m.tris->count; ++i) {
            if (mm.m.item_min[i].x > 550.0) {
                far_low = i;
            } else if (mm.m.item_min[i].x > 400.0) {
                far_high = i;
            } else {
                descending.push_back(i);
            }
        }
    }
    // The arc of the fillet refinement below centre (rays outwards and down), refined over
    // the list with the fillet's switches on.
    plist_owner refine(const vec3& centre, double half, bool single_pass, const std::vector<std::int32_t>& list,
                       int* result) {
        const int points = static_cast<int>(2.0 * half * arc_r / 0.5) + 1;
        plist_owner p{plist_new(points, 1)};
        EXPECT_TRUE(testkit::arc_toward_centre(p.get(), centre, arc_r, half, points));
        refine_options o{};
        refine_options_init(&o);
        o.single_pass = single_pass ? 1 : 0;
        refine_mark_untouched_set(1);
        contact_dir_far_limit_set(1);
        *result = path_refine_contact_opt(&mm.m, p.get(), arc_r, list.data(), static_cast<std::int32_t>(list.size()),
                                          &o);
        refine_mark_untouched_set(0);
        contact_dir_far_limit_set(0);
        return p;
    }
};

struct cut_case {
    const char* name;
    double half;      // the arc's half angle: all rays steep, or steep and flat ones
    double centre_y;  // off the mesh lines or on one
    double step_min;
    bool single_pass;
};

class RefineCellList : public testing::TestWithParam<cut_case> {};

// The far triangle above the valley put at the end of the list makes its tops rise once,
// while no scan meets it: the refined paths agree bit for bit, inserted points included (the
// far-limit rule of the fillet's switches reads the order of the items a scan meets).
TEST_P(RefineCellList, AListThatMayBeCutRefinesAsOneThatMayNot) {
    const cut_case& c = GetParam();
    cell_list_fixture f(c.step_min);
    ASSERT_TRUE(f.mm.ok);
    ASSERT_GE(f.far_high, 0);
    std::vector<std::int32_t> rising = f.descending;
    rising.push_back(f.far_high);
    ASSERT_LT(f.mm.m.item_max[f.descending.back()].z, f.mm.m.item_max[f.far_high].z);
    const vec3 centre{0.3, c.centre_y, 4.0};
    int r_cut = 0, r_whole = 0;
    const plist_owner cut = f.refine(centre, c.half, c.single_pass, f.descending, &r_cut);
    const plist_owner whole = f.refine(centre, c.half, c.single_pass, rising, &r_whole);
    EXPECT_EQ(r_cut, 1);
    EXPECT_EQ(r_whole, 1);
    ASSERT_EQ(cut->count, whole->count);
    const int points = static_cast<int>(2.0 * c.half * cell_list_fixture::arc_r / 0.5) + 1;
    if (!c.single_pass) {
        EXPECT_GT(cut->count, points);  // points went in
    }
    for (int i = 0; i < cut->count; ++i) {
        EXPECT_EQ(cut->params[i], whole->params[i]) << i;
        EXPECT_EQ(cut->points[i].x, whole->points[i].x) << i;
        EXPECT_EQ(cut->points[i].y, whole->points[i].y) << i;
        EXPECT_EQ(cut->points[i].z, whole->points[i].z) << i;
        EXPECT_EQ(cut->kinds[i], whole->kinds[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arcs, RefineCellList,
    testing::Values(cut_case{"SteepOnly", 0.4, 0.37, 0.01, false}, cut_case{"SteepAndFlat", 1.4, 0.37, 0.01, false},
                    cut_case{"OnAMeshLine", 1.0, 0.0, 0.001, false}, cut_case{"ContactPassOnly", 1.4, 0.37, 0.01, true}),
    [](const testing::TestParamInfo<cut_case>& i) { return std::string(i.param.name); });

// A grid cell's list is cut for the steep scans from the cell's walk over their rectangle; the
// same items handed on as a list of their own are cut item by item (and scanned without the
// cell's short lists). An arc of steep and flat rays over a rippled valley, at micrometre,
// millimetre and metre scale far from the origin: the refined paths agree bit for bit.
struct grid_cut_case {
    const char* name;
    vec3 origin;
    double scale;
};

class RefineGridCell : public testing::TestWithParam<grid_cut_case> {};

TEST_P(RefineGridCell, ACellsListRefinesAsItsPlainCopy) {
    const grid_cut_case& c = GetParam();
    const double s = c.scale;
    std::vector<tri3> tris = testkit::height_mesh(-15.0, -15.0, 15.0, 15.0, 120, [](double x, double y) {
        return 0.5 * std::fabs(x) + 0.3 * std::sin(0.7 * y) + 0.2 * std::cos(1.3 * x);
    });
    for (tri3& t : tris) {
        for (vec3& v : t.v) v = {c.origin.x + s * v.x, c.origin.y + s * v.y, c.origin.z + s * v.z};
    }
    mesh_model mm(tris, make_tool(tool_type_ball, 2.0 * s, 2.0 * s));
    ASSERT_TRUE(mm.ok);
    mm.m.step_min = 0.01 * s;
    mm.m.step_max = 0.5 * s;
    ASSERT_EQ(model_build_grid(&mm.m), 1);
    const vec3 centre{c.origin.x + 0.3 * s, c.origin.y + 0.37 * s, c.origin.z + 4.0 * s};
    const bucket_cell* cell = bucket_grid_cell(mm.m.grid, centre.x, centre.y);
    ASSERT_TRUE(cell != nullptr && cell->items != nullptr);
    // The cell's list is one a walk takes, with tops that never rise.
    cell_bins_walk walk;
    ASSERT_TRUE(walk.open(cell->items, cell->count, mm.m.item_min, mm.m.item_max, centre.x - s, centre.y - s,
                          centre.x + s, centre.y + s) &&
                walk.tops_descend());
    const std::vector<std::int32_t> copy(cell->items, cell->items + cell->count);
    const double arc_r = 5.0 * s, half = 1.4;
    const int points = 29;
    const auto refine = [&](const std::int32_t* items, std::int32_t count, int* result) {
        plist_owner p{plist_new(points, 1)};
        EXPECT_TRUE(testkit::arc_toward_centre(p.get(), centre, arc_r, half, points));
        refine_mark_untouched_set(1);
        contact_dir_far_limit_set(1);
        *result = path_refine_contact(&mm.m, p.get(), arc_r, items, count);
        refine_mark_untouched_set(0);
        contact_dir_far_limit_set(0);
        return p;
    };
    int r_cell = 0, r_copy = 0;
    const plist_owner on_cell = refine(cell->items, cell->count, &r_cell);
    const plist_owner on_copy = refine(copy.data(), static_cast<std::int32_t>(copy.size()), &r_copy);
    EXPECT_EQ(r_cell, 1);
    EXPECT_EQ(r_copy, r_cell);
    ASSERT_EQ(on_cell->count, on_copy->count);
    EXPECT_GT(on_cell->count, points);  // points went in
    for (int i = 0; i < on_cell->count; ++i) {
        EXPECT_EQ(on_cell->params[i], on_copy->params[i]) << i;
        EXPECT_EQ(on_cell->points[i].x, on_copy->points[i].x) << i;
        EXPECT_EQ(on_cell->points[i].y, on_copy->points[i].y) << i;
        EXPECT_EQ(on_cell->points[i].z, on_copy->points[i].z) << i;
        EXPECT_EQ(on_cell->kinds[i], on_copy->kinds[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, RefineGridCell,
                         testing::Values(grid_cut_case{"Micrometres", {12.3, -4.5, 0.7}, 1e-3},
                                         grid_cut_case{"Millimetres", {659531.0, 4751300.0, 809.0}, 1.0},
                                         grid_cut_case{"Metres", {-2.5e6, 5.2e6, 3.1e4}, 1e3}),
                         [](const testing::TestParamInfo<grid_cut_case>& i) { return std::string(i.param.name); });

// The far triangle below the valley put first: every downward scan ends at it, before it
// meets the valley, however little of the list a cut would keep. No point moves.
TEST(PathRefine, AListWhoseTopsRiseEndsTheDownwardScansWhereItSays) {
    cell_list_fixture f(0.01);
    ASSERT_TRUE(f.mm.ok);
    ASSERT_GE(f.far_low, 0);
    std::vector<std::int32_t> list{f.far_low};
    list.insert(list.end(), f.descending.begin(), f.descending.end());
    const vec3 centre{0.3, 0.37, 4.0};
    int r = -9;
    const plist_owner p = f.refine(centre, 1.0, true, list, &r);
    EXPECT_EQ(r, 0);
    plist_owner arc{plist_new(p->count, 1)};
    ASSERT_TRUE(testkit::arc_toward_centre(arc.get(), centre, cell_list_fixture::arc_r, 1.0, p->count));
    for (int i = 0; i < p->count; ++i) {
        EXPECT_EQ(p->points[i].z, arc->points[i].z) << i;
        EXPECT_EQ(plist_type(p.get(), i), pt_type::break_point) << i;  // untouched
    }
}

TEST(PathRefine, FarMarkMakesABreakAndLeavesThePoint) {
    mesh_model mm(testkit::inclined_plane(0.0), make_tool(tool_type_ball, 1.0, 0));
    plist_owner p = refine_line_path(-3, 3, 3, -11.0, true);  // lift 12 for a ball of radius 1
    refine_options o{};
    refine_options_init(&o);
    o.far_mark = 1;
    ASSERT_EQ(path_refine_contact_opt(&mm.m, p.get(), 100.0, nullptr, 0, &o), 1);
    for (int i = 0; i < p->count; ++i) {
        EXPECT_EQ(plist_type(p.get(), i), pt_type::break_point);
        EXPECT_EQ(p->points[i].z, -11.0);
    }
    // The option held for that call only: the same path is moved now.
    plist_owner q = refine_line_path(-3, 3, 3, -11.0, true);
    ASSERT_EQ(path_refine_contact(&mm.m, q.get(), 100.0, nullptr, 0), 1);
    for (int i = 0; i < q->count; ++i) EXPECT_NEAR(q->points[i].z, 1.0, 1e-12);
    // A lift below the limit moves the point with far_mark on.
    plist_owner r = refine_line_path(-3, 3, 3, -8.0, true);
    ASSERT_EQ(path_refine_contact_opt(&mm.m, r.get(), 100.0, nullptr, 0, &o), 1);
    for (int i = 0; i < r->count; ++i) EXPECT_NEAR(r->points[i].z, 1.0, 1e-12);
}

TEST(PathRefine, NegativeOptionsLeaveTheSwitchesAsTheyAre) {
    mesh_model mm(testkit::v_groove(1.0), make_tool(tool_type_ball, 1.0, 0));
    mm.m.step_min = 0.05;
    refine_options o{};
    refine_options_init(&o);
    o.far_mark = o.fixed_axis = o.axis_level = o.skip_last = o.single_pass = -1;
    o.across_breaks = o.fine_gap = o.split_long = o.mark_moved = o.drop_unmoved = -1;
    refine_no_subdivide_set(1);
    plist_owner p = refine_line_path(-7.5, 7.5, 1.5, -20.0, true);
    const int before = p->count;
    ASSERT_EQ(path_refine_contact_opt(&mm.m, p.get(), 100.0, nullptr, 0, &o), 1);
    EXPECT_EQ(p->count, before);  // still no subdivision
    o.single_pass = 0;
    plist_owner q = refine_line_path(-7.5, 7.5, 1.5, -20.0, true);
    ASSERT_EQ(path_refine_contact_opt(&mm.m, q.get(), 100.0, nullptr, 0, &o), 1);
    EXPECT_GT(q->count, before);  // switched on for this call only
    plist_owner r = refine_line_path(-7.5, 7.5, 1.5, -20.0, true);
    ASSERT_EQ(path_refine_contact(&mm.m, r.get(), 100.0, nullptr, 0), 1);
    EXPECT_EQ(r->count, before);
    refine_no_subdivide_set(0);
}

TEST(PathRefine, TiltedAxesMoveAlongTheAxisUntilTheToolTouches) {
    mesh_model mm(testkit::inclined_plane(0.3), make_tool(tool_type_ball, 1.0, 0));
    plist_owner p{plist_new(3, 1)};
    const double l = std::sqrt(0.3 * 0.3 + 1.0);
    const vec3 axis{-0.3 / l, 0.0, 1.0 / l};  // the plane's normal
    for (int i = 0; i < 3; ++i) {
        const vec3 pt{-2.0 + 2.0 * i, 1.0, -6.0};
        (void)plist_append(p.get(), i, &pt, 0, &axis, 0);
    }
    refine_options o{};
    refine_options_init(&o);
    o.single_pass = 1;
    ASSERT_EQ(path_refine_contact_opt(&mm.m, p.get(), 50.0, nullptr, 0, &o), 1);
    for (int i = 0; i < 3; ++i) {
        // The ball centre ends one radius above the plane along its normal.
        const vec3& c = p->points[i];
        EXPECT_NEAR((c.z - 0.3 * c.x) / l, 1.0, 1e-9) << i;
    }
}

TEST(PathRefine, MissesKeepPointsAndReportZero) {
    mesh_model mm(testkit::inclined_plane(0.0), make_tool(tool_type_ball, 1.0, 0));
    plist_owner p = refine_line_path(20, 26, 3, -5.0, true);  // beside the plane
    ASSERT_EQ(path_refine_contact(&mm.m, p.get(), 100.0, nullptr, 0), 0);
    for (int i = 0; i < p->count; ++i) EXPECT_EQ(p->points[i].z, -5.0);
}

TEST(PathRefine, EveryFailingAllocationGivesMinusOne) {
    mesh_model mm(testkit::v_groove(1.0), make_tool(tool_type_ball, 1.0, 0));
    mm.m.step_min = 0.05;
    // Fail the k-th allocation from the start of the call, for every k until a run passes.
    int failures = 0;
    for (int k = 1; k < 200; ++k) {
        plist_owner p = refine_line_path(-7.5, 7.5, 1.5, -20.0, true);
        alloc_fault_arm(k, 1000);
        const int r = path_refine_contact(&mm.m, p.get(), 100.0, nullptr, 0);
        alloc_fault_arm(0);
        if (r == 1) break;
        ASSERT_EQ(r, -1) << k;
        ++failures;
        // The path stays a consistent list: ascending parameters.
        for (int i = 1; i < p->count; ++i) EXPECT_GT(p->params[i], p->params[i - 1]) << k;
    }
    EXPECT_GT(failures, 1);  // the working copy and at least one insertion
}

int stop_always() { return 1; }

TEST(PathRefine, UserBreakEndsWithMinusTwo) {
    mesh_model mm(testkit::inclined_plane(0.0), make_tool(tool_type_ball, 1.0, 0));
    plist_owner p = refine_line_path(-3, 3, 3, -5.0, true);
    (void)cancel_poll_set(stop_always);
    EXPECT_EQ(path_refine_contact(&mm.m, p.get(), 100.0, nullptr, 0), -2);
    (void)cancel_poll_set(nullptr);
}

// The free test: the tool stands at P and is moved back along V by the length.
struct free_case {
    const char* name;
    double pz;      // the ball's centre over the plane z = 0 (radius 1)
    vec3 v;
    int loose;      // without the strict switch
    int strict;
};

class DirectionalFree : public testing::TestWithParam<free_case> {};

TEST_P(DirectionalFree, BehindTheStartIsFreeOnlyWithoutStrict) {
    const free_case& c = GetParam();
    mesh_model mm(testkit::inclined_plane(0.0), make_tool(tool_type_ball, 1.0, 0));
    const vec3 p{0.5, 0.5, c.pz};
    EXPECT_EQ(contact_dir_test(&mm.m, &p, &c.v, 20.0, nullptr, 3.141592653589793), c.loose);
    contact_dir_strict_set(1);
    EXPECT_EQ(contact_dir_test(&mm.m, &p, &c.v, 20.0, nullptr, 3.141592653589793), c.strict);
    contact_dir_strict_set(0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectionalFree,
    testing::Values(
        // Leaving the surface upward: the only contact lies below P.
        free_case{"LeavingUpward", 0.5, {0, 0, 1}, 1, -2},
        // Clear of the surface: no lift, free either way.
        free_case{"Clear", 3.0, {0, 0, 1}, 1, 1},
        // Coming from below through the plane: the contact lies ahead along V.
        free_case{"ThroughFromBelow", 0.5, {0, 0, -1}, -2, -2}),
    [](const testing::TestParamInfo<free_case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tarnwick
