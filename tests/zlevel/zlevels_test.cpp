// Z-level lists: merging within the tolerance, the constant-step fill with its documented
// results, the skipped last level, growth, lookup and removal, and the binary save and load
// with truncated and corrupt files.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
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

// The window keeps exactly the levels the whole fill makes between its bounds, at the same
// heights bit for bit (a step of 0.3 does not divide the range evenly in doubles), whatever
// the unit scale of the range; an existing level still moves the step below it.
TEST(Zlevels, FillWithinAWindowKeepsTheWholeFillsLevelsThere) {
    for (const double scale : {1.0, 25.4, 320.0, 1000.0}) {
        const double top = 1000.0 * scale, bottom = -1000.0 * scale, step = 0.3 * scale;
        const double high = 7.3 * scale, low = -2.9 * scale;
        for (const bool existing : {false, true}) {
            zlevels_owner whole{zlevels_new(100, top, bottom)};
            zlevels_owner window{zlevels_new(100, top, bottom)};
            if (existing) {
                ASSERT_EQ(zlevels_insert_raw(whole.get(), 1.05 * scale, 0.0, 1), 1);
                ASSERT_EQ(zlevels_insert_raw(window.get(), 1.05 * scale, 0.0, 1), 1);
            }
            ASSERT_EQ(zlevels_fill_step(whole.get(), step), 1);
            ASSERT_EQ(zlevels_fill_step_within(window.get(), step, high, low), 1);
            std::vector<double> inside;
            for (const double z : levels_of(whole.get())) {
                if (z - zlevels_merge_tolerance() <= high && z >= low) inside.push_back(z);
            }
            EXPECT_EQ(levels_of(window.get()), inside) << scale << " " << existing;
            EXPECT_GE(inside.size(), 33u);
        }
    }
}

// The skipped last level of a finishing pass is the bottom one: a window above the bottom
// keeps its lowest level.
TEST(Zlevels, FillWithinAWindowAboveTheBottomKeepsItsLowestLevel) {
    zfin_settings& s = *zfin_settings_get();
    s.finish_pass = 2;
    s.skip_last_plane = 1;
    zlevels_owner list{zlevels_new(10, 10.0, 0.0)};
    ASSERT_EQ(zlevels_fill_step_within(list.get(), 2.0, 7.0, 3.0), 1);
    expect_levels(list.get(), {6.001, 4.001});
    zlevels_owner to_bottom{zlevels_new(10, 10.0, 0.0)};
    ASSERT_EQ(zlevels_fill_step_within(to_bottom.get(), 2.0, 7.0, -1.0), 1);
    expect_levels(to_bottom.get(), {6.001, 4.001, 2.001});
    s.skip_last_plane = 0;
    s.finish_pass = 1;
}

// Fills that never ended: far above the window the levels are passed over in one jump (here
// 1e12 steps), and a step below the spacing of doubles at the height fails instead of
// standing still; so does a window of more than zlevels_fill_max levels, before it begins.
TEST(Zlevels, FillEndsForRangesOfAnySize) {
    zlevels_owner far{zlevels_new(10, 1e12, -1e12)};
    ASSERT_EQ(zlevels_fill_step_within(far.get(), 1.0, 5.5, 0.5), 1);
    expect_levels(far.get(), {5.001, 4.001, 3.001, 2.001, 1.001});
    zlevels_owner coarse{zlevels_new(10, 1e17, 1e16)};
    EXPECT_EQ(zlevels_fill_step(coarse.get(), 0.5), -1);
    zlevels_owner many{zlevels_new(10, 1e7, -1e7)};
    EXPECT_EQ(zlevels_fill_step(many.get(), 0.01), -1);
    EXPECT_EQ(many->count, 0);
    EXPECT_EQ(zlevels_fill_step_within(many.get(), 0.01, 100.0, 0.0), 1);
    EXPECT_NEAR(many->count, 10000, 1);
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

// The constant-step fill as it reads: every step looks the list up from its first level. The
// oracle for the fill that starts its lookups at the levels known to lie above.
int zlevels_fill_oracle(zlevels* list, double step, bool raw) {
    double b = list->top - step;
    const auto insert = [&](double z) {
        return raw ? zlevels_insert_raw(list, z, zlevels_step_min, 0) : zlevels_insert(list, z, zlevels_step_min, 0);
    };
    for (;;) {
        if (b < list->bottom) b = list->bottom;
        if (std::fabs(b - list->bottom) < zlevels_step_min) {
            if (insert(b) < 0) return -1;
            break;
        }
        const int k = zlevels_find_below(list, b);
        if (k >= 0 && step - zlevels_step_min >= list->z[k] - b) {
            b = list->z[k] - step;
            continue;
        }
        if (insert(b) < 0) return -1;
        b -= step;
    }
    return 1;
}

TEST(Zlevels, FillStepGivesTheLevelsOfStepByStepLookups) {
    std::mt19937 rng(3u);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A short range for the smallest steps.
        const double bottom = -5.0 * u(rng), top = bottom + (round % 3 == 1 ? 0.2 : 5.0) + 10.0 * u(rng) * (round % 3 != 1);
        zlevels_owner fast{zlevels_new(4, top, bottom)};
        zlevels_owner plain{zlevels_new(4, top, bottom)};
        // Levels there already: mostly descending, some out of order, some a hair apart or
        // exactly a step below the top, and now and then no number.
        const int given = round % 40;
        for (int k = 0; k < given; ++k) {
            double z = bottom + (top - bottom) * u(rng);
            if (k % 7 == 3) z = top - 0.25 * (1 + k % 3);
            if (k % 11 == 5) z = fast->count > 0 ? fast->z[fast->count - 1] - 0.0004 : z;
            for (zlevels* l : {fast.get(), plain.get()}) (void)zlevels_insert_raw(l, z, 0.0, 1);
        }
        // A level a hair above the bottom, where the fill ends with a merge.
        if (round % 5 == 2) {
            for (zlevels* l : {fast.get(), plain.get()}) (void)zlevels_insert_raw(l, bottom + 0.0008, 0.0, 2);
        }
        if (round % 17 == 9) {
            for (zlevels* l : {fast.get(), plain.get()}) l->z[l->count / 2] = std::nan("");
        }
        if (round % 13 == 4) {
            for (zlevels* l : {fast.get(), plain.get()}) {
                if (l->count > 3) std::swap(l->z[1], l->z[l->count - 2]);
            }
        }
        // Steps a little above the smallest, so that b comes within the merge distance of a
        // level above it, then steps of all sizes.
        const double step = round % 3 == 0 ? 0.25 : (round % 3 == 1 ? 0.0011 + 0.002 * u(rng) : 0.001 + 2.0 * u(rng));
        const bool raw = round % 2 == 1;
        ASSERT_EQ(raw ? zlevels_fill_step_raw(fast.get(), step) : zlevels_fill_step(fast.get(), step),
                  zlevels_fill_oracle(plain.get(), step, raw));
        ASSERT_EQ(fast->count, plain->count);
        for (int i = 0; i < fast->count; ++i) {
            const bool both_nan = std::isnan(fast->z[i]) && std::isnan(plain->z[i]);
            ASSERT_TRUE(both_nan || fast->z[i] == plain->z[i]) << "level " << i;
            ASSERT_EQ(fast->tag[i], plain->tag[i]) << "level " << i;
        }
    }
}

}  // namespace
}  // namespace tarnwick
