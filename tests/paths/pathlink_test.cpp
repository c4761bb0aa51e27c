// Path segment lists: the filtered copies and their contours, emission in list order and the
// nearest-next ordering of runs, observed through a recording sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cycle/base/cycle.h"
#include "cycle/base/nc_state.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "paths/path_run.h"
#include "paths/pathlink.h"
#include "paths/sink.h"
#include "testkit/nc_recorder.h"

namespace tarnwick {
namespace {

struct pathlink_pt {
    double x, y, z;
    int type = 0;
};

plist_owner pathlink_path(const std::vector<pathlink_pt>& points) {
    plist_owner path{plist_new(static_cast<std::int32_t>(points.size()) + 1, 1)};
    double t = 0.0;
    for (const pathlink_pt& q : points) {
        const vec3 p{q.x, q.y, q.z};
        const vec3 v{q.x, q.y, q.z - 1.0};
        (void)plist_append(path.get(), t, &p, pt_kind(static_cast<pt_type>(q.type), 7), &v, 3);
        t += 1.0;
    }
    return path;
}

// A straight run from a to b in n equal steps, z 0.
std::vector<pathlink_pt> pathlink_line(double x0, double y0, double x1, double y1, int n) {
    std::vector<pathlink_pt> out;
    for (int k = 0; k <= n; ++k)
        out.push_back({x0 + (x1 - x0) * k / n, y0 + (y1 - y0) * k / n, 0.0});
    return out;
}

std::vector<pathlink_pt> joined(std::initializer_list<std::vector<pathlink_pt>> runs) {
    std::vector<pathlink_pt> out;
    for (const auto& r : runs) {
        if (!out.empty()) out.push_back({out.back().x, out.back().y, out.back().z, 2});
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// Records the auxiliary contours of channel 41 while it lives, as the NC output context:
// "contour NAME TEXT" at the start, "cpt x y z" per point, "contour_end".
class contour_listener {
public:
    contour_listener() {
        current_ = this;
        (void)cycle_channel_register(&cycle_, 41, record, record, 1);
        nc_set_context(&cycle_);
    }
    ~contour_listener() {
        nc_set_context(nullptr);
        cycle_channels_free(&cycle_);
        current_ = nullptr;
    }
    contour_listener(const contour_listener&) = delete;
    contour_listener& operator=(const contour_listener&) = delete;
    std::vector<std::string> log;

private:
    static int record(cycle_class*, output_record* r) {
        char text[1200];
        if (r->type == 3001)
            std::snprintf(text, sizeof text, "contour %s %s", r->pair.name, r->pair.text);
        else if (r->type == 3002)
            std::snprintf(text, sizeof text, "contour_end");
        else if (r->type == 3113)
            std::snprintf(text, sizeof text, "cpt %.6g %.6g %.6g", r->move.x, r->move.y, r->move.z);
        else
            return 1;  // the rapid to the first point repeats it
        current_->log.emplace_back(text);
        return 1;
    }
    static inline contour_listener* current_ = nullptr;
    cycle_class cycle_{};
};

std::vector<int> pathlink_types_of(const point_list* p) {
    std::vector<int> out;
    for (int i = 0; i < p->count; ++i) out.push_back(static_cast<int>(plist_type(p, i)));
    return out;
}

class PathLink : public ::testing::Test {
protected:
    void SetUp() override {
        link_run_start();
        (void)model_init(&m, model_kind_triangles);
        tool.type = tool_type_ball;
        tool.radius = tool.corner = 3.0;
        m.tool = &tool;
        m.step_min = 0.01;
        (void)link_state_reset();
        lp.macro.approach_kind = macro_kind_vertical;
        lp.macro.retract_kind = macro_kind_vertical;
        lp.macro.approach_length = 2.0;
        lp.macro.retract_length = 2.0;
        lp.macro.approach_distance = -1.0;
        lp.macro.retract_distance = -1.0;
        lp.link_distance = 0.5;
        lp.safety_distance = 1.0;
        lp.clearance_height = 50.0;
        lp.link_mode = link_mode_direct;
        list.reset(pathlink_list_new());
        ASSERT_TRUE(list);
    }
    // The start points (x, y) of the emitted runs in order: a cut move at z 0 that follows a
    // move off z 0.
    std::vector<std::pair<double, double>> run_starts() const {
        std::vector<std::pair<double, double>> out;
        bool on = false;
        for (const auto& mv : rec.moves()) {
            const bool cut = std::fabs(mv.p.z) < 1e-9;
            if (cut && !on) out.emplace_back(mv.p.x, mv.p.y);
            on = cut;
        }
        return out;
    }
    void push(const std::vector<pathlink_pt>& points) {
        auto p = pathlink_path(points);
        ASSERT_EQ(pathlink_list_push(list.get(), p.get()), 1);
    }
    testkit::nc_recorder rec;
    model m{};
    tool_shape tool{};
    link_params lp{};
    owner<pathlink_list, pathlink_list_free> list;
};

TEST_F(PathLink, RunWalker) {
    auto p = pathlink_path({{0, 0, 0, 2}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0, 10}, {4, 0, 0}, {5, 0, 0, 2}});
    struct walk_case {
        int start, result, first, last;
    };
    for (const walk_case& c : {walk_case{0, 1, 1, 2}, walk_case{3, 0, 4, 4}, walk_case{5, -1, -9, -9},
                               walk_case{-4, 1, 1, 2}, walk_case{2, 0, 2, 2}}) {
        int first = -9, last = -9;
        EXPECT_EQ(path_next_run(c.start, 0, p.get(), &first, &last), c.result) << c.start;
        EXPECT_EQ(first, c.first) << c.start;
        EXPECT_EQ(last, c.last) << c.start;
    }
}

TEST_F(PathLink, PushFiltersAndAnnouncesEveryRun) {
    contour_listener contours;
    // Deleted points go; of the breaks (2, 2, 2, 2) at 3..6 only the outer two stay; the
    // leading break pair keeps its first point (the path's first) and the one beside a run.
    auto p = pathlink_path({{0, 0, 0, 2}, {1, 0, 0, 2}, {2, 0, 0}, {3, 0, 0, 2}, {4, 0, 0, 2},
                        {5, 0, 0, 2}, {6, 0, 0, 2}, {7, 0, 0, 3}, {8, 0, 0}, {9, 0, 0}, {10, 0, 0, 2},
                        {11, 0, 0, 2}, {12, 0, 0, 2}});
    ASSERT_EQ(pathlink_list_push(list.get(), p.get()), 1);
    const point_list* copy = list->first->path;
    ASSERT_NE(copy, p.get());
    std::vector<double> xs;
    for (int i = 0; i < copy->count; ++i) xs.push_back(copy->points[i].x);
    EXPECT_EQ(xs, (std::vector<double>{0, 1, 2, 3, 6, 8, 9, 10, 12}));
    EXPECT_EQ(pathlink_types_of(copy), (std::vector<int>{2, 2, 0, 2, 2, 0, 0, 2, 2}));
    ASSERT_NE(copy->vectors, nullptr);
    EXPECT_EQ(copy->vectors[5].z, -1.0);
    EXPECT_EQ(copy->marks[5], 3);
    EXPECT_EQ(copy->params[5], 8.0);
    EXPECT_EQ(copy->kinds[5] & 0xff, 7);
    // Two runs: the single point at x 2 and the pair 8, 9.
    const std::vector<std::string> expected{
        "contour scallop cmnt[step] u[tmp]", "cpt 2 0 0", "contour_end",
        "contour scallop cmnt[step] u[tmp]", "cpt 8 0 0", "cpt 9 0 0", "contour_end"};
    EXPECT_EQ(contours.log, expected);
    // Pushed twice, sent twice; the newest node comes first, last stays at the oldest.
    ASSERT_EQ(pathlink_list_push(list.get(), p.get()), 1);
    EXPECT_EQ(std::count(contours.log.begin(), contours.log.end(), expected[0]), 4);
    EXPECT_NE(list->first, list->last);
    EXPECT_EQ(list->first->next, list->last);
    EXPECT_EQ(pathlink_list_push(nullptr, p.get()), -1);
    EXPECT_EQ(pathlink_list_push(list.get(), nullptr), -1);
}

TEST_F(PathLink, EmitInListOrderWithTheReducedRadius) {
    push(pathlink_line(0, 0, 10, 0, 2));
    push(pathlink_line(0, 20, 10, 20, 2));
    static const model* s_model = nullptr;
    static std::vector<double> s_radii;
    s_model = &m;
    s_radii.clear();
    (void)sink_callbacks_set(
        [](const vec3*, int) {
            s_radii.push_back(s_model->tool->radius);
            return 0;
        },
        nullptr, nullptr);
    ASSERT_EQ(path_segments_emit(list.get(), &lp, &m, 4), 1);
    ASSERT_FALSE(s_radii.empty());
    for (double r : s_radii) EXPECT_DOUBLE_EQ(r, 3.0 - 0.002);
    EXPECT_EQ(tool.radius, 3.0);
    EXPECT_NE(list->first->path, nullptr) << "the list is not changed";
    s_radii.clear();
    ASSERT_EQ(path_segments_emit(list.get(), &lp, &m, 3), 1);
    for (double r : s_radii) EXPECT_EQ(r, 3.0);
}

TEST_F(PathLink, EmitFailureRestoresTheRadius) {
    push(pathlink_line(0, 0, 10, 0, 2));
    push(pathlink_line(0, 20, 10, 20, 2));
    rec.move_answer(-1);
    EXPECT_LT(path_segments_emit(list.get(), &lp, &m, 4), 0);
    EXPECT_EQ(tool.radius, 3.0);
    EXPECT_LT(path_segments_order(list.get(), &lp, &m, 4, 0, 0, 1.0), 0);
    EXPECT_EQ(tool.radius, 3.0);
}

TEST_F(PathLink, EmitGoesFromTheLastPushedPath) {
    push(pathlink_line(0, 0, 10, 0, 2));
    push(pathlink_line(0, 20, 10, 20, 2));
    ASSERT_EQ(path_segments_emit(list.get(), &lp, &m, 0), 1);
    EXPECT_EQ(run_starts(), (std::vector<std::pair<double, double>>{{0, 20}, {0, 0}}));
}

TEST_F(PathLink, ShortRunsAreNeverEmittedAndUsedPathsAreFreed) {
    m.step_min = 1.0;  // runs below 5 are broken
    push(joined({pathlink_line(0, 0, 3, 0, 3), pathlink_line(10, 0, 20, 0, 2)}));
    push({{0, 5, 0, 2}, {1, 5, 0, 2}, {2, 5, 0, 2}});  // nothing but breaks
    push(pathlink_line(0, 10, 4.99, 10, 1));
    ASSERT_EQ(path_segments_order(list.get(), &lp, &m, 0, 0, 0, 1.0), 1);
    EXPECT_EQ(run_starts(), (std::vector<std::pair<double, double>>{{10, 0}}));
    for (const pathlink_node* n = list->first; n != nullptr; n = n->next) EXPECT_EQ(n->path, nullptr);
    // The chain is in push order now.
    EXPECT_EQ(list->first->next->next, list->last);
}

struct choice_case {
    const char* name;
    double radius;
    double distance;
    std::pair<double, double> second;  // start of the run emitted after the first path's
};

class PathLinkChoice : public PathLink, public ::testing::WithParamInterface<choice_case> {};

// The first path ends at E (10, 0) with its middle at (6, 0). The second path's runs: A starts
// 1 from E but lies 5 from the middle; B starts 3.6 from E and passes 3 from the middle; C lies
// far away and comes first in the path.
TEST_P(PathLinkChoice, NextRunRule) {
    const choice_case& c = GetParam();
    tool.radius = tool.corner = c.radius;
    push(pathlink_line(0, 0, 10, 0, 5));
    push(joined({pathlink_line(60, 60, 70, 60, 2), pathlink_line(11, 0, 15, 0, 2), pathlink_line(8, 3, 0, 3, 2)}));
    ASSERT_EQ(path_segments_order(list.get(), &lp, &m, 0, 0, 0, c.distance), 1);
    const auto starts = run_starts();
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_EQ(starts[0], (std::pair<double, double>{0, 0}));
    EXPECT_EQ(starts[1], c.second);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathLinkChoice,
    ::testing::Values(
        // Beyond the distance the nearest run to E wins even when another is first in the path.
        choice_case{"NoneWithinTakesNearestToEnd", 1.0, 0.5, {11, 0}},
        // Only A within 2 of E.
        choice_case{"OneWithin", 1.0, 2.0, {11, 0}},
        // Both within 5 of E: B passes nearer the middle.
        choice_case{"TwoWithinTakeNearestToMiddle", 1.0, 5.0, {8, 3}},
        // The distance 1 is raised to 0.2 x 25 = 5.
        choice_case{"DistanceFloorFromTheRadius", 25.0, 1.0, {8, 3}}),
    [](const ::testing::TestParamInfo<choice_case>& param_info) { return std::string(param_info.param.name); });

TEST_F(PathLink, KeptRunsFollowWidenedAndAlternating) {
    // A path whose middle is kept (type 10) between plain runs: the plain runs go first, then
    // the kept run widened by one point at either end (not across a break).
    std::vector<pathlink_pt> p = pathlink_line(0, 0, 10, 0, 10);
    for (int i = 4; i <= 6; ++i) p[static_cast<std::size_t>(i)].type = 10;
    push(p);
    auto before = list->first->path;
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(path_segments_order(list.get(), &lp, &m, 0, 0, 0, 1.0), 1);
    // Plain runs 0..3 and 7..10 are cut; the kept points leave as marked points.
    EXPECT_EQ(run_starts(), (std::vector<std::pair<double, double>>{{0, 0}, {7, 0}}));
    int marked = 0;
    for (const std::string& s : rec.log()) marked += s.rfind("marked", 0) == 0 ? 1 : 0;
    EXPECT_GE(marked, 3);
}

}  // namespace
}  // namespace tarnwick
