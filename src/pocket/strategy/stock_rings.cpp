/*
 * Builds the rings of a pocket by repeated offsets of the contours in named layers and enters them
 * in the pocket tree, with a negative tag on elements that are not cut. stock_first_ring must run
 * first: it puts the offset outline into INSEL as the clip limit and the inner MAIN contours into
 * SPAN. span_rings_step offsets SPAN into GKT, merges the pieces back into SPAN and, after step 0,
 * clips them against INSEL, so SPAN feeds the next step. Clipping cuts a ring at its crossings and
 * closes the gaps along the limit. Offset mode, arc-fit flag and crossing buffer are shared
 * through g_pocket_state.
 */
#include "pocket/strategy/stock_rings.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "pocket/kernel/contour_clean.h"
#include "pocket/kernel/contour_fillet.h"
#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/contour_offset.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/contour_walk.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_switches.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/kernel/ring_link.h"
#include "pocket/strategy/cut_layers.h"
#include "pocket/strategy/layer_offsets.h"
#include "pocket/strategy/pocket_rest_dump.h"
#include "pocket/strategy/strategy_settings.h"

namespace tarnwick {

namespace {

void fail_code(int code) {
    pocket_report_error(code);
}

}  // namespace

// Reversal changes the sense of rotation and swaps left and right, so both header flags flip with
// the elements. Cutting elements are retagged with the entry index, while negative tags survive
// and keep open stretches open. On -1 the earlier entries are already reversed.
int layer_reverse_all(const char* name) {
    const int n = layer_count(name);
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header(name, &h, i) < 0) return -1;
        std::vector<pocket_element> e(h.elems, h.elems + h.count);
        contour_reverse(e.data(), h.count);
        for (auto& el : e) {
            if (el.tag >= 0) el.tag = i;
        }
        h.ccw = h.ccw != 0 ? 0 : 1;
        h.left_side = h.left_side != 0 ? 0 : 1;
        if (layer_replace(name, e.data(), &h, i) != 1) return -1;
    }
    return 0;
}

int layer_tag_by_entry(const char* name) {
    const int n = layer_count(name);
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header(name, &h, i) < 0) return -1;
        // Writes through h.elems without putting the entry back, so it relies on the header
        // pointing at the layer's own elements. Unlike layer_reverse_all it overwrites negative
        // tags as well.
        for (int k = 0; k < h.count; ++k) h.elems[k].tag = i;
    }
    return 0;
}

// Stops at the first inner contour that neither crosses contour 0 nor lies inside it, with error
// 3042 and answer 0. A missing contour 0 gives error 3024 and -1; an unreadable inner header gives
// -1 without a report from here.
int input_inner_contours_check(const char* name) {
    layer_entry h0{};
    if (layer_count(name) <= 0 || layer_get_header(name, &h0, 0) < 0) {
        fail_code(3024);
        return -1;
    }
    std::vector<pocket_crossing> recs(16);
    const int count = layer_count(name);
    for (int k = 1; k < count; ++k) {
        layer_entry h{};
        if (layer_get_header(name, &h, k) < 0) return -1;
        const int hits = contour_intersect(h.elems, h.count, h0.elems, h0.count, recs.data(),
                                           static_cast<int>(recs.size()));
        // More crossings than the records hold (-1) still means the contours cross.
        if (hits == 0 && contour_inside(h.elems, h.count, h0.elems, h0.count) == 0) {
            fail_code(3042);
            return 0;
        }
    }
    return 1;
}

int contour_has_open_element(const pocket_element* e, int n) {
    for (int i = 0; i < n; ++i) {
        if (e[i].tag < 0) return 1;
    }
    return 0;
}

int contour_inside_stock_contour(const pocket_element* e, int n, const char* name) {
    if (g_pocket_state.pocket_stock_mode == 0) return 0;
    const int count = layer_count(name);
    for (int i = 0; i < count; ++i) {
        layer_entry h{};
        if (layer_get_header(name, &h, i) < 0 || h.stock == 0 || h.ccw == h.left_side) continue;
        if (contour_inside(e, n, h.elems, h.count) != 0) return 1;
    }
    return 0;
}

