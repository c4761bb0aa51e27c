// Crest smoothing of short links, on a ridge whose crest falls along y (a ball of radius 2
// crossing it along x): the crest search on plain lists, the move of a point off the crest,
// the three rebuilt links against a brute-force ball over the analytic surface (kind-3 and
// kind-4 models), and the smoothing step of the facet link path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "contact/curve_contact_path.h"
#include "curves/pcurve.h"
#include "cycle/base/mem.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "models/model.h"
#include "models/model_load.h"
#include "paths/link_crest.h"
#include "paths/link_facet.h"
#include "paths/link_state.h"
#include "paths/macro_link.h"
#include "testkit/link_paths.h"
#include "testkit/model_files.h"
#include "testkit/nc_recorder.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

constexpr double ball_radius = 2.0;

struct surface {
    double slope;
    double fall;
    double cap;
    double operator()(double x, double y) const {
        return testkit::ridge_height(x, y, slope, fall, cap);
    }
};
// The crest falls along y; the flat one is cut at 2.25 for |x| <= 0.5.
constexpr surface sloped{0.5, 1.0, 100.0};
constexpr surface flat_top{1.5, 0.0, 2.25};

// The ball's centre height at (x, y) by brute force: the highest centre over surface samples
// every 0.02 within the radius. Samples are a subset of the surface, so the true resting height
// is never lower.
double oracle_centre(const surface& f, double x, double y) {
    constexpr double h = 0.02;
    const double r2 = ball_radius * ball_radius;
    double best = -HUGE_VAL;
    const int n = static_cast<int>(std::ceil(ball_radius / h));
    for (int i = -n; i <= n; ++i) {
        for (int j = -n; j <= n; ++j) {
            const double dx = i * h, dy = j * h, d2 = dx * dx + dy * dy;
            if (d2 > r2) continue;
            best = std::max(best, f(x + dx, y + dy) + std::sqrt(r2 - d2));
        }
    }
    return best;
}

double crest_rest_z(const model* m, double x, double y) {
    vec3 p{x, y, 0.0};
    vec3 c{};
    return model_contact_at(&p, m, &c) != 0 ? p.z : -HUGE_VAL;
}

// The ridge as a kind-3 model or as a kind-4 facet file of planar quads.
class RidgeModel {
public:
    RidgeModel(const surface& f, std::int32_t kind) : f_(f) {
        tool_ = testkit::ball_tool(ball_radius);
        if (kind == model_kind_triangles) {
            mesh_ = std::make_unique<testkit::mesh_model>(testkit::ridge(f.slope, f.fall, f.cap), tool_);
            m_ = &mesh_->m;
            ok_ = mesh_->ok;
        } else {
            std::vector<testkit::tri_record> recs;
            for (int i = 0; i < 24; ++i) {
                for (int k = 0; k < 24; ++k) {
                    const double x0 = -6.0 + 0.5 * k, x1 = x0 + 0.5, y0 = -6.0 + 0.5 * i,
                                 y1 = y0 + 0.5;
                    testkit::tri_record r;
                    r.c[0] = {x0, y0, f(x0, y0)};
                    r.c[1] = {x1, y0, f(x1, y0)};
                    r.c[2] = {x1, y1, f(x1, y1)};
                    r.c[3] = {x0, y1, f(x0, y1)};
                    recs.push_back(r);
                }
            }
            testkit::write_file("ridge.3df", testkit::tri_v1_image(recs));
            (void)model_init(&facets_, model_kind_facets);
            facets_.tool = &tool_;
            ok_ = model_load(&facets_, "ridge.3df") == 0;
            facets_.z_bottom = -100.0;
            facets_.z_top = 100.0;
            m_ = &facets_;
        }
        m_->step_max = 0.5;
        m_->step_min = 0.02;
    }
    ~RidgeModel() {
        if (!mesh_) model_free(&facets_);
    }
    RidgeModel(const RidgeModel&) = delete;
    RidgeModel& operator=(const RidgeModel&) = delete;
    model* get() { return m_; }
    bool ok() const { return ok_; }
    const surface& f() const { return f_; }

private:
    surface f_;
    tool_shape tool_{};
    std::unique_ptr<testkit::mesh_model> mesh_;
    model facets_{};
    model* m_ = nullptr;
    bool ok_ = false;
};

// The tool dropped along the straight guide a-b (with the ends' heights), as a link path is.
plist_owner dropped_link(model* m, const profile_curve* guide) {
    plist_owner path{plist_new(1000, 1)};
    model_clone_owner clone{model_clone(m)};
    clone->guide = const_cast<profile_curve*>(guide);
    clone->boundary = nullptr;
    const int r = clone->kind == model_kind_triangles ? curve_contact_path_b(clone.get(), path.get())
                                                      : curve_contact_path_a(clone.get(), path.get());
    clone->guide = nullptr;
    EXPECT_GE(r, 0);
    return path;
}

