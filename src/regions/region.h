// The region interface: what the rest of the module may call of the polygon region library. A
// region holds one planar region made of polygon rings (its native polygon, owned) and a state;
// it is built from points, united, intersected and subtracted, normalised, snapped, offset by a
// signed distance and read back as arrays of point pointers. The record pools and a cache of
// circle approximations are global: region_library_setup (0) and (1) bracket every use, and
// regions must be destroyed before the teardown.
//
// Results: 0 success; -1 refused (missing operand, region not valid, missing polygon where one is
// read) or a failed boolean; 1 a failed normalisation, snap or clean-up. A failed operation
// leaves its region without polygon, never half-built.
//
// Coordinates lie within +-region_coordinate_limit: region_from_points refuses points beyond it
// (or not finite), and a polygon beyond it (one given to region_from_polygon) makes the offset
// fail, and every boolean or normalisation whose arrangement it reaches.
#pragma once

#include <array>
#include <cstdint>

#include "cycle/base/owner.h"
#include "regions/polygon_offset.h"
#include "regions/polygon_store.h"
#include "regions/tolerances.h"

namespace tarnwick {

// Only regions whose state has the three low bits set (valid) may be a first operand, be
// normalised or snapped.
enum class region_state : std::int32_t { from_points = 1, building = 3, valid = 7 };

struct region {
    polygon_node* polygon = nullptr;  // owned; null is the empty region
    region_state state = region_state::valid;
};

// The circle cache of region_offset: a chord approximation of the half circle per radius and
// tolerance, in 8 slots; when all are used, slot 0 is overwritten.
struct circle_cache {
    std::array<circle_approx, region_circle_cache_slots> records;
    std::array<circle_key, region_circle_cache_slots> keys;
    std::int32_t used;
    bool first_use;  // until the first request connects each record to its key
};
extern circle_cache g_circle_cache;

// Mode 0 creates the pools and marks the library set up: 0, 1 when it already is (nothing
// done), -1 when memory runs out. Any other mode frees the pools: 0, or 1 when the library is
// not set up.
int region_library_setup(int mode);

// Region objects: region_new gives an empty valid region (null when memory runs out);
// region_free destroys its polygon and releases the object.
[[nodiscard]] region* region_new();
void region_free(region* r);
using region_owner = owner<region, region_free>;

// Constructors free a polygon the region held before and return the region.
region* region_init_empty(region* r);
// Through state 3 to state 1: a counter-clockwise ring through the points (each pointer
// designates x and y; what follows is ignored), a node marked empty for 0 points, no polygon for
// 1 or 2 points, for a coordinate beyond region_coordinate_limit or when the construction
// fails.
region* region_from_points(region* r, const double* const* points, int count);
// Takes ownership of the node; state 7.
region* region_from_polygon(region* r, polygon_node* node);
// State 7 and a copy of the source's polygon (none for a missing source or a failed copy);
// nothing else happens when the source is the region itself.
region* region_copy(region* r, const region* source);
// Frees the polygon; the object stays with its owner.
void region_destroy(region* r);

// Takes the other's polygon (the region's own is freed) and leaves the other without; 0, or -1
// for a missing region.
int region_move(region* r, region* other);
// first := first op second. The second region always ends without polygon; 0, or -1 when the
// first region is missing or not valid, the second missing (both unchanged) or the operation
// fails (both without polygon).
[[nodiscard]] int region_unite(region* first, region* second);
[[nodiscard]] int region_intersect(region* first, region* second);
[[nodiscard]] int region_subtract(region* first, region* second);
// first := the union of first and the count regions of the list, in one overlay of all their
// rings (uniting many rings one at a time overlays the growing union again for every ring).
// Every region of the list ends without polygon; a null entry stands for the empty set. 0, or
// -1 when the first region is missing or not valid (nothing changed), or when the operation
// fails (the first region and the list without polygon).
[[nodiscard]] int region_unite_list(region* first, region* const* list, int count);
// target := a op b, consuming the polygons of a and b (target may be a or b): 0, 1 when a
// computed result replaced a polygon the target had, -1 on failure.
[[nodiscard]] int region_combine_unite(region* target, region* a, region* b);
[[nodiscard]] int region_combine_intersect(region* target, region* a, region* b);
[[nodiscard]] int region_combine_subtract(region* target, region* a, region* b);

// -1 when the region is not valid (nothing changed); 0 (also without polygon, unchanged), or 1
// when the operation failed and the region was left without polygon.
[[nodiscard]] int region_normalize(region* r);
[[nodiscard]] int region_snap(region* r, double point_tolerance, double collinear_tolerance);
// The region offset by the distance (positive shrinks, negative grows) as a new region owned by
// the caller, or null. error 1 when the construction failed or the polygon lies beyond the
// coordinate limit; null with error 0 when the circle approximation cannot be built or memory
// runs out. A result without polygon is the empty set.
[[nodiscard]] region* region_offset(const region* r, double distance, double tolerance,
                                    int* error);
// Both offsets of region_offset by a positive distance from one band (the band does not depend
// on the side): *grown as region_offset(r, -distance, ...) and *shrunk as region_offset(r,
// distance, ...) would give them, each with its error word. False (nothing made) where the
// band cannot be built and copied once; the two calls then give the answer.
[[nodiscard]] bool region_offset_pair(const region* r, double distance, double tolerance, region** grown,
                                      region** shrunk, int* grown_error, int* shrunk_error);
// The slot of the cached approximation of the half circle, built when missing: 0 .. 7, or -1.
[[nodiscard]] int region_circle_cache_get(double radius, double tolerance);

// -1 without polygon, the number of polygons of a set, else 1.
[[nodiscard]] int region_contour_count(const region* r);
// Ring j of polygon i as a new array of n pointers to vertex coordinates, the first equal to the
// last (the caller releases the array with sys_free; the points belong to the region): n, 0
// when the ring does not exist, -1 without polygon (out untouched), for negative indices or a
// broken ring.
[[nodiscard]] int region_contour_points(const region* r, int i, int j, const double*** out);

}  // namespace tarnwick
