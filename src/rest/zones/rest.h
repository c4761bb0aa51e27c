// Entry of the rest machining and pencil milling computation.
#pragma once

namespace tarnwick {

// Runs the computation from the keyword file (or, for null, from the keyword block as the
// cycle stages left it). 0 or more on success, -2 when cancelled, another negative value on
// failure; -1 with message 2001 when memory runs out for a work array. Nothing is thrown.
int rest_cycle_run(const char* keyword_file);

// Puts the module-wide state of this folder back to its load values: the set-up's model, tool,
// link parameters, NC values and run values, the rest information and the section lists, what
// the zone drivers hold (work list, holder grid, stock model), the curve generation's lists and
// claim counters, the profile-line step bound, symmetry tolerance and centre-distance switch,
// the fillet and profile switches, the crossing gates, the flow switches, the corner
// tolerance of the sections, the parallel zones' open block, the temporary KVX writer and the
// boundary output file.
void rest_run_start();

}  // namespace tarnwick
