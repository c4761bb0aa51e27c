// The STL reader: the form test, the byte order of binary files (also where the normal alone
// would mislead), ASCII line handling (CR LF, blank lines, short and over-long vertex lines,
// the end of the file inside a facet), and what every case yields: a triangle count and box,
// or a refusal.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cycle/base/owner.h"
#include "geom/trilist.h"
#include "models/stl.h"
#include "testkit/message_sink.h"
#include "testkit/model_files.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using testkit::stl_facet;

stl_facet stl_facet_of(testkit::xyz n, testkit::xyz a, testkit::xyz b, testkit::xyz c) {
    stl_facet f;
    f.normal = n;
    f.v[0] = a;
    f.v[1] = b;
    f.v[2] = c;
    return f;
}

const std::vector<stl_facet>& two_facets() {
    static const std::vector<stl_facet> f = {
        stl_facet_of({0.267, 0.534, 0.802}, {1.5, 2.25, 3.0}, {4.0, 2.5, 3.5}, {1.25, 6.0, 2.0}),
        stl_facet_of({0.0, 0.0, 1.0}, {-1.0, -2.0, 0.5}, {3.0, -2.0, 0.5}, {3.0, 7.0, 0.5}),
    };
    return f;
}

// The first facet with another normal.
std::vector<stl_facet> with_first_normal(testkit::xyz normal) {
    std::vector<stl_facet> f = two_facets();
    f[0].normal = normal;
    return f;
}

struct stl_case {
    const char* name;
    std::string bytes;
    int triangles;  // -1: the read fails
    bool both_test_facets = false;  // the two facets of two_facets(): their box is known
    const char* truncated = nullptr;  // the message of a file cut short, "1121,read,announced"
};

void PrintTo(const stl_case& c, std::ostream* os) { *os << c.name; }

std::string facet_lines(const char* v1, const char* v2, const char* v3, const char* eol = "\n") {
    return std::string("facet normal 0 0 1") + eol + "outer loop" + eol + v1 + eol + v2 + eol + v3 +
           eol + "endloop" + eol + "endfacet" + eol;
}

const char* const vx1 = "vertex 1.5 2.25 3";
const char* const vx2 = "vertex 4 2.5 3.5";
const char* const vx3 = "vertex 1.25 6 2";

