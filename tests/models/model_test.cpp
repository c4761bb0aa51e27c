// The machining model record and its cutter: initialisation, the allowance and retype rules of
// the cutter shape (for the model and each part by its own radii), the warning for a radius
// driven below zero, cloning and freeing, the emptiness test, and parts copied and moved from
// other models.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cycle/base/cycle.h"
#include "cycle/base/cycle_class.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "cycle/base/nc_state.h"
#include "geom/model.h"
#include "geom/trilist.h"
#include "models/model.h"
#include "models/model_sort.h"
#include "models/tool_shape.h"
#include "testkit/model_files.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

TEST(ModelInit, EverythingEmptyButTheSteps) {
    model m;
    std::memset(&m, 0x5a, sizeof m);
    ASSERT_EQ(model_init(&m, model_kind_facets), &m);
    EXPECT_EQ(m.kind, model_kind_facets);
    EXPECT_EQ(m.step_max, 1.0);
    EXPECT_EQ(m.step_min, 0.008);
    EXPECT_EQ(m.grid, nullptr);
    EXPECT_EQ(m.parts, nullptr);
    EXPECT_EQ(m.tool, nullptr);
    EXPECT_EQ(m.tris, nullptr);
    EXPECT_EQ(m.facets, nullptr);
    EXPECT_EQ(m.box_cands, nullptr);
    EXPECT_EQ(m.z_top, 0.0);
    EXPECT_EQ(m.ratio_limit, 0.0);
    EXPECT_EQ(m.floor_contact, 0);
}

struct allowance_case {
    const char* name;
    tool_shape before;
    double allowance;
    int tip_flag;
    std::int16_t type;
    double radius, corner, tip_offset;
};

void PrintTo(const allowance_case& c, std::ostream* os) { *os << c.name; }

class ShapeAllowance : public ::testing::TestWithParam<allowance_case> {};

