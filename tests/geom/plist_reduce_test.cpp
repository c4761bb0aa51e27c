// Point list reduction: the two-pass collinear method with its chord limit, side test, fixed
// and own-class points and random keep; the windowed and shortest-segment methods behind the
// method switch; removal of deleted points. The switches are module-wide: CTest runs each TEST
// in a process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "testkit/geom_kit.h"
#include "testkit/unit_scales.h"
#include "cycle/base/alloc_fault.h"
#include "geom/plist_reduce.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

using testkit::expect_vec;

plist_owner reduce_path(const std::vector<vec3>& pts, const std::vector<int>& kinds = {}) {
    plist_owner l(plist_new(static_cast<int>(pts.size()), 1));
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const vec3 second{0, static_cast<double>(i), 1};
        plist_append(l.get(), static_cast<double>(i), &pts[i], i < kinds.size() ? kinds[i] : 0, &second,
                     static_cast<int>(i % 2));
    }
    return l;
}

// Puts the module-wide switches back, so that the tests also run one after another in one
// process.
struct switches_reset {
    ~switches_reset() {
        plist_reduce_mode_set(0);
        plist_reduce_first_pass_wide_set(0);
        plist_reduce_random_keep_set(0);
    }
};

std::vector<int> deleted_points(const point_list* l) {
    std::vector<int> out;
    for (int i = 0; i < l->count; ++i) {
        const pt_type t = plist_type(l, i);
        EXPECT_NE(t, pt_type::deleted_earlier) << i;
        EXPECT_NE(t, pt_type::frozen) << i;
        if (t == pt_type::deleted) out.push_back(i);
    }
    return out;
}

std::vector<vec3> line_points(int n, double spacing) {
    std::vector<vec3> pts;
    for (int i = 0; i < n; ++i) pts.push_back({i * spacing, 0, 0});
    return pts;
}

struct reduce_case {
    const char* name;
    std::vector<vec3> pts;
    std::vector<int> kinds;
    double max_chord;
    double tolerance;
    std::vector<int> deleted;
};
void PrintTo(const reduce_case& c, std::ostream* os) { *os << c.name; }

class TwoPassReduction : public testing::TestWithParam<reduce_case> {};

TEST_P(TwoPassReduction, DeletesExactly) {
    const reduce_case& c = GetParam();
    plist_owner l = reduce_path(c.pts, c.kinds);
    EXPECT_EQ(plist_reduce(l.get(), c.max_chord, c.tolerance), static_cast<int>(c.pts.size()));
    EXPECT_EQ(deleted_points(l.get()), c.deleted);
    // A second reduction starts from the undeleted list and gives the same marks.
    EXPECT_EQ(plist_reduce(l.get(), c.max_chord, c.tolerance), static_cast<int>(c.pts.size()));
    EXPECT_EQ(deleted_points(l.get()), c.deleted);
}

constexpr int fixed_kind = pt_kind(pt_type::fixed, 0);
constexpr int break_kind = pt_kind(pt_type::break_point, 0);
constexpr int own_kind = pt_kind(pt_type::regular, pt_source_own_class);

