// Engine b's installed model and the single-position drop. Candidates are narrowed by the index
// inside the model grid's cells (with the boxes it keeps in list order as a first test), the XY
// footprint box test (and the 45-degree boxes when present) and, since triangles are kept
// highest top first, the list scan stops at the first triangle whose top lies below the
// current level (the lowest point of the cutter above the best contact), and a ball skips the
// triangles whose box bounds its drop height below the best so far; with a box-candidate
// record the scan walks the boxes' resting heights, highest first, instead. A caller that only
// compares the height with a stop height may have the scan end once the best is past it.
#include "contact/contact_b.h"

#include <cmath>
#include <limits>
#include <span>

#include "contact/box_cands.h"
#include "contact/drop_query.h"
#include "contact/tri_frames.h"
#include "geom/cell_bins.h"
#include "geom/contact_globals.h"
#include "geom/model.h"
#include "geom/trilist.h"
#include "geom/types.h"

namespace tarnwick {
namespace {

struct installed_set {
    trilist* tris;
    const vec3* lower;
    const vec3* upper;
    const pt2* rot_lower;
    const pt2* rot_upper;
    box_cand_list* cands;
};

using taper_copy = tool_drop_taper;

struct engine_b {
    installed_set cur;
    installed_set saved;
    double z_low;
    double z_high;
    int floor_contact;
    int flat_only;
    int taper;
    int refresh;
    taper_copy taper_values;
};

constexpr engine_b engine_b_initial{{}, {}, contact_b_z_low_default, contact_b_z_high_default, 0, 0, 0, 0, {}};
constinit engine_b g_b = engine_b_initial;

using drop_state = tool_drop_state;

// The grid walk of the drops, kept from one drop to the next: open() sets up all that a walk
// reads, and its block buffer is only scratch, so it is not cleared at every drop.
constinit cell_bins_walk g_b_walk;

// Where a drop may end early: once the best height passes this (reaches it, when inclusive).
// The NaN default passes nowhere.
struct drop_stop {
    double height = std::numeric_limits<double>::quiet_NaN();
    bool inclusive = false;
    [[nodiscard]] bool passed(double best) const {
        return inclusive ? best >= height : best > height;
    }
};

bool flat_triangle(const tri3& t) {
    return std::fabs(t.v[0].z - t.v[1].z) < contact_b_flat_tol &&
           std::fabs(t.v[0].z - t.v[2].z) < contact_b_flat_tol;
}

// The contact of the tool with one triangle; the primitive's result (0 no raise).
int tri_drop_contact_b(drop_state* s, const tri3& t, drop_frame_slot* frame) {
    if (g_b.flat_only != 0 && !flat_triangle(t)) return 0;
    return tool_drop_triangle(s, t, g_b.taper != 0 ? &g_b.taper_values : nullptr, false, frame);
}

// frames: the kept frames of the installed list (tri_frames_for), or null.
void take(drop_state* s, drop_frame_slot* frames, std::int32_t i) {
    const int r = tri_drop_contact_b(s, g_b.cur.tris->items[i], frames != nullptr ? &frames[i] : nullptr);
    if (r <= 0) return;
    s->touched = true;
    if (r == 2 && s->best >= g_b.z_low && s->best <= g_b.z_high) s->window_face = true;
}

// A ball of radius r on the axis through (x, y) touches no point farther than r from the axis,
// and a point at horizontal distance d holds the centre at most sqrt(r^2 - d^2) above itself.
// Over a triangle's box that bounds the triangle's drop height by top + sqrt(r^2 - d^2), with
// d the box's horizontal distance from the axis. The slack covers the rounding of the exact
// tests (a contact point a hair outside the box, a steep edge's contact height); a triangle
// within it of the best height is tested exactly, so skipping the others changes nothing.
constexpr double ball_bound_slack_xy = 1e-6;
constexpr std::int32_t contact_b_prefetch_ahead = 16;
constexpr double ball_bound_slack_z = 1e-6;
constexpr double ball_bound_slack_rel = 1e-12;

// True when the ball cannot raise the drop above `best` on a triangle with this box.
// xy: |x| + |y|, which every triangle of one drop shares. Inlined into the scan's candidate test.
[[gnu::always_inline]] inline bool ball_box_below(double x, double y, double xy, double r, double best, const vec3& lo, const vec3& hi) {
    const double gx = larger_of(larger_of(lo.x - x, x - hi.x), 0.0);
    const double gy = larger_of(larger_of(lo.y - y, y - hi.y), 0.0);
    const double d = std::sqrt(gx * gx + gy * gy) - ball_bound_slack_xy;
    if (d <= 0.0) return false;
    if (d >= r) return true;
    const double slack = ball_bound_slack_z + ball_bound_slack_rel * (xy + std::fabs(hi.z) + r);
    return hi.z + std::sqrt(r * r - d * d) + slack <= best;
}

// What a drop's walk tests a bin of a block with (cell_bins_walk::skip_groups).
struct group_bound {
    const drop_state* s;
    double x, y, xy, r;
    double fx0, fy0, fx1, fy1;
    // The ball's bound holds and the list's tops descend (see group_passed_over).
    bool ball;
};

// True when the scan would pass over every triangle of a bin of a block, whenever it met them
// from now on. A bin whose box misses the footprint holds only triangles that miss it. Else the
// ball's bound over the bin's box and highest top runs through the same operations as
// ball_box_below over one triangle's box, each rounded result no smaller (a wider box, a higher
// top, a larger |top| in the slack), against a tie floor no higher than any the scan holds from
// here on (the best only rises; a first touch lowers the floor by the tie band): a triangle of
// the bin that is met is passed over by that bound, or it misses the footprint, or its top lies
// below the level and the scan ends there. In the last case the scan here goes on, but the
// tops after it lie no higher and the level stays, so it takes nothing more.
bool group_passed_over(const void* context, const cell_bins_group& g) {
    const group_bound& c = *static_cast<const group_bound*>(context);
    const double x0 = g.x0, y0 = g.y0, x1 = g.x1, y1 = g.y1;
    if (!(c.fx0 <= x1 && c.fy0 <= y1 && x0 <= c.fx1 && y0 <= c.fy1)) return true;
    if (!c.ball) return false;
    const drop_state& s = *c.s;
    const double touched_floor = s.best - drop_tie_rel * s.tool->radius;
    const double floor = drop_tie_floor(s);
    const double tie = touched_floor < floor ? touched_floor : floor;
    const double gx = larger_of(larger_of(x0 - c.x, c.x - x1), 0.0);
    const double gy = larger_of(larger_of(y0 - c.y, c.y - y1), 0.0);
    const double d = std::sqrt(gx * gx + gy * gy) - ball_bound_slack_xy;
    if (d <= 0.0) return false;
    if (d >= c.r) return true;
    const double slack = ball_bound_slack_z + ball_bound_slack_rel * (c.xy + g.top_abs + c.r);
    return g.top_max + std::sqrt(c.r * c.r - d * d) + slack <= tie;
}

void contact_scan_b(drop_state* s, drop_frame_slot* frames, const std::int32_t* cands,
                    std::int32_t count, drop_stop stop) {
    const tool_shape& tool = *s->tool;
    const double h = tool.type == tool_type_shaft ? 0.5 * tool.shaft_diameter : tool.radius;
    // The ball's own bound holds only where nothing but the ball touches (no taper cone).
    const bool ball_bound = tool.type == tool_type_ball && g_b.taper == 0;
    const vec3* lo = g_b.cur.lower;
    const vec3* hi = g_b.cur.upper;
    const pt2* rlo = g_b.cur.rot_lower;
    const pt2* rhi = g_b.cur.rot_upper;
    const bool rotated = rlo != nullptr && rhi != nullptr;
    const double u = (s->x - s->y) * contact_b_diag_factor;
    const double v = (s->x + s->y) * contact_b_diag_factor;
    // The tie floor and the level follow every triangle taken.
    double tie = drop_tie_floor(*s);
    double level = tool_drop_level(tool, tie);
    const double xy = std::fabs(s->x) + std::fabs(s->y);
    const double fx0 = s->x - h, fy0 = s->y - h, fx1 = s->x + h, fy1 = s->y + h;
    const double fu0 = u - h, fv0 = v - h, fu1 = u + h, fv1 = v + h;
    // One candidate: false ends the scan. Inlined into each loop below, so that the drop's
    // constants stay in registers instead of being read through the closure at every candidate.
    const auto visit = [&](std::int32_t i) __attribute__((always_inline)) {
        const vec3& l = lo[i];
        const vec3& up = hi[i];
        if (!(fx0 <= up.x && fy0 <= up.y && l.x <= fx1 && l.y <= fy1)) return true;
        if (rotated && !(fu0 <= rhi[i].x && fv0 <= rhi[i].y && rlo[i].x <= fu1 && rlo[i].y <= fv1))
            return true;
        if (up.z < level) return false;
        if (ball_bound && ball_box_below(s->x, s->y, xy, h, tie, l, up)) return true;
        const double before = s->best;
        take(s, frames, i);
        tie = drop_tie_floor(*s);
        if (s->best != before) {
            if (stop.passed(s->best)) return false;
            level = tool_drop_level(tool, tie);
        }
        return true;
    };
    // A grid cell's list is walked only at the positions whose boxes may meet the footprint;
    // the others fail the footprint test, so the triangles met and their order stay.
    // A run of the list: long candidate lists walk the box arrays sparsely, so the boxes are
    // fetched a few ahead.
    const auto run = [&](std::int32_t begin, std::int32_t end) {
        for (std::int32_t k = begin; k < end; ++k) {
            const std::int32_t i = cands != nullptr ? cands[k] : k;
            if (cands != nullptr && k + contact_b_prefetch_ahead < end) {
                const std::int32_t ahead = cands[k + contact_b_prefetch_ahead];
                __builtin_prefetch(&lo[ahead]);
                __builtin_prefetch(&hi[ahead]);
            }
            if (!visit(i)) return false;
        }
        return true;
    };
    cell_bins_walk& walk = g_b_walk;
    if (cands == nullptr || !walk.open(cands, count, lo, hi, s->x - h, s->y - h, s->x + h, s->y + h)) {
        (void)run(0, count);
        return;
    }
    // The bins of a block whose triangles would all be passed over are left out.
    const group_bound bound{s, s->x, s->y, xy, h, fx0, fy0, fx1, fy1, ball_bound && walk.tops_descend()};
    walk.skip_groups(group_passed_over, &bound);
    // Where the walk hands out the block's boxes (rounded outward, in list order), a triangle
    // whose rounded box misses the footprint fails the footprint test on its own box as well:
    // it is passed over without reading the box arrays at its scattered place.
    const auto may_meet = [&](const cell_bins_box& b) {
        return fx0 <= static_cast<double>(b.x1) && fy0 <= static_cast<double>(b.y1) &&
               static_cast<double>(b.x0) <= fx1 && static_cast<double>(b.y0) <= fy1;
    };
    cell_bins_part part;
    // Once no box top from here on reaches the level, every item left either fails the
    // footprint test or ends the scan untested: none is taken, so the scan ends here.
    while (!(walk.rest_top() < level) && walk.next(&part)) {
        if (part.boxes.empty()) {
            if (part.begin < part.end) {
                if (!run(part.begin, part.end)) return;
                continue;
            }
            for (const std::int32_t k : part.positions) {
                if (!visit(cands[k])) return;
            }
            continue;
        }
        const cell_bins_box* near = part.boxes.data();
        const std::int32_t at = part.box_begin;
        if (part.begin < part.end) {
            for (std::int32_t k = part.begin; k < part.end; ++k) {
                if (may_meet(near[k - at]) && !visit(cands[k])) return;
            }
            continue;
        }
        for (const std::int32_t k : part.positions) {
            if (may_meet(near[k - at]) && !visit(cands[k])) return;
        }
    }
}

void contact_scan_sorted_b(drop_state* s, drop_frame_slot* frames, const box_cand_list& list,
                           drop_stop stop) {
    for (std::int32_t k = 0; k < list.count; ++k) {
        if (list.items[k].height < drop_tie_floor(*s)) break;
        const double before = s->best;
        take(s, frames, list.items[k].item);
        if (s->best != before && stop.passed(s->best)) break;
    }
}

void install_part(trilist* tris, const vec3* lower, const vec3* upper) {
    g_b.saved = g_b.cur;
    g_b.cur = installed_set{tris, lower, upper, nullptr, nullptr, nullptr};
    if (g_b.taper != 0) g_b.refresh = 1;
}

int drop_b(vec3* position, double drop_height, const tool_shape* tool,
           const std::int32_t* candidates, std::int32_t count, drop_stop stop, vec3* contact,
           std::int32_t* flag) {
    if (flag != nullptr) *flag = 0;
    if (position == nullptr || tool == nullptr) return 0;
    if (candidates == nullptr) count = g_b.cur.tris != nullptr ? g_b.cur.tris->count : 0;
    if (g_b.cur.tris == nullptr || g_b.cur.lower == nullptr || g_b.cur.upper == nullptr)
        count = 0;
    while (g_b.taper != 0 && g_b.refresh != 0) {
        contact_globals_set(tool);
        contact_b_taper_set(1);
        g_b.refresh = 0;
    }
    drop_state s{tool, position->x, position->y, drop_height, position->z, false, false,
                 {0.0, 0.0, 0.0}, 0};
    bool sorted = false;
    if (g_b.cur.cands != nullptr && tool->type != tool_type_shaft && count > 0 &&
        boxes_candidates_b(g_b.cur.cands, candidates, count, tool, position) >= 0)
        sorted = true;
    // The shaft's cone reads no plane.
    drop_frame_slot* frames =
        count > 0 && tool->type != tool_type_shaft ? tri_frames_for(g_b.cur.tris) : nullptr;
    if (sorted)
        contact_scan_sorted_b(&s, frames, *g_b.cur.cands, stop);
    else if (count > 0)
        contact_scan_b(&s, frames, candidates, count, stop);
    if (!s.touched) {
        if (g_b.floor_contact == 0 || tool->type == tool_type_shaft) return 0;
        // A miss lands on the floor: the height stays, the contact is the tool's lowest
        // point on the axis (one rule for both scans).
        if (contact != nullptr) {
            double tip = position->z;
            if (tool->type == tool_type_ball) tip -= tool->radius;
            else if (tool->type == tool_type_torus) tip -= tool->corner;
            *contact = {position->x, position->y, tip};
        }
        return 1;
    }
    position->z = s.best;
    if (contact != nullptr) *contact = s.contact;
    if (flag != nullptr) *flag = s.flag;
    return s.window_face ? 2 : 1;
}

}  // namespace

int contact_point_b(vec3* position, double drop_height, const tool_shape* tool,
                    const std::int32_t* candidates, std::int32_t count, vec3* contact,
                    std::int32_t* flag) {
    return drop_b(position, drop_height, tool, candidates, count, drop_stop{}, contact, flag);
}

int contact_point_b_until(vec3* position, double drop_height, const tool_shape* tool,
                          const std::int32_t* candidates, std::int32_t count, double stop,
                          bool inclusive, vec3* contact, std::int32_t* flag) {
    return drop_b(position, drop_height, tool, candidates, count, drop_stop{stop, inclusive},
                  contact, flag);
}

void contact_set_model_b(trilist* tris, const vec3* lower, const vec3* upper,
                         box_cand_list* cands, double z_low, double z_high, int floor_contact) {
    g_b.cur.tris = tris;
    g_b.cur.lower = lower;
    g_b.cur.upper = upper;
    g_b.cur.cands = cands;
    g_b.z_low = z_low;
    g_b.z_high = z_high;
    g_b.floor_contact = floor_contact;
}

void contact_b_rotated_set(const pt2* lower, const pt2* upper) {
    g_b.cur.rot_lower = lower;
    g_b.cur.rot_upper = upper;
}

void contact_push_model_b(const model_part* part) {
    if (part == nullptr) return;
    install_part(part->tris, part->item_min, part->item_max);
}

void contact_push_model_b(const model* m) {
    if (m == nullptr) return;
    install_part(m->tris, m->item_min, m->item_max);
}

void contact_pop_model_b() {
    g_b.cur = g_b.saved;
    if (g_b.taper != 0) g_b.refresh = 1;
}

void contact_b_flat_only_set(int on) { g_b.flat_only = on; }
void contact_b_run_start() { g_b = engine_b_initial; }

void contact_b_taper_set(int on) {
    g_b.taper = on;
    const contact_globals_rec* g = contact_globals();
    g_b.taper_values = {g->taper_r1, g->taper_r2, g->taper_h1, g->taper_h2, g->taper_widening};
}

contact_b_installed contact_b_installed_get() {
    return {g_b.cur.tris,      g_b.cur.lower, g_b.cur.upper, g_b.cur.rot_lower,
            g_b.cur.rot_upper, g_b.cur.cands, g_b.z_low,     g_b.z_high,
            g_b.floor_contact};
}

}  // namespace tarnwick
