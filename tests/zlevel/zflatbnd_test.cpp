// Flat-area boundaries of slope mode: the library's limit, scale and link distance, the exact
// blocks of the slope boundary file, the last level, the links between runs of neighbouring
// levels, smoothing that keeps a self-cutting boundary as read, touched boundary contours and
// the settings around a whole build.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "curves/curve3.h"
#include "curves/pkont3d.h"
#include "cycle/base/zfin_settings.h"
#include "geom/csys.h"
#include "testkit/shapes.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"
#include "zlevel/rough/zflatbnd.h"

namespace tarnwick {
namespace {

plist_owner flatbnd_path(const std::vector<vec3>& pts, const std::vector<int>& types) {
    plist_owner l{plist_new(static_cast<std::int32_t>(pts.size()) + 4, 1)};
    double t = 0.0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i > 0) t += vec3_dist(&pts[i - 1], &pts[i]);
        (void)plist_append(l.get(), t, &pts[i], 0, nullptr, 1);
        l->kinds[i] = static_cast<std::uint16_t>(types.at(i) << 8);
    }
    return l;
}

std::vector<vec3> line(vec3 a, vec3 b, int n) {
    std::vector<vec3> out;
    for (int i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)});
    }
    return out;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class FlatBnd : public testing::Test {
protected:
    void SetUp() override {
        saved_ = *zfin_settings_get();
        zfin_settings* s = zfin_settings_get();
        (void)std::snprintf(s->tmp_dir.data(), s->tmp_dir.size(), "%s", dir_.path().c_str());
        s->boundary[0] = '\0';
        ASSERT_EQ(zslope_remove_bnd(), 1);
    }
    void TearDown() override { *zfin_settings_get() = saved_; }
    [[nodiscard]] std::string slope_text() const { return testkit::read_file(zslope_bnd_path()); }
    testkit::scratch_dir dir_;
    zfin_settings saved_{};
};

