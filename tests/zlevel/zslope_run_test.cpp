// Whole slope-mode Z-level runs over a stepped pyramid: the steep walls go out as level paths,
// the Z-boundary library turns the slope boundary file into the flat-area boundaries
// ("pock.bnd"), and the level boundary pocket cuts the flat terraces with parallel lines. The
// moves are measured against the triangles by brute force, not with the module's contact code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cycle/base/zfin_settings.h"
#include "geom/link_params.h"
#include "models/boundary.h"
#include "models/model.h"
#include "paths/link_state.h"
#include "testkit/model_files.h"
#include "testkit/nc_recorder.h"
#include "testkit/pof_verify.h"
#include "testkit/testkit.h"
#include "zlevel/finish/zfin_control.h"
#include "zlevel/rough/zholder.h"

namespace tarnwick {
namespace {

// Four stacked boxes, centred squares of half side `half` from z0 to z1.
struct slope_run_box {
    double half, z0, z1;
};
constexpr slope_run_box boxes[] = {{11, 0, 1.5}, {8, 1.5, 3.5}, {5, 3.5, 5.5}, {2, 5.5, 7.5}};

std::vector<std::array<testkit::vec, 3>> stepped_tris() {
    std::vector<std::array<testkit::vec, 3>> out;
    for (const slope_run_box& b : boxes) {
        const double h = b.half;
        const testkit::vec c[8] = {{-h, -h, b.z0}, {h, -h, b.z0}, {h, h, b.z0}, {-h, h, b.z0},
                                   {-h, -h, b.z1}, {h, -h, b.z1}, {h, h, b.z1}, {-h, h, b.z1}};
        const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                 {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
        for (const auto& q : quads) {
            out.push_back({c[q[0]], c[q[1]], c[q[2]]});
            out.push_back({c[q[0]], c[q[2]], c[q[3]]});
        }
    }
    return out;
}

void write_stepped_stl(const char* name) {
    std::vector<testkit::stl_facet> facets;
    for (const auto& t : stepped_tris()) {
        testkit::stl_facet f{};
        f.normal = {0, 0, 0};
        for (int k = 0; k < 3; ++k) f.v[k] = {t[k][0], t[k][1], t[k][2]};
        facets.push_back(f);
    }
    testkit::write_file(name, testkit::stl_binary_image(facets));
}

double point_segment_xy(const vec3& p, const vec3& a, const vec3& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Cuts the segment a-b down to the part whose height lies within tol of z; false when no
// part does.
bool on_height(vec3* a, vec3* b, double z, double tol) {
    const vec3 p = *a, q = *b;
    double t0 = 0.0, t1 = 1.0;
    const double dz = q.z - p.z;
    if (std::fabs(dz) < 1e-12) {
        if (std::fabs(p.z - z) > tol) return false;
    } else {
        const double u = (z - tol - p.z) / dz, v = (z + tol - p.z) / dz;
        t0 = std::max(t0, std::min(u, v));
        t1 = std::min(t1, std::max(u, v));
        if (t0 > t1) return false;
    }
    auto at = [&](double t) { return vec3{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * dz}; };
    *a = at(t0);
    *b = at(t1);
    return true;
}

struct SlopeRun : ::testing::Test {
    zfin_settings saved = *zfin_settings_get();
    testkit::scratch_dir dir;
    void SetUp() override {
        (void)link_state_reset();
        job_end_point_set(0, nullptr);  // an earlier run's end point is not reset with the state
    }
    void TearDown() override {
        *zfin_settings_get() = saved;
        holdercoll_release();
        (void)link_state_reset();
    }
};

// A ball of radius 1, levels 0.6 apart (none on a terrace), lines 0.5 apart, and the slope-mode
// hand-off settings (*CLIP_SORT 2, *SLOPE_MODE 1, *ZCONDITION 1). The limit handed to the
// library is 0.66, so each terrace keeps a flat strip between the bands of its two walls.
// Without a machining boundary the lowest level closes the area; a machining boundary (a
// square of half side 14) adds the ring between the lowest wall and the boundary.
TEST_F(SlopeRun, FlatTerracesArePocketedWithoutGouge) {
    write_stepped_stl("stepped.stl");
    testkit::write_file("mach.bnd",
                        "**BND 1\nX-14 Y-14 Z0\nX14 Y-14 Z0\nX14 Y14 Z0\nX-14 Y14 Z0\nX-14 Y-14 Z0\n**END\n");
    struct terrace {
        double top;       // height of the terrace
        double from, to;  // x of the sample points on the +x side, y = 0 and y = +-(from - 1)
    };
    const std::vector<terrace> terraces = {
        {7.5, 0.0, 2.0}, {5.5, 3.8, 4.6}, {3.5, 6.8, 7.6}, {1.5, 9.8, 10.6}};
    struct {
        const char* name;
        const char* boundary;
        int outer, islands;
    } rows[] = {
        {"no machining boundary", "", 4, 3},
        // the ring between the lowest wall and the boundary has no floor to cut: its passes find
        // no contact and are dropped
        {"machining boundary", "mach.bnd", 5, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        (void)link_state_reset();
        holdercoll_release();
        std::filesystem::remove("pock.bnd");
        std::filesystem::remove("zslope.bnd");
        tool_shape tool{};
        tool.type = tool_type_ball;
        tool.radius = tool.corner = 1.0;
        model m{};
        (void)model_init(&m, model_kind_triangles);
        m.tool = &tool;
        zfin_settings& s = *zfin_settings_get();
        s = saved;
        std::snprintf(s.boundary.data(), s.boundary.size(), "%s", row.boundary);
        s.limit_height = 100000.0;  // no height limit on the faces loaded near a boundary
        std::snprintf(s.approx.data(), s.approx.size(), "%s", "stepped.stl");
        s.oberfl = 8.0;
        s.tief = 0.0;
        s.vertzustel = 0.6;
        s.horizustel = 0.5;
        s.frradius = 1.0;
        s.step_mode = 0;
        s.finish_pass = 2;
        s.slope_mode = 1;
        s.slope_angle = 30.0;
        s.clip_sort = 2;
        s.zcondition = 1;
        s.flat_strategy = 0;
        link_params lp{};
        lp.clearance_height = 50.0;
        lp.safety_distance = 1.0;
        lp.reduce_tol_a = 0.01;
        lp.reduce_tol_b = 1.0;
        testkit::nc_recorder rec;
        testing::internal::CaptureStderr();
        const int r = zfin_control(&lp, &m);
        const std::string err = testing::internal::GetCapturedStderr();
        model_free(&m);
        ASSERT_EQ(r, 0) << err;
        ASSERT_TRUE(std::filesystem::exists("zslope.bnd"));
        ASSERT_TRUE(std::filesystem::exists("pock.bnd"));
        EXPECT_STREQ(s.cbnd_name.data(), "./pock.bnd");
        // The flat areas: the top of the highest box and one ring per terrace, each with its hole.
        boundary_owner flat{boundary_read_nested("pock.bnd", 0, 0, 1)};
        ASSERT_NE(flat, nullptr);
        int outer = 0, islands = 0;
        for (const boundary_rec* b = flat.get(); b != nullptr; b = b->next)
            (b->outer != 0 ? outer : islands)++;
        EXPECT_EQ(outer, row.outer);
        EXPECT_EQ(islands, row.islands);

        // No cutting position or sampled cutting segment comes nearer the model than the
        // radius, less the chord between drop stations: the drop engine refines by the bend
        // angle only, so where a pass rolls over a terrace edge its stations a model step apart
        // leave a chord that cuts about 0.03 into the rounded path. The bound allows that and
        // no more.
        constexpr double chord_allowance = 0.035;
        testkit::stl_mesh mesh;
        mesh.tris = stepped_tris();
        const auto& moves = rec.moves();
        double nearest = 1e9;
        for (std::size_t i = 0; i < moves.size(); ++i) {
            if (moves[i].flag == 0) continue;
            const vec3 a = i > 0 ? moves[i - 1].p : moves[i].p;
            const vec3 b = moves[i].p;
            const double len = std::hypot(b.x - a.x, b.y - a.y, b.z - a.z);
            const int n = std::max(1, static_cast<int>(len / 0.1));
            for (int k = 0; k <= n; ++k) {
                const double t = static_cast<double>(k) / n;
                const testkit::vec p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
                nearest = std::min(nearest, testkit::mesh_distance(mesh, p));
            }
        }
        EXPECT_GT(nearest, 1.0 - chord_allowance) << "gouge";

        // Each terrace (and the top) is cut flat: the ball at the terrace height passes within
        // half a line step of every sample point of its flat strip. The passes end at the edge
        // of the flat area, so the last segment of a pass may run from a station on the
        // terrace to one that rolls over its edge: the part of a cutting segment whose height
        // lies within the chord allowance of the terrace counts.
        for (const terrace& t : terraces) {
            for (double x = t.from; x <= t.to + 1e-9; x += 0.4) {
                for (const double y : {0.0, t.from - 1.0, 1.0 - t.from}) {
                    const vec3 p{x, y, t.top + 1.0};
                    double best = 1e9;
                    for (std::size_t i = 1; i < moves.size(); ++i) {
                        if (moves[i].flag == 0) continue;
                        vec3 a = moves[i - 1].p;
                        vec3 b = moves[i].p;
                        if (!on_height(&a, &b, p.z, chord_allowance)) continue;
                        best = std::min(best, point_segment_xy(p, a, b));
                    }
                    EXPECT_LE(best, 0.25 + 0.02) << "terrace " << t.top << " at (" << x << ", " << y << ")";
                }
            }
        }
    }
}

}  // namespace
}  // namespace tarnwick
