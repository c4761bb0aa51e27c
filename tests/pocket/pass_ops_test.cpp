// Corner spikes, the split-path passes sent from the pocket tree, the open-edge test on INPUT
// and the start move of a pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cycle/base/alloc_fault.h"
#include "cycle/base/cycle.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/kernel/contour_clean.h"
#include "pocket/kernel/corner_spike.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/strategy/pocket_output.h"
#include "pocket/strategy/tree_passes.h"

namespace tarnwick {
namespace {

// Checks the pocket pass operations on small contours whose results can be worked out by hand. The
// builders here turn corner points into closed element rings and matching headers, which the tests
// either add as tree nodes, insert into the INPUT layer or hand straight to the spike routine.
// Moves that the code under test sends on the current cycle end up as text lines in a recorder, so
// the order of cutting moves can be compared as a whole. The tests work on shared global state, so
// the fixture sets it up before each test and puts it back afterwards.
std::vector<pocket_element> pass_polyline(const std::vector<pt2>& p, std::int32_t tag = 0) {
    std::vector<pocket_element> e;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const pt2 a = p[i];
        // The modulo leads the last point back to the first, so four points give four elements and
        // the ring is closed without repeating a point.
        const pt2 b = p[(i + 1) % p.size()];
        // Tags count up from the given one, so each element of a ring can be told apart: four
        // points with tag 5 give 5, 6, 7 and 8.
        e.push_back(elem_make_line(a.x, a.y, b.x, b.y, tag + static_cast<std::int32_t>(i)));
    }
    return e;
}

// Runs counterclockwise from the lower left corner, so element 0 is the bottom side and element 1
// the right one. The open-edge test relies on this order when it retags the bottom.
std::vector<pocket_element> pass_square(double x, double y, double a, std::int32_t tag = 0) {
    return pass_polyline({{x, y}, {x + a, y}, {x + a, y + a}, {x, y + a}}, tag);
}

// The direction is set, not computed from the points: whatever is passed must run
// counterclockwise. The clockwise ring of the spike cases therefore goes to the spike routine
// directly and gets no header from here.
layer_entry pass_header(const std::vector<pocket_element>& e) {
    layer_entry h{};
    h.count = static_cast<int>(e.size());
    h.ccw = 1;
    h.left_side = 1;
    return h;
}

// Records what the pass operations send on the current pocket cycle: "value full TEXT" for
// the "full" marks, "feed X Y" and "arc X Y" for the moves.
class pass_recorder {
public:
    // The callback is a static function without a pointer to its recorder, so it finds the log
    // through current_. That allows one live recorder at a time, and it has to exist before the
    // first move is sent.
    pass_recorder() {
        current_ = this;
        EXPECT_EQ(cycle_channel_register(&cycle_, 31, record, record, 1), 1);
        g_pocket_state.pocket_current_cycle = &cycle_;
    }
    // The global cycle pointer refers to a member of this object, so it is cleared before the
    // object goes away. A recorder is local to a test body and thus ends before TearDown.
    ~pass_recorder() {
        g_pocket_state.pocket_current_cycle = nullptr;
        cycle_channels_free(&cycle_);
        current_ = nullptr;
    }
    // Both the global cycle pointer and current_ hold addresses inside this one object, and the
    // destructor clears them, so a copy going out of scope would cut off the recorder still in
    // use.
    pass_recorder(const pass_recorder&) = delete;
    pass_recorder& operator=(const pass_recorder&) = delete;

    [[nodiscard]] const std::vector<std::string>& log() const { return log_; }

private:
    static int record(cycle_class*, output_record* r) {
        char text[1000];
        if (r->type == 3131 && std::strcmp(r->pair.name, "full") == 0) {
            std::snprintf(text, sizeof text, "value %s %s", r->pair.name, r->pair.text);
        } else if (r->type == 3111 || r->type == 3121) {
            // The format %g drops trailing zeros, so whole coordinates read "feed 90 10" in the
            // expected lists.
            std::snprintf(text, sizeof text, "%s %g %g", r->type == 3111 ? "feed" : "arc", r->move.x,
                          r->move.y);
        } else {
            // Other records, such as rapids, are accepted but not logged, which is why a pass's
            // start point is missing from the lists.
            return 1;
        }
        current_->log_.emplace_back(text);
        return 1;
    }

