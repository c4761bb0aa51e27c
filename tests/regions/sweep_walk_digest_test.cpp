// The sweep's walks up its active and vertical lists start past the cells a previous walk of the
// same group already passed; the results must stay bit for bit what walks from the head gave.
// Seeded random ring sets (squares on a grid with many collinear and shared sides, stars with
// rectangles, offsets of stars) at three unit scales are united in one overlay, combined in
// pairs and offset, and every coordinate of the results goes into a digest. The digests were
// taken from the sweep whose walks all started at the head of their lists.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "cycle/base/mem.h"
#include "regions/region.h"
#include "testkit/region_kit.h"

namespace region_test {
namespace sweep_walk_digest {

using namespace tarnwick;

namespace {

// FNV-1a over 64-bit words.
struct digest {
    std::uint64_t value = 0xcbf29ce484222325ULL;
    void add(std::uint64_t word) {
        for (int k = 0; k < 8; ++k) {
            value ^= (word >> (8 * k)) & 0xFF;
            value *= 0x100000001b3ULL;
        }
    }
    void add(double x) { add(std::bit_cast<std::uint64_t>(x)); }
};

// Every ring of every polygon in reading order, with its point count.
void add_region(digest* d, const region* r) {
    const int polygons = region_contour_count(r);
    d->add(static_cast<std::uint64_t>(static_cast<std::int64_t>(polygons)));
    for (int i = 0; i < polygons; ++i) {
        for (int j = 0;; ++j) {
            const double** points = nullptr;
            const int n = region_contour_points(r, i, j, &points);
            d->add(static_cast<std::uint64_t>(static_cast<std::int64_t>(n)));
            if (n <= 0) break;
            for (int k = 0; k < n; ++k) {
                d->add(points[k][0]);
                d->add(points[k][1]);
            }
            sys_free(points);
        }
    }
}

// Whole numbers and fractions from the raw generator, the same on every platform.
struct draw {
    std::mt19937_64 rng;
    explicit draw(std::uint64_t seed) : rng(seed) {}
    int below(int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); }
    double unit() { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }
};

// Axis-parallel squares of side 4 to 12 with corners on a grid of 50 x 50: many sides on one
// line, overlapping and touching.
std::vector<point_ring> grid_squares(draw* d, int n, double scale) {
    std::vector<point_ring> rings;
    for (int k = 0; k < n; ++k) {
        const double x = d->below(50);
        const double y = d->below(50);
        const double side = 4 + d->below(9);
        rings.push_back(box(scale * x, scale * y, scale * (x + side), scale * (y + side)));
    }
    return rings;
}

// A star of n points around a centre: sorted angles, radii between 0.4 and 1 of the radius.
point_ring star(draw* d, double cx, double cy, double radius, int n) {
    point_ring r;
    for (int k = 0; k < n; ++k) {
        const double angle = 2.0 * std::numbers::pi * (k + 0.1 + 0.8 * d->unit()) / n;
        const double rho = radius * (0.4 + 0.6 * d->unit());
        r.push_back({cx + rho * std::cos(angle), cy + rho * std::sin(angle)});
    }
    return r;
}

// Stars and rectangles overlapping in a field of 100 x 100.
std::vector<point_ring> stars_and_rectangles(draw* d, int n, double scale) {
    std::vector<point_ring> rings;
    for (int k = 0; k < n; ++k) {
        const double x = 100.0 * d->unit();
        const double y = 100.0 * d->unit();
        if (d->below(3) == 0) {
            const double w = 2 + d->below(30);
            const double h = 2 + d->below(30);
            rings.push_back(box(scale * x, scale * y, scale * (x + w), scale * (y + h)));
        } else {
            rings.push_back(star(d, scale * x, scale * y, scale * (5 + 20 * d->unit()),
                                 5 + d->below(40)));
        }
    }
    return rings;
}

// The union of all rings in one overlay.
void add_union_list(digest* d, const std::vector<point_ring>& rings) {
    std::vector<region_owner> pieces;
    std::vector<region*> list;
    for (const point_ring& r : rings) {
        pieces.push_back(region_points(r));
        list.push_back(pieces.back().get());
    }
    region_owner out{region_new()};
    ASSERT_EQ(region_unite_list(out.get(), list.data(), static_cast<int>(list.size())), 0);
    add_region(d, out.get());
}

// The unions of the first and the second half, then their union and their intersection.
void add_pair_operations(digest* d, const std::vector<point_ring>& rings) {
    region_owner halves[2] = {region_owner{region_new()}, region_owner{region_new()}};
    for (std::size_t k = 0; k < rings.size(); ++k) {
        region_owner piece = region_points(rings[k]);
        ASSERT_EQ(region_unite(halves[2 * k < rings.size() ? 0 : 1].get(), piece.get()), 0);
    }
    add_region(d, halves[0].get());
    add_region(d, halves[1].get());
    for (const bool unite : {true, false}) {
        region_owner a{region_new()};
        region_owner b{region_new()};
        (void)region_copy(a.get(), halves[0].get());
        (void)region_copy(b.get(), halves[1].get());
        ASSERT_EQ(unite ? region_unite(a.get(), b.get()) : region_intersect(a.get(), b.get()), 0);
        add_region(d, a.get());
    }
}

// The star offset outwards and inwards by a tenth and a fortieth of its radius.
void add_offsets(digest* d, draw* dr, double scale) {
    const double radius = 40.0 * scale;
    region_owner source = region_points(star(dr, 0.0, 0.0, radius, 30 + dr->below(300)));
    for (const double distance : {-0.1 * radius, 0.025 * radius, 0.1 * radius}) {
        int error = 0;
        region_owner out{region_offset(source.get(), distance, 1e-3 * radius, &error)};
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(error, 0);
        add_region(d, out.get());
    }
}

}  // namespace

struct digest_case {
    const char* name;
    double scale;
    std::uint64_t expected;
};

class SweepWalkDigest : public ::testing::TestWithParam<digest_case> {};

TEST_P(SweepWalkDigest, ResultsBitForBitAsWalksFromTheHead) {
    library_guard library;
    const digest_case& c = GetParam();
    digest d;
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        draw dr(seed * 7919 + static_cast<std::uint64_t>(std::log10(c.scale) + 10));
        const std::vector<point_ring> squares = grid_squares(&dr, 20 + 30 * static_cast<int>(seed), c.scale);
        ASSERT_NO_FATAL_FAILURE(add_union_list(&d, squares));
        ASSERT_NO_FATAL_FAILURE(add_pair_operations(&d, squares));
        const std::vector<point_ring> mixed = stars_and_rectangles(&dr, 10 + 8 * static_cast<int>(seed), c.scale);
        ASSERT_NO_FATAL_FAILURE(add_union_list(&d, mixed));
        ASSERT_NO_FATAL_FAILURE(add_pair_operations(&d, mixed));
        ASSERT_NO_FATAL_FAILURE(add_offsets(&d, &dr, c.scale));
    }
    EXPECT_EQ(d.value, c.expected) << std::hex << "digest 0x" << d.value;
}

INSTANTIATE_TEST_SUITE_P(Scales, SweepWalkDigest,
                         ::testing::Values(digest_case{"Milli", 1e-3, 0xc8364d9825712524ULL},
                                           digest_case{"Unit", 1.0, 0x1fc9017928be9994ULL},
                                           digest_case{"Kilo", 1e3, 0xb4fcbc363035746aULL}),
                         [](const ::testing::TestParamInfo<digest_case>& param) { return std::string(param.param.name); });

}  // namespace sweep_walk_digest
}  // namespace region_test
