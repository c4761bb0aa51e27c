// The rest machining and pencil milling entry: set-up, tool check, the tool-position sink wired
// to the NC output layer, then the boundary loop. The entry is the run's out-of-memory
// boundary: a work array that cannot grow (std::bad_alloc) ends the run with -1 and message
// 2001, after the stages have released what they hold on their way out.
#include "rest/zones/rest.h"

#include <new>

#include "contact/holder_state.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/messages.h"
#include "cycle/output/nc_feed.h"
#include "cycle/output/nc_output.h"
#include "paths/link_state.h"
#include "paths/sink.h"
#include "rest/setup/rest_state.h"
#include "rest/zones/rest_main.h"
#include "rest/setup/rest_setup.h"
#include "rest/zones/zone_driver.h"
#include "rest/zones/zone_flow.h"

namespace tarnwick {
namespace {

// Events of the sink that reach the NC output layer: part begin (1) and part end (32).
constexpr int rest_sink_event_mask = 33;
constexpr double rest_lift_min = 0.00001;
constexpr int rest_cancelled = -2;

int rest_move(const vec3* position, int flag) {
    vec3 p = *position;
    return nc_output_move(&p, flag);
}
int rest_path_open() { return nc_mode_literal_begin(); }
int rest_path_flush() { return nc_mode_literal_end(); }
int rest_part_begin(int event, double, double) { return nc_begin_part(event); }
int rest_part_end(int event, double, double) { return nc_end_part(event); }

int rest_cycle_stages(const char* keyword_file) {
    // A host runs many jobs in one process: the first move of this run must not connect from
    // the last position of the one before.
    sink_reset();
    link_run_start();
    // The flow strategy's count switches hold for one run, not for the life of the module.
    flow_switches_reset();
    // The set-up sets the output's length unit for this run; whatever follows the run (another
    // cycle in the same process) gets the plain one back.
    struct unit_restore {
        ~unit_restore() { nc_set_length_unit(1.0); }
    } restore;
    // The set-up leaves the block in computation lengths; every way out of the run scales it
    // back, so that the next job starts from the lengths it was given.
    struct block_unscale {
        ~block_unscale() { rest_block_unscale(); }
    } const unscale;

    if (rest_cycle_setup(keyword_file) < 0) {
        (void)msg_string(rest_msg_class, rest_msg_no_file, "* Error could not find file %s",
                         keyword_file != nullptr ? keyword_file : "");
        return -1;
    }
    if (rest_tool_check() == 0) {
        (void)msg_string(rest_msg_class, rest_msg_ref_radius,
                         "* Error: Reference radius < cutter radius ", "");
        return -1;
    }

    (void)sink_callbacks_set(rest_move, rest_path_open, rest_path_flush);
    sink_events_set(rest_sink_event_mask, rest_part_begin, rest_part_end);

    int result = rest_cycle_main();
    // A contact trace that the cancel poll stopped inside a long line fails to its caller,
    // which may end with its own error code: a failed run that was asked to stop is cancelled.
    if (result < 0 && result != rest_cancelled && cancel_poll() != 0) result = rest_cancelled;

    if (g_cfg_block.holdcheck_mode == 4) {
        const double lift = holder_lift_get();
        if (lift > rest_lift_min) {
            (void)msg_double(rest_msg_class, rest_msg_extra_lift, "* Extra tool lift = %f",
                             lift / comp_scale);
        }
        holder_lift_set(0.0);
    }
    return result;
}

}  // namespace

int rest_cycle_run(const char* keyword_file) {
    try {
        return rest_cycle_stages(keyword_file);
    } catch (const std::bad_alloc&) {
        // The zone driver's lists and grid are module statics that its own end did not reach.
        rest_free_zones();
        g_rest_state.rest_link_params.holder_grid = nullptr;
        try {
            (void)msg_string(rest_msg_class, rest_msg_no_memory, rest_msg_no_memory_text, "");
        } catch (const std::bad_alloc&) {
            // The message could not go out either; the result still says what happened.
        }
        return -1;
    }
}

}  // namespace tarnwick
