// How finely a straight tool move is sampled when the whole tool is tested along it. Between two
// samples where the tool rests low enough, an edge or a vertex of the model can still enter the
// tool's rounded part by the sagitta s^2 / (8 rho) of the piece s between them (rho the ball's or
// corner's radius; a flat end's sharp rim bounds it in plan like a ball of its radius). A sharp
// rim also carries an edge across its corner by as much as the move rises or sinks between two
// samples. The link test, the rest runs' move check and the Z-level move check sample this way.
#pragma once

namespace tarnwick {

// The largest distance between samples that keeps the sagitta of a rounding of radius rho
// within share · step.
[[nodiscard]] double move_sample_spacing(double rho, double share, double step);

// The pieces a move of length len that rises or sinks by dz is cut into: one per spacing along
// it and, for a sharp rim (rim_step above 0), at least one per rim_step of its rise. A spacing
// that is not above 0 asks for one piece. Callers bound the count.
[[nodiscard]] double move_sample_pieces(double len, double dz, double spacing, double rim_step);

}  // namespace tarnwick
