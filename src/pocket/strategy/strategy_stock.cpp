// The stock outside-in strategy: its entry from an open edge, the single cuts and the narrow
// direction of a contour.
#include "pocket/strategy/strategy_stock.h"

#include <cmath>
#include <vector>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "geom/convex_hull.h"
#include "geom/seg3geom.h"
#include "pocket/kernel/containment.h"
#include "pocket/kernel/contour_dist.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/elem_isect.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/kernel/ring_link.h"
#include "pocket/strategy/layer_offsets.h"
#include "pocket/strategy/pocket_output.h"
#include "pocket/strategy/pocket_plunge.h"
#include "pocket/strategy/pocket_traverse.h"
#include "pocket/strategy/ring_step.h"
#include "pocket/strategy/stock_edge.h"
#include "pocket/strategy/stock_rings.h"
#include "pocket/strategy/strategy_open.h"
#include "pocket/strategy/strategy_settings.h"

namespace tarnwick {

// pocket_stock_outin reaches the ring construction through this hook and reports stock_error_setup
// when it is null. constinit has it filled before any dynamic initialisation runs.
constinit stock_ring_hooks g_stock_ring_hooks{stock_build_rings};

namespace {

void report(int code) { pocket_report_error(code); }

// Gives a copy, so changed elements reach the tree only through pocket_tree_set_contour. A missing
// node, an empty contour and a failed read all come back as an empty vector, which callers have to
// test for.
std::vector<pocket_element> tree_contour(int node) {
    const pocket_tree_node* t = pocket_tree_node_at(node);
    if (t == nullptr || t->count <= 0) return {};
    std::vector<pocket_element> e(static_cast<std::size_t>(t->count));
    if (pocket_tree_read_contour(node, e.data()) < 0) return {};
    return e;
}

bool has_tag(const pocket_element* e, int n, int tag) {
    for (int i = 0; i < n; ++i) {
        if (e[i].tag == tag) return true;
    }
    return false;
}

pt2 elem_mid(const pocket_element& e) {
    pt2 m{};
    (void)elem_get_point(&e, &m, 3);
    return m;
}

// Intersection points of the element with the segment as a line element.
int line_elem_points(const pocket_element* line, const pocket_element* e, pt2* out) {
    if (elem_is_line(*e)) return elem_intersect_line_line(line, e, out);
    return elem_intersect_line_arc(line, e, out);
}

}  // namespace

// Only tag -1 counts as an open edge. Connectors with tag -2 are negative as well but don't make a
// contour open here.
int layer_has_open_edge(const char* name) {
    (void)name;  // only ever asked about MAIN, whose entries it counts
    const int n = layer_count("MAIN");
    std::vector<pocket_element> e;
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header("MAIN", &h, i) < 0 || h.count <= 0) continue;
        e.resize(static_cast<std::size_t>(h.count));
        (void)layer_get("MAIN", e.data(), &h, i);
        if (has_tag(e.data(), h.count, -1)) return 1;
    }
    return 0;
}

int main_has_open_edge() { return layer_has_open_edge("MAIN"); }

// An empty or unreadable contour answers 0, so such a node isn't mistaken for an open one.
int tree_node_all_open(int node) {
    const std::vector<pocket_element> e = tree_contour(node);
    if (e.empty()) return 0;
    for (const pocket_element& el : e) {
        if (el.tag != -1) return 0;
    }
    return 1;
}

// Scans from node 0 on each call and takes the first new node with a -1 element. stock_cut_tree
// relies on setting the node done after its turn; otherwise the same node would be returned
// without end.
int stock_next_open_node() {
    const int n = pocket_tree_node_count();
    for (int v = 0; v < n; ++v) {
        if (pocket_tree_flag(v) != tree_state_new) continue;
        const std::vector<pocket_element> e = tree_contour(v);
        if (has_tag(e.data(), static_cast<int>(e.size()), -1)) return v;
    }
    return -1;
}

// A node number is 0 or more, so a claimed connector counts as wall from then on. stock_cut_tree
// does this before stock_cut_ring_runs, where the connectors then belong to the wall runs instead
// of splitting them.
int tree_claim_connectors(int node) {
    std::vector<pocket_element> e = tree_contour(node);
    bool changed = false;
    for (pocket_element& el : e) {
        if (el.tag == -2) {
            el.tag = node;
            changed = true;
        }
    }
    if (changed) (void)pocket_tree_set_contour(node, e.data(), static_cast<int>(e.size()));
    return changed ? 1 : 0;
}

// The caller owns the returned list and needs it to link the same nodes again for each wall run.
// One extra element is allocated so that a node without parents doesn't ask for zero bytes.
int* tree_detach_children(int node, int* count) {
    const pocket_tree_node* t = pocket_tree_node_at(node);
    const int n = t != nullptr ? t->parent_count : 0;
    auto* list = capacity_alloc<int>(n + 1);
    if (count != nullptr) *count = 0;
    if (list == nullptr) return nullptr;
    // All numbers are collected before the first link is removed, so the walk by position doesn't
    // depend on what unlinking does to the lists.
    for (int k = 1; k <= n; ++k) list[k - 1] = pocket_tree_parent(node, k);
    for (int k = 0; k < n; ++k) (void)pocket_tree_unlink_child(list[k], node);
    if (count != nullptr) *count = n;
    return list;
}

// Moves q along the line from r through q. With q = (3, 4), r = (0, 0) and d = 1 the length is 5
// and q becomes (3.6, 4.8). Points closer than the epsilon have no usable direction, so q stays
// where it is.
void pt_push_away(pt2* q, pt2 r, double d) {
    const double len = pt2_dist(*q, r);
    if (len < g_pocket_state.pocket_epsilon) return;
    q->x += (q->x - r.x) / len * d;
    q->y += (q->y - r.y) / len * d;
}

// Tests the straight link against every wall element of MAIN in open pocket mode, where the walls
// have been rebuilt as islands, and of INPUT otherwise. Open elements are skipped because the tool
// may pass over them.
int link_crosses_no_wall(pt2 r, pt2 q) {
    const char* layer = g_pocket_state.pocket_open_pocket_on != 0 ? "MAIN" : "INPUT";
    const pocket_element seg = elem_make_line(q.x, q.y, r.x, r.y);
    const int n = layer_count(layer);
    std::vector<pocket_element> e;
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header(layer, &h, i) < 0 || h.count <= 0) continue;
        e.resize(static_cast<std::size_t>(h.count));
        (void)layer_get(layer, e.data(), &h, i);
        for (const pocket_element& el : e) {
            if (el.tag < 0) continue;
            pt2 pts[2]{};
            const int k = line_elem_points(&seg, &el, pts);
            // Two intersections mean that the link passes through the element. A single one is
            // tolerated only at r, the end where the link meets the ring; anywhere else it is a
            // wall in the way.
            if (k >= 2) return 0;
            if (k == 1 && pt2_dist(pts[0], r) > g_pocket_state.pocket_epsilon) return 0;
        }
    }
    return 1;
}

