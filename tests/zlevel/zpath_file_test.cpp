// The level contour work file: record size, the exact round trip of every header field and
// point, capacity on reading, files cut inside a header or inside the arrays, counts that the
// file cannot hold, duplicate removal with its log line, and the boundary-text dump.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "cycle/base/error.h"
#include "testkit/geom_kit.h"
#include "testkit/testkit.h"
#include "zlevel/exchange/zpath_list.h"

namespace tarnwick {
namespace {

// A contour of n points on a circle-like polygon with distinct contact data per point.
zpath_owner polygon(int n, double z, double scale = 1.0, std::int32_t capacity = 0) {
    // Without an explicit capacity the contour gets room for just its n points; a larger one
    // leaves spare room, so a test can tell capacity from count. The table below has seven points,
    // so n must not exceed 7.
    zpath_owner zp{zpath_new(capacity > 0 ? capacity : n)};
    zp->z = z;
    zp->closed = 1;
    const double pts[][2] = {{0, 0}, {10, 0}, {12, 5}, {10, 10}, {0, 10}, {-2, 5}, {-1, 2}};
    for (int i = 0; i < n; ++i) {
        const float c[3] = {static_cast<float>(i) + 0.5f, -static_cast<float>(i), static_cast<float>(z)};
        // Even points get ref i and kind 1, odd ones ref -1 and kind -3. Neighbours therefore
        // differ in every array, and data shifted by one point shows up in a byte comparison.
        EXPECT_EQ(zpath_add_point(zp.get(), static_cast<float>(pts[i][0] * scale),
                                  static_cast<float>(pts[i][1] * scale), c, i % 2 == 0 ? i : -1,
                                  i % 2 == 0 ? 1 : -3),
                  1);
    }
    // The orientation must be set before the area, because zpath_area gives 0 while the
    // orientation is 0. It also gives 0 for an open contour, so closed is set above.
    zp->orientation = zpath_orientation(zp.get());
    zp->area = zpath_area(zp.get());
    zp->material_inside = 0;
    zp->depth = 0;
    return zp;
}

std::string bytes_of(const char* name) { return testkit::read_file(name); }

// Values are compared for exact equality because the file has to return every bit. Capacity is
// left out: the reader derives it from the stored count, so it may differ from the original.
void expect_same(const zPath& a, const zPath& b) {
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.min_x, b.min_x);
    EXPECT_EQ(a.max_y, b.max_y);
    EXPECT_EQ(a.entry_x, b.entry_x);
    EXPECT_EQ(a.inner_y, b.inner_y);
    EXPECT_EQ(a.z, b.z);
    EXPECT_EQ(a.area, b.area);
    EXPECT_EQ(a.closed, b.closed);
    EXPECT_EQ(a.orientation, b.orientation);
    EXPECT_EQ(a.material_inside, b.material_inside);
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(a.entry_index, b.entry_index);
    EXPECT_EQ(a.inner_index, b.inner_index);
    EXPECT_EQ(a.flags, b.flags);
    const auto n = static_cast<std::size_t>(a.count);
    // Each point holds 2 + 3 floats and 2 integers of 4 bytes, which makes the 28 bytes per point
    // used in the size checks.
    EXPECT_EQ(std::memcmp(a.pts, b.pts, 2 * n * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(a.contact_pt, b.contact_pt, 3 * n * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(a.contact_ref, b.contact_ref, n * sizeof(std::int32_t)), 0);
    EXPECT_EQ(std::memcmp(a.contact_kind, b.contact_kind, n * sizeof(std::int32_t)), 0);
}

TEST(ZpathFile, RecordsHaveTheirSizeAndReadBackEqual) {
    testkit::scratch_dir dir;
    EXPECT_EQ(file_truncate("tmp.zpa"), 1);
    EXPECT_TRUE(bytes_of("tmp.zpa").empty());
    // Five points in room for nine: the record must take 136 + 140 = 276 bytes, with nothing
    // written for the four unused places.
    zpath_owner a{polygon(5, 8.0, 1.0, 9)};
    a->entry_x = 1.5;
    a->entry_y = -2.5;
    a->inner_index = 4;
    a->flags = zpath_flag_secondary_bound | zpath_flag_chain_frame;
    zpath_owner b{polygon(7, 6.0)};
    zpath_owner empty{zpath_new(0)};
    empty->z = 4.0;
    ASSERT_EQ(zpath_append_binary("tmp.zpa", a.get()), 1);
    EXPECT_EQ(bytes_of("tmp.zpa").size(), 136u + 28u * 5u);
    ASSERT_EQ(zpath_append_binary("tmp.zpa", b.get()), 1);
    ASSERT_EQ(zpath_append_binary("tmp.zpa", empty.get()), 1);
    const std::string file = bytes_of("tmp.zpa");
    // Three headers make 408 bytes and the 5 + 7 + 0 points 336, so the empty contour adds a bare
    // header.
    ASSERT_EQ(file.size(), 3u * 136u + 28u * 12u);
    // The capacity at writing time is in the record; the four reference words are zeros.
    std::int32_t capacity = 0;
    // The count fills the first four bytes of a record and the capacity the next four. The words
    // checked from byte 120 are the last 16 of the 136-byte header.
    std::memcpy(&capacity, file.data() + 4, 4);
    EXPECT_EQ(capacity, 9);
    EXPECT_EQ(file.substr(120, 16), std::string(16, '\0'));

    zpath_list_owner list{zpath_list_read_file("tmp.zpa")};
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 3);
    expect_same(list->items[0], *a);
    expect_same(list->items[1], *b);
    // The arrays are sized by the count on reading, so the written capacity of 9 comes back as 5.
    EXPECT_EQ(list->items[0].capacity, 5);
    EXPECT_EQ(list->items[2].count, 0);
    EXPECT_EQ(list->items[2].z, 4.0);
    // closed was not set on the empty contour, so the reset value INT_MAX has to survive the round
    // trip.
    EXPECT_EQ(list->items[2].closed, INT_MAX);
    // A record read back can grow again.
    const float c[3] = {};
    EXPECT_EQ(zpath_add_point(&list->items[2], 1.0f, 1.0f, c, 0, 1), 1);

    EXPECT_EQ(zpath_append_binary("no/dir/tmp.zpa", a.get()), -1);
    EXPECT_EQ(zpath_append_binary("tmp.zpa", nullptr), -1);
    // A missing file gives null, whereas an existing file of zero bytes gives a list without
    // items.
    EXPECT_EQ(zpath_list_read_file("missing.zpa"), nullptr);
}

TEST(ZpathFile, ACutInsideAHeaderEndsTheFileACutInsideTheArraysFails) {
    testkit::scratch_dir dir;
    zpath_owner a{polygon(5, 8.0)};
    zpath_owner b{polygon(6, 6.0)};
    ASSERT_EQ(zpath_append_binary("whole.zpa", a.get()), 1);
    ASSERT_EQ(zpath_append_binary("whole.zpa", b.get()), 1);
    const std::string whole = bytes_of("whole.zpa");
    const std::size_t first = 136 + 28 * 5;
    // With first = 276 the cuts fall at 276, 277 and 411, leaving 0, 1 and 135 bytes of the second
    // header. The first contour is kept each time.
    for (std::size_t cut : {first, first + 1, first + 135}) {
        testkit::write_file("cut.zpa", whole.substr(0, cut));
        zpath_list_owner list{zpath_list_read_file("cut.zpa")};
        ASSERT_NE(list, nullptr) << cut;
        EXPECT_EQ(list->count, 1) << cut;
    }
    // Here a header is complete but its arrays are not: 136, 137 and 275 cut the first record, 412
    // and 579 the second. In the last two the first contour is intact, yet the result is null and
    // not a shorter list.
    for (std::size_t cut : {std::size_t{136}, std::size_t{137}, first - 1, first + 136,
                            whole.size() - 1}) {
        testkit::write_file("cut.zpa", whole.substr(0, cut));
        (void)error_reset();
        // The error state is reset on each pass, so the code and source checked here come from
        // this cut and not from the previous one.
        EXPECT_EQ(zpath_list_read_file("cut.zpa"), nullptr) << cut;
        EXPECT_EQ(error_last_code(), -1) << cut;
        EXPECT_STREQ(error_last_source(), "Zpath") << cut;
    }
    testkit::write_file("empty.zpa", "");
    zpath_list_owner none{zpath_list_read_file("empty.zpa")};
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->count, 0);
}

TEST(ZpathFile, CountsTheFileCannotHoldAreRefused) {
    testkit::scratch_dir dir;
    zpath_owner a{polygon(5, 8.0)};
    ASSERT_EQ(zpath_append_binary("ok.zpa", a.get()), 1);
    const std::string whole = bytes_of("ok.zpa");
    // The arrays in the file take 140 bytes; a count of 6 would need 168. INT_MAX times 28 does
    // not fit into 32 bits, so the size check has to work in a wider type or by division.
    for (std::int32_t count : {-1, 6, INT_MAX, INT_MIN}) {
        std::string bad = whole;
        std::memcpy(bad.data(), &count, 4);
        testkit::write_file("bad.zpa", bad);
        EXPECT_EQ(zpath_list_read_file("bad.zpa"), nullptr) << count;
    }
}

TEST(ZpathFile, RepeatedPointsAreDroppedOnReading) {
    testkit::scratch_dir dir;
    zpath_owner a{polygon(5, 8.0)};
    // Point 2 repeats point 1 after writing (the file keeps what the record held).
    a->pts[4] = a->pts[2];
    // Coordinates lie in pairs: point 2 is at indices 4 and 5, point 1 at 2 and 3.
    a->pts[5] = a->pts[3];
    ASSERT_EQ(zpath_append_binary("r.zpa", a.get()), 1);
    zpath_list_owner list{zpath_list_read_file("r.zpa")};
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 1);
    EXPECT_EQ(list->items[0].count, 4);
    // The capacity follows the stored count of 5, not the 4 points left after the repeat is
    // dropped.
    EXPECT_EQ(list->items[0].capacity, 5);
}

