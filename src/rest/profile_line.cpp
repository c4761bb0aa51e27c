// stand-in
#include "rest/profile_line.h"

#include "contact/curve_contact_path.h"

namespace tarnwick {

// Decides whether a scan line needs another point by passing its arguments unchanged to
// pline_gap_fill.
int scan_refine_needed(const point_list* path, const tool_shape* tool, double step, int p, int q,
                       int r, double factor) {
    return pline_gap_fill(path, tool, step, p, q, r, factor);
}

}  // namespace tarnwick
