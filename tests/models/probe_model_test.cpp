// The probe's model commands run as a program: the real models load with the triangle counts
// and boxes that three independent readers agree on (the models' README), in both kinds and
// byte-swapped; a file written with tri-write reads back the same; surface groups print as
// parts; files that cannot be read end with status 2 and the loader's code.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/model_files.h"
#include "testkit/probe_kit.h"
#include "testkit/testkit.h"

namespace {

using testkit::run_probe_here;

// The numbers of each output line, by the line's first word ("part" lines by "part I").
std::map<std::string, std::vector<double>> info_lines(const std::string& out) {
    std::map<std::string, std::vector<double>> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        std::vector<double> values;
        std::string w;
        while (words >> w) {
            // Labels inside a line are dropped and the numbers keep their order: "part 0 kind 4
            // count 1 marked 0" gives 0, 4, 1, 0. The cast is needed because isalpha is undefined
            // for negative char values.
            if (std::isalpha(static_cast<unsigned char>(w[0])) != 0) continue;
            values.push_back(std::stod(w));
        }
        // A later line with the same key replaces the earlier one, so part lines need their number
        // in the key. A part line without a number makes at(0) throw.
        if (key == "part") key += " " + std::to_string(static_cast<int>(values.at(0)));
        lines[key] = values;
    }
    return lines;
}

// The box holds the minimum x, y, z and then the maximum x, y, z, the order in which model-info
// prints it.
struct probe_real_model {
    const char* file;
    int triangles;
    double box[6];
    double tolerance;  // of the README's rounded box
};

void PrintTo(const probe_real_model& m, std::ostream* os) { *os << m.file; }

// A tolerance of 0 demands exact equality. The third row needs 1e-18 because its minimum z is
// itself near 1e-17. In the last row 5e-4 is far larger than the 4.4e-16 given for the minimum z,
// so there any value that close to 0 passes.
const probe_real_model real_models[] = {
    {"mold_cavity_inch.stl", 4090, {-2, -1.5, -1.625, 2, 1.8125, 0}, 0.0},
    {"lettered_pocket_box.stl", 1444, {0, 0, -10, 130, 50, 0}, 0.0},
    {"shapes_on_plate_crlf.stl", 1894, {0, 0, -3.4e-17, 10, 10, 2}, 1e-18},
    {"canyon_terrain_utm.stl", 20520, {659531, 4751300, 809, 662381, 4754540, 1027}, 0.0},
    {"robot_figure_188k.stl", 187974, {-12.946, -7.5, 4.4e-16, 12.946, 7.5, 33.8}, 5e-4},
};

class ProbeModelInfo : public ::testing::TestWithParam<probe_real_model> {};

TEST_P(ProbeModelInfo, CountAndBoxOfTheIndependentReaders) {
    const probe_real_model& m = GetParam();
    const std::string dir = testkit::shared_models_dir();
    // The shared models are optional: without their directory the test is skipped instead of
    // failing.
    if (dir.empty()) GTEST_SKIP() << "no shared models";
    const testkit::scratch_dir scratch;
    std::map<std::string, std::vector<double>> kinds[2];
    // Loads the model once as kind 3 and once as kind 4, and keeps both results for the comparison
    // after the loop.
    for (int k = 0; k < 2; ++k) {
        const testkit::probe_run r =
            run_probe_here("model-info '" + dir + "/" + m.file + "' --kind " + (k == 0 ? "3" : "4"));
        ASSERT_EQ(r.status, 0) << r.err;
        kinds[k] = info_lines(r.out);
        // Looking up a missing key creates an empty vector, so at(0) throws instead of reading
        // past its end. The size checks below protect the plain indexing in the same way.
        EXPECT_EQ(kinds[k]["kind"].at(0), 3 + k);
        EXPECT_EQ(kinds[k]["items"].at(0), m.triangles);
        EXPECT_EQ(kinds[k]["parts"].at(0), 0);
        ASSERT_EQ(kinds[k]["box"].size(), 6u);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(kinds[k]["box"][i], m.box[i], m.tolerance) << i;
        ASSERT_EQ(kinds[k]["grid"].size(), 2u);
        // The exact grid is left open, but its number of cells must stay between 300 and 800, for
        // the model of 1444 triangles as for the one of 187974.
        const double cells = kinds[k]["grid"][0] * kinds[k]["grid"][1];
        EXPECT_GT(cells, 300);
        EXPECT_LT(cells, 800);
    }
    EXPECT_EQ(kinds[0]["box"], kinds[1]["box"]) << "both kinds see the same box";
}

INSTANTIATE_TEST_SUITE_P(Shared, ProbeModelInfo, ::testing::ValuesIn(real_models),
                         [](const auto& p) {
                             std::string n = p.param.file;
                             // GoogleTest does not allow a dot in a test name, so
                             // "mold_cavity_inch.stl" becomes "mold_cavity_inch".
                             return n.substr(0, n.find('.'));
                         });

// The binary model with every field of its records stored byte-reversed.
std::string byte_swapped_stl(const std::string& bytes) {
    std::string s = bytes;
    // A binary STL has an 80-byte header and a 4-byte triangle count, so records start at byte 84
    // and take 50 bytes each. The count keeps its normal byte order, and an incomplete record at
    // the end is left as it is.
    for (std::size_t at = 84; at + 50 <= s.size(); at += 50) {
        // Twelve 4-byte floats, the normal and three corners, fill bytes 0 to 47. Swapping the
        // outer and the inner pair turns bytes a b c d into d c b a.
        for (std::size_t f = 0; f < 12; ++f) {
            std::swap(s[at + 4 * f], s[at + 4 * f + 3]);
            std::swap(s[at + 4 * f + 1], s[at + 4 * f + 2]);
        }
        // The 2-byte attribute that closes the record.
        std::swap(s[at + 48], s[at + 49]);
    }
    return s;
}