std::vector<stl_case> stl_cases() {
    const std::string ascii = testkit::stl_ascii_text(two_facets());
    const std::string one = facet_lines(vx1, vx2, vx3);
    const std::string bin = testkit::stl_binary_image(two_facets());
    const std::string long_name(200, 'n');
    std::string upper = ascii;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The count field says 5 where the file holds 2 records.
    std::string five = bin;
    five[80] = 5;
    // Enough records for several reads of the file.
    std::vector<stl_facet> many;
    for (int k = 0; k < 300; ++k) many.insert(many.end(), two_facets().begin(), two_facets().end());
    const std::string many_bin = testkit::stl_binary_image(many);
    const std::size_t first_block = 84 + 256 * 50;
    return {
        {"binary_little_endian", bin, 2, true},
        {"binary_big_endian", testkit::stl_binary_image(two_facets(), true), 2, true},
        // Axis-aligned unit normals turn into denormals when read the wrong way round, so the
        // normal gives no hint; the vertices do.
        {"binary_big_endian_axis_normal", testkit::stl_binary_image(with_first_normal({0, 0, 1}), true), 2, true},
        {"binary_zero_first_normal", testkit::stl_binary_image(with_first_normal({0, 0, 0})), 2, true},
        // An unnormalised first normal in a valid little-endian file must not flip the order.
        {"binary_unnormalised_first_normal", testkit::stl_binary_image(with_first_normal({0, 0, 10})), 2, true},
        {"binary_header_begins_solid", testkit::stl_binary_image(two_facets(), false, "solid part"), 2, true},
        {"binary_last_record_cut", bin.substr(0, bin.size() - 20), 1, false, "1121,1,2"},
        {"binary_header_only", bin.substr(0, 84), 0, false, "1121,0,2"},
        {"binary_count_above_records", five, 2, true, "1121,2,5"},
        {"binary_big_endian_cut", testkit::stl_binary_image(two_facets(), true).substr(0, bin.size() - 1), 1,
         false, "1121,1,2"},
        {"binary_header_cut", bin.substr(0, 60), -1},
        {"binary_many_records", many_bin, 600, true},
        {"binary_many_records_last_cut", many_bin.substr(0, many_bin.size() - 20), 599, true, "1121,599,600"},
        {"binary_many_records_ends_at_a_read", many_bin.substr(0, first_block), 256, true, "1121,256,600"},
        {"binary_many_records_cut_after_a_read", many_bin.substr(0, first_block + 30), 256, true, "1121,256,600"},
        {"empty_file", "", -1},
        {"ascii_lf", ascii, 2, true},
        {"ascii_crlf", testkit::stl_ascii_text(two_facets(), "\r\n"), 2, true},
        // Keywords in upper or mixed case, words apart by tabs.
        {"ascii_upper_case", upper, 2, true},
        {"ascii_mixed_case_tabs", "Solid\tx\r\n" + facet_lines("Vertex\t1.5\t2.25\t3", "VERTEX 4 2.5 3.5", vx3, "\r\n") +
                                      "END\n" + one, 1},
        // Blank lines between facets lose no facet.
        {"ascii_blank_line_between_facets", "solid x\n" + one + "\n" + one + "endsolid x\n", 2},
        {"ascii_blank_crlf_line", "solid x\r\n" + facet_lines(vx1, vx2, vx3, "\r\n") + "  \r\n" + one, 2},
        {"ascii_blank_lines_everywhere", "solid x\n\n" + one + "\n\n\n" + one + "\n" + one + "\nendsolid x\n\n", 3},
        {"ascii_two_number_vertex", "solid x\n" + one + facet_lines(vx1, "vertex 1 2", vx3), -1},
        {"ascii_vertex_without_word", "solid x\n" + facet_lines(vx1, "1 2 3", vx3), -1},
        {"ascii_vertex_not_a_number", "solid x\n" + facet_lines(vx1, "vertex nan 2 3", vx3), -1},
        {"ascii_vertex_infinite", "solid x\n" + facet_lines(vx1, "vertex 1 inf 3", vx3), -1},
        {"ascii_ends_inside_facet", "solid x\n" + one + "facet normal 0 0 1\nouter loop\n" + vx1 + "\n", 1,
         false, "1121,1,2"},
        {"ascii_no_final_newline", "solid x\n" + one + one.substr(0, one.size() - 1), 2},
        {"ascii_four_vertices", "solid x\nfacet normal 0 0 1\nouter loop\n" + std::string(vx1) + "\n" + vx2 +
                                    "\n" + vx3 + "\nvertex 9 9 9\nendloop\nendfacet\nendsolid\n", 1},
        {"ascii_missing_normal_words", "solid x\nfacet\nouter loop\n" + std::string(vx1) + "\n" + vx2 +
                                           "\n" + vx3 + "\nendloop\nendfacet\n" + one, 2},
        {"ascii_bare_end_stops", "solid x\n" + one + "end\n" + one, 1},
        {"ascii_end_with_word_goes_on", "solid x\n" + one + "end solid\n" + one, 2},
        {"ascii_long_solid_line", "solid " + long_name + "\n" + one + one, 2},
        {"ascii_solid_line_of_80", "solid " + std::string(74, 'n') + "\n" + one, 1},
        {"ascii_long_vertex_line", "solid x\n" + facet_lines(vx1, ("vertex 1 2 3" + std::string(130, ' ')).c_str(), vx3), -1},
        // Without "facet" and "normal" the form test says binary, and the header is too short.
        {"solid_without_facets", "solid x\nendsolid x\n", -1},
    };
}

class StlRead : public ::testing::TestWithParam<stl_case> {};

