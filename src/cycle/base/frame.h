// The cycle's NC and tool frames: 4x4 matrices of doubles stored row by row with the X, Y and
// Z axes in columns 0, 1 and 2, the origin in column 3 and the last row 0 0 0 1. A point p
// maps to (m0 px + m1 py + m2 pz + m3, m4 px + ... + m7, m8 px + ... + m11). The matrix
// helpers of the geometry library keep the translation in the last row instead; these
// operations are the cycle's own. Also the parameter readers that fill the frames.
#pragma once

#include <array>
#include <cstdint>

#include "cycle/base/cycle_class.h"
#include "cycle/base/param_list.h"

namespace tarnwick {

// A frame whose axis block has a determinant of at most this size counts as singular.
inline constexpr double frame_singular_det = 1e-12;
// A vector parameter shorter than this is not normalised and not taken.
inline constexpr double frame_unit_min_length = 1e-8;

// A point of the frame operations: x, y, z, w; results have w = 1.
using point4 = std::array<double, 4>;

void frame_copy(frame16& destination, const frame16& source);
void frame_identity(frame16& frame);
// result may be the point itself.
void frame_transform_point(point4& result, const frame16& frame, const point4& point);
// The cofactor of (row, column): the 3x3 determinant without that row and column, negated
// when row + column is odd.
[[nodiscard]] double frame_minor3(const frame16& frame, int row, int column);
// The inverse by cofactors over the determinant of the axis block; the identity when that
// determinant is at most frame_singular_det in size. result may be the frame itself.
void frame_invert(frame16& result, const frame16& frame);

// For every node named exactly name (only the first when first_only is 1) whose value holds
// three numbers of length above frame_unit_min_length, the results become the unit vector;
// otherwise they stay unchanged.
void param_get_unit_vector(const param_list* list, const char* name, int first_only, double* x,
                           double* y, double* z);
// Adds each missing toolCs_x, toolCs_y, toolCs_z and toolCs_o with the value of the matching
// frameCs_ parameter and the flag param_from_module.
void param_read_frames(cycle_class* cycle);

}  // namespace tarnwick
