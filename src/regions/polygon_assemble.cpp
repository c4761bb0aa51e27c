// Region assembly: the ring list of a traced graph, the measures and nesting of its rings, their
// orientation by depth and the polygon tree built from the nesting; the chain tracer, and the
// area, removal and reversal of a ring. Containment is decided by the parity of edges above a
// sample point (through a ring's own x-interval index for rings of 5 or more edges), and only
// for rings whose boxes overlap; a box tree finds those pairs, so that many rings side by side
// cost about n log n rather than a test of every pair.
#include "regions/polygon_assemble.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "cycle/base/mem.h"
#include "geom/box_tree.h"
#include "regions/edge_class.h"
#include "regions/graph_prim.h"
#include "regions/graph_util.h"
#include "regions/x_index.h"

namespace tarnwick {

double ring_signed_area(const graph_edge* head, int* error) {
    *error = 0;
    if (head == nullptr || head->from == nullptr) {
        *error = 1;
        return 0.0;
    }
    const graph_edge* second = head->next;
    if (second == nullptr || (second->flags & (edge_ring_head | edge_closed)) != 0) return 0.0;
    if (second->from == nullptr) {
        *error = 1;
        return 0.0;
    }
    const double x0 = head->from->coords[0];
    const double y0 = head->from->coords[1];
    double px = second->from->coords[0];
    double py = second->from->coords[1];
    double sum = 0.0;
    for (const graph_edge* e = second->next;
         e != nullptr && (e->flags & (edge_ring_head | edge_closed)) == 0; e = e->next) {
        if (e->from == nullptr) {
            *error = 1;
            return 0.0;
        }
        const double x = e->from->coords[0];
        const double y = e->from->coords[1];
        sum += (y - y0) * (px - x0) - (x - x0) * (py - y0);
        px = x;
        py = y;
    }
    return sum * 0.5;
}

int graph_ring_remove(polygon_graph* graph, graph_edge* head, int free_vertices) {
    if (graph == nullptr || head == nullptr || (head->flags & edge_ring_head) == 0) return 1;
    graph_edge* e = head;
    do {
        graph_edge* next = e->next;
        if (graph_edge_remove(graph, e, free_vertices) != 0) return 1;
        e = next;
    } while (e != nullptr && (e->flags & edge_ring_head) == 0);
    graph->flags &= ~graph_box_valid;
    return 0;
}

int graph_ring_reverse(polygon_graph* graph, graph_edge* head) {
    if (graph == nullptr || head == nullptr || (head->flags & edge_ring_head) == 0) return 1;
    graph->edges = ring_cut_out(graph->edges, head);
    const std::uint32_t marks = head->flags & edge_head_marks;
    head->flags &= ~edge_head_marks;
    bool failed = false;
    for (graph_edge* e = head; e != nullptr; e = e->next) {
        if (edge_reverse_winged(e) != 0) failed = true;
        // The faces change sides with the direction.
        if (winged_record* w = edge_winged(e); w != nullptr) std::swap(w->left_face, w->right_face);
    }
    graph_edge* new_head = chain_reverse(head);
    new_head->flags |= marks;
    head->next = graph->edges;
    if (graph->edges != nullptr) graph->edges->prev = head;
    graph->edges = new_head;
    return failed ? 1 : 0;
}

namespace {

// The next edge after `current` around v that the walk may take: with a mask only edges
// carrying one of its bits, and (when asked) no edge carrying the mark. Null with *broken
// false at a dead end (the walk came back to `current`), with *broken true for a broken
// rotation. The bound uses the in- and out-degree, which the ring tracing leaves intact.
graph_edge* turn_around(graph_edge* current, const graph_vertex* v, std::uint32_t mask,
                        std::uint32_t mark, bool skip_marked, bool* broken) {
    *broken = false;
    const std::int32_t bound = v->in_degree + v->out_degree + 1;
    graph_edge* e = current;
    for (std::int32_t steps = 0; steps < bound; ++steps) {
        e = edge_next_around(e, v);
        if (e == nullptr) break;
        if (e == current) return nullptr;
        if (mask != 0 && (e->flags & mask) == 0) continue;
        if (skip_marked && (e->flags & mark) != 0) continue;
        return e;
    }
    *broken = true;
    return nullptr;
}

}  // namespace

polygon_graph* graph_trace_chain(polygon_graph* source, int direction, graph_edge* start,
                                 std::uint32_t mark, std::uint32_t mask) {
    if (source == nullptr || start == nullptr || start->from == nullptr || start->to == nullptr ||
        (direction != 0 && direction != 1)) {
        return nullptr;
    }
    polygon_graph* result = graph_new(nullptr, nullptr, nullptr, 0);
    if (result == nullptr) return nullptr;
    auto fail = [source, result]() -> polygon_graph* {
        while (result->edges != nullptr) {
            graph_edge* e = result->edges;
            result->edges = chain_unlink(result->edges, e);
            source->edges = chain_push_front(source->edges, e);
        }
        (void)graph_free(result);  // always 0
        return nullptr;
    };
    // ends[0] and ends[1] are the chain's two ends; the walk moves ends[side].
    graph_vertex* ends[2] = {};
    ends[0] = ends[1] = direction == 0 ? start->to : start->from;
    int side = direction;
    bool against = false;
    bool other_tried = false;
    graph_edge* current = start;
    for (;;) {
        if ((mask != 0 && (current->flags & mask) == 0) || (current->flags & mark) != 0) {
            return fail();
        }
        current->flags |= mark;
        source->edges = chain_unlink(source->edges, current);
        result->edges = chain_push_front(result->edges, current);
        graph_vertex*& end = ends[side];
        if (current->from == end) {
            end = current->to;
        } else if (current->to == end) {
            end = current->from;
        } else {
            return fail();
        }
        if (end != (side == 0 ? current->from : current->to)) against = true;
        bool broken = false;
        graph_edge* next = nullptr;
        if (ends[0] != ends[1]) {
            next = turn_around(current, end, mask, mark, true, &broken);
            if (broken) return fail();
        }
        if (next != nullptr) {
            current = next;
            continue;
        }
        // Closed, or a dead end at this side.
        if (side == 1) result->edges = chain_reverse(result->edges);
        if (ends[0] == ends[1] || other_tried) break;
        other_tried = true;
        next = turn_around(start, ends[1 - side], mask, mark, false, &broken);
        if (broken) return fail();
        if (next == nullptr) break;
        side = 1 - side;
        current = next;
    }
    result->flags = (against ? chain_against : 0U) | (ends[0] == ends[1] ? chain_closed : 0U);
    return result;
}

graph_cell* graph_ring_list(polygon_graph* graph, int* failure) {
    if (failure != nullptr) *failure = 0;
    if (graph == nullptr) return nullptr;
    graph_cell* list = nullptr;
    graph_cell* current = nullptr;
    for (graph_edge* e = graph->edges; e != nullptr; e = e->next) {
        if ((e->flags & edge_closed) != 0) {
            current = graph_cell_new(static_cast<std::int32_t>(e->flags & edge_zero_length), e);
            if (current == nullptr) {
                graph_cell_list_free_plain(list);
                if (failure != nullptr) *failure = 1;
                return nullptr;
            }
            list = chain_push_front(list, current);
        } else if ((e->flags & edge_ring_head) != 0) {
            current = nullptr;  // an open chain: not a ring
        } else if (current != nullptr && current->tag != 0) {
            if ((e->flags & edge_horizontal) == 0) current->tag &= ~std::int32_t{edge_horizontal};
            if ((e->flags & edge_vertical) == 0) current->tag &= ~std::int32_t{edge_vertical};
        }
    }
    return list;
}

namespace {

ring_info* cell_ring(const graph_cell* c) { return static_cast<ring_info*>(c->item); }

void ring_info_free(ring_info* info) {
    if (info == nullptr) return;
    (void)x_index_free(info->x_index);  // always 0
    sys_free(info);
}

}  // namespace

void ring_list_free(graph_cell* list, bool infos) {
    if (infos) {
        for (graph_cell* c = list; c != nullptr; c = c->next) {
            ring_info_free(cell_ring(c));
            c->item = nullptr;
        }
    }
    graph_cell_list_free_plain(list);
}

int ring_info_attach(graph_cell* list) {
    std::vector<ring_info*> made;
    try {
        made.reserve(static_cast<std::size_t>(chain_count(list)));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (graph_cell* c = list; c != nullptr; c = c->next) {
        auto* info = static_cast<ring_info*>(mem_alloc_zero(sizeof(ring_info)));
        if (info == nullptr) {
            for (ring_info* r : made) sys_free(r);
            return -1;
        }
        info->index = static_cast<std::int32_t>(made.size());
        info->head = static_cast<graph_edge*>(c->item);
        made.push_back(info);
    }
    std::size_t k = 0;
    for (graph_cell* c = list; c != nullptr; c = c->next) c->item = made[k++];
    return static_cast<int>(made.size());
}

int rings_rechain(polygon_graph* graph, graph_cell* list) {
    for (graph_cell* c = list; c != nullptr; c = c->next) {
        ring_info* info = cell_ring(c);
        if (info == nullptr) return 1;
        if ((info->head->flags & edge_rechain) == 0) continue;
        graph_edge* head = ring_rechain(graph, info->head);
        if (head == nullptr) return 1;
        info->head = head;
    }
    return 0;
}

int ring_areas(graph_cell* list, int n) {
    int seen = 0;
    for (graph_cell* c = list; c != nullptr; c = c->next, ++seen) {
        ring_info* info = cell_ring(c);
        if (info == nullptr || seen >= n) return 1;
        info->area = 0.0;
        info->flags &= ~ring_oriented;
        // All horizontal or all vertical: no area.
        if (c->tag != 0) continue;
        double interval[2] = {};
        const int sample = ring_sample_x(info->head, 0, interval);
        if (sample < 0) return 1;
        if (sample == 1) continue;
        int error = 0;
        const double area = ring_signed_area(info->head, &error);
        if (error != 0) return 1;
        info->area = area;
        if (area > 0.0) info->flags |= ring_area_positive;
        if (area < 0.0) info->flags |= ring_area_negative;
    }
    return 0;
}

int ring_boxes_and_indexes(graph_cell* list, int threshold) {
    for (graph_cell* c = list; c != nullptr; c = c->next) {
        ring_info* info = cell_ring(c);
        if (info == nullptr) return 1;
        const int edges = ring_edge_count(info->head);
        if (edges < 2) return 1;
        if (ring_box_refs(info->head, info->box) != 0) return 1;
        if (edges >= threshold) {
            (void)x_index_free(info->x_index);  // always 0
            info->x_index = ring_x_index(info->head, 0.0);
            if (info->x_index == nullptr) return 1;
        }
    }
    return 0;
}

namespace {

// The ring's box as values for the box tree; a ring without a box (a missing bound) touches
// no other ring, which NaN bounds say to the tree.
void ring_box_values(const ring_info* r, double* out) {
    for (int k = 0; k < 4; ++k) {
        out[k] = r->box[k] != nullptr ? *r->box[k] : std::numeric_limits<double>::quiet_NaN();
    }
}

// Whether `outer` contains `inner`: 1, 0, or negative when the test has no usable edge or an
// order is undecided. A ring without area takes part in no containment: it is dropped with the
// flat rings, and an all-vertical ring has no sample to test with.
int ring_contains(const ring_info* outer, const ring_info* inner) {
    const int r = outer->x_index != nullptr ? ring_in_index_parity(outer->x_index, inner->head)
                                            : ring_in_ring_parity(outer->head, inner->head);
    if (r == -1 && (inner->flags & ring_oriented) == 0) return 0;
    return r;
}

}  // namespace

std::unique_ptr<ring_nesting> ring_nesting_build(graph_cell* list, int n) {
    if (n < 1) return nullptr;
    const auto rows = static_cast<std::size_t>(n);
    std::unique_ptr<ring_nesting> nest;
    try {
        nest = std::make_unique<ring_nesting>();
        nest->count = n;
        nest->row_bytes = (n + 7) / 8;
        nest->depth.assign(rows, 0);
        nest->contained.assign(rows, 0);
        nest->containers.assign(rows * static_cast<std::size_t>(nest->row_bytes), 0);
        nest->order.assign(rows, nullptr);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    int i = 0;
    for (graph_cell* c = list; c != nullptr; c = c->next, ++i) {
        ring_info* info = cell_ring(c);
        if (i >= n || info == nullptr) return nullptr;
        nest->order[static_cast<std::size_t>(i)] = info;
        info->index = i;
    }
    if (i != n) return nullptr;
    // Record that ring `outer` contains ring `inner`.
    auto record = [&nest](int inner, int outer) {
        ++nest->depth[static_cast<std::size_t>(inner)];
        ++nest->contained[static_cast<std::size_t>(outer)];
        nest->set_container(inner, outer);
    };
    // The pairs whose boxes touch, in the order of the pairwise walk (j ascending, then k
    // ascending): the box tree finds each ring's partners, so the walk costs about n log n plus
    // the touching pairs instead of n^2 box tests.
    box_tree tree;
    std::vector<double> boxes;
    std::vector<std::int32_t> partners;
    try {
        boxes.resize(4 * rows);
        for (std::size_t j = 0; j < rows; ++j) ring_box_values(nest->order[j], &boxes[4 * j]);
        partners.reserve(rows);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (box_tree_build(&tree, boxes) != 0) return nullptr;
    for (int j = 0; j < n; ++j) {
        const ring_info* rj = nest->order[static_cast<std::size_t>(j)];
        partners.clear();
        box_tree_query(tree, &boxes[4 * static_cast<std::size_t>(j)], [&](std::int32_t k) {
            if (k > j) partners.push_back(k);  // room for every ring was reserved
            return true;
        });
        std::sort(partners.begin(), partners.end());
        for (const std::int32_t k : partners) {
            const ring_info* rk = nest->order[static_cast<std::size_t>(k)];
            int inside = ring_contains(rk, rj);
            if (inside < 0) return nullptr;
            if (inside == 1) {
                record(j, k);
                continue;
            }
            inside = ring_contains(rj, rk);
            if (inside < 0) return nullptr;
            if (inside == 1) record(k, j);
        }
    }
    const ring_nesting* view = nest.get();
    std::stable_sort(nest->order.begin(), nest->order.end(),
                     [view](const ring_info* a, const ring_info* b) {
                         return view->depth[static_cast<std::size_t>(a->index)] <
                                view->depth[static_cast<std::size_t>(b->index)];
                     });
    return nest;
}

int rings_orient_by_depth(polygon_graph* graph, ring_nesting* nesting) {
    if (graph == nullptr || nesting == nullptr) return 1;
    for (ring_info* info : nesting->order) {
        if ((info->flags & ring_oriented) == 0) continue;
        const bool odd = (nesting->depth[static_cast<std::size_t>(info->index)] & 1) != 0;
        // Outer boundaries (even depth) counter-clockwise, holes (odd depth) clockwise.
        if ((info->area > 0.0) != odd) continue;
        if (graph_ring_reverse(graph, info->head) != 0) return 1;
        info->head = graph->edges;
        info->area = -info->area;
    }
    return 0;
}

namespace {

// What the hole search of polygons_from_nesting needs, worked out once for the whole order
// instead of walking the order from every ring: for each position i the end of its walk (the
// first later position deeper than depth + 1, else n), and for each ring row r the positions of
// the rings one level deeper that r contains, ascending. The walk from i then visits exactly
// the listed positions between i and its end.
struct hole_lists {
    std::vector<std::int32_t> walk_end;  // per position in the order
    std::vector<std::int32_t> first;     // per ring row: where its positions start in `positions`
    std::vector<std::int32_t> positions;
};

// false when memory runs out or the nesting is not consistent (rows outside the matrix).
bool hole_lists_build(const ring_nesting& nesting, hole_lists* out) {
    const int n = nesting.count;
    const auto rows = static_cast<std::size_t>(n);
    const auto row_bytes = static_cast<std::size_t>(nesting.row_bytes);
    if (nesting.order.size() < rows || nesting.depth.size() < rows ||
        row_bytes < (rows + 7) / 8 || nesting.containers.size() < rows * row_bytes) {
        return false;
    }
    std::vector<std::int64_t> depth_at(rows);  // depth of the ring at each position
    for (std::size_t j = 0; j < rows; ++j) {
        const ring_info* h = nesting.order[j];
        if (h == nullptr || h->index < 0 || h->index >= n) return false;
        depth_at[j] = nesting.depth[static_cast<std::size_t>(h->index)];
    }
    // walk_end[i]: the first position after i whose depth exceeds depth_at[i] + 1. Walking from
    // the back, `records` holds the positions after i that are deeper than every position
    // between i and them (nearest last), so their depths fall towards the back and the first
    // position deeper than a bound is the last record still deeper than it.
    out->walk_end.assign(rows, n);
    std::vector<std::int32_t> records;
    records.reserve(rows);
    for (int i = n - 1; i >= 0; --i) {
        const std::int64_t bound = depth_at[static_cast<std::size_t>(i)] + 1;
        const auto deeper_end = std::partition_point(
            records.begin(), records.end(),
            [&](std::int32_t p) { return depth_at[static_cast<std::size_t>(p)] > bound; });
        if (deeper_end != records.begin()) {
            out->walk_end[static_cast<std::size_t>(i)] = *(deeper_end - 1);
        }
        const std::int64_t depth_i = depth_at[static_cast<std::size_t>(i)];
        while (!records.empty() && depth_at[static_cast<std::size_t>(records.back())] <= depth_i) {
            records.pop_back();
        }
        records.push_back(i);
    }
    // The hole candidates from the container rows: position j goes to the list of each ring r
    // that contains it and lies one level above it. A ring no deeper than the shallowest lies
    // one level below none, so its row is not read (mostly every row, for rings side by side).
    const std::int64_t shallowest =
        rows == 0 ? 0 : *std::min_element(nesting.depth.begin(), nesting.depth.begin() + n);
    const auto for_each_candidate = [&](auto fn) {
        for (std::size_t j = 0; j < rows; ++j) {
            if (depth_at[j] <= shallowest) continue;
            const std::size_t row = static_cast<std::size_t>(nesting.order[j]->index) * row_bytes;
            for (std::size_t b = 0; b < row_bytes; ++b) {
                // Most rows are empty or nearly so: skip them eight bytes at a time.
                if (b % 8 == 0 && b + 8 <= row_bytes) {
                    std::uint64_t word = 0;
                    std::memcpy(&word, &nesting.containers[row + b], sizeof word);
                    if (word == 0) {
                        b += 7;
                        continue;
                    }
                }
                unsigned bits = nesting.containers[row + b];
                while (bits != 0) {
                    const auto r = static_cast<std::size_t>(8 * b) +
                                   static_cast<std::size_t>(std::countr_zero(bits));
                    bits &= bits - 1;
                    if (r < rows && nesting.depth[r] + std::int64_t{1} == depth_at[j]) {
                        fn(r, static_cast<std::int32_t>(j));
                    }
                }
            }
        }
    };
    out->first.assign(rows + 1, 0);
    for_each_candidate([&](std::size_t r, std::int32_t) { ++out->first[r + 1]; });
    for (std::size_t r = 0; r < rows; ++r) out->first[r + 1] += out->first[r];
    out->positions.assign(static_cast<std::size_t>(out->first[rows]), 0);
    std::vector<std::int32_t> fill(out->first.begin(), out->first.end() - 1);
    for_each_candidate([&](std::size_t r, std::int32_t j) {
        out->positions[static_cast<std::size_t>(fill[r]++)] = j;
    });
    return true;
}

}  // namespace

polygon_node* polygons_from_nesting(ring_nesting* nesting, int* error) {
    *error = 0;
    polygon_node* result = nullptr;
    auto fail = [&result, error]() -> polygon_node* {
        *error = 1;
        (void)polygon_list_free(result);
        return nullptr;
    };
    if (nesting == nullptr) return fail();
    const int n = nesting->count;
    hole_lists lists;
    try {
        if (!hole_lists_build(*nesting, &lists)) return fail();
    } catch (const std::bad_alloc&) {
        return fail();
    }
    auto depth_of = [nesting](const ring_info* r) {
        return nesting->depth[static_cast<std::size_t>(r->index)];
    };
    for (int i = 0; i < n; ++i) {
        ring_info* r = nesting->order[static_cast<std::size_t>(i)];
        if ((r->flags & ring_placed) != 0) continue;
        r->flags |= ring_placed;
        const std::int32_t dr = depth_of(r);
        // A hole without its outer ring.
        if ((dr & 1) != 0) return fail();
        const bool r_area = (r->flags & ring_oriented) != 0;
        graph_cell* holes = nullptr;
        // The rings one level deeper that r contains, between i and the first deeper ring.
        const auto row = static_cast<std::size_t>(r->index);
        const std::int32_t walk_end = lists.walk_end[static_cast<std::size_t>(i)];
        for (std::int32_t c = lists.first[row]; c < lists.first[row + 1]; ++c) {
            const std::int32_t j = lists.positions[static_cast<std::size_t>(c)];
            if (j <= i) continue;
            if (j >= walk_end) break;
            ring_info* h = nesting->order[static_cast<std::size_t>(j)];
            h->flags |= ring_placed;
            if ((h->flags & ring_oriented) == 0) continue;
            if (!r_area) {
                // The holes of a ring without area are dropped with it.
                h->flags &= ~ring_oriented;
                continue;
            }
            graph_cell* cell = graph_cell_new(0, h->head);
            if (cell == nullptr) {
                graph_cell_list_free_plain(holes);
                return fail();
            }
            holes = chain_push_front(holes, cell);
        }
        if (!r_area) continue;
        polygon_node* node = holes != nullptr ? polygon_holes_node_new(nullptr, r->head, holes, 0)
                                              : polygon_node_new(nullptr, r->head, 0);
        if (node == nullptr) {
            graph_cell_list_free_plain(holes);
            return fail();
        }
        result = chain_push_front(result, node);
    }
    if (result != nullptr && result->next != nullptr) {
        polygon_node* set = polygon_set_node_new(nullptr, result, 0);
        if (set == nullptr) return fail();
        result = set;
    }
    bool sound = true;
    for (ring_info* r : nesting->order) {
        const std::uint32_t marks = edge_ring_head | edge_closed;
        if ((r->head->flags & marks) != marks || (r->flags & ring_placed) == 0) sound = false;
        r->flags &= ~ring_placed;
    }
    return sound ? result : fail();
}

int graph_drop_flat_rings(polygon_graph* graph, graph_cell* list) {
    if (graph == nullptr) return 1;
    for (graph_cell* c = list; c != nullptr; c = c->next) {
        ring_info* info = cell_ring(c);
        if (info == nullptr || (info->flags & ring_oriented) != 0) continue;
        // The vertices stay (isolated until the next clean-up): the classification caches that
        // the remaining edges keep may still name them.
        if (graph_ring_remove(graph, info->head, 0) != 0) return 1;
        ring_info_free(info);
        c->item = nullptr;
    }
    return 0;
}

polygon_node* polygon_assemble(polygon_graph* graph, int* error) {
    *error = 0;
    if (graph == nullptr) return nullptr;
    int failure = 0;
    graph_cell* list = graph_ring_list(graph, &failure);
    if (failure != 0 || list == nullptr) {
        *error = failure;
        (void)graph_destroy(graph);  // always 0
        return nullptr;
    }
    polygon_node* result = nullptr;
    std::unique_ptr<ring_nesting> nesting;
    bool infos = false;
    bool failed = true;
    do {
        const int n = ring_info_attach(list);
        if (n < 1) break;
        infos = true;
        if (rings_rechain(graph, list) != 0) break;
        if (ring_areas(list, n) != 0) break;
        if (n > 1 && ring_boxes_and_indexes(list, ring_index_threshold) != 0) break;
        nesting = ring_nesting_build(list, n);
        if (nesting == nullptr) break;
        if (rings_orient_by_depth(graph, nesting.get()) != 0) break;
        int built = 0;
        result = polygons_from_nesting(nesting.get(), &built);
        if (built != 0) break;
        if (graph_drop_flat_rings(graph, list) != 0) break;
        failed = false;
    } while (false);
    if (failed) {
        *error = 1;
        (void)polygon_node_free(result);  // the nodes have no graph yet
        result = nullptr;
    }
    if (result != nullptr) {
        result->graph = graph;
    } else {
        (void)graph_destroy(graph);  // always 0
    }
    ring_list_free(list, infos);
    return result;
}

}  // namespace tarnwick