    static inline pass_recorder* current_ = nullptr;
    cycle_class cycle_{};
    std::vector<std::string> log_;
};

class PassOps : public ::testing::Test {
protected:
    // Tests depend on these numbers: epsilon 1e-4 with radius 10 puts the step-over limit for
    // spikes at 10.0001, and the open-edge tolerance at 0.1.
    void SetUp() override {
        pocket_set_epsilon(1e-4);
        g_pocket_state.pocket_scale = 1.0;
        g_pocket_state.pocket_tool_radius = 10.0;
        g_pocket_state.pocket_edge_movement = 1;
        g_pocket_state.pocket_stock_mode = 0;
        g_pocket_state.pocket_start_given = 0;
        // Repositions as rapids, so that only the cutting moves are fed.
        pocket_output_reset();
        g_pocket_state.pocket_moves = pocket_move_settings{};
        g_pocket_state.pocket_moves.retract_each_plane = 1;
        ASSERT_EQ(pocket_tree_init(1), 1);
        ASSERT_EQ(layer_open("INPUT"), 1);
    }
    // The open-edge test ends with the allocation fault still armed, so disarming it here keeps it
    // from reaching the next test.
    void TearDown() override {
        (void)pocket_tree_free();
        (void)layer_free("INPUT");
        g_pocket_state.pocket_edge_movement = 0;
        edge_move_setup(0.0, 0.0, 0);
        alloc_fault_arm(0);
    }
    // Returns the node's index. A fresh tree numbers its nodes from 0 in the order they are added,
    // which the tests use when they link rings or ask for flags.
    static int add_node(const std::vector<pocket_element>& e) {
        const layer_entry h = pass_header(e);
        return pocket_tree_add_contour(e.data(), &h, 0);
    }
};

// Spikes of a ring, each checked against P + min(s, eps + s/k - 2R) u with u the outward
// bisector and k the sine of half the corner's inner angle.
TEST_F(PassOps, CornerSpikesWhereTheStepOverLeavesMaterial) {
    const double r = 10.0;
    struct spike_case {
        const char* name;
        std::vector<pt2> ring;
        double step;
        int movement;
        int orientation;
        // Corners expected to get a spike. With the triangle and step 10 the formula gives 14.1 -
        // 20 and 16.8 - 20 at the two blunter corners, both negative, but 68.9 - 20 at the sharp
        // one, where the step caps the length at 10.
        int spikes;
    };
    // The triangle has corners of 90, about 16.7 and about 73.3 degrees.
    const std::vector<pt2> triangle{{0, 0}, {100, 0}, {0, 30}};
    const std::vector<pt2> square_pts{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const std::vector<spike_case> cases{
        {"step-over 1.8R, right angles", square_pts, 1.8 * r, 1, 1, 4},
        {"machined the other way round", square_pts, 1.8 * r, 1, -1, 0},
        {"clockwise ring, clockwise machining", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, 1.8 * r, 1, -1, 4},
        {"step-over R with true", triangle, r, 1, 1, 0},
        {"step-over R with force: only the sharp corner", triangle, r, edge_movement_force, 1, 1},
        {"step-over 1.8R on the triangle: every corner", triangle, 1.8 * r, 1, 1, 3},
        {"edgeMovement false", square_pts, 1.8 * r, 0, 1, 0},
    };
    // Lies so far outside that no spike, at most 18 long here, can reach it; clipping has its own
    // test.
    const int outer = add_node(pass_square(-1000, -1000, 3000));
    ASSERT_EQ(outer, 0);
    for (const spike_case& c : cases) {
        SCOPED_TRACE(c.name);
        g_pocket_state.pocket_edge_movement = c.movement;
        edge_move_setup(r, c.step, c.orientation);
        // Distinct tags starting at 5 let the byte comparison below tell elements apart and show
        // which element a spike took its tag from.
        const auto original = pass_polyline(c.ring, 5);
        const int n = static_cast<int>(original.size());
        std::vector<pocket_element> ring = original;
        // The spikes are inserted in place, so the buffer needs room for the worst case of two
        // extra elements at every corner: 3n in all.
        ring.resize(original.size() + 2 * original.size());
        const int m = ring_add_corner_spikes(outer, ring.data(), n);
        ASSERT_EQ(m, n + 2 * c.spikes);
        int seen = 0;
        // Walks both rings at once: i runs over the result and k over the originals. An element
        // equal to original k is matched and passed over; anything else has to begin a spike pair.
        // With m = n + 2 * spikes and the count checked at the end, every original must have come
        // through unchanged and in order.
        for (int i = 0, k = 0; i < m; ++i) {
            if (k < n && std::memcmp(&ring[i], &original[k], sizeof(pocket_element)) == 0) {
                ++k;
                continue;
            }
            // A spike before original element k: out and back, with that element's tag.
            ASSERT_LT(k, n);
            const pocket_element& next = original[k];
            // The corner before element 0 belongs to the last element, so the index wraps round.
            const pocket_element& prev = original[(k + n - 1) % n];
            const pt2 p = elem_start(next);
            EXPECT_EQ(pt2_equal(elem_start(ring[i]), p), 1);
            EXPECT_EQ(pt2_equal(elem_end(ring[i + 1]), p), 1);
            EXPECT_EQ(pt2_equal(elem_end(ring[i]), elem_start(ring[i + 1])), 1);
            EXPECT_EQ(ring[i].tag, next.tag);
            EXPECT_EQ(ring[i + 1].tag, next.tag);
            pt2 t1{};
            pt2 t2{};
            ASSERT_EQ(elem_tangent(&prev, &t1, 2), 1);
            ASSERT_EQ(elem_tangent(&next, &t2, 1), 1);
            // The incoming tangent is reversed to measure the angle inside the corner. At (100, 0)
            // of the triangle the tangents' dot product is about -0.958, and acos(0.958) gives
            // 16.7 degrees. This holds for convex corners, which all these rings have.
            const double inner = std::acos(-(t1.x * t2.x + t1.y * t2.y));
            const double k_sin = std::sin(inner / 2.0);
            const double length = std::fmin(c.step, 1e-4 + c.step / k_sin - 2.0 * r);
            EXPECT_NEAR(elem_length(&ring[i]), length, 1e-9);
            // Outward: the tip lies outside the original ring.
            const pt2 q = elem_end(ring[i]);
            // The outward bisector runs along t1 - t2. A zero cross product puts the tip on that
            // line, and the positive dot product below picks the outer side; at the square's
            // corner (100, 0) the direction is (1, -1).
            const double side = (q.x - p.x) * (t1.y - t2.y) - (q.y - p.y) * (t1.x - t2.x);
            EXPECT_NEAR(side, 0.0, 1e-9);
            EXPECT_GT((q.x - p.x) * (t1.x - t2.x) + (q.y - p.y) * (t1.y - t2.y), 0.0);
            ++seen;
            // Together with the loop's own step this passes over the way back as well.
            ++i;
        }
        EXPECT_EQ(seen, c.spikes);
    }
    // At 1.8R on a right angle the spike is about 0.55R long.
    g_pocket_state.pocket_edge_movement = 1;
    edge_move_setup(r, 1.8 * r, 1);
    std::vector<pocket_element> ring = pass_polyline(square_pts);
    ring.resize(12);
    ASSERT_EQ(ring_add_corner_spikes(outer, ring.data(), 4), 12);
    EXPECT_NEAR(elem_length(&ring[0]), 1.8 * r * std::sqrt(2.0) - 2.0 * r + 1e-4, 1e-9);
    EXPECT_NEAR(elem_length(&ring[0]), 0.5456 * r, 0.001 * r);
}

TEST_F(PassOps, SpikeEndsOnTheOuterRing) {
    g_pocket_state.pocket_edge_movement = 1;
    edge_move_setup(10.0, 18.0, 1);
    // The square's corner (100, 0) spikes out towards (103.86, -3.86); the outer ring's right
    // side at x = 102 stops it.
    const int outer = add_node(pass_polyline({{-50, -50}, {102, -50}, {102, 150}, {-50, 150}}));
    std::vector<pocket_element> ring = pass_polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    ring.resize(12);
    // Clipping shortens a spike but does not drop it: all four corners still get their pair,
    // although (100, 100) is also cut off at x = 102.
    ASSERT_EQ(ring_add_corner_spikes(outer, ring.data(), 4), 12);
    // Elements: spike at (0,0), side 1, spike at (100,0), ...
    const pt2 tip = elem_end(ring[3]);
    EXPECT_NEAR(tip.x, 102.0, 1e-9);
    EXPECT_NEAR(tip.y, -2.0, 1e-9);
    // The way back has to start at the shortened tip, or the path would have a gap there.
    EXPECT_EQ(pt2_equal(elem_start(ring[4]), tip), 1);
    // The unclipped corner keeps its full length.
    EXPECT_NEAR(elem_length(&ring[0]), 18.0 * std::sqrt(2.0) - 20.0 + 1e-4, 1e-9);
}

TEST_F(PassOps, SpikesOffOrOuterUnreadableLeaveTheRing) {
    std::vector<pocket_element> ring = pass_polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    const std::vector<pocket_element> original = ring;
    ring.resize(12);
    // Never set up: the settings start as all zero.
    edge_move_setup(0.0, 0.0, 0);
    const int outer = add_node(pass_square(-50, -50, 200));
    EXPECT_EQ(ring_add_corner_spikes(outer, ring.data(), 4), 4);
    edge_move_setup(10.0, 18.0, 1);
    // Confirms that spikes are switched on, so the unchanged counts that follow come from the
    // outer ring that cannot be read.
    EXPECT_EQ(edge_move_current().active, 1);
    EXPECT_EQ(ring_add_corner_spikes(7, ring.data(), 4), 4);   // no such node
    EXPECT_EQ(ring_add_corner_spikes(-1, ring.data(), 4), 4);
    // A failed allocation is not reported as an error: the routine returns the old count and
    // leaves the ring usable without spikes.
    alloc_fault_arm(1);
    EXPECT_EQ(ring_add_corner_spikes(outer, ring.data(), 4), 4);
    alloc_fault_arm(0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(std::memcmp(&ring[i], &original[i], sizeof(pocket_element)), 0);
    // The active flag: s >= R + epsilon, or force.
    edge_move_setup(10.0, 10.0, 1);
    // With R = 10 the limit is 10.0001, so 10.0 stays below it and 10.001 passes. Force ignores
    // the limit, and even a step of 5 counts.
    EXPECT_EQ(edge_move_current().active, 0);
    edge_move_setup(10.0, 10.001, 1);
    EXPECT_EQ(edge_move_current().active, 1);
    g_pocket_state.pocket_edge_movement = edge_movement_force;
    edge_move_setup(10.0, 5.0, 1);
    EXPECT_EQ(edge_move_current().active, 1);
}

TEST_F(PassOps, SplitPathPassesFromTheTree) {
    // Rings from the outside in: 0 the outline ring, 1 offset from 0, 2 offset from 1, and 3 a
    // separate outermost ring. A ring's outer link is the ring it was offset from.
    ASSERT_EQ(add_node(pass_square(0, 0, 100)), 0);
    ASSERT_EQ(add_node(pass_square(10, 10, 80)), 1);
    ASSERT_EQ(add_node(pass_square(20, 20, 60)), 2);
    ASSERT_EQ(add_node(pass_polyline({{200, 0}, {300, 0}, {250, 50}})), 3);
    ASSERT_EQ(pocket_tree_link(1, 0), 1);
    ASSERT_EQ(pocket_tree_link(2, 1), 1);
    pass_recorder rec;
    // Only ring 1 goes out here, being offset directly from an outermost ring. Its start point
    // (10, 10) has no feed line, and each feed names the end of an element.
    EXPECT_EQ(tree_emit_full_passes(), 1);
    const std::vector<std::string> full{"value full start", "feed 90 10", "feed 90 90", "feed 10 90",
                                        "feed 10 10", "value full end"};
    EXPECT_EQ(rec.log(), full);
    EXPECT_EQ(pocket_tree_flag(1), tree_state_done);
    EXPECT_EQ(pocket_tree_flag(2), tree_state_new);
    EXPECT_EQ(tree_emit_root_passes(), 1);
    // The log keeps growing across both calls, so the second comparison expects the first pass
    // followed by the outermost rings 0 and 3, without "full" marks.
    std::vector<std::string> all = full;
    for (const char* s : {"feed 100 0", "feed 100 100", "feed 0 100", "feed 0 0", "feed 300 0",
                          "feed 250 50", "feed 200 0"})
        all.emplace_back(s);
    EXPECT_EQ(rec.log(), all);
    for (int v : {0, 1, 3}) EXPECT_EQ(pocket_tree_flag(v), tree_state_done);
    // Ring 2 lies two offsets deep and is sent by neither call, so it must stay marked as new for
    // whoever handles it later.
    EXPECT_EQ(pocket_tree_flag(2), tree_state_new);
}

TEST_F(PassOps, SplitPathPassesReportAFailedBuffer) {
    ASSERT_EQ(add_node(pass_square(0, 0, 100)), 0);
    pass_recorder rec;
    alloc_fault_arm(1);
    EXPECT_EQ(tree_emit_root_passes(), -1);
    alloc_fault_arm(0);
    EXPECT_TRUE(rec.log().empty());
    // The ring stays new when its buffer cannot be had, so a failed pass is not mistaken for one
    // already cut.
    EXPECT_EQ(pocket_tree_flag(0), tree_state_new);
}

TEST_F(PassOps, StartMoveIsALineThroughTheElementOutput) {
    pass_recorder rec;
    EXPECT_EQ(pocket_output_line({1, 2}, {3, 4}), 1);
    // Only the target (3, 4) is sent; the start (1, 2) does not appear as a move.
    EXPECT_EQ(rec.log(), std::vector<std::string>{"feed 3 4"});
}

TEST_F(PassOps, PointOnAnOpenInputEdge) {
    // INPUT: a closed square whose bottom is open (tag -1) and a second contour fully cutting.
    std::vector<pocket_element> open_bottom = pass_square(0, 0, 10);
    // A negative tag marks the edge as open. The other three sides keep tags 1 to 3 and count as
    // cutting.
    open_bottom[0].tag = -1;
    const layer_entry h = pass_header(open_bottom);
    ASSERT_EQ(layer_insert("INPUT", open_bottom.data(), &h, -1), 1);
    const auto closed = pass_square(50, 0, 10);
    const layer_entry h2 = pass_header(closed);
    ASSERT_EQ(layer_insert("INPUT", closed.data(), &h2, -1), 1);
    struct probe_case {
        pt2 p;
        int expected;
    };
    // 1000 x epsilon = 0.1.
    for (const probe_case& c : {probe_case{{5, 0}, 1}, probe_case{{5, -0.09}, 1}, probe_case{{5, 0.11}, 0},
                                probe_case{{10, 5}, 0}, probe_case{{55, 0}, 0}, probe_case{{-0.05, 0}, 1}}) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_EQ(point_on_input_open_edge(c.p), c.expected);
    }
    alloc_fault_arm(1);
    // The same point gave 1 above: when memory runs out the answer falls back to "not open".
    EXPECT_EQ(point_on_input_open_edge({5, 0}), 0);
}

}  // namespace
}  // namespace tarnwick
