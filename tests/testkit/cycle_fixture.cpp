// Test class and recorders for the cycle framework tests.
#include "testkit/cycle_fixture.h"

#include <cstring>

#include "cycle/base/messages.h"
#include "cycle/base/nc_state.h"

namespace cycle_test {
namespace {

// Drives the cycle framework with stages that log their own name and return preset results. A test
// fills the one process-wide probe, starts a cycle whose slots are recording stages, and then
// reads back from the same probe which stages, events and records came through. The probe is
// shared by the test cycles of a process and keeps its contents until a test replaces them.
// Messages go a separate way, from channel 0 of the current message cycle into their own list.
probe g_probe;
std::vector<std::string> g_messages;

int capture_message(cycle_class*, output_record* r) {
    if (r->type == 101) g_messages.emplace_back(r->pair.text);
    return 1;
}

// Indexed by slot number, so the order must be that of cycle_slot; a slot without a name here
// would hold a null pointer, from which no std::string can be built.
const char* const slot_names[cycle_slot_count] = {
    "arguments", "init",  "read_pcf", "read_cfg", "version", "usage",  "help_p", "help_a",
    "help_y",    "opt_d", "params",   "params_kw", "check",  "run",    "finish", "end"};

// A stage receives the cycle but not its slot, so the slot number is fixed at compile time in a
// separate instance per slot.
template <int Slot>
int recording_stage(cycle_class* c) {
    probe& p = current_probe();
    p.calls.emplace_back(slot_names[Slot]);
    if (Slot == static_cast<int>(cycle_slot::init)) {
        for (int ch : p.channels_to_register)
            (void)cycle_channel_register(c, ch, record_handler, record_handler, 1);
    }
    if (Slot == static_cast<int>(cycle_slot::run)) {
        for (auto [ch, type] : p.emit_in_run) {
            output_record r;
            std::memset(&r, 0, sizeof r);
            r.type = type;
            cycle_emit(c, ch, &r);
        }
    }
    if (Slot == static_cast<int>(cycle_slot::end)) {
        const int result = p.results[Slot];
        (void)kern_cycle_end(c);
        return result;
    }
    return p.results[Slot];
}

template <std::size_t... I>
std::array<cycle_stage_fn, cycle_slot_count> recording_slots(std::index_sequence<I...>) {
    return {recording_stage<static_cast<int>(I)>...};
}

void event_recorder(cycle_class*, int event, std::uintptr_t) {
    current_probe().events.push_back(event);
}

}  // namespace

probe& current_probe() { return g_probe; }

cycle_class make_test_class() {
    cycle_class c;
    c.parent = &g_kernel_class;
    c.cycle_code = 4711;
    c.version_major = 1;
    c.long_name = "test cycle";
    c.short_name = "tstCyc";
    c.slots = recording_slots(std::make_index_sequence<cycle_slot_count>{});
    return c;
}

void record_events(cycle_class* c) { c->event_fn = event_recorder; }

int start_and_run(cycle_class* c, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    if (cycle_start(c, argv.data(), static_cast<unsigned>(argv.size()), cycle_start_full) == 0)
        return -1;
    return cycle_run(c);
}

int record_handler(cycle_class*, output_record* r) {
    // The channel is not passed to handlers; tests that need it read the record type.
    current_probe().records.push_back({-1, *r});
    return 1;
}

std::vector<std::string>& captured_messages() { return g_messages; }

message_cycle::message_cycle() {
    g_messages.clear();
    (void)cycle_channel_register(&c, 0, capture_message, capture_message, 1);
    nc_set_context(&c);
    msg_level_set(0, msg_level_default);
}

message_cycle::~message_cycle() {
    // Detached before the channels are freed, so that the current context does not point at a
    // cycle whose channels are gone.
    nc_set_context(nullptr);
    cycle_channels_free(&c);
    msg_level_set(0, msg_level_default);
}

}  // namespace cycle_test
