// The probe's holder-check command from outside: a plate high above the path meets the shaft
// of the middle points; the modes cut, stop with the message and a point mark, or lift on the
// height grid; refused input.
#include <gtest/gtest.h>

#include <string>

#include "testkit/probe_kit.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using testkit::run_probe_here;

// A strip 12 high over 7.5 <= x <= 8.5.
void write_job() {
    testkit::write_file("strip.stl",
                        "solid strip\n"
                        "facet normal 0 0 1\nouter loop\nvertex 7.5 -10 12\nvertex 8.5 -10 12\n"
                        "vertex 8.5 10 12\nendloop\nendfacet\n"
                        "facet normal 0 0 1\nouter loop\nvertex 7.5 -10 12\nvertex 8.5 10 12\n"
                        "vertex 7.5 10 12\nendloop\nendfacet\n"
                        "endsolid strip\n");
    std::string path = "# x y z [type]\n";
    for (int i = 0; i < 12; ++i) path += std::to_string(i) + " 0 0" + (i == 10 ? " 2\n" : "\n");
    testkit::write_file("path.txt", path);
}

const std::string job = "holder-check strip.stl path.txt --geom 30,40,40,50,60,20,20,20,40 --tool 1,1,1,10,6";

TEST(ProbeHolderCheck, ModesOnAStrip) {
    testkit::scratch_dir dir;
    write_job();
    const testkit::probe_run cut = run_probe_here(job + " --mode 0");
    ASSERT_EQ(cut.status, 0) << cut.err;
    EXPECT_NE(cut.out.find("count 5\ntypes 0 0 0 0 0\nresult -2\n"), std::string::npos) << cut.out;
    EXPECT_EQ(cut.out.find("collision none"), std::string::npos) << cut.out;

    const testkit::probe_run stop = run_probe_here(job + " --mode 2");
    ASSERT_EQ(stop.status, 0) << stop.err;
    EXPECT_NE(stop.out.find("count 12\ntypes 0 0 0 0 0 10 10 10 10 10 2 10\nresult 0\nmessage 6007,0\npoint mark\n"),
              std::string::npos)
        << stop.out;
    EXPECT_NE(stop.out.find("lift 0.000000"), std::string::npos) << stop.out;
}

TEST(ProbeHolderCheck, AvoidingCheckLiftsOnTheGrid) {
    testkit::scratch_dir dir;
    write_job();
    // A tool as wide as its shaft: only the holder body meets the strip, from x = 0 on
    // (the strip lies 12 above the tip, below the holder bottom at 30; the body is lowered).
    const testkit::probe_run r = run_probe_here(
        "holder-check strip.stl path.txt --geom 5,40,40,50,60,20,20,20,40 --tool 1,1,1,0,2 --avoid --mode 4 --grid 0.5");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("result 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("lift 7.000000"), std::string::npos) << r.out;
}

TEST(ProbeHolderCheck, RefusedInput) {
    testkit::scratch_dir dir;
    write_job();
    for (const std::string& args :
         {job, job + " --mode 5", job + " --mode 1.5", std::string("holder-check strip.stl path.txt --mode 0"),
          std::string("holder-check strip.stl missing.txt --mode 0 --geom 30,40,40,50,60,20,20,20,40"),
          job + " --mode 0 --grid 0", job + " --mode 0 --tool 4,1,1,1,1"}) {
        EXPECT_EQ(run_probe_here(args).status, 2) << args;
    }
}

}  // namespace
}  // namespace tarnwick
