// Helpers of the region library tests.
#include "testkit/region_kit.h"

#include <cmath>
#include <numbers>

#include "cycle/base/mem.h"
#include "testkit/exact_kit.h"
#include "regions/graph_prim.h"
#include "regions/graph_sweep.h"
#include "regions/polygon_build.h"
#include "regions/segment_arith.h"

namespace region_test {

using namespace tarnwick;

// Turns short point lists into vertex chains, graphs, polygons and regions, and reads results back
// as points, areas and counts that a test can compare. The builders stack: graph_from_rings joins
// graphs made by graph_from_points, which closes a vertex_chain, and region_rings combines regions
// made by region_points. In the other direction shape_of walks a polygon tree through add_ring,
// read_ring and closed_area. Checks inside the helpers use EXPECT, so a failed one marks the test
// and the helper still runs on and returns.
point_ring box(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

point_ring reversed(point_ring r) { return {r.rbegin(), r.rend()}; }

point_ring regular_polygon(int n, double radius) {
    point_ring r;
    for (int k = 0; k < n; ++k) {
        // Each angle comes from k directly, so rounding does not add up around the ring: n = 4 and
        // radius 2 give pi / 2 for k = 1, a corner at about (0, 2).
        const double angle = 2.0 * std::numbers::pi * k / n;
        r.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return r;
}

graph_vertex* vertex_chain(const std::vector<xy>& points) {
    graph_vertex* head = nullptr;
    graph_vertex* tail = nullptr;
    for (const xy& p : points) {
        const double coords[2] = {p.x, p.y};
        chain_append(head, tail, graph_vertex_new(2, coords, nullptr, 0));
    }
    return head;
}

polygon_graph* graph_from_points(const std::vector<xy>& points, bool closed) {
    return graph_from_vertex_chain(vertex_chain(points), closed ? 1 : 0);
}

polygon_node* polygon_from(const std::vector<xy>& points) {
    std::vector<const double*> refs;
    // The pointer to x stands for the whole point, because y follows it directly in xy. The loop
    // must bind by reference: a copied p would leave refs pointing at a dead local.
    for (const xy& p : points) refs.push_back(&p.x);
    return polygon_from_points(refs.data(), static_cast<int>(refs.size()));
}

std::vector<xy> read_ring(const polygon_node* node, int i, int j, int* result) {
    const double** points = nullptr;
    *result = polygon_contour_points(node, i, j, &points);
    // A result of zero or less leaves the ring empty, and points[0] is then not read either.
    std::vector<xy> ring;
    for (int k = 0; k < *result; ++k) ring.push_back({points[k][0], points[k][1]});
    if (*result > 0) {
        // This compares pointers, not coordinates: two separate vertices at one position would
        // fail.
        EXPECT_EQ(points[0], points[*result - 1]) << "first and last designate one vertex";
    }
    // The coordinates were copied into ring above, so the pointer array can be released here.
    sys_free(static_cast<void*>(points));
    return ring;
}

region_owner region_points(const point_ring& points) {
    std::vector<const double*> refs;
    for (const xy& p : points) refs.push_back(&p.x);
    region_owner r{tarnwick::region_new()};
    (void)tarnwick::region_from_points(r.get(), refs.data(), static_cast<int>(refs.size()));
    return r;
}

region_owner region_rings(const std::vector<point_ring>& rings) {
    region_owner r{tarnwick::region_init_empty(tarnwick::region_new())};
    for (std::size_t k = 0; k < rings.size(); ++k) {
        region_owner piece = region_points(rings[k]);
        // The order of the rings matters: the first one supplies the area and the later ones cut
        // from what has been built so far.
        const int result = k == 0 ? tarnwick::region_unite(r.get(), piece.get())
                                  : tarnwick::region_subtract(r.get(), piece.get());
        EXPECT_EQ(result, 0) << "ring " << k;
    }
    return r;
}

double closed_area(const std::vector<xy>& ring) {
    double sum = 0.0;
    // Writing k + 1 < size keeps an empty ring from wrapping the unsigned size; it yields 0, as
    // does a single point. The closed box (0, 0) to (2, 1) sums 0 + 2 + 2 + 0 = 4 and returns 2;
    // in reverse order it returns -2.
    for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
        sum += ring[k].x * ring[k + 1].y - ring[k + 1].x * ring[k].y;
    }
    return 0.5 * sum;
}

graph_vertex* vertex_at(polygon_graph* graph, int k) {
    graph_vertex* v = graph->vertices;
    // A position past the end of the chain yields null, which the caller has to expect.
    for (int i = 0; i < k && v != nullptr; ++i) v = v->next;
    return v;
}

graph_edge* edge_at(polygon_graph* graph, int k) {
    graph_edge* e = graph->edges;
    for (int i = 0; i < k && e != nullptr; ++i) e = e->next;
    return e;
}

graph_vertex* find_vertex(polygon_graph* graph, double x, double y) {
    for (graph_vertex* v = graph->vertices; v != nullptr; v = v->next) {
        // The comparison has no tolerance, so a computed coordinate must match to the last bit.
        // With duplicates the first in chain order is returned.
        if (v->coords[0] == x && v->coords[1] == y) return v;
    }
    return nullptr;
}

int cell_count(const graph_vertex* v) { return chain_count(vertex_cells(v)); }

void set_directions(graph_edge* first) {
    for (graph_edge* e = first; e != nullptr; e = e->next) edge_set_direction(e);
}

polygon_graph* graph_from_segments(const std::vector<segment>& segments) {
    polygon_graph* g = graph_new(nullptr, nullptr, nullptr, 0);
    graph_vertex* vertex_tail = nullptr;
    graph_edge* edge_tail = nullptr;
    for (const segment& s : segments) {
        const double a[2] = {s.a.x, s.a.y};
        const double b[2] = {s.b.x, s.b.y};
        // Ends are not shared even where segments meet: (0,0)-(1,0) and (1,0)-(1,1) give four
        // vertices and two edges.
        graph_vertex* va = graph_vertex_new(2, a, nullptr, 0);
        graph_vertex* vb = graph_vertex_new(2, b, nullptr, 0);
        chain_append(g->vertices, vertex_tail, va);
        chain_append(g->vertices, vertex_tail, vb);
        chain_append(g->edges, edge_tail, graph_edge_new(va, vb, 0, 0));
    }
    return g;
}

graph_owner graph_set_up(const std::vector<segment>& segments) {
    graph_owner g{graph_from_segments(segments)};
    EXPECT_EQ(graph_arrangement_setup(g.get(), 0), 0);
    return g;
}

polygon_graph* graph_from_rings(const std::vector<std::vector<xy>>& rings) {
    polygon_graph* g = graph_new(nullptr, nullptr, nullptr, 0);
    for (const std::vector<xy>& ring : rings) {
        polygon_graph* one = graph_from_points(ring, true);
        g->edges = chain_concat(g->edges, one->edges);
        g->vertices = chain_concat(g->vertices, one->vertices);
        // The records now belong to g, so both heads are cleared before graph_free to keep it from
        // reaching them through the emptied graph. Edges and vertices move together because the
        // edges point at their vertices.
        one->edges = nullptr;
        one->vertices = nullptr;
        (void)graph_free(one);
    }
    return g;
}

namespace {

// Reads ring (i, j) into the shape; false when the ring does not exist.
bool add_ring(const polygon_node* node, int i, int j, polygon_shape* shape) {
    int n = 0;
    const std::vector<xy> ring = read_ring(node, i, j, &n);
    if (n == 0) return false;
    // A negative result lands here too, so an error while reading marks the shape unreadable,
    // while a plain 0 just ends the ring loop.
    if (n < 3) {
        shape->readable = false;
        return false;
    }
    const double a = closed_area(ring);
    shape->area += a;
    // A zero area counts as wrongly oriented for outer rings and holes alike. An outer ring of 100
    // with a hole of -4 stays oriented and leaves an area of 96.
    if (j == 0 ? a <= 0.0 : a >= 0.0) shape->oriented = false;
    if (j > 0) ++shape->holes;
    return true;
}

}  // namespace

polygon_shape shape_of(const polygon_node* node) {
    polygon_shape shape;
    if (node == nullptr) return shape;
    shape.kind = polygon_kind(node);
    // A set holds its polygons as children; a node of another kind is read as the single polygon
    // 0.
    const int polygons = shape.kind == node_kind_set ? chain_count(node->children) : 1;
    for (int i = 0; i < polygons; ++i) {
        ++shape.polygons;
        // The work happens in the condition: ring 0 is the outer one, and the first ring that
        // add_ring refuses ends this polygon.
        for (int j = 0; add_ring(node, i, j, &shape); ++j) {
        }
    }
    return shape;
}

std::vector<std::string> edge_conflicts(const polygon_graph* graph, std::size_t limit) {
    std::vector<exact_segment> segments;
    for (const graph_edge* e = graph->edges; e != nullptr; e = e->next) {
        // Just the coordinates are handed on, so edges are judged by position and not by whether
        // they share a vertex record.
        segments.push_back(
            {{e->from->coords[0], e->from->coords[1]}, {e->to->coords[0], e->to->coords[1]}});
    }
    return exact_conflicts(segments, limit);
}

}  // namespace region_test
