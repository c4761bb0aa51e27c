// The Z-level control: the range set-up with its settings changes, the allowance raise of the
// collision tolerance undone after each run, the retry sequence of failed closed-path
// attempts, the level groups of step boundaries, the level contour file written from a
// profile, the ordering mode, and whole runs that end with the timing lines on standard error,
// also when memory runs out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "contact/planeinfo.h"
#include "curves/open_chain.h"
#include "cycle/base/alloc_fault.h"
#include "cycle/base/cycle.h"
#include "cycle/base/error.h"
#include "cycle/base/fileutil.h"
#include "cycle/base/messages.h"
#include "cycle/base/nc_state.h"
#include "cycle/base/zfin_settings.h"
#include "geom/link_params.h"
#include "geom/plist.h"
#include "geom/trilist.h"
#include "models/model.h"
#include "models/model_tris.h"
#include "testkit/bnd_text.h"
#include "testkit/holder_geoms.h"
#include "testkit/model_files.h"
#include "testkit/nc_recorder.h"
#include "testkit/shapes.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"
#include "zlevel/exchange/zlevel_state.h"
#include "zlevel/finish/zfin_control.h"
#include "zlevel/finish/zlevel_loop.h"
#include "zlevel/finish/zlevel_paths.h"
#include "zlevel/finish/zorder.h"
#include "zlevel/rough/rough_setup.h"
#include "zlevel/rough/zrough.h"

