// Engine b's single-position drop, its installed model with push and pop, box candidates, the
// gouge check, the guide-curve trace's stations and the raster lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "contact/box_cands.h"
#include "contact/contact_b.h"
#include "contact/curve_contact_path.h"
#include "contact/gouge.h"
#include "contact/raster.h"
#include "curves/pcurve.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "geom/boundary_rec.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "geom/seg2geom.h"
#include "geom/trilist.h"
#include "models/model.h"
#include "models/model_tris.h"
#include "testkit/tri_meshes.h"
#include "testkit/winding_oracle.h"

namespace tarnwick {
namespace {

// Installs the model for engine b's drops.
void install_engine_b(const testkit::tri_model& tm) {
    contact_set_model_b(tm.m.tris, tm.m.item_min, tm.m.item_max, nullptr, tm.m.z_bottom, tm.m.z_top, 0);
}

tri3 square_half(double z, double x0, double x1) {
    return tri3{{{x0, -10, z}, {x1, -10, z}, {x0, 10, z}}};
}

TEST(EngineB, CandidateOutsideTheFootprintDoesNotStopTheScan) {
    testkit::tri_model tm({square_half(0.0, -5, 5), square_half(-50.0, 20, 30)});
    install_engine_b(tm);
    // Candidate order: the far, low triangle first (index 1), then the one under the tool.
    const std::int32_t order[2] = {1, 0};
    vec3 pos{0.0, 0.0, -40.0};
    vec3 contact{};
    std::int32_t flag = 0;
    EXPECT_EQ(contact_point_b(&pos, 10.0, &tm.tool, order, 2, &contact, &flag), 2);
    EXPECT_DOUBLE_EQ(pos.z, 1.0);
    EXPECT_EQ(flag, 1);
}

TEST(EngineB, FloorSwitchAndHolderMisses) {
    testkit::tri_model tm({square_half(0.0, -5, 5)});
    contact_set_model_b(tm.m.tris, tm.m.item_min, tm.m.item_max, nullptr, -100, 100, 1);
    vec3 pos{50.0, 50.0, -7.0};
    vec3 contact{};
    std::int32_t flag = 0;
    // An empty candidate list: a ball lands on the floor, height unchanged.
    const std::int32_t none[1] = {0};
    EXPECT_EQ(contact_point_b(&pos, 10.0, &tm.tool, none, 0, &contact, &flag), 1);
    EXPECT_EQ(pos.z, -7.0);
    EXPECT_EQ(flag, 0);
    // A holder part never lands on the floor and never uses the candidate record.
    box_cand_list_owner cands{box_candidates_new(4)};
    contact_set_model_b(tm.m.tris, tm.m.item_min, tm.m.item_max, cands.get(), -100, 100, 1);
    boxes_set_b(tm.m.item_min, tm.m.item_max);
    tool_shape holder{};
    holder.type = tool_type_shaft;
    holder.radius = 1.0;
    holder.shaft_diameter = 4.0;
    holder.tip_length = 5.0;
    holder.chamfer_length = 2.0;
    cands->count = 77;
    EXPECT_EQ(contact_point_b(&pos, 10.0, &holder, nullptr, 0, &contact, &flag), 0);
    EXPECT_EQ(cands->count, 77);
}

TEST(EngineB, SortedScanMatchesTheListScan) {
    std::vector<tri3> tris;
    for (int i = 0; i < 40; ++i) {
        const double x = (i % 8) * 0.7, y = (i / 8) * 0.9, z = std::sin(i * 1.3);
        tris.push_back(tri3{{{x, y, z}, {x + 1.1, y + 0.2, z * 0.5}, {x + 0.3, y + 1.2, -z}}});
    }
    testkit::tri_model tm(tris);
    box_cand_list_owner cands{box_candidates_new(100)};
    boxes_set_b(tm.m.item_min, tm.m.item_max);
    for (double x = 0.0; x < 6.0; x += 0.37) {
        for (double y = 0.0; y < 5.0; y += 0.41) {
            vec3 a{x, y, -100.0}, b = a, ca{}, cb{};
            std::int32_t fa = 0, fb = 0;
            install_engine_b(tm);
            const int ra = contact_point_b(&a, 10.0, &tm.tool, nullptr, 0, &ca, &fa);
            contact_set_model_b(tm.m.tris, tm.m.item_min, tm.m.item_max, cands.get(), -100, 100, 0);
            const int rb = contact_point_b(&b, 10.0, &tm.tool, nullptr, 0, &cb, &fb);
            EXPECT_EQ(ra > 0, rb > 0);
            EXPECT_EQ(a.z, b.z) << x << " " << y;
        }
    }
}

TEST(EngineB, PushAndPopRestoreTheInstalledModel) {
    testkit::tri_model tm({square_half(0.0, -5, 5)});
    testkit::tri_model part_model({square_half(3.0, -5, 5)});
    box_cand_list_owner cands{box_candidates_new(4)};
    const pt2 rot_lo[1] = {{-100, -100}}, rot_hi[1] = {{100, 100}};
    contact_set_model_b(tm.m.tris, tm.m.item_min, tm.m.item_max, cands.get(), -100, 100, 0);
    contact_b_rotated_set(rot_lo, rot_hi);
    contact_push_model_b(&part_model.m);
    contact_b_installed in = contact_b_installed_get();
    EXPECT_EQ(in.tris, part_model.m.tris);
    EXPECT_EQ(in.rot_lower, nullptr);
    EXPECT_EQ(in.cands, nullptr);
    vec3 pos{0, 0, -100};
    vec3 c{};
    std::int32_t f = 0;
    EXPECT_GT(contact_point_b(&pos, 10.0, &tm.tool, nullptr, 0, &c, &f), 0);
    EXPECT_DOUBLE_EQ(pos.z, 4.0);
    contact_pop_model_b();
    in = contact_b_installed_get();
    EXPECT_EQ(in.tris, tm.m.tris);
    EXPECT_EQ(in.lower, tm.m.item_min);
    EXPECT_EQ(in.rot_lower, rot_lo);
    EXPECT_EQ(in.rot_upper, rot_hi);
    EXPECT_EQ(in.cands, cands.get());
    contact_b_rotated_set(nullptr, nullptr);
}

TEST(BoxCandidates, HeightsAtAndBesideTheBox) {
    const vec3 lo{0, 0, -1}, hi{1, 1, 2};
    struct row {
        double x, y;
        double flat, ball, torus;  // resting heights (NAN: not reached)
    };
    const double r = 1.0, rc = 0.25;
    for (const row& w : {row{0.5, 0.5, 2.0, 3.0, 2.25}, row{2.0, 0.5, 2.0, 2.0, 2.0},
                         row{1.5, 0.5, 2.0, 2.0 + std::sqrt(0.75), 2.25},
                         row{2.5, 0.5, NAN, NAN, NAN}}) {
        vec3 p{w.x, w.y, -50};
        EXPECT_EQ(flat_box_height(&lo, &hi, r, &p), std::isnan(w.flat) ? 0 : 1);
        if (!std::isnan(w.flat)) { EXPECT_DOUBLE_EQ(p.z, w.flat); }
        p.z = -50;
        EXPECT_EQ(ball_box_height(&lo, &hi, r, &p), std::isnan(w.ball) ? 0 : 1);
        if (!std::isnan(w.ball)) { EXPECT_DOUBLE_EQ(p.z, w.ball); }
        p.z = -50;
        EXPECT_EQ(torus_box_height(&lo, &hi, r, rc, &p), std::isnan(w.torus) ? 0 : 1);
        if (!std::isnan(w.torus)) { EXPECT_DOUBLE_EQ(p.z, w.torus); }
    }
    // A position that is not a number is placed nowhere: out of reach, no crash.
    vec3 p{NAN, 0.5, 0};
    EXPECT_EQ(ball_box_height(&lo, &hi, r, &p), 0);
    EXPECT_EQ(flat_box_height(&lo, &hi, r, &p), 0);
    EXPECT_EQ(torus_box_height(&lo, &hi, r, rc, &p), 0);
}

TEST(BoxCandidates, FullListKeepsTheSortedPart) {
    const vec3 lo[3] = {{0, 0, 0}, {0, 0, 5}, {0, 0, 2}};
    const vec3 hi[3] = {{1, 1, 1}, {1, 1, 6}, {1, 1, 3}};
    boxes_set_a(lo, hi);
    box_cand_list_owner list{box_candidates_new(2)};
    const tool_shape t = testkit::ball_tool(1.0);
    const vec3 pos{0.5, 0.5, 0};
    EXPECT_EQ(boxes_candidates_a(list.get(), nullptr, 3, &t, &pos), -1);
    EXPECT_EQ(list->complete, 0);
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(list->items[0].item, 1);
    EXPECT_EQ(list->items[1].item, 0);
    tool_shape holder{};
    holder.type = tool_type_shaft;
    holder.radius = 1.0;
    EXPECT_EQ(boxes_candidates_a(list.get(), nullptr, 3, &holder, &pos), 0);
    EXPECT_EQ(list->complete, 1);
}

TEST(Gouge, DepthThresholdFromBothSides) {
    const vec3 p{0, 0, 0};
    struct row {
        double z;
        int gouges;
    };
    // The ball's lowest point is at -1; a plane 2e-5 above it cuts in, 5e-6 only touches. The
    // depth is a fraction of the radius: the same in a model and cutter of any unit.
    for (const double s : {1e-3, 1.0, 1e3}) {
        const tool_shape t = testkit::ball_tool(s);
        for (const row& w : {row{-1.0 + 2e-5, 1}, row{-1.0 + 5e-6, 0}, row{-1.5, 0},
                             row{1.5, 0}, row{0.0, 1}}) {
            const tri3 tri = square_half(w.z * s, -5 * s, 5 * s);
            EXPECT_EQ(tri_gouges(&tri, &t, &p), w.gouges) << s << " " << w.z;
        }
    }
    const tri3 s{{{0, 0, 1}, {0, 0, -2}, {0, 0, 0.5}}};
    EXPECT_DOUBLE_EQ(tri_z_span(&s), 3.0);
}

TEST(Gouge, EmptyGridCellMakesEveryTriangleACandidate) {
    testkit::tri_model tm({square_half(0.0, -5, 5)});
    bucket_grid_owner g{bucket_grid_new(1, 1, 0)};
    ASSERT_TRUE(g);
    g->x0 = 100;
    g->y0 = 100;
    g->x1 = 101;
    g->y1 = 101;
    g->cell_width = g->cell_height = 1.0;
    sys_free(g->cells[0][0].items);
    g->cells[0][0].items = nullptr;
    tm.m.grid = g.get();
    const vec3 in{0, 0, 0.5}, clear{0, 0, 1.0 + 1e-3};
    EXPECT_EQ(triangle_gouge_check(&tm.m, &in), 0);
    EXPECT_EQ(triangle_gouge_check(&tm.m, &clear), 1);
    tm.m.grid = nullptr;
}

// A straight guide along x at y = 0 over a flat plate at z = 0.
struct trace_fixture {
    testkit::tri_model tm{{tri3{{{-10, -10, 0}, {20, -10, 0}, {-10, 10, 0}}},
                  tri3{{{20, -10, 0}, {20, 10, 0}, {-10, 10, 0}}}}};
    profile_curve* guide = nullptr;
    plist_owner path{plist_new(100, 1)};
    explicit trace_fixture(double length) {
        const vec3 a{0, 0, 0}, b{length, 0, 0};
        guide = pcurve_from_points(&a, &b);
        sys_heights = guide->heights;
        guide->heights = nullptr;
        tm.m.guide = guide;
    }
    ~trace_fixture() {
        guide->heights = sys_heights;
        pcurve_free_list(guide);
    }
    double* sys_heights = nullptr;
};

TEST(Trace, MainPhaseStations) {
    trace_fixture f(2.5);
    contact_corners_set(0);
    ASSERT_EQ(curve_contact_path_b(&f.tm.m, f.path.get()), 1);
    contact_corners_set(1);
    // The last two stations stand the trace's parameter tolerance short of step_min before the
    // end and of the end.
    const double tol = trace_param_rel * f.tm.m.tool->radius;
    const double expect[] = {0, 0.008, 1.008, 2.008, 2.5 - 0.008 - tol, 2.5 - tol};
    ASSERT_EQ(f.path->count, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(f.path->params[i], expect[i], 1e-9);
        EXPECT_DOUBLE_EQ(f.path->points[i].z, 1.0);  // ball centre on the plate
        EXPECT_EQ(f.path->kinds[i], (1 << 8) | 1);   // face in the window, touched
        EXPECT_EQ(f.path->marks[i], 1);
    }
}

// The refinement halves the gaps that the refine rule asks for, sweep after sweep, until a
// sweep inserts nothing: on seeded rough terrains, where a line across takes many stations
// beyond its main sampling, no gap of the finished path that is wide enough to halve is still
// wanted, neither by a change of state nor by the rule seen from either side. On these
// terrains and balls a station that goes in changes whether the gap two points before it is
// wanted, which a later sweep must test again.
TEST(Trace, RefinementLeavesNoGapThatTheRuleWants) {
    struct terrain_case {
        unsigned seed;
        double radius;
    };
    for (const terrain_case tc : {terrain_case{1, 1.0}, {21, 0.35}, {37, 0.65}, {47, 0.65}, {50, 0.3}, {58, 0.7}}) {
        const unsigned seed = tc.seed;
        testkit::tri_model tm{testkit::terrain(seed)};
        tm.tool = testkit::ball_tool(tc.radius);
        const vec3 a{-9.3, -8.1, 0}, b{9.1, 7.7, 0};
        profile_curve* guide = pcurve_from_points(&a, &b);
        double* heights = guide->heights;
        guide->heights = nullptr;
        tm.m.guide = guide;
        plist_owner path{plist_new(100, 1)};
        ASSERT_EQ(curve_contact_path_b(&tm.m, path.get()), 1) << seed;
        const double main_stations = guide->end / tm.m.step_max + 2.0;
        EXPECT_GT(path->count, 2.0 * main_stations) << seed;
        const double tol = trace_param_rel * tm.m.tool->radius;
        const point_list* l = path.get();
        // Every station keeps its own parameter, in rising order.
        for (int i = 0; i < l->count; ++i) {
            pt2 at{0.0, 0.0};
            ASSERT_GE(pcurve_eval(guide, l->params[i], &at, nullptr), 0) << seed;
            EXPECT_NEAR(l->points[i].x, at.x, 1e-9) << seed << " station " << i;
            EXPECT_NEAR(l->points[i].y, at.y, 1e-9) << seed << " station " << i;
            if (i > 0) {
                EXPECT_GT(l->params[i], l->params[i - 1]) << seed << " station " << i;
            }
        }
        for (int v = 1; v < l->count; ++v) {
            if (!(l->params[v] - l->params[v - 1] >= tm.m.step_min + tol)) continue;
            EXPECT_EQ(plist_type_changes(l, v - 1, v), 0) << seed << " gap " << v;
            EXPECT_EQ(pline_gap_fill(l, tm.m.tool, tm.m.step_max, v - 1, v, v + 1, trace_factor), 0)
                << seed << " gap " << v;
            EXPECT_EQ(pline_gap_fill(l, tm.m.tool, tm.m.step_max, v, v - 1, v - 2, trace_factor), 0)
                << seed << " gap " << v;
        }
        guide->heights = heights;
        pcurve_free_list(guide);
    }
}

TEST(Trace, ShortGuideGetsOneStation) {
    trace_fixture f(0.005);
    ASSERT_EQ(curve_contact_path_b(&f.tm.m, f.path.get()), 1);
    EXPECT_EQ(f.path->count, 1);
    EXPECT_EQ(f.path->params[0], 0.0);
}

TEST(Trace, FloorSwitchOutsideIntervalsBreaksAtTheFloor) {
    trace_fixture f(2.5);
    boundary_rec b{};
    boundary_interval iv{1.0, 2.6};
    b.intervals = &iv;
    b.interval_count = 1;
    f.tm.m.boundary = &b;
    f.tm.m.floor_contact = 1;
    contact_corners_set(0);
    ASSERT_EQ(curve_contact_path_b(&f.tm.m, f.path.get()), 1);
    contact_corners_set(1);
    ASSERT_GE(f.path->count, 3);
    // t = 0 and 0.008 lie outside: breaks at z_bottom, contact (0, 0, 0), empty low byte.
    EXPECT_EQ(f.path->params[0], 0.0);
    EXPECT_EQ(f.path->points[0].z, f.tm.m.z_bottom);
    EXPECT_EQ(f.path->kinds[0], 2 << 8);
    EXPECT_EQ(f.path->vectors[0].x, 0.0);
    EXPECT_EQ(f.path->vectors[0].z, 0.0);
    EXPECT_EQ(f.path->marks[0], 0);
    // Refinement closes in on the state change down to step_min + 1e-5.
    for (int i = 1; i < f.path->count; ++i) {
        if ((f.path->kinds[i - 1] >> 8) == 2 && (f.path->kinds[i] >> 8) != 2) {
            EXPECT_LT(f.path->params[i] - f.path->params[i - 1], 0.008 + 1e-5 + 1e-12);
        }
    }
    f.tm.m.boundary = nullptr;
}

// A cross line starts and ends where it crosses the boundary, so the contact under its end
// station lies on the contour: it is in, whichever side its last bit puts it, at any distance
// from the origin; a contact farther out is not. A four-sided boundary with a slanted side, the
// contacts on that side at many places along it.
TEST(ContactInBoundary, AContactOnTheContourIsInWhateverItsLastBit) {
    const tool_shape ball = testkit::ball_tool(2.0);
    for (const double at : {0.0, 7.3, 1234.567, 98765.4321}) {
        const pt2 c[4] = {{at + 0.1, at - 3.3}, {at + 8.9, at - 3.3}, {at + 10.7, at + 6.1}, {at + 1.3, at + 6.1}};
        seg2 segs[4];
        for (int i = 0; i < 4; ++i) segs[i] = seg2{c[i].x, c[i].y, c[(i + 1) % 4].x, c[(i + 1) % 4].y};
        boundary_rec b{};
        b.segments = segs;
        b.segment_count = 4;
        int on = 0;
        for (int k = 1; k < 200; ++k) {
            const double t = k / 200.0;
            const vec3 contact{c[1].x + t * (c[2].x - c[1].x), c[1].y + t * (c[2].y - c[1].y), 0.0};
            const vec3 position{contact.x, contact.y, 2.0};
            if (contact_in_boundary(&b, &ball, &contact, &position, 0.0, nullptr) == 1) ++on;
            // Outward (to +x) by 1e-4 is out.
            const vec3 out{contact.x + 1e-4, contact.y, 0.0};
            EXPECT_EQ(contact_in_boundary(&b, &ball, &out, &position, 0.0, nullptr), 0) << at << " " << t;
        }
        EXPECT_EQ(on, 199) << "contacts on the slanted side at " << at << " counted in";
    }
}

// A torus whose flat bottom rests on a plane touches it everywhere, and the drop reports under
// the axis or on the rim as the last bits of equal heights fall: where the plane's boundary
// runs under the rim, a rim contact a hair outside it and the contact under the axis are the
// same contact, at every scale. A contact off the flat bottom (up on the tube) is judged where it
// lies.
TEST(ContactInBoundary, AFlatBottomContactCountsAsTheOneUnderTheAxis) {
    for (const double scale : {1e-3, 1.0, 1e3}) {
        const tool_shape torus = testkit::make_tool(tool_type_torus, 1.5 * scale, 0.5 * scale);
        const double x1 = 20.0 * scale;
        const pt2 c[4] = {{-x1, -x1}, {x1, -x1}, {x1, 10.0 * scale}, {-x1, 10.0 * scale}};
        seg2 segs[4];
        for (int i = 0; i < 4; ++i) segs[i] = seg2{c[i].x, c[i].y, c[(i + 1) % 4].x, c[(i + 1) % 4].y};
        boundary_rec b{};
        b.segments = segs;
        b.segment_count = 4;
        // The axis 1 - 1e-4 inside the top side: the flat bottom's rim (radius 1) reaches 1e-4
        // beyond it.
        const double y = (9.0 + 1e-4) * scale, z = 14.5 * scale, below = z - 0.5 * scale;
        for (const double x : {-7.3 * scale, 0.0, 11.1 * scale}) {
            const vec3 position{x, y, z};
            const vec3 under{x, y, below};
            const vec3 rim{x, y + 1.0 * scale, below};
            EXPECT_EQ(contact_in_boundary(&b, &torus, &under, &position, 0.0, nullptr), 1) << scale;
            EXPECT_EQ(contact_in_boundary(&b, &torus, &rim, &position, 0.0, nullptr), 1) << scale << " " << x;
            // Up on the tube, beyond the rim: outside.
            const vec3 tube{x, y + 1.2 * scale, below + 0.1 * scale};
            EXPECT_EQ(contact_in_boundary(&b, &torus, &tube, &position, 0.0, nullptr), 0) << scale << " " << x;
        }
    }
}

// A contact is in the boundary when the contour winds round it or passes within trace_tol:
// the reference decision, as the summed sweep of every segment (one atan per end) and the
// distance to every segment.
bool contact_in_by_angle_sum(const std::vector<seg2>& c, const pt2& q) {
    if (testkit::winding_by_angle_sum(c, q) != 0) return true;
    for (const seg2& s : c) {
        if (seg2_point_dist(&q, &s) < trace_tol) return true;
    }
    return false;
}

// The decision on a contact off its position is the reference's at every point: random ones,
// the corners, points on the sides, beside them at fractions and multiples of trace_tol, and
// beyond the ends of short sides, for a star with short and long sides, both orientations, at
// unit and map-sized coordinates.
TEST(ContactInBoundary, DecisionsMatchTheAngleSumAndFullDistanceScan) {
    const tool_shape ball = testkit::ball_tool(2.0);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int checked = 0, in = 0;
    for (const double offset : {0.0, 98765.4321}) {
        std::vector<pt2> pts;
        for (int i = 0; i < 40; ++i) {
            const double a = 2 * std::numbers::pi * i / 40, r = i % 7 == 0 ? 5.0 : 3.0 + 2.0 * u(rng);
            pts.push_back({offset + r * std::cos(a), offset + r * std::sin(a)});
            if (i % 5 == 0) pts.push_back({pts.back().x + 0.002, pts.back().y + 0.001});  // a short side
        }
        for (const bool reverse : {false, true}) {
            if (reverse) std::reverse(pts.begin(), pts.end());
            std::vector<seg2> c;
            for (std::size_t i = 0; i < pts.size(); ++i) {
                const pt2 a = pts[i], b = pts[(i + 1) % pts.size()];
                c.push_back(seg2{a.x, a.y, b.x, b.y});
            }
            boundary_rec b{};
            b.segments = c.data();
            b.segment_count = static_cast<std::int32_t>(c.size());
            std::vector<pt2> queries;
            for (int k = 0; k < 2000; ++k) queries.push_back({offset + 12 * u(rng) - 6, offset + 12 * u(rng) - 6});
            for (const seg2& s : c) {
                const double len = std::hypot(s.x2 - s.x1, s.y2 - s.y1);
                const double nx = -(s.y2 - s.y1) / len, ny = (s.x2 - s.x1) / len;
                queries.push_back({s.x1, s.y1});
                for (const double t : {0.5, u(rng), -0.4, 1.4, 1.0 + 1e-3 / len}) {
                    for (const double side : {0.0, 0.5, -0.5, 0.99, -0.99, 1.01, -1.01, 2.0, -2.0, 400.0, -400.0}) {
                        queries.push_back({s.x1 + t * (s.x2 - s.x1) + side * trace_tol * nx,
                                           s.y1 + t * (s.y2 - s.y1) + side * trace_tol * ny});
                    }
                }
            }
            for (const pt2& q : queries) {
                const vec3 contact{q.x, q.y, 0.0}, position{q.x, q.y, 2.0};
                const bool expected = contact_in_by_angle_sum(c, q);
                ++checked;
                in += expected ? 1 : 0;
                ASSERT_EQ(contact_in_boundary(&b, &ball, &contact, &position, 0.0, nullptr), expected ? 1 : 0)
                    << "offset " << offset << " reverse " << reverse << " at " << q.x << " " << q.y;
            }
        }
    }
    EXPECT_GT(in, checked / 5);
    EXPECT_LT(in, checked - checked / 5);
}

TEST(Trace, AppendModeKeepsExistingPoints) {
    trace_fixture f(2.5);
    const vec3 p{1.25, 0, 7};
    ASSERT_GE(plist_append(f.path.get(), 1.25, &p, 0, nullptr, 1), 0);
    contact_b_append_set(1);
    const int r = curve_contact_path_b(&f.tm.m, f.path.get());
    contact_b_append_set(0);
    ASSERT_EQ(r, 1);
    ASSERT_EQ(f.path->count, 1);
    EXPECT_EQ(f.path->points[0].z, 7.0);
}

TEST(Trace, RatioModeTwoStopsAtTheFirstRatedStation) {
    // A 45-degree slope across the guide: contact beside the centre, ratio 1/sqrt(2).
    trace_fixture f(2.5);
    testkit::tri_model slope({tri3{{{-10, -10, -10}, {20, -10, -10}, {-10, 10, 10}}}});
    slope.m.guide = f.guide;
    slope.m.ratio_mode = 2;
    slope.m.ratio_limit = 0.9;
    plist_owner path{plist_new(100, 1)};
    EXPECT_EQ(curve_contact_path_b(&slope.m, path.get()), 0);
    EXPECT_EQ(path->count, 1);
    slope.m.ratio_limit = 0.5;
    EXPECT_EQ(curve_contact_path_b(&slope.m, path.get()), 1);
    EXPECT_NEAR(slope.m.ratio_limit, 0.9 * std::sqrt(0.5), 1e-9);
    slope.m.guide = nullptr;
}

int g_trace_b_polls = 0;
int g_trace_b_poll_answer = 0;
int trace_b_counting_poll() {
    ++g_trace_b_polls;
    return g_trace_b_poll_answer;
}

// Stations 1 apart: a guide of 100 never polls, one of 5000 polls at every station past the
// first trace_b_poll_stations, and a stop request ends it there with the stations before.
TEST(Trace, LongLinePollsTheCancelRequestAtEveryStationPastItsFirstOnes) {
    (void)cancel_poll_set(trace_b_counting_poll);
    g_trace_b_poll_answer = 0;
    for (const double length : {100.0, 5000.0}) {
        trace_fixture f(length);
        g_trace_b_polls = 0;
        contact_corners_set(0);
        ASSERT_EQ(curve_contact_path_b(&f.tm.m, f.path.get()), 1);
        contact_corners_set(1);
        // Every station of these is in the path; the refinement's sweep over the long path
        // polls as well.
        const int past = f.path->count - static_cast<int>(trace_b_poll_stations) + 1;
        if (length < 1000.0) {
            EXPECT_EQ(g_trace_b_polls, 0);
        } else {
            EXPECT_GE(g_trace_b_polls, past);
        }
    }
    trace_fixture f(5000.0);
    g_trace_b_polls = 0;
    g_trace_b_poll_answer = 1;
    EXPECT_EQ(curve_contact_path_b(&f.tm.m, f.path.get()), trace_cancelled);
    EXPECT_EQ(g_trace_b_polls, 1);
    EXPECT_EQ(f.path->count, trace_b_poll_stations - 1);
    (void)cancel_poll_set(nullptr);
    g_trace_b_poll_answer = 0;
}

// A step that does not move the parameter on (here a model without steps) would trace one
// place for ever: the trace fails at once, like a list that cannot grow.
TEST(Trace, StepThatDoesNotAdvanceFailsAtOnce) {
    trace_fixture f(2.5);
    f.tm.m.step_max = 0.0;
    f.tm.m.step_min = 0.0;
    EXPECT_EQ(curve_contact_path_b(&f.tm.m, f.path.get()), -2);
    EXPECT_EQ(f.path->count, 1);
    EXPECT_EQ(curve_contact_path_b(&f.tm.m, nullptr), -2);
}

TEST(Raster, HolesAndTheOverride) {
    // A plate from x = 0 to 2 at z = 1.5; the raster runs to x = 3 (a hole).
    testkit::tri_model tm({tri3{{{0, -1, 1.5}, {2, -1, 1.5}, {0, 3, 1.5}}},
                  tri3{{{2, -1, 1.5}, {2, 3, 1.5}, {0, 3, 1.5}}}});
    tm.m.z_bottom = -5.0;
    height_grid* g = hgrid_new(1.0, vec3{0.5, 0, 0}, vec3{2.5, 2, 0});
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->rows, 3);
    ASSERT_EQ(g->columns, 3);
    EXPECT_EQ(raster_lines_project(g, &tm.m), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(g->heights[i][0], 1.5);
        EXPECT_DOUBLE_EQ(g->heights[i][1], 1.5);
        EXPECT_DOUBLE_EQ(g->heights[i][2], -6.0);
    }
    EXPECT_EQ(g->base_height, -5.0);
    tool_shape buf{};
    EXPECT_EQ(contact_tool_get_b(&buf), 0);
    hgrid_free(g);
}

TEST(Raster, ChordWidth) {
    EXPECT_DOUBLE_EQ(cut_chord_width(5, 5), 9.0);
    EXPECT_DOUBLE_EQ(cut_chord_width(5, 1), 6.0);
    EXPECT_NEAR(cut_chord_width(5, 0.1), 1.99, 0.005);
    EXPECT_DOUBLE_EQ(cut_chord_width(5, 7), 9.0);
}

}  // namespace
}  // namespace tarnwick
