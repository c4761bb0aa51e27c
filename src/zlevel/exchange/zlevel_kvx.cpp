// Level group exchange files: level contour and stock contour objects, the choice of the stock
// block and of the boundary islands per group, and the group nesting tests.
#include "zlevel/exchange/zlevel_kvx.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "cycle/base/capacity.h"
#include "cycle/base/error.h"
#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/zfin_settings.h"
#include "geom/geom2d.h"
#include "zlevel/exchange/zlevel_state.h"
#include "zlevel/exchange/zmil_kvx.h"

namespace tarnwick {
namespace {

// Holds one formatted coordinate in its own buffer, so several values can stand in one fprintf
// call without sharing storage. Keep the objects named and alive until that call is done, since
// the call reads their text.
struct fixed8 {
    char text[num_fixed_size];
    explicit fixed8(double v) { num_fixed(text, sizeof text, v, 8); }
};

// A seite of 1 gives the left side and every other value the right side; no value leaves the line
// out.
const char* side_line() {
    return zfin_settings_get()->seite == 1 ? "  vsideOfCompensation( leftOfContour )\n"
                                           : "  vsideOfCompensation( rightOfContour )\n";
}

// Points lie as x, y pairs in one flat array, so vertex 3 is read from entries 6 and 7. The index
// is not wrapped or checked here; callers that want the vertex after the last one take it modulo
// the count.
pt2 zp_point(const zPath* zp, int i) {
    return {static_cast<double>(zp->pts[2 * i]), static_cast<double>(zp->pts[2 * i + 1])};
}

bool is_inner(const zPath& zp) { return zp.material_inside != 0; }

// Comparing with the first contour is enough: if none differs from it, all are alike. A group of
// one contour is never mixed.
bool group_mixed(const zpath_list* list, int first, int count) {
    for (int i = first + 1; i < first + count; ++i)
        if (is_inner(list->items[i]) != is_inner(list->items[first])) return true;
    return false;
}

}  // namespace

// An on-level flag of -1 matches neither 0 nor 1, so the contour writers print no vpocket line
// until a caller sets it. Clearing the written mark lets the next suitable group in
// kvx_write_level_file carry the stock block again.
void zoptkvx_reset_walk() {
    g_zlevel_state.zoptkvx_on_level = -1;
    g_zlevel_state.zoptkvx_stock_clip = 1;
    g_zlevel_state.zoptkvx_stock_written = 0;
}
void zoptkvx_set_on_level(int flag) { g_zlevel_state.zoptkvx_on_level = flag; }
void zoptkvx_set_stock_clip(int flag) { g_zlevel_state.zoptkvx_stock_clip = flag; }

// Judges the segment by its midpoint alone: for (0,0) to (10,0) the point (5,0) is measured
// against the contours and their islands. The end points are not looked at, so a segment that
// merely starts on the boundary and leads away from it is not counted. A null boundary gives 0.
int kvx_segment_on_boundary(const kont2d_contour* boundary, double x1, double y1, double x2,
                            double y2) {
    const pt2 mid{(x1 + x2) / 2, (y1 + y2) / 2};
    bool on = false;
    for (const kont2d_contour* c = boundary; c != nullptr && !on; c = c->next) {
        kont2d_for_each_with_islands(c, [&](const kont2d_contour& k) {
            // The test of on in the loop condition keeps a hit from being overwritten by the
            // distance to the next segment.
            for (std::int32_t i = 0; k.segments != nullptr && i < k.count && !on; ++i)
                on = pt_segment_distance(mid, k.segments[i]) < kvx_on_boundary_tol;
            return !on;
        });
    }
    return on ? 1 : 0;
}

// Writes the outline as closed: the last vertex is joined to the first, so n vertices give n
// elements. Unusable input returns 0 before anything is printed, which keeps the file free of half
// blocks.
int kvx_write_level_contour(const char* id, std::FILE* file, const zPath* zp,
                            const kont2d_contour* boundary) {
    if (id == nullptr || file == nullptr || zp == nullptr || zp->count < 1 || zp->pts == nullptr)
        return 0;
    std::fprintf(file, "oContour(id[%s]){\n%s  vzconst(%lf)\n\n", id, side_line(), zp->z);
    if (std::strcmp(id, "stock") == 0) std::fprintf(file, "vstock(true)\n");
    if (g_zlevel_state.zoptkvx_on_level == 1) std::fprintf(file, "  vpocket(true)\n");
    if (g_zlevel_state.zoptkvx_on_level == 0) std::fprintf(file, "  vpocket(false)\n");
    bool on_run = false;
    for (int i = 0; i < zp->count; ++i) {
        const pt2 a = zp_point(zp, i);
        const pt2 b = zp_point(zp, (i + 1) % zp->count);
        const bool on = kvx_segment_on_boundary(boundary, a.x, a.y, b.x, b.y) == 1;
        // A vclip line is printed where the state changes, not per element. With segments off, on,
        // on, off, vclip(true) comes before the second and vclip(false) before the fourth; a
        // stretch still open after the last segment is closed behind the loop.
        if (on && !on_run) std::fprintf(file, "vclip(true)\n");
        if (!on && on_run) std::fprintf(file, "vclip(false)\n");
        on_run = on;
        const fixed8 ax(a.x), bx(b.x), ay(a.y), by(b.y);
        std::fprintf(file, "  oL( x[%s/%s] y[%s/%s] )\n", ax.text, bx.text, ay.text, by.text);
    }
    if (on_run) std::fprintf(file, "vclip(false)\n");
    std::fprintf(file, "}\n\n");
    return 1;
}

// Takes the start point of each segment as a vertex and, when merge is given, threads the start
// points of the merge contour in between. The point list is complete before the first print, so a
// failed allocation returns -1 with nothing written. Contours of two segments or fewer return 0.
int kvx_write_level_contour_start(std::FILE* file, const char* id, const kont2d_contour* contour,
                                  const kont2d_contour* merge) {
    if (file == nullptr || id == nullptr || contour == nullptr || contour->segments == nullptr ||
        contour->count <= 2)
        return 0;
    struct placed {
        double param;
        pt2 p;
    };
    std::vector<placed> pts;
    try {
        // Each vertex of the contour gets its index as its position along the outline, which gives
        // the merged points a scale to be sorted on.
        for (std::int32_t i = 0; i < contour->count; ++i)
            pts.push_back({static_cast<double>(i), {contour->segments[i].x1, contour->segments[i].y1}});
        if (merge != nullptr && merge->segments != nullptr) {
            for (std::int32_t i = 0; i < merge->count; ++i) {
                const pt2 own{merge->segments[i].x1, merge->segments[i].y1};
                // The nearest-segment call gets this copy to work on, so the point stored is the
                // merge contour's own one and not a point moved onto the outline.
                pt2 on = own;
                pts.push_back({kont2d_pt_nearest_segment(contour, &on), own});
            }
            // A merge point with position 1.4 lands between vertices 1 and 2. The sort has to be
            // stable: at equal positions the contour's own vertex stays ahead of the merged one,
            // and merged points keep their order among themselves.
            std::stable_sort(pts.begin(), pts.end(),
                             [](const placed& a, const placed& b) { return a.param < b.param; });
        }
    } catch (const std::bad_alloc&) {
        error_report(-1, zoptkvx_source, __LINE__);
        return -1;
    }
    // A contour without height (a boundary read without z) gets no z line: the largest double
    // would print as a 309-digit number.
    std::fprintf(file, "oContour(id[%s]){\n  vstock(true)\n%s", id, side_line());
    if (contour->z < kont2d_no_z) std::fprintf(file, "  vzconst(%lf)\n", contour->z);
    std::fputc('\n', file);
    if (g_zlevel_state.zoptkvx_stock_clip) std::fprintf(file, "vclip(true)\n");
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const pt2 q = i + 1 < pts.size() ? pts[i + 1].p : pts[0].p;
        // The first element names its start and end, the later ones just their end, because each
        // starts where the one before it stopped. Reordering or dropping an element therefore
        // moves the start of the next.
        if (i == 0) {
            const fixed8 ax(pts[0].p.x), bx(q.x), ay(pts[0].p.y), by(q.y);
            std::fprintf(file, "  oL[start]( x[%s/%s] y[%s/%s] )\n", ax.text, bx.text, ay.text,
                         by.text);
        } else {
            const fixed8 bx(q.x), by(q.y);
            std::fprintf(file, "  oL( x[/%s] y[/%s] )\n", bx.text, by.text);
        }
    }
    if (g_zlevel_state.zoptkvx_stock_clip) std::fprintf(file, "vclip(false)\n");
    std::fprintf(file, "}\n\n");
    return 1;
}

