// Guide lines against boundaries: the parameter intervals of a guide inside a boundary and
// outside its islands, the parameter and point tests, the one held triangulated boundary for
// fast point tests, and the shortest-path order of a list of curves.
#include <algorithm>
#include <cmath>
#include <vector>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "curves/chain2_offset.h"
#include "curves/pcurve.h"
#include "curves/profile_file.h"
#include "geom/isect_rec.h"
#include "geom/kont2d.h"
#include "geom/segopt.h"
#include "geom/seg2geom.h"
#include "geom/tri_mesh.h"
#include "models/boundary.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// The held triangulated boundary: the contour set with the triangulation on its head.
constinit kont2d_contour* g_tri_held = nullptr;

// The x and y differences are tested separately and strictly, so the tolerance is a square: with
// tol 0.001 a point off by 0.0009 both ways is near, although its distance is about 0.0013.
bool near_xy(const pt2& a, double x, double y, double tol) {
    return std::fabs(a.x - x) < tol && std::fabs(a.y - y) < tol;
}

// A two-point guide that runs along one contour segment, either way: the first segment that
// starts at the guide's first point ends at its second, or the segment before it starts there.
bool guide_on_one_segment(const boundary_rec& b, const profile_curve& curve) {
    if (curve.count != 2 || curve.points == nullptr) return false;
    const pt2& p0 = curve.points[0];
    const pt2& p1 = curve.points[1];
    const std::int32_t n = b.segment_count;
    // The first segment starting at p0 decides, and later ones are not tried. On a square (0,0),
    // (10,0), (10,10), (0,10), a guide from (10,0) to (0,0) stops at the second segment; its end
    // (10,10) does not match, but the segment before it starts at (0,0), so the guide runs
    // backwards along that one.
    for (std::int32_t i = 0; i < n; ++i) {
        const seg2& s = b.segments[i];
        if (!near_xy(p0, s.x1, s.y1, boundary_guide_match_tol)) continue;
        // The contour is closed, so the segment before the first is the last.
        const seg2& before = b.segments[i == 0 ? n - 1 : i - 1];
        return near_xy(p1, s.x2, s.y2, boundary_guide_match_tol) ||
               near_xy(p1, before.x1, before.y1, boundary_guide_match_tol);
    }
    return false;
}

// The guide's parameter at a crossing on its 1-based segment, by the distance from the
// segment's start; -1 for a segment the guide does not have.
double crossing_param(const profile_curve& curve, const isect_rec& r) {
    if (r.first < 1 || r.first > curve.count - 1) return -1.0;
    const pt2& a = curve.points[r.first - 1];
    const pt2& e = curve.points[r.first];
    const double t0 = curve.lengths[r.first - 1];
    const double len = std::hypot(e.x - a.x, e.y - a.y);
    // A segment this short gives no usable ratio and would divide by almost zero, so its start
    // parameter stands for the crossing.
    if (len < boundary_param_tol) return t0;
    // Parameter and length may be scaled differently, so the distance is used as a ratio:
    // parameters 10 to 20 over a segment of length 5, crossed 2 from its start, give 10 + 10 * 2 /
    // 5 = 14.
    return t0 + (curve.lengths[r.first] - t0) * std::hypot(r.x - a.x, r.y - a.y) / len;
}

// Subtracts the ascending island intervals from the ascending current ones.
std::vector<boundary_interval> subtract(const std::vector<boundary_interval>& current,
                                        const std::vector<boundary_interval>& island) {
    constexpr double tol = boundary_param_tol;
    std::vector<boundary_interval> out;
    // Each piece is consumed from lo upwards. Current [0,10] with island intervals [2,3] and
    // [5,12] stores [0,2], moves lo to 3, stores [3,5], and the second cut reaches past hi, so
    // nothing is left open. Both lists must be ascending, or the early break would miss cuts.
    for (const boundary_interval& piece : current) {
        double lo = piece.from;
        const double hi = piece.to;
        bool open = true;  // [lo, hi] still to be stored
        for (const boundary_interval& cut : island) {
            if (cut.from > hi - tol) break;
            if (cut.to < lo + tol) continue;
            // The cut covers the start of the piece, so there is nothing to store before it; the
            // tolerance keeps slivers of almost no length out of the result.
            if (cut.from < lo + tol) {
                if (cut.to > hi - tol) {
                    open = false;
                    break;
                }
                lo = cut.to;
                continue;
            }
            out.push_back(boundary_interval{lo, cut.from});
            if (cut.to > hi - tol) {
                open = false;
                break;
            }
            lo = cut.to;
        }
        if (open) out.push_back(boundary_interval{lo, hi});
    }
    return out;
}

