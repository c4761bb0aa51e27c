// The path emitter: runs, approaches, connections, retracts owed to the next path and the job
// end, observed through a recording sink and NC layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "geom/intervals.h"
#include "geom/plist.h"
#include "paths/emit.h"
#include "paths/link_check.h"
#include "paths/link_codes.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "testkit/link_paths.h"
#include "testkit/nc_recorder.h"

namespace tarnwick {
namespace {

using emit_pt = testkit::link_pt;
using testkit::make_link_path;

// Builds a point list owned by the returned handle; the tests pass get() and keep the handle alive
// during the call. The optional fourth value of a point is its code: in these tests 2 is a break,
// 3 a deleted point and 10 a marked one.
plist_owner emit_path(const std::vector<emit_pt>& points) { return make_link_path(points); }

// Returns a fresh copy, so a test can change single fields without affecting another. The expected
// lines rest on its values: approach and retract of length 2, clearance height 50, and a link
// distance that covers a gap of 2 but not one of 20.
link_params emit_params() { return testkit::base_link_params(); }

// The link state is global, so SetUp restarts it for each test; otherwise an owed retract or a
// last position would carry over from the test before. The model only points at the tool, which is
// why both are members with the same lifetime.
class Emit : public ::testing::Test {
protected:
    void SetUp() override {
        link_run_start();
        (void)model_init(&m, model_kind_triangles);
        tool.type = tool_type_ball;
        tool.radius = 3.0;
        m.tool = &tool;
        (void)link_state_reset();
    }
    // Finds the first log line equal to the whole text, at or after from. A missing line gives -1,
    // which is lower than a found index, so order checks are paired with a check that the earlier
    // line exists where that matters.
    int index_of(const std::string& line, std::size_t from = 0) const {
        const auto& log = rec.log();
        for (std::size_t i = from; i < log.size(); ++i)
            if (log[i] == line) return static_cast<int>(i);
        return -1;
    }
    testkit::nc_recorder rec;
    model m{};
    tool_shape tool{};
};

// The log lines of the moves, in order.
std::vector<std::string> moves_of(const std::vector<std::string>& log, std::size_t from = 0) {
    std::vector<std::string> out;
    for (std::size_t i = from; i < log.size(); ++i)
        if (log[i].rfind("move ", 0) == 0) out.push_back(log[i]);
    return out;
}

TEST_F(Emit, SinglePathGetsApproachRunAndRetractAtJobEnd) {
    const link_params lp = emit_params();
    auto path = emit_path({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    ASSERT_EQ(emit_path_with_macros(path.get(), &lp, &m), link_sent);
    // Connection to the top of the vertical approach, the approach down to the run start, the
    // run's points.
    const int approach = index_of("mark 111");
    const int run = index_of("mark 115");
    ASSERT_GE(approach, 0);
    ASSERT_GT(run, approach);
    // The approach is entered from its top, 2 above the run start. That connecting move comes
    // right before mark 111 and the descent right after it, hence the exact neighbours in the log.
    EXPECT_EQ(index_of("move 0 0 2 1"), approach - 1);
    EXPECT_EQ(index_of("move 0 0 0 1"), approach + 1);
    EXPECT_GT(index_of("move 20 0 0 1"), run);
    EXPECT_EQ(rec.count("mark 112"), 0) << "the retract is owed, not built";
    // The retract waits in the link state until the next path or the job end shows whether it is
    // needed. macro_params_get is how the test looks at it without building it.
    macro_params owed{};
    macro_params_get(&owed);
    EXPECT_DOUBLE_EQ(owed.retract_length, 2.0);

    // Emptying the log makes the indices and counts below refer to the job end alone.
    rec.clear();
    ASSERT_EQ(emit_job_end(&lp, &m), 0);
    const auto moves = moves_of(rec.log());
    // The owed retract lifts from the last point, z 0 to 2, as a cut; a second move then goes on
    // to the clearance height 50.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0], "move 20 0 2 1");
    EXPECT_EQ(moves[1], "move 20 0 50 0");
    EXPECT_LT(index_of("mark 112"), index_of("move 20 0 2 1"));
    EXPECT_LT(index_of("mark 101"), index_of("move 20 0 50 0"));
    vec3 last{};
    EXPECT_EQ(last_tool_position(&last), 0) << "the job end forgets the position";
    macro_params untouched{};
    // A value no retract would have: it survives the call when macro_params_get finds nothing
    // pending and writes nothing.
    untouched.retract_length = -7.0;
    macro_params_get(&untouched);
    EXPECT_DOUBLE_EQ(untouched.retract_length, -7.0) << "no retract pending after the job end";
}

// The second path of a job, by where it starts and how it may be linked.
struct second_path_case {
    const char* name;
    // The first path ends at x = 20, so 22 leaves a gap of 2, within the link distance, and 40
    // leaves a gap of 20, beyond it.
    double start_x;
    std::int16_t macros_always;
    std::int16_t link_mode;
    int retracts;    // built between the paths
    int approaches;  // built for the second path
};

class EmitSecondPath : public Emit, public ::testing::WithParamInterface<second_path_case> {};

// The first call leaves a retract owed, and the second one decides its fate: a direct link drops
// it, while otherwise it is built and followed by an approach. The log is cleared between the
// calls, so the counts cover that decision only.
TEST_P(EmitSecondPath, RetractAndApproachOnlyWhereNotLinkedDirectly) {
    const second_path_case& c = GetParam();
    link_params lp = emit_params();
    lp.macro.macros_always = c.macros_always;
    lp.link_mode = c.link_mode;
    auto a = emit_path({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    auto b = emit_path({{c.start_x, 0, 0}, {c.start_x + 8, 0, 0}});
    ASSERT_EQ(emit_path_with_macros(a.get(), &lp, &m), link_sent);
    rec.clear();
    ASSERT_EQ(emit_path_with_macros(b.get(), &lp, &m), link_sent);
    EXPECT_EQ(rec.count("mark 112"), c.retracts);
    EXPECT_EQ(rec.count("mark 111"), c.approaches);
    if (c.retracts == 0 && c.approaches == 0) {
        // Straight from the end of the first path to the start of the second, as a cut.
        const auto moves = moves_of(rec.log());
        ASSERT_FALSE(moves.empty());
        char first[64];
        // Formats the number without trailing zeros, as the log does, so 22.0 becomes "22" and the
        // text can be compared exactly.
        std::snprintf(first, sizeof first, "move %.6g 0 0 1", c.start_x);
        EXPECT_EQ(moves.front(), first);
    }
}

// Each case after the first two changes one setting at the near start 22, so the macros there come
// from that setting and not from the distance. The second path is a call of its own, so its first
// run falls under link_mode_first_not_direct.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmitSecondPath,
    ::testing::Values(second_path_case{"WithinLinkDistance", 22.0, 0, link_mode_direct, 0, 0},
                      second_path_case{"BeyondLinkDistance", 40.0, 0, link_mode_direct, 1, 1},
                      second_path_case{"NoDirectLinks", 22.0, 0, link_mode_none, 1, 1},
                      second_path_case{"MacrosAlways", 22.0, 1, link_mode_direct, 1, 1},
                      second_path_case{"FirstRunOfCallNotDirect", 22.0, 0,
                                       link_mode_first_not_direct, 1, 1}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The gap is 0 here, against 2 in the MacrosAlways case above, where the same setting does force a
// retract. Lifting off and coming back to the same point would gain nothing.
TEST_F(Emit, MacrosAlwaysIsDroppedWhenTheNextRunStartsWhereTheLastEnded) {
    link_params lp = emit_params();
    lp.macro.macros_always = 1;
    auto a = emit_path({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    auto b = emit_path({{20, 0, 0}, {30, 0, 0}});
    ASSERT_EQ(emit_path_with_macros(a.get(), &lp, &m), link_sent);
    rec.clear();
    ASSERT_EQ(emit_path_with_macros(b.get(), &lp, &m), link_sent);
    EXPECT_EQ(rec.count("mark 112"), 0);
}

// Runs of one call separated by a break, all within the link distance of each other.
struct runs_case {
    const char* name;
    // Decides which of the two runs may be linked directly; the geometry stays the same in all
    // cases.
    std::int16_t link_mode;
    int approaches;
};

class EmitRunsOfOneCall : public Emit, public ::testing::WithParamInterface<runs_case> {};

TEST_P(EmitRunsOfOneCall, FirstRunOfEachCallByLinkMode) {
    const runs_case& c = GetParam();
    link_params lp = emit_params();
    lp.link_mode = c.link_mode;
    auto a = emit_path({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    // The break at 26 splits the list into the runs 21 to 25 and 27 to 30. The first lies 1 from
    // the previous path's end and the second 2 from the first, so distance never forces an
    // approach.
    auto b = emit_path({{21, 0, 0}, {25, 0, 0}, {26, 0, 0, 2}, {27, 0, 0}, {30, 0, 0}});
    ASSERT_EQ(emit_path_with_macros(a.get(), &lp, &m), link_sent);
    rec.clear();
    ASSERT_EQ(emit_path_with_macros(b.get(), &lp, &m), link_sent);
    // With link_mode_first_not_direct only the run at 21 gets an approach and the one at 27 is
    // linked directly; with link_mode_none both get one.
    EXPECT_EQ(rec.count("mark 111"), c.approaches);
    EXPECT_EQ(rec.count("mark 115"), 2);
    EXPECT_EQ(rec.count("move 26 0 0 1"), 0) << "break points are never sent";
}

INSTANTIATE_TEST_SUITE_P(Cases, EmitRunsOfOneCall,
                         ::testing::Values(runs_case{"Direct", link_mode_direct, 0},
                                           runs_case{"FirstNotDirect", link_mode_first_not_direct, 1},
                                           runs_case{"None", link_mode_none, 2}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(Emit, MarkedRunGoesPastTheSinkAndLaterRunsAreNotDirect) {
    const link_params lp = emit_params();
    // The points at 5 and 10 are marked. The marked run also takes in the ordinary neighbours at 0
    // and 15, so it starts and ends on the path; its first point is logged with 0 and the
    // following ones with 1.
    auto path = emit_path({{0, 0, 0}, {5, 0, 0, 10}, {10, 0, 0, 10}, {15, 0, 0}, {20, 0, 0}});
    ASSERT_EQ(emit_path_with_macros(path.get(), &lp, &m), link_sent);
    std::vector<std::string> marked;
    for (const auto& s : rec.log())
        if (s.rfind("marked", 0) == 0) marked.push_back(s);
    const std::vector<std::string> expected{"marked 0 0 0 0", "marked 1 5 0 0", "marked 1 10 0 0",
                                            "marked 1 15 0 0"};
    EXPECT_EQ(marked, expected);
    EXPECT_EQ(rec.count("move 5 0 0 1"), 0);
    // The run after the marked one is reached by an approach although it is near.
    EXPECT_EQ(rec.count("mark 111"), 2);
    EXPECT_GT(index_of("move 20 0 0 1"), index_of("marked 1 15 0 0"));
}

TEST_F(Emit, MarkedRunAtTheEndOfAPathOrBeforeABreakEnds) {
    const link_params lp = emit_params();
    // The marked points are the last ones, so there is no ordinary point after them to close the
    // run; the call still has to end normally.
    auto tail = emit_path({{0, 0, 0}, {5, 0, 0}, {10, 0, 0, 10}, {15, 0, 0, 10}});
    EXPECT_EQ(emit_path_with_macros(tail.get(), &lp, &m), link_sent);
    // The marked run has no point before it and a break after it, so it consists of its own two
    // points. The ordinary run from 8 to 9 must still go out afterwards.
    auto before_break = emit_path({{0, 0, 0, 10}, {5, 0, 0, 10}, {6, 0, 0, 2}, {8, 0, 0}, {9, 0, 0}});
    rec.clear();
    EXPECT_EQ(emit_path_with_macros(before_break.get(), &lp, &m), link_sent);
    EXPECT_EQ(rec.count("marked 0 0 0 0"), 1) << "a marked run at index 0 starts at its own point";
    EXPECT_EQ(rec.count("marked 1 6 0 0"), 0) << "the break after it is not sent";
    EXPECT_EQ(rec.count("move 9 0 0 1"), 1);
}

TEST_F(Emit, PathsWithoutARunSendNothingAndKeepTheOwedRetract) {
    const link_params lp = emit_params();
    auto a = emit_path({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    ASSERT_EQ(emit_path_with_macros(a.get(), &lp, &m), link_sent);
    rec.clear();
    // A single point, nothing but breaks, and an empty list: none of them has two points to form a
    // run. The temporary owners live until the loop ends, so get() stays valid in the body.
    for (const auto& empty : {emit_path({{30, 0, 0}}), emit_path({{30, 0, 0, 2}, {40, 0, 0, 2}}),
                              emit_path({})}) {
        EXPECT_EQ(emit_path_with_macros(empty.get(), &lp, &m), link_nothing);
    }
    EXPECT_EQ(moves_of(rec.log()).size(), 0u);
    // The retract must still start from x = 20, the end of the first path, and not from a point of
    // the lists that sent nothing.
    ASSERT_EQ(emit_job_end(&lp, &m), 0);
    EXPECT_EQ(rec.count("mark 112"), 1);
    EXPECT_EQ(rec.count("move 20 0 2 1"), 1);
}

TEST_F(Emit, RunStartingAtZeroWithOnlyDeletedPointsOwesNoRetract) {
    const link_params lp = emit_params();
    // With both later points deleted, the run has no end to lift off from. The call still reports
    // link_sent, but leaves no retract, so the preset -7.0 below stays as it was.
    auto path = emit_path({{0, 0, 0}, {10, 0, 0, 3}, {20, 0, 0, 3}});
    ASSERT_EQ(emit_path_with_macros(path.get(), &lp, &m), link_sent);
    macro_params owed{};
    owed.retract_length = -7.0;
    macro_params_get(&owed);
    EXPECT_DOUBLE_EQ(owed.retract_length, -7.0);
}

TEST_F(Emit, FailingSinkEndsTheCallWithMinusThree) {
    const link_params lp = emit_params();
    auto path = emit_path({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    rec.move_answer(-1);
    EXPECT_EQ(emit_path_with_macros(path.get(), &lp, &m), link_sink_failed);
}

TEST_F(Emit, FailingSinkAtJobEnd) {
    const link_params lp = emit_params();
    auto path = emit_path({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    ASSERT_EQ(emit_path_with_macros(path.get(), &lp, &m), link_sent);
    // The sink starts to refuse moves only after the path has gone out, so the failure falls on
    // the moves the job end makes itself.
    rec.move_answer(-1);
    EXPECT_EQ(emit_job_end(&lp, &m), link_sink_failed);
}

TEST_F(Emit, MacroThatCannotBeBuiltInStrictMode) {
    // Arc kinds without an angle step are refused by the builder.
    link_params lp = emit_params();
    lp.macro_fail_fatal = 1;
    // The retract of the first path is not built until the second path needs it. The first call
    // therefore succeeds with this kind, and the second one reports the failure with message 761;
    // its start at 40 is too far away for a direct link.
    lp.macro.retract_kind = macro_kind_vertical_arc;
    auto a = emit_path({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    auto b = emit_path({{40, 0, 0}, {50, 0, 0}});
    ASSERT_EQ(emit_path_with_macros(a.get(), &lp, &m), link_sent);
    EXPECT_EQ(emit_path_with_macros(b.get(), &lp, &m), link_collision);
    EXPECT_EQ(rec.count("msg 761,0"), 1);

    link_params approach = emit_params();
    approach.macro_fail_fatal = 1;
    approach.macro.approach_kind = macro_kind_tangent_arc;
    // Starts a new job, so the unbuildable retract still owed from above is gone and the approach
    // is the one macro left to fail, with message 762.
    link_run_start();
    rec.clear();
    EXPECT_EQ(emit_path_with_macros(a.get(), &approach, &m), link_collision);
    EXPECT_EQ(rec.count("msg 762,0"), 1);

    // Without the strict mode the run is reached by a connection.
    approach.macro_fail_fatal = 0;
    link_run_start();
    rec.clear();
    EXPECT_EQ(emit_path_with_macros(a.get(), &approach, &m), link_sent);
    EXPECT_EQ(rec.count("mark 111"), 0);
    EXPECT_EQ(rec.count("move 20 0 0 1"), 1);
}

// The hook is a plain function pointer and cannot capture anything, so the answer it gives is
// passed through this global.
int g_hook_answer = 0;
int answer_hook(const vec3*, const vec3*, const link_params*, const model*, macro_params*,
                const point_list*) {
    return g_hook_answer;
}

TEST_F(Emit, ApproachHookCanEndTheCall) {
    const link_params lp = emit_params();
    auto path = emit_path({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    approach_hook_set(answer_hook);
    // Pairs of hook answer and call result: -1 ends the call with 0, another negative value such
    // as -7 is handed back unchanged, and a positive one lets the path go out with 1.
    for (const auto& [answer, expected] : {std::pair{-1, 0}, std::pair{-7, -7}, std::pair{3, 1}}) {
        g_hook_answer = answer;
        link_run_start();
        // link_run_start clears the hook, so it has to be set again after each restart; in the
        // other order the path would go out without asking it.
        approach_hook_set(answer_hook);
        EXPECT_EQ(emit_path_with_macros(path.get(), &lp, &m), expected) << answer;
    }
}

TEST_F(Emit, MacroNameOpensOneRmatBlockAtTheNextRun) {
    const link_params lp = emit_params();
    macro_name_set("parallel");
    // Two runs, split by the break at 11. The first one uses up the name, so the second opens no
    // further block and the count stays at 1.
    auto path = emit_path({{0, 0, 0}, {10, 0, 0}, {11, 0, 0, 2}, {12, 0, 0}, {13, 0, 0}});
    ASSERT_EQ(emit_path_with_macros(path.get(), &lp, &m), link_sent);
    EXPECT_EQ(rec.count("begin rmat parallel"), 1);
    EXPECT_LT(index_of("begin rmat parallel"), index_of("mark 115"));
}

// With link_to_start set, the start of each call is saved. The second run begins at (2, 1), about
// 2.24 from the saved start (0, 0) but about 18 from the first path's end, so the tool comes down
// at the saved start and cuts across.
TEST_F(Emit, DeferredApproachAtThePreviousCallsStart) {
    link_params lp = emit_params();
    lp.link_to_start = 1;
    auto a = emit_path({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    auto b = emit_path({{2, 1, 0}, {12, 1, 0}});
    ASSERT_EQ(emit_path_with_macros(a.get(), &lp, &m), link_sent);
    rec.clear();
    ASSERT_EQ(emit_path_with_macros(b.get(), &lp, &m), link_sent);
    // The owed retract, then the approach at the first path's start, then across to the run.
    const int retract = index_of("mark 112");
    const int approach = index_of("mark 111");
    const int at_start = index_of("move 0 0 0 1");
    const int at_run = index_of("move 2 1 0 1");
    ASSERT_GE(retract, 0);
    EXPECT_LT(retract, approach);
    EXPECT_LT(approach, at_start);
    EXPECT_LT(at_start, at_run);
    EXPECT_LT(at_run, index_of("mark 115"));
    EXPECT_DOUBLE_EQ(g_link_state.first_start.x, 2.0) << "the run's start is remembered instead";

    // Farther than the link distance from the saved start: an ordinary approach at the run.
    auto far = emit_path({{40, 1, 0}, {50, 1, 0}});
    rec.clear();
    ASSERT_EQ(emit_path_with_macros(far.get(), &lp, &m), link_sent);
    EXPECT_GT(index_of("move 40 1 0 1"), index_of("mark 111"));
    EXPECT_EQ(rec.count("move 2 1 0 1"), 0);
}

// The connection from the deferred approach to the run fails: the call reports it.
TEST_F(Emit, FailingConnectionAfterADeferredApproachIsReported) {
    link_params lp = emit_params();
    lp.link_to_start = 1;
    auto a = emit_path({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    auto b = emit_path({{2, 1, 0}, {12, 1, 0}});
    ASSERT_EQ(emit_path_with_macros(a.get(), &lp, &m), link_sent);
    rec.clear();
    // Refuses only moves at x 2, y 1, which is the start of the second run. The approach at (0, 0)
    // therefore succeeds and the move across from it fails, before the run's mark 115.
    rec.fail_at_xy(2, 1);
    EXPECT_EQ(emit_path_with_macros(b.get(), &lp, &m), link_sink_failed);
    EXPECT_EQ(rec.count("mark 111"), 1) << "the approach itself went out";
    EXPECT_EQ(rec.count("mark 115"), 0);
}

// In an output frame whose Z axis differs from the model's, connections are explicit link
// blocks and the job end goes up to the clearance height as a tool position.
TEST_F(Emit, TiltedFrameConnectionAndJobEnd) {
    // Set directly in the state after SetUp, because link_run_start puts it back to 0.
    g_link_state.axes_tilted = 1;
    const link_params lp = emit_params();
    ASSERT_EQ(link_collision_check(vec3{5, 5, 0}, vec3{6, 5, 0}, 0, &lp, &m), 0);
    // The link arrives at height 50, offset 0.02 in x, moves over the target, descends to 1 above
    // it and cuts the rest. The block name is empty, and its trailing space counts because whole
    // lines are compared.
    const std::vector<std::string> expected{
        "begin link ",          "mark 101",     "move 5.02 5 50 0", "mark 121",
        "mark 103",             "move 5 5 50 0", "mark 102",         "move 5 5 1 0",
        "mark 111",             "move 5 5 0 1", "end link "};
    EXPECT_EQ(rec.log(), expected);

    rec.clear();
    ASSERT_EQ(emit_job_end(&lp, &m), 0);
    // No path was sent, so no retract is owed and the job end makes the single move up to the
    // clearance height.
    EXPECT_EQ(moves_of(rec.log()), (std::vector<std::string>{"move 5 5 50 0"}));
    // Once at the clearance height, the job end does nothing more.
    (void)emit_tool_position(vec3{5, 5, 50}, 0, 0.0);
    rec.clear();
    ASSERT_EQ(emit_job_end(&lp, &m), 0);
    EXPECT_TRUE(rec.log().empty());
}

// The single-point output and the direct-link test.
TEST_F(Emit, ToolPositionTakesOffTheTipAndKeepsTheUncorrectedPoint) {
    // The logged z is 3 - 0.5 = 2.5, while the state keeps z = 3, so later distance checks work
    // with the point as the caller gave it.
    ASSERT_EQ(emit_tool_position(vec3{1, 2, 3}, 1, 0.5), 0);
    EXPECT_EQ(rec.log().back(), "move 1 2 2.5 1");
    vec3 last{};
    ASSERT_EQ(last_tool_position(&last), 1);
    EXPECT_DOUBLE_EQ(last.z, 3.0);
    EXPECT_DOUBLE_EQ(g_link_state.previous_position.z, 3.0) << "first position is its own previous";

    // Moves below 0.01 in every coordinate keep the previous position.
    (void)emit_tool_position(vec3{1.005, 2, 3}, 1, 0.5);
    // The step of 0.005 is below the threshold. It becomes the last position, as the next check
    // shows, but the previous one stays at 1.
    EXPECT_DOUBLE_EQ(g_link_state.previous_position.x, 1.0);
    (void)emit_tool_position(vec3{1.02, 2, 3}, 1, 0.5);
    // The step from 1.005 to 1.02 is 0.015, above the threshold, so the last position moves up to
    // be the previous one.
    EXPECT_DOUBLE_EQ(g_link_state.previous_position.x, 1.005);
}

struct emit_direct_case {
    const char* name;
    vec3 p;
    double distance;
    int mode;
    // Largest height change for a direct link, the limit itself included: 1.0 passes and 1.1 does
    // not. A value near zero turns the check off, so 0.000001 lets a change of 1.1 through.
    double max_dz;
    int expected;
};

class LinkIsDirect : public Emit, public ::testing::WithParamInterface<emit_direct_case> {};

TEST_P(LinkIsDirect, ByDistanceModeAndHeightChange) {
    const emit_direct_case& c = GetParam();
    // Gives the check a position to measure from, the origin; the distance of p from it is 3, 6 or
    // a little over 3.
    ASSERT_EQ(emit_tool_position(vec3{0, 0, 0}, 1, 0.0), 0);
    link_params lp = emit_params();
    lp.link_max_dz = c.max_dz;
    EXPECT_EQ(link_is_direct(c.distance, c.mode, 0.0, c.p, &lp), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkIsDirect,
    ::testing::Values(emit_direct_case{"Near", {3, 0, 0}, 5.0, 1, 0.0, 1},
                      emit_direct_case{"Far", {6, 0, 0}, 5.0, 1, 0.0, 0},
                      emit_direct_case{"ModeZero", {3, 0, 0}, 5.0, 0, 0.0, 0},
                      emit_direct_case{"ZChangeWithinMaxDz", {3, 0, 1.0}, 5.0, 1, 1.0, 1},
                      emit_direct_case{"ZChangeBeyondMaxDz", {3, 0, 1.1}, 5.0, 1, 1.0, 0},
                      emit_direct_case{"TinyMaxDzIsOff", {3, 0, 1.1}, 5.0, 1, 0.000001, 1}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(Emit, NothingSentIsNeverDirect) {
    const link_params lp = emit_params();
    // Asks about the origin, which a zeroed position would match at distance 0, so the answer has
    // to come from nothing having been sent.
    EXPECT_EQ(link_is_direct(5.0, 1, 0.0, vec3{0, 0, 0}, &lp), 0);
}

// Changes two fields that must not leak into the next job and checks that link_run_start restores
// them, together with the starting values of three others.
TEST_F(Emit, RunResetForgetsTiltedFramesAndHooks) {
    g_link_state.axes_tilted = 1;
    approach_hook_set(answer_hook);
    link_run_start();
    EXPECT_EQ(g_link_state.axes_tilted, 0);
    EXPECT_EQ(g_link_state.approach_hook, nullptr);
    EXPECT_EQ(g_link_state.start_mark, 1);
    EXPECT_EQ(g_link_state.last_link_decision, -1);
    EXPECT_DOUBLE_EQ(g_link_state.on_model_factor, 0.5);
}

TEST_F(Emit, KeepPositionSurvivesResetAndJobEnd) {
    // The flag is set before the position is sent, since setting it drops a position already
    // stored. After that, link_state_reset and emit_job_end leave the position in place, unlike
    // the job end without the flag.
    link_keep_position_set(1);
    ASSERT_EQ(emit_tool_position(vec3{1, 1, 1}, 1, 0.0), 0);
    (void)link_state_reset();
    vec3 last{};
    EXPECT_EQ(last_tool_position(&last), 1);
    const link_params lp = emit_params();
    ASSERT_EQ(emit_job_end(&lp, &m), 0);
    EXPECT_EQ(last_tool_position(&last), 1);
    link_keep_position_set(1);
    EXPECT_EQ(last_tool_position(&last), 0) << "setting the flag forgets the position once";
}

}  // namespace
}  // namespace tarnwick
