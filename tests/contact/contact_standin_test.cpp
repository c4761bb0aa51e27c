// The comparator that the segment-length index sorts with, and the set-up of the reduction's
// random-keep switch by engine a's stand-in.
#include <gtest/gtest.h>

#include "geom/sort.h"
#include "contact/curve_contact_path.h"
#include "geom/plist_reduce.h"

namespace tarnwick {
namespace {

TEST(ContactServices, CompareFirstDouble) {
    struct rec {
        double key;
        int payload;
    };
    const rec a{1.5, 9}, b{2.5, 0}, c{1.5, 3};
    EXPECT_EQ(double_compare_first(&a, &b), -1);
    EXPECT_EQ(double_compare_first(&b, &a), 1);
    EXPECT_EQ(double_compare_first(&a, &c), 0);
}

TEST(ContactServices, EngineAStandInSetsRandomKeep) {
    EXPECT_EQ(plist_reduce_random_keep(), 0);
    curve_contact_path_a(1, nullptr);
    EXPECT_EQ(plist_reduce_random_keep(), 1);
    curve_contact_path_a(0, nullptr);
    EXPECT_EQ(plist_reduce_random_keep(), 0);
}

}  // namespace
}  // namespace tarnwick