INSTANTIATE_TEST_SUITE_P(
    Cases, TwoPassReduction,
    testing::Values(
        // The first pass removes a point on the line whatever the caller's tolerance.
        reduce_case{"CollinearNegativeTolerance", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}, 10, -1, {1}},
        reduce_case{"OffLineWithinTolerance", {{0, 0, 0}, {1, 0.004, 0}, {2, 0, 0}}, {}, 10, 0.01, {1}},
        reduce_case{"OffLineBeyondTolerance", {{0, 0, 0}, {1, 0.02, 0}, {2, 0, 0}}, {}, 10, 0.01, {}},
        reduce_case{"ChordTooLong", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}, 1.5, 0.01, {}},
        // Spacing 0.4 with chord 1.0: every second point survives.
        reduce_case{"ChordLimitSpacing", line_points(11, 0.4), {}, 1.0, 0.01, {1, 3, 5, 7, 9}},
        reduce_case{"Zigzag", {{0, 0, 0}, {1, 0.5, 0}, {2, 0, 0}, {3, 0.5, 0}, {4, 0, 0}}, {}, 100, 0.1, {}},
        // Close to the first neighbour and sideways: blocked although within the tolerance.
        reduce_case{"SidewaysNearStart", {{0, 0, 0}, {0.0001, 0.003, 0}, {2, 0, 0}}, {}, 10, 0.01, {}},
        reduce_case{"SameOffsetAlongChord", {{0, 0, 0}, {1, 0.003, 0}, {2, 0, 0}}, {}, 10, 0.01, {1}},
        // A fixed point stays, and so do its live neighbours.
        reduce_case{"FixedPoint", line_points(7, 1.0), {0, 0, 0, fixed_kind, 0, 0, 0}, 100, 0.01, {1, 5}},
        reduce_case{"BreakPoint", line_points(7, 1.0), {0, 0, 0, break_kind, 0, 0, 0}, 100, 0.01, {1, 5}},
        reduce_case{"AllBreaks", line_points(4, 1.0), {break_kind, break_kind, break_kind, break_kind}, 100, 0.01, {}},
        // Source kind 100 is a class of its own.
        reduce_case{"OwnClassBetweenOthers", line_points(3, 1.0), {0, own_kind, 0}, 100, 0.01, {}},
        reduce_case{"OwnClassThroughout", line_points(3, 1.0), {own_kind, own_kind, own_kind}, 100, 0.01, {1}},
        // Points 1 and 2 coincide: the zero chord deletes 1 at once; 2 then stays beside it.
        reduce_case{"ZeroChord", {{0, 0, 0}, {1, 1, 0}, {0, 0, 0}, {3, 0, 0}}, {}, 100, 0.01, {1}}));

TEST(Reduction, SecondPassKeepsNeighboursOfFirstPassDeletions) {
    // The first pass removes point 2 (on the line of 1 and 3). In the second pass point 1 would
    // be within the tolerance of the chord 0-3, but its next point is a first-pass deletion.
    plist_owner l = reduce_path({{0, 0, 0}, {1, 0.005, 0}, {2, 0.005, 0}, {3, 0.005, 0}, {4, 0.5, 0}});
    plist_reduce(l.get(), 100, 0.01);
    EXPECT_EQ(deleted_points(l.get()), (std::vector<int>{2}));
    EXPECT_LT(plist_chord_deviation(0, l.get(), 3), 0.01);
    EXPECT_EQ(plist_reduce_mode(), 0);
    EXPECT_EQ(plist_reduce_random_keep(), 0);
}

TEST(Reduction, FirstPassWideSwitch) {
    // Every chord over a point is 2, beyond the limit of 1.5; the wide first pass ignores the
    // limit, and its deletions stay.
    plist_owner l = reduce_path(line_points(5, 1.0));
    plist_reduce(l.get(), 1.5, 0.01);
    EXPECT_TRUE(deleted_points(l.get()).empty());
    const switches_reset reset;
    plist_reduce_first_pass_wide_set(1);
    plist_reduce(l.get(), 1.5, 0.01);
    EXPECT_EQ(deleted_points(l.get()), (std::vector<int>{1, 2, 3}));
}

TEST(Reduction, RandomKeepDrawsOncePerTestedPoint) {
    // A zigzag: every inner point is tested in both passes and none is deleted.
    std::vector<vec3> zig;
    for (int i = 0; i < 8; ++i) zig.push_back({static_cast<double>(i), (i % 2) * 0.5, 0});
    plist_owner l = reduce_path(zig);
    const switches_reset reset;
    plist_reduce_random_keep_set(1);
    std::srand(42);
    plist_reduce(l.get(), 100, 0.01);
    const int next = std::rand();
    std::srand(42);
    for (int k = 0; k < 2 * 6; ++k) (void)std::rand();
    EXPECT_EQ(std::rand(), next);
    EXPECT_TRUE(deleted_points(l.get()).empty());

    // On a straight line about one candidate in ten survives a pass.
    plist_owner line = reduce_path(line_points(2001, 0.001));
    std::srand(7);
    plist_reduce(line.get(), 1000, 0.01);
    const auto kept = 2001 - static_cast<int>(deleted_points(line.get()).size());
    EXPECT_GT(kept, 2);
    EXPECT_LT(kept, 2001 / 3);

    // Off: the result does not depend on the generator, and nothing is drawn.
    plist_reduce_random_keep_set(0);
    std::srand(7);
    plist_reduce(line.get(), 1000, 0.01);
    const int after = std::rand();
    EXPECT_EQ(deleted_points(line.get()).size(), 1999u);
    std::srand(7);
    EXPECT_EQ(std::rand(), after);
}

