// The model subsystem's part of a run's start.
#pragma once

namespace tarnwick {

// Puts the module-wide state of this folder back to its load values: the model scale factors
// (ScaleXYZ), the model loader's classification switch and its facet boxes, the polyhedron face
// filters, the held triangulated boundary, the boundary nesting and plunge-output switches,
// the exchange contours' frame, the binary triangle files (closed) with their box tracking, and
// the Z-boundary library's transformation and switches. The boundary binding of the exchange
// format reader is wiring, not run state, and stays.
void models_run_start();

}  // namespace tarnwick