TEST_P(StlRead, TriangleCountAndBox) {
    const stl_case& c = GetParam();
    testkit::scratch_dir dir;
    testkit::write_file("m.stl", c.bytes);
    testkit::message_sink sink;
    const trilist_owner list{stl_read("m.stl")};
    // A file cut short is read as far as it goes, and says so; no other file does.
    std::vector<std::string> cut;
    for (const std::string& m : sink.lines()) {
        if (m.rfind("1121,", 0) == 0) cut.push_back(m);
    }
    EXPECT_EQ(cut, c.truncated != nullptr ? std::vector<std::string>{c.truncated} : std::vector<std::string>{});
    if (c.triangles < 0) {
        EXPECT_EQ(list, nullptr);
        return;
    }
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, c.triangles);
    if (c.both_test_facets) {
        // The box of both test facets, whatever the form.
        EXPECT_EQ(list->min.x, -1.0);
        EXPECT_EQ(list->min.y, -2.0);
        EXPECT_EQ(list->min.z, 0.5);
        EXPECT_EQ(list->max.x, 4.0);
        EXPECT_EQ(list->max.y, 7.0);
        EXPECT_EQ(list->max.z, 3.5);
    }
    if (c.triangles >= 1) {
        const tri3& t = list->items[0];
        EXPECT_EQ(t.v[0].x, 1.5);
        EXPECT_EQ(t.v[1].y, 2.5);
        EXPECT_EQ(t.v[2].z, 2.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, StlRead, ::testing::ValuesIn(stl_cases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(StlForm, SniffsTheFirstKilobyte) {
    testkit::scratch_dir dir;
    struct sniff_case {
        const char* name;
        std::string bytes;
        int binary;
    };
    const std::string padding(1100, ' ');
    for (const sniff_case& c : {
             sniff_case{"ascii", "solid a\nfacet normal 0 0 1\n", 0},
             sniff_case{"no_solid", "facet normal 0 0 1\n", 1},
             sniff_case{"upper_case", "SOLID A\nFACET NORMAL 0 0 1\n", 0},
             sniff_case{"mixed_case", "Solid a\n\tFacet Normal 0 0 1\n", 0},
             sniff_case{"words_after_zero_byte", std::string("solid a\0facet normal", 20), 1},
             sniff_case{"words_beyond_1024", "solid a" + padding + "facet normal", 1},
             sniff_case{"short_file", "sol", 1},
         }) {
        testkit::write_file("f.stl", c.bytes);
        EXPECT_EQ(stl_is_binary("f.stl"), c.binary) << c.name;
    }
    EXPECT_EQ(stl_is_binary("missing.stl"), -1);
    EXPECT_EQ(stl_read("missing.stl"), nullptr);
    EXPECT_EQ(stl_read(""), nullptr);
    EXPECT_EQ(stl_read(nullptr), nullptr);
}

TEST(StlForm, ByteOrderChoice) {
    // The normal test alone, as the last resort: components above 2 or a squared length above 2.
    stl_record r{};
    for (const auto& [n, suspect] : std::vector<std::pair<testkit::xyz, int>>{
             {{0, 0, 1}, 0}, {{1, 1, 0}, 0}, {{2.5, 0, 0}, 1}, {{1.2, 1.2, 0}, 1}, {{0, 0, -3}, 1}}) {
        for (int i = 0; i < 3; ++i) r.normal[i] = static_cast<float>(n[i]);
        EXPECT_EQ(stl_byte_order_suspect(&r), suspect) << n[0] << " " << n[1] << " " << n[2];
    }
    // A record whose vertices are all zero gives no hint either way: little-endian is kept.
    const std::string zero = testkit::stl_binary_image({stl_facet_of({0, 0, 10}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0})});
    EXPECT_EQ(stl_byte_order_swapped(reinterpret_cast<const unsigned char*>(zero.data()) + 84), 0);
    // Swapped reading of a big-endian record gives the written values back.
    const std::string be = testkit::stl_binary_image(two_facets(), true, "x", 0x1234);
    stl_record swapped{};
    stl_record_decode_swapped(reinterpret_cast<const unsigned char*>(be.data()) + 84, &swapped);
    EXPECT_EQ(swapped.vertex[0][1], 2.25F);
    EXPECT_EQ(swapped.normal[2], 0.802F);
    EXPECT_EQ(swapped.attribute, 0x1234);
}

TEST(StlLines, PiecesCarriageReturnsAndCounts) {
    testkit::scratch_dir dir;
    testkit::write_file("l.txt", "ab\r\ncd\nlast");
    std::FILE* f = std::fopen("l.txt", "rb");
    ASSERT_NE(f, nullptr);
    char buf[8];
    ASSERT_NE(stl_get_line(7, buf, f), nullptr);
    EXPECT_STREQ(buf, "ab\n");
    ASSERT_NE(stl_get_line(1, buf, f), nullptr);
    EXPECT_STREQ(buf, "c");
    ASSERT_NE(stl_get_line(7, buf, f), nullptr);
    EXPECT_STREQ(buf, "d\n");
    ASSERT_NE(stl_get_line(7, buf, f), nullptr);
    EXPECT_STREQ(buf, "last");
    EXPECT_EQ(stl_get_line(7, buf, f), nullptr);
    std::fclose(f);
    testkit::write_file("c.txt", std::string(300, 'x') + "\nshort\n");
    EXPECT_EQ(stl_count_lines("c.txt"), 4);  // 127 + 127 + 46 characters and the LF, then one
    EXPECT_EQ(stl_count_lines("missing.txt"), -1);
}

}  // namespace
}  // namespace tarnwick
