// The probe's holder commands from outside: mesh counts and extents of the sections, the
// triangle pair answers, positions against a plate model and a shared model, and refused
// input.
#include <gtest/gtest.h>

#include <string>

#include "testkit/probe_kit.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using testkit::run_probe_here;

// The leading space lets the text be appended straight to a command. The first five numbers are
// heights above the tip and the last four are diameters: 20 and 30 come back as the radii 10 and
// 15 in the first segment line checked below.
const std::string geom = " --geom 40,50,60,70,90,20,30,40,80";

TEST(ProbeHolder, MeshOfTheSections) {
    testkit::scratch_dir dir;
    const testkit::probe_run r = run_probe_here("holder-mesh" + geom + " --tol 0.05");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("segment 10 40 15 50 type 1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("segment 40 70 40 90 type 2"), std::string::npos) << r.out;
    // Steps per segment: 1 + floor(pi / acos((g - t) / g)) at its largest radius g.
    EXPECT_NE(r.out.find("mesh holder triangles 220 box"), std::string::npos) << r.out;
    // Both totals are two triangles per step over three segments. At tolerance 0.05 the radii 10,
    // 15 and 15 take 32, 39 and 39 steps, which makes 220; the radii 20, 40 and 40 take 45, 63 and
    // 63, which makes 342.
    EXPECT_NE(r.out.find("mesh head triangles 342 box"), std::string::npos) << r.out;
}

TEST(ProbeHolder, TrianglePairs) {
    testkit::scratch_dir dir;
    testkit::write_file("pairs.txt",
                        "# shared edge, parallel planes, degenerate\n"
                        "0 0 0 1 0 0 0 1 0  1 0 0 0 1 0 1 1 0\n"
                        "0 0 0 1 0 0 0 1 0  0 0 1 1 0 1 0 1 1\n"
                        "\n"
                        "0 0 0 0 0 0 0 0 0  0 0 0 1 0 0 0 1 0\n");
    const testkit::probe_run r = run_probe_here("tri-tri pairs.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    // There is one answer per pair, and the comment and blank lines give none. The shared edge
    // counts as touching. The degenerate triangle gives 0 although its single point is a corner of
    // the other triangle.
    EXPECT_EQ(r.out, "1\n0\n0\n");
    // Nine numbers make one triangle, where a pair needs eighteen.
    testkit::write_file("short.txt", "0 0 0 1 0 0 0 1 0\n");
    EXPECT_EQ(run_probe_here("tri-tri short.txt").status, 2);
    EXPECT_EQ(run_probe_here("tri-tri missing.txt").status, 2);
}

// A null axis leaves out --axis. The expected text is what is printed before the word "triangle".
struct probe_position_case {
    const char* name;
    const char* at;
    const char* axis;
    const char* expected;
};

TEST(ProbeHolder, PositionsAgainstAPlate) {
    testkit::scratch_dir dir;
    testkit::write_file("plate.stl",
                        "solid plate\n"
                        "facet normal 0 0 1\nouter loop\nvertex -100 -100 0\nvertex 100 -100 0\n"
                        "vertex 100 100 0\nendloop\nendfacet\n"
                        "facet normal 0 0 1\nouter loop\nvertex -100 -100 0\nvertex 100 100 0\n"
                        "vertex -100 100 0\nendloop\nendfacet\n"
                        "endsolid plate\n");
    // The holder spans 40 to 60 above the tip and the head 60 to 90. With the tip at -45 the
    // holder spans -5 to 15 and crosses the plate; at -75 it lies wholly below and the head, from
    // -15 to 15, crosses. Lying at height 5 both parts reach the plate and the head, kind 3, is
    // reported. At height 45 even the head's radius of 40 stays clear.
    const probe_position_case cases[] = {
        {"upright_above", "0,0,0", nullptr, "free\nkind 0\n"},
        {"holder_in_the_plate", "0,0,-45", nullptr, "-2\nkind 2\n"},
        {"head_in_the_plate", "0,0,-75", nullptr, "-2\nkind 3\n"},
        {"lying_on_the_side", "0,0,5", "1,0,0", "-2\nkind 3\n"},
        {"lying_high", "0,0,45", "0,1,0", "free\nkind 0\n"},
    };
    for (const probe_position_case& c : cases) {
        std::string args = "holder-test plate.stl" + geom + " --at " + c.at;
        if (c.axis != nullptr) args += std::string(" --axis ") + c.axis;
        const testkit::probe_run r = run_probe_here(args);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        // A free position prints no "triangle"; find then gives npos and substr keeps the whole
        // output.
        EXPECT_EQ(r.out.substr(0, r.out.find("triangle")), c.expected) << c.name;
    }
    EXPECT_EQ(run_probe_here("holder-test plate.stl --at 0,0,0").status, 2);
    EXPECT_EQ(run_probe_here("holder-test plate.stl --geom 1,2,3 --at 0,0,0").status, 2);
    EXPECT_EQ(run_probe_here("holder-test missing.stl" + geom + " --at 0,0,0").status, 2);
}

TEST(ProbeHolder, SharedModelHeadTouchesTheTop) {
    const std::string models = testkit::shared_models_dir();
    if (models.empty()) GTEST_SKIP() << "the shared models (../shared/data/models) are absent";
    testkit::scratch_dir dir;
    const std::string model = "'" + models + "/lettered_pocket_box.stl'";
    // The box's top lies at z 0: the head (from 60 above the tip) reaches it at z -60.
    const testkit::probe_run free_run = run_probe_here("holder-test " + model + geom + " --at 10,10,-20");
    ASSERT_EQ(free_run.status, 0) << free_run.err;
    EXPECT_EQ(free_run.out, "free\nkind 0\n");
    // One unit past the touching height, the head starts at z -1, just under the top. With the tip
    // at -20 above, even the holder began at z 20.
    const testkit::probe_run hit = run_probe_here("holder-test " + model + geom + " --at 10,10,-61");
    ASSERT_EQ(hit.status, 0) << hit.err;
    EXPECT_EQ(hit.out.substr(0, hit.out.find("triangle")), "-2\nkind 3\n");
}

}  // namespace
}  // namespace tarnwick