TEST(ZpathFile, DuplicatesOnOneLevelAreRemoved) {
    testkit::scratch_dir dir;
    // The log check needs the debug switch, which is read once per process; if an earlier test
    // caused that, the log line cannot be expected here.
    if (!testkit::debug_log_in(dir)) GTEST_SKIP() << "debug switch read earlier in this process";
    zpath_owner a{polygon(6, 8.0)};
    // Two near misses that must stay: the same outline 0.0001 lower, and below it a contour with
    // equal z, count and contacts but coordinates scaled by 1.2.
    zpath_owner same_shape_lower{polygon(6, 8.0 - 1e-4)};
    zpath_owner bigger{polygon(6, 8.0, 1.2)};
    ASSERT_EQ(zpath_append_binary("d.zpa", a.get()), 1);
    ASSERT_EQ(zpath_append_binary("d.zpa", a.get()), 1);
    ASSERT_EQ(zpath_append_binary("d.zpa", bigger.get()), 1);
    ASSERT_EQ(zpath_append_binary("d.zpa", same_shape_lower.get()), 1);
    zpath_list_owner list{zpath_list_read_file("d.zpa")};
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 3);
    EXPECT_EQ(list->items[0].z, 8.0);
    EXPECT_EQ(list->items[1].max_x, bigger->max_x);
    EXPECT_EQ(list->items[2].z, 8.0 - 1e-4);
    // One removal, one log line.
    const std::string log = testkit::read_file("gexerrno.txt");
    const std::string line = "Indentischer zPath entfernt";
    // If the text is missing, at + 1 wraps to 0 and the second search finds nothing either, so
    // only the first check fails.
    const std::size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
}

