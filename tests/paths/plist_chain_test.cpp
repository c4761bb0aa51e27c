// Polyline chains and sets: order and direction operations, growth, run splitting, shared
// ranges and the nearest-neighbour emission.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "geom/intervals.h"
#include "geom/plist.h"
#include "paths/link_state.h"
#include "paths/plist_chain.h"
#include "testkit/nc_recorder.h"

namespace tarnwick {
namespace {

struct cp {
    double x, y, z;
    int type = 0;
};

// Each parameter equals the point's index. The split and shared range tests depend on this when
// they compare parameters, and one spare slot is left in the list.
plist_owner chain_list(const std::vector<cp>& points) {
    plist_owner l{plist_new(static_cast<int>(points.size()) + 1, 1)};
    double t = 0.0;
    for (const cp& q : points) {
        const vec3 p{q.x, q.y, q.z};
        (void)plist_append(l.get(), t, &p, pt_kind(static_cast<pt_type>(q.type), 0), nullptr, 0);
        t += 1.0;
    }
    return l;
}

// Polyline i runs from (i, 0) to (i, 1): the first point tells which it is and its direction.
plist_chain_owner numbered_chain(int n) {
    plist_chain_owner c{plist_chain_new(0, 0.0, 0.0)};
    for (int i = 0; i < n; ++i) {
        auto l = chain_list({{static_cast<double>(i), 0, 0}, {static_cast<double>(i), 1, 0}});
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns the chain.
        EXPECT_EQ(plist_chain_add(c.get(), l.get()), 1);
    }
    return c;
}

// "3r" for polyline 3 reversed.
std::vector<std::string> order(const plist_chain* c) {
    std::vector<std::string> out;
    for (int i = 0; i < c->count; ++i) {
        const point_list* l = c->items[i];
        std::string s = std::to_string(static_cast<int>(l->points[0].x));
        // A forward polyline starts at y 0 and a reversed one at y 1, so any threshold between the
        // two tells the direction.
        if (l->points[0].y > 0.5) s += "r";
        out.push_back(s);
    }
    return out;
}

using strings = std::vector<std::string>;

TEST(PlistChain, ZigzagOrder) {
    auto six = numbered_chain(6);
    // Odd polylines come first, from the highest down and reversed, followed by the even ones
    // upward in their own direction. With five polylines the highest odd one is 3, so the sequence
    // starts there.
    ASSERT_EQ(plist_chain_zigzag_order(six.get(), 0), 1);
    EXPECT_EQ(order(six.get()), (strings{"5r", "3r", "1r", "0", "2", "4"}));
    auto five = numbered_chain(5);
    ASSERT_EQ(plist_chain_zigzag_order(five.get(), 0), 1);
    EXPECT_EQ(order(five.get()), (strings{"3r", "1r", "0", "2", "4"}));
    auto back = numbered_chain(6);
    // Mode 2 gives the mode 0 sequence read backwards, yet each polyline keeps the direction it
    // had there: the odd ones are reversed in both.
    ASSERT_EQ(plist_chain_zigzag_order(back.get(), 2), 1);
    EXPECT_EQ(order(back.get()), (strings{"4", "2", "0", "1r", "3r", "5r"}));
    plist_chain_owner empty{plist_chain_new(2, 0, 0)};
    EXPECT_EQ(plist_chain_zigzag_order(empty.get(), 0), 1);
}

TEST(PlistChain, SwapPairsReverseAlternateAndDirections) {
    auto four = numbered_chain(4);
    // Positions 1 and 2 change places and both polylines are reversed, while the first and last
    // stay untouched.
    plist_chain_swap_pairs(four.get());
    EXPECT_EQ(order(four.get()), (strings{"0", "2r", "1r", "3"}));
    auto three = numbered_chain(3);
    // With both arguments 1, every other polyline is reversed beginning with the first. With the
    // last argument 0, as in the next case, all of them are.
    plist_chain_reverse_alternate(three.get(), 1, 1);
    EXPECT_EQ(order(three.get()), (strings{"0r", "1", "2r"}));
    auto all = numbered_chain(3);
    plist_chain_reverse_alternate(all.get(), 1, 0);
    EXPECT_EQ(order(all.get()), (strings{"0r", "1r", "2r"}));
    auto even = numbered_chain(3);
    // The argument selects which positions end up reversed in a chain that starts out all forward:
    // 1 takes positions 0 and 2, 0 takes position 1.
    plist_chain_set_directions(even.get(), 1);
    EXPECT_EQ(order(even.get()), (strings{"0r", "1", "2r"}));
    auto odd = numbered_chain(3);
    plist_chain_set_directions(odd.get(), 0);
    EXPECT_EQ(order(odd.get()), (strings{"0", "1r", "2"}));
}

TEST(PlistChain, GrowsByHalfAndCopiesOnAddAndInsert) {
    plist_chain_owner c{plist_chain_new(0, 1.5, 2.5)};
    // A requested capacity of 0 is raised to 2. This matters for growth by half, which would never
    // get away from zero.
    EXPECT_EQ(c->capacity, 2);
    EXPECT_DOUBLE_EQ(c->a, 1.5);
    auto l = chain_list({{0, 0, 0}, {1, 0, 0}});
    for (int i = 0; i < 3; ++i) ASSERT_EQ(plist_chain_add(c.get(), l.get()), 1);
    // The third item grows the room from 2 to 3; the fourth adds half of 3 rounded down, giving 4.
    EXPECT_EQ(c->capacity, 3);
    ASSERT_EQ(plist_chain_add(c.get(), l.get()), 1);
    EXPECT_EQ(c->capacity, 4);
    // The chain holds its own copy, so the same list can be added repeatedly and the caller still
    // owns it.
    EXPECT_NE(c->items[0], l.get());
    auto marker = chain_list({{9, 9, 9}});
    ASSERT_EQ(plist_chain_insert(c.get(), marker.get(), 1), 1);
    EXPECT_EQ(c->count, 5);
    EXPECT_DOUBLE_EQ(c->items[1]->points[0].x, 9.0);
    // Position 7 lies beyond the five items; the insert is refused with -1 and the count stays as
    // it was.
    EXPECT_EQ(plist_chain_insert(c.get(), marker.get(), 7), -1);
    EXPECT_EQ(c->count, 5);
    // The raw chain is handed to c here without an owner of its own. Clearing must therefore deal
    // with the linked chain as well as the items, and leave next null.
    c->next = plist_chain_new(2, 0, 0);
    plist_chain_clear(c.get());
    EXPECT_EQ(c->count, 0);
    EXPECT_EQ(c->next, nullptr);
    plist_chain_owner filled{plist_chain_new_filled(3, 0, 0, 10)};
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(filled->count, 3);
    EXPECT_NE(filled->items[2]->vectors, nullptr);
}

TEST(PlistChain, OrientReversesClockwiseChains) {
    // Second vectors below the path: (P0 - V) x (Pm - V) points down for a clockwise turn.
    auto make = [](bool clockwise) {
        plist_owner l{plist_new(4, 1)};
        const double s = clockwise ? -1.0 : 1.0;
        // With V at the origin the clockwise case gives (1, 0) x (0.5, -0.5) = -0.5, pointing
        // down, and the other case gives +0.5. Reversal puts (0, -1) first, so x at index 0 is
        // enough to tell the two apart.
        const vec3 pts[3] = {{1, 0, 0}, {0.5, 0.5 * s, 0}, {0, s, 0}};
        const vec3 centre{0, 0, 0};
        for (const vec3& p : pts) (void)plist_append(l.get(), 0, &p, 0, &centre, 0);
        return l;
    };
    // The mode is set apart from the chain and stays in force for later calls, so it has to be
    // chosen before each group of checks.
    plist_chain_orient_mode_set(1);
    plist_chain_owner cw{plist_chain_new(2, 0, 0)};
    auto a = make(true);
    ASSERT_EQ(plist_chain_add(cw.get(), a.get()), 1);
    plist_chain_orient(cw.get());
    EXPECT_DOUBLE_EQ(cw->items[0]->points[0].x, 0.0) << "reversed";
    plist_chain_owner ccw{plist_chain_new(2, 0, 0)};
    auto b = make(false);
    ASSERT_EQ(plist_chain_add(ccw.get(), b.get()), 1);
    plist_chain_orient(ccw.get());
    EXPECT_DOUBLE_EQ(ccw->items[0]->points[0].x, 1.0);

    // In the default mode a normal that is not steep enough stops the operation.
    plist_chain_orient_mode_set(-1);
    plist_owner flat{plist_new(4, 1)};
    const vec3 below{0, 0, -1};
    // Here P0 - V is (1, 0, 1) and Pm - V is (0, 0, 2). Their cross product (0, -2, 0) is
    // horizontal and gives no turning sense seen from above.
    for (const vec3& p : {vec3{1, 0, 0}, vec3{0, 0, 1}, vec3{-1, 0, 0}})
        (void)plist_append(flat.get(), 0, &p, 0, &below, 0);
    plist_chain_owner stop{plist_chain_new(2, 0, 0)};
    ASSERT_EQ(plist_chain_add(stop.get(), a.get()), 1);
    // The unsuitable item is added second on purpose. The first is the clockwise list that was
    // reversed in mode 1, and it must come out unchanged, so the stop applies to the whole chain.
    ASSERT_EQ(plist_chain_add(stop.get(), flat.get()), 1);
    plist_chain_orient(stop.get());
    EXPECT_DOUBLE_EQ(stop->items[0]->points[0].x, 1.0);
}

TEST(PlistSet, GrowsByDoublingFromCapacityZero) {
    plist_set_owner s{plist_set_new(0)};
    // A capacity of 0 becomes 1. Each add below leaves a free slot: one item gives room for 2, two
    // items give room for 4.
    EXPECT_EQ(s->capacity, 1);
    auto l = chain_list({{0, 0, 0}, {3, 4, 0}});
    // The points are 5 apart, so the value 17 shows whether a copy keeps the parameter or
    // recomputes it from the length.
    l->params[1] = 17.0;
    ASSERT_EQ(plist_set_add(s.get(), l.get()), 1);
    EXPECT_EQ(s->capacity, 2);
    ASSERT_EQ(plist_set_add(s.get(), l.get()), 1);
    EXPECT_EQ(s->capacity, 4);
    EXPECT_EQ(s->pointers[1], nullptr);
    EXPECT_DOUBLE_EQ(s->values_a[3], 0.0) << "new slots are zero";
    // The copy has twice the room and keeps the source's parameters.
    EXPECT_EQ(s->items[0]->capacity, 4);
    EXPECT_DOUBLE_EQ(s->items[0]->params[1], 17.0);
    // Twice the room of an empty list would be nothing, so its copy gets a fixed capacity of 200
    // instead.
    plist_owner empty{plist_new(0, 0)};
    ASSERT_EQ(plist_set_add(s.get(), empty.get()), 1);
    EXPECT_EQ(s->items[2]->capacity, 200);

    s->values_a[0] = 5.0;
    // The target starts with one slot and has to grow while it takes three items, bringing their
    // values along.
    plist_set_owner merged{plist_set_new(1)};
    ASSERT_EQ(plist_set_merge(merged.get(), s.get()), 1);
    EXPECT_EQ(merged->count, 3);
    EXPECT_DOUBLE_EQ(merged->values_a[0], 5.0);
    plist_set_clear(s.get());
    EXPECT_EQ(s->count, 0);
    // Clearing also resets the values, so an item added later does not inherit those of an earlier
    // one.
    EXPECT_DOUBLE_EQ(s->values_a[0], 0.0);
}

TEST(PlistSet, SplitRunsCopiesValuesAndSides) {
    plist_set_owner src{plist_set_new(4)};
    // Breaks at 2 and 5 leave the runs 0 to 1 and 3 to 4.
    auto a = chain_list({{0, 0, 0}, {1, 0, 0}, {2, 0, 0, 2}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0, 2}});
    auto b = chain_list({{0, 0, 0, 2}, {1, 0, 0, 2}});
    ASSERT_EQ(plist_set_add(src.get(), a.get()), 1);
    ASSERT_EQ(plist_set_add(src.get(), b.get()), 1);
    // The side records are allocated separately from the set, so this has to come before the write
    // to sides below. The target gets its own before the split, which must then enlarge them from
    // one slot to two.
    ASSERT_EQ(plist_set_alloc_sides(src.get()), 1);
    src->values_a[0] = 7.0;
    src->values_b[0] = 8.0;
    src->sides[0].bytes[5] = 42;
    plist_set_owner dst{plist_set_new(1)};
    ASSERT_EQ(plist_set_alloc_sides(dst.get()), 1);
    ASSERT_EQ(plist_set_split_runs(dst.get(), src.get()), 1);
    ASSERT_EQ(dst->count, 2) << "the all-break item gives no run";
    EXPECT_EQ(dst->items[0]->count, 2);
    EXPECT_DOUBLE_EQ(dst->items[1]->points[0].x, 3.0);
    // A run keeps the parameters of its source and does not restart at 0. Both runs also take over
    // the values and side record of item 0.
    EXPECT_DOUBLE_EQ(dst->items[1]->params[0], 3.0);
    EXPECT_DOUBLE_EQ(dst->values_a[1], 7.0);
    EXPECT_DOUBLE_EQ(dst->values_b[1], 8.0);
    EXPECT_EQ(dst->sides[1].bytes[5], 42);
}

TEST(PlistSet, MarkSharedRange) {
    plist_set_owner one{plist_set_new(2)};
    auto a = chain_list({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    ASSERT_EQ(plist_set_add(one.get(), a.get()), 1);
    // A range can be shared only between items, so a set with one item returns 0.
    EXPECT_EQ(plist_set_mark_shared_range(one.get(), 0), 0);

    // Same parameter range, no kept point anywhere: nothing to mark.
    auto b = chain_list({{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}});
    ASSERT_EQ(plist_set_add(one.get(), b.get()), 1);
    EXPECT_EQ(plist_set_mark_shared_range(one.get(), 0), 1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(plist_type(one->items[1], i), pt_type::regular);

    // A kept stretch of one item marks the others over its parameter range.
    plist_set_owner two{plist_set_new(2)};
    // The kept points cover parameters 1 to 3. In the other item, point 2 lies inside that range
    // and becomes fixed, while points 0 and 4 lie outside and stay regular.
    auto kept = chain_list({{0, 0, 0}, {1, 0, 0, 10}, {2, 0, 0, 10}, {3, 0, 0, 10}, {4, 0, 0}});
    ASSERT_EQ(plist_set_add(two.get(), kept.get()), 1);
    ASSERT_EQ(plist_set_add(two.get(), b.get()), 1);
    EXPECT_EQ(plist_set_mark_shared_range(two.get(), 0), 1);
    EXPECT_EQ(plist_type(two->items[1], 2), pt_type::fixed);
    EXPECT_EQ(plist_type(two->items[1], 0), pt_type::regular);
    EXPECT_EQ(plist_type(two->items[1], 4), pt_type::regular);

    // Items that share neither end of the first one's range are refused.
    plist_set_owner apart{plist_set_new(2)};
    auto shifted = chain_list({{0, 1, 0}, {1, 1, 0}});
    // The parameters 10 and 11 replace the index values, so that neither end meets the range 0 to
    // 4 of the first item.
    shifted->params[0] = 10;
    shifted->params[1] = 11;
    ASSERT_EQ(plist_set_add(apart.get(), kept.get()), 1);
    ASSERT_EQ(plist_set_add(apart.get(), shifted.get()), 1);
    EXPECT_EQ(plist_set_mark_shared_range(apart.get(), 0), 0);
}

TEST(PlistSet, EmitParallelSweepsByNearestRunStart) {
    testkit::nc_recorder rec;
    // Link state outlives a single test, so it is started afresh before anything is emitted.
    link_run_start();
    (void)link_state_reset();
    model m{};
    (void)model_init(&m, model_kind_triangles);
    tool_shape tool{};
    tool.type = tool_type_ball;
    tool.radius = 1;
    m.tool = &tool;
    link_params lp{};
    lp.link_distance = 0.5;
    lp.clearance_height = 50;
    lp.link_mode = 1;

    plist_set_owner s{plist_set_new(2)};
    auto a = chain_list({{0, 0, 0}, {10, 0, 0}});
    // The tool leaves the first item at (10, 0). The run starting at (10, 1) is 1 away and the one
    // at (20, 1) about 10, so the later run in the list is cut first.
    auto b = chain_list({{20, 1, 0}, {30, 1, 0}, {31, 1, 0, 2}, {10, 1, 0}, {12, 1, 0}});
    auto gone = chain_list({{0, 5, 0, 2}, {1, 5, 0, 2}});
    ASSERT_EQ(plist_set_add(s.get(), a.get()), 1);
    ASSERT_EQ(plist_set_add(s.get(), gone.get()), 1);
    ASSERT_EQ(plist_set_add(s.get(), b.get()), 1);
    ASSERT_EQ(plist_set_emit_parallel(s.get(), &lp, &m), 1);

    // Run ends in the order they were cut.
    std::vector<std::string> ends;
    for (const auto& line : rec.log())
        if (line == "move 10 0 0 1" || line == "move 12 1 0 1" || line == "move 30 1 0 1") ends.push_back(line);
    EXPECT_EQ(ends, (strings{"move 10 0 0 1", "move 12 1 0 1", "move 30 1 0 1"}));
    // The pair is written once for each item that has something to cut: two here, although three
    // runs are emitted and the set holds three items.
    EXPECT_EQ(rec.count("begin rmat parallel"), 2);
    EXPECT_EQ(rec.count("end rmat parallel"), 2);
    // Emission uses up the set: points already cut are turned into breaks, which keeps a run from
    // being chosen twice. A caller that needs the points afterwards must copy them first.
    for (int i = 0; i < s->items[2]->count; ++i) EXPECT_EQ(plist_type(s->items[2], i), pt_type::break_point);
}

}  // namespace
}  // namespace tarnwick
