// Tool, holder and head profiles: appends with the tiny-segment rule and growth, the box, the
// chain offset on both sides with the corner tolerance restored, the largest angle, the cutter
// and shank sections, and the KVX contour reader with its arcs, base-height shift and frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "curves/chain2_offset.h"
#include "curves/pcurve.h"
#include "geom/holder_geom.h"
#include "geom/tlist.h"
#include "testkit/kvx_kit.h"
#include "testkit/holder_geoms.h"
#include "models/tool_profile.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using std::numbers::pi;

// Returned by value, so a test can zero a length or change the taper angle in its own copy without
// touching the geometry the other tests start from.
holder_geom sample_geom() { return ::testkit::sample_holder_geom(); }

TEST(ToolProfile, AppendsWidenTheBoxAndSkipTinySegments) {
    tool_profile_owner p(tool_profile_new(0));
    ASSERT_TRUE(p);
    // A requested capacity of 0 is raised to the minimum. That minimum is 3, since the three
    // stored segments below fill it without any growth.
    EXPECT_EQ(p->capacity, tool_profile_min_capacity);
    EXPECT_EQ(tool_profile_add(p.get(), seg2{0, 0, 3, 0}, 1), 1);
    EXPECT_EQ(tool_profile_add(p.get(), seg2{3, 0, 3, 10}, 1), 1);
    EXPECT_EQ(tool_profile_add(p.get(), seg2{3, 10, 5, 12}, 2), 1);
    // This segment is only about 1.4e-6 long. The call still returns 1, so a caller learns from
    // count, not from the result, that nothing was stored.
    EXPECT_EQ(tool_profile_add(p.get(), seg2{1, 1, 1.000001, 1.000001}, 1), 1);
    EXPECT_EQ(p->count, 3);
    EXPECT_EQ(p->capacity, 3);
    EXPECT_DOUBLE_EQ(p->xmin, 0);
    EXPECT_DOUBLE_EQ(p->ymin, 0);
    EXPECT_DOUBLE_EQ(p->xmax, 5);
    EXPECT_DOUBLE_EQ(p->ymax, 12);
    // The types array runs parallel to segments: index 2 holds the type passed with the third
    // append.
    EXPECT_EQ(p->types[2], 2);
    // Growth floor(capacity x 1.5): 3 -> 4 -> 6.
    ASSERT_EQ(tool_profile_add(p.get(), seg2{5, 12, 5, 20}, 1), 1);
    // The fourth append is the first to meet a full array, and floor(3 x 1.5) gives 4. That leaves
    // room for this one segment only, so the next append grows the array again, to floor(4 x 1.5)
    // = 6.
    EXPECT_EQ(p->capacity, 4);
    ASSERT_EQ(tool_profile_add(p.get(), seg2{5, 20, 0, 20}, 1), 1);
    EXPECT_EQ(p->capacity, 6);
    EXPECT_EQ(p->segments[4].x2, 0);
    // A null profile gives -1, which stays distinct from the 1 returned for both a stored and a
    // skipped segment.
    EXPECT_EQ(tool_profile_add(nullptr, seg2{0, 0, 1, 1}, 1), -1);
}

TEST(ToolProfile, EmptyProfileBoxStartsAtTheLargestDouble) {
    tool_profile_owner p(tool_profile_new(5));
    ASSERT_TRUE(p);
    // The empty box is inside out, with its minimum above its maximum, so the first coordinates
    // compared with it replace both ends. Code that reads the box has to look at count first.
    EXPECT_EQ(p->xmin, std::numeric_limits<double>::max());
    EXPECT_EQ(p->ymax, -std::numeric_limits<double>::max());
    EXPECT_EQ(tool_profile_max_angle(p.get()), 0.0);
    // An empty profile and a null one both give 0 here, where a finished offset gives 1.
    EXPECT_EQ(tool_profile_offset(p.get(), 1.0), 0);
    EXPECT_EQ(tool_profile_offset(nullptr, 1.0), 0);
}

