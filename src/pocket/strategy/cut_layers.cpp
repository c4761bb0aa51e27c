/*
 * Combines the areas cut along rings and islands and turns the useful remainders into pocket tree
 * nodes. cut_layers_open must create the three layers and raise cut_layers_on first; the offset
 * functions then fill a target layer, and cut_layers_process gathers the result in CUT_SPAN and
 * adds it to the tree. Until that flag is raised, offsetting, resetting and processing return 0
 * without doing anything. Entries are addressed by name and index, so the combining steps work on
 * copies, and the loops that delete entries run from the back. Modes, tool values and offset
 * settings are shared through g_pocket_state.
 */
#include "pocket/strategy/cut_layers.h"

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
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/strategy/tolerances.h"

namespace tarnwick {

namespace {

constexpr const char* cut_names[] = {"CUT_GKT", "CUT_SPAN", "CUT_BACK"};

// Working storage for one offset or one boolean walk. The entries of ptrs are handed out together
// with buf, so the pieces must be inserted into a layer before the same object is used for the
// next walk.
struct cut_pieces {
    std::vector<pocket_element> buf = std::vector<pocket_element>(pocket_work_max);
    std::array<pocket_element*, offset_pieces_max + 1> ptrs{};
    std::array<int, offset_pieces_max> counts{};
    pocket_element* end = nullptr;
};

// Only an orientation of exactly 1 counts as counter-clockwise; any other result gives 0.
std::uint8_t ccw_of(const pocket_element* e, int n) {
    return contour_orientation(e, n) == 1 ? 1 : 0;
}

// A contour copied out of a layer, so that the layer may change while it is used.
struct cut_contour {
    layer_entry h{};
    std::vector<pocket_element> e;
    [[nodiscard]] int n() const { return static_cast<int>(e.size()); }
};

bool read_entry(const char* name, int i, cut_contour& out) {
    if (layer_get_header(name, &out.h, i) < 0 || out.h.count < 0) return false;
    out.e.assign(out.h.elems, out.h.elems + out.h.count);
    // The pointer led into the layer and may no longer hold once the layer changes. Clearing it
    // makes users of the copy go through e, with n() as the element count.
    out.h.elems = nullptr;
    return true;
}

// This relation decides how a contour takes part in the combining steps: a same-sided one bounds
// an area from outside, an opposite-sided one cuts a hole into it.
bool same_sided(const layer_entry& h) { return h.ccw == h.left_side; }

// The crossings of a with b into recs[1..], recs[0] a record at a's start as the boolean walk
// wants it; the number of crossings, or -1 with error 3030 beyond cut_crossings_max.
int cut_crossings(const cut_contour& a, const cut_contour& b, std::vector<pocket_crossing>& recs) {
    // With a limit of 4999 there are 5001 records: one for the start of a, and 5000 offered to the
    // intersection. The one spare record lets a count of 5000 show up as too many. Both contours
    // need at least one element, because a.e[0] is read below.
    recs.assign(cut_crossings_max + 2, pocket_crossing{});
    const int h = contour_intersect(a.e.data(), a.n(), b.e.data(), b.n(), recs.data() + 1,
                                    cut_crossings_max + 1);
    if (h < 0 || h > cut_crossings_max) {
        pocket_report_error(cut_error_crossings);
        return -1;
    }
    const pt2 s = elem_start(a.e[0]);
    recs[0].x = s.x;
    recs[0].y = s.y;
    recs[0].first = 1;
    recs[0].state = 1;
    return h;
}

// The loops of a and b crossing h times, left in p; their number, -1 on an error.
int cut_walk(const cut_contour& a, const cut_contour& b, std::vector<pocket_crossing>& recs, int h,
             cut_pieces& p) {
    layer_entry ha = a.h;
    layer_entry hb = b.h;
    ha.count = a.n();
    hb.count = b.n();
    // The count passed is h + 1 because the start record in recs[0] goes along with the h
    // crossings.
    const int k = contour_boolean_walk(a.e.data(), &ha, b.e.data(), &hb, recs.data(), h + 1,
                                       p.buf.data(), p.ptrs.data(), p.counts.data());
    return k < 0 ? -1 : k;
}

// Inserts the k loops of p under the header (count, ccw from the orientation, consistent arc
// centres) at pos, pos + 1, ... (append for a negative pos); -1 when the layer refuses one.
int insert_loops(const char* name, cut_pieces& p, int k, const layer_entry& base, int pos) {
    for (int j = 0; j < k; ++j) {
        pocket_element* loop = p.ptrs[static_cast<std::size_t>(j)];
        const int cnt = p.counts[static_cast<std::size_t>(j)];
        contour_fix_arc_centres(loop, cnt);
        layer_entry hl = base;
        hl.count = cnt;
        // The loops can wind differently from the contour whose header they inherit, so the flag
        // is computed anew, while left_side and group come from base.
        hl.ccw = ccw_of(loop, cnt);
        if (layer_insert(name, loop, &hl, pos < 0 ? -1 : pos + j) != 1) return -1;
    }
    return k;
}

int append_contour(const char* name, const cut_contour& c) {
    layer_entry h = c.h;
    h.count = c.n();
    return layer_insert(name, c.e.data(), &h, -1) == 1 ? 1 : -1;
}

int set_mark(const char* name, int i, int mark) {
    layer_entry h{};
    if (layer_get_header(name, &h, i) < 0) return -1;
    h.cut_group = static_cast<std::int16_t>(mark);
    return layer_set_header(name, &h, i) >= 0 ? 1 : -1;
}

int mark_of(const char* name, int i) {
    layer_entry h{};
    // An entry that cannot be read counts as unmarked, so the deleting sweep leaves it in place.
    return layer_get_header(name, &h, i) < 0 ? 0 : h.cut_group;
}

// Arcs with a cutting tag between two open neighbours whose ends lie closer than len become
// open as well.
void cut_drop_short_arcs(pocket_element* e, int n, double len) {
    for (int i = 0; i < n; ++i) {
        pocket_element& a = e[i];
        if (!elem_is_arc(a) || a.tag < 0) continue;
        // The neighbours wrap around the closed contour: with 4 elements, element 0 has 3 before
        // it and 1 after it. Tags change in place, so an arc opened here already counts as an open
        // neighbour for the elements after it.
        const pocket_element& before = e[(i + n - 1) % n];
        const pocket_element& after = e[(i + 1) % n];
        if (before.tag >= 0 || after.tag >= 0) continue;
        if (pt2_dist(elem_start(a), elem_end(a)) < len) a.tag = -1;
    }
}

}  // namespace

int cut_layers_open(int wanted) {
    if (g_pocket_state.pocket_stock_forced != 0) return 0;
    g_pocket_state.cut_layers_on = 0;
    if (wanted == 0) return 0;
    for (const char* name : cut_names) {
        if (layer_fresh(name) != 1) return -1;
    }
    // The flag is raised only after all three layers exist, so a failed creation leaves the cut
    // layers off.
    g_pocket_state.cut_layers_on = 1;
    return 1;
}

void cut_layers_free() {
    for (const char* name : cut_names) (void)layer_free(name);
    g_pocket_state.cut_layers_on = 0;
}

int cut_layer_reset(const char* name) {
    if (g_pocket_state.cut_layers_on == 0) return 0;
    (void)layer_free(name);
    return layer_fresh(name) == 1 ? 1 : -1;
}

void cut_mode_set(int mode) { g_pocket_state.cut_mode = mode; }

int cut_piece_clear_of_start(const pocket_element* source, const pocket_element* piece, int n,
                             double distance) {
    const pt2 s = elem_start(source[0]);
    double r = distance - cut_start_clear_margin;
    // A distance smaller than the margin would give a negative radius, so half the distance is
    // used. In that case the start point test at the end always passes and the circle alone
    // decides.
    if (r < 0) r = 0.5 * distance;
    if (r > 0) {
        // The arc starts and ends at the same point and so forms a full circle around the start of
        // the source. A piece that does not cut it lies wholly inside or wholly outside, which is
        // why testing one point of the piece is enough afterwards.
        const pocket_element circle = elem_make_arc(s.x, s.y, s.x + r, s.y, s.x + r, s.y, r, 1);
        if (circle_cuts_contour(&circle, piece, n) > 0) return 0;
    }
    const pt2 q = elem_start(piece[0]);
    return std::hypot(q.x - s.x, q.y - s.y) >= distance - cut_start_clear_margin ? 1 : 0;
}

int cut_offset_layer(const char* source, const char* target, double length) {
    if (g_pocket_state.cut_layers_on == 0) return 0;
    cut_pieces p;
    int appended = 0;
    const int n = layer_count(source);
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header(source, &h, i) < 0) return -1;
        g_pocket_state.offset_strict = 0;
        // The offset goes to the tool side of the contour, by the scaled length: a ratio of 0.5
        // and a length of 10 give 5. The filter below works with offset_last_distance instead of
        // this requested value.
        const int side = h.left_side != 0 ? 1 : -1;
        int k = contour_offset_retry(h.elems, h.count, side, g_pocket_state.pocket_cut_ratio * length, p.buf.data(),
                                     &p.end, p.ptrs.data(), p.counts.data());
        if (k < 0) return -1;
        k = offset_pieces_filter(h.elems, h.count, k, g_pocket_state.offset_last_distance, &p.end, p.ptrs.data(),
                                 p.counts.data(), side, h.ccw, 1);
        for (int j = 0; j < k; ++j) {
            pocket_element* piece = p.ptrs[static_cast<std::size_t>(j)];
            layer_entry hp = h;
            hp.count = p.counts[static_cast<std::size_t>(j)];
            hp.ccw = ccw_of(piece, hp.count);
            // Each element keeps the group of its source contour. The tags are what
            // cut_layers_process later uses to link a new tree node to the nodes its elements came
            // from.
            for (int e = 0; e < hp.count; ++e) piece[e].tag = h.group;
            if (layer_insert(target, piece, &hp, -1) != 1) return -1;
            ++appended;
        }
    }
    return appended;
}

