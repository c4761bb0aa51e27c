// The 2D segment collision tree: paired bottom-up build, refit, the default segment box and
// pair handler, and the recursive tree-against-tree query.
#include "contact/wcoll2d.h"

#include <algorithm>
#include <cstring>

#include "cycle/base/capacity.h"
#include "cycle/base/error.h"
#include "cycle/base/mem.h"
#include "geom/geom2d.h"

namespace tarnwick {
namespace {

// Builds a box tree level by level in one node array and compares two such trees by descending
// both at once. The build sets the leaves, links parents upwards and ends with a refit, which asks
// the tree's box callback for leaf boxes and merges them towards the root. A query prunes on those
// boxes and hands the surviving leaf pairs to the pair handler. The default box and pair functions
// read the same placed segment, so both see the tree's matrix and shift.
seg2 item_segment(const wcoll2d_tree* t, std::int32_t index) {
    seg2 s{};
    std::memcpy(&s, static_cast<const unsigned char*>(t->items) + index * wcoll2d_item_size,
                sizeof(seg2));
    return s;
}

// The item's segment placed by the tree's matrix (unless m0 and m3 are both exactly 1) and
// shifted.
seg2 placed_segment(const wcoll2d_tree* t, std::int32_t index) {
    seg2 s = item_segment(t, index);
    if (!(t->m[0] == 1.0 && t->m[3] == 1.0)) {
        // Both products need the untransformed coordinates, and x1 is overwritten before y1 is
        // computed.
        const seg2 r = s;
        s.x1 = t->m[0] * r.x1 + t->m[1] * r.y1;
        s.y1 = t->m[2] * r.x1 + t->m[3] * r.y1;
        s.x2 = t->m[0] * r.x2 + t->m[1] * r.y2;
        s.y2 = t->m[2] * r.x2 + t->m[3] * r.y2;
    }
    s.x1 += t->tx;
    s.x2 += t->tx;
    s.y1 += t->ty;
    s.y2 += t->ty;
    return s;
}

// Works children first, since a parent's box is merged from finished child boxes. A node with only
// a first child, left over on a level of odd size, copies that child's box.
void refit(const wcoll2d_tree* t, wcoll2d_node* n) {
    if (n->first != nullptr && n->second != nullptr) {
        refit(t, n->first);
        refit(t, n->second);
        const double* a = n->first->box;
        const double* b = n->second->box;
        n->box[0] = std::min(a[0], b[0]);
        n->box[1] = std::min(a[1], b[1]);
        n->box[2] = std::max(a[2], b[2]);
        n->box[3] = std::max(a[3], b[3]);
        return;
    }
    if (n->first != nullptr) {
        refit(t, n->first);
        std::memcpy(n->box, n->first->box, sizeof n->box);
        return;
    }
    double c[4] = {0, 0, 0, 0};
    (void)t->box(c, t, n);
    // The corners are sorted again, so a callback may return them in either order. Only leaves are
    // widened and parents inherit it, so two trees together let pairs through up to the sum of
    // their tolerances in each coordinate.
    n->box[0] = std::min(c[0], c[2]) - t->tolerance;
    n->box[1] = std::min(c[1], c[3]) - t->tolerance;
    n->box[2] = std::max(c[0], c[2]) + t->tolerance;
    n->box[3] = std::max(c[1], c[3]) + t->tolerance;
}

// Strict comparisons, so boxes that just touch still go on to the pair test.
bool boxes_apart(const double* a, const double* b) {
    return a[0] > b[2] || b[0] > a[2] || a[1] > b[3] || b[1] > a[3];
}

struct query_state {
    const wcoll2d_tree* a;
    const wcoll2d_tree* b;
    int mode;
    const wcoll2d_pair_handler* handler;
    counted_array* pairs;
    bool stop;
    bool append_failed;
};

bool leaf(const wcoll2d_node* n) { return n->first == nullptr && n->second == nullptr; }

void visit(query_state& q, const wcoll2d_node* na, const wcoll2d_node* nb) {
    // The null test covers the absent second child of an odd node, which the calls below pass on
    // unchecked.
    if (q.stop || na == nullptr || nb == nullptr || boxes_apart(na->box, nb->box)) return;
    const bool la = leaf(na), lb = leaf(nb);
    if (la && lb) {
        if (q.handler->fn(q.a, na, q.b, nb, q.handler->user) == 0) return;
        if (q.mode == wcoll2d_first_pair) {
            q.stop = true;
        } else if (q.mode == wcoll2d_collect && q.pairs != nullptr) {
            const std::int32_t pair[2] = {na->item, nb->item};
            if (pair_list_push(q.pairs, pair) < 0) q.stop = q.append_failed = true;
        }
        return;
    }
    // A leaf stays in place while the other side descends, because the trees may differ in depth.
    if (la) {
        visit(q, na, nb->first);
        visit(q, na, nb->second);
    } else if (lb) {
        visit(q, na->first, nb);
        visit(q, na->second, nb);
    } else {
        visit(q, na->first, nb->first);
        visit(q, na->first, nb->second);
        visit(q, na->second, nb->first);
        visit(q, na->second, nb->second);
    }
}

}  // namespace

// Five items give 5 + 3 + 2 + 1 = 11 nodes. The sum runs in 64 bits, and a total beyond the 32-bit
// range returns -1.
std::int32_t wcoll2d_node_count(std::int32_t n) {
    if (n <= 1) return n;
    std::int64_t total = n;
    std::int64_t level = n;
    while (level > 1) {
        level = (level + 1) / 2;
        total += level;
    }
    return total > INT32_MAX ? -1 : static_cast<std::int32_t>(total);
}

wcoll2d_tree* wcoll2d_build(const void* items, std::int32_t n, double tolerance,
                            wcoll2d_box_fn box) {
    (void)error_reset();
    if (items == nullptr || n <= 0) return nullptr;
    const std::int32_t count = wcoll2d_node_count(n);
    auto* t = count > 0 ? capacity_alloc<wcoll2d_tree>(1) : nullptr;
    if (t == nullptr) {
        (void)error_report(tw_fail, wcoll2d_source, __LINE__);
        return nullptr;
    }
    auto* nodes = capacity_alloc<wcoll2d_node>(count);
    if (nodes == nullptr) {
        (void)error_report(tw_fail, wcoll2d_source, __LINE__);
        sys_free(t);
        return nullptr;
    }
    // Child pointers of the leaves, tx, ty, m1 and m2 are not assigned here, so the build relies
    // on capacity_alloc handing out zeroed memory.
    t->head.count = n;
    t->head.capacity = count;
    t->head.items = nodes;
    t->items = items;
    t->tolerance = tolerance;
    t->m[0] = 1.0;
    t->m[3] = 1.0;
    t->box = box != nullptr ? box : wcoll2d_seg_box;
    for (std::int32_t k = 0; k < n; ++k) nodes[k].item = k;
    // Pair the nodes of each level, (0, 1), (2, 3), ..., into parents appended after it.
    std::int32_t start = 0, size = n, next = n;
    // With n = 5 the leaves are nodes 0 to 4, their parents 5 to 7 (node 7 has only child 4), then
    // 8 and 9, and the root is 10, the last node.
    while (size > 1) {
        for (std::int32_t k = 0; k < size; k += 2) {
            wcoll2d_node& p = nodes[next++];
            p.first = &nodes[start + k];
            p.second = k + 1 < size ? &nodes[start + k + 1] : nullptr;
        }
        start += size;
        size = next - start;
    }
    t->root = &nodes[count - 1];
    // Must come last: the box callback reads the items, placement and tolerance set above.
    refit(t, t->root);
    return t;
}

int wcoll2d_query(const wcoll2d_tree* a, const wcoll2d_tree* b, int mode,
                  const wcoll2d_pair_handler* handler, counted_array* pairs) {
    if (a == nullptr || b == nullptr) return 0;
    const wcoll2d_pair_handler fallback{wcoll2d_seg_pair, nullptr};
    query_state q{a, b, mode, handler != nullptr && handler->fn != nullptr ? handler : &fallback,
                  pairs, false, false};
    // The list may already hold pairs from an earlier query, so only growth beyond this count is
    // reported as found.
    const std::int32_t before = pairs != nullptr ? pairs->count : 0;
    visit(q, a->root, b->root);
    // A pair that could not be appended is a failure, not a found pair: the list lacks it.
    if (q.append_failed) {
        (void)error_report(tw_fail, wcoll2d_source, __LINE__);
        return tw_fail;
    }
    if (q.stop) return 1;
    return mode != wcoll2d_first_pair && pairs != nullptr && pairs->count > before ? 1 : 0;
}

double* wcoll2d_seg_box(double* out, const wcoll2d_tree* tree, const wcoll2d_node* node) {
    const seg2 s = placed_segment(tree, node->item);
    out[0] = std::min(s.x1, s.x2);
    out[1] = std::min(s.y1, s.y2);
    out[2] = std::max(s.x1, s.x2);
    out[3] = std::max(s.y1, s.y2);
    return out;
}

// The tolerance widens the boxes only; this test works on the placed segments themselves.
int wcoll2d_seg_pair(const wcoll2d_tree* a, const wcoll2d_node* na, const wcoll2d_tree* b,
                     const wcoll2d_node* nb, void* /*user*/) {
    return geocalc_segs_intersect(placed_segment(a, na->item), placed_segment(b, nb->item));
}

}  // namespace tarnwick
