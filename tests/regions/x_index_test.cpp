// X-interval index: lookup at and between cuts, distinct cuts and margins, the listing rule for
// edges ending at a cut and vertical edges, indexes of rings and chains, operand groups; and,
// on seeded random segment sets, every interval and every lookup against a brute-force scan; an
// index whose edges are listed later against one listed at once.
#include "regions/x_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "testkit/region_kit.h"
#include "regions/graph_prim.h"
#include "regions/graph_util.h"
#include "regions/polygon_build.h"

namespace region_test {
namespace {

using namespace tarnwick;


// Collects the edges of a cell list by following next, then sorts by address, so two lists compare
// equal whatever order their cells were added in. Repeats are kept, so an edge listed twice shows
// up as a mismatch. A null list gives an empty vector, which is how an entry without edges
// compares.
std::vector<graph_edge*> listed(graph_cell* cells) {
    std::vector<graph_edge*> edges;
    for (graph_cell* c = cells; c != nullptr; c = c->next) edges.push_back(cell_edge(c));
    std::sort(edges.begin(), edges.end());
    return edges;
}

// The edges an index lists in entry k, from its cells or its spans, sorted; also fails the test
// when an edge comes twice.
std::vector<graph_edge*> edges_at(const x_interval_index* index, std::size_t k) {
    std::vector<graph_edge*> edges;
    // The visitor returns true for each edge, and the walk is then expected to return true itself.
    EXPECT_TRUE(x_index_for_each_at(index, static_cast<int>(k), [&edges](graph_edge* e) {
        edges.push_back(e);
        return true;
    }));
    std::sort(edges.begin(), edges.end());
    // Sorting has put equal pointers side by side, so adjacent_find is enough to find an edge that
    // came twice.
    EXPECT_EQ(std::adjacent_find(edges.begin(), edges.end()), edges.end()) << "entry " << k;
    return edges;
}

// Copies the cut values out, so they can be compared after the index is gone. It reads through
// every key, so it must not be given an index fresh from x_index_new, whose keys are still null.
std::vector<double> keys(const x_interval_index* index) {
    std::vector<double> values;
    for (const index_entry& e : index->entries) values.push_back(*e.key);
    return values;
}

// A query abscissa and the entry it must land in, with -1 for an abscissa outside the index.
struct search_case {
    const char* name;
    double x;
    int entry;
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the bytes of
// the struct, so it has to stay in the namespace of search_case.
void PrintTo(const search_case& c, std::ostream* os) { *os << c.name; }

class IndexSearch : public ::testing::TestWithParam<search_case> {};

// An abscissa belongs to the entry of the greatest cut not above it: with cuts 0, 1, 2 the value
// 1.5 lands in entry 1, and so does 1.0 itself. The index is built from pointers, and the array
// they point into lives longer than the index.
TEST_P(IndexSearch, EntryHoldingTheAbscissa) {
    const double cuts[3] = {0, 1, 2};
    const double* refs[3] = {&cuts[0], &cuts[1], &cuts[2]};
    x_index_owner index{x_index_from_abscissas(refs, 3, 0.0)};
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(x_index_search(index.get(), &GetParam().x), GetParam().entry);
}

// The last cut has an entry of its own, so 2.0 is found and 2.5 is not. NaN compares false with
// every cut, so a search written only with less-than tests could let it through as a hit; it has
// to come out as -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndexSearch,
    ::testing::Values(search_case{"FirstCut", 0.0, 0}, search_case{"InnerCut", 1.0, 1},
                      search_case{"InsideAnInterval", 1.5, 1},
                      search_case{"LastCutHasItsOwnEntry", 2.0, 2},
                      search_case{"BeyondTheLastCut", 2.5, -1},
                      search_case{"BelowTheFirstCut", -0.5, -1},
                      search_case{"NotANumber", std::numeric_limits<double>::quiet_NaN(), -1}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Covers the smallest inputs: no entries, unfilled entries, a null array, too few abscissas, equal
// abscissas, and a margin with no abscissas at all.
TEST(IndexStorage, CreationAndDegenerateInput) {
    EXPECT_EQ(x_index_new(0), nullptr);
    x_index_owner fresh{x_index_new(3)};
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->count, 3);
    EXPECT_EQ(fresh->flags, 0U);
    EXPECT_EQ(fresh->low_margin, 0.0);
    for (const index_entry& e : fresh->entries) {
        EXPECT_EQ(e.key, nullptr);
        EXPECT_EQ(e.cells, nullptr);
    }
    // The keys of this index are still null, so the search must give up before it reads through
    // one.
    const double x = 5;
    EXPECT_EQ(x_index_search(fresh.get(), &x), -1) << "an unfilled index finds nothing";
    // Two equal values at two addresses, so the single cut expected below shows that abscissas are
    // merged by value and not by pointer.
    const double five[2] = {5, 5};
    const double* refs[2] = {&five[0], &five[1]};
    EXPECT_EQ(x_index_from_abscissas(nullptr, 2, 0.0), nullptr);
    EXPECT_EQ(x_index_from_abscissas(refs, 1, 0.0), nullptr);
    x_index_owner single{x_index_from_abscissas(refs, 2, 0.0)};
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->count, 1) << "equal abscissas make one cut";
    EXPECT_EQ(x_index_search(single.get(), &five[0]), 0);
    // A margin of 3 is enough to build an index without any abscissa: it supplies the cuts -3 and
    // 3. One abscissa without a margin, just above, is refused.
    x_index_owner margin_only{x_index_from_abscissas(refs, 0, 3.0)};
    ASSERT_NE(margin_only, nullptr);
    EXPECT_EQ(keys(margin_only.get()), (std::vector<double>{-3.0, 3.0}));
}

// The five vertices hold four distinct abscissas: -0.0, 0.0, 1 (twice) and 2.5. The two zeros are
// equal under ==, so comparing key values could not tell them apart; only the count of entries
// does.
TEST(IndexFromVertices, DistinctCutsByBitsAndMargin) {
    graph_vertex* chain = vertex_chain({{-0.0, 0}, {0.0, 1}, {1, 0}, {1, 5}, {2.5, 0}});
    x_index_owner plain{x_index_from_vertices(chain, 0.0)};
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->count, 4) << "-0.0 and +0.0 differ bit for bit";
    // Entry 2 is the cut at 1, which the third and fourth vertices share; the key must be the
    // address inside the third, the first of the two in the chain. The index therefore relies on
    // the vertices staying where they are.
    EXPECT_EQ(plain->entries[2].key, &chain->next->next->coords[0])
        << "keys refer to the vertices' abscissas";
    // The margin of 4 adds one cut on each side, -4 and 4, to the four of the chain. That makes
    // six entries, so the right frame edge is found in entry 5 and the left one in entry 0.
    x_index_owner framed{x_index_from_vertices(chain, 4.0)};
    ASSERT_NE(framed, nullptr);
    EXPECT_EQ(keys(framed.get()), (std::vector<double>{-4.0, -0.0, 0.0, 1.0, 2.5, 4.0}));
    const double edge_of_frame = 4.0;
    const double outside = 4.5;
    const double far_left = -4.0;
    EXPECT_EQ(x_index_search(framed.get(), &edge_of_frame), 5);
    EXPECT_EQ(x_index_search(framed.get(), &outside), -1);
    EXPECT_EQ(x_index_search(framed.get(), &far_left), 0);
    // Vertices are taken in chain order and not sorted on the way in, so a caller has to sort the
    // chain first.
    graph_vertex* unsorted = vertex_chain({{2, 0}, {1, 0}});
    EXPECT_EQ(x_index_from_vertices(unsorted, 0.0), nullptr) << "descending cuts are refused";
    graph_vertex_list_free(unsorted);
    graph_vertex_list_free(chain);
}

// The open chain has three edges: from x 0 to 1, upright at x 1, and from 1 to 3. They meet at the
// cut 1, where the listing rule has to choose a side for each of them.
TEST(IndexListing, EdgesEndingAtACutAndVerticalEdges) {
    pools_guard pools;
    graph_owner g{graph_from_points({{0, 0}, {1, 0}, {1, 2}, {3, 1}}, false)};
    // Listing needs to know which end of an edge is the left one, so the directions are set before
    // the index is built.
    set_directions(g->edges);
    ASSERT_EQ(graph_build_x_index(g.get(), 0), 0);
    const x_interval_index* index = g->x_index;
    ASSERT_EQ(keys(index), (std::vector<double>{0, 1, 3}));
    graph_edge* horizontal = edge_at(g.get(), 0);
    graph_edge* vertical = edge_at(g.get(), 1);
    graph_edge* falling = edge_at(g.get(), 2);
    EXPECT_EQ(listed(index->entries[0].cells), std::vector<graph_edge*>{horizontal})
        << "an edge ending exactly at a cut is not listed in the interval there";
    // The expected edges are sorted by address as well, since listed returns them in that order
    // and not in chain order.
    std::vector<graph_edge*> at_one{vertical, falling};
    std::sort(at_one.begin(), at_one.end());
    EXPECT_EQ(listed(index->entries[1].cells), at_one) << "the vertical edge starts its interval";
    EXPECT_EQ(index->entries[2].cells, nullptr);
    // A null cell list has two meanings: an entry without edges, or a point outside the index.
    // Only failure tells them apart, 0 for x = 3 and 1 for x = 3.5. It starts at -1, so the first
    // check also shows that the call writes it on success.
    int failure = -1;
    const double at_three[2] = {3, 0};
    EXPECT_EQ(x_index_cells_at(index, at_three, &failure), nullptr);
    EXPECT_EQ(failure, 0) << "the last cut is inside the index";
    const double beyond[2] = {3.5, 0};
    EXPECT_EQ(x_index_cells_at(index, beyond, &failure), nullptr);
    EXPECT_EQ(failure, 1);
    ASSERT_EQ(graph_build_x_index(g.get(), 1), 0) << "rebuilt with the square's margin";
    EXPECT_EQ(keys(g->x_index), (std::vector<double>{-4, 0, 1, 3, 4}));
}

// The edge runs from x 3 to x 1 and starts without a direction mark, so the same edge can be tried
// before and after set_directions.
TEST(IndexListing, EndsOutOfOrderOrOutsideFail) {
    pools_guard pools;
    graph_owner g{graph_from_points({{3, 0}, {1, 1}}, false)};
    x_index_owner index{x_index_from_vertices(vertex_at(g.get(), 1), 0.0)};  // the cut at 1 only
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(x_index_add_edge(g->edges, index.get()), 1) << "3 lies outside";
    // The vector of pointers is a temporary that is gone after this statement, while the abscissas
    // they point to belong to the graph and stay. The pointers are given in ascending order, 1
    // then 3, the reverse of the vertex chain.
    x_index_owner both{x_index_from_abscissas(
        std::vector<const double*>{&vertex_at(g.get(), 1)->coords[0], &g->vertices->coords[0]}
            .data(),
        2, 0.0)};
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(x_index_add_edge(g->edges, both.get()), 1)
        << "without its right-to-left mark the edge's left end is the greater one";
    // With the direction set, the left end is the one at x 1 and the right end the one at x 3,
    // both of them cuts, and the same call now succeeds.
    set_directions(g->edges);
    EXPECT_EQ(x_index_add_edge(g->edges, both.get()), 0);
    EXPECT_EQ(x_index_add_ring(g->edges->next, both.get()), 1) << "no ring head";
}

// Brute-force listing: interval k of cut values c holds the edges whose x range overlaps
// (c[k], c[k + 1]) and the vertical edges at c[k].
std::vector<graph_edge*> expected_in_interval(graph_edge* first, const std::vector<double>& c,
                                              std::size_t k) {
    // The last entry has no cut to its right, so its interval is taken as open ended.
    const double upper = k + 1 < c.size() ? c[k + 1] : std::numeric_limits<double>::infinity();
    std::vector<graph_edge*> edges;
    for (graph_edge* e = first; e != nullptr; e = e->next) {
        const double l = edge_left_vertex(e)->coords[0];
        const double r = edge_right_vertex(e)->coords[0];
        // With cuts 0, 1, 3 an edge from 0 to 1 is in interval 0 (0 < 1 and 1 > 0) but not in 1,
        // since 1 > 1 fails. An upright edge at 1 fails the overlap test in both and is caught by
        // the second half for interval 1 only. The test takes l to be no greater than r, so the
        // directions must be set beforehand.
        if ((l < upper && r > c[k]) || (l == r && l == c[k])) edges.push_back(e);
    }
    std::sort(edges.begin(), edges.end());
    return edges;
}

// Seeded segments on a half-unit grid over -span .. span, each end at most reach grid steps from
// the other, every fifth segment vertical; the vertex chain sorted.
graph_owner random_segments(std::mt19937& rng, int segments, int span, int reach) {
    // Grid steps are half units, so a span of 20 gives coordinates from -10 to 10. Whole steps
    // halved are exact in binary, which makes shared abscissas exactly equal and gives many edges
    // that end right at a cut.
    std::uniform_int_distribution<int> grid(-span, span);
    std::uniform_int_distribution<int> step(-reach, reach);
    std::vector<xy> ends;
    for (int s = 0; s < segments; ++s) {
        const int ax = grid(rng);
        const int ay = grid(rng);
        // For the other segments step may also come out as 0, so further vertical ones occur by
        // chance. Clamping keeps the far end on the grid, which makes long reaches pile up ends at
        // the border.
        const int bx = s % 5 == 0 ? ax : std::clamp(ax + step(rng), -span, span);
        ends.push_back({ax * 0.5, ay * 0.5});
        ends.push_back({bx * 0.5, std::clamp(ay + step(rng), -span, span) * 0.5});
    }
    graph_owner g{graph_new(nullptr, nullptr, vertex_chain(ends), 0)};
    graph_vertex* v = g->vertices;
    graph_edge* tail = nullptr;
    // Segment s owns vertices 2s and 2s + 1, so v moves on by two. This pairing holds only while
    // the chain is in the order it was made, so the edges must exist before the vertices are
    // sorted.
    for (int s = 0; s < segments; ++s, v = v->next->next) {
        // Odd segments run from their second vertex to their first, so both directions occur
        // whichever way the two ends lie.
        chain_append(g->edges, tail,
                     graph_edge_new(s % 2 == 0 ? v : v->next, s % 2 == 0 ? v->next : v, 0, 0));
    }
    set_directions(g->edges);
    // The vertex index refuses descending cuts, so the graph leaves here with its vertex chain in
    // ascending order.
    EXPECT_EQ(graph_sort_vertices(g.get(), 0), 0);
    return g;
}

// Compares each entry of the graph's current index with the brute-force rule. It reads the cells,
// so it suits only an index that lists its edges in cells, not in spans.
void expect_intervals_listed(polygon_graph* g, const char* what) {
    const x_interval_index* index = g->x_index;
    const std::vector<double> cuts = keys(index);
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        EXPECT_EQ(listed(index->entries[k].cells), expected_in_interval(g->edges, cuts, k))
            << what << " interval " << k;
    }
}

