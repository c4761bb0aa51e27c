// The default rest machining job (a parameter file with the defaults: a ball cutter after a
// larger reference tool) on the shared real-world models, one thread, against its floor: one
// drop-cutter raster of the same model at the job's scan step. Three figures per model:
//   model_load  reading the STL and building the facet grid,
//   raster      one drop of the scans' tool (the reference tool) at every node of the grid of
//               the job's scan step (in the job's computation scale) over the scanned box,
//   rest_job    the whole job through kvCSexecCycle (model loading, the scans, contact, the
//               paths and the POF output, written to a file in a scratch folder).
// Then keyword jobs of every strategy on the figure and the terrain, each beside one raster of
// the drop engine with the job's cutter (raster_small): lines one cutter radius apart, a drop
// every tenth of the radius, over the model's box. Each keyword job also reports, in CPU
// milliseconds of this thread, the job (job_ms), one raster on a freshly loaded model
// (raster_ms) and the model's loading (load_ms: reading the STL and building its facet grid),
// and the ratio of job to raster. Where the raster takes less time than the load (the figure:
// 30 to 90 ms against 120 to 250) the load is left out on both sides: ratio = (job_ms -
// load_ms) / raster_ms, load_out 1. Otherwise (the terrain: a raster of 0.6 to 0.9 s against
// a load of 35 to 65 ms) both carry it: ratio = job_ms / (load_ms + raster_ms), load_out 0.
// Every job reports the size of its tool path file twice: pof_bytes, the file as written, which
// grows with the jobs run before it in the process (their object lines raise the numbers of its
// own), and path_bytes, the file without the object numbers and the clock lines, which is the
// same for the same job in every repetition and after any filter: compare path_bytes across
// runs and builds.
// Run with --benchmark_repetitions=3 for medians.
// The models come from $TARNWICK_SHARED_DATA or the build's shared data folder; a missing model
// skips its benchmarks. A profile of rest_job (perf record on this program) shows where the
// job's time goes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "contact/contact_b.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "models/model_tris.h"
#include "models/stl.h"
#include "cycle/base/cfg_block.h"
#include "rest/setup/rif_scan.h"
#include "rest/setup/rest_setup.h"
#include "tarnwick/kvcs.h"