TEST(ZpathFile, DuplicateRemovalInAnUnsortedListScansEveryLaterItem) {
    zpath_list_owner list{zpath_list_new(0)};
    zpath_owner a{polygon(6, 8.0)};
    zpath_owner other{polygon(6, 9.0)};
    ASSERT_EQ(zpath_list_append_copy(list.get(), a.get()), 1);
    ASSERT_EQ(zpath_list_append_copy(list.get(), other.get()), 1);  // higher: not sorted
    ASSERT_EQ(zpath_list_append_copy(list.get(), a.get()), 1);
    // The two equal contours are separated by one on another level, so a scan that stopped at the
    // first different z would miss the pair. The result 1 is a status and not a number of
    // removals: null gives it too.
    ASSERT_EQ(zpath_list_remove_duplicates(list.get()), 1);
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(list->items[1].z, 9.0);

    EXPECT_EQ(zpath_list_remove_duplicates(nullptr), 1);
}

TEST(ZpathFile, BndTextDumpOfASquare) {
    testkit::scratch_dir dir;
    zpath_owner sq{zpath_new(4)};
    sq->z = 2.5;
    const float c[3] = {};
    const float pts[][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(zpath_add_point(sq.get(), pts[i][0], pts[i][1], c, i % 2 == 0 ? 1 : -1, 1), 1);
    ASSERT_EQ(zpath_append_bnd_text(sq.get(), "z.bnd"), 1);
    ASSERT_EQ(zpath_append_bnd_text(sq.get(), "z.bnd"), 1);
    const std::string text = bytes_of("z.bnd");
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only text ended by a newline becomes a line, so the count below also proves that the last
    // block ends with one.
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    // Each block has 7 lines: the head, four points, the first point again to close the outline,
    // and the end mark.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0].substr(0, 5), "**BND");
    EXPECT_EQ(lines[0].substr(lines[0].size() - 5), " **WZ");
    EXPECT_EQ(lines[1], "X0.000000000000 Y0.000000000000 Z2.500000000000");
    EXPECT_EQ(lines[2], "X10.000000000000 Y0.000000000000 Z2.500000000000");
    EXPECT_EQ(lines[5], lines[1]);
    EXPECT_EQ(lines[6], "**END");
    // The block counter grows with every block.
    const int first = std::stoi(lines[0].substr(5));
    EXPECT_EQ(std::stoi(lines[7].substr(5)), first + 1);

    zpath_owner empty{zpath_new(0)};
    // No contour or no points means nothing to write and gives 0; an unusable file name gives -1.
    // This differs from zpath_append_binary, where a null contour is an error.
    EXPECT_EQ(zpath_append_bnd_text(empty.get(), "z.bnd"), 0);
    EXPECT_EQ(zpath_append_bnd_text(nullptr, "z.bnd"), 0);
    EXPECT_EQ(zpath_append_bnd_text(sq.get(), ""), -1);
    EXPECT_EQ(zpath_append_bnd_text(sq.get(), nullptr), -1);
    EXPECT_EQ(zpath_append_bnd_text(sq.get(), "no/dir/z.bnd"), -1);
}

}  // namespace
}  // namespace tarnwick
