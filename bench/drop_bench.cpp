// Drops per second of engine b on the shared real-world models, single thread: a ball, a flat
// and a torus cutter walking a regular grid over the model's box (one drop per iteration,
// through the model's facet grid), with the index inside the grid's cells and, for a few, without
// it. The models come from $TARNWICK_SHARED_DATA or the build's
// shared data folder; a missing model skips its benchmarks.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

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
    tool_shape grid_tool{};
    model m{};
    bool ok = false;
    // The grid is made for grid_diameter (0: the drop's tool), as a job makes it for its
    // largest tool and drops smaller ones through it.
    bench_model(const char* file, std::int16_t type, double diameter, double corner, double grid_diameter) {
        tool.type = type;
        tool.radius = 0.5 * diameter;
        tool.corner = type == tool_type_ball ? tool.radius : corner;
        grid_tool = tool;
        if (grid_diameter > 0.0) grid_tool.radius = grid_tool.corner = 0.5 * grid_diameter;
        (void)model_init(&m, model_kind_triangles);
        m.tool = &grid_tool;
        ok = model_take_tris(&m, stl_read((shared_dir() + "/" + file).c_str())) == 0 &&
             model_build_grid(&m) == 1;
        m.tool = &tool;
    }
    ~bench_model() { model_free(&m); }
};

void drop_grid(benchmark::State& state, const char* file, std::int16_t type, double diameter,
               double corner, double step) {
    bench_model bm(file, type, diameter, corner, 0.0);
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

// One drop at every node of a grid of the given step over the model's box per iteration, the
// grid made for grid_diameter (a job makes it for its largest tool and drops smaller ones
// through it). plain: the drops get copies of the cells' lists, which the index inside the
// cells does not know, so they walk whole lists: the same heights (height_sum), the time
// without the index.
void raster_pass(benchmark::State& state, const char* file, double diameter, double step, double grid_diameter,
                 bool plain) {
    bench_model bm(file, tool_type_ball, diameter, 0.0, grid_diameter);
    if (!bm.ok) {
        state.SkipWithError("shared model missing");
        return;
    }
    const model& m = bm.m;
    contact_set_model_b(m.tris, m.item_min, m.item_max, nullptr, -1e30, 1e30, 0);
    std::map<const bucket_cell*, std::vector<std::int32_t>> copies;
    const int nx = static_cast<int>((m.box_max.x - m.box_min.x) / step) + 1;
    const int ny = static_cast<int>((m.box_max.y - m.box_min.y) / step) + 1;
    double heights = 0.0;
    for (auto _ : state) {
        heights = 0.0;
        for (int j = 0; j < ny; ++j) {
            const double y = m.box_min.y + j * step;
            for (int i = 0; i < nx; ++i) {
                const double x = m.box_min.x + i * step;
                const bucket_cell* cell = bucket_grid_cell(m.grid, x, y);
                const std::int32_t* items = cell->items;
                if (plain) {
                    auto [at, fresh] = copies.try_emplace(cell);
                    if (fresh) at->second.assign(cell->items, cell->items + cell->count);
                    items = at->second.data();
                }
                vec3 pos{x, y, m.box_min.z - 1.0 - bm.tool.radius};
                vec3 contact{};
                std::int32_t flag = 0;
                (void)contact_point_b(&pos, bm.tool.radius + m.box_max.z, &bm.tool, items, cell->count,
                                      &contact, &flag);
                heights += pos.z;
            }
        }
        benchmark::DoNotOptimize(heights);
    }
    state.counters["drops"] = static_cast<double>(nx) * ny;
    state.counters["height_sum"] = heights;
}

constexpr const char* robot = "robot_figure_188k.stl";
constexpr const char* mold = "mold_cavity_inch.stl";
constexpr const char* canyon = "canyon_terrain_utm.stl";

BENCHMARK_CAPTURE(drop_grid, robot_ball_d1, robot, tool_type_ball, 1.0, 0.0, 0.05);
BENCHMARK_CAPTURE(drop_grid, robot_flat_d1, robot, tool_type_flat, 1.0, 0.0, 0.05);
BENCHMARK_CAPTURE(drop_grid, robot_torus_d1_r0_25, robot, tool_type_torus, 1.0, 0.25, 0.05);
BENCHMARK_CAPTURE(drop_grid, mold_ball_d0_25, mold, tool_type_ball, 0.25, 0.0, 0.01);
BENCHMARK_CAPTURE(drop_grid, mold_flat_d0_25, mold, tool_type_flat, 0.25, 0.0, 0.01);
BENCHMARK_CAPTURE(drop_grid, mold_torus_d0_5_r0_0625, mold, tool_type_torus, 0.5, 0.0625, 0.01);
// Robot: a 4 mm ball through the grid of a 10 mm one; canyon: 20 through 80; mold: 0.125
// through 0.5; each with the index inside the cells and without it.
BENCHMARK_CAPTURE(raster_pass, robot_d4_grid_d10, robot, 4.0, 0.2, 10.0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(raster_pass, robot_d4_grid_d10_plain, robot, 4.0, 0.2, 10.0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(raster_pass, robot_d1_grid_d1, robot, 1.0, 0.1, 1.0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(raster_pass, robot_d1_grid_d1_plain, robot, 1.0, 0.1, 1.0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(raster_pass, canyon_d20_grid_d80, canyon, 20.0, 5.0, 80.0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(raster_pass, canyon_d20_grid_d80_plain, canyon, 20.0, 5.0, 80.0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(raster_pass, mold_d0_125_grid_d0_5, mold, 0.125, 0.01, 0.5, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(raster_pass, mold_d0_125_grid_d0_5_plain, mold, 0.125, 0.01, 0.5, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
