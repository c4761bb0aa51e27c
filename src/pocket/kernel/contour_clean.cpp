// Contour clean-up: removal of elements without extent (the next line takes over the removed
// start so the contour stays closed), then the two short-element merges at corners.
#include "pocket/kernel/contour_clean.h"

#include <cmath>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

// Cleans a contour in place and answers small questions about coincident points and open edges,
// which carry tag -1. contour_clean compares the ends of each element per axis, closes the gaps it
// makes, and leaves the short-element and spike passes for last, so these see no elements without
// extent.
int pt2_equal_coarse(pt2 p, pt2 q) {
    return std::fabs(p.x - q.x) < clean_same_point && std::fabs(p.y - q.y) < clean_same_point ? 1 : 0;
}

// A null or empty contour also counts as all open.
int contour_all_open(const pocket_element* e, int n) {
    for (int i = 0; e != nullptr && i < n; ++i) {
        if (e[i].tag != -1) return 0;
    }
    return 1;
}

int contour_clean(pocket_element* e, int n) {
    if (e == nullptr || n <= 0) return 0;
    int i = 0;
    while (i < n) {
        pt2 s{};
        pt2 t{};
        if (elem_get_point(&e[i], &s, 1) == 0 || elem_get_point(&e[i], &t, 2) == 0 ||
            pt2_equal_coarse(s, t) != 0) {
            for (int k = i; k + 1 < n; ++k) e[k] = e[k + 1];
            --n;
            if (i < n && elem_is_line(e[i])) elem_put_start(e[i], s);
            continue;
        }
        // Arcs with a radius below 0.005 are replaced by their chord.
        if (elem_is_arc(e[i]) && std::fabs(e[i].r) < clean_flat_radius) {
            e[i] = elem_make_line(s.x, s.y, t.x, t.y, e[i].tag);
        }
        ++i;
    }
    n = contour_drop_short_elements(e, n, clean_short);
    n = contour_drop_spikes(e, n, clean_short * g_pocket_state.pocket_scale);
    return n;
}

int point_on_input_open_edge(pt2 p) {
    const mem_owner<pocket_element> work(capacity_alloc<pocket_element>(pocket_work_max));
    if (!work) return 0;
    const int contours = layer_count("INPUT");
    for (int i = 0; i < contours; ++i) {
        layer_entry header{};
        if (layer_get("INPUT", work.get(), &header, i) < 0) continue;
        for (int k = 0; k < header.count; ++k) {
            const pocket_element& e = work.get()[k];
            if (e.tag == -1 && pt_elem_dist(p, &e, nullptr) < open_edge_near_factor * g_pocket_state.pocket_epsilon)
                return 1;
        }
    }
    return 0;
}

}  // namespace tarnwick
