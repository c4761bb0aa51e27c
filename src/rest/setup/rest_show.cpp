// Display of the rest run's contacts and tool positions.
#include "rest/setup/rest_show.h"

#include "cycle/base/cfg_block.h"
#include "cycle/output/nc_output.h"

namespace tarnwick {

void profile_show_segment(const vec3* a, const vec3* b) {
    if (g_cfg_block.show_areas == 0) return;
    const vec3 pts[2] = {*a, *b};
    (void)nc_output_contour(pts, 2, "", "", "");  // display only; a failed output changes nothing
}

void profile_show_point(const vec3* p) {
    if (g_cfg_block.show_areas == 0) return;
    (void)nc_output_point(*p);  // display only
}

}  // namespace tarnwick
