// The facet contact engine and the cone collision search. Three cuts keep a search short: the
// candidate list (grid cell or the caller's index list), the XY window test on the item boxes
// and, when the tool moves down, the early stop on the items sorted by their highest z.
#include "contact/facet_contact.h"

#include <algorithm>
#include <cmath>

#include "contact/dir_contact.h"
#include "contact/tool_contact.h"
#include "contact/drop_query.h"
#include "geom/facet_rec.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "geom/trilist.h"

namespace tarnwick {
namespace {

// State of the search in progress, shared by the whole file: search_set writes S, L and A,
// cone_prepare also the cone sizes. The contact functions take no start or direction of their own,
// so they answer for the search that was set last.
struct search_state {
    vec3 S;
    double L;
    vec3 A;
    double r1, r2, h1, h2;  // the cone of the current cone search
};

constinit search_state g_s{};

struct window {
    double x0, y0, x1, y1;
    // Touching does not count.
    bool overlaps(const vec3& lo, const vec3& hi) const {
        return lo.x < x1 && hi.x > x0 && lo.y < y1 && hi.y > y0;
    }
};

// The rectangle covers the way from S to P plus widen on each side. With S.x = 0, P.x = 10 and
// widen 3 it spans x from -3 to 13, and an item whose box starts at x = 13 is left out.
window window_of(const vec3& S, const vec3& P, double widen) {
    return {std::fmin(S.x, P.x) - widen, std::fmin(S.y, P.y) - widen,
            std::fmax(S.x, P.x) + widen, std::fmax(S.y, P.y) + widen};
}

// Has to run before a query is built, since query_for reads S, L and A from here. The direction
// also goes to the directional contact code, so that both work with the same A.
void search_set(const vec3& P, const vec3& A, double L) {
    g_s.S = {P.x - L * A.x, P.y - L * A.y, P.z - L * A.z};
    g_s.L = L;
    g_s.A = A;
    contact_dir_direction_set(&A);
}

bool moving_down(const vec3& A) { return A.z < -facet_contact_down_tol; }

// For a unit-length A, the start height -L is the value of s with the tool at P. A triangle that
// is not touched therefore stands for the penetration L + s = 0.
drop_query query_for(const tool_shape& tool, const tri3& t) {
    drop_query q{};
    q.tri = t;
    q.pos = g_s.S;
    q.height = -g_s.L;
    q.radius = tool.radius;
    // For a torus the ring runs through the tube centres: radius 10 and corner 2 give a ring
    // radius of 8. The other types take the full radius.
    q.ring_radius = tool.type == tool_type_torus ? tool.radius - tool.corner : tool.radius;
    q.tube_radius = tool.corner;
    q.kind = 0;
    q.dir = g_s.A;
    return q;
}

// The tool must be the one the query was built from, because only the type is looked at here while
// the radii come from q. A type without a case counts as no contact.
int tool_dir_contact(const tool_shape& tool, drop_query* q) {
    switch (tool.type) {
        case tool_type_ball: return tool_contact_ball(q);
        case tool_type_flat: return tool2_triangle_contact(q);
        case tool_type_torus: return tool3_triangle_contact(q);
        default: return 0;
    }
}

// Both triangles of a facet with one query; the combination rule of facet_tool_contact.
template <class Contact>
int facet_pair(const facet_rec& f, drop_query q, Contact contact, double* s, vec3* point) {
    *s = -g_s.L;
    q.tri = tri3{{f.corner[0], f.corner[1], f.corner[2]}};
    const int r1 = contact(&q);
    // Height and contact are saved before the second call because both calls write into the same
    // q.
    const double s1 = q.height;
    const vec3 c1 = q.contact;
    q.tri = tri3{{f.corner[0], f.corner[2], f.corner[3]}};
    const int r2 = contact(&q);
    if (r1 == 0 && r2 == 0) return 0;
    // The second triangle wins only with a strictly larger s, so on a tie the contact of the first
    // one stays.
    if (r2 != 0 && (r1 == 0 || q.height > s1)) {
        *s = q.height;
        if (point != nullptr) *point = q.contact;
    } else {
        *s = s1;
        if (point != nullptr) *point = c1;
    }
    if (r1 == 0) return r2;
    if (r2 == 0) return r1;
    // The face mark does not depend on which triangle gave s: results 1 and 2 return 2 even when
    // the larger s belongs to the triangle with 1.
    return r1 == 2 || r2 == 2 ? 2 : 1;
}

// Running result of one directional search, carried on from the model to its parts. prev_s has no
// initial value here; the caller sets it to -L before the first max_take.
struct max_scan {
    double dist = 0.0;
    vec3 contact{0.0, 0.0, 0.0};
    int result = 0;
    double prev_s;
};

// One facet of the directional maximum: the far-limit rule, then the running maximum.
void max_take(max_scan& ms, const tool_shape& tool, const facet_rec& f) {
    double s = 0.0;
    vec3 c{};
    if (facet_tool_contact(&tool, &f, &s, &c) == 0) return;
    // A graze is dropped before it can become the previous candidate. For a radius of 10 the
    // penetration has to reach 0.0001.
    if (g_s.L + s < facet_contact_min_depth_rel * tool.radius) return;
    // With the far limit on, a contact far beyond the start counts no more than the previous
    // candidate.
    if (contact_dir_far_limit() != 0 && s > contact_dir_far_distance) s = ms.prev_s;
    else ms.prev_s = s;
    // A far contact has taken over prev_s, whose penetration is already contained in dist (the
    // initial -L gives 0), so it sets the result but cannot raise dist. Among equally deep
    // contacts the first one is kept.
    if (g_s.L + s > ms.dist) {
        ms.dist = g_s.L + s;
        ms.contact = c;
    }
    ms.result = 1;
}

void max_over_model(max_scan& ms, model* m, const std::int32_t* items, std::int32_t count,
                    const vec3& P, const vec3& A) {
    const tool_shape& tool = *m->tool;
    const double R = tool.radius;
    const bool down = moving_down(A);
    // Items whose top lies below this level end a downward search. With P.z = 20 and R = 5 it is
    // 15.00005; for a flat tool moved straight down the radius is added back, giving 20.00005.
    double z_stop = P.z - R + facet_contact_min_depth_rel * R;
    if (tool.type == tool_type_flat && std::fabs(A.x) < facet_contact_down_tol &&
        std::fabs(A.y) < facet_contact_down_tol)
        z_stop += R;
    const window w = window_of(g_s.S, P, R);
    // Without an index list the caller's count is ignored and the facets are taken in the model's
    // own order.
    if (items == nullptr) count = m->facets != nullptr ? m->facet_count : 0;
    if (m->facets == nullptr || m->item_min == nullptr || m->item_max == nullptr) return;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t i = items != nullptr ? items[k] : k;
        if (i < 0 || i >= m->facet_count) continue;
        // Leaving the loop instead of skipping the item is right only while the candidates come in
        // descending order of their highest z. This holds for an index list as well as for the
        // model's own order.
        if (down && m->item_max[i].z < z_stop) break;
        if (!w.overlaps(m->item_min[i], m->item_max[i])) continue;
        max_take(ms, tool, m->facets[i]);
    }
}

// The cone threshold and early stop level shared by the model's items and the parts.
struct cone_setup {
    double threshold;
    bool down;
    double z_stop;
    window w;
};

// Prepares one cone search: threshold, stop level, window, the shared state and the cylinder
// switches. It has to come before the contact calls, which read the cone sizes from the shared
// state.
cone_setup cone_prepare(const model* m, const vec3& P, const vec3& A, double L, int flags,
                        double r1, double r2, double h1, double h2) {
    cone_setup c{};
    c.threshold = m->step_min;
    // A true cone scales the threshold by its slope: step_min 0.1 with radii 5 and 10 at heights 0
    // and 20 gives 0.1 x 20 / 5 = 0.4. Nearly equal radii would divide by almost zero and keep
    // step_min.
    if (std::fabs(r2 - r1) >= facet_cone_equal_tol && std::fabs(h2 - h1) >= facet_cone_equal_tol)
        c.threshold *= (h2 - h1) / (r2 - r1);
    c.down = moving_down(A);
    if (c.down) {
        // t is the sine of the tilt against the vertical, so r x t is how far the rim of a tilted
        // end circle hangs below its centre. For A.z = -0.8, t is 0.6; radius 5 at height 0 gives
        // -3, radius 10 at height 20 gives 14, and the level is P.z - 3.
        const double t = std::sqrt(std::fmax(0.0, 1.0 - A.z * A.z));
        c.z_stop = std::fmin(h2 - r2 * t, h1 - r1 * t) + P.z;
    }
    g_s.r1 = r1;
    g_s.r2 = r2;
    g_s.h1 = h1;
    g_s.h2 = h2;
    search_set(P, A, L);
    c.w = window_of(g_s.S, P, std::fmax(r1, r2));
    cone_dir_cylinders_set(flags & 1, (flags >> 1) & 1);
    return c;
}

// Facets take precedence over the triangle list, and with neither there is no contact. The index
// is not checked here, so the caller has to keep it within the item count.
int cone_item(const tool_shape& tool, const facet_rec* facets, const trilist* tris,
              std::int32_t item, double* s) {
    auto cone = [](drop_query* q) {
        return cone_dir_triangle(q, g_s.r1, g_s.r2, g_s.h1, g_s.h2);
    };
    *s = -g_s.L;
    if (facets != nullptr) return facet_pair(facets[item], query_for(tool, tri3{}), cone, s, nullptr);
    if (tris == nullptr) return 0;
    drop_query q = query_for(tool, tris->items[item]);
    const int r = cone(&q);
    if (r != 0) *s = q.height;
    return r;
}

}  // namespace

