// Depth intervals of the contours of a pocket and the descending infeed levels derived from
// them: regular steps restarted at every height where a contour begins or ends.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"

namespace tarnwick {

struct depth_item {
    double top;
    double bottom;
    std::int32_t flag;
    std::int32_t link;
};

struct depth_list {
    std::int32_t capacity;
    std::int32_t count;
    depth_item* items;
};

struct depth_levels {
    std::int32_t capacity;
    std::int32_t count;
    double* levels;
};

inline constexpr double depth_tol = 1e-5;

[[nodiscard]] depth_list* depth_list_new(int n);
int depth_list_free(depth_list* list);
using depth_list_owner = owner<depth_list, depth_list_free>;
int depth_list_set(depth_list* list, int i, double top, double bottom, int flag, int link);
[[nodiscard]] int depth_item_contains(const depth_item* item, double z);
int depth_list_range(const depth_list* list, double* highest, double* lowest);
int depth_list_next_below(const depth_list* list, double z, double* value);
[[nodiscard]] depth_levels* depth_levels_build(const depth_list* list, double step);
int depth_levels_free(depth_levels* levels);
using depth_levels_owner = owner<depth_levels, depth_levels_free>;

}  // namespace tarnwick
