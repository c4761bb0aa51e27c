// Rest-area detection of the boundary in hand: the two scans of the model with the reference
// tool, written to the rest-information files and read back into the run's rest information.
#pragma once

#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "rest/setup/rif.h"

namespace tarnwick {

inline constexpr int rest_msg_detect_pencil = 1017;
inline constexpr int rest_msg_detect_rest = 1018;
inline constexpr int rest_msg_cancelled = 1019;
inline constexpr int rest_msg_pass1_pencil = 1020;
inline constexpr int rest_msg_pass1_rest = 1021;
inline constexpr int rest_msg_detect_done_pencil = 1022;
inline constexpr int rest_msg_detect_done_rest = 1023;
inline constexpr int rest_msg_pass1 = 1128;
inline constexpr int rest_msg_pass2 = 1129;
inline constexpr int rest_msg_pass3 = 1130;
inline constexpr int rest_msg_no_grid = 1202;
// The earlier release's box-candidate list of a ball tool (rest_prepare_pass).
inline constexpr std::int32_t rest_box_cands_earlier = 3000;
inline constexpr const char* rest_rif_name_x = "tmpx.rif";
inline constexpr const char* rest_rif_name_y = "tmpy.rif";

// 1 the rest information is loaded (or *ZPATH is 2), -2 cancelled by the user (both files
// removed), -1 failed.
[[nodiscard]] int rest_detect_areas();
// Kind 0 installs the reference tool, 1 the cutter with *AUFMASS, 2 with *ZAUFMASS; 0, or -1
// in the earlier release when a ball tool's candidate list cannot be made (message 1202).
int rest_prepare_pass(model* m, int kind);
void rest_pass_message(int pass);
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

}  // namespace tarnwick
