// Named tolerances and fixed sizes of the polygon region library. The arrangement code compares
// coordinates bit for bit where it means the same point; the values here are the few places
// where a distance or an angle decides instead.
#pragma once

#include <cstdint>

namespace tarnwick {

// A chord approximation needs a radius at least this large.
inline constexpr double region_chord_radius_min = 1e-20;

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
