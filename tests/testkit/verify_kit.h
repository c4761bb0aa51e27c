// The whole-job check of the probe's verify command, in process: reads the STL model and the
// POF tool path a job wrote and measures every move against the exact drop of the whole tool
// (tools/probe/path_verify.h), with the same defaults as the command.
#pragma once

#include <string>

#include "probe/path_verify.h"

namespace testkit {

struct job_check {
    bool ok = false;       // the files could be read and checked
    std::string message;   // why not
    double tolerance = 0;  // the tolerance used
    tarnwick::verify::verify_report report;
    tarnwick::verify::kind_report total;
};

// Checks the job's POF against the model with the tool; a negative tolerance takes the job's
// echoed machining tolerance (else 1e-4 R), a step of 0 a quarter of the radius. The reference
// point comes from the POF's header.
[[nodiscard]] job_check verify_job(const std::string& model, const std::string& pof,
                                   const tarnwick::verify::oracle_tool& tool, double tolerance = -1.0,
                                   double step = 0.0);

// One line per kind in the probe's words, for failure messages.
[[nodiscard]] std::string job_check_text(const job_check& c);

}  // namespace testkit
