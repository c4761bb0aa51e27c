// Region assembly on graphs whose rings are given and only prepared for point tests (no sweep):
// the shape of the polygon tree (kinds, holes, islands, rings without area), the orientation of
// every ring by its depth, containment through ring indexes, and the failures; the chain tracer
// and the ring reversal of an arranged graph.
#include "regions/polygon_assemble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "testkit/region_kit.h"
#include "regions/graph_prim.h"
#include "regions/graph_sweep.h"
#include "regions/edge_class.h"
#include "regions/graph_util.h"

namespace region_test {
namespace {

using namespace tarnwick;

// The rings as one graph, ready for point tests, assembled.
polygon_node_owner assemble(const std::vector<point_ring>& rings, int* error) {
    polygon_graph* g = graph_from_rings(rings);
    // An EXPECT is used because GoogleTest's ASSERT macros return without a value and cannot stand
    // in a function that returns a node.
    EXPECT_EQ(graph_arrangement_refresh(g, 1), 0);
    // The raw graph is handed over here and not touched again; a resulting node holds it in
    // node->graph and owns it.
    return polygon_node_owner{polygon_assemble(g, error)};
}

// area is the net area of the whole result, with holes subtracted. A kind of 0 stands for a null
// node, and the other numbers are then not compared.
struct assembly_case {
    const char* name;
    std::vector<point_ring> rings;
    unsigned kind;  // 0: no polygon
    int polygons;
    int holes;
    double area;
};

void PrintTo(const assembly_case& c, std::ostream* os) { *os << c.name; }

class AssemblyShapes : public ::testing::TestWithParam<assembly_case> {};

TEST_P(AssemblyShapes, KindsHolesAreasAndOrientation) {
    const assembly_case& c = GetParam();
    // The result must not depend on the order of the rings in the edge list.
    for (const bool backwards : {false, true}) {
        pools_guard pools;
        std::vector<point_ring> rings = c.rings;
        // Only the order of the rings is turned round; the points inside each ring keep their
        // direction.
        if (backwards) rings.assign(c.rings.rbegin(), c.rings.rend());
        // Starting from -1 shows that the call writes 0 itself.
        int error = -1;
        polygon_node_owner node = assemble(rings, &error);
        EXPECT_EQ(error, 0);
        const polygon_shape shape = shape_of(node.get());
        EXPECT_EQ(shape.kind, c.kind) << "backwards " << backwards;
        // There is no node in this case, and the last check below would read through a null
        // pointer.
        if (c.kind == 0) continue;
        EXPECT_EQ(shape.polygons, c.polygons);
        EXPECT_EQ(shape.holes, c.holes);
        EXPECT_DOUBLE_EQ(shape.area, c.area);
        EXPECT_TRUE(shape.oriented) << "outer rings counter-clockwise, holes clockwise";
        EXPECT_TRUE(shape.readable);
        EXPECT_EQ(node->graph->flags & graph_winged, graph_winged) << "the node owns the graph";
    }
}

// A ring of 8 edges (indexed for containment) around [0, 10] x [0, 10].
const point_ring octagon = {{3, 0}, {7, 0}, {10, 3}, {10, 7}, {7, 10}, {3, 10}, {0, 7}, {0, 3}};
// An L of 6 edges whose box holds the square [6, 9] x [6, 9] in its notch.
const point_ring assemble_l_shape = {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}};
// A pentagon (indexed) in the notch of the L; the L's samples lie outside its index.
const point_ring notch_pentagon = {{6, 6}, {9, 6}, {9, 8}, {7.5, 9}, {6, 8}};

// Depth decides the role: rings at even depth are outer rings and add their area, rings at odd
// depth are holes and subtract it. FourLevels has outer rings at depths 0 and 2 and holes at 1 and
// 3, so two polygons with one hole each and 100 - 64 + 36 - 16 = 56. The octagon alone has 100 - 4
// * 4.5 = 82, and the L has 100 - 25 = 75, to which the square in the notch adds 9.
const assembly_case assembly_cases[] = {
    {"ClockwiseRingTurnsCounterClockwise", {reversed(box(0, 0, 4, 4))}, node_kind_ring, 1, 0, 16},
    {"TwoDisjointRingsMakeASet", {box(0, 0, 1, 1), box(3, 0, 5, 2)}, node_kind_set, 2, 0, 5},
    {"RingInsideRingIsAHole", {box(0, 0, 4, 4), box(1, 1, 3, 3)}, node_kind_holes, 1, 1, 12},
    {"HoleGivenCounterClockwiseTurnsClockwise",
     {reversed(box(0, 0, 4, 4)), reversed(box(1, 1, 3, 3))},
     node_kind_holes,
     1,
     1,
     12},
    {"IslandInAHoleIsAPolygonOfItsOwn",
     {box(0, 0, 10, 10), box(2, 2, 8, 8), box(4, 4, 6, 6)},
     node_kind_set,
     2,
     1,
     100 - 36 + 4},
    {"FourLevels",
     {box(0, 0, 10, 10), box(1, 1, 9, 9), box(2, 2, 8, 8), box(3, 3, 7, 7)},
     node_kind_set,
     2,
     2,
     100 - 64 + 36 - 16},
    {"TwoHolesInAnIndexedRing",
     {octagon, box(1, 4, 3, 6), box(6, 4, 8, 6)},
     node_kind_holes,
     1,
     2,
     100 - 18 - 8},
    {"OverlappingBoxesWithoutContainment", {assemble_l_shape, box(6, 6, 9, 9)}, node_kind_set, 2, 0, 84},
    {"SampleOutsideAnIndexedRing", {assemble_l_shape, notch_pentagon}, node_kind_set, 2, 0, 82.5},
    {"AllHorizontalRingGivesNothing", {{{0, 0}, {4, 0}, {2, 0}}}, 0, 0, 0, 0},
    {"FlatRingBesideARingIsDropped",
     {box(0, 0, 4, 4), {{6, 0}, {9, 0}, {7, 0}}},
     node_kind_ring,
     1,
     0,
     16},
    // The bow tie is not cut here, so its signed area is 0; the square inside a lobe is its
    // hole and goes with it.
    {"HoleOfARingWithoutAreaIsDropped",
     {{{0, 0}, {4, 4}, {4, 0}, {0, 4}}, box(0.5, 1.5, 1, 2.5)},
     0,
     0,
     0,
     0},
};

INSTANTIATE_TEST_SUITE_P(Cases, AssemblyShapes, ::testing::ValuesIn(assembly_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Assembly, FlatRingsLeaveTheGraphAndOpenChainsStay) {
    pools_guard pools;
    polygon_graph* g = graph_from_rings({box(0, 0, 4, 4), {{6, 0}, {9, 0}, {7, 0}}});
    // An open chain: a run with a ring head but no closed mark.
    polygon_graph* open = graph_from_points({{0, 6}, {2, 7}, {4, 6}}, false);
    g->edges = chain_concat(g->edges, open->edges);
    g->vertices = chain_concat(g->vertices, open->vertices);
    // The chains now belong to g. Without clearing these pointers, freeing the emptied graph would
    // free them as well.
    open->edges = nullptr;
    open->vertices = nullptr;
    (void)graph_free(open);
    ASSERT_EQ(graph_arrangement_refresh(g, 1), 0);
    int error = -1;
    polygon_node_owner node{polygon_assemble(g, &error)};
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(error, 0);
    // The three edges of the flat ring are gone. The open chain of three points has two edges and
    // stays, although it is no part of a polygon.
    EXPECT_EQ(chain_count(node->graph->edges), 4 + 2) << "the square and the open chain";
}

TEST(Assembly, NothingToAssemble) {
    pools_guard pools;
    int error = -1;
    // No graph and no closed ring both give a null node with error 0, so the error value is what
    // tells an empty result from a failure.
    EXPECT_EQ(polygon_assemble(nullptr, &error), nullptr);
    EXPECT_EQ(error, 0);
    polygon_graph* g = graph_from_points({{0, 0}, {1, 0}, {1, 1}}, false);
    ASSERT_EQ(graph_arrangement_refresh(g, 1), 0);
    EXPECT_EQ(polygon_assemble(g, &error), nullptr) << "an open chain only";
    EXPECT_EQ(error, 0);
}

TEST(Assembly, RingThatCannotBeRechainedFails) {
    pools_guard pools;
    polygon_graph* g = graph_from_rings({box(0, 0, 4, 4)});
    ASSERT_EQ(graph_arrangement_refresh(g, 1), 0);
    // The head claims edges against the ring, but its next edge shares no vertex with it.
    std::vector<graph_edge*> order = {edge_at(g, 0), edge_at(g, 2), edge_at(g, 1), edge_at(g, 3)};
    // The relinking comes after the refresh, which therefore still saw the ring in order. Edges 0
    // and 2 are opposite sides of the square, so the head and its new successor have no common
    // vertex.
    g->edges = nullptr;
    graph_edge* tail = nullptr;
    for (graph_edge* e : order) chain_append(g->edges, tail, e);
    g->edges->flags |= edge_rechain;
    int error = -1;
    EXPECT_EQ(polygon_assemble(g, &error), nullptr);
    EXPECT_EQ(error, 1);
}

// The nesting step on a fabricated matrix: a ring at odd depth that no ring of the depth
// above contains is a hole without its outer ring.
TEST(Assembly, HoleWithoutOuterRingFails) {
    pools_guard pools;
    graph_owner g{graph_from_rings({box(0, 0, 1, 1), box(3, 0, 4, 1)})};
    ring_info rings[2] = {};
    ring_nesting nesting;
    nesting.count = 2;
    // A row holds one bit per ring, rounded up to whole bytes; two rings fit in one.
    nesting.row_bytes = 1;
    nesting.depth = {1, 0};
    nesting.contained = {0, 0};
    nesting.containers = {0, 0};
    // flags gives both rings an area, and the second head is found as the edge after the last edge
    // of the first ring. Only closed ring heads are needed here, since depth and containment come
    // from the matrix and not from the coordinates.
    for (int i = 0; i < 2; ++i) {
        rings[i].index = i;
        rings[i].flags = ring_area_positive;
        rings[i].head = i == 0 ? g->edges : ring_last_edge(g->edges)->next;
    }
    // Ring 0 has depth 1 and comes first, so it is reached before a ring could have taken it as a
    // hole.
    nesting.order = {&rings[0], &rings[1]};
    int error = -1;
    EXPECT_EQ(polygons_from_nesting(&nesting, &error), nullptr);
    EXPECT_EQ(error, 1);
    // Contained by the other ring, the same ring is its hole.
    nesting.set_container(0, 1);
    nesting.order = {&rings[1], &rings[0]};
    polygon_node_owner node{polygons_from_nesting(&nesting, &error)};
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(polygon_kind(node.get()), node_kind_holes);
    EXPECT_EQ(node->ring, rings[1].head);
    // A ring head that lost its closed mark is refused.
    rings[0].head->flags &= ~edge_closed;
    EXPECT_EQ(polygons_from_nesting(&nesting, &error), nullptr);
    EXPECT_EQ(error, 1);
}

// The nesting of many rings against every pair: the containment matrix of ring_nesting_build
// (which tests only the pairs its box tree finds) must be the one that testing every pair of
// overlapping boxes gives, j before k, "k holds j" first. The layouts put hundreds of rings side
// by side, in rows that share edges, in cells with holes and islands, and in deep stacks, with
// indexed rings (octagons) and rings without area among them.
point_ring octagon_at(double x, double y, double size) {
    // The corners are cut at 0.3 of the size. At the origin with size 10 this gives the points of
    // the octagon above.
    const double a = size * 0.3, b = size * 0.7;
    return {{x + a, y}, {x + b, y}, {x + size, y + a}, {x + size, y + b},
            {x + b, y + size}, {x + a, y + size}, {x, y + b}, {x, y + a}};
}

struct nesting_layout {
    const char* name;
    std::vector<point_ring> rings;
};

void PrintTo(const nesting_layout& c, std::ostream* os) { *os << c.name; }

std::vector<point_ring> squares_in_a_row(int n, double pitch) {
    std::vector<point_ring> rings;
    // Each square is 2 wide. A pitch of 3 leaves gaps of 1, while a pitch of 2 makes neighbours
    // touch along a side, so that their boxes overlap although neither holds the other.
    for (int k = 0; k < n; ++k) rings.push_back(box(k * pitch, 0, k * pitch + 2, 2));
    return rings;
}

std::vector<point_ring> cells_with_holes_and_islands() {
    std::vector<point_ring> rings;
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 12; ++j) {
            // Cells are 10 apart and the largest ring is 9 wide, so rings of different cells never
            // touch. The formula below spreads the five contents over the grid: (0, 0) gives 0 and
            // stays empty, (0, 1) gives 3, (0, 2) gives 1.
            const double x = 10.0 * i, y = 10.0 * j;
            switch ((i * 7 + j * 3) % 5) {
                case 0: break;
                case 1: rings.push_back(box(x, y, x + 8, y + 8)); break;
                case 2:
                    // An octagon, a hole in it and an island in the hole, at depths 0, 1 and 2.
                    rings.push_back(octagon_at(x, y, 9));
                    rings.push_back(reversed(box(x + 2, y + 2, x + 7, y + 7)));
                    rings.push_back(box(x + 3, y + 3, x + 6, y + 6));
                    break;
                case 3:
                    rings.push_back(box(x, y, x + 9, y + 9));
                    rings.push_back({{x + 2, y + 4}, {x + 6, y + 4}, {x + 4, y + 4}});  // flat
                    break;
                default:
                    rings.push_back(octagon_at(x, y, 9));
                    rings.push_back(reversed(octagon_at(x + 2, y + 2, 5)));
                    break;
            }
        }
    }
    return rings;
}