// Looks for a link from q on the contour of current to r on the contour of enter, no longer than d
// plus a small slack. Returns the 0-based element of enter that holds r, ready for
// tree_contour_start_at, or -1.
int stock_find_entry(pt2* q, pt2* r, double d, int check, int enter, int current) {
    const std::vector<pocket_element> v = tree_contour(current);
    const std::vector<pocket_element> c = tree_contour(enter);
    if (v.empty() || c.empty() || q == nullptr || r == nullptr) return -1;
    const int m = static_cast<int>(c.size());
    const double bound = d + stock_entry_slack * g_pocket_state.pocket_epsilon;
    int found = -1;
    // The attempts go from preferred to tolerated and stop at the first that finds something: true
    // open elements (-1) before any negative tag, and within each of these the element's midpoint
    // before its nearest point, which may lie at a corner.
    for (int pass = 0; pass < 2 && found < 0; ++pass) {
        for (int mode = 0; mode < 2 && found < 0; ++mode) {
            double best_len = -1.0;
            for (const pocket_element& el : v) {
                if (pass == 0 ? el.tag != -1 : el.tag >= 0) continue;
                pt2 pq{};
                pt2 pr{};
                int index = -1;
                double dist = 0.0;
                if (mode == 0) {
                    pq = elem_mid(el);
                    dist = pt_contour_nearest(pq, c.data(), m, &pr, &index);
                } else {
                    contour_pos pos{};
                    dist = elem_contour_nearest(&el, c.data(), m, &pq, &pos);
                    pr = pos.p;
                    // contour_pos counts elements from 1, while the result and
                    // pt_contour_nearest's index count from 0.
                    index = pos.elem - 1;
                }
                if (index < 0 || dist > bound) continue;
                const double len = elem_length(&el);
                // Within one attempt the longest element wins, not the nearest. Of two elements
                // within the bound with lengths 10 and 30, the second is taken even if its link is
                // longer.
                if (len > best_len) {
                    best_len = len;
                    *q = pq;
                    *r = pr;
                    found = index;
                }
            }
        }
    }
    // The wall test is made only on the winner; when it fails, no other candidate is tried and the
    // caller has to ask again with a larger reach.
    if (found >= 0 && check != 0 && link_crosses_no_wall(*r, *q) == 0) return -1;
    return found;
}

// Splits element e at r so that the ring starts and ends there, which adds one element. With n = 4
// and e = 2 the new order is the rest of 2 from r, then 3, 0, 1, then the part of 2 up to r. The
// point r has to lie on element e.
int tree_contour_start_at(int node, int e, pt2 r) {
    const std::vector<pocket_element> c = tree_contour(node);
    const int n = static_cast<int>(c.size());
    if (n == 0 || e < 0 || e >= n) return -1;
    std::vector<pocket_element> out;
    out.reserve(static_cast<std::size_t>(n) + 1);
    pocket_element head = c[static_cast<std::size_t>(e)];
    (void)elem_set_point(&head, r, 1);
    out.push_back(head);
    for (int k = 1; k < n; ++k) out.push_back(c[static_cast<std::size_t>((e + k) % n)]);
    pocket_element tail = c[static_cast<std::size_t>(e)];
    (void)elem_set_point(&tail, r, 2);
    out.push_back(tail);
    return pocket_tree_set_contour(node, out.data(), n + 1) == 1 ? 1 : -1;
}

// The move runs from q to r although r comes first in the parameters. Tag -1 marks it as an open
// element for the output.
int stock_emit_link(pt2 r, pt2 q) {
    const pocket_element line = elem_make_line(q.x, q.y, r.x, r.y, -1);
    return pocket_output_element_checked(&line);
}

// The results are distances from origin only if dir has unit length. The first point sets both
// limits, so the range need not contain 0: projections 3 and 7 give 3..7. Without points both
// limits are 0.
void points_projection_range(pt2 dir, const pt2* pts, pt2 origin, int count, double* mn, double* mx) {
    double lo = 0.0;
    double hi = 0.0;
    for (int i = 0; i < count; ++i) {
        const double t = (pts[i].x - origin.x) * dir.x + (pts[i].y - origin.y) * dir.y;
        if (i == 0 || t < lo) lo = t;
        if (i == 0 || t > hi) hi = t;
    }
    if (mn != nullptr) *mn = lo;
    if (mx != nullptr) *mx = hi;
}

