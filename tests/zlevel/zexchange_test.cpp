// Exchange-format writers of stock outlines and level runs: exact object texts, the joined
// first point, stock boundary chains, contour file merging, stock pieces and polyline
// reduction.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cycle/base/zfin_settings.h"
#include "curves/pkont3d.h"
#include "curves/zmil_lines_arcs.h"
#include "testkit/testkit.h"
#include "zlevel/exchange/zexchange.h"

namespace tarnwick {
namespace {

// Tests write seite and precision straight into the settings object behind zfin_settings_get().
// gtest constructs a new fixture for each test, so saved is taken before the body runs and put
// back after it; a side set in one test can't leak into the next.
struct ZExchange : ::testing::Test {
    testkit::scratch_dir dir;
    zfin_settings saved = *zfin_settings_get();
    void TearDown() override {
        *zfin_settings_get() = saved;
        // kvx_write_elements remembers the last written end between calls. Without this reset, a
        // later test whose first point lies within 0.01 of that end would have the point moved.
        kvx_write_elements_forget();
    }
    // What fn writes into a fresh file.
    template <class Fn>
    std::string written(Fn fn) {
        // Mode w truncates, so repeated calls in one test return just the latest text. The file is
        // closed before it is read back because stdio may still hold buffered output. The result
        // of fn is dropped; callers that need it capture a variable.
        std::FILE* f = std::fopen("w.kvx", "w");
        fn(f);
        std::fclose(f);
        return testkit::read_file("w.kvx");
    }
};

// A line to (2, 0), then a quarter circle about (2, 1) from there to (3, 1). The arc runs
// counter-clockwise, which is direction 1 and comes out as o[+]. The chain's end (3, 1) is the
// point the joining test relies on.
zmil_elements_owner line_and_arc() {
    zmil_elements_owner list{zmil_elements_new(4)};
    zmil_element line{};
    line.kind = zmil_kind_line;
    line.start = {0, 0};
    line.end = {2, 0};
    zmil_element arc{};
    arc.kind = zmil_kind_arc;
    arc.start = {2, 0};
    arc.end = {3, 1};
    arc.centre = {2, 1};
    arc.radius = 1;
    arc.direction = 1;
    EXPECT_GE(zmil_elements_append(list.get(), line), 0);
    EXPECT_GE(zmil_elements_append(list.get(), arc), 0);
    return list;
}

TEST_F(ZExchange, ElementContourText) {
    const auto list = line_and_arc();
    struct text_case {
        const char* id;
        int seite;
        int start;
        const char* text;
    };
    // The first element written carries [start] and its full start point; a following one leaves
    // the start empty before the slash, so the arc reads end then centre, x[/3/2]. Starting at
    // index 1 makes the arc the first element, and it gets x[2/3/2]. The name stock adds the
    // vstock line, and seite 1 or 2 picks left or right.
    const text_case cases[] = {
        {"1", 1, 0,
         "oContour(id[1]){\n  vsideOfCompensation( leftOfContour )\n  vzconst(-2.500000)\n\n"
         "  oL[start]( x[0.00000000/2.00000000] y[0.00000000/0.00000000] )\n"
         "  oA( o[+] x[/3.00000000/2.00000000] y[/1.00000000/1.00000000] )\n}\n\n"},
        {"stock", 2, 1,
         "oContour(id[stock]){\n  vstock(true)\n  vsideOfCompensation( rightOfContour )\n"
         "  vzconst(-2.500000)\n\n"
         "  oA[start]( o[+] x[2.00000000/3.00000000/2.00000000] "
         "y[0.00000000/1.00000000/1.00000000] )\n}\n\n"},
        {"1", 1, 2, ""},  // start not below the count: nothing
    };
    for (const text_case& c : cases) {
        zfin_settings_get()->seite = static_cast<std::int16_t>(c.seite);
        int rc = -9;
        const std::string text = written(
            [&](std::FILE* f) { rc = kvx_write_element_contour(f, c.id, list.get(), c.start, -2.5); });
        EXPECT_EQ(rc, c.text[0] == '\0' ? 0 : 1) << c.id << c.start;
        EXPECT_EQ(text, c.text) << c.id << c.start;
    }
}

TEST_F(ZExchange, ElementsJoinTheirFirstPointToTheLastEnd) {
    zmil_elements_owner list{zmil_elements_new(2)};
    zmil_element e{};
    e.kind = zmil_kind_line;
    e.start = {3.005, 1};  // within 0.01 of the arc's end (3, 1)
    e.end = {5, 1};
    ASSERT_GE(zmil_elements_append(list.get(), e), 0);
    const auto first = line_and_arc();
    // The order of the two calls matters: the first leaves (3, 1) as the remembered end, then the
    // second finds its start 0.005 away and writes 3.0 in place of 3.005.
    const std::string text = written([&](std::FILE* f) {
        kvx_write_elements(f, first.get(), 0);
        kvx_write_elements(f, list.get(), 0);
    });
    EXPECT_NE(text.find("  oL( x[0.00000000/2.00000000] y[0.00000000/0.00000000] )\n"),
              std::string::npos);
    EXPECT_NE(text.find("  oL( x[3.00000000/5.00000000] y[1.00000000/1.00000000] )\n"),
              std::string::npos)
        << text;
    // Farther than 0.01 stays where it is.
    list->elements[0].start = {3.02, 1};
    // The last end written before this call is (5, 1), 1.98 away from the new start. The start is
    // also 0.02 from the arc's end, twice the joining distance.
    const std::string far = written([&](std::FILE* f) { kvx_write_elements(f, list.get(), 0); });
    EXPECT_NE(far.find("x[3.02000000/5.00000000]"), std::string::npos) << far;
}

TEST_F(ZExchange, PolylineAndStockBoundaryText) {
    zfin_settings_get()->seite = 1;
    const seg2 tri[] = {{0, 0, 4, 0}, {4, 0, 0, 3}, {0, 3, 0, 0}};
    EXPECT_EQ(written([&](std::FILE* f) { kvx_write_polyline_contour(f, "stock", tri, 3); }),
              "oContour(id[stock]){\n  vstock(true)\n  vsideOfCompensation( leftOfContour )\n\n"
              "  oL[start]( x[0.00000000/4.00000000] y[0.00000000/0.00000000] )\n"
              "  oL( x[/0.00000000] y[/3.00000000] )\n  oL( x[/0.00000000] y[/0.00000000] )\n}\n");

    seg2 outer_segs[] = {{0, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 0, 0}};
    seg2 island_segs[] = {{5, 5, 6, 5}, {6, 5, 5, 6}, {5, 6, 5, 5}};
    boundary_rec island{};
    island.segment_count = 3;
    island.segments = island_segs;
    boundary_rec outer{};
    outer.segment_count = 3;
    outer.segments = outer_segs;
    // The writer follows this link after the outer outline, which the order check below relies on.
    // Both records are on the stack and joined by a plain pointer, so island has to live as long
    // as outer is used.
    outer.island_copies = &island;
    const std::string text =
        written([&](std::FILE* f) { EXPECT_EQ(kvx_write_stock_boundaries(f, &outer), 1); });
    EXPECT_NE(text.find("  oL[start](x[0.000000/1.000000] y[0.000000/0.000000] )\n"
                        "  oL(x[/0.000000] y[/1.000000] )\n  oL(x[/0.000000] y[/0.000000] )\n}\n"),
              std::string::npos);
    EXPECT_NE(text.find("  oL[start](x[5.000000/6.000000] y[5.000000/5.000000] )\n"),
              std::string::npos);
    // rfind with position 0 can match just at the start, so this is a prefix test. Unlike the
    // polyline writer, this one puts no vstock line under the stock name.
    EXPECT_EQ(text.rfind("\noContour(id[stock]){\n  vsideOfCompensation( leftOfContour )\n\n"
                         "  oL[start]",
                         0),
              0u);
    EXPECT_LT(text.find("x[0.000000/1.000000]"), text.find("x[5.000000/6.000000]"));

    testkit::write_file("a.kvx", "head\n");
    EXPECT_EQ(kvx_append_stock_islands("a.kvx", &outer), 1);
    const std::string appended = testkit::read_file("a.kvx");
    EXPECT_EQ(appended.rfind("head\n", 0), 0u);
    EXPECT_NE(appended.find("x[5.000000/6.000000]"), std::string::npos);
    EXPECT_EQ(appended.find("x[0.000000/1.000000]"), std::string::npos);
    // island has no island_copies of its own, so there is nothing to append and the result is 0,
    // not an error; a file that can't be opened gives -1.
    EXPECT_EQ(kvx_append_stock_islands("a.kvx", &island), 0);
    EXPECT_EQ(kvx_append_stock_islands("no/such/dir/a.kvx", &outer), -1);
    island.segment_count = 0;
    EXPECT_EQ(written([&](std::FILE* f) { EXPECT_EQ(kvx_write_stock_boundaries(f, &island), 0); }),
              "");
}

TEST_F(ZExchange, MergeContourFile) {
    testkit::write_file("src.kvx", "header\nprecision\noContour(id[1]){\n  oL()\n}\n");
    EXPECT_EQ(kvx_merge_contour_file("target.kvx", "src.kvx"), 1);  // no target: moved
    EXPECT_EQ(testkit::read_file("target.kvx"), "header\nprecision\noContour(id[1]){\n  oL()\n}\n");
    EXPECT_EQ(std::fopen("src.kvx", "r"), nullptr);

    // The first merge moved the source away, so it is written anew. With a target present, the two
    // leading lines of the source are left out and its contour goes behind the existing one.
    testkit::write_file("src.kvx", "header\nprecision\noContour(id[2]){\n}\n");
    EXPECT_EQ(kvx_merge_contour_file("target.kvx", "src.kvx"), 1);
    EXPECT_EQ(testkit::read_file("target.kvx"),
              "header\nprecision\noContour(id[1]){\n  oL()\n}\noContour(id[2]){\n}\n");

    // An empty source name is no error and gives 0, while an empty target name has its own code.
    EXPECT_EQ(kvx_merge_contour_file("target.kvx", ""), 0);
    EXPECT_EQ(kvx_merge_contour_file("", "src.kvx"), kvx_err_no_target);
    EXPECT_EQ(kvx_merge_contour_file("target.kvx", "missing.kvx"), -1);
}

TEST_F(ZExchange, StockAndReducedRuns) {
    zfin_settings_get()->seite = 2;
    zfin_settings_get()->precision = 0.01;
    seg2 stock_segs[] = {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}};
    boundary_rec stock{};
    stock.segment_count = 4;
    stock.segments = stock_segs;
    pkont3d_owner runs{pkont3d_new(8)};
    // A straight run of three collinear segments (the first segment always stays, the other two
    // merge), then a separate corner run.
    const seg3 segs[] = {{1, 1, 0, 2, 1, 0}, {2, 1, 0, 3, 1, 0}, {3, 1, 0, 4, 1, 0},
                         {5, 5, 0, 6, 5, 0}, {6, 5, 0, 6, 6, 0}};
    // The path is one flat list of segments. The jump from (4, 1) to (5, 5) is what ends the first
    // run and gives the corner run a contour of its own.
    for (const seg3& s : segs) ASSERT_GE(pkont3d_add(runs.get(), s, {0, 0, 0}, 1, 1), 0);
    ASSERT_EQ(kvx_write_stock_runs_reduced("r.kvx", &stock, runs.get()), 1);
    const std::string text = testkit::read_file("r.kvx");
    EXPECT_NE(text.find("Geometry\ncuzmiltl\n"), std::string::npos);
    const std::size_t st = text.find("oContour(id[stock]){\n  vstock(true)\n"
                                     "  vsideOfCompensation( rightOfContour )\n\n"
                                     "  oL[start]( x[0.00000000/10.00000000]");
    const std::size_t one = text.find("oContour(id[1]){\n  vsideOfCompensation( rightOfContour )\n\n"
                                      "  oL[start]( x[1.00000000/2.00000000] y[1.00000000/1.00000000] )\n"
                                      "  oL( x[/4.00000000] y[/1.00000000] )\n}\n");
    const std::size_t two = text.find("oContour(id[2]){");
    EXPECT_NE(st, std::string::npos) << text;
    EXPECT_NE(one, std::string::npos) << text;
    ASSERT_NE(two, std::string::npos) << text;
    EXPECT_LT(st, one);
    EXPECT_LT(one, two);
    EXPECT_NE(text.find("  oL( x[/6.00000000] y[/6.00000000] )\n}", two), std::string::npos);
    EXPECT_EQ(kvx_write_stock_runs_reduced("no/such/dir/r.kvx", &stock, runs.get()), -1);

