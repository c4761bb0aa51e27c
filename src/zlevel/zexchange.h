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

}  // namespace tarnwick
