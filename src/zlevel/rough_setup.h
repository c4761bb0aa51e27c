// stand-in
#pragma once

#include <cstdint>

#include "cycle/base/zfin_settings.h"
#include "geom/kont2d.h"
#include "geom/link_params.h"
#include "geom/model.h"

namespace tarnwick {

// Setup calls for roughing, of which only the grid layout computes a result from its arguments.
void zrough_set_model(const model* m);
int zrough_load_model(model* m, const char* file, const kont2d_contour* boundary, double margin);
// Origin receives two doubles, x then y; the counts and spacings are written through their
// pointers, none of which may be null.
int zrough_grid_layout(const zfin_settings* s, const kont2d_contour* boundary, double* origin,
                       std::int32_t* rows, std::int32_t* columns, double* row_spacing,
                       double* column_spacing);
int zrough_end_at_plunge_point(const link_params* lp, const model* m);
void zrough_free(model* m);

}  // namespace tarnwick
