// Helpers of the region library tests: a guard that sets the record pools up for one test,
// the node and graph owners brought into the tests' namespace, and builders of vertex chains,
// graphs and polygons from plain point lists.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "regions/polygon_store.h"
#include "regions/region.h"

namespace region_test {

using tarnwick::graph_edge;
using tarnwick::graph_vertex;
using tarnwick::graph_owner;
using tarnwick::polygon_graph;
using tarnwick::polygon_node;
using tarnwick::polygon_node_owner;

// A point of the test tables.
struct xy {
    double x, y;
    bool operator==(const xy&) const = default;
};
inline void PrintTo(const xy& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }


// Sets the pools up for the lifetime of the guard; declare it before any owner.
class pools_guard {
public:
    pools_guard() { EXPECT_EQ(tarnwick::region_pools_create(), 0); }
    ~pools_guard() { tarnwick::region_pools_free(); }
    pools_guard(const pools_guard&) = delete;
    pools_guard& operator=(const pools_guard&) = delete;
};

// A ring of points; the counter-clockwise rectangle [x0, x1] x [y0, y1] from its lower left
// corner; a ring in reverse order.
using point_ring = std::vector<xy>;
point_ring box(double x0, double y0, double x1, double y1);
point_ring reversed(point_ring r);
// The counter-clockwise regular polygon of n corners around the origin, the first at (radius, 0).
point_ring regular_polygon(int n, double radius);

// A chain of new vertices at the points, in order.
graph_vertex* vertex_chain(const std::vector<xy>& points);
// A graph over the points: one edge per consecutive pair, closed into a ring when asked.
polygon_graph* graph_from_points(const std::vector<xy>& points, bool closed);
// polygon_from_points over pointers to the points.
polygon_node* polygon_from(const std::vector<xy>& points);
// Ring (i, j) of the polygon read back; result gets polygon_contour_points' value.
std::vector<xy> read_ring(const polygon_node* node, int i, int j, int* result);
// Shoelace area of a closed point sequence whose last point repeats the first.
double closed_area(const std::vector<xy>& ring);
// The vertex at position k of the graph's vertex chain, and the edge at position k.
graph_vertex* vertex_at(polygon_graph* graph, int k);
graph_edge* edge_at(polygon_graph* graph, int k);
// Vertex of the chain at exactly these coordinates, or null.
graph_vertex* find_vertex(polygon_graph* graph, double x, double y);
// Number of cells of the vertex's incidence list.
int cell_count(const graph_vertex* v);
// Sets the direction class of every edge of the chain from its end points.
void set_directions(graph_edge* first);

// A segment of the arrangement tables.
struct segment {
    xy a, b;
};
// A graph of one edge per segment, each over two vertices of its own (duplicates are left to the
// arrangement's set-up to merge).
polygon_graph* graph_from_segments(const std::vector<segment>& segments);
// The same graph after the arrangement's set-up: classification caches, merged ends, sorted
// vertices.
graph_owner graph_set_up(const std::vector<segment>& segments);

// A graph of closed rings, one run of the edge chain per ring in the given order, each head
// with the ring marks (no incidence lists, not arranged).
polygon_graph* graph_from_rings(const std::vector<std::vector<xy>>& rings);

// Sets the region library up for the lifetime of the guard; declare it before any region.
class library_guard {
public:
    library_guard() { EXPECT_EQ(tarnwick::region_library_setup(0), 0); }
    ~library_guard() { (void)tarnwick::region_library_setup(1); }
    library_guard(const library_guard&) = delete;
    library_guard& operator=(const library_guard&) = delete;
};

using tarnwick::region_owner;
// A new region from the points (state 1).
region_owner region_points(const point_ring& points);
// A new valid region through the interface: the first ring united into an empty region, every
// further ring subtracted.
region_owner region_rings(const std::vector<point_ring>& rings);

// What a polygon tree looks like when read back through polygon_contour_points.
struct polygon_shape {
    unsigned kind = 0;  // kind of the top node, 0 for none
    int polygons = 0;
    int holes = 0;
    double area = 0.0;     // outer ring areas plus the (negative) hole areas
    bool oriented = true;  // outer rings counter-clockwise, holes clockwise
    bool readable = true;  // every ring read back with at least 3 points
};
polygon_shape shape_of(const polygon_node* node);
// Descriptions of the pairs of edges of the graph that cross, touch or overlap anywhere but at
// shared end points (at most `limit`).
std::vector<std::string> edge_conflicts(const polygon_graph* graph, std::size_t limit);

}  // namespace region_test
