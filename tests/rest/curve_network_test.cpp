// The curve network of bi-contact curve ends (grouping, pair scores, joins, the third curve
// and gap closing) and the machining order of bi-contact curve lists: the optimiser's order
// and the chaining of a curve that runs into another curve's start in front of it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "rest/bicontact.h"
#include "rest/curve_network.h"

namespace tw = tarnwick;

namespace {

// Contacts half a width to either side of the centre in y, 0.5 below it; `lopsided` drops the
// second contact by a further unit so that its slope differs from the first's (not steady).
tw::bicontact_curve* network_curve(const std::vector<tw::vec3>& centres, double half_width = 1.0,
                           bool lopsided = false) {
    tw::bicontact_curve* c = tw::bicontact_curve_new(4, 1);
    for (const tw::vec3& v : centres) {
        tw::bicontact_point p{};
        p.centre = v;
        p.first = {v.x, v.y + half_width, v.z - 0.5};
        p.second = {v.x, v.y - half_width, v.z - (lopsided ? 1.5 : 0.5)};
        EXPECT_EQ(tw::bicontact_curve_append(c, &p), 1);
    }
    return c;
}

tw::bicontact_curve* link(std::initializer_list<tw::bicontact_curve*> curves) {
    tw::bicontact_curve* head = nullptr;
    tw::bicontact_curve* last = nullptr;
    for (tw::bicontact_curve* c : curves) {
        if (last == nullptr) head = c;
        else last->next = c;
        last = c;
    }
    return head;
}

bool same(const tw::vec3& a, const tw::vec3& b) {
    return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9 && std::fabs(a.z - b.z) < 1e-9;
}

}  // namespace

