// Arc recognition in point sequences: finds runs of points that lie on one circular arc
// within a tolerance and marks them in an array of flagged point records (arcpts), drops the
// points of straight runs that lie within the tolerance of a chord (through the NC output
// layer's point-run filter), and hands the result out element by element as lines and arcs.
// All distances are measured in XY; z is carried along. The 2D pocketing uses the whole chain;
// the exchange-format arc filter tests single arcs with arcpts_arc_within_tolerance.
#pragma once

#include "curves/arcpts.h"
#include "cycle/base/owner.h"
#include "geom/types.h"

namespace tarnwick {

inline constexpr double arcpts_least_radius_initial = 0.01;
inline constexpr double arcpts_greatest_radius_initial = 999999.99;
inline constexpr double arcpts_least_radius_floor = 1e-6;
// Failure values of the arc tests, above any tolerance.
inline constexpr double arcpts_fail_spread = 6.6e6;
inline constexpr double arcpts_fail_shape = 7.7e7;
inline constexpr double arcpts_fail_radius = 8.8e8;
inline constexpr double arcpts_fail_sagitta = 9.9e30;
// Centre searches: first step length, step limit, smallest step, triangle shrink factor.
inline constexpr double arcpts_search_step = 10.0;
inline constexpr int arcpts_search_steps_max = 750;
inline constexpr double arcpts_search_step_min = 1e-6;
inline constexpr double arcpts_search_shrink = 0.8;
inline constexpr double arcpts_search_sin60 = 0.8660254;
// Shape checks: consecutive segments turn at most 30 degrees (cosine), the free-centre check
// allows this many tolerances of sagitta, the turn factor, the cross limit and the longest
// arc in radii.
inline constexpr double arcpts_turn_cos_min = 0.866;
inline constexpr double arcpts_free_sagitta_factor = 10.0;
inline constexpr double arcpts_turn_factor = 0.2;
inline constexpr double arcpts_cross_max = 0.1;
inline constexpr double arcpts_length_radii_max = 3.2;

inline constexpr int arcpts_kind_line = 1;
inline constexpr int arcpts_kind_arc_cw = 2;
inline constexpr int arcpts_kind_arc_ccw = 3;

// count records plus one spare, all zero except state 'g', arc start and end 'n' in the
// count records; null when memory runs out or count is negative.
[[nodiscard]] arcpts* arcpts_new(int count);
[[nodiscard]] arcpts* arcpts_from_points2d(const pt2* points, int count);
// Copies count records; the position behind the last one copied, null when count <= 0.
arcpts* arcpts_copy(arcpts* destination, const arcpts* source, int count);
void arcpts_free(arcpts* points);
using arcpts_owner = owner<arcpts, arcpts_free>;
// The first point and 0; -1 when count <= 0.
int arcpts_first(const arcpts* points, int count, double* x, double* y, double* z);
// The element that starts at the index: the index of its end point with the kind (1 line,
// 2 clockwise arc, 3 counter-clockwise arc), the end point and for arcs the centre; -1 with
// kind -1 when no element starts there.
int arcpts_next_element(int index, const arcpts* points, int count, int* kind, double* x, double* y,
                        double* z, double* cx, double* cy);
// The arc pass, then the line pass; 1 when either changed the array.
int arcpts_fit_pass(arcpts* points, int count, double tolerance, double least_radius,
                    double greatest_radius, double longest_chord);
// 1 when one arc with a free centre fits the points first .. last, with centre and radius.
int arcpts_arc_within_tolerance(double tolerance, const arcpts* points, int first, int last, double* cx,
                                double* cy, double* radius);

// The steps of the passes.
int arcpts_arc_pass(arcpts* points, int count, double tolerance, double least_radius,
                    double greatest_radius);
int arcpts_line_pass(arcpts* points, int count, double tolerance, double longest_chord);
void arcpts_radius_bounds_set(double least, double greatest);
void arcpts_radius_bounds(double* least, double* greatest);
[[nodiscard]] char arcpts_arc_direction(pt2 centre, const arcpts* points, int first, int last);
// Half the range of the distances from the centre; their mid value goes to radius.
double arcpts_radial_spread(pt2 centre, const arcpts* points, int first, int last, double* radius);
double arcpts_centre_search_bisector(const arcpts* points, int first, int last, double tolerance,
                                     pt2* centre, double* radius);
double arcpts_centre_search_free(const arcpts* points, int first, int last, double tolerance,
                                 pt2* centre, double* radius);
int arcpts_arc_shape_ok(double radius, double tolerance, int free_centre, const arcpts* points, int first,
                        int last);
[[nodiscard]] double arcpts_max_sagitta(double radius, const arcpts* points, int first, int last);
int arcpts_arc_between(double tolerance, const arcpts* points, int first, int last, pt2* centre,
                       double* radius);

// Point-run filter: chords and segments shorter than this have no direction.
inline constexpr double nc_chord_min = 0.0000001;
inline constexpr double nc_run_turn_sine = 0.1;
inline constexpr double nc_deviation_no_chord = 9.9e30;
inline constexpr double nc_deviation_turn = 8.8e30;
// The next run of more than two ordinary points at or after start, skipping arcs; its length
// goes to run_length. -1 when there is none (or count < 1).
int nc_find_corner_run(const arcpts* points, int count, int start, int* run_length);
// XY chord length from point i to point j; deviation gets the largest distance of the points
// between from the chord, 9.9e30 for a chord of no length, 8.8e30 when a segment turns away.
double nc_chord_deviation(const arcpts* points, int i, int j, double* deviation);
// Marks the inner points of straight runs with 'u'; 0 when any point was marked, else 1.
int nc_filter_points(double tolerance, double longest_chord, arcpts* points, int count,
                     double* largest_deviation);

}  // namespace tarnwick
