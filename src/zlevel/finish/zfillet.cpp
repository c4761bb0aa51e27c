// Corner fillets of level contours (see zfillet.h). Per contour: two offsets, the stretches of
// the result on the free side of the input ("pieces", found between relevance transitions),
// pieces that cross each other's interval removed, and the contour rebuilt from the pieces and
// the input points between them.
#include "zlevel/finish/zfillet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "curves/contour_set_offset.h"
#include "curves/open_chain.h"
#include "cycle/base/error.h"
#include "cycle/base/messages.h"
#include "geom/geom2d.h"
#include "geom/seg2geom.h"
#include "geom/sort.h"
#include "zlevel/exchange/zlevel_state.h"

namespace tarnwick {
namespace {

// Rounds the corners of each contour in a list and replaces the list's items by the results. For
// each contour, fillet_one offsets it twice, then rotates each result contour, finds its
// transitions and cuts its pieces, in that order, because the pairing of transitions depends on
// the rotation. Pieces lie end to end in one segment array, and bounds holds their start indices
// plus a closing total. A fillet_piece describes one such range while several pieces are sorted
// along the contour. The crossing and locate searches keep their start edges in g_zlevel_state
// between calls.
struct fillet_piece {
    std::int32_t first;
    std::int32_t end;
    // Both are positions on the input contour, edge index plus fraction, so a piece can be
    // compared with others along a closed path.
    double end_param;
    double start_param;
};

int fail(int code, int line) {
    error_report(code, zpath_source, line);
    return code;
}

pt2 point_of(const zPath* zp, int i) {
    return pt2{static_cast<double>(zp->pts[2 * i]), static_cast<double>(zp->pts[2 * i + 1])};
}

seg2 edge_of(const zPath* zp, int i) {
    // The modulo makes edge count - 1 the closing edge back to point 0.
    const pt2 a = point_of(zp, i), b = point_of(zp, (i + 1) % zp->count);
    return seg2{a.x, a.y, b.x, b.y};
}

// A copy with the same points and header (no collinear merge).
zpath_owner zpath_clone(const zPath* zp) {
    zpath_owner c{zpath_new(zp->count)};
    if (c == nullptr) return c;
    // The header assignment below overwrites the array pointers and the capacity, so the copy's
    // own are saved here and put back after it. Otherwise both zPaths would refer to the same
    // arrays.
    float* pts = c->pts;
    float* cp = c->contact_pt;
    std::int32_t* ref = c->contact_ref;
    std::int32_t* kind = c->contact_kind;
    const std::int32_t cap = c->capacity;
    *c = *zp;
    c->pts = pts;
    c->contact_pt = cp;
    c->contact_ref = ref;
    c->contact_kind = kind;
    c->capacity = cap;
    std::memcpy(pts, zp->pts, sizeof(float) * 2 * static_cast<std::size_t>(zp->count));
    std::memcpy(cp, zp->contact_pt, sizeof(float) * 3 * static_cast<std::size_t>(zp->count));
    std::memcpy(ref, zp->contact_ref, sizeof(std::int32_t) * static_cast<std::size_t>(zp->count));
    std::memcpy(kind, zp->contact_kind, sizeof(std::int32_t) * static_cast<std::size_t>(zp->count));
    return c;
}

int locate(pt2 p, const zPath* zp, int* start, bool next) {
    const int n = zp->count;
    if (n < 2) return -1;
    // The start comes from an earlier search, perhaps on a contour with more points, so it is
    // brought back into range.
    if (*start < 0 || *start >= n) *start = 0;
    for (int step = 0; step < n; ++step) {
        const int i = *start;
        const seg2 e = edge_of(zp, i);
        // The first edge near enough wins, not the nearest one, so close to a corner the answer
        // depends on where the search began. On a contour of 4 points, a hit on edge 3 gives 3 for
        // prev and 0 for next.
        if (seg2_point_dist(&p, &e) < zfillet_locate_tol) return next ? (i + 1) % n : i;
        *start = (i + 1) % n;
    }
    return -1;
}

// Relevance of a point of an offset contour: on the free side of C.
bool relevant(const zPath* c, const seg2& s) {
    const int in = zpath_contains_point(pt2{s.x1, s.y1}, c);
    // With material inside, the free side is outside, so a point that is not contained is
    // relevant; without it the contained points are. Only the segment's start is tested.
    return (in != 0) == (c->material_inside == 0);
}

void zpath_fillet_rotate(kont2d_contour* f, const zPath* c) {
    for (int i = 0; i < f->count; ++i) {
        // Starting at a segment that is not relevant makes the first transition one onto the free
        // side, so the transitions pair up as enter and leave. If all segments are relevant, the
        // order stays and no transition follows.
        if (!relevant(c, f->segments[i])) {
            if (i != 0) (void)kont2d_rotate(f, i);
            return;
        }
    }
}

void zpath_fillet_transitions(const kont2d_contour* f, const zPath* c, std::vector<int>& out) {
    out.clear();
    const int n = f->count;
    if (n == 0) return;
    std::vector<char> r(static_cast<std::size_t>(n));
    // Relevance belongs to start points, so a change between i - 1 and i means that segment i - 1
    // crosses the contour. Flags 0,1,1,0 give transitions 0 and 2; flags 0,1,1 give 0 and 2 as
    // well, the last through the wrap from the end to the start.
    for (int i = 0; i < n; ++i) r[i] = relevant(c, f->segments[i]) ? 1 : 0;
    for (int i = 1; i < n; ++i)
        if (r[i] != r[i - 1]) out.push_back(i - 1);
    if (r[n - 1] != r[0]) out.push_back(n - 1);
}

bool on_boundary(const kont2d_contour* boundary, pt2 p) {
    return boundary != nullptr && kont2d_locate_point(boundary, p) != kont2d_err_not_located;
}

// Appends the pieces of one offset contour; 1, or -28 for an odd number of transitions.
int zpath_fillet_pieces(const zPath* c, const kont2d_contour* boundary, const kont2d_contour* f,
                        const std::vector<int>& trans, std::vector<seg2>& pieces,
                        std::vector<int>& bounds) {
    if (trans.size() % 2 != 0) return zfillet_err_odd;
    bool any = false;
    for (std::size_t k = 0; k + 1 < trans.size(); k += 2) {
        const int a = trans[k], e = trans[k + 1];
        const seg2& sa = f->segments[a];
        const seg2& se = f->segments[e];
        pt2 x1{}, x2{};
        // A crossing lost to rounding skips the piece.
        if (zpath_segment_crossing(sa, c, &x1) != 1) continue;
        if (zpath_segment_crossing(se, c, &x2) != 1) continue;
        // Pieces with an end on the boundary are left out, and the contour keeps its own points
        // there. All the skips come before bounds and pieces are touched, so no partial piece is
        // left behind.
        if (on_boundary(boundary, x1) || on_boundary(boundary, x2)) continue;
        bounds.push_back(static_cast<int>(pieces.size()));
        // The piece runs from the entry crossing to the exit crossing. Transitions 0 and 2 give
        // segment 0 from x1 on, the whole of segment 1, and segment 2 up to x2.
        pieces.push_back(seg2{x1.x, x1.y, sa.x2, sa.y2});
        for (int i = a + 1; i < e; ++i) pieces.push_back(f->segments[i]);
        pieces.push_back(seg2{se.x1, se.y1, x2.x, x2.y});
        any = true;
    }
    (void)any;
    return 1;
}

// Whether no piece parameter lies strictly inside the forward interval from u to v.
bool interval_free(const std::vector<fillet_piece>& p, double u, double v) {
    // When u is not below v, the interval runs over the contour's start: from 5.2 to 1.1 it holds
    // 5.8 and 0.4 but not 3. The strict comparison keeps the interval's own ends from counting.
    const auto inside = [&](double w) { return u < v ? (w > u && w < v) : (w > u || w < v); };
    for (const fillet_piece& q : p)
        if (inside(q.start_param) || inside(q.end_param)) return false;
    return true;
}

void zpath_pieces_remove_crossed(std::vector<fillet_piece>& p) {
    for (;;) {
        bool found = false;
        for (std::size_t i = 0; i < p.size() && !found; ++i) {
            for (std::size_t j = 0; j < p.size() && !found; ++j) {
                if (i == j) continue;
                // Pieces from 1 to 3 and from 2 to 4 interleave: 2 to 3 is free and so is 4 round
                // to 1, so both go. Pieces from 1 to 2 and from 3 to 4 stay, as each start-to-end
                // interval between them holds another end.
                if (interval_free(p, p[i].start_param, p[j].end_param) &&
                    (interval_free(p, p[j].start_param, p[i].end_param) ||
                     interval_free(p, p[i].end_param, p[j].start_param))) {
                    // The higher index is erased first so that the lower one stays valid. The
                    // search then starts again, because intervals that were blocked may now be
                    // free; each round takes two pieces, so it ends.
                    p.erase(p.begin() + static_cast<std::ptrdiff_t>(std::max(i, j)));
                    p.erase(p.begin() + static_cast<std::ptrdiff_t>(std::min(i, j)));
                    found = true;
                }
            }
        }
        if (!found) return;
    }
}

int compare_start_param(const void* a, const void* b) {
    const double u = static_cast<const fillet_piece*>(a)->start_param;
    const double v = static_cast<const fillet_piece*>(b)->start_param;
    // Parameters can differ by a fraction, such as 2.25 and 2.75, which a difference cast to int
    // would turn into 0.
    return u < v ? -1 : (u > v ? 1 : 0);
}

void zpath_fillet_sort_pieces(const zPath* c, std::vector<int>& bounds, std::vector<seg2>& pieces) {
    std::vector<fillet_piece> p;
    for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
        const seg2& first = pieces[bounds[b]];
        const seg2& last = pieces[bounds[b + 1] - 1];
        p.push_back(fillet_piece{bounds[b], bounds[b + 1],
                                 zpath_param_of_point(c, pt2{last.x2, last.y2}),
                                 zpath_param_of_point(c, pt2{first.x1, first.y1})});
    }
    (void)sort_records(p.data(), p.size(), sizeof(fillet_piece), compare_start_param);
    zpath_pieces_remove_crossed(p);
    std::vector<seg2> rebuilt;
    std::vector<int> nb;
    for (const fillet_piece& q : p) {
        nb.push_back(static_cast<int>(rebuilt.size()));
        // The ranges still index the old array, so the new one is built apart and swapped in
        // afterwards. If no piece is left, bounds becomes empty and the merge copies the input
        // contour.
        rebuilt.insert(rebuilt.end(), pieces.begin() + q.first, pieces.begin() + q.end);
    }
    if (!p.empty()) nb.push_back(static_cast<int>(rebuilt.size()));
    pieces.swap(rebuilt);
    bounds.swap(nb);
}

void zpath_mark_free_ends(zPath* t, int idx, const zPath* c) {
    if (idx < 0 || idx >= t->count || t->contact_ref[idx] != zpath_ref_none) return;
    const pt2 p = point_of(t, idx);
    // The tighter test comes first: locating accepts 0.01, but a mark needs the point within 0.001
    // of the contour. Both end points of the located edge must be free with kind -1.
    if (zpath_point_on(p, c) == 0) return;
    const int i = zpath_locate_prev(p, c), j = zpath_locate_next(p, c);
    if (i < 0 || j < 0) return;
    if (c->contact_ref[i] == zpath_ref_free && c->contact_kind[i] == -1 &&
        c->contact_ref[j] == zpath_ref_free && c->contact_kind[j] == -1) {
        t->contact_ref[idx] = zpath_ref_free;
        t->contact_kind[idx] = -1;
    }
}

int add_c_point(zPath* t, const zPath* c, int i) {
    return zpath_add_point(t, c->pts[2 * i], c->pts[2 * i + 1], &c->contact_pt[3 * i],
                           c->contact_ref[i], c->contact_kind[i]);
}

int zpath_fillet_merge(zPath* t, const zPath* c, const std::vector<seg2>& pieces,
                       const std::vector<int>& bounds) {
    static constexpr float zero[3] = {0.0f, 0.0f, 0.0f};
    const int n = c->count;
    // Fewer than two bounds means no piece, so the contour's points are copied with their contact
    // data.
    if (bounds.size() <= 1) {
        for (int i = 0; i < n; ++i)
            if (add_c_point(t, c, i) < 0) return tw_fail;
    } else {
        const std::size_t np = bounds.size() - 1;
        for (std::size_t b = 0; b < np; ++b) {
            const int q = t->count;
            const int from = bounds[b], to = bounds[b + 1];
            // Each segment adds its start, and the last one also its end, so a piece of 3 segments
            // gives 4 points. They have no contact of their own, hence the zero point and the tag
            // for none.
            for (int i = from; i < to; ++i)
                if (zpath_add_point(t, static_cast<float>(pieces[i].x1), static_cast<float>(pieces[i].y1),
                                    zero, zpath_ref_none, 0) < 0)
                    return tw_fail;
            const seg2& last = pieces[to - 1];
            if (zpath_add_point(t, static_cast<float>(last.x2), static_cast<float>(last.y2), zero,
                                zpath_ref_none, 0) < 0)
                return tw_fail;
            zpath_mark_free_ends(t, q, c);
            zpath_mark_free_ends(t, t->count - 1, c);
            // The modulo leads from the last piece back to the first; a single piece is its own
            // successor.
            const seg2& next_first = pieces[bounds[(b + 1) % np]];
            const int ci = zpath_locate_next(pt2{last.x2, last.y2}, c);
            const int fi = zpath_locate_next(pt2{next_first.x1, next_first.y1}, c);
            if (ci < 0 || fi < 0) return zfillet_err_not_located;
            const int pi = zpath_locate_prev(pt2{pieces[from].x1, pieces[from].y1}, c);
            // If the piece starts on an edge with two free ends, its points become free too: all
            // of them when the contour point after its end is free, otherwise only the first.
            if (pi >= 0 && c->contact_ref[pi] == zpath_ref_free &&
                c->contact_ref[(pi + 1) % n] == zpath_ref_free) {
                const int upto = c->contact_ref[ci] == zpath_ref_free ? t->count : q + 1;
                for (int k = q; k < upto && k < t->count; ++k) t->contact_ref[k] = zpath_ref_free;
            }
            // Adds the contour points between this piece and the next. On 6 points, a piece ending
            // at 2.4 with the next starting at 4.7 gives ci 3 and fi 5, so points 3 and 4 follow.
            // A single piece from 1.5 to 2.5 gives 3, 4, 5, 0, 1, and corner 2 is replaced.
            for (int i = ci; i != fi; i = (i + 1) % n)
                if (add_c_point(t, c, i) < 0) return tw_fail;
        }
    }
    t->closed = 1;
    t->material_inside = c->material_inside;
    t->z = c->z;
    t->orientation = c->orientation;
    t->reserved = c->reserved;
    t->flags = c->flags;
    t->entry_x = c->entry_x;
    t->entry_y = c->entry_y;
    t->inner_x = c->inner_x;
    t->inner_y = c->inner_y;
    t->depth = c->depth;
    t->entry_index = c->entry_index;
    t->inner_index = c->inner_index;
    // Computed from the new points, as the fillets change the outline.
    t->area = zpath_area(t);
    return 1;
}

// Offset of a contour set by d: 1 with *out (possibly null), or the negative code.
int offset_set(kont2d_contour* set, double d, kont2d_contour** out) {
    *out = nullptr;
    const int r = offset2d_contours(set, d, out);
    return r < 0 ? r : 1;
}

// Fillets one contour; 1 appended, 0 dropped, or a negative code.
int fillet_one(zpath_list* list, const zPath* c, kont2d_contour* boundary, double radius,
               zPath* work) {
    const double s = c->material_inside != 0 ? radius : -radius;
    kont2d_owner orig{kont2d_from_float_polygon(c)};
    if (orig == nullptr) {
        (void)error_log_text("Konnte orig-bnd nicht lesen");
        return fail(tw_fail, __LINE__);
    }
    kont2d_contour* first = nullptr;
    // The first offset falls short of the second on purpose: with radius 5 it goes 4.95 out and 5
    // back, so straight stretches end 0.05 on the material side and only the rounded corners stay
    // on the free side.
    int r = offset_set(orig.get(), zfillet_first_share * s, &first);
    kont2d_owner first_owner{first};
    if (r < 0) {
        (void)error_log_text("Problem in offset");
        return fail(r, __LINE__);
    }
    if (first == nullptr) {
        char text[64];
        std::snprintf(text, sizeof text, "Nicht verrundet %lf", c->z);
        (void)error_log_text(text);
        (void)msg_long(9, zfillet_msg_skipped,
                       "* Info: Fillet radius can not be realized, toolpath skipped", 0);
        return 0;
    }
    const int orient = zpath_orientation(c);
    std::vector<kont2d_owner> results;
    for (kont2d_contour* k = first; k != nullptr;) {
        kont2d_contour* next = k->next;
        // The contour is cut from its chain so that the second offset sees it alone. The link is
        // restored before the error test, because first_owner must still reach the rest of the
        // chain.
        k->next = nullptr;
        kont2d_contour* second = nullptr;
        r = offset_set(k, -s, &second);
        k->next = next;
        if (r < 0) {
            kont2d_free(second);
            (void)error_log_text("Problem in offset");
            return fail(r, __LINE__);
        }
        for (kont2d_contour* o = second; o != nullptr; o = o->next) {
            // The result must run the way the input does, since the pieces are ordered and joined
            // in the input's direction. Islands are turned together with their contour.
            if (kont2d_orientation(o) != orient) {
                (void)kont2d_reverse(o);
                for (kont2d_contour* is = o->first_island; is != nullptr; is = is->next)
                    (void)kont2d_reverse(is);
            }
        }
        if (second != nullptr) results.emplace_back(second);
        k = next;
    }
    std::vector<seg2> pieces;
    std::vector<int> bounds, trans;
    (void)zpath_reset(work);
    for (auto it = results.rbegin(); it != results.rend(); ++it) {
        kont2d_contour* head = it->get();
        int code = 1;
        kont2d_for_each_with_islands(head, [&](kont2d_contour& f) {
            if (f.count == 0) return true;
            zpath_fillet_rotate(&f, c);
            zpath_fillet_transitions(&f, c, trans);
            code = zpath_fillet_pieces(c, boundary, &f, trans, pieces, bounds);
            return code >= 0;
        });
        if (code < 0) return fail(code, __LINE__);
    }
    // Closes the last piece: pieces starting at 0 and 3 in an array of 7 segments give bounds 0,
    // 3, 7.
    if (!bounds.empty()) bounds.push_back(static_cast<int>(pieces.size()));
    // A contour with no corner to fill is kept as it is, unlike one whose first offset vanishes,
    // which is dropped.
    if (bounds.empty()) return zpath_list_append_copy(list, c) < 0 ? fail(tw_fail, __LINE__) : 1;
    if (bounds.size() > 2) bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    // More than two bounds means at least two pieces; a single one needs neither sorting nor a
    // crossing test.
    if (bounds.size() > 2) zpath_fillet_sort_pieces(c, bounds, pieces);
    r = zpath_fillet_merge(work, c, pieces, bounds);
    if (r < 0) return fail(r, __LINE__);
    return zpath_list_append_copy(list, work) < 0 ? fail(tw_fail, __LINE__) : 1;
}

}  // namespace

