// The link state record and its setters.
#include "paths/link_state.h"

#include "contact/facet_dir.h"
#include "contact/holder_state.h"
#include "cycle/base/mem.h"
#include "geom/csys.h"
#include "paths/clearance.h"
#include "paths/link_facet.h"
#include "platform/platform.h"

namespace tarnwick {

// Holds the linking state in one global record that the setters change in place, without locking.
// Values persist between calls: link_state_reset clears only the position, retract and first-run
// flags, so installed hooks, modes and retract settings outlive a job and go back to defaults only
// in link_run_start. Drivers therefore install them after the run start.
constinit link_state g_link_state{};

void link_run_start() {
    g_link_state = link_state{};
    holder_state_reset();
    // The facet engine's strict switch lasts for one run.
    facet_dir_run_start();
    clearance_reset();
    facet_link_run_start();
}

// Unknown or stale points move too, since no flag is consulted. With d.x = 10, a stored x of 12
// becomes 2. d must not refer to a point of the record, as the loop would change it midway.
void link_state_shift(const vec3& d) {
    link_state& s = g_link_state;
    for (vec3* p : {&s.last_position, &s.previous_position, &s.retract_from, &s.retract_before, &s.cc_target,
                    &s.first_start, &s.first_next, &s.end_point}) {
        p->x -= d.x;
        p->y -= d.y;
        p->z -= d.z;
    }
}

int link_state_reset() {
    link_state& s = g_link_state;
    if (s.keep_position == 0) s.position_known = 0;
    s.retract_pending = 0;
    s.first_saved = 0;
    s.no_direct_link = 0;
    if (s.start_mark != 0) s.connection_mark = 1;
    const int differ = csys_axes_differ();
    // Set but not cleared here: once tilted, the mark stays until link_run_start, while the return
    // value reflects the current axes.
    if (differ != 0) s.axes_tilted = 1;
    return differ;
}

void link_keep_position_set(int flag) {
    g_link_state.keep_position = flag;
    // Switching the flag either way forgets the position, so only one recorded afterwards can
    // survive link_state_reset.
    g_link_state.position_known = 0;
}

int last_tool_position(vec3* out) {
    // Copied even when the position is unknown; callers must check the result.
    if (out != nullptr) *out = g_link_state.last_position;
    return g_link_state.position_known;
}

int link_flags_force() {
    g_link_state.no_direct_link = 1;
    g_link_state.area_mark = 1;
    g_link_state.connection_mark = 1;
    return 1;
}

void macro_params_set(const macro_params* mp) {
    if (mp != nullptr) g_link_state.retract_params = *mp;
}

void macro_params_get(macro_params* out) {
    if (out != nullptr && g_link_state.retract_pending != 0) *out = g_link_state.retract_params;
}

void macro_pending_option_set(int value) {
    if (g_link_state.retract_pending != 0)
        g_link_state.retract_params.macros_always = static_cast<std::int16_t>(value);
}

void macro_name_set(const char* name) {
    (void)str_copy_bounded(g_link_state.macro_name.data(), g_link_state.macro_name.size(),
                           name != nullptr ? name : "");
    g_link_state.macro_name_pending = 1;
}

void emit_axis_mode_set(int mode) { g_link_state.axis_mode = mode; }
void emit_start_mark_clear() { g_link_state.start_mark = 0; }
void emit_start_mark_set() { g_link_state.start_mark = 1; }

void job_end_point_set(int flag, const vec3* point) {
    g_link_state.end_point_set = flag;
    // A nonzero flag with a null point keeps the previously stored end point.
    if (flag != 0 && point != nullptr) g_link_state.end_point = *point;
}

// The earlier release has no offset mode: the flag stays 0.
void link_offset_mode_set(int flag) { g_link_state.offset_mode = earlier_release() ? 0 : flag; }
void macro_on_model_factor_set(double value) { g_link_state.on_model_factor = value; }
void approach_hook_set(link_hook_fn fn) { g_link_state.approach_hook = fn; }
void retract_hook_set(link_hook_fn fn) { g_link_state.retract_hook = fn; }

}  // namespace tarnwick
