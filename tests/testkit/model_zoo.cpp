// The zoo's models (see model_zoo.h). Solid parts are made of loops: rectangles, circles and a
// square sampled on the circle's rays, so that two loops always have the same number of
// corners; walls join a loop to the next one up, rings join an outer loop to an inner one at
// one height. Quads are given counter-clockwise seen from outside the material.
#include "testkit/model_zoo.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace testkit {
namespace {

using zoo_xy = std::array<double, 2>;
using zoo_loop = std::vector<zoo_xy>;
using zoo_tri = std::array<xyz, 3>;

constexpr double zoo_pi = 3.14159265358979323846;

struct zoo_builder {
    std::vector<zoo_tri> tris;
    bool skin = true;  // the bottom and outer sides of a solid part

    void tri(const xyz& a, const xyz& b, const xyz& c) { tris.push_back({a, b, c}); }
    void quad(const xyz& a, const xyz& b, const xyz& c, const xyz& d) {
        tri(a, b, c);
        tri(a, c, d);
    }
    // Walls from the loop p at height zp up to the loop q at zq (same corner count, both
    // counter-clockwise from above); outward for material inside the loops, else facing in.
    void walls(const zoo_loop& p, double zp, const zoo_loop& q, double zq, bool outward) {
        const std::size_t n = p.size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t k = (i + 1) % n;
            const xyz a{p[i][0], p[i][1], zp}, b{p[k][0], p[k][1], zp};
            const xyz c{q[k][0], q[k][1], zq}, d{q[i][0], q[i][1], zq};
            if (outward)
                quad(a, b, c, d);
            else
                quad(b, a, d, c);
        }
    }
    // The ring between an outer and an inner loop at height z, facing up or down.
    void ring(const zoo_loop& outer, const zoo_loop& inner, double z, bool up) {
        const std::size_t n = outer.size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t k = (i + 1) % n;
            const xyz a{outer[i][0], outer[i][1], z}, b{outer[k][0], outer[k][1], z};
            const xyz c{inner[k][0], inner[k][1], z}, d{inner[i][0], inner[i][1], z};
            if (up)
                quad(a, b, c, d);
            else
                quad(d, c, b, a);
        }
    }
    // A convex loop filled at height z, facing up or down.
    void cap(const zoo_loop& p, double z, bool up) {
        for (std::size_t i = 1; i + 1 < p.size(); ++i) {
            const xyz a{p[0][0], p[0][1], z}, b{p[i][0], p[i][1], z}, c{p[i + 1][0], p[i + 1][1], z};
            if (up)
                tri(a, b, c);
            else
                tri(a, c, b);
        }
    }
    // The loop, less the holes inside it, filled at height z, facing up or down: any simple
    // loops without three corners on a line, all counter-clockwise from above (see zoo_fill).
    void fill(const zoo_loop& outer, const std::vector<zoo_loop>& holes, double z, bool up);
    // Triangles from every edge of the loop at height z to the apex above or below it: a cone
    // or a pyramid, outward for material inside the loop, else facing in.
    void cone(const zoo_loop& p, double z, const xyz& apex, bool outward) {
        for (std::size_t i = 0; i < p.size(); ++i) {
            const std::size_t k = (i + 1) % p.size();
            const xyz a{p[i][0], p[i][1], z}, b{p[k][0], p[k][1], z};
            if (outward == (apex[2] > z))
                tri(a, b, apex);
            else
                tri(b, a, apex);
        }
    }
};

double zoo_cross(const zoo_xy& o, const zoo_xy& a, const zoo_xy& b) {
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// Whether the segments pq and uv cross at a point inside both.
bool zoo_crosses(const zoo_xy& p, const zoo_xy& q, const zoo_xy& u, const zoo_xy& v) {
    const double d1 = zoo_cross(p, q, u), d2 = zoo_cross(p, q, v), d3 = zoo_cross(u, v, p), d4 = zoo_cross(u, v, q);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Triangles (counter-clockwise from above) filling the outer loop less the holes. Each hole,
// the one reaching furthest in +x first, is joined to the polygon by a bridge (there and back)
// from its corner furthest in +x to the nearest corner it sees without crossing an edge; then
// ears are cut from the one polygon, the best shaped first, so that no sliver fans out from one
// corner. A corner on a bridge occurs twice; the ear test passes over copies of an ear's own
// corners.
std::vector<std::array<zoo_xy, 3>> zoo_fill(const zoo_loop& outer, std::vector<zoo_loop> holes) {
    std::vector<zoo_xy> poly = outer;
    auto reach = [](const zoo_loop& l) {
        double x = -1e300;
        for (const zoo_xy& p : l) x = std::max(x, p[0]);
        return x;
    };
    std::sort(holes.begin(), holes.end(), [&](const zoo_loop& a, const zoo_loop& b) { return reach(a) > reach(b); });
    for (std::size_t h = 0; h < holes.size(); ++h) {
        zoo_loop hole(holes[h].rbegin(), holes[h].rend());  // clockwise: the polygon goes round it
        std::size_t m = 0;
        for (std::size_t i = 1; i < hole.size(); ++i) m = hole[i][0] > hole[m][0] ? i : m;
        auto sees = [&](const zoo_xy& a, const zoo_xy& b) {
            auto clear = [&](const std::vector<zoo_xy>& l) {
                for (std::size_t i = 0; i < l.size(); ++i) {
                    if (zoo_crosses(a, b, l[i], l[(i + 1) % l.size()])) return false;
                }
                return true;
            };
            if (!clear(poly)) return false;
            for (std::size_t g = h; g < holes.size(); ++g) {
                if (!clear(holes[g])) return false;
            }
            return true;
        };
        std::size_t best = poly.size();
        double best_d = 1e300;
        for (std::size_t j = 0; j < poly.size(); ++j) {
            if (std::count(poly.begin(), poly.end(), poly[j]) > 1) continue;  // already a bridge end
            const double d = std::hypot(poly[j][0] - hole[m][0], poly[j][1] - hole[m][1]);
            if (d < best_d && sees(hole[m], poly[j])) {
                best = j;
                best_d = d;
            }
        }
        if (best == poly.size()) return {};
        std::vector<zoo_xy> next(poly.begin(), poly.begin() + static_cast<std::ptrdiff_t>(best) + 1);
        for (std::size_t i = 0; i <= hole.size(); ++i) next.push_back(hole[(m + i) % hole.size()]);
        next.insert(next.end(), poly.begin() + static_cast<std::ptrdiff_t>(best), poly.end());
        poly = std::move(next);
    }
    std::vector<std::array<zoo_xy, 3>> out;
    while (poly.size() > 3) {
        const std::size_t n = poly.size();
        std::size_t pick = n;
        double pick_shape = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const zoo_xy &a = poly[(i + n - 1) % n], &b = poly[i], &c = poly[(i + 1) % n];
            const double area = zoo_cross(a, b, c);
            auto square = [](const zoo_xy& p, const zoo_xy& q) {
                return (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]);
            };
            const double edges = square(a, b) + square(b, c) + square(c, a);
            const double shape = area / edges;  // largest for an equilateral triangle
            if (area <= 1e-12 * edges || shape <= pick_shape) continue;
            bool empty = true;
            for (const zoo_xy& p : poly) {
                if (p == a || p == b || p == c) continue;
                if (zoo_cross(a, b, p) >= 0 && zoo_cross(b, c, p) >= 0 && zoo_cross(c, a, p) >= 0) {
                    empty = false;
                    break;
                }
            }
            if (empty) {
                pick = i;
                pick_shape = shape;
            }
        }
        if (pick == n) return {};
        out.push_back({poly[(pick + n - 1) % n], poly[pick], poly[(pick + 1) % n]});
        poly.erase(poly.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    out.push_back({poly[0], poly[1], poly[2]});
    return out;
}

void zoo_builder::fill(const zoo_loop& outer, const std::vector<zoo_loop>& holes, double z, bool up) {
    for (const auto& t : zoo_fill(outer, holes)) {
        const xyz a{t[0][0], t[0][1], z}, b{t[1][0], t[1][1], z}, c{t[2][0], t[2][1], z};
        if (up)
            tri(a, b, c);
        else
            tri(a, c, b);
    }
}

zoo_loop zoo_rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

zoo_loop zoo_circle(double r, int n) {
    zoo_loop l;
    for (int k = 0; k < n; ++k) {
        const double t = 2.0 * zoo_pi * k / n;
        l.push_back({r * std::cos(t), r * std::sin(t)});
    }
    return l;
}

// The square of half-size s where the rays of zoo_circle(., n) meet it (n a multiple of 8, so
// that its corners are among them).
zoo_loop zoo_square_on_rays(double s, int n) {
    zoo_loop l;
    for (int k = 0; k < n; ++k) {
        const double t = 2.0 * zoo_pi * k / n;
        const double c = std::cos(t), si = std::sin(t);
        const double f = s / std::max(std::fabs(c), std::fabs(si));
        l.push_back({f * c, f * si});
    }
    return l;
}

// A plate 60 x 60 x 8 with a boss on [-10, 10]^2 up to z 28 whose top is the given rectangle.
void zoo_boss(zoo_builder& b, const zoo_loop& top) {
    const zoo_loop plate = zoo_rect(-30, -30, 30, 30), foot = zoo_rect(-10, -10, 10, 10);
    if (b.skin) {
        b.cap(plate, 0, false);
        b.walls(plate, 0, plate, 8, true);
    }
    b.ring(plate, foot, 8, true);
    b.walls(foot, 8, top, 28, true);
    b.cap(top, 28, true);
}

// A block 60 x 60 x 20 with a pocket opening on [-15, 15] x [-10, 10]; levels give the pocket's
// side from its floor up: each an inset from the opening and a height.
void zoo_pocket(zoo_builder& b, const std::vector<std::array<double, 2>>& levels) {
    const zoo_loop block = zoo_rect(-30, -30, 30, 30);
    auto opening = [](double inset) { return zoo_rect(-15 + inset, -10 + inset, 15 - inset, 10 - inset); };
    if (b.skin) {
        b.cap(block, 0, false);
        b.walls(block, 0, block, 20, true);
    }
    b.ring(block, opening(0), 20, true);
    for (std::size_t i = 0; i + 1 < levels.size(); ++i)
        b.walls(opening(levels[i][0]), levels[i][1], opening(levels[i + 1][0]), levels[i + 1][1], false);
    b.cap(opening(levels[0][0]), levels[0][1], true);
}

// Columns of material over the cells of a grid (cell (i, j) spans xs[i]..xs[i+1] and
// ys[j]..ys[j+1]) from z 0 up to the cell's height: tops, walls where neighbours differ (split
// at every height that occurs, so that walls meeting at a grid corner share their edges), and
// with the skin the bottoms and the walls round the grid.
void zoo_stepped(zoo_builder& b, const std::vector<double>& xs, const std::vector<double>& ys,
                 const std::function<double(std::size_t, std::size_t)>& height) {
    const std::size_t nx = xs.size() - 1, ny = ys.size() - 1;
    std::vector<double> levels{0.0};
    for (std::size_t i = 0; i < nx; ++i) {
        for (std::size_t j = 0; j < ny; ++j) levels.push_back(height(i, j));
    }
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    auto h = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
        if (i < 0 || j < 0 || i >= static_cast<std::ptrdiff_t>(nx) || j >= static_cast<std::ptrdiff_t>(ny)) return 0.0;
        return height(static_cast<std::size_t>(i), static_cast<std::size_t>(j));
    };
    // A wall on the segment from (x0, y0) to (x1, y1) between heights lo and hi, facing the
    // side on the left of the segment's direction.
    auto wall = [&](double x0, double y0, double x1, double y1, double lo, double hi) {
        for (std::size_t k = 0; k + 1 < levels.size(); ++k) {
            if (levels[k] < lo || levels[k + 1] > hi) continue;
            b.quad({x1, y1, levels[k]}, {x0, y0, levels[k]}, {x0, y0, levels[k + 1]}, {x1, y1, levels[k + 1]});
        }
    };
    for (std::size_t i = 0; i < nx; ++i) {
        for (std::size_t j = 0; j < ny; ++j) {
            const zoo_loop cell = zoo_rect(xs[i], ys[j], xs[i + 1], ys[j + 1]);
            b.cap(cell, height(i, j), true);
            if (b.skin) b.cap(cell, 0, false);
        }
    }
    for (std::size_t i = 0; i <= nx; ++i) {
        for (std::size_t j = 0; j < ny; ++j) {
            const auto ii = static_cast<std::ptrdiff_t>(i), jj = static_cast<std::ptrdiff_t>(j);
            const double left = h(ii - 1, jj), right = h(ii, jj);
            const bool border = i == 0 || i == nx;
            if (left == right || (border && !b.skin)) continue;
            if (left > right)
                wall(xs[i], ys[j + 1], xs[i], ys[j], right, left);  // facing +x
            else
                wall(xs[i], ys[j], xs[i], ys[j + 1], left, right);  // facing -x
        }
    }
    for (std::size_t j = 0; j <= ny; ++j) {
        for (std::size_t i = 0; i < nx; ++i) {
            const auto ii = static_cast<std::ptrdiff_t>(i), jj = static_cast<std::ptrdiff_t>(j);
            const double below = h(ii, jj - 1), above = h(ii, jj);
            const bool border = j == 0 || j == ny;
            if (below == above || (border && !b.skin)) continue;
            if (below > above)
                wall(xs[i], ys[j], xs[i + 1], ys[j], above, below);  // facing +y
            else
                wall(xs[i + 1], ys[j], xs[i], ys[j], below, above);  // facing -y
        }
    }
}

// An open height field over a grid, counter-clockwise from above; cells for which keep says
// no are left out. The diagonals alternate.
void zoo_height_field(zoo_builder& b, double x0, double y0, double step, int nx, int ny,
                      const std::function<double(int, int)>& z, const std::function<bool(double, double)>& keep) {
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < ny; ++j) {
            const double xa = x0 + step * i, ya = y0 + step * j;
            if (!keep(xa + 0.5 * step, ya + 0.5 * step)) continue;
            const xyz p00{xa, ya, z(i, j)}, p10{xa + step, ya, z(i + 1, j)};
            const xyz p11{xa + step, ya + step, z(i + 1, j + 1)}, p01{xa, ya + step, z(i, j + 1)};
            if ((i + j) % 2 == 0) {
                b.tri(p00, p10, p11);
                b.tri(p00, p11, p01);
            } else {
                b.tri(p00, p10, p01);
                b.tri(p10, p11, p01);
            }
        }
    }
}

