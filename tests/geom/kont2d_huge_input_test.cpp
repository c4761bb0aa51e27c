// Coordinates whose differences and products overflow a double in the contour library: the
// boolean entry refuses such operands with -20 instead of answering at random, the triangulation
// entries refuse them (-34 before the contour check, -35 in the region driver), and the probe
// ends with status 2 on generated polygon files holding them. Shapes scaled to just inside the
// limit are still answered through the retries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "cycle/base/error.h"
#include "testkit/geom_kit.h"
#include "geom/kont2d.h"
#include "testkit/shapes.h"
#include "geom/seidel.h"
#include "geom/tri_mesh.h"
#include "testkit/probe_kit.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using testkit::add_island;
using testkit::link_set;
using testkit::polygon;
using testkit::square;

using mesh_owner = tri_mesh_owner;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();
const double just_beyond = std::nextafter(kont2d_coordinate_limit, inf_value);

// The triangle of the reported region fault: its base is longer than the largest double.
const std::vector<pt2> huge_triangle = {{-1e308, 0}, {1e308, 0}, {0, 1}};

struct huge_range_case {
    const char* name;
    std::vector<pt2> outer;
    std::vector<pt2> island;  // none when empty
    bool in_range;
};

void PrintTo(const huge_range_case& c, std::ostream* os) { *os << c.name; }

kont2d_contour* contour_of(const huge_range_case& c) {
    kont2d_contour* k = polygon(c.outer);
    if (!c.island.empty()) add_island(k, polygon(c.island));
    return k;
}

class Kont2dRange : public ::testing::TestWithParam<huge_range_case> {};

