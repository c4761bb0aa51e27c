// The chain filter of *BOUND_STRATEGY 1 in the roughing of a level: every chain of the level
// (the clip contour that the control appends as much as the model's contours) that is shorter
// than 2 x *CLIP_FACTOR x tool radius is not cut.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "curves/pkont3d.h"
#include "cycle/base/zfin_settings.h"
#include "geom/link_params.h"
#include "geom/plist.h"
#include "paths/link_state.h"
#include "testkit/nc_recorder.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"
#include "zlevel/rough/zrough.h"

namespace tarnwick {
namespace {

using rough_poly = std::vector<pt2>;

// Appends the polyline (closed when asked) to the profile at height z; each call starts a chain
// of its own as long as its start lies away from the previous end.
void add_polyline(pkont3d* pk, const rough_poly& pts, bool closed, double z) {
    const std::size_t n = closed ? pts.size() : pts.size() - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const pt2 a = pts[i], b = pts[(i + 1) % pts.size()];
        ASSERT_GE(pkont3d_add(pk, {a.x, a.y, z, b.x, b.y, z}, {0, 0, 0}, pkont3d_no_tag, pkont3d_no_tag), 0);
    }
}

rough_poly rough_square(double cx, double cy, double h) {
    return {{cx - h, cy - h}, {cx + h, cy - h}, {cx + h, cy + h}, {cx - h, cy + h}};
}

link_params clip_link() {
    link_params lp{};
    lp.clearance_height = 20.0;
    lp.safety_distance = 1.0;
    lp.reduce_tol_a = 0.01;
    lp.reduce_tol_b = 1.0;
    lp.macro.approach_kind = 2;
    lp.macro.retract_kind = 2;
    lp.macro.approach_length = 2.0;
    lp.macro.retract_length = 2.0;
    return lp;
}

// Pyramid (height 8 over [-10, 10]^2), ball radius 1: the level square of half-size 9.5 at z 2
// is clear of it (length 76). Off the model lie a clip contour of half-size 0.5 at (13, 13)
// (length 4), as the control appends it, and a contour of half-size 0.3 at (-13, -13) (length
// 2.4). With *CLIP_FACTOR 1 (limit 2) all three are cut; with 1.5 (limit 3) the short one is
// dropped; with 3 (limit 6) both small ones are, and only the level square is cut.
TEST(ZroughClipFilter, LevelDropsChainsTooShortForTheTool) {
    zfin_settings saved = *zfin_settings_get();
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    struct level_case {
        const char* name;
        int bound_strategy;
        double clip_factor;
        bool clip_cut, small_cut;
    } cases[] = {{"both long enough", 1, 1.0, true, true},
                 {"short one dropped", 1, 1.5, true, false},
                 {"both small ones dropped", 1, 3.0, false, false},
                 {"no bound strategy", 0, 3.0, true, true}};
    for (const auto& k : cases) {
        zrough_level_reset();
        (void)link_state_reset();
        zfin_settings& s = *zfin_settings_get();
        s.step_max = 10.0;
        s.step_min = 0.01;
        s.bound_strategy = static_cast<std::int16_t>(k.bound_strategy);
        s.clip_factor = k.clip_factor;
        pkont3d_owner pk{pkont3d_new(16)};
        add_polyline(pk.get(), rough_square(0, 0, 9.5), true, 2.0);
        add_polyline(pk.get(), rough_square(13, 13, 0.5), true, 2.0);
        add_polyline(pk.get(), rough_square(-13, -13, 0.3), true, 2.0);
        link_params lp = clip_link();
        plist_owner work{plist_new(100, 1)};
        testkit::nc_recorder rec;
        EXPECT_EQ(zrough_level(work.get(), &lp, &mm.m, pk.get()), 0) << k.name;
        bool level_cut = false, clip_cut = false, small_cut = false;
        for (const auto& mv : rec.moves()) {
            if (std::fabs(mv.p.z - 2.0) > 1e-6 || mv.flag == 0) continue;
            if (std::fabs(std::fabs(mv.p.x) - 9.5) < 1e-6 || std::fabs(std::fabs(mv.p.y) - 9.5) < 1e-6)
                level_cut = true;
            if (std::fabs(mv.p.x - 13.0) <= 0.5 + 1e-6 && std::fabs(mv.p.y - 13.0) <= 0.5 + 1e-6) clip_cut = true;
            if (std::fabs(mv.p.x + 13.0) <= 0.3 + 1e-6 && std::fabs(mv.p.y + 13.0) <= 0.3 + 1e-6) small_cut = true;
        }
        EXPECT_TRUE(level_cut) << k.name;
        EXPECT_EQ(clip_cut, k.clip_cut) << k.name;
        EXPECT_EQ(small_cut, k.small_cut) << k.name;
        *zfin_settings_get() = saved;
    }
    zrough_level_reset();
    (void)link_state_reset();
}

}  // namespace
}  // namespace tarnwick
