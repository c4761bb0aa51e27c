// A Z-level job run again in one process after other jobs: the rest cycle's hand-off of a
// pocket's walls to Z-level machining (*ZOPT_MODE 1), then a Z-level job with a torus cutter
// and the whole rest in Z-level (*ZOPT_MODE 3), pocket jobs with other strategies, a pencil job
// with a stock model and a small-tool rest job at another computation scale, then the first
// Z-level job again. Its tool path must be the first run's, byte for byte apart from the
// job's id, clock and rising object numbers: nothing a run leaves behind reaches the next.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cycle/base/cycle.h"
#include "cycle/classes/cyc3d.h"
#include "testkit/host_runner.h"
#include "testkit/pocket_run_kit.h"
#include "testkit/testkit.h"

namespace {

using namespace tarnwick;

// Runs the rest cycle on the keyword file and returns the normalised tool path it wrote to
// the file, which is then removed; empty when the run failed.
std::string zrerun_keyword_job(const char* cfg, const char* pof) {
    const std::string arg = std::string("-S") + cfg;
    const char* argv[] = {"kvRmat", arg.c_str()};
    int code = -1;
    (void)testkit::capture_stdout([&] {
        if (cycle_start(&g_rmat_class, argv, 2, 0) != 0) code = cycle_run(&g_rmat_class);
    });
    if (code != 0) return {};
    const std::string path = e2e::pof_normalised(testkit::read_file(pof));
    std::remove(pof);
    return path;
}

std::string zrerun_square(double x0, double y0, double x1, double y1) {
    auto line = [](double a, double b, double c, double d) {
        return " oL( x[" + std::to_string(a) + "/" + std::to_string(c) + "] y[" + std::to_string(b) +
               "/" + std::to_string(d) + "] )\n";
    };
    return "oContour( ) {\n" + line(x0, y0, x1, y0) + line(x1, y0, x1, y1) + line(x1, y1, x0, y1) +
           line(x0, y1, x0, y0) + "}\n";
}

TEST(ZlevelRun, AJobRunAgainAfterOtherJobsGivesTheSameToolPath) {
    testkit::scratch_dir dir;
    e2e::write_square_pocket_block("part.stl");
    testkit::write_file("zopt.CFG", "*APPROX      part.stl\n*APT         zopt.pof\n*FRTYP       1\n"
                                    "*FRRADIUS    2\n*REF_FRTYP   1\n*REF_RADIUS  8\n*SICHEBENE   30\n"
                                    "*OBERFL      10\n*TIEF        0\n*ZOPT_MODE   1\n");
    const std::string first = zrerun_keyword_job("zopt.CFG", "zopt.pof");
    ASSERT_GT(testkit::count_of(first, "\n31: o"), 0) << first;

    testkit::write_file("ztorus.CFG", "*APPROX      part.stl\n*APT         ztorus.pof\n*METHOD      1\n"
                                      "*FRTYP       3\n*FRRADIUS    3\n*FRBOGEN     1\n*REF_FRTYP   1\n"
                                      "*REF_RADIUS  8\n*SICHEBENE   30\n*ZCONDITION  0\n*ZOPT_MODE   3\n");
    EXPECT_FALSE(zrerun_keyword_job("ztorus.CFG", "ztorus.pof").empty());
    const std::string pocket_pcf = "geoSource := in.kvx\ntoolDiameter := 10\ninfeedLength := 5\n"
                                   "clearancePlane := 10\nsurface := 0\ndepth := 2\ninfeedDepth := 1\n"
                                   "oriAutomatic := full\n";
    for (const char* strategy : {"outsideIn", "stockOutin", "openPocket"}) {
        EXPECT_EQ(testkit::run_pocket(pocket_pcf + "strategy := " + strategy + "\n", zrerun_square(0, 0, 100, 60)).code,
                  0)
            << strategy;
    }
    e2e::write_v_valley("valley.stl");
    e2e::write_valley_stock_block("stock.stl");
    testkit::write_file("stock.CFG", "*APPROX      valley.stl\n*APT         stock.pof\n*METHOD      0\n"
                                     "*FRTYP       1\n*FRRADIUS    4\n*REF_FRTYP   1\n*REF_RADIUS  4\n"
                                     "*ZCONDITION  0\n*SICHEBENE   30\n*STOCK_3DF   stock.stl\n");
    EXPECT_FALSE(zrerun_keyword_job("stock.CFG", "stock.pof").empty());
    testkit::write_file("small.CFG", "*APPROX      valley.stl\n*APT         small.pof\n*METHOD      2\n"
                                     "*FRTYP       1\n*FRRADIUS    1\n*REF_FRTYP   1\n*REF_RADIUS  3\n"
                                     "*ZCONDITION  0\n*SICHEBENE   30\n*HORIZUSTEL  0.4\n");
    EXPECT_FALSE(zrerun_keyword_job("small.CFG", "small.pof").empty());

    for (int run = 0; run < 2; ++run) {
        const std::string again = zrerun_keyword_job("zopt.CFG", "zopt.pof");
        EXPECT_TRUE(again == first) << "run " << run << " writes another tool path:\n" << again;
    }
}

}  // namespace
