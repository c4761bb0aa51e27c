// Polygon offset with loop tracing. Every vertex gets its offset point(s) on the left of the
// direction of travel: a mitre point inside a left turn, a single bisector point outside a
// right turn, nothing at a reversal. Where the offset polygon crosses itself, a node is
// inserted on both edges and the nodes at one crossing are tied into a ring; tracing then
// leaves each ring by the sharpest left turn, which walks the boundary of every
// counter-clockwise piece once.
#include "curves/offset2d.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "curves/pcurve.h"
#include "cycle/base/mem.h"
#include "cycle/base/capacity.h"
#include "geom/seg2geom.h"

namespace tarnwick {
namespace {

// Compares each axis on its own, so the match area is a square of half-width offset2d_tol.
// Closedness, cut placement and node rings all rest on this one test.
bool same_xy(const pt2& a, const pt2& b) {
    return std::fabs(a.x - b.x) < offset2d_tol && std::fabs(a.y - b.y) < offset2d_tol;
}

// Unit vector from a to b; false for points closer than offset2d_tol.
bool unit_from(const pt2& a, const pt2& b, pt2* out) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    // Dividing by a near-zero length would give a meaningless direction, so out stays untouched
    // and callers must test the result.
    if (len < offset2d_tol) return false;
    *out = pt2{dx / len, dy / len};
    return true;
}

// A quarter turn counter-clockwise: travelling along (1, 0) gives (0, 1). This is what puts
// positive distances on the left.
pt2 left_normal(const pt2& d) { return pt2{-d.y, d.x}; }

bool put(pt2* out, int* k, int capacity, const pt2& p) {
    if (*k >= capacity) return false;
    out[(*k)++] = p;
    return true;
}

// Normalised mean of the two left normals; false when it vanishes.
bool bisector(const pt2& d1, const pt2& d2, pt2* nb) {
    // For unit directions the mean has length cos(half the turn angle), so it vanishes at a
    // reversal. Example: (1, 0) then (0, 1) has normals (0, 1) and (-1, 0), mean (-0.5, 0.5) and
    // result (-0.707, 0.707).
    const pt2 n1 = left_normal(d1);
    const pt2 n2 = left_normal(d2);
    const pt2 mean{(n1.x + n2.x) / 2, (n1.y + n2.y) / 2};
    const double len = std::hypot(mean.x, mean.y);
    if (len < offset2d_tol) return false;
    *nb = pt2{mean.x / len, mean.y / len};
    return true;
}

// Shoelace sum for a closed run in which point 0 repeats point n - 1; point 0 is therefore skipped
// and the neighbours wrap between 1 and n - 1. A unit square walked counter-clockwise from (0, 0)
// has n = 5, terms 1 + 1 + 0 + 0, and area 1.
double signed_area_half(int n, const auto& point) {
    if (n < 2) return 0.0;
    double sum = 0.0;
    for (int i = 1; i < n; ++i) {
        const int prev = i == 1 ? n - 1 : i - 1;
        const int next = i == n - 1 ? 1 : i + 1;
        sum += point(i).x * (point(next).y - point(prev).y);
    }
    return sum / 2;
}

// Areas within offset2d_orientation_min of zero count as neither direction, so slivers and
// collapsed loops give 0 and fail callers' tests for 1.
int orientation_of(double area) {
    if (area > offset2d_orientation_min) return 1;
    if (area < -offset2d_orientation_min) return -1;
    return 0;
}

// Node the edge leaving i leads to, or -1 at the open end. In a closed graph the last node sits on
// node 0, so the walk goes on at node 1 rather than visiting the same place twice.
int successor(const ptgraph* g, int i) {
    if (i + 1 < g->count) return i + 1;
    const bool closed = g->count > 1 && same_xy(pt2{g->nodes[0].x, g->nodes[0].y},
                                                  pt2{g->nodes[g->count - 1].x, g->nodes[g->count - 1].y});
    return closed ? 1 : -1;
}

pt2 node_point(const ptgraph* g, int i) { return pt2{g->nodes[i].x, g->nodes[i].y}; }

}  // namespace

// Expects unit vectors, so that the cross product is the sine of the turn: 1 for left, -1 for
// right. When the sine is near zero the dot product separates straight on (0) from a reversal
// (-2).
int dir2_turn(const pt2* d1, const pt2* d2) {
    const double cross = d1->x * d2->y - d1->y * d2->x;
    if (std::fabs(cross) < offset2d_straight_cross) return vec2_dot(d1, d2) > 0.0 ? 0 : -2;
    return cross > 0.0 ? 1 : -1;
}

// Offsets along the normal of the incoming edge, or of the outgoing edge when there is no previous
// point, which covers the ends of an open line. Returns 1 when a point was written, -1 when out is
// full and -2 when no direction can be found.
int pts_offset_normal_point(const pt2* prev, const pt2* cur, const pt2* next, double dist, pt2* out, int* k,
                            int capacity) {
    if (*k >= capacity) return -1;
    pt2 d{0, 0};
    if (prev != nullptr) {
        if (!unit_from(*prev, *cur, &d)) return -2;
    } else if (next != nullptr) {
        if (!unit_from(*cur, *next, &d)) return -2;
    } else {
        return -2;
    }
    const pt2 n = left_normal(d);
    out[(*k)++] = pt2{cur->x + dist * n.x, cur->y + dist * n.y};
    return 1;
}