// Returns the index of the last point that one line from s can reach, or s itself when not even
// three points fit. Each longer run is tested afresh, since a new end point tilts the chord. For
// (0,0), (1,0), (2,0), (2,1) and a tolerance of 0.01, the chord to index 2 fits; the chord to
// index 3 passes (1,0) at about 0.45, so the result is 2.
int zpath_fit_lines(const std::vector<kvx_arc_point>& pts, int s, double tolerance) {
    const int n = static_cast<int>(pts.size());
    int best = s;
    // The end starts two points on, because a line to the direct neighbour would replace nothing.
    for (int e = s + 2; e < n; ++e) {
        // A fixed vertex is neither covered nor overwritten: it ends the run.
        if (pts[static_cast<std::size_t>(e)].tag == kvx_fixed_tag ||
            pts[static_cast<std::size_t>(e - 1)].tag == kvx_fixed_tag)
            break;
        const seg2 line{pts[static_cast<std::size_t>(s)].p.x, pts[static_cast<std::size_t>(s)].p.y,
                        pts[static_cast<std::size_t>(e)].p.x, pts[static_cast<std::size_t>(e)].p.y};
        bool ok = true;
        for (int k = s + 1; k < e && ok; ++k) {
            const pt2 a = pts[static_cast<std::size_t>(k - 1)].p;
            const pt2 b = pts[static_cast<std::size_t>(k)].p;
            const pt2 c = pts[static_cast<std::size_t>(k + 1)].p;
            // The angle at b between the way back and the way on stays near a straight angle.
            const double turn = std::fabs(std::atan2((a.x - b.x) * (c.y - b.y) - (a.y - b.y) * (c.x - b.x),
                                                     (a.x - b.x) * (c.x - b.x) + (a.y - b.y) * (c.y - b.y)));
            ok = pt_line_distance(b, line) <= tolerance && turn >= kvx_line_turn_min &&
                 turn <= kvx_line_turn_max;
        }
        if (!ok) break;
        best = e;
    }
    return best;
}

