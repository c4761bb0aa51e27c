// The arc output filter on a test job: runs of feed moves at one height collected and sent as
// a modal point with fitted lines and arcs, the moves that end a run, split-first, empty
// flushes, the fitting step taken from the Z-level settings and the computation scale, and
// the centre fix of fitted arcs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cycle/output/arcout.h"
#include "cycle/base/comp_scale.h"
#include "cycle/output/nc_feed.h"
#include "cycle/output/nc_output.h"
#include "testkit/nc_fixture.h"
#include "testkit/chains.h"
#include "cycle/base/zfin_settings.h"

namespace cycle_test {
namespace {

std::string num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::fabs(v) < 1e-9 ? 0.0 : v);
    return text;
}

// The channel-31 records as words: R/F (rapid or feed modal move) with the flagged axes and
// their values, L x,y for a feed line, A+/A- x,y@cx,cy for an arc (A- clockwise).
std::vector<std::string> words(nc_job& job) {
    std::vector<std::string> v;
    for (const channel_record& cr : job.records()) {
        if (cr.channel != 31) continue;
        const output_record& r = cr.record;
        if (r.type == 3107 || r.type == 3114) {
            std::string w = r.type == 3107 ? "R" : "F";
            if (r.modal.x_given == 1) w += " x" + num(r.modal.x);
            if (r.modal.y_given == 1) w += " y" + num(r.modal.y);
            if (r.modal.z_given == 1) w += " z" + num(r.modal.z);
            v.push_back(w);
        } else if (r.type == 3111) {
            v.push_back("L " + num(r.move.x) + "," + num(r.move.y));
        } else if (r.type == 3121) {
            v.push_back(std::string(r.move.flag == 1 ? "A- " : "A+ ") + num(r.move.x) + "," + num(r.move.y) +
                        "@" + num(r.move.cx) + "," + num(r.move.cy));
        } else {
            v.push_back("?" + std::to_string(r.type));
        }
    }
    job.records().clear();
    return v;
}

// A job in modal state 2 with the filter installed; the filter is taken down with the job.
struct filter_job {
    nc_job job;
    filter_job() {
        nc_job::warm_up();
        EXPECT_EQ(arcout_begin(), 0);
    }
    ~filter_job() {
        if (arcout_active() != 0) (void)arcout_end();
        zfin_precision_set(-1.0);
        zfin_settings_get()->step_max = 10.0;
    }
    int move(double x, double y, double z, int mode) { return arcout_point_hook(vec3{x, y, z}, mode); }
};

using words_t = std::vector<std::string>;

TEST(ArcOutput, SingleFeedMoveIsModalPointAndOneLine) {
    filter_job f;
    EXPECT_EQ(f.move(1, 2, 5, 0), 0);
    EXPECT_EQ(words(f.job), (words_t{"R x1 y2 z5"}));
    EXPECT_EQ(f.move(4, 6, 5, 1), 0);
    EXPECT_TRUE(words(f.job).empty());  // collected, not sent
    EXPECT_EQ(arcout_active(), 1);
    EXPECT_EQ(arcout_end(), 0);
    EXPECT_EQ(arcout_active(), 0);
    EXPECT_EQ(words(f.job), (words_t{"F x1 y2 z5", "L 4,6"}));
}

TEST(ArcOutput, MovesThatEndARun) {
    filter_job f;
    (void)f.move(0, 0, 5, 0);
    (void)f.move(1, 0, 5, 1);
    (void)f.move(2, 0, 5.00002, 1);  // another height: flush, then an ordinary move
    (void)f.move(3, 0, 5.000021, 1);  // same height within 1e-5: collected
    (void)f.move(3, 1, 5.000021, 0);  // a rapid ends the run
    (void)f.move(4, 1, 5.000021, 1);
    nc_select_reduced_feed(1);  // a change of the reduced-feed mode ends the run
    (void)f.move(5, 1, 5.000021, 1);
    // Reduced feed selected during a run is switched back off when the run ends.
    EXPECT_EQ(nc_reduced_feed_selected(), 0);
    (void)arcout_end();
    EXPECT_EQ(words(f.job), (words_t{"R x0 y0 z5", "F x0 y0 z5", "L 1,0", "F x2 z5.00002", "F x2 y0 z5.00002",
                                     "L 3,0", "R y1", "F x3 y1 z5.00002", "L 4,1", "F x5"}));
}

TEST(ArcOutput, SplitFirstSendsTheFirstSegmentAlone) {
    filter_job f;
    (void)f.move(0, 0, 1, 0);
    (void)f.move(1, 0, 1, 1);
    (void)f.move(2, 0, 1, 1);
    (void)f.move(3, 0, 1, 1);
    (void)words(f.job);
    arcout_split_first_set(1);
    EXPECT_EQ(arcout_flush(), 0);
    EXPECT_EQ(words(f.job), (words_t{"F x0 y0 z1", "L 1,0", "F x1 y0 z1", "L 2,0", "L 3,0"}));
    // The flag lasts until a flush that has something to send.
    arcout_split_first_set(1);
    EXPECT_EQ(arcout_flush(), 0);
    (void)f.move(3, 1, 1, 1);  // starts a new run (the last one was flushed)
    (void)f.move(3, 2, 1, 1);
    (void)f.move(3, 3, 1, 1);
    (void)words(f.job);
    EXPECT_EQ(arcout_flush(), 0);
    EXPECT_EQ(words(f.job), (words_t{"F x3 y1 z1", "L 3,2", "F x3 y2 z1", "L 3,3"}));
}