TEST(ToolProfile, LargestAngleFromTheTip) {
    tool_profile_owner p(tool_profile_new(3));
    ASSERT_EQ(tool_profile_add(p.get(), seg2{0, 0, 3, 4}, 1), 1);
    ASSERT_EQ(tool_profile_add(p.get(), seg2{3, 4, 0, 10}, 1), 1);
    // The angle is measured at the origin, from the vertical axis to an end point. The point (3,
    // 4) is 5 away, so its cosine is 4/5 and the angle 0.6435. The second segment ends on the axis
    // at (0, 10), where the angle is 0, and leaves the maximum alone.
    EXPECT_NEAR(tool_profile_max_angle(p.get()), std::acos(0.8), 1e-12);
    EXPECT_NEAR(tool_profile_max_angle(p.get()), 0.6435, 1e-4);
    // A segment back to the tip does not count, however wide it is.
    ASSERT_EQ(tool_profile_add(p.get(), seg2{0, 10, 0, 0}, 1), 1);
    // The new segment ends at the origin itself, where the distance is zero and no direction
    // exists, so the maximum is still that of (3, 4).
    EXPECT_NEAR(tool_profile_max_angle(p.get()), std::acos(0.8), 1e-12);
}

// The sign of d picks the side of the chain: +0.5 takes the wall from x = 3 to 3.5, -0.5 takes it
// to 2.5.
struct profile_offset_case {
    const char* name;
    double d;
    double wall_x;  // where the vertical wall (3, 0)-(3, 10) lands
};

TEST(ToolProfile, OffsetSideFollowsTheSignAndRestoresTheCornerTolerance) {
    const profile_offset_case cases[] = {{"outward", 0.5, 3.5}, {"inward", -0.5, 2.5}};
    for (const profile_offset_case& c : cases) {
        tool_profile_owner p(tool_profile_new(3));
        // Only this first segment has type 3, the other two have type 1. The loop below can
        // therefore tell a type copied from the first segment from types carried over one by one.
        ASSERT_EQ(tool_profile_add(p.get(), seg2{0, 0, 3, 0}, 3), 1);
        ASSERT_EQ(tool_profile_add(p.get(), seg2{3, 0, 3, 10}, 1), 1);
        ASSERT_EQ(tool_profile_add(p.get(), seg2{3, 10, 0, 10}, 1), 1);
        ASSERT_EQ(tool_profile_offset(p.get(), c.d), 1) << c.name;
        // The corner tolerance lives outside the profile and is shared with other users of the
        // chain offset, so it must read 0.02 again once the call returns.
        EXPECT_DOUBLE_EQ(offset_corner_tol(), 0.02) << c.name;
        bool wall = false;
        for (int i = 0; i < p->count; ++i) {
            const seg2& s = p->segments[i];
            EXPECT_EQ(p->types[i], 3) << c.name << ": the first segment's type for all";
            // The wall is recognised by equal x at both ends and a height above 5, which keeps
            // short pieces at the corners from being taken for it.
            if (std::fabs(s.x1 - s.x2) < 1e-9 && std::fabs(s.y2 - s.y1) > 5) {
                EXPECT_NEAR(s.x1, c.wall_x, 1e-9) << c.name;
                wall = true;
            }
            EXPECT_GE(s.x1, p->xmin);
            EXPECT_LE(s.y2, p->ymax);
        }
        // Without this flag the test would pass when no segment matched the wall condition,
        // because the check of its x would then never run.
        EXPECT_TRUE(wall) << c.name;
    }
}

TEST(ToolProfile, OffsetOfALongChainHasRoomForTheChainOffset) {
    // 30 steps: count + 15 segments would be less than the 2 n + 1 that the chain offset needs.
    tool_profile_owner p(tool_profile_new(3));
    // Step i climbs one unit and then rises at 45 degrees to (2 + i, 2i + 2), exactly where step i
    // + 1 starts. The 60 segments thus form one connected chain that ends at (31, 60). For 60
    // segments, count + 15 is 75, while 2 n + 1 is at least 121.
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(tool_profile_add(p.get(), seg2{1.0 + i, 2.0 * i, 1.0 + i, 2.0 * i + 1}, 1), 1);
        ASSERT_EQ(tool_profile_add(p.get(), seg2{1.0 + i, 2.0 * i + 1, 2.0 + i, 2.0 * i + 2}, 1), 1);
    }
    ASSERT_EQ(tool_profile_offset(p.get(), 0.5), 1);
    EXPECT_GT(p->count, 0);
    EXPECT_GE(p->capacity, p->count);
    // The last segment climbs at 45 degrees, so a shift of 0.5 along its normal moves x by 0.5 /
    // sqrt(2), about 0.354. The largest x goes from 31 to 31.354.
    EXPECT_NEAR(p->xmax, 31 + 0.5 / std::sqrt(2.0), 1e-6);
}