TEST(FlatBndValues, LimitScaleAndLinkDistance) {
    // *VERTZUSTEL 0.05 without an offset: 0.05 + 0.005, divided by the computation scale
    EXPECT_DOUBLE_EQ(slope_flat_area_limit(0.0, 0.05, 2.0), 0.055 / 2.0);
    // the share is capped at 0.1
    EXPECT_DOUBLE_EQ(slope_flat_area_limit(0.0, 2.0, 1.0), 2.1);
    // an offset of at least 1e-5 in magnitude is taken as it is, a smaller one is not
    EXPECT_DOUBLE_EQ(slope_flat_area_limit(0.3, 2.0, 4.0), 0.075);
    EXPECT_DOUBLE_EQ(slope_flat_area_limit(-0.3, 2.0, 1.0), -0.3);
    EXPECT_DOUBLE_EQ(slope_flat_area_limit(5e-6, 1.0, 1.0), 1.1);
    // fine steps make the library's scale five times the computation scale
    EXPECT_DOUBLE_EQ(slope_boundary_scale(2.0, 0.05), 10.0);
    EXPECT_DOUBLE_EQ(slope_boundary_scale(2.0, 0.11), 2.0);
    // the link distance: 1 / tan(angle) steps below 45 degrees, one step from 45 on
    EXPECT_DOUBLE_EQ(slope_link_distance(60.0, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(slope_link_distance(45.0, 0.5), 0.5);
    EXPECT_NEAR(slope_link_distance(30.0, 1.0), std::sqrt(3.0), 1e-12);
}

TEST_F(FlatBnd, RemoveSetsThePathAndDeletesTheFile) {
    EXPECT_EQ(std::string(zslope_bnd_path()), dir_.path() + "/zslope.bnd");
    testkit::write_file(zslope_bnd_path(), "old");
    ASSERT_EQ(zslope_remove_bnd(), 1);
    EXPECT_FALSE(std::filesystem::exists(zslope_bnd_path()));
    // a directory too long for the settings field gives no path, and writing then fails
    zfin_settings* s = zfin_settings_get();
    std::string longdir(zfin_text_size - 5, 'd');
    (void)std::snprintf(s->tmp_dir.data(), s->tmp_dir.size(), "%s", longdir.c_str());
    ASSERT_EQ(zslope_remove_bnd(), 1);
    EXPECT_STREQ(zslope_bnd_path(), "");
    auto p = flatbnd_path(line({0, 0, 0}, {1, 0, 0}, 1), {0, 0});
    EXPECT_EQ(slope_write_run_bnd(p.get(), 0, 1), -1);
    EXPECT_EQ(slope_write_runs_bnd(p.get()), -1);
}

TEST_F(FlatBnd, RunsGoOutAsReducedBlocks) {
    // x 0..9 at z 1: a flat point at 3 and a held-back one at 6 split the path into three runs;
    // the reduction keeps only the ends of each straight run
    auto p = flatbnd_path(line({0, 0, 1}, {9, 0, 1}, 9), {0, 0, 0, 2, 0, 0, 10, 0, 0, 0});
    ASSERT_EQ(slope_write_runs_bnd(p.get()), 1);
    EXPECT_EQ(slope_text(),
              "**BND 1\nX0.000000 Y0.000000 Z1.000000\nX2.000000 Y0.000000 Z1.000000\n**END\n"
              "**BND 1\nX4.000000 Y0.000000 Z1.000000\nX5.000000 Y0.000000 Z1.000000\n**END\n"
              "**BND 1\nX7.000000 Y0.000000 Z1.000000\nX9.000000 Y0.000000 Z1.000000\n**END\n");
    ASSERT_EQ(slope_write_link_bnd(vec3{1, 2, 3}, vec3{4, 5, 6}), 1);
    EXPECT_NE(slope_text().find("**BND 1\nX4.000000 Y5.000000 Z6.000000\nX1.000000 Y2.000000 Z3.000000\n**END\n"),
              std::string::npos);
}

TEST_F(FlatBnd, LastLevelIsWrittenWholeButForHeldBackPoints) {
    plist_set_owner set{plist_set_new(4)};
    auto top = flatbnd_path(line({0, 0, 5}, {4, 0, 5}, 4), {0, 0, 0, 0, 0});
    auto a = flatbnd_path(line({0, 1, 3}, {4, 1, 3}, 4), {0, 2, 2, 0, 0});
    auto b = flatbnd_path(line({0, 2, 3}, {4, 2, 3}, 4), {2, 0, 10, 0, 2});
    for (const auto* p : {top.get(), a.get(), b.get()}) ASSERT_GE(plist_set_add(set.get(), p), 0);
    ASSERT_EQ(slope_write_last_level(set.get()), 1);
    // b in two runs (split at its held-back point), then a whole; nothing of the top level
    EXPECT_EQ(slope_text(),
              "**BND 1\nX0.000000 Y2.000000 Z3.000000\nX1.000000 Y2.000000 Z3.000000\n**END\n"
              "**BND 1\nX3.000000 Y2.000000 Z3.000000\nX4.000000 Y2.000000 Z3.000000\n**END\n"
              "**BND 1\nX0.000000 Y1.000000 Z3.000000\nX4.000000 Y1.000000 Z3.000000\n**END\n");
    // the set itself keeps its types
    EXPECT_EQ(plist_type(a.get(), 1), pt_type::break_point);
    plist_set_owner empty{plist_set_new(1)};
    EXPECT_EQ(slope_write_last_level(empty.get()), 0);
    EXPECT_EQ(slope_write_last_level(nullptr), 0);
}

TEST_F(FlatBnd, RunsOfNeighbouringLevelsAreLinked) {
    struct c {
        const char* name;
        std::vector<std::vector<vec3>> runs;
        int links;
    } cases[] = {
        // an open run at z 5 and one at z 4 beside it: both end pairs within reach, each end
        // within catch of the other run: 2 + 2 + 2 links
        {"open runs", {line({0, 0, 5}, {10, 0, 5}, 10), line({0.5, 0.3, 4}, {10.5, 0.3, 4}, 10)}, 6},
        // a closed run gets no links from its own ends; the later run's ends still link to it
        {"closed run",
         {{{0, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}, {0, 0, 5}},
          line({0.5, 0.3, 4}, {9.5, 0.3, 4}, 9)},
         2},
        // the later run one level down as the text gives it back, a hair more than d below
        {"one level down, rounded",
         {{{0, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}, {0, 0, 5}},
          line({0.5, 0.3, 3.999999}, {9.5, 0.3, 3.999999}, 9)},
         2},
        // a run at the same height is skipped, one more than d below ends the visit
        {"same height and too far below",
         {line({0, 0, 5}, {10, 0, 5}, 10), line({0.5, 0.3, 5}, {10.5, 0.3, 5}, 10),
          line({0.5, 0.3, 3.5}, {10.5, 0.3, 3.5}, 10)},
         0},
        // ends far apart and runs apart by more than catch
        {"apart", {line({0, 0, 5}, {10, 0, 5}, 10), line({0, 3, 4}, {10, 3, 4}, 10)}, 0},
    };
    for (const auto& t : cases) {
        ASSERT_EQ(zslope_remove_bnd(), 1);
        for (const auto& r : t.runs) {
            auto p = flatbnd_path(r, std::vector<int>(r.size(), 0));
            ASSERT_EQ(slope_write_run_bnd(p.get(), 0, p->count - 1), 1);
        }
        EXPECT_EQ(slope_link_level_runs(1.0), 0);
        const std::string text = slope_text();
        EXPECT_EQ(count_of(text, "**BND"), static_cast<int>(t.runs.size()) + t.links) << t.name << "\n" << text;
    }
}

curve3_owner polyline(const std::vector<vec3>& pts) {
    curve3_owner c{curve3_new(static_cast<std::int32_t>(pts.size()))};
    for (const vec3& p : pts) EXPECT_GE(curve3_append(c.get(), &p), 0);
    return c;
}

TEST(FlatBndSmooth, WavyCircleIsSmoothedAndAFigureEightIsKept) {
    // a circle of radius 10 about the origin whose radius wobbles by 0.05
    std::vector<vec3> pts;
    for (int i = 0; i <= 120; ++i) {
        const double a = 2 * std::numbers::pi * (i % 120) / 120.0;
        const double r = 10.0 + ((i % 120) % 2 == 0 ? 0.05 : -0.05);
        pts.push_back({r * std::cos(a), r * std::sin(a), 2.0});
    }
    auto circle = polyline(pts);
    ASSERT_EQ(slope_smooth_curve(circle.get(), 0.5), 1);
    const curve3* c = circle.get();
    ASSERT_GE(c->count, 10);
    EXPECT_EQ(c->points[0].x, c->points[c->count - 1].x);
    EXPECT_EQ(c->points[0].y, c->points[c->count - 1].y);
    for (int i = 0; i < c->count; ++i) {
        EXPECT_NEAR(std::hypot(c->points[i].x, c->points[i].y), 10.0, 0.051) << i;
        EXPECT_EQ(c->points[i].z, 0.0);
    }
    EXPECT_EQ(slope_curve_self_cuts(c), 0);

    // a figure eight about the origin cuts itself whatever the smoothing does: kept as read
    std::vector<vec3> eight;
    for (int i = 0; i <= 80; ++i) {
        const double a = 2 * std::numbers::pi * i / 80.0;
        eight.push_back({10 * std::sin(a), 5 * std::sin(2 * a) + 0.3 * ((i % 2) * 2 - 1) * (i % 80 != 0), 0});
    }
    auto fig = polyline(eight);
    ASSERT_EQ(slope_curve_self_cuts(fig.get()), 1);
    const std::vector<vec3> before(fig->points, fig->points + fig->count);
    EXPECT_EQ(slope_smooth_curve(fig.get(), 0.5), 0);
    ASSERT_EQ(fig->count, static_cast<int>(before.size()));
    for (int i = 0; i < fig->count; ++i) EXPECT_EQ(fig->points[i].y, before[static_cast<std::size_t>(i)].y);
}

TEST_F(FlatBnd, TouchedBoundaryContoursAreMarked) {
    // outer square with two islands; the file touches the outer contour and one island
    kont2d_owner outer{testkit::polygon({{0, 0}, {20, 0}, {20, 20}, {0, 20}})};
    kont2d_contour* near_island = testkit::polygon({{2, 2}, {6, 2}, {6, 6}, {2, 6}});
    kont2d_contour* far_island = testkit::polygon({{12, 12}, {16, 12}, {16, 16}, {12, 16}});
    testkit::add_island(outer.get(), near_island);
    testkit::add_island(outer.get(), far_island);
    const std::string file = dir_.path() + "/touch.bnd";
    testkit::write_file(file, "**BND 1\nX6.005 Y4 Z0\nX10 Y10 Z0\nX19.995 Y10 Z0\n**END\n");
    EXPECT_EQ(slope_mark_touched_boundaries(file.c_str(), outer.get()), 0);
    EXPECT_EQ(outer->closed, 2);
    EXPECT_EQ(near_island->closed, 2);
    EXPECT_EQ(far_island->closed, 1);
    // the contour block: the first segment's start, then every end, at z 0
    ASSERT_EQ(slope_write_contour_bnd(file.c_str(), far_island), 1);
    EXPECT_NE(testkit::read_file(file).find("**BND 1\nX12.000000 Y12.000000 Z0.000000\nX16.000000 Y12.000000 Z0.000000\n"
                                            "X16.000000 Y16.000000 Z0.000000\nX12.000000 Y16.000000 Z0.000000\n"
                                            "X12.000000 Y12.000000 Z0.000000\n**END\n"),
              std::string::npos);
}

// Points just inside and just outside the touch distance of segments, near their middles and
// beyond their ends, at small and at map-sized coordinates: the marks are those of testing
// every point against every segment.
TEST_F(FlatBnd, TouchedContoursMatchEveryPointAgainstEverySegment) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const std::string file = dir_.path() + "/touch_many.bnd";
    int marked = 0;
    int left = 0;
    for (const double offset : {0.0, 512345.0}) {
        for (int round = 0; round < 8; ++round) {
            kont2d_owner outer{testkit::polygon({{offset, offset},
                                                 {offset + 100, offset},
                                                 {offset + 100, offset + 100},
                                                 {offset, offset + 100}})};
            std::vector<kont2d_contour*> contours{outer.get()};
            for (int i = 0; i < 12; ++i) {
                const double x = offset + 5 + 85 * u(rng);
                const double y = offset + 5 + 85 * u(rng);
                const double r = 1 + 3 * u(rng);
                kont2d_contour* island =
                    testkit::polygon({{x, y}, {x + r, y + 0.3 * r}, {x + 0.5 * r, y + r}, {x - 0.2 * r, y + 0.6 * r}});
                testkit::add_island(outer.get(), island);
                contours.push_back(island);
            }
            // Each point at a distance a hair either side of the touch distance from a point
            // of some segment (its middle or an end), in a random direction.
            std::string text = "**BND 1\n";
            std::vector<pt2> points;
            for (int i = 0; i < 16; ++i) {
                const kont2d_contour* k = contours[static_cast<std::size_t>(rng() % contours.size())];
                const seg2& s = k->segments[rng() % static_cast<unsigned>(k->count)];
                const double t = std::array<double, 3>{0.0, 0.5, 1.0}[rng() % 3];
                const double d = slope_touch_tol * (i % 2 == 0 ? 0.97 : 1.03);
                const double a = 2 * std::numbers::pi * u(rng);
                const pt2 p{s.x1 + t * (s.x2 - s.x1) + d * std::cos(a), s.y1 + t * (s.y2 - s.y1) + d * std::sin(a)};
                char line[96];
                (void)std::snprintf(line, sizeof line, "X%.9f Y%.9f Z0\n", p.x, p.y);
                text += line;
            }
            text += "**END\n";
            testkit::write_file(file, text);
            // The points as the reader gives them back.
            curve3_list_owner list{curve3_list_from_file(file.c_str())};
            ASSERT_TRUE(list);
            std::vector<int> expected;
            for (const kont2d_contour* k : contours) {
                bool touches = false;
                for (const curve3_list* n = list.get(); n != nullptr; n = n->next)
                    for (int i = 0; i < n->curve->count; ++i)
                        for (int j = 0; j < k->count; ++j) {
                            const seg2& s = k->segments[j];
                            const double ux = s.x2 - s.x1, uy = s.y2 - s.y1;
                            const double ll = ux * ux + uy * uy;
                            const vec3& q = n->curve->points[i];
                            const double f =
                                ll > 0.0 ? std::clamp(((q.x - s.x1) * ux + (q.y - s.y1) * uy) / ll, 0.0, 1.0) : 0.0;
                            touches = touches || std::hypot(s.x1 + f * ux - q.x, s.y1 + f * uy - q.y) < slope_touch_tol;
                        }
                expected.push_back(touches ? 2 : 1);
                EXPECT_EQ(slope_contour_touches_file(list.get(), k), touches ? 1 : 0);
            }
            ASSERT_EQ(slope_mark_touched_boundaries(file.c_str(), outer.get()), 0);
            for (std::size_t c = 0; c < contours.size(); ++c) {
                EXPECT_EQ(contours[c]->closed, expected[c])
                    << "offset " << offset << " round " << round << " contour " << c;
                (expected[c] == 2 ? marked : left) += 1;
            }
        }
    }
    // Both outcomes occur.
    EXPECT_GT(marked, 20);
    EXPECT_GT(left, 20);
}

TEST_F(FlatBnd, SectionChainsAreClosedNumberedBlocksNearestFirst) {
    // two squares of side 2 at z 7, the one at x 20 nearer to (10000, 0)
    pkont3d_owner pk{pkont3d_new(16)};
    for (double x0 : {0.0, 20.0}) {
        const pt2 c[] = {{x0, 0}, {x0 + 2, 0}, {x0 + 2, 2}, {x0, 2}};
        for (int i = 0; i < 4; ++i) {
            const pt2 a = c[i], b = c[(i + 1) % 4];
            ASSERT_GE(pkont3d_add(pk.get(), seg3{a.x, a.y, 7, b.x, b.y, 7}, vec3{0, 0, 0}, -1, 0), 0);
        }
    }
    const std::string file = dir_.path() + "/chains.bnd";
    ASSERT_EQ(slope_write_chains_bnd(pk.get(), file.c_str(), 1.5, 1), 1);
    const std::string text = testkit::read_file(file);
    const std::size_t first = text.find("**BND 1\n"), second = text.find("**BND 2\n");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_EQ(count_of(text, "**END"), 2);
    const std::string block1 = text.substr(first, second - first);
    EXPECT_NE(block1.find("X20.000000"), std::string::npos) << text;
    EXPECT_EQ(block1.find("X0.000000"), std::string::npos) << text;
    // each block ends on its first point, at the height given
    for (std::size_t at : {first, second}) {
        const std::size_t p0 = text.find('\n', at) + 1;
        const std::string first_line = text.substr(p0, text.find('\n', p0) - p0);
        const std::size_t end = text.find("**END", at);
        const std::size_t pl = text.rfind('\n', end - 2) + 1;
        EXPECT_EQ(text.substr(pl, end - 1 - pl), first_line) << text;
        EXPECT_NE(first_line.find("Z1.500000"), std::string::npos);
    }
}

// A box of side 10 and height 10 standing on nothing.
std::vector<tri3> standing_box() {
    std::vector<tri3> t;
    const auto quad = [&](vec3 a, vec3 b, vec3 c, vec3 d) {
        t.push_back(tri3{{a, b, c}});
        t.push_back(tri3{{a, c, d}});
    };
    quad({0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10});
    quad({0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10});
    quad({10, 0, 0}, {10, 10, 0}, {10, 10, 10}, {10, 0, 10});
    quad({10, 10, 0}, {0, 10, 0}, {0, 10, 10}, {10, 10, 10});
    quad({0, 10, 0}, {0, 0, 0}, {0, 0, 10}, {0, 10, 10});
    return t;
}

TEST_F(FlatBnd, PencilSectionsAtTheTopAndBottomHeights) {
    zfin_settings* s = zfin_settings_get();
    s->frradius = 2;
    s->grid_factor = 0.25;
    s->precision = 0.01;
    s->step_max = 10;
    s->accept_undercut = 0;
    s->stock_undercut = 0;
    s->aufmass = 0;
    // both heights at z 5: corner 2 + *OBERFL 3, and *TIEF 4 - *VERTZUSTEL 1 + corner 2
    s->oberfl = 3;
    s->tief = 4;
    s->vertzustel = 1;
    testkit::mesh_model mm(standing_box(), testkit::make_tool(tool_type_ball, 2, 2));
    ASSERT_TRUE(mm.ok);
    const std::string file = dir_.path() + "/sections.bnd";
    ASSERT_EQ(slope_pencil_sections_bnd(&mm.m, file.c_str()), 1);
    const std::string text = testkit::read_file(file);
    EXPECT_EQ(count_of(text, "**BND 1\n"), 2) << text;
    EXPECT_EQ(count_of(text, "**END\n"), 2);
    // every point lies at z 0, one tool radius from the box
    int points = 0;
    for (std::size_t at = text.find('X'); at != std::string::npos; at = text.find("\nX", at) ) {
        if (text[at] == '\n') ++at;
        double x = 0, y = 0, z = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + at, "X%lf Y%lf Z%lf", &x, &y, &z), 3);
        const double dx = std::max({-x, x - 10, 0.0}), dy = std::max({-y, y - 10, 0.0});
        EXPECT_NEAR(std::hypot(dx, dy), 2.0, 5e-3) << x << " " << y;
        EXPECT_EQ(z, 0.0);
        ++points;
        ++at;
    }
    EXPECT_GT(points, 8);
    // a model without triangles adds nothing
    model empty{};
    (void)model_init(&empty, model_kind_triangles);
    tool_shape tool = testkit::make_tool(tool_type_ball, 2, 2);
    empty.tool = &tool;
    const std::string none = dir_.path() + "/none.bnd";
    EXPECT_EQ(slope_pencil_sections_bnd(&empty, none.c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(none));
}

