// Engine a's installed facet array and the single-position drop. The scans follow engine b's
// (contact_b.cpp): a box-candidate record makes the scan walk the boxes' resting heights,
// highest first; otherwise the candidates are scanned in order (facets are kept highest top
// first) and the scan ends at the first facet whose top lies below the current level, tested
// before the footprint box so that the end comes as early as possible.
#include "contact/contact_a.h"

#include <cmath>

#include "contact/box_cands.h"
#include "contact/contact_b.h"
#include "contact/drop_query.h"
#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "curves/pcurve.h"
#include "contact/curve_contact_path.h"
#include "geom/contact_globals.h"
#include "geom/facet_rec.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "geom/trilist.h"

namespace tarnwick {
namespace {

// Holds the facet set engine a works on and drops a cutter onto it at one XY position.
// contact_point_a chooses between the box-sorted scan and the list-order scan; both send each
// facet through the same drop primitive, which gathers the result in a drop_state. All settings
// live in g_a, with room for one saved set, so a second push before a pop replaces the first saved
// one. The remaining functions pick facets near a guide curve and judge bends along a path.
struct installed_set {
    facet_rec* facets;
    std::int32_t facet_count;
    const vec3* lower;
    const vec3* upper;
    const pt2* rot_lower;
    const pt2* rot_upper;
    box_cand_list* cands;
};

using taper_copy = tool_drop_taper;

// Only the two installed sets take part in push and pop; the height window, floor_contact and the
// taper settings stay in force across both. refresh asks the next drop to reread the taper values.
struct engine_a {
    installed_set cur;
    installed_set saved;
    double z_low;
    double z_high;
    int floor_contact;
    int extra_pass;
    int taper;
    int refresh;
    taper_copy taper_values;
};

constexpr engine_a engine_a_initial{{}, {}, contact_a_z_low_default, contact_a_z_high_default, 0, 0, 0, 0, {}};
constinit engine_a g_a = engine_a_initial;

using drop_state = tool_drop_state;

// One triangle through the drop primitive of the tool type (and the taper cone); the
// primitive's result, 0 when nothing was raised.
int tri_drop_a(drop_state* s, const tri3& t) {
    return tool_drop_triangle(s, t, g_a.taper != 0 ? &g_a.taper_values : nullptr, true);
}

// Both triangles of the facet, the best height carried from the first to the second.
int facet_drop_contact_a(drop_state* s, const facet_rec& f) {
    // The facet is split along the diagonal from corner 0 to corner 2, which both triangles share.
    const tri3 first{{f.corner[0], f.corner[1], f.corner[2]}};
    const tri3 second{{f.corner[0], f.corner[2], f.corner[3]}};
    const int r1 = tri_drop_a(s, first);
    // The second triangle is dropped even after a hit on the first, since it may raise the tool
    // further. A 2 from either one wins: results 2 and 1 give 2.
    const int r2 = tri_drop_a(s, second);
    if (r2 == 0) return r1;
    if (r1 == 0) return r2;
    return r1 == 2 || r2 == 2 ? 2 : 1;
}

void take(drop_state* s, std::int32_t i) {
    const int r = facet_drop_contact_a(s, g_a.cur.facets[i]);
    if (r <= 0) return;
    s->touched = true;
    // The window is inclusive and is compared with the best height at this moment, not with the
    // final one. Later calls of take do not clear the mark.
    if (r == 2 && s->best >= g_a.z_low && s->best <= g_a.z_high) s->window_face = true;
}

void contact_scan_a(drop_state* s, const std::int32_t* cands, std::int32_t count) {
    const tool_shape& tool = *s->tool;
    // h is the half-width of the square reach used by the footprint tests below.
    const double h = tool.type == tool_type_shaft ? 0.5 * tool.shaft_diameter
                                                  : tool.radius + g_a.taper_values.widening;
    const vec3* lo = g_a.cur.lower;
    const vec3* hi = g_a.cur.upper;
    const pt2* rlo = g_a.cur.rot_lower;
    const pt2* rhi = g_a.cur.rot_upper;
    const bool rotated = rlo != nullptr && rhi != nullptr;
    const double u = (s->x - s->y) * contact_b_diag_factor;
    const double v = (s->x + s->y) * contact_b_diag_factor;
    double level = tool_drop_level(tool, drop_tie_floor(*s));
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t i = cands != nullptr ? cands[k] : k;
        const vec3& l = lo[i];
        const vec3& up = hi[i];
        // Ending the scan here is right only because tops fall along the list: with tops 12, 9, 4,
        // 3 and level 5, the third facet ends it and the fourth cannot matter. A candidate list in
        // another order would lose contacts.
        if (up.z < level) break;
        if (!(s->x - h <= up.x && s->y - h <= up.y && l.x <= s->x + h && l.y <= s->y + h))
            continue;
        if (rotated && !(u - h <= rhi[i].x && v - h <= rhi[i].y && rlo[i].x <= u + h &&
                         rlo[i].y <= v + h))
            continue;
        const double before = s->best;
        take(s, i);
        // The level depends on the best height, so it is recomputed only when a facet changed
        // that.
        if (s->best != before) level = tool_drop_level(tool, drop_tie_floor(*s));
    }
}

void contact_scan_sorted_a(drop_state* s, const box_cand_list& list) {
    for (std::int32_t k = 0; k < list.count; ++k) {
        // Box heights are already tool heights, so they are compared with the tie floor directly,
        // without the conversion contact_scan_a needs for facet tops. An equal height is still
        // tried.
        if (list.items[k].height < drop_tie_floor(*s)) break;
        take(s, list.items[k].item);
    }
}

void install_part(facet_rec* facets, std::int32_t count, const vec3* lower, const vec3* upper) {
    const contact_b_installed b = contact_b_installed_get();
    // Engine b holds the live rotated extents, so they are copied into the current set before it
    // is saved; otherwise the pop could not hand them back.
    g_a.cur.rot_lower = b.rot_lower;
    g_a.cur.rot_upper = b.rot_upper;
    g_a.saved = g_a.cur;
    // The new set starts without a candidate record, so drops on a pushed model use the list-order
    // scan. The rotated extents are cleared in engine b as well, because they are indexed by the
    // old facets.
    g_a.cur = installed_set{facets, count, lower, upper, nullptr, nullptr, nullptr};
    contact_b_rotated_set(nullptr, nullptr);
    if (g_a.taper != 0) g_a.refresh = 1;
}

}  // namespace