TEST(ToolProfile, ShiftMovesHeightsButNotTheBox) {
    tool_profile_owner p(tool_profile_new(3));
    ASSERT_EQ(tool_profile_add(p.get(), seg2{0, 1, 2, 3}, 1), 1);
    tool_profile_shift_z(p.get(), 5);
    EXPECT_EQ(p->segments[0].y1, 6);
    EXPECT_EQ(p->segments[0].y2, 8);
    // The segment now ends at height 8 while ymax still says 3, so after a shift the box describes
    // the old heights.
    EXPECT_EQ(p->ymax, 3);
}

TEST(ToolProfileSections, HolderAndHeadSections) {
    const holder_geom g = sample_geom();
    tool_profile_owner holder(tool_profile_section1(g));
    tool_profile_owner head(tool_profile_section2(g));
    ASSERT_TRUE(holder && head);
    ASSERT_EQ(holder->count, 3);
    ASSERT_EQ(head->count, 3);
    EXPECT_EQ(holder->capacity, tool_profile_section_capacity);
    // The middle segment is the sloped one: x widens from 10 to 15 between the heights 40 and 50.
    // The x values are radii, measured from the tool axis.
    const seg2 h2 = holder->segments[1];
    EXPECT_EQ(h2.x1, 10);
    EXPECT_EQ(h2.y1, 40);
    EXPECT_EQ(h2.x2, 15);
    EXPECT_EQ(h2.y2, 50);
    EXPECT_EQ(holder->segments[2].y2, 60);
    // The head begins at height 60, where the last holder segment ends, so the two sections meet
    // without a gap.
    EXPECT_EQ(head->segments[0].y1, 60);
    EXPECT_EQ(head->segments[2].x2, 40);
    EXPECT_EQ(head->segments[2].y2, 90);
    EXPECT_EQ(holder->types[0], tool_profile_type_holder);
    EXPECT_EQ(head->types[0], tool_profile_type_head);
}

TEST(ToolProfileSections, CutterSectionUsesTheShaftDiameterForDiameterZero) {
    holder_geom g = sample_geom();
    tool_profile_owner p(tool_profile_of_cutter(nullptr, g, 0.0));
    ASSERT_TRUE(p);
    // (0, R)-(4, R), (4, R)-(4, L), (4, L)-(4, L + E), (4, L + E)-(4, z1)
    ASSERT_EQ(p->count, 4);
    // Diameter 0 falls back to the shaft, so x is already 4 below the transition. The piece from
    // height 20 to 22 is then vertical but still counts as a segment of its own.
    EXPECT_EQ(p->segments[0].x2, 4);
    EXPECT_EQ(p->segments[1].y2, 20);
    EXPECT_EQ(p->segments[3].y1, 22);
    EXPECT_EQ(p->segments[3].y2, 40);

    // With both lengths zero their segments drop out and two remain: one out to x = 3, half of the
    // diameter 6, and one that ends on the shaft radius 4 at height 40.
    g.tip_length = 0;
    g.chamfer_length = 0;
    tool_profile_owner two(tool_profile_of_cutter(nullptr, g, 6.0));
    ASSERT_TRUE(two);
    ASSERT_EQ(two->count, 2);
    EXPECT_EQ(two->segments[0].x2, 3);
    EXPECT_EQ(two->segments[1].x2, 4);
    EXPECT_EQ(two->segments[1].y2, 40);
    EXPECT_EQ(two->types[1], tool_profile_type_tool);
}

TEST(ToolProfileSections, CutterSectionGoesInFrontOfAGivenProfile) {
    const holder_geom g = sample_geom();
    tool_profile_owner holder(tool_profile_section1(g));
    ASSERT_TRUE(holder);
    tool_profile* joined = tool_profile_of_cutter(holder.get(), g, 0.0);
    // The section is added to the profile passed in and the same pointer comes back. The holder
    // variable keeps ownership, and a second owner around joined would free the profile twice.
    ASSERT_EQ(joined, holder.get());
    ASSERT_EQ(holder->count, 7);
    EXPECT_EQ(holder->types[0], tool_profile_type_tool);
    // Four cutter segments went in front, so the former holder segment 0 now sits at index 4, and
    // its type moved along with it.
    EXPECT_EQ(holder->types[4], tool_profile_type_holder);
    EXPECT_EQ(holder->segments[4].y1, 40);
    // Here the box takes in the new segments: ymin drops from the holder's 40 to the cutter's
    // lower end at 3, while ymax stays 60.
    EXPECT_EQ(holder->ymin, 3);
    EXPECT_EQ(holder->ymax, 60);
}