// Since the triangle count is not swapped, the loader can notice the byte order just from the
// records. The full outputs are compared, so counts, box and grid must agree.
TEST(ProbeModel, ByteSwappedRealModelReadsTheSame) {
    const std::string dir = testkit::shared_models_dir();
    if (dir.empty()) GTEST_SKIP() << "no shared models";
    const testkit::scratch_dir scratch;
    for (const char* name : {"mold_cavity_inch.stl", "robot_figure_188k.stl"}) {
        testkit::write_file("swapped.stl", byte_swapped_stl(testkit::read_file(dir + "/" + name)));
        const testkit::probe_run original = run_probe_here("model-info '" + dir + "/" + name + "'");
        const testkit::probe_run swapped = run_probe_here("model-info swapped.stl");
        ASSERT_EQ(swapped.status, 0) << swapped.err;
        EXPECT_EQ(swapped.out, original.out) << name;
    }
}

TEST(ProbeModel, TriWriteReadsBackIdentically) {
    const std::string dir = testkit::shared_models_dir();
    if (dir.empty()) GTEST_SKIP() << "no shared models";
    const testkit::scratch_dir scratch;
    const std::string in = "'" + dir + "/shapes_on_plate_crlf.stl'";
    const testkit::probe_run w = run_probe_here("tri-write " + in + " out.3df");
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_EQ(w.out, "count 1894\n");
    // The file has a 256-byte header and 98 bytes for each triangle: 256 + 1894 * 98 = 185868.
    EXPECT_EQ(testkit::read_file("out.3df").size(), 256u + 1894u * 98u);
    // The written file must give the same output as its source when loaded as either kind.
    for (const char* kind : {"3", "4"}) {
        const testkit::probe_run a = run_probe_here("model-info " + in + " --kind " + kind);
        const testkit::probe_run b = run_probe_here(std::string("model-info out.3df --kind ") + kind);
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_EQ(b.out, a.out) << kind;
    }
    const testkit::probe_run v = run_probe_here("tri-write " + in + " v.3df --version 1.5");
    ASSERT_EQ(v.status, 0) << v.err;
    // The version is stored as a float at the start of the file. 1.5 has an exact binary form, so
    // comparing for equality works.
    EXPECT_EQ(testkit::image_f32(testkit::read_file("v.3df"), 0), 1.5F);
}

TEST(ProbeModel, GroupFilePartsWithAny) {
    const testkit::scratch_dir scratch;
    using testkit::tri_triangle;
    // Three triangles numbered 0, 2 and 7, with a group table of three entries. The number 7 lies
    // beyond that table.
    testkit::write_file(
        "g.3df", testkit::tri_v2_image({tri_triangle(0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
                                        tri_triangle(2, {5, 5, 1}, {6, 5, 1}, {5, 6, 2}),
                                        tri_triangle(7, {9, 9, 9}, {9, 8, 9}, {8, 9, 9})},
                                       {{1, "%check", 0, 0}, {0, "", 0, 0}, {1, "walls", 0, 0}}));
    const testkit::probe_run r = run_probe_here("model-info g.3df --any --kind 4");
    ASSERT_EQ(r.status, 0) << r.err;
    // The box ends at 6 6 2, so it covers the first two triangles and leaves out the one near 9 9
    // 9. With --any the triangles are counted in the parts, one in each, and items stays 0.
    EXPECT_EQ(r.out,
              "kind 4\nitems 0\nparts 2\npart 0 kind 4 count 1 marked 0\n"
              "part 1 kind 4 count 1 marked 1\nbox 0 0 0 6 6 2\ngrid 0 0\n");
    // Without --any the same file loads as one model of all records.
    const testkit::probe_run plain = run_probe_here("model-info g.3df --kind 3");
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Here the box reaches 9 9 9, which shows that the triangle numbered 7 is loaded as well.
    EXPECT_NE(plain.out.find("items 3\nparts 0\nbox 0 0 0 9 9 9\n"), std::string::npos) << plain.out;
}

TEST(ProbeModel, RefusedFilesAndUsage) {
    const testkit::scratch_dir scratch;
    // A file that is well formed apart from its version 3.0, to tell the loader's error -4 from
    // the -2 of a missing or empty file.
    testkit::write_file("v3.3df", testkit::tri_v1_image({testkit::tri_triangle(0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0})}, 3.0F));
    testkit::write_file("empty.stl", "");
    struct refused {
        const char* args;
        const char* message;
    };
    // The last row names a file that would itself fail with -4, yet expects the usage text, so the
    // version option must be checked before the file is loaded. Version 2 is refused there, while
    // 1.5 is accepted in the test above.
    for (const refused c : {refused{"model-info missing.stl", "error -2"},
                            refused{"model-info empty.stl", "error -2"},
                            refused{"model-info v3.3df", "error -4"},
                            refused{"model-info v3.3df --kind 4 --any", "error -4"},
                            refused{"model-info", "usage"},
                            refused{"model-info a.stl --kind 5", "usage"},
                            refused{"tri-write missing.stl out.3df", "error -2"},
                            refused{"tri-write v3.3df out.3df --version 2", "usage"}}) {
        const testkit::probe_run r = run_probe_here(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        // A refused run must leave standard output empty, so no partial result is printed before
        // the error.
        EXPECT_EQ(r.out, "") << c.args;
    }
}

}  // namespace
