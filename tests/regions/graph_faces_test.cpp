// The face fill behind normalisation: self-crossing rings resolved into what they enclose
// (figure-eight, inward loop, spike, loop edge, doubled winding, star) with the areas checked
// against an exact arrangement of the ring; the face structure itself (counts, merges across
// boundary cycles, the unbounded face and sample points); the slab sort; and the pruning of
// dangling chains.
#include "regions/graph_faces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "testkit/area_oracle.h"
#include "testkit/region_kit.h"
#include "regions/edge_class.h"
#include "regions/graph_prim.h"
#include "regions/graph_resolve.h"
#include "regions/graph_sweep.h"
#include "regions/graph_util.h"
#include "regions/polygon_assemble.h"
#include "regions/x_index.h"

namespace region_test {
namespace {

using namespace tarnwick;

std::vector<xy> to_xy(const std::vector<grid_point>& ring) {
    std::vector<xy> out;
    for (const grid_point& p : ring) {
        out.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
    }
    return out;
}

// The ring resolved as normalisation does it, then assembled; rings gets the traced count.
polygon_node_owner normalize(const std::vector<xy>& points, double tolerance, int* rings) {
    polygon_graph* g = graph_from_points(points, true);
    g->edges->flags &= ~edge_head_marks;
    *rings = graph_resolve_ring(g, 1, tolerance, face_decide_enclosed);
    if (*rings < 0) {
        (void)graph_destroy(g);
        return nullptr;
    }
    int error = -1;
    polygon_node_owner node{polygon_assemble(g, &error)};
    EXPECT_EQ(error, 0);
    return node;
}

struct faces_normalize_case {
    const char* name;
    std::vector<grid_point> ring;
    int polygons;
    double area;
};

void PrintTo(const faces_normalize_case& c, std::ostream* os) { *os << c.name; }

class NormalizeCases : public ::testing::TestWithParam<faces_normalize_case> {};

TEST_P(NormalizeCases, EnclosedAreaInCleanRings) {
    const faces_normalize_case& c = GetParam();
    const double exact = exact_enclosed_area(c.ring);
    EXPECT_DOUBLE_EQ(exact, c.area) << "the oracle agrees with the expected area";
    // Forwards and backwards, and with a tolerance no face can meet: the same result.
    for (const bool backwards : {false, true}) {
        for (const double tolerance : {1e-6, 100.0}) {
            SCOPED_TRACE(testing::Message()
                         << "backwards " << backwards << ", tolerance " << tolerance);
            pools_guard pools;
            std::vector<xy> points = to_xy(c.ring);
            if (backwards) std::reverse(points.begin(), points.end());
            int rings = -1;
            polygon_node_owner node = normalize(points, tolerance, &rings);
            ASSERT_GE(rings, 0) << "backwards " << backwards << " tolerance " << tolerance;
            const polygon_shape shape = shape_of(node.get());
            EXPECT_EQ(shape.polygons, c.polygons);
            EXPECT_NEAR(shape.area, exact, 1e-9);
            EXPECT_TRUE(shape.oriented);
            if (node != nullptr) {
                EXPECT_TRUE(edge_conflicts(node->graph, 3).empty());
            }
        }
    }
}

const faces_normalize_case faces_normalize_cases[] = {
    {"Square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 1, 16},
    {"FigureEight", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 2, 2},
    {"InwardLoop", {{0, 0}, {4, 0}, {4, 4}, {3, 4}, {1, 2}, {3, 2}, {1, 4}, {0, 4}}, 1, 15},
    {"Spike", {{0, 0}, {2, 0}, {2, 2}, {3, 3}, {2, 2}, {0, 2}}, 1, 4},
    {"RepeatedPointMakesALoopEdge", {{0, 0}, {2, 0}, {2, 0}, {2, 2}, {0, 2}}, 1, 4},
    // Around the square, then around a smaller one inside and back along the bottom, which
    // leaves the corner below (0, 1) open to the outside.
    {"WindingTwice",
     {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 0}},
     1,
     15},
    // Every face is enclosed, the centre twice.
    {"Pentagram", {{0, 0}, {10, 20}, {20, 0}, {-4, 14}, {24, 14}}, 1, 196.31182795698925},
    // A loop outside the square, touching it at one vertex.
    {"LoopTouchingOutside", {{0, 0}, {4, 0}, {4, 4}, {6, 6}, {6, 4}, {4, 4}, {0, 4}}, 2, 18},
    {"Collinear", {{0, 0}, {2, 0}, {5, 0}}, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, NormalizeCases, ::testing::ValuesIn(faces_normalize_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A graph swept and cleaned as the resolution does before the fill.
graph_owner faces_prepared(const std::vector<std::vector<xy>>& rings) {
    graph_owner g{graph_from_rings(rings)};
    EXPECT_GE(graph_sweep_run(g.get(), 1, vertex_from_point, 0, nullptr), 0);
    EXPECT_EQ(graph_check_pair(g.get(), 0), 0);
    EXPECT_GE(graph_prune_dangling(g.get(), 0), 0);
    return g;
}

struct faces_view {
    int count = 0;
    int unbounded = 0;
    int sampled = 0;
    int merges = -1;
};

faces_view build_faces(polygon_graph* g) {
    faces_view view;
    graph_vertex* faces = graph_faces_build(g, 1e-6, &view.merges);
    for (graph_vertex* f = faces; f != nullptr; f = f->next) {
        ++view.count;
        view.unbounded += (f->flags & face_unbounded) != 0 ? 1 : 0;
        view.sampled += (f->flags & face_sampled) != 0 ? 1 : 0;
        // A sample point lies inside its face: not on any edge.
        if ((f->flags & face_sampled) != 0) {
            EXPECT_NE(graph_point_side(g->edges, f->coords), 0);
        }
    }
    EXPECT_EQ(graph_face_links_clear(g), 0);
    graph_vertex_list_free(faces);
    (void)x_index_free(g->x_index);
    g->x_index = nullptr;
    return view;
}

TEST(Faces, FigureEightHasTwoBoundedFacesAndTheOuter) {
    pools_guard pools;
    graph_owner g = faces_prepared({{{0, 0}, {2, 2}, {2, 0}, {0, 2}}});
    const faces_view v = build_faces(g.get());
    EXPECT_EQ(v.count, 3);
    EXPECT_EQ(v.merges, 1) << "the drawing's outside joins the square's inside";
    EXPECT_EQ(v.unbounded, 1);
    EXPECT_EQ(v.sampled, 2);
    EXPECT_EQ(chain_count(g->edges), 6) << "the square is gone again";
    EXPECT_EQ(chain_count(g->vertices), 5) << "with its corners";
}

TEST(Faces, FaceWithAnIslandIsOneRecord) {
    pools_guard pools;
    // Two separate rings, one inside the other: the annulus is bounded by two cycles.
    graph_owner g = faces_prepared({{{0, 0}, {6, 0}, {6, 6}, {0, 6}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}}});
    const faces_view v = build_faces(g.get());
    EXPECT_EQ(v.count, 3);
    EXPECT_EQ(v.merges, 2);
    EXPECT_EQ(v.unbounded, 1);
    // Filling it: the inner ring separates two enclosed faces and goes.
    ASSERT_EQ(graph_fill_faces(g.get(), 1e-6, face_decide_enclosed), 0);
    EXPECT_EQ(chain_count(g->edges), 4);
    EXPECT_EQ(g->x_index, nullptr);
    for (graph_edge* e = g->edges; e != nullptr; e = e->next) {
        EXPECT_EQ(edge_winged(e)->left_face, nullptr);
        EXPECT_EQ(edge_winged(e)->right_face, nullptr);
    }
}

TEST(Faces, ThinFaceGetsNoSamplePoint) {
    pools_guard pools;
    // A figure-eight whose lobes are 1e-7 high at most.
    graph_owner g = faces_prepared({{{0, 0}, {2, 1e-7}, {2, 0}, {0, 1e-7}}});
    const faces_view v = build_faces(g.get());
    EXPECT_EQ(v.count, 3);
    EXPECT_EQ(v.sampled, 0);
    EXPECT_EQ(v.unbounded, 1);
}

int refuse(graph_vertex* /*face*/) { return 1; }

TEST(Faces, FailingDecisionFailsTheFillAndLeavesNoLinks) {
    pools_guard pools;
    graph_owner g = faces_prepared({{{0, 0}, {2, 2}, {2, 0}, {0, 2}}});
    EXPECT_EQ(graph_fill_faces(g.get(), 1e-6, refuse), 1);
    EXPECT_EQ(chain_count(g->edges), 6);
    EXPECT_EQ(g->x_index, nullptr);
    for (graph_edge* e = g->edges; e != nullptr; e = e->next) {
        EXPECT_EQ(edge_winged(e)->left_face, nullptr);
    }
}

TEST(SlabSort, EverySlabTopToBottomVerticalsFirst) {
    pools_guard pools;
    graph_owner g =
        faces_prepared({{{0, 0}, {8, 1}, {8, 6}, {4, 3}, {0, 7}}, {{1, 2}, {3, 2.5}, {3, 3.5}, {1, 5}}});
    ASSERT_EQ(graph_build_x_index(g.get(), 0), 0);
    x_interval_index* index = g->x_index;
    ASSERT_EQ(slab_index_sort(index, g->edges), 0);
    EXPECT_NE(index->flags & x_index_cells_sorted, 0U);
    for (const index_entry& entry : index->entries) {
        bool past_verticals = false;
        for (const graph_cell* c = entry.cells; c != nullptr; c = c->next) {
            const graph_edge* e = cell_edge(c);
            if (edge_is_vertical(e)) {
                EXPECT_FALSE(past_verticals) << "vertical edges first";
                continue;
            }
            past_verticals = true;
            if (c->next != nullptr && !edge_is_vertical(cell_edge(c->next))) {
                EXPECT_EQ(edge_order_compare(e, cell_edge(c->next)), 1) << "top to bottom";
            }
        }
    }
    for (graph_edge* e = g->edges; e != nullptr; e = e->next) EXPECT_EQ(e->operand, 0);
}

TEST(Prune, DanglingChainsGoChainByChain) {
    pools_guard pools;
    // A square with a forked path hanging from a corner: the first tip leaves the fork with
    // two edges, and the second tip then prunes the rest of the path.
    graph_owner g{graph_from_segments({{{0, 0}, {2, 0}},
                                       {{2, 0}, {2, 2}},
                                       {{2, 2}, {0, 2}},
                                       {{0, 2}, {0, 0}},
                                       {{2, 2}, {3, 3}},
                                       {{3, 3}, {4, 3}},
                                       {{3, 3}, {3, 5}}})};
    ASSERT_GE(graph_sweep_run(g.get(), 1, vertex_from_point, 0, nullptr), 0);
    const int prunings = graph_prune_dangling(g.get(), 1);
    EXPECT_EQ(prunings, 2) << "one tip leaves (3, 3) with two edges; the other tip prunes on";
    EXPECT_EQ(chain_count(g->edges), 4);
    EXPECT_EQ(chain_count(g->vertices), 4);
    EXPECT_TRUE(graph_all_degrees_even(g.get()) == 1);
}

TEST(Prune, LoopEdgeIsRemovedAndEndsThePruning) {
    pools_guard pools;
    // A zero-length segment merges into a loop edge at (2, 0).
    graph_owner g{graph_from_segments({{{0, 0}, {2, 0}}, {{2, 0}, {2, 0}}})};
    ASSERT_GE(graph_sweep_run(g.get(), 1, vertex_from_point, 0, nullptr), 0);
    graph_edge* loop = nullptr;
    for (graph_edge* e = g->edges; e != nullptr; e = e->next) {
        if (e->from == e->to) loop = e;
    }
    ASSERT_NE(loop, nullptr);
    ASSERT_EQ(edge_prune_chain(g.get(), loop, 1), 0);
    EXPECT_EQ(chain_count(g->edges), 1) << "the other edge stays";
    EXPECT_EQ(chain_count(g->vertices), 2);
}

}  // namespace
}  // namespace region_test
