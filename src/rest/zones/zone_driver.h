// The zone drivers: every rest zone (a bi-contact curve found by the curve generation) is
// turned into tool paths by the strategy that *METHOD selects. The drivers prepare the holder
// collision data, the holder height grid and the stock model once before the first zone,
// report progress and timing per zone and release everything with rest_free_zones.
#pragma once

#include <cstdint>

#include "geom/link_params.h"
#include "geom/model.h"

namespace tarnwick {

struct bicontact_curve;
struct point_list;

// Room of the zone work list that the strategies build their paths in.
inline constexpr std::int32_t zone_work_capacity = 1000;
// *REF_RADIUS and *FRRADIUS closer than this select the same-radius pencil strategy.
inline constexpr double zone_same_radius_tol = 0.00001;

inline constexpr int zone_msg_class = 9;
inline constexpr int zone_msg_pencil = 1231;
inline constexpr int zone_msg_rest_zone = 1607;
inline constexpr int zone_msg_rest_area = 1230;
inline constexpr int zone_msg_rest_area_other = 1232;
inline constexpr int zone_msg_time = 326;
inline constexpr int zone_msg_disk_full = 1211;
inline constexpr const char* zone_msg_disk_full_text = "* Fehler: Kein Plattenplatz mehr verfuegbar";
// A zone whose strategy failed (other than by a cancel or a holder stop) and was left out; the
// values are the zone's number and the count of zones.
inline constexpr int zone_msg_skipped = 1237;
inline constexpr const char* zone_msg_skipped_text = "* Restmachining zone %d/%d skipped: no tool path";

// Results of the drivers and strategies besides 0 and a count.
inline constexpr int zone_failed = -1;
inline constexpr int zone_cancelled = -2;
inline constexpr int zone_no_memory = -3;
inline constexpr int zone_holder_stop = -4;
inline constexpr int zone_contact_overflow = -7;

// Runs every zone of the list that holds points through the strategy of *METHOD. pass_flag
// goes to the strategies of *METHOD 1 and 2. A zone whose strategy fails is reported (message
// zone_msg_skipped) and left out. 0 done; -3 no memory for the work list or the holder data
// failed; -2 cancelled or -4 holder stop from a strategy; -1 when the final flush fails.
[[nodiscard]] int rest_zone_driver(bicontact_curve* zones, link_params* lp, model* m, int pass_flag);
// The steep zones level by level (*METHOD 1 and 2; other methods cut nothing): per zone the
// profile path along the reference curve, then zone_level_fillet as a "zlevel" block. A zone
// whose profile path or strategy fails is reported and left out. 0 done; -3 no memory; -1
// holder data or final flush failed; -2 cancelled; -4 holder stop.
[[nodiscard]] int rest_zone_driver_z(bicontact_curve* zones, link_params* lp, model* m);
// Frees the work list, the holder height grid the driver made, the holder collision data and
// the stock model, and sets *WCOLL to 1 (new holder data for the next driver run).
void rest_free_zones();

// The stock model loaded from *STOCK_3DF for the current driver run, or null.
[[nodiscard]] model* rest_stock_model();

// The model heights of step 2 of the driver: floor and top from the model's box and the tool,
// the floor from *TIEF with *BOTTOM_OK, lowered by a negative *AUFMASS.
void zone_model_heights(model* m);

// Strategies of the other methods (argument orders as their callers use them); the ones not
// built yet give 0 (nothing machined). The parallel ones are in zone_parallel.h.
[[nodiscard]] int zone_parallel_fillet(link_params* lp, model* m, bicontact_curve* zone, int pass_flag);
[[nodiscard]] int zone_valley_bottom(bicontact_curve* zone, link_params* lp, model* m);
[[nodiscard]] int zone_flow(bicontact_curve* zone, link_params* lp, model* m, int pass_flag);
[[nodiscard]] int zone_parallel(model* m, bicontact_curve* zone, link_params* lp, int pass_flag);
[[nodiscard]] int zone_cross_spline(bicontact_curve* zone, point_list* work, link_params* lp, model* m);
[[nodiscard]] int zone_cross_refined(bicontact_curve* zone, point_list* work, link_params* lp, model* m);
[[nodiscard]] int zone_cross_contact(bicontact_curve* zone, point_list* work, link_params* lp, model* m);

}  // namespace tarnwick
