// Ring cutting, position order and ring links (see ring_step.h). Elements leave through the
// pocket element output; a link that is too long, or crosses INPUT, becomes a new pass.
#include "pocket/strategy/ring_step.h"

#include <cmath>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "pocket/kernel/contour_clean.h"
#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/strategy/link_arcs.h"
#include "pocket/strategy/pocket_output.h"
#include "pocket/strategy/pocket_plunge.h"

namespace tarnwick {

namespace {

constexpr double link_same_point = 0.0001;

double pt_dist(pt2 a, pt2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Both link functions return 0 while this flag is set, so once a new pass is pending no link line
// is drawn into the pass that is ending.
void start_new_pass_pending() {
    g_pocket_state.pocket_output.new_pass = 1;
    ramp_flush();
}

// A position whose point is its element's end moves to the start of the next element.
contour_pos wrap_forward(contour_pos p, const pocket_element* c, int n) {
    // Gives a joint between two elements a single form: with n = 4, the end of element 4 becomes
    // the start of element 1. position_order compares element numbers as well as points, so
    // without this one place could count as two.
    if (p.elem >= 1 && p.elem <= n && pt2_equal(p.p, elem_end(c[p.elem - 1]))) {
        p.elem += 1;
        if (p.elem > n) p.elem = 1;
    }
    return p;
}

}  // namespace

// Answers 0 when an open element is replaced by a pending new pass. ring_cut_segment ignores the
// answer, so its count includes the open elements it passed over.
int pocket_output_element_checked(const pocket_element* e) {
    if (g_pocket_state.pocket_stock_movement == 1 &&
        (g_pocket_state.pocket_stock_mode || g_pocket_state.pocket_contour_pass) && e->tag < 0) {
        start_new_pass_pending();
        return 0;
    }
    (void)pocket_output_element(e);
    return 1;
}

// Goes forward along the ring from r and answers 1 when p1 is reached first, -1 when p2 is, and 0
// when both are the same place or a position does not resolve to an element of c. A position
// exactly on r counts as a full lap away, so it comes last.
int position_order(int mode, const contour_pos* p1in, const contour_pos* p2in,
                   const pocket_element* c, int n, const contour_pos* rin) {
    (void)mode;  // every caller orders along the ring with wrapping (mode 2)
    const bool wrap = !(g_pocket_state.pocket_moves.stock_outin && !pt2_equal(elem_start(c[0]), elem_end(c[n - 1])));
    if (p1in->elem == p2in->elem && (p1in->elem <= 0 || pt2_equal(p1in->p, p2in->p))) return 0;
    contour_pos p1{}, p2{}, r{};
    (void)contour_ref_point(p1in, c, n, &p1);
    (void)contour_ref_point(p2in, c, n, &p2);
    (void)contour_ref_point(rin, c, n, &r);
    if (wrap) {
        p1 = wrap_forward(p1, c, n);
        p2 = wrap_forward(p2, c, n);
        r = wrap_forward(r, c, n);
    }
    if (p1.elem < 1 || p1.elem > n || p2.elem < 1 || p2.elem > n || r.elem < 1 || r.elem > n)
        return 0;
    if (p1.elem == p2.elem && pt2_equal(p1.p, p2.p)) return 0;
    if (r.elem == p1.elem && pt2_equal(r.p, p1.p)) return -1;
    if (r.elem == p2.elem && pt2_equal(r.p, p2.p)) return 1;
    pocket_element from_r = c[r.elem - 1];
    elem_put_start(from_r, r.p);
    const bool f1 = r.elem == p1.elem && pt_on_elem(p1.p, &from_r);
    const bool f2 = r.elem == p2.elem && pt_on_elem(p2.p, &from_r);
    if (f1 && !f2) return 1;
    if (f2 && !f1) return -1;
    if (p1.elem == p2.elem) return elem_point_order(&c[p1.elem - 1], p1.p, p2.p) <= 0 ? -1 : 1;
    // An element that is not ahead of r is reached after the wrap, so n is added. With n = 6 and r
    // on element 4, p1 on element 5 stays 5 and p2 on element 2 becomes 8, which gives 1.
    const int u1 = p1.elem > r.elem ? p1.elem : p1.elem + n;
    const int u2 = p2.elem > r.elem ? p2.elem : p2.elem + n;
    return u1 < u2 ? 1 : -1;
}

int ring_cut_segment(const ring_entry* entry, const pocket_element* c, int n) {
    if (entry == nullptr || c == nullptr || n <= 0) return 0;
    const int closed = contour_is_closed(c, n);
    contour_pos from{}, to{};
    (void)contour_ref_point(&entry->from, c, n, &from);
    (void)contour_ref_point(&entry->to, c, n, &to);
    if (from.elem < 1 || from.elem > n || to.elem < 1 || to.elem > n) return 0;
    bool full = false;
    // With from as its own reference, 0 means that both ends coincide. That stands for a whole
    // lap, unless the node is already done or, outside-in, the ring is entirely open and is marked
    // done without output.
    if (position_order(2, &entry->from, &entry->to, c, n, &entry->from) == 0) {
        if (pocket_tree_flag(entry->node) == tree_state_done) return 0;
        if (g_pocket_state.pocket_moves.stock_outin && contour_all_open(c, n)) {
            pocket_tree_set_flag(entry->node, tree_state_done);
            return 0;
        }
        full = true;
    }
    int d = from.elem - 1;
    // Moves the start off an element's end and the stop off an element's start, so that no
    // zero-length piece is output. With n = 4, a start at the end of element 4 gives d = 0, and a
    // stop at the start of element 1 gives e = 3.
    if (pt2_equal(from.p, elem_end(c[d]))) d = d + 1 < n ? d + 1 : 0;
    int e = to.elem - 1;
    if (pt2_equal(to.p, elem_start(c[e]))) e = e > 0 ? e - 1 : n - 1;
    pocket_element piece = c[d];
    elem_put_start(piece, from.p);
    ramp_prepare(from.p);
    // One trimmed element is enough when the stop lies ahead of the start on it. A full lap must
    // not end here: with n = 4 and both ends inside element 2, it outputs the rest of 2, then 3,
    // 4, 1 and the front of 2, five pieces.
    if (!full && d == e && pt_on_elem(to.p, &piece)) {
        elem_put_end(piece, to.p);
        (void)pocket_output_element_checked(&piece);
        return 1;
    }
    (void)pocket_output_element_checked(&piece);
    int handled = 1;
    auto cut_to_end = [&](int last) {
        pocket_element tail = c[last];
        elem_put_end(tail, to.p);
        (void)pocket_output_element_checked(&tail);
        ++handled;
    };
    if (d < e) {
        for (int i = d + 1; i < e; ++i, ++handled) (void)pocket_output_element_checked(&c[i]);
        cut_to_end(e);
    } else {
        for (int i = d + 1; i < n; ++i, ++handled) (void)pocket_output_element_checked(&c[i]);
        if (closed) {
            for (int i = 0; i < e; ++i, ++handled) (void)pocket_output_element_checked(&c[i]);
            cut_to_end(e);
        }
    }
    return handled;
}

int segment_clear_of_input(const pocket_element* line) {
    const mem_owner<pocket_element> work(capacity_alloc<pocket_element>(pocket_work_max));
    if (!work) return 1;
    const int contours = layer_count("INPUT");
    for (int i = 0; i < contours; ++i) {
        layer_entry header{};
        if (layer_get("INPUT", work.get(), &header, i) < 0 || header.count <= 0) continue;
        pocket_crossing hits[2]{};
        // More crossings than the two slots hold (-1) also means two or more.
        const int k = contour_intersect(line, 1, work.get(), header.count, hits, 2);
        if (k < 0 || k >= 2) return 0;
    }
    return 1;
}

int ring_link_straight(pt2 a, pt2 b, double x) {
    if (g_pocket_state.pocket_output.new_pass) return 0;
    const double d = pt_dist(a, b);
    const pocket_element line = elem_make_line(a.x, a.y, b.x, b.y, 0);
    // With x = 4 and a small epsilon, a gap of 1.5 is linked untested, a gap of 6 only if the line
    // crosses no INPUT contour twice, and a gap of 9 starts a new pass.
    if (d > 2.0 * x + g_pocket_state.pocket_epsilon || (d > 0.5 * x && !segment_clear_of_input(&line))) {
        start_new_pass_pending();
        return 0;
    }
    (void)pocket_output_element(&line);
    return 1;
}

int ring_link_arcs(pt2 a, pt2 ta, pt2 b, pt2 tb, double r, double x) {
    if (g_pocket_state.pocket_output.new_pass) return 0;
    if (pt_dist(a, b) > 2.0 * x + g_pocket_state.pocket_epsilon) {
        start_new_pass_pending();
        return 0;
    }
    // Without the link buffer the rings are joined by the straight link.
    const mem_owner<pocket_element> buffer(capacity_alloc<pocket_element>(ring_link_buffer_max));
    if (!buffer) return ring_link_straight(a, b, x);
    const int k = link_arc_build(a, ta, b, tb, r, buffer.get());
    if (k < 0) return ring_link_straight(a, b, x);
    for (int i = 0; i < k; ++i) (void)pocket_output_element(&buffer.get()[i]);
    return 1;
}

}  // namespace tarnwick
