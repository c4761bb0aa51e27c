/*
 * Builds the nested offset contours of a pocket: a first ring inside the outline, offsets around
 * the islands, then ring after ring until nothing is left. Contours live in named layers: MAIN
 * holds the outline as entry 0 and the islands after it, GKT the current island offsets, SPAN the
 * rings still to be offset, and INSEL the first merged island contours. island_offsets fills GKT,
 * first_ring_offset uses that up and leaves SPAN and a new GKT, and ring_offsets works through
 * both. island_merge joins rings with the islands they run into, and finished contours become
 * linked nodes of the pocket tree. The offset switches in g_pocket_state are shared by these
 * steps, so they are set again before the offsets that depend on them.
 */
#include "pocket/strategy/layer_offsets.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "pocket/kernel/contour_boolean.h"
#include "pocket/kernel/contour_fillet.h"
#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/contour_offset.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/contour_walk.h"
#include "pocket/kernel/corner_spike.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_switches.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/strategy/cut_layers.h"
#include "pocket/strategy/merge_table.h"
#include "pocket/strategy/pocket_rest_dump.h"
#include "pocket/strategy/stock_rings.h"
#include "pocket/strategy/strategy_open.h"
#include "pocket/strategy/tolerances.h"

namespace tarnwick {

namespace {

// The pieces of one offset or boolean walk.
struct pieces {
    // The entries of ptrs are the pieces in this buffer. Each offset() call reuses it, so the
    // pieces of one call must be used up before the next.
    std::vector<pocket_element> buf = std::vector<pocket_element>(pocket_work_max);
    std::array<pocket_element*, offset_pieces_max + 1> ptrs{};
    std::array<int, offset_pieces_max> counts{};
    pocket_element* end = nullptr;
    // Number of pieces; a negative value is the error of the last call, 0 means the contour
    // vanished.
    int n = 0;

    int offset(const pocket_element* src, int count, int side, double distance) {
        n = contour_offset_retry(src, count, side, distance, buf.data(), &end, ptrs.data(),
                                 counts.data());
        return n;
    }
    // Thins out the pieces of the preceding offset() call. It reads offset_last_distance from the
    // shared state, so no other offset may run in between. An error or an empty result passes
    // through unchanged.
    int filter(const pocket_element* src, int count, int side, int ccw, int rest) {
        if (n <= 0) return n;
        n = offset_pieces_filter(src, count, n, g_pocket_state.offset_last_distance, &end, ptrs.data(), counts.data(),
                                 side, ccw, rest);
        return n;
    }
};

int side_of(const layer_entry& h) { return h.left_side != 0 ? 1 : -1; }

// Anything but orientation 1, a degenerate contour included, counts as not counter-clockwise.
std::uint8_t ccw_of(const pocket_element* e, int n) {
    return contour_orientation(e, n) == 1 ? 1 : 0;
}

// The header comes by value: side, allowance and stock flag are inherited from the source contour,
// while count, orientation and group are set for the piece. Index -1 appends at the end, which
// callers rely on when they look for their pieces among the last entries.
int append_piece(const char* name, const pocket_element* e, int n, layer_entry h, int group) {
    h.count = n;
    h.ccw = ccw_of(e, n);
    h.group = static_cast<std::int16_t>(group);
    return layer_insert(name, e, &h, -1) == 1 ? 1 : -1;
}

// Callers copy before they delete or replace the entry that h.elems belongs to. One spare element
// keeps data() usable for an empty contour; extra adds working room behind the copied elements.
std::vector<pocket_element> copy_of(const layer_entry& h, int extra = 0) {
    std::vector<pocket_element> e(static_cast<std::size_t>(h.count + extra) + 1);
    for (int i = 0; i < h.count; ++i) e[static_cast<std::size_t>(i)] = h.elems[i];
    return e;
}

// True for counter-clockwise with left side and clockwise with right side, the two cases where the
// offset side is the interior. An island that is offset outwards gives false.
bool same_sided(const layer_entry& h) { return h.ccw == h.left_side; }

// Links node to every node named by a non-negative tag (tag -2: the ring's node).
void link_by_tags(int node, const pocket_element* e, int n, int ring_node) {
    for (int i = 0; i < n; ++i) {
        // With ring_node -1 a tag of -2 also turns negative and is skipped by the test below.
        const int t = e[i].tag == -2 ? ring_node : e[i].tag;
        // Elements with the same tag ask for the same link again, and the result is ignored.
        if (t >= 0) (void)pocket_tree_link(node, t);
    }
}

// An unknown node counts as level 0, so a caller that adds 1 puts its contour on level 1.
int node_level(int node) {
    const pocket_tree_node* p = pocket_tree_node_at(node);
    return p == nullptr ? 0 : p->level;
}

// Fills recs for contour_boolean_walk: the crossings start at index 1 and index 0 holds the start
// point of a. Returns the number of crossings without that extra record, so the walk needs h + 1.
// Contour a must have at least one element.
int crossings_of(const pocket_element* a, int na, const pocket_element* b, int nb,
                 std::vector<pocket_crossing>& recs) {
    recs.assign(merge_crossings_max + 2, pocket_crossing{});
    // The limit is one above merge_crossings_max, so that a full table can be told from an
    // overflowing one, which is reported as 3030.
    const int h = contour_intersect(a, na, b, nb, recs.data() + 1, merge_crossings_max + 1);
    if (h < 0 || h > merge_crossings_max) {
        pocket_report_error(3030);
        return -1;
    }
    const pt2 s = elem_start(a[0]);
    recs[0] = pocket_crossing{};
    recs[0].x = s.x;
    recs[0].y = s.y;
    recs[0].first = 1;
    recs[0].state = 1;
    return h;
}

// Takes two points per element of a, its start and one more on it, and returns the smallest
// distance to b. This is an upper bound of the real gap and depends on which contour is passed
// first. With no elements the result is -1.
double contour_gap(const pocket_element* a, int na, const pocket_element* b, int nb) {
    double best = -1.0;
    for (int i = 0; i < na; ++i) {
        pt2 m{};
        (void)elem_get_point(&a[i], &m, 3);
        for (const pt2 p : {elem_start(a[i]), m}) {
            const double d = pt_contour_min_dist(p, b, nb);
            if (best < 0 || d < best) best = d;
        }
    }
    return best;
}

// A merge pair: A (entry a of the layer) against island B (GKT entry b). Returns the number
// of loops that replaced A (>= 1), 0 when the pair left A in place, 2000+ codes never.
struct merge_outcome {
    int loops = 0;       // loops that replaced A
    bool a_gone = false;  // A deleted without loops
    bool stop = false;    // no more islands for A
};

}  // namespace

// Negative tags mark special elements, such as open ones, and must survive the renumbering.
void contour_set_tag(pocket_element* e, int n, int value) {
    for (int i = 0; i < n; ++i) {
        if (e[i].tag >= 0) e[i].tag = value;
    }
}

// Merging can be skipped only if there is no stock and radius plus allowance is about zero for
// each contour: radius 5 with allowance -5 moves nothing, so no offsets can run into each other. A
// contour beyond the allowance table counts with allowance 0.
int layer_needs_merge() {
    if (g_pocket_state.pocket_stock_mode != 0) return 1;
    const int n = layer_count("MAIN");
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header("MAIN", &h, i) < 0) continue;
        const double a = i < pocket_allowances_max ? g_pocket_state.pocket_contour_allowances[i] : 0.0;
        if (std::fabs(g_pocket_state.pocket_tool_radius + a) > pocket_eq_tol) return 1;
        if (h.stock != 0) return 1;
    }
    return 0;
}

