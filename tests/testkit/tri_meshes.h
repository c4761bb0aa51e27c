// Small analytic triangle meshes for the contact tests (inclined plane, V-groove, pyramid,
// seeded terrain), cutters, and model records over them that own their geometry.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "geom/model.h"
#include "geom/plist.h"
#include "geom/trilist.h"
#include "models/model.h"
#include "models/model_tris.h"

namespace testkit {

using tarnwick::tri3;
using tarnwick::vec3;

// The square [x0, x1] x [y0, y1] split into n x n cells of two triangles each, z = f(x, y).
template <class F>
std::vector<tri3> height_mesh(double x0, double y0, double x1, double y1, int n, F f) {
    std::vector<tri3> out;
    const double dx = (x1 - x0) / n, dy = (y1 - y0) / n;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double xa = x0 + i * dx, xb = xa + dx, ya = y0 + j * dy, yb = ya + dy;
            const vec3 a{xa, ya, f(xa, ya)}, b{xb, ya, f(xb, ya)}, c{xb, yb, f(xb, yb)},
                d{xa, yb, f(xa, yb)};
            out.push_back(tri3{{a, b, c}});
            out.push_back(tri3{{a, c, d}});
        }
    }
    return out;
}

// z = slope x over [-10, 10]^2.
inline std::vector<tri3> inclined_plane(double slope) {
    return height_mesh(-10, -10, 10, 10, 4, [slope](double x, double) { return slope * x; });
}
// A groove along y with its valley at x = 0: z = slope |x| over [-10, 10]^2 (the valley is
// a mesh line).
inline std::vector<tri3> v_groove(double slope) {
    return height_mesh(-10, -10, 10, 10, 4, [slope](double x, double) { return slope * std::fabs(x); });
}
// A four-sided pyramid of the given height over [-10, 10]^2.
inline std::vector<tri3> pyramid(double height) {
    return height_mesh(-10, -10, 10, 10, 2, [height](double x, double y) {
        return height * (1.0 - std::fmax(std::fabs(x), std::fabs(y)) / 10.0);
    });
}
// A ridge along y with its crest on the mesh line x = 0, flanks of the given slope, falling by
// `fall` per unit of y: z = 3 - slope |x| - fall y, its top cut flat at `cap` (on mesh lines
// when cap is 3 - slope k / 2 for a whole k).
inline double ridge_height(double x, double y, double slope, double fall, double cap) {
    return std::fmin(cap, 3.0 - slope * std::fabs(x) - fall * y);
}
// The ridge over [-6, 6]^2 in cells of side 0.5.
inline std::vector<tri3> ridge(double slope, double fall, double cap) {
    return height_mesh(-6, -6, 6, 6, 24, [slope, fall, cap](double x, double y) {
        return ridge_height(x, y, slope, fall, cap);
    });
}
// Seeded random heights on a 6 x 6 grid over [-10, 10]^2.
inline std::vector<tri3> terrain(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> h(-3.0, 3.0);
    double z[7][7];
    for (auto& row : z)
        for (double& v : row) v = h(rng);
    return height_mesh(-10, -10, 10, 10, 6, [&z](double x, double y) {
        const int i = static_cast<int>(std::lround((x + 10.0) / 20.0 * 6.0));
        const int j = static_cast<int>(std::lround((y + 10.0) / 20.0 * 6.0));
        return z[i][j];
    });
}

