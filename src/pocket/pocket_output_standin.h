// Stand-ins for the output of pocket moves, the ramp plunges and the pocket cycle record, until
// the families that own them are built: the element output sends each element as a plain feed
// or arc move on the current pocket cycle (nothing without one), and the ramp preparation does
// nothing. Their owners replace this file.
#pragma once

#include "cycle/base/cycle_class.h"
#include "geom/types.h"
#include "pocket/elem.h"
#include "pocket/pocket_cycle.h"

namespace tarnwick {

// Sends one element as a move: a line as a feed to its end, an arc as an arc move. 1.
int pocket_output_element(const pocket_element* e);

// Decides at a pass start whether a ramp is to be buffered; does nothing here.
void ramp_prepare(pt2 p);

}  // namespace tarnwick
