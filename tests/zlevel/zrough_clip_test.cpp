// The chain filter of *BOUND_STRATEGY 1: chains that lie along the clip contour (outer contour,
// island or further contour) and are shorter than 2 x *CLIP_FACTOR x tool radius are emptied;
// chains of model material, or that only touch the clip, are kept whatever their length. Also
// the roughing level with a clip contour handed over: a clip too small for the tool is not cut.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "curves/open_chain.h"
#include "curves/pkont3d.h"
#include "cycle/base/zfin_settings.h"
#include "geom/kont2d.h"
#include "geom/link_params.h"
#include "geom/plist.h"
#include "paths/link_state.h"
#include "testkit/nc_recorder.h"
#include "testkit/shapes.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"
#include "zlevel/zrough.h"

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

// Clip: outer square of half-size 1 round the origin (length 8), an island of half-size 0.25
// inside it (length 2) and a further contour of half-size 3 at (20, 0) (length 24).
struct clip_fixture {
    kont2d_owner clip{testkit::polygon(rough_square(0, 0, 1))};
    clip_fixture() {
        kont2d_contour* island = testkit::polygon(rough_square(0, 0, 0.25));
        testkit::add_island(clip.get(), island);
        kont2d_contour* far = testkit::polygon(rough_square(20, 0, 3));
        clip->next = far;
        far->back = clip.get();
    }
};

TEST(ZroughClipFilter, FlagsOnlyChainsAlongTheClipAndEmptiesTheShortOnes) {
    clip_fixture f;
    struct chain_case {
        const char* name;
        rough_poly pts;
        bool closed;
        double min_length;
        bool emptied;
    } cases[] = {
        {"outer clip, shorter than the limit", rough_square(0, 0, 1), true, 8.5, true},
        {"outer clip, as long as the limit", rough_square(0, 0, 1), true, 8.0, false},
        {"island of the clip", rough_square(0, 0, 0.25), true, 2.5, true},
        {"further clip contour, long enough", rough_square(20, 0, 3), true, 20.0, false},
        {"piece of a clip side", {{-1, -1}, {0.5, -1}}, false, 2.0, true},
        {"model contour inside, short", rough_square(0.5, 0.5, 0.1), true, 100.0, false},
        {"touches the clip at one end", {{1, 0}, {1.5, 0}, {1.5, 0.3}}, false, 100.0, false},
        {"chord between two points of the clip", {{-1, 0}, {1, 0}}, false, 100.0, false},
        {"near the clip beyond the tolerance", {{-1, -1.001}, {1, -1.001}}, false, 100.0, false},
    };
    for (const auto& k : cases) {
        pkont3d_owner pk{pkont3d_new(8)};
        add_polyline(pk.get(), k.pts, k.closed, 2.0);
        chainset_owner set{chainset_new(2.0, 10, 20)};
        ASSERT_NE(set, nullptr);
        ASSERT_GE(chainset_from_contours(set.get(), pk.get()), 0) << k.name;
        ASSERT_EQ(set->count, 1) << k.name;
        const int before = set->chains[0].count;
        EXPECT_EQ(zrough_filter_clip_chains(set.get(), f.clip.get(), k.min_length), k.emptied ? 1 : 0) << k.name;
        EXPECT_EQ(set->chains[0].count, k.emptied ? 0 : before) << k.name;
    }
}

TEST(ZroughClipFilter, SetWithSeveralChainsAndMissingArguments) {
    clip_fixture f;
    pkont3d_owner pk{pkont3d_new(16)};
    add_polyline(pk.get(), rough_square(0.5, 0.5, 0.1), true, 2.0);  // model material
    add_polyline(pk.get(), rough_square(0, 0, 1), true, 2.0);        // the clip, length 8
    add_polyline(pk.get(), rough_square(20, 0, 3), true, 2.0);       // the far clip, length 24
    chainset_owner set{chainset_new(2.0, 10, 20)};
    ASSERT_GE(chainset_from_contours(set.get(), pk.get()), 0);
    ASSERT_EQ(set->count, 3);
    EXPECT_EQ(zrough_filter_clip_chains(nullptr, f.clip.get(), 10.0), 0);
    EXPECT_EQ(zrough_filter_clip_chains(set.get(), nullptr, 10.0), 0);
    EXPECT_EQ(set->chains[1].count, 4) << "nothing emptied without a clip";
    EXPECT_EQ(zrough_filter_clip_chains(set.get(), f.clip.get(), 10.0), 1);
    EXPECT_EQ(set->chains[0].count, 4);
    EXPECT_EQ(set->chains[1].count, 0);
    EXPECT_EQ(set->chains[2].count, 4);
    // An emptied chain is never handed out; the others are, each once.
    int handed = 0;
    while (chainset_nearest_chain(set.get(), pt2{0, 0}) >= 0) ++handed;
    EXPECT_EQ(handed, 2);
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
// is clear of it. A clip contour of half-size 0.5 at (13, 13) off the model (length 4) is also
// in the profile, as the control appends it. With *CLIP_FACTOR 1 (limit 2) it is cut as well;
// with *CLIP_FACTOR 3 (limit 6) it is dropped and only the level square is cut.
TEST(ZroughClipFilter, LevelDropsAClipContourTooSmallForTheTool) {
    zfin_settings saved = *zfin_settings_get();
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    kont2d_owner clip{testkit::polygon(rough_square(13, 13, 0.5))};
    struct level_case {
        const char* name;
        int bound_strategy;
        double clip_factor;
        bool clip_cut;
    } cases[] = {{"short clip dropped", 1, 3.0, false},
                 {"clip long enough", 1, 1.0, true},
                 {"no bound strategy", 0, 3.0, true}};
    for (const auto& k : cases) {
        zrough_level_reset();
        (void)link_state_reset();
        zfin_settings& s = *zfin_settings_get();
        s.step_max = 10.0;
        s.step_min = 0.01;
        s.bound_strategy = static_cast<std::int16_t>(k.bound_strategy);
        s.clip_factor = k.clip_factor;
        zrough_clip_contour_set(clip.get());
        pkont3d_owner pk{pkont3d_new(16)};
        add_polyline(pk.get(), rough_square(0, 0, 9.5), true, 2.0);
        add_polyline(pk.get(), rough_square(13, 13, 0.5), true, 2.0);
        link_params lp = clip_link();
        plist_owner work{plist_new(100, 1)};
        testkit::nc_recorder rec;
        EXPECT_EQ(zrough_level(work.get(), &lp, &mm.m, pk.get()), 0) << k.name;
        bool level_cut = false, clip_cut = false;
        for (const auto& mv : rec.moves()) {
            if (std::fabs(mv.p.z - 2.0) > 1e-6 || mv.flag == 0) continue;
            if (std::fabs(std::fabs(mv.p.x) - 9.5) < 1e-6 || std::fabs(std::fabs(mv.p.y) - 9.5) < 1e-6)
                level_cut = true;
            if (std::fabs(mv.p.x - 13.0) <= 0.5 + 1e-6 && std::fabs(mv.p.y - 13.0) <= 0.5 + 1e-6) clip_cut = true;
        }
        EXPECT_TRUE(level_cut) << k.name;
        EXPECT_EQ(clip_cut, k.clip_cut) << k.name;
        zrough_clip_contour_set(nullptr);
        *zfin_settings_get() = saved;
    }
    zrough_level_reset();
    (void)link_state_reset();
}

}  // namespace
}  // namespace tarnwick
