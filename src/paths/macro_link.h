// The macro choice of the linking code: every approach and retract of the emitter is made by
// macro_create_link, which turns the job's macro settings into a macro at a path point.
#pragma once

#include "geom/link_macro.h"
#include "geom/macro_params.h"
#include "geom/model.h"
#include "geom/types.h"

namespace tarnwick {

struct point_list;
struct link_context;

// The macro of the type (1 approach, 2 retract) at the path point from, to being its
// neighbour; mp is copied and not changed. Null when the macro cannot be built.
[[nodiscard]] link_macro* macro_create_link(const model* m, int type, const vec3* from,
                                            const vec3* to, const macro_params* mp,
                                            int direction, const point_list* path, int index,
                                            const vec3* axis, double value);
// Drops the tool at p's x and y onto the model and its parts: 1 with p's z the resting height
// and contact the model point, 0 without contact.
int model_contact_at(vec3* p, const model* m, vec3* contact);
// The closed loop through path point start: the points from start up to the next one of source
// kind path_loop_source_end (or the end), continued at the next later point equal to the last
// one collected, until the loop closes. A new list with length parameters, or null when the
// path does not close.
[[nodiscard]] point_list* path_loop_from(const point_list* path, int start);
inline constexpr int path_loop_source_end = 11;
inline constexpr double path_loop_same_tol = 0.001;
void macro_adapt_set(int on);
void macro_adapt_plain_retract_set(int flag);
void link_context_set(link_context* context, int holder_test);

}  // namespace tarnwick
