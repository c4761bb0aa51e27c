// Profile curves: 2D guide curves in the XY plane parametrised by arc length, with an
// optional height per point. The machining code creates a curve, puts it into its first
// position (pcurve_load) and moves it step by step (pcurve_offset), evaluating points and
// directions along it. How a curve moves depends on its kind: a polyline is offset parallel
// to itself (through the segment-chain offset), a line across a box is shifted, a line normal
// to a spline slides along the spline, and the sync-point kinds rebuild themselves. Also the
// reader of profile point lines ("X.. Y.. Z.." up to "**END").
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/types.h"

namespace tarnwick {

struct point_list;
struct link_macro;
struct boundary_rec;
struct counted_buffer;

inline constexpr int pcurve_name_size = 260;

struct profile_curve {
    double start;         // parameter of the first point; 0 for every curve made here
    double end;           // parameter of the last point
    double offset_start;  // first offset of the sweep
    double offset_end;    // last offset of the sweep
    std::int32_t count;   // number of points
    char name[pcurve_name_size];  // file the points came from, or ""
    double box[4];
    pt2* points;
    double* lengths;  // cumulative 2D length per point; always owned
    double* heights;  // third value per point, or null; always owned
    std::int32_t owns_points;
    char kind;  // 'p', 'e', 'x', 'y', 'n', 'f', 'r'
    std::int16_t side;
    std::int16_t reverse;
    void* kind_data;
    profile_curve* next;
};

// Box and interval pairs of the sampler, four and two doubles each.
struct pcurve_box {
    double xmin, ymin, xmax, ymax;
};

// Points, parameters and targets closer than this coincide.
inline constexpr double pcurve_tol = 0.00001;
// Polyline offsets: room for the result is this many times the point count, or the smaller
// factor when the larger one would exceed pcurve_offset_room_limit.
inline constexpr int pcurve_offset_room_factor = 20;
inline constexpr int pcurve_offset_room_factor_large = 3;
inline constexpr int pcurve_offset_room_limit = 10000;
// Resampling keeps chords up to this length.
inline constexpr double pcurve_resample_chord = 10.0;
// Point lines are read in pieces of this many characters.
inline constexpr int pcurve_line_piece = 128;

inline constexpr int pcurve_msg_wrong_kind = 600;
inline constexpr int pcurve_msg_class = 9;

// A curve over the caller's points (not owned); null for a count below 1 or no memory. Kind
// 'n' also gets a zeroed normal_line_data as kind data (param 0, no midline yet); the midline
// put into it is freed with the line, together with the midline's spline.
[[nodiscard]] profile_curve* pcurve_new(pt2* points, int count, char kind);
[[nodiscard]] profile_curve* pcurve_from_points(const vec3* a, const vec3* b);
[[nodiscard]] profile_curve* pcurve_from_plist(const point_list* list);
// Null also for a macro whose type is neither approach nor retract.
[[nodiscard]] profile_curve* pcurve_from_curve(const link_macro* macro);
[[nodiscard]] profile_curve* pcurve_new_xy(char kind, const boundary_rec* boundary, int reverse, int side);
[[nodiscard]] profile_curve* pcurve_new_at_angle(double angle, const boundary_rec* boundary, int reverse,
                                                 int side);
void pcurve_free_list(profile_curve* curve);
using pcurve_owner = owner<profile_curve, pcurve_free_list>;

// Index of the segment's first point, or -1; the height only when the curve has heights.
int pcurve_eval(const profile_curve* curve, double t, pt2* out_point, double* out_height);
// pcurve_eval with the caller's parameter tolerance in place of pcurve_tol: a parameter up to
// tol beyond an end is still on the curve, and one within tol of a point is that point. A
// caller that steps along the curve in lengths of its own scale (a trace stepping in fractions
// of its tool) passes the tolerance it steps with, so that the two agree at every unit scale.
int pcurve_eval_within(const profile_curve* curve, double t, double tol, pt2* out_point,
                       double* out_height);
// As pcurve_eval with the height as z; -1 without heights.
int pcurve_eval3(const profile_curve* curve, double t, vec3* out);
int pcurve_direction_at(const profile_curve* curve, double t, pt2* out);
[[nodiscard]] double pcurve_length3(const profile_curve* curve);
// Boxes covering successive pieces of the curve; free with counted_buffer_free. Null on failure.
[[nodiscard]] counted_buffer* pcurve_sample(const profile_curve* curve, double margin,
                                            const boundary_rec* boundary, double step);

void pcurve_reverse(profile_curve* curve);
// Segments (point i, point i + 1) in a new array with room for max(min_room, count); the
// caller frees it with sys_free. Null when memory runs out.
[[nodiscard]] seg2* pcurve_to_segments(const profile_curve* curve, int min_room, int* out_n);
// 1, or -1 (no memory: the curve is then left without points).
int pcurve_set_segments(profile_curve* curve, const seg2* segments, int n);
int pcurve_offset_poly(profile_curve* curve, double d);
int pcurve_resample(profile_curve* curve, double tolerance);
int pcurve_offset(profile_curve* curve, double d);
int pcurve_load(profile_curve* curve);
// Recomputes lengths (lengths[0] = start) and end from the points; 1, or -1 when the lengths
// array cannot be made.
int pcurve_update_lengths(profile_curve* curve);

// Replaces the points by an owned array of count >= 1 points with its lengths array (filled
// here, from 0); the old points (when owned), lengths and heights are freed.
void pcurve_install_points(profile_curve* curve, pt2* points, double* lengths, int count);
// True for a line whose first blank-separated word is exactly "**END".
[[nodiscard]] bool pcurve_end_line(const char* line);
// Number of points read into points (and heights when given), at most room; -1 when the file
// cannot be opened.
int pcurve_read_points(pt2* points, double* heights, const char* path, int room);

}  // namespace tarnwick
