// Layer and tag operations on ring layers: reversal, tagging by entry, open-element scans,
// the stock containment test, and the check that the inner input contours lie inside the
// first one.
#pragma once

#include "pocket/layer.h"

namespace tarnwick {

// Every contour reversed, ccw and left_side toggled, cutting tags := the entry index; 0, or
// -1 when an entry cannot be written back.
int layer_reverse_all(const char* name);
// Every tag := its entry index; 0, or -1.
int layer_tag_by_entry(const char* name);
// 1 when every entry after the first crosses entry 0 or lies inside it; 0 (error 3042); -1
// (error 3024) for an empty layer.
int input_inner_contours_check(const char* name);
[[nodiscard]] int contour_has_open_element(const pocket_element* e, int n);
// 1 in stock mode when a stock contour of the layer with ccw != left_side contains it.
[[nodiscard]] int contour_inside_stock_contour(const pocket_element* e, int n, const char* name);

}  // namespace tarnwick
