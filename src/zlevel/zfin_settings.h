// The Z-level settings record, as far as the code built so far reads it: the two point
// tolerances *STEP_MAX and *STEP_MIN with their defaults. The full record with its keyword
// table replaces this when the Z-level machining is built.
#pragma once

namespace tarnwick {

struct zfin_settings {
    double step_max = 10.0;  // *STEP_MAX
    double step_min = 0.01;  // *STEP_MIN
};

// The current settings record.
[[nodiscard]] zfin_settings* zfin_settings_get();

}  // namespace tarnwick
