// Hand-off of rest curves to Z-level machining: the pieces of the rest curves that turn sharply
// or cannot be reached by the zone tool are cut out, turned into a rest boundary file (the
// united area between the two walls of every piece, shrunk and clipped to the machining
// boundary) and a rest stock triangle file, and machined by the Z-level control with settings
// filled from the keyword block.
#pragma once

#include <cstdint>
#include <vector>

#include "geom/seg3geom.h"
#include "geom/types.h"

namespace tarnwick {

struct bicontact_curve;
struct boundary_rec;
struct curve3;
struct link_context;
struct link_params;
struct model;
struct plist_chain;
struct point_list;
struct region;

// Contact-plane normals of neighbouring points turn sharply when their dot product and the z
// component of their cross product are both at most these.
inline constexpr double zopt_turn_dot = 0.5;
inline constexpr double zopt_turn_cross_z = 0.5;
// The probe tool radius is this share of the tool radius, at most zopt_probe_radius_max.
inline constexpr double zopt_probe_radius_share = 0.1;
inline constexpr double zopt_probe_radius_max = 0.1;
inline constexpr std::int32_t zopt_pline_capacity = 1000;
inline constexpr int zopt_pline_count = 3;
// Region clean-up and offset tolerances of the rest boundary.
inline constexpr double zopt_snap_point_tol = 0.000001;
// Halvings of a piece whose area cannot be united whole (at most 2^6 spans).
inline constexpr int zopt_piece_split_depth = 6;
inline constexpr double zopt_snap_collinear_tol = 0.0001;
inline constexpr double zopt_offset_tol = 0.05;
inline constexpr double zopt_zero = 0.00001;
// The step of the written boundary's polygon order, a share of the region's extent.
inline constexpr double zopt_order_share = 1e-6;
// The rest cycle's shares of *FRRADIUS: the boundary shrink, the Z-level approach radii.
inline constexpr double zopt_shrink_share = 0.4;
inline constexpr double zopt_macro_radius_share = 0.1;
inline constexpr double zopt_arc_step_share = 0.1;
inline constexpr double zopt_link_distance_share = 2.0;
// Values of both halves of the Z-level link context.
inline constexpr double zopt_context_radius_add = 0.5;
inline constexpr double zopt_context_lift = 0.1;
inline constexpr double zopt_context_rise = 0.1;
// Records of the rest stock file are written with this version.
inline constexpr float zopt_stock_version = 2.0F;
// The Z-level control keeps its level contours in single precision: a model whose centre lies
// farther from the origin than this many times its larger plan extent is machined in a frame
// moved to its centre.
inline constexpr double zopt_far_share = 4.0;
inline constexpr const char* zopt_bnd_name = "zopt.bnd";
inline constexpr const char* zopt_3df_name = "zopt.3df";

// The tool-centre polyline of a curve with the index of its segment boxes, for nearest-point
// searches along it. The index reads the points where the line holds them: a line is moved,
// never copied.
struct centre_line {
    std::vector<vec3> points;
    polyline_near_index index;
    centre_line() = default;
    centre_line(centre_line&&) noexcept = default;
    centre_line& operator=(centre_line&&) noexcept = default;
    centre_line(const centre_line&) = delete;
    centre_line& operator=(const centre_line&) = delete;
};
[[nodiscard]] centre_line centre_line_build(std::vector<vec3> points);
// The result of polyline_nearest_point over the line's points, bit for bit (nearest point and
// index of the nearest segment's end point; both untouched for fewer than two points),
// measuring only the segments that could be nearest. The search starts with the segment that
// ends at start (any value will do; the last index found is a good one for points that follow
// the line).
void centre_line_nearest(const centre_line& line, const vec3& p, int start, vec3* out, int* index);

// Splits every curve into pieces that stay with the zone drivers (returned) and pieces for
// Z-level machining (appended to *zlist); x is the reference radius. The input list is freed.
[[nodiscard]] bicontact_curve* rest_curves_zopt(bicontact_curve* curves, bicontact_curve** zlist, double x,
                                                model* m);
// Clears the marks of the tool-centre line (first list of the chain) within x of every sharp
// turn of the contact planes along the curve; the number of unmarked points.
int pline_mark_turns(point_list* pline, const bicontact_curve* curve, double x);
// A set mark without set neighbours is cleared; then a cleared mark between set ones (or beside
// the single set neighbour at an end) is set again. The number of unmarked points.
int marks_clean(point_list* pline);
// One curve per maximal run of marks equal to v (runs of 0 widened by a point at each end),
// made of the chain's three lines at the points' parameters; null when there is none. The
// curves are appended to *out in line order; -1 when memory runs out, else the count.
int pline_runs_to_curves(const plist_chain* chain, int v, bicontact_curve** out);

// The closed outline of a piece: first contacts, a link curve to the last second contact, the
// second contacts backwards, a link curve back; null for fewer than two points.
[[nodiscard]] curve3* curve_outline(const bicontact_curve* curve);
// Regions of the library (set up by the caller); new regions, null on failure.
[[nodiscard]] region* outline_region(const curve3* outline);
[[nodiscard]] region* boundary_rec_region(const boundary_rec* b);
// Outer boundaries of the file united, islands subtracted; null when it cannot be read.
[[nodiscard]] region* boundary_file_region(const char* path);
// Every ring of every polygon as points with z 0, near-duplicates of the previous left out.
[[nodiscard]] std::vector<std::vector<vec3>> region_contour_lists(const region* r);
// The region's rings as "**BND k" blocks in world units, polygon by polygon from the lowest
// (then leftmost) up: 1, or -1 when the file cannot be created (nothing written).
int boundary_write_bnd(const region* r, const char* path);
// The rest boundary of the pieces shrunk by s and clipped to *BOUNDARY: the writer's result.
int boundary_optimize_write(const bicontact_curve* pieces, const char* path, double s);
// One quad per neighbouring point pair of every piece, z shifted by z: 1, -1 when the file
// cannot be written.
int rest_stock_write(const bicontact_curve* pieces, const char* path, double z);
// Clears the record and gives both halves flag 1, kind 1 and the default values; installs it.
void link_context_defaults(link_context* record, int holder_flag);
// Runs the Z-level control over the rest boundary and stock: 1, -2 when it was cancelled, or
// zone_holder_stop (-4) when it stopped at a holder collision.
int zfin_for_rest(const bicontact_curve* pieces, const link_params* link, model* m, const char* bnd,
                  const char* stock);

}  // namespace tarnwick
