// Contour records: construction, growth, transformation, measurement, point queries and the
// plain segment dumps, plus the library's process-wide switches.
#include "geom/kont2d.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cycle/base/error.h"
#include "cycle/base/mem.h"
#include "cycle/base/capacity.h"
#include "geom/geom2d.h"
#include "geom/tri_mesh.h"

namespace tarnwick {
namespace {

constexpr int line_locate_failed = 7835;

// Both switches hold 0 or 1, since their setters normalise whatever flag they are given. The dump
// counter is the number for the next numbered dump and moves on after a successful write.
int g_kont2d_exact_read = 0;
int g_kont2d_nocheck = 0;
std::int32_t g_kont2d_dump_counter = 0;

// The four tests are independent, with no else, so that one point can move both the lower and the
// upper side. This is what turns the inverted box of a new or reset contour into a real one. A NaN
// coordinate fails the comparisons and leaves the box as it was.
void box_widen(kont2d_contour* k, double x, double y) {
    if (x < k->xmin) k->xmin = x;
    if (y < k->ymin) k->ymin = y;
    if (x > k->xmax) k->xmax = x;
    if (y > k->ymax) k->ymax = y;
}

// Replaces the segment storage by an owned array of new_capacity segments holding the current
// ones. A caller's array is never reallocated: its segments move into a new owned array.
bool segments_resize(kont2d_contour* k, std::int32_t new_capacity) {
    // The capacity field is left to the caller, which must store new_capacity after a true result.
    if (k->owns_segments != 0) return capacity_realloc(&k->segments, new_capacity);
    seg2* owned = capacity_alloc<seg2>(new_capacity);
    if (owned == nullptr) return false;
    if (k->count > 0) std::memcpy(owned, k->segments, sizeof(seg2) * static_cast<std::size_t>(k->count));
    // The caller's array is neither freed nor written to again, so segments appended from here on
    // no longer appear in it.
    k->segments = owned;
    k->owns_segments = 1;
    return true;
}

// One contour alone (no links), with exactly count segments.
kont2d_contour* copy_one(const kont2d_contour& src) {
    // The record is first copied whole, which brings over the box, height, depth and marks, and
    // then each pointer that must not be shared is replaced. The user pointer is not replaced, so
    // copy and source refer to the same user data.
    auto* k = static_cast<kont2d_contour*>(mem_alloc_zero(sizeof(kont2d_contour)));
    if (k == nullptr) return nullptr;
    *k = src;
    k->segments = capacity_alloc<seg2>(src.count);
    if (k->segments == nullptr) {
        sys_free(k);
        return nullptr;
    }
    if (src.count > 0 && src.segments != nullptr)
        std::memcpy(k->segments, src.segments, sizeof(seg2) * static_cast<std::size_t>(src.count));
    // The copy has no spare room, so the next kont2d_append on it has to grow the array.
    k->capacity = src.count;
    k->owns_segments = 1;
    // The triangulation stays with the source; the copy answers its queries by walking the
    // segments.
    k->index = nullptr;
    k->back = k->next = k->first_island = nullptr;
    return k;
}

// Frees one contour record with its owned segments; links are not followed.
void free_one(kont2d_contour* k) {
    if (k->owns_segments != 0) sys_free(k->segments);
    sys_free(k);
}

// Twice the signed area by the shoelace formula, positive for counter-clockwise. Only start points
// are read, so each segment is taken to end where the next one starts. For the unit square (0,0),
// (1,0), (1,1), (0,1) the terms are 0, 1, 1, 0 and the sum is 2.
double polygon_area2(const kont2d_contour& k) {
    double sum = 0.0;
    for (std::int32_t i = 0; i < k.count; ++i) {
        const seg2& prev = k.segments[i == 0 ? k.count - 1 : i - 1];
        const seg2& next = k.segments[i + 1 == k.count ? 0 : i + 1];
        sum += k.segments[i].x1 * (next.y1 - prev.y1);
    }
    return sum;
}

// Islands are not followed here; kont2d_locate_point calls this once per contour to learn which
// one was hit.
bool on_contour_alone(pt2 p, const kont2d_contour& k) {
    for (std::int32_t i = 0; i < k.count; ++i) {
        if (pt_on_segment(p, k.segments[i]) == 1) return true;
    }
    return false;
}

// Finds the triangle holding the point, picks the neighbour across the edge the point is closest
// to, and reads the contour number from the edge between the two triangles. An error is reported
// when no triangle is found, but not when the triangle pair has no edge entry.
int locate_by_index(const kont2d_contour* contour, pt2 p) {
    const tri_mesh* mesh = contour->index;
    double u = 0, v = 0, w = 0;
    const std::int32_t t = tri_mesh_locate(mesh, p, &u, &v, &w);
    if (t < 0) {
        error_report(kont2d_err_not_located, kont2d_source, line_locate_failed);
        return kont2d_err_not_located;
    }
    const tri_mesh_triangle& tri = mesh->triangles[t];
    std::int32_t across = tri.nc;
    // The strictly smallest of the three values selects the neighbour: u gives na, v gives nb, and
    // w or a tie for smallest gives nc. With u = 0.5, v = 0, w = 0.5 the choice is nb.
    if (u < v && u < w) {
        across = tri.na;
    } else if (u > v && v < w) {
        across = tri.nb;
    }
    // The edge is looked up with the lower triangle number first, so triangle 7 with neighbour 3
    // is searched as (3, 7).
    const std::int32_t a = t < across ? t : across, b = t < across ? across : t;
    // A point off every boundary edge finds no entry for its triangle pair.
    const tri_mesh_edge* e = tri_mesh_find_edge(mesh, a, b, false);
    return e != nullptr ? e->contour : kont2d_err_not_located;
}

// Keeps the last 11 characters: eight digits and the extension. Counter 42 gives 00000042.kf. From
// nine digits on the leading ones are cut, so 123456789 gives 23456789.kf.
std::string dump_name(std::int32_t counter) {
    std::string name = "00000000" + std::to_string(counter) + ".kf";
    return name.substr(name.size() - 11);
}

}  // namespace

int kont2d_get_exact_read() { return g_kont2d_exact_read; }
int kont2d_get_nocheck() { return g_kont2d_nocheck; }

int kont2d_set_exact_read(int flag) {
    g_kont2d_exact_read = flag != 0 ? 1 : 0;
    return g_kont2d_exact_read;
}

void kont2d_set_nocheck(int flag) { g_kont2d_nocheck = flag != 0 ? 1 : 0; }

// The contour starts with count 0 even over a caller's array that already holds segments, so the
// caller has to set count, or append, before they are seen.
kont2d_contour* kont2d_new(seg2* segments, std::int32_t capacity) {
    // A caller's array keeps the capacity the caller gave, so appends never run past it.
    if (segments == nullptr && capacity < 3) capacity = 3;
    if (capacity < 0) capacity = 0;
    auto* k = static_cast<kont2d_contour*>(mem_alloc_zero(sizeof(kont2d_contour)));
    if (k == nullptr) return nullptr;
    k->capacity = capacity;
    k->z = kont2d_no_z;
    // The box starts inverted, minimum above maximum, so that the first appended point within
    // these limits sets all four sides.
    k->xmin = k->ymin = kont2d_box_min_new;
    k->xmax = k->ymax = -kont2d_box_min_new;
    if (segments != nullptr) {
        k->segments = segments;
        k->owns_segments = 0;
        return k;
    }
    k->segments = capacity_alloc<seg2>(capacity);
    if (k->segments == nullptr) {
        sys_free(k);
        return nullptr;
    }
    k->owns_segments = 1;
    return k;
}

// Segment storage, capacity, height, links and index stay as they are, so the contour can be
// refilled without a new allocation.
int kont2d_reset(kont2d_contour* contour) {
    if (contour == nullptr) return 1;
    contour->count = 0;
    contour->xmin = contour->ymin = DBL_MAX;
    contour->xmax = contour->ymax = -DBL_MAX;
    contour->reserved1 = 0;
    contour->zmin = contour->zmax = 0.0;
    return 1;
}

// Walks the next chain in a loop and recurses only into islands, so the recursion depth follows
// the nesting and not the length of the set. The back links are not used to unhook anything: a
// contour freed from the middle of a set leaves its predecessor pointing at freed memory.
void kont2d_free(kont2d_contour* contour) {
    while (contour != nullptr) {
        // The link must be read before free_one releases the record that holds it.
        kont2d_contour* next = contour->next;
        kont2d_free(contour->first_island);
        free_one(contour);
        contour = next;
    }
}

int kont2d_append(kont2d_contour* contour, const seg2& s) {
    if (contour == nullptr || contour->segments == nullptr) return -1;
    const seg2 copy = s;  // s may lie in the array that the growth moves
    if (contour->count >= contour->capacity) {
        const std::int32_t grown = capacity_grow_half(contour->capacity);
        if (grown < 0 || !segments_resize(contour, grown)) return -1;
        // Stored only once the resize has succeeded, so that a failed growth leaves capacity
        // matching the old array.
        contour->capacity = grown;
    }
    contour->segments[contour->count++] = copy;
    box_widen(contour, copy.x1, copy.y1);
    box_widen(contour, copy.x2, copy.y2);
    return 1;
}

// Rebuilds the box from the segments, so it can also shrink, which the widening in kont2d_append
// cannot do. An empty contour keeps its old box and gives 0.
int kont2d_update_bbox(kont2d_contour* contour) {
    if (contour == nullptr || contour->count <= 0 || contour->segments == nullptr) return 0;
    const seg2& first = contour->segments[0];
    contour->xmin = contour->xmax = first.x1;
    contour->ymin = contour->ymax = first.y1;
    for (std::int32_t i = 1; i < contour->count; ++i) {
        const seg2& s = contour->segments[i];
        box_widen(contour, s.x1, s.y1);
        box_widen(contour, s.x2, s.y2);
    }
    return 1;
}

// Sets the height of the contour and its islands; later contours of the set and the zmin and zmax
// range are not touched.
int kont2d_set_z(kont2d_contour* contour, double z) {
    kont2d_for_each_with_islands(contour, [&](kont2d_contour& k) {
        k.z = z;
        return true;
    });
    return 1;
}

int kont2d_scale(kont2d_contour* contour, double factor) {
    if (contour == nullptr || contour->count <= 0) return 1;
    kont2d_for_each_with_islands(contour, [&](kont2d_contour& k) {
        for (std::int32_t i = 0; i < k.count; ++i) {
            seg2& s = k.segments[i];
            s = seg2{s.x1 * factor, s.y1 * factor, s.x2 * factor, s.y2 * factor};
        }
        // The box is multiplied along with the points instead of being rebuilt, which keeps
        // minimum below maximum only for a positive factor.
        k.xmin *= factor;
        k.ymin *= factor;
        k.xmax *= factor;
        k.ymax *= factor;
        k.z *= factor;
        return true;
    });
    // One triangulation covers the contour together with its islands, so it is scaled once after
    // the visit and not per contour.
    if (contour->index != nullptr) (void)tri_mesh_scale(contour->index, factor);
    return 1;
}

void kont2d_move(kont2d_contour* contour, double dx, double dy, double dz) {
    if (contour == nullptr || contour->count <= 0) return;
    kont2d_for_each_with_islands(contour, [&](kont2d_contour& k) {
        for (std::int32_t i = 0; i < k.count; ++i) {
            seg2& s = k.segments[i];
            s = seg2{s.x1 + dx, s.y1 + dy, s.x2 + dx, s.y2 + dy};
        }
        k.xmin += dx;
        k.xmax += dx;
        k.ymin += dy;
        k.ymax += dy;
        // A contour without height keeps its DBL_MAX mark, because adding an ordinary dz to a
        // value that large rounds back to the same value.
        k.z += dz;
        return true;
    });
    if (contour->index != nullptr) tri_mesh_move(contour->index, dx, dy, dz);
}

// Reverses the order of the segments and swaps the ends of each, for the islands too, so an island
// that ran opposite to its outer contour still does.
int kont2d_reverse(kont2d_contour* contour) {
    kont2d_for_each_with_islands(contour, [](kont2d_contour& k) {
        // The loop includes i == j so that the middle segment of an odd count gets its ends
        // swapped as well. With three segments, 0 and 2 trade places and 1 is turned where it
        // stands.
        for (std::int32_t i = 0, j = k.count - 1; i <= j; ++i, --j) {
            const seg2 a = k.segments[i], b = k.segments[j];
            k.segments[i] = seg2{b.x2, b.y2, b.x1, b.y1};
            k.segments[j] = seg2{a.x2, a.y2, a.x1, a.y1};
        }
        return true;
    });
    return 1;
}

double kont2d_area(const kont2d_contour* contour) {
    if (contour == nullptr || contour->count < 3 || contour->segments == nullptr) return 0.0;
    if (const tri_mesh* mesh = contour->index; mesh != nullptr) {
        double sum = 0.0;
        // inv_area2 is used as the reciprocal of twice the triangle's area, hence the division
        // here and the half below.
        for (std::int32_t i = 0; i < mesh->count; ++i) sum += 1.0 / mesh->triangles[i].inv_area2;
        return 0.5 * sum;
    }
    // Signed areas are added, so islands reduce the result only when they run opposite to the
    // outer contour. A counter-clockwise 10 by 10 square with a clockwise 2 by 2 island gives 0.5
    // * (200 - 8) = 96; an outer contour running clockwise counts as negative.
    double sum = 0.0;
    kont2d_for_each_with_islands(contour, [&](const kont2d_contour& k) {
        if (k.segments != nullptr) sum += polygon_area2(k);
        return true;
    });
    return 0.5 * sum;
}

int kont2d_orientation(const kont2d_contour* contour) {
    if (contour == nullptr || contour->count <= 0 || contour->segments == nullptr) return -1;
    const std::int32_t n = contour->count;
    const seg2* s = contour->segments;
    // Coordinates relative to the last start point keep the products small.
    const double ox = s[n - 1].x1, oy = s[n - 1].y1;
    // Trapezoid form of twice the signed area, over start points with the chain closed from last
    // to first. Only its sign is used.
    double sum = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        const seg2& prev = s[i == 0 ? n - 1 : i - 1];
        const double px = prev.x1 - ox, py = prev.y1 - oy, x = s[i].x1 - ox, y = s[i].y1 - oy;
        sum += (px - x) * (py + y);
    }
    return sum > 0 ? 1 : -1;
}

