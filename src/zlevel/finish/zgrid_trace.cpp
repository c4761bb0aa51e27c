// Grid path tracing (see zgrid_trace.h). Edges are kept in doubled cell coordinates (row × 2,
// column × 2) so that cell borders lie on odd values.
#include "zlevel/finish/zgrid_trace.h"

#include <cmath>
#include <utility>
#include <vector>

#include "geom/geom2d.h"
#include "zlevel/exchange/zlevel_state.h"

namespace tarnwick {
namespace {

// Turns the filled (nonzero) cells of an integer grid into closed loops of plane segments. Border
// edges of a block of cells are chained into loops, corners are cut by joining midpoints, points
// may be moved onto a boundary, and collinear runs are merged last. The loops lie one after
// another in a flat list with no marks between them. The corner and snap passes find the loop ends
// by comparing coordinates, so each loop has to stay contiguous and closed. The snap boundary is
// shared state in g_zlevel_state and must be set before the trace.
struct ipt {
    std::int32_t r, c;
};
// Used in two ways by grid_trace_block: first a is a filled cell and b its empty neighbour, later
// a and b are the start and end of the border edge between them.
struct iedge {
    ipt a, b;
};

bool same(double ax, double ay, double bx, double by) {
    return std::fabs(ax - bx) < grid_trace_close_tol && std::fabs(ay - by) < grid_trace_close_tol;
}

// End of the loop that starts at first: the first later segment ending at its start.
int loop_end(const seg_list* s, int first) {
    const seg2& f = s->items[first];
    for (int i = first; i < s->count; ++i)
        if (same(s->items[i].x2, s->items[i].y2, f.x1, f.y1)) return i;
    // A chain that does not close takes the rest of the list as its loop.
    return s->count - 1;
}

// Replaces each segment by the line from its own midpoint to the next one's, so the segment count
// stays the same and a closed loop stays closed. Segments before first_seg are untouched.
void cut_corners_from(seg_list* s, int first_seg) {
    if (s == nullptr) return;
    for (int first = first_seg; first < s->count;) {
        const int last = loop_end(s, first);
        const seg2 f = s->items[first];
        // Saved now because the first pass of the inner loop overwrites items[first], and the last
        // segment needs this midpoint to close the loop.
        const pt2 m0{(f.x1 + f.x2) / 2, (f.y1 + f.y2) / 2};
        for (int i = first; i <= last; ++i) {
            const seg2& a = s->items[i];
            const pt2 ma{(a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2};
            pt2 mb = m0;
            if (i < last) {
                const seg2& b = s->items[i + 1];
                mb = pt2{(b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2};
            }
            s->items[i] = seg2{ma.x, ma.y, mb.x, mb.y};
        }
        first = last + 1;
    }
}

// Tests the perpendicular foot on each segment and each segment's start point. The caller's best
// distance carries over between calls, so several contours compete for one nearest point; on a tie
// the earlier find stays.
pt2 nearest_on(const kont2d_contour* k, pt2 p, double* best, pt2 cur) {
    for (int i = 0; i < k->count; ++i) {
        const seg2& s = k->segments[i];
        pt2 foot{};
        if (pt_foot_on_segment(p, s, &foot) == 1) {
            const double d = std::hypot(foot.x - p.x, foot.y - p.y);
            if (d < *best) {
                *best = d;
                cur = foot;
            }
        }
        const double d = std::hypot(s.x1 - p.x, s.y1 - p.y);
        if (d < *best) {
            *best = d;
            cur = pt2{s.x1, s.y1};
        }
    }
    return cur;
}

}  // namespace

// Only the pointer is kept, so the contour must outlive the traces that use it; null turns
// snapping off.
void grid_trace_set_snap_boundary(const kont2d_contour* boundary) { g_zlevel_state.snap_boundary = boundary; }

// With islands 0 only the contour itself counts, with 2 only its islands, with other values both.
// p comes back unchanged when there is nothing to measure against.
pt2 grid_trace_nearest_point(const kont2d_contour* contour, pt2 p, int islands) {
    double best = 1e300;
    pt2 cur = p;
    if (contour == nullptr) return cur;
    if (islands != 2) cur = nearest_on(contour, p, &best, cur);
    if (islands != 0)
        for (const kont2d_contour* is = contour->first_island; is != nullptr; is = is->next)
            cur = nearest_on(is, p, &best, cur);
    return cur;
}

// Lists of fewer than 5 segments are left alone.
void seg_loops_cut_corners(seg_list* segments) {
    if (segments == nullptr || segments->count < 5) return;
    cut_corners_from(segments, 0);
}

void seg_loops_snap_to_boundary(seg_list* s, const kont2d_contour* boundary) {
    if (s == nullptr || boundary == nullptr) return;
    for (int first = 0; first < s->count;) {
        const int last = loop_end(s, first);
        for (int i = first; i <= last; ++i) {
            const pt2 p{s->items[i].x2, s->items[i].y2};
            const int cls = kont2d_classify_point(boundary, p);
            pt2 q = p;
            // Class 1 points go to the contour itself, class 4 points to the nearest island;
            // points of other classes stay.
            if (cls == 1) q = grid_trace_nearest_point(boundary, p, 0);
            else if (cls == 4) q = grid_trace_nearest_point(boundary, p, 2);
            else continue;
            s->items[i].x2 = q.x;
            s->items[i].y2 = q.y;
            // The following segment's start moves along with this end, wrapping from the last to
            // the first, or the loop would break open.
            seg2& next = s->items[i < last ? i + 1 : first];
            next.x1 = q.x;
            next.y1 = q.y;
        }
        first = last + 1;
    }
}

// Works in place: out stays behind i, so no unread segment is overwritten. Lists of fewer than 4
// segments are left alone with result 0.
int path_drop_collinear(seg_list* s) {
    if (s == nullptr || s->count < 4) return 0;
    int out = 0;
    seg2 cur = s->items[0];
    for (int i = 1; i < s->count; ++i) {
        const seg2 n = s->items[i];
        const bool last = i == s->count - 1;
        // Twice the signed area of the triangle from cur's start, cur's end and n's end, so the
        // tolerance limits an area, not an angle. For (0,0)-(1,0) and (1,0)-(2,0) it is 0 and they
        // become (0,0)-(2,0).
        const double cross = (cur.x1 - n.x2) * (cur.y2 - n.y2) - (cur.y1 - n.y2) * (cur.x2 - n.x2);
        if (std::fabs(cross) <= grid_trace_collinear_tol && same(n.x1, n.y1, cur.x2, cur.y2) && !last) {
            cur.x2 = n.x2;
            cur.y2 = n.y2;
        } else {
            s->items[out++] = cur;
            cur = n;
        }
    }
    s->items[out++] = cur;
    s->count = out;
    return 1;
}

// row1 and col1 are exclusive. An empty grid or a block outside it adds nothing and gives 1; -1
// means an unusable or full list, and segments added before the failure stay in it.
int grid_trace_block(const intgrid* g, int row0, int row1, int col0, int col1, pt2 origin, pt2 cell,
                     seg_list* segments) {
    if (g == nullptr || g->rows <= 0 || g->columns <= 0 || g->cells == nullptr) return 1;
    if (row0 < 0 || col0 < 0 || row1 > g->rows || col1 > g->columns) return 1;
    if (segments == nullptr || segments->capacity < grid_trace_min_segments) return -1;
    const int start = segments->count;
    std::vector<iedge> edges;
    edges.reserve(100);
    // Cells past the block's end count as empty. This closes the last run of each row and column,
    // and gives a block its own full outline even beside filled cells.
    const auto value = [&](int i, int j) {
        return (i < row1 && j < col1) ? (g->cells[i][j] != 0 ? 1 : 0) : 0;
    };
    for (int i = row0; i < row1; ++i) {
        int inside = 0;
        for (int j = col0; j <= col1; ++j) {
            if (value(i, j) != inside) {
                if (inside == 0) edges.push_back({{i, j}, {i, j - 1}});
                else edges.push_back({{i, j - 1}, {i, j}});
                inside ^= 1;
            }
        }
    }
    for (int j = col0; j < col1; ++j) {
        int inside = 0;
        for (int i = row0; i <= row1; ++i) {
            if (value(i, j) != inside) {
                if (inside == 0) edges.push_back({{i, j}, {i - 1, j}});
                else edges.push_back({{i - 1, j}, {i, j}});
                inside ^= 1;
            }
        }
    }
    // Cell pair (P, Q) to the border edge between them with the filled cell on its left.
    for (iedge& e : edges) {
        // For P (0,0) and Q (0,-1) this gives the edge (1,-1) to (-1,-1): the left side of the
        // cell, run towards smaller rows.
        const ipt p = e.a, q = e.b;
        e.a = ipt{q.r - q.c + p.c + p.r, q.c - p.r + q.r + p.c};
        e.b = ipt{q.c - p.c + q.r + p.r, q.c - q.r + p.c + p.r};
    }
    const std::size_t n = edges.size();
    // Chains the edges by swapping the successor of edge k into place k + 1. Without a successor
    // the loop is finished, and the edge already at k + 1 starts the next one.
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const ipt end = edges[k].b;
        std::size_t cand[2] = {0, 0};
        int found = 0;
        for (std::size_t m = k + 1; m < n && found < 2; ++m)
            if (edges[m].a.r == end.r && edges[m].a.c == end.c) cand[found++] = m;
        if (found == 0) continue;
        std::size_t pick = cand[0];
        // Two successors occur where filled cells touch only at a corner. A negative turn means
        // cand[0] bends left, which keeps to the same cell, so the left bend is chosen.
        if (found == 2) {
            const ipt p = edges[k].a, e = end, c = edges[cand[0]].b;
            const long turn = static_cast<long>(e.c - c.c) * (p.r - c.r) -
                              static_cast<long>(e.r - c.r) * (p.c - c.c);
            pick = turn < 0 ? cand[0] : cand[1];
        }
        std::swap(edges[k + 1], edges[pick]);
    }
    for (const iedge& e : edges) {
        const seg2 s{origin.x + e.a.c * cell.x / 2, origin.y + e.a.r * cell.y / 2,
                     origin.x + e.b.c * cell.x / 2, origin.y + e.b.r * cell.y / 2};
        if (seg_list_add(segments, s) < 0) return -1;
    }
    // Only the edges of this block are cut; loops of earlier blocks have had this pass already.
    cut_corners_from(segments, start);
    return 1;
}

namespace {

// Modes 1 and 2: the filled cells are cut into rectangular blocks, each the run of filled cells
// that starts at the first filled cell left (row order for mode 1, column order for mode 2),
// widened over the following rows (columns) whose cells of the run's span are all filled. Each
// block is traced on a working copy and cleared there, until no filled cell is left.
int trace_by_blocks(const intgrid* grid, int mode, pt2 origin, pt2 cell, seg_list* segments) {
    const int rows = grid->rows, columns = grid->columns;
    intgrid_owner work{intgrid_new(rows, columns)};
    if (work == nullptr) return -1;
    long left = 0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            work->cells[i][j] = grid->cells[i][j] != 0 ? 1 : 0;
            left += work->cells[i][j];
        }
    const bool by_rows = mode == grid_trace_mode_rows;
    // Cell (a, b) in the scan's own order: a the row (mode 1) or the column (mode 2).
    const int na = by_rows ? rows : columns, nb = by_rows ? columns : rows;
    const auto at = [&](int a, int b) -> std::int32_t& { return by_rows ? work->cells[a][b] : work->cells[b][a]; };
    int a0 = 0, b0 = 0;
    // The scan position is not reset between blocks: everything before it is already cleared, and
    // left > 0 guarantees a filled cell ahead. With rows 1 1 1 and 1 1 0, mode 1 yields blocks of
    // 1x3 and 1x2 cells, while mode 2 yields the 2x2 block of columns 0 and 1, then the single
    // cell in column 2.
    while (left > 0) {
        while (at(a0, b0) == 0) {
            if (++b0 == nb) {
                b0 = 0;
                ++a0;
            }
        }
        int b1 = b0;
        while (b1 < nb && at(a0, b1) != 0) ++b1;
        int a1 = a0 + 1;
        for (bool full = true; a1 < na && full;) {
            for (int b = b0; b < b1 && full; ++b) full = at(a1, b) != 0;
            if (full) ++a1;
        }
        // grid_trace_block expects rows first, so the ranges change places in mode 2.
        const int r = by_rows ? grid_trace_block(work.get(), a0, a1, b0, b1, origin, cell, segments)
                              : grid_trace_block(work.get(), b0, b1, a0, a1, origin, cell, segments);
        if (r < 0) return r;
        for (int a = a0; a < a1; ++a)
            for (int b = b0; b < b1; ++b) at(a, b) = 0;
        left -= static_cast<long>(a1 - a0) * (b1 - b0);
    }
    return 1;
}

}  // namespace

int grid_trace_paths(const intgrid* grid, pt2 origin, pt2 cell, int mode, seg_list* segments) {
    if (grid == nullptr || grid->rows <= 0 || grid->columns <= 0) return 1;
    if (segments == nullptr || segments->capacity < grid_trace_min_segments) return -1;
    if (mode != grid_trace_mode_whole && mode != grid_trace_mode_rows && mode != grid_trace_mode_columns)
        return -1;
    const int r = mode == grid_trace_mode_whole
                      ? grid_trace_block(grid, 0, grid->rows, 0, grid->columns, origin, cell, segments)
                      : trace_by_blocks(grid, mode, origin, cell, segments);
    if (r < 0) return r;
    // Together with the cut in grid_trace_block this makes three rounds, for lists of at least 5
    // segments. Snapping follows, since a later cut would pull points off the boundary again.
    // Merging comes last, because midpoints of long merged segments would cut corners much deeper.
    // These passes cover the whole list, including segments it held on entry.
    seg_loops_cut_corners(segments);
    seg_loops_cut_corners(segments);
    if (g_zlevel_state.snap_boundary != nullptr) seg_loops_snap_to_boundary(segments, g_zlevel_state.snap_boundary);
    (void)path_drop_collinear(segments);
    return r;
}

}  // namespace tarnwick