TEST(ArcOutput, EmptyFlushAndEndSendNothing) {
    filter_job f;
    EXPECT_EQ(arcout_flush(), 0);
    EXPECT_EQ(arcout_end(), 0);
    EXPECT_TRUE(words(f.job).empty());
    // Without the filter installed the hook passes every move on.
    EXPECT_EQ(f.move(1, 1, 1, 0), 0);
    EXPECT_EQ(f.move(2, 1, 1, 1), 0);
    EXPECT_EQ(words(f.job), (words_t{"R x1 y1 z1", "F x2"}));
    EXPECT_EQ(arcout_flush(), 0);
    EXPECT_TRUE(words(f.job).empty());
}

TEST(ArcOutput, CurrentPrecisionGivesOneLinePerSegment) {
    filter_job f;
    const auto p = testkit::arc_points(pt2{0, 0}, 10, 0, M_PI / 2, 6);
    for (std::size_t i = 0; i < p.size(); ++i) (void)f.move(p[i].x, p[i].y, 2, i == 0 ? 0 : 1);
    (void)words(f.job);
    const double step = zmil_fit_tolerance_get();
    (void)arcout_end();
    EXPECT_EQ(zmil_fit_tolerance_get(), step);  // changed only during the flush
    const auto w = words(f.job);
    ASSERT_EQ(w.size(), 7u);
    EXPECT_EQ(w[0], "F x10 y0 z2");
    for (std::size_t i = 1; i < w.size(); ++i) EXPECT_EQ(w[i], "L " + num(p[i].x) + "," + num(p[i].y));
}

TEST(ArcOutput, PositivePrecisionGivesArcs) {
    filter_job f;
    zfin_precision_set(0.01 / 0.75);
    const auto p = testkit::arc_points(pt2{0, 0}, 10, 0, -M_PI / 2, 20);  // clockwise
    for (std::size_t i = 0; i < p.size(); ++i) (void)f.move(p[i].x, p[i].y, 2, i == 0 ? 0 : 1);
    (void)words(f.job);
    (void)arcout_end();
    EXPECT_EQ(words(f.job), (words_t{"F x10 y0 z2", "A- 0,-10@0,0"}));
}

TEST(ArcOutput, StepMaxOverComputationScaleCutsSegments) {
    filter_job f;
    zfin_settings_get()->step_max = 10.0;
    comp_scale = 10.0;
    (void)f.move(0, 0, 0, 0);
    (void)f.move(3.5, 0, 0, 1);
    (void)words(f.job);
    (void)arcout_end();
    comp_scale = 1.0;
    EXPECT_EQ(words(f.job), (words_t{"F x0 y0 z0", "L 1,0", "L 2,0", "L 3,0", "L 3.5,0"}));
}

struct centre_case {
    const char* name;
    zmil_element in;
    pt2 expected;
};
void PrintTo(const centre_case& c, std::ostream* os) { *os << c.name; }

zmil_element arc(pt2 s, pt2 e, pt2 c, double r, int dir) {
    zmil_element a{};
    a.kind = zmil_kind_arc;
    a.start = s;
    a.end = e;
    a.centre = c;
    a.radius = r;
    a.direction = dir;
    return a;
}

class ArcCentreFix : public ::testing::TestWithParam<centre_case> {};

TEST_P(ArcCentreFix, Centre) {
    zmil_element e = GetParam().in;
    arcout_arc_centre_fix(&e);
    EXPECT_NEAR(e.centre.x, GetParam().expected.x, 1e-12);
    EXPECT_NEAR(e.centre.y, GetParam().expected.y, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArcCentreFix,
    ::testing::Values(
        centre_case{"NearMidpointBecomesIt", arc({0, 0}, {2, 0}, {1.000004, 0.000006}, 1, 1), {1, 0}},
        centre_case{"MovedToExactDistance", arc({0, 0}, {6, 0}, {3.1, 3.9}, 5, 1), {3, 4}},
        centre_case{"KeepsItsSide", arc({0, 0}, {6, 0}, {2.9, -4.2}, 5, -1), {3, -4}},
        centre_case{"RadiusShorterThanHalfChord", arc({0, 0}, {6, 0}, {3, 1}, 2, 1), {3, 1}},
        centre_case{"ShortChord", arc({0, 0}, {0.000001, 0}, {5, 5}, 1, 1), {5, 5}}));

TEST(ArcCentreFixLines, LinesUntouched) {
    zmil_element l = arc({0, 0}, {2, 0}, {7, 7}, 1, 1);
    l.kind = zmil_kind_line;
    arcout_arc_centre_fix(&l);
    EXPECT_EQ(l.centre.x, 7);
    arcout_arc_centre_fix(nullptr);
}

}  // namespace
}  // namespace cycle_test
