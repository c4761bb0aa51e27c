// The roughing set-up: module-wide roughing state, plunge grid and plunge node, seed order,
// model loading with the boundary face filter, the drop test of level positions and the
// release of the state at the end of a run.
#include "zlevel/rough_setup.h"

#include <cmath>

#include "contact/model_contact.h"
#include "cycle/base/error.h"
#include "models/tool_shape.h"

namespace tarnwick {
namespace {

constinit zrough_state g_zrough{};

}  // namespace

zrough_state* zrough_state_get() { return &g_zrough; }

void zrough_set_model(const model* m) {
    if (m == nullptr) return;
    g_zrough.copy = *m;
    g_zrough.tool = m->tool != nullptr ? *m->tool : tool_shape{};
    g_zrough.copy.tool = m->tool != nullptr ? &g_zrough.tool : nullptr;
}

model* zrough_get_model() { return g_zrough.stock; }

int zrough_point_below_model(const vec3* point) {
    model* m = &g_zrough.copy;
    if (point == nullptr || m->tool == nullptr || (m->tris == nullptr && m->facets == nullptr)) return 0;
    // The test tool is smaller by the allowance, so that a tool just touching a wall at the
    // level does not count as covered.
    const tool_shape saved = g_zrough.tool;
    shape_apply_allowance(&g_zrough.tool, zrough_below_allowance, 0);
    vec3 p{point->x, point->y, point->z - zrough_below_drop};
    vec3 contact{};
    std::int32_t kind = 0;
    const int r = model_contact_point(m, &p, &contact, &kind);
    g_zrough.tool = saved;
    if (r < 0) return tw_fail;
    if (r == 0) return 0;
    return point->z + zrough_below_tol < p.z ? 1 : 0;
}

}  // namespace tarnwick