// The narrowest strip around a convex hull lies along one of its edges, so each hull edge is tried
// as a base and the one with the smallest extent across it is kept. seg receives that base line
// and w the extent.
int contour_min_width(const pocket_element* e, int n, double* seg, double* w) {
    std::vector<pt2> pts;
    pts.reserve(2 * static_cast<std::size_t>(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) {
        // An arc bulges beyond its end points, so its midpoint goes into the hull too. The hull is
        // therefore close to the arc but doesn't enclose it exactly.
        if (elem_is_arc(e[i])) pts.push_back(elem_mid(e[i]));
        pts.push_back(elem_end(e[i]));
    }
    std::vector<pt2> hull(pts.size() + 1);
    const int h = pts.empty() ? 0 : convex_hull_2d(pts.data(), static_cast<int>(pts.size()), hull.data());
    int kept = -1;
    double width = 0.0;
    pt2 dir{1.0, 0.0};
    for (int i = 0; i < h; ++i) {
        const pt2 a = hull[static_cast<std::size_t>((i - 1 + h) % h)];
        const pt2 b = hull[static_cast<std::size_t>(i)];
        const double len = pt2_dist(a, b);
        // Dividing by a tiny length would give an unreliable direction, so very short hull edges
        // are no candidates.
        if (len < stock_hull_edge_min) continue;
        const pt2 d{(b.x - a.x) / len, (b.y - a.y) / len};
        const double off = points_max_line_offset(&d, h, &a, hull.data());
        if (kept < 0 || std::fabs(off) < std::fabs(width)) {
            kept = (i - 1 + h) % h;
            width = off;
            dir = d;
        }
    }
    // If no edge qualifies, the line runs along x through the first hull point, or through the
    // origin without points, and the width stays 0.
    pt2 origin = h > 0 ? hull[0] : pt2{0.0, 0.0};
    if (kept >= 0) {
        origin = hull[static_cast<std::size_t>(kept)];
        if (width < 0.0) dir = {-dir.x, -dir.y};
    }
    double m0 = 0.0;
    double m1 = 0.0;
    // The base edge may be shorter than the hull's extent in its direction, so the segment is
    // stretched to cover all projected points and then lengthened by stock_width_extension at both
    // ends.
    points_projection_range(dir, hull.data(), origin, h, &m0, &m1);
    seg[0] = origin.x + (m0 - stock_width_extension) * dir.x;
    seg[1] = origin.y + (m0 - stock_width_extension) * dir.y;
    seg[2] = origin.x + (m1 + stock_width_extension) * dir.x;
    seg[3] = origin.y + (m1 + stock_width_extension) * dir.y;
    *w = width;
    return 1;
}

// Returns 1 when the outline was cleared with one straight cut, 0 when that doesn't apply and -1
// when MAIN's first entry can't be read. Every element has to be open, since the cut runs out
// through the outline at both ends.
int stock_single_cut_outline() {
    layer_entry h{};
    if (layer_get_header("MAIN", &h, 0) < 0 || h.count <= 0) return -1;
    std::vector<pocket_element> e(static_cast<std::size_t>(h.count));
    if (layer_get("MAIN", e.data(), &h, 0) < 0) return -1;
    for (const pocket_element& el : e) {
        if (el.tag != -1) return 0;
    }
    double seg[4]{};
    double w = 0.0;
    (void)contour_min_width(e.data(), h.count, seg, &w);
    const double r_tool = g_pocket_state.pocket_tool_radius;
    // The width limit grows with the tool and the overlap. With overlap 0.2, cut ratio 0.8 and
    // radius 5 it is 1.2 * 0.8 * 2 * 5 = 9.6, so an outline 9 wide is cut at once and one 10 wide
    // isn't.
    if ((g_pocket_state.pocket_single_cut_overlap + 1.0) * g_pocket_state.pocket_cut_ratio * 2.0 * r_tool < w)
        return 0;
    const double len = std::hypot(seg[2] - seg[0], seg[3] - seg[1]);
    if (len <= 0.0) return 0;
    const pt2 d{(seg[2] - seg[0]) / len, (seg[3] - seg[1]) / len};
    // Onto the middle line of the hull: half the width along the left normal.
    pt2 a{seg[0] - d.y * w / 2.0, seg[1] + d.x * w / 2.0};
    // With seg from (0, 0) to (100, 0) and w = 8 the cut goes from (0, 4) to (100, 4).
    pt2 b{seg[2] - d.y * w / 2.0, seg[3] + d.x * w / 2.0};
    // Shortens the far end only: with radius 5 the cut of the example ends at (95, 4). The start
    // keeps its full extension, as the tool comes in from there.
    if (g_pocket_state.pocket_optimize_single_cut != 0) b = {b.x - d.x * r_tool, b.y - d.y * r_tool};
    g_pocket_state.pocket_output.new_pass = 1;
    ramp_prepare(a);
    const pocket_element line = elem_make_line(a.x, a.y, b.x, b.y, -1);
    (void)pocket_output_element_checked(&line);
    pocket_level_end();
    return 1;
}

// Without an open edge there is nothing to enter from, so the level goes to the default generation
// or, if plunging is forbidden, ends with an error report. Otherwise the rings are built into the
// tree, cut by stock_cut_tree and freed together with the layers.
int pocket_stock_outin() {
    pocket_state& ks = g_pocket_state;
    g_pocket_state.pocket_next_ring_extra = 0.0;
    const double a0 = ks.pocket_contour_allowances[0];
    if (main_has_open_edge() == 0) {
        if (ks.pocket_no_plunge != 0) {
            report(stock_error_no_plunge);
            return 1;
        }
        // The switches stay as set here for the rest of the run.
        stock_outin_switch_set(0);
        ks.pocket_reversed_on = 0;
        // The direction is turned either through the switch or by reversing MAIN itself, one or
        // the other; doing both would turn it twice.
        if (ks.pocket_force_inside != 0) {
            ks.pocket_reversed_on = 1;
        } else {
            (void)layer_reverse_all("MAIN");
        }
        return pocket_default_generation();
    }
    if (pocket_tree_init(1) != 1) {
        report(stock_error_setup);
        return -1;
    }
    pocket_write_tool_header();
    g_pocket_state.pocket_next_ring_extra = -ks.pocket_stock_offset;
    // This has to come before the contours are retagged below, because the test looks for -1 on
    // every element. Any result of 0 or less falls through to the rings.
    if (layer_count("MAIN") == 1 && g_pocket_state.pocket_allow_single_cut != 0) {
        const int r = stock_single_cut_outline();
        if (r > 0) return r;
    }
    // Sorting has to come before tagging, since the list of open contours stores positions in
    // MAIN.
    if (layer_count("MAIN") > strategy_reorder_contours) (void)layer_sort_by_distance("MAIN");
    int open_n = 0;
    const mem_owner<int> open_list(layer_tag_open_contours("MAIN", &open_n));
    if (g_stock_ring_hooks.cut_rings == nullptr) {
        report(stock_error_setup);
        return -1;
    }
    // The allowance goes into the ring construction only outside open pocket mode; stock_cut_tree
    // below gets the radius plus a0 in both cases.
    const int rings = g_stock_ring_hooks.cut_rings(g_pocket_state.pocket_open_mode != 0 ? 0.0 : a0);
    if (rings < 0) return -1;  // the ring construction reported 3020 and freed its layers
    const double r_tool = ks.pocket_tool_radius;
    // The distance between rings: radius 5 and step ratio 0.6 give s = 6.
    const double s = 2.0 * r_tool * ks.pocket_step_ratio;
    const int result = stock_cut_tree(s, r_tool + a0, open_list.get(), open_n, rings);
    (void)layer_free("MAIN");
    (void)layer_free("INSEL");
    (void)pocket_tree_free();
    pocket_level_end();
    return result;
}

namespace {

// Contour positions count elements from 1, so element 0 stands for no position and leaves the
// forward search without a target.
constexpr contour_pos stock_no_target{0, {0.0, 0.0}};
// These widen a link search that failed at the step distance x: outer links are retried at 1.2 *
// x, and inner links up to 2 * x, or 1.5 * x from node 0. stock_retry_step is a length added to
// the measured distance, not a factor.
constexpr double stock_outer_retry = 1.2;
constexpr double stock_inner_reach = 2.0;
constexpr double stock_inner_reach_root = 1.5;
constexpr double stock_retry_step = 0.1;

// The shared work buffers hold pocket_work_max elements, so a larger contour is refused before
// anything is written.
int read_node(int node, pocket_element* buf) {
    const pocket_tree_node* t = pocket_tree_node_at(node);
    if (t == nullptr || t->count > pocket_work_max) return -1;
    return pocket_tree_read_contour(node, buf);
}

int node_state(int node) { return pocket_tree_flag(node); }

// The four vectors run in parallel: index k describes one candidate ring, with the leave position
// on the current ring, the entry position on the candidate and whether it lies outside. Filling
// them through add alone keeps their lengths equal.
struct select_set {
    std::vector<int> node;
    std::vector<contour_pos> leave;
    std::vector<contour_pos> entry;
    std::vector<int> outer;
    void clear() {
        node.clear();
        leave.clear();
        entry.clear();
        outer.clear();
    }
    void add(int v, contour_pos l, contour_pos en, int is_outer) {
        node.push_back(v);
        leave.push_back(l);
        entry.push_back(en);
        outer.push_back(is_outer);
    }
    [[nodiscard]] int count() const { return static_cast<int>(node.size()); }
};

// Picks among the candidates from index first onward and returns an index into the whole set. An
// excluded ring prefers a candidate whose leave position matches where the ring was entered;
// otherwise the first one met along the ring from there is taken. The caller makes sure that at
// least one exists.
int choose(const select_set& cand, const pocket_element* c, int n, const elem_visit* e, int first) {
    const int k = cand.count() - first;
    if (k <= 1) return first;
    if (node_state(e->node) == tree_state_excluded) {
        const int hit = candidate_matching_position(&e->from, cand.leave.data() + first, k, c, n);
        if (hit >= 0) return first + hit;
    }
    return first + candidate_first_along_ring(c, n, &e->from, cand.leave.data() + first, k);
}

// The back step to the ring on top of the stack; 0 when the stack is empty.
int back_step(const elem_visit* e, contour_pos* leave, contour_pos* entry, pocket_element* c2, int* m,
              int* next) {
    // The top is only read here; the traversal loop pops it later. Both positions come from the
    // two stored visits, so no link search is needed.
    elem_visit top{};
    if (elem_stack_top(&top) == 0) return 0;
    *leave = e->to;
    *next = top.node;
    *entry = top.from;
    const int mt = read_node(top.node, c2);
    if (mt < 0) return ring_answer_failed;
    *m = mt;
    return ring_answer_back;
}

}  // namespace

// Reversal turns the 1-based element k into n - k + 1, so for n = 5 element 2 becomes 4. Marker
// values such as 0 and -1 lie outside 1..n and are kept, and the points don't change because the
// geometry stays in place.
void contour_reverse_copy_with_pos(pocket_element* out, const pocket_element* c, int n,
                                   const elem_visit* e, elem_visit* er) {
    for (int i = 0; i < n; ++i) out[i] = c[i];
    contour_reverse(out, n);
    *er = *e;
    for (contour_pos* p : {&er->from, &er->to}) {
        if (p->elem >= 1 && p->elem <= n) p->elem = n - p->elem + 1;
    }
}

// Searching against the ring's direction is done as a forward search on a reversed copy.
// Afterwards only the leave element is converted back; entry belongs to c2, which wasn't reversed.
int link_search_backward(const pocket_element* c, int n, const pocket_element* c2, int m,
                         const elem_visit* e, double x, contour_pos* leave, contour_pos* entry) {
    std::vector<pocket_element> rev(static_cast<std::size_t>(n > 0 ? n : 1));
    elem_visit er{};
    contour_reverse_copy_with_pos(rev.data(), c, n, e, &er);
    const int r = link_search_forward(rev.data(), n, c2, m, &er.from, &stock_no_target, x, leave, entry);
    if (r == 1 && leave->elem >= 1 && leave->elem <= n) leave->elem = n - leave->elem + 1;
    return r;
}

// Chooses the ring after e->node, with its children (outer) and its parents (inner) competing on
// equal terms. Only when none can be linked does it step back to the stacked ring, then try the
// outer ring set aside, and finally report this ring as finished.
int stockout_next_node(const elem_visit* e, double x, pocket_element* c, int* n, contour_pos* leave,
                       contour_pos* entry, pocket_element* c2, int* m, int* next) {
    const int j = e->node;
    const int nc = read_node(j, c);
    if (nc < 0) return ring_answer_failed;
    *n = nc;
    select_set cand;
    int fallback = -1;
    const pocket_tree_node* t = pocket_tree_node_at(j);
    for (int i = 1; i <= t->child_count; ++i) {
        const int r = pocket_tree_child(j, i);
        if (tree_node_all_open(r) != 0) continue;
        // An outer ring that may not be linked yet is remembered instead of dropped. Should
        // several qualify, the last one is kept.
        if (g_pocket_state.pocket_stock_mode == 0 && outer_link_admissible(r, j, 1) == 0) {
            fallback = r;
            continue;
        }
        if (node_state(r) != tree_state_new) continue;
        const int mr = read_node(r, c2);
        if (mr < 0) return ring_answer_failed;
        contour_pos lv{};
        contour_pos en{};
        if (link_search_outer(c, nc, c2, mr, r, e, &e->from, x, &lv, &en) == 1 ||
            link_search_outer(c, nc, c2, mr, r, e, &e->from, stock_outer_retry * x, &lv, &en) == 1) {
            cand.add(r, lv, en, 1);
        }
    }
    for (int i = 1; i <= t->parent_count; ++i) {
        const int p = pocket_tree_parent(j, i);
        // Inner rings are refused only when done, so an excluded one remains a candidate, whereas
        // outer rings have to be new.
        if (node_state(p) == tree_state_done) continue;
        const int mp = read_node(p, c2);
        if (mp < 0) return ring_answer_failed;
        contour_pos lv{};
        contour_pos en{};
        int r = link_search_backward(c, nc, c2, mp, e, x, &lv, &en);
        if (r != 1) {
            // Rings can lie further apart than the step, so the search is repeated just beyond
            // their real distance as long as that is within reach. With x = 6 the reach is 12, or
            // 9 from node 0; a ring 7 away is searched at 7.1.
            const double d = contour_contour_min_dist(c, nc, c2, mp);
            const double reach = (j == 0 ? stock_inner_reach_root : stock_inner_reach) * x;
            if (d < reach) r = link_search_backward(c, nc, c2, mp, e, d + stock_retry_step, &lv, &en);
        }
        if (r == 1) cand.add(p, lv, en, 0);
    }
    if (cand.count() > 0) {
        const int k = choose(cand, c, nc, e, 0);
        // c2 served as scratch space for every candidate and holds the last one tested, so the
        // chosen ring has to be read again.
        const int mk = read_node(cand.node[static_cast<std::size_t>(k)], c2);
        if (mk < 0) return ring_answer_failed;
        *m = mk;
        *leave = cand.leave[static_cast<std::size_t>(k)];
        *entry = cand.entry[static_cast<std::size_t>(k)];
        *next = cand.node[static_cast<std::size_t>(k)];
        return cand.outer[static_cast<std::size_t>(k)] != 0 ? ring_answer_outer : ring_answer_inner;
    }
    const int back = back_step(e, leave, entry, c2, m, next);
    if (back != 0) return back;
    // With an empty stack there is no ring to return to, so the outer ring set aside above is the
    // last way on. If it can't be linked either, the ring simply ends here.
    if (fallback >= 0 && elem_stack_size() == 0) {
        const int mf = read_node(fallback, c2);
        if (mf < 0) return ring_answer_failed;
        if (link_search_outer(c, nc, c2, mf, fallback, e, &e->from, x, leave, entry) == 0) {
            return ring_answer_ring_done;
        }
        *m = mf;
        *next = fallback;
        return ring_answer_outer;
    }
    return ring_answer_ring_done;
}

// Inner rings take strict precedence here: children are looked at only if no parent can be linked.
// The positions, c2 and the return codes follow the same contract as in stockout_next_node.
int outin_next_node(const elem_visit* e, double x, pocket_element* c, int* n, contour_pos* leave,
                    contour_pos* entry, pocket_element* c2, int* m, int* next) {
    const int j = e->node;
    const int nc = read_node(j, c);
    if (nc < 0) return ring_answer_failed;
    *n = nc;
    select_set cand;
    const pocket_tree_node* t = pocket_tree_node_at(j);
    for (int i = 1; i <= t->parent_count; ++i) {
        const int p = pocket_tree_parent(j, i);
        if (node_state(p) == tree_state_done) continue;
        const int mp = read_node(p, c2);
        if (mp < 0) return ring_answer_failed;
        contour_pos lv{};
        contour_pos en{};
        int r = link_search_backward(c, nc, c2, mp, e, x, &lv, &en);
        // The second attempt uses the real distance of the two rings without any limit on it, so a
        // far inner ring can still be linked.
        if (r != 1) r = link_search_backward(c, nc, c2, mp, e, contour_contour_min_dist(c, nc, c2, mp), &lv, &en);
        if (r == 1) cand.add(p, lv, en, 0);
    }
    if (cand.count() > 0) {
        const int k = choose(cand, c, nc, e, 0);
        const int mk = read_node(cand.node[static_cast<std::size_t>(k)], c2);
        if (mk < 0) return ring_answer_failed;
        *m = mk;
        *leave = cand.leave[static_cast<std::size_t>(k)];
        *entry = cand.entry[static_cast<std::size_t>(k)];
        *next = cand.node[static_cast<std::size_t>(k)];
        return ring_answer_inner;
    }
    // The first child of kind 1 is handled apart from the others. It takes slot 0 with placeholder
    // positions, because its link is searched only when it turns out to be the sole candidate.
    int po = -1;
    for (int i = 1; i <= t->child_count && po < 0; ++i) {
        const int r = pocket_tree_child(j, i);
        const pocket_tree_node* rn = pocket_tree_node_at(r);
        if (rn != nullptr && rn->kind == 1) po = r;
    }
    if (po >= 0 && node_state(po) == tree_state_new) cand.add(po, {-2, {0, 0}}, {-2, {0, 0}}, 1);
    bool pending = false;
    for (int i = 1; i <= t->child_count; ++i) {
        const int r = pocket_tree_child(j, i);
        if (r == po) continue;
        if (g_pocket_state.pocket_stock_mode == 0 && outer_link_admissible(r, j, 0) == 0) continue;
        // An outer ring that still waits to be cut holds back the step to the stacked ring below,
        // even if it can't be linked now.
        if (node_state(r) != tree_state_done && g_pocket_state.pocket_stock_mode == 0) pending = true;
        if (node_state(r) != tree_state_new) continue;
        const int mr = read_node(r, c2);
        if (mr < 0) return ring_answer_failed;
        contour_pos lv{};
        contour_pos en{};
        if (link_search_forward(c, nc, c2, mr, &e->from, &stock_no_target, x, &lv, &en) == 1) {
            if (stock_rapid_moves() && contour_has_open_element(c2, mr) != 0)
                stock_edge_link_move(c, nc, c2, mr, &lv, &en);
            cand.add(r, lv, en, 1);
        }
    }
    elem_visit top{};
    // Going back needs a stacked ring, candidates that don't allow going forward and nothing
    // pending. The exception is a child of kind 1 that isn't the stacked ring itself while
    // pocket_tree_min_leaf is nonzero for this node; then the function carries on with the outer
    // candidates.
    if (elem_stack_top(&top) != 0 && candidates_allow_forward(cand.node.data(), cand.count(), j) == 0 && !pending) {
        if (!(po >= 0 && po != top.node && pocket_tree_min_leaf(j) != 0))
            return back_step(e, leave, entry, c2, m, next);
    }
    if (cand.count() == 0) return ring_answer_ring_done;
    if (cand.count() == 1 && cand.node[0] == po) {
        const int mo = read_node(po, c2);
        if (mo < 0) return ring_answer_failed;
        // The sole way on is searched at x and then at twice that distance. Failing both counts as
        // an error that ends the traversal, not as a finished ring.
        if (link_search_forward(c, nc, c2, mo, &e->from, &stock_no_target, x, leave, entry) == 0 &&
            link_search_forward(c, nc, c2, mo, &e->from, &stock_no_target, 2.0 * x, leave, entry) == 0) {
            return ring_answer_failed;
        }
        if (stock_rapid_moves() && contour_has_open_element(c2, mo) != 0)
            stock_edge_link_move(c, nc, c2, mo, leave, entry);
        *m = mo;
        *next = po;
        return ring_answer_outer;
    }
    // Slot 0 is skipped when it holds the kind 1 child, since its placeholder positions mean
    // nothing to choose. With nodes {po, 7, 9} the choice is between 7 and 9; a lone po was dealt
    // with above, so one real candidate is left at least.
    const int off = cand.node[0] == po ? 1 : 0;
    const int k = choose(cand, c, nc, e, off);
    const int mk = read_node(cand.node[static_cast<std::size_t>(k)], c2);
    if (mk < 0) return ring_answer_failed;
    *m = mk;
    *leave = cand.leave[static_cast<std::size_t>(k)];
    *entry = cand.entry[static_cast<std::size_t>(k)];
    *next = cand.node[static_cast<std::size_t>(k)];
    return ring_answer_outer;
}

// Works through a stack of ring visits: each pop selects the next ring by the chosen rule and
// hands the current one to ring_step_output. The loop pushes only the first visit itself, so
// further ones have to come from those calls. Returns 1, or -1 on failure.
int pocket_traverse_outside_in(int start, double x, int selection) {
    pocket_state& ks = g_pocket_state;
    elem_stack_reset();
    const mem_owner<pt2> points(capacity_alloc<pt2>(ring_candidates_max));
    const mem_owner<contour_pos> positions(capacity_alloc<contour_pos>(ring_candidates_max));
    const mem_owner<double> dists(capacity_alloc<double>(ring_candidates_max));
    if (!points || !positions || !dists) return -1;
    if (start < 0 || start >= pocket_tree_node_count()) {
        report(3023);
        return -1;
    }
    // The store lives on this function's stack while the global state points to it. From here on
    // the function must leave through the end, where the pointer is cleared; that is why failures
    // break out of the loop instead of returning.
    ring_candidate_store store{points.get(), positions.get(), dists.get(), 0};
    g_pocket_state.work.ring_candidates = &store;
    elem_visit first{start, {0, {0.0, 0.0}}, {-1, {0.0, 0.0}}};
    // The caller has fixed the way in, so the first visit begins and ends at that position and the
    // line from the start point to it is output first. The collector's first-pass mark covers just
    // this line.
    if (ks.pocket_start_switch != 0) {
        first = {ks.pocket_start_node, ks.pocket_start_position, ks.pocket_start_position};
        if (g_pocket_state.pocket_output.collector_switch != 0)
            g_pocket_state.pocket_output.collector_first_pass = 1;
        ramp_prepare(ks.pocket_start_point);
        const pocket_element line = elem_make_line(ks.pocket_start_point.x, ks.pocket_start_point.y,
                                                   ks.pocket_start_position.p.x, ks.pocket_start_position.p.y);
        (void)pocket_output_element(&line);
        g_pocket_state.pocket_output.collector_first_pass = 0;
    }
    (void)ring_stack_push(&first);
    elem_visit e{};
    int popped = 0;
    // A failed step ends the traversal as a failure: the rings still on the stack stay uncut.
    int result = 1;
    while (elem_stack_pop(&e) != 0) {
        // The first ring continues the pass its caller opened, so an entry link output beforehand
        // stays joined to it. Every later pop starts a new pass, once the pending ramp has been
        // flushed.
        if (popped++ > 0) {
            ramp_flush();
            g_pocket_state.pocket_output.new_pass = 1;
        }
        int n = 0;
        int m = 0;
        int next = -1;
        contour_pos leave{};
        contour_pos entry{};
        const int answer = selection == traverse_select_stock
                               ? stockout_next_node(&e, x, g_pocket_state.work.pocket_elems_a, &n, &leave, &entry,
                                                    g_pocket_state.work.pocket_elems_b, &m, &next)
                               : outin_next_node(&e, x, g_pocket_state.work.pocket_elems_a, &n, &leave, &entry,
                                                 g_pocket_state.work.pocket_elems_b, &m, &next);
        if (answer < 0) {
            report(3024);
            result = -1;
            break;
        }
        if (ring_step_output(&e, answer, g_pocket_state.work.pocket_elems_a, n, &leave, &entry,
                             g_pocket_state.work.pocket_elems_b, m, next, x) < 0) {
            report(3020);
            result = -1;
            break;
        }
    }
    g_pocket_state.work.ring_candidates = nullptr;
    return result;
}

// Gives fully open contours their own index as tag, so they pass for walls until
// tree_mark_open_contours turns them back with the returned list. Contours with only some open
// elements aren't touched. The caller owns the list.
int* layer_tag_open_contours(const char* name, int* count) {
    const int n = layer_count(name);
    auto* list = capacity_alloc<int>(n + 1);
    if (count != nullptr) *count = 0;
    if (list == nullptr) return nullptr;
    int k = 0;
    std::vector<pocket_element> e;
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header(name, &h, i) < 0 || h.count <= 0) continue;
        e.resize(static_cast<std::size_t>(h.count));
        (void)layer_get(name, e.data(), &h, i);
        bool all = true;
        for (const pocket_element& el : e) all = all && el.tag == -1;
        if (!all) continue;
        for (pocket_element& el : e) el.tag = i;
        (void)layer_replace(name, e.data(), &h, i);
        list[k++] = i;
    }
    if (count != nullptr) *count = k;
    return list;
}

