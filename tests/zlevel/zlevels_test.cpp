// Z-level lists: merging within the tolerance, the constant-step fill with its documented
// results, the skipped last level, growth, lookup and removal, and the binary save and load
// with truncated and corrupt files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cycle/base/alloc_fault.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/zfin_settings.h"
#include "testkit/testkit.h"
#include "zlevel/exchange/zlevels.h"

namespace tarnwick {
namespace {

std::vector<double> levels_of(const zlevels* list) {
    return std::vector<double>(list->z, list->z + list->count);
}

void expect_levels(const zlevels* list, const std::vector<double>& expected) {
    ASSERT_EQ(list->count, static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(list->z[i], expected[i], 1e-12) << i;
}

TEST(Zlevels, MergeToleranceIsFineWhileThePrecisionIsUnrecorded) {
    EXPECT_EQ(zfin_precision(), -1.0);
    EXPECT_EQ(zlevels_merge_tolerance(), 0.001);
    const double saved = comp_scale;
    comp_scale = 10.0;
    zfin_precision_set(0.002);
    EXPECT_EQ(zlevels_merge_tolerance(), 0.005);
    zfin_precision_set(-1.0);
    comp_scale = saved;
}

TEST(Zlevels, InsertMergesWithinTheTolerance) {
    zlevels_owner list{zlevels_new(10, 10.0, 0.0)};
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(zlevels_insert_raw(list.get(), 5.0005, 0.0, 0), 1);
    // 5.0 lies within 0.001 + 0.001 of 5.0005 and below it: merged, nothing changes.
    EXPECT_EQ(zlevels_insert(list.get(), 5.0, 0.001, 3), 0);
    expect_levels(list.get(), {5.0005});
    // A higher z within the tolerance replaces the level by z + 0.001.
    EXPECT_EQ(zlevels_insert(list.get(), 5.001, 0.001, 3), 0);
    expect_levels(list.get(), {5.002});
    EXPECT_EQ(list->tag[0], 0);
    // Stored values are raised by the merge tolerance; order stays descending.
    EXPECT_EQ(zlevels_insert(list.get(), 7.0, 0.001, 2), 1);
    EXPECT_EQ(zlevels_insert(list.get(), 1.0, 0.001, 1), 1);
    expect_levels(list.get(), {7.001, 5.002, 1.001});
    EXPECT_EQ(list->tag[0], 2);
    EXPECT_EQ(list->tag[2], 1);
    // Top and bottom are admitted, beyond them not.
    EXPECT_EQ(zlevels_insert_raw(list.get(), 10.0, 0.001, 0), 1);
    EXPECT_EQ(zlevels_insert_raw(list.get(), 0.0, 0.001, 0), 1);
    EXPECT_EQ(zlevels_insert(list.get(), 10.0001, 0.001, 0), 0);
    EXPECT_EQ(zlevels_insert(list.get(), -0.0001, 0.001, 0), 0);
    EXPECT_EQ(zlevels_insert(nullptr, 1.0, 0.001, 0), -1);
}

TEST(Zlevels, FillStepGivesLevelsRaisedByTheMergeTolerance) {
    zlevels_owner list{zlevels_new(10, 10.0, 0.0)};
    ASSERT_EQ(zlevels_fill_step(list.get(), 2.0), 1);
    expect_levels(list.get(), {8.001, 6.001, 4.001, 2.001, 0.001});
    for (int i = 0; i < list->count; ++i) EXPECT_EQ(list->tag[i], 0);

    zlevels_owner raw{zlevels_new(10, 10.0, 0.0)};
    ASSERT_EQ(zlevels_fill_step_raw(raw.get(), 2.0), 1);
    expect_levels(raw.get(), {8.0, 6.0, 4.0, 2.0, 0.0});
}

TEST(Zlevels, FillStepSkipsTheLastLevelOfAFinishingPass) {
    zfin_settings& s = *zfin_settings_get();
    s.finish_pass = 2;
    s.skip_last_plane = 1;
    zlevels_owner list{zlevels_new(10, 10.0, 0.0)};
    ASSERT_EQ(zlevels_fill_step(list.get(), 2.0), 1);
    expect_levels(list.get(), {8.001, 6.001, 4.001, 2.001});
    s.skip_last_plane = 0;
    zlevels_owner kept{zlevels_new(10, 10.0, 0.0)};
    ASSERT_EQ(zlevels_fill_step(kept.get(), 2.0), 1);
    EXPECT_EQ(kept->count, 5);
    s.finish_pass = 1;
}

TEST(Zlevels, FillStepContinuesBelowAnExistingLevel) {
    zlevels_owner list{zlevels_new(10, 10.0, 0.0)};
    ASSERT_EQ(zlevels_insert_raw(list.get(), 9.0, 0.0, 5), 1);
    ASSERT_EQ(zlevels_fill_step(list.get(), 2.0), 1);
    expect_levels(list.get(), {9.0, 7.001, 5.001, 3.001, 1.001, 0.001});
    EXPECT_EQ(list->tag[0], 5);
}

TEST(Zlevels, FillStepRefusesStepsThatNeverReachTheBottom) {
    zlevels_owner list{zlevels_new(10, 10.0, 0.0)};
    EXPECT_EQ(zlevels_fill_step(list.get(), 0.0009), -1);
    EXPECT_EQ(zlevels_fill_step(list.get(), -0.0009), -1);
    EXPECT_EQ(zlevels_fill_step(list.get(), -2.0), -1);
    EXPECT_EQ(zlevels_fill_step(list.get(), NAN), -1);
    EXPECT_EQ(zlevels_fill_step(list.get(), INFINITY), -1);
    EXPECT_EQ(zlevels_fill_step(nullptr, 2.0), -1);
    zlevels_owner open{zlevels_new(10, INFINITY, 0.0)};
    EXPECT_EQ(zlevels_fill_step(open.get(), 2.0), -1);
    EXPECT_EQ(list->count, 0);
}

TEST(Zlevels, TheHundredAndFirstInsertionGrowsTo200) {
    zlevels_owner list{zlevels_new(100, 1000.0, 0.0)};
    for (int i = 0; i < 100; ++i) ASSERT_EQ(zlevels_insert(list.get(), 900.0 - i, 0.001, 0), 1);
    EXPECT_EQ(list->capacity, 100);
    ASSERT_EQ(zlevels_insert(list.get(), 950.0, 0.001, 0), 1);
    EXPECT_EQ(list->capacity, 200);
    EXPECT_EQ(list->count, 101);
    EXPECT_NEAR(list->z[0], 950.001, 1e-12);
    EXPECT_NEAR(list->z[100], 801.001, 1e-12);
}

TEST(Zlevels, FailedGrowthLeavesTheListAsItWas) {
    zlevels_owner list{zlevels_new(1, 10.0, 0.0)};
    ASSERT_EQ(zlevels_insert(list.get(), 5.0, 0.001, 0), 1);
    for (int which : {1, 2}) {  // the z array's growth fails, then the tag array's
        alloc_fault_arm(which);
        EXPECT_EQ(zlevels_insert(list.get(), 3.0, 0.001, 0), -1);
        alloc_fault_arm(0);
        expect_levels(list.get(), {5.001});
        EXPECT_EQ(list->capacity, 1);
    }
    EXPECT_EQ(zlevels_insert(list.get(), 3.0, 0.001, 0), 1);
    expect_levels(list.get(), {5.001, 3.001});
}

TEST(Zlevels, FindBelowRemoveAndHasNear) {
    zlevels_owner list{zlevels_new(10, 10.0, 0.0)};
    for (double z : {8.0, 6.0, 4.0}) ASSERT_EQ(zlevels_insert_raw(list.get(), z, 0.0, 0), 1);
    EXPECT_EQ(zlevels_find_below(list.get(), 5.0), 1);
    EXPECT_EQ(zlevels_find_below(list.get(), 6.0), 0);
    EXPECT_EQ(zlevels_find_below(list.get(), 9.0), -1);
    EXPECT_EQ(zlevels_find_below(list.get(), 1.0), 2);
    EXPECT_EQ(zlevels_find_below(nullptr, 1.0), -1);
    EXPECT_EQ(zlevels_has_near(list.get(), 6.0015, 0.001), 1);
    EXPECT_EQ(zlevels_has_near(list.get(), 6.0025, 0.001), 0);
    EXPECT_EQ(zlevels_has_near(nullptr, 6.0, 1.0), 0);
    zlevels_remove(list.get(), 3);
    zlevels_remove(list.get(), -1);
    EXPECT_EQ(list->count, 3);
    zlevels_remove(list.get(), 0);
    expect_levels(list.get(), {6.0, 4.0});
}

TEST(ZlevelsFile, SaveAndLoadRoundTrip) {
    testkit::scratch_dir dir;
    zlevels_owner list{zlevels_new(50, 12.0, -3.0)};
    for (double z : {11.0, 7.5, -2.0}) ASSERT_EQ(zlevels_insert_raw(list.get(), z, 0.0, 4), 1);
    list->tag[1] = -7;
    ASSERT_EQ(zlevels_save(list.get(), "l.bin"), 1);
    EXPECT_EQ(testkit::read_file("l.bin").size(), 20u + 3u * 10u);
    zlevels_owner back{zlevels_load("l.bin")};
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->capacity, 3);
    EXPECT_EQ(back->top, 12.0);
    EXPECT_EQ(back->bottom, -3.0);
    EXPECT_EQ(levels_of(back.get()), levels_of(list.get()));
    EXPECT_EQ(back->tag[1], -7);
    EXPECT_EQ(back->tag[2], 4);

    ASSERT_EQ(zlevels_save(nullptr, "empty.bin"), 1);
    EXPECT_TRUE(testkit::read_file("empty.bin").empty());
    EXPECT_EQ(zlevels_load("empty.bin"), nullptr);
    EXPECT_EQ(zlevels_save(list.get(), nullptr), -1);
    EXPECT_EQ(zlevels_save(list.get(), "no/dir/l.bin"), -1);
    EXPECT_EQ(zlevels_load(nullptr), nullptr);
    EXPECT_EQ(zlevels_load("missing.bin"), nullptr);
}

TEST(ZlevelsFile, TruncatedOrCorruptFilesLoadNothing) {
    testkit::scratch_dir dir;
    zlevels_owner list{zlevels_new(5, 10.0, 0.0)};
    ASSERT_EQ(zlevels_fill_step(list.get(), 2.0), 1);
    ASSERT_EQ(zlevels_save(list.get(), "l.bin"), 1);
    const std::string whole = testkit::read_file("l.bin");
    for (std::size_t cut : {std::size_t{3}, std::size_t{19}, std::size_t{25}, whole.size() - 1}) {
        testkit::write_file("cut.bin", whole.substr(0, cut));
        EXPECT_EQ(zlevels_load("cut.bin"), nullptr) << cut;
    }
    for (std::int32_t count : {-1, 6, 0x7fffffff}) {
        std::string bad = whole;
        for (int i = 0; i < 4; ++i)
            bad[static_cast<std::size_t>(i)] = static_cast<char>((count >> (8 * i)) & 0xff);
        testkit::write_file("bad.bin", bad);
        EXPECT_EQ(zlevels_load("bad.bin"), nullptr) << count;
    }
}

}  // namespace
}  // namespace tarnwick
