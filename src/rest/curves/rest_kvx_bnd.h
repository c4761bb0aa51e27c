// Files that the rest cycle writes for the host to show or reuse: the temporary KVX output
// (the rest curves as closed contours, the pieces the zone paths left uncut) and the boundary
// output file of the boundary-only method (each curve as an outline with its centre line).
// Every point leaves the tool frame on the way out.
#pragma once

#include <cstdint>
#include <cstdio>

#include "rest/setup/rest_state.h"

namespace tarnwick {

struct point_list;
struct plist_chain;
struct bicontact_curve;
struct interval_list;

// Header lines after the maker and version lines.
inline constexpr const char* kvx_temp_content_line = "temporary";
inline constexpr const char* kvx_temp_producer_line = "cvdriltl";
inline constexpr const char* kvx_temp_precision_line = "vprecision(4) ; Nachkommastellen";

// Boundary outline: points closer than this to the last taken one are passed over.
inline constexpr double bnd_out_spacing = 0.5;
inline constexpr double bnd_out_reduce_chord = 1000.0;
inline constexpr double bnd_out_reduce_tol = 0.1;
inline constexpr double bnd_out_zigzag = 2.0;
inline constexpr int bnd_out_msg_memory = 1153;
// pline_outline_plist leaves out points this close to the last added one.
inline constexpr double pline_outline_min_dist = 0.1;

// Keeps the name, removes any file of that name and sets the mode; the header is written
// with the first piece.
void kvx_temp_file_set(const char* name, int mode);
[[nodiscard]] int kvx_temp_mode();
[[nodiscard]] const char* kvx_temp_name();
// 1, -1 for an empty name or a file that cannot be created.
int kvx_write_temp_header(const char* name);
// Appends contour 1 of points first..last, each moved by shift along the direction from its
// second vector; 1, or -1 when the first point is degenerate or the file cannot be opened.
int kvx_write_piece(int first, int last, double shift, const char* name, const point_list* list);
// Appends one contour 1 per interval of curve parameters; 1 or -1.
int kvx_write_intervals(const char* name, const bicontact_curve* curve, const interval_list* intervals);
// Every run of unmarked points of the set's plines is a piece the zone paths left uncut: in
// the pieces mode each is written, shifted along its second vectors; in the intervals mode
// (unless no_intervals) their parameter intervals are united over the plines and written
// along the curve at the end. The header goes first when a piece is found. The number of
// pieces, 0 with the output off, -1 without memory.
int kvx_write_path_pieces(const plist_chain* set, const bicontact_curve* curve, double shift, int no_intervals);
// The closed outline of a two-pline set: the first pline, the second reversed, the first
// point again; 1.
int pline_outline_plist(const plist_chain* set, point_list* out);
// Writes the header and one closed contour per curve of both lists (numbered from 1): 1, 0 for
// an empty name, -1 when the file cannot be opened. The curves are closed and thinned on the way.
int kvx_write_profile_curves(bicontact_curve* list1, bicontact_curve* list2, const char* name,
                             double step, double radius, int append);

// The boundary output file of the boundary-only method.
int bnd_out_create(const char* name);
int bnd_out_close();
int bnd_write_to_out(const bicontact_curve* curves);
// "**BND k" outline and "**CLN k" centre line per curve; 1, -1 for a null file or without
// memory (message 1153).
int bnd_write_boundaries(std::FILE* file, const bicontact_curve* curves);

}  // namespace tarnwick