// Seeded noise in [-1, 1] at a grid corner (splitmix64 of its indices).
double zoo_noise(int i, int j, std::uint64_t seed) {
    std::uint64_t x = seed ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(i)) << 32U) ^
                      static_cast<std::uint32_t>(j);
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30U)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27U)) * 0x94d049bb133111ebULL;
    x ^= x >> 31U;
    return static_cast<double>(x >> 11U) / 4503599627370496.0 - 1.0;  // 2^52
}

// A sphere of radius 20 about (0, 0, 8) sunk into a disc of radius 50 at z 0: the part of the
// sphere above the disc and the disc outside it, meeting on one circle.
void zoo_sphere_on_disc(zoo_builder& b) {
    constexpr int n = 32, bands = 10;
    constexpr double r = 20, zc = 8, disc = 50;
    const double beta0 = std::asin(-zc / r);
    const double cut = std::sqrt(r * r - zc * zc);
    std::vector<zoo_loop> rings;
    std::vector<double> heights;
    for (int k = 0; k <= bands; ++k) {
        const double beta = beta0 + (0.5 * zoo_pi - beta0) * k / (bands + 1);
        rings.push_back(zoo_circle(k == 0 ? cut : r * std::cos(beta), n));
        heights.push_back(k == 0 ? 0.0 : zc + r * std::sin(beta));
    }
    for (int k = 0; k < bands; ++k) b.walls(rings[k], heights[k], rings[k + 1], heights[k + 1], true);
    const xyz pole{0, 0, zc + r};
    const zoo_loop& top = rings[bands];
    for (int i = 0; i < n; ++i) {
        const int k = (i + 1) % n;
        b.tri({top[i][0], top[i][1], heights[bands]}, {top[k][0], top[k][1], heights[bands]}, pole);
    }
    zoo_loop inner = rings[0];
    for (int m = 1; m <= 3; ++m) {
        const zoo_loop outer = zoo_circle(cut + (disc - cut) * m / 3, n);
        b.ring(outer, inner, 0, true);
        inner = outer;
    }
}

// Turns everything drawn so far about one coordinate axis (0 x, 1 y, 2 z) by the given degrees.
void zoo_rotate(zoo_builder& b, int axis, double degrees) {
    const double c = std::cos(degrees * zoo_pi / 180), s = std::sin(degrees * zoo_pi / 180);
    for (zoo_tri& t : b.tris) {
        for (xyz& v : t) {
            if (axis == 0) v = {v[0], c * v[1] - s * v[2], s * v[1] + c * v[2]};
            else if (axis == 1) v = {c * v[0] + s * v[2], v[1], -s * v[0] + c * v[2]};
            else v = {c * v[0] - s * v[1], s * v[0] + c * v[1], v[2]};
        }
    }
}

// Turns everything drawn so far about the z axis by turn degrees, then tips it about the x axis
// by tilt degrees: walls that were vertical lean, floors slope, and edges leave the axes.
void zoo_turn(zoo_builder& b, double turn, double tilt) {
    zoo_rotate(b, 2, turn);
    zoo_rotate(b, 0, tilt);
}

// A block 60 x 60 x 20 with a pocket [-15, 15] x [-10, 10] down to z 8 whose walls meet the
// floor in a fillet of radius 4.
void zoo_pocket_fillet(zoo_builder& b) {
    std::vector<std::array<double, 2>> levels;
    for (int k = 0; k <= 8; ++k) {
        const double phi = 0.5 * zoo_pi * k / 8;
        levels.push_back({4 * (1 - std::sin(phi)), 8 + 4 * (1 - std::cos(phi))});
    }
    levels.push_back({0, 20});
    zoo_pocket(b, levels);
}

// A doughnut lying on a plate 60 x 60 x 6: a torus of radius 15 about the z axis, its tube of
// radius 5 sunk 1 into the plate, so that it meets the plate's top on circles of radii 18 and
// 12 and its underside overhangs the plate all round, outside and inside the ring.
void zoo_torus_on_plate(zoo_builder& b) {
    constexpr int n = 48, m = 24;
    constexpr double big = 15, tube = 5, top = 6, centre = top + tube - 1;
    const double foot = std::asin((centre - top) / tube);  // below the tube's middle
    const zoo_loop square = zoo_square_on_rays(30, n), outer = zoo_circle(18, n), inner = zoo_circle(12, n);
    if (b.skin) {
        b.walls(square, 0, square, top, true);
        b.ring(square, inner, 0, false);
        b.cap(inner, 0, false);
    }
    b.ring(square, outer, top, true);
    b.cap(inner, top, true);
    // The tube from its outer foot over the top to its inner foot.
    zoo_loop last = outer;
    double last_z = top;
    for (int k = 1; k <= m; ++k) {
        const double phi = -foot + (zoo_pi + 2 * foot) * k / m;
        const zoo_loop next = k == m ? inner : zoo_circle(big + tube * std::cos(phi), n);
        const double z = k == m ? top : centre + tube * std::sin(phi);
        b.walls(last, last_z, next, z, true);
        last = next;
        last_z = z;
    }
}

// A block 60 x 60 x 20 with a pocket [-15, 15] x [-10, 10] down to z 8 whose +y wall carries a
// lip from z 16 to the top reaching in to y 5: the lip's underside overhangs the floor, and the
// -y wall stands upright.
void zoo_lip_pocket(zoo_builder& b) {
    const zoo_loop block = zoo_rect(-30, -30, 30, 30);
    if (b.skin) {
        b.cap(block, 0, false);
        b.walls(block, 0, block, 20, true);
    }
    b.ring(block, zoo_rect(-15, -10, 15, 5), 20, true);
    // The pocket's section in (y, z), counter-clockwise seen from +x.
    constexpr std::array<zoo_xy, 6> section = {{{-10, 20}, {-10, 8}, {10, 8}, {10, 16}, {5, 16}, {5, 20}}};
    for (std::size_t i = 0; i < section.size(); ++i) {
        const zoo_xy &p = section[i], &q = section[(i + 1) % section.size()];
        if (p[1] == 20 && q[1] == 20) continue;  // the opening
        b.quad({15, p[0], p[1]}, {15, q[0], q[1]}, {-15, q[0], q[1]}, {-15, p[0], p[1]});
    }
    // The end walls, fanned from the floor's -y corner (the section is an L that this corner
    // sees whole).
    for (std::size_t i = 2; i + 1 < section.size() + 1; ++i) {
        const zoo_xy &p = section[i % section.size()], &q = section[(i + 1) % section.size()];
        const zoo_xy& c = section[1];
        b.tri({-15, c[0], c[1]}, {-15, p[0], p[1]}, {-15, q[0], q[1]});
        b.tri({15, c[0], c[1]}, {15, q[0], q[1]}, {15, p[0], p[1]});
    }
}

// A block 60 x 60 x 20 with a counterbored hole: radius 10 down to z 14, radius 5 down to z 8,
// radius 2.5 down to a floor at z 2.
void zoo_counterbore(zoo_builder& b) {
    constexpr int n = 48;
    const zoo_loop square = zoo_square_on_rays(30, n), wide = zoo_circle(10, n), middle = zoo_circle(5, n),
                   narrow = zoo_circle(2.5, n);
    if (b.skin) {
        b.walls(square, 0, square, 20, true);
        b.ring(square, narrow, 0, false);
        b.cap(narrow, 0, false);
    }
    b.ring(square, wide, 20, true);
    b.walls(wide, 14, wide, 20, false);
    b.ring(wide, middle, 14, true);
    b.walls(middle, 8, middle, 14, false);
    b.ring(middle, narrow, 8, true);
    b.walls(narrow, 2, narrow, 8, false);
    b.cap(narrow, 2, true);
}

