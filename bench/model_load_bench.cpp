// Loading the largest shared model (187,974 triangles, binary STL) in both kinds, and building
// its facet grid: the loaders sort in place and touch every item a fixed number of times, so
// the time should grow as n log n. The models folder comes from TARNWICK_SHARED_DATA or sits
// beside the source tree.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "geom/model.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "models/model_load.h"

namespace {

using namespace tarnwick;

std::string robot_path() {
    const char* env = std::getenv("TARNWICK_SHARED_DATA");
    return std::string(env != nullptr ? env : TARNWICK_BENCH_SHARED_DIR) + "/robot_figure_188k.stl";
}

void load(benchmark::State& state, int kind, bool grid) {
    const std::string path = robot_path();
    tool_shape tool{};
    tool.type = tool_type_ball;
    tool.radius = tool.corner = 2.0;
    for (auto _ : state) {
        model m;
        (void)model_init(&m, kind);
        m.tool = &tool;
        if (model_load(&m, path.c_str()) != 0) {
            state.SkipWithError("the shared model cannot be loaded");
            break;
        }
        if (grid) benchmark::DoNotOptimize(model_build_grid(&m));
        model_free(&m);
    }
}

void BM_LoadTriangles(benchmark::State& state) { load(state, model_kind_triangles, false); }
void BM_LoadFacets(benchmark::State& state) { load(state, model_kind_facets, false); }
void BM_LoadTrianglesAndGrid(benchmark::State& state) { load(state, model_kind_triangles, true); }

BENCHMARK(BM_LoadTriangles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFacets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTrianglesAndGrid)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
