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
// The height a drop onto the model starts from when only whether it rests above `verdict` is
// asked. The drop keeps the highest of its start and the triangles' heights, and a triangle
// counts only when it lifts the tool above what it holds: started at the verdict's height, it
// rests above that height exactly when the drop from the floor does, and otherwise rests at it
// or touches nothing, which no such verdict counts. The scan, which meets the triangles from
// the highest top down, then ends at the first one that cannot reach the height instead of
// going on down to the resting height. A triangle model without parts only (a part's contact
// counts only with its kind, which a higher start could take from the answer), and only
// between the floor and the drop's own top; otherwise, and for a height that is not a number,
// the floor.
[[nodiscard]] double model_verdict_start(const model* m, double verdict);
// model_contact_at(p, m, nullptr) != 0 and p's resting height above `verdict`, by a drop
// from model_verdict_start.
[[nodiscard]] bool model_rests_above(const vec3& p, const model* m, double verdict);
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