// Returns the last index that an arc from s can reach, or s when none fits. The circle runs
// through the first, middle and last point of the run and is computed anew for each length. *arc
// is written for accepted runs alone, so after a failure it still belongs to the returned end;
// when s is returned it is untouched.
int zpath_fit_arc(const std::vector<kvx_arc_point>& pts, int s, double tolerance, arc2* arc) {
    const int n = static_cast<int>(pts.size());
    int best = s;
    for (int e = s + kvx_arc_min_points - 1; e < n; ++e) {
        bool fixed_inside = false;
        // The start s may be fixed, since it stays in the output unchanged. A fixed point after it
        // would be dropped or retagged by the caller, so it ends the run.
        for (int k = s + 1; k <= e; ++k) fixed_inside = fixed_inside || pts[static_cast<std::size_t>(k)].tag == kvx_fixed_tag;
        if (fixed_inside) break;
        arc2 c{};
        const int mid = (s + e) / 2;
        if (circle_through_3pts(pts[static_cast<std::size_t>(s)].p, pts[static_cast<std::size_t>(mid)].p,
                                pts[static_cast<std::size_t>(e)].p, &c) != 1 ||
            c.radius > kvx_arc_max_radius)
            break;  // runs grow point by point: the first failure ends the arc
        bool ok = true;
        double turn = 0.0;  // signed sweep, for the direction
        for (int k = s + 1; k <= e && ok; ++k) {
            const pt2 q = pts[static_cast<std::size_t>(k)].p;
            // A point may lie half the tolerance inside or outside the circle, so the whole band
            // is one tolerance wide.
            ok = std::fabs(pt2_distance(q, c.centre) - c.radius) <= tolerance / 2;
            const pt2 a = pts[static_cast<std::size_t>(k - 1)].p;
            // The sweep is summed step by step because the angle from first to last point alone
            // loses its sense beyond half a turn: 270 degrees in steps of 30 add up to +270, while
            // the direct angle would read -90. A positive sum is counter-clockwise and gives
            // direction 1.
            turn += std::atan2((a.x - c.centre.x) * (q.y - c.centre.y) - (a.y - c.centre.y) * (q.x - c.centre.x),
                               (a.x - c.centre.x) * (q.x - c.centre.x) + (a.y - c.centre.y) * (q.y - c.centre.y));
        }
        if (!ok) break;
        c.direction = turn >= 0 ? 1 : -1;
        *arc = c;
        best = e;
    }
    return best;
}

