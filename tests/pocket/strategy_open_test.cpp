// The open-edge strategies: wall runs and their there-and-back islands, the rebuilt MAIN of the
// open pocket strategy, the fallbacks to the default generation, the entry from an open edge,
// the narrow direction of a contour and the single cut.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cycle/base/mem.h"
#include "pocket/kernel/contour_offset.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/strategy/pocket_output.h"
#include "pocket/strategy/strategy_open.h"
#include "pocket/strategy/strategy_settings.h"
#include "pocket/strategy/strategy_stock.h"
#include "testkit/pocket_moves.h"

namespace tarnwick {
namespace {

// A closed polygon whose element i carries tags[i].
std::vector<pocket_element> polygon(const std::vector<pt2>& p, const std::vector<int>& tags = {}) {
    std::vector<pocket_element> e;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const pt2 a = p[i];
        // The modulo joins the last corner back to the first, so callers list each corner once;
        // repeating the first corner at the end would add an element of zero length.
        const pt2 b = p[(i + 1) % p.size()];
        // Elements past the end of tags get 0, which counts as a wall. An omitted list therefore
        // gives a contour of walls, and tags below zero have to be asked for.
        e.push_back(elem_make_line(a.x, a.y, b.x, b.y, i < tags.size() ? tags[i] : 0));
    }
    return e;
}

// With x0 < x1 and y0 < y1 the corners run counterclockwise from the lower left, so tags[0] is the
// bottom, tags[1] the right side, tags[2] the top and tags[3] the left side. The tables below
// depend on this order.
std::vector<pocket_element> open_rect(double x0, double y0, double x1, double y1, const std::vector<int>& tags = {}) {
    return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, tags);
}

// Lays unit segments end to end on the x axis, so the chain is not closed. The wrapping rows still
// expect a run across index 0, which means the run search has to wrap by element index and not by
// geometry.
std::vector<pocket_element> with_tags(const std::vector<int>& tags) {
    std::vector<pocket_element> e;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        e.push_back(elem_make_line(static_cast<double>(i), 0, static_cast<double>(i + 1), 0, tags[i]));
    }
    return e;
}

// The header flags follow the measured orientation, so both directions of travel can be stored. A
// failed assertion leaves just this helper; the calling test runs on and fails at its own checks.
void put_open(const char* layer, const std::vector<pocket_element>& e) {
    layer_entry h{};
    h.count = static_cast<int>(e.size());
    const int ori = contour_orientation(e.data(), h.count);
    h.ccw = ori > 0 ? 1 : 0;
    h.left_side = ori > 0 ? 1 : 0;
    ASSERT_EQ(layer_insert(layer, e.data(), &h, -1), 1);
}

// Reads the header first because its count sizes the buffer for the second read. EXPECT is used
// since ASSERT cannot return from a function that has a return value.
std::vector<pocket_element> get_open(const char* layer, int pos, layer_entry* header = nullptr) {
    layer_entry h{};
    EXPECT_GE(layer_get_header(layer, &h, pos), 0);
    std::vector<pocket_element> e(static_cast<std::size_t>(h.count));
    EXPECT_GE(layer_get(layer, e.data(), &h, pos), 0);
    if (header != nullptr) *header = h;
    return e;
}

// A run that crosses the start has last < first: for tags {0, 1, -2, 3, 4} the walls are 3, 4, 0,
// 1, reported as first 3 and last 1. Tags of -1 and -2 both end a run.
TEST(WallRuns, NextRunTable) {
    struct tcase {
        const char* name;
        std::vector<int> tags;
        int result;
        int first;
        int last;
    };
    const tcase cases[] = {
        {"all walls", {0, 1, 2, 3}, 1, 0, 3},
        {"leading open", {-1, -1, 2, 3}, 1, 2, 3},
        {"middle stretch", {-1, 1, 2, -1}, 1, 1, 2},
        {"wraps over the start", {0, -1, -1, 3}, 1, 3, 0},
        {"wraps, longer head", {0, 1, -2, 3, 4}, 1, 3, 1},
        {"starts at 0, ends open", {0, 1, -1, -1}, 1, 0, 1},
        {"connectors do not count", {-2, -1, -2}, -1, 0, 0},
        {"all open", {-1, -1, -1}, -1, 0, 0},
    };
    for (const tcase& c : cases) {
        const std::vector<pocket_element> e = with_tags(c.tags);
        int first = 0;
        int last = 0;
        ASSERT_EQ(contour_next_wall_run(e.data(), static_cast<int>(e.size()), &first, &last), c.result) << c.name;
        // Without a run the function returns -1, and first and last carry no meaning, so they are
        // compared just for rows that found one.
        if (c.result == 1) {
            EXPECT_EQ(first, c.first) << c.name;
            EXPECT_EQ(last, c.last) << c.name;
        }
    }
}

