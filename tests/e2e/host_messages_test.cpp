// The host's side of the message contract, on a stand-in module that sends exactly the records
// a test names: numbered messages printed with their texts from the message file the run
// names (values put into the placeholders), numbers the file lacks printed as the module sent
// them, the exit status and the last "tarnwick:" line naming the first error; the message
// files made from the one table; and the files a job names, checked before the run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/host_runner.h"
#include "testkit/testkit.h"

namespace {

using e2e::host_result;
using e2e::split_lines;
using message_lines = std::vector<std::string>;

host_result scripted_host_run(const std::string& script) {
    return e2e::run_host(std::string("--lib ") + E2E_STUB_SCRIPTED + " kvRmat " + script);
}

// The lines before "exec=": messages and the host's own lines.
message_lines printed_before_exec(const std::string& err) {
    // When err holds no "exec=" line the loop runs to its end and every line comes back, so a run
    // that broke off early shows up as a mismatch with all its output.
    message_lines out;
    for (const std::string& l : split_lines(err)) {
        // rfind with start 0 can match only at the beginning of the line, so "exec=" further
        // inside a message does not end the list.
        if (l.rfind("exec=", 0) == 0) break;
        out.push_back(l);
    }
    return out;
}

// One scripted run and what it must print. The tables fill the members by position, so a new
// member belongs at the end or every row has to change.
struct host_message_case {
    const char* name;
    std::string script;  // the stand-in's records, in order
    message_lines expected;      // everything printed before "exec="
    // 0 when no error was reported, 1 for an error or a failing signal, 3 for a cancel.
    int status;
};
// GoogleTest finds this by the type's namespace, so it has to stay beside the struct. Without it a
// failing case is shown as the raw bytes of the object instead of its name.
void PrintTo(const host_message_case& c, std::ostream* os) { *os << c.name; }

class HostMessages : public ::testing::TestWithParam<host_message_case> {};

// Compares the whole list before "exec=", so an extra line, a missing one or a changed order
// fails, and then the exit status, which the host works out from both the messages and the signal.
TEST_P(HostMessages, PrintedLinesAndExitStatus) {
    const host_message_case& c = GetParam();
    testkit::scratch_dir dir;
    const host_result r = scripted_host_run(c.script);
    EXPECT_EQ(printed_before_exec(r.err), c.expected) << r.err;
    EXPECT_EQ(r.status, c.status) << r.err;
}

// The blank at the end parts this argument from the first record appended to it.
const std::string rest_message_file = "msgfile=cvrmattl.loc ";

// Some rows turn on small differences. "msg=6012,0" prints no value, as it is only a zero, while
// "msg=1107,part.stl" gets its value in brackets because the text has no placeholder. In
// "msg=1127,a,b.stl" the second comma stays part of the file name. 1211 and 1237 give status 1
// although no failing signal is scripted, and a cancel gives 3 without a "first error" line. The
// shell halves the doubled backslashes of the last row, and the host still finds cvpocktl.loc from
// a path with a foreign folder.
INSTANTIATE_TEST_SUITE_P(
    Records, HostMessages,
    ::testing::Values(
        host_message_case{"TextsWithTheirValues",
                     rest_message_file + "msg=1602, msg=1230,1,13 msg=5500,0.500000 msg=326,12.000000 msg=1112,0.050000",
                     {"message 1602: * Automatic Rest activated", "message 1230: * Restmaterial area 1/13",
                      "message 5500: * Extra tool lift = 0.500000",
                      "message 326: * APT Generierung beendet. * Gesamtzeit fuer die Berechnung:     12 Sekunden",
                      "message 1112: * Minimal computation step corrected to 0.05000"},
                     0},
        host_message_case{"NumbersWithoutATextAsSent", rest_message_file + "msg=103 msg=5001 msg=770,tool1",
                     {"message: 103", "message: 5001", "message: 770,tool1"}, 0},
        host_message_case{"ValuesNoPlaceholderTakesAreShownUnlessOnlyZero",
                     rest_message_file + "msg=6012,0 msg=1107,part.stl msg=1127,a,b.stl",
                     {"message 6012: * Stop calculation", "message 1107: * Fehler beim Lesen der Geometrien (part.stl)",
                      "message 1127: * Error could not find file a,b.stl",
                      "tarnwick: first error: message 6012: * Stop calculation"},
                     1},
        host_message_case{"FirstErrorNamedLastWithTheSignal",
                     rest_message_file + "msg=1602, msg=1127,part.3df msg=6007,0 signal=1",
                     {"message 1602: * Automatic Rest activated", "message 1127: * Error could not find file part.3df",
                      "message 6007: * Tool holder Collision",
                      "tarnwick: first error: message 1127: * Error could not find file part.3df"},
                     1},
        host_message_case{"AnErrorFailsARunThatSignalsSuccess", rest_message_file + "msg=1211,0",
                     {"message 1211: * Fehler: Kein Plattenplatz mehr verfuegbar",
                      "tarnwick: first error: message 1211: * Fehler: Kein Plattenplatz mehr verfuegbar"},
                     1},
        host_message_case{"WarningsAndInformationDoNotFail", rest_message_file + "msg=1015, msg=316, msg=1186,0",
                     {"message 1015: * No valid boundary selected",
                      "message 316: * Warnung: Kollisionsgefahr, da Sicherheitsebene unterhalb der Teilgrenze",
                      "message 1186: * Info: Fillet radius can not be realized, toolpath skipped"},
                     0},
        host_message_case{"ASkippedZoneFailsTheJob", rest_message_file + "msg=1230,2,3 msg=1237,2,3 msg=1230,3,3",
                     {"message 1230: * Restmaterial area 2/3",
                      "message 1237: * Restmachining zone 2/3 skipped: no tool path",
                      "message 1230: * Restmaterial area 3/3",
                      "tarnwick: first error: message 1237: * Restmachining zone 2/3 skipped: no tool path"},
                     1},
        host_message_case{"FailureWithoutAnyCause", rest_message_file + "signal=1",
                     {"tarnwick: the run failed (signal 1) without naming a cause"}, 1},
        host_message_case{"MissingParameterIsTheFirstError", rest_message_file + "missing=toolDiameter msg=1127,x.stl",
                     {"tarnwick: required parameter toolDiameter is missing",
                      "message 1127: * Error could not find file x.stl",
                      "tarnwick: first error: required parameter toolDiameter is missing"},
                     1},
        host_message_case{"CancelStaysACancel", rest_message_file + "msg=1311,0 msg=1312,0 signal=100",
                     {"message 1311: * User Break", "message 1312: * User canceled operation"}, 3},
        host_message_case{"OneNumberFromSeveralSenders", rest_message_file + "msg=1001,0",
                     {"message 1001: * Error writing pcf file / * Ende Fehler get_line / * Pflichtparameter fehlt",
                      "tarnwick: first error: message 1001: * Error writing pcf file / * Ende Fehler get_line / "
                      "* Pflichtparameter fehlt"},
                     1},
        host_message_case{"PocketFileAndAReportedFolder", "msgfile=C:\\\\loc\\\\cvpocktl.loc msg=1103 msg=1518",
                     {"message 1103: * Nicht ausreichend Hauptspeicher verfügbar",
                      "message 1518: * One small restmachining area skipped",
                      "tarnwick: first error: message 1103: * Nicht ausreichend Hauptspeicher verfügbar"},
                     1}),
    [](const ::testing::TestParamInfo<host_message_case>& pi) { return std::string(pi.param.name); });

// A message file that is not beside the host: one line, then every message as it was sent,
// and no error can be told from the rest.
TEST(HostMessagesFile, MissingFileShowsNumbers) {
    testkit::scratch_dir dir;
    const host_result r = scripted_host_run("msgfile=nosuch.loc msg=1602, msg=1127,part.3df");
    const message_lines out = printed_before_exec(r.err);
    // Stops the test here on a wrong count, since the checks below index the first three lines.
    ASSERT_EQ(out.size(), 3U) << r.err;
    // The folder depends on where the host was built, so only its "/bin" ending is fixed by the
    // pattern.
    EXPECT_TRUE(std::regex_match(out[0], std::regex("tarnwick: message file nosuch\\.loc not found in .*/bin; "
                                                    "messages are shown by number")))
        << out[0];
    // Without a text the record is shown raw, so even its trailing comma stays.
    EXPECT_EQ(out[1], "message: 1602,");
    EXPECT_EQ(out[2], "message: 1127,part.3df");
    // 1127 fails a run when the message file is there. Here nothing tells the host that it is an
    // error, and with no failing signal the status remains 0.
    EXPECT_EQ(r.status, 0);
}

// Every message file beside the host holds the table lines of its group and nothing else: one
// line per number, "number kind text", several texts of one number joined in table order.
TEST(HostMessagesFile, FilesAreMadeFromTheOneTable) {
    // What is compared for one number: its kind letter (E, W or I) and its full text.
    struct row {
        std::string kind;
        std::string text;
    };
    std::map<std::string, std::map<long, row>> expected;  // group -> number -> row
    std::ifstream table(std::string(TW_SOURCE_DIR) + "/host/messages/messages.txt");
    ASSERT_TRUE(table.good());
    // Four fields: number, kind, comma-separated groups, text. The text is matched lazily and the
    // trailing blanks fall outside it, so blanks at a line's end in the table do not count as a
    // difference.
    const std::regex line_form(R"(^(\d+)\s+([EWI])\s+([a-z0-9,]+)\s+(.*?)\s*$)");
    std::size_t rows = 0;
    for (std::string l; std::getline(table, l);) {
        if (l.empty() || l[0] == '#') continue;
        std::smatch m;
        // An unreadable table line ends the test, because leaving it out would make the expected
        // rows incomplete.
        ASSERT_TRUE(std::regex_match(l, m, line_form)) << l;
        ++rows;
        std::stringstream groups(m[3].str());
        // One table line may serve several groups: "3d,pocket" puts the same number and text into
        // both maps.
        for (std::string g; std::getline(groups, g, ',');) {
            auto& numbers = expected[g];
            const long n = std::stol(m[1].str());
            auto it = numbers.find(n);
            if (it == numbers.end()) {
                // The first line of a number sets its kind. Later lines of the same number and
                // group only add their text after " / ", which is how 1001 comes to show three
                // texts in a row.
                numbers[n] = row{m[2].str(), m[4].str()};
            } else {
                it->second.text += " / " + m[4].str();
            }
        }
    }
    // Guards against a table that is almost empty, for which the comparisons below would prove
    // very little.
    EXPECT_GT(rows, 200U);
    // The host looks for its message files in its own folder, so the made files are read from
    // there and not from the source tree.
    const std::string bin = std::filesystem::path(testkit::host_program_path()).parent_path();
    // Three of the names share the "3d" group, so those files must hold the same rows; only
    // cvpocktl.loc is compared with the "pocket" rows.
    const std::map<std::string, std::string> files = {
        {"cvrmattl.loc", "3d"}, {"cvpecltl.loc", "3d"}, {"cvcyc.loc", "3d"}, {"cvpocktl.loc", "pocket"}};
    for (const auto& [name, group] : files) {
        std::ifstream in(bin + "/" + name);
        ASSERT_TRUE(in.good()) << name;
        std::map<long, row> got;
        for (std::string l; std::getline(in, l);) {
            if (l.empty() || l[0] == '#') continue;
            std::smatch m;
            // The made files have a stricter form than the table: single blanks between the fields
            // and no group field.
            ASSERT_TRUE(std::regex_match(l, m, std::regex(R"(^(\d+) ([EWI]) (.*)$)"))) << name << ": " << l;
            // emplace leaves an existing entry alone and returns false in second, so a number
            // listed twice in one file fails here.
            EXPECT_TRUE(got.emplace(std::stol(m[1].str()), row{m[2].str(), m[3].str()}).second) << name << ": " << l;
        }
        const auto& want = expected[group];
        // Equal sizes, together with the check below that every wanted number is there, also rule
        // out numbers that the table does not have.
        ASSERT_EQ(got.size(), want.size()) << name;
        for (const auto& [n, w] : want) {
            // Has to stop the test, as got[n] on a number that is not there would insert an empty
            // row and compare that.
            ASSERT_TRUE(got.count(n) == 1) << name << " " << n;
            EXPECT_EQ(got[n].kind, w.kind) << name << " " << n;
            EXPECT_EQ(got[n].text, w.text) << name << " " << n;
        }
    }
}

// The model, boundary and geometry files a job names, checked before the run: one line for
// each that is missing, a directory or unreadable; files the module makes itself are not.
struct named_file_case {
    const char* name;
    // Its suffix decides how the host reads the text: .pcf as "name := value" lines, .CFG as
    // "*KEYWORD value" lines.
    const char* job_name;  // the -S file
    std::string job;       // its text
    message_lines expected;        // the host's lines before the run
    // Set when the case relies on a file without read permission. Root can read such a file, so
    // the case is skipped there.
    bool denied_by_mode = false;
};
void PrintTo(const named_file_case& c, std::ostream* os) { *os << c.name; }

class HostNamedFiles : public ::testing::TestWithParam<named_file_case> {};

// The same set of files is laid out for every case, and only the job's text changes. Names outside
// that set, such as nope.stl or mill.stl, are the missing ones.
TEST_P(HostNamedFiles, OneLinePerUnreadableFile) {
    const named_file_case& c = GetParam();
    if (c.denied_by_mode && geteuid() == 0) GTEST_SKIP() << "running as root: permission bits do not stop reading";
    testkit::scratch_dir dir;
    for (const char* present : {"part.stl", "bnd.bnd", "geo.kvx", "extra.stl", "holder.3df"})
        testkit::write_file(present, "x\n");
    // A directory with a model's suffix: it exists, so a test for existence alone would let it
    // pass.
    std::filesystem::create_directory("folder.stl");
    testkit::write_file("locked.stl", "x\n");
    // Mode 0 takes away read permission while the file stays present, which must give a line other
    // than "not found".
    chmod("locked.stl", 0);
    testkit::write_file(c.job_name, c.job);
    // The only argument is the -S file and no record is scripted, so the lines before "exec=" are
    // the host's own findings about the job.
    const host_result r = scripted_host_run(std::string("-S") + c.job_name);
    EXPECT_EQ(printed_before_exec(r.err), c.expected) << r.err;
}

// Rows that show the reading rules: a value may be quoted and may be followed by a ";" or "#"
// remark, the last assignment of a parameter wins, and a lower-case keyword is accepted and
// printed as written. With BOUND_STRATEGY 1 and EXTRA_COUNT 1 the boundary and the *EXTRA_3DF file
// get no line, yet a missing *EXTRA_KVX still does. Without the count, a missing *EXTRA_3DF is
// reported too.
INSTANTIATE_TEST_SUITE_P(
    Jobs, HostNamedFiles,
    ::testing::Values(
        named_file_case{"ParameterFileModels", "job.pcf",
                   "polySource := \"part.3df\"\ntoolDiameter := 10\nextraPolySource := extra.stl ; here\n"
                   "\"geoSource\" := \"geo.kvx\"\n",
                   {"tarnwick: model file part.3df (polySource) not found"}},
        named_file_case{"ParameterFileLastValueCounts", "job.pcf",
                   "polySource := nope.stl\npolySource := part.stl\ngeoSource := folder.stl\n",
                   {"tarnwick: geometry file folder.stl (geoSource) is a directory"}},
        named_file_case{"ParameterFileAllThere", "job.pcf", "polySource := part.stl\nextraPolySource := extra.stl\n", {}},
        named_file_case{"KeywordFileFiles", "job.CFG",
                   "*APPROX      nope.stl\n*boundary    gone.bnd\n*HOLDER_3DF  holder.3df  # the holder\n"
                   "*BOUND_3DF   mill.stl\n*STOCK_3DF   folder.stl\n",
                   {"tarnwick: model file nope.stl (*APPROX) not found",
                    "tarnwick: boundary file gone.bnd (*boundary) not found",
                    "tarnwick: model file mill.stl (*BOUND_3DF) not found",
                    "tarnwick: model file folder.stl (*STOCK_3DF) is a directory"}},
        named_file_case{"KeywordFileFilesTheModuleMakes", "job.CFG",
                   "*APPROX part.stl\n*BOUNDARY made.bnd\n*BOUND_STRATEGY 1\n*EXTRA_COUNT 1\n"
                   "*EXTRA_3DF made.3df\n*EXTRA_KVX gone.kvx\n",
                   {"tarnwick: geometry file gone.kvx (*EXTRA_KVX) not found"}},
        named_file_case{"KeywordFileExtraModelWithoutCount", "job.CFG", "*APPROX part.stl\n*EXTRA_3DF gone.3df\n",
                   {"tarnwick: model file gone.3df (*EXTRA_3DF) not found"}},
        named_file_case{"UnreadableModel", "job.CFG", "*APPROX locked.stl\n",
                   {"tarnwick: model file locked.stl (*APPROX) cannot be read (Permission denied)"}, true}),
    [](const ::testing::TestParamInfo<named_file_case>& pi) { return std::string(pi.param.name); });

}  // namespace