int facet_tool_contact(const tool_shape* tool, const facet_rec* f, double* s, vec3* contact) {
    *s = -g_s.L;
    if (tool == nullptr || f == nullptr) return 0;
    return facet_pair(*f, query_for(*tool, tri3{}),
                      [tool](drop_query* q) { return tool_dir_contact(*tool, q); }, s, contact);
}

// Keeps the deepest penetration, so all candidates are visited up to the early stop. contact may
// be null and is written only when something was hit; dist must be a valid pointer.
int facet_contact_dir_max(model* m, const std::int32_t* items, std::int32_t count,
                          const vec3* P, const vec3* A, double L, double* dist, vec3* contact) {
    *dist = 0.0;
    if (m == nullptr || m->tool == nullptr) return 0;
    search_set(*P, *A, L);
    max_scan ms;
    ms.prev_s = -L;
    max_over_model(ms, m, items, count, *P, *A);
    if (ms.result != 0) {
        *dist = ms.dist;
        if (contact != nullptr) *contact = ms.contact;
    }
    return ms.result;
}

int facet_contact_dir_max_parts(model* m, const std::int32_t* items, std::int32_t count,
                                const vec3* P, const vec3* A, double L, double* dist,
                                vec3* contact) {
    *dist = 0.0;
    if (m == nullptr || m->tool == nullptr) return 0;
    search_set(*P, *A, L);
    max_scan ms;
    ms.prev_s = -L;
    max_over_model(ms, m, items, count, *P, *A);
    for (const model_part* part = m->parts; part != nullptr; part = part->next) {
        if (part->facets == nullptr || part->item_min == nullptr || part->item_max == nullptr)
            continue;
        // Each part brings its own tool, so the window is widened by that tool's radius. The index
        // list belongs to the model and is not used here, and no order of the part's facets is
        // assumed.
        const window w = window_of(g_s.S, *P, part->tool.radius);
        for (std::int32_t i = 0; i < part->facet_count; ++i) {
            if (!w.overlaps(part->item_min[i], part->item_max[i])) continue;
            max_take(ms, part->tool, part->facets[i]);
        }
    }
    if (ms.result != 0) {
        *dist = ms.dist;
        if (contact != nullptr) *contact = ms.contact;
    }
    return ms.result;
}