    // Fitted: element contours at the path's first z; the straight run becomes one line.
    runs->segments[0].z1 = -4;
    // The start height of the first segment, now -4, becomes the vzconst of contour 1. Unlike the
    // reducing writer, fitting does not keep the first segment apart, so x goes from 1 to 4 in one
    // line.
    ASSERT_EQ(kvx_write_stock_runs_fitted("f.kvx", &stock, runs.get()), 1);
    const std::string fitted = testkit::read_file("f.kvx");
    EXPECT_NE(fitted.find("oContour(id[1]){\n  vsideOfCompensation( rightOfContour )\n"
                          "  vzconst(-4.000000)\n\n"
                          "  oL[start]( x[1.00000000/4.00000000] y[1.00000000/1.00000000] )\n}\n\n"),
              std::string::npos)
        << fitted;
    EXPECT_NE(fitted.find("oContour(id[2]){"), std::string::npos);
    EXPECT_EQ(fitted.find("oA"), std::string::npos);
}

TEST(ZExchangePiece, StockPieceBetweenParameters) {
    // Unit square, counter-clockwise from the origin; parameter 1 is (1, 0), 2 is (1, 1).
    const seg2 sq[] = {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}};
    struct piece_case {
        double a, b;
        int count;
        pt2 first, last;
    };
    // The whole part of a parameter picks the segment, the fraction the place along it. From 0.5
    // to 2.5 gives half of segment 0, segment 1 and half of segment 2, ending at (0.5, 1). A start
    // beyond the end runs through the closing point. 4, the segment count, is still valid; equal
    // parameters, or one below 0 or above 4, give no piece.
    const piece_case cases[] = {
        {0.5, 2.5, 3, {0.5, 0}, {0.5, 1}},
        {1.25, 1.75, 1, {1, 0.25}, {1, 0.75}},
        {3.5, 0.5, 2, {0, 0.5}, {0.5, 0}},  // wraps past the end
        {0, 4, 4, {0, 0}, {0, 0}},
        {1, 1, 0, {}, {}},
        {-0.5, 1, 0, {}, {}},
        {1, 4.5, 0, {}, {}},
    };
    for (const piece_case& c : cases) {
        seg_list_owner out{seg_list_new(4)};
        ASSERT_EQ(zmil_contour_piece(sq, 4, c.a, c.b, out.get()), c.count) << c.a << " " << c.b;
        ASSERT_EQ(out->count, c.count);
        if (c.count == 0) continue;
        EXPECT_NEAR(out->items[0].x1, c.first.x, 1e-12);
        EXPECT_NEAR(out->items[0].y1, c.first.y, 1e-12);
        EXPECT_NEAR(out->items[c.count - 1].x2, c.last.x, 1e-12);
        EXPECT_NEAR(out->items[c.count - 1].y2, c.last.y, 1e-12);
        for (int i = 1; i < c.count; ++i) {  // a connected chain
            // Joints are compared exactly, while the cut ends above get a tolerance: neighbouring
            // segments have to share the very same point.
            EXPECT_EQ(out->items[i].x1, out->items[i - 1].x2);
            EXPECT_EQ(out->items[i].y1, out->items[i - 1].y2);
        }
    }
}

