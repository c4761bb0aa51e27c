// Entry of the rest machining and pencil milling computation.
#pragma once

namespace tarnwick {

// Runs the computation from the keyword file (or, for null, from the keyword block as the
// cycle stages left it). 0 or more on success, -2 when cancelled, another negative value on
// failure; -1 with message 2001 when memory runs out for a work array. Nothing is thrown.
int rest_cycle_run(const char* keyword_file);

}  // namespace tarnwick
