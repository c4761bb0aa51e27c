// The rest contour dump: contours a reference tool leaves, recorded into a layer or a text
// file of G-code-like lines ("G191 R..", "G41 X.. Y..", "G1", "G2"/"G3" with I J, "G40"),
// and read back for a later rest run.
#pragma once

#include "pocket/kernel/layer.h"

namespace tarnwick {

inline constexpr int rest_dump_line_max = 127;

// Starts a dump with the tool radius: 0 when not generating, 1 (a layer name: nothing
// written), -1 with error 3250 when the file cannot be created.
int contour_dump_radius(double radius);
// Records one contour: 0 when not generating or (file) without elements, 1, -1 when the file
// cannot be opened for appending.
int contour_dump_gcode(const pocket_element* e, const layer_entry* header);
// Reads a dump into the layer (null: contours dropped) and the radius line into *radius:
// 0 when not evaluating (or no radius line), 1 for "G191", 2 for "G192"; -1 with error 3251
// (cannot open) or 3252 (value missing, contour refused), or 3029 for a contour longer than
// the work array.
int contour_load_gcode(const char* layer, double* radius);
// Reads the dump into layer SPAN (which must be open) and its radius for a rest run without a
// reference tool: 1, or 0 when the dump cannot be read (contour_load_gcode reported why).
int rest_dump_load_span(double* radius);
// The number after the first occurrence of the letter, which must be followed by a digit,
// '-' or a blank; the letter's position, or -1.
int text_field_value(char letter, const char* line, double* out);

}  // namespace tarnwick
