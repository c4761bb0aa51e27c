// Binary triangle files: the writer's close (record count from the file size, identity matrix,
// running box, the centre only below version 1.9), one open file per form, handles and modes,
// the group of a flag word, and what the loaders and part builders make of both forms and of
// damaged headers and records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geom/model.h"
#include "geom/trilist.h"
#include "models/model.h"
#include "models/model_load.h"
#include "models/tri_file.h"
#include "models/tri_out.h"
#include "testkit/model_files.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

using testkit::image_f64;
using testkit::tri_record;

// The record i of a small test set: a quadrilateral at height i (corners distinct) for even
// i, a triangle (corner 4 repeating corner 3) for odd i.
facet_rec sample_record(int i) {
    facet_rec r{};
    // The remainder keeps the flags within 0 to 6, the values that name a group; 7 would give no
    // group in tri_flags_group.
    r.flags = static_cast<std::uint16_t>(i % 7);
    const double z = i;
    r.corner[0] = vec3{0.0 + i, 0.0, z};
    r.corner[1] = vec3{1.0 + i, 0.0, z};
    r.corner[2] = vec3{1.0 + i, 1.0, z + 0.5};
    // Corners 3 and 4 lie 0.5 above the first two, so the top of record i is i + 0.5 and its
    // largest x is i + 1. The expected boxes in the tests below follow from these two values.
    r.corner[3] = i % 2 == 0 ? vec3{0.0 + i, 1.0, z + 0.5} : r.corner[2];
    return r;
}

// Writes n sample records in mode 2 under the version and closes; the close's result.
int write_sample_file(const char* path, float version, int n, double centre_sentinel = 0.0) {
    const int h = tri_out_open(path, tri_out_mode_create);
    // EXPECT is used because gtest's ASSERT macros return without a value and so do not compile in
    // a function that returns int. A failed open is reported, but the calls after it still run.
    EXPECT_EQ(h, 1);
    tri_header header{};
    header.version = version;
    // The centre gets a recognisable value in advance, so a test can see afterwards whether the
    // close overwrote it or left it.
    header.centre = vec3{centre_sentinel, centre_sentinel, centre_sentinel};
    EXPECT_EQ(tri_out_write_header(h, &header), 0);
    for (int i = 0; i < n; ++i) {
        const facet_rec r = sample_record(i);
        EXPECT_EQ(tri_out_write_triangle(h, &r), 0);
    }
    // In this mode the close finishes the header and returns the number of records, which the
    // callers compare with n.
    return tri_out_close(h);
}

struct centre_case {
    const char* name;
    float version;
    bool centre_written;
};

class TriOutClose : public ::testing::TestWithParam<centre_case> {};

TEST_P(TriOutClose, CountMatrixBoxAndCentre) {
    const centre_case& c = GetParam();
    testkit::scratch_dir dir;
    ASSERT_EQ(write_sample_file("w.3df", c.version, 10, 7.0), 10);
    // The bytes are inspected directly rather than through the reader, so a mistake shared by
    // writer and reader would still show.
    const std::string bytes = testkit::read_file("w.3df");
    // A header of 256 bytes and ten records of 98 make 1236 bytes. The close gets its count from
    // that size: (1236 - 256) / 98 = 10.
    ASSERT_EQ(bytes.size(), 256u + 10u * 98u);
    EXPECT_EQ(testkit::image_i32(bytes, 252), 10);
    // The matrix is 16 doubles from byte 124 up to the count at 252. Its diagonal elements are the
    // indices 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(image_f64(bytes, 124 + 8 * i), i % 5 == 0 ? 1.0 : 0.0);
    // The running box over all corners of the ten records, twice.
    const double lo[3] = {0.0, 0.0, 0.0};
    // The upper bounds come from record 9, whose x reaches 9 + 1 = 10 and whose z reaches 9 + 0.5
    // = 9.5.
    const double hi[3] = {10.0, 1.0, 9.5};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(image_f64(bytes, 4 + 8 * k), lo[k]);
        EXPECT_EQ(image_f64(bytes, 28 + 8 * k), hi[k]);
        EXPECT_EQ(image_f64(bytes, 52 + 8 * k), lo[k]);
        EXPECT_EQ(image_f64(bytes, 76 + 8 * k), hi[k]);
        // The centre is (5, 0.5, 4.75) when written. None of these equals the preset 7, so the two
        // outcomes cannot be confused.
        EXPECT_EQ(image_f64(bytes, 100 + 8 * k), c.centre_written ? (lo[k] + hi[k]) * 0.5 : 7.0);
    }
}

