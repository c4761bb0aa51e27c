// Closed level paths as the earlier release computes them (this test program is linked as that
// release): the tool settings that *ACCEPT_UNDERCUT accepts and the undercut height it keeps,
// start segments extended by 0.1 with *ACCEPT_UNDERCUT too, the slab top without margin, no collision check when the trace
// ends, *STOCK_UNDERCUT without effect and the mode flag fixed at 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "curves/pkont3d.h"
#include "cycle/base/zfin_settings.h"
#include "geom/kont2d.h"
#include "geom/stellist.h"
#include "geom/tlist.h"
#include "geom/tri_mesh.h"
#include "geom/trilist.h"
#include "platform/platform.h"
#include "zlevel/rough/arczpath.h"

namespace tarnwick {
namespace {

using poly = std::vector<pt2>;

poly square(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

void add_quad(trilist* t, vec3 a, vec3 b, vec3 c, vec3 d) {
    ASSERT_GE(trilist_append(t, tri3{{a, b, c}}), 0);
    ASSERT_GE(trilist_append(t, tri3{{a, c, d}}), 0);
}

// A closed box over the polygon (a square) from z0 to z1: floor, roof and walls.
void add_box(trilist* t, const poly& p, double z0, double z1) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        const pt2 a = p[i], b = p[(i + 1) % p.size()];
        add_quad(t, {a.x, a.y, z0}, {b.x, b.y, z0}, {b.x, b.y, z1}, {a.x, a.y, z1});
    }
    add_quad(t, {p[0].x, p[0].y, z0}, {p[3].x, p[3].y, z0}, {p[2].x, p[2].y, z0}, {p[1].x, p[1].y, z0});
    add_quad(t, {p[0].x, p[0].y, z1}, {p[1].x, p[1].y, z1}, {p[2].x, p[2].y, z1}, {p[3].x, p[3].y, z1});
}

double poly_dist(pt2 p, const poly& q) {
    double best = 1e300;
    for (std::size_t i = 0; i < q.size(); ++i) {
        const pt2 a = q[i], b = q[(i + 1) % q.size()];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double f = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        best = std::min(best, std::hypot(p.x - a.x - f * dx, p.y - a.y - f * dy));
    }
    return best;
}

bool inside_poly(pt2 p, const poly& q) {
    bool in = false;
    for (std::size_t i = 0, j = q.size() - 1; i < q.size(); j = i++) {
        if ((q[i].y > p.y) != (q[j].y > p.y) && p.x < (q[j].x - q[i].x) * (p.y - q[i].y) / (q[j].y - q[i].y) + q[i].x)
            in = !in;
    }
    return in;
}

// A level mask over a square grid, free where the predicate says so.
class grid_mask {
public:
    template <typename F>
    grid_mask(double x0, double y0, int n, double spacing, F free) {
        cells_.assign(static_cast<std::size_t>(n), std::vector<std::int16_t>(static_cast<std::size_t>(n), -1));
        mask_ = levelmask{x0, y0, n, n, spacing, spacing, nullptr, 0};
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                if (free(x0 + j * spacing, y0 + i * spacing)) {
                    cells_[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 0;
                    ++mask_.count;
                }
            }
            rows_.push_back(cells_[static_cast<std::size_t>(i)].data());
        }
        mask_.cells = rows_.data();
    }
    levelmask* get() { return &mask_; }

private:
    std::vector<std::vector<std::int16_t>> cells_;
    std::vector<std::int16_t*> rows_;
    levelmask mask_{};
};