std::vector<point_ring> deep_stacks() {
    std::vector<point_ring> rings;
    for (int k = 0; k < 40; ++k) {
        // The innermost square comes first and each later one surrounds it: [0, 1], then [-1, 2],
        // and so on, so the first ring ends up 39 deep.
        rings.push_back(box(-k, -k, k + 1, k + 1));
        // A second stack, centred on (202, 2), whose sizes grow by 4: [200, 204] in x, then [198,
        // 206]. Its largest octagon starts at x = 122, well clear of the squares, which end at 40.
        rings.push_back(octagon_at(200 - 2 * k, -2 * k, 4 * k + 4));
    }
    return rings;
}

class NestingOracle : public ::testing::TestWithParam<nesting_layout> {};

TEST_P(NestingOracle, MatrixIsWhatEveryOverlappingPairGives) {
    pools_guard pools;
    graph_owner g{graph_from_rings(GetParam().rings)};
    ASSERT_EQ(graph_arrangement_refresh(g.get(), 1), 0);
    int failure = -1;
    // The preparing steps are run one by one so that the reference below can read the same
    // ring_info that ring_nesting_build gets. Boxes and indexes have to exist before either of
    // them starts.
    graph_cell* list = graph_ring_list(g.get(), &failure);
    ASSERT_EQ(failure, 0);
    const int n = ring_info_attach(list);
    ASSERT_EQ(n, static_cast<int>(GetParam().rings.size()));
    ASSERT_EQ(rings_rechain(g.get(), list), 0);
    ASSERT_EQ(ring_areas(list, n), 0);
    ASSERT_EQ(ring_boxes_and_indexes(list, ring_index_threshold), 0);
    // The reference numbers rings by their place in the list, and its vectors are later compared
    // directly with those of the nesting. This relies on ring_info indexes being given out in list
    // order.
    std::vector<ring_info*> infos;
    for (graph_cell* c = list; c != nullptr; c = c->next) {
        infos.push_back(static_cast<ring_info*>(c->item));
    }

    // box holds pointers to the bounds, lower x and y before upper x and y. A ring with a missing
    // bound overlaps nothing, and boxes that merely touch do count.
    const auto overlap = [](const ring_info* a, const ring_info* b) {
        for (const ring_info* r : {a, b}) {
            for (const double* bound : r->box) {
                if (bound == nullptr) return false;
            }
        }
        return *a->box[0] <= *b->box[2] && *b->box[0] <= *a->box[2] &&
               *a->box[1] <= *b->box[3] && *b->box[1] <= *a->box[3];
    };
    // Uses the index of the outer ring where there is one and the plain ring test otherwise. A
    // result of -1 is undecided: for an inner ring without area it counts as not contained, for
    // one with area it is passed on as a failure.
    const auto contains = [](const ring_info* outer, const ring_info* inner) {
        const int r = outer->x_index != nullptr ? ring_in_index_parity(outer->x_index, inner->head)
                                                : ring_in_ring_parity(outer->head, inner->head);
        return r == -1 && (inner->flags & ring_oriented) == 0 ? 0 : r;
    };
    std::vector<int> depth(static_cast<std::size_t>(n), 0);
    std::vector<int> contained(static_cast<std::size_t>(n), 0);
    std::vector<std::vector<bool>> holds(static_cast<std::size_t>(n),
                                         std::vector<bool>(static_cast<std::size_t>(n), false));
    bool fails = false;
    for (int j = 0; j < n && !fails; ++j) {
        for (int k = j + 1; k < n && !fails; ++k) {
            const ring_info* rj = infos[static_cast<std::size_t>(j)];
            const ring_info* rk = infos[static_cast<std::size_t>(k)];
            if (!overlap(rj, rk)) continue;
            // First asks whether k holds j, and only on a clear no whether j holds k. At most one
            // direction is recorded for a pair, and an undecided first answer is not followed by
            // the second question.
            int inner = j, outer = k;
            int inside = contains(rk, rj);
            if (inside == 0) {
                std::swap(inner, outer);
                inside = contains(rj, rk);
            }
            if (inside < 0) fails = true;
            if (inside != 1) continue;
            // The inner ring gains a level for each ring that holds it, and the outer one counts
            // the rings it holds, so containers at any distance count, not just the nearest.
            ++depth[static_cast<std::size_t>(inner)];
            ++contained[static_cast<std::size_t>(outer)];
            holds[static_cast<std::size_t>(inner)][static_cast<std::size_t>(outer)] = true;
        }
    }

    const std::unique_ptr<ring_nesting> nest = ring_nesting_build(list, n);
    if (fails) {
        // When a pair cannot be decided, the builder must give no nesting at all.
        EXPECT_EQ(nest, nullptr);
    } else {
        ASSERT_NE(nest, nullptr);
        EXPECT_EQ(nest->depth, depth);
        EXPECT_EQ(nest->contained, contained);
        // Mismatches are counted because a check per entry could print up to 400 * 400 messages
        // for the largest layout.
        int mismatches = 0;
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < n; ++k) {
                const bool held = holds[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
                if (nest->contains(i, k) != held) ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0);
        // The order has to go by depth and, at equal depth, by index; each neighbouring pair is
        // enough to prove that.
        for (int i = 0; i + 1 < n; ++i) {
            const ring_info* a = nest->order[static_cast<std::size_t>(i)];
            const ring_info* b = nest->order[static_cast<std::size_t>(i + 1)];
            const int da = depth[static_cast<std::size_t>(a->index)];
            const int db = depth[static_cast<std::size_t>(b->index)];
            EXPECT_TRUE(da < db || (da == db && a->index < b->index)) << "order at " << i;
        }
    }
    // The flag is true for a list whose cells hold ring_info. The list test further down passes
    // false, because its cells still hold edges.
    ring_list_free(list, true);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, NestingOracle,
    ::testing::Values(nesting_layout{"SquaresSideBySide", squares_in_a_row(400, 3)},
                      nesting_layout{"SquaresSharingEdges", squares_in_a_row(200, 2)},
                      nesting_layout{"CellsWithHolesAndIslands", cells_with_holes_and_islands()},
                      nesting_layout{"DeepStacks", deep_stacks()}),
    [](const auto& tp) { return std::string(tp.param.name); });

