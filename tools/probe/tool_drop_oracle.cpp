// The exact whole-tool drop (see tool_drop_oracle.h). Notation: the tool's axis stands at
// c = (x, y); R the radius, r the corner radius, a = R - r the radius of the flat bottom;
// h(p) = p.z - profile(|p.xy - c|) is the tip height at which the tool touches the point p, and
// the drop height is the largest h over the model points within R of the axis.
#include "probe/tool_drop_oracle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace tarnwick::verify {
namespace {

constexpr double minus_inf = -std::numeric_limits<double>::infinity();
constexpr double plus_inf = std::numeric_limits<double>::infinity();
// Triangles per leaf of the tree.
constexpr std::uint32_t leaf_size = 4;
// Deepest path through the tree: median splits halve the count at every level.
constexpr std::size_t stack_size = 96;
// Halvings of the edge interval of the torus search: far below the last bit of any edge
// parameter that matters (2^-64 of the edge).
constexpr int torus_edge_halvings = 64;

bool finite_triangle(const triangle& t) {
    for (const vec3& v : t) {
        for (double c : v) {
            if (!std::isfinite(c)) return false;
        }
    }
    return true;
}

}  // namespace

bool oracle_tool_valid(const oracle_tool& tool) {
    return std::isfinite(tool.radius) && tool.radius > 0.0 && std::isfinite(tool.corner) && tool.corner >= 0.0 &&
           tool.corner <= tool.radius;
}

double oracle_profile(const oracle_tool& tool, double d) {
    const double r = tool.corner;
    const double a = tool.radius - r;
    if (d <= a || r <= 0.0) return 0.0;
    // r - sqrt(r^2 - e^2) written as e^2 / (r + sqrt(r^2 - e^2)), which keeps its digits for a
    // small e; e is clamped to r, where the corner meets the shank.
    const double e = std::min(d - a, r);
    return e * e / (r + std::sqrt((r - e) * (r + e)));
}

tool_drop_oracle::tool_drop_oracle(std::span<const triangle> tris, const oracle_tool& tool)
    : tool_(tool), ok_(oracle_tool_valid(tool)) {
    lo_ = {plus_inf, plus_inf, plus_inf};
    hi_ = {minus_inf, minus_inf, minus_inf};
    tris_.reserve(tris.size());
    for (const triangle& t : tris) {
        if (!finite_triangle(t) || tris_.size() >= std::numeric_limits<std::uint32_t>::max() / 2) {
            ++skipped_;
            continue;
        }
        tris_.push_back(t);
        for (const vec3& v : t) {
            for (int k = 0; k < 3; ++k) {
                lo_[k] = std::min(lo_[k], v[k]);
                hi_[k] = std::max(hi_[k], v[k]);
            }
        }
    }
    order_.resize(tris_.size());
    std::iota(order_.begin(), order_.end(), 0U);
    if (!tris_.empty()) {
        centres_.resize(tris_.size());
        for (std::size_t i = 0; i < tris_.size(); ++i) {
            const triangle& t = tris_[i];
            centres_[i] = {t[0][0] + t[1][0] + t[2][0], t[0][1] + t[1][1] + t[2][1]};
        }
        nodes_.reserve(2 * tris_.size() / leaf_size + 2);
        (void)build(0, static_cast<std::uint32_t>(tris_.size()));  // the root is node 0
        centres_ = {};
    }
}

std::uint32_t tool_drop_oracle::build(std::uint32_t first, std::uint32_t count) {
    const auto at = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(node{{plus_inf, plus_inf}, {minus_inf, minus_inf}, minus_inf, first, 0, count});
    double clo[2] = {plus_inf, plus_inf}, chi[2] = {minus_inf, minus_inf};
    for (std::uint32_t i = first; i < first + count; ++i) {
        const triangle& t = tris_[order_[i]];
        node& n = nodes_[at];
        for (const vec3& v : t) {
            for (int k = 0; k < 2; ++k) {
                n.lo[k] = std::min(n.lo[k], v[k]);
                n.hi[k] = std::max(n.hi[k], v[k]);
            }
            n.ztop = std::max(n.ztop, v[2]);
        }
        for (int k = 0; k < 2; ++k) {
            clo[k] = std::min(clo[k], centres_[order_[i]][k]);
            chi[k] = std::max(chi[k], centres_[order_[i]][k]);
        }
    }
    if (count <= leaf_size) return at;
    const int axis = chi[1] - clo[1] > chi[0] - clo[0] ? 1 : 0;
    const auto begin = order_.begin() + first;
    const std::uint32_t half = count / 2;
    std::nth_element(begin, begin + half, begin + count, [this, axis](std::uint32_t p, std::uint32_t q) {
        return centres_[p][axis] < centres_[q][axis];
    });
    const std::uint32_t left = build(first, half);
    const std::uint32_t right = build(first + half, count - half);
    nodes_[at].first = left;
    nodes_[at].right = right;
    nodes_[at].count = 0;
    return at;
}

