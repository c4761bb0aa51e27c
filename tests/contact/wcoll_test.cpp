// Collision trees: node room, the paired build's structure, placed trees against each other
// (with a brute-force oracle over all triangle pairs, and the median-split build as a second
// tree), the separating-axis triangle test against an independent edge-piercing test, and the
// move tests against corners, edges and models.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <random>
#include <vector>

#include "contact/wcoll.h"
#include "cycle/base/alloc_fault.h"
#include "cycle/base/error.h"
#include "geom/model.h"
#include "geom/tlist.h"
#include "geom/trilist.h"
#include "testkit/unit_scales.h"

namespace tarnwick {
namespace {

// The nine floats are stored corner by corner, x, y and z together, which is the layout placed()
// relies on when it reads c[3 * k] onwards.
ftri3 ftri(float ax, float ay, float az, float bx, float by, float bz, float cx, float cy, float cz) {
    return ftri3{{ax, ay, az, bx, by, bz, cx, cy, cz}};
}

using ftrilist_owner = owner<ftrilist, ftrilist_free>;

// Builds a list with room for exactly these triangles, in the given order, so a triangle's index
// in the vector is also its index in the list and in the pairs a query reports. The caller owns
// the result, and it must outlive its use by the tests. A refused append marks the test as failed
// but does not stop it.
ftrilist_owner list_of(const std::vector<ftri3>& tris) {
    ftrilist_owner list(ftrilist_new(static_cast<std::int32_t>(tris.size())));
    for (const ftri3& t : tris) EXPECT_GE(ftrilist_append(list.get(), t), 0);
    return list;
}

// Each level has half the nodes of the one below, rounded up, until one is left. Five triangles
// need 5 + 3 + 2 + 1 = 11 nodes, and nine need 9 + 5 + 3 + 2 + 1 = 20.
TEST(WcollTree, NodeRoomIsTheSumOfTheHalvings) {
    const std::int64_t cases[][2] = {{1, 1}, {2, 3}, {3, 6}, {4, 7}, {5, 11}, {8, 15}, {9, 20}};
    for (const auto& c : cases) EXPECT_EQ(wcoll_node_room(c[0]), c[1]) << c[0];
}

TEST(WcollTree, OneTriangleIsALeafRoot) {
    auto list = list_of({ftri(0, 0, 0, 1, 0, 0, 0, 1, 0)});
    wcoll_owner t(wcoll_build(list.get()));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->node_count, 1);
    EXPECT_EQ(t->root, &t->nodes[0]);
    EXPECT_EQ(t->root->first, nullptr);
    EXPECT_EQ(t->root->second, nullptr);
    // The box holds the three minima first and then the three maxima, so index 3 is the largest x,
    // here 1.
    EXPECT_EQ(t->root->box[3], 1.0f);
    EXPECT_EQ(t->boxes_current, 1);
    EXPECT_EQ(wcoll_build(nullptr), nullptr);
    // Nothing is appended, so a list that exists but holds no triangles must be refused just as a
    // null list is.
    ftrilist_owner empty(ftrilist_new(3));
    EXPECT_EQ(wcoll_build(empty.get()), nullptr);
}

TEST(WcollTree, NoMemoryIsReportedAndLeavesNothing) {
    auto list = list_of({ftri(0, 0, 0, 1, 0, 0, 0, 1, 0), ftri(5, 0, 0, 6, 0, 0, 5, 1, 0)});
    // The armed number picks which allocation fails, so the two rounds cover two separate
    // allocations inside the build. Either failure must give null along with the error code and
    // source.
    for (int first = 1; first <= 2; ++first) {
        alloc_fault_arm(first);
        EXPECT_EQ(wcoll_build(list.get()), nullptr) << first;
        // Disarmed right after the call, so that the later checks and the next build do not run
        // into the fault.
        alloc_fault_arm(0);
        EXPECT_EQ(error_last_code(), -1) << first;
        EXPECT_STREQ(error_last_source(), wcoll_source) << first;
    }
    wcoll_owner t(wcoll_build(list.get()));
    ASSERT_TRUE(t);
    // The median-split build allocates memory of its own, even on a finished tree. It reports
    // failure as -1, where success is 1.
    alloc_fault_arm(1);
    EXPECT_EQ(aabb_tree_build(t.get()), -1);
    alloc_fault_arm(0);
}

// The leaves take the first slots in list order, and each later level follows the one below it.
// Nodes 0 and 1 pair up under node 3, the leftover node 2 becomes the only child of node 4, and
// node 5 joins 3 and 4 as the root. A walk over this tree must therefore accept an inner node
// whose second child is null.
TEST(WcollTree, ThreeTrianglesPairBottomUp) {
    auto list = list_of({ftri(0, 0, 0, 1, 0, 0, 0, 1, 0), ftri(5, 0, 0, 6, 0, 0, 5, 1, 0),
                         ftri(0, 5, 2, 1, 5, 2, 0, 6, 3)});
    wcoll_owner t(wcoll_build(list.get()));
    ASSERT_TRUE(t);
    ASSERT_EQ(t->node_count, 6);
    const wcoll_node* n = t->nodes;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(n[i].tri, i);
        EXPECT_EQ(n[i].first, nullptr);
    }
    EXPECT_EQ(n[3].first, &n[0]);
    EXPECT_EQ(n[3].second, &n[1]);
    EXPECT_EQ(n[4].first, &n[2]);
    EXPECT_EQ(n[4].second, nullptr);
    EXPECT_EQ(t->root, &n[5]);
    EXPECT_EQ(n[5].first, &n[3]);
    EXPECT_EQ(n[5].second, &n[4]);
    // The root box covers everything.
    EXPECT_EQ(t->root->box[0], 0.0f);
    // The largest x, 6, comes from the second triangle and the largest z, 3, from the third, so
    // the root has to merge boxes from both of its children.
    EXPECT_EQ(t->root->box[3], 6.0f);
    EXPECT_EQ(t->root->box[5], 3.0f);
}

