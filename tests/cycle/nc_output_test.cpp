// The NC output layer's points, parts and buffers: modal move records and their axis flags,
// points off, the Z offset, frames that reset the modal state, link blocks, auxiliary output,
// spline and polyline buffering, and the point-run filter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "curves/cspline.h"
#include "cycle/base/nc_state.h"
#include "cycle/output/nc_feed.h"
#include "cycle/output/nc_output.h"
#include "geom/csys.h"
#include "testkit/nc_fixture.h"

namespace cycle_test {
namespace {

struct flags {
    int x, y, z;
    bool operator==(const flags&) const = default;
};

flags flags_of(const output_record& r) { return {r.modal.x_given, r.modal.y_given, r.modal.z_given}; }

void PrintTo(const flags& f, std::ostream* os) { *os << "{" << f.x << "," << f.y << "," << f.z << "}"; }

// One move of a modal table: the move, the flags of its 31 and 32 records (none when no
// record is expected).
struct modal_step {
    const char* what;
    vec3 p;
    int mode;
    bool sent;
    flags expected;
};

void run_steps(nc_job& job, const std::vector<modal_step>& steps) {
    for (const modal_step& s : steps) {
        job.records().clear();
        vec3 p = s.p;
        EXPECT_EQ(nc_output_move(&p, s.mode), 0);
        if (!s.sent) {
            EXPECT_TRUE(job.records().empty()) << s.what;
            continue;
        }
        ASSERT_EQ(job.records().size(), 2u) << s.what;
        const output_record& object = job.records()[0].record;
        const output_record& nc = job.records()[1].record;
        EXPECT_EQ(job.records()[0].channel, 31) << s.what;
        EXPECT_EQ(job.records()[1].channel, 32) << s.what;
        EXPECT_EQ(object.type, s.mode == 1 ? 3114 : 3107) << s.what;
        EXPECT_EQ(nc.type, s.mode == 1 ? 4007 : 4016) << s.what;
        EXPECT_EQ(flags_of(object), s.expected) << s.what;
        EXPECT_EQ(flags_of(nc), s.expected) << s.what;
        EXPECT_EQ(std::memcmp(&object.modal.x, &nc.modal.x, 3 * sizeof(double)), 0) << s.what;
    }
}

TEST(NcModalPoints, FirstMovesOfAProcessAndAfterAReset) {
    nc_job job;
    run_steps(job, {
                       {"first rapid: z only", {1, 2, 3}, 0, true, {0, 0, 1}},
                       {"second rapid: x and y only", {4, 5, 6}, 0, true, {1, 1, 0}},
                       {"third rapid: changed axes", {4, 7, 6.5}, 0, true, {0, 1, 1}},
                       {"repeated point", {4.000009, 7 - 0.000009, 6.5 + 0.00000009}, 1, true, {0, 0, 0}},
                       {"just changed", {4.00002, 7, 6.5000002}, 0, true, {1, 0, 1}},
                   });
    // The reset moves the last point far away but keeps the modal state.
    EXPECT_EQ(nc_reset(), 0);
    EXPECT_EQ(g_nc_state.modal_state, 2);
    run_steps(job, {{"after reset: every axis", {4, 7, 6.5}, 0, true, {1, 1, 1}},
                    {"then the changes", {4, 8, 6.5}, 1, true, {0, 1, 0}}});
    EXPECT_EQ(g_nc_state.move_count, 2);
    EXPECT_EQ(g_nc_state.last_move_mode, 1);
}

// A job in metres: the change thresholds and the least feed move shrink with the length unit,
// so that a move of a micrometre is written as it is in a millimetre job; the plain unit comes
// back with 1, or with a unit that is not finite and positive.
TEST(NcModalPoints, ChangeThresholdsFollowTheLengthUnit) {
    nc_job job;
    nc_set_length_unit(0.001);
    run_steps(job, {
                       {"first rapid", {0.001, 0.002, 0.003}, 0, true, {0, 0, 1}},
                       {"second rapid", {0.004, 0.005, 0.006}, 0, true, {1, 1, 0}},
                       {"micrometre changes", {0.004002, 0.005, 0.0060001}, 1, true, {1, 0, 1}},
                       {"a feed move of a micrometre", {0.004003, 0.005, 0.0060001}, 1, true, {1, 0, 0}},
                       {"a feed move shorter than the scaled least move", {0.004003 + 9e-9, 0.005, 0.0060001}, 1, false, {}},
                   });
    nc_set_length_unit(-1.0);
    EXPECT_EQ(g_nc_state.length_unit, 1.0);
    run_steps(job, {{"millimetre least move again", {0.004008, 0.005, 0.0060001}, 1, false, {}}});
}

// Work files keep a millimetre job's resolution: six decimals for millimetre-sized units, three
// more for each thousandfold smaller one and three fewer for each thousandfold larger one (a
// job drawn in micrometres writes three), so the same job at another scale writes the same
// digits.
TEST(NcModalPoints, WorkFileDecimalsFollowTheLengthUnit) {
    const struct {
        double unit;
        int decimals;
    } cases[] = {{1.0, 6},   {1000.0, 3},   {0.001, 9}, {1e-6, 12}, {0.01, 8},
                 {1e-30, 15}, {-1.0, 6},    {100.0, 4}, {1e6, 0},   {1e30, 0}};
    for (const auto& c : cases) {
        nc_set_length_unit(c.unit);
        EXPECT_EQ(nc_work_file_decimals(), c.decimals) << c.unit;
    }
    nc_set_length_unit(1.0);
}

TEST(NcModalPoints, PointsOffSendNothingButTheStateAdvances) {
    nc_job job;
    nc_enable_points(0);
    run_steps(job, {{"off 1", {1, 2, 3}, 0, false, {}}, {"off 2", {4, 5, 6}, 1, false, {}}});
    vec3 marked{1, 1, 1};
    EXPECT_EQ(nc_output_marked_point(marked, 1), 0);
    EXPECT_TRUE(job.records().empty());
    EXPECT_TRUE(job.lines_since_mark().empty());
    EXPECT_EQ(g_nc_state.modal_state, 2);
    nc_enable_points(1);
    // The first move remembered z, the second x and y: the point they make is no change.
    run_steps(job, {{"same point once on", {4, 5, 3}, 0, true, {0, 0, 0}},
                    {"moved", {4, 5, 7}, 0, true, {0, 0, 1}}});
    job.records().clear();
    EXPECT_EQ(nc_output_marked_point(marked, 1), 0);
    EXPECT_EQ(nc_output_marked_point(marked, 0), 0);
    ASSERT_EQ(job.records().size(), 2u);
    EXPECT_EQ(job.records()[0].record.type, 3113);
    EXPECT_EQ(job.records()[1].record.type, 3103);
    EXPECT_EQ(job.records()[1].channel, 36);
}

TEST(NcModalPoints, ZOffsetChangesTheCallersPoint) {
    nc_job job;
    nc_job::warm_up();
    nc_set_z_offset(2.5);
    vec3 p{1, 1, 1};
    EXPECT_EQ(nc_output_move(&p, 0), 0);
    EXPECT_EQ(p.z, 3.5);
    ASSERT_EQ(job.records().size(), 2u);
    EXPECT_EQ(job.records()[1].record.modal.z, 3.5);
    // Feed moves are measured with the offset on both ends: a lift by the offset is a move
    // (not dropped for length 0), a horizontal move is no plunge, a drop is a plunge.
    vec3 lift{1, 1, 3.5};
    EXPECT_EQ(nc_output_move(&lift, 1), 0);
    EXPECT_EQ(lift.z, 6.0);
    EXPECT_EQ(g_nc_state.move_count, 2);
    vec3 across{1, 4, 3.5};
    EXPECT_EQ(nc_output_move(&across, 1), 0);
    EXPECT_EQ(g_nc_state.feed_state, 0);
    vec3 down{1, 4, 1};
    EXPECT_EQ(nc_output_move(&down, 1), 0);
    EXPECT_EQ(g_nc_state.feed_state, 2);
    EXPECT_EQ(g_nc_state.move_count, 4);
    // An offset below 0.00001 is not applied.
    nc_set_z_offset(0.000009);
    vec3 r{3, 1, 1};
    EXPECT_EQ(nc_output_move(&r, 0), 0);
    EXPECT_EQ(r.z, 1.0);
}

TEST(NcModalPoints, FramesWithDifferentZAxesResetTheModalState) {
    nc_job job;
    nc_job::warm_up();
    const vec3 o{0, 0, 0}, x{1, 0, 0}, y{0, 0, 1}, z{0, -1, 0};
    const vec3 by{0, 1, 0}, bz{0, 0, 1};
    csys_set_a(&o, &x, &y, &z);
    csys_set_b(&o, &x, &by, &bz);
    ASSERT_EQ(csys_init(), 1);
    ASSERT_EQ(csys_axes_differ(), 1);
    run_steps(job, {{"first move: z only", {1, 2, 3}, 0, true, {0, 0, 1}},
                    {"second: x and y", {1, 2, 3}, 0, true, {1, 1, 0}},
                    {"third: unchanged", {1, 2, 3}, 0, true, {0, 0, 0}}});
    // Only the first move after a reset looks at the frames.
    EXPECT_EQ(nc_reset(), 0);
    run_steps(job, {{"after reset", {1, 2, 3}, 0, true, {0, 0, 1}}});
}

TEST(NcModalPoints, FirstPositionProtocolLines) {
    nc_job job;
    nc_job::warm_up();
    vec3 p{1, 2, 3};
    (void)nc_output_move(&p, 0);
    vec3 q{1, 2.5, 0.5};
    (void)nc_output_move(&q, 1);
    // The object line completes the position first, so the NC line opens it once more.
    EXPECT_EQ(job.lines_since_mark(), (std::vector<std::string>{
                                          "10: nctx(BFP)",
                                          "10: nctx(0)",
                                          "10: arg(I:firstPosition:=1)",
                                          "31: oM[#]( x[/1] y[/2] z[/3] )",
                                          "10: arg(I:firstPosition:=0)",
                                          "10: proc(firstPosition3D)",
                                          "10: nctx(AFP)",
                                          "10: nctx(0)",
                                          "10: nctx(BFP)",
                                          "10: nctx(0)",
                                          "10: arg(I:firstPosition:=1)",
                                          "32: G0 X1 Y2 Z3",
                                          "10: arg(I:firstPosition:=0)",
                                          "10: proc(firstPosition3D)",
                                          "10: nctx(AFP)",
                                          "10: nctx(0)",
                                          "31: oL[#]( y[/2.5] z[/0.5] )",
                                          "32: G1 Y2.5 Z0.5",
                                      }));
}

TEST(NcOutput, NoCurrentCycleSendsNothing) {
    nc_job job;
    nc_set_context(nullptr);
    vec3 p{1, 2, 3};
    EXPECT_EQ(nc_output_move(&p, 0), 0);
    EXPECT_EQ(nc_point_output(&p, 1), 0);
    EXPECT_EQ(nc_begin_part(nc_part_3d_path), 0);
    EXPECT_EQ(nc_end_part(nc_part_link), 0);
    EXPECT_EQ(nc_mark_approach(), 0);
    EXPECT_EQ(nc_output_contour(&p, 1, "c", "", ""), 0);
    EXPECT_EQ(nc_output_point(p), 0);
    EXPECT_EQ(nc_link_move(), 0);
    EXPECT_EQ(nc_text_line("text"), 0);
    EXPECT_EQ(nc_tool_change(3), 0);
    EXPECT_EQ(nc_set_cc_side(1), 0);
    EXPECT_EQ(cycle_type_name(), nullptr);
    EXPECT_TRUE(job.lines_since_mark().empty());
    EXPECT_EQ(p.z, 3.0);
    EXPECT_EQ(g_nc_state.move_count, 0);
}

TEST(NcOutput, PartsMarksAndAuxiliaryOutput) {
    nc_job job(std::vector<std::pair<std::string, std::string>>{{"ppJobID", "12"}});
    EXPECT_EQ(nc_begin_part(nc_part_3d_path), 0);
    EXPECT_EQ(nc_end_part(nc_part_3d_path), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(nc_begin_part(nc_part_link), i);
        EXPECT_EQ(nc_end_part(nc_part_link), i);
    }
    EXPECT_EQ(nc_begin_part(7), 7 - 128);
    EXPECT_EQ(nc_begin_rmat_part("zone 1"), 0);
    EXPECT_EQ(nc_end_rmat_part("zone 1"), 0);
    nc_mark_rapid_up();
    nc_mark_rapid_down();
    nc_mark_rapid_xy();
    nc_mark_rapid_area();
    nc_mark_approach();
    nc_mark_retract();
    nc_mark_smooth();
    nc_mark_path();
    nc_mark_infeed();
    nc_mark_connection();
    const vec3 contour[2] = {{1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(nc_output_contour(contour, 0, "none", "", ""), 0);
    EXPECT_EQ(nc_output_contour(contour, 2, "aux", "c", "u"), 0);
    EXPECT_EQ(nc_output_point(contour[0]), 0);
    arc2 arc{};
    arc.end = {2, 0};
    arc.centre = {1, 0};
    arc.direction = -1;
    EXPECT_EQ(nc_output_arc(arc), 0);
    arc.direction = 1;
    EXPECT_EQ(nc_output_arc(arc), 0);
    EXPECT_EQ(nc_link_move(), 0);
    EXPECT_EQ(job.lines_since_mark(), (std::vector<std::string>{
                                          "12: beg ctx 3dPath usg(poly)",
                                          "12: end ctx 3dPath usg(poly)",
                                          "12: beg ctx link",
                                          "12: end ctx link",
                                          "12: beg ctx rmat dat(zone 1) usg(path)",
                                          "12: end ctx rmat dat(zone 1) usg(path)",
                                          "12: G 0 z+",
                                          "12: G 0 z-",
                                          "12: G 0 xy",
                                          "12: G 0 area",
                                          "12: G 1 apprch",
                                          "12: G 1 rtrct",
                                          "12: G 1 smth",
                                          "12: G 1 pth",
                                          "12: G 1 infd",
                                          "12: G x connection",
                                          "10: nctx(BFP)",
                                          "10: nctx(0)",
                                          "10: arg(I:firstPosition:=1)",
                                          "31: oA[#]( o[-] x[/2/1] y[/0/0] )",
                                          "32: G2 X2 Y0 I1 J0",
                                          "31: oA[#]( o[+] x[/2/1] y[/0/0] )",
                                          "32: G3 X2 Y0 I1 J0",
                                          "12: end part 12",
                                          "12: clr all",
                                      }));
    // The auxiliary contour and point went to channels 41 and 42, which write nothing in POF.
}

// The first rapid inside a link block is held until the next move or the closing link move;
// the next move sends it first and ends the block.
TEST(NcOutput, LinkBlockHoldsTheRapid) {
    nc_job job;
    nc_job::warm_up();
    vec3 start{0, 0, 10};
    (void)nc_output_move(&start, 1);
    job.mark();
    EXPECT_EQ(nc_begin_part(nc_part_link_block), 0);
    vec3 up{5, 5, 50};
    (void)nc_output_move(&up, 0);
    EXPECT_TRUE(job.lines_since_mark().empty());
    vec3 down{5, 5, 12};
    (void)nc_output_move(&down, 1);
    EXPECT_EQ(job.lines_since_mark(), (std::vector<std::string>{
                                          "31: oM[#]( x[/5] y[/5] z[/50] )",
                                          "32: G0 X5 Y5 Z50",
                                          "10: tr(FZ)",
                                          "31: oL[#]( z[/12] )",
                                          "32: G1 Z12",
                                      }));
    EXPECT_EQ(g_nc_state.in_link_block, 0);

    // Closed by nc_link_move inside "link" contexts; with the block still open the point is
    // held again.
    job.mark();
    EXPECT_EQ(nc_begin_part(nc_part_link_block), 0);
    vec3 lift{5, 5, 60};
    (void)nc_output_move(&lift, 0);
    EXPECT_EQ(nc_link_move(), 0);
    EXPECT_EQ(g_nc_state.pending, 1);
    EXPECT_EQ(nc_end_part(nc_part_link_block), 0);
    EXPECT_EQ(nc_link_move(), 0);
    EXPECT_EQ(g_nc_state.pending, 0);
    EXPECT_EQ(job.lines_since_mark(), (std::vector<std::string>{
                                          "12: beg ctx link",
                                          "12: end ctx link",
                                          "12: clr all",
                                          "12: beg ctx link",
                                          "31: oM[#]( z[/60] )",
                                          "32: G0 Z60",
                                          "12: end ctx link",
                                          "12: clr all",
                                      }));
}

}  // namespace
}  // namespace cycle_test
