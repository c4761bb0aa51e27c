// Drop-height grids over point sets: a tool profile of revolution dropped onto the points of a
// bucket grid at every node of a float grid, each node taking the highest tip height of the
// points within the profile's reach.
#include <algorithm>
#include <cmath>

#include "contact/dropnet.h"
#include "geom/grid.h"
#include "models/tool_profile.h"

namespace tarnwick {

int drop_point_grid_window(const drop_point_grid& points, double xmin, double ymin, double xmax,
                           double ymax, std::int32_t range[4]) {
    const bucket_grid* g = points.grid;
    if (g == nullptr || g->cells == nullptr || g->rows <= 0 || g->columns <= 0) return 0;
    range[0] = grid_cell_index(ymin, g->y0, g->cell_height, g->rows);
    range[1] = grid_cell_index(xmin, g->x0, g->cell_width, g->columns);
    range[2] = grid_cell_index(ymax, g->y0, g->cell_height, g->rows);
    range[3] = grid_cell_index(xmax, g->x0, g->cell_width, g->columns);
    return 1;
}

std::span<const std::int32_t> drop_point_grid_cell(const drop_point_grid& points, std::int32_t row,
                                                   std::int32_t column) {
    const bucket_grid* g = points.grid;
    if (g == nullptr || g->cells == nullptr || row < 0 || row >= g->rows || column < 0 ||
        column >= g->columns) {
        return {};
    }
    const bucket_cell& cell = g->cells[row][column];
    if (cell.items == nullptr || cell.count <= 0) return {};
    return {cell.items, static_cast<std::size_t>(cell.count)};
}

int profile_point_height(const tool_profile* profile, pt2 centre, const vec3& point, double* height) {
    if (profile == nullptr || profile->count <= 0 || profile->segments == nullptr || height == nullptr) {
        return 0;
    }
    const double d = std::hypot(point.x - centre.x, point.y - centre.y);
    // Searched from the outermost segment inwards: beyond the last segment's end the point is
    // out of reach; in a gap between two segments the inner segment's end height holds.
    double z = profile->segments[0].y1;  // inside the first segment's start
    for (std::int32_t k = profile->count - 1; k >= 0; --k) {
        const seg2& s = profile->segments[k];
        if (d > s.x2) {
            if (k == profile->count - 1) return 0;
            z = s.y2;
            break;
        }
        if (d + profile_point_reach_tol > s.x1) {
            const double dr = s.x2 - s.x1;
            z = std::fabs(dr) < profile_point_flat_tol ? s.y1 : s.y1 + (d - s.x1) * (s.y2 - s.y1) / dr;
            break;
        }
    }
    const double candidate = point.z - z;
    if (candidate > *height) {
        *height = candidate;
        return 1;
    }
    return 0;
}

int fdropnet_drop_points(fDropNet* net, const drop_point_grid& points, const tool_profile* profile,
                         double floor_height) {
    if (profile == nullptr || profile->count <= 0 || profile->segments == nullptr) return -1;
    // Not named in the interface's failures, but there is nothing to fill without a net.
    if (net == nullptr || net->height == nullptr || net->state == nullptr) return -1;
    double reach = 0.0;
    for (std::int32_t k = 0; k < profile->count; ++k) {
        reach = std::max({reach, profile->segments[k].x1, profile->segments[k].x2});
    }
    for (std::int32_t i = 0; i < net->rows; ++i) {
        for (std::int32_t j = 0; j < net->columns; ++j) {
            const pt2 centre{net->x0 + j * net->column_spacing, net->y0 + i * net->row_spacing};
            double h = floor_height;
            std::int32_t range[4];
            if (drop_point_grid_window(points, centre.x - reach, centre.y - reach, centre.x + reach,
                                       centre.y + reach, range) == 1) {
                for (std::int32_t r = range[0]; r <= range[2]; ++r) {
                    for (std::int32_t c = range[1]; c <= range[3]; ++c) {
                        for (const std::int32_t item : drop_point_grid_cell(points, r, c)) {
                            if (item < 0 || item >= points.count || points.points == nullptr) continue;
                            (void)profile_point_height(profile, centre, points.points[item], &h);
                        }
                    }
                }
            }
            net->height[i][j] = static_cast<float>(h);
            net->state[i][j] = 1;
        }
    }
    return 0;
}

}  // namespace tarnwick
