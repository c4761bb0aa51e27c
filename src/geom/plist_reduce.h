// Point list reduction: marks as deleted (point type 3) every point whose removal keeps the
// path within a tolerance of the unreduced path, limited by a maximum chord, and removes the
// deleted points on request. The path linking, rest, pencil and Z-level code call plist_reduce
// with a (maximum chord, tolerance) pair and then skip deleted points or call
// plist_remove_deleted. The method switch, the first-pass switch and the random-keep switch are
// module-wide and live from load to unload; only the random-keep switch is set in the module
// (by the guide-curve contact paths), so the two-pass method is the one that runs.
#pragma once

#include "geom/plist.h"

namespace tarnwick {

// First pass of the two-pass method: only points on the line of their neighbours go, that is
// within this share of the caller's tolerance (1e-6 at a tolerance of 0.01). A fixed length
// would be a wide band in a model drawn in metres and nothing in one drawn in micrometres.
inline constexpr double reduce_first_pass_rel = 1e-4;
// Chord limit of the first pass when the first-pass switch is on.
inline constexpr double reduce_wide_chord = 100000.0;
// Chords and offsets shorter than this share of the caller's tolerance count as zero (1e-5 at
// a tolerance of 0.01).
inline constexpr double reduce_zero_rel = 1e-3;
// The zero length of the windowed and shortest-segment methods' plist_chord_deviation, which
// takes no tolerance; no operation of the module selects those methods.
inline constexpr double reduce_zero_len = 0.00001;
// A chord counts as longer than the limit only beyond the limit times (1 + this share): points
// stepped along a line at a spacing that divides the limit give chords of the limit itself,
// which the rounding of the model's unit would otherwise put on either side of it.
inline constexpr double reduce_chord_share = 1e-9;
// A point seen from the chord's start more than 60 degrees off the chord blocks a deletion.
inline constexpr double reduce_side_cos = 0.5;
// plist_chord_deviation's answer for a blocked chord.
inline constexpr double reduce_blocked_dev = 100000.0;
// The windowed method indexes at most this many segments per block.
inline constexpr int reduce_window_block = 10000;
// With random keep on, a draw divisible by this keeps the point.
inline constexpr int reduce_random_keep_mod = 10;

// Method: 1 windowed, 2 shortest-segment, any other value two-pass collinear (0 at load).
void plist_reduce_mode_set(int mode);
[[nodiscard]] int plist_reduce_mode();
// When not 0, the first pass of the two-pass method uses reduce_wide_chord as its chord limit.
void plist_reduce_first_pass_wide_set(int on);
// When not 0, the collinear pass keeps a point it would delete whenever rand() is divisible
// by reduce_random_keep_mod (one draw per tested point).
void plist_reduce_random_keep_set(int on);
[[nodiscard]] int plist_reduce_random_keep();

// Two-pass method: the count, or 0 for fewer than two points (windowed: count - 1; shortest:
// the count). The points stay in the list, marked.
int plist_reduce(point_list* list, double max_chord, double tolerance);
// One collinear pass at the tolerance, with chords shorter than plist_reduce_zero(tolerance)
// counting as zero.
void plist_reduce_collinear(point_list* list, double max_chord, double tolerance);
// The first pass's tolerance and the zero length of a reduction at this tolerance (both 0 for
// a tolerance of 0 or below: then only points exactly on the line, and coincident ends).
[[nodiscard]] double plist_reduce_first_pass_tol(double tolerance);
[[nodiscard]] double plist_reduce_zero(double tolerance);
// Whether a chord of this length exceeds the limit (see reduce_chord_share).
[[nodiscard]] bool plist_chord_too_long(double length, double max_chord);
void plist_reduce_window(point_list* list, double max_chord, double tolerance, int first, int last);
int plist_reduce_shortest(point_list* list, double max_chord, double tolerance);
// 1 with the shortest segment between a point of type other than 2, 3 and 10 and the next such
// point (pairs of two frozen points skipped); 0 when there is none.
int plist_shortest_segment(const point_list* list, double* length, int* first, int* second);
// 1 with the first point after index whose type is not 2, 3 or 10; else 0.
int plist_next_live(int index, const point_list* list, int* next);
// Largest distance of the points strictly between a and b from the chord a-b; 0 for a chord
// shorter than reduce_zero_len; reduce_blocked_dev when a point lies sideways.
[[nodiscard]] double plist_chord_deviation(int a, const point_list* list, int b);
void plist_undelete(point_list* list);
void plist_remove_deleted(point_list* list);
// Drops the type-3 points, keeping order, data and capacity; unchanged without memory.
void plist_compact(point_list* list);

}  // namespace tarnwick
