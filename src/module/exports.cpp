// The four exports of the module and the forwarding of output records to the host's three
// callback pairs. Nothing else is visible outside the library.
#include <cstdint>

#include "cycle/base/cycle.h"
#include "cycle/classes/cyc3d.h"
#include "tarnwick/kvcs.h"

namespace tarnwick {
namespace {

constexpr int exec_depth_max = 8;
int g_exec_depth = 0;
kvcs_cycle* g_default_cycle = nullptr;

int call_host(kvcs_callback fn, cycle_class* cycle, int channel, output_record* record,
              void* context) {
    if (fn == nullptr) return 1;
    return fn(cycle_to_host(cycle), channel, record, context) != 0 ? 1 : 0;
}

// One forwarder per channel: which of the host's callbacks receive the channel's records.
template <int Channel>
int host_event_forwarder(cycle_class* cycle, output_record* record, std::uintptr_t context) {
    auto* host = reinterpret_cast<host_record*>(context);
    if constexpr (Channel == 0) {
        const int a = call_host(host->callback_a, cycle, Channel, record, host->context_a);
        const int b = call_host(host->callback_b, cycle, Channel, record, host->context_b);
        return a != 0 && b != 0 ? 1 : 0;
    } else if constexpr (Channel == 1 || Channel == 2) {
        return call_host(host->callback_b, cycle, Channel, record, host->context_b);
    } else if constexpr (Channel == 3 || Channel == 40) {
        return call_host(host->callback_c, cycle, Channel, record, host->context_c);
    } else {
        return call_host(host->callback_a, cycle, Channel, record, host->context_a);
    }
}

struct forwarder_entry {
    int channel;
    cycle_hook_fn fn;
};
constexpr forwarder_entry forwarders[] = {
    {0, host_event_forwarder<0>},   {1, host_event_forwarder<1>},
    {2, host_event_forwarder<2>},   {3, host_event_forwarder<3>},
    {10, host_event_forwarder<10>}, {11, host_event_forwarder<11>},
    {12, host_event_forwarder<12>}, {31, host_event_forwarder<31>},
    {35, host_event_forwarder<35>}, {40, host_event_forwarder<40>},
    {41, host_event_forwarder<41>}, {42, host_event_forwarder<42>},
};

void exec_cycle_host_hook(cycle_class* cycle, int event, std::uintptr_t user_data) {
    if (event != cycle_event::first_record) return;
    auto* host = reinterpret_cast<host_record*>(user_data);
    if (host == nullptr ||
        (host->callback_a == nullptr && host->callback_b == nullptr &&
         host->callback_c == nullptr))
        return;
    for (const forwarder_entry& f : forwarders) {
        // Channels the cycle does not serve get no hook.
        (void)cycle_hook_add(cycle, f.channel, f.fn, user_data, nullptr, 0);
    }
}

cycle_class* resolve(kvcs_cycle* cycle) {
    if (cycle != nullptr) return cycle_from_host(cycle);
    return cycle_class_current();
}

// Keeps the nesting depth, the running mark and the event callback right however the run
// ends.
struct exec_guard {
    cycle_class* cycle;
    exec_guard(cycle_class* c) : cycle(c) {
        ++g_exec_depth;
        cycle->in_exec = 1;
    }
    ~exec_guard() {
        cycle->event_fn = nullptr;
        cycle->event_data = 0;
        cycle->in_exec = 0;
        --g_exec_depth;
    }
    exec_guard(const exec_guard&) = delete;
    exec_guard& operator=(const exec_guard&) = delete;
};

int exec_cycle(cycle_class* cycle, int argc, char** argv, host_record* host) {
    if (g_exec_depth >= exec_depth_max) return 0;
    // A nested run of the record that is already running would free the channel list its
    // outer run is walking.
    if (cycle->in_exec != 0) return 0;
    if (argc < 0) return 0;
    exec_guard guard(cycle);
    if (cycle_start(cycle, argv, static_cast<unsigned>(argc), cycle_start_full) == 0) return 0;
    cycle->event_fn = exec_cycle_host_hook;
    cycle->event_data = reinterpret_cast<std::uintptr_t>(host);
    (void)cycle_run(cycle);  // the outcome reaches the host through records and signal-out
    return 1;
}

}  // namespace
}  // namespace tarnwick

extern "C" {

KVCS_EXPORT kvcs_cycle* kvCSgetCycle(void) {
    if (tarnwick::g_default_cycle == nullptr) {
        tarnwick::g_default_cycle = tarnwick::cycle_to_host(tarnwick::cycle_class_current());
    }
    return tarnwick::g_default_cycle;
}

KVCS_EXPORT int kvCSexecCycle(kvcs_cycle* cycle, int argc, char** argv, host_record* host) {
    try {
        return tarnwick::exec_cycle(tarnwick::resolve(cycle), argc, argv, host);
    } catch (...) {
        return 0;
    }
}

KVCS_EXPORT int kvCSsetSignal(kvcs_cycle* cycle, int value) {
    tarnwick::cycle_class* c = tarnwick::resolve(cycle);
    const int previous = c->signal_in;
    c->signal_in = value;
    return previous;
}

KVCS_EXPORT int kvCSgetSignal(kvcs_cycle* cycle) { return tarnwick::resolve(cycle)->signal_out; }

}  // extern "C"
