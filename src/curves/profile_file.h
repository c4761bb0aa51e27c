// Profile files and the fit of a profile into a boundary. A profile file holds one or several
// profiles, each a run of profile point lines ended by "**END"; files of several profiles are
// read one profile at a time through the work file "tmp.prf" in the current directory, which is
// overwritten per profile and left in place. With a boundary, each profile is fitted: the range
// of parallel offsets over which the offset profile still meets the boundary becomes its
// offset_start .. offset_end, which the machining code then sweeps.
#pragma once

#include <cstdio>

#include "geom/types.h"

namespace tarnwick {

struct profile_curve;
struct boundary_rec;

// Fitting work record: the curve's segments and the current offset.
struct pcurve_fit_work {
    seg2* segments;  // owned
    int count;
    double offset;
};

// Bisection interval of the fit and its mode: the lower end meets the boundary
// (pcurve_bisect_first) or the upper end does not (pcurve_bisect_last).
struct pcurve_interval {
    double lo;
    double hi;
    int mode;
};

inline constexpr const char* pcurve_split_name = "tmp.prf";
// Points closer than this (in x and in y) to a boundary corner match it.
inline constexpr double pcurve_match_tol = 0.00001;
// A tolerance below this leaves both offsets 0.
inline constexpr double pcurve_fit_min_tol = 0.00001;
// The extent searched on each side: this factor times the largest of the corner distance and
// the box half sides.
inline constexpr double pcurve_fit_extent_factor = 1.5;
inline constexpr int pcurve_bisect_first = 1;
inline constexpr int pcurve_bisect_last = 2;
inline constexpr int pcurve_msg_no_fit = 601;
inline constexpr const char* pcurve_msg_no_fit_text =
    "* Fehler: Profil kann nicht in Boundary eingepasst werden";

// 1 when the curve's points are the boundary's corners in order, -1 in reverse order, else 0.
[[nodiscard]] int pcurve_matches_boundary(const profile_curve* curve, const boundary_rec* boundary);
// 0 with the offset range, or -1. Writes side for a curve that matches the boundary.
int pcurve_fit(profile_curve* curve, const boundary_rec* boundary, double tolerance, double* out_first,
               double* out_last);
[[nodiscard]] int pcurve_inside_boundary(const pcurve_fit_work* work, const boundary_rec* boundary, double offset);
// Narrows the interval to below the tolerance; returns its mode.
int pcurve_bisect_offset(const pcurve_fit_work* work, const boundary_rec* boundary, pcurve_interval* interval,
                         double tolerance);
int pcurve_fit_center(pcurve_fit_work* work, const boundary_rec* boundary);
int pcurve_fit_extent(const pcurve_fit_work* work, const boundary_rec* boundary, double* out_extent);

// Chain of 'p' curves (the caller frees it with pcurve_free_list), or null.
[[nodiscard]] profile_curve* pcurve_read_file(const char* path, const boundary_rec* boundary, double tolerance,
                                              int reverse, int side);
// Number of "**END" lines; -1 for an empty path or a file that cannot be opened.
[[nodiscard]] int pcurve_count_ends(const char* path);
// Copies the next profile of the stream into out_path: 1, or -1 when the output cannot be made.
int pcurve_split_file(const char* out_path, std::FILE* stream);

}  // namespace tarnwick