namespace tarnwick {
namespace {

// The triangles as a binary STL file (the control loads its model from the file *APPROX names).
void write_stl(const char* name, const std::vector<tri3>& tris) {
    std::vector<testkit::stl_facet> facets;
    for (const tri3& t : tris) {
        const vec3 u{t.v[1].x - t.v[0].x, t.v[1].y - t.v[0].y, t.v[1].z - t.v[0].z};
        const vec3 w{t.v[2].x - t.v[0].x, t.v[2].y - t.v[0].y, t.v[2].z - t.v[0].z};
        vec3 n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
        const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (len > 0) n = {n.x / len, n.y / len, n.z / len};
        testkit::stl_facet f{};
        f.normal = {n.x, n.y, n.z};
        for (int k = 0; k < 3; ++k) f.v[k] = {t.v[k].x, t.v[k].y, t.v[k].z};
        facets.push_back(f);
    }
    testkit::write_file(name, testkit::stl_binary_image(facets));
}

struct ZfinControl : ::testing::Test {
    zfin_settings saved = *zfin_settings_get();
    testkit::scratch_dir dir;
    void TearDown() override { *zfin_settings_get() = saved; }
    // The saved settings for levels 2 apart from z 8 down to 0 over the model file, with no
    // height limit and no boundary, for a cutter of the radius.
    zfin_settings& level_settings(const char* model, double radius) {
        zfin_settings& s = *zfin_settings_get();
        s = saved;
        s.boundary[0] = '\0';
        std::snprintf(s.approx.data(), s.approx.size(), "%s", model);
        s.limit_height = 100000.0;
        s.oberfl = 8.0;
        s.tief = 0.0;
        s.vertzustel = 2.0;
        s.frradius = radius;
        s.grid_factor = 0.5;
        return s;
    }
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
        EXPECT_DOUBLE_EQ(g_zlevel_state.zfin_range_top, r.top) << r.name;
        EXPECT_DOUBLE_EQ(g_zlevel_state.zfin_range_bottom, r.bottom) << r.name;
        EXPECT_DOUBLE_EQ(g_zlevel_state.zfin_level_step, r.step) << r.name;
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
    bool default_limit = false;  // *LIMIT_HEIGHT left at the record's initial value
};

TEST_F(ZfinControl, WholeRunsOverThePyramid) {
    const std::vector<run_case> cases{
        {"model box", "", 0, 1, 1, 4},
        {"pentagon boundary", testkit::bnd_block(1, {{-12, -12}, {12, -12}, {14, 0}, {12, 12}, {-12, 12}}),
         0, 1, 1, 4},
        // The record's initial *LIMIT_HEIGHT sets no limit: the faces above *TIEF stay.
        {"pentagon boundary, initial face height limit",
         testkit::bnd_block(1, {{-12, -12}, {12, -12}, {14, 0}, {12, 12}, {-12, 12}}), 0, 1, 1, 4, true},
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
        m.tool = &tool;
        write_stl("pyramid.stl", testkit::pyramid(8.0));
        zfin_settings& s = *zfin_settings_get();
        s = saved;
        s.boundary[0] = '\0';
        std::snprintf(s.approx.data(), s.approx.size(), "%s", "pyramid.stl");
        if (!rc.default_limit) s.limit_height = 100000.0;  // no height limit on the faces loaded near a boundary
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
        // Progress lines of the path generation, then the timing lines.
        const std::size_t stop = err.find("stopcode: 0\ntmppathzeit: ");
        ASSERT_NE(stop, std::string::npos) << rc.name << err;
        std::string progress;
        for (int i = 1; err.compare(progress.size(), 20, "Generating Toolpath ") == 0; ++i)
            progress += "Generating Toolpath " + std::to_string(i) + "\n";
        EXPECT_EQ(stop, progress.size()) << rc.name << err;
        EXPECT_NE(err.find("Fertig\n"), std::string::npos) << rc.name;
        EXPECT_EQ(rec.count("msg 316,"), 1) << rc.name;
        int levels = 0;
        for (const std::string& line : rec.log()) levels += line.rfind("msg 3009,", 0) == 0;
        if (rc.levels >= 0)
            EXPECT_EQ(levels, rc.levels) << rc.name;
        else
            EXPECT_GE(levels, 4) << rc.name;
        if (rc.grdraw != 8) {
            EXPECT_EQ(testkit::read_file("tmp.zpa").empty(), levels == 0) << rc.name;
        }
        EXPECT_DOUBLE_EQ(s.grid_factor, 0.5) << rc.name;
        EXPECT_EQ(g_zlevel_state.zfin_area_rect, nullptr) << "freed at the end of the run";
        EXPECT_EQ(g_zlevel_state.zfin_level_list, nullptr);
        model_free(&m);
    }
}

// Memory that runs out for a work array of the run (std::bad_alloc from a growing vector, and
// every allocation after it) ends it with -1 and message 2001 instead of throwing; the run's
// lists are released, and the next run sends what a fresh one sends. Some helpers turn a
// failed allocation into a failure of their own (a boundary that cannot be read, a level that
// cannot be written) or go on without the optional work; those runs end with -1 or as the
// fresh run, without a second message. Memory stays short once it ran out: a single failed
// allocation is mostly met by work that goes on without its optional buffers.
TEST_F(ZfinControl, MemoryThatRunsOutEndsTheRunWithItsMessage) {
    write_stl("pyramid.stl", testkit::pyramid(8.0));
    struct pyramid_run {
        int result;
        std::vector<std::string> log;
    };
    auto run = [this](int fault_at) {
        (void)level_settings("pyramid.stl", 2.0);
        tool_shape tool{};
        tool.type = 1;
        tool.radius = tool.corner = 2.0;
        model m{};
        (void)model_init(&m, 3);
        m.tool = &tool;
        link_params lp{};
        lp.clearance_height = 20.0;
        testkit::nc_recorder rec;
        testing::internal::CaptureStderr();
        alloc_fault_arm_new(fault_at, 1 << 30);
        const int r = zfin_control(&lp, &m);
        alloc_fault_arm_new(0);
        (void)testing::internal::GetCapturedStderr();
        model_free(&m);
        return pyramid_run{r, rec.log()};
    };
    const pyramid_run first = run(0);
    ASSERT_EQ(first.result, 0);
    int failed = 0;
    int out_of_memory = 0;
    for (const int k : {1, 3, 30, 100, 300, 3000, 30000}) {
        const pyramid_run r = run(k);
        if (r.result != 0) {
            ++failed;
            EXPECT_EQ(r.result, -1) << k;
            const auto messages = std::count(r.log.begin(), r.log.end(), "msg 2001,");
            EXPECT_LE(messages, 1) << k;
            out_of_memory += messages > 0 ? 1 : 0;
            EXPECT_EQ(g_zlevel_state.zfin_area_rect, nullptr) << k;
            EXPECT_EQ(g_zlevel_state.zfin_level_list, nullptr) << k;
            EXPECT_EQ(g_zlevel_state.zfin_apt_points, nullptr) << k;
        } else {
            EXPECT_EQ(r.log, first.log) << k;
        }
    }
    EXPECT_GE(failed, 2);
    EXPECT_GE(out_of_memory, 1);
    EXPECT_EQ(run(0).log, first.log);
}

TEST_F(ZfinControl, DamagedModelExtentIsReportedAndTheRunGoesOn) {
    tool_shape tool{};
    tool.type = 1;
    tool.radius = tool.corner = 2.0;
    model m{};
    (void)model_init(&m, 3);
    m.tool = &tool;
    // One small far-away triangle below the pyramid makes the box say damaged; the level
    // computation is skipped.
    std::vector<tri3> tris = testkit::pyramid(8.0);
    tris.push_back(tri3{{{0, 0, -2000000.0}, {1, 0, -2000000.0}, {0, 1, -2000000.0}}});
    write_stl("damaged.stl", tris);
    zfin_settings& s = *zfin_settings_get();
    s.boundary[0] = '\0';
    std::snprintf(s.approx.data(), s.approx.size(), "%s", "damaged.stl");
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
        int sort_mode;
        int step_strategy;
        double last_z;
    } rows[] = {{"all levels", 1, 0, true, 0, 4, 0, 0, 2.001},
                {"first contour only", 3, 0, false, 0, 4, 0, 0, 2.001},
                {"cancelled", 1, 1, false, -2, 0, 0, 0, 0},
                // Without strategy the pockets keep the file's order (lower level first); with
                // it each pocket follows the one above it at the same place.
                {"stock pockets in split order", 1, 0, true, 0, 4, 1, 0, 4.001},
                {"stock pockets ordered", 1, 0, true, 0, 4, 1, 1, 2.001}};
    for (const auto& r : rows) {
        zfin_settings& s = *zfin_settings_get();
        s = saved;
        s.grdraw = static_cast<std::int16_t>(r.grdraw);
        s.sort_mode = static_cast<std::int16_t>(r.sort_mode);
        s.step_strategy = static_cast<std::int16_t>(r.step_strategy);
        zfin_run run{};
        run.lp = &lp;
        run.m = &m;
        run.s = &s;
        run.current = c0.get();
        run.last_level_z = zfin_no_level;
        std::snprintf(run.zpa_path, sizeof run.zpa_path, "%s", "tmp.zpa");
        (void)cancel_poll_set(r.cancel != 0 ? +[] { return 1; } : nullptr);
        testkit::nc_recorder rec;
        // The roughing works in the control's point list, which the control makes in a run.
        plist_owner apt{plist_new(100, 1)};
        g_zlevel_state.zfin_apt_points = apt.get();
        testing::internal::CaptureStderr();
        const bool go_on = zfin_path_generation(&run, c0.get());
        g_zlevel_state.zfin_apt_points = nullptr;
        std::string err = testing::internal::GetCapturedStderr();
        if (r.sort_mode == 1) {
            // The pockets are ordered once, with one timing line before the progress lines.
            const std::string timing = "ruppkvx_data_sort in ";
            ASSERT_EQ(err.rfind(timing, 0), 0u) << err;
            const std::size_t eol = err.find('\n');
            EXPECT_NE(err.find("  4 Eintraege "), std::string::npos) << err;
            err.erase(0, eol + 1);
        }
        (void)cancel_poll_set(nullptr);  // the setter answers the new poll, not the old one
        EXPECT_EQ(go_on, r.go_on) << r.name;
        EXPECT_EQ(run.result, r.result) << r.name;
        EXPECT_EQ(run.path_count, r.paths) << r.name;
        int msgs = 0;
        for (const std::string& line : rec.log()) msgs += line.rfind("msg 36,", 0) == 0;
        EXPECT_EQ(msgs, r.paths) << r.name;
        std::string want;
        // Stock pockets are roughed after all level contours were split, each showing the count.
        for (int i = 1; i <= r.paths; ++i)
            want += "Generating Toolpath " + std::to_string(r.sort_mode == 1 ? r.paths : i) + "\n";
        EXPECT_EQ(err, want) << r.name;
        if (r.paths > 0) {
            EXPECT_NEAR(run.last_level_z, r.last_z, 1e-9) << r.name;
        }
        pkont3d_free(run.profile);
        pkont3d_free(run.work);
    }
    model_free(&m);
}

// A stepped pyramid of four stacked boxes (closed, twelve triangles each); the tops lie a
// tool radius or more above the levels that cut their walls, so that every contour point of a
// level lies one radius outside the union of the boxes that stand higher than the tool centre.
struct control_box {
    double half;  // centred square of side 2 half
    double z0, z1;
};
const control_box stepped_pyramid[] = {{11, 0, 1.5}, {8, 1.5, 3.5}, {5, 3.5, 5.5}, {2, 5.5, 7.5}};

std::vector<tri3> stepped_pyramid_tris() {
    std::vector<tri3> out;
    for (const control_box& b : stepped_pyramid) {
        const double h = b.half;
        const vec3 c[8] = {{-h, -h, b.z0}, {h, -h, b.z0}, {h, h, b.z0}, {-h, h, b.z0},
                           {-h, -h, b.z1}, {h, -h, b.z1}, {h, h, b.z1}, {-h, h, b.z1}};
        const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                 {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
        for (const auto& q : quads) {
            out.push_back(tri3{{c[q[0]], c[q[1]], c[q[2]]}});
            out.push_back(tri3{{c[q[0]], c[q[2]], c[q[3]]}});
        }
    }
    return out;
}

// Distance of a point outside a centred square from that square.
double square_distance(double x, double y, double half) {
    const double dx = std::fmax(std::fabs(x) - half, 0.0), dy = std::fmax(std::fabs(y) - half, 0.0);
    return std::hypot(dx, dy);
}

// The contour records of the auxiliary channel, one point list per record.
constexpr int aux_contour_channel = 41;
std::vector<std::vector<vec3>> contour_records;
// The settings of a run over "stepped.stl" with a ball of radius 1 at the constant step 2 from
// the top 8 down to 0, the ball set on the model.
zfin_settings& stepped_pyramid_setup(const zfin_settings& saved, tool_shape& tool, model& m) {
    tool.type = 1;
    tool.radius = tool.corner = 1.0;
    (void)model_init(&m, 3);
    m.tool = &tool;
    zfin_settings& s = *zfin_settings_get();
    s = saved;
    s.boundary[0] = '\0';
    std::snprintf(s.approx.data(), s.approx.size(), "%s", "stepped.stl");
    s.oberfl = 8.0;
    s.tief = 0.0;
    s.vertzustel = 2.0;
    s.frradius = 1.0;
    s.step_mode = 0;
    s.grdraw = 1;
    return s;
}

int record_contour(cycle_class*, output_record* r) {
    if (r->type == 3001) contour_records.emplace_back();
    if ((r->type == 3103 || r->type == 3113) && !contour_records.empty())
        contour_records.back().push_back(vec3{r->move.x, r->move.y, r->move.z});
    return 1;
}

// Whole run over the stepped pyramid with a ball of radius 1 at the constant step 2: the level
// contour file holds one closed contour per level, highest level first, each at the level
// height + 0.001 and one tool radius outside the boxes standing above the tool centre (checked
// point by point against the boxes, not against the module's contact code); the cut chains go
// out as contour records; the run ends with the job end and the timing lines; every ordering
// mode gives the levels top down.
TEST_F(ZfinControl, PyramidLevelContours) {
    write_stl("stepped.stl", stepped_pyramid_tris());
    struct {
        const char* name;
        int step_strategy, boss;
    } modes[] = {{"mode 17", 0, 0}, {"mode 2", 1, 0}, {"mode 6", 1, 1}};
    for (const auto& mode : modes) {
        tool_shape tool{};
        model m{};
        zfin_settings& s = stepped_pyramid_setup(saved, tool, m);
        s.step_strategy = static_cast<std::int16_t>(mode.step_strategy);
        s.pocket_sort_boss = static_cast<std::int16_t>(mode.boss);
        link_params lp{};
        lp.clearance_height = 50.0;
        testkit::nc_recorder rec;
        contour_records.clear();
        ASSERT_EQ(cycle_channel_register(nc_context(), aux_contour_channel, record_contour,
                                          record_contour, 1),
                  1);
        testing::internal::CaptureStderr();
        const int r = zfin_control(&lp, &m);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(r, 0) << mode.name << err;
        EXPECT_NE(err.find("stopcode: 0\ntmppathzeit: "), std::string::npos) << err;
        EXPECT_LT(err.find("geszeit: "), err.find("Fertig\n")) << err;
        int order_failures = 0;
        for (const std::string& line : rec.log()) order_failures += line.rfind("msg 1511,", 0) == 0;
        EXPECT_EQ(order_failures, 0) << mode.name << ": the ordering found its entry points";

        zpath_list_owner back{zpath_list_read_file("tmp.zpa")};
        ASSERT_NE(back, nullptr) << mode.name;
        // Levels with the ball tip at 6, 4, 2 and 0 cut the walls of the boxes whose tops lie
        // at least one radius above the tip.
        struct level {
            double tip;
            double half;  // the union of the higher boxes is the largest of them
        };
        const level want[] = {{6, 2}, {4, 5}, {2, 8}, {0, 11}};
        ASSERT_EQ(back->count, 4) << mode.name;
        for (int i = 0; i < back->count; ++i) {
            const zPath& zp = back->items[i];
            EXPECT_NEAR(zp.z, want[i].tip + 1.0 + 0.001, 1e-6) << mode.name << " level " << i;
            EXPECT_GE(zp.count, 4) << i;
            for (int k = 0; k < zp.count; ++k) {
                const double x = zp.pts[2 * k], y = zp.pts[2 * k + 1];
                EXPECT_NEAR(square_distance(x, y, want[i].half), 1.0, 0.02)
                    << mode.name << " level " << i << " point " << k << " (" << x << ", " << y << ")";
            }
            // Closed round the box: the enclosed area is that of the square widened by the
            // radius with rounded corners.
            const double h = want[i].half;
            EXPECT_NEAR(std::fabs(zp.area), 4 * h * h + 8 * h + M_PI, 0.05 * h) << i;
        }
        // Each level's cut chain went out as one contour record whose points lie a radius
        // outside one of the boxes.
        ASSERT_EQ(contour_records.size(), 4u) << mode.name;
        for (std::size_t i = 0; i < contour_records.size(); ++i) {
            const std::vector<vec3>& chain = contour_records[i];
            EXPECT_GE(chain.size(), 5u) << i;
            double best = 1e9;
            for (const level& l : want) {
                double worst = 0;
                for (const vec3& p : chain)
                    worst = std::fmax(worst, std::fabs(square_distance(p.x, p.y, l.half) - 1.0));
                best = std::fmin(best, worst);
            }
            EXPECT_LT(best, 0.02) << mode.name << " chain " << i;
        }
        model_free(&m);
    }
}

// A whole run over the stepped pyramid with a ball of radius 1 at the step 2, the settings
// changed by the caller; the level contours of "tmp.zpa" in the given directory.
struct stepped_run {
    int result;
    int contours;
};
template <typename F>
stepped_run run_stepped_pyramid(const zfin_settings& saved, F tweak) {
    write_stl("stepped.stl", stepped_pyramid_tris());
    tool_shape tool{};
    model m{};
    zfin_settings& s = stepped_pyramid_setup(saved, tool, m);
    tweak(s);
    link_params lp{};
    lp.clearance_height = 50.0;
    testkit::nc_recorder rec;
    testing::internal::CaptureStderr();
    stepped_run out{zfin_control(&lp, &m), 0};
    (void)testing::internal::GetCapturedStderr();
    char path[512];
    (void)path_join(s.tmp_dir.data(), path, sizeof path, "tmp.zpa");
    zpath_list_owner back{zpath_list_read_file(path)};
    out.contours = back != nullptr ? back->count : -1;
    model_free(&m);
    return out;
}

// The plunge point of *ZUSTELL_OK: its grid node (the node nearest the point inside the area,
// or the nearest suitable node when the point lies outside) seeds the level regions, so only
// the region round the plunge point is cut; without *ZUSTELL_OK or with *PLUNGE_ONCE the
// levels are unseeded.
TEST_F(ZfinControl, PlungePointSeedsTheLevels) {
    struct {
        const char* name;
        int ok, once;
        double x, y;
        bool node;
        int contours;
    } rows[] = {
        {"no plunge point", 0, 0, 14, 14, false, 4},
        {"beside the boxes", 1, 0, 14, 14, true, 4},
        {"beyond the area", 1, 0, 100, 100, true, 4},
        {"on the top box, where no level has a free region", 1, 0, 0, 0, true, 0},
        {"plunge once leaves the levels unseeded", 1, 1, 0, 0, true, 4},
    };
    for (const auto& r : rows) {
        const stepped_run out = run_stepped_pyramid(saved, [&](zfin_settings& s) {
            s.zustell_ok = static_cast<std::int16_t>(r.ok);
            s.plunge_once = static_cast<std::int16_t>(r.once);
            s.zustell_x = r.x;
            s.zustell_y = r.y;
        });
        EXPECT_EQ(out.result, 0) << r.name;
        EXPECT_EQ(out.contours, r.contours) << r.name;
        EXPECT_EQ(g_zlevel_state.zfin_plunge_point.node.valid == 1, r.node) << r.name;
        if (!r.node) continue;
        EXPECT_DOUBLE_EQ(g_zlevel_state.zfin_plunge_point.point.x, r.x) << r.name;
        EXPECT_DOUBLE_EQ(g_zlevel_state.zfin_plunge_point.point.y, r.y) << r.name;
        // The node lies in the area (the boxes widened by 3.111 radii) and, for a point in
        // it, within a grid cell of the point.
        const double edge = 11 + 3.111;
        EXPECT_LE(std::fabs(g_zlevel_state.zfin_plunge_point.node.x), edge + 1e-9) << r.name;
        EXPECT_LE(std::fabs(g_zlevel_state.zfin_plunge_point.node.y), edge + 1e-9) << r.name;
        if (std::fabs(r.x) < edge && std::fabs(r.y) < edge) {
            EXPECT_LT(std::hypot(g_zlevel_state.zfin_plunge_point.node.x - r.x, g_zlevel_state.zfin_plunge_point.node.y - r.y), 1.0)
                << r.name;
        }
        EXPECT_EQ(zrough_state_get()->seeds, nullptr) << "released with the run";
    }
}

// *TMP_DIR holds the level contour file and becomes the error log directory; step mode 2
// installs the plane-information callback only while the model is loaded and releases the
// collected planes with the run.
TEST_F(ZfinControl, WorkDirectoryAndPlaneCollection) {
    std::filesystem::create_directory("work");
    const stepped_run out = run_stepped_pyramid(saved, [](zfin_settings& s) {
        std::snprintf(s.tmp_dir.data(), s.tmp_dir.size(), "%s", "work");
    });
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.contours, 4);
    EXPECT_FALSE(std::filesystem::exists("tmp.zpa"));
    EXPECT_STREQ(workdir(), "work");
    (void)workdir_set("./");
    const stepped_run planes = run_stepped_pyramid(saved, [](zfin_settings& s) {
        s.step_mode = 2;
        s.zplanes = 1;
        s.planes_exact = 1;
    });
    EXPECT_EQ(planes.result, 0);
    EXPECT_GE(planes.contours, 4);
    EXPECT_EQ(planeinfo_context_get(), nullptr);
    EXPECT_EQ(g_zlevel_state.zfin_planeinfo_triangles, nullptr);
    EXPECT_EQ(g_zlevel_state.zfin_planeinfo_z, nullptr);
    EXPECT_EQ(g_planeinfo.triangles, nullptr);
}

// A whole run over the stepped pyramid with stock pockets (*SORT_MODE 1, ordered with
// *STEP_STRATEGY 1) roughs the same four level contours as the contour ordering.
TEST_F(ZfinControl, StockPocketsOverTheSteppedPyramid) {
    const stepped_run out = run_stepped_pyramid(saved, [](zfin_settings& s) {
        s.sort_mode = 1;
        s.step_strategy = 1;
    });
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.contours, 4);
}

