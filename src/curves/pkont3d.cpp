// 3D profile contours: storage and growth, boxes, merging, dumps, clipping and numbering.
#include "curves/pkont3d.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "cycle/base/error.h"
#include "cycle/base/mem.h"
#include "curves/offs3d.h"
#include "cycle/base/capacity.h"
#include "geom/geom2d.h"
#include "geom/kont2d.h"
#include "geom/tlist.h"
#include "geom/trilist.h"
#include "geom/model.h"

namespace tarnwick {
namespace {

// Keeps chains of 3D segments in five parallel arrays that grow together, and edits them as whole
// contours. Appending through pkont3d_add keeps the per-segment boxes and the total box current,
// while code that moves or rewrites segments in place has to rebuild them with
// pkont3d_update_boxes. Clipping copies the contour, cuts its XY projection against a region,
// chains the surviving pieces back into the same record and then recovers vectors and tags from
// the copy by matching end points. A separate last step turns the first tags from table references
// into running triangle numbers.
constexpr int line_copy = 204;
constexpr int line_table = 219;
constexpr int line_outer_copy = 230;
constexpr int line_island_copy = 235;
constexpr int line_working_copy = 256;
constexpr int line_piece_contour = 281;
// Collecting the split points (no memory).
constexpr int line_start_point = 290;
constexpr int line_piece = 349;
constexpr int line_chain_start = 406;
constexpr int line_chain_next = 423;

// Shared by the numbered dumps of every contour in the process, so the file numbers follow the
// order of the dumps, not the contour.
int g_dump_counter = 0;

// The inverted limits make the first box_widen take over the point's coordinates, so an empty
// contour needs no special case.
void box_reset(pkont3d* pk) {
    pk->box_min = vec3{DBL_MAX, DBL_MAX, DBL_MAX};
    pk->box_max = vec3{-DBL_MAX, -DBL_MAX, -DBL_MAX};
}

// fmin and fmax return the other operand when one is NaN, so a NaN coordinate leaves the box as it
// was.
void box_widen(pkont3d* pk, double x, double y, double z) {
    pk->box_min = vec3{std::fmin(pk->box_min.x, x), std::fmin(pk->box_min.y, y), std::fmin(pk->box_min.z, z)};
    pk->box_max = vec3{std::fmax(pk->box_max.x, x), std::fmax(pk->box_max.y, y), std::fmax(pk->box_max.z, z)};
}

pkont3d_box segment_box(const seg3& s) {
    return pkont3d_box{std::fmin(s.x1, s.x2), std::fmin(s.y1, s.y2), std::fmin(s.z1, s.z2),
                       std::fmax(s.x1, s.x2), std::fmax(s.y1, s.y2), std::fmax(s.z1, s.z2)};
}

void free_arrays(pkont3d* pk) {
    sys_free(pk->segments);
    sys_free(pk->boxes);
    sys_free(pk->vectors);
    sys_free(pk->first_tags);
    sys_free(pk->second_tags);
}

// Grows the five arrays to the new capacity; the record's capacity changes only when all grew
// (arrays that already grew are merely larger than needed).
bool grow(pkont3d* pk) {
    const std::int32_t cap = capacity_grow_half(pk->capacity);
    if (cap < 0) return false;
    if (!capacity_realloc(&pk->segments, cap) || !capacity_realloc(&pk->boxes, cap) ||
        !capacity_realloc(&pk->vectors, cap) || !capacity_realloc(&pk->first_tags, cap) ||
        !capacity_realloc(&pk->second_tags, cap))
        return false;
    pk->capacity = cap;
    return true;
}

// Leaves boxes[to] untouched, so the caller has to run pkont3d_update_boxes once its moves are
// done.
void copy_segment(pkont3d* pk, int to, int from) {
    pk->segments[to] = pk->segments[from];
    pk->vectors[to] = pk->vectors[from];
    pk->first_tags[to] = pk->first_tags[from];
    pk->second_tags[to] = pk->second_tags[from];
}

// The line passed in is one of the fixed constants above and tells which step failed; it is
// unrelated to the position of the call. Returning the code lets callers report and leave in one
// statement.
int fail(int line) {
    error_report(tw_fail, pkont3d_source, line);
    return tw_fail;
}

// Shell sort of the points by their distance from the origin point, gaps 3h + 1.
void sort_by_distance(std::vector<pt2>& pts, pt2 origin) {
    const std::size_t n = pts.size();
    std::size_t h = 1;
    // Below 18 points the gap stays 1, a plain insertion sort. With 100 points the loop raises 4
    // to 13, since 13 is no longer below 11.1, and the passes then use the gaps 13, 4 and 1 by
    // integer division.
    if (n / 9 >= 2) {
        h = 4;
        while (static_cast<double>(h) < static_cast<double>(n) / 9.0) h = 3 * h + 1;
    }
    for (; h > 0; h /= 3) {
        for (std::size_t i = h; i < n; ++i) {
            const pt2 v = pts[i];
            const double dv = pt2_distance(v, origin);
            std::size_t j = i;
            while (j >= h && pt2_distance(pts[j - h], origin) > dv) {
                pts[j] = pts[j - h];
                j -= h;
            }
            pts[j] = v;
        }
    }
}

// Pieces of one segment that lie in the region: split at the outer contour's crossings, kept
// where the deepest copy containing the midpoint has even depth.
bool collect_pieces(const seg2& s, const kont2d_contour& outer, const std::vector<kont2d_contour*>& copies,
                    const std::vector<int>& depth, std::vector<pt2>& pts, kont2d_contour* pieces) {
    pts.clear();
    // Both end points go in with the crossings, so a segment without a crossing still yields one
    // piece. Sorting from the start point puts the pieces in the segment's own direction.
    pts.push_back(pt2{s.x1, s.y1});
    for (std::int32_t j = 0; j < outer.count; ++j) {
        pt2 x{};
        if (geocalc_segs_intersect(s, outer.segments[j]) == 1 && line_line_intersect(s, outer.segments[j], &x) == 1)
            pts.push_back(x);
    }
    pts.push_back(pt2{s.x2, s.y2});
    sort_by_distance(pts, pt2{s.x1, s.y1});
    for (std::size_t i = 1; i < pts.size(); ++i) {
        // No crossing with the outer contour lies between two neighbouring points, so the midpoint
        // stands for the whole piece.
        const pt2 m{0.5 * (pts[i - 1].x + pts[i].x), 0.5 * (pts[i - 1].y + pts[i].y)};
        int best = -1;
        for (std::size_t c = 0; c < copies.size(); ++c) {
            if (pt_in_kont2d_tol(m, copies[c], 0.0) == 1 && depth[c] > best) best = depth[c];
        }
        // A best of -1 means that no copy contains the midpoint. Inside the outer contour alone
        // the depth is 0 and the piece stays; inside an island it is 1 and the piece goes; inside
        // a contour nested in that island it is 2 and the piece stays again.
        if (best >= 0 && best % 2 == 0 &&
            kont2d_append(pieces, seg2{pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y}) != 1)
            return false;
    }
    return true;
}

// Compares XY only and strictly: a distance of exactly the tolerance counts as apart, which agrees
// with the filter in from_kont2d that keeps pieces of that length.
bool near(pt2 a, pt2 b) { return pt2_distance(a, b) < pkont3d_point_tol; }

// Chains the pieces into pk at height z; false when an append fails (reported).
bool chain_pieces(std::vector<seg2>& pieces, pkont3d* pk, double z) {
    const vec3 zero{0, 0, 0};
    while (!pieces.empty()) {
        // Starts at a piece that no other piece leads into, so an open chain is written from its
        // true beginning. In a closed loop each piece has a predecessor, and index 0 serves as the
        // start. A piece shorter than the tolerance would be its own predecessor, which is why the
        // caller drops those first.
        std::size_t first = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            bool has_predecessor = false;
            for (const seg2& p : pieces) {
                if (near(pt2{pieces[i].x1, pieces[i].y1}, pt2{p.x2, p.y2})) {
                    has_predecessor = true;
                    break;
                }
            }
            if (!has_predecessor) {
                first = i;
                break;
            }
        }
        std::size_t slot = first;
        int line = line_chain_start;
        for (;;) {
            const seg2 p = pieces[slot];
            if (pkont3d_add(pk, seg3{p.x1, p.y1, z, p.x2, p.y2, z}, zero, pkont3d_no_tag, pkont3d_no_tag) < 0) {
                (void)fail(line);
                return false;
            }
            // Removal by moving the last piece into the slot is cheap but changes the order, so p
            // was copied out beforehand and is still valid for its end point.
            pieces[slot] = pieces.back();
            pieces.pop_back();
            line = line_chain_next;
            // Cyclically from the slot after it; the slot itself (now the former last piece)
            // comes last.
            const pt2 end{p.x2, p.y2};
            const std::size_t m = pieces.size();
            bool found = false;
            for (std::size_t k = 0; k < m; ++k) {
                // With slot 1 taken from four pieces, m is 3 and the search visits 2, 0, 1. If the
                // removed piece was the last one, slot equals m and the modulo brings the index
                // back into range.
                const std::size_t i = (slot + 1 + k) % m;
                if (near(pt2{pieces[i].x1, pieces[i].y1}, end)) {
                    slot = i;
                    found = true;
                    break;
                }
            }
            if (!found) break;
        }
    }
    return true;
}

// The model's triangle lists in order: its own, then each part's.
template <class Fn>
void for_each_chunk(const model* mdl, Fn fn) {
    // The callback returns false to stop the walk. It also receives null lists, so it has to test
    // for them itself.
    if (mdl == nullptr) return;
    if (!fn(mdl->tris)) return;
    for (const model_part* p = mdl->parts; p != nullptr; p = p->next) {
        if (!fn(p->tris)) return;
    }
}

int from_kont2d(const kont2d_contour* region, pkont3d* pk) {
    // Read before the contour is reset, because the pieces are flat and all take this one height.
    const double z = pk->segments[0].z1;
    // The copy keeps the old vectors and tags readable while pk is emptied and refilled; the final
    // matching step depends on it.
    const pkont3d_owner work_owner(pkont3d_new(pk->count));
    pkont3d* work = work_owner.get();
    if (work == nullptr) return fail(line_copy);
    for (int i = 0; i < pk->count; ++i) {
        if (pkont3d_add(work, pk->segments[i], pk->vectors[i], pk->first_tags[i], pk->second_tags[i]) < 0)
            return fail(line_working_copy);
    }
    // The outer contour and each island as separate closed contours with their depths.
    std::vector<kont2d_contour*> copies;
    std::vector<kont2d_owner> owners;
    // Switches to the island constant after the first contour succeeds, so the report tells an
    // outer contour failure from an island failure.
    int copy_line = line_outer_copy;
    bool ok = true;
    kont2d_for_each_with_islands(region, [&](const kont2d_contour& k) {
        kont2d_contour* c = kont2d_new(nullptr, k.count > 3 ? k.count : 3);
        if (c == nullptr) {
            ok = false;
            return false;
        }
        // Ownership is taken before the segments are appended, so a failure halfway still releases
        // the contour. The copies vector only borrows the pointers.
        owners.emplace_back(c);
        for (std::int32_t i = 0; i < k.count; ++i) {
            if (kont2d_append(c, k.segments[i]) != 1) {
                ok = false;
                return false;
            }
        }
        c->closed = 1;
        (void)kont2d_set_z(c, region->z);
        copies.push_back(c);
        copy_line = line_island_copy;
        return true;
    });
    if (!ok) return fail(copy_line);
    // A contour's depth is the number of other contours that contain its first point: 0 for the
    // outer one, 1 for an island in it, 2 for a contour inside that island.
    std::vector<int> depth(copies.size(), 0);
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (copies[i]->count <= 0) continue;
        const pt2 s{copies[i]->segments[0].x1, copies[i]->segments[0].y1};
        for (std::size_t j = 0; j < copies.size(); ++j) {
            if (j != i && pt_in_kont2d(s, copies[j]) == 1) ++depth[i];
        }
    }
    kont2d_owner pieces(kont2d_new(nullptr, 100));
    if (pieces == nullptr) return fail(line_piece_contour);
    std::vector<pt2> pts;
    for (int i = 0; i < work->count; ++i) {
        seg2 s{};
        (void)seg2_from_seg3(&s, &work->segments[i]);
        if (!collect_pieces(s, *region, copies, depth, pts, pieces.get())) return fail(line_piece);
    }
    std::vector<seg2> kept;
    for (std::int32_t i = 0; i < pieces->count; ++i) {
        const seg2& p = pieces->segments[i];
        if (std::hypot(p.x2 - p.x1, p.y2 - p.y1) >= pkont3d_point_tol) kept.push_back(p);
    }
    (void)pkont3d_reset(pk);
    // From the reset on, the old content of pk is gone, and a failure leaves just the pieces
    // chained so far. chain_pieces has already reported it, so no second report is made here.
    if (!chain_pieces(kept, pk, z)) return -1;
    // A piece that ends where an original segment ended gets that segment's vector and tags back.
    // One cut off at the region's border normally ends at no original end point and receives the
    // zero vector and -1 tags.
    for (int i = 0; i < pk->count; ++i) {
        (void)pkont3d_match_end(&pk->vectors[i], work, pt2{pk->segments[i].x2, pk->segments[i].y2},
                                &pk->first_tags[i], &pk->second_tags[i]);
    }
    return 1;
}

}  // namespace

