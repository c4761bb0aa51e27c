// Coordinates whose differences, squared lengths or cross products overflow a double: the
// region interface refuses them where points enter, the offset refuses such a polygon before
// building its pieces, the arrangement refuses such vertices, and the offset's chord count never
// converts a NaN or an out-of-range angle ratio. Through the probe, the files of the reported
// faults (generated here) end with status 2 and a message instead of undefined behaviour or an
// empty result with status 0, while the same shapes scaled to just inside the limit still give
// the right answer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "testkit/region_kit.h"
#include "regions/polygon_build.h"
#include "regions/polygon_offset.h"
#include "regions/region.h"
#include "regions/region_numeric.h"
#include "regions/tolerances.h"
#include "testkit/probe_kit.h"
#include "testkit/testkit.h"

namespace region_test {
namespace {

using namespace tarnwick;

constexpr double huge_nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();
// The smallest coordinate beyond the limit and the largest one within it.
const double just_beyond = std::nextafter(region_coordinate_limit, inf_value);
const double just_within = region_coordinate_limit;

// The triangle of the reported offset fault: its base is longer than the largest double.
const point_ring huge_triangle = {{-1e308, 0}, {1e308, 0}, {0, 1}};

// A polygon over the ring as it is, without the checks of polygon_from_points: what a caller
// could hand to region_from_polygon.
polygon_node* unchecked_polygon(const point_ring& ring) {
    polygon_graph* graph = graph_from_rings({ring});
    EXPECT_NE(graph, nullptr);
    polygon_node* node = polygon_node_new(graph, graph->edges, 0);
    EXPECT_NE(node, nullptr);
    return node;
}

region_owner unchecked_region(const point_ring& ring) {
    region_owner r{region_new()};
    (void)region_from_polygon(r.get(), unchecked_polygon(ring));
    return r;
}

TEST(CoordinateRange, PointPredicate) {
    const double ok[][2] = {{0, 0}, {just_within, -just_within}, {-1e-300, 1e75}};
    for (const auto& p : ok) EXPECT_TRUE(region_point_in_range(p)) << p[0] << " " << p[1];
    const double bad[][2] = {{just_beyond, 0},  {0, -just_beyond}, {1e308, 0},
                             {huge_nan, 0},    {0, inf_value},    {-inf_value, 0}};
    for (const auto& p : bad) EXPECT_FALSE(region_point_in_range(p)) << p[0] << " " << p[1];
}

struct points_case {
    const char* name;
    point_ring ring;
    bool built;
};

void PrintTo(const points_case& c, std::ostream* os) { *os << c.name; }

class RegionFromPoints : public ::testing::TestWithParam<points_case> {};

TEST_P(RegionFromPoints, RefusesCoordinatesBeyondTheLimit) {
    const points_case& c = GetParam();
    library_guard library;
    region_owner r = region_points(c.ring);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->polygon != nullptr, c.built);
    if (c.built) {
        EXPECT_GT(shape_of(r->polygon).area, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegionFromPoints,
    ::testing::Values(
        points_case{"HugeTriangle", huge_triangle, false},
        points_case{"JustBeyondX", {{0, 0}, {just_beyond, 0}, {0, 1}}, false},
        points_case{"JustBeyondNegativeY", {{0, 0}, {1, 0}, {0, -just_beyond}}, false},
        points_case{"NotANumber", {{0, 0}, {1, 0}, {huge_nan, 1}}, false},
        points_case{"Infinite", {{0, 0}, {inf_value, 0}, {0, 1}}, false},
        points_case{"AtTheLimit", {{-just_within, -just_within}, {just_within, -just_within},
                                   {just_within, just_within}, {-just_within, just_within}},
                    true},
        points_case{"Small", box(0, 0, 10, 10), true}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Polygons beyond the limit that reach the operations by region_from_polygon: the offset refuses
// them before making pieces (the reported fault), the booleans and the normalisation through the
// arrangement, each with its failure code.
TEST(RegionOperations, PolygonsBeyondTheLimitFail) {
    library_guard library;
    const point_ring huge_square = box(0, 0, 1e308, 1e308);
    for (const point_ring& ring : {huge_triangle, huge_square}) {
        region_owner source = unchecked_region(ring);
        for (double distance : {1.0, -1.0}) {
            int error = 0;
            region_owner offset{region_offset(source.get(), distance, 0.05, &error)};
            EXPECT_EQ(offset, nullptr) << distance;
            EXPECT_EQ(error, 1) << distance;
        }
        EXPECT_NE(source->polygon, nullptr) << "the source is left as it was";

        region_owner first = unchecked_region(ring);
        region_owner second = region_rings({box(0, 0, 10, 10)});
        EXPECT_EQ(region_unite(first.get(), second.get()), -1);
        EXPECT_EQ(first->polygon, nullptr);
        first = region_rings({box(0, 0, 10, 10)});
        second = unchecked_region(ring);
        EXPECT_EQ(region_intersect(first.get(), second.get()), -1);
        EXPECT_EQ(first->polygon, nullptr);

        region_owner normalised = unchecked_region(ring);
        EXPECT_EQ(region_normalize(normalised.get()), 1);
        EXPECT_EQ(normalised->polygon, nullptr);
    }
}

// The chord count of a wedge piece: a turn angle that is not a number (the directions of an
// edge whose length overflowed) or a ratio beyond the 32-bit range fails the piece instead of
// reaching the conversion.
TEST(OffsetWedge, UncountableChordsFailThePiece) {
    pools_guard pools;
    const double a[2] = {0, 0};
    const double b[2] = {10, 0};
    const double east[2] = {1, 0};
    const double north[2] = {0, 1};
    const double lost[2] = {huge_nan, huge_nan};
    struct wedge_case {
        const char* name;
        const double* d1;
        const double* d2;
        double chord_angle;
    };
    const wedge_case cases[] = {
        {"NaNDirection", lost, north, 0.1},
        {"NaNChordAngle", east, north, huge_nan},
        {"CountBeyondInt32", east, north, 1e-300},
    };
    for (const wedge_case& c : cases) {
        const circle_key key{1.0, 0.05, c.chord_angle};
        int failure = 0;
        EXPECT_EQ(offset_wedge_piece(a, b, c.d1, c.d2, &key, &failure), nullptr) << c.name;
        EXPECT_EQ(failure, 1) << c.name;
    }
    // A quarter turn with a chord angle of a tenth: 16 chords, as before.
    const circle_key key{1.0, 0.05, 0.1};
    int failure = 1;
    graph_vertex* chain = offset_wedge_piece(a, b, east, north, &key, &failure);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(failure, 0);
    int points = 0;
    for (const graph_vertex* v = chain; v != nullptr; v = v->next) ++points;
    // Three rectangle corners, 15 arc points, the next edge's offset point, the inner corner.
    EXPECT_EQ(points, 3 + 15 + 1 + 1);
    graph_vertex_list_free(chain);
}

// The probe on generated polygon files: the reported inputs and their neighbours are refused
// as bad input; the same shapes scaled to inside the limit are answered.
struct probe_case {
    const char* name;
    const char* command;  // on the files a.txt and b.txt
    std::vector<point_ring> a;
    std::vector<point_ring> b;
};

void PrintTo(const probe_case& c, std::ostream* os) { *os << c.name; }

std::string polygon_text(const std::vector<point_ring>& rings) {
    std::string text;
    char line[80];
    for (const point_ring& ring : rings) {
        for (const xy& p : ring) {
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
    return testkit::run_probe_here(std::string("region ") + c.command);
}

class ProbeHugeInput : public ::testing::TestWithParam<probe_case> {};

TEST_P(ProbeHugeInput, IsRefusedAsBadInput) {
    const testkit::probe_run r = run_on_files(GetParam());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("beyond 1e+75 in magnitude"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

const point_ring huge_square = box(0, 0, 1e308, 1e308);
const point_ring square10 = box(0, 0, 10, 10);
const point_ring beyond_square = box(0, 0, just_beyond, 1);

INSTANTIATE_TEST_SUITE_P(
    Generated, ProbeHugeInput,
    ::testing::Values(
        probe_case{"OffsetShrinksHugeTriangle", "offset 1 a.txt", {huge_triangle}, {}},
        probe_case{"OffsetGrowsHugeTriangle", "offset -1 a.txt", {huge_triangle}, {}},
        probe_case{"UnionHugeSquareFirst", "union a.txt b.txt", {huge_square}, {square10}},
        probe_case{"UnionHugeSquareSecond", "union a.txt b.txt", {square10}, {huge_square}},
        probe_case{"IntersectionHugeSquare", "intersection a.txt b.txt", {square10}, {huge_square}},
        probe_case{"DifferenceHugeHole", "difference a.txt b.txt", {square10, reversed(huge_square)},
                   {square10}},
        probe_case{"NormalizeHugeSquare", "normalize a.txt", {huge_square}, {}},
        probe_case{"OffsetJustBeyond", "offset 1 a.txt", {beyond_square}, {}}),
    [](const auto& tp) { return std::string(tp.param.name); });

// The union of two overlapping squares (area 7 at unit scale) scaled to the edge of the limit;
// the probe prints the area with nine digits.
TEST(ProbeNearTheLimit, ScaledUnionIsAnswered) {
    for (double scale : {1.0, 1e30, 1e70, 3e74}) {
        probe_case c{"ScaledUnion", "union a.txt b.txt",
                     {box(0, 0, 2 * scale, 2 * scale)},
                     {box(scale, scale, 3 * scale, 3 * scale)}};
        const testkit::probe_run r = run_on_files(c);
        ASSERT_EQ(r.status, 0) << scale << "\n" << r.err;
        const testkit::probe_output o = testkit::parse_probe_output(r.out);
        EXPECT_EQ(o.value("rings"), 1) << scale;
        EXPECT_NEAR(o.value("area") / (scale * scale), 7.0, 1e-8) << scale;
    }
}

}  // namespace
}  // namespace region_test
