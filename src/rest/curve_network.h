// The order of a list of bi-contact curves for machining: by the segment-order optimiser from
// a start point, then curves that run into another curve's start are moved in front of it.
#pragma once

namespace tarnwick {

struct bicontact_curve;
struct vec3;

inline constexpr int curve_chain_passes_max = 10;

// Relinks the curves with points in the optimiser's order (empty curves follow them); 1, or
// -1 for an empty list or when the optimiser cannot be made, started or fed (list unchanged).
int curve_list_order(bicontact_curve** list, const vec3* start);
// Empties one-point curves, orders the list, then (at most 10 passes) puts a later curve whose
// last tool centre lies within the distance of a curve's first one in plan, and which does
// not lie wholly below it, directly in front of it. The result of curve_list_order.
int curve_list_chain(bicontact_curve** list, const vec3* start, double distance);

}  // namespace tarnwick
