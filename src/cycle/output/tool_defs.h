// The cycle's tool definition: at every job begin the cutter's name, type and dimensions go out
// as named values, its contours (tool, extrusion, holder, head, read from a tool exchange
// file) as exchange-format text lines, and the tool number, reference and coolant as cycle
// arguments. The definition is built from the parameter list (parameter-file input) or from
// the keyword list (keyword-file input). The record lives in the cycle from job begin to job
// end. Also reads the tool reference offset that the NC output adds to every point.
#pragma once

#include <cstdint>
#include <cstdio>

#include "cycle/base/cycle_class.h"
#include "cycle/base/param_list.h"

namespace tarnwick {

// Kinds of a tool contour element.
inline constexpr std::int32_t tool_elem_start = 0;
inline constexpr std::int32_t tool_elem_line = 1;
inline constexpr std::int32_t tool_elem_arc_cw = 2;
inline constexpr std::int32_t tool_elem_arc_ccw = 3;

struct tool_contour_elem {
    std::int32_t kind;
    double x, y;    // end point
    double cx, cy;  // centre of an arc, 0 for other kinds
};

// A contour array: made with room for 32 elements by its start element, grown by 32.
inline constexpr std::int32_t tool_contour_grow = 32;
struct tool_contour {
    std::int32_t count;
    std::int32_t capacity;
    tool_contour_elem* items;
};

// Allocated zero-filled by tool_defs_output and released with tool_defs_free and sys_free.
struct tool_defs {
    tool_contour tool;
    tool_contour extrusion;
    tool_contour holder;
    tool_contour head;
};

// Limits of the texts of the tool line.
inline constexpr std::size_t tool_comment_max = 230;
inline constexpr std::size_t tool_comment_escaped_max = 246;
// Longest tool reference name that tool_reference_read looks up.
inline constexpr std::size_t tool_reference_name_max = 1023;
// Error records of tool_reference_read.
inline constexpr int tool_msg_reference_missing = 770;
inline constexpr int tool_msg_reference_set = 771;

// Makes a new, empty tool definition record for the cycle (an earlier one is released); with
// the cycle's tool-definition switch at 1 and a stream, sends the definition from the keyword
// list (keyword-file input) or the parameter list.
void tool_defs_output(std::FILE* stream, cycle_class* cycle);
void tool_defs_from_pcf(cycle_class* cycle);
void tool_defs_from_cfg(cycle_class* cycle);
// Empties the four arrays (keeping their memory) and fills them from the tool exchange file;
// a null path or a file that cannot be opened leaves them empty.
void tool_defs_read_kvx(const char* path, tool_defs* defs);
// Appends an element: a start element only to an empty array, lines and arcs only after a
// start element; an element that finds no memory is dropped. 1 when appended, else 0.
int tool_contour_add(tool_contour* contour, std::int32_t kind, double x, double y, double cx,
                     double cy);
// Sends the contour's text lines with tool_text_line, each line beginning with the prefix;
// nothing for fewer than two elements.
void tool_contour_write(cycle_class* cycle, const char* prefix, const tool_contour* contour);
// Frees the arrays the record holds and sets all counts, capacities and pointers to 0; the
// caller frees the record. Accepts null.
void tool_defs_free(tool_defs* defs);
// Reads *TOOL_REFERENCE from the cycle's keyword list and its *TREF_ entry: the entry's number
// becomes the Z offset of the NC output (error record 771) and the result is 1; a missing
// entry gives the error record 770 and 0.
int tool_reference_read(cycle_class* cycle);
// A new copy (free with sys_free) of the value of the last entry whose key equals the key
// exactly, and its flag; null when there is none.
[[nodiscard]] char* cfg_list_get(const param_list* list, const char* key,
                                 std::uint16_t* flag = nullptr);

}  // namespace tarnwick