int cut_offset_entry(const pocket_element* e, const layer_entry* header, const char* target,
                     double length, int sign) {
    if (g_pocket_state.cut_layers_on == 0 || header == nullptr || header->count <= 0) return 0;
    cut_pieces p;
    g_pocket_state.offset_strict = 0;
    // The narrow check is switched off only for an offset to the far side. The old value is put
    // back before the result is tested, so the error return restores it too.
    const int kept_narrow = g_pocket_state.offset_verify_narrow;
    if (sign < 0) g_pocket_state.offset_verify_narrow = 0;
    // A sign of -1 flips the side: left_side 0 gives -1, and times -1 this becomes 1. Such pieces
    // are reversed below before they are tested and stored.
    const int side = (header->left_side != 0 ? 1 : -1) * sign;
    const int k = contour_offset_retry(e, header->count, side, g_pocket_state.pocket_cut_ratio * length, p.buf.data(),
                                       &p.end, p.ptrs.data(), p.counts.data());
    g_pocket_state.offset_verify_narrow = kept_narrow;
    if (k < 0) return -1;
    int appended = 0;
    for (int j = 0; j < k; ++j) {
        pocket_element* piece = p.ptrs[static_cast<std::size_t>(j)];
        const int n = p.counts[static_cast<std::size_t>(j)];
        if (sign < 0) contour_reverse(piece, n);
        // The clearance is tested with the full length, not with the length scaled by
        // pocket_cut_ratio. A piece too close to the start of the source is dropped without an
        // error.
        if (cut_piece_clear_of_start(e, piece, n, length) == 0) continue;
        if (g_pocket_state.pocket_stock_mode == 0) {
            // Far-side pieces become open elements, while the others carry the group of the
            // source. In stock mode the tags stay as the offset left them.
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
        // Entry 0 of MAIN is the outline and must contain the contour; the other entries must not
        // contain it. Any crossing, or more crossings than the four records hold, has already
        // rejected it above.
        if (i == 0 ? inside == 0 : inside != 0) return 0;
        if (distance > g_pocket_state.pocket_epsilon) {
            double best = -1;
            for (int k = 0; k < n; ++k) {
                const double d = pt_contour_min_dist(elem_start(e[k]), h.elems, h.count);
                if (best < 0 || d < best) best = d;
            }
            // Distance is measured from the element start points only. The floor of a tenth of the
            // tool radius matters when the requested distance is smaller: radius 1 with distance
            // 0.08 still needs 0.1.
            if (best < distance || best < 0.1 * g_pocket_state.pocket_tool_radius) return 0;
        }
    }
    // With a step-over below half the diameter, long contours are refused: for a tool radius of 4
    // the limit is a length of 100.
    if (g_pocket_state.pocket_step_ratio < 0.5 && contour_length(e, n) > 25.0 * g_pocket_state.pocket_tool_radius)
        return 0;
    return 1;
}

int cut_layer_self_merge(const char* name) {
    std::vector<pocket_crossing> recs;
    auto p = std::make_unique<cut_pieces>();
    // Every combination removes two entries and starts the scan again; the loops it inserts
    // are fewer than the crossings, so a bound on the rounds only stops a runaway.
    for (int round = 0; round < layer_entries_max; ++round) {
        bool combined = false;
        const int n = layer_count(name);
        for (int i = 0; i < n && !combined; ++i) {
            cut_contour a;
            if (!read_entry(name, i, a)) return -1;
            for (int j = i + 1; j < n && !combined; ++j) {
                cut_contour b;
                if (!read_entry(name, j, b)) return -1;
                if (a.n() == 0 || b.n() == 0) continue;
                const int h = cut_crossings(a, b, recs);
                if (h < 0) return -1;
                // A single common point is a touch and not an overlap, so such a pair stays as it
                // is.
                if (h < 2) continue;
                const int k = cut_walk(a, b, recs, h, *p);
                if (k < 0) return -1;
                // The higher index goes first; deleting i first would shift the entry at j. The
                // loops then enter at the front and the scan restarts, since every index may have
                // moved.
                if (layer_delete(name, j) != 1 || layer_delete(name, i) != 1) return -1;
                if (insert_loops(name, *p, k, b.h, 0) < 0) return -1;
                combined = true;
            }
        }
        if (!combined) return layer_count(name);
    }
    return -1;
}

int cut_layers_conflict(const char* back, const char* span) {
    std::vector<pocket_crossing> recs;
    const int nb = layer_count(back);
    const int ns = layer_count(span);
    for (int i = 0; i < ns; ++i) {
        cut_contour s;
        if (!read_entry(span, i, s) || s.n() == 0) continue;
        for (int j = 0; j < nb; ++j) {
            cut_contour b;
            if (!read_entry(back, j, b) || b.n() == 0) continue;
            const int h = cut_crossings(s, b, recs);
            if (h < 0) return -1;
            if (h >= 2) return 1;
            // The header's orientation flag decides which winding counts as a conflict.
            const int sb = contour_inside(s.e.data(), s.n(), b.e.data(), b.n());
            // contour_inside distinguishes two kinds of containment by sign, and each conflicts
            // with only one value of the container's ccw flag. The pair is tested both ways round,
            // as either contour may be the outer one.
            if ((sb == 1 && b.h.ccw == 0) || (sb == -1 && b.h.ccw != 0)) return 1;
            const int bs = contour_inside(b.e.data(), b.n(), s.e.data(), s.n());
            if ((bs == 1 && s.h.ccw == 0) || (bs == -1 && s.h.ccw != 0)) return 1;
        }
    }
    return 0;
}

int cut_layers_combine(const char* span, const char* other, int call_mode) {
    // Marks are stored in the layer headers and outlast a call. CUT_BACK can pass through here
    // twice in one run, so both layers start again from 0.
    for (const char* name : {span, other}) {
        for (int i = 0; i < layer_count(name); ++i) {
            if (set_mark(name, i, 0) < 0) return -1;
        }
    }
    std::vector<pocket_crossing> recs;
    auto p = std::make_unique<cut_pieces>();
    for (int o = 0; o < layer_count(other); ++o) {
        cut_contour oc;
        if (!read_entry(other, o, oc) || oc.n() == 0) continue;
        for (int si = 0; si < layer_count(span);) {
            cut_contour sc;
            if (!read_entry(span, si, sc)) return -1;
            if (sc.n() == 0) {
                ++si;
                continue;
            }
            const int h = cut_crossings(sc, oc, recs);
            if (h < 0) return -1;
            if (h >= 2) {
                const int k = cut_walk(sc, oc, recs, h, *p);
                if (k < 0) return -1;
                if (layer_delete(span, si) != 1) return -1;
                layer_entry base = sc.h;
                base.cut_group = 0;
                if (insert_loops(span, *p, k, base, si) < 0) return -1;
                if (set_mark(other, o, -1) < 0) return -1;
                // The loops took the place of the deleted contour: with si 2 and three loops they
                // sit at 2, 3 and 4, and the scan goes on at 5. With no loops the next contour has
                // moved to si, which then stays unchanged.
                si += k;  // the loops are the combination with this contour already
                continue;
            }
            const bool s_in_o = contour_inside(sc.e.data(), sc.n(), oc.e.data(), oc.n()) != 0;
            const bool o_in_s = !s_in_o && contour_inside(oc.e.data(), oc.n(), sc.e.data(), sc.n()) != 0;
            if (s_in_o && !same_sided(oc.h)) {
                // Marked contours stay in the layer until all pairs are done, so the indices hold
                // and later contours of other are still compared with them.
                if (set_mark(span, si, -1) < 0) return -1;
            } else if (o_in_s && !same_sided(sc.h)) {
                if (set_mark(span, si, -1) < 0 || set_mark(other, o, -1) < 0) return -1;
            } else if (o_in_s && same_sided(sc.h) && same_sided(oc.h)) {
                if (set_mark(other, o, sc.h.ccw == oc.h.ccw ? -1 : 1) < 0) return -1;
            }
            ++si;
        }
    }
    for (int i = layer_count(span) - 1; i >= 0; --i) {
        if (mark_of(span, i) == -1 && layer_delete(span, i) != 1) return -1;
    }
    // Mode 2 copies the unmarked same-sided contours of other in each call, mode 1 only in calls
    // with call mode 1. Contours marked 1 are copied in any mode, and a copied contour also
    // remains in other.
    const bool copy_all = g_pocket_state.cut_mode == 2 || (g_pocket_state.cut_mode == 1 && call_mode == 1);
    for (int i = layer_count(other) - 1; i >= 0; --i) {
        cut_contour oc;
        if (!read_entry(other, i, oc)) return -1;
        const int mark = oc.h.cut_group;
        if (mark == -1) {
            // Combined into span or covered: it leaves the layer and is not carried over.
            if (layer_delete(other, i) != 1) return -1;
            continue;
        }
        if (same_sided(oc.h) && (mark == 1 || copy_all) && oc.n() > 0) {
            oc.h.cut_group = 0;
            if (append_contour(span, oc) < 0) return -1;
        }
    }
    return layer_count(span);
}

int cut_pair_combine(const pocket_element* a, const layer_entry* ha, const pocket_element* b,
                     const layer_entry* hb, const char* target) {
    if (a == nullptr || b == nullptr || ha == nullptr || hb == nullptr || ha->count <= 0 ||
        hb->count <= 0) {
        return 0;
    }
    cut_contour ac{*ha, std::vector<pocket_element>(a, a + ha->count)};
    cut_contour bc{*hb, std::vector<pocket_element>(b, b + hb->count)};
    std::vector<pocket_crossing> recs;
    const int h = cut_crossings(ac, bc, recs);
    if (h < 0) return -1;
    if (h >= 2) {
        auto p = std::make_unique<cut_pieces>();
        const int k = cut_walk(ac, bc, recs, h, *p);
        if (k < 0) return -1;
        return insert_loops(target, *p, k, ac.h, -1);
    }
    const bool a_in = contour_inside(a, ha->count, b, hb->count) != 0;
    const bool b_in = contour_inside(b, hb->count, a, ha->count) != 0;
    const bool sa = same_sided(*ha);
    const bool sb = same_sided(*hb);
    // Without a real crossing the result is the common part of both areas, chosen by containment.
    // Two same-sided contours leave the inner one, or nothing when apart. A same-sided contour
    // around an opposite-sided one keeps both, as an area with a hole, but vanishes when it lies
    // inside the hole. Two holes leave the outer one, or both when apart.
    std::vector<const cut_contour*> out;
    if (sa && sb) {
        if (a_in) {
            out.push_back(&ac);
        } else if (b_in) {
            out.push_back(&bc);
        }
    } else if (!sa && sb) {
        if (a_in) {
            out.push_back(&bc);
            out.push_back(&ac);
        } else if (!b_in) {
            out.push_back(&bc);
        }
    } else if (sa && !sb) {
        if (!a_in) {
            out.push_back(&ac);
            if (b_in) out.push_back(&bc);
        }
    } else if (a_in) {
        out.push_back(&bc);
    } else {
        out.push_back(&ac);
        if (!b_in) out.push_back(&bc);
    }
    for (const cut_contour* c : out) {
        if (append_contour(target, *c) < 0) return -1;
    }
    return static_cast<int>(out.size());
}

int cut_layers_section(const char* span, const char* other, int carry) {
    // SEC collects the new content of span for one contour of other at a time. Later failures set
    // result instead of returning, so that SEC is freed at the end on those paths as well.
    if (layer_fresh("SEC") != 1) return -1;
    int result = 0;
    const int no = layer_count(other);
    for (int o = 0; o < no && result >= 0; ++o) {
        cut_contour oc;
        if (!read_entry(other, o, oc)) {
            result = -1;
            break;
        }
        if (same_sided(oc.h) || oc.n() == 0) continue;
        layer_entry ho = oc.h;
        ho.count = oc.n();
        const int ns = layer_count(span);
        for (int si = 0; si < ns && result >= 0; ++si) {
            cut_contour sc;
            if (!read_entry(span, si, sc)) {
                result = -1;
                break;
            }
            if (sc.n() == 0) continue;
            layer_entry hs = sc.h;
            hs.count = sc.n();
            if (same_sided(sc.h)) {
                if (cut_pair_combine(sc.e.data(), &hs, oc.e.data(), &ho, "SEC") < 0) result = -1;
                continue;
            }
            // An opposite-sided span contour is cut out of the same-sided results so far.
            const int before = layer_count("SEC");
            for (int k = 0; k < before && result >= 0; ++k) {
                cut_contour ec;
                if (!read_entry("SEC", k, ec)) {
                    result = -1;
                    break;
                }
                layer_entry he = ec.h;
                he.count = ec.n();
                if (same_sided(ec.h)) {
                    if (cut_pair_combine(ec.e.data(), &he, sc.e.data(), &hs, "SEC") < 0) result = -1;
                } else if (append_contour("SEC", ec) < 0) {
                    result = -1;
                }
            }
            for (int k = before - 1; k >= 0 && result >= 0; --k) {
                if (layer_delete("SEC", k) != 1) result = -1;
            }
        }
        if (result < 0) break;
        // span := SEC, SEC empty for the next contour of other.
        if (layer_fresh(span) != 1) {
            result = -1;
            break;
        }
        for (int k = 0; k < layer_count("SEC"); ++k) {
            cut_contour ec;
            if (!read_entry("SEC", k, ec) || append_contour(span, ec) < 0) {
                result = -1;
                break;
            }
        }
        if (result >= 0 && layer_fresh("SEC") != 1) result = -1;
    }
    if (result >= 0 && carry != 0) {
        for (int i = layer_count(other) - 1; i >= 0 && result >= 0; --i) {
            cut_contour oc;
            if (!read_entry(other, i, oc)) {
                result = -1;
                break;
            }
            // The opposite-sided contours stay behind in other. After the CUT_BACK pass,
            // cut_layer_remove_covered still needs them.
            if (!same_sided(oc.h)) continue;
            if (append_contour(span, oc) < 0 || layer_delete(other, i) != 1) result = -1;
        }
    }
    (void)layer_free("SEC");
    return result < 0 ? -1 : layer_count(span);
}

int cut_layer_remove_covered(const char* name, const char* back) {
    std::vector<pocket_crossing> recs(4);
    int removed = 0;
    for (int i = layer_count(name) - 1; i >= 0; --i) {
        cut_contour c;
        if (!read_entry(name, i, c) || !same_sided(c.h) || c.n() == 0) continue;
        bool covered = false;
        for (int j = 0; j < layer_count(back) && !covered; ++j) {
            cut_contour b;
            if (!read_entry(back, j, b) || same_sided(b.h) || b.n() == 0) continue;
            // Here a single common point already counts, as does an overflow of the four records,
            // unlike the combining steps that need two crossings.
            covered = contour_intersect(c.e.data(), c.n(), b.e.data(), b.n(), recs.data(), 4) != 0 ||
                      contour_inside(b.e.data(), b.n(), c.e.data(), c.n()) != 0;
        }
        if (covered) {
            if (layer_delete(name, i) != 1) return -1;
            removed = 1;
        }
    }
    return removed;
}

int cut_layers_process() {
    if (g_pocket_state.cut_layers_on == 0) return 0;
    if (g_pocket_state.pocket_stock_mode != 0) {
        if (cut_layer_self_merge("CUT_SPAN") < 0) return -1;
        if (layer_count("CUT_BACK") <= 0) return 0;
        const int conflict = cut_layers_conflict("CUT_BACK", "CUT_SPAN");
        // Without a conflict no nodes are made and 0 is returned; an error passes through as -1.
        // Only the end of this function empties CUT_SPAN, so the early returns leave its contours
        // in place.
        if (conflict <= 0) return conflict;
        if (cut_layers_combine("CUT_SPAN", "CUT_BACK", 1) < 0) return -1;
        if ((layer_count("CUT_SPAN") <= 0 && g_pocket_state.cut_mode == 0) ||
            (g_pocket_state.cut_mode == 2 && layer_count("CUT_GKT") <= 0)) {
            return 0;
        }
        const int left = cut_layers_combine("CUT_SPAN", "CUT_GKT", 2);
        if (left < 0) return -1;
        if (left == 0) return 0;
        if (layer_count("CUT_BACK") > 0 && cut_layers_combine("CUT_SPAN", "CUT_BACK", 2) < 0) {
            return -1;
        }
    } else {
        if (cut_layers_section("CUT_SPAN", "CUT_BACK", 1) < 0) return -1;
        if (cut_layer_remove_covered("CUT_GKT", "CUT_BACK") < 0) return -1;
        if (cut_layers_section("CUT_SPAN", "CUT_GKT", g_pocket_state.cut_mode == 2 ? 1 : 0) < 0) return -1;
    }
    const int n = layer_count("CUT_SPAN");
    if (n <= 0) return 0;
    const double r = g_pocket_state.pocket_tool_radius;
    // When allowance and radius nearly cancel, the full radius would be too strict a clearance.
    // Radius 4, allowance -4 and step ratio 0.5 give 4 x 0.5 x 0.8 = 1.6 instead of 4.
    const double distance =
        g_pocket_state.pocket_contour_allowances[0] + r <= 0.1 ? r * g_pocket_state.pocket_step_ratio * 0.8 : r;
    const double fillet = 0.1 * g_pocket_state.pocket_fillet_radius;
    std::vector<pocket_element> filleted;
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header("CUT_SPAN", &h, i) < 0) return -1;
        std::vector<pocket_element> e(h.elems, h.elems + h.count);
        int count = h.count;
        if (std::fabs(fillet) > cut_fillet_zero && count > 0) {
            filleted.assign(pocket_work_max, pocket_element{});
            const int f = contour_fillet_all(e.data(), count, fillet, filleted.data(), 0);
            if (f > 0) {
                e.assign(filleted.begin(), filleted.begin() + f);
                count = f;
            }
        }
        // A contour that is not admissible is skipped and not treated as an error, so 1 can be
        // returned even when no node was added.
        if (count <= 0 || cut_contour_admissible(distance, e.data(), count) == 0) continue;
        cut_drop_short_arcs(e.data(), count, r / 2.0);
        layer_entry hn = h;
        hn.count = count;
        // The group of the cut contour names its parent node, and the new node goes one level
        // deeper: a parent at level 2 gives 3, no parent gives 1.
        const pocket_tree_node* parent = pocket_tree_node_at(h.group);
        const int node =
            pocket_tree_add_contour(e.data(), &hn, parent == nullptr ? 1 : parent->level + 1);
        if (node < 0) return -1;
        for (auto& el : e) {
            // Open elements have no source node and are linked to node 0. This comes after the
            // contour was handed to the tree, which therefore received the negative tags.
            if (el.tag < 0) el.tag = 0;
            (void)pocket_tree_link(node, el.tag);
        }
    }
    (void)layer_free("CUT_SPAN");
    (void)layer_fresh("CUT_SPAN");
    return 1;
}

}  // namespace tarnwick
