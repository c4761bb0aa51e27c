// The shared parts of the init stages: parameter switches, geometry source, message file and
// the output channels.
#include "cycle/output/cycle_init.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cycle/base/cycle.h"
#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/param_list.h"
#include "cycle/output/kvx_writer.h"
#include "cycle/output/pof_writer.h"

namespace tarnwick {

// Turns a cycle's parameters into the settings its init stage needs and picks the output channels
// that get handlers. The switches read here travel in one small struct to cycle_init_channels,
// which pairs a line handler with an exchange handler for each channel it registers. Texts from
// param_get belong to the caller and go back through sys_free, and the list that param_set returns
// is stored in cycle->params again.
bool cycle_param_true(const cycle_class* cycle, const char* name) {
    char* v = param_get(cycle->params, name);
    const bool on = v != nullptr && std::strcmp(v, "true") == 0;
    sys_free(v);
    return on;
}

cycle_output_switches cycle_output_switches_read(const cycle_class* cycle) {
    return {cycle_param_true(cycle, "NCOutp"), cycle_param_true(cycle, "drillPointsOutp"),
            cycle_param_true(cycle, "originalOutp")};
}

void cycle_init_geometry_source(cycle_class* cycle, char** geometry_source) {
    if (char* precision = param_get(cycle->params, "precision")) {
        num_precision_set(static_cast<std::uint16_t>(std::strtol(precision, nullptr, 10)));
        sys_free(precision);
    }
    char* geo = param_get(cycle->params, "geoSource");
    if (geo == nullptr) return;
    cycle->params = param_set(cycle->params, "sourceGeometry", geo, param_from_module);
    // The source is already stored as sourceGeometry, so geoOut can replace geoSource below
    // without losing the input's name.
    if (cycle->output_mode == output_mode_pcf) {
        // The copy is made before the old text is freed, so a failed copy leaves the previous
        // source in place.
        if (char* copy = str_dup(geo)) {
            sys_free(*geometry_source);
            *geometry_source = copy;
        }
        if (char* out = param_get(cycle->params, "geoOut")) {
            cycle->params = param_set(cycle->params, "geoSource", out, param_from_module);
            sys_free(out);
        }
    }
    sys_free(geo);
}

char* cycle_init_message_file(const cycle_class* cycle, const char* default_name) {
    char* message_file = nullptr;
    if (char* language = param_get(cycle->params, "SystemLanguage")) {
        // The value of SystemLanguage is itself the name of the parameter looked up here.
        message_file = param_get(cycle->params, language);
        sys_free(language);
    }
    if (message_file == nullptr) message_file = param_get(cycle->params, "MessageFile");
    if (message_file == nullptr) message_file = str_dup(default_name);
    return message_file;
}

void cycle_init_channels(cycle_class* cycle, const cycle_output_switches& on) {
    auto reg = [&](int channel) {
        (void)cycle_channel_register(cycle, channel, pof_line_handler(channel),
                                     pof_kvx_handler(channel), 1);
    };
    reg(0);
    reg(1);
    reg(2);
    if (on.nc_output) reg(3);
    for (int ch = 4; ch <= 6; ++ch) {
        // A machine number of 2 registers channels 4 and 5; 0 registers none of the three, and
        // numbers above 3 add nothing.
        if (cycle->m_number >= ch - 3) reg(ch);
    }
    reg(10);
    reg(11);
    reg(12);
    if (on.drill_points) reg(30);
    reg(31);
    if (on.nc_output) reg(32);
    if (on.original) reg(33);
}

}  // namespace tarnwick
