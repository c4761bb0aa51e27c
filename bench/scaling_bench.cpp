// How the costs of the region and contour operations grow with the input: each benchmark runs
// one size and four times that size, so that the ratio of the two times shows whether the work
// grows like n log n (about 4.5x) or faster. The inputs are the shapes that used to grow
// quadratically: many small disjoint squares side by side with one more square (ring nesting
// of the region assembly; nesting and piece lookups of the contour booleans), and a circle of
// many points with a small square across its edge (self-crossing test and piece lookups of the
// contour booleans; the region offset). Operands are built once per size, outside the timing
// and before the region library is set up, so that their records come from the heap. Each
// iteration sets the library up afresh and copies the operands into its pools with the timer
// paused, as a program run does: pools that many operations have churned hand out scattered
// records, and the times then drift with the number of iterations rather than the size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

#include "cycle/base/mem.h"
#include "geom/kont2d.h"
#include "regions/region.h"

namespace {

using namespace tarnwick;

struct point {
    double x, y;
};
using ring = std::vector<point>;

// Side and pitch of the small squares: n squares in a row along x, each 2 x 2, 1 apart.
constexpr double g_square_side = 2.0;
constexpr double g_square_pitch = 3.0;
constexpr double g_circle_radius = 1000.0;
// The region offset distance (positive shrinks) and chord tolerance, as the probe uses them.
constexpr double g_offset_distance = 1.0;
constexpr double g_offset_tolerance = 0.05;

ring square(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

std::vector<ring> squares_in_a_row(int n) {
    std::vector<ring> rings;
    rings.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double x = k * g_square_pitch;
        rings.push_back(square(x, 0.0, x + g_square_side, g_square_side));
    }
    return rings;
}

// The square that joins the row: it overlaps the first three squares and sticks out below.
ring joining_square() { return square(-1.0, -1.0, 10.0, 1.0); }

ring circle(int n) {
    ring r;
    r.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double angle = 2.0 * std::numbers::pi * k / n;
        r.push_back({g_circle_radius * std::cos(angle), g_circle_radius * std::sin(angle)});
    }
    return r;
}

// A small square across the circle's edge at angle 0.
ring square_on_circle() {
    return square(g_circle_radius - 10.0, -5.0, g_circle_radius + 10.0, 5.0);
}

// The region of counter-clockwise rings, united one after the other.
void region_of(region* out, const std::vector<ring>& rings) {
    (void)region_init_empty(out);
    for (const ring& r : rings) {
        std::vector<const double*> pointers;
        pointers.reserve(r.size());
        for (const point& p : r) pointers.push_back(&p.x);
        region_owner piece{region_new()};
        (void)region_from_points(piece.get(), pointers.data(), static_cast<int>(pointers.size()));
        if (region_unite(out, piece.get()) != 0) {
            std::fprintf(stderr, "bench_scaling: building a region failed\n");
        }
    }
}

struct region_operands {
    std::vector<ring> rings;
    region many;
    region one;
};

region_operands& squares_region(int n) {
    static std::map<int, std::unique_ptr<region_operands>> cache;
    std::unique_ptr<region_operands>& slot = cache[n];
    if (!slot) {
        slot = std::make_unique<region_operands>();
        slot->rings = squares_in_a_row(n);
        region_of(&slot->many, slot->rings);
        region_of(&slot->one, {joining_square()});
    }
    return *slot;
}

region& circle_region(int n) {
    static std::map<int, std::unique_ptr<region>> cache;
    std::unique_ptr<region>& slot = cache[n];
    if (!slot) {
        slot = std::make_unique<region>();
        region_of(slot.get(), {circle(n)});
    }
    return *slot;
}

struct set_free {
    void operator()(kont2d_contour* k) const noexcept { kont2d_free(k); }
};
using set_owner = std::unique_ptr<kont2d_contour, set_free>;

// A contour set of the rings, nested as the contour library nests loose contours.
set_owner contour_set(const std::vector<ring>& rings) {
    std::vector<kont2d_contour*> contours;
    for (const ring& r : rings) {
        kont2d_contour* k = kont2d_new(nullptr, static_cast<std::int32_t>(r.size()));
        for (std::size_t i = 0; i < r.size(); ++i) {
            const point a = r[i];
            const point b = r[(i + 1) % r.size()];
            (void)kont2d_append(k, seg2{a.x, a.y, b.x, b.y});
        }
        k->closed = 1;
        contours.push_back(k);
    }
    (void)kont2d_nest(contours.data(), static_cast<int>(contours.size()));
    return set_owner{contours[0]};
}

struct contour_operands {
    set_owner a;
    set_owner b;
};

contour_operands& contour_case(bool squares, int n) {
    static std::map<std::pair<bool, int>, std::unique_ptr<contour_operands>> cache;
    std::unique_ptr<contour_operands>& slot = cache[{squares, n}];
    if (!slot) {
        slot = std::make_unique<contour_operands>();
        slot->a = contour_set(squares ? squares_in_a_row(n) : std::vector<ring>{circle(n)});
        slot->b = contour_set({squares ? joining_square() : square_on_circle()});
    }
    return *slot;
}

// The region library's pools for one iteration, set up on construction and freed on
// destruction; the regions made in between must be destroyed first.
class fresh_pools {
public:
    fresh_pools() { (void)region_library_setup(0); }
    ~fresh_pools() { (void)region_library_setup(1); }
    fresh_pools(const fresh_pools&) = delete;
    fresh_pools& operator=(const fresh_pools&) = delete;
};