// Returns 1 if the start of the contour can be used. First a circle around the start must not cut
// a MAIN contour; then, for open or reversed pockets, the contour must lie within an INPUT
// contour. An empty contour gives 0.
int contour_start_clear(const pocket_element* e, int n, double distance) {
    if (n <= 0) return 0;
    const pt2 s = elem_start(e[0]);
    if (g_pocket_state.pocket_contour_allowances[0] + distance - ring_start_clear_margin > ring_start_clear_min) {
        const int m = layer_count("MAIN");
        for (int i = 0; i < m; ++i) {
            layer_entry h{};
            if (layer_get_header("MAIN", &h, i) < 0) continue;
            // The start of an offset contour lies just this far from its source, so the circle
            // would touch it without the margin. Each contour counts with its own allowance:
            // distance 5 and allowance 0.5 give 5.5 less the margin.
            const double r = distance + h.allowance - ring_start_clear_margin;
            if (r <= 0) continue;
            // Start and end point are the same, which makes the arc a full circle around the
            // start.
            const pocket_element circle = elem_make_arc(s.x, s.y, s.x + r, s.y, s.x + r, s.y, r, 1);
            if (circle_cuts_contour(&circle, h.elems, h.count) > 0) return 0;
        }
    }
    if (g_pocket_state.pocket_open_pocket_on == 0 && g_pocket_state.pocket_reversed_on == 0) return 1;
    const int inputs = layer_count("INPUT");
    for (int k = 0; k < n; ++k) {
        const pt2 p = elem_start(e[k]);
        bool near = false;
        for (int i = 0; i < inputs && !near; ++i) {
            layer_entry h{};
            if (layer_get_header("INPUT", &h, i) >= 0) {
                near = pt_contour_min_dist(p, h.elems, h.count) <= g_pocket_state.pocket_epsilon;
            }
        }
        // A point on an INPUT contour says nothing about inside or outside. The first point away
        // from all of them decides for the whole contour; if there is none, the contour is
        // accepted.
        if (near) continue;
        for (int i = 0; i < inputs; ++i) {
            layer_entry h{};
            if (layer_get_header("INPUT", &h, i) >= 0 &&
                point_in_contour_winding(h.elems, h.count, p) != 0) {
                return 1;
            }
        }
        return 0;
    }
    return 1;
}

// Returns 1 if the contour neither meets the outline nor encloses it, and also if there is no
// outline. A contour lying wholly inside the outline therefore counts as clear.
int island_clear_of_outline(const pocket_element* e, int n) {
    layer_entry h0{};
    if (layer_get_header("MAIN", &h0, 0) < 0 || h0.count <= 0) return 1;
    std::vector<pocket_crossing> recs(4);
    const int hits = contour_intersect(e, n, h0.elems, h0.count, recs.data(), 4);
    // Only the existence of a crossing matters, hence the small record table; a negative result
    // counts as not clear too.
    if (hits != 0) return 0;
    return contour_inside(h0.elems, h0.count, e, n) != 0 ? 0 : 1;
}

