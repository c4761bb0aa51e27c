// Split-path passes from the pocket tree. A ring's outer links are its children in the tree;
// the contours come back from the tree's store into one buffer sized for the longest ring.
#include "pocket/strategy/tree_passes.h"

#include "cycle/base/capacity.h"
#include "cycle/base/emit.h"
#include "cycle/base/mem.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/strategy/pocket_output.h"
#include "pocket/strategy/pocket_plunge.h"

namespace tarnwick {
namespace {

// Sends the elements of every node that pick() accepts and marks it done; full frames each
// ring with the "full" marks.
template <class Pick>
int tree_emit_nodes(Pick pick, bool full) {
    const int nodes = pocket_tree_node_count();
    int longest = 0;
    for (int v = 0; v < nodes; ++v) {
        const pocket_tree_node* node = pocket_tree_node_at(v);
        if (node != nullptr && node->count > longest) longest = node->count;
    }
    mem_owner<pocket_element> buffer(capacity_alloc<pocket_element>(longest));
    if (!buffer) return -1;
    for (int v = 0; v < nodes; ++v) {
        if (!pick(v)) continue;
        const int n = pocket_tree_read_contour(v, buffer.get());
        if (full) (void)path_value(g_pocket_state.pocket_current_cycle, "full", "start");
        for (int i = 0; i < n; ++i) (void)pocket_output_element(&buffer.get()[i]);
        if (full) (void)path_value(g_pocket_state.pocket_current_cycle, "full", "end");
        pocket_tree_set_flag(v, tree_state_done);
    }
    return 1;
}

}  // namespace

int tree_emit_full_passes() {
    return tree_emit_nodes(
        [](int v) {
            const pocket_tree_node* node = pocket_tree_node_at(v);
            if (node == nullptr || node->child_count != 1) return false;
            const pocket_tree_node* outer = pocket_tree_node_at(pocket_tree_child(v, 1));
            return outer != nullptr && outer->child_count == 0;
        },
        true);
}

int tree_emit_root_passes() {
    return tree_emit_nodes(
        [](int v) {
            const pocket_tree_node* node = pocket_tree_node_at(v);
            return node != nullptr && node->child_count == 0;
        },
        false);
}

int pocket_output_line(pt2 a, pt2 b) {
    ramp_prepare(a);
    const pocket_element line = elem_make_line(a.x, a.y, b.x, b.y);
    (void)pocket_output_element(&line);
    return 1;
}

}  // namespace tarnwick