// A rectangle [-a, a] x [-w, w] with the corners of the long sides at l even steps: the -y side
// from -x to +x, then the +y side back. strip fills such a loop at height z, facing up or down.
zoo_loop zoo_long_rect(double a, double w, int l) {
    zoo_loop p;
    for (int i = 0; i <= l; ++i) p.push_back({-a + 2 * a * i / l, -w});
    for (int i = 0; i <= l; ++i) p.push_back({a - 2 * a * i / l, w});
    return p;
}
void zoo_strip(zoo_builder& b, const zoo_loop& p, double z, bool up) {
    const std::size_t l = p.size() / 2 - 1;
    for (std::size_t i = 0; i < l; ++i) {
        const zoo_xy &a = p[i], &c = p[i + 1], &d = p[2 * l + 1 - i - 1], &e = p[2 * l + 1 - i];
        const xyz pa{a[0], a[1], z}, pc{c[0], c[1], z}, pd{d[0], d[1], z}, pe{e[0], e[1], z};
        if (up)
            b.quad(pa, pc, pd, pe);
        else
            b.quad(pe, pd, pc, pa);
    }
}

// A fin 30 x 4 on a plate 60 x 60 x 6, twisted by 60 degrees about the z axis over its 20 of
// height in 16 steps: each long wall leans out over the plate at one end and in at the other,
// more the farther from the middle, and the lean changes all along it.
void zoo_fin_twist(zoo_builder& b) {
    constexpr int l = 10, steps = 16;
    const zoo_loop plate = zoo_long_rect(30, 30, l), foot = zoo_long_rect(15, 2, l);
    if (b.skin) {
        b.walls(plate, 0, plate, 6, true);
        b.ring(plate, foot, 0, false);
        zoo_strip(b, foot, 0, false);
    }
    b.ring(plate, foot, 6, true);
    zoo_loop last = foot;
    for (int k = 1; k <= steps; ++k) {
        const double t = (60.0 * k / steps) * zoo_pi / 180, c = std::cos(t), s = std::sin(t);
        zoo_loop next = foot;
        for (zoo_xy& p : next) p = {c * p[0] - s * p[1], s * p[0] + c * p[1]};
        b.walls(last, 6 + 20.0 * (k - 1) / steps, next, 6 + 20.0 * k / steps, true);
        last = next;
    }
    zoo_strip(b, last, 26, true);
}

// A free-form bump on a plate 60 x 60 x 6, finely tessellated: a dome 10 high whose foot (radius
// 14 before the stretch) meets the plate in a fillet of radius 0.5, stretched in plan by
// 1 + 0.18 cos 2t + 0.08 sin (3t + 0.5), in 72 sectors and 28 rings, every corner above the
// fillet's foot moved up or down by up to 0.01 (less on the fillet's lowest rings), so that
// neighbouring facets' normals differ as a scan's do.
void zoo_bump_fillet(zoo_builder& b) {
    constexpr int n = 72, dome = 22, fillet = 6;
    constexpr double top = 6, height = 10, reach = 14, rf = 0.5;
    const double slope = std::atan(2 * height / reach), tangent = rf * std::tan(slope / 2);
    const double u1 = reach - tangent * std::cos(slope);  // where the fillet leaves the dome
    auto stretch = [](double t) { return 1 + 0.18 * std::cos(2 * t) + 0.08 * std::sin(3 * t + 0.5); };
    // Rings from the pole outwards, as (u, z) of the profile.
    std::vector<zoo_xy> profile;
    for (int j = 1; j <= dome; ++j) {
        const double u = u1 * j / dome;
        profile.push_back({u, top + height * (1 - (u / reach) * (u / reach))});
    }
    for (int k = 1; k <= fillet; ++k) {
        const double beta = slope * (1 - static_cast<double>(k) / fillet);
        profile.push_back({reach + tangent - rf * std::sin(beta), top + rf * (1 - std::cos(beta))});
    }
    std::vector<std::vector<xyz>> rings;
    for (std::size_t j = 0; j < profile.size(); ++j) {
        std::vector<xyz> ring;
        for (int i = 0; i < n; ++i) {
            const double t = 2 * zoo_pi * i / n, u = profile[j][0] * stretch(t);
            const double above = profile[j][1] - top;
            const double noise = 0.01 * std::min(1.0, above / 0.05) * zoo_noise(i, static_cast<int>(j), 5);
            ring.push_back({u * std::cos(t), u * std::sin(t), profile[j][1] + noise});
        }
        rings.push_back(ring);
    }
    const xyz pole{0, 0, top + height};
    for (int i = 0; i < n; ++i) b.tri(rings[0][i], rings[0][(i + 1) % n], pole);
    for (std::size_t j = 0; j + 1 < rings.size(); ++j) {
        const std::vector<xyz>& p = rings[j + 1];
        const std::vector<xyz>& q = rings[j];  // p lower, outside
        for (int i = 0; i < n; ++i) {
            const int k = (i + 1) % n;
            b.quad(p[i], p[k], q[k], q[i]);
        }
    }
    zoo_loop foot;
    for (const xyz& v : rings.back()) foot.push_back({v[0], v[1]});
    const zoo_loop square = zoo_square_on_rays(30, n), small = zoo_circle(5, n);
    if (b.skin) {
        b.walls(square, 0, square, top, true);
        b.ring(square, small, 0, false);
        b.cap(small, 0, false);
    }
    b.ring(square, foot, top, true);
}

// Triangles between two vertical edges of one flat wall face, each given from the bottom up
// with any corners of its own (where other faces meet it): the left edge (seen from outside)
// and the right one, outward. With two corners a side it is the quad of walls().
void zoo_zip(zoo_builder& b, const std::vector<xyz>& left, const std::vector<xyz>& right) {
    std::size_t a = 0, c = 0;
    while (a + 1 < left.size() || c + 1 < right.size()) {
        if (c + 1 < right.size() && (a + 1 == left.size() || right[c + 1][2] <= left[a + 1][2])) {
            b.tri(left[a], right[c], right[c + 1]);
            ++c;
        } else {
            b.tri(left[a], right[c], left[a + 1]);
            ++a;
        }
    }
}

// A post of radius 5 on a plate 60 x 60 x 6 up to z 26, with a helical ramp 2.5 thick from
// radius 5 to 14 winding 300 degrees round it: its top rises from z 10 to 22, its underside
// overhangs the plate (1.5 above it where it starts, 13.5 where it ends), and between its two
// ends lies a gap 60 degrees wide.
void zoo_helix_ramp(zoo_builder& b) {
    constexpr int n = 48, sectors = 40;  // 7.5 degrees each, the ramp on the first 40
    constexpr double post = 5, reach = 14, top = 6, head = 26, thick = 2.5;
    const zoo_loop square = zoo_square_on_rays(30, n), inner = zoo_circle(post, n), outer = zoo_circle(reach, n);
    auto rise = [](int i) { return 10 + 12.0 * i / sectors; };
    auto at = [](const zoo_loop& l, int i, double z) {
        const zoo_xy& p = l[static_cast<std::size_t>(i % n)];
        return xyz{p[0], p[1], z};
    };
    if (b.skin) {
        b.cap(square, 0, false);
        b.walls(square, 0, square, top, true);
    }
    b.ring(square, inner, top, true);
    b.cap(inner, head, true);
    for (int i = 0; i < n; ++i) {
        const int k = i + 1;
        if (i < sectors) {
            // The post below and above the ramp, the ramp's top, underside and outer side.
            b.quad(at(inner, i, top), at(inner, k, top), at(inner, k, rise(k) - thick), at(inner, i, rise(i) - thick));
            b.quad(at(inner, i, rise(i)), at(inner, k, rise(k)), at(inner, k, head), at(inner, i, head));
            b.quad(at(outer, i, rise(i)), at(outer, k, rise(k)), at(inner, k, rise(k)), at(inner, i, rise(i)));
            b.quad(at(inner, i, rise(i) - thick), at(inner, k, rise(k) - thick), at(outer, k, rise(k) - thick),
                   at(outer, i, rise(i) - thick));
            b.quad(at(outer, i, rise(i) - thick), at(outer, k, rise(k) - thick), at(outer, k, rise(k)),
                   at(outer, i, rise(i)));
            continue;
        }
        // The post between the ramp's ends; its edges at the ends carry the ramp's corners.
        std::vector<xyz> left{at(inner, i, top), at(inner, i, head)}, right{at(inner, k, top), at(inner, k, head)};
        if (i == sectors) left.insert(left.begin() + 1, {at(inner, i, rise(i) - thick), at(inner, i, rise(i))});
        if (k == n) right.insert(right.begin() + 1, {at(inner, k, rise(0) - thick), at(inner, k, rise(0))});
        zoo_zip(b, left, right);
    }
    // The ramp's ends: the first faces back, the last on.
    b.quad(at(inner, 0, rise(0) - thick), at(outer, 0, rise(0) - thick), at(outer, 0, rise(0)), at(inner, 0, rise(0)));
    b.quad(at(inner, sectors, rise(sectors) - thick), at(inner, sectors, rise(sectors)),
           at(outer, sectors, rise(sectors)), at(outer, sectors, rise(sectors) - thick));
}

// A block 60 x 60 x 20 with a dovetail slot along y through it, 10 wide at the top and 16 at
// its floor at z 10: both walls lean in over the floor, whose corners lie under them.
void zoo_dovetail(zoo_builder& b) {
    // The block's section in (x, z), counter-clockwise seen from -y.
    const zoo_loop section = {{-30, 0}, {30, 0}, {30, 20}, {5, 20}, {8, 10}, {-8, 10}, {-5, 20}, {-30, 20}};
    for (std::size_t i = 0; i < section.size(); ++i) {
        const zoo_xy &p = section[i], &q = section[(i + 1) % section.size()];
        const bool skin = p[1] == 0 || p[0] == q[0];
        if (skin && !b.skin) continue;
        b.quad({p[0], 30, p[1]}, {q[0], 30, q[1]}, {q[0], -30, q[1]}, {p[0], -30, p[1]});
    }
    if (!b.skin) return;
    for (const auto& t : zoo_fill(section, {})) {
        b.tri({t[0][0], -30, t[0][1]}, {t[1][0], -30, t[1][1]}, {t[2][0], -30, t[2][1]});
        b.tri({t[0][0], 30, t[0][1]}, {t[2][0], 30, t[2][1]}, {t[1][0], 30, t[1][1]});
    }
}