namespace {

constexpr double stock_zero_tol = 1e-4;
constexpr double stock_arc_fit_ratio = 0.02;
constexpr double stock_island_test_add = 0.1;

// The pieces of one offset.
struct offset_pieces {
    std::vector<pocket_element> buf = std::vector<pocket_element>(pocket_work_max);
    std::vector<pocket_element*> ptrs = std::vector<pocket_element*>(offset_pieces_max + 1);
    std::vector<int> counts = std::vector<int>(offset_pieces_max);
    pocket_element* end = nullptr;

    // Each call is handed the same arrays, so the pieces of one offset have to be copied or
    // inserted into a layer before the next call. The result is the number of pieces, negative on
    // failure.
    int offset(const pocket_element* src, int n, int side, double distance) {
        return contour_offset_retry(src, n, side, distance, buf.data(), &end, ptrs.data(),
                                    counts.data());
    }
};

std::vector<pocket_element> entry_copy(const layer_entry& h) {
    return std::vector<pocket_element>(h.elems, h.elems + h.count);
}

pt2 mid_of(const pocket_element& e) {
    pt2 m{};
    (void)elem_get_point(&e, &m, 3);
    return m;
}

int crossings_into(const pocket_element* a, int na, const pocket_element* b, int nb,
                   std::vector<pocket_crossing>& recs) {
    recs.resize(crossing_buffer_max);
    return contour_intersect(a, na, b, nb, recs.data(), crossing_buffer_max);
}

bool near_zero(double v) { return std::fabs(v) < stock_zero_tol; }

}  // namespace

// Starts a run by refilling SPAN and INSEL from MAIN and emptying GKT. It sets offset_strict,
// which the first completed span_rings_step clears again, and resets span_arcs_fitted so that this
// step fits arcs. The outline moves by radius plus the first allowance: 5 and 0.3 give 5.3.
int stock_first_ring(double radius, const double* allowances, int side) {
    g_pocket_state.span_arcs_fitted = 0;
    const double a0 = allowances[0];
    const int force = near_zero(radius + a0) ? 1 : 0;
    const double tau = stock_arc_fit_ratio * radius;
    if (layer_fresh("SPAN") != 1 || layer_fresh("INSEL") != 1) return -1;
    layer_entry h0{};
    if (layer_get_header("MAIN", &h0, 0) < 0 || h0.count <= 0) return -1;
    const std::vector<pocket_element> outline = entry_copy(h0);
    g_pocket_state.offset_strict = 1;
    auto p = std::make_unique<offset_pieces>();
    const int k = p->offset(outline.data(), h0.count, -side, radius + a0);
    if (k < 0) return -1;
    for (int i = 0; i < k; ++i) {
        layer_entry h = h0;
        h.count = p->counts[static_cast<std::size_t>(i)];
        h.group = 0;
        if (layer_insert("INSEL", p->ptrs[static_cast<std::size_t>(i)], &h, -1) != 1) return -1;
    }
    if (layer_fresh("GKT") != 1) return -1;
    const double far = stock_open_far_factor * g_pocket_state.pocket_epsilon;
    const int n = layer_count("MAIN");
    for (int i = 1; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header("MAIN", &h, i) < 0) return -1;
        std::vector<pocket_element> e = entry_copy(h);
        // The lowered group goes back into MAIN as well as into the SPAN copy, so a second run
        // over the same MAIN would lower it again.
        h.group = static_cast<std::int16_t>(h.group - 1);
        if (g_pocket_state.pocket_stock_movement == 1) {
            for (pocket_element& el : e) {
                if (el.tag >= 0) continue;
                pt2 pe{};
                contour_pos pos{};
                // An open element this far from the outline becomes a cutting one by taking its
                // contour's index as tag; those nearer stay open.
                if (elem_contour_nearest(&el, outline.data(), h0.count, &pe, &pos) > far) el.tag = i;
            }
        }
        if (layer_set_header("MAIN", &h, i) < 0) return -1;
        if (layer_insert("SPAN", e.data(), &h, -1) != 1) return -1;
    }
    if (layer_fit_arcs("INSEL", tau, force) < 0) return -1;
    return 1;
}

