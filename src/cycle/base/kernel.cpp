// The kernel class "Zyklenkern" and its stages.
#include "cycle/base/kernel.h"

#include "cycle/base/cycle.h"
#include "cycle/base/emit.h"
#include "cycle/base/help.h"
#include "cycle/base/mem.h"
#include "cycle/base/param_list.h"

namespace tarnwick {

int kern_read_pcf(cycle_class*) { return 1; }
int kern_read_cfg(cycle_class*) { return 1; }

int kern_cycle_end(cycle_class* cycle) {
    emit_text_pair(cycle, 0, 104, "cycleEnd", cycle->long_name);
    cycle_channels_free(cycle);
    return 1;
}

int cycle_help_text(cycle_class* cycle, const char* topic) {
    char* language = param_get(cycle->params, "SystemLanguage");
    char* file = param_get(cycle->params, topic);
    int result = 0;
    if (file != nullptr) result = help_file_print(file, language != nullptr ? language : "???");
    sys_free(language);
    sys_free(file);
    return result;
}

int kern_help_parameters(cycle_class* cycle) { return cycle_help_text(cycle, "parameters"); }
int kern_help_algorithm(cycle_class* cycle) { return cycle_help_text(cycle, "algorithm"); }
int kern_help_layers(cycle_class* cycle) { return cycle_help_text(cycle, "layers"); }

constinit cycle_class g_kernel_class = cycle_class_root_head(
    1, 5, 0, 25, 3, 1999, "Zyklenkern",
    {cycle_stage_ok, cycle_stage_ok, kern_read_pcf, kern_read_cfg, cycle_stage_ok,
     cycle_stage_ok, kern_help_parameters, kern_help_algorithm, kern_help_layers,
     cycle_stage_ok, cycle_stage_ok, cycle_stage_ok, cycle_stage_ok, cycle_stage_ok,
     cycle_stage_ok, kern_cycle_end});

}  // namespace tarnwick