// Gives the triangle in double precision as the tree should see it: each corner is rotated about
// the origin first and moved afterwards, so the position itself is not rotated.
tri3 placed(const ftri3& f, const mat4& rot, const vec3& at) {
    tri3 t{};
    for (int k = 0; k < 3; ++k) {
        const vec3 p{f.c[3 * k], f.c[3 * k + 1], f.c[3 * k + 2]};
        vec3 q{};
        (void)mat4_apply(&p, &rot, &q);
        // The tree keeps its position in floats.
        const auto fl = [](double v) { return static_cast<double>(static_cast<float>(v)); };
        t.v[k] = vec3{q.x + fl(at.x), q.y + fl(at.y), q.z + fl(at.z)};
    }
    return t;
}

// Any pair of placed triangles intersecting: the oracle of the tree search.
int brute_collide(const ftrilist* a, const mat4& rot, const vec3& at, const ftrilist* b) {
    // Only the first list is placed. The second stays where it was built, so a test using this
    // oracle must leave the second tree unmoved and unrotated.
    mat4 identity{};
    (void)mat4_identity(&identity);
    for (int i = 0; i < a->count; ++i)
        for (int j = 0; j < b->count; ++j)
            if (tri_tri_intersect(placed(a->items[i], rot, at), placed(b->items[j], identity, vec3{0, 0, 0})) != 0)
                return 1;
    return 0;
}

// The first corner falls in a cube reaching spread either way from the origin, and the other two
// lie within size of it on each axis. The offsets are drawn inside an argument list, whose
// evaluation order the language leaves open, so no test should depend on the exact triangles a
// seed gives.
std::vector<ftri3> random_tris(std::mt19937& rng, int n, float spread, float size) {
    std::uniform_real_distribution<float> pos(-spread, spread), off(-size, size);
    std::vector<ftri3> out;
    for (int i = 0; i < n; ++i) {
        const float x = pos(rng), y = pos(rng), z = pos(rng);
        out.push_back(ftri(x, y, z, x + off(rng), y + off(rng), z + off(rng), x + off(rng), y + off(rng), z + off(rng)));
    }
    return out;
}

