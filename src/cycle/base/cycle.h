// The cycle framework: starting a cycle from an argument vector, running its stages in order,
// and the output channels through which every record of a run leaves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cycle/base/cycle_class.h"

namespace tarnwick {

// Start modes.
inline constexpr int cycle_start_full = 0;
inline constexpr int cycle_start_chain_only = 1;

// Largest argument count a start accepts.
inline constexpr unsigned cycle_max_arguments = 16383;

// Prepares a run: class chain, version text, argument parsing, input stage. Non-zero on
// success; 0 on an interface-version mismatch, a failing input stage or too many arguments.
[[nodiscard]] int cycle_start(cycle_class* cycle, const char* const* argv, unsigned argc,
                              int mode);
// Frees the run's arguments, parameter file name and lists (events 411/419).
void cycle_release(cycle_class* cycle);
// Puts the framework's run state back to its load values: the keyword block, the Z-level
// settings, the computation scale, the message level and cancel poll, the number format, the
// error-table modes and the values the level runs hand to the pocket runs. The version text,
// the debug switch, the last error and the signal words are kept. Called by the run start of
// the classes whose runs may read them (not by a pocket run nested in another run).
void cycle_run_start();
[[nodiscard]] int cycle_stage_input(cycle_class* cycle);
// Emits the configuration report of a full run (cfgSource, call/def and cfg records).
void cycle_report_config(cycle_class* cycle);
// Finds the string table key of a version block; 1 when found (key: 9 bytes with the NUL).
[[nodiscard]] int version_translation_find(char* key, const unsigned char* block,
                                           std::size_t length);
// Copies a text file to standard output in lines of at most line_length characters.
void text_file_to_stdout(const char* file_name, int line_length);
// The module's version text ("6.00-08.06.2001" until the version block has been read).
[[nodiscard]] const char* cycle_version_text();

// Runs the stages of a started cycle; returns 0 or the run code of the first failure.
[[nodiscard]] int cycle_run(cycle_class* cycle);
int cycle_stage_version(cycle_class* cycle);
int cycle_stage_usage(cycle_class* cycle);
int cycle_stage_help_parameters(cycle_class* cycle);
int cycle_stage_help_algorithm(cycle_class* cycle);
int cycle_stage_help_layers(cycle_class* cycle);
int cycle_stage_option_d(cycle_class* cycle);
int cycle_stage_init(cycle_class* cycle);
int cycle_stage_parameters(cycle_class* cycle);
int cycle_stage_check(cycle_class* cycle);
int cycle_stage_run(cycle_class* cycle);
int cycle_stage_finish(cycle_class* cycle);
int cycle_stage_end(cycle_class* cycle);

// Channels. Register: 1, or 0 when memory runs out; re-registering replaces the handlers and
// the enabled value and keeps the hooks.
[[nodiscard]] int cycle_channel_register(cycle_class* cycle, int channel,
                                         cycle_handler_fn pof_handler,
                                         cycle_handler_fn pcf_handler, std::int32_t enabled);
// 1 when the hook was appended; 0 for an unregistered channel or two null functions.
int cycle_hook_add(cycle_class* cycle, int channel, cycle_hook_fn pof_fn,
                   std::uintptr_t pof_context, cycle_hook_fn pcf_fn,
                   std::uintptr_t pcf_context);
void cycle_channels_free(cycle_class* cycle);
// Sends a record on a channel: the handler of the current output mode, then the hooks.
// Returns the handler's result, 0 when the channel is missing, disabled or has no handler.
int cycle_emit(cycle_class* cycle, int channel, output_record* record);

// Stages that do nothing.
int cycle_stage_ok(cycle_class* cycle);
int cycle_stage_fail(cycle_class* cycle);

}  // namespace tarnwick