// The hole search of polygons_from_nesting against its plain form, kept here as the reference:
// from each ring not yet placed, walk the later rings of the order, skip those not deeper, stop
// at the first more than one level deeper, and take those it contains as holes. Seeded
// nestings, consistent or not, with orders sorted by depth or shuffled and rings with and
// without area; the polygons, their holes in list order, the failures and the flags left on
// the rings must agree.
struct nesting_outcome {
    int error = 0;
    std::vector<std::vector<int>> polygons;  // per polygon: ring, then holes in list order
    std::vector<std::uint32_t> flags;
    // Compares all three fields, so the flags have to agree after a failure too, when both polygon
    // lists are empty.
    bool operator==(const nesting_outcome&) const = default;
};

// Changes the ring flags in place through nest.order, so the tested function needs rings of its
// own. The caller reads the flags afterwards and adds them to the outcome.
nesting_outcome reference_polygons(ring_nesting& nest) {
    nesting_outcome out;
    const int n = nest.count;
    // Depth is looked up by the ring's index, not by its position, because the order may be
    // shuffled.
    const auto depth_of = [&nest](const ring_info* r) {
        return nest.depth[static_cast<std::size_t>(r->index)];
    };
    std::vector<std::vector<int>> polygons;  // pushed in front, as the nodes are
    bool failed = false;
    for (int i = 0; i < n && !failed; ++i) {
        ring_info* r = nest.order[static_cast<std::size_t>(i)];
        // An earlier ring already took this one as a hole.
        if ((r->flags & ring_placed) != 0) continue;
        r->flags |= ring_placed;
        const std::int32_t dr = depth_of(r);
        // A ring at odd depth that nobody has taken by the time it is reached is a hole without an
        // outer ring.
        if ((dr & 1) != 0) {
            failed = true;
            break;
        }
        const bool r_area = (r->flags & ring_oriented) != 0;
        std::vector<int> holes;
        for (int j = i + 1; j < n; ++j) {
            ring_info* h = nest.order[static_cast<std::size_t>(j)];
            const std::int32_t dh = depth_of(h);
            // Rings at the same depth or above cannot be holes of this one; they are passed over
            // without ending the walk.
            if (dh <= dr) continue;
            // Ends the walk even when a fitting hole comes later, which matters for shuffled
            // orders. With depths 0, 2, 1 the first ring stops at the second, the second starts a
            // polygon of its own, and the third is reached unplaced at depth 1 and makes the
            // nesting fail.
            if (dh > dr + 1) break;
            if (!nest.contains(h->index, r->index)) continue;
            // Whether the ring is placed already is not asked, so in an inconsistent nesting a
            // hole held by two rings of one depth can be listed under both.
            h->flags |= ring_placed;
            if ((h->flags & ring_oriented) == 0) continue;
            if (!r_area) {
                // The outer ring has no area and gives no polygon, so its hole is dropped with it.
                // Losing the mark also keeps the hole from being listed under a later ring that
                // holds it.
                h->flags &= ~ring_oriented;
                continue;
            }
            // Putting each hole in front makes the list run from the last one found to the first.
            // The outer ring is put before them at the end.
            holes.insert(holes.begin(), h->index);
        }
        if (!r_area) continue;
        holes.insert(holes.begin(), r->index);
        polygons.insert(polygons.begin(), holes);
    }
    if (!failed) {
        // The placed marks are taken off only after a full walk. A failure inside the walk leaves
        // them set, and the tested function has to leave the same ones.
        for (ring_info* r : nest.order) {
            if ((r->flags & ring_placed) == 0) failed = true;
            r->flags &= ~ring_placed;
        }
    }
    out.error = failed ? 1 : 0;
    if (!failed) out.polygons = polygons;
    return out;
}