void BM_RegionUnionSquares(benchmark::State& state) {
    region_operands& in = squares_region(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        {
            const fresh_pools pools;
            region a;
            region b;
            (void)region_copy(&a, &in.many);
            (void)region_copy(&b, &in.one);
            state.ResumeTiming();
            if (region_unite(&a, &b) != 0) state.SkipWithError("the union failed");
            benchmark::DoNotOptimize(a.polygon);
            state.PauseTiming();
            region_destroy(&a);
            region_destroy(&b);
        }
        state.ResumeTiming();
    }
}

void BM_RegionNormalizeSquares(benchmark::State& state) {
    region_operands& in = squares_region(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        {
            const fresh_pools pools;
            region a;
            (void)region_copy(&a, &in.many);
            state.ResumeTiming();
            if (region_normalize(&a) != 0) state.SkipWithError("the normalisation failed");
            benchmark::DoNotOptimize(a.polygon);
            state.PauseTiming();
            region_destroy(&a);
        }
        state.ResumeTiming();
    }
}

void contour_union(benchmark::State& state, bool squares) {
    contour_operands& in = contour_case(squares, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        kont2d_contour* out = nullptr;
        if (kont2d_boolean_retry(in.a.get(), in.b.get(), kont2d_op_union, &out) < 0) {
            state.SkipWithError("the union failed");
        }
        benchmark::DoNotOptimize(out);
        state.PauseTiming();
        kont2d_free(out);
        state.ResumeTiming();
    }
}

void BM_Kont2dUnionCircle(benchmark::State& state) { contour_union(state, false); }
void BM_Kont2dUnionSquares(benchmark::State& state) { contour_union(state, true); }

// The offset of the circle region by the distance: positive shrinks it, negative grows it.
void region_offset_circle(benchmark::State& state, double distance) {
    region& in = circle_region(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        {
            const fresh_pools pools;
            region source;
            (void)region_copy(&source, &in);
            state.ResumeTiming();
            int error = 0;
            region_owner result{region_offset(&source, distance, g_offset_tolerance, &error)};
            if (error != 0 || !result) state.SkipWithError("the offset failed");
            benchmark::DoNotOptimize(result.get());
            state.PauseTiming();
            result.reset();
            region_destroy(&source);
        }
        state.ResumeTiming();
    }
}

void BM_RegionOffsetCircle(benchmark::State& state) {
    region_offset_circle(state, g_offset_distance);
}
void BM_RegionOffsetCircleOutward(benchmark::State& state) {
    region_offset_circle(state, -g_offset_distance);
}

// n squares 2 x 2 on a square grid of the given pitch (below 2 each overlaps its neighbours), as
// a region file of many rings: united into an empty region one ring after the other, or all at
// once.
std::vector<ring> squares_on_a_grid(int n, double pitch) {
    std::vector<ring> rings;
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int k = 0; k < n; ++k) {
        const double x = pitch * (k % columns), y = pitch * (k / columns);
        rings.push_back(square(x, y, x + g_square_side, y + g_square_side));
    }
    return rings;
}

void unite_squares(benchmark::State& state, bool at_once, double pitch) {
    const std::vector<ring> rings = squares_on_a_grid(static_cast<int>(state.range(0)), pitch);
    double area = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            const fresh_pools pools;
            std::vector<region_owner> pieces;
            std::vector<region*> list;
            for (const ring& r : rings) {
                std::vector<const double*> pointers;
                for (const point& p : r) pointers.push_back(&p.x);
                pieces.emplace_back(region_new());
                (void)region_from_points(pieces.back().get(), pointers.data(), static_cast<int>(pointers.size()));
                list.push_back(pieces.back().get());
            }
            region out;
            state.ResumeTiming();
            if (at_once) {
                if (region_unite_list(&out, list.data(), static_cast<int>(list.size())) != 0)
                    state.SkipWithError("the union failed");
            } else {
                for (region* piece : list) {
                    if (region_unite(&out, piece) != 0) state.SkipWithError("the union failed");
                }
            }
            benchmark::DoNotOptimize(out.polygon);
            state.PauseTiming();
            area = 0.0;
            for (int i = 0; i < region_contour_count(&out); ++i) {
                for (int j = 0;; ++j) {
                    const double** pts = nullptr;
                    const int m = region_contour_points(&out, i, j, &pts);
                    if (m <= 0) break;
                    for (int k = 0; k + 1 < m; ++k) area += 0.5 * (pts[k][0] * pts[k + 1][1] - pts[k + 1][0] * pts[k][1]);
                    sys_free(static_cast<void*>(pts));
                }
            }
            pieces.clear();
            region_destroy(&out);
        }
        state.ResumeTiming();
    }
    state.counters["area"] = area;
}

void BM_RegionUniteSquaresOneByOne(benchmark::State& state) { unite_squares(state, false, 1.5); }
void BM_RegionUniteSquaresAtOnce(benchmark::State& state) { unite_squares(state, true, 1.5); }
void BM_RegionUniteApartSquaresOneByOne(benchmark::State& state) { unite_squares(state, false, 3.0); }
void BM_RegionUniteApartSquaresAtOnce(benchmark::State& state) { unite_squares(state, true, 3.0); }

BENCHMARK(BM_RegionUnionSquares)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionNormalizeSquares)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kont2dUnionCircle)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kont2dUnionSquares)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionUniteSquaresOneByOne)->Arg(300)->Arg(1200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionUniteSquaresAtOnce)->Arg(300)->Arg(1200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionUniteApartSquaresOneByOne)->Arg(300)->Arg(1200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionUniteApartSquaresAtOnce)->Arg(300)->Arg(1200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionOffsetCircle)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionOffsetCircleOutward)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
