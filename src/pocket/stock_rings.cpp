/*
 * Rewrites and tests the contours of named layers. Reversal changes a copy of each entry's
 * elements and writes it back together with its header, while tagging writes straight through the
 * element pointer that the header supplies. The containment checks leave the contours as they are
 * and take any nonzero result of contour_inside as inside.
 */
#include "pocket/stock_rings.h"

#include <vector>

#include "pocket/contour_isect.h"
#include "pocket/contour_walk.h"
#include "pocket/pocket_errors.h"
#include "pocket/pocket_state.h"

namespace tarnwick {

namespace {

void fail_code(int code) {
    pocket_report_error(code);
    pocket_error_message_number(code);
}

}  // namespace

int layer_reverse_all(const char* name) {
    const int n = layer_count(name);
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header(name, &h, i) < 0) return -1;
        std::vector<pocket_element> e(h.elems, h.elems + h.count);
        contour_reverse(e.data(), h.count);
        for (auto& el : e) {
            // Negative tags mark open elements, so they are kept; only cutting elements take the
            // entry index.
            if (el.tag >= 0) el.tag = i;
        }
        // Toggling both flags keeps their relation: ccw 1 with left_side 0 becomes 0 with 1, so
        // tests that compare the two give the same answer after the reversal.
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
        for (int k = 0; k < h.count; ++k) h.elems[k].tag = i;
    }
    return 0;
}

int input_inner_contours_check(const char* name) {
    layer_entry h0{};
    if (layer_count(name) <= 0 || layer_get_header(name, &h0, 0) < 0) {
        fail_code(3024);
        return -1;
    }
    std::vector<pocket_crossing> recs(16);
    const int count = layer_count(name);
    // A layer with a single entry has nothing to compare and passes; otherwise the first failing
    // entry ends the scan.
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
    if (pocket_stock_mode == 0) return 0;
    const int count = layer_count(name);
    for (int i = 0; i < count; ++i) {
        layer_entry h{};
        if (layer_get_header(name, &h, i) < 0 || h.stock == 0 || h.ccw == h.left_side) continue;
        if (contour_inside(e, n, h.elems, h.count) != 0) return 1;
    }
    return 0;
}

}  // namespace tarnwick
