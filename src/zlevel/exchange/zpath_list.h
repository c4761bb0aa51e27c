// Level contours: the zPath record's constructor and reset, points with the collinear merge,
// the contour lists, the geometric queries that the Z-level code asks of a contour, the level
// contour work file (".zpa": one binary record per contour, appended level by level and read
// back whole) and the boundary-text dump of a contour.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/types.h"
#include "geom/zpath.h"
#include "zlevel/exchange/zlevel_state.h"

namespace tarnwick {

struct zpath_list {
    std::int32_t count;
    std::int32_t capacity;
    zPath* items;  // held by value; the list owns their point arrays
};

// Source text of the reader's error reports.
inline constexpr const char* zpath_source = "Zpath";
// Smallest capacity of a new zPath or list.
inline constexpr std::int32_t zpath_min_capacity = 3;
// The file reader grows its list by this many records at a time.
inline constexpr std::int32_t zpath_read_grow = 500;
// One ".zpa" record: a 136-byte header, then 28 bytes per point (f32 x, y; three f32 contact
// coordinates; i32 contact_ref; i32 contact_kind), all little-endian.
inline constexpr std::int64_t zpath_file_header_size = 136;
inline constexpr std::int64_t zpath_file_point_size = 28;
// Collinear merge of zpath_add_point: cross-product magnitude below which three points count as
// collinear.
inline constexpr double zpath_collinear_tol = 1e-4;
// zpath_remove_repeats: points within this in x and y of the last kept one are repeats.
inline constexpr double zpath_repeat_tol = 1e-6;
// Queries: squared point distance that counts as on the point; distance below which the signed
// distance is 0; z difference of contours on the same level.
inline constexpr double zpath_on_point_sq = 1e-12;
inline constexpr double zpath_signed_zero = 1e-6;
inline constexpr double zpath_same_level = 1e-5;
// Duplicate removal thresholds: area ratio, box diagonal ratio, least diagonal, corner distance
// and point distance (both relative to the squared diagonal).
inline constexpr double zpath_dup_area_ratio = 1.1;
inline constexpr double zpath_dup_diag_ratio = 1.01;
inline constexpr double zpath_dup_diag_min = 1e-5;
inline constexpr double zpath_dup_corner_tol = 1e-5;
inline constexpr double zpath_dup_point_tol = 1e-4;
// Contact kinds of this magnitude or less (and not 0) are contacts with the model.
inline constexpr std::int32_t zpath_contact_kind_max = 4;
// Bit of zpath_remove_repeats' mode that drops repeated points.
inline constexpr int zpath_repeats_drop = 1;

// Records.
[[nodiscard]] zPath* zpath_new(std::int32_t n);
int zpath_reset(zPath* zp);
int zpath_free(zPath* zp);
int zpath_free_arrays(zPath* zp);
// Allocates the four zero-filled arrays of a record held by value for capacity entries (at
// least one each); false, with nothing allocated, for a negative capacity or no memory.
[[nodiscard]] bool zpath_alloc_arrays(zPath* zp, std::int32_t capacity);
using zpath_owner = owner<zPath, zpath_free>;

// Lists.
[[nodiscard]] zpath_list* zpath_list_new(std::int32_t n);
int zpath_list_free(zpath_list* list);
using zpath_list_owner = owner<zpath_list, zpath_list_free>;
// Appends a deep copy (points added one by one with zpath_add_point); 1, 0 for a null zPath,
// -1 for a null list or when memory runs out (the list as it was).
int zpath_list_append_copy(zpath_list* list, const zPath* zp);
// Frees item i's arrays and closes the gap; 1, or 0 for a null or empty list or i outside it.
int zpath_list_remove(zpath_list* list, int i);
int zpath_list_clear(zpath_list* list);

// Points. 1, or -1 for a null zPath or when memory runs out (the zPath as it was).
int zpath_add_point(zPath* zp, float x, float y, const float contact[3], std::int32_t contact_ref,
                    std::int32_t contact_kind);
void zpath_set_tolerance(double d);
[[nodiscard]] double zpath_get_tolerance();
void zpath_remove_repeats(zPath* zp, int mode);

// Queries.
[[nodiscard]] double zpath_area(const zPath* zp);
[[nodiscard]] int zpath_orientation(const zPath* zp);
[[nodiscard]] int zpath_contains_point(pt2 p, const zPath* zp);
[[nodiscard]] double zpath_point_distance(pt2 p, const zPath* zp);
[[nodiscard]] double zpath_signed_distance(const pt2* p, const zPath* zp);
[[nodiscard]] int zpath_material_inside(const zPath* zp);
[[nodiscard]] int zpath_directly_inside(const zPath* a, const zPath* b);
[[nodiscard]] int zpath_same_parent(const zpath_list* list, int i, int j);
int zpath_list_depths(zpath_list* list);
[[nodiscard]] int zpath_compare_z_desc(const void* a, const void* b);

// Files.
int file_truncate(const char* name);
// Appends one ".zpa" record; 1, or -1 when the file cannot be opened, a write falls short or
// the zPath is null or its count lies outside [0, capacity].
int zpath_append_binary(const char* name, const zPath* zp);
// The whole file as a new list (repeats and duplicates removed); null when the file cannot be
// opened, a record is cut inside its arrays or has a count the file cannot hold (error -1 with
// zpath_source), or memory runs out. A file that ends inside a header ends the list.
[[nodiscard]] zpath_list* zpath_list_read_file(const char* name);
// Boundary-text dump; 1, -1 for a null or empty name or a file that cannot be opened, 0 for a
// null or empty zPath.
int zpath_append_bnd_text(const zPath* zp, const char* name);
int zpath_list_remove_duplicates(zpath_list* list);

}  // namespace tarnwick
