// Stock rings: the clip of a ring by the stock limit along their crossings, the tag operations
// on rings (short arcs between open elements, tags by the outline, runs outside the stock) and
// the island test of a grown ring.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pocket/cycle/pocket_run.h"
#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/strategy/stock_rings.h"
#include "testkit/pocket_shapes.h"

namespace tarnwick {
namespace {

using ::testkit::pocket_polygon;

// Starts at (x0, y0) and runs along the bottom first, so with x0 < x1 and y0 < y1 signed_area is
// positive. Every side gets the same tag.
std::vector<pocket_element> ccw_box(double x0, double y0, double x1, double y1, std::int32_t tag = 0) {
    return pocket_polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, tag);
}

// Same corners as ccw_box but going up the left side first, so signed_area is negative: cw_box(5,
// 5, 15, 15) gives -100.
std::vector<pocket_element> cw_box(double x0, double y0, double x1, double y1, std::int32_t tag = 0) {
    return pocket_polygon({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}, tag);
}

// Moves element k to the front and keeps the cyclic order, so a closed ring stays closed and only
// its start changes. k must lie in 0 .. e.size().
std::vector<pocket_element> rotated(std::vector<pocket_element> e, int k) {
    std::rotate(e.begin(), e.begin() + k, e.end());
    return e;
}

// Shoelace sum over the end points, positive for counterclockwise; an arc counts as its chord. n
// is passed separately because out_ is a full work buffer of which only the first n elements
// belong to the result.
double signed_area(const std::vector<pocket_element>& e, int n) {
    double a = 0;
    for (int i = 0; i < n; ++i) {
        const pt2 p = elem_start(e[static_cast<std::size_t>(i)]);
        const pt2 q = elem_end(e[static_cast<std::size_t>(i)]);
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

// Takes the direction from the geometry, so callers choose outline or island just by the order of
// the points. The ASSERT leaves only this helper, not the calling test.
void put_ring(const char* layer, const std::vector<pocket_element>& e) {
    layer_entry h{};
    h.count = static_cast<int>(e.size());
    h.ccw = contour_orientation(e.data(), h.count) > 0 ? 1 : 0;
    h.left_side = h.ccw;
    ASSERT_EQ(layer_insert(layer, e.data(), &h, -1), 1);
}

// Copies the elements out of the layer entry, so the result does not depend on later changes to
// the layer. A failed header lookup gives an empty vector, which the callers' size check catches.
std::vector<pocket_element> get_ring(const char* layer, int pos) {
    layer_entry h{};
    if (layer_get_header(layer, &h, pos) < 0) return {};
    return std::vector<pocket_element>(h.elems, h.elems + h.count);
}

// The kernel state and the named layers are global, so each test starts from fresh layers and
// known settings. In these tests MAIN holds the outline and islands, GKT the rings to be tagged
// and INSEL the stock limit.
class StockRings : public ::testing::Test {
protected:
    void SetUp() override {
        pocket_set_epsilon(1e-4);
        g_pocket_state.pocket_scale = 1.0;
        g_pocket_state.pocket_islands_moved = 0;
        g_pocket_state.clip_retry_flag = 0;
        pocket_report_error(0);
        out_.assign(pocket_work_max, pocket_element{});
        for (const char* l : {"MAIN", "GKT", "INSEL"}) ASSERT_EQ(layer_fresh(l), 1);
    }
    void TearDown() override {
        for (const char* l : {"MAIN", "GKT", "INSEL"}) (void)layer_free(l);
        (void)pocket_tree_free();
        pocket_report_error(0);
    }
    // Clips ring a by limit b into out_ and returns the element count. The limit is copied into a
    // buffer of pocket_work_max elements because the call takes it and its header as writable; the
    // header's count afterwards is kept in limit_count_ so that a test can see whether the limit
    // was changed.
    int clip(const std::vector<pocket_element>& a, const std::vector<pocket_element>& b) {
        std::vector<pocket_element> limit(pocket_work_max);
        std::copy(b.begin(), b.end(), limit.begin());
        layer_entry h{};
        h.count = static_cast<int>(b.size());
        const int r = contour_clip_retry(a.data(), static_cast<int>(a.size()), limit.data(), &h, out_.data());
        limit_count_ = h.count;
        return r;
    }
    std::vector<pocket_element> out_;
    int limit_count_ = 0;
};

TEST_F(StockRings, ClipKeepsDropsOrClosesTheRingByTheLimit) {
    const std::vector<pocket_element> limit = ccw_box(0, 0, 20, 20);
    struct tcase {
        const char* name;
        std::vector<pocket_element> ring;
        int count;     // -1: any positive count
        double area;   // of the result (clockwise: negative)
        int open;      // elements with tag -1
    };
    // The third ring is cut back to x 10..20, y 5..15, area 100, with one open side on x = 20. The
    // fourth keeps the square 10..20 and has the limit's corner (20, 20) on its way, so the
    // closing stretch takes two open elements.
    const tcase cases[] = {
        {"ring inside the limit is unchanged", cw_box(5, 5, 15, 15, 3), 4, -100.0, 0},
        {"ring enclosing the limit is dropped", cw_box(-5, -5, 25, 25, 3), 0, 0.0, 0},
        {"ring crossing the limit is closed by it", cw_box(10, 5, 30, 15, 3), 4, -100.0, 1},
        {"ring crossing two sides", cw_box(10, 10, 30, 30, 3), -1, -100.0, 2},
    };
    for (const tcase& c : cases) {
        // For the third ring, start 0 is (10, 5) inside the limit and start 2 is (30, 15) outside
        // it; the result must not depend on that.
        for (int k = 0; k < 4; ++k) {
            // Every start of the ring: the first stretch may lie outside or inside the limit.
            const std::vector<pocket_element> ring = rotated(c.ring, k);
            const int n = clip(ring, limit);
            const std::string what = std::string(c.name) + ", start " + std::to_string(k);
            if (c.count == 0) {
                EXPECT_EQ(n, 0) << what;
                continue;
            }
            ASSERT_GT(n, 0) << what;
            if (c.count > 0) {
                EXPECT_EQ(n, c.count) << what;
            }
            EXPECT_NE(contour_is_closed(out_.data(), n), 0) << what;
            EXPECT_NEAR(signed_area(out_, n), c.area, 1e-6) << what;
            int open = 0;
            for (int i = 0; i < n; ++i) {
                const pocket_element& el = out_[static_cast<std::size_t>(i)];
                // The limit is built with tag 0 and the ring with tag 3, so a -1 can only have
                // been set by the clip.
                if (el.tag == -1) {
                    ++open;
                    // Open elements lie on the limit.
                    EXPECT_LT(pt_contour_min_dist(elem_start(el), limit.data(), 4), 1e-6) << what;
                    EXPECT_LT(pt_contour_min_dist(elem_end(el), limit.data(), 4), 1e-6) << what;
                } else {
                    EXPECT_EQ(el.tag, 3) << what;
                }
            }
            EXPECT_EQ(open, c.open) << what;
            EXPECT_EQ(limit_count_, 4) << what << ": the limit was not shrunk";
        }
    }
}

TEST_F(StockRings, MovedIslandsTestTheRingAgainstTheLimit) {
    // Without crossings, moved islands test the ring's start against the limit (a ring inside
    // the limit is dropped); otherwise the limit's start is tested against the ring (a ring
    // inside the limit stays). A ring beside the limit stays either way.
    const std::vector<pocket_element> limit = ccw_box(0, 0, 20, 20);
    struct tcase {
        int moved;
        std::vector<pocket_element> ring;
        // The start (5, 5) lies inside the limit, while the limit's start (0, 0) lies outside the
        // ring; that is why the flag alone turns 4 into 0. For the ring beside the limit both
        // start points are outside the other contour.
        int expected;
    } cases[] = {{0, cw_box(5, 5, 15, 15), 4}, {1, cw_box(5, 5, 15, 15), 0}, {0, cw_box(30, 0, 40, 10), 4},
                 {1, cw_box(30, 0, 40, 10), 4}};
    for (const tcase& c : cases) {
        g_pocket_state.pocket_islands_moved = c.moved;
        EXPECT_EQ(clip(c.ring, limit), c.expected) << c.moved;
    }
    g_pocket_state.pocket_islands_moved = 0;
}

TEST_F(StockRings, DuplicateCrossingsOnTheNextElementAreDropped) {
    auto rec = [](int a, int b, double x, double y) { return pocket_crossing{x, y, 0.0, a, b, 1, 0}; };
    std::vector<pocket_crossing> x = {rec(1, 2, 5, 5), rec(2, 2, 5, 5), rec(3, 2, 5, 5), rec(4, 3, 5, 5),
                                      rec(5, 3, 6, 5)};
    // Record 1 repeats record 0 at the joint of elements 1 and 2 of A; record 2 follows record 0
    // after the drop, two elements on, and stays; records 3 and 4 differ in element or point.
    EXPECT_EQ(crossings_drop_duplicates(x.data(), 5), 4);
    EXPECT_EQ(x[1].first, 3);
    EXPECT_EQ(x[3].first, 5);
    // The search covers the 4 records left after the drop. A point 1e-4 away from the last one
    // still matches, one 1e-3 away does not.
    EXPECT_EQ(crossing_find_point(x.data(), 4, pt2{6.0001, 5}), 3);
    EXPECT_EQ(crossing_find_point(x.data(), 4, pt2{6.001, 5}), -1);
}

TEST_F(StockRings, ShortCuttingArcsBetweenOpenElementsBecomeOpen) {
    const double r_tool = 1.0;
    // A half circle about the origin, so the chord is the diameter. With chord 0.4 the arc is
    // about 0.63 long, more than the threshold of 0.5, yet it must open: the chord is what counts,
    // not the arc length.
    auto arc_with_chord = [](double chord) {
        const double r = chord / 2;
        return elem_make_arc(0, 0, -r, 0, r, 0, r, -1, 4);
    };
    struct tcase {
        const char* name;
        double chord;
        int before, after;
        int expected;
    } cases[] = {{"chord 0.4 R between open lines", 0.4, -1, -1, -1},
                 {"chord 0.6 R between open lines", 0.6, -1, -1, 4},
                 {"one cutting neighbour", 0.4, -1, 0, 4},
                 {"connector neighbours count as open", 0.4, -2, -1, -1}};
    for (const tcase& c : cases) {
        // The lines end at x = -0.1 and 0.1 while the arc ends at 0.2 or 0.3 from the origin, so
        // the neighbours are found by index and not by touching ends.
        std::vector<pocket_element> e = {elem_make_line(-5, 0, -0.1, 0, c.before), arc_with_chord(c.chord),
                                         elem_make_line(0.1, 0, 5, 0, c.after)};
        drop_short_cut_arcs(e.data(), 3, r_tool / 2);
        EXPECT_EQ(e[1].tag, c.expected) << c.name;
    }
    // Cyclic neighbours: element 0's arc sits between the last and the second element.
    std::vector<pocket_element> w = {arc_with_chord(0.4), elem_make_line(1, 0, 2, 0, -1),
                                     elem_make_line(2, 0, 3, 0, -1)};
    drop_short_cut_arcs(w.data(), 3, r_tool / 2);
    EXPECT_EQ(w[0].tag, -1);
}

TEST_F(StockRings, TagsByTheOutline) {
    put_ring("MAIN", ccw_box(0, 0, 10, 10));
    put_ring("GKT", {elem_make_line(5, 5, 15, 5, 7), elem_make_line(15, 5, 15, 8, 7), elem_make_line(15, 8, -2, 8, -1),
                elem_make_line(-2, 8, 2, 2, 7), elem_make_line(2, 2, 5, 5, -1)});
    ASSERT_EQ(rings_tag_by_outline("GKT", "MAIN"), 1);
    const std::vector<pocket_element> e = get_ring("GKT", 0);
    // Five elements plus one split each in the first and the fourth line. The third line crosses
    // the outline twice and stays in one piece.
    ASSERT_EQ(e.size(), 7u);
    // The line crossing once in its middle is split at (10, 5): only the inside part changes.
    EXPECT_DOUBLE_EQ(elem_end(e[0]).x, 10.0);
    // An outside piece made by a split keeps its 7, but an element lying wholly outside goes from
    // 7 to -1. Inside, even an open element becomes cutting, as the last one goes from -1 to 0.
    EXPECT_EQ(e[0].tag, 0);
    EXPECT_DOUBLE_EQ(elem_start(e[1]).x, 10.0);
    EXPECT_EQ(e[1].tag, 7);
    EXPECT_EQ(e[2].tag, -1);  // wholly outside
    EXPECT_EQ(e[3].tag, 0);   // crossing twice
    // (-2, 8) -> (2, 2) crosses x = 0 once in its middle: inside part 0, outside part kept.
    EXPECT_EQ(e[4].tag, 7);
    EXPECT_EQ(e[5].tag, 0);
    EXPECT_EQ(e[6].tag, 0);   // wholly inside
    EXPECT_EQ(rings_tag_by_outline("GKT", "INSEL"), -1);  // no outline
}

TEST_F(StockRings, CuttingRunsOutsideTheStockAreMarkedOpen) {
    ASSERT_EQ(pocket_tree_init(1), 1);
    const std::vector<pocket_element> ring = {
        elem_make_line(2, 2, 8, 2, 0),    elem_make_line(8, 2, 30, 2, -1), elem_make_line(30, 2, 30, 8, 0),
        elem_make_line(30, 8, 12, 8, -1), elem_make_line(12, 8, 8, 8, 0),  elem_make_line(8, 8, 8, 30, 0),
        elem_make_line(8, 30, 2, 30, -1), elem_make_line(2, 30, 2, 2, 0)};
    layer_entry h{};
    h.count = static_cast<int>(ring.size());
    ASSERT_EQ(pocket_tree_add_contour(ring.data(), &h, 0), 0);
    // No limit: nothing changes.
    EXPECT_EQ(stock_mark_outside(0, 1, 0.5), 0);
    put_ring("INSEL", ccw_box(0, 0, 20, 20));
    ASSERT_EQ(stock_mark_outside(0, 1, 0.5), 1);
    std::vector<pocket_element> e(ring.size());
    ASSERT_EQ(pocket_tree_read_contour(0, e.data()), 8);
    // Only a cutting run wholly outside is opened: element 2 at x = 30. Elements 4 and 5 form a
    // run that starts inside at (12, 8) and leaves through y = 20, so both stay 0. Elements 7 and
    // 0 form one run across the ring's start and stay too, as it ends inside at (8, 2).
    const int expected[] = {0, -1, -1, -1, 0, 0, -1, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(e[static_cast<std::size_t>(i)].tag, expected[i]) << i;
}

TEST_F(StockRings, CuttingElementsCrossingAnIsland) {
    // The outline goes in first and counterclockwise, the island second and clockwise. The third
    // case crosses the outline at (0, 50) and must still give 0, so only the second ring counts as
    // an obstacle.
    put_ring("MAIN", ccw_box(0, 0, 100, 100));
    put_ring("MAIN", cw_box(40, 40, 60, 60));
    struct tcase {
        const char* name;
        std::vector<pocket_element> ring;
        int expected;
    } cases[] = {{"cutting element through the island", {elem_make_line(30, 50, 70, 50, 0)}, 1},
                 {"open element through the island", {elem_make_line(30, 50, 70, 50, -1)}, 0},
                 {"only the outline is crossed", {elem_make_line(-10, 50, 10, 50, 0)}, 0},
                 {"clear of both", {elem_make_line(10, 10, 20, 10, 0)}, 0}};
    for (const tcase& c : cases) {
        EXPECT_EQ(contour_crosses_islands(c.ring.data(), static_cast<int>(c.ring.size()), "MAIN"), c.expected)
            << c.name;
    }
}

}  // namespace
}  // namespace tarnwick