TEST(ToolProfileSections, ShankStopsAtTheHolder) {
    holder_geom g = sample_geom();
    tool_profile_owner holder(tool_profile_section1(g));
    ASSERT_TRUE(holder);
    tool_profile* joined = tool_profile_add_shank(holder.get(), g, 6.0, 0);
    ASSERT_EQ(joined, holder.get());
    // (3, 20)-(4, 22), (4, 22)-(4, 40) in front; the holder's first point moves to (4, 40).
    ASSERT_EQ(holder->count, 5);
    // The shank starts at half of the given diameter 6 at height 20, and widens to the shaft
    // radius 4 by height 22.
    EXPECT_EQ(holder->segments[0].x1, 3);
    EXPECT_EQ(holder->segments[0].y1, 20);
    EXPECT_EQ(holder->segments[1].y2, 40);
    EXPECT_EQ(holder->segments[2].x1, 4);
    EXPECT_EQ(holder->segments[2].y1, 40);
    // The chain now starts at height 20, yet ymin remains at the holder's 40, unlike the cutter
    // section, which widens the box.
    EXPECT_EQ(holder->ymin, 40) << "the box stays as it was";

    // Without a holder the section alone.
    tool_profile_owner alone(tool_profile_add_shank(nullptr, g, 6.0, 0));
    // With no profile passed in, the call allocates the result, so here the returned pointer does
    // need an owner.
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->count, 2);
}

TEST(ToolProfileSections, ConeAndOffsetSection) {
    holder_geom g = sample_geom();
    g.taper_angle = 0;
    tool_profile_owner cone(tool_profile_cone(g, 0.0));
    ASSERT_TRUE(cone);
    ASSERT_EQ(cone->count, 1);
    // Without a taper both ends have x = 3, and the cone shrinks to one vertical segment up to
    // height 20.
    EXPECT_EQ(cone->segments[0].x1, 3);
    EXPECT_EQ(cone->segments[0].x2, 3);
    EXPECT_EQ(cone->segments[0].y2, 20);

    tool_profile_owner untapered(tool_profile_offset_section(g, 1.0));
    ASSERT_TRUE(untapered);
    EXPECT_EQ(untapered->count, 3);
    // The values 2.5 and 3.5 lie 0.5 to either side of x = 3, so the argument 1.0 acts as the full
    // distance between the two sides.
    EXPECT_EQ(untapered->segments[0].x1, 2.5);
    EXPECT_EQ(untapered->segments[2].x1, 3.5);
    // Any taper changes the shape of this section as well as its slope: at 5 degrees it has two
    // segments instead of three.
    g.taper_angle = 5;
    tool_profile_owner tapered(tool_profile_offset_section(g, 1.0));
    ASSERT_TRUE(tapered);
    EXPECT_EQ(tapered->count, 2);
}

TEST(ContourText, CommaSeparatedTriples) {
    char good[] = "12.5,0,-3";
    vec3 v{};
    EXPECT_EQ(parse_xyz_commas(good, &v), 1);
    EXPECT_EQ(v.x, 12.5);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(v.z, -3);
    char semicolons[] = "12.5;0;-3";
    // A triple needs two commas. Another separator and a missing third number are both refused
    // with -1.
    EXPECT_EQ(parse_xyz_commas(semicolons, &v), -1);
    char one_comma[] = "1,2";
    EXPECT_EQ(parse_xyz_commas(one_comma, &v), -1);
}

// Sums the signed angle from point to point as seen from (cx, cy), so the result can exceed half a
// turn and keeps its direction. It holds only while neighbouring points are less than half a turn
// apart. A list of one point or none gives 0.
double turn_of(const pt3_list* list, double cx, double cy) {
    double total = 0;
    for (int i = 1; i < list->count; ++i) {
        const double a0 = std::atan2(list->items[i - 1].y - cy, list->items[i - 1].x - cx);
        const double a1 = std::atan2(list->items[i].y - cy, list->items[i].x - cx);
        // atan2 jumps at half a turn: going from 170 to -170 degrees gives -340 here, which the
        // loops below bring back to the true step of +20.
        double d = a1 - a0;
        while (d > pi) d -= 2 * pi;
        while (d < -pi) d += 2 * pi;
        total += d;
    }
    return total;
}