pkont3d* pkont3d_new(std::int32_t capacity) {
    // Growth by half with truncation would stay at 1 when starting from 1; from 2 it goes on to 3,
    // 4 and 6.
    if (capacity < pkont3d_min_capacity) capacity = pkont3d_min_capacity;
    auto* pk = static_cast<pkont3d*>(mem_alloc_zero(sizeof(pkont3d)));
    if (pk == nullptr) return nullptr;
    pk->segments = capacity_alloc<seg3>(capacity);
    pk->boxes = capacity_alloc<pkont3d_box>(capacity);
    pk->vectors = capacity_alloc<vec3>(capacity);
    pk->first_tags = capacity_alloc<std::int32_t>(capacity);
    pk->second_tags = capacity_alloc<std::int32_t>(capacity);
    if (pk->segments == nullptr || pk->boxes == nullptr || pk->vectors == nullptr || pk->first_tags == nullptr ||
        pk->second_tags == nullptr) {
        free_arrays(pk);
        sys_free(pk);
        return nullptr;
    }
    pk->capacity = capacity;
    box_reset(pk);
    return pk;
}

void pkont3d_free(pkont3d* pk) {
    if (pk == nullptr) return;
    free_arrays(pk);
    sys_free(pk);
}

// Keeps the arrays and their capacity, so refilling a contour up to its former size allocates
// nothing.
int pkont3d_reset(pkont3d* pk) {
    if (pk == nullptr) return 0;
    pk->count = 0;
    box_reset(pk);
    return 1;
}