void release_held() {
    if (g_tri_held == nullptr) return;
    (void)tri_mesh_free(g_tri_held->index);  // always 1
    g_tri_held->index = nullptr;
    kont2d_free(g_tri_held);
    g_tri_held = nullptr;
}

}  // namespace

// Splits the guide at its crossings with the contour and keeps the pieces whose middle lies
// inside. The output is cleared first, so a vector reused between calls carries nothing over.
// Islands play no part here; boundary_cut_intervals subtracts them.
int boundary_curve_intervals(const boundary_rec* b, const profile_curve* curve, std::vector<boundary_interval>* out) {
    out->clear();
    if (b == nullptr) return 0;
    if (curve == nullptr || curve->points == nullptr || curve->lengths == nullptr || curve->count < 1 ||
        b->segments == nullptr || b->segment_count < 1)
        return -1;
    const double t0 = curve->start;
    const double t1 = curve->end;
    // A guide that lies on the contour has its middle on the border, where the winding test cannot
    // settle a side, so its whole range is taken as one interval. This comes before the contact
    // offset, which therefore has no effect on such a guide.
    if (pcurve_matches_boundary(curve, b) != 0 || guide_on_one_segment(*b, *curve)) {
        out->push_back(boundary_interval{t0, t1});
        return 1;
    }
    int ng = 0;
    seg2* guide = pcurve_to_segments(curve, 0, &ng);
    if (guide == nullptr) return -1;
    // The contour is borrowed from b unless a contact contour replaces it; only that one, held in
    // offset, is released here.
    const seg2* contour = b->segments;
    int nc = b->segment_count;
    seg2* offset = nullptr;
    if (std::fabs(b->contact_offset) >= boundary_distance_min) {
        // Small contours get the minimum room: 100 segments ask for 300 and get 2000, while 1000
        // segments get 3000.
        const std::int64_t room = std::max<std::int64_t>(
            static_cast<std::int64_t>(boundary_contact_room_factor) * nc, boundary_contact_room_min);
        const int r = boundary_contact_contour(b, room, &offset);
        if (r == boundary_contact_degenerate) {
            (void)msg_long(boundary_msg_class, boundary_msg_orientation,
                           "* Fehler: Boundary Orientierung nicht bestimmbar", 0);
            sys_free(guide);
            return -1;
        }
        // After a failed offset the message is given and the work goes on with b's own contour;
        // lack of memory ends the call.
        if (r <= 0)
            (void)msg_long(boundary_msg_class, boundary_msg_contact,
                           "* Fehler: Boundary im Kontaktmodus nicht zu berechnen", 0);
        if (r == boundary_contact_no_memory) {
            sys_free(guide);
            return -1;
        }
        if (r > 0) {
            contour = offset;
            nc = r;
        }
    }
    // Stays -1 until all pieces have been tested, so too many crossings or an exception reports
    // failure.
    int result = -1;
    try {
        std::vector<isect_rec> records(static_cast<std::size_t>(boundary_cross_capacity));
        const int m = chain2_chains_cross(guide, ng, contour, nc, records.data(), boundary_cross_capacity);
        // -1: more crossings than the scratch area holds, or no memory.
        if (m >= 0) {
            std::vector<double> params;
            params.reserve(static_cast<std::size_t>(m) + 2);
            // The guide's start stays in front, outside the sort, and its end is appended after
            // it. A crossing parameter below t0, such as the -1 of crossing_param when t0 is 0, is
            // later clamped to t0 and yields an empty piece that is skipped.
            params.push_back(t0);
            for (int k = 0; k < m; ++k) params.push_back(crossing_param(*curve, records[static_cast<std::size_t>(k)]));
            // Crossings come in the order of the guide's segments, not always along each one.
            std::sort(params.begin() + 1, params.end());
            params.push_back(t1);
            // The earlier release leaves the ends unclamped, takes shorter pieces and makes no
            // distance test.
            const bool earlier = earlier_release();
            // Between neighbouring crossings the guide stays on one side of the contour, so one
            // middle point decides for the piece. A range of 0 to 100 crossed at 30 and 70 is
            // tested at 15, 50 and 85; if only 50 is inside, the result is [30,70].
            for (std::size_t k = 0; k + 1 < params.size(); ++k) {
                const double from = earlier ? params[k] : std::clamp(params[k], t0, t1);
                const double to = earlier ? params[k + 1] : std::clamp(params[k + 1], t0, t1);
                if (to - from < (earlier ? boundary_piece_min_earlier : boundary_piece_min)) continue;
                pt2 mid{0, 0};
                double height = 0.0;
                if (pcurve_eval(curve, (from + to) * 0.5, &mid, &height) < 0) continue;
                if (contour2_winding(contour, nc, &mid) == 0) continue;
                if (!earlier && m == 1) {
                    int index = 0;
                    if (segs2_nearest(&mid, contour, nc, &index) < boundary_contour_clearance) continue;
                }
                out->push_back(boundary_interval{from, to});
            }
            result = static_cast<int>(out->size());
        }
    } catch (...) {
        out->clear();
        result = -1;
    }
    sys_free(offset);
    sys_free(guide);
    return result;
}