// Replaces the rings in SPAN by the next ones, offset by x. Step a = 0 makes the first rings from
// the inner contours; with a above 0 the rings are also clipped to INSEL, linked to the nodes
// named by their tags and recorded in CUT_SPAN and CUT_BACK. After a negative result SPAN and GKT
// may be half processed.
int span_rings_step(double x, int per_contour, int a) {
    pocket_state& ks = g_pocket_state;
    const double radius = ks.pocket_tool_radius;
    ks.offset_verify_narrow = 0;
    if (cut_layer_reset("CUT_SPAN") < 0 || cut_layer_reset("CUT_BACK") < 0) return -1;
    double d = x;
    auto p = std::make_unique<offset_pieces>();
    while (layer_count("SPAN") > 0) {
        const int i = layer_count("SPAN") - 1;
        layer_entry h{};
        if (layer_get_header("SPAN", &h, i) < 0) return -1;
        const std::vector<pocket_element> e = entry_copy(h);
        if (a > 0 && cut_offset_entry(e.data(), &h, "CUT_SPAN", radius, 1) < 0) return -1;
        d = x;
        // Entries are taken from last to first, so deletions do not shift the index that selects
        // the allowance. d therefore ends with the distance of entry 0, and the island test and
        // arc fit below use that value.
        if (per_contour != 0 && i < pocket_allowances_max) d += ks.pocket_contour_allowances[i];
        const int k = p->offset(e.data(), h.count, h.left_side != 0 ? 1 : -1, d);
        if (k < 0) return -1;
        if (layer_delete("SPAN", i) != 1) return -1;
        for (int j = 0; j < k; ++j) {
            pocket_element* piece = p->ptrs[static_cast<std::size_t>(j)];
            const int cnt = p->counts[static_cast<std::size_t>(j)];
            // The tag passes on the group of the source ring. With a above 0, tags of 0 or more
            // are later read as tree node numbers, while limit stretches added by clipping carry
            // -1.
            contour_set_tag(piece, cnt, h.group);
            layer_entry hp = h;
            hp.count = cnt;
            hp.group = 0;
            hp.ccw = contour_orientation(piece, cnt) == 1 ? 1 : 0;
            if (layer_insert("GKT", piece, &hp, -1) != 1) return -1;
        }
    }
    if (a == 0 && ks.pocket_stock_only_marked != 0 && rings_tag_by_outline("GKT", "MAIN") < 0) return -1;
    const bool merge = !near_zero(x + ks.pocket_contour_allowances[0]);
    while (layer_count("GKT") > 0) {
        layer_entry h{};
        if (layer_get_header("GKT", &h, -1) < 0) return -1;
        const std::vector<pocket_element> e = entry_copy(h);
        if (layer_insert("SPAN", e.data(), &h, -1) != 1) return -1;
        if (layer_delete("GKT", -1) != 1) return -1;
        if (merge && island_merge("SPAN", x, 1, h.left_side != 0 ? 1 : -1, h.group, 0) < 0) return -1;
    }
    layer_entry hl{};
    if (layer_get_header("INSEL", &hl, 0) < 0 || hl.count <= 0) return -1;
    std::vector<pocket_element> limit(pocket_work_max);
    std::copy(hl.elems, hl.elems + hl.count, limit.begin());
    std::vector<pocket_element> work(pocket_work_max);
    if (a > 0) {
        // The entry is taken out, clipped and put back at the same index, which keeps the order of
        // the layer. limit and hl serve the whole loop, so a shrink made by contour_clip_retry
        // also applies to the rings that follow.
        for (int j = 0; j < layer_count("SPAN");) {
            layer_entry h{};
            if (layer_get_header("SPAN", &h, j) < 0) return -1;
            const std::vector<pocket_element> e = entry_copy(h);
            if (layer_delete("SPAN", j) != 1) return -1;
            const int r = contour_clip_retry(e.data(), h.count, limit.data(), &hl, work.data());
            if (r < 0) return r;
            if (r == 0) continue;  // the entry that moved up is clipped next
            h.count = r;
            if (layer_insert("SPAN", work.data(), &h, j) != 1) return -1;
            ++j;
        }
    }
    std::vector<pocket_element> filleted(pocket_work_max);
    for (int k = 0; k < layer_count("SPAN");) {
        layer_entry h{};
        if (layer_get_header("SPAN", &h, k) < 0) return -1;
        int cnt = h.count;
        std::copy(h.elems, h.elems + cnt, work.begin());
        // With radius 10 the bound is 0.2 + 0.1, so the test runs for distances above 0.3. A ring
        // whose cutting elements cross an inner MAIN contour is then deleted and gets no tree
        // node.
        if (stock_arc_fit_ratio * radius + stock_island_test_add < d &&
            contour_crosses_islands(work.data(), cnt, "MAIN") != 0) {
            if (layer_delete("SPAN", k) != 1) return -1;
            continue;
        }
        if (!near_zero(ks.pocket_fillet_radius) && (a > 0 || ks.pocket_fillet_corners != 0)) {
            const int f = contour_fillet_all(work.data(), cnt, ks.pocket_fillet_radius, filleted.data(),
                                             h.ccw != h.left_side ? 1 : 0);
            if (f > 0) {
                std::copy(filleted.begin(), filleted.begin() + f, work.begin());
                cnt = f;
            }
        }
        drop_short_cut_arcs(work.data(), cnt, radius / 2.0);
        layer_entry hw = h;
        hw.count = cnt;
        const int node = pocket_tree_add_contour(work.data(), &hw, a);
        if (node < 0) return -1;
        (void)layer_set_id("SPAN", node, k);
        hw.group = static_cast<std::int16_t>(node);
        if (a > 0) {
            for (int i = 0; i < cnt; ++i) {
                // Many elements can carry the same tag, so the child test prevents a second link
                // to one node. Negative tags name no node.
                const int t = work[static_cast<std::size_t>(i)].tag;
                if (t >= 0 && pocket_tree_is_child(node, t) == 0) (void)pocket_tree_link(node, t);
            }
            if (cut_offset_entry(work.data(), &hw, "CUT_BACK", radius, -1) < 0) return -1;
        }
        (void)contour_dump_gcode(work.data(), &hw);
        ++k;
    }
    ks.offset_strict = 0;
    // The flag cleared by stock_first_ring lets the first step fit arcs and the following ones
    // skip it. With radius 10 and a step ratio of 0.4 the tolerance is the smaller of 0.2 and 4.
    if (g_pocket_state.span_arcs_fitted == 0) {
        (void)layer_fit_arcs("SPAN", std::min(stock_arc_fit_ratio * radius, ks.pocket_step_ratio * radius),
                             near_zero(d) ? 1 : 0);
    }
    g_pocket_state.span_arcs_fitted = 1;
    if (a > 0 && cut_layers_process() > 0) pocket_report_error(stock_error_cut_layers);
    return 1;
}

