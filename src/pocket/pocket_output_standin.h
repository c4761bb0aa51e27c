// Stand-ins for the output of pocket moves, the ramp plunges and the pocket cycle record, until
// the families that own them are built: the element output sends each element as a plain feed
// or arc move on the current pocket cycle (nothing without one), and the ramp preparation does
// nothing. Their owners replace this file.
#pragma once

#include "cycle/base/cycle_class.h"
#include "geom/types.h"
#include "pocket/elem.h"

namespace tarnwick {

// The pocket cycle record on which the kernel emits its records; null until a cycle sets it.
extern cycle_class* pocket_current_cycle;

// Sends one element as a move: a line as a feed to its end, an arc as an arc move. 1.
int pocket_output_element(const pocket_element* e);

// Decides at a pass start whether a ramp is to be buffered; does nothing here.
void ramp_prepare(pt2 p);

}  // namespace tarnwick