TEST(Reduction, RemoveDeletedKeepsOrderAndData) {
    plist_owner l = reduce_path(line_points(7, 1.0), {0, 0x0005, 0, fixed_kind, 0, 0x0009, 0});
    plist_reduce(l.get(), 100, 0.01);
    ASSERT_EQ(deleted_points(l.get()), (std::vector<int>{1, 5}));
    const int capacity = l->capacity;
    plist_remove_deleted(l.get());
    ASSERT_EQ(l->count, 5);
    EXPECT_EQ(l->capacity, capacity);
    const int kept[5] = {0, 2, 3, 4, 6};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(l->params[i], kept[i]) << i;
        EXPECT_EQ(l->points[i].x, kept[i]) << i;
        EXPECT_EQ(l->vectors[i].y, kept[i]) << i;
        EXPECT_EQ(l->marks[i], kept[i] % 2) << i;
    }
    EXPECT_EQ(l->kinds[2], fixed_kind);

    // Nothing deleted: unchanged.
    plist_remove_deleted(l.get());
    EXPECT_EQ(l->count, 5);
    EXPECT_EQ(l->params[4], 6.0);

    // No memory for the temporary list, nor for its tenth: unchanged.
    plist_set_type(l.get(), 1, pt_type::deleted);
    alloc_fault_arm(1, 2);
    plist_compact(l.get());
    EXPECT_EQ(l->count, 5);
    // No memory for the temporary second vectors: unchanged as well.
    alloc_fault_arm(5);
    plist_compact(l.get());
    EXPECT_EQ(l->count, 5);
    alloc_fault_arm(0);
    plist_compact(l.get());
    EXPECT_EQ(l->count, 4);
    EXPECT_EQ(l->params[1], 3.0);

    // Without second vectors.
    plist_owner bare(plist_new(4, 0));
    for (int i = 0; i < 4; ++i) {
        const vec3 p{static_cast<double>(i), 0, 0};
        plist_append(bare.get(), i, &p, i == 2 ? pt_kind(pt_type::deleted, 0) : 0, &p, 0);
    }
    plist_remove_deleted(bare.get());
    ASSERT_EQ(bare->count, 3);
    EXPECT_EQ(bare->params[2], 3.0);
}

TEST(Reduction, ChordDeviationAndNextLive) {
    plist_owner l = reduce_path({{0, 0, 0}, {1, 0.2, 0}, {2, -0.3, 0}, {3, 0, 0}},
                              {0, pt_kind(pt_type::break_point, 0), pt_kind(pt_type::deleted, 0), 0});
    EXPECT_NEAR(plist_chord_deviation(0, l.get(), 3), 0.3, 1e-12);
    EXPECT_EQ(plist_chord_deviation(0, l.get(), 0), 0.0);
    l->points[1] = {0, 0.001, 0};  // sideways from the chord's start
    EXPECT_EQ(plist_chord_deviation(0, l.get(), 3), reduce_blocked_dev);
    int next = -1;
    EXPECT_EQ(plist_next_live(0, l.get(), &next), 1);
    EXPECT_EQ(next, 3);
    next = -1;
    EXPECT_EQ(plist_next_live(3, l.get(), &next), 0);
    EXPECT_EQ(next, -1);
}

