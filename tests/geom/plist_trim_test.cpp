// Turn-back trimming: paths that turn back once near either end, twice, never (or by less than
// the limit, or across a segment too short to count), each also run reversed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geom/plist.h"
#include "geom/plist_trim.h"

namespace tarnwick {
namespace {

struct trim_case {
    const char* name;
    std::vector<vec3> path;
    int result;
    int first_kept, last_kept;  // indices into path of the first and last points left
};

plist_owner trim_path(const std::vector<vec3>& pts) {
    plist_owner l{plist_new(static_cast<std::int32_t>(pts.size()), 0)};
    for (std::size_t i = 0; i < pts.size(); ++i) {
        EXPECT_GE(plist_append(l.get(), static_cast<double>(i), &pts[i], 0, nullptr, 0), 0);
    }
    return l;
}

void expect_kept(const point_list* l, const std::vector<vec3>& pts, int first, int last,
                 const std::string& what) {
    ASSERT_EQ(l->count, last - first + 1) << what;
    for (int k = 0; k < l->count; ++k) {
        const vec3& want = pts[static_cast<std::size_t>(first + k)];
        EXPECT_EQ(l->points[k].x, want.x) << what << " point " << k;
        EXPECT_EQ(l->points[k].y, want.y) << what << " point " << k;
        EXPECT_EQ(l->points[k].z, want.z) << what << " point " << k;
    }
}

class PlistTrim : public ::testing::TestWithParam<trim_case> {};

TEST_P(PlistTrim, RemovesTheEndsBeyondTheTurns) {
    const trim_case& c = GetParam();
    const int n = static_cast<int>(c.path.size());
    auto l = trim_path(c.path);
    EXPECT_EQ(plist_trim_reversals(l.get()), c.result) << c.name;
    expect_kept(l.get(), c.path, c.first_kept, c.last_kept, c.name);

    // Reversed: the turning points mirror. With two turns the same middle stays; with one, the
    // side chosen depends on where the turn lies in the reversed order.
    std::vector<vec3> rev(c.path.rbegin(), c.path.rend());
    auto r = trim_path(rev);
    EXPECT_EQ(plist_trim_reversals(r.get()), c.result) << c.name << " reversed";
    if (c.result == 0 || (c.first_kept > 0 && c.last_kept < n - 1)) {
        expect_kept(r.get(), rev, n - 1 - c.last_kept, n - 1 - c.first_kept,
                    std::string(c.name) + " reversed");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlistTrim,
    ::testing::Values(
        trim_case{"straight", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 1}}, 0, 0, 3},
        // 170 degrees back: dot -0.985, above -0.99.
        trim_case{"turn of 170 degrees", {{0, 0, 0}, {1, 0, 0}, {1 - 0.9848, 0.1736, 0}}, 0, 0, 2},
        trim_case{"turn back near the end",
                  {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {3, 0.01, 0}}, 1, 0, 4},
        trim_case{"turn back near the start",
                  {{1, 0.01, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, 1, 1, 5},
        trim_case{"turn back at both ends",
                  {{1, 0.01, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {2, 0.01, 0}}, 1, 1, 4},
        trim_case{"turn back in 3D",
                  {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {1, 1, 1.01}}, 1, 0, 2},
        // The turn across a segment shorter than 1e-5 does not count.
        trim_case{"turn across a tiny segment",
                  {{0, 0, 0}, {1, 0, 0}, {1 + 5e-6, 0, 0}, {0, 0.01, 0}}, 0, 0, 3}),
    [](const auto& p) {
        std::string n = p.param.name;
        for (char& ch : n) {
            if (ch == ' ') ch = '_';
        }
        return n;
    });

TEST(PlistTrimSide, SingleTurnAtTheMiddleCutsTheBack) {
    // Turning point 2 of 5: 2 < 5 / 2 is false, so the points after it go.
    const std::vector<vec3> pts{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0.01, 0}, {0, 0.02, 0}};
    auto l = trim_path(pts);
    EXPECT_EQ(plist_trim_reversals(l.get()), 1);
    expect_kept(l.get(), pts, 0, 2, "middle of 5");
    // Of 6 points, turning point 2 lies in the first half: the points before it go.
    const std::vector<vec3> six{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0.01, 0}, {0, 0.02, 0}, {-1, 0.03, 0}};
    auto m = trim_path(six);
    EXPECT_EQ(plist_trim_reversals(m.get()), 1);
    expect_kept(m.get(), six, 2, 5, "index 2 of 6");
}

TEST(PlistTrimSide, NullAndShortPaths) {
    EXPECT_EQ(plist_trim_reversals(nullptr), 0);
    const std::vector<vec3> two{{0, 0, 0}, {1, 0, 0}};
    auto l = trim_path(two);
    EXPECT_EQ(plist_trim_reversals(l.get()), 0);
    EXPECT_EQ(l->count, 2);
}

}  // namespace
}  // namespace tarnwick