// A reach of 40 steps covers the whole grid from -20 to 20, so a segment may cross every cut. The
// sets grow from 1 segment to 88.
TEST(IndexListing, SeededSegmentSetsMatchABruteForceScan) {
    pools_guard pools;
    std::mt19937 rng(99);
    // The coordinates stay within -10 and 10, so a good part of the queries fall outside the index
    // and exercise the failure result.
    std::uniform_real_distribution<double> query(-30.0, 30.0);
    for (int round = 0; round < 30; ++round) {
        graph_owner g = random_segments(rng, 1 + round * 3, 20, 40);
        for (int margin : {0, 1}) {
            ASSERT_EQ(graph_build_x_index(g.get(), margin), 0);
            const x_interval_index* index = g->x_index;
            const std::vector<double> cuts = keys(index);
            expect_intervals_listed(g.get(), margin == 0 ? "no margin" : "margin");
            for (int q = 0; q < 50; ++q) {
                // Every tenth query is exactly a cut, where a wrong choice between the left and
                // the right interval would show; random values would hardly ever hit one.
                const double point[2] = {
                    q % 10 == 0 ? cuts[static_cast<std::size_t>(q) % cuts.size()] : query(rng), 0};
                int failure = -1;
                graph_cell* cells = x_index_cells_at(index, point, &failure);
                std::size_t k = cuts.size();
                // The cuts ascend, so the last one not above the query wins. Below the first cut k
                // keeps the value cuts.size(), which is no valid interval; the outside check that
                // follows leaves the loop before k is used.
                for (std::size_t i = 0; i < cuts.size(); ++i) {
                    if (cuts[i] <= point[0]) k = i;
                }
                if (point[0] < cuts.front() || point[0] > cuts.back()) {
                    EXPECT_EQ(failure, 1);
                    continue;
                }
                ASSERT_EQ(failure, 0);
                EXPECT_EQ(listed(cells), expected_in_interval(g->edges, cuts, k)) << point[0];
            }
        }
    }
}

