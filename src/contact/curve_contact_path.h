// Guide-curve contact paths. For now only the part that the point reduction relies on: before
// building a path each one sets the reduction's random-keep switch from the model's
// random-variation flag. Building the paths themselves is still to come.
#pragma once

namespace tarnwick {

struct point_list;

// Switch := 0, then 1 when random_variation is not 0. Builds nothing yet: returns 0.
int curve_contact_path_a(int random_variation, point_list* path);
int curve_contact_path_b(int random_variation, point_list* path);

}  // namespace tarnwick