TEST(WcollCollide, MovedApartAndBack) {
    std::mt19937 rng(7);
    auto list = list_of(random_tris(rng, 20, 5, 2));
    wcoll_owner a(wcoll_build(list.get()));
    wcoll_owner b(wcoll_build(list.get()));
    ASSERT_TRUE(a && b);
    // Coordinates reach at most 5 + 2 = 7 from the origin, so a shift of 1000 leaves a wide gap
    // between the trees.
    wcoll_set_translation(a.get(), 1000, 0, 0);
    EXPECT_EQ(wcoll_collide(a.get(), b.get(), 0, nullptr), 0);
    wcoll_set_translation(a.get(), 0, 0, 0);
    EXPECT_EQ(wcoll_collide(a.get(), b.get(), 0, nullptr), 1);

    owner<counted_array, counted_array_free> pairs(pair_list_new(100));
    EXPECT_EQ(wcoll_collide(a.get(), b.get(), 0, pairs.get()), 1);
    EXPECT_EQ(pairs->count, 1) << "without collect-all the search stops at the first pair";
    (void)counted_array_clear(pairs.get());
    // The list was emptied first, so the count below covers this search alone and not the single
    // pair from the one before.
    EXPECT_EQ(wcoll_collide(a.get(), b.get(), 1, pairs.get()), 1);
    // Every triangle meets itself at least.
    EXPECT_GE(pairs->count, 20);
    // Pair i takes two integers, the triangle of the first tree at 2 * i and that of the second at
    // 2 * i + 1. The loop confirms that each reported pair really intersects; it does not look for
    // pairs the search left out.
    const auto* items = static_cast<const std::int32_t*>(pairs->items);
    for (int i = 0; i < pairs->count; ++i)
        EXPECT_EQ(tri_tri_intersect(placed(list->items[items[2 * i]], a->rotation, vec3{0, 0, 0}),
                                    placed(list->items[items[2 * i + 1]], b->rotation, vec3{0, 0, 0})),
                  1);
}

TEST(WcollCollide, TreesAgreeWithAllPairsUnderRotationAndBothBuilds) {
    std::mt19937 rng(11);
    auto mesh_a = list_of(random_tris(rng, 40, 6, 1.5f));
    auto mesh_b = list_of(random_tris(rng, 60, 8, 1.5f));
    wcoll_owner a(wcoll_build(mesh_a.get()));
    wcoll_owner b(wcoll_build(mesh_b.get()));
    wcoll_owner a2(wcoll_build(mesh_a.get()));
    wcoll_owner b2(wcoll_build(mesh_b.get()));
    ASSERT_TRUE(a && b && a2 && b2);
    ASSERT_EQ(aabb_tree_build(a2.get()), 1);
    ASSERT_EQ(aabb_tree_build(b2.get()), 1);
    // With two children under every inner node, 40 leaves need 39 inner nodes, 79 in all. The
    // paired build would have 40 + 20 + 10 + 5 + 3 + 2 + 1 = 81, so this also shows that the
    // structure was replaced.
    EXPECT_EQ(a2->node_count, 2 * 40 - 1);
    std::uniform_real_distribution<double> move(-12, 12), angle(0, 6.283);
    int hits = 0, misses = 0;
    for (int k = 0; k < 60; ++k) {
        mat4 rot{};
        (void)mat4_rotation(k % 3, angle(rng), &rot);
        const vec3 at{move(rng), move(rng), move(rng)};
        // Both trees of the first mesh get the same placement, while b and b2 stay put as
        // brute_collide assumes.
        for (wcoll_tree* t : {a.get(), a2.get()}) {
            wcoll_set_rotation(t, rot);
            // The boxes are refitted once the new rotation is set. The translation comes after the
            // refit, and the answer must still follow it, as in MovedApartAndBack, where no refit
            // is called at all.
            wcoll_refit(t);
            wcoll_set_translation(t, at.x, at.y, at.z);
        }
        const int expected = brute_collide(mesh_a.get(), rot, at, mesh_b.get());
        EXPECT_EQ(wcoll_collide(a.get(), b.get(), 0, nullptr), expected) << k;
        EXPECT_EQ(wcoll_collide(a2.get(), b2.get(), 0, nullptr), expected) << k;
        (expected != 0 ? hits : misses)++;
    }
    // Guards the comparison itself: if nearly all placements hit or nearly all missed, agreement
    // with the oracle would prove little.
    EXPECT_GT(hits, 5);
    EXPECT_GT(misses, 5);
}

