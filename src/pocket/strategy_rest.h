// stand-in
#pragma once
#include "geom/types.h"
namespace tarnwick {
// Shares one rest mode variable across all includers, with the two rest calls beside it.
extern int pocket_rest_mode;
int pocket_rest_areas_run(const char* layer, double radius);
void rest_arc_set(pt2 centre, pt2 start, pt2 end, double radius);
}  // namespace tarnwick