// The closed box [x0, x1] x [y0, y1] x [0, top] as triangles.
std::vector<tri3> holder_tower(double x0, double x1, double y0, double y1, double top) {
    const vec3 c[8] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0},
                       {x0, y0, top}, {x1, y0, top}, {x1, y1, top}, {x0, y1, top}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    std::vector<tri3> tris;
    for (const auto& f : faces) {
        tris.push_back(tri3{{c[f[0]], c[f[1]], c[f[2]]}});
        tris.push_back(tri3{{c[f[0]], c[f[2]], c[f[3]]}});
    }
    return tris;
}

// With *HOLDCHECK the model is loaded round the boundary within the holder's largest size as
// well: a tower 10 beyond the boundary, farther than the macro radius and two tool radii (9),
// stands where the holder (30 wide from 50 above the tip) passes at the lowest level. Loaded,
// it stops the run with the holder collision; left out, the same holder check finds nothing.
TEST_F(ZfinControl, HolderCheckLoadsTheModelWithinTheHolderSize) {
    std::vector<tri3> tris = testkit::pyramid(8.0);
    const std::vector<tri3> tower = holder_tower(22, 26, -2, 2, 60);
    tris.insert(tris.end(), tower.begin(), tower.end());
    write_stl("tower.stl", tris);
    testkit::write_file("area.bnd", testkit::bnd_block(1, {{-12, -12}, {12, -12}, {12, 12}, {-12, 12}}));
    for (const int holdcheck : {1, 0}) {
        tool_shape tool = testkit::make_tool(tool_type_ball, 3.0, 3.0);
        model m{};
        (void)model_init(&m, 3);
        m.tool = &tool;
        zfin_settings& s = level_settings("tower.stl", 3.0);
        std::snprintf(s.boundary.data(), s.boundary.size(), "%s", "area.bnd");
        s.holdcheck = static_cast<std::int16_t>(holdcheck);
        s.wcoll = 1;
        link_params lp{};
        lp.clearance_height = 150.0;
        lp.holder_check = 1;  // the holder body against the part, the path cut at a collision
        lp.geom = testkit::sample_holder_geom();
        testkit::nc_recorder rec;
        testing::internal::CaptureStderr();
        const int r = zfin_control(&lp, &m);
        (void)testing::internal::GetCapturedStderr();
        int holder_messages = 0;
        for (const std::string& line : rec.log()) holder_messages += line.rfind("msg 6007,", 0) == 0;
        EXPECT_EQ(r, holdcheck != 0 ? -2 : 0) << holdcheck;
        EXPECT_EQ(holder_messages > 0, holdcheck != 0) << holdcheck;
        model_free(&m);
    }
}

