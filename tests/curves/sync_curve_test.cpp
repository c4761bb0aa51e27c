// Sync-point curves: the mapping of a sync position onto both guide curves, the sampling and
// refinement of the morph curve, its fraction at offsets, the sync segment with its extension,
// the turn test and the failures with their messages.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "curves/pcurve.h"
#include "curves/sync_curve.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "cycle/base/capacity.h"
#include "geom/plist.h"
#include "testkit/curves_kit.h"
#include "testkit/message_sink.h"

namespace {

using namespace tarnwick;

// A polyline guide curve that owns its points; its sync table record is freed with it, the
// parameters stay with the caller.
profile_curve* guide(const std::vector<pt2>& pts, std::vector<double>& params) {
    // The curve takes over this buffer through owns_points, so it must come from the library's
    // allocator and not from the vector, which belongs to the caller.
    auto* points = capacity_alloc<pt2>(static_cast<int>(pts.size()));
    std::copy(pts.begin(), pts.end(), points);
    profile_curve* c = pcurve_new(points, static_cast<int>(pts.size()), 'p');
    c->owns_points = 1;
    auto* table = static_cast<sync_table*>(mem_alloc_zero(sizeof(sync_table)));
    table->count = static_cast<std::int32_t>(params.size());
    // Only the pointer is stored. The caller's vector must outlive the curve and must not be
    // resized while the curve is in use, or the table would read freed memory.
    table->params = params.data();
    c->kind_data = table;
    return c;
}

// A curve of the kind with its own room for two points and the record as kind data.
template <class Rec>
profile_curve* derived_curve(char kind, Rec rec) {
    // The room for two points matches the two ends of a segment curve. A morph curve ends up with
    // more points once it is sampled, so callers must read count and points again after a load.
    auto* points = capacity_alloc<pt2>(2);
    profile_curve* c = pcurve_new(points, 2, kind);
    c->owns_points = 1;
    auto* data = static_cast<Rec*>(mem_alloc_zero(sizeof(Rec)));
    *data = rec;
    c->kind_data = data;
    return c;
}

// One position s on a pair of sync tables. The parameters ta and tb are compared only when result
// is 1, so the failing cases carry zeros there as fillers.
struct map_case {
    const char* name;
    std::vector<double> a;
    std::vector<double> b;
    double s;
    int result;
    double ta;
    double tb;
};
// GoogleTest would otherwise print the raw bytes of the struct, which include vector pointers that
// change from run to run.
void PrintTo(const map_case& c, std::ostream* os) { *os << c.name; }

class SyncParamMap : public ::testing::TestWithParam<map_case> {};

TEST_P(SyncParamMap, Parameters) {
    const map_case& m = GetParam();
    // The table's pointer is not const, hence the cast. Nothing is copied: the table looks
    // straight into the case's vectors, which live as long as the parameter itself.
    const sync_table a{static_cast<std::int32_t>(m.a.size()), const_cast<double*>(m.a.data())};
    const sync_table b{static_cast<std::int32_t>(m.b.size()), const_cast<double*>(m.b.data())};
    // No case expects -99, so a mapping that reports success without writing its outputs still
    // fails.
    double ta = -99, tb = -99;
    EXPECT_EQ(sync_param_map(&a, &b, m.s, &ta, &tb), m.result);
    if (m.result == 1) {
        EXPECT_NEAR(ta, m.ta, 1e-12);
        EXPECT_NEAR(tb, m.tb, 1e-12);
    }
}

// Each step is as long as the larger of its two parameter changes, and both parameters move by the
// same fraction of it. SecondStep: the steps are 4 and max(1, 6) = 6 long, so s = 7 lies 3 into
// the second one, half way, giving 4 + 0.5 * 1 = 4.5 and 2 + 0.5 * 6 = 5. The end at 10 is still
// valid, while anything past it or below 0 is refused, as is a table without a step.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncParamMap,
    ::testing::Values(map_case{"LongerStepLeads", {0, 4}, {0, 8}, 4, 1, 2, 4},
                      map_case{"BackwardTable", {0, 4}, {10, 2}, 4, 1, 2, 6},
                      map_case{"SecondStep", {0, 4, 5}, {0, 2, 8}, 7, 1, 4.5, 5},
                      map_case{"EqualStepsMoveAlike", {3, 6}, {0, 3}, 1.5, 1, 4.5, 1.5},
                      map_case{"StandingGuide", {2, 2}, {0, 5}, 3, 1, 2, 3},
                      map_case{"AtTheEnd", {0, 4, 5}, {0, 2, 8}, 10, 1, 5, 8},
                      map_case{"BeyondTheEnd", {0, 4}, {0, 8}, 8.001, -1, 0, 0},
                      map_case{"Negative", {0, 4}, {0, 8}, -0.001, -1, 0, 0},
                      map_case{"OneEntry", {1}, {1}, 0, -1, 0, 0}),
    [](const ::testing::TestParamInfo<map_case>& param_info) { return std::string(param_info.param.name); });

