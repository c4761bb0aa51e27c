// The pocket tree. A list of one entry lives in the node itself; longer lists are chains of
// (value, next) pairs in the shared link array, read by their count. Removed pairs are not
// reclaimed before the next pocket_tree_init.
#include "pocket/kernel/pocket_tree.h"

#include <algorithm>
#include <vector>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "cycle/base/syslib.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/ring_link.h"

namespace tarnwick {

// Keeps a graph of contours in three stores of the run state: a fixed node table, a shared link
// array and a chain of heap blocks with the element copies. pocket_tree_init(1) has to come first;
// contours are then added, linked by node index, picked by state and level, and read back through
// the block their node points to. Replacing a contour or removing a link reclaims nothing, so
// memory and link slots are used up until the next init or free. The last two functions work on a
// finished tree: one joins unlinked nodes to near ones, the other moves a contour's start onto its
// longest line.
struct pocket_store_block {
    pocket_store_block* next;
    std::size_t size;
    void* data;
};

namespace {

// Refuses a missing table as well as a bad index. The -1 that the list readers return for no entry
// also fails here, so their results can be passed straight on.
bool in_tree(int node) {
    return g_pocket_state.tree_nodes != nullptr && node >= 0 && node < g_pocket_state.tree_node_count;
}

// Slots a list of count entries needs to take one more.
int slots_needed(int count) {
    // The first value goes into the node and takes no slot. The second takes four, because the
    // value held in the node moves out into a pair of its own; each later one takes a single pair.
    if (count == 0) return 0;
    return count == 1 ? 4 : 2;
}

// k counts from 1, and -1 means no such entry. The meaning of link hangs on count: with one entry
// it is the value itself, with more it is the slot of the first pair. Reading it with a wrong
// count would take a node number for a slot.
int list_get(int link, int count, int k) {
    if (k <= 0 || k > count) return -1;
    if (count == 1) return link;
    int pos = link;
    for (int i = 1; i < k; ++i) pos = g_pocket_state.tree_links[pos + 1];
    return g_pocket_state.tree_links[pos];
}

// Does not check for room; the caller compares slots_needed with what is left first.
void list_append(std::int32_t* link, std::int32_t* count, int value) {
    pocket_state& ks = g_pocket_state;
    if (*count == 0) {
        *link = value;
    } else if (*count == 1) {
        // With fill at 10, a held value 7 and a new value 9, slots 10 to 13 become 7, 12, 9, -1;
        // link becomes 10 and fill 14.
        ks.tree_links[ks.tree_link_fill] = *link;
        ks.tree_links[ks.tree_link_fill + 1] = ks.tree_link_fill + 2;
        ks.tree_links[ks.tree_link_fill + 2] = value;
        ks.tree_links[ks.tree_link_fill + 3] = -1;
        *link = ks.tree_link_fill;
        ks.tree_link_fill += 4;
    } else {
        // The last pair is found by count and not by the -1 mark, since pocket_tree_unlink_child
        // leaves a dropped pair hanging behind the last live one. Overwriting that pair's next
        // slot cuts the dropped one off.
        int pos = *link;
        for (int i = 1; i < *count; ++i) pos = ks.tree_links[pos + 1];
        ks.tree_links[pos + 1] = ks.tree_link_fill;
        ks.tree_links[ks.tree_link_fill] = value;
        ks.tree_links[ks.tree_link_fill + 1] = -1;
        ks.tree_link_fill += 2;
    }
    ++*count;
}

bool list_has(int link, int count, int a) {
    for (int k = 1; k <= count; ++k) {
        if (list_get(link, count, k) == a) return true;
    }
    return false;
}

}  // namespace

namespace {

// The node and link tables released and the tree emptied.
void tree_tables_release() {
    pocket_state& k = g_pocket_state;
    // Contour blocks are not touched here; they belong to the store list and go with
    // pocket_store_free.
    sys_free(k.tree_nodes);
    sys_free(k.tree_links);
    k.tree_nodes = nullptr;
    k.tree_links = nullptr;
    k.tree_node_count = 0;
    k.tree_link_fill = 0;
}

}  // namespace

// Any mode but 1 returns 0 and leaves an existing tree as it is. Mode 1 discards the old tree and
// its contours even if the new tables cannot be allocated.
int pocket_tree_init(int mode) {
    if (mode != 1) return 0;
    pocket_store_free();
    tree_tables_release();
    pocket_state& k = g_pocket_state;
    // Back to the starting bound, so that distances from an earlier tree do not compete with the
    // contours added next.
    k.pocket_start_best = pocket_start_best_init;
    k.tree_nodes = capacity_alloc<pocket_tree_node>(pocket_tree_nodes_max);
    k.tree_links = capacity_alloc<std::int32_t>(pocket_tree_links_max);
    // One table without the other is of no use, so a failure of either gives both up and in_tree
    // then refuses every index.
    if (k.tree_nodes == nullptr || k.tree_links == nullptr) {
        tree_tables_release();
        return 0;
    }
    return 1;
}

int pocket_tree_free() {
    tree_tables_release();
    pocket_store_free();
    return 1;
}

int pocket_tree_node_count() { return g_pocket_state.tree_node_count; }

// The table is allocated once at full size, so the pointer stays valid while nodes are added, up
// to the next init or free.
const pocket_tree_node* pocket_tree_node_at(int node) {
    return in_tree(node) ? &g_pocket_state.tree_nodes[node] : nullptr;
}

// Returns the new node's index, or -1 with the tree unchanged. The contour is copied before the
// node slot is claimed, so a failed allocation leaves no half-filled node in the count.
int pocket_tree_add_contour(const pocket_element* elems, const layer_entry* header, int level) {
    pocket_state& ks = g_pocket_state;
    if (ks.tree_nodes == nullptr || header == nullptr || ks.tree_node_count >= pocket_tree_nodes_max) return -1;
    const int n = header->count;
    if (n < 0 || n > pocket_work_max) return -1;
    pocket_store_block* block = contour_store_new(elems, n);
    if (block == nullptr) return -1;
    pocket_tree_node& node = ks.tree_nodes[ks.tree_node_count];
    // Clears what the slot held; zero counts make both lists empty, whatever the link fields
    // contain.
    node = pocket_tree_node{};
    node.count = n;
    node.store = block;
    node.level = level;
    node.state = tree_state_new;
    bool open = false;
    if (ks.pocket_stock_mode != 0) {
        // One element with a negative tag is enough to mark the whole contour open, and only when
        // the stock mode is on.
        for (int i = 0; i < n; ++i) open = open || elems[i].tag < 0;
    }
    node.open = open ? 1 : 0;
    const int ori = contour_orientation(elems, n);
    // Outer means orientation 1 with left_side 1, or orientation -1 with left_side 0. Every other
    // pairing, including an orientation that is neither, gives kind 2.
    const bool outer = (ori == 1 && header->left_side == 1) || (ori == -1 && header->left_side == 0);
    node.kind = outer ? 1 : 2;
    const int index = ks.tree_node_count++;
    if (ks.pocket_start_given != 0 && n > 0) {
        pt2 q{};
        int ei = 0;
        const double d = contour_nearest_elem(elems, n, ks.pocket_start_point, &q, &ei);
        // Keeps the nearest contour over all calls since init; the strict comparison lets the
        // earlier one win a tie. The element index is stored one higher, so 4 becomes 5.
        if (d < ks.pocket_start_best) {
            ks.pocket_start_best = d;
            ks.pocket_start_position = {ei + 1, q};
            ks.pocket_start_node = index;
            ks.pocket_start_switch = 1;
        }
    }
    return index;
}

// Returns the parent's new child count, 0 for a refused pair or -1 when the link array is too
// full. A pair linked twice is entered twice.
int pocket_tree_link(int parent, int child) {
    if (child < 0 || child == parent || !in_tree(parent) || !in_tree(child)) return 0;
    pocket_tree_node& p = g_pocket_state.tree_nodes[parent];
    pocket_tree_node& c = g_pocket_state.tree_nodes[child];
    // Stops a loop of two nodes: 5 cannot go under 3 when 3 already lies under 5. Longer loops are
    // not detected.
    if (list_has(p.parent_link, p.parent_count, child)) return 0;
    // Room for both directions is checked before either list changes, so a link is never entered
    // on one side only. One existing child and no parent need 4 + 0 slots: a fill of 3996 still
    // fits, 3998 does not.
    const int need = slots_needed(p.child_count) + slots_needed(c.parent_count);
    if (g_pocket_state.tree_link_fill + need > pocket_tree_links_max) return -1;
    list_append(&p.child_link, &p.child_count, child);
    list_append(&c.parent_link, &c.parent_count, parent);
    return p.child_count;
}

int pocket_tree_parent(int node, int k) {
    if (!in_tree(node)) return -1;
    return list_get(g_pocket_state.tree_nodes[node].parent_link, g_pocket_state.tree_nodes[node].parent_count, k);
}

int pocket_tree_child(int node, int k) {
    if (!in_tree(node)) return -1;
    return list_get(g_pocket_state.tree_nodes[node].child_link, g_pocket_state.tree_nodes[node].child_count, k);
}

int pocket_tree_is_parent(int node, int a) {
    return in_tree(node) && list_has(g_pocket_state.tree_nodes[node].parent_link,
                                     g_pocket_state.tree_nodes[node].parent_count, a)
               ? 1
               : 0;
}

int pocket_tree_is_child(int node, int a) {
    return in_tree(node) && list_has(g_pocket_state.tree_nodes[node].child_link,
                                     g_pocket_state.tree_nodes[node].child_count, a)
               ? 1
               : 0;
}

// Changes node's child list only; node stays in the parent list of a.
int pocket_tree_unlink_child(int node, int a) {
    pocket_state& ks = g_pocket_state;
    if (!in_tree(node)) return 0;
    pocket_tree_node& n = ks.tree_nodes[node];
    if (n.child_count <= 1) {
        n.child_count = 0;
        return 0;
    }
    int pos = n.child_link;
    int k = 1;
    while (k <= n.child_count && ks.tree_links[pos] != a) {
        // pos stays on the last live pair, because its next slot may hold -1 or a dropped pair. If
        // a is absent, k ends one above the count.
        if (k < n.child_count) pos = ks.tree_links[pos + 1];
        ++k;
    }
    if (k > n.child_count) return n.child_count;
    // Move the values behind the removed one a pair forward.
    for (; k < n.child_count; ++k) {
        // Removing 7 from 4, 7, 9 copies 9 into the second pair; the third still holds 9 but falls
        // outside the lowered count.
        const int next = ks.tree_links[pos + 1];
        ks.tree_links[pos] = ks.tree_links[next];
        pos = next;
    }
    --n.child_count;
    // A list of one must hold its value in the node, so the link changes from a slot number to the
    // value in that slot.
    if (n.child_count == 1) n.child_link = ks.tree_links[n.child_link];
    return n.child_count;
}

int pocket_tree_set_contour(int node, const pocket_element* elems, int n) {
    if (!in_tree(node) || n < 0 || n > pocket_work_max) return -1;
    pocket_store_block* block = contour_store_new(elems, n);
    if (block == nullptr) return -1;
    // The former block stays in the store list until pocket_store_free. Level, kind, open mark,
    // state and links keep their values.
    g_pocket_state.tree_nodes[node].store = block;
    g_pocket_state.tree_nodes[node].count = n;
    return 1;
}

// An index outside the tree reads as 0, the same value as tree_state_new.
int pocket_tree_flag(int node) { return in_tree(node) ? g_pocket_state.tree_nodes[node].state : 0; }

void pocket_tree_set_flag(int node, int state) {
    if (!in_tree(node) || g_pocket_state.tree_nodes[node].state == tree_state_done) return;
    g_pocket_state.tree_nodes[node].state = static_cast<std::uint8_t>(state);
}

int pocket_tree_pick_deepest() {
    int best = -1;
    for (int i = 0; i < g_pocket_state.tree_node_count; ++i) {
        const pocket_tree_node& n = g_pocket_state.tree_nodes[i];
        if (n.state != tree_state_new) continue;
        if (best < 0) {
            best = i;
            continue;
        }
        const pocket_tree_node& b = g_pocket_state.tree_nodes[best];
        // Equal levels keep the lower index. With the stock mode on, an open candidate gives way
        // only to a deeper open node: an open one at level 2 stays ahead of a closed one at level
        // 5.
        if (n.level > b.level && (g_pocket_state.pocket_stock_mode == 0 || b.open == 0 || n.open != 0)) best = i;
    }
    return best;
}

int pocket_tree_pick_shallowest() {
    int best = -1;
    for (int i = 0; i < g_pocket_state.tree_node_count; ++i) {
        if (g_pocket_state.tree_nodes[i].state != tree_state_new) continue;
        // The strict comparison keeps the lowest index among equals: levels 3, 1, 1 give node 1.
        if (best < 0 || g_pocket_state.tree_nodes[i].level < g_pocket_state.tree_nodes[best].level) best = i;
    }
    return best;
}

int pocket_tree_outer_child(int node) {
    if (!in_tree(node)) return -1;
    for (int k = 1; k <= g_pocket_state.tree_nodes[node].child_count; ++k) {
        const int c = pocket_tree_child(node, k);
        if (in_tree(c) && g_pocket_state.tree_nodes[c].kind == 1) return c;
    }
    return -1;
}

// Gives the smallest index among the childless nodes reachable from node, or -1 if node has no
// children itself or no such leaf is found.
int pocket_tree_min_leaf(int node) {
    if (!in_tree(node) || g_pocket_state.tree_nodes[node].child_count == 0) return -1;
    // Depth first with an explicit stack; a node is expanded once, so a cyclic graph that the
    // strategies should never build still ends.
    std::vector<char> seen(static_cast<std::size_t>(g_pocket_state.tree_node_count), 0);
    std::vector<int> stack{node};
    int best = -1;
    while (!stack.empty()) {
        const int v = stack.back();
        stack.pop_back();
        // A node with several parents can be on the stack more than once, so the mark is tested
        // when it is popped, not when it is pushed.
        if (!in_tree(v) || seen[static_cast<std::size_t>(v)] != 0) continue;
        seen[static_cast<std::size_t>(v)] = 1;
        if (v != node && g_pocket_state.tree_nodes[v].child_count == 0) {
            best = best < 0 ? v : std::min(best, v);
            continue;
        }
        for (int k = g_pocket_state.tree_nodes[v].child_count; k >= 1; --k) stack.push_back(pocket_tree_child(v, k));
    }
    return best;
}

int pocket_tree_read_contour(int node, pocket_element* elems) {
    if (!in_tree(node) || elems == nullptr) return -1;
    if (contour_store_read(elems, g_pocket_state.tree_nodes[node].count, g_pocket_state.tree_nodes[node].store) == 0)
        return -1;
    return g_pocket_state.tree_nodes[node].count;
}

void pocket_tree_set_state(int node, int state) {
    if (in_tree(node)) g_pocket_state.tree_nodes[node].state = static_cast<std::uint8_t>(state);
}

void pocket_tree_clear_parents(int node) {
    if (in_tree(node)) g_pocket_state.tree_nodes[node].parent_count = 0;
}

// The block joins the run state's list, which owns it; callers keep the pointer but do not free
// it. With null data the buffer is allocated and left unfilled.
pocket_store_block* pocket_store_new(const void* data, std::size_t size) {
    auto* b = capacity_alloc<pocket_store_block>(1);
    if (b == nullptr) return nullptr;
    if (size > 0) {
        b->data = sys_malloc(size);
        if (b->data == nullptr) {
            // The block is not in the list yet, so it has to be freed here.
            sys_free(b);
            return nullptr;
        }
        if (data != nullptr) (void)sys_memcpy(b->data, data, size);
    }
    b->size = size;
    b->next = g_pocket_state.tree_store;
    g_pocket_state.tree_store = b;
    return b;
}

// Copies no more than the block holds. A request cut short still returns 0, so the caller has to
// know the stored size.
int pocket_store_read(const pocket_store_block* block, void* buffer, std::size_t size) {
    if (block == nullptr) return -1;
    const std::size_t n = std::min(size, block->size);
    if (n > 0 && buffer != nullptr) (void)sys_memcpy(buffer, block->data, n);
    return 0;
}

// A block does not grow: bytes beyond its size are dropped and the result is still 0.
int pocket_store_write(pocket_store_block* block, const void* buffer, std::size_t size) {
    if (block == nullptr) return -1;
    const std::size_t n = std::min(size, block->size);
    if (n > 0 && buffer != nullptr) (void)sys_memcpy(block->data, buffer, n);
    return 0;
}

void pocket_store_free() {
    while (g_pocket_state.tree_store != nullptr) {
        // The next pointer is fetched before its block is freed. Node store pointers dangle
        // afterwards, which is why init and free release the node table along with the store.
        pocket_store_block* next = g_pocket_state.tree_store->next;
        sys_free(g_pocket_state.tree_store->data);
        sys_free(g_pocket_state.tree_store);
        g_pocket_state.tree_store = next;
    }
}

// Zero elements still give a block, so null means a negative count or a failed allocation.
pocket_store_block* contour_store_new(const pocket_element* elems, int n) {
    if (n < 0) return nullptr;
    return pocket_store_new(elems, sizeof(pocket_element) * static_cast<std::size_t>(n));
}

// Turns the store's 0 and -1 into 1 for done and 0 for refused.
int contour_store_read(pocket_element* elems, int n, const pocket_store_block* block) {
    if (block == nullptr || n < 0) return 0;
    return pocket_store_read(block, elems, sizeof(pocket_element) * static_cast<std::size_t>(n)) ==
                   0
               ? 1
               : 0;
}

int contour_store_write(const pocket_element* elems, int n, pocket_store_block* block) {
    if (block == nullptr || n < 0) return 0;
    return pocket_store_write(block, elems, sizeof(pocket_element) * static_cast<std::size_t>(n)) ==
                   0
               ? 1
               : 0;
}

namespace {

std::vector<pocket_element> node_contour(int node) {
    const pocket_tree_node* p = pocket_tree_node_at(node);
    if (p == nullptr || p->count < 0) return {};
    // The two spare elements keep data() non-null at count zero, where pocket_tree_read_contour
    // would refuse a null pointer; the resize drops them again.
    std::vector<pocket_element> e(static_cast<std::size_t>(p->count) + 2);
    if (pocket_tree_read_contour(node, e.data()) < 0) return {};
    e.resize(static_cast<std::size_t>(p->count));
    return e;
}

}  // namespace

int tree_cross_link(double clearance, double distance) {
    const int count = pocket_tree_node_count();
    for (int i = 1; i < count; ++i) {
        // The tree's lists are read 1-based: the first entry tells whether there is any.
        if (pocket_tree_parent(i, 1) >= 0 || pocket_tree_child(i, 1) >= 0) continue;
        const std::vector<pocket_element> ci = node_contour(i);
        if (ci.empty()) continue;
        for (int j = 0; j < count; ++j) {
            if (j == i || pocket_tree_parent(j, 1) < 0) continue;
            const std::vector<pocket_element> cj = node_contour(j);
            if (cj.empty()) continue;
            pt2 p1{};
            pt2 p2{};
            const double d = contour_contour_nearest(ci.data(), static_cast<int>(ci.size()), cj.data(),
                                                     static_cast<int>(cj.size()), &p1, &p2);
            const pt2 mid{0.5 * (p1.x + p2.x), 0.5 * (p1.y + p2.y)};
            if (d < distance && point_clear_of_layer(clearance, mid, "INPUT") == 1) {
                (void)pocket_tree_link(i, j);
            }
        }
    }
    return 1;
}

// Returns 1 when the contour was rewritten, 0 when it was left alone and -1 on failure.
int tree_node_start_at_longest_line(int node) {
    const pocket_tree_node* p = pocket_tree_node_at(node);
    if (p == nullptr) return -1;
    std::vector<pocket_element> e = node_contour(node);
    // node_contour returns an empty vector both for an empty contour and for a failed read; the
    // node's count tells them apart.
    if (p->count > 0 && e.empty()) return -1;
    if (e.empty()) return 0;
    int best = -1;
    double len = 0.0;
    for (int i = 0; i < static_cast<int>(e.size()); ++i) {
        if (!elem_is_line(e[static_cast<std::size_t>(i)])) continue;
        const double l = elem_length(&e[static_cast<std::size_t>(i)]);
        if (best < 0 || l > len) {
            best = i;
            len = l;
        }
    }
    // A contour without lines, or whose longest line is shorter than the tool radius, keeps its
    // start.
    if (best < 0 || len < g_pocket_state.pocket_tool_radius) return 0;
    const pocket_element line = e[static_cast<std::size_t>(best)];
    pt2 m{};
    (void)elem_get_point(&line, &m, 3);
    std::vector<pocket_element> out;
    out.reserve(e.size() + 1);
    // The line is split at m and the order rotated so that the contour starts and ends there.
    // Elements A, B, C with B longest become B from m, C, A, B up to m: one element more than
    // before.
    pocket_element second = line;
    elem_put_start(second, m);
    out.push_back(second);
    for (std::size_t i = static_cast<std::size_t>(best) + 1; i < e.size(); ++i) out.push_back(e[i]);
    for (std::size_t i = 0; i < static_cast<std::size_t>(best); ++i) out.push_back(e[i]);
    pocket_element first = line;
    elem_put_end(first, m);
    out.push_back(first);
    return pocket_tree_set_contour(node, out.data(), static_cast<int>(out.size())) == 1 ? 1 : -1;
}

}  // namespace tarnwick