// Short pieces: active chains whose length stays below the least length are emptied;
// inactive chains and a least length near zero are left alone.
TEST(ZfinShortPieces, ActiveChainsBelowTheLeastLengthAreEmptied) {
    pkont3d_owner pk{pkont3d_new(16)};
    auto add = [&](double y, std::vector<double> xs) {
        for (std::size_t i = 0; i + 1 < xs.size(); ++i)
            (void)pkont3d_add(pk.get(), {xs[i], y, 0, xs[i + 1], y, 0}, {xs[i + 1], y, 0}, 1, 1);
    };
    add(0, {0, 1});          // length 1
    add(5, {0, 1.5, 3});     // length 3 in two segments
    add(10, {0, 5});         // length 5
    add(15, {0, 0.5});       // length 0.5, handed out already
    struct {
        double min;
        std::vector<int> counts;
    } rows[] = {{2, {0, 2, 1, 1}},     {3, {0, 2, 1, 1}},  {4, {0, 0, 1, 1}},
                {0.000001, {1, 2, 1, 1}}, {-2, {1, 2, 1, 1}}, {10, {0, 0, 0, 1}}};
    for (const auto& r : rows) {
        chainset_owner set{chainset_new(0, 8, 4)};
        ASSERT_EQ(chainset_from_contours(set.get(), pk.get()), 1);
        ASSERT_EQ(set->count, 4);
        set->chains[3].active = 0;
        EXPECT_EQ(zfin_drop_short_pieces(set.get(), r.min), 1);
        std::vector<int> counts;
        for (int i = 0; i < set->count; ++i) counts.push_back(set->chains[i].count);
        EXPECT_EQ(counts, r.counts) << r.min;
    }
    EXPECT_EQ(zfin_drop_short_pieces(nullptr, 2), 1);
}

}  // namespace
}  // namespace tarnwick
