// Union and intersection of two seeded random polygons with holes through the region interface,
// and the same operations on the same inputs through the Clipper polygon library. Each polygon
// is a star-shaped outer ring with star-shaped holes on a grid inside it; the two polygons are
// moved against each other so that their wiggly boundaries cross many times. Coordinates are
// whole numbers, so Clipper sees exactly the points the region library sees. An iteration copies
// both operands (the region library consumes them; Clipper takes its copy in AddPaths) and runs
// the operation. Also the union of many overlapping squares at once, as a region file of many
// rings is read, by both libraries (and by the region library one ring at a time), the
// normalisation of a region of many disjoint squares, the offsets of a circle, and the offset of
// the union of the rings of a boundary file named by TARNWICK_OFFSET_BND (skipped without it).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <numbers>
#include <polyclipping/clipper.hpp>
#include <random>
#include <utility>
#include <vector>

#include "cycle/base/mem.h"
#include "regions/region.h"

namespace {

using namespace tarnwick;

struct point {
    double x, y;
};
using ring = std::vector<point>;

constexpr double g_radius = 1e6;

// A ring of n points around the centre, counter-clockwise, at the radius
// base x (1 + a sum of six random waves of at most 3% each) and a random angle within each of n
// equal sectors: a random smooth outline whose vertices do not stick out as spikes.
ring random_ring(std::mt19937_64& rng, point centre, int n, double base) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double amplitude[6];
    double phase[6];
    for (int m = 0; m < 6; ++m) {
        amplitude[m] = 0.03 * unit(rng);
        phase[m] = 2.0 * std::numbers::pi * unit(rng);
    }
    ring r;
    r.reserve(static_cast<std::size_t>(n));
    const double sector = 2.0 * std::numbers::pi / n;
    for (int k = 0; k < n; ++k) {
        const double angle = (k + 0.2 + 0.6 * unit(rng)) * sector;
        double radius = 1.0;
        for (int m = 0; m < 6; ++m) radius += amplitude[m] * std::cos((m + 1) * angle + phase[m]);
        radius *= base;
        r.push_back({std::round(centre.x + radius * std::cos(angle)),
                     std::round(centre.y + radius * std::sin(angle))});
    }
    return r;
}

// About n vertices: four fifths on the outer ring, the rest on four holes (clockwise), one in
// each quadrant.
std::vector<ring> holed_polygon(int n, std::uint64_t seed, point centre) {
    std::mt19937_64 rng(seed);
    constexpr int holes = 4;
    const int hole_vertices = std::max(8, n / 5 / holes);
    const int outer_vertices = std::max(8, n - holes * hole_vertices);
    std::vector<ring> rings{random_ring(rng, centre, outer_vertices, 0.8 * g_radius)};
    for (int k = 0; k < holes; ++k) {
        const point c{centre.x + ((k & 1) != 0 ? 0.35 : -0.35) * g_radius,
                      centre.y + ((k & 2) != 0 ? 0.35 : -0.35) * g_radius};
        ring hole = random_ring(rng, c, hole_vertices, 0.2 * g_radius);
        rings.emplace_back(hole.rbegin(), hole.rend());
    }
    return rings;
}

// A new region through the ring's points.
region_owner from_ring(const ring& r) {
    std::vector<const double*> pointers;
    for (const point& p : r) pointers.push_back(&p.x);
    region* piece = region_new();
    (void)region_from_points(piece, pointers.data(), static_cast<int>(pointers.size()));
    return region_owner{piece};
}

// A region from rings: the outer ring united into an empty region, the union of the holes
// subtracted.
void region_from_rings(region* out, const std::vector<ring>& rings) {
    (void)region_init_empty(out);
    region holes;
    for (std::size_t k = 0; k < rings.size(); ++k) {
        region_owner piece = from_ring(rings[k]);
        if (region_unite(k == 0 ? out : &holes, piece.get()) != 0) {
            std::fprintf(stderr, "bench_regions: building an operand failed\n");
        }
    }
    if (region_subtract(out, &holes) != 0) std::fprintf(stderr, "bench_regions: holes failed\n");
}

double region_area(const region* r) {
    double area = 0.0;
    const int polygons = region_contour_count(r);
    for (int i = 0; i < polygons; ++i) {
        for (int j = 0;; ++j) {
            const double** points = nullptr;
            const int n = region_contour_points(r, i, j, &points);
            if (n <= 0) break;
            for (int k = 0; k + 1 < n; ++k) {
                area += 0.5 * (points[k][0] * points[k + 1][1] - points[k + 1][0] * points[k][1]);
            }
            sys_free(points);
        }
    }
    return area;
}

