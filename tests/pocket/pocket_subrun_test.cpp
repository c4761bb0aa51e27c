// The in-process sub-runs read back: the level runner's default hooks on hand-written result
// files (kinds, arcs broken by *STEP_MIN, the end point merge, coincident bulge points), the
// profile sub-run's parameter file, point buffers, infeed smoothing, return trimming and the
// profile hooks, and the profile sub-run's failures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cycle/base/bnd_pocket_settings.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/zfin_settings.h"
#include "cycle/output/pof_reader.h"
#include "geom/plist.h"
#include "pocket/cycle/pocket_hooks.h"
#include "pocket/cycle/pocket_level_run.h"
#include "pocket/cycle/pocket_subrun.h"
#include "testkit/kvx_kit.h"
#include "testkit/message_sink.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

// The level hooks installed around one read of a result file.
struct level_read {
    // The destructor body runs before this member is released, so the hooks lose their target
    // while the list still exists.
    plist_owner list{plist_new(64, 1)};
    level_read() {
        pof_callbacks_install(&pocket_pof_hooks);
        pocketsub_result_set(list.get());
    }
    ~level_read() {
        pocketsub_result_set(nullptr);
        pof_callbacks_restore();
    }
    // The result file has a fixed relative name, so a second read overwrites the first. The tests
    // here create a scratch_dir before calling this.
    int read(const std::string& text) {
        testkit::write_file("tmp.pof", text);
        return pof_to_dxf("tmp.pof");
    }
};

// The six points have x = 1, 0, 1, 2, 3, 4: the opening point, the chain's start, then the four
// feeds. A vfull mark goes on the first point after it, so x = 2 carries 120 and x = 4 carries
// 121, while the points between and before them keep the 102 in force since vstart(drill).
TEST(LevelReadBack, KindsAndFullMarks) {
    testkit::scratch_dir dir;
    level_read r;
    ASSERT_EQ(r.read("0: cycle(x)\n31: vstart(drill)\n31: oContour( ) {\n31: oM( x[/0] y[/0] z[/0] )\n"
                     "31: oL( x[/1] )\n31: vfull(start)\n31: oL( x[/2] )\n31: oL( x[/3] )\n"
                     "31: vfull(end)\n31: oL( x[/4] )\n31: }\n0: cycleEnd(x)\n"),
              0);
    const point_list* l = r.list.get();
    // The reader opens the chain at the first feed's end and then passes the chain's start.
    ASSERT_EQ(l->count, 6);
    // Copied into a vector so that one comparison covers the whole sequence and a failure prints
    // both sides.
    const std::vector<int> kinds(l->kinds, l->kinds + l->count);
    // The first point is a break point (kind 513), which the list keeps without its low byte.
    const int drill = 1 | (102 << 8);
    // A kind holds the point type in its low byte and the mark above it. The opening break point
    // is 513 = 1 | (2 << 8), and without its low byte 512 remains.
    EXPECT_EQ(kinds, (std::vector<int>{512, drill, drill, 1 | (120 << 8), drill, 1 | (121 << 8)}));
    for (int i = 0; i < l->count; ++i) EXPECT_EQ(l->params[i], i);
}

TEST(LevelReadBack, ArcsAndStraightMoves) {
    testkit::scratch_dir dir;
    zfin_settings& z = *zfin_settings_get();
    const double step_min = z.step_min;
    z.step_min = 0.01;
    level_read r;
    // A bulge-0 move and a counter-clockwise half circle of radius 5 about (5, 0).
    ASSERT_EQ(r.read("0: cycle(x)\n31: oContour( ) {\n31: oM( x[/0] y[/0] z[/0] )\n"
                     "31: oA( o[+] x[/10/5] y[/0/0] )\n31: }\n"),
              0);
    const point_list* l = r.list.get();
    ASSERT_GT(l->count, 20);
    // A chord over the angle s on radius r leaves the arc by at most r(1 - cos(s/2)). Setting that
    // to step_min = 0.01 with r = 5 gives s = 2 acos(0.998), about 0.1265 rad. The half circle
    // then needs 25 steps, which is why more than 20 points are required above.
    const double step = 2 * std::acos(1 - 0.01 / 5);
    EXPECT_NEAR(step, 0.1265, 1e-4);
    // The loop skips the opening points and stops before the last one. 24 full steps cover about
    // 3.036 of the 3.1416 rad, so the final step is a shorter remainder of about 0.105 and would
    // fail the comparison.
    for (int i = 3; i + 1 < l->count; ++i) {
        const double a0 = std::atan2(l->points[i - 1].y, l->points[i - 1].x - 5);
        const double a1 = std::atan2(l->points[i].y, l->points[i].x - 5);
        // atan2 jumps by 2 pi at the negative x side of the centre, which is where this arc
        // starts. The remainder folds such a difference back to the real step.
        EXPECT_NEAR(std::fabs(std::remainder(a1 - a0, 2 * M_PI)), step, 1e-9) << i;
        EXPECT_NEAR(std::hypot(l->points[i].x - 5, l->points[i].y), 5, 1e-9);
    }
    // Compared exactly: the arc has to close on the programmed end coordinate, not on a value
    // rebuilt from an angle within rounding.
    EXPECT_EQ(l->points[l->count - 1].x, 10);
    z.step_min = step_min;
}

