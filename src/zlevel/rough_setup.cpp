// stand-in
#include "zlevel/rough_setup.h"

#include <cmath>

namespace tarnwick {

// Lays a regular grid over a boundary's bounding box; the other functions leave the model alone,
// loading returning 1 and the plunge point query 0.
void zrough_set_model(const model*) {}

int zrough_load_model(model*, const char*, const kont2d_contour*, double) { return 1; }

int zrough_grid_layout(const zfin_settings* s, const kont2d_contour* b, double* origin,
                       std::int32_t* rows, std::int32_t* columns, double* row_spacing,
                       double* column_spacing) {
    double sp = s->frradius;
    if (std::fabs(s->grid_factor) >= 1e-5) sp *= s->grid_factor;
    // Rounding the interval count up can only narrow the spacing: w = 10 with sp = 3 gives 4
    // intervals of 2.5 and 4 + 3 = 7 columns. The 0.1 stops truncation from losing an interval.
    const double w = b->xmax - b->xmin - 0.05, h = b->ymax - b->ymin - 0.05;
    *column_spacing = std::fabs(w) >= 1e-5 ? w / std::ceil(w / sp) : sp;
    *row_spacing = std::fabs(h) >= 1e-5 ? h / std::ceil(h / sp) : sp;
    *columns = static_cast<std::int32_t>(w / *column_spacing + 0.1) + 3;
    *rows = static_cast<std::int32_t>(h / *row_spacing + 0.1) + 3;
    // One spacing before the inset edge, so a ring of points surrounds the box.
    origin[0] = b->xmin + 0.025 - *column_spacing;
    origin[1] = b->ymin + 0.025 - *row_spacing;
    return 1;
}

int zrough_end_at_plunge_point(const link_params*, const model*) { return 0; }

void zrough_free(model*) {}

}  // namespace tarnwick