struct profile_arc_case {
    const char* name;
    char orientation;
    double sweep;  // signed total turn about the centre
};

TEST(ContourArcs, OrientationAndChordTolerance) {
    // Both cases run from (10, 0) to (0, 10), so only the orientation character decides between
    // the short way of a quarter turn and the long way of three quarters.
    const profile_arc_case cases[] = {{"counter_clockwise_quarter", '+', pi / 2}, {"clockwise_three_quarters", '-', -1.5 * pi}};
    for (const profile_arc_case& c : cases) {
        pt3_list* list = pt3_list_new(10);
        ASSERT_EQ(contour_add_arc(0.01, pt2{10, 0}, pt2{0, 10}, 2, pt2{0, 0}, c.orientation, list), 1);
        EXPECT_NEAR(turn_of(list, 0, 0), c.sweep, 1e-9) << c.name;
        EXPECT_EQ(list->items[0].x, 10) << c.name;
        EXPECT_EQ(list->items[list->count - 1].y, 10) << c.name;
        // A chord of a circle of radius 10 may stray 0.01 from the arc, so the cosine of half a
        // step is 1 - 0.01 / 10 = 0.999 and a step is about 0.0895 rad.
        const double step = 2 * std::acos(0.999);
        // The two ends plus the whole steps between them: 2 + 17 = 19 points for the quarter turn,
        // 2 + 52 = 54 for three quarters. The 0.0001 keeps a step from landing practically on the
        // end point.
        EXPECT_EQ(list->count, 2 + static_cast<int>(std::floor((std::fabs(c.sweep) - 0.0001) / step))) << c.name;
        for (int i = 0; i < list->count; ++i) {
            EXPECT_NEAR(std::hypot(list->items[i].x, list->items[i].y), 10, 1e-9) << c.name;
            EXPECT_EQ(list->items[i].z, 2) << c.name;
        }
        (void)pt3_list_free(list);
    }
    pt3_list* tiny = pt3_list_new(10);
    // The radius of 1e-5 is far below the tolerance of 0.01. Such an arc counts as success and
    // adds nothing, not even its ends.
    EXPECT_EQ(contour_add_arc(0.01, pt2{1e-5, 0}, pt2{0, 1e-5}, 0, pt2{0, 0}, '+', tiny), 1);
    EXPECT_EQ(tiny->count, 0);
    // Coordinates that are no numbers end nothing: the arc adds no points instead of running on.
    EXPECT_EQ(contour_add_arc(0.01, pt2{NAN, 0}, pt2{0, 10}, 0, pt2{0, 0}, '+', tiny), 1);
    EXPECT_EQ(contour_add_arc(0.01, pt2{10, 0}, pt2{INFINITY, 10}, 0, pt2{0, 0}, '-', tiny), 1);
    // The same list served all three calls, so a count of 0 here covers the tiny arc, the NaN
    // start and the infinite end together.
    EXPECT_EQ(tiny->count, 0);
    (void)pt3_list_free(tiny);
}

TEST(ContourLines, StartOnlyWhenEmpty) {
    pt3_list* list = pt3_list_new(3);
    EXPECT_EQ(contour_add_line(vec3{0, 0, 0}, vec3{1, 0, 0}, list), 1);
    // The list already holds two points, so only the end of this line is added: 2 + 1 = 3, and the
    // shared corner (1, 0, 0) appears once.
    EXPECT_EQ(contour_add_line(vec3{1, 0, 0}, vec3{1, 1, 0}, list), 1);
    EXPECT_EQ(list->count, 3);
    (void)pt3_list_free(list);
}

