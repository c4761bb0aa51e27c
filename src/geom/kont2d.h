// The contour library: closed 2D contours of line segments with their islands, height and an
// optional triangulation index, linked into contour sets of outer contours with islands. This
// header holds the record, its construction, transformation, measurement and point queries
// (kont2d.cpp), the boundary text writers and readers (kont2d_bnd.cpp), the nesting, the
// builders and the validation (kont2d_nest.cpp) and the boolean operations
// (kont2d_boolean.cpp). The head of a set owns the whole set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cycle/base/owner.h"
#include "geom/tlist.h"
#include "geom/types.h"

namespace tarnwick {

struct tri_mesh;
struct box_tree;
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
inline constexpr int kont2d_err_invalid = -20;       // bad operation code, open or short operand
inline constexpr int kont2d_err_chain = -42;         // no boolean piece continues a contour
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
inline constexpr double kont2d_check_tol_earlier = 0.001;  // the earlier release's

// The largest coordinate magnitude that the boolean operations and the triangulation take.
// The retries scale copies centred on the origin by at most 1e8, so coordinates within
// +-1e60 stay within 2e68 there and their differences within 4e68: products of up to four
// differences (squared lengths, cross products, their squares) stay below 3e275, far from the
// largest double (1.8e308), and the triangulation's frame (the box grown by a fifth) stays far
// inside its unbounded trapezoids at 1e300. Beyond it lengths and areas overflow and the
// operations answer at random.
inline constexpr double kont2d_coordinate_limit = 1e60;

// Boolean operations: closing, parallel lines, overlap ends, coincidence and chaining.
inline constexpr double kont2d_bool_tol = 1e-8;
// A crossing this close (per coordinate) to a segment end becomes that end.
inline constexpr double kont2d_bool_snap = 1e-6;
// Pieces whose ends differ by no more than this in both coordinates are not made.
inline constexpr double kont2d_bool_min_piece = 1e-12;
// Retries: ten scale factors from 1 / (smallest contour side) to 1e8 / (largest side).
inline constexpr int kont2d_retry_count = 10;
inline constexpr double kont2d_retry_min_side = 1e-8;
inline constexpr double kont2d_retry_max_factor = 1e8;
// A chained result contour starts with room for this many pieces at most.
inline constexpr std::int32_t kont2d_chain_capacity = 100;
// The result array grows by this many entries when full.
inline constexpr std::int32_t kont2d_result_step = 10;

inline constexpr int kont2d_op_union = 0;
inline constexpr int kont2d_op_intersection = 1;
inline constexpr int kont2d_op_difference = 2;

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
using kont2d_owner = owner<kont2d_contour, kont2d_free>;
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
// Whether every segment end of the contour and its islands lies within
// +-kont2d_coordinate_limit (false for NaN and infinities, true for null); the same for every
// contour of a set.
[[nodiscard]] bool kont2d_in_range(const kont2d_contour* contour);
[[nodiscard]] bool kont2d_set_in_range(const kont2d_contour* set);

// Boundary text: the writers append blocks to a file; 1, 0 for a null or empty head, -1 when
// the file cannot be opened.
int kont2d_write_bnd(const kont2d_contour* set, const char* path);
int kont2d_write_bnd_wz(const kont2d_contour* set, const char* path);
int kont2d_save_bnd(const kont2d_contour* set, const char* path);
// Reads a boundary file into a nested, oriented and checked contour set; null on failure (the
// code is left in the error reporter). Points are truncated to multiples of 0.001 unless the
// exact-read switch is set, or unless truncation makes the set fail its check where the file
// as written passes it.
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
// The nesting order of two contour pointers: even depths first, then ascending depth, then
// ascending xmin.
[[nodiscard]] int kont2d_compare_nest_order(const void* a, const void* b);
// Links the island at the end of the parent's island list.
void kont2d_append_island(kont2d_contour* parent, kont2d_contour* island);
// A box tree over the stored boxes (xmin, ymin, xmax, ymax) of n contours, item i for
// contours[i]: the candidates of a point-in-contour test, whose box test rejects only points
// definitely outside (box_tree_query_loose). 0, or -1 when memory runs out.
[[nodiscard]] int kont2d_box_tree_build(box_tree* tree, kont2d_contour* const* contours, int n);
// 1 when two segments of the contour and its islands cross away from their ends, 0 when none
// do (or fewer than 3 segments), -1 when memory runs out.
int kont2d_self_intersect(const kont2d_contour* contour, pt2_list* points, int find_all,
                          double tolerance);
// 1 valid, 0 for a null or empty contour, -47 or -41 (or -1 when memory runs out).
int kont2d_check(kont2d_contour* contour, int flags);
[[nodiscard]] kont2d_contour* kont2d_from_float_polygon(const zPath* path);
// The boundary and every boundary chained after it, each with the island copies hung at it;
// an island chained after its outer boundary is taken through its copy alone where that
// boundary carries copies (either builder).
[[nodiscard]] kont2d_contour* kont2d_from_boundary_rec(const boundary_rec* first);
[[nodiscard]] kont2d_contour* kont2d_from_boundary_rec_oriented(const boundary_rec* first,
                                                                int orientation, int take_z);

// Boolean operations. A piece of an operand's segment between crossings, and its kind:
// 1 A in B, 2 B in A, 3 A outside B, 4 B outside A, 5/6 such a piece of A/B that coincides
// with another piece running the same way, 7/8 running the opposite way, -1 removed.
struct kont2d_piece {
    seg2 s;
    std::int32_t kind;
    std::int32_t reserved;
};
static_assert(sizeof(kont2d_piece) == rec40_item_size);

// A crossing: A's segment, B's segment, the crossing point in the point list.
struct kont2d_crossing {
    std::int32_t a, b, point;
};
static_assert(sizeof(kont2d_crossing) == triple_item_size);

// One attempt of a boolean operation.
struct kont2d_boolean_op {
    kont2d_contour* a;
    kont2d_contour* b;
    std::int32_t operation;
    double z;                       // 0: the height of every chained result contour
    counted_array* pieces;          // kont2d_piece records
    counted_array* intersections;  // kont2d_crossing records
    pt2_list* points;
    seg_list* segments_a;
    seg_list* segments_b;
    kont2d_contour** result;  // the result contours, later nested
    std::int32_t result_count;
    std::int32_t result_capacity;
};

// The shift that centres both sets on the origin and the ten scale factors of the retries.
struct kont2d_retry_plan {
    double factor[kont2d_retry_count];
    double dx, dy;
};

// Owns an independent copy of a contour set made through its boundary text (coordinates as
// printed, outer contours counter-clockwise, islands clockwise, every outer contour checked).
// Throws Kont2DError when the copy fails.
class kont2d_holder {
public:
    explicit kont2d_holder(const kont2d_contour* set);
    kont2d_holder(const kont2d_holder&) = delete;
    kont2d_holder& operator=(const kont2d_holder&) = delete;
    ~kont2d_holder();

