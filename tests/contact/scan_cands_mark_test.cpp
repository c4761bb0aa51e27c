// The marks of a scan's pick over a run of binned entries: an entry is marked exactly when its
// box overlaps the scan's rectangle (strict) and is not clear of the line, or its top lies below
// the stop. The oracle tests each entry plainly; the marking may take the entries from a given
// one on (whose tops the caller knows to lie below the stop) untested. Cases: random lines (some
// along an axis) through random boxes near the origin, at survey coordinates and at micrometre
// scale, with boxes inside out, with coordinates that are no number or infinite, and stops
// absent, among the tops and no number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "contact/scan_cands.h"
#include "contact/tool_contact.h"
#include "geom/model.h"
#include "geom/types.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct mark_case {
    std::string name;
    vec3 origin;
    double size;  // the boxes' spread round the origin; their sizes and the ball scale with it
};

std::vector<std::uint64_t> plain_marks(const scan_cands_bins& b, const ball_box_filter& f, const scan_cands_query& q,
                                       std::size_t k0, std::size_t k1, std::size_t entries) {
    std::vector<std::uint64_t> marks((entries + 63) / 64, 0);
    for (std::size_t k = k0; k < k1; ++k) {
        const vec3& lo = b.ent_lo[k];
        const vec3& hi = b.ent_hi[k];
        const bool tested = lo.x < q.hi_x && hi.x > q.lo_x && lo.y < q.hi_y && hi.y > q.lo_y && !f.clear(lo, hi);
        if (tested || hi.z < q.stop) {
            const auto e = static_cast<std::size_t>(b.ent[k]);
            marks[e >> 6] |= std::uint64_t{1} << (e & 63);
        }
    }
    return marks;
}

class ScanCandsMarks : public ::testing::TestWithParam<mark_case> {};

TEST_P(ScanCandsMarks, MarksAsThePlainTestOfEachEntry) {
    const mark_case& c = GetParam();
    std::mt19937 rng(17u);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double sz = c.size;
    const double radius = 0.04 * sz;
    const tool_shape tool = testkit::ball_tool(radius);
    std::size_t marked = 0, unmarked = 0, shortcut = 0;
    for (int round = 0; round < 60; ++round) {
        // Entries numbered by falling tops (as a list sorted highest top first), laid out in a
        // shuffled order of places as bins lay them.
        const std::size_t n = 200 + static_cast<std::size_t>(round) * 7;
        std::vector<double> tops(n);
        for (double& t : tops) t = c.origin.z + sz * (u(rng) - 0.5);
        std::sort(tops.begin(), tops.end(), [](double a, double b) { return a > b; });
        scan_cands_bins b;
        b.ent.resize(n);
        for (std::size_t k = 0; k < n; ++k) b.ent[k] = static_cast<std::int32_t>(k);
        std::shuffle(b.ent.begin(), b.ent.end(), rng);
        b.ent_lo.resize(n);
        b.ent_hi.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            const auto e = static_cast<std::size_t>(b.ent[k]);
            const double w = sz * (0.002 + 0.05 * u(rng));
            const vec3 lo{c.origin.x + sz * (u(rng) - 0.5), c.origin.y + sz * (u(rng) - 0.5), tops[e] - w * u(rng)};
            vec3 hi{lo.x + w * u(rng), lo.y + w * u(rng), tops[e]};
            vec3 l = lo;
            switch (k % 23) {
                case 3: std::swap(l.x, hi.x); break;  // inside out across
                case 7: std::swap(l.z, hi.z); break;  // inside out in height
                case 11: l.y = nan; break;
                case 13: hi.x = nan; break;
                case 17: l.x = -inf; break;
                case 19: hi.y = inf; break;
                default: break;
            }
            b.ent_lo[k] = l;
            b.ent_hi[k] = hi;
        }
        vec3 d{u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5};
        if (round % 4 == 1) d.z = 0.0;              // level lines
        if (round % 8 == 3) d = {0.0, 0.0, -1.0};   // straight down
        if (round % 8 == 5) d = {-1.0, 0.0, 0.0};   // along an axis
        const double l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        d = {d.x / l, d.y / l, d.z / l};
        const double reach = sz * (0.05 + 0.3 * u(rng));
        const vec3 p{c.origin.x + 0.4 * sz * (u(rng) - 0.5), c.origin.y + 0.4 * sz * (u(rng) - 0.5),
                     c.origin.z + 0.4 * sz * (u(rng) - 0.5)};
        const vec3 s{p.x - reach * d.x, p.y - reach * d.y, p.z - reach * d.z};
        const ball_box_filter f = ball_box_filter_make(&tool, s, d, reach);
        ASSERT_TRUE(f.on) << c.name << " round " << round;
        const double stops[3] = {-inf, c.origin.z + sz * (u(rng) - 0.5), nan};
        const double stop = stops[round % 3];
        const scan_cands_query q{std::fmin(p.x, s.x) - radius, std::fmax(p.x, s.x) + radius,
                                 std::fmin(p.y, s.y) - radius, std::fmax(p.y, s.y) + radius, reach, stop};
        // The first entry whose top lies below the stop: all after it do too.
        std::size_t from = 0;
        while (from < n && !(tops[from] < stop)) ++from;
        // A few runs of places, the whole and empty ones among them.
        const std::size_t cuts[4][2] = {{0, n}, {n / 3, n / 3}, {n / 5, n - n / 7}, {n - 1, n}};
        for (const auto& cut : cuts) {
            const std::vector<std::uint64_t> want = plain_marks(b, f, q, cut[0], cut[1], n);
            for (const std::size_t below_from : {n, from}) {
                std::vector<std::uint64_t> got((n + 63) / 64, 0);
                scan_cands_mark_range(b, cut[0], cut[1], f, q, static_cast<std::int32_t>(below_from), got);
                ASSERT_EQ(got, want) << c.name << " round " << round << " places " << cut[0] << ".." << cut[1]
                                     << " untested from " << below_from;
            }
            for (std::size_t e = 0; e < n; ++e) {
                const bool m = ((want[e >> 6] >> (e & 63)) & 1u) != 0;
                marked += m;
                unmarked += !m;
                shortcut += m && e >= from;
            }
        }
    }
    // The fixture reaches both outcomes and the entries taken untested.
    EXPECT_GT(marked, 1000u) << c.name;
    EXPECT_GT(unmarked, 1000u) << c.name;
    EXPECT_GT(shortcut, 100u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Scales, ScanCandsMarks,
                         ::testing::Values(mark_case{"Origin", {0.0, 0.0, 0.0}, 100.0},
                                           mark_case{"Survey", {652318.25, 5718042.5, 412.0}, 200.0},
                                           mark_case{"Micrometre", {0.0031, -0.0017, 0.0004}, 0.002}),
                         [](const ::testing::TestParamInfo<mark_case>& i) { return i.param.name; });

}  // namespace
}  // namespace tarnwick