TEST(WallRuns, MarkingWalksAllRunsOnce) {
    std::vector<pocket_element> e = with_tags({0, -1, 2, 3, -1, 5});
    int runs = 0;
    int first = 0;
    int last = 0;
    // Marking has to turn the tags of the run negative, or the same run would be found again
    // without end. The limit of 10 makes that failure show up as a wrong count and not as a hang.
    while (contour_next_wall_run(e.data(), 6, &first, &last) == 1 && runs < 10) {
        contour_mark_run_done(e.data(), 6, first, last);
        ++runs;
    }
    EXPECT_EQ(runs, 2);  // {5, 0} and {2, 3}
    for (const pocket_element& el : e) EXPECT_LT(el.tag, 0);
}

TEST(WallRuns, ThereAndBackIsClosedAndFlat) {
    const std::vector<pocket_element> sq = open_rect(0, 0, 10, 10, {0, 1, -1, 3});
    std::vector<pocket_element> out(8);
    // The run from 3 to 1 wraps over the left side, the bottom and the right side: three elements
    // of length 10. Out and back gives 6 elements with a length of 60, which fits the buffer of 8.
    const int m = contour_run_there_and_back(out.data(), sq.data(), 4, 3, 1);
    ASSERT_EQ(m, 6);
    EXPECT_NE(contour_is_closed(out.data(), m), 0);
    EXPECT_NEAR(contour_length(out.data(), m), 60.0, 1e-9);
    // Back along the same elements: start of the return half is the end of the run.
    EXPECT_EQ(pt2_equal(elem_start(out[3]), elem_end(out[2])), 1);
    // The last return element ends where the first outgoing one starts, which closes the contour
    // although it encloses no area.
    EXPECT_EQ(pt2_equal(elem_end(out[5]), elem_start(out[0])), 1);
}