// For every two consecutive surviving points with deleted points between them: the chord is at
// most the maximum chord and every point between lies within the tolerance of it and not
// sideways (plist_chord_deviation is below the tolerance).
void expect_within_tolerance(const point_list* l, double max_chord, double tolerance) {
    int prev = -1;
    for (int i = 0; i < l->count; ++i) {
        if (plist_type(l, i) == pt_type::deleted) continue;
        if (prev >= 0 && i > prev + 1) {
            EXPECT_LE(vec3_dist(&l->points[prev], &l->points[i]), max_chord) << prev << "-" << i;
            EXPECT_LT(plist_chord_deviation(prev, l, i), tolerance) << prev << "-" << i;
        }
        prev = i;
    }
    EXPECT_EQ(plist_type(l, 0), pt_type::regular);
    EXPECT_EQ(plist_type(l, l->count - 1), pt_type::regular);
}

class ReductionMethods : public testing::TestWithParam<int> {};

TEST_P(ReductionMethods, StayWithinToleranceOnNoisyPath) {
    const switches_reset reset;
    plist_reduce_mode_set(GetParam());
    std::mt19937 gen(1234);
    std::uniform_real_distribution<double> noise(-0.004, 0.004);
    std::vector<vec3> pts;
    for (int i = 0; i < 400; ++i) {
        const double t = i * 0.05;
        pts.push_back({t, std::sin(t / 3) * 2 + noise(gen), noise(gen)});
    }
    plist_owner l = reduce_path(pts);
    plist_reduce(l.get(), 1.5, 0.01);
    const auto deleted = deleted_points(l.get());
    EXPECT_GT(deleted.size(), 300u);
    expect_within_tolerance(l.get(), 1.5, 0.01);

    // A zigzag loses nothing under any method.
    std::vector<vec3> zig;
    for (int i = 0; i < 9; ++i) zig.push_back({static_cast<double>(i), (i % 2) * 0.5, 0});
    plist_owner z = reduce_path(zig);
    plist_reduce(z.get(), 100, 0.1);
    EXPECT_TRUE(deleted_points(z.get()).empty());
}

// Points a unit apart along a line under a chord limit of 50 units give chords of the limit
// itself: moved along the line and drawn in other units, the same points go. (The windowed and
// shortest-segment methods take equal segments in the order their rounded lengths give.)
TEST(Reduction, ChordOfTheLimitIsTheSameInEveryUnit) {
    const auto deleted = [](double start, double unit) {
        std::vector<vec3> pts;
        for (int i = 0; i <= 100; ++i) pts.push_back({(start + i) * unit, 0, 0});
        plist_owner l = reduce_path(pts);
        plist_reduce(l.get(), 50 * unit, 1e-6 * unit);
        return deleted_points(l.get());
    };
    const std::vector<int> reference = deleted(0.0, 1.0);
    EXPECT_EQ(reference.size(), 98u);
    for (const double start : {-66.535155, -3.3, 0.3, 12.7, 1000.1}) {
        for (const double unit : {1e-3, 1.0, 1e3}) EXPECT_EQ(deleted(start, unit), reference) << start << " x " << unit;
    }
}

// Paths drawn in millimetres and reduced at a tolerance and chord of the same unit: drawn in
// metres, micrometres or inches (with the tolerance and chord converted) the same points must
// go. Each profile with the points the millimetre path keeps at most, and the points it must keep.
struct scaled_profile {
    const char* name;
    std::vector<vec3> pts;
    double max_chord;
    double tolerance;
    int kept_at_most;
    std::vector<int> kept;
};

// Over a low rounded crest (a circle of radius 5 standing 0.2 above the floor) sampled every
// 0.02: neighbouring points stand 4e-5 off their neighbours' chord, far more than what lies on
// a line and far less than the tolerance.
scaled_profile crest_profile_path() {
    scaled_profile c{"crest", {}, 0.5, 0.005, 0, {}};
    const double radius = 5.0, height = 0.2;
    const double half = std::sqrt(radius * radius - (radius - height) * (radius - height));
    for (int i = 0; i <= 400; ++i) {
        const double x = -4.0 + 0.02 * i;
        const double z = std::fabs(x) >= half ? 0.0 : std::sqrt(radius * radius - x * x) - (radius - height);
        c.pts.push_back({x, 0.0, z});
    }
    c.kept_at_most = 60;  // about 20 chords over the crest, 16 on the floor
    return c;
}

