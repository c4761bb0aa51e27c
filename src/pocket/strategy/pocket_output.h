// Output of pocket moves: every strategy hands its path element by element to
// pocket_output_element, which splits it into passes, retracts, repositions and plunges
// (vertical, helical or ramp), adds approach and leaving moves, links close passes directly
// and writes the named values, part records and compensation arguments around each pass. The
// path collector lets a strategy reverse a whole level before it is emitted.
#pragma once

#include <cstdint>

#include "geom/types.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

// Arcs with a shorter chord (output units) are dropped; below the second the centre is refitted.
inline constexpr double pocket_arc_drop_chord = 0.005;
inline constexpr double pocket_arc_refit_chord = 0.05;

// A copy of consecutive cutting elements of a contour; runs form a list, newest first.
struct contour_run {
    std::int32_t count = 0;
    std::int32_t capacity = 0;
    pocket_element* elems = nullptr;  // capacity_alloc'd
    contour_run* next = nullptr;
};

// Back to the state of a freshly loaded module (frees a collector); for tests and the module.
void pocket_output_reset();

void pocket_write_tool_header();
int pocket_output_element(const pocket_element* e);
int pocket_emit_element(const pocket_element* e);
void pocket_level_end();

int approach_element_build(const pocket_element* e, int side, int type, double length,
                           pocket_element* out);
int leaving_element_build(const pocket_element* l, int side, pocket_element* out, int type,
                          double length);
void arc_centre_from_chord(pocket_element* arc);

int collector_start();
int collector_add(const pocket_element* e, int flag);
void collector_reverse();
int collector_output();
int collector_flush();
// Drops the collected passes without output.
void collector_free();
[[nodiscard]] int collector_has_point(pt2 p);
[[nodiscard]] int collector_present();

int part_numbering_init(int retract_each_plane, double wall_angle);
int part_number_next();
void part_number_set(int value);
void part_numbers_clear();
void pocket_mark(int state);
// "end" "0" when value is 0 (the first ring of a forced inside start).
void pocket_end_zero_mark(int value);
// "infeed" "start" (state 1) or "end" (state 0) around ring links, with triggerInfeed on.
void infeed_mark(int state);
// Every maximal stretch of elements with tag 0 or more of every contour of the layer (never
// wrapping over a contour's end), newest first; null for an empty layer or when memory runs out.
contour_run* contour_runs_from_layer(const char* name);
void contour_runs_free(contour_run* list);

}  // namespace tarnwick
