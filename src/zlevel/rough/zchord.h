// The straight moves of a level path between its contour points. The contour trace places its
// points on the tool's contour at the level, but the straight move between two of them runs
// inside a contour that bends outwards (round a hill or a convex edge) and so cuts into the
// model, by the sagitta of the bend, whatever the machining tolerance. zchord_refine samples
// each level move against the whole vertical tool and puts further contour points in where a
// move cuts, so that every move keeps within the tolerance of the contour.
#pragma once

#include <cstdint>

#include "paths/move_samples.h"

namespace tarnwick {

struct model;
struct point_list;
struct vec3;

// Shares of the machining tolerance. A sample of a move stands clear when the tool shrunk by
// zchord_sample_share of the tolerance about its reference point stands clear there; the samples
// lie close enough that the move cannot pass deeper between two of them by more than
// zchord_sag_share (the sagitta s^2 / 8 rho of the piece s between two samples, rho the rounding
// of the tool in the direction of a level move: a ball's radius, a torus's corner, a flat end's
// radius in plan). A point put in on a level stands clear of the whole tool, at most
// zchord_search_share of the tolerance off the contour. Together a move keeps within three
// quarters of the tolerance of the contour.
inline constexpr double zchord_sample_share = 0.5;
inline constexpr double zchord_sag_share = 0.25;
inline constexpr double zchord_search_share = 0.0625;
// A move is a level move when its ends lie within this share of the tolerance in height.
inline constexpr double zchord_level_share = 0.5;
// A move is split at most this many times over (2^depth pieces), and sampled at most this many
// times.
inline constexpr int zchord_max_depth = 12;
inline constexpr double zchord_samples_max = 10000.0;
// The contour point is sought out to this share of the move's length beside the move.
inline constexpr double zchord_reach_share = 0.5;

// How a cutting move gets its new point: a level path's move (whose ends lie at one height;
// other moves are left alone) is pushed sideways at its level, away from the model's contact,
// to where the tool stands clear; a path dropped onto the model gets the tool's drop point at
// the sample.
enum class zchord_mode : std::int8_t { level = 0, dropped = 1 };

// Puts points into the moves of the path (between points that are neither breaks nor deleted,
// as the emitter sends them) that cut into the model by more than the sample share of the
// tolerance: at the first cutting sample a point goes in as the mode says, and both halves are
// checked again. A new point takes the type and mark of the move's start and the interpolated
// second vector and parameter of its ends. On a level path a point that itself cuts deeper than
// the sample share (a closed contour opened on one of its chords, a contour cut on one) is first
// pushed sideways onto the contour (square to the chord between its neighbours, or to its one
// move at the end of an open run). The number of points put in or moved, 0 when nothing was cut
// (the path is then untouched), or -1 when memory runs out (points already moved stay moved, no
// point is put in).
int zchord_refine(model* m, point_list* path, double tolerance, zchord_mode mode);

}  // namespace tarnwick
