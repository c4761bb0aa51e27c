// Clipped-run and joined-level writers: closed runs and the stock outline by orientation and
// side, an open run closed along the stock with clip marks, the tangent junction, the line-only
// chains, the moved run ends of the contour form, and the joined levels (one rectangle, the
// stock names and marks, runs that do not pair up, no runs, an empty stock).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "curves/pkont3d.h"
#include "cycle/base/zfin_settings.h"
#include "geom/kont2d.h"
#include "testkit/testkit.h"
#include "zlevel/exchange/zexchange.h"

namespace tarnwick {
namespace {

struct ZExchangeClip : ::testing::Test {
    testkit::scratch_dir dir;
    zfin_settings saved = *zfin_settings_get();
    void SetUp() override {
        zfin_settings_get()->seite = 1;
        zfin_settings_get()->stock_mode = 0;
        zfin_settings_get()->precision = 0.01;
    }
    void TearDown() override {
        *zfin_settings_get() = saved;
        kvx_write_elements_forget();
    }
};

// The square [0, 10]^2, counter-clockwise.
std::vector<seg2> square_segs(double lo = 0, double hi = 10) {
    return {{lo, lo, hi, lo}, {hi, lo, hi, hi}, {hi, hi, lo, hi}, {lo, hi, lo, lo}};
}

pkont3d_owner path_of(const std::vector<std::vector<pt2>>& runs, double z) {
    pkont3d_owner pk{pkont3d_new(8)};
    for (const auto& r : runs)
        for (std::size_t i = 0; i + 1 < r.size(); ++i)
            EXPECT_GE(pkont3d_add(pk.get(), {r[i].x, r[i].y, z, r[i + 1].x, r[i + 1].y, z}, {0, 0, 0},
                                  pkont3d_no_tag, pkont3d_no_tag),
                      0);
    return pk;
}

std::vector<pt2> square_run(double lo, double hi, bool ccw) {
    std::vector<pt2> r = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}, {lo, lo}};
    if (!ccw) r = {{lo, lo}, {lo, hi}, {hi, hi}, {hi, lo}, {lo, lo}};
    return r;
}

TEST_F(ZExchangeClip, ClosedRunsDecideTheStockOutlineBySide) {
    auto stock_segs = square_segs();
    boundary_rec stock{};
    stock.segment_count = 4;
    stock.segments = stock_segs.data();
    struct side_case {
        int seite;
        bool ccw_run;
        bool stock_written;
    };
    const side_case cases[] = {{1, true, false}, {1, false, true}, {2, true, true}, {2, false, false}};
    for (const side_case& c : cases) {
        zfin_settings_get()->seite = static_cast<std::int16_t>(c.seite);
        const auto path = path_of({square_run(2, 4, c.ccw_run), square_run(6, 8, true)}, 3.0);
        ASSERT_EQ(kvx_write_clipped_runs("c.kvx", &stock, path.get(), 1), 1);
        const std::string text = testkit::read_file("c.kvx");
        EXPECT_EQ(testkit::count_of(text, "vclip"), 0) << text;
        EXPECT_EQ(testkit::count_of(text, "oContour(id[stock])"), c.stock_written ? 1 : 0) << c.seite << c.ccw_run;
        EXPECT_EQ(testkit::count_of(text, "oContour(id[1])"), 1);
        EXPECT_EQ(testkit::count_of(text, "oContour(id[2])"), 1);
        EXPECT_EQ(testkit::count_of(text, "  vzconst(3.000000)"), c.stock_written ? 3 : 2);
    }
}

