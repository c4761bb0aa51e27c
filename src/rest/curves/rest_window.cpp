// Height window of the rest cycle's curve points, from the keyword block of the run.
#include "rest/curves/rest_window.h"

#include "cycle/base/cfg_block.h"
#include "geom/model.h"
#include "rest/setup/rest_setup.h"
#include "rest/setup/rest_vec.h"

namespace tarnwick {
namespace {

// The reference tool's arc radius: its radius for a ball, else its corner radius.
double ref_arc(const cfg_block_record& b) { return b.ref_frtyp == tool_type_ball ? b.ref_radius : b.ref_bogen; }

// The ball types have no separate corner, so their full radius serves as the arc.
// rest_point_height and rest_point_clip_top both go through here and must agree on that choice.
double cutter_arc(const cfg_block_record& b) {
    return b.frtyp == tool_type_ball || b.frtyp == rest_tool_type_tip_ball ? b.frradius : b.frbogen;
}

}  // namespace

// Goes from the reference centre down by the reference arc and up by the cutter radius. With balls
// of 4 and 3, a centre at z 10 gives 10 - 4 + 3 = 9, and with tool_tip 1 the tip at 9 - 3 = 6.
double rest_point_height(const bicontact_point* p) {
    const cfg_block_record& b = g_cfg_block;
    double h = p->centre.z - ref_arc(b) + b.frradius;
    if (b.tool_tip == 1) h -= cutter_arc(b);
    return h;
}

int rest_point_in_window(const bicontact_point* p) {
    const cfg_block_record& b = g_cfg_block;
    if (b.method == rest_method_boundaries) return 1;
    const double h = rest_point_height(p);
    // Both bounds are inclusive and widened by the slack, so rounding does not throw out a point
    // lying right on a limit.
    return h >= b.tief - rest_window_tol && h <= b.oberfl + rest_window_tol ? 1 : 0;
}

int rest_point_clip_top(bicontact_point* p, const bicontact_curve* c, int at_end) {
    const cfg_block_record& b = g_cfg_block;
    if (c == nullptr || c->count < 2) return 0;
    if (b.method == rest_method_boundaries) return 1;
    const double k = cutter_arc(b);
    double g = p->centre.z - ref_arc(b) + k;
    if (b.tool_tip == 1) g -= k;
    if (g < b.oberfl) return 0;
    // The count test above makes the neighbour of either end valid to read; d then points outward,
    // from the neighbour to the end.
    const bicontact_point& outer = at_end <= 0 ? c->points[0] : c->points[c->count - 1];
    const bicontact_point& inner = at_end <= 0 ? c->points[1] : c->points[c->count - 2];
    vec3 d{};
    if (!rv_unit(rv_sub(outer.centre, inner.centre), &d)) return 0;
    if (rest_point_height(&outer) > b.oberfl - rest_clip_end_margin) return 0;
    const double a = g - b.oberfl;
    if (a <= rest_window_tol) return 1;
    const vec3 shift = rv_scale(d, -a);
    // Centre and contacts take the same shift, so the contacts keep their place relative to the
    // centre.
    p->centre = rv_add(p->centre, shift);
    p->first = rv_add(p->first, shift);
    p->second = rv_add(p->second, shift);
    return 1;
}

}  // namespace tarnwick