std::vector<int> polygon_rings(const polygon_node* node, const std::vector<graph_edge*>& heads) {
    // A head that is not in the list gives heads.size(), here 24, which no ring index reaches, so
    // it shows up as a difference.
    const auto index_of = [&heads](const void* head) {
        return static_cast<int>(std::find(heads.begin(), heads.end(), head) - heads.begin());
    };
    std::vector<int> rings{index_of(node->ring)};
    for (const graph_cell* c = node->holes; c != nullptr; c = c->next) {
        rings.push_back(index_of(c->item));
    }
    return rings;
}

TEST(Assembly, HoleSearchAgreesWithTheWalkOverTheOrder) {
    pools_guard pools;
    constexpr int most = 24;
    std::vector<point_ring> boxes;
    // The squares only supply closed ring heads for the nodes. They lie apart, and their positions
    // play no part in the nestings made up below.
    for (int k = 0; k < most; ++k) boxes.push_back(box(3 * k, 0, 3 * k + 2, 2));
    graph_owner g{graph_from_rings(boxes)};
    std::vector<graph_edge*> heads;
    // Steps from one ring to the next by way of the last edge of each.
    for (graph_edge* e = g->edges; e != nullptr; e = ring_last_edge(e)->next) heads.push_back(e);
    ASSERT_EQ(heads.size(), static_cast<std::size_t>(most));

    // A fixed seed draws the same nestings on each run, so a trial number in a failure can be
    // found again.
    std::mt19937 rng(29);
    for (int trial = 0; trial < 2000; ++trial) {
        const int n = 1 + static_cast<int>(rng() % most);
        const auto rows = static_cast<std::size_t>(n);
        std::vector<ring_info> rings_a(rows), rings_b(rows);
        ring_nesting nest_a;
        nest_a.count = n;
        // One bit per ring in whole bytes: 8 rings need one byte, 9 need two.
        nest_a.row_bytes = (n + 7) / 8;
        nest_a.depth.resize(rows);
        nest_a.contained.assign(rows, 0);
        nest_a.containers.assign(rows * static_cast<std::size_t>(nest_a.row_bytes), 0);
        // Every third trial may put containers at any depth; the others keep them strictly above.
        const bool consistent = trial % 3 != 0;
        for (int i = 0; i < n; ++i) {
            ring_info& r = rings_a[static_cast<std::size_t>(i)];
            r.index = i;
            // About one ring in five has no area, to reach the branches that drop holes and outer
            // rings.
            r.flags = rng() % 5 == 0 ? 0 : ring_area_positive;
            r.head = heads[static_cast<std::size_t>(i)];
            nest_a.depth[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(rng() % 4);
        }
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < n; ++k) {
                const int di = nest_a.depth[static_cast<std::size_t>(i)];
                const int dk = nest_a.depth[static_cast<std::size_t>(k)];
                // A consistent nesting has containers only above; the others anywhere.
                if (i != k && (!consistent || dk < di) && rng() % 3 == 0) {
                    nest_a.set_container(i, k);
                }
            }
        }
        for (ring_info& r : rings_a) nest_a.order.push_back(&r);
        // Every fourth order is shuffled. Since 3 and 4 have no common factor, shuffled and sorted
        // orders both meet consistent and inconsistent nestings.
        if (trial % 4 == 0) {
            std::shuffle(nest_a.order.begin(), nest_a.order.end(), rng);
        } else {
            // The rings were added by index and the sort is stable, so equal depths stay in index
            // order, as the nesting step itself orders them.
            std::stable_sort(nest_a.order.begin(), nest_a.order.end(),
                             [&nest_a](const ring_info* a, const ring_info* b) {
                                 return nest_a.depth[static_cast<std::size_t>(a->index)] <
                                        nest_a.depth[static_cast<std::size_t>(b->index)];
                             });
        }
        // Both copies are made before the reference runs, because it changes the flags of rings_a.
        ring_nesting nest_b = nest_a;
        rings_b = rings_a;
        // The copied order still points into rings_a. Without this step both functions would work
        // on the same rings, and the flags of rings_b would never change.
        for (ring_info*& r : nest_b.order) r = &rings_b[static_cast<std::size_t>(r->index)];

        nesting_outcome expected = reference_polygons(nest_a);
        for (const ring_info& r : rings_a) expected.flags.push_back(r.flags);
        nesting_outcome got;
        polygon_node_owner node{polygons_from_nesting(&nest_b, &got.error)};
        if (node != nullptr) {
            // A set keeps its polygons as children; any other node is itself the one polygon. A
            // null node adds nothing, which matches the empty list of a failed reference.
            if (polygon_kind(node.get()) == node_kind_set) {
                for (const polygon_node* c = node->children; c != nullptr; c = c->next)
                    got.polygons.push_back(polygon_rings(c, heads));
            } else {
                got.polygons.push_back(polygon_rings(node.get(), heads));
            }
        }
        for (const ring_info& r : rings_b) got.flags.push_back(r.flags);
        EXPECT_EQ(got, expected) << "trial " << trial << ", " << n << " rings";
    }
}

