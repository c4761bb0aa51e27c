// The facet link moves: direct links by link_mode 0 and facet_link_step, the pending tool
// change, connections that are already made, the failures of the last connection, and the job
// end, observed through a recording sink and NC layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cycle/base/nc_state.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "paths/link_codes.h"
#include "paths/link_facet.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "paths/macro_link.h"
#include "testkit/link_paths.h"
#include "testkit/nc_recorder.h"

namespace tarnwick {
namespace {

using facet_pt = testkit::link_pt;
using testkit::make_link_path;

plist_owner facet_path(const std::vector<facet_pt>& points) { return make_link_path(points); }

link_params facet_link_params() {
    link_params lp = testkit::base_link_params();
    lp.facet_link_step = 2.0;
    return lp;
}

class FacetLink : public ::testing::Test {
protected:
    void SetUp() override {
        link_run_start();
        g_nc_state.pending_tool = 0;
        (void)model_init(&m, model_kind_facets);
        tool.type = tool_type_ball;
        tool.radius = 3.0;
        m.tool = &tool;
    }
    void TearDown() override { g_nc_state.pending_tool = 0; }
    int index_of(const std::string& line) const {
        const auto& log = rec.log();
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log[i] == line) return static_cast<int>(i);
        return -1;
    }
    std::vector<std::string> moves() const {
        std::vector<std::string> out;
        for (const std::string& s : rec.log())
            if (s.rfind("move ", 0) == 0) out.push_back(s);
        return out;
    }
    testkit::nc_recorder rec;
    model m{};
    tool_shape tool{};
};

TEST_F(FacetLink, SinglePathApproachRunAndJobEnd) {
    const link_params lp = facet_link_params();
    auto path = facet_path({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    ASSERT_EQ(link_path_moves(path.get(), &lp, &m), link_sent);
    const int approach = index_of("mark 111");
    const int run = index_of("mark 115");
    ASSERT_GE(approach, 0);
    ASSERT_GT(run, approach);
    EXPECT_EQ(index_of("move 0 0 2 1"), approach - 1);
    // The connection to the run start after the approach is made again, and is empty: the
    // approach ended there.
    EXPECT_EQ(rec.count("move 0 0 0 1"), 1);
    EXPECT_GT(index_of("move 20 0 0 1"), run);
    EXPECT_EQ(rec.count("mark 112"), 0) << "the retract is owed, not built";

    rec.clear();
    ASSERT_EQ(link_finish(&lp, &m), 0);
    const auto mv = moves();
    ASSERT_EQ(mv.size(), 2u);
    EXPECT_EQ(mv[0], "move 20 0 2 1");
    EXPECT_EQ(mv[1], "move 20 0 50 0");
    vec3 last{};
    EXPECT_EQ(facet_last_position(&last), 0) << "the job end forgets the position";
    vec3 tri{};
    EXPECT_EQ(last_tool_position(&tri), 0) << "the triangle-list state is not touched";
}

// A second path whose runs start close to the end of the first, by link_mode.
struct facet_direct_case {
    const char* name;
    std::int16_t link_mode;
    double link_distance;
    double first_x;   // start of the second path's first run (the first path ends at x 20)
    int approaches;   // built for the second path's two runs
    bool first_direct;
};

class FacetLinkDirect : public FacetLink, public ::testing::WithParamInterface<facet_direct_case> {};

TEST_P(FacetLinkDirect, LinkModeZeroLinksOnlyTheFirstRunWithinThreeSteps) {
    const facet_direct_case& c = GetParam();
    link_params lp = facet_link_params();
    lp.link_mode = c.link_mode;
    lp.link_distance = c.link_distance;
    auto a = facet_path({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    // The second run starts 1 beyond the first run's end: within every distance of the table.
    auto b = facet_path({{c.first_x, 0, 0}, {c.first_x + 3, 0, 0}, {c.first_x + 3.5, 0, 0, 2},
                        {c.first_x + 4, 0, 0}, {c.first_x + 8, 0, 0}});
    ASSERT_EQ(link_path_moves(a.get(), &lp, &m), link_sent);
    rec.clear();
    ASSERT_EQ(link_path_moves(b.get(), &lp, &m), link_sent);
    EXPECT_EQ(rec.count("mark 111"), c.approaches);
    EXPECT_EQ(rec.count("mark 112"), c.approaches);
    EXPECT_EQ(rec.count("mark 115"), 2);
    if (c.first_direct) {
        const auto mv = moves();
        ASSERT_FALSE(mv.empty());
        char first[64];
        std::snprintf(first, sizeof first, "move %.6g 0 0 1", c.first_x);
        EXPECT_EQ(mv.front(), first) << "straight from the last position, as a cut";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FacetLinkDirect,
    ::testing::Values(
        // 3 x facet_link_step = 6: the first run is linked directly though link_distance is 1.
        facet_direct_case{"ModeZeroWithinThreeSteps", link_mode_none, 1.0, 25.0, 1, true},
        facet_direct_case{"ModeZeroBeyondThreeSteps", link_mode_none, 100.0, 27.0, 2, false},
        facet_direct_case{"DirectWithinLinkDistance", link_mode_direct, 5.0, 24.0, 0, true},
        facet_direct_case{"DirectBeyondLinkDistance", link_mode_direct, 5.0, 26.0, 1, false}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// With a tool change pending, a run start that would be linked directly is reached through the
// safety plane, and the change goes out there.
struct tool_change_case {
    const char* name;
    double approach_length;
};

class FacetLinkToolChange : public FacetLink,
                            public ::testing::WithParamInterface<tool_change_case> {};

TEST_P(FacetLinkToolChange, PendingChangePreventsDirectLinkAndIsSentAtTheSafetyPlane) {
    link_params lp = facet_link_params();
    lp.macro.approach_length = GetParam().approach_length;
    auto a = facet_path({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    auto b = facet_path({{22, 0, 0}, {30, 0, 0}});
    ASSERT_EQ(link_path_moves(a.get(), &lp, &m), link_sent);
    rec.clear();
    g_nc_state.pending_tool = 7;
    ASSERT_EQ(link_path_moves(b.get(), &lp, &m), link_sent);
    EXPECT_EQ(g_nc_state.pending_tool, -1) << "the change was sent";
    EXPECT_EQ(rec.count("mark 112"), 1) << "no direct link: the retract is built";
    EXPECT_EQ(rec.count("move 22 0 50 0"), 1) << "across at the clearance height";
    EXPECT_LT(index_of("move 20 0 50 0"), index_of("move 22 0 50 0"));

    // Without a change due the same path is linked directly.
    auto c = facet_path({{31, 0, 0}, {35, 0, 0}});
    rec.clear();
    ASSERT_EQ(link_path_moves(c.get(), &lp, &m), link_sent);
    EXPECT_EQ(rec.count("mark 112"), 0);
    EXPECT_EQ(moves().front(), "move 31 0 0 1");
}

INSTANTIATE_TEST_SUITE_P(Cases, FacetLinkToolChange,
                         ::testing::Values(tool_change_case{"WithApproach", 2.0},
                                           tool_change_case{"WithoutApproach", 0.0}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// link_start_point from a known position at the origin.
struct facet_start_case {
    const char* name;
    vec3 target;
    int moves;
};

class FacetStartPoint : public FacetLink, public ::testing::WithParamInterface<facet_start_case> {};

TEST_P(FacetStartPoint, EmptyWithinAThousandth) {
    const facet_start_case& c = GetParam();
    const link_params lp = facet_link_params();
    ASSERT_EQ(facet_emit_position(1, 0.0, vec3{0, 0, 0}), 0);
    rec.clear();
    ASSERT_EQ(link_start_point(c.target, c.target, 1, &lp, &m), 0);
    EXPECT_EQ(static_cast<int>(moves().size()), c.moves);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FacetStartPoint,
    ::testing::Values(facet_start_case{"Same", {0, 0, 0}, 0},
                      facet_start_case{"WithinInEveryCoordinate", {0.0009, -0.0009, 0.0009}, 0},
                      facet_start_case{"BeyondInZ", {0, 0, 0.0011}, 1},
                      facet_start_case{"BeyondInX", {0.002, 0, 0}, 1}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(FacetLink, UnknownPositionIsNeverTakenForTheTarget) {
    // A fresh state holds the origin as its last position; a start there must still be reached.
    const link_params lp = facet_link_params();
    ASSERT_EQ(link_start_point(vec3{0, 0, 0}, vec3{1, 0, 0}, 1, &lp, &m), 0);
    EXPECT_EQ(rec.count("move 0 0 50 0"), 1) << "unknown position: through the safety plane";
    EXPECT_EQ(rec.count("move 0 0 0 1"), 1);
}

TEST_F(FacetLink, NextDistinctPoint) {
    auto path = facet_path({{0, 0, 0}, {0.0005, 0, 0}, {0, 0.0009, 0}, {0, 0, 0.002}});
    vec3 out{9, 9, 9};
    EXPECT_EQ(next_distinct_point(path.get(), 1, &out, vec3{0, 0, 0}), 1);
    EXPECT_DOUBLE_EQ(out.z, 0.002);
    out = {9, 9, 9};
    EXPECT_EQ(next_distinct_point(path.get(), 4, &out, vec3{0, 0, 0}), 0);
    EXPECT_DOUBLE_EQ(out.x, 9.0) << "nothing found leaves out as it was";
}

TEST_F(FacetLink, FailingSecondConnectionOfADeferredLinkIsReturned) {
    link_params lp = facet_link_params();
    lp.macro.approach_length = 0.0;
    lp.link_to_start = 1;
    auto a = facet_path({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    // Far from the last position, close to the first path's start: a deferred link.
    auto b = facet_path({{0, 1, 0}, {10, 1, 0}});
    ASSERT_EQ(link_path_moves(a.get(), &lp, &m), link_sent);
    rec.clear();
    rec.fail_at_xy(0, 1);
    EXPECT_EQ(link_path_moves(b.get(), &lp, &m), link_sink_failed);
    EXPECT_EQ(rec.count("mark 115"), 0) << "the run is not sent";
}

TEST_F(FacetLink, FailingFinalConnectionOfAMacroIsReturned) {
    const link_params lp = facet_link_params();
    const vec3 from{0, 0, 0};
    const vec3 to{10, 0, 0};
    macro_slot slot;
    (void)facet_macro_prepare(link_macro_owner{macro_create_link(&m, link_macro_approach, &from,
                                                                 &to, &lp.macro, 0, nullptr, 0,
                                                                 nullptr, 0.0)},
                              &slot, &lp, &m);
    ASSERT_NE(slot.macro, nullptr);
    const vec3 target{5, 5, 0};
    rec.fail_at_xy(5, 5);
    EXPECT_EQ(facet_macro_emit(0, &slot, &lp, &m, &target), link_sink_failed);
    EXPECT_EQ(rec.count("mark 111"), 1) << "the macro itself was sent";
}

TEST_F(FacetLink, ForcedFlagsPreventTheNextDirectLink) {
    link_params lp = facet_link_params();
    lp.macro.approach_length = 0.0;
    auto a = facet_path({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    auto b = facet_path({{21, 0, 0}, {30, 0, 0}});
    ASSERT_EQ(link_path_moves(a.get(), &lp, &m), link_sent);
    facet_link_flags_force();
    rec.clear();
    ASSERT_EQ(link_path_moves(b.get(), &lp, &m), link_sent);
    EXPECT_EQ(rec.count("mark 112"), 1) << "no direct link: the retract is built";
    EXPECT_EQ(rec.count("move 21 0 50 0"), 1) << "and the run is reached at the safety plane";
}

}  // namespace
}  // namespace tarnwick