// The third step runs backward in the first table, from 5 to 1, and counts with its size 4 against
// 1 in the other. A missing table gives length 0.
TEST(SyncLength, LargerStepOfEachPair) {
    std::vector<double> a{0, 4, 5, 1}, b{0, 2, 8, 9};
    const sync_table ta{4, a.data()}, tb{4, b.data()};
    EXPECT_DOUBLE_EQ(sync_length(&ta, &tb), 4 + 6 + 4);
    EXPECT_EQ(sync_length(nullptr, &tb), 0.0);
}

// Two straight guides 10 apart, sync length 5 along x.
struct StraightGuides : ::testing::Test {
    // The guides' tables point into these vectors. Members are destroyed in reverse order, so
    // declaring the vectors before morph keeps them alive until the morph curve is gone.
    std::vector<double> pa{0, 5}, pb{0, 5};
    pcurve_owner morph;

    // The guides lie at y = 0 and y = 10, so the y of any morph point is ten times the fraction
    // reached. The points hold no samples until a test loads the curve.
    void make(double offset_end) {
        profile_curve* a = guide({{0, 0}, {5, 0}}, pa);
        profile_curve* b = guide({{0, 10}, {5, 10}}, pb);
        morph.reset(derived_curve('f', sync_morph_rec{0.0, 0.0, a, b}));
        // The fraction is the offset divided by offset_end: 0 gives the first guide and 1 the
        // second.
        morph->offset_end = offset_end;
    }
    [[nodiscard]] std::vector<double> xs() const {
        std::vector<double> out;
        for (int i = 0; i < morph->count; ++i) out.push_back(morph->points[i].x);
        return out;
    }
    [[nodiscard]] double offset() const { return static_cast<sync_morph_rec*>(morph->kind_data)->offset; }
};

// With a sync length of 5 the samples fall at 0, 2 and 4, and the last one is placed at the end,
// 5, not at 6.
TEST_F(StraightGuides, SampledEveryTwoUpToTheSyncLength) {
    make(10.0);
    EXPECT_EQ(pcurve_load(morph.get()), 0);
    EXPECT_EQ(xs(), (std::vector<double>{0, 2, 4, 5}));  // straight: no refinement
    EXPECT_EQ(morph->lengths[3], 5.0);
    EXPECT_EQ(morph->end, 5.0);
    EXPECT_EQ(morph->points[0].y, 0.0);
}

// Offsets add up from call to call. After a load the offset is 0; a step of 2 out of 4 gives
// fraction 0.5 and y = 5. A refused step leaves the offset at 2. The next step reaches 6, where
// the fraction stops at 1, so y is 10 and not 15. Loading again starts over on the first guide.
TEST_F(StraightGuides, FractionFollowsTheOffset) {
    make(4.0);
    ASSERT_EQ(sync_curve_load(morph.get()), 0);
    EXPECT_EQ(sync_curve_offset(morph.get(), 2.0), 0);
    EXPECT_EQ(offset(), 2.0);
    EXPECT_DOUBLE_EQ(morph->points[1].y, 5.0);  // half way
    EXPECT_EQ(sync_curve_offset(morph.get(), 0.000001), -1);  // too small a step
    EXPECT_EQ(offset(), 2.0);
    EXPECT_EQ(pcurve_offset(morph.get(), 4.0), 0);  // 6 lies beyond offset_end 4: the second guide
    EXPECT_EQ(morph->points[2].y, 10.0);
    EXPECT_EQ(sync_curve_load(morph.get()), 0);
    EXPECT_EQ(offset(), 0.0);
    EXPECT_EQ(morph->points[2].y, 0.0);
}

// An offset_end of 0 leaves no range to divide by, and the fraction stays 0 however far the curve
// is offset.
TEST_F(StraightGuides, ZeroOffsetEndStaysOnTheFirstGuide) {
    make(0.0);
    ASSERT_EQ(sync_curve_load(morph.get()), 0);
    EXPECT_EQ(sync_curve_offset(morph.get(), 3.0), 0);
    for (int i = 0; i < morph->count; ++i) EXPECT_EQ(morph->points[i].y, 0.0);
}