// The edges of the chain carrying the mark or whose closed box meets the box.
std::vector<graph_edge*> marked_or_meeting(const std::vector<graph_edge*>& edges,
                                           std::uint32_t mark, const double box[4]) {
    std::vector<graph_edge*> kept;
    for (graph_edge* e : edges) {
        const double* p = e->from->coords;
        const double* q = e->to->coords;
        const bool meets = std::max(p[0], q[0]) >= box[0] && std::min(p[0], q[0]) <= box[2] &&
                           std::max(p[1], q[1]) >= box[1] && std::min(p[1], q[1]) <= box[3];
        if ((e->flags & mark) != 0 || meets) kept.push_back(e);
    }
    return kept;
}

// A partial index keeps the cuts of every vertex and lists, in each interval, exactly the edges of
// the full index that carry the mark or meet the cover; the listing rule itself answers for any
// edge and interval as the full index does; an index over an array of edges lists them as a chain
// index would.
TEST(IndexListing, PartialAndArrayIndexesMatchTheFullIndex) {
    pools_guard pools;
    std::mt19937 rng(41);
    constexpr std::uint32_t mark = edge_mark_low;
    for (int round = 0; round < 20; ++round) {
        graph_owner g = random_segments(rng, 2 + round * 4, 20, 12);
        std::vector<graph_edge*> every;
        for (graph_edge* e = g->edges; e != nullptr; e = e->next) {
            // Every third edge is marked, starting with the first, so the partial index must also
            // list edges that lie away from the cover.
            if (every.size() % 3 == 0) e->flags |= mark;
            every.push_back(e);
        }
        ASSERT_EQ(graph_build_x_index(g.get(), 0), 0);
        // The index is taken out of the graph and the graph's pointer cleared, so it has one owner
        // and stays intact while the next build gives the same graph a partial index.
        x_index_owner full{g->x_index};
        g->x_index = nullptr;
        const std::vector<double> cuts = keys(full.get());
        for (std::size_t k = 0; k < cuts.size(); ++k) {
            const std::vector<graph_edge*> in_full = listed(full->entries[k].cells);
            for (graph_edge* e : every) {
                // A binary search works here because listed returns the edges sorted by address,
                // the same order it compares by.
                const bool listed_there = std::binary_search(in_full.begin(), in_full.end(), e);
                EXPECT_EQ(x_index_lists_at(full.get(), e, static_cast<int>(k)), listed_there)
                    << "round " << round << " interval " << k;
            }
        }
        // The cover moves with the round: its left side runs from -3 to 0, its right side from 2.5
        // to 4.5. It always leaves part of the field from -10 to 10 uncovered.
        const double cover[4] = {-3.0 + round % 4, -5.0, 2.5 + round % 3, 4.0};
        ASSERT_EQ(graph_build_x_index_covering(g.get(), mark, cover), 0);
        const x_interval_index* partial = g->x_index;
        EXPECT_TRUE(partial->partial);
        // Leaving edges out must not remove cuts, or entry k of the two indexes would stand for
        // different intervals and the comparison below would mean nothing.
        EXPECT_EQ(keys(partial), cuts);
        for (std::size_t k = 0; k < cuts.size(); ++k) {
            std::vector<graph_edge*> expected =
                marked_or_meeting(listed(full->entries[k].cells), mark, cover);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(listed(partial->entries[k].cells), expected) << "interval " << k;
        }
        // A corner of the cover, which must count as covered. The other point lies a quarter unit
        // beyond the right side: the partial index has to decline it, while the full one is not
        // limited by a cover.
        const double inside[2] = {cover[0], cover[3]};
        const double outside[2] = {cover[2] + 0.25, 0.0};
        EXPECT_TRUE(x_index_covers(partial, inside));
        EXPECT_FALSE(x_index_covers(partial, outside));
        EXPECT_TRUE(x_index_covers(full.get(), outside));
        // Every other edge through an array: its own cuts, its own edges in each interval.
        std::vector<graph_edge*> half;
        for (std::size_t i = 0; i < every.size(); i += 2) half.push_back(every[i]);
        x_index_owner from_array{edge_array_x_index(half.data(), static_cast<int>(half.size()))};
        ASSERT_NE(from_array, nullptr);
        const std::vector<double> own_cuts = keys(from_array.get());
        for (std::size_t k = 0; k < own_cuts.size(); ++k) {
            std::vector<graph_edge*> expected;
            // The brute-force scan runs over the whole graph with the array's own cuts, and edges
            // that are not in the array are then dropped. Dropping keeps the address order, so the
            // result needs no further sorting.
            for (graph_edge* e : expected_in_interval(g->edges, own_cuts, k)) {
                if (std::find(half.begin(), half.end(), e) != half.end()) expected.push_back(e);
            }
            EXPECT_EQ(edges_at(from_array.get(), k), expected) << "array interval " << k;
        }
    }
    EXPECT_EQ(edge_array_x_index(nullptr, 3), nullptr);
}

