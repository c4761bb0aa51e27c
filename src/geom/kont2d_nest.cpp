// Contour sets from loose contours: nesting by height and containment into outer contours and
// islands, the builders from boundary records and level contours, and the validity check
// (island orientation and self-intersection).
#include "geom/kont2d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <utility>
#include <vector>

#include "cycle/base/error.h"
#include "cycle/base/mem.h"
#include "cycle/base/capacity.h"
#include "geom/box_tree.h"
#include "geom/geom2d.h"
#include "geom/sort.h"
#include "geom/boundary_rec.h"
#include "geom/zpath.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

constexpr int line_islands = 4611;
constexpr int line_self_cross = 4693;
constexpr int line_list_memory = 8199;
constexpr int line_segment_memory = 8206;
// An island whose parent cannot be found is freed here rather than left unreachable.
constexpr int line_orphan_island = 4450;
constexpr const char* problem_dump = "problem.bnd";

// Failure lines of the two boundary-record builders: the contour of a boundary, one of its
// segments, an island's contour, one of its segments.
struct builder_lines {
    int contour, segment, island, island_segment;
};
constexpr builder_lines plain_lines{996, 1002, 1012, 1018};
constexpr builder_lines oriented_lines{1135, 1141, 1155, 1161};

pt2 first_start(const kont2d_contour& k) { return pt2{k.segments[0].x1, k.segments[0].y1}; }

bool has_start(const kont2d_contour* k) {
    return k != nullptr && k->count > 0 && k->segments != nullptr;
}

// Highest z first.
int compare_z_descending(const void* a, const void* b) {
    const double za = (*static_cast<kont2d_contour* const*>(a))->z;
    const double zb = (*static_cast<kont2d_contour* const*>(b))->z;
    if (za > zb) return -1;
    if (za < zb) return 1;
    return 0;
}