// A rise of 1 between two floor points 0.004 apart (the tool lifted over something between
// them): the chord is short, but the point above it is not on it.
scaled_profile rise_profile_path() {
    return {"rise", {{0, 0, 0}, {1, 0, 0}, {1.002, 0, 1}, {1.004, 0, 0}, {2, 0, 0}}, 10, 0.01, 5, {2}};
}

class ReductionScale : public testing::TestWithParam<double> {};

TEST_P(ReductionScale, DrawnInOtherUnitsTheSamePointsGo) {
    const double s = GetParam();
    for (const scaled_profile& c : {crest_profile_path(), rise_profile_path()}) {
        SCOPED_TRACE(c.name);
        const auto deleted = [&c](double unit) {
            std::vector<vec3> pts;
            for (const vec3& p : c.pts) pts.push_back({p.x * unit, p.y * unit, p.z * unit});
            plist_owner l = reduce_path(pts);
            plist_reduce(l.get(), c.max_chord * unit, c.tolerance * unit);
            expect_within_tolerance(l.get(), c.max_chord * unit * (1 + 1e-9), c.tolerance * unit);
            return deleted_points(l.get());
        };
        const std::vector<int> at_mm = deleted(1.0);
        const int kept = static_cast<int>(c.pts.size() - at_mm.size());
        EXPECT_LE(kept, c.kept_at_most);
        for (const int k : c.kept) EXPECT_FALSE(std::binary_search(at_mm.begin(), at_mm.end(), k)) << k;
        EXPECT_EQ(deleted(s), at_mm);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, ReductionScale, testing::Values(1e-3, 1.0, 1e3, 1.0 / 25.4),
                         testkit::unit_scale_name);

// A plain collinear pass that looks the live neighbours of every point up afresh: the pass
// above must mark exactly the same points, however long the runs of deleted points. Chords and
// offsets shorter than zero count as zero.
void reference_collinear(point_list* l, double max_chord, double tolerance, double zero) {
    const auto break_like = [l](int i) {
        const pt_type t = plist_type(l, i);
        return t == pt_type::break_point || t == pt_type::fixed;
    };
    const auto own = [l](int i) { return plist_source(l, i) == pt_source_own_class; };
    const auto del = [l](int i) {
        plist_set_type(l, i, pt_type::deleted);
        if (earlier_release() && l->marks != nullptr) l->marks[i] = 0;
    };
    if (l->count < 3) return;
    for (int i = 1; i <= l->count - 2; ++i) {
        if (break_like(i)) continue;
        int p = -1;
        int n = -1;
        if (plist_live_neighbours(l, i, &p, &n) != 0) return;
        if (break_like(p) || break_like(n) || own(p) != own(i) || own(i) != own(n)) continue;
        const double len = vec3_dist(&l->points[p], &l->points[n]);
        if (plist_chord_too_long(len, max_chord)) continue;
        if ((p < i - 1 && plist_type(l, i - 1) == pt_type::deleted_earlier) ||
            (i + 1 < n && plist_type(l, i + 1) == pt_type::deleted_earlier)) {
            continue;
        }
        if (len < zero || len == 0.0) {
            del(i);
            continue;
        }
        const vec3 d{(l->points[n].x - l->points[p].x) / len, (l->points[n].y - l->points[p].y) / len,
                     (l->points[n].z - l->points[p].z) / len};
        bool ok = true;
        for (int k = p + 1; k < n && ok; ++k) {
            const vec3 w{l->points[k].x - l->points[p].x, l->points[k].y - l->points[p].y,
                         l->points[k].z - l->points[p].z};
            const double wl = vec3_len(&w);
            const bool sideways = wl > 0.0 && wl >= zero && std::fabs((w.x * d.x + w.y * d.y + w.z * d.z) / wl) < 0.5;
            ok = !(vec3_cross_len(&w, &d) > tolerance) && !sideways;
        }
        if (plist_reduce_random_keep() != 0 && std::rand() % reduce_random_keep_mod == 0) continue;
        if (ok) del(i);
    }
}

void reference_reduce(point_list* l, double max_chord, double tolerance) {
    const auto retype = [l](pt_type from, pt_type to) {
        for (int i = 0; i < l->count; ++i) {
            if (plist_type(l, i) == from) plist_set_type(l, i, to);
        }
    };
    if (l->count < 2) return;
    if (!earlier_release()) plist_undelete(l);
    // Both passes count lengths below a thousandth of the caller's tolerance as zero; the first
    // takes a ten-thousandth of it.
    const double zero = 1e-3 * std::max(tolerance, 0.0);
    reference_collinear(l, max_chord, 1e-4 * std::max(tolerance, 0.0), zero);
    retype(pt_type::deleted, pt_type::deleted_earlier);
    reference_collinear(l, max_chord, tolerance, zero);
    retype(pt_type::deleted_earlier, pt_type::deleted);
}

// Straight runs with noise below and above the tolerance, corners, repeated points, short
// zigzags, and here and there a fixed, break or own-class point: long runs go in one pass.
struct random_path {
    std::vector<vec3> pts;
    std::vector<int> kinds;
};

random_path make_random_path(std::mt19937& gen, double unit, double tolerance) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    random_path out;
    vec3 at{u(gen) * 100 * unit, u(gen) * 100 * unit, u(gen) * 10 * unit};
    const int runs = 5 + static_cast<int>(u(gen) * 20);
    for (int r = 0; r < runs; ++r) {
        const double a = u(gen) * 6.283185307179586;
        const double z = (u(gen) - 0.5) * 0.6;
        const vec3 dir{std::cos(a), std::sin(a), z};
        const double step = (0.001 + u(gen) * 0.5) * unit;
        const double noise = tolerance * (u(gen) < 0.7 ? 0.3 : 3.0) * u(gen);
        const int len = 1 + static_cast<int>(u(gen) * u(gen) * 400);
        const bool zig = u(gen) < 0.1;
        for (int k = 0; k < len; ++k) {
            at = vec3{at.x + dir.x * step, at.y + dir.y * step, at.z + dir.z * step};
            const double side = zig ? ((k % 2) != 0 ? 5 * tolerance : -5 * tolerance) : (u(gen) - 0.5) * 2 * noise;
            out.pts.push_back({at.x - dir.y * side, at.y + dir.x * side, at.z + (u(gen) - 0.5) * noise});
            if (u(gen) < 0.01) out.pts.push_back(out.pts.back());  // a repeated point
        }
    }
    for (std::size_t i = 0; i < out.pts.size(); ++i) {
        const double x = u(gen);
        out.kinds.push_back(x < 0.005   ? pt_kind(pt_type::fixed, 0)
                            : x < 0.01  ? pt_kind(pt_type::break_point, 0)
                            : x < 0.02  ? pt_kind(pt_type::regular, pt_source_own_class)
                            : x < 0.025 ? pt_kind(pt_type::pending, 7)
                                        : pt_kind(pt_type::regular, 1));
    }
    return out;
}

