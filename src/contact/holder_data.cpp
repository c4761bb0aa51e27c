// Holder and head collision data: set-up from holder_geom sections or profile and facet files,
// position tests by placed collision trees, the lift and tilt searches over those tests, the
// meshes of revolution and of models, and the nearest-model-point lookups.
#include "contact/holder_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <vector>

#include "contact/facet_contact.h"
#include "contact/holder_state.h"
#include "contact/model_contact.h"
#include "contact/wcoll.h"
#include "cycle/base/capacity.h"
#include "cycle/base/messages.h"
#include "geom/facet_rec.h"
#include "geom/grid.h"
#include "geom/link_params.h"
#include "geom/mat4.h"
#include "geom/model.h"
#include "geom/seg3geom.h"
#include "geom/tlist.h"
#include "geom/trilist.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "models/model_load.h"
#include "models/tool_profile.h"
#include "models/tool_shape.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

using std::numbers::pi;
constexpr double deg_to_rad = pi / 180.0;

// The cone of a tapered cutter, as heights and radii at its lower and upper end. Heights count
// along the tool axis; cone_of fills it and holder_test_tilted hands it to the cone test.
struct taper_cone {
    double low_height, high_height, low_radius, high_radius;
};

// Everything the collision tests share between calls. The meshes, trees, pair list, model copy and
// its grid are owned here and released by holder_check_free; the plain values survive that call
// and are cleared only by holder_data_run_start.
struct collision_data {
    ftrilist* part_mesh;
    wcoll_tree* part_tree;
    ftrilist* holder_mesh;
    wcoll_tree* holder_tree;
    ftrilist* head_mesh;
    wcoll_tree* head_tree;
    // Obstacle geometry read from model files. It is tested against only when there is no part
    // tree, the holder against the holder file and the head against the head file.
    ftrilist* holder_file_mesh;
    wcoll_tree* holder_file_tree;
    ftrilist* head_file_mesh;
    wcoll_tree* head_file_tree;
    int placed;  // the holder and head trees carry a tilted placement
    int kind;
    // Scratch list for the triangle pairs of the last test, cleared before each one and reused to
    // spare an allocation per test.
    counted_array* pairs;
    model* copy;
    int copy_reduced;  // result of the radius reduction of the copy
    bucket_grid* copy_grid;
    double radius;
    double holder_angle;
    double tilt;
    double reach;
    double holder_tol;
    double head_tol;
    taper_cone cone;
    int avoid_reported;
};

constinit collision_data g_coll{};

// Takes ownership of the new value and frees the old one. The new value is built before the call,
// and handing in the pointer already held frees nothing.
template <class T, class F>
void replace(T*& slot, T* value, F free_fn) {
    if (slot != value) free_fn(slot);
    slot = value;
}

bool named(const char* path) { return path != nullptr && path[0] != '\0'; }

bool file_opens(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    (void)std::fclose(f);
    return true;
}

// The lower ring is where the sloped side leaves the corner arc; from there the radius grows by
// tan(a) per unit of height. Radius 5, corner 1, taper 30 degrees and tip length 20 give low
// height -0.5, low radius 0.866 + 4 = 4.866 and high radius 4.866 + 0.577 * 20.5 = 16.70.
taper_cone cone_of(double radius, double corner, double taper_degrees, double tip_length) {
    const double a = taper_degrees * deg_to_rad;
    taper_cone c{};
    c.low_height = -corner * std::sin(a);
    c.high_height = tip_length;
    c.low_radius = corner * std::cos(a) + (radius - corner);
    c.high_radius = c.low_radius + std::tan(a) * (c.high_height - c.low_height);
    return c;
}

// The corner part of the taper: the ball's radius or the torus' corner, less step_min.
double taper_corner(std::int16_t type, double radius, double corner, double step_min) {
    if (type == tool_type_ball || type == 12) return radius - step_min;
    if (type == tool_type_torus) return corner - step_min;
    return 0.0;
}

// Clone of the model with the cutter radius reduced by step_min, and its grid for the tilted
// tool.
void make_model_copy(model* m, double reach) {
    // The tilt must be set in g_coll before this call, since the grid is laid out for it and for
    // the reach. The result of the radius reduction is kept because holder_test_tilted skips the
    // cutter test when it is 0.
    replace(g_coll.copy_grid, model_grid_new(m, reach, g_coll.tilt), bucket_grid_free);
    replace(g_coll.copy, model_clone(m), model_clone_free);
    g_coll.copy_reduced = g_coll.copy != nullptr ? tool_add_allowance(g_coll.copy, -m->step_min) : 0;
}

// Returns nonzero when the trees meet. A missing tree counts as no collision, so a body or
// obstacle that was not set up never blocks a position.
int test_pair(const wcoll_tree* moving, const wcoll_tree* fixed, std::int32_t* out_index) {
    if (moving == nullptr || fixed == nullptr) return 0;
    if (g_coll.pairs != nullptr) (void)counted_array_clear(g_coll.pairs);
    const int hit = wcoll_collide(moving, fixed, 0, g_coll.pairs);
    // The second number of the first pair is the triangle's index in the fixed mesh, which
    // holder_avoid uses to find the point that was hit. Without a recorded pair the output keeps
    // the caller's value.
    if (hit != 0 && out_index != nullptr && g_coll.pairs != nullptr && g_coll.pairs->count > 0)
        *out_index = static_cast<const std::int32_t*>(g_coll.pairs->items)[1];
    return hit;
}