TEST(ContourCurves, MonotoneRaisesXAndY) {
    pt2 pts[] = {{0, 0}, {2, 1}, {1, 3}, {3, 2}};
    pcurve_owner c(pcurve_new(pts, 4, 'p'));
    ASSERT_TRUE(c);
    EXPECT_EQ(pcurve_make_monotone(c.get()), 1);
    // Each coordinate is raised to the largest one before it: x goes 0, 2, 1, 3 to 0, 2, 2, 3 and
    // y goes 0, 1, 3, 2 to 0, 1, 3, 3. The change shows in pts, so the curve works on the caller's
    // array, which has to outlive it.
    EXPECT_EQ(pts[2].x, 2);
    EXPECT_EQ(pts[3].y, 3);
    // The result tells whether a point was changed; a second pass finds nothing left to raise and
    // gives 0.
    EXPECT_EQ(pcurve_make_monotone(c.get()), 0);
}

// gtest builds a new fixture object for each test, so the two tests below have separate scratch
// directories that last for the whole test body.
class ContourFile : public ::testing::Test {
protected:
    testkit::scratch_dir dir;
};

TEST_F(ContourFile, ProfileStartsAtTheBaseHeight) {
    testkit::write_file("holder.kvx", testkit::kvx_file(
                                          "vCs_o(0,0,0)\nvsurface(5)\nvdepth(2)\n"
                                          "oContour[Tool]( ) {\n oL( x[0/1] y[0/0] z[0/0] )\n}\n"
                                          "oContour[Holder]( ) {\n"
                                          " oL( x[0/10] y[7/7] z[0/0] )\n"
                                          " oL( x[10/10] y[7/20] z[0/0] )\n"
                                          " oL( x[10/-16] y[20/30] z[0/0] )\n"
                                          "}\n"));
    profile_curve* list = exchange_contour_read("holder.kvx", 0.01);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->name, "Tool");
    EXPECT_STREQ(list->next->name, "Holder");
    // Three lines give four points, since a line's start is not repeated when it continues the
    // contour.
    EXPECT_EQ(list->next->count, 4);
    EXPECT_EQ(list->offset_start, 5);
    // The end offset is the surface value less the depth: 5 - 2 = 3.
    EXPECT_EQ(list->offset_end, 3);
    EXPECT_EQ(list->kind, 'p');
    pcurve_free_list(list);

    tool_profile_owner p(tool_profile_read("holder.kvx", "Holder", 0.01, 40, 1));
    ASSERT_TRUE(p);
    // No radial segment in front: the first point lies on the axis.
    ASSERT_EQ(p->count, 4);
    EXPECT_EQ(p->segments[0].x1, 0);
    // The lowest contour height, 7, is moved to the base height 40, a shift of 33. Height 20 thus
    // becomes 53 and height 30 becomes 63.
    EXPECT_EQ(p->segments[0].y1, 40);
    EXPECT_EQ(p->segments[1].y2, 53);
    // The points are made monotone (x = -16 is raised to 10), and the closing segment returns
    // to the axis.
    EXPECT_EQ(p->segments[2].x2, 10);
    EXPECT_EQ(p->segments[3].x2, 0);
    EXPECT_EQ(p->segments[3].y2, 63);
    EXPECT_EQ(p->types[0], 1);

    // A contour name that the file does not contain gives null, just like a file that does not
    // exist.
    EXPECT_EQ(tool_profile_read("holder.kvx", "Head", 0.01, 40, 2), nullptr);
    EXPECT_EQ(tool_profile_read("missing.kvx", "Holder", 0.01, 40, 1), nullptr);
    EXPECT_EQ(exchange_contour_read("missing.kvx", 0.01), nullptr);
}

TEST_F(ContourFile, ArcsAndTheContourFrame) {
    testkit::write_file("arc.kvx", testkit::kvx_file(
                                       "vCs_o(100,0,0)\n"
                                       "oContour[Head]( ) {\n"
                                       " oA( o[-] x[10/0/0] y[0/10/0] z[0/0] )\n"
                                       "}\n"));
    profile_curve* list = exchange_contour_read("arc.kvx", 0.01);
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->count, 10);
    // The frame origin (100, 0, 0) is added to the contour's own coordinates, so the start x of 10
    // becomes 110 while y is unchanged.
    EXPECT_NEAR(list->points[0].x, 110, 1e-9);
    EXPECT_NEAR(list->points[list->count - 1].y, 10, 1e-9);
    // Clockwise from (10, 0) to (0, 10): through the lower half first.
    EXPECT_LT(list->points[1].y, 0);
    pcurve_free_list(list);
}

}  // namespace
}  // namespace tarnwick