double tool_drop_oracle::drop(double x, double y) const { return drop_at(x, y, tool_).z; }

drop_contact tool_drop_oracle::drop_at(double x, double y, const oracle_tool& tool) const {
    drop_contact best{minus_inf, {0.0, 0.0, 0.0}, drop_kind::none};
    if (!oracle_tool_valid(tool) || !std::isfinite(x) || !std::isfinite(y)) {
        best.z = std::numeric_limits<double>::quiet_NaN();
        return best;
    }
    if (nodes_.empty()) return best;
    const double radius = tool.radius;
    // The highest a node's triangles can reach: its top less the profile at the nearest point
    // of its plan box; -inf when the box lies beyond the radius.
    auto bound = [&](const node& n) {
        const double dx = std::max({n.lo[0] - x, 0.0, x - n.hi[0]});
        const double dy = std::max({n.lo[1] - y, 0.0, y - n.hi[1]});
        const double d = std::sqrt(dx * dx + dy * dy);
        return d > radius ? minus_inf : n.ztop - oracle_profile(tool, d);
    };
    std::uint32_t stack[stack_size];
    std::size_t top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const node& n = nodes_[stack[--top]];
        if (!(bound(n) > best.z)) continue;
        if (n.count > 0) {
            for (std::uint32_t i = n.first; i < n.first + n.count; ++i) triangle_drop(tris_[order_[i]], tool, x, y, &best);
            continue;
        }
        // The child with the higher bound is taken first (pushed last).
        const double bl = bound(nodes_[n.first]);
        const double br = bound(nodes_[n.right]);
        const std::uint32_t first = bl >= br ? n.right : n.first;
        const std::uint32_t second = bl >= br ? n.first : n.right;
        if (std::min(bl, br) > best.z && top < stack_size) stack[top++] = first;
        if (std::max(bl, br) > best.z && top < stack_size) stack[top++] = second;
    }
    return best;
}