// Ends at the first candidate that is deep enough, so the contact depends on the candidate order
// and need not be the deepest one.
int facet_contact_first(model* m, const std::int32_t* items, std::int32_t count, const vec3* P,
                        const vec3* A, double L, vec3* contact) {
    if (m == nullptr || m->tool == nullptr || m->facets == nullptr || m->item_min == nullptr ||
        m->item_max == nullptr)
        return 0;
    const tool_shape& tool = *m->tool;
    search_set(*P, *A, L);
    const bool down = moving_down(*A);
    const double z_stop = P->z - tool.radius + facet_contact_min_depth_rel * tool.radius;
    const window w = window_of(g_s.S, *P, tool.radius);
    if (items == nullptr) count = m->facet_count;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t i = items != nullptr ? items[k] : k;
        if (i < 0 || i >= m->facet_count) continue;
        if (down && m->item_max[i].z < z_stop) break;
        if (!w.overlaps(m->item_min[i], m->item_max[i])) continue;
        double s = 0.0;
        vec3 c{};
        if (facet_tool_contact(&tool, &m->facets[i], &s, &c) != 0 && L + s >= m->step_min) {
            if (contact != nullptr) *contact = c;
            return 1;
        }
    }
    return 0;
}

int items_cone_collides(model* m, const vec3* P, const vec3* A, double L, double angle,
                        bucket_grid* grid, int flags, double r1, double r2, double h1,
                        double h2) {
    if (m == nullptr || m->tool == nullptr || m->item_min == nullptr || m->item_max == nullptr)
        return 0;
    const cone_setup c = cone_prepare(m, *P, *A, L, flags, r1, r2, h1, h2);
    const std::int32_t n = m->kind == model_kind_triangles
                               ? (m->tris != nullptr ? m->tris->count : 0)
                               : (m->facets != nullptr ? m->facet_count : 0);
    const std::int32_t* items = nullptr;
    std::int32_t count = n;
    if (grid != nullptr) {
        // The cell is looked up half the sideways reach back from P, with the angle in radians. L
        // = 100 and 30 degrees give back = 25, so A.x = 0.6 shifts the lookup by 15 against A in
        // x.
        const double back = L * std::sin(angle) * 0.5;
        const bucket_cell* cell = bucket_grid_cell(grid, P->x - A->x * back, P->y - A->y * back);
        items = cell != nullptr ? cell->items : nullptr;
        // An empty cell or a place outside the grid must give count 0, because null items with the
        // full count would search the whole model.
        count = cell != nullptr && cell->items != nullptr ? cell->count : 0;
    }
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t i = items != nullptr ? items[k] : k;
        if (i < 0 || i >= n) continue;
        if (c.down && m->item_max[i].z < c.z_stop) break;
        if (!c.w.overlaps(m->item_min[i], m->item_max[i])) continue;
        double s = 0.0;
        if (item_cone_contact(i, m, &s) != 0 && L + s >= c.threshold) return 1;
    }
    cone_dir_cylinders_set(1, 1);
    return 0;
}