void place(double x, double y, double z) {
    wcoll_set_translation(g_coll.holder_tree, x, y, z);
    wcoll_set_translation(g_coll.head_tree, x, y, z);
}

// Splits the four-cornered facet along the diagonal from corner 0 to corner 2. The flag is only
// ever cleared, so a caller can add many items and look at it once at the end.
void add_facet(ftrilist* list, const facet_rec& f, bool* ok) {
    const auto tri = [](const vec3& a, const vec3& b, const vec3& c) {
        return ftri3{{static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z),
                      static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.z),
                      static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z)}};
    };
    if (ftrilist_append(list, tri(f.corner[0], f.corner[1], f.corner[2])) < 0) *ok = false;
    if (ftrilist_append(list, tri(f.corner[0], f.corner[2], f.corner[3])) < 0) *ok = false;
}

void add_tri(ftrilist* list, const tri3& t, bool* ok) {
    ftri3 f{};
    for (int k = 0; k < 3; ++k) {
        f.c[3 * k] = static_cast<float>(t.v[k].x);
        f.c[3 * k + 1] = static_cast<float>(t.v[k].y);
        f.c[3 * k + 2] = static_cast<float>(t.v[k].z);
    }
    if (ftrilist_append(list, f) < 0) *ok = false;
}

// One geometry source (the model or a part): every item once, through the grid cells in row
// and column order when there is a grid, else in index order.
void add_source(ftrilist* list, std::int32_t kind, const facet_rec* facets, std::int32_t facet_count,
                const trilist* tris, const bucket_grid* grid, bool* ok) {
    const std::int32_t count = kind == model_kind_facets ? facet_count : (tris != nullptr ? tris->count : 0);
    // Nothing is added, and the flag stays true, when the source is empty or its array is missing.
    if (count <= 0 || (kind == model_kind_facets ? facets == nullptr : tris == nullptr)) return;
    const auto add = [&](std::int32_t i) {
        if (kind == model_kind_facets) add_facet(list, facets[i], ok);
        else add_tri(list, tris->items[i], ok);
    };
    if (grid == nullptr || grid->cells == nullptr) {
        for (std::int32_t i = 0; i < count; ++i) add(i);
        return;
    }
    std::vector<unsigned char> seen;
    try {
        seen.assign(static_cast<std::size_t>(count), 0);
    } catch (...) {
        *ok = false;
        return;
    }
    for (std::int32_t r = 0; r < grid->rows; ++r)
        for (std::int32_t c = 0; c < grid->columns; ++c) {
            const bucket_cell& cell = grid->cells[r][c];
            for (std::int32_t k = 0; k < cell.count; ++k) {
                const std::int32_t i = cell.items[k];
                // An item that reaches over several cells is listed in each of them; the seen
                // table lets it through once. Indices outside the source are passed over.
                if (i < 0 || i >= count || seen[static_cast<std::size_t>(i)] != 0) continue;
                seen[static_cast<std::size_t>(i)] = 1;
                add(i);
            }
        }
}

double top_of(const ftrilist* list) { return list->max_z; }

// Candidate search of the nearest-point lookups over one source.
int nearest_in(std::int32_t kind, const facet_rec* facets, const trilist* tris, std::int32_t count,
               const vec3* item_min, const vec3* item_max, const bucket_grid* grid, const vec3& p, double d,
               vec3* out) {
    // Returns 0 with the point of the first item closer than d, and 1 when there is none. The
    // search stops at the first hit, so the point found need not be the nearest of all.
    if (count <= 0 || item_min == nullptr || item_max == nullptr) return 1;
    const std::int32_t* cell_items = nullptr;
    std::int32_t n = count;
    if (grid != nullptr) {
        const bucket_cell* cell = bucket_grid_cell(grid, p.x, p.y);
        if (cell == nullptr) return 1;
        cell_items = cell->items;
        n = cell->count;
    }
    for (std::int32_t j = 0; j < n; ++j) {
        const std::int32_t i = cell_items != nullptr ? cell_items[j] : j;
        if (i < 0 || i >= count) continue;
        // Leaving the loop here relies on the candidates being ordered by falling top height: once
        // one lies wholly below p.z - d, those after it do as well. In another order items would
        // be missed.
        if (item_max[i].z < p.z - d) break;
        if (item_max[i].x < p.x - d || item_min[i].x > p.x + d || item_max[i].y < p.y - d ||
            item_min[i].y > p.y + d)
            continue;
        vec3 q{};
        if (kind == model_kind_facets) {
            const facet_rec& f = facets[i];
            // The second triangle is measured only when the first is not close enough, so q holds
            // the point of the triangle that passed.
            if (tri3_nearest_point(tri3{{f.corner[0], f.corner[1], f.corner[2]}}, p, &q) < d ||
                tri3_nearest_point(tri3{{f.corner[0], f.corner[2], f.corner[3]}}, p, &q) < d) {
                *out = q;
                return 0;
            }
        } else if (tri3_nearest_point(tris->items[i], p, &q) < d) {
            *out = q;
            return 0;
        }
    }
    return 1;
}

