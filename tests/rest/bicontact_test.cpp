// Bi-contact curves: the edge cases of the curve operations, the claiming of rest-information
// records while a curve is traced, and the closing test of a trace that comes back to its
// start.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "cycle/base/alloc_fault.h"
#include "rest/curves/bicontact.h"
#include "rest/curves/profile_line.h"
#include "rest/setup/rif.h"

namespace tw = tarnwick;

namespace {

using curve_owner = tw::bicontact_curve_owner;

// A valley point: tool centre c, contacts a to either side across the horizontal unit n,
// 0.5 below the centre.
tw::bicontact_point valley_point(tw::vec3 c, tw::vec3 n, double a = 1.0) {
    tw::bicontact_point p{};
    p.centre = c;
    p.first = {c.x + a * n.x, c.y + a * n.y, c.z - 0.5};
    p.second = {c.x - a * n.x, c.y - a * n.y, c.z - 0.5};
    return p;
}

tw::bicontact_point along_x(double x, double z = 0.0) { return valley_point({x, 0.0, z}, {0.0, 1.0, 0.0}); }

curve_owner bicontact_curve_of(std::initializer_list<tw::vec3> centres) {
    curve_owner c{tw::bicontact_curve_new(4, 1)};
    for (const tw::vec3& p : centres) {
        const tw::bicontact_point b = valley_point(p, {0.0, 1.0, 0.0});
        EXPECT_EQ(tw::bicontact_curve_append(c.get(), &b), 1);
    }
    return c;
}

class BicontactCurve : public ::testing::Test {
protected:
    void SetUp() override {
        tw::bicontact_claim_reset();
        tw::profile_current_step_set(1.0);
    }
    void TearDown() override { tw::alloc_fault_arm(0, 0); }
};

TEST_F(BicontactCurve, CreationAndCopyEdgeCases) {
    curve_owner c{tw::bicontact_curve_new(1, 0)};
    ASSERT_TRUE(c);
    EXPECT_EQ(c->capacity, 2);
    EXPECT_EQ(c->flags, nullptr);
    EXPECT_EQ(c->count, 0);

    curve_owner src = bicontact_curve_of({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}});
    EXPECT_EQ(tw::bicontact_curve_copy_range(nullptr, src.get(), 4, 5), nullptr);
    tw::bicontact_list_owner list{tw::bicontact_curve_copy_range(nullptr, src.get(), 2, 5)};
    ASSERT_TRUE(list);
    EXPECT_EQ(list->count, 4);
    EXPECT_DOUBLE_EQ(list->arc[0], 2.0);
    EXPECT_EQ(list->flags[3], 1);
    tw::bicontact_curve* head = tw::bicontact_curve_copy(list.get(), src.get());
    ASSERT_NE(head, nullptr);
    (void)list.release();
    list.reset(head);
    EXPECT_EQ(head->count, 6);
    EXPECT_EQ(head->capacity, 6);
    EXPECT_EQ(head->next->count, 4);
}

