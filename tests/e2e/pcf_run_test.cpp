// Runs of the host program in the exchange-format output mode (-PCF): the exchange file named
// by geoOut, nothing on standard output or through the host callbacks, and the bypass file of
// a job that a missing parameter ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/host_runner.h"
#include "testkit/testkit.h"

namespace {

using e2e::run_host;
using e2e::split_lines;

std::vector<std::string> files_here() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PcfRun, EmptyRunWritesTheExchangeFileOnly) {
    testkit::scratch_dir dir;
    e2e::write_part_model("part.stl");
    testkit::write_file("run.pcf",
                        "  polySource    :=  \"part.stl\"\n  toolDiameter  :=  10\n"
                        "  geoOut        :=  \"out.kvx\"\n  precision     :=  4\n");
    const auto r = run_host("--callbacks kvRmat -Srun.pcf -PCF");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("exec=1 signal=0"), std::string::npos);
    for (const char* hook : {"[A]", "[B]", "[C]"}) EXPECT_EQ(r.err.find(hook), std::string::npos) << hook;
    const std::string kvx = testkit::read_file("out.kvx");
    const std::string head =
              "Varnholt Data Exchange File (c) Quillmate, 1993\n"
              "kVX-Version: 1.0\n"
              "Geometry\n"
              "Varnholt 3D Rest Machining Cycle\n"
              "\n"
              "vprecision(4)\n"
              "\n"
              " oPOF( L0[ cycle(Varnholt 3D Rest Machining Cycle) ] )\n"
              " oPOF( L0[ msgFile(cvrmattl.loc) ] )\n"
              " oPOF( L11[ vtoolAxis(0,0,1) ] )\n"
              " oPOF( L0[ cfgSource(run.pcf) ] )\n"
              // The rest run on the model: its start messages and the technology block.
              " oPOF( L0[ error(1602,) ] )\n"
              " oPOF( L0[ error(1011,) ] )\n"
              " oPOF( L0[ error(1018,) ] )\n"
              " oPOF( L0[ error(1128,) ] )\n"
              " oPOF( L0[ error(1129,) ] )\n"
              " oPOF( L0[ error(1023,) ] )\n"
              " oPOF( L10[ cycleFct(autoRestMachining) ] )\n"
              " oPOF( L10[ arg(F:clearancePlane:=900.0000) ] )\n"
              " oPOF( L10[ CPLANE(900) ] )\n"
              " oPOF( L10[ arg(F:retractPlane:=900.0000) ] )\n"
              " oPOF( L10[ RPLANE(900) ] )\n"
              " oPOF( L10[ arg(F:clearanceDistance:=2.0000) ] )\n"
              " oPOF( L10[ CDIST(2) ] )\n"
              " oPOF( L10[ T(0) ] )\n"
              " oPOF( L10[ aliasDef(FX,FX,2000,1) ] )\n"
              " oPOF( L10[ aliasDef(FZ,FZ,500,1) ] )\n"
              " oPOF( L10[ aliasDef(reducedFeedrate,FX,1000,1) ] )\n"
              " oPOF( L10[ aliasDef(S,S,2000,1) ] )\n"
              " oPOF( L10[ aliasUse(S) ] )\n"
              " oPOF( L10[ S(2000) ] )\n"
              " oPOF( L10[ SR(clockwise) ] )\n"
              " oPOF( L10[ tr(S) ] )\n"
              " oPOF( L10[ tr(SR) ] )\n"
              " oPOF( L10[ FX(2000) ] )\n"
              " oPOF( L10[ FZ(500) ] )\n"
              " oPOF( L10[ aliasUse(FX) ] )\n"
              " oPOF( L10[ tr(FX) ] )\n"
              " oPOF( L0[ error(1313,0) ] )\n"
              " oPOF( L0[ error(1130,0) ] )\n"
              " oPOF( L0[ error(1607,1,1) ] )\n";
    const std::string end = " oPOF( L0[ cycleEnd(Varnholt 3D Rest Machining Cycle) ] )\n";
    // The head as above, then the tool path of the rest zone, then the cycle end.
    ASSERT_GT(kvx.size(), head.size() + end.size());
    EXPECT_EQ(kvx.substr(0, head.size()), head);
    EXPECT_NE(kvx.find("   oL( ", head.size()), std::string::npos);
    EXPECT_EQ(kvx.substr(kvx.size() - end.size()), end);
    // The work boundary of the run stays beside the job.
    EXPECT_EQ(files_here(),
              (std::vector<std::string>{"host.err", "out.kvx", "part.stl", "rbnd.kvx", "run.pcf", "tmp.bnd"}));
}

TEST(PcfRun, MissingParameterWritesTheBypassFile) {
    testkit::scratch_dir dir;
    e2e::write_part_model("part.stl");
    testkit::write_file("run.pcf", "  polySource :=  \"part.stl\"\n  geoOut :=  \"out.kvx\"\n");
    const auto r = run_host("kvRmat -Srun.pcf -PCF");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(testkit::read_file("kvByPass.pof"),
              "0: cycle(Varnholt 3D Rest Machining Cycle)\n"
              "0: msgFile(cvrmattl.loc)\n"
              "0: error(1,(toolDiameter))\n");
    // The error record closed the exchange file: the end record of the run is not in it.
    const auto lines = split_lines(testkit::read_file("out.kvx"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), " oPOF( L0[ cfgSource(run.pcf) ] )");
}

TEST(PcfRun, NormalEndLeavesAnOldBypassFileAndNoGeoOutWritesNoFile) {
    testkit::scratch_dir dir;
    e2e::write_part_model("part.stl");
    testkit::write_file("kvByPass.pof", "earlier job\n");
    testkit::write_file("run.pcf", "  polySource    :=  \"part.stl\"\n  toolDiameter  :=  10\n");
    auto r = run_host("kvRmat -Srun.pcf -PCF");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(testkit::read_file("kvByPass.pof"), "earlier job\n");
    EXPECT_EQ(files_here(), (std::vector<std::string>{"host.err", "kvByPass.pof", "part.stl", "rbnd.kvx", "run.pcf", "tmp.bnd"}));
    // Without geoOut the bypass list is still kept and replaces the old file.
    testkit::write_file("run.pcf", "  polySource    :=  \"part.stl\"\n");
    r = run_host("kvRmat -Srun.pcf -PCF");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(testkit::read_file("kvByPass.pof"),
              "0: cycle(Varnholt 3D Rest Machining Cycle)\n"
              "0: msgFile(cvrmattl.loc)\n"
              "0: error(1,(toolDiameter))\n");
}

}  // namespace
