// The bi-contact curve file: a list saved and loaded comes back in reverse order with its
// points, arc lengths and auxiliary values, capacity = count and all flags 1; the file layout
// (header words, zero address words, sizes); and refusals of short and inconsistent files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "cycle/base/cfg_block.h"
#include "models/binio.h"
#include "rest/curves/bicontact.h"
#include "rest/curves/bicontact_file.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

bicontact_point point_at(double s) {
    return {{s, -1.0, 0.5 * s}, {s, 1.0, 0.5 * s + 0.25}, {s + 0.125, 0.0, 2.0 + s}};
}

// A curve of n points with the given auxiliary values, arcs 0, 1.5, 3, ... and a flag array
// whose values must not reach the file.
bicontact_curve* make_file_curve(int n, double aux_a, double aux_b) {
    bicontact_curve* c = bicontact_curve_new(n + 3, 1);
    for (int i = 0; i < n; ++i) {
        c->points[i] = point_at(10.0 * aux_a + i);
        c->arc[i] = 1.5 * i;
        c->flags[i] = static_cast<std::uint8_t>(i % 3);
    }
    c->count = n;
    c->aux_a = aux_a;
    c->aux_b = aux_b;
    return c;
}

void expect_same_points(const bicontact_curve& a, const bicontact_curve& b) {
    ASSERT_EQ(a.count, b.count);
    EXPECT_EQ(a.aux_a, b.aux_a);
    EXPECT_EQ(a.aux_b, b.aux_b);
    for (int i = 0; i < a.count; ++i) {
        EXPECT_EQ(std::memcmp(&a.points[i], &b.points[i], sizeof(bicontact_point)), 0) << i;
        EXPECT_EQ(a.arc[i], b.arc[i]) << i;
    }
}

TEST(BicontactFile, TwoCurvesComeBackReversed) {
    testkit::scratch_dir dir;
    bicontact_list_owner list{make_file_curve(4, 1.0, -2.0)};
    bicontact_curve* second = make_file_curve(2, 3.0, 0.75);
    second->next = list.release();
    list.reset(second);  // file order: second (2 points), then the first (4 points)
    ASSERT_EQ(bicontact_curves_save(list.get(), bicontact_crv_name), 1);
    EXPECT_EQ(std::filesystem::file_size(bicontact_crv_name),
              static_cast<std::uintmax_t>(2 * 48 + 80 * (2 + 4)));

    bicontact_list_owner back{bicontact_curves_load(bicontact_crv_name)};
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->next, nullptr);
    EXPECT_EQ(back->next->next, nullptr);
    expect_same_points(*back, *list->next);  // the last written comes first
    expect_same_points(*back->next, *list);
    for (const bicontact_curve* c = back.get(); c != nullptr; c = c->next) {
        EXPECT_EQ(c->capacity, c->count);
        ASSERT_NE(c->flags, nullptr);
        for (int i = 0; i < c->count; ++i) EXPECT_EQ(c->flags[i], 1) << i;
    }
}

TEST(BicontactFile, HeaderWordsAndZeroAddresses) {
    testkit::scratch_dir dir;
    bicontact_curve_owner c{make_file_curve(1, 0.5, 0.25)};
    ASSERT_EQ(bicontact_curves_save(c.get(), "one.crv"), 1);
    const std::string bytes = testkit::read_file("one.crv");
    ASSERT_EQ(bytes.size(), 48u + 72u + 8u);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    EXPECT_EQ(binio_get_i32(b), 1);
    EXPECT_EQ(binio_get_i32(b + 4), c->capacity);
    EXPECT_EQ(binio_get_f64(b + 8), 0.5);
    EXPECT_EQ(binio_get_f64(b + 16), 0.25);
    for (int k = 24; k < 48; ++k) EXPECT_EQ(b[k], 0) << k;
    const bicontact_point p = point_at(5.0);
    EXPECT_EQ(binio_get_f64(b + 48), p.first.x);       // contact 1 first
    EXPECT_EQ(binio_get_f64(b + 48 + 24), p.second.x);  // then contact 2
    EXPECT_EQ(binio_get_f64(b + 48 + 48 + 16), p.centre.z);
    EXPECT_EQ(binio_get_f64(b + 48 + 72), 0.0);  // the arc length
}

TEST(BicontactFile, TrailingPartOfAHeaderEndsReadingNormally) {
    testkit::scratch_dir dir;
    bicontact_curve_owner c{make_file_curve(3, 1.0, 1.0)};
    ASSERT_EQ(bicontact_curves_save(c.get(), "a.crv"), 1);
    testkit::write_file("a.crv", testkit::read_file("a.crv") + std::string(47, '\0'));
    bicontact_list_owner back{bicontact_curves_load("a.crv")};
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->next, nullptr);
    expect_same_points(*back, *c);
}

