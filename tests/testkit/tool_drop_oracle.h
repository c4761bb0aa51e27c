// A brute-force drop of the whole vertical tool (a ball cutter and the cylinder of its shank
// above the ball's centre) onto the triangles of a mesh, independent of the module's contact
// code, and the check of a POF tool path against it: every move (rapids, feeds, arcs) sampled
// at most a step apart, each sample measured against the lowest height at which the tool
// stands clear of every triangle at its x and y.
//
// The tool at centre height z holds a point q of the mesh exactly when q lies within the
// tool's radius R of the axis and q.z >= z - sqrt(R^2 - d^2) (d the horizontal distance of q
// from the axis): the ball below the centre, the shank above it. The clear height over a
// triangle is therefore the largest q.z + sqrt(R^2 - d(q)^2) over its points within R, which
// lies at a vertex, on an edge or inside the face (never on the circle d = R, where the
// root's slope is infinite).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/pof_verify.h"

namespace testkit {

// The centre height at which a ball of radius r, with its shank, stands clear of the
// triangle at the centre's x and y; -1e300 when the triangle lies outside the tool's reach.
inline double ball_drop_triangle(const std::array<vec, 3>& t, double cx, double cy, double r) {
    double best = -1e300;
    const double r2 = r * r;
    for (const vec& v : t) {
        const double d2 = (v[0] - cx) * (v[0] - cx) + (v[1] - cy) * (v[1] - cy);
        if (d2 <= r2) best = std::max(best, v[2] + std::sqrt(r2 - d2));
    }
    for (int k = 0; k < 3; ++k) {
        const vec& a = t[k];
        const vec& b = t[(k + 1) % 3];
        const double ex = b[0] - a[0], ey = b[1] - a[1], ez = b[2] - a[2];
        const double l2 = ex * ex + ey * ey;
        if (!(l2 > 0.0)) continue;  // a vertical edge: its upper vertex decides
        const double l = std::sqrt(l2);
        const double u = ((cx - a[0]) * ex + (cy - a[1]) * ey) / l;  // along the edge, xy length
        const double px = a[0] + ex * u / l - cx, py = a[1] + ey * u / l - cy;
        const double d2 = px * px + py * py;
        if (d2 > r2) continue;
        // In the edge's vertical plane the ball's section is a circle of radius s resting on
        // the line z = a.z + m u: centre height a.z + m u + s sqrt(1 + m^2), touching at the
        // foot of the perpendicular from the centre, u + s m / sqrt(1 + m^2).
        const double s = std::sqrt(r2 - d2);
        const double m = ez / l;
        const double w = std::sqrt(1.0 + m * m);
        const double at = u + s * m / w;
        if (at < 0.0 || at > l) continue;
        best = std::max(best, a[2] + m * u + s * w);
    }
    const vec e1{t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
    const vec e2{t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
    vec n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (nl > 0.0 && std::fabs(n[2]) > 1e-12 * nl) {
        if (n[2] < 0.0) n = {-n[0], -n[1], -n[2]};
        n = {n[0] / nl, n[1] / nl, n[2] / nl};
        // The face touches the ball at centre - r n; that point must lie inside the triangle.
        const double qx = cx - r * n[0], qy = cy - r * n[1];
        const double det = e1[0] * e2[1] - e1[1] * e2[0];
        const double bx = qx - t[0][0], by = qy - t[0][1];
        const double s1 = (bx * e2[1] - by * e2[0]) / det;
        const double s2 = (e1[0] * by - e1[1] * bx) / det;
        if (s1 >= 0.0 && s2 >= 0.0 && s1 + s2 <= 1.0) best = std::max(best, t[0][2] + s1 * e1[2] + s2 * e2[2] + r * n[2]);
    }
    return best;
}

// The clear centre height of the ball tool over the whole mesh; -1e300 where nothing is in
// reach.
inline double ball_drop_height(const stl_mesh& mesh, double cx, double cy, double r) {
    double best = -1e300;
    for (const auto& t : mesh.tris) {
        const double lo_x = std::min({t[0][0], t[1][0], t[2][0]}), hi_x = std::max({t[0][0], t[1][0], t[2][0]});
        const double lo_y = std::min({t[0][1], t[1][1], t[2][1]}), hi_y = std::max({t[0][1], t[1][1], t[2][1]});
        if (cx < lo_x - r || cx > hi_x + r || cy < lo_y - r || cy > hi_y + r) continue;
        best = std::max(best, ball_drop_triangle(t, cx, cy, r));
    }
    return best;
}

// How deep the ball tool with its centre at c reaches into the mesh: the smallest amount d
// by which the tool (ball and shank) must shrink about its axis and centre to stand clear,
// 0 when it is clear as it is. On a floor this is the depth below the clear height; beside
// a wall it is how far the tool reaches into the wall, where the clear height would count
// the whole wall. Found by halving to a millionth of the radius.
inline double ball_gouge_depth(const stl_mesh& mesh, const vec& c, double r) {
    std::vector<const std::array<vec, 3>*> near;
    for (const auto& t : mesh.tris) {
        const double lo_x = std::min({t[0][0], t[1][0], t[2][0]}), hi_x = std::max({t[0][0], t[1][0], t[2][0]});
        const double lo_y = std::min({t[0][1], t[1][1], t[2][1]}), hi_y = std::max({t[0][1], t[1][1], t[2][1]});
        if (c[0] < lo_x - r || c[0] > hi_x + r || c[1] < lo_y - r || c[1] > hi_y + r) continue;
        near.push_back(&t);
    }
    auto clear = [&](double radius) {
        for (const auto* t : near)
            if (ball_drop_triangle(*t, c[0], c[1], radius) > c[2]) return false;
        return true;
    };
    if (clear(r)) return 0.0;
    double lo = 0.0, hi = r;  // blocked shrunk by lo, clear shrunk by hi
    while (hi - lo > 1e-6 * r) {
        const double mid = 0.5 * (lo + hi);
        if (clear(r - mid)) hi = mid;
        else lo = mid;
    }
    return hi;
}

// The worst sample of one kind of move: how deep below the clear height, and where.
struct drop_worst {
    std::size_t samples = 0;
    std::size_t below = 0;  // samples deeper than the allowed depth
    double depth = 0.0;     // the largest depth found (0 when none is below)
    vec at{};
    std::size_t line = 0;
};

struct drop_check {
    drop_worst rapid, feed, arc;
    [[nodiscard]] double worst() const { return std::max({rapid.depth, feed.depth, arc.depth}); }
    [[nodiscard]] std::size_t below() const { return rapid.below + feed.below + arc.below; }
};

namespace drop_detail {

// The centre of an arc line "oA[..]( o[+] x[/end/centre] y[/end/centre] ...)": false when the
// line gives no centre (the chord is used then).
inline bool arc_centre(const std::string& line, const vec& end, vec* centre, bool* ccw) {
    auto second = [&line](char axis, double* v) {
        const std::string key = std::string(" ") + axis + "[/";
        const std::size_t at = line.find(key);
        if (at == std::string::npos) return false;
        const std::size_t slash = line.find('/', at + key.size());
        const std::size_t close = line.find(']', at);
        if (slash == std::string::npos || close == std::string::npos || slash > close) return false;
        char* stop = nullptr;
        *v = std::strtod(line.c_str() + slash + 1, &stop);
        return stop != line.c_str() + slash + 1;
    };
    *centre = end;
    if (!second('x', &(*centre)[0]) || !second('y', &(*centre)[1])) return false;
    *ccw = line.find("o[-]") == std::string::npos;
    return true;
}

}  // namespace drop_detail

// Samples every move of the path (the way from the previous position; the first move's way
// from where the tool starts is left out) at most `step` apart and measures each sample: the
// tool centre is the position plus tip_offset in z; a sample counts as below when the tool
// reaches more than `allowed` into the mesh (ball_gouge_depth). Arcs in the xy plane are sampled along the arc
// (z linear), other arcs along their chord.
inline drop_check pof_drop_check(const pof_text& t, const stl_mesh& mesh, double r, double tip_offset, double step,
                                 double allowed) {
    drop_check out;
    auto measure = [&](drop_worst& w, const vec& p, std::size_t line) {
        ++w.samples;
        const double depth = ball_gouge_depth(mesh, {p[0], p[1], p[2] + tip_offset}, r);
        if (depth > allowed) ++w.below;
        if (depth > w.depth) {
            w.depth = depth;
            w.at = p;
            w.line = line;
        }
    };
    for (std::size_t i = 1; i < t.moves.size(); ++i) {
        const pof_move& m0 = t.moves[i - 1];
        const pof_move& m1 = t.moves[i];
        drop_worst& w = m1.kind == pof_move_kind::rapid ? out.rapid
                        : m1.kind == pof_move_kind::feed ? out.feed
                                                          : out.arc;
        vec c{};
        bool ccw = true;
        const bool round = m1.kind == pof_move_kind::arc && m1.line >= 1 && m1.line <= t.lines.size() &&
                           drop_detail::arc_centre(t.lines[m1.line - 1], m1.p, &c, &ccw);
        double a0 = 0.0, sweep = 0.0, radius = 0.0;
        double length = std::hypot(m1.p[0] - m0.p[0], m1.p[1] - m0.p[1], m1.p[2] - m0.p[2]);
        if (round) {
            radius = std::hypot(m0.p[0] - c[0], m0.p[1] - c[1]);
            a0 = std::atan2(m0.p[1] - c[1], m0.p[0] - c[0]);
            sweep = std::atan2(m1.p[1] - c[1], m1.p[0] - c[0]) - a0;
            const double two_pi = 6.283185307179586;
            if (ccw && sweep <= 0.0) sweep += two_pi;
            if (!ccw && sweep >= 0.0) sweep -= two_pi;
            length = std::hypot(radius * sweep, m1.p[2] - m0.p[2]);
        }
        const std::size_t n = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(length / step)));
        for (std::size_t k = 1; k <= n; ++k) {
            const double s = static_cast<double>(k) / static_cast<double>(n);
            vec p{};
            if (round) {
                const double a = a0 + s * sweep;
                p = {c[0] + radius * std::cos(a), c[1] + radius * std::sin(a), m0.p[2] + s * (m1.p[2] - m0.p[2])};
            } else {
                for (int j = 0; j < 3; ++j) p[j] = m0.p[j] + s * (m1.p[j] - m0.p[j]);
            }
            measure(w, p, m1.line);
        }
    }
    return out;
}

// "rapid 0.000 (0 of 12) feed 0.460 at line 812 (x y z) ..." for failure messages.
inline std::string drop_report(const drop_check& c) {
    std::ostringstream s;
    auto one = [&s](const char* name, const drop_worst& w) {
        s << name << " " << w.depth << " (" << w.below << " of " << w.samples << " below)";
        if (w.line != 0) s << " at line " << w.line << " (" << w.at[0] << " " << w.at[1] << " " << w.at[2] << ")";
        s << "; ";
    };
    one("rapid", c.rapid);
    one("feed", c.feed);
    one("arc", c.arc);
    return s.str();
}

}  // namespace testkit
