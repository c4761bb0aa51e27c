// The facet record of kind-4 models: a flag word and four corners, a triangle repeating its
// third corner as the fourth. The polyhedron facet lists and the binary triangle files hold
// the same record (98 bytes on file: the flags, then the twelve doubles); the facet contact
// engine reads it as the triangles (1, 2, 3) and (1, 3, 4).
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

struct facet_rec {
    std::uint16_t flags;  // bits 0 to 2: surface group (7: none)
    vec3 corner[4];
};

// Size of one record in a binary triangle file.
inline constexpr int facet_rec_file_size = 98;

}  // namespace tarnwick
