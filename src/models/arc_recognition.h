// The arc and line recognition filter of KVX contour files: every closed run of lines that
// one circle fits within the chordal tolerance becomes two half-circle arcs, zero-length lines
// and move elements are dropped, and the points are written again with the current number of
// decimals. The pocket sub-run filters its contour work file with it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "curves/arcpts.h"

namespace tarnwick {

// Closed runs need this many points, first and last within arc_closed_tol in x and y.
inline constexpr int arc_closed_points_min = 5;
inline constexpr double arc_closed_tol = 1e-5;
// A line whose ends agree within this in x, y and z is dropped.
inline constexpr double arc_line_zero_tol = 1e-7;
// The point array grows by this many points.
inline constexpr std::int32_t arc_points_grow = 2048;
// A "precision" value below this is neither applied nor written.
inline constexpr int arc_precision_min = 3;
// Longest text of a coordinate kept as the current point.
inline constexpr std::size_t arc_coord_text_max = 39;

struct arc_filter_context {
    std::FILE* output = nullptr;
    std::int32_t in_contour = 0;
    std::int32_t first_pending = 0;
    std::int32_t contours = 0;
    std::int32_t depth = 0;
    std::array<std::array<char, arc_coord_text_max + 1>, 3> current_text{};
    double current[3] = {0, 0, 0};
    arcpts* points = nullptr;  // owned, freed with sys_free
    std::int32_t count = 0;
    std::int32_t capacity = 0;
};

// Filters the input into the output with the chordal tolerance: 1 when at least one closed run
// was replaced by a circle, else 0.
int arc_line_recognition(const char* output_path, const char* input_path, double tolerance);
// Runs the filter with the tolerance already set; nothing happens when the output cannot be
// opened. An input that cannot be read leaves the output with only the header.
void arc_recognition_run(const char* output_path, const char* input_path);
void arc_recognition_write_header(std::FILE* stream);
// Appends a plain point: the new count, or -1 (reported to the error log) when memory runs out.
int arc_points_add(double x, double y, double z, arc_filter_context* context);
// Writes the collected points as elements and empties the array; the result flag.
int arc_recognition_flush_contour(arc_filter_context* context);

}  // namespace tarnwick