kont2d_contour* kont2d_copy(const kont2d_contour* contour) {
    if (contour == nullptr) return nullptr;
    kont2d_contour* head = copy_one(*contour);
    if (head == nullptr) return nullptr;
    kont2d_contour* last = nullptr;
    for (const kont2d_contour* island = contour->first_island; island != nullptr;
         island = island->next) {
        kont2d_contour* k = copy_one(*island);
        if (k == nullptr) {
            kont2d_free(head);
            return nullptr;
        }
        // The first island hangs on the head through first_island and the later ones on their
        // predecessor through next; back mirrors whichever link was made. Each copy is linked
        // before the next is allocated, so freeing the head after a failure releases all of them.
        if (last == nullptr) {
            head->first_island = k;
            k->back = head;
        } else {
            last->next = k;
            k->back = last;
        }
        last = k;
    }
    return head;
}

// Merges neighbours in place: s[kept] is the last segment kept, and since kept stays below i,
// writing never overtakes reading. Islands are not cleaned, and the last segment is not compared
// with the first, so a collinear seam at the start point remains.
int kont2d_clean(kont2d_contour* contour) {
    if (contour == nullptr || contour->count <= 1 || contour->segments == nullptr) return 1;
    seg2* s = contour->segments;
    std::int32_t kept = 0;
    for (std::int32_t i = 1; i < contour->count; ++i) {
        const seg2 next = s[i];
        seg2& last = s[kept];
        const double gap = pt2_distance(pt2{last.x2, last.y2}, pt2{next.x1, next.y1});
        const double area =
            tri2_area(pt2{last.x1, last.y1}, pt2{next.x1, next.y1}, pt2{next.x2, next.y2});
        // Both tests must hold: the segments meet, and the triangle from the start of the kept one
        // to both ends of the next is almost flat. (0,0)-(5,0) followed by (5,0)-(9,0) becomes
        // (0,0)-(9,0), and the next comparison starts from that longer segment.
        if (gap < kont2d_merge_tol && std::fabs(area) < kont2d_merge_tol) {
            last.x2 = next.x2;
            last.y2 = next.y2;
        } else {
            s[++kept] = next;
        }
    }
    contour->count = kept + 1;
    (void)kont2d_update_bbox(contour);
    return 1;
}