// The old intervals are dropped before anything can fail, so b never keeps those of an earlier
// guide. The parameter tests below read what is stored here, so this has to run first for the
// guide in question.
int boundary_cut_intervals(boundary_rec* b, const profile_curve* curve) {
    if (b == nullptr) return 0;
    sys_free(b->intervals);
    b->intervals = nullptr;
    b->interval_count = 0;
    std::vector<boundary_interval> current;
    std::vector<boundary_interval> island;
    const int own = boundary_curve_intervals(b, curve, &current);
    if (own < 0) return own;
    // Every island is cut from what the previous ones left, and the loop ends early once nothing
    // remains. The island's own contact offset is applied inside boundary_curve_intervals.
    for (const boundary_island_link* l = b->islands; l != nullptr && !current.empty(); l = l->next) {
        if (boundary_curve_intervals(l->island, curve, &island) <= 0) continue;
        try {
            current = subtract(current, island);
        } catch (...) {
            (void)msg_long(boundary_msg_class, boundary_msg_cut_memory,
                           "* Kein Memory fuer Schnitt zwischen Boundary und Leitkurve", 0);
        }
    }
    // Nothing is stored for an empty result; the null intervals then make boundary_param_inside
    // answer 0.
    if (current.empty()) return 0;
    auto* stored = capacity_alloc<boundary_interval>(static_cast<std::int32_t>(current.size()));
    if (stored == nullptr) {
        (void)msg_long(boundary_msg_class, boundary_msg_cut_memory,
                       "* Kein Memory fuer Schnitt zwischen Boundary und Leitkurve", 0);
        return -1;
    }
    std::copy(current.begin(), current.end(), stored);
    b->intervals = stored;
    b->interval_count = static_cast<std::int32_t>(current.size());
    return b->interval_count;
}

int boundary_param_inside(const boundary_rec* b, double t) {
    if (b == nullptr) return 1;
    if (b->intervals == nullptr) return 0;
    for (std::int32_t i = 0; i < b->interval_count; ++i) {
        const boundary_interval& v = b->intervals[i];
        // The intervals ascend, so once one starts beyond t the later ones do too. With [0,2] and
        // [5,9], t = 3 passes the first and stops at the second.
        if (v.from - boundary_param_tol > t) return 0;
        if (t < v.to + boundary_param_tol) return 1;
    }
    return 0;
}

