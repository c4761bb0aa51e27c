// The candidate search of the contour booleans against the grid walk it stands in for: pieces
// fanning out of shared points that sit on grid cell borders or a hair to either side of them,
// so that the walk offers the same pieces from different cells in different orders. The first
// piece that fits, and the set of pieces near a point, must be what walking the grid gives; a
// piece that is not finite sends every search through the walk itself.
#include "geom/kont2d_end_lookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "geom/geom2d.h"

namespace tarnwick {
namespace {

bool near(pt2 a, pt2 b) { return pt2_equal_tol(a, b, kont2d_bool_tol) != 0; }
pt2 start_of(const kont2d_piece& p) { return {p.s.x1, p.s.y1}; }
pt2 end_of(const kont2d_piece& p) { return {p.s.x2, p.s.y2}; }

// Pieces over [0, 100] x [0, 100]: with 400 to 600 pieces the grid has 5 x 5 cells of side 20,
// and the fan centres lie on the cell borders (multiples of 20) or 0.6e-8 off them; a fan's
// pieces start (or end) within 0.5e-8 of its centre and reach up to 3 away in any direction.
struct fan_layout {
    std::vector<kont2d_piece> pieces;
    std::vector<pt2> centres;
};

fan_layout fans(std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> border(1, 4);
    std::uniform_int_distribution<int> off(-1, 1);
    std::uniform_real_distribution<double> jitter(-0.5e-8, 0.5e-8);
    std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI);
    std::uniform_real_distribution<double> length(0.0, 3.0);
    std::uniform_int_distribution<int> fan_size(2, 7);
    fan_layout out;
    const auto add = [&out](pt2 a, pt2 b) {
        out.pieces.push_back(kont2d_piece{seg2{a.x, a.y, b.x, b.y}, 0, 0});
    };
    add({0, 0}, {1, 1});  // the grid's corners
    add({99, 99}, {100, 100});
    while (out.pieces.size() < 450) {
        const pt2 c{20.0 * border(rng) + 0.6e-8 * off(rng), 20.0 * border(rng) + 0.6e-8 * off(rng)};
        out.centres.push_back(c);
        for (int k = fan_size(rng); k > 0; --k) {
            const pt2 at{c.x + jitter(rng), c.y + jitter(rng)};
            const double a = angle(rng), r = length(rng);
            const pt2 far{c.x + r * std::cos(a), c.y + r * std::sin(a)};
            if (rng() % 2 == 0) {
                add(at, far);
            } else {
                add(far, at);
            }
        }
    }
    return out;
}

// The first piece of the grid walk for which fits holds, -1 for none.
std::int32_t walk_first(const seggrid* grid, std::int32_t n, pt2 p,
                        const std::function<bool(std::int32_t)>& fits) {
    std::int32_t found = -1;
    kont2d_piece_candidates(grid, n, p, [&](std::int32_t q) {
        if (!fits(q)) return true;
        found = q;
        return false;
    });
    return found;
}

void expect_finder_walks_the_grid(const std::vector<kont2d_piece>& pieces,
                                  const std::vector<pt2>& points, bool indexed) {
    const auto n = static_cast<std::int32_t>(pieces.size());
    seggrid* grid = seggrid_build(pieces.data(), sizeof(kont2d_piece), n, 0.0, seg2_bbox);
    ASSERT_NE(grid, nullptr);
    const kont2d_piece_finder finder(pieces.data(), n);
    EXPECT_EQ(finder.indexed(), indexed);
    int differences = 0;
    int chosen_later_than_lowest = 0;
    for (const pt2 p : points) {
        const auto starts_here = [&](std::int32_t q) { return near(start_of(pieces[q]), p); };
        const auto ends_here = [&](std::int32_t q) { return near(end_of(pieces[q]), p); };
        // Pieces not entered in the point's own cell: the walk offers them from the cells
        // around it, row by row.
        const kont2d_visit_cells own = kont2d_visit_cells_of(*grid, p);
        const auto elsewhere = [&](std::int32_t q) {
            double box[4];
            seg2_bbox(&pieces[q].s, box);
            std::int32_t cells[4];
            seggrid_box_cells(grid, box, 0.0, cells);
            return own.row < cells[0] || own.row > cells[2] || own.column < cells[1] ||
                   own.column > cells[3];
        };
        const std::function<bool(std::int32_t)> tests[] = {
            starts_here,
            [&](std::int32_t q) { return starts_here(q) && q % 3 != 0; },
            ends_here,
            [&](std::int32_t q) { return (starts_here(q) || ends_here(q)) && q % 2 == 0; },
            [&](std::int32_t q) { return (starts_here(q) || ends_here(q)) && elsewhere(q); },
        };
        const int ends[] = {kont2d_finder_starts, kont2d_finder_starts, kont2d_finder_ends,
                            kont2d_finder_starts | kont2d_finder_ends,
                            kont2d_finder_starts | kont2d_finder_ends};
        for (std::size_t t = 0; t < std::size(tests); ++t) {
            const std::int32_t expected = walk_first(grid, n, p, tests[t]);
            if (finder.first(p, ends[t], tests[t]) != expected) ++differences;
            std::int32_t lowest = -1;
            for (std::int32_t q = 0; q < n && lowest < 0; ++q) {
                if (tests[t](q)) lowest = q;
            }
            if (expected != lowest) ++chosen_later_than_lowest;
        }
        std::set<std::int32_t> walked, found;
        kont2d_piece_candidates(grid, n, p, [&](std::int32_t q) {
            if (starts_here(q) || ends_here(q)) walked.insert(q);
            return true;
        });
        finder.each(p, kont2d_finder_starts | kont2d_finder_ends, [&](std::int32_t q) {
            if (starts_here(q) || ends_here(q)) found.insert(q);
        });
        if (walked != found) ++differences;
    }
    EXPECT_EQ(differences, 0);
    // The layout is only a test of the order if the walk often prefers a later piece.
    if (indexed) {
        EXPECT_GT(chosen_later_than_lowest, 20);
    }
    seggrid_free(grid);
}

TEST(Kont2dPieceFinder, FirstFitAndNearSetAreThoseOfTheGridWalk) {
    for (const std::uint32_t seed : {1U, 2U, 3U}) {
        const fan_layout layout = fans(seed);
        std::vector<pt2> points = layout.centres;
        for (const kont2d_piece& p : layout.pieces) {
            points.push_back(start_of(p));
            points.push_back(end_of(p));
        }
        expect_finder_walks_the_grid(layout.pieces, points, true);
    }
}

TEST(Kont2dPieceFinder, APieceThatIsNotFiniteLeavesEverySearchToTheWalk) {
    fan_layout layout = fans(4);
    layout.pieces.push_back(
        kont2d_piece{seg2{50, 50, std::numeric_limits<double>::infinity(), 50}, 0, 0});
    expect_finder_walks_the_grid(layout.pieces, layout.centres, false);
}

}  // namespace
}  // namespace tarnwick
