// Triangle pruning below a level: boxes of the contour edges and of the candidate triangles
// (widened by the near distance) go into two collision trees; a triangle that meets no edge
// within the near distance is removed when its first vertex lies inside an odd number of the
// level's contours, a frame round the selection included when the outermost contour is a
// pocket.
#include "zlevel/finish/zprune.h"

#include <cmath>
#include <new>
#include <vector>

#include "contact/wcoll2d.h"
#include "cycle/base/error.h"
#include "geom/geom2d.h"
#include "geom/sort.h"

namespace tarnwick {
namespace {

// Two index spaces meet here: segs and edges share the sorted position of an edge box, while
// tri_of and touched go by candidate number, which a triangle box carries in its field a. The
// pointers borrow locals of prune, so the trees must not be queried after it returns.
struct prune_pairing {
    const std::vector<zprune_box>* segs;
    const std::vector<zprune_box>* tris;
    const std::vector<seg2>* edges;  // indexed like segs
    const std::vector<const tri3*>* tri_of;
    std::vector<char>* touched;  // per candidate
    double m;
};

// Serves both trees, since both are built over arrays of zprune_box; node->item is the position in
// the array the tree was built from.
double* zpath_box_of_record(double* out, const wcoll2d_tree* tree, const wcoll2d_node* node) {
    const auto* b = static_cast<const zprune_box*>(tree->items) + node->item;
    out[0] = b->min_x;
    out[1] = b->min_y;
    out[2] = b->max_x;
    out[3] = b->max_y;
    return out;
}

// Closed comparison: boxes that only share a border count as overlapping. No tolerance is added,
// because the triangle boxes are already widened.
bool boxes_overlap(const zprune_box& p, const zprune_box& q) {
    return p.min_x <= q.max_x && q.min_x <= p.max_x && p.min_y <= q.max_y && q.min_y <= p.max_y;
}

// Node na must come from the edge tree and nb from the triangle tree, matching the argument order
// of the query. Both tests may let through a triangle that is farther from the edge than m, as the
// second one measures against the endless line; such a triangle is merely kept.
int zpath_prune_pair_test(const wcoll2d_tree* a, const wcoll2d_node* na, const wcoll2d_tree*,
                          const wcoll2d_node* nb, void* user) {
    auto* ctx = static_cast<prune_pairing*>(user);
    const zprune_box& s = (*ctx->segs)[static_cast<std::size_t>(na->item)];
    const zprune_box& t = (*ctx->tris)[static_cast<std::size_t>(nb->item)];
    (void)a;
    if (!boxes_overlap(s, t)) return 0;
    const tri3* tri = (*ctx->tri_of)[static_cast<std::size_t>(t.a)];
    if (zpath_tri_beyond_line((*ctx->edges)[static_cast<std::size_t>(na->item)], ctx->m, *tri) !=
        0)
        return 0;
    (*ctx->touched)[static_cast<std::size_t>(t.a)] = 1;
    return 1;
}

// Compares instead of subtracting: a difference of 0.2 and 0.7 cut to int would read as equal.
int cmp_box_min_x(const void* a, const void* b) {
    const float p = static_cast<const zprune_box*>(a)->min_x;
    const float q = static_cast<const zprune_box*>(b)->min_x;
    return p < q ? -1 : (p > q ? 1 : 0);
}

int cmp_depth(const void* a, const void* b) {
    const std::int32_t p = static_cast<const zPath*>(a)->depth;
    const std::int32_t q = static_cast<const zPath*>(b)->depth;
    return p < q ? -1 : (p > q ? 1 : 0);
}

// The pairing step; -1 when a tree cannot be built.
int zpath_prune_mark(prune_pairing* ctx) {
    wcoll2d_tree* ta = wcoll2d_build(ctx->segs->data(), static_cast<std::int32_t>(ctx->segs->size()),
                                     0.0, zpath_box_of_record);
    wcoll2d_tree* tb = wcoll2d_build(ctx->tris->data(), static_cast<std::int32_t>(ctx->tris->size()),
                                     0.0, zpath_box_of_record);
    int res = 1;
    // Both builds are tried before the check, so one of the trees may exist when the other failed;
    // the frees below therefore test each one.
    if (ta == nullptr || tb == nullptr) {
        res = -1;
    } else {
        const wcoll2d_pair_handler h{zpath_prune_pair_test, ctx};
        (void)wcoll2d_query(ta, tb, 2, &h, nullptr);  // visits every pair; the marks are the result
    }
    if (ta != nullptr) (void)counted_array_free(&ta->head);
    if (tb != nullptr) (void)counted_array_free(&tb->head);
    return res;
}

// Gives 0 without candidates, 1 when the pruning ran, even if nothing was removed, and -1 on
// failure. Each return of -1 comes before the first removal.
int prune(zpath_list* list, tri_selection* sel, double d) {
    const double m = zprune_near_factor * d;
    (void)zpath_list_depths(list);  // always 1
    const double level = list->items[0].z;
    const int n_sel = trisel_count(sel);
    int n_cand = 0;
    // Candidates are the leading run of triangles whose top reaches the minimum rise above the
    // level. The count stops at the first one that falls short, so the selection has to be ordered
    // with the high triangles in front.
    for (; n_cand < n_sel; ++n_cand) {
        vec3 lo{}, hi{};
        trisel_item_bbox(sel, n_cand, &lo, &hi);
        if (!(hi.z >= level + zprune_min_rise)) break;
    }
    if (n_cand == 0) return 0;

    // Sorting and the frame work on copied records, so the caller's list keeps its order. The
    // copies still point to the list's points, and the depths must be set before this copy.
    std::vector<zPath> contours(list->items, list->items + list->count);
    if (sort_records(contours.data(), contours.size(), sizeof(zPath), cmp_depth) == 0) return -1;
    // The frame stands for the material outside the outermost pocket; it owns its points here.
    std::vector<float> frame_pts;
    // The frame shifts the parity. A point inside the pocket alone lies in pocket and frame, count
    // 2, and stays; a point between pocket and frame has count 1 and goes. With a boss outermost,
    // a point inside it already has count 1.
    if (contours[0].material_inside == 0) {
        vec3 lo{}, hi{};
        trisel_bbox(sel, &lo, &hi);
        const double x0 = lo.x - zprune_frame_factor * d, y0 = lo.y - zprune_frame_factor * d;
        const double x1 = hi.x + zprune_frame_factor * d, y1 = hi.y + zprune_frame_factor * d;
        // The frame runs opposite to the outermost contour, and its point order and orientation
        // value have to agree.
        const bool cw = contours[0].orientation == 1;
        frame_pts = cw ? std::vector<float>{float(x0), float(y0), float(x0), float(y1), float(x1),
                                            float(y1), float(x1), float(y0)}
                       : std::vector<float>{float(x0), float(y0), float(x1), float(y0), float(x1),
                                            float(y1), float(x0), float(y1)};
        zPath frame{};
        frame.count = frame.capacity = 4;
        frame.pts = frame_pts.data();
        frame.min_x = x0;
        frame.min_y = y0;
        frame.max_x = x1;
        frame.max_y = y1;
        frame.z = level;
        frame.closed = 1;
        frame.orientation = cw ? -1 : 1;
        frame.material_inside = 1;
        frame.depth = -1;
        frame.flags = zpath_flag_frame;
        contours.insert(contours.begin(), frame);
        // Moves the frame from depth -1 to 0 and each contour one level deeper.
        for (zPath& c : contours) ++c.depth;
    }

    std::vector<zprune_box> segs;
    std::vector<seg2> edges;
    for (std::size_t c = 0; c < contours.size(); ++c) {
        const zPath& zp = contours[c];
        for (int k = 0; k < zp.count; ++k) {
            const int p = k == 0 ? zp.count - 1 : k - 1;
            const seg2 e{zp.pts[2 * p], zp.pts[2 * p + 1], zp.pts[2 * k], zp.pts[2 * k + 1]};
            // Fields a and b keep the contour and the end point of the edge, so that the edge can
            // be found again after sorting. For k = 0 the edge starts at the last point and closes
            // the contour.
            segs.push_back({float(std::fmin(e.x1, e.x2)), float(std::fmin(e.y1, e.y2)),
                            float(std::fmax(e.x1, e.x2)), float(std::fmax(e.y1, e.y2)),
                            static_cast<std::int32_t>(c), k});
        }
    }
    std::vector<zprune_box> tris;
    std::vector<const tri3*> tri_of(static_cast<std::size_t>(n_cand), nullptr);
    for (int i = 0; i < n_cand; ++i) {
        const tri3* t = trisel_get(sel, i);
        tri_of[static_cast<std::size_t>(i)] = t;
        if (t == nullptr) continue;
        double x0 = t->v[0].x, y0 = t->v[0].y, x1 = x0, y1 = y0;
        for (const vec3& v : t->v) {
            x0 = std::fmin(x0, v.x);
            y0 = std::fmin(y0, v.y);
            x1 = std::fmax(x1, v.x);
            y1 = std::fmax(y1, v.y);
        }
        // Only the triangle side is widened: with m = 0.5, a triangle from x = 2 to 3 gets 1.5 to
        // 3.5, and an edge at x = 1.4 misses it.
        tris.push_back({float(x0 - m), float(y0 - m), float(x1 + m), float(y1 + m), i, 0});
    }
    if (segs.empty() || tris.empty()) return 1;
    if (sort_records(segs.data(), segs.size(), sizeof(zprune_box), cmp_box_min_x) == 0 ||
        sort_records(tris.data(), tris.size(), sizeof(zprune_box), cmp_box_min_x) == 0)
        return -1;
    // Built after the sort, because the pair test looks up edges by sorted box position.
    edges.reserve(segs.size());
    for (const zprune_box& s : segs) {
        const zPath& zp = contours[static_cast<std::size_t>(s.a)];
        const int k = s.b, p = k == 0 ? zp.count - 1 : k - 1;
        edges.push_back({zp.pts[2 * p], zp.pts[2 * p + 1], zp.pts[2 * k], zp.pts[2 * k + 1]});
    }
    std::vector<char> touched(static_cast<std::size_t>(n_cand), 0);
    prune_pairing ctx{&segs, &tris, &edges, &tri_of, &touched, m};
    if (zpath_prune_mark(&ctx) < 0) return -1;
    for (int i = 0; i < n_cand; ++i) {
        const tri3* t = tri_of[static_cast<std::size_t>(i)];
        // Missing triangles have no box and are skipped here; touched ones stay whatever side they
        // are on.
        if (t == nullptr || touched[static_cast<std::size_t>(i)] != 0) continue;
        // One vertex is enough: a triangle that meets no contour edge lies wholly on one side of
        // each contour.
        int inside = 0;
        for (const zPath& c : contours)
            if (zpath_contains_point({t->v[0].x, t->v[0].y}, &c) != 0) ++inside;
        // Compaction waits until after the loop, so that index i keeps matching tri_of and
        // touched.
        if ((inside & 1) != 0) trisel_remove(sel, i);
    }
    (void)trisel_compact(sel);
    return 1;
}

}  // namespace

// 1 when all three vertices lie more than t from the line on the same side. With t = 0.5, values
// 0.6, 0.7, 2 give 1, while 0.6, 0.4, 2 and 0.6, -0.7, 2 give 0. Without a line equation the
// answer is 0, which makes the pair test mark the triangle and keep it.
int zpath_tri_beyond_line(const seg2& s, double t, const tri3& tri) {
    double a = 0, b = 0, c = 0;
    if (geocalc_line_equation(s, &a, &b, &c) == 0) return 0;
    bool above = true, below = true;
    for (const vec3& v : tri.v) {
        const double dist = a * v.x + b * v.y + c;
        above = above && dist > t;
        below = below && dist < -t;
    }
    return above || below ? 1 : 0;
}

// The tool radius scales both the near distance and the frame margin. An empty list or selection
// gives 0 without an error report; failures are reported here once, not in the helpers.
int zpath_prune_triangles(zpath_list* list, tri_selection* sel, const arczpath_tool* tool) {
    if (list == nullptr || list->count <= 0 || sel == nullptr || tool == nullptr ||
        trisel_count(sel) <= 0)
        return 0;
    try {
        const int res = prune(list, sel, tool->radius);
        if (res < 0) error_report(-1, zpath_source, __LINE__);
        return res;
    } catch (const std::bad_alloc&) {
        error_report(-1, zpath_source, __LINE__);
        return -1;
    }
}

}  // namespace tarnwick
