// Order and boxes of model geometry: triangles and facet records are kept highest top first,
// with one box per item in two parallel arrays (item_min, item_max) that the grids and contact
// searches read instead of the items.
#pragma once

#include <cstdint>

#include "geom/model.h"
#include "geom/trilist.h"

namespace tarnwick {

// Facet tops closer than this are equal for the facet order.
inline constexpr double facet_top_tol = 1e-5;

// Facet records by their top (largest corner z), highest first: 0 when the tops differ by
// less than 1e-5, 1 when a's is lower, -1 when higher. For sort_records.
[[nodiscard]] int cmp_value_desc(const void* a, const void* b);
// The same order by the exact tops: the part builders sort with it, since tops within 1e-5
// may end in any order and a comparison with a tolerance is no strict weak order.
[[nodiscard]] int cmp_facet_top_exact_desc(const void* a, const void* b);
// Triangles by their largest vertex z, highest first, exact.
[[nodiscard]] int cmp_max_z_desc(const void* a, const void* b);

// In-place heapsorts, highest top first by the exact largest vertex or corner z (for facets the
// design counts tops within 1e-5 as equal; any order among them is allowed, the exact one
// included). Equal tops end in no defined order.
void trilist_sort_top_desc(trilist* list);
void facets_sort_top_desc(std::int32_t count, facet_rec* facets);

[[nodiscard]] double tri_top_z(const tri3& t);
[[nodiscard]] double facet_top_z(const facet_rec& f);

// Componentwise minimum and maximum over each item's vertices or corners, in item order.
void tri_item_boxes(const tri3* items, std::int32_t count, vec3* item_min, vec3* item_max);
void facet_item_boxes(const facet_rec* items, std::int32_t count, vec3* item_min,
                      vec3* item_max);

// Widens the box (box_min, box_max) by the point, each coordinate separately.
void box_include(const vec3& point, vec3* box_min, vec3* box_max);

}  // namespace tarnwick
