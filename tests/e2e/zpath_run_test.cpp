// Rest cycle runs with vertical pencil sections (*ZPATH) on the square pocket block, run in
// this process through the export so that the contour records the host receives on channel 41
// can be read with their positions. *ZPATH 2 only traces the sections and sends them as
// contours; *ZPATH 1 adds them to the pencil curves, which are milled. The positions are
// measured against the STL by brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tarnwick/kvcs.h"
#include "testkit/host_runner.h"
#include "testkit/model_files.h"
#include "testkit/pof_verify.h"
#include "testkit/testkit.h"

namespace {

using testkit::vec;

// The contours of channel 41: each a list of points between its begin and end records.
struct contour_catch {
    std::vector<std::vector<vec>> contours;
    bool open = false;
};

int on_record_a(kvcs_cycle*, int channel, output_record* r, void* context) {
    auto* c = static_cast<contour_catch*>(context);
    if (channel != 41) return 1;
    if (r->type == 3001) {
        c->contours.emplace_back();
        c->open = true;
    } else if (r->type == 3002) {
        c->open = false;
    } else if (c->open && (r->type == 3103 || r->type == 3113)) {
        const vec p{r->move.x, r->move.y, r->move.z};
        // The first point comes as a rapid and again as a feed move.
        if (c->contours.back().empty() || c->contours.back().back() != p) c->contours.back().push_back(p);
    }
    return 1;
}

// Ball cutter of radius 2 after a reference ball of radius 8; the block's top at 10, the pocket
// floor at 0; positions are tool tips.
constexpr double cutter_radius = 2.0;
constexpr double ref_radius = 8.0;

struct zpath_run {
    contour_catch caught;
    int exec = 0;
    int signal = -1;
    testkit::pof_text pof;
    testkit::stl_mesh mesh;
    bool mesh_ok = false;

    explicit zpath_run(int zpath) {
        e2e::write_square_pocket_block("part.stl");
        testkit::write_file("run.CFG",
                            "*APPROX      part.stl\n*APT         job.pof\n*FRTYP       1\n"
                            "*FRRADIUS    2\n*REF_FRTYP   1\n*REF_RADIUS  8\n*SICHEBENE   30\n"
                            "*OBERFL      10\n*TIEF        0\n*ZPATH       " +
                                std::to_string(zpath) + "\n");
        host_record host{on_record_a, &caught, nullptr, nullptr, nullptr, nullptr};
        std::string a0 = "kvRmat", a1 = "-Srun.CFG";
        char* argv[] = {a0.data(), a1.data()};
        exec = kvCSexecCycle(nullptr, 2, argv, &host);
        signal = kvCSgetSignal(nullptr);
        pof = testkit::pof_parse_file("job.pof");
        mesh_ok = testkit::stl_read("part.stl", &mesh);
    }
};

// The vertical inner corners of the pocket.
const double corner_xy[4][2] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};

// Index of the pocket corner nearest to p in xy, and its horizontal distance.
int nearest_corner(const vec& p, double* d) {
    int best = 0;
    *d = 1e300;
    for (int k = 0; k < 4; ++k) {
        const double e = std::hypot(p[0] - corner_xy[k][0], p[1] - corner_xy[k][1]);
        if (e < *d) {
            *d = e;
            best = k;
        }
    }
    return best;
}

TEST(ZpathRun, SectionsOnlyGoOutAsContoursDownTheFourCornersAndNothingIsCut) {
    testkit::scratch_dir dir;
    const zpath_run run(2);
    ASSERT_EQ(run.exec, 1);
    EXPECT_EQ(run.signal, 0);
    ASSERT_TRUE(run.mesh_ok);
    // No pass 3, so no tool path.
    EXPECT_TRUE(run.pof.moves.empty()) << run.pof.moves.size();
    // One section per corner: the reference ball's centres, in part units. Every centre rests
    // a reference radius off the part, on the diagonal of its corner (it touches both walls,
    // or both rim edges above the pocket), and the section runs from above the rim down to the
    // floor, where the ball stands one radius above it.
    ASSERT_EQ(run.caught.contours.size(), 4u);
    bool corner_seen[4] = {};
    for (const std::vector<vec>& c : run.caught.contours) {
        ASSERT_GE(c.size(), 3u);
        double d = 0;
        const int k = nearest_corner(c.front(), &d);
        EXPECT_FALSE(corner_seen[k]) << k;
        corner_seen[k] = true;
        double lo = 1e300, hi = -1e300;
        for (const vec& p : c) {
            double e = 0;
            EXPECT_EQ(nearest_corner(p, &e), k);
            EXPECT_NEAR(testkit::mesh_distance(run.mesh, p), ref_radius, 0.02) << p[0] << " " << p[1] << " " << p[2];
            EXPECT_NEAR(std::fabs(p[0] - corner_xy[k][0]), std::fabs(p[1] - corner_xy[k][1]), 0.05)
                << p[0] << " " << p[1] << " " << p[2];
            EXPECT_LE(e, ref_radius * std::sqrt(2.0) + 0.02);
            lo = std::min(lo, p[2]);
            hi = std::max(hi, p[2]);
        }
        // Highest first.
        EXPECT_GE(c.front()[2], c.back()[2]);
        EXPECT_NEAR(lo, ref_radius, 0.05);
        EXPECT_GT(hi, 10.0);
    }
}

TEST(ZpathRun, SectionsJoinThePencilPathsWhichCutDownEachCornerWithoutGouging) {
    testkit::scratch_dir dir;
    const zpath_run with(1);
    ASSERT_EQ(with.exec, 1);
    EXPECT_EQ(with.signal, 0);
    ASSERT_TRUE(with.mesh_ok);
    ASSERT_FALSE(with.pof.moves.empty());
    const testkit::gouge_result g = testkit::pof_gouge_check(with.pof, with.mesh, cutter_radius, false, 0.1, 0.1);
    EXPECT_GE(g.min_distance, cutter_radius - 0.01) << testkit::gouge_where(with.pof, g);

    // The lowest feed position in each corner, where the cutter touches both walls.
    const auto corner_bottoms = [](const testkit::pof_text& pof) {
        std::vector<double> low(4, 1e300);
        for (const testkit::pof_move& m : pof.moves) {
            if (m.kind != testkit::pof_move_kind::feed) continue;
            for (int k = 0; k < 4; ++k) {
                const double cx = corner_xy[k][0] + (corner_xy[k][0] < 20 ? cutter_radius : -cutter_radius);
                const double cy = corner_xy[k][1] + (corner_xy[k][1] < 20 ? cutter_radius : -cutter_radius);
                if (std::hypot(m.p[0] - cx, m.p[1] - cy) < 0.05) low[k] = std::min(low[k], m.p[2]);
            }
        }
        return low;
    };
    // The sections carry the corner cuts down to where the reference ball stood on the floor
    // (its centre at 8, the cutter's tip at the same height). A section joined to the pencil
    // curve that it meets at the floor may leave the corner along the floor edge from one
    // section level (0.12) above that height.
    for (double z : corner_bottoms(with.pof)) {
        EXPECT_GE(z, ref_radius - 0.05);
        EXPECT_LE(z, ref_radius + 0.12);
    }
}

}  // namespace
