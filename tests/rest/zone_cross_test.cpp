// Cross-valley zone paths: the cross line at an arc value, the midpoints of the midline, the
// local boundary around the contacts, the height limit along the midline, the two insertion
// gates and the marking of points outside the line or above the limit. The strategies on a
// real valley run in the host tests (tests/e2e/cross_run_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "contact/curve_contact_path.h"
#include "curves/pcurve.h"
#include "curves/spline2d.h"
#include "cycle/base/alloc_fault.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/messages.h"
#include "geom/boundary_rec.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "models/boundary.h"
#include "rest/curves/bicontact.h"
#include "rest/zones/zone_cross.h"
#include "testkit/message_sink.h"
#include "testkit/tri_meshes.h"

namespace tw = tarnwick;

namespace {

struct zone_pt {
    tw::vec3 first, second, centre;
};

// A zone with the given points; arc values are the running XY lengths of the centres.
tw::bicontact_curve_owner make_cross_zone(const std::vector<zone_pt>& pts) {
    tw::bicontact_curve_owner z{tw::bicontact_curve_new(static_cast<std::int32_t>(pts.size()) + 1, 1)};
    for (const zone_pt& p : pts) {
        const tw::bicontact_point b{p.first, p.second, p.centre};
        EXPECT_GE(tw::bicontact_curve_append(z.get(), &b), 0);
    }
    double s = 0.0;
    for (int i = 0; i < z->count; ++i) {
        if (i > 0) {
            const tw::vec3& a = z->points[i - 1].centre;
            const tw::vec3& c = z->points[i].centre;
            s += std::hypot(c.x - a.x, c.y - a.y);
        }
        z->arc[i] = s;
        z->flags[i] = 1;
    }
    return z;
}

// A straight valley along y: contacts at x = -w/2 and +w/2, centre on x = 0.
tw::bicontact_curve_owner straight_zone(const std::vector<double>& ys, double w = 4.0) {
    std::vector<zone_pt> pts;
    for (double y : ys) pts.push_back({{-0.5 * w, y, 1}, {0.5 * w, y, 1}, {0, y, 3}});
    return make_cross_zone(pts);
}

tw::plist_owner cross_path_of(const std::vector<tw::vec3>& pts, const std::vector<int>& marks,
                        const std::vector<tw::vec3>& contacts = {}) {
    tw::plist_owner p{tw::plist_new(32, 1)};
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const tw::vec3 c = contacts.empty() ? pts[i] : contacts[i];
        EXPECT_GE(tw::plist_append(p.get(), static_cast<double>(i), &pts[i], 1, &c, marks[i]), 0);
    }
    return p;
}

TEST(ZoneCrossLine, InterpolatesTheContactsAtTheArcValue) {
    // The second contact moves out from 2 to 4 between arc 0 and 10.
    auto zone = make_cross_zone({{{-2, 0, 1}, {2, 0, 1}, {0, 0, 3}}, {{-2, 10, 1}, {4, 10, 1}, {0, 10, 3}}});
    tw::pt2 ends[2] = {};
    tw::pcurve_owner line{tw::pcurve_new(ends, 2, 'p')};
    struct line_case {
        double s;
        double x1, y, length;
    };
    const line_case cases[] = {{0.0, 2.0, 0.0, 4.0}, {2.5, 2.5, 2.5, 4.5}, {10.0, 4.0, 10.0, 6.0},
                               {-3.0, 2.0, 0.0, 4.0}, {12.0, 4.0, 10.0, 6.0}};
    for (const line_case& c : cases) {
        ASSERT_EQ(tw::zone_cross_line(line.get(), zone.get(), c.s), 1);
        EXPECT_NEAR(line->points[0].x, -2.0, 1e-12) << c.s;
        EXPECT_NEAR(line->points[1].x, c.x1, 1e-12) << c.s;
        EXPECT_NEAR(line->points[1].y, c.y, 1e-12) << c.s;
        EXPECT_EQ(line->start, 0.0);
        EXPECT_NEAR(line->end, c.length, 1e-12) << c.s;
        EXPECT_NEAR(line->lengths[1], c.length, 1e-12) << c.s;
    }
    EXPECT_EQ(tw::zone_max_width_xy(zone.get()), 6.0);
    EXPECT_NEAR(tw::zone_max_width(zone.get()), 6.0, 1e-12);
    tw::bicontact_curve_owner empty{tw::bicontact_curve_new(2, 1)};
    EXPECT_EQ(tw::zone_cross_line(line.get(), empty.get(), 0.0), -1);
}

