// Set-up inputs that reach the sibling libraries: the extra model written from a selection
// into *TMP_DIR, and the boundary computed from *BOUND_3DF with *BOUND_STRATEGY 1, which the
// model preparation then loads beside the part.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "contact/box_cands.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/comp_scale.h"
#include "geom/csys.h"
#include "geom/trilist.h"
#include "models/model.h"
#include "models/polyhedron.h"
#include "models/zboundary.h"
#include "rest/setup/rest_state.h"
#include "rest/zones/rest_main.h"
#include "rest/setup/rest_mesh.h"
#include "rest/setup/rest_setup.h"
#include "testkit/host_runner.h"
#include "testkit/kvx_kit.h"
#include "testkit/testkit.h"

namespace tw = tarnwick;
namespace fs = std::filesystem;

namespace {

using testkit::set_text;

// A square plate 10 x 10 at z 1 as a selection exchange file.
void write_plate_selection(const std::string& path) {
    // Two triangles sharing the diagonal from (0, 0) to (10, 10) make up the plate. The text file
    // is only the source for the conversion and stays behind as plate.stl next to the result.
    testkit::write_file("plate.stl",
                        "solid plate\n"
                        " facet normal 0 0 1\n  outer loop\n   vertex 0 0 1\n   vertex 10 0 1\n"
                        "   vertex 10 10 1\n  endloop\n endfacet\n"
                        " facet normal 0 0 1\n  outer loop\n   vertex 0 0 1\n   vertex 10 10 1\n"
                        "   vertex 0 10 1\n  endloop\n endfacet\nendsolid plate\n");
    const testkit::kvx_from_stl kvx = testkit::kvx_polyhedron_from_ascii_stl("plate.stl");
    // A failed ASSERT returns from this helper alone: the selection file is then not written,
    // while the calling test carries on.
    ASSERT_EQ(kvx.triangles, 2);
    testkit::write_file(path, kvx.text);
}

// The configuration block and the scales are process-wide, so they are put back around each test.
// Tests start from default keywords with method 1 and fill in just what they need.
class RestInputs : public ::testing::Test {
protected:
    void SetUp() override {
        tw::g_cfg_block = tw::cfg_block_record{};
        tw::g_cfg_block.method = 1;
    }
    void TearDown() override {
        tw::g_cfg_block = tw::cfg_block_record{};
        tw::comp_scale = 1.0;
        tw::csys_scale_by(1.0);
    }
    testkit::scratch_dir dir_;
};

// One row of the extra-model table: the first two texts go into the keyword block, and the
// expected name is compared with the block's entry and also looked up on disk.
struct extra_case {
    const char* tmp_dir;
    const char* selection;
    const char* expected_name;  // "" when the extra model is dropped
};

TEST_F(RestInputs, ExtraModelIsWrittenIntoTheWorkDirectoryOrDropped) {
    fs::create_directory("w");
    write_plate_selection("sel.kvx");
    // The three spellings of the directory must give the same name: a missing separator is added,
    // an existing one is not doubled, and a trailing backslash becomes a slash.
    const extra_case cases[] = {{"", "sel.kvx", "extra.3df"},
                                {"w", "sel.kvx", "w/extra.3df"},
                                {"w/", "sel.kvx", "w/extra.3df"},
                                {"w\\", "sel.kvx", "w/extra.3df"},
                                {"w", "missing.kvx", ""}};
    for (const extra_case& c : cases) {
        // Set-up writes its results into the block (the count may drop to 0, the file name is
        // filled in), so each row needs a new one.
        tw::g_cfg_block = tw::cfg_block_record{};
        auto& b = tw::g_cfg_block;
        b.method = 1;
        b.extra_count = 1;
        set_text(b.tmp_dir, c.tmp_dir);
        set_text(b.extra_kvx, c.selection);
        std::error_code ec;
        // Three rows expect w/extra.3df; without the removal, a file left by an earlier row would
        // satisfy the existence check.
        fs::remove("extra.3df", ec);
        fs::remove("w/extra.3df", ec);
        // The row with the missing selection must pass here too: losing the extra model does not
        // fail the set-up, it only lowers the count from 1 to 0.
        ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok) << c.tmp_dir;
        if (c.expected_name[0] == '\0') {
            EXPECT_EQ(b.extra_count, 0) << c.selection;
            continue;
        }
        EXPECT_EQ(b.extra_count, 1) << c.tmp_dir;
        EXPECT_STREQ(b.extra_3df.data(), c.expected_name);
        EXPECT_TRUE(fs::exists(c.expected_name)) << c.tmp_dir;
    }
}