int kont2d_classify_point(const kont2d_contour* contour, pt2 p) {
    if (contour == nullptr) return 0;
    // The index is asked first. A result that is not positive, or has none of the three bits,
    // falls through to the point-in-contour tests below. When several bits are set, outside wins
    // over material and material over island.
    if (contour->index != nullptr) {
        const int k = tri_mesh_classify_point(contour->index, p);
        if (k > 0) {
            if ((k & tri_mesh_class_outside) != 0) return 1;
            if ((k & tri_mesh_class_material) != 0) return 2;
            if ((k & tri_mesh_class_island) != 0) return 4;
        }
    }
    if (pt_in_kont2d(p, contour) == 0) return 1;
    for (const kont2d_contour* island = contour->first_island; island != nullptr;
         island = island->next) {
        if (pt_in_kont2d(p, island) != 0) return 4;
    }
    return 2;
}

int kont2d_locate_point(const kont2d_contour* contour, pt2 p) {
    if (contour == nullptr || contour->count <= 0 || contour->segments == nullptr)
        return kont2d_err_not_located;
    // With an index its answer is final; there is no fallback to the segment walk as in
    // kont2d_classify_point.
    if (contour->index != nullptr) return locate_by_index(contour, p);
    // The outer contour is tested before the islands, so it wins where both touch the point. As -1
    // is a valid answer here, callers must compare with kont2d_err_not_located and not test for a
    // negative value.
    if (on_contour_alone(p, *contour)) return -1;
    int number = 0;
    for (const kont2d_contour* island = contour->first_island; island != nullptr;
         island = island->next, ++number) {
        if (on_contour_alone(p, *island)) return number;
    }
    return kont2d_err_not_located;
}

