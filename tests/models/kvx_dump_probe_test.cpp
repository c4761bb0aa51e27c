// The probe's "kvx-dump" command on a small exchange file: header, one line per element with
// its arguments, body lengths and the positions of a body left in the file; refusals.
#include <gtest/gtest.h>

#include <string>

#include "models/kvx_elem.h"
#include "testkit/kvx_kit.h"
#include "testkit/probe_kit.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

// Runs the command on text that holds one element of each printed form. The count of 7 takes in
// both braces: v, o, {, o, m, m and }. The escape \041 is decimal, so the value prints as "a)b".
TEST(KvxDumpProbe, ElementLines) {
    testkit::scratch_dir dir;
    const std::string head = testkit::kvx_file("");
    const std::string long_body(kvx_body_kept_max + 1, 'p');
    const std::string body = "vchrTab(a\\041b)\noPolyhedron[P1]( nFace[2] ) {\n oP( x[1] t[ a ] e[] )\n"
                             " mV(1/1//2)\n mP[1](" + long_body + ")\n}\n";
    testkit::write_file("f.kvx", head + body);
    const testkit::probe_run r = testkit::run_probe_here("kvx-dump f.kvx");
    ASSERT_EQ(r.status, 0) << r.err;
    // The start is the file offset just behind "mP[1](", which is six characters long. The end
    // lies one past the closing ')', hence the size plus 1 below.
    const std::size_t start = head.size() + body.find("mP[1](") + 6;
    EXPECT_EQ(r.out, "header version=1.0 content=\"Geometry\" producer=\"tests\"\n"
                     "v name=chrTab value=\"a)b\"\n"
                     "o name=Polyhedron index=P1 nFace[2]\n"
                     "{\n"
                     "o name=P x[1] t[ a ] e[]\n"
                     "m name=V body=6\n"
                     "m name=P index=1 long-body=" + std::to_string(start) + ".." +
                         std::to_string(start + long_body.size() + 1) + "\n"
                     "}\n"
                     "elements 7\n");
}

// Covers no file, a missing file, a bad header and one argument too many. Output must stay empty,
// so nothing may be printed before the file is accepted.
TEST(KvxDumpProbe, Refusals) {
    testkit::scratch_dir dir;
    testkit::write_file("bad.kvx", "solid\n");
    for (const char* args : {"kvx-dump", "kvx-dump missing.kvx", "kvx-dump bad.kvx", "kvx-dump a b"}) {
        const testkit::probe_run r = testkit::run_probe_here(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_NE(r.err.find("kvx-dump"), std::string::npos) << args;
    }
}

}  // namespace
}  // namespace tarnwick
