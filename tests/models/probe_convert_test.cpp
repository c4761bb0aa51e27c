// The developer probe's converter commands run as a program: kvx2bnd, arcfilter, zbound and
// projbnd on small files, and their refusals of bad arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>

#include "testkit/kvx_kit.h"
#include "testkit/probe_kit.h"
#include "testkit/testkit.h"

namespace {

bool has_line(const std::string& out, const std::string& line) {
    std::istringstream in(out);
    // The whole line must match, so "blocks 1" is not satisfied by "blocks 12".
    for (std::string l; std::getline(in, l);) {
        if (l == line) return true;
    }
    return false;
}

TEST(ProbeConvert, Kvx2bndWritesTheBoundaryFile) {
    testkit::scratch_dir dir;
    // The second oL leaves out its start values and so continues from the end of the first, (10,
    // 0, 0). Two lines therefore give the three points expected in the file below.
    testkit::write_file("g.kvx", testkit::kvx_file("{\nv3Dtype(boundary)\noL( x[0/10] y[0/0] z[0/0] )\n"
                                                   "oL( x[/0] y[/5] z[/0] )\n}\n"));
    const testkit::probe_run r = testkit::run_probe_here("kvx2bnd g.kvx --tmp .");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.out, "blocks 1")) << r.out;
    const std::size_t at = r.out.find("bnd ./");
    ASSERT_NE(at, std::string::npos) << r.out;
    // The file's name is taken from the output. Adding 4 skips "bnd " and keeps the "./": for "bnd
    // ./x" at position 0 the newline is at 7, so 7 - 0 - 4 = 3 characters, "./x".
    const std::string path = r.out.substr(at + 4, r.out.find('\n', at) - at - 4);
    EXPECT_EQ(testkit::read_file(path),
              "**BND 1\nX0.000000 Y0.000000 Z0.000000\nX10.000000 Y0.000000 Z0.000000\n"
              "X0.000000 Y5.000000 Z0.000000\n**END\n");
}

TEST(ProbeConvert, ArcfilterFindsThePolygonalCircle) {
    testkit::scratch_dir dir;
    std::ostringstream body;
    body << "vprecision(4)\noContour( )\n{\n";  // four decimals hide the fit's last digits
    // Each pass writes one chord of a 24-sided polygon of radius 5, covering 15 degrees. Its
    // middle lies 5 * (1 - cos 7.5°), about 0.043, inside the circle, which is within the
    // tolerance of 0.1 passed to arcfilter.
    for (int i = 1; i <= 24; ++i) {
        const double a0 = 2 * std::numbers::pi * (i - 1) / 24, a1 = 2 * std::numbers::pi * i / 24;
        body << "oL( x[" << 5 * std::cos(a0) << "/" << 5 * std::cos(a1) << "] y[" << 5 * std::sin(a0)
             << "/" << 5 * std::sin(a1) << "] )\n";
    }
    body << "}\n";
    testkit::write_file("in.kvx", testkit::kvx_file(body.str()));
    const testkit::probe_run r = testkit::run_probe_here("arcfilter in.kvx out.kvx 0.1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.out, "result 1")) << r.out;
    const std::string out = testkit::read_file("out.kvx");
    // The first arc goes from x 5 to x -5, half the circle. The next check makes sure that no
    // straight piece is left over.
    EXPECT_NE(out.find("  oA( o[+] x[5/-5/"), std::string::npos) << out;
    EXPECT_EQ(out.find("oL("), std::string::npos) << out;
}

// A flat 10 by 10 plate at z 1, made of two triangles that share the diagonal from (0, 0) to (10,
// 10).
const char* plate_stl =
    "solid p\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 1\n   vertex 10 0 1\n"
    "   vertex 10 10 1\n  endloop\n endfacet\n facet normal 0 0 1\n  outer loop\n"
    "   vertex 0 0 1\n   vertex 10 10 1\n   vertex 0 10 1\n  endloop\n endfacet\nendsolid p\n";

TEST(ProbeConvert, ZboundReadsTheBoundariesBack) {
    testkit::scratch_dir dir;
    testkit::write_file("plate.stl", plate_stl);
    // The helper reads plate.stl by name, so the file must be written to the scratch directory
    // first.
    testkit::write_file("sel.kvx", testkit::kvx_polyhedron_from_ascii_stl("plate.stl").text);
    const testkit::probe_run r = testkit::run_probe_here("zbound sel.kvx --work . --radius 1");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_TRUE(has_line(r.out, "result 1")) << r.out;
    // The boundary that is read back lies 0.2 outside the plate on each side, so 0 to 10 becomes
    // -0.2 to 10.2.
    EXPECT_TRUE(has_line(r.out, "./cbnd.bnd boundary 0 outer segments 20 box -0.200000 -0.200000 "
                                "10.200000 10.200000"))
        << r.out;
}

TEST(ProbeConvert, ProjbndWritesBothFiles) {
    testkit::scratch_dir dir;
    testkit::write_file("plate.stl", plate_stl);
    // A profile with one straight piece from (1, 1) to (9, 1), which runs inside the plate's
    // outline.
    testkit::write_file("b.prf", "*PROFILE A\nX1 Y1 Z0\nX9 Y1 Z0\n**END\n");
    const testkit::probe_run r = testkit::run_probe_here("projbnd plate.stl b.prf --radius 3");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_TRUE(has_line(r.out, "boundary ./proj.bnd")) << r.out;
    // Eight characters are exactly the first line, "**BND 1" and its newline.
    EXPECT_EQ(testkit::read_file("proj.bnd").substr(0, 8), "**BND 1\n");
    EXPECT_NE(testkit::read_file("proj.kvx").find("oContour[1]()"), std::string::npos);
}

// Covers missing arguments, a tolerance that is not a number and a direction with two components
// instead of three. Just the status is checked here, not the message.
TEST(ProbeConvert, BadArgumentsAreRefused) {
    for (const char* args : {"kvx2bnd", "arcfilter a.kvx", "arcfilter a b tol", "zbound",
                             "projbnd m.stl", "projbnd m.stl p.prf --dir 1,2"}) {
        const testkit::probe_run r = testkit::run_probe(args);
        EXPECT_EQ(r.status, 2) << args;
    }
}

}  // namespace
