// Loading machining models from files: binary triangle files (both forms, with surface groups
// as parts), STL files and polyhedron exchange files, into a triangle list (kind 3) or facet
// records (kind 4); combined loads that merge a second file into the model or add check and
// extra surfaces as marked parts; and the record operations the loaders share. Every point is
// transformed into the computation frame (csys_to_a); triangles are normalised (near-equal
// heights snapped, top vertex first); the geometry ends sorted highest top first with its item
// boxes and bounding box. Results: 0, or -1 no memory or a refusing plane callback, -2 no path
// or unreadable file or version or a reader that found nothing, -4 bad version, header, count
// or record (tri_reader.h). A failing member releases the model's geometry.
#pragma once

#include <cstdint>

#include "geom/model.h"
#include "geom/types.h"
#include "models/tri_reader.h"

namespace tarnwick {

// Vertex heights closer than this are snapped to the larger before a triangle is stored, when
// they also differ by less than model_z_snap_slope times the two vertices' horizontal
// distance: only a nearly level pair is levelled, so the snap never tilts a small triangle
// of a model in small units (or a steep short edge) by more than that slope.
inline constexpr double model_z_snap_tol = 1e-4;
inline constexpr double model_z_snap_slope = 1e-4;
// A triangle is horizontal when its vertex heights lie pairwise within this.
inline constexpr double model_plane_tol = 0.001;
// Capacity of the plane-group list of one load.
inline constexpr std::int32_t model_plane_group_capacity = 100;
// Corners closer than this in x, y and z are the same corner (facet_as_triangle), and turns
// smaller than this are no turn (facet_orient_ccw).
inline constexpr double facet_corner_tol = 1e-5;
// model_zceiling_filter rejects faces with a point above this.
inline constexpr double model_z_ceiling = 999999.0;
// The 45-degree turn of the diagonal boxes.
inline constexpr double facet_diag_factor = 0.70710678;

// The polyhedron classification switch (0 at load). While it is on, the kind-4 binary
// triangle loader and model_merge orient every facet counter-clockwise and the kind-4 loaders
// fill the diagonal boxes below; model_free releases those.
void model_poly_classify_set(int on);
[[nodiscard]] int model_poly_classify();
// Per facet of the model loaded last with the switch on, in facet order: the smallest and the
// largest u = (x - y) 0.70710678 and v = (x + y) 0.70710678 over its corners (as x and y of a
// pt2). Null while there are none.
[[nodiscard]] const pt2* facet_diag_min();
[[nodiscard]] const pt2* facet_diag_max();
void model_facet_diag_free();

// One file into the model's own geometry, chosen by the name and the model's kind.
int model_load(model* m, const char* path);
// As model_load for STL and exchange names; other names by the group loaders.
int model_load_any(model* m, const char* path, int tip_flag, int unused);
// model_load of the path, then the extra file merged into the model (a failing extra file is
// passed over). Clears the plane callback for the rest of the run.
int model_load_merge_extra(model* m, const char* path, const char* extra);
int model_load_any_merge_extra(model* m, const char* path, const char* extra, int tip_flag,
                               int unused);
// model_load_any of the path; the check file's parts and geometry as marked parts with the
// allowance, the extra file as a marked part (failures of both passed over).
int model_load_with_checks(model* m, const char* path, const char* check, const char* extra,
                           int tip_flag, double allowance);
// model_load of all three files, the second and third merged into the model; the first
// failure is returned.
int model_load_with_checks2(model* m, const char* path, const char* check, const char* extra,
                            int unused);
// Every file as a part: the first unmarked without allowance (its failure returned), the
// others marked with the allowance (failures passed over).
int model_load_with_extras(model* m, const char* path, const char* extra1, const char* extra2,
                           int tip_flag, double allowance);

// The single-form members. The polyhedron members keep the mesh builders' geometry as built
// (mapped into the cycle's coordinates, top vertex first, sorted, with item boxes and box);
// a file without a polyhedron face gives -2 like a reader that found nothing.
int model_load_poly3(const char* path, model* m);
int model_load_poly4(const char* path, model* m);
int model_load_stl3(const char* path, model* m);
int model_load_stl4(const char* path, model* m);
int model_load_tri3(const char* path, model* m);
int model_load_tri4(const char* path, model* m);
int model_load_groups3(const char* path, model* m, int tip_flag);
int model_load_groups4(const char* path, model* m, int tip_flag);

// 1 when the text after the name's last dot is "stl" in any case, else 0.
[[nodiscard]] int model_is_stl(const char* name);
// Appends the geometry of other (of the same kind) to the model and sorts again: 0, -1 when
// memory runs out (the model is unchanged) or the kinds differ.
int model_merge(model* m, const model* other);
// Widens the model's box by the box of every part.
void model_box_add_parts(model* m);
// Adds dz to every vertex or corner z of the model's own geometry.
void model_shift_z(model* m, double dz);

// Snaps vertex heights closer than 1e-4 to the larger of the two, pairs (1, 2), (1, 3),
// (2, 3) in this order, then rotates the top vertex first.
tri3* model_tri_normalize(tri3* t);
// 1 when two corners of the record coincide; corners 1 to 3 then hold the triangle. 0 for
// four distinct corners.
int facet_as_triangle(facet_rec* f);
// Exchanges corners 2 and 4 when the record turns clockwise in XY.
void facet_orient_ccw(facet_rec* f);
// Moves unmarked parts before marked ones among the n slots; empty slots stay in place.
void parts_unmarked_first(model_part** slots, int n);
// A face filter: 0 when a point, transformed into the computation frame, lies above the z
// ceiling; else 1.
int model_zceiling_filter(int count, const double* x, const double* y, const double* z);

}  // namespace tarnwick