// Places one point exactly dist from the vertex along the bisector. It lies short of where the two
// offset edges would meet, so an outside corner is cut rather than drawn to a spike. Both
// neighbours must be non-null.
int pts_offset_bisector_point(const pt2* prev, const pt2* cur, const pt2* next, double dist, pt2* out, int* k,
                              int capacity) {
    if (*k >= capacity) return -1;
    pt2 d1{0, 0}, d2{0, 0}, nb{0, 0};
    if (!unit_from(*prev, *cur, &d1) || !unit_from(*cur, *next, &d2) || !bisector(d1, d2, &nb)) return -2;
    out[(*k)++] = pt2{cur->x + dist * nb.x, cur->y + dist * nb.y};
    return 1;
}

int pts_offset_mitre_point(const pt2* prev, const pt2* cur, const pt2* next, double dist, pt2* out, int* k,
                           int capacity) {
    if (*k >= capacity) return -1;
    pt2 d1{0, 0}, d2{0, 0}, nb{0, 0};
    if (!unit_from(*prev, *cur, &d1) || !unit_from(*cur, *next, &d2) || !bisector(d1, d2, &nb)) return -2;
    // dd and e are the cosine and sine of the angle between the outgoing edge and the bisector.
    // The offset edges meet at dist / e from the vertex: for a 90 degree left turn e is 0.707, so
    // the mitre is 1.414 * dist long.
    const double dd = vec2_dot(&d2, &nb);
    const double e = std::fabs(d2.x * nb.y - d2.y * nb.x);
    if (std::fabs(dd) < offset2d_tol || e < offset2d_tol) return -2;
    const double shorter = std::min(vec2_dist(cur, prev), vec2_dist(next, cur));
    // The foot of the mitre point lies dist * dd / e back along each edge, which must not exceed
    // the shorter one. With a 90 degree turn and a shorter edge of 1 the limit is 1, so dist 1.5
    // takes this branch.
    if (dist - offset2d_tol > std::fabs(shorter * e / dd)) {
        // The mitre would run past the shorter edge: the two edges' own normal points instead.
        if (*k + 2 > capacity) return -1;
        // Two points are written here, hence the separate room check above. The order, incoming
        // normal first, follows the direction of travel; any crossing this causes is left for
        // pts_remove_loops to resolve.
        const pt2 n1 = left_normal(d1);
        const pt2 n2 = left_normal(d2);
        (void)put(out, k, capacity, pt2{cur->x + dist * n1.x, cur->y + dist * n1.y});
        (void)put(out, k, capacity, pt2{cur->x + dist * n2.x, cur->y + dist * n2.y});
        return 1;
    }
    out[(*k)++] = pt2{cur->x + nb.x * dist / e, cur->y + nb.y * dist / e};
    return 1;
}

// Picks the kind of offset point from the turn at cur. Negative results are failures that stop
// pts_offset_raw, whereas 0 means that the vertex adds no point.
int pts_offset_vertex(const pt2* prev, const pt2* cur, const pt2* next, double dist, pt2* out, int* k, int capacity) {
    if (*k >= capacity) return -1;
    if (prev == nullptr || next == nullptr) return pts_offset_normal_point(prev, cur, next, dist, out, k, capacity);
    pt2 d1{0, 0}, d2{0, 0};
    if (!unit_from(*prev, *cur, &d1) || !unit_from(*cur, *next, &d2)) return -2;
    switch (dir2_turn(&d1, &d2)) {
        case 0:
            return pts_offset_normal_point(prev, cur, next, dist, out, k, capacity);
        case 1:
            return pts_offset_mitre_point(prev, cur, next, dist, out, k, capacity);
        case -1:
            return pts_offset_bisector_point(prev, cur, next, dist, out, k, capacity);
        // A reversal has no usable bisector, so the vertex is passed over without being an error.
        default:
            return 0;
    }
}

// Compacts in place and returns the new count. A close point overwrites the one kept before it, so
// a run of close points shrinks to its last member and the final input point always survives.
int pts_drop_close(pt2* pts, int n, double tol) {
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (kept > 0 && vec2_dist(&pts[kept - 1], &pts[i]) < tol) {
            // The next comparison is made against this replacement: with tol 0.6, points at 0, 0.5
            // and 1.0 on a line all collapse into the one at 1.0.
            pts[kept - 1] = pts[i];
        } else {
            pts[kept++] = pts[i];
        }
    }
    return kept;
}

int pts_orientation(const pt2* pts, int n) {
    return orientation_of(signed_area_half(n, [pts](int i) { return pts[i]; }));
}

double pts_max_dist_from_first(int n, const pt2* pts) {
    double best = 0.0;
    for (int i = 1; i < n; ++i) best = std::max(best, vec2_dist(&pts[0], &pts[i]));
    return best;
}

void pts_reverse(pt2* pts, int n) {
    if (pts != nullptr && n > 1) std::reverse(pts, pts + n);
}

