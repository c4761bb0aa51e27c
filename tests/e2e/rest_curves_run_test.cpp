// Host runs of the rest cycle's curve generation on the generated V-valley (two 45-degree
// flanks meeting along the x axis, x from 0 to 20): the boundaries of the boundary-only
// method, the rest-boundary KVX file and the stop after it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "models/kvx_elem.h"
#include "testkit/host_runner.h"
#include "testkit/testkit.h"

namespace tw = tarnwick;

namespace {

using e2e::host_result;
using e2e::run_host;
using e2e::split_lines;

void write_job(const std::string& extra) {
    e2e::write_part_model("part.stl");
    testkit::write_file("run.CFG", "*APPROX     part.stl\n*APT        job.pof\n*FRRADIUS   2\n" + extra);
}

struct xyz_line {
    double x, y, z;
};

// Points of the blocks with the given tag ("**BND" or "**CLN").
std::vector<xyz_line> block_points(const std::string& text, const std::string& tag) {
    std::vector<xyz_line> out;
    bool in = false;
    for (const std::string& l : split_lines(text)) {
        if (l.rfind("**", 0) == 0) {
            in = l.rfind(tag + " ", 0) == 0;
            continue;
        }
        xyz_line p{};
        if (in && std::sscanf(l.c_str(), "X%lf Y%lf Z%lf", &p.x, &p.y, &p.z) == 3) out.push_back(p);
    }
    return out;
}

}  // namespace

TEST(RestCurvesRun, BoundaryOnlyMethodWritesValleyOutlinesAndCentreLines) {
    testkit::scratch_dir dir;
    write_job("*METHOD     10\n*BND_NAME   out.bnd\n");
    const host_result r = run_host("kvRmat -Srun.CFG");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = testkit::read_file("out.bnd");
    ASSERT_NE(text.find("**BND 1\n"), std::string::npos) << text;
    ASSERT_NE(text.find("**CLN 1\n"), std::string::npos);
    // The reference ball (radius 8) rests on both flanks: its contacts lie on the flanks
    // (z = |y|), 8 / sqrt 2 to either side; the centre line runs along the valley floor line.
    const double rr = 8.0 * std::sqrt(0.5);
    const auto outline = block_points(text, "**BND");
    ASSERT_GE(outline.size(), 3u);
    // At the part's ends (x 0 and 20) the ball slides down the open border, so the contacts
    // come closer there; they stay on the flanks.
    int inner = 0;
    for (const xyz_line& p : outline) {
        EXPECT_NEAR(p.z, std::fabs(p.y), 0.01) << p.x;
        EXPECT_GE(p.x, -0.01);
        EXPECT_LE(p.x, 20.01);
        if (p.x < 0.4 || p.x > 19.9) continue;
        ++inner;
        EXPECT_NEAR(std::fabs(p.y), rr, 0.01) << p.x;
    }
    EXPECT_GE(inner, 2);
    for (const xyz_line& p : block_points(text, "**CLN")) {
        EXPECT_NEAR(p.y, 0.0, 0.01) << p.x;
        if (p.x > 1.0 && p.x < 19.0) {
            EXPECT_NEAR(p.z, rr, 0.01) << p.x;
        }
    }
}

TEST(RestCurvesRun, RestBoundaryKvxReadsBackAsClosedContours) {
    testkit::scratch_dir dir;
    write_job("*ZCONDITION 0\n");
    const host_result r = run_host("kvRmat -Srun.CFG");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(std::filesystem::exists("rbnd.kvx"));
    tw::kvx_header hd{};
    std::FILE* f = tw::kvx_file_open("rbnd.kvx", &hd);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(hd.content, "temporary");
    EXPECT_STREQ(hd.producer, "cvdriltl");
    tw::kvx_elem e{};
    int contours = 0, segments = 0;
    double first[3] = {}, last[3] = {};
    while (tw::kvx_read_elem(f, &e) == 1) {
        if (e.kind == 'o' && std::string(e.name) == "Contour") ++contours;
        if (e.kind != 'o' || std::string(e.name) != "L") continue;
        double v[6] = {};
        int n = 0;
        for (tw::kvx_arg* a = e.args; a != nullptr && n < 6; a = a->next, n += 2)
            std::sscanf(a->value, "%lf/%lf", &v[n], &v[n + 1]);
        if (segments++ == 0) first[0] = v[0], first[1] = v[2], first[2] = v[4];
        last[0] = v[1], last[1] = v[3], last[2] = v[5];
    }
    tw::kvx_elem_clear(&e);
    tw::kvx_file_close(f);
    tw::kvx_header_clear(&hd);
    EXPECT_GE(contours, 1);
    EXPECT_GE(segments, 3);
    if (contours == 1) {
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(first[k], last[k]);
    }
}

