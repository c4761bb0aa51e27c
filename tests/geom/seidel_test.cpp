// The triangulation behind the contour index: triangle counts and kinds of the three stages
// over a table of regions, the point limit, seeded random polygons with holes (counts, areas,
// neighbour links and boundary records, and the same kinds and records under other random
// orders), single polygons through the Seidel entry, and the guard that turns a failed table
// index check on garbage input into -1 with its two log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "cycle/base/error.h"
#include "testkit/geom_kit.h"
#include "geom/kont2d.h"
#include "testkit/shapes.h"
#include "geom/seidel.h"
#include "geom/tri_mesh.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using testkit::add_island;
using testkit::polygon;
using testkit::square;


// Restores the clock seed when a test that fixed one ends.
struct fixed_seed {
    explicit fixed_seed(unsigned seed) { tripoly2_fixed_seed(seed); }
    ~fixed_seed() { tripoly2_fixed_seed(0); }
    fixed_seed(const fixed_seed&) = delete;
    fixed_seed& operator=(const fixed_seed&) = delete;
};

double triangle_area(const tri_mesh& m, int i) { return 0.5 / m.triangles[i].inv_area2; }

struct mesh_summary {
    int kinds[3] = {0, 0, 0};
    double area[3] = {0, 0, 0};
};

mesh_summary summarize(const tri_mesh& m) {
    mesh_summary s;
    for (int i = 0; i < m.count; ++i) {
        const int k = m.triangles[i].kind;
        EXPECT_TRUE(k >= 0 && k <= 2);
        if (k < 0 || k > 2) continue;
        ++s.kinds[k];
        s.area[k] += triangle_area(m, i);
    }
    return s;
}

int segment_total(const kont2d_contour* k) {
    int n = 0;
    kont2d_for_each_with_islands(k, [&](const kont2d_contour& c) {
        n += c.count;
        return true;
    });
    return n;
}

int island_count(const kont2d_contour* k) {
    int h = 0;
    for (const kont2d_contour* i = k->first_island; i != nullptr; i = i->next) ++h;
    return h;
}

// Structural checks of a finished index: counter-clockwise triangles, symmetric neighbour
// links across shared edges, one sorted boundary record per segment whose two triangles lie
// on the two sides of that segment (outside/material for the contour, material/island for an
// island).
void expect_sound_index(const tri_mesh& m, const kont2d_contour* contour) {
    const pt2* v = m.vertices->items;
    for (int i = 0; i < m.count; ++i) {
        const tri_mesh_triangle& t = m.triangles[i];
        const double d = (v[t.vb].x - v[t.va].x) * (v[t.vc].y - v[t.va].y) -
                         (v[t.vb].y - v[t.va].y) * (v[t.vc].x - v[t.va].x);
        EXPECT_GE(d, 0.0) << "triangle " << i;
        for (const int n : {t.na, t.nb, t.nc}) {
            if (n < 0) continue;
            ASSERT_LT(n, m.count);
            EXPECT_EQ(tri_mesh_adjacent(i, n, &m), 1);
        }
    }
    ASSERT_EQ(m.edges->count, segment_total(contour));
    const auto* e = static_cast<const tri_mesh_edge*>(m.edges->items);
    std::set<std::pair<int, int>> records;
    for (int i = 0; i < m.edges->count; ++i) {
        if (i > 0) {
            EXPECT_TRUE(std::tie(e[i - 1].lower, e[i - 1].higher) <= std::tie(e[i].lower, e[i].higher));
        }
        ASSERT_GE(e[i].lower, 0);
        ASSERT_LT(e[i].higher, m.count);
        EXPECT_EQ(tri_mesh_adjacent(e[i].lower, e[i].higher, &m), 1);
        const int k1 = m.triangles[e[i].lower].kind, k2 = m.triangles[e[i].higher].kind;
        // Outside and material across the contour, material and island across an island.
        const int outer_side = e[i].contour == -1 ? 0 : 1;
        EXPECT_EQ(std::min(k1, k2), outer_side);
        EXPECT_EQ(std::max(k1, k2), outer_side + 1);
        records.insert({e[i].contour, e[i].segment});
    }
    EXPECT_EQ(static_cast<int>(records.size()), m.edges->count);  // every segment once
}

struct region_case {
    const char* name;
    std::vector<pt2> outer;
    std::vector<std::vector<pt2>> islands;  // clockwise when the outer is counter-clockwise
    int kinds[3];
    int vertices;
};

void PrintTo(const region_case& c, std::ostream* os) { *os << c.name; }

