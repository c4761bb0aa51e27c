// A kind-3 model from triangles that are already in the computation frame, taken as they are
// (no vertex snapping): the drop-cutter checks against independent results and the probe need
// the file's own triangles.
#pragma once

#include "geom/model.h"
#include "geom/trilist.h"

namespace tarnwick {

// Takes ownership of tris (also on failure): sorts them highest top first, makes the item
// boxes and the model's box, and hands them to the model's empty geometry slots. 0, or -1 for
// a null or empty list or when memory runs out.
int model_take_tris(model* m, trilist* tris);

}  // namespace tarnwick