// One level over a triangle set inside the rectangle [-10, 20]^2, with settings restored after.
class EarlierArczpath : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = *zfin_settings_get();
        boundary_.reset(kont2d_rectangle(pt2{-10, -10}, pt2{20, 20}));
        boundary_->index = tri_mesh_from_kont2d(boundary_.get());
        ASSERT_NE(boundary_->index, nullptr);
        ctx_.boundary = boundary_.get();
        opt_.tolerance = 0.01;
        opt_.direction = 1;
        out_.paths = paths_.get();
        out_.work = work_.get();
        out_.path_starts = path_starts_.get();
        out_.mask = one_cell_.get();
    }
    void TearDown() override {
        *zfin_settings_get() = saved_;
        (void)tri_mesh_free(boundary_->index);
        boundary_->index = nullptr;
    }
    // The triangles, ordered highest top first, become the context's source.
    void use(trilist* tris) {
        order_.reset(int_list_new(tris->count));
        for (int i = 0; i < tris->count; ++i) (void)int_list_push(order_.get(), i);
        const auto top = [&](int i) {
            const tri3& t = tris->items[i];
            return std::max({t.v[0].z, t.v[1].z, t.v[2].z});
        };
        std::stable_sort(order_->items, order_->items + order_->count, [&](int a, int b) { return top(a) > top(b); });
        ctx_.triangles = tris;
        ctx_.order = order_.get();
    }
    // Start segments of the call; the mask is then only required to be non-empty.
    void start_at(const std::vector<seg2>& segments) {
        starts_.reset(stellist_new(4));
        for (const seg2& s : segments) ASSERT_EQ(stellist_append(starts_.get(), s), 1);
        out_.starts = starts_.get();
    }
    int run(arczpath_tool tool, double z) {
        opt_.z = z;
        return arczpath_closed_paths(&ctx_, &tool, &opt_, &out_);
    }
    // A closed square path written into the profile beforehand.
    void prefill_square(const poly& p, double z) {
        ASSERT_GE(int_list_push(path_starts_.get(), paths_->count), 0);
        for (std::size_t i = 0; i < p.size(); ++i) {
            const pt2 a = p[i], b = p[(i + 1) % p.size()];
            ASSERT_GE(pkont3d_add(paths_.get(), seg3{a.x, a.y, z, b.x, b.y, z}, vec3{1, 0, 0}, 3, 1), 0);
        }
    }
    // Every point of the profile from segment `from` on lies d (XY) outside the section.
    void expect_path_round(const poly& section, double d, int from = 0) {
        ASSERT_GT(paths_->count - from, 8);
        for (int i = from; i < paths_->count; ++i) {
            const pt2 p{paths_->segments[i].x2, paths_->segments[i].y2};
            EXPECT_NEAR(poly_dist(p, section), d, 2e-3) << i;
            EXPECT_FALSE(inside_poly(p, section)) << i;
        }
    }

    zfin_settings saved_{};
    kont2d_owner boundary_;
    int_list_owner order_;
    stellist_owner starts_;
    grid_mask one_cell_{-9.5, -9.5, 1, 1.0, [](double, double) { return true; }};
    arczpath_context ctx_{};
    arczpath_options opt_{};
    arczpath_outputs out_{};
    pkont3d_owner paths_{pkont3d_new(100)};
    pkont3d_owner work_{pkont3d_new(100)};
    int_list_owner path_starts_{int_list_new(10)};
};

TEST(EarlierArczpathRelease, ProgramRunsAsTheEarlierRelease) { ASSERT_TRUE(earlier_release()); }

struct undercut_case {
    const char* name;
    int accept_undercut;
    int frtyp;
    double aufmass;
    int result;
    int paths;  // 1: the flat tool runs round the overhang, which only the undercut height reaches
};

void PrintTo(const undercut_case& c, std::ostream* os) { *os << c.name; }

class EarlierArczpathUndercut : public EarlierArczpath, public ::testing::WithParamInterface<undercut_case> {};

