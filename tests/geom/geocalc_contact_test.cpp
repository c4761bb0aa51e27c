// First contact of a moving cutter: ball and torus against an inclined triangle with a known
// contact, the order of equal contacts, the path end and start rules, the height filter,
// contour and boundary crossings, obstacles, the circle against a contour corner;
// also the offset ellipse, the torus and segment contact and the triangle below a level.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "geom/offs3d_ref.h"
#include "cycle/base/error.h"
#include "geom/geocalc_contact.h"
#include "testkit/geom_kit.h"
#include "geom/kont2d.h"
#include "geom/tlist.h"
#include "geom/trilist.h"

namespace tarnwick {
namespace {

using testkit::expect_vec;

trilist_owner triangles(const std::vector<tri3>& ts) {
    trilist_owner l(trilist_new(2));
    for (const tri3& t : ts) EXPECT_GE(trilist_append(l.get(), t), 0);
    return l;
}

// The outputs of one path function.
struct hit {
    int result = -99;
    seg3 path{};
    vec3 contact{9, 9, 9};
    std::int32_t index = -9;
    std::int32_t kase = -9;
};

hit ball(const trilist* t, const kont2d_contour* k, double r, const seg2& p, double h) {
    hit o;
    o.result = geocalc_ball_path_triangles(t, k, r, p, h, &o.path, &o.contact, &o.index, &o.kase);
    return o;
}

// The plane z = y, facing -y: a ball at height 0 moving along +y meets it at y = -sqrt 2.
const tri3 contact_slope{{{-10, -10, -10}, {10, -10, -10}, {0, 10, 10}}};
const double rt2 = std::sqrt(2.0);

TEST(GeocalcPath, BallMeetsAnInclinedFace) {
    const trilist_owner t = triangles({contact_slope});
    const hit o = ball(t.get(), nullptr, 1.0, seg2{0, -10, 0, 10}, 0.0);
    ASSERT_EQ(o.result, geocalc_contact);
    EXPECT_EQ(o.kase, geocalc_case_face);
    EXPECT_EQ(o.index, 0);
    EXPECT_NEAR(o.path.y2, -rt2, 1e-12);
    EXPECT_DOUBLE_EQ(o.path.z2, 0);
    EXPECT_DOUBLE_EQ(o.path.y1, -10);
    expect_vec(o.contact, {0, -rt2 / 2, -rt2 / 2}, 1e-12);
}

TEST(GeocalcPath, TorusMeetsAnInclinedFace) {
    const trilist_owner t = triangles({contact_slope});
    hit o;
    o.result = geocalc_torus_path_triangles(t.get(), nullptr, 1.0, 0.5, seg2{0, -10, 0, 10}, 0.0, &o.path, &o.contact,
                                            &o.index, &o.kase);
    ASSERT_EQ(o.result, geocalc_contact);
    EXPECT_EQ(o.kase, geocalc_case_face);
    // The face moved by the corner radius meets the level at y = -0.5 sqrt 2; the ring (0.5)
    // touches it from there.
    EXPECT_NEAR(o.path.y2, -0.5 * rt2 - 0.5, 1e-12);
    EXPECT_NEAR(o.contact.y, o.contact.z, 1e-12);  // on the face
    // The tube centre nearest to the contact lies one corner radius from it.
    EXPECT_NEAR(std::hypot(o.contact.y - (o.path.y2 + 0.5), o.contact.z), 0.5, 1e-12);
}

TEST(GeocalcPath, EqualDistancesPreferFaceThenEdgeThenEarlierTriangles) {
    // A wall in y = 0 whose lower edge lies at the level: the face and that edge give the same
    // position; the face wins, and of two equal walls the first.
    const tri3 wall{{{-5, 0, 0}, {5, 0, 0}, {0, 0, 10}}};
    const trilist_owner walls = triangles({wall, wall});
    hit o = ball(walls.get(), nullptr, 1.0, seg2{0, -5, 0, 5}, 0.0);
    ASSERT_EQ(o.result, geocalc_contact);
    EXPECT_EQ(o.kase, geocalc_case_face);
    EXPECT_EQ(o.index, 0);
    EXPECT_NEAR(o.path.y2, -1, 1e-12);
    // A triangle standing in the path's vertical plane: no face; its upright edge and its
    // lower vertex give the same position, the edge wins.
    const trilist_owner fin = triangles({tri3{{{0, 0, 0}, {0, 0, 10}, {0, 5, 0}}}});
    o = ball(fin.get(), nullptr, 1.0, seg2{0, -5, 0, 5}, 0.0);
    ASSERT_EQ(o.result, geocalc_contact);
    EXPECT_EQ(o.kase, geocalc_case_edge);
    EXPECT_DOUBLE_EQ(o.path.y2, -1);
    expect_vec(o.contact, {0, 0, 0});
}

TEST(GeocalcPath, PathEndAndStartRules) {
    const trilist_owner fin = triangles({tri3{{{0, 0, 0}, {0, 0, 10}, {0, 5, 0}}}});
    // A contact exactly at the path's end is not taken; the path stays whole.
    hit o = ball(fin.get(), nullptr, 1.0, seg2{0, -5, 0, -1}, 0.0);
    EXPECT_EQ(o.result, geocalc_no_contact);
    EXPECT_DOUBLE_EQ(o.path.y2, -1);
    EXPECT_DOUBLE_EQ(o.contact.x, 9);  // not written
    // Behind the start: taken within 0.001, not beyond.
    o = ball(fin.get(), nullptr, 1.0, seg2{0, -0.9995, 0, 5}, 0.0);
    ASSERT_EQ(o.result, geocalc_contact);
    EXPECT_NEAR(o.path.y2, -1, 1e-12);
    EXPECT_EQ(ball(fin.get(), nullptr, 1.0, seg2{0, -0.998, 0, 0.5}, 0.0).result, geocalc_no_contact);
}

TEST(GeocalcPath, TriangleBelowTheBallIgnored) {
    const seg2 over{-5, 0.5, 5, 0.5};
    const trilist_owner low = triangles({tri3{{{-1, -1, -2}, {1, -1, -2}, {0, 1, -2}}}});
    EXPECT_EQ(ball(low.get(), nullptr, 1.0, over, 0.0).result, geocalc_no_contact);
    const trilist_owner high = triangles({tri3{{{-1, -1, -0.9}, {1, -1, -0.9}, {0, 1, -0.9}}}});
    EXPECT_EQ(ball(high.get(), nullptr, 1.0, over, 0.0).result, geocalc_contact);
    // Beside the path by more than the radius on either side.
    const trilist_owner aside = triangles({tri3{{{-1, 2, 0}, {1, 2, 0}, {0, 3, 0}}}});
    EXPECT_EQ(ball(aside.get(), nullptr, 1.0, over, 0.0).result, geocalc_no_contact);
}

TEST(GeocalcPath, ContourCrossings) {
    const trilist_owner far = triangles({tri3{{{100, 100, 0}, {101, 100, 0}, {100, 101, 0}}}});
    kont2d_owner box(kont2d_rectangle(pt2{-2, -2}, pt2{2, 2}));
    hit o = ball(far.get(), box.get(), 1.0, seg2{0, 0, 0, 5}, 0.0);
    ASSERT_EQ(o.result, geocalc_boundary);
    EXPECT_EQ(o.kase, geocalc_case_crossing);
    EXPECT_EQ(o.index, 2);
    EXPECT_DOUBLE_EQ(o.path.y2, 2);
    expect_vec(o.contact, {0, 2, 0});
    // A crossing at the start is ignored; without triangles nothing is looked at.
    EXPECT_EQ(ball(far.get(), box.get(), 1.0, seg2{0, 2, 0, 5}, 0.0).result, geocalc_no_contact);
    EXPECT_EQ(ball(nullptr, box.get(), 1.0, seg2{0, 0, 0, 5}, 0.0).result, geocalc_no_contact);
}

TEST(GeocalcPath, ModelBoundaryObstaclesAndExtras) {
    const trilist_owner t = triangles({contact_slope});
    kont2d_owner region(kont2d_rectangle(pt2{-5, -8}, pt2{5, 8}));
    kont2d_append_island(region.get(), kont2d_rectangle(pt2{-1, -6}, pt2{1, -5}));
    (void)kont2d_reverse(region->first_island);
    hit o;
    // The island's lower side (index 0 of the island) lies across the path before the face.
    o.result = geocalc_ball_path_model(t.get(), nullptr, region.get(), 1.0, seg2{0, -7, 0, 10}, 0.0, &o.path,
                                       &o.contact, &o.index, &o.kase);
    ASSERT_EQ(o.result, geocalc_boundary);
    EXPECT_EQ(o.kase, geocalc_case_crossing);
    EXPECT_DOUBLE_EQ(o.path.y2, -6);
    // From inside the material region the face is met first.
    o.result = geocalc_ball_path_model(t.get(), nullptr, region.get(), 1.0, seg2{0, -4, 0, 10}, 0.0, &o.path,
                                       &o.contact, &o.index, &o.kase);
    ASSERT_EQ(o.result, geocalc_contact);
    EXPECT_NEAR(o.path.y2, -rt2, 1e-12);
    // An option-A extra grows the ball for that triangle.
    offs3d_ref extra{&t->items[0], 0.5f};
    offs3d_option_a_set(&extra);
    o.result = geocalc_ball_path_model(t.get(), nullptr, nullptr, 1.0, seg2{0, -4, 0, 10}, 0.0, &o.path, &o.contact,
                                       &o.index, &o.kase);
    offs3d_option_a_set(nullptr);
    ASSERT_EQ(o.result, geocalc_contact);
    EXPECT_NEAR(o.path.y2, -1.5 * rt2, 1e-12);
    // An obstacle contour met by the tool circle before the face: case 4.
    kont2d_owner post(kont2d_rectangle(pt2{-0.2, -3}, pt2{0.2, -2.8}));
    o.result = geocalc_ball_path_model(t.get(), post.get(), nullptr, 1.0, seg2{0, -6, 0, 10}, 0.0, &o.path,
                                       &o.contact, &o.index, &o.kase);
    ASSERT_EQ(o.result, geocalc_contact);
    EXPECT_EQ(o.kase, geocalc_case_obstacle);
    EXPECT_NEAR(o.path.y2, -4, 1e-12);
    EXPECT_DOUBLE_EQ(o.contact.z, 0);
}

TEST(GeocalcPath, CircleAgainstAContourCorner) {
    kont2d_owner square(kont2d_rectangle(pt2{0, 0}, pt2{10, 10}));
    seg2 cut{};
    pt2 c{};
    std::int32_t index = -1, kase = -1;
    ASSERT_EQ(geocalc_circle_path_kont2d(square.get(), nullptr, nullptr, 1.0, seg2{-5, 10.5, 5, 10.5}, &cut, &c,
                                         &index, &kase),
              geocalc_contact);
    EXPECT_EQ(kase, geocalc_case_point);
    EXPECT_NEAR(cut.x2, -std::sqrt(0.75), 1e-12);
    EXPECT_DOUBLE_EQ(c.x, 0);
    EXPECT_DOUBLE_EQ(c.y, 10);
    EXPECT_EQ(index, 2);  // the end of the top side comes before the start of the left side
    // Straight at the left side: its interior.
    ASSERT_EQ(geocalc_circle_path_kont2d(square.get(), nullptr, nullptr, 1.0, seg2{-5, 4, 5, 4}, &cut, &c, &index,
                                         &kase),
              geocalc_contact);
    EXPECT_EQ(kase, geocalc_case_segment);
    EXPECT_EQ(index, 3);
    EXPECT_DOUBLE_EQ(cut.x2, -1);
    // Only the listed segments count.
    int_list* only_bottom = int_list_new(2);
    (void)int_list_push(only_bottom, 0);
    EXPECT_EQ(geocalc_circle_path_kont2d(square.get(), nullptr, only_bottom, 1.0, seg2{-5, 4, 5, 4}, &cut, &c, &index,
                                         &kase),
              geocalc_no_contact);
    (void)int_list_free(only_bottom);
    // A boundary crossed first, and a final position outside the boundary: 2.
    kont2d_owner frame(kont2d_rectangle(pt2{-3, -20}, pt2{20, 20}));
    EXPECT_EQ(geocalc_circle_path_kont2d(square.get(), frame.get(), nullptr, 1.0, seg2{-5, 4, 5, 4}, &cut, &c,
                                         &index, &kase),
              geocalc_boundary);
    EXPECT_DOUBLE_EQ(cut.x2, -3);
    kont2d_owner elsewhere(kont2d_rectangle(pt2{30, -20}, pt2{40, 20}));
    EXPECT_EQ(geocalc_circle_path_kont2d(square.get(), elsewhere.get(), nullptr, 1.0, seg2{-5, 4, 5, 4}, &cut, &c,
                                         &index, &kase),
              geocalc_boundary);
    EXPECT_DOUBLE_EQ(cut.x2, -1);
    EXPECT_EQ(geocalc_circle_path_kont2d(square.get(), nullptr, nullptr, 1.0, seg2{-5, 4, -5, 4}, &cut, &c, &index,
                                         &kase),
              geocalc_no_contact);
}

TEST(GeocalcEllipseOffset, SegmentAgainstTheOffsetCurve) {
    pt2 p[2]{};
    ASSERT_EQ(geocalc_seg_offset_ellipse(seg2{-5, 0, 5, 0}, ellipse2{0, 0, 1, 1, 0}, 1, p), 2);
    EXPECT_NEAR(std::fabs(p[0].x), 2, 1e-12);
    EXPECT_NEAR(p[0].x, -p[1].x, 1e-12);
    EXPECT_NEAR(p[1].y, 0, 1e-12);
    // Tangent to the offset curve of a turned, moved ellipse; beside it; degenerate.
    const ellipse2 e{3, -1, 2, 1, geom2d_pi / 2};
    ASSERT_EQ(geocalc_seg_offset_ellipse(seg2{-5, 1.5, 10, 1.5}, e, 0.5, p), 1);  // top of a 2 + 0.5 axis
    EXPECT_NEAR(p[0].x, 3, 1e-6);
    EXPECT_NEAR(p[0].y, 1.5, 1e-12);
    EXPECT_EQ(geocalc_seg_offset_ellipse(seg2{-5, 2, 10, 2}, e, 0.5, p), 0);
    EXPECT_EQ(geocalc_seg_offset_ellipse(seg2{1, 1, 1, 1}, e, 0.5, p), geocalc_err_edge);
    EXPECT_EQ(geocalc_seg_offset_ellipse(seg2{-5, 0, 5, 0}, ellipse2{0, 0, 0, 1, 0}, 1, p), 0);
    // Every point found lies at the offset distance from the ellipse (its nearest point).
    ASSERT_EQ(geocalc_seg_offset_ellipse(seg2{-5, -3, 10, 1}, e, 0.5, p), 2);
    for (const pt2 q : p) {
        pt2 n{};
        ASSERT_EQ(geocalc_ellipse_nearest(q, e, &n), 1);
        EXPECT_NEAR(std::hypot(q.x - n.x, q.y - n.y), 0.5, 1e-9);
    }
}

TEST(GeocalcTorusSegment, TangentLineAndNoContact) {
    vec3 f{};
    // A level line touching the torus (ring 1, tube 0.5) from outside at height 0.3.
    ASSERT_EQ(geocalc_torus_seg3_contact(vec3{0, 0, 0}, 1.0, 0.5, seg3{-5, 1.4, 0.3, 5, 1.4, 0.3}, &f), 1);
    expect_vec(f, {0, 1.4, 0.3}, 1e-9);
    // A steep line through the ring's hole: the quartic's slope keeps its sign over the segment.
    (void)error_reset();
    const int r = geocalc_torus_seg3_contact(vec3{0, 0, 0}, 1.0, 0.5, seg3{0.1, 0, 5, 0.1, 0, 4}, &f);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(error_last_code(), 0);
    EXPECT_STREQ(error_last_source(), geocalc_source);
}

struct below_case {
    std::string name;
    double h, depth;
    int result;
};

void PrintTo(const below_case& c, std::ostream* os) { *os << c.name; }

class GeocalcBelowLevel : public testing::TestWithParam<below_case> {};

TEST_P(GeocalcBelowLevel, Rows) {
    const below_case& c = GetParam();
    const tri3 t{{{0, 0, 0}, {2, 0, 1}, {0, 2, 2}}};
    tri3 a{}, b{};
    ASSERT_EQ(geocalc_tri_below_level(t, c.h, c.depth, &a, &b), c.result);
    const double area = tri3_area(&t);
    const double lowest_top = c.h + geocalc_below_slack;
    double got = 0;
    for (int k = 0; k < c.result; ++k) {
        const tri3& x = k == 0 ? a : b;
        for (const vec3& v : x.v) EXPECT_LE(v.z, lowest_top);
        got += tri3_area(&x);
    }
    if (c.result == 1 && c.h >= 2) {
        EXPECT_NEAR(got, area, 1e-12);
    }
    if (c.result == 2) {
        EXPECT_LT(got, area);
    }
}

INSTANTIATE_TEST_SUITE_P(Geocalc, GeocalcBelowLevel,
                         testing::Values(below_case{"TwoBelowTheMiddle", 1.5, 10, 2},
                                         below_case{"WholeJustAboveTheTop", 2.00005, 10, 1},
                                         below_case{"AtTheMiddleVertex", 1.0, 10, 1},
                                         below_case{"BelowTheMiddle", 0.5, 10, 1},
                                         below_case{"WhollyAbove", -0.5, 10, 0},
                                         below_case{"DeeperThanTheDepth", 5, 2, 0}),
                         [](const testing::TestParamInfo<below_case>& i) { return i.param.name; });

TEST(GeocalcBelowLevel, PiecesAtTheLevel) {
    const tri3 t{{{0, 0, 0}, {2, 0, 1}, {0, 2, 2}}};
    tri3 a{}, b{};
    ASSERT_EQ(geocalc_tri_below_level(t, 1.5, 10, &a, &b), 2);
    // The cut points on A C and A B lie at the level exactly.
    EXPECT_DOUBLE_EQ(a.v[0].z, 1.5);
    EXPECT_DOUBLE_EQ(a.v[1].z, 1.5);
    expect_vec(a.v[0], {0, 1.5, 1.5}, 1e-12);
    expect_vec(a.v[1], {1, 1, 1.5}, 1e-12);
    // A level at the lowest vertex with the middle one above: the point triangle.
    const tri3 up{{{0, 0, 0}, {2, 0, 1}, {0, 2, 2}}};
    ASSERT_EQ(geocalc_tri_below_level(up, 0.0, 10, &a, &b), 1);
    expect_vec(a.v[0], {0, 0, 0});
    expect_vec(a.v[2], {0, 0, 0});
}

}  // namespace
}  // namespace tarnwick
