// The tool text reader: each key is the first occurrence of its letters in the text, its
// value the number that follows.
#include <cstdlib>
#include <cstring>

#include "pocket/cycle/pocket_params.h"
#include "pocket/cycle/pocket_prepare.h"
#include "pocket/cycle/tolerances.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"

namespace tarnwick {

namespace {

bool key_value(const char* text, const char* key, double* out) {
    const char* p = std::strstr(text, key);
    // A missing key leaves *out untouched, so what the caller put there stays as the default. A
    // key with no number after it yields 0, since strtod then converts nothing.
    if (p == nullptr) return false;
    *out = std::strtod(p + std::strlen(key), nullptr);
    return true;
}

}  // namespace

void pocket_kernel_reset() {
    g_pocket_state.pocket_epsilon = 1e-4;
    g_pocket_state.pocket_eps_fixed = 1e-4;
    g_pocket_state.pocket_eps_tiny = 1e-14;
}

int pocket_parse_tool_text(const char* text) {
    pocket_state& ks = g_pocket_state;
    pocket_kernel_reset();
    ks.pocket_start_given = 0;
    ks.pocket_start_switch = 0;
    ks.pocket_start_node = -1;
    ks.pocket_start_position.elem = 0;
    ks.pocket_outer_orientation = 0;  // the check stage orients the input anew
    if (text == nullptr) text = "";
    double r = ks.pocket_tool_radius;
    (void)key_value(text, "R", &r);
    // The radius is stored before it is checked, so after a return of -1 the state holds the
    // rejected value.
    ks.pocket_tool_radius = r;
    if (r < pocket_tool_radius_min) {
        pocket_error_message_number(pocket_error_tool_radius);
        return -1;
    }
    double zm = 0.5;
    // A ratio outside [0, 1) is reported but does not stop the reading; 0.5 takes its place.
    if (key_value(text, "ZM", &zm) && (zm < 0.0 || zm >= 1.0)) {
        pocket_error_message_number(pocket_error_step_over);
        zm = 0.5;
    }
    double xa = 0, ya = 0;
    // The start point counts only when both keys are found; with one of them the flag cleared
    // above stays 0.
    if (key_value(text, "XA", &xa) && key_value(text, "YA", &ya)) {
        ks.pocket_start_given = 1;
        ks.pocket_start_point = {xa, ya};
    }
    // The default 0.5 becomes 0.495, just under one half.
    ks.pocket_step_ratio = zm * 0.99;
    return 0;
}

}  // namespace tarnwick
