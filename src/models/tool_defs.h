// The cycle's tool definitions: created and written at every job begin, released at its end.
#pragma once

#include <cstdio>

#include "cycle/base/cycle_class.h"

namespace tarnwick {

// Allocated zero-filled by tool_defs_output and released with tool_defs_free and sys_free.
struct tool_defs {
    int count;
};

// Creates the cycle's tool definition record and, in keyword mode with a stream, writes the
// cycle's tool definitions to it.
void tool_defs_output(std::FILE* stream, cycle_class* cycle);
// Frees the arrays the record holds and sets its counts to zero; the caller frees the record.
void tool_defs_free(tool_defs* defs);
// Reads *TOOL_REFERENCE and its *TREF_ entry from the cycle's keyword list; 1 when a tool
// reference was applied.
int tool_reference_read(cycle_class* cycle);

}  // namespace tarnwick