int contact_point_a(vec3* position, double drop_height, const tool_shape* tool,
                    const std::int32_t* candidates, std::int32_t count, vec3* contact,
                    std::int32_t* flag) {
    if (flag != nullptr) *flag = 0;
    if (position == nullptr || tool == nullptr) return 0;
    // A null list means every installed facet, and the caller's count is then ignored.
    if (candidates == nullptr) count = g_a.cur.facets != nullptr ? g_a.cur.facet_count : 0;
    if (g_a.cur.facets == nullptr || g_a.cur.lower == nullptr || g_a.cur.upper == nullptr)
        count = 0;
    // Runs at most once, as the body clears refresh. The globals must be set from the tool first,
    // because contact_a_taper_set copies its values from them.
    while (g_a.taper != 0 && g_a.refresh != 0) {
        contact_globals_set(tool);
        contact_a_taper_set(1);
        g_a.refresh = 0;
    }
    // The rotated arrays are engine b's; read them at every drop.
    const contact_b_installed b = contact_b_installed_get();
    g_a.cur.rot_lower = b.rot_lower;
    g_a.cur.rot_upper = b.rot_upper;
    drop_state s{tool, position->x, position->y, drop_height, position->z, false, false,
                 {0.0, 0.0, 0.0}, 0};
    bool sorted = false;
    // A list that ran full returns -1 and fails this test, so the plain scan covers the same
    // candidates and no reachable facet is lost. The refill reads the boxes given to boxes_set_a,
    // so these must describe the same facets as the installed set, whose facets are looked up by
    // item number.
    if (g_a.cur.cands != nullptr && tool->type != tool_type_shaft && count > 0 &&
        boxes_candidates_a(g_a.cur.cands, candidates, count, tool, position) >= 0)
        sorted = true;
    if (sorted)
        contact_scan_sorted_a(&s, *g_a.cur.cands);
    else if (count > 0)
        contact_scan_a(&s, candidates, count);
    if (!s.touched) {
        // Without a touched facet the position keeps its height. With floor_contact set the drop
        // still counts as a contact, and the flag stays 0.
        if (g_a.floor_contact == 0) return 0;
        if (contact != nullptr) {
            double z = sorted ? position->z : tool_drop_level(*tool, position->z);
            // A ball's contact lies one radius under its centre: z = 20 and radius 5 give 15.
            if (sorted && tool->type == tool_type_ball) z -= tool->radius;
            *contact = {position->x, position->y, z};
        }
        return 1;
    }
    position->z = s.best;
    if (contact != nullptr) *contact = s.contact;
    if (flag != nullptr) *flag = s.flag;
    return s.window_face ? 2 : 1;
}

void contact_set_model_a(facet_rec* facets, std::int32_t facet_count, const vec3* lower,
                         const vec3* upper, box_cand_list* cands, double z_low, double z_high,
                         int floor_contact) {
    // Overwrites the current set in place; unlike the pushes it leaves the saved set and the
    // rotated extents alone.
    g_a.cur.facets = facets;
    g_a.cur.facet_count = facet_count;
    g_a.cur.lower = lower;
    g_a.cur.upper = upper;
    g_a.cur.cands = cands;
    g_a.z_low = z_low;
    g_a.z_high = z_high;
    g_a.floor_contact = floor_contact;
}

void contact_push_model_a(const model_part* part) {
    // A null part saves nothing, so a pop after it would bring back whatever an earlier push had
    // saved.
    if (part == nullptr) return;
    install_part(part->facets, part->facet_count, part->item_min, part->item_max);
}

void contact_push_model_a(const model* m) {
    if (m == nullptr) return;
    install_part(m->facets, m->facet_count, m->item_min, m->item_max);
}

