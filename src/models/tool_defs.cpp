// Tool definitions of a cycle. Placeholder until the tool definition text is read: the record
// is created empty and nothing is written.
#include "models/tool_defs.h"

#include "cycle/base/mem.h"

namespace tarnwick {

void tool_defs_output(std::FILE*, cycle_class* cycle) {
    if (cycle->tool_definitions == nullptr) {
        cycle->tool_definitions = static_cast<tool_defs*>(mem_alloc_zero(sizeof(tool_defs)));
    }
}

void tool_defs_free(tool_defs* defs) {
    if (defs != nullptr) defs->count = 0;
}

int tool_reference_read(cycle_class*) { return 0; }

}  // namespace tarnwick
