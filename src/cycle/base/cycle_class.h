// The cycle class record: a static record that is both a machining cycle's class and its only
// instance. Its head names the cycle, holds the state of one run and carries 16 stage slots;
// classes form a single-inheritance chain in which an empty slot takes the parent's slot when
// the class is first started. Each class defines its record as a struct derived from
// cycle_class that adds its own parameter fields.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tarnwick/kvcs.h"

namespace tarnwick {

struct cycle_class;
struct param_list;
struct tool_defs;

using cycle_stage_fn = int (*)(cycle_class*);
using cycle_event_fn = void (*)(cycle_class*, int event, std::uintptr_t user_data);
using cycle_handler_fn = int (*)(cycle_class*, output_record*);
using cycle_hook_fn = int (*)(cycle_class*, output_record*, std::uintptr_t context);
// Puts back, at the start of a run of the class, everything the class's computation reads that
// an earlier run in the process may have changed.
using cycle_run_start_fn = void (*)(cycle_class*);

inline constexpr std::uint16_t cycle_interface_version = 5;

// Stage slots in slot order.
enum class cycle_slot : int {
    arguments = 0,
    init,
    read_parameter_file,
    read_keyword_file,
    version,
    usage,
    help_parameters,
    help_algorithm,
    help_layers,
    option_d,
    parameters,
    parameters_from_keywords,
    check,
    run,
    finish,
    end,
};
inline constexpr int cycle_slot_count = 16;

// Mode bits of the argument vector.
inline constexpr std::uint16_t mode_version = 0x1;
inline constexpr std::uint16_t mode_usage = 0x2;
inline constexpr std::uint16_t mode_help_parameters = 0x4;
inline constexpr std::uint16_t mode_help_algorithm = 0x8;
inline constexpr std::uint16_t mode_help_layers = 0x10;
inline constexpr std::uint16_t mode_option_d = 0x20;
inline constexpr std::uint16_t mode_any_stage = 0x3F;
inline constexpr std::uint16_t mode_file_given = 0x100;

inline constexpr std::int32_t output_mode_pof = 0;
inline constexpr std::int32_t output_mode_pcf = 1;

// Event codes fired through the class's event callback.
namespace cycle_event {
inline constexpr int arguments_before = 111, arguments_after = 119;
inline constexpr int input_before = 121, input_after = 129;
inline constexpr int register_before = 131, register_after = 139;
inline constexpr int version_before = 211, version_after = 219;
inline constexpr int usage_before = 221, usage_after = 229;
inline constexpr int help_parameters_before = 231, help_parameters_after = 239;
inline constexpr int help_algorithm_before = 241, help_algorithm_after = 249;
inline constexpr int help_layers_before = 251, help_layers_after = 259;
inline constexpr int option_d_before = 261, option_d_after = 269;
inline constexpr int init_before = 311, first_record = 312, init_after = 319;
inline constexpr int parameters_before = 321, parameters_after = 329;
inline constexpr int check_before = 331, check_after = 339;
inline constexpr int run_before = 341, run_after = 349;
inline constexpr int finish_before = 351, finish_after = 359;
inline constexpr int end_before = 391, end_after = 399;
inline constexpr int release_before = 411, release_after = 419;
}  // namespace cycle_event

// Run codes of cycle_run.
namespace run_code {
inline constexpr int ok = 0;
inline constexpr int version = 11, usage = 12, help_parameters = 13, help_algorithm = 14,
                     help_layers = 15, option_d = 16;
inline constexpr int parameters = 21, check = 22, run = 23, finish = 24, end = 31;
}  // namespace run_code

struct cycle_hook {
    cycle_hook_fn pof_fn = nullptr;
    std::uintptr_t pof_context = 0;
    cycle_hook_fn pcf_fn = nullptr;
    std::uintptr_t pcf_context = 0;
};

struct cycle_channel {
    std::uint16_t number = 0;
    std::int32_t enabled = 0;        // delivers only when exactly 1
    cycle_handler_fn pof = nullptr;  // handler in the POF output mode
    cycle_handler_fn pcf = nullptr;  // handler in the PCF output mode
    std::vector<cycle_hook> hooks;   // in order of addition
};

using frame16 = std::array<double, 16>;
inline constexpr frame16 frame16_identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct cycle_class {
    cycle_class* parent = nullptr;
    std::int32_t initialised = 0;
    std::uint32_t interface_version = cycle_interface_version;
    std::int32_t cycle_code = 0;
    std::uint16_t version_major = 0, version_minor = 0, version_year = 0, version_month = 0,
                  version_day = 0;
    const char* long_name = nullptr;
    const char* short_name = nullptr;

    // Run state, reset by cycle_start and released by cycle_release.
    std::vector<std::string> positional;
    char* parameter_file = nullptr;  // heap copy of the -S name, or null
    std::uint16_t mode_bits = 0;
    std::uint16_t m_number = 0;
    std::int32_t output_mode = output_mode_pof;
    std::int32_t first_record_pending = 0;
    std::vector<cycle_channel> channels;  // sorted by number, each number once
    param_list* params = nullptr;
    std::int32_t keyword_mode = 0;
    param_list* cfg = nullptr;
    std::int32_t keyword_output = 0;
    frame16 nc_frame = frame16_identity;    // axes in columns 0-2, origin in column 3
    frame16 tool_frame = frame16_identity;

    std::array<cycle_stage_fn, cycle_slot_count> slots{};
    // Called by every full cycle_start before the arguments are parsed; an empty entry takes
    // the parent's when the class is first started, as the slots do.
    cycle_run_start_fn run_start = nullptr;
    cycle_event_fn event_fn = nullptr;
    std::uintptr_t event_data = 0;
    std::int32_t signal_in = 0;
    std::int32_t signal_out = 0;
    tool_defs* tool_definitions = nullptr;
    std::int32_t reserved = 0;

    // Set while kvCSexecCycle runs this record, so that a nested call on the same record
    // cannot free the channels and hooks the outer run is walking.
    std::int32_t in_exec = 0;

    [[nodiscard]] cycle_stage_fn slot(cycle_slot s) const {
        return slots[static_cast<std::size_t>(s)];
    }
};

// Builds the fixed part of a class head; the remaining fields keep their initial values. A
// class without a parent (the kernel) counts as initialised from the start.
constexpr cycle_class cycle_class_head(cycle_class* parent, std::int32_t code,
                                       std::uint16_t major, std::uint16_t minor,
                                       std::uint16_t day, std::uint16_t month,
                                       std::uint16_t year, const char* long_name,
                                       const char* short_name,
                                       std::array<cycle_stage_fn, cycle_slot_count> slots) {
    cycle_class c;
    c.parent = parent;
    c.cycle_code = code;
    c.version_major = major;
    c.version_minor = minor;
    c.version_day = day;
    c.version_month = month;
    c.version_year = year;
    c.long_name = long_name;
    c.short_name = short_name;
    c.slots = slots;
    return c;
}

constexpr cycle_class cycle_class_root_head(
    std::int32_t code, std::uint16_t major, std::uint16_t minor, std::uint16_t day,
    std::uint16_t month, std::uint16_t year, const char* long_name,
    std::array<cycle_stage_fn, cycle_slot_count> slots) {
    cycle_class c = cycle_class_head(nullptr, code, major, minor, day, month, year, long_name,
                                     nullptr, slots);
    c.initialised = 1;
    return c;
}

// Gives the fields that a class adds behind the head the values of a fresh record (the class's
// defaults), keeping the head: chain, slots, run state and signal words. The texts the record
// owns must be released first; the fresh record owns none.
template <class T>
void cycle_fields_reset(T& record, T fresh) {
    static_cast<cycle_class&>(fresh) = std::move(static_cast<cycle_class&>(record));
    record = fresh;
}

inline cycle_class* cycle_from_host(kvcs_cycle* c) { return reinterpret_cast<cycle_class*>(c); }
inline kvcs_cycle* cycle_to_host(cycle_class* c) { return reinterpret_cast<kvcs_cycle*>(c); }

// Fires an event through the class's event callback, when one is set.
void cycle_fire(cycle_class* cycle, int event);

}  // namespace tarnwick