TEST_P(ShapeAllowance, TypeRadiiAndTipOffset) {
    const allowance_case& c = GetParam();
    tool_shape s = c.before;
    s.shaft_diameter = 10.0;
    s.tip_length = -3.0;
    shape_apply_allowance(&s, c.allowance, c.tip_flag);
    EXPECT_EQ(s.type, c.type);
    EXPECT_DOUBLE_EQ(s.radius, c.radius);
    EXPECT_DOUBLE_EQ(s.corner, c.corner);
    EXPECT_DOUBLE_EQ(s.tip_offset, c.tip_offset);
    EXPECT_DOUBLE_EQ(s.shaft_diameter, 10.0 + 2.0 * c.allowance);
    EXPECT_EQ(s.tip_length, 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeAllowance,
    ::testing::Values(
        allowance_case{"flat_grows_into_torus", testkit::tool_as_given(2, 5, 0), 0.5, 0, 3, 5.5,
                       0.5, 0.0},
        allowance_case{"flat_shrinks_flat", testkit::tool_as_given(2, 5, 0), -0.5, 0, 2, 4.5, 0.0,
                       0.5},
        allowance_case{"flat_tiny_allowance_stays_flat", testkit::tool_as_given(2, 5, 0), 0.000001,
                       0, 2, 5.000001, 0.0, -0.000001},
        allowance_case{"torus_shrinks_into_flat", testkit::tool_as_given(3, 5, 1), -2.0, 0, 2, 3.0,
                       0.0, 1.0},
        allowance_case{"torus_grows_tip_point", testkit::tool_as_given(3, 5, 1), 1.0, 1, 3, 6.0,
                       2.0, 1.0},
        allowance_case{"torus_grows", testkit::tool_as_given(3, 5, 1), 1.0, 0, 3, 6.0, 2.0, 0.0},
        allowance_case{"ball_grows", testkit::tool_as_given(1, 3, 3), 1.0, 0, 1, 4.0, 4.0, 0.0},
        allowance_case{"ball_tip_point", testkit::tool_as_given(1, 3, 3), -1.0, 1, 1, 2.0, 2.0,
                       3.0},
        allowance_case{"torus_radius_below_corner", testkit::tool_as_given(3, 1, 2), 0.5, 0, 3, 2.5,
                       2.5, 0.0},
        allowance_case{"holder_part_kept", testkit::tool_as_given(10, 4, 0.5), 1.0, 1, 10, 4.0, 0.5,
                       0.0}),
    [](const auto& p) { return std::string(p.param.name); });

// A message cycle whose channel 0 collects the texts of error records.
struct message_capture {
    static std::vector<std::string>& texts() {
        static std::vector<std::string> t;
        return t;
    }
    static int collect(cycle_class*, output_record* r) {
        if (r->type == 101) texts().emplace_back(r->pair.text);
        return 1;
    }
    cycle_class c{};
    message_capture() {
        texts().clear();
        EXPECT_EQ(cycle_channel_register(&c, 0, collect, collect, 1), 1);
        nc_set_context(&c);
        msg_level_set(0, 9);
    }
    ~message_capture() {
        nc_set_context(nullptr);
        cycle_channels_free(&c);
        msg_level_set(0, msg_level_default);
    }
    message_capture(const message_capture&) = delete;
    message_capture& operator=(const message_capture&) = delete;
};

TEST(ShapeAllowance, RadiusBelowZeroIsReportedOnceAndCleared) {
    message_capture capture;
    tool_shape s = testkit::tool_as_given(tool_type_ball, 0.3, 0.3);
    shape_apply_allowance(&s, -0.4, 0);
    EXPECT_EQ(s.radius, 0.0);
    EXPECT_EQ(message_capture::texts(), std::vector<std::string>{"330,0"});
    tool_shape ok = testkit::tool_as_given(tool_type_ball, 0.3, 0.3);
    shape_apply_allowance(&ok, -0.3, 0);  // radius 0 is no fault
    EXPECT_EQ(message_capture::texts().size(), 1u);
}

// A model with its own cutter and two parts whose shapes differ from it.
struct shaped_model {
    tool_shape tool;
    model m{};
    model_part p1{};
    model_part p2{};
    explicit shaped_model(tool_shape t) : tool(t) {
        (void)model_init(&m, model_kind_triangles);
        m.tool = &tool;
        p1.tool = testkit::tool_as_given(tool_type_torus, 2.0, 1.0);
        p2.tool = testkit::tool_as_given(tool_type_ball, 0.5, 0.5);
        p1.next = &p2;
        m.parts = &p1;
    }
};

TEST(ToolChanges, AllowanceRadiusAndCornerOnModelAndParts) {
    {
        shaped_model s(testkit::tool_as_given(tool_type_ball, 3, 3));
        s.tool.shaft_diameter = 8.0;
        EXPECT_EQ(tool_add_allowance(&s.m, -4.0), 0) << "radius would end below zero";
        EXPECT_EQ(s.tool.radius, 3.0);
        EXPECT_EQ(s.tool.shaft_diameter, 0.0) << "a negative allowance still shrinks the shaft";
        EXPECT_EQ(s.p1.tool.radius, 2.0);
        EXPECT_EQ(tool_add_allowance(&s.m, 0.25), 1);
        EXPECT_EQ(s.tool.radius, 3.25);
        EXPECT_EQ(s.tool.corner, 3.0) << "the corner is left as it was";
        EXPECT_EQ(s.tool.shaft_diameter, 0.0);
        EXPECT_EQ(s.p1.tool.radius, 2.25);
        EXPECT_EQ(s.p2.tool.radius, 0.75);
    }
    {
        // Corner +2 on a torus of radius 3 and corner 1 makes a ball; each part is retyped from
        // its own radii: the part torus (2, 1) becomes a ball too, the part ball (0.5, 0.5) a
        // torus of corner 2.5.
        shaped_model s(testkit::tool_as_given(tool_type_torus, 3, 1));
        tool_add_corner(&s.m, 2.0);
        EXPECT_EQ(s.tool.type, tool_type_ball);
        EXPECT_EQ(s.tool.corner, 3.0);
        EXPECT_EQ(s.p1.tool.type, tool_type_torus);
        EXPECT_EQ(s.p1.tool.corner, 3.0);
        EXPECT_EQ(s.p2.tool.type, tool_type_torus);
        tool_add_corner(&s.m, -5.0);
        EXPECT_EQ(s.tool.corner, 0.0) << "the model's corner is clamped at 0";
        EXPECT_EQ(s.tool.type, tool_type_flat);
        EXPECT_EQ(s.p2.tool.corner, -2.5) << "a part's corner is not clamped";
    }
    {
        // A model radius of 0: the corner alone decides between flat and torus.
        shaped_model s(testkit::tool_as_given(tool_type_flat, 0, 0));
        tool_add_corner(&s.m, 1.0);
        EXPECT_EQ(s.tool.type, tool_type_torus);
    }
    {
        shaped_model s(testkit::tool_as_given(tool_type_torus, 3, 1));
        tool_add_radius(&s.m, -2.0);
        EXPECT_EQ(s.tool.radius, 1.0);
        EXPECT_EQ(s.tool.type, tool_type_ball);
        EXPECT_EQ(s.p1.tool.radius, 2.0) << "the part's radius would end at 0";
        EXPECT_EQ(s.p1.tool.type, tool_type_torus);
        tool_set_parts_value(&s.m, 0.75);
        EXPECT_EQ(s.tool.tip_offset, 0.75);
        EXPECT_EQ(s.p2.tool.tip_offset, 0.75);
        s.tool.tapered = 1;
        s.p1.tool.taper_angle = 5.0;
        s.p2.tool.shaft_diameter = 6.0;
        tool_clear_extra(&s.m);
        EXPECT_EQ(s.tool.tapered, 0);
        EXPECT_EQ(s.p1.tool.taper_angle, 0.0);
        EXPECT_EQ(s.p2.tool.shaft_diameter, 0.0);
    }
}

// A triangle model with n triangles stacked in height, with its own list.
struct triangle_model {
    tool_shape tool = testkit::tool_as_given(tool_type_ball, 1, 1);
    model m{};
    explicit triangle_model(int n, int kind = model_kind_triangles) {
        (void)model_init(&m, kind);
        m.tool = &tool;
        if (kind == model_kind_triangles) {
            m.tris = trilist_new(n);
            for (int i = 0; i < n; ++i)
                (void)trilist_append(m.tris, tri3{{{0, 0, 1.0 * i}, {1, 0, 1.0 * i}, {0, 1, 2.0 * i}}});
            m.box_min = m.tris->min;
            m.box_max = m.tris->max;
        } else {
            m.facets = static_cast<facet_rec*>(mem_alloc_zero(static_cast<std::size_t>(n) * sizeof(facet_rec)));
            m.facet_count = n;
            for (int i = 0; i < n; ++i) {
                facet_rec& f = m.facets[i];
                f.flags = static_cast<std::uint16_t>(i);
                f.corner[0] = vec3{0, 0, 1.0 * i};
                f.corner[1] = vec3{1, 0, 1.0 * i};
                f.corner[2] = f.corner[3] = vec3{0, 1, 2.0 * i};
            }
            m.box_min = vec3{0, 0, 0};
            m.box_max = vec3{1, 1, 2.0 * (n - 1)};
        }
    }
    ~triangle_model() { model_free(&m); }
    triangle_model(const triangle_model&) = delete;
    triangle_model& operator=(const triangle_model&) = delete;
};

TEST(ModelParts, CopiesCloneAndFree) {
    triangle_model src(5);
    triangle_model dst(2);
    ASSERT_EQ(model_copy_parts3(&dst.m, &src.m), 1);
    ASSERT_NE(dst.m.parts, nullptr);
    const model_part& p = *dst.m.parts;
    EXPECT_EQ(p.kind, model_kind_triangles);
    EXPECT_EQ(p.marked, 0);
    ASSERT_EQ(p.tris->count, 5);
    EXPECT_EQ(p.item_max[0].z, 8.0) << "highest first";
    EXPECT_EQ(p.item_max[4].z, 0.0);
    EXPECT_EQ(p.box_max.z, 8.0);
    EXPECT_NE(p.grid, nullptr);
    EXPECT_EQ(model_copy_parts4(&dst.m, &src.m), -2) << "no facets in the source";
    triangle_model facets(3, model_kind_facets);
    ASSERT_EQ(model_copy_parts4(&dst.m, &facets.m), 1);
    EXPECT_EQ(dst.m.parts->next->facet_count, 3);
    EXPECT_EQ(dst.m.parts->next->facets[0].flags, 2) << "flags kept, highest first";

    // A clone shares the geometry and owns copies of the records and the cutter.
    model* clone = model_clone(&dst.m);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->tris, dst.m.tris);
    EXPECT_NE(clone->tool, dst.m.tool);
    EXPECT_EQ(clone->tool->radius, 1.0);
    ASSERT_NE(clone->parts, nullptr);
    EXPECT_NE(clone->parts, dst.m.parts);
    EXPECT_EQ(clone->parts->tris, dst.m.parts->tris);
    tool_add_corner(clone, -1.0);
    EXPECT_EQ(dst.tool.corner, 1.0) << "the source's cutter is untouched";
    model_clone_free(clone);
    EXPECT_EQ(dst.m.parts->tris->count, 5);
}

