// Named tolerances and fixed sizes of the polygon region library. The arrangement code compares
// coordinates bit for bit where it means the same point; the values here are the few places
// where a distance or an angle decides instead.
#pragma once

#include <cstdint>
#include <numbers>

namespace tarnwick {

// A chord approximation needs a radius at least this large.
inline constexpr double region_chord_radius_min = 1e-20;

// The largest coordinate magnitude the library takes: points beyond it (and non-finite ones)
// are refused where they enter and by the arrangement. Within +-1e75 a coordinate difference
// stays within 2e75, a squared length or cross product within 8e150, and the side test's
// squared cross product, the highest power the arrangement forms (four differences), within
// 6.4e301, below the largest double (1.8e308). Beyond it these overflow, edge lengths and turn
// angles become infinite or NaN and every decision made from them is arbitrary.
inline constexpr double region_coordinate_limit = 1e75;

// The arrangement's tolerances scale with M, the largest absolute box coordinate of the graph:
// the side tolerance decides whether a vertex lies on a source edge's line, the nearness which
// edges are checked for order again after a new vertex was made (twelve side tolerances scaled
// by a million). The nearness holds its start value until the first set-up.
inline constexpr double region_side_tolerance_factor = 1e-14;
inline constexpr double region_nearness_side_multiple = 12.0;
inline constexpr double region_nearness_scale = 1e6;
inline constexpr double region_nearness_initial = 1e-6;
// A sweep's clip box is grown by this much on every side.
inline constexpr double region_clip_box_growth = 1e-6;

// The face fill: the height of a missing neighbour edge below (negated) or above a sample, and
// the half-size of the enclosing square of a graph without x-interval index.
inline constexpr double region_face_far_height = 1e30;
inline constexpr double region_face_frame_default = 1e30;

// A sweep whose passes keep cutting beyond this many passes fails instead of running on.
inline constexpr int region_sweep_pass_limit = 1000;

// Normalisation: the face fill's samples keep this distance from the edges of a ring.
inline constexpr double region_normalize_tolerance = 1e-6;

// Snapping: a chord shorter than this counts as its midpoint.
inline constexpr double region_snap_chord_min = 1e-12;

// Offset: both pre-snap tolerances of the source rings, the smallest chord angle of a circle
// approximation, the turn at a vertex below which it gets no circular sector, and the length
// below which a direction counts as zero.
inline constexpr double region_offset_presnap_tolerance = 1e-6;
inline constexpr double region_chord_angle_min = 1e-6;
inline constexpr double region_offset_turn_min = 1e-6;
inline constexpr double region_direction_length_min = 1e-20;

// The circle cache: slots, the distance within which a radius and a tolerance match a key, and
// the half circle every cached approximation spans.
inline constexpr int region_circle_cache_slots = 8;
inline constexpr double region_circle_key_match = 1e-6;
inline constexpr double region_circle_end_angle = std::numbers::pi;

// Records per block of the record pools.
inline constexpr std::int32_t region_edge_pool_block = 8192;
inline constexpr std::int32_t region_graph_pool_block = 8192;
inline constexpr std::int32_t region_winged_pool_block = 8192;
inline constexpr std::int32_t region_sweep_pool_block = 8192;
inline constexpr std::int32_t region_cell_pool_block = 32768;

// Insertion sort finishes the ranges of the median-of-three quicksorts at these sizes.
inline constexpr int region_pointer_sort_small = 7;
inline constexpr int region_abscissa_sort_small = 6;

}  // namespace tarnwick
