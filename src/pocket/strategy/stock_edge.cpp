// Open and cutting runs on a ring and the moves of link positions to the stock edge.
#include "pocket/strategy/stock_edge.h"

#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/strategy/stock_rings.h"

namespace tarnwick {

namespace {

bool is_open(const pocket_element& e) { return e.tag < 0; }

template <class Pred>
int scan_forward(const pocket_element* c, int n, int s, Pred pred) {
    if (c == nullptr || n <= 0 || s < 0 || s >= n) return -1;
    for (int k = 0; k < n; ++k) {
        const int i = (s + k) % n;
        if (pred(c[i])) return i;
    }
    return -1;
}

template <class Pred>
int scan_backward(const pocket_element* c, int n, int s, Pred pred) {
    if (c == nullptr || n <= 0 || s < 0 || s >= n) return -1;
    for (int k = 0; k < n; ++k) {
        // k stays below n, so adding n keeps the sum positive and the remainder is a valid index:
        // n = 5, s = 1 and k = 3 give 3.
        const int i = (s - k + n) % n;
        if (pred(c[i])) return i;
    }
    return -1;
}

// The resolved position; false when its element lies outside the contour.
bool resolve(const pocket_element* c, int n, const contour_pos* pos, contour_pos* out) {
    if (c == nullptr || n <= 0 || pos == nullptr) return false;
    (void)contour_ref_point(pos, c, n, out);
    // The range check replaces the ignored return value of contour_ref_point. out may be
    // overwritten even when the answer is false, so callers pass a local position.
    return out->elem >= 1 && out->elem <= n;
}

}  // namespace

int next_open_element(const pocket_element* c, int n, int s) {
    return scan_forward(c, n, s, [](const pocket_element& e) { return is_open(e); });
}

int next_cut_element(const pocket_element* c, int n, int s) {
    return scan_forward(c, n, s, [](const pocket_element& e) { return !is_open(e); });
}

int prev_open_element(const pocket_element* c, int n, int s) {
    return scan_backward(c, n, s, [](const pocket_element& e) { return is_open(e); });
}

int prev_cut_element(const pocket_element* c, int n, int s) {
    return scan_backward(c, n, s, [](const pocket_element& e) { return !is_open(e); });
}

int position_at_cut_start(const pocket_element* c, int n, const contour_pos* pos) {
    contour_pos p{};
    if (!resolve(c, n, pos, &p)) return 0;
    const int b = p.elem - 1;
    // Element 1 follows the last one, so a cutting run that begins at the contour's first element
    // is recognised too. On a one-element contour both indices are equal and the answer is 0.
    const int before = b == 0 ? n - 1 : b - 1;
    return !is_open(c[b]) && is_open(c[before]) && pt2_equal(p.p, elem_start(c[b])) != 0 ? 1 : 0;
}

int position_to_prev_cut_end(const pocket_element* c, int n, const contour_pos* pos, contour_pos* out) {
    contour_pos p{};
    if (!resolve(c, n, pos, &p)) return -1;
    const int before = p.elem == 1 ? n - 1 : p.elem - 2;
    const int u = prev_cut_element(c, n, before);
    if (u < 0) return -1;
    *out = {u + 1, elem_end(c[u])};
    return 1;
}

int leave_point_to_stock_edge(const pocket_element* c, int n, const contour_pos* pos, contour_pos* out) {
    contour_pos p{};
    if (!resolve(c, n, pos, &p)) return -1;
    if (position_at_cut_start(c, n, &p) != 0) {
        *out = p;
        return 1;
    }
    // Take a ring cut, cut, open, open, cut. From element 1, u is 0 and q is 2, so the leave point
    // is the start of element 3. From the open element 3, u is 4 and the second scan wraps to the
    // same q. A ring lacking either kind gives -1.
    const int u = next_cut_element(c, n, p.elem - 1);
    const int q = u < 0 ? -1 : next_open_element(c, n, u);
    if (q < 0) return -1;
    *out = {q + 1, elem_start(c[q])};
    return 1;
}

int entry_point_to_stock_edge(const pocket_element* c, int n, const contour_pos* pos, contour_pos* out) {
    contour_pos p{};
    if (!resolve(c, n, pos, &p)) return -1;
    // On the ring cut, cut, open, open, cut, an entry in element 2 gives u = 1. The scan back
    // passes 0 and 4 to the open index 3, so the entry becomes the start of element 5, where the
    // run begins.
    const int u = prev_cut_element(c, n, p.elem - 1);
    const int q = u < 0 ? -1 : prev_open_element(c, n, u);
    if (q < 0) return -1;
    const int e = q == n - 1 ? 0 : q + 1;
    *out = {e + 1, elem_start(c[e])};
    return 1;
}

bool stock_rapid_moves() {
    return g_pocket_state.pocket_stock_mode != 0 && g_pocket_state.pocket_stock_movement == 1;
}

void stock_edge_link_move(const pocket_element* c, int n, const pocket_element* c2, int m,
                          contour_pos* leave, contour_pos* entry) {
    if (contour_has_open_element(c2, m) != 0) {
        contour_pos lv{};
        contour_pos en{};
        if (leave_point_to_stock_edge(c, n, leave, &lv) == 1) *leave = lv;
        if (entry_point_to_stock_edge(c2, m, entry, &en) == 1) *entry = en;
        return;
    }
    if (position_at_cut_start(c, n, leave) == 0) return;
    contour_pos lv{};
    if (position_to_prev_cut_end(c, n, leave, &lv) != 1) return;
    pt2 near{};
    int index = -1;
    (void)pt_contour_nearest(lv.p, c2, m, &near, &index);
    // Both positions are written only once the nearest point is known, because a moved leave point
    // with the old entry would not form a pair.
    if (index < 0) return;
    *leave = lv;
    *entry = {index + 1, near};
}

}  // namespace tarnwick