// Moves the start of a closed array on by one point: A B C D A becomes B C D A B. The old first
// point is overwritten, which loses nothing because a closed array repeats it at the end.
void pts_rotate_left(pt2* pts, int n) {
    if (pts == nullptr || n < 2) return;
    for (int i = 0; i + 1 < n; ++i) pts[i] = pts[i + 1];
    pts[n - 1] = pts[0];
}

// Uses the foot of the perpendicular when it falls within the segment, otherwise the nearer end. A
// segment shorter than offset2d_tol has no direction and goes straight to the end points.
double pt_seg_nearest(const pt2* a, const pt2* b, const pt2* q, pt2* out) {
    const double len = vec2_dist(a, b);
    if (len >= offset2d_tol) {
        const pt2 u{(b->x - a->x) / len, (b->y - a->y) / len};
        const double s = (q->x - a->x) * u.x + (q->y - a->y) * u.y;
        if (s >= 0.0 && s <= len) {
            *out = pt2{a->x + s * u.x, a->y + s * u.y};
            return vec2_dist(q, out);
        }
    }
    const double da = vec2_dist(q, a);
    const double db = vec2_dist(q, b);
    *out = da < db ? *a : *b;
    return std::min(da, db);
}

// The index names the end point of the nearest edge, so edge i runs from i - 1 to i. It stays 0,
// with out untouched, when there are fewer than two points. On a tie the earlier edge wins.
double pts_nearest_seg(const pt2* pts, int n, const pt2* q, pt2* out, int* index) {
    double best = 0.0;
    *index = 0;
    for (int i = 1; i < n; ++i) {
        pt2 p{0, 0};
        const double d = pt_seg_nearest(&pts[i - 1], &pts[i], q, &p);
        if (*index == 0 || d < best) {
            best = d;
            *index = i;
            *out = p;
        }
    }
    return best;
}

// Makes a closed array start at its point nearest to ref. The array needs room for n + 1 points,
// because a nearest point inside an edge is inserted as the new start and end.
int pts_start_near(pt2* pts, int n, const pt2* ref) {
    if (pts == nullptr || n < 2) return n;
    pt2 x{0, 0};
    int edge = 0;
    (void)pts_nearest_seg(pts, n, ref, &x, &edge);
    // edge - 1 single-step rotations: the first one closes the array, the rest turn the
    // n - 1 distinct points as a cycle.
    const int turns = edge - 1;
    if (turns > 0) {
        // Example: A B C D A with the nearest edge C-D gives edge 3 and turns 2. This step yields
        // B C D A B, and the rotation of the four distinct points by one then gives C D A B C, so
        // the nearest edge comes first.
        pts_rotate_left(pts, n);
        if (n > 2) std::rotate(pts, pts + (turns - 1) % (n - 1), pts + n - 1);
        pts[n - 1] = pts[0];
    }
    if (same_xy(x, pts[0])) return n;
    if (same_xy(x, pts[1])) {
        pts_rotate_left(pts, n);
        return n;
    }
    // The new point replaces the old start, which still stands at index n - 1, and closes the
    // array at n: C D A B C becomes x D A B C x.
    pts[0] = x;
    pts[n] = x;
    return n + 1;
}

ptcut_list* ptcut_list_new(int n) {
    auto* list = static_cast<ptcut_list*>(mem_alloc_zero(sizeof(ptcut_list)));
    if (list == nullptr) return nullptr;
    // Keeps at least one slot. pts_remove_loops passes its point count, which caps the number of
    // cuts and so matches the room ptgraph_new reserves.
    list->capacity = n < 1 ? 1 : n;
    list->items = capacity_alloc<ptcut>(list->capacity);
    if (list->items == nullptr) {
        sys_free(list);
        return nullptr;
    }
    return list;
}

void ptcut_list_free(ptcut_list* list) {
    if (list == nullptr) return;
    sys_free(list->items);
    sys_free(list);
}

// Orders cuts by where they lie on their first edge: by node index, then by distance from the
// start of that edge.
int ptcut_compare(const ptcut* a, const ptcut* b) {
    if (a->edge[0].next != b->edge[0].next) return a->edge[0].next < b->edge[0].next ? -1 : 1;
    if (std::fabs(a->edge[0].dist - b->edge[0].dist) < offset2d_tol) return 0;
    return a->edge[0].dist < b->edge[0].dist ? -1 : 1;
}

namespace {

// Describes a cut on the edge ending at b. next is the index at which a node for the cut belongs;
// a cut lying on pts[b] belongs after it, so next becomes b + 1 and the direction points along the
// following edge.
ptcut_edge cut_edge(const pt2* pts, int n, int b, const pt2& x, bool* dropped) {
    ptcut_edge e{};
    e.next = same_xy(x, pts[b]) ? b + 1 : b;
    // There is no edge after the last point, so the cut is discarded. This also removes the joint
    // of a closed array, where the first and last edges touch at the shared end point.
    if (e.next >= n) {
        *dropped = true;
        return e;
    }
    pt2 d{0, 0};
    if (unit_from(x, pts[e.next], &d)) {
        e.dx = d.x;
        e.dy = d.y;
    }
    e.dist = vec2_dist(&x, &pts[b - 1]);
    return e;
}

}  // namespace