double highest(const point_list* p) {
    double z = -HUGE_VAL;
    for (int i = 0; i < p->count; ++i) z = std::max(z, p->points[i].z);
    return z;
}

class CrestState : public ::testing::Test {
protected:
    void SetUp() override { link_run_start(); }
    void TearDown() override { link_run_start(); }
    testkit::scratch_dir dir;
};

// The crest is the marked interior point rising most above the guide, provided it also clears
// the guide's highest height by tol; ends and unmarked points never count.
TEST(CrestPointFind, MarkedInteriorPointAboveTheGuide) {
    struct find_case {
        const char* name;
        double h0, h1;                 // guide heights over x 0 .. 4
        std::vector<double> z;         // path heights at x 0, 1, 2, 3, 4
        std::vector<int> marks;
        int expected;
    };
    const find_case cases[] = {
        {"HighestRise", 1.0, 1.0, {1.0, 1.5, 2.0, 1.2, 1.0}, {1, 1, 1, 1, 1}, 2},
        {"UnmarkedSkipped", 1.0, 1.0, {1.0, 1.5, 2.0, 1.2, 1.0}, {1, 1, 0, 1, 1}, 1},
        {"RiseNotAboveTol", 1.0, 1.0, {1.0, 1.05, 1.08, 1.0, 1.0}, {1, 1, 1, 1, 1}, -1},
        {"EndsNeverCount", 1.0, 1.0, {3.0, 1.0, 1.0, 1.0, 3.0}, {1, 1, 1, 1, 1}, -1},
        // Rises 0.5 over the sloped guide at x 2 (2.5) but stays below its top (4) + tol.
        {"BelowTheGuideTop", 1.0, 4.0, {1.0, 1.75, 3.0, 3.25, 4.0}, {1, 1, 1, 1, 1}, -1},
        {"AboveTheGuideTop", 1.0, 4.0, {1.0, 1.75, 4.5, 3.25, 4.0}, {1, 1, 1, 1, 1}, 2},
    };
    for (const find_case& c : cases) {
        SCOPED_TRACE(c.name);
        const vec3 a{0, 0, c.h0}, b{4, 0, c.h1};
        pcurve_owner guide{pcurve_from_points(&a, &b)};
        ASSERT_TRUE(guide);
        plist_owner path{plist_new(8, 1)};
        for (int i = 0; i < 5; ++i) {
            const vec3 p{static_cast<double>(i), 0, c.z[i]};
            ASSERT_GE(plist_append(path.get(), i, &p, 0, &p, c.marks[i]), 0);
        }
        EXPECT_EQ(crest_point_find(guide.get(), 0.1, path.get()), c.expected);
    }
}

// Moving a point off the crest: with no direction it leaves along the way from its model point
// to the tool, here down the falling crest (+y), and stops as soon as the tool rests within tol
// of the wanted height.
TEST_F(CrestState, RaiseMovesOffTheCrestJustFarEnough) {
    RidgeModel sloped_m{sloped, model_kind_triangles};
    RidgeModel flat_m{flat_top, model_kind_triangles};
    ASSERT_TRUE(sloped_m.ok());
    ASSERT_TRUE(flat_m.ok());
    struct raise_case {
        const char* name;
        RidgeModel* model;
        vec3 at;
        vec3 dir;
        double below;  // wanted height: the crest's resting height less this
        int result;
        bool moved;
    };
    const raise_case cases[] = {
        {"AlreadyLowEnough", &sloped_m, {0, 0, 0}, {0, 0, 0}, 0.3, 1, false},
        {"DownTheCrest", &sloped_m, {0, 0, 0}, {0, 0, 0}, 1.5, 1, true},
        {"GivenDirection", &sloped_m, {0, 0, 0}, {0, 1, 0}, 1.5, 1, true},
        {"UphillNeverLowEnough", &sloped_m, {0, 0, 0}, {0, -1, 0}, 1.5, -1, false},
        {"FlatTopGivesNoWayOff", &flat_m, {0, 0, 0}, {0, 0, 0}, 0.5, -1, false},
        {"NoModelUnderThePoint", &sloped_m, {50, 50, 3}, {0, 0, 0}, 0.5, 1, false},
    };
    for (const raise_case& c : cases) {
        SCOPED_TRACE(c.name);
        model* m = c.model->get();
        vec3 p = c.at;
        const double crest = crest_rest_z(m, p.x, p.y);
        if (crest > -HUGE_VAL) p.z = crest;
        const vec3 start = p;
        const double z = (crest > -HUGE_VAL ? crest : p.z) - c.below;
        ASSERT_EQ(crest_point_raise(c.dir, z, crest_raise_tol, m, &p), c.result);
        if (c.result < 0) continue;
        const double moved = std::hypot(p.x - start.x, p.y - start.y);
        EXPECT_EQ(moved > 1e-6, c.moved) << moved;
        if (!c.moved) continue;
        EXPECT_GT(p.y, start.y);
        const double rest = crest_rest_z(m, p.x, p.y);
        EXPECT_LE(rest, z + crest_raise_tol + 1e-9);
        EXPECT_NEAR(p.z, std::max(z, rest), 1e-9);
        // Bisected to the limit: a little less far the tool still rests too high.
        const double back = 0.002 / moved;
        EXPECT_GT(crest_rest_z(m, p.x - back * (p.x - start.x), p.y - back * (p.y - start.y)),
                  z + crest_raise_tol);
    }
}