TEST_F(ZExchangeClip, OpenRunIsClosedAlongTheStock) {
    auto stock_segs = square_segs();
    boundary_rec stock{};
    stock.segment_count = 4;
    stock.segments = stock_segs.data();
    // Across the square from its left side to its right side.
    const auto path = path_of({{{0, 5}, {10, 5}}}, 1.0);
    ASSERT_EQ(kvx_write_clipped_runs("c.kvx", &stock, path.get(), 0), 1);
    const std::string text = testkit::read_file("c.kvx");
    const std::string expected =
        "oContour(id[1]){\n  vsideOfCompensation( leftOfContour )\n  vzconst(1.000000)\n\n"
        "\n  vclip(true)\n"
        "  oL( x[10.00000000/10.00000000] y[5.00000000/10.00000000] )\n"
        "  oL( x[/0.00000000] y[/10.00000000] )\n"
        "  oL( x[/0.00000000] y[/5.00000000] )\n"
        "  vclip(false)\n\n"
        "  oL( x[0.00000000/10.00000000] y[5.00000000/5.00000000] )\n"
        "}\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    EXPECT_EQ(testkit::count_of(text, "oContour("), 1);
}

TEST_F(ZExchangeClip, TangentJunctionGivesTwoAndStillWrites) {
    auto stock_segs = square_segs();
    boundary_rec stock{};
    stock.segment_count = 4;
    stock.segments = stock_segs.data();
    // Leaves the left side running down along it, then crosses to the right side.
    const auto tangent = path_of({{{0, 5}, {0, 3}, {10, 3}}}, 1.0);
    EXPECT_EQ(kvx_write_clipped_runs("t.kvx", &stock, tangent.get(), 0), 2);
    EXPECT_EQ(testkit::count_of(testkit::read_file("t.kvx"), "oContour(id[1])"), 1);
    const auto across = path_of({{{0, 5}, {5, 4}, {10, 3}}}, 1.0);
    EXPECT_EQ(kvx_write_clipped_runs("a.kvx", &stock, across.get(), 0), 1);
}

TEST_F(ZExchangeClip, NullAndEmptyPaths) {
    auto stock_segs = square_segs();
    boundary_rec stock{};
    stock.segment_count = 4;
    stock.segments = stock_segs.data();
    EXPECT_EQ(kvx_write_clipped_runs("n.kvx", &stock, nullptr, 1), 1);
    EXPECT_FALSE(std::filesystem::exists("n.kvx"));
    pkont3d_owner empty{pkont3d_new(4)};
    EXPECT_EQ(kvx_write_clipped_runs("e.kvx", &stock, empty.get(), 1), 1);
    const std::string text = testkit::read_file("e.kvx");
    EXPECT_EQ(testkit::count_of(text, "oContour(id[stock])"), 1);
    EXPECT_EQ(testkit::count_of(text, "oContour("), 1);
    EXPECT_EQ(kvx_write_clipped_runs("/nonexistent-dir/x.kvx", &stock, empty.get(), 1), -1);
}

TEST_F(ZExchangeClip, WithoutFittingNoArcsAndOnlyExactlyCollinearMerge) {
    auto stock_segs = square_segs(-20, 20);
    boundary_rec stock{};
    stock.segment_count = 4;
    stock.segments = stock_segs.data();
    // A closed polygon on a circle of radius 5 (24 points): arcs when fitted, lines otherwise.
    std::vector<pt2> circle;
    for (int i = 0; i <= 24; ++i) {
        const double a = 2 * 3.141592653589793 * (i % 24) / 24;
        circle.push_back({5 * std::cos(a), 5 * std::sin(a)});
    }
    const auto path = path_of({circle}, 0.0);
    ASSERT_GE(kvx_write_clipped_runs("fit.kvx", &stock, path.get(), 1), 1);
    ASSERT_GE(kvx_write_clipped_runs("raw.kvx", &stock, path.get(), 0), 1);
    EXPECT_GT(testkit::count_of(testkit::read_file("fit.kvx"), "oA"), 0);
    const std::string raw = testkit::read_file("raw.kvx");
    EXPECT_EQ(testkit::count_of(raw, "oA"), 0);
    // Each chord its own line; the counter-clockwise circle on the left side leaves the stock out.
    EXPECT_EQ(testkit::count_of(raw, "  oL"), 24);
    EXPECT_EQ(testkit::count_of(raw, "stock"), 0);
}

TEST_F(ZExchangeClip, LineChainsBreakAtGaps) {
    auto stock_segs = square_segs();
    boundary_rec stock{};
    stock.segment_count = 4;
    stock.segments = stock_segs.data();
    const auto path = path_of({{{0, 5}, {10, 5}}, square_run(2, 3, false)}, 1.0);
    ASSERT_EQ(kvx_write_clipped_runs_lines("l.kvx", &stock, path.get()), 1);
    const std::string text = testkit::read_file("l.kvx");
    EXPECT_EQ(testkit::count_of(text, "vclip"), 0);
    EXPECT_EQ(testkit::count_of(text, "stock"), 0);
    // The open run closed along the stock, and the closed square: two polylines.
    EXPECT_EQ(testkit::count_of(text, "oContour(id[1])"), 1) << text;
    EXPECT_EQ(testkit::count_of(text, "oContour(id[2])"), 1) << text;
    EXPECT_EQ(testkit::count_of(text, "oL[start]( x[10.000000/10.000000] y[5.000000/10.000000] )"), 1) << text;
}

TEST_F(ZExchangeClip, ContourFormMovesOpenRunEndsOntoTheStock) {
    auto stock_segs = square_segs();
    kont2d_contour stock{};
    stock.count = 4;
    stock.capacity = 4;
    stock.closed = 1;
    stock.z = 1.0;
    stock.segments = stock_segs.data();
    auto path = path_of({{{0.004, 5}, {9.997, 5}}}, 1.0);
    // With the *GRDRAW copy bit "tmp.kvx" is kept as a numbered copy.
    zfin_settings_get()->grdraw = kvx_debug_copy_bit;
    testkit::write_file("tmp.kvx", "level file\n");
    ASSERT_EQ(kvx_write_clipped_runs_c("c.kvx", &stock, path.get(), 0), 1);
    int copies = 0;
    for (const auto& e : std::filesystem::directory_iterator(".")) {
        const std::string name = e.path().filename().string();
        if (name != "tmp.kvx" && name != "c.kvx" && name.ends_with(".kvx")) {
            ++copies;
            EXPECT_EQ(testkit::read_file(name), "level file\n");
        }
    }
    EXPECT_EQ(copies, 1);
    EXPECT_DOUBLE_EQ(path->segments[0].x1, 0.0);
    EXPECT_DOUBLE_EQ(path->segments[0].x2, 10.0);
    EXPECT_NE(testkit::read_file("c.kvx").find("  oL( x[0.00000000/10.00000000] y[5.00000000/5.00000000] )"),
              std::string::npos);
}

kont2d_contour clip_contour_of(std::vector<seg2>& s, double z) {
    kont2d_contour c{};
    c.count = static_cast<std::int32_t>(s.size());
    c.capacity = c.count;
    c.z = z;
    c.segments = s.data();
    return c;
}

TEST_F(ZExchangeClip, JoinedLevelsCloseARunAlongOneRectangle) {
    struct mode_case {
        int stock_mode;
        int chain_clips;     // "  vclip(true)" of the stock piece in the chain
        int outline_clips;   // " vclip(true)" of a used outline
        const char* outline; // the outline's contour, or nothing
    };
    const mode_case cases[] = {{0, 1, 0, nullptr}, {1, 1, 1, "oContour(id[stock])"}};
    for (const mode_case& c : cases) {
        zfin_settings_get()->stock_mode = static_cast<std::int16_t>(c.stock_mode);
        auto stock_segs = square_segs();
        kont2d_contour stock = clip_contour_of(stock_segs, 2.0);
        std::vector<seg2> run_segs = {{0, 5, 10, 5}};
        kont2d_contour runs = clip_contour_of(run_segs, 2.0);
        ASSERT_EQ(kvx_write_joined_levels("j.kvx", &stock, &runs, 1), 1);
        const std::string text = testkit::read_file("j.kvx");
        EXPECT_EQ(testkit::count_of(text, "oContour(id[1])"), 1) << text;
        EXPECT_EQ(testkit::count_of(text, "  vclip(true)"), c.chain_clips) << text;
        EXPECT_EQ(testkit::count_of(text, "\n vclip(true)"), c.outline_clips) << text;
        EXPECT_EQ(testkit::count_of(text, "unknown"), 0) << "a used outline is left out in mode 0";
        if (c.outline != nullptr) {
            EXPECT_EQ(testkit::count_of(text, c.outline), 1);
        }
    }
}

TEST_F(ZExchangeClip, JoinedLevelsFailuresAndOutlinesAlone) {
    auto stock_segs = square_segs();
    kont2d_contour stock = clip_contour_of(stock_segs, 2.0);
    // A run inside the stock touches no outline: it goes to "bug.kvx" and the join fails.
    std::vector<seg2> inside = {{2, 5, 8, 5}};
    kont2d_contour inner = clip_contour_of(inside, 2.0);
    EXPECT_EQ(kvx_write_joined_levels("j.kvx", &stock, &inner, 0), kvx_err_join);
    EXPECT_EQ(testkit::count_of(testkit::read_file("bug.kvx"), "oContour(id[fail])"), 1);
    // Starts on the outline but ends inside: the counts differ.
    std::vector<seg2> half = {{0, 5, 5, 5}};
    kont2d_contour halfway = clip_contour_of(half, 2.0);
    EXPECT_EQ(kvx_write_joined_levels("h.kvx", &stock, &halfway, 0), kvx_err_join);
    // No runs: the outline alone, named "unknown" outside stock mode 1.
    EXPECT_EQ(kvx_write_joined_levels("o.kvx", &stock, nullptr, 0), 1);
    EXPECT_EQ(testkit::count_of(testkit::read_file("o.kvx"), "oContour(id[unknown])"), 1);
    // An empty stock writes nothing.
    kont2d_contour empty{};
    EXPECT_EQ(kvx_write_joined_levels("none.kvx", &empty, &inner, 0), 0);
    EXPECT_FALSE(std::filesystem::exists("none.kvx"));
}

TEST_F(ZExchangeClip, LineChainsOfTheContourFormJoinNearEnds) {
    auto stock_segs = square_segs(-20, 20);
    boundary_rec stock{};
    stock.segment_count = 4;
    stock.segments = stock_segs.data();
    kont2d_contour stock_c{};
    stock_c.count = 4;
    stock_c.capacity = 4;
    stock_c.closed = 1;
    stock_c.segments = stock_segs.data();
    // Two counter-clockwise squares (the stock stays out on the left side); the second starts
    // 0.005 from the first one's end.
    std::vector<pt2> second = square_run(0, 3, true);
    for (pt2& p : second) p.x += 0.005;
    const auto path = path_of({square_run(0, 3, true), second}, 1.0);
    ASSERT_EQ(kvx_write_clipped_runs_lines("l.kvx", &stock, path.get()), 1);
    ASSERT_EQ(kvx_write_clipped_runs_lines_c("c.kvx", &stock_c, path.get()), 1);
    EXPECT_EQ(testkit::count_of(testkit::read_file("l.kvx"), "oContour("), 2);
    EXPECT_EQ(testkit::count_of(testkit::read_file("c.kvx"), "oContour("), 1);
}

TEST_F(ZExchangeClip, TwoPathsStockRunsFirstAndTheOutlineByTheLoopCheck) {
    auto stock_segs = square_segs(-20, 20);
    boundary_rec stock{};
    stock.segment_count = 4;
    stock.segments = stock_segs.data();
    pkont3d_owner none{pkont3d_new(4)};
    ASSERT_EQ(kvx_write_clipped_runs_two("e.kvx", &stock, none.get(), none.get(), 1), 1);
    EXPECT_EQ(testkit::count_of(testkit::read_file("e.kvx"), "oContour("), 0) << "the header alone";

    struct two_case {
        const char* name;
        bool level_ccw;
        bool with_stock_path;
        int outline;  // the outline written at the end
    };
    // On the left side (*SEITE 1) a clockwise outermost level loop, or a counter-clockwise stock
    // path loop, asks for the outline.
    const two_case cases[] = {
        {"level loop with the side", true, false, 0},
        {"level loop against the side", false, false, 1},
        {"stock path loop with the side", true, true, 1},
    };
    for (const two_case& c : cases) {
        const auto level = path_of({square_run(-2, 2, c.level_ccw)}, 4.0);
        const auto stock_path = c.with_stock_path ? path_of({square_run(-10, 10, true)}, 5.0) : path_of({}, 5.0);
        ASSERT_EQ(kvx_write_clipped_runs_two("t.kvx", &stock, level.get(), stock_path.get(), 0), 1) << c.name;
        const std::string text = testkit::read_file("t.kvx");
        EXPECT_EQ(testkit::count_of(text, "oContour(id[stock])"), (c.with_stock_path ? 1 : 0) + c.outline) << c.name;
        EXPECT_EQ(testkit::count_of(text, "oContour(id[1])"), 1) << c.name;
        EXPECT_EQ(testkit::count_of(text, "vzconst(4.000000)"), testkit::count_of(text, "oContour(")) << c.name;
        if (c.with_stock_path) {
            EXPECT_LT(text.find("oContour(id[stock])"), text.find("oContour(id[1])")) << c.name;
        }
    }
}

TEST_F(ZExchangeClip, OuterLoopCheckSkipsNestedLoops) {
    // A clockwise loop inside a counter-clockwise one: only the outer one counts.
    const auto nested = path_of({square_run(-10, 10, true), square_run(-2, 2, false)}, 0.0);
    EXPECT_EQ(zmil_outer_loop_check(nested.get(), nullptr), 0);
    const auto outer_cw = path_of({square_run(-10, 10, false), square_run(-2, 2, true)}, 0.0);
    EXPECT_EQ(zmil_outer_loop_check(outer_cw.get(), nullptr), 1);
    EXPECT_EQ(zmil_outer_loop_check(nullptr, nested.get()), 1) << "the second path counts the other way";
    zfin_settings_get()->seite = 2;
    EXPECT_EQ(zmil_outer_loop_check(nested.get(), nullptr), 1);
}

}  // namespace
}  // namespace tarnwick
