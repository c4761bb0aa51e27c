// Stand-ins of the corner fillets and the arc rounding until they are built: no arcs, and the
// rounding leaves a path as it is.
#include "rest/arc_round.h"
#include "rest/fillet.h"

#include "geom/plist.h"

namespace tarnwick {

int fillet_path_a(model*, plist_chain*, bicontact_curve*, double, double, double, int, int, double, double) {
    return 0;
}
int fillet_path_b(model*, plist_chain*, bicontact_curve*, double, double, double, int, double, int) { return 0; }
int fillet_arc(double, double, int, const bicontact_point*, point_list* out) {
    if (out != nullptr) out->count = 0;
    return -1;
}
int fillet_arc_at(point_list* out, model*, const point_list*, const point_list*, double, double, int) {
    if (out != nullptr) out->count = 0;
    return 1;
}
int arc_path_round(point_list* path, double, double) { return path != nullptr && path->count > 0 ? 1 : 0; }

}  // namespace tarnwick