// The range test itself, and the boolean entry that refuses what it rejects (either operand,
// every operation) without touching the result pointer.
TEST_P(Kont2dRange, BooleanEntryRefusesWhatIsOutOfRange) {
    const huge_range_case& c = GetParam();
    const kont2d_owner k(contour_of(c));
    EXPECT_EQ(kont2d_in_range(k.get()), c.in_range);
    EXPECT_EQ(kont2d_set_in_range(k.get()), c.in_range);
    if (c.in_range) return;
    const kont2d_owner small(polygon(square(0, 0, 10)));
    kont2d_contour sentinel{};
    kont2d_contour* const untouched = &sentinel;
    for (int op : {kont2d_op_union, kont2d_op_intersection, kont2d_op_difference}) {
        kont2d_contour* out = untouched;
        EXPECT_EQ(kont2d_boolean_retry(k.get(), small.get(), op, &out), kont2d_err_invalid) << op;
        EXPECT_EQ(out, untouched);
        EXPECT_EQ(kont2d_boolean_retry(small.get(), k.get(), op, &out), kont2d_err_invalid) << op;
        EXPECT_EQ(out, untouched);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Kont2dRange,
    ::testing::Values(
        huge_range_case{"HugeTriangle", huge_triangle, {}, false},
        huge_range_case{"HugeSquare", square(0, 0, 1e308), {}, false},
        huge_range_case{"JustBeyond", {{0, 0}, {just_beyond, 0}, {0, 1}}, {}, false},
        huge_range_case{"NotANumber", {{0, 0}, {1, 0}, {0, nan_value}}, {}, false},
        huge_range_case{"Infinite", {{0, 0}, {1, 0}, {0, -inf_value}}, {}, false},
        huge_range_case{"HugeIsland", square(-1e60, -1e60, 2e60), square(0, 0, 2e60, false), false},
        huge_range_case{"AtTheLimit", square(-kont2d_coordinate_limit, -kont2d_coordinate_limit,
                                        kont2d_coordinate_limit),
                   {}, true},
        huge_range_case{"Small", square(0, 0, 10), square(2, 2, 2, false), true}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(Kont2dRange, SetTestLooksAtEveryContour) {
    const kont2d_owner set(link_set({polygon(square(0, 0, 1)), polygon(square(10, 0, 1e61))}));
    EXPECT_TRUE(kont2d_in_range(set.get())) << "the first contour alone";
    EXPECT_FALSE(kont2d_set_in_range(set.get()));
    EXPECT_TRUE(kont2d_set_in_range(nullptr));
}

// The triangulation refuses the contour before its crossing check or its frame overflow: -34
// from the index entry, -35 with the first stage's lines from the region driver (which the
// no-check switch does not bypass).
TEST(Kont2dRange, TriangulationRefusesHugeContours) {
    const testkit::scratch_dir dir;
    for (const std::vector<pt2>& ring : {huge_triangle, square(0, 0, 1e308)}) {
        const kont2d_owner k(polygon(ring));
        (void)error_reset();
        EXPECT_EQ(tri_mesh_from_kont2d(k.get()), nullptr);
        EXPECT_EQ(error_last_code(), tri_mesh_err_check);
        (void)error_reset();
        kont2d_set_nocheck(1);
        EXPECT_EQ(tripoly2_triangulate_region(k.get()), nullptr);
        kont2d_set_nocheck(0);
        EXPECT_EQ(error_last_code(), tw_fail);
        EXPECT_EQ(error_last_line(), 2480);
    }
    // At the limit the square is triangulated: its material is the whole square.
    const double l = kont2d_coordinate_limit;
    const kont2d_owner k(polygon(square(-l, -l, l)));
    const mesh_owner m(tri_mesh_from_kont2d(k.get()));
    ASSERT_NE(m, nullptr) << error_last_code();
    double material = 0.0;
    for (std::int32_t i = 0; i < m->count; ++i) {
        if (m->triangles[i].kind == tri_mesh_kind_material) material += 0.5 / m->triangles[i].inv_area2;
    }
    EXPECT_NEAR(material / (l * l), 1.0, 1e-12);
}

// The probe on generated polygon files.
struct probe_case {
    const char* name;
    const char* command;  // on the files a.txt and b.txt
    std::vector<std::vector<pt2>> a;
    std::vector<std::vector<pt2>> b;
};

void PrintTo(const probe_case& c, std::ostream* os) { *os << c.name; }

std::string polygon_text(const std::vector<std::vector<pt2>>& rings) {
    std::string text;
    char line[80];
    for (const auto& ring : rings) {
        for (const pt2& p : ring) {
            std::snprintf(line, sizeof line, "%.17g %.17g\n", p.x, p.y);
            text += line;
        }
        text += "\n";
    }
    return text;
}

testkit::probe_run run_on_files(const probe_case& c) {
    const testkit::scratch_dir dir;
    testkit::write_file("a.txt", polygon_text(c.a));
    testkit::write_file("b.txt", polygon_text(c.b));
    return testkit::run_probe_here(std::string("kont2d ") + c.command);
}

class ProbeKont2dHugeInput : public ::testing::TestWithParam<probe_case> {};

TEST_P(ProbeKont2dHugeInput, IsRefusedAsBadInput) {
    const testkit::probe_run r = run_on_files(GetParam());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("beyond 1e+60 in magnitude"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Generated, ProbeKont2dHugeInput,
    ::testing::Values(
        probe_case{"UnionHugeTriangle", "union a.txt b.txt", {huge_triangle}, {square(0, 0, 10)}},
        probe_case{"DifferenceHugeTriangle", "difference a.txt b.txt", {square(0, 0, 10)},
                   {huge_triangle}},
        probe_case{"UnionHugeSquare", "union a.txt b.txt", {square(0, 0, 1e308)},
                   {square(0, 0, 10)}},
        probe_case{"IntersectionJustBeyond", "intersection a.txt b.txt", {square(0, 0, 10)},
                   {{{0, 0}, {just_beyond, 0}, {0, 1}}}},
        probe_case{"TriangulateHugeTriangle", "triangulate a.txt", {huge_triangle}, {}},
        probe_case{"TriangulateHugeIsland", "triangulate a.txt",
                   {square(0, 0, 10), square(-1e61, -1e61, 3e61)}, {}}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Two overlapping squares (union area 7 at unit scale) scaled towards the limit.
TEST(ProbeKont2dNearTheLimit, ScaledUnionIsAnswered) {
    for (double scale : {1.0, 1e30, 3e59}) {
        const probe_case c{"ScaledUnion", "union a.txt b.txt", {square(0, 0, 2 * scale)},
                           {square(scale, scale, 2 * scale)}};
        const testkit::probe_run r = run_on_files(c);
        ASSERT_EQ(r.status, 0) << scale << "\n" << r.err;
        const testkit::probe_output o = testkit::parse_probe_output(r.out);
        EXPECT_EQ(o.value("rings"), 1) << scale;
        EXPECT_NEAR(o.value("area") / (scale * scale), 7.0, 1e-8) << scale;
    }
}

}  // namespace
}  // namespace tarnwick
