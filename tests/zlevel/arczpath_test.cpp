// Closed level paths: the point distance law, a box boss, a cylinder boss and a pocket traced
// at one level (every path point measured against the solid by brute force), a trace cut by
// the boundary closed along it, a level in a lobe of the boundary that no hatch reaches, and
// the closing rules on hand-made traces (identical ends, ends off the boundary, the order
// check, crossings of finished paths).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "curves/pkont3d.h"
#include "cycle/base/zfin_settings.h"
#include "geom/geom2d.h"
#include "geom/kont2d.h"
#include "geom/tlist.h"
#include "geom/tri_mesh.h"
#include "geom/trilist.h"
#include "testkit/shapes.h"
#include "zlevel/rough/arczpath.h"

namespace tarnwick {
namespace {

// A level mask over a square grid whose free nodes the predicate gives.
class test_mask {
public:
    test_mask(double x0, double y0, int n, double spacing, const std::function<bool(double, double)>& free) {
        cells_.assign(static_cast<std::size_t>(n), std::vector<std::int16_t>(static_cast<std::size_t>(n), -1));
        mask_.x0 = x0;
        mask_.y0 = y0;
        mask_.rows = mask_.columns = n;
        mask_.row_spacing = mask_.column_spacing = spacing;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                if (free(x0 + j * spacing, y0 + i * spacing)) {
                    cells_[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 0;
                    ++mask_.count;
                }
            }
            pointers_.push_back(cells_[static_cast<std::size_t>(i)].data());
        }
        mask_.cells = pointers_.data();
    }
    levelmask* get() { return &mask_; }

private:
    std::vector<std::vector<std::int16_t>> cells_;
    std::vector<std::int16_t*> pointers_;
    levelmask mask_{};
};

void add_quad(trilist* t, vec3 a, vec3 b, vec3 c, vec3 d) {
    ASSERT_GE(trilist_append(t, tri3{{a, b, c}}), 0);
    ASSERT_GE(trilist_append(t, tri3{{a, c, d}}), 0);
}

// Vertical walls along the closed polygon from z0 to z1.
void add_walls(trilist* t, const std::vector<pt2>& p, double z0, double z1) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        const pt2 a = p[i], b = p[(i + 1) % p.size()];
        add_quad(t, {a.x, a.y, z0}, {b.x, b.y, z0}, {b.x, b.y, z1}, {a.x, a.y, z1});
    }
}

double seg_dist(pt2 p, pt2 a, pt2 b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double f = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - a.x - f * dx, p.y - a.y - f * dy);
}

// XY distance from the point to the polygon's edges.
double poly_dist(pt2 p, const std::vector<pt2>& poly) {
    double best = 1e300;
    for (std::size_t i = 0; i < poly.size(); ++i) best = std::min(best, seg_dist(p, poly[i], poly[(i + 1) % poly.size()]));
    return best;
}

bool inside_poly(pt2 p, const std::vector<pt2>& poly) {
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
            p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
            in = !in;
    }
    return in;
}

