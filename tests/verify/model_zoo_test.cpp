// The generated model zoo of the test kit: closed parts are watertight with their faces outward
// and hold the volume they are drawn with, open ones are consistently oriented surfaces with a
// border; every model is small, scales and moves as asked, reads back from its STL text as it
// is in memory, and gives the drop heights its drawing implies. A defect variant breaks exactly
// the mesh properties it says it breaks and keeps the drop heights of its clean model.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "probe/tool_drop_oracle.h"
#include "testkit/model_zoo.h"
#include "testkit/pof_verify.h"
#include "testkit/testkit.h"

namespace {

using testkit::zoo_model;

constexpr double zoo_pi = 3.14159265358979323846;
// The area of a regular 48-gon whose corners lie at the given square of a radius (or product
// of half-axes), and the volume of a 48-gon frustum between two radii.
double zoo_gon(double r2) { return 24 * std::sin(2 * zoo_pi / 48) * r2; }
double zoo_frustum(double r1, double r2, double h) { return h / 3 * zoo_gon(r1 * r1 + r2 * r2 + r1 * r2); }
// The countersink's radii at z 12 and at its rim.
const double zoo_r60 = 6 / std::tan(zoo_pi / 3), zoo_rim = zoo_r60 + 6 + 2 / std::tan(zoo_pi / 6);

struct zoo_edges {
    std::size_t border = 0;      // edges of one triangle
    std::size_t unpaired = 0;    // directed edges that occur twice (faces not consistently oriented)
    std::size_t crowded = 0;     // edges of more than two triangles
};

zoo_edges zoo_edge_count(const zoo_model& m) {
    using key = std::pair<testkit::xyz, testkit::xyz>;
    std::map<key, int> directed;
    for (const auto& f : m.facets) {
        for (int k = 0; k < 3; ++k) ++directed[{f.v[k], f.v[(k + 1) % 3]}];
    }
    zoo_edges e;
    for (const auto& [edge, n] : directed) {
        const auto back = directed.find({edge.second, edge.first});
        const int m_back = back == directed.end() ? 0 : back->second;
        if (n > 1) ++e.unpaired;
        if (n + m_back > 2) ++e.crowded;
        if (m_back == 0) ++e.border;
    }
    return e;
}

double zoo_volume(const zoo_model& m) {
    double v = 0.0;
    for (const auto& f : m.facets) {
        const auto& a = f.v[0];
        const auto& b = f.v[1];
        const auto& c = f.v[2];
        v += (a[0] - m.offset[0]) * ((b[1] - m.offset[1]) * (c[2] - m.offset[2]) - (b[2] - m.offset[2]) * (c[1] - m.offset[1])) -
             (a[1] - m.offset[1]) * ((b[0] - m.offset[0]) * (c[2] - m.offset[2]) - (b[2] - m.offset[2]) * (c[0] - m.offset[0])) +
             (a[2] - m.offset[2]) * ((b[0] - m.offset[0]) * (c[1] - m.offset[1]) - (b[1] - m.offset[1]) * (c[0] - m.offset[0]));
    }
    return v / 6.0;
}

// Volumes in cubic millimetres of the parts drawn from boxes and prisms.
const std::map<std::string, double> zoo_volumes = {
    {"boss_vertical", 60.0 * 60 * 8 + 20.0 * 20 * 20},
    {"boss_lean", 60.0 * 60 * 8 + 20.0 * (20 + 20.5) / 2 * 20},
    {"pocket_sharp", 60.0 * 60 * 20 - 30.0 * 20 * 12},
    // The drafted pocket by the prismatoid rule: depth / 6 (top + bottom + 4 middle section).
    {"pocket_draft", 60.0 * 60 * 20 - 12.0 / 6 * (30.0 * 20 + 26.0 * 16 + 4 * 28.0 * 18)},
    {"ribs", 60.0 * 40 * 6 + 3 * 2.0 * 30 * 10},
    {"slot_narrow", 60.0 * 40 * 15 - 2.5 * 40 * 10},
    {"dovetail", 60.0 * 60 * 20 - 60.0 * (10 + 16) / 2 * 10},
    // The pocket less the groove's ring round it, 3 high (turning about z keeps the volume).
    {"tslot_pocket", 60.0 * 60 * 20 - 30.0 * 20 * 12 - (36.0 * 26 - 30.0 * 20) * 3},
    // Ribs 8 high on the grid's 23.1 x 23.1 less its 17.1 x 17.1 of cells.
    {"rib_grid", 60.0 * 60 * 6 + (23.1 * 23.1 - 17.1 * 17.1) * 8},
    {"overhang_cap", 60.0 * 60 * 6 + 10.0 * 10 * 14 + 24.0 * 24 * 4},
    // Round things as the 48-gons (16-gon arcs) they are drawn with: a prism's volume is its
    // cross-section times its height however it leans, a frustum's h / 3 (A1 + A2 + sqrt(A1 A2)).
    {"hole_slanted", 60.0 * 60 * 12 - zoo_gon(6 / std::cos(zoo_pi / 6) * 6) * 12},
    {"wall_thin", 60.0 * 60 * 6 + 2 * 1.2 * 30 * 14 +
                      8 * std::sin(100.0 / 16 * zoo_pi / 180) * (13.2 * 13.2 - 12 * 12) * 14},
    {"cone_pocket", 60.0 * 60 * 20 + zoo_gon(6 * 6) * 8 / 3 - zoo_frustum(0, zoo_r60, 6) -
                        zoo_frustum(zoo_r60, zoo_r60 + 6, 6) - zoo_frustum(zoo_r60 + 6, zoo_rim, 2)},
};

// Flat faces at one height that overlap: a fill folded over itself, which no count of edges
// sees.
std::size_t zoo_overlapping_flats(const zoo_model& m) {
    using flat = std::array<std::array<double, 2>, 3>;
    std::map<double, std::vector<flat>> levels;
    for (const auto& f : m.facets) {
        if (f.v[0][2] != f.v[1][2] || f.v[0][2] != f.v[2][2]) continue;
        levels[f.v[0][2]].push_back({{{f.v[0][0], f.v[0][1]}, {f.v[1][0], f.v[1][1]}, {f.v[2][0], f.v[2][1]}}});
    }
    // Separated when the projections on some edge's normal overlap by no more than a sliver.
    auto apart = [&](const flat& a, const flat& b) {
        for (const flat* t : {&a, &b}) {
            for (int k = 0; k < 3; ++k) {
                const auto& p = (*t)[k];
                const auto& q = (*t)[(k + 1) % 3];
                const double nx = q[1] - p[1], ny = p[0] - q[0];
                double lo_a = 1e300, hi_a = -1e300, lo_b = 1e300, hi_b = -1e300;
                for (const auto& v : a) {
                    lo_a = std::min(lo_a, nx * v[0] + ny * v[1]);
                    hi_a = std::max(hi_a, nx * v[0] + ny * v[1]);
                }
                for (const auto& v : b) {
                    lo_b = std::min(lo_b, nx * v[0] + ny * v[1]);
                    hi_b = std::max(hi_b, nx * v[0] + ny * v[1]);
                }
                const double slack = 1e-9 * (std::fabs(hi_a - lo_a) + std::fabs(hi_b - lo_b));
                if (std::min(hi_a, hi_b) - std::max(lo_a, lo_b) <= slack) return true;
            }
        }
        return false;
    };
    std::size_t n = 0;
    for (const auto& [z, flats] : levels) {
        for (std::size_t i = 0; i < flats.size(); ++i) {
            for (std::size_t j = i + 1; j < flats.size(); ++j) n += apart(flats[i], flats[j]) ? 0 : 1;
        }
    }
    return n;
}

TEST(ModelZoo, ClosedPartsAreWatertightAndOpenOnesOriented) {
    for (const std::string& name : testkit::zoo_model_names()) {
        for (const double s : testkit::zoo_scales) {
            for (const bool open : {false, true}) {
                SCOPED_TRACE(testing::Message() << name << " scale " << s << (open ? " open" : ""));
                const zoo_model m = testkit::zoo_make(name, s, {0, 0, 0}, open);
                ASSERT_FALSE(m.facets.empty());
                // The finely tessellated variant has ten thousand.
                EXPECT_LE(m.facets.size(), m.base.empty() ? 5000U : 11000U);
                const zoo_edges e = zoo_edge_count(m);
                // A defect variant breaks some of these on purpose, and must break them.
                EXPECT_EQ(e.unpaired == 0, m.checks.oriented);
                EXPECT_EQ(e.crowded == 0, m.checks.manifold);
                if (m.closed) {
                    EXPECT_EQ(e.border == 0, m.checks.watertight);
                    if (m.checks.volume) {
                        const double v = zoo_volume(m);
                        EXPECT_GT(v, 0.0);
                        const auto known = zoo_volumes.find(m.base.empty() ? name : m.base);
                        // f32 coordinates of a binary file hold about seven digits.
                        const double digits = m.form == testkit::zoo_stl_form::binary_solid ? 1e-6 : 1e-9;
                        if (known != zoo_volumes.end()) {
                            EXPECT_NEAR(v, known->second * s * s * s, digits * known->second * s * s * s);
                        }
                    }
                } else {
                    EXPECT_GT(e.border, 0U);
                }
                if (s == 1.0 && m.checks.manifold) {
                    EXPECT_EQ(zoo_overlapping_flats(m), 0U);
                }
                EXPECT_GT(m.tool_radius, 0.0);
                EXPECT_GT(m.reference_radius, m.tool_radius);
                EXPECT_NEAR(m.tolerance, 0.01 * s, 1e-15 * s);
            }
        }
    }
    EXPECT_TRUE(testkit::zoo_make("no_such_model").facets.empty());
    EXPECT_EQ(testkit::zoo_make("boss_lean").facets.size(), 28U);
}

// Scaled and moved copies have the scaled and moved box; the terrain lies far from the origin
// in any unit.
TEST(ModelZoo, ScalesAndMoves) {
    auto box = [](const zoo_model& m) {
        std::array<double, 6> b{1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
        for (const auto& f : m.facets) {
            for (const auto& v : f.v) {
                for (int k = 0; k < 3; ++k) {
                    b[k] = std::min(b[k], v[k]);
                    b[k + 3] = std::max(b[k + 3], v[k]);
                }
            }
        }
        return b;
    };
    for (const std::string& name : testkit::zoo_model_names()) {
        const auto unit = box(testkit::zoo_make(name));
        for (const double s : testkit::zoo_scales) {
            const testkit::xyz shift{0.5 * s, -70.0 * s, 3.0 * s};
            const zoo_model m = testkit::zoo_make(name, s, shift);
            const auto b = box(m);
            const testkit::xyz own = testkit::zoo_make(name, s).offset;
            const double digits = m.form == testkit::zoo_stl_form::binary_solid ? 1e-7 : 1e-11;
            for (int k = 0; k < 6; ++k) {
                const double want = (unit[k] - testkit::zoo_make(name).offset[k % 3]) * s + own[k % 3] + shift[k % 3];
                EXPECT_NEAR(b[k], want, digits * (std::fabs(want) + s)) << name << " scale " << s << " " << k;
            }
        }
    }
    const zoo_model far = testkit::zoo_make("terrain_far", testkit::zoo_inch);
    EXPECT_GT(far.offset[1], 1e5);
    EXPECT_NEAR(far.offset[0], 660000 * testkit::zoo_inch, 1e-6);
}

// The STL file reads back exactly as the model is in memory, with lines the module's reader
// takes whole, and the same call gives the same bytes.
TEST(ModelZoo, StlTextReadsBackExactly) {
    testkit::scratch_dir dir;
    for (const std::string& name : testkit::zoo_model_names()) {
        for (const double s : testkit::zoo_scales) {
            const zoo_model m = testkit::zoo_make(name, s, {0, 0, 0}, name == "ribs");
            const std::string text = m.stl_bytes();
            EXPECT_EQ(text, testkit::zoo_make(name, s, {0, 0, 0}, name == "ribs").stl_bytes());
            std::istringstream lines(text);
            std::string line;
            while (m.form != testkit::zoo_stl_form::binary_solid && std::getline(lines, line))
                ASSERT_LT(line.size(), 80U) << line;
            testkit::write_file(m.file_name(), text);
            testkit::stl_mesh mesh;
            ASSERT_TRUE(testkit::stl_read(m.file_name(), &mesh)) << m.file_name();
            ASSERT_EQ(mesh.tris.size(), m.facets.size());
            for (std::size_t i = 0; i < m.facets.size(); ++i) {
                for (int v = 0; v < 3; ++v) ASSERT_EQ(mesh.tris[i][v], m.facets[i].v[v]) << m.file_name() << " " << i;
            }
        }
    }
    EXPECT_EQ(testkit::zoo_make("ribs", 1e-3, {0, 0, 0}, true).file_name(), "ribs_open_s0.001.stl");
    // The forms of the files: CR LF with tabs, upper case, a binary file under a "solid" header.
    const std::string dos = testkit::zoo_make("pocket_fillet_cracked").stl_bytes();
    EXPECT_EQ(dos.rfind("solid pocket_fillet_cracked exported part\r\n\tfacet\tnormal\t", 0), 0U);
    EXPECT_EQ(testkit::zoo_make("ribs_duplicated").stl_bytes().rfind("SOLID RIBS_DUPLICATED\n  FACET NORMAL ", 0), 0U);
    const std::string binary = testkit::zoo_make("boss_fine").stl_bytes();
    EXPECT_EQ(binary.rfind("solid boss_fine   ", 0), 0U);
    EXPECT_EQ(binary.size(), 84 + 50 * testkit::zoo_make("boss_fine").facets.size());
    EXPECT_EQ(testkit::zoo_make("ribs", 1e-3).file_name(), "ribs_s0.001.stl");
}

// Drop heights of a ball of the suggested radius where the drawing fixes them: on the boss's
// top, into the through-hole (nothing within reach), on the cap over the overhang, over the
// slot narrower than the tool, beside the leaning wall (whose top edge reaches out over the
// plate), and on the sphere's top; far from the origin, where the coordinates' 15 digits give
// way.
TEST(ModelZoo, DropHeightsOfTheDrawing) {
    struct drop_case {
        const char* name;
        double x, y;
        double z;  // millimetres; -inf: nothing within reach
    };
    const double inf = std::numeric_limits<double>::infinity();
    const drop_case cases[] = {
        {"boss_vertical", 0, 0, 28},
        {"boss_lean", 0, 11.5, 28 - (1.5 - std::sqrt(1.5 * 1.5 - 1.0))},
        {"boss_lean", 0, 12.1, 8},
        {"ring_hole", 0, 0, -inf},
        {"overhang_cap", 0, 0, 24},
        {"overhang_cap", 13, 0, 24 - (1.5 - std::sqrt(1.5 * 1.5 - 1.0))},
        {"slot_narrow", 0, 0, 15 - (2 - std::sqrt(4 - 1.25 * 1.25))},
        {"pocket_sharp", 0, 0, 8},
        {"sphere_on_disc", 0, 0, 28},
        // Straight down through the slanted hole where its two ends overlap; on the plate
        // beside the overhanging wall.
        {"hole_slanted", 0, 0, -inf},
        {"hole_slanted", -5, 0, 12},
        // On the upright thin wall; beside the leaning one, on the top edge that reaches out.
        {"wall_thin", -19.4, 0, 20},
        {"wall_thin", -1.0, 0, 20 - (1.5 - std::sqrt(1.5 * 1.5 - 0.8 * 0.8))},
        // Into the countersink's point, on the 48 faces of its 60 degree flank (steeper than the
        // cone by the 48-gon's inset); on the boss's apex.
        {"cone_pocket", -12, 0, 6 + 1.5 / std::cos(std::atan(std::tan(zoo_pi / 3) / std::cos(zoo_pi / 48))) - 1.5},
        {"cone_pocket", 15, 0, 28},
        // Through the dovetail's opening onto its floor; beside it, on the top over the lean
        // that hides the floor's corner.
        {"dovetail", 0, 0, 10},
        {"dovetail", -6, 0, 20},
        // On the capsule's top line; in the rib grid's cell 2.8 x 2.8 wide, on the ribs' edges
        // 1.4 away on all four sides.
        {"capsule", 0, 0, 17.7},
        {"rib_grid", -0.45, 0.05, 14 - (1.5 - std::sqrt(1.5 * 1.5 - 1.4 * 1.4))},
        // Through the bottle's neck onto its floor; on the needle's point; on the knife's edge,
        // which rises by 2 in 15 (a ball rests on it a little past the point below its centre).
        {"bottle_pocket", 0, 0, 6},
        {"bottle_pocket", 4, 0, 6},
        {"needle_knife", -12, 0, 22},
        {"needle_knife", 10, 0, 16 + 1.5 * (std::hypot(1.0, 2.0 / 15) - 1)},
        // On the fine stair's upper landing, 1.266 above the lower one.
        {"stair_fine", 25, 0, 7.266},
        // On the thin tube's wall, whose top ring holds the ball's centre; into the bore
        // narrower than the tool, onto its rim; on the mushroom's pole; on the plate in the gear's
        // bore; onto the gear's tooth tip from beyond it; on the dome's pole among its tiny faces.
        {"tube_thin", -2.4, 0, 22},
        {"tube_thin", 14, 8, 16 - (1.5 - std::sqrt(1.5 * 1.5 - std::pow(1.2 * std::cos(zoo_pi / 24), 2)))},
        {"mushroom", 0, 0, 16},
        {"gear_rim", 0, 0, 6},
        {"gear_rim", 16 * std::cos(zoo_pi / 20 - std::asin(0.6 / 12.5)) + 1.0,
         16 * std::sin(zoo_pi / 20 - std::asin(0.6 / 12.5)), 16 - (1.5 - std::sqrt(1.5 * 1.5 - 1.0))},
        {"dome_graded", 0, 0, 14},
    };
    for (const double s : testkit::zoo_scales) {
        for (const drop_case& c : cases) {
            const testkit::xyz shift{1e5 * s, 2e5 * s, 0};
            const zoo_model m = testkit::zoo_make(c.name, s, shift);
            std::vector<tarnwick::verify::triangle> tris;
            for (const auto& f : m.facets) tris.push_back({f.v[0], f.v[1], f.v[2]});
            const tarnwick::verify::tool_drop_oracle oracle(tris, {m.tool_radius, m.tool_radius});
            const double got = oracle.drop(shift[0] + s * c.x, shift[1] + s * c.y);
            if (std::isinf(c.z)) {
                EXPECT_EQ(got, c.z) << c.name << " scale " << s;
                continue;
            }
            EXPECT_NEAR(got, c.z * s, 1e-9 * s + 1e-14 * shift[1]) << c.name << " scale " << s << " at " << c.x << " " << c.y;
        }
    }
}

// A defect variant holds the material of its clean model: a ball of the suggested radius drops
// to the same height anywhere over it, within the f32 rounding of a binary file; over a
// patchwork, whose patches move by up to 0.02 along each axis, within that shift wherever the
// clean model's drop is flat round the point.
TEST(ModelZoo, DefectVariantsKeepTheDropHeightsOfTheirBase) {
    for (const std::string& name : testkit::zoo_model_names()) {
        for (const double s : {testkit::zoo_metre, testkit::zoo_inch}) {
            const zoo_model m = testkit::zoo_make(name, s);
            if (m.base.empty()) continue;
            SCOPED_TRACE(testing::Message() << name << " scale " << s);
            const zoo_model base = testkit::zoo_make(m.base, s);
            auto oracle_of = [](const zoo_model& z) {
                std::vector<tarnwick::verify::triangle> tris;
                for (const auto& f : z.facets) tris.push_back({f.v[0], f.v[1], f.v[2]});
                return tarnwick::verify::tool_drop_oracle(tris, {z.tool_radius, z.tool_radius});
            };
            const auto ours = oracle_of(m), theirs = oracle_of(base);
            const bool patchwork = name.ends_with("_patchwork");
            const double shift = 0.02 * s;
            const double digits = m.form == testkit::zoo_stl_form::binary_solid ? 1e-6 * 30 * s : 1e-9 * s;
            std::size_t compared = 0;
            for (int i = 0; i <= 12; ++i) {
                for (int j = 0; j <= 12; ++j) {
                    const double x = s * (-29 + 58.0 * i / 12), y = s * (-29 + 58.0 * j / 12);
                    const double want = theirs.drop(x, y), got = ours.drop(x, y);
                    if (std::isinf(want)) {
                        // Past a turned part's corner: nothing within reach (a patch may be).
                        if (!patchwork) EXPECT_EQ(got, want) << x << " " << y;
                        continue;
                    }
                    if (!patchwork) {
                        EXPECT_NEAR(got, want, digits) << x << " " << y;
                        ++compared;
                        continue;
                    }
                    bool flat = true;
                    for (const double dx : {-2 * shift, 0.0, 2 * shift}) {
                        for (const double dy : {-2 * shift, 0.0, 2 * shift})
                            flat = flat && std::fabs(theirs.drop(x + dx, y + dy) - want) <= 1e-9 * s;
                    }
                    if (!flat) continue;
                    EXPECT_NEAR(got, want, shift) << x << " " << y;
                    ++compared;
                }
            }
            EXPECT_GT(compared, 40U);
        }
    }
}

}  // namespace
