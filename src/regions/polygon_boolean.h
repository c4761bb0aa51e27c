// The boolean drivers on native polygons. Every operation is carried out as a union by the
// operand overlay: a complement becomes a bounded set by an enclosing square around it, the
// union of the operands is assembled, and the square is stripped again (the plane minus holes)
// or, for the complement of a union, one square ring is removed before the assembly. Operand
// nodes are consumed on success and on failure alike; failures set error 1 and return null,
// while null with error 0 is the empty set.
#pragma once

#include "regions/polygon_store.h"

namespace tarnwick {

[[nodiscard]] polygon_node* polygon_unite(polygon_node* a, polygon_node* b, int* error);
// The complement of x united with y.
[[nodiscard]] polygon_node* polygon_nor(polygon_node* x, polygon_node* y, int* error);
// a intersected with b: the complement of the union of both complements; a missing operand is
// the empty set.
[[nodiscard]] polygon_node* polygon_intersect(polygon_node* a, polygon_node* b, int* error);
// a minus b (a missing b takes nothing away).
[[nodiscard]] polygon_node* polygon_subtract(polygon_node* a, polygon_node* b, int* error);

// The same over chains of nodes (linked through previous/next).
[[nodiscard]] polygon_node* polygon_unite_list(polygon_node* chain, int* error);
[[nodiscard]] polygon_node* polygon_nor_list(polygon_node* chain, int* error);
[[nodiscard]] polygon_node* polygon_intersect_list(polygon_node* chain, int* error);
// The union of nodes none of which is a complement.
[[nodiscard]] polygon_node* polygon_unite_parts(polygon_node* chain, int* error);

// The assembled node without its enclosing square ring: a square minus holes becomes the plane
// minus those holes (a complement node), the square alone the whole plane. The node is freed on
// failure.
[[nodiscard]] polygon_node* polygon_strip_square(polygon_node* node, int* error);

// Half-size of an enclosing square around the graphs (either may be null; graphs without
// vertices are passed over): ceil of the largest absolute box coordinate, plus 1; 0 when no
// graph has vertices. failure 1 when a box cannot be computed.
[[nodiscard]] double graphs_square_half_size(polygon_graph* a, polygon_graph* b, int* failure);

}  // namespace tarnwick