TEST_F(FlatBnd, BuildWritesTheFilesAndRestoresTheBoundaryName) {
    zfin_settings* s = zfin_settings_get();
    s->slope_angle = 60;
    s->vertzustel = 1.0;
    s->slope_smooth = 0;
    (void)std::snprintf(s->boundary.data(), s->boundary.size(), "%s", "given.bnd");
    plist_set_owner set{plist_set_new(2)};
    auto run = flatbnd_path(line({2, 2, 3}, {8, 2, 3}, 6), std::vector<int>(7, 0));
    ASSERT_GE(plist_set_add(set.get(), run.get()), 0);
    kont2d_owner outer{testkit::polygon({{0, 0}, {20, 0}, {20, 20}, {0, 20}})};
    kont2d_contour* second = testkit::polygon({{30, 0}, {40, 0}, {40, 10}, {30, 10}});
    testkit::link_set({outer.get(), second});
    kont2d_contour* island = testkit::polygon({{12, 12}, {16, 12}, {16, 16}, {12, 16}});
    testkit::add_island(outer.get(), island);

    ASSERT_EQ(flat_area_boundaries_build(set.get(), outer.get(), nullptr), 1);
    EXPECT_STREQ(s->boundary.data(), "given.bnd");
    EXPECT_EQ(std::string(s->cbnd_name.data()), dir_.path() + "/pock.bnd");
    EXPECT_EQ(outer->next, second);
    // tbnd.bnd holds the first contour only
    const std::string tbnd = testkit::read_file(dir_.path() + "/tbnd.bnd");
    EXPECT_NE(tbnd.find("X20"), std::string::npos);
    EXPECT_EQ(tbnd.find("X40"), std::string::npos);
    // the slope file: the run, then the untouched island (outer contours only when marked)
    const std::string text = slope_text();
    EXPECT_EQ(text.find("**BND 1\nX2.000000 Y2.000000 Z3.000000\nX8.000000 Y2.000000 Z3.000000\n**END\n"), 0u);
    EXPECT_NE(text.find("X12.000000 Y16.000000 Z0.000000"), std::string::npos);
    EXPECT_EQ(text.find("X20.000000 Y20.000000"), std::string::npos);

    // without a boundary the build ends after the marks
    ASSERT_EQ(zslope_remove_bnd(), 1);
    s->boundary[0] = '\0';
    ASSERT_EQ(flat_area_boundaries_build(set.get(), nullptr, nullptr), 1);
    EXPECT_EQ(s->boundary[0], '\0');
    EXPECT_EQ(count_of(slope_text(), "**BND"), 1);
}