// An index whose listing is deferred answers which edges it will list without listing them, as
// the index built at once lists them, and its listing, which takes only the source edges of the
// chain, gives every entry the same edges; also with pieces (edges without the source mark) in
// the chain by then. The answer without a search holds for cuts that are not the edges' ends.
TEST(IndexListing, DeferredListingMatchesTheIndexBuiltAtOnce) {
    pools_guard pools;
    std::mt19937 rng(7);
    constexpr std::uint32_t mark = edge_mark_low;
    for (int round = 0; round < 20; ++round) {
        graph_owner g = random_segments(rng, 2 + round * 4, 20, 12);
        std::vector<graph_edge*> every;
        for (graph_edge* e = g->edges; e != nullptr; e = e->next) {
            // Every edge gets the source mark, which the deferred listing asks for, and every
            // third also the mark that brings it into a partial index.
            e->flags |= edge_source | (every.size() % 3 == 0 ? mark : 0U);
            every.push_back(e);
        }
        const double cover[4] = {-3.0 + round % 4, -5.0, 2.5 + round % 3, 4.0};
        // The first pass, without a box, compares with a full index, so unmarked edges must be
        // listed too; the second compares with a partial one. The cast gives both list elements
        // one type, which the loop needs to deduce it.
        for (const double* box : {static_cast<const double*>(nullptr), cover}) {
            ASSERT_EQ(box == nullptr ? graph_build_x_index(g.get(), 0)
                                     : graph_build_x_index_covering(g.get(), mark, box),
                      0);
            x_index_owner at_once{g->x_index};
            g->x_index = nullptr;
            ASSERT_EQ(graph_build_x_index_deferred(g.get(), mark, box), 0);
            x_interval_index* deferred = g->x_index;
            ASSERT_EQ(keys(deferred), keys(at_once.get()));
            EXPECT_EQ(deferred->partial, box != nullptr);
            for (std::size_t k = 0; k < at_once->entries.size(); ++k) {
                const std::vector<graph_edge*> in_list = listed(at_once->entries[k].cells);
                for (graph_edge* e : every) {
                    // Asked before anything is listed, so the answer has to come from the cuts and
                    // the edge alone. It is an integer, hence the comparison with 1 and 0.
                    EXPECT_EQ(x_index_deferred_lists_at(deferred, e, static_cast<int>(k)),
                              std::binary_search(in_list.begin(), in_list.end(), e) ? 1 : 0)
                        << "round " << round << " interval " << k;
                }
            }
            // A piece behind every other edge, as a sweep leaves them, is not listed.
            std::vector<graph_edge*> pieces;
            for (std::size_t i = 0; i < every.size(); i += 2) {
                // The piece has the ends of a source edge and carries the mark as well; only the
                // missing source mark distinguishes it. If the listing went by position or mark
                // alone, it would take the piece too.
                graph_edge* piece = graph_edge_new(every[i]->from, every[i]->to, mark, 0);
                ASSERT_NE(piece, nullptr);
                set_directions(piece);
                ASSERT_NE(chain_insert(every[i], 1, piece), -1);
                pieces.push_back(piece);
                EXPECT_EQ(x_index_deferred_lists_at(deferred, piece, 0), 0);
            }
            // The pieces are in the chain by now, so the entries checked below can match only if
            // the listing skips them.
            ASSERT_EQ(x_index_list_deferred(deferred, g->edges), 0);
            EXPECT_FALSE(deferred->edges_deferred);
            for (std::size_t k = 0; k < at_once->entries.size(); ++k) {
                EXPECT_EQ(edges_at(deferred, k), listed(at_once->entries[k].cells))
                    << "round " << round << " interval " << k;
                EXPECT_EQ(edges_at(at_once.get(), k), listed(at_once->entries[k].cells));
            }
            // The pieces are taken out again before the second pass, so that it too starts from
            // the source edges alone. The head is assigned anew each time because unlinking may
            // change it.
            for (graph_edge* piece : pieces) {
                g->edges = chain_unlink(g->edges, piece);
                graph_edge_release(piece);
            }
        }
        // Cuts that are not the ends of the edges.
        std::vector<double> cuts;
        // These cuts are odd multiples of an eighth, the first being -10 * 0.75 + 0.125 = -7.375,
        // while all edge ends are multiples of a half. No end can therefore coincide with a cut,
        // and some ends lie beyond the outermost cuts.
        for (int c = -10; c <= 10; c += 1 + round % 3) cuts.push_back(c * 0.75 + 0.125);
        std::vector<const double*> refs;
        // The addresses are taken only once the vector is full, since growing it would move the
        // values and leave the pointers dangling.
        for (const double& c : cuts) refs.push_back(&c);
        const auto count = static_cast<int>(refs.size());
        x_index_owner other{x_index_from_abscissas(refs.data(), count, 0.0)};
        ASSERT_NE(other, nullptr);
        for (int k = 0; k < other->count; ++k) {
            for (graph_edge* e : every) {
                // No edge is listed in this index, so both calls have to work out their answer
                // from the cuts, and they must agree.
                EXPECT_EQ(x_index_deferred_lists_at(other.get(), e, k),
                          x_index_lists_at(other.get(), e, k) ? 1 : 0)
                    << "round " << round << " interval " << k;
            }
        }
    }
}