void tree_mark_open_contours(const int* list, int n) {
    const int a = layer_count("MAIN");
    for (int k = 0; k < n; ++k) {
        // Apart from the outline, the tree nodes run opposite to the entries of MAIN: with 4
        // entries, entry 1 is node 3 and entry 3 is node 1. MAIN must therefore still have the
        // count it had when the tree was built.
        const int node = list[k] == 0 ? 0 : a - list[k];
        std::vector<pocket_element> e = tree_contour(node);
        if (e.empty()) continue;
        for (pocket_element& el : e) el.tag = -1;
        (void)pocket_tree_set_contour(node, e.data(), static_cast<int>(e.size()));
    }
}

// Turns every ring except the given one, as needed when that ring is to be cut inside out while
// its own direction is already right.
void tree_reverse_others(int node) {
    const int n = pocket_tree_node_count();
    for (int v = 0; v < n; ++v) {
        if (v == node) continue;
        std::vector<pocket_element> e = tree_contour(v);
        if (e.empty()) continue;
        contour_reverse(e.data(), static_cast<int>(e.size()));
        (void)pocket_tree_set_contour(v, e.data(), static_cast<int>(e.size()));
    }
}

// Clears a narrow inner ring with one cut along its middle line, entered from an open edge of the
// outer ring. Returns 1 when cut, 0 when the ring is too wide or no end is near an open edge, and
// -1 when a contour can't be read.
int stock_single_cut_ring(int inner, int outer, double d) {
    const int nodes = pocket_tree_node_count();
    const pocket_tree_node* ci = pocket_tree_node_at(inner);
    if (nodes <= 1 || ci == nullptr || (nodes == 3 && ci->parent_count == 0)) return 0;
    const std::vector<pocket_element> v = tree_contour(outer);
    const std::vector<pocket_element> c = tree_contour(inner);
    if (v.empty() || c.empty()) return -1;
    double seg[4]{};
    double w = 0.0;
    (void)contour_min_width(c.data(), static_cast<int>(c.size()), seg, &w);
    const double r_tool = g_pocket_state.pocket_tool_radius;
    if (g_pocket_state.pocket_single_cut_overlap * g_pocket_state.pocket_cut_ratio * 2.0 * r_tool < w) return 0;
    const double len = std::hypot(seg[2] - seg[0], seg[3] - seg[1]);
    if (len <= 0.0) return 0;
    const pt2 dir{(seg[2] - seg[0]) / len, (seg[3] - seg[1]) / len};
    pt2 a{seg[0] - dir.y * w / 2.0, seg[1] + dir.x * w / 2.0};
    pt2 b{seg[2] - dir.y * w / 2.0, seg[3] + dir.x * w / 2.0};
    const int nv = static_cast<int>(v.size());
    pt2 p{};
    int k = -1;
    double dist = pt_contour_nearest(a, v.data(), nv, &p, &k);
    // The entry end has to lie closer than d to the outer ring, and the nearest element there has
    // to be open. If a doesn't qualify, b is tried and the two are swapped, so the cut starts at a
    // in either case.
    if (k < 0 || dist >= d || v[static_cast<std::size_t>(k)].tag != -1) {
        dist = pt_contour_nearest(b, v.data(), nv, &p, &k);
        if (k < 0 || dist >= d || v[static_cast<std::size_t>(k)].tag != -1) return 0;
        std::swap(a, b);
    }
    // The tool goes down at p on the open edge, moves to the end of the middle line and then cuts
    // along it.
    g_pocket_state.pocket_output.new_pass = 1;
    ramp_prepare(p);
    const pocket_element approach = elem_make_line(p.x, p.y, a.x, a.y, -1);
    const pocket_element cut = elem_make_line(a.x, a.y, b.x, b.y, -1);
    (void)pocket_output_element_checked(&approach);
    (void)pocket_output_element_checked(&cut);
    pocket_tree_set_flag(inner, tree_state_done);
    // In a tree of three nodes, node 2 is marked done together with the inner ring, so the later
    // sweep leaves it out.
    if (nodes == 3) pocket_tree_set_flag(2, tree_state_done);
    return 1;
}

