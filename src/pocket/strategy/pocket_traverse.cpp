// Default ring traversal, its next-ring selection and the ring step (see pocket_traverse.h).
// The contours of the current and the next ring are read into the kernel's two work arrays; the
// link searches record their near-equal candidates in the traversal's three work blocks.
#include "pocket/strategy/pocket_traverse.h"

#include <cmath>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "pocket/kernel/contour_dist.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/kernel/ring_link.h"
#include "pocket/strategy/link_arcs.h"
#include "pocket/strategy/pocket_output.h"
#include "pocket/strategy/pocket_plunge.h"
#include "pocket/strategy/ring_step.h"
#include "pocket/strategy/stock_edge.h"
#include "pocket/strategy/stock_rings.h"
#include "pocket/strategy/tree_passes.h"

namespace tarnwick {

namespace {

constexpr double ring_travel_bound_start = 100000.0;
// Link ends closer together than this are joined by a straight link, without trying arcs.
constexpr double ring_link_same_point = 0.0001;

int state_of(int node) { return pocket_tree_flag(node); }

// In the tree, outer rings are the child links and inner rings the parent links, both numbered
// from 1. A node without a record counts as having none, so loops over its links do nothing.
int outer_count(int node) {
    const pocket_tree_node* rec = pocket_tree_node_at(node);
    return rec == nullptr ? 0 : rec->child_count;
}

int inner_count(int node) {
    const pocket_tree_node* rec = pocket_tree_node_at(node);
    return rec == nullptr ? 0 : rec->parent_count;
}

// The node's contour into buf (room for pocket_work_max); its count, or -1.
int read_ring(int node, pocket_element* buf) {
    const pocket_tree_node* rec = pocket_tree_node_at(node);
    // The count is checked before anything is read, since a longer contour would overrun the fixed
    // work arrays.
    if (rec == nullptr || rec->count <= 0 || rec->count > pocket_work_max) return -1;
    return pocket_tree_read_contour(node, buf);
}

constexpr contour_pos no_target{0, {0.0, 0.0}};

// Makes the traversal's candidate store visible to elem_contour_nearest while it exists.
struct candidate_store_scope {
    explicit candidate_store_scope(ring_candidate_store* s) { g_pocket_state.work.ring_candidates = s; }
    // The pointer is cleared, not restored to an earlier store, so two of these scopes must not be
    // nested.
    ~candidate_store_scope() { g_pocket_state.work.ring_candidates = nullptr; }
    candidate_store_scope(const candidate_store_scope&) = delete;
    candidate_store_scope& operator=(const candidate_store_scope&) = delete;
};

}  // namespace

// Every push drops the cached answer of stack_all_done, because the new visit may belong to an
// unfinished ring.
int ring_stack_push(const elem_visit* rec) {
    const int r = elem_stack_push(rec);
    g_pocket_state.stack_done_cache = 0;
    if (r < 0) {
        // The visit stack is full: this part of the ring is left uncut, so say so.
        pocket_report_error(3020);
        return -1;
    }
    return r;
}

// Returns the index of the position met first when walking the ring from ref. A negative
// position_order means that its second position comes before its first. Entries with elem -2 are
// placeholders without a position and are passed over; on a tie the lower index stays, and index 0
// is returned when no entry qualifies.
int candidate_first_along_ring(const pocket_element* c, int n, const contour_pos* ref,
                               const contour_pos* positions, int k) {
    int best = 0;
    for (int q = 0; q < k; ++q) {
        if (positions[q].elem != -2) {
            best = q;
            break;
        }
    }
    for (int q = 0; q < k; ++q) {
        if (q == best || positions[q].elem == -2) continue;
        if (position_order(2, &positions[best], &positions[q], c, n, ref) < 0) best = q;
    }
    return best;
}

// Tells whether a candidate other than the preferred outer ring justifies going on instead of
// stepping back. One without inner rings does. Otherwise its inner rings are examined, leaving out
// the current ring and those with at most one outer ring: the candidate qualifies if one of them
// is new and has no preferred outer ring, or if all of them are done. A candidate whose only inner
// ring is the current one therefore qualifies.
int candidates_allow_forward(const int* nodes, int k, int current) {
    const int po = pocket_tree_outer_child(current);
    for (int i = 0; i < k; ++i) {
        const int b = nodes[i];
        if (b == po) continue;
        const int inner = inner_count(b);
        if (inner == 0) return 1;
        bool all_done = true;
        for (int j = 1; j <= inner; ++j) {
            const int c = pocket_tree_parent(b, j);
            if (c == current || outer_count(c) <= 1) continue;
            if (pocket_tree_outer_child(c) < 0 && state_of(c) == tree_state_new) return 1;
            if (state_of(c) != tree_state_done) all_done = false;
        }
        if (all_done) return 1;
    }
    return 0;
}

// Refuses an outer ring while another of its inner rings is still new and has a say in the order.
// Such a ring has more than one outer ring, and among them the current ring's preferred one or one
// with outer rings of its own. Form 0 also refuses the preferred ring itself, while form 1 lets it
// be tested.
int outer_link_admissible(int outer, int current, int form) {
    const int po = pocket_tree_outer_child(current);
    if (form == 0 && outer == po) return 0;
    const int inner = inner_count(outer);
    for (int j = 1; j <= inner; ++j) {
        const int b = pocket_tree_parent(outer, j);
        if (b == current || outer_count(b) <= 1) continue;
        bool decides = false;
        for (int i = 1; i <= outer_count(b) && !decides; ++i) {
            const int o = pocket_tree_child(b, i);
            decides = o == po || outer_count(o) > 0;
        }
        if (decides && state_of(b) == tree_state_new) return 0;
    }
    return 1;
}

// Answers 1 only if node and the stacked rings are done together with their direct inner and outer
// neighbours. An empty stack gives 0 unless the cache is set. A positive answer is cached until
// the next push; pops leave it valid because they only remove rings.
int stack_all_done(int node) {
    if (g_pocket_state.stack_done_cache != 0) return 1;
    if (elem_stack_size() == 0) return 0;
    auto done_with_links = [](int v) {
        if (state_of(v) != tree_state_done) return false;
        for (int j = 1; j <= inner_count(v); ++j)
            if (state_of(pocket_tree_parent(v, j)) != tree_state_done) return false;
        for (int j = 1; j <= outer_count(v); ++j)
            if (state_of(pocket_tree_child(v, j)) != tree_state_done) return false;
        return true;
    };
    elem_visit rec{};
    for (int depth = 0; elem_stack_at(depth, &rec) != 0; ++depth) {
        // The record at depth 0 is judged by the node passed in, not by its own node.
        if (!done_with_links(depth == 0 ? node : rec.node)) return 0;
    }
    g_pocket_state.stack_done_cache = 1;
    return 1;
}

// With a real ring as except and no start switch the answer is 1 without looking at the links.
// Passing -1 forces the check over all inner rings.
int inner_links_started(int node, int except) {
    if (except >= 0 && g_pocket_state.pocket_start_switch == 0) return 1;
    for (int j = 1; j <= inner_count(node); ++j) {
        const int b = pocket_tree_parent(node, j);
        if (b != except && state_of(b) == tree_state_new) return 0;
    }
    return 1;
}

// The end is reached unless leave lies before e->to, measured from e->from. A back step leaves at
// e->to itself, so it always counts as reached.
int ring_end_reached(const elem_visit* e, const contour_pos* leave, const pocket_element* c, int n,
                     int next) {
    (void)next;
    if (state_of(e->node) == tree_state_done) return 1;
    return position_order(2, &e->to, leave, c, n, &e->from) == -1 ? 0 : 1;
}

// For elem above 0 the points must agree as well; for 0 and below the element number alone
// decides.
int candidate_matching_position(const contour_pos* p, const contour_pos* positions, int k,
                                const pocket_element* c, int n) {
    (void)c;
    (void)n;
    for (int i = 0; i < k; ++i) {
        if (positions[i].elem != p->elem) continue;
        if (p->elem <= 0 || pt2_equal(positions[i].p, p->p)) return i;
    }
    return -1;
}

// Picks the ring to visit after e, in a fixed order: new inner rings first, then a step back to
// the ring on top of the stack, then outer rings. On return c holds the current ring and, unless
// the answer is ring done or failed, c2 holds the chosen one, with leave on c and entry on c2. The
// tree flags and the stack are only read here; ring_step_output changes them.
int default_next_node(const elem_visit* e, double x, pocket_element* c, int* n, contour_pos* leave,
                      contour_pos* entry, pocket_element* c2, int* m, int* next) {
    const int j = e->node;
    const int nc = read_ring(j, c);
    if (nc < 0) return ring_answer_failed;
    *n = nc;
    ring_select_set& cand = g_pocket_state.work.ring_select;
    cand.count = 0;

    // Inner rings: each success lowers the travel bound, so a later ring must be reached sooner.
    double bound = ring_travel_bound_start;
    for (int i = 1; i <= inner_count(j); ++i) {
        const int p = pocket_tree_parent(j, i);
        if (state_of(p) != tree_state_new) continue;
        const int mp = read_ring(p, c2);
        if (mp < 0) return ring_answer_failed;
        contour_pos lv{}, en{};
        int r = link_search_shortest(c, nc, c2, mp, &e->from, &no_target, x, &lv, &en, &bound);
        if (r != 1) {
            // No link within x was found, so the search is repeated with the true smallest
            // distance between the two contours.
            const double d = contour_contour_min_dist(c, nc, c2, mp);
            r = link_search_shortest(c, nc, c2, mp, &e->from, &no_target, d, &lv, &en, &bound);
        }
        if (r == 1) cand.add(p, lv, en);
    }
    if (cand.count > 0) {
        const int k = cand.count == 1 ? 0
                                      : candidate_first_along_ring(c, nc, &e->from, cand.leave,
                                                                   cand.count);
        // The search loop used c2 as scratch and left the last ring read in it, so the chosen ring
        // is read again to match *next and *m.
        const int mk = read_ring(cand.node[k], c2);
        if (mk < 0) return ring_answer_failed;
        *m = mk;
        *leave = cand.leave[k];
        *entry = cand.entry[k];
        *next = cand.node[k];
        return ring_answer_inner;
    }

    // Outer rings; the preferred one is searched only when it is chosen.
    const int po = pocket_tree_outer_child(j);
    // The preferred ring goes in first, at index 0, with elem -2 as a marker that its link
    // positions are not known yet.
    if (po >= 0 && state_of(po) == tree_state_new)
        cand.add(po, {-2, {0.0, 0.0}}, {-2, {0.0, 0.0}});
    for (int i = 1; i <= outer_count(j); ++i) {
        const int r = pocket_tree_child(j, i);
        if (r == po) continue;
        if (g_pocket_state.pocket_stock_mode == 0 && outer_link_admissible(r, j, 0) == 0) continue;
        if (state_of(r) != tree_state_new) continue;
        const int mr = read_ring(r, c2);
        if (mr < 0) return ring_answer_failed;
        contour_pos lv{}, en{};
        if (link_search_outer(c, nc, c2, mr, r, e, &e->from, x, &lv, &en) == 0) {
            const double d = contour_contour_min_dist(c, nc, c2, mr);
            if (link_search_outer(c, nc, c2, mr, r, e, &e->from, d, &lv, &en) == 0) continue;
        }
        if (stock_rapid_moves()) stock_edge_link_move(c, nc, c2, mr, &lv, &en);
        cand.add(r, lv, en);
    }

    // Back-step test: return to the ring on top of the stack unless going on is allowed.
    elem_visit top{};
    // The stack top is only looked at, not popped. The step back enters that ring where its
    // pending visit starts, and the main loop pops the visit later.
    if (elem_stack_top(&top) != 0) {
        const bool forward = candidates_allow_forward(cand.node, cand.count, j) != 0 ||
                             (po >= 0 && po != top.node && pocket_tree_min_leaf(j) != 0) ||
                             (g_pocket_state.pocket_start_switch != 0 && cand.count > 0 && po >= 0 &&
                              outer_link_admissible(po, j, 1) != 0);
        if (!forward) {
            *leave = e->to;
            *next = top.node;
            *entry = top.from;
            const int mt = read_ring(top.node, c2);
            if (mt < 0) return ring_answer_failed;
            *m = mt;
            return ring_answer_back;
        }
    }
    if (cand.count == 0) return ring_answer_ring_done;

    // The preferred ring is taken only when no other outer ring is left. Its placeholder is
    // replaced by a real link now, searched from the end of the visit, or from its start if the
    // ring is already done. A second try allows twice the distance before the step fails.
    if (cand.count == 1 && cand.node[0] == po) {
        const int mo = read_ring(po, c2);
        if (mo < 0) return ring_answer_failed;
        const contour_pos* from = state_of(j) == tree_state_done ? &e->from : &e->to;
        if (link_search_forward(c, nc, c2, mo, from, &no_target, x, leave, entry) == 0 &&
            link_search_forward(c, nc, c2, mo, from, &no_target, 2.0 * x, leave, entry) == 0)
            return ring_answer_failed;
        if (stock_rapid_moves() && contour_has_open_element(c2, mo) != 0)
            stock_edge_link_move(c, nc, c2, mo, leave, entry);
        *m = mo;
        *next = po;
        return ring_answer_outer;
    }
    // Skips the placeholder at index 0. With the preferred ring and two others, count is 3 and off
    // is 1, so indices 1 and 2 compete and off is added back to the result.
    const int off = cand.node[0] == po ? 1 : 0;
    const int k =
        off + candidate_first_along_ring(c, nc, &e->from, cand.leave + off, cand.count - off);
    const int mk = read_ring(cand.node[k], c2);
    if (mk < 0) return ring_answer_failed;
    *m = mk;
    *leave = cand.leave[k];
    *entry = cand.entry[k];
    *next = cand.node[k];
    return ring_answer_outer;
}

// Carries out the answer of default_next_node: cuts the current ring up to leave, stacks what
// remains of it, outputs the link and stacks the next ring. The remainder goes on the stack before
// the next ring, so the next ring is popped first and the remainder is resumed after it.
int ring_step_output(const elem_visit* e, int answer, const pocket_element* c, int n,
                     const contour_pos* leave, const contour_pos* entry, const pocket_element* c2,
                     int m, int next, double x) {
    const int j = e->node;
    if (answer == ring_answer_ring_done) {
        (void)ring_cut_segment(e, c, n);
        pocket_tree_set_flag(j, tree_state_done);
        return 1;
    }
    const elem_visit seg{j, e->from, *leave};
    // False when the visit would leave the ring right where it starts. For a plain inner answer
    // the cut is then skipped and the ring is left for later, unless the reversed mode is on.
    bool g = position_order(2, &e->from, leave, c, n, &e->from) != 0;
    bool cut = true;
    // The full visit is cut first; the cut up to leave below then follows it, ending where the
    // link begins.
    if (g && answer == ring_answer_inner_whole) (void)ring_cut_segment(e, c, n);
    if (!g) {
        if (g_pocket_state.pocket_reversed_on != 0) {
            g = true;
        } else if (answer == ring_answer_inner) {
            cut = false;
        }
    }
    int k = 0;
    bool push_rest = true;
    if (cut) {
        k = ring_cut_segment(&seg, c, n);
        if (g_pocket_state.pocket_force_inside != 0) pocket_end_zero_mark(j);
        const int po = pocket_tree_outer_child(j);
        bool h = ring_end_reached(e, leave, c, n, next) != 0;
        // Compares coordinates as well, because one point can be described by two different
        // positions, such as the end of one element and the start of the next.
        if (g_pocket_state.pocket_moves.stock_outin != 0) {
            contour_pos q{}, lv{};
            (void)contour_ref_point(&e->to, c, n, &q);
            (void)contour_ref_point(leave, c, n, &lv);
            if (pt2_equal(q.p, lv.p) != 0) h = true;
        }
        // A finished ring may still go back on the stack, so that its remaining neighbours get
        // their turn. It is dropped when the way leads to the preferred outer ring or back, or,
        // for a ring without outer rings, when inner_links_started finds nothing open.
        if (h) {
            pocket_tree_set_flag(j, tree_state_done);
            if (outer_count(j) > 0) {
                if (po == next || answer == ring_answer_back) push_rest = false;
            } else if (inner_links_started(j, next) != 0) {
                push_rest = false;
            }
        } else if (po == next && inner_links_started(j, -1) != 0) {
            const elem_visit around{j, *leave, *leave};
            (void)ring_cut_segment(&around, c, n);
            push_rest = false;
        }
        if (answer == ring_answer_inner_whole) {
            pocket_tree_set_flag(j, tree_state_done);
            push_rest = false;
        }
    }
    if ((k == 0 || !cut) && state_of(j) == tree_state_done) push_rest = false;
    if (push_rest) {
        const elem_visit rest{j, *leave, e->to};
        (void)ring_stack_push(&rest);  // a refusal is reported; the traversal goes on
    }

    contour_pos a{}, b{};
    (void)contour_ref_point(leave, c, n, &a);
    (void)contour_ref_point(entry, c2, m, &b);
    // In these modes the link is left out once the next ring and everything stacked are done, as
    // it would lead to no further cutting.
    const bool skip_link = (g_pocket_state.pocket_stock_mode != 0 ||
                            (g_pocket_state.pocket_moves.stock_outin != 0 && answer == ring_answer_back) ||
                            (g_pocket_state.pocket_reversed_on != 0 && answer == ring_answer_back)) &&
                           stack_all_done(next) != 0;
    if (!skip_link) {
        infeed_mark(1);
        pt2 ta{}, tb{};
        // The order matters: the tangent calls come last and fill ta and tb, so the arc branch is
        // reached only with both set.
        const bool straight = pt2_dist(a.p, b.p) < ring_link_same_point ||
                              std::fabs(g_pocket_state.pocket_infeed_radius) < pocket_eq_tol ||
                              elem_tangent_at_point(c, n, leave, 1, &ta) == 0 ||
                              elem_tangent_at_point(c2, m, entry, answer == ring_answer_back ? 1 : 0, &tb) == 0;
        if (straight) {
            (void)ring_link_straight(a.p, b.p, x);
        } else {
            (void)ring_link_arcs(a.p, ta, b.p, tb, g_pocket_state.pocket_infeed_radius, x);
        }
        infeed_mark(0);
    }
    // The visit of the ring returned to is already on the stack; pushing it again would process it
    // twice.
    if (answer == ring_answer_back) return 1;
    const elem_visit whole{next, *entry, *entry};
    (void)ring_stack_push(&whole);
    return 1;
}

// Runs the traversal as a loop over a stack of visits: each popped visit is answered by
// default_next_node and carried out by ring_step_output, which pushes new visits, until the stack
// is empty. Returns 1, or -1 when memory is short, the start node is out of range or a step fails.
int pocket_traverse_default(int a, double x, int single) {
    pocket_state& ks = g_pocket_state;
    elem_stack_reset();
    const mem_owner<pt2> points(capacity_alloc<pt2>(ring_candidates_max));
    const mem_owner<contour_pos> positions(capacity_alloc<contour_pos>(ring_candidates_max));
    const mem_owner<double> dists(capacity_alloc<double>(ring_candidates_max));
    if (!points || !positions || !dists) return -1;
    // The node a is checked even when the start switch replaces it with pocket_start_node below.
    if (a < 0 || a >= pocket_tree_node_count()) {
        pocket_report_error(3023);
        return -1;
    }
    ring_candidate_store store{points.get(), positions.get(), dists.get(), 0};
    // Declared after the blocks and the store, so it is destroyed first and the global pointer is
    // cleared before the memory is released.
    const candidate_store_scope scope(&store);

    elem_visit first{a, {0, {0.0, 0.0}}, {-1, {0.0, 0.0}}};
    if (ks.pocket_start_switch != 0) {
        first = {ks.pocket_start_node, ks.pocket_start_position, ks.pocket_start_position};
        // While collecting, the start move is not collected.
        if (g_pocket_state.pocket_output.collector_switch != 0)
            g_pocket_state.pocket_output.collector_first_pass = 1;
        (void)pocket_output_line(ks.pocket_start_point, ks.pocket_start_position.p);
    }
    (void)ring_stack_push(&first);
    g_pocket_state.stack_done_cache = 0;

    int previous = ring_answer_outer;
    elem_visit e{};
    // A failed step ends the traversal as a failure: the rings still on the stack stay uncut.
    int result = 1;
    while (elem_stack_pop(&e) != 0) {
        // A ring-done answer outputs no link to the next visit, so a buffered ramp is flushed and
        // the next cut starts as a new pass.
        if (previous == ring_answer_ring_done) {
            ramp_flush();
            g_pocket_state.pocket_output.new_pass = 1;
        }
        int n = 0, m = 0, next = -1;
        contour_pos leave{}, entry{};
        int answer = default_next_node(&e, x, g_pocket_state.work.pocket_elems_a, &n, &leave, &entry,
                                       g_pocket_state.work.pocket_elems_b, &m, &next);
        if (answer < 0) {
            pocket_report_error(3024);
            result = -1;
            break;
        }
        if (answer != ring_answer_inner) g_pocket_state.pocket_output.collector_first_pass = 0;
        // In single mode a ring is finished before moving inward: the changed answer makes
        // ring_step_output cut the whole visit, mark the ring done and stack no remainder.
        if (single != 0 && answer == ring_answer_inner) answer = ring_answer_inner_whole;
        if (ring_step_output(&e, answer, g_pocket_state.work.pocket_elems_a, n, &leave, &entry,
                             g_pocket_state.work.pocket_elems_b, m, next, x) < 0) {
            pocket_report_error(3020);
            result = -1;
            break;
        }
        previous = answer;
    }
    return result;
}

}  // namespace tarnwick