TEST_F(RestInputs, ExtraModelIsMergedIntoThePart) {
    e2e::write_part_model("part.stl");
    write_plate_selection("sel.kvx");
    auto& b = tw::g_cfg_block;
    set_text(b.approx, "part.stl");
    b.extra_count = 1;
    set_text(b.extra_kvx, "sel.kvx");
    // Set-up has to come first, because it turns the selection into the 3DF file that the model
    // preparation then merges.
    ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
    ASSERT_GE(tw::rest_prepare_model(&tw::g_rest_state.rest_model, b.ref_add_max), 0);
    // The valley alone has four triangles; the plate adds its two.
    ASSERT_NE(tw::g_rest_state.rest_model.tris, nullptr);
    EXPECT_EQ(tw::g_rest_state.rest_model.tris->count, 6);
    // The candidates are released separately from the model, and the pointer is cleared because
    // the global state outlives this test.
    tw::box_candidates_free(tw::g_rest_state.rest_model.box_cands);
    tw::g_rest_state.rest_model.box_cands = nullptr;
    tw::model_free(&tw::g_rest_state.rest_model);
}

TEST_F(RestInputs, BoundStrategyOneComputesTheBoundaryFromTheBoundModel) {
    write_plate_selection("sel.kvx");
    // The bound model is expected as a 3DF file, so the selection is exported first; the export
    // returns 0 on success.
    ASSERT_EQ(tw::facet_library_export("sel.kvx", "plate.3df", nullptr, 0.01), 0);
    auto& b = tw::g_cfg_block;
    b.bound_strategy = 1;
    set_text(b.mill_3df, "plate.3df");
    ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
    EXPECT_STREQ(b.boundary.data(), "bound.bnd");
    EXPECT_STREQ(b.cbnd_name.data(), "bound.bnd");
    EXPECT_TRUE(fs::exists("bound.bnd"));
    EXPECT_EQ(tw::g_rest_state.rest_run.boundary_flag, 1);

    // A bound model that cannot be read ends the set-up.
    tw::g_cfg_block = tw::cfg_block_record{};
    tw::g_cfg_block.method = 1;
    tw::g_cfg_block.bound_strategy = 1;
    set_text(tw::g_cfg_block.mill_3df, "missing.3df");
    // Unlike a missing extra selection, which is dropped with an ok result, a missing bound model
    // is an error.
    EXPECT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_init_failed);
}

// Vertex coordinates of one face, with x and y of equal length, and the filter's expected answer:
// 1 keeps the face, 0 drops it.
struct face_case {
    const char* name;
    std::vector<double> x, y;
    int kept;
};

