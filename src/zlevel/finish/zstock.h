// Stock pockets: each level contour's profile split into connected runs of segments, all
// pockets of a boundary pass ordered so that a pocket comes only after the pockets above it
// that it depends on (nearest next preferred), and handed back one by one in that order.
#pragma once

#include <cstdint>

#include "curves/pkont3d.h"
#include "geom/grid.h"
#include "geom/kont2d.h"

namespace tarnwick {

struct stock_pocket {
    double height;             // z of the first segment's start
    kont2d_contour* contour;   // the pocket's 2D segments
    pkont3d* profile;          // the pocket's segments with their data
};

struct pocket_pair_matrix {
    std::int32_t n;
    std::int8_t untested;  // 127
    std::int8_t* bytes;    // n x n; 127 untested, 1 independent, 0 dependent
};

inline constexpr const char* stockpocket_source = "stocpock2";
inline constexpr std::int32_t stockpocket_initial_capacity = 1000;
inline constexpr double stockpocket_join_tol = 0.001;
inline constexpr std::int8_t pocket_pair_untested = 127;
inline constexpr double stockpocket_same_box = 0.1;
inline constexpr double stockpocket_same_height = 1e-6;
inline constexpr double stockpocket_first_height = 1e-8;
inline constexpr int stockpocket_window_count = 1000;
inline constexpr double stockpocket_window_share = 0.2;

// The set is a dynarray of stock_pocket records. 1, 0 for an empty profile, -1 no memory.
int stockpocket_split(dynarray** set, const pkont3d* profile);
// 1 with the set's last pocket in the (emptied) profile; 0 when there is none (an empty set is
// freed and the reference cleared).
int stockpocket_pop(dynarray** set, pkont3d* profile);
// 1 ordered, 0 for fewer than two pockets or one without contour, -1 no memory. Prints one
// timing line on standard error.
int stockpocket_sort(dynarray* set, double distance, int strategy);
int ruppkvx_data_sort(dynarray* set, double distance, int strategy);
void stockpocket_destroy(stock_pocket* pocket);
// Frees every pocket and the set.
void stockpocket_set_free(dynarray* set);
[[nodiscard]] pocket_pair_matrix* pocket_pair_matrix_new(std::int32_t n);
void pocket_pair_matrix_free(pocket_pair_matrix* m);
// 1 independent, 0 dependent (cached in the matrix by the contours' index).
int stockpocket_overlap(const stock_pocket* a, const stock_pocket* b, pocket_pair_matrix* m, double d);

}  // namespace tarnwick
