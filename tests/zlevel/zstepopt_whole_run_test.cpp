// Whole Z-level runs with step optimisation over a terraced model written by the test: the
// drop-net optimisation over an STL file and the flat-triangle optimisation over a triangle
// file that reports its plane surfaces while it is read (an STL file reports none). Each adds
// a level at every terrace top between the constant steps, and every cutting position keeps
// the ball clear of the model (measured against the triangles by brute force, not by the
// module's contact code).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cycle/base/zfin_settings.h"
#include "geom/facet_rec.h"
#include "geom/link_params.h"
#include "models/model.h"
#include "testkit/model_files.h"
#include "testkit/nc_recorder.h"
#include "testkit/pof_verify.h"
#include "testkit/testkit.h"
#include "zlevel/finish/zfin_control.h"
#include "zlevel/exchange/zpath_list.h"

namespace tarnwick {
namespace {

using testkit::xyz;

// Four stacked boxes; their tops (1.5, 3.5, 5.5, 7.5) lie halfway between the tip heights of
// the constant step 2 (0, 2, 4, 6, 8).
struct terrace {
    double half;  // centred square of side 2 half
    double z0, z1;
};
constexpr terrace terraces[] = {{11, 0, 1.5}, {8, 1.5, 3.5}, {5, 3.5, 5.5}, {2, 5.5, 7.5}};

struct face {
    xyz c[4];
};

std::vector<face> terrace_faces() {
    std::vector<face> out;
    for (const terrace& b : terraces) {
        const double h = b.half;
        const xyz c[8] = {{-h, -h, b.z0}, {h, -h, b.z0}, {h, h, b.z0}, {-h, h, b.z0},
                          {-h, -h, b.z1}, {h, -h, b.z1}, {h, h, b.z1}, {-h, h, b.z1}};
        const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                 {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
        for (int q = 0; q < 6; ++q)
            out.push_back(face{{c[quads[q][0]], c[quads[q][1]], c[quads[q][2]], c[quads[q][3]]}});
    }
    return out;
}

xyz unit_normal(const xyz& a, const xyz& b, const xyz& c) {
    const xyz u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    xyz n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& v : n) v /= len;
    return n;
}

void write_terraces_stl(const char* name) {
    std::vector<testkit::stl_facet> facets;
    for (const face& f : terrace_faces())
        for (const auto& [a, b, c] : {std::array{0, 1, 2}, std::array{0, 2, 3}})
            facets.push_back(testkit::stl_facet{unit_normal(f.c[a], f.c[b], f.c[c]), {f.c[a], f.c[b], f.c[c]}});
    testkit::write_file(name, testkit::stl_binary_image(facets));
}

// The same faces as a triangle file: one four-corner record per face, each face a surface of
// its own (the reader reports the horizontal ones as plane surfaces).
void write_terraces_tri(const char* name) {
    std::vector<testkit::tri_record> records;
    for (const face& f : terrace_faces())
        records.push_back(testkit::tri_record{facet_face_start, {f.c[0], f.c[1], f.c[2], f.c[3]}});
    testkit::write_file(name, testkit::tri_v1_image(records));
}

// Heights within this of each other are one level (the merging insert lifts its levels by
// its merge tolerance, the level contours lie 0.001 above their level).
constexpr double level_tol = 0.01;

bool has(const std::vector<double>& v, double z) {
    return std::any_of(v.begin(), v.end(), [z](double w) { return std::fabs(w - z) < level_tol; });
}

struct run_out {
    int result = -99;
    std::vector<double> levels;       // the level heights of "tmp.zpa"
    std::vector<double> blocks;       // the heights of the step boundary blocks
    std::vector<double> cut_heights;  // of the cutting positions
    double closest = 1e9;             // of the cutting positions to the model
};

struct StepOptiWholeRun : ::testing::Test {
    zfin_settings saved = *zfin_settings_get();
    testkit::scratch_dir dir;
    void SetUp() override {
        write_terraces_stl("terraces.stl");
        write_terraces_tri("terraces.3df");
    }
    void TearDown() override { *zfin_settings_get() = saved; }