// The strategies work on the global g_pocket_state, the named layers and the hook tables, so each
// test needs a known start and has to put the shared parts back. The default generation is
// replaced by a stub that counts its calls, which shows whether a strategy fell back to it.
class OpenStrategies : public ::testing::Test {
protected:
    // Tests with tables call this again for each row. In the first row the layers are already open
    // from the framework's own call, so layer_open has to return 1 for an open layer too.
    void SetUp() override {
        pocket_set_epsilon(1e-4);
        g_pocket_state.pocket_scale = 1.0;
        g_pocket_state.pocket_tool_radius = 2.0;
        g_pocket_state.pocket_stock_mode = 0;
        g_pocket_state.pocket_overlap = 0.5;
        // The first allowance differs from the other two, so a copy of it into a later entry can
        // be seen.
        g_pocket_state.pocket_contour_allowances[0] = 0.25;
        g_pocket_state.pocket_contour_allowances[1] = 0.0;
        g_pocket_state.pocket_contour_allowances[2] = 0.0;
        pocket_output_reset();
        g_pocket_state.pocket_moves = pocket_move_settings{};
        g_pocket_state.kept.strategy_hooks.generate_paths = count_default;
        // Cases call SetUp again for each row: the ring hooks to put back are the ones found
        // at the first call.
        if (!stock_hooks_kept) kept_stock_hooks = g_stock_ring_hooks;
        stock_hooks_kept = true;
        // Has to come after the copy above, or TearDown would put back an empty table.
        g_stock_ring_hooks = stock_ring_hooks{};
        default_calls = 0;
        g_pocket_state.pocket_last_error = 0;
        for (const char* l : {"MAIN", "INPUT", "TEMP"}) ASSERT_EQ(layer_open(l), 1);
    }
    // Runs once more from the framework after a test has already called it for its last row. The
    // result of layer_free is dropped, so freeing layers that are already gone does not fail the
    // test.
    void TearDown() override {
        for (const char* l : {"MAIN", "INPUT", "TEMP"}) (void)layer_free(l);
        (void)pocket_tree_free();
        g_pocket_state.kept.strategy_hooks = pocket_strategy_hooks{};
        g_stock_ring_hooks = kept_stock_hooks;  // the stock strategy's ring builder again
        g_pocket_state.pocket_no_plunge = 0;
        g_pocket_state.pocket_force_inside = 0;
        g_pocket_state.pocket_open_pocket_on = 0;
        g_pocket_state.pocket_stock_outin_on = 0;
        g_pocket_state.pocket_reversed_on = 0;
        g_pocket_state.pocket_open_mode = 0;
        g_pocket_state.pocket_allow_single_cut = 0;
        offset_stock_flag_set(0);
    }
    stock_ring_hooks kept_stock_hooks{};
    bool stock_hooks_kept = false;
    // Stands in for the default generation. It records the switches at the moment of the call,
    // since a strategy may clear them just for the call and set them again before the test can
    // look. The result 7 differs from the -1, 0 and 1 expected elsewhere, so a 7 from a strategy
    // shows that it passed this result on.
    static int count_default() {
        ++default_calls;
        seen_reversed = g_pocket_state.pocket_reversed_on;
        seen_stock_outin = g_pocket_state.pocket_stock_outin_on;
        seen_open = g_pocket_state.pocket_open_pocket_on;
        // An empty MAIN has no element to index, so the zero point is recorded in that case.
        seen_main_first = layer_count("MAIN") > 0 ? elem_start(get_open("MAIN", 0)[0]) : pt2{};
        return 7;
    }
    // These are static because the hook is a plain function without an object. SetUp clears the
    // call counter but not the seen values, which keep what the last call recorded, or -1 before
    // the first call.
    static inline int default_calls = 0;
    static inline int seen_reversed = -1;
    static inline int seen_stock_outin = -1;
    static inline int seen_open = -1;
    static inline pt2 seen_main_first{};
};

TEST_F(OpenStrategies, AllOpenOutlineGivesOnlyTheEnlargedOutline) {
    put_open("MAIN", open_rect(0, 0, 40, 20, {-1, -1, -1, -1}));
    put_open("MAIN", open_rect(10, 5, 14, 9));  // a closed island stays as it is
    // With no wall in the outline there is nothing to turn into an island, so MAIN keeps two
    // entries: the enlarged outline at 0 and the given island at 1.
    ASSERT_EQ(open_pocket_prepare(2.5, g_pocket_state.pocket_contour_allowances, 1), 0);
    ASSERT_EQ(layer_count("MAIN"), 2);
    layer_entry h{};
    const std::vector<pocket_element> outline = get_open("MAIN", 0, &h);
    pt2 mn{};
    pt2 mx{};
    // The bounding box is compared because it holds whatever number of elements the enlarged
    // outline has. Growing 40 x 20 by 2.5 moves the left edge from 0 to -2.5 and the top from 20
    // to 22.5.
    contour_bbox(outline.data(), static_cast<int>(outline.size()), &mn, &mx);
    EXPECT_NEAR(mn.x, -2.5, 1e-6);
    EXPECT_NEAR(mx.y, 22.5, 1e-6);
    EXPECT_EQ(h.group, 0);
    EXPECT_EQ(get_open("MAIN", 1).size(), 4U);
    EXPECT_EQ(g_pocket_state.pocket_contour_allowances[1], 0.25);  // entries after the first take its allowance
}