namespace {

// The ring rotated to start at the middle of its longest line (unchanged without lines).
void tree_start_longest_line_middle(int node) {
    const std::vector<pocket_element> e = tree_contour(node);
    int best = -1;
    double len = 0.0;
    for (int i = 0; i < static_cast<int>(e.size()); ++i) {
        const pocket_element& el = e[static_cast<std::size_t>(i)];
        // Arcs are ignored and, of equally long lines, the first is kept. The middle of a long
        // line keeps the start away from the corners.
        if (elem_is_line(el) && elem_length(&el) > len) {
            len = elem_length(&el);
            best = i;
        }
    }
    if (best >= 0) (void)tree_contour_start_at(node, best, elem_mid(e[static_cast<std::size_t>(best)]));
}

}  // namespace

// Drops a short last element that doubles back on the run. It is retagged as open and *last moves
// to the element before it. Runs of one element and runs ending at element 0 are left alone.
void run_trim_reversal_end(pocket_element* e, int n, int first, int* last) {
    const int l = *last;
    if (first == l || l == 0) return;
    const int prev = (l - 1 + n) % n;
    pt2 t1{};
    pt2 t2{};
    if (elem_tangent(&e[prev], &t1, 2) == 0 || elem_tangent(&e[l], &t2, 1) == 0) return;
    // For unit tangents a product below -0.5 means a turn of more than 120 degrees. Elements of
    // length 1.0 or more are kept whatever their angle.
    if (t1.x * t2.x + t1.y * t2.y < -0.5 && elem_length(&e[l]) < 1.0) {
        e[l].tag = -1;
        *last = prev;
    }
}