// A capsule (a cylinder of radius 6 between two half spheres, 40 long along x) lying on a plate
// 60 x 60 x 6, sunk 0.3 into it: its underside overhangs the plate all round, down to where it
// meets the plate almost tangentially. The sphere ends are drawn about the vertical, so that
// their rings of latitude end on the cylinder's lines.
void zoo_capsule(zoo_builder& b) {
    constexpr int bands = 16, q = 12;
    constexpr double r = 6, half = 14, top = 6, zc = top + r - 0.3;
    const double foot = std::asin((top - zc) / r);
    std::vector<double> lat;
    for (int k = 0; k <= bands; ++k) lat.push_back(foot + (0.5 * zoo_pi - foot) * k / bands);
    // The point at latitude k and azimuth t (0 toward +x) on the end whose centre is at x.
    auto on = [&](double x, int k, double t) {
        const double c = k == bands ? 0.0 : r * std::cos(lat[static_cast<std::size_t>(k)]);
        const double z = k == bands ? zc + r : k == 0 ? top : zc + r * std::sin(lat[static_cast<std::size_t>(k)]);
        return xyz{x + c * std::cos(t), c * std::sin(t), z};
    };
    auto azimuth = [](int end, int i) { return (end > 0 ? -0.5 : 0.5) * zoo_pi + zoo_pi * i / q; };
    for (int k = 0; k < bands; ++k) {
        // The cylinder's -y and +y sides between the ends of the ends' bands, then each end's
        // band from -y round to +y (or back).
        const double south = azimuth(1, 0), north = azimuth(1, q), north_back = azimuth(-1, 0), south_back = azimuth(-1, q);
        b.quad(on(-half, k, south_back), on(half, k, south), on(half, k + 1, south), on(-half, k + 1, south_back));
        b.quad(on(half, k, north), on(-half, k, north_back), on(-half, k + 1, north_back), on(half, k + 1, north));
        for (const int end : {-1, 1}) {
            for (int i = 0; i < q; ++i) {
                const double t0 = azimuth(end, i), t1 = azimuth(end, i + 1);
                const double x = end * half;
                if (k + 1 == bands)
                    b.tri(on(x, k, t0), on(x, k, t1), on(x, bands, 0));
                else
                    b.quad(on(x, k, t0), on(x, k, t1), on(x, k + 1, t1), on(x, k + 1, t0));
            }
        }
    }
    zoo_loop stadium;
    for (const int end : {1, -1}) {
        for (int i = 0; i <= q; ++i) {
            const xyz p = on(end * half, 0, azimuth(end, i));
            stadium.push_back({p[0], p[1]});
        }
    }
    const zoo_loop plate = zoo_rect(-30, -30, 30, 30);
    if (b.skin) {
        b.cap(plate, 0, false);
        b.walls(plate, 0, plate, top, true);
    }
    b.fill(plate, {stadium}, top, true);
}

// The widths of the rib grid's cells from -x (or -y) to +x, between ribs 1 wide.
constexpr std::array<double, 5> zoo_grid_x = {3.5, 3.2, 2.8, 3.6, 4.0}, zoo_grid_y = {3.2, 4.0, 2.8, 3.5, 3.6};

// A grid of ribs 1 wide and 8 high on a plate 60 x 60 x 6, round 5 x 5 cells from 2.8 to 4
// wide, about the diameter of the tool.
void zoo_rib_grid(zoo_builder& b) {
    auto edges = [](const std::array<double, 5>& cells) {
        double span = 6;
        for (const double c : cells) span += c;
        std::vector<double> e{-30, -span / 2};
        for (const double c : cells) {
            e.push_back(e.back() + 1);
            e.push_back(e.back() + c);
        }
        e.push_back(e.back() + 1);
        e.push_back(30);
        return e;
    };
    const std::vector<double> xs = edges(zoo_grid_x), ys = edges(zoo_grid_y);
    const std::size_t last = xs.size() - 3;  // the cells of the last rib in either direction
    zoo_stepped(b, xs, ys, [&](std::size_t i, std::size_t j) {
        const bool in_x = i >= 1 && i <= last, in_y = j >= 1 && j <= last;
        return in_x && in_y && (i % 2 == 1 || j % 2 == 1) ? 14.0 : 6.0;
    });
}

// Turns everything drawn so far about the x axis by ax degrees, then about the y axis by ay:
// with both, no face or edge stays parallel to an axis or to the xy plane.
void zoo_tilt(zoo_builder& b, double ax, double ay) {
    zoo_rotate(b, 0, ax);
    zoo_rotate(b, 1, ay);
}

// A block 60 x 60 x 20 with a round cavity shaped like the inside of a bottle: an opening of
// radius 7 at the top, walls leaning out on the way down to radius 11 at the floor (z 6), so
// that they overhang the floor all round, and a fillet of radius 2 between the floor and the
// walls, in 8 steps.
void zoo_bottle_pocket(zoo_builder& b) {
    constexpr int n = 48, steps = 8;
    constexpr double neck = 7, belly = 11, floor_z = 6, top = 20, rf = 2;
    // The section's corner at the floor, the directions from it along the floor (inwards) and up
    // the wall, and the fillet's tangent points and centre.
    const double wl = std::hypot(neck - belly, top - floor_z);
    const zoo_xy along_floor{-1, 0}, up_wall{(neck - belly) / wl, (top - floor_z) / wl};
    const double angle = std::acos(along_floor[0] * up_wall[0] + along_floor[1] * up_wall[1]);
    const double t = rf / std::tan(angle / 2), c = rf / std::sin(angle / 2);
    zoo_xy bis{along_floor[0] + up_wall[0], along_floor[1] + up_wall[1]};
    const double bl = std::hypot(bis[0], bis[1]);
    const zoo_xy centre{belly + c * bis[0] / bl, floor_z + c * bis[1] / bl};
    const zoo_xy on_floor{belly - t, floor_z}, on_wall{belly + t * up_wall[0], floor_z + t * up_wall[1]};
    const double a0 = std::atan2(on_floor[1] - centre[1], on_floor[0] - centre[0]);
    const double a1 = std::atan2(on_wall[1] - centre[1], on_wall[0] - centre[0]);
    // The section from the floor's edge up: (radius, z).
    std::vector<zoo_xy> section;
    for (int k = 0; k <= steps; ++k) {
        const double a = a0 + (a1 - a0) * k / steps;
        section.push_back(k == 0 ? on_floor : k == steps ? on_wall : zoo_xy{centre[0] + rf * std::cos(a), centre[1] + rf * std::sin(a)});
    }
    section.push_back({neck, top});
    const zoo_loop square = zoo_square_on_rays(30, n), small = zoo_circle(5, n);
    if (b.skin) {
        b.walls(square, 0, square, top, true);
        b.ring(square, small, 0, false);
        b.cap(small, 0, false);
    }
    b.ring(square, zoo_circle(neck, n), top, true);
    for (std::size_t k = 0; k + 1 < section.size(); ++k)
        b.walls(zoo_circle(section[k][0], n), section[k][1], zoo_circle(section[k + 1][0], n), section[k + 1][1], false);
    b.ring(zoo_circle(on_floor[0], n), zoo_circle(2, n), floor_z, true);
    b.cap(zoo_circle(2, n), floor_z, true);
}

// A plate 60 x 60 x 6 with a needle at (-12, 0) (a 24-sided cone of radius 1.2 up to a sharp
// point at z 22) and a knife at x 10 (a ridge 0.8 wide at its foot along y from -15 to 15,
// thinner than the tool, up to a sharp edge rising from z 14 to 18).
void zoo_needle_knife(zoo_builder& b) {
    const zoo_loop plate = zoo_rect(-30, -30, 30, 30), foot = zoo_rect(9.6, -15, 10.4, 15);
    zoo_loop needle = zoo_circle(1.2, 24);
    for (zoo_xy& p : needle) p[0] -= 12;
    if (b.skin) {
        b.cap(plate, 0, false);
        b.walls(plate, 0, plate, 6, true);
    }
    b.fill(plate, {needle, foot}, 6, true);
    b.cone(needle, 6, {-12, 0, 22}, true);
    const xyz a{9.6, -15, 6}, bb{10.4, -15, 6}, c{10.4, 15, 6}, d{9.6, 15, 6}, p{10, -15, 14}, q{10, 15, 18};
    b.tri(bb, c, q);
    b.tri(bb, q, p);
    b.tri(d, a, p);
    b.tri(d, p, q);
    b.tri(a, bb, p);
    b.tri(c, d, q);
}

// The rises of the fine stair's 20 treads, each below ten machining tolerances.
double zoo_stair_rise(std::size_t k) { return 0.03 + 0.006 * static_cast<double>((k * 7) % 11); }

// A stair of 20 treads 1.5 wide from x -15 to 15 rising by 0.03 to 0.09 each, from a landing
// at z 6 to one about 1.2 higher, in a channel 24 wide between banks up to z 14.
void zoo_stair_fine(zoo_builder& b) {
    std::vector<double> xs{-30};
    for (int k = 0; k <= 20; ++k) xs.push_back(-15 + 1.5 * k);
    xs.push_back(30);
    std::vector<double> heights{6};
    for (std::size_t k = 0; k < 21; ++k) heights.push_back(heights.back() + zoo_stair_rise(k));
    zoo_stepped(b, xs, {-30, -12, 12, 30}, [&](std::size_t i, std::size_t j) { return j == 1 ? heights[i] : 14.0; });
}

// An open plate at z 6 (a grid of 5) with a thin blade through it: a sheet of no thickness from
// z 4 to 24 whose section is a chord 24 long bowed by 2, twisted from -40 to 60 degrees and
// leaning 0.25 towards +x per unit of height, in 16 x 20 cells. Both of its sides face the
// tool somewhere, each overhanging where the other faces up.
void zoo_blade_twist(zoo_builder& b) {
    zoo_height_field(b, -30, -30, 5, 12, 12, [](int, int) { return 6.0; }, [](double, double) { return true; });
    constexpr int nu = 16, nh = 20;
    auto at = [](int i, int k) {
        const double u = -12 + 24.0 * i / nu, h = 4 + 20.0 * k / nh;
        const double th = (-40 + 100.0 * k / nh) * zoo_pi / 180, bow = 2 * (1 - (u / 12) * (u / 12));
        return xyz{0.25 * (h - 4) + u * std::cos(th) - bow * std::sin(th), u * std::sin(th) + bow * std::cos(th), h};
    };
    for (int i = 0; i < nu; ++i) {
        for (int k = 0; k < nh; ++k) b.quad(at(i, k), at(i + 1, k), at(i + 1, k + 1), at(i, k + 1));
    }
}

// The loop moved by (x, y).
zoo_loop zoo_moved(zoo_loop l, double x, double y) {
    for (zoo_xy& p : l) p = {p[0] + x, p[1] + y};
    return l;
}

// A tube from the plate's top (z top) up to z high, outer radius ro and inner ri about (x, y), in
// n sectors; its bore's floor is the plate's top. The plate's fill leaves out its outer circle.
void zoo_tube(zoo_builder& b, double x, double y, double ro, double ri, int n, double top, double high) {
    const zoo_loop outer = zoo_moved(zoo_circle(ro, n), x, y), inner = zoo_moved(zoo_circle(ri, n), x, y);
    b.walls(outer, top, outer, high, true);
    b.ring(outer, inner, high, true);
    b.walls(inner, top, inner, high, false);
    b.cap(inner, top, true);
}

