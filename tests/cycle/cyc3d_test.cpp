// The 3D cycle stages run in-process: parameter conversion, required parameters, channel
// registration, the retract plane, the copy into the keyword block and the small helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "cycle/base/cfg_block.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/cycle.h"
#include "cycle/base/param_list.h"
#include "cycle/base/nc_state.h"
#include "cycle/classes/cyc3d.h"
#include "cycle/output/pof_writer.h"
#include "platform/platform.h"
#include "testkit/kvx_kit.h"
#include "testkit/model_files.h"
#include "testkit/testkit.h"

namespace {

using namespace tarnwick;

// Drives the 3D cycle classes from job file to output. A test writes a parameter or keyword file
// into a scratch directory, starts a class with cycle_start, runs it with cycle_run, and then
// compares the result code, the captured standard output, the class record and the keyword block.
// The class records, g_cfg_block and comp_scale are globals, so an expectation placed after a run
// reads what the latest run left there. The last tests call the helper functions directly, without
// a job.
struct run_result {
    int code;
    std::string out;
};

// Runs a 3D class with a parameter file of the given lines in the current directory.
run_result run_cycle(cycle_class* c, const std::string& pcf, std::vector<std::string> extra = {}) {
    // The file name is fixed, so a second call in the same test replaces the first job, and its
    // run sees the new lines alone.
    testkit::write_file("run.pcf", pcf);
    std::vector<std::string> args = {"kvRmat", "-Srun.pcf"};
    args.insert(args.end(), extra.begin(), extra.end());
    // The pointers refer to the strings in args, which must therefore be complete before this loop
    // and stay unchanged until the run is over.
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    // The code stays -1 when cycle_start returns 0, so a test that expects 0, 21 or 23 also fails
    // if the class was never run.
    run_result r{-1, ""};
    r.out = testkit::capture_stdout([&] {
        if (cycle_start(c, argv.data(), static_cast<unsigned>(argv.size()), 0) != 0) r.code = cycle_run(c);
    });
    return r;
}

// The newline must follow the text directly, so a longer line that merely begins with it does not
// count: "0: layers(12" is not found in "0: layers(12,35)".
bool has_line(const std::string& text, const std::string& line) {
    return text.find(line + "\n") != std::string::npos;
}

TEST(Cycle3d, RequiredParametersAndNoValuesKeptBetweenRuns) {
    testkit::scratch_dir dir;
    run_result r = run_cycle(&g_rmat_class, "polySource := a.3df\n");
    // A missing required parameter ends the run with code 21 and an error record that names it,
    // and the cycleEnd record is still written.
    EXPECT_EQ(r.code, 21);
    EXPECT_TRUE(has_line(r.out, "0: error(1,(toolDiameter))"));
    EXPECT_FALSE(has_line(r.out, "0: error(1,(polySource))"));
    EXPECT_TRUE(has_line(r.out, "0: cycleEnd(Varnholt 3D Rest Machining Cycle)"));
    // Every run starts from the class's defaults: the polySource of the run before does not
    // stand in for a missing one.
    r = run_cycle(&g_rmat_class, "toolDiameter := 6\nclimbMode := upWard\nstrategy := parallel\n");
    EXPECT_EQ(r.code, 21);
    EXPECT_TRUE(has_line(r.out, "0: error(1,(polySource))"));
    EXPECT_EQ(g_rmat_class.polySource, nullptr);
    r = run_cycle(&g_rmat_class,
                  "polySource := a.3df\ntoolDiameter := 6\nclimbMode := upWard\nstrategy := parallel\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_STREQ(g_rmat_class.polySource, "a.3df");
    EXPECT_EQ(g_rmat_class.toolDiameter, 6.0);
    // The words of the parameter file become numbers: upWard gives 1 and parallel gives 2. The
    // keyword block takes the strategy as its method and half the tool diameter as its radius,
    // here 6 / 2 = 3.
    EXPECT_EQ(g_rmat_class.climbMode, 1);
    EXPECT_EQ(g_rmat_class.strategy, 2);
    EXPECT_EQ(g_cfg_block.method, 2);
    EXPECT_EQ(g_cfg_block.frradius, 3.0);
    // Channels registered for a run are gone once it has ended, so a test that wants to see them
    // must look while the run is going on.
    EXPECT_TRUE(g_rmat_class.channels.empty());
    // Nor do the values: a run without the keys has the defaults, in the record and in the
    // keyword block.
    r = run_cycle(&g_rmat_class, "polySource := a.3df\ntoolDiameter := 8\n");
    EXPECT_EQ(r.code, 0);
    // Comparing with a freshly built record keeps this check right if the default of climbMode is
    // ever changed.
    EXPECT_EQ(g_rmat_class.climbMode, rmat_class{}.climbMode);
    EXPECT_EQ(g_rmat_class.strategy, 1);
    EXPECT_EQ(g_cfg_block.method, 1);
}

TEST(Cycle3d, PencilClassRunsPencilMilling) {
    testkit::scratch_dir dir;
    const run_result r = run_cycle(&g_pecl_class, "polySource := a.3df\ntoolDiameter := 8\nstockHeight := -3\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has_line(r.out, "0: cycle(Varnholt 3D Pencil Milling Cycle)"));
    EXPECT_TRUE(has_line(r.out, "0: msgFile(cvpecltl.loc)"));
    EXPECT_EQ(g_cfg_block.method, 0);
    // The stock height given as -3 arrives in the keyword block as 3, without its sign.
    EXPECT_EQ(g_cfg_block.stock_height, 3.0);
    EXPECT_EQ(g_pecl_class.referenceToolDiameter, 8.0);  // 0 means the tool's own diameter
    EXPECT_EQ(g_pecl_class.jumpStepDistance, 10.0);
}

TEST(Cycle3d, CommonClassChecksThePolyhedronFile) {
    testkit::scratch_dir dir;
    run_result r = run_cycle(&g_cyc3d_class, "polySource := missing.3df\ntoolDiameter := 8\n");
    EXPECT_EQ(r.code, 23);
    // Neither this job nor the pencil job names jumpStepDistance, so the 100 here and the 10 there
    // come from the classes themselves.
    EXPECT_EQ(g_cyc3d_class.jumpStepDistance, 100.0);
    testkit::write_file("part.3df", "x");  // not a polyhedron file
    r = run_cycle(&g_cyc3d_class, "polySource := part.3df\ntoolDiameter := 8\n");
    EXPECT_EQ(r.code, 23);
    // The file keeps its name and gets proper polyhedron text, so the change from 23 to 0 is due
    // to the content alone.
    testkit::write_file("part.3df", testkit::kvx_file("oPolyhedron[p]( ) {\n mP[1](+0+0+0 +1+0+0 +0+1+0)\n"
                                                      " mV(1/1//2//3)\n}\n"));
    r = run_cycle(&g_cyc3d_class, "polySource := part.3df\ntoolDiameter := 8\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has_line(r.out, "0: msgFile(cvcyc.loc)"));
}

// The lines are appended to a job that already has both required parameters, so each must end with
// its own newline. The layers text is what stands between the parentheses of the layers record,
// and the channels are compared in order of registration.
struct layer_case {
    const char* name;
    std::string lines;
    std::vector<std::string> extra;
    const char* layers;
    std::vector<int> channels;  // registered during the run
};
// GoogleTest finds this overload by its name and prints the case name in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const layer_case& c, std::ostream* os) { *os << c.name; }

// The event function has no argument for test data, so it hands its findings over through this
// global. It only appends, which is why the test clears the vector before a run.
std::vector<int> g_registered;
void registrations(cycle_class* c, int event, std::uintptr_t) {
    // At the first record the channel list is filled; after the run it would be empty.
    if (event == cycle_event::first_record) {
        for (const auto& ch : c->channels) g_registered.push_back(ch.number);
    }
}

class Cycle3dLayers : public ::testing::TestWithParam<layer_case> {};

TEST_P(Cycle3dLayers, ChannelsAndLayersRecord) {
    testkit::scratch_dir dir;
    g_registered.clear();
    // The class record is shared by the tests in this process, so the hook is taken off again
    // after the run; otherwise later runs would go on appending to g_registered.
    g_rmat_class.event_fn = registrations;
    const run_result r = run_cycle(&g_rmat_class, "polySource := a\ntoolDiameter := 1\n" + GetParam().lines,
                                   GetParam().extra);
    g_rmat_class.event_fn = nullptr;
    EXPECT_TRUE(has_line(r.out, std::string("0: layers(") + GetParam().layers + ")")) << r.out;
    EXPECT_EQ(g_registered, GetParam().channels);
}

// Optional layers come before the fixed 12,35,36,41,42 in the record, while the channel list stays
// in ascending order. NCOutp and drillPointsOutp together add 3, 30 and 32, and originalOutp adds
// 33. TRUE in capitals does not switch NCOutp on, so 3 is missing there. With -M2 the channels 4
// and 5 are registered but the layers record does not change.
INSTANTIATE_TEST_SUITE_P(
    Cases, Cycle3dLayers,
    ::testing::Values(
        layer_case{"Plain", "", {}, "12,35,36,41,42", {0, 1, 2, 10, 11, 12, 31, 35, 36, 41, 42}},
        layer_case{"NcAndDrill", "NCOutp := true\ndrillPointsOutp := true\n", {}, "3,30,32,12,35,36,41,42",
                   {0, 1, 2, 3, 10, 11, 12, 30, 31, 32, 35, 36, 41, 42}},
        layer_case{"UpperCaseTrueIsOff", "NCOutp := TRUE\noriginalOutp := true\n", {}, "33,12,35,36,41,42",
                   {0, 1, 2, 10, 11, 12, 31, 33, 35, 36, 41, 42}},
        layer_case{"MTwo", "", {"-M2"}, "12,35,36,41,42", {0, 1, 2, 4, 5, 10, 11, 12, 31, 35, 36, 41, 42}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(Cycle3d, RetractPlaneAndFinishRapid) {
    testkit::scratch_dir dir;
    run_result r = run_cycle(&g_rmat_class, "polySource := a\ntoolDiameter := 1\nclearancePlane := 30\nretractPlane := 50\n");
    // A retract plane above the clearance plane is lowered to it: 50 becomes 30, the offset is 30
    // - 30 = 0 and no move object is written. With 20 the value is kept, the offset is 30 - 20 =
    // 10 and one move to z 30 appears.
    EXPECT_EQ(g_rmat_class.retractPlane, 30.0);
    EXPECT_EQ(clearance_plane_offset(), 0.0);
    EXPECT_EQ(r.out.find("oM"), std::string::npos);
    r = run_cycle(&g_rmat_class, "polySource := a\ntoolDiameter := 1\nclearancePlane := 30\nretractPlane := 20\n");
    EXPECT_EQ(g_rmat_class.retractPlane, 20.0);
    EXPECT_EQ(clearance_plane_offset(), 10.0);
    // One object, numbered on from the objects of the process's earlier jobs.
    const auto move = r.out.find("31: oM[");
    ASSERT_NE(move, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("31: oM[", move + 1), std::string::npos) << r.out;
    // The comparison starts at the closing bracket because the object number before it depends on
    // earlier jobs. The 12 characters are the expected text including its newline.
    EXPECT_EQ(r.out.substr(r.out.find(']', move), 12), "]( z[/30] )\n") << r.out;
    // The rest run computes in scaled lengths (a 1 mm cutter runs at scale 10) and gives the
    // block back in the lengths it was given.
    EXPECT_EQ(comp_scale, 10.0);
    EXPECT_EQ(g_cfg_block.sichebene, 20.0);
    EXPECT_EQ(g_cfg_block.frradius, 0.5);
}

// A keyword job that names no clearance plane runs with the block's: run again and again in one
// process it keeps that plane (the set-up scales the block for a 1 mm cutter by 4 and the run
// gives it back in the lengths it was given), and a run after the first repeats the one before.
TEST(Cycle3d, KeywordJobRunAgainKeepsItsClearancePlane) {
    testkit::scratch_dir dir;
    // The factor is the tangent of 30 degrees, so each flank climbs from 0 at x = 0 to about 5.77
    // at x = 10 or -10. The four facets form a V-shaped valley 40 long in y.
    const double h = 10.0 * 0.57735026918962576451;  // flanks rising at 30 degrees
    testkit::write_file("valley.stl", testkit::stl_ascii_text({
                                          testkit::up_facet({0, 0, 0}, {10, 0, h}, {10, 40, h}),
                                          testkit::up_facet({0, 0, 0}, {10, 40, h}, {0, 40, 0}),
                                          testkit::up_facet({0, 0, 0}, {0, 40, 0}, {-10, 40, h}),
                                          testkit::up_facet({0, 0, 0}, {-10, 40, h}, {-10, 0, h}),
                                      }));
    testkit::write_file("job.CFG", "*APPROX valley.stl\n*METHOD 1\n*FRRADIUS 1\n*REF_RADIUS 5\n"
                                   "*ZCONDITION 0\n");
    const char* argv[] = {"kvRmat", "-Sjob.CFG"};
    // The moves of a run without their object numbers, which rise from job to job.
    const auto moves = [](const std::string& out) {
        std::string m;
        // The leading newline in the pattern ties a match to the start of a line. Setting at to
        // the end of the line leaves it on that newline, which can then open the next match, so
        // objects on neighbouring lines are not skipped.
        for (std::size_t at = 0; (at = out.find("\n31: o", at)) != std::string::npos;) {
            const std::size_t end = out.find('\n', at + 1);
            const std::string line = out.substr(at + 1, end - at - 1);
            // Keeps the first six characters and what follows the bracket: "31: oM[57]( z[/100] )"
            // becomes "31: oM( z[/100] )".
            m += line.substr(0, 6) + line.substr(line.find(']') + 1) + "\n";
            at = end;
        }
        return m;
    };
    std::string before;
    for (int run = 0; run < 3; ++run) {
        int code = -1;
        const std::string out = testkit::capture_stdout([&] {
            if (cycle_start(&g_rmat_class, argv, 2, 0) != 0) code = cycle_run(&g_rmat_class);
        });
        ASSERT_EQ(code, 0) << "run " << run;
        EXPECT_EQ(comp_scale, 4.0);
        EXPECT_EQ(g_cfg_block.sichebene, 100.0) << "run " << run;
        EXPECT_EQ(g_cfg_block.frradius, 1.0) << "run " << run;
        EXPECT_EQ(g_cfg_block.ref_radius, 5.0) << "run " << run;
        const std::string m = moves(out);
        EXPECT_NE(m.find("z[/100] )"), std::string::npos) << "run " << run << "\n" << m;
        // The plane of 100 scaled by 4 is 400, so this text would show a move written in scaled
        // lengths.
        EXPECT_EQ(m.find("z[/400]"), std::string::npos) << "run " << run << "\n" << m;
        // The third run is compared with the second; the moves of the first are held to the two
        // plane checks above and nothing more.
        if (run == 2) { EXPECT_EQ(m, before); }
        before = m;
    }
}

TEST(Cycle3d, ReferenceToolAndFrameText) {
    testkit::scratch_dir dir;
    run_cycle(&g_rmat_class,
              "polySource := a\ntoolDiameter := 10\nreferenceToolDiameter := 30\nreferenceAllowance := 0.2\n"
              "frame := 1,2,3,4\nframeOn := true\n");
    // The allowance counts on both sides of the tool: 10 + 2 * 0.2 = 10.4, which replaces the 30
    // from the job.
    EXPECT_DOUBLE_EQ(g_rmat_class.referenceToolDiameter, 10.4);
    // A frame needs six numbers. With four the text is dropped and frameOn is cleared too,
    // although the job sets it to true.
    EXPECT_EQ(g_rmat_class.frame, nullptr);
    EXPECT_EQ(g_rmat_class.frameOn, 0);
    const run_result r = run_cycle(
        &g_rmat_class, "polySource := a\ntoolDiameter := 10\nframe := 1,2,3,4,5,6\nframeOn := true\nframeOff := true\n");
    EXPECT_TRUE(has_line(r.out, "10: frame(1/2/3/4/5/6)")) << r.out;
    EXPECT_TRUE(has_line(r.out, "10: tr(frameOn)"));
    EXPECT_TRUE(has_line(r.out, "10: tr(frameOff)"));
}

TEST(Cycle3d, Helpers) {
    vec3 v{9, 9, 9};
    EXPECT_EQ(parse_xyz("1,2,3", &v), 1);
    EXPECT_EQ(v.z, 3.0);
    // Text separated by blanks is refused before anything is stored, so x is still 1. "7,8" also
    // fails but has already stored x, with z left at 3, so after -1 the vector may hold a mix of
    // old and new values.
    EXPECT_EQ(parse_xyz("4 5 6", &v), -1);
    EXPECT_EQ(v.x, 1.0);
    EXPECT_EQ(parse_xyz("7,8", &v), -1);
    EXPECT_EQ(v.x, 7.0);
    EXPECT_EQ(v.z, 3.0);
    char name[300];
    const std::string pid = std::to_string(platform_process_id());
    // A directory that ends in a backslash is used as it is, one without a separator gets a slash,
    // and an empty one adds nothing before the process id.
    temp_name_pid(name, sizeof name, "dir\\", "cfg");
    EXPECT_EQ(std::string(name), "dir\\" + pid + ".cfg");
    temp_name_pid(name, sizeof name, "dir", "bnd");
    EXPECT_EQ(std::string(name), "dir/" + pid + ".bnd");
    temp_name_pid(name, sizeof name, "", "prf");
    EXPECT_EQ(std::string(name), pid + ".prf");
    cycle_class c;
    EXPECT_EQ(cycle_signal_from_result(&c, -2), 100);
    EXPECT_EQ(c.signal_out, 100);
    EXPECT_EQ(cycle_signal_from_result(&c, -7), 1);
    // Without a class the call returns 0 and stores nothing, so signal_out still has the 1 of the
    // call before.
    EXPECT_EQ(cycle_signal_from_result(nullptr, 3), 0);
    EXPECT_EQ(c.signal_out, 1);
}

TEST(Cycle3d, WorkplaneMapsPointsBack) {
    const vec3 o{10, 0, 0}, x{0, 1, 0}, y{-1, 0, 0}, z{0, 0, 1};
    ASSERT_EQ(frame_set_workplane(&o, &x, &y, &z), 0);
    // Relative to the origin the point is (0, 2, 5). Its share along the x axis (0, 1, 0) is 2,
    // along the y axis (-1, 0, 0) it is 0, and z stays 5.
    vec3 p{10, 2, 5};
    frame_apply_point(&p);
    EXPECT_NEAR(p.x, 2.0, 1e-12);
    EXPECT_NEAR(p.y, 0.0, 1e-12);
    EXPECT_NEAR(p.z, 5.0, 1e-12);
    // An axis of zero length gives no direction, so the workplane is refused even though the other
    // two axes are valid.
    const vec3 zero{0, 0, 0};
    EXPECT_EQ(frame_set_workplane(&o, &zero, &y, &z), -1);
}

}  // namespace
