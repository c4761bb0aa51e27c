// The pocket cycle's class record and its bookkeeping stages. The init stage registers the
// output channels and sends the run's opening records and the parameter echo; finish frees
// the input layers and returns to the clearance plane; end closes the job and turns a kernel
// error of the run into the class's signal.
#include "pocket/cycle/pocket_cycle.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <string_view>

#include "cycle/base/cycle.h"
#include "cycle/base/emit.h"
#include "cycle/base/kernel.h"
#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/param_list.h"
#include "cycle/output/cycle_init.h"
#include "cycle/output/kvx_writer.h"
#include "cycle/output/pof_writer.h"
#include "geom/csys.h"
#include "pocket/cycle/pocket_cfg.h"
#include "pocket/cycle/run_start.h"
#include "pocket/cycle/strategy_rest.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_rest_circle.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

namespace {

// Supplies the stage functions of the pocket cycle and builds the class record whose slots point
// at them. pocket_cycle_run_start puts the record and the pocket state back to their starting
// values, pocket_setup opens the output, and pocket_finish closes it. In keyword mode
// pocket_compute_cfg goes through the settings record and a parameter file before it joins the
// ordinary parameter reading. The stages share g_pocket_state, above all its error flag, which
// setup clears and finish turns into a signal. The cast to pocket_class is unchecked, so each
// cycle given to it must really be one.
pocket_class* as_pocket(cycle_class* c) { return static_cast<pocket_class*>(c); }

}  // namespace

int pocket_setup(cycle_class* cycle) {
    pocket_class* c = as_pocket(cycle);
    g_pocket_state.pocket_current_cycle = cycle;
    // The flag belongs to one run: a kernel error of an earlier run must not signal this one.
    g_pocket_state.pocket_error_flag = 0;
    // The rest pass of an earlier run leaves its mode, flag and circle set; a later run of the
    // process must not filter its pieces by that circle.
    g_pocket_state.rest_mode = 0;
    g_pocket_state.rest_pass_active = 0;
    g_pocket_state.rest_circle = rest_circle_rec{};

    // Set before the output switches are read, so that they are read with this value in the list.
    // pocket_write_pcf later sets NCOutp to "true".
    if (cycle->keyword_mode != 0) {
        cycle->params = param_set(cycle->params, "NCOutp", "false", param_from_module);
    }
    const cycle_output_switches on = cycle_output_switches_read(cycle);
    const bool nc_output = on.nc_output;
    const bool drill_points = on.drill_points;
    const bool original = on.original;

    std::string layers;
    // Builds a list without a leading comma: "3,12,30,32,33" with all switches on and "12" with
    // all off, since layer 12 does not depend on a switch.
    auto layer = [&](unsigned n) {
        char text[16];
        std::snprintf(text, sizeof text, layers.empty() ? "%u" : ",%u", n);
        layers += text;
    };
    if (nc_output) layer(3);
    layer(12);
    if (drill_points) layer(30);
    if (nc_output) layer(32);
    if (original) layer(33);

    cycle_init_geometry_source(cycle, &c->geometry_source);
    // The returned name belongs to this function, which frees it once its record has been sent.
    char* message_file = cycle_init_message_file(cycle, c->default_message_file);
    cycle_init_channels(cycle, on);

    if (cycle->keyword_mode != 0) cycle->keyword_output = 1;

    (void)emit_text_pair(cycle, 0, 103, "cycle", cycle->long_name);
    if (message_file != nullptr) {
        (void)emit_text_pair(cycle, 0, 109, "msgFile", message_file);
        sys_free(message_file);
    }
    if (!layers.empty()) (void)emit_text_pair(cycle, 0, 110, "layers", layers.c_str());

    for (const param_list* p = cycle->params; p != nullptr; p = p->next) {
        if (p->name == nullptr || p->value == nullptr) continue;
        const std::string text = std::string("\"") + p->name + "\":=\"" + p->value + "\"";
        // Parameters that rank below the call file are echoed as definitions, the others as call
        // values. A toolDiameter of 10 is sent as "toolDiameter":="10".
        if (p->flag < param_from_call_file) {
            (void)emit_text_pair(cycle, 1, 202, "def", text.c_str());
        } else {
            (void)emit_text_pair(cycle, 1, 201, "call", text.c_str());
        }
    }

    cycle_comments_emit(cycle);
    tool_axis_in_frame(cycle, 0.0, 0.0, 1.0);
    // pocket_finish repeats this test, so a job part is ended only under the condition that began
    // it. Change both together.
    if (const std::int32_t job = param_job_id(cycle->params); job > 0) {
        (void)job_part_begin(cycle, job, nullptr, nullptr);
    }
    return 1;
}