// A plate 60 x 60 x 6 with two thin-walled tubes standing on it: one of radius 8 about (-10, 0)
// whose wall is 0.8 thick (thinner than the tool) up to z 22, and one of radius 2.2 about
// (14, 8) up to z 16 whose bore (radius 1.2) is narrower than the tool.
void zoo_tube_thin(zoo_builder& b) {
    const zoo_loop plate = zoo_rect(-30, -30, 30, 30);
    if (b.skin) {
        b.cap(plate, 0, false);
        b.walls(plate, 0, plate, 6, true);
    }
    b.fill(plate, {zoo_moved(zoo_circle(8, 48), -10, 0), zoo_moved(zoo_circle(2.2, 24), 14, 8)}, 6, true);
    zoo_tube(b, -10, 0, 8, 7.2, 48, 6, 22);
    zoo_tube(b, 14, 8, 2.2, 1.2, 24, 6, 16);
}

// A mushroom on a plate 60 x 60 x 6: a stem of radius 4 carries a cap of radius 14 whose flat
// underside lies 0.8 above the plate (less than the tool's radius), with an upright rim 1.2 high
// and a dome on it up to z 16 (a sphere of radius 16.25 about (0, 0, -0.25)).
void zoo_mushroom(zoo_builder& b) {
    constexpr int n = 48, bands = 10;
    constexpr double top = 6, under = 6.8, rim = 8, pole = 16, cap = 14, stem = 4;
    const double rs = pole + 0.25, beta0 = std::asin((rim + 0.25) / rs);
    const zoo_loop plate = zoo_square_on_rays(30, n), foot = zoo_circle(stem, n), edge = zoo_circle(cap, n);
    if (b.skin) {
        b.cap(plate, 0, false);
        b.walls(plate, 0, plate, top, true);
    }
    b.ring(plate, foot, top, true);
    b.walls(foot, top, foot, under, true);
    b.ring(edge, foot, under, false);
    b.walls(edge, under, edge, rim, true);
    zoo_loop last = edge;
    double last_z = rim;
    for (int k = 1; k < bands; ++k) {
        const double beta = beta0 + (0.5 * zoo_pi - beta0) * k / bands;
        const zoo_loop next = zoo_circle(rs * std::cos(beta), n);
        const double z = rs * std::sin(beta) - 0.25;
        b.walls(last, last_z, next, z, true);
        last = next;
        last_z = z;
    }
    b.cone(last, last_z, {0, 0, pole}, true);
}

// The outline of a gear rim about the origin: 20 teeth of sharp tips at radius 16 on a root
// circle of radius 12.5, the gap between two teeth 1.2 wide at the root (narrower than the
// tool) and opening to 5 at the tips; three corners a tooth, counter-clockwise.
zoo_loop zoo_gear_outline() {
    constexpr int teeth = 20;
    constexpr double root = 12.5, tip = 16, gap = 1.2;
    const double pitch = 2 * zoo_pi / teeth, gap_angle = 2 * std::asin(0.5 * gap / root);
    zoo_loop l;
    for (int k = 0; k < teeth; ++k) {
        const double a0 = pitch * k, a1 = a0 + pitch - gap_angle, am = 0.5 * (a0 + a1);
        l.push_back({root * std::cos(a0), root * std::sin(a0)});
        l.push_back({tip * std::cos(am), tip * std::sin(am)});
        l.push_back({root * std::cos(a1), root * std::sin(a1)});
    }
    return l;
}

// A gear rim 10 high on a plate 60 x 60 x 6 (see zoo_gear_outline) round a bore of radius 5
// down to the plate.
void zoo_gear_rim(zoo_builder& b) {
    constexpr double top = 6, high = 16;
    const zoo_loop plate = zoo_rect(-30, -30, 30, 30), gear = zoo_gear_outline(), bore = zoo_circle(5, 24);
    if (b.skin) {
        b.cap(plate, 0, false);
        b.walls(plate, 0, plate, top, true);
    }
    b.fill(plate, {gear}, top, true);
    b.walls(gear, top, gear, high, true);
    b.fill(gear, {bore}, high, true);
    b.walls(bore, top, bore, high, false);
    b.cap(bore, top, true);
}

// An open free-form surface over 80 x 60 on a grid of 1.6: a valley so shallow that its floor
// rises by 0.004 y^2 (its bottom winding along x), a cliff 12 high along a line bowed by 4 about
// x 12 that rises within a cell or two (a logistic step 0.3 wide), and above it a saddle.
void zoo_cliff_valley(zoo_builder& b) {
    auto z = [](int i, int j) {
        const double x = -40 + 1.6 * i, y = -30 + 1.6 * j;
        const double bottom = y - 5 * std::sin(x / 11), edge = 12 + 4 * std::sin(y / 9);
        const double step = 1 / (1 + std::exp(-(x - edge) / 0.3));
        return 6 + 0.004 * bottom * bottom + step * (12 + (x - 25) * (x - 25) / 200 - y * y / 300);
    };
    zoo_height_field(b, -40, -30, 1.6, 50, 38, z, [](double, double) { return true; });
}

// A dome of radius 12 and height 8 (a sphere of radius 13 about (0, 0, 1)) on a plate
// 60 x 60 x 6, meeting it in a fillet of radius 1, in 48 sectors: its rings crowd towards the
// pole, each a quarter closer than the one before, so that the faces round the pole are about a
// thousandth of the tool across; the fillet's rings crowd towards both of its ends.
void zoo_dome_graded(zoo_builder& b) {
    constexpr int n = 48, rings = 30, fillet = 10;
    constexpr double top = 6, rs = 13, zc = 1, rf = 1;
    // The fillet's centre, rs + rf from the sphere's, and the polar angle where it meets the sphere.
    const double cz = top + rf, cx = std::sqrt((rs + rf) * (rs + rf) - (cz - zc) * (cz - zc));
    const double arc_end = std::atan2(cx, cz - zc);
    std::vector<zoo_xy> profile;  // (radius, z) from the pole outwards
    for (int j = rings - 1; j >= 0; --j) {
        const double a = arc_end * std::pow(0.75, j);
        profile.push_back({rs * std::sin(a), zc + rs * std::cos(a)});
    }
    // Round the fillet's centre from the direction of the sphere's centre to straight down.
    const double from = std::atan2(zc - cz, -cx), to = -0.5 * zoo_pi;
    for (int k = 1; k <= fillet; ++k) {
        const double t = 0.5 - 0.5 * std::cos(zoo_pi * k / fillet);
        const double phi = from + (to - from) * t;
        profile.push_back({cx + rf * std::cos(phi), cz + rf * std::sin(phi)});
    }
    profile.back() = {cx, top};
    const xyz pole{0, 0, zc + rs};
    const zoo_loop first = zoo_circle(profile[0][0], n);
    for (int i = 0; i < n; ++i) {
        const int k = (i + 1) % n;
        b.tri({first[i][0], first[i][1], profile[0][1]}, {first[k][0], first[k][1], profile[0][1]}, pole);
    }
    for (std::size_t j = 0; j + 1 < profile.size(); ++j)
        b.walls(zoo_circle(profile[j + 1][0], n), profile[j + 1][1], zoo_circle(profile[j][0], n), profile[j][1], true);
    const zoo_loop square = zoo_square_on_rays(30, n), outer = zoo_circle(cx, n);
    if (b.skin) {
        b.cap(square, 0, false);
        b.walls(square, 0, square, top, true);
    }
    b.ring(square, outer, top, true);
}

// A plate 60 x 60 x 8 with three round bosses of radius 4 standing 14 high, leaning 8, 17 and 27
// degrees towards 35, 160 and 280 degrees from +x (every loop of a boss is moved along its lean,
// so each overhangs the plate on one side), each meeting the plate in a fillet of radius 2 in 4
// steps whose section is sheared with its boss.
void zoo_bosses_leaning(zoo_builder& b) {
    constexpr int n = 32, steps = 4;
    constexpr double r = 4, rf = 2, base = 8, high = 14;
    struct zoo_lean {
        double x, y, angle, towards;
    };
    constexpr zoo_lean bosses[] = {{-14, -12, 8, 35}, {14, -8, 17, 160}, {-2, 15, 27, 280}};
    const zoo_loop plate = zoo_rect(-30, -30, 30, 30);
    std::vector<zoo_loop> feet;
    for (const zoo_lean& l : bosses) {
        const double t = std::tan(l.angle * zoo_pi / 180);
        const double dx = t * std::cos(l.towards * zoo_pi / 180), dy = t * std::sin(l.towards * zoo_pi / 180);
        auto loop = [&](double radius, double z) {
            zoo_loop c = zoo_circle(radius, n);
            for (zoo_xy& p : c) p = {p[0] + l.x + dx * (z - base), p[1] + l.y + dy * (z - base)};
            return c;
        };
        // The section (radius, z) from the plate up round the fillet, then the top.
        std::vector<zoo_xy> section;
        for (int k = 0; k <= steps; ++k) {
            const double a = 0.5 * zoo_pi * k / steps;
            section.push_back({r + rf - rf * std::sin(a), base + rf - rf * std::cos(a)});
        }
        section.front() = {r + rf, base};
        section.back() = {r, base + rf};
        section.push_back({r, base + high});
        for (std::size_t k = 0; k + 1 < section.size(); ++k)
            b.walls(loop(section[k][0], section[k][1]), section[k][1], loop(section[k + 1][0], section[k + 1][1]),
                    section[k + 1][1], true);
        b.cap(loop(r, base + high), base + high, true);
        feet.push_back(loop(r + rf, base));
    }
    if (b.skin) {
        b.cap(plate, 0, false);
        b.walls(plate, 0, plate, base, true);
    }
    b.fill(plate, feet, base, true);
}

// A block 60 x 60 x 20 with a pocket [-15, 15] x [-10, 10] down to z 8 and a groove 3 deep round
// its wall from z 11 to 14 (a T-slot: the wall above the groove overhangs it from inside the
// pocket), turned 20 degrees about z.
void zoo_tslot_pocket(zoo_builder& b) {
    const zoo_loop block = zoo_rect(-30, -30, 30, 30), opening = zoo_rect(-15, -10, 15, 10);
    const zoo_loop groove = zoo_rect(-18, -13, 18, 13);
    if (b.skin) {
        b.cap(block, 0, false);
        b.walls(block, 0, block, 20, true);
    }
    b.ring(block, opening, 20, true);
    b.walls(opening, 14, opening, 20, false);
    b.ring(groove, opening, 14, false);  // the groove's ceiling
    b.walls(groove, 11, groove, 14, false);
    b.ring(groove, opening, 11, true);
    b.walls(opening, 8, opening, 11, false);
    b.cap(opening, 8, true);
    zoo_rotate(b, 2, 20);
}

