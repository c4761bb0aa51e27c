// Reading a BND file of many boundaries with their islands: N unit squares on a grid, every
// fourth with a smaller square inside it, nested by pairs (boundary_read) and by orientation
// (boundary_read_nested, as the probe's --nested). The time of each read should grow by about
// 4 (at most 6) from one size to four times that size, not by 16 as a test of every pair does.
// Two long rings, one inside the other (BoundaryNestLongRings): the crossing test of the pair
// should grow with the points, not with the product of the two rings' segment counts.
// BoundaryReadAgain: the same file read again by boundary_read and by boundary_read_reused.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "models/boundary.h"

namespace {

using namespace tarnwick;

// The file of n squares of side 1 spaced 2 apart, counter-clockwise; every fourth holds a
// clockwise square of side 0.5 written right after it.
std::string nest_bench_file(int n) {
    const std::string path = "/tmp/tw-bench-nest-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".bnd";
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return {};
    const int columns = 100;
    int block = 0;
    for (int i = 0; i < n; ++i) {
        const double x = 2.0 * (i % columns), y = 2.0 * (i / columns);
        std::fprintf(f, "**BND %d\nX%g Y%g Z0\nX%g Y%g Z0\nX%g Y%g Z0\nX%g Y%g Z0\n**END\n", ++block, x, y,
                     x + 1, y, x + 1, y + 1, x, y + 1);
        if (i % 4 == 0) {
            std::fprintf(f, "**BND %d\nX%g Y%g Z0\nX%g Y%g Z0\nX%g Y%g Z0\nX%g Y%g Z0\n**END\n", ++block,
                         x + 0.25, y + 0.25, x + 0.25, y + 0.75, x + 0.75, y + 0.75, x + 0.75, y + 0.25);
        }
    }
    std::fclose(f);
    return path;
}

// A circle of n points of radius 10 and, inside it, a clockwise circle of n points of radius 5.
std::string long_rings_file(int n) {
    const std::string path = "/tmp/tw-bench-rings-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".bnd";
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return {};
    const double step = 2.0 * 3.141592653589793 / n;
    std::fprintf(f, "**BND 1\n");
    for (int i = 0; i < n; ++i) std::fprintf(f, "X%.9f Y%.9f Z0\n", 10.0 * std::cos(i * step), 10.0 * std::sin(i * step));
    std::fprintf(f, "**END\n**BND 2\n");
    for (int i = 0; i < n; ++i) std::fprintf(f, "X%.9f Y%.9f Z0\n", 5.0 * std::cos(-i * step), 5.0 * std::sin(-i * step));
    std::fprintf(f, "**END\n");
    std::fclose(f);
    return path;
}

void BM_BoundaryNestLongRings(benchmark::State& state) {
    const std::string path = long_rings_file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        boundary_rec* chain = boundary_read(path.c_str(), 0.0, 0.0);
        benchmark::DoNotOptimize(chain);
        boundary_free(chain);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_BoundaryNestLongRings)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

void BM_BoundaryNestPairs(benchmark::State& state) {
    const std::string path = nest_bench_file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        boundary_rec* chain = boundary_read(path.c_str(), 0.0, 0.0);
        benchmark::DoNotOptimize(chain);
        boundary_free(chain);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_BoundaryNestPairs)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_BoundaryNestByOrientation(benchmark::State& state) {
    const std::string path = nest_bench_file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        boundary_rec* chain = boundary_read_nested(path.c_str(), 0.0, 0.0, 1);
        benchmark::DoNotOptimize(chain);
        boundary_free(chain);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_BoundaryNestByOrientation)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// The same file read again, as each pass of a Z-level hand-off reads its boundary: the reused
// read checks the text and copies the kept records instead of parsing and nesting again.
void BM_BoundaryReadAgain(benchmark::State& state) {
    const std::string path = nest_bench_file(static_cast<int>(state.range(0)));
    const bool reused = state.range(1) != 0;
    boundary_read_reuse_clear();
    for (auto _ : state) {
        boundary_rec* chain = reused ? boundary_read_reused(path.c_str(), 0.0, 0.0) : boundary_read(path.c_str(), 0.0, 0.0);
        benchmark::DoNotOptimize(chain);
        boundary_free(chain);
    }
    boundary_read_reuse_clear();
    std::remove(path.c_str());
}
BENCHMARK(BM_BoundaryReadAgain)->ArgNames({"n", "reused"})->Args({8000, 0})->Args({8000, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