ClipperLib::Paths clipper_paths(const std::vector<ring>& rings) {
    ClipperLib::Paths paths;
    for (const ring& r : rings) {
        ClipperLib::Path path;
        for (const point& p : r) {
            path.emplace_back(static_cast<ClipperLib::cInt>(p.x), static_cast<ClipperLib::cInt>(p.y));
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

// The two operands of one size, built once for every benchmark of that size.
struct operands {
    std::vector<ring> a_rings;
    std::vector<ring> b_rings;
    region a;
    region b;
    ClipperLib::Paths a_paths;
    ClipperLib::Paths b_paths;
};

operands& operands_for(int n) {
    static std::map<int, std::unique_ptr<operands>> cache;
    std::unique_ptr<operands>& slot = cache[n];
    if (!slot) {
        slot = std::make_unique<operands>();
        slot->a_rings = holed_polygon(n, 1000 + static_cast<std::uint64_t>(n), {0.0, 0.0});
        slot->b_rings = holed_polygon(n, 2000 + static_cast<std::uint64_t>(n),
                                      {0.35 * g_radius, 0.2 * g_radius});
        region_from_rings(&slot->a, slot->a_rings);
        region_from_rings(&slot->b, slot->b_rings);
        slot->a_paths = clipper_paths(slot->a_rings);
        slot->b_paths = clipper_paths(slot->b_rings);
    }
    return *slot;
}

int vertex_count(const std::vector<ring>& rings) {
    int n = 0;
    for (const ring& r : rings) n += static_cast<int>(r.size());
    return n;
}

enum class operation : int { unite = 0, intersect = 1 };

void region_operation(benchmark::State& state, operation op) {
    operands& in = operands_for(static_cast<int>(state.range(0)));
    double area = 0.0;
    for (auto _ : state) {
        region a;
        region b;
        (void)region_copy(&a, &in.a);
        (void)region_copy(&b, &in.b);
        const int r = op == operation::unite ? region_unite(&a, &b) : region_intersect(&a, &b);
        if (r != 0) state.SkipWithError("the region operation failed");
        benchmark::DoNotOptimize(a.polygon);
        state.PauseTiming();
        area = region_area(&a);
        region_destroy(&a);
        region_destroy(&b);
        state.ResumeTiming();
    }
    state.counters["vertices"] = vertex_count(in.a_rings) + vertex_count(in.b_rings);
    state.counters["area"] = area;
}

void clipper_operation(benchmark::State& state, operation op) {
    operands& in = operands_for(static_cast<int>(state.range(0)));
    double area = 0.0;
    for (auto _ : state) {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(in.a_paths, ClipperLib::ptSubject, true);
        clipper.AddPaths(in.b_paths, ClipperLib::ptClip, true);
        ClipperLib::Paths result;
        const bool ok = clipper.Execute(
            op == operation::unite ? ClipperLib::ctUnion : ClipperLib::ctIntersection, result,
            ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        if (!ok) state.SkipWithError("Clipper failed");
        benchmark::DoNotOptimize(result.data());
        state.PauseTiming();
        area = 0.0;
        for (const ClipperLib::Path& path : result) area += ClipperLib::Area(path);
        state.ResumeTiming();
    }
    state.counters["vertices"] = vertex_count(in.a_rings) + vertex_count(in.b_rings);
    state.counters["area"] = area;
}

void BM_RegionUnion(benchmark::State& state) { region_operation(state, operation::unite); }
void BM_ClipperUnion(benchmark::State& state) { clipper_operation(state, operation::unite); }
void BM_RegionIntersection(benchmark::State& state) {
    region_operation(state, operation::intersect);
}
void BM_ClipperIntersection(benchmark::State& state) {
    clipper_operation(state, operation::intersect);
}

// n squares of side 10 on a square grid of pitch 7, each overlapping its eight neighbours: a
// region file of many rings. The region library unites them in one overlay (region_unite_list),
// Clipper in one union of all paths.
std::vector<ring> overlapping_squares(int n) {
    std::vector<ring> rings;
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int k = 0; k < n; ++k) {
        const double x = 7.0 * (k % columns);
        const double y = 7.0 * (k / columns);
        rings.push_back({{x, y}, {x + 10.0, y}, {x + 10.0, y + 10.0}, {x, y + 10.0}});
    }
    return rings;
}

// One region per ring, and the list of them that region_unite_list takes.
struct ring_pieces {
    std::vector<region_owner> pieces;
    std::vector<region*> list;

    explicit ring_pieces(const std::vector<ring>& rings) {
        for (const ring& r : rings) {
            pieces.push_back(from_ring(r));
            list.push_back(pieces.back().get());
        }
    }
    // out := the union of the pieces (which end without polygon); 0 or -1.
    int unite_into(region* out) {
        return region_unite_list(out, list.data(), static_cast<int>(list.size()));
    }
    void clear() {
        list.clear();
        pieces.clear();
    }
};

void BM_RegionUniteRings(benchmark::State& state) {
    const std::vector<ring> rings = overlapping_squares(static_cast<int>(state.range(0)));
    double area = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        ring_pieces pieces(rings);
        region out;
        state.ResumeTiming();
        if (pieces.unite_into(&out) != 0) state.SkipWithError("the union failed");
        benchmark::DoNotOptimize(out.polygon);
        state.PauseTiming();
        area = region_area(&out);
        region_destroy(&out);
        pieces.clear();
        state.ResumeTiming();
    }
    state.counters["vertices"] = vertex_count(rings);
    state.counters["area"] = area;
}

// The same squares united into the region one ring at a time: each ring overlays the growing
// union again, so the time grows with the square of the number of rings.
void BM_RegionUniteRingsPairwise(benchmark::State& state) {
    const std::vector<ring> rings = overlapping_squares(static_cast<int>(state.range(0)));
    double area = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        ring_pieces pieces(rings);
        region out;
        state.ResumeTiming();
        for (region* piece : pieces.list) {
            if (region_unite(&out, piece) != 0) {
                state.SkipWithError("the union failed");
                break;
            }
        }
        benchmark::DoNotOptimize(out.polygon);
        state.PauseTiming();
        area = region_area(&out);
        region_destroy(&out);
        pieces.clear();
        state.ResumeTiming();
    }
    state.counters["vertices"] = vertex_count(rings);
    state.counters["area"] = area;
}

void BM_ClipperUniteRings(benchmark::State& state) {
    const ClipperLib::Paths paths =
        clipper_paths(overlapping_squares(static_cast<int>(state.range(0))));
    double area = 0.0;
    for (auto _ : state) {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(paths, ClipperLib::ptSubject, true);
        ClipperLib::Paths result;
        if (!clipper.Execute(ClipperLib::ctUnion, result, ClipperLib::pftNonZero,
                             ClipperLib::pftNonZero)) {
            state.SkipWithError("Clipper failed");
        }
        benchmark::DoNotOptimize(result.data());
        state.PauseTiming();
        area = 0.0;
        for (const ClipperLib::Path& path : result) area += ClipperLib::Area(path);
        state.ResumeTiming();
    }
    state.counters["vertices"] = 4.0 * static_cast<double>(paths.size());
    state.counters["area"] = area;
}

// n disjoint squares of side 2 in a row at pitch 3, united into one region as a region file of
// many rings is read, then normalised: the normalisation takes the rings out of the region's
// graph one by one, so its time shows whether that stays linear in the number of rings.
std::vector<ring> squares_in_a_row(int n) {
    std::vector<ring> rings;
    for (int k = 0; k < n; ++k) {
        const double x = 3.0 * k;
        rings.push_back({{x, 0.0}, {x + 2.0, 0.0}, {x + 2.0, 2.0}, {x, 2.0}});
    }
    return rings;
}

void BM_RegionNormalizeRings(benchmark::State& state) {
    const std::vector<ring> rings = squares_in_a_row(static_cast<int>(state.range(0)));
    double area = 0.0;
    for (auto _ : state) {
        // The region straight from the union (a copy would lay its graph out afresh).
        state.PauseTiming();
        region r;
        if (ring_pieces(rings).unite_into(&r) != 0) state.SkipWithError("the union failed");
        state.ResumeTiming();
        if (region_normalize(&r) != 0) state.SkipWithError("the normalisation failed");
        benchmark::DoNotOptimize(r.polygon);
        state.PauseTiming();
        area = region_area(&r);
        region_destroy(&r);
        state.ResumeTiming();
    }
    state.counters["rings"] = static_cast<double>(rings.size());
    state.counters["area"] = area;
}

// Times the offset of the region by the distance (the library shrinks for a positive one) at the
// chord tolerance, one offset per iteration; the area of the last result.
double offset_timed(benchmark::State& state, const region* in, double distance, double tolerance) {
    double area = 0.0;
    for (auto _ : state) {
        int error = 0;
        region* out = region_offset(in, distance, tolerance, &error);
        if (out == nullptr) {
            state.SkipWithError("the offset failed");
            break;
        }
        benchmark::DoNotOptimize(out->polygon);
        state.PauseTiming();
        area = region_area(out);
        region_free(out);
        state.ResumeTiming();
    }
    return area;
}

// A circle of n points of radius 1e5 (whole-number coordinates) offset outwards and inwards by
// a hundredth of its radius, at a chord tolerance of a thousandth of the offset.
void BM_RegionOffsetCircle(benchmark::State& state, double sign) {
    const int n = static_cast<int>(state.range(0));
    ring circle;
    for (int k = 0; k < n; ++k) {
        const double angle = 2.0 * std::numbers::pi * k / n;
        circle.push_back({std::round(1e5 * std::cos(angle)), std::round(1e5 * std::sin(angle))});
    }
    region_owner in = from_ring(circle);
    state.counters["vertices"] = n;
    state.counters["area"] = offset_timed(state, in.get(), sign * 1e3, 1.0);
}
void BM_RegionGrowCircle(benchmark::State& state) { BM_RegionOffsetCircle(state, -1.0); }
void BM_RegionShrinkCircle(benchmark::State& state) { BM_RegionOffsetCircle(state, 1.0); }

// n apart squares of side 10 on a grid of pitch 20, united into one region of n rings, offset
// outwards and inwards by 1 at a chord tolerance of 0.01: the offset keeps or drops each ring of
// its band by the ring's side of the source, a question over the source's many rings.
void BM_RegionOffsetRings(benchmark::State& state, double sign) {
    const int n = static_cast<int>(state.range(0));
    std::vector<ring> rings;
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int k = 0; k < n; ++k) {
        const double x = 20.0 * (k % columns);
        const double y = 20.0 * (k / columns);
        rings.push_back({{x, y}, {x + 10.0, y}, {x + 10.0, y + 10.0}, {x, y + 10.0}});
    }
    ring_pieces pieces(rings);
    region in;
    if (pieces.unite_into(&in) != 0) {
        state.SkipWithError("the union failed");
        return;
    }
    const double area = offset_timed(state, &in, sign * 1.0, 0.01);
    region_destroy(&in);
    state.counters["rings"] = n;
    state.counters["area"] = area;
}
void BM_RegionGrowRings(benchmark::State& state) { BM_RegionOffsetRings(state, -1.0); }
void BM_RegionShrinkRings(benchmark::State& state) { BM_RegionOffsetRings(state, 1.0); }