TEST(ModelParts, EmptinessAndAppendingParts) {
    triangle_model empty(0);
    EXPECT_EQ(model_is_empty(&empty.m), 1);
    triangle_model other(4);
    ASSERT_EQ(model_copy_parts3(&empty.m, &other.m), 1);
    EXPECT_EQ(model_is_empty(&empty.m), 0) << "a part with triangles counts";

    // Moving parts between models of different kinds: the parts move and are marked, no
    // geometry part is added.
    triangle_model facet_model(2, model_kind_facets);
    ASSERT_EQ(model_copy_parts3(&other.m, &other.m), 1);
    ASSERT_EQ(model_append_parts(&facet_model.m, &other.m, 0, 0.5), 0);
    EXPECT_EQ(other.m.parts, nullptr);
    ASSERT_NE(facet_model.m.parts, nullptr);
    EXPECT_EQ(facet_model.m.parts->next, nullptr);
    EXPECT_EQ(facet_model.m.parts->marked, 1);
    EXPECT_EQ(facet_model.m.parts->tool.radius, 1.5) << "the allowance is applied";

    // Same kinds: the source's own geometry becomes one more marked part, with the source's
    // cutter unchanged.
    triangle_model a(1);
    triangle_model b(3);
    ASSERT_EQ(model_copy_parts3(&b.m, &a.m), 1);
    ASSERT_EQ(model_append_parts(&a.m, &b.m, 0, 0.25), 0);
    ASSERT_NE(a.m.parts, nullptr);
    ASSERT_NE(a.m.parts->next, nullptr);
    EXPECT_EQ(a.m.parts->tool.radius, 1.25);
    EXPECT_EQ(a.m.parts->next->tris->count, 3);
    EXPECT_EQ(a.m.parts->next->marked, 1);
    EXPECT_EQ(a.m.parts->next->tool.radius, 1.0);
}

