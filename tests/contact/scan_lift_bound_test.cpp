// The ball's directional scans pass over the candidates whose boxes bound their lift below the
// least lift that counts or below the best lift already found, and run a passed-over
// candidate's test only when the far-limit rule asks for the distance it left. The result must
// be the one of the plain scan that tests every candidate in the order of the list: result,
// lift and contact bit for bit, with the far limit off and on. The plain scan here takes every
// candidate whose box meets the rectangle the ball sweeps from the start point to P, stops
// downward scans at the first box top below the ball's lowest reach, and gives a far
// candidate the distance the candidate before it left. Fixture: stacked wavy sheets with
// random small, long and upright triangles between them, so that lines through them meet
// triangles ahead of P, behind the start point and far behind it, near the origin and at
// survey coordinates; the scans go through the whole list and through the cells of a grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include "contact/scan_cands.h"
#include "contact/tool_contact.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "geom/trilist.h"
#include "models/model_grid.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

// step: the sheets' mesh size (they cover 24 x 24 whatever it is).
std::vector<tri3> stacked_sheets(const vec3& o, unsigned seed, double step = 1.0) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<tri3> out;
    const int n = 24;
    const int m = static_cast<int>(std::lround(n / step));
    for (int level = 0; level < 4; ++level) {
        const auto z = [&](double i, double j) {
            return o.z + 3.0 * level + 0.8 * std::sin(0.5 * i + level) * std::cos(0.4 * j);
        };
        for (int ii = 0; ii < m; ++ii) {
            for (int jj = 0; jj < m; ++jj) {
                const double i = ii * step, j = jj * step, i1 = (ii + 1) * step, j1 = (jj + 1) * step;
                const vec3 a{o.x + i, o.y + j, z(i, j)}, b{o.x + i1, o.y + j, z(i1, j)};
                const vec3 c{o.x + i, o.y + j1, z(i, j1)}, d{o.x + i1, o.y + j1, z(i1, j1)};
                out.push_back(tri3{{a, b, d}});
                out.push_back(tri3{{a, d, c}});
            }
        }
    }
    for (int k = 0; k < 1200; ++k) {
        const vec3 p{o.x + n * u(rng), o.y + n * u(rng), o.z - 1.0 + 12.0 * u(rng)};
        const double w = 0.05 + 1.5 * u(rng);
        switch (k % 3) {
            case 0: out.push_back(tri3{{p, {p.x + w, p.y, p.z}, {p.x, p.y + w, p.z + w}}}); break;
            case 1: out.push_back(tri3{{p, {p.x + 1e-7, p.y, p.z}, {p.x, p.y + 1e-7, p.z + 3.0 * w}}}); break;
            default: out.push_back(tri3{{p, {p.x + 4.0 * w, p.y + 3.0 * w, p.z + 0.2}, {p.x + 1e-6, p.y, p.z}}}); break;
        }
    }
    return out;
}

struct scan_outcome {
    int result = 0;
    double lift = 0.0;
    vec3 contact{};
    bool operator==(const scan_outcome& o) const {
        return result == o.result && lift == o.lift && contact.x == o.contact.x && contact.y == o.contact.y &&
               contact.z == o.contact.z;
    }
};

// The plain scan, run right after tool_contact_max over the same point, direction and reach
// (which left the scan's start point and direction for tool_triangle_contact). far_rules
// counts the far candidates that took the distance before them.
scan_outcome plain_scan(const model& m, const std::int32_t* items, std::int32_t count, const vec3& p, const vec3& d,
                        double x, int* far_rules) {
    const double r = m.tool->radius;
    const vec3 s{p.x - x * d.x, p.y - x * d.y, p.z - x * d.z};
    const double lo_x = std::fmin(p.x, s.x) - r, hi_x = std::fmax(p.x, s.x) + r;
    const double lo_y = std::fmin(p.y, s.y) - r, hi_y = std::fmax(p.y, s.y) + r;
    const bool down = d.z < -tool_contact_down_tol;
    const double stop = p.z - r + tool_contact_stop_rel * r;
    const double least = tool_contact_min_lift_rel * r;
    scan_outcome out;
    double previous = -x;
    const std::int32_t n = items != nullptr ? count : m.tris->count;
    for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t i = items != nullptr ? items[k] : k;
        const vec3& lo = m.item_min[i];
        const vec3& hi = m.item_max[i];
        if (down && hi.z < stop) break;
        if (!(lo.x < hi_x && hi.x > lo_x && lo.y < hi_y && hi.y > lo_y)) continue;
        double q = -x;
        vec3 c{};
        if (tool_triangle_contact(m.tool, &m.tris->items[i], &q, &c) == 0) {
            previous = -x;
            continue;
        }
        if (!(x + q >= least)) {
            previous = q;
            continue;
        }
        if (contact_dir_far_limit() != 0 && q > contact_dir_far_distance) {
            q = previous;
            ++*far_rules;
        }
        previous = q;
        out.result = 1;
        if (x + q > out.lift) {
            out.lift = x + q;
            out.contact = c;
        }
    }
    return out;
}