// With arc mode 0 or too small a tolerance, the plain writer does the work and finds vclip
// stretches by distance to the boundary. Otherwise the boundary is not consulted: the fixed tags
// carried in contact_ref mark those stretches. Fitting changes a local copy, so zp stays as it
// was, and a failed allocation returns -1 before any output.
int kvx_write_level_contour_arcs(const char* id, std::FILE* file, const zPath* zp, int arc_mode,
                                 double tolerance, const kont2d_contour* boundary) {
    if (arc_mode == 0 || tolerance < kvx_arc_tol_min)
        return kvx_write_level_contour(id, file, zp, boundary);
    if (id == nullptr || file == nullptr || zp == nullptr || zp->count < 1 || zp->pts == nullptr)
        return 0;
    std::vector<kvx_arc_point> pts;
    try {
        pts.reserve(static_cast<std::size_t>(zp->count));
        for (int i = 0; i < zp->count; ++i) {
            const std::int32_t tag = zp->contact_ref != nullptr ? zp->contact_ref[i] : 0;
            pts.push_back({zp_point(zp, i), tag, {0, 0}});
        }
        if (pts.size() > kvx_arc_fit_min_count) {
            // From here on a tag tells how the element ending at that point is drawn. Contact
            // references other than the fixed mark are cleared, so that none of them is taken for
            // a line or arc tag.
            for (kvx_arc_point& q : pts)
                if (q.tag != kvx_fixed_tag) q.tag = 0;
            // The points up to the fit start are copied unchanged. This needs
            // kvx_arc_fit_min_count to be no smaller than kvx_arc_fit_start, or the copied range
            // would run past the end of pts.
            std::vector<kvx_arc_point> fitted(pts.begin(), pts.begin() + kvx_arc_fit_start + 1);
            int s = kvx_arc_fit_start;
            const int n = static_cast<int>(pts.size());
            while (s < n - 1) {
                arc2 arc{};
                const int line_end = zpath_fit_lines(pts, s, tolerance);
                const int arc_end = zpath_fit_arc(pts, s, tolerance, &arc);
                // When neither fit gets beyond s, the next point is taken over as it is. Every
                // pass thus moves s forward by at least one, which ends the loop.
                if (line_end <= s && arc_end <= s) {
                    fitted.push_back(pts[static_cast<std::size_t>(++s)]);
                    continue;
                }
                // The longer reach wins and a tie goes to the line. With a line end of 6 and an
                // arc end of 9, the arc is taken, point 9 is kept with its tag and centre, and the
                // points between s and 9 drop out.
                const bool use_arc = arc_end > line_end;
                const int e = use_arc ? arc_end : line_end;
                kvx_arc_point end = pts[static_cast<std::size_t>(e)];
                // No fixed mark is lost here, because both fits stop before a fixed point and e is
                // never one.
                end.tag = use_arc ? (arc.direction == 1 ? kvx_tag_arc_ccw : -kvx_tag_arc_ccw) : kvx_tag_line;
                if (use_arc) end.centre = arc.centre;
                fitted.push_back(end);
                s = e;
            }
            pts.swap(fitted);
        }
    } catch (const std::bad_alloc&) {
        error_report(-1, zoptkvx_source, __LINE__);
        return -1;
    }
    std::fprintf(file, "oContour(id[%s]){\n%s", id, side_line());
    if (g_zlevel_state.zoptkvx_on_level == 1) std::fprintf(file, "  vpocket(true)\n");
    if (g_zlevel_state.zoptkvx_on_level == 0) std::fprintf(file, "  vpocket(false)\n");
    std::fprintf(file, "  vzconst(%lf)\n\n", zp->z);
    if (std::strcmp(id, "stock") == 0) std::fprintf(file, "vstock(true)\n");
    const std::size_t n = pts.size();
    // Both ends must be fixed for an element to lie in a vclip stretch; a single fixed vertex
    // clips neither of its neighbours. The modulo covers the closing element from the last point
    // to the first.
    const auto clipped = [&](std::size_t i) {
        return pts[i].tag == kvx_fixed_tag && pts[(i + 1) % n].tag == kvx_fixed_tag;
    };
    bool on_run = false;
    for (std::size_t i = 0; i < n; ++i) {
        const kvx_arc_point& a = pts[i];
        const kvx_arc_point& b = pts[(i + 1) % n];
        const bool on = clipped(i);
        if (on && !on_run) std::fprintf(file, "vclip(true)\n");
        if (!on && on_run) std::fprintf(file, "vclip(false)\n");
        // In full form: the first element and the elements on both sides of a clip change.
        const bool full = i == 0 || on != on_run || (i + 1 < n && clipped(i + 1) != on);
        // Must come after the vclip prints and the choice of the full form, which both compare
        // with the state of the previous element.
        on_run = on;
        // The tag and centre of the end point b describe the element, not those of a. The closing
        // element is thus drawn by the tag of point 0.
        const bool arc = b.tag == kvx_tag_arc_ccw || b.tag == -kvx_tag_arc_ccw;
        const char sign = b.tag == kvx_tag_arc_ccw ? '+' : '-';
        const fixed8 ax(a.p.x), bx(b.p.x), ay(a.p.y), by(b.p.y), cx(b.centre.x), cy(b.centre.y);
        if (arc && full)
            std::fprintf(file, "  oA( o[%c] x[%s/%s/%s] y[%s/%s/%s] )\n", sign, ax.text, bx.text, cx.text,
                         ay.text, by.text, cy.text);
        else if (arc)
            std::fprintf(file, "  oA( o[%c] x[/%s/%s] y[/%s/%s] )\n", sign, bx.text, cx.text, by.text, cy.text);
        else if (full)
            std::fprintf(file, "  oL( x[%s/%s] y[%s/%s] )\n", ax.text, bx.text, ay.text, by.text);
        else
            std::fprintf(file, "  oL( x[/%s] y[/%s] )\n", bx.text, by.text);
    }
    if (on_run) std::fprintf(file, "vclip(false)\n");
    std::fprintf(file, "}\n\n");
    return 1;
}

