// The Z-level control: the range set-up with its settings changes, the allowance raise of the
// collision tolerance undone after each run, the retry sequence of failed closed-path
// attempts, the level groups of step boundaries, the level contour file written from a
// profile, the ordering mode, and whole runs that end with the timing lines on standard error.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cycle/base/error.h"
#include "cycle/base/messages.h"
#include "cycle/base/zfin_settings.h"
#include "geom/link_params.h"
#include "geom/plist.h"
#include "geom/trilist.h"
#include "models/model.h"
#include "models/model_tris.h"
#include "testkit/bnd_text.h"
#include "testkit/nc_recorder.h"
#include "testkit/shapes.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"
#include "zlevel/zfin_control.h"
#include "zlevel/zlevel_loop.h"
#include "zlevel/zlevel_paths.h"
#include "zlevel/zorder.h"

namespace tarnwick {
namespace {

struct ZfinControl : ::testing::Test {
    zfin_settings saved = *zfin_settings_get();
    testkit::scratch_dir dir;
    void TearDown() override { *zfin_settings_get() = saved; }
};

TEST_F(ZfinControl, RangeAndStep) {
    struct {
        const char* name;
        double oberfl, tief, aufmass, vertzustel;
        int zustell_art;
        double top, bottom, step;
    } rows[] = {
        {"step clamped to the range", 10, 8, 0, 5, 1, 10, 8, 2},
        {"allowance lowers the bottom", 10, 2, 0.5, 1, 1, 10, 1.5, 1},
        {"scallop mode raises the top", 10, 8, 0, 1, 2, 10.99, 8, 1},
    };
    for (const auto& r : rows) {
        zfin_settings& s = *zfin_settings_get();
        s = saved;
        s.oberfl = r.oberfl;
        s.tief = r.tief;
        s.aufmass = r.aufmass;
        s.vertzustel = r.vertzustel;
        s.zustell_art = static_cast<std::int16_t>(r.zustell_art);
        (void)zfin_prepare_range(&s);
        EXPECT_DOUBLE_EQ(zfin_range_top, r.top) << r.name;
        EXPECT_DOUBLE_EQ(zfin_range_bottom, r.bottom) << r.name;
        EXPECT_DOUBLE_EQ(zfin_level_step, r.step) << r.name;
        EXPECT_DOUBLE_EQ(s.vertzustel, r.step) << r.name;
    }
}

TEST_F(ZfinControl, AllowanceRaisesToleranceForOneRunOnly) {
    zfin_settings& s = *zfin_settings_get();
    s.aufmass = 0.4;
    s.coll_tolerance = 0.1;
    const double restore = zfin_prepare_range(&s);
    EXPECT_NEAR(s.coll_tolerance, 0.2, 1e-12);
    EXPECT_DOUBLE_EQ(restore, 0.1);
    s.coll_tolerance = 0.1;
    s.accept_undercut = 1;
    s.step_strategy = 1;
    s.zplanes = 0;
    s.finish_pass = 2;
    s.step_mode = 2;
    (void)zfin_prepare_range(&s);
    EXPECT_EQ(s.step_strategy, 0);
    EXPECT_EQ(s.step_mode, 0);
    // Two whole runs (here ending at a missing boundary file) start from 0.1 each time.
    s = saved;
    s.aufmass = 0.4;
    s.coll_tolerance = 0.1;
    std::snprintf(s.boundary.data(), s.boundary.size(), "%s", "missing.bnd");
    tool_shape tool{};
    tool.type = 1;
    tool.radius = tool.corner = 2.0;
    model m{};
    (void)model_init(&m, 3);
    m.tool = &tool;
    link_params lp{};
    for (int run = 0; run < 2; ++run) {
        testing::internal::CaptureStderr();
        EXPECT_LT(zfin_control(&lp, &m), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("stopcode: "), std::string::npos) << err;
        EXPECT_NE(err.find("Fertig\n"), std::string::npos);
        EXPECT_LT(err.find("stopcode: "), err.find("geszeit: "));
        EXPECT_DOUBLE_EQ(s.coll_tolerance, 0.1) << run;
    }
    model_free(&m);
}

TEST_F(ZfinControl, RetrySequence) {
    zfin_settings_get()->step_mode = 0;
    // Fourteen retries move the height by growing shifts that alternate with the module-wide
    // counter, halving the precision each time; the fifteenth failure gives up.
    for (int first_status : {-30, zfin_err_finish, zfin_err_incomplete}) {
        zfin_attempt a{first_status, 1, 5.0, 0, 0.01, 0};
        double prev_z = 5.0;
        for (int k = 1; k <= zfin_retry_max; ++k) {
            const long before = zfin_retry_count();
            ASSERT_EQ(zfin_retry_state(&a), zfin_retry_again);
            EXPECT_EQ(zfin_retry_count(), before + 1);
            const double sign = (before + 1) % 2 != 0 ? -1.0 : 1.0;
            EXPECT_NEAR(a.z - prev_z, sign * 0.001 * k, 1e-12) << k;
            prev_z = a.z;
            EXPECT_EQ(a.retries, k);
            EXPECT_NEAR(a.precision, 0.01 / std::pow(2.0, k), 1e-15);
            EXPECT_EQ(a.status, 1);
            a.status = first_status;
        }
        const int want = first_status == -30 ? zfin_err_compute : first_status;
        EXPECT_EQ(zfin_retry_state(&a), want) << first_status;
        // Until a success resets the count, a further failure gives up at once.
        zfin_attempt again{first_status, 1, 3.0, 0, 0.01, 0};
        EXPECT_EQ(zfin_retry_state(&again), want);
        EXPECT_DOUBLE_EQ(again.z, 3.0);
        zfin_attempt ok{1, 1, 3.0, 0, 0.01, 0};
        EXPECT_EQ(zfin_retry_state(&ok), 1);
    }
    struct {
        int status, status2, want;
    } rows[] = {{1, 1, 1}, {0, 1, 1}, {1, -7, zfin_err_compute}, {-1, 1, -1}, {1, -1, -1},
                {-2, 1, -2}, {1, -2, -2}};
    for (const auto& r : rows) {
        zfin_attempt a{r.status, r.status2, 5.0, 0, 0.01, 0};
        EXPECT_EQ(zfin_retry_state(&a), r.want) << r.status << " " << r.status2;
    }
    // A success resets the shift: the next failure moves by the first step again; step mode
    // 2 steps by 0.005.
    zfin_settings_get()->step_mode = 2;
    zfin_attempt a{-30, 1, 5.0, 0, 0.01, 0};
    ASSERT_EQ(zfin_retry_state(&a), zfin_retry_again);
    EXPECT_NEAR(std::fabs(a.z - 5.0), 0.005, 1e-12);
}

TEST_F(ZfinControl, LevelGroupOfStepBoundaries) {
    kont2d_contour* a = testkit::polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    kont2d_contour* b = testkit::polygon({{20, 0}, {30, 0}, {30, 10}, {20, 10}});
    kont2d_contour* c = testkit::polygon({{0, 0}, {5, 0}, {5, 5}, {0, 5}});
    a->z = 5.005;
    b->z = 4.996;
    c->z = 3.0;
    kont2d_owner steps{testkit::link_set({a, b, c})};
    kont2d_owner c0{testkit::polygon({{0, 0}, {40, 0}, {40, 40}, {0, 40}})};
    struct {
        double z;
        int tag;
        std::vector<kont2d_contour*> want;
    } rows[] = {{5.0, 0, {a, b}}, {5.0, 1, {a, b}}, {3.0, 2, {c}}, {4.0, 0, {c0.get()}},
                {4.0, 1, {}}};
    for (const auto& r : rows)
        EXPECT_EQ(zfin_level_group(steps.get(), c0.get(), r.z, r.tag), r.want) << r.z << r.tag;
    EXPECT_EQ(zfin_level_group(nullptr, c0.get(), 4.0, 0),
              std::vector<kont2d_contour*>{c0.get()});
}

// Two closed square paths in one profile, as the closed-path pass leaves them.
void add_square_path(pkont3d* pk, int_list* starts, double x0, double side, double z) {
    (void)int_list_push(starts, pk->count);
    const double xs[5] = {x0, x0 + side, x0 + side, x0, x0};
    const double ys[5] = {0, 0, side, side, 0};
    for (int i = 0; i < 4; ++i)
        (void)pkont3d_add(pk, {xs[i], ys[i], z, xs[i + 1], ys[i + 1], z}, {xs[i + 1], ys[i + 1], z},
                          1, 1);
}

TEST_F(ZfinControl, LevelPathsGoToTheContourFile) {
    pkont3d_owner pk{pkont3d_new(16)};
    int_list_owner starts{int_list_new(4)};
    add_square_path(pk.get(), starts.get(), 0, 10, 4.0);
    add_square_path(pk.get(), starts.get(), 20, 5, 4.0);
    zpath_owner work{zpath_new(10)};
    zpath_list_owner copies{zpath_list_new(4)};
    zpath_list_owner undercut{zpath_list_new(4)};
    bool undercut_ok = true;
    ASSERT_EQ(zfin_write_level_paths(pk.get(), starts.get(), 4.001, false, "tmp.zpa", work.get(),
                                     copies.get(), undercut.get(), &undercut_ok),
              1);
    ASSERT_EQ(zfin_write_level_paths(pk.get(), starts.get(), 2.001, true, "tmp.zpa", work.get(),
                                     nullptr, nullptr, nullptr),
              1);
    EXPECT_EQ(copies->count, 2);
    EXPECT_EQ(undercut->count, 2);
    zpath_list_owner back{zpath_list_read_file("tmp.zpa")};
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->count, 4);
    const double want_z[4] = {4.001, 4.001, 2.001, 2.001};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(back->items[i].z, want_z[i]) << i;
        EXPECT_EQ((back->items[i].flags & zpath_flag_secondary_bound) != 0, i >= 2) << i;
        EXPECT_EQ(back->items[i].count, 4) << i;
    }
    EXPECT_NEAR(std::fabs(back->items[0].area), 100.0, 1e-6);
    EXPECT_NEAR(std::fabs(back->items[1].area), 25.0, 1e-6);
}

