// The building blocks of the line/arc fitting of 2D segment chains: the fitted element list
// with its append and reset, cutting over-long segments, recognising a closed circle at the
// end of a chain with its centroid fit, halving a long arc, and growing one line or one arc
// from a position of the chain. The fitter zmil_fit_lines_arcs (curves/zmil_lines_arcs.h)
// combines them; the line/arc output of tool paths and the level contour writers use it.
#pragma once

#include <cstdint>

#include "geom/geom2d.h"
#include "geom/kont2d.h"
#include "geom/types.h"

namespace tarnwick {

inline constexpr std::int16_t zmil_kind_line = 1;
inline constexpr std::int16_t zmil_kind_arc = 2;

struct zmil_element {
    std::int16_t kind;  // 1 line, 2 arc
    pt2 start;
    pt2 end;
    pt2 centre;              // arcs
    double radius;           // arcs
    std::int32_t direction;  // arcs: 1 counter-clockwise, -1 clockwise
};

struct zmil_elements {
    std::int32_t count;
    std::int32_t capacity;           // at least 3
    double xmin, ymin, xmax, ymax;   // 1e10, 1e10, -1e10, -1e10 while empty
    zmil_element* elements;
};

inline constexpr double zmil_box_empty = 1e10;
// Source text of the fitting's error reports.
inline constexpr const char* zmil_source = "Kvzfin5\\Zmilkvx";
// A chain end closer than this (squared) to a segment start closes a loop.
inline constexpr double zmil_close_sq = 1e-6;
// A closed loop needs this many segments to be a circle candidate.
inline constexpr int zmil_circle_min_segments = 10;
// Area radius over perimeter radius must lie this close to 1 for a circle.
inline constexpr double zmil_roundness_tol = 0.001;
// Arcs turning this far or more are halved, and single arc fits stop before it (3 pi / 4).
inline constexpr double zmil_sweep_max = 2.356194490192345;
// Turn at a junction (from straight) up to which a line may grow, in radians.
inline constexpr double zmil_line_turn_max = 0.5;
// Arc fits: chord tolerances below this are none; the arc length may differ from the chain's
// by this fraction; the longest covered segment at most this many times the shortest; radii
// above zmil_radius_max are refused, zmil_radius_none marks "no arc accepted".
inline constexpr double zmil_arc_tol_min = 1e-5;
inline constexpr double zmil_arc_length_tol = 0.05;
inline constexpr double zmil_arc_segment_ratio = 3.0;
inline constexpr double zmil_radius_max = 1000.0;
inline constexpr double zmil_radius_none = 1001.0;
// zmil_subdivide cuts a chain into at most this many pieces (a bound on the work that
// extreme coordinates could ask for).
inline constexpr std::int32_t zmil_pieces_max = 1 << 22;

// Copies the element behind the last one: its index, or -1 for a null list, a list without
// array or a failed growth (the list is then left as it was). A full list grows to
// trunc(capacity x 1.5). The box widens to the element's exact box.
int zmil_elements_append(zmil_elements* list, const zmil_element& element);
// Count 0 and the empty box; 1 (also for null).
int zmil_elements_reset(zmil_elements* list);

// A copy of the chain in which every segment longer than the fitting step is cut from its
// start into pieces of that length and the rest; null when memory runs out. A piece that
// cannot be appended is reported (-1) and the partial copy returned.
[[nodiscard]] kont2d_contour* zmil_subdivide(const seg2* segments, int count);

// Whether the chain [first, count) ends in a closed, nearly circular loop of at least 10
// segments that one circle fits within the tolerance: 1 with the loop's first segment in
// *loop_start, the circle's arc and the lead-in and lead-out lines; else 0. *loop_start is
// -1 when no segment start closes the chain.
int zmil_find_circle(const seg2* segments, int first, int* loop_start, int count, double tolerance,
                     zmil_element* arc, zmil_element* lead_in, zmil_element* lead_out);
// Centre (area centroid of the loop of segment starts) and mean radius into the arc; 1 when
// every inner start point lies within the tolerance of the radius.
int zmil_circle_fit_centroid(const seg2* segments, int count, double tolerance, zmil_element* arc);
// An arc turning less than 3 pi / 4 stays whole (1, out[0]); a longer one is split at the
// middle of its sweep into out[0] and out[1] (2).
int zmil_circle_arcs(const zmil_element& arc, zmil_element (&out)[2]);
// The number of segments from start that one line covers (at least 1) with the line, or -1
// when a line equation cannot be formed.
int zmil_fit_line(const seg2* segments, int start, int count, double tolerance, zmil_element* line);
// The number of segments from start that one arc covers with the arc, 0 when none.
int zmil_fit_arc(const seg2* segments, int start, int count, double tolerance, zmil_element* arc);

// The element as an arc record of the 2D primitives.
[[nodiscard]] arc2 zmil_as_arc2(const zmil_element& e);

}  // namespace tarnwick
