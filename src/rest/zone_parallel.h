// Parallel and level zone paths: the emission of a chain of parallel paths and the raising of
// a zone's tool centres, which the flow strategy shares.
#pragma once

#include "geom/link_params.h"
#include "geom/model.h"

namespace tarnwick {

struct bicontact_curve;
struct plist_chain;

// 1 when all paths went out, else the last emit result, -2 for a holder collision stop.
int zone_emit_parallel(plist_chain* chain, link_params* lp, model* m, bicontact_curve* zone);
// 1 when the tool centres were raised, else 0.
int zone_raise_centres(bicontact_curve* zone);

}  // namespace tarnwick
