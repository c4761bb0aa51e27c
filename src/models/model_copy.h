// The part of a triangle model that lies over an XY box, copied into another model record, so
// that the pencil cut control can work on one section of the model at a time.
#pragma once

#include "geom/model.h"
#include "geom/types.h"

namespace tarnwick {

// Copies every source triangle whose XY extent overlaps the box (lo, hi) widened by the
// margin strictly (when lo < hi in x and y; otherwise the source's own XY box) into a new list
// of the target, with item boxes, the source's box and z_top, and no grid; the target's other
// fields stay. 0 (also for a source without a triangle list, the target then untouched), or
// -1 when memory runs out.
int model_copy_in_box(const model* source, model* target, pt2 lo, pt2 hi, double margin);

}  // namespace tarnwick
