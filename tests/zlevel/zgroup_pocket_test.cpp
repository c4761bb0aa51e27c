// Level groups: consecutive level contours of one height within 1e-5, the trailing group, and
// the point-to-polyline distance.
#include <gtest/gtest.h>

#include <vector>

#include "zlevel/zgroup_pocket.h"

namespace tarnwick {
namespace {

zpath_list_owner levels(const std::vector<double>& zs) {
    zpath_list_owner list{zpath_list_new(static_cast<std::int32_t>(zs.size()))};
    int ref = 1;
    for (double z : zs) {
        zpath_owner zp{zpath_new(3)};
        zp->z = z;
        for (const pt2& p : {pt2{0, 0}, pt2{1, 0}, pt2{1, 1}}) {
            const float c[3] = {static_cast<float>(p.x), static_cast<float>(p.y), 0.0F};
            EXPECT_EQ(zpath_add_point(zp.get(), static_cast<float>(p.x), static_cast<float>(p.y), c, ref, 1), 1);
            ref = -ref;
        }
        EXPECT_EQ(zpath_list_append_copy(list.get(), zp.get()), 1);
    }
    return list;
}

TEST(ZGroupPocket, GroupsOfOneHeight) {
    struct group_case {
        const char* name;
        std::vector<double> zs;
        std::vector<std::pair<int, int>> groups;
        std::pair<int, int> trailing;
    };
    const group_case cases[] = {
        {"within 1e-5 is one group", {5.0, 5.000005, 4.0}, {{0, 1}, {2, 2}}, {2, 2}},
        {"1e-4 apart are two", {5.0, 5.0001}, {{0, 0}, {1, 1}}, {1, 1}},
        {"trailing group", {6.0, 5.0, 5.0, 5.000001}, {{0, 0}, {1, 3}}, {1, 3}},
    };
    for (const group_case& c : cases) {
        const auto list = levels(c.zs);
        std::vector<std::pair<int, int>> got;
        int first = -1, last = -1;
        for (int start = 0; zlevel_next_group(start, list.get(), &last, &first) == 1; start = last + 1)
            got.emplace_back(first, last);
        EXPECT_EQ(got, c.groups) << c.name;
        ASSERT_EQ(zlevel_last_group(&first, list.get(), &last), 1);
        EXPECT_EQ(std::make_pair(first, last), c.trailing) << c.name;
    }
    const auto empty = levels({});
    int first = 0, last = 0;
    EXPECT_EQ(zlevel_next_group(0, empty.get(), &last, &first), -1);
    EXPECT_EQ(zlevel_next_group(-1, empty.get(), &last, &first), -1);
    EXPECT_EQ(zlevel_last_group(&first, empty.get(), &last), -1);
}

TEST(ZGroupPocket, PointPolylineDistance) {
    const pt2 line[] = {{0, 0}, {10, 0}, {10, 10}};
    EXPECT_DOUBLE_EQ(zlevel_point_polyline_distance({5, 2}, line, 3), 2);
    EXPECT_DOUBLE_EQ(zlevel_point_polyline_distance({12, 5}, line, 3), 2);
    EXPECT_DOUBLE_EQ(zlevel_point_polyline_distance({-3, -4}, line, 3), 5);
    EXPECT_EQ(zlevel_point_polyline_distance({0, 0}, line, 1), zlevel_no_distance);
}

}  // namespace
}  // namespace tarnwick