TEST_F(FlatBnd, BoundaryFileIsWrittenInTheFrameOfTheOtherFiles) {
    // The contours lie in the computation frame (here 5 times the model's length); the files
    // that the Z-boundary library and the pencil cut control read hold model coordinates, as the
    // run blocks beside them do.
    csys_run_start();
    ASSERT_EQ(csys_init(), 1);
    csys_scale_by(5.0);
    zfin_settings* s = zfin_settings_get();
    s->slope_angle = 60;
    s->vertzustel = 1.0;
    s->slope_smooth = 0;
    kont2d_owner outer{testkit::polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}})};
    testkit::add_island(outer.get(), testkit::polygon({{60, 60}, {80, 60}, {80, 80}, {60, 80}}));
    plist_set_owner set{plist_set_new(1)};
    auto run = flatbnd_path(line({10, 10, 15}, {40, 10, 15}, 6), std::vector<int>(7, 0));
    ASSERT_GE(plist_set_add(set.get(), run.get()), 0);
    const int built = flat_area_boundaries_build(set.get(), outer.get(), nullptr);
    csys_run_start();
    ASSERT_EQ(built, 1);
    const std::string tbnd = testkit::read_file(dir_.path() + "/tbnd.bnd");
    EXPECT_EQ(count_of(tbnd, "**BND"), 2) << tbnd;  // the contour and its island
    EXPECT_NE(tbnd.find("X20.000000 Y20.000000"), std::string::npos) << tbnd;
    EXPECT_NE(tbnd.find("X16.000000 Y16.000000"), std::string::npos) << tbnd;
    EXPECT_EQ(tbnd.find("X100."), std::string::npos) << tbnd;
    EXPECT_NE(slope_text().find("X2.000000 Y2.000000 Z3.000000"), std::string::npos);
}

