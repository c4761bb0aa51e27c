// Raster lines over a copy of the model record: spacing as both station steps, no boundary,
// the drop floor at the lower of the box bottom and z_bottom, and the tool override of engine b
// set to a flat cutter of radius 0 so that every station is the height under the point.
#include "contact/raster.h"

#include <cmath>

#include "contact/curve_contact_path.h"
#include "curves/pcurve.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "geom/plist.h"

namespace tarnwick {
namespace {

// Removes the tool override on every way out.
struct override_guard {
    ~override_guard() { (void)contact_tool_set_b(0, nullptr); }
};

}  // namespace

int raster_lines_project(height_grid* grid, const model* m) {
    if (grid == nullptr || m == nullptr) return 1;
    const double spacing = grid->cell_size;
    if (std::fabs(spacing) < raster_min_spacing) return 1;
    model copy = *m;
    copy.step_max = copy.step_min = spacing;
    copy.boundary = nullptr;
    copy.boundary_mode = 0;
    grid->base_height = m->z_bottom;
    const double missing = m->z_bottom - 1.0;
    const double floor_z = std::fmin(copy.box_min.z, copy.z_bottom);
    copy.box_min.z = copy.z_bottom = floor_z;
    tool_shape thin{};
    thin.type = tool_type_flat;
    (void)contact_tool_set_b(1, &thin);
    override_guard guard;
    plist_owner path{plist_new(grid->rows + 10, 1)};
    if (!path) return -1;
    for (std::int32_t c = 0; c < grid->columns; ++c) {
        const double x = grid->x0 + c * spacing;
        const vec3 a{x, grid->y0, copy.box_min.z};
        const vec3 b{x, grid->y0 + (grid->rows - 1) * spacing, copy.box_min.z};
        profile_curve* guide = pcurve_from_points(&a, &b);
        if (guide == nullptr) return -1;
        path->count = 0;
        copy.guide = guide;
        const int r = curve_contact_path_b(&copy, path.get());
        pcurve_free_list(guide);
        copy.guide = nullptr;
        if (r < 0) break;
        for (std::int32_t i = 0; i < grid->rows; ++i) {
            vec3 p{}, v{};
            int flag = 0;
            const int k = plist_find_param(path.get(), i * spacing, &p, &v, &flag);
            // A station without contact (valid mark 0) has no height either, like a break.
            const bool usable = k >= 0 && plist_type(path.get(), k) != pt_type::break_point &&
                                (path->marks == nullptr || path->marks[k] != 0);
            grid->heights[i][c] = usable ? p.z : missing;
        }
    }
    return 1;
}

double cut_chord_width(double r, double h) {
    const double w = chord_width_limit * r;
    if (h > r) return w;
    return std::fmin(w, 2.0 * std::sqrt(2.0 * r * h - h * h));
}

}  // namespace tarnwick