// Independent test: two triangles in general position intersect exactly when an edge of one
// pierces the other. Sets *near when a case lies too close to a boundary to judge.
int pierces(const vec3& p, const vec3& q, const tri3& t, bool* near) {
    const double eps = 1e-7;
    const vec3 e1{t.v[1].x - t.v[0].x, t.v[1].y - t.v[0].y, t.v[1].z - t.v[0].z};
    const vec3 e2{t.v[2].x - t.v[0].x, t.v[2].y - t.v[0].y, t.v[2].z - t.v[0].z};
    // The normal is the cross product of two edges. Its length nl is divided out below, so side()
    // gives a true signed distance and eps is a length.
    const vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    const double nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    const auto side = [&](const vec3& x) {
        return ((x.x - t.v[0].x) * n.x + (x.y - t.v[0].y) * n.y + (x.z - t.v[0].z) * n.z) / nl;
    };
    const double dp = side(p), dq = side(q);
    // An end this close to the plane could fall on either side through rounding. The 0 returned
    // here is no verdict; the caller must look at near first.
    if (std::fabs(dp) < eps || std::fabs(dq) < eps) {
        *near = true;
        return 0;
    }
    if ((dp > 0) == (dq > 0)) return 0;
    // The distances have opposite signs here, so the divisor cannot be zero. With dp = 1 and dq =
    // -3, s is 0.25, a quarter of the way from p to q.
    const double s = dp / (dp - dq);
    const vec3 x{p.x + s * (q.x - p.x), p.y + s * (q.y - p.y), p.z + s * (q.z - p.z)};
    double bary[3];
    // Weight k belongs to corner k and is measured from the edge opposite it: 1 at the corner, 0
    // on that edge and negative beyond it. The point lies inside when all three are positive.
    for (int k = 0; k < 3; ++k) {
        const vec3& a = t.v[(k + 1) % 3];
        const vec3& b = t.v[(k + 2) % 3];
        const vec3 u{b.x - a.x, b.y - a.y, b.z - a.z};
        const vec3 w{x.x - a.x, x.y - a.y, x.z - a.z};
        const vec3 c{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
        bary[k] = (c.x * n.x + c.y * n.y + c.z * n.z) / (nl * nl);
    }
    // Any weight near zero marks the case as undecided, even if another weight already puts the
    // point clearly outside. That drops a few cases too many but never judges a doubtful one.
    for (double b : bary)
        if (std::fabs(b) < 1e-7) *near = true;
    return bary[0] > 0 && bary[1] > 0 && bary[2] > 0 ? 1 : 0;
}

TEST(TriTriIntersect, AgreesWithEdgePiercingOnRandomPairs) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    int compared = 0, intersecting = 0;
    for (int k = 0; k < 20000; ++k) {
        tri3 a{}, b{};
        for (auto& v : a.v) v = vec3{u(rng), u(rng), u(rng)};
        for (auto& v : b.v) v = vec3{u(rng) + 0.5, u(rng), u(rng)};
        bool near = false;
        int expected = 0;
        // Either triangle may be the one whose edge pierces the other, so all six edges are tried.
        // The flag near is only ever set, so one doubtful edge discards the whole pair.
        for (int e = 0; e < 3; ++e) {
            expected |= pierces(a.v[e], a.v[(e + 1) % 3], b, &near);
            expected |= pierces(b.v[e], b.v[(e + 1) % 3], a, &near);
        }
        if (near) continue;
        ++compared;
        intersecting += expected;
        ASSERT_EQ(tri_tri_intersect(a, b), expected) << k;
        ASSERT_EQ(tri_tri_intersect(b, a), expected) << k;
    }
    // Keeps the skip above from hollowing out the test: fewer than 1000 of the 20000 pairs may be
    // dropped, and enough of the rest must intersect.
    EXPECT_GT(compared, 19000);
    EXPECT_GT(intersecting, 1000);
}