namespace {

// Replaces GKT by the offsets of the MAIN entries from 1 on; entry 0 is the outline and is left to
// first_ring_offset. One island may give several pieces or none. Returns 1, or -1 on the first
// failure.
int island_offsets_core(double radius, const double* allowances) {
    pocket_state& ks = g_pocket_state;
    ks.offset_invalid = 0;
    ks.offset_keep_distance = 0;
    ks.offset_verify_narrow = 0;
    if (layer_fresh("GKT") != 1) return -1;
    (void)pocket_bound_init();
    auto p = std::make_unique<pieces>();
    std::vector<pocket_element> filleted;
    const int n = layer_count("MAIN");
    for (int i = 1; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header("MAIN", &h, i) < 0) return -1;
        // First contours are offset strictly and without merging gaps; the later rings use the
        // opposite settings.
        ks.offset_strict = 1;
        ks.offset_merge_gaps = 0;
        // Radius 5 and allowance 0.3 give an offset of 5.3; with no table, or an index beyond it,
        // the radius alone counts.
        const double a = allowances != nullptr && i < pocket_allowances_max ? allowances[i] : 0.0;
        if (p->offset(h.elems, h.count, side_of(h), radius + a) < 0) return -1;
        for (int k = 0; k < p->n; ++k) {
            const pocket_element* piece = p->ptrs[static_cast<std::size_t>(k)];
            int count = p->counts[static_cast<std::size_t>(k)];
            // Open pockets get their island fillets here, because first_ring_offset leaves out its
            // own filleting when pocket_open_pocket_on is set.
            if (ks.pocket_open_pocket_on != 0 && ks.pocket_fillet_corners != 0 && ks.pocket_fillet_radius != 0) {
                filleted.assign(pocket_work_max, pocket_element{});
                const int f = contour_fillet_by_arcs(piece, count, ks.pocket_fillet_radius, filleted.data(), 1);
                if (f > 0) {
                    // If filleting gives nothing, the plain piece is kept. Otherwise piece points
                    // into filleted until it has been appended.
                    piece = filleted.data();
                    count = f;
                }
            }
            // The group keeps the MAIN index of the island the piece came from.
            if (append_piece("GKT", piece, count, h, i) < 0) return -1;
        }
    }
    return 1;
}

}  // namespace

int island_offsets(double radius, const double* allowances, int side) {
    (void)side;
    // The result is held back so that the stock flag is reset after a failure as well.
    const int r = island_offsets_core(radius, allowances);
    // In open pocket mode the stock strategy keeps all offset pieces (relaxed checks) for the
    // outline and the there-and-back wall islands; the rings after the islands are checked again.
    if (g_pocket_state.pocket_open_mode != 0) offset_stock_flag_set(0);
    return r;
}

// Shifts one GKT island by a tiny amount, so that a merge that gave no loops can be tried on
// slightly different geometry. Acts only while offset_keep_distance is set. Returns 1 if the
// island was replaced, 0 if it stays as it was, -1 on error.
int island_offset_nudge(int index, int group) {
    (void)group;
    if (g_pocket_state.offset_keep_distance == 0) return 0;
    layer_entry h{};
    if (layer_get_header("GKT", &h, index) < 0) return -1;
    const std::vector<pocket_element> src = copy_of(h);
    auto p = std::make_unique<pieces>();
    const int side = g_pocket_state.pocket_contour_pass != 0 ? -side_of(h) : side_of(h);
    const double d = g_pocket_state.pocket_contour_pass != 0 ? 0.01 : 0.0006;
    if (p->offset(src.data(), h.count, side, d) < 0) return -1;
    // A shift that splits the island or makes it vanish is given up.
    if (p->n != 1) return 0;
    h.count = p->counts[0];
    h.ccw = ccw_of(p->ptrs[0], h.count);
    h.group = -1;
    return layer_replace("GKT", p->ptrs[0], &h, index) == 1 ? 1 : -1;
}