// The float nearest to 1.9 is slightly smaller, about 1.89999998, so against the double 1.9 it
// counts as below and the centre is written. Comparing in single precision would change this case.
INSTANTIATE_TEST_SUITE_P(Versions, TriOutClose,
                         ::testing::Values(centre_case{"v1_0", 1.0F, true},
                                           centre_case{"v1_9_as_f32_below", 1.9F, true},
                                           centre_case{"v2_0", 2.0F, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TriOut, StrayBytesAndEmptyFiles) {
    testkit::scratch_dir dir;
    // A file of ten records with 50 stray bytes: an append-mode close counts whole records.
    ASSERT_EQ(write_sample_file("w.3df", 1.0F, 10), 10);
    testkit::write_file("w.3df", testkit::read_file("w.3df") + std::string(50, 'x'));
    const int h = tri_out_open("w.3df", tri_out_mode_append);
    ASSERT_EQ(h, 1);
    // The file now has 1286 bytes, and (1286 - 256) / 98 is 10.5, so the half record is dropped
    // from the count.
    EXPECT_EQ(tri_out_close(h), 10);
    EXPECT_EQ(testkit::image_i32(testkit::read_file("w.3df"), 252), 10);

    // No record after the header: the box keeps its start values.
    ASSERT_EQ(write_sample_file("e.3df", 1.0F, 0), 0);
    const std::string empty = testkit::read_file("e.3df");
    for (int k = 0; k < 3; ++k) {
        // With no corner to widen it, the box stays inside out: a large positive minimum and the
        // same value negated as maximum. A reader has to check the count before using such a box.
        EXPECT_EQ(image_f64(empty, 4 + 8 * k), tri_out_box_start);
        EXPECT_EQ(image_f64(empty, 28 + 8 * k), -tri_out_box_start);
    }

    // Appending to a file shorter than a header: the close cannot rewrite it, and the form
    // is free again afterwards.
    testkit::write_file("short.3df", "abc");
    ASSERT_EQ(tri_out_open("short.3df", tri_out_mode_append), 1);
    EXPECT_EQ(tri_out_close(1), -2);
    // Only one file can be open in this form, so this open would give -3 if the failed close had
    // kept the slot. In read mode nothing is rewritten, and the close of the same short file gives
    // 0.
    ASSERT_EQ(tri_out_open("short.3df", tri_out_mode_read), 1);
    EXPECT_EQ(tri_out_close(1), 0);
}

TEST(TriOut, ReadsBackWhatWasWritten) {
    testkit::scratch_dir dir;
    ASSERT_EQ(write_sample_file("w.3df", 1.0F, 3), 3);
    const int h = tri_out_open("w.3df", tri_out_mode_read);
    ASSERT_EQ(h, 1);
    tri_header header;
    // The header is read before the first record, in the order of the file, since the records are
    // then taken one after another from the current position.
    ASSERT_EQ(tri_out_read_header(h, &header), 0);
    EXPECT_EQ(header.count, 3);
    EXPECT_EQ(header.version, 1.0F);
    for (int i = 0; i < 3; ++i) {
        facet_rec r;
        ASSERT_EQ(tri_out_read_triangle(h, &r), 0);
        const facet_rec want = sample_record(i);
        EXPECT_EQ(r.flags, want.flags);
        for (int k = 0; k < 4; ++k) {
            // Exact comparison is right here: a record of 98 bytes is 2 bytes of flags and 4 x 3
            // doubles, 2 + 96, so the coordinates are not rounded on the way through the file.
            EXPECT_EQ(r.corner[k].x, want.corner[k].x);
            EXPECT_EQ(r.corner[k].y, want.corner[k].y);
            EXPECT_EQ(r.corner[k].z, want.corner[k].z);
        }
    }
    facet_rec r;
    // A fourth read after three records gives -2, which is how a caller notices the end of the
    // file.
    EXPECT_EQ(tri_out_read_triangle(h, &r), -2);
    // A file opened for reading returns 0 from the close, not the record count that a writing mode
    // returns.
    EXPECT_EQ(tri_out_close(h), 0);
}

TEST(TriFileForms, OneOpenFileHandlesAndModes) {
    testkit::scratch_dir dir;
    ASSERT_EQ(write_sample_file("a.3df", 1.0F, 1), 1);
    testkit::write_file("b.3df", testkit::tri_v2_image({testkit::tri_triangle(0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0})}, {}));

    // The refused mode and the missing file must not occupy the single slot, or the open that
    // follows them would give -3 instead of the handle 1.
    EXPECT_EQ(tri_out_open("a.3df", 5), -1);
    EXPECT_EQ(tri_out_open("missing.3df", tri_out_mode_read), -2);
    ASSERT_EQ(tri_out_open("a.3df", tri_out_mode_read), 1);
    EXPECT_EQ(tri_out_open("a.3df", tri_out_mode_read), -3);
    tri_header h;
    facet_rec r{};
    EXPECT_EQ(tri_out_read_header(2, &h), -3);
    EXPECT_EQ(tri_out_write_header(1, &h), -1);     // not mode 2
    EXPECT_EQ(tri_out_write_triangle(1, &r), -1);   // not mode 2 or 4
    // A wrong handle is refused and leaves the open file alone, as the successful close of handle
    // 1 right after it shows.
    EXPECT_EQ(tri_out_close(2), -1);
    EXPECT_EQ(tri_out_close(1), 0);

    // This form has its own slot and its own handle 1, independent of the tri_out functions. Mode
    // 2 is refused here, although tri_out_open uses it for creating a file.
    EXPECT_EQ(tri_file_open("b.3df", 2), -1);
    EXPECT_EQ(tri_file_open("missing.3df", 1), -2);
    ASSERT_EQ(tri_file_open("b.3df", 1), 1);
    EXPECT_EQ(tri_file_open("b.3df", 1), -3);
    EXPECT_EQ(tri_file_header(2, &h), -3);
    ASSERT_EQ(tri_file_header(1, &h), 0);
    // A version 2 header takes 1300 bytes instead of 256, while the records keep their size of 98.
    EXPECT_EQ(h.header_size, 1300);
    EXPECT_EQ(h.record_size, 98);
    EXPECT_EQ(tri_file_next_triangle(1, &r), 0);
    EXPECT_EQ(tri_file_next_triangle(1, &r), -2);
    EXPECT_EQ(tri_file_close(2), -1);
    EXPECT_EQ(tri_file_close(1), 0);

    double v = 0.0;
    EXPECT_EQ(tri_file_version("b.3df", &v), 1);
    EXPECT_EQ(v, 2.0);
    EXPECT_EQ(tri_file_version("missing.3df", &v), -1);
    testkit::write_file("tiny.3df", "ab");
    // Two bytes are too few for the 4-byte version. The result -2 separates this from a file that
    // cannot be opened, which gives -1.
    EXPECT_EQ(tri_file_version("tiny.3df", &v), -2);

    // A header that cannot be read again still lets the close free the form.
    ASSERT_EQ(tri_file_open("tiny.3df", 1), 1);
    EXPECT_EQ(tri_file_header(1, &h), -1);
    // A wrong handle also gives -1, so the code alone does not say whether the form was released.
    // The open that follows shows that it was.
    EXPECT_EQ(tri_file_close(1), -1);
    EXPECT_EQ(tri_file_open("b.3df", 1), 1);
    EXPECT_EQ(tri_file_close(1), 0);
}

TEST(TriFileForms, FlagGroups) {
    struct flag_case {
        std::uint16_t flags;
        int group;
    };
    // Only the low three bits count, and 7 stands for no group. Thus 15 (binary 1111) gives -1, 9
    // (binary 1001) gives 1, and 0xfff8, with its low bits clear, gives 0.
    for (const flag_case c : {flag_case{0, 0}, flag_case{6, 6}, flag_case{7, -1},
                              flag_case{15, -1}, flag_case{9, 1}, flag_case{0xfff8, 0}}) {
        EXPECT_EQ(tri_flags_group(c.flags), c.group) << c.flags;
    }
}

TEST(TriFileLoad, BothFormsAsTrianglesFacetsAndParts) {
    testkit::scratch_dir dir;
    // An even n splits into equal halves: records 0, 2 and 4 are quadrilaterals, 1, 3 and 5 are
    // triangles. The n / 2 in the counts below relies on this.
    constexpr int n = 6;
    ASSERT_EQ(write_sample_file("v1.3df", 1.0F, n), n);
    std::vector<tri_record> records;
    for (int i = 0; i < n; ++i) {
        const facet_rec s = sample_record(i);
        tri_record r;
        r.flags = s.flags;
        // The second file holds the same flags and corners as the first, so the loop over both
        // paths can expect identical results whatever the form.
        for (int k = 0; k < 4; ++k) r.c[k] = {s.corner[k].x, s.corner[k].y, s.corner[k].z};
        records.push_back(r);
    }
    testkit::write_file("v2.3df", testkit::tri_v2_image(records, {}));
    for (const char* path : {"v1.3df", "v2.3df"}) {
        SCOPED_TRACE(path);
        // Kind 3: one triangle for each triangle record, two for each quadrilateral.
        testkit::ball_model t3(model_kind_triangles);
        ASSERT_EQ(model_load(&t3.m, path), 0);
        ASSERT_NE(t3.m.tris, nullptr);
        // Three triangles and two for each of three quadrilaterals: 3 + 6 = 9.
        EXPECT_EQ(t3.m.tris->count, n / 2 + 2 * (n / 2));
        EXPECT_EQ(t3.m.box_min.x, 0.0);
        EXPECT_EQ(t3.m.box_max.x, n);
        EXPECT_EQ(t3.m.box_max.z, n - 1 + 0.5);
        testkit::ball_model t4(model_kind_facets);
        ASSERT_EQ(model_load(&t4.m, path), 0);
        EXPECT_EQ(t4.m.facet_count, n);
        EXPECT_EQ(t4.m.box_max.z, n - 1 + 0.5);
        // The facets are not in file order after loading. The record with the top at 5.5 was
        // written last and now comes first; equal tops would be allowed.
        for (int i = 1; i < n; ++i)
            EXPECT_GE(t4.m.item_max[i - 1].z, t4.m.item_max[i].z) << "highest top first";

        // Parts from files: two triangles for every record in kind 3, the second of a
        // triangle record degenerate (corners 1, 3, 3).
        testkit::ball_model parts(model_kind_triangles);
        // Adding a part gives 1 on success, whereas model_load gives 0, so the two results cannot
        // be tested in the same way.
        ASSERT_EQ(model_part_from_file(&parts.m, path, 0.0, 0, model_kind_triangles, 0), 1);
        ASSERT_EQ(model_part_from_file(&parts.m, path, 0.0, 0, model_kind_facets, 1), 1);
        ASSERT_NE(parts.m.parts, nullptr);
        ASSERT_NE(parts.m.parts->next, nullptr);
        const model_part& p3 = *parts.m.parts;
        // Parts are linked in the order they were added, so the triangle part is the head and the
        // facet part its successor.
        const model_part& p4 = *parts.m.parts->next;
        // This is 12, against 9 for the same file in model_load, because a part splits a record in
        // two without looking for a repeated corner.
        ASSERT_EQ(p3.tris->count, 2 * n);
        int degenerate = 0;
        for (int i = 0; i < p3.tris->count; ++i) {
            const tri3& t = p3.tris->items[i];
            if (t.v[1].x == t.v[2].x && t.v[1].y == t.v[2].y && t.v[1].z == t.v[2].z) ++degenerate;
        }
        // The three odd records supply one flat triangle apiece, with corners 1, 3, 3. Code that
        // walks a part's triangles must cope with zero area.
        EXPECT_EQ(degenerate, n / 2);
        EXPECT_EQ(p4.facet_count, n);
        EXPECT_EQ(p4.marked, 1);
        EXPECT_NE(p3.grid, nullptr);
        EXPECT_EQ(p4.box_max.z, n - 1 + 0.5);
        EXPECT_EQ(model_part_from_file(&parts.m, path, 0.0, 0, 5, 0), -3);
    }
}

struct bad_file_case {
    const char* name;
    std::string bytes;
    int code;
};

// gtest finds this function through the namespace and prints the case name. Without it a failure
// would show the raw bytes of the struct.
void PrintTo(const bad_file_case& c, std::ostream* os) { *os << c.name; }

std::vector<bad_file_case> bad_files() {
    const tri_record t = testkit::tri_triangle(0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // Two records after a 256-byte header make 452 bytes. Cutting at 200 therefore ends inside the
    // header, while dropping the last 10 bytes spoils only the second record.
    const std::string good = testkit::tri_v1_image({t, t});
    tri_record nan_record = t;
    // The bad value sits in the second record of its file, so a loader has already accepted one
    // good record when it has to refuse and clean up.
    nan_record.c[1][2] = std::nan("");
    // A file too short to hold the version gives -2; from there on a fault in version, header,
    // count or record gives -4. NaN needs care as a version, because it compares false with both
    // ends of a range.
    return {
        {"version_3", testkit::tri_v1_image({t}, 3.0F), -4},
        {"version_0_5", testkit::tri_v1_image({t}, 0.5F), -4},
        {"version_nan", testkit::tri_v1_image({t}, std::nanf("")), -4},
        {"short_version", "ab", -2},
        {"empty", "", -2},
        {"short_header_v1", good.substr(0, 200), -4},
        {"short_header_v2", testkit::tri_v2_image({t}, {}).substr(0, 700), -4},
        {"count_zero", testkit::tri_v1_image({t}, 1.0F, 0), -4},
        {"count_negative", testkit::tri_v1_image({t}, 1.0F, -5), -4},
        {"count_beyond_file", testkit::tri_v1_image({t, t}, 1.0F, 3), -4},
        {"count_huge", testkit::tri_v1_image({t}, 1.0F, 0x7fffffff), -4},
        {"record_cut_short", good.substr(0, good.size() - 10), -4},
        {"corner_not_a_number", testkit::tri_v1_image({t, nan_record}), -4},
    };
}

class TriFileBadInput : public ::testing::TestWithParam<bad_file_case> {};

TEST_P(TriFileBadInput, EveryLoaderRefusesAndLeavesNothing) {
    const bad_file_case& c = GetParam();
    testkit::scratch_dir dir;
    testkit::write_file("bad.3df", c.bytes);
    for (const int kind : {model_kind_triangles, model_kind_facets}) {
        testkit::ball_model t(kind);
        // The same model goes through all three calls in turn, so each has to leave it empty for
        // the next one.
        EXPECT_EQ(model_load(&t.m, "bad.3df"), c.code) << kind;
        EXPECT_EQ(model_is_empty(&t.m), 1);
        EXPECT_EQ(model_load_any(&t.m, "bad.3df", 0, 0), c.code) << kind;
        EXPECT_EQ(model_is_empty(&t.m), 1);
        EXPECT_EQ(model_part_from_file(&t.m, "bad.3df", 0.0, 0, kind, 0), c.code) << kind;
        // The new part may be linked only once the whole file has been read, otherwise a
        // half-filled part would be left in the list.
        EXPECT_EQ(t.m.parts, nullptr) << "the part list stays unchanged";
    }
    // The forms are free again: a good file loads after the bad one.
    testkit::write_file("good.3df", testkit::tri_v1_image({testkit::tri_triangle(0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0})}));
    testkit::ball_model t(model_kind_triangles);
    // A loader that returned early without closing its file would keep the slot, and this load
    // would then fail although the file is good.
    EXPECT_EQ(model_load(&t.m, "good.3df"), 0);
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits and underscores, or gtest rejects the suite.
INSTANTIATE_TEST_SUITE_P(Files, TriFileBadInput, ::testing::ValuesIn(bad_files()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TriFileLoad, MissingAndEmptyPaths) {
    testkit::scratch_dir dir;
    testkit::ball_model t(model_kind_facets);
    // An empty path and a missing file share the code -2 with a file too short for its version, so
    // -2 alone does not prove that the file is absent.
    EXPECT_EQ(model_load(&t.m, ""), -2);
    EXPECT_EQ(model_load(&t.m, "missing.3df"), -2);
    EXPECT_EQ(model_part_from_file(&t.m, "missing.3df", 0.0, 0, model_kind_facets, 0), -2);
    EXPECT_EQ(model_part_from_file(&t.m, "", 0.0, 0, model_kind_facets, 0), -2);
}

}  // namespace
}  // namespace tarnwick
