// Collision trees: a paired bottom-up build (or median splits), refits under a rotation, a
// recursive pair search with per-test transforms in double precision, the separating-axis
// triangle test, and the move-against-model test with its edge and corner cases.
#include "contact/wcoll.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "cycle/base/capacity.h"
#include "cycle/base/error.h"
#include "cycle/base/mem.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "geom/tlist.h"
#include "geom/trilist.h"

namespace tarnwick {
namespace {

// Read once per wcoll_build: 0 takes the paired build, any other value the median splits. Changing
// it leaves trees that are already built as they are.
constinit int g_build_mode = 0;

struct box6 {
    double lo[3];
    double hi[3];
};

// The nine floats hold the corners one after the other, so corner 2 is c[6], c[7], c[8]. Widening
// to double is exact.
vec3 corner_of(const ftri3& t, int k) {
    return vec3{t.c[3 * k], t.c[3 * k + 1], t.c[3 * k + 2]};
}

vec3 rotate(const mat4& m, const vec3& p) {
    vec3 out{};
    (void)mat4_apply(&p, &m, &out);
    return out;
}

// Rotation without the translation row (the position is kept apart).
mat4 rotation_only(const mat4& m) {
    mat4 r = m;
    r.m[12] = r.m[13] = r.m[14] = 0.0;
    return r;
}

// An inverted box, so the first box_add sets both bounds on every axis without a special case.
void box_empty(box6* b) {
    for (int k = 0; k < 3; ++k) {
        b->lo[k] = std::numeric_limits<double>::max();
        b->hi[k] = -std::numeric_limits<double>::max();
    }
}

void box_add(box6* b, const vec3& p) {
    const double v[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
        b->lo[k] = std::min(b->lo[k], v[k]);
        b->hi[k] = std::max(b->hi[k], v[k]);
    }
}

void store_box(wcoll_node* n, const box6& b) {
    for (int k = 0; k < 3; ++k) {
        n->box[k] = static_cast<float>(b.lo[k]);
        n->box[3 + k] = static_cast<float>(b.hi[k]);
    }
}

// Children come before their parent, because a parent's box is only the union of its children's
// boxes. The boxes hold the rotation but not the tree's position, which test_box adds.
void refit_node(wcoll_node* n, const wcoll_tree* t, const mat4& rot) {
    if (n == nullptr) return;
    if (n->first == nullptr && n->second == nullptr) {
        box6 b;
        box_empty(&b);
        // A leaf starts from the list's unrotated corners and not from its old box, so repeated
        // refits neither loosen the boxes nor add up rounding.
        const ftri3& tri = t->tris->items[n->tri];
        for (int k = 0; k < 3; ++k) box_add(&b, rotate(rot, corner_of(tri, k)));
        store_box(n, b);
        return;
    }
    refit_node(n->first, t, rot);
    refit_node(n->second, t, rot);
    // The last node of an odd level in the paired build has one child and takes over its box. With
    // two children the copy is overwritten by their union just below.
    const wcoll_node* only = n->first != nullptr ? n->first : n->second;
    std::memcpy(n->box, only->box, sizeof n->box);
    if (n->first != nullptr && n->second != nullptr) {
        for (int k = 0; k < 3; ++k) {
            n->box[k] = std::min(n->first->box[k], n->second->box[k]);
            n->box[3 + k] = std::max(n->first->box[3 + k], n->second->box[3 + k]);
        }
    }
}

// Comparing the diagonal is enough for a true rotation: its rows have unit length, so three ones
// on the diagonal leave zeros everywhere else. A matrix with scale or shear would not be judged
// correctly.
bool rotation_is_plain(const mat4& m) { return m.m[0] == 1.0 && m.m[5] == 1.0 && m.m[10] == 1.0; }

// The node's box as used in a test: stored, or its eight corners rotated and boxed again when
// the stored boxes belong to another rotation; then moved by the tree's position.
box6 test_box(const wcoll_node* n, const wcoll_tree* t) {
    box6 b;
    if (t->boxes_current != 0 || rotation_is_plain(t->rotation)) {
        for (int k = 0; k < 3; ++k) {
            b.lo[k] = n->box[k];
            b.hi[k] = n->box[3 + k];
        }
    } else {
        const mat4 rot = rotation_only(t->rotation);
        box_empty(&b);
        // The bits of c pick the low or high bound of x, y and z: c = 5 takes high x, low y, high
        // z. The new box encloses the turned one and is looser than a refit: a unit square turned
        // by 45 degrees gets sides of about 1.414.
        for (int c = 0; c < 8; ++c) {
            const vec3 p{n->box[(c & 1) != 0 ? 3 : 0], n->box[(c & 2) != 0 ? 4 : 1], n->box[(c & 4) != 0 ? 5 : 2]};
            box_add(&b, rotate(rot, p));
        }
    }
    // The position goes in last and is never stored in the nodes, so moving a tree needs no refit.
    for (int k = 0; k < 3; ++k) {
        b.lo[k] += static_cast<double>(t->position[k]);
        b.hi[k] += static_cast<double>(t->position[k]);
    }
    return b;
}

// The comparisons are strict: boxes that just touch are not separate, which agrees with the
// triangle test, where touching counts as overlap.
bool separate(const box6& a, const box6& b) {
    for (int k = 0; k < 3; ++k)
        if (a.hi[k] < b.lo[k] || b.hi[k] < a.lo[k]) return true;
    return false;
}

// The corners go through the same steps as the boxes in test_box, rotation first and then
// position, so that a leaf's box and its triangle stay in the same place.
tri3 placed(const wcoll_tree* t, std::int32_t index) {
    const mat4 rot = rotation_only(t->rotation);
    const ftri3& f = t->tris->items[index];
    tri3 out{};
    for (int k = 0; k < 3; ++k) {
        const vec3 p = rotate(rot, corner_of(f, k));
        out.v[k] = vec3{p.x + static_cast<double>(t->position[0]), p.y + static_cast<double>(t->position[1]),
                         p.z + static_cast<double>(t->position[2])};
    }
    return out;
}

bool is_leaf(const wcoll_node* n) { return n->first == nullptr && n->second == nullptr; }

struct pair_search {
    const wcoll_tree* a;
    const wcoll_tree* b;
    int collect_all;
    counted_array* pairs;
    bool stop = false;
    bool found = false;