namespace {

// The open runs of a ring, each cut as a pass of its own through the open-element rule (which
// skips them with rapid stock moves). Along an open edge this ring is the tool-centre path
// next to the edge: without it the band between the edge and the next ring stays uncut, as
// the entries from the edge only cross it.
void stock_cut_open_runs(const std::vector<pocket_element>& ring) {
    const int n = static_cast<int>(ring.size());
    int wall = -1;
    for (int i = 0; i < n && wall < 0; ++i) {
        if (ring[static_cast<std::size_t>(i)].tag >= 0) wall = i;
    }
    std::vector<pocket_element> run;
    // Adjacent walls call this with nothing collected, so an empty run must not open a pass.
    // Clearing the run afterwards makes room for the next stretch.
    auto cut = [&run]() {
        if (run.empty()) return;
        g_pocket_state.pocket_output.new_pass = 1;
        ramp_prepare(elem_start(run.front()));
        for (const pocket_element& e : run) (void)pocket_output_element_checked(&e);
        run.clear();
    };
    // From the element after a wall element once around, so that no open run is split at the
    // contour's start; a ring without walls is one open run.
    for (int k = 1; k <= n; ++k) {
        // With a wall at 2 and n = 5 the order is 3, 4, 0, 1, 2, so the walk ends on a wall that
        // closes the last run. Without walls, wall = -1 gives 0..n-1 and the call after the loop
        // cuts the ring.
        const pocket_element& e = ring[static_cast<std::size_t>((wall + k + n) % n)];
        if (e.tag < 0) {
            run.push_back(e);
        } else {
            cut();
        }
    }
    cut();
}

}  // namespace

