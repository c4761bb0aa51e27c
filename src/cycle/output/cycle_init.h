// The parts of a cycle's init stage that the common 3D cycle and the pocket cycle share: the
// output switches, the number precision and geometry source taken from the parameters, the
// message file's name, and the registration of the output channels both of them write.
#pragma once

#include "cycle/base/cycle_class.h"

namespace tarnwick {

// A parameter whose whole value is "true".
[[nodiscard]] bool cycle_param_true(const cycle_class* cycle, const char* name);

// The output switches of the parameters "NCOutp", "drillPointsOutp" and "originalOutp".
struct cycle_output_switches {
    bool nc_output;
    bool drill_points;
    bool original;
};
[[nodiscard]] cycle_output_switches cycle_output_switches_read(const cycle_class* cycle);

// "precision" sets the number precision. "geoSource" is kept as "sourceGeometry"; in
// parameter-file mode *geometry_source takes a copy of it and "geoOut", when given, becomes
// the new "geoSource".
void cycle_init_geometry_source(cycle_class* cycle, char** geometry_source);

// The message file: the parameter named by "SystemLanguage", else "MessageFile", else the
// cycle's default. A new copy (free it with sys_free), or null.
[[nodiscard]] char* cycle_init_message_file(const cycle_class* cycle, const char* default_name);

// Registers the line and exchange handlers of channels 0-2, 3 with NC output, 4-6 up to the
// cycle's machine number, 10-12, 30 with drill points, 31, 32 with NC output and 33 with the
// original output.
void cycle_init_channels(cycle_class* cycle, const cycle_output_switches& on);

}  // namespace tarnwick
