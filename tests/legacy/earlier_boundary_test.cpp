// Boundary reading as the earlier release does it (this test program is linked as that release):
// no nesting switch, so every reading assigns islands by pairs, and the mesh window of the rest
// computation reads its boundaries without touching the switch; an offset makes one attempt only.
// The nesting by orientation still links each island once when it is called.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cycle/base/cfg_block.h"
#include "geom/csys.h"
#include "models/boundary.h"
#include "rest/setup/rest_mesh.h"
#include "rest/setup/rest_setup.h"
#include "testkit/bnd_text.h"
#include "testkit/message_sink.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using testkit::bnd_block;
using testkit::bnd_square;

int island_links(const boundary_rec& b) {
    int n = 0;
    for (const auto* l = b.islands; l != nullptr; l = l->next) ++n;
    return n;
}

// Leaves the switch at 0 whatever a test did with it.
class EarlierBoundary : public ::testing::Test {
protected:
    void SetUp() override { rest_release_settings_load(); }  // as the set-up fills it
    void TearDown() override {
        boundary_nesting_off_set(0);
        g_cfg_block = cfg_block_record{};
    }
    testkit::scratch_dir dir_;
};

TEST_F(EarlierBoundary, ReadingNestsByPairsWhateverTheSwitch) {
    // The island comes first in the file: pairs still find its outer boundary.
    testkit::write_file("b.bnd", bnd_block(1, bnd_square(3, 3, 4)) + bnd_block(2, bnd_square(0, 0, 10)) +
                                     bnd_block(3, bnd_square(20, 0, 5)));
    for (const int flag : {0, 1}) {
        boundary_nesting_off_set(flag);
        const boundary_owner chain(boundary_read("b.bnd", 0.0, 0.0));
        ASSERT_NE(chain, nullptr) << flag;
        const boundary_rec* island = chain.get();
        const boundary_rec* outer = island->next;
        const boundary_rec* apart = outer->next;
        EXPECT_EQ(island->outer, 0) << flag;
        EXPECT_EQ(outer->outer, 1) << flag;
        ASSERT_EQ(island_links(*outer), 1) << flag;
        EXPECT_EQ(outer->islands->island, island) << flag;
        EXPECT_EQ(apart->outer, 1) << flag;
        EXPECT_EQ(island_links(*apart), 0) << flag;
    }
}

TEST_F(EarlierBoundary, NestedReadingLinksEachIslandOnce) {
    // Counter-clockwise, clockwise, counter-clockwise from the outside in: the middle square is
    // the island of the outermost one only, the innermost stays outer without islands.
    testkit::write_file("n.bnd", bnd_block(1, bnd_square(0, 0, 30)) + bnd_block(2, bnd_square(5, 5, 20, false)) +
                                     bnd_block(3, bnd_square(10, 10, 10)));
    const boundary_owner chain(boundary_read_nested("n.bnd", 0.0, 0.0, 1));
    ASSERT_NE(chain, nullptr);
    const boundary_rec* outermost = chain.get();
    const boundary_rec* middle = outermost->next;
    const boundary_rec* inner = middle->next;
    EXPECT_EQ(outermost->outer, 1);
    EXPECT_EQ(middle->outer, 0);
    EXPECT_EQ(inner->outer, 1);
    ASSERT_EQ(island_links(*outermost), 1);
    EXPECT_EQ(outermost->islands->island, middle);
    EXPECT_EQ(island_links(*middle), 0);
    EXPECT_EQ(island_links(*inner), 0);
    EXPECT_EQ(boundary_nesting_off(), 0);
}

TEST_F(EarlierBoundary, MeshWindowLeavesTheSwitchAlone) {
    const vec3 o{0, 0, 0}, ex{1, 0, 0}, ey{0, 1, 0}, ez{0, 0, 1};
    csys_set_a(&o, &ex, &ey, &ez);
    csys_set_b(&o, &ex, &ey, &ez);
    ASSERT_EQ(csys_init(), 1);
    testkit::write_file("w.bnd", bnd_block(1, bnd_square(0, 0, 10)) + bnd_block(2, bnd_square(3, 3, 4, false)));
    std::snprintf(g_cfg_block.boundary.data(), g_cfg_block.boundary.size(), "%s", "w.bnd");
    g_cfg_block.ref_radius = 0.5;  // with *PROJ_DEPTH -1: the window [0, 10]^2
    for (const int flag : {0, 1}) {
        boundary_nesting_off_set(flag);
        ASSERT_EQ(rest_mesh_window_set(), 1) << flag;
        EXPECT_EQ(boundary_nesting_off(), flag);
        const double inside_x[] = {9.5, 20, 20}, beyond_x[] = {10.5, 20, 20};
        const double y[] = {5, 5, 6}, z[] = {0, 0, 0};
        EXPECT_EQ(rest_mesh_face_filter(3, inside_x, y, z), 1) << flag;
        EXPECT_EQ(rest_mesh_face_filter(3, beyond_x, y, z), 0) << flag;
    }
}

// An L of arms 1 wide: shrinking it by 0.6 defeats the plain offset, and the earlier release
// tries nothing else, so the contour stays as it was (reading with that shrink says so with
// message 700).
TEST_F(EarlierBoundary, OffsetMakesTheFirstAttemptOnly) {
    const std::string l_shape = "**BND 1\nX0 Y0\nX10 Y0\nX10 Y1\nX1 Y1\nX1 Y10\nX0 Y10\n**END\n";
    testkit::write_file("l.bnd", l_shape);
    const boundary_owner b(boundary_read("l.bnd", 0.0, 0.0));
    ASSERT_NE(b, nullptr);
    const std::vector<seg2> before(b->segments, b->segments + b->segment_count);
    EXPECT_EQ(boundary_offset(b.get(), -0.6), -1);
    ASSERT_EQ(b->segment_count, static_cast<std::int32_t>(before.size()));
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(b->segments[i].x1, before[i].x1) << i;
        EXPECT_EQ(b->segments[i].y1, before[i].y1) << i;
    }
    EXPECT_EQ(boundary_offset(b.get(), -0.2), 1);  // a plain offset that works still applies
    EXPECT_DOUBLE_EQ(b->segments[0].y1, 0.2);

    testkit::message_sink sink;
    const boundary_owner shrunk(boundary_read("l.bnd", 0.0, 0.6));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_TRUE(sink.has("700,0"));
    EXPECT_EQ(shrunk->xmax, 10.0);
    EXPECT_EQ(shrunk->ymax, 10.0);
}

}  // namespace
}  // namespace tarnwick
