// Rings in the pocket tree for the traversal tests: adding a ring to the tree, the move settings
// of a small traversal at depth -2 with tool radius 1, and a fixture that opens the input layer
// and the tree and records the moves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pocket/cycle/pocket_params.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/strategy/pocket_output.h"
#include "testkit/pocket_moves.h"

namespace testkit {

// Adds ring to the pocket tree with the material on its left; gives the new node's number.
inline int pocket_ring_add(const std::vector<tarnwick::pocket_element>& ring) {
    tarnwick::layer_entry h{};
    h.count = static_cast<std::int32_t>(ring.size());
    h.left_side = 1;
    return tarnwick::pocket_tree_add_contour(ring.data(), &h, 0);
}

// Empties the pocket output and sets the moves of a traversal at depth -2 (retract plane 50,
// clearance 2) with tool radius 1, step ratio 0.5 and no infeed radius, start or reversal.
inline void pocket_traverse_settings() {
    tarnwick::pocket_output_reset();
    tarnwick::g_pocket_state.pocket_moves = tarnwick::pocket_move_settings{};
    tarnwick::g_pocket_state.pocket_moves.depth = -2.0;
    tarnwick::g_pocket_state.pocket_moves.retract_plane = 50.0;
    tarnwick::g_pocket_state.pocket_moves.clearance_distance = 2.0;
    tarnwick::g_pocket_state.pocket_tool_reference_offset = 0.0;
    tarnwick::g_pocket_state.pocket_infeed_radius = 0.0;
    tarnwick::pocket_set_epsilon(1e-3);
    tarnwick::g_pocket_state.pocket_scale = 1.0;
    tarnwick::g_pocket_state.pocket_tool_radius = 1.0;
    tarnwick::g_pocket_state.pocket_step_ratio = 0.5;
    tarnwick::g_pocket_state.pocket_reversed_on = 0;
    tarnwick::g_pocket_state.pocket_start_switch = 0;
}

// The traversal settings with an empty tree on the "INPUT" layer, and the moves recorded.
class pocket_traverse_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        pocket_traverse_settings();
        tarnwick::pocket_report_error(0);
        ASSERT_EQ(tarnwick::layer_open("INPUT"), 1);
        ASSERT_EQ(tarnwick::pocket_tree_init(1), 1);
        tarnwick::elem_stack_reset();
    }
    void TearDown() override {
        (void)tarnwick::pocket_tree_free();
        (void)tarnwick::layer_free("INPUT");
        tarnwick::pocket_output_reset();
        tarnwick::pocket_report_error(0);
        tarnwick::elem_stack_reset();
    }
    static int add(const std::vector<tarnwick::pocket_element>& ring) {
        return pocket_ring_add(ring);
    }

    pocket_move_recorder rec_;
};

}  // namespace testkit