std::vector<std::uint16_t> kinds_of(const point_list* l) { return {l->kinds, l->kinds + l->count}; }
std::vector<std::uint8_t> marks_of(const point_list* l) { return {l->marks, l->marks + l->count}; }

TEST(Reduction, CollinearPassMatchesPlainLookupOnRandomPaths) {
    const switches_reset reset;
    std::mt19937 gen(20261216);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (const double unit : {1e-3, 1.0, 25.4, 1e3}) {
        for (int round = 0; round < 12; ++round) {
            const double tolerance = unit * (u(gen) < 0.5 ? 0.01 : 0.0001);
            const double max_chord = unit * (u(gen) < 0.3 ? 2.0 : 50.0);
            const random_path path = make_random_path(gen, unit, tolerance);
            const bool random_keep = round % 4 == 3;
            plist_reduce_random_keep_set(random_keep ? 1 : 0);
            const std::string where = "unit " + std::to_string(unit) + " round " + std::to_string(round);

            // The two-pass reduction.
            plist_owner a = reduce_path(path.pts, path.kinds);
            plist_owner b = reduce_path(path.pts, path.kinds);
            std::srand(static_cast<unsigned>(round));
            plist_reduce(a.get(), max_chord, tolerance);
            const int draw_a = std::rand();
            std::srand(static_cast<unsigned>(round));
            reference_reduce(b.get(), max_chord, tolerance);
            EXPECT_EQ(std::rand(), draw_a) << where;
            ASSERT_EQ(kinds_of(a.get()), kinds_of(b.get())) << where;
            EXPECT_EQ(marks_of(a.get()), marks_of(b.get())) << where;
            if (!random_keep) {
                EXPECT_GT(deleted_points(a.get()).size(), path.pts.size() / 4) << where;
            }

            // One pass over a list that already holds deleted and first-pass-deleted runs,
            // at either end too (where the pass stops early).
            plist_owner c = reduce_path(path.pts, path.kinds);
            for (int i = 0; i < c->count;) {
                const int run = 1 + static_cast<int>(u(gen) * u(gen) * 60);
                const double x = u(gen);
                const pt_type t = x < 0.3 ? pt_type::deleted : x < 0.4 ? pt_type::deleted_earlier : pt_type::regular;
                for (int k = i; k < std::min(i + run, c->count); ++k) {
                    if (plist_type(c.get(), k) == pt_type::regular) plist_set_type(c.get(), k, t);
                }
                i += run;
            }
            plist_owner d = reduce_path(path.pts, path.kinds);
            std::copy(c->kinds, c->kinds + c->count, d->kinds);
            std::srand(static_cast<unsigned>(round));
            plist_reduce_collinear(c.get(), max_chord, tolerance);
            std::srand(static_cast<unsigned>(round));
            reference_collinear(d.get(), max_chord, tolerance, 1e-3 * tolerance);
            ASSERT_EQ(kinds_of(c.get()), kinds_of(d.get())) << where;
            EXPECT_EQ(marks_of(c.get()), marks_of(d.get())) << where;
        }
    }
}