TEST(ZExchangeReduce, PolylineReduction) {
    struct reduce_case {
        const char* name;
        std::vector<pt2> pts;
        double limit, tol;
        int count;
    };
    // Each input has four segments, and count is what remains. The first stays apart, so a
    // straight run gives 2. With limit 1.5 nothing merges, as joining (1, 0) to (3, 0) would
    // already make a chord of 2. In the last case the point is 0.004 off the line, under the
    // tolerance, yet it is kept: the step to it climbs 0.004 over 0.001.
    const reduce_case cases[] = {
        {"collinear run merges", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, 1000, 0, 2},
        {"corner stays", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}, 1000, 0, 3},
        {"bump within tolerance", {{0, 0}, {1, 0}, {2, 0.01}, {3, 0}, {4, 0}}, 1000, 0.05, 2},
        {"bump beyond tolerance", {{0, 0}, {1, 0}, {2, 0.01}, {3, 0}, {4, 0}}, 1000, 0.001, 4},
        {"long chord keeps", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, 1.5, 0, 4},
        {"backtrack on the line merges", {{0, 0}, {2, 0}, {1, 0}, {3, 0}, {4, 0}}, 1000, 0.01, 2},
        {"steep near point stays", {{0, 0}, {1, 0}, {1.001, 0.004}, {3, 0}, {4, 0}}, 1000, 0.01, 3},
    };
    for (const reduce_case& c : cases) {
        std::vector<seg2> segs;
        for (std::size_t i = 0; i + 1 < c.pts.size(); ++i)
            segs.push_back({c.pts[i].x, c.pts[i].y, c.pts[i + 1].x, c.pts[i + 1].y});
        // The reduction works in place: the first n entries hold the result, and the two ends of
        // the polyline must not move.
        const int n = zmil_reduce_polyline(segs.data(), static_cast<int>(segs.size()), c.limit, c.tol);
        EXPECT_EQ(n, c.count) << c.name;
        ASSERT_GE(n, 1);
        EXPECT_EQ(segs[0].x1, c.pts.front().x) << c.name;
        EXPECT_EQ(segs[n - 1].x2, c.pts.back().x) << c.name;
        for (int i = 1; i < n; ++i) EXPECT_EQ(segs[i].x1, segs[i - 1].x2) << c.name;
    }
}

}  // namespace
}  // namespace tarnwick