// The island doubles the wall run. The right side alone is 20 long and gives 2 elements and 40;
// the right side with the top is 20 + 40 and gives 4 elements and 120; the left side with the
// bottom gives the same.
TEST_F(OpenStrategies, WallStretchBecomesOneThereAndBackIsland) {
    struct tcase {
        const char* name;
        std::vector<int> tags;
        int island_elems;
        double island_length;
    };
    const tcase cases[] = {
        {"one wall between open stretches", {-1, 1, -1, -1}, 2, 40.0},
        {"two walls in a row", {-1, 1, 2, -1}, 4, 120.0},
        {"wall over the start", {0, -1, -1, 3}, 4, 120.0},
    };
    for (const tcase& c : cases) {
        // open_pocket_prepare rewrites MAIN and the allowances, so each row starts again from
        // fresh layers and values.
        SetUp();
        put_open("MAIN", open_rect(0, 0, 40, 20, c.tags));
        ASSERT_EQ(open_pocket_prepare(2.5, g_pocket_state.pocket_contour_allowances, 1), 0) << c.name;
        ASSERT_EQ(layer_count("MAIN"), 2) << c.name;
        layer_entry h{};
        const std::vector<pocket_element> island = get_open("MAIN", 1, &h);
        EXPECT_EQ(static_cast<int>(island.size()), c.island_elems) << c.name;
        EXPECT_NEAR(contour_length(island.data(), c.island_elems), c.island_length, 1e-9) << c.name;
        // Group 1 tells the island from the outline, which is stored with group 0.
        EXPECT_EQ(h.group, 1) << c.name;
        TearDown();
    }
}

TEST_F(OpenStrategies, OpenPocketWithoutOpenEdgeUsesDefaultAndRestoresSwitches) {
    put_open("MAIN", open_rect(0, 0, 40, 20));
    g_pocket_state.pocket_open_pocket_on = 1;
    g_pocket_state.pocket_reversed_on = 1;
    // Starts at the opposite of the value expected afterwards, so the check for -1 proves that the
    // fallback changed it.
    g_pocket_state.pocket_moves.orientation = 1;
    // The 7 comes from count_default, so the strategy hands the result of the default generation
    // to its caller.
    EXPECT_EQ(pocket_open_pocket(), 7);
    EXPECT_EQ(default_calls, 1);
    // The stub must see both switches cleared while it runs, although they are 1 before the call
    // and 1 again after it. Checking just the final values would miss this.
    EXPECT_EQ(seen_reversed, 0);
    EXPECT_EQ(seen_open, 0);
    EXPECT_EQ(g_pocket_state.pocket_open_pocket_on, 1);
    EXPECT_EQ(g_pocket_state.pocket_reversed_on, 1);
    EXPECT_EQ(g_pocket_state.pocket_open_mode, 0);
    EXPECT_EQ(g_pocket_state.pocket_moves.orientation, -1);  // not restored
    // MAIN was stored counterclockwise. It stays reversed after the call, like the orientation
    // setting and unlike the two switches.
    EXPECT_EQ(contour_orientation(get_open("MAIN", 0).data(), 4), -1);
}

// The fallback clears pocket_stock_outin_on for good, and without forceInside it also clears
// pocket_reversed_on and turns MAIN clockwise. With noPlunge it stops before any of this: no
// default call, no feed move, the switches and MAIN as they were, and a result of 1 together with
// an error.
TEST_F(OpenStrategies, StockOutinWithoutOpenEdge) {
    struct tcase {
        const char* name;
        int no_plunge;
        int force_inside;
        int result;
        int calls;
        int reversed_after;
        int main_ori;
    };
    const tcase cases[] = {
        {"default with reversed MAIN", 0, 0, 7, 1, 0, -1},
        {"forceInside keeps MAIN", 0, 1, 7, 1, 1, 1},
        {"noPlunge: error only", 1, 0, 1, 0, 1, 1},
    };
    for (const tcase& c : cases) {
        SetUp();
        put_open("MAIN", open_rect(0, 0, 40, 20));
        g_pocket_state.pocket_stock_outin_on = 1;
        g_pocket_state.pocket_reversed_on = 1;
        g_pocket_state.pocket_no_plunge = c.no_plunge;
        g_pocket_state.pocket_force_inside = c.force_inside;
        testkit::pocket_move_recorder rec;
        EXPECT_EQ(pocket_stock_outin(), c.result) << c.name;
        EXPECT_EQ(default_calls, c.calls) << c.name;
        EXPECT_EQ(g_pocket_state.pocket_reversed_on, c.reversed_after) << c.name;
        EXPECT_EQ(contour_orientation(get_open("MAIN", 0).data(), 4), c.main_ori) << c.name;
        EXPECT_EQ(g_pocket_state.pocket_last_error, c.no_plunge != 0 ? stock_error_no_plunge : 0) << c.name;
        if (c.no_plunge != 0) {
            EXPECT_EQ(g_pocket_state.pocket_stock_outin_on, 1) << c.name;
            // Recorded feed moves start with "f", so a count of zero shows that the refusal came
            // before any cutting.
            EXPECT_EQ(rec.count_prefix("f"), 0) << c.name;
        } else {
            EXPECT_EQ(g_pocket_state.pocket_stock_outin_on, 0) << c.name;  // not restored
        }
        TearDown();
    }
}