struct smooth_case {
    const char* name;
    std::int32_t kind;
    int mode;
    bool on_surface;  // the rebuilt link rests on the model (no heights of its own)
};

class CrestSmooth : public CrestState, public ::testing::WithParamInterface<smooth_case> {};

// A short link across the sloped crest: every mode rebuilds it (1) around the crest, keeps its
// ends, lowers its highest point and never lies below the brute-force ball; the Bezier and the
// plan curve rest on the model, the five-point curve keeps its own heights where they are higher.
TEST_P(CrestSmooth, LinkOverTheRidgeStaysOnOrAboveTheSurface) {
    const smooth_case& c = GetParam();
    RidgeModel ridge{sloped, c.kind};
    ASSERT_TRUE(ridge.ok());
    model* m = ridge.get();
    const vec3 a{-1.9, 0, crest_rest_z(m, -1.9, 0)}, b{1.9, 0, crest_rest_z(m, 1.9, 0)};
    pcurve_owner guide{pcurve_from_points(&a, &b)};
    ASSERT_TRUE(guide);
    plist_owner path = dropped_link(m, guide.get());
    ASSERT_GE(path->count, 3);
    const double before = highest(path.get());
    link_params lp = testkit::base_link_params();

    EXPECT_EQ(crest_link_smooth(path.get(), guide.get(), m, &lp, vec3{}), 0) << "switch off";
    g_link_state.crest_enable = 1;
    g_link_state.crest_mode = c.mode;
    ASSERT_EQ(crest_link_smooth(path.get(), guide.get(), m, &lp, vec3{}), 1);
    ASSERT_GE(path->count, 3);
    // The engines stop within their parameter tolerance of the curve's end.
    EXPECT_NEAR(path->points[0].x, a.x, 1e-4);
    EXPECT_NEAR(path->points[0].y, a.y, 1e-4);
    EXPECT_NEAR(path->points[path->count - 1].x, b.x, 1e-4);
    EXPECT_NEAR(path->points[path->count - 1].y, b.y, 1e-4);
    double side = 0.0;
    for (int i = 0; i < path->count; ++i) {
        const vec3& p = path->points[i];
        side = std::max(side, p.y);
        const double under = oracle_centre(ridge.f(), p.x, p.y);
        EXPECT_GE(p.z, under - 1e-6) << i << " at " << p.x << " " << p.y;
        if (c.on_surface) { EXPECT_LT(p.z, under + 0.01) << i << " at " << p.x << " " << p.y; }
    }
    EXPECT_GT(side, 0.2) << "the link bends down the crest";
    EXPECT_LT(highest(path.get()), before - 0.2);
}

