// Jobs run one after another in one process, as a host runs them: the module is loaded once
// and every job goes through kvCSexecCycle, in several orders, with repeats. Each tool path
// must be the one the same job writes alone in a fresh process (the host program), byte for
// byte, apart from the lines that differ from run to run anyway (the job's unique id, its
// clock and elapsed time) and the object numbers, which rise over the jobs of a process: they
// are compared counted from the job's first object. The jobs: the two shipped examples, a
// second parameter-file job with other keys, a Z-level hand-off job, a rest job on a pocket
// with other switches, a pencil job with a stock model and a small-tool job at another
// computation scale.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testkit/host_runner.h"
#include "testkit/model_files.h"
#include "testkit/testkit.h"

// The module's entry takes these by pointer only; the whole header would bring its record
// types into this unity build's namespace, where other job tests name helpers alike.
struct kvcs_cycle;
struct host_record;

namespace {

namespace fs = std::filesystem;

struct order_job {
    std::string name;
    std::string input;   // the -S file
    std::string output;  // the tool path file the job names
};

void copy_example(const std::string& from, const std::string& to) {
    fs::copy_file(fs::path(TW_SOURCE_DIR) / "examples" / from, to, fs::copy_options::overwrite_existing);
}

// Writes every job's files into a folder of its own under the current directory.
std::vector<order_job> write_order_jobs() {
    std::vector<order_job> jobs;
    auto folder = [&jobs](const std::string& name, const std::string& input, const std::string& output) {
        fs::create_directory(name);
        jobs.push_back({name, input, output});
        return fs::path(name);
    };
    // The shipped pencil job (keyword file) and the shipped rest job (parameter file), the
    // latter with its tool path in a file rather than on standard output.
    fs::path d = folder("pencil", "pencil.CFG", "pencil.pof");
    copy_example("pencil/pencil.CFG", d / "pencil.CFG");
    copy_example("demo/demo_part.stl", d / "demo_part.stl");
    d = folder("demo", "demo.pcf", "demo.pof");
    copy_example("demo/demo_part.stl", d / "demo_part.stl");
    testkit::write_file((d / "demo.pcf").string(),
                        testkit::read_file((fs::path(TW_SOURCE_DIR) / "examples/demo/demo.pcf").string()) +
                            "  pofFilename           :=  \"demo.pof\"\n");
    // A parameter-file job that sets keys the shipped one leaves at their defaults.
    d = folder("demo_keys", "keys.pcf", "keys.pof");
    copy_example("demo/demo_part.stl", d / "demo_part.stl");
    testkit::write_file((d / "keys.pcf").string(),
                        "polySource := \"demo_part.stl\"\ntoolDiameter := 6\ntoolType := ballMill\n"
                        "referenceToolDiameter := 12\nallowance := 0.1\nclimbMode := upWard\n"
                        "strategy := parallel\ncuttingLine := oneWay\ninfeedLength := 0.8\n"
                        "clearancePlane := 25\npofFilename := \"keys.pof\"\n");
    // Z-level machining of the rest along the walls of a square pocket (*ZOPT_MODE 1).
    d = folder("zlevel", "zopt.CFG", "zopt.pof");
    e2e::write_square_pocket_block((d / "part.stl").string());
    testkit::write_file((d / "zopt.CFG").string(),
                        "*APPROX      part.stl\n*APT         zopt.pof\n*FRTYP       1\n*FRRADIUS    2\n"
                        "*REF_FRTYP   1\n*REF_RADIUS  8\n*SICHEBENE   30\n*OBERFL      10\n*TIEF        0\n"
                        "*ZOPT_MODE   1\n");
    // Rest machining of a pocket's corners with other switches: parallel zones, steep zones
    // by *ZCONDITION 1, a climb tolerance, depth passes and zone timing.
    d = folder("pocket_rest", "rest.CFG", "rest.pof");
    e2e::write_wide_pocket_block((d / "pocket.stl").string());
    testkit::write_file((d / "rest.CFG").string(),
                        "*APPROX      pocket.stl\n*APT         rest.pof\n*METHOD      2\n*FRTYP       1\n"
                        "*FRRADIUS    4\n*REF_FRTYP   1\n*REF_RADIUS  8\n*ZCONDITION  1\n*SICHEBENE   60\n"
                        "*CLIMB_TOL_ANGLE 10\n*STOCK_HEIGHT 2\n*STEP_DOWN   1\n*TIME_REST   1\n");
    // Pencil milling of a valley under a stock model that covers half of it.
    d = folder("stock", "stock.CFG", "stock.pof");
    e2e::write_v_valley((d / "valley.stl").string());
    e2e::write_valley_stock_block((d / "stock.stl").string());
    testkit::write_file((d / "stock.CFG").string(),
                        "*APPROX      valley.stl\n*APT         stock.pof\n*METHOD      0\n*FRTYP       1\n"
                        "*FRRADIUS    4\n*REF_FRTYP   1\n*REF_RADIUS  4\n*ZCONDITION  0\n*SICHEBENE   30\n"
                        "*STOCK_3DF   stock.stl\n");
    // Rest machining of the valley with a small tool, at another computation scale.
    d = folder("small", "small.CFG", "small.pof");
    e2e::write_v_valley((d / "valley.stl").string());
    testkit::write_file((d / "small.CFG").string(),
                        "*APPROX      valley.stl\n*APT         small.pof\n*METHOD      2\n*FRTYP       1\n"
                        "*FRRADIUS    1\n*REF_FRTYP   1\n*REF_RADIUS  3\n*ZCONDITION  0\n*SICHEBENE   30\n"
                        "*HORIZUSTEL  0.4\n");
    return jobs;
}

int order_moves(const std::string& text) { return testkit::count_of(text, "\n31: o"); }

using exec_fn = int (*)(kvcs_cycle*, int, char**, host_record*);

class JobOrder : public ::testing::Test {
protected:
    void SetUp() override {
        jobs = write_order_jobs();
        // Each job alone, in a process of its own.
        for (const order_job& j : jobs) {
            fs::current_path(dir.path() + "/" + j.name);
            const e2e::host_result r = e2e::run_host("kvRmat -S" + j.input);
            ASSERT_TRUE(e2e::signal_zero(r)) << j.name << ": " << r.err;
            alone[j.name] = e2e::pof_normalised(testkit::read_file(j.output));
            fs::remove(j.output);
            ASSERT_GT(order_moves(alone[j.name]), 0) << j.name << " writes no move";
        }
        fs::current_path(dir.path());
        lib = dlopen(testkit::module_library_path().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        exec = reinterpret_cast<exec_fn>(dlsym(lib, "kvCSexecCycle"));
        ASSERT_NE(exec, nullptr);
    }
    void TearDown() override {
        fs::current_path(dir.path());
        if (lib != nullptr) dlclose(lib);
    }
    // Runs the jobs in the given order in this process's one module and compares each tool
    // path with the job's own.
    void run_in_order(const std::vector<std::string>& order) {
        for (const std::string& name : order) {
            const order_job* j = nullptr;
            for (const order_job& k : jobs) {
                if (k.name == name) j = &k;
            }
            ASSERT_NE(j, nullptr) << name;
            fs::current_path(dir.path() + "/" + name);
            std::string a0 = "kvRmat", a1 = "-S" + j->input;
            char* argv[] = {a0.data(), a1.data(), nullptr};
            int started = 0;
            // The module's progress lines go to standard output; the tool path to the job's file.
            (void)testkit::capture_stdout([&] { started = exec(nullptr, 2, argv, nullptr); });
            ASSERT_EQ(started, 1) << name;
            const std::string path = e2e::pof_normalised(testkit::read_file(j->output));
            fs::remove(j->output);
            EXPECT_EQ(order_moves(path), order_moves(alone[name])) << name << " after " << ran;
            EXPECT_TRUE(path == alone[name]) << name << " after " << ran << " writes another tool path";
            ran += name + " ";
        }
    }
    testkit::scratch_dir dir;
    std::vector<order_job> jobs;
    std::map<std::string, std::string> alone;
    void* lib = nullptr;
    exec_fn exec = nullptr;
    std::string ran;
};

TEST_F(JobOrder, EveryJobWritesItsOwnToolPathWhateverRanBefore) {
    // The pencil and the demo job in turn, then all jobs forwards, backwards and interleaved.
    run_in_order({"pencil", "demo", "pencil", "demo"});
    std::vector<std::string> all;
    for (const order_job& j : jobs) all.push_back(j.name);
    run_in_order(all);
    run_in_order(std::vector<std::string>(all.rbegin(), all.rend()));
    run_in_order({"zlevel", "demo_keys", "small", "pocket_rest", "stock", "zlevel", "pencil", "demo_keys",
                  "demo", "small"});
}

}  // namespace
