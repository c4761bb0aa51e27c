// Stand-in of the directional contact primitives, the far-limit switch and the refinement
// option defaults, which the directional-contact work of the triangle-list engine owns and
// replaces. The primitives here turn the triangle into a frame whose down axis is the query's
// direction of travel and use the vertical drop primitives (drop_query.h): the same contact as
// moving the tool along its own axis, exact for a straight-down direction. The query's height
// carries s = dir . (pos - X) for the reference point X at the contact, as the facet engine
// expects. The cone's cylinder switches are stored but the cone stand-in always includes the
// cylinder of the larger radius above the cone, as cone_drop_triangle does.
#pragma once

#include "contact/drop_query.h"

namespace tarnwick {

struct refine_options;

// Ball, flat and torus parts along q->dir: 0 when q was not raised, else 2 (face) or 1.
int tool_contact_ball(drop_query* q);
int tool2_triangle_contact(drop_query* q);
int tool3_triangle_contact(drop_query* q);
// The cone between r1 < r2 at heights h1 <= h2 along q->dir: 1 when it raised q, else 0.
int cone_dir_triangle(drop_query* q, double r1, double r2, double h1, double h2);
void cone_dir_switches_set(int upper, int lower);

// While non-zero, the directional maximum searches ignore contacts more than 0.1 beyond
// their start.
void contact_dir_far_limit_set(int on);
[[nodiscard]] int contact_dir_far_limit();
inline constexpr double contact_dir_far_beyond = 0.1;

void refine_options_init(refine_options* o);

}  // namespace tarnwick