int span_rings_single(double radius) {
    const int r = span_rings_step(radius, 1, 0);
    (void)contour_dump_radius(radius);
    return r < 0 ? r : 1;
}

int span_rings_all(double step) {
    // SPAN is both input and output of a step, so the loop ends when a step leaves no ring.
    // Counting starts at 1 because span_rings_single runs step 0, which puts the first rings into
    // the tree.
    for (int a = 1; layer_count("SPAN") > 0; ++a) {
        const int r = span_rings_step(step, 0, a);
        if (r < 0) return r;
    }
    return 1;
}

// Shrinking changes b and *header in place, so b needs room for the offset result and the caller
// keeps the smaller limit. A shrink that does not give exactly one piece ends with -1. After the
// last attempt the result is returned even if the retry flag is set.
int contour_clip_retry(const pocket_element* a, int na, pocket_element* b, layer_entry* header,
                       pocket_element* out) {
    int r = -1;
    for (int attempt = 0; attempt < stock_clip_attempts; ++attempt) {
        g_pocket_state.clip_retry_flag = 0;
        r = contour_clip_by_outline(a, na, b, header->count, out);
        if (g_pocket_state.clip_retry_flag == 0 && r >= 0) return r;
        if (attempt + 1 == stock_clip_attempts) break;
        // Doubtful: shrink the limit a little and clip again.
        auto p = std::make_unique<offset_pieces>();
        const int k = p->offset(b, header->count, -1, stock_clip_shrink);
        if (k != 1) return -1;
        std::copy(p->ptrs[0], p->ptrs[0] + p->counts[0], b);
        header->count = p->counts[0];
    }
    return r;
}