namespace {

using namespace tarnwick;

std::string shared_dir() {
    const char* env = std::getenv("TARNWICK_SHARED_DATA");
    return env != nullptr ? env : TW_SHARED_MODELS;
}

std::string model_path(const char* file) { return shared_dir() + "/" + file; }

bool model_present(const char* file) { return std::filesystem::exists(model_path(file)); }

// A job: the model, the cutter and reference diameters (ball cutters).
struct rest_job {
    const char* file;
    double diameter;
    double reference_diameter;
    double clearance;
};

void model_load(benchmark::State& state, rest_job job) {
    if (!model_present(job.file)) {
        state.SkipWithError("shared model missing");
        return;
    }
    for (auto _ : state) {
        model m{};
        (void)model_init(&m, model_kind_triangles);
        const bool ok = model_take_tris(&m, stl_read(model_path(job.file).c_str())) == 0 &&
                        model_build_grid(&m) == 1;
        model_free(&m);
        if (!ok) {
            state.SkipWithError("model did not load");
            return;
        }
    }
}

// The scans' view of a job: the computation scale of the rest set-up, the tool they drop
// (the reference tool) and their step, both back in the model's own units.
struct scan_view {
    double scale;
    double radius;
    double step;
};

scan_view scan_view_of(const rest_job& job) {
    const double cutter = 0.5 * job.diameter;
    const double reference = 0.5 * job.reference_diameter;
    const double scale = rest_scale_rule(rest_scale_input{cutter, reference, cfg_block_record{}.rif_tol,
                                                          false, false, 1.0, false});
    // The default step factor 1.
    const double step = rif_scan_step(scale * reference, 1.0, scale * cutter) / scale;
    return {scale, reference, step};
}

// One drop of the scans' tool at every node of the scan-step grid over the box the first scan
// sweeps (the model's box widened by twice the tool radius): the floor of the two scans, which
// drop along each line at 0.9 steps and refine where the contact changes.
void raster(benchmark::State& state, rest_job job) {
    if (!model_present(job.file)) {
        state.SkipWithError("shared model missing");
        return;
    }
    const scan_view view = scan_view_of(job);
    tool_shape tool{};
    tool.type = tool_type_ball;
    tool.radius = tool.corner = view.radius;
    model m{};
    (void)model_init(&m, model_kind_triangles);
    m.tool = &tool;
    if (model_take_tris(&m, stl_read(model_path(job.file).c_str())) != 0 ||
        model_build_grid(&m) != 1) {
        model_free(&m);
        state.SkipWithError("model did not load");
        return;
    }
    contact_set_model_b(m.tris, m.item_min, m.item_max, nullptr, -1e30, 1e30, 0);
    const double step = view.step;
    const double widen = 2.0 * tool.radius;
    const double x0 = m.box_min.x - widen, y0 = m.box_min.y - widen;
    const int nx = static_cast<int>((m.box_max.x + widen - x0) / step) + 1;
    const int ny = static_cast<int>((m.box_max.y + widen - y0) / step) + 1;
    long hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int j = 0; j < ny; ++j) {
            for (int i = 0; i < nx; ++i) {
                const double x = x0 + i * step;
                const double y = y0 + j * step;
                const bucket_cell* cell = bucket_grid_cell(m.grid, x, y);
                vec3 pos{x, y, m.box_min.z - 1.0 - tool.radius};
                vec3 contact{};
                std::int32_t flag = 0;
                hits += contact_point_b(&pos, tool.radius + m.box_max.z - m.box_min.z + 2.0,
                                        &tool, cell->items, cell->count, &contact, &flag) > 0;
                benchmark::DoNotOptimize(pos);
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["nodes"] = static_cast<double>(nx) * ny;
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["step"] = step;
    state.counters["radius"] = tool.radius;
    state.counters["scale"] = view.scale;
    model_free(&m);
}

// Standard output carries the POF text; during the run it goes to a file.
struct stdout_to_file {
    int saved = -1;
    explicit stdout_to_file(const char* path) {
        std::fflush(stdout);
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return;
        saved = ::dup(STDOUT_FILENO);
        (void)::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    ~stdout_to_file() {
        std::fflush(stdout);
        if (saved < 0) return;
        (void)::dup2(saved, STDOUT_FILENO);
        ::close(saved);
    }
};

// The size of a tool path file without what depends on the jobs run before it in this process or
// on the clock: the digits of the object numbers (the module counts its object lines over all the
// jobs of a process, so the same job's numbers, and their widths, grow with every job before it)
// and the lines of the job's id, clock, elapsed time and rest-run time. The same job gives the
// same figure in any repetition and after any other benchmark; pof_bytes does not.
double path_bytes(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    double bytes = 0.0;
    while (std::getline(in, line)) {
        if (line.rfind("0: ucid(", 0) == 0 || line.rfind("0: time(", 0) == 0 ||
            line.rfind("0: elapsed(", 0) == 0 || line.rfind("0: error(326,", 0) == 0)
            continue;
        bytes += static_cast<double>(line.size() + 1);
        const auto object = line.find(": o");
        const auto open = line.find('[');
        const auto close = line.find("](");
        if (object != std::string::npos && open != std::string::npos && close != std::string::npos &&
            object < open && open < close)
            bytes -= static_cast<double>(close - open - 1);
    }
    return bytes;
}

void rest_job_run(benchmark::State& state, rest_job job) {
    if (!model_present(job.file)) {
        state.SkipWithError("shared model missing");
        return;
    }
    const std::filesystem::path here = std::filesystem::current_path();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tarnwick-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream pcf(dir / "job.pcf");
        pcf << "  polySource            :=  \"" << model_path(job.file) << "\"\n"
            << "  toolDiameter          :=  " << job.diameter << "\n"
            << "  toolType              :=  ballMill\n"
            << "  referenceToolDiameter :=  " << job.reference_diameter << "\n"
            << "  clearancePlane        :=  " << job.clearance << "\n"
            << "  removeTempFiles       :=  true\n";
    }
    std::filesystem::current_path(dir);
    char arg0[] = "kvRmat";
    char arg1[] = "-Sjob.pcf";
    char* argv[] = {arg0, arg1, nullptr};
    std::uintmax_t bytes = 0;
    int signal = 0;
    for (auto _ : state) {
        stdout_to_file out("job.pof");
        benchmark::DoNotOptimize(kvCSexecCycle(nullptr, 2, argv, nullptr));
        signal = kvCSgetSignal(nullptr);
    }
    std::error_code ec;
    bytes = std::filesystem::file_size(dir / "job.pof", ec);
    // $TARNWICK_BENCH_POF_DIR keeps each job's output there (to compare two builds).
    if (const char* keep = std::getenv("TARNWICK_BENCH_POF_DIR"); keep != nullptr)
        std::filesystem::copy_file(dir / "job.pof",
                                   std::filesystem::path(keep) / (std::string(job.file) + ".pof"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
    state.counters["pof_bytes"] = static_cast<double>(bytes);
    state.counters["path_bytes"] = path_bytes(dir / "job.pof");
    state.counters["signal"] = signal;
    std::filesystem::current_path(here);
    std::filesystem::remove_all(dir, ec);
}

// CPU seconds of this thread.
double thread_seconds() {
    timespec t{};
    (void)clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// A model read from the shared folder with its facet grid made for the tool; ok false when it
// did not load.
struct loaded_model {
    tool_shape tool{};
    model m{};
    bool ok = false;
    loaded_model(const char* file, double radius) {
        tool.type = tool_type_ball;
        tool.radius = tool.corner = radius;
        (void)model_init(&m, model_kind_triangles);
        m.tool = &tool;
        ok = model_take_tris(&m, stl_read(model_path(file).c_str())) == 0 && model_build_grid(&m) == 1;
    }
    ~loaded_model() { model_free(&m); }
    loaded_model(const loaded_model&) = delete;
    loaded_model& operator=(const loaded_model&) = delete;
};

// One raster of the drop engine with the model's ball, the grid made for it: lines one cutter
// radius apart, a drop every tenth of the radius along them, over the model's box. The sum of
// the heights.
double raster_small_pass(const loaded_model& lm) {
    const model& m = lm.m;
    const tool_shape& tool = lm.tool;
    contact_set_model_b(m.tris, m.item_min, m.item_max, nullptr, -1e30, 1e30, 0);
    const double line = tool.radius, step = 0.1 * tool.radius;
    const int lines = static_cast<int>((m.box_max.y - m.box_min.y) / line) + 1;
    const int points = static_cast<int>((m.box_max.x - m.box_min.x) / step) + 1;
    double heights = 0.0;
    for (int j = 0; j < lines; ++j) {
        for (int i = 0; i < points; ++i) {
            const double x = m.box_min.x + i * step, y = m.box_min.y + j * line;
            const bucket_cell* cell = bucket_grid_cell(m.grid, x, y);
            vec3 pos{x, y, m.box_min.z - 1.0 - tool.radius};
            vec3 contact{};
            std::int32_t flag = 0;
            (void)contact_point_b(&pos, tool.radius + m.box_max.z + 1.0, &tool, cell->items, cell->count,
                                  &contact, &flag);
            heights += pos.z;
        }
    }
    return heights;
}

// The floor the jobs below are measured against (without the model's loading).
void raster_small(benchmark::State& state, double diameter, const char* file) {
    if (!model_present(file)) {
        state.SkipWithError("shared model missing");
        return;
    }
    const loaded_model lm(file, 0.5 * diameter);
    if (!lm.ok) {
        state.SkipWithError("model did not load");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(raster_small_pass(lm));
    const double line = lm.tool.radius, step = 0.1 * lm.tool.radius;
    state.counters["drops"] = static_cast<double>(static_cast<int>((lm.m.box_max.y - lm.m.box_min.y) / line) + 1) *
                              (static_cast<int>((lm.m.box_max.x - lm.m.box_min.x) / step) + 1);
}

// CPU seconds of loading the model (reading the STL, building the grid for the ball) and of
// one raster on it.
struct raster_times {
    double load = 0.0, raster = 0.0;
};

raster_times raster_times_of(const char* file, double radius) {
    raster_times t;
    const double t0 = thread_seconds();
    const loaded_model lm(file, radius);
    t.load = thread_seconds() - t0;
    if (!lm.ok) return t;
    const double t1 = thread_seconds();
    benchmark::DoNotOptimize(raster_small_pass(lm));
    t.raster = thread_seconds() - t1;
    return t;
}

// A keyword job: the model, ball cutter and reference radii, clearance plane, side step and the
// keywords of its strategy.
struct keyword_job {
    const char* file;
    double radius;
    double reference;
    double clearance;
    double side_step;
    const char* keywords;
};

void keyword_job_run(benchmark::State& state, keyword_job job) {
    if (!model_present(job.file)) {
        state.SkipWithError("shared model missing");
        return;
    }
    const std::filesystem::path here = std::filesystem::current_path();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tarnwick-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream cfg(dir / "job.CFG");
        cfg << "*APPROX      " << model_path(job.file) << "\n*APT         job.pof\n*FRTYP       1\n"
            << "*FRRADIUS    " << job.radius << "\n*REF_FRTYP   1\n*REF_RADIUS  " << job.reference << "\n"
            << "*SICHEBENE   " << job.clearance << "\n*HORIZUSTEL  " << job.side_step << "\n"
            << job.keywords;
    }
    std::filesystem::current_path(dir);
    char arg0[] = "kvRmat";
    char arg1[] = "-Sjob.CFG";
    char* argv[] = {arg0, arg1, nullptr};
    int signal = 0;
    std::error_code ec;
    double job_seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(dir / "job.pof", ec);  // the job appends to its tool path file
        state.ResumeTiming();
        const double t0 = thread_seconds();
        benchmark::DoNotOptimize(kvCSexecCycle(nullptr, 2, argv, nullptr));
        job_seconds = thread_seconds() - t0;
        signal = kvCSgetSignal(nullptr);
    }
    state.counters["pof_bytes"] = static_cast<double>(std::filesystem::file_size(dir / "job.pof", ec));
    state.counters["path_bytes"] = path_bytes(dir / "job.pof");
    state.counters["signal"] = signal;
    // The raster with the job's cutter after the job, in the same state of the machine.
    const raster_times floor = raster_times_of(job.file, job.radius);
    state.counters["job_ms"] = 1e3 * job_seconds;
    state.counters["load_ms"] = 1e3 * floor.load;
    state.counters["raster_ms"] = 1e3 * floor.raster;
    const bool load_out = floor.raster < floor.load;
    state.counters["load_out"] = load_out ? 1.0 : 0.0;
    if (floor.raster > 0.0)
        state.counters["ratio"] = load_out ? (job_seconds - floor.load) / floor.raster
                                           : job_seconds / (floor.load + floor.raster);
    std::filesystem::current_path(here);
    std::filesystem::remove_all(dir, ec);
}

constexpr rest_job robot{"robot_figure_188k.stl", 4.0, 10.0, 50.0};
constexpr rest_job canyon{"canyon_terrain_utm.stl", 20.0, 50.0, 1100.0};

// The strategies: pencil milling, rest machining with and without the steep/flat split, the
// parallel paths, and the Z-level hand-off.
#define TW_KEYWORD_JOBS(name, file, r, ref, clear, side)                                                       \
    BENCHMARK_CAPTURE(raster_small, name, 2.0 * (r), file)->Unit(benchmark::kMillisecond);                      \
    BENCHMARK_CAPTURE(keyword_job_run, name##_pencil,                                                          \
                      keyword_job{file, r, ref, clear, side, "*METHOD 0\n*ZCONDITION 0\n"})                     \
        ->Unit(benchmark::kMillisecond)->Iterations(1);                                                        \
    BENCHMARK_CAPTURE(keyword_job_run, name##_rest,                                                            \
                      keyword_job{file, r, ref, clear, side, "*METHOD 1\n*ZCONDITION 0\n"})                     \
        ->Unit(benchmark::kMillisecond)->Iterations(1);                                                        \
    BENCHMARK_CAPTURE(keyword_job_run, name##_rest_steep, keyword_job{file, r, ref, clear, side, "*METHOD 1\n"}) \
        ->Unit(benchmark::kMillisecond)->Iterations(1);                                                        \
    BENCHMARK_CAPTURE(keyword_job_run, name##_parallel,                                                        \
                      keyword_job{file, r, ref, clear, side, "*METHOD 2\n*ZCONDITION 0\n"})                     \
        ->Unit(benchmark::kMillisecond)->Iterations(1);                                                        \
    BENCHMARK_CAPTURE(keyword_job_run, name##_handoff,                                                         \
                      keyword_job{file, r, ref, clear, side, "*METHOD 1\n*ZCONDITION 0\n*ZOPT_MODE 1\n"})     \
        ->Unit(benchmark::kMillisecond)->Iterations(1);                                                        \
    BENCHMARK_CAPTURE(keyword_job_run, name##_handoff_only,                                                    \
                      keyword_job{file, r, ref, clear, side, "*METHOD 1\n*ZCONDITION 0\n*ZOPT_MODE 3\n"})     \
        ->Unit(benchmark::kMillisecond)->Iterations(1)

TW_KEYWORD_JOBS(robot_r2_after_r5, "robot_figure_188k.stl", 2.0, 5.0, 50.0, 0.5);
TW_KEYWORD_JOBS(canyon_r10_after_r40, "canyon_terrain_utm.stl", 10.0, 40.0, 1100.0, 5.0);

BENCHMARK_CAPTURE(model_load, robot, robot)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(raster, robot, robot)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rest_job_run, robot, robot)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(model_load, canyon, canyon)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(raster, canyon, canyon)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rest_job_run, canyon, canyon)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