// The lean must have length 1 for the result to be a unit vector. Lean (1, 0) at 30 degrees gives
// (0.5, 0, 0.866); angle 0 gives the vertical axis.
vec3 tilted_axis(const pt2& lean, double angle) {
    return vec3{std::sin(angle) * lean.x, std::sin(angle) * lean.y, std::cos(angle)};
}

}  // namespace

std::int32_t revolve_steps(double g, double tolerance) {
    // Written as a negated comparison so that a NaN radius also ends here; 0 steps means no
    // surface.
    if (!(g >= holder_tiny)) return 0;
    const double t = std::clamp(std::isnan(tolerance) ? 0.0 : tolerance, holder_mesh_min_rel_tol * g,
                                holder_mesh_max_rel_tol * g);
    // A chord over twice this angle departs from the circle by t. Radius 10 with t = 0.1 gives
    // acos(0.99) = 0.1415, pi / 0.1415 = 22.2 and so 23 steps, which stays just inside the
    // tolerance.
    const double half = acos_clamped((g - t) / g);
    const double steps = 1.0 + std::floor(pi / half);
    return steps > 1e6 ? 1000000 : static_cast<std::int32_t>(steps);
}

double revolve_corner_factor(std::int32_t m) {
    // Below three sides there is no polygon, and the cosine would be zero, negative or undefined.
    // For six sides the factor is about 1.1547: the corners move out until the middle of each side
    // touches the circle.
    if (m < 3) return 1.0;
    // A little more than the secant: the float corners of the mesh keep the sides outside the circle.
    return (1.0 + 4.0 * static_cast<double>(std::numeric_limits<float>::epsilon())) / std::cos(pi / m);
}

ftrilist* profile_revolve_mesh(const tool_profile* profile, double tolerance) {
    if (profile == nullptr) return nullptr;
    double r = 0.0;
    for (int i = 0; i < profile->count; ++i)
        r = std::max({r, profile->segments[i].x1, profile->segments[i].x2});
    // The room is only a starting size, counted in 64 bits and capped. Tool segments choose their
    // steps by their own tolerance, so the final number of triangles can differ from it.
    const std::int64_t n = revolve_steps(r, tolerance);
    const std::int64_t room = 2 * n * profile->count;
    ftrilist_owner list{ftrilist_new(room > 1000000 ? 1000000 : static_cast<std::int32_t>(room))};
    if (!list) return nullptr;
    // An empty or flat profile yields an empty list, not null, so callers can tell it from a
    // failure.
    if (profile->count == 0 || profile->ymax - profile->ymin < holder_tiny) return list.release();
    for (int i = 0; i < profile->count; ++i) {
        const seg2& s = profile->segments[i];
        const double t = profile->types[i] == tool_profile_type_tool ? holder_tool_part_tol : tolerance;
        // Steps follow the larger end radius, so the wide end keeps the tolerance and the narrow
        // end is finer than needed. A segment on the axis gets 0 steps and the loop adds nothing.
        const std::int32_t m = revolve_steps(std::max(s.x1, s.x2), t);
        // Segments on the axis give no surface. Both rings of a segment take the same corner
        // factor, so each step is a flat quadrilateral whose cut at any height encloses the
        // circle of the profile there.
        const double f = revolve_corner_factor(m);
        const double x1 = f * s.x1, x2 = f * s.x2;
        for (std::int32_t k = 0; k < m; ++k) {
            const double a0 = 2.0 * pi * k / m, a1 = 2.0 * pi * (k + 1) / m;
            const vec3 p{x1 * std::cos(a0), x1 * std::sin(a0), s.y1};
            const vec3 q{x2 * std::cos(a0), x2 * std::sin(a0), s.y2};
            const vec3 p1{x1 * std::cos(a1), x1 * std::sin(a1), s.y1};
            const vec3 q1{x2 * std::cos(a1), x2 * std::sin(a1), s.y2};
            bool ok = true;
            add_tri(list.get(), tri3{{p, q, p1}}, &ok);
            add_tri(list.get(), tri3{{p1, q, q1}}, &ok);
            if (!ok) return nullptr;
        }
    }
    return list.release();
}

ftrilist* holder_mesh_from_geom(const holder_geom& g, double tolerance) {
    tool_profile_owner p(tool_profile_section1(g));
    return p ? profile_revolve_mesh(p.get(), tolerance) : nullptr;
}

ftrilist* head_mesh_from_geom(const holder_geom& g, double tolerance) {
    tool_profile_owner p(tool_profile_section2(g));
    return p ? profile_revolve_mesh(p.get(), tolerance) : nullptr;
}

ftrilist* ftrilist_from_model(const model* m) {
    if (m == nullptr) return nullptr;
    // Two triangles per facet are counted in 64 bits, as twice the facet count may not fit in 32.
    // The room covers the model itself; the triangles of its parts are appended beyond it.
    std::int64_t room = m->kind == model_kind_facets ? 2 * static_cast<std::int64_t>(m->facet_count)
                                                     : (m->tris != nullptr ? m->tris->count : 0);
    if (room > std::numeric_limits<std::int32_t>::max()) return nullptr;
    ftrilist_owner list{ftrilist_new(static_cast<std::int32_t>(room))};
    if (!list) return nullptr;
    bool ok = true;
    add_source(list.get(), m->kind, m->facets, m->facet_count, m->tris, m->grid, &ok);
    for (const model_part* p = m->parts; p != nullptr && ok; p = p->next)
        add_source(list.get(), p->kind, p->facets, p->facet_count, p->tris, p->grid, &ok);
    if (!ok) return nullptr;
    return list.release();
}

