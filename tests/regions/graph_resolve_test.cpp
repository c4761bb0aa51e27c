// Ring tracing and the rebuild of snapped rings: the busiest vertex of a traced chain, the
// retrace of a chain that passes a vertex twice, outer rings traced before the rings inside
// them, and snapped rings that degenerate (a loop edge, a slit, odd degrees).
#include "regions/graph_resolve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "testkit/region_kit.h"
#include "regions/graph_prim.h"
#include "regions/graph_sweep.h"
#include "regions/graph_util.h"
#include "regions/polygon_assemble.h"

namespace region_test {
namespace {

using namespace tarnwick;

TEST(BusiestVertex, CountsEndsAndPrefersToVertices) {
    pools_guard pools;
    // A closed chain through v twice: a -> v -> b -> c -> v -> d -> a.
    graph_owner g{graph_from_points({{0, 0}, {2, 2}, {4, 0}, {4, 4}, {2, 2}, {0, 4}}, true)};
    graph_vertex* v = find_vertex(g.get(), 2, 2);
    for (graph_edge* e = g->edges; e != nullptr; e = e->next) {
        if (e->from->coords[0] == 2 && e->from->coords[1] == 2) e->from = v;
        if (e->to->coords[0] == 2 && e->to->coords[1] == 2) e->to = v;
    }
    graph_edge* first = g->edges;
    graph_edge* out = nullptr;
    EXPECT_EQ(chain_busiest_vertex(g->edges, &out), 4);
    EXPECT_EQ(out, first) << "the first edge ending at the busiest vertex";
    // A star of edges leaving one vertex: only a from vertex reaches the highest count.
    graph_owner star{graph_from_segments({{{0, 0}, {1, 0}}, {{0, 0}, {0, 1}}, {{0, 0}, {-1, 0}}})};
    // The segments have vertices of their own; make them share the centre.
    graph_vertex* centre = star->edges->from;
    for (graph_edge* e = star->edges; e != nullptr; e = e->next) e->from = centre;
    EXPECT_EQ(chain_busiest_vertex(star->edges, &out), -3);
    EXPECT_EQ(out, star->edges);
    EXPECT_EQ(chain_busiest_vertex(nullptr, &out), 0);
}

// The busiest vertex by the plain definition: the first edge ending at a vertex of the highest
// count, replaced by the first edge starting at a vertex of a strictly higher count.
int busiest_reference(graph_edge* chain, graph_edge** edge) {
    *edge = nullptr;
    if (chain == nullptr) return 0;
    auto count = [chain](const graph_vertex* v) {
        int n = 0;
        for (const graph_edge* e = chain; e != nullptr; e = e->next) {
            n += (e->from == v ? 1 : 0) + (e->to == v ? 1 : 0);
        }
        return n;
    };
    int best = -1;
    for (graph_edge* e = chain; e != nullptr; e = e->next) {
        if (count(e->to) > best) {
            best = count(e->to);
            *edge = e;
        }
    }
    int sign = 1;
    for (graph_edge* e = chain; e != nullptr; e = e->next) {
        if (count(e->from) > best) {
            best = count(e->from);
            *edge = e;
            sign = -1;
        }
    }
    return sign * best;
}

TEST(BusiestVertex, AgreesWithThePlainCountOnRandomChains) {
    pools_guard pools;
    std::mt19937 rng(7);
    for (int trial = 0; trial < 300; ++trial) {
        // Chains of 1 to 12 edges between 2 to 6 shared vertices, open or not, so that the
        // busiest start and the busiest end differ and tie in every way.
        const int edges = 1 + trial % 12;
        const int shared = 2 + trial % 5;
        std::vector<segment> segments;
        for (int k = 0; k < std::max(edges, shared); ++k) {
            segments.push_back({{double(k), 0.0}, {double(k), 1.0}});
        }
        graph_owner g{graph_from_segments(segments)};
        std::vector<graph_vertex*> pool;
        for (graph_edge* e = g->edges; e != nullptr && int(pool.size()) < shared; e = e->next) {
            pool.push_back(e->from);
        }
        std::uniform_int_distribution<int> pick(0, shared - 1);
        graph_edge* chain = g->edges;
        int k = 0;
        for (graph_edge* e = chain; e != nullptr; e = e->next, ++k) {
            e->from = pool[static_cast<std::size_t>(pick(rng))];
            e->to = pool[static_cast<std::size_t>(pick(rng))];
            if (k + 1 == edges) {
                // The rest of the segments stay out of the chain.
                graph_edge* rest = e->next;
                e->next = nullptr;
                graph_edge* expected_edge = nullptr;
                graph_edge* edge = nullptr;
                const int expected = busiest_reference(chain, &expected_edge);
                EXPECT_EQ(chain_busiest_vertex(chain, &edge), expected) << "trial " << trial;
                EXPECT_EQ(edge, expected_edge) << "trial " << trial;
                e->next = rest;
                break;
            }
        }
    }
}

// Two squares touching at (2, 0), their ring marks cleared, arranged. Clockwise, the first
// edge's left side is the outside, whose boundary passes (2, 0) twice.
graph_owner touching_squares(bool clockwise) {
    point_ring a = box(0, 0, 2, 2);
    point_ring b = box(2, -2, 4, 0);
    if (clockwise) {
        a = reversed(a);
        b = reversed(b);
    }
    graph_owner g{graph_from_rings({a, b})};
    (void)chain_flags_and(g->edges, ~edge_head_marks);
    EXPECT_EQ(graph_arrangement_refresh(g.get(), 1), 0);
    return g;
}

void expect_clean_rings(polygon_graph* g, int rings) {
    int heads = 0;
    for (graph_edge* e = g->edges; e != nullptr; e = e->next) {
        EXPECT_EQ(e->flags & edge_temporary_marks, 0U);
        if ((e->flags & edge_ring_head) == 0) continue;
        ++heads;
        EXPECT_NE(e->flags & edge_closed, 0U);
        graph_edge* busiest = nullptr;
        // Each ring passes each of its vertices once.
        graph_edge* after = ring_last_edge(e)->next;
        ring_last_edge(e)->next = nullptr;
        EXPECT_EQ(std::abs(chain_busiest_vertex(e, &busiest)), 2);
        ring_last_edge(e)->next = after;
    }
    EXPECT_EQ(heads, rings);
    for (graph_vertex* v = g->vertices; v != nullptr; v = v->next) {
        v->degree = v->in_degree + v->out_degree;
    }
}

TEST(TraceRings, ChainThroughAVertexTwiceIsTracedAgainFromIt) {
    for (const bool clockwise : {false, true}) {
        pools_guard pools;
        graph_owner g = touching_squares(clockwise);
        ASSERT_EQ(graph_trace_rings(g.get()), 2) << "clockwise " << clockwise;
        EXPECT_EQ(chain_count(g->edges), 8);
        for (graph_vertex* v = g->vertices; v != nullptr; v = v->next) {
            EXPECT_EQ(v->degree, v->in_degree + v->out_degree) << "degrees restored";
        }
        expect_clean_rings(g.get(), 2);
    }
}

TEST(TraceRings, OuterRingsFirst) {
    pools_guard pools;
    // The inner ring comes first in the edge list; the outer one is traced first.
    graph_owner g{graph_from_rings({box(1, 1, 3, 3), reversed(box(0, 0, 4, 4))})};
    (void)chain_flags_and(g->edges, ~edge_head_marks);
    ASSERT_EQ(graph_arrangement_refresh(g.get(), 1), 0);
    ASSERT_EQ(graph_trace_rings_outer_first(g.get()), 2);
    for (graph_edge* e = g->edges;
         e != nullptr && (e == g->edges || (e->flags & edge_ring_head) == 0); e = e->next) {
        const double* p = e->from->coords;
        EXPECT_TRUE(p[0] == 0 || p[0] == 4 || p[1] == 0 || p[1] == 4) << "an outer edge";
    }
    expect_clean_rings(g.get(), 2);
}

// The lower left corner of each traced ring, in tracing order.
std::vector<xy> ring_corners(const polygon_graph* g) {
    std::vector<xy> corners;
    for (const graph_edge* e = g->edges; e != nullptr; e = e->next) {
        if ((e->flags & edge_ring_head) != 0) {
            corners.push_back({e->from->coords[0], e->from->coords[1]});
        }
        xy& c = corners.back();
        for (const graph_vertex* v : {e->from, e->to}) {
            c.x = std::min(c.x, v->coords[0]);
            c.y = std::min(c.y, v->coords[1]);
        }
    }
    return corners;
}

TEST(TraceRings, EachRingStartsAtTheFirstEdgeWithNothingLeftAbove) {
    pools_guard pools;
    // Two stacks of two squares, the left one inside a frame. Listed bottom first, so that an
    // edge's last edge above leaves before the edge itself can start a ring, while the right
    // stack waits with its counts taken.
    graph_owner g{graph_from_rings({box(0, 0, 1, 1), box(3, 0, 4, 1), box(0, 2, 1, 3),
                                    box(-1, -1, 2, 4), box(3, 2, 4, 3)})};
    (void)chain_flags_and(g->edges, ~edge_head_marks);
    ASSERT_EQ(graph_arrangement_refresh(g.get(), 1), 0);
    ASSERT_EQ(graph_trace_rings_outer_first(g.get()), 5);
    EXPECT_EQ(ring_corners(g.get()), (std::vector<xy>{{-1, -1}, {0, 2}, {0, 0}, {3, 2}, {3, 0}}));
    expect_clean_rings(g.get(), 5);
}

TEST(TraceRings, ManyStacksGoColumnByColumnFromTheTop) {
    pools_guard pools;
    // Columns of squares listed bottom first, every other column followed by a frame around it:
    // enough counts for them to go through the index of the edges left. Each pass starts at the
    // first edge in list order with nothing above it, so the columns go in list order, each
    // frame before its column, and each column from the top down.
    constexpr int columns = 6;
    constexpr int stacked = 6;
    std::vector<point_ring> rings;
    std::vector<xy> expected;
    for (int c = 0; c < columns; ++c) {
        const double x = 4.0 * c;
        for (int k = 0; k < stacked; ++k) rings.push_back(box(x, 2.0 * k, x + 1, 2.0 * k + 1));
        if (c % 2 == 0) {
            rings.push_back(box(x - 1, -1, x + 2, 2.0 * stacked));
            expected.push_back({x - 1, -1});
        }
        for (int k = stacked - 1; k >= 0; --k) expected.push_back({x, 2.0 * k});
    }
    graph_owner g{graph_from_rings(rings)};
    (void)chain_flags_and(g->edges, ~edge_head_marks);
    ASSERT_EQ(graph_arrangement_refresh(g.get(), 1), 0);
    const int n = static_cast<int>(expected.size());
    ASSERT_EQ(graph_trace_rings_outer_first(g.get()), n);
    EXPECT_EQ(ring_corners(g.get()), expected);
    expect_clean_rings(g.get(), n);
}

TEST(TraceRings, OpenChainFailsAndClearsTheMarks) {
    pools_guard pools;
    graph_owner g{graph_from_points({{0, 0}, {1, 0}, {2, 1}}, false)};
    ASSERT_EQ(graph_arrangement_refresh(g.get(), 1), 0);
    EXPECT_EQ(graph_trace_rings(g.get()), -1);
    EXPECT_EQ(chain_count(g->edges), 2);
    for (graph_edge* e = g->edges; e != nullptr; e = e->next) {
        EXPECT_EQ(e->flags & (edge_head_marks | edge_temporary_marks), 0U);
    }
    EXPECT_EQ(graph_trace_rings_outer_first(g.get()), -1);
    EXPECT_EQ(chain_count(g->edges), 2);
}

// The snapped ring rebuilt and assembled: (rings traced, polygons, area).
struct rebuilt {
    int rings = -1;
    int polygons = 0;
    double area = 0.0;
};

rebuilt rebuild(const point_ring& points) {
    rebuilt r;
    polygon_graph* g = graph_from_points(points, true);
    g->edges->flags &= ~edge_head_marks;
    r.rings = graph_rebuild_snapped(g, 1);
    if (r.rings < 0) {
        (void)graph_destroy(g);
        return r;
    }
    int error = -1;
    polygon_node_owner node{polygon_assemble(g, &error)};
    EXPECT_EQ(error, 0);
    const polygon_shape shape = shape_of(node.get());
    r.polygons = shape.polygons;
    r.area = shape.area;
    return r;
}

TEST(RebuildSnapped, DegenerateRings) {
    pools_guard pools;
    rebuilt r = rebuild({{1, 1}});
    EXPECT_EQ(r.rings, 0) << "a ring that snapped into a loop edge leaves nothing";
    r = rebuild({{0, 0}, {2, 0}, {2, 2}, {3, 3}, {2, 2}, {0, 2}});
    EXPECT_EQ(r.rings, 1) << "the slit cancels";
    EXPECT_DOUBLE_EQ(r.area, 4);
    r = rebuild({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    EXPECT_EQ(r.polygons, 1);
    EXPECT_DOUBLE_EQ(r.area, 16);
    // A self-crossing ring is traced along its outside, once, through the crossing.
    r = rebuild({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
    EXPECT_EQ(r.rings, 1);
    EXPECT_DOUBLE_EQ(r.area, 2);
    // Odd degrees are refused before anything else.
    graph_owner open{graph_from_points({{0, 0}, {1, 0}, {2, 1}}, false)};
    EXPECT_EQ(graph_rebuild_snapped(open.get(), 1), -1);
}

}  // namespace
}  // namespace region_test