int kont2d_rotate(kont2d_contour* contour, int i) {
    if (contour == nullptr || i < 0 || i >= contour->count) return 0;
    std::rotate(contour->segments, contour->segments + i, contour->segments + contour->count);
    return 1;
}

double zpath_param_of_point(const zPath* zp, pt2 p) {
    const int n = zp->count;
    if (n == 0) return 0.0;
    double best = 1e300;
    int best_i = -1;
    double best_t = 0.0;
    for (int i = 0; i < n; ++i) {
        const seg2 e = edge_of(zp, i);
        double a = 0.0, b = 0.0, cc = 0.0;
        if (geocalc_line_equation(e, &a, &b, &cc) != 1) continue;
        const double d = std::fabs(a * p.x + b * p.y + cc);
        if (d >= best) continue;
        const double dx = e.x2 - e.x1, dy = e.y2 - e.y1;
        // Measures along the axis with the larger extent, which avoids dividing by a tiny
        // difference. On edge 2 from (10,0) to (10,20), the point (10,5) gives t 0.25 and the
        // parameter 2.25.
        const double t = std::fabs(dx) >= std::fabs(dy) ? (p.x - e.x1) / dx : (p.y - e.y1) / dy;
        // The end of an edge is excluded, so a corner counts as the start of the next edge and not
        // as both.
        if (t >= 0.0 && t < 1.0) {
            best = d;
            best_i = i;
            best_t = t;
            if (d < zfillet_on_tol) break;
        }
    }
    if (best_i >= 0) return best_i + best_t;
    // No edge spans the point, as can happen just beyond a corner, so the index of the nearest
    // contour point stands in. Squared distances are enough to compare.
    int nearest = 0;
    double dmin = 1e300;
    for (int i = 0; i < n; ++i) {
        const pt2 q = point_of(zp, i);
        const double d = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
        if (d < dmin) {
            dmin = d;
            nearest = i;
        }
    }
    return nearest;
}