TEST(MinWidth, NarrowDirectionOfRotatedRectangles) {
    struct tcase {
        double w;
        double l;
        double angle;
    };
    for (const tcase c : {tcase{6, 100, 0}, tcase{6, 100, 30}, tcase{20, 25, 90}, tcase{3, 3.5, 135}}) {
        // u points along the long side and v is u turned by 90 degrees, so at(s, t) gives the
        // corner s along and t across from the fixed point (5, -2). Starting away from the origin
        // catches a result that ignores the position.
        const double a = c.angle * pocket_pi / 180.0;
        const pt2 u{std::cos(a), std::sin(a)};
        const pt2 v{-u.y, u.x};
        auto at = [&](double s, double t) { return pt2{5 + s * u.x + t * v.x, -2 + s * u.y + t * v.y}; };
        std::vector<pocket_element> e = polygon({at(0, 0), at(c.l, 0), at(c.l, c.w), at(0, c.w)});
        for (bool reversed : {false, true}) {
            // Reverses the same polygon in place for the second pass: width and direction must not
            // depend on the sense of travel.
            if (reversed) contour_reverse(e.data(), 4);
            double seg[4]{};
            double w = 0.0;
            ASSERT_EQ(contour_min_width(e.data(), 4, seg, &w), 1);
            EXPECT_NEAR(w, c.w, 1e-9) << c.angle;
            // Along the long side, one unit beyond the contour at both ends.
            EXPECT_NEAR(std::hypot(seg[2] - seg[0], seg[3] - seg[1]), c.l + 2.0, 1e-9) << c.angle;
            const pt2 d{(seg[2] - seg[0]) / (c.l + 2), (seg[3] - seg[1]) / (c.l + 2)};
            // The segment may point either way along the long side, so the dot product can be 1 or
            // -1 and its absolute value is compared.
            EXPECT_NEAR(std::fabs(d.x * u.x + d.y * u.y), 1.0, 1e-9) << c.angle;
        }
    }
}

TEST_F(OpenStrategies, SingleCutAlongTheMiddleLine) {
    struct tcase {
        double width;
        int optimize;
        int result;
        double end_x;
    };
    // (0.9 + 1) x 1 x 4 = 7.6 is the widest single cut for R = 2.
    for (const tcase c : {tcase{6, 1, 1, 99}, tcase{6, 0, 1, 101}, tcase{7.6, 1, 1, 99}, tcase{7.7, 1, 0, 0}}) {
        SetUp();
        put_open("MAIN", open_rect(0, 0, 100, c.width, {-1, -1, -1, -1}));
        g_pocket_state.pocket_optimize_single_cut = c.optimize;
        testkit::pocket_move_recorder rec;
        EXPECT_EQ(stock_single_cut_outline(), c.result) << c.width;
        if (c.result == 1) {
            char want[80];
            // The cut runs at half the width: y is 3 for a width of 6 and 3.8 for 7.6. %g drops
            // trailing zeros, and the text has to match the recorded move exactly.
            std::snprintf(want, sizeof want, "fxy %g %g", c.end_x, c.width / 2);
            EXPECT_GE(rec.index_of(want), 0) << c.width;
            std::snprintf(want, sizeof want, "rxy %g %g", -1.0, c.width / 2);
            EXPECT_GE(rec.index_of(want), 0) << c.width;
        } else {
            EXPECT_EQ(rec.count_prefix("fxy"), 0);
        }
        // Neither SetUp nor TearDown writes this switch, so the row that sets it to 0 would
        // otherwise change the tests that follow.
        g_pocket_state.pocket_optimize_single_cut = 1;
        TearDown();
    }
}

