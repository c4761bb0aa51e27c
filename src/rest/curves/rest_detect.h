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

}  // namespace tarnwick
