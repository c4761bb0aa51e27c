// Stand-ins for the parallel emission, the fillet arcs and the pline contact that the flow
// strategy calls, until their own code is merged: they do the least that keeps a flow run
// well-defined (no arc, no contact change, nothing emitted).
#include "geom/plist.h"
#include "rest/fillet.h"
#include "rest/pline.h"
#include "rest/zone_parallel.h"

namespace tarnwick {

int zone_emit_parallel(plist_chain*, link_params*, model*, bicontact_curve*) { return 1; }
int zone_raise_centres(bicontact_curve*) { return 0; }
int fillet_arc_at(point_list* out, model*, const point_list*, const point_list*, double, double, int) {
    if (out != nullptr) out->count = 0;
    return 1;
}
double drop_height_at(model* m, const vec3*) { return m != nullptr ? m->z_bottom : 0.0; }
int curve_append_below(bicontact_curve*, double, double, double) { return 1; }
int pline_contact_points(point_list*, model*) { return 1; }
void plist_add_z(point_list* list, double value) {
    if (list == nullptr) return;
    for (int i = 0; i < list->count; ++i) list->points[i].z += value;
}

}  // namespace tarnwick
