// The exchange-format form of the output channels: the objects of every record type, the
// contour block, the job records with the header, the bypass list and its file, and the
// module-wide exchange file that an inner job closes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cycle/base/emit.h"
#include "cycle/base/mem.h"
#include "cycle/base/param_list.h"
#include "cycle/output/kvx_writer.h"
#include "cycle/output/pof_writer.h"
#include "testkit/nc_fixture.h"

namespace cycle_test {
namespace {

using kvx_params = std::vector<std::pair<std::string, std::string>>;

// A test job in the PCF output mode writing the exchange file "out.kvx".
struct pcf_job {
    nc_job job;
    explicit pcf_job(kvx_params p = {{"geoOut", "out.kvx"}}) : job(p, "tstCyc", false) {
        // The mode has to be set before begin(), which already emits the cycle record that body()
        // searches for.
        job.cycle()->output_mode = output_mode_pcf;
        job.begin();
    }
    cycle_class* c() { return job.cycle(); }
    // The writer's stream is buffered, so it is flushed before the file is read back by name.
    // After the job's end, or if the file could not be created, there is no stream and the file is
    // read as it stands.
    std::string file() {
        if (std::FILE* f = kvx_output_file()) std::fflush(f);
        return testkit::read_file("out.kvx");
    }
    // The file's text after the header and the cycle object.
    std::string body() {
        const std::string text = file();
        const std::string marker = " oPOF( L0[ cycle(test cycle) ] )\n";
        const auto at = text.find(marker);
        // The substitute text keeps a missing cycle object from looking like an empty body, which
        // several table rows expect.
        return at == std::string::npos ? std::string("<no cycle object>") : text.substr(at + marker.size());
    }
};

// Fields that a builder does not set read as 0. The type is stored after the memset, which would
// wipe it.
output_record blank(std::int32_t type) {
    output_record r;
    std::memset(&r, 0, sizeof r);
    r.type = type;
    return r;
}

// What flag and cz mean depends on the record type. For the arcs 3121 and 3122, flag 1 gives o[-]
// and 0 gives o[+]. For a 3104 point on channel 30, flag 1 adds s[] with the value of cz, so the
// DrillPoint row passes 0.5 and still expects no s.
output_record kvx_move(std::int32_t type, double x, double y, double z, double cx = 0, double cy = 0,
                   double cz = 0, int flag = 0) {
    output_record r = blank(type);
    r.move.flag = flag;
    r.move.x = x;
    r.move.y = y;
    r.move.z = z;
    r.move.cx = cx;
    r.move.cy = cy;
    r.move.cz = cz;
    return r;
}

// All three values are filled whatever the flags say, so a writer that ignored a flag would print
// a visible extra axis: flags 1, 0, 1 must give x 1.5 and z 3.25 without the -2.
output_record modal(std::int32_t type, int fx, int fy, int fz) {
    output_record r = blank(type);
    r.modal.x_given = fx;
    r.modal.y_given = fy;
    r.modal.z_given = fz;
    r.modal.x = 1.5;
    r.modal.y = -2;
    r.modal.z = 3.25;
    return r;
}

// Six different values make a swapped field show up in the text, for example K6 for cz.
output_record nc(std::int32_t type) {
    output_record r = blank(type);
    r.nc.x = 1;
    r.nc.y = 2;
    r.nc.z = 3;
    r.nc.cx = 4;
    r.nc.cy = 5;
    r.nc.cz = 6;
    return r;
}

output_record pair(std::int32_t type, const char* name, const char* text) {
    output_record r;
    record_text_pair(&r, type, name, text);
    return r;
}

output_record single(std::int32_t type, const char* text) {
    output_record r;
    record_single_text(&r, type, text);
    return r;
}

// Channel and record type together decide the form. Type 3199 is wrapped in an oPOF object on
// channel 11 but stands as a bare line on 31, and 3114 is an oL object on 31 but a G1 line on 32.
struct object_case {
    const char* name;
    int channel;
    output_record record;
    const char* text;  // what the record writes into the exchange file
};

void PrintTo(const object_case& c, std::ostream* os) { *os << c.name; }

class KvxObjects : public ::testing::TestWithParam<object_case> {};

// The result is 1 for rows with an empty text too: a record without an object form is accepted and
// writes nothing.
TEST_P(KvxObjects, Text) {
    const object_case& oc = GetParam();
    pcf_job job;
    // The table row is const and cycle_emit takes a pointer to a changeable record, so it gets a
    // copy.
    output_record r = oc.record;
    EXPECT_EQ(cycle_emit(job.c(), oc.channel, &r), 1);
    EXPECT_EQ(job.body(), oc.text);
}

// Free text on channel 2 is escaped with three-digit decimal codes, so "(" becomes \040, while a
// name and value pair keeps its parentheses and commas. Line breaks inside a pair turn into
// blanks, which keeps the object on one line. Arc axes carry two values, the end point and then
// the centre: x[/1/4] comes from x 1 and cx 4.
INSTANTIATE_TEST_SUITE_P(
    Records, KvxObjects,
    ::testing::Values(
        object_case{"Text", 2, single(1001, "a(b)\x01"), " oPOF( L2[a\\040b\\041\\001] )\n"},
        object_case{"TextOtherType", 2, single(1002, "x"), ""},
        object_case{"Argument", 10, pair(301, "aliasDef", "FX,FX,1000,1"),
                    " oPOF( L10[ aliasDef(FX,FX,1000,1) ] )\n"},
        object_case{"ArgumentOtherType", 10, pair(302, "tr", "FX"), ""},
        object_case{"ToolValue", 11, pair(3131, "toolAxis", "0,0,1"), " oPOF( L11[ vtoolAxis(0,0,1) ] )\n"},
        object_case{"ToolText", 11, single(3199, "T1 D10"), " oPOF( L11[ T1 D10 ] )\n"},
        object_case{"DrillPoint", 30, kvx_move(3104, 1, 2, 3, 0, 0, 0.5, 0), "   oP( x[1] y[2] z[3] u[d] )\n"},
        object_case{"DrillPointWithS", 30, kvx_move(3104, 1, 2, 3, 0, 0, 0.5, 1),
                    "   oP( x[1] y[2] z[3] s[0.5] u[d] )\n"},
        object_case{"ContourUnnamed", 31, pair(3001, "", ""), "oContour( )\n{\n"},
        object_case{"ContourEnd", 31, blank(3002), "}\n"},
        object_case{"RapidXY", 31, kvx_move(3101, 1, 2, 3), "   oM( x[/1] y[/2] )\n"},
        object_case{"RapidZ", 31, kvx_move(3102, 1, 2, 3), "   oM( z[/3] )\n"},
        object_case{"RapidXYZ", 31, kvx_move(3103, 1, 2, 3), "   oM( x[/1] y[/2] z[/3] )\n"},
        object_case{"Point", 31, kvx_move(3104, 1, 2, 3), "   oP( x[1] y[2] z[3] )\n"},
        object_case{"RapidX", 31, kvx_move(3105, 1, 2, 3), "   oM( x[/1] )\n"},
        object_case{"RapidY", 31, kvx_move(3106, 1, 2, 3), "   oM( y[/2] )\n"},
        object_case{"ModalRapid", 31, modal(3107, 1, 0, 1), "   oM( x[/1.5] z[/3.25] )\n"},
        object_case{"ModalFeed", 31, modal(3114, 0, 1, 0), "   oL( y[/-2] )\n"},
        object_case{"ModalFeedNoAxis", 31, modal(3114, 0, 0, 0), "   oL( )\n"},
        object_case{"RapidUV", 31, kvx_move(3108, 1, 2, 3, 4, 5), "   oM( x[/1] y[/2] u[/4] v[/5] )\n"},
        object_case{"FeedXY", 31, kvx_move(3111, 1, 2, 3), "   oL( x[/1] y[/2] )\n"},
        object_case{"FeedZ", 31, kvx_move(3112, 1, 2, 3), "   oL( z[/3] )\n"},
        object_case{"FeedXYZ", 31, kvx_move(3113, 1, 2, 3), "   oL( x[/1] y[/2] z[/3] )\n"},
        object_case{"FeedX", 31, kvx_move(3115, 1, 2, 3), "   oL( x[/1] )\n"},
        object_case{"FeedY", 31, kvx_move(3116, 1, 2, 3), "   oL( y[/2] )\n"},
        object_case{"FeedUV", 31, kvx_move(3117, 1, 2, 3, 4, 5), "   oL( x[/1] y[/2] u[/4] v[/5] )\n"},
        object_case{"ArcClockwise", 31, kvx_move(3121, 1, 2, 3, 4, 5, 6, 1),
                    "   oA( o[-] x[/1/4] y[/2/5] )\n"},
        object_case{"ArcSpatial", 31, kvx_move(3122, 1, 2, 3, 4, 5, 6, 0),
                    "   oA( o[+] x[/1/4] y[/2/5] z[/3/6] )\n"},
        object_case{"ContourValue", 31, pair(3131, "depth", "5"), "   vdepth( 5 )\n"},
        object_case{"ContourText", 31, single(3199, "; note"), "; note\n"},
        object_case{"ContourFiveAxis", 31, blank(3109), ""},
        object_case{"ContourPos", 31, kvx_move(3141, 1, 2, 3), ""},
        object_case{"G0XY", 32, nc(4001), " oPOF( L32[ G0 X1 Y2 ] )\n"},
        object_case{"G0Z", 32, nc(4002), " oPOF( L32[ G0 Z3 ] )\n"},
        object_case{"G0XYZ", 32, nc(4003), " oPOF( L32[ G0 X1 Y2 Z3 ] )\n"},
        object_case{"G1XY", 32, nc(4004), " oPOF( L32[ G1 X1 Y2 ] )\n"},
        object_case{"G1Z", 32, nc(4005), " oPOF( L32[ G1 Z3 ] )\n"},
        object_case{"G1XYZ", 32, nc(4006), " oPOF( L32[ G1 X1 Y2 Z3 ] )\n"},
        object_case{"G2", 32, nc(4008), " oPOF( L32[ G2 X1 Y2 I4 J5 ] )\n"},
        object_case{"G3", 32, nc(4009), " oPOF( L32[ G3 X1 Y2 I4 J5 ] )\n"},
        object_case{"G2Spatial", 32, nc(4010), " oPOF( L32[ G2 X1 Y2 Z3 I4 J5 K6 ] )\n"},
        object_case{"G3Spatial", 32, nc(4011), " oPOF( L32[ G3 X1 Y2 Z3 I4 J5 K6 ] )\n"},
        object_case{"ModalG0", 32, modal(4016, 0, 1, 1), " oPOF( L32[ G0 Y-2 Z3.25 ] )\n"},
        object_case{"ModalG1", 32, modal(4007, 1, 0, 0), " oPOF( L32[ G1 X1.5 ] )\n"},
        object_case{"FlushedFeedPoint", 32, modal(3114, 1, 1, 1), " oPOF( L32[ G1 X1.5 Y-2 Z3.25 ] )\n"},
        object_case{"G0UV", 32, nc(4017), " oPOF( L32[ G0 X1 Y2 U4 V5 ] )\n"},
        object_case{"G1UV", 32, nc(4018), " oPOF( L32[ G1 X1 Y2 U4 V5 ] )\n"},
        object_case{"NcText", 32, single(4101, "#D_SPLINE[0,1]"), " oPOF( L32[#D_SPLINE[0,1]] )\n"},
        object_case{"NcOther", 32, nc(4041), ""},
        object_case{"JobMarkNothing", 12, blank(5004), ""},
        object_case{"MarkedPointNothing", 36, kvx_move(3113, 1, 2, 3), ""},
        object_case{"TextWithLineBreak", 10, pair(301, "a\nb", "c\rd"), " oPOF( L10[ a b(c d) ] )\n"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(KvxWriter, ContourWithTwoFeedLinesAndAnArc) {
    pcf_job job;
    // The three texts become the contour's name, its cmnt[] and its u[] entry. The brace opened
    // here is closed by path_contour_end, so the two calls belong together.
    path_contour_begin(job.c(), "kont", "side", "finish");
    // One path call writes two objects, the contour element and then the matching NC line on
    // channel 32, so the two kinds alternate in the file.
    path_feed_xy(job.c(), 1, 0);
    path_feed_xy(job.c(), 1, 1);
    path_arc_xy(job.c(), 0, 0, 1, 0.5, 1);
    path_contour_end(job.c());
    EXPECT_EQ(job.body(),
              "oContour[kont]( cmnt[side] u[finish] )\n"
              "{\n"
              "   oL( x[/1] y[/0] )\n"
              " oPOF( L32[ G1 X1 Y0 ] )\n"
              "   oL( x[/1] y[/1] )\n"
              " oPOF( L32[ G1 X1 Y1 ] )\n"
              "   oA( o[+] x[/0/0.5] y[/1/1] )\n"
              " oPOF( L32[ G3 X0 Y1 I0.5 J1 ] )\n"
              "}\n");
}

// On channel 0 the type selects the form: 105 and 108 become plain v entries, 100, 101, 111 and
// 112 become oPOF objects, and 110 writes nothing. The precision parameter appears in the header,
// ahead of the cycle object. An error of type 101 leaves the file open, since the records after it
// are still written.
TEST(KvxWriter, HeaderJobRecordsAndTheEnd) {
    pcf_job job(kvx_params{{"geoOut", "out.kvx"}, {"precision", "3"}});
    emit_text_pair(job.c(), 0, 100, "release", "1-x");
    emit_text_pair(job.c(), 0, 101, "error", "5001");
    emit_text_pair(job.c(), 0, 105, "tol", "0.01");
    emit_text_pair(job.c(), 0, 108, "name", "n");
    emit_text_pair(job.c(), 0, 110, "layers", "12,32");
    emit_text_pair(job.c(), 0, 111, "NCmode", "literal");
    emit_text_pair(job.c(), 0, 112, "cfgSource", "run.pcf");
    job.job.end();
    // The job's end writes the cycleEnd object and closes the stream, so the file can be read
    // without a flush.
    EXPECT_EQ(kvx_output_file(), nullptr);
    EXPECT_EQ(testkit::read_file("out.kvx"),
              "Varnholt Data Exchange File (c) Quillmate, 1993\n"
              "kVX-Version: 1.0\n"
              "Geometry\n"
              "test cycle\n"
              "\n"
              "vprecision(3)\n"
              "\n"
              " oPOF( L0[ cycle(test cycle) ] )\n"
              " oPOF( L0[ release(1-x) ] )\n"
              " oPOF( L0[ error(5001) ] )\n"
              "vtol(0.01)\n"
              "vname(n)\n"
              " oPOF( L0[ NCmode(literal) ] )\n"
              " oPOF( L0[ cfgSource(run.pcf) ] )\n"
              " oPOF( L0[ cycleEnd(test cycle) ] )\n");
    // A normal end writes no bypass file; records after the end go nowhere.
    EXPECT_FALSE(std::filesystem::exists(kvx_bypass_file));
    emit_text_pair(job.c(), 0, 100, "late", "x");
    // With no exchange file open the handler answers 1 even for a null record.
    EXPECT_EQ(pof_kvx_job(job.c(), nullptr), 1);
}

// Type 102 is what triggers the bypass file. The cycle record from begin(), type 109 and the error
// itself are listed, while 100, 110 and 112 are not, although 100 and 112 do reach the exchange
// file.
TEST(KvxWriter, MissingParameterWritesTheBypassListOldestFirst) {
    pcf_job job;
    // Old content has to be there first, to show that the bypass file is replaced and not appended
    // to.
    testkit::write_file(kvx_bypass_file, "stale\n");
    emit_text_pair(job.c(), 0, 100, "release", "1-x");  // not a bypass type
    emit_text_pair(job.c(), 0, 109, "msgFile", "m.loc");
    emit_text_pair(job.c(), 0, 110, "layers", "12");
    emit_text_pair(job.c(), 0, 112, "cfgSource", "run.pcf");
    emit_text_pair(job.c(), 0, 102, "error", "1,(toolDiameter)");
    EXPECT_EQ(kvx_output_file(), nullptr);
    EXPECT_EQ(testkit::read_file(kvx_bypass_file),
              "0: cycle(test cycle)\n0: msgFile(m.loc)\n0: error(1,(toolDiameter))\n");
    // The list was emptied: a second error of the same job replaces the file by itself.
    emit_text_pair(job.c(), 0, 102, "error", "1,(polySource)");
    EXPECT_EQ(testkit::read_file(kvx_bypass_file), "0: error(1,(polySource))\n");
    // The first error closed the exchange file after the last record before it.
    const std::string file = testkit::read_file("out.kvx");
    const std::string last = " oPOF( L0[ cfgSource(run.pcf) ] )\n";
    // Without this check a shorter file would make the unsigned subtraction below wrap around, and
    // substr would throw.
    ASSERT_GE(file.size(), last.size());
    EXPECT_EQ(file.substr(file.size() - last.size()), last);
}

TEST(KvxWriter, InnerJobClosesTheOuterFile) {
    pcf_job outer;
    // The inner cycle has no nc_job around it, so the test registers channel 0 for it and releases
    // its channels and parameters by hand at the end.
    cycle_class inner = make_test_class();
    inner.output_mode = output_mode_pcf;
    inner.params = param_set(inner.params, "geoOut", "inner.kvx", 21);
    (void)cycle_channel_register(&inner, 0, pof_line_handler(0), pof_kvx_handler(0), 1);
    // This cycle record opens inner.kvx. There is one exchange file for the whole module, so from
    // here on the outer job's records land in it as well.
    emit_text_pair(&inner, 0, 103, "cycle", "inner cycle");
    emit_text_pair(outer.c(), 0, 100, "outer", "after");  // goes into the inner file
    // The inner cycleEnd closes the shared file and the outer one is not opened again, so the next
    // outer record is dropped.
    emit_text_pair(&inner, 0, 104, "cycleEnd", "inner cycle");
    emit_text_pair(outer.c(), 0, 100, "outer", "lost");
    EXPECT_EQ(testkit::read_file("out.kvx").find("after"), std::string::npos);
    const std::string text = testkit::read_file("inner.kvx");
    EXPECT_NE(text.find(" oPOF( L0[ outer(after) ] )\n oPOF( L0[ cycleEnd(inner cycle) ] )\n"), std::string::npos);
    EXPECT_EQ(text.find("lost"), std::string::npos);
    cycle_channels_free(&inner);
    param_list_free(inner.params);
}

// A file that cannot be created does not stop the job: later records still return 1, and the
// bypass list is collected and written as usual, starting with the cycle record from begin().
TEST(KvxWriter, FileThatCannotBeCreated) {
    pcf_job job(kvx_params{{"geoOut", "no/such/dir/out.kvx"}});
    EXPECT_EQ(kvx_output_file(), nullptr);
    output_record r = kvx_move(3113, 1, 2, 3);
    EXPECT_EQ(cycle_emit(job.c(), 31, &r), 1);
    emit_text_pair(job.c(), 0, 102, "error", "1,(x)");
    EXPECT_EQ(testkit::read_file(kvx_bypass_file), "0: cycle(test cycle)\n0: error(1,(x))\n");
}

TEST(KvxWriter, HandlerTable) {
    EXPECT_EQ(pof_kvx_handler(0), pof_kvx_job);
    EXPECT_EQ(pof_kvx_handler(31), pof_kvx_contour);
    EXPECT_EQ(pof_kvx_handler(32), pof_kvx_motion);
    // These channels have a handler that does nothing, which is not the same as having none: a
    // record on 12 or 36 is accepted silently, as the table rows for them show. The channel number
    // is printed if the check fails.
    for (int ch : {1, 3, 4, 5, 6, 12, 33, 35, 36, 41, 42}) EXPECT_EQ(pof_kvx_handler(ch), callback_noop) << ch;
    // A channel outside the table gives a null pointer, so a caller can tell it from one that is
    // ignored on purpose.
    EXPECT_EQ(pof_kvx_handler(7), nullptr);
}

}  // namespace
}  // namespace cycle_test