// A block floating at z 6 to 7 over the level z 5 with *UNDERCUT_HEIGHT 2: a flat tool meets it
// only through the undercut height. With *ACCEPT_UNDERCUT the current release always drops
// that height; the earlier one keeps it for *FRTYP 2 without allowance, drops it for *FRTYP 1
// and 3 and refuses everything else before any work (-28, nothing written).
TEST_P(EarlierArczpathUndercut, HeightKeptDroppedOrRefused) {
    const undercut_case& c = GetParam();
    zfin_settings* st = zfin_settings_get();
    st->undercut_height = 2.0;
    st->accept_undercut = static_cast<std::int16_t>(c.accept_undercut);
    st->frtyp = static_cast<std::int16_t>(c.frtyp);
    st->aufmass = c.aufmass;
    const poly block = square(0, 0, 10, 10);
    trilist_owner tris(trilist_new(20));
    add_box(tris.get(), block, 6, 7);
    use(tris.get());
    start_at({seg2{-8, 5, -1, 5}});
    ASSERT_EQ(run(arczpath_tool{2, 0, 2, 0}, 5.0), c.result);
    ASSERT_EQ(path_starts_->count, c.paths);
    if (c.paths == 0) {
        EXPECT_EQ(paths_->count, 0);
        return;
    }
    expect_path_round(block, 2.0);
    const seg3& first = paths_->segments[0];
    const seg3& last = paths_->segments[paths_->count - 1];
    EXPECT_LT(std::hypot(first.x1 - last.x2, first.y1 - last.y2), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EarlierArczpathUndercut,
    ::testing::Values(undercut_case{"NoAcceptAnySettings", 0, 3, 0.5, 1, 1},
                      undercut_case{"FlatNoAllowanceKeeps", 1, 2, 0.0, 1, 1},
                      undercut_case{"FlatTinyAllowanceKeeps", 1, 2, 5e-6, 1, 1},
                      undercut_case{"BallDrops", 1, 1, 0.0, 0, 0},
                      undercut_case{"TorusWithAllowanceDrops", 1, 3, 0.5, 0, 0},
                      undercut_case{"FlatWithAllowanceRefused", 1, 2, 0.5, arczpath_err_undercut_tool, 0},
                      undercut_case{"FlatNegativeAllowanceRefused", 1, 2, -1e-5, arczpath_err_undercut_tool, 0},
                      undercut_case{"KindZeroRefused", 1, 0, 0.0, arczpath_err_undercut_tool, 0},
                      undercut_case{"KindFourRefused", 1, 4, 0.0, arczpath_err_undercut_tool, 0}),
    [](const ::testing::TestParamInfo<undercut_case>& i) { return std::string(i.param.name); });

struct extension_case {
    const char* name;
    int accept_undercut;
    double end_x;  // the start segment runs along y = 5 from x = -8 to here
    int paths;
};

void PrintTo(const extension_case& c, std::ostream* os) { *os << c.name; }

class EarlierArczpathExtension : public EarlierArczpath, public ::testing::WithParamInterface<extension_case> {};

// A ball of radius 2 against the box [0, 10]^2 touches at x = -2. The start segment's end is
// moved 0.1 further also with *ACCEPT_UNDERCUT (the current release leaves it there): a segment
// ending 0.05 short of the touch still starts a path, one ending 0.15 short does not and is
// dropped, which leaves no path (the closing then gives 0).
TEST_P(EarlierArczpathExtension, StartSegmentReaches0_1Further) {
    const extension_case& c = GetParam();
    zfin_settings_get()->accept_undercut = static_cast<std::int16_t>(c.accept_undercut);
    const poly box = square(0, 0, 10, 10);
    trilist_owner tris(trilist_new(20));
    add_box(tris.get(), box, 0, 10);
    use(tris.get());
    start_at({seg2{-8, 5, c.end_x, 5}});
    ASSERT_EQ(run(arczpath_tool{2, 2, 1, 0}, 5.0), c.paths == 1 ? 1 : 0);
    ASSERT_EQ(path_starts_->count, c.paths);
    if (c.paths == 1) expect_path_round(box, 2.0);
    else EXPECT_EQ(starts_->count, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, EarlierArczpathExtension,
                         ::testing::Values(extension_case{"UndercutJustShort", 1, -2.05, 1},
                                           extension_case{"UndercutTooShort", 1, -2.15, 0},
                                           extension_case{"PlainJustShort", 0, -2.05, 1},
                                           extension_case{"PlainTooShort", 0, -2.15, 0}),
                         [](const ::testing::TestParamInfo<extension_case>& i) { return std::string(i.param.name); });

struct slab_case {
    const char* name;
    int accept_undercut;
    double bottom;  // of the block [0, 10]^2 that reaches up to z 10
    int paths;
};

void PrintTo(const slab_case& c, std::ostream* os) { *os << c.name; }

class EarlierArczpathSlab : public EarlierArczpath, public ::testing::WithParamInterface<slab_case> {};

// A ball of radius 2 at the level z 5 under a block whose bottom lies just above or below the
// top of the slab: the level itself, or the level plus the corner radius with *ACCEPT_UNDERCUT,
// without the current release's 0.1 margin. A block starting above it is not seen at all.
TEST_P(EarlierArczpathSlab, TopHasNoMargin) {
    const slab_case& c = GetParam();
    zfin_settings_get()->accept_undercut = static_cast<std::int16_t>(c.accept_undercut);
    const poly block = square(0, 0, 10, 10);
    trilist_owner tris(trilist_new(20));
    add_box(tris.get(), block, c.bottom, 10);
    use(tris.get());
    start_at({seg2{-8, 5, 3, 5}});  // on under the block, where the ball meets its bottom edge
    ASSERT_EQ(run(arczpath_tool{2, 2, 1, 0}, 5.0), c.paths);
    ASSERT_EQ(path_starts_->count, c.paths);
    if (c.paths == 1) {
        for (int i = 0; i < paths_->count; ++i) {
            const pt2 p{paths_->segments[i].x2, paths_->segments[i].y2};
            EXPECT_FALSE(inside_poly(p, block)) << i;
            EXPECT_LT(poly_dist(p, block), 2.0 + 2e-3) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EarlierArczpathSlab,
                         ::testing::Values(slab_case{"PlainBelowTop", 0, 4.95, 1},
                                           slab_case{"PlainAboveTop", 0, 5.05, 0},
                                           slab_case{"UndercutBelowTop", 1, 6.95, 1}),
                         [](const ::testing::TestParamInfo<slab_case>& i) { return std::string(i.param.name); });

// The profile already holds a closed square that the new level paths cross. The trace ends
// with 1 and does not look for crossings (the current release gives -45), whether the start
// list is empty from the outset or runs empty after a trace.
TEST_F(EarlierArczpath, TraceEndsWithoutCollisionCheck) {
    const poly box = square(0, 0, 10, 10);
    trilist_owner tris(trilist_new(20));
    add_box(tris.get(), box, 0, 10);
    use(tris.get());
    const poly crossing = square(-4, 3, -1, 7);  // cut by the path at x = -2
    prefill_square(crossing, 5.0);
    prefill_square(square(-3, 2, -2.5, 8), 5.0);  // crosses the first one
    ASSERT_EQ(arczpath_check_path_collisions(&out_), arczpath_err_crossing);

    start_at({});
    EXPECT_EQ(run(arczpath_tool{2, 2, 1, 0}, 5.0), 1);
    EXPECT_EQ(path_starts_->count, 2);
    EXPECT_EQ(paths_->count, 8);

    start_at({seg2{-8, 9, -1, 9}});
    ASSERT_EQ(run(arczpath_tool{2, 2, 1, 0}, 5.0), 1);
    ASSERT_EQ(path_starts_->count, 3);
    EXPECT_EQ(arczpath_check_path_collisions(&out_), arczpath_err_crossing);
    // The level's own path is whichever piece does not belong to the two squares.
    int traced = 0;
    for (int i = 0; i < paths_->count; ++i) {
        const pt2 p{paths_->segments[i].x2, paths_->segments[i].y2};
        if (std::fabs(poly_dist(p, box) - 2.0) < 2e-3) ++traced;
    }
    EXPECT_GT(traced, 8);
}

// *STOCK_UNDERCUT does not exist in the earlier release: start segments come from the boundary
// steps of the mask and the drop test runs whatever its value, so the paths are the same.
TEST_F(EarlierArczpath, StockUndercutChangesNothing) {
    const poly box = square(0, 0, 10, 10);
    trilist_owner tris(trilist_new(20));
    add_box(tris.get(), box, 0, 10);
    use(tris.get());
    grid_mask mask(-9.5, -9.5, 30, 1.0, [&](double x, double y) {
        return !inside_poly(pt2{x, y}, box) && poly_dist(pt2{x, y}, box) > 2.3;
    });
    out_.mask = mask.get();
    std::vector<seg3> first;
    for (const int stock : {0, 1}) {
        zfin_settings_get()->stock_undercut = static_cast<std::int16_t>(stock);
        (void)pkont3d_reset(paths_.get());
        (void)int_list_reset(path_starts_.get());
        ASSERT_EQ(run(arczpath_tool{2, 2, 1, 0}, 5.0), 1) << stock;
        ASSERT_EQ(path_starts_->count, 1) << stock;
        expect_path_round(box, 2.0);
        std::vector<seg3> now(paths_->segments, paths_->segments + paths_->count);
        if (stock == 0) {
            first = now;
            continue;
        }
        ASSERT_EQ(now.size(), first.size());
        for (std::size_t i = 0; i < now.size(); ++i) {
            EXPECT_DOUBLE_EQ(now[i].x2, first[i].x2) << i;
            EXPECT_DOUBLE_EQ(now[i].y2, first[i].y2) << i;
        }
    }
}

// The raw-paths flag is not part of the earlier options: the trace is closed along the
// boundary even when the caller sets it.
TEST_F(EarlierArczpath, RawPathsFlagIsNotRead) {
    kont2d_owner cut_off(kont2d_rectangle(pt2{-10, -10}, pt2{8, 20}));
    cut_off->index = tri_mesh_from_kont2d(cut_off.get());
    ASSERT_NE(cut_off->index, nullptr);
    ctx_.boundary = cut_off.get();
    const poly box = square(0, 0, 10, 10);
    trilist_owner tris(trilist_new(20));
    add_box(tris.get(), box, 0, 10);
    use(tris.get());
    start_at({seg2{-8, 5, -1, 5}});
    opt_.raw_paths = 1;
    const int r = run(arczpath_tool{2, 2, 1, 0}, 5.0);
    (void)tri_mesh_free(cut_off->index);
    cut_off->index = nullptr;
    ASSERT_EQ(r, 1);
    int free_segments = 0;
    for (int i = 0; i < paths_->count; ++i) {
        if (paths_->first_tags[i] != arczpath_free_tag) continue;
        ++free_segments;
        EXPECT_NEAR(paths_->segments[i].x1, 8, 1e-6);
        EXPECT_NEAR(paths_->segments[i].x2, 8, 1e-6);
    }
    EXPECT_GE(free_segments, 1);
}

TEST(EarlierArczpathMode, StaysOne) {
    ASSERT_EQ(arczpath_mode_get(), 1);
    arczpath_mode_set(0);
    EXPECT_EQ(arczpath_mode_get(), 1);
}

}  // namespace
}  // namespace tarnwick