TEST(ModelParts, NewPartCarriesTheAllowance) {
    triangle_model m(0);
    m.tool = testkit::tool_as_given(tool_type_flat, 4, 0);
    model_part_owner part{model_part_new(&m.m, 0.5, 0, model_kind_facets, 1, 12)};
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->tool.type, tool_type_torus);
    EXPECT_EQ(part->tool.radius, 4.5);
    EXPECT_EQ(part->marked, 1);
    EXPECT_EQ(part->facet_count, 0);
    EXPECT_NE(part->facets, nullptr);
    EXPECT_EQ(part->next, nullptr);
    EXPECT_EQ(m.tool.radius, 4.0) << "the model's cutter is untouched";
}

TEST(ModelOrder, ComparatorsOfTops) {
    const auto facet_at = [](double top) {
        facet_rec f{};
        f.corner[2].z = top;  // any corner may be the top
        return f;
    };
    const facet_rec a = facet_at(5.0), near = facet_at(5.000009), b = facet_at(6.0);
    EXPECT_EQ(cmp_value_desc(&a, &near), 0) << "tops within 1e-5 are equal";
    EXPECT_EQ(cmp_value_desc(&a, &b), 1);
    EXPECT_EQ(cmp_value_desc(&b, &a), -1);
    EXPECT_EQ(cmp_facet_top_exact_desc(&a, &near), 1);
    const tri3 t{{{0, 0, 1}, {0, 0, 3}, {0, 0, 2}}};
    const tri3 u{{{0, 0, 3}, {0, 0, 0}, {0, 0, 0}}};
    const tri3 v{{{0, 0, 3.000001}, {0, 0, 0}, {0, 0, 0}}};
    EXPECT_EQ(cmp_max_z_desc(&t, &u), 0);
    EXPECT_EQ(cmp_max_z_desc(&t, &v), 1) << "exact";
    EXPECT_EQ(cmp_max_z_desc(&v, &t), -1);
}

}  // namespace
}  // namespace tarnwick
