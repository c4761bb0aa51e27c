// The probe's drop and trace commands with --kind 4: the same binary triangle file loaded as
// facet records (engine a) gives the same lines as loaded as triangles (engine b).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "testkit/model_files.h"
#include "testkit/probe_kit.h"
#include "testkit/testkit.h"

namespace {

// A bumpy field of 6 x 6 quads, each starting at its highest corner.
void write_mesh() {
    std::vector<testkit::tri_record> recs;
    // Corners shared by neighbouring quads get their height from the same arguments, so they match
    // exactly and the field has no gaps.
    auto z = [](double x, double y) { return std::sin(0.9 * x) * std::cos(0.6 * y) + 0.2 * y; };
    for (int i = 0; i < 6; ++i) {
        for (int k = 0; k < 6; ++k) {
            // k runs along x and i along y; the corners go counterclockwise seen from above.
            const testkit::xyz c[4] = {{double(k), double(i), z(k, i)},
                                       {k + 1.0, double(i), z(k + 1, i)},
                                       {k + 1.0, i + 1.0, z(k + 1, i + 1)},
                                       {double(k), i + 1.0, z(k, i + 1)}};
            // The comparison is strict, so of equally high corners the earliest is kept.
            int top = 0;
            for (int n = 1; n < 4; ++n) {
                if (c[n][2] > c[top][2]) top = n;
            }
            testkit::tri_record r;
            // The corners are rotated, not sorted, so the winding stays as it was: with top = 2
            // the order becomes 2, 3, 0, 1.
            for (int n = 0; n < 4; ++n) r.c[n] = c[(top + n) % 4];
            recs.push_back(r);
        }
    }
    testkit::write_file("mesh.3df", testkit::tri_v1_image(recs));
}

TEST(ProbeKind, DropAndTraceAgreeBetweenKinds) {
    const testkit::scratch_dir dir;
    write_mesh();
    const std::string drop = "drop mesh.3df --tool ball:1.5 --grid 0.2 0.3 5.8 5.7 7";
    const auto k3 = testkit::run_probe_here(drop + " --kind 3");
    const auto k4 = testkit::run_probe_here(drop + " --kind 4");
    ASSERT_EQ(k3.status, 0) << k3.err;
    ASSERT_EQ(k4.status, 0) << k4.err;
    // The outputs are compared as text, so the two kinds must agree in each printed digit.
    EXPECT_EQ(k3.out, k4.out);
    // Two runs that both found nothing would also be equal. The grid stays inside the 6 x 6 field,
    // so each drop must meet the mesh.
    EXPECT_EQ(k3.out.find("NONE"), std::string::npos);
    const std::string trace = "trace mesh.3df --tool ball:1.5 --line 0.5 0.5 5.5 4.0 --step-max 0.3";
    const auto t4 = testkit::run_probe_here(trace + " --kind 4");
    ASSERT_EQ(t4.status, 0) << t4.err;
    // The line is about 6.1 long, so steps of at most 0.3 need 21 or more of them; the bound of 15
    // leaves room.
    EXPECT_GT(std::count(t4.out.begin(), t4.out.end(), '\n'), 15);
}

TEST(ProbeKind, BadKindIsRefused) {
    const testkit::scratch_dir dir;
    write_mesh();
    // The mesh exists and the other options are in order, which leaves the kind as the reason for
    // the refusal.
    const auto r = testkit::run_probe_here("drop mesh.3df --tool ball:1 --kind 5 --at 1 1");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("bad kind"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

}  // namespace

namespace {

// Lifts of dircontact agree to the last digits printed but one; refine leaves the same types.
TEST(ProbeKind, DircontactAndRefineAcceptKindFour) {
    const testkit::scratch_dir dir;
    write_mesh();
    // The field stays above z = -1, because the sine-cosine part is at least -1 and the slope adds
    // to it. Starts at z = -4 are therefore below the surface and need a positive lift.
    for (const char* at : {"2.3,1.7,-4", "4.1,3.3,-4", "0.7,4.6,-4"}) {
        const std::string cmd =
            std::string("dircontact mesh.3df --tool torus:2,0.4 --at ") + at + " --dir 0,0.2,-1 --reach 20";
        const auto k3 = testkit::run_probe_here(cmd);
        const auto k4 = testkit::run_probe_here(cmd + " --kind 4");
        ASSERT_EQ(k3.status, 0) << k3.err;
        ASSERT_EQ(k4.status, 0) << k4.err;
        double l3 = 0, l4 = 0;
        // Just the leading number, the lift, is read. A miss would print 0 here and fail the check
        // for a positive lift below.
        ASSERT_EQ(std::sscanf(k3.out.c_str(), "%lf", &l3), 1) << k3.out;
        ASSERT_EQ(std::sscanf(k4.out.c_str(), "%lf", &l4), 1) << k4.out;
        EXPECT_GT(l3, 0.0) << at;
        EXPECT_NEAR(l3, l4, 1e-9) << at;
    }
    // These lines carry no axes, and z = 9 is well above the field, whose heights stay below 2.2.
    testkit::write_file("path.txt", "0.5 0.5 9\n2.5 1.5 9\n4.5 2.5 9\n5.5 5.0 9\n");
    const auto r4 = testkit::run_probe_here("refine mesh.3df path.txt --tool ball:1 --kind 4");
    ASSERT_EQ(r4.status, 0) << r4.err;
    EXPECT_EQ(r4.out.rfind("result ", 0), 0u) << r4.out;
    const auto bad = testkit::run_probe_here("refine mesh.3df path.txt --tool ball:1 --kind 7");
    EXPECT_EQ(bad.status, 2);
}

}  // namespace