TEST(RingList, OneCellPerClosedRingLastFirstWithAxisMarks) {
    pools_guard pools;
    graph_owner g{graph_from_rings({box(0, 0, 1, 1), {{0, 5}, {3, 5}, {1, 5}}})};
    // The axis marks of the edges have to be set first, since the tag of each cell is checked for
    // them. The flat ring, given second, has only horizontal edges and gets the mark; the square
    // mixes directions and gets 0.
    set_directions(g->edges);
    int failure = -1;
    graph_cell* list = graph_ring_list(g.get(), &failure);
    EXPECT_EQ(failure, 0);
    ASSERT_EQ(chain_count(list), 2);
    EXPECT_EQ(static_cast<std::uint32_t>(list->tag), edge_horizontal) << "the flat ring first";
    EXPECT_EQ(list->next->tag, 0);
    EXPECT_EQ(list->next->item, g->edges);
    ring_list_free(list, false);
}

// A square a -> b -> c -> d -> a, arranged.
struct square_fixture {
    graph_owner g{graph_from_rings({box(0, 0, 2, 2)})};
    graph_edge* edges[4] = {};
    // The edges are remembered by their place in the ring, so the tests can still name them after
    // a trace has moved them out of the graph's list.
    square_fixture() {
        EXPECT_EQ(graph_arrangement_refresh(g.get(), 1), 0);
        for (int k = 0; k < 4; ++k) edges[k] = edge_at(g.get(), k);
    }
};

