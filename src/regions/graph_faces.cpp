// Face fill: faces are named by walking each boundary cycle once (turning to the next edge of
// the rotation at every vertex keeps the face on the walk's right); regions bounded by several
// cycles are joined by looking only at vertically adjacent edges in each slab of the graph's
// x-interval index, whose lists are sorted once by rank insertion. An enclosing square framed
// around the drawing makes the region outside it one face from the start.
#include "regions/graph_faces.h"

#include <algorithm>
#include <new>
#include <vector>

#include "regions/edge_class.h"
#include "regions/graph_prim.h"
#include "regions/graph_util.h"
#include "regions/segment_arith.h"
#include "regions/tolerances.h"

namespace tarnwick {

// Decision callback for graph_fill_faces: every face not marked unbounded counts as inside, so
// holes are filled as well. The 0 tells the caller that the decision succeeded; anything else
// would fail the whole fill.
int face_decide_enclosed(graph_vertex* face) {
    face->flags |= (face->flags & face_unbounded) != 0 ? face_outside : face_inside;
    return 0;
}

// A face is stored as a two-coordinate vertex. The origin is only a placeholder until
// faces_classify_samples writes a sample point and sets face_sampled, so the coordinates mean
// nothing without that flag.
graph_vertex* face_new(graph_edge* /*edge*/, int /*side*/) {
    const double origin[2] = {0.0, 0.0};
    return graph_vertex_new(2, origin, nullptr, 0);
}

// Must run before the faces are freed, because the winged records hold plain pointers to them.
// Returns 1 when an edge has no winged record, but still clears the links of the others.
int graph_face_links_clear(polygon_graph* graph) {
    if (graph == nullptr) return 1;
    int result = 0;
    for (graph_edge* e = graph->edges; e != nullptr; e = e->next) {
        winged_record* w = edge_winged(e);
        if (w == nullptr) {
            result = 1;
            continue;
        }
        w->left_face = nullptr;
        w->right_face = nullptr;
    }
    return result;
}

namespace {

bool runs_left_to_right(const graph_edge* e) { return (e->flags & edge_right_to_left) == 0; }

// The face below and above a non-vertical edge.
graph_vertex*& face_below(winged_record* w, const graph_edge* e) {
    return runs_left_to_right(e) ? w->right_face : w->left_face;
}
graph_vertex*& face_above(winged_record* w, const graph_edge* e) {
    return runs_left_to_right(e) ? w->left_face : w->right_face;
}

// Moves one edge side from its face to `face`: the side's counts go with it.
void side_rename(graph_vertex*& slot, bool right, graph_vertex* face) {
    // For a face, degree counts the edge sides that name it, in_degree the right sides among them
    // and out_degree the left sides. A null slot is a side named for the first time, so no old
    // face loses a count. A face whose degree drops to 0 here has been merged away, which
    // graph_faces_framed relies on to find it.
    if (slot != nullptr) {
        --slot->degree;
        if (right) {
            --slot->in_degree;
        } else {
            --slot->out_degree;
        }
    }
    slot = face;
    ++face->degree;
    if (right) {
        ++face->in_degree;
    } else {
        ++face->out_degree;
    }
}

}  // namespace

// Names `face` on the boundary cycle holding the given side of `start` (0 left, 1 right). The
// marks are or-ed into the flags of each edge whose left or right side is renamed; 0 leaves the
// flags alone. Returns 1 on null input or a broken rotation, by which time part of the cycle may
// already be renamed.
int face_cycle_assign(polygon_graph* graph, int side, graph_edge* start, graph_vertex* face,
                      std::uint32_t left_mark, std::uint32_t right_mark) {
    if (graph == nullptr || start == nullptr || face == nullptr) return 1;
    // The walk must leave from the end that puts the wanted side on its right: for side 0 it
    // starts at `to` and runs backwards, so the first slot is left_face.
    graph_vertex* v = side == 0 ? start->to : start->from;
    graph_edge* e = start;
    // Every step names a side that did not name the face yet, so the walk ends after at most
    // one step per edge side.
    for (;;) {
        if (e->from != v && e->to != v) return 1;
        winged_record* w = edge_winged(e);
        if (w == nullptr) return 1;
        // Walking from->to the right side lies on the walk's right, walking to->from the left.
        const bool forward = e->from == v;
        graph_vertex*& slot = forward ? w->right_face : w->left_face;
        // Reaching a side that already names the face closes the cycle. A start side that already
        // names it returns at once with nothing changed.
        if (slot == face) return 0;
        side_rename(slot, forward, face);
        e->flags |= forward ? right_mark : left_mark;
        v = forward ? e->to : e->from;
        e = edge_next_around(e, v);
        if (e == nullptr) return 1;
    }
}

// Makes one face per boundary cycle that has no name yet. On failure the status is 1 and the faces
// made so far are still returned, so the caller must free them after clearing the links to them.
graph_vertex* graph_faces_create(polygon_graph* graph, face_factory_fn factory, int* status) {
    *status = 0;
    graph_vertex* head = nullptr;
    graph_vertex* tail = nullptr;
    if (graph == nullptr || factory == nullptr) {
        *status = 1;
        return nullptr;
    }
    for (graph_edge* e = graph->edges; e != nullptr; e = e->next) {
        winged_record* w = edge_winged(e);
        if (w == nullptr) {
            *status = 1;
            return head;
        }
        for (int side = 0; side < 2; ++side) {
            // A named side belongs to a cycle walked earlier or named beforehand, as the sides of
            // the enclosing square are. Skipping it is what limits each cycle to one factory call.
            if ((side == 0 ? w->left_face : w->right_face) != nullptr) continue;
            graph_vertex* face = factory(e, side);
            if (face == nullptr) {
                *status = 1;
                return head;
            }
            // Appended before the walk, so that a face whose walk fails is still in the returned
            // list and gets freed with it.
            chain_append(head, tail, face);
            if (face_cycle_assign(graph, side, e, face, 0, 0) != 0) {
                *status = 1;
                return head;
            }
        }
    }
    return head;
}

// Orders the cells of each slab from top to bottom, with verticals in front. The edges' operand
// fields serve as scratch ranks, smaller meaning higher, and are 0 afterwards on success and
// failure alike, so earlier operand ids are lost. `edges` must hold every edge the index lists, or
// an old operand would be read as a rank.
int slab_index_sort(x_interval_index* index, graph_edge* edges) {
    if (index == nullptr) return 1;
    constexpr std::int32_t unranked = -2;
    constexpr std::int32_t vertical_rank = -1;
    for (graph_edge* e = edges; e != nullptr; e = e->next) {
        e->operand = edge_is_vertical(e) ? vertical_rank : unranked;
    }
    auto reset = [edges](int result) {
        (void)chain_set_operand(edges, 0);
        return result;
    };
    std::vector<graph_cell*> verticals;
    std::vector<graph_cell*> ranked;
    std::vector<graph_cell*> fresh;
    try {
        // Ranks carry over from slab to slab, so edges already placed need only a sort by integer.
        // Geometric comparisons are spent on edges that appear for the first time.
        for (index_entry& entry : index->entries) {
            verticals.clear();
            ranked.clear();
            fresh.clear();
            for (graph_cell* c = entry.cells; c != nullptr; c = c->next) {
                const std::int32_t rank = cell_edge(c)->operand;
                if (rank == vertical_rank) {
                    verticals.push_back(c);
                } else if (rank == unranked) {
                    fresh.push_back(c);
                } else {
                    ranked.push_back(c);
                }
            }
            // Coinciding edges can share a rank; the stable sort keeps such cells in the order in
            // which the slab listed them.
            std::stable_sort(ranked.begin(), ranked.end(),
                             [](const graph_cell* a, const graph_cell* b) {
                                 return cell_edge(a)->operand < cell_edge(b)->operand;
                             });
            for (graph_cell* c : fresh) {
                graph_edge* e = cell_edge(c);
                std::size_t k = 0;
                int last = -1;
                // Searches from the top for the first edge that lies below e. An order of 0 or -1
                // moves on, so e ends up behind edges it coincides with.
                for (; k < ranked.size(); ++k) {
                    last = edge_order_compare(e, cell_edge(ranked[k]));
                    if (last < -1 || last > 1) return reset(1);
                    if (last == 1) break;
                }
                if (k < ranked.size()) {
                    // Above ranked[k]: takes its rank, and everything from it down moves one.
                    e->operand = cell_edge(ranked[k])->operand;
                    // With ranks 0, 1, 2 and e between the first two, e takes 1 and the others
                    // become 2 and 3. The ranks of this slab stay in order without renumbering the
                    // edges above e.
                    for (std::size_t m = k; m < ranked.size(); ++m) ++cell_edge(ranked[m])->operand;
                    ranked.insert(ranked.begin() + static_cast<std::ptrdiff_t>(k), c);
                } else if (ranked.empty()) {
                    e->operand = 0;
                    ranked.push_back(c);
                } else {
                    // Below all: one rank lower, or the same rank when it coincides.
                    e->operand = cell_edge(ranked.back())->operand + (last == 0 ? 0 : 1);
                    ranked.push_back(c);
                }
            }
            // The cells are relinked only after every vector has been filled, so running out of
            // memory leaves this slab's list as it was.
            graph_cell* head = nullptr;
            graph_cell* tail = nullptr;
            for (graph_cell* c : verticals) chain_append(head, tail, c);
            for (graph_cell* c : ranked) chain_append(head, tail, c);
            entry.cells = head;
        }
    } catch (const std::bad_alloc&) {
        return reset(1);
    }
    // Set only when every slab is sorted; slab_edge_neighbours trusts this flag to pick the walk
    // that reads neighbours straight from the list order.
    index->flags |= x_index_cells_sorted;
    return reset(0);
}

// Joins cycles that bound the same region and returns the number of joins, or -1 on failure. It
// needs the links from graph_faces_create, since a side without a face is a failure here. The
// count matters to graph_fill_faces, which takes it as the number of separate components.
int slab_faces_merge(polygon_graph* graph) {
    if (graph == nullptr) return -1;
    if (graph->x_index == nullptr && graph_build_x_index(graph, 1) != 0) return -1;
    x_interval_index* index = graph->x_index;
    if ((index->flags & x_index_cells_sorted) == 0 && slab_index_sort(index, graph->edges) != 0) {
        return -1;
    }
    if (index->count < 2) return 0;
    int merges = 0;
    for (index_entry& entry : index->entries) {
        for (graph_cell* c = entry.cells; c != nullptr && c->next != nullptr; c = c->next) {
            graph_edge* upper = cell_edge(c);
            graph_edge* lower = cell_edge(c->next);
            // Verticals stand first in a sorted slab and have no side above or below, so a pair
            // with one of them says nothing about a shared region.
            if (edge_is_vertical(upper) || edge_is_vertical(lower)) continue;
            winged_record* wu = edge_winged(upper);
            winged_record* wl = edge_winged(lower);
            if (wu == nullptr || wl == nullptr) return -1;
            // Nothing lies between two neighbours of a sorted slab, so the face under the upper
            // edge and the face over the lower one are the same region.
            graph_vertex* between = face_below(wu, upper);
            graph_vertex* other = face_above(wl, lower);
            if (between == nullptr || other == nullptr) return -1;
            if (between == other) continue;
            // The side of the lower edge that faces up: its left when it runs left to right.
            const int side = runs_left_to_right(lower) ? 0 : 1;
            // The upper edge's face wins. As each slab is read from the top, where the square's
            // edge lies, the outer face spreads downwards instead of being replaced by a new face.
            if (face_cycle_assign(graph, side, lower, between, 0, 0) != 0) return -1;
            ++merges;
        }
    }
    return merges;
}

namespace {

// Takes every square edge out of every slab's list.
void index_drop_square_edges(x_interval_index* index) {
    for (index_entry& entry : index->entries) {
        graph_cell* c = entry.cells;
        while (c != nullptr) {
            graph_cell* next = c->next;
            // The cell itself belongs to the index and goes with it.
            if ((cell_edge(c)->flags & edge_square) != 0) entry.cells = chain_unlink(entry.cells, c);
            c = next;
        }
    }
}

// Checks that the square's edges stand at the head of the edge chain, because graph_faces_framed
// picks them up by position when it adds them to the index.
bool first_four_are_square(const polygon_graph* graph) {
    const graph_edge* e = graph->edges;
    for (int k = 0; k < 4; ++k, e = e->next) {
        if (e == nullptr || (e->flags & edge_square) == 0) return false;
    }
    return true;
}

// Gives up a face construction: the square's edges go (while the faces they name still
// exist), then every face link, then the faces.
void faces_abandon(polygon_graph* graph, graph_vertex* faces, bool square) {
    if (square) {
        if (graph->x_index != nullptr) index_drop_square_edges(graph->x_index);
        (void)graph_remove_square_edges(graph);  // the graph is given up either way
    }
    (void)graph_face_links_clear(graph);  // edges without winged record have no links
    graph_vertex_list_free(faces);
}

}  // namespace

// Builds the faces inside a temporary square and returns them with the outer face created first.
// The status is the number of merges, 0 with a null result for a graph without edges, or -1 on
// failure, when the faces are already freed and the links cleared.
graph_vertex* graph_faces_framed(polygon_graph* graph, face_factory_fn factory, int* status) {
    *status = -1;
    if (graph == nullptr || factory == nullptr) return nullptr;
    if (graph->edges == nullptr) {
        *status = 0;
        return nullptr;
    }
    graph_vertex* faces = factory(nullptr, 0);
    if (faces == nullptr) return nullptr;
    faces->flags |= face_unbounded;
    x_interval_index* index = graph->x_index;
    const double half = index != nullptr && index->high_margin > 0.0 ? index->high_margin
                                                                     : region_face_frame_default;
    // The square's edges name the outer face on both sides, so the region between the square
    // and the drawing starts out as that face too.
    if (graph_add_square(graph, half, faces, faces) == nullptr) {
        faces_abandon(graph, faces, false);
        return nullptr;
    }
    // An existing index was built before the square and must be given its edges. Without one,
    // slab_faces_merge builds the index later from the graph, which holds the square by then.
    if (index != nullptr) {
        bool listed = first_four_are_square(graph);
        graph_edge* e = graph->edges;
        for (int k = 0; k < 4 && listed; ++k, e = e->next) listed = x_index_add_edge(e, index) == 0;
        if (!listed) {
            faces_abandon(graph, faces, true);
            return nullptr;
        }
    }
    int created = 0;
    graph_vertex* fresh = graph_faces_create(graph, factory, &created);
    // Linked before the status is checked, so that a partial list from a failed creation is freed
    // together with the outer face.
    faces->next = fresh;
    if (fresh != nullptr) fresh->prev = faces;
    if (created != 0) {
        faces_abandon(graph, faces, true);
        return nullptr;
    }
    const int merges = slab_faces_merge(graph);
    // The square shares no boundary cycle with the drawing, so at least one merge has to tie the
    // drawing to the outer face. None means that the faces do not describe the regions.
    if (merges < 1) {
        faces_abandon(graph, faces, true);
        return nullptr;
    }
    // The cells point at the square's edges, so they leave the lists before the edges leave the
    // graph.
    if (graph->x_index != nullptr) index_drop_square_edges(graph->x_index);
    if (graph_remove_square_edges(graph) != 0) {
        faces_abandon(graph, faces, false);
        return nullptr;
    }
    // Faces that every side left in a merge.
    graph_vertex* f = faces;
    while (f != nullptr) {
        graph_vertex* next = f->next;
        if (f->degree < 1) {
            faces = chain_unlink(faces, f);
            (void)graph_vertex_free(f);  // 1 only for null
        }
        f = next;
    }
    *status = merges;
    return faces;
}

// Finds the edges directly below and above `edge` at abscissa x, as far as `which` asks for them.
// A null result with return 0 means that no such edge exists or that it was not asked for. A
// sorted index is read outwards from the edge's own cell; an unsorted one needs comparisons over
// the whole slab.
int slab_edge_neighbours(const x_interval_index* index, const graph_edge* edge, std::uint32_t which,
                         double x, graph_edge** below, graph_edge** above) {
    if (index == nullptr || edge == nullptr || below == nullptr || above == nullptr) return 1;
    *below = nullptr;
    *above = nullptr;
    const double interval[2] = {x, x};
    int failure = 0;
    const graph_cell* cells = x_index_cells_at(index, interval, &failure);
    if (failure != 0) return 1;
    graph_edge* pair[2] = {};
    const int r = (index->flags & x_index_cells_sorted) != 0
                      ? sorted_cells_neighbours(edge, cells, interval, which, pair)
                      : cells_nearest_above_below(cells, edge, which, interval, pair);
    if (r != 0) return 1;
    *below = pair[0];
    *above = pair[1];
    return 0;
}

namespace {

// Height of the edge at x, measured from its left end.
bool height_at(const graph_edge* e, double x, double* out) {
    return segment_y_at_x(edge_left_vertex(e)->coords, edge_right_vertex(e)->coords, &x, out) == 0;
}

}  // namespace

// Fills heights with the level of the lower neighbour, the upper neighbour and the edge itself, in
// that order. The returned bits tell which neighbours exist; -1 is a failure.
int edge_neighbour_heights(const x_interval_index* index, const graph_edge* edge, double x,
                           graph_edge* neighbours[2], double heights[3]) {
    neighbours[0] = nullptr;
    neighbours[1] = nullptr;
    heights[0] = -region_face_far_height;
    heights[1] = region_face_far_height;
    if (slab_edge_neighbours(index, edge, neighbour_below | neighbour_above, x, &neighbours[0],
                             &neighbours[1]) != 0) {
        return -1;
    }
    if (!height_at(edge, x, &heights[2])) return -1;
    int bits = 0;
    if (neighbours[0] != nullptr) {
        if (!height_at(neighbours[0], x, &heights[0])) return -1;
        bits |= sample_edge_below;
    }
    if (neighbours[1] != nullptr) {
        if (!height_at(neighbours[1], x, &heights[1])) return -1;
        bits |= sample_edge_above;
    }
    return bits;
}

int edge_side_samples(const x_interval_index* index, const graph_edge* edge, double x,
                      double heights[3]) {
    graph_edge* neighbours[2] = {};
    const int found = edge_neighbour_heights(index, edge, x, neighbours, heights);
    if (found < 0) return -1;
    // Moves each neighbour height halfway towards the edge. With the edge at 4 and neighbours at 0
    // and 10, the samples lie at 2 and 7.
    heights[0] = (heights[0] + heights[2]) / 2.0;
    heights[1] = (heights[1] + heights[2]) / 2.0;
    int bits = found;
    // The sample must lie strictly on its side of the edge and strictly on the other side of
    // the neighbour.
    struct check {
        int edge_bit;
        int invalid_bit;
        graph_edge* neighbour;
        double y;
        int sign;  // -1 below the edge, 1 above
    };
    const check checks[2] = {
        {sample_edge_below, sample_below_invalid, neighbours[0], heights[0], -1},
        {sample_edge_above, sample_above_invalid, neighbours[1], heights[1], 1}};
    for (const check& c : checks) {
        // Without a neighbour on that side there is nothing to test the sample against, and the
        // callers read the missing bit as an open side.
        if ((found & c.edge_bit) == 0) continue;
        const double p[2] = {x, c.y};
        const int own = edge_side_of_point(edge, p);
        const int other = edge_side_of_point(c.neighbour, p);
        if (own < -2 || own > 2 || other < -2 || other > 2) return -1;
        // A positive side means above. For the sample below, sign is -1, so the edge must report a
        // negative side and the lower neighbour a positive one. A midpoint rounded onto either
        // edge gives 0 and is marked invalid, which is not a failure.
        if (!(own * c.sign > 0 && other * c.sign < 0)) bits |= c.invalid_bit;
    }
    return bits;
}

// Tries one abscissa between each pair of successive vertices from the edge's left end to its
// right end, and stops at the first whose samples are both valid. Failing that, it hands back the
// last one tried with its invalid bits. With sample_none, `out` is not written.
int edge_face_samples(const x_interval_index* index, const graph_edge* edge, face_sample* out) {
    if (edge == nullptr || out == nullptr) return -1;
    if (edge_is_vertical(edge)) return sample_none;
    const graph_vertex* right = edge_right_vertex(edge);
    int last = sample_none;
    face_sample remembered{};
    for (const graph_vertex* a = edge_left_vertex(edge); a != right; a = a->next) {
        const graph_vertex* b = a->next;
        if (b == nullptr) return -1;
        const double x = (a->coords[0] + b->coords[0]) / 2.0;
        // Equal abscissas or neighbouring doubles leave no midpoint strictly between them, so this
        // gap offers no sample.
        if (!(a->coords[0] < x && x < b->coords[0])) continue;
        double heights[3] = {};
        const int r = edge_side_samples(index, edge, x, heights);
        if (r < 0) return -1;
        const face_sample s{x, heights[0], heights[1], heights[2]};
        if ((r & (sample_below_invalid | sample_above_invalid)) == 0) {
            *out = s;
            return r;
        }
        last = r;
        remembered = s;
    }
    if (last != sample_none) *out = remembered;
    return last;
}

// Gives each face either the unbounded flag or a sample point inside it, taken from the edges
// around it. A face too thin at every sample gets neither and keeps the coordinates it was created
// with; that still returns 0.
int faces_classify_samples(polygon_graph* graph, double tolerance) {
    if (graph == nullptr) return 1;
    if (graph->x_index == nullptr && graph_build_x_index(graph, 0) != 0) return 1;
    const x_interval_index* index = graph->x_index;
    // A face is open until it is classified; the first edge that settles it wins, and later edges
    // skip it.
    auto open = [](const graph_vertex* f) {
        return (f->flags & (face_unbounded | face_sampled)) == 0;
    };
    for (graph_edge* e = graph->edges; e != nullptr; e = e->next) {
        if (edge_is_vertical(e)) continue;
        winged_record* w = edge_winged(e);
        if (w == nullptr || w->left_face == nullptr || w->right_face == nullptr) return 1;
        if (!open(w->left_face) && !open(w->right_face)) continue;
        face_sample s{};
        const int r = edge_face_samples(index, e, &s);
        if (r < 0) return 1;
        if (r == sample_none) continue;
        graph_vertex* below = face_below(w, e);
        graph_vertex* above = face_above(w, e);
        if (open(below)) {
            // No edge below at this abscissa means that the region runs on downwards without end.
            if ((r & sample_edge_below) == 0) {
                below->flags |= face_unbounded;
            } else if ((r & sample_below_invalid) == 0 && s.own - s.below > tolerance) {
                below->flags |= face_sampled;
                below->coords[0] = s.x;
                below->coords[1] = s.below;
            }
        }
        if (open(above)) {
            if ((r & sample_edge_above) == 0) {
                above->flags |= face_unbounded;
            } else if ((r & sample_above_invalid) == 0 && s.above - s.own > tolerance) {
                above->flags |= face_sampled;
                above->coords[0] = s.x;
                above->coords[1] = s.above;
            }
        }
    }
    return 0;
}

// Leaves the x-index on the graph, and the caller owns the returned faces. The status is the merge
// count or -1; a null result with status 0 is an empty graph, not a failure.
graph_vertex* graph_faces_build(polygon_graph* graph, double tolerance, int* status) {
    *status = -1;
    if (graph == nullptr) return nullptr;
    if (graph->x_index == nullptr && graph_build_x_index(graph, 1) != 0) return nullptr;
    int merges = 0;
    graph_vertex* faces = graph_faces_framed(graph, face_new, &merges);
    if (merges < 0) return nullptr;
    if (faces != nullptr && faces_classify_samples(graph, tolerance) != 0) {
        faces_abandon(graph, faces, false);
        return nullptr;
    }
    *status = merges;
    return faces;
}

// Needs the class bits set by the decision callback. An edge stays when its two faces share no
// class bit, that is, when it separates inside from outside.
int graph_drop_inner_edges(polygon_graph* graph) {
    if (graph == nullptr) return 1;
    graph_edge* e = graph->edges;
    while (e != nullptr) {
        // Read before the edge may be removed from the chain.
        graph_edge* next = e->next;
        const winged_record* w = edge_winged(e);
        if (w == nullptr || w->left_face == nullptr || w->right_face == nullptr) return 1;
        if ((w->left_face->flags & w->right_face->flags & face_class_mask) != 0 &&
            graph_edge_remove(graph, e, 0) != 0) {
            return 1;
        }
        e = next;
    }
    return 0;
}

// Builds the faces, lets `decide` classify each, removes edges between faces of one class, then
// discards faces, links and index whatever the outcome. Returns 1 on failure, when some edges may
// already be gone.
int graph_fill_faces(polygon_graph* graph, double tolerance, face_decide_fn decide) {
    if (graph == nullptr || decide == nullptr) return 1;
    int merges = 0;
    graph_vertex* faces = graph_faces_build(graph, tolerance, &merges);
    bool failed = merges < 0;
    if (!failed && merges > 0) {
        // Euler's relation for the remaining graph, the merges counting its extra components.
        int vertices = 0;
        for (const graph_vertex* v = graph->vertices; v != nullptr; v = v->next) {
            // Isolated vertices bound no face and take part in no merge, so counting them would
            // upset the relation.
            if (v->degree > 0) ++vertices;
        }
        // For one triangle there are 3 vertices, 3 edges and 2 faces, which gives 2, and the
        // single merge with the square gives 1 + 1. Two separate triangles give 6 - 6 + 3 = 3 with
        // 2 merges.
        const int euler = vertices - chain_count(graph->edges) + chain_count(faces);
        failed = euler != merges + 1;
    }
    for (graph_vertex* f = faces; f != nullptr && !failed; f = f->next) failed = decide(f) != 0;
    if (!failed) failed = graph_drop_inner_edges(graph) != 0;
    // Runs even after a failure, and ahead of freeing the faces, so that no winged record keeps a
    // pointer to a freed face.
    if (graph_face_links_clear(graph) != 0) failed = true;
    (void)x_index_free(graph->x_index);  // always 0
    graph->x_index = nullptr;
    graph_vertex_list_free(faces);
    return failed ? 1 : 0;
}

namespace {

// Whether e is still among the edges around v (at most v's degree steps from its entry).
bool still_around(const graph_vertex* v, const graph_edge* e) {
    // e is only compared, never read, because an earlier pruning step may have removed it already.
    const graph_edge* entry = vertex_entry(v);
    const graph_edge* f = entry;
    for (std::int32_t steps = 0; f != nullptr && steps < v->degree; ++steps) {
        if (f == e) return true;
        f = edge_next_around(f, v);
        if (f == entry) break;
    }
    return false;
}

}  // namespace

// Removes the edge and then, in both directions, each edge left dangling, until a vertex with
// further edges stops the walk. With free_vertices set, vertices left without edges are unlinked
// and freed too; otherwise they stay in the graph with degree 0.
int edge_prune_chain(polygon_graph* graph, graph_edge* edge, int free_vertices) {
    if (graph == nullptr || edge == nullptr) return 1;
    struct step {
        graph_edge* e;
        graph_vertex* check;  // the vertex the edge must still be around, or null
    };
    // Vertices are freed only at the end, so that a pending check never names a freed vertex.
    std::vector<step> pending;
    std::vector<graph_vertex*> touched;
    try {
        pending.push_back({edge, nullptr});
        while (!pending.empty()) {
            const step s = pending.back();
            pending.pop_back();
            graph_edge* e = s.e;
            if (s.check != nullptr && !still_around(s.check, e)) continue;
            if (free_vertices != 0) {
                touched.push_back(e->from);
                touched.push_back(e->to);
            }
            if (e->from == e->to) {
                if (graph_edge_remove(graph, e, 0) != 0) return 1;
                continue;
            }
            graph_edge* at_from = nullptr;
            graph_edge* at_to = nullptr;
            // The degrees are read before the removal: 2 means that exactly one other edge remains
            // at this end and will dangle. It has to be fetched now, while e still has its place
            // in the rotation.
            if (e->from->degree == 2 && (at_from = edge_next_around(e, e->from)) == nullptr)
                return 1;
            if (e->to->degree == 2 && (at_to = edge_next_around(e, e->to)) == nullptr) return 1;
            graph_vertex* to = e->to;
            if (graph_edge_remove(graph, e, 0) != 0) return 1;
            // This edge waits while the `from` direction is followed to its end. On a closed ring
            // that walk comes round and removes it, so it carries its vertex for the check when
            // its turn comes.
            if (at_to != nullptr) pending.push_back({at_to, to});
            // Pushed last and therefore taken next, with no removal in between, so it needs no
            // check.
            if (at_from != nullptr) pending.push_back({at_from, nullptr});
        }
    } catch (const std::bad_alloc&) {
        return 1;
    }
    // Neighbouring edges of a chain record the same vertex; without duplicates each vertex is
    // freed once.
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (graph_vertex* v : touched) {
        if (v->degree > 0) continue;
        graph->vertices = chain_unlink(graph->vertices, v);
        (void)graph_vertex_free(v);  // 1 only for null
        // The freed vertex may have defined an extent of the box, so a valid box is marked for
        // renewal.
        if ((graph->flags & graph_box_valid) != 0) graph->flags |= graph_box_stale;
    }
    return 0;
}

// Returns the number of chains pruned, not of edges, or -1 on failure. One pass is enough: a
// branch vertex of degree 3 drops to 2, while one of degree 2 is walked through and ends at 0, so
// pruning leaves no new loose end behind the loop.
int graph_prune_dangling(polygon_graph* graph, int remove_isolated) {
    if (graph == nullptr) return -1;
    int prunings = 0;
    for (graph_vertex* v = graph->vertices; v != nullptr; v = v->next) {
        if (v->degree != 1) continue;
        // The vertices are kept during pruning because this loop still needs v and its successor.
        // An edge with two loose ends counts once, as its second end has degree 0 when the loop
        // reaches it.
        graph_edge* e = vertex_entry(v);
        if (e == nullptr || edge_prune_chain(graph, e, 0) != 0) return -1;
        ++prunings;
    }
    if (remove_isolated != 0 && graph_remove_isolated(graph) != 0) return -1;
    return prunings;
}

}  // namespace tarnwick
