// Drop-cutter contact of one cutter part with one triangle: the cutter hangs on a vertical axis
// above a point and is lowered until it first touches the triangle's face, an edge or a
// vertex. One family per part shape (sphere, flat-bottomed cylinder, torus, truncated cone);
// each keeps the highest contact of the triangle's elements. Heights are those of the part's
// own reference point on the axis: the sphere centre, the cylinder bottom, the torus ring
// plane (the plane of the tube centres) and, for a cone, the point its two heights are
// measured from. The guide-curve engines call these for every candidate triangle.
#pragma once

#include <cstdint>
#include <limits>

#include "geom/model.h"
#include "geom/types.h"

namespace tarnwick {

// The values of one edge P0 -> P1 that do not depend on where the axis stands, made in parts as
// the drop families first need them (drop_frame::edge_made): drop_edge_common, unit
// U = A x D / |A x D|, |D| and |A x D|; drop_edge_v (sphere, cylinder), unit V = U x A and
// V . D; drop_edge_sine (sphere, torus), sin of the edge's angle with the axis; drop_edge_angle
// (sphere, torus), its cos and the quotient cot; drop_edge_slope (torus), the slope
// |A . D| / |A x D|. An edge along the axis (drop_frame::on_axis) has no edge contact and none
// of them.
struct drop_edge {
    vec3 u;
    vec3 v;
    double len;
    double horiz;
    double vd;
    double cos_t;
    double sin_t;
    double cot_t;
    double slope;
};

// Parts of an edge's drop values (drop_frame::edge_made), and the face's sine (drop_frame::made).
inline constexpr std::uint8_t drop_edge_common = 1;
inline constexpr std::uint8_t drop_edge_v = 2;
inline constexpr std::uint8_t drop_edge_sine = 4;
inline constexpr std::uint8_t drop_edge_angle = 8;
inline constexpr std::uint8_t drop_edge_slope = 16;
inline constexpr std::uint8_t drop_face_sine = 1;

// The plane of a triangle before any direction turns it: the area vector E1 x E2 formed by
// drop_face_cross, false face for a triangle degenerate relative to its own edges, and the
// unit normal in the two roundings the primitives use (area / |area| in the drop primitives,
// area x (1 / |area|) in the directional ones). They depend on the corners alone, so the
// engines keep them per triangle of a model (contact/tri_frames.h) instead of making them at
// every drop.
struct drop_frame {
    vec3 area;
    vec3 n_div;
    vec3 n_mul;
    bool face;
    // face_sine once made (drop_face_sine): sqrt(1 - gamma^2) of the face turned down (the
    // cylinder and torus on a sloping face). A frame made anew has none of its drop values.
    std::uint8_t made;
    std::uint8_t on_axis;  // bit i: edges[i] runs along the axis (with drop_edge_common)
    // The parts made so far of the edge values of V0 -> V1, V0 -> V2 and V1 -> V2.
    std::uint8_t edge_made[3];
    double face_sine;
    drop_edge edges[3];
};

// One kept frame with the corners it was made from.
struct drop_frame_slot {
    tri3 corners;
    drop_frame frame;
};

struct drop_query {
    tri3 tri;           // corners V0, V1, V2
    vec3 pos;           // x, y place the axis; z is carried along only
    double height;      // in and out: the highest reference height so far (only ever raised)
    vec3 contact;       // out: the contact point belonging to height
    double radius;      // sphere or cylinder radius
    double ring_radius; // torus: axis to tube centres
    double tube_radius; // torus: tube radius
    std::int32_t kind;  // out: contact kind (cylinder, torus, cone)
    vec3 dir;           // direction of travel; not read here (the axis is fixed)
    // Where tri's frame is kept (drop_frame_of), or null: the primitive makes it.
    drop_frame_slot* frame = nullptr;
};

// The local best height of a triangle starts below every height: a contact at any height,
// however far below the origin, is reported.
inline constexpr double drop_local_best_start = -std::numeric_limits<double>::infinity();
// Attitude of the triangle from gamma = |N . A|: vertical below, horizontal above.
inline constexpr double drop_vertical_gamma = 1e-7;
inline constexpr double drop_horizontal_gamma = 0.9999999;
// Every tolerance below is relative, so that a model and its cutter scaled together give the
// same contacts scaled. A triangle is degenerate (no face, edges and vertices only) when the
// sine of its largest angle is at most this: |E1 x E2| <= this |Ea| |Eb|, Ea and Eb the two
// shorter edges. Its width is then below this fraction of its length.
inline constexpr double drop_degenerate_sin = 1e-8;
// An edge runs along the axis (no edge contact; its ends and the triangle's other edges
// carry the contact) when its horizontal part is at most this fraction of its length.
inline constexpr double drop_axis_edge_sin = 1e-7;
// Reach tests keep this fraction of the part's radius inside the radius (a contact exactly at
// the rim only grazes).
inline constexpr double drop_reach_rel = 1e-9;
// The cylinder's face inside test lets s2 and s1 + s2 run this far past the triangle.
inline constexpr double drop_cyl_inside_tol = 1e-7;
// An edge whose rise is below this fraction of its length is level (cylinder; torus:
// drop_torus_flat_edge): it gives the flat contact kind.
inline constexpr double drop_cyl_flat_edge = 1e-6;
inline constexpr double drop_torus_flat_edge = 1e-5;
// A torus edge whose line passes the axis closer than this fraction of R + r meets the axis.
inline constexpr double drop_torus_axis_rel = 1e-9;
// Cone radius and height tolerance, and the cone's shortest edge, as a fraction of the cone's
// outer radius.
inline constexpr double drop_cone_rel = 1e-6;
// The sine below which an edge counts as parallel to the cone's axis.
inline constexpr double drop_cone_axis_sin = 1e-5;
// The earlier release's cone edge contact (cone_edge_contact_nearest) keeps its fixed lengths.
inline constexpr double drop_geom_tol = 1e-5;

// Contact kinds of the cylinder and torus (the sphere leaves kind untouched).
inline constexpr std::int32_t drop_kind_general = 1;  // face, sloping edge, outer vertex
inline constexpr std::int32_t drop_kind_flat = 2;     // horizontal edge, vertex under the bottom

// Twice the triangle's area vector, E1 x E2, formed at its largest angle (from the two shorter
// edges, where rounding loses least); false when the triangle is degenerate relative to its own
// edges (drop_degenerate_sin). The directional primitives share it.
[[nodiscard]] bool drop_face_cross(const tri3& t, vec3* c);

// The frame of t.
void drop_frame_make(const tri3& t, drop_frame* f);
// The frame of t: the slot's when it was made from exactly these corners (else made there
// now), or, without a slot, made in own.
drop_frame& drop_frame_of(drop_frame_slot* slot, const tri3& t, drop_frame* own);

// 0 when nothing raised q; 2 for a face contact, 1 for an edge or vertex contact.
int sphere_drop_triangle(drop_query* q);
int cyl_drop_triangle(drop_query* q);
int torus_drop_triangle(drop_query* q);
// 1 when the cone between radii r1 < r2 at heights h1 <= h2 (or the cylinder of radius r2
// above it) raised q, else 0; q's kind is 0 or 1.
int cone_drop_triangle(drop_query* q, double r1, double r2, double h1, double h2);

// The cone of one cone_drop_triangle call.
struct cone_values {
    double x, y;  // axis
    double r1, r2, h1, h2;
};

// 1 with the reference height at which the cone touches P, when P lies between the radii.
int cone_point_height(const cone_values& c, const vec3* p, double* out);
// The earlier release's edge contact: the cone height at one point of the edge, the point at
// 3D distance h from E0, where h is the XY distance from E0 to the axis's foot on the edge.
// 1 with the height (and that point in contact when not null); 0 when the edge is too short,
// its line passes the axis outside the radii, the foot lies off the edge or the point lies
// outside the radii.
int cone_edge_contact_nearest(const cone_values& c, const vec3* e0, const vec3* e1,
                              double* height, vec3* contact = nullptr);
// The highest contact of the cone (axis through axis_point at the level of h1, unit axis
// pointing up) with the line through E0 and E1, accepted when it lies within the segment's
// reach: 1 with height and contact, 0 when there is none.
int cone_edge_contact(const vec3* axis_point, const vec3* unit_axis, double r1, double h1,
                      double r2, double h2, const vec3* e0, const vec3* e1, double* height,
                      vec3* contact);

// Heights within this fraction of the tool radius of each other are a tie.
inline constexpr double drop_tie_rel = 1e-9;

// The per-triangle drop that engines a and b share. A drop lowers the tool at (x, y) from
// drop_height; best is the highest tool height so far, with its contact point and kind.
struct tool_drop_state {
    const tool_shape* tool;
    double x, y, drop_height;
    double best;
    bool window_face;  // an engine's mark: a face contact inside its height window
    bool touched;
    vec3 contact;
    std::int32_t flag;
};

// The taper cone above the cutting part, as an engine holds it while installed.
struct tool_drop_taper {
    double r1, r2, h1, h2, widening;
};

// The lowest height a triangle must reach to matter to the drop: one within the tie band below the
// best height may still give the contact, so scans skip only triangles below this.
[[nodiscard]] inline double drop_tie_floor(const tool_drop_state& s) {
    return s.touched ? s.best - drop_tie_rel * s.tool->radius : s.best;
}

// The lowest point of the cutter at the tool height best, by tool type.
[[nodiscard]] double tool_drop_level(const tool_shape& tool, double best);

// One triangle through the drop primitive of the tool type, and the taper cone when taper is
// not null; the primitive's result, 0 when nothing was raised (1 when the taper cone raised
// it). torus_on_axis: a contact on the flat bottom of a torus is reported on the axis.
// frame: where t's frame is kept, or null.
int tool_drop_triangle(tool_drop_state* s, const tri3& t, const tool_drop_taper* taper,
                       bool torus_on_axis, drop_frame_slot* frame = nullptr);

}  // namespace tarnwick