void tool_drop_oracle::triangle_drop(const triangle& t, const oracle_tool& tool, double x, double y,
                                     drop_contact* best) {
    const double radius = tool.radius;
    const double r = tool.corner;
    const double a = radius - r;
    // Skip the triangle when its plan box lies beyond the radius or its top, less the profile
    // at the box, cannot beat the best height.
    {
        const double dx = std::max({std::min({t[0][0], t[1][0], t[2][0]}) - x, 0.0,
                                    x - std::max({t[0][0], t[1][0], t[2][0]})});
        const double dy = std::max({std::min({t[0][1], t[1][1], t[2][1]}) - y, 0.0,
                                    y - std::max({t[0][1], t[1][1], t[2][1]})});
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d > radius) return;
        if (!(std::max({t[0][2], t[1][2], t[2][2]}) - oracle_profile(tool, d) > best->z)) return;
    }
    auto offer = [best](double z, const vec3& p, drop_kind kind) {
        if (z > best->z) *best = drop_contact{z, p, kind};
    };

    // Vertices.
    for (const vec3& v : t) {
        const double dx = v[0] - x, dy = v[1] - y;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d <= radius) offer(v[2] - oracle_profile(tool, d), v, drop_kind::vertex);
    }

    // Facet. On the plane with upward unit normal n (horizontal part of length s, vertical part
    // cz) the tool touches where its surface normal is -n: at the distance a + r s from the axis
    // in the plane's uphill direction -n.xy / s, r (1 - cz) above the tip. The contact counts
    // when that point lies in the triangle (plan barycentric coordinates, which also give its
    // height); a vertical plane (cz == 0) never holds a highest point inside the triangle, and a
    // point that rounding puts outside has the same height on an edge.
    {
        const vec3 e1{t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
        const vec3 e2{t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
        vec3 n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        if (n[2] < 0.0) n = {-n[0], -n[1], -n[2]};
        const double nxy = std::sqrt(n[0] * n[0] + n[1] * n[1]);
        const double nlen = std::sqrt(nxy * nxy + n[2] * n[2]);
        if (n[2] > 0.0 && std::isfinite(nlen)) {
            const double s = nxy / nlen;
            const double cz = n[2] / nlen;
            double px = x, py = y;
            if (nxy > 0.0) {
                const double d = a + r * s;
                px = x - d * n[0] / nxy;
                py = y - d * n[1] / nxy;
            }
            auto cross = [px, py](const vec3& u, const vec3& v) {
                return (u[0] - px) * (v[1] - py) - (u[1] - py) * (v[0] - px);
            };
            const double l0 = cross(t[1], t[2]);
            const double l1 = cross(t[2], t[0]);
            const double l2 = cross(t[0], t[1]);
            const bool inside = (l0 >= 0.0 && l1 >= 0.0 && l2 >= 0.0) || (l0 <= 0.0 && l1 <= 0.0 && l2 <= 0.0);
            const double sum = l0 + l1 + l2;
            if (inside && sum != 0.0) {
                const double z = (l0 * t[0][2] + l1 * t[1][2] + l2 * t[2][2]) / sum;
                // r (1 - cz) = r s^2 / (1 + cz), without cancellation on a gentle slope.
                offer(z - r * s * s / (1.0 + cz), vec3{px, py, z}, drop_kind::facet);
            }
        }
    }

    // Edges. Along p(t) = P0 + t (P1 - P0), h(t) is concave (a linear height less a convex
    // non-decreasing profile of a convex distance), so its largest value on the part of the
    // edge within the radius is where its slope changes sign, or at an end of that part.
    for (int k = 0; k < 3; ++k) {
        const vec3& p0 = t[k];
        const vec3& p1 = t[(k + 1) % 3];
        const double ux = p1[0] - p0[0], uy = p1[1] - p0[1], dz = p1[2] - p0[2];
        const double l2 = ux * ux + uy * uy;
        if (!(l2 > 0.0)) continue;  // a vertical edge: its upper vertex decides
        const double len = std::sqrt(l2);
        const double wx = x - p0[0], wy = y - p0[1];
        const double t_foot = (wx * ux + wy * uy) / l2;
        const double d_perp = std::fabs(wx * uy - wy * ux) / len;
        if (d_perp > radius) continue;
        const double half = std::sqrt((radius - d_perp) * (radius + d_perp)) / len;
        const double lo = std::max(0.0, t_foot - half);
        const double hi = std::min(1.0, t_foot + half);
        if (!(lo <= hi)) continue;
        if (!(std::max(p0[2] + lo * dz, p0[2] + hi * dz) - oracle_profile(tool, d_perp) > best->z)) continue;
        auto height = [&](double s) {
            const double px = s * ux - wx, py = s * uy - wy;
            return p0[2] + s * dz - oracle_profile(tool, std::sqrt(px * px + py * py));
        };
        double ts;
        if (r <= 0.0) {
            // Flat: the profile is 0 within the radius, the height linear.
            ts = dz > 0.0 ? hi : lo;
        } else if (a <= 0.0) {
            // Ball: in the vertical plane of the edge the ball's section is a circle of radius
            // rho = sqrt(R^2 - d_perp^2) over the foot point; it rests on the edge's line
            // (slope m per plan length) where the line's normal through the centre meets it,
            // rho m / sqrt(1 + m^2) uphill of the foot.
            const double rho = std::sqrt((radius - d_perp) * (radius + d_perp));
            const double m = dz / len;
            ts = std::clamp(t_foot + rho * m / (std::sqrt(1.0 + m * m) * len), lo, hi);
        } else {
            // Torus: bisection of the slope h'(t) = dz - profile'(d) d'(t), which falls with t;
            // profile'(d) = e / sqrt(r^2 - e^2) with e = d - a, infinite at the rim.
            auto slope = [&](double s) {
                const double px = s * ux - wx, py = s * uy - wy;
                const double d = std::sqrt(px * px + py * py);
                if (d <= a) return dz;
                const double e = std::min(d - a, r);
                const double q = (r - e) * (r + e);
                const double dd = (px * ux + py * uy) / d;
                if (dd == 0.0) return dz;
                if (q <= 0.0) return dd > 0.0 ? minus_inf : plus_inf;
                return dz - e / std::sqrt(q) * dd;
            };
            if (!(slope(lo) > 0.0)) {
                ts = lo;
            } else if (!(slope(hi) < 0.0)) {
                ts = hi;
            } else {
                double s0 = lo, s1 = hi;
                for (int i = 0; i < torus_edge_halvings; ++i) {
                    const double mid = 0.5 * (s0 + s1);
                    if (!(mid > s0 && mid < s1)) break;
                    (slope(mid) > 0.0 ? s0 : s1) = mid;
                }
                ts = height(s0) >= height(s1) ? s0 : s1;
            }
        }
        offer(height(ts), vec3{p0[0] + ts * ux, p0[1] + ts * uy, p0[2] + ts * dz}, drop_kind::edge);
    }
}

}  // namespace tarnwick::verify
