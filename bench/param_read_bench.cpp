// Reading long parameter files and long keyword files through the module's readers
// (param_file_load, cfg_file_load). The parameter files hold N distinct names, the keyword
// files N "*HBND" lines; sizes 1x and 4x, so that the ratio of the two times shows how the
// cost grows with the length of the file. The files are written once into a temporary folder
// before the first timing and removed at exit.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "cycle/base/cfg_block.h"
#include "cycle/base/param_list.h"

namespace {

using namespace tarnwick;

constexpr int param_lines_1x = 10000;
constexpr int cfg_lines_1x = 20000;

// A temporary folder for the generated files, removed at exit.
class bench_dir {
public:
    bench_dir() {
        std::string templ = (std::filesystem::temp_directory_path() / "tw_param_bench_XXXXXX").string();
        if (mkdtemp(templ.data()) != nullptr) path_ = templ;
    }
    ~bench_dir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    bench_dir(const bench_dir&) = delete;
    bench_dir& operator=(const bench_dir&) = delete;
    [[nodiscard]] std::string file(const std::string& name) const { return path_ + "/" + name; }
    [[nodiscard]] bool ok() const { return !path_.empty(); }

private:
    std::string path_;
};

bench_dir& scratch() {
    static bench_dir dir;
    return dir;
}

// Writes n lines made by line(i) unless the file exists; the path, or "" on failure.
template <class Line>
std::string generated(const std::string& name, int n, Line line) {
    if (!scratch().ok()) return {};
    const std::string path = scratch().file(name);
    if (std::filesystem::exists(path)) return path;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return {};
    char text[128];
    for (int i = 0; i < n; ++i) {
        line(text, sizeof text, i);
        std::fputs(text, f);
    }
    return std::fclose(f) == 0 ? path : std::string{};
}

// A parameter file in the writer's layout: N distinct names, each with a number.
void BM_ParamFileLoad(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string path =
        generated("job" + std::to_string(n) + ".pcf", n, [](char* text, std::size_t size, int i) {
            std::snprintf(text, size, "  param_%07d  :=  %d\n", i, i);
        });
    if (path.empty()) {
        state.SkipWithError("cannot write the parameter file");
        return;
    }
    for (auto _ : state) {
        param_list* list = param_file_load(nullptr, path.c_str(), param_from_call_file);
        benchmark::DoNotOptimize(list);
        param_list_free(list);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ParamFileLoad)->Arg(param_lines_1x)->Arg(4 * param_lines_1x)->Unit(benchmark::kMillisecond);

// A keyword file of N boundary lines, each naming its own boundary.
void BM_CfgFileLoadHbnd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string path =
        generated("job" + std::to_string(n) + ".CFG", n, [](char* text, std::size_t size, int i) {
            std::snprintf(text, size, "*HBND bnd_%07d\n", i);
        });
    if (path.empty()) {
        state.SkipWithError("cannot write the keyword file");
        return;
    }
    for (auto _ : state) {
        cfg_list* list = cfg_file_load(nullptr, path.c_str(), param_from_call_file);
        benchmark::DoNotOptimize(list);
        param_list_free(list);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CfgFileLoadHbnd)->Arg(cfg_lines_1x)->Arg(4 * cfg_lines_1x)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