// Looks for a vertex whose successor is untagged; the vertex returned may itself be tagged. With
// references 0, -1, -1, 0, 0 and i = 0, vertex 1 fails because 2 is tagged, and vertex 2 is
// returned because 3 is free. The search ends with i itself, and if every vertex is tagged the
// result is i + 1, wrapped.
int zoptkvx_next_free_vertex(const zPath* zp, int i) {
    const int n = zp->count;
    for (int k = 1; k <= n; ++k) {
        const int v = (i + k) % n;
        if (zp->contact_ref[(v + 1) % n] >= 0) return v;
    }
    return (i + 1) % n;
}

// Walks backwards and begins with i itself, so a tagged i is returned at once. Without a tagged
// vertex the result is i.
int zoptkvx_prev_tagged_vertex(const zPath* zp, int i) {
    const int n = zp->count;
    for (int k = 0; k < n; ++k) {
        // The second modulo is needed because % keeps the sign in C++: for i = 1, k = 3, n = 5 the
        // first gives -2 and the whole expression 3.
        const int v = ((i - k) % n + n) % n;
        if (zp->contact_ref[v] < 0) return v;
    }
    return i;
}

// Rotates each closed contour from first to last, both included, so that it begins near the start
// point without beginning inside a tagged stretch. The range is cut to the list, and contours with
// fewer than two points are skipped. Contact arrays must be present, as they are read unchecked. A
// failed allocation returns -1; contours handled before it stay rotated, the current one and the
// later ones stay unchanged.
int zoptkvx_rotate_to_start(zpath_list* list, int first, int last, pt2 start) {
    if (list == nullptr) return 1;
    for (int c = std::max(first, 0); c <= last && c < list->count; ++c) {
        zPath* zp = &list->items[c];
        const int n = zp->count;
        if (n < 2 || zp->pts == nullptr) continue;
        bool any_tagged = false;
        for (int k = 0; k < n; ++k) any_tagged = any_tagged || zp->contact_ref[k] < 0;
        int seg = 0;
        double best = -1;
        pt2 near{};
        for (int k = 0; k < n; ++k) {
            const pt2 a = zp_point(zp, k), b = zp_point(zp, (k + 1) % n);
            pt2 foot = a;
            // When the foot of the perpendicular is not on the segment, its nearer end point
            // stands in. The strict comparison below leaves a tie with the earlier segment.
            if (pt_foot_on_segment(start, {a.x, a.y, b.x, b.y}, &foot) != 1)
                foot = pt2_distance(start, a) <= pt2_distance(start, b) ? a : b;
            const double d = pt2_distance(start, foot);
            if (best < 0 || d < best) {
                best = d;
                seg = k;
                near = foot;
            }
        }
        int i = seg;
        int begin = i;
        bool insert = false;
        const auto tag = [zp, n](int v) { return zp->contact_ref[v % n]; };
        // A nearest point that coincides with a vertex reuses that vertex, so no zero-length
        // element arises. If it is the far end of the segment, i moves on to it first, and the tag
        // tests then refer to the vertex itself.
        if (pt2_equal_tol(near, zp_point(zp, i), zoptkvx_same_height) ||
            pt2_equal_tol(near, zp_point(zp, (i + 1) % n), zoptkvx_same_height)) {
            if (!pt2_equal_tol(near, zp_point(zp, i), zoptkvx_same_height)) i = (i + 1) % n;
            if (tag(i + 1) < 0) begin = zoptkvx_next_free_vertex(zp, i);
            else if (any_tagged) begin = zoptkvx_prev_tagged_vertex(zp, i);
            else begin = i;
        } else if (tag(i + 1) < 0 || tag(i + 2) < 0) {
            begin = zoptkvx_next_free_vertex(zp, i);
        } else if (any_tagged) {
            begin = zoptkvx_prev_tagged_vertex(zp, i);
        } else {
            // A new vertex is made only in a contour without tags, so no tagged stretch is ever
            // split. For four vertices and a hit inside segment 1, the new order is the inserted
            // point, 2, 3, 0, 1.
            insert = true;
            begin = (i + 1) % n;
        }
        const int count = n + (insert ? 1 : 0);
        zPath fresh{};
        // One entry more than the old capacity makes room for the inserted point even when the
        // arrays were full. The capacity grows by one on each call, whether or not a point is
        // inserted.
        if (!zpath_alloc_arrays(&fresh, zp->capacity + 1)) return -1;
        int out = 0;
        const auto put = [&](float x, float y, const float* cp, std::int32_t ref, std::int32_t kind) {
            fresh.pts[2 * out] = x;
            fresh.pts[2 * out + 1] = y;
            for (int k = 0; k < 3; ++k) fresh.contact_pt[3 * out + k] = cp[k];
            fresh.contact_ref[out] = ref;
            fresh.contact_kind[out] = kind;
            ++out;
        };
        if (insert) {
            // The inserted point has no contact data of its own and takes that of the vertex at
            // the start of the split segment.
            put(static_cast<float>(near.x), static_cast<float>(near.y), &zp->contact_pt[3 * i],
                zp->contact_ref[i], zp->contact_kind[i]);
        }
        for (int k = 0; k < n; ++k) {
            const int v = (begin + k) % n;
            std::int32_t ref = zp->contact_ref[v];
            // The vertex after an inserted point takes the smaller tag of itself and its successor.
            if (insert && k == 0) ref = std::min(tag(i + 1), tag(i + 2));
            put(zp->pts[2 * v], zp->pts[2 * v + 1], &zp->contact_pt[3 * v], ref, zp->contact_kind[v]);
        }
        (void)zpath_free_arrays(zp);
        // The contour takes over the new arrays one by one, so its other fields, such as height
        // and material side, survive. The old arrays could be released only after the copy loop,
        // which reads from them.
        zp->pts = fresh.pts;
        zp->contact_pt = fresh.contact_pt;
        zp->contact_ref = fresh.contact_ref;
        zp->contact_kind = fresh.contact_kind;
        zp->capacity += 1;
        zp->count = count;
    }
    return 1;
}

