// Guide-curve contact paths: the set-up of the reduction's random-keep switch.
#include "contact/curve_contact_path.h"

#include "geom/plist_reduce.h"

namespace tarnwick {
namespace {

void set_random_keep(int random_variation) {
    plist_reduce_random_keep_set(0);
    if (random_variation != 0) plist_reduce_random_keep_set(1);
}

}  // namespace

int curve_contact_path_a(int random_variation, point_list* /*path*/) {
    set_random_keep(random_variation);
    return 0;
}

int curve_contact_path_b(int random_variation, point_list* /*path*/) {
    set_random_keep(random_variation);
    return 0;
}

}  // namespace tarnwick