void contact_pop_model_a() {
    g_a.cur = g_a.saved;
    // Engine b gets its extents back together with the facets they index. The saved set is not
    // cleared, so another pop restores the same one.
    contact_b_rotated_set(g_a.cur.rot_lower, g_a.cur.rot_upper);
    if (g_a.taper != 0) g_a.refresh = 1;
}

int contact_extra_pass_set(int on) {
    g_a.extra_pass = on;
    return on;
}

int contact_extra_pass_get() { return g_a.extra_pass; }

// Also drops the installed and saved pointers, so a model has to be set again before facets can be
// hit; engine b's extents are not touched.
void contact_a_run_start() { g_a = engine_a_initial; }

void contact_a_taper_set(int on) {
    g_a.taper = on;
    const contact_globals_rec* g = contact_globals();
    // The values are copied even when the taper is switched off, and later changes of the globals
    // go unseen until the next call or refresh.
    g_a.taper_values = {g->taper_r1, g->taper_r2, g->taper_h1, g->taper_h2, g->taper_widening};
}

int pline_gap_fill_a(const point_list* path, const tool_shape* /*tool*/, double step, int i0,
                     int i1, int i2, double factor) {
    if (path == nullptr || i0 < 0 || i2 < 0 || i0 >= path->count || i2 >= path->count ||
        i1 < 0 || i1 >= path->count)
        return 0;
    const vec3& p0 = path->points[i0];
    const vec3& p1 = path->points[i1];
    const vec3& p2 = path->points[i2];
    vec3 u{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const double l1 = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    // Also keeps the division by l1 below from meeting a zero length.
    if (l1 <= trace_tol) return 0;
    u = {u.x / l1, u.y / l1, u.z / l1};
    const vec3 w{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    const double l2 = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
    if (l2 <= trace_tol) return 0;
    const double h2 = std::sqrt(w.x * w.x + w.y * w.y);
    const trace_bend_values bend = trace_bend_get();
    // The bend limit depends on the first segment: one shorter than the step by more than
    // trace_tol is held to cos_2a, others to cos_a.
    const double m = l1 < step - trace_tol ? bend.cos_2a : bend.cos_a;
    // u is already a unit vector and w is not, hence the division by l2 alone. Segments (3, 0, 4)
    // and (10, 0, 0) give u = (0.6, 0, 0.8) and a cosine of 6 / 10 = 0.6.
    const double cosine = (u.x * w.x + u.y * w.y + u.z * w.z) / l2;
    if (cosine <= m && std::fabs(u.z) >= trace_tol) return 1;
    // Second case: the path bends and its next segment is steep. With factor 2, a run of 3 and a
    // rise of 7 pass, since 6 < 7.
    return cosine <= gap_fill_straight && h2 * factor < std::fabs(w.z) ? 1 : 0;
}

// The returned array passes to the caller. Null means no list could be made, which contact_point_a
// takes as all facets; an array with count 0 means that no facet lies near the guide.
std::int32_t* guide_candidates_a(const profile_curve* guide, double radius, std::int32_t* count,
                                 const boundary_rec* boundary, double sample_step) {
    *count = 0;
    if (g_a.cur.facets == nullptr || g_a.cur.lower == nullptr || g_a.cur.upper == nullptr)
        return nullptr;
    counted_buffer* boxes = pcurve_sample(guide, radius, boundary, sample_step);
    const std::int32_t n = g_a.cur.facet_count;
    // Room for every facet is enough, because the inner loop stops at the first matching box and
    // so stores a facet once at most.
    std::int32_t* out = boxes != nullptr ? capacity_alloc<std::int32_t>(n) : nullptr;
    if (out == nullptr) {
        counted_buffer_free(boxes);
        (void)msg_string(trace_msg_level_warning, trace_msg_no_memory,
                         "* Warnung: Zu wenig Speicher - Keine Optimierung moeglich", "");
        return nullptr;
    }
    const auto* b = static_cast<const pcurve_box*>(boxes->data);
    std::int32_t k = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const vec3& lo = g_a.cur.lower[i];
        const vec3& hi = g_a.cur.upper[i];
        for (std::int32_t j = 0; j < boxes->count; ++j) {
            // Boxes that merely touch do not count here, unlike in contact_scan_a. Going through i
            // upwards keeps the facets' order, on which that scan's early end depends.
            if (lo.x < b[j].xmax && hi.x > b[j].xmin && lo.y < b[j].ymax && hi.y > b[j].ymin) {
                out[k++] = i;
                break;
            }
        }
    }
    counted_buffer_free(boxes);
    *count = k;
    return out;
}

contact_a_installed contact_a_installed_get() {
    // The pointers stay borrowed, and the rotated extents are left out because engine b reports
    // those.
    return {g_a.cur.facets, g_a.cur.facet_count, g_a.cur.lower,        g_a.cur.upper,
            g_a.cur.cands,  g_a.z_low,           g_a.z_high,           g_a.floor_contact};
}

}  // namespace tarnwick