TEST_F(ZfinControl, OrderingModeOfSettings) {
    struct {
        int step_strategy, boss, want;
    } rows[] = {{1, 1, 6}, {1, 0, 2}, {0, 1, 17}, {0, 0, 17}};
    for (const auto& r : rows) {
        zfin_settings s = saved;
        s.step_strategy = static_cast<std::int16_t>(r.step_strategy);
        s.pocket_sort_boss = static_cast<std::int16_t>(r.boss);
        EXPECT_EQ(zfin_order_mode(&s), r.want) << r.step_strategy << r.boss;
    }
}

TEST_F(ZfinControl, CorruptBoundaryEndsTheRunWithTimingLines) {
    testkit::write_file("bad.bnd", "this is no boundary\n");
    zfin_settings& s = *zfin_settings_get();
    std::snprintf(s.boundary.data(), s.boundary.size(), "%s", "bad.bnd");
    tool_shape tool{};
    tool.type = 1;
    tool.radius = tool.corner = 2.0;
    model m{};
    (void)model_init(&m, 3);
    m.tool = &tool;
    link_params lp{};
    testing::internal::CaptureStderr();
    const int r = zfin_control(&lp, &m);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LT(r, 0);
    EXPECT_EQ(err.rfind("stopcode: " + std::to_string(r) + "\n", 0), 0u) << err;
    model_free(&m);
}

