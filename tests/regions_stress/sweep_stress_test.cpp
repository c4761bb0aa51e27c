// Randomised stress of the arrangement sweep: seeded segment sets on coarse and fine grids, with
// collinear overlaps, shared ends and near-parallel pairs. After the sweep an exact test checks
// that no two remaining edges cross, touch or overlap except at shared vertices (coincident
// pieces of overlapping edges excepted), that every input segment is still covered by its
// pieces, and that degrees and rotations agree with the edge list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "testkit/exact_kit.h"
#include "testkit/region_kit.h"
#include "regions/edge_class.h"
#include "regions/graph_sweep.h"
#include "regions/graph_util.h"

namespace region_test {
namespace {

using namespace tarnwick;

struct stress_case {
    const char* name;
    unsigned seed;
    int count;      // segments
    double step;    // grid step
    int cells;      // grid size in steps
    double origin;  // offset added to every coordinate
    int collinear;  // percentages of the segment kinds; the rest are plain grid segments
    int shared_end;
    int near_parallel;
    int on_segment;
    bool index;  // build the x-interval index for new vertices
};

void PrintTo(const stress_case& c, std::ostream* os) { *os << c.name; }

class segment_maker {
public:
    explicit segment_maker(const stress_case& c) : c_(c), rng_(c.seed) {}

    std::vector<segment> make() {
        std::vector<segment> out;
        std::uniform_int_distribution<int> kind(0, 99);
        while (static_cast<int>(out.size()) < c_.count) {
            const int k = kind(rng_);
            if (!out.empty() && k < c_.collinear) {
                collinear(out);
            } else if (!out.empty() && k < c_.collinear + c_.shared_end) {
                shared_end(out);
            } else if (!out.empty() && k < c_.collinear + c_.shared_end + c_.near_parallel) {
                near_parallel(out);
            } else if (!out.empty() &&
                       k < c_.collinear + c_.shared_end + c_.near_parallel + c_.on_segment) {
                on_segment(out);
            } else {
                out.push_back({grid_point(), grid_point()});
            }
        }
        return out;
    }

private:
    double coord(int k) const { return c_.origin + k * c_.step; }
    int cell() { return std::uniform_int_distribution<int>(0, c_.cells)(rng_); }
    xy grid_point() { return {coord(cell()), coord(cell())}; }

    // Two overlapping pieces of one grid line.
    void collinear(std::vector<segment>& out) {
        std::uniform_int_distribution<int> d(-3, 3);
        int dx = d(rng_);
        int dy = d(rng_);
        if (dx == 0 && dy == 0) dx = 1;
        const int x0 = cell();
        const int y0 = cell();
        std::uniform_int_distribution<int> t(0, 4);
        int t1 = t(rng_);
        int t2 = t1 + 1 + t(rng_);
        int t3 = t(rng_);
        int t4 = t3 + 1 + t(rng_);
        auto at = [&](int s) { return xy{coord(x0 + s * dx), coord(y0 + s * dy)}; };
        out.push_back({at(t1), at(t2)});
        out.push_back({at(t4), at(t3)});
    }

    // A segment from an existing end point.
    void shared_end(std::vector<segment>& out) {
        const segment& s = out[std::uniform_int_distribution<std::size_t>(0, out.size() - 1)(rng_)];
        out.push_back({(rng_() & 1) != 0 ? s.a : s.b, grid_point()});
    }

    // A segment from a point computed on an existing segment, which rounding puts just off its
    // line, to a grid point or to that segment's end.
    void on_segment(std::vector<segment>& out) {
        const segment s = out[std::uniform_int_distribution<std::size_t>(0, out.size() - 1)(rng_)];
        const double t = std::uniform_real_distribution<double>(0.0, 1.0)(rng_);
        const xy p{s.a.x + t * (s.b.x - s.a.x), s.a.y + t * (s.b.y - s.a.y)};
        out.push_back({p, (rng_() & 1) != 0 ? grid_point() : s.b});
    }

    // A copy of an existing segment moved by a few units in the last place, or turned slightly
    // about one end.
    void near_parallel(std::vector<segment>& out) {
        const segment s = out[std::uniform_int_distribution<std::size_t>(0, out.size() - 1)(rng_)];
        std::uniform_int_distribution<int> ulps(1, 3);
        // A few units in the last place of the coordinate, or of the grid step at zero (units
        // of zero itself would be denormal).
        auto nudge = [&](double v) {
            const double base = v != 0.0 ? v : c_.step;
            const double unit = std::nextafter(std::fabs(base), INFINITY) - std::fabs(base);
            const int n = ulps(rng_);
            return v + ((rng_() & 1) != 0 ? n : -n) * unit;
        };
        if ((rng_() & 1) != 0) {
            out.push_back({{s.a.x, nudge(s.a.y)}, {s.b.x, nudge(s.b.y)}});
        } else {
            out.push_back({s.a, {nudge(s.b.x), nudge(s.b.y)}});
        }
    }

