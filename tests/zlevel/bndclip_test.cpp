// Boundary-clipped chains: runs inside the boundary, breaks at the boundary and at skipped
// segments, collinear merging, thinning by the computation scale and the tool tip offset.
#include <gtest/gtest.h>

#include <vector>

#include "cycle/base/comp_scale.h"
#include "cycle/base/zfin_settings.h"
#include "zlevel/finish/bndclip.h"

namespace tarnwick {
namespace {

// The settings and the scale are shared by the whole process. They are copied before each test
// body and put back in TearDown, which gtest also runs after a failed ASSERT, so no test sees
// another's values.
struct BndClip : ::testing::Test {
    zfin_settings saved = *zfin_settings_get();
    double saved_scale = comp_scale;
    kont2d_owner box{kont2d_rectangle({0, 0}, {10, 10})};
    void TearDown() override {
        *zfin_settings_get() = saved;
        comp_scale = saved_scale;
    }
};

// The polyline through the points at z 3; tags of -2 at the listed segment indices.
pkont3d_owner clip_chain(const std::vector<pt2>& pts, const std::vector<int>& skipped = {}) {
    pkont3d_owner pk{pkont3d_new(8)};
    // Comparing i + 1 with the size keeps an empty point list from wrapping the unsigned count; n
    // points give n - 1 segments.
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        int tag = 7;
        // Once an index has matched, later entries of the list keep the skip tag.
        for (int k : skipped) tag = k == static_cast<int>(i) ? bndclip_tag_skip : tag;
        const seg3 s{pts[i].x, pts[i].y, 3.0, pts[i + 1].x, pts[i + 1].y, 3.0};
        EXPECT_GE(pkont3d_add(pk.get(), s, {0, 0, 0}, tag, 1), 0);
    }
    return pk;
}

// sizes lists the contours in output order, and an empty list means that no contour may come out.
struct bndclip_case {
    const char* name;
    std::vector<pt2> pts;
    std::vector<int> skipped;
    double scale;
    std::vector<std::size_t> sizes;  // points per output contour
};

TEST_F(BndClip, Cases) {
    // In the re-entering case the second run counts three points, although only (4, 2) and (5, 1)
    // of its input lie in the box. Skipping segment 2, from (3, 1) to (4, 2), leaves three points
    // before it and two after. The two thinning cases share their points: scale 1 keeps three of
    // the five, scale 25 keeps them all.
    const std::vector<bndclip_case> cases{
        {"zigzag inside", {{1, 1}, {2, 2}, {3, 1}, {4, 2}, {5, 1}}, {}, 1.0, {5}},
        {"leaves and re-enters", {{1, 1}, {2, 2}, {12, 2}, {13, 1}, {4, 2}, {5, 1}}, {}, 1.0,
         {2, 3}},
        {"collinear", {{1, 1}, {2, 1}, {3, 1}}, {}, 1.0, {2}},
        {"thinned at scale 1", {{1, 1}, {1.2, 1.3}, {2, 1}, {2.1, 1.4}, {3, 1}}, {}, 1.0, {3}},
        {"kept at scale 25", {{1, 1}, {1.2, 1.3}, {2, 1}, {2.1, 1.4}, {3, 1}}, {}, 25.0, {5}},
        {"skipped segment breaks", {{1, 1}, {2, 2}, {3, 1}, {4, 2}, {5, 1}}, {2}, 1.0, {3, 2}},
        {"all outside", {{11, 1}, {12, 2}, {13, 1}}, {}, 1.0, {}},
    };
    for (const bndclip_case& c : cases) {
        comp_scale = c.scale;
        auto pk = clip_chain(c.pts, c.skipped);
        std::vector<std::vector<vec3>> out;
        // The call reports 1 even when everything lies outside; the empty output is the only sign
        // of that.
        ASSERT_EQ(bndclip_collect_chains(pk.get(), box.get(), true, &out), 1) << c.name;
        std::vector<std::size_t> sizes;
        for (const auto& o : out) sizes.push_back(o.size());
        EXPECT_EQ(sizes, c.sizes) << c.name;
        for (const auto& o : out) {
            // An empty contour has to stop the test here, because back() needs an element.
            ASSERT_FALSE(o.empty());
            EXPECT_DOUBLE_EQ(o.back().z, 3.0) << "tool tip 2 keeps z";
        }
    }
}

TEST_F(BndClip, FirstAndLastPointSurviveThinning) {
    comp_scale = 1.0;
    // Neighbouring points are about 0.22 apart, close enough at scale 1 for both middle ones to
    // go. The last point stays although it is just as close to the one before it.
    auto pk = clip_chain({{1, 1}, {1.1, 1.2}, {1.2, 1.0}, {1.3, 1.2}});
    std::vector<std::vector<vec3>> out;
    ASSERT_EQ(bndclip_collect_chains(pk.get(), box.get(), true, &out), 1);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].size(), 2u);
    EXPECT_DOUBLE_EQ(out[0][0].x, 1.0);
    EXPECT_DOUBLE_EQ(out[0][1].x, 1.3);
}