int pkont3d_add(pkont3d* pk, const seg3& s, const vec3& v, std::int32_t first_tag, std::int32_t second_tag) {
    if (pk == nullptr || pk->segments == nullptr) return -1;
    // Growing comes before the count is raised, so a failed growth leaves the contour consistent
    // and unchanged.
    if (pk->count >= pk->capacity && !grow(pk)) return -1;
    const int i = pk->count++;
    pk->segments[i] = s;
    pk->boxes[i] = segment_box(s);
    pk->vectors[i] = v;
    pk->first_tags[i] = first_tag;
    pk->second_tags[i] = second_tag;
    box_widen(pk, s.x1, s.y1, s.z1);
    box_widen(pk, s.x2, s.y2, s.z2);
    return i;
}

int pkont3d_add_checked(pkont3d* pk, const seg3& s, const vec3& v, std::int32_t first_tag,
                        std::int32_t second_tag) {
    // Index 0 is a valid result of the first append, hence the test against zero with equality
    // included.
    return pkont3d_add(pk, s, v, first_tag, second_tag) >= 0 ? 1 : -1;
}

// Needed after segments were changed or moved without pkont3d_add. An empty contour returns 0 and
// keeps its old total box; pkont3d_reset is what clears that.
int pkont3d_update_boxes(pkont3d* pk) {
    if (pk == nullptr || pk->count <= 0) return 0;
    pk->box_min = pk->box_max = vec3{pk->segments[0].x1, pk->segments[0].y1, pk->segments[0].z1};
    for (int i = 0; i < pk->count; ++i) {
        const seg3& s = pk->segments[i];
        pk->boxes[i] = segment_box(s);
        box_widen(pk, s.x1, s.y1, s.z1);
        box_widen(pk, s.x2, s.y2, s.z2);
    }
    return 1;
}