// The contours whose boxes may hold p, ascending; false when memory runs out (the caller then
// tests every contour).
bool point_candidates(const box_tree& tree, pt2 p, std::vector<std::int32_t>* out) {
    out->clear();
    const double at[4] = {p.x, p.y, p.x, p.y};
    try {
        box_tree_query_loose(tree, at, [out](std::int32_t j) {
            out->push_back(j);
            return true;
        });
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::sort(out->begin(), out->end());
    return true;
}

// Links one group (sorted: even depths first) and returns nothing; islands without a parent
// keep null links.
void link_group(kont2d_contour** group, int n) {
    int evens = 0;
    while (evens < n && (group[evens]->depth & 1) == 0) ++evens;
    for (int i = 1; i < evens; ++i) {
        group[i - 1]->next = group[i];
        group[i]->back = group[i - 1];
    }
    if (evens == n) return;
    // An island goes to the first outer contour (in group order) one level up that holds its
    // first point; only contours whose boxes may hold the point are tested.
    box_tree tree;
    std::vector<std::int32_t> candidates;
    const bool indexed = kont2d_box_tree_build(&tree, group, evens) == 0;
    for (int i = evens; i < n; ++i) {
        kont2d_contour* island = group[i];
        if (!has_start(island)) continue;
        const pt2 p = first_start(*island);
        const auto parent_at = [&](int j) {
            return group[j]->depth == island->depth - 1 && pt_in_kont2d(p, group[j]) != 0;
        };
        int parent = -1;
        if (indexed && point_candidates(tree, p, &candidates)) {
            for (const std::int32_t j : candidates) {
                if (parent_at(j)) {
                    parent = j;
                    break;
                }
            }
        } else {
            for (int j = 0; j < evens && parent < 0; ++j) {
                if (parent_at(j)) parent = j;
            }
        }
        if (parent >= 0) kont2d_append_island(group[parent], island);
    }
}

void mark_reachable(kont2d_contour* k, std::vector<const kont2d_contour*>* seen) {
    for (; k != nullptr; k = k->next) {
        seen->push_back(k);
        mark_reachable(k->first_island, seen);
    }
}

// Contours that the links do not reach from the head would never be freed: free them now,
// report it and clear their slots. The head is the first outer (even-depth) contour; when a
// height group holds islands only, the set starts with the first outer contour of a later
// group, and when there is none at all nothing remains (contours[0] becomes null).
void free_unreachable(kont2d_contour** contours, int n) {
    int head = 0;
    while (head < n && (contours[head]->depth & 1) != 0) ++head;
    if (head > 0 && head < n) std::swap(contours[0], contours[head]);
    std::vector<const kont2d_contour*> seen;
    try {
        seen.reserve(static_cast<std::size_t>(n));
        if (head < n) mark_reachable(contours[0], &seen);
    } catch (...) {
        return;  // without the list nothing can be decided; the set stays as linked
    }
    std::sort(seen.begin(), seen.end(), std::less<const kont2d_contour*>());
    for (int i = 0; i < n; ++i) {
        const kont2d_contour* k = contours[i];
        if (std::binary_search(seen.begin(), seen.end(), k, std::less<const kont2d_contour*>()))
            continue;
        error_report(tw_fail, kont2d_source, line_orphan_island);
        contours[i]->next = contours[i]->first_island = nullptr;
        kont2d_free(contours[i]);
        contours[i] = nullptr;
    }
}

// Reverses every contour whose orientation differs from its target: the orientation for even
// depth, the opposite for odd depth.
void orient_all(kont2d_contour** contours, int n, int orientation) {
    for (int i = 0; i < n; ++i) {
        kont2d_contour* k = contours[i];
        if (!has_start(k)) continue;
        const int target = (k->depth & 1) == 0 ? orientation : -orientation;
        if (kont2d_orientation(k) != target) {
            // Only the contour itself: its islands are visited on their own.
            kont2d_contour* islands = k->first_island;
            k->first_island = nullptr;
            (void)kont2d_reverse(k);
            k->first_island = islands;
        }
    }
}

kont2d_contour* contour_of_boundary(const boundary_rec& b, int line_contour, int line_segment,
                                    bool* failed) {
    const std::int32_t n = b.segments != nullptr && b.segment_count > 0 ? b.segment_count : 0;
    kont2d_contour* k = kont2d_new(nullptr, n);
    if (k == nullptr) {
        error_report(tw_fail, kont2d_source, line_contour);
        *failed = true;
        return nullptr;
    }
    for (std::int32_t i = 0; i < n; ++i) {
        if (kont2d_append(k, b.segments[i]) < 0) {
            error_report(tw_fail, kont2d_source, line_segment);
            kont2d_free(k);
            *failed = true;
            return nullptr;
        }
    }
    if (n > 0) {
        const seg2& first = b.segments[0];
        const seg2& last = b.segments[n - 1];
        if (pt2_distance(pt2{last.x2, last.y2}, pt2{first.x1, first.y1}) < kont2d_closed_tol)
            k->closed = 1;
    }
    return k;
}

// Common body of the two boundary-record builders. take_z: -1 leaves z unset (plain variant).
// An island that the reader chained as a boundary of its own (outer 0) and whose outer
// boundary carries copies of its islands is taken through its copy alone: taken once more it
// would nest inside its copy and count as material. Islands of a boundary without copies are
// taken where they stand in the chain.
kont2d_contour* from_boundaries(const boundary_rec* first, int orientation, int take_z,
                                const builder_lines& lines) {
    if (first == nullptr || first->segment_count <= 0 || first->segments == nullptr)
        return nullptr;
    std::vector<kont2d_contour*> made;
    bool failed = false;
    try {
        std::vector<const boundary_rec*> copied;
        std::size_t total = 0;
        for (const boundary_rec* b = first; b != nullptr; b = b->next) {
            ++total;
            for (const boundary_rec* i = b->island_copies; i != nullptr; i = i->next) ++total;
            if (b->island_copies == nullptr) continue;
            for (const boundary_island_link* l = b->islands; l != nullptr; l = l->next)
                copied.push_back(l->island);
        }
        made.reserve(total);
        for (const boundary_rec* b = first; b != nullptr && !failed; b = b->next) {
            if (b != first && std::find(copied.begin(), copied.end(), b) != copied.end()) continue;
            kont2d_contour* k = contour_of_boundary(*b, lines.contour, lines.segment, &failed);
            if (k == nullptr) break;
            made.push_back(k);
            if (take_z >= 0) k->z = take_z != 0 ? b->z_low : 0.0;
            for (const boundary_rec* i = b->island_copies; i != nullptr; i = i->next) {
                kont2d_contour* ki =
                    contour_of_boundary(*i, lines.island, lines.island_segment, &failed);
                if (ki == nullptr) break;
                made.push_back(ki);
                if (take_z >= 0) ki->z = i->z_low;
            }
        }
    } catch (...) {
        error_report(tw_fail, kont2d_source, lines.contour);
        failed = true;
    }
    if (failed) {
        for (kont2d_contour* k : made) kont2d_free(k);
        return nullptr;
    }
    for (kont2d_contour* k : made) (void)kont2d_clean(k);
    const int n = static_cast<int>(made.size());
    (void)kont2d_nest(made.data(), n);
    orient_all(made.data(), n, orientation);
    return made[0];
}

}  // namespace