int zpath_segment_crossing(const seg2& s, const zPath* zp, pt2* out) {
    const int n = zp->count;
    if (n < 2) return 0;
    if (g_zlevel_state.cross_start < 0 || g_zlevel_state.cross_start >= n) g_zlevel_state.cross_start = 0;
    for (int step = 0; step <= n; ++step) {
        const seg2 e = edge_of(zp, g_zlevel_state.cross_start);
        pt2 x{};
        // The segments decide whether there is a hit, and the lines then give the point. The start
        // edge stays on the hit, so the next search tries it first.
        if (seg2_intersect(&s, &e, &x) != 0) return line2_intersect(&s, &e, out) == 1 ? 1 : 0;
        g_zlevel_state.cross_start = (g_zlevel_state.cross_start + 1) % n;
    }
    return 0;
}

int zpath_locate_prev(pt2 p, const zPath* zp) { return locate(p, zp, &g_zlevel_state.prev_start, false); }
int zpath_locate_next(pt2 p, const zPath* zp) { return locate(p, zp, &g_zlevel_state.next_start, true); }

int zpath_point_on(pt2 p, const zPath* zp) {
    for (int i = 0; i < zp->count; ++i) {
        const seg2 e = edge_of(zp, i);
        if (seg2_point_dist(&p, &e) < zfillet_on_tol) return 1;
    }
    return 0;
}