TEST(LevelReadBack, CoincidentBulgePointsAndEndMerge) {
    pocket_bulge_arc arc{};
    // With start and end equal the chord has no length, so a bulge of 0.5 defines neither radius
    // nor centre.
    EXPECT_EQ(arc_from_bulge(vec3{1, 1, 0}, vec3{1, 1, 0}, 0.5, &arc), -1);
    plist_owner list{plist_new(16, 1)};
    // The hook functions are called directly here, so the target list is needed but no reader
    // table is installed.
    pocketsub_result_set(list.get());
    // This point becomes the start of the arcs below, because pof_hook_arc is passed just an end
    // point and a bulge and has to take the start from the list.
    ASSERT_EQ(pof_hook_point("", 2, vec3{1, 1, 0}), 0);
    // The end equals the point already in the list. The hook reports the failure and leaves the
    // list as it was, so a refused arc adds no partial points.
    EXPECT_EQ(pof_hook_arc("", 2, vec3{1, 1, 0}, 0.5), -1);
    EXPECT_EQ(list->count, 1);
    // A straight move adds its end point alone.
    EXPECT_EQ(pof_hook_arc("", 2, vec3{3, 1, 0}, 0.0), 0);
    EXPECT_EQ(list->count, 2);
    // The target is cleared before the local list goes out of scope, otherwise the hooks would
    // keep a pointer to released memory.
    pocketsub_result_set(nullptr);
}

TEST(ProfileParameterFile, ScaleAndAllowance) {
    testkit::scratch_dir dir;
    const double scale = comp_scale;
    comp_scale = 25;
    const bnd_pocket_settings saved = boundary_pocket_settings;
    boundary_pocket_settings.fillet_radius = 0.5;
    boundary_pocket_settings.flat_connect_factor = 0.3;
    boundary_pocket_settings.pocket_reduce = 0;
    boundary_pocket_settings.edge_movement = 1;
    // Lengths are divided by comp_scale: radius 25 at scale 25 gives the diameter 2 x 25 / 25 =
    // 2.0000 and the allowance -25 / 25 = -1.0000. The fillet radius of 0.5 is written unscaled,
    // and backslashes in the two paths come out as forward slashes.
    ASSERT_EQ(pocket_profile_write_pcf(25, 0, 1, 1, "tmp.pcf", "w\\tmp.pof", "w\\g.kvx"), 1);
    // The file is already written, so the globals can go back before the comparison.
    comp_scale = scale;
    boundary_pocket_settings = saved;
    // The whole text is compared, so a change of spacing, number of decimals or line order in the
    // writer shows up here too.
    EXPECT_EQ(testkit::read_file("tmp.pcf"),
              "; ----------------------------------------------------------------------\n"
              "; PCF cvproftl - pocket strategy\n"
              "; ----------------------------------------------------------------------\n"
              "\n"
              "  geoSource         :=  \"w/g.kvx\"\n"
              "  pofFilename       :=  \"w/tmp.pof\"\n"
              "  toolDiameter      :=  2.0000\n"
              "  planeAllowance    :=  -1.0000\n"
              "  orientation        :=  counterClockwise\n"
              "  lengthOfUnit      :=  inch\n"
              "\n"
              "  clearancePlane    :=  1.0\n"
              "  clearanceDistance :=  0.0\n"
              "  infeedDepth       :=  100000.0\n"
              "  infeedFactor      :=  0.5\n"
              "  oriAutomatic      :=  full\n"
              "  reduceFactor      := 0.200\n"
              "  filletRadius      :=  0.500000\n"
              "  triggerInfeed     :=  true\n"
              "  suppressReduction :=  true\n"
              "  edgeMovement      :=  force\n"
              "\n"
              "  NCOutp             :=  false\n"
              "\n"
              "; ----------------------------------------------------------------------\n");
}

