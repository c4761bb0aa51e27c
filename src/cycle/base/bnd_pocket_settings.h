// The keyword record that the Z-level boundary pocketing fills before it has a boundary
// pocketed as profile curves: the work directory, the curve order, the finishing trim, the
// fillets and infeed smoothing, and the tool. The level boundary pocket (zlevel/rough/zbpocket.*)
// fills it before each pocket profile; it lives here because the pocket cycle reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarnwick {

inline constexpr std::size_t bnd_pocket_text_size = 257;

struct bnd_pocket_settings {
    std::array<char, bnd_pocket_text_size> tmp_dir{'.', '\0'};  // *TMP_DIR
    std::int16_t prof_sort = 0;                                 // *PROF_SORT
    std::int16_t pock_finonly = 0;                              // *POCK_FINONLY
    double fillet_radius = 0.0;                                 // *FILLET_RADIUS
    double infeed_radius = 0.0;                                 // *INFEED_RADIUS
    std::int16_t fillet_corners = 0;                            // *FILLET_CORNERS
    double flat_connect_factor = 0.0;                           // *FLAT_CONNECT_FACTOR
    std::int16_t pocket_reduce = 1;                             // *POCKET_REDUCE
    std::int16_t edge_movement = 0;                             // *EDGE_MOVEMENT
    double frradius = 4.0;                                      // *FRRADIUS
    double step_min = 0.01;                                     // *STEP_MIN
};

extern bnd_pocket_settings boundary_pocket_settings;

}  // namespace tarnwick
