// libFuzzer harness of whole jobs: each input is a keyword job, optionally followed by a model
// file and a boundary file, run in process by the rest cycle (rest machining, pencil milling,
// the Z-level hand-off, as the job says) one after another in one process, as a host runs
// them. A watchdog asks every job to stop after a few seconds, so that a job that neither ends
// nor hears the stop request shows as a libFuzzer timeout, and one that grows without bound as
// an out-of-memory report.
//
// Input: the keyword file's text, then optionally a line "#MODEL" and the bytes of an STL
// file, then optionally a line "#BND" and a boundary file. Without a model the job machines a
// small V-valley. Keywords that name files or folders are dropped from the fuzzed text (a job
// must not write or load where it likes), and the job gets *APPROX m.stl and *APT job.pof in
// the work folder, and *BOUNDARY b.bnd with a boundary.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "cycle/base/cfg_block.h"
#include "cycle/base/cycle.h"
#include "cycle/classes/cyc3d.h"
#include "platform/sibling_lib.h"

namespace {

using namespace tarnwick;

// How long a job may run before the watchdog asks it to stop.
constexpr auto fuzz_job_stop_after = std::chrono::seconds(3);

constexpr std::string_view fuzz_job_valley =
    "solid v\n"
    "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 10 0 5.77\nvertex 10 40 5.77\nendloop\nendfacet\n"
    "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 10 40 5.77\nvertex 0 40 0\nendloop\nendfacet\n"
    "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 0 40 0\nvertex -10 40 5.77\nendloop\nendfacet\n"
    "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex -10 40 5.77\nvertex -10 0 5.77\nendloop\nendfacet\n"
    "endsolid v\n";

void write_bytes(const char* path, std::string_view bytes) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    if (std::fclose(f) != 0) std::abort();
}

// The fuzzed keyword text without the lines that name files or folders (text keywords) and
// without over-long lines, which a reader might split into further keyword lines.
std::string safe_keywords(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string line(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.size() > 200 || line.find('\0') != std::string::npos) continue;
        char key[cfg_text_size];
        char value[cfg_text_size];
        cfg_split_line(line.c_str(), key, sizeof key, value, sizeof value);
        const int row = cfg_keyword_find(key);
        if (row >= 0 && cfg_keyword_table[static_cast<std::size_t>(row)].type == cfg_storage::text) continue;
        out += line;
        out += '\n';
    }
    return out;
}

// Sets the stop request when a job runs longer than fuzz_job_stop_after.
class job_watchdog {
public:
    job_watchdog()
        : thread_([this] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_.wait_for(lock, fuzz_job_stop_after, [this] { return finished_; }))
                  __atomic_store_n(&g_rmat_class.signal_in, 100, __ATOMIC_RELAXED);
          }) {}
    ~job_watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
        g_rmat_class.signal_in = 0;
    }
    job_watchdog(const job_watchdog&) = delete;
    job_watchdog& operator=(const job_watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The runs load and unload the sibling libraries; libFuzzer keeps reading the coverage
    // counters of every instrumented library it has seen, so they must stay mapped.
    for (const char* name : {"kvx3dfdll.dll", "kvZbnd.dll", "kvZbnd90.dll"}) {
        const std::string path = std::string(sibling_dir()) + "/" + sibling_linux_name(name);
        (void)dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE);
    }
    // Every job writes its work files into a folder of its own; the tool path text of jobs
    // without a file goes nowhere.
    char dir[] = "/tmp/tw-fuzz-job-XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) std::abort();
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view keywords = input, model = fuzz_job_valley, bnd;
    bool with_bnd = false;
    if (const std::size_t at = input.find("#MODEL\n"); at != std::string_view::npos) {
        keywords = input.substr(0, at);
        model = input.substr(at + 7);
    }
    if (const std::size_t at = model.find("#BND\n"); at != std::string_view::npos) {
        bnd = model.substr(at + 5);
        model = model.substr(0, at);
        with_bnd = true;
    }
    std::string job = safe_keywords(keywords) + "*APPROX m.stl\n*APT job.pof\n";
    if (with_bnd) job += "*BOUNDARY b.bnd\n";
    write_bytes("job.CFG", job);
    write_bytes("m.stl", model);
    if (with_bnd) write_bytes("b.bnd", bnd);
    (void)std::remove("job.pof");  // appended to by every job otherwise
    const char* argv[] = {"kvRmat", "-Sjob.CFG"};
    {
        job_watchdog watchdog;
        if (cycle_start(&g_rmat_class, argv, 2, 0) != 0) (void)cycle_run(&g_rmat_class);
    }
    return 0;
}