const region_case g_regions[] = {
    {"Square", square(0, 0, 1), {}, {8, 2, 0}, 8},
    {"SquareWithSquareIsland", square(0, 0, 10), {square(3, 3, 2, false)}, {8, 8, 2}, 12},
    {"ClockwiseSquareWithIsland", square(0, 0, 10, false), {square(3, 3, 2)}, {8, 8, 2}, 12},
    {"CollinearRunsAndTwoIslands",
     {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {2, 3}, {0, 3}},
     {square(0.5, 0.5, 1, false), {{2.5, 0.5}, {2.5, 2.5}, {3.5, 1.5}}},
     {14, 19, 3}, 21},
    {"Comb",
     {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}},
     {}, {16, 10, 0}, 16},
};

class TriRegion : public ::testing::TestWithParam<region_case> {};

TEST_P(TriRegion, KindsCountsAndRecords) {
    const region_case& c = GetParam();
    const kont2d_owner k(polygon(c.outer));
    for (const auto& island : c.islands) add_island(k.get(), polygon(island));
    const tri_mesh_owner m(tri_mesh_from_kont2d(k.get()));
    ASSERT_NE(m, nullptr) << error_last_code() << " at " << error_last_line();
    const mesh_summary s = summarize(*m);
    EXPECT_EQ(s.kinds[0], c.kinds[0]);
    EXPECT_EQ(s.kinds[1], c.kinds[1]);
    EXPECT_EQ(s.kinds[2], c.kinds[2]);
    EXPECT_EQ(m->count, 2 * segment_total(k.get()) + 2);
    EXPECT_EQ(m->vertices->count, c.vertices);
    // The frame: the contour's box grown by a tenth of width and height on each side.
    const double w = k->xmax - k->xmin, h = k->ymax - k->ymin;
    EXPECT_DOUBLE_EQ(m->vertices->items[0].x, k->xmin - 0.1 * w);
    EXPECT_DOUBLE_EQ(m->vertices->items[2].y, k->ymax + 0.1 * h);
    EXPECT_NEAR(s.area[0] + s.area[1] + s.area[2], 1.44 * w * h, 1e-9 * w * h);
    EXPECT_NEAR(s.area[1], std::fabs(kont2d_area(k.get())), 1e-9 * w * h);
    expect_sound_index(*m, k.get());
}

INSTANTIATE_TEST_SUITE_P(Table, TriRegion, ::testing::ValuesIn(g_regions),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(TriRegion, SquareRecordsEverySegmentAgainstTheOuterContour) {
    const kont2d_owner k(polygon(square(0, 0, 1)));
    const tri_mesh_owner m(tri_mesh_from_kont2d(k.get()));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->edges->count, 4);
    const auto* e = static_cast<const tri_mesh_edge*>(m->edges->items);
    std::vector<int> segments;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(e[i].contour, -1);
        segments.push_back(e[i].segment);
    }
    std::sort(segments.begin(), segments.end());
    EXPECT_EQ(segments, (std::vector<int>{0, 1, 2, 3}));
}

// A square whose island has two segments: nothing for a polygon triangulation to take (the
// check is switched off to let it through).
kont2d_contour* square_with_sliver_island() {
    kont2d_contour* k = polygon(square(0, 0, 10));
    kont2d_contour* sliver = kont2d_new(nullptr, 3);
    (void)kont2d_append(sliver, seg2{2, 2, 3, 3});
    (void)kont2d_append(sliver, seg2{3, 3, 2, 2});
    add_island(k, sliver);
    return k;
}

TEST(TriRegion, PointLimitFailsBeforeAnyWork) {
    // 199997 segments and the four frame corners: one point above the limit of 200000.
    const int n = 199997;
    std::vector<pt2> ring;
    ring.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        ring.push_back({std::cos(a), std::sin(a)});
    }
    const kont2d_owner k(polygon(ring));
    error_reset();
    EXPECT_EQ(tripoly2_triangulate_region(k.get()), nullptr);
    EXPECT_EQ(error_last_code(), tw_fail);
    EXPECT_EQ(error_last_line(), 2380);
}

TEST(TriRegion, RefusedContours) {
    EXPECT_EQ(tripoly2_triangulate_region(nullptr), nullptr);
    kont2d_contour* two = kont2d_new(nullptr, 3);
    (void)kont2d_append(two, seg2{0, 0, 1, 0});
    (void)kont2d_append(two, seg2{1, 0, 0, 0});
    const kont2d_owner short_one(two);
    EXPECT_EQ(tripoly2_triangulate_region(short_one.get()), nullptr);

    // A contour that crosses itself fails its check: -34.
    const kont2d_owner eight(polygon({{0, 0}, {2, 2}, {2, 0}, {0, 2}}));
    EXPECT_EQ(tri_mesh_from_kont2d(eight.get()), nullptr);
    EXPECT_EQ(error_last_code(), -34);
    EXPECT_EQ(error_last_line(), 2288);

    // An island of two segments has nothing to triangulate: stage 2 fails.
    const kont2d_owner k(square_with_sliver_island());
    kont2d_set_nocheck(1);
    const tri_mesh_owner m(tri_mesh_from_kont2d(k.get()));
    kont2d_set_nocheck(0);
    EXPECT_EQ(m, nullptr);
}

