// Step optimisation helpers: the plane factor clamp, the plane preparation against the level
// list, and the disc test of the flat-triangle mask against a brute-force sampled oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "cycle/base/alloc_fault.h"
#include "cycle/base/error.h"
#include "cycle/base/sysutil.h"
#include "models/model.h"
#include "models/model_tris.h"
#include "testkit/testkit.h"
#include "zlevel/exchange/zlevel_state.h"
#include "zlevel/finish/zstepopt.h"

namespace tarnwick {
namespace {

TEST(StepOpti, PlaneFactorClamp) {
    struct clamp_case {
        double in, out;
    };
    for (const clamp_case& c : {clamp_case{0.05, 0.1}, clamp_case{1.0, 0.95}, clamp_case{0.95, 0.95},
                                clamp_case{1.05, 1.05}, clamp_case{0.5, 0.5}, clamp_case{1.2, 1.2}})
        EXPECT_DOUBLE_EQ(stepopti_clamp_factor(c.in), c.out) << c.in;
}

struct planes_owner {
    dbl_list* l = dbl_list_new(8);
    ~planes_owner() { (void)dbl_list_free(l); }
};

TEST(StepOpti, PreparePlanes) {
    zlevels_owner levels{zlevels_new(16, 10.0, 0.0)};
    ASSERT_EQ(zlevels_fill_step_raw(levels.get(), 2.0), 1);  // steps of 2 from the top
    planes_owner p;
    // 3.005 and 3.0 merge (tolerance 0.01); 8.004 moves the level 8 onto 8.004 + corner 0;
    // 9.9995 lies above top - 0.001; -1 lies below the bottom; 5.0 stays.
    for (double z : {3.0, 8.004, 3.005, 9.9995, -1.0, 5.0}) ASSERT_GE(dbl_list_push(p.l, z), 0);
    stepopti_prepare_planes(p.l, levels.get(), 0.0, 0.01);
    ASSERT_EQ(p.l->count, 2);
    EXPECT_DOUBLE_EQ(p.l->items[0], 5.0);
    EXPECT_DOUBLE_EQ(p.l->items[1], 3.005);
    const int n = levels->count;
    int at8 = -1;
    for (int k = 0; k < n; ++k)
        if (std::fabs(levels->z[k] - 8.0) < 0.01) at8 = k;
    ASSERT_GE(at8, 0);
    EXPECT_DOUBLE_EQ(levels->z[at8], 8.004);
    // Nothing was added.
    EXPECT_EQ(levels->count, n);
}

TEST(StepOpti, DiscMeetsTriangleAgreesWithSampling) {
    const tri3 t{{vec3{0, 0, 0}, vec3{4, 0, 0}, vec3{0, 3, 0}}};
    // Oracle: distance from the centre to the closed triangle, by dense sampling.
    const auto dist = [&](pt2 c) {
        double best = 1e9;
        for (int i = 0; i <= 400; ++i)
            for (int j = 0; i + j <= 400; ++j) {
                const double u = i / 400.0, v = j / 400.0;
                const double x = 4 * u, y = 3 * v;
                best = std::min(best, std::hypot(x - c.x, y - c.y));
            }
        return best;
    };
    for (pt2 c : {pt2{1, 1}, pt2{-1, -1}, pt2{5, 0}, pt2{3, 3}, pt2{-0.5, 1.5}, pt2{10, 10}, pt2{2, -0.9}}) {
        for (double r : {0.5, 1.0, 2.0}) {
            const double d = dist(c);
            if (std::fabs(d - r) < 0.02) continue;  // too close to call by sampling
            EXPECT_EQ(stepopti_disc_meets_triangle(c, r, t), d < r) << c.x << "," << c.y << " r " << r;
        }
    }
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

class StepOptiWrite : public ::testing::Test {
protected:
    // The work directory lives for the process: the temporary file goes into this case's own.
    void SetUp() override { (void)workdir_set(dir_.path().c_str()); }
    testkit::scratch_dir dir_;
};

void add_rect(pkont3d* pk, int_list* starts, double x0, double y0, double x1, double y1) {
    ASSERT_GE(int_list_push(starts, pk->count), 0);
    const double c[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    for (int i = 0; i < 4; ++i)
        ASSERT_GE(pkont3d_add(pk, seg3{c[i][0], c[i][1], 0, c[i + 1][0], c[i + 1][1], 0}, vec3{0, 0, 0}, -1, -1), 0);
}

TEST_F(StepOptiWrite, ClippedBlocksAtTheLevelHeight) {
    pkont3d_owner pk{pkont3d_new(8)};
    int_list_owner starts{int_list_new(4)};
    add_rect(pk.get(), starts.get(), 0, 0, 10, 10);
    add_rect(pk.get(), starts.get(), 100, 100, 110, 110);  // wholly outside the clip
    kont2d_owner clip{kont2d_rectangle(pt2{5, -5}, pt2{50, 50})};
    ASSERT_EQ(stepopti_write_bnd(pk.get(), starts.get(), clip.get(), 2.5, "zfinopstbnd.bnd"), 1);
    kont2d_owner back{kont2d_read_bnd("zfinopstbnd.bnd", 1, 1)};
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->next, nullptr);
    EXPECT_NEAR(std::fabs(kont2d_area(back.get())), 50.0, 1e-6);
    EXPECT_NEAR(back->z, 2.5, 1e-9);
    // Nothing to write.
    EXPECT_EQ(stepopti_write_bnd(nullptr, starts.get(), clip.get(), 2.5, "x.bnd"), 0);
    EXPECT_EQ(stepopti_write_bnd(pk.get(), starts.get(), clip.get(), 2.5, nullptr), 0);
    // A clip that misses everything leaves the file as it was.
    const long before = file_length("zfinopstbnd.bnd");
    kont2d_owner far{kont2d_rectangle(pt2{500, 500}, pt2{600, 600})};
    ASSERT_EQ(stepopti_write_bnd(pk.get(), starts.get(), far.get(), 2.5, "zfinopstbnd.bnd"), 1);
    EXPECT_EQ(file_length("zfinopstbnd.bnd"), before);
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// Forty random small triangles over 20 x 15 and a mask of 40 x 50 cells of 0.5 from (-2, -2).
struct mask_fixture {
    std::vector<tri3> tris;
    std::vector<vec3> lower, upper;
    mask_fixture() {
        unsigned seed = 12345;
        const auto rnd = [&] {
            seed = seed * 1103515245u + 12345u;
            return static_cast<double>((seed >> 8) % 10000) / 10000.0;
        };
        for (int k = 0; k < 40; ++k) {
            const double cx = 20 * rnd(), cy = 15 * rnd();
            tris.push_back(tri3{{vec3{cx, cy, 1}, vec3{cx + 2 * rnd(), cy + rnd(), 1}, vec3{cx - rnd(), cy + 2 * rnd(), 1}}});
            const tri3& t = tris.back();
            lower.push_back(vec3{std::min({t.v[0].x, t.v[1].x, t.v[2].x}), std::min({t.v[0].y, t.v[1].y, t.v[2].y}), 0});
            upper.push_back(vec3{std::max({t.v[0].x, t.v[1].x, t.v[2].x}), std::max({t.v[0].y, t.v[1].y, t.v[2].y}), 0});
        }
    }
    int n() const { return static_cast<int>(tris.size()); }
    static levelmask_owner mask() {
        levelmask_owner m{levelmask_new(nullptr, 40, 50, 0.5, 0.5)};
        if (m != nullptr) {
            m->x0 = -2.0;
            m->y0 = -2.0;
            (void)levelmask_clear(m.get());
        }
        return m;
    }
};

void expect_same_mask(const levelmask* a, const levelmask* b, const char* what) {
    int blocked = 0;
    for (int i = 0; i < a->rows; ++i)
        for (int j = 0; j < a->columns; ++j) {
            ASSERT_EQ(a->cells[i][j], b->cells[i][j]) << what << " " << i << "," << j;
            blocked += a->cells[i][j] == -1;
        }
    EXPECT_GT(blocked, 0) << what;
    EXPECT_EQ(a->count, a->rows * a->columns - blocked) << what;
    EXPECT_EQ(a->count, b->count) << what;
}

TEST(StepOptiMask, BucketsAndTreesAgreeWithBruteForce) {
    const mask_fixture f;
    for (double r : {0.3, 1.0, 2.5}) {
        levelmask_owner brute = mask_fixture::mask();
        levelmask_owner buckets = mask_fixture::mask();
        levelmask_owner trees = mask_fixture::mask();
        ASSERT_NE(trees, nullptr);
        ASSERT_EQ(stepopti_fill_mask_brute(brute.get(), f.tris.data(), f.n(), r), 1);
        ASSERT_EQ(stepopti_fill_mask_buckets(buckets.get(), f.tris.data(), f.lower.data(), f.upper.data(), f.n(), r),
                  stepopti_buckets_max);
        ASSERT_EQ(stepopti_fill_mask_trees(trees.get(), f.tris.data(), f.n(), r), 1);
        expect_same_mask(buckets.get(), brute.get(), "buckets");
        expect_same_mask(trees.get(), brute.get(), "trees");
    }
}

// Without memory for the finest bucket grid the next coarser one does, down to a single bucket;
// without any bucket grid the trees fill the mask, without trees the brute force. Every way
// gives the same mask. Each failed grid costs its first allocation.
TEST(StepOptiMask, ShortMemoryFallsBackToCoarserBucketsThenTreesThenBruteForce) {
    const mask_fixture f;
    const double r = 1.0;
    levelmask_owner oracle = mask_fixture::mask();
    ASSERT_EQ(stepopti_fill_mask_brute(oracle.get(), f.tris.data(), f.n(), r), 1);
    struct row {
        int failing;  // allocations that fail from the call on
        int side;     // of the bucket grid used, -1 none
    };
    for (const row& w : {row{0, 32}, row{1, 16}, row{2, 8}, row{5, 1}, row{6, -1}}) {
        levelmask_owner m = mask_fixture::mask();
        alloc_fault_arm(w.failing > 0 ? 1 : 0, w.failing);
        const int side = stepopti_fill_mask_buckets(m.get(), f.tris.data(), f.lower.data(), f.upper.data(), f.n(), r);
        alloc_fault_arm(0);
        EXPECT_EQ(side, w.side) << w.failing;
        if (side > 0) expect_same_mask(m.get(), oracle.get(), "coarser buckets");
    }
    struct method_row {
        int failing;
        int method;
    };
    for (const method_row& w : {method_row{0, stepopti_mask_by_buckets}, method_row{6, stepopti_mask_by_trees},
                                method_row{1000000, stepopti_mask_by_brute_force}}) {
        levelmask_owner m = mask_fixture::mask();
        alloc_fault_arm(w.failing > 0 ? 1 : 0, w.failing);
        const int method = stepopti_fill_mask(m.get(), f.tris.data(), f.lower.data(), f.upper.data(), f.n(), r);
        alloc_fault_arm(0);
        EXPECT_EQ(method, w.method) << w.failing;
        expect_same_mask(m.get(), oracle.get(), "fallback");
    }
    EXPECT_EQ(stepopti_fill_mask(nullptr, f.tris.data(), f.lower.data(), f.upper.data(), f.n(), r), -1);
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// A flat square plateau of two triangles at height zp, with a flat cutter of radius 2; the
// levels run from 10 down to 0 in steps of 2.
struct StepOptiRun : ::testing::Test {
    testkit::scratch_dir dir;
    zfin_settings saved = *zfin_settings_get();
    zfin_settings s = *zfin_settings_get();
    tool_shape tool{};
    model m{};
    trilist_owner flat{trilist_new(4)};
    zlevels_owner levels{zlevels_new(32, 10.0, 0.0)};
    planes_owner planes_;
    dbl_list* planes_list() { return planes_.l; }

    void SetUp() override {
        (void)workdir_set(dir.path().c_str());  // the block file's temporary file goes here
        tool.type = 2;
        tool.radius = 2.0;
        (void)model_init(&m, model_kind_triangles);
        m.tool = &tool;
        s.plane_factor = 0.5;
        s.grid_factor = 0.25;
        s.precision = 0.01;
        ASSERT_EQ(zlevels_fill_step_raw(levels.get(), 2.0), 1);
    }
    void TearDown() override { *zfin_settings_get() = saved; }
    void plateau(double x0, double y0, double x1, double y1, double z) {
        ASSERT_GE(trilist_append(flat.get(), tri3{{vec3{x0, y0, z}, vec3{x1, y0, z}, vec3{x1, y1, z}}}), 0);
        ASSERT_GE(trilist_append(flat.get(), tri3{{vec3{x0, y0, z}, vec3{x1, y1, z}, vec3{x0, y1, z}}}), 0);
        ASSERT_GE(dbl_list_push(planes_list(), z), 0);
    }
    bool has_level(double z) const {
        for (int k = 0; k < levels->count; ++k)
            if (std::fabs(levels->z[k] - z) < 1e-9) return true;
        return false;
    }
    int run(kont2d_contour* boundary) {
        stepopti_record rec{&m, &s, levels.get(), boundary};
        return stepopti_zfin(&rec, flat.get(), planes_list(), "zfinopstbnd.bnd");
    }
};

TEST_F(StepOptiRun, PlateauAddsItsLevelAndBlocksAroundIt) {
    plateau(0, 0, 10, 10, 5.0);
    plateau(20, 0, 30, 10, 3.0);
    const int before = levels->count;
    ASSERT_EQ(run(nullptr), 1);
    EXPECT_EQ(levels->count, before + 2);
    EXPECT_TRUE(has_level(5.0));
    EXPECT_TRUE(has_level(3.0));
    kont2d_owner back{kont2d_read_bnd("zfinopstbnd.bnd", 1, 1)};
    ASSERT_NE(back, nullptr);
    bool at5 = false, at3 = false;
    for (const kont2d_contour* k = back.get(); k != nullptr; k = k->next) {
        if (std::fabs(k->z - 5.0) < 1e-9) {
            at5 = true;
            // The block bounds the plateau widened by at most the reduced radius plus a cell.
            EXPECT_GE(k->xmin, -3.0 - 1e-6);
            EXPECT_LE(k->xmax, 13.0 + 1e-6);
            EXPECT_LE(k->xmin, 0.0 + 1e-6);
            EXPECT_GE(k->xmax, 10.0 - 1e-6);
        }
        at3 = at3 || std::fabs(k->z - 3.0) < 1e-9;
    }
    EXPECT_TRUE(at5);
    EXPECT_TRUE(at3);
}

TEST_F(StepOptiRun, PlanesOutsideTheBoundaryOrOnALevelAddNothing) {
    plateau(0, 0, 10, 10, 5.0);
    plateau(0, 0, 10, 10, 4.004);  // moves the level 4 onto it
    const int before = levels->count;
    kont2d_owner far{kont2d_rectangle(pt2{100, 100}, pt2{200, 200})};
    ASSERT_EQ(run(far.get()), 1);
    EXPECT_EQ(levels->count, before);
    EXPECT_FALSE(has_level(5.0));
    EXPECT_TRUE(has_level(4.004));
    EXPECT_LE(file_length("zfinopstbnd.bnd"), 0);
}

TEST_F(StepOptiRun, BadRecordIsRefusedAndNoPlanesAddNothing) {
    EXPECT_LT(stepopti_zfin(nullptr, flat.get(), planes_list(), "zfinopstbnd.bnd"), 0);
    const int before = levels->count;
    EXPECT_EQ(run(nullptr), 1);
    EXPECT_EQ(levels->count, before);
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// A block 10 x 10 with its top at z = 3 standing on a floor 20 x 20 at z = 0, walls vertical,
// for a ball of radius 2.5 (reduced to 0.5 for the grids).
struct StepOptiDropNet : ::testing::Test {
    testkit::scratch_dir dir;
    zfin_settings saved = *zfin_settings_get();
    tool_shape tool{};
    model m{};
    kont2d_owner boundary{kont2d_rectangle(pt2{0, 0}, pt2{20, 20})};
    zlevels_owner levels{zlevels_new(32, 12.5, 2.5)};

    static void quad(trilist* l, vec3 a, vec3 b, vec3 c, vec3 d) {
        (void)trilist_append(l, tri3{{a, b, c}});
        (void)trilist_append(l, tri3{{a, c, d}});
    }
    void SetUp() override {
        (void)workdir_set(dir.path().c_str());  // the block file's temporary file goes here
        tool.type = 1;
        tool.radius = tool.corner = 2.5;
        (void)model_init(&m, model_kind_triangles);
        m.tool = &tool;
        trilist* l = trilist_new(32);
        quad(l, {5, 5, 3}, {15, 5, 3}, {15, 15, 3}, {5, 15, 3});
        // The floor around the block, as four strips.
        quad(l, {0, 0, 0}, {20, 0, 0}, {20, 5, 0}, {0, 5, 0});
        quad(l, {0, 15, 0}, {20, 15, 0}, {20, 20, 0}, {0, 20, 0});
        quad(l, {0, 5, 0}, {5, 5, 0}, {5, 15, 0}, {0, 15, 0});
        quad(l, {15, 5, 0}, {20, 5, 0}, {20, 15, 0}, {15, 15, 0});
        quad(l, {5, 5, 0}, {15, 5, 0}, {15, 5, 3}, {5, 5, 3});
        quad(l, {15, 5, 0}, {15, 15, 0}, {15, 15, 3}, {15, 5, 3});
        quad(l, {15, 15, 0}, {5, 15, 0}, {5, 15, 3}, {15, 15, 3});
        quad(l, {5, 15, 0}, {5, 5, 0}, {5, 5, 3}, {5, 15, 3});
        ASSERT_EQ(model_take_tris(&m, l), 0);
        m.z_bottom = -100.0;
        m.z_top = 100.0;
        zfin_settings* s = zfin_settings_get();
        s->oberfl = 10.0;
        s->tief = -1.0;
        s->aufmass = 0.0;
        s->min_stepdown = 0.0;
        s->planes_only = 0;
        ASSERT_EQ(zlevels_fill_step_raw(levels.get(), 2.0), 1);  // 12.5, 10.5, ..., 2.5
    }
    void TearDown() override {
        *zfin_settings_get() = saved;
        model_free(&m);
    }
    int run() { return stepopti_dropnet_to_file(&m, nullptr, boundary.get(), levels.get(), "zfinopstbnd.bnd"); }
    bool has_level(double z) const {
        for (int k = 0; k < levels->count; ++k)
            if (std::fabs(levels->z[k] - z) < 0.01) return true;
        return false;
    }
    // The "**BND" numbers and block heights of the step boundary file.
    static std::vector<std::pair<int, double>> blocks() {
        std::vector<std::pair<int, double>> out;
        std::FILE* f = std::fopen("zfinopstbnd.bnd", "r");
        if (f == nullptr) return out;
        char line[256];
        bool want_z = false;
        while (std::fgets(line, sizeof line, f) != nullptr) {
            int n = 0;
            double x = 0, y = 0, z = 0;
            if (std::sscanf(line, "**BND %d **WZ", &n) == 1) {
                out.emplace_back(n, 0.0);
                want_z = true;
            } else if (want_z && std::sscanf(line, "X%lf Y%lf Z%lf", &x, &y, &z) == 3) {
                out.back().second = z;
                want_z = false;
            }
        }
        std::fclose(f);
        return out;
    }
};

TEST_F(StepOptiDropNet, FlatTopAndFloorGiveBlocksAndLevels) {
    ASSERT_EQ(run(), 1);
    const auto b = blocks();
    ASSERT_FALSE(b.empty());
    // Block numbers count on over the calls of the process: consecutive from the first.
    const int first = b.front().first;
    EXPECT_GE(first, 1);
    bool top = false;
    for (std::size_t i = 0; i < b.size(); ++i) {
        EXPECT_EQ(b[i].first, first + static_cast<int>(i));
        // Block heights are tool-centre heights, the top at 3 + 2.5 (the local list's merging
        // insert lifts its levels by its merge tolerance). The floor at 0 + 2.5 lies on the
        // bottom level and writes nothing.
        EXPECT_NEAR(b[i].second, 5.5, 0.01);
        top = top || std::fabs(b[i].second - 5.5) < 0.01;
    }
    EXPECT_TRUE(top);
    EXPECT_TRUE(has_level(5.5));
    // The top's block surrounds the block's top face.
    kont2d_owner back{kont2d_read_bnd("zfinopstbnd.bnd", 1, 1)};
    ASSERT_NE(back, nullptr);
    bool covers = false;
    for (const kont2d_contour* k = back.get(); k != nullptr; k = k->next)
        if (std::fabs(k->z - 5.5) < 0.01 && k->xmin < 6 && k->xmax > 14 && k->ymin < 6 && k->ymax > 14 &&
            k->xmin > 3 && k->xmax < 17)
            covers = true;
    EXPECT_TRUE(covers);
    // A second call numbers on (planes_only: the top is now a level).
    const int last = b.back().first;
    zfin_settings_get()->planes_only = 1;
    ASSERT_EQ(run(), 1);
    const auto b2 = blocks();
    ASSERT_GT(b2.size(), b.size());
    EXPECT_EQ(b2[b.size()].first, last + 1);
}

TEST_F(StepOptiDropNet, HeightOnAnExistingLevelIsWrittenOnlyWithPlanesOnly) {
    ASSERT_GE(zlevels_insert_raw(levels.get(), 5.5, 0.0, 0), 0);
    for (int planes_only : {0, 1}) {
        std::remove("zfinopstbnd.bnd");
        zfin_settings_get()->planes_only = static_cast<std::int16_t>(planes_only);
        ASSERT_EQ(run(), 1);
        bool top = false;
        for (const auto& [n, z] : blocks()) top = top || std::fabs(z - 5.5) < 0.01;
        EXPECT_EQ(top, planes_only == 1) << "planes_only " << planes_only;
    }
}

// The Z-level driver leaves the model's contact window unset (both heights 0): the grids
// still see the whole part, so the block top gives its block and level as with a window set
// round the part; the caller's model keeps its window.
TEST_F(StepOptiDropNet, UnsetContactWindowStillSeesThePart) {
    struct window_case {
        const char* name;
        double bottom, top;
    };
    for (const window_case& c : {window_case{"set round the part", -100.0, 100.0}, window_case{"unset", 0.0, 0.0},
                                 window_case{"empty at the block top", 3.0, 3.0}}) {
        std::remove("zfinopstbnd.bnd");
        zlevels_owner fresh{zlevels_new(32, 12.5, 2.5)};
        ASSERT_EQ(zlevels_fill_step_raw(fresh.get(), 2.0), 1);
        levels = std::move(fresh);
        m.z_bottom = c.bottom;
        m.z_top = c.top;
        ASSERT_EQ(run(), 1) << c.name;
        bool top = false;
        for (const auto& [n, z] : blocks()) top = top || std::fabs(z - 5.5) < 0.01;
        EXPECT_TRUE(top) << c.name;
        EXPECT_TRUE(has_level(5.5)) << c.name;
        EXPECT_EQ(m.z_bottom, c.bottom) << c.name;
        EXPECT_EQ(m.z_top, c.top) << c.name;
    }
}

TEST_F(StepOptiDropNet, PathLongerThanTheBufferIsRefused) {
    const std::string name(stepopti_path_size, 'a');
    EXPECT_LT(stepopti_dropnet_to_file(&m, nullptr, boundary.get(), levels.get(), name.c_str()), 0);
    EXPECT_LT(stepopti_dropnet_to_file(&m, nullptr, nullptr, levels.get(), "zfinopstbnd.bnd"), 0);
}

}  // namespace
}  // namespace tarnwick