// A vase of revolution (48 sides) on a plate 60 x 60 x 6: from radius 9 at its foot its wall
// bulges out to 15 at z 15 (overhanging the plate), draws in to a neck of 7 at z 26 and flares
// to a lip of radius 10 at z 30 (overhanging the neck), whose top holds a spherical bowl of
// radius 6 and depth 3.
void zoo_vase_bulge(zoo_builder& b) {
    constexpr int n = 48, bowl_steps = 6;
    constexpr double top = 6, lip = 30, bowl = 6, depth = 3;
    constexpr zoo_xy profile[] = {{9, 6},      {11.5, 8},  {13.5, 10.5}, {14.6, 13}, {15, 15},   {14.5, 17.5}, {13, 20},
                                  {10.5, 22.5}, {8, 24.5}, {7, 26},      {7.6, 28},  {9, 29.3}, {10, 30}};
    const zoo_loop square = zoo_square_on_rays(30, n), small = zoo_circle(5, n);
    if (b.skin) {
        b.walls(square, 0, square, top, true);
        b.ring(square, small, 0, false);
        b.cap(small, 0, false);
    }
    b.ring(square, zoo_circle(profile[0][0], n), top, true);
    for (std::size_t k = 0; k + 1 < std::size(profile); ++k)
        b.walls(zoo_circle(profile[k][0], n), profile[k][1], zoo_circle(profile[k + 1][0], n), profile[k + 1][1], true);
    b.ring(zoo_circle(profile[std::size(profile) - 1][0], n), zoo_circle(bowl, n), lip, true);
    // The bowl: a cap of the sphere through its rim and its bottom point, from the rim down.
    const double rs = (bowl * bowl + depth * depth) / (2 * depth), zc = lip - depth + rs;
    const double a0 = std::asin(bowl / rs);
    double r_up = bowl, z_up = lip;
    for (int k = 1; k < bowl_steps; ++k) {
        const double a = a0 * (bowl_steps - k) / bowl_steps;
        const double r_k = rs * std::sin(a), z_k = zc - rs * std::cos(a);
        b.walls(zoo_circle(r_k, n), z_k, zoo_circle(r_up, n), z_up, false);
        r_up = r_k;
        z_up = z_k;
    }
    b.cone(zoo_circle(r_up, n), z_up, {0, 0, lip - depth}, false);
}

// An open scan-like surface 100 x 100 on a grid of 2.5: 24 seeded bumps and dimples (heights
// 1 to 5 either way, widths 2 to 8) over a gentle slope, with noise of 0.05.
void zoo_bumps_scan(zoo_builder& b) {
    constexpr int cells = 40, bumps = 24;
    constexpr double step = 2.5, x0 = -50;
    auto z = [](int i, int j) {
        const double x = x0 + step * i, y = x0 + step * j;
        double h = 10 + 0.04 * x - 0.02 * y + 0.05 * zoo_noise(i, j, 71);
        for (int k = 0; k < bumps; ++k) {
            const double bx = 45 * zoo_noise(k, 0, 5), by = 45 * zoo_noise(k, 1, 5);
            const double up = zoo_noise(k, 2, 5), w = 5 + 3 * zoo_noise(k, 3, 5);
            const double height = (up < 0 ? -1 : 1) * (1 + 4 * std::fabs(up));
            h += height * std::exp(-((x - bx) * (x - bx) + (y - by) * (y - by)) / (w * w));
        }
        return h;
    };
    zoo_height_field(b, x0, x0, step, cells, cells, z, [](double, double) { return true; });
}

struct zoo_entry {
    const char* name;
    bool solid;
    double tool_radius, reference_radius;  // millimetres
    xyz own_offset;
    void (*draw)(zoo_builder& b);
};

