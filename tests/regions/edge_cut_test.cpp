// The pair test and the cutting of edges: contacts at shared ends, an end inside the other edge,
// a crossing at a new vertex or at an existing one, a computed point that would contradict a
// cached classification, the order of pieces behind their parent, the hand-over of cached
// vertices to the pieces, and the chord of a line through a box.
#include "regions/edge_cut.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <vector>

#include "testkit/region_kit.h"
#include "regions/edge_class.h"
#include "regions/graph_prim.h"
#include "regions/graph_sweep.h"
#include "regions/graph_util.h"
#include "regions/x_index.h"

namespace region_test {
namespace {

using namespace tarnwick;

// A graph of the segments prepared as the sweep prepares it: caches, sources, active edges.
graph_owner cut_prepared(const std::vector<segment>& segments) {
    graph_owner g = graph_set_up(segments);
    (void)chain_flags_or(g->edges, edge_source | edge_pass_active);
    return g;
}

// The edges of the list from the parent's successor while they are pieces (no source mark).
std::vector<graph_edge*> pieces_after(graph_edge* parent) {
    std::vector<graph_edge*> out;
    for (graph_edge* e = parent->next; e != nullptr && (e->flags & edge_source) == 0; e = e->next) {
        out.push_back(e);
    }
    return out;
}

TEST(PairIntersect, SharedEndIsNoContact) {
    pools_guard pools;
    graph_owner g = cut_prepared({{{0, 0}, {2, 1}}, {{2, 1}, {4, 0}}});
    EXPECT_EQ(
        edge_pair_intersect(g.get(), edge_at(g.get(), 0), edge_at(g.get(), 1), vertex_from_point),
        0);
    EXPECT_EQ(chain_count(g->edges), 2);
}

TEST(PairIntersect, EndInsideTheOtherEdgeCutsThatEdge) {
    for (bool reversed : {false, true}) {
        pools_guard pools;
        graph_owner g = cut_prepared({{{0, 0}, {4, 0}}, {{2, 0}, {3, 5}}});
        graph_edge* h = edge_at(g.get(), 0);
        graph_edge* r = edge_at(g.get(), 1);
        graph_vertex* cut = nullptr;
        const int bits = reversed ? edge_pair_intersect_at(g.get(), r, h, vertex_from_point, &cut)
                                  : edge_pair_intersect_at(g.get(), h, r, vertex_from_point, &cut);
        EXPECT_EQ(bits, (reversed ? pair_cut_second : pair_cut_first) | pair_at_end);
        EXPECT_EQ(cut, r->from);
        ASSERT_EQ(pieces_after(h).size(), 2U);
        EXPECT_EQ(pieces_after(h)[0]->to, r->from);
    }
}

TEST(PairIntersect, InactivePairIsNotTested) {
    pools_guard pools;
    graph_owner g = cut_prepared({{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}});
    (void)chain_flags_and(g->edges, ~edge_pass_active);
    EXPECT_EQ(
        edge_pair_intersect(g.get(), edge_at(g.get(), 0), edge_at(g.get(), 1), vertex_from_point),
        0);
}

TEST(PairIntersect, CrossingMakesANewVertexLinkedInOrder) {
    pools_guard pools;
    graph_owner g = cut_prepared({{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}});
    graph_edge* a = edge_at(g.get(), 0);
    graph_edge* b = edge_at(g.get(), 1);
    graph_vertex* cut = nullptr;
    ASSERT_EQ(edge_pair_intersect_at(g.get(), a, b, vertex_from_point, &cut),
              pair_cut_first | pair_cut_second | pair_new_vertex);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->coords[0], 1.0);
    EXPECT_EQ(cut->coords[1], 1.0);
    EXPECT_NE(cut->flags & vertex_cut_made, 0U);
    EXPECT_EQ(vertex_compare_xy(cut->prev, cut), -1) << "linked into the sorted vertex list";
    EXPECT_EQ(vertex_compare_xy(cut, cut->next), -1);
    EXPECT_EQ(cut->degree, 4);
}

TEST(PairIntersect, CrossingAtAnExistingVertexMakesNoNewOne) {
    // A horizontal and a vertical edge hold no cached vertices: the computed point is placed in
    // the vertex list and found there.
    pools_guard pools;
    graph_owner g = cut_prepared({{{0, 1}, {2, 1}}, {{1, 0}, {1, 2}}, {{1, 1}, {1, 1}}});
    graph_vertex* existing = find_vertex(g.get(), 1, 1);
    const int before = chain_count(g->vertices);
    graph_vertex* cut = nullptr;
    EXPECT_EQ(edge_pair_intersect_at(g.get(), edge_at(g.get(), 0), edge_at(g.get(), 1),
                                     vertex_from_point, &cut),
              pair_cut_first | pair_cut_second);
    EXPECT_EQ(cut, existing);
    EXPECT_EQ(chain_count(g->vertices), before);
    // General edges find the vertex in their on lists before any point is placed.
    graph_owner d = cut_prepared({{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}, {{1, 1}, {1, 1}}});
    EXPECT_EQ(edge_pair_intersect_at(d.get(), edge_at(d.get(), 0), edge_at(d.get(), 1),
                                     vertex_from_point, &cut),
              pair_cut_first | pair_cut_second);
    EXPECT_EQ(cut, find_vertex(d.get(), 1, 1));
}

TEST(CutAtPoint, PointContradictingACachedVertexCutsThere) {
    pools_guard pools;
    // (5, 5.01) lies above the rising edge and is cached so. A computed crossing rounded to the
    // upper left of it, (4.99, 5.02), could not lie on the rising edge's line: the rising edge
    // is cut at the cached vertex instead, and no vertex is made.
    graph_owner g = cut_prepared({{{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}, {{5, 5.01}, {5, 5.01}}});
    graph_edge* rising = edge_at(g.get(), 0);
    graph_edge* falling = edge_at(g.get(), 1);
    graph_vertex* above = find_vertex(g.get(), 5, 5.01);
    ASSERT_EQ(edge_cached_class(rising, above), 1);
    graph_vertex* candidate = nullptr;
    const double point[2] = {4.99, 5.02};
    EXPECT_EQ(edge_cut_candidate(rising, &candidate, point), 1);
    EXPECT_EQ(candidate, above);
    EXPECT_EQ(edge_cut_candidate(falling, &candidate, point), 2);
    const int before = chain_count(g->vertices);
    EXPECT_EQ(edge_pair_cut_at_point(point, g.get(), rising, falling, vertex_from_point),
              pair_cut_first);
    EXPECT_EQ(chain_count(g->vertices), before);
    ASSERT_EQ(pieces_after(rising).size(), 2U);
    EXPECT_EQ(pieces_after(rising)[0]->to, above);
}

TEST(Split, PiecesStayInOrderBehindTheirParent) {
    for (bool backwards : {false, true}) {
        pools_guard pools;
        // Three vertices above the line y = 5 - x / 2, inside its box, so that the set-up caches
        // them (as loops of zero length).
        graph_owner g = cut_prepared({backwards ? segment{{10, 0}, {0, 5}} : segment{{0, 5}, {10, 0}},
                                  {{3, 4}, {3, 4}},
                                  {{7, 2}, {7, 2}},
                                  {{5, 3}, {5, 3}}});
        graph_edge* source = edge_at(g.get(), 0);
        ASSERT_EQ(chain_count(edge_cache(source)->above), 3);
        graph_vertex* first_cut = find_vertex(g.get(), 3, 4);
        graph_vertex* second_cut = find_vertex(g.get(), 7, 2);
        ASSERT_EQ(edge_split(source, first_cut), 0);
        std::vector<graph_edge*> pieces = pieces_after(source);
        ASSERT_EQ(pieces.size(), 2U);
        graph_edge* longer = backwards ? pieces[0] : pieces[1];
        ASSERT_EQ(edge_split(longer, second_cut), 0);
        pieces = pieces_after(source);
        ASSERT_EQ(pieces.size(), 3U);
        for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
            EXPECT_EQ(pieces[k]->to, pieces[k + 1]->from) << "pieces run from from to to";
        }
        EXPECT_EQ(pieces.front()->from, source->from);
        EXPECT_EQ(pieces.back()->to, source->to);
        for (graph_edge* p : pieces) {
            EXPECT_EQ(edge_cache(p)->source, source);
            EXPECT_NE(p->flags & edge_pass_changed, 0U);
        }
        // (5, 3) was cached against the source and went to the piece that spans x = 5 only.
        graph_vertex* middle = find_vertex(g.get(), 5, 3);
        int holders = 0;
        for (graph_edge* p : pieces) holders += chain_count(edge_cache(p)->above);
        EXPECT_EQ(holders, 1);
        EXPECT_EQ(edge_cached_class(source, middle), 1) << "the source keeps its lists";
        EXPECT_EQ(source->scratch[0], pieces.back()->next) << "what followed the parent";
        EXPECT_EQ(edge_split(pieces.front(), pieces.front()->from), 1) << "not at an end";
    }
}

TEST(Split, SecondPieceDoesNotCarryTheRingHead) {
    pools_guard pools;
    graph_owner g{graph_from_points({{0, 0}, {10, 0}, {5, 5}}, true)};
    ASSERT_EQ(graph_arrangement_setup(g.get(), 0), 0);
    (void)chain_flags_or(g->edges, edge_source);
    graph_edge* head = g->edges;
    graph_vertex* v = vertex_from_point(std::array<double, 2>{4, 0}.data());
    ASSERT_EQ(chain_insert(vertex_at(g.get(), 1), -1, v), 0);
    ASSERT_EQ(edge_split(head, v), 0);
    EXPECT_EQ(head->next->flags & edge_head_marks, edge_ring_head | edge_closed);
    EXPECT_EQ(head->next->next->flags & edge_head_marks, 0U);
    EXPECT_EQ(head->next->flags & edge_source, 0U);
}

TEST(FirstTouch, SmallestRemainingEnd) {
    pools_guard pools;
    graph_owner g = cut_prepared({{{0, 0}, {4, 0}}, {{4, 0}, {2, 0}}});
    graph_edge* a = edge_at(g.get(), 0);
    graph_edge* b = edge_at(g.get(), 1);
    graph_vertex* v = nullptr;
    EXPECT_EQ(edge_pair_touch_mask(a, b, 15), 1 | 8);
    EXPECT_EQ(edge_pair_first_touch(a, b, 15, &v), 1);
    EXPECT_EQ(v, a->from);
    EXPECT_EQ(edge_pair_first_touch(a, b, 2 | 4, &v), 0) << "both are shared";
    EXPECT_EQ(v, nullptr);
}

struct clip_case {
    const char* name;
    xy p, q;
    int result;
    xy entry, exit;
};

void PrintTo(const clip_case& c, std::ostream* os) { *os << c.name; }

class ClipToBox : public ::testing::TestWithParam<clip_case> {};

TEST_P(ClipToBox, EntryAndExit) {
    const clip_case& c = GetParam();
    const double lo_x = 0;
    const double lo_y = 0;
    const double hi_x = 4;
    const double hi_y = 2;
    const seg_window box{&lo_x, &lo_y, &hi_x, &hi_y};
    const double p[2] = {c.p.x, c.p.y};
    const double q[2] = {c.q.x, c.q.y};
    double entry[2] = {};
    double exit[2] = {};
    EXPECT_EQ(segment_clip_to_box(p, q, &box, entry, exit), c.result);
    if (c.result >= 0) {
        EXPECT_EQ((xy{entry[0], entry[1]}), c.entry);
        EXPECT_EQ((xy{exit[0], exit[1]}), c.exit);
    }
}

const clip_case clip_cases[] = {
    {"RisingThroughSides", {-2, 0}, {6, 2}, 0, {0, 0.5}, {4, 1.5}},
    {"RisingThroughBottomAndTop", {1, -1}, {3, 3}, 0, {1.5, 0}, {2.5, 2}},
    {"FallingGivenBackwards", {6, 0}, {-2, 2}, 0, {0, 1.5}, {4, 0.5}},
    {"TouchesACornerOnly", {3, 3}, {5, 1}, 1, {4, 2}, {4, 2}},
    {"MissesTheBox", {5, 0}, {6, 2}, -1, {}, {}},
    {"HorizontalRefused", {0, 1}, {4, 1}, -1, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ClipToBox, ::testing::ValuesIn(clip_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// What classifying new vertices leaves on every edge: its on, above and below lists (the
// vertices in list order) and its changed mark, in edge order.
struct classified {
    std::vector<std::array<std::vector<xy>, 3>> lists;
    std::vector<bool> changed;
    bool operator==(const classified&) const = default;
};

std::vector<xy> cells_in(const graph_cell* c) {
    std::vector<xy> out;
    for (; c != nullptr; c = c->next) {
        const auto* v = static_cast<const graph_vertex*>(c->item);
        out.push_back({v->coords[0], v->coords[1]});
    }
    return out;
}

// How the graph's index is made before the new vertices are placed: over every edge, with a
// cover that holds none of them (so that they are classified by a scan of the source edges), or
// either of the two with the edges listed only when the first vertex asks.
enum class listing : std::uint8_t { full, partial, deferred_full, deferred_partial };

// The vertices placed one by one after the index was made, as a sweep places them; `end_cut`
// names two edges, the first of which is cut at an end of the second in between (the sweep cuts
// edges before any new vertex asks the index).
classified place_new_vertices(const std::vector<segment>& segments, const std::vector<xy>& points,
                              listing how, std::array<int, 2> end_cut = {-1, -1}) {
    graph_owner g = cut_prepared(segments);
    const double nowhere[4] = {1e9, 1e9, -1e9, -1e9};
    const bool partial = how == listing::partial || how == listing::deferred_partial;
    switch (how) {
        case listing::full:
            EXPECT_EQ(graph_build_x_index(g.get(), 0), 0);
            break;
        case listing::partial:
            EXPECT_EQ(graph_build_x_index_covering(g.get(), edge_live, nowhere), 0);
            break;
        case listing::deferred_full:
            EXPECT_EQ(graph_build_x_index_deferred(g.get(), 0, nullptr), 0);
            break;
        case listing::deferred_partial:
            EXPECT_EQ(graph_build_x_index_deferred(g.get(), edge_live, nowhere), 0);
            break;
    }
    if (end_cut[0] >= 0) {
        EXPECT_EQ(edge_pair_intersect(g.get(), edge_at(g.get(), end_cut[0]),
                                      edge_at(g.get(), end_cut[1]), vertex_from_point),
                  pair_cut_first | pair_at_end);
    }
    for (const xy& p : points) {
        const double at[2] = {p.x, p.y};
        graph_vertex* v = graph_vertex_new(2, at, nullptr, 0);
        graph_vertex* existing = nullptr;
        EXPECT_FALSE(x_index_covers(g->x_index, at) && partial);
        EXPECT_EQ(vertex_place_new(g->edges, g.get(), v, &existing, g->edges), 0);
        EXPECT_EQ(existing, nullptr);
    }
    classified out;
    for (graph_edge* e = g->edges; e != nullptr; e = e->next) {
        const edge_class_cache* cache = edge_cache(e);
        out.lists.push_back({cells_in(cache->on), cells_in(cache->above), cells_in(cache->below)});
        out.changed.push_back((e->flags & edge_pass_changed) != 0);
    }
    return out;
}

// Every way of making the index classifies the new vertices as the full index does: the same
// vertices land in the same lists in the same order and the same edges are marked changed, also
// when an edge was cut into pieces before the first vertex asked a deferred index.
TEST(NewVertex, EveryIndexClassifiesAsTheFullIndex) {
    const std::vector<segment> segments = {
        {{0, 0}, {8, 0.5}},  {{1, 4}, {7, 3}},  {{2, 2}, {6, 2.001}}, {{3, -2}, {3, 6}},
        {{0, 1}, {10, 1}},   {{5, 5}, {9, 9}},  {{-1, 3}, {4, 2.5}},  {{4, -1}, {4.5, 8}},
        {{0, -1}, {8, -0.5}}, {{4, -0.75}, {5, 5}},
    };
    const std::vector<xy> points = {{2.5, 2.0005}, {3.5, 0.21875}, {4.25, 2.75},
                                    {6.5, 1.0},    {6.0, -0.25}};
    for (const std::array<int, 2> end_cut : {std::array<int, 2>{-1, -1}, {8, 9}}) {
        pools_guard pools;
        const classified full = place_new_vertices(segments, points, listing::full, end_cut);
        for (const listing how :
             {listing::partial, listing::deferred_full, listing::deferred_partial}) {
            EXPECT_EQ(place_new_vertices(segments, points, how, end_cut), full)
                << "listing " << static_cast<int>(how) << ", end cut " << end_cut[0];
        }
        int listed = 0;
        for (const auto& l : full.lists) {
            listed += static_cast<int>(l[0].size() + l[1].size() + l[2].size());
        }
        EXPECT_GT(listed, 0) << "the vertices lie near none of the edges";
    }
}

}  // namespace
}  // namespace region_test