int pts_self_cuts(ptcut_list* list, const pt2* pts, int n) {
    for (int b = 1; b < n; ++b) {
        const seg2 ea{pts[b - 1].x, pts[b - 1].y, pts[b].x, pts[b].y};
        // Starts two edges on, since neighbouring edges share a vertex and would meet there
        // without the outline crossing itself.
        for (int i = b + 2; i < n; ++i) {
            const seg2 eb{pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y};
            pt2 x{0, 0};
            if (seg2_intersect(&ea, &eb, &x) != 1) continue;
            bool dropped = false;
            ptcut cut{};
            cut.x = x.x;
            cut.y = x.y;
            cut.edge[0] = cut_edge(pts, n, b, x, &dropped);
            cut.edge[1] = cut_edge(pts, n, i, x, &dropped);
            if (dropped) continue;
            // More cuts than the list can hold is a failure, not a truncation: a missing cut would
            // let tracing walk straight through a crossing.
            if (list->count >= list->capacity) return -1;
            list->items[list->count++] = cut;
        }
    }
    std::stable_sort(list->items, list->items + list->count,
                     [](const ptcut& a, const ptcut& b) { return ptcut_compare(&a, &b) < 0; });
    return list->count;
}

ptgraph* ptgraph_new(const pt2* pts, int n) {
    if (pts == nullptr || n < 1 || n > INT32_MAX / 3) return nullptr;
    auto* g = static_cast<ptgraph*>(mem_alloc_zero(sizeof(ptgraph)));
    if (g == nullptr) return nullptr;
    // Room for the n points plus two nodes for each of up to n cuts. The limit on n above keeps
    // this product within int.
    g->capacity = 3 * n;
    g->nodes = capacity_alloc<ptgraph_node>(g->capacity);
    if (g->nodes == nullptr) {
        ptgraph_free(g);
        return nullptr;
    }
    const bool closed = n > 1 && same_xy(pts[0], pts[n - 1]);
    for (int i = 0; i < n; ++i) {
        pt2 d{0, 0};
        const int to = i + 1 < n ? i + 1 : (closed ? 1 : -1);
        // Each node stores the unit direction of its outgoing edge. Coinciding neighbours have
        // none, so the whole build fails; the last node of an open line keeps (0, 0).
        if (to >= 0 && !unit_from(pts[i], pts[to], &d)) {
            ptgraph_free(g);
            return nullptr;
        }
        g->nodes[i] = ptgraph_node{pts[i].x, pts[i].y, d.x, d.y, -1, 0};
    }
    g->count = n;
    return g;
}

void ptgraph_free(ptgraph* graph) {
    if (graph == nullptr) return;
    sys_free(graph->nodes);
    sys_free(graph);
}

// Inserts a node for one side of the cut. Returns 1 when a node was added, after which the caller
// must shift the indices of all cuts, 0 when the preceding node already stands at the cut, and -1
// for a bad index or a full graph.
int ptgraph_insert_cut(ptgraph* graph, const ptcut* cut, int which) {
    const int a = cut->edge[which].next;
    const pt2 x{cut->x, cut->y};
    if (a < 1 || a > graph->count) return -1;
    if (same_xy(node_point(graph, a - 1), x)) return 0;
    if (graph->count >= graph->capacity) return -1;
    for (int i = graph->count; i > a; --i) graph->nodes[i] = graph->nodes[i - 1];
    ++graph->count;
    for (int i = 0; i < graph->count; ++i) {
        // Partners are stored as indices, so those at or beyond the gap move up with their nodes.
        // Slot a itself is skipped because it is overwritten next.
        if (i != a && graph->nodes[i].partner >= a) ++graph->nodes[i].partner;
    }
    ptgraph_node& fresh = graph->nodes[a];
    // The new node splits an edge, so both halves keep the direction of the node before it.
    fresh = ptgraph_node{x.x, x.y, graph->nodes[a - 1].dx, graph->nodes[a - 1].dy, -1, 0};
    const bool closed = graph->count > 1 && same_xy(node_point(graph, 0), node_point(graph, graph->count - 1));
    // The last node of a closed graph duplicates node 0 and is left out, so that a ring is tied to
    // node 0 and not to its copy.
    const int last = closed ? graph->count - 1 : graph->count;
    for (int i = 0; i < last; ++i) {
        if (i == a || !same_xy(node_point(graph, i), x)) continue;
        ptgraph_node& mate = graph->nodes[i];
        // Links the node into the ring just after its mate. A lone mate at 2 and a new node at 7
        // point at each other; a later node at 9 matching 2 takes over the link to 7, giving 2, 9,
        // 7 and back to 2.
        fresh.partner = mate.partner >= 0 ? mate.partner : i;
        mate.partner = a;
        break;
    }
    return 1;
}

