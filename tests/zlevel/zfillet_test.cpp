// Corner fillets of level contours: square and circular pockets, a pocket too narrow for the
// radius, a fillet whose crossing lies on the boundary, the small-radius cases and the search
// helpers on a known contour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cycle/base/capacity.h"
#include "cycle/base/error.h"
#include "testkit/message_sink.h"
#include "testkit/testkit.h"
#include "zlevel/finish/zfillet.h"

namespace tarnwick {
namespace {

struct fillet_pt {
    float x, y;
    std::int32_t ref;
    std::int32_t kind;
};

// Appends a hand-built closed contour to the list. The ASSERT macros need a void function and
// leave push alone, not the calling test, so callers check the list's count themselves.
void push(zpath_list* list, const std::vector<fillet_pt>& pts, double z, int material_inside) {
    zPath rec{};
    ASSERT_TRUE(zpath_alloc_arrays(&rec, static_cast<std::int32_t>(pts.size())));
    rec.capacity = static_cast<std::int32_t>(pts.size());
    (void)zpath_reset(&rec);
    zPath* zp = &rec;
    zp->z = z;
    zp->closed = 1;
    // Written directly: the collinear merge of zpath_add_point would drop mid-side points.
    for (const fillet_pt& p : pts) {
        const int i = zp->count++;
        zp->pts[2 * i] = p.x;
        zp->pts[2 * i + 1] = p.y;
        // The contact point is set off by (0.5, 0.25) from the path point, so a test can tell
        // whether contact data stayed with its point.
        zp->contact_pt[3 * i] = p.x + 0.5f;
        zp->contact_pt[3 * i + 1] = p.y + 0.25f;
        zp->contact_pt[3 * i + 2] = static_cast<float>(z);
        zp->contact_ref[i] = p.ref;
        zp->contact_kind[i] = p.kind;
        zp->min_x = std::min<double>(zp->min_x, p.x);
        zp->min_y = std::min<double>(zp->min_y, p.y);
        zp->max_x = std::max<double>(zp->max_x, p.x);
        zp->max_y = std::max<double>(zp->max_y, p.y);
    }
    zp->orientation = zpath_orientation(zp);
    zp->area = zpath_area(zp);
    zp->material_inside = material_inside;
    zp->depth = 0;
    // Room is made first, since the entry is written at items[count]. The copy below is shallow:
    // the array pointers of rec pass to the list, so rec must not be freed here.
    ASSERT_EQ(capacity_make_room(list, capacity_grow_half), true);
    list->items[list->count++] = rec;  // the list owns the arrays now
}

// Square of side a from the origin, counter-clockwise, with corner and mid-side points whose
// refs alternate so that none is merged.
std::vector<fillet_pt> fillet_square(float a) {
    // Even indices are corners and odd ones mid-sides, with ref = index + 1. For a = 20, index 3
    // is (20, 10) with ref 4. The side from index 7 back to 0 has no extra point; the closed flag
    // implies it.
    const float h = a / 2;
    return {{0, 0, 1, 1}, {h, 0, 2, 1}, {a, 0, 3, 1}, {a, h, 4, 1},
            {a, a, 5, 1}, {h, a, 6, 1}, {0, a, 7, 1}, {0, h, 8, 1}};
}

std::vector<fillet_pt> circle(double cx, double cy, double r, int n) {
    std::vector<fillet_pt> out;
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * M_PI * i / n;
        out.push_back({static_cast<float>(cx + r * std::cos(t)), static_cast<float>(cy + r * std::sin(t)),
                       i + 1, 1});
    }
    return out;
}

pt2 at(const zPath& zp, int i) { return pt2{zp.pts[2 * i], zp.pts[2 * i + 1]}; }

// Matches within 1e-4 in x and y, close enough that a fillet point near a removed corner is not
// taken for the corner.
int find_point(const zPath& zp, float x, float y) {
    for (int i = 0; i < zp.count; ++i)
        if (std::fabs(zp.pts[2 * i] - x) < 1e-4f && std::fabs(zp.pts[2 * i + 1] - y) < 1e-4f) return i;
    return -1;
}

class Zfillet : public ::testing::Test {
protected:
    testkit::scratch_dir dir_;
};

TEST_F(Zfillet, SquarePocketCornersRounded) {
    zpath_list_owner list{zpath_list_new(4)};
    push(list.get(), fillet_square(20.0f), 3.0, 0);
    const double r = 2.0;
    ASSERT_EQ(zpath_offset_levels_run(list.get(), nullptr, r), 1);
    ASSERT_EQ(list->count, 1);
    const zPath& out = list->items[0];
    EXPECT_EQ(out.closed, 1);
    EXPECT_DOUBLE_EQ(out.z, 3.0);
    EXPECT_EQ(out.material_inside, 0);
    // The sharp corners are gone; the mid-side points stay with their contact data.
    for (auto [x, y] : std::vector<std::pair<float, float>>{{0, 0}, {20, 0}, {20, 20}, {0, 20}})
        EXPECT_LT(find_point(out, x, y), 0) << x << "," << y;
    const float mids[4][2] = {{10, 0}, {20, 10}, {10, 20}, {0, 10}};
    const int refs[4] = {2, 4, 6, 8};
    for (int m = 0; m < 4; ++m) {
        const int i = find_point(out, mids[m][0], mids[m][1]);
        ASSERT_GE(i, 0) << m;
        EXPECT_EQ(out.contact_ref[i], refs[m]);
        EXPECT_FLOAT_EQ(out.contact_pt[3 * i], mids[m][0] + 0.5f);
    }
    // Every point lies in the square; each corner is cut by about r (sqrt 2 - 1); the arc
    // points have no model contact.
    int arc_points = 0;
    double corner_gap[4] = {1e9, 1e9, 1e9, 1e9};
    const pt2 corners[4] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
    for (int i = 0; i < out.count; ++i) {
        const pt2 p = at(out, i);
        EXPECT_GE(p.x, -1e-3);
        EXPECT_LE(p.x, 20 + 1e-3);
        EXPECT_GE(p.y, -1e-3);
        EXPECT_LE(p.y, 20 + 1e-3);
        if (out.contact_ref[i] == zpath_ref_none) ++arc_points;
        for (int c = 0; c < 4; ++c)
            corner_gap[c] = std::min(corner_gap[c], std::hypot(p.x - corners[c].x, p.y - corners[c].y));
    }
    EXPECT_GE(arc_points, 8);
    // An arc tangent to both sides has its centre r sqrt 2 from the corner, so its nearest point
    // is r (sqrt 2 - 1) away: 0.828 for r = 2, checked within 0.2.
    for (double g : corner_gap) EXPECT_NEAR(g, r * (std::sqrt(2.0) - 1.0), 0.1 * r);
    // The four corners together lose (4 - pi) r r, about 3.43 for r = 2, which leaves about 396.57
    // of 400.
    EXPECT_NEAR(std::fabs(out.area), 400.0 - (4.0 - M_PI) * r * r, 0.5);
}

TEST_F(Zfillet, NarrowPocketDroppedWithMessage) {
    testkit::message_sink sink;
    zpath_list_owner list{zpath_list_new(4)};
    // Radius 2 needs a width of 4, more than this side of 3. The wider second pocket shows that
    // dropping one contour leaves the other, which moves up to index 0, and that the run still
    // gives 1.
    push(list.get(), fillet_square(3.0f), 1.5, 0);
    push(list.get(), fillet_square(20.0f), 1.0, 0);
    ASSERT_EQ(zpath_offset_levels_run(list.get(), nullptr, 2.0), 1);
    ASSERT_EQ(list->count, 1);
    EXPECT_DOUBLE_EQ(list->items[0].z, 1.0);
    EXPECT_TRUE(sink.has("1186,0")) << testing::PrintToString(sink.lines());
    EXPECT_TRUE(sink.has("3009,1 / 2") || sink.lines().size() >= 3);
}

TEST_F(Zfillet, CircularPocketCopiedUnchanged) {
    zpath_list_owner list{zpath_list_new(4)};
    push(list.get(), circle(0, 0, 10, 72), 0.0, 0);
    // before shares its arrays with the list entry, so it can't serve as the reference once the
    // run has changed or replaced them. The coordinates are therefore copied out into pts.
    const zPath before = list->items[0];
    const int n = before.count;
    std::vector<float> pts(before.pts, before.pts + 2 * n);
    ASSERT_EQ(zpath_offset_levels_run(list.get(), nullptr, 2.0), 1);
    ASSERT_EQ(list->count, 1);
    ASSERT_EQ(list->items[0].count, n);
    for (int i = 0; i < 2 * n; ++i) EXPECT_FLOAT_EQ(list->items[0].pts[i], pts[i]);
}

TEST_F(Zfillet, CrossingOnBoundaryKeepsCornerSharp) {
    // The boundary runs along the pocket's left side: the fillets of the two left corners end
    // on it and are not applied; the right corners are rounded.
    zpath_list_owner list{zpath_list_new(4)};
    push(list.get(), fillet_square(20.0f), 0.0, 0);
    // The left edge is x = 0 from y = -50 to 50 and so covers the pocket's left side. The other
    // edges are at least 30 away from the pocket, clear of the right corners.
    kont2d_owner boundary{kont2d_rectangle(pt2{0, -50}, pt2{100, 50})};
    ASSERT_NE(boundary, nullptr);
    ASSERT_EQ(zpath_offset_levels_run(list.get(), boundary.get(), 2.0), 1);
    ASSERT_EQ(list->count, 1);
    const zPath& out = list->items[0];
    EXPECT_GE(find_point(out, 0, 0), 0);
    EXPECT_GE(find_point(out, 0, 20), 0);
    EXPECT_LT(find_point(out, 20, 0), 0);
    EXPECT_LT(find_point(out, 20, 20), 0);
}

TEST_F(Zfillet, SmallRadiusCases) {
    struct small_case {
        double radius;
        int run_result;
        int direct_result;
    };
    // The run gives 0 for a radius of 0 or below and 1 for 5e-7, and the 8 points stay in these
    // cases. The direct call gives 1 for both 0 and 5e-7; -99 marks the negative radius, for which
    // it is not made.
    for (const small_case& sc : {small_case{0.0, 0, 1}, small_case{-1.0, 0, -99}, small_case{5e-7, 1, 1}}) {
        zpath_list_owner list{zpath_list_new(4)};
        push(list.get(), fillet_square(20.0f), 0.0, 0);
        EXPECT_EQ(zpath_offset_levels_run(list.get(), nullptr, sc.radius), sc.run_result) << sc.radius;
        ASSERT_EQ(list->count, 1);
        EXPECT_EQ(list->items[0].count, 8) << sc.radius;
        if (sc.direct_result != -99) {
            EXPECT_EQ(zpath_offset_levels(list.get(), nullptr, sc.radius), sc.direct_result);
        }
    }
    zpath_list_owner empty{zpath_list_new(4)};
    EXPECT_EQ(zpath_offset_levels_run(empty.get(), nullptr, 2.0), 0);
    EXPECT_EQ(zpath_offset_levels_run(nullptr, nullptr, 2.0), 0);
}

TEST_F(Zfillet, SearchHelpersOnSquare) {
    zpath_list_owner list{zpath_list_new(4)};
    push(list.get(), fillet_square(20.0f), 0.0, 0);
    const zPath* sq = &list->items[0];
    struct param_case {
        pt2 p;
        double param;
    };
    // A parameter is a point index plus the fraction of the way to the next point: (20, 15) is
    // halfway from index 3 to index 4, so 3.5. (17.5, 20.0005) lies 0.0005 off its side and still
    // gets 4.25. The start point gives 0, not 8.
    for (const param_case& c : {param_case{{5, 0}, 0.5}, param_case{{20, 15}, 3.5},
                                param_case{{17.5, 20.0005}, 4.25}, param_case{{0, 0}, 0.0}})
        EXPECT_NEAR(zpath_param_of_point(sq, c.p), c.param, 1e-6) << c.p.x << "," << c.p.y;
    for (pt2 p : {pt2{5, 0}, pt2{20, 15}, pt2{0, 3}}) {
        const int i = zpath_locate_prev(p, sq);
        const int j = zpath_locate_next(p, sq);
        ASSERT_GE(i, 0);
        // The modulo covers the closing side: (0, 3) lies between index 7 and index 0.
        EXPECT_EQ(j, (i + 1) % sq->count);
        EXPECT_EQ(zpath_point_on(p, sq), 1);
    }
    EXPECT_EQ(zpath_locate_prev(pt2{5, 5}, sq), -1);
    EXPECT_EQ(zpath_point_on(pt2{5, 0.01}, sq), 0);
    pt2 x{};
    ASSERT_EQ(zpath_segment_crossing(seg2{5, 5, 5, -5}, sq, &x), 1);
    EXPECT_NEAR(x.x, 5, 1e-9);
    EXPECT_NEAR(x.y, 0, 1e-9);
    EXPECT_EQ(zpath_segment_crossing(seg2{5, 5, 6, 6}, sq, &x), 0);
    kont2d_owner k{kont2d_rectangle(pt2{0, 0}, pt2{1, 1})};
    // Copied before the rotation, which reorders the segments in place. Rotating by 2 brings the
    // third to the front; rotating by 4, the full count, gives 0.
    const seg2 third = k->segments[2];
    EXPECT_EQ(kont2d_rotate(k.get(), 2), 1);
    EXPECT_DOUBLE_EQ(k->segments[0].x1, third.x1);
    EXPECT_EQ(kont2d_rotate(k.get(), 4), 0);
}

}  // namespace
}  // namespace tarnwick
