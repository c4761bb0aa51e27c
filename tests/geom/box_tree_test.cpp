// The box tree against the plain comparison of every box with the query: seeded layouts with
// points, segments, shared edges and corners, boxes inside boxes and repeated boxes, plus
// infinite, inverted and NaN bounds; the loose query also offers the NaN boxes and answers a
// NaN query with every box.
#include "geom/box_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::vector<std::int32_t> tree_hits(const box_tree& tree, const double* query, bool loose) {
    std::vector<std::int32_t> hits;
    const auto take = [&hits](std::int32_t item) {
        hits.push_back(item);
        return true;
    };
    if (loose) {
        box_tree_query_loose(tree, query, take);
    } else {
        box_tree_query(tree, query, take);
    }
    std::sort(hits.begin(), hits.end());
    return hits;
}

// Every box the comparisons a <= b keep; loosely also those with a NaN bound, and all of them
// for a NaN query.
std::vector<std::int32_t> every_box_hits(const std::vector<double>& boxes, const double* query,
                                         bool loose) {
    std::vector<std::int32_t> hits;
    const auto n = static_cast<std::int32_t>(boxes.size() / 4);
    for (std::int32_t i = 0; i < n; ++i) {
        const double* b = &boxes[4 * static_cast<std::size_t>(i)];
        const bool has_nan = std::isnan(b[0]) || std::isnan(b[1]) || std::isnan(b[2]) ||
                             std::isnan(b[3]);
        const bool query_nan = std::isnan(query[0]) || std::isnan(query[1]) ||
                               std::isnan(query[2]) || std::isnan(query[3]);
        const bool touch = b[0] <= query[2] && query[0] <= b[2] && b[1] <= query[3] &&
                           query[1] <= b[3];
        if (touch || (loose && (has_nan || query_nan))) hits.push_back(i);
    }
    return hits;
}

struct layout {
    const char* name;
    int count;
    double grid;  // bounds are whole multiples of this: shared edges and corners are common
};

class BoxTreeLayouts : public ::testing::TestWithParam<layout> {};

TEST_P(BoxTreeLayouts, QueriesFindWhatComparingEveryBoxFinds) {
    const layout& c = GetParam();
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> cell(0, 40);
    std::uniform_int_distribution<int> size(0, 6);
    std::uniform_int_distribution<int> odd(0, 29);
    std::vector<double> boxes;
    for (int i = 0; i < c.count; ++i) {
        const double x = cell(rng) * c.grid, y = cell(rng) * c.grid;
        double b[4] = {x, y, x + size(rng) * c.grid, y + size(rng) * c.grid};
        switch (odd(rng)) {
            case 0: b[2] = inf; break;
            case 1: b[1] = -inf; break;
            case 2: std::swap(b[0], b[2]); break;  // inverted
            case 3: b[3] = nan; break;
            case 4: b[2] = b[0]; b[3] = b[1]; break;  // a point
            case 5:
                if (i > 0) std::copy_n(&boxes[boxes.size() - 4], 4, b);  // repeated
                break;
            default: break;
        }
        boxes.insert(boxes.end(), b, b + 4);
    }
    box_tree tree;
    ASSERT_EQ(box_tree_build(&tree, boxes), 0);
    const auto n = static_cast<std::size_t>(c.count);
    for (std::size_t i = 0; i < n; ++i) {
        for (const bool loose : {false, true}) {
            const double* query = &boxes[4 * i];
            EXPECT_EQ(tree_hits(tree, query, loose), every_box_hits(boxes, query, loose))
                << "box " << i << (loose ? " loose" : "");
        }
    }
    for (const bool loose : {false, true}) {
        const double everything[4] = {-inf, -inf, inf, inf};
        const double nowhere[4] = {-1e9, -1e9, -1e9 + 1, -1e9 + 1};
        const double nan_query[4] = {0.0, nan, 1.0, 1.0};
        for (const double* query : {everything, nowhere, nan_query}) {
            EXPECT_EQ(tree_hits(tree, query, loose), every_box_hits(boxes, query, loose));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeded, BoxTreeLayouts,
                         ::testing::Values(layout{"Empty", 0, 1.0}, layout{"One", 1, 1.0},
                                           layout{"LeafSize", 8, 1.0},
                                           layout{"Hundreds", 300, 1.0},
                                           layout{"Fractions", 500, 0.125}),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(BoxTree, QueryStopsWhenAsked) {
    std::vector<double> boxes;
    for (int i = 0; i < 100; ++i) boxes.insert(boxes.end(), {0.0, 0.0, 1.0, 1.0});
    box_tree tree;
    ASSERT_EQ(box_tree_build(&tree, boxes), 0);
    int calls = 0;
    const double query[4] = {0.5, 0.5, 0.5, 0.5};
    box_tree_query(tree, query, [&calls](std::int32_t) { return ++calls < 3; });
    EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace tarnwick