TEST(TriRegion, FailureLogsTheTriangulationText) {
    const testkit::scratch_dir dir;
    if (!testkit::debug_log_in(dir)) GTEST_SKIP() << "the debug switch was read earlier in this process";
    const kont2d_owner k(square_with_sliver_island());
    kont2d_set_nocheck(1);
    EXPECT_EQ(tri_mesh_from_kont2d(k.get()), nullptr);
    kont2d_set_nocheck(0);
    const std::string log = testkit::read_file("gexerrno.txt");
    EXPECT_NE(log.find("code = -35, line = 2547"), std::string::npos) << log;
    EXPECT_NE(log.find("Triangulierung gescheitert"), std::string::npos);
}

// Seeded random regions: a star (points in angular order at random radii, runs of equal
// radius, and sometimes a straight run along y = -7 with points off it by 1e-9) with up to
// three star or square islands.
kont2d_contour* random_region(std::mt19937& g) {
    std::uniform_real_distribution<double> radius(6, 10), wobble(-1e-9, 1e-9);
    const int n = 4 + static_cast<int>(g() % 60);
    const bool straight_run = g() % 2 == 0;
    std::vector<pt2> outer;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        if (straight_run && a >= 1.25 * M_PI && a <= 1.75 * M_PI) {
            const double r = 7.0 / std::fabs(std::sin(a));
            outer.push_back({r * std::cos(a), -7.0 + (i % 2 == 0 ? wobble(g) : 0.0)});
            continue;
        }
        const double r = (i % 7 < 3) ? 8.0 : radius(g);
        outer.push_back({r * std::cos(a), r * std::sin(a)});
    }
    kont2d_contour* k = polygon(outer);
    const int holes = static_cast<int>(g() % 4);
    for (int h = 0; h < holes; ++h) {
        const double a = 2 * M_PI * h / 3 + 0.4, cx = 3.5 * std::cos(a), cy = 3.5 * std::sin(a);
        if (g() % 2 == 0) {
            add_island(k, polygon(square(cx - 1, cy - 1, 2, false)));
        } else {
            std::vector<pt2> star;
            const int m = 3 + static_cast<int>(g() % 10);
            std::uniform_real_distribution<double> rr(0.6, 1.5);
            for (int i = m - 1; i >= 0; --i) {
                const double b = 2 * M_PI * i / m, r = rr(g);
                star.push_back({cx + r * std::cos(b), cy + r * std::sin(b)});
            }
            add_island(k, polygon(star));
        }
    }
    return k;
}

using record_set = std::multiset<std::tuple<int, int, int>>;  // contour, segment, kinds

record_set records_of(const tri_mesh& m) {
    record_set r;
    const auto* e = static_cast<const tri_mesh_edge*>(m.edges->items);
    for (int i = 0; i < m.edges->count; ++i)
        r.insert({e[i].contour, e[i].segment,
                  m.triangles[e[i].lower].kind + m.triangles[e[i].higher].kind});
    return r;
}

TEST(TriRegion, RandomRegionsWithHoles) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 g(seed);
        const kont2d_owner k(random_region(g));
        const int total = segment_total(k.get()), h = island_count(k.get());
        mesh_summary first;
        record_set first_records;
        for (unsigned order = 1; order <= 3; ++order) {
            const fixed_seed fixed(seed * 3 + order);
            const tri_mesh_owner m(tri_mesh_from_kont2d(k.get()));
            ASSERT_NE(m, nullptr) << error_last_code() << " at " << error_last_line();
            const mesh_summary s = summarize(*m);
            EXPECT_EQ(s.kinds[0], k->count + 4);
            EXPECT_EQ(s.kinds[1], total + 2 * h - 2);
            EXPECT_EQ(s.kinds[2], total - k->count - 2 * h);
            EXPECT_NEAR(s.area[1], kont2d_area(k.get()), 1e-9 * std::fabs(kont2d_area(k.get())));
            expect_sound_index(*m, k.get());
            const record_set records = records_of(*m);
            if (order == 1) {
                first = s;
                first_records = records;
            } else {
                EXPECT_EQ(records, first_records);
                EXPECT_NEAR(s.area[2], first.area[2], 1e-9);
            }
        }
    }
}