// Works in two passes: first the segment whose line is nearest among those the point projects
// into, then, if there is none, the nearest vertex. Islands are not considered.
double kont2d_pt_nearest_segment(const kont2d_contour* contour, pt2* p) {
    if (contour == nullptr || contour->count <= 0 || contour->segments == nullptr || p == nullptr)
        return 0.0;
    const seg2* s = contour->segments;
    double best = DBL_MAX;
    std::int32_t index = -1;
    double fraction = 0.0;
    pt2 chosen{};
    for (std::int32_t i = 0; i < contour->count; ++i) {
        double a = 0, b = 0, c = 0;
        if (geocalc_line_equation(s[i], &a, &b, &c) == 0) continue;
        const double d = std::fabs(a * p->x + b * p->y + c);
        if (d >= best) continue;
        const double dx = s[i].x2 - s[i].x1, dy = s[i].y2 - s[i].y1;
        // The fraction comes from the axis along which the segment is longer, which keeps the
        // divisor away from zero. The result is therefore not the perpendicular foot on a slanted
        // segment: for (0,0)-(10,5) and the point (4,4), t is 0.4 and the chosen point (4,2).
        const double t = std::fabs(dx) > std::fabs(dy) ? (p->x - s[i].x1) / dx
                                                         : (p->y - s[i].y1) / dy;
        // The end is excluded, so that a joint counts as fraction 0 of the following segment and
        // gets one parameter.
        if (t >= 0.0 && t < 1.0) {
            index = i;
            fraction = t;
            chosen = pt2{s[i].x1 + t * dx, s[i].y1 + t * dy};
            best = d;
            // The first segment this near ends the search, even if a later one is nearer still.
            if (d < kont2d_near_line_stop) break;
        }
    }
    if (index < 0) {
        fraction = 0.0;
        for (std::int32_t i = 0; i < contour->count; ++i) {
            // From here on best holds squared distances, not the line distances of the first pass.
            const double d = pt2_distance_sq(*p, pt2{s[i].x1, s[i].y1});
            if (index < 0 || d < best) {
                best = d;
                index = i;
                chosen = pt2{s[i].x1, s[i].y1};
            }
        }
        const seg2& last = s[contour->count - 1];
        // On a closed contour the last end equals the first start; the margin keeps the start, so
        // the parameter is 0 and not count.
        if (pt2_distance_sq(*p, pt2{last.x2, last.y2}) < best - kont2d_last_end_margin) {
            index = contour->count;
            chosen = pt2{last.x2, last.y2};
        }
    }
    *p = chosen;
    // Segment 2 at fraction 0.3 gives 2.3; the last end point gives count.
    return index + fraction;
}