TEST_F(FlatBnd, ContourBlocksInEveryFileAreThoseOfTheContourWriter) {
    // Each contour's block is formatted once per build and goes to two files: every copy must be
    // the block the single-contour writer gives, for its own contour, in the scaled frame.
    csys_run_start();
    ASSERT_EQ(csys_init(), 1);
    csys_scale_by(5.0);
    zfin_settings* s = zfin_settings_get();
    s->slope_angle = 60;
    s->vertzustel = 1.0;
    s->slope_smooth = 0;
    kont2d_owner outer{testkit::polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}})};
    kont2d_contour* island = testkit::polygon({{60, 60}, {80, 60}, {80, 80}, {60, 80}});
    testkit::add_island(outer.get(), island);
    plist_set_owner set{plist_set_new(1)};
    auto run = flatbnd_path(line({10, 10, 15}, {40, 10, 15}, 6), std::vector<int>(7, 0));
    ASSERT_GE(plist_set_add(set.get(), run.get()), 0);
    const int built = flat_area_boundaries_build(set.get(), outer.get(), nullptr);
    const std::string oracle_file = dir_.path() + "/oracle.bnd";
    ASSERT_EQ(slope_write_contour_bnd(oracle_file.c_str(), outer.get()), 1);
    const std::string outer_block = testkit::read_file(oracle_file);
    std::filesystem::remove(oracle_file);
    ASSERT_EQ(slope_write_contour_bnd(oracle_file.c_str(), island), 1);
    const std::string island_block = testkit::read_file(oracle_file);
    csys_run_start();
    ASSERT_EQ(built, 1);
    ASSERT_NE(outer_block, island_block);
    // The area file: the contour, then its island.
    EXPECT_EQ(testkit::read_file(dir_.path() + "/tbnd.bnd"), outer_block + island_block);
    // The slope file: the island, untouched then; the result file: the contour when the flat
    // areas do not touch it, the island when they do.
    EXPECT_NE(slope_text().find(island_block), std::string::npos);
    EXPECT_EQ(slope_text().find(outer_block), std::string::npos);
    const std::string result = testkit::read_file(s->cbnd_name.data());
    EXPECT_EQ(result.find(outer_block) != std::string::npos, outer->closed != slope_touch_mark) << result;
    EXPECT_EQ(result.find(island_block) != std::string::npos, island->closed == slope_touch_mark) << result;
    EXPECT_TRUE(outer->closed == slope_touch_mark || island->closed == slope_touch_mark) << "the result file holds a contour";
}

