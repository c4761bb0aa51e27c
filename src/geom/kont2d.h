// The contour library: closed 2D contours of line segments with their islands, height and an
// optional triangulation index, linked into contour sets of outer contours with islands. This
// header holds the record, its construction, transformation, measurement and point queries
// (kont2d.cpp), the boundary text writers and readers (kont2d_bnd.cpp) and the nesting, the
// builders and the validation (kont2d_nest.cpp). The head of a set owns the whole set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geom/tlist.h"
#include "geom/types.h"

namespace tarnwick {

struct tri_mesh;
struct boundary_rec;
struct zPath;

struct kont2d_contour {
    std::int32_t count;
    std::int32_t capacity;  // at least 3 at creation
    double xmin, ymin;      // 1e10 at creation, DBL_MAX after a reset
    double xmax, ymax;      // -1e10 at creation, -DBL_MAX after a reset
    std::int16_t mark;      // not read by the library
    std::int16_t closed;    // 1: the last end lies on the first start
    std::int16_t owns_segments;  // 1: segments is freed with the contour
    double z;                    // DBL_MAX: the contour has no height
    std::int32_t depth;          // contours of the same set that contain this one
    std::int32_t reserved1;
    seg2* segments;
    tri_mesh* index;              // triangulation of the contour with its islands, or null
    kont2d_contour* back;         // the contour whose next or first_island points here
    kont2d_contour* next;         // next outer contour, or next island of the same parent
    kont2d_contour* first_island;
    std::int32_t reserved2;
    double zmin, zmax;  // height range of the points a boundary reader built it from
    std::int32_t reserved3;
    void* user;  // not read by the library
};

// Error codes of the contour library.
inline constexpr int kont2d_err_z_range = -20;       // a point off its block's height
inline constexpr int kont2d_err_open = -29;          // boundary file cannot be opened
inline constexpr int kont2d_err_self_cross = -41;    // contour crosses itself
inline constexpr int kont2d_err_islands = -47;       // islands not closed or not opposite
inline constexpr int kont2d_err_not_located = -202;  // point on no contour of the set

inline constexpr double kont2d_box_min_new = 1e10;
inline constexpr double kont2d_no_z = 1.7976931348623157e308;  // DBL_MAX
// Collinear neighbours closer than this (gap and triangle area) are merged by kont2d_clean.
inline constexpr double kont2d_merge_tol = 1e-5;
// kont2d_pt_nearest_segment stops at a segment whose line is nearer than this.
inline constexpr double kont2d_near_line_stop = 0.001;
// ... and prefers the last end point over the nearest start when closer by more than this.
inline constexpr double kont2d_last_end_margin = 1e-6;
// kont2d_nearest_point considers points nearer than the root of this squared distance.
inline constexpr double kont2d_nearest_limit_sq = 1e10;
// Contours whose heights differ by less than this belong to one nesting group.
inline constexpr double kont2d_group_z_tol = 1e-6;
// A boundary record's contour is closed when its ends lie closer than this.
inline constexpr double kont2d_closed_tol = 1e-5;
// Gap between consecutive segments above which the writers start a new block.
inline constexpr double kont2d_block_gap = 1e-6;
// Readers drop a point this close (3D) to the previous one of the block.
inline constexpr double kont2d_dup_point_tol = 1e-6;
// A block starting more than this off the running height starts a new height.
inline constexpr double kont2d_z_step = 0.001;
// Z mode 1: every point of a block lies this close to the block's height.
inline constexpr double kont2d_z_block_tol = 0.01;
// Tolerance of the self-intersection test of kont2d_check.
inline constexpr double kont2d_check_tol = 0.00001;

inline constexpr int kont2d_check_islands = 1;
inline constexpr int kont2d_check_crossing = 2;

// Source text of the library's error reports.
inline constexpr const char* kont2d_source = "Kvgex5\\kont2d";

// Visits the contour, then its first island and each island's next in turn, until fn returns
// false. Island first-island links are not followed.
template <class C, class Fn>
void kont2d_for_each_with_islands(C* contour, Fn fn) {
    if (contour == nullptr) return;
    if (!fn(*contour)) return;
    for (C* island = contour->first_island; island != nullptr; island = island->next) {
        if (!fn(*island)) return;
    }
}

// Process-wide switches.
[[nodiscard]] int kont2d_get_exact_read();
[[nodiscard]] int kont2d_get_nocheck();
int kont2d_set_exact_read(int flag);
void kont2d_set_nocheck(int flag);

// A caller's array becomes the storage (not owned; it must hold capacity segments); without
// one an array is allocated. Null when memory runs out.
[[nodiscard]] kont2d_contour* kont2d_new(seg2* segments, std::int32_t capacity);
int kont2d_reset(kont2d_contour* contour);
// Frees the contour, its next contours and its islands (recursively) with their owned segment
// arrays; not the triangulation indexes.
void kont2d_free(kont2d_contour* contour);
// 1, or -1 for a null contour or segment array or when memory runs out.
int kont2d_append(kont2d_contour* contour, const seg2& s);
int kont2d_update_bbox(kont2d_contour* contour);
int kont2d_set_z(kont2d_contour* contour, double z);
int kont2d_scale(kont2d_contour* contour, double factor);
void kont2d_move(kont2d_contour* contour, double dx, double dy, double dz);
int kont2d_reverse(kont2d_contour* contour);
[[nodiscard]] double kont2d_area(const kont2d_contour* contour);
// +1 counter-clockwise, -1 otherwise (also for a degenerate or empty contour); islands are
// not included.
[[nodiscard]] int kont2d_orientation(const kont2d_contour* contour);
// Deep copy of the contour and its islands (not its next contours); null for null or when
// memory runs out.
[[nodiscard]] kont2d_contour* kont2d_copy(const kont2d_contour* contour);
int kont2d_clean(kont2d_contour* contour);
// 1 outside, 2 inside the material, 4 inside an island; 0 for a null contour.
[[nodiscard]] int kont2d_classify_point(const kont2d_contour* contour, pt2 p);
// -1 the outer contour, 0, 1, ... its islands; -202 when the point lies on none.
[[nodiscard]] int kont2d_locate_point(const kont2d_contour* contour, pt2 p);
// Contour parameter (segment index plus fraction) of the point, which is replaced by the
// corresponding point of the contour. 0 (point untouched) for a null or empty contour.
double kont2d_pt_nearest_segment(const kont2d_contour* contour, pt2* p);
int kont2d_nearest_point(pt2 q, const kont2d_contour* contour, pt2* out);
int kont2d_dump(const kont2d_contour* contour, const char* path);
int kont2d_dump_numbered(const kont2d_contour* contour);
[[nodiscard]] kont2d_contour* kont2d_rectangle(pt2 a, pt2 b);

// Boundary text: the writers append blocks to a file; 1, 0 for a null or empty head, -1 when
// the file cannot be opened.
int kont2d_write_bnd(const kont2d_contour* set, const char* path);
int kont2d_write_bnd_wz(const kont2d_contour* set, const char* path);
int kont2d_save_bnd(const kont2d_contour* set, const char* path);
// Reads a boundary file into a nested, oriented and checked contour set; null on failure (the
// code is left in the error reporter).
[[nodiscard]] kont2d_contour* kont2d_read_bnd(const char* path, int orientation, int z_mode);

// A contour set held as boundary text lines, for copying sets.
class kont2d_text {
public:
    // Throws Kont2DError when a line cannot be stored.
    explicit kont2d_text(const kont2d_contour* set);
    kont2d_text(const kont2d_text&) = delete;
    kont2d_text& operator=(const kont2d_text&) = delete;
    ~kont2d_text() = default;