    // A run over the file with a ball of radius 1 at the constant step 2 from the top 8 down
    // to 0 (ball centres at 9, 7, 5, 3, 1).
    run_out run(const char* file, int step_mode, int planes_exact) {
        tool_shape tool{};
        tool.type = 1;
        tool.radius = tool.corner = 1.0;
        model m{};
        (void)model_init(&m, 3);
        m.tool = &tool;
        zfin_settings& s = *zfin_settings_get();
        s = saved;
        s.boundary[0] = '\0';
        std::snprintf(s.approx.data(), s.approx.size(), "%s", file);
        s.oberfl = 8.0;
        s.tief = 0.0;
        s.vertzustel = 2.0;
        s.frradius = 1.0;
        s.grdraw = 1;
        s.step_mode = static_cast<std::int16_t>(step_mode);
        s.zplanes = 1;
        s.planes_exact = static_cast<std::int16_t>(planes_exact);
        link_params lp{};
        lp.clearance_height = 50.0;
        run_out out;
        std::remove("zfinopstbnd.bnd");
        std::remove("tmp.zpa");
        testkit::stl_mesh mesh;
        EXPECT_TRUE(testkit::stl_read("terraces.stl", &mesh));
        {
            testkit::nc_recorder rec;
            testing::internal::CaptureStderr();
            out.result = zfin_control(&lp, &m);
            (void)testing::internal::GetCapturedStderr();
            for (const auto& mv : rec.moves()) {
                if (mv.flag == 0) continue;
                out.cut_heights.push_back(mv.p.z);
                out.closest = std::min(out.closest, testkit::mesh_distance(mesh, {mv.p.x, mv.p.y, mv.p.z}));
            }
        }
        model_free(&m);
        zpath_list_owner back{zpath_list_read_file("tmp.zpa")};
        for (int i = 0; back != nullptr && i < back->count; ++i) out.levels.push_back(back->items[i].z);
        if (std::FILE* f = std::fopen("zfinopstbnd.bnd", "r")) {
            char line[256];
            bool want_z = false;
            while (std::fgets(line, sizeof line, f) != nullptr) {
                int n = 0;
                double x = 0, y = 0, z = 0;
                if (std::sscanf(line, "**BND %d **WZ", &n) == 1) {
                    want_z = true;
                } else if (want_z && std::sscanf(line, "X%lf Y%lf Z%lf", &x, &y, &z) == 3) {
                    out.blocks.push_back(z);
                    want_z = false;
                }
            }
            std::fclose(f);
        }
        return out;
    }
};

struct optimisation_case {
    const char* name;
    const char* file;
    int planes_exact;
    bool adds;
};

// Each optimisation adds a level at the ball centre over every terrace top that lies between
// two constant levels, bounded by step boundary blocks at the terrace heights (the top terrace
// too, whose level cuts nothing), and cuts there; every cutting position of the run keeps the
// ball clear of the model. An STL file reports no plane surfaces while it is read, so the
// flat-triangle optimisation has nothing to work from there and adds nothing.
TEST_F(StepOptiWholeRun, EachOptimisationAddsTheTerraceLevelsGougeFree) {
    const run_out plain = run("terraces.stl", 0, 0);
    ASSERT_EQ(plain.result, 0);
    const std::vector<double> constant{7, 5, 3, 1};
    for (double z : constant) EXPECT_TRUE(has(plain.levels, z)) << z;
    const std::vector<double> terrace_levels{6.5, 4.5, 2.5};
    for (double z : terrace_levels) EXPECT_FALSE(has(plain.levels, z)) << z;

    const optimisation_case cases[] = {
        {"drop net over the STL", "terraces.stl", 0, true},
        {"flat triangles over the triangle file", "terraces.3df", 1, true},
        {"flat triangles over the STL", "terraces.stl", 1, false},
    };
    for (const optimisation_case& c : cases) {
        const run_out o = run(c.file, 2, c.planes_exact);
        ASSERT_EQ(o.result, 0) << c.name;
        for (double z : constant) EXPECT_TRUE(has(o.levels, z)) << c.name << " level " << z;
        for (double z : terrace_levels) {
            EXPECT_EQ(has(o.levels, z), c.adds) << c.name << " level " << z;
            EXPECT_EQ(has(o.cut_heights, z), c.adds) << c.name << " cuts at " << z;
        }
        for (double z : o.levels)
            EXPECT_TRUE(has(constant, z) || has(terrace_levels, z)) << c.name << " unexpected level " << z;
        for (double z : {8.5, 6.5, 4.5, 2.5}) EXPECT_EQ(has(o.blocks, z), c.adds) << c.name << " block " << z;
        for (double z : o.blocks) EXPECT_TRUE(has({8.5, 6.5, 4.5, 2.5}, z)) << c.name << " block at " << z;
        EXPECT_GT(o.cut_heights.size(), 20u) << c.name;
        EXPECT_GT(o.closest, 1.0 - 1e-3) << c.name;
    }
}

}  // namespace
}  // namespace tarnwick