// A block 20 x 20 x 10 with a square pocket 10 x 10 down to z 2: vertical outer and pocket
// walls, the top ring and the pocket floor. Other heights of the floor and the top give deeper
// pockets (the outer walls start at the lower of 0 and the floor).
inline std::vector<tri3> square_pocket_block(double floor = 2, double top = 10) {
    using tarnwick::pt2;
    std::vector<tri3> t;
    const auto quad = [&](vec3 a, vec3 b, vec3 c, vec3 d) {
        t.push_back(tri3{{a, b, c}});
        t.push_back(tri3{{a, c, d}});
    };
    const auto walls = [&](const std::vector<pt2>& p, double z0, double z1) {
        for (std::size_t i = 0; i < p.size(); ++i) {
            const pt2 a = p[i], b = p[(i + 1) % p.size()];
            quad({a.x, a.y, z0}, {b.x, b.y, z0}, {b.x, b.y, z1}, {a.x, a.y, z1});
        }
    };
    walls({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, std::min(0.0, floor), top);
    walls({{5, 5}, {15, 5}, {15, 15}, {5, 15}}, floor, top);
    quad({0, 0, top}, {20, 0, top}, {15, 5, top}, {5, 5, top});
    quad({20, 0, top}, {20, 20, top}, {15, 15, top}, {15, 5, top});
    quad({20, 20, top}, {0, 20, top}, {5, 15, top}, {15, 15, top});
    quad({0, 20, top}, {0, 0, top}, {5, 5, top}, {5, 15, top});
    quad({5, 5, floor}, {15, 5, floor}, {15, 15, floor}, {5, 15, floor});
    return t;
}

// A floor z = 0 in front of a wall that leans out over it: the wall rises from y = 0 at the
// floor to y = 2 at its top (z = 20), the part's top runs back from there; x from -20 to 20.
// The material lies at y < z / 10.
inline std::vector<tri3> leaning_wall() {
    const double s = 20.0;
    const vec3 f0{-s, 0, 0}, f1{s, 0, 0}, f2{s, s, 0}, f3{-s, s, 0};
    const vec3 w0{-s, 2, 20}, w1{s, 2, 20}, t0{-s, -s, 20}, t1{s, -s, 20};
    return {tri3{{f0, f1, f2}}, tri3{{f0, f2, f3}},   // floor
            tri3{{f0, f1, w1}}, tri3{{f0, w1, w0}},   // leaning wall
            tri3{{w0, w1, t1}}, tri3{{w0, t1, t0}}};  // top
}

// A cutter with its corner radius as given, a ball's too (for the records that a caller may
// hand over inconsistent).
inline tarnwick::tool_shape tool_as_given(std::int16_t type, double radius, double corner) {
    tarnwick::tool_shape t{};
    t.type = type;
    t.radius = radius;
    t.corner = corner;
    return t;
}

// A cutter whose ball has its corner radius equal to its radius.
inline tarnwick::tool_shape make_tool(std::int16_t type, double radius, double corner) {
    return tool_as_given(type, radius, type == tarnwick::tool_type_ball ? radius : corner);
}

// A ball cutter of radius r.
inline tarnwick::tool_shape ball_tool(double r) { return make_tool(tarnwick::tool_type_ball, r, r); }

// A kind-3 model over the triangles, sorted highest top first with item boxes; the tool is
// the record's own.
struct mesh_model {
    tarnwick::tool_shape tool{};
    tarnwick::model m{};
    mesh_model(const std::vector<tri3>& tris, const tarnwick::tool_shape& t) : tool(t) {
        (void)tarnwick::model_init(&m, tarnwick::model_kind_triangles);
        m.tool = &tool;
        tarnwick::trilist* l = tarnwick::trilist_new(static_cast<std::int32_t>(tris.size()));
        for (const tri3& tr : tris) (void)tarnwick::trilist_append(l, tr);
        ok = tarnwick::model_take_tris(&m, l) == 0;
        m.z_bottom = -1000.0;
        m.z_top = 1000.0;
    }
    ~mesh_model() { tarnwick::model_free(&m); }
    mesh_model(const mesh_model&) = delete;
    mesh_model& operator=(const mesh_model&) = delete;
    bool ok = false;
};

// A kind-3 model over the triangles (sorted highest top first, with boxes) with a ball of
// radius 1 between heights -100 and 100; the load is checked.
struct tri_model {
    tarnwick::tool_shape tool = ball_tool(1.0);
    tarnwick::model m{};
    explicit tri_model(const std::vector<tri3>& tris) {
        (void)tarnwick::model_init(&m, tarnwick::model_kind_triangles);
        m.tool = &tool;
        tarnwick::trilist* l = tarnwick::trilist_new(static_cast<std::int32_t>(tris.size()));
        for (const tri3& t : tris) (void)tarnwick::trilist_append(l, t);
        EXPECT_EQ(tarnwick::model_take_tris(&m, l), 0);
        m.z_bottom = -100.0;
        m.z_top = 100.0;
    }
    ~tri_model() { tarnwick::model_free(&m); }
    tri_model(const tri_model&) = delete;
    tri_model& operator=(const tri_model&) = delete;
};

// A model record of the given kind with a ball cutter of radius 1 that releases its geometry.
struct ball_model {
    tarnwick::tool_shape tool = ball_tool(1.0);
    tarnwick::model m{};
    explicit ball_model(int kind) {
        (void)tarnwick::model_init(&m, kind);
        m.tool = &tool;
    }
    ~ball_model() { tarnwick::model_free(&m); }
    ball_model(const ball_model&) = delete;
    ball_model& operator=(const ball_model&) = delete;
    // Triangles or facets loaded.
    [[nodiscard]] int items() const {
        return m.kind == tarnwick::model_kind_triangles ? (m.tris != nullptr ? m.tris->count : 0)
                                                        : m.facet_count;
    }
};

// Appends n points of the arc of radius r round centre in its xz plane, from angle -half to half
// on its lower side, each with its axis towards the centre and its arc length from the first as
// parameter. False when a point cannot be appended.
inline bool arc_toward_centre(tarnwick::point_list* path, const vec3& centre, double r, double half, int n) {
    for (int i = 0; i < n; ++i) {
        const double a = -half + 2.0 * half * i / (n - 1);
        const vec3 out{std::sin(a), 0.0, -std::cos(a)};
        const vec3 pt{centre.x + r * out.x, centre.y, centre.z + r * out.z};
        const vec3 in{-out.x, 0.0, -out.z};
        if (tarnwick::plist_append(path, r * (a + half), &pt, 0, &in, 1) < 0) return false;
    }
    return true;
}

// The farthest a point of a path made by arc_toward_centre (and moved along its axes) lies from
// where a ball of the given radius first touches a valley of two planes z = k x (k = left, right)
// along the ray from the centre at the point's parameter: the higher of the planes' offsets.
inline double arc_valley_contact_error(const tarnwick::point_list* p, const vec3& centre, double r, double half,
                                       double left, double right, double radius) {
    double worst = 0.0;
    for (int i = 0; i < p->count; ++i) {
        const double a = p->params[i] / r - half;
        const vec3 out{std::sin(a), 0.0, -std::cos(a)};
        double s_hit = r;
        for (const double k : {left, right}) {
            // centre + s out on z = k x + R sqrt(1 + k^2)
            const double s_k = (centre.z - k * centre.x - radius * std::sqrt(1.0 + k * k)) / (k * out.x - out.z);
            if (s_k > 0.0) s_hit = std::min(s_hit, s_k);
        }
        const vec3& q = p->points[i];
        worst = std::max(worst, std::hypot(q.x - (centre.x + s_hit * out.x), q.z - (centre.z + s_hit * out.z)));
    }
    return worst;
}

// The cross-section of a low rounded crest along y on the floor z = 0 over [-10, 10]: a circle of
// radius 5 cut 0.2 above the floor (1.4 either side of x = 0).
struct crest_profile {
    static constexpr double radius = 5.0, height = 0.2;
    double half = std::sqrt(radius * radius - (radius - height) * (radius - height));

    // The abscissas of the facet edges: the floor's ends and the crest in `strips` strips.
    [[nodiscard]] std::vector<double> edges(int strips) const {
        std::vector<double> xs{-10.0};
        for (int i = 0; i <= strips; ++i) xs.push_back(-half + 2.0 * half * i / strips);
        xs.push_back(10.0);
        return xs;
    }
    [[nodiscard]] double z(double x) const {
        return std::fabs(x) >= half ? 0.0 : std::sqrt(radius * radius - x * x) - (radius - height);
    }
};

// The floor z = 0 over [-10, 10]^2 with the crest_profile along y in 100 strips, two triangles
// a strip; all times s.
inline std::vector<tarnwick::tri3> crest_mesh(double s) {
    const crest_profile crest;
    const std::vector<double> xs = crest.edges(100);
    std::vector<tarnwick::tri3> t;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        const double a = xs[i], b = xs[i + 1];
        const vec3 p0{a * s, -10 * s, crest.z(a) * s}, p1{b * s, -10 * s, crest.z(b) * s};
        const vec3 p2{b * s, 10 * s, crest.z(b) * s}, p3{a * s, 10 * s, crest.z(a) * s};
        t.push_back(tarnwick::tri3{{p0, p1, p2}});
        t.push_back(tarnwick::tri3{{p0, p2, p3}});
    }
    return t;
}

// The number of points of the path where it turns back on itself (the moves before and after
// the point run against each other).
inline int path_reversals(const tarnwick::point_list* p) {
    int reversals = 0;
    for (int i = 1; i + 1 < p->count; ++i) {
        const vec3 &a = p->points[i - 1], &b = p->points[i], &c = p->points[i + 1];
        if ((b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y) + (b.z - a.z) * (c.z - b.z) < 0.0) ++reversals;
    }
    return reversals;
}

}  // namespace testkit
