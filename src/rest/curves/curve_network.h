// The network of bi-contact curve ends: ends that lie close together form a node (group); at
// every node the two ends that continue each other best are joined into one curve, a third
// curve is extended onto the joined one and small gaps are closed, pass after pass until
// nothing changes. Also the order of a curve list for machining: by the segment-order
// optimiser from a start point, then curves that run into another curve's start are moved in
// front of it.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/types.h"

namespace tarnwick {

struct bicontact_curve;
struct bicontact_point;

inline constexpr int curve_chain_passes_max = 10;

// Groups start with room for this many ends; a full group doubles.
inline constexpr std::int32_t network_group_capacity = 10;
inline constexpr int network_passes_max = 8;
// Scoring of a pair of ends.
inline constexpr double network_parallel_dot = 0.99;
inline constexpr double network_opposite_dot = -0.79999;
inline constexpr double network_steady_penalty = 0.2;
inline constexpr double network_reject_score = -0.89999;
inline constexpr double network_gap_min = 0.01;
// Join cuts and extensions.
inline constexpr double network_join_skip = 0.3;
inline constexpr double network_join_near = 1.0;
inline constexpr double network_join_far_factor = 4.0;
inline constexpr std::int32_t network_join_window = 5;
inline constexpr double network_third_cos = 0.5;  // 60 degrees
inline constexpr double network_steady_cos = 0.984;
inline constexpr double network_tol = 0.00001;

struct network_end {
    vec3 position;   // tool centre of the end point
    vec3 direction;  // unit direction of travel of the end segment
    vec3 axis;       // valley axis at the end
    bicontact_curve* curve;
    std::uint8_t at_end;  // 0 start, 1 end
    std::uint8_t steady;
    std::uint8_t deleted;
};

struct network_group {
    std::int32_t capacity;
    std::int32_t count;
    std::int32_t done;
    network_end* ends;
};

struct curve_network {
    std::int32_t capacity;  // twice the number of curves: bounds the number of groups
    std::int32_t count;
    double join_distance;
    network_group** groups;
};

struct network_pair {
    std::int32_t first;
    std::int32_t second;
    std::uint8_t first_reversed;
    std::uint8_t second_reversed;
    double score;
};

struct network_pairs {
    std::int32_t count;
    network_pair* pairs;
};

// Builds the network and runs at most 8 join passes; 1, or -1 when the network cannot be made.
// Curves emptied by joins stay in the list with count 0.
int curve_network_run(bicontact_curve* list, double distance);

[[nodiscard]] curve_network* curve_network_new(bicontact_curve* list, std::int32_t group_capacity,
                                               double distance);
void curve_network_free(curve_network* n);
using curve_network_owner = owner<curve_network, curve_network_free>;
// 1 placed, 0 for a curve of fewer than two points, -1 when a record or merge failed.
int curve_network_add_curve(curve_network* n, bicontact_curve* c, std::int32_t group_capacity,
                            double distance);
// Index of the new record; -1 when the end segment or the valley axis is degenerate or memory
// runs out.
int curve_network_add_end(network_group* g, bicontact_curve* c, int at_end);
[[nodiscard]] network_group* network_group_new(std::int32_t capacity);
void network_group_free(network_group* g);
using network_group_owner = owner<network_group, network_group_free>;
// 1 merged, 0 when the source is done, -1 without memory.
int network_group_merge(network_group* target, network_group* source);
int curve_network_find_end(const curve_network* n, const bicontact_curve* c, int at_end,
                           network_group** group, std::int32_t* index);
void curve_network_drop_single(curve_network* n);
void curve_network_drop_loops(curve_network* n);
// Whether anything was removed.
int curve_network_compact(curve_network* n);
[[nodiscard]] network_pairs* network_pairs_new(const network_group* g);
void network_pairs_free(network_pairs* p);
using network_pairs_owner = owner<network_pairs, network_pairs_free>;
// Index of the best pair, or -1 when none scores at least -0.89999.
int network_best_pair(network_pairs* p, const network_group* g);
int curve_network_join(curve_network* n);
int curve_network_merge_pair(curve_network* n, network_group* g, std::int32_t e, std::int32_t f);
// Appends b to a's end (both cut where they meet); b is left empty. 1, or -1 without memory.
int bicontact_curve_join(bicontact_curve* a, bicontact_curve* b, int contact_mode);
[[nodiscard]] std::int32_t bicontact_join_index(const bicontact_curve* c, const vec3* p, int at_end);
// 1, or 0 when the curve has no end segment or it is degenerate.
int bicontact_end_dir(const bicontact_curve* c, int at_end, vec3* out);
[[nodiscard]] int bicontact_curve_is_steady(const bicontact_curve* c);
// 1 extended, 0 when e already lies on the curve, -1 when no point lies ahead within 60 degrees.
int network_extend_third(bicontact_curve* c, network_end* e, double distance);
// 1 extended, 0 nothing to close, -1 when the extension failed.
int network_close_gap(network_end* e0, network_end* e1, double distance);

// Relinks the curves with points in the optimiser's order (empty curves follow them); 1, or
// -1 for an empty list or when the optimiser cannot be made, started or fed (list unchanged).
int curve_list_order(bicontact_curve** list, const vec3* start);
// Empties one-point curves, orders the list, then (at most 10 passes) puts a later curve whose
// last tool centre lies within the distance of a curve's first one in plan, and which does
// not lie wholly below it, directly in front of it. The result of curve_list_order.
int curve_list_chain(bicontact_curve** list, const vec3* start, double distance);

}  // namespace tarnwick
