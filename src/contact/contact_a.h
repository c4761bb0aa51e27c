// Guide-curve contact engine a, the twin of engine b for facet-array models. Stand-in until
// the engine is built: only the trace entry exists, and it traces nothing.
#pragma once

namespace tarnwick {

struct model;
struct point_list;

// Result codes of the trace.
inline constexpr int contact_a_done = 1;
inline constexpr int contact_a_stopped = 0;
inline constexpr int contact_a_insert_failed = -2;
inline constexpr int contact_a_cancelled = -3;

// Traces the model's tool along its guide into the path: 1 done, 0 stopped, -2 inserting a
// point failed, -3 cancelled. The stand-in adds no point and reports a stopped trace.
int curve_contact_path_a(model* m, point_list* path);

}  // namespace tarnwick
