// The 3D offset trace: a circle rolled around a square (kind 2) and ball and torus cutters
// around a pyramid (kinds 1 and 3) close on their start with every point at the offset
// distance (checked against a brute-force distance); a region that cuts the path ends it on
// the boundary; the start failures; the step law; the option tables; the preference of
// triangle contacts; the small helpers; the contact search of a path element by kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "curves/offs3d.h"
#include "curves/pkont3d.h"
#include "cycle/base/error.h"
#include "geom/kont2d.h"
#include "geom/tri_mesh.h"
#include "geom/trilist.h"

namespace tarnwick {
namespace {


kont2d_owner rectangle(double x0, double y0, double x1, double y1) {
    return kont2d_owner(kont2d_rectangle(pt2{x0, y0}, pt2{x1, y1}));
}

// Distance from p to the square [0, 10]^2 (outside it).
double square_distance(double x, double y) {
    const double dx = std::fmax(std::fmax(-x, x - 10), 0.0), dy = std::fmax(std::fmax(-y, y - 10), 0.0);
    return std::hypot(dx, dy);
}

// Distance from a point to a triangle, by projection or the nearest edge point.
double tri_distance(const vec3& p, const tri3& t) {
    const auto sub = [](vec3 a, vec3 b) { return vec3{a.x - b.x, a.y - b.y, a.z - b.z}; };
    const auto dot = [](vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const vec3 e1 = sub(t.v[1], t.v[0]), e2 = sub(t.v[2], t.v[0]);
    const vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    const double nn = dot(n, n);
    const vec3 w = sub(p, t.v[0]);
    const double s = dot(w, n) / nn;
    const vec3 q = sub(p, vec3{s * n.x, s * n.y, s * n.z});
    // Barycentric test of q.
    const vec3 wq = sub(q, t.v[0]);
    const double d00 = dot(e1, e1), d01 = dot(e1, e2), d11 = dot(e2, e2), d20 = dot(wq, e1), d21 = dot(wq, e2);
    const double den = d00 * d11 - d01 * d01;
    const double v = (d11 * d20 - d01 * d21) / den, u = (d00 * d21 - d01 * d20) / den;
    if (v >= 0 && u >= 0 && u + v <= 1) return std::fabs(s) * std::sqrt(nn);
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        const vec3 a = t.v[i], b = t.v[(i + 1) % 3];
        const vec3 ab = sub(b, a);
        const double f = std::clamp(dot(sub(p, a), ab) / dot(ab, ab), 0.0, 1.0);
        const vec3 c = sub(p, vec3{a.x + f * ab.x, a.y + f * ab.y, a.z + f * ab.z});
        best = std::fmin(best, std::sqrt(dot(c, c)));
    }
    return best;
}

double pk_signed_area(const pkont3d* pk, int first) {
    double a = 0;
    for (int i = first; i < pk->count; ++i) {
        const seg3& s = pk->segments[i];
        a += s.x1 * s.y2 - s.x2 * s.y1;
    }
    return a / 2;
}

// Owns the data, parameters and result of one trace.
class trace_run {
public:
    trace_run(trilist* tris, kont2d_contour* edges, kont2d_contour* region, offs3d_surface surface)
        : surface_(surface), pk_(pkont3d_new(100)) {
        data_.triangles = tris;
        data_.edges = edges;
        data_.region = region;
        params_.direction = 1;
        params_.step_base = 0.1;
        result_.contour = pk_.get();
    }
    ~trace_run() { (void)offs3d_free(&data_, &surface_, &params_); }
    trace_run(const trace_run&) = delete;
    trace_run& operator=(const trace_run&) = delete;

    // The start at p, reached along the segment from p - d to p.
    void start_at(vec3 p, pt2 d) {
        params_.z = p.z;
        params_.start = p;
        params_.start_segment = seg2{p.x - d.x, p.y - d.y, p.x, p.y};
    }
    int prepare() { return offs3d_triangle_boxes(&data_, &surface_, &params_); }
    int both_ways() { return offs3d_trace_both_ways(&data_, &surface_, &params_, &result_); }
    int one_way() { return offs3d_trace(&data_, &surface_, &params_, &result_); }