TEST(ProfileParameterFile, OrientationAndRefusedPaths) {
    testkit::scratch_dir dir;
    struct row {
        int o, invert;
        const char* line;
    };
    // The two flags combine as an exclusive or: equal values give counterClockwise, different
    // values give clockwise. All four combinations are covered.
    for (const row& r : {row{1, 1, "counterClockwise"}, row{0, 0, "counterClockwise"},
                         row{1, 0, "clockwise"}, row{0, 1, "clockwise"}}) {
        ASSERT_EQ(pocket_profile_write_pcf(4, 0, r.o, r.invert, "tmp.pcf", "tmp.pof", "g.kvx"), 1);
        const std::string text = testkit::read_file("tmp.pcf");
        EXPECT_NE(text.find(std::string("  orientation        :=  ") + r.line + "\n"), std::string::npos)
            << r.o << r.invert;
    }
    // Small tools in millimetres: the factor stays 0.5 when a/s x 0.5 is at most 0.2.
    ASSERT_EQ(pocket_profile_write_pcf(0.4, 0, 0, 0, "tmp.pcf", "tmp.pof", "g.kvx"), 1);
    EXPECT_NE(testkit::read_file("tmp.pcf").find("  reduceFactor      := 0.500\n"), std::string::npos);
    // Paths are written between double quotes, one setting to a line. A quote inside a path would
    // end the value early and a line break would split the setting, so both are refused. The third
    // call fails because its directory does not exist.
    EXPECT_EQ(pocket_profile_write_pcf(4, 0, 0, 0, "tmp.pcf", "tmp.pof", "g\".kvx"), -1);
    EXPECT_EQ(pocket_profile_write_pcf(4, 0, 0, 0, "tmp.pcf", "a\nb.pof", "g.kvx"), -1);
    EXPECT_EQ(pocket_profile_write_pcf(4, 0, 0, 0, "no_dir/tmp.pcf", "tmp.pof", "g.kvx"), -1);
}

TEST(PointBuffer, ArcStepsAndShortArcs) {
    const bnd_pocket_settings saved = boundary_pocket_settings;
    // The point buffer takes its chord tolerance from the boundary pocket settings, whereas the
    // level hooks above take theirs from zfin_settings.
    boundary_pocket_settings.step_min = 0.01;
    point_buffer* b = point_buffer_new(2);  // grows as points come
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(point_buffer_add(b, pt2{5, 0}), 0);
    // Quarter circle of radius 5 about the origin.
    ASSERT_EQ(point_buffer_add_arc(std::tan(M_PI / 8), b, vec3{0, 5, 0}), 0);
    const double g = 2 * std::acos(1 - 0.01 / 5);
    // (pi/2) / 0.1265 is about 12.4, so there are 12 full steps and a shorter one to the end: 13
    // points after the start, 14 in all.
    EXPECT_EQ(b->count, 1 + static_cast<int>(std::ceil((M_PI / 2) / g)));
    EXPECT_NEAR(std::atan2(b->points[1].y, b->points[1].x), g, 1e-9);
    // The lengths add up chords, not arcs, so the total falls about 0.005 short of 7.854. The
    // tolerance leaves room for that.
    EXPECT_NEAR(b->lengths[b->count - 1], 5 * M_PI / 2, 0.01);
    // An arc whose step exceeds its sweep gives its end point alone.
    const int before = b->count;
    // The sweep is 0.01 rad, far below the 0.1265 step. The end point fits it: on radius 5 that
    // sweep moves about 0.05 along x.
    ASSERT_EQ(point_buffer_add_arc(std::tan(0.01 / 4), b, vec3{-0.05, 5, 0}), 0);
    EXPECT_EQ(b->count, before + 1);
    point_buffer_free(b);
    boundary_pocket_settings = saved;
    EXPECT_EQ(point_buffer_add_arc(0.5, nullptr, vec3{}), -1);
}

