/*
 * Offsets pocket contours into additional cut layers and turns those that fit the pocket into
 * nodes of the pocket tree. Opening the layers sets cut_layers_on, and the reset, offset and
 * process steps return 0 without doing anything while it is 0. The offset steps build pieces in a
 * scratch buffer and insert them into a named layer, each with a header taken from its source
 * contour and tags that record its origin. Processing then checks the contours in CUT_SPAN against
 * MAIN, adds the accepted ones below their group's node and uses the tags to link them.
 */
#include "pocket/cut_layers.h"

#include <array>
#include <cmath>
#include <vector>

#include "pocket/contour_boolean.h"
#include "pocket/contour_fillet.h"
#include "pocket/contour_isect.h"
#include "pocket/contour_offset.h"
#include "pocket/contour_orient.h"
#include "pocket/contour_walk.h"
#include "pocket/pocket_cfg.h"
#include "pocket/pocket_params.h"
#include "pocket/pocket_prepare.h"
#include "pocket/pocket_state.h"
#include "pocket/pocket_switches.h"
#include "pocket/pocket_tree.h"

namespace tarnwick {

int cut_layers_on = 0;
int cut_mode = 0;

namespace {

constexpr const char* cut_names[] = {"CUT_GKT", "CUT_SPAN", "CUT_BACK"};

// One buffer serves a whole cut_offset_layer run: the offset of each contour starts again at the
// front of buf, so pieces must be inserted before the next contour is offset.
struct cut_pieces {
    std::vector<pocket_element> buf = std::vector<pocket_element>(pocket_work_max);
    std::array<pocket_element*, offset_pieces_max + 1> ptrs{};
    std::array<int, offset_pieces_max> counts{};
    pocket_element* end = nullptr;
};

std::uint8_t ccw_of(const pocket_element* e, int n) {
    return contour_orientation(e, n) == 1 ? 1 : 0;
}

}  // namespace

int cut_layers_open(int wanted) {
    // With forced stock the call leaves cut_layers_on and the layers as they are.
    if (pocket_stock_forced != 0) return 0;
    cut_layers_on = 0;
    if (wanted == 0) return 0;
    for (const char* name : cut_names) {
        if (layer_fresh(name) != 1) return -1;
    }
    // Set only once all three layers exist, so a failure on the way leaves the other steps
    // switched off.
    cut_layers_on = 1;
    return 1;
}

void cut_layers_free() {
    for (const char* name : cut_names) (void)layer_free(name);
    cut_layers_on = 0;
}

int cut_layer_reset(const char* name) {
    if (cut_layers_on == 0) return 0;
    (void)layer_free(name);
    return layer_fresh(name) == 1 ? 1 : -1;
}

void cut_mode_set(int mode) { cut_mode = mode; }

int cut_piece_clear_of_start(const pocket_element* source, const pocket_element* piece, int n,
                             double distance) {
    const pt2 s = elem_start(source[0]);
    // The margin of 0.05 tolerates pieces slightly too near: a distance of 2 gives a radius of
    // 1.95. For a distance of 0.04 the difference would be negative, so half the distance, 0.02,
    // is used.
    double r = distance - 0.05;
    if (r < 0) r = 0.5 * distance;
    if (r > 0) {
        const pocket_element circle = elem_make_arc(s.x, s.y, s.x + r, s.y, s.x + r, s.y, r, 1);
        if (circle_cuts_contour(&circle, piece, n) > 0) return 0;
    }
    // A piece that does not cut the circle is wholly inside or wholly outside it, so its first
    // point settles which.
    const pt2 q = elem_start(piece[0]);
    return std::hypot(q.x - s.x, q.y - s.y) >= distance - 0.05 ? 1 : 0;
}

int cut_offset_layer(const char* source, const char* target, double length) {
    if (cut_layers_on == 0) return 0;
    cut_pieces p;
    int appended = 0;
    const int n = layer_count(source);
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header(source, &h, i) < 0) return -1;
        offset_strict = 0;
        const int side = h.left_side != 0 ? 1 : -1;
        int k = contour_offset_retry(h.elems, h.count, side, pocket_cut_ratio * length, p.buf.data(),
                                     &p.end, p.ptrs.data(), p.counts.data());
        if (k < 0) return -1;
        k = offset_pieces_filter(h.elems, h.count, k, offset_last_distance, &p.end, p.ptrs.data(),
                                 p.counts.data(), side, h.ccw, 1);
        for (int j = 0; j < k; ++j) {
            pocket_element* piece = p.ptrs[static_cast<std::size_t>(j)];
            // Side and group carry over from the source, but count and orientation are computed
            // for each piece, since one contour can yield several.
            layer_entry hp = h;
            hp.count = p.counts[static_cast<std::size_t>(j)];
            hp.ccw = ccw_of(piece, hp.count);
            for (int e = 0; e < hp.count; ++e) piece[e].tag = h.group;
            if (layer_insert(target, piece, &hp, -1) != 1) return -1;
            ++appended;
        }
    }
    return appended;
}