// The nearest point over the contour and its islands. When nothing lies within the limit the
// result is 0 and out is left unwritten.
int kont2d_nearest_point(pt2 q, const kont2d_contour* contour, pt2* out) {
    if (contour == nullptr) return 0;
    double best = kont2d_nearest_limit_sq;
    int found = 0;
    kont2d_for_each_with_islands(contour, [&](const kont2d_contour& k) {
        for (std::int32_t i = 0; i < k.count; ++i) {
            const seg2& s = k.segments[i];
            pt2 candidate{};
            // Where the perpendicular has no foot on the segment the nearer end stands in, the
            // start on a tie.
            if (pt_foot_on_segment(q, s, &candidate) != 1) {
                const pt2 a{s.x1, s.y1}, b{s.x2, s.y2};
                candidate = pt2_distance_sq(q, a) <= pt2_distance_sq(q, b) ? a : b;
            }
            const double d = pt2_distance_sq(q, candidate);
            if (d < best) {
                best = d;
                *out = candidate;
                found = 1;
            }
        }
        return true;
    });
    return found;
}

// Writes one line per segment, replacing an existing file. Island segments follow those of the
// outer contour with no separator, and later contours of the set are not written.
int kont2d_dump(const kont2d_contour* contour, const char* path) {
    if (contour == nullptr || contour->segments == nullptr || path == nullptr) return -1;
    std::FILE* f = std::fopen(path, "w");
    if (f == nullptr) return -1;
    kont2d_for_each_with_islands(contour, [&](const kont2d_contour& k) {
        for (std::int32_t i = 0; k.segments != nullptr && i < k.count; ++i) {
            const seg2& s = k.segments[i];
            std::fprintf(f, "%8.6lf %8.6lf %8.6lf %8.6lf\n", s.x1, s.y1, s.x2, s.y2);
        }
        return true;
    });
    std::fclose(f);
    return 1;
}