TEST(CurveNetwork, EndsWithinTheDistanceShareAGroupAndSingleEndsAreDropped) {
    // a ends 0.005 before b starts: one node of two ends; the three other ends stand alone.
    tw::bicontact_curve* a = network_curve({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
    tw::bicontact_curve* b = network_curve({{10.005, 0, 0}, {15, 0, 0}, {20, 0, 0}});
    tw::bicontact_list_owner list{link({a, b})};
    tw::curve_network_owner n{tw::curve_network_new(list.get(), tw::network_group_capacity, 0.01)};
    ASSERT_TRUE(n);
    EXPECT_EQ(n->capacity, 4);
    ASSERT_EQ(n->count, 3);
    tw::network_group* g = nullptr;
    std::int32_t i = -1;
    ASSERT_EQ(tw::curve_network_find_end(n.get(), a, 1, &g, &i), 1);
    EXPECT_EQ(g->count, 2);
    tw::curve_network_drop_single(n.get());
    EXPECT_EQ(tw::curve_network_compact(n.get()), 1);
    EXPECT_EQ(n->count, 1);
    EXPECT_EQ(tw::curve_network_find_end(n.get(), a, 0, &g, &i), -1);

    // The run joins them: a holds the points (b's first, 0.005 beyond a's last, is passed
    // over), b is empty but stays in the list.
    EXPECT_EQ(tw::curve_network_run(list.get(), 0.01), 1);
    EXPECT_EQ(a->count, 5);
    EXPECT_EQ(b->count, 0);
    EXPECT_TRUE(same(a->points[4].centre, {20, 0, 0}));
    EXPECT_NEAR(a->arc[4], 20.0, 1e-9);
    EXPECT_EQ(a->next, b);
}

TEST(CurveNetwork, AGroupNearTwoGroupsMergesThem) {
    // c's start lies near a's end and b's start, which are 1.5 apart: placing it merges the
    // two nodes into one of three ends.
    tw::bicontact_curve* a = network_curve({{-5, 0, 0}, {0, 0, 0}});
    tw::bicontact_curve* b = network_curve({{1.5, 0, 0}, {5, 0, 0}});
    tw::bicontact_curve* c = network_curve({{0.75, 0.5, 0}, {0.75, 5, 0}});
    tw::bicontact_list_owner list{link({a, b, c})};
    tw::curve_network_owner n{tw::curve_network_new(list.get(), 2, 1.0)};
    ASSERT_TRUE(n);
    tw::network_group* g = nullptr;
    std::int32_t i = -1;
    ASSERT_EQ(tw::curve_network_find_end(n.get(), b, 0, &g, &i), 1);
    EXPECT_EQ(g->count, 3);
    EXPECT_GE(g->capacity, 3);
    tw::network_group* g2 = nullptr;
    ASSERT_EQ(tw::curve_network_find_end(n.get(), a, 1, &g2, &i), 1);
    EXPECT_EQ(g2, g);
}

TEST(CurveNetwork, DegenerateEndStopsAddingAndDoneGroupsDoNotMerge) {
    // b's first two tool centres coincide: its start has no direction, so placing b fails and
    // the network keeps only what was added before it; c is not placed at all.
    tw::bicontact_curve* a = network_curve({{0, 0, 0}, {10, 0, 0}});
    tw::bicontact_curve* b = network_curve({{20, 0, 0}, {20, 0, 0}, {30, 0, 0}});
    tw::bicontact_curve* c = network_curve({{40, 0, 0}, {50, 0, 0}});
    tw::bicontact_curve* dot = network_curve({{60, 0, 0}});
    tw::bicontact_list_owner list{link({a, dot, b, c})};
    tw::curve_network_owner n{tw::curve_network_new(list.get(), tw::network_group_capacity, 0.5)};
    ASSERT_TRUE(n);
    EXPECT_EQ(n->count, 2);  // a's two ends; the one-point curve adds nothing
    tw::network_group* g = nullptr;
    std::int32_t i = -1;
    EXPECT_EQ(tw::curve_network_find_end(n.get(), c, 0, &g, &i), -1);
    EXPECT_EQ(tw::curve_network_add_curve(n.get(), dot, tw::network_group_capacity, 0.5), 0);

    n->groups[1]->done = 1;
    EXPECT_EQ(tw::network_group_merge(n->groups[0], n->groups[1]), 0);
    EXPECT_EQ(n->groups[0]->count, 1);
    // The run copes with such a list and leaves every curve as it was.
    EXPECT_EQ(tw::curve_network_run(list.get(), 0.5), 1);
    EXPECT_EQ(a->count, 2);
    EXPECT_EQ(b->count, 3);
    EXPECT_EQ(c->count, 2);
}

TEST(CurveNetwork, ClosedSteadyCurveKeepsOnlyItsStartAndIsNotJoinedWithItself) {
    tw::bicontact_curve* c = network_curve({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0.001, 0}});
    tw::bicontact_list_owner list{c};
    ASSERT_EQ(tw::bicontact_curve_is_steady(c), 1);
    tw::curve_network_owner n{tw::curve_network_new(list.get(), tw::network_group_capacity, 0.1)};
    ASSERT_TRUE(n);
    ASSERT_EQ(n->count, 1);
    tw::curve_network_drop_loops(n.get());
    EXPECT_EQ(tw::curve_network_compact(n.get()), 1);
    tw::network_group* g = nullptr;
    std::int32_t i = -1;
    EXPECT_EQ(tw::curve_network_find_end(n.get(), c, 1, &g, &i), -1);
    EXPECT_EQ(tw::curve_network_find_end(n.get(), c, 0, &g, &i), 1);
    EXPECT_EQ(tw::curve_network_run(list.get(), 0.1), 1);
    EXPECT_EQ(c->count, 5);
}

struct pair_case {
    const char* name;
    double angle_deg;  // between a's end direction and b's start direction
    double b_half_width;
    bool b_lopsided;
    double score;  // of the pair (a's end, b's start); -1 when none is chosen
};

class NetworkBestPair : public ::testing::TestWithParam<pair_case> {};

TEST_P(NetworkBestPair, ScoresTheContinuationOfAnEndByAStart) {
    const pair_case& k = GetParam();
    const double t = k.angle_deg * 3.14159265358979323846 / 180.0;
    tw::bicontact_curve* a = network_curve({{-10, 0, 0}, {0, 0, 0}});
    tw::bicontact_curve* b = network_curve({{0, 0, 0}, {10 * std::cos(t), 10 * std::sin(t), 0}}, k.b_half_width, k.b_lopsided);
    tw::bicontact_list_owner list{link({a, b})};
    tw::network_group_owner g{tw::network_group_new(tw::network_group_capacity)};
    ASSERT_EQ(tw::curve_network_add_end(g.get(), a, 1), 0);
    ASSERT_EQ(tw::curve_network_add_end(g.get(), b, 0), 1);
    tw::network_pairs_owner p{tw::network_pairs_new(g.get())};
    ASSERT_TRUE(p);
    ASSERT_EQ(p->count, 2);
    const int best = tw::network_best_pair(p.get(), g.get());
    if (k.score < -0.9) {
        EXPECT_EQ(best, -1);
        return;
    }
    ASSERT_EQ(best, 0);
    EXPECT_EQ(p->pairs[0].first, 0);
    EXPECT_EQ(p->pairs[0].first_reversed, 0);
    EXPECT_EQ(p->pairs[0].second_reversed, 0);
    EXPECT_NEAR(p->pairs[0].score, k.score, 1e-9);
}

// cos(5.732 deg) = 0.995; cos(148.2 deg) = -0.85.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkBestPair,
    ::testing::Values(pair_case{"Straight", 0.0, 1.0, false, 1.0},
                      pair_case{"Dot0995", std::acos(0.995) * 180.0 / 3.14159265358979323846, 1.0, false, 0.995},
                      pair_case{"UnsteadyLosesPointTwo", 0.0, 1.0, true, 0.8},
                      pair_case{"DotMinus085NeverChosen", std::acos(-0.85) * 180.0 / 3.14159265358979323846, 1.0,
                                false, -1.0},
                      pair_case{"WidthTwiceNeverPaired", 0.0, 2.05, false, -1.0},
                      pair_case{"WidthJustTwiceStillPaired", 0.0, 2.0, false, 1.0}),
    [](const ::testing::TestParamInfo<pair_case>& i) { return std::string(i.param.name); });