// Merges the last n entries of the layer with the islands in GKT and returns how many entries
// stand in their place, again at the end of the layer. With ring_mode, used islands and swallowed
// rings are first marked by a negative group and deleted at the end; without it, used islands are
// deleted at once. node is the tree node that swallowed rings are linked to.
int island_merge(const char* name, double distance, int n, int side, int node, int ring_mode) {
    (void)side;
    // Counted per call, so island_nudges_max limits the retries of one merge run.
    g_pocket_state.island_nudges = 0;
    const int first = layer_count(name) - n;
    if (first < 0 || n <= 0) return n < 0 ? 0 : n;
    int result = n;
    if (layer_number_entries(name) < 0) return -1;
    // New loops take their cut_group from here upwards, which gives each its own row in the merge
    // table.
    g_pocket_state.next_cut_group = layer_count(name);
    int max_group = layer_max_id(name);
    std::vector<pocket_crossing> recs;
    auto p = std::make_unique<pieces>();
    for (int a = first; a < layer_count(name);) {
        layer_entry ha{};
        if (layer_get_header(name, &ha, a) < 0) return -1;
        // Freshly appended pieces arrive with group 0 and get the next free id.
        if (ha.group == 0) {
            ha.group = static_cast<std::int16_t>(++max_group);
            (void)layer_set_header(name, &ha, a);
        }
        bool restart = false;
        bool a_deleted = false;
        for (int b = 0; b < layer_count("GKT") && !restart && !a_deleted; ++b) {
            layer_entry hb{};
            if (layer_get_header("GKT", &hb, b) < 0) return -1;
            // A consumed island is merged no more.
            if (ring_mode != 0 && (hb.group < 0 || merge_row_contains(ha.cut_group, hb.group) != 0)) {
                continue;
            }
            const int h = crossings_of(ha.elems, ha.count, hb.elems, hb.count, recs);
            if (h < 0) return -1;
            if (g_pocket_state.pocket_contour_pass != 0 && h > 100) g_pocket_state.offset_keep_distance = 1;
            // Closed contours that really overlap cross at least twice. A single hit is a touch,
            // so only the nesting of the two counts here.
            if (h <= 1) {
                const int a_in_b = contour_inside(ha.elems, ha.count, hb.elems, hb.count);
                const int b_in_a = contour_inside(hb.elems, hb.count, ha.elems, ha.count);
                if (ring_mode != 0) {
                    // The ring lies wholly inside the island and ends here. The island and those
                    // merged into this ring earlier are linked to node first, while the group
                    // numbers are still intact.
                    if (a_in_b != 0) {
                        (void)pocket_tree_link(hb.group, node);
                        for (int k = 0; k < merge_row_count(ha.cut_group); ++k) {
                            (void)pocket_tree_link(merge_row_item(ha.cut_group, k), node);
                        }
                        // The mark is always negative, even for group 0: 3 becomes -4 and 0
                        // becomes -1.
                        hb.group = static_cast<std::int16_t>(-std::abs(hb.group) - 1);
                        (void)layer_set_header("GKT", &hb, b);
                        ha.group = static_cast<std::int16_t>(-std::abs(ha.group) - 1);
                        (void)layer_set_header(name, &ha, a);
                        a_deleted = true;  // the ring goes at the end
                    } else if (b_in_a == 0 && ha.group < 0 && same_sided(ha) == same_sided(hb) &&
                               ha.ccw == hb.ccw) {
                        // After a restart the scan meets rings that were marked earlier. An island
                        // beside such a ring, with the same orientation and side, is taken out
                        // with it.
                        hb.group = static_cast<std::int16_t>(-std::abs(hb.group) - 1);
                        (void)layer_set_header("GKT", &hb, b);
                    }
                } else if (g_pocket_state.pocket_stock_mode != 0) {
                    const bool differ = ha.ccw != hb.ccw || ha.left_side != hb.left_side;
                    // In stock mode a contour that lies inside an unlike one, no farther away than
                    // the offset distance, cancels out with it, so both go.
                    if (a_in_b != 0 && differ &&
                        contour_gap(ha.elems, ha.count, hb.elems, hb.count) <= distance) {
                        if (layer_delete("GKT", b) != 1 || layer_delete(name, a) != 1) return -1;
                        --result;
                        a_deleted = true;
                    } else if (b_in_a != 0) {
                        const bool near = !same_sided(ha) && same_sided(hb) &&
                                          contour_gap(ha.elems, ha.count, hb.elems, hb.count) < distance;
                        // An island inside the contour is dropped if stock covers it or if it
                        // faces the contour from closer than the offset distance. Either way the
                        // scan of the islands ends for this contour.
                        if (contour_inside_stock_contour(hb.elems, hb.count, "MAIN") != 0 || near) {
                            if (layer_delete("GKT", b) != 1) return -1;
                        }
                        break;
                    }
                }
                continue;
            }
            // The count includes the start record at index 0.
            p->n = contour_boolean_walk(ha.elems, &ha, hb.elems, &hb, recs.data(), h + 1,
                                        p->buf.data(), p->ptrs.data(), p->counts.data());
            if (p->n < 0) return -1;
            // No loops may come from contours that almost coincide, so the island is nudged and
            // the pair tried again. Without a successful nudge the code below goes on with zero
            // loops, and both contours disappear.
            if (p->n == 0) {
                if (g_pocket_state.pocket_contour_pass == 0 && g_pocket_state.island_nudges < island_nudges_max) {
                    ++g_pocket_state.island_nudges;
                    const int r = island_offset_nudge(b, hb.group);
                    if (r < 0) return -1;
                    if (r == 1) {
                        --b;  // the pair again with the nudged island
                        continue;
                    }
                }
            }
            // Both numbers are needed for the merge table after the island has been marked or
            // deleted.
            const int row = ha.cut_group;
            const int b_group = hb.group;
            if (ring_mode != 0) {
                hb.group = static_cast<std::int16_t>(-std::abs(hb.group) - 1);
                (void)layer_set_header("GKT", &hb, b);
            } else if (layer_delete("GKT", b) != 1) {
                return -1;
            }
            const layer_entry base = ha;
            if (layer_delete(name, a) != 1) return -1;
            for (int k = 0; k < p->n; ++k) {
                pocket_element* loop = p->ptrs[static_cast<std::size_t>(k)];
                const int cnt = p->counts[static_cast<std::size_t>(k)];
                contour_fix_arc_centres(loop, cnt);
                layer_entry hl = base;
                hl.count = cnt;
                hl.ccw = ccw_of(loop, cnt);
                const int cg = g_pocket_state.next_cut_group++;
                // Each loop inherits the islands already merged into its ring plus this one: a row
                // with 2 becomes 2, 5 after island 5.
                if (merge_row_copy(row, cg) < 0 || merge_row_add(cg, b_group) < 0) return -1;
                hl.cut_group = static_cast<std::int16_t>(cg);
                // The loops take the place of the old entry, so the entries being merged stay
                // together from first to the end of the layer.
                if (layer_insert(name, loop, &hl, a + k) != 1) return -1;
            }
            // One entry replaced by three loops adds 2; replaced by none it takes away 1.
            result += p->n - 1;
            restart = true;
        }
        // The new loops may run into islands that were already passed, so the scan starts over. It
        // comes to an end because each merge uses up an island.
        if (restart) {
            a = first;
            continue;
        }
        ++a;
    }
    if (ring_mode != 0) {
        // Deleting from the back keeps the indices still to be visited valid.
        for (int b = layer_count("GKT") - 1; b >= 0; --b) {
            layer_entry hb{};
            if (layer_get_header("GKT", &hb, b) >= 0 && hb.group < 0) (void)layer_delete("GKT", b);
        }
        for (int a = layer_count(name) - 1; a >= 0; --a) {
            layer_entry ha{};
            if (layer_get_header(name, &ha, a) >= 0 && ha.group < 0) {
                (void)layer_delete(name, a);
                // Marked entries before first are deleted too, but they were never part of the
                // result.
                if (a >= first) --result;
            }
        }
    }
    return result;
}

