// The stage runner: the mode stages that the argument switches ask for, or the full sequence
// init, parameters, check, run, finish and end, each through a wrapper that fires its events.
#include "cycle/base/cycle.h"

namespace tarnwick {
namespace {

// Drives a started cycle through its stages and condenses the outcome into one run code. cycle_run
// picks between the help and information stages and the full sequence by the mode bits that
// cycle_start left in the record, so a start must come first. The stages go through wrappers that
// fire a before and an after event around the class's slot function. A slot that is still empty
// after inheritance yields 0, which cycle_run reads as failure. Whichever way is taken, the run
// ends in cycle_release, so the parameter lists are gone when it returns.
int call_stage(cycle_class* cycle, cycle_slot slot, int before, int after) {
    cycle_fire(cycle, before);
    const cycle_stage_fn fn = cycle->slot(slot);
    const int result = fn != nullptr ? fn(cycle) : 0;
    cycle_fire(cycle, after);
    return result;
}

}  // namespace

int cycle_stage_version(cycle_class* c) {
    return call_stage(c, cycle_slot::version, cycle_event::version_before,
                      cycle_event::version_after);
}
int cycle_stage_usage(cycle_class* c) {
    return call_stage(c, cycle_slot::usage, cycle_event::usage_before, cycle_event::usage_after);
}
int cycle_stage_help_parameters(cycle_class* c) {
    return call_stage(c, cycle_slot::help_parameters, cycle_event::help_parameters_before,
                      cycle_event::help_parameters_after);
}
int cycle_stage_help_algorithm(cycle_class* c) {
    return call_stage(c, cycle_slot::help_algorithm, cycle_event::help_algorithm_before,
                      cycle_event::help_algorithm_after);
}
int cycle_stage_help_layers(cycle_class* c) {
    return call_stage(c, cycle_slot::help_layers, cycle_event::help_layers_before,
                      cycle_event::help_layers_after);
}
int cycle_stage_option_d(cycle_class* c) {
    return call_stage(c, cycle_slot::option_d, cycle_event::option_d_before,
                      cycle_event::option_d_after);
}

// Does not use call_stage because the configuration report has to go out between the slot function
// and the after event. The report is made even when the init function returns 0.
int cycle_stage_init(cycle_class* c) {
    cycle_fire(c, cycle_event::init_before);
    const cycle_stage_fn fn = c->slot(cycle_slot::init);
    const int result = fn != nullptr ? fn(c) : 0;
    cycle_report_config(c);
    cycle_fire(c, cycle_event::init_after);
    return result;
}

// keyword_mode was set by cycle_stage_input from the parameter file's name, so the parameters are
// taken from the same kind of input that was read.
int cycle_stage_parameters(cycle_class* c) {
    return call_stage(c,
                      c->keyword_mode != 0 ? cycle_slot::parameters_from_keywords
                                           : cycle_slot::parameters,
                      cycle_event::parameters_before, cycle_event::parameters_after);
}
int cycle_stage_check(cycle_class* c) {
    return call_stage(c, cycle_slot::check, cycle_event::check_before, cycle_event::check_after);
}
int cycle_stage_run(cycle_class* c) {
    return call_stage(c, cycle_slot::run, cycle_event::run_before, cycle_event::run_after);
}
int cycle_stage_finish(cycle_class* c) {
    return call_stage(c, cycle_slot::finish, cycle_event::finish_before,
                      cycle_event::finish_after);
}
int cycle_stage_end(cycle_class* c) {
    return call_stage(c, cycle_slot::end, cycle_event::end_before, cycle_event::end_after);
}

int cycle_run(cycle_class* cycle) {
    int code = run_code::ok;
    // The mask leaves out mode_file_given (0x100), so a start with just a parameter file takes the
    // full sequence below.
    if ((cycle->mode_bits & mode_any_stage) != 0) {
        struct mode_stage {
            std::uint16_t bit;
            int (*wrapper)(cycle_class*);
            int code;
        };
        static constexpr mode_stage stages[] = {
            {mode_version, cycle_stage_version, run_code::version},
            {mode_usage, cycle_stage_usage, run_code::usage},
            {mode_help_parameters, cycle_stage_help_parameters, run_code::help_parameters},
            {mode_help_algorithm, cycle_stage_help_algorithm, run_code::help_algorithm},
            {mode_help_layers, cycle_stage_help_layers, run_code::help_layers},
            {mode_option_d, cycle_stage_option_d, run_code::option_d},
        };
        // Several bits may be set; their stages run in table order, not argument order, until one
        // returns 0. With version and usage both set, a version stage returning 0 gives code 11
        // and usage is not run.
        for (const mode_stage& s : stages) {
            if ((cycle->mode_bits & s.bit) != 0 && s.wrapper(cycle) == 0) {
                code = s.code;
                break;
            }
        }
    } else {
        (void)cycle_stage_init(cycle);  // a failing init stage does not stop the run
        if (cycle_stage_parameters(cycle) == 0) {
            code = run_code::parameters;
        } else if (cycle_stage_check(cycle) == 0) {
            code = run_code::check;
        } else if (cycle_stage_run(cycle) == 0) {
            code = run_code::run;
        } else if (cycle_stage_finish(cycle) == 0) {
            code = run_code::finish;
        }
        // The end stage runs even after an earlier stage failed, and its own failure counts only
        // if nothing failed before. If check returns 0, run and finish are skipped, end is still
        // called, and the code stays 22 whatever end returns.
        if (cycle_stage_end(cycle) == 0 && code == run_code::ok) code = run_code::end;
    }
    cycle_release(cycle);
    return code;
}

}  // namespace tarnwick
