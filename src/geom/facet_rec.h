// The facet record of kind-4 models: a flag word and four corners, a triangle repeating its
// third corner as the fourth. The polyhedron facet lists and the binary triangle files hold
// the same record (98 bytes on file: the flags, then the twelve doubles); the facet contact
// engine reads it as the triangles (1, 2, 3) and (1, 3, 4).
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

// Flags: bits 0 to 2 the surface group (7 none), bit 3 the first record of a face. In files
// the record takes 98 bytes, read and written field by field; in memory the corners are
// aligned.
struct facet_rec {
    std::uint16_t flags;
    vec3 corner[4];
};

// Size of one record in a binary triangle file.
inline constexpr std::int32_t facet_file_size = 98;
inline constexpr std::uint16_t facet_group_mask = 7;
inline constexpr std::uint16_t facet_group_none = 7;
inline constexpr std::uint16_t facet_face_start = 8;

}  // namespace tarnwick
