// The face filter of the polyhedron triangle reader and the exchange-file name test. The model
// loader offers every triangle of STL and binary triangle files to the same filter before it
// stores it; the cycles install it around their model loads. The polyhedron readers themselves
// come with the exchange-format reader.
#pragma once

namespace tarnwick {

// Asked with count 3 and the corner coordinates as read from the file; 0 drops the face.
using face_filter_fn = int (*)(int count, const double* x, const double* y, const double* z);

void polyhedron_face_filter_set(face_filter_fn filter);
void polyhedron_face_filter_clear();
// The installed filter, or null.
[[nodiscard]] face_filter_fn polyhedron_face_filter_get();

// 1 when the text after the name's last '.' is exactly three characters, "kvx" in any case.
[[nodiscard]] int model_file_is_kvx(const char* name);

}  // namespace tarnwick