TEST(PointBuffer, SmoothingAnInfeedKeepsTheEndsAndRoundsTheStep) {
    point_buffer* b = point_buffer_new(4);
    for (const pt2 p : {pt2{0, 0}, pt2{10, 0}, pt2{10, 1}, pt2{20, 1}}) ASSERT_EQ(point_buffer_add(b, p), 0);
    // Marks the corner at (10, 0), where the path steps sideways from y = 0 to y = 1. This is the
    // infeed to be smoothed.
    b->flags[1] = 1;
    // The third argument is the search direction. No further flag lies backwards from point 1 or
    // forwards from point 2, so both searches run to the end of the buffer and return the 10 units
    // of straight path on that side.
    EXPECT_DOUBLE_EQ(point_buffer_length_to_flag(b, 1, -1), 10);
    EXPECT_DOUBLE_EQ(point_buffer_length_to_flag(b, 2, 1), 10);
    point_buffer_smooth_infeeds(b, 2.0);
    // The two ends stay, and 11 points take the place of the two corners.
    ASSERT_EQ(b->count, 13);
    EXPECT_EQ(b->points[0].x, 0);
    EXPECT_EQ(b->points[0].y, 0);
    EXPECT_EQ(b->points[12].x, 20);
    EXPECT_EQ(b->points[12].y, 1);
    // The path must not turn back in x or y. As the rise is 1 in total and a single gap must stay
    // below 0.5, the sideways step has to be spread over at least three gaps.
    for (int k = 1; k < b->count; ++k) {
        EXPECT_GE(b->points[k].y, b->points[k - 1].y - 1e-12) << k;
        EXPECT_LT(b->points[k].y - b->points[k - 1].y, 0.5) << k;
        EXPECT_GT(b->points[k].x, b->points[k - 1].x - 1e-12) << k;
    }
    point_buffer_free(b);
}

TEST(PointBuffer, SplitAt) {
    point_buffer* b = point_buffer_new(4);
    for (const pt2 p : {pt2{0, 0}, pt2{4, 0}, pt2{4, 3}}) ASSERT_EQ(point_buffer_add(b, p), 0);
    int ins = -1;
    // The points lie at lengths 0, 4 and 7. 4.000001 is within the tolerance of the second point,
    // so its index 1 is returned and nothing is inserted.
    EXPECT_EQ(point_buffer_split_at(b, 4.000001, 1e-5, &ins), 1);
    EXPECT_EQ(ins, 0);
    // 5.5 lies 1.5 into the second segment, so a new point (4, 1.5) goes in at index 2 and the old
    // end moves to index 3.
    EXPECT_EQ(point_buffer_split_at(b, 5.5, 1e-5, &ins), 2);
    EXPECT_EQ(ins, 1);
    EXPECT_DOUBLE_EQ(b->points[2].y, 1.5);
    // The path is 7 long, so 8 lies beyond its end and is refused.
    EXPECT_EQ(point_buffer_split_at(b, 8, 1e-5, &ins), -1);
    point_buffer_free(b);
}

// The buffer is freed once the curve is made, so the curve must hold its own points. The caller
// owns the result.
profile_curve* curve_of(const std::vector<pt2>& pts) {
    point_buffer* b = point_buffer_new(4);
    for (const pt2 p : pts) (void)point_buffer_add(b, p);
    profile_curve* c = point_buffer_to_curve(b);
    point_buffer_free(b);
    return c;
}

TEST(ProfileCurves, TrimKeepsTheStartAndTheLastTwoRounds) {
    std::vector<pt2> pts{{0, 0}};
    for (int round = 0; round < 3; ++round) {
        // A round ends 0.1 from the start, inside the 0.2 tolerance used below. That gives 13
        // points with returns at indices 4, 8 and 12.
        for (const pt2 p : {pt2{10, 0}, pt2{10, 10}, pt2{0, 10}, pt2{0.1, 0}}) pts.push_back(p);
    }
    pcurve_owner c{curve_of(pts)};
    ASSERT_TRUE(c);
    EXPECT_EQ(curve_count_returns(c.get(), 0.2), 3);
    // Returns are counted from 1, so number 2 is at index 8. Asking for a fourth gives -1.
    EXPECT_EQ(curve_find_return(c.get(), 2, 0.2), 8);
    EXPECT_EQ(curve_find_return(c.get(), 4, 0.2), -1);
    curve_list_trim_returns(c.get(), 0.2);
    curve_list_lengths(c.get());
    // The start and points 8 to 12 remain: the second return and the lap from there to the third.
    // Points 1 to 7 are dropped, so the new second point is the return at x = 0.1.
    ASSERT_EQ(c->count, 6);
    EXPECT_EQ(c->points[0].x, 0);
    EXPECT_EQ(c->points[1].x, 0.1);
    EXPECT_EQ(c->points[2].x, 10);
    // Trimming changes the distances along the curve, so the lengths are rebuilt first and the
    // curve's end must match the last of them.
    EXPECT_DOUBLE_EQ(c->end, c->lengths[5]);
}