int contour_clip_by_outline(const pocket_element* a, int na, const pocket_element* b, int nb,
                            pocket_element* out) {
    if (a == nullptr || b == nullptr || na <= 0 || nb <= 0) return -1;
    const int hits = contour_intersect(a, na, b, nb, g_pocket_state.work.crossing_buffer, crossing_buffer_max);
    if (hits < 0) {
        pocket_report_error(stock_error_clip_crossings);
        return -1;
    }
    const int k = crossings_drop_duplicates(g_pocket_state.work.crossing_buffer, hits);
    if (k == 0) {
        // Without crossings the ring is kept or dropped whole. By default it is dropped when it
        // encloses the start of the limit; with pocket_islands_moved it is dropped when its own
        // start lies inside the limit. A test point within epsilon of the other contour does not
        // drop it.
        const bool own = g_pocket_state.pocket_islands_moved != 0;
        const pt2 t = own ? elem_start(a[0]) : elem_start(b[0]);
        const pocket_element* against = own ? b : a;
        const int n_against = own ? nb : na;
        if (pt_contour_min_dist(t, against, n_against) > g_pocket_state.pocket_epsilon &&
            point_in_contour_winding(against, n_against, t) != 0) {
            return 0;
        }
        if (na > pocket_work_max) return -1;
        std::copy(a, a + na, out);
        return na;
    }
    const int room = na + k + nb + 10;
    std::vector<pocket_element> buffer(static_cast<std::size_t>(room));
    std::vector<pocket_element*> pieces(offset_pieces_max + 1);
    std::vector<int> counts(offset_pieces_max);
    const int n = crossing_loops_walk(a, na, b, nb, g_pocket_state.work.crossing_buffer, k, buffer.data(), room,
                                      pieces.data(), counts.data());
    // One crossing alone cannot bound a piece, so an empty walk is treated as doubtful and
    // contour_clip_retry shrinks the limit.
    if (n == 0 && k == 1) g_pocket_state.clip_retry_flag = 1;
    if (n > 0)
        return pieces_join_along_outline(pieces.data(), counts.data(), n, g_pocket_state.work.crossing_buffer, k, b,
                                         nb, out);
    return n;
}