struct tri_case {
    const char* name;
    tri3 a, b;
    int expected;
};

TEST(TriTriIntersect, TouchingCoplanarAndDegenerate) {
    // Touching counts as intersecting, but only between triangles that have an area. The point
    // triangle lies within the other's face and the two segments cross at (0.5, 0.5, 0), yet both
    // rows expect 0.
    const tri_case cases[] = {
        {"coplanar_shared_edge", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {{{1, 0, 0}, {0, 1, 0}, {1, 1, 0}}}, 1},
        {"coplanar_apart", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {{{2, 0, 0}, {3, 0, 0}, {2, 1, 0}}}, 0},
        {"coplanar_overlap", {{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}}, {{{0.5, 0.5, 0}, {3, 0.5, 0}, {0.5, 3, 0}}}, 1},
        {"corner_touches_face", {{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}}, {{{0.5, 0.5, 0}, {1, 1, 1}, {0, 1, 1}}}, 1},
        {"parallel_planes", {{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}}, {{{0, 0, 0.1}, {2, 0, 0.1}, {0, 2, 0.1}}}, 0},
        {"point_triangle", {{{0.2, 0.2, 0}, {0.2, 0.2, 0}, {0.2, 0.2, 0}}}, {{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}}, 0},
        {"two_segment_triangles",
         {{{0, 0, 0}, {1, 1, 0}, {1, 1, 0}}},
         {{{0, 1, 0}, {1, 0, 0}, {1, 0, 0}}},
         0},
    };
    for (const tri_case& c : cases) {
        EXPECT_EQ(tri_tri_intersect(c.a, c.b), c.expected) << c.name;
        EXPECT_EQ(tri_tri_intersect(c.b, c.a), c.expected) << c.name;
    }
}

// A triangle a thousandth of the other's size that pierces its face is a triangle, one whose
// corners lie a ten-millionth of that size apart is a point, and a triangle with two such corners
// is a segment: the same answers at every unit scale.
class TriTriIntersectScale : public ::testing::TestWithParam<double> {};