vec3 unit(const vec3& v) {
    const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

// The scans of an arc of k points in the plane through c with normal n (unit): each point lies
// x along its direction, the directions turning from `turn` through `sweep`.
void arc_scans(const vec3& c, const vec3& n, double x, double turn, double sweep, int k, std::vector<vec3>* points,
               std::vector<vec3>* dirs) {
    const vec3 t = unit(std::fabs(n.z) < 0.9 ? vec3{-n.y, n.x, 0.0} : vec3{1.0, 0.0, -n.x / n.z});
    const vec3 w{n.y * t.z - n.z * t.y, n.z * t.x - n.x * t.z, n.x * t.y - n.y * t.x};
    for (int j = 0; j < k; ++j) {
        const double a = turn + sweep * j / (k - 1);
        const vec3 d{std::cos(a) * t.x + std::sin(a) * w.x, std::cos(a) * t.y + std::sin(a) * w.y,
                     std::cos(a) * t.z + std::sin(a) * w.z};
        dirs->push_back(d);
        points->push_back({c.x + x * d.x, c.y + x * d.y, c.z + x * d.z});
    }
}

// The pick of a cell's short lists for the scan of a ball of the given radius to p along d over
// reach x.
scan_cands_pick pick_of(const model& m, const bucket_cell& cell, const vec3& p, const vec3& d, double x,
                        double radius) {
    const vec3 s{p.x - x * d.x, p.y - x * d.y, p.z - x * d.z};
    const ball_box_filter f = ball_box_filter_make(m.tool, s, d, x);
    const scan_cands_query q{std::fmin(p.x, s.x) - radius, std::fmax(p.x, s.x) + radius,
                             std::fmin(p.y, s.y) - radius, std::fmax(p.y, s.y) + radius, x};
    cell_bins_walk walk;
    return scan_cands_for(cell.items, cell.count, m.tris->count, m.item_min, m.item_max, f, q, &walk);
}

struct bound_case {
    const char* name;
    vec3 origin;
};

class ScanLiftBound : public testing::TestWithParam<bound_case> {};

TEST_P(ScanLiftBound, PassingOverCandidatesChangesNoScan) {
    const vec3 o = GetParam().origin;
    testkit::mesh_model mesh(stacked_sheets(o, 7u), testkit::ball_tool(1.5));
    ASSERT_TRUE(mesh.ok);
    model& m = mesh.m;
    ASSERT_EQ(model_build_grid(&m), 1);
    std::mt19937 rng(11u);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int contacts = 0, far_rules = 0, cells = 0;
    for (int k = 0; k < 1500; ++k) {
        const vec3 p{o.x + 24.0 * u(rng), o.y + 24.0 * u(rng), o.z - 1.0 + 12.0 * u(rng)};
        vec3 d{u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5};
        if (k % 4 == 0) d.z = 0.0;                      // horizontal
        if (k % 9 == 0) d = {0.0, 0.0, -1.0};           // straight down (stop rule)
        const double l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (!(l > 1e-3)) continue;
        d = {d.x / l, d.y / l, d.z / l};
        const double x = 0.5 + 9.0 * u(rng);
        contact_dir_far_limit_set(k % 2);
        // The whole list, then the list of the cell under P.
        for (const bool by_cell : {false, true}) {
            const std::int32_t* items = nullptr;
            std::int32_t count = 0;
            if (by_cell) {
                const bucket_cell* cell = bucket_grid_cell(m.grid, p.x, p.y);
                if (cell == nullptr || cell->items == nullptr) continue;
                items = cell->items;
                count = cell->count;
                ++cells;
            }
            scan_outcome got;
            got.result = tool_contact_max(&m, items, count, &p, &d, x, &got.lift, &got.contact);
            const scan_outcome want = plain_scan(m, items, count, p, d, x, &far_rules);
            ASSERT_TRUE(got == want) << "P (" << p.x << ", " << p.y << ", " << p.z << ") D (" << d.x << ", " << d.y
                                     << ", " << d.z << ") reach " << x << " far limit " << k % 2 << " cell "
                                     << by_cell << ": " << got.result << " lift " << got.lift << ", plain "
                                     << want.result << " lift " << want.lift;
            contacts += want.result;
        }
    }
    contact_dir_far_limit_set(0);
    EXPECT_GT(contacts, 1000);
    EXPECT_GT(far_rules, 50);
    EXPECT_GT(cells, 1000);
}

// A candidate the scan passes over (a face square to the direction that the ball reaches
// with a lift under the least that counts), then a far one (a face behind the start point):
// the far one takes the passed one's distance, so the scan reports a lift under the least
// that counts, at the far face's contact.
TEST(ScanLiftBound, AFarCandidateTakesTheDistanceOfAPassedOne) {
    const double r = 1.5, x = 2.0, under = 5e-6;
    ASSERT_LT(under, tool_contact_min_lift_rel * r);
    const double a = r - under;  // the ball about P = 0 reaches this plane after `under`
    std::vector<tri3> tris{tri3{{{a, -1.0, 1.0}, {a, 1.0, 1.0}, {a, 0.0, -1.0}}},
                           tri3{{{-1.0, -1.0, 0.5}, {-1.0, 1.0, 0.5}, {-1.0, 0.0, -1.0}}}};
    testkit::mesh_model mesh(tris, testkit::ball_tool(r));
    ASSERT_TRUE(mesh.ok);
    const vec3 p{0.0, 0.0, 0.0}, d{1.0, 0.0, 0.0};
    for (const int far_limit : {0, 1}) {
        contact_dir_far_limit_set(far_limit);
        scan_outcome got;
        got.result = tool_contact_max(&mesh.m, nullptr, 0, &p, &d, x, &got.lift, &got.contact);
        int far_rules = 0;
        const scan_outcome want = plain_scan(mesh.m, nullptr, 0, p, d, x, &far_rules);
        EXPECT_TRUE(got == want) << "far limit " << far_limit << ": lift " << got.lift << ", plain " << want.lift;
        EXPECT_EQ(got.result, 1);
        if (far_limit != 0) {
            EXPECT_EQ(far_rules, 1);
            EXPECT_GT(got.lift, 0.0);
            EXPECT_LT(got.lift, tool_contact_min_lift_rel * r);
            EXPECT_EQ(got.contact.x, -1.0);
        } else {
            EXPECT_EQ(got.lift, x + r - 1.0);
        }
    }
    contact_dir_far_limit_set(0);
}

// Faces square to the direction have boxes as tight as their lifts: a later face that lifts
// the ball a hair more than the best one so far is still tested and wins.
TEST(ScanLiftBound, ALaterFaceAHairHigherWins) {
    const double r = 1.5, x = 2.0;
    for (const double hair : {1e-9, 1e-12}) {
        const double a = 1.0, b = 1.0 - hair;  // lifts r - a and r - b
        std::vector<tri3> tris{tri3{{{a, -1.0, 1.0}, {a, 1.0, 1.0}, {a, 0.0, -1.0}}},
                               tri3{{{b, -1.0, 0.5}, {b, 1.0, 0.5}, {b, 0.0, -1.0}}}};
        testkit::mesh_model mesh(tris, testkit::ball_tool(r));
        ASSERT_TRUE(mesh.ok);
        const vec3 p{0.0, 0.0, 0.0}, d{1.0, 0.0, 0.0};
        scan_outcome got;
        got.result = tool_contact_max(&mesh.m, nullptr, 0, &p, &d, x, &got.lift, &got.contact);
        int far_rules = 0;
        const scan_outcome want = plain_scan(mesh.m, nullptr, 0, p, d, x, &far_rules);
        EXPECT_TRUE(got == want) << "hair " << hair;
        EXPECT_EQ(got.result, 1);
        EXPECT_LT(got.contact.x, a) << "hair " << hair;
        EXPECT_GT(got.lift, r - a) << "hair " << hair;
    }
}

// The triangle's own bound (from the sphere through its corners) is never below the lift its
// exact test finds: small, long, thin and upright triangles at every side of the line, grazing
// the tube and crossing it, at unit scales 1e-3 to 1e3 and far from the origin.
TEST(ScanLiftBound, TheTrianglesBoundHoldsItsLift) {
    struct place {
        double unit;
        vec3 origin;
    };
    const place places[] = {{1e-3, {0.0, 0.0, 0.0}}, {1.0, {0.0, 0.0, 0.0}}, {25.4, {0.0, 0.0, 0.0}},
                            {1e3, {0.0, 0.0, 0.0}}, {1.0, {659531.0, 4751300.0, 809.0}}};
    std::mt19937 rng(3u);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (const place& pl : places) {
        const double r = 1.5 * pl.unit;
        const tri3 seed_tri{{{pl.origin.x, pl.origin.y, pl.origin.z},
                             {pl.origin.x + pl.unit, pl.origin.y, pl.origin.z},
                             {pl.origin.x, pl.origin.y + pl.unit, pl.origin.z}}};
        testkit::mesh_model mesh(std::vector<tri3>{seed_tri}, testkit::ball_tool(r));
        ASSERT_TRUE(mesh.ok);
        int hits = 0;
        for (int k = 0; k < 4000; ++k) {
            vec3 d = unit({u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5});
            if (k % 5 == 0) d = {0.0, 0.0, -1.0};
            const double x = (1.0 + 6.0 * u(rng)) * pl.unit;
            const vec3 p{pl.origin.x + 4.0 * pl.unit * (u(rng) - 0.5), pl.origin.y + 4.0 * pl.unit * (u(rng) - 0.5),
                         pl.origin.z + 4.0 * pl.unit * (u(rng) - 0.5)};
            // A triangle about a point beside the line, at up to 1.2 radii across and anywhere
            // from behind the start point to beyond P.
            const vec3 side = unit({d.y - d.z, d.z - d.x, d.x - d.y});
            const double along = (u(rng) * (x / pl.unit + 3.0) - 1.5) * pl.unit, across = 1.2 * r * u(rng);
            const vec3 g{p.x - x * d.x + along * d.x + across * side.x, p.y - x * d.y + along * d.y + across * side.y,
                         p.z - x * d.z + along * d.z + across * side.z};
            const double w = pl.unit * (k % 3 == 0 ? 0.05 : k % 3 == 1 ? 0.6 : 2.5) * (0.2 + u(rng));
            const auto corner = [&] {
                return vec3{g.x + w * (u(rng) - 0.5), g.y + w * (u(rng) - 0.5), g.z + w * (u(rng) - 0.5)};
            };
            tri3 t{{corner(), corner(), corner()}};
            if (k % 7 == 0) t.v[2] = {t.v[0].x + 1e-9 * pl.unit, t.v[0].y, t.v[0].z + w};  // a sliver
            vec3 lo = t.v[0], hi = t.v[0];
            for (const vec3& v : t.v) {
                lo = {std::fmin(lo.x, v.x), std::fmin(lo.y, v.y), std::fmin(lo.z, v.z)};
                hi = {std::fmax(hi.x, v.x), std::fmax(hi.y, v.y), std::fmax(hi.z, v.z)};
            }
            // The scan over the model sets the start point and direction the single test uses.
            double lift = 0.0;
            vec3 c{};
            (void)tool_contact_max(&mesh.m, nullptr, 0, &p, &d, x, &lift, &c);
            double q = -x;
            if (tool_triangle_contact(mesh.m.tool, &t, &q, &c) == 0) continue;
            ++hits;
            const vec3 s{p.x - x * d.x, p.y - x * d.y, p.z - x * d.z};
            const ball_box_filter f = ball_box_filter_make(mesh.m.tool, s, d, x);
            ASSERT_TRUE(f.bounds);
            const double bound = f.tri_lift_bound(t, lo, hi);
            ASSERT_GE(bound, x + q) << "unit " << pl.unit << " case " << k << " lift " << x + q;
        }
        EXPECT_GT(hits, 1000) << "unit " << pl.unit;
    }
}

// A scan first tries the item that gave the previous scan of the same list its highest lift.
// In a list not sorted from the highest item down, a downward scan can stop at a low item
// before it meets that one: its lift then bounds nothing, and the lower lift of the item before
// the stop is the scan's result. Three flat faces about the origin listed as H (z = -0.9),
// L (z = -5), S (z = -0.5); the first scan, down from high above with P low, finds S highest.
TEST(ScanLiftBound, ASeedTheWalkNeverMeetsBoundsNothing) {
    const double r = 1.0;
    const auto flat = [](double z) { return tri3{{{-2.0, -2.0, z}, {2.0, -2.0, z}, {0.0, 2.0, z}}}; };
    testkit::mesh_model mesh(std::vector<tri3>{flat(-0.9), flat(-5.0), flat(-0.5)}, testkit::ball_tool(r));
    ASSERT_TRUE(mesh.ok);
    // The model may have ordered its list: the items are found by their heights.
    const auto index_at = [&](double z) {
        for (std::int32_t i = 0; i < mesh.m.tris->count; ++i) {
            if (mesh.m.tris->items[i].v[0].z == z) return i;
        }
        return std::int32_t{-1};
    };
    const std::int32_t items[3] = {index_at(-0.9), index_at(-5.0), index_at(-0.5)};
    ASSERT_TRUE(items[0] >= 0 && items[1] >= 0 && items[2] >= 0);
    const vec3 down{0.0, 0.0, -1.0};
    for (const int far_limit : {0, 1}) {
        contact_dir_far_limit_set(far_limit);
        int far_rules = 0;
        const vec3 low{0.0, 0.0, -4.5};
        scan_outcome first;
        first.result = tool_contact_max(&mesh.m, items, 3, &low, &down, 5.5, &first.lift, &first.contact);
        EXPECT_TRUE(first == plain_scan(mesh.m, items, 3, low, down, 5.5, &far_rules));
        ASSERT_EQ(first.result, 1);
        EXPECT_NEAR(first.contact.z, -0.5, 1e-12);
        // P at the origin: the walk stops at L, after H and before S.
        const vec3 p{0.0, 0.0, 0.0};
        scan_outcome got;
        got.result = tool_contact_max(&mesh.m, items, 3, &p, &down, 3.0, &got.lift, &got.contact);
        const scan_outcome want = plain_scan(mesh.m, items, 3, p, down, 3.0, &far_rules);
        EXPECT_TRUE(got == want) << "far limit " << far_limit << ": " << got.result << " lift " << got.lift
                                 << ", plain " << want.result << " lift " << want.lift;
        EXPECT_EQ(got.result, 1);
        EXPECT_NEAR(got.contact.z, -0.9, 1e-12);
    }
    contact_dir_far_limit_set(0);
}

// The scans of an arc (points on an arc about a centre, each looking out from the centre with
// the arc's radius as reach) share a short list of their cell's candidates, and so do the
// points a refinement puts between two of them. Every scan over the list, and scans off the
// arc that the list must not serve or must serve right, gives the plain scan's result bit for
// bit, with the far limit on (the arcs' setting) and off.
class ScanCandidates : public testing::TestWithParam<bound_case> {};

TEST_P(ScanCandidates, AnArcsShortListChangesNoScan) {
    const vec3 o = GetParam().origin;
    // A small ball takes a pick of the list; a larger one sweeps most of it.
    for (const double radius : {0.75, 1.5, 4.0}) {
        testkit::mesh_model mesh(stacked_sheets(o, 5u, 0.5), testkit::ball_tool(radius));
        ASSERT_TRUE(mesh.ok);
        model& m = mesh.m;
        ASSERT_EQ(model_build_grid(&m), 1);
        std::vector<tri3> moved(m.tris->items, m.tris->items + m.tris->count);
        for (tri3& t : moved) {
            for (vec3& v : t.v) v.x += 3.0 * radius;
        }
        std::mt19937 rng(23u);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        int contacts = 0, far_rules = 0, served = 0, picked = 0, tried = 0;
        for (int arc = 0; arc < 60; ++arc) {
            const vec3 c{o.x + 2.0 + 20.0 * u(rng), o.y + 2.0 + 20.0 * u(rng), o.z + 11.0 * u(rng)};
            const bucket_cell* cell = bucket_grid_cell(m.grid, c.x, c.y);
            if (cell == nullptr || cell->items == nullptr) continue;
            // The arc's plane: horizontal, upright or tilted; its radius and sweep.
            vec3 n{0.0, 0.0, 1.0};
            if (arc % 3 == 1) n = unit({u(rng) - 0.5, u(rng) - 0.5, 0.0});
            if (arc % 3 == 2) n = unit({u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5});
            const double x = 5.0 + 4.0 * u(rng), sweep = 1.5 + 1.5 * u(rng), turn = 6.3 * u(rng);
            const int k = 5 + arc % 17;
            std::vector<vec3> points, dirs;
            arc_scans(c, n, x, turn, sweep, k, &points, &dirs);
            // The list keeps the spheres of its entries from the corners it is given: the
            // model's, none, or another list's (moved aside), which the scans must not read.
            const int kept = (arc / 3) % 3;
            const tri3* corners = kept == 0 ? m.tris->items : kept == 1 ? nullptr : moved.data();
            scan_cands_family(cell->items, cell->count, m.tris->count, m.item_min, m.item_max, corners, m.tool, x,
                              points, dirs);
            // The arc's own points, the points between them, and points pushed off the arc.
            for (int j = 0; j + 1 < k; ++j) {
                const vec3 mid_d = unit({dirs[j].x + dirs[j + 1].x, dirs[j].y + dirs[j + 1].y, dirs[j].z + dirs[j + 1].z});
                const vec3 mid{0.5 * (points[j].x + points[j + 1].x), 0.5 * (points[j].y + points[j + 1].y),
                               0.5 * (points[j].z + points[j + 1].z)};
                const double off = (j % 4 == 3 ? 0.3 : 0.0) * radius;
                const vec3 pushed{mid.x + off * n.x, mid.y + off * n.y, mid.z + off * n.z};
                for (const auto& [p, d] : {std::pair{points[j], dirs[j]}, std::pair{mid, mid_d}, std::pair{pushed, mid_d}}) {
                    for (const int far_limit : {1, 0}) {
                        contact_dir_far_limit_set(far_limit);
                        scan_outcome got;
                        got.result = tool_contact_max(&m, cell->items, cell->count, &p, &d, x, &got.lift, &got.contact);
                        const scan_outcome want = plain_scan(m, cell->items, cell->count, p, d, x, &far_rules);
                        ASSERT_TRUE(got == want)
                            << "radius " << radius << " arc " << arc << " point " << j << " P (" << p.x << ", " << p.y
                            << ", " << p.z << ") D (" << d.x << ", " << d.y << ", " << d.z << ") reach " << x
                            << " far limit " << far_limit << ": " << got.result << " lift " << got.lift << ", plain "
                            << want.result << " lift " << want.lift;
                        contacts += want.result;
                    }
                    // Whether the short list served the scan with a pick of it.
                    const scan_cands_pick pick = pick_of(m, *cell, p, d, x, radius);
                    ++tried;
                    served += pick.set != nullptr;
                    picked += pick.set != nullptr && !pick.all;
                }
            }
        }
        contact_dir_far_limit_set(0);
        EXPECT_GT(contacts, tried / 2) << "radius " << radius;
        EXPECT_GT(far_rules, 20) << "radius " << radius;
        EXPECT_GT(served, tried / 2) << "radius " << radius;
        if (radius < 1.0) {
            EXPECT_GT(picked, tried / 20) << "radius " << radius;
        }
    }
}

// Before the first position of the cell whose top lies below the stop (the scan ends there and
// reads no mark from there on), a pick marks an entry binned apart for its size (or left always
// selected) exactly when the scan tests its box, wherever it lies, and an entry of the typical
// size whenever the scan tests it. Anywhere, it marks an entry only when the scan tests it or
// its top lies below the stop.
TEST_P(ScanCandidates, APickMarksTheLargerEntriesTheScanTests) {
    const vec3 o = GetParam().origin;
    for (const double radius : {0.75, 1.5}) {
        // Many upright triangles, narrow across and tall: boxes far larger than the sheets'.
        std::vector<tri3> tris = stacked_sheets(o, 11u, 0.5);
        std::mt19937 rng(5u);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (int k = 0; k < 3000; ++k) {
            const vec3 p{o.x + 24.0 * u(rng), o.y + 24.0 * u(rng), o.z - 1.0 + 12.0 * u(rng)};
            const double h = 1.0 + 3.0 * u(rng), a = 0.3 * radius * u(rng);
            tris.push_back(tri3{{p, {p.x + a, p.y + 0.5 * a, p.z}, {p.x + 0.5 * a, p.y, p.z + h}}});
        }
        testkit::mesh_model mesh(tris, testkit::ball_tool(radius));
        ASSERT_TRUE(mesh.ok);
        model& m = mesh.m;
        ASSERT_EQ(model_build_grid(&m), 1);
        std::size_t wide_entries = 0, wide_marked = 0, past_stop = 0, picks = 0;
        for (int arc = 0; arc < 40; ++arc) {
            const vec3 c{o.x + 2.0 + 20.0 * u(rng), o.y + 2.0 + 20.0 * u(rng), o.z + 11.0 * u(rng)};
            const bucket_cell* cell = bucket_grid_cell(m.grid, c.x, c.y);
            if (cell == nullptr || cell->items == nullptr) continue;
            vec3 n{0.0, 0.0, 1.0};
            if (arc % 2 == 1) n = unit({u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5});
            const double x = 5.0 + 4.0 * u(rng), sweep = 1.5 + 1.5 * u(rng), turn = 6.3 * u(rng);
            const int k = 6 + arc % 9;
            std::vector<vec3> points, dirs;
            arc_scans(c, n, x, turn, sweep, k, &points, &dirs);
            scan_cands_family(cell->items, cell->count, m.tris->count, m.item_min, m.item_max, m.tris->items, m.tool,
                              x, points, dirs);
            for (int j = 0; j < k; ++j) {
                const vec3& p = points[j];
                const vec3& d = dirs[j];
                const vec3 s{p.x - x * d.x, p.y - x * d.y, p.z - x * d.z};
                const ball_box_filter f = ball_box_filter_make(m.tool, s, d, x);
                // No stop, a stop among the boxes' tops, and one that is no number.
                const double stops[3] = {-std::numeric_limits<double>::infinity(), c.z - 2.0 + 4.0 * u(rng),
                                         std::numeric_limits<double>::quiet_NaN()};
                const scan_cands_query q{std::fmin(p.x, s.x) - radius, std::fmax(p.x, s.x) + radius,
                                         std::fmin(p.y, s.y) - radius, std::fmax(p.y, s.y) + radius, x, stops[j % 3]};
                cell_bins_walk walk;
                const scan_cands_pick pick =
                    scan_cands_for(cell->items, cell->count, m.tris->count, m.item_min, m.item_max, f, q, &walk);
                if (pick.set == nullptr || pick.all) continue;
                ++picks;
                const scan_cands_set& set = *pick.set;
                std::vector<char> typical(set.pos.size(), 0);
                for (const std::int32_t e : set.bins.ent) typical[static_cast<std::size_t>(e)] = 1;
                for (const scan_cands_bins& b : set.wide) wide_entries += b.ent.size();
                // Where the scan ends: the first position whose top lies below the stop.
                const std::int32_t ends = walk.first_below(q.stop);
                for (std::size_t e = 0; e < set.pos.size(); ++e) {
                    const vec3& lo = set.lo[e];
                    const vec3& hi = set.hi[e];
                    const bool tested = lo.x < q.hi_x && hi.x > q.lo_x && lo.y < q.hi_y && hi.y > q.lo_y && !f.clear(lo, hi);
                    const bool met = tested || hi.z < q.stop;
                    const bool read = set.pos[e] < ends;
                    EXPECT_TRUE(met || !pick.taken(e)) << "arc " << arc << " scan " << j << " entry " << e;
                    if (!read) {
                        past_stop += typical[e] == 0;
                    } else if (typical[e] != 0) {
                        EXPECT_TRUE(!tested || pick.taken(e)) << "arc " << arc << " scan " << j << " entry " << e;
                    } else {
                        ASSERT_EQ(pick.taken(e), tested) << "arc " << arc << " scan " << j << " entry " << e;
                        wide_marked += tested;
                    }
                }
            }
        }
        // The fixture reaches the levels of larger entries, their tests and the stops.
        EXPECT_GT(picks, 20u) << "radius " << radius;
        EXPECT_GT(wide_entries, 0u) << "radius " << radius;
        EXPECT_GT(wide_marked, 0u) << "radius " << radius;
        EXPECT_GT(past_stop, 0u) << "radius " << radius;
    }
}

// A list keeps, in the cell's order, exactly the items that meet its box across and either are
// wide or meet its band of heights and its plane widened by its reach. Wide flat triangles far
// below an arc high up sit at the end of the cell's list (highest top first) among narrow
// ones under the band: the list must keep them and leave the narrow ones out. Items within the
// slack of a boundary are not checked.
TEST_P(ScanCandidates, AListKeepsTheWideItemsBelowItsBand) {
    const vec3 o = GetParam().origin;
    const double radius = 0.75;
    std::vector<tri3> tris = stacked_sheets(o, 7u, 0.25);
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < 6; ++b) {
            const vec3 p{o.x + 4.0 * a, o.y + 4.0 * b, o.z - 6.0 - 0.1 * b};
            tris.push_back(tri3{{p, {p.x + 5.0, p.y + 0.5, p.z}, {p.x + 0.5, p.y + 5.0, p.z + 0.05}}});
        }
    }
    testkit::mesh_model mesh(tris, testkit::ball_tool(radius));
    ASSERT_TRUE(mesh.ok);
    model& m = mesh.m;
    ASSERT_EQ(model_build_grid(&m), 1);
    const double tol = 1e-7 * (1.0 + std::fabs(o.x) + std::fabs(o.y) + std::fabs(o.z));
    int lists = 0, wide_kept = 0, narrow_under = 0;
    for (int arc = 0; arc < 8; ++arc) {
        const vec3 c{o.x + 6.0 + 1.5 * arc, o.y + 5.0 + 2.0 * arc, o.z + 9.7};
        const bucket_cell* cell = bucket_grid_cell(m.grid, c.x, c.y);
        ASSERT_TRUE(cell != nullptr && cell->items != nullptr);
        // Level arcs, and tilted ones whose family has no plane near the level.
        const vec3 n = arc % 2 == 0 ? vec3{0.0, 0.0, 1.0} : unit({0.05, 0.02, 1.0});
        std::vector<vec3> points, dirs;
        const double x = 4.0;
        arc_scans(c, n, x, 0.4 * arc, 2.0, 9, &points, &dirs);
        scan_cands_family(cell->items, cell->count, m.tris->count, m.item_min, m.item_max, m.tris->items, m.tool, x,
                          points, dirs);
        const vec3& p = points[4];
        const vec3& d = dirs[4];
        const scan_cands_pick pick = pick_of(m, *cell, p, d, x, radius);
        if (pick.set == nullptr) continue;
        ++lists;
        const scan_cands_set& set = *pick.set;
        ASSERT_EQ(set.item.size(), set.pos.size());
        std::size_t e = 0;
        const double reach = set.plane_room + set.widen_max * (std::fabs(set.n[0]) + std::fabs(set.n[1]) + std::fabs(set.n[2]));
        for (std::int32_t k = 0; k < cell->count; ++k) {
            const bool kept = e < set.pos.size() && set.pos[e] == k;
            if (kept) {
                ASSERT_EQ(set.item[e], cell->items[k]) << "arc " << arc << " position " << k;
                ++e;
            }
            const std::int32_t i = cell->items[k];
            const vec3& lo = m.item_min[i];
            const vec3& hi = m.item_max[i];
            // Signed margins: above tol decides, below -tol decides the other way.
            const double across =
                std::min({hi.x - set.box_lo[0], set.box_hi[0] - lo.x, hi.y - set.box_lo[1], set.box_hi[1] - lo.y});
            const bool narrow = hi.x - lo.x <= set.width && hi.y - lo.y <= set.width;
            double in = across;
            if (narrow) {
                in = std::min({in, hi.z - set.box_lo[2], set.box_hi[2] - lo.z});
                if (set.plane) {
                    const double mid = set.n[0] * 0.5 * (lo.x + hi.x) + set.n[1] * 0.5 * (lo.y + hi.y) +
                                       set.n[2] * 0.5 * (lo.z + hi.z);
                    const double half = 0.5 * (std::fabs(set.n[0]) * (hi.x - lo.x) + std::fabs(set.n[1]) * (hi.y - lo.y) +
                                               std::fabs(set.n[2]) * (hi.z - lo.z));
                    in = std::min(in, half + reach - std::fabs(mid - set.c));
                }
            }
            if (in > tol) {
                ASSERT_TRUE(kept) << "arc " << arc << " position " << k;
                wide_kept += !narrow && hi.z < set.box_lo[2];
            } else if (in < -tol) {
                ASSERT_FALSE(kept) << "arc " << arc << " position " << k;
                narrow_under += narrow && across > tol && hi.z < set.box_lo[2];
            }
        }
        EXPECT_EQ(e, set.pos.size()) << "arc " << arc;
    }
    EXPECT_GT(lists, 4);
    EXPECT_GT(wide_kept, 4);
    EXPECT_GT(narrow_under, 100);
}

