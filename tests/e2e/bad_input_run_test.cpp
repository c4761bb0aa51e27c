// Host runs of jobs whose input is out of all proportion: a model or boundary with a point far
// away, tools that are not finite or far too small or large for the part, and the Z-level
// hand-off over the default height range at a fine step and in inches. Each ends at once with
// its message, or computes only the levels that can cut, with the moves it always had. Then
// output that cannot be written (a full disk, a folder that is not there, a read-only work
// directory) and model files cut short: each named, none passing for a complete run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/host_runner.h"
#include "testkit/model_files.h"
#include "testkit/pof_verify.h"
#include "testkit/testkit.h"

namespace {

// Two triangles over [0, 10]^2, the first with its third corner at the given point.
void write_two_triangles(const std::string& path, testkit::xyz corner) {
    testkit::write_file(path, testkit::stl_ascii_text({testkit::up_facet({0, 0, 0}, {10, 0, 0}, corner),
                                                       testkit::up_facet({0, 0, 0}, {10, 10, 1}, {0, 10, 0})}));
}

struct far_case {
    const char* name;
    testkit::xyz corner;
    std::string job;      // file name; a parameter file (.pcf) or a keyword file (.CFG)
    std::string text;     // the job, naming the model m.stl
    const char* message;  // the number of the message that ends the run
};
void PrintTo(const far_case& c, std::ostream* os) { *os << c.name; }

// The default rest job of a 6 mm ball after 10 mm, and keyword jobs of a 3 mm radius after 5.
const char* const far_rest_pcf =
    "  polySource := \"m.stl\"\n  toolDiameter := 6\n  toolType := ballMill\n"
    "  referenceToolDiameter := 10\n  clearancePlane := 20\n";
std::string far_rest_cfg(const std::string& extra) {
    return "*APPROX m.stl\n*METHOD 1\n*FRRADIUS 3\n*REF_RADIUS 5\n" + extra;
}

class FarInputRun : public ::testing::TestWithParam<far_case> {};

// The scans of these jobs would grow to gigabytes over hours and took no stop request inside
// a line: they are refused before a line is scanned (the first rest information file holds
// its header alone), or the tool check refuses the tool before anything is computed.
TEST_P(FarInputRun, EndsAtOnceWithItsMessage) {
    const far_case& c = GetParam();
    testkit::scratch_dir dir;
    write_two_triangles("m.stl", c.corner);
    testkit::write_file("b.bnd", "**BND 1\nX0 Y0 Z0\nX1000000000 Y0 Z0\nX10 Y10 Z0\nX0 Y10 Z0\n**END\n");
    testkit::write_file(c.job, c.text);
    const e2e::host_result r = e2e::run_host("kvRmat -S" + c.job);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(std::string("tarnwick: first error: message ") + c.message + ": "), std::string::npos)
        << r.err;
    if (std::filesystem::exists("tmpx.rif")) {
        EXPECT_LT(std::filesystem::file_size("tmpx.rif"), 1024u);
    }
    EXPECT_EQ(r.out.find("oL["), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FarInputRun,
    ::testing::Values(
        far_case{"CornerAtYOneBillion", {10, 1e9, 0}, "job.pcf", far_rest_pcf, "1209"},
        far_case{"CornerAtXOneBillion", {1e9, 10, 0}, "job.pcf", far_rest_pcf, "1209"},
        far_case{"PencilOnAVertexAt3e38", {10, 3e38, 0}, "job.CFG",
                 "*APPROX m.stl\n*METHOD 0\n*FRRADIUS 3\n*REF_RADIUS 5\n", "1209"},
        far_case{"BoundaryPointAtXOneBillion", {10, 10, 0}, "job.CFG", far_rest_cfg("*BOUNDARY b.bnd\n"),
                 "1209"},
        far_case{"TinyCutter", {10, 10, 0}, "job.CFG",
                 "*APPROX m.stl\n*METHOD 1\n*FRRADIUS 1e-9\n*REF_RADIUS 5\n", "1131"},
        far_case{"CutterNan", {10, 10, 0}, "job.CFG",
                 "*APPROX m.stl\n*METHOD 1\n*FRRADIUS nan\n*REF_RADIUS 5\n", "1131"},
        far_case{"ToolDiameterNan", {10, 10, 0}, "job.pcf",
                 "  polySource := \"m.stl\"\n  toolDiameter := nan\n  referenceToolDiameter := 10\n", "1131"},
        far_case{"HugeReference", {10, 10, 0}, "job.CFG",
                 "*APPROX m.stl\n*METHOD 1\n*FRRADIUS 3\n*REF_RADIUS 1e9\n", "1131"},
        far_case{"InfiniteReference", {10, 10, 0}, "job.CFG",
                 "*APPROX m.stl\n*METHOD 1\n*FRRADIUS 3\n*REF_RADIUS inf\n", "1131"},
        far_case{"InfiniteReferenceAllowance", {10, 10, 0}, "job.CFG", far_rest_cfg("*REF_ALLOWANCE inf\n"),
                 "1131"}),
    [](const ::testing::TestParamInfo<far_case>& i) { return std::string(i.param.name); });

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The moves of a POF text without their object numbers.
std::string zrange_moves(const std::string& pof) {
    std::string m;
    for (const std::string& l : e2e::split_lines(pof)) {
        if (l.rfind("31: o", 0) == 0) m += l.substr(0, 6) + l.substr(l.find(']') + 1) + "\n";
    }
    return m;
}

// The Z-level hand-off takes its height range from *OBERFL and *TIEF, 10000 above and below by
// default: at a step of 0.05 that was 400,000 levels, filled one by one through the whole list,
// each then run. Only the levels that can cut are made now, at the heights they had: the moves
// are those of the same job with a range round the part (above its top, below its floor, as
// before), the level count a part's worth.
TEST(ZLevelRange, DefaultRangeAtAFineStepGivesTheMovesOfARangeRoundThePart) {
    const std::string job =
        "*APPROX part.stl\n*APT job.pof\n*FRTYP 1\n*FRRADIUS 2\n*REF_FRTYP 1\n*REF_RADIUS 8\n"
        "*SICHEBENE 30\n*HORIZUSTEL 0.05\n*ZOPT_MODE 1\n";
    std::string moves[2];
    std::size_t levels[2] = {0, 0};
    for (int range = 0; range < 2; ++range) {
        testkit::scratch_dir dir;
        e2e::write_square_pocket_block("part.stl");
        testkit::write_file("run.CFG", job + (range == 0 ? "" : "*OBERFL 12\n*TIEF -20\n"));
        const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG");
        EXPECT_NE(r.err.find("signal=0"), std::string::npos) << r.err;
        const std::string pof = testkit::read_file("job.pof");
        moves[range] = zrange_moves(pof);
        levels[range] = count_of(pof, "0: error(3009,");
    }
    EXPECT_GT(count_of(moves[0], "\n"), 1000u);
    EXPECT_EQ(moves[0], moves[1]);
    EXPECT_GT(levels[0], 150u);  // the pocket's 10 mm in steps of 0.05, with a margin
    EXPECT_LT(levels[0], 250u);
}

// The hand-off on the inch mould (ball 1/32 after 1/8 in, fine steps): over 30 minutes in the
// level fill before, now within seconds, with a level count of the mould's 1.625 in height and
// no move into the part.
TEST(ZLevelRange, InchMouldHandOffFinishes) {
    const std::string shared = testkit::shared_models_dir();
    if (shared.empty() || !std::filesystem::exists(shared + "/mold_cavity_inch.stl"))
        GTEST_SKIP() << "the real models of ../shared/data/models are absent";
    testkit::scratch_dir dir;
    std::filesystem::copy_file(shared + "/mold_cavity_inch.stl", "part.stl");
    testkit::write_file("run.CFG",
                        "*APPROX part.stl\n*APT job.pof\n*METHOD 1\n*FRTYP 1\n*FRRADIUS 0.03125\n"
                        "*REF_FRTYP 1\n*REF_RADIUS 0.125\n*INCH 1\n*AUFLMIN 0.0019685\n"
                        "*AUFLMAX 0.0393701\n*HORIZUSTEL 0.01\n*PRECISION 0.000393701\n"
                        "*ZCONDITION 0\n*ZOPT_MODE 1\n");
    const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG");
    EXPECT_NE(r.err.find("signal=0"), std::string::npos) << r.err;
    const std::string pof = testkit::read_file("job.pof");
    const std::size_t levels = count_of(pof, "0: error(3009,");
    EXPECT_GT(levels, 0u);
    EXPECT_LE(levels, 170u + 5u);
    const testkit::pof_text parsed = testkit::pof_parse_file("job.pof");
    testkit::stl_mesh mesh;
    ASSERT_TRUE(testkit::stl_read("part.stl", &mesh));
    const testkit::gouge_result g = testkit::pof_gouge_check(parsed, mesh, 0.0, false, 0.005, 0.005);
    if (g.checked > 0) {
        EXPECT_GE(g.min_distance, 0.03125 - 0.0005) << testkit::gouge_where(parsed, g);
    }
}

}  // namespace

