// The stock outside-in strategy: its entry from an open edge, the single cuts and the narrow
// direction of a contour.
#include "pocket/strategy_stock.h"

#include <cmath>
#include <vector>

#include "cycle/base/capacity.h"
#include "geom/convex_hull.h"
#include "geom/seg3geom.h"
#include "pocket/contour_orient.h"
#include "pocket/elem_isect.h"
#include "pocket/layer.h"
#include "pocket/pocket_errors.h"
#include "pocket/pocket_move_settings.h"
#include "pocket/pocket_output.h"
#include "pocket/pocket_plunge.h"
#include "pocket/pocket_state.h"
#include "pocket/pocket_switches.h"
#include "pocket/pocket_tree.h"
#include "pocket/ring_link.h"
#include "pocket/ring_step.h"
#include "pocket/strategy_open.h"
#include "pocket/strategy_settings.h"

namespace tarnwick {

stock_ring_hooks g_stock_ring_hooks{};

namespace {

void report(int code) {
    pocket_report_error(code);
    pocket_error_message_number(code);
}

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

int tree_node_all_open(int node) {
    const std::vector<pocket_element> e = tree_contour(node);
    if (e.empty()) return 0;
    for (const pocket_element& el : e) {
        if (el.tag != -1) return 0;
    }
    return 1;
}

int stock_next_open_node() {
    const int n = pocket_tree_node_count();
    for (int v = 0; v < n; ++v) {
        if (pocket_tree_flag(v) != tree_state_new) continue;
        const std::vector<pocket_element> e = tree_contour(v);
        if (has_tag(e.data(), static_cast<int>(e.size()), -1)) return v;
    }
    return -1;
}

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

int* tree_detach_children(int node, int* count) {
    const pocket_tree_node* t = pocket_tree_node_at(node);
    const int n = t != nullptr ? t->parent_count : 0;
    auto* list = capacity_alloc<int>(n + 1);
    if (count != nullptr) *count = 0;
    if (list == nullptr) return nullptr;
    for (int k = 1; k <= n; ++k) list[k - 1] = pocket_tree_parent(node, k);
    for (int k = 0; k < n; ++k) (void)pocket_tree_unlink_child(list[k], node);
    if (count != nullptr) *count = n;
    return list;
}

void pt_push_away(pt2* q, pt2 r, double d) {
    const double len = pt2_dist(*q, r);
    if (len < pocket_epsilon) return;
    q->x += (q->x - r.x) / len * d;
    q->y += (q->y - r.y) / len * d;
}

int link_crosses_no_wall(pt2 r, pt2 q) {
    const char* layer = pocket_open_pocket_on != 0 ? "MAIN" : "INPUT";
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
            if (k >= 2) return 0;
            if (k == 1 && pt2_dist(pts[0], r) > pocket_epsilon) return 0;
        }
    }
    return 1;
}

int stock_find_entry(pt2* q, pt2* r, double d, int check, int enter, int current) {
    const std::vector<pocket_element> v = tree_contour(current);
    const std::vector<pocket_element> c = tree_contour(enter);
    if (v.empty() || c.empty() || q == nullptr || r == nullptr) return -1;
    const int m = static_cast<int>(c.size());
    const double bound = d + stock_entry_slack * pocket_epsilon;
    int found = -1;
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
                    index = pos.elem - 1;
                }
                if (index < 0 || dist > bound) continue;
                const double len = elem_length(&el);
                if (len > best_len) {
                    best_len = len;
                    *q = pq;
                    *r = pr;
                    found = index;
                }
            }
        }
    }
    if (found >= 0 && check != 0 && link_crosses_no_wall(*r, *q) == 0) return -1;
    return found;
}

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

int stock_emit_link(pt2 r, pt2 q) {
    const pocket_element line = elem_make_line(q.x, q.y, r.x, r.y, -1);
    return pocket_output_element_checked(&line);
}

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

int contour_min_width(const pocket_element* e, int n, double* seg, double* w) {
    std::vector<pt2> pts;
    pts.reserve(2 * static_cast<std::size_t>(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) {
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
        if (len < stock_hull_edge_min) continue;
        const pt2 d{(b.x - a.x) / len, (b.y - a.y) / len};
        const double off = points_max_line_offset(&d, h, &a, hull.data());
        if (kept < 0 || std::fabs(off) < std::fabs(width)) {
            kept = (i - 1 + h) % h;
            width = off;
            dir = d;
        }
    }
    pt2 origin = h > 0 ? hull[0] : pt2{0.0, 0.0};
    if (kept >= 0) {
        origin = hull[static_cast<std::size_t>(kept)];
        if (width < 0.0) dir = {-dir.x, -dir.y};
    }
    double m0 = 0.0;
    double m1 = 0.0;
    points_projection_range(dir, hull.data(), origin, h, &m0, &m1);
    seg[0] = origin.x + (m0 - stock_width_extension) * dir.x;
    seg[1] = origin.y + (m0 - stock_width_extension) * dir.y;
    seg[2] = origin.x + (m1 + stock_width_extension) * dir.x;
    seg[3] = origin.y + (m1 + stock_width_extension) * dir.y;
    *w = width;
    return 1;
}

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
    const double r_tool = pocket_tool_radius;
    if ((pocket_single_cut_overlap + 1.0) * pocket_cut_ratio * 2.0 * r_tool < w) return 0;
    const double len = std::hypot(seg[2] - seg[0], seg[3] - seg[1]);
    if (len <= 0.0) return 0;
    const pt2 d{(seg[2] - seg[0]) / len, (seg[3] - seg[1]) / len};
    // Onto the middle line of the hull: half the width along the left normal.
    pt2 a{seg[0] - d.y * w / 2.0, seg[1] + d.x * w / 2.0};
    pt2 b{seg[2] - d.y * w / 2.0, seg[3] + d.x * w / 2.0};
    if (pocket_optimize_single_cut != 0) b = {b.x - d.x * r_tool, b.y - d.y * r_tool};
    g_pocket_output.new_pass = 1;
    ramp_prepare(a);
    const pocket_element line = elem_make_line(a.x, a.y, b.x, b.y, -1);
    (void)pocket_output_element_checked(&line);
    pocket_level_end();
    return 1;
}

int pocket_stock_outin() {
    pocket_next_ring_extra = 0.0;
    const double a0 = pocket_contour_allowances[0];
    if (main_has_open_edge() == 0) {
        if (pocket_no_plunge != 0) {
            report(stock_error_no_plunge);
            return 1;
        }
        // The switches stay as set here for the rest of the run.
        pocket_stock_outin_on = 0;
        g_pocket_moves.stock_outin = 0;
        pocket_reversed_on = 0;
        if (pocket_force_inside != 0) {
            pocket_reversed_on = 1;
        } else {
            (void)layer_reverse_all("MAIN");
        }
        return pocket_default_generation();
    }
    pocket_write_tool_header();
    pocket_next_ring_extra = -pocket_stock_offset;
    if (layer_count("MAIN") == 1 && pocket_allow_single_cut != 0) {
        const int r = stock_single_cut_outline();
        if (r > 0) return r;
    }
    if (g_stock_ring_hooks.cut_rings == nullptr) {
        report(stock_error_setup);
        return -1;
    }
    return g_stock_ring_hooks.cut_rings(pocket_open_mode != 0 ? 0.0 : a0);
}

}  // namespace tarnwick
