// The open pocket strategy and the wall runs of contours with open edges.
#include "pocket/strategy/strategy_open.h"

#include <vector>

#include "pocket/kernel/contour_offset.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_switches.h"
#include "pocket/strategy/stock_rings.h"
#include "pocket/strategy/strategy_settings.h"
#include "pocket/strategy/strategy_stock.h"

namespace tarnwick {

namespace {

// Both ends count as part of the run, and last < first means that it wraps past the end of the
// array. With n = 8, first = 6 and last = 1 the length is 8 - 6 + 1 + 1 = 4, for elements 6, 7, 0
// and 1.
int run_length(int n, int first, int last) { return last >= first ? last - first + 1 : n - first + last + 1; }

}  // namespace

// The search starts afresh on every call, so the caller has to retag a run it has handled
// (contour_mark_run_done, or tag -1) or it gets the same run again.
int contour_next_wall_run(const pocket_element* e, int n, int* first, int* last) {
    if (e == nullptr || n <= 0 || first == nullptr || last == nullptr) return -1;
    int start = 0;
    if (e[0].tag < 0) {
        start = -1;
        for (int i = 0; i < n && start < 0; ++i) {
            if (e[i].tag >= 0) start = i;
        }
        if (start < 0) return -1;
    } else {
        // Element 0 is a wall here, so its run may have begun before the array's end. Walking back
        // from the last element finds that beginning: tags 0 0 -1 -1 0 give start = 4 and the
        // wrapped run 4..1. When every element is a wall the walk stops at 0 and the run is
        // 0..n-1.
        start = n - 1;
        while (start > 0 && e[start].tag >= 0) --start;
        if (e[start].tag < 0) ++start;
        if (start >= n) start = 0;
        if (start > 0) {
            // The run wraps: it ends with the leading stretch 0, 1, ...
            int end = 0;
            while (end + 1 < n && e[end + 1].tag >= 0) ++end;
            *first = start;
            *last = end;
            return 1;
        }
    }
    int end = start;
    while (end + 1 < n && e[end + 1].tag >= 0) ++end;
    *first = start;
    *last = end;
    return 1;
}

// The run is copied twice and the second copy reversed, which closes the path onto its own start
// without enclosing an area. That lets an open stretch of wall be stored as a closed contour.
int contour_run_there_and_back(pocket_element* out, const pocket_element* e, int n, int first,
                               int last) {
    if (out == nullptr || e == nullptr || n <= 0) return 0;
    const int len = run_length(n, first, last);
    for (int k = 0; k < len; ++k) out[k] = e[(first + k) % n];
    for (int k = 0; k < len; ++k) out[len + k] = out[k];
    contour_reverse(out + len, len);
    return 2 * len;
}

// The mark -2 is negative, so the run search passes over it, yet it differs from the -1 that
// has_tag is asked for when open edges are looked up.
void contour_mark_run_done(pocket_element* e, int n, int first, int last) {
    if (e == nullptr || n <= 0) return;
    const int len = run_length(n, first, last);
    for (int k = 0; k < len; ++k) e[(first + k) % n].tag = -2;
}

// Stops at the first entry that can't be read or inserted and returns -1; the entries copied
// before it stay in the target.
int layer_copy_all(const char* source, const char* target) {
    const int n = layer_count(source);
    std::vector<pocket_element> e;
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header(source, &h, i) < 0) return -1;
        e.resize(static_cast<std::size_t>(h.count > 0 ? h.count : 0));
        if (layer_get(source, e.data(), &h, i) < 0 || layer_insert(target, e.data(), &h, -1) == 0) return -1;
    }
    return 0;
}

