// Point buffering of the NC output layer: feed runs written as "#D_SPLINE" or "POLY" text on
// channel 32, short runs flushed as single feed records, and the literal block frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "curves/cspline.h"
#include "cycle/base/emit.h"
#include "cycle/base/mem.h"
#include "cycle/output/kvx_writer.h"
#include "cycle/output/nc_feed.h"
#include "cycle/output/nc_output.h"
#include "testkit/nc_fixture.h"

namespace cycle_test {
namespace {

// A job with the modal state at 2, feed 1000, the first position written, and buffering on.
void start_buffering(nc_job& job, int mode) {
    nc_job::warm_up();
    nc_cycle_values v{};
    v.feed_rate = 1000;
    (void)nc_set_cycle_values(&v);
    // This rapid runs while buffering is still off, so the first-position frame and the start at
    // Z20 are behind the mark. A later rapid to the origin then changes Z alone and gives "G0 Z0".
    nc_move(0, 0, 20, 0);
    nc_set_point_buffering(mode);
    // The block start creates the buffer, and only if a buffering mode is already set, so the mode
    // has to come before it.
    EXPECT_EQ(nc_mode_literal_begin(), 0);
    // Text lines and raw records are kept separately, so both must be reset for a test to see its
    // own output alone.
    job.mark();
    job.records().clear();
}

// Rapid P0, feeds P1 to P3, rapid P4.
void four_point_run() {
    nc_move(0, 0, 0, 0);
    nc_move(2, 0.5, 0.2, 1);
    nc_move(3, 1.5, -0.3, 1);
    nc_move(3.5, 3, -1, 1);
    nc_move(3.5, 3, 5, 0);
}

// Object lines on channel 31 go out at once for every move, even while the feed text on channel 32
// is held back. The opening rapid is written as "G0 Z0" and also held as the first point of the
// curve. The last entry belongs to the rapid P4, whose object line comes out before the run that
// the rapid releases.
const std::vector<std::string> run_objects{
    "31: oM[#]( z[/0] )",
    "32: G0 Z0",
    "31: oL[#]( x[/2] y[/0.5] z[/0.2] )",
    "31: oL[#]( x[/3] y[/1.5] z[/-0.3] )",
    "31: oL[#]( x[/3.5] y[/3] z[/-1] )",
    "31: oM[#]( z[/5] )",
};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The spline through the four points, with the lines computed independently.
const std::vector<std::string> dspline_text{
    "32: #D_SPLINE[0,1]", "32: #D_SPLINE[2,3]", "32: #D_SPLINE[4,5]", "32: (------ DATA -----)",
    "32: 0", "32: t0.0000",
    "32: 0.0000 0.4383 3.0000 -1.4383", "32: 0.0000 -0.1629 0.7500 -0.0871",
    "32: 0.0000 0.2915 0.3000 -0.3915",
    "32: t1.0000", "32: 2.1025", "32: 0.0000 0.8242 -0.3170 0.0719", "32: F1000.0000", "32: 1",
    "32: 0.0000 0.0000 0.0000 0.0000", "32: 0.0000 0.0000 0.0000 0.0000",
    "32: 1.0000 0.0000 0.0000 0.0000",
    "32: 2", "32: t0.0000",
    "32: 2.0000 1.5378 -0.6896 0.1517", "32: 0.5000 0.7790 0.2563 -0.0353",
    "32: 0.2000 -0.2049 -0.4586 0.1635",
    "32: t1.0000", "32: 1.5320", "32: 0.0000 0.5803 0.0806 -0.0218", "32: F1000.0000", "32: 3",
    "32: 0.0000 0.0000 0.0000 0.0000", "32: 0.0000 0.0000 0.0000 0.0000",
    "32: 1.0000 0.0000 0.0000 0.0000",
    "32: 4", "32: t0.0000",
    "32: 3.0000 0.7077 -0.3115 0.1038", "32: 1.5000 1.3668 0.1998 -0.0666",
    "32: -0.3000 -0.7282 0.0422 -0.0141",
    "32: t1.0000", "32: 1.7326", "32: 0.0000 0.5898 -0.0100 0.0015", "32: F1000.0000", "32: 5",
    "32: 0.0000 0.0000 0.0000 0.0000", "32: 0.0000 0.0000 0.0000 0.0000",
    "32: 1.0000 0.0000 0.0000 0.0000",
};

// Each bracket holds the end value, the quadratic and the cubic coefficient of a segment over a
// parameter from 0 to 1. The linear one is left out because it follows from the others: for X of
// the first segment, 2.0000 - 0 - 3.0000 + 1.4383 gives 0.4383, the value in the spline text. The
// leading G1 line supplies the start point, and POLY appears on the first segment only.
const std::vector<std::string> poly_text{
    "32: G1 X0.000 Y0.000 Z0.000",
    "32: POLY PO[X]=( 2.0000, 3.0000,-1.4383)PO[Y]=( 0.5000, 0.7500,-0.0871)PO[Z]=( 0.2000, 0.3000,-0.3915)",
    "32: PO[X]=( 3.0000,-0.6896, 0.1517)PO[Y]=( 1.5000, 0.2563,-0.0353)PO[Z]=(-0.3000,-0.4586, 0.1635)",
    "32: PO[X]=( 3.5000,-0.3115, 0.1038)PO[Y]=( 3.0000, 0.1998,-0.0666)PO[Z]=(-1.0000, 0.0422,-0.0141)",
};

const std::vector<std::string> literal_end{"0: NCmode(literal)", "0: NCmode(standard)"};

TEST(NcBuffer, SplineRunWrittenWhenTheRapidArrives) {
    nc_job job;
    start_buffering(job, 1);
    four_point_run();
    EXPECT_EQ(nc_mode_literal_end(), 0);
    // The rapid must release the held run before its own "G0 Z5", or the text on channel 32 would
    // be out of path order. Four points give three segments. Nothing is left for the block end, so
    // its two mode lines stand together.
    EXPECT_EQ(job.lines_since_mark(),
              concat(concat(concat(run_objects, dspline_text), {"32: G0 Z5"}), literal_end));
    // The rapid P4 started a new, empty buffer, which the block end wrote and freed.
    EXPECT_EQ(g_nc_state.point_buffer, nullptr);
}

TEST(NcBuffer, PolylineRun) {
    nc_job job;
    start_buffering(job, 2);
    four_point_run();
    EXPECT_EQ(nc_mode_literal_end(), 0);
    EXPECT_EQ(job.lines_since_mark(),
              concat(concat(concat(run_objects, poly_text), {"32: G0 Z5"}), literal_end));
}

TEST(NcBuffer, BlockEndWritesTheOpenRun) {
    nc_job job;
    start_buffering(job, 1);
    nc_move(0, 0, 0, 0);
    nc_move(2, 0.5, 0.2, 1);
    nc_move(3, 1.5, -0.3, 1);
    nc_move(3.5, 3, -1, 1);
    EXPECT_EQ(nc_mode_literal_end(), 0);
    // No rapid P4 is made here, so its object line, the last of the run, is dropped. The spline
    // now falls between the two mode lines, because the block end is what writes it.
    std::vector<std::string> expected(run_objects.begin(), run_objects.end() - 1);
    expected.push_back("0: NCmode(literal)");
    expected = concat(expected, dspline_text);
    expected.push_back("0: NCmode(standard)");
    EXPECT_EQ(job.lines_since_mark(), expected);
}

// One or two buffered points go out as feed records with every axis, written as G1 lines.
TEST(NcBuffer, ShortRunsAreFlushedAsFeedRecords) {
    nc_job job;
    start_buffering(job, 1);
    nc_move(0, 0, 0, 0);
    nc_move(1, 2, 0, 1);
    nc_move(1, 2, 5, 0);
    std::vector<int> types;
    for (const channel_record& r : job.records()) {
        if (r.channel != 32) continue;
        types.push_back(r.record.type);
        if (r.record.type == 3114) {
            // All three axes are flagged as given, though the second point leaves Z unchanged.
            // That is why the lines below read "G1 X0 Y0 Z0" and "G1 X1 Y2 Z0" instead of naming
            // just the changed axes.
            EXPECT_EQ(r.record.modal.x_given + r.record.modal.y_given + r.record.modal.z_given, 3);
        }
    }
    EXPECT_EQ(types, (std::vector<int>{4016, 3114, 3114, 4016}));
    EXPECT_EQ(job.lines_since_mark(), (std::vector<std::string>{
                                          "31: oM[#]( z[/0] )",
                                          "32: G0 Z0",
                                          "31: oL[#]( x[/1] y[/2] )",
                                          "31: oM[#]( z[/5] )",
                                          "32: G1 X0 Y0 Z0",
                                          "32: G1 X1 Y2 Z0",
                                          "32: G0 Z5",
                                      }));
    // A single point held at the block end.
    job.mark();
    // The previous rapid left an empty buffer, so this one is written as "G0 X4" and held as well.
    // The block end then writes the same position again as a feed with every axis.
    nc_move(4, 2, 5, 0);
    EXPECT_EQ(nc_mode_literal_end(), 0);
    EXPECT_EQ(job.lines_since_mark(), (std::vector<std::string>{
                                          "31: oM[#]( x[/4] )",
                                          "32: G0 X4",
                                          "0: NCmode(literal)",
                                          "32: G1 X4 Y2 Z5",
                                          "0: NCmode(standard)",
                                      }));
}

TEST(NcBuffer, FlushedFeedRecordOpensTheFirstPosition) {
    nc_job job;
    output_record r{};
    r.type = 3114;
    // The record is sent straight to the channel, without the buffer and without an earlier first
    // position. The frame must therefore open before this one line and close after it.
    r.modal.x_given = r.modal.y_given = r.modal.z_given = 1;
    r.modal.x = 1;
    r.modal.y = 2;
    r.modal.z = 3;
    cycle_emit(job.cycle(), 32, &r);
    EXPECT_EQ(job.lines_since_mark(), (std::vector<std::string>{
                                          "10: nctx(BFP)",
                                          "10: nctx(0)",
                                          "10: arg(I:firstPosition:=1)",
                                          "32: G1 X1 Y2 Z3",
                                          "10: arg(I:firstPosition:=0)",
                                          "10: proc(firstPosition3D)",
                                          "10: nctx(AFP)",
                                          "10: nctx(0)",
                                      }));
}

TEST(NcBuffer, PointsOffSuppressTheFlushedRecords) {
    nc_job job;
    start_buffering(job, 1);
    nc_move(0, 0, 0, 0);
    nc_move(1, 0, 0, 1);
    // Points are switched off while two are already held. The block end still writes its mode
    // lines but puts nothing between them, so the switch counts at the time of writing, not of
    // buffering.
    nc_enable_points(0);
    EXPECT_EQ(nc_mode_literal_end(), 0);
    EXPECT_EQ(job.lines_since_mark(), (std::vector<std::string>{
                                          "31: oM[#]( z[/0] )",
                                          "32: G0 Z0",
                                          "31: oL[#]( x[/1] )",
                                          "0: NCmode(literal)",
                                          "0: NCmode(standard)",
                                      }));
}

TEST(NcBuffer, BufferingOffOrNoBufferWritesFeedsDirectly) {
    nc_job job;
    start_buffering(job, 0);
    // With mode 0 the block start still answers 0 but makes no buffer, and the block end then
    // writes no mode lines either.
    EXPECT_EQ(g_nc_state.point_buffer, nullptr);
    nc_move(1, 0, 20, 1);
    EXPECT_EQ(nc_mode_literal_end(), 0);
    EXPECT_EQ(job.lines_since_mark(),
              (std::vector<std::string>{"31: oL[#]( x[/1] )", "32: G1 X1"}));
    // Buffering on without a block start: no buffer, the points go out one by one.
    job.mark();
    nc_set_point_buffering(1);
    nc_move(2, 0, 20, 1);
    EXPECT_EQ(job.lines_since_mark(),
              (std::vector<std::string>{"31: oL[#]( x[/2] )", "32: G1 X2"}));
}

TEST(NcBuffer, SecondBlockStartKeepsTheHeldPoints) {
    nc_job job;
    start_buffering(job, 1);
    nc_move(0, 0, 0, 0);
    nc_move(1, 0, 0, 1);
    EXPECT_EQ(nc_mode_literal_begin(), 0);
    ASSERT_NE(g_nc_state.point_buffer, nullptr);
    // The rapid and the feed both count as held points. A block start that replaced the buffer
    // would lose them and show 0 here.
    EXPECT_EQ(g_nc_state.point_buffer->count, 2);
}

// A buffer that cannot take the point: message 6001, the buffer is dropped and the point goes
// out directly, as do the feeds after it.
TEST(NcBuffer, AppendFailureContinuesUnbuffered) {
    nc_job job;
    start_buffering(job, 1);
    nc_move(0, 0, 0, 0);
    point_collector* broken = g_nc_state.point_buffer;
    ASSERT_NE(broken, nullptr);
    sys_free(broken->points);
    // The missing point array makes the next append fail. Clearing the pointer matters because the
    // buffer is dropped afterwards and must not hold an address that was already freed.
    broken->points = nullptr;
    nc_move(1, 0, 0, 1);
    EXPECT_EQ(g_nc_state.point_buffer, nullptr);
    // No new buffer is started after the failure, so this feed goes out directly and message 6001
    // appears once.
    nc_move(2, 0, 0, 1);
    EXPECT_EQ(job.lines_since_mark(), (std::vector<std::string>{
                                          "31: oM[#]( z[/0] )",
                                          "32: G0 Z0",
                                          "31: oL[#]( x[/1] )",
                                          "0: error(6001)",
                                          "32: G1 X1",
                                          "31: oL[#]( x[/2] )",
                                          "32: G1 X2",
                                      }));
}

}  // namespace
}  // namespace cycle_test