// Whole runs over a pyramid (height 8, ball radius 2, levels at step 2). Without a boundary
// file the area is the model box widened by 3.111 tool radii; a safety plane below the top is
// only a warning; every run ends with the job end and the timing lines; the grid factor that
// a many-sided boundary limits is restored after the pass.
struct run_case {
    const char* name;
    std::string boundary;  // boundary file text, or empty
    int step_mode;
    int zustell_art;
    int grdraw;
    int levels;  // "Level" messages, -1 for at least 4
};

TEST_F(ZfinControl, WholeRunsOverThePyramid) {
    const std::vector<run_case> cases{
        {"model box", "", 0, 1, 1, 4},
        {"pentagon boundary", testkit::bnd_block(1, {{-12, -12}, {12, -12}, {14, 0}, {12, 12}, {-12, 12}}),
         0, 1, 1, 4},
        {"step mode 2", "", 2, 1, 1, 4},
        {"step mode 3 fills no constant-step levels", "", 3, 1, 1, 0},
        {"scallop step-down", "", 0, 2, 1, -1},
        {"level computation skipped", "", 0, 1, 8, 0},
    };
    for (const run_case& rc : cases) {
        tool_shape tool{};
        tool.type = 1;
        tool.radius = tool.corner = 2.0;
        model m{};
        (void)model_init(&m, 3);
        trilist* tris = trilist_new(64);
        for (const tri3& t : testkit::pyramid(8.0)) (void)trilist_append(tris, t);
        ASSERT_EQ(model_take_tris(&m, tris), 0);
        m.tool = &tool;
        zfin_settings& s = *zfin_settings_get();
        s = saved;
        s.boundary[0] = '\0';
        if (!rc.boundary.empty()) {
            testkit::write_file("area.bnd", rc.boundary);
            std::snprintf(s.boundary.data(), s.boundary.size(), "%s", "area.bnd");
        }
        s.oberfl = 8.0;
        s.tief = 0.0;
        s.vertzustel = 2.0;
        s.frradius = 2.0;
        s.grid_factor = 0.5;
        s.step_mode = static_cast<std::int16_t>(rc.step_mode);
        s.zustell_art = static_cast<std::int16_t>(rc.zustell_art);
        s.grdraw = static_cast<std::int16_t>(rc.grdraw);
        link_params lp{};
        lp.clearance_height = 5.0;  // below the top: message 316, the run goes on
        testkit::nc_recorder rec;
        testing::internal::CaptureStderr();
        const int r = zfin_control(&lp, &m);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r, 0) << rc.name << err;
        EXPECT_EQ(err.rfind("stopcode: 0\ntmppathzeit: ", 0), 0u) << rc.name << err;
        EXPECT_NE(err.find("Fertig\n"), std::string::npos) << rc.name;
        EXPECT_EQ(rec.count("msg 316,"), 1) << rc.name;
        int levels = 0;
        for (const std::string& line : rec.log()) levels += line.rfind("msg 3009,", 0) == 0;
        if (rc.levels >= 0)
            EXPECT_EQ(levels, rc.levels) << rc.name;
        else
            EXPECT_GE(levels, 4) << rc.name;
        if (rc.grdraw != 8) {
            EXPECT_TRUE(testkit::read_file("tmp.zpa").empty()) << rc.name;
        }
        EXPECT_DOUBLE_EQ(s.grid_factor, 0.5) << rc.name;
        EXPECT_EQ(zfin_area_rect, nullptr) << "freed at the end of the run";
        EXPECT_EQ(zfin_level_list, nullptr);
        model_free(&m);
    }
}

