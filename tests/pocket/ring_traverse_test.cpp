// The default ring traversal: the order in which rings are cut and linked, the visit stack with
// its refused push, the errors it reports and a step that fails, the selection helpers, the
// outer link search, the candidate store of the element-to-contour search and the marks around
// links.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cycle/base/alloc_fault.h"
#include "cycle/base/cycle.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/cycle/pocket_params.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/kernel/ring_link.h"
#include "pocket/strategy/pocket_output.h"
#include "pocket/strategy/pocket_traverse.h"
#include "pocket/strategy/ring_step.h"
#include "testkit/pocket_shapes.h"
#include "testkit/pocket_traverse_kit.h"

namespace tarnwick {
namespace {

using ::testkit::pocket_square;

class RingTraverse : public testkit::pocket_traverse_fixture {
protected:
    void SetUp() override {
        g_pocket_state.pocket_force_inside = 0;
        g_pocket_state.pocket_trigger_infeed = 1;
        g_pocket_state.pocket_stock_mode = 0;
        g_pocket_state.pocket_start_given = 0;
        g_pocket_state.pocket_contour_pass = 0;
        pocket_traverse_fixture::SetUp();
    }
    void TearDown() override {
        alloc_fault_arm(0);
        pocket_traverse_fixture::TearDown();
    }
    std::vector<std::string> moves() const {
        std::vector<std::string> out;
        for (const std::string& l : rec_.log())
            if (l.rfind("fxy ", 0) == 0 || l.rfind("rxy ", 0) == 0 || l.rfind("value infeed", 0) == 0)
                out.push_back(l);
        return out;
    }
};

TEST_F(RingTraverse, SingleRingIsCutWholeAndDone) {
    ASSERT_EQ(add(pocket_square(0, 0, 10)), 0);
    EXPECT_EQ(pocket_traverse_default(0, 1.0, 0), 1);
    EXPECT_EQ(pocket_tree_flag(0), tree_state_done);
    EXPECT_EQ(elem_stack_size(), 0);
    EXPECT_EQ(rec_.count_prefix("fxy "), 4);
    EXPECT_EQ(rec_.count_prefix("value start"), 1);
    EXPECT_EQ(g_pocket_state.pocket_last_error, 0);
}

TEST_F(RingTraverse, StartNodeOutsideTheTreeIsError3023) {
    ASSERT_EQ(add(pocket_square(0, 0, 10)), 0);
    for (int a : {-1, 1, 4000}) {
        pocket_report_error(0);
        EXPECT_EQ(pocket_traverse_default(a, 1.0, 0), -1) << a;
        EXPECT_EQ(g_pocket_state.pocket_last_error, 3023) << a;
    }
    EXPECT_TRUE(rec_.log().empty());
}

TEST_F(RingTraverse, WorkBlockFailureGivesMinusOne) {
    ASSERT_EQ(add(pocket_square(0, 0, 10)), 0);
    alloc_fault_arm(1);
    EXPECT_EQ(pocket_traverse_default(0, 1.0, 0), -1);
    alloc_fault_arm(0);
    EXPECT_EQ(pocket_tree_flag(0), tree_state_new);
    EXPECT_TRUE(rec_.log().empty());
}

// Outer ring 0 (20 x 20), inner ring 1 offset 1 inside it; the traversal starts at the inner ring.
class TwoRings : public RingTraverse {
protected:
    void SetUp() override {
        RingTraverse::SetUp();
        ASSERT_EQ(add(pocket_square(0, 0, 20)), 0);
        ASSERT_EQ(add(pocket_square(1, 1, 18)), 1);
        ASSERT_GT(pocket_tree_link(1, 0), 0);  // ring 0 is the outer link of ring 1
        ASSERT_EQ(pocket_tree_outer_child(1), 0);
    }
};

TEST_F(TwoRings, InnerRingThenLinkThenOuterRingInOnePass) {
    EXPECT_EQ(pocket_traverse_default(1, 1.0, 0), 1);
    EXPECT_EQ(g_pocket_state.pocket_last_error, 0);
    EXPECT_EQ(pocket_tree_flag(0), tree_state_done);
    EXPECT_EQ(pocket_tree_flag(1), tree_state_done);
    EXPECT_EQ(rec_.count_prefix("value start"), 1);  // one pass: no retract between the rings
    EXPECT_EQ(rec_.count_prefix("rxy "), 1);
    // The inner ring whole, the perpendicular link of one step-over to the outer ring, and the
    // outer ring whole from its entry point.
    const std::vector<std::string> expected = {
        "rxy 1 1",  "fxy 19 1",  "fxy 19 19", "fxy 1 19", "fxy 1 1", "value infeed start",
        "fxy 1 0",  "value infeed end", "fxy 20 0", "fxy 20 20", "fxy 0 20", "fxy 0 0", "fxy 1 0"};
    EXPECT_EQ(moves(), expected);
}

TEST_F(TwoRings, FullRecordSequenceOfTheTraversal) {
    EXPECT_EQ(pocket_traverse_default(1, 1.0, 0), 1);
    pocket_level_end();
    std::vector<std::string> log = rec_.log();
    // Object numbers are not part of the comparison.
    for (std::string& l : log)
        if (l.rfind("pbegin", 0) == 0 || l.rfind("pend", 0) == 0) l = l.substr(0, l.find(' '));
    const std::vector<std::string> golden = {
        "rxy 1 1", "rz 50", "rz 2", "arg aliasUse FZ", "arg tr FZ", "fz -2", "arg aliasUse FX",
        "arg tr FX", "value start drill", "value surface 0", "value depth -2", "pbegin", "cbegin",
        "fxy 19 1", "fxy 19 19", "fxy 1 19", "fxy 1 1", "value infeed start", "fxy 1 0",
        "value infeed end", "fxy 20 0", "fxy 20 20", "fxy 0 20", "fxy 0 0", "fxy 1 0", "cend",
        "pend", "rz 50"};
    EXPECT_EQ(log, golden);
}

TEST_F(TwoRings, BothStartRingsCutEverythingInOnePass) {
    for (int start : {0, 1}) {
        SCOPED_TRACE(start);
        rec_.clear();
        pocket_output_reset();
        // A done ring stays done: every start gets a fresh tree.
        (void)pocket_tree_free();
        ASSERT_EQ(pocket_tree_init(1), 1);
        ASSERT_EQ(add(pocket_square(0, 0, 20)), 0);
        ASSERT_EQ(add(pocket_square(1, 1, 18)), 1);
        ASSERT_GT(pocket_tree_link(1, 0), 0);
        EXPECT_EQ(pocket_traverse_default(start, 1.0, 0), 1);
        EXPECT_EQ(g_pocket_state.pocket_last_error, 0);
        EXPECT_EQ(pocket_tree_flag(0), tree_state_done);
        EXPECT_EQ(pocket_tree_flag(1), tree_state_done);
        EXPECT_EQ(rec_.count_prefix("value start"), 1);
        EXPECT_EQ(elem_stack_size(), 0);
    }
}

TEST_F(TwoRings, InfeedMarksOnlyWithTheTrigger) {
    g_pocket_state.pocket_trigger_infeed = 0;
    EXPECT_EQ(pocket_traverse_default(1, 1.0, 0), 1);
    EXPECT_EQ(rec_.count_prefix("value infeed"), 0);
    EXPECT_EQ(rec_.count_prefix("fxy 1 0"), 2);  // the link still runs
}

TEST_F(TwoRings, RefusedPushIsReportedAndTheLinkStillRuns) {
    const elem_visit filler{-1, {0, {0, 0}}, {0, {0, 0}}};
    for (int i = 0; i < elem_stack_max; ++i) ASSERT_EQ(ring_stack_push(&filler), 1);
    EXPECT_EQ(g_pocket_state.pocket_last_error, 0);
    EXPECT_EQ(ring_stack_push(&filler), -1);
    EXPECT_EQ(g_pocket_state.pocket_last_error, 3020);
    EXPECT_EQ(elem_stack_size(), elem_stack_max);

    // A step whose next ring cannot be pushed: the error is reported, nothing overruns.
    pocket_report_error(0);
    std::vector<pocket_element> inner = pocket_square(1, 1, 18), outer = pocket_square(0, 0, 20);
    const elem_visit e{1, {0, {0, 0}}, {-1, {0, 0}}};
    const contour_pos leave{4, {1, 1}}, entry{1, {1, 0}};
    g_pocket_state.pocket_output.new_pass = 0;
    EXPECT_EQ(ring_step_output(&e, ring_answer_outer, inner.data(), 4, &leave, &entry,
                               outer.data(), 4, 0, 1.0),
              1);
    EXPECT_EQ(g_pocket_state.pocket_last_error, 3020);
    EXPECT_EQ(elem_stack_size(), elem_stack_max);
    EXPECT_EQ(pocket_tree_flag(0), tree_state_new);  // the outer ring was never pushed
}

// The messages of the kernel errors, from channel 0 of a cycle of its own that stands in as
// the current pocket cycle while it lives.
class traverse_error_capture {
public:
    traverse_error_capture() : saved_(g_pocket_state.pocket_current_cycle) {
        current_ = this;
        EXPECT_EQ(cycle_channel_register(&cycle_, 0, record, record, 1), 1);
        g_pocket_state.pocket_current_cycle = &cycle_;
        g_pocket_state.pocket_error_flag = 0;
    }
    ~traverse_error_capture() {
        g_pocket_state.pocket_current_cycle = saved_;
        cycle_channels_free(&cycle_);
        g_pocket_state.pocket_error_flag = 0;
        current_ = nullptr;
    }
    traverse_error_capture(const traverse_error_capture&) = delete;
    traverse_error_capture& operator=(const traverse_error_capture&) = delete;
    [[nodiscard]] const std::vector<std::string>& texts() const { return texts_; }

private:
    static int record(cycle_class*, output_record* r) {
        if (r->type == 101) current_->texts_.emplace_back(r->pair.text);
        return 1;
    }
    cycle_class cycle_{};
    cycle_class* saved_;
    std::vector<std::string> texts_;
    inline static traverse_error_capture* current_ = nullptr;
};

// A kernel error goes out with its message and sets the run's error flag where it is
// reported, and a traversal whose step fails (the outer ring cannot be read) ends with -1.
TEST_F(TwoRings, ReportedErrorsGoOutAndAFailedTraversalSaysSo) {
    {
        traverse_error_capture errors;
        const elem_visit filler{-1, {0, {0, 0}}, {0, {0, 0}}};
        for (int i = 0; i < elem_stack_max; ++i) ASSERT_EQ(ring_stack_push(&filler), 1);
        EXPECT_EQ(ring_stack_push(&filler), -1);
        EXPECT_EQ(errors.texts(), std::vector<std::string>{"1103"});
        EXPECT_EQ(g_pocket_state.pocket_error_flag, 3020);
        elem_stack_reset();
    }
    {
        traverse_error_capture errors;
        const std::vector<pocket_element> a = pocket_square(0, 0, 10), b = pocket_square(2, 2, 4);
        const contour_pos from{1, {0, 0}}, set_target{2, {10, 5}};
        contour_pos leave{}, entry{};
        EXPECT_EQ(link_search_forward(a.data(), 4, b.data(), 4, &from, &set_target, 1.0, &leave, &entry), 0);
        EXPECT_EQ(errors.texts(), std::vector<std::string>{"1104"});
        EXPECT_EQ(g_pocket_state.pocket_error_flag, 3021);
    }
    traverse_error_capture errors;
    const_cast<pocket_tree_node*>(pocket_tree_node_at(0))->count = 0;
    EXPECT_EQ(pocket_traverse_default(1, 1.0, 0), -1);
    EXPECT_EQ(errors.texts(), std::vector<std::string>{"1106"});
    EXPECT_EQ(g_pocket_state.pocket_last_error, 3024);
    EXPECT_EQ(pocket_tree_flag(0), tree_state_new);  // the outer ring stays uncut
}

// An inner ring gap away from the outer ring: within 2 s the rings are linked, beyond it the
// inner ring starts a new pass.
struct gap_case {
    const char* name;
    double gap;
    int passes;
};

class RingGap : public RingTraverse, public ::testing::WithParamInterface<gap_case> {};

TEST_P(RingGap, LinkOrNewPass) {
    const gap_case& c = GetParam();
    ASSERT_EQ(add(pocket_square(0, 0, 20)), 0);
    ASSERT_EQ(add(pocket_square(c.gap, c.gap, 20 - 2 * c.gap)), 1);
    ASSERT_GT(pocket_tree_link(1, 0), 0);
    EXPECT_EQ(pocket_traverse_default(0, 1.0, 0), 1);
    EXPECT_EQ(g_pocket_state.pocket_last_error, 0);
    EXPECT_EQ(pocket_tree_flag(0), tree_state_done);
    EXPECT_EQ(pocket_tree_flag(1), tree_state_done);
    EXPECT_EQ(rec_.count_prefix("value start"), c.passes);
}

INSTANTIATE_TEST_SUITE_P(Gaps, RingGap,
                         ::testing::Values(gap_case{"OneStep", 1.0, 1},
                                           gap_case{"OneAndHalf", 1.5, 1},
                                           // The outer ring up to the leave point, the
                                           // inner ring, then the rest of the outer ring.
                                           gap_case{"TwoAndHalf", 2.5, 3}),
                         [](const auto& i) { return std::string(i.param.name); });

// Two inner rings of one outer ring: the one reached first along the outer ring is cut first,
// the other from the rest of the outer ring that waited on the stack.
TEST_F(RingTraverse, TwoInnerRingsInTheOrderAlongTheOuterRing) {
    ASSERT_EQ(add(pocket_square(0, 0, 20)), 0);
    ASSERT_EQ(add(pocket_square(11, 1, 8)), 1);  // right: reached later from (0, 0)
    ASSERT_EQ(add(pocket_square(1, 1, 8)), 2);   // left: reached first
    ASSERT_GT(pocket_tree_link(1, 0), 0);
    ASSERT_GT(pocket_tree_link(2, 0), 0);
    EXPECT_EQ(pocket_traverse_default(0, 1.0, 0), 1);
    EXPECT_EQ(g_pocket_state.pocket_last_error, 0);
    for (int node : {0, 1, 2}) EXPECT_EQ(pocket_tree_flag(node), tree_state_done) << node;
    EXPECT_EQ(elem_stack_size(), 0);
    const int left = rec_.index_of("fxy 9 1");    // the left ring's first corner
    const int right = rec_.index_of("fxy 19 1");  // the right ring's
    ASSERT_GE(left, 0);
    ASSERT_GE(right, 0);
    EXPECT_LT(left, right);
}

TEST_F(RingTraverse, CandidateFirstAlongRingFromTheReference) {
    const std::vector<pocket_element> ring = pocket_square(0, 0, 10);
    const contour_pos pos[] = {{3, {10, 5}}, {1, {6, 0}}, {-2, {0, 0}}, {4, {0, 5}}};
    struct {
        contour_pos ref;
        int best;
    } cases[] = {{{1, {2, 0}}, 1}, {{1, {7, 0}}, 0}, {{3, {5, 10}}, 3}, {{0, {0, 0}}, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(candidate_first_along_ring(ring.data(), 4, &c.ref, pos, 4), c.best)
            << c.ref.p.x << "," << c.ref.p.y;
    const contour_pos unknown[] = {{-2, {0, 0}}, {-2, {0, 0}}};
    EXPECT_EQ(candidate_first_along_ring(ring.data(), 4, &cases[0].ref, unknown, 2), 0);
}

TEST_F(RingTraverse, StackAllDoneLooksAtEveryEntryAndItsLinks) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(add(pocket_square(i, i, 20 - 2 * i)), i);
    ASSERT_GT(pocket_tree_link(1, 0), 0);
    ASSERT_GT(pocket_tree_link(2, 1), 0);
    EXPECT_EQ(stack_all_done(0), 0);  // empty stack
    const elem_visit top{1, {0, {0, 0}}, {0, {0, 0}}};
    ASSERT_EQ(ring_stack_push(&top), 1);
    pocket_tree_set_flag(0, tree_state_done);
    EXPECT_EQ(stack_all_done(0), 0);  // ring 1, an inner link of 0, is only visited
    pocket_tree_set_flag(1, tree_state_done);
    EXPECT_EQ(stack_all_done(1), 0);  // ring 2, an inner link of 1, is open
    pocket_tree_set_flag(2, tree_state_done);
    EXPECT_EQ(stack_all_done(1), 1);
    // The answer is kept until the next push.
    EXPECT_EQ(stack_all_done(-1), 1);
    ASSERT_EQ(add(pocket_square(3, 3, 14)), 3);
    const elem_visit fresh{3, {0, {0, 0}}, {0, {0, 0}}};
    ASSERT_EQ(ring_stack_push(&fresh), 1);
    EXPECT_EQ(stack_all_done(3), 0);  // ring 3 is only visited
    EXPECT_EQ(inner_links_started(0, -1), 1);
    EXPECT_EQ(outer_link_admissible(0, 1, 0), 0);  // the preferred outer ring, strict form
    EXPECT_EQ(outer_link_admissible(0, 1, 1), 1);
}

TEST_F(RingTraverse, NearTieInsideATraversalTakesThePointFirstAlongTheElement) {
    const pocket_element e = elem_make_line(0, 0, 10, 0, 0);
    const std::vector<pocket_element> c = {elem_make_line(2, 1, 3, 1, 0),
                                           elem_make_line(8, 1.03, 9, 1.03, 0)};
    pt2 pe{};
    contour_pos pos{};
    EXPECT_NEAR(elem_contour_nearest(&e, c.data(), 2, &pe, &pos), 1.03, 1e-12);
    EXPECT_EQ(pos.elem, 2);  // outside a traversal the later near-tie wins
    std::vector<pt2> points(ring_candidates_max);
    std::vector<contour_pos> positions(ring_candidates_max);
    std::vector<double> dists(ring_candidates_max);
    ring_candidate_store store{points.data(), positions.data(), dists.data(), 0};
    g_pocket_state.work.ring_candidates = &store;
    EXPECT_NEAR(elem_contour_nearest(&e, c.data(), 2, &pe, &pos), 1.03, 1e-12);
    EXPECT_EQ(pos.elem, 1);
    EXPECT_LT(pe.x, 3.0 + 1e-9);
    EXPECT_EQ(g_pocket_state.pocket_last_error, 0);

    // More near-equal candidates than the store holds: error 3241, the last slot is reused.
    std::vector<pocket_element> many;
    for (int i = 0; i <= ring_candidates_max; ++i)
        many.push_back(elem_make_line(i * 0.001, 1, i * 0.001 + 0.0005, 1, 0));
    const pocket_element wide = elem_make_line(-1, 0, 10, 0, 0);
    EXPECT_NEAR(elem_contour_nearest(&wide, many.data(), static_cast<int>(many.size()), &pe, &pos),
                1.0, 1e-12);
    EXPECT_EQ(g_pocket_state.pocket_last_error, 3241);
    EXPECT_EQ(store.count, ring_candidates_max);
    g_pocket_state.work.ring_candidates = nullptr;
}

TEST_F(RingTraverse, OuterLinkSearchUsesTheElementsOfTheOuterRing) {
    std::vector<pocket_element> outer = pocket_square(0, 0, 20);
    const elem_visit e{1, {0, {0, 0}}, {-1, {0, 0}}};
    contour_pos leave{}, entry{};
    struct {
        std::int32_t tag;
        int leave_elem;
        pt2 leave_p;
        int entry_elem;
        pt2 entry_p;
    } cases[] = {
        // Made from ring 0: the walk starts at the entry's end, (1, 1), which moves on to the
        // first element; the first element of ring 0 within reach is its bottom.
        {0, 1, {1, 1}, 1, {1, 0}},
        // Made from another ring: the forward search from the entry's end, whose near-tie takes
        // the later element of ring 0.
        {7, 1, {1, 1}, 4, {0, 1}},
    };
    for (const auto& c : cases) {
        std::vector<pocket_element> inner = pocket_square(1, 1, 18, c.tag);
        ASSERT_EQ(link_search_outer(inner.data(), 4, outer.data(), 4, 0, &e, &e.from, 1.0, &leave,
                                    &entry),
                  1)
            << c.tag;
        EXPECT_EQ(leave.elem, c.leave_elem) << c.tag;
        EXPECT_NEAR(pt2_dist(leave.p, c.leave_p), 0.0, 1e-9) << c.tag;
        EXPECT_NEAR(pt2_dist(entry.p, c.entry_p), 0.0, 1e-9) << c.tag;
        EXPECT_EQ(entry.elem, c.entry_elem) << c.tag;
    }
    // Nothing within reach: no link.
    std::vector<pocket_element> far = pocket_square(5, 5, 10, 0);
    EXPECT_EQ(link_search_outer(far.data(), 4, outer.data(), 4, 0, &e, &e.from, 1.0, &leave, &entry),
              0);
}

TEST_F(RingTraverse, ContourNearestAndLayerClearance) {
    const std::vector<pocket_element> a = pocket_square(0, 0, 10), b = pocket_square(12, 3, 2);
    pt2 p1{}, p2{};
    EXPECT_NEAR(contour_contour_nearest(a.data(), 4, b.data(), 4, &p1, &p2), 2.0, 1e-12);
    EXPECT_NEAR(p1.x, 10.0, 1e-12);
    EXPECT_NEAR(p2.x, 12.0, 1e-12);
    EXPECT_EQ(contour_contour_nearest(a.data(), 0, b.data(), 4, &p1, &p2), 0.0);

    layer_entry h{};
    h.count = 4;
    ASSERT_EQ(layer_insert("INPUT", a.data(), &h, -1), 1);
    struct {
        pt2 p;
        double r;
        int clear;
    } cases[] = {{{5, 5}, 1.0, 1}, {{5, 0.5}, 1.0, 0}, {{5, -3}, 1.0, 1}, {{11, 5}, 1.5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(point_clear_of_layer(c.r, c.p, "INPUT"), c.clear) << c.p.x << "," << c.p.y;
    EXPECT_EQ(point_clear_of_layer(1.0, {5, 0.5}, "OTHER"), 1);
}

TEST_F(RingTraverse, EndZeroMarkOnlyForNodeZero) {
    pocket_end_zero_mark(3);
    EXPECT_TRUE(rec_.log().empty());
    pocket_end_zero_mark(0);
    ASSERT_EQ(rec_.log().size(), 1u);
    EXPECT_EQ(rec_.log()[0], "value end 0");
}

}  // namespace
}  // namespace tarnwick
