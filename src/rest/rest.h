// Entry of the rest machining and pencil milling computation.
#pragma once

namespace tarnwick {

// Runs the computation from the keyword file (or, for null, from the keyword block as the
// cycle stages left it). 0 or more on success, -2 when cancelled, another negative value on
// failure.
int rest_cycle_run(const char* keyword_file);

}  // namespace tarnwick