std::vector<graph_edge*> chain_of(const polygon_graph* g) {
    std::vector<graph_edge*> out;
    for (graph_edge* e = g->edges; e != nullptr; e = e->next) out.push_back(e);
    return out;
}

TEST(TraceChain, ClosedRingInChainOrderForBothDirections) {
    pools_guard pools;
    square_fixture f;
    graph_edge** e = f.edges;
    polygon_graph* traced = graph_trace_chain(f.g.get(), 0, e[0], edge_mark_high, 0);
    ASSERT_NE(traced, nullptr);
    EXPECT_EQ(traced->flags, chain_closed);
    EXPECT_EQ(chain_of(traced), (std::vector<graph_edge*>{e[1], e[2], e[3], e[0]}))
        << "direction 0 starts at the edge that closes the ring";
    // A trace takes its edges out of the graph, here the whole ring.
    EXPECT_EQ(f.g->edges, nullptr);
    f.g->edges = traced->edges;
    // Once the edges are back in the graph, the traced shell must let go of them or freeing it
    // would take them along.
    traced->edges = nullptr;
    (void)graph_free(traced);
    // The bit that the first trace was given as its mark is cleared before the second trace uses
    // the same bit.
    for (graph_edge* x = f.g->edges; x != nullptr; x = x->next) x->flags &= ~edge_mark_high;
    traced = graph_trace_chain(f.g.get(), 1, e[0], edge_mark_high, 0);
    ASSERT_NE(traced, nullptr);
    EXPECT_EQ(chain_of(traced), (std::vector<graph_edge*>{e[0], e[1], e[2], e[3]}))
        << "direction 1 starts at the start edge";
    f.g->edges = std::exchange(traced->edges, nullptr);
    (void)graph_free(traced);
}

