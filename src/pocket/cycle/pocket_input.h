// The pocket's input geometry reader: the contours of an exchange-format (KVX) file become
// layer entries of INPUT (the pocket's geometry source) or CLAMPS (the clamps file), each with
// its side, allowance, top and bottom z and its stock, pocket, clip and reverse marks.
#pragma once

#include <cstdint>

#include "cycle/base/cycle_class.h"
#include "pocket/kernel/elem.h"

namespace tarnwick {

// Which file pocket_read_geometry reads.
inline constexpr int pocket_read_input = 0;
inline constexpr int pocket_read_clamps = 1;

// Error number of a contour with more elements than the work array holds.
inline constexpr int pocket_error_input_too_long = 3029;

// Reads the geometry source file (which 0, into INPUT, which it opens) or the clamps file
// (which 1, into CLAMPS, opened by the caller). 1 when the file was read, also when it held no
// contour; 0 after an error record ("5" no file name, "6,(path)" not opened, "4" no symbol
// table, "103" INPUT not opened or the allowance table full, message 1500 for a contour
// longer than the work array).
int pocket_read_geometry(cycle_class* cycle, int which);

// The z offset of the tool reference: with "toolReference" "center", half the diameter of a
// ball mill or the corner radius of a radius mill; 0 otherwise.
[[nodiscard]] double pocket_tool_reference_offset_z(const cycle_class* cycle);

// Merges each line into the line before it when both carry the same tag and run on in the
// same direction (tangents equal within 1e-7); returns the new count.
int contour_merge_lines(pocket_element* elems, int count);

// Copies the element into the work array at the index.
void elem_store(pocket_element* work, int index, const pocket_element& element);

}  // namespace tarnwick