TEST(CurveNetwork, AStartMeetingAStartIsJoinedByReversingTheFirst) {
    // Both curves start at the node and run apart: the first is reversed so that its end
    // meets the other's start, and the joined curve runs from 10 to -10 in x.
    tw::bicontact_curve* a = network_curve({{0, 0, 0}, {10, 0, 0}});
    tw::bicontact_curve* b = network_curve({{0, 0, 0}, {-10, 0, 0}});
    tw::bicontact_list_owner list{link({a, b})};
    EXPECT_EQ(tw::curve_network_run(list.get(), 0.5), 1);
    EXPECT_EQ(b->count, 0);
    ASSERT_EQ(a->count, 3);
    EXPECT_TRUE(same(a->points[0].centre, {10, 0, 0}));
    EXPECT_TRUE(same(a->points[2].centre, {-10, 0, 0}));
}

struct third_case {
    const char* name;
    tw::vec3 c_start;
    bool extended;
};

class NetworkExtendThird : public ::testing::TestWithParam<third_case> {};

TEST_P(NetworkExtendThird, OnlyOntoAPointWithinSixtyDegreesAhead) {
    // a and b meet at the origin and are joined; c ends at (0.5, -1) and points either up to
    // the joined curve (the origin lies 26.6 degrees off its way) or along it (63.4 degrees).
    const third_case& k = GetParam();
    tw::bicontact_curve* a = network_curve({{-5, 0, 0}, {-1, 0, 0}, {0, 0, 0}});
    tw::bicontact_curve* b = network_curve({{0, 0, 0}, {1, 0, 0}, {5, 0, 0}});
    tw::bicontact_curve* c = network_curve({k.c_start, {0.5, -1, 0}});
    tw::bicontact_list_owner list{link({a, b, c})};
    tw::curve_network_owner n{tw::curve_network_new(list.get(), tw::network_group_capacity, 1.5)};
    ASSERT_TRUE(n);
    tw::network_group* g = nullptr;
    std::int32_t i = -1;
    ASSERT_EQ(tw::curve_network_find_end(n.get(), c, 1, &g, &i), 1);
    ASSERT_EQ(g->count, 3);
    EXPECT_EQ(tw::curve_network_join(n.get()), 1);
    EXPECT_EQ(b->count, 0);
    EXPECT_EQ(a->count, 5);
    if (k.extended) {
        ASSERT_EQ(c->count, 3);
        EXPECT_TRUE(same(c->points[2].centre, {0, 0, 0}));
        // The contacts keep their offsets from the centre.
        EXPECT_TRUE(same(c->points[2].first, {0, 1, -0.5}));
    } else {
        EXPECT_EQ(c->count, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NetworkExtendThird,
                         ::testing::Values(third_case{"Towards", {0.5, -5, 0}, true},
                                           third_case{"Along", {3, -1, 0}, false}),
                         [](const ::testing::TestParamInfo<third_case>& i) { return std::string(i.param.name); });

TEST(CurveNetwork, TwoEndsThatCannotBePairedCloseTheirGap) {
    // Two ends at one node, both heading +x side by side 0.3 apart in y: b is too wide to
    // pair with a, so the gap is closed instead: b (the second end, as neither direction
    // leads across) is extended onto a's end with its own contact offsets.
    tw::bicontact_curve* a = network_curve({{-5, 0, 0}, {0, 0, 0}});
    tw::bicontact_curve* b = network_curve({{-5, 3, 0}, {-3, 0.3, 0}, {0, 0.3, 0}}, 2.5);
    tw::bicontact_list_owner list{link({a, b})};
    tw::curve_network_owner n{tw::curve_network_new(list.get(), tw::network_group_capacity, 0.5)};
    ASSERT_TRUE(n);
    tw::curve_network_drop_single(n.get());
    (void)tw::curve_network_compact(n.get());
    ASSERT_EQ(n->count, 1);
    EXPECT_EQ(tw::curve_network_join(n.get()), 1);
    EXPECT_EQ(n->groups[0]->done, 1);
    EXPECT_EQ(a->count, 2);
    ASSERT_EQ(b->count, 4);
    EXPECT_TRUE(same(b->points[3].centre, {0, 0, 0}));
    EXPECT_TRUE(same(b->points[3].first, {0, 2.5, -0.5}));
    EXPECT_TRUE(same(b->points[3].second, {0, -2.5, -0.5}));
}

struct join_case {
    const char* name;
    int mode;
    bool a_swapped;
    bool b_swapped;
};

class CurveJoin : public ::testing::TestWithParam<join_case> {};

TEST_P(CurveJoin, CutsAtTheMeetingAndSwapsContactsOfOneSideByMode) {
    // b's contacts run the other way round (its valley axis points along its travel, a's
    // against it), so s < 0: mode 1 swaps a's copied contacts, mode 2 b's, mode 0 none. b's
    // first point lies 0.1 beyond a's last and is passed over.
    const join_case& k = GetParam();
    tw::bicontact_curve_owner a{network_curve({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}})};
    tw::bicontact_curve_owner b{network_curve({{10.1, 0, 0}, {15, 0, 0}, {20, 0, 0}})};
    for (std::int32_t i = 0; i < b->count; ++i) tw::contact_swap(&b->points[i]);
    ASSERT_EQ(tw::bicontact_curve_join(a.get(), b.get(), k.mode), 1);
    ASSERT_EQ(a->count, 5);
    EXPECT_EQ(b->count, 0);
    EXPECT_TRUE(same(a->points[3].centre, {15, 0, 0}));
    EXPECT_EQ(a->points[0].first.y > 0.0, !k.a_swapped);
    EXPECT_EQ(a->points[4].first.y < 0.0, !k.b_swapped);
    for (std::int32_t i = 0; i < a->count; ++i) EXPECT_EQ(a->flags[i], 1);
    EXPECT_NEAR(a->arc[4], 20.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Modes, CurveJoin,
                         ::testing::Values(join_case{"None", 0, false, false}, join_case{"First", 1, true, false},
                                           join_case{"Second", 2, false, true}),
                         [](const ::testing::TestParamInfo<join_case>& i) { return std::string(i.param.name); });

TEST(CurveJoin, JoinIndexCutsAtTheSegmentNearestToTheOtherEnd) {
    // p lies beside the segment (8, 9) of a ten-point curve: at the end the cut keeps points
    // up to 8; near the start it lies beside segment (1, 2), so b would start at 2.
    std::vector<tw::vec3> pts;
    for (int i = 0; i < 10; ++i) pts.push_back({static_cast<double>(i), 0, 0});
    tw::bicontact_curve_owner c{network_curve(pts)};
    const tw::vec3 near_end{8.5, 0.2, 0};
    EXPECT_EQ(tw::bicontact_join_index(c.get(), &near_end, 1), 8);
    const tw::vec3 near_start{1.5, 0.2, 0};
    EXPECT_EQ(tw::bicontact_join_index(c.get(), &near_start, 0), 2);
    const tw::vec3 beyond{9.5, 0, 0};
    EXPECT_EQ(tw::bicontact_join_index(c.get(), &beyond, 1), 9);
}

TEST(CurveListChain, StopsAfterTenPassesWhenCurvesKeepMoving) {
    // Each curve ends at the other's start, so every pass moves one in front of the other.
    tw::bicontact_curve* a = network_curve({{0, 0, 0}, {10, 0, 0}});
    tw::bicontact_curve* b = network_curve({{10, 0.5, 0}, {0, 0.5, 0}});
    a->next = b;
    tw::bicontact_curve* list = a;
    const tw::vec3 origin{0, 0, 0};
    EXPECT_EQ(tw::curve_list_chain(&list, &origin, 1.0), 1);
    tw::bicontact_list_owner owner{list};
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->next->next, nullptr);
    EXPECT_NE(list, list->next);
}

TEST(CurveListChain, CurveEndingAtAnotherStartGoesFirstAndOnePointCurvesEmpty) {
    // b ends 0.5 beside a's start and above it; whatever order the optimiser chose, b runs
    // before a afterwards. The one-point curve is emptied and kept at the end.
    tw::bicontact_curve* a = network_curve({{0, 0, 0}, {10, 0, 0}});
    tw::bicontact_curve* b = network_curve({{10, 5, 5}, {0, 0.5, 5}});
    tw::bicontact_curve* dot = network_curve({{50, 50, 0}});
    a->next = dot;
    dot->next = b;
    tw::bicontact_curve* list = a;
    const tw::vec3 origin{0, 0, 0};
    EXPECT_EQ(tw::curve_list_chain(&list, &origin, 1.0), 1);
    tw::bicontact_list_owner owner{list};
    ASSERT_EQ(list, b);
    ASSERT_EQ(list->next, a);
    ASSERT_EQ(list->next->next, dot);
    EXPECT_EQ(dot->count, 0);
    EXPECT_EQ(dot->next, nullptr);
}

TEST(CurveListChain, LowerCurveIsNotMovedAndEmptyListFails) {
    tw::bicontact_curve* a = network_curve({{0, 0, 5}, {10, 0, 5}});
    tw::bicontact_curve* b = network_curve({{10, 5, 0}, {0, 0.5, 0}});  // wholly below a's start
    a->next = b;
    tw::bicontact_curve* list = a;
    const tw::vec3 origin{0, 0, 0};
    EXPECT_EQ(tw::curve_list_chain(&list, &origin, 1.0), 1);
    tw::bicontact_list_owner owner{list};
    int n = 0;
    for (const tw::bicontact_curve* c = list; c != nullptr; c = c->next) ++n;
    EXPECT_EQ(n, 2);
    // Whatever the optimiser's order, b is not put in front of a for running into it.
    if (list == a) { EXPECT_EQ(a->next, b); }
    tw::bicontact_curve* none = nullptr;
    EXPECT_EQ(tw::curve_list_order(&none, &origin), -1);
}