    // Walks both trees together and drops a pair of subtrees as soon as their boxes are separate.
    // A null node returns at once, so the callers below may pass the missing second child of a
    // one-child node without checking. Once stop is set, the calls still pending return without
    // testing.
    void visit(const wcoll_node* na, const wcoll_node* nb) {
        if (stop || na == nullptr || nb == nullptr) return;
        if (separate(test_box(na, a), test_box(nb, b))) return;
        const bool la = is_leaf(na), lb = is_leaf(nb);
        if (la && lb) {
            if (tri_tri_intersect(placed(a, na->tri), placed(b, nb->tri)) == 0) return;
            found = true;
            // Stays false without a list and when the push fails. Either way the search ends at
            // this hit, even with collect_all set: with no list one hit answers the question, and
            // after a failed push the list keeps the pairs gathered so far while found stays true.
            bool appended = false;
            if (pairs != nullptr) {
                const std::int32_t item[2] = {na->tri, nb->tri};
                appended = pair_list_push(pairs, item) >= 0;
            }
            if (collect_all == 0 || !appended) stop = true;
        } else if (la) {
            visit(na, nb->first);
            visit(na, nb->second);
        } else if (lb) {
            visit(na->first, nb);
            visit(na->second, nb);
        } else {
            visit(na->first, nb->first);
            visit(na->first, nb->second);
            visit(na->second, nb->first);
            visit(na->second, nb->second);
        }
    }
};

// Paired bottom-up build: leaves 0..n-1, then each level pairs the nodes of the one below.
void build_paired(wcoll_tree* t) {
    // Five triangles give leaves 0 to 4, then nodes 5 to 7 (7 holds leaf 4 alone), 8 and 9, and
    // the root 10: 11 nodes, just what wcoll_node_room(5) returns. Pairs follow the list order and
    // not the position in space. Child pointers of the leaves are not written here, so the nodes
    // must come in zeroed.
    const std::int32_t n = t->tris->count;
    wcoll_node* nodes = t->nodes;
    for (std::int32_t i = 0; i < n; ++i) nodes[i].tri = i;
    std::int32_t level_first = 0, level_count = n, next = n;
    while (level_count > 1) {
        const std::int32_t made_first = next;
        for (std::int32_t i = 0; i < level_count; i += 2) {
            wcoll_node* parent = &nodes[next++];
            parent->first = &nodes[level_first + i];
            parent->second = i + 1 < level_count ? &nodes[level_first + i + 1] : nullptr;
        }
        level_first = made_first;
        level_count = next - made_first;
    }
    // With a single triangle the loop never runs and leaf 0 is itself the root.
    t->root = &nodes[level_first];
}

constexpr double vec_dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr vec3 vec_sub(const vec3& a, const vec3& b) { return vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr vec3 vec_cross(const vec3& a, const vec3& b) {
    return vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The tolerance holds for each axis separately, so the corners may differ by up to zero in x, y
// and z at once.
bool same_corner(const vec3& a, const vec3& b, double zero) {
    return std::fabs(a.x - b.x) <= zero && std::fabs(a.y - b.y) <= zero && std::fabs(a.z - b.z) <= zero;
}

int coinciding_pairs(const tri3& t, double zero) {
    return (same_corner(t.v[0], t.v[1], zero) ? 1 : 0) + (same_corner(t.v[1], t.v[2], zero) ? 1 : 0) +
           (same_corner(t.v[2], t.v[0], zero) ? 1 : 0);
}

// The largest coordinate difference between two corners of the triangle.
double corner_spread(const tri3& t) {
    double d = 0.0;
    for (int k = 0; k < 3; ++k) {
        const vec3& p = t.v[k];
        const vec3& q = t.v[(k + 1) % 3];
        d = std::fmax(d, std::fmax(std::fabs(p.x - q.x),
                                   std::fmax(std::fabs(p.y - q.y), std::fabs(p.z - q.z))));
    }
    return d;
}

// 1 when the projections of both triangles onto the axis overlap (touching included); a zero
// axis separates nothing.
int tri_axis_overlap(const vec3& axis, const tri3& a, const tri3& b) {
    // Such an axis arises from the cross product of parallel edges. Axes need no unit length: both
    // triangles' projections grow by the same factor, so the comparison keeps its outcome.
    if (axis.x == 0.0 && axis.y == 0.0 && axis.z == 0.0) return 1;
    double amin = vec_dot(axis, a.v[0]), amax = amin;
    double bmin = vec_dot(axis, b.v[0]), bmax = bmin;
    for (int k = 1; k < 3; ++k) {
        const double pa = vec_dot(axis, a.v[k]), pb = vec_dot(axis, b.v[k]);
        amin = std::min(amin, pa);
        amax = std::max(amax, pa);
        bmin = std::min(bmin, pb);
        bmax = std::max(bmax, pb);
    }
    return amax < bmin || bmax < amin ? 0 : 1;
}

}  // namespace

// Sums the levels of the paired build, each half of the one below, rounded up: 5 + 3 + 2 + 1 = 11.
// It works in 64 bits because the sum is about twice n and may pass the 32-bit range, which
// wcoll_build checks before it allocates.
std::int64_t wcoll_node_room(std::int64_t n) {
    if (n <= 0) return 0;
    std::int64_t total = n;
    while (n > 1) {
        n = (n + 1) / 2;
        total += n;
    }
    return total;
}

void wcoll_build_mode_set(int mode) { g_build_mode = mode; }

// The tree keeps the pointer to the caller's list and reads its corners at every refit and leaf
// test, so the list must outlive the tree and stay in place. An empty or null list gives null
// without an error report; later failures report one.
wcoll_tree* wcoll_build(ftrilist* tris) {
    (void)error_reset();
    if (tris == nullptr || tris->count <= 0 || tris->items == nullptr) return nullptr;
    const std::int64_t room = wcoll_node_room(tris->count);
    auto* t = capacity_alloc<wcoll_tree>(1);
    // Node indices and node_count are 32-bit, so the room has to fit them. Both failures share
    // this exit, so t may be null when it is released.
    if (t == nullptr || room > std::numeric_limits<std::int32_t>::max()) {
        sys_free(t);
        (void)error_report(tw_fail, wcoll_source, __LINE__);
        return nullptr;
    }
    t->nodes = capacity_alloc<wcoll_node>(static_cast<std::int32_t>(room));
    if (t->nodes == nullptr) {
        sys_free(t);
        (void)error_report(tw_fail, wcoll_source, __LINE__);
        return nullptr;
    }
    t->tris = tris;
    t->node_count = static_cast<std::int32_t>(room);
    (void)mat4_identity(&t->rotation);
    // The median-split build fills in its boxes itself and therefore returns without a refit.
    if (g_build_mode != 0) {
        const int rc = aabb_tree_build(t);
        if (rc != 1) {
            (void)error_report(rc, wcoll_source, __LINE__);
            wcoll_free(t);
            return nullptr;
        }
        return t;
    }
    build_paired(t);
    // build_paired only links the nodes; their boxes are first made here.
    wcoll_refit(t);
    return t;
}

// Splits from the top down: each range is sorted by centroid along one axis and cut at its middle
// index, so the halves differ by at most one triangle and the depth stays near log2 of the count.
// On entry node_count is the room that may be used, on success the number of nodes made. Returns
// 1, or -1 for missing input or memory.
int aabb_tree_build(wcoll_tree* tree) {
    if (tree == nullptr || tree->tris == nullptr || tree->nodes == nullptr || tree->tris->count <= 0) return -1;
    const std::int32_t n = tree->tris->count;
    struct item {
        std::int32_t index;
        double centroid[3];
    };
    std::vector<item> items;
    if (!capacity_reserve(items, static_cast<std::size_t>(n))) return -1;
    for (std::int32_t i = 0; i < n; ++i) {
        const ftri3& f = tree->tris->items[i];
        item it{i, {}};
        for (int k = 0; k < 3; ++k)
            it.centroid[k] =
                (static_cast<double>(f.c[k]) + static_cast<double>(f.c[3 + k]) + static_cast<double>(f.c[6 + k])) / 3.0;
        items.push_back(it);
    }
    // Two null children are what marks a leaf, and leaves get only a box and a triangle index
    // below, so the pointers have to be cleared first.
    std::memset(tree->nodes, 0, sizeof(wcoll_node) * static_cast<std::size_t>(tree->node_count));
    std::int32_t made = 0;
    // Depth first, first child first; every range of more than one triangle splits in two, so
    // at most 2 n - 1 nodes are made, fewer than the paired build's room.
    struct range_job {
        std::int32_t node, first, last;
    };
    std::vector<range_job> stack;
    // Each job taken off adds at most two, and ranges halve, so the pending jobs grow by about one
    // per level and stay well under 64 for a 32-bit count.
    if (!capacity_reserve(stack, 64)) return -1;
    try {
        tree->root = &tree->nodes[made++];
        stack.push_back({0, 0, n - 1});
        while (!stack.empty()) {
            const range_job job = stack.back();
            stack.pop_back();
            wcoll_node* node = &tree->nodes[job.node];
            // b bounds the triangles and becomes the node's box; c bounds their centroids only and
            // chooses the split axis, so one large triangle does not decide it.
            box6 b, c;
            box_empty(&b);
            box_empty(&c);
            for (std::int32_t i = job.first; i <= job.last; ++i) {
                const ftri3& f = tree->tris->items[items[static_cast<std::size_t>(i)].index];
                for (int k = 0; k < 3; ++k) box_add(&b, corner_of(f, k));
                const double* cc = items[static_cast<std::size_t>(i)].centroid;
                box_add(&c, vec3{cc[0], cc[1], cc[2]});
            }
            store_box(node, b);
            if (job.first == job.last) {
                node->tri = items[static_cast<std::size_t>(job.first)].index;
                continue;
            }
            const double ex = c.hi[0] - c.lo[0], ey = c.hi[1] - c.lo[1], ez = c.hi[2] - c.lo[2];
            // y or z is taken only when strictly longer than both others; every tie goes to x.
            // Extents 1, 3, 2 split along y.
            const int axis = (ey > ex && ey > ez) ? 1 : (ez > ex && ez > ey) ? 2 : 0;
            auto lo = items.begin() + job.first, hi = items.begin() + job.last + 1;
            const auto less = [axis](const item& p, const item& q) { return p.centroid[axis] < q.centroid[axis]; };
            // Heap sorting works in place and needs no further memory. Triangles with equal
            // centroids may change their order, which affects only the half they land in.
            std::make_heap(lo, hi, less);
            std::sort_heap(lo, hi, less);
            // For the range 0 to 4 m is 2: the first child gets 0 to 2, the second 3 and 4.
            // Neither half is empty, since first is below last. The sum is at most 2 n - 2, which
            // fits in 32 bits because wcoll_build has limited the larger node room.
            const std::int32_t m = (job.first + job.last) / 2;
            const std::int32_t first_child = made++;
            const std::int32_t second_child = made++;
            node->first = &tree->nodes[first_child];
            node->second = &tree->nodes[second_child];
            // The second range is pushed first so that the first child's subtree is done first.
            stack.push_back({second_child, m + 1, job.last});
            stack.push_back({first_child, job.first, m});
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    tree->node_count = made;
    // The boxes come from unrotated corners, which matches the identity rotation that wcoll_build
    // sets before this call.
    tree->boxes_current = 1;
    return 1;
}

void wcoll_free(wcoll_tree* tree) {
    if (tree == nullptr) return;
    // The triangle list goes with the tree only when the tree owns it; otherwise it stays with the
    // caller.
    if (tree->owns_tris != 0) ftrilist_free(tree->tris);
    sys_free(tree->nodes);
    sys_free(tree);
}

void wcoll_set_rotation(wcoll_tree* tree, const mat4& rotation) {
    if (tree == nullptr) return;
    tree->rotation = rotation;
    // The nodes are not touched here, so the flag must drop; wcoll_refit makes the boxes anew from
    // the corners and raises it again.
    tree->boxes_current = 0;
}

// The float values stored here move boxes and triangles alike, so both see the same rounding.
// boxes_current stays as it is, since the boxes do not contain the position.
void wcoll_set_translation(wcoll_tree* tree, double x, double y, double z) {
    if (tree == nullptr) return;
    tree->position[0] = static_cast<float>(x);
    tree->position[1] = static_cast<float>(y);
    tree->position[2] = static_cast<float>(z);
}

void wcoll_refit(wcoll_tree* tree) {
    if (tree == nullptr) return;
    tree->boxes_current = 1;
    refit_node(tree->root, tree, rotation_only(tree->rotation));
}

// Hits are appended to pairs as (index in a, index in b); what the list already holds is not
// cleared here. A null pairs still gives the yes or no answer.
int wcoll_collide(const wcoll_tree* a, const wcoll_tree* b, int collect_all, counted_array* pairs) {
    if (a == nullptr || b == nullptr) return 0;
    pair_search s{a, b, collect_all, pairs};
    s.visit(a->root, b->root);
    return s.found ? 1 : 0;
}

int tri_tri_intersect(const tri3& a, const tri3& b) {
    // Scaling the tolerance by the larger triangle makes the outcome independent of the model's
    // units.
    const double zero = wcoll_same_corner_factor * std::fmax(corner_spread(a), corner_spread(b));
    const int ca = coinciding_pairs(a, zero), cb = coinciding_pairs(b, zero);
    // Three coinciding corners show as all three pairs equal (or two, within the tolerance).
    const bool a_point = same_corner(a.v[0], a.v[1], zero) && same_corner(a.v[1], a.v[2], zero);
    const bool b_point = same_corner(b.v[0], b.v[1], zero) && same_corner(b.v[1], b.v[2], zero);
    // Triangles shrunk to a point hit nothing, and neither do two that both have a collapsed edge.
    // One with a collapsed edge is still tested against a proper triangle.
    if (a_point || b_point) return 0;
    if (ca > 0 && cb > 0) return 0;
    const vec3 ea[3] = {vec_sub(a.v[1], a.v[0]), vec_sub(a.v[2], a.v[1]), vec_sub(a.v[0], a.v[2])};
    const vec3 eb[3] = {vec_sub(b.v[1], b.v[0]), vec_sub(b.v[2], b.v[1]), vec_sub(b.v[0], b.v[2])};
    const vec3 na = vec_cross(ea[0], ea[1]);
    const vec3 nb = vec_cross(eb[0], eb[1]);
    // The triangles are apart as soon as one axis separates them, so the test tries up to 17: two
    // normals, nine edge-by-edge products and six in-plane edge normals.
    if (tri_axis_overlap(na, a, b) == 0 || tri_axis_overlap(nb, a, b) == 0) return 0;
    for (const vec3& u : ea)
        for (const vec3& v : eb)
            if (tri_axis_overlap(vec_cross(u, v), a, b) == 0) return 0;
    // These axes decide triangles in one plane. For two triangles in z = 0 the normals and all
    // edge products point along z, where both project to the same value, so only the in-plane
    // normals can tell them apart.
    for (const vec3& u : ea)
        if (tri_axis_overlap(vec_cross(na, u), a, b) == 0) return 0;
    for (const vec3& v : eb)
        if (tri_axis_overlap(vec_cross(nb, v), a, b) == 0) return 0;
    return 1;
}

// Finds in plan (x and y) where the move from p to q comes within r of the edge's line, and pulls
// q back to that point. q changes only when 1 is returned.
int seg_edge_hit(const vec3& p, vec3* q, const vec3& a, const vec3& b, double r) {
    const double zero = seg_hit_zero_factor * std::fabs(r);
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double len = std::sqrt(ex * ex + ey * ey);
    // An edge that is vertical or a point has no direction in plan; its ends are left to
    // seg_vertex_hit. The negated comparison also turns away values that are no number.
    if (!(len > zero)) return 0;
    const double ux = ex / len, uy = ey / len;
    // Signed distances of the move's ends from the edge's line.
    const double d0 = ux * (p.y - a.y) - uy * (p.x - a.x);
    const double d1 = ux * (q->y - a.y) - uy * (q->x - a.x);
    const double change = d1 - d0;
    // A move parallel to the edge never changes its distance, and the division below would have no
    // usable divisor.
    if (!(std::fabs(change) > zero)) return 0;
    // The offset line lies on the side where the move starts. With d0 = 5, d1 = -1 and r = 2 the
    // target is 2 and t = (2 - 5) / -6 = 0.5, halfway along the move.
    const double target = d0 >= 0.0 ? r : -r;
    const double t = (target - d0) / change;
    if (!(t >= seg_hit_param_min && t <= seg_hit_param_max)) return 0;
    const vec3 hit{p.x + t * (q->x - p.x), p.y + t * (q->y - p.y), p.z + t * (q->z - p.z)};
    // The fraction along the edge at which the hit point's foot lies; it also gives the edge's
    // height there. A hit beyond the ends belongs to the corners.
    const double f = (ux * (hit.x - a.x) + uy * (hit.y - a.y)) / len;
    if (!(f >= seg_hit_param_min && f <= seg_hit_param_max)) return 0;
    const double edge_z = a.z + f * (b.z - a.z);
    // The edge blocks the move only where it stands higher than the moving point by at least the
    // tolerance.
    if (hit.z > edge_z - zero) return 0;
    *q = hit;
    return 1;
}

int seg_vertex_hit(const vec3& p, vec3* q, const vec3& v, double r) {
    const double zero = seg_hit_zero_factor * std::fabs(r);
    // With both ends of the move above the corner, or level with it within the tolerance, the
    // whole move passes over it.
    if (p.z > v.z - zero && q->z > v.z - zero) return 0;
    const double mx = q->x - p.x, my = q->y - p.y;
    const double len = std::sqrt(mx * mx + my * my);
    if (!(len > zero)) return 0;
    const double ux = mx / len, uy = my / len;
    const double along = ux * (v.x - p.x) + uy * (v.y - p.y);
    const double perp = std::fabs(ux * (v.y - p.y) - uy * (v.x - p.x));
    if (perp > r - zero || along < 0.0) return 0;
    // Goes back from the corner's foot on the path to where the circle of radius r is entered. For
    // a move along x from 0 to 10, a corner at (6, 3) and r = 5, along is 6, perp is 3 and at = 6
    // - 4 = 2. The check on perp above keeps the root real.
    const double at = along - std::sqrt(r * r - perp * perp);
    // A start already inside the circle gives a negative distance and no hit; entries at the very
    // ends of the move do not count either.
    if (at < zero || at > len - zero) return 0;
    const double t = at / len;
    const vec3 hit{p.x + t * mx, p.y + t * my, p.z + t * (q->z - p.z)};
    if (v.z >= hit.z) *q = hit;
    return 1;
}

// Every test gets the q that the ones before it left, so the move is cut back step by step and the
// result gathers the cuts of all edges and corners.
int seg_triangle_hit(const vec3& p, vec3* q, const tri3& t, double r) {
    int hit = 0;
    for (int k = 0; k < 3; ++k)
        if (seg_edge_hit(p, q, t.v[k], t.v[(k + 1) % 3], r) != 0) hit = 1;
    for (int k = 0; k < 3; ++k)
        if (seg_vertex_hit(p, q, t.v[k], r) != 0) hit = 1;
    return hit;
}

int model_segment_hit(const model* m, const vec3& p, vec3* q, double r) {
    if (m == nullptr || q == nullptr || m->tris == nullptr || m->item_max == nullptr || m->item_min == nullptr)
        return 0;
    const std::int32_t* cell_items = nullptr;
    std::int32_t count = m->tris->count;
    // With a grid the candidates are those of the cell found from p's x and y; no other cell is
    // read, and a null cell ends the test with 0. Without one the whole list is walked.
    if (m->grid != nullptr) {
        const bucket_cell* cell = bucket_grid_cell(m->grid, p.x, p.y);
        if (cell == nullptr) return 0;
        cell_items = cell->items;
        count = cell->count;
    }
    int result = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t k = cell_items != nullptr ? cell_items[i] : i;
        if (k < 0 || k >= m->tris->count) continue;
        const vec3& top = m->item_max[k];
        // Leaves the loop instead of skipping one triangle, so the candidates must come with their
        // highest z falling, in a cell's list as well as in the full list. In any other order,
        // triangles further on would be missed.
        if (top.z < std::min(p.z, q->z)) break;
        const vec3& low = m->item_min[k];
        // Made again for each candidate because an earlier hit may have pulled q back, which
        // narrows the box for the rest.
        const double xmin = std::min(p.x, q->x) - r, xmax = std::max(p.x, q->x) + r;
        const double ymin = std::min(p.y, q->y) - r, ymax = std::max(p.y, q->y) + r;
        if (top.x < xmin || low.x > xmax || top.y < ymin || low.y > ymax) continue;
        if (seg_triangle_hit(p, q, m->tris->items[k], r) != 0) result = 1;
    }
    return result;
}

}  // namespace tarnwick