// Files that must give null: each is a good one-curve file (3 points) changed.
struct bad_case {
    const char* name;
    int cut;            // bytes cut from the end
    int count_written;  // replaces the count word when not 0
};

class BicontactFileBad : public ::testing::TestWithParam<bad_case> {};

TEST_P(BicontactFileBad, RefusedWithNull) {
    const bad_case& bc = GetParam();
    testkit::scratch_dir dir;
    bicontact_curve_owner c{make_file_curve(3, 1.0, 1.0)};
    ASSERT_EQ(bicontact_curves_save(c.get(), "b.crv"), 1);
    std::string bytes = testkit::read_file("b.crv");
    bytes.resize(bytes.size() - static_cast<std::size_t>(bc.cut));
    if (bc.count_written != 0) {
        binio_put_i32(reinterpret_cast<unsigned char*>(bytes.data()), bc.count_written);
    }
    testkit::write_file("b.crv", bytes);
    EXPECT_EQ(bicontact_curves_load("b.crv"), nullptr) << bc.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BicontactFileBad,
    ::testing::Values(bad_case{"arc lengths cut short", 4, 0},
                      bad_case{"points cut short", 3 * 8 + 10, 0},
                      bad_case{"negative count", 0, -1},
                      bad_case{"count beyond the file", 0, 4},
                      bad_case{"huge count", 0, 0x7fffffff}),
    [](const auto& p) {
        std::string n = p.param.name;
        for (char& ch : n) {
            if (ch == ' ') ch = '_';
        }
        return n;
    });

TEST(BicontactFile, NullListMissingFileAndUnwritablePath) {
    testkit::scratch_dir dir;
    EXPECT_EQ(bicontact_curves_save(nullptr, "x.crv"), -1);
    EXPECT_FALSE(std::filesystem::exists("x.crv"));
    bicontact_curve_owner c{make_file_curve(2, 0.0, 0.0)};
    EXPECT_EQ(bicontact_curves_save(c.get(), "no/such/dir/x.crv"), -1);
    EXPECT_EQ(bicontact_curves_load("missing.crv"), nullptr);
    testkit::write_file("empty.crv", "");
    EXPECT_EQ(bicontact_curves_load("empty.crv"), nullptr);  // no curve in it
}

// The save after tracing: only with *REDO_CFG, into *TMP_DIR (a trailing separator of either
// kind is replaced), and a list that cannot be written gives -1 without a file.
TEST(BicontactFile, SaveAfterTracingFollowsRedoCfgAndTmpDir) {
    testkit::scratch_dir dir;
    std::filesystem::create_directory("t");
    const cfg_block_record saved = g_cfg_block;
    bicontact_list_owner list{make_file_curve(3, 1.0, 2.0)};
    list->next = make_file_curve(2, 3.0, 4.0);
    struct row {
        const char* name;
        std::int16_t redo;
        const char* tmp_dir;
        bool with_list;
        int result;
        const char* file;  // expected file, or null for none
    };
    const row rows[] = {
        {"redo off", 0, "t", true, 0, nullptr},
        {"redo on", 1, "t", true, 1, "t/tmp.crv"},
        {"backslash", 1, "t\\", true, 1, "t/tmp.crv"},
        {"no list", 1, "t", false, -1, nullptr},
        {"no such dir", 1, "none", true, -1, nullptr},
    };
    for (const row& c : rows) {
        std::filesystem::remove("t/tmp.crv");
        g_cfg_block.redo_cfg = c.redo;
        std::snprintf(g_cfg_block.tmp_dir.data(), g_cfg_block.tmp_dir.size(), "%s", c.tmp_dir);
        EXPECT_EQ(rest_curves_save_tmp(c.with_list ? list.get() : nullptr), c.result) << c.name;
        EXPECT_EQ(std::filesystem::exists("t/tmp.crv"), c.file != nullptr) << c.name;
        if (c.file == nullptr) continue;
        bicontact_list_owner back{bicontact_curves_load(c.file)};
        ASSERT_NE(back, nullptr) << c.name;
        ASSERT_NE(back->next, nullptr) << c.name;
        expect_same_points(*back, *list->next);
        expect_same_points(*back->next, *list);
    }
    g_cfg_block = saved;
}

}  // namespace
}  // namespace tarnwick
