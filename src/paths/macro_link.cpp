// The macro choice without surface adaptation and link contexts: the settings are copied and
// the macro is built from them.
#include "paths/macro_link.h"

#include "paths/link_state.h"
#include "paths/macro.h"

namespace tarnwick {

link_macro* macro_create_link(const model*, int type, const vec3* from, const vec3* to,
                              const macro_params* mp, int direction, const point_list* path,
                              int index, const vec3* axis, double) {
    if (from == nullptr || to == nullptr || mp == nullptr) return nullptr;
    macro_params copy = *mp;
    link_state& s = g_link_state;
    s.adapt_keep_one = 0;
    s.adapt_skip_next = 0;
    return macro_build(type, from, to, &copy, direction, path, index, axis);
}

void macro_adapt_set(int on) {
    link_state& s = g_link_state;
    if (s.macro_adapt != 0 && on == 0) s.adapt_keep_one = 1;
    if (s.macro_adapt == 0 && on == 1) s.adapt_skip_next = 1;
    s.macro_adapt = on;
}

void macro_adapt_plain_retract_set(int flag) { g_link_state.adapt_plain_retract = flag; }

void link_context_set(link_context* context, int holder_test) {
    g_link_state.active_context = context;
    g_link_state.context_holder_test = holder_test;
}

}  // namespace tarnwick