TEST(TraceChain, EdgeAgainstTheWalkIsReported) {
    pools_guard pools;
    square_fixture f;
    // The winged reversal keeps the rotation intact, so the walk still gets round all four edges.
    // Only the direction of the third is wrong, and chain_against reports it without failing the
    // trace.
    ASSERT_EQ(edge_reverse_winged(f.edges[2]), 0);
    polygon_graph* traced = graph_trace_chain(f.g.get(), 1, f.edges[0], edge_mark_high, 0);
    ASSERT_NE(traced, nullptr);
    EXPECT_EQ(traced->flags, chain_closed | chain_against);
    EXPECT_EQ(chain_count(traced->edges), 4);
    f.g->edges = std::exchange(traced->edges, nullptr);
    (void)graph_free(traced);
}

TEST(TraceChain, FailuresPutEveryTakenEdgeBack) {
    pools_guard pools;
    square_fixture f;
    EXPECT_EQ(graph_trace_chain(f.g.get(), 1, f.edges[0], edge_mark_high, edge_mark_low), nullptr)
        << "the start edge lacks the mask";
    EXPECT_EQ(chain_count(f.g->edges), 4);
    // A broken rotation at the far end of the third edge.
    winged_record* w = edge_winged(f.edges[2]);
    // The walk gets as far as the third edge and finds no link to go on at its far end. The edges
    // taken until then have to return to the list, which is why it must hold four again with the
    // start edge in front.
    graph_edge* link = std::exchange(w->next_at_to, nullptr);
    EXPECT_EQ(graph_trace_chain(f.g.get(), 1, f.edges[0], edge_mark_high, 0), nullptr);
    w->next_at_to = link;
    EXPECT_EQ(chain_count(f.g->edges), 4);
    EXPECT_EQ(f.g->edges, f.edges[0]) << "put back in front, the first taken first";
}