constexpr zoo_entry zoo_entries[] = {
    {"boss_vertical", true, 1.5, 5, {0, 0, 0}, [](zoo_builder& b) { zoo_boss(b, zoo_rect(-10, -10, 10, 10)); }},
    // The +y wall leans out by 0.5 over its 20 of height.
    {"boss_lean", true, 1.5, 5, {0, 0, 0}, [](zoo_builder& b) { zoo_boss(b, zoo_rect(-10, -10, 10, 10.5)); }},
    {"boss_draft", true, 1.5, 5, {0, 0, 0}, [](zoo_builder& b) { zoo_boss(b, zoo_rect(-8, -8, 8, 8)); }},
    {"pocket_sharp", true, 2, 6, {0, 0, 0}, [](zoo_builder& b) { zoo_pocket(b, {{0, 8}, {0, 20}}); }},
    // A fillet of radius 4 between the floor (z 8) and the walls, in 8 steps.
    {"pocket_fillet", true, 2, 6, {0, 0, 0}, zoo_pocket_fillet},
    // Walls drafted by 2 over the 12 of depth.
    {"pocket_draft", true, 2, 6, {0, 0, 0}, [](zoo_builder& b) { zoo_pocket(b, {{2, 8}, {0, 20}}); }},
    // A plate 60 x 60 x 5 with a through-hole of radius 6 in a ring of radius 12 up to z 14.
    {"ring_hole", true, 1.5, 5, {0, 0, 0},
     [](zoo_builder& b) {
         constexpr int n = 48;
         const zoo_loop square = zoo_square_on_rays(30, n), outer = zoo_circle(12, n), hole = zoo_circle(6, n);
         if (b.skin) {
             b.ring(square, hole, 0, false);
             b.walls(square, 0, square, 5, true);
         }
         b.ring(square, outer, 5, true);
         b.walls(outer, 5, outer, 14, true);
         b.ring(outer, hole, 14, true);
         b.walls(hole, 0, hole, 14, false);
     }},
    // Three ribs 2 wide and 10 high on a plate 60 x 40 x 6, 6 apart.
    {"ribs", true, 1, 4, {0, 0, 0},
     [](zoo_builder& b) {
         zoo_stepped(b, {-30, -9, -7, -1, 1, 7, 9, 30}, {-20, -15, 15, 20}, [](std::size_t i, std::size_t j) {
             return j == 1 && (i == 1 || i == 3 || i == 5) ? 16.0 : 6.0;
         });
     }},
    // A slot 2.5 wide and 10 deep across a block 60 x 40 x 15, narrower than the tool.
    {"slot_narrow", true, 2, 5, {0, 0, 0},
     [](zoo_builder& b) {
         zoo_stepped(b, {-30, -1.25, 1.25, 30}, {-20, 20}, [](std::size_t i, std::size_t) { return i == 1 ? 5.0 : 15.0; });
     }},
    // A column [-5, 5]^2 on a plate 60 x 60 x 6 carrying a cap [-12, 12]^2 from z 20 to 24.
    {"overhang_cap", true, 1.5, 5, {0, 0, 0},
     [](zoo_builder& b) {
         const zoo_loop plate = zoo_rect(-30, -30, 30, 30), column = zoo_rect(-5, -5, 5, 5),
                        cap = zoo_rect(-12, -12, 12, 12);
         if (b.skin) {
             b.cap(plate, 0, false);
             b.walls(plate, 0, plate, 6, true);
         }
         b.ring(plate, column, 6, true);
         b.walls(column, 6, column, 20, true);
         b.ring(cap, column, 20, false);
         b.walls(cap, 20, cap, 24, true);
         b.cap(cap, 24, true);
     }},
    // A boss whose top is its foot turned by 12 degrees and shrunk to 0.95: every wall is
    // twisted, part of it leaning out over the plate.
    {"boss_twist", true, 1.5, 5, {0, 0, 0},
     [](zoo_builder& b) {
         zoo_loop top = zoo_rect(-9.5, -9.5, 9.5, 9.5);
         const double c = std::cos(12 * zoo_pi / 180), s = std::sin(12 * zoo_pi / 180);
         for (zoo_xy& p : top) p = {c * p[0] - s * p[1], s * p[0] + c * p[1]};
         zoo_boss(b, top);
     }},
    // A round pin on a plate 60 x 60 x 6 that flares from radius 5 at its foot to 8 at its top
    // (z 22): an overhang all round.
    {"pin_flare", true, 1.5, 5, {0, 0, 0},
     [](zoo_builder& b) {
         constexpr int n = 24;
         const zoo_loop plate = zoo_square_on_rays(30, n), foot = zoo_circle(5, n), top = zoo_circle(8, n);
         if (b.skin) {
             b.cap(plate, 0, false);
             b.walls(plate, 0, plate, 6, true);
         }
         b.ring(plate, foot, 6, true);
         b.walls(foot, 6, top, 22, true);
         b.cap(top, 22, true);
     }},
    // The filleted pocket turned by 23 degrees and tipped by 9: its floor slopes and one wall
    // overhangs.
    {"pocket_tipped", true, 2, 6, {0, 0, 0},
     [](zoo_builder& b) {
         zoo_pocket_fillet(b);
         zoo_turn(b, 23, 9);
     }},
    // Terraces over a 5 x 4 grid of uneven cells, rising unevenly towards +x and -y, turned by
    // 31 degrees. (Heights that rise the same way along each row and column never leave two
    // diagonal cells alone above the other two, which would make a corner's edge non-manifold.)
    {"terraces_turned", true, 1, 4, {0, 0, 0},
     [](zoo_builder& b) {
         zoo_stepped(b, {-30, -17, -6, 3, 16, 30}, {-25, -12, 0, 9, 25}, [](std::size_t i, std::size_t j) {
             constexpr double along_x[] = {0, 2.5, 7.5, 10, 15}, along_y[] = {10, 7.5, 2.5, 0};
             return 6.0 + along_x[i] + along_y[j];
         });
         zoo_turn(b, 31, 0);
     }},
    // A plate 60 x 60 x 12 with a hole of radius 6 drilled through it at 30 degrees from the
    // vertical, its axis through (0, 0, 6) leaning towards +x: the hole's -x wall overhangs its
    // lower half. The walls join the two ellipses where the plate's faces cut the hole along its
    // lines, so every quad is flat.
    {"hole_slanted", true, 1.5, 5, {0, 0, 0},
     [](zoo_builder& b) {
         constexpr int n = 48;
         const double lean = std::tan(zoo_pi / 6), half = 6 / std::cos(zoo_pi / 6);
         auto ellipse = [&](double z) {
             zoo_loop l = zoo_circle(1, n);
             for (zoo_xy& p : l) p = {(z - 6) * lean + half * p[0], 6 * p[1]};
             return l;
         };
         const zoo_loop square = zoo_square_on_rays(30, n), top = ellipse(12), bottom = ellipse(0);
         if (b.skin) {
             b.ring(square, bottom, 0, false);
             b.walls(square, 0, square, 12, true);
         }
         b.ring(square, top, 12, true);
         b.walls(bottom, 0, top, 12, false);
     }},
    // Three walls 1.2 thick and 14 high on a plate 60 x 60 x 6, thinner than the tool: an upright
    // one, one leaning 3 towards +x over its height, and one curved in plan (radii 12 and 13.2
    // about (24, 0), from 130 to 230 degrees).
    {"wall_thin", true, 1.5, 5, {0, 0, 0},
     [](zoo_builder& b) {
         const zoo_loop plate = zoo_rect(-30, -30, 30, 30), upright = zoo_rect(-20, -15, -18.8, 15);
         const zoo_loop foot = zoo_rect(-6, -15, -4.8, 15), top = zoo_rect(-3, -15, -1.8, 15);
         zoo_loop curved;
         constexpr int m = 16;
         for (int k = 0; k <= m; ++k) {
             const double t = (130.0 + 100.0 * k / m) * zoo_pi / 180;
             curved.push_back({24 + 13.2 * std::cos(t), 13.2 * std::sin(t)});
         }
         for (int k = m; k >= 0; --k) {
             const double t = (130.0 + 100.0 * k / m) * zoo_pi / 180;
             curved.push_back({24 + 12 * std::cos(t), 12 * std::sin(t)});
         }
         if (b.skin) {
             b.cap(plate, 0, false);
             b.walls(plate, 0, plate, 6, true);
         }
         b.fill(plate, {upright, foot, curved}, 6, true);
         b.walls(upright, 6, upright, 20, true);
         b.cap(upright, 20, true);
         b.walls(foot, 6, top, 20, true);
         b.cap(top, 20, true);
         b.walls(curved, 6, curved, 20, true);
         b.fill(curved, {}, 20, true);
     }},
    // A countersink in a block 60 x 60 x 20: a conical pocket about (-12, 0) from a sharp apex at
    // z 6, its flank at 60 degrees up to z 12, then at 45 up to z 18, then a rim chamfered at 30
    // up to the top; and a cone boss of radius 6 about (15, 0) from the top to a sharp apex at
    // z 28.
    {"cone_pocket", true, 1.5, 5, {0, 0, 0},
     [](zoo_builder& b) {
         constexpr int n = 48;
         auto circle = [](double r, double x) {
             zoo_loop l = zoo_circle(r, n);
             for (zoo_xy& p : l) p[0] += x;
             return l;
         };
         const double r60 = 6 / std::tan(zoo_pi / 3), r45 = r60 + 6, rim = r45 + 2 / std::tan(zoo_pi / 6);
         const zoo_loop block = zoo_rect(-30, -30, 30, 30), boss = circle(6, 15);
         if (b.skin) {
             b.cap(block, 0, false);
             b.walls(block, 0, block, 20, true);
         }
         b.fill(block, {circle(rim, -12), boss}, 20, true);
         b.cone(circle(r60, -12), 12, {-12, 0, 6}, false);
         b.walls(circle(r60, -12), 12, circle(r45, -12), 18, false);
         b.walls(circle(r45, -12), 18, circle(rim, -12), 20, false);
         b.cone(boss, 20, {15, 0, 28}, true);
     }},
    // A doughnut on a plate, overhanging it all round its underside, inside and out.
    {"torus_on_plate", true, 1.5, 5, {0, 0, 0}, zoo_torus_on_plate},
    // A pocket with a lip overhanging its floor beside an upright wall.
    {"lip_pocket", true, 2, 6, {0, 0, 0}, zoo_lip_pocket},
    // A counterbored hole of three diameters (20, 10, 5).
    {"counterbore", true, 1, 4, {0, 0, 0}, zoo_counterbore},
    // A fin twisted along its height: its walls' lean changes continuously.
    {"fin_twist", true, 1.5, 5, {0, 0, 0}, zoo_fin_twist},
    // A finely tessellated noisy bump with a small fillet at its foot.
    {"bump_fillet", true, 1.5, 5, {0, 0, 0}, zoo_bump_fillet},
    // A helical ramp round a post: a floor that rises all the way round, its underside
    // overhanging.
    {"helix_ramp", true, 1.5, 5, {0, 0, 0}, zoo_helix_ramp},
    // A dovetail slot through a block: both walls lean in over the floor.
    {"dovetail", true, 2, 6, {0, 0, 0}, zoo_dovetail},
    // A capsule lying on a plate, overhanging it down to an almost tangent foot.
    {"capsule", true, 1.5, 5, {0, 0, 0}, zoo_capsule},
    // A grid of thin ribs round cells about as wide as the tool.
    {"rib_grid", true, 1.5, 5, {0, 0, 0}, zoo_rib_grid},
    // A cavity like a bottle's: walls that lean out over the floor all round, and a fillet at
    // the floor.
    {"bottle_pocket", true, 1.5, 5, {0, 0, 0}, zoo_bottle_pocket},
    // A sharp needle and a knife edge thinner than the tool on a plate.
    {"needle_knife", true, 1.5, 5, {0, 0, 0}, zoo_needle_knife},
    // A stair of 20 treads each less than ten tolerances high in a channel.
    {"stair_fine", true, 1.5, 5, {0, 0, 0}, zoo_stair_fine},
    // The counterbored hole tilted by 13 degrees about x and -8 about y: nothing is parallel to an
    // axis, each floor slopes and every bore overhangs on one side.
    {"counterbore_tilted", true, 1, 4, {0, 0, 0},
     [](zoo_builder& b) {
         zoo_counterbore(b);
         zoo_tilt(b, 13, -8);
     }},
    // Two thin-walled tubes on a plate: a wall thinner than the tool, a bore narrower than it.
    {"tube_thin", true, 1.5, 5, {0, 0, 0}, zoo_tube_thin},
    // A mushroom whose cap overhangs the plate 0.8 above it, less than the tool's radius.
    {"mushroom", true, 1.5, 5, {0, 0, 0}, zoo_mushroom},
    // A gear rim of sharp teeth whose gaps are narrower than the tool at their root.
    {"gear_rim", true, 1.5, 5, {0, 0, 0}, zoo_gear_rim},
    // A dome whose faces round the pole are about a thousandth of the tool, with a fillet.
    {"dome_graded", true, 1.5, 5, {0, 0, 0}, zoo_dome_graded},
    {"bosses_leaning", true, 1.5, 5, {0, 0, 0}, zoo_bosses_leaning},
    {"tslot_pocket", true, 2, 6, {0, 0, 0}, zoo_tslot_pocket},
    {"vase_bulge", true, 1.5, 5, {0, 0, 0}, zoo_vase_bulge},
    {"sphere_on_disc", false, 1, 4, {0, 0, 0}, zoo_sphere_on_disc},
    // An 80 x 80 scan: a bump and waves with noise of 0.08, on a grid of 2.5, with three holes.
    {"scan_surface", false, 1, 4, {0, 0, 0},
     [](zoo_builder& b) {
         auto z = [](int i, int j) {
             const double x = -40 + 2.5 * i, y = -40 + 2.5 * j;
             return 6 * std::exp(-((x - 10) * (x - 10) + (y + 5) * (y + 5)) / 300) +
                    3 * std::sin(x / 9) * std::cos(y / 11) + 0.08 * zoo_noise(i, j, 62);
         };
         auto keep = [](double x, double y) {
             return std::hypot(x + 20, y - 15) > 5 && std::hypot(x - 15, y - 20) > 3.5 && std::hypot(x - 5, y + 25) > 4;
         };
         zoo_height_field(b, -40, -40, 2.5, 32, 32, z, keep);
     }},
    // A twisted blade of no thickness through an open plate.
    {"blade_twist", false, 1.5, 5, {0, 0, 0}, zoo_blade_twist},
    // A 600 x 600 terrain on a grid of 20 with hills and a winding canyon 90 deep, far from the
    // origin.
    {"terrain_far", false, 10, 40, {660000, 4750000, 0},
     [](zoo_builder& b) {
         auto z = [](int i, int j) {
             const double x = 20.0 * i, y = 20.0 * j;
             const double d = y - (300 + 80 * std::sin(x / 150));
             return 800 + 60 * std::sin(x / 97) * std::cos(y / 131) +
                    50 * std::exp(-((x - 420) * (x - 420) + (y - 180) * (y - 180)) / 8000) - 90 * std::exp(-(d / 30) * (d / 30));
         };
         zoo_height_field(b, 0, 0, 20, 30, 30, z, [](double, double) { return true; });
     }},
    // An open saddle z = (x^2 - y^2) / 100 over 80 x 80 on a grid of 2.5, with noise of 0.6
    // (2 % of its 32 of rise) and a hole of radius 7, far from the origin.
    {"saddle_far", false, 1.5, 5, {200000, 200000, 0},
     [](zoo_builder& b) {
         auto z = [](int i, int j) {
             const double x = -40 + 2.5 * i, y = -40 + 2.5 * j;
             return (x * x - y * y) / 100 + 0.6 * zoo_noise(i, j, 13);
         };
         zoo_height_field(b, -40, -40, 2.5, 32, 32, z, [](double x, double y) { return std::hypot(x - 12, y + 8) > 7; });
     }},
    // A free-form surface: a steep cliff beside a very shallow valley, far from the origin.
    {"cliff_valley_far", false, 1.5, 5, {-320000, 150000, 1200}, zoo_cliff_valley},
    // Bumps and dimples on a scan far from the origin.
    {"bumps_scan_far", false, 1, 4, {415000, -97000, 310}, zoo_bumps_scan},
};

// Defect transforms, on the drawing in millimetres.