ftrilist* ftrilist_from_model_file(const char* path, double radius) {
    if (!named(path)) return nullptr;
    model m{};
    (void)model_init(&m, model_kind_triangles);
    // The ball tool exists only for loading and gridding this temporary model. The list holds its
    // own float corners, so it stays valid after the model is freed.
    tool_shape tool{};
    tool.type = tool_type_ball;
    tool.radius = radius;
    tool.corner = radius;
    m.tool = &tool;
    ftrilist* list = nullptr;
    if (model_load(&m, path) == 0) {
        (void)model_build_grid(&m);
        list = ftrilist_from_model(&m);
    }
    model_free(&m);
    return list;
}

void holder_mesh_tolerances_set(double holder_tolerance, double head_tolerance) {
    g_coll.holder_tol = holder_tolerance;
    g_coll.head_tol = head_tolerance;
}

// Despite the name, the two values are mesh tolerances and go straight to
// holder_mesh_tolerances_set.
void holder_radii_set(double holder_tolerance, double head_tolerance) {
    holder_mesh_tolerances_set(holder_tolerance, head_tolerance);
}

// Releases the trees before the meshes they were built from, then clears each pointer so that a
// second call or a later set-up does not free them again.
void holder_check_free() {
    wcoll_free(g_coll.part_tree);
    wcoll_free(g_coll.holder_tree);
    wcoll_free(g_coll.head_tree);
    wcoll_free(g_coll.holder_file_tree);
    wcoll_free(g_coll.head_file_tree);
    ftrilist_free(g_coll.part_mesh);
    ftrilist_free(g_coll.holder_mesh);
    ftrilist_free(g_coll.head_mesh);
    ftrilist_free(g_coll.holder_file_mesh);
    ftrilist_free(g_coll.head_file_mesh);
    (void)counted_array_free(g_coll.pairs);
    bucket_grid_free(g_coll.copy_grid);
    model_clone_free(g_coll.copy);
    g_coll.part_tree = g_coll.holder_tree = g_coll.head_tree = nullptr;
    g_coll.holder_file_tree = g_coll.head_file_tree = nullptr;
    g_coll.part_mesh = g_coll.holder_mesh = g_coll.head_mesh = nullptr;
    g_coll.holder_file_mesh = g_coll.head_file_mesh = nullptr;
    g_coll.pairs = nullptr;
    g_coll.copy_grid = nullptr;
    g_coll.copy = nullptr;
    g_coll.copy_reduced = 0;
    g_coll.placed = 0;
}

void holder_data_run_start() {
    // Freeing must come first: resetting the structure before it would lose the pointers. The
    // reset also clears the tolerances and lets the message of holder_avoid appear once more in
    // the new run.
    holder_check_free();
    g_coll = collision_data{};
}

// Prepares the tests of the holder and head of the geometry against the model itself. Once a part
// tree exists, the position tests use it in place of the file trees. Returns -1 when a mesh cannot
// be made, before the trees are marked ready.
int holder_check_setup(model* m, const holder_geom& g, double tolerance, double tilt) {
    g_coll.radius = g.radius;
    g_coll.holder_angle = g.holder_angle;
    g_coll.tilt = tilt;
    replace(g_coll.part_mesh, ftrilist_from_model(m), ftrilist_free);
    if (g_coll.part_mesh == nullptr) return -1;
    replace(g_coll.holder_mesh, holder_mesh_from_geom(g, tolerance), ftrilist_free);
    replace(g_coll.head_mesh, head_mesh_from_geom(g, tolerance), ftrilist_free);
    if (g_coll.holder_mesh == nullptr || g_coll.head_mesh == nullptr) return -1;
    replace(g_coll.part_tree, wcoll_build(g_coll.part_mesh), wcoll_free);
    replace(g_coll.holder_tree, wcoll_build(g_coll.holder_mesh), wcoll_free);
    replace(g_coll.head_tree, wcoll_build(g_coll.head_mesh), wcoll_free);
    if (g_coll.pairs == nullptr) g_coll.pairs = pair_list_new(holder_pair_capacity);
    g_coll.placed = 0;
    holder_trees_ready_set(1);
    return 1;
}

