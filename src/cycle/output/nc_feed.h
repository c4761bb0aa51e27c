// The technological side of the NC output layer: the technology block (cycle function,
// planes, tool, spindle and every feed rate as cycle arguments with their aliases), the feed
// rate that applies to each move (normal, reduced for inclined plunges, FZ for vertical
// plunges, or a macro feed while an approach, leave or link macro runs) announced as "FX" or a
// multiple of it, the feed stack, and the cutter-compensation switches.
#pragma once

#include "cycle/base/nc_state.h"
#include "geom/types.h"
#include "cycle/output/nc_cycle_values.h"

namespace tarnwick {

// Feed rates closer than this are the same feed rate; ratios within it of 1 are "FX".
inline constexpr double nc_feed_tol = 0.00001;
// Moves shorter than this are dropped; plan lengths below it make a plunge vertical.
inline constexpr double nc_move_min = 0.00001;
// Cutter-compensation directions need a plan length above this.
inline constexpr double nc_cc_min_length = 0.000001;
inline constexpr double nc_plunge_cosine_max = 0.99999;
inline constexpr double nc_degree = 0.017453292516666667;
inline constexpr int nc_alias_count = 20;

// Alias indices of the feed rates that the layer switches itself.
inline constexpr int nc_alias_fz = 0;
inline constexpr int nc_alias_fx = 1;
inline constexpr int nc_alias_reduced = 2;
inline constexpr int nc_alias_approach = 3;
inline constexpr int nc_alias_retract = 4;
inline constexpr int nc_alias_infeed = 5;

// The alias name of an index, or null outside the table.
[[nodiscard]] const char* nc_alias_name(int index);

// Sends the technology block of the record and makes its feed rates current; 0.
int nc_set_cycle_values(const nc_cycle_values* values);
int nc_tool_change(int tool);
// Announces the current feed rate ("aliasUse" and "tr" of FX or FX times the ratio); without
// force nothing in feed stack mode 2.
int nc_use_feedrate(int force);
void nc_set_macro_feedrates(double approach, double leave, double link);
// 1 switches the macro feed on, any other value off.
int nc_use_macro_start_feed(int on);
int nc_use_macro_end_feed(int on);
int nc_use_macro_link_feed(int on);
int nc_restore_feedrate();
void nc_select_reduced_feed(int flag);
void nc_select_reduced_feed_now(int flag);
[[nodiscard]] int nc_reduced_feed_selected();
[[nodiscard]] int nc_feed_changed();
// Makes a feed rate current (announced with the next point), saving the old one on the value
// stack in feed stack modes 1 and 2; 1, or -1 when the stack is full.
int nc_feed_set(double value, int alias_code);
// Takes the last saved feed rate back; 1, or -1 when none is saved.
int nc_feed_restore();
int nc_set_feed_mode(int mode);
void nc_set_plunge_angle(double degrees);
// The main move output: held link rapids, feed selection, then the modal point output. 0.
int nc_output_move(vec3* point, int mode);
int nc_set_cc_direction(vec3 from, vec3 to, int sign);
int nc_set_cc_side(int side);
int nc_cc_off();
// The cycle function name of the current output cycle ("kvCycle" for unknown short names);
// null without a current cycle.
[[nodiscard]] const char* cycle_type_name();

}  // namespace tarnwick