// An outer ring (node 0) with an open bottom and an inner ring (node 1) above it.
class StockEntry : public OpenStrategies {
protected:
    // The tree has to exist before contours are added, and the order of adding fixes the node
    // numbers used in the tests. The inherited TearDown frees the tree.
    void SetUp() override {
        OpenStrategies::SetUp();
        ASSERT_EQ(pocket_tree_init(1), 1);
        // All four sides are walls at this point. A test that needs an opening calls open_bottom,
        // and one that needs the nesting links node 1 to node 0 itself.
        add(open_rect(0, 0, 60, 30, {0, 0, 0, 0}));
        add(open_rect(10, 5, 50, 25));
    }
    static void add(std::vector<pocket_element> e) {
        layer_entry h{};
        h.count = static_cast<int>(e.size());
        h.left_side = 1;
        ASSERT_GE(pocket_tree_add_contour(e.data(), &h, 0), 0);
    }
    // Reads into exactly four elements, so it fits the inner ring just as long as nothing has
    // split one of its sides. After tree_contour_start_at the ring has five.
    static std::vector<pocket_element> get_inner() {
        std::vector<pocket_element> e(4);
        EXPECT_EQ(pocket_tree_read_contour(1, e.data()), 4);
        return e;
    }
    // Replaces all four elements of node 0; the tags passed in decide which sides are open, not
    // just the bottom.
    static void open_bottom(std::vector<pocket_element> outer) {
        ASSERT_EQ(pocket_tree_set_contour(0, outer.data(), 4), 1);
    }
};

// Reach is measured from the middle of the open element to the inner ring. The bottom's middle
// (30, 0) is 5 away and passes with d = 5, so the limit is inclusive. The right side's middle (60,
// 15) is 10 away, refused at 5 and taken at 10. Bottom and top are both 60 long, and the lower
// index wins the tie.
TEST_F(StockEntry, LongestOpenElementWithinReach) {
    struct tcase {
        const char* name;
        std::vector<int> tags;
        double d;
        int elem;
        pt2 q;
    };
    const tcase cases[] = {
        {"bottom open", {-1, 0, 0, 0}, 5, 0, {30, 0}},
        {"bottom and top open: longest first", {-1, 0, -1, 0}, 5, 0, {30, 0}},
        {"only a connector: second pass", {-2, 0, 0, 0}, 5, 0, {30, 0}},
        {"side open, out of reach by its middle", {0, -1, 0, 0}, 5, -1, {0, 0}},
        {"side open, in reach", {0, -1, 0, 0}, 10, 1, {60, 15}},
        {"nothing open", {0, 0, 0, 0}, 50, -1, {0, 0}},
    };
    for (const tcase& c : cases) {
        open_bottom(open_rect(0, 0, 60, 30, c.tags));
        pt2 q{};
        pt2 r{};
        // The result is an element index, so 0 is a hit and -1 means no entry was found.
        EXPECT_EQ(stock_find_entry(&q, &r, c.d, 0, 1, 0), c.elem) << c.name;
        if (c.elem >= 0) {
            EXPECT_NEAR(q.x, c.q.x, 1e-9) << c.name;
            EXPECT_NEAR(q.y, c.q.y, 1e-9) << c.name;
            // r is the other end of the approach and has to lie on the inner ring, while q lies on
            // the open element.
            EXPECT_NEAR(pt_contour_min_dist(r, get_inner().data(), 4), 0.0, 1e-9) << c.name;
        }
    }
}

