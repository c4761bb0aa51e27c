// A stand-in module that sends the channel-0 records its cycle arguments ask for, so that the
// host's side of the message contract can be tried on exact inputs: "msgfile=NAME" sends the
// record 109 "msgFile", "msg=TEXT" an error record 101 with TEXT ("number,values"),
// "missing=NAME" the record 102 of a missing required parameter, "signal=N" sets the
// signal-out word. Other arguments (the cycle name, -S) are passed over. Each record goes to
// callback A and then B, as the module sends channel 0.
#include <cstdlib>
#include <cstring>

#include "tarnwick/kvcs.h"

namespace {

int g_signal_in = 0;
int g_signal_out = 0;

bool starts_with(const char* text, const char* head) { return std::strncmp(text, head, std::strlen(head)) == 0; }

void send(host_record* host, kvcs_cycle* cycle, int type, const char* name, const char* text) {
    output_record r;
    std::memset(&r, 0, sizeof r);
    r.pair.type = type;
    std::strncpy(r.pair.name, name, sizeof r.pair.name - 1);
    std::strncpy(r.pair.text, text, sizeof r.pair.text - 1);
    if (host->callback_a != nullptr) (void)host->callback_a(cycle, 0, &r, host->context_a);
    if (host->callback_b != nullptr) (void)host->callback_b(cycle, 0, &r, host->context_b);
}

}  // namespace

extern "C" {

KVCS_EXPORT kvcs_cycle* kvCSgetCycle(void) { return reinterpret_cast<kvcs_cycle*>(&g_signal_in); }

KVCS_EXPORT int kvCSexecCycle(kvcs_cycle* cycle, int argc, char** argv, host_record* host) {
    g_signal_out = 0;
    for (int i = 0; i < argc && host != nullptr; ++i) {
        const char* a = argv[i];
        if (starts_with(a, "msgfile=")) {
            send(host, cycle, 109, "msgFile", a + 8);
        } else if (starts_with(a, "msg=")) {
            send(host, cycle, 101, "error", a + 4);
        } else if (starts_with(a, "missing=")) {
            char text[300];
            std::strcpy(text, "1,(");
            std::strncat(text, a + 8, 250);
            std::strcat(text, ")");
            send(host, cycle, 102, "error", text);
        } else if (starts_with(a, "signal=")) {
            g_signal_out = std::atoi(a + 7);
        }
    }
    return 1;
}

KVCS_EXPORT int kvCSsetSignal(kvcs_cycle*, int value) {
    const int previous = g_signal_in;
    g_signal_in = value;
    return previous;
}

KVCS_EXPORT int kvCSgetSignal(kvcs_cycle*) { return g_signal_out; }

}  // extern "C"
