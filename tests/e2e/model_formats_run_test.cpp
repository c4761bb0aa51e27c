// The same part as an STL file, a binary triangle file (3DF) and an exchange file (a
// polyhedron) gives the same rest machining tool path: each file is generated from the same
// triangles with the same coordinates, and the three jobs, run by the host program from keyword
// files that differ only in the model's name, write the same moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "testkit/host_runner.h"
#include "testkit/kvx_kit.h"
#include "testkit/model_files.h"
#include "testkit/pof_verify.h"
#include "testkit/testkit.h"

namespace {

// The pocket block as STL, and the same triangles as a 3DF file (one triangle record each) and
// as an exchange file.
void write_formats() {
    e2e::write_square_pocket_block("part.stl");
    testkit::stl_mesh mesh;
    ASSERT_TRUE(testkit::stl_read("part.stl", &mesh));
    std::vector<testkit::tri_record> records;
    for (const auto& t : mesh.tris) records.push_back(testkit::tri_triangle(0, t[0], t[1], t[2]));
    testkit::write_file("part.3df", testkit::tri_v1_image(records));
    const testkit::kvx_from_stl kvx = testkit::kvx_polyhedron_from_ascii_stl("part.stl");
    ASSERT_EQ(kvx.triangles, static_cast<int>(mesh.tris.size()));
    testkit::write_file("part.kvx", kvx.text);
}

std::string formats_cfg(const std::string& model, const std::string& pof, int method) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "*APPROX      %s\n*APT         %s\n*METHOD      %d\n*FRTYP       1\n"
                  "*FRRADIUS    2\n*REF_FRTYP   1\n*REF_RADIUS  5\n*ZCONDITION  0\n*SICHEBENE   30\n",
                  model.c_str(), pof.c_str(), method);
    return text;
}

class ModelFormats : public ::testing::TestWithParam<int> {};

TEST_P(ModelFormats, SameToolPathFromStlTriangleFileAndExchangeFile) {
    testkit::scratch_dir dir;
    write_formats();
    const int method = GetParam();
    std::vector<testkit::pof_text> paths;
    for (const char* ext : {"stl", "3df", "kvx"}) {
        SCOPED_TRACE(ext);
        const std::string job = std::string("job_") + ext;
        testkit::write_file(job + ".CFG", formats_cfg(std::string("part.") + ext, job + ".pof", method));
        const e2e::host_result r = e2e::run_host("kvRmat -S" + job + ".CFG");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("signal=0"), std::string::npos) << r.err;
        paths.push_back(testkit::pof_parse_file(job + ".pof"));
        EXPECT_EQ(paths.back().bad_lines, 0U);
    }
    const testkit::pof_text& stl = paths[0];
    ASSERT_GE(stl.moves.size(), 20U) << "the job cuts the pocket's floor corners";
    for (std::size_t f = 1; f < paths.size(); ++f) {
        SCOPED_TRACE(f == 1 ? "3df" : "kvx");
        const testkit::pof_text& other = paths[f];
        ASSERT_EQ(other.moves.size(), stl.moves.size());
        for (std::size_t i = 0; i < stl.moves.size(); ++i) {
            EXPECT_EQ(other.moves[i].kind, stl.moves[i].kind) << "move " << i;
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(other.moves[i].p[k], stl.moves[i].p[k], 1e-6) << "move " << i << " axis " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, ModelFormats, ::testing::Values(1, 2),
                         [](const auto& tp) { return "Method" + std::to_string(tp.param); });

}  // namespace
