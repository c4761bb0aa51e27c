// Z-level roughing of one level: the level contour is split into chains taken nearest first,
// each chain becomes a closed or open tool path at the level height with approach and retract
// moves placed clear of the model, an optional plunge at the plunge point, the spiral joining
// of consecutive levels, the collision and holder checks, and is emitted through the path
// linking (or handed to the deferred holder pass). The state that carries from level to level
// (held contour state, last end point, reverse toggle, holder grid) lives here.
#pragma once

#include <cstdint>

#include "curves/open_chain.h"
#include "curves/pkont3d.h"
#include "geom/kont2d.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "zlevel/exchange/zlevel_state.h"

namespace tarnwick {

// Results of zrough_level beyond 0 and -1.
inline constexpr int zrough_stopped = -2;
inline constexpr int zrough_collision_stop = -3;
inline constexpr int zrough_plunge_collides = -4;
inline constexpr int zrough_no_macro = -300;

// Chain set of one level.
inline constexpr std::int32_t zrough_chain_capacity = 1000;
inline constexpr std::int32_t zrough_chain_segments = 2000;
// The plunge runs when the plunge point lies this close (XY) to the chain order's start point.
inline constexpr double zrough_plunge_near = 0.1;

inline constexpr int zrough_msg_no_memory = 3004;
inline constexpr const char* zrough_msg_no_memory_text = "* Error allocating memory for Finish path";
inline constexpr int zrough_msg_stop_collision = 2003;
inline constexpr const char* zrough_msg_stop_collision_text = "* Stop otherwise collision !!!\n";
inline constexpr int zrough_msg_plunge = 3506;
inline constexpr const char* zrough_msg_plunge_text = "* Break because plungepoint collides with model";
inline constexpr int zrough_msg_macro = 766;
inline constexpr const char* zrough_msg_macro_text = "* Error creating macro";

// Held contour states.
inline constexpr std::int32_t zrough_held_open = 0;      // still needs its closing pass
inline constexpr std::int32_t zrough_held_machined = 1;  // machined as a plain pass

[[nodiscard]] zrough_level_state* zrough_level_state_get();
// Start of a run: toggle 0, held contour open, last end (0, 0, 0); releases the holder grid
// made by an earlier run.
void zrough_level_reset();

// Machines one level contour; 0 done (also with nothing to do), -1 failure, -2 holder collision
// or emission stop, -3 collision stop (*XCOLL_STOP), -4 plunge collides, -300 no usable macro.
int zrough_level(point_list* work, link_params* lp, model* m, const pkont3d* profile);
// End of a spiral run: the held contour that still waits for its closing pass (the lowest level,
// entered by a spiral) is emitted with its holder check over the closing length. 1 emitted, 0
// nothing waiting, else as path_check_holder_collision (zrough_held.h).
int zrough_close_held_contour(const link_params* lp, model* m, double closing);
// 0, -1 on allocation failure.
int zrough_chain_to_plist(const chain* c, point_list* list, double z);
// 1, 0 for a step below 1e-5, -1 on failure.
int zrough_split_long_segments(double step, point_list* list);

// Empties (count 0) every active chain of the set whose 2D length stays below the least
// length; a least length below zfin_short_piece_off in magnitude changes nothing. 1, also
// for a null set.
int zfin_drop_short_pieces(chainset* set, double min_length);
inline constexpr double zfin_short_piece_off = 1e-5;

}  // namespace tarnwick
