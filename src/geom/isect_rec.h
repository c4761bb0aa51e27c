// The crossing record of 2D chains: a crossing point, its parameter on the first segment, the
// two segments (1-based, the second after the first in the chain), a state used by the offset's
// marking and walk, and a reserved word.
#pragma once

#include <cstdint>

namespace tarnwick {

struct isect_rec {
    double x;
    double y;
    double t;
    std::int32_t first;
    std::int32_t second;
    std::int32_t state;
    std::int32_t reserved;
};
static_assert(sizeof(isect_rec) == 40);

}  // namespace tarnwick