// A family whose scans a list kept from before serves (a part of an arc already listed) takes
// that list rather than making one, so that families over the same part one after the other
// do not push the whole arc's list out; the part's scans give the plain scan's result.
TEST_P(ScanCandidates, APartOfAListedArcTakesItsList) {
    const vec3 o = GetParam().origin;
    const double radius = 0.75;
    testkit::mesh_model mesh(stacked_sheets(o, 3u, 0.25), testkit::ball_tool(radius));
    ASSERT_TRUE(mesh.ok);
    model& m = mesh.m;
    ASSERT_EQ(model_build_grid(&m), 1);
    scan_cands_run_start();
    const vec3 c{o.x + 11.0, o.y + 12.0, o.z + 6.4};
    const bucket_cell* cell = bucket_grid_cell(m.grid, c.x, c.y);
    ASSERT_TRUE(cell != nullptr && cell->items != nullptr);
    const double x = 5.0;
    std::vector<vec3> points, dirs;
    arc_scans(c, unit({0.3, -0.2, 1.0}), x, 0.5, 2.4, 13, &points, &dirs);
    const auto list_of = [&](const vec3& p, const vec3& d) { return pick_of(m, *cell, p, d, x, radius).set; };
    scan_cands_family(cell->items, cell->count, m.tris->count, m.item_min, m.item_max, m.tris->items, m.tool, x,
                      points, dirs);
    const scan_cands_set* whole = list_of(points[0], dirs[0]);
    ASSERT_NE(whole, nullptr);
    const std::vector<std::int32_t> kept = whole->pos;
    // More families over the middle of the arc than there are lists kept.
    const std::span<const vec3> part_p(points.data() + 5, 4), part_d(dirs.data() + 5, 4);
    for (int k = 0; k <= scan_cands_slots; ++k)
        scan_cands_family(cell->items, cell->count, m.tris->count, m.item_min, m.item_max, m.tris->items, m.tool, x,
                          part_p, part_d);
    EXPECT_EQ(list_of(points[0], dirs[0]), whole);
    EXPECT_EQ(whole->pos, kept);
    int far_rules = 0;
    for (std::size_t j = 0; j < part_p.size(); ++j) {
        EXPECT_EQ(list_of(part_p[j], part_d[j]), whole) << "scan " << j;
        for (const int far_limit : {1, 0}) {
            contact_dir_far_limit_set(far_limit);
            scan_outcome got;
            got.result =
                tool_contact_max(&m, cell->items, cell->count, &part_p[j], &part_d[j], x, &got.lift, &got.contact);
            EXPECT_TRUE(got == plain_scan(m, cell->items, cell->count, part_p[j], part_d[j], x, &far_rules))
                << "scan " << j << " far limit " << far_limit;
        }
    }
    contact_dir_far_limit_set(0);
    scan_cands_run_start();
}

