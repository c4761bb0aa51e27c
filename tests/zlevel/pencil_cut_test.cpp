// Pencil cut control: the grid size law, the retry sequence with its alternation and its
// outcomes after fifteen failures, and a job on a box boss without a boundary file (the box
// grown by 3.111 tool radii): a level through the boss gives one closed contour one radius
// from the box, a level above the model no contour; the same with the model's contact window
// unset or empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>

#include "contact/dropnet.h"
#include "curves/pkont3d.h"
#include "cycle/base/zfin_settings.h"
#include "geom/kont2d.h"
#include "geom/tlist.h"
#include "models/model.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"
#include "zlevel/rough/pencil_cut.h"
#include "zlevel/rough/rough_setup.h"
#include "zlevel/rough/zflatbnd.h"

namespace tarnwick {
namespace {

struct grid_case {
    std::string name;
    double width;
    double step;
    double factor;
    double x_step;
    int columns;
};

void PrintTo(const grid_case& c, std::ostream* os) { *os << c.name; }

class ZcutGridSize : public testing::TestWithParam<grid_case> {};

TEST_P(ZcutGridSize, OneCellBeforeTheBoxAndTwoAfter) {
    const grid_case& c = GetParam();
    kont2d_owner box(kont2d_rectangle(pt2{-2, 1}, pt2{-2 + c.width, 4}));
    std::int32_t rows = 0, columns = 0;
    double ys = 0, xs = 0, origin[2] = {0, 0};
    ASSERT_EQ(zcut_grid_size(c.step, c.factor, &rows, &columns, &ys, &xs, origin, box.get()), 1);
    EXPECT_NEAR(xs, c.x_step, 1e-12);
    EXPECT_EQ(columns, c.columns);
    EXPECT_NEAR(origin[0], -2 + 0.025 - xs, 1e-12);
    EXPECT_NEAR(origin[1], 1 + 0.025 - ys, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZcutGridSize,
                         testing::Values(grid_case{"StepTwo", 10.05, 2, 0, 2, 8},
                                         grid_case{"FactorApplies", 10.05, 4, 0.5, 2, 8},
                                         grid_case{"StepShrinksToFit", 10.05, 3, 0, 2.5, 7},
                                         grid_case{"DegenerateWidth", 0.05, 2, 0, 2, 3}),
                         [](const testing::TestParamInfo<grid_case>& i) { return i.param.name; });

TEST(ZcutGridSize, ZeroStepIsRefused) {
    kont2d_owner box(kont2d_rectangle(pt2{0, 0}, pt2{10, 10}));
    std::int32_t rows = 0, columns = 0;
    double ys = 0, xs = 0, origin[2] = {0, 0};
    EXPECT_LT(zcut_grid_size(0, 0, &rows, &columns, &ys, &xs, origin, box.get()), 0);
}

struct retry_case {
    std::string name;
    int code;
    int outcome;
};

void PrintTo(const retry_case& c, std::ostream* os) { *os << c.name; }

class ZcutRetry : public testing::TestWithParam<retry_case> {};

// Fourteen retries at heights moved by a growing offset, alternately (by the never-reset
// counter's parity) down and up, each halving the step; the fifteenth failure gives the
// outcome; a success afterwards clears the retry count.
TEST_P(ZcutRetry, FifteenFailures) {
    const double z = 7;
    zcut_retry_state s{GetParam().code, 1, z, 0.01, 0};
    const long long start = zcut_alternation();
    double offset = 0;
    double expected = z;
    for (int k = 1; k <= 14; ++k) {
        ASSERT_EQ(zcut_retry(&s), zcut_try_again) << k;
        offset += 0.001;
        expected += (start + k) % 2 == 0 ? offset : -offset;
        EXPECT_NEAR(s.height, expected, 1e-12) << k;
        EXPECT_NEAR(s.step, 0.01 / std::pow(2.0, k), 1e-15);
        EXPECT_EQ(s.a, 1);
        EXPECT_EQ(zcut_retry_count(), k);
        s.a = GetParam().code;
    }
    EXPECT_EQ(zcut_retry(&s), GetParam().outcome);
    EXPECT_EQ(zcut_alternation(), start + 14);
    s.a = 1;
    EXPECT_EQ(zcut_retry(&s), 1);
    EXPECT_EQ(zcut_retry_count(), 0);
    EXPECT_EQ(zcut_retry_offset(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZcutRetry,
                         testing::Values(retry_case{"NoPath", -5, -5}, retry_case{"Rough", -43, -43},
                                         retry_case{"NoProgress", -30, -1000}, retry_case{"Crossing", -45, -1000}),
                         [](const testing::TestParamInfo<retry_case>& i) { return i.param.name; });

TEST(ZcutRetry, FromAFreshCounterTheTriesAlternateDownThenUp) {
    // In a process of its own (one test per process) the counter starts at 0.
    if (zcut_alternation() != 0) GTEST_SKIP() << "the alternation counter ran before in this process";
    zcut_retry_state s{-30, 1, 0, 0.01, 0};
    const double expected[4] = {-0.001, 0.001, -0.002, 0.002};
    for (double e : expected) {
        ASSERT_EQ(zcut_retry(&s), zcut_try_again);
        EXPECT_NEAR(s.height, e, 1e-12);
        s.a = -30;
    }
}

TEST(ZcutRetry, FailureAndCancelPassThrough) {
    zcut_retry_state s{1, -1, 0, 0.01, 0};
    EXPECT_EQ(zcut_retry(&s), -1);
    s = zcut_retry_state{-2, 1, 0, 0.01, 0};
    EXPECT_EQ(zcut_retry(&s), -2);
    s = zcut_retry_state{0, -7, 0, 0.01, 0};
    EXPECT_EQ(zcut_retry(&s), -1000);
    s = zcut_retry_state{0, 1, 0, 0.01, 0};
    EXPECT_EQ(zcut_retry(&s), 1);
}

std::vector<tri3> box_boss(double x0, double y0, double x1, double y1, double h) {
    std::vector<tri3> t;
    const auto quad = [&](vec3 a, vec3 b, vec3 c, vec3 d) {
        t.push_back(tri3{{a, b, c}});
        t.push_back(tri3{{a, c, d}});
    };
    quad({x0, y0, h}, {x1, y0, h}, {x1, y1, h}, {x0, y1, h});
    quad({x0, y0, 0}, {x1, y0, 0}, {x1, y0, h}, {x0, y0, h});
    quad({x1, y0, 0}, {x1, y1, 0}, {x1, y1, h}, {x1, y0, h});
    quad({x1, y1, 0}, {x0, y1, 0}, {x0, y1, h}, {x1, y1, h});
    quad({x0, y1, 0}, {x0, y0, 0}, {x0, y0, h}, {x0, y1, h});
    return t;
}

double box_distance(double x, double y) {
    const double dx = std::max({-x, x - 10, 0.0}), dy = std::max({-y, y - 10, 0.0});
    return std::hypot(dx, dy);
}

class ZcutJob : public testing::Test {
protected:
    void SetUp() override {
        zfin_settings* st = zfin_settings_get();
        saved_ = *st;
        st->boundary[0] = '\0';
        st->frradius = 2;
        st->grid_factor = 0.25;
        st->precision = 0.01;
        st->step_max = 10;
        st->accept_undercut = 0;
        st->stock_undercut = 0;
        (void)std::snprintf(st->tmp_dir.data(), st->tmp_dir.size(), "%s", ".");
        copy_tool_ = testkit::make_tool(tool_type_ball, 2, 2);
        (void)model_init(&copy_, model_kind_triangles);
        copy_.tool = &copy_tool_;
    }
    void TearDown() override {
        zcut_free(&job_, &copy_);
        *zfin_settings_get() = saved_;
    }
    testkit::scratch_dir dir_;
    zfin_settings saved_{};
    tool_shape copy_tool_{};
    model copy_{};
    zcut_job job_{};
};

TEST_F(ZcutJob, BossLevelGivesOneContourAtTheRadius) {
    testkit::mesh_model mm(box_boss(0, 0, 10, 10, 10), testkit::make_tool(tool_type_ball, 2, 2));
    ASSERT_TRUE(mm.ok);
    ASSERT_EQ(zcut_control(&job_, &copy_, &mm.m), 0);
    // Without *BOUNDARY the job works in the model box grown by 3.111 radii.
    ASSERT_NE(job_.boundary, nullptr);
    EXPECT_NEAR(job_.boundary->xmin, -3.111 * 2, 1e-9);
    EXPECT_NEAR(job_.boundary->ymax, 10 + 3.111 * 2, 1e-9);
    ASSERT_NE(zcut_dropnet(), nullptr);
    EXPECT_EQ(zcut_dropnet()->column_spacing, zcut_dropnet()->row_spacing);

    ASSERT_EQ(zcut_finish(&job_, &copy_, 5.0), 0);
    ASSERT_EQ(job_.starts->count, 1);
    const pkont3d* pk = job_.contour;
    ASSERT_GT(pk->count, 20);
    for (int i = 0; i < pk->count; ++i) {
        const seg3& s = pk->segments[i];
        EXPECT_NEAR(box_distance(s.x2, s.y2), 2.0, 2e-3) << i;
        EXPECT_NEAR(s.z2, 5.0, 0.02);
    }
    EXPECT_NEAR(pk->segments[0].x1, pk->segments[pk->count - 1].x2, 1e-3);

    // Above the model no node is blocked: no start hatch leads towards the model and the level
    // stays empty.
    ASSERT_EQ(zcut_finish(&job_, &copy_, 20.0), 0);
    EXPECT_EQ(job_.contour->count, 0);
}

// A block 20 x 20 x 10 with a square pocket 10 x 10 down to z 2: at z 5 one contour runs round
// the block and one inside the pocket, each one radius from the walls it follows.
TEST_F(ZcutJob, PocketBlockGivesOuterAndInnerContours) {
    testkit::mesh_model mm(testkit::square_pocket_block(), testkit::make_tool(tool_type_ball, 2, 2));
    ASSERT_TRUE(mm.ok);
    ASSERT_EQ(zcut_control(&job_, &copy_, &mm.m), 0);
    ASSERT_EQ(zcut_finish(&job_, &copy_, 5.0), 0);
    ASSERT_EQ(job_.starts->count, 2);
    const pkont3d* pk = job_.contour;
    int inner = 0, outer = 0;
    for (int i = 0; i < pk->count; ++i) {
        const double x = pk->segments[i].x2, y = pk->segments[i].y2;
        const bool in_pocket = x > 5 && x < 15 && y > 5 && y < 15;
        const double d = in_pocket ? std::min({x - 5, 15 - x, y - 5, 15 - y})
                                   : std::hypot(std::max({-x, x - 20, 0.0}), std::max({-y, y - 20, 0.0}));
        EXPECT_NEAR(d, 2.0, 2e-3) << i;
        (in_pocket ? inner : outer) += 1;
    }
    EXPECT_GT(inner, 4);
    EXPECT_GT(outer, 20);
}

// The Z-level driver leaves the contact window of its model unset (both heights 0), and the
// slope mode hands such a model over. The drop-height grid must still see the whole boss, also
// when it stands below z 0 or the window is empty at its top: the node over the boss gets the
// boss top as its height, and a level half way up gives the contour one radius from the box.
TEST_F(ZcutJob, UnsetContactWindowStillGivesHeights) {
    struct window_case {
        const char* name;
        double bottom, top, lift;
    };
    for (const window_case& c : {window_case{"set round the part", -1000, 1000, 0}, window_case{"unset", 0, 0, 0},
                                 window_case{"unset, boss below zero", 0, 0, -30},
                                 window_case{"empty at the boss top", 10, 10, 0}}) {
        SCOPED_TRACE(c.name);
        std::vector<tri3> boss = box_boss(0, 0, 10, 10, 10);
        for (tri3& t : boss)
            for (vec3& v : t.v) v.z += c.lift;
        testkit::mesh_model mm(boss, testkit::make_tool(tool_type_ball, 2, 2));
        ASSERT_TRUE(mm.ok);
        mm.m.z_bottom = c.bottom;
        mm.m.z_top = c.top;
        ASSERT_EQ(zcut_control(&job_, &copy_, &mm.m), 0);
        const DropNet* net = zcut_dropnet();
        ASSERT_NE(net, nullptr);
        const auto i = static_cast<std::int32_t>(std::lround((5.0 - net->y0) / net->row_spacing));
        const auto j = static_cast<std::int32_t>(std::lround((5.0 - net->x0) / net->column_spacing));
        EXPECT_EQ(net->state[i][j], 1);
        EXPECT_NEAR(net->height[i][j], 10 + c.lift, 1e-3);

        ASSERT_EQ(zcut_finish(&job_, &copy_, 5.0 + c.lift), 0);
        const pkont3d* pk = job_.contour;
        ASSERT_GT(pk->count, 20);
        for (int k = 0; k < pk->count; ++k)
            EXPECT_NEAR(box_distance(pk->segments[k].x2, pk->segments[k].y2), 2.0, 2e-3) << k;
        // the caller's model keeps its window
        EXPECT_EQ(mm.m.z_bottom, c.bottom);
        EXPECT_EQ(mm.m.z_top, c.top);
        zcut_free(&job_, &copy_);
        (void)model_init(&copy_, model_kind_triangles);
        copy_.tool = &copy_tool_;
    }
}

// The slope mode's pencil sections over the Z-level model: with its window unset as the
// driver leaves it, both section heights (z 5, as the settings below put them) still give the
// contour round the boss, as with a window set round the part.
TEST_F(ZcutJob, SlopeSectionsOverAModelWithItsWindowUnset) {
    zfin_settings* st = zfin_settings_get();
    st->aufmass = 0;
    st->oberfl = 3;  // corner 2 + 3
    st->tief = 4;    // 4 - 1 + corner 2
    st->vertzustel = 1;
    for (const double top : {1000.0, 0.0}) {
        SCOPED_TRACE(top);
        testkit::mesh_model mm(box_boss(0, 0, 10, 10, 10), testkit::make_tool(tool_type_ball, 2, 2));
        ASSERT_TRUE(mm.ok);
        mm.m.z_bottom = 0;
        mm.m.z_top = top;
        const std::string file = dir_.path() + "/sections" + std::to_string(static_cast<int>(top)) + ".bnd";
        ASSERT_EQ(slope_pencil_sections_bnd(&mm.m, file.c_str()), 1);
        const std::string text = testkit::read_file(file);
        int blocks = 0, points = 0;
        for (std::size_t at = text.find("**BND"); at != std::string::npos; at = text.find("**BND", at + 1)) ++blocks;
        EXPECT_EQ(blocks, 2) << text;
        for (std::size_t at = text.find('X'); at != std::string::npos; at = text.find("\nX", at + 1)) {
            if (text[at] == '\n') ++at;
            double x = 0, y = 0;
            ASSERT_EQ(std::sscanf(text.c_str() + at, "X%lf Y%lf", &x, &y), 2);
            EXPECT_NEAR(box_distance(x, y), 2.0, 5e-3) << x << " " << y;
            ++points;
        }
        EXPECT_GT(points, 8);
    }
}

TEST_F(ZcutJob, UnreadableBoundaryFileIsReported) {
    testkit::mesh_model mm(box_boss(0, 0, 10, 10, 10), testkit::make_tool(tool_type_ball, 2, 2));
    ASSERT_TRUE(mm.ok);
    (void)std::snprintf(zfin_settings_get()->boundary.data(), zfin_text_size, "%s", "missing.bnd");
    EXPECT_EQ(zcut_control(&job_, &copy_, &mm.m), -3);
    EXPECT_EQ(job_.contour, nullptr);  // released
    EXPECT_EQ(zcut_dropnet(), nullptr);
}

}  // namespace
}  // namespace tarnwick