namespace {

// A rest job on the V-valley that writes a tool path, with the keywords given.
std::string output_job(const std::string& extra) {
    return "*APPROX part.stl\n*METHOD 1\n*FRRADIUS 1\n*REF_RADIUS 5\n*ZCONDITION 0\n" + extra;
}

std::size_t output_moves(const std::string& pof) { return count_of(pof, "\n31: o"); }

// A full disk, a tool path file in a folder that does not exist, a work directory that cannot
// be written: none passes for success any more, and each names its file.
TEST(OutputFault, FullStandardOutputFailsTheRun) {
    testkit::scratch_dir dir;
    e2e::write_v_valley("part.stl");
    testkit::write_file("run.CFG", output_job(""));
    const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG >/dev/full");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("message 1108: * Fehler beim Schreiben der Zyklenausgaben ("
                         "standard output)\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tarnwick: standard output could not be written (No space left on device)\n"),
              std::string::npos)
        << r.err;
}

TEST(OutputFault, FullToolPathFileFailsTheRun) {
    testkit::scratch_dir dir;
    e2e::write_v_valley("part.stl");
    testkit::write_file("run.CFG", output_job("*APT /dev/full\n"));
    const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("message 1108: * Fehler beim Schreiben der Zyklenausgaben ("
                         "/dev/full)\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tarnwick: /dev/full could not be written completely\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("signal=1"), std::string::npos);
}

TEST(OutputFault, ToolPathFileInAMissingFolderGoesToStandardOutputAndFailsTheRun) {
    testkit::scratch_dir dir;
    e2e::write_v_valley("part.stl");
    testkit::write_file("run.CFG", output_job("*APT nodir/job.pof\n"));
    const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG");
    EXPECT_EQ(r.status, 1) << r.err;
    // The job sends it with its header, before it names its message file: shown by number.
    EXPECT_NE(r.err.find("message: 1120,nodir/job.pof\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tarnwick: tool path file nodir/job.pof cannot be opened; the tool path "
                         "went to standard output\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("signal=0"), std::string::npos);
    EXPECT_GT(output_moves(r.out), 50u);
    EXPECT_NE(r.out.find("0: error(1120,nodir/job.pof)\n"), std::string::npos);
}

TEST(OutputFault, WorkFileThatCannotBeWrittenIsNamed) {
    testkit::scratch_dir dir;
    e2e::write_v_valley("part.stl");
    // A work directory that is not there fails as a read-only one does, also for root.
    testkit::write_file("run.CFG", output_job("*TMP_DIR nodir\n"));
    const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("message 1108: * Fehler beim Schreiben der Zyklenausgaben ("
                         "nodir/tmp.bnd)\n"), std::string::npos) << r.err;
}

TEST(OutputFault, ReadOnlyWorkDirectoryNamesTheWorkFile) {
    if (geteuid() == 0) GTEST_SKIP() << "a read-only directory does not stop root";
    testkit::scratch_dir dir;
    std::filesystem::create_directory("ro");
    e2e::write_v_valley("ro/part.stl");
    testkit::write_file("ro/run.CFG", output_job("*APT ../job.pof\n"));
    std::filesystem::permissions("ro", std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    const std::string command =
        "cd ro && " + testkit::host_program_path() + " kvRmat -Srun.CFG >../out.txt 2>../err.txt";
    const int status = std::system(command.c_str());
    std::filesystem::permissions("ro", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(testkit::read_file("err.txt").find("message 1108: * Fehler beim Schreiben der Zyklenausgaben ("
                         "tmp.bnd)\n"), std::string::npos)
        << testkit::read_file("err.txt");
}

// A model file cut short is machined as far as it goes, as before, and says how many of its
// announced triangles were read.
TEST(OutputFault, TruncatedModelFileIsMachinedWithAWarning) {
    for (const bool binary : {true, false}) {
        testkit::scratch_dir dir;
        e2e::write_v_valley("whole.stl");
        testkit::stl_mesh mesh;
        ASSERT_TRUE(testkit::stl_read("whole.stl", &mesh));
        ASSERT_EQ(mesh.tris.size(), 4u);
        std::vector<testkit::stl_facet> facets;
        for (const auto& t : mesh.tris) facets.push_back(testkit::up_facet(t[0], t[1], t[2]));
        // The binary file ends 20 bytes into its last record, the ASCII file before the last
        // vertex line of its last facet.
        std::string bytes = binary ? testkit::stl_binary_image(facets) : testkit::stl_ascii_text(facets);
        bytes.resize(binary ? bytes.size() - 30 : bytes.rfind('\n', bytes.rfind("vertex")) + 1);
        testkit::write_file("part.stl", bytes);
        testkit::write_file("run.CFG", output_job(""));
        const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG");
        EXPECT_EQ(r.status, 0) << binary << "\n" << r.err;
        EXPECT_NE(r.err.find("message 1121: * Warning: the model file ends early: 3 of 4 "
                             "triangles read\n"), std::string::npos) << binary << "\n" << r.err;
        EXPECT_GT(output_moves(r.out), 10u) << binary;
    }
}

}  // namespace
