// The comparator that the segment-length index sorts with.
#include <gtest/gtest.h>

#include "geom/sort.h"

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

}  // namespace
}  // namespace tarnwick