int kont2d_dump_numbered(const kont2d_contour* contour) {
    // The temporary name lives until the end of the full expression, so the pointer stays valid
    // throughout the call.
    const int result = kont2d_dump(contour, dump_name(g_kont2d_dump_counter).c_str());
    if (result < 0) return result;
    // Reached only after a successful dump, so a failed one leaves its number for the next try.
    ++g_kont2d_dump_counter;
    return 1;
}

bool kont2d_in_range(const kont2d_contour* contour) {
    // Written so that NaN fails the comparison.
    const auto in_range = [](double v) { return std::fabs(v) <= kont2d_coordinate_limit; };
    bool ok = true;
    kont2d_for_each_with_islands(contour, [&ok, &in_range](const kont2d_contour& c) {
        for (std::int32_t i = 0; ok && c.segments != nullptr && i < c.count; ++i) {
            const seg2& s = c.segments[i];
            ok = in_range(s.x1) && in_range(s.y1) && in_range(s.x2) && in_range(s.y2);
        }
        // Returning the flag ends the visit at the first coordinate out of range.
        return ok;
    });
    return ok;
}

bool kont2d_set_in_range(const kont2d_contour* set) {
    for (const kont2d_contour* k = set; k != nullptr; k = k->next) {
        if (!kont2d_in_range(k)) return false;
    }
    return true;
}

// The corners may be any two opposite ones in either order. (4,3) and (0,1) give a contour
// starting at (0,1) and running counter-clockwise through (4,1), (4,3) and (0,3). It has no
// height, and its box comes from the appends.
kont2d_contour* kont2d_rectangle(pt2 a, pt2 b) {
    const double x0 = std::fmin(a.x, b.x), x1 = std::fmax(a.x, b.x);
    const double y0 = std::fmin(a.y, b.y), y1 = std::fmax(a.y, b.y);
    kont2d_contour* k = kont2d_new(nullptr, 4);
    if (k == nullptr) return nullptr;
    (void)kont2d_append(k, seg2{x0, y0, x1, y0});  // room for four was made above
    (void)kont2d_append(k, seg2{x1, y0, x1, y1});
    (void)kont2d_append(k, seg2{x1, y1, x0, y1});
    (void)kont2d_append(k, seg2{x0, y1, x0, y0});
    return k;
}

}  // namespace tarnwick
