// Helpers of the region library tests.
#include "region_kit.h"

#include "cycle/base/mem.h"
#include "regions/graph_prim.h"
#include "regions/graph_sweep.h"
#include "regions/polygon_build.h"
#include "regions/segment_arith.h"

namespace region_test {

using namespace tarnwick;

// Keeping the tail beside the head lets each point be appended in list order without walking the
// chain; an empty list gives null.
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
    // The loop variable must be a reference: each stored pointer then lands in the caller's
    // vector, whereas a copy would be gone after its iteration.
    for (const xy& p : points) refs.push_back(&p.x);
    return polygon_from_points(refs.data(), static_cast<int>(refs.size()));
}

// The raw return value goes out through result, so callers can stop on zero or less, where the
// ring is empty.
std::vector<xy> read_ring(const polygon_node* node, int i, int j, int* result) {
    const double** points = nullptr;
    *result = polygon_contour_points(node, i, j, &points);
    std::vector<xy> ring;
    for (int k = 0; k < *result; ++k) ring.push_back({points[k][0], points[k][1]});
    if (*result > 0) {
        // This compares pointers, not coordinates: an equal but separate closing point would fail.
        EXPECT_EQ(points[0], points[*result - 1]) << "first and last designate one vertex";
    }
    sys_free(static_cast<void*>(points));
    return ring;
}

// Shoelace sum, positive for counter-clockwise rings. The ring must repeat its first point at the
// end, or the closing edge is left out. Corners (0,0), (4,0), (4,4), (0,4), (0,0) add 0 + 16 + 16
// + 0, halved to 16.
double closed_area(const std::vector<xy>& ring) {
    double sum = 0.0;
    for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
        sum += ring[k].x * ring[k + 1].y - ring[k + 1].x * ring[k].y;
    }
    return 0.5 * sum;
}

// An index past the end gives null.
graph_vertex* vertex_at(polygon_graph* graph, int k) {
    graph_vertex* v = graph->vertices;
    for (int i = 0; i < k && v != nullptr; ++i) v = v->next;
    return v;
}

graph_edge* edge_at(polygon_graph* graph, int k) {
    graph_edge* e = graph->edges;
    for (int i = 0; i < k && e != nullptr; ++i) e = e->next;
    return e;
}

// Coordinates must match exactly, without tolerance; the first match in list order wins.
graph_vertex* find_vertex(polygon_graph* graph, double x, double y) {
    for (graph_vertex* v = graph->vertices; v != nullptr; v = v->next) {
        if (v->coords[0] == x && v->coords[1] == y) return v;
    }
    return nullptr;
}

int cell_count(const graph_vertex* v) { return chain_count(vertex_cells(v)); }

void set_directions(graph_edge* first) {
    for (graph_edge* e = first; e != nullptr; e = e->next) edge_set_direction(e);
}

// Each segment brings two vertices of its own, even where ends coincide, so segment i owns
// vertices 2i and 2i + 1 and edge i.
polygon_graph* graph_from_segments(const std::vector<segment>& segments) {
    polygon_graph* g = graph_new(nullptr, nullptr, nullptr, 0);
    graph_vertex* vertex_tail = nullptr;
    graph_edge* edge_tail = nullptr;
    for (const segment& s : segments) {
        const double a[2] = {s.a.x, s.a.y};
        const double b[2] = {s.b.x, s.b.y};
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
    // A failed set-up is recorded but the graph is still returned, since a fatal assertion cannot
    // be used in a function that returns a value.
    EXPECT_EQ(graph_arrangement_setup(g.get(), 0), 0);
    return g;
}

}  // namespace region_test