int holder_check_setup_files(model* m, const holder_geom& g, double allowance, const char* holder_file,
                             const char* head_file, const char* holder_profile, const char* head_profile,
                             double holder_clearance, double head_clearance) {
    g_coll.radius = g.radius;
    g_coll.holder_angle = g.holder_angle;
    // A tolerance that was not set falls back to half the clearance: clearance 0.2 gives a mesh
    // tolerance of 0.1.
    const double holder_tol = g_coll.holder_tol < holder_tiny ? holder_clearance / 2 : g_coll.holder_tol;
    const double head_tol = g_coll.head_tol < holder_tiny ? head_clearance / 2 : g_coll.head_tol;
    const int tapered = m != nullptr && m->tool != nullptr ? m->tool->tapered : 0;

    if (named(holder_file) && file_opens(holder_file)) {
        replace(g_coll.holder_file_mesh, ftrilist_from_model_file(holder_file, g.radius), ftrilist_free);
        if (g_coll.holder_file_mesh == nullptr) return -1;
    }
    if (named(head_file) && file_opens(head_file)) {
        replace(g_coll.head_file_mesh, ftrilist_from_model_file(head_file, g.radius), ftrilist_free);
        if (g_coll.head_file_mesh == nullptr) {
            holder_check_free();
            return -1;
        }
    }
    int result = 1;
    const bool move_by_allowance = std::fabs(allowance) >= holder_tiny;

    tool_profile_owner holder(named(holder_profile)
                                  ? tool_profile_read(holder_profile, "Holder", holder_clearance / 2, g.z1,
                                                      tool_profile_type_holder)
                                  : tool_profile_section1(g));
    double top = g.z1;
    if (holder) {
        if (move_by_allowance) (void)tool_profile_offset(holder.get(), allowance);
        // The taper counts only with a nonzero angle, a tapered tool and no chamfer length. While
        // it counts, the shank is not added to the holder profile, even if the shaft is wider than
        // the cutter.
        const bool taper_in_force = !(std::fabs(g.taper_angle) < holder_tiny || tapered == 0 ||
                                      std::fabs(g.chamfer_length) >= holder_tiny);
        if (g.shaft_diameter > 2 * g.radius + holder_tiny && !taper_in_force) {
            tool_profile* joined = tool_profile_add_shank(holder.get(), g, 2 * g.radius, tapered);
            if (joined == nullptr) result = -1;
        }
        // Taken before the clearance is added, so a head profile read from a file starts at the
        // top of the holder and not at the top of its enlarged shape.
        if (holder->count > 0) top = holder->segments[holder->count - 1].y2;
        // The extra share of the mesh tolerance goes on top of the clearance. A failure is
        // reported and remembered in the result, and the set-up goes on with the remaining bodies.
        if (tool_profile_offset(holder.get(), holder_clearance + holder_offset_tol_factor * holder_tol) < 0) {
            (void)msg_double(holder_msg_class, holder_msg_offset, holder_msg_offset_text, 0.0);
            result = -1;
        }
        if (move_by_allowance) tool_profile_shift_z(holder.get(), allowance);
        // Measured on the finished profile; holder_avoid tries this angle first when it looks for
        // a free tilt.
        g_coll.holder_angle = std::max(g_coll.holder_angle, tool_profile_max_angle(holder.get()));
        replace(g_coll.holder_mesh, profile_revolve_mesh(holder.get(), holder_tol), ftrilist_free);
    } else {
        // Drops the mesh of an earlier set-up, so that it is not tested in place of the profile
        // that could not be made.
        replace(g_coll.holder_mesh, static_cast<ftrilist*>(nullptr), ftrilist_free);
    }
    if (g_coll.holder_mesh == nullptr) result = -1;

    tool_profile_owner head(named(head_profile)
                                ? tool_profile_read(head_profile, "Head", holder_clearance / 2, top,
                                                    tool_profile_type_head)
                                : tool_profile_section2(g));
    if (head) {
        // A failed head offset is reported like the holder's: a head mesh without its clearance
        // would pass positions that collide.
        if (tool_profile_offset(head.get(), head_clearance + allowance + holder_offset_tol_factor * head_tol) < 0) {
            (void)msg_double(holder_msg_class, holder_msg_offset, holder_msg_offset_text, 0.0);
            result = -1;
        }
        if (move_by_allowance) tool_profile_shift_z(head.get(), allowance);
        replace(g_coll.head_mesh, profile_revolve_mesh(head.get(), head_tol), ftrilist_free);
    } else {
        replace(g_coll.head_mesh, static_cast<ftrilist*>(nullptr), ftrilist_free);
    }
    if (g_coll.head_mesh == nullptr) result = -1;

    const bool shaft_wider = g.shaft_diameter > 2 * g.radius + holder_tiny &&
                             (std::fabs(g.taper_angle) < holder_tiny || tapered == 0 ||
                              std::fabs(g.chamfer_length) >= holder_tiny);
    // The reach ends at the tip length when a wider shaft begins there, else at g.z1: tip length
    // 30 and z1 50 give 30 with a wider shaft and 50 without. It must be set before the copy's
    // grid is built from it.
    g_coll.reach = g.tip_length >= holder_tiny && shaft_wider ? g.tip_length : g.z1;
    if (m != nullptr) {
        make_model_copy(m, g_coll.reach);
        if (tapered != 0)
            g_coll.cone = cone_of(g.radius, taper_corner(g.type, g.radius, g.corner, m->step_min), g.taper_angle,
                                  g.tip_length);
    }
    replace(g_coll.holder_file_tree, wcoll_build(g_coll.holder_file_mesh), wcoll_free);
    replace(g_coll.head_file_tree, wcoll_build(g_coll.head_file_mesh), wcoll_free);
    replace(g_coll.holder_tree, wcoll_build(g_coll.holder_mesh), wcoll_free);
    replace(g_coll.head_tree, wcoll_build(g_coll.head_mesh), wcoll_free);
    if (g_coll.pairs == nullptr) g_coll.pairs = pair_list_new(holder_pair_capacity);
    g_coll.placed = 0;
    holder_trees_ready_set(1);
    return result;
}

