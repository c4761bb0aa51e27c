// 3D segment and polyline primitives. The closest points of two skew segments come from a local
// frame with origin a1, X along a, Z along the common normal: there both segments project to 2D
// segments whose crossing is the closest pair (the normal's coordinate is the only difference).
#include "geom/seg3geom.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "geom/mat4.h"
#include "geom/plist.h"
#include "geom/seg2geom.h"

namespace tarnwick {
namespace {

constexpr double tol = seg3_zero_tol;

vec3 sub(const vec3& a, const vec3& b) { return vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3 along(const vec3& a, const vec3& d, double t) { return vec3{a.x + t * d.x, a.y + t * d.y, a.z + t * d.z}; }

// The point between list points i and i + 1 at parameter x, held to the segment.
vec3 between(const point_list* l, int i, double x) {
    const double span = l->params[i + 1] - l->params[i];
    double t = span != 0.0 ? (x - l->params[i]) / span : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const vec3& a = l->points[i];
    const vec3& b = l->points[i + 1];
    return vec3{(1.0 - t) * a.x + t * b.x, (1.0 - t) * a.y + t * b.y, (1.0 - t) * a.z + t * b.z};
}

template <class Dist>
double polyline_best(const vec3* pts, int count, vec3* out, int* index, Dist dist) {
    double best = 0.0;
    for (int i = 1; i < count; ++i) {
        vec3 q;
        const double d = dist(&pts[i - 1], &pts[i], &q);
        if (i == 1 || d < best) {
            best = d;
            *out = q;
            *index = i;
        }
    }
    return best;
}

// Whether every point of the box lies provably farther from p than best, by more than the
// rounding of seg3_point_dist can take off a distance. That distance comes from squares of
// lengths up to the farthest corner's distance (the nearest point's distance as the difference
// of two squares), each a few roundings off; the margins, relative to those squares and to
// best's, are far larger. A box or a point that is not a number, and a square that overflows,
// is never beyond.
bool box_beyond(const polyline_near_index::box3& box, const vec3& p, double best) {
    const double v[3] = {p.x, p.y, p.z};
    double near2 = 0.0;
    double far2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double below = box.lo[k] - v[k];
        const double above = v[k] - box.hi[k];
        const double gap = below > 0.0 ? below : (above > 0.0 ? above : 0.0);
        const double reach = std::fmax(std::fabs(below), std::fabs(above));
        near2 += gap * gap;
        far2 += reach * reach;
    }
    return near2 > best * best * (1.0 + polyline_near_margin) + polyline_near_margin * far2;
}

}  // namespace

double seg3_point_dist(const vec3* a, const vec3* b, const vec3* p, vec3* out) {
    const double da = vec3_dist(a, p);
    const double db = vec3_dist(b, p);
    const vec3 ab = sub(*b, *a);
    const double len = vec3_len(&ab);
    if (len >= tol) {
        const vec3 u{ab.x / len, ab.y / len, ab.z / len};
        const double w = dot(sub(*p, *a), u);
        if (w >= 0.0 && w <= len) {
            *out = along(*a, u, w);
            return sqrt_pos(da * da - w * w);
        }
    }
    *out = db > da ? *a : *b;
    return std::min(da, db);
}

double seg3_point_dist_xy(const vec3* a, const vec3* b, const pt2* p, vec3* out) {
    const double da = std::hypot(p->x - a->x, p->y - a->y);
    const double db = std::hypot(p->x - b->x, p->y - b->y);
    const double dx = b->x - a->x;
    const double dy = b->y - a->y;
    const double len = std::hypot(dx, dy);
    if (len >= tol) {
        const double t = ((p->x - a->x) * dx + (p->y - a->y) * dy) / len;
        if (t >= 0.0 && t <= len) {
            *out = along(*a, sub(*b, *a), t / len);
            return std::hypot(p->x - out->x, p->y - out->y);
        }
    }
    *out = db > da ? *a : *b;
    return std::min(da, db);
}

double polyline_nearest_point(const vec3* pts, int count, const vec3* p, vec3* out, int* index) {
    if (count < 2) return 0.0;
    return polyline_best(pts, count, out, index,
                         [p](const vec3* a, const vec3* b, vec3* q) { return seg3_point_dist(a, b, p, q); });
}

double polyline_nearest_point_xy(const vec3* pts, int count, const pt2* p, vec3* out, int* index) {
    if (count <= 0) return 0.0;
    if (count == 1) {
        *out = pts[0];
        *index = 1;
        return std::hypot(p->x - pts[0].x, p->y - pts[0].y);
    }
    return polyline_best(pts, count, out, index,
                         [p](const vec3* a, const vec3* b, vec3* q) { return seg3_point_dist_xy(a, b, p, q); });
}

polyline_near_index polyline_near_index_build(const vec3* pts, int count) noexcept {
    polyline_near_index ix;
    ix.pts = pts;
    ix.count = count;
    if (pts == nullptr || count < 2) return ix;
    const auto segments = static_cast<std::size_t>(count - 1);
    try {
        ix.segment_boxes.resize(segments);
        ix.block_boxes.resize((segments - 1) / polyline_near_block + 1);
    } catch (const std::bad_alloc&) {
        // Without boxes every search measures every segment, which gives the same answers.
        ix.segment_boxes.clear();
        ix.block_boxes.clear();
        return ix;
    }
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (std::size_t s = 0; s < segments; ++s) {
        const vec3& a = pts[s];
        const vec3& b = pts[s + 1];
        polyline_near_index::box3 box{{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
                                      {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}};
        // A segment with a coordinate that is not a number gets the box of all space, which
        // no search passes over.
        const bool nan = std::isnan(a.x) || std::isnan(a.y) || std::isnan(a.z) || std::isnan(b.x) ||
                         std::isnan(b.y) || std::isnan(b.z);
        if (nan) box = {{-inf, -inf, -inf}, {inf, inf, inf}};
        ix.segment_boxes[s] = box;
        polyline_near_index::box3& block = ix.block_boxes[s / polyline_near_block];
        if (s % polyline_near_block == 0) {
            block = box;
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            block.lo[k] = std::min(block.lo[k], box.lo[k]);
            block.hi[k] = std::max(block.hi[k], box.hi[k]);
        }
    }
    return ix;
}

double polyline_near_index_nearest(const polyline_near_index& ix, const vec3* p, int start, vec3* out,
                                   int* index) {
    const int n = ix.count;
    if (n < 2) return 0.0;
    if (ix.segment_boxes.empty()) return polyline_nearest_point(ix.pts, n, p, out, index);
    const vec3* pts = ix.pts;
    // polyline_nearest_point takes the first segment, then every later one that is strictly
    // nearer: the nearest segment of lowest index, or the first when its distance is not a
    // number. Segments are measured by the same function; one is passed over only when its box
    // shows it farther than a segment measured already, so it could be neither nearest nor tied.
    vec3 q{};
    double best = seg3_point_dist(&pts[0], &pts[1], p, &q);
    int best_index = 1;
    vec3 best_point = q;
    if (!std::isnan(best)) {
        auto measure = [&](int i) {
            const double d = seg3_point_dist(&pts[i - 1], &pts[i], p, &q);
            if (d < best || (d == best && i < best_index)) {
                best = d;
                best_index = i;
                best_point = q;
            }
        };
        if (start >= 2 && start < n) measure(start);
        const int segments = n - 1;
        for (int first = 0; first < segments; first += polyline_near_block) {
            if (box_beyond(ix.block_boxes[static_cast<std::size_t>(first / polyline_near_block)], *p, best))
                continue;
            const int last = std::min(first + polyline_near_block, segments);
            for (int s = std::max(first, 1); s < last; ++s) {
                if (s + 1 == start || box_beyond(ix.segment_boxes[static_cast<std::size_t>(s)], *p, best))
                    continue;
                measure(s + 1);
            }
        }
    }
    *out = best_point;
    *index = best_index;
    return best;
}

int plist_eval_forward(double x, const point_list* list, vec3* out) {
    if (list == nullptr || list->count <= 0) return -1;
    const int n = list->count;
    int i = 1;
    while (i < n && !(list->params[i] > x - tol)) ++i;
    if (std::fabs(x - list->params[i - 1]) < tol || i == n) {
        *out = list->points[i - 1];
    } else {
        *out = between(list, i - 1, x);
    }
    return i - 1;
}

int plist_eval_backward(double x, const point_list* list, vec3* out) {
    if (list == nullptr || list->count <= 0) return -1;
    if (list->count == 1) {
        *out = list->points[0];
        return 0;
    }
    int k = list->count - 2;
    while (k > 0 && !(list->params[k] < x + tol)) --k;
    if (std::fabs(x - list->params[k]) < tol) {
        *out = list->points[k];
    } else {
        *out = between(list, k, x);
    }
    return k;
}

int polyline_point_at_length(const point_list* list, double x, vec3* out) {
    if (list == nullptr || list->count <= 0) return -1;
    const double first = list->params[0];
    const double last = list->params[list->count - 1];
    return last - x < x - first ? plist_eval_backward(x, list, out) : plist_eval_forward(x, list, out);
}

int segment3_closest_points(const vec3* a1, const vec3* a2, const vec3* b1, const vec3* b2, vec3* p,
                            vec3* q) {
    const vec3 da = sub(*a2, *a1);
    const vec3 db = sub(*b2, *b1);
    const double la = vec3_len(&da);
    const double lb = vec3_len(&db);
    if (la < tol || lb < tol) return 0;
    const vec3 u{da.x / la, da.y / la, da.z / la};
    const vec3 v{db.x / lb, db.y / lb, db.z / lb};
    vec3 n;
    if (vec3_cross_unit(&u, &v, &n) != 0) return 0;  // parallel
    vec3 w;
    if (vec3_cross_unit(&n, &u, &w) != 0) return 0;
    mat4 axes, shift, frame, inv;
    mat4_from_axes(&u, &w, &n, &axes);
    mat4_translation(a1, &shift);
    mat4_mul(&axes, &shift, &frame);
    if (mat4_invert(&frame, &inv) != 0) return -1;
    vec3 la1, la2, lb1, lb2;
    mat4_apply(a1, &inv, &la1);
    mat4_apply(a2, &inv, &la2);
    mat4_apply(b1, &inv, &lb1);
    mat4_apply(b2, &inv, &lb2);
    const seg2 sa{la1.x, la1.y, la2.x, la2.y};
    const seg2 sb{lb1.x, lb1.y, lb2.x, lb2.y};
    pt2 cross;
    if (seg2_intersect(&sa, &sb, &cross) != 1) return 0;
    const vec3 local{cross.x, cross.y, 0.0};
    mat4_apply(&local, &frame, p);
    (void)seg3_point_dist(b1, b2, p, q);
    return 1;
}

double seg3_seg3_dist(const vec3* a1, const vec3* a2, const vec3* b1, const vec3* b2, vec3* p, vec3* q) {
    if (segment3_closest_points(a1, a2, b1, b2, p, q) == 1) return vec3_dist(p, q);
    vec3 near;
    double best = seg3_point_dist(a1, a2, b1, &near);
    *p = near;
    *q = *b1;
    double d = seg3_point_dist(a1, a2, b2, &near);
    if (d < best) {
        best = d;
        *p = near;
        *q = *b2;
    }
    d = seg3_point_dist(b1, b2, a1, &near);
    if (d < best) {
        best = d;
        *p = *a1;
        *q = near;
    }
    d = seg3_point_dist(b1, b2, a2, &near);
    if (d < best) {
        best = d;
        *p = *a2;
        *q = near;
    }
    return best;
}

int seg3_plane_intersect(const vec3* plane_point, const vec3* normal, const seg3* s, vec3* out) {
    const vec3 a{s->x1, s->y1, s->z1};
    const vec3 ab{s->x2 - s->x1, s->y2 - s->y1, s->z2 - s->z1};
    const double len = vec3_len(&ab);
    if (len < tol) return 0;
    const vec3 d{ab.x / len, ab.y / len, ab.z / len};
    const double dn = dot(d, *normal);
    if (std::fabs(dn) < tol) return 0;
    const double t = dot(*normal, sub(*plane_point, a)) / dn;
    if (t < -tol || t > len + tol) return 0;
    *out = along(a, d, t);
    return 1;
}

int plane_plane_intersect(const vec3* p, const vec3* n, const vec3* q, const vec3* m, vec3* out_point,
                          vec3* out_dir) {
    vec3 dir;
    if (vec3_cross_unit(n, m, &dir) != 0) return 0;
    const double a = dot(*n, *p);
    const double b = dot(*m, *q);
    // Solve n.X = a, m.X = b with the coordinate of the first usable 2x2 system set to 0.
    auto solve = [a, b](double n1, double n2, double m1, double m2, double* c1, double* c2) {
        const double det = n1 * m2 - m1 * n2;
        if (!(std::fabs(det) >= tol)) return false;
        *c1 = (a * m2 - b * n2) / det;
        *c2 = (n1 * b - m1 * a) / det;
        return true;
    };
    vec3 pt{0, 0, 0};
    if (!solve(n->x, n->y, m->x, m->y, &pt.x, &pt.y) && !solve(n->x, n->z, m->x, m->z, &pt.x, &pt.z) &&
        !solve(n->y, n->z, m->y, m->z, &pt.y, &pt.z)) {
        return 0;
    }
    *out_point = pt;
    *out_dir = dir;
    return 1;
}

double points_max_line_offset(const pt2* d, int count, const pt2* o, const pt2* pts) {
    double best = 0.0;
    for (int i = 0; i < count; ++i) {
        const double e = d->x * (pts[i].y - o->y) - d->y * (pts[i].x - o->x);
        if (i == 0 || std::fabs(e) > std::fabs(best)) best = e;
    }
    return best;
}

}  // namespace tarnwick