TEST_F(ZfinControl, DamagedModelExtentIsReportedAndTheRunGoesOn) {
    tool_shape tool{};
    tool.type = 1;
    tool.radius = tool.corner = 2.0;
    model m{};
    (void)model_init(&m, 3);
    trilist* tris = trilist_new(64);
    for (const tri3& t : testkit::pyramid(8.0)) (void)trilist_append(tris, t);
    ASSERT_EQ(model_take_tris(&m, tris), 0);
    m.tool = &tool;
    m.box_min.z = -2000000.0;  // the box alone says damaged; the level computation is skipped
    zfin_settings& s = *zfin_settings_get();
    s.boundary[0] = '\0';
    s.grdraw = 8;
    testkit::write_file("tmp.zpa", "");  // the skipped level loop leaves the file as it is
    link_params lp{};
    lp.clearance_height = 100.0;
    testkit::nc_recorder rec;
    testing::internal::CaptureStderr();
    EXPECT_EQ(zfin_control(&lp, &m), 0) << error_last_source() << ":" << error_last_line();
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(rec.count("msg 767,20, 20, 2.00001e+06"), 1) << [&] {
        std::string all;
        for (const std::string& l : rec.log()) all += l + "\n";
        return all;
    }();
    EXPECT_EQ(rec.count("msg 316,"), 0);
    model_free(&m);
}

