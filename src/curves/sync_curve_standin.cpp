// Placeholder entries of the sync-point curves until their rebuilding is written: every call
// fails, so a morph or sync-segment curve cannot be moved yet.
#include "curves/sync_curve.h"

namespace tarnwick {

int sync_curve_offset(profile_curve*, double) { return -1; }
int sync_curve_load(profile_curve*) { return -1; }
int sync_segment_offset(profile_curve*, double) { return -1; }
int sync_segment_load(profile_curve*) { return -1; }

}  // namespace tarnwick
