// The facet filter of the model preparation: with *MESH_OPTI only the faces near the work
// boundaries are turned into triangles.
#pragma once

namespace tarnwick {

// The filter window from the boundary file *BOUNDARY: 1 when a boundary was read, 0 when not
// (the window then covers the whole plane).
int rest_mesh_window_set();
// 1 keeps the face (vertex count n, coordinates as read from the file), 0 skips it.
int rest_mesh_face_filter(int n, const double* x, const double* y, const double* z);

}  // namespace tarnwick