TEST(ProfileReadBack, ContoursBecomeScaledCurvesAndSinglePointsAreDropped) {
    testkit::scratch_dir dir;
    const double scale = comp_scale;
    comp_scale = 2;
    pof_reader_hooks hooks{};
    (void)pof_callbacks_clear(&hooks);
    hooks.planar_begin = profile_on_contour_start;
    hooks.chain_end = profile_on_contour_end;
    hooks.planar_point = profile_on_feed;
    hooks.spatial_point = profile_on_move;
    hooks.on_infeed = profile_on_infeed;
    pof_callbacks_install(&hooks);
    // A coordinate left out keeps its value, so the first contour runs (0, 0), (1, 0), (1, 2). At
    // scale 2 this becomes (0, 0), (2, 0), (2, 4), with length 2 + 4 = 6. The second contour has
    // one point and must leave no curve.
    testkit::write_file("tmp.pof", "0: cycle(x)\n31: oContour( ) {\n31: oM( x[/0] y[/0] )\n31: oL( x[/1] )\n"
                                   "31: oL( y[/2] )\n31: }\n31: oContour( ) {\n31: oM( x[/5] y[/5] )\n31: }\n"
                                   "0: cycleEnd(x)\n");
    const int read = pof_to_dxf("tmp.pof");
    pof_callbacks_restore();
    // The hooks gather their curves outside this test, and taking them hands ownership to the
    // caller.
    pcurve_owner list{profile_result_take()};
    comp_scale = scale;
    EXPECT_EQ(read, 0);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(list->kind, 99);
    ASSERT_EQ(list->count, 3);
    EXPECT_EQ(list->points[0].x, 0);
    EXPECT_EQ(list->points[1].x, 2);
    EXPECT_EQ(list->points[2].y, 4);
    EXPECT_DOUBLE_EQ(list->end, 6);
}

TEST(PocketProfile, FailuresGiveNoCurvesAndTheirMessage) {
    testkit::scratch_dir dir;
    testkit::message_sink sink;
    // Messages are matched by their leading number, so the wording may change. The sink is cleared
    // between cases so that an earlier message cannot satisfy a later check.
    auto sent = [&](const char* prefix) {
        for (const std::string& l : sink.lines()) {
            if (l.starts_with(prefix)) return true;
        }
        return false;
    };
    // No geometry file: the pocket run fails.
    EXPECT_EQ(pocket_profile("missing.kvx", 4, 0, 0, 0), nullptr);
    EXPECT_TRUE(sent("851")) << testing::PrintToString(sink.lines());
    EXPECT_TRUE(sent("852"));
    // A boundary that the run accepts but that gives no path (it encloses no area and is
    // cleaned away): nothing to read back.
    sink.clear();
    testkit::write_file("g.kvx", testkit::kvx_file("oContour( ) {\n oL( x[0/4] y[0/0] )\n"
                                                   " oL( x[4/0] y[0/0] )\n}\n"));
    EXPECT_EQ(pocket_profile("g.kvx", 4, 0, 0, 0), nullptr);
    EXPECT_TRUE(sent("853")) << testing::PrintToString(sink.lines());
    EXPECT_TRUE(sent("854"));
    // The result file is complete up to its closing entry, so the null result comes from the
    // absence of paths and not from a run that broke off.
    EXPECT_NE(testkit::read_file("tmp.pof").find("cycleEnd("), std::string::npos);
    // The parameter file cannot be written.
    sink.clear();
    const bnd_pocket_settings saved = boundary_pocket_settings;
    // The geometry file from the previous case still exists, so the missing directory is what
    // makes this call fail.
    std::snprintf(boundary_pocket_settings.tmp_dir.data(), bnd_pocket_text_size, "%s", "no_such_dir");
    EXPECT_EQ(pocket_profile("g.kvx", 4, 0, 0, 0), nullptr);
    boundary_pocket_settings = saved;
    EXPECT_TRUE(sent("850"));
}