xyz zoo_mix(const xyz& a, const xyz& b, double t) {
    return {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
}

// Turns over every k-th facet, the first included (all of them with k 1).
void zoo_flip(zoo_builder& b, std::size_t k) {
    for (std::size_t i = 0; i < b.tris.size(); i += k) std::swap(b.tris[i][1], b.tris[i][2]);
}

// The corner that starts the facet's longest edge (the edge runs from it to the next corner).
std::size_t zoo_longest_edge(const zoo_tri& t) {
    std::size_t e = 0;
    double longest = -1.0;
    for (std::size_t c = 0; c < 3; ++c) {
        const xyz &p = t[c], &q = t[(c + 1) % 3];
        const double l = std::hypot(q[0] - p[0], q[1] - p[1], q[2] - p[2]);
        if (l > longest) {
            longest = l;
            e = c;
        }
    }
    return e;
}

// Splits every k-th facet at the middle of its longest edge; the facet across that edge keeps
// it whole, so that the mesh has a T-junction there (a crack of zero width, or of a rounding
// error once the coordinates are written).
void zoo_crack(zoo_builder& b, std::size_t k) {
    const std::size_t n = b.tris.size();
    for (std::size_t i = 0; i < n; i += k) {
        const zoo_tri t = b.tris[i];
        const std::size_t e = zoo_longest_edge(t);
        const xyz& apex = t[(e + 2) % 3];
        const xyz m = zoo_mix(t[e], t[(e + 1) % 3], 0.5);
        b.tris[i] = {t[e], m, apex};
        b.tri(m, t[(e + 1) % 3], apex);
    }
}

// The flaws of a careless export, all within the facets' own planes: every 5th facet again,
// every 7th again turned over, a facet with a corner twice and one with its corners on a line on
// every 11th, and a needle along the first edge of every 13th (its apex a millionth of the way
// towards the third corner).
void zoo_duplicate(zoo_builder& b) {
    const std::size_t n = b.tris.size();
    for (std::size_t i = 0; i < n; ++i) {
        const zoo_tri t = b.tris[i];
        if (i % 5 == 0) b.tri(t[0], t[1], t[2]);
        if (i % 7 == 0) b.tri(t[0], t[2], t[1]);
        if (i % 11 == 0) {
            b.tri(t[0], t[1], t[1]);
            b.tri(t[0], zoo_mix(t[0], t[1], 0.5), t[1]);
        }
        if (i % 13 == 0) b.tri(t[0], t[1], zoo_mix(zoo_mix(t[0], t[1], 0.5), t[2], 1e-6));
    }
}

// Moves the facets of each plane (a patch) by a shift of their own, up to size along each axis,
// so that neighbouring patches part by a gap or run into each other along their common edges.
void zoo_patchwork(zoo_builder& b, double size) {
    for (zoo_tri& t : b.tris) {
        const xyz u{t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
        const xyz w{t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
        xyz n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const double len = std::hypot(n[0], n[1], n[2]);
        for (double& c : n) c /= len;
        const double d = n[0] * t[0][0] + n[1] * t[0][1] + n[2] * t[0][2];
        const int i = static_cast<int>(std::lround(1000 * n[0]) + 2003 * std::lround(1000 * n[1]));
        const int j = static_cast<int>(std::lround(1000 * n[2]) + 2003 * std::lround(100 * d));
        for (xyz& v : t) {
            for (int k = 0; k < 3; ++k) v[static_cast<std::size_t>(k)] += size * zoo_noise(i, j, 71 + static_cast<std::uint64_t>(k));
        }
    }
}

// Cuts every facet with a corner above z into k * k facets of its own shape; the facets
// beside them keep their edges whole (T-junctions along the border of the fine area).
void zoo_refine(zoo_builder& b, double z, int k) {
    std::vector<zoo_tri> out;
    for (const zoo_tri& t : b.tris) {
        if (std::max({t[0][2], t[1][2], t[2][2]}) <= z) {
            out.push_back(t);
            continue;
        }
        auto at = [&](int i, int j) {
            xyz p = t[0];
            for (std::size_t c = 0; c < 3; ++c) p[c] += ((t[1][c] - t[0][c]) * i + (t[2][c] - t[0][c]) * j) / k;
            return p;
        };
        for (int i = 0; i < k; ++i) {
            for (int j = 0; i + j < k; ++j) {
                out.push_back({at(i, j), at(i + 1, j), at(i, j + 1)});
                if (i + j + 1 < k) out.push_back({at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        }
    }
    b.tris = std::move(out);
}

// Splits every facet into k slivers fanned from the corner across its longest edge, the
// edge's points crowding towards its start, and adds on every third facet a facet of zero area
// on that edge: the needles and the uneven points along edges of a careless export. The facet
// across the edge splits it at other points (T-junctions all over, no edge shared whole).
void zoo_sliver(zoo_builder& b, int k) {
    std::vector<zoo_tri> out;
    for (std::size_t i = 0; i < b.tris.size(); ++i) {
        const zoo_tri t = b.tris[i];
        const std::size_t e = zoo_longest_edge(t);
        const xyz &from = t[e], &to = t[(e + 1) % 3], &apex = t[(e + 2) % 3];
        auto along = [&](int j) { return j == k ? to : zoo_mix(from, to, std::pow(static_cast<double>(j) / k, 1.6)); };
        for (int j = 0; j < k; ++j) out.push_back({along(j), along(j + 1), apex});
        if (i % 3 == 0) out.push_back({along(1), along(3), along(2)});
    }
    b.tris = std::move(out);
}

// How a variant stores its facet normals: from the winding, zero, or facing against it.
enum class zoo_normals : std::uint8_t { winding, zero, reversed };

struct zoo_variant {
    const char* name;
    const char* base;
    void (*defect)(zoo_builder& b);
    zoo_stl_form form;
    zoo_normals normals;
    zoo_mesh_checks checks;
};

constexpr zoo_variant zoo_variants[] = {
    // A third of the facets turned over, no normals, binary under a "solid" header.
    {"boss_lean_flipped", "boss_lean", [](zoo_builder& b) { zoo_flip(b, 3); }, zoo_stl_form::binary_solid,
     zoo_normals::zero, {.oriented = false, .watertight = false, .volume = false}},
    // Every facet turned over, the stored normals still outward.
    {"pocket_sharp_inverted", "pocket_sharp", [](zoo_builder& b) { zoo_flip(b, 1); }, zoo_stl_form::ascii,
     zoo_normals::reversed, {.volume = false}},
    // Half the facets split on one side of an edge, in DOS text with tabs.
    {"pocket_fillet_cracked", "pocket_fillet", [](zoo_builder& b) { zoo_crack(b, 2); }, zoo_stl_form::ascii_dos,
     zoo_normals::winding, {.watertight = false}},
    // Duplicated and degenerate facets, and a face inside each rib where it stands on the plate
    // (three facets on each edge of its foot), in upper case.
    {"ribs_duplicated", "ribs",
     [](zoo_builder& b) {
         zoo_duplicate(b);
         for (const double x : {-9.0, -1.0, 7.0}) b.quad({x, -15, 6}, {x + 2, -15, 6}, {x + 2, 15, 6}, {x, 15, 6});
     },
     zoo_stl_form::ascii_upper, zoo_normals::winding, {.oriented = false, .manifold = false, .watertight = false, .volume = false}},
    // Each face's patch moved by up to 0.02 along each axis.
    {"terraces_patchwork", "terraces_turned", [](zoo_builder& b) { zoo_patchwork(b, 0.02); }, zoo_stl_form::ascii,
     zoo_normals::winding, {.watertight = false, .volume = false}},
    // The drafted pocket as slivers 8 to a facet, with T-junctions along every edge and facets
    // of zero area: a poor mesh on purpose, not watertight.
    {"pocket_slivers", "pocket_draft", [](zoo_builder& b) { zoo_sliver(b, 8); }, zoo_stl_form::ascii,
     zoo_normals::winding, {.watertight = false}},
    // The boss's walls and top in 32 x 32 facets each (10240 facets 0.6 across) on a plate of
    // facets 60 across.
    {"boss_fine", "boss_lean", [](zoo_builder& b) { zoo_refine(b, 8, 32); }, zoo_stl_form::binary_solid,
     zoo_normals::winding, {.watertight = false}},
    // The gear rim as slivers 3 to a facet, every other one turned over, with duplicated,
    // turned-over and zero-area facets, its normals stored against the winding.
    {"gear_rim_defects", "gear_rim",
     [](zoo_builder& b) {
         zoo_sliver(b, 3);
         zoo_flip(b, 2);
         zoo_duplicate(b);
     },
     zoo_stl_form::ascii_dos, zoo_normals::reversed,
     {.oriented = false, .manifold = false, .watertight = false, .volume = false}},
};

// The value as "%.15g" writes it.
double zoo_round(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return std::strtod(text, nullptr);
}

}  // namespace

std::vector<std::string> zoo_model_names() {
    std::vector<std::string> names;
    for (const zoo_entry& e : zoo_entries) names.emplace_back(e.name);
    for (const zoo_variant& v : zoo_variants) names.emplace_back(v.name);
    return names;
}

zoo_model zoo_make(std::string_view name, double scale, const xyz& offset, bool open) {
    zoo_model m;
    m.name = std::string(name);
    m.scale = scale;
    const zoo_variant* variant = nullptr;
    for (const zoo_variant& v : zoo_variants) variant = name == v.name ? &v : variant;
    if (variant != nullptr) {
        m.base = variant->base;
        m.form = variant->form;
        m.checks = variant->checks;
    }
    const std::string_view drawn = variant != nullptr ? std::string_view(variant->base) : name;
    for (const zoo_entry& e : zoo_entries) {
        if (drawn != e.name) continue;
        zoo_builder b;
        b.skin = e.solid && !open;
        e.draw(b);
        if (variant != nullptr) variant->defect(b);
        m.closed = b.skin;
        // A binary file holds f32 coordinates.
        const bool single = m.form == zoo_stl_form::binary_solid;
        for (int k = 0; k < 3; ++k) m.offset[k] = scale * e.own_offset[k] + offset[k];
        m.tool_radius = scale * e.tool_radius;
        m.reference_radius = scale * e.reference_radius;
        m.tolerance = scale * 0.01;
        for (const zoo_tri& t : b.tris) {
            stl_facet f{};
            for (int v = 0; v < 3; ++v) {
                for (int k = 0; k < 3; ++k) {
                    const double c = scale * t[v][k] + m.offset[k];
                    f.v[v][k] = single ? static_cast<double>(static_cast<float>(c)) : zoo_round(c);
                }
            }
            const xyz u{f.v[1][0] - f.v[0][0], f.v[1][1] - f.v[0][1], f.v[1][2] - f.v[0][2]};
            const xyz w{f.v[2][0] - f.v[0][0], f.v[2][1] - f.v[0][1], f.v[2][2] - f.v[0][2]};
            const xyz n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
            const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            const double toward = variant == nullptr || variant->normals == zoo_normals::winding ? 1.0
                                  : variant->normals == zoo_normals::reversed                ? -1.0
                                                                                             : 0.0;
            if (len > 0) f.normal = {toward * n[0] / len + 0.0, toward * n[1] / len + 0.0, toward * n[2] / len + 0.0};
            m.facets.push_back(f);
        }
        break;
    }
    return m;
}

std::string zoo_model::stl_text() const {
    std::string s = "solid " + name + "\n";
    char line[160];
    for (const stl_facet& f : facets) {
        std::snprintf(line, sizeof line, "  facet normal %.6g %.6g %.6g\n    outer loop\n", f.normal[0], f.normal[1],
                      f.normal[2]);
        s += line;
        for (const xyz& v : f.v) {
            std::snprintf(line, sizeof line, "      vertex %.15g %.15g %.15g\n", v[0], v[1], v[2]);
            s += line;
        }
        s += "    endloop\n  endfacet\n";
    }
    return s + "endsolid " + name + "\n";
}

std::string zoo_model::stl_bytes() const {
    switch (form) {
        case zoo_stl_form::ascii:
            return stl_text();
        case zoo_stl_form::binary_solid: {
            std::string header = "solid " + name;
            header.resize(80, ' ');
            return stl_binary_image(facets, false, header);
        }
        case zoo_stl_form::ascii_dos:
        case zoo_stl_form::ascii_upper:
            break;
    }
    const bool upper = form == zoo_stl_form::ascii_upper;
    std::string title = name;
    if (upper) {
        for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const char* eol = upper ? "\n" : "\r\n";
    std::string s = std::string(upper ? "SOLID " : "solid ") + title + (upper ? "" : " exported part") + eol;
    char line[160];
    for (const stl_facet& f : facets) {
        if (upper) {
            std::snprintf(line, sizeof line, "  FACET NORMAL %.6G %.6G %.6G\n    OUTER LOOP\n", f.normal[0], f.normal[1],
                          f.normal[2]);
        } else {
            std::snprintf(line, sizeof line, "\tfacet\tnormal\t%.6g\t%.6g\t%.6g\r\n\t\touter loop\r\n", f.normal[0],
                          f.normal[1], f.normal[2]);
        }
        s += line;
        for (const xyz& v : f.v) {
            std::snprintf(line, sizeof line, upper ? "      VERTEX %.15G %.15G %.15G\n" : "\t\t\tvertex\t%.15g\t%.15g\t%.15g\r\n",
                          v[0], v[1], v[2]);
            s += line;
        }
        s += upper ? "    ENDLOOP\n  ENDFACET\n" : "\t\tendloop\r\n\tendfacet\r\n";
    }
    return s + (upper ? "ENDSOLID " : "endsolid ") + title + eol;
}

std::string zoo_model::file_name() const {
    char text[64];
    std::snprintf(text, sizeof text, "_s%g.stl", scale);
    return name + (closed || facets.empty() ? "" : "_open") + text;
}

}  // namespace testkit