// A triangulation does not depend on when it runs or on what drew from the shared random
// generator before it: the same region gives the same triangles every time.
TEST(TriRegion, SameRegionGivesTheSameTrianglesEveryTime) {
    std::mt19937 g(7);
    const kont2d_owner k(random_region(g));
    const auto triangles_of = [&k] {
        const tri_mesh_owner m(tri_mesh_from_kont2d(k.get()));
        std::vector<std::array<std::int32_t, 7>> t;
        if (m == nullptr) return t;
        for (int i = 0; i < m->count; ++i) {
            const tri_mesh_triangle& r = m->triangles[i];
            t.push_back({r.va, r.vb, r.vc, r.na, r.nb, r.nc, r.kind});
        }
        return t;
    };
    const auto first = triangles_of();
    ASSERT_FALSE(first.empty());
    for (unsigned draw = 1; draw <= 3; ++draw) {
        std::srand(draw);
        for (unsigned i = 0; i < 100 * draw; ++i) (void)std::rand();
        const std::clock_t start = std::clock();
        volatile double burn = 0;  // move the processor clock on
        while (std::clock() == start) burn = burn + 1;
        EXPECT_EQ(triangles_of(), first) << "after " << draw;
    }
}

// Single polygons through the Seidel entry: the triangles cover the polygon's area, every
// index is a point of the polygon.
TEST(TriSeidel, PolygonWithHoleGivesMPlusTwoHMinusTwoTriangles) {
    // Points from 1: a square ring, then a clockwise triangle hole.
    const std::vector<pt2> points{{0, 0}, {0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {1, 3}, {3, 1}};
    const std::vector<std::int32_t> sizes{4, 3};
    std::vector<tripoly2_triple> out(12);
    ASSERT_EQ(tripoly2_tables_alloc(2 * 7 + 3), 0);
    for (unsigned order = 1; order <= 20; ++order) {
        const fixed_seed fixed(order);
        error_reset();
        std::int32_t produced = 0;
        ASSERT_EQ(triangulate_polygonm_seidel(2, sizes, points, out, &produced), 1);
        ASSERT_EQ(produced, 7 + 2 - 2);
        double area = 0;
        for (int i = 0; i < produced; ++i) {
            for (const int p : out[i]) ASSERT_TRUE(p >= 1 && p <= 7);
            const pt2 a = points[out[i][0]], b = points[out[i][1]], c = points[out[i][2]];
            area += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
        }
        EXPECT_DOUBLE_EQ(area, 16.0 - 2.0);
    }
    tripoly2_tables_free();
    // Without tables, or with a ring of two points, nothing is triangulated.
    EXPECT_EQ(triangulate_polygonm_seidel(2, sizes, points, out), -1);
    ASSERT_EQ(tripoly2_tables_alloc(20), 0);
    const std::vector<std::int32_t> short_ring{4, 2};
    EXPECT_EQ(triangulate_polygonm_seidel(2, short_ring, points, out), -1);
    // An output array too small for the triangles: -202 instead of writing past it.
    std::vector<tripoly2_triple> small(3);
    error_reset();
    EXPECT_EQ(triangulate_polygonm_seidel(2, sizes, points, small), -1);
    tripoly2_tables_free();
}

// Rings of random grid points cross themselves and each other: the trapezoidation meets maps
// it does not expect. Every run ends with 1 or -1; the failed index checks take the guard's
// path with both log lines.
TEST(TriSeidel, GarbageRingsEndThroughTheGuard) {
    const testkit::scratch_dir dir;
    const bool logging = testkit::debug_log_in(dir);
    int guarded = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 g(seed);
        std::uniform_int_distribution<int> coord(0, 9);
        const int rings = 1 + static_cast<int>(g() % 3);
        std::vector<std::int32_t> sizes;
        std::vector<pt2> points{{0, 0}};
        for (int r = 0; r < rings; ++r) {
            const int n = 3 + static_cast<int>(g() % 8);
            sizes.push_back(n);
            for (int i = 0; i < n; ++i) points.push_back({1.0 * coord(g), 1.0 * coord(g)});
        }
        const int m = static_cast<int>(points.size()) - 1;
        std::vector<tripoly2_triple> out(static_cast<std::size_t>(m + 2 * rings + 4));
        ASSERT_EQ(tripoly2_tables_alloc(2 * m + 3), 0);
        const fixed_seed fixed(seed);
        error_reset();
        const int r = triangulate_polygonm_seidel(rings, sizes, points, out);
        EXPECT_TRUE(r == 1 || r == -1);
        if (r == -1 && std::string(error_last_source()) == "Problem in triangulate_polygonm_seidel")
            ++guarded;
        tripoly2_tables_free();
    }
    EXPECT_GT(guarded, 0);
    if (logging) {
        const std::string log = testkit::read_file("gexerrno.txt");
        EXPECT_NE(log.find("********** Problem c0000005 = ACCESS_VIOLATION at "), std::string::npos);
        EXPECT_NE(log.find("Problem in triangulate_polygonm_seidel"), std::string::npos);
    }
}

}  // namespace
}  // namespace tarnwick