TEST_F(BndClip, TipOffsetLowersPoints) {
    struct {
        int tool_tip, frtyp;
        // Only tool_tip 1 lowers the points: frtyp 1 by frradius, 3 - 4 = -1, and frtyp 3 by
        // frbogen, 3 - 0.5 = 2.5. With frtyp 2, or another tool_tip, z stays at 3.
        double want_z;
    } rows[] = {{1, 1, -1.0}, {1, 3, 2.5}, {1, 2, 3.0}, {0, 1, 3.0}, {2, 1, 3.0}};
    zfin_settings_get()->frradius = 4.0;
    zfin_settings_get()->frbogen = 0.5;
    for (const auto& r : rows) {
        zfin_settings_get()->tool_tip = static_cast<std::int16_t>(r.tool_tip);
        zfin_settings_get()->frtyp = static_cast<std::int16_t>(r.frtyp);
        auto pk = clip_chain({{1, 1}, {2, 2}});
        std::vector<std::vector<vec3>> out;
        ASSERT_EQ(bndclip_collect_chains(pk.get(), box.get(), true, &out), 1);
        ASSERT_EQ(out.size(), 1u);
        for (const vec3& p : out[0]) EXPECT_DOUBLE_EQ(p.z, r.want_z) << r.tool_tip << r.frtyp;
    }
}

TEST_F(BndClip, UnclippedOutputKeepsEverything) {
    comp_scale = 1.0;
    auto pk = clip_chain({{1, 1}, {1.2, 1.3}, {12, 2}, {13, 1}});
    std::vector<std::vector<vec3>> out;
    // With the flag false there is neither thinning nor clipping: the close second point and the
    // two points outside the box all stay in one contour.
    ASSERT_EQ(bndclip_collect_chains(pk.get(), box.get(), false, &out), 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 4u);
}

TEST_F(BndClip, PointInsideChainAndEmptyInput) {
    kont2d_owner chain2{kont2d_rectangle({0, 0}, {10, 10})};
    kont2d_contour* second = kont2d_rectangle({20, 0}, {30, 10});
    chain2->next = second;
    // Without a boundary, a point counts as inside.
    EXPECT_EQ(bndclip_point_inside({5, 5}, nullptr), 1);
    // Being inside one contour of the chain is enough; x 15 below falls into the gap between the
    // two.
    EXPECT_EQ(bndclip_point_inside({25, 5}, chain2.get()), 1);
    EXPECT_EQ(bndclip_point_inside({15, 5}, chain2.get()), 0);
    // The second contour is unlinked before it is freed, so that chain2 does not keep a dangling
    // pointer when its owner releases it.
    chain2->next = nullptr;
    kont2d_free(second);
    EXPECT_EQ(bndclip_emit_chains(nullptr, box.get()), 1);
    zfin_settings_get()->grdraw = 0;
    auto pk = clip_chain({{1, 1}, {2, 2}});
    EXPECT_EQ(bndclip_emit_chains(pk.get(), box.get()), 1);
}

}  // namespace
}  // namespace tarnwick
