// The POF tool path writer: the line-form handlers of the output channels, the module output
// stream they write to, and the per-job state (job levels, first-position protocol, alias
// switch, layer-32 mark, object counter, job clock).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "cycle/base/cycle_class.h"

namespace tarnwick {

// Messages of the job's output: a file named by pofFilename that cannot be opened (the job
// goes to standard output instead, value the file name), and output that could not be
// written, flushed or closed at the job end (value the file name, "standard output", or
// "output stream" for a stream a caller selected; the cycle's signal-out becomes 1).
inline constexpr int pof_msg_open_failed = 1120;
inline constexpr int pof_msg_write_failed = 1108;

// Selects the module output stream: a stream (result 1) or, for null, standard output (0).
int pof_select_output(std::FILE* stream);
// The current module output stream; null before the first selection.
[[nodiscard]] std::FILE* pof_output_stream();

int pof_line_job(cycle_class* c, output_record* r);
int pof_line_call(cycle_class* c, output_record* r);
int pof_line_text(cycle_class* c, output_record* r);
// Channels 3 to 6: one "N: ---" line per record.
template <int Channel>
int pof_line_rule(cycle_class* c, output_record* r);
int pof_line_frame(cycle_class* c, output_record* r);
int pof_line_tool(cycle_class* c, output_record* r);
int pof_line_mark(cycle_class* c, output_record* r);
int pof_line_point(cycle_class* c, output_record* r);
int pof_line_ch31(cycle_class* c, output_record* r);
int pof_line_ch33(cycle_class* c, output_record* r);
int pof_line_ch35(cycle_class* c, output_record* r);
int pof_line_ch36(cycle_class* c, output_record* r);
int pof_line_motion(cycle_class* c, output_record* r);
int callback_noop(cycle_class* c, output_record* r);

// The line handler for a channel (pof_line_rule for 3 to 6), or null.
[[nodiscard]] cycle_handler_fn pof_line_handler(int channel);

inline constexpr std::size_t pof_date_size = 64;
// "HH:MM:SS MM/DD/YY Www Mmm" of the local time.
void pof_date_text(char* buffer);
// Sets the current job level's layer-32 mark when a digit group of the text is 32.
void pof_mark_layer32(const char* text);
// A new UUID text, "null" when none could be made; the buffer holds at least 37 characters.
void uuid_text(char* buffer, std::size_t size);
// Writes the P1..P20 arguments of the job header; returns the number of "arg" lines.
int pof_write_arg_list(cycle_class* c);

// A record text for an output line: at most max characters (null: none), CR and LF as blanks,
// so that a value can never split a record over lines.
[[nodiscard]] std::string record_line_text(const char* text, std::size_t max);

// Current job level (-1 outside any job) and the writer's object counter.
[[nodiscard]] int pof_job_level();
[[nodiscard]] long pof_object_count();

}  // namespace tarnwick