// Cuts the point list into pieces of equal mark, with break points as hard separators. Marks 0 0 1
// 1 0 without breaks and with wide gaps give points 0 to 1 as 'p', 1 to 3 as 'z' and 3 to 4 as
// 'p'. The caller gets the list; null means no input, nothing but break points, or a failed
// allocation, in which case the pieces made so far are freed.
profile_curve* zoptkvx_pieces_from_pocket(const point_list* work, double link_distance) {
    if (work == nullptr || work->count < 1 || work->points == nullptr) return nullptr;
    const int n = work->count;
    const auto is_break = [work](int i) {
        return work->kinds != nullptr && plist_type(work, i) == pt_type::break_point;
    };
    const auto mark = [work](int i) { return work->marks != nullptr ? work->marks[i] : 0; };
    profile_curve* head = nullptr;
    profile_curve* tail = nullptr;
    int i = 0;
    while (i < n) {
        if (is_break(i)) {
            ++i;
            continue;
        }
        int e = i;
        while (e + 1 < n && !is_break(e + 1) && mark(e + 1) == mark(i)) ++e;
        // The piece starts at the last point of the run before it, so neighbouring pieces meet;
        // after a break it starts at its own first point.
        int from = i > 0 && !is_break(i - 1) ? i - 1 : i;
        int to = e;
        // An unmarked run also takes in the next point when that is closer than the link distance.
        // In the example above the first piece would then cover points 0 to 2.
        if (mark(i) == 0 && e + 1 < n &&
            vec3_dist(&work->points[e], &work->points[e + 1]) < link_distance)
            to = e + 1;
        const int count = to - from + 1;
        pt2* xy = capacity_alloc<pt2>(count);
        profile_curve* c = nullptr;
        if (xy != nullptr) {
            for (int k = 0; k < count; ++k) xy[k] = {work->points[from + k].x, work->points[from + k].y};
            c = pcurve_new(xy, count, mark(i) != 0 ? 'z' : 'p');
        }
        if (c == nullptr) {
            sys_free(xy);
            pcurve_free_list(head);
            return nullptr;
        }
        // Ownership passes to the curve here. Until this line the buffer belongs to this function,
        // which is why the failure branch frees it separately.
        c->owns_points = 1;
        if (tail == nullptr) head = c;
        else tail->next = c;
        tail = c;
        i = e + 1;
    }
    return head;
}