int holder_tool_setup(model* m, const link_params& lp, double tilt) {
    // A model copy that already exists is kept, with its tilt, reach and cone, so the arguments of
    // a later call have no effect until the copy is freed.
    if (g_coll.copy != nullptr) return 1;
    // A tilt that counts as zero makes no copy, and holder_test_tilted then leaves out the cutter
    // and taper tests.
    if (std::fabs(tilt) >= holder_tiny && m != nullptr && m->tool != nullptr) {
        const holder_geom& g = lp.geom;
        const tool_shape& t = *m->tool;
        g_coll.tilt = tilt;
        if (t.tapered != 0)
            g_coll.cone = cone_of(t.radius, taper_corner(t.type, t.radius, t.corner, m->step_min), t.taper_angle,
                                  t.tip_length);
        g_coll.reach = g.tip_length < holder_tiny ? g.z1 : g.tip_length;
        make_model_copy(m, g_coll.reach);
    }
    holder_trees_ready_set(1);
    return 1;
}

// Tests the upright holder and head at the position; 1 means free. The head goes first, so it is
// the recorded kind when both collide. The cutter itself is not tested here.
int holder_collides(const vec3& position) {
    g_coll.kind = holder_kind_none;
    place(position.x, position.y, position.z);
    // A tilted test leaves its rotation in the trees. It is undone and the trees refitted only
    // when needed, so a series of upright tests pays for the translation alone.
    if (g_coll.placed != 0) {
        mat4 identity{};
        (void)mat4_identity(&identity);
        wcoll_set_rotation(g_coll.holder_tree, identity);
        wcoll_set_rotation(g_coll.head_tree, identity);
        wcoll_refit(g_coll.holder_tree);
        wcoll_refit(g_coll.head_tree);
        g_coll.placed = 0;
    }
    const wcoll_tree* head_against = g_coll.part_tree != nullptr ? g_coll.part_tree : g_coll.head_file_tree;
    const wcoll_tree* holder_against = g_coll.part_tree != nullptr ? g_coll.part_tree : g_coll.holder_file_tree;
    if (test_pair(g_coll.head_tree, head_against, nullptr) != 0) {
        g_coll.kind = holder_kind_head;
        return holder_hit_part;
    }
    if (test_pair(g_coll.holder_tree, holder_against, nullptr) != 0) {
        g_coll.kind = holder_kind_holder;
        return holder_hit_part;
    }
    return 1;
}

// Finds by bisection a lift at which holder_collides reports free. Returns 1 with the lift,
// unchanged if it already clears, or -1 with the lift untouched when even the heights above the
// obstacle collide.
int holder_lift_trees(const vec3& position, double* lift) {
    if (lift == nullptr) return -1;
    const auto at = [&](double z) { return holder_collides(vec3{position.x, position.y, z}); };
    if (at(position.z + *lift) == 1) return 1;
    const ftrilist* mesh = g_coll.part_mesh != nullptr          ? g_coll.part_mesh
                           : g_coll.holder_file_mesh != nullptr ? g_coll.holder_file_mesh
                                                                : g_coll.head_file_mesh;
    if (mesh == nullptr) return -1;
    // A height expected to be free, above the top of the obstacle mesh; one further rise is tried
    // before giving up.
    double free_z = top_of(mesh) + g_coll.radius + holder_lift_top_extra;
    if (at(free_z) != 1) {
        free_z += holder_lift_rise;
        if (at(free_z) != 1) return -1;
    }
    double hit_z = position.z + *lift;
    // hit_z collided and free_z was tested free, and each step keeps it so. The search closes in
    // on one border between the two and does not test every height above it.
    while (free_z - hit_z > holder_lift_tol) {
        const double mid = (free_z + hit_z) / 2;
        if (at(mid) == 1) free_z = mid;
        else hit_z = mid;
    }
    *lift = free_z - position.z;
    return 1;
}

int holder_test_tilted(const vec3& position, const vec3& axis, std::int32_t* out_index) {
    place(position.x, position.y, position.z);
    const vec3 up{0.0, 0.0, 1.0};
    vec3 y{}, x{};
    g_coll.kind = holder_kind_none;
    // A vertical axis has no cross product with z: its frame takes y as (0, 1, 0).
    if (vec3_cross_unit(&axis, &up, &y) != 0) y = vec3{0.0, 1.0, 0.0};
    // Fails for an axis without a direction; the trees then keep their earlier rotation.
    if (vec3_cross_unit(&y, &axis, &x) != 0) return -1;
    mat4 rot{};
    (void)mat4_from_axes(&x, &y, &axis, &rot);
    wcoll_set_rotation(g_coll.holder_tree, rot);
    wcoll_set_rotation(g_coll.head_tree, rot);
    wcoll_refit(g_coll.holder_tree);
    wcoll_refit(g_coll.head_tree);
    // Tells holder_collides that it must turn the trees upright again.
    g_coll.placed = 1;
    if (g_coll.part_tree != nullptr) {
        if (test_pair(g_coll.head_tree, g_coll.part_tree, out_index) != 0) {
            g_coll.kind = holder_kind_head;
            return holder_hit_part;
        }
        if (test_pair(g_coll.holder_tree, g_coll.part_tree, out_index) != 0) {
            g_coll.kind = holder_kind_holder;
            return holder_hit_part;
        }
    } else {
        // The separate return codes tell the caller which file mesh the index in out_index belongs
        // to.
        if (test_pair(g_coll.head_tree, g_coll.head_file_tree, out_index) != 0) {
            g_coll.kind = holder_kind_head;
            return holder_hit_head_file;
        }
        if (test_pair(g_coll.holder_tree, g_coll.holder_file_tree, out_index) != 0) {
            g_coll.kind = holder_kind_holder;
            return holder_hit_holder_file;
        }
    }
    if (g_coll.copy != nullptr) {
        // The copy's cutter is smaller by step_min, which gives the cutter test that much slack.
        // If the reduction failed, the test is left out.
        if (g_coll.copy_reduced != 0 &&
            model_contact_dir(g_coll.copy, &position, &axis, g_coll.reach, g_coll.copy_grid, g_coll.tilt) < 0) {
            g_coll.kind = holder_kind_cutter;
            return holder_hit_model_copy;
        }
        if (g_coll.copy->tool != nullptr && g_coll.copy->tool->tapered != 0) {
            // The cone test takes the direction opposite to the tool axis, unlike the cutter test
            // above.
            const vec3 back{-axis.x, -axis.y, -axis.z};
            const taper_cone& c = g_coll.cone;
            if (model_cone_collides(g_coll.copy, &position, &back, g_coll.reach, g_coll.tilt, g_coll.copy_grid, 1,
                                    c.low_radius, c.high_radius, c.low_height, c.high_height) != 0) {
                g_coll.kind = holder_kind_taper;
                return holder_hit_model_copy;
            }
        }
    }
    return 1;
}