    const stress_case& c_;
    std::mt19937 rng_;
};

double length(const double* a, const double* b) { return std::hypot(b[0] - a[0], b[1] - a[1]); }

// Everything the arrangement promises about its result; the first problems found.
std::vector<std::string> check_arrangement(polygon_graph* g) {
    std::vector<std::string> problems;
    std::vector<exact_segment> edges;
    std::map<const graph_vertex*, int> ends;
    std::map<const graph_edge*, double> covered;
    for (const graph_edge* e = g->edges; e != nullptr; e = e->next) {
        edges.push_back(
            {{e->from->coords[0], e->from->coords[1]}, {e->to->coords[0], e->to->coords[1]}});
        ++ends[e->from];
        ++ends[e->to];
        const edge_class_cache* cache = edge_cache(e);
        if (cache == nullptr || cache->source == nullptr) {
            problems.push_back("an edge without kept cache");
            continue;
        }
        covered[cache->source] += length(e->from->coords, e->to->coords);
    }
    // Cut vertices lie on their source lines only within the side tolerance (a few units in
    // the last place of the largest coordinate), so the pieces' lengths may exceed the source's
    // by about that much.
    double largest = 0.0;
    for (const graph_vertex* v = g->vertices; v != nullptr; v = v->next) {
        largest = std::fmax(largest, std::fmax(std::fabs(v->coords[0]), std::fabs(v->coords[1])));
    }
    for (const graph_edge* s = g->removed; s != nullptr; s = s->next) {
        const double whole = length(s->from->coords, s->to->coords);
        const double pieces = covered.count(s) != 0 ? covered[s] : 0.0;
        if (std::fabs(whole - pieces) > 1e-9 * (1.0 + whole) + 1e-13 * largest) {
            problems.push_back("a cut source edge is not covered by its pieces");
        }
    }
    for (const graph_vertex* v = g->vertices; v != nullptr; v = v->next) {
        const int n = ends.count(v) != 0 ? ends[v] : 0;
        if (v->degree != n) problems.push_back("a degree differs from the edge ends");
        if (n == 0) continue;
        // The rotation around v visits every edge end once and comes back.
        int seen = 0;
        const graph_edge* e = vertex_entry(v);
        do {
            if (e == nullptr || (e->from != v && e->to != v)) {
                problems.push_back("a broken rotation");
                break;
            }
            seen += e->from == e->to ? 2 : 1;
            e = edge_next_around(e, v);
        } while (e != vertex_entry(v) && seen <= n);
        if (seen != n) problems.push_back("a rotation that misses edges");
    }
    for (std::string& c : exact_conflicts(edges, 5)) problems.push_back(std::move(c));
    return problems;
}

// Whether the sweep fails on the segments or leaves a result that breaks a promise.
bool sweep_fails(const std::vector<segment>& segments, bool index) {
    pools_guard pools;
    graph_owner g{graph_from_segments(segments)};
    const int cuts =
        graph_sweep_run(g.get(), 1, vertex_from_point, index ? sweep_build_index : 0, nullptr);
    return cuts < 0 || !check_arrangement(g.get()).empty();
}

// Drops segments while the failure persists and prints what is left, as a table for a test.
void print_minimal_failing_set(std::vector<segment> segments, bool index) {
    for (bool progress = true; progress;) {
        progress = false;
        for (std::size_t i = 0; i < segments.size() && !progress; ++i) {
            std::vector<segment> fewer = segments;
            fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
            if (sweep_fails(fewer, index)) {
                segments = std::move(fewer);
                progress = true;
            }
        }
    }
    std::printf("smallest failing subset (%zu segments):\n", segments.size());
    for (const segment& s : segments) {
        std::printf("  {{%.17g, %.17g}, {%.17g, %.17g}},\n", s.a.x, s.a.y, s.b.x, s.b.y);
    }
}

class SweepStress : public ::testing::TestWithParam<stress_case> {};

TEST_P(SweepStress, EdgesMeetOnlyAtSharedVertices) {
    const stress_case& c = GetParam();
    for (unsigned round = 0; round < 8; ++round) {
        pools_guard pools;
        stress_case seeded = c;
        seeded.seed = c.seed * 131u + round;
        const std::vector<segment> segments = segment_maker(seeded).make();
        graph_owner g{graph_from_segments(segments)};
        const int cuts = graph_sweep_run(g.get(), 1, vertex_from_point,
                                         c.index ? sweep_build_index : 0, nullptr);
        const std::vector<std::string> problems =
            cuts < 0 ? std::vector<std::string>{"the sweep failed"} : check_arrangement(g.get());
        for (const std::string& p : problems) ADD_FAILURE() << "seed " << seeded.seed << ": " << p;
        if (!problems.empty()) {
            g.reset();
            print_minimal_failing_set(segments, c.index);
            return;
        }
    }
}

const stress_case stress_cases[] = {
    {"CoarseGridPlain", 1, 40, 1.0, 8, 0.0, 0, 0, 0, 0, false},
    {"CoarseGridOverlapsAndSharedEnds", 2, 60, 1.0, 10, 0.0, 30, 30, 0, 0, false},
    {"CoarseGridWithIndex", 3, 60, 1.0, 10, 0.0, 30, 30, 0, 0, true},
    {"CoarseGridNearParallel", 4, 50, 1.0, 12, 0.0, 20, 20, 30, 0, false},
    {"CoarseGridPointsOnSegments", 9, 60, 1.0, 12, 0.0, 10, 20, 20, 30, false},
    {"FineGridAllKinds", 5, 80, 0.001, 1000, 0.0, 20, 20, 20, 20, true},
    {"FineGridFarFromOrigin", 6, 60, 0.37, 400, 12345.678, 20, 20, 20, 20, false},
    {"NegativeAndPositiveCoordinates", 7, 60, 0.5, 40, -10.0, 25, 25, 15, 15, true},
    {"DenseSmallGrid", 8, 120, 1.0, 5, 0.0, 20, 30, 10, 10, false},
    {"HugeCoordinates", 10, 60, 1000.0, 50, 1e9, 20, 20, 30, 10, false},
    {"TinyCoordinates", 11, 60, 1e-9, 50, 0.0, 20, 20, 30, 10, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, SweepStress, ::testing::ValuesIn(stress_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace region_test
