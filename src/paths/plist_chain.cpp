// Polyline chains: growth by half, copies on add, and the direction and order operations.
#include "paths/plist_chain.h"

#include <cmath>
#include <utility>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "geom/plist.h"
#include "geom/intervals.h"
#include "geom/plist.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// Keeps ordered arrays of polylines that own their contents, and reorders or reverses those
// polylines in place. Adding stores a copy, so the caller keeps its own list, and freeing a node
// also frees the nodes linked after it. The order and direction operations move pointers and
// reverse the lists themselves, so their effects add up when called in sequence. This variable is
// the one piece of shared state: while it is negative, plist_chain_orient gives up on shallow
// normals, and a value set through plist_chain_orient_mode_set holds for later calls on every
// chain.
constinit int g_orient_mode = -1;

point_list* chain_copy(const point_list* pl) {
    if (pl == nullptr) return nullptr;
    plist_owner copy{plist_new(pl->count, 1)};
    if (copy == nullptr || plist_copy(copy.get(), pl) < 0) return nullptr;
    return copy.release();
}

bool chain_make_room(plist_chain* node) {
    if (node->count < node->capacity) return true;
    // The capacity is raised after the reallocation has succeeded, so it does not run ahead of the
    // array.
    const std::int32_t grown = capacity_grow_half(node->capacity);
    if (grown < 0 || !capacity_realloc(&node->items, grown)) return false;
    node->capacity = grown;
    return true;
}

void free_items(plist_chain* node) {
    for (int i = 0; i < node->count; ++i) plist_free(node->items[i]);
    node->count = 0;
}

}  // namespace

plist_chain* plist_chain_new(int capacity, double a, double b) {
    if (capacity < plist_chain_min_capacity) capacity = plist_chain_min_capacity;
    auto* node = static_cast<plist_chain*>(mem_alloc_zero(sizeof(plist_chain)));
    if (node == nullptr) return nullptr;
    node->items = capacity_alloc<point_list*>(capacity);
    if (node->items == nullptr) {
        sys_free(node);
        return nullptr;
    }
    node->capacity = capacity;
    node->a = a;
    node->b = b;
    return node;
}

plist_chain* plist_chain_new_filled(int count, double a, double b, int point_capacity) {
    if (count < 0) count = 0;
    plist_chain_owner node{plist_chain_new(count, a, b)};
    if (node == nullptr) return nullptr;
    for (int i = 0; i < count; ++i) {
        point_list* pl = plist_new(point_capacity, 1);
        if (pl == nullptr) return nullptr;
        // Counting each list as it is stored lets the owner free exactly those made so far if a
        // later allocation fails.
        node->items[node->count++] = pl;
    }
    return node.release();
}

void plist_chain_free(plist_chain* node) {
    while (node != nullptr) {
        // The link is read before the node holding it is freed.
        plist_chain* next = node->next;
        free_items(node);
        sys_free(node->items);
        sys_free(node);
        node = next;
    }
}

// The node itself stays usable with its array, capacity and two values; the nodes after it are
// freed.
void plist_chain_clear(plist_chain* node) {
    if (node == nullptr) return;
    free_items(node);
    plist_chain_free(node->next);
    node->next = nullptr;
}

int plist_chain_add(plist_chain* node, const point_list* pl) {
    // A null node passes index 0 here and is then refused by the insert.
    return plist_chain_insert(node, pl, node != nullptr ? node->count : 0);
}

int plist_chain_insert(plist_chain* node, const point_list* pl, int index) {
    if (node == nullptr || pl == nullptr || index < 0 || index > node->count) return -1;
    if (!chain_make_room(node)) return -1;
    // Copying before the shift means a failed copy leaves items and count unchanged; at most the
    // capacity has grown.
    point_list* copy = chain_copy(pl);
    if (copy == nullptr) return -1;
    for (int i = node->count; i > index; --i) node->items[i] = node->items[i - 1];
    node->items[index] = copy;
    ++node->count;
    return 1;
}