    [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }

private:
    friend int kont2d_text_add_contour(kont2d_text* text, const kont2d_contour* contour);
    std::vector<std::string> lines_;
};

int kont2d_text_add_set(kont2d_text* text, const kont2d_contour* set);
int kont2d_text_add_contour(kont2d_text* text, const kont2d_contour* contour);
[[nodiscard]] kont2d_contour* kont2d_text_parse(const kont2d_text* text, int orientation,
                                                int z_mode);
[[nodiscard]] kont2d_contour* kont2d_copy_via_text(const kont2d_contour* set, int orientation);

// Sorts n contours by height and links them into one set; contours[0] is then the head. A
// contour that the links leave unreachable (an island that finds no parent) is freed, its slot
// set to null and the loss reported (-1); contours[0] is null when no contour can head the set.
int kont2d_nest(kont2d_contour** contours, int n);
// 1 when two segments of the contour and its islands cross away from their ends, 0 when none
// do (or fewer than 3 segments), -1 when memory runs out.
int kont2d_self_intersect(const kont2d_contour* contour, pt2_list* points, int find_all,
                          double tolerance);
// 1 valid, 0 for a null or empty contour, -47 or -41 (or -1 when memory runs out).
int kont2d_check(kont2d_contour* contour, int flags);
[[nodiscard]] kont2d_contour* kont2d_from_float_polygon(const zPath* path);
[[nodiscard]] kont2d_contour* kont2d_from_boundary_rec(const boundary_rec* first);
[[nodiscard]] kont2d_contour* kont2d_from_boundary_rec_oriented(const boundary_rec* first,
                                                                int orientation, int take_z);

}  // namespace tarnwick