int pocket_help_parameters(cycle_class* cycle) { return cycle_help_text(cycle, "parameters"); }
int pocket_help_algorithm(cycle_class* cycle) { return cycle_help_text(cycle, "algorithm"); }
int pocket_help_layers(cycle_class* cycle) { return cycle_help_text(cycle, "layers"); }

// The order matters: the settings are stored first, the frame is taken from them, and only then
// can the parameter file be written, because its start point is transformed by that frame.
int pocket_compute_cfg(cycle_class* cycle) {
    pocket_settings_record& s = *pocket_settings;
    (void)pocket_settings_from_cfg(cycle->cfg);
    const vec3 o{s.ncko_o[0], s.ncko_o[1], s.ncko_o[2]};
    const vec3 x{s.ncko_x[0], s.ncko_x[1], s.ncko_x[2]};
    const vec3 y{s.ncko_y[0], s.ncko_y[1], s.ncko_y[2]};
    const vec3 z{s.ncko_z[0], s.ncko_z[1], s.ncko_z[2]};
    // Both coordinate systems receive the same frame.
    csys_set_b(&o, &x, &y, &z);
    csys_set_a(&o, &x, &y, &z);
    (void)csys_init();
    // Must come before the file is written, so that toolReference comes out as "tip".
    if (pocket_read_tool_reference(cycle) == 1) s.tool_tip = 1;
    // The 16 extra bytes take the slash, the seven characters of the file name and the terminator.
    char path[pocket_text_size + 16];
    // A path that does not fit or a file that cannot be written does not end the stage; the
    // parameters are read in either case.
    if (pocket_work_file_path(path, sizeof path, "tmp.pcf") == 1) (void)pocket_write_pcf(path);
    return pocket_read_parameters(cycle);
}

int pocket_release_input(cycle_class* cycle) {
    const pocket_class* c = as_pocket(cycle);
    (void)layer_free("INPUT");
    (void)layer_free("SPAN");
    // With a retract plane of 5 and a clearance plane of 50 the tool still has to rise to 50; with
    // equal planes no move is sent.
    if (c->retractPlane < c->clearancePlane) (void)path_rapid_z(cycle, c->clearancePlane);
    return 1;
}

int pocket_finish(cycle_class* cycle) {
    if (const std::int32_t job = param_job_id(cycle->params); job > 0) {
        (void)job_part_end(cycle, job, nullptr, nullptr);
    }
    (void)emit_text_pair(cycle, 0, 104, "cycleEnd", cycle->long_name);
    // The signal is set on the class record itself, not on the cycle passed in.
    if (g_pocket_state.pocket_error_flag != 0) pocket_cycle_class.signal_in = 1;
    return 1;
}

int pocket_read_parameter_file(cycle_class* cycle) { return kern_read_pcf_call_file(cycle); }

// Replaces one slot in place and returns its argument, so the call can be nested; null is passed
// through.
cycle_class* pocket_set_file_reader(cycle_class* cycle) {
    if (cycle != nullptr) {
        cycle->slots[static_cast<std::size_t>(cycle_slot::read_parameter_file)] =
            pocket_read_parameter_file;
    }
    return cycle;
}

namespace {
constexpr cycle_stage_fn none = nullptr;

// Being constexpr, it can serve both the static record and the reset in pocket_cycle_run_start.
// The stage list is positional, so a function put in the wrong place would run as another stage.
constexpr pocket_class make_pocket() {
    pocket_class c;
    static_cast<cycle_class&>(c) = cycle_class_head(
        &g_kernel_class, pocket_cycle_code, 6, 0, 8, 6, 2001, pocket_long_name, pocket_short_name,
        {cycle_stage_fail, pocket_setup, none, none, none, none, pocket_help_parameters,
         pocket_help_algorithm, pocket_help_layers, cycle_stage_ok, pocket_read_parameters,
         pocket_compute_cfg, pocket_prepare, pocket_run, pocket_release_input, pocket_finish});
    c.run_start = pocket_cycle_run_start;
    return c;
}
}  // namespace

// constinit makes the compiler reject a start value that needs code at run time, so the record is
// complete before any dynamic initialization.
constinit pocket_class pocket_cycle_class = make_pocket();

void pocket_cycle_run_start(cycle_class* cycle) {
    if (cycle == &pocket_cycle_class) {
        // The texts are released before the reset puts fresh fields over them.
        pocket_cycle_class.release_texts();
        cycle_fields_reset(pocket_cycle_class, make_pocket());
        pocket_cycle_class.signal_in = 0;
    }
    // Runs for other cycles too, while the record above is reset only for the class itself.
    pocket_state_reset();
}

}  // namespace tarnwick