// Adds a tree node for each MAIN contour with a pocket mark, then clears the open marks in MAIN.
// The nodes must come first, since they need the negative tags that the second loop overwrites.
// Returns the number of nodes, or -1.
int main_rotate_open_start() {
    const int n = layer_count("MAIN");
    int nodes = 0;
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header("MAIN", &h, i) < 0) return -1;
        if (h.pocket_mark == 0 || h.count <= 0) continue;
        // The node's copy starts behind the first run of open elements (a run that reaches the
        // last element wraps onto element 0, so the contour then stays as it is).
        int start = 0;
        int first_open = 0;
        while (first_open < h.count && h.elems[first_open].tag >= 0) ++first_open;
        if (first_open < h.count) {
            int j = first_open;
            while (j < h.count && h.elems[j].tag < 0) ++j;
            // With tags 0, 0, -1, -1, 0 the open run begins at 2 and ends before 4, so the copy
            // takes the elements 4, 0, 1, 2, 3.
            if (j < h.count) start = j;
        }
        std::vector<pocket_element> e(static_cast<std::size_t>(h.count));
        for (int k = 0; k < h.count; ++k) {
            e[static_cast<std::size_t>(k)] = h.elems[(start + k) % h.count];
        }
        if (pocket_tree_add_contour(e.data(), &h, 0) < 0) return -1;
        ++nodes;
    }
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header("MAIN", &h, i) < 0) return -1;
        int k = 0;
        while (k < h.count && h.elems[k].tag < 0) ++k;
        // A contour of open elements only has no tag to spread and stays as it is.
        if (k == h.count) continue;
        std::vector<pocket_element> e = copy_of(h);
        const std::int32_t tag = e[static_cast<std::size_t>(k)].tag;
        for (int m = 0; m < h.count; ++m) e[static_cast<std::size_t>(m)].tag = tag;
        if (layer_replace("MAIN", e.data(), &h, i) != 1) return -1;
    }
    return nodes;
}

// Makes the first ring from the outline and the first contours around the islands, and leaves GKT
// with the islands one step further out for ring_offsets. GKT must hold the result of
// island_offsets on entry. Returns 1, 0 if the outline leaves no room for a ring, or -1 on error.
int first_ring_offset(double radius, double allowance, double ratio, int side) {
    pocket_state& ks = g_pocket_state;
    const double distance = radius + allowance;
    // Radius 5 and ratio 0.6 give a step of 6.
    const double step = 2.0 * radius * ratio;
    const double tol = radius * ks.pocket_reduce_factor;
    // Set when the allowance cancels the radius, so that the ring lies on the outline itself.
    const int force = std::fabs(distance) < first_ring_distance_zero ? 1 : 0;
    ks.offset_verify_narrow = ks.pocket_reversed_on;
    (void)contour_dump_radius(radius);
    if (layer_fresh("SPAN") != 1) return -1;
    // Has to run before the outline is copied, because it rewrites the tags in MAIN.
    if (ks.pocket_contour_pass != 0 && main_rotate_open_start() < 0) return -1;
    layer_entry h0{};
    if (layer_get_header("MAIN", &h0, 0) < 0) return -1;
    const std::vector<pocket_element> outline = copy_of(h0);
    ks.offset_strict = 1;
    ks.offset_merge_gaps = 0;
    auto p = std::make_unique<pieces>();
    if (p->offset(outline.data(), h0.count, side, distance) < 0) return -1;
    if (p->n == 0) return 0;
    if (distance > 2.0 * ks.pocket_epsilon) (void)p->filter(outline.data(), h0.count, side, h0.ccw, 0);
    // The filter may have dropped the last piece.
    if (p->n == 0) return 0;
    for (int k = 0; k < p->n; ++k) {
        if (append_piece("SPAN", p->ptrs[static_cast<std::size_t>(k)],
                         p->counts[static_cast<std::size_t>(k)], h0, 0) < 0) {
            return -1;
        }
    }
    if (layer_needs_merge() != 0) {
        const int islands = layer_count("GKT");
        // The rings still carry group 0 here, which island_merge turns into ids; tree nodes follow
        // only after the merge.
        if (island_merge("SPAN", distance, p->n, side, h0.group, 1) < 0) return -1;
        // A changed count means that a ring ran into an island. This is only reported, and the
        // work goes on.
        if (layer_count("GKT") != islands) pocket_error_message_number(3211);
    }
    ks.offset_strict = 0;
    ks.offset_merge_gaps = 1;
    std::vector<pocket_element> work(pocket_work_max);
    for (int k = 0; k < layer_count("SPAN"); ++k) {
        layer_entry h{};
        if (layer_get_header("SPAN", &h, k) < 0) return -1;
        std::vector<pocket_element> e = copy_of(h);
        int count = h.count;
        if (ks.pocket_fillet_corners != 0 && ks.pocket_fillet_radius != 0 && ks.pocket_open_pocket_on == 0) {
            const int f = contour_fillet_by_arcs(e.data(), count, ks.pocket_fillet_radius, work.data(), 0);
            if (f > 0) {
                e.assign(work.begin(), work.begin() + f);
                count = f;
            }
        }
        if (count <= 0) continue;
        h.count = count;
        const int node = pocket_tree_add_contour(e.data(), &h, 0);
        if (node < 0) return -1;
        // From here on the group is the tree node, which ring_offsets reads as the parent of the
        // next ring.
        h.group = static_cast<std::int16_t>(node);
        if (layer_replace("SPAN", e.data(), &h, k) != 1) return -1;
        if (ks.pocket_contour_pass != 0) (void)pocket_tree_link(node, 0);
        (void)contour_dump_gcode(e.data(), &h);
    }
    // Runs after the nodes were made, so the tree got the contours before this reduction.
    if (ks.pocket_reduce_contours != 0) (void)layer_fit_arcs("SPAN", tol, force);
    if (layer_fresh("INSEL") != 1) return -1;
    // Moves the islands over one at a time and merges each with those still in GKT. Islands that
    // overlap are used up on the way, so INSEL ends up with their joined contours.
    while (layer_count("GKT") > 0) {
        layer_entry h{};
        if (layer_get_header("GKT", &h, -1) < 0) return -1;
        if (layer_insert("INSEL", h.elems, &h, -1) != 1 || layer_delete("GKT", -1) != 1) return -1;
        // Counted after the island itself was taken out, so a difference below comes from merging
        // alone.
        const int islands = layer_count("GKT");
        if (island_merge("INSEL", radius, 1, side_of(h), h.group, 0) < 0) return -1;
        if (layer_count("GKT") != islands) pocket_error_message_number(3212);
    }
    for (int k = 0; k < layer_count("INSEL");) {
        layer_entry h{};
        if (layer_get_header("INSEL", &h, k) < 0) return -1;
        // A contour whose start is not clear is dropped; k then stays, as the next entry moves
        // into its place.
        if (contour_start_clear(h.elems, h.count, radius) == 0) {
            if (layer_delete("INSEL", k) != 1) return -1;
            continue;
        }
        std::vector<pocket_element> e = copy_of(h);
        int count = h.count;
        if (ks.pocket_fillet_corners != 0 && ks.pocket_fillet_radius != 0 && ks.pocket_open_pocket_on == 0) {
            const int f = contour_fillet_by_arcs(e.data(), count, ks.pocket_fillet_radius, work.data(), 1);
            if (f > 0) {
                e.assign(work.begin(), work.begin() + f);
                count = f;
            }
        }
        h.count = count;
        // Only the tree gets the reversed direction; it is turned back before the layer entry is
        // written.
        if (ks.pocket_force_inside != 0) contour_reverse(e.data(), count);
        const int node = pocket_tree_add_contour(e.data(), &h, 0);
        if (ks.pocket_force_inside != 0) contour_reverse(e.data(), count);
        if (node < 0) return -1;
        h.group = static_cast<std::int16_t>(node);
        if (layer_replace("INSEL", e.data(), &h, k) != 1) return -1;
        (void)contour_dump_gcode(e.data(), &h);
        ++k;
    }
    if (cut_offset_layer("INSEL", "CUT_GKT", radius) < 0) return -1;
    (void)layer_free("GKT");
    // GKT was emptied by the loop above and now takes the islands for the second ring.
    if (layer_fresh("GKT") != 1) return -1;
    if (layer_count("INSEL") <= 0) return 1;
    const int islands = layer_count("INSEL");
    for (int k = 0; k < islands; ++k) {
        layer_entry h{};
        if (layer_get_header("INSEL", &h, k) < 0) return -1;
        const std::vector<pocket_element> plain = copy_of(h);
        // The fit works in place and gets room for twice the elements plus two: 22 for a contour
        // of 10. If it fails, the plain contour is used.
        std::vector<pocket_element> fitted = copy_of(h, h.count + 1);
        int fc = contour_fit_arcs(fitted.data(), h.count, tol, force);
        if (fc <= 0) {
            fitted = copy_of(h);
            fc = h.count;
        }
        ks.offset_strict = 0;
        ks.offset_verify_narrow = 0;
        ks.offset_merge_gaps = 1;
        if (p->offset(fitted.data(), fc, side_of(h), step) < 0) return -1;
        ks.offset_verify_narrow = ks.pocket_reversed_on;
        // The narrow check is off for the first try. If that is flagged invalid, the offset is
        // repeated from the unfitted contour with the setting for reversed pockets.
        if (ks.offset_invalid != 0 && p->offset(plain.data(), h.count, side_of(h), step) < 0) return -1;
        if (ks.offset_last_distance > 0) (void)p->filter(plain.data(), h.count, side_of(h), h.ccw, 1);
        // Last try from the unfitted contour when offset and filter left nothing.
        if (p->n <= 0) {
            if (p->offset(plain.data(), h.count, side_of(h), step) < 0) return -1;
            (void)p->filter(plain.data(), h.count, side_of(h), h.ccw, 1);
        }
        for (int j = 0; j < p->n; ++j) {
            pocket_element* piece = p->ptrs[static_cast<std::size_t>(j)];
            const int cnt = p->counts[static_cast<std::size_t>(j)];
            // Pieces whose offset side is their interior are left out unless they meet or enclose
            // the outline.
            if (ccw_of(piece, cnt) == h.left_side && island_clear_of_outline(piece, cnt) != 0) continue;
            // The tags carry the node of the island, so that later rings made from these elements
            // can be linked to it.
            contour_set_tag(piece, cnt, h.group);
            if (append_piece("GKT", piece, cnt, h, h.group) < 0) return -1;
        }
    }
    return 1;
}