TEST_F(StockEntry, EntryCrossingAWallIsRefused) {
    open_bottom(open_rect(0, 0, 60, 30, {-1, 0, 0, 0}));
    put_open("INPUT", polygon({{0, 0}, {60, 0}, {60, 30}, {0, 30}}, {-1, 0, 0, 0}));
    pt2 q{};
    pt2 r{};
    // The bottom is open in INPUT as well, so the approach from (30, 0) to (30, 5) passes, and the
    // 0 returned is the index of that bottom element.
    EXPECT_EQ(stock_find_entry(&q, &r, 5, 1, 1, 0), 0);
    // A wall right across the approach.
    put_open("INPUT", polygon({{20, 2}, {40, 2}, {40, 3}, {20, 3}}));
    // The added box covers x from 20 to 40 and y from 2 to 3, right across the approach at x = 30.
    // With the flag after the distance set to 0 the same box is ignored and the entry is found
    // again.
    EXPECT_EQ(stock_find_entry(&q, &r, 5, 1, 1, 0), -1);
    EXPECT_EQ(stock_find_entry(&q, &r, 5, 0, 1, 0), 0);
    EXPECT_EQ(link_crosses_no_wall({30, 5}, {30, 0}), 0);
    // The approach at x = 10 passes to the left of the box, so the answer is 1. In this function 1
    // means a clear way, unlike the element index returned above.
    EXPECT_EQ(link_crosses_no_wall({10, 5}, {10, 0}), 1);
}

TEST_F(StockEntry, RingStartsAtTheEntryPoint) {
    // The point (30, 5) is the middle of the bottom side, so that side is split into two pieces of
    // 20. The ring then has 5 elements, starts and ends at the point, and keeps its length of 2 x
    // (40 + 20) = 120.
    ASSERT_EQ(tree_contour_start_at(1, 0, {30, 5}), 1);
    const pocket_tree_node* t = pocket_tree_node_at(1);
    ASSERT_NE(t, nullptr);
    // Has to hold before the read below, which fills a buffer of exactly five elements.
    ASSERT_EQ(t->count, 5);
    std::vector<pocket_element> e(5);
    ASSERT_EQ(pocket_tree_read_contour(1, e.data()), 5);
    EXPECT_EQ(pt2_equal(elem_start(e[0]), {30, 5}), 1);
    EXPECT_EQ(pt2_equal(elem_end(e[4]), {30, 5}), 1);
    EXPECT_NE(contour_is_closed(e.data(), 5), 0);
    EXPECT_NEAR(contour_length(e.data(), 5), 120.0, 1e-9);
    // The ring has five elements, so element 7 does not exist and the call is refused with -1.
    EXPECT_EQ(tree_contour_start_at(1, 7, {30, 5}), -1);
}