// The new contours are gathered in TEMP and MAIN is cleared only once they are complete, so every
// -1 leaves MAIN untouched. TEMP may then remain, which is why it is freed before being opened.
int open_pocket_prepare(double d, const double* allowances, int orientation) {
    (void)orientation;
    (void)layer_free("TEMP");
    (void)layer_open("TEMP");
    layer_entry h0{};
    if (layer_get_header("MAIN", &h0, 0) < 0 || h0.count <= 0 || h0.count > pocket_work_max) return -1;
    (void)layer_get("MAIN", g_pocket_state.work.pocket_elems_a, &h0, 0);
    pocket_element* end = nullptr;
    const int pieces =
        contour_offset_retry(g_pocket_state.work.pocket_elems_a, h0.count, h0.left_side != 0 ? -1 : 1, d,
                             g_pocket_state.work.offset_work_buffer, &end, g_pocket_state.work.offset_piece_ptrs,
                             g_pocket_state.work.offset_piece_counts);
    if (pieces < 0) return -1;
    // One counter numbers the offset pieces and then the wall islands, so their groups don't
    // collide with each other: with 2 pieces the first island gets group 2. Contours without open
    // edges keep their own group.
    int id = 0;
    for (int k = 0; k < pieces; ++k, ++id) {
        layer_entry h = h0;
        h.count = g_pocket_state.work.offset_piece_counts[k];
        h.ccw = contour_orientation(g_pocket_state.work.offset_piece_ptrs[k], h.count) > 0 ? 1 : 0;
        h.group = static_cast<std::int16_t>(id);
        if (layer_insert("TEMP", g_pocket_state.work.offset_piece_ptrs[k], &h, -1) == 0) return -1;
    }
    const int mains = layer_count("MAIN");
    std::vector<pocket_element> e;
    std::vector<pocket_element> tb;
    // Entry 0 is visited too, because the walls of the open outline itself must also become
    // islands; its enlarged offset no longer shows where they were.
    for (int i = 0; i < mains; ++i) {
        layer_entry h{};
        if (layer_get_header("MAIN", &h, i) < 0) continue;
        e.resize(static_cast<std::size_t>(h.count > 0 ? h.count : 0));
        (void)layer_get("MAIN", e.data(), &h, i);
        bool open = false;
        for (const pocket_element& el : e) open = open || el.tag < 0;
        if (!open) {
            if (layer_insert("TEMP", e.data(), &h, -1) == 0) return -1;
            continue;
        }
        tb.resize(2 * e.size());
        int first = 0;
        int last = 0;
        // The run is marked in the local copy e after its island is stored, which is what ends
        // this loop.
        while (contour_next_wall_run(e.data(), h.count, &first, &last) == 1) {
            layer_entry t = h;
            t.count = contour_run_there_and_back(tb.data(), e.data(), h.count, first, last);
            t.group = static_cast<std::int16_t>(id++);
            t.ccw = contour_orientation(tb.data(), t.count) > 0 ? 1 : 0;
            if (layer_insert("TEMP", tb.data(), &t, -1) == 0) return -1;
            contour_mark_run_done(e.data(), h.count, first, last);
        }
    }
    (void)layer_clear("MAIN");
    (void)layer_copy_all("TEMP", "MAIN");  // a refused insertion stops the copy; MAIN keeps the rest
    const int n = layer_count("MAIN");
    // Entry 0 keeps its allowance. The caller passes pocket_contour_allowances itself as
    // allowances, so leaving index 0 alone also keeps the value being copied intact.
    for (int i = 1; i < n && i < pocket_allowances_max && allowances != nullptr; ++i) {
        g_pocket_state.pocket_contour_allowances[i] = allowances[0];
    }
    (void)layer_free("TEMP");
    return 0;
}

// With an open edge in MAIN the pocket is prepared and cut by the stock strategy. Otherwise the
// contours and the orientation are both turned round for the default generation, and the three
// switches saved at the top are put back afterwards.
int pocket_open_pocket() {
    pocket_state& ks = g_pocket_state;
    const int stock_outin = ks.pocket_stock_outin_on;
    const int open_pocket = ks.pocket_open_pocket_on;
    const int reversed = ks.pocket_reversed_on;
    g_pocket_state.pocket_open_mode = 1;
    ks.pocket_start_given = 0;
    ks.pocket_start_switch = 0;
    if (main_has_open_edge() != 0) {
        // A failed outline offset leaves MAIN as it was; the stock strategy cuts it so.
        (void)open_pocket_prepare(ks.pocket_tool_radius + ks.pocket_overlap, ks.pocket_contour_allowances,
                                  g_pocket_state.pocket_moves.orientation);
        return pocket_stock_outin();
    }
    g_pocket_state.pocket_open_mode = 0;
    ks.pocket_open_pocket_on = 0;
    stock_outin_switch_set(0);
    ks.pocket_reversed_on = 0;
    (void)layer_reverse_all("MAIN");
    g_pocket_state.pocket_moves.orientation = -g_pocket_state.pocket_moves.orientation;
    const int r = pocket_default_generation();
    stock_outin_switch_set(stock_outin);
    ks.pocket_open_pocket_on = open_pocket;
    ks.pocket_reversed_on = reversed;
    return r;
}

}  // namespace tarnwick