struct midpoint_case {
    const char* name;
    std::vector<double> ys;      // midpoint y of each zone point (x 0), in order
    std::vector<int> want;       // indices written
};

class ZoneMidpoints : public ::testing::TestWithParam<midpoint_case> {};

// The turn test runs only for points 2 .. count - 3; a turned-back point is dropped; others are
// written when first, last or at least 1 from the last written one.
TEST_P(ZoneMidpoints, TurnTestAndSpacing) {
    const midpoint_case& c = GetParam();
    std::vector<zone_pt> pts;
    for (double y : c.ys) pts.push_back({{-1, y, 0}, {1, y, 0}, {0, y, 2}});
    auto zone = make_cross_zone(pts);
    std::vector<tw::pt2> out;
    std::vector<int> index;
    EXPECT_EQ(tw::zone_midpoints(zone.get(), &out, &index), static_cast<int>(c.want.size()));
    EXPECT_EQ(index, c.want);
    for (std::size_t k = 0; k < out.size(); ++k) {
        EXPECT_EQ(out[k].x, 0.0);
        EXPECT_EQ(out[k].y, c.ys[static_cast<std::size_t>(c.want[k])]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZoneMidpoints,
    ::testing::Values(midpoint_case{"Straight", {0, 2, 4, 6, 8}, {0, 1, 2, 3, 4}},
                      // Four points: the turn at point 2 is not tested, nothing is dropped.
                      midpoint_case{"FourPointsNoDrop", {0, 2, 4, 1}, {0, 1, 2, 3}},
                      // Six points, the midline turning back at point 2.
                      midpoint_case{"TurnBackDropped", {0, 2, 6, 5, 8, 10}, {0, 1, 3, 4, 5}},
                      // A turn at point 1 is never tested.
                      midpoint_case{"TurnAtSecondPointKept", {0, 6, 5, 7, 9, 11}, {0, 1, 2, 3, 4, 5}},
                      // Closer than 1: skipped, but the last point is always written.
                      midpoint_case{"Spacing", {0, 0.5, 1.2, 1.5, 2.0, 2.1}, {0, 2, 5}}),
    [](const ::testing::TestParamInfo<midpoint_case>& i) { return std::string(i.param.name); });

// Out of memory the point collections say so instead of giving a short answer.
TEST(ZoneMidpointsMemory, NoMemoryGivesMinusOne) {
    auto zone = straight_zone({0, 2, 4, 6});
    std::vector<tw::pt2> out;
    std::vector<int> index;
    for (int k = 1; k <= 3; ++k) {
        tw::alloc_fault_arm(k);
        const int mid = tw::zone_midpoints(zone.get(), &out, &index);
        tw::alloc_fault_arm(k);
        const int kept = tw::zone_kept_centres(zone.get(), &out, &index);
        tw::alloc_fault_arm(0);
        EXPECT_EQ(mid, -1) << k;
        EXPECT_EQ(kept, k == 3 ? 4 : -1) << k;
    }
    tw::alloc_fault_arm(1);
    EXPECT_EQ(tw::zone_local_boundary(zone.get(), 0.0, 0.0, nullptr), nullptr);
    tw::alloc_fault_arm(0);
}

// The local boundary walks contact 1 forwards and contact 2 backwards with vertices at least 1
// apart; it is an outer boundary with the given offset distance and no intervals.
TEST(ZoneLocalBoundary, PolygonAroundTheContacts) {
    auto zone = straight_zone({0, 0.5, 2, 3.5, 4}, 4.0);
    double w = 0.0;
    tw::boundary_owner b{tw::zone_local_boundary(zone.get(), 0.25, 0.0, &w)};
    ASSERT_TRUE(b);
    EXPECT_EQ(w, 4.0);
    // -2: y 0, 2, 3.5 (1.5 from 2), 4 (last); +2: y 4, 2 (2 from 4), 0.5, 0 (first), closed.
    const std::vector<tw::pt2> want{{-2, 0}, {-2, 2}, {-2, 3.5}, {-2, 4}, {2, 4},
                                    {2, 2},  {2, 0.5}, {2, 0},   {-2, 0}};
    ASSERT_EQ(b->segment_count, static_cast<int>(want.size()) - 1);
    for (int k = 0; k < b->segment_count; ++k) {
        EXPECT_EQ(b->segments[k].x1, want[k].x) << k;
        EXPECT_EQ(b->segments[k].y1, want[k].y) << k;
        EXPECT_EQ(b->segments[k].x2, want[k + 1].x) << k;
        EXPECT_EQ(b->segments[k].y2, want[k + 1].y) << k;
    }
    EXPECT_EQ(b->xmin, -2.0);
    EXPECT_EQ(b->xmax, 2.0);
    EXPECT_EQ(b->ymax, 4.0);
    EXPECT_EQ(b->outer, 1);
    EXPECT_EQ(b->kind, 2);
    EXPECT_EQ(b->contact_offset, 0.25);
    EXPECT_EQ(b->interval_count, 0);
    EXPECT_EQ(b->islands, nullptr);

    // A shrink reports itself at level 2 and pulls the contour in.
    testkit::message_sink sink;
    tw::msg_level_set(0, 2);
    tw::boundary_owner shrunk{tw::zone_local_boundary(zone.get(), 0.0, 0.5, &w)};
    ASSERT_TRUE(shrunk);
    bool reported = false;
    for (const std::string& l : sink.lines()) reported = reported || l.rfind("1227,0.5", 0) == 0;
    EXPECT_TRUE(reported);
    double xmax = -1e9;
    for (int k = 0; k < shrunk->segment_count; ++k) xmax = std::max({xmax, shrunk->segments[k].x1, shrunk->segments[k].x2});
    EXPECT_NEAR(xmax, 1.5, 1e-6);
    EXPECT_EQ(shrunk->shrink, 0.5);
}

// A zone whose contacts all lie on one line encloses nothing: the shrink fails with 1226 and
// no boundary.
TEST(ZoneLocalBoundary, ShrinkOfAFlatPolygonFails) {
    auto zone = make_cross_zone({{{0, 0, 1}, {0, 0, 1}, {0, 0, 3}}, {{0, 5, 1}, {0, 5, 1}, {0, 5, 3}}});
    testkit::message_sink sink;
    EXPECT_EQ(tw::zone_local_boundary(zone.get(), 0.0, 0.5, nullptr), nullptr);
    bool reported = false;
    for (const std::string& l : sink.lines()) reported = reported || l.rfind("1226,", 0) == 0;
    EXPECT_TRUE(reported);
}

// A zone whose contacts coincide at its end: the zero-length walk step is left out.
TEST(ZoneLocalBoundary, CoincidingContactsAddNoZeroSegment) {
    auto zone = make_cross_zone({{{-2, 0, 1}, {2, 0, 1}, {0, 0, 3}}, {{-1, 3, 1}, {1, 3, 1}, {0, 3, 3}},
                           {{-1, 3, 1}, {1, 3, 1}, {0, 3.000001, 3}}});
    tw::boundary_owner b{tw::zone_local_boundary(zone.get(), 0.0, 0.0, nullptr)};
    ASSERT_TRUE(b);
    for (int k = 0; k < b->segment_count; ++k) {
        const tw::seg2& s = b->segments[k];
        EXPECT_FALSE(std::fabs(s.x1 - s.x2) < 1e-5 && std::fabs(s.y1 - s.y2) < 1e-5) << k;
    }
}

// A zone along a slanted straight valley whose points lie half the vertex spacing apart, as
// the rest curves give them: every other point lies one spacing from the last one kept, up to
// the last bit of the distance. The local boundary, the midline points and the thinned centres
// keep every other point however that bit falls (each direction and origin of the table has
// distances that round below the spacing); the same zone at another unit scale rounds
// differently and must not keep other points.
TEST(ZoneSpacing, PointsOneSpacingApartAreKeptWhateverTheRounding) {
    struct slant_case {
        double degrees;
        tw::pt2 origin;
    };
    const slant_case cases[] = {{1, {-14, -0.5}}, {2, {-14, -0.5}}, {3, {-8, 1.5}}, {4, {-11, 0.5}}};
    constexpr int count = 17;  // the last point, always kept, is one of the even ones
    std::vector<int> every_other;
    for (int i = 0; i < count; i += 2) every_other.push_back(i);
    for (const slant_case& c : cases) {
        const double a = c.degrees * std::acos(-1.0) / 180.0;
        const tw::pt2 u{std::cos(a), std::sin(a)}, across{-std::sin(a), std::cos(a)};
        std::vector<zone_pt> pts;
        std::vector<tw::pt2> centres;
        for (int i = 0; i < count; ++i) {
            const tw::pt2 p{c.origin.x + 0.5 * i * u.x, c.origin.y + 0.5 * i * u.y};
            const tw::pt2 mid{p.x + 2.0 * across.x, p.y + 2.0 * across.y};
            pts.push_back({{p.x, p.y, 1}, {p.x + 4.0 * across.x, p.y + 4.0 * across.y, 1}, {mid.x, mid.y, 3}});
            centres.push_back(mid);
        }
        auto zone = make_cross_zone(pts);
        const std::string what = std::to_string(c.degrees) + " degrees";

        std::vector<tw::pt2> out;
        std::vector<int> index;
        (void)tw::zone_midpoints(zone.get(), &out, &index);
        EXPECT_EQ(index, every_other) << what;

        std::vector<int> thinned(count);
        for (int i = 0; i < count; ++i) thinned[static_cast<std::size_t>(i)] = i;
        tw::zone_thin_centres(&centres, &thinned);
        EXPECT_EQ(thinned, every_other) << what;

        // Forwards along contact 1, then backwards along contact 2: the vertices' zone indices.
        tw::boundary_owner b{tw::zone_local_boundary(zone.get(), 0.0, 0.0, nullptr)};
        ASSERT_TRUE(b) << what;
        std::vector<int> forwards, backwards;
        for (int k = 0; k < b->segment_count; ++k) {
            const tw::seg2& s = b->segments[k];
            for (int i = 0; i < count; ++i) {
                const zone_pt& p = pts[static_cast<std::size_t>(i)];
                if (s.x1 == p.first.x && s.y1 == p.first.y) forwards.push_back(i);
                if (s.x1 == p.second.x && s.y1 == p.second.y) backwards.insert(backwards.begin(), i);
            }
        }
        EXPECT_EQ(forwards, every_other) << what;
        EXPECT_EQ(backwards, every_other) << what;
    }
}

// The height limit along a midline through three tool centres (z 3, 5, 9): interpolated on the
// first segment, the last segment's own start height on the last one, off beyond the ends.
TEST(ZoneHeightAt, InterpolatesTheCentreHeights) {
    auto curve = make_cross_zone({{{-1, 0, 0}, {1, 0, 0}, {0, 0, 3}}, {{-1, 4, 0}, {1, 4, 0}, {0, 4, 5}},
                            {{-1, 8, 0}, {1, 8, 0}, {0, 8, 9}}});
    tw::pt2 mid_pts[3] = {{0, 0}, {0, 4}, {0, 8}};
    tw::pcurve_owner mid{tw::pcurve_new(mid_pts, 3, 'p')};
    const std::vector<int> indices{0, 1, 2};
    struct height_case {
        double u;
        int on;
        double z;
    };
    const height_case cases[] = {{0.0, 1, 3.0}, {1.0, 1, 3.5}, {3.0, 1, 4.5}, {6.0, 1, 5.0},
                                 {8.0, 1, 5.0}, {8.5, 0, 0.0}, {-1.0, 0, 0.0}};
    for (const height_case& c : cases) {
        double z = 0.0;
        EXPECT_EQ(tw::zone_height_at(curve.get(), mid.get(), c.u, indices, &z), c.on) << c.u;
        if (c.on == 1) { EXPECT_NEAR(z, c.z, 1e-12) << c.u; }
    }
    // Kept centres skip the points without flag.
    curve->flags[1] = 0;
    std::vector<tw::pt2> kept;
    std::vector<int> kept_index;
    EXPECT_EQ(tw::zone_kept_centres(curve.get(), &kept, &kept_index), 2);
    EXPECT_EQ(kept_index, (std::vector<int>{0, 2}));
    EXPECT_EQ(kept[1].y, 8.0);
}

struct outside_case {
    const char* name;
    tw::vec3 p;
    int mark;
    bool pending;
};

class CrossMarkOutside : public ::testing::TestWithParam<outside_case> {};

// Along the line from (0, 0) to (4, 0): points projecting before its start or past its end,
// and points without mark 1, become pending; the distance beside the line does not count.
TEST_P(CrossMarkOutside, PendingOutsideTheLine) {
    const outside_case& c = GetParam();
    tw::plist_owner path = cross_path_of({c.p}, {c.mark});
    const tw::pt2 line[2] = {{0, 0}, {4, 0}};
    EXPECT_EQ(tw::cross_mark_outside(path.get(), line), 1);
    EXPECT_EQ(tw::plist_type(path.get(), 0) == tw::pt_type::pending, c.pending);
    // A line of length 0 marks nothing.
    tw::plist_owner again = cross_path_of({c.p}, {c.mark});
    const tw::pt2 dot[2] = {{1, 1}, {1, 1}};
    EXPECT_EQ(tw::cross_mark_outside(again.get(), dot), 1);
    EXPECT_EQ(tw::plist_type(again.get(), 0), tw::pt_type::regular);
}

INSTANTIATE_TEST_SUITE_P(Table, CrossMarkOutside,
                         ::testing::Values(outside_case{"Inside", {2, 0, 5}, 1, false},
                                           outside_case{"InsideFarBeside", {2, 7, 5}, 1, false},
                                           outside_case{"AtStart", {0, 0, 5}, 1, false},
                                           outside_case{"AtEnd", {4, 0, 5}, 1, false},
                                           outside_case{"BeforeStart", {-0.01, 0, 5}, 1, true},
                                           outside_case{"PastEnd", {4.01, 0, 5}, 1, true},
                                           outside_case{"NoContact", {2, 0, 5}, 0, true}),
                         [](const ::testing::TestParamInfo<outside_case>& i) { return std::string(i.param.name); });

// The direction gate asks for a point between two contacted stations when exactly one contact
// lies on the line; the height gate when exactly one station is low. Off gates ask nothing
// beyond the default test. Straight, level stations keep the default test quiet.
TEST(CrossGates, InsertionTests) {
    const tw::tool_shape ball = testkit::ball_tool(2.0);
    const std::vector<tw::vec3> pts{{0, 0, 5}, {1, 0, 5}, {2, 0, 5}, {3, 0, 5}};
    // Contacts at x -0.5, 0.5, 1.5, 2.5: the line (0..2) holds the middle two.
    const std::vector<tw::vec3> contacts{{-0.5, 0, 4}, {0.5, 0, 4}, {1.5, 0, 4}, {2.5, 0, 4}};
    tw::plist_owner path = cross_path_of(pts, {1, 1, 1, 1}, contacts);
    auto dir = [&](int i, int j) { return tw::cross_refine_direction(path.get(), &ball, 1.0, i, j, j + 1, 5.0); };
    tw::cross_direction_gate_set(1, {1, 0}, {0, 0}, 2.0);
    EXPECT_EQ(dir(0, 1), 1);
    EXPECT_EQ(dir(1, 2), 0);
    EXPECT_EQ(dir(2, 3), 1);
    path->marks[3] = 0;
    EXPECT_EQ(dir(2, 3), 0);
    path->marks[3] = 1;
    tw::cross_direction_gate_set(0, {0, 0}, {0, 0}, 0.0);
    EXPECT_EQ(dir(0, 1), 0);
    EXPECT_EQ(dir(2, 3), 0);

    // A straight climb (the default test stays quiet): z 5, 5.2, 5.4, 5.6.
    tw::plist_owner heights = cross_path_of({{0, 0, 5}, {1, 0, 5.2}, {2, 0, 5.4}, {3, 0, 5.6}}, {1, 1, 1, 1});
    auto high = [&](int i, int j) { return tw::cross_refine_height(heights.get(), &ball, 1.0, i, j, j + 1, 5.0); };
    tw::cross_height_gate_set(1, 5.3);
    EXPECT_EQ(high(1, 2), 1);
    EXPECT_EQ(high(0, 1), 0);
    EXPECT_EQ(high(2, 3), 0);
    // Low means at or below the limit - 1e-5: z 5.2 is not low under 5.2 + 0.5e-5.
    tw::cross_height_gate_set(1, 5.2 + 0.5e-5);
    EXPECT_EQ(high(0, 1), 1);
    EXPECT_EQ(high(1, 2), 0);
    tw::cross_height_gate_set(0, 5.2);
    EXPECT_EQ(high(1, 2), 0);
}

// With the height gate on, marked points above the limit become pending and unmarked points
// breaks; with it off nothing changes.
TEST(CrossGates, MarkHigh) {
    tw::plist_owner path = cross_path_of({{0, 0, 4}, {1, 0, 6}, {2, 0, 4}, {3, 0, 6}}, {1, 1, 0, 0});
    tw::cross_height_gate_set(0, 5.0);
    EXPECT_EQ(tw::cross_mark_high(path.get()), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tw::plist_type(path.get(), i), tw::pt_type::regular) << i;
    tw::cross_height_gate_set(1, 5.0);
    EXPECT_EQ(tw::cross_mark_high(path.get()), 1);
    tw::cross_height_gate_set(0, 0.0);
    EXPECT_EQ(tw::plist_type(path.get(), 0), tw::pt_type::regular);
    EXPECT_EQ(tw::plist_type(path.get(), 1), tw::pt_type::pending);
    EXPECT_EQ(tw::plist_type(path.get(), 2), tw::pt_type::break_point);
    EXPECT_EQ(tw::plist_type(path.get(), 3), tw::pt_type::break_point);
}

// No memory: the cross line of *METHOD 6 and the local boundary of *METHOD 4 give -3 with
// their messages.
TEST(ZoneCrossStrategies, NoMemoryGivesMinusThree) {
    auto zone = straight_zone({0, 2, 4, 6});
    tw::plist_owner work{tw::plist_new(100, 1)};
    tw::link_params lp{};
    tw::model m{};
    (void)tw::model_init(&m, tw::model_kind_triangles);
    struct mem_case {
        int method;
        const char* message;
    };
    for (const mem_case& c : {mem_case{6, "1214,"}, mem_case{4, "1215,"}}) {
        testkit::message_sink sink;
        tw::alloc_fault_arm(1, 1000000);
        const int r = c.method == 6 ? tw::zone_cross_contact(zone.get(), work.get(), &lp, &m)
                                    : tw::zone_cross_spline(zone.get(), work.get(), &lp, &m);
        tw::alloc_fault_arm(0);
        EXPECT_EQ(r, -3) << c.method;
        bool sent = false;
        for (const std::string& l : sink.lines()) sent = sent || l.rfind(c.message, 0) == 0;
        EXPECT_TRUE(sent) << c.method;
        EXPECT_EQ(m.guide, nullptr);
    }
}

}  // namespace

// The midline of refined paths goes through the cutter's corners. Corners that crowd within a
// few ten-thousandths of one place (a zone ending in an inner corner of terraces) make a
// spline that turns back at once and has no direction at its start; thinned as the midpoints
// are, the first and the last stay and the spline has one.
TEST(ZoneThinCentres, CrowdedCornersLeaveAMidlineWithADirection) {
    std::vector<tw::pt2> crowd = {
        {-80.257485047727499, -6.224759847620783},  {-80.257579218939711, -6.2248164313936627},
        {-80.257955903821767, -6.2250427664363261}, {-80.257641964293214, -6.2248541325722311},
        {-80.257829539510823, -6.2249684925218407}, {-80.257892981123632, -6.2250049586679692},
        {-80.257620680064932, -6.2250124526484321}, {-80.257957957589468, -6.2252163003019731},
        {-80.341945238550011, -6.0776255137844419}};
    auto start_direction = [](const std::vector<tw::pt2>& p) {
        tw::spline2d* s = tw::spline_build(p.data(), static_cast<int>(p.size()));
        tw::pt2 at{}, tangent{};
        const int r = s != nullptr ? tw::spline_current_eval(0.0, &at, &tangent) : -1;
        tw::spline_free(s);
        return r == 1;
    };
    EXPECT_FALSE(start_direction(crowd));
    std::vector<int> index = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    tw::zone_thin_centres(&crowd, &index);
    ASSERT_EQ(crowd.size(), 2U);
    EXPECT_EQ(index, (std::vector<int>{0, 8}));
    EXPECT_TRUE(start_direction(crowd));

    std::vector<tw::pt2> line = {{0, 0}, {0.5, 0}, {1.2, 0}, {2.0, 0}, {2.4, 0}, {3.0, 0}};
    std::vector<int> at = {0, 1, 2, 3, 4, 5};
    tw::zone_thin_centres(&line, &at);
    EXPECT_EQ(at, (std::vector<int>{0, 2, 4, 5}));
}

// Refined paths have no boundary: past the part's edge a miss rests on the floor far below the
// part. Points whose tool reaches below the model's lowest z (more than its smallest step)
// touch nothing of it and break; a tool resting on the lowest face stays, for every cutter.
TEST(CrossGates, PointsOffTheModelBreak) {
    struct tool_case {
        const char* name;
        tw::tool_shape tool;
        double tip;  // tip below the path height
    };
    const tool_case tools[] = {
        {"ball", testkit::ball_tool(2.0), 2.0},
        {"torus", testkit::make_tool(tw::tool_type_torus, 2.0, 0.5), 0.5},
        {"flat", testkit::make_tool(tw::tool_type_flat, 2.0, 0.0), 0.0},
    };
    for (const tool_case& c : tools) {
        SCOPED_TRACE(c.name);
        tw::model m{};
        tw::tool_shape t = c.tool;
        m.tool = &t;
        m.box_min = {-10.0, -10.0, 3.0};
        m.box_max = {10.0, 10.0, 9.0};
        m.step_min = 0.01;
        // Tips: on the lowest face, within the step below it, below it, far down on the floor.
        tw::plist_owner path = cross_path_of({{0, 0, 3.0 + c.tip}, {1, 0, 2.995 + c.tip}, {2, 0, 2.9 + c.tip},
                                              {3, 0, -9999.0 + c.tip}, {4, 0, 5.0 + c.tip}},
                                             {1, 1, 1, 1, 1});
        EXPECT_EQ(tw::cross_break_off_model(path.get(), &m), 2);
        const tw::pt_type want[] = {tw::pt_type::regular, tw::pt_type::regular, tw::pt_type::break_point,
                                    tw::pt_type::break_point, tw::pt_type::regular};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(tw::plist_type(path.get(), i), want[i]) << i;
    }
    EXPECT_EQ(tw::cross_break_off_model(nullptr, nullptr), 0);
}
