// The Z-level settings record, as far as the code built so far reads it: the two point
// tolerances *STEP_MAX and *STEP_MIN with their defaults, and the module-wide precision of the
// line/arc output. The full record with its keyword table replaces the record when the Z-level
// machining is built.
#pragma once

namespace tarnwick {

struct zfin_settings {
    double step_max = 10.0;  // *STEP_MAX
    double step_min = 0.01;  // *STEP_MIN
};

// The current settings record.
[[nodiscard]] zfin_settings* zfin_settings_get();

// The Z-level precision that the line/arc output uses (times 0.75) as its chord tolerance:
// -1.0 from load on. The settings transfer that would copy *PRECISION into it is not part
// of any path of the module, so it keeps that value; the setter exists for that transfer.
[[nodiscard]] double zfin_precision();
void zfin_precision_set(double value);

}  // namespace tarnwick
