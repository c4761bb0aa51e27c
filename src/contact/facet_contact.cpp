// Facet contact engine and cone collision (stand-in): no cone collides.
#include "contact/facet_contact.h"

namespace tarnwick {

int model_cone_collides(model* m, const vec3* p, const vec3* a, double length, double angle, bucket_grid* grid,
                        int flags, double r1, double r2, double h1, double h2) {
    (void)m, (void)p, (void)a, (void)length, (void)angle, (void)grid, (void)flags;
    (void)r1, (void)r2, (void)h1, (void)h2;
    return 0;
}

}  // namespace tarnwick