// A table with one entry has no step and so no sync length to sample. Both the load and the offset
// must fail before they touch the curve.
TEST(SyncMorph, OneEntryTablesFailWithMessage684AndKeepThePoints) {
    testkit::text_sink sink;
    testkit::level_nine level;
    std::vector<double> pa{0}, pb{0};
    profile_curve* a = guide({{0, 0}, {5, 0}}, pa);
    profile_curve* b = guide({{0, 10}, {5, 10}}, pb);
    pcurve_owner morph(derived_curve('f', sync_morph_rec{1.5, 0.0, a, b}));
    // A recognisable point and the starting offset 1.5 show that the failures change nothing: even
    // the load, which otherwise sets the offset to 0, leaves it alone.
    morph->points[1] = pt2{7, 7};
    EXPECT_EQ(sync_curve_load(morph.get()), -1);
    EXPECT_EQ(sync_curve_offset(morph.get(), 1.0), -1);
    EXPECT_EQ(static_cast<sync_morph_rec*>(morph->kind_data)->offset, 1.5);
    EXPECT_EQ(morph->count, 2);
    EXPECT_EQ(morph->points[1].x, 7.0);
    // One message for each of the two direct calls. This is checked before the load through the
    // profile code below, which is not part of the count.
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"684,0", "684,0"}));
    EXPECT_EQ(pcurve_load(morph.get()), 0);  // the load result is ignored by the profile code
}

TEST(SyncMorph, MissingRecordOrGuideTable) {
    EXPECT_EQ(sync_points_insert(nullptr, 0), -1);
    EXPECT_EQ(sync_curve_offset(nullptr, 1), -1);
    // This curve gets no record, so both loads refuse it. Passed as both guides further down, it
    // has no sync table to map a position with either.
    auto* points = capacity_alloc<pt2>(1);
    pcurve_owner bare(pcurve_new(points, 1, 'f'));
    bare->owns_points = 1;
    EXPECT_EQ(sync_curve_load(bare.get()), -1);
    EXPECT_EQ(sync_segment_load(bare.get()), -1);
    pt2 pa{0, 0}, pb{0, 0};
    EXPECT_EQ(sync_points_at(bare.get(), bare.get(), 0, &pa, &pb), -1);
}

TEST(SyncMorph, BendsAreRefinedBelowTheMinimumInterval) {
    // An L-shaped pair: the corner at sync position 10 turns by 90 degrees.
    std::vector<double> pa{0, 20}, pb{0, 20};
    // Both guides are 20 long, but their corners lie at 10 and 8. At offset 0 the morph follows
    // the first guide, so its samples bend at (10, 0).
    profile_curve* a = guide({{0, 0}, {10, 0}, {10, 10}}, pa);
    profile_curve* b = guide({{0, 2}, {8, 2}, {8, 14}}, pb);
    pcurve_owner morph(derived_curve('f', sync_morph_rec{0.0, 0.0, a, b}));
    morph->offset_end = 1.0;
    ASSERT_EQ(sync_curve_load(morph.get()), 0);
    // Steps of 2 over a length of 20 give 11 points by themselves, so more than 11 proves that
    // points were inserted.
    EXPECT_GT(morph->count, 11);  // 0, 2, ... 20 and the refinement
    // Rebuild the sampled path as a point list to ask the turn test where it still turns.
    plist_owner list(plist_new(morph->count, 0));
    for (int i = 0; i < morph->count; ++i) {
        const vec3 p{morph->points[i].x, morph->points[i].y, 0};
        (void)plist_append(list.get(), morph->lengths[i], &p, 0, nullptr, 0);
    }
    int turns = 0;
    for (int h = 1; h + 1 < morph->count; ++h) {
        // A real corner still turns however finely it is sampled. Refinement therefore has to stop
        // by interval length, and any remaining turn must have a step before it that is already
        // below the minimum.
        if (plist_turn_test(list.get(), h - 1, h, h + 1) == 1) {
            ++turns;
            EXPECT_LT(morph->lengths[h] - morph->lengths[h - 1], sync_refine_min + 1e-9) << h;
        }
    }
    // Without this the loop could pass without having checked a single turn.
    EXPECT_GE(turns, 1);
}

