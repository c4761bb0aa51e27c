// The polygon region library's part of a run's start.
#pragma once

namespace tarnwick {

// Empties the circle cache of the offsets and puts the sweep and snap tolerances back to their
// load values. A cached circle is found for any radius and tolerance within a small distance of
// its key, so what an earlier run cached would decide the chords of this run's offsets. The
// spare cells of the x-interval index are kept: they are only storage.
void regions_run_start();

}  // namespace tarnwick