// Cuts a at its crossings with b and stores the pieces back to back in buffer, piece i running
// from pieces[i] to pieces[i + 1]. A kept piece uses up one crossing as start and one as end, so
// four crossings pair up into two pieces. The answer is the piece count, or -1 when a table is
// full or k + 5 rounds are not enough.
int crossing_loops_walk(const pocket_element* a, int na, const pocket_element* b, int nb,
                        pocket_crossing* x, int k, pocket_element* buffer, int room,
                        pocket_element** pieces, int* counts) {
    constexpr int state_unvisited = 1;
    constexpr int state_piece_end = 2;
    constexpr int state_piece_start = 3;
    int i = 0;
    int skip = -1;
    int last = -1;
    int used = 0;
    pieces[0] = buffer;
    // The piece search follows the crossings in order along a whatever their walk state.
    std::vector<pocket_crossing> order(x, x + k);
    for (pocket_crossing& c : order) c.state = state_unvisited;
    std::vector<pocket_element> scratch(pocket_work_max);
    for (int iter = 0; iter < k + 5; ++iter) {
        int j = -1;
        for (int q = 0; q < k && j < 0; ++q) {
            if (x[q].state != state_piece_end && x[q].state != state_piece_start && q != skip) j = q;
        }
        if (j < 0) return i;
        int m = 0;
        const int end = contour_piece_between(a, na, 1, order.data(), k, j, scratch.data(), &m);
        if (end < 0) return i;
        x[end].state = state_piece_end;
        m = contour_clean(scratch.data(), m);
        // Until a piece has been kept, one outside the limit is thrown away and its end is freed
        // again, since the ring may enter the limit there. The first rejected start is skipped
        // from then on. Meeting the same rejected end twice running raises the retry flag instead.
        if (i == 0 && m > 0 && contour_inside(scratch.data(), m, b, nb) == 0 &&
            g_pocket_state.pocket_islands_moved == 0) {
            for (int q = 0; q < k; ++q) {
                if (x[q].state != state_piece_end) continue;
                if (q == last) {
                    ++g_pocket_state.clip_retry_flag;
                } else {
                    x[q].state = state_unvisited;
                    last = q;
                }
            }
            if (skip == -1) skip = j;
            continue;
        }
        // Refuse pieces beyond the tables and the work arrays instead of writing past them.
        if (i >= offset_pieces_max || used + m > room) return -1;
        std::copy(scratch.begin(), scratch.begin() + m, pieces[i]);
        counts[i] = m;
        pieces[i + 1] = pieces[i] + m;
        used += m;
        ++i;
        if (used > pocket_work_max) {
            pocket_report_error(stock_error_clip_too_long);
            return -1;
        }
        x[j].state = state_piece_start;
    }
    return -1;
}

// After each piece comes the limit stretch from its end to the start of the next one. The last
// piece leads back to the first, so a single piece is closed on itself. An end that matches no
// crossing gives -2, because the contour could not be closed.
int pieces_join_along_outline(pocket_element* const* pieces, const int* counts, int n,
                              const pocket_crossing* x, int k, const pocket_element* b, int nb,
                              pocket_element* out) {
    if (n < 1) return 0;
    int total = 0;
    // A stretch can come round to its own element and then takes nb + 1 places: with nb = 4 and
    // both crossings on index 2 it is 2, 3, 0, 1, 2.
    std::vector<pocket_element> stretch(static_cast<std::size_t>(nb) + 2);
    for (int i = 0; i < n; ++i) {
        const int m = counts[i];
        if (m <= 0 || total + m > pocket_work_max) return -2;
        std::copy(pieces[i], pieces[i] + m, out + total);
        total += m;
        const int next = i + 1 < n ? i + 1 : 0;
        const int u = crossing_find_point(x, k, elem_end(pieces[i][m - 1]));
        const int v = crossing_find_point(x, k, elem_start(pieces[next][0]));
        if (u < 0 || v < 0) return -2;
        const int s = crossing_piece_reversed(b, nb, &x[u], &x[v], stretch.data());
        if (s < 0 || total + s > pocket_work_max) return -2;
        std::copy(stretch.begin(), stretch.begin() + s, out + total);
        total += s;
    }
    return total;
}