TEST_P(TriTriIntersectScale, DegenerateRelativeToThePair) {
    const double s = GetParam();
    // Scales every coordinate by s, so only a threshold relative to the triangles' size gives the
    // same answers at each scale. It must be given exactly three corners, as k indexes t.v
    // unchecked.
    auto at = [s](std::initializer_list<vec3> c) {
        tri3 t{};
        int k = 0;
        for (const vec3& v : c) t.v[k++] = vec3{v.x * s, v.y * s, v.z * s};
        return t;
    };
    const tri3 face = at({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
    const double e = 1e-7;
    const tri_case cases[] = {
        {"thousandth_triangle_through_the_face",
         at({{0.5, 0.5, -1e-3}, {0.5 + 1e-3, 0.5, 1e-3}, {0.5, 0.5 + 1e-3, 1e-3}}), face, 1},
        {"ten_millionth_triangle_on_the_face", at({{0.5, 0.5, 0}, {0.5 + e, 0.5, 0}, {0.5, 0.5 + e, 0}}), face, 0},
        {"segment_triangles", at({{0, 0, 0}, {1, 1, 0}, {1 + e, 1, 0}}), at({{0, 1, 0}, {1, 0, 0}, {1, e, 0}}), 0},
    };
    for (const tri_case& c : cases) {
        EXPECT_EQ(tri_tri_intersect(c.a, c.b), c.expected) << c.name;
        EXPECT_EQ(tri_tri_intersect(c.b, c.a), c.expected) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(UnitScales, TriTriIntersectScale, ::testing::Values(1e-3, 1.0, 1e3, 1.0 / 25.4),
                         testkit::unit_scale_name);

// A row for a move along x from 0 to 10 with clearance 1; end_x is where the move ends after the
// call, 10 when nothing shortens it.
struct vertex_case {
    const char* name;
    vec3 corner;
    int expected;
    double end_x;
};

TEST(SegmentHit, CornerWithClearance) {
    // The first corner is 0.5 aside, so the move comes within 1 of it at sqrt(1 - 0.25) = 0.866
    // before x = 5 and stops at about 4.134. For the last one, that point is 11.5 - 0.98 = 10.52,
    // beyond the end, so it is no hit.
    const vertex_case cases[] = {
        {"corner_above_the_move", {5, 0.5, 2}, 1, 5 - std::sqrt(0.75)},
        {"corner_below_both_ends", {5, 0.5, -2}, 0, 10},
        {"corner_too_far_aside", {5, 1.5, 2}, 0, 10},
        {"corner_behind_the_start", {-3, 0.5, 2}, 0, 10},
        {"corner_past_the_end", {11.5, 0.2, 2}, 0, 10},
    };
    for (const vertex_case& c : cases) {
        vec3 q{10, 0, 0};
        EXPECT_EQ(seg_vertex_hit(vec3{0, 0, 0}, &q, c.corner, 1.0), c.expected) << c.name;
        EXPECT_NEAR(q.x, c.end_x, 1e-12) << c.name;
        EXPECT_EQ(q.y, 0) << c.name;
    }
    // A corner lower than the move at the hit counts, but leaves the end where it was.
    vec3 q{10, 0, 10};
    // The move climbs one unit per unit of x. At the hit, x is about 4.134 and so is the height,
    // above the corner's 3, but the corner is still higher than the start of the move.
    EXPECT_EQ(seg_vertex_hit(vec3{0, 0, 0}, &q, vec3{5, 0.5, 3}, 1.0), 1);
    EXPECT_EQ(q.x, 10);
}

TEST(SegmentHit, EdgeCrossingTheMove) {
    vec3 q{10, 0, 0};
    // An edge across the move at x = 5, above it: the move stops r before the edge's line.
    EXPECT_EQ(seg_edge_hit(vec3{0, 0, 0}, &q, vec3{5, -3, 2}, vec3{5, 3, 2}, 1.0), 1);
    EXPECT_NEAR(q.x, 4, 1e-12);
    vec3 below{10, 0, 0};
    EXPECT_EQ(seg_edge_hit(vec3{0, 0, 0}, &below, vec3{5, -3, -2}, vec3{5, 3, -2}, 1.0), 0);
    // This edge is only 0.5 aside and above the move, yet gives 0: running parallel, it never
    // crosses the move's line, so there is no crossing to stop short of.
    vec3 parallel{10, 0, 0};
    EXPECT_EQ(seg_edge_hit(vec3{0, 0, 0}, &parallel, vec3{0, 0.5, 2}, vec3{10, 0.5, 2}, 1.0), 0);
}

TEST(SegmentHit, ModelCandidatesShortenTheMove) {
    using trilist_owner_t = owner<trilist, trilist_free>;
    trilist_owner_t tris(trilist_new(3));
    // Highest top first: a far corner, then a nearer one, then one below the move.
    const tri3 t[] = {{{{15, 0.5, 5}, {15, 8, 5}, {16, 8, 5}}},
                      {{{5, 0.5, 2}, {5, 8, 2}, {6, 8, 2}}},
                      {{{2, 0.2, -1}, {2, 8, -1}, {3, 8, -1}}}};
    std::vector<vec3> item_max, item_min;
    for (const tri3& x : t) {
        ASSERT_GE(trilist_append(tris.get(), x), 0);
        vec3 lo = x.v[0], hi = x.v[0];
        for (const vec3& v : x.v) {
            lo = vec3{std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = vec3{std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
        // Boxes are added in the same order as the triangles, so one index means the same triangle
        // in all three arrays.
        item_min.push_back(lo);
        item_max.push_back(hi);
    }
    model m{};
    (void)model_init(&m, model_kind_triangles);
    // The model is handed plain pointers into the list and vectors above, so these must stay alive
    // and unchanged in size while it is used.
    m.tris = tris.get();
    m.item_max = item_max.data();
    m.item_min = item_min.data();
    vec3 q{20, 0, 0};
    // The corner at x = 15 alone would stop the move near 14.13, but the one at x = 5 stops it at
    // about 4.134. The search must go on past the first hit and keep the shortest move.
    EXPECT_EQ(model_segment_hit(&m, vec3{0, 0, 0}, &q, 1.0), 1);
    EXPECT_NEAR(q.x, 5 - std::sqrt(0.75), 1e-12);
    // At y = -5 the nearest corner is more than 5 away, well outside the clearance, so the end
    // must come back untouched.
    vec3 clear{20, -5, 0};
    EXPECT_EQ(model_segment_hit(&m, vec3{0, -5, 0}, &clear, 1.0), 0);
    EXPECT_EQ(clear.x, 20);
    vec3 high{20, 0, 10};
    EXPECT_EQ(model_segment_hit(&m, vec3{0, 0, 10}, &high, 1.0), 0) << "every top lies below the move";
}

// The move test at every unit scale (the part drawn in metres, millimetres, micrometres and
// inches), with the clearance and the model drawn at the scale: a corner or an edge a
// ten-thousandth of the clearance inside it or above the move is hit, one within a ten-millionth
// of it is not.
class SegmentHitScales : public ::testing::TestWithParam<double> {};

TEST_P(SegmentHitScales, MarginsFollowTheClearance) {
    const double s = GetParam();
    struct corner_row {
        const char* name;
        vec3 corner;  // times s
        int expected;
    };
    const corner_row corners[] = {
        {"corner_a_ten_thousandth_inside_the_clearance", {5, 0.9999, 2}, 1},
        {"corner_a_ten_millionth_inside_the_clearance", {5, 1 - 1e-7, 2}, 0},
        {"corner_a_ten_thousandth_above_the_move", {5, 0.5, 1e-4}, 1},
        {"corner_a_ten_millionth_above_the_move", {5, 0.5, 1e-7}, 0},
    };
    for (const corner_row& c : corners) {
        vec3 q{10 * s, 0, 0};
        const vec3 v{c.corner.x * s, c.corner.y * s, c.corner.z * s};
        // The clearance is s itself. A height of 1e-7 is a hit at scale 1e-3, where it is a
        // ten-thousandth of the clearance, and a miss at scale 1, so no fixed margin could pass
        // every row.
        EXPECT_EQ(seg_vertex_hit(vec3{0, 0, 0}, &q, v, s), c.expected) << c.name;
    }
    struct edge_row {
        const char* name;
        double height;  // of the edge across the move at x = 5, times s
        int expected;
        double end_x;   // times s
    };
    const edge_row edges[] = {
        {"edge_a_ten_thousandth_above_the_move", 1e-4, 1, 4},
        {"edge_a_ten_millionth_above_the_move", 1e-7, 0, 10},
    };
    for (const edge_row& e : edges) {
        vec3 q{10 * s, 0, 0};
        EXPECT_EQ(seg_edge_hit(vec3{0, 0, 0}, &q, vec3{5 * s, -3 * s, e.height * s}, vec3{5 * s, 3 * s, e.height * s}, s),
                  e.expected)
            << e.name;
        // Dividing by s keeps the allowed error in proportion to the scale. A hit ends one
        // clearance before the edge, at 5 - 1 = 4, and a miss leaves 10.
        EXPECT_NEAR(q.x / s, e.end_x, 1e-9) << e.name;
    }
}

INSTANTIATE_TEST_SUITE_P(UnitScales, SegmentHitScales, ::testing::Values(1e-3, 1.0, 1e3, 1.0 / 25.4),
                         testkit::unit_scale_name);

}  // namespace
}  // namespace tarnwick