// The guides are 3 apart and the record extends each end by 1, so the segment runs from y = -1 to
// y = 4 and is 3 + 2 * 1 = 5 long. Its offset is the sync position, here x. An offset of 4 moves
// it to x = 4; a further 7 would reach 11, past the length 10, and is refused with offset and
// points unchanged.
TEST(SyncSegment, ExtensionLengthensBothEnds) {
    std::vector<double> pa{0, 10}, pb{0, 10};
    profile_curve* a = guide({{0, 0}, {10, 0}}, pa);
    profile_curve* b = guide({{0, 3}, {10, 3}}, pb);
    pcurve_owner seg(derived_curve('r', sync_segment_rec{0.0, 0.0, 0.0, 1.0, a, b}));
    EXPECT_EQ(pcurve_load(seg.get()), 0);
    EXPECT_EQ(seg->end, 5.0);
    EXPECT_EQ(seg->lengths[1], 5.0);
    EXPECT_EQ(seg->points[0].y, -1.0);
    EXPECT_EQ(seg->points[1].y, 4.0);
    EXPECT_EQ(pcurve_offset(seg.get(), 4.0), 0);
    EXPECT_EQ(seg->points[0].x, 4.0);
    EXPECT_EQ(static_cast<sync_segment_rec*>(seg->kind_data)->offset, 4.0);
    EXPECT_EQ(sync_segment_offset(seg.get(), 7.0), -1);  // 11 lies beyond the sync length
    EXPECT_EQ(static_cast<sync_segment_rec*>(seg->kind_data)->offset, 4.0);
    EXPECT_EQ(seg->points[0].x, 4.0);
    EXPECT_EQ(sync_segment_load(seg.get()), 0);
    EXPECT_EQ(seg->points[1].x, 0.0);
}

// Guide points that coincide give no direction to extend along. The extension of 2 is dropped, so
// the length is 0 and not 4.
TEST(SyncSegment, NoExtensionForCoincidentGuidePoints) {
    std::vector<double> pa{0, 10}, pb{0, 10};
    profile_curve* a = guide({{0, 0}, {10, 0}}, pa);
    profile_curve* b = guide({{0, 0}, {10, 0}}, pb);
    pcurve_owner seg(derived_curve('r', sync_segment_rec{0.0, 0.0, 0.0, 2.0, a, b}));
    ASSERT_EQ(sync_segment_load(seg.get()), 0);
    EXPECT_EQ(seg->end, 0.0);
    EXPECT_EQ(seg->points[0].x, seg->points[1].x);
}

// The indices i, j and k name the points before, at and after the possible turn; expected is 1 for
// a turn and 0 otherwise.
struct turn_case {
    const char* name;
    std::vector<vec3> pts;
    int i, j, k;
    int expected;
};
void PrintTo(const turn_case& c, std::ostream* os) { *os << c.name; }

class PlistTurnTest : public ::testing::TestWithParam<turn_case> {};

TEST_P(PlistTurnTest, Turns) {
    plist_owner list(plist_new(8, 0));
    // Every point gets parameter 0, so the answer can come only from the positions.
    for (const vec3& p : GetParam().pts) (void)plist_append(list.get(), 0, &p, 0, nullptr, 0);
    EXPECT_EQ(plist_turn_test(list.get(), GetParam().i, GetParam().j, GetParam().k), GetParam().expected);
}

// The point lies one unit from (1, 0, 0) in direction deg. After a first leg along +x, the path
// therefore turns by exactly deg there.
vec3 at_angle(double deg) {
    const double a = deg * 3.14159265358979323846 / 180.0;
    return {1 + std::cos(a), std::sin(a), 0};
}

// The limit lies above 9 degrees and no higher than 10. ShortVector bends by 90 degrees but its
// first leg is only 0.000001 long, too short to have a direction, so it is no turn. Indices
// outside the three points, 3 or -1, also answer 0 and not an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlistTurnTest,
    ::testing::Values(turn_case{"Straight", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0, 1, 2, 0},
                      turn_case{"NineDegrees", {{0, 0, 0}, {1, 0, 0}, at_angle(9)}, 0, 1, 2, 0},
                      turn_case{"TenDegrees", {{0, 0, 0}, {1, 0, 0}, at_angle(10)}, 0, 1, 2, 1},
                      turn_case{"Reversal", {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, 0, 1, 2, 1},
                      turn_case{"ShortVector", {{0, 0, 0}, {0, 0, 0.000001}, {0, 5, 0}}, 0, 1, 2, 0},
                      turn_case{"PastTheEnd", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 1, 2, 3, 0},
                      turn_case{"BeforeTheStart", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, -1, 0, 1, 0}),
    [](const ::testing::TestParamInfo<turn_case>& param_info) { return std::string(param_info.param.name); });

}  // namespace