std::vector<pt2> arc_square(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// One level computation over a triangle set with its own outputs.
class level_run {
public:
    explicit level_run(trilist* tris) : tris_(tris) {
        order_.reset(int_list_new(tris->count));
        for (int i = 0; i < tris->count; ++i) (void)int_list_push(order_.get(), i);
        // Highest top first.
        const auto top = [&](int i) {
            const tri3& t = tris_->items[i];
            return std::max({t.v[0].z, t.v[1].z, t.v[2].z});
        };
        std::stable_sort(order_->items, order_->items + order_->count, [&](int a, int b) { return top(a) > top(b); });
        ctx_.triangles = tris;
        ctx_.order = order_.get();
        opt_.tolerance = 0.01;
        opt_.direction = 1;
        out_.paths = paths_.get();
        out_.work = work_.get();
        out_.path_starts = starts_.get();
    }
    int run(kont2d_contour* boundary, levelmask* mask, arczpath_tool tool, double z) {
        ctx_.boundary = boundary;
        out_.mask = mask;
        opt_.z = z;
        return arczpath_closed_paths(&ctx_, &tool, &opt_, &out_);
    }
    // Segment range of path p.
    std::pair<int, int> path(int p) const {
        const int first = starts_->items[p];
        const int end = p + 1 < starts_->count ? starts_->items[p + 1] : paths_->count;
        return {first, end};
    }
    bool closed(int p) const {
        const auto [a, b] = path(p);
        const seg3& f = paths_->segments[a];
        const seg3& l = paths_->segments[b - 1];
        return std::hypot(f.x1 - l.x2, f.y1 - l.y2) < 1e-3;
    }

    trilist* tris_;
    int_list_owner order_;
    arczpath_context ctx_{};
    arczpath_options opt_{};
    arczpath_outputs out_{};
    pkont3d_owner paths_{pkont3d_new(100)};
    pkont3d_owner work_{pkont3d_new(100)};
    int_list_owner starts_{int_list_new(10)};
};

kont2d_owner indexed_rectangle(double x0, double y0, double x1, double y1) {
    kont2d_owner k(kont2d_rectangle(pt2{x0, y0}, pt2{x1, y1}));
    k->index = tri_mesh_from_kont2d(k.get());
    return k;
}

// Releases the triangulation that the tests attach.
struct index_guard {
    kont2d_contour* k;
    ~index_guard() {
        (void)tri_mesh_free(k->index);
        k->index = nullptr;
    }
};

struct distance_case {
    std::string name;
    double radius;
    std::int32_t kind;
    double tolerance;
    double step_max;
    int result;
    double expected;
};

void PrintTo(const distance_case& c, std::ostream* os) { *os << c.name; }

class ArczpathPointDistance : public testing::TestWithParam<distance_case> {};

TEST_P(ArczpathPointDistance, FollowsTheChordLaw) {
    const distance_case& c = GetParam();
    const arczpath_tool tool{c.radius, c.radius, c.kind, 0};
    double d = -1;
    ASSERT_EQ(arczpath_point_distance(&tool, c.tolerance, c.step_max, &d), c.result);
    if (c.result == 1) {
        EXPECT_NEAR(d, c.expected, 1e-3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArczpathPointDistance,
    testing::Values(distance_case{"Ball", 5, 1, 0.01, 10, 1, 2 * 5 * std::sqrt(1 - 0.998 * 0.998)},
                    distance_case{"BallLimitedByStepMax", 5, 1, 0.01, 0.5, 1, 0.5},
                    distance_case{"FlatSameAsBall", 5, 2, 0.01, 10, 1, 2 * 5 * std::sqrt(1 - 0.998 * 0.998)},
                    distance_case{"AtLeastMinimum", 5, 1, 1e-7, 10, 1, 0.05},
                    distance_case{"SmallStepMaxWins", 5, 1, 0.01, 0.02, 1, 0.02},
                    distance_case{"ZeroTolerance", 5, 1, 0.0, 10, -20, 0},
                    distance_case{"TwiceTheRadius", 5, 1, 10.0, 10, -20, 0},
                    distance_case{"ZeroRadius", 0, 1, 0.01, 10, -20, 0}),
    [](const testing::TestParamInfo<distance_case>& i) { return i.param.name; });

TEST(ArczpathPointDistance, ExampleValue) {
    const arczpath_tool tool{5, 5, 1, 0};
    double d = 0;
    ASSERT_EQ(arczpath_point_distance(&tool, 0.01, 10, &d), 1);
    EXPECT_NEAR(d, 0.632, 5e-4);
}

// Round a convex corner the level contour of any cutter is an arc of the cutter's radius: the
// chord of the point distance must not sag from that arc by more than the tolerance, or the tool
// cuts into the corner between two points.
TEST(ArczpathPointDistance, ChordSagOnTheToolRadiusIsTheTolerance) {
    for (const std::int32_t kind : {1, 2, 3}) {
        for (const double r : {0.5, 5.0, 40.0}) {
            const arczpath_tool tool{r, kind == 3 ? r / 3 : r, kind, 0};
            const double tolerance = 0.01;
            double d = 0;
            ASSERT_EQ(arczpath_point_distance(&tool, tolerance, 1e9, &d), 1);
            const double sag = r - std::sqrt(r * r - d * d / 4);
            EXPECT_NEAR(sag, tolerance, 1e-9) << "kind " << kind << " radius " << r;
        }
    }
}

struct boss_case {
    std::string name;
    std::int32_t kind;
    double corner;
};

void PrintTo(const boss_case& c, std::ostream* os) { *os << c.name; }

class ArczpathBoss : public testing::TestWithParam<boss_case> {};

// A box and a 64-sided cylinder boss at z = 5: one closed path, every point one tool radius
// (XY) from the cross-section; the ball and the torus touch the vertical walls with their
// widest circle, the flat tool rolls round the walls' cut segments at the level.
TEST_P(ArczpathBoss, OneClosedPathAtTheRadius) {
    const double r = 2;
    for (const bool cylinder : {false, true}) {
        std::vector<pt2> section = arc_square(0, 0, 10, 10);
        if (cylinder) {
            section.clear();
            for (int i = 0; i < 64; ++i)
                section.push_back(pt2{5 + 5 * std::cos(2 * M_PI * i / 64), 5 + 5 * std::sin(2 * M_PI * i / 64)});
        }
        trilist_owner tris(trilist_new(200));
        add_walls(tris.get(), section, 0, 10);
        level_run run(tris.get());
        kont2d_owner boundary = indexed_rectangle(-10, -10, 20, 20);
        index_guard guard{boundary.get()};
        test_mask mask(-9.5, -9.5, 30, 1.0, [&](double x, double y) {
            return !inside_poly(pt2{x, y}, section) && poly_dist(pt2{x, y}, section) > r + 0.3;
        });
        const arczpath_tool tool{r, GetParam().corner, GetParam().kind, 0};
        ASSERT_EQ(run.run(boundary.get(), mask.get(), tool, 5.0), 1) << cylinder;
        ASSERT_EQ(run.starts_->count, 1) << cylinder;
        EXPECT_TRUE(run.closed(0));
        const pkont3d* pk = run.paths_.get();
        ASSERT_GT(pk->count, 20);
        for (int i = 0; i < pk->count; ++i) {
            const seg3& s = pk->segments[i];
            EXPECT_NEAR(poly_dist(pt2{s.x2, s.y2}, section), r, 2e-3) << cylinder << " " << i;
            EXPECT_FALSE(inside_poly(pt2{s.x2, s.y2}, section));
            EXPECT_DOUBLE_EQ(s.z2, 5.0);
            EXPECT_NE(pk->first_tags[i], arczpath_free_tag);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, ArczpathBoss,
                         testing::Values(boss_case{"Ball", 1, 2.0}, boss_case{"Torus", 3, 0.5}, boss_case{"Flat", 2, 0.0}),
                         [](const testing::TestParamInfo<boss_case>& i) { return i.param.name; });

// A flat tool at the height of the boss's top face: the face and the walls' top edges give the
// cut segments, and the path runs round the top one radius away.
TEST(ArczpathFlat, LevelOnTheTopFace) {
    const std::vector<pt2> box = arc_square(0, 0, 10, 10);
    trilist_owner tris(trilist_new(20));
    add_quad(tris.get(), {0, 0, 6}, {10, 0, 6}, {10, 10, 6}, {0, 10, 6});
    add_walls(tris.get(), box, 0, 6);
    level_run run(tris.get());
    kont2d_owner boundary = indexed_rectangle(-10, -10, 20, 20);
    index_guard guard{boundary.get()};
    test_mask mask(-9.5, -9.5, 30, 1.0, [&](double x, double y) {
        return !inside_poly(pt2{x, y}, box) && poly_dist(pt2{x, y}, box) > 2.3;
    });
    ASSERT_EQ(run.run(boundary.get(), mask.get(), arczpath_tool{2, 0, 2, 0}, 6.0), 1);
    ASSERT_EQ(run.starts_->count, 1);
    EXPECT_TRUE(run.closed(0));
    const pkont3d* pk = run.paths_.get();
    for (int i = 0; i < pk->count; ++i) EXPECT_NEAR(poly_dist(pt2{pk->segments[i].x2, pk->segments[i].y2}, box), 2, 2e-3) << i;
}

// A square pocket 10 x 10 with its floor at z 2 in a block: the level path runs inside the
// pocket one radius from its walls; the floor lies below the level's reach and ends the loop.
TEST(ArczpathPocket, InnerPath) {
    const double r = 2;
    const std::vector<pt2> pocket = arc_square(5, 5, 15, 15);
    trilist_owner tris(trilist_new(20));
    add_walls(tris.get(), pocket, 2, 10);
    add_quad(tris.get(), {5, 5, 2}, {15, 5, 2}, {15, 15, 2}, {5, 15, 2});
    level_run run(tris.get());
    kont2d_owner boundary = indexed_rectangle(1, 1, 19, 19);
    index_guard guard{boundary.get()};
    test_mask mask(1.25, 1.25, 18, 1.0, [&](double x, double y) {
        return inside_poly(pt2{x, y}, pocket) && poly_dist(pt2{x, y}, pocket) > r + 0.3;
    });
    ASSERT_EQ(run.run(boundary.get(), mask.get(), arczpath_tool{r, r, 1, 0}, 5.0), 1);
    ASSERT_EQ(run.starts_->count, 1);
    EXPECT_TRUE(run.closed(0));
    const pkont3d* pk = run.paths_.get();
    for (int i = 0; i < pk->count; ++i) {
        const seg3& s = pk->segments[i];
        EXPECT_NEAR(poly_dist(pt2{s.x2, s.y2}, pocket), r, 2e-3) << i;
        EXPECT_TRUE(inside_poly(pt2{s.x2, s.y2}, pocket));
    }
    // The inner corners are sharp: the path reaches (7, 7) within the chord tolerance.
    double corner = 1e300;
    for (int i = 0; i < pk->count; ++i) corner = std::min(corner, std::hypot(pk->segments[i].x2 - 7, pk->segments[i].y2 - 7));
    EXPECT_LT(corner, 0.05);
}

// The boundary x <= 8 cuts the trace round a box boss: the trace runs from boundary to
// boundary and is closed along the boundary with free segments (first tag -2, second tag -1).
TEST(ArczpathPocket, TraceCutByTheBoundaryIsClosedAlongIt) {
    const double r = 2;
    const std::vector<pt2> box = arc_square(0, 0, 10, 10);
    trilist_owner tris(trilist_new(20));
    add_walls(tris.get(), box, 0, 10);
    level_run run(tris.get());
    kont2d_owner boundary = indexed_rectangle(-10, -10, 8, 20);
    index_guard guard{boundary.get()};
    test_mask mask(-9.5, -9.5, 30, 1.0, [&](double x, double y) {
        return x < 8 && !inside_poly(pt2{x, y}, box) && poly_dist(pt2{x, y}, box) > r + 0.3;
    });
    ASSERT_EQ(run.run(boundary.get(), mask.get(), arczpath_tool{r, r, 1, 0}, 5.0), 1);
    ASSERT_EQ(run.starts_->count, 1);
    EXPECT_TRUE(run.closed(0));
    const pkont3d* pk = run.paths_.get();
    int free_segments = 0;
    for (int i = 0; i < pk->count; ++i) {
        const seg3& s = pk->segments[i];
        if (i > 0) {
            EXPECT_NEAR(std::hypot(s.x1 - pk->segments[i - 1].x2, s.y1 - pk->segments[i - 1].y2), 0, 0.01);
        }
        if (pk->first_tags[i] == arczpath_free_tag) {
            ++free_segments;
            EXPECT_EQ(pk->second_tags[i], -1);
            EXPECT_EQ(pk->vectors[i].x, 0);
            EXPECT_NEAR(s.x1, 8, 1e-6);  // along the boundary side x = 8
            EXPECT_NEAR(s.x2, 8, 1e-6);
        } else {
            EXPECT_NEAR(poly_dist(pt2{s.x2, s.y2}, box), r, 2e-3) << i;
            EXPECT_LE(s.x2, 8 + 1e-9);
        }
    }
    EXPECT_GE(free_segments, 1);
}

// The region [0, 20] x [0, 20] has a lobe [20.5, 23.5] x [5, 15] behind a neck 0.3 wide,
// narrower than a cell of the level mask (spacing 3). A boss beyond the lobe (its wall at
// x = 24) puts the level across the lobe at x = 22, from its lower side to its upper side. No
// node of the mask lies in the lobe on the free side, and every hatch from the main area
// leaves the region at x = 20: the lobe's stretch of the level is traced from where it
// crosses the boundary, and the trace is closed along the boundary.
std::vector<pt2> region_with_lobe() {
    return {{0, 0},      {20, 0},    {20, 9.85}, {20.5, 9.85}, {20.5, 5}, {23.5, 5},
            {23.5, 15},  {20.5, 15}, {20.5, 10.15}, {20, 10.15}, {20, 20}, {0, 20}};
}

class ArczpathLobe : public testing::TestWithParam<boss_case> {};

TEST_P(ArczpathLobe, LevelBehindANeckIsTraced) {
    const double r = 2;
    const std::vector<pt2> boss = arc_square(24, -5, 30, 25);
    const std::vector<pt2> region = region_with_lobe();
    trilist_owner tris(trilist_new(20));
    add_walls(tris.get(), boss, 0, 10);
    level_run run(tris.get());
    kont2d_owner boundary(kont2d_new(nullptr, 16));
    for (std::size_t i = 0; i < region.size(); ++i) {
        const pt2 a = region[i], b = region[(i + 1) % region.size()];
        ASSERT_GE(kont2d_append(boundary.get(), seg2{a.x, a.y, b.x, b.y}), 0);
    }
    boundary->index = tri_mesh_from_kont2d(boundary.get());
    ASSERT_NE(boundary->index, nullptr);
    index_guard guard{boundary.get()};
    test_mask mask(1.3, 1.3, 9, 3.0, [&](double x, double y) {
        return !inside_poly(pt2{x, y}, boss) && poly_dist(pt2{x, y}, boss) > r;
    });
    const arczpath_tool tool{r, GetParam().corner, GetParam().kind, 0};
    ASSERT_EQ(run.run(boundary.get(), mask.get(), tool, 5.0), 1);
    ASSERT_EQ(run.starts_->count, 1);
    EXPECT_TRUE(run.closed(0));
    const pkont3d* pk = run.paths_.get();
    double low = 1e300, high = -1e300;
    int traced = 0;
    for (int i = 0; i < pk->count; ++i) {
        const seg3& s = pk->segments[i];
        if (i > 0) {
            EXPECT_NEAR(std::hypot(s.x1 - pk->segments[i - 1].x2, s.y1 - pk->segments[i - 1].y2), 0, 0.01) << i;
        }
        if (pk->first_tags[i] == arczpath_free_tag) {
            EXPECT_LT(poly_dist(pt2{s.x2, s.y2}, region), 1e-6) << i;  // along the boundary
            continue;
        }
        ++traced;
        EXPECT_NEAR(s.x2, 22, 2e-3) << i;
        low = std::min(low, s.y2);
        high = std::max(high, s.y2);
    }
    EXPECT_GT(traced, 5);
    // From the lobe's lower side to its upper side (the last step onto the side is free).
    EXPECT_NEAR(low, 5, 0.1);
    EXPECT_NEAR(high, 15, 0.1);
}

// The flat tool traces the cut segments of the level: its crossings come from where its circle
// meets them.
INSTANTIATE_TEST_SUITE_P(Tools, ArczpathLobe,
                         testing::Values(boss_case{"Ball", 1, 2.0}, boss_case{"Torus", 3, 0.5}, boss_case{"Flat", 2, 0.0}),
                         [](const testing::TestParamInfo<boss_case>& i) { return i.param.name; });

TEST(ArczpathClosedPaths, EmptyMaskAndBadToolAreRefused) {
    trilist_owner tris(trilist_new(4));
    add_walls(tris.get(), arc_square(0, 0, 10, 10), 0, 10);
    level_run run(tris.get());
    kont2d_owner boundary = indexed_rectangle(-10, -10, 20, 20);
    index_guard guard{boundary.get()};
    test_mask empty(-9.5, -9.5, 30, 1.0, [](double, double) { return false; });
    EXPECT_EQ(run.run(boundary.get(), empty.get(), arczpath_tool{2, 2, 1, 0}, 5.0), 0);
    test_mask mask(-9.5, -9.5, 30, 1.0, [](double x, double) { return x < -5; });
    EXPECT_EQ(run.run(boundary.get(), mask.get(), arczpath_tool{-1, 0, 1, 0}, 5.0), arczpath_err_tool);
    run.opt_.tolerance = 4.0;  // 2 r
    EXPECT_EQ(run.run(boundary.get(), mask.get(), arczpath_tool{2, 2, 1, 0}, 5.0), arczpath_err_tool);
}

// Hand-made traces inside the rectangle [0, 8] x [0, 10] closed along it.
class ArczpathClose : public testing::Test {
protected:
    void SetUp() override {
        boundary_.reset(kont2d_rectangle(pt2{0, 0}, pt2{8, 10}));
        ctx_.boundary = boundary_.get();
        out_.paths = paths_.get();
        out_.work = work_.get();
        out_.path_starts = starts_.get();
    }
    // A polyline trace at z 5.
    void trace(const std::vector<pt2>& p) {
        (void)int_list_push(starts_.get(), paths_->count);
        for (std::size_t i = 1; i < p.size(); ++i)
            ASSERT_GE(pkont3d_add(paths_.get(), seg3{p[i - 1].x, p[i - 1].y, 5, p[i].x, p[i].y, 5}, vec3{1, 1, 1}, 7, 1), 0);
    }
    int close() { return arczpath_close_paths(&ctx_, &out_); }

    kont2d_owner boundary_;
    arczpath_context ctx_{};
    arczpath_outputs out_{};
    pkont3d_owner paths_{pkont3d_new(10)};
    pkont3d_owner work_{pkont3d_new(10)};
    int_list_owner starts_{int_list_new(10)};
};

TEST_F(ArczpathClose, OneTraceBecomesOneClosedPath) {
    trace({{8, 2}, {2, 2}, {2, 8}, {8, 8}});
    ASSERT_EQ(close(), 1);
    ASSERT_EQ(starts_->count, 1);
    const pkont3d* pk = paths_.get();
    EXPECT_NEAR(pk->segments[0].x1, pk->segments[pk->count - 1].x2, 1e-12);
    EXPECT_NEAR(pk->segments[0].y1, pk->segments[pk->count - 1].y2, 1e-12);
    int free_segments = 0;
    double free_length = 0;
    for (int i = 0; i < pk->count; ++i) {
        if (i > 0) {
            EXPECT_NEAR(std::hypot(pk->segments[i].x1 - pk->segments[i - 1].x2, pk->segments[i].y1 - pk->segments[i - 1].y2), 0, 1e-12);
        }
        EXPECT_DOUBLE_EQ(pk->segments[i].z1, 5);
        if (pk->first_tags[i] != arczpath_free_tag) continue;
        ++free_segments;
        EXPECT_EQ(pk->second_tags[i], -1);
        free_length += std::hypot(pk->segments[i].x2 - pk->segments[i].x1, pk->segments[i].y2 - pk->segments[i].y1);
    }
    // From (8, 8) along increasing parameter: up to (8, 10), round the rectangle to (8, 0), up
    // to (8, 2).
    EXPECT_EQ(free_segments, 5);
    EXPECT_NEAR(free_length, 2 + 8 + 10 + 8 + 2, 1e-9);
    EXPECT_EQ(boundary_->closed, arczpath_touched_mark);
}

TEST_F(ArczpathClose, ClosedTraceIsCopiedUnchanged) {
    trace({{2, 2}, {6, 2}, {6, 8}, {2, 2}});
    trace({{8, 2}, {7, 5}, {8, 8}});
    ASSERT_EQ(close(), 1);
    ASSERT_EQ(starts_->count, 2);
    const pkont3d* pk = paths_.get();
    EXPECT_EQ(pk->count, 3 + 5 + 2);
    // The closed trace comes first, untouched; the second path begins with the stretch that
    // ends where the open trace starts.
    EXPECT_EQ(pk->first_tags[0], 7);
    EXPECT_EQ(pk->segments[2].x2, 2);
    EXPECT_EQ(starts_->items[1], 3);
    EXPECT_EQ(pk->first_tags[3], arczpath_free_tag);
    EXPECT_EQ(pk->first_tags[9], 7);
}

struct close_failure {
    std::string name;
    std::vector<std::vector<pt2>> traces;
    int result;
};

void PrintTo(const close_failure& c, std::ostream* os) { *os << c.name; }

class ArczpathCloseFailure : public ArczpathClose, public testing::WithParamInterface<close_failure> {};

TEST_P(ArczpathCloseFailure, GivesItsCode) {
    for (const auto& t : GetParam().traces) trace(t);
    EXPECT_EQ(close(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArczpathCloseFailure,
    testing::Values(close_failure{"EndsTooClose", {{{8, 2}, {2, 2}, {2, 5}, {8, 5}}, {{8, 9}, {4, 7}, {8, 5.02}}}, -28},
                    close_failure{"EndOffTheBoundary", {{{8, 2}, {2, 2}, {2, 5}, {7.95, 5}}}, -202},
                    close_failure{"NestedEndsCross", {{{8, 1}, {2, 4}, {8, 6}}, {{8, 3}, {4, 5}, {8, 8}}}, -41}),
    [](const testing::TestParamInfo<close_failure>& i) { return i.param.name; });

struct order_case {
    std::string name;
    std::vector<double> ends;
    std::vector<double> starts;
    int result;
};

void PrintTo(const order_case& c, std::ostream* os) { *os << c.name; }

class GenClosedPaths : public testing::TestWithParam<order_case> {};

TEST_P(GenClosedPaths, ChecksTheOrderOnEachContour) {
    const order_case& c = GetParam();
    std::vector<arczpath_end> e, s;
    for (double p : c.ends) e.push_back(arczpath_end{p, 0, p, -1});
    for (double p : c.starts) s.push_back(arczpath_end{p, 1, p, -1});
    EXPECT_EQ(gen_closedpaths(e.data(), s.data(), static_cast<int>(e.size())), c.result);
}

INSTANTIATE_TEST_SUITE_P(Cases, GenClosedPaths,
                         testing::Values(order_case{"EndFirst", {0.5, 2.5}, {1.5, 3.5}, 1},
                                         order_case{"StartFirst", {1.5, 3.5}, {0.5, 2.5}, 1},
                                         order_case{"Nested", {0.5, 1.0}, {2.5, 3.0}, -41},
                                         order_case{"IdenticalEnds", {0.5, 0.52}, {1.5, 3.5}, -28},
                                         order_case{"Single", {2.0}, {1.0}, 1}),
                         [](const testing::TestParamInfo<order_case>& i) { return i.param.name; });

TEST(ArczpathCollisions, CrossingPathsAreFound) {
    pkont3d_owner pk(pkont3d_new(10));
    int_list_owner starts(int_list_new(4));
    arczpath_outputs out{};
    out.paths = pk.get();
    out.path_starts = starts.get();
    const auto square_path = [&](double x0, double y0, double a) {
        (void)int_list_push(starts.get(), pk->count);
        const std::vector<pt2> p = arc_square(x0, y0, x0 + a, y0 + a);
        for (std::size_t i = 0; i < 4; ++i) {
            const pt2 u = p[i], v = p[(i + 1) % 4];
            (void)pkont3d_add(pk.get(), seg3{u.x, u.y, 0, v.x, v.y, 0}, vec3{}, 0, 0);
        }
    };
    square_path(0, 0, 2);
    EXPECT_EQ(arczpath_check_path_collisions(&out), 0);  // one path
    square_path(5, 5, 2);
    EXPECT_EQ(arczpath_check_path_collisions(&out), 0);
    square_path(1, 1, 2);
    EXPECT_EQ(arczpath_check_path_collisions(&out), arczpath_err_crossing);
}

TEST(ArczpathFilter, DropsTrianglesFarOutsideTheBoundary) {
    trilist_owner tris(trilist_new(4));
    (void)trilist_append(tris.get(), tri3{{{1, 1, 0}, {2, 1, 0}, {1, 2, 1}}});        // inside
    (void)trilist_append(tris.get(), tri3{{{30, 30, 0}, {31, 30, 0}, {30, 31, 1}}});  // far outside
    (void)trilist_append(tris.get(), tri3{{{10.5, 5, 0}, {11, 5, 0}, {11, 6, 1}}});   // near the edge
    (void)trilist_append(tris.get(), tri3{{{-50, -50, 0}, {-49, -50, 0}, {-50, -49, 1}}});
    int_list_owner order(int_list_new(4));
    for (int i = 0; i < 4; ++i) (void)int_list_push(order.get(), i);
    kont2d_owner boundary(kont2d_rectangle(pt2{0, 0}, pt2{10, 10}));
    arczpath_context ctx{};
    ctx.triangles = tris.get();
    ctx.order = order.get();
    ctx.boundary = boundary.get();
    const arczpath_tool tool{1, 1, 1, 0};
    arczpath_options opt{};
    EXPECT_GT(arczpath_filter_triangles(&ctx, &tool, &opt), 0);
    ASSERT_EQ(order->count, 2);
    EXPECT_EQ(order->items[0], 0);
    EXPECT_EQ(order->items[1], 2);
}

// The filter against a plain reading of its rule, on a jagged outer contour with an island and
// a grid of small triangles over and around both: a triangle goes when its grown box meets no
// segment box and its grown corner lies outside the outer contour or inside the island. Corners
// and contour points share heights, so the crossing rule meets points level with its vertices.
TEST(ArczpathFilter, KeepsWhatTheRuleKeepsOnAJaggedBoundaryWithAnIsland) {
    std::vector<pt2> outer, island;
    for (int i = 0; i < 240; ++i) {
        const double a = 2 * M_PI * i / 240, r = i % 2 == 0 ? 40.0 : 31.0 + (i % 7);
        outer.push_back(pt2{std::round(2 * r * std::cos(a)) / 2, std::round(2 * r * std::sin(a)) / 2});
    }
    for (int i = 0; i < 60; ++i) {
        const double a = 2 * M_PI * i / 60, r = i % 5 == 0 ? 6.0 : 11.0;
        island.push_back(pt2{std::round(2 * r * std::cos(a)) / 2 + 3, std::round(2 * r * std::sin(a)) / 2});
    }
    kont2d_owner boundary(testkit::polygon(outer));
    testkit::add_island(boundary.get(), testkit::polygon(std::vector<pt2>(island.rbegin(), island.rend())));
    trilist_owner tris(trilist_new(16));
    for (int x = -46; x < 46; x += 2)
        for (int y = -46; y < 46; y += 2)
            (void)trilist_append(tris.get(), tri3{{{double(x), double(y), 0}, {x + 1.0, double(y), 0}, {double(x), y + 1.0, 1}}});
    int_list_owner order(int_list_new(16));
    for (int i = 0; i < tris->count; ++i) (void)int_list_push(order.get(), i);
    const arczpath_tool tool{0.4, 0.4, 1, 0};
    const double grow = tool.radius + arczpath_filter_margin;

    // The rule, contour by contour, with every segment box tried.
    std::vector<int> want;
    for (int i = 0; i < tris->count; ++i) {
        const tri3& t = tris->items[i];
        const double b[4] = {std::min({t.v[0].x, t.v[1].x, t.v[2].x}) - grow, std::min({t.v[0].y, t.v[1].y, t.v[2].y}) - grow,
                             std::max({t.v[0].x, t.v[1].x, t.v[2].x}) + grow, std::max({t.v[0].y, t.v[1].y, t.v[2].y}) + grow};
        bool removed = false, is_outer = true;
        for (const kont2d_contour* k = boundary.get(); k != nullptr && !removed;
             k = is_outer ? k->first_island : k->next, is_outer = false) {
            bool meets = false;
            for (int s = 0; s < k->count && !meets; ++s) {
                const seg2& g = k->segments[s];
                meets = std::min(g.x1, g.x2) <= b[2] && std::max(g.x1, g.x2) >= b[0] && std::min(g.y1, g.y2) <= b[3] &&
                        std::max(g.y1, g.y2) >= b[1];
            }
            const int in = pt_in_kont2d(pt2{b[0], b[1]}, k);
            removed = !meets && (is_outer ? in == 0 : in != 0);
        }
        if (!removed) want.push_back(i);
    }

    arczpath_context ctx{};
    ctx.triangles = tris.get();
    ctx.order = order.get();
    ctx.boundary = boundary.get();
    arczpath_options opt{};
    EXPECT_GT(arczpath_filter_triangles(&ctx, &tool, &opt), 0);
    const std::vector<int> got(order->items, order->items + order->count);
    EXPECT_EQ(got, want);
    // Both contours removed some triangles and kept others.
    EXPECT_GT(static_cast<int>(want.size()), 0);
    EXPECT_LT(static_cast<int>(want.size()), tris->count);
    EXPECT_TRUE(std::find(want.begin(), want.end(), 23 * 46 + 23) == want.end());  // at (0, 0), in the island
}

TEST(ArczpathMode, OnlyZeroAndOneAreStored) {
    const int before = arczpath_mode_get();
    arczpath_mode_set(0);
    EXPECT_EQ(arczpath_mode_get(), 0);
    arczpath_mode_set(5);
    EXPECT_EQ(arczpath_mode_get(), 0);
    arczpath_mode_set(1);
    EXPECT_EQ(arczpath_mode_get(), 1);
    arczpath_mode_set(before);
}

}  // namespace
}  // namespace tarnwick