int holder_test_axis(const vec3& position, const vec3& axis, std::int32_t* out_index) {
    return holder_test_tilted(position, axis, out_index);
}

// Returns 0 when the axis is free as it stands, -2 when no free tilt is found, else the state with
// the new axis. The search keeps the direction of the lean and changes only the angle from the
// vertical. State 0 lets the search choose: 1 if the first group of angles succeeds, else 2.
int holder_avoid(const vec3& position, vec3* axis, int allow_tilt, int state) {
    if (axis == nullptr) return -2;
    std::int32_t index = -1;
    const int rc = holder_test_axis(position, *axis, &index);
    if (rc == 1) return 0;
    const ftrilist* mesh = rc == holder_hit_part          ? g_coll.part_mesh
                           : rc == holder_hit_holder_file ? g_coll.holder_file_mesh
                           : rc == holder_hit_head_file   ? g_coll.head_file_mesh
                                                          : nullptr;
    const bool has_point = mesh != nullptr && index >= 0 && index < mesh->count;
    // The reference point is the first corner of the triangle that was hit, or the position when
    // no triangle is known.
    const vec3 point = has_point ? vec3{mesh->items[index].c[0], mesh->items[index].c[1], mesh->items[index].c[2]}
                                 : position;
    const auto give_up = [&] {
        // A hit of the cutter or its taper has no obstacle triangle, so the stored reference point
        // is left alone.
        if (rc != holder_hit_model_copy) holder_ref_set(point);
        return -2;
    };
    if (allow_tilt == 0) return give_up();
    if (g_coll.avoid_reported == 0) {
        g_coll.avoid_reported = 1;
        (void)msg_double(holder_msg_class, holder_msg_avoid, holder_msg_avoid_text, 0.0);
    }
    const double len = std::sqrt(axis->x * axis->x + axis->y * axis->y + axis->z * axis->z);
    const double lean = std::sqrt(axis->x * axis->x + axis->y * axis->y);
    if (len < holder_tiny) return -2;
    const double a = acos_clamped(axis->z / len);
    // A vertical axis has no lean direction to tilt in, so the collision stands.
    if (a < holder_tiny || lean < holder_tiny) return -2;
    const pt2 dir{axis->x / lean, axis->y / lean};
    const auto free_at = [&](double angle) { return holder_test_axis(position, tilted_axis(dir, angle), nullptr) == 1; };

    bool found = false;
    double candidate = 0.0;
    // Latches the first free angle; later calls return at once without another collision test.
    const auto try_angle = [&](double angle) {
        if (!found && free_at(angle)) {
            found = true;
            candidate = angle;
        }
        return found;
    };
    int result = state;
    if (state != 2) {
        // Tries the holder's own angle, the middle between it and the present one, the vertical,
        // and then fractions of the present angle: for a = 0.4 these are 0.2, 0.3, 0.25 and 0.1.
        const double h = g_coll.holder_angle;
        if (!try_angle(h) && !try_angle((h + a) / 2) && !try_angle(0.0))
            for (const double f : {0.5, 0.75, 0.625, 0.25})
                if (try_angle(f * a)) break;
        if (state == 0) result = found ? 1 : 2;
    }
    const double tilt = g_coll.tilt;
    // This group runs only when the allowed tilt exceeds the present angle. With a = 0.2 and tilt
    // = 0.6 it tries 0.6, 0.4 and 0.3, then small steps up from a to the tilt, and last small
    // steps down to the vertical.
    if (!found && tilt > a) {
        if (!try_angle(tilt) && !try_angle((tilt + a) / 2) && !try_angle(0.25 * tilt + 0.75 * a)) {
            for (int k = 1; !found && a + k * holder_tilt_step < tilt; ++k) (void)try_angle(a + k * holder_tilt_step);
            for (int k = 1; !found && a - k * holder_tilt_step > 0.0; ++k) (void)try_angle(a - k * holder_tilt_step);
        }
    }
    if (!found) return give_up();
    // Goes back from the free angle toward the original one to change the axis as little as
    // possible. The free angle may lie on either side, hence the absolute difference. The end that
    // is returned was itself tested free.
    double free_end = candidate, hit_end = a;
    while (std::fabs(free_end - hit_end) > holder_tilt_tol) {
        const double mid = (free_end + hit_end) / 2;
        if (free_at(mid)) free_end = mid;
        else hit_end = mid;
    }
    *axis = tilted_axis(dir, free_end);
    return result;
}

