// Bi-contact point lists: search by key, growth, sorting with their flags, and the small
// contact tests the rest-information reader uses.
#include <gtest/gtest.h>

#include <cmath>

#include "rest/setup/rif.h"

namespace tw = tarnwick;

namespace {

using rif_list_owner = std::unique_ptr<tw::rif_list, decltype([](tw::rif_list* l) { tw::rif_list_free(l); })>;

tw::bicontact_point at_x(double x) {
    tw::bicontact_point p{};
    p.centre = tw::vec3{x, 0.0, 0.0};
    return p;
}

// An index of 0 from the search does not prove a match: an empty list and a key below every record
// both give 0.
TEST(RifList, FindReturnsTheLastKeyNotAbove) {
    rif_list_owner list{tw::rif_list_new(10)};
    ASSERT_TRUE(list);
    EXPECT_EQ(tw::rif_list_find(list.get(), 1.0), 0);
    const tw::bicontact_point pts[] = {at_x(3.0), at_x(2.0), at_x(1.0), at_x(2.0)};
    ASSERT_EQ(tw::rif_list_append(list.get(), pts, 4), 1);
    list->flags[0] = 7;  // the record of key 3
    // Sorting turns keys 3, 2, 1, 2 into 1, 2, 2, 3, so the flag set at index 0 must travel with
    // its point to index 3.
    tw::rif_list_sort(list.get());
    EXPECT_EQ(list->points[3].centre.x, 3.0);
    EXPECT_EQ(list->flags[3], 7);
    // Of the two equal keys at indices 1 and 2, the later is returned.
    EXPECT_EQ(tw::rif_list_find(list.get(), 2.0), 2);
    EXPECT_EQ(tw::rif_list_find(list.get(), 0.5), 0);
    EXPECT_EQ(tw::rif_list_find(list.get(), 9.0), 3);
    EXPECT_EQ(tw::rif_list_find(list.get(), 2.000001), 2);  // within the key tolerance
    EXPECT_EQ(tw::rif_list_first_free(list.get()), 0);
    for (int i = 0; i < 4; ++i) list->flags[i] = 1;
    EXPECT_EQ(tw::rif_list_first_free(list.get()), -1);
}

TEST(RifList, GrowsByAtLeastAThousand) {
    rif_list_owner list{tw::rif_list_new(1000)};
    ASSERT_TRUE(list);
    std::vector<tw::bicontact_point> pts(999, at_x(1.0));
    ASSERT_EQ(tw::rif_list_append(list.get(), pts.data(), 998), 1);
    EXPECT_EQ(list->capacity, 1000);
    ASSERT_EQ(tw::rif_list_append(list.get(), pts.data(), 1), 1);
    EXPECT_EQ(list->count, 999);
    EXPECT_EQ(list->capacity, 1000);
    // Growth starts when the new count reaches the capacity, not only when it passes it: 999 + 1 =
    // 1000 already gives 2000.
    ASSERT_EQ(tw::rif_list_append(list.get(), pts.data(), 1), 1);
    EXPECT_EQ(list->count, 1000);
    EXPECT_EQ(list->capacity, 2000);
    std::vector<tw::bicontact_point> many(1500, at_x(2.0));
    ASSERT_EQ(tw::rif_list_append(list.get(), many.data(), 1500), 1);
    // 1000 + 1500 does not fit in 2000, and the request exceeds the usual thousand, so capacity
    // grows by 1500.
    EXPECT_EQ(list->capacity, 3500);
    EXPECT_EQ(list->count, 2500);
    EXPECT_EQ(list->flags[2499], 0);
}

TEST(ContactOnBottom, FlatAndTorus) {
    const tw::vec3 c{0.0, 0.0, 1.0};
    EXPECT_EQ(tw::contact_on_bottom(c, tw::vec3{0.0, 0.0, -5.0}, 4.0, 1.0), 1);  // under the axis
    EXPECT_EQ(tw::contact_on_bottom(c, tw::vec3{3.9, 0.0, 1.0}, 4.0, 0.0), 1);
    // The limit is strict: distance 3.9 from the axis is inside radius 4, 4.0 is not.
    EXPECT_EQ(tw::contact_on_bottom(c, tw::vec3{4.0, 0.0, 1.0}, 4.0, 0.0), 0);
    EXPECT_EQ(tw::contact_on_bottom(c, tw::vec3{2.0, 0.0, 0.0}, 4.0, 1.0), 1);
    // With corner radius 1 the flat part ends at 4 - 1 = 3, so 3.5 is outside.
    EXPECT_EQ(tw::contact_on_bottom(c, tw::vec3{3.5, 0.0, 0.5}, 4.0, 1.0), 0);
}

TEST(AngleDiff, WrapsIntoHalfTurn) {
    EXPECT_NEAR(tw::angle_diff(1.0, 0.0, 0.0, 1.0), M_PI / 2, 1e-12);
    // The directions lie either side of the negative x axis; second minus first is about -6.08,
    // which wraps to +0.199.
    EXPECT_NEAR(tw::angle_diff(-1.0, 0.1, -1.0, -0.1), 2 * std::atan(0.1), 1e-9);
}

}  // namespace