// Even depths before odd ones, then ascending depth, then ascending xmin.
int kont2d_compare_nest_order(const void* a, const void* b) {
    const kont2d_contour* ka = *static_cast<kont2d_contour* const*>(a);
    const kont2d_contour* kb = *static_cast<kont2d_contour* const*>(b);
    const int pa = ka->depth & 1, pb = kb->depth & 1;
    if (pa != pb) return pa - pb;
    if (ka->depth != kb->depth) return ka->depth < kb->depth ? -1 : 1;
    if (ka->xmin < kb->xmin) return -1;
    if (ka->xmin > kb->xmin) return 1;
    return 0;
}

void kont2d_append_island(kont2d_contour* parent, kont2d_contour* island) {
    kont2d_contour* last = parent->first_island;
    if (last == nullptr) {
        parent->first_island = island;
        island->back = parent;
        return;
    }
    while (last->next != nullptr) last = last->next;
    last->next = island;
    island->back = last;
}


int kont2d_box_tree_build(box_tree* tree, kont2d_contour* const* contours, int n) {
    std::vector<double> boxes;
    try {
        boxes.reserve(4 * static_cast<std::size_t>(n > 0 ? n : 0));
        for (int i = 0; i < n; ++i) {
            const kont2d_contour* k = contours[i];
            boxes.insert(boxes.end(), {k->xmin, k->ymin, k->xmax, k->ymax});
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return box_tree_build(tree, boxes);
}

int kont2d_nest(kont2d_contour** contours, int n) {
    if (contours == nullptr || n <= 0) return 1;
    for (int i = 0; i < n; ++i) {
        contours[i]->back = contours[i]->next = contours[i]->first_island = nullptr;
        contours[i]->depth = 0;
    }
    (void)sort_records(contours, static_cast<std::size_t>(n), sizeof(kont2d_contour*),
                       compare_z_descending);
    int start = 0;
    while (start < n) {
        const double z0 = contours[start]->z;
        int end = start + 1;
        while (end < n && z0 - contours[end]->z < kont2d_group_z_tol) ++end;
        kont2d_contour** group = contours + start;
        const int size = end - start;
        // The depth counts the contours that hold the first point; only those whose boxes may
        // hold it are tested.
        box_tree tree;
        const bool indexed = kont2d_box_tree_build(&tree, group, size) == 0;
        for (int i = 0; i < size; ++i) {
            if (!has_start(group[i])) continue;
            const pt2 p = first_start(*group[i]);
            std::int32_t depth = 0;
            const auto count = [&](std::int32_t j) {
                if (j != i && pt_in_kont2d_tol(p, group[j], 0.0) != 0) ++depth;
                return true;
            };
            if (indexed) {
                const double at[4] = {p.x, p.y, p.x, p.y};
                box_tree_query_loose(tree, at, count);
            } else {
                for (int j = 0; j < size; ++j) (void)count(j);
            }
            group[i]->depth = depth;
        }
        (void)sort_records(group, static_cast<std::size_t>(size), sizeof(kont2d_contour*),
                           kont2d_compare_nest_order);
        link_group(group, size);
        if (start > 0) {
            for (int j = start - 1; j >= 0; --j) {
                if ((contours[j]->depth & 1) == 0) {
                    contours[j]->next = group[0];
                    group[0]->back = contours[j];
                    break;
                }
            }
        }
        start = end;
    }
    free_unreachable(contours, n);
    return 1;
}

int kont2d_self_intersect(const kont2d_contour* contour, pt2_list* points, int find_all,
                          double tolerance) {
    if (contour == nullptr || contour->count < 3 || contour->segments == nullptr) return 0;
    std::int32_t total = 0;
    kont2d_for_each_with_islands(contour, [&](const kont2d_contour& k) {
        total += k.count;
        return true;
    });
    seg_list* list = seg_list_new(total);
    if (list == nullptr) {
        error_report(tw_fail, kont2d_source, line_list_memory);
        return -1;
    }
    bool failed = false;
    kont2d_for_each_with_islands(contour, [&](const kont2d_contour& k) {
        for (std::int32_t i = 0; i < k.count; ++i) {
            if (seg_list_add(list, k.segments[i]) < 0) {
                failed = true;
                return false;
            }
        }
        return true;
    });
    if (failed) {
        error_report(tw_fail, kont2d_source, line_segment_memory);
        (void)bbox_list_free(list);
        return -1;
    }
    const int result = seg_lists_intersect(list, points, find_all, tolerance);
    (void)bbox_list_free(list);
    return result;
}

int kont2d_check(kont2d_contour* contour, int flags) {
    if (kont2d_get_nocheck() != 0) return 1;
    if (contour == nullptr || contour->count <= 0 || contour->segments == nullptr) return 0;
    if ((flags & kont2d_check_islands) != 0 && contour->first_island != nullptr) {
        const int a = kont2d_orientation(contour);
        int b = 0, n = 0;
        for (const kont2d_contour* island = contour->first_island; island != nullptr;
             island = island->next) {
            ++n;
            if (island->closed == 1) b += kont2d_orientation(island);
        }
        if (std::abs(b) != n || a * b > 0) {
            error_report(kont2d_err_islands, kont2d_source, line_islands);
            return kont2d_err_islands;
        }
    }
    if ((flags & kont2d_check_crossing) != 0) {
        // The earlier release tests with a coarser tolerance and writes no dump.
        const bool earlier = earlier_release();
        const int crossing =
            kont2d_self_intersect(contour, nullptr, 0, earlier ? kont2d_check_tol_earlier : kont2d_check_tol);
        if (crossing < 0) return crossing;  // no memory: not known to be valid
        if (crossing == 1) {
            if (!earlier && debug_enabled() != 0) {
                kont2d_contour* next = contour->next;
                contour->next = nullptr;
                (void)kont2d_write_bnd_wz(contour, problem_dump);
                contour->next = next;
            }
            error_report(kont2d_err_self_cross, kont2d_source, line_self_cross);
            return kont2d_err_self_cross;
        }
    }
    return 1;
}

kont2d_contour* kont2d_from_float_polygon(const zPath* path) {
    if (path == nullptr || path->count < 3 || path->pts == nullptr) return nullptr;
    const std::int32_t n = path->count;
    kont2d_contour* k = kont2d_new(nullptr, n);
    if (k == nullptr) return nullptr;
    const auto point = [&](std::int32_t i) {
        return pt2{static_cast<double>(path->pts[2 * i]), static_cast<double>(path->pts[2 * i + 1])};
    };
    for (std::int32_t i = 0; i < n; ++i) {
        const pt2 from = point(i == 0 ? n - 1 : i - 1), to = point(i);
        (void)kont2d_append(k, seg2{from.x, from.y, to.x, to.y});  // room for n was made
    }
    k->closed = 1;
    k->z = path->z;
    return k;
}

kont2d_contour* kont2d_from_boundary_rec(const boundary_rec* first) {
    return from_boundaries(first, 1, -1, plain_lines);
}

kont2d_contour* kont2d_from_boundary_rec_oriented(const boundary_rec* first, int orientation,
                                                  int take_z) {
    return from_boundaries(first, orientation, take_z != 0 ? 1 : 0, oriented_lines);
}

}  // namespace tarnwick
