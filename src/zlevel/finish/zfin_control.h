// The Z-level control: set-up of a run from the Z-level settings, the machining area (boundary
// contours and their rectangle), the model preparation, the loop over the boundary contours
// (level loop and path generation) and the end of the run with its job end and timing lines.
#pragma once

#include "cycle/base/zfin_settings.h"
#include "geom/kont2d.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "zlevel/finish/zfin_run.h"

namespace tarnwick {

// 0 on success or a negative code; -1 with message 2001 when memory runs out for a work array
// (nothing is thrown).
int zfin_control(link_params* lp, model* m);
// 1 with the least and greatest vertex z of the triangle model in the file, or -1.
int zfin_model_file_z_range(const char* path, double* zmin, double* zmax);
// Offsets each contour of the chain in place where the offset yields a contour; 1.
int zfin_offset_contours(kont2d_contour** contours, double distance);
// Set-up steps that change the settings and the range (allowance, step mode, range, step,
// *ZUSTELL_ART 2 top). Returns the *COLL_TOLERANCE to restore at the end of the run.
double zfin_prepare_range(zfin_settings* s);

}  // namespace tarnwick
