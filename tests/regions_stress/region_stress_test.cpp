// Seeded random stress of the whole chain after the sweep. Self-crossing rings on small integer
// grids (with repeated points, spikes that run back along themselves, points on earlier
// segments) are normalised and their area compared with the exact arrangement of the ring;
// unions of random operands (rectangles with and without holes, triangles, stars; on coarse
// grids, so that edges touch, overlap and share vertices) are compared with Clipper. Every result
// must consist of rings that meet only at shared vertices, outer rings counter-clockwise and holes
// clockwise; a scaled and moved copy of each union must give the scaled area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "testkit/area_oracle.h"
#include "testkit/exact_kit.h"
#include "testkit/region_kit.h"
#include "regions/graph_faces.h"
#include "regions/graph_overlay.h"
#include "regions/graph_prim.h"
#include "regions/graph_resolve.h"
#include "regions/polygon_assemble.h"

namespace region_test {
namespace {

using namespace tarnwick;

// Area and soundness of an assembled result; problems are described.
struct checked {
    double area = 0.0;
    std::vector<std::string> problems;
};

checked check_result(const polygon_node* node) {
    checked c;
    if (node == nullptr) return c;
    const polygon_shape shape = shape_of(node);
    c.area = shape.area;
    if (!shape.oriented) c.problems.push_back("a ring with the wrong orientation");
    if (!shape.readable) c.problems.push_back("a ring that cannot be read back");
    for (std::string& s : edge_conflicts(node->graph, 3)) c.problems.push_back(std::move(s));
    return c;
}

std::string describe(const std::vector<grid_point>& ring) {
    std::string s = "{";
    for (const grid_point& p : ring) {
        s += "{" + std::to_string(p.x) + ", " + std::to_string(p.y) + "}, ";
    }
    return s + "}";
}

struct normalize_stress_case {
    const char* name;
    unsigned seed;
    int rounds;
    int vertices;  // at most this many points before the extras
    int grid;      // coordinates 0 .. grid
    int repeat;    // percentages of the extra kinds of point
    int spike;
    int on_segment;
};

void PrintTo(const normalize_stress_case& c, std::ostream* os) { *os << c.name; }

std::vector<grid_point> random_ring(const normalize_stress_case& c, std::mt19937& rng) {
    std::uniform_int_distribution<int> coordinate(0, c.grid);
    std::uniform_int_distribution<int> count(3, c.vertices);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<grid_point> ring;
    const int n = count(rng);
    while (static_cast<int>(ring.size()) < n) {
        const int k = percent(rng);
        if (!ring.empty() && k < c.repeat) {
            ring.push_back(ring.back());
        } else if (!ring.empty() && k < c.repeat + c.spike) {
            // Out to a point and back along the same segment.
            const grid_point back = ring.back();
            ring.push_back({coordinate(rng), coordinate(rng)});
            ring.push_back(back);
        } else if (ring.size() >= 2 && k < c.repeat + c.spike + c.on_segment) {
            // A lattice point on an earlier segment: its midpoint when that is one.
            std::uniform_int_distribution<std::size_t> pick(0, ring.size() - 2);
            const std::size_t i = pick(rng);
            const grid_point a = ring[i];
            const grid_point b = ring[i + 1];
            if ((a.x + b.x) % 2 == 0 && (a.y + b.y) % 2 == 0) {
                ring.push_back({(a.x + b.x) / 2, (a.y + b.y) / 2});
            }
        } else {
            ring.push_back({coordinate(rng), coordinate(rng)});
        }
    }
    return ring;
}

class NormalizeStress : public ::testing::TestWithParam<normalize_stress_case> {};

TEST_P(NormalizeStress, EnclosedAreaOfRandomRings) {
    const normalize_stress_case& c = GetParam();
    std::mt19937 rng(c.seed);
    for (int round = 0; round < c.rounds; ++round) {
        const std::vector<grid_point> ring = random_ring(c, rng);
        const double exact = exact_enclosed_area(ring);
        pools_guard pools;
        std::vector<xy> points;
        for (const grid_point& p : ring) {
            points.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
        }
        polygon_graph* g = graph_from_points(points, true);
        g->edges->flags &= ~edge_head_marks;
        const int rings = graph_resolve_ring(g, 1, 1e-6, face_decide_enclosed);
        if (rings < 0) {
            (void)graph_destroy(g);
            ADD_FAILURE() << "round " << round << ": the resolution failed on " << describe(ring);
            return;
        }
        int error = -1;
        polygon_node_owner node{polygon_assemble(g, &error)};
        const checked result = check_result(node.get());
        EXPECT_EQ(error, 0) << describe(ring);
        EXPECT_NEAR(result.area, exact, 1e-9 * (1.0 + exact))
            << "round " << round << ": " << describe(ring);
        for (const std::string& p : result.problems) {
            ADD_FAILURE() << "round " << round << ": " << p << " in " << describe(ring);
        }
        if (::testing::Test::HasFailure()) return;
    }
}

const normalize_stress_case normalize_stress_cases[] = {
    {"SmallGridPlain", 1, 300, 8, 6, 0, 0, 0},
    {"SmallGridAllKinds", 2, 300, 10, 6, 10, 10, 15},
    {"FineGridManyVertices", 3, 150, 16, 64, 5, 5, 10},
    {"TinyGridDense", 4, 300, 12, 3, 10, 10, 20},
    {"SpikesAndRepeats", 5, 200, 9, 10, 20, 25, 10},
    // Many crossings at points that doubles cannot hold.
    {"LargeGridManyCrossings", 6, 60, 24, 4000, 3, 3, 5},
};

INSTANTIATE_TEST_SUITE_P(Cases, NormalizeStress, ::testing::ValuesIn(normalize_stress_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct union_stress_case {
    const char* name;
    unsigned seed;
    int rounds;
    int max_operands;
    int grid;
    bool balanced;  // graph_union_balanced rather than one overlay of all
};

void PrintTo(const union_stress_case& c, std::ostream* os) { *os << c.name; }

// Whether the closed ring's edges meet only where consecutive edges share an end.
bool ring_is_simple(const ring_points& ring) {
    std::vector<exact_segment> segments;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const xy& a = ring[i];
        const xy& b = ring[(i + 1) % ring.size()];
        segments.push_back({{a.x, a.y}, {b.x, b.y}});
    }
    for (std::size_t i = 0; i < segments.size(); ++i) {
        for (std::size_t j = i + 1; j < segments.size(); ++j) {
            if (!exact_segments_conflict(segments[i], segments[j]).empty()) return false;
        }
    }
    // Non-adjacent edges must not even share an end (a pinched ring).
    for (std::size_t i = 0; i < ring.size(); ++i) {
        for (std::size_t j = i + 1; j < ring.size(); ++j) {
            if (ring[i] == ring[j]) return false;
        }
    }
    return std::fabs(closed_area([&] {
               ring_points closed = ring;
               closed.push_back(ring.front());
               return closed;
           }())) > 0.0;
}

class stress_operand_maker {
public:
    stress_operand_maker(int grid, std::mt19937& rng) : grid_(grid), rng_(rng) {}

    operand_rings make() {
        switch (std::uniform_int_distribution<int>(0, 3)(rng_)) {
            case 0:
                return {rectangle(0)};
            case 1:
                return holed();
            case 2:
                return {polygon(3)};
            default:
                return {polygon(std::uniform_int_distribution<int>(4, 7)(rng_))};
        }
    }

private:
    int coordinate(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    ring_points rectangle(int margin) {
        const int x0 = coordinate(0, grid_ - 1 - 2 * margin);
        const int y0 = coordinate(0, grid_ - 1 - 2 * margin);
        const int x1 = coordinate(x0 + 1 + 2 * margin, grid_);
        const int y1 = coordinate(y0 + 1 + 2 * margin, grid_);
        ring_points r = {{double(x0), double(y0)},
                         {double(x1), double(y0)},
                         {double(x1), double(y1)},
                         {double(x0), double(y1)}};
        if ((rng_() & 1) != 0) std::reverse(r.begin(), r.end());
        return r;
    }

    // A rectangle with a rectangular hole strictly inside, or touching it at a side.
    operand_rings holed() {
        ring_points outer = rectangle(1);
        const int x0 = static_cast<int>(std::fmin(outer[0].x, outer[2].x));
        const int x1 = static_cast<int>(std::fmax(outer[0].x, outer[2].x));
        const int y0 = static_cast<int>(std::fmin(outer[0].y, outer[2].y));
        const int y1 = static_cast<int>(std::fmax(outer[0].y, outer[2].y));
        const int hx0 = coordinate(x0 + 1, x1 - 2);
        const int hy0 = coordinate(y0 + 1, y1 - 2);
        const int hx1 = coordinate(hx0 + 1, x1 - 1);
        const int hy1 = coordinate(hy0 + 1, y1 - 1);
        ring_points hole = {{double(hx0), double(hy0)},
                            {double(hx0), double(hy1)},
                            {double(hx1), double(hy1)},
                            {double(hx1), double(hy0)}};
        return {outer, hole};
    }

    // A simple polygon of n grid vertices: sorted by angle around a centre, retried until
    // simple.
    ring_points polygon(int n) {
        for (;;) {
            const double cx = coordinate(0, grid_);
            const double cy = coordinate(0, grid_);
            std::vector<double> angles;
            for (int k = 0; k < n; ++k) {
                angles.push_back(
                    std::uniform_real_distribution<double>(0.0, 6.283185307179586)(rng_));
            }
            std::sort(angles.begin(), angles.end());
            ring_points r;
            for (double a : angles) {
                const double radius =
                    std::uniform_real_distribution<double>(1.0, grid_ / 2.0)(rng_);
                r.push_back(
                    {std::round(cx + radius * std::cos(a)), std::round(cy + radius * std::sin(a))});
            }
            if (ring_is_simple(r)) return r;
        }
    }

    int grid_;
    std::mt19937& rng_;
};

std::string describe(const std::vector<operand_rings>& operands) {
    std::string s;
    for (const operand_rings& operand : operands) {
        s += "  operand:";
        for (const ring_points& ring : operand) {
            s += " {";
            for (const xy& p : ring) {
                char text[64];
                std::snprintf(text, sizeof text, "{%g, %g}, ", p.x, p.y);
                s += text;
            }
            s += "}";
        }
        s += "\n";
    }
    return s;
}

// The union through the overlay (balanced or all at once) and the assembly; the area, or NaN
// with a description of what failed.
checked united(const std::vector<operand_rings>& operands, bool balanced) {
    pools_guard pools;
    polygon_graph* chain = nullptr;
    polygon_graph* tail = nullptr;
    for (const operand_rings& rings : operands) chain_append(chain, tail, graph_from_rings(rings));
    int status = 99;
    polygon_graph* g =
        balanced ? graph_union_balanced(chain, -1, &status) : graph_overlay(chain, &status);
    checked c;
    if (g == nullptr || status < overlay_merged) {
        c.area = std::nan("");
        c.problems.push_back("the overlay failed");
        return c;
    }
    int error = -1;
    polygon_node_owner node{polygon_assemble(g, &error)};
    if (error != 0) {
        c.area = std::nan("");
        c.problems.push_back("the assembly failed");
        return c;
    }
    return check_result(node.get());
}

std::vector<operand_rings> moved(const std::vector<operand_rings>& operands, double scale,
                                 double dx, double dy) {
    std::vector<operand_rings> out = operands;
    for (operand_rings& rings : out) {
        for (ring_points& ring : rings) {
            for (xy& p : ring) p = {p.x * scale + dx, p.y * scale + dy};
        }
    }
    return out;
}

// Clipper rounds crossing points to integers: at 2^36 per unit the rounding moves areas by far
// less than the comparison's tolerance.
constexpr double stress_clipper_scale = 68719476736.0;

class UnionStress : public ::testing::TestWithParam<union_stress_case> {};

TEST_P(UnionStress, AreaOfRandomUnions) {
    const union_stress_case& c = GetParam();
    std::mt19937 rng(c.seed);
    stress_operand_maker maker(c.grid, rng);
    for (int round = 0; round < c.rounds; ++round) {
        const int n = std::uniform_int_distribution<int>(2, c.max_operands)(rng);
        std::vector<operand_rings> operands;
        for (int k = 0; k < n; ++k) operands.push_back(maker.make());
        const double expected = clipper_union_area(operands, stress_clipper_scale);
        const checked result = united(operands, c.balanced);
        EXPECT_NEAR(result.area, expected, 1e-9 * (1.0 + expected)) << "round " << round << ":\n"
                                                                    << describe(operands);
        for (const std::string& p : result.problems) {
            ADD_FAILURE() << "round " << round << ": " << p << "\n" << describe(operands);
        }
        // Scaled by a power of two and moved far from the origin, the arrangement rounds
        // differently but must bound the same region.
        const checked far = united(moved(operands, 0.25, 1024.0, -4096.0), c.balanced);
        EXPECT_NEAR(far.area, expected / 16.0, 1e-9 * (1.0 + expected))
            << "round " << round << " moved:\n"
            << describe(operands);
        for (const std::string& p : far.problems) {
            ADD_FAILURE() << "round " << round << " moved: " << p << "\n" << describe(operands);
        }
        if (::testing::Test::HasFailure()) return;
    }
}

const union_stress_case union_stress_cases[] = {
    {"TwoOperandsCoarseGrid", 11, 300, 2, 6, false},
    {"TwoOperandsFineGrid", 12, 200, 2, 40, false},
    {"ManyOperandsBalanced", 13, 150, 6, 8, true},
    {"ManyOperandsAtOnce", 14, 150, 6, 8, false},
    {"ManyOperandsFineGridBalanced", 15, 100, 7, 30, true},
    {"LargeGridStars", 16, 60, 4, 2000, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, UnionStress, ::testing::ValuesIn(union_stress_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace region_test