// The rings of a boundary file: a ring per "**BND" header, a point per "X.. Y.." line, the
// closing repeat of the first point dropped. Empty when the file cannot be read.
std::vector<ring> boundary_file_rings(const char* path) {
    std::vector<ring> rings;
    const auto close = [](std::FILE* file) { (void)std::fclose(file); };  // read only
    const std::unique_ptr<std::FILE, decltype(close)> f{std::fopen(path, "r"), close};
    if (!f) return rings;
    char line[256];
    while (std::fgets(line, sizeof line, f.get()) != nullptr) {
        if (line[0] == '*' && line[1] == '*' && line[2] == 'B') rings.emplace_back();
        double x = 0.0;
        double y = 0.0;
        if (!rings.empty() && std::sscanf(line, "X%lf Y%lf", &x, &y) == 2) {
            rings.back().push_back({x, y});
        }
    }
    for (ring& r : rings) {
        if (r.size() > 1 && r.front().x == r.back().x && r.front().y == r.back().y) r.pop_back();
    }
    return rings;
}

// The union of a boundary file's rings shrunk by 4 at a chord tolerance of 0.05, the figures of
// the zone hand-off of a 10 mm tool on a large terrain: one offset of a polygon of a few hundred
// thousand points, whose balanced union of vertex pieces ends in a few overlays of most of them.
void BM_RegionOffsetBoundaryFile(benchmark::State& state) {
    const char* path = std::getenv("TARNWICK_OFFSET_BND");
    if (path == nullptr) {
        state.SkipWithError("TARNWICK_OFFSET_BND names no boundary file");
        return;
    }
    const std::vector<ring> rings = boundary_file_rings(path);
    if (rings.empty()) {
        state.SkipWithError("the boundary file has no rings");
        return;
    }
    ring_pieces pieces(rings);
    region in;
    if (pieces.unite_into(&in) != 0) {
        state.SkipWithError("the union failed");
        return;
    }
    state.counters["vertices"] = vertex_count(rings);
    state.counters["area"] = offset_timed(state, &in, 4.0, 0.05);
    region_destroy(&in);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (const int n : {100, 1000, 10000, 100000}) b->Arg(n);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_RegionUnion)->Apply(sizes);
BENCHMARK(BM_ClipperUnion)->Apply(sizes);
BENCHMARK(BM_RegionIntersection)->Apply(sizes);
BENCHMARK(BM_ClipperIntersection)->Apply(sizes);
BENCHMARK(BM_RegionUniteRings)->Arg(300)->Arg(1200)->Arg(4800)->Arg(19200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionUniteRingsPairwise)->Arg(300)->Arg(1200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipperUniteRings)->Arg(300)->Arg(1200)->Arg(4800)->Arg(19200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionGrowCircle)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionShrinkCircle)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionGrowRings)->Arg(300)->Arg(1200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionShrinkRings)->Arg(300)->Arg(1200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionOffsetBoundaryFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionNormalizeRings)->Arg(600)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (region_library_setup(0) != 0) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
