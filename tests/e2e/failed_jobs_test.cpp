// Jobs that used to end in ways a user cannot act on, run through the host: each either
// writes its tool path with exit status 0, or exits non-zero with a line that names the cause
// (the file, the collision), never with signal 1 and no message, never with signal 100
// without a cancel.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/host_runner.h"
#include "testkit/pof_verify.h"
#include "testkit/testkit.h"

namespace {

using e2e::host_result;
using e2e::run_host;
using e2e::split_lines;

// The host's own lines ("tarnwick: ...").
std::vector<std::string> failed_job_own_lines(const std::string& err) {
    std::vector<std::string> out;
    for (const std::string& l : split_lines(err))
        if (l.rfind("tarnwick: ", 0) == 0) out.push_back(l);
    return out;
}

bool failed_job_has_line(const std::string& err, const std::string& line) {
    for (const std::string& l : split_lines(err))
        if (l == line) return true;
    return false;
}

std::size_t failed_job_cutting_moves(const testkit::pof_text& pof) {
    std::size_t n = 0;
    for (const testkit::pof_move& m : pof.moves) n += m.kind != testkit::pof_move_kind::rapid ? 1 : 0;
    return n;
}

// A model file that does not exist: named before the run, named by the module's message, and
// named again as the first error on the last line.
TEST(FailedJobs, MissingModelIsNamed) {
    struct missing_case {
        const char* job_name;
        const char* job;
        const char* before;  // the host's line before the run
    };
    const missing_case cases[] = {
        {"job.pcf", "  polySource    :=  \"part.3df\"\n  toolDiameter  :=  10\n",
         "tarnwick: model file part.3df (polySource) not found"},
        {"job.CFG", "*APPROX      part.3df\n*METHOD      1\n*FRRADIUS    2\n*REF_RADIUS  5\n",
         "tarnwick: model file part.3df (*APPROX) not found"},
    };
    for (const missing_case& c : cases) {
        testkit::scratch_dir dir;
        testkit::write_file(c.job_name, c.job);
        const host_result r = run_host(std::string("kvRmat -S") + c.job_name);
        const std::vector<std::string> own = failed_job_own_lines(r.err);
        ASSERT_EQ(own.size(), 2U) << r.err;
        EXPECT_EQ(own.front(), c.before);
        EXPECT_TRUE(failed_job_has_line(r.err, "message 1127: * Error could not find file part.3df")) << r.err;
        EXPECT_EQ(own.back(), "tarnwick: first error: message 1127: * Error could not find file part.3df");
        EXPECT_EQ(split_lines(r.err).back(), "exec=1 signal=1");
        EXPECT_EQ(r.status, 1);
    }
}

// *METHOD 2 with a torus cutter on the lettered pocket box, and with a flat cutter on a pocket
// block: every zone the curve network left with points is machined (zones a join emptied are
// not counted), and the job writes its tool path.
TEST(FailedJobs, ParallelZonesWithTorusAndFlatCuttersWriteTheirPath) {
    struct zone_case {
        const char* name;
        const char* model;  // from ../shared/data/models, or "" for the generated pocket block
        const char* tools;
    };
    const zone_case cases[] = {
        {"torus on the lettered box", "lettered_pocket_box.stl",
         "*FRTYP       3\n*FRRADIUS    2\n*FRBOGEN     0.5\n*REF_FRTYP   3\n*REF_RADIUS  5\n*REF_BOGEN   1\n"
         "*SICHEBENE   20\n"},
        {"flat cutter in the pocket block", "",
         "*FRTYP       2\n*FRRADIUS    2\n*REF_FRTYP   1\n*REF_RADIUS  8\n*SICHEBENE   60\n"},
    };
    const std::string shared = testkit::shared_models_dir();
    std::size_t ran = 0;
    for (const zone_case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::scratch_dir dir;
        if (c.model[0] == '\0') {
            e2e::write_square_pocket_block("part.stl");
        } else if (!shared.empty() && std::filesystem::exists(shared + "/" + c.model)) {
            std::filesystem::copy_file(shared + "/" + c.model, "part.stl");
        } else {
            continue;
        }
        ++ran;
        testkit::write_file("run.CFG", std::string("*APPROX      part.stl\n*APT         job.pof\n*METHOD      2\n"
                                                   "*ZCONDITION  0\n") +
                                           c.tools);
        const host_result r = run_host("kvRmat -Srun.CFG");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(split_lines(r.err).back(), "exec=1 signal=0") << r.err;
        EXPECT_TRUE(failed_job_own_lines(r.err).empty()) << r.err;
        EXPECT_EQ(r.err.find("skipped"), std::string::npos) << r.err;
        ASSERT_TRUE(std::filesystem::exists("job.pof"));
        const testkit::pof_text pof = testkit::pof_parse_file("job.pof");
        EXPECT_EQ(pof.bad_lines, 0U);
        EXPECT_GT(failed_job_cutting_moves(pof), 100U);
        EXPECT_GE(testkit::pof_count_lines(pof, "beg ctx rmat dat(parallel)"), 1U);
    }
    if (ran < std::size(cases)) GTEST_SKIP() << "lettered_pocket_box.stl of ../shared/data/models is absent";
}

// The Z-level hand-off on the square pocket with a shaft that meets the walls in the holder
// check's stop mode: the job ends failed and names the collision; a cancel of the same job
// is still a cancel.
TEST(FailedJobs, ZoptHolderCollisionIsNotACancel) {
    testkit::scratch_dir dir;
    e2e::write_square_pocket_block("part.stl");
    testkit::write_file("run.CFG",
                        "*APPROX      part.stl\n*APT         job.pof\n*FRTYP       1\n*FRRADIUS    2\n"
                        "*REF_FRTYP   1\n*REF_RADIUS  8\n*SICHEBENE   30\n*OBERFL      10\n*TIEF        0\n"
                        "*ZOPT_MODE   3\n*HOLDCHECK   2\n*HOLDCHECK_MODE 0\n*TIP_LENGTH  5\n"
                        "*SHAFT_DIAMETER 8\n");
    const host_result r = run_host("kvRmat -Srun.CFG");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(split_lines(r.err).back(), "exec=1 signal=1") << r.err;
    EXPECT_TRUE(failed_job_has_line(r.err, "message 6007: * Tool holder Collision")) << r.err;
    EXPECT_TRUE(failed_job_has_line(r.err, "message 6012: * Stop calculation")) << r.err;
    EXPECT_FALSE(failed_job_has_line(r.err, "message 1312: * User canceled operation")) << r.err;
    EXPECT_EQ(failed_job_own_lines(r.err).back(), "tarnwick: first error: message 6007: * Tool holder Collision");

    const host_result cancelled = run_host("--cancel-after 200 kvRmat -Srun.CFG");
    EXPECT_EQ(cancelled.status, 3) << cancelled.err;
    EXPECT_EQ(split_lines(cancelled.err).back(), "exec=1 signal=100");
    EXPECT_TRUE(failed_job_own_lines(cancelled.err).empty()) << cancelled.err;
}

}  // namespace