// A deferred listing of long edges over many cuts (each edge spans up to the whole axis, so it
// sits under many tree nodes of several levels), or of short ones (listed in cells), gives every
// entry the edges of a brute-force scan, and a listing fails where listing one edge at a time
// fails: an edge whose ends are out of order for want of its right-to-left mark.
TEST(IndexListing, DeferredListingOfLongOrShortEdgesAndItsFailure) {
    pools_guard pools;
    std::mt19937 rng(11);
    // as_spans is the form the listing is expected to choose: spans for long edges over many cuts,
    // cells otherwise.
    struct shape {
        int segments, span, reach;
        bool as_spans;
    };
    // In the first three shapes reach is twice span, so an edge may run from one end of the axis
    // to the other. The third still expects cells: a span of 3 allows at most 7 distinct
    // abscissas. In the last an edge moves at most one grid step.
    for (const shape sh : {shape{40, 200, 400, true}, shape{300, 60, 120, true},
                           shape{7, 3, 6, false}, shape{300, 200, 1, false}}) {
        graph_owner g = random_segments(rng, sh.segments, sh.span, sh.reach);
        for (graph_edge* e = g->edges; e != nullptr; e = e->next) e->flags |= edge_source;
        ASSERT_EQ(graph_build_x_index_deferred(g.get(), 0, nullptr), 0);
        x_interval_index* index = g->x_index;
        ASSERT_EQ(x_index_list_deferred(index, g->edges), 0);
        EXPECT_EQ(index->listed_as_spans, sh.as_spans) << sh.segments << " segments";
        const std::vector<double> cuts = keys(index);
        // edges_at reads either form, so one comparison serves both the shapes listed in cells and
        // those listed as spans.
        for (std::size_t k = 0; k < cuts.size(); ++k) {
            EXPECT_EQ(edges_at(index, k), expected_in_interval(g->edges, cuts, k))
                << sh.segments << " segments, interval " << k;
        }
    }
    // The edge runs from x 3 to x 1 and set_directions is left out on purpose. The vertices are
    // still sorted, so building the cuts succeeds and the failure can come only from listing the
    // edge.
    graph_owner g{graph_from_points({{3, 0}, {1, 1}}, false)};
    g->edges->flags |= edge_source;
    ASSERT_EQ(graph_sort_vertices(g.get(), 0), 0);
    ASSERT_EQ(graph_build_x_index_deferred(g.get(), 0, nullptr), 0);
    x_index_owner at_once{x_index_from_vertices(g->vertices, 0.0)};
    ASSERT_NE(at_once, nullptr);
    EXPECT_EQ(x_index_add_edge(g->edges, at_once.get()), 1);
    EXPECT_EQ(x_index_list_deferred(g->x_index, g->edges), 1);
}