// The scans of arcs over fine sheets, at micrometre, millimetre and metre scale far from the
// origin, with the far limit on: a scan that takes a pick of its list (every entry whose box it
// tests marked) and a steep one from the same point that walks the cell give the plain scan's
// result bit for bit.
struct scaled_case {
    const char* name;
    vec3 origin;
    double scale;
};

class ScanCandidatesScaled : public testing::TestWithParam<scaled_case> {};

TEST_P(ScanCandidatesScaled, AnArcsScansAndSteepOnesGiveThePlainScansResult) {
    const scaled_case& sc = GetParam();
    const double f = sc.scale;
    std::vector<tri3> tris = stacked_sheets({0.0, 0.0, 0.0}, 7u, 0.25);
    for (tri3& t : tris) {
        for (vec3& v : t.v) v = {sc.origin.x + f * v.x, sc.origin.y + f * v.y, sc.origin.z + f * v.z};
    }
    const double radius = 0.75 * f;
    testkit::mesh_model mesh(tris, testkit::ball_tool(radius));
    ASSERT_TRUE(mesh.ok);
    model& m = mesh.m;
    ASSERT_EQ(model_build_grid(&m), 1);
    scan_cands_run_start();
    std::mt19937 rng(31u);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int picks = 0, tested_entries = 0, far_rules = 0, contacts = 0;
    for (int arc = 0; arc < 30; ++arc) {
        const vec3 c{sc.origin.x + f * (2.0 + 20.0 * u(rng)), sc.origin.y + f * (2.0 + 20.0 * u(rng)),
                     sc.origin.z + f * 11.0 * u(rng)};
        const bucket_cell* cell = bucket_grid_cell(m.grid, c.x, c.y);
        if (cell == nullptr || cell->items == nullptr) continue;
        vec3 n{0.0, 0.0, 1.0};
        if (arc % 3 == 1) n = unit({u(rng) - 0.5, u(rng) - 0.5, 0.0});
        if (arc % 3 == 2) n = unit({u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5});
        const double x = f * (3.0 + 4.0 * u(rng)), sweep = 1.5 + 1.5 * u(rng), turn = 6.3 * u(rng);
        const int k = 6 + arc % 9;
        std::vector<vec3> points, dirs;
        arc_scans(c, n, x, turn, sweep, k, &points, &dirs);
        scan_cands_family(cell->items, cell->count, m.tris->count, m.item_min, m.item_max, m.tris->items, m.tool, x,
                          points, dirs);
        for (int j = 0; j < k; ++j) {
            const vec3& p = points[j];
            const vec3& d = dirs[j];
            const vec3 s{p.x - x * d.x, p.y - x * d.y, p.z - x * d.z};
            const ball_box_filter filter = ball_box_filter_make(m.tool, s, d, x);
            const scan_cands_query q{std::fmin(p.x, s.x) - radius, std::fmax(p.x, s.x) + radius,
                                     std::fmin(p.y, s.y) - radius, std::fmax(p.y, s.y) + radius, x};
            cell_bins_walk walk;
            const scan_cands_pick pick =
                scan_cands_for(cell->items, cell->count, m.tris->count, m.item_min, m.item_max, filter, q, &walk);
            if (pick.set != nullptr && !pick.all) {
                ++picks;
                const scan_cands_set& set = *pick.set;
                for (std::size_t e = 0; e < set.pos.size(); ++e) {
                    const vec3& lo = set.lo[e];
                    const vec3& hi = set.hi[e];
                    if (!(lo.x < q.hi_x && hi.x > q.lo_x && lo.y < q.hi_y && hi.y > q.lo_y && !filter.clear(lo, hi)))
                        continue;
                    ++tested_entries;
                    ASSERT_TRUE(pick.taken(e)) << "arc " << arc << " scan " << j << " entry " << e;
                }
            }
            // The arc's scan, and a steep one down from its start point over the same reach.
            const vec3 down = unit({0.1 * (u(rng) - 0.5), 0.1 * (u(rng) - 0.5), -1.0});
            const vec3 p_down{s.x + x * down.x, s.y + x * down.y, s.z + x * down.z};
            for (const auto& [sp, sd] : {std::pair{p, d}, std::pair{p_down, down}}) {
                contact_dir_far_limit_set(1);
                scan_outcome got;
                got.result = tool_contact_max(&m, cell->items, cell->count, &sp, &sd, x, &got.lift, &got.contact);
                const scan_outcome want = plain_scan(m, cell->items, cell->count, sp, sd, x, &far_rules);
                contact_dir_far_limit_set(0);
                ASSERT_TRUE(got == want) << "arc " << arc << " scan " << j << " D (" << sd.x << ", " << sd.y << ", "
                                         << sd.z << "): " << got.result << " lift " << got.lift << ", plain "
                                         << want.result << " lift " << want.lift;
                contacts += want.result;
            }
        }
    }
    scan_cands_run_start();
    // The fixture reaches picks that mark tested entries, and scans that find contact.
    EXPECT_GT(picks, 40);
    EXPECT_GT(tested_entries, 1000);
    EXPECT_GT(contacts, 20);
}

INSTANTIATE_TEST_SUITE_P(Scales, ScanCandidatesScaled,
                         testing::Values(scaled_case{"Micrometres", {12.3, -4.5, 0.7}, 1e-3},
                                         scaled_case{"Millimetres", {659531.0, 4751300.0, 809.0}, 1.0},
                                         scaled_case{"Metres", {-2.5e6, 5.2e6, 3.1e4}, 1e3}),
                         [](const auto& tp) { return std::string(tp.param.name); });

INSTANTIATE_TEST_SUITE_P(Places, ScanCandidates,
                         testing::Values(bound_case{"NearTheOrigin", {-12.0, -12.0, 0.0}},
                                         bound_case{"SurveyCoordinates", {659531.0, 4751300.0, 809.0}}),
                         [](const auto& tp) { return std::string(tp.param.name); });

INSTANTIATE_TEST_SUITE_P(Places, ScanLiftBound,
                         testing::Values(bound_case{"NearTheOrigin", {-12.0, -12.0, 0.0}},
                                         bound_case{"SurveyCoordinates", {659531.0, 4751300.0, 809.0}}),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
}  // namespace tarnwick
