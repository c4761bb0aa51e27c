// The detection scans of a rest run: the reference tool dropped onto the model along straight
// guide lines, every line's stations written to a rest-information file, and the insertion rule
// that refines the stations where the contact jumps.
#pragma once

#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"

namespace tarnwick {

// Messages of the scans.
inline constexpr int rif_scan_msg_open = 1200;
inline constexpr int rif_scan_msg_write_header = 1201;
inline constexpr int rif_scan_msg_no_guide = 1203;
inline constexpr int rif_scan_msg_no_stations = 1204;
inline constexpr int rif_scan_msg_missing_kbytes = 1205;
inline constexpr int rif_scan_msg_no_reset = 1207;
inline constexpr int rif_scan_msg_contact = 1209;
inline constexpr int rif_scan_msg_write_line = 1210;
// The scan step is at most this; stations are 0.9 steps apart and refined down to 0.45 steps,
// but at least to rif_scan_gap_max.
inline constexpr double rif_scan_step_max = 7.0;
inline constexpr double rif_scan_station_factor = 0.9;
inline constexpr double rif_scan_gap_factor = 0.45;
inline constexpr double rif_scan_gap_max = 0.1;
// The last line position may be passed by this much.
inline constexpr double rif_scan_slack = 0.00001;
// A scan whose lines would number more than this, or whose stations of the main sampling
// (line length over the station step, summed over the lines) more than rif_scan_max_stations,
// is refused as having too many points before it begins: a model or boundary with a point far
// away, or a tool far too small or too large for the part, would otherwise scan for days.
inline constexpr double rif_scan_max_lines = 4194304.0;
inline constexpr double rif_scan_max_stations = 4294967296.0;

// One scan of the model into a rest-information file; pass 1 with lines along y stepped in
// x, pass 2 with lines along x stepped in y. 0 finished, -1 the file cannot be opened or the
// guide line cannot be reset, -2 cancelled (the file holds every finished line), -3 no
// memory, -7 write failure, a line with too many stations or too many lines. Widens the model's box by twice
// the tool radius each time and leaves the model's height window at the scan's.
[[nodiscard]] int rif_scan_write(link_params* lp, model* m, const char* path, int pass);
// The distance of the scan lines: radius x step_fac, at most 2 frradius and at most 7.
[[nodiscard]] double rif_scan_step(double radius, double step_fac, double frradius);
// Every station but the last without a contact gets its centre lowered by the radius (ball)
// or the corner radius as contact, and mark 1.
void rif_scan_fill_contacts(point_list* stations, const tool_shape* tool);

// Turn thresholds of the station refinement (the bi-contact curves' refinement shares them).
inline constexpr double refine_cos_long = 0.996;
inline constexpr double refine_cos_short = 0.985;
inline constexpr double refine_cos_straight = 0.99999;
inline constexpr double scan_contact_angle = 0.087;
// Tangents of turns clearly below (0.0798 rad) and above (0.0997 rad) scan_contact_angle, and
// the squared lengths between which a contact direction's turn is told from its tangent.
inline constexpr double contact_turn_tan_narrow = 0.08;
inline constexpr double contact_turn_tan_wide = 0.1;
inline constexpr double contact_turn_min_len2 = 1e-100;
inline constexpr double contact_turn_max_len2 = 1e100;
inline constexpr double scan_height_jump = 1.0;
// The insertion rule of the rest scans: 1 when a station is to be inserted between p and q.
[[nodiscard]] int scan_refine_needed(const point_list* path, const tool_shape* tool, double step,
                                     int p, int q, int r, double factor);

}  // namespace tarnwick
