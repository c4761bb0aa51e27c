// The candidate search of the contour booleans: which pieces may start or end at a point. The
// coincidence marks, the duplicate removal and the chaining take the first (or every) fitting
// piece among the candidates of a segment grid cell; kont2d_piece_candidates walks them in that
// order. On a long contour a grid of at most 30 x 30 cells lists thousands of pieces per cell,
// and reading a cell for every piece grows with the square of their number, so the finder looks
// pieces up by their start or end point in sorted key arrays and tells from each piece's grid
// cells where the walk would first offer it: "the first candidate that fits" is the same piece
// either way. What it cannot take over (no grid, no memory, a coordinate that is not finite)
// goes through the walk itself.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "geom/grid.h"
#include "geom/kont2d.h"

namespace tarnwick {

// The cells the walk visits for a point: first the cell that holds it, then, row by row, the
// other cells within the boolean tolerance of it.
struct kont2d_visit_cells {
    std::int32_t row, column;                   // the cell of the point
    std::int32_t row0, column0, row1, column1;  // the cells within the tolerance
};

[[nodiscard]] kont2d_visit_cells kont2d_visit_cells_of(const seggrid& grid, pt2 p);

// The candidates of a point: the pieces entered in the grid cell that holds it, then those of
// the neighbouring cells that lie within the tolerance of it (a piece that ends a hair across a
// cell border is entered only there); every piece without a grid. fn(index) returns false to
// stop. A piece may be offered more than once.
template <class Fn>
void kont2d_piece_candidates(const seggrid* grid, std::int32_t count, pt2 p, Fn fn) {
    if (grid == nullptr) {
        for (std::int32_t i = 0; i < count; ++i) {
            if (!fn(i)) return;
        }
        return;
    }
    const kont2d_visit_cells v = kont2d_visit_cells_of(*grid, p);
    const auto visit = [&](std::int32_t r, std::int32_t c) {
        const int_list* cell = grid->cells[r][c];
        for (std::int32_t k = 0; k < cell->count; ++k) {
            if (!fn(cell->items[k])) return false;
        }
        return true;
    };
    if (!visit(v.row, v.column)) return;
    for (std::int32_t r = v.row0; r <= v.row1; ++r) {
        for (std::int32_t c = v.column0; c <= v.column1; ++c) {
            if ((r != v.row || c != v.column) && !visit(r, c)) return;
        }
    }
}

// Which piece ends a search looks at: starts, ends or both.
inline constexpr int kont2d_finder_starts = 1;
inline constexpr int kont2d_finder_ends = 2;
// Half width of the key window around a point: wider than the tolerance of the callers'
// closeness test (kont2d_bool_tol per coordinate), so that every end that passes it lies inside
// the window whatever the rounding of p -/+ window.
inline constexpr double kont2d_finder_window = 8.0 * kont2d_bool_tol;

// The grid over the pieces (margin 0, each piece by its box) with the key arrays beside it. The
// pieces must stay in place and unchanged while the finder lives.
class kont2d_piece_finder {
public:
    kont2d_piece_finder(const kont2d_piece* pieces, std::int32_t count);
    ~kont2d_piece_finder();
    kont2d_piece_finder(const kont2d_piece_finder&) = delete;
    kont2d_piece_finder& operator=(const kont2d_piece_finder&) = delete;

    // The first candidate of p in the walk's order for which fits(q) holds, where only pieces
    // whose start or end (as `ends` selects) lies within kont2d_bool_tol of p can fit; -1 for
    // none.
    template <class Fits>
    std::int32_t first(pt2 p, int ends, Fits fits) const {
        if (!indexed_) {
            std::int32_t found = -1;
            kont2d_piece_candidates(grid_, count_, p, [&](std::int32_t q) {
                if (!fits(q)) return true;
                found = q;
                return false;
            });
            return found;
        }
        const kont2d_visit_cells v = kont2d_visit_cells_of(*grid_, p);
        std::int64_t best_rank = -1;
        std::int32_t best = -1;
        near_keys(p, ends, [&](std::int32_t q) {
            const std::int64_t rank = visit_rank(v, q);
            if (rank < 0) return;
            if (best >= 0 && (rank > best_rank || (rank == best_rank && q >= best))) return;
            if (!fits(q)) return;
            best_rank = rank;
            best = q;
        });
        return best;
    }

    // Calls fn(q) for the candidates of p whose start or end (as `ends` selects) lies near p,
    // and perhaps for some others, in no particular order and some possibly more than once.
    template <class Fn>
    void each(pt2 p, int ends, Fn fn) const {
        if (!indexed_) {
            kont2d_piece_candidates(grid_, count_, p, [&](std::int32_t q) {
                fn(q);
                return true;
            });
            return;
        }
        const kont2d_visit_cells v = kont2d_visit_cells_of(*grid_, p);
        near_keys(p, ends, [&](std::int32_t q) {
            if (visit_rank(v, q) >= 0) fn(q);
        });
    }

    // Whether the key arrays answer (false: every search walks the grid).
    [[nodiscard]] bool indexed() const { return indexed_; }

private:
    struct end_key {
        double x, y;
        std::int32_t piece;
    };

    bool build();
    // Where the walk for the visit v first offers q: 0 in the point's own cell, else 1 + the
    // place of the first neighbouring cell (row by row) that lists q; -1 when no visited cell
    // lists q. Within a cell, pieces come by ascending index.
    [[nodiscard]] std::int64_t visit_rank(const kont2d_visit_cells& v, std::int32_t q) const;

    template <class Fn>
    void near_keys(pt2 p, int ends, Fn fn) const {
        if ((ends & kont2d_finder_starts) != 0) window(starts_, p, fn);
        if ((ends & kont2d_finder_ends) != 0) window(ends_, p, fn);
    }

    // Calls fn(piece) for the keys in the window around p, one abscissa at a time from the low
    // ordinate up: many pieces may share an abscissa (a vertical edge cut into many pieces).
    template <class Fn>
    static void window(const std::vector<end_key>& keys, pt2 p, Fn fn) {
        const double x_low = p.x - kont2d_finder_window, x_high = p.x + kont2d_finder_window;
        const double y_low = p.y - kont2d_finder_window, y_high = p.y + kont2d_finder_window;
        const auto below = [](const end_key& k, std::pair<double, double> at) {
            return k.x < at.first || (k.x == at.first && k.y < at.second);
        };
        auto it = std::lower_bound(keys.begin(), keys.end(), std::pair{x_low, y_low}, below);
        while (it != keys.end() && it->x <= x_high) {
            const double x = it->x;
            it = std::lower_bound(it, keys.end(), std::pair{x, y_low}, below);
            for (; it != keys.end() && it->x == x && it->y <= y_high; ++it) fn(it->piece);
            it = std::partition_point(it, keys.end(), [x](const end_key& k) { return k.x == x; });
        }
    }

    const kont2d_piece* pieces_;
    std::int32_t count_;
    seggrid* grid_;
    bool indexed_ = false;
    std::vector<end_key> starts_;
    std::vector<end_key> ends_;
    std::vector<std::array<std::int32_t, 4>> cells_;  // per piece: its grid cells
};

}  // namespace tarnwick