// Keeps the list in step with the graph after an insertion at index. Larger indices always move
// up; an equal index means the same edge, where the position decides.
void ptcut_shift_indices(ptcut_list* list, int index, const pt2* point) {
    for (int c = 0; c < list->count; ++c) {
        ptcut& cut = list->items[c];
        const pt2 at{cut.x, cut.y};
        for (ptcut_edge& e : cut.edge) {
            bool shift = e.next > index;
            if (!shift && e.next == index) {
                pt2 u{0, 0};
                // A cut at the new node or beyond it along the edge now belongs after it. With
                // cuts at distances 1 and 4 on the edge ending at node 3, inserting the first at 3
                // moves the second to 4, between the new node and the old end point.
                shift = same_xy(at, *point) || (unit_from(*point, at, &u) && u.x * e.dx + u.y * e.dy >= offset2d_tol);
            }
            if (shift) ++e.next;
        }
    }
}

// Chooses the next node of the walk and the direction taken to reach it. Outside a ring the sole
// way is the successor; in a ring every member offers its own outgoing edge. Returns -1, with
// outdir untouched, when each way is blocked by a used node.
int ptgraph_next_node(const ptgraph* graph, int node, const pt2* prevdir, pt2* outdir) {
    const ptgraph_node& start = graph->nodes[node];
    if (start.partner < 0) {
        const int s = successor(graph, node);
        if (s < 0 || graph->nodes[s].used != 0) return -1;
        *outdir = pt2{start.dx, start.dy};
        return s;
    }
    int best = -1;
    double best_score = 0.0;
    pt2 best_dir{0, 0};
    // The walk starts at the partner and reaches node itself last. On the first step of a trace
    // prevdir is (0, 0), all scores tie at 2, and the first usable member wins.
    int member = start.partner;
    for (int guard = 0; guard <= graph->count; ++guard) {
        const ptgraph_node& m = graph->nodes[member];
        const int s = successor(graph, member);
        const bool moving = !(std::fabs(m.dx) < offset2d_tol && std::fabs(m.dy) < offset2d_tol);
        if (moving && s >= 0 && graph->nodes[s].used == 0) {
            const double cross = prevdir->x * m.dy - prevdir->y * m.dx;
            // For left turns the score is the cosine of the turn, so the sharpest has the lowest.
            // Arriving along (1, 0), directions (0.6, 0.8), (0, 1) and (-0.6, 0.8) score 0.6, 0
            // and -0.6, and the last is taken. Straight or right turns get 2, above any cosine.
            const double score = cross <= 0.0 ? 2.0 : prevdir->x * m.dx + prevdir->y * m.dy;
            if (best < 0 || score < best_score) {
                best = s;
                best_score = score;
                best_dir = pt2{m.dx, m.dy};
            }
        }
        if (member == node || m.partner < 0) break;
        member = m.partner;
    }
    if (best >= 0) *outdir = best_dir;
    return best;
}

// Compares positions, not indices, so arriving at another member of a ring already visited counts
// as coming back to the same place. Returns the position in buffer or -1.
int ptgraph_find_point(const std::int32_t* buffer, int count, const pt2* point, const ptgraph* graph) {
    for (int i = 0; i < count; ++i) {
        if (same_xy(node_point(graph, buffer[i]), *point)) return i;
    }
    return -1;
}

// Traces one loop from the first unused node. Returns -2 when all nodes are used, 0 when the start
// leads nowhere, otherwise the number of indices in buffer. The start is marked used in every
// case, so repeated calls come to an end.
int ptgraph_next_loop(ptgraph* graph, std::int32_t* buffer) {
    int start = -1;
    for (int i = 0; i < graph->count && start < 0; ++i) {
        if (graph->nodes[i].used == 0) start = i;
    }
    if (start < 0) return -2;
    int count = 0;
    buffer[count++] = start;
    pt2 prevdir{0, 0};
    int current = start;
    // The bound lets the walk write at most graph->count + 1 indices, which is the size buffer
    // must have.
    while (count <= graph->count) {
        pt2 dir{0, 0};
        const int next = ptgraph_next_node(graph, current, &prevdir, &dir);
        if (next < 0) break;
        prevdir = dir;
        buffer[count++] = next;
        const pt2 p = node_point(graph, next);
        const int at = ptgraph_find_point(buffer, count - 1, &p, graph);
        if (at == 0) break;
        if (at > 0) {
            // The walk met itself part-way, so the lead-in is used up and dropped. Example:
            // indices 0 3 5 7, with node 7 standing on node 3, give at = 1; node 0 is marked and 3
            // 5 7 remains as the loop.
            for (int i = 0; i < at; ++i) graph->nodes[buffer[i]].used = 1;
            std::copy(buffer + at, buffer + count, buffer);
            count -= at;
            break;
        }
        current = next;
    }
    for (int i = 0; i < count; ++i) graph->nodes[buffer[i]].used = 1;
    return count > 1 ? count : 0;
}

int ptgraph_loop_orientation(const ptgraph* graph, const std::int32_t* buffer, int count) {
    return orientation_of(signed_area_half(count, [&](int i) { return node_point(graph, buffer[i]); }));
}