// The boundary square [0, 10]^2 widened by 2 x *REF_RADIUS (1) gives the window [-1, 11]^2.
TEST_F(RestInputs, MeshFilterKeepsFacesThatReachTheBoundaryWindow) {
    // With both frames at identity, boundary and face coordinates can be compared as written.
    const tw::vec3 o{0, 0, 0}, ex{1, 0, 0}, ey{0, 1, 0}, ez{0, 0, 1};
    tw::csys_set_a(&o, &ex, &ey, &ez);
    tw::csys_set_b(&o, &ex, &ey, &ez);
    ASSERT_EQ(tw::csys_init(), 1);
    auto& b = tw::g_cfg_block;
    b.ref_radius = 0.5;
    testkit::write_file("w.bnd",
                        "**BND 1\nX0 Y0 Z0\nX10 Y0 Z0\nX10 Y10 Z0\nX0 Y10 Z0\nX0 Y0 Z0\n**END\n");
    set_text(b.boundary, "w.bnd");
    // The radius and the boundary name must be set before this call, which builds the window from
    // them.
    ASSERT_EQ(tw::rest_mesh_window_set(), 1);
    // The middle rows defeat simpler tests. The edge from (-5, 5) to (20, 5) crosses the window
    // with no vertex inside it, and the large triangle encloses the window without any edge
    // touching it. In the corner row the boxes overlap, but the edge from (-8, 6) to (8, 20) is at
    // y = 6 + 7 * 14 / 16 = 12.125 where x = -1, so it passes above the corner (-1, 11).
    const face_case cases[] = {
        {"far left", {-20, -15, -15}, {0, 0, 5}, 0},
        {"vertex inside", {5, 30, 30}, {5, 5, 30}, 1},
        {"edge across the window", {-5, 20, 20}, {5, 5, 6}, 1},
        {"face over the whole window", {-100, 100, 0}, {-100, -100, 100}, 1},
        {"box overlaps, face beside the corner", {-8, -8, 8}, {6, 20, 20}, 0},
        {"quad beside the window", {12, 20, 20, 12}, {0, 0, 10, 10}, 0},
    };
    for (const face_case& c : cases) {
        const std::vector<double> z(c.x.size(), 0.0);
        EXPECT_EQ(tw::rest_mesh_face_filter(static_cast<int>(c.x.size()), c.x.data(), c.y.data(), z.data()),
                  c.kept)
            << c.name;
    }
    // Without a boundary file every face passes.
    set_text(b.boundary, "none.bnd");
    // A result of 0 means no window, and the earlier one must not linger: the rows dropped above
    // now have to pass.
    EXPECT_EQ(tw::rest_mesh_window_set(), 0);
    for (const face_case& c : cases) {
        const std::vector<double> z(c.x.size(), 0.0);
        EXPECT_EQ(tw::rest_mesh_face_filter(static_cast<int>(c.x.size()), c.x.data(), c.y.data(), z.data()), 1)
            << c.name;
    }
}

TEST_F(RestInputs, MeshFilterDropsFacetsFarFromTheBoundaryWhenLoading) {
    // The generated V-valley as a triangle file.
    e2e::write_part_model("part.stl");
    const testkit::kvx_from_stl kvx = testkit::kvx_polyhedron_from_ascii_stl("part.stl");
    ASSERT_EQ(kvx.triangles, 4);
    testkit::write_file("part.kvx", kvx.text);
    ASSERT_EQ(tw::facet_library_export("part.kvx", "part.3df", nullptr, 0.01), 0);
    auto& b = tw::g_cfg_block;
    set_text(b.approx, "part.3df");
    b.mesh_opti = 1;
    b.frradius = 1.0;
    b.ref_radius = 1.0;
    ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
    // A boundary along the top of the flank y > 0, 9 away from the valley: the window around it
    // stays clear of the valley line and leaves out both facets of the other flank.
    testkit::write_file("w.bnd",
                        "**BND 1\nX2 Y9 Z0\nX18 Y9 Z0\nX18 Y10 Z0\nX2 Y10 Z0\nX2 Y9 Z0\n**END\n");
    // The boundary is named only after set-up, so the preparation below is what picks it up. With
    // a reference radius of 1 the margin is 2, and the window's lower side lies at y = 9 - 2 = 7.
    set_text(b.boundary, "w.bnd");
    ASSERT_GE(tw::rest_prepare_model(&tw::g_rest_state.rest_model, b.ref_add_max), 0);
    ASSERT_NE(tw::g_rest_state.rest_model.tris, nullptr);
    ASSERT_EQ(tw::g_rest_state.rest_model.tris->count, 2);
    for (int i = 0; i < 2; ++i) {
        // Zero is allowed because the kept flank begins on the valley line itself.
        for (const tw::vec3& v : tw::g_rest_state.rest_model.tris->items[i].v) EXPECT_GE(v.y, 0.0);
    }
    // The filter may act only during this load; left installed, it would also thin out models
    // loaded later.
    EXPECT_EQ(tw::polyhedron_face_filter_get(), nullptr);
    tw::box_candidates_free(tw::g_rest_state.rest_model.box_cands);
    tw::g_rest_state.rest_model.box_cands = nullptr;
    tw::model_free(&tw::g_rest_state.rest_model);
}

}  // namespace