TEST(TraceChain, MaskedWalkAndOpenPath) {
    pools_guard pools;
    square_fixture f;
    // Three of the four sides carry the mask. The walk from the first ends before the fourth, so
    // the chain stays open and the fourth side remains in the graph.
    for (int k = 0; k < 3; ++k) f.edges[k]->flags |= edge_mark_low;
    polygon_graph* traced =
        graph_trace_chain(f.g.get(), 1, f.edges[0], edge_mark_high, edge_mark_low);
    ASSERT_NE(traced, nullptr);
    EXPECT_EQ(traced->flags & chain_closed, 0U) << "the unmasked edge ends the walk";
    EXPECT_EQ(chain_count(traced->edges), 3);
    // The three traced edges are joined in front of the one left behind, so the graph has its four
    // edges again.
    f.g->edges = chain_concat(std::exchange(traced->edges, nullptr), f.g->edges);
    (void)graph_free(traced);
    graph_owner path{graph_from_points({{0, 0}, {1, 0}, {2, 1}, {3, 0}}, false)};
    ASSERT_EQ(graph_arrangement_refresh(path.get(), 1), 0);
    // Starting at the middle edge of three shows that direction 0 extends the path from both of
    // its ends.
    traced = graph_trace_chain(path.get(), 0, edge_at(path.get(), 1), edge_mark_high, 0);
    ASSERT_NE(traced, nullptr);
    EXPECT_EQ(traced->flags & chain_closed, 0U);
    EXPECT_EQ(chain_count(traced->edges), 3) << "both ends of the start edge followed";
    path->edges = std::exchange(traced->edges, nullptr);
    (void)graph_free(traced);
}

TEST(RingReverse, EdgesRotationAndFacesSwapAndTheRingGoesInFront) {
    pools_guard pools;
    graph_owner g{graph_from_rings({box(0, 0, 1, 1), box(3, 0, 4, 1)})};
    ASSERT_EQ(graph_arrangement_refresh(g.get(), 1), 0);
    graph_edge* second_head = ring_last_edge(g->edges)->next;
    // Two stand-alone vertices serve as faces, so that the exchange of left and right can be seen.
    graph_vertex faces[2] = {};
    winged_record* w = edge_winged(second_head);
    w->left_face = &faces[0];
    w->right_face = &faces[1];
    // The link and the start vertex are saved because the reversal overwrites both.
    graph_edge* old_next_from = w->next_at_from;
    graph_vertex* old_from = second_head->from;
    int error = 0;
    const double before = ring_signed_area(second_head, &error);
    ASSERT_EQ(graph_ring_reverse(g.get(), second_head), 0);
    // The reversed ring is moved to the front with its marks on a new head, so the former second
    // ring now starts the list and its old head carries no marks.
    graph_edge* head = g->edges;
    EXPECT_EQ(head->flags & edge_head_marks, edge_ring_head | edge_closed);
    EXPECT_EQ(second_head->flags & edge_head_marks, 0U);
    EXPECT_EQ(second_head->to, old_from);
    EXPECT_EQ(w->next_at_to, old_next_from);
    EXPECT_EQ(w->left_face, &faces[1]);
    EXPECT_EQ(w->right_face, &faces[0]);
    EXPECT_DOUBLE_EQ(ring_signed_area(head, &error), -before);
    // The other ring follows in the same list, so the walk has to stop before the next ring head.
    for (graph_edge* e = head; e->next != nullptr && (e->next->flags & edge_ring_head) == 0;
         e = e->next) {
        EXPECT_EQ(e->to, e->next->from) << "the run continues edge to edge";
    }
    // The faces are local and are destroyed before the graph, which is declared earlier. The
    // record must not keep pointing at them when the graph is freed.
    w->left_face = nullptr;
    w->right_face = nullptr;
    EXPECT_EQ(graph_ring_reverse(g.get(), head->next), 1) << "no ring head";
}

}  // namespace
}  // namespace region_test
