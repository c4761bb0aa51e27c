// Chains of a 3D offset result, the nearest chain, and the grid and segment helpers of the trace.
#include "curves/open_chain.h"

#include <cmath>

#include "cycle/base/mem.h"
#include "curves/pkont3d.h"
#include "cycle/base/capacity.h"
#include "geom/grid.h"
#include "geom/seg2geom.h"
#include "geom/seg3geom.h"

namespace tarnwick {
namespace {

// Used by chainset_from_contours for chains made before any tagged segment has supplied a
// reference point.
int g_default_side = 1;
int g_chains_option = 0;

// Open chains grow to capacity x 2 + 10.
std::int32_t chain_grow(std::int32_t capacity) {
    // Computed in 64 bits so that the overflow shows as -1 instead of wrapping. The added 10 lets
    // a capacity of 0 grow: 0 gives 10, 10 gives 30.
    const std::int64_t grown = static_cast<std::int64_t>(capacity) * 2 + 10;
    return grown > INT32_MAX ? -1 : static_cast<std::int32_t>(grown);
}

// Looks at XY only, although chain_fill_from joins segments by their 3D gap.
bool chain_closed(const chain& c) {
    if (c.count <= 0) return false;
    const seg2& a = c.segments[0];
    const seg2& b = c.segments[c.count - 1];
    return std::hypot(a.x1 - b.x2, a.y1 - b.y2) < chain_point_tol;
}

vec3 lerp(const vec3& a, const vec3& b, double m) {
    // The weight m is not clamped: 0 gives a, 1 gives b.
    return vec3{(1 - m) * a.x + m * b.x, (1 - m) * a.y + m * b.y, (1 - m) * a.z + m * b.z};
}

// Cuts the closed chain open at the point n on segment k, whose attribute there is att.
void cut_open(chain& c, int k, pt2 n, const vec3& att) {
    // Segment k is split in two, hence one more entry. With four segments and k = 1 the new order
    // is n to the end of 1, then 2, 3, 0, and the start of 1 to n.
    const std::int32_t total = c.count + 1;
    seg2* segs = capacity_alloc<seg2>(total);
    vec3* atts = capacity_alloc<vec3>(total);
    if (segs == nullptr || atts == nullptr) {
        // Without memory the chain stays as it was.
        sys_free(segs);
        sys_free(atts);
        return;
    }
    int j = 0;
    segs[j] = seg2{n.x, n.y, c.segments[k].x2, c.segments[k].y2};
    // Only the new first piece gets the interpolated attribute; the piece that ends at n keeps the
    // one of segment k.
    atts[j++] = att;
    for (int i = k + 1; i < c.count; ++i) {
        segs[j] = c.segments[i];
        atts[j++] = c.attributes[i];
    }
    for (int i = 0; i <= k; ++i) {
        segs[j] = c.segments[i];
        atts[j++] = c.attributes[i];
    }
    // The last entry copied is segment k itself, so moving its end to n closes the circuit at the
    // cut.
    segs[j - 1].x2 = n.x;
    segs[j - 1].y2 = n.y;
    // When n coincides with an end of segment k, one of the two pieces has no length and is
    // removed here together with its attribute.
    const int kept = segments_drop_zero_length(segs, j, atts);
    // The old arrays are released only once the new ones are complete, since everything above
    // still reads them.
    sys_free(c.segments);
    sys_free(c.attributes);
    c.segments = segs;
    c.attributes = atts;
    c.count = kept;
    // Capacity is set to the kept count, which may be below the allocated size, so a later
    // chain_append grows the arrays first.
    c.capacity = kept;
}

}  // namespace

chainset* chainset_new(double value, std::int32_t chain_capacity, std::int32_t segment_capacity) {
    // Only the chain capacity is checked here; a segment capacity of 0 or less is refused later by
    // chainset_from_contours.
    if (chain_capacity <= 0) return nullptr;
    auto* set = static_cast<chainset*>(mem_alloc_zero(sizeof(chainset)));
    if (set == nullptr) return nullptr;
    set->chains = capacity_alloc<chain>(chain_capacity);
    if (set->chains == nullptr) {
        sys_free(set);
        return nullptr;
    }
    set->chain_capacity = chain_capacity;
    set->segment_capacity = segment_capacity;
    set->value = value;
    return set;
}

void chainset_free(chainset* set) {
    if (set == nullptr) return;
    // Only the first count chains are visited, because entries beyond them have not been set up.
    for (int i = 0; i < set->count; ++i) {
        sys_free(set->chains[i].attributes);
        sys_free(set->chains[i].segments);
    }
    sys_free(set->chains);
    sys_free(set);
}

int chain_append(chain* c, const seg2& s, const vec3& attribute) {
    if (c == nullptr || c->segments == nullptr || c->attributes == nullptr) return -1;
    if (c->count >= c->capacity) {
        const std::int32_t grown = chain_grow(c->capacity);
        // Both arrays must grow before the capacity changes. If the second one fails, the old
        // capacity still holds for both.
        if (grown < 0 || !capacity_realloc(&c->attributes, grown) || !capacity_realloc(&c->segments, grown))
            return -1;
        c->capacity = grown;
    }
    c->attributes[c->count] = attribute;
    c->segments[c->count] = s;
    ++c->count;
    return 1;
}

int chain_fill_from(chain* c, const pkont3d* pk, int start) {
    if (c == nullptr || pk == nullptr) return -1;
    // Starts the chain afresh but keeps its arrays and capacity.
    c->count = 0;
    for (int i = start < 0 ? 0 : start; i < pk->count; ++i) {
        const seg3& s = pk->segments[i];
        if (i > start) {
            const seg3& p = pk->segments[i - 1];
            const double gap = std::sqrt((p.x2 - s.x1) * (p.x2 - s.x1) + (p.y2 - s.y1) * (p.y2 - s.y1) +
                                         (p.z2 - s.z1) * (p.z2 - s.z1));
            // A 3D gap starts a new chain, so a jump in z alone splits curves that touch in XY.
            // With a gap before segment 3 of 5, start 0 returns 3 and start 3 returns 0. Index 0
            // can mean the end because a following chain cannot begin there.
            if (gap >= chain_point_tol) return i;
        }
        const vec3 att = pk->second_tags[i] == 0 ? vec3{0, 0, 0} : pk->vectors[i];
        if (chain_append(c, seg2{s.x1, s.y1, s.x2, s.y2}, att) != 1) return -1;
    }
    return 0;
}

int chainset_from_contours(chainset* set, const pkont3d* pk) {
    if (set == nullptr || pk == nullptr) return -1;
    int position = 0;
    bool have_reference = false;
    pt2 reference{};
    for (;;) {
        // Looks for the first tagged segment from the current position on. When none is left, the
        // reference of an earlier round stays in force.
        for (int i = position; i < pk->count; ++i) {
            if (pk->second_tags[i] != 0) {
                reference = pt2{pk->vectors[i].x, pk->vectors[i].y};
                have_reference = true;
                break;
            }
        }
        if (set->count >= set->chain_capacity) return chainset_full;
        if (set->segment_capacity <= 0) return -1;
        chain& c = set->chains[set->count];
        c = chain{};
        c.capacity = set->segment_capacity;
        c.active = 1;
        c.attributes = capacity_alloc<vec3>(c.capacity);
        c.segments = capacity_alloc<seg2>(c.capacity);
        // Counted before the allocations are checked, so that chainset_free also releases a chain
        // that got only one of its arrays.
        ++set->count;
        if (c.attributes == nullptr || c.segments == nullptr) return -1;
        const int next = chain_fill_from(&c, pk, position);
        if (next < 0) return -1;
        if (!have_reference) {
            c.side = g_default_side;
        } else if (c.count > 0) {
            const seg2& f = c.segments[0];
            // The cross product is positive when the reference lies left of the first segment,
            // giving side -1; right of it or on its line gives 1. For a segment from (0,0) to
            // (1,0) and reference (0,1) it is 1, so the side is -1.
            const double cross = (f.x2 - f.x1) * (reference.y - f.y1) - (f.y2 - f.y1) * (reference.x - f.x1);
            c.side = cross > 0 ? -1 : 1;
        }
        // An empty contour still leaves one chain without segments in the set and returns 1;
        // chainset_nearest_chain later marks it inactive.
        if (c.count == 0 || next == 0) return 1;
        position = next;
    }
}

int chainset_nearest_chain(chainset* set, pt2 p) {
    if (set == nullptr) return -1;
    int best = -1;
    double best_dist = 0;
    int best_k = 0;
    pt2 best_n{};
    for (int i = 0; i < set->count; ++i) {
        chain& c = set->chains[i];
        if (c.active == 0) continue;
        if (c.count <= 0) {
            c.active = 0;
            continue;
        }
        double d = 0;
        int k = 0;
        pt2 n{};
        // A closed chain can be entered anywhere, so its nearest point counts. An open chain can
        // only be entered at its start, so only that point is measured.
        if (chain_closed(c)) {
            d = segs2_nearest_point(&p, c.segments, c.count, &k, &n);
        } else {
            n = pt2{c.segments[0].x1, c.segments[0].y1};
            d = std::hypot(p.x - n.x, p.y - n.y);
        }
        // A later chain must be nearer by more than the tolerance to win, so near ties go to the
        // lower index regardless of rounding.
        if (best < 0 || d < best_dist - chain_point_tol) {
            best = i;
            best_dist = d;
            best_k = k;
            best_n = n;
        }
    }
    if (best < 0) return -1;
    chain& c = set->chains[best];
    const seg2& s = c.segments[best_k];
    const double len = std::hypot(s.x2 - s.x1, s.y2 - s.y1);
    // The fraction of the segment before the nearest point, for blending attributes; a segment too
    // short to divide by uses 0.
    const double m = len < chain_point_tol ? 0.0 : std::hypot(best_n.x - s.x1, best_n.y - s.y1) / len;
    // After the last segment the attributes wrap round to the first, as the chain is a closed
    // circuit when the blended value is used.
    const vec3& next = best_k + 1 < c.count ? c.attributes[best_k + 1] : c.attributes[0];
    const vec3 att = lerp(c.attributes[best_k], next, m);
    // Marked before the cut, so the chain is handed out once even if cut_open runs out of memory
    // and leaves it uncut.
    c.active = 0;
    if (chain_closed(c)) cut_open(c, best_k, best_n, att);
    return best;
}

int segments_drop_zero_length(seg2* segments, int n, vec3* attributes) {
    int j = 0;
    for (int i = 0; i < n; ++i) {
        const seg2& s = segments[i];
        if (std::fabs(s.x1 - s.x2) < chain_point_tol && std::fabs(s.y1 - s.y2) < chain_point_tol) continue;
        // Compacts in place: j never passes i, so no unread segment is overwritten and the order
        // is kept. The attributes may be null.
        segments[j] = segments[i];
        if (attributes != nullptr) attributes[j] = attributes[i];
        ++j;
    }
    return j;
}

double segments_nearest(const seg3* segments, int n, pt2 p, int* index) {
    if (segments == nullptr || n <= 0) return 0.0;
    double best = 0;
    for (int i = 0; i < n; ++i) {
        const vec3 a{segments[i].x1, segments[i].y1, segments[i].z1};
        const vec3 b{segments[i].x2, segments[i].y2, segments[i].z2};
        vec3 near{};
        const double d = seg3_point_dist_xy(&a, &b, &p, &near);
        // The strict comparison keeps the first of equally near segments. The index is written
        // only when n is positive, so callers set their own start value.
        if (i == 0 || d < best) {
            best = d;
            *index = i;
        }
    }
    return best;
}

int pkont3d_near_segment_test(const pkont3d* pk, int from, int to, const seg3& s, double limit) {
    if (pk == nullptr || from < 0 || to > pk->count || from >= to) return 0;
    int k = 0;
    const double d = segments_nearest(pk->segments + from, to - from, pt2{s.x2, s.y2}, &k);
    if (d > limit) return 0;
    // The index found is relative to from and must be shifted back to address the whole contour.
    const seg3& t = pk->segments[from + k];
    const double dot = (t.x2 - t.x1) * (s.x2 - s.x1) + (t.y2 - t.y1) * (s.y2 - s.y1);
    // The absolute value accepts opposite directions as well. The vectors are not normalised, so
    // the dot product scales with both segment lengths.
    return std::fabs(dot) > chain_perpendicular_dot ? 1 : 0;
}

void chainset_default_side_set(int side) { g_default_side = side; }
int chainset_default_side() { return g_default_side; }
void chains_option_set(int value) { g_chains_option = value; }

int seggrid_fill(bucket_grid* grid, const seggrid_header* header, const seggrid_box* boxes, double margin) {
    if (grid == nullptr || header == nullptr || boxes == nullptr) return -1;
    grid->x0 = header->xmin;
    grid->y0 = header->ymin;
    grid->x1 = header->xmax;
    grid->y1 = header->ymax;
    // Rows and columns must be set before the call, as they divide the extent. An x range of 0 to
    // 10 over 5 columns gives cells 2 wide; the least extent keeps the size above zero when all
    // items lie on one line.
    grid->cell_height = std::fmax(header->ymax - header->ymin, seggrid_min_extent) / grid->rows;
    grid->cell_width = std::fmax(header->xmax - header->xmin, seggrid_min_extent) / grid->columns;
    for (std::int32_t i = 0; i < header->count; ++i) {
        const seggrid_box& b = boxes[i];
        // The origin and cell sizes assigned above must be in place before these lookups. An item
        // is entered in every cell of the resulting range, so a search may meet it more than once.
        const std::int32_t r0 = grid_cell_index(b.ymin - margin, grid->y0, grid->cell_height, grid->rows);
        const std::int32_t r1 = grid_cell_index(b.ymax + margin, grid->y0, grid->cell_height, grid->rows);
        const std::int32_t c0 = grid_cell_index(b.xmin - margin, grid->x0, grid->cell_width, grid->columns);
        const std::int32_t c1 = grid_cell_index(b.xmax + margin, grid->x0, grid->cell_width, grid->columns);
        for (std::int32_t r = r0; r <= r1; ++r) {
            for (std::int32_t c = c0; c <= c1; ++c) {
                // The entry stored is the position in boxes, not the index field of the record. A
                // failure here leaves the cells filled so far as they are.
                if (bucket_grid_append(grid, r, c, i) != 1) return -1;
            }
        }
    }
    for (std::int32_t r = 0; r < grid->rows; ++r) {
        for (std::int32_t c = 0; c < grid->columns; ++c) {
            bucket_cell& cell = grid->cells[r][c];
            // When shrinking fails the old array stays.
            if (cell.count > 0) (void)capacity_realloc(&cell.items, cell.count);
            // Lowered even if the array could not shrink: the recorded capacity is then smaller
            // than the real one, which is harmless to later appends.
            cell.capacity = cell.count;
        }
    }
    return 1;
}

}  // namespace tarnwick
