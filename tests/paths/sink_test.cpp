// The point sink: repeat dropping, the start state, the three-leg move and the event mask.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "cycle/output/nc_output.h"
#include "paths/sink.h"

namespace tarnwick {
namespace {

// One call of the move callback. The point is held as a copy because the callback gets only a
// pointer, which need not outlive the call.
struct sent_move {
    vec3 p;
    int flag;
};
// The recorders are plain functions without captured state, so what they record lives in globals
// that SetUp empties before each test.
std::vector<sent_move> g_moves;
// What record_move answers to the sink; the tests set a negative value to make a move fail.
int g_move_answer = 0;
std::vector<int> g_events;

// The move is recorded before the answer is given, so failed moves count in g_moves too.
int record_move(const vec3* p, int flag) {
    g_moves.push_back({*p, flag});
    return g_move_answer;
}
int record_event_a(int event, double, double) {
    g_events.push_back(event);
    return 1;
}
// Stores the event negated, so that the one list tells which of the two callbacks ran: 32 sent
// through b appears as -32.
int record_event_b(int event, double, double) {
    g_events.push_back(-event);
    return 1;
}
int flush_seven() { return 7; }

// Each test starts with a fresh sink whose moves are recorded.
class Sink : public ::testing::Test {
protected:
    // A reset keeps the callbacks, and clearing the callbacks keeps the events, so each of the
    // three has to be set here to start from a known state.
    void SetUp() override {
        sink_reset();
        sink_events_set(0, nullptr, nullptr);
        (void)sink_callbacks_set(record_move, nullptr, nullptr);
        g_moves.clear();
        g_events.clear();
        g_move_answer = 0;
    }
    void TearDown() override {
        sink_callbacks_clear();
        // The length unit outlives a test and scales the repeat tolerance; left at 0.001 or 1000
        // by a SinkRepeat case, it would change the results of later tests.
        nc_set_length_unit(1.0);
    }
};

// Comparing positions alone would take this move for a repeat, since it equals the start values;
// the sink must also know that nothing has been sent.
TEST_F(Sink, FirstPositionIsAlwaysSentEvenAtTheStartValues) {
    const vec3 p = sink_start_position;
    EXPECT_EQ(sink_move(&p, sink_flag_rapid), 0);
    ASSERT_EQ(g_moves.size(), 1u);
    EXPECT_EQ(sink_state().last_flag, sink_flag_rapid);
}

// The second move lies at the first plus delta; sent tells whether it must reach the callback.
struct repeat_case {
    const char* name;
    vec3 delta;
    int first_flag;
    int second_flag;
    bool sent;
    double unit = 1.0;  // the output's length unit (0.001: a job in metres)
};

class SinkRepeat : public Sink, public ::testing::WithParamInterface<repeat_case> {};

TEST_P(SinkRepeat, SecondMoveAfterFirst) {
    const repeat_case& c = GetParam();
    // Set before both moves, because the tolerance is 0.00001 times the unit: 1e-8 for 0.001 and
    // 0.01 for 1000.
    nc_set_length_unit(c.unit);
    const vec3 a{1, 2, 3};
    const vec3 b{a.x + c.delta.x, a.y + c.delta.y, a.z + c.delta.z};
    (void)sink_move(&a, c.first_flag);
    (void)sink_move(&b, c.second_flag);
    // The first move after a reset is sent in each case, so the count is 1 when the second is
    // dropped and 2 when it is not.
    EXPECT_EQ(g_moves.size(), c.sent ? 2u : 1u);
}

// Comparisons with NaN are false, so such a point can't pass as lying within the tolerance and is
// sent.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// A repeat needs all three coordinates within the tolerance. A change of flag from 0 to 1 does not
// make it a new move, but a negative flag on either the last or the new move forces sending.
INSTANTIATE_TEST_SUITE_P(
    Cases, SinkRepeat,
    ::testing::Values(repeat_case{"Same", {0, 0, 0}, 1, 1, false},
                      repeat_case{"WithinTolerance", {9e-6, -9e-6, 9e-6}, 0, 1, false},
                      repeat_case{"ExactlyTolerance", {0.00001, 0, 0}, 1, 1, true},
                      repeat_case{"OneCoordinateOff", {0, 0, 2e-5}, 1, 1, true},
                      repeat_case{"NegativeNewFlag", {0, 0, 0}, 1, -1, true},
                      repeat_case{"NegativeLastFlag", {0, 0, 0}, -5, 1, true},
                      repeat_case{"NotANumber", {nan_value, 0, 0}, 1, 1, true},
                      // The tolerance follows the output's length unit: in metres a step of
                      // 8 micrometres is a move, in micrometres one of 9 nanometres a repeat.
                      repeat_case{"MetresStepBelowMillimetreTolerance", {0, 8e-6, 0}, 1, 1, true, 0.001},
                      repeat_case{"MetresWithinTolerance", {9e-9, -9e-9, 9e-9}, 1, 1, false, 0.001},
                      repeat_case{"MicrometresWithinTolerance", {9e-3, 0, -9e-3}, 1, 1, false, 1000.0},
                      repeat_case{"MicrometresOneCoordinateOff", {0, 0.011, 0}, 1, 1, true, 1000.0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(Sink, FailedMoveStillCountsAsSent) {
    g_move_answer = -1;
    const vec3 a{1, 1, 1};
    EXPECT_EQ(sink_move(&a, 1), sink_move_failed);
    EXPECT_EQ(sink_move(&a, 1), 0);  // a repeat: the callback is not asked again
    EXPECT_EQ(g_moves.size(), 1u);
    // z changes from 1 to 5, so this is no repeat: the callback is asked, and its failure comes
    // back under the z move's own code.
    EXPECT_EQ(sink_move_z(5), sink_z_move_failed);
}

TEST_F(Sink, WithoutCallbackMovesOnlyUpdateTheLastPosition) {
    sink_callbacks_clear();
    const vec3 a{4, 5, 6};
    EXPECT_EQ(sink_move(&a, 1), 0);
    EXPECT_EQ(sink_state().last_position.y, 5);
    EXPECT_EQ(sink_flush_a(), 0);
    EXPECT_EQ(sink_flush_b(), 0);
}

TEST_F(Sink, NearLast) {
    const vec3 a{0, 0, 0};
    EXPECT_EQ(sink_is_near_last(&a, 1.0, 1), 0);  // nothing sent yet
    (void)sink_move(&a, 1);
    EXPECT_EQ(sink_is_near_last(&a, 1.0, 0), 0);  // test 0, even for the last position
    EXPECT_EQ(sink_is_near_last(&a, 1.0, 1), 1);
    // The straight distance counts, not the single coordinates: both differences are below 1, but
    // sqrt(0.36 + 0.64) = 1.
    const vec3 b{0.6, 0.8, 0};  // exactly 1 away: not below the distance
    EXPECT_EQ(sink_is_near_last(&b, 1.0, 1), 0);
    EXPECT_EQ(sink_is_near_last(&b, 1.0001, 1), 1);
}

TEST_F(Sink, ViaZThreeLegsThenTheCut) {
    const vec3 start{1, 1, 0};
    (void)sink_move(&start, 1);
    // Empties only the record; the sink still holds start as its last position, from which the
    // first leg rises.
    g_moves.clear();
    const vec3 target{5, 6, 2};
    // Up to z 10 over the start, across to (5, 6) at z 10, down to the target's z plus the gap, 2
    // + 1 = 3, then the cut to z 2 with flag 1.
    EXPECT_EQ(sink_move_via_z(&target, 10.0, 1.0, 0), 0);
    ASSERT_EQ(g_moves.size(), 4u);
    EXPECT_EQ(g_moves[0].p.x, 1);
    EXPECT_EQ(g_moves[0].p.z, 10);
    EXPECT_EQ(g_moves[1].p.x, 5);
    EXPECT_EQ(g_moves[1].p.z, 10);
    EXPECT_EQ(g_moves[2].p.z, 3);
    EXPECT_EQ(g_moves[2].flag, 0);
    EXPECT_EQ(g_moves[3].p.z, 2);
    EXPECT_EQ(g_moves[3].flag, 1);
}

TEST_F(Sink, ViaZDescendsOnlyToTheClearanceWhenTheGapReachesAbove) {
    const vec3 start{0, 0, 10};  // already at the clearance: the first leg repeats and drops
    (void)sink_move(&start, 0);
    g_moves.clear();
    const vec3 target{3, 0, 9.5};
    // The target's z plus the gap is 9.5 + 2 = 11.5, so the descent is held at the clearance of
    // 10.
    EXPECT_EQ(sink_move_via_z(&target, 10.0, 2.0, 0), 0);
    ASSERT_EQ(g_moves.size(), 2u);  // across, then the cut; the descent repeats the across leg
    EXPECT_EQ(g_moves[0].p.z, 10);
    EXPECT_EQ(g_moves[1].p.z, 9.5);
    EXPECT_EQ(g_moves[1].flag, 1);
}

TEST_F(Sink, ViaZBeforeAnyMoveLeavesOutTheFirstLeg) {
    const vec3 target{3, 4, 0};
    // There is no real position to rise from, so the moves are the one at z 10 over the target,
    // the descent to 0 + 1 = 1 and the cut to 0.
    EXPECT_EQ(sink_move_via_z(&target, 10.0, 1.0, 0), 0);
    ASSERT_EQ(g_moves.size(), 3u);
    for (const sent_move& m : g_moves) EXPECT_LT(std::fabs(m.p.x), 100.0);
    EXPECT_EQ(g_moves[0].p.z, 10);
}

TEST_F(Sink, ViaZDirectAndFailure) {
    const vec3 target{3, 4, 0};
    // The last argument 1 asks for the direct way: one move straight to the target, with no leg at
    // the clearance.
    EXPECT_EQ(sink_move_via_z(&target, 10.0, 1.0, 1), 0);
    ASSERT_EQ(g_moves.size(), 1u);
    EXPECT_EQ(g_moves[0].flag, 1);
    g_move_answer = -2;
    const vec3 next{7, 4, 0};
    EXPECT_EQ(sink_move_via_z(&next, 10.0, 1.0, 0), sink_move_failed);
    EXPECT_EQ(g_moves.size(), 2u);  // the first leg failed and ended the move
}

TEST_F(Sink, MoveZKeepsXYAndWaitsForAKnownPosition) {
    // A z move without a known position is no failure: it answers 0 and sends nothing.
    EXPECT_EQ(sink_move_z(5), 0);
    EXPECT_TRUE(g_moves.empty());  // no position known yet: nothing to move from
    const vec3 a{2, 3, 0};
    (void)sink_move(&a, 1);
    EXPECT_EQ(sink_move_z(5), 0);
    ASSERT_EQ(g_moves.size(), 2u);
    EXPECT_EQ(g_moves[1].p.x, 2);
    EXPECT_EQ(g_moves[1].p.y, 3);
    EXPECT_EQ(g_moves[1].p.z, 5);
    EXPECT_EQ(g_moves[1].flag, 0);
}

TEST_F(Sink, ResetForgetsTheLastPositionButKeepsTheCallbacks) {
    const vec3 a{2, 3, 0};
    (void)sink_move(&a, 1);
    sink_reset();
    EXPECT_EQ(sink_state().last_flag, sink_nothing_sent);
    EXPECT_EQ(sink_is_near_last(&a, 1.0, 1), 0);
    (void)sink_move(&a, 1);
    EXPECT_EQ(g_moves.size(), 2u);
}

TEST_F(Sink, EventsMeetTheMask) {
    // The mask is 33 = 32 + 1: events 1 and 32 each share a bit with it, 64 shares none and is
    // held back from both callbacks.
    sink_events_set(33, record_event_a, record_event_b);
    sink_event_a(64);
    sink_event_b(64);
    EXPECT_TRUE(g_events.empty());
    sink_event_a(1);
    sink_event_b(32);
    EXPECT_EQ(g_events, (std::vector<int>{1, -32}));
    sink_callbacks_clear();  // leaves the events
    sink_event_a(1);
    EXPECT_EQ(g_events.size(), 3u);
}

TEST_F(Sink, FlushCallbacks) {
    // Setting returns the move callback that was in place, here the one from SetUp. The second
    // argument serves sink_flush_b and the third sink_flush_a, which answers 0 when it is null.
    EXPECT_EQ(sink_callbacks_set(record_move, flush_seven, nullptr), record_move);
    EXPECT_EQ(sink_flush_b(), 7);
    EXPECT_EQ(sink_flush_a(), 0);
}

}  // namespace
}  // namespace tarnwick
