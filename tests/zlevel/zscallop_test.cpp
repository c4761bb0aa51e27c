// Scallop step-down: the step at a wall point for ball and torus against the chord formula,
// the smallest step of a level, the flat level that gives none, the insertion below a level
// with *ZUST_MIN and tags, and the stored ".zpa" file named after *APT.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "contact/raster.h"
#include "cycle/base/zfin_settings.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"
#include "zlevel/exchange/zlevels.h"
#include "zlevel/exchange/zpath_list.h"
#include "zlevel/finish/zscallop.h"

namespace tarnwick {
namespace {

tool_shape torus(double r, double c) { return tool_shape{3, r, c, 0, 0, 0, 0, 0, 0}; }

struct point_case {
    const char* name;
    tool_shape tool;
    double p[3], c[3];
    int result;
    double step;  // expected when result is 1
};

TEST(ScallopStep, AtPointFollowsTheChordOfTheCuttingCircle) {
    const double w5 = cut_chord_width(5.0, 0.1);
    const double w1 = cut_chord_width(1.0, 0.1);
    const double s45 = std::sqrt(0.5);
    const point_case cases[] = {
        // Vertical wall: all of |Q - C| is horizontal, the step is the chord.
        {"ball wall", testkit::ball_tool(5.0), {0, 0, 0}, {5, 0, 0}, 1, w5},
        // 45-degree wall: the step shrinks by cos 45.
        {"ball 45", testkit::ball_tool(5.0), {0, 0, 0}, {5 * s45, 0, -5 * s45}, 1, s45 * w5},
        // Flat floor right below the centre: no horizontal share, step 0.
        {"ball floor", testkit::ball_tool(5.0), {0, 0, 0}, {0, 0, -5}, 1, 0.0},
        // Torus: the ring point towards C is the centre, r the corner radius.
        {"torus wall", torus(5.0, 1.0), {0, 0, 0}, {5, 0, 0}, 1, w1},
        {"torus 45", torus(5.0, 1.0), {0, 0, 0}, {4 + s45, 0, -s45}, 1, s45 * w1},
        {"flat tool", tool_shape{2, 5.0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, {5, 0, 0}, -1, 0},
        {"zero distance", testkit::ball_tool(5.0), {1, 1, 1}, {1, 1, 1}, -1, 0},
    };
    for (const auto& k : cases) {
        double step = -7.0;
        EXPECT_EQ(scallop_step_at_point(0.1, &step, &k.tool, k.p, k.c), k.result) << k.name;
        if (k.result == 1) { EXPECT_NEAR(step, k.step, 1e-12) << k.name; }
    }
}

// A square level contour of side 2a around the origin at z with the given contact points.
zpath_list* level_with(double z, const float contact[4][3], const int refs[4]) {
    zpath_list* list = zpath_list_new(2);
    zPath* zp = zpath_new(8);
    const float xy[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    zp->z = z;
    for (int i = 0; i < 4; ++i) (void)zpath_add_point(zp, xy[i][0], xy[i][1], contact[i], refs[i], 0);
    (void)zpath_list_append_copy(list, zp);
    zpath_free(zp);
    return list;
}

TEST(ScallopStep, LevelTakesTheSmallestPositiveStepAndSkipsFreePoints) {
    const tool_shape t = testkit::ball_tool(1.0);
    const double s45 = std::sqrt(0.5);
    // Point 0 touches a vertical wall, point 1 a 45-degree wall, point 2 the floor right below
    // (step 0: ignored), point 3 has no model contact (ignored whatever its contact).
    const float contact[4][3] = {{-2, -1, 5}, {1 + static_cast<float>(s45), -1, 5 - static_cast<float>(s45)}, {1, 1, 4}, {-1, 5, 5}};
    const int refs[4] = {3, 4, 5, zpath_ref_free};
    zpath_list_owner list{level_with(5.0, contact, refs)};
    double step = 0;
    ASSERT_EQ(scallop_step_of_level(list.get(), &t, 0.1, &step), 1);
    EXPECT_NEAR(step, s45 * cut_chord_width(1.0, 0.1), 1e-6);
}

TEST(ScallopStep, AllFlatLevelGivesNoStepAndLeavesTheListAlone) {
    const tool_shape t = testkit::ball_tool(1.0);
    const float contact[4][3] = {{-1, -1, 4}, {1, -1, 4}, {1, 1, 4}, {-1, 1, 4}};
    const int refs[4] = {0, 1, 2, 3};
    zpath_list_owner list{level_with(5.0, contact, refs)};
    double step = 3.0;
    EXPECT_EQ(scallop_step_of_level(list.get(), &t, 0.1, &step), -1);
    EXPECT_EQ(step, 0.0);
    EXPECT_EQ(scallop_step_of_level(nullptr, &t, 0.1, &step), -1);
}

zlevels* scallop_levels(std::initializer_list<double> zs, std::initializer_list<int> tags) {
    zlevels* l = zlevels_new(20, 100.0, 0.0);
    auto t = tags.begin();
    for (double z : zs) (void)zlevels_insert_raw(l, z, 0.0, static_cast<std::int16_t>(*t++));
    return l;
}

std::vector<double> zs(const zlevels* l) { return {l->z, l->z + l->count}; }

TEST(ScallopInsert, InsertsTheStepAndRemovesUntaggedLevelsBetween) {
    const double t = zlevels_merge_tolerance();
    struct insert_case {
        const char* name;
        std::initializer_list<double> z;
        std::initializer_list<int> tags;
        int i;
        double a, b;
        std::vector<double> expected;
    };
    const insert_case cases[] = {
        // Step 3 from 10: the new level at 7 + t (stored + t); 9, 8.5, 8 go, 5 and 1 stay.
        {"three removed", {10, 9, 8.5, 8, 5, 1}, {0, 0, 0, 0, 0, 0}, 0, 3.0, 0.1,
         {10, 7 + 2 * t, 5, 1}},
        // A tagged level in between stays.
        {"tagged kept", {10, 9, 8.5, 8, 5, 1}, {0, 0, 1, 0, 0, 0}, 0, 3.0, 0.1,
         {10, 8.5, 7 + 2 * t, 5, 1}},
        // A step below *ZUST_MIN is replaced by it.
        {"zust min", {10, 9.95, 9.9, 5}, {0, 0, 0, 0}, 0, 0.01, 0.5, {10, 9.5 + 2 * t, 5}},
        // At a tagged level *ZUST_MIN is taken even when the step is larger.
        {"tagged level", {10, 9, 5}, {1, 0, 0}, 0, 3.0, 0.5, {10, 9.5 + 2 * t, 9, 5}},
        // The scan stops at the first level at or below the new one.
        {"stops", {10, 6, 5}, {0, 0, 0}, 0, 3.0, 0.1, {10, 7 + 2 * t, 6, 5}},
        // Below the list's bottom nothing is inserted; the last level is never removed.
        {"below bottom", {2, 1}, {0, 0}, 0, 5.0, 0.1, {2, 1}},
    };
    for (const auto& k : cases) {
        zlevels_owner l{scallop_levels(k.z, k.tags)};
        EXPECT_EQ(zlevels_insert_below(l.get(), k.i, k.a, k.b), 1) << k.name;
        const auto got = zs(l.get());
        ASSERT_EQ(got.size(), k.expected.size()) << k.name;
        for (std::size_t j = 0; j < got.size(); ++j) EXPECT_NEAR(got[j], k.expected[j], 1e-9) << k.name << j;
    }
    zlevels_owner empty{zlevels_new(4, 10, 0)};
    EXPECT_EQ(zlevels_insert_below(empty.get(), 0, 1, 1), -1);
    EXPECT_EQ(zlevels_insert_below(nullptr, 0, 1, 1), -1);
}

TEST(ZpaStoredFile, NameReplacesTheExtensionInTheDirectory) {
    struct name_case {
        const char* apt;
        const char* dir;
        const char* expected;  // null: refused
    };
    const name_case cases[] = {
        {"part.apt", "c:/zopt", "c:/zopt/part.zpa"},
        {"out/job.apt", "zdir/", "zdir/job.zpa"},
        {"d:\\w\\job.apt", "z", "z/job.zpa"},
        {"noext", "z/", "z/noext.zpa"},
        {"a.b", "z/", "z/a.zpa"},
        {"out/", "z/", nullptr},
        {"", "z/", nullptr},
    };
    for (const auto& k : cases) {
        char out[64];
        const bool ok = zpa_file_name(k.apt, k.dir, out, sizeof out);
        EXPECT_EQ(ok, k.expected != nullptr) << k.apt;
        if (ok && k.expected) { EXPECT_STREQ(out, k.expected) << k.apt; }
    }
    char tiny[8];
    EXPECT_FALSE(zpa_file_name("longname.apt", "dir/", tiny, sizeof tiny));
}

TEST(ZpaStoredFile, RoundTripThroughTheStoredFile) {
    testkit::scratch_dir dir;
    zfin_settings& s = *zfin_settings_get();
    const auto saved_apt = s.apt;
    const auto saved_dir = s.zopz_path;
    std::snprintf(s.apt.data(), s.apt.size(), "%s", "");
    EXPECT_EQ(zpa_file_remove(), -1);
    EXPECT_EQ(zpa_file_write_list("work.zpa"), -1);  // no stored path: nothing is copied
    std::snprintf(s.apt.data(), s.apt.size(), "%s", "out/job.apt");
    std::snprintf(s.zopz_path.data(), s.zopz_path.size(), "%s", ".");
    {
        std::FILE* f = std::fopen("job.zpa", "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("stale", f);
        std::fclose(f);
    }
    ASSERT_EQ(zpa_file_remove(), 1);
    EXPECT_STREQ(zpa_file_path(), "./job.zpa");
    EXPECT_EQ(std::fopen("job.zpa", "rb"), nullptr);  // the stale file is gone
    const float contact[4][3] = {{-2, -1, 5}, {2, -1, 5}, {2, 1, 5}, {-2, 1, 5}};
    const int refs[4] = {0, 1, 2, 3};
    zpath_list_owner one{level_with(5.0, contact, refs)};
    zpath_list_owner two{level_with(3.0, contact, refs)};
    ASSERT_EQ(zpa_file_append_zpath(&one->items[0]), 1);
    ASSERT_EQ(zpa_file_append_zpath(&two->items[0]), 1);
    ASSERT_EQ(zpath_append_binary("work.zpa", &one->items[0]), 1);  // emptied before the copy
    ASSERT_EQ(zpa_file_write_list("work.zpa"), 1);
    zpath_list_owner back{zpath_list_read_file("work.zpa")};
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->count, 2);
    EXPECT_EQ(back->items[0].z, 5.0);
    EXPECT_EQ(back->items[1].z, 3.0);
    EXPECT_EQ(back->items[1].count, 4);
    s.apt = saved_apt;
    s.zopz_path = saved_dir;
}

}  // namespace
}  // namespace tarnwick