// With dir -1 the outline was reversed before offsetting, so the loop is turned back to the
// caller's direction here. The first loop never passes through this method; pts_offset_closed
// turns that one.
int ptgraph_push_loop(pt2_stack* stack, const ptgraph* graph, const std::int32_t* buffer, int count, int dir) {
    if (stack == nullptr) return 0;
    std::vector<pt2> pts;
    try {
        pts.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (int i = 0; i < count; ++i) pts[static_cast<std::size_t>(i)] = node_point(graph, buffer[i]);
    if (dir == -1) std::reverse(pts.begin(), pts.end());
    return pt2_stack_push(stack, pts.data(), count);
}

// Splits pts at its crossings and keeps the counter-clockwise loops: the first replaces pts, the
// others go on the stack. Returns the point count, 0 when none remains, or -1 on failure, in which
// case loops already pushed stay on the stack.
int pts_remove_loops(pt2* pts, int n, int capacity, pt2_stack* stack, int dir) {
    ptcut_list* list = ptcut_list_new(n);
    if (list == nullptr) return -1;
    if (pts_self_cuts(list, pts, n) < 0) {
        ptcut_list_free(list);
        return -1;
    }
    if (list->count == 0) {
        ptcut_list_free(list);
        return pts_orientation(pts, n) == 1 ? n : 0;
    }
    ptgraph* graph = ptgraph_new(pts, n);
    if (graph == nullptr) {
        ptcut_list_free(list);
        return -1;
    }
    int result = 0;
    for (int c = 0; c < list->count && result >= 0; ++c) {
        for (int which = 0; which < 2; ++which) {
            // Copied afresh for each side: the second side must see the index moved by the first
            // insertion, while the shift below needs the index as it was before it changes the
            // list.
            const ptcut cut = list->items[c];
            const int r = ptgraph_insert_cut(graph, &cut, which);
            if (r < 0) {
                result = -1;
                break;
            }
            const pt2 x{cut.x, cut.y};
            if (r == 1) ptcut_shift_indices(list, cut.edge[which].next, &x);
        }
    }
    std::vector<std::int32_t> buffer;
    if (result >= 0) {
        try {
            buffer.resize(static_cast<std::size_t>(graph->count) + 1);
        } catch (const std::bad_alloc&) {
            result = -1;
        }
    }
    bool have_first = false;
    while (result >= 0) {
        const int count = ptgraph_next_loop(graph, buffer.data());
        if (count == -2) break;
        // Clockwise loops are the inverted parts where the offset has passed over itself, so they
        // are discarded. Skipping is enough, because tracing has already marked their nodes.
        if (count == 0 || ptgraph_loop_orientation(graph, buffer.data(), count) != 1) continue;
        if (!have_first) {
            // The first loop must fit into the caller's array.
            if (count > capacity) {
                result = -1;
                break;
            }
            for (int i = 0; i < count; ++i) pts[i] = node_point(graph, buffer[static_cast<std::size_t>(i)]);
            result = count;
            have_first = true;
        } else if (ptgraph_push_loop(stack, graph, buffer.data(), count, dir) < 0) {
            result = -1;
        }
    }
    ptgraph_free(graph);
    ptcut_list_free(list);
    return result;
}

// Thins pts in place and writes the untreated offset, which may still cross itself. Returns the
// number of points, or the negative code of the vertex that failed.
int pts_offset_raw(pt2* pts, int n, pt2* out, int capacity, double dist) {
    n = pts_drop_close(pts, n, offset2d_close_tol);
    if (n <= 1) return 0;
    const bool closed = same_xy(pts[0], pts[n - 1]);
    int k = 0;
    for (int i = 0; i < n; ++i) {
        // In a closed array the end point repeats the first, so the neighbours wrap to n - 2 and
        // 1, skipping the duplicate. First and last vertices then get the same offset, which keeps
        // the result closed.
        const pt2* prev = i > 0 ? &pts[i - 1] : (closed ? &pts[n - 2] : nullptr);
        const pt2* next = i < n - 1 ? &pts[i + 1] : (closed ? &pts[1] : nullptr);
        const int r = pts_offset_vertex(prev, &pts[i], next, dist, out, &k, capacity);
        if (r < 0) return r;
    }
    return pts_drop_close(out, k, offset2d_close_tol);
}

int pts_offset_closed(const pt2* pts, int n, pt2* out, int capacity, double dist, int dir, pt2_stack* stack) {
    if (pts == nullptr || out == nullptr || n < 1) return -1;
    const int o1 = pts_orientation(pts, n);
    // The offset works on a copy: the caller's points are neither thinned nor turned round.
    std::vector<pt2> work;
    try {
        work.assign(pts, pts + n);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // The offset is made on the left of travel, so the other side is reached by walking the
    // outline backwards.
    if (dir == -1) std::reverse(work.begin(), work.end());
    // Inward, a surviving piece needs a disc of radius dist inside the outline, which puts some
    // vertex at least 2 * dist from the first one. A unit square reaches 1.414, so dist 0.8 is
    // refused at once.
    if (dir == o1 && pts_max_dist_from_first(n, work.data()) < 2 * dist) return -2;
    const int k = pts_offset_raw(work.data(), n, out, capacity, dist);
    if (k < 0) return k;
    const int r = pts_remove_loops(out, k, capacity, stack, dir);
    if (dir == -1 && r > 0) pts_reverse(out, r);
    return r;
}

pt2_stack* pt2_stack_new() { return static_cast<pt2_stack*>(mem_alloc_zero(sizeof(pt2_stack))); }

void pt2_stack_clear(pt2_stack* stack) {
    if (stack == nullptr) return;
    while (stack->top != nullptr) {
        pt2_stack_node* node = stack->top;
        stack->top = node->next;
        sys_free(node->points);
        sys_free(node);
    }
}

void pt2_stack_free(pt2_stack* stack) {
    pt2_stack_clear(stack);
    sys_free(stack);
}

// The stack holds its own copy, so the caller keeps pts. Returns 1 when pushed, 0 when there is
// nothing to push and -1 when memory runs out, leaving the stack as it was.
int pt2_stack_push(pt2_stack* stack, const pt2* pts, int n) {
    if (stack == nullptr || n <= 0 || pts == nullptr) return 0;
    auto* node = static_cast<pt2_stack_node*>(mem_alloc_zero(sizeof(pt2_stack_node)));
    pt2* copy = capacity_alloc<pt2>(n);
    // Both allocations are tried before the test, so whichever succeeded is released along with
    // the other.
    if (node == nullptr || copy == nullptr) {
        sys_free(node);
        sys_free(copy);
        return -1;
    }
    std::copy(pts, pts + n, copy);
    node->count = n;
    node->points = copy;
    node->next = stack->top;
    stack->top = node;
    return 1;
}

int pt2_stack_pop(pt2_stack* stack, pt2* dst, int capacity, int* n) {
    if (stack == nullptr) return 0;
    pt2_stack_node* node = stack->top;
    // A loop too large for dst stays on the stack and n is not written, so the caller can retry
    // with more room.
    if (node == nullptr || dst == nullptr || node->count > capacity) return -1;
    std::copy(node->points, node->points + node->count, dst);
    *n = node->count;
    stack->top = node->next;
    sys_free(node->points);
    sys_free(node);
    return 1;
}

int pt2_stack_copy(pt2_stack* dst, const pt2_stack* src) {
    if (dst == nullptr || src == nullptr) return 0;
    // The old contents of dst go first and are not restored if a later push fails.
    pt2_stack_clear(dst);
    for (const pt2_stack_node* node = src->top; node != nullptr; node = node->next) {
        if (pt2_stack_push(dst, node->points, node->count) < 0) return -1;
    }
    return 1;
}

// Marks points that can go without moving the line by more than maxdev or making a chord longer
// than maxchord. The first and last points are never marked, so the search back for a kept point
// always ends.
int pcurve_point_reduce_marks(const pt2* pts, int n, double maxchord, double maxdev, unsigned char* removed) {
    if (pts == nullptr || n < 2) return 0;
    if (removed == nullptr) return -1;
    std::fill(removed, removed + n, static_cast<unsigned char>(0));
    for (int i = 1; i + 1 < n; ++i) {
        int k = i - 1;
        while (k >= 0 && removed[k] != 0) --k;
        if (k < 0) return -1;
        const int j = i + 1;
        const pt2& pk = pts[k];
        const pt2& pj = pts[j];
        const double chord = vec2_dist(&pk, &pj);
        if (chord > maxchord) continue;
        // The kept point and the next one coincide, so there is no chord direction to measure
        // against and the point between them is dropped.
        if (chord < offset2d_tol) {
            removed[i] = 1;
            continue;
        }
        const pt2 u{(pj.x - pk.x) / chord, (pj.y - pk.y) / chord};
        bool fits = true;
        // Checks every point the chord would span, including those removed earlier; testing just
        // point i would let small deviations add up. For (0, 0), (1, 0.01), (2, 0) the offset is
        // 0.01, so the middle point goes if maxdev is at least that and its direction is close
        // enough to the chord.
        for (int m = k + 1; m < j && fits; ++m) {
            const pt2 d{pts[m].x - pk.x, pts[m].y - pk.y};
            const double off = std::fabs(d.x * u.y - d.y * u.x);
            if (off > maxdev) fits = false;
            const double len = std::hypot(d.x, d.y);
            if (fits && len >= offset2d_tol && std::fabs((d.x * u.x + d.y * u.y) / len) < offset2d_reduce_cos) {
                fits = false;
            }
        }
        if (fits) removed[i] = 1;
    }
    return 1;
}

int pcurve_point_reduce(pt2* pts, int* n, double maxchord, double maxdev) {
    if (pts == nullptr || n == nullptr || *n < 2) return 0;
    std::vector<unsigned char> removed;
    try {
        removed.resize(static_cast<std::size_t>(*n));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const int r = pcurve_point_reduce_marks(pts, *n, maxchord, maxdev, removed.data());
    // Nothing has been moved yet, so a failure leaves the points and the count unchanged.
    if (r != 1) return r;
    int kept = 0;
    for (int i = 0; i < *n; ++i) {
        if (removed[static_cast<std::size_t>(i)] == 0) pts[kept++] = pts[i];
    }
    *n = kept;
    return 1;
}

namespace {

// Room for an offset of n points, for a loop from the stack and for pts_start_near's extra
// point.
long long points_room(int n, const pt2_stack* stack) {
    // Computed in long long so that a large n cannot overflow; points_buffer refuses sizes beyond
    // int. Callers pass room - 1 as the usable capacity, keeping the last slot for pts_start_near.
    long long room = std::max(static_cast<long long>(offset2d_room_factor) * n,
                              static_cast<long long>(offset2d_buffer_min));
    if (stack != nullptr && stack->top != nullptr) room = std::max(room, static_cast<long long>(stack->top->count));
    return room + 1;
}

// Gives the r points in buffer (owned from now on) to the curve, started near its old start.
int adopt_points(profile_curve* curve, pt2* buffer, int r) {
    // Must run before the old points are freed, since their first point is the reference.
    if (r > 1 && curve->count > 0 && curve->points != nullptr) r = pts_start_near(buffer, r, &curve->points[0]);
    if (r <= 0) {
        sys_free(buffer);
        return -1;
    }
    // Allocated before anything in the curve is released, so running out of memory here leaves the
    // curve as it was.
    double* lengths = capacity_alloc<double>(r);
    if (lengths == nullptr) {
        sys_free(buffer);
        return -1;
    }
    // Borrowed points are left alone. The heights belong to the old points and are dropped, not
    // recomputed.
    if (curve->owns_points != 0) sys_free(curve->points);
    sys_free(curve->lengths);
    sys_free(curve->heights);
    curve->heights = nullptr;
    curve->points = buffer;
    curve->owns_points = 1;
    curve->lengths = lengths;
    curve->count = r;
    curve->start = 0.0;
    // The new points are already in place by now, so a failure here does not bring the old ones
    // back.
    return pcurve_update_lengths(curve) == 1 ? 0 : -1;
}

pt2* points_buffer(long long room) {
    if (room > INT32_MAX) return nullptr;
    return capacity_alloc<pt2>(static_cast<int>(room));
}

}  // namespace

// The sign of dist selects the side and its size the distance. The curve changes only in
// adopt_points, which takes over the buffer on success and failure alike, so it must not be freed
// here afterwards.
int pcurve_offset_points(profile_curve* curve, double dist, pt2_stack* stack) {
    if (curve == nullptr) return -1;
    if (std::fabs(dist) < offset2d_tol) return 0;
    const int n = curve->count;
    const long long room = points_room(n, stack);
    pt2* buffer = points_buffer(room);
    if (buffer == nullptr || curve->points == nullptr || n < 1) {
        sys_free(buffer);
        return -1;
    }
    const int dir = dist < 0.0 ? -1 : 1;
    const long long offset_room = static_cast<long long>(offset2d_room_factor) * n;
    int r = -1;
    if (offset_room <= INT32_MAX) {
        r = pts_offset_closed(curve->points, n, buffer, static_cast<int>(offset_room), std::fabs(dist), dir, stack);
    }
    // The outline vanished or could not be offset, so the loop on top of the stack takes its
    // place. Without one, r stays at or below 0 and adopt_points reports the failure.
    if (r <= 0) {
        int popped = 0;
        if (pt2_stack_pop(stack, buffer, static_cast<int>(room - 1), &popped) == 1) r = popped;
    }
    return adopt_points(curve, buffer, r);
}

int pcurve_pop_stack(profile_curve* curve, pt2_stack* stack) {
    if (curve == nullptr || stack == nullptr || stack->top == nullptr) return -1;
    // The loop on top of the stack is counted in the room, so the pop below has space for it.
    const long long room = points_room(curve->count, stack);
    pt2* buffer = points_buffer(room);
    if (buffer == nullptr) return -1;
    int r = 0;
    if (pt2_stack_pop(stack, buffer, static_cast<int>(room - 1), &r) != 1) {
        sys_free(buffer);
        return -1;
    }
    return adopt_points(curve, buffer, r);
}

int curve_offset_2d(profile_curve* curve, double dist) {
    if (curve == nullptr || std::fabs(dist) < offset2d_tol) return -1;
    if (curve->side != 0) dist = -dist;
    auto* stack = static_cast<pt2_stack*>(curve->kind_data);
    const int n = curve->count;
    const bool closed = n <= 0 || curve->points == nullptr || same_xy(curve->points[0], curve->points[n - 1]);
    // An empty curve counts as closed and counter-clockwise, while an open one gets 0 and skips
    // the branch below.
    const int o = n <= 0 || curve->points == nullptr ? 1 : (closed ? pts_orientation(curve->points, n) : 0);
    // A product above zero means the offset goes inward: clockwise (-1) with dist -2 gives 2 and
    // enters, counter-clockwise with dist -2 gives -2 and does not. A closed outline of negligible
    // area gives 0 and enters too.
    if (closed && o * dist > -offset2d_tol) {
        if (pcurve_resample(curve, std::fabs(dist) * offset2d_resample_factor) != 0) return -1;
        return pcurve_offset_points(curve, dist, stack) == 0 ? 0 : -1;
    }
    // Outward offsets and open curves first use up a waiting loop; pcurve_offset_poly is reached
    // when the stack is missing or empty.
    if (stack != nullptr && stack->top != nullptr) return pcurve_pop_stack(curve, stack) == 0 ? 0 : -1;
    return pcurve_offset_poly(curve, dist) == 0 ? 0 : -1;
}

}  // namespace tarnwick
