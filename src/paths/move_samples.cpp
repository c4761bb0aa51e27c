#include "paths/move_samples.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

double move_sample_spacing(double rho, double share, double step) { return std::sqrt(8.0 * rho * share * step); }

double move_sample_pieces(double len, double dz, double spacing, double rim_step) {
    double pieces = spacing > 0.0 ? std::ceil(len / spacing) : 1.0;
    if (rim_step > 0.0) pieces = std::max(pieces, std::ceil(std::fabs(dz) / rim_step));
    return pieces;
}

}  // namespace tarnwick