// Indexes with blocks of the largest size, which outlive their index and serve the next one; each
// lists exactly its own edges, and the second and third take blocks the one before left.
TEST(IndexListing, LargeIndexesOneAfterAnotherReuseCellBlocks) {
    pools_guard pools;
    std::mt19937 rng(5);
    // Addresses of the cell blocks the previous index used. The index is gone when they are looked
    // at again, so they are only compared and never read through.
    std::vector<const graph_cell*> left;
    for (const int segments : {1500, 1800, 1200}) {
        // The graph lives for one round only. It must be gone before the next build, or its blocks
        // would still be in use and could not be taken over.
        graph_owner g = random_segments(rng, segments, 3000, 700);
        ASSERT_EQ(graph_build_x_index(g.get(), 0), 0);
        const x_interval_index* index = g->x_index;
        if (left.empty()) {
            // Guards the premise of the test: a smaller index would say nothing about the reuse of
            // the largest blocks.
            ASSERT_GE(index->cell_blocks.size(), 6U) << "too small for blocks of the largest size";
        } else {
            const bool reused = std::any_of(
                index->cell_blocks.begin(), index->cell_blocks.end(), [&left](const auto& b) {
                    return std::find(left.begin(), left.end(), b.cells.get()) != left.end();
                });
            EXPECT_TRUE(reused) << segments << " segments";
        }
        // Reused blocks may still hold cells of the earlier index, so every interval is checked
        // for exactly the edges of this graph.
        expect_intervals_listed(g.get(), "large");
        left.clear();
        for (const index_cell_block& b : index->cell_blocks) left.push_back(b.cells.get());
    }
}