INSTANTIATE_TEST_SUITE_P(Modes, CrestSmooth,
                         ::testing::Values(
                             smooth_case{"Bezier", model_kind_triangles, crest_mode_bezier, true},
                             smooth_case{"Arc", model_kind_triangles, crest_mode_arc, true},
                             smooth_case{"Spline", model_kind_triangles, crest_mode_spline, false},
                             smooth_case{"FacetBezier", model_kind_facets, crest_mode_bezier, true},
                             smooth_case{"FacetArc", model_kind_facets, crest_mode_arc, true},
                             smooth_case{"FacetSpline", model_kind_facets, crest_mode_spline, false}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// Links that are left alone or cannot be smoothed: longer than twice the radius in plan (0), a
// guide without heights (0), a flat crest with no way off it (-2 before anything is changed; the
// five-point curve, whose points are moved too, -1).
TEST_F(CrestState, LinksLeftAloneOrRefused) {
    RidgeModel sloped_m{sloped, model_kind_triangles};
    RidgeModel flat_m{flat_top, model_kind_triangles};
    ASSERT_TRUE(sloped_m.ok());
    ASSERT_TRUE(flat_m.ok());
    struct refuse_case {
        const char* name;
        RidgeModel* model;
        double half;  // the link runs from x -half to half along y 0
        bool heights;
        int mode;
        int result;
    };
    const refuse_case cases[] = {
        {"LongerThanTwoRadii", &sloped_m, 2.1, true, crest_mode_bezier, 0},
        {"GuideWithoutHeights", &sloped_m, 1.9, false, crest_mode_bezier, 0},
        {"FlatCrestBezier", &flat_m, 1.9, true, crest_mode_bezier, -2},
        {"FlatCrestArc", &flat_m, 1.9, true, crest_mode_arc, -2},
        {"FlatCrestSpline", &flat_m, 1.9, true, crest_mode_spline, -1},
    };
    link_params lp = testkit::base_link_params();
    for (const refuse_case& c : cases) {
        SCOPED_TRACE(c.name);
        model* m = c.model->get();
        const vec3 a{-c.half, 0, crest_rest_z(m, -c.half, 0)}, b{c.half, 0, crest_rest_z(m, c.half, 0)};
        pcurve_owner guide{pcurve_from_points(&a, &b)};
        ASSERT_TRUE(guide);
        plist_owner path = dropped_link(m, guide.get());
        ASSERT_GE(path->count, 3);
        if (!c.heights) {
            sys_free(guide->heights);
            guide->heights = nullptr;
        }
        const std::vector<vec3> kept(path->points, path->points + path->count);
        g_link_state.crest_enable = 1;
        g_link_state.crest_mode = c.mode;
        EXPECT_EQ(crest_link_smooth(path.get(), guide.get(), m, &lp, vec3{}), c.result);
        if (c.result == 0 || c.result == -2) {
            ASSERT_EQ(path->count, static_cast<int>(kept.size()));
            for (int i = 0; i < path->count; ++i) EXPECT_EQ(path->points[i].z, kept[i].z) << i;
        }
    }
}

// The facet link path hands its dropped link to the smoothing: with the switch on the link sent
// bends down the crest and stays on or above the surface; a crest that cannot be smoothed sends
// the same link as with the switch off (dropped again along the straight line).
TEST_F(CrestState, FacetLinkPathSmoothsOrFallsBack) {
    testkit::nc_recorder rec;
    struct facet_case {
        const char* name;
        surface f;
        int enable;
        bool bends;
    };
    const facet_case cases[] = {
        {"SlopedOff", sloped, 0, false},
        {"SlopedOn", sloped, 1, true},
        {"FlatOff", flat_top, 0, false},
        {"FlatOnFallsBack", flat_top, 1, false},
    };
    std::vector<vec3> flat_off;
    for (const facet_case& c : cases) {
        SCOPED_TRACE(c.name);
        RidgeModel ridge{c.f, model_kind_facets};
        ASSERT_TRUE(ridge.ok());
        model* m = ridge.get();
        link_run_start();
        g_link_state.crest_enable = c.enable;
        link_params lp = testkit::base_link_params();
        lp.reduce_tol_a = lp.reduce_tol_b = 0.0;
        const vec3 a{-1.9, 0, crest_rest_z(m, -1.9, 0)}, b{1.9, 0, crest_rest_z(m, 1.9, 0)};
        ASSERT_EQ(facet_emit_position(1, 0.0, a), 0);
        rec.clear();
        pcurve_owner guide{pcurve_from_points(&a, &b)};
        ASSERT_EQ(facet_link_path(&lp, guide.get(), m, 0), 1);
        ASSERT_FALSE(rec.moves().empty());
        double side = 0.0;
        std::vector<vec3> sent;
        for (const auto& mv : rec.moves()) {
            sent.push_back(mv.p);
            side = std::max(side, std::fabs(mv.p.y));
            EXPECT_GE(mv.p.z, oracle_centre(c.f, mv.p.x, mv.p.y) - 1e-6) << mv.p.x << " " << mv.p.y;
        }
        EXPECT_EQ(side > 0.2, c.bends) << side;
        EXPECT_NEAR(sent.back().x, b.x, 1e-4);
        if (c.f.fall == 0.0 && c.enable == 0) flat_off = sent;
        if (c.f.fall == 0.0 && c.enable != 0) {
            ASSERT_EQ(sent.size(), flat_off.size());
            for (std::size_t i = 0; i < sent.size(); ++i) {
                EXPECT_NEAR(sent[i].x, flat_off[i].x, 1e-4) << i;
                EXPECT_NEAR(sent[i].z, flat_off[i].z, 1e-4) << i;
            }
        }
    }
}

}  // namespace
}  // namespace tarnwick