    offs3d_data data_{};
    offs3d_surface surface_;
    offs3d_params params_{};
    pkont3d_owner pk_;
    offs3d_result result_{};
};

class Offs3dSquare : public testing::Test {
protected:
    void SetUp() override {
        square_.reset(kont2d_new(nullptr, 4));
        const pt2 p[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
        for (int i = 0; i < 4; ++i) ASSERT_EQ(kont2d_append(square_.get(), seg2{p[i].x, p[i].y, p[i + 1].x, p[i + 1].y}), 1);
    }
    kont2d_owner square_;
};

TEST_F(Offs3dSquare, CircleClosesAroundTheSquare) {
    kont2d_owner frame = rectangle(-20, -20, 30, 30);
    trace_run run(nullptr, square_.get(), frame.get(), offs3d_surface{1.0, 0.0, offs3d_kind_circle});
    run.start_at(vec3{5, -1, 0}, pt2{0, 0.1});
    ASSERT_EQ(run.prepare(), 1);
    ASSERT_EQ(run.both_ways(), offs3d_closed);
    const pkont3d* pk = run.pk_.get();
    ASSERT_GT(pk->count, 400);
    for (int i = 0; i < pk->count; ++i) {
        const seg3& s = pk->segments[i];
        EXPECT_NEAR(square_distance(s.x2, s.y2), 1.0, 1e-9) << i;
        // The vector is the touched point of the square, one radius from the end.
        EXPECT_NEAR(std::hypot(pk->vectors[i].x - s.x2, pk->vectors[i].y - s.y2), 1.0, 1e-9);
        EXPECT_EQ(pk->second_tags[i], offs3d_further_edge);
        if (i > 0) {
            EXPECT_DOUBLE_EQ(s.x1, pk->segments[i - 1].x2);
        }
        // A step base of 0.1 keeps the base step and h at 0.05: chords of at most 2 h.
        EXPECT_LE(std::hypot(s.x2 - s.x1, s.y2 - s.y1), 0.1 + 1e-9);
    }
    EXPECT_DOUBLE_EQ(pk->segments[pk->count - 1].x2, pk->segments[0].x1);
    EXPECT_DOUBLE_EQ(pk->segments[pk->count - 1].y2, pk->segments[0].y1);
    EXPECT_GT(pk_signed_area(pk, 0), 0);  // counter-clockwise with the square on the left
    EXPECT_EQ(pk->no_merge, 0);
    // Collinear steps along each side merge; the rounded corners keep their steps.
    const int before = pk->count;
    pkont3d_merge_collinear(run.pk_.get(), 0, pk->count);
    EXPECT_LT(pk->count, before - 300);
    EXPECT_DOUBLE_EQ(pk->segments[pk->count - 1].x2, pk->segments[0].x1);
}

TEST_F(Offs3dSquare, BackwardDirectionRunsClockwise) {
    kont2d_owner frame = rectangle(-20, -20, 30, 30);
    trace_run run(nullptr, square_.get(), frame.get(), offs3d_surface{1.0, 0.0, offs3d_kind_circle});
    run.start_at(vec3{5, 11, 0}, pt2{0, -0.1});
    run.params_.direction = -1;
    run.params_.step_base = 1.0;
    ASSERT_EQ(run.prepare(), 1);
    ASSERT_EQ(run.both_ways(), offs3d_closed);
    const pkont3d* pk = run.pk_.get();
    EXPECT_LT(pk_signed_area(pk, 0), 0);
    EXPECT_EQ(pk->second_tags[0], -offs3d_further_edge);
    double longest = 0;
    for (int i = 0; i < pk->count; ++i) {
        const seg3& s = pk->segments[i];
        EXPECT_NEAR(square_distance(s.x2, s.y2), 1.0, 1e-9) << i;
        longest = std::fmax(longest, std::hypot(s.x2 - s.x1, s.y2 - s.y1));
    }
    // A step base of 1 gives a base step of 0.5: h doubles up to 0.4 on the straight sides.
    EXPECT_NEAR(longest, 0.8, 1e-9);
}

struct boundary_case {
    std::string name;
    bool index;
};

void PrintTo(const boundary_case& c, std::ostream* os) { *os << c.name; }

class Offs3dBoundary : public testing::TestWithParam<boundary_case> {};

// The region x <= 8 cuts the path: forward it ends at (8, -1), backward around the left side
// at (8, 11); one path from boundary to boundary, the backward part reversed in front.
TEST_P(Offs3dBoundary, PathRunsFromBoundaryToBoundary) {
    kont2d_owner square(kont2d_rectangle(pt2{0, 0}, pt2{10, 10}));
    kont2d_owner region = rectangle(-20, -20, 8, 30);
    if (GetParam().index) {
        region->index = tri_mesh_from_kont2d(region.get());
        ASSERT_NE(region->index, nullptr);
    }
    trace_run run(nullptr, square.get(), region.get(), offs3d_surface{1.0, 0.0, offs3d_kind_circle});
    run.start_at(vec3{5, -1, 0}, pt2{0, 0.1});
    ASSERT_EQ(run.prepare(), 1);
    const int result = run.both_ways();
    (void)tri_mesh_free(region->index);
    region->index = nullptr;
    ASSERT_EQ(result, offs3d_at_boundary);
    const pkont3d* pk = run.pk_.get();
    ASSERT_GT(pk->count, 200);
    EXPECT_NEAR(pk->segments[0].x1, 8, 1e-9);
    EXPECT_NEAR(pk->segments[0].y1, 11, 1e-9);
    const int last = pk->count - 1;
    EXPECT_NEAR(pk->segments[last].x2, 8, 1e-9);
    EXPECT_NEAR(pk->segments[last].y2, -1, 1e-9);
    EXPECT_EQ(pk->second_tags[last], offs3d_boundary_tag);
    EXPECT_EQ(pk->first_tags[last], -1);  // the region's outer contour
    EXPECT_DOUBLE_EQ(pk->vectors[last].x, 0);
    for (int i = 1; i < pk->count; ++i) {
        EXPECT_NEAR(pk->segments[i].x1, pk->segments[i - 1].x2, 1e-12);
        EXPECT_LE(pk->segments[i].x2, 8 + 1e-9);
    }
    // The reversed backward part carries the forward sign.
    EXPECT_EQ(pk->second_tags[1], offs3d_further_edge);
}

INSTANTIATE_TEST_SUITE_P(Curves, Offs3dBoundary,
                         testing::Values(boundary_case{"ContourCrossing", false}, boundary_case{"TriangulationIndex", true}),
                         [](const testing::TestParamInfo<boundary_case>& i) { return i.param.name; });

TEST_F(Offs3dSquare, StartFailures) {
    kont2d_owner frame = rectangle(-20, -20, 30, 30);
    kont2d_append_island(frame.get(), kont2d_rectangle(pt2{-15, -15}, pt2{-12, -12}));
    (void)kont2d_reverse(frame->first_island);
    trace_run run(nullptr, square_.get(), frame.get(), offs3d_surface{1.0, 0.0, offs3d_kind_circle});
    ASSERT_EQ(run.prepare(), 1);
    // No contact near the start: -5, nothing added, nothing reported.
    (void)error_reset();
    run.start_at(vec3{5, -3, 0}, pt2{0, 0.1});
    EXPECT_EQ(run.one_way(), offs3d_err_no_start);
    EXPECT_EQ(run.pk_->count, 0);
    EXPECT_EQ(error_last_code(), 0);
    // A start point outside the region, or inside one of its islands: -4.
    run.start_at(vec3{5, -1, 0}, pt2{0, 0.1});
    run.params_.start = vec3{40, 0, 0};
    EXPECT_EQ(run.one_way(), offs3d_err_outside);
    EXPECT_EQ(error_last_code(), offs3d_err_outside);
    EXPECT_EQ(error_last_line(), 7224);
    run.params_.start = vec3{-13, -13, 0};
    EXPECT_EQ(run.one_way(), offs3d_err_outside);
    EXPECT_EQ(run.pk_->count, 0);
}

// A pyramid 10 x 10 x 5 (faces at 45 degrees), traced at z = 2.
class Offs3dPyramid : public testing::Test {
protected:
    void SetUp() override {
        tris_.reset(trilist_new(4));
        const vec3 apex{5, 5, 5};
        const vec3 b[4] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
        for (int i = 0; i < 4; ++i) ASSERT_GE(trilist_append(tris_.get(), tri3{{b[i], b[(i + 1) % 4], apex}}), 0);
        frame_ = rectangle(-20, -20, 30, 30);
    }
    double surface_distance(const vec3& p) const {
        double best = 1e300;
        for (int i = 0; i < tris_->count; ++i) best = std::fmin(best, tri_distance(p, tris_->items[i]));
        return best;
    }
    trilist_owner tris_;
    kont2d_owner frame_;
};

TEST_F(Offs3dPyramid, BallKeepsItsRadius) {
    trace_run run(tris_.get(), nullptr, frame_.get(), offs3d_surface{1.0, 1.0, offs3d_kind_ball});
    const double y = 2 - std::sqrt(2.0);  // one radius from the face y = z at z = 2
    run.start_at(vec3{5, y, 2}, pt2{0, 0.1});
    ASSERT_EQ(run.prepare(), 1);
    ASSERT_EQ(run.both_ways(), offs3d_closed);
    const pkont3d* pk = run.pk_.get();
    ASSERT_GT(pk->count, 300);
    int faces = 0, edges = 0;
    for (int i = 0; i < pk->count; ++i) {
        const seg3& s = pk->segments[i];
        EXPECT_NEAR(surface_distance(vec3{s.x2, s.y2, s.z2}), 1.0, 1e-4) << i;
        EXPECT_NEAR(surface_distance(pk->vectors[i]), 0.0, 1e-9) << i;
        EXPECT_DOUBLE_EQ(s.z2, 2);
        faces += pk->second_tags[i] == offs3d_face;
        edges += pk->second_tags[i] == offs3d_edge;
    }
    EXPECT_GT(faces, 200);
    EXPECT_GT(edges, 20);  // around the pyramid's four edges
    EXPECT_GT(pk_signed_area(pk, 0), 0);
}

TEST_F(Offs3dPyramid, TorusTouchesTheFaces) {
    trace_run run(tris_.get(), nullptr, frame_.get(), offs3d_surface{1.0, 0.5, offs3d_kind_torus});
    // The ring (radius 0.5) at a horizontal distance 0.5 from the face moved by the tube radius.
    const double y = 2 - 0.5 * std::sqrt(2.0) - 0.5;
    run.start_at(vec3{5, y, 2}, pt2{0, 0.1});
    ASSERT_EQ(run.prepare(), 1);
    ASSERT_EQ(run.both_ways(), offs3d_closed);
    const pkont3d* pk = run.pk_.get();
    for (int i = 0; i < pk->count; ++i) {
        EXPECT_NEAR(surface_distance(pk->vectors[i]), 0.0, 1e-9) << i;
        if (pk->second_tags[i] != offs3d_face) continue;
        // On a face the tube centre nearest to the contact lies 0.5 from it.
        const seg3& s = pk->segments[i];
        const vec3& f = pk->vectors[i];
        const double horizontal = std::hypot(f.x - s.x2, f.y - s.y2);
        EXPECT_NEAR(std::hypot(horizontal - 0.5, f.z - s.z2), 0.5, 1e-6) << i;
    }
}

TEST_F(Offs3dPyramid, OptionAGrowsBothRadii) {
    std::vector<offs3d_ref> table(4);
    for (int i = 0; i < 4; ++i) table[static_cast<std::size_t>(i)] = offs3d_ref{&tris_->items[i], 0.03f};
    offs3d_option_a_set(table.data());
    trace_run run(tris_.get(), nullptr, frame_.get(), offs3d_surface{1.0, 1.0, offs3d_kind_ball});
    const double grown = 1.0 + static_cast<double>(0.03f);
    run.start_at(vec3{5, 2 - grown * std::sqrt(2.0), 2}, pt2{0, 0.1});
    ASSERT_EQ(run.prepare(), 1);
    const int result = run.both_ways();
    // A value beyond the pre-filters (they keep the surface's radius) finds no contact.
    for (offs3d_ref& r : table) r.value = 0.5f;
    trace_run far(tris_.get(), nullptr, frame_.get(), offs3d_surface{1.0, 1.0, offs3d_kind_ball});
    far.start_at(vec3{5, 2 - 1.5 * std::sqrt(2.0), 2}, pt2{0, 0.1});
    ASSERT_EQ(far.prepare(), 1);
    const int far_result = far.one_way();
    offs3d_option_a_set(nullptr);
    ASSERT_EQ(result, offs3d_closed);
    for (int i = 0; i < run.pk_->count; ++i) {
        const seg3& s = run.pk_->segments[i];
        EXPECT_NEAR(surface_distance(vec3{s.x2, s.y2, s.z2}), grown, 1e-4) << i;
    }
    EXPECT_EQ(far_result, offs3d_err_no_start);
}

// A wall in the plane x = 0 and a further edge on the same line: both give the same position
// at the same angle; the triangle's contact wins.
TEST(Offs3dContact, TriangleBeatsFurtherEdge) {
    trilist_owner tris(trilist_new(2));
    (void)trilist_append(tris.get(), tri3{{{0, -10, -10}, {0, 10, -10}, {0, 0, 10}}});
    kont2d_owner edge(kont2d_new(nullptr, 3));
    (void)kont2d_append(edge.get(), seg2{0, -10, 0, 10});
    kont2d_owner frame = rectangle(-20, -20, 30, 30);
    const offs3d_step step{-1, -0.05, -1, 0, 0.05, -1};  // travelling +y, the wall on the right
    for (const bool with_triangles : {true, false}) {
        trace_run run(with_triangles ? tris.get() : nullptr, edge.get(), frame.get(),
                      offs3d_surface{1.0, 1.0, offs3d_kind_ball});
        ASSERT_EQ(run.prepare(), 1);
        vec3 x{}, f{};
        std::int32_t ref = -9, kind = -9;
        ASSERT_EQ(offs3d_contact(&run.data_, &run.surface_, &run.params_, step, &x, &f, &ref, &kind), 1);
        EXPECT_NEAR(x.x, -1, 1e-9);
        EXPECT_NEAR(x.y, 0.05, 1e-9);
        EXPECT_NEAR(f.x, 0, 1e-9);
        EXPECT_EQ(kind, with_triangles ? offs3d_face : offs3d_further_edge);
        EXPECT_EQ(ref, 0);
    }
}

TEST(Offs3dContact, EdgeThatHoldsTheCircleGivesNoContact) {
    kont2d_owner edge(kont2d_new(nullptr, 3));
    (void)kont2d_append(edge.get(), seg2{0, -10, 0, 10});
    kont2d_owner frame = rectangle(-20, -20, 30, 30);
    trace_run run(nullptr, edge.get(), frame.get(), offs3d_surface{1.0, 0.0, offs3d_kind_circle});
    ASSERT_EQ(run.prepare(), 1);
    (void)error_reset();
    const offs3d_step step{-0.5, 0, -0.5, 0.05, 0.05, 1};
    vec3 x{}, f{};
    std::int32_t ref = 0, kind = 0;
    EXPECT_EQ(offs3d_contact(&run.data_, &run.surface_, &run.params_, step, &x, &f, &ref, &kind), 0);
    EXPECT_EQ(error_last_line(), 6883);
}

TEST(Offs3dHelpers, PointNearSegment) {
    const seg2 s{0, 0, 10, 0};
    EXPECT_EQ(offs3d_point_near_segment(1.0, s, pt2{5, 0.5}), 1);
    EXPECT_EQ(offs3d_point_near_segment(1.0, s, pt2{5, 1.0}), 0);  // strictly within
    EXPECT_EQ(offs3d_point_near_segment(1.0, s, pt2{-0.5, 0.5}), 1);
    EXPECT_EQ(offs3d_point_near_segment(1.0, s, pt2{-1.5, 0}), 0);
    // A negative distance compares with its square.
    EXPECT_EQ(offs3d_point_near_segment(-1.0, s, pt2{5, 0.5}), 1);
}

TEST(Offs3dHelpers, OptionsAndRecordedContacts) {
    offs3d_ref a{nullptr, 1.0f}, b{nullptr, 2.0f};
    offs3d_option_a_set(&a);
    offs3d_option_b_set(&b);
    EXPECT_EQ(offs3d_option_a_get(), &a);
    EXPECT_EQ(offs3d_option_b_get(), &b);
    offs3d_option_a_set(nullptr);
    offs3d_option_b_set(nullptr);
    EXPECT_EQ(offs3d_option_a_get(), nullptr);
    offs3d_params p{};
    p.recorded[0] = offs3d_contact_rec{{1, 2, 3}, {4, 5, 6}, 7, -2};
    p.recorded_count = 1;
    vec3 f{};
    std::int32_t ref = 0, kind = 0;
    EXPECT_EQ(offs3d_recorded_contact(&p, &f, vec3{1, 2, 3 + 1e-7}, &ref, &kind), 1);
    EXPECT_DOUBLE_EQ(f.y, 5);
    EXPECT_EQ(ref, 7);
    EXPECT_EQ(kind, -2);
    EXPECT_EQ(offs3d_recorded_contact(&p, &f, vec3{1, 2, 3.1}, &ref, &kind), 0);
    EXPECT_EQ(ref, -1);
    EXPECT_EQ(kind, 0);
    EXPECT_DOUBLE_EQ(f.x, 0);
}

// The contact search of one path element by the surface kind.
TEST(GeocalcPath, DispatchByKind) {
    kont2d_owner square(kont2d_rectangle(pt2{0, 0}, pt2{10, 10}));
    offs3d_data data{};
    data.edges = square.get();
    offs3d_surface surface{1.0, 0.0, offs3d_kind_circle};
    offs3d_params params{};
    path_contact out{};
    const path_element element{seg2{-5, 4, 5, 4}, 3.5};
    ASSERT_EQ(geocalc_tool_path_contact(&data, &surface, &params, element, &out), geocalc_contact);
    EXPECT_DOUBLE_EQ(out.path.z2, 3.5);
    EXPECT_DOUBLE_EQ(out.contact.z, 3.5);
    EXPECT_DOUBLE_EQ(out.path.x2, -1);
    EXPECT_EQ(geocalc_tool_path_contact(&data, nullptr, &params, element, &out), geocalc_err_kind);
    surface.kind = 4;
    EXPECT_EQ(geocalc_tool_path_contact(&data, &surface, &params, element, &out), geocalc_err_kind);
    // The ball kind meets the square's side through its obstacle circle.
    surface.kind = offs3d_kind_ball;
    params.z = 1;
    ASSERT_EQ(geocalc_tool_path_contact(&data, &surface, &params, element, &out), geocalc_contact);
    EXPECT_EQ(out.kase, geocalc_case_obstacle);
    EXPECT_NEAR(out.path.x2, -1 - geocalc_radius_slack, 1e-12);
    EXPECT_DOUBLE_EQ(out.path.z2, 1);
}

}  // namespace
}  // namespace tarnwick
