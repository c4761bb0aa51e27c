// The candidate search of the contour booleans: the grid walk's visiting order, and the key
// arrays that find the pieces near a point without reading whole grid cells.
#include "geom/kont2d_end_lookup.h"

#include <cmath>
#include <new>

namespace tarnwick {

kont2d_visit_cells kont2d_visit_cells_of(const seggrid& grid, pt2 p) {
    const auto row_of = [&](double y) {
        return grid_cell_index(y, grid.y0, grid.cell_height, grid.rows);
    };
    const auto column_of = [&](double x) {
        return grid_cell_index(x, grid.x0, grid.cell_width, grid.columns);
    };
    return kont2d_visit_cells{row_of(p.y),
                              column_of(p.x),
                              row_of(p.y - kont2d_bool_tol),
                              column_of(p.x - kont2d_bool_tol),
                              row_of(p.y + kont2d_bool_tol),
                              column_of(p.x + kont2d_bool_tol)};
}

kont2d_piece_finder::kont2d_piece_finder(const kont2d_piece* pieces, std::int32_t count)
    : pieces_(pieces),
      count_(count),
      grid_(seggrid_build(pieces, sizeof(kont2d_piece), count, 0.0, seg2_bbox)) {
    if (grid_ != nullptr) indexed_ = build();
}

kont2d_piece_finder::~kont2d_piece_finder() { seggrid_free(grid_); }

bool kont2d_piece_finder::build() {
    try {
        starts_.reserve(static_cast<std::size_t>(count_));
        ends_.reserve(static_cast<std::size_t>(count_));
        cells_.resize(static_cast<std::size_t>(count_));
        for (std::int32_t i = 0; i < count_; ++i) {
            const seg2& s = pieces_[i].s;
            if (!std::isfinite(s.x1) || !std::isfinite(s.y1) || !std::isfinite(s.x2) ||
                !std::isfinite(s.y2)) {
                return false;
            }
            starts_.push_back(end_key{s.x1, s.y1, i});
            ends_.push_back(end_key{s.x2, s.y2, i});
            double box[4];
            seg2_bbox(&s, box);
            seggrid_box_cells(grid_, box, 0.0, cells_[static_cast<std::size_t>(i)].data());
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    const auto by_position = [](const end_key& a, const end_key& b) {
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        return a.piece < b.piece;
    };
    std::sort(starts_.begin(), starts_.end(), by_position);
    std::sort(ends_.begin(), ends_.end(), by_position);
    return true;
}

std::int64_t kont2d_piece_finder::visit_rank(const kont2d_visit_cells& v, std::int32_t q) const {
    const std::array<std::int32_t, 4>& c = cells_[static_cast<std::size_t>(q)];
    if (c[0] <= v.row && v.row <= c[2] && c[1] <= v.column && v.column <= c[3]) return 0;
    // The first visited cell that lists q: its lowest row and, in it, its lowest column within
    // the visited rectangle (the point's own cell is not among them).
    const std::int32_t r = std::max(c[0], v.row0);
    const std::int32_t k = std::max(c[1], v.column0);
    if (r > std::min(c[2], v.row1) || k > std::min(c[3], v.column1)) return -1;
    const std::int64_t width = std::int64_t{v.column1} - v.column0 + 1;
    return 1 + (std::int64_t{r} - v.row0) * width + (k - v.column0);
}

}  // namespace tarnwick
