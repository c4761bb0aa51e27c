// Passes sent straight from the pocket tree before its traversal (split paths): the rings that
// lie directly inside an outermost ring, each framed by the "full" marks, and the outermost
// rings themselves; and the start move of a pass.
#pragma once

#include "geom/types.h"

namespace tarnwick {

// Rings with exactly one outer link whose own ring has none: "full" "start", the ring's
// elements, "full" "end"; each is marked done. 1, or -1 when no buffer for a contour.
int tree_emit_full_passes();
// Rings without outer links: their elements; each is marked done. 1, or -1 as above.
int tree_emit_root_passes();
// Prepares the move to a and sends the line from a to b through the element output. 1.
int pocket_output_line(pt2 a, pt2 b);

}  // namespace tarnwick
