// How finely a straight tool move is sampled when the whole tool is tested along it. Between two
// samples where the tool rests low enough, an edge or a vertex of the model can still enter the
// tool's rounded part by the sagitta s^2 / (8 rho) of the piece s between them (rho the ball's or
// corner's radius; a flat end's sharp rim bounds it in plan like a ball of its radius). A sharp
// rim also carries an edge across its corner by as much as the move rises or sinks between two
// samples. The link test, the rest runs' move check and the Z-level move check sample this way.
#pragma once

#include "geom/model.h"
#include "geom/types.h"

namespace tarnwick {

// The largest distance between samples that keeps the sagitta of a rounding of radius rho
// within share · step.
[[nodiscard]] double move_sample_spacing(double rho, double share, double step);

// The pieces a move of length len that rises or sinks by dz is cut into: one per spacing along
// it and, for a sharp rim (rim_step above 0), at least one per rim_step of its rise. A spacing
// that is not above 0 asks for one piece. Callers bound the count.
[[nodiscard]] double move_sample_pieces(double len, double dz, double spacing, double rim_step);

// Heights within this share of the tool radius count as equal (the rounding of the drop).
inline constexpr double zchord_clear_rel_tol = 1e-9;

// The tool shrunk by d about its reference point; *rise is how far the reference point of the
// shrunk shape lies above the original one (a flat bottom, or a torus whose corner the shrink
// uses up, moves up by what is left of the shrink). A tool not larger than d stays whole.
[[nodiscard]] tool_shape move_shrunk_shape(const tool_shape& t, double d, double* rise);

// The tool shrunk by `shrink` dropped at p's x and y onto the model (either kind) and onto each
// of its parts with the part's own tool: the highest rest of its reference point (a flat bottom's rise taken
// off) with its contact, or false when nothing was touched.
[[nodiscard]] bool move_highest_rest(model* m, const vec3& p, double shrink, double* height, vec3* contact);

// 1 when the tool shrunk by `shrink` about its reference point (a ball about its centre, a
// torus about its ring, a flat end's bottom raised by the shrink) and dropped at the point's x
// and y onto the model and its parts comes to rest no higher than the point: the model reaches
// at most `shrink` into the whole vertical tool there. contact, when given, receives the
// contact point of the highest rest (the point itself when nothing was touched).
// Triangle-list models only (1 for any other kind).
[[nodiscard]] int zchord_tool_clear(model* m, const vec3& p, double shrink, vec3* contact);
// The same test on a model of either kind (facet records or triangle lists).
[[nodiscard]] int move_tool_clear(model* m, const vec3& p, double shrink, vec3* contact);

}  // namespace tarnwick
