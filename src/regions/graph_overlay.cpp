// Edge selection of the operand overlay: containment parity over an index and the removal of
// duplicate edges after the arrangement.
#include "regions/graph_overlay.h"

#include <algorithm>
#include <new>
#include <vector>

#include "regions/edge_class.h"
#include "regions/graph_util.h"

namespace tarnwick {

int index_contains_sample(const x_interval_index* index, const graph_edge* e) {
    return edge_sample_parity(
        e, [index, e](const double* interval) { return index_count_above(index, e, interval); });
}

namespace {

// The edges at a vertex in its list order: the incidence cells, or the rotation from its entry.
bool edges_around(const polygon_graph* graph, const graph_vertex* v,
                  std::vector<graph_edge*>* out) {
    out->clear();
    if ((graph->flags & graph_incidence) != 0) {
        for (const graph_cell* c = vertex_cells(v); c != nullptr; c = c->next) {
            out->push_back(cell_edge(c));
        }
        return true;
    }
    graph_edge* entry = vertex_entry(v);
    if (entry == nullptr) return true;
    graph_edge* e = entry;
    for (std::int32_t steps = 0; steps <= v->degree; ++steps) {
        out->push_back(e);
        e = edge_next_around(e, v);
        if (e == nullptr) return false;
        if (e == entry) return true;
    }
    return false;
}

bool same_ends(const graph_edge* a, const graph_edge* b) {
    return (a->from == b->from && a->to == b->to) || (a->from == b->to && a->to == b->from);
}

}  // namespace

int graph_drop_duplicate_edges(polygon_graph* graph, int remove_isolated) {
    if (graph == nullptr) return 1;
    std::vector<graph_edge*> around;
    std::vector<graph_edge*> doomed;
    try {
        for (graph_vertex* v = graph->vertices; v != nullptr; v = v->next) {
            if (!edges_around(graph, v, &around)) return 1;
            doomed.clear();
            for (std::size_t i = 0; i < around.size(); ++i) {
                if (std::find(doomed.begin(), doomed.end(), around[i]) != doomed.end()) continue;
                for (std::size_t j = i + 1; j < around.size(); ++j) {
                    if (around[j] != around[i] && same_ends(around[i], around[j]) &&
                        std::find(doomed.begin(), doomed.end(), around[j]) == doomed.end()) {
                        doomed.push_back(around[j]);
                    }
                }
            }
            for (graph_edge* e : doomed) {
                if (graph_edge_remove(graph, e, 0) != 0) return 1;
            }
        }
    } catch (const std::bad_alloc&) {
        return 1;
    }
    if (remove_isolated != 0 && graph_remove_isolated(graph) != 0) return 1;
    return 0;
}

}  // namespace tarnwick
