// The POF line writer, driven by the record emitters on a test cycle whose channels all use the
// line handlers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "cycle/base/emit.h"
#include "cycle/base/mem.h"
#include "cycle/base/param_list.h"
#include "cycle/output/pof_writer.h"
#include "cycle/output/tool_defs.h"
#include "testkit/cycle_fixture.h"
#include "testkit/testkit.h"

namespace cycle_test {
namespace {

// A test cycle writing POF lines into a file of the scratch directory.
struct pof_cycle {
    // Comes first so that it exists before the constructor opens out.pof by its relative name, and
    // is removed only after the destructor has closed that file.
    testkit::scratch_dir dir;
    cycle_class c = make_test_class();
    std::FILE* file = nullptr;

    pof_cycle() {
        // Every channel the tests use gets its line handler, including 41, whose records write no
        // line.
        for (int ch : {0, 1, 2, 3, 10, 11, 12, 30, 31, 32, 33, 35, 36, 41, 42})
            (void)cycle_channel_register(&c, ch, pof_line_handler(ch), nullptr, 1);
        file = std::fopen("out.pof", "w");
        pof_select_output(file);
    }
    // The writer's selected stream is global state, so it is dropped before the file is closed.
    // The parameter lists are freed here because the tests assign the new heads back to the cycle.
    ~pof_cycle() {
        pof_select_output(nullptr);
        if (file != nullptr) std::fclose(file);
        cycle_channels_free(&c);
        if (c.tool_definitions != nullptr) {  // a job left open by the test
            tool_defs_free(c.tool_definitions);
            sys_free(c.tool_definitions);
        }
        param_list_free(c.params);
        param_list_free(c.cfg);
    }
    // The "cycle" record opens the job and makes the writer put out the header; "cycleEnd" writes
    // the trailer. Tests that check single lines call begin() and then look only at what follows
    // the header.
    void begin() { emit_text_pair(&c, 0, 103, "cycle", "test cycle"); }
    void end() { emit_text_pair(&c, 0, 104, "cycleEnd", "test cycle"); }
    // The lines written so far, with the variable header lines left out.
    std::vector<std::string> lines() {
        // The file is still open for writing and is read through a second handle, so buffered
        // lines must be written out first.
        std::fflush(file);
        std::istringstream in(testkit::read_file("out.pof"));
        std::vector<std::string> v;
        for (std::string line; std::getline(in, line);) v.push_back(line);
        return v;
    }
    // The marker must equal a whole line, and its first match counts. A missing marker gives an
    // empty list, which then fails against the expected lines.
    std::vector<std::string> lines_after(const std::string& marker) {
        auto all = lines();
        auto it = std::find(all.begin(), all.end(), marker);
        return it == all.end() ? std::vector<std::string>{} : std::vector<std::string>(it + 1, all.end());
    }
};

TEST(PofWriter, JobHeaderAndTrailer) {
    pof_cycle p;
    p.c.params = param_set(p.c.params, "zeroPointID", "7", 21);
    p.c.params = param_set(p.c.params, "P2", "two", 21);
    // Only P1 to P20 are passed on, so P25 must not appear. P2 is set before P1, yet the header
    // lists them by number.
    p.c.params = param_set(p.c.params, "P25", "far", 21);
    p.c.params = param_set(p.c.params, "P1", "one", 21);
    p.c.nc_frame[3] = 5.0;  // origin x
    p.begin();
    // The level is 0 inside a single job and -1 when no job is open.
    EXPECT_EQ(pof_job_level(), 0);
    p.end();
    EXPECT_EQ(pof_job_level(), -1);
    const auto v = p.lines();
    // The checks below index up to 23, so a shorter output must stop the test here.
    ASSERT_GE(v.size(), 24u);
    EXPECT_EQ(v[0], "10: tech(milling)");
    EXPECT_EQ(v[1], "10: tr(tech)");
    EXPECT_EQ(v[2], "0: cycle(test cycle)");
    EXPECT_TRUE(std::regex_match(v[3], std::regex(R"(0: release\(4711-.*\))"))) << v[3];
    EXPECT_EQ(v[4], "0: technology(milling)");
    // The pattern is that of a random UUID: the third group starts with 4 and the fourth with 8,
    // 9, a or b.
    EXPECT_TRUE(std::regex_match(v[5], std::regex(R"(0: ucid\([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\))")))
        << v[5];
    EXPECT_TRUE(std::regex_match(v[6], std::regex(R"(0: time\(\d\d:\d\d:\d\d \d\d/\d\d/\d\d \w{3} \w{3}\))")))
        << v[6];
    const std::vector<std::string> expected = {
        "0: frameCs_id(7)",
        "0: frameCs_x(1.00000000,0.00000000,0.00000000)",
        "0: frameCs_y(0.00000000,1.00000000,0.00000000)",
        "0: frameCs_z(0.00000000,0.00000000,1.00000000)",
        "0: frameCs_o(5.00000000,0.00000000,0.00000000)",
        "10: tr(frameCs)",
        "10: workplane(XY)",
        "10: tr(workplane)",
        "10: del(S:P%d[1;20;1])",
        "10: arg(S:P1:=\"one\")",
        "10: arg(S:P2:=\"two\")",
    };
    // The eleven lines from 7 to 17 don't depend on time or chance and are compared literally; the
    // lines around them can only be matched by pattern.
    EXPECT_EQ(std::vector<std::string>(v.begin() + 7, v.begin() + 18), expected);
    EXPECT_TRUE(std::regex_match(v[18], std::regex(R"(0: time\(.*\))")));
    EXPECT_TRUE(std::regex_match(v[19], std::regex(R"(0: elapsed\(\d+:\d\d:\d\d,\d\d\d\))"))) << v[19];
    EXPECT_EQ(v[20], "0: sigstat(0,0)");
    EXPECT_EQ(v[21], "10: nctx(EOC)");
    EXPECT_EQ(v[22], "10: nctx(0)");
    EXPECT_EQ(v[23], "0: cycleEnd(test cycle)");
}

TEST(PofWriter, FirstPositionOnNcLines) {
    pof_cycle p;
    p.begin();
    output_record r{};
    r.type = 4001;
    r.nc.x = 1;
    r.nc.y = 2;
    cycle_emit(&p.c, 32, &r);
    // The record still holds x and y, but type 4002 writes z alone.
    r.type = 4002;
    r.nc.z = 3.5;
    cycle_emit(&p.c, 32, &r);
    cycle_emit(&p.c, 32, &r);
    // The first NC line opens the first position with BFP. It stays open while z is missing and is
    // closed after "G0 Z3.5", when x, y and z have all been given. The third record finds it done
    // and writes only its own line.
    EXPECT_EQ(p.lines_after("10: del(S:P%d[1;20;1])"),
              (std::vector<std::string>{"10: nctx(BFP)", "10: nctx(0)",
                                        "10: arg(I:firstPosition:=1)", "32: G0 X1 Y2",
                                        "32: G0 Z3.5", "10: arg(I:firstPosition:=0)",
                                        "10: proc(firstPosition3D)", "10: nctx(AFP)",
                                        "10: nctx(0)", "32: G0 Z3.5"}));
}

TEST(PofWriter, FiveAxisNeedsAllSixAxes) {
    pof_cycle p;
    p.begin();
    // This line switches to the five-axis rule: x, y and z no longer complete the first position,
    // u, v and w are needed too.
    cycle_arg(&p.c, "tr", "5x");
    output_record r{};
    r.type = 4016;
    // The given flags decide what is written, not the values, so y and z appear as 0.
    r.modal.x_given = r.modal.y_given = r.modal.z_given = 1;
    r.modal.x = 1;
    cycle_emit(&p.c, 32, &r);
    r.type = 4019;
    // Cleared so that the second line carries the angles only; the writer has to remember x, y and
    // z from the first.
    r.modal.x_given = r.modal.y_given = r.modal.z_given = 0;
    r.modal.u_given = r.modal.v_given = r.modal.w_given = 1;
    r.modal.u = 0.5;
    cycle_emit(&p.c, 32, &r);
    const auto v = p.lines_after("10: tr(5x)");
    const std::vector<std::string> expected = {
        "10: nctx(BFP)", "10: nctx(0)", "10: arg(I:firstPosition:=1)", "32: G0 X1 Y0 Z0",
        "32: G0 U0.50000000 V0.00000000 W0.00000000", "10: arg(I:firstPosition:=0)",
        "10: proc(firstPosition5X)", "10: nctx(AFP)", "10: nctx(0)"};
    EXPECT_EQ(v, expected);
}

TEST(PofWriter, ObjectLinesAndLayer32Mark) {
    pof_cycle p;
    p.begin();
    // The mark is set because 32 is in the list. The record is also written as a line itself,
    // which serves as the marker below.
    emit_text_pair(&p.c, 0, 110, "layers", "3,32,12");
    path_rapid_xy(&p.c, 1, 2);  // 31: oM then 32: G0
    path_rapid_z(&p.c, 3);
    const auto v = p.lines_after("0: layers(3,32,12)");
    // With the mark set object lines never start the protocol nor write the proc line; the
    // object line completing the axes ends the position, the NC line ends it again.
    const std::vector<std::string> expected = {
        "31: oM[1]( x[/1] y[/2] )", "10: nctx(BFP)", "10: nctx(0)",
        "10: arg(I:firstPosition:=1)", "32: G0 X1 Y2", "31: oM[2]( z[/3] )",
        "10: arg(I:firstPosition:=0)", "32: G0 Z3", "10: arg(I:firstPosition:=0)", "10: proc(firstPosition3D)",
        "10: nctx(AFP)", "10: nctx(0)"};
    EXPECT_EQ(v, expected);
}

TEST(PofWriter, ObjectLinesStartTheProtocolWithoutTheMark) {
    pof_cycle p;
    p.begin();
    path_rapid_xy(&p.c, 1, 2);
    path_rapid_z(&p.c, 3);
    path_feed_xyz(&p.c, 4, 5, 6);
    // No P1 is set, so its line must be missing and the first search empty. If it were written
    // with lines after it, the comparison would get an empty list and fail.
    const auto v = p.lines_after("10: arg(S:P1:=\"one\")").empty()
                       ? p.lines_after("10: del(S:P%d[1;20;1])")
                       : std::vector<std::string>{};
    // Here the first object line opens the position before any NC line. The object line with z
    // completes the axes, but the closing lines wait for the NC line of the same move. The feed
    // afterwards adds nothing but its own two lines.
    const std::vector<std::string> expected = {
        "10: nctx(BFP)", "10: nctx(0)", "10: arg(I:firstPosition:=1)",
        "31: oM[1]( x[/1] y[/2] )", "32: G0 X1 Y2", "31: oM[2]( z[/3] )",
        "32: G0 Z3", "10: arg(I:firstPosition:=0)", "10: proc(firstPosition3D)",
        "10: nctx(AFP)", "10: nctx(0)", "31: oL[3]( x[/4] y[/5] z[/6] )", "32: G1 X4 Y5 Z6"};
    EXPECT_EQ(v, expected);
}

TEST(PofWriter, ObjectNumbersRiseAcrossJobs) {
    pof_cycle p;
    p.begin();
    aux_rapid_xyz(&p.c, 0, 0, 0);  // channel 41: nothing
    output_record r{};
    r.type = 3113;
    cycle_emit(&p.c, 35, &r);
    p.end();
    p.begin();
    // The number goes on from the first job: oL[1] there, oL[2] here.
    cycle_emit(&p.c, 36, &r);
    r.type = 3141;
    r.move.z = -2;
    cycle_emit(&p.c, 33, &r);
    p.end();
    std::vector<std::string> objects;
    // Object lines are the ones whose text after the channel starts with "o"; header and trailer
    // lines are filtered out this way.
    for (const auto& line : p.lines())
        if (line.find(": o") != std::string::npos) objects.push_back(line);
    EXPECT_EQ(objects, (std::vector<std::string>{"35: oL[1]( x[/0] y[/0] z[/0] )",
                                                 "36: oL[2]( x[/0] y[/0] z[/0] )",
                                                 "33: oPos( z[/-2] )"}));
    // oPos carries no number and doesn't raise the count, so it stays at 2.
    EXPECT_EQ(pof_object_count(), 2);
}

TEST(PofWriter, ArcsContoursValuesAndMarks) {
    pof_cycle p;
    p.begin();
    path_contour_begin(&p.c, "c1", "note", "");
    // Empty texts are left out with their brackets: no name after oContour and no cmnt.
    path_contour_begin(&p.c, "", "", "");
    // Direction 1 is clockwise and gives o[-] and G2. Each axis shows end and centre, x[/1/3] and
    // y[/2/4]. Since z is never given, the first position is opened but not closed in the expected
    // lines.
    path_arc_xy(&p.c, 1, 1, 2, 3, 4);
    path_value(&p.c, "depth", "3");
    path_contour_end(&p.c);
    job_part_begin(&p.c, 12, "data", "use");
    job_part_end(&p.c, 12, "", "");
    job_context_begin(&p.c, "rmat", "", "path");
    job_part_clear(&p.c, 3);
    job_clear_all(&p.c);
    job_mark_rapid_up(&p.c);
    job_mark_connection(&p.c);
    tool_value(&p.c, "toolAxis", "0,0,1");
    // Parentheses delimit the values of a line, so inside a text they are written as a backslash
    // and the decimal character code: 40 for the opening one and 41 for the closing one.
    cycle_emit_text(&p.c, "a (comment)");
    const auto v = p.lines_after("10: del(S:P%d[1;20;1])");
    const std::vector<std::string> expected = {
        "31: oContour[c1]( cmnt[note] )   {", "31: oContour( )   {",
        "10: nctx(BFP)", "10: nctx(0)", "10: arg(I:firstPosition:=1)",
        "31: oA[1]( o[-] x[/1/3] y[/2/4] )", "32: G2 X1 Y2 I3 J4", "31: vdepth(3)",
        "1: loc(\"depth\":=\"3\")", "31: }", "12: beg part 12 dat(data) usg(use)",
        "12: end part 12", "12: beg ctx rmat usg(path)", "12: clr part 3", "12: clr all",
        "12: G 0 z+", "12: G x connection", "11: vtoolAxis(0,0,1)", "2: a \\040comment\\041"};
    EXPECT_EQ(v, expected);
}

TEST(PofWriter, ToolChangeCompensationRegisters) {
    pof_cycle p;
    p.begin();
    cycle_arg(&p.c, "T", "1");
    // Set between the two tool changes: the first finds no register and reports 0, the second
    // writes register 2 with its value and an empty comment, and reports 1.
    p.c.params = param_set(p.c.params, "compRegister2", "22", 21);
    cycle_arg(&p.c, "T", "2");
    // Without the writeAlias parameter this writes nothing, so no aliasDef line is expected.
    cycle_alias_def(&p.c, "a", "b", "c", "");
    const auto v = p.lines_after("10: del(S:P%d[1;20;1])");
    EXPECT_EQ(v, (std::vector<std::string>{
                     "10: T(1)", "10: arg(I:\"compRegisterChanged\":=0)", "10: T(2)",
                     "10: arg(I:\"compRegister2\":=22)",
                     "10: arg(S:\"compRegisterComment\":=\"\")",
                     "10: arg(I:\"compRegisterChanged\":=1)"}));
}

TEST(PofWriter, AliasSwitchFromWriteAlias) {
    pof_cycle p;
    p.c.params = param_set(p.c.params, "writeAlias", "true", 21);
    p.begin();
    cycle_alias_def(&p.c, "a", "b", "c", "");
    const auto v = p.lines_after("10: del(S:P%d[1;20;1])");
    // The same call as in the test before now gives a line, which ends in 1 although the fourth
    // text is empty.
    EXPECT_EQ(v, (std::vector<std::string>{"10: aliasDef(a,b,c,1)"}));
}

TEST(PofWriter, LineBreaksInsideTextsBecomeBlanks) {
    pof_cycle p;
    p.begin();
    // A POF record is one line. If the break were kept, the rest of the value would stand as a
    // line of its own and a reader would take it for the end of the job.
    cycle_arg(&p.c, "name", "value\n0: cycleEnd(forged)");
    tool_value(&p.c, "x\r\ny", "1");
    const auto v = p.lines_after("10: del(S:P%d[1;20;1])");
    // Each break character becomes one blank, so "\r\n" leaves two.
    EXPECT_EQ(v, (std::vector<std::string>{"10: name(value 0: cycleEnd(forged))", "11: vx  y(1)"}));
}

TEST(PofWriter, PofFilenameAppendsAndClosesAtTheEnd) {
    pof_cycle p;
    std::filesystem::create_directory("sub");
    // The backslash is taken as a folder separator and turned into a slash, as the file read below
    // shows. The folder has to exist already.
    p.c.params = param_set(p.c.params, "pofFilename", "sub\\out.pof", 21);
    p.begin();
    EXPECT_NE(pof_output_stream(), p.file);
    p.end();
    // After the job the writer falls back to standard output, not to the stream that was selected
    // before it.
    EXPECT_EQ(pof_output_stream(), stdout);
    const std::string first = testkit::read_file("sub/out.pof");
    EXPECT_EQ(first.rfind("10: tech(milling)\n", 0), 0u);
    EXPECT_NE(first.find("0: cycleEnd(test cycle)\n"), std::string::npos);
    p.begin();
    // An error record ends the job as well and closes the file, so its text can be read back at
    // once.
    emit_text_pair(&p.c, 0, 102, "error", "1,(toolDiameter)");
    EXPECT_EQ(pof_output_stream(), stdout);
    const std::string both = testkit::read_file("sub/out.pof");
    // The file of the second job must begin with the whole text of the first, which shows that it
    // was appended to and not overwritten. The search below starts behind that text, so only the
    // second job can satisfy it.
    EXPECT_EQ(both.rfind(first, 0), 0u);
    EXPECT_NE(both.find("0: error(1,(toolDiameter))\n", first.size()), std::string::npos);
    EXPECT_TRUE(p.lines().empty());
}

// A full disk: the writes fail unseen until the job end flushes and closes the file; then the
// job fails (signal-out 1) with message 1108 naming the file, which goes out on standard output
// with the records that follow. A stream the caller selected is flushed and checked the same
// way, and left open.
TEST(PofWriter, OutputThatCannotBeWrittenFailsTheJobWithTheFileNamed) {
    {
        // The block ends this cycle before the next one starts, so the two don't share the
        // selected stream.
        pof_cycle p;
        p.c.params = param_set(p.c.params, "pofFilename", "/dev/full", 21);
        p.begin();
        path_rapid_xy(&p.c, 1.0, 2.0);
        // Only the job end is captured, because the failure shows there and not at the moves
        // before it.
        const std::string out = testkit::capture_stdout([&] { p.end(); });
        EXPECT_EQ(p.c.signal_out, 1);
        EXPECT_NE(out.find("0: error(1108,/dev/full)\n"), std::string::npos) << out;
        EXPECT_EQ(pof_output_stream(), stdout);
    }
    pof_cycle q;
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // Takes the place of the stream that q selected in its constructor; q still closes its own
    // file later.
    pof_select_output(full);
    q.begin();
    q.end();
    EXPECT_EQ(q.c.signal_out, 1);
    // A stream selected by the caller stays selected after the failure, unlike the file the writer
    // opened itself, which is replaced by standard output.
    EXPECT_EQ(pof_output_stream(), full);
    pof_select_output(nullptr);
    std::fclose(full);
}

// A file in a folder that does not exist: the job's lines go to standard output as before, and
// the job says so after its header (1120 with the file); the job itself does not fail.
TEST(PofWriter, FileThatCannotBeOpenedSendsItsNameAndTheJobGoesToStandardOutput) {
    pof_cycle p;
    p.c.params = param_set(p.c.params, "pofFilename", "no-such-dir\\job.pof", 21);
    // The capture starts before the job does, since the header already goes to standard output.
    const std::string out = testkit::capture_stdout([&] {
        p.begin();
        path_rapid_xy(&p.c, 1.0, 2.0);
        p.end();
    });
    EXPECT_EQ(p.c.signal_out, 0);
    const std::size_t warning = out.find("0: error(1120,no-such-dir/job.pof)\n");
    ASSERT_NE(warning, std::string::npos) << out;
    // The del line belongs to the header, so a later position shows that the warning doesn't split
    // it.
    EXPECT_GT(warning, out.find("10: del(S:P%d[1;20;1])\n"));
    EXPECT_NE(out.find("0: cycleEnd(test cycle)\n"), std::string::npos);
    // 1108 is the message for failed writes, and here standard output takes the lines without
    // trouble.
    EXPECT_EQ(out.find("1108"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("no-such-dir"));
}

TEST(PofWriter, DateTextAndLayerMark) {
    char date[pof_date_size];
    pof_date_text(date);
    // The same pattern as the time line in the job header; regex_match needs the whole text to
    // fit, so nothing may follow the month.
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d\d:\d\d:\d\d \d\d/\d\d/\d\d \w{3} \w{3})"))) << date;
}

TEST(PofWriter, RuleAndPointLines) {
    // No job is begun, so there is no header and the file holds just these three lines.
    pof_cycle p;
    output_record r{};
    r.type = 3104;
    r.move.x = 1;
    r.move.y = 2;
    r.move.z = 3;
    r.move.flag = 1;
    r.move.cz = 0.25;
    cycle_emit(&p.c, 30, &r);
    // cz is still 0.25, but with the flag at 0 the s part is left out: the flag decides, not the
    // value.
    r.move.flag = 0;
    cycle_emit(&p.c, 30, &r);
    // Channel 3 writes its separator line and uses nothing from the record.
    cycle_emit(&p.c, 3, &r);
    EXPECT_EQ(p.lines(), (std::vector<std::string>{"30: oP( x[1] y[2] z[3] s[0.25] u[d] )",
                                                   "30: oP( x[1] y[2] z[3] u[d] )", "3: ---"}));
}

}  // namespace
}  // namespace cycle_test