    [[nodiscard]] kont2d_contour* head() const { return head_; }

private:
    kont2d_contour* head_ = nullptr;
};

// Union (0), intersection (1) or difference (2, a minus b) of two contour sets, with retries
// on scaled copies; the operands are not changed. 0 when both are null (out untouched); -20
// for another operation code or a coordinate beyond kont2d_coordinate_limit (out untouched);
// otherwise the result of the last attempt (1 with the result head in *out, 0 with null for an
// empty result, negative with null), or -1 when an exception ended the operation.
int kont2d_boolean_retry(const kont2d_contour* a, const kont2d_contour* b, int operation,
                         kont2d_contour** out);
// One attempt on the sets as they are (their segments are closed up in place).
int kont2d_boolean(kont2d_contour* a, kont2d_contour* b, int operation, kont2d_contour** out);
int kont2d_boolean_core(kont2d_boolean_op* op);
int kont2d_boolean_prepare(kont2d_boolean_op* op);
int kont2d_boolean_intersections(kont2d_boolean_op* op);
// The interior ends of the common stretch of two parallel segments: 0, 1 or 2 points.
int kont2d_boolean_overlap(const seg2& a, const seg2& b, pt2 out[2]);
int kont2d_boolean_split(kont2d_boolean_op* op);
void kont2d_boolean_select(kont2d_boolean_op* op);
int kont2d_boolean_chain(kont2d_boolean_op* op);
void kont2d_boolean_nest_output(kont2d_boolean_op* op);
// Every contour of the set (islands too) as a separate result contour; 1 or -1.
int kont2d_boolean_copy_operand(kont2d_boolean_op* op, const kont2d_contour* set);
// From the bounding boxes of the outer contours of both sets.
void kont2d_retry_factors(const kont2d_contour* a, const kont2d_contour* b,
                          kont2d_retry_plan* plan);

}  // namespace tarnwick