// Walks the range with a as the last kept segment, and either stretches a to the end of segment i
// or moves i down behind it. Only end points are tested, so the range has to be one connected
// chain. Ranges of fewer than six segments are left alone.
void pkont3d_merge_collinear(pkont3d* pk, int first, int end) {
    if (pk == nullptr || first < 0 || end > pk->count || end - first < pkont3d_merge_min) return;
    int a = first;
    for (int i = first + 1; i < end; ++i) {
        seg3& sa = pk->segments[a];
        const seg3& si = pk->segments[i];
        // Twice the XY area of the triangle formed by a's start, a's end and i's end. Height plays
        // no part, so a merge can replace a bend in z by a straight line.
        const double area2 = std::fabs((sa.x2 - sa.x1) * (si.y2 - sa.y1) - (sa.y2 - sa.y1) * (si.x2 - sa.x1));
        // The last segment of the range is kept as its own segment even when it is collinear.
        if (pk->first_tags[i] == pk->first_tags[a] && pk->second_tags[i] == pk->second_tags[a] &&
            area2 < pkont3d_merge_area && i != end - 1) {
            sa.x2 = si.x2;
            sa.y2 = si.y2;
            sa.z2 = si.z2;
            // The vector belongs to a segment's end point, so it moves along with the new end.
            pk->vectors[a] = pk->vectors[i];
        } else {
            copy_segment(pk, a + 1, i);
            ++a;
        }
    }
    // The last kept segment is a; segments behind the range follow it.
    const int tail = pk->count - end;
    // Copying upwards is sound because the target never lies behind the source. With 8 segments,
    // the range 0 to 6 and two merges, a ends at 3, the tail segments 6 and 7 move to 4 and 5, and
    // the count becomes 6.
    for (int k = 0; k < tail; ++k) copy_segment(pk, a + 1 + k, end + k);
    pk->count = a + 1 + tail;
    (void)pkont3d_update_boxes(pk);
}