// A star-shaped ring of n points at random radii between 1 and 3.
std::vector<xy> star_ring(std::mt19937& rng, int n) {
    std::uniform_real_distribution<double> radius(1.0, 3.0);
    std::vector<xy> star;
    for (int k = 0; k < n; ++k) {
        const double a = 2.0 * 3.141592653589793 * k / n;
        const double r = radius(rng);
        star.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return star;
}

TEST(RingIndex, RingAndChainIndexesOverTheirEdgeEnds) {
    pools_guard pools;
    std::mt19937 rng(11);
    polygon_node_owner node{polygon_from(star_ring(rng, 13))};
    set_directions(node->graph->edges);
    std::vector<const double*> abscissas;
    // Each of the 13 edges contributes both its ends, 26 in all, so every vertex appears twice.
    // The building of the index then has to merge these pairs: 13 cuts without a margin.
    ASSERT_EQ(ring_edge_abscissas(node->ring, &abscissas, 13), 26);
    EXPECT_TRUE(std::is_sorted(abscissas.begin(), abscissas.end(),
                               [](const double* a, const double* b) { return *a < *b; }));
    EXPECT_EQ(ring_edge_abscissas(node->ring, &abscissas, 14), -1) << "the ring is shorter";
    x_index_owner ring{ring_x_index(node->ring, 0.0)};
    x_index_owner chain{chain_x_index(node->graph->edges, 0.0)};
    x_index_owner framed{ring_x_index(node->ring, 10.0)};
    ASSERT_NE(ring, nullptr);
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(framed, nullptr);
    EXPECT_EQ(ring->count, 13);
    // The margin of 10 lies beyond the ring, whose radius is at most 3, so it adds two cuts to the
    // 13 and coincides with none.
    EXPECT_EQ(framed->count, 15);
    for (const x_interval_index* index : {ring.get(), chain.get(), framed.get()}) {
        const std::vector<double> cuts = keys(index);
        for (std::size_t k = 0; k < cuts.size(); ++k) {
            EXPECT_EQ(edges_at(index, k), expected_in_interval(node->graph->edges, cuts, k));
        }
    }
    EXPECT_EQ(ring_x_index(nullptr, 0.0), nullptr);
}

// A chain index cuts at every end's abscissa whatever the order of the chain's edges: in ring
// order, reversed (as an overlay gathers an operand) and shuffled, ends shared with the next or
// the previous edge in the list or with none of them; and with one edge left out, so that the
// chain is open and one vertex is only an edge's end.
TEST(RingIndex, ChainIndexCutsAtEveryEndInAnyEdgeOrder) {
    pools_guard pools;
    std::mt19937 rng(5);
    polygon_node_owner node{polygon_from(star_ring(rng, 17))};
    set_directions(node->graph->edges);
    std::vector<graph_edge*> order;
    for (graph_edge* e = node->graph->edges; e != nullptr; e = e->next) order.push_back(e);
    // Rewrites the prev and next links to follow the given order and makes its first edge the head
    // of the chain. The list must not be empty. An edge not in the list drops out of the chain and
    // stays reachable only through order.
    auto relink = [&node](const std::vector<graph_edge*>& edges) {
        for (std::size_t k = 0; k < edges.size(); ++k) {
            edges[k]->prev = k > 0 ? edges[k - 1] : nullptr;
            edges[k]->next = k + 1 < edges.size() ? edges[k + 1] : nullptr;
        }
        node->graph->edges = edges.front();
    };
    std::vector<graph_edge*> reversed_order(order.rbegin(), order.rend());
    std::vector<graph_edge*> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    std::vector<graph_edge*> pairs_swapped = order;
    // Exchanges neighbours 0 and 1, 2 and 3, and so on; with 17 edges the last one keeps its
    // place.
    for (std::size_t k = 0; k + 1 < pairs_swapped.size(); k += 2) {
        std::swap(pairs_swapped[k], pairs_swapped[k + 1]);
    }
    for (const auto* variant : {&order, &reversed_order, &shuffled, &pairs_swapped}) {
        for (const std::size_t left_out : {std::size_t{0}, std::size_t{1}}) {
            // Leaves out the first edge of the variant, so each order loses a different part of
            // the ring or none. The other 16 edges still touch all 17 vertices, so no cut may go
            // missing.
            const std::vector<graph_edge*> edges(variant->begin() + left_out, variant->end());
            std::vector<double> ends;
            for (const graph_edge* e : edges) {
                ends.push_back(e->from->coords[0]);
                ends.push_back(e->to->coords[0]);
            }
            std::sort(ends.begin(), ends.end());
            ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
            relink(edges);
            x_index_owner chain{chain_x_index(node->graph->edges, 0.0)};
            ASSERT_NE(chain, nullptr);
            const std::vector<double> cuts = keys(chain.get());
            EXPECT_EQ(cuts, ends) << "left out " << left_out;
            for (std::size_t k = 0; k < cuts.size(); ++k) {
                EXPECT_EQ(edges_at(chain.get(), k),
                          expected_in_interval(node->graph->edges, cuts, k));
            }
        }
    }
    // The last variant left an edge out of the chain. The full ring is linked again so that the
    // node owns all of its edges when it is destroyed.
    relink(order);
}

// merged holds its own copies of both operands in one chain, while first and second are the
// separate operand graphs. The link from first to second is only borrowed, as each has its own
// owner, so a test clears first->next before the fixture goes.
struct operand_fixture {
    graph_owner merged;
    graph_owner first;
    graph_owner second;
};

operand_fixture make_operands() {
    operand_fixture f;
    f.first.reset(graph_from_points({{0, 0}, {2, 0}, {2, 2}}, true));
    f.second.reset(graph_from_points({{1, 1}, {3, 1}, {3, 4}, {1, 3}}, true));
    // Both boxes are computed here because building the operand entries fails for an operand graph
    // without a valid one.
    EXPECT_EQ(graph_compute_box(f.first.get()), 0);
    EXPECT_EQ(graph_compute_box(f.second.get()), 0);
    f.first->next = f.second.get();
    f.merged.reset(graph_from_points({{0, 0}, {2, 0}, {2, 2}}, true));
    polygon_graph* other = graph_from_points({{1, 1}, {3, 1}, {3, 4}, {1, 3}}, true);
    (void)chain_set_operand(f.merged->edges, 1);
    (void)chain_set_operand(other->edges, 2);
    // The edges of operand 2 go in front of those of operand 1, so the entries can come out right
    // only if they are grouped by operand id and not by position.
    f.merged->edges = chain_concat(other->edges, f.merged->edges);
    f.merged->vertices = chain_concat(f.merged->vertices, other->vertices);
    // The edges and vertices now belong to merged. Clearing the pointers first means that
    // graph_free releases just the empty graph and not what was handed over.
    other->edges = nullptr;
    other->vertices = nullptr;
    EXPECT_EQ(graph_free(other), 0);
    set_directions(f.merged->edges);
    return f;
}

TEST(OperandEntries, EdgesGroupedByOperandWithIndexAndBox) {
    pools_guard pools;
    operand_fixture f = make_operands();
    int failure = -1;
    operand_entry* entries = operand_entries_build(f.merged.get(), 2, f.first.get(), &failure);
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(failure, 0);
    // The edges are moved, not copied: until the release they are reachable only through the
    // entries, and the merged graph has none.
    EXPECT_EQ(f.merged->edges, nullptr);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(chain_count(entries[i].edges), i == 0 ? 3 : 4);
        for (graph_edge* e = entries[i].edges; e != nullptr; e = e->next)
            EXPECT_EQ(e->operand, i + 1);
        ASSERT_NE(entries[i].x_index, nullptr);
        EXPECT_EQ(entries[i].busy, 0U);
    }
    EXPECT_EQ(entries[0].box_min, f.first->box_min);
    EXPECT_EQ(entries[1].box_max, f.second->box_max);
    // The release puts each operand's run in front of those before it, keeping its order.
    std::vector<graph_edge*> expected;
    // Recorded before the release, which gives the entries up. Operand 2 comes first and then
    // operand 1, four edges followed by three, each run in its own order.
    for (int i = 1; i >= 0; --i) {
        for (graph_edge* e = entries[i].edges; e != nullptr; e = e->next) expected.push_back(e);
    }
    operand_entries_release(f.merged.get(), entries, 2);
    std::vector<graph_edge*> released;
    graph_edge* before = nullptr;
    for (graph_edge* e = f.merged->edges; e != nullptr; e = e->next) {
        // Joining the runs has to mend the backward links too; a check along next alone would miss
        // a wrong prev where two runs meet.
        EXPECT_EQ(e->prev, before);
        released.push_back(e);
        before = e;
    }
    EXPECT_EQ(released, expected);
    f.first->next = nullptr;
}

TEST(OperandEntries, FailuresPutEveryEdgeBack) {
    pools_guard pools;
    operand_fixture f = make_operands();
    int failure = -1;
    // With only one operand announced, the edges of operand 2 have no entry to go to. The call has
    // to fail and hand back all 3 + 4 = 7 edges, or the merged graph would lose them.
    EXPECT_EQ(operand_entries_build(f.merged.get(), 1, f.first.get(), &failure), nullptr)
        << "operand id 2 is out of range";
    EXPECT_EQ(failure, 1);
    EXPECT_EQ(chain_count(f.merged->edges), 7);
    // Only the second operand loses its box, so having one on the first graph is not enough. The
    // failure value is reset as well, since the 1 from the call before would otherwise satisfy the
    // check.
    f.second->flags &= ~graph_box_valid;
    failure = -1;
    EXPECT_EQ(operand_entries_build(f.merged.get(), 2, f.first.get(), &failure), nullptr)
        << "every operand graph needs a box";
    EXPECT_EQ(failure, 1);
    EXPECT_EQ(chain_count(f.merged->edges), 7);
    f.first->next = nullptr;
}

}  // namespace
}  // namespace region_test