// Gives 0 when each inner contour lies directly in an outer one, which includes a group with no
// inner contour. Otherwise it gives -1 if some outer contour lies directly in no inner one, and 1
// if there is no such outer contour. A lone inner contour gives 1; an inner contour beside an
// unrelated outer one gives -1.
int zoptkvx_group_nesting(const zpath_list* list, int first, int count) {
    const auto directly_in_some = [&](int i, bool want_inner) {
        for (int k = first; k < first + count; ++k) {
            if (k != i && is_inner(list->items[k]) == want_inner &&
                zpath_directly_inside(&list->items[i], &list->items[k]) == 1)
                return true;
        }
        return false;
    };
    bool all_inner_placed = true;
    bool some_outer_free = false;
    for (int i = first; i < first + count; ++i) {
        if (is_inner(list->items[i])) {
            if (!directly_in_some(i, false)) all_inner_placed = false;
        } else if (!directly_in_some(i, true)) {
            some_outer_free = true;
        }
    }
    if (all_inner_placed) return 0;
    return some_outer_free ? -1 : 1;
}

// Only the contours of the given group are considered, so one nested in it from another group does
// not count.
bool zoptkvx_innermost(const zpath_list* list, int first, int count, int i) {
    if (!is_inner(list->items[i])) return false;
    for (int k = first; k < first + count; ++k)
        if (k != i && zpath_directly_inside(&list->items[k], &list->items[i]) == 1) return false;
    return true;
}

bool zoptkvx_island_in_innermost(const kont2d_contour* island, const zpath_list* list, int first,
                                 int count) {
    if (island == nullptr || island->segments == nullptr) return false;
    for (int i = first; i < first + count; ++i) {
        if (!zoptkvx_innermost(list, first, count, i)) continue;
        for (std::int32_t k = 0; k < island->count; ++k) {
            const pt2 p{island->segments[k].x1, island->segments[k].y1};
            // The first vertex clearly off the outline decides for this contour, as a vertex
            // within the gap could fall on either side by rounding. If all vertices are that
            // close, the contour does not count and the next one is tried.
            if (std::fabs(zpath_signed_distance(&p, &list->items[i])) > zoptkvx_island_gap) {
                if (zpath_contains_point(p, &list->items[i]) == 1) return true;
                break;
            }
        }
    }
    return false;
}

// The height of the group's first contour is the level. The point must be inside a contour of that
// height and outside all those of other heights, and at least one other height must exist. With
// heights -5 and -10, a point inside the first contour alone gives true; with a single height the
// answer is always false.
bool zoptkvx_point_in_level(pt2 p, const zpath_list* list, int first, int count) {
    if (count < 1) return false;
    const double z0 = list->items[first].z;
    bool inside_level = false, other_height = false, inside_other = false;
    for (int i = first; i < first + count; ++i) {
        const zPath& zp = list->items[i];
        const bool same = std::fabs(zp.z - z0) < zoptkvx_same_height;
        const bool in = zpath_contains_point(p, &zp) == 1;
        if (same) inside_level = inside_level || in;
        else {
            other_height = true;
            inside_other = inside_other || in;
        }
    }
    return inside_level && other_height && !inside_other;
}