int cut_offset_entry(const pocket_element* e, const layer_entry* header, const char* target,
                     double length, int sign) {
    if (cut_layers_on == 0 || header == nullptr || header->count <= 0) return 0;
    cut_pieces p;
    offset_strict = 0;
    const int kept_narrow = offset_verify_narrow;
    // The narrow check is off only during an offset to the opposite side, and is restored before
    // the error return so that a failure does not leave it off.
    if (sign < 0) offset_verify_narrow = 0;
    const int side = (header->left_side != 0 ? 1 : -1) * sign;
    const int k = contour_offset_retry(e, header->count, side, pocket_cut_ratio * length,
                                       p.buf.data(), &p.end, p.ptrs.data(), p.counts.data());
    offset_verify_narrow = kept_narrow;
    if (k < 0) return -1;
    int appended = 0;
    for (int j = 0; j < k; ++j) {
        pocket_element* piece = p.ptrs[static_cast<std::size_t>(j)];
        const int n = p.counts[static_cast<std::size_t>(j)];
        if (sign < 0) contour_reverse(piece, n);
        if (cut_piece_clear_of_start(e, piece, n, length) == 0) continue;
        if (pocket_stock_mode == 0) {
            // The tag -1 marks pieces from the opposite side; cut_layers_process changes it to 0
            // before linking.
            for (int i = 0; i < n; ++i) piece[i].tag = sign < 0 ? -1 : header->group;
        }
        layer_entry hp = *header;
        hp.count = n;
        hp.ccw = ccw_of(piece, n);
        if (layer_insert(target, piece, &hp, -1) != 1) return -1;
        ++appended;
    }
    return appended;
}

int cut_contour_admissible(double distance, const pocket_element* e, int n) {
    const int m = layer_count("MAIN");
    std::vector<pocket_crossing> recs(4);
    for (int i = 0; i < m; ++i) {
        layer_entry h{};
        if (layer_get_header("MAIN", &h, i) < 0) continue;
        if (contour_intersect(e, n, h.elems, h.count, recs.data(), 4) != 0) return 0;
        const int inside = contour_inside(e, n, h.elems, h.count);
        // Entry 0 of MAIN is the boundary that the contour must lie inside; it must lie outside
        // each further entry.
        if (i == 0 ? inside == 0 : inside != 0) return 0;
        if (distance > pocket_epsilon) {
            double best = -1;
            for (int k = 0; k < n; ++k) {
                const double d = pt_contour_min_dist(elem_start(e[k]), h.elems, h.count);
                if (best < 0 || d < best) best = d;
            }
            // The nearest element start must keep both limits: with a radius of 5 and a distance
            // of 0.3, the tenth of the radius, 0.5, decides.
            if (best < distance || best < 0.1 * pocket_tool_radius) return 0;
        }
    }
    // At step ratios below 0.5 long contours are refused: with a radius of 4, those longer than
    // 100.
    if (pocket_step_ratio < 0.5 && contour_length(e, n) > 25.0 * pocket_tool_radius) return 0;
    return 1;
}

int cut_layers_process() {
    if (cut_layers_on == 0 || layer_count("CUT_SPAN") <= 0) return 0;
    const double r = pocket_tool_radius;
    const double distance =
        pocket_contour_allowances[0] + r <= 0.1 ? r * pocket_step_ratio * 0.8 : r;
    const int n = layer_count("CUT_SPAN");
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header("CUT_SPAN", &h, i) < 0) return -1;
        // The tags are rewritten below, so the work is done on a copy and the layer's own elements
        // keep theirs.
        std::vector<pocket_element> e(h.elems, h.elems + h.count);
        if (cut_contour_admissible(distance, e.data(), h.count) == 0) continue;
        const pocket_tree_node* parent = pocket_tree_node_at(h.group);
        // A group without a tree node puts the contour on level 1.
        const int node = pocket_tree_add_contour(e.data(), &h, parent == nullptr ? 1 : parent->level + 1);
        if (node < 0) return -1;
        for (auto& el : e) {
            if (el.tag < 0) el.tag = 0;
            (void)pocket_tree_link(node, el.tag);
        }
    }
    (void)layer_free("CUT_SPAN");
    (void)layer_fresh("CUT_SPAN");
    // Reached once each entry has been handled, with CUT_SPAN emptied, refused contours included;
    // the -1 returns above leave it filled.
    return 1;
}

}  // namespace tarnwick