// Cuts the wall stretches of a ring one after another, then its open stretches. Each wall run
// temporarily takes the place of the node's contour so that the normal traversal can cut it;
// afterwards the node holds the last run, not the ring.
int stock_cut_ring_runs(int node, double s, const int* inner, int count) {
    std::vector<pocket_element> c = tree_contour(node);
    if (c.empty()) return -1;
    // The search below wipes the tags in c, so the open runs need this copy with the tags still in
    // place.
    const std::vector<pocket_element> ring = c;
    const int n = static_cast<int>(c.size());
    layer_entry header{};
    (void)layer_get_header("MAIN", &header, 0);
    std::vector<std::vector<pocket_element>> runs;
    int first = 0;
    int last = 0;
    // The runs are all collected before any is cut. Setting each visited element to -1 lets the
    // search move on to the next run.
    while (contour_next_wall_run(c.data(), n, &first, &last) == 1) {
        run_trim_reversal_end(c.data(), n, first, &last);
        std::vector<pocket_element> run;
        for (int k = first;; k = (k + 1) % n) {
            if (c[static_cast<std::size_t>(k)].tag >= 0) run.push_back(c[static_cast<std::size_t>(k)]);
            c[static_cast<std::size_t>(k)].tag = -1;
            if (k == last || static_cast<int>(run.size()) >= n) break;
        }
        if (!run.empty()) runs.push_back(std::move(run));
    }
    for (const std::vector<pocket_element>& run : runs) {
        g_pocket_state.pocket_output.new_pass = 1;
        // Every run starts from the same situation: the node counts as new and has just the given
        // inner rings linked to it. Without this a later run would meet the state and the links
        // the previous traversal left.
        pocket_tree_set_state(node, tree_state_new);
        pocket_tree_clear_parents(node);
        for (int k = 0; k < count; ++k) (void)pocket_tree_link(inner[k], node);
        if (pocket_tree_set_contour(node, run.data(), static_cast<int>(run.size())) != 1) return -1;
        (void)pocket_traverse_outside_in(node, s, traverse_select_stock);
        for (int k = 0; k < count; ++k) (void)pocket_tree_unlink_child(inner[k], node);
    }
    stock_cut_open_runs(ring);
    return 1;
}