// Gives the part of b from x to y against b's own direction, by collecting forward from y to x and
// reversing. With nb = 6, y on index 4 and x on index 1, it gathers 4, 5, 0, 1 and delivers 1, 0,
// 5, 4. Equal points give 0 elements.
int crossing_piece_reversed(const pocket_element* b, int nb, const pocket_crossing* x,
                            const pocket_crossing* y, pocket_element* out) {
    const pt2 px{x->x, x->y};
    const pt2 py{y->x, y->y};
    if (pt2_equal(px, py) != 0) return 0;
    const int xi = x->second - 1;
    const int yi = y->second - 1;
    if (xi < 0 || xi >= nb || yi < 0 || yi >= nb) return -1;
    bool direct = yi < xi;
    if (yi == xi) {
        pocket_element part = b[xi];
        elem_put_start(part, py);
        // On a shared element the indices cannot tell the order. If x lies on the part after y,
        // this element alone is the stretch; otherwise the way leads round the whole contour.
        direct = pt_on_elem(px, &part) != 0;
    }
    int m = 0;
    if (direct) {
        for (int i = yi; i <= xi; ++i) out[m++] = b[i];
    } else {
        for (int i = yi; i < nb; ++i) out[m++] = b[i];
        for (int i = 0; i <= xi; ++i) out[m++] = b[i];
    }
    (void)elem_set_point(&out[0], py, 1);
    (void)elem_set_point(&out[m - 1], px, 2);
    contour_reverse(out, m);
    for (int i = 0; i < m; ++i) out[i].tag = -1;
    return contour_clean(out, m);
}

int crossing_find_point(const pocket_crossing* x, int k, pt2 p) {
    for (int i = 0; i < k; ++i) {
        if (pt2_equal_coarse(pt2{x[i].x, x[i].y}, p) != 0) return i;
    }
    return -1;
}

int crossings_drop_duplicates(pocket_crossing* x, int k) {
    int n = k;
    for (int i = 1; i < n;) {
        const pocket_crossing& p = x[i - 1];
        const pocket_crossing& c = x[i];
        // A crossing at the joint of two ring elements can be recorded for both, such as first 3
        // and first 4 with the same second. i stays put after a removal, so the next record meets
        // the same predecessor.
        if (c.second == p.second && c.first == p.first + 1 &&
            pt2_equal(pt2{c.x, c.y}, pt2{p.x, p.y}) != 0) {
            for (int j = i; j + 1 < n; ++j) x[j] = x[j + 1];
            --n;
            continue;
        }
        ++i;
    }
    return n;
}

void drop_short_cut_arcs(pocket_element* e, int n, double len) {
    if (e == nullptr || n <= 0) return;
    for (int i = 0; i < n; ++i) {
        pocket_element& el = e[i];
        if (!elem_is_arc(el) || el.tag < 0) continue;
        const pocket_element& before = e[i == 0 ? n - 1 : i - 1];
        const pocket_element& after = e[i == n - 1 ? 0 : i + 1];
        // The chord counts, not the arc length. With radius 10 the caller passes 5, so an arc with
        // a chord of 3 between open neighbours becomes open, and the next element already sees it
        // that way.
        if (before.tag < 0 && after.tag < 0 && pt2_dist(elem_start(el), elem_end(el)) < len) el.tag = -1;
    }
}

int contour_crosses_islands(const pocket_element* e, int n, const char* name) {
    const int count = layer_count(name);
    std::vector<pocket_crossing> recs;
    for (int k = 1; k < count; ++k) {
        layer_entry h{};
        if (layer_get_header(name, &h, k) < 0 || h.count <= 0) continue;
        for (int i = 0; i < n; ++i) {
            if (e[i].tag < 0) continue;
            if (crossings_into(&e[i], 1, h.elems, h.count, recs) > 0) return 1;
        }
    }
    return 0;
}

