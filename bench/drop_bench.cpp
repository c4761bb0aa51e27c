// Drops per second of engine b on the shared real-world models, single thread: a ball, a flat
// and a torus cutter walking a regular grid over the model's box (one drop per iteration,
// through the model's facet grid). The models come from $TARNWICK_SHARED_DATA or the build's
// shared data folder; a missing model skips its benchmarks.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "contact/contact_b.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "models/model_tris.h"
#include "models/stl.h"

namespace {

using namespace tarnwick;

std::string shared_dir() {
    const char* env = std::getenv("TARNWICK_SHARED_DATA");
    return env != nullptr ? env : TW_SHARED_MODELS;
}

struct bench_model {
    tool_shape tool{};
    model m{};
    bool ok = false;
    bench_model(const char* file, std::int16_t type, double diameter, double corner) {
        tool.type = type;
        tool.radius = 0.5 * diameter;
        tool.corner = type == tool_type_ball ? tool.radius : corner;
        (void)model_init(&m, model_kind_triangles);
        m.tool = &tool;
        ok = model_take_tris(&m, stl_read((shared_dir() + "/" + file).c_str())) == 0 &&
             model_build_grid(&m) == 1;
    }
    ~bench_model() { model_free(&m); }
};

void drop_grid(benchmark::State& state, const char* file, std::int16_t type, double diameter,
               double corner, double step) {
    bench_model bm(file, type, diameter, corner);
    if (!bm.ok) {
        state.SkipWithError("shared model missing");
        return;
    }
    const model& m = bm.m;
    contact_set_model_b(m.tris, m.item_min, m.item_max, nullptr, -1e30, 1e30, 0);
    const int nx = static_cast<int>((m.box_max.x - m.box_min.x) / step) + 1;
    const int ny = static_cast<int>((m.box_max.y - m.box_min.y) / step) + 1;
    long i = 0;
    long hits = 0;
    for (auto _ : state) {
        const double x = m.box_min.x + (i % nx) * step;
        const double y = m.box_min.y + ((i / nx) % ny) * step;
        ++i;
        const bucket_cell* cell = bucket_grid_cell(m.grid, x, y);
        vec3 pos{x, y, m.box_min.z - 1.0 - bm.tool.radius};
        vec3 contact{};
        std::int32_t flag = 0;
        const int r = contact_point_b(&pos, bm.tool.radius + m.box_max.z, &bm.tool, cell->items,
                                      cell->count, &contact, &flag);
        hits += r > 0 ? 1 : 0;
        benchmark::DoNotOptimize(pos);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(i);
}

constexpr const char* robot = "robot_figure_188k.stl";
constexpr const char* mold = "mold_cavity_inch.stl";

BENCHMARK_CAPTURE(drop_grid, robot_ball_d1, robot, tool_type_ball, 1.0, 0.0, 0.05);
BENCHMARK_CAPTURE(drop_grid, robot_flat_d1, robot, tool_type_flat, 1.0, 0.0, 0.05);
BENCHMARK_CAPTURE(drop_grid, robot_torus_d1_r0_25, robot, tool_type_torus, 1.0, 0.25, 0.05);
BENCHMARK_CAPTURE(drop_grid, mold_ball_d0_25, mold, tool_type_ball, 0.25, 0.0, 0.01);
BENCHMARK_CAPTURE(drop_grid, mold_flat_d0_25, mold, tool_type_flat, 0.25, 0.0, 0.01);
BENCHMARK_CAPTURE(drop_grid, mold_torus_d0_5_r0_0625, mold, tool_type_torus, 0.5, 0.0625, 0.01);

}  // namespace

BENCHMARK_MAIN();