// The path generation from a level contour file written here: contours are taken highest
// first, one progress line each on standard error and one message 36; the last level height
// follows them; a cancel request before the reading ends the pass with -2; *GRDRAW bit 2 ends
// the contour loop after the first contour.
TEST_F(ZfinControl, PathGenerationFromTheContourFile) {
    pkont3d_owner pk{pkont3d_new(16)};
    int_list_owner starts{int_list_new(4)};
    add_square_path(pk.get(), starts.get(), 0, 10, 0.0);
    add_square_path(pk.get(), starts.get(), 20, 5, 0.0);
    zpath_owner work{zpath_new(10)};
    ASSERT_EQ(zfin_write_level_paths(pk.get(), starts.get(), 2.001, false, "tmp.zpa", work.get(),
                                     nullptr, nullptr, nullptr),
              1);
    ASSERT_EQ(zfin_write_level_paths(pk.get(), starts.get(), 4.001, false, "tmp.zpa", work.get(),
                                     nullptr, nullptr, nullptr),
              1);
    kont2d_owner c0{testkit::polygon({{-5, -5}, {40, -5}, {40, 40}, {-5, 40}})};
    tool_shape tool{};
    tool.type = 1;
    tool.radius = tool.corner = 1.0;
    model m{};
    (void)model_init(&m, 3);
    m.tool = &tool;
    link_params lp{};
    struct {
        const char* name;
        int grdraw;
        int cancel;
        bool go_on;
        int result;
        int paths;
    } rows[] = {{"all levels", 1, 0, true, 0, 4},
                {"first contour only", 3, 0, false, 0, 4},
                {"cancelled", 1, 1, false, -2, 0}};
    for (const auto& r : rows) {
        zfin_settings& s = *zfin_settings_get();
        s = saved;
        s.grdraw = static_cast<std::int16_t>(r.grdraw);
        zfin_run run{};
        run.lp = &lp;
        run.m = &m;
        run.s = &s;
        run.current = c0.get();
        run.last_level_z = zfin_no_level;
        std::snprintf(run.zpa_path, sizeof run.zpa_path, "%s", "tmp.zpa");
        const cancel_poll_fn old = cancel_poll_set(r.cancel != 0 ? +[] { return 1; } : nullptr);
        testkit::nc_recorder rec;
        // The roughing works in the control's point list, which the control makes in a run.
        plist_owner apt{plist_new(100, 1)};
        zfin_apt_points = apt.get();
        testing::internal::CaptureStderr();
        const bool go_on = zfin_path_generation(&run, c0.get());
        zfin_apt_points = nullptr;
        const std::string err = testing::internal::GetCapturedStderr();
        (void)cancel_poll_set(old);
        EXPECT_EQ(go_on, r.go_on) << r.name;
        EXPECT_EQ(run.result, r.result) << r.name;
        EXPECT_EQ(run.path_count, r.paths) << r.name;
        int msgs = 0;
        for (const std::string& line : rec.log()) msgs += line.rfind("msg 36,", 0) == 0;
        EXPECT_EQ(msgs, r.paths) << r.name;
        std::string want;
        for (int i = 1; i <= r.paths; ++i) want += "Generating Toolpath " + std::to_string(i) + "\n";
        EXPECT_EQ(err, want) << r.name;
        if (r.paths > 0) EXPECT_NEAR(run.last_level_z, 2.001, 1e-9) << r.name;
        pkont3d_free(run.profile);
        pkont3d_free(run.work);
    }
    model_free(&m);
}

TEST_F(ZfinControl, PyramidLevelContours) {
    GTEST_SKIP() << "needs the closed paths of a level, which the closed-path computation "
                    "(still a stand-in here) provides";
}

}  // namespace
}  // namespace tarnwick