TEST(RestCurvesRun, RbndStopCancelsAfterTheKvxFile) {
    testkit::scratch_dir dir;
    write_job("*RBND_STOP  1\n");
    const host_result r = run_host("kvRmat -Srun.CFG");
    EXPECT_NE(r.err.find("signal=100"), std::string::npos) << r.err;
    EXPECT_NE(testkit::read_file("job.pof").find("1312"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists("rbnd.kvx"));
}

namespace {

// Distance from p to the segment a-b.
double seg_dist(const xyz_line& p, const xyz_line& a, const xyz_line& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const double l2 = dx * dx + dy * dy + dz * dz;
    double t = ((p.x - a.x) * dx + (p.y - a.y) * dy + (p.z - a.z) * dz) / l2;
    t = std::fmax(0.0, std::fmin(1.0, t));
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy), p.z - (a.z + t * dz));
}

// Distance from p to the nearest edge of the pocket's square at height z.
double square_dist(const xyz_line& p, double z) {
    const xyz_line c[4] = {{10, 10, z}, {30, 10, z}, {30, 30, z}, {10, 30, z}};
    double d = 1e9;
    for (int k = 0; k < 4; ++k) d = std::fmin(d, seg_dist(p, c[k], c[(k + 1) % 4]));
    return d;
}

}  // namespace

TEST(RestCurvesRun, PocketBlockOutlinesHugTheFloorEdgesNotTheRim) {
    // The reference ball (radius 8) rests in the concave edges between floor and walls: its
    // contacts lie on the floor and on the walls within 8 of a floor edge. The pocket's rim is
    // convex: along its straight edges the ball touches one edge at most, so no outline point
    // lies there. Only near a corner of the opening, within 8 of it, does the ball hang on two
    // rim edges at once, a true two-contact position above the pocket's uncut corner.
    testkit::scratch_dir dir;
    e2e::write_square_pocket_block("part.stl");
    testkit::write_file("run.CFG",
                        "*APPROX     part.stl\n*APT        job.pof\n*FRRADIUS   2\n*METHOD     10\n"
                        "*BND_NAME   out.bnd\n");
    const host_result r = run_host("kvRmat -Srun.CFG");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = testkit::read_file("out.bnd");
    const auto outline = block_points(text, "**BND");
    ASSERT_GE(outline.size(), 4u) << text;
    const double reach = 8.0, tol = 0.05;
    const xyz_line corners[4] = {{10, 10, 10}, {30, 10, 10}, {30, 30, 10}, {10, 30, 10}};
    int on_floor_or_walls = 0;
    for (const xyz_line& p : outline) {
        EXPECT_GE(p.x, 10.0 - 0.01);
        EXPECT_LE(p.x, 30.0 + 0.01);
        EXPECT_GE(p.y, 10.0 - 0.01);
        EXPECT_LE(p.y, 30.0 + 0.01);
        if (square_dist(p, 0.0) <= reach + tol) {
            ++on_floor_or_walls;
            continue;
        }
        double to_corner = 1e9;
        for (const xyz_line& c : corners) to_corner = std::fmin(to_corner, std::hypot(p.x - c.x, p.y - c.y));
        EXPECT_LT(square_dist(p, 10.0), 0.01) << p.x << " " << p.y << " " << p.z;
        EXPECT_LE(to_corner, reach + tol) << p.x << " " << p.y << " " << p.z;
    }
    EXPECT_GE(on_floor_or_walls, 4);
}
