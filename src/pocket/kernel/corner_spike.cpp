// Corner spikes of a ring. At a corner P with end tangent t1 before it and start tangent t2
// after it, u = (t1 - t2) / |t1 - t2| points out of the corner along its bisector, and
// k = |u x t1| is the sine of half the angle between the walls. The next ring passes a convex
// corner s / k away, so material remains when s / k >= 2R (+ epsilon); the spike goes out by
// min(s, epsilon + s / k - 2R) and never past the ring it was offset from.
#include "pocket/kernel/corner_spike.h"

#include <cmath>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"

namespace tarnwick {
const edge_move_settings& edge_move_current() { return g_pocket_state.edge_move; }

void edge_move_setup(double tool_radius, double step, int orientation) {
    pocket_state& ks = g_pocket_state;
    ks.edge_move.tool_radius = tool_radius;
    ks.edge_move.step = step;
    ks.edge_move.orientation = orientation;
    ks.edge_move.active =
        step >= tool_radius + ks.pocket_epsilon || ks.pocket_edge_movement == edge_movement_force ? 1 : 0;
}

int ring_add_corner_spikes(int outer, pocket_element* ring, int n) {
    pocket_state& ks = g_pocket_state;
    if (ks.pocket_edge_movement == 0 || ks.edge_move.active == 0 || ring == nullptr || n <= 0) return n;
    const pocket_tree_node* node = pocket_tree_node_at(outer);
    if (node == nullptr || node->count <= 0) return n;
    mem_owner<pocket_element> outer_elems(
        capacity_alloc<pocket_element>(node->count));
    mem_owner<pocket_crossing> hits(
        capacity_alloc<pocket_crossing>(crossing_buffer_max));
    if (!outer_elems || !hits) return n;
    const int outer_n = pocket_tree_read_contour(outer, outer_elems.get());
    if (outer_n <= 0) return n;

    const double r = ks.edge_move.tool_radius;
    const double s = ks.edge_move.step;
    const pocket_element last_original = ring[n - 1];
    int i = 0;
    while (i < n) {
        const pocket_element& prev = i == 0 ? last_original : ring[i - 1];
        int side = 0;
        if (elem_transition_side(&prev, &ring[i], &side) == 0 || side * ks.edge_move.orientation <= 0) {
            ++i;
            continue;
        }
        pt2 t1{};
        pt2 t2{};
        if (elem_tangent(&prev, &t1, 2) == 0 || elem_tangent(&ring[i], &t2, 1) == 0) {
            ++i;
            continue;
        }
        const pt2 d{t1.x - t2.x, t1.y - t2.y};
        const double dl = std::hypot(d.x, d.y);
        if (dl < spike_zero_tol) {
            ++i;
            continue;
        }
        const pt2 u{d.x / dl, d.y / dl};
        const double k = std::fabs(vec2_cross(u, t1));
        if (k < spike_zero_tol || s / k < 2.0 * r + ks.pocket_epsilon) {
            ++i;
            continue;
        }
        // The ring never grows beyond the work arrays.
        if (n + 2 > pocket_work_max) break;
        const double length = std::fmin(s, ks.pocket_epsilon + s / k - 2.0 * r);
        const pt2 p = elem_start(ring[i]);
        pt2 q{p.x + length * u.x, p.y + length * u.y};
        const pocket_element out_line = elem_make_line(p.x, p.y, q.x, q.y);
        if (contour_intersect(&out_line, 1, outer_elems.get(), outer_n, hits.get(),
                              crossing_buffer_max) > 0)
            q = {hits.get()[0].x, hits.get()[0].y};
        const std::int32_t tag = ring[i].tag;
        for (int j = n - 1; j >= i; --j) ring[j + 2] = ring[j];
        ring[i] = elem_make_line(p.x, p.y, q.x, q.y, tag);
        ring[i + 1] = elem_make_line(q.x, q.y, p.x, p.y, tag);
        n += 2;
        i += 3;
    }
    return n;
}

}  // namespace tarnwick