int rings_tag_by_outline(const char* name, const char* outline) {
    layer_entry ho{};
    if (layer_get_header(outline, &ho, 0) < 0 || ho.count <= 0) return -1;
    const std::vector<pocket_element> m = entry_copy(ho);
    const int no = ho.count;
    std::vector<pocket_crossing> recs;
    const int count = layer_count(name);
    for (int k = 0; k < count; ++k) {
        layer_entry h{};
        if (layer_get_header(name, &h, k) < 0) return -1;
        std::vector<pocket_element> e = entry_copy(h);
        // The second part of a split is not examined again, so an element is split at most once
        // and a ring of 4 grows to 8 at most.
        e.reserve(e.size() * 2 + 1);
        for (std::size_t i = 0; i < e.size(); ++i) {
            const pocket_element el = e[i];
            const int hits = crossings_into(&el, 1, m.data(), no, recs);
            // An element with several crossings is not split but cut whole. Without a crossing its
            // midpoint decides for the whole element.
            if (hits >= 2 || hits < 0) {
                e[i].tag = 0;
                continue;
            }
            if (hits == 0) {
                e[i].tag = point_in_contour_winding(m.data(), no, mid_of(el)) != 0 ? 0 : -1;
                continue;
            }
            const pt2 c{recs[0].x, recs[0].y};
            const pt2 s = elem_start(el);
            const pt2 t = elem_end(el);
            const bool at_end = (std::fabs(c.x - s.x) < pocket_eq_tol && std::fabs(c.y - s.y) < pocket_eq_tol) ||
                                (std::fabs(c.x - t.x) < pocket_eq_tol && std::fabs(c.y - t.y) < pocket_eq_tol);
            if (at_end) continue;
            pocket_element first = el;
            pocket_element second = el;
            (void)elem_set_point(&first, c, 2);
            (void)elem_set_point(&second, c, 1);
            for (pocket_element* part : {&first, &second}) {
                if (point_in_contour_winding(m.data(), no, mid_of(*part)) != 0) part->tag = 0;
            }
            e[i] = first;
            e.insert(e.begin() + static_cast<std::ptrdiff_t>(i) + 1, second);
            ++i;  // the second part is not examined again
        }
        if (static_cast<int>(e.size()) > pocket_work_max) return -1;
        h.count = static_cast<int>(e.size());
        if (layer_replace(name, e.data(), &h, k) != 1) return -1;
    }
    return 1;
}

// Opens those cutting runs of a tree node that lie wholly outside the INSEL outline after it has
// been offset by t. The answer is 0 when INSEL has no usable first entry, -1 on failure and
// otherwise 1, even if no run changed. Once past the INSEL check, offset_strict is left at 0.
int stock_mark_outside(int node, int side, double t) {
    layer_entry hl{};
    if (layer_count("INSEL") <= 0 || layer_get_header("INSEL", &hl, 0) < 0 || hl.count <= 0) return 0;
    const std::vector<pocket_element> limit = entry_copy(hl);
    g_pocket_state.offset_strict = 0;
    auto p = std::make_unique<offset_pieces>();
    const int k = p->offset(limit.data(), hl.count, side, t);
    if (k <= 0) return -1;
    int best = 0;
    for (int i = 1; i < k; ++i) {
        if (p->counts[static_cast<std::size_t>(i)] > p->counts[static_cast<std::size_t>(best)]) best = i;
    }
    const pocket_element* s = p->ptrs[static_cast<std::size_t>(best)];
    const int ns = p->counts[static_cast<std::size_t>(best)];
    const pocket_tree_node* rec = pocket_tree_node_at(node);
    if (rec == nullptr || rec->count <= 0) return -1;
    std::vector<pocket_element> c(static_cast<std::size_t>(rec->count));
    const int n = pocket_tree_read_contour(node, c.data());
    if (n < 0) return -1;
    std::vector<pocket_crossing> recs;
    bool marked = false;
    for (int i = 0; i < n;) {
        if (c[static_cast<std::size_t>(i)].tag < 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < n && c[static_cast<std::size_t>(j + 1)].tag >= 0) ++j;
        const int len = j - i + 1;
        // A run without crossings lies on one side of the limit, so the midpoint of its first
        // element speaks for the rest. A run that crosses keeps its tags.
        if (crossings_into(&c[static_cast<std::size_t>(i)], len, s, ns, recs) == 0 &&
            point_in_contour_winding(s, ns, mid_of(c[static_cast<std::size_t>(i)])) == 0) {
            for (int q = i; q <= j; ++q) c[static_cast<std::size_t>(q)].tag = -1;
            marked = true;
        }
        i = j + 1;
    }
    if (marked && pocket_tree_set_contour(node, c.data(), n) != 1) return -1;
    return 1;
}

}  // namespace tarnwick
