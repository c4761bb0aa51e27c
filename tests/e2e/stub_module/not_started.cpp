// A stand-in module whose kvCSexecCycle never starts a run (it returns 0 for any argument
// vector), so that the host's report of a run that did not start can be seen for a short
// argument vector too.
#include "tarnwick/kvcs.h"

namespace {
int g_signal_in = 0;
}  // namespace

extern "C" {

KVCS_EXPORT kvcs_cycle* kvCSgetCycle(void) { return reinterpret_cast<kvcs_cycle*>(&g_signal_in); }
KVCS_EXPORT int kvCSexecCycle(kvcs_cycle*, int, char**, host_record*) { return 0; }
KVCS_EXPORT int kvCSsetSignal(kvcs_cycle*, int value) {
    const int previous = g_signal_in;
    g_signal_in = value;
    return previous;
}
KVCS_EXPORT int kvCSgetSignal(kvcs_cycle*) { return 0; }

}  // extern "C"
