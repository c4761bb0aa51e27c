// Output channels: a cycle's sorted list of registered channels, each with a handler per
// output mode and a list of hooks; cycle_emit hands a record to the handler and then the hooks.
#include <algorithm>
#include <new>

#include "cycle/base/cycle.h"

namespace tarnwick {
namespace {

// Keeps a cycle's channels in a vector ordered by number, so that lookups can use a binary search.
// A channel has to be registered before hooks can be added or records sent to it. Emitting runs
// callbacks that may change the same vector, so a node pointer returned here holds only until the
// next insertion or release.
cycle_channel* channel_find(cycle_class* cycle, int number) {
    auto it = std::lower_bound(
        cycle->channels.begin(), cycle->channels.end(), number,
        [](const cycle_channel& c, int n) { return static_cast<int>(c.number) < n; });
    return (it != cycle->channels.end() && it->number == number) ? &*it : nullptr;
}

}  // namespace

int cycle_channel_register(cycle_class* cycle, int channel, cycle_handler_fn pof_handler,
                           cycle_handler_fn pcf_handler, std::int32_t enabled) {
    // Numbers are stored in 16 bits; one outside that range is refused before either event fires.
    if (channel < 0 || channel > 0xFFFF) return 0;
    cycle_fire(cycle, cycle_event::register_before);
    int result = 1;
    if (cycle_channel* c = channel_find(cycle, channel)) {
        // The hook list is left alone, so hooks survive a re-registration.
        c->enabled = enabled;
        c->pof = pof_handler;
        c->pcf = pcf_handler;
    } else {
        try {
            // Inserting at the lower bound keeps the order that channel_find relies on: 5 goes
            // between 3 and 8.
            auto it = std::lower_bound(
                cycle->channels.begin(), cycle->channels.end(), channel,
                [](const cycle_channel& ch, int n) { return static_cast<int>(ch.number) < n; });
            cycle_channel node;
            node.number = static_cast<std::uint16_t>(channel);
            node.enabled = enabled;
            node.pof = pof_handler;
            node.pcf = pcf_handler;
            cycle->channels.insert(it, std::move(node));
        } catch (const std::bad_alloc&) {
            result = 0;
        }
    }
    // Fires after a failed allocation too, so each register_before is paired with a
    // register_after.
    cycle_fire(cycle, cycle_event::register_after);
    return result;
}

int cycle_hook_add(cycle_class* cycle, int channel, cycle_hook_fn pof_fn,
                   std::uintptr_t pof_context, cycle_hook_fn pcf_fn,
                   std::uintptr_t pcf_context) {
    if (pof_fn == nullptr && pcf_fn == nullptr) return 0;
    cycle_channel* c = channel_find(cycle, channel);
    if (c == nullptr) return 0;
    try {
        c->hooks.push_back(cycle_hook{pof_fn, pof_context, pcf_fn, pcf_context});
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

void cycle_channels_free(cycle_class* cycle) {
    cycle->channels.clear();
    // clear destroys the nodes with their hooks but keeps the capacity; this asks for that memory
    // back.
    cycle->channels.shrink_to_fit();
}

int cycle_emit(cycle_class* cycle, int channel, output_record* record) {
    if (cycle == nullptr) return 0;
    if (cycle->first_record_pending == 1) {
        // Cleared before the event fires, so a record emitted from within the event does not fire
        // it again. This happens even when the channel turns out to be missing or disabled.
        cycle->first_record_pending = 0;
        cycle_fire(cycle, cycle_event::first_record);
    }
    cycle_channel* c = channel_find(cycle, channel);
    if (c == nullptr || c->enabled != 1) return 0;
    // Read once, so handler and hooks of one record use the same mode even if a callback changes
    // it.
    const bool pof = cycle->output_mode == output_mode_pof;
    int result = 0;
    if (cycle_handler_fn handler = pof ? c->pof : c->pcf) result = handler(cycle, record);
    // A handler may register channels and so move the node: look the channel up again, and
    // walk the hooks by index since a hook may add hooks.
    c = channel_find(cycle, channel);
    for (std::size_t i = 0; c != nullptr && i < c->hooks.size(); ++i) {
        // Copied because a hook that adds hooks may reallocate the list while it is running. One
        // appended to this channel during the walk still sees the current record.
        const cycle_hook hook = c->hooks[i];
        if (pof) {
            if (hook.pof_fn != nullptr) (void)hook.pof_fn(cycle, record, hook.pof_context);
        } else {
            if (hook.pcf_fn != nullptr) (void)hook.pcf_fn(cycle, record, hook.pcf_context);
        }
        // If the hook removed the channel, the lookup gives null and the walk ends.
        c = channel_find(cycle, channel);
    }
    return result;
}

int cycle_stage_ok(cycle_class*) { return 1; }
int cycle_stage_fail(cycle_class*) { return 0; }

}  // namespace tarnwick