TEST_F(FlatBnd, NoFlatAreaOnlyForAWrittenFileWithoutBlocks) {
    const std::string file = dir_.path() + "/pock.bnd";
    EXPECT_FALSE(slope_flat_areas_none(file.c_str())) << "a missing file is a failure, not an empty result";
    EXPECT_FALSE(slope_flat_areas_none(""));
    testkit::write_file(file, "");
    EXPECT_TRUE(slope_flat_areas_none(file.c_str()));
    testkit::write_file(file, "**BND 1\nX0 Y0 Z0\nX1 Y0 Z0\nX1 Y1 Z0\n**END\n");
    EXPECT_FALSE(slope_flat_areas_none(file.c_str()));
}

// The point lines of the slope files against printf at every decimals the work files use:
// halfway cases that are exact in binary (odd multiples of 2^-(d+1)) round to even as printf
// does, signs of zero and of numbers that round to zero, large and tiny values, and a buffer
// too small for the line.
TEST(FlatBndPointText, MatchesPrintfAtEveryDecimals) {
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5, 1.5, 2.5, -2.5, 1e-300, -1e-300,
                                  123456.789012345, -98765.4321, 1e15, -1e22, 1.7976931348623157e308,
                                  -1.7976931348623157e308, 0.1, 0.7, 4.35, 1.005, std::nextafter(0.5, 1.0),
                                  std::nextafter(0.5, 0.0)};
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> spread(-5000.0, 5000.0);
    for (int i = 0; i < 300; ++i) values.push_back(spread(random));
    for (int decimals = 0; decimals <= 15; ++decimals) {
        std::vector<double> cases = values;
        for (int m = -41; m <= 41; m += 2) cases.push_back(std::ldexp(static_cast<double>(m), -(decimals + 1)));
        for (int m = 1; m <= 9; m += 2) cases.push_back(1000.0 + std::ldexp(static_cast<double>(m), -(decimals + 1)));
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const vec3 p{cases[i], -cases[(i + 1) % cases.size()], cases[(i + 7) % cases.size()]};
            char want[slope_point_text_size];
            char got[slope_point_text_size];
            const int n = std::snprintf(want, sizeof want, "X%.*lf Y%.*lf Z%.*lf\n", decimals, p.x, decimals, p.y,
                                        decimals, p.z);
            ASSERT_EQ(slope_point_text(got, sizeof got, p, decimals), static_cast<std::size_t>(n));
            ASSERT_STREQ(got, want) << "decimals " << decimals;
        }
    }
    char small[8];
    EXPECT_EQ(slope_point_text(small, sizeof small, vec3{1.25, 2, 3}, 2), 7u);
    EXPECT_STREQ(small, "X1.25 Y");
}

}  // namespace
}  // namespace tarnwick
