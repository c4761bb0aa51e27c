// Exchange-format (KVX) writers for a stock outline and the tool path runs of one level: the
// contour objects (head, fitted elements, clip marks, polylines), the stock boundary writers,
// merging two contour files, and the stock piece and polyline reduction helpers they use.
// No cycle calls them; they stand as facilities over the same objects the level files use.
#pragma once

#include <cstdint>
#include <cstdio>

#include "curves/pkont3d.h"
#include "curves/zmil_fit.h"
#include "geom/boundary_rec.h"
#include "geom/kont2d.h"
#include "geom/tlist.h"
#include "geom/types.h"

namespace tarnwick {

// Result of kvx_merge_contour_file for an empty target name.
inline constexpr int kvx_err_no_target = -29;
// Bytes read per line when merging contour files.
inline constexpr int kvx_merge_line_bytes = 1024;
// A first start point this close to the end point written last is replaced by it.
inline constexpr double kvx_join_snap = 0.01;
// zmil_reduce_polyline drops a segment whose chord is shorter than this, and keeps only
// covered points whose direction from the chord start has |cosine| of at least the second.
inline constexpr double zmil_reduce_min_chord = 1e-5;
inline constexpr double zmil_reduce_min_cos = 0.5;

// "oContour(id[%s]){", "  vstock(true)" for id "stock", the side line (*SEITE 1: left) and
// "  vzconst(%lf)" with an empty line. 1, or 0 for a null file or id.
int kvx_write_contour_head(std::FILE* file, const char* id, double z);
// The head, the elements from start on (the first in full with "[start]"), "}" and an empty
// line. 1; 0 when start is not below the count (nothing written) or for null arguments.
int kvx_write_element_contour(std::FILE* file, const char* id, const zmil_elements* elements,
                              int start, double z);
// The elements inside an open contour, the first in full without "[start]"; a first start
// within kvx_join_snap of the end point written last by this writer becomes that point. 1, or 0.
int kvx_write_elements(std::FILE* file, const zmil_elements* elements, int start);
// Forgets the remembered end point of kvx_write_elements.
void kvx_write_elements_forget();
int kvx_write_contour_end(std::FILE* file);
// The clip marks around a stock piece; whole marks an outline (an empty line before
// "  vclip(false)" too).
int kvx_write_clip_begin(std::FILE* file);
int kvx_write_clip_end(std::FILE* file, bool whole);
// "oContour(id[%s]){", stock line, side line with an empty line, "oL[start]" for the first
// segment, short "oL" for the others, "}". 1, or 0 for null arguments or no segments.
int kvx_write_polyline_contour(std::FILE* file, const char* id, const seg2* segments, int count);

// Each boundary of the chain, then its copied islands (recursively), as "stock" polylines in
// "%lf". 1, or 0 for an empty boundary or a null file.
int kvx_write_stock_boundaries(std::FILE* file, const boundary_rec* boundary);
// Appends the boundary's copied islands to the named file. 0 without islands, -1 when the
// file cannot be opened, else the result of kvx_write_stock_boundaries.
int kvx_append_stock_islands(const char* path, const boundary_rec* boundary);
// Appends the source's lines from its first "oContour" line to the target, or moves the source
// to the target's name when the target cannot be read. 1; 0 for an empty source name; -29
// for an empty target name; -1 when a file cannot be opened.
int kvx_merge_contour_file(const char* target, const char* source);

// Chord limit of the reduced-run writer, and the gap (x and y) that ends a run of a path.
inline constexpr double kvx_reduce_chord_limit = 1000.0;
inline constexpr double kvx_run_gap = 1e-5;

// A new file ("wt"): header, the stock as polyline contour "stock", then each run of the path
// reduced (zmil_reduce_polyline at *PRECISION) as polyline contour "1", "2", ... 1; -1 on a
// failure (file, memory).
int kvx_write_stock_runs_reduced(const char* path, const boundary_rec* stock, const pkont3d* runs);

// As kvx_write_stock_runs_reduced, but each run fitted with lines and arcs at *PRECISION and
// written as element contour "1", "2", ... at the path's first z.
int kvx_write_stock_runs_fitted(const char* path, const boundary_rec* stock, const pkont3d* runs);

// The piece of the closed contour of n segments from parameter a to parameter b (segment index
// plus fraction), wrapping past the end for a > b, appended to out. The number of segments
// appended: 0 for a = b, a negative parameter, one above n, or null arguments; -1 for memory.
int zmil_contour_piece(const seg2* contour, int n, double a, double b, seg_list* out);
// Drops segments whose neighbours' chord covers them within the tolerance (chords longer than
// the limit keep them); the kept segments are packed and joined. The new count (n below 2).
int zmil_reduce_polyline(seg2* segments, int n, double chord_limit, double tolerance);

// Clipped-run writers. Fitting at *PRECISION with the fit flag (a whole stock outline at
// kvx_outline_fit_tol), at 0 without it; an open run's end meeting the stock outline within
// kvx_tangent_tol of a straight continuation counts as a tangent junction.
inline constexpr double kvx_outline_fit_tol = 0.05;
inline constexpr double kvx_tangent_tol = 0.05;
// The *GRDRAW bit that keeps a numbered copy of "tmp.kvx" after kvx_write_clipped_runs_c.
inline constexpr int kvx_debug_copy_bit = 4;
inline constexpr const char* kvx_debug_copy_source = "tmp.kvx";

// Header, then the path's runs clipped at the stock outline (oriented by *SEITE, reversed once
// more for *STOCK_MODE 1): open runs are closed along the outline with the stock pieces between
// clip marks, closed runs are contours of their own, numbered from 1; without open runs the
// stock outline goes out as "stock" unless the lowest-left closed run already runs the other
// way. A path without segments leaves the header and the stock; a null path writes nothing.
// 1, 2 when an open run meets the outline tangentially, -1 on failure.
int kvx_write_clipped_runs(const char* path, const boundary_rec* stock, const pkont3d* runs, int fit);
// As kvx_write_clipped_runs for a contour stock, without the tangent test; the open runs' end
// points are moved onto the outline, in the caller's path too. With the *GRDRAW copy bit,
// "tmp.kvx" is then copied to "%d.kvx". 1, -1.
int kvx_write_clipped_runs_c(const char* path, const kont2d_contour* stock, pkont3d* runs, int fit);
// The clipped runs fitted with lines only, collected into one chain and written as numbered
// "%lf" polylines, a new one where a segment starts more than kvx_run_gap away in x or y from
// the previous end (the _c form: farther than kvx_join_snap). No stock id, no clip marks. 1, -1.
int kvx_write_clipped_runs_lines(const char* path, const boundary_rec* stock, const pkont3d* runs);
int kvx_write_clipped_runs_lines_c(const char* path, const kont2d_contour* stock, const pkont3d* runs);
// Two paths clipped at one stock outline oriented against *SEITE: the stock path's runs as
// contours "stock", then the level path's runs numbered from 1 (the outline reversed once more
// first when the stock path had no open runs); the outline itself goes out as "stock" at the end
// only when neither path has open runs and zmil_outer_loop_check answers 1. z is the level
// path's first z, else the stock path's. Both paths empty: the header alone. 1, -1.
int kvx_write_clipped_runs_two(const char* path, const boundary_rec* stock, const pkont3d* level,
                               const pkont3d* stock_path, int fit);
int kvx_write_clipped_runs_two_c(const char* path, const kont2d_contour* stock, const pkont3d* level,
                                 const pkont3d* stock_path, int fit);
// 1 (reported with code 1) when an outermost closed loop of the first path runs against
// *SEITE (clockwise for 1, counter-clockwise for 2) or one of the second path runs with it;
// else 0; -1 when memory runs out.
int zmil_outer_loop_check(const pkont3d* first, const pkont3d* second);
// The chain fitted with lines alone (each line as far as zmil_fit_line reaches, the last
// segment unchanged), appended to out. 1, or negative on failure.
int zmil_fit_lines_only(const seg2* segments, int count, double tolerance, seg_list* out);

// Joined levels: the result when run ends and starts on an outline do not pair up, the file
// that receives the runs that touched no outline, and the factor of *RESOLUTION handed to the
// small-outline test.
inline constexpr int kvx_err_join = -27;
inline constexpr const char* kvx_bug_file = "bug.kvx";
inline constexpr double kvx_small_outline_factor = 0.1;

// The element contour with " vclip(true)" after the z line and " vclip(false)" before its end.
// 1; 0 when start is not below the count or for null arguments.
int kvx_write_element_contour_clip(std::FILE* file, const char* id, const zmil_elements* elements,
                                   int start, double z);
// The small-outline test of the joined levels writer; it answers no (0) for every outline.
int zmil_contour_too_small(const kont2d_contour* outline, double limit);
// Header, the path's closed runs, then each open run closed along the stock outlines it starts
// and ends on (the stock pieces between clip marks), then the stock outlines ("stock" with
// *STOCK_MODE 1, where the used ones carry clip marks, else "unknown", the used ones left out).
// Without path runs only the outlines (reported with code 1). 1; 0 for an empty stock (nothing
// written); -27 when the run ends and starts do not pair up (runs that touched no outline go to
// "bug.kvx"); -1 on failure.
int kvx_write_joined_levels(const char* path, const kont2d_contour* stock, const kont2d_contour* runs,
                            int fit);

}  // namespace tarnwick