int model_cone_collides(model* m, const vec3* P, const vec3* A, double L, double angle,
                        bucket_grid* grid, int flags, double r1, double r2, double h1,
                        double h2) {
    if (m == nullptr || m->tool == nullptr) return 0;
    const bool own = m->kind == model_kind_triangles ? m->tris != nullptr : m->facets != nullptr;
    if (own && items_cone_collides(m, P, A, L, angle, grid, flags, r1, r2, h1, h2) != 0)
        return 1;
    // Prepared again because the search over the model's own items puts the cylinder switches back
    // to 1, 1 when it finds nothing, and because it does not run at all for a model without own
    // items.
    const cone_setup c = cone_prepare(m, *P, *A, L, flags, r1, r2, h1, h2);
    for (const model_part* part = m->parts; part != nullptr; part = part->next) {
        if (part->item_min == nullptr || part->item_max == nullptr) continue;
        const std::int32_t n = part->facets != nullptr ? part->facet_count
                               : part->tris != nullptr ? part->tris->count
                                                       : 0;
        for (std::int32_t i = 0; i < n; ++i) {
            // As for the model's items, the stop relies on the part's items being sorted by
            // descending highest z.
            if (c.down && part->item_max[i].z < c.z_stop) break;
            if (!c.w.overlaps(part->item_min[i], part->item_max[i])) continue;
            double s = 0.0;
            if (part_item_cone_contact(i, part, &s) != 0 && L + s >= c.threshold) return 1;
        }
    }
    cone_dir_cylinders_set(1, 1);
    return 0;
}

// Uses the start, direction and cone sizes of the last cone search, so one must have been prepared
// before. The index must be valid for the model's facets or triangle list.
int item_cone_contact(std::int32_t item, const model* m, double* s) {
    *s = -g_s.L;
    if (m == nullptr || m->tool == nullptr) return 0;
    return cone_item(*m->tool, m->kind == model_kind_triangles ? nullptr : m->facets,
                     m->kind == model_kind_triangles ? m->tris : nullptr, item, s);
}

int part_item_cone_contact(std::int32_t item, const model_part* part, double* s) {
    *s = -g_s.L;
    if (part == nullptr) return 0;
    return cone_item(part->tool, part->facets, part->facets != nullptr ? nullptr : part->tris,
                     item, s);
}

}  // namespace tarnwick