double seg_distance(pt2 p, pt2 a, pt2 b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double l2 = dx * dx + dy * dy;
    // t is the foot of the perpendicular as a fraction of the segment, clamped below to [0, 1] so
    // that points past an end measure to that end. A segment of zero length would divide by zero,
    // so it uses t = 0, the distance to a.
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0.0;
    t = std::fmax(0.0, std::fmin(1.0, t));
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// The largest distance from a point of one set of polylines to the other set.
double polylines_gap(const std::vector<std::vector<pt2>>& from, const std::vector<std::vector<pt2>>& to) {
    double worst = 0;
    for (const auto& line : from) {
        for (const pt2 p : line) {
            // If the other set is empty this value survives and fails the caller's limit. An empty
            // first set gives 0 instead, so callers have to check for that themselves.
            double best = 1e300;
            for (const auto& other : to) {
                for (std::size_t i = 0; i + 1 < other.size(); ++i) {
                    best = std::fmin(best, seg_distance(p, other[i], other[i + 1]));
                }
                // A polyline of one point has no segment, so the loop above would pass over it.
                if (other.size() == 1) best = std::fmin(best, std::hypot(p.x - other[0].x, p.y - other[0].y));
            }
            worst = std::fmax(worst, best);
        }
    }
    return worst;
}

TEST(PocketProfile, SameGeometryAsTheLevelRunner) {
    // One tool-centre boundary pocketed by the profile sub-run and by the level runner, with
    // the same tool (radius a), step-over (a) and orientation: the cutting paths coincide, also
    // for a tool small enough that the kernel computes at a larger scale.
    for (const double a : {2.0, 0.5}) {
        SCOPED_TRACE(a);
        testkit::scratch_dir dir;
        testkit::message_sink sink;
        const std::string geometry = testkit::kvx_file("oContour( ) {\n oL( x[0/40] y[0/0] )\n"
                                                       " oL( x[40/40] y[0/30] )\n oL( x[40/0] y[30/30] )\n"
                                                       " oL( x[0/0] y[30/0] )\n}\n");
        testkit::write_file("g.kvx", geometry);
        // The profile sub-run is given g.kvx by name, while pocketsub_run takes no geometry name.
        // The same contour is therefore also stored as tmp.kvx.
        testkit::write_file("tmp.kvx", geometry);
        constexpr double z = -5.0;
        const zfin_settings saved = *zfin_settings_get();
        zfin_settings& zs = *zfin_settings_get();
        zs.horizustel = a;
        zs.aufmass_hori = 0;
        zs.seite = 1;
        plist_owner list{plist_new(64, 1)};
        // The level runner reads its result through the hooks its caller installs.
        pof_callbacks_install(&pocket_pof_hooks);
        const int ran = pocketsub_run(a, z, list.get(), 0);
        pof_callbacks_restore();
        *zfin_settings_get() = saved;
        ASSERT_EQ(ran, 1);
        // Starts with one empty polyline so that back() is valid for the first point.
        std::vector<std::vector<pt2>> level{{}};
        for (int i = 0; i < list->count; ++i) {
            const vec3& p = list->points[i];
            // Points at cutting depth belong to a path and points at other heights are moves
            // between paths. A new polyline is opened just when the current one has points, so
            // several lifted points in a row leave a single empty entry at most, which is removed
            // after the loop.
            if (std::fabs(p.z - z) < 1e-6) {
                level.back().push_back({p.x, p.y});
            } else if (!level.back().empty()) {
                level.emplace_back();
            }
        }
        if (level.back().empty()) level.pop_back();
        ASSERT_FALSE(level.empty());

        pcurve_owner curves{pocket_profile("g.kvx", a, 0, 0, 0)};
        ASSERT_TRUE(curves);
        std::vector<std::vector<pt2>> profile;
        for (const profile_curve* c = curves.get(); c != nullptr; c = c->next) {
            profile.emplace_back(c->points, c->points + c->count);
        }
        // The gap is measured from the vertices of the first set to the segments of the second, so
        // the two runs may divide their paths differently. Both directions are needed: a ring
        // present in one result alone goes unnoticed when measuring from the other.
        EXPECT_LT(polylines_gap(profile, level), 1e-3);
        EXPECT_LT(polylines_gap(level, profile), 1e-3);
        // The first ring runs on the boundary itself (tool-centre contour, offset 0).
        double xmin = 1e300;
        double xmax = -1e300;
        for (const auto& l : profile) {
            for (const pt2 p : l) {
                xmin = std::fmin(xmin, p.x);
                xmax = std::fmax(xmax, p.x);
            }
        }
        EXPECT_NEAR(xmin, 0, 1e-3);
        EXPECT_NEAR(xmax, 40, 1e-3);
    }
}

}  // namespace
}  // namespace tarnwick