// Once the rings have run out, turns the first remaining island whose offset side is its interior
// into a new ring in SPAN. Returns 0 whether or not one was found, so the caller has to look at
// SPAN; -1 is an error.
int island_to_ring(double step) {
    (void)step;
    for (int b = layer_count("GKT") - 1; b >= 0; --b) {
        layer_entry hb{};
        if (layer_get_header("GKT", &hb, b) >= 0 && hb.group < 0) (void)layer_delete("GKT", b);
    }
    int pick = -1;
    for (int b = 0; b < layer_count("GKT") && pick < 0; ++b) {
        layer_entry hb{};
        if (layer_get_header("GKT", &hb, b) < 0) continue;
        // Merging can leave an outdated direction flag, and the choice below depends on it. An
        // undecided orientation keeps the old flag.
        const int o = contour_orientation(hb.elems, hb.count);
        if (o != 0) {
            hb.ccw = o == 1 ? 1 : 0;
            (void)layer_set_header("GKT", &hb, b);
        }
        if (same_sided(hb)) pick = b;
    }
    if (pick < 0) return 0;
    layer_entry h{};
    (void)layer_get_header("GKT", &h, pick);
    // Inserted before the delete, because h.elems belongs to the GKT entry.
    if (layer_insert("SPAN", h.elems, &h, -1) != 1 || layer_delete("GKT", pick) != 1) return -1;
    const int m = island_merge("SPAN", g_pocket_state.pocket_tool_radius, 1, side_of(h), h.group, 1);
    if (m < 0) return -1;
    const int total = layer_count("SPAN");
    std::vector<pocket_crossing> recs(4);
    // Looks at the new entries only, and asks for the count each time because entries may be
    // deleted on the way.
    for (int k = total - m; k < layer_count("SPAN"); ++k) {
        layer_entry hk{};
        if (layer_get_header("SPAN", &hk, k) < 0) return -1;
        bool inside_island = false;
        bool crosses = false;
        const int inputs = layer_count("INPUT");
        for (int i = 0; i < inputs; ++i) {
            layer_entry hi{};
            if (layer_get_header("INPUT", &hi, i) < 0) continue;
            // A ring inside an input island has nothing to clear and is removed below. One that
            // merely crosses an input contour is kept and reported.
            if (!same_sided(hi) && contour_inside(hk.elems, hk.count, hi.elems, hi.count) != 0) {
                inside_island = true;
            }
            crosses = crosses || contour_intersect(hk.elems, hk.count, hi.elems, hi.count, recs.data(), 4) != 0;
        }
        if (inside_island) {
            if (layer_delete("SPAN", k) != 1) return -1;
            --k;
            continue;
        }
        (void)cut_offset_entry(hk.elems, &hk, "CUT_BACK", g_pocket_state.pocket_tool_radius, -1);
        if (crosses) pocket_error_message_number(3119);
        const int node = pocket_tree_add_contour(hk.elems, &hk, 1);
        if (node < 0) return -1;
        // There is no parent ring here, so tags of -2 are passed over.
        link_by_tags(node, hk.elems, hk.count, -1);
        hk.group = static_cast<std::int16_t>(node);
        (void)layer_set_header("SPAN", &hk, k);
    }
    return 0;
}

