// The exchange-format form of the output channels (output mode -PCF): the job's records as
// objects of the KVX exchange format in the file that the parameter geoOut names, and the
// bypass list of the job's channel-0 records, written to "kvByPass.pof" when a missing
// parameter ends the job. The exchange file and the bypass list are module globals that live
// from a job's begin record to its end record, so a job begun inside another one closes the
// outer job's file.
#pragma once

#include <cstdio>

#include "cycle/base/cycle_class.h"

namespace tarnwick {

inline constexpr char kvx_bypass_file[] = "kvByPass.pof";

int pof_kvx_job(cycle_class* c, output_record* r);
int pof_kvx_text(cycle_class* c, output_record* r);
int pof_kvx_arg(cycle_class* c, output_record* r);
int pof_kvx_tool(cycle_class* c, output_record* r);
int pof_kvx_point(cycle_class* c, output_record* r);
int pof_kvx_contour(cycle_class* c, output_record* r);
int pof_kvx_motion(cycle_class* c, output_record* r);

// The exchange-form handler of a channel (callback_noop for the channels that write nothing),
// or null for a channel without one.
[[nodiscard]] cycle_handler_fn pof_kvx_handler(int channel);

// Puts a copy of the text at the newest end of the bypass list (nothing when memory runs out).
void pof_bypass_add(const char* text);
void pof_bypass_free();
// Closes an exchange file that an earlier run left open and empties the bypass list.
void kvx_writer_run_start();
// Replaces "kvByPass.pof" by the bypass list (oldest entry first; no file when the list is
// empty), then closes the exchange file.
void pof_close();

// The open exchange file, or null.
[[nodiscard]] std::FILE* kvx_output_file();

}  // namespace tarnwick
