// Vertex snap marks and snapping: near duplicates collapse into the earlier vertex, vertices
// within the collinear tolerance of a chord go, spikes and vertices where rings meet stay, and a
// ring whose vertices all lie near its first vertex keeps only a loop edge.
#include "regions/ring_snap.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testkit/region_kit.h"
#include "regions/graph_prim.h"
#include "regions/polygon_normalize.h"

namespace region_test {
namespace {

using namespace tarnwick;

// Points of every ring of the region read back (each ring with its closing point) and the
// region's area.
struct snapped {
    int points = 0;
    double area = 0.0;
    std::vector<xy> first_ring;
};

snapped read_all(const region* r) {
    snapped s;
    if (r->polygon == nullptr) return s;
    const int polygons = region_contour_count(r);
    for (int i = 0; i < polygons; ++i) {
        for (int j = 0;; ++j) {
            int n = 0;
            std::vector<xy> ring = read_ring(r->polygon, i, j, &n);
            if (n <= 0) break;
            if (i == 0 && j == 0) s.first_ring = ring;
            s.points += n;
        }
    }
    s.area = shape_of(r->polygon).area;
    return s;
}

struct snap_case {
    const char* name;
    std::vector<point_ring> rings;  // united one after another
    double point_tolerance;
    double collinear_tolerance;
    int points;  // read back after the snap, closing points included
    double area;
};

void PrintTo(const snap_case& c, std::ostream* os) { *os << c.name; }

class RegionSnap : public ::testing::TestWithParam<snap_case> {};

TEST_P(RegionSnap, PointsAndArea) {
    const snap_case& c = GetParam();
    library_guard library;
    region_owner r{region_init_empty(region_new())};
    for (const point_ring& ring : c.rings) {
        region_owner piece = region_points(ring);
        ASSERT_EQ(region_unite(r.get(), piece.get()), 0);
    }
    EXPECT_EQ(region_snap(r.get(), c.point_tolerance, c.collinear_tolerance), 0);
    const snapped s = read_all(r.get());
    EXPECT_EQ(s.points, c.points);
    EXPECT_NEAR(s.area, c.area, 1e-9);
    ASSERT_FALSE(s.first_ring.empty());
}

const point_ring notched = {{0, 0}, {5, 5e-5}, {10, 0}, {10, 10}, {0, 10}};
const point_ring with_middle = {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {0, 10}};
const point_ring touching = {{10, 10}, {15, 20}, {5, 20}};

const snap_case snap_cases[] = {
    // The later of two vertices 1e-7 apart goes; the earlier keeps its place.
    {"NearDuplicateCollapses",
     {{{0, 0}, {10, 0}, {10, 10}, {10 - 7e-8, 10 + 7e-8}, {0, 10}}},
     1e-6,
     1e-4,
     5,
     100},
    {"OffLineVertexRemovedAtTheCollinearTolerance", {notched}, 1e-6, 1e-4, 5, 100},
    {"OffLineVertexKeptAtAFinerTolerance", {notched}, 1e-6, 1e-6, 6, 100 - 5 * 5e-5},
    // (10, -3) lies on the line through its neighbours but outside their chord.
    {"SpikeIsNeverMarked", {{{0, 0}, {10, 0}, {10, -3}, {10, 5}, {0, 5}}}, 1e-6, 1.0, 6, 50},
    {"CollinearVertexRemoved", {with_middle}, 1e-6, 1e-4, 5, 200},
    // The same vertex where another ring touches (degree 4) stays.
    {"VertexWhereRingsMeetStays", {with_middle, touching}, 1e-6, 1e-4, 10, 250},
};

INSTANTIATE_TEST_SUITE_P(Cases, RegionSnap, ::testing::ValuesIn(snap_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(RegionSnap, FirstVertexStays) {
    library_guard library;
    region_owner r{region_init_empty(region_new())};
    region_owner piece = region_points({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {1e-7, 1e-7}});
    ASSERT_EQ(region_unite(r.get(), piece.get()), 0);
    EXPECT_EQ(region_snap(r.get(), 1e-6, 1e-4), 0);
    const snapped s = read_all(r.get());
    EXPECT_EQ(s.points, 5);
    EXPECT_DOUBLE_EQ(s.area, 100);
}

// The marking functions on a ring graph of its own (incidence lists built).
class RingMarks : public ::testing::Test {
protected:
    void SetUp() override { (void)snap_set_tolerances(1e-6, 1e-4); }
    pools_guard pools_;
};

TEST_F(RingMarks, CountsAndRefusals) {
    graph_owner g{graph_from_points(notched, true)};
    ASSERT_EQ(graph_incidence_build(g.get()), 0);
    EXPECT_EQ(ring_mark_near_duplicates(g->edges->next, vertex_mark_near_duplicate,
                                        near_duplicate_test),
              -1)
        << "no ring head";
    EXPECT_EQ(ring_mark_near_collinear(nullptr, vertex_mark_near_collinear, 0, near_chord_test),
              -1);
    EXPECT_EQ(ring_snap_marks(g->edges, vertex_mark_near_duplicate, vertex_mark_near_collinear),
              1);
    EXPECT_NE(vertex_at(g.get(), 1)->flags & vertex_mark_near_collinear, 0U);
    EXPECT_EQ(vertex_at(g.get(), 0)->flags, 0U) << "the first vertex is never marked";
    // Moving the marks to the edges clears them on the vertices.
    graph_owner fresh{graph_from_points(notched, true)};
    ASSERT_EQ(graph_incidence_build(fresh.get()), 0);
    EXPECT_EQ(ring_snap_edges(fresh->edges, 1e-6, 1e-4, edge_mark_low), 1);
    EXPECT_NE(edge_at(fresh.get(), 0)->flags & edge_mark_low, 0U);
    EXPECT_EQ(vertex_at(fresh.get(), 1)->flags & 0xC0000000U, 0U);
    EXPECT_EQ(ring_snap_edges(fresh->edges, 1e-6, 1e-6, edge_mark_low), 0) << "nothing near";
}

TEST_F(RingMarks, RingNearItsFirstVertexKeepsALoopEdge) {
    graph_owner g{graph_from_points({{0, 0}, {3e-7, 0}, {3e-7, 3e-7}, {0, 3e-7}}, true)};
    ASSERT_EQ(graph_incidence_build(g.get()), 0);
    graph_edge* head = g->edges;
    EXPECT_EQ(ring_snap_collapse(g.get(), &head, 1e-6, 1e-4), 3);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->from, head->to);
    EXPECT_NE(head->flags & edge_ring_head, 0U) << "the head marks moved on";
    EXPECT_EQ(chain_count(g->edges), 1);
}

}  // namespace
}  // namespace region_test