// Uses SPAN as a stack: the last ring is taken out, offset by one step, merged with the islands,
// and its successors are put back on the end, so one branch is finished before the next begins.
// With once set it returns after the first ring that gave pieces and leaves the layers in place
// for a further call.
int ring_offsets(double step, int side, int once) {
    pocket_state& ks = g_pocket_state;
    ks.offset_verify_narrow = 1;
    auto p = std::make_unique<pieces>();
    std::vector<pocket_element> work(pocket_work_max);
    bool first = true;
    while (layer_count("SPAN") > 0) {
        layer_entry h{};
        if (layer_get_header("SPAN", &h, -1) < 0) return -1;
        const std::vector<pocket_element> ring = copy_of(h);
        const int ring_node = h.group;
        if (g_pocket_state.cut_layers_on != 0) {
            (void)cut_layer_reset("CUT_SPAN");
            (void)cut_layer_reset("CUT_BACK");
            // The first ring cuts into stock with a longer reach: radius 5 and cut ratio 0.5 give
            // 10 instead of 5.
            const double len = first && h.stock != 0 && ks.pocket_cut_ratio > 0
                                   ? ks.pocket_tool_radius / ks.pocket_cut_ratio
                                   : ks.pocket_tool_radius;
            (void)cut_offset_entry(ring.data(), &h, "CUT_SPAN", len, 1);
        }
        first = false;
        p->n = 0;
        // A ring of at most four elements that is shorter than one step is not offset and ends its
        // branch.
        if (!(h.count <= 4 && contour_length(ring.data(), h.count) < step)) {
            ks.offset_strict = 0;
            ks.offset_merge_gaps = 1;
            double d = step + g_pocket_state.pocket_next_ring_extra;
            // Keeps a strongly negative extra from turning the offset round: step 2 and extra -3
            // would give -1, so 0.1 is used.
            if (g_pocket_state.pocket_next_ring_extra < -0.1 && d < 0) d = 0.1;
            if (p->offset(ring.data(), h.count, side_of(h), d) < 0) return -1;
            if (p->n == 0 && ks.offset_invalid != 0) pocket_error_message_number(1);
            if (ks.offset_last_distance > 0) (void)p->filter(ring.data(), h.count, side_of(h), h.ccw, 1);
        }
        // Must happen before the pieces are appended, as index -1 would otherwise hit one of them.
        if (layer_delete("SPAN", -1) != 1) return -1;
        if (p->n > 0) {
            for (int k = 0; k < p->n; ++k) {
                pocket_element* piece = p->ptrs[static_cast<std::size_t>(k)];
                const int cnt = p->counts[static_cast<std::size_t>(k)];
                contour_set_tag(piece, cnt, ring_node);
                // Group 0 makes island_merge hand out a fresh id; the node number follows below.
                if (append_piece("SPAN", piece, cnt, h, 0) < 0) return -1;
            }
            // The extra applies to one ring only, and stays pending until an offset gives pieces.
            g_pocket_state.pocket_next_ring_extra = 0.0;
            const int m = island_merge("SPAN", step, p->n, side, ring_node, 1);
            if (m < 0) return -1;
            const int total = layer_count("SPAN");
            // island_merge leaves its m results at the end of the layer; rings of other branches
            // before them are not touched.
            for (int k = total - m; k < total; ++k) {
                layer_entry hk{};
                if (layer_get_header("SPAN", &hk, k) < 0) return -1;
                // Room for fillets and two spike elements per corner.
                std::vector<pocket_element> e(pocket_work_max);
                int cnt = hk.count;
                for (int i = 0; i < cnt; ++i) e[static_cast<std::size_t>(i)] = hk.elems[i];
                if (ks.pocket_fillet_radius != 0) {
                    const int f = contour_fillet_all(e.data(), cnt, ks.pocket_fillet_radius, work.data(), 0);
                    if (f > 0) {
                        std::copy(work.begin(), work.begin() + f, e.begin());
                        cnt = f;
                    }
                }
                // Spikes may add two elements at each corner, so 100 elements need 302 places.
                // Without that room the ring goes on without spikes.
                if (3 * cnt + 2 < pocket_work_max) cnt = ring_add_corner_spikes(ring_node, e.data(), cnt);
                hk.count = cnt;
                (void)cut_offset_entry(e.data(), &hk, "CUT_BACK", ks.pocket_tool_radius, -1);
                const int node = pocket_tree_add_contour(e.data(), &hk, node_level(ring_node) + 1);
                if (node < 0) return -1;
                // Links the ring to the nodes its elements came from, the parent ring as well as
                // merged islands.
                link_by_tags(node, e.data(), cnt, ring_node);
                if (ks.pocket_stock_outin_on != 0 || ks.pocket_open_pocket_on != 0) {
                    (void)pocket_tree_link(node, ring_node);
                }
                hk.group = static_cast<std::int16_t>(node);
                if (layer_replace("SPAN", e.data(), &hk, k) != 1) return -1;
            }
            if (cut_layers_process() < 0) pocket_error_message_number(3298);
            // No ring is left but islands are, so the remaining area is continued from one of
            // them.
            if (layer_count("SPAN") == 0 && layer_count("GKT") > 0) {
                const int before = layer_count("SPAN");
                if (island_to_ring(step) < 0) return -1;
                if (layer_count("SPAN") != before && cut_layers_process() < 0) {
                    pocket_error_message_number(3298);
                }
            }
            if (once != 0) return 1;
        } else {
            if (layer_count("SPAN") == 0 && layer_count("GKT") > 0) {
                if (island_to_ring(step) < 0) return -1;
                cut_mode_set(1);
            }
            if (cut_layers_process() < 0) pocket_error_message_number(3298);
        }
    }
    // The last pass over the cut layers runs in its own mode, which is then set back to 0 for the
    // next pocket.
    cut_mode_set(2);
    if (cut_layers_process() < 0) pocket_error_message_number(3298);
    cut_mode_set(0);
    (void)layer_free("SPAN");
    (void)layer_free("GKT");
    // Reversed pockets keep MAIN and outside-in pockets keep INSEL beyond this call.
    if (ks.pocket_reversed_on == 0) (void)layer_free("MAIN");
    if (ks.pocket_outside_in_on == 0) (void)layer_free("INSEL");
    return 1;
}