int zpath_offset_levels(zpath_list* list, kont2d_contour* boundary, double radius) {
    // The tiny radius is tested before the list, and neither case counts as an error.
    if (std::fabs(radius) < zfillet_min_radius) return 1;
    if (list == nullptr) return 1;
    // Results are appended behind the n input contours, which stay in place until all have been
    // processed. That is what allows the list to be restored after a failure.
    const int n = list->count;
    zpath_owner work{zpath_new(zfillet_work_capacity)};
    if (work == nullptr) return fail(tw_fail, __LINE__);
    int result = 1;
    for (int k = 0; k < n; ++k) {
        (void)msg_long_pair(9, zfillet_msg_level, "Level %d / %d", k + 1, n);
        // A copy: appending may move the list's items.
        zpath_owner c = zpath_clone(&list->items[k]);
        if (c == nullptr) {
            result = fail(tw_fail, __LINE__);
            break;
        }
        const int r = fillet_one(list, c.get(), boundary, radius, work.get());
        if (r < 0) {
            result = r;
            break;
        }
    }
    if (result < 0) {
        while (list->count > n) (void)zpath_list_remove(list, list->count - 1);
        return result;
    }
    // Takes the inputs off the front. With 3 inputs of which one was dropped, the list holds 5
    // items here and 2 afterwards.
    for (int k = 0; k < n; ++k) (void)zpath_list_remove(list, 0);
    return 1;
}

int zpath_offset_levels_run(zpath_list* list, kont2d_contour* boundary, double radius) {
    if (list == nullptr || list->count == 0 || radius <= 0.0) return 0;
    (void)kont2d_set_exact_read(1);
    kont2d_set_nocheck(1);
    chains_option_set(1);
    kont2d_contour* rest = nullptr;
    if (boundary != nullptr) {
        // Only the first contour and its islands take part, so the rest is unhooked for the pass
        // and hooked on again whatever the result is.
        rest = boundary->next;
        boundary->next = nullptr;
    }
    const int r = zpath_offset_levels(list, boundary, radius);
    if (boundary != nullptr) boundary->next = rest;
    (void)kont2d_set_exact_read(0);
    // The switches are set to off, not to their earlier values, so a caller that had them on must
    // set them again.
    kont2d_set_nocheck(0);
    chains_option_set(0);
    return r;
}

}  // namespace tarnwick
