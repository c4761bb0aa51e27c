// Set-up inputs that reach the sibling libraries: the extra model written from a selection
// into *TMP_DIR, and the boundary computed from *BOUND_3DF with *BOUND_STRATEGY 1, which the
// model preparation then loads beside the part.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "contact/box_cands.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/comp_scale.h"
#include "geom/csys.h"
#include "geom/trilist.h"
#include "models/model.h"
#include "models/zboundary.h"
#include "rest/rest_main.h"
#include "rest/rest_setup.h"
#include "testkit/host_runner.h"
#include "testkit/kvx_kit.h"
#include "testkit/testkit.h"

namespace tw = tarnwick;
namespace fs = std::filesystem;

namespace {

// A square plate 10 x 10 at z 1 as a selection exchange file.
void write_plate_selection(const std::string& path) {
    testkit::write_file("plate.stl",
                        "solid plate\n"
                        " facet normal 0 0 1\n  outer loop\n   vertex 0 0 1\n   vertex 10 0 1\n"
                        "   vertex 10 10 1\n  endloop\n endfacet\n"
                        " facet normal 0 0 1\n  outer loop\n   vertex 0 0 1\n   vertex 10 10 1\n"
                        "   vertex 0 10 1\n  endloop\n endfacet\nendsolid plate\n");
    const testkit::kvx_from_stl kvx = testkit::kvx_polyhedron_from_ascii_stl("plate.stl");
    ASSERT_EQ(kvx.triangles, 2);
    testkit::write_file(path, kvx.text);
}

void set_text(tw::cfg_text<tw::cfg_text_size>& t, const char* s) {
    std::snprintf(t.data(), t.size(), "%s", s);
}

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

struct extra_case {
    const char* tmp_dir;
    const char* selection;
    const char* expected_name;  // "" when the extra model is dropped
};

TEST_F(RestInputs, ExtraModelIsWrittenIntoTheWorkDirectoryOrDropped) {
    fs::create_directory("w");
    write_plate_selection("sel.kvx");
    const extra_case cases[] = {{"", "sel.kvx", "extra.3df"},
                                {"w", "sel.kvx", "w/extra.3df"},
                                {"w/", "sel.kvx", "w/extra.3df"},
                                {"w\\", "sel.kvx", "w/extra.3df"},
                                {"w", "missing.kvx", ""}};
    for (const extra_case& c : cases) {
        tw::g_cfg_block = tw::cfg_block_record{};
        auto& b = tw::g_cfg_block;
        b.method = 1;
        b.extra_count = 1;
        set_text(b.tmp_dir, c.tmp_dir);
        set_text(b.extra_kvx, c.selection);
        std::error_code ec;
        fs::remove("extra.3df", ec);
        fs::remove("w/extra.3df", ec);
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
    ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
    ASSERT_GE(tw::rest_prepare_model(&tw::rest_model, b.ref_add_max), 0);
    // The valley alone has four triangles; the plate adds its two.
    ASSERT_NE(tw::rest_model.tris, nullptr);
    EXPECT_EQ(tw::rest_model.tris->count, 6);
    tw::box_candidates_free(tw::rest_model.box_cands);
    tw::rest_model.box_cands = nullptr;
    tw::model_free(&tw::rest_model);
}

TEST_F(RestInputs, BoundStrategyOneComputesTheBoundaryFromTheBoundModel) {
    write_plate_selection("sel.kvx");
    ASSERT_EQ(tw::facet_library_export("sel.kvx", "plate.3df", nullptr, 0.01), 0);
    auto& b = tw::g_cfg_block;
    b.bound_strategy = 1;
    set_text(b.mill_3df, "plate.3df");
    ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
    EXPECT_STREQ(b.boundary.data(), "bound.bnd");
    EXPECT_STREQ(b.cbnd_name.data(), "bound.bnd");
    EXPECT_TRUE(fs::exists("bound.bnd"));
    EXPECT_EQ(tw::g_rest_run.boundary_flag, 1);

    // A bound model that cannot be read ends the set-up.
    tw::g_cfg_block = tw::cfg_block_record{};
    tw::g_cfg_block.method = 1;
    tw::g_cfg_block.bound_strategy = 1;
    set_text(tw::g_cfg_block.mill_3df, "missing.3df");
    EXPECT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_init_failed);
}

}  // namespace