int boundary_list_param_inside(const boundary_rec* chain, double t) {
    if (chain == nullptr) return 1;
    for (const boundary_rec* b = chain; b != nullptr; b = b->next) {
        // Islands in the chain are passed over: their share has already been taken out of the
        // outer boundary's intervals.
        if (b->outer != 0 && b->intervals != nullptr && boundary_param_inside(b, t) == 1) return 1;
    }
    return 0;
}

int boundary_contains_point(const boundary_rec* b, const vec3* p) {
    if (b == nullptr) return 1;
    if (p == nullptr) return 0;
    const pt2 q{p->x, p->y};
    // Tests the stored contour as it is, without the contact offset that the interval functions
    // apply, and without regard to islands or to the point's z.
    return contour2_winding(b->segments, b->segment_count, &q);
}

int boundary_tri_set(const boundary_rec* b) {
    // The held set goes first, so a call that returns 0 also leaves nothing held.
    release_held();
    if (b == nullptr || b->outer == 0) return 0;
    kont2d_contour* k = kont2d_from_boundary_rec(b);
    if (k == nullptr) return 0;
    tri_mesh* mesh = tri_mesh_from_kont2d(k);
    if (mesh == nullptr) {
        kont2d_free(k);
        return 0;
    }
    // From here the held head owns both the contours and the mesh, and release_held takes them
    // apart again.
    k->index = mesh;
    g_tri_held = k;
    return 1;
}

int boundary_tri_inside(const vec3* p) {
    // Tested before the point, so a null point gives -1 when nothing is held and 0 otherwise.
    if (g_tri_held == nullptr) return -1;
    if (p == nullptr) return 0;
    const pt2 q{p->x, p->y};
    for (const kont2d_contour* k = g_tri_held; k != nullptr; k = k->next) {
        if (kont2d_classify_point(k, q) == 2) return 1;
    }
    return 0;
}

void boundary_tri_clear() { release_held(); }

// Hands the curves to the optimiser as points and relinks the list in the order it returns. The
// list's next pointers are not touched until that order has been checked, so each failure leaves
// the list as it was.
int boundary_order_optimize(profile_curve** list, vec3 start) {
    if (list == nullptr || *list == nullptr) return -1;
    seg_order* w = seg_order_new();
    if (w == nullptr) return -1;
    int result = -1;
    std::size_t count = 0;
    bool added = seg_order_set_start(w, start.x, start.y, start.z) != 0;
    for (profile_curve* c = *list; added && c != nullptr; c = c->next) {
        // A curve is represented by its first point, used as both start and end, so its length and
        // far end do not influence the order. A curve without points counts as lying at the
        // origin.
        const pt2 p = c->points != nullptr && c->count > 0 ? c->points[0] : pt2{0, 0};
        added = seg_order_add(w, p.x, p.y, 0.0, p.x, p.y, 0.0, c) != 0;
        ++count;
    }
    if (added) {
        (void)msg_long(boundary_msg_class, boundary_msg_order_start, "* Start optimizing", 0);
        (void)seg_order_run(w);
        (void)msg_long(boundary_msg_class, boundary_msg_order_end, "* End optimizing", 0);
        try {
            std::vector<profile_curve*> order;
            order.reserve(count);
            for (void* c = seg_order_first(w); c != nullptr; c = seg_order_next(w))
                order.push_back(static_cast<profile_curve*>(c));
            // Relink only a complete order: a curve left out would be lost with its memory.
            std::vector<profile_curve*> sorted = order;
            std::sort(sorted.begin(), sorted.end());
            // The right number of entries is not enough: for three curves, the order A, A, C has
            // three but loses B. Sorting a copy brings equal pointers together, so adjacent_find
            // detects the repeat while order keeps its sequence.
            const bool complete =
                order.size() == count && std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
            if (complete) {
                // The last curve gets a null next, since its old link could point back into the
                // list and make it endless.
                for (std::size_t i = 0; i < count; ++i) order[i]->next = i + 1 < count ? order[i + 1] : nullptr;
                *list = order[0];
                result = 1;
            }
        } catch (...) {
            result = -1;
        }
    }
    seg_order_free(w);
    return result;
}

}  // namespace tarnwick
