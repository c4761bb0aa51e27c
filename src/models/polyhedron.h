// The two polyhedron readers of exchange files. A file describes polyhedra as numbered point
// sets ("Pset" objects holding "P" objects, or "P" methods of coded reals) and faces ("Face"
// objects with "vx" corners, or "V" methods of coded integers) inside the braces of a
// "Polyhedron" object. Reader a turns every face into one facet record, reader b into one or
// two triangles; each polyhedron gives one named list. The face filters are module-wide and
// outlive a read; the coded-number system is set afresh by every read.
#pragma once

#include <cstdint>

#include "models/named_list.h"

namespace tarnwick {

// Results of polyhedron_read_a and polyhedron_read_b.
inline constexpr int polyhedron_read_ok = 0;
inline constexpr int polyhedron_read_no_parser = 1;
inline constexpr int polyhedron_read_failed = 2;

// The set number that stands for no point set, and the one a closed "Pset" scope leaves.
inline constexpr std::int32_t polyhedron_no_set = 30000000;
inline constexpr std::int32_t polyhedron_closed_set = 30000001;
// Corners collected per face; a face of more than four fails the read in any case.
inline constexpr int polyhedron_corners_max = 32;
// The room made for a polyhedron's declared face count when the file size is unknown.
inline constexpr std::int32_t polyhedron_room_unknown_size = 65536;

// Asked before a face is stored with its corner count and coordinates as read; 0 drops it.
using polyhedron_face_filter = int (*)(int count, const double* x, const double* y,
                                       const double* z);

// Reads the file into a chain of facet lists (reader a) or triangle lists (reader b), one per
// polyhedron, the last polyhedron of the file first. 0 on success; 1 when the dispatcher
// cannot be made; 2 when the file cannot be opened or its header is refused, a face refers to
// a point that was not defined, a face has more than four corners, or memory runs out. The
// lists made so far are handed out in every case (*chain null when there are none).
int polyhedron_read_a(const char* path, named_list** chain);
int polyhedron_read_b(const char* path, named_list** chain);

// The face filter of reader a.
void polyhedron_face_filter_set_a(polyhedron_face_filter filter);
void polyhedron_face_filter_clear_a();
// The face filter of reader b, which the model loader also applies to other triangle files.
void polyhedron_face_filter_set(polyhedron_face_filter filter);
void polyhedron_face_filter_clear();
[[nodiscard]] polyhedron_face_filter polyhedron_face_filter_get();

// 1 when the text after the name's last '.' is exactly "kvx" in any case; 0 otherwise.
[[nodiscard]] int model_file_is_kvx(const char* name);

}  // namespace tarnwick
