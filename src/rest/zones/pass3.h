// Curve generation of the rest cycle: the pass that traces the machining curves through the
// rest information and runs the zone strategies over them.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/types.h"
#include "rest/setup/rif.h"

namespace tarnwick {

struct model;
struct link_params;
struct bicontact_curve;

// The curve lists of pass 3 freed and its settings cleared (a run's start).
void pass3_release();

inline constexpr std::int32_t pass3_work_capacity = 500;
inline constexpr double pass3_link_factor = 0.25;
inline constexpr double pass3_link_max = 3.2;
inline constexpr double pass3_extend_down = 3.0;
inline constexpr double pass3_kvx_step = 0.5;
inline constexpr double pass3_split_factor = 0.2;
inline constexpr double pass3_extend_steep = 2.0;
inline constexpr double pass3_steep_short = 0.2;
// The steep curves are linked with a tenth of the join distance.
inline constexpr double pass3_steep_link_factor = 0.1;
inline constexpr double pass3_steep_sort_min = 0.05;
inline constexpr const char* pass3_nocut_name = "nocut.kvx";
inline constexpr int pass3_msg_generate = 1313;
inline constexpr int pass3_msg_pass = 1130;
inline constexpr int pass3_msg_break = 1311;
inline constexpr int pass3_msg_cancelled = 1312;

inline constexpr int pass3_msg_retry = 1313;
// Retries grow the tool by a third of *REF_ADD_MAX each, at most three times.
inline constexpr int pass3_retry_steps = 3;
// Clip probes: the length is this many tool radii, the clones' tool this fraction of it.
inline constexpr double clip_probe_length_factor = 3.0;
inline constexpr double clip_tool_factor = 0.1;
inline constexpr double clip_probe_threshold = 0.05;

// With *ITER_REFRAD 0 returns 0 at once. Otherwise re-traces the curve from the start record
// with the tool radius grown by a third of *REF_ADD_MAX at a time (at most three times, the
// records claimed since the mark released before each try) until tracing fails or the curve
// no longer shows an opening-angle jump; then shifts its tool centres back by the radius
// difference and restores the tool. The last tracing result.
int rest_retry_bigger_tool(model* m, const bicontact_point* start, bicontact_curve* curve, rif_list* info,
                           double tolerance);
// Clips the curves against two further surface models: points where the keep model is not
// found, and points where the clip model is, are cut out; runs of points after a gap become
// curves of their own, linked in after their curve. 1, or -1 (nothing clipped) when a model
// cannot be loaded.
int rest_curves_clip(bicontact_curve* list, model* m, const char* keep_file, const char* clip_file, int side);

// While traced vertical sections wait to join the curves, they cover the steep corners: a
// traced curve loses its nearly vertical ends. 1 when points were removed, else 0.
int pass3_trim_for_sections(bicontact_curve* c);
// The traced vertical sections join the curve list and their static is cleared: the traced
// curves are first cut after points whose two walls are steeper than 75 degrees, and the steep
// pieces of the sections (split at 40 degrees) are attached to the traced curves whose ends they
// meet, or stand in front of the list; the rest of the sections goes to the end of the list.
// Without sections the list stays as it is. The new head.
[[nodiscard]] bicontact_curve* pass3_merge_sections(bicontact_curve* list, const model* m);

// A traced curve lies within this distance (XY) of a curve already kept: it is covered.
inline constexpr double pass3_covered_dist = 0.1;
// Empties a curve of two or more points whose every tool centre lies within 0.1 (XY) of the
// tool-centre polyline of one other curve of the list; 1 when it was emptied, else 0.
int rest_curve_drop_covered(bicontact_curve* curve, const bicontact_curve* list);

// Points above *OBERFL are removed; an upper point next to a kept one is moved down along
// their segment to the top and kept. Nothing with the boundary-only method.
void rest_curves_trim_top(bicontact_curve* list);

// The traced curves of the pass that runs (null between passes); for the zone strategies.
[[nodiscard]] bicontact_curve* rest_curves();
[[nodiscard]] bicontact_curve* steep_curves();
[[nodiscard]] double climb_tolerance();
[[nodiscard]] int solid_mode();
[[nodiscard]] int zone_z_flag();

// Prepares the model for zone paths: the cutter with *AUFMASS (k 0) or *ZAUFMASS (k 1), the
// probe width, the facet grid for the projection depth and the run's cutting diameter. 0 or -1.
int rest_zone_prepare(model* m, int k);

}  // namespace tarnwick
