// Rounding of arc paths about a common centre: the offset towards the centre and back, done in
// the plane of the arc's end directions, and the choice of the nearer point. The offsets roll a
// disc of the fillet radius along the path from the centre's side (disc_reach), so corners that
// the disc cannot enter are bridged by arcs of its radius.
#include "rest/curves/arc_round.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "geom/mat4.h"
#include "geom/plist.h"
#include "geom/rotate.h"
#include "rest/setup/rest_state.h"
#include "rest/setup/rest_vec.h"

namespace tarnwick {
namespace {

constexpr int arc_round_kind = 1;

double angle_for(double tol) {
    if (tol < arc_round_angle_tol_switch)
        return std::max(arc_round_angle_tol_factor * tol, arc_round_angle_min_deg);
    return arc_round_angle_default_deg;
}

// The plane of the arc: origin at the centre, z along d1 x d2 (the unit directions from the
// centre to the first and the last point). to_local maps model points into it.
struct arc_frame {
    mat4 to_world;
    mat4 to_local;
};

int arc_plane_frame(const point_list* path, const vec3& centre, arc_frame* f) {
    vec3 d1{}, d2{}, n{};
    if (!rv_unit(rv_sub(path->points[0], centre), &d1) ||
        !rv_unit(rv_sub(path->points[path->count - 1], centre), &d2) ||
        !rv_unit(rv_cross(d1, d2), &n))
        return -1;
    return mat4_frame_from_axis(&centre, &n, &f->to_world, &f->to_local) == 1 ? 1 : -1;
}

pt2 local_of(const arc_frame& f, const vec3& p) {
    vec3 q{};
    mat4_apply(&p, &f.to_local, &q);
    return {q.x, q.y};
}

std::vector<seg2> path_to_segments(const point_list* path, const arc_frame& f) {
    std::vector<seg2> segs;
    if (path->count < 2) return segs;
    segs.reserve(static_cast<std::size_t>(path->count - 1));
    pt2 a = local_of(f, path->points[0]);
    for (int i = 1; i < path->count; ++i) {
        const pt2 b = local_of(f, path->points[i]);
        segs.push_back({a.x, a.y, b.x, b.y});
        a = b;
    }
    return segs;
}

struct offset_ctx {
    arc_frame frame;
    std::vector<seg2> segs;
    vec3 centre;
    double r;
    int dir;
};

// The offset of model point P: along the in-plane direction to the centre (limited by the
// distance to it), or away from it without a limit; z 0 in the plane.
int path_point_offset(const offset_ctx& c, const vec3& p, vec3* out) {
    const pt2 l = local_of(c.frame, p);
    const double len = std::hypot(l.x, l.y);
    if (len < arc_round_tol) return -1;
    pt2 u{-l.x / len, -l.y / len};
    double limit = len;
    if (c.dir < 0) {
        u = {-u.x, -u.y};
        limit = -1.0;
    }
    pt2 q{};
    (void)disc_reach(&l, &u, c.r, c.segs, limit, &q);
    const vec3 local{q.x, q.y, 0.0};
    mat4_apply(&local, &c.frame.to_world, out);
    return 1;
}

int eval_offset(const offset_ctx& c, const point_list* path, double t, vec3* out) {
    vec3 p{};
    if (plist_eval(path, t, &p) < 0) return -1;
    return path_point_offset(c, p, out);
}

void path_keep_nearer(point_list* outer, const point_list* path, const vec3& centre) {
    for (int i = 0; i < outer->count; ++i) {
        vec3 g{};
        if (plist_eval(path, outer->params[i], &g) < 0) continue;
        if (rv_dist(g, centre) <= rv_dist(outer->points[i], centre) - arc_round_tol) outer->points[i] = g;
    }
}

}  // namespace

double arc_round_angle_deg() { return g_rest_state.arc_angle_deg; }

double path_min_dist(const point_list* path, const vec3* centre) {
    if (path == nullptr || path->count == 0) return 0.0;
    double best = rv_dist(path->points[0], *centre);
    for (int i = 1; i < path->count; ++i) best = std::min(best, rv_dist(path->points[i], *centre));
    return best;
}

int path_turns_by(const point_list* path, int a, int b, int c) {
    if (path == nullptr || std::min({a, b, c}) < 0 || std::max({a, b, c}) >= path->count) return 0;
    vec3 u{}, v{};
    if (!rv_unit(rv_sub(path->points[b], path->points[a]), &u) ||
        !rv_unit(rv_sub(path->points[c], path->points[b]), &v))
        return 0;
    return rv_dot(u, v) <= std::cos(g_rest_state.arc_angle_deg * std::numbers::pi / 180.0) ? 1 : 0;
}

int disc_reach(const pt2* p, const pt2* u, double r, std::span<const seg2> segments, double limit,
               pt2* out) {
    double t = 0.0;
    const auto take = [&](double e) {
        if (e >= t && (limit < 0.0 || e <= limit)) t = e;
    };
    const auto vertex = [&](double ex, double ey) {
        const double wx = ex - p->x, wy = ey - p->y;
        const double h = std::fabs(wx * u->y - wy * u->x);
        if (h <= r - arc_round_tol) take(std::sqrt(r * r - h * h) + wx * u->x + wy * u->y);
    };
    for (const seg2& s : segments) {
        vertex(s.x1, s.y1);
        vertex(s.x2, s.y2);
        // The segment's line shifted by r towards the ray's side: the disc centre lies at
        // signed distance r along the normal that faces along u.
        const double lx = s.x2 - s.x1, ly = s.y2 - s.y1;
        const double len = std::hypot(lx, ly);
        if (len < arc_round_tol) continue;
        const double ex = lx / len, ey = ly / len;
        double nx = -ey, ny = ex;
        double un = u->x * nx + u->y * ny;
        if (un < 0.0) {
            nx = -nx;
            ny = -ny;
            un = -un;
        }
        if (un < arc_round_tol) continue;  // the ray runs along the line
        const double v = (r - ((p->x - s.x1) * nx + (p->y - s.y1) * ny)) / un;
        const double fx = p->x + v * u->x - r * nx, fy = p->y + v * u->y - r * ny;
        const double along = (fx - s.x1) * ex + (fy - s.y1) * ey;
        if (along > arc_round_tol && along < len - arc_round_tol) take(v);
    }
    *out = {p->x + t * u->x, p->y + t * u->y};
    return 1;
}

int path_offset_towards(const point_list* path, const vec3* centre, double r, point_list* out,
                        int dir, double tol) {
    if (path == nullptr || centre == nullptr || out == nullptr) return -1;
    out->count = 0;
    if (path->count < 2) return -1;
    const double step = std::min(arc_round_step_factor * tol, arc_round_step_max);
    // A step this small would never get through the path.
    if (!(step >= arc_round_tol)) return -1;
    offset_ctx c{};
    c.centre = *centre;
    c.r = r;
    c.dir = dir;
    if (arc_plane_frame(path, *centre, &c.frame) < 0) return -1;
    c.segs = path_to_segments(path, c.frame);
    const double first = path->params[0], last = path->params[path->count - 1];
    for (long k = 0;; ++k) {
        const double t = first + static_cast<double>(k) * step;
        if (!(t < last + step - arc_round_tol)) break;
        const double tt = std::min(t, last);
        vec3 q{};
        if (eval_offset(c, path, tt, &q) < 0) return -1;
        if (plist_append(out, tt, &q, arc_round_kind, centre, 1) < 0) return -1;
    }
    for (int g = 1; g < out->count; ++g) {
        if (rv_dist(out->points[g], out->points[g - 1]) < 2.0 * tol) continue;
        if (std::fabs(out->params[g] - out->params[g - 1]) < tol + arc_round_tol) continue;
        if (path_turns_by(out, g - 1, g, g + 1) == 0 && path_turns_by(out, g, g - 1, g - 2) == 0) continue;
        const double tm = 0.5 * (out->params[g - 1] + out->params[g]);
        vec3 q{};
        if (eval_offset(c, path, tm, &q) < 0) return -1;
        const int at = plist_insert_sorted(out, tm, &q, arc_round_kind, centre, 1);
        if (at < 0) return -1;
        g = std::max(at - 2, 0);
    }
    return 1;
}

int arc_path_round(point_list* path, double r, double tol) {
    g_rest_state.arc_angle_deg = angle_for(tol);
    if (path == nullptr || path->count == 0) return 0;
    if (path->vectors == nullptr) return -1;
    const vec3 centre = path->vectors[0];
    for (int i = 1; i < path->count; ++i) {
        if (std::fabs(path->vectors[i].x - centre.x) > arc_round_centre_tol ||
            std::fabs(path->vectors[i].y - centre.y) > arc_round_centre_tol)
            return -1;
    }
    if (path_min_dist(path, &centre) < r - arc_round_tol) return 0;
    const std::int64_t room = std::min<std::int64_t>(2 * static_cast<std::int64_t>(path->capacity),
                                                     plist_max_capacity);
    plist_owner inner{plist_new(static_cast<std::int32_t>(std::max<std::int64_t>(room, 1)), 1)};
    plist_owner outer{plist_new(static_cast<std::int32_t>(std::max<std::int64_t>(room, 1)), 1)};
    if (!inner || !outer) return -1;
    if (path_offset_towards(path, &centre, r, inner.get(), 1, tol) < 0) return -1;
    if (path_offset_towards(inner.get(), &centre, r, outer.get(), -1, tol) < 0) return -1;
    path_keep_nearer(outer.get(), path, centre);
    return plist_copy(path, outer.get()) < 0 ? -1 : 1;
}

}  // namespace tarnwick
