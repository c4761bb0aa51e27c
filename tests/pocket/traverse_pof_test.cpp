// The default traversal of two concentric square rings written through the POF line writer (the
// text a pocket run leaves in its result file), and the outer link search that retries with a
// shorter distance when the straight link would cross the current ring.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "cycle/base/cycle.h"
#include "cycle/output/pof_writer.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/cycle/pocket_params.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/kernel/ring_link.h"
#include "pocket/strategy/pocket_output.h"
#include "pocket/strategy/pocket_traverse.h"
#include "testkit/pocket_shapes.h"
#include "testkit/pocket_traverse_kit.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using testkit::pocket_ring_add;
using ::testkit::pocket_square;

// Object and part numbers depend on what the process wrote before; they are not compared.
std::string mask_objects(const std::string& text) {
    const std::string parts = std::regex_replace(text, std::regex("(part )[0-9]+"), "$1#");
    return std::regex_replace(parts, std::regex("\\[[0-9]+\\]"), "[#]");
}

TEST(TraversePof, TwoRingsWrittenThroughThePofWriter) {
    testkit::pocket_traverse_settings();
    g_pocket_state.pocket_trigger_infeed = 1;
    g_pocket_state.pocket_stock_mode = 0;
    ASSERT_EQ(layer_open("INPUT"), 1);
    ASSERT_EQ(pocket_tree_init(1), 1);
    ASSERT_EQ(pocket_ring_add(pocket_square(0, 0, 20)), 0);
    ASSERT_EQ(pocket_ring_add(pocket_square(1, 1, 18)), 1);
    ASSERT_GT(pocket_tree_link(1, 0), 0);

    cycle_class c{};
    for (int channel : {0, 1, 10, 12, 31})
        ASSERT_EQ(cycle_channel_register(&c, channel, pof_line_handler(channel), nullptr, 1), 1);
    cycle_class* const saved = g_pocket_state.pocket_current_cycle;
    g_pocket_state.pocket_current_cycle = &c;
    const std::string text = ::testkit::capture_stdout([&] {
        EXPECT_EQ(pocket_traverse_default(1, 1.0, 0), 1);
        pocket_level_end();
    });
    g_pocket_state.pocket_current_cycle = saved;
    cycle_channels_free(&c);
    (void)pocket_tree_free();
    (void)layer_free("INPUT");
    pocket_output_reset();

    // The reposition with the first-position marks, retract and clearance rapids, the plunge,
    // the start, surface and depth values, the part and contour, the inner ring, the link
    // between the infeed marks, the outer ring and the level end.
    const std::string golden =
        "10: nctx(BFP)\n"
        "10: nctx(0)\n"
        "10: arg(I:firstPosition:=1)\n"
        "31: oM[#]( x[/1] y[/1] )\n"
        "31: oM[#]( z[/50] )\n"
        "10: arg(I:firstPosition:=0)\n"
        "10: proc(firstPosition3D)\n"
        "10: nctx(AFP)\n"
        "10: nctx(0)\n"
        "31: oM[#]( z[/2] )\n"
        "10: tr(FZ)\n"
        "31: oL[#]( z[/-2] )\n"
        "10: tr(FX)\n"
        "31: vstart(drill)\n"
        "1: loc(\"start\":=\"drill\")\n"
        "31: vsurface(0)\n"
        "1: loc(\"surface\":=\"0\")\n"
        "31: vdepth(-2)\n"
        "1: loc(\"depth\":=\"-2\")\n"
        "12: beg part #\n"
        "31: oContour( )   {\n"
        "31: oL[#]( x[/19] y[/1] )\n"
        "31: oL[#]( x[/19] y[/19] )\n"
        "31: oL[#]( x[/1] y[/19] )\n"
        "31: oL[#]( x[/1] y[/1] )\n"
        "31: vinfeed(start)\n"
        "1: loc(\"infeed\":=\"start\")\n"
        "31: oL[#]( x[/1] y[/0] )\n"
        "31: vinfeed(end)\n"
        "1: loc(\"infeed\":=\"end\")\n"
        "31: oL[#]( x[/20] y[/0] )\n"
        "31: oL[#]( x[/20] y[/20] )\n"
        "31: oL[#]( x[/0] y[/20] )\n"
        "31: oL[#]( x[/0] y[/0] )\n"
        "31: oL[#]( x[/1] y[/0] )\n"
        "31: }\n"
        "12: end part #\n"
        "31: oM[#]( z[/50] )\n";
    EXPECT_EQ(mask_objects(text), golden) << text;
}

// Current ring with a notch: its element 4 ends at L = (1.2, 1.5) and was made from the outer
// ring (tag 0); its bottom runs at y = 0.5 from bottom_x, below L when bottom_x < 1.2. The outer
// ring is the square 0..20.
class OuterLinkRetry : public ::testing::Test {
protected:
    void SetUp() override {
        pocket_set_epsilon(1e-3);
        g_pocket_state.pocket_scale = 1.0;
    }
    static std::vector<pocket_element> notched(double bottom_x) {
        const std::vector<pt2> p = {{bottom_x, 0.5}, {5, 0.5}, {5, 5}, {1.2, 5}, {1.2, 1.5}, {1.25, 1.0}};
        std::vector<pocket_element> e;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const pt2 a = p[i];
            const pt2 b = p[(i + 1) % p.size()];
            e.push_back(elem_make_line(a.x, a.y, b.x, b.y, i == 3 ? 0 : 1));
        }
        return e;
    }
};

TEST_F(OuterLinkRetry, LinkCrossingTheRingIsRetriedWithAShorterDistance) {
    const std::vector<pocket_element> outer = pocket_square(0, 0, 20);
    struct tcase {
        const char* name;
        double bottom_x;
        int entry_elem;
        pt2 entry;
    };
    const tcase cases[] = {
        // The bottom of the outer ring (1.5 away) comes first, but the link to it crosses the
        // ring; at 0.7 x only the left side (1.2 away) is within reach, and that link is clear.
        {"link across the ring", 1.0, 4, {0.0, 1.5}},
        // The ring's bottom starts right of L: the link down to the outer bottom is clear.
        {"clear link", 1.3, 1, {1.2, 0.0}},
    };
    for (const tcase& c : cases) {
        const std::vector<pocket_element> ring = notched(c.bottom_x);
        const elem_visit e{1, {1, elem_start(ring[0])}, {4, {1.2, 1.5}}};
        contour_pos leave{};
        contour_pos entry{};
        ASSERT_EQ(link_search_outer(ring.data(), 6, outer.data(), 4, 0, &e, &e.from, 2.0, &leave, &entry), 1)
            << c.name;
        EXPECT_EQ(leave.elem, 4) << c.name;
        EXPECT_NEAR(leave.p.x, 1.2, 1e-9) << c.name;
        EXPECT_NEAR(leave.p.y, 1.5, 1e-9) << c.name;
        EXPECT_EQ(entry.elem, c.entry_elem) << c.name;
        EXPECT_NEAR(entry.p.x, c.entry.x, 1e-9) << c.name;
        EXPECT_NEAR(entry.p.y, c.entry.y, 1e-9) << c.name;
        EXPECT_EQ(segment_clear_of_contour(entry.p, leave.p, ring.data(), 6), 1) << c.name;
    }
}

}  // namespace
}  // namespace tarnwick
