// Area oracles: Clipper for unions, an exact rational arrangement for the area a ring encloses.
#include "testkit/area_oracle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <polyclipping/clipper.hpp>
#include <set>
#include <tuple>
#include <utility>

namespace region_test {

namespace {

// Ring k becomes path k with its direction and point order unchanged; an empty ring stays as an
// empty path, so indices still match. Rounding is to the nearest integer with halves away from
// zero: at scale 1, 0.5 becomes 1 and -0.5 becomes -1.
ClipperLib::Paths to_paths(const operand_rings& rings, double scale) {
    ClipperLib::Paths paths;
    for (const ring_points& ring : rings) {
        ClipperLib::Path path;
        for (const xy& p : ring) {
            path.push_back(
                ClipperLib::IntPoint(std::llround(p.x * scale), std::llround(p.y * scale)));
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

}  // namespace

// Folds the operands one at a time into an accumulated outline. No operands give an area of 0.
double clipper_union_area(const std::vector<operand_rings>& operands, double scale) {
    ClipperLib::Paths accumulated;
    bool first = true;
    for (const operand_rings& operand : operands) {
        ClipperLib::Clipper clipper;
        ClipperLib::Paths result;
        if (first) {
            clipper.AddPaths(to_paths(operand, scale), ClipperLib::ptSubject, true);
            clipper.Execute(ClipperLib::ctUnion, result, ClipperLib::pftEvenOdd,
                            ClipperLib::pftEvenOdd);
        } else {
            clipper.AddPaths(accumulated, ClipperLib::ptSubject, true);
            clipper.AddPaths(to_paths(operand, scale), ClipperLib::ptClip, true);
            // The accumulated paths are Clipper output, with outer contours and holes in opposite
            // directions, so the non-zero rule reads them correctly. The new operand is still raw
            // rings and needs even-odd.
            clipper.Execute(ClipperLib::ctUnion, result, ClipperLib::pftNonZero,
                            ClipperLib::pftEvenOdd);
        }
        accumulated = std::move(result);
        first = false;
    }
    double area = 0.0;
    // Areas are signed, so holes subtract themselves: a 10 by 10 outline with a 4 by 4 hole sums
    // to 100 - 16 = 84.
    for (const ClipperLib::Path& path : accumulated) area += ClipperLib::Area(path);
    return area / (scale * scale);
}

double clipper_offset_area(const ring_points& ring, double delta, double scale, double arc_tolerance) {
    ClipperLib::Paths in = to_paths(operand_rings{ring}, scale);
    // The first argument is the miter limit, which round joins do not use. The arc tolerance is
    // scaled because Clipper measures it in the units of the scaled paths.
    ClipperLib::ClipperOffset offset(2.0, arc_tolerance * scale);
    offset.AddPaths(in, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    ClipperLib::Paths out;
    offset.Execute(out, delta * scale);
    double area = 0.0;
    for (const ClipperLib::Path& path : out) area += ClipperLib::Area(path);
    // The absolute value is taken of the total, not of each path, so holes in the result still
    // subtract. A ring shrunk away completely leaves no paths and gives 0.
    return std::fabs(area) / (scale * scale);
}

namespace {

// The first ring (even-odd) minus the union of the others, as oriented paths.
ClipperLib::Paths first_minus_rest(const operand_rings& rings, double scale) {
    ClipperLib::Paths paths = to_paths(rings, scale);
    if (paths.empty()) return paths;
    ClipperLib::Clipper clipper;
    clipper.AddPath(paths[0], ClipperLib::ptSubject, true);
    for (std::size_t k = 1; k < paths.size(); ++k) {
        // All holes must wind the same way for the non-zero rule below. Two overlapping holes of
        // opposite direction would cancel to winding 0 where they overlap, and that part would not
        // be removed.
        if (!ClipperLib::Orientation(paths[k])) ClipperLib::ReversePath(paths[k]);
        clipper.AddPath(paths[k], ClipperLib::ptClip, true);
    }
    ClipperLib::Paths result;
    clipper.Execute(ClipperLib::ctDifference, result, ClipperLib::pftEvenOdd,
                    ClipperLib::pftNonZero);
    return result;
}

}  // namespace

double clipper_boolean_area(const operand_rings& a, const operand_rings& b, clipper_op op,
                            double scale) {
    ClipperLib::Clipper clipper;
    // Each operand is first resolved to oriented paths, which is why both fill rules below can be
    // non-zero.
    clipper.AddPaths(first_minus_rest(a, scale), ClipperLib::ptSubject, true);
    clipper.AddPaths(first_minus_rest(b, scale), ClipperLib::ptClip, true);
    // Only the difference depends on operand order. With a of area 100 and b of area 16 inside it,
    // the three results are 100, 16 and 84.
    const ClipperLib::ClipType type = op == clipper_op::unite       ? ClipperLib::ctUnion
                                      : op == clipper_op::intersect ? ClipperLib::ctIntersection
                                                                    : ClipperLib::ctDifference;
    ClipperLib::Paths result;
    clipper.Execute(type, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double area = 0.0;
    for (const ClipperLib::Path& path : result) area += ClipperLib::Area(path);
    return area / (scale * scale);
}

namespace {

__extension__ typedef __int128 i128;

// A point with rational coordinates X / D, Y / D in lowest terms, D > 0.
struct rational_point {
    long long x, y, d;
    // Orders by the stored numbers, not by position in the plane; it only serves as a map key.
    // Equal points compare equal only because make_point reduces them to one form.
    bool operator<(const rational_point& o) const {
        return std::tie(x, y, d) < std::tie(o.x, o.y, o.d);
    }
};

// Requires d to be non-zero. For example (6, -4, -2) becomes (-6, 4, 2) and then (-3, 2, 1); the
// origin reduces to (0, 0, 1) for every d.
rational_point make_point(long long x, long long y, long long d) {
    if (d < 0) {
        x = -x;
        y = -y;
        d = -d;
    }
    const long long g = std::gcd(std::gcd(std::llabs(x), std::llabs(y)), d);
    return {x / g, y / g, d / g};
}

long long cross(long long ax, long long ay, long long bx, long long by) {
    return ax * by - ay * bx;
}

// A point on a segment with its parameter tn / td (td > 0).
struct on_segment {
    // The fraction is not reduced, so 1/2 and 2/4 can both occur for one point; the sort compares
    // by cross-multiplication and treats them as equal.
    long long tn, td;
    rational_point p;
};

// Counter-clockwise order of directions from the positive x axis.
bool angle_before(const std::pair<long long, long long>& a,
                  const std::pair<long long, long long>& b) {
    auto half = [](const std::pair<long long, long long>& d) {
        // Half 0 covers angles from 0 up to but excluding 180 degrees, half 1 the rest. The cross
        // product alone cannot order a full turn, but within one half its sign is decisive.
        return d.second > 0 || (d.second == 0 && d.first > 0) ? 0 : 1;
    };
    if (half(a) != half(b)) return half(a) < half(b);
    return cross(a.first, a.second, b.first, b.second) > 0;
}

}  // namespace

double exact_enclosed_area(const std::vector<grid_point>& ring) {
    struct grid_segment {
        grid_point a, b;
    };
    std::vector<grid_segment> segments;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const grid_point& a = ring[i];
        const grid_point& b = ring[(i + 1) % ring.size()];
        // Zero-length segments are dropped: they have no direction and would produce the parameter
        // 0/0, which breaks the sort below.
        if (a.x != b.x || a.y != b.y) segments.push_back({a, b});
    }
    std::map<rational_point, int> ids;
    std::vector<rational_point> points;
    // Gives equal points one id whichever segments found them; this is what joins the split
    // segments into a graph.
    auto id_of = [&](const rational_point& p) {
        auto [it, inserted] = ids.emplace(p, static_cast<int>(points.size()));
        if (inserted) points.push_back(p);
        return it->second;
    };
    // Undirected edges with the integer direction from the smaller id's end.
    std::map<std::pair<int, int>, std::pair<long long, long long>> edges;
    for (const grid_segment& s : segments) {
        const long long rx = s.b.x - s.a.x;
        const long long ry = s.b.y - s.a.y;
        std::vector<on_segment> found = {{0, 1, make_point(s.a.x, s.a.y, 1)},
                                         {1, 1, make_point(s.b.x, s.b.y, 1)}};
        for (const grid_segment& t : segments) {
            const long long sx = t.b.x - t.a.x;
            const long long sy = t.b.y - t.a.y;
            const long long wx = t.a.x - s.a.x;
            const long long wy = t.a.y - s.a.y;
            long long d = cross(rx, ry, sx, sy);
            if (d != 0) {
                // The crossing lies at tn/d along s and un/d along t. For (0,0)-(4,4) and
                // (0,4)-(4,0), d is -32 and both numerators are -16; after the sign flip both
                // parameters are 16/32, giving the point (2,2).
                long long tn = cross(wx, wy, sx, sy);
                long long un = cross(wx, wy, rx, ry);
                if (d < 0) {
                    d = -d;
                    tn = -tn;
                    un = -un;
                }
                // The bounds are inclusive, so a segment that merely touches another at an end is
                // split there too.
                if (tn < 0 || tn > d || un < 0 || un > d) continue;
                found.push_back({tn, d, make_point(s.a.x * d + tn * rx, s.a.y * d + tn * ry, d)});
            } else if (cross(wx, wy, rx, ry) == 0) {
                const long long rr = rx * rx + ry * ry;
                // Collinear segments: the ends of t lying on s split s, and the ends of s split t
                // on its own turn, so a shared stretch gets the same vertices from both. For
                // (0,0)-(4,0) and (2,0)-(6,0), the end (2,0) has parameter 8/16 and (6,0), with
                // 24/16, is rejected.
                for (const grid_point& q : {t.a, t.b}) {
                    const long long dot = (q.x - s.a.x) * rx + (q.y - s.a.y) * ry;
                    if (dot >= 0 && dot <= rr) found.push_back({dot, rr, make_point(q.x, q.y, 1)});
                }
            }
        }
        std::sort(found.begin(), found.end(), [](const on_segment& p, const on_segment& q) {
            return static_cast<i128>(p.tn) * q.td < static_cast<i128>(q.tn) * p.td;
        });
        int previous = -1;
        for (const on_segment& f : found) {
            const int id = id_of(f.p);
            // The same point is often found several times, also by comparing s with itself;
            // repeats have equal ids and make no edge.
            if (previous >= 0 && id != previous) {
                const bool forward = previous < id;
                const std::pair<int, int> key =
                    forward ? std::pair{previous, id} : std::pair{id, previous};
                // Overlapping segments write the same key, so the shared stretch becomes one edge.
                // The overwrite may change the length of the direction but not its angle, and only
                // the angle is used.
                edges[key] = forward ? std::pair{rx, ry} : std::pair{-rx, -ry};
            }
            previous = id;
        }
    }
    // Sorted rotation of each vertex: (neighbour, direction).
    std::vector<std::vector<std::pair<int, std::pair<long long, long long>>>> around(points.size());
    for (const auto& [key, dir] : edges) {
        around[static_cast<std::size_t>(key.first)].push_back({key.second, dir});
        around[static_cast<std::size_t>(key.second)].push_back(
            {key.first, {-dir.first, -dir.second}});
    }
    for (auto& list : around) {
        std::sort(list.begin(), list.end(),
                  [](const auto& a, const auto& b) { return angle_before(a.second, b.second); });
    }
    auto coordinate = [&points](int id, int k) {
        const rational_point& p = points[static_cast<std::size_t>(id)];
        // Rounding starts here; the splitting and the angular order are decided in integers.
        return static_cast<long double>(k == 0 ? p.x : p.y) / static_cast<long double>(p.d);
    };
    // Face cycles with the face on the left: from a -> b, the next edge at b is the one before
    // b -> a in counter-clockwise order.
    std::set<std::pair<int, int>> used;
    long double filled = 0.0L;
    for (std::size_t a0 = 0; a0 < around.size(); ++a0) {
        for (std::size_t k0 = 0; k0 < around[a0].size(); ++k0) {
            // An entry is a directed edge, named by vertex and slot. Every edge has one at each
            // end, so both of its sides are walked, each once.
            if (used.count({static_cast<int>(a0), static_cast<int>(k0)}) != 0) continue;
            long double sum = 0.0L;
            int a = static_cast<int>(a0);
            int k = static_cast<int>(k0);
            while (used.insert({a, k}).second) {
                const int b =
                    around[static_cast<std::size_t>(a)][static_cast<std::size_t>(k)].first;
                sum += coordinate(a, 0) * coordinate(b, 1) - coordinate(b, 0) * coordinate(a, 1);
                const auto& at_b = around[static_cast<std::size_t>(b)];
                // The search always ends, because each edge was entered at both of its ends.
                int back = 0;
                while (at_b[static_cast<std::size_t>(back)].first != a) ++back;
                const int degree = static_cast<int>(at_b.size());
                // Steps back one slot with wrap-around: slot 0 of 3 goes to slot 2. At a dead end
                // of degree 1 the walk returns along the same edge, and the two contributions to
                // the sum cancel.
                k = (back - 1 + degree) % degree;
                a = b;
            }
            // The sum is twice the signed area. A 2 by 2 square gives 8 on its inner cycle, adding
            // 4, and -8 on its outer cycle, which is skipped.
            if (sum > 0.0L) filled += sum / 2.0L;
        }
    }
    return static_cast<double>(filled);
}

}  // namespace region_test