TEST_F(BicontactCurve, InsertAndAddPlaceByParameter) {
    curve_owner c{tw::bicontact_curve_new(2, 1)};
    tw::bicontact_point p = along_x(5.0);
    ASSERT_EQ(tw::bicontact_curve_insert(c.get(), &p, 0), 1);
    EXPECT_EQ(c->arc[0], 0.0);
    c->arc[0] = 10.0;
    p = along_x(3.0);
    ASSERT_EQ(tw::bicontact_curve_insert(c.get(), &p, 0), 1);
    EXPECT_DOUBLE_EQ(c->arc[0], 8.0);
    p = along_x(4.0);
    ASSERT_EQ(tw::bicontact_curve_insert(c.get(), &p, 1), 1);
    EXPECT_DOUBLE_EQ(c->arc[1], 9.0);
    EXPECT_EQ(c->flags[1], 1);

    // An equal parameter goes in front of the point that holds it.
    curve_owner d = bicontact_curve_of({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    p = along_x(7.0);
    EXPECT_EQ(tw::bicontact_curve_add(d.get(), &p, 1.0, nullptr, 2), 1);
    EXPECT_EQ(d->points[1].centre.x, 7.0);
    EXPECT_EQ(d->points[2].centre.x, 1.0);
    EXPECT_EQ(d->flags[1], 2);
    EXPECT_EQ(tw::bicontact_curve_add(d.get(), &p, 1.0 - 2e-5, nullptr, 1), 1);
    EXPECT_EQ(tw::bicontact_curve_add(d.get(), &p, 99.0, nullptr, 1), 5);
    EXPECT_EQ(d->capacity, 4 + tw::bicontact_add_grow);  // grown once, when it was full
}

TEST_F(BicontactCurve, FailedGrowthLeavesTheCurve) {
    curve_owner c = bicontact_curve_of({{0, 0, 0}, {1, 0, 0}});
    const tw::bicontact_point p = along_x(2.0);
    for (double x = 2.0; c->count < c->capacity; x += 1.0) {  // full: the next add must grow
        const tw::bicontact_point q = along_x(x);
        ASSERT_EQ(tw::bicontact_curve_append(c.get(), &q), 1);
    }
    const std::int32_t count = c->count, capacity = c->capacity;
    for (int nth = 1; nth <= 3; ++nth) {
        tw::alloc_fault_arm(nth);
        EXPECT_EQ(tw::bicontact_curve_add(c.get(), &p, 9.0, nullptr, 1), -1) << nth;
        EXPECT_EQ(c->count, count);
        EXPECT_EQ(c->capacity, capacity);
        EXPECT_EQ(c->points[count - 1].centre.x, count - 1);
    }
    for (int nth = 1; nth <= 4; ++nth) {  // every partial build is released (the sanitizer checks)
        tw::alloc_fault_arm(nth);
        EXPECT_EQ(tw::bicontact_curve_new(10, 1), nullptr) << nth;
    }
}

TEST_F(BicontactCurve, TrimSteepEnds) {
    const double r = 3.0 * std::numbers::pi / 180.0;
    // Vertical start, an end segment 3 degrees from vertical: only the start goes.
    curve_owner c = bicontact_curve_of({{0, 0, 5}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2 + std::sin(r), 0, std::cos(r)}});
    EXPECT_EQ(tw::bicontact_curve_trim_steep_ends(c.get()), 1);
    ASSERT_EQ(c->count, 4);
    EXPECT_EQ(c->points[0].centre.z, 0.0);
    // One degree from vertical at the end: the end point goes.
    const double s = std::numbers::pi / 180.0;
    curve_owner d = bicontact_curve_of({{0, 0, 0}, {1, 0, 0}, {1 + std::sin(s), 0, std::cos(s)}});
    EXPECT_EQ(tw::bicontact_curve_trim_steep_ends(d.get()), 1);
    EXPECT_EQ(d->count, 2);
    curve_owner flat = bicontact_curve_of({{0, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(tw::bicontact_curve_trim_steep_ends(flat.get()), 0);
}

TEST_F(BicontactCurve, RotateClosed) {
    // Turn cosines all negative: nothing to rotate to.
    curve_owner tri = bicontact_curve_of({{0, 0, 0}, {4, 0, 0}, {2, 3, 0}});
    EXPECT_EQ(tw::bicontact_curve_rotate_closed(tri.get()), -1);
    EXPECT_EQ(tri->points[0].centre.x, 0.0);
    EXPECT_EQ(tri->points[1].centre.x, 4.0);
    // A closed square with points along its sides: the straightest run starts the curve.
    curve_owner sq = bicontact_curve_of({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}});
    ASSERT_EQ(tw::bicontact_curve_rotate_closed(sq.get()), 1);
    EXPECT_EQ(sq->points[0].centre.x, 1.0);
    EXPECT_EQ(sq->points[0].centre.y, 0.0);
    EXPECT_EQ(sq->points[5].centre.x, sq->points[0].centre.x);
    EXPECT_EQ(sq->points[5].centre.y, sq->points[0].centre.y);
}

TEST_F(BicontactCurve, ReverseSwapsContactsKeepsArc) {
    curve_owner c = bicontact_curve_of({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}});
    const tw::vec3 first0 = c->points[0].first;
    tw::bicontact_curve_reverse(c.get());
    EXPECT_EQ(c->points[2].second.y, first0.y);
    EXPECT_EQ(c->points[0].centre.x, 3.0);
    EXPECT_EQ(c->arc[2], 3.0);
    tw::vec3 at{};
    EXPECT_EQ(tw::bicontact_curve_point_at(c.get(), 3.0 + 2e-5, &at), -1);
}

// A list of rest-information records along the x axis, all like the trace's points.
tw::rif_list_owner records_at(std::initializer_list<double> xs) {
    tw::rif_list_owner l{tw::rif_list_new(16)};
    for (double x : xs) {
        const tw::bicontact_point p = along_x(x);
        EXPECT_EQ(tw::rif_list_append(l.get(), &p, 1), 1);
    }
    tw::rif_list_sort(l.get());
    return l;
}

TEST_F(BicontactCurve, AddClaimsCoveredRecordsOnce) {
    tw::rif_list_owner l = records_at({0.0, 0.5, 2.0, 9.0});
    curve_owner c{tw::bicontact_curve_new(10, 1)};
    tw::bicontact_point p = along_x(0.0);
    ASSERT_EQ(tw::bicontact_curve_add(c.get(), &p, 0.0, l.get(), 1), 0);
    EXPECT_EQ(l->flags[0], 1);
    EXPECT_EQ(l->flags[1], 1);  // within 1.1 x 0.995 of the new point
    EXPECT_EQ(l->flags[2], 0);
    EXPECT_EQ(tw::bicontact_claim_get().claimed, 2);
    tw::bicontact_claim_mark();
    p = along_x(1.9);
    ASSERT_EQ(tw::bicontact_curve_add(c.get(), &p, 1.9, l.get(), 1), 1);
    EXPECT_EQ(l->flags[2], 2);
    tw::bicontact_claim_release(l.get());
    EXPECT_EQ(l->flags[2], 0);
    EXPECT_EQ(l->flags[0], 1);
    EXPECT_EQ(tw::bicontact_claim_get().claimed, 2);
    EXPECT_EQ(tw::bicontact_claim_get().add_counter, 1);
}

struct claim_age_case {
    const char* name;
    int age;       // adds since the record was claimed
    int expected;  // index or -3
};

static_assert(6 - 7 == tw::rif_flag_dead);

class ClaimAge : public BicontactCurve, public ::testing::WithParamInterface<claim_age_case> {};

TEST_P(ClaimAge, OldClaimsStopTheTrace) {
    tw::rif_list_owner l = records_at({10.0});
    curve_owner c{tw::bicontact_curve_new(10, 1)};
    for (int k = 0; k < 5; ++k) {
        const tw::bicontact_point p = along_x(k);
        ASSERT_EQ(tw::bicontact_curve_add(c.get(), &p, k, l.get(), 1), k);
    }
    ASSERT_EQ(tw::bicontact_claim_get().add_counter, 5);
    // The record ahead was claimed by another trace, age adds before the next one.
    l->points[0] = along_x(5.0);
    l->flags[0] = 6 - GetParam().age;
    const tw::bicontact_point p = along_x(5.0);
    EXPECT_EQ(tw::bicontact_curve_add(c.get(), &p, 5.0, l.get(), 1), GetParam().expected);
    EXPECT_EQ(c->count, 6);  // the point stays either way
    EXPECT_EQ(l->flags[0], GetParam().expected < 0 ? 6 : 6 - GetParam().age);
}

INSTANTIATE_TEST_SUITE_P(Stamps, ClaimAge,
                         ::testing::Values(claim_age_case{"TwoAddsEarlier", 2, 5},
                                           claim_age_case{"OneAddEarlier", 1, 5},
                                           claim_age_case{"ThreeAddsEarlier", 3, -3},
                                           claim_age_case{"FiveAddsEarlier", 5, -3},
                                           // 6 - 7 = -1: a start record whose trace stayed
                                           // empty is dead and passed by, never a stop.
                                           claim_age_case{"DeadStartRecordIsPassedBy", 7, 5}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(BicontactCurve, TraceClosingOnItselfStopsAfter51Points) {
    struct circle_case {
        int points_round;
        int stop_at;  // index of the add that gives -3, or -1
    };
    for (const circle_case cc : {circle_case{60, 60}, circle_case{40, -1}}) {
        tw::bicontact_claim_reset();
        tw::rif_list_owner l{tw::rif_list_new(4)};
        curve_owner c{tw::bicontact_curve_new(10, 1)};
        const double r = cc.points_round / (2.0 * std::numbers::pi);
        for (int k = 0; k <= cc.points_round; ++k) {
            const double a = 2.0 * std::numbers::pi * k / cc.points_round;
            const tw::vec3 n{std::cos(a), std::sin(a), 0.0};
            const tw::bicontact_point p = valley_point({r * n.x, r * n.y, 0.0}, n);
            const int got = tw::bicontact_curve_add(c.get(), &p, k, l.get(), 1);
            EXPECT_EQ(got, k == cc.stop_at ? tw::bicontact_refused : k) << cc.points_round << " " << k;
        }
    }
}

TEST_F(BicontactCurve, AddTestRefusesTurnsAndWidthJumps) {
    curve_owner c = bicontact_curve_of({{0, 0, 0}, {1, 0, 0}});
    tw::rif_list_owner l{tw::rif_list_new(4)};
    const tw::bicontact_point wide = valley_point({2, 0, 0}, {0, 1, 0}, 4.0);
    EXPECT_EQ(tw::bicontact_curve_add(c.get(), &wide, 2.0, l.get(), 1), tw::bicontact_refused);
    const tw::bicontact_point back = along_x(0.5);
    // Sorted in between: compared with its neighbours at 1 and (none after) -> accepted.
    EXPECT_EQ(tw::bicontact_curve_add(c.get(), &back, 0.5, l.get(), 1), 1);
    // At the end but behind the last point: the horizontal direction reverses.
    const tw::bicontact_point behind = along_x(-3.0);
    EXPECT_EQ(tw::bicontact_curve_add(c.get(), &behind, 5.0, l.get(), 1), tw::bicontact_refused);
    // Opposed contacts are swapped when the slopes agree.
    tw::bicontact_point flipped = along_x(2.0);
    tw::contact_swap(&flipped);
    EXPECT_EQ(tw::bicontact_curve_add(c.get(), &flipped, 2.0, l.get(), 1), 3);
    EXPECT_GT(c->points[3].first.y, 0.0);
    EXPECT_EQ(c->count, 4);
}

TEST_F(BicontactCurve, PairTests) {
    const tw::bicontact_point a = along_x(0.0);
    tw::bicontact_point b = along_x(1.0);
    EXPECT_EQ(tw::bicontact_bisector_inside(&a, &b), 1);
    EXPECT_EQ(tw::bicontact_points_crossed(&a, &b), 0);
    tw::contact_swap(&b);
    EXPECT_EQ(tw::bicontact_points_crossed(&a, &b), 1);
    EXPECT_EQ(tw::bicontact_dirs_agree(&b, &a, 0), -1);
    tw::vec3 axis{};
    ASSERT_EQ(tw::bicontact_axis(&a, &axis), 1);
    EXPECT_NEAR(std::fabs(axis.x), 1.0, 1e-12);
    tw::bicontact_point degenerate{};
    EXPECT_EQ(tw::bicontact_axis(&degenerate, &axis), -1);
    EXPECT_EQ(tw::bicontact_bisector_inside(&a, &degenerate), 0);
    const tw::bicontact_point narrow = valley_point({0, 0, 0}, {0, 1, 0}, 0.4);
    EXPECT_EQ(tw::bicontact_widths_similar(&a, &narrow), 0);
    EXPECT_EQ(tw::bicontact_widths_similar(&a, &b), 1);
}

}  // namespace