int pkont3d_dump(const pkont3d* pk, const char* path) {
    if (pk == nullptr || path == nullptr) return -1;
    std::FILE* f = std::fopen(path, "w");
    if (f == nullptr) return -1;
    for (int i = 0; i < pk->count; ++i) {
        const seg3& s = pk->segments[i];
        const vec3& v = pk->vectors[i];
        // Each line holds the start point, the end point, the vector and the two tags, with
        // coordinates rounded to three decimals.
        std::fprintf(f, "%5.3lf %5.3lf %5.3lf %5.3lf %5.3lf %5.3lf %5.3lf %5.3lf %5.3lf %d  %d\n", s.x1, s.y1, s.z1,
                     s.x2, s.y2, s.z2, v.x, v.y, v.z, pk->first_tags[i], pk->second_tags[i]);
    }
    std::fclose(f);
    return 1;
}

int pkont3d_dump_numbered(const pkont3d* pk) {
    // With debugging off this counts as success, so callers need not test the switch.
    if (debug_enabled() == 0) return 1;
    char name[32];
    std::snprintf(name, sizeof name, "%08d.pko", g_dump_counter);
    const int r = pkont3d_dump(pk, name);
    if (r < 0) return r;
    // Advances only after a successful dump, so a number whose file could not be opened is tried
    // again.
    ++g_dump_counter;
    return 1;
}