bool zoptkvx_point_in_group(pt2 p, const zpath_list* list, int first, int count) {
    for (int i = first; i < first + count; ++i)
        if (zpath_contains_point(p, &list->items[i]) == 1) return true;
    return false;
}

// Writes the file in a fixed order: header, stock block if due, islands, then the level contours.
// Stock and island blocks depend on marks left by earlier calls, so the order of calls over the
// groups matters. An error return closes the file but leaves what was already written in it.
int kvx_write_level_file(const char* path, kont2d_contour* boundary, const zpath_list* list,
                         int first, int count, double z, int first_group, int completing) {
    if (path == nullptr || path[0] == '\0' || boundary == nullptr || list == nullptr ||
        count < 1 || first < 0 || first + count > list->count) {
        error_report(0, zoptkvx_source, __LINE__);
        return 0;
    }
    const double tolerance = zfin_coll_tolerance();
    std::FILE* f = std::fopen(path, "w");
    if (f == nullptr) {
        error_report(-1, zoptkvx_source, __LINE__);
        return -1;
    }
    (void)kvx_write_file_header(f);  // 0 only for a null stream
    int result = 1;
    const bool mixed = completing != 0 || group_mixed(list, first, count);
    // The completing file may need the stock block although an earlier file had it, so the mark is
    // cleared first.
    if (completing != 0) g_zlevel_state.zoptkvx_stock_written = 0;
    if (!g_zlevel_state.zoptkvx_stock_written && (first_group != 0 || mixed)) {
        const int r = zoptkvx_group_nesting(list, first, count);
        bool stock = false;
        // The nesting result is read differently per case: a completing file takes the stock for 1
        // and -1, the first group for 0 or for -1 when mixed, and a later group for -1 alone. A
        // first group of outer contours only gives 0 and gets the stock; one of inner contours
        // only gives 1 and does not.
        if (completing != 0) stock = r != 0;
        else if (first_group != 0) stock = r == 0 || (r == -1 && mixed);
        else stock = r == -1;
        if (stock) {
            // The boundary is written without the vclip pair. The old flag is put back before the
            // result is tested, so the error return leaves it restored as well.
            const int saved_clip = g_zlevel_state.zoptkvx_stock_clip;
            g_zlevel_state.zoptkvx_stock_clip = 0;
            result = kvx_write_level_contour_start(f, "1", boundary, nullptr);
            g_zlevel_state.zoptkvx_stock_clip = saved_clip;
            if (result < 0) {
                std::fclose(f);
                return result;
            }
            g_zlevel_state.zoptkvx_stock_written = 1;
        }
    }
    for (kont2d_contour* island = boundary->first_island; island != nullptr;
         island = island->next) {
        if (island->count == 0 || island->segments == nullptr) continue;
        const pt2 p{island->segments[0].x1, island->segments[0].y1};
        // True when the group contains the last contour of the list. Only then does a completing
        // file accept an island that merely lies somewhere in the group.
        const bool reaches_end = first + count >= list->count;
        if (zoptkvx_island_in_innermost(island, list, first, count) ||
            zoptkvx_point_in_level(p, list, first, count) ||
            (completing != 0 && reaches_end && zoptkvx_point_in_group(p, list, first, count))) {
            const int saved_clip = g_zlevel_state.zoptkvx_stock_clip;
            g_zlevel_state.zoptkvx_stock_clip = 0;
            result = kvx_write_level_contour_start(f, "1", island, nullptr);
            g_zlevel_state.zoptkvx_stock_clip = saved_clip;
            if (result < 0) {
                std::fclose(f);
                return result;
            }
            // This changes the caller's boundary: later calls skip the island, and
            // kvx_segment_on_boundary finds no segments in it any more.
            island->count = 0;  // written once per run
        }
    }
    for (int i = first; i < first + count; ++i) {
        const zPath& zp = list->items[i];
        // The flag is set anew for each contour and decides its vpocket line: true at height z,
        // false elsewhere. It keeps the value of the last contour after the return.
        g_zlevel_state.zoptkvx_on_level = std::fabs(zp.z - z) < kvx_on_level_tol ? 1 : 0;
        // Arc mode 0 leads to the plain writer, so vclip follows from the distance to the
        // boundary. A contour without points gives 0 and does not stop the loop; only a negative
        // result does.
        result = kvx_write_level_contour_arcs("1", f, &zp, 0, tolerance, boundary);
        if (result < 0) break;
    }
    std::fclose(f);
    return result;
}

}  // namespace tarnwick