// Joins overlapping islands in GKT, makes a tree node of each joined contour, and leaves GKT with
// their offsets by one step. TEMP holds first the islands still waiting, later the joined contours
// with their nodes. Returns 1, or -1 on error.
int island_union(double step, int side) {
    pocket_state& ks = g_pocket_state;
    (void)side;
    ks.offset_last_distance = step;
    ks.offset_invalid = ks.offset_keep_distance = ks.offset_strict = 0;
    ks.offset_merge_gaps = 1;
    if (layer_fresh("TEMP") != 1) return -1;
    (void)layer_clear("TEMP");
    while (layer_count("GKT") > 0) {
        layer_entry h{};
        if (layer_get_header("GKT", &h, 0) < 0) return -1;
        if (layer_insert("TEMP", h.elems, &h, -1) != 1 || layer_delete("GKT", 0) != 1) return -1;
    }
    // One at a time back into GKT, each merged with those already back (through SEC, so
    // that it is not merged with itself).
    while (layer_count("TEMP") > 0) {
        layer_entry h{};
        if (layer_get_header("TEMP", &h, 0) < 0) return -1;
        const std::vector<pocket_element> e = copy_of(h);
        if (layer_delete("TEMP", 0) != 1) return -1;
        if (layer_fresh("SEC") != 1) return -1;
        (void)layer_clear("SEC");
        if (layer_insert("SEC", e.data(), &h, -1) != 1) return -1;
        // Plain mode deletes the islands in GKT that were merged, so the joined contour put back
        // below replaces them.
        if (island_merge("SEC", step, 1, side, h.group, 0) < 0) return -1;
        for (int k = 0; k < layer_count("SEC"); ++k) {
            layer_entry hs{};
            if (layer_get_header("SEC", &hs, k) >= 0 && layer_insert("GKT", hs.elems, &hs, -1) != 1) {
                return -1;
            }
        }
        (void)layer_free("SEC");
    }
    (void)layer_clear("TEMP");
    const int islands = layer_count("GKT");
    for (int k = 0; k < islands; ++k) {
        layer_entry h{};
        if (layer_get_header("GKT", &h, k) < 0) return -1;
        std::vector<pocket_element> e = copy_of(h);
        // The level comes from the old group, which is overwritten with the new node a few lines
        // on.
        const int node = pocket_tree_add_contour(e.data(), &h, node_level(h.group) + 1);
        if (node < 0) return -1;
        // The links need the old tags, so they are made before the tags are set to the new node.
        link_by_tags(node, e.data(), h.count, -1);
        for (auto& el : e) el.tag = node;
        h.group = static_cast<std::int16_t>(node);
        if (layer_insert("TEMP", e.data(), &h, -1) != 1) return -1;
    }
    (void)layer_clear("GKT");
    auto p = std::make_unique<pieces>();
    const int temps = layer_count("TEMP");
    for (int k = 0; k < temps; ++k) {
        layer_entry h{};
        if (layer_get_header("TEMP", &h, k) < 0) return -1;
        // Set for each contour, with the same strict settings as in island_offsets_core.
        ks.offset_strict = 1;
        ks.offset_merge_gaps = 0;
        if (p->offset(h.elems, h.count, side_of(h), step) < 0) return -1;
        for (int j = 0; j < p->n; ++j) {
            if (append_piece("GKT", p->ptrs[static_cast<std::size_t>(j)],
                             p->counts[static_cast<std::size_t>(j)], h, k) < 0) {
                return -1;
            }
        }
    }
    return 1;
}

}  // namespace tarnwick