// Tests whether the contour's start point lies on an INPUT contour within a small tolerance. With
// filleted corners, a contour that has more than one element and at least one line is judged by
// the start of its second element instead.
int contour_starts_on_input(const pocket_element* e, int n) {
    if (e == nullptr || n <= 0) return 0;
    pt2 p = elem_start(e[0]);
    if (g_pocket_state.pocket_fillet_corners != 0 && n > 1) {
        for (int i = 0; i < n; ++i) {
            if (elem_is_line(e[i])) {
                p = elem_start(e[1]);
                break;
            }
        }
    }
    const int m = layer_count("INPUT");
    std::vector<pocket_element> c;
    for (int i = 0; i < m; ++i) {
        layer_entry h{};
        if (layer_get_header("INPUT", &h, i) < 0 || h.count <= 0) continue;
        c.resize(static_cast<std::size_t>(h.count));
        (void)layer_get("INPUT", c.data(), &h, i);
        if (pt_contour_min_dist(p, c.data(), h.count) < stock_on_input_factor * g_pocket_state.pocket_epsilon)
            return 1;
    }
    return 0;
}

// Turns every ring if all is nonzero, otherwise only those starting on an input contour; the rest
// keep their direction.
void tree_reverse_input_starting(int all) {
    const int n = pocket_tree_node_count();
    for (int v = 0; v < n; ++v) {
        std::vector<pocket_element> e = tree_contour(v);
        if (e.empty()) continue;
        const int m = static_cast<int>(e.size());
        if (all == 0 && contour_starts_on_input(e.data(), m) == 0) continue;
        contour_reverse(e.data(), m);
        (void)pocket_tree_set_contour(v, e.data(), m);
    }
}

// Adds MAIN's first entry to the tree and returns what pocket_tree_add_contour gives, or -1 if the
// entry is missing, empty or larger than the work buffers.
int tree_add_outline() {
    layer_entry h{};
    if (layer_get_header("MAIN", &h, 0) < 0 || h.count <= 0 || h.count > pocket_work_max) return -1;
    std::vector<pocket_element> e(static_cast<std::size_t>(h.count));
    (void)layer_get("MAIN", e.data(), &h, 0);
    return pocket_tree_add_contour(e.data(), &h, 0);
}

// Works in two stages. Each ring with an open edge first serves as the way in to its neighbouring
// rings and then has its own runs cut. What is still uncut afterwards is entered by plunging,
// starting from the deepest ring, unless plunging is forbidden.
int stock_cut_tree(double s, double d0, const int* open_list, int n, int ring_result) {
    pocket_state& ks = g_pocket_state;
    pocket_state& ss = g_pocket_state;
    int result = ring_result;
    ks.pocket_reversed_on = 1;
    // The open contours need their -1 tags back first, because stock_next_open_node finds its
    // nodes by that tag.
    if (open_list != nullptr && n > 0 && pocket_tree_node_count() > 0) tree_mark_open_contours(open_list, n);
    tree_reverse_input_starting(0);
    if (ss.pocket_open_mode != 0) (void)pocket_tree_link(1, 0);
    const double r_tool = ks.pocket_tool_radius;
    for (int v = stock_next_open_node(); v >= 0; v = stock_next_open_node()) {
        (void)tree_claim_connectors(v);
        int inner_n = 0;
        const mem_owner<int> inner(tree_detach_children(v, &inner_n));
        const pocket_tree_node* t = pocket_tree_node_at(v);
        // The way leads to the inner rings if the node has parents and otherwise to its children.
        // The flag also decides the reach, the wall check and whether a single cut is possible.
        const bool has_inner = t->parent_count > 0;
        for (int i = 1; i <= (has_inner ? t->parent_count : t->child_count); ++i) {
            const int c = has_inner ? pocket_tree_parent(v, i) : pocket_tree_child(v, i);
            if (pocket_tree_flag(c) == tree_state_done) continue;
            if (has_inner && ss.pocket_allow_single_cut != 0 && stock_single_cut_ring(c, v, d0 + s) == 1) {
                result = 1;
                break;
            }
            // An inner ring next to the open edge can lie a tool radius and allowance further off
            // than the step. With d0 = 5.5 and s = 6 the reach is 11.5, otherwise 6; the second
            // attempt adds s, giving 17.5 or 12.
            const double reach = has_inner ? d0 + s : s;
            pt2 q{};
            pt2 r{};
            int e = stock_find_entry(&q, &r, reach, has_inner ? 1 : 0, c, v);
            if (e < 0) e = stock_find_entry(&q, &r, reach + s, has_inner ? 1 : 0, c, v);
            // Starts the link a tenth of the tool radius further from the ring, 0.5 for radius 5.
            // If no entry was found, the moved point isn't used, as the next line skips the ring.
            if (ss.pocket_open_mode != 0) pt_push_away(&q, r, 0.1 * r_tool);
            if (e < 0 || tree_contour_start_at(c, e, r) != 1) continue;  // left for the final sweep
            ss.pocket_output.new_pass = 1;
            int tr = 0;
            if (has_inner && ks.pocket_open_inside_out != 0) {
                ks.pocket_start_point = q;
                // tree_contour_start_at has just made r the start of the ring, so the position is
                // element 1. The default traversal outputs the link from q itself when the start
                // switch is set, which is why stock_emit_link is called only in the other branch.
                ks.pocket_start_position = {1, r};
                ks.pocket_start_node = c;
                ks.pocket_start_switch = 1;
                ks.pocket_reversed_on = 0;
                stock_outin_switch_set(0);
                tree_reverse_others(c);
                tr = pocket_traverse_default(c, s, 0);
                ks.pocket_reversed_on = 1;
                ks.pocket_start_switch = 0;
            } else {
                (void)stock_emit_link(r, q);
                tr = pocket_traverse_outside_in(c, s, traverse_select_stock);
            }
            // The result is that of the latest traversal. A failure ends the work on this node's
            // neighbours but not the outer loop.
            result = tr;
            if (tr < 0) {
                report(stock_error_setup);
                break;
            }
        }
        // In open pocket mode the walls are islands with rings of their own, so no wall runs are
        // cut from this ring.
        if (ss.pocket_open_mode == 0) (void)stock_cut_ring_runs(v, s, inner.get(), inner_n);
        pocket_tree_set_state(v, tree_state_done);
    }
    ks.pocket_reversed_on = 0;
    if (ks.pocket_no_plunge != 0) {
        pocket_report_error(3298);  // no message: rings out of reach of the open edges stay uncut
        return result;
    }
    // These rings have no prepared entry, so the start switch is cleared and each is turned to
    // begin in the middle of its longest line.
    for (int v = pocket_tree_pick_deepest(); v >= 0; v = pocket_tree_pick_deepest()) {
        ks.pocket_start_switch = 0;
        ss.pocket_output.new_pass = 1;
        tree_start_longest_line_middle(v);
        const int tr = pocket_traverse_default(v, s, 0);
        result = tr;
        if (tr < 0) {
            report(stock_error_setup);
            break;
        }
        // The ring is marked done even if the traversal didn't do so, since a ring left in another
        // state could be picked again and keep the loop running.
        if (pocket_tree_flag(v) != tree_state_done) pocket_tree_set_flag(v, tree_state_done);
    }
    return result;
}

}  // namespace tarnwick