// Even-odd test in XY with a ray towards greater x. It uses the start points alone and joins the
// last to the first, so the contour is treated as closed. For a square from 0 to 10 and the point
// (5, 5), just the side at x = 10 toggles the flag, giving inside.
int pkont3d_contains_point(pt2 p, const pkont3d* pk) {
    if (pk == nullptr || pk->count <= 0) return 0;
    bool inside = false;
    for (int i = 0, j = pk->count - 1; i < pk->count; j = i++) {
        const double xi = pk->segments[i].x1, yi = pk->segments[i].y1;
        const double xj = pk->segments[j].x1, yj = pk->segments[j].y1;
        // The first comparison also protects the division: it holds only when yi and yj differ.
        // Being strict on one side, it counts a corner level with the point once where the outline
        // passes through.
        if ((yi > p.y) != (yj > p.y) && p.x < (xj - xi) * (p.y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside ? 1 : 0;
}

int pkont3d_match_end(vec3* v, const pkont3d* pk, pt2 p, std::int32_t* first_tag, std::int32_t* second_tag) {
    for (int i = 0; pk != nullptr && i < pk->count; ++i) {
        if (near(pt2{pk->segments[i].x2, pk->segments[i].y2}, p)) {
            *v = pk->vectors[i];
            *first_tag = pk->first_tags[i];
            *second_tag = pk->second_tags[i];
            return 1;
        }
    }
    *v = vec3{0, 0, 0};
    *first_tag = pkont3d_no_tag;
    *second_tag = pkont3d_no_tag;
    return 0;
}

int pkont3d_from_kont2d(const kont2d_contour* region, pkont3d* pk) {
    // An empty region clips nothing: the contour stays as it is and the call succeeds.
    if (region == nullptr || region->count <= 0 || region->segments == nullptr || pk == nullptr || pk->count <= 0)
        return 1;
    // The vectors used in clipping throw when memory runs out, while the contour functions signal
    // it by their return value; the catch turns both into the same kind of reported failure.
    try {
        return from_kont2d(region, pk);
    } catch (const std::bad_alloc&) {
        return fail(line_start_point);
    }
}

int pkont3d_triangle_number(const offs3d_data* data, const offs3d_surface* surface, const offs3d_params* params,
                            const offs3d_result* /*result*/, int reference, int second_tag) {
    if (params == nullptr || params->numbering != 1) return 0;
    if (reference < 0) return -1;
    if (data == nullptr || surface == nullptr) return -1;
    // The reference is an index into one of two tables, and the surface kind or the second tag
    // decides which. It is used unchecked against the table's length, so it must come from the
    // same data.
    const bool edge = surface->kind == offs3d_kind_circle || std::abs(second_tag) == offs3d_further_edge;
    const offs3d_ref* table = edge ? data->edge_table : data->triangle_table;
    if (table == nullptr) return -1;
    const tri3* t = table[reference].item;
    int before = 0;
    int number = -1;
    for_each_chunk(params->mdl, [&](const trilist* list) {
        if (list == nullptr || list->items == nullptr) return true;
        if (t >= list->items && t < list->items + list->count) {
            // The number is the position in the chained lists. If the model's own list has 100
            // triangles and the match is item 7 of the first part, the result is 107.
            number = before + static_cast<int>(t - list->items);
            return false;
        }
        before += list->count;
        return true;
    });
    return number;
}

int pkont3d_number_triangles(const offs3d_data* data, const offs3d_surface* surface, const offs3d_params* params,
                             offs3d_result* result, int first) {
    // Testing the flag here keeps the 0 that pkont3d_triangle_number returns without numbering
    // from being written over the tags.
    if (params == nullptr || params->numbering != 1 || result == nullptr || result->contour == nullptr) return 0;
    pkont3d* pk = result->contour;
    // The tags are replaced in place, so a second run over the same segments would take numbers
    // for references. The start index lets a caller convert just the segments added since the last
    // run.
    for (int i = first < 0 ? 0 : first; i < pk->count; ++i) {
        if (pk->first_tags[i] < 0) continue;
        // A reference that cannot be resolved becomes -1, the same value as an unset tag.
        pk->first_tags[i] = pkont3d_triangle_number(data, surface, params, result, pk->first_tags[i],
                                                    pk->second_tags[i]);
    }
    return 1;
}

}  // namespace tarnwick
