// The point-run filter of the arc recognition on flagged point records: runs of ordinary
// points between arcs, chord deviations, and the marking of the inner points of straight runs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "curves/arcrec.h"

namespace {

using tarnwick::arcpts;

// Points from a state string ('g', 'u', '+', '-') with arc starts and ends given by index.
std::vector<arcpts> records(const std::string& states, std::vector<int> starts = {},
                            std::vector<int> ends = {}) {
    std::vector<arcpts> v;
    for (std::size_t i = 0; i < states.size(); ++i) v.push_back({static_cast<double>(i), 0, 0, states[i], 'n', 'n'});
    for (int s : starts) v[static_cast<std::size_t>(s)].arc_start = 'j';
    for (int e : ends) v[static_cast<std::size_t>(e)].arc_end = 'j';
    return v;
}

std::string states_of(const std::vector<arcpts>& v) {
    std::string s;
    for (const arcpts& p : v) s += p.state;
    return s;
}

TEST(NcRunFilter, CornerRuns) {
    int run = -7;
    auto plain = records("gggg");
    EXPECT_EQ(tarnwick::nc_find_corner_run(plain.data(), 4, 0, &run), 0);
    EXPECT_EQ(run, 4);
    EXPECT_EQ(tarnwick::nc_find_corner_run(plain.data(), 4, 9, &run), 0);  // start outside: 0
    EXPECT_EQ(tarnwick::nc_find_corner_run(plain.data(), 0, 0, &run), -1);
    auto broken = records("gguggg");
    EXPECT_EQ(tarnwick::nc_find_corner_run(broken.data(), 6, 0, &run), 3);
    EXPECT_EQ(run, 3);
    EXPECT_EQ(tarnwick::nc_find_corner_run(broken.data(), 6, 4, &run), -1);
    // An arc from 1 to 4 is jumped over; the run starts at its end.
    auto arc = records("g+ggggg", {1}, {4});
    EXPECT_EQ(tarnwick::nc_find_corner_run(arc.data(), 7, 0, &run), 4);
    EXPECT_EQ(run, 3);
    // An arc that never ends takes the search to the last point.
    auto open_arc = records("g+gggg", {1});
    EXPECT_EQ(tarnwick::nc_find_corner_run(open_arc.data(), 6, 0, &run), -1);
}

TEST(NcRunFilter, ChordDeviation) {
    std::vector<arcpts> p{{0, 0, 0, 'g', 'n', 'n'}, {1, 0.09, 0, 'g', 'n', 'n'}, {2, 0, 0, 'g', 'n', 'n'},
                          {3, 1, 0, 'g', 'n', 'n'}, {3, 1, 5, 'g', 'n', 'n'}};
    double d = -1;
    EXPECT_DOUBLE_EQ(tarnwick::nc_chord_deviation(p.data(), 0, 2, &d), 2.0);
    EXPECT_DOUBLE_EQ(d, 0.09);
    EXPECT_NEAR(tarnwick::nc_chord_deviation(p.data(), 1, 3, &d), std::hypot(2, 0.91), 1e-12);
    EXPECT_EQ(d, 8.8e30);  // the segment 2 -> 3 turns away
    EXPECT_EQ(tarnwick::nc_chord_deviation(p.data(), 3, 4, &d), 0.0);
    EXPECT_EQ(d, 9.9e30);
}

struct filter_case {
    const char* name;
    std::vector<std::pair<double, double>> xy;
    double tolerance;
    double longest;
    int result;
    const char* states;
    double largest;
};

void PrintTo(const filter_case& c, std::ostream* os) { *os << c.name; }

class NcFilterPoints : public ::testing::TestWithParam<filter_case> {};

TEST_P(NcFilterPoints, Marks) {
    const filter_case& c = GetParam();
    std::vector<arcpts> p;
    for (const auto& [x, y] : c.xy) p.push_back({x, y, 0, 'g', 'n', 'n'});
    double largest = -1;
    EXPECT_EQ(tarnwick::nc_filter_points(c.tolerance, c.longest, p.data(), static_cast<int>(p.size()), &largest),
              c.result);
    EXPECT_EQ(states_of(p), c.states);
    EXPECT_DOUBLE_EQ(largest, c.largest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NcFilterPoints,
    ::testing::Values(
        filter_case{"TwoPoints", {{0, 0}, {1, 0}}, 0.1, 100, 1, "gg", 0},
        // The whole line is one run; the last point but one stays.
        filter_case{"StraightLine", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, 0.1, 100, 0, "guugg", 0},
        filter_case{"LongestChord", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, 0.1, 2.5, 0, "guggg", 0},
        filter_case{"BumpWithinTolerance", {{0, 0}, {1, 0.05}, {2, 0}, {3, 0.04}, {4, 0}, {5, 0}}, 0.1, 100, 0,
                    "guuugg", 0.05},
        // A corner ends the first run; the second starts at its last point.
        filter_case{"Corner", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}}, 0.01, 100, 0,
                    "guuguugg", 0},
        filter_case{"Zigzag", {{0, 0}, {1, 1}, {2, 0}, {3, 1}}, 0.01, 100, 1, "gggg", 0}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