std::string method_name(const testing::TestParamInfo<int>& p) {
    return p.param == 1 ? "Windowed" : p.param == 2 ? "Shortest" : "TwoPass";
}

INSTANTIATE_TEST_SUITE_P(Modes, ReductionMethods, testing::Values(0, 1, 2), method_name);

TEST(Reduction, ShortestSegmentSkipsFrozenPairs) {
    plist_owner l = reduce_path({{0, 0, 0}, {0.5, 0, 0}, {3, 0, 0}, {3.1, 0, 0}, {9, 0, 0}},
                              {0, 0, pt_kind(pt_type::fixed, 0), 0, 0});
    double len = 0;
    int f = -1, g = -1;
    ASSERT_EQ(plist_shortest_segment(l.get(), &len, &f, &g), 1);
    EXPECT_EQ(f, 0);  // the fixed point is no end: 1-3 (2.6) is not the pair 2-3
    EXPECT_EQ(g, 1);
    plist_set_type(l.get(), 0, pt_type::frozen);
    plist_set_type(l.get(), 1, pt_type::frozen);
    ASSERT_EQ(plist_shortest_segment(l.get(), &len, &f, &g), 1);
    EXPECT_EQ(f, 1);
    EXPECT_EQ(g, 3);
    EXPECT_NEAR(len, 2.6, 1e-12);
    plist_owner empty(plist_new(1, 0));
    EXPECT_EQ(plist_shortest_segment(empty.get(), &len, &f, &g), 0);
}

}  // namespace
}  // namespace tarnwick