TEST_F(StockEntry, NodeHelpers) {
    // The outer ring still has just walls, so no node counts as open.
    EXPECT_EQ(stock_next_open_node(), -1);
    open_bottom(open_rect(0, 0, 60, 30, {-1, -2, 0, -2}));
    EXPECT_EQ(stock_next_open_node(), 0);
    EXPECT_EQ(tree_node_all_open(0), 0);
    // Claiming turns the connectors, tag -2, into walls with tag 0 and leaves the truly open
    // bottom at -1.
    EXPECT_EQ(tree_claim_connectors(0), 1);
    std::vector<pocket_element> e(4);
    ASSERT_EQ(pocket_tree_read_contour(0, e.data()), 4);
    EXPECT_EQ(e[1].tag, 0);
    EXPECT_EQ(e[0].tag, -1);
    ASSERT_GE(pocket_tree_link(1, 0), 1);  // node 1 lies inside node 0
    int count = 0;
    // The list of children belongs to the caller, who frees it with sys_free. Detaching also
    // removes the link, so node 1 is no longer a child of node 0 afterwards.
    int* inner = tree_detach_children(0, &count);
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(inner[0], 1);
    EXPECT_EQ(pocket_tree_is_child(1, 0), 0);
    sys_free(inner);
    // A finished node is passed over, although its bottom is still open.
    pocket_tree_set_flag(0, tree_state_done);
    EXPECT_EQ(stock_next_open_node(), -1);
    pt2 q{10, 0};
    // Moves q along the line from the second point through q: from (10, 0), away from (10, 5), by
    // 0.2 to (10, -0.2).
    pt_push_away(&q, {10, 5}, 0.2);
    EXPECT_NEAR(q.y, -0.2, 1e-12);
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// The ring loop over a built tree: the inner ring is entered from the open bottom of the outer
// ring with a straight move, unless a wall lies across the approach; then the final sweep
// plunges into it, or with noPlunge it stays uncut.
TEST_F(StockEntry, RingLoopEntersFromTheOpenEdgeOrLeavesTheRingToTheSweep) {
    struct tcase {
        const char* name;
        bool wall;
        int no_plunge;
        bool entered;
        int inner_state;
    };
    const tcase cases[] = {
        {"open approach", false, 0, true, tree_state_done},
        {"wall across: final sweep", true, 0, false, tree_state_done},
        {"wall across with noPlunge: left uncut", true, 1, false, tree_state_new},
    };
    for (const tcase& c : cases) {
        SetUp();
        open_bottom(open_rect(0, 0, 60, 30, {-1, 0, 0, 0}));
        ASSERT_GE(pocket_tree_link(1, 0), 1);
        put_open("INPUT", open_rect(0, 0, 60, 30, {-1, 0, 0, 0}));
        // The same box as in the entry test, lying across the straight way from (30, 0) to the
        // inner ring at (30, 5).
        if (c.wall) put_open("INPUT", polygon({{20, 2}, {40, 2}, {40, 3}, {20, 3}}));
        g_pocket_state.pocket_no_plunge = c.no_plunge;
        g_pocket_state.pocket_step_ratio = 0.6;
        testkit::pocket_move_recorder rec;
        (void)stock_cut_tree(2.4, 2.0, nullptr, 0, 0);
        // Entered: the pass starts on the open edge and feeds straight to the ring. Swept: the
        // ring is cut from the middle of its longest line.
        EXPECT_EQ(rec.index_of("rxy 30 0") >= 0, c.entered) << c.name;
        // (50, 25) is a corner of the inner ring, reached by a feed move just when that ring is
        // cut, whether it was entered from the edge or by the sweep.
        EXPECT_EQ(rec.index_of("fxy 50 25") >= 0, c.inner_state == tree_state_done) << c.name;
        // The walls of the outer ring are cut as one run, without its open bottom.
        EXPECT_GE(rec.index_of("fxy 60 30"), 0) << c.name;
        EXPECT_EQ(rec.index_of("fxy 60 0") >= 0, true) << c.name;
        if (c.entered) {
            // The feed to the ring must be the first move after the pass begins, so nothing is cut
            // between the open edge and the ring.
            EXPECT_EQ(rec.index_of("fxy 30 5"), rec.index_of("cbegin") + 1) << c.name;
        }
        // With the wall and noPlunge neither way into the ring is left, so node 1 stays new while
        // node 0 is still finished.
        EXPECT_EQ(pocket_tree_flag(1), c.inner_state) << c.name;
        EXPECT_EQ(pocket_tree_flag(0), tree_state_done) << c.name;
        EXPECT_EQ(g_pocket_state.pocket_reversed_on, 0) << c.name;
        if (c.no_plunge != 0) {
            EXPECT_EQ(g_pocket_state.pocket_last_error, 3298) << c.name;
        }
        TearDown();
    }
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// Both selections must cut the same two rings here, where the outer ring has no open side.
TEST_F(StockEntry, OutsideInTraversalCutsBothRingsOrRefusesAMissingStart) {
    for (const int selection : {traverse_select_outside_in, traverse_select_stock}) {
        SetUp();
        ASSERT_GE(pocket_tree_link(1, 0), 1);
        testkit::pocket_move_recorder rec;
        EXPECT_EQ(pocket_traverse_outside_in(0, 5.0, selection), 1) << selection;
        EXPECT_EQ(pocket_tree_flag(0), tree_state_done) << selection;
        EXPECT_EQ(pocket_tree_flag(1), tree_state_done) << selection;
        // Both rings: the outer corners and the inner ones are reached.
        EXPECT_GE(rec.index_of("fxy 60 30"), 0) << selection;
        EXPECT_GE(rec.index_of("fxy 50 25"), 0) << selection;
        // The tree holds just nodes 0 and 1, so starting at 7 has to fail with -1 and set an
        // error. It comes after the checks of the normal run, which need the tree as that run left
        // it.
        EXPECT_EQ(pocket_traverse_outside_in(7, 5.0, selection), -1);
        EXPECT_EQ(g_pocket_state.pocket_last_error, 3023);
        TearDown();
    }
}

}  // namespace
}  // namespace tarnwick
