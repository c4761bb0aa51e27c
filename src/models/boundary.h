// Machining boundaries: the operations on boundary records (geom/boundary_rec.h). Making a
// rectangle, reading BND text files into chains of boundaries with their islands (nested by
// pairs or by orientation), shrinking and offsetting contours, the contact-mode copies, and
// releasing chains (boundary.cpp, boundary_read.cpp); the parameter intervals of guide lines
// inside a boundary and outside its islands, the parameter and point tests, the one held
// triangulated boundary, and the ordering of curve lists (boundary_intervals.cpp).
//
// BND text: a block "**BND n" (more words may follow), one "X.. Y.. Z.." line per point,
// "**END"; optionally followed by its centre line "**CLN n" ... "**END". "**NEXT" lines inside
// a block are skipped; any other line outside a block is ignored.
#pragma once

#include <cstdint>
#include <vector>

#include "cycle/base/owner.h"
#include "geom/boundary_rec.h"
#include "geom/types.h"

namespace tarnwick {

struct profile_curve;

inline constexpr std::int32_t boundary_kind_rect = 1;
inline constexpr std::int32_t boundary_kind_file = 2;

// Lines of a BND file are read in pieces of at most this many characters.
inline constexpr int bnd_line_piece = 128;
// Points closer than this in x and in y are duplicates; also the closing test of a block.
inline constexpr double bnd_point_tol = 0.00001;
// A centre line holds at most this many points.
inline constexpr int bnd_cln_max_points = 1999;
// Shrink and contact distances below this in magnitude are not applied.
inline constexpr double boundary_distance_min = 0.00001;
// boundary_offset: room for max(factor x segments, minimum) segments; the third attempt uses
// this fraction of the distance.
inline constexpr int boundary_offset_room_factor = 4;
inline constexpr int boundary_offset_room_min = 2000;
inline constexpr double boundary_offset_retry_fraction = 0.8;
// Contact-mode contours: room for factor x segments (at least the minimum in the interval
// computation).
inline constexpr int boundary_contact_room_factor = 3;
inline constexpr int boundary_contact_room_min = 2000;
// Crossing records of two chains (a 160000-byte scratch area of 40-byte records).
inline constexpr int boundary_cross_capacity = 4000;
// Whole-line shortcut: a two-point guide matches a contour segment's ends this closely.
inline constexpr double boundary_guide_match_tol = 0.001;
// Guide pieces shorter than this in parameter are never intervals.
inline constexpr double boundary_piece_min = 0.002;
inline constexpr double boundary_piece_min_earlier = 0.00001;  // the earlier release's
// A piece of a guide with one crossing must keep its middle this far from the contour.
inline constexpr double boundary_contour_clearance = 0.00001;
// Parameter slack of the interval subtraction and the parameter tests.
inline constexpr double boundary_param_tol = 0.00001;

// Messages (class 9).
inline constexpr int boundary_msg_class = 9;
inline constexpr int boundary_msg_shrink = 700;
inline constexpr int boundary_msg_orientation = 702;
inline constexpr int boundary_msg_contact = 703;
inline constexpr int boundary_msg_cut_memory = 704;
inline constexpr int boundary_msg_cln = 706;
inline constexpr int boundary_msg_order_start = 1450;
inline constexpr int boundary_msg_order_end = 1451;

// A rectangle (x0,y0)->(x1,y0)->(x1,y1)->(x0,y1)->(x0,y0), kind 1, outer; null when memory
// runs out.
[[nodiscard]] boundary_rec* boundary_new_rect(double x0, double x1, double y0, double y1);
// Releases b and every record chained after it with their arrays, island links and island
// copy records (not the arrays the copies share). Null is accepted.
void boundary_free(boundary_rec* b);
using boundary_owner = owner<boundary_rec, boundary_free>;

// Every boundary of the file in file order, islands included (outer 0) and linked from their
// outer boundaries by pairs unless the nesting switch is set; outer contours shrunk and
// islands grown by shrink. Null for an empty or null path, a file that cannot be opened, no
// usable block, a centre line of more than bnd_cln_max_points points (message 706) or no
// memory.
[[nodiscard]] boundary_rec* boundary_read(const char* path, double contact_offset, double shrink);
// As boundary_read, with islands assigned by orientation (orientation_sign x orientation > 0
// is outer) and containment: each island goes to the innermost outer boundary around it.
[[nodiscard]] boundary_rec* boundary_read_nested(const char* path, double contact_offset, double shrink,
                                                 int orientation_sign);
// As boundary_read, for a file that is read again and again: when its whole text and every
// setting the read depends on (the arguments, the nesting switch, the earlier-release switch,
// comp_scale, the frames) are those of the last such read that kept its result, a copy of that
// result (the caller's to change and release); otherwise a fresh read, which is kept when it
// succeeded and applied no shrink. The records are the same either way, and a kept read had no
// messages, so a copy reports none.
[[nodiscard]] boundary_rec* boundary_read_reused(const char* path, double contact_offset, double shrink);
// Releases the kept result of boundary_read_reused.
void boundary_read_reuse_clear();
// While the flag is non-zero boundary_read assigns no islands.
void boundary_nesting_off_set(int flag);
[[nodiscard]] int boundary_nesting_off();

// Offsets the contour by d (positive outward): 1, or -1 with the record unchanged (degenerate
// orientation, no memory, or no offset found).
int boundary_offset(boundary_rec* b, double d);
// Appends a link to the island at the end of the outer boundary's islands: 1, or 0 when
// memory runs out (or for a null argument).
int boundary_island_add(boundary_rec* outer, boundary_rec* island);
// Builds island_copies from islands (earlier copies are released first): 1, or 0 when memory
// runs out (no copies are then left).
int boundary_islands_copy(boundary_rec* b);
// A copy of b whose contour is offset by its contact_offset (outward for outer boundaries),
// with b's box and nothing else; null for a degenerate orientation, a failed offset or no
// memory.
[[nodiscard]] boundary_rec* boundary_copy_offset(const boundary_rec* b);
// As boundary_copy_offset, and the copy gets contact-mode copies of b's islands as its
// islands; they are chained after the copy, which owns them.
[[nodiscard]] boundary_rec* boundary_copy_offset_all(const boundary_rec* b);

// The contour of b offset by its contact_offset (outward for outer boundaries) into a new
// array of room segments (sys_free): the segment count with *out set, or one of the codes
// below with *out null.
inline constexpr int boundary_contact_failed = 0;
inline constexpr int boundary_contact_no_memory = -1;
inline constexpr int boundary_contact_degenerate = -2;
int boundary_contact_contour(const boundary_rec* b, std::int64_t room, seg2** out);

// The ascending intervals of the guide's parameter inside the contour of b alone (contact
// mode applied): their number, 0 for a null boundary, -1 on failure.
int boundary_curve_intervals(const boundary_rec* b, const profile_curve* curve, std::vector<boundary_interval>* out);
// Stores in b the intervals of the guide inside b and outside its islands: their number, 0
// for a null boundary, or -1 when b's own contour fails (b then holds no intervals).
int boundary_cut_intervals(boundary_rec* b, const profile_curve* curve);
// 1 when t lies in one of b's intervals (within boundary_param_tol), 0 otherwise or without
// intervals; 1 for a null boundary.
[[nodiscard]] int boundary_param_inside(const boundary_rec* b, double t);
// 1 when t lies in an interval of an outer boundary of the chain that has intervals; 1 for a
// null chain.
[[nodiscard]] int boundary_list_param_inside(const boundary_rec* chain, double t);
// The winding test of the point's x and y against b's contour (non-zero inside); 1 for a null
// boundary, 0 for a null point.
[[nodiscard]] int boundary_contains_point(const boundary_rec* b, const vec3* p);

// The held triangulated boundary (one per process). boundary_tri_set releases the held one,
// then converts b and the boundaries chained after it with their island copies and
// triangulates them: 1 when now held, 0 (nothing held) for an island or on failure.
int boundary_tri_set(const boundary_rec* b);
// 1 inside the held boundary and outside its islands, 0 elsewhere, -1 when none is held.
[[nodiscard]] int boundary_tri_inside(const vec3* p);
void boundary_tri_clear();

// Reorders the curve list (linked through next) by the segment-order optimiser from start:
// 1 with *list the new head, -1 with the list unchanged for an empty list or a failure.
int boundary_order_optimize(profile_curve** list, vec3 start);

}  // namespace tarnwick