// The kind belongs to the last position test. After holder_avoid that may be a trial angle of the
// search and not the axis it returned.
int holder_collision_kind() { return g_coll.kind; }

// Projects the point into the triangle's plane and takes the foot if it lies inside, else the
// nearest point of the three edges. For corners (0,0,0), (1,0,0), (0,1,0), the point (0.25, 0.25,
// 2) has u = v = 0.25 and distance 2; the point (2, 0, 0) has u = 2 and falls to the edges, with
// distance 1.
double tri3_nearest_point(const tri3& t, const vec3& p, vec3* out) {
    const vec3& a = t.v[0];
    const vec3 e1{t.v[1].x - a.x, t.v[1].y - a.y, t.v[1].z - a.z};
    const vec3 e2{t.v[2].x - a.x, t.v[2].y - a.y, t.v[2].z - a.z};
    const vec3 w{p.x - a.x, p.y - a.y, p.z - a.z};
    const double d11 = e1.x * e1.x + e1.y * e1.y + e1.z * e1.z;
    const double d12 = e1.x * e2.x + e1.y * e2.y + e1.z * e2.z;
    const double d22 = e2.x * e2.x + e2.y * e2.y + e2.z * e2.z;
    const double w1 = w.x * e1.x + w.y * e1.y + w.z * e1.z;
    const double w2 = w.x * e2.x + w.y * e2.y + w.z * e2.z;
    const double det = d11 * d22 - d12 * d12;
    // A triangle without area has a zero determinant and goes to the edge search, which needs no
    // division by it.
    if (det > 0.0 && std::isfinite(det)) {
        const double u = (d22 * w1 - d12 * w2) / det;
        const double v = (d11 * w2 - d12 * w1) / det;
        if (u >= 0.0 && v >= 0.0 && u + v <= 1.0) {
            const vec3 q{a.x + u * e1.x + v * e2.x, a.y + u * e1.y + v * e2.y, a.z + u * e1.z + v * e2.z};
            if (out != nullptr) *out = q;
            return vec3_dist(&p, &q);
        }
    }
    double best = std::numeric_limits<double>::max();
    for (int k = 0; k < 3; ++k) {
        vec3 q{};
        const double d = seg3_point_dist(&t.v[k], &t.v[(k + 1) % 3], &p, &q);
        if (d < best) {
            best = d;
            if (out != nullptr) *out = q;
        }
    }
    return best;
}

// Searches the model's triangles and then its parts. The result is 0 with a point closer than d,
// or 1, also for a null model or output.
int model_grid_nearest(const model* m, const vec3& p, double d, vec3* out) {
    if (m == nullptr || out == nullptr) return 1;
    if (nearest_in(model_kind_triangles, nullptr, m->tris, m->tris != nullptr ? m->tris->count : 0, m->item_min,
                   m->item_max, m->grid, p, d, out) == 0)
        return 0;
    if (earlier_release()) return 1;  // the earlier release searches the model's own triangles only
    for (const model_part* q = m->parts; q != nullptr; q = q->next) {
        const std::int32_t count = q->kind == model_kind_facets ? q->facet_count : (q->tris != nullptr ? q->tris->count : 0);
        if (nearest_in(q->kind, q->facets, q->tris, count, q->item_min, q->item_max, q->grid, p, d, out) == 0)
            return 0;
    }
    return 1;
}

int model_grid_nearest2(const model* m, const vec3& p, double d, vec3* out) {
    if (m == nullptr || out == nullptr) return 1;
    // The model's own items are read as facets here, whatever its kind says, while each part is
    // searched by its own kind. model_nearest_point picks the matching variant.
    if (nearest_in(model_kind_facets, m->facets, nullptr, m->facets != nullptr ? m->facet_count : 0, m->item_min,
                   m->item_max, m->grid, p, d, out) == 0)
        return 0;
    for (const model_part* q = m->parts; q != nullptr; q = q->next) {
        const std::int32_t count = q->kind == model_kind_facets ? q->facet_count : (q->tris != nullptr ? q->tris->count : 0);
        if (nearest_in(q->kind, q->facets, q->tris, count, q->item_min, q->item_max, q->grid, p, d, out) == 0)
            return 0;
    }
    return 1;
}

int model_nearest_point(const model* m, const vec3& p, double d, vec3* out) {
    if (m == nullptr) return 1;
    return m->kind == model_kind_triangles ? model_grid_nearest(m, p, d, out) : model_grid_nearest2(m, p, d, out);
}

// The meshes and the tree are lent out: the pointers hold until the next set-up or
// holder_check_free, and are null before a set-up has made them.
const ftrilist* holder_mesh() { return g_coll.holder_mesh; }
const ftrilist* head_mesh() { return g_coll.head_mesh; }
const ftrilist* holder_part_mesh() { return g_coll.part_mesh; }
const wcoll_tree* holder_part_tree() { return g_coll.part_tree; }
double holder_recorded_angle() { return g_coll.holder_angle; }

}  // namespace tarnwick