void plist_chain_reverse_alternate(plist_chain* node, int first, int alternate) {
    if (node == nullptr) return;
    bool reverse = first != 0;
    // The walk starts at the last item, so first decides that one's direction. With four items and
    // both flags set, items 3 and 1 are reversed; without alternate, either all or none are.
    for (int i = node->count - 1; i >= 0; --i) {
        if (reverse) plist_reverse(node->items[i]);
        if (alternate != 0) reverse = !reverse;
    }
}

void plist_chain_set_directions(plist_chain* node, int flag) {
    if (node == nullptr) return;
    // A nonzero flag reverses items 0, 2, 4 and so on, zero reverses 1, 3, 5; a second call with
    // the same flag undoes the first.
    for (int i = flag != 0 ? 0 : 1; i < node->count; i += 2) plist_reverse(node->items[i]);
}

void plist_chain_swap_pairs(plist_chain* node) {
    if (node == nullptr) return;
    // Item 0 stays in place, as does the last item of an even count. A B C D E becomes A C B E D,
    // with the four moved lists reversed.
    for (int i = 1; i + 1 < node->count; i += 2) {
        std::swap(node->items[i], node->items[i + 1]);
        plist_reverse(node->items[i]);
        plist_reverse(node->items[i + 1]);
    }
}

int plist_chain_zigzag_order(plist_chain* node, int mode) {
    if (node == nullptr || node->count == 0) return 1;
    const int n = node->count;
    point_list** work = capacity_alloc<point_list*>(n);
    if (work == nullptr) return -1;
    // Reversal comes after the allocation, so a return of -1 leaves the chain untouched.
    for (int i = 1; i < n; i += 2) plist_reverse(node->items[i]);
    int k = 0;
    // Odd items go in from the highest down, then the even ones upwards: five items give 3, 1, 0,
    // 2, 4, and mode 2 reads that backwards as 4, 2, 0, 1, 3.
    for (int i = (n - 1) % 2 == 1 ? n - 1 : n - 2; i >= 1; i -= 2) work[k++] = node->items[i];
    for (int i = 0; i < n; i += 2) work[k++] = node->items[i];
    for (int i = 0; i < n; ++i) node->items[i] = mode == 2 ? work[n - 1 - i] : work[i];
    sys_free(work);
    return 1;
}

void plist_chain_orient(plist_chain* node) {
    if (node == nullptr) return;
    int clockwise = -1;  // no decision yet
    for (int i = 0; i < node->count; ++i) {
        const point_list* pl = node->items[i];
        if (pl == nullptr || pl->count == 0 || pl->vectors == nullptr) continue;
        const vec3 v = pl->vectors[0];
        const vec3 p0 = pl->points[0];
        // The earlier release always takes the last point.
        const bool last = pl->count < 4 || earlier_release();
        const vec3 pm = last ? pl->points[pl->count - 1] : pl->points[pl->count / 2];
        const vec3 a{p0.x - v.x, p0.y - v.y, p0.z - v.z};
        const vec3 b{pm.x - v.x, pm.y - v.y, pm.z - v.z};
        // The cross product's Z sign gives the turning sense seen from above. With v at the
        // origin, p0 (1,0,0) and pm (0,1,0), nz is 1 and nothing is reversed; exchanging the two
        // gives -1.
        const vec3 c{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        const double len = vec3_len(&c);
        if (len < plist_chain_orient_tol) continue;
        const double nz = c.z / len;
        // Returning here drops decisions from earlier items too, so no list is reversed.
        if (g_orient_mode < 0 && std::fabs(nz) <= plist_chain_orient_min_nz) return;
        // Each deciding item overwrites the previous verdict, so the last one settles the
        // direction for the whole node.
        clockwise = nz <= 0.0 ? 1 : 0;
    }
    if (clockwise == 1)
        for (int i = 0; i < node->count; ++i) plist_reverse(node->items[i]);
}

void plist_chain_orient_mode_set(int mode) { g_orient_mode = mode; }

}  // namespace tarnwick
