// Boundary records: the rectangle, release of chains, island links and copies, the contour
// offset with its two fallbacks, and the contact-mode copies.
#include "models/boundary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "curves/chain2_offset.h"
#include "curves/offset_robust.h"
#include "geom/seg2geom.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

constinit int g_nesting_off = 0;

// Frees only the island copy records of b; the arrays belong to the islands.
void free_island_copies(boundary_rec* b) {
    boundary_rec* c = b->island_copies;
    while (c != nullptr) {
        boundary_rec* next = c->next;
        sys_free(c);
        c = next;
    }
    b->island_copies = nullptr;
}

void free_one(boundary_rec* b) {
    sys_free(b->segments);
    sys_free(b->intervals);
    sys_free(b->cln_points);
    boundary_island_link* l = b->islands;
    while (l != nullptr) {
        boundary_island_link* next = l->next;
        sys_free(l);
        l = next;
    }
    free_island_copies(b);
    sys_free(b);
}

// The offsets can hand back a closed contour with a small gap between its last end and its
// first start (their retries drop short segments, the first one included); a boundary contour
// is closed, so such a gap gets a closing segment. The new count, or 0 when there is no room.
int close_chain(seg2* chain, int n, std::int64_t room) {
    const seg2& first = chain[0];
    const seg2& last = chain[n - 1];
    if (std::fabs(last.x2 - first.x1) < bnd_point_tol && std::fabs(last.y2 - first.y1) < bnd_point_tol) return n;
    if (n >= room) return 0;
    chain[n] = seg2{last.x2, last.y2, first.x1, first.y1};
    return n + 1;
}

bool has_contour(const boundary_rec* b) {
    return b != nullptr && b->segments != nullptr && b->segment_count > 0;
}

// The contour of b offset by its contact offset into a new array of room segments: the
// segment count with *out set, or a contact_* code with *out null. The offset works on a copy,
// because it cleans its input.
int contact_contour(const boundary_rec& b, std::int64_t room, seg2** out) {
    *out = nullptr;
    int side = contour2_orientation(b.segments, b.segment_count);
    if (side == 0) return boundary_contact_degenerate;
    if (b.outer != 0) side = -side;
    // A negative offset goes to the other side by its magnitude: the segment-chain offset
    // takes distances as lengths and gives no usable chain for a negative one.
    if (b.contact_offset < 0) side = -side;
    if (room > INT32_MAX) return boundary_contact_no_memory;
    seg2* result = capacity_alloc<seg2>(static_cast<std::int32_t>(room));
    seg2* work = capacity_alloc<seg2>(b.segment_count);
    if (result == nullptr || work == nullptr) {
        sys_free(result);
        sys_free(work);
        return boundary_contact_no_memory;
    }
    std::memcpy(work, b.segments, sizeof(seg2) * static_cast<std::size_t>(b.segment_count));
    int n = chain2_offset(work, b.segment_count, std::fabs(b.contact_offset), result, side, static_cast<int>(room));
    sys_free(work);
    if (n > 0) n = close_chain(result, n, static_cast<std::int64_t>(room));
    if (n <= 0) {
        sys_free(result);
        return boundary_contact_failed;
    }
    *out = result;
    return n;
}

// A record with b's box, kind, flags and distances, and the contact-mode contour of b.
boundary_rec* contact_copy(const boundary_rec* b) {
    if (!has_contour(b)) return nullptr;
    seg2* segments = nullptr;
    const int n = contact_contour(*b, static_cast<std::int64_t>(boundary_contact_room_factor) * b->segment_count,
                                  &segments);
    if (n <= 0) return nullptr;
    auto* c = static_cast<boundary_rec*>(mem_alloc_zero(sizeof(boundary_rec)));
    if (c == nullptr) {
        sys_free(segments);
        return nullptr;
    }
    c->xmin = b->xmin;
    c->ymin = b->ymin;
    c->xmax = b->xmax;
    c->ymax = b->ymax;
    c->kind = b->kind;
    c->outer = b->outer;
    c->contact_offset = b->contact_offset;
    c->shrink = b->shrink;
    c->z_low = b->z_low;
    c->segment_count = n;
    c->segments = segments;
    return c;
}

}  // namespace

int boundary_contact_contour(const boundary_rec* b, std::int64_t room, seg2** out) {
    if (!has_contour(b)) {
        *out = nullptr;
        return boundary_contact_failed;
    }
    return contact_contour(*b, room, out);
}

boundary_rec* boundary_new_rect(double x0, double x1, double y0, double y1) {
    auto* b = static_cast<boundary_rec*>(mem_alloc_zero(sizeof(boundary_rec)));
    if (b == nullptr) return nullptr;
    b->segments = capacity_alloc<seg2>(4);
    if (b->segments == nullptr) {
        sys_free(b);
        return nullptr;
    }
    b->segments[0] = seg2{x0, y0, x1, y0};
    b->segments[1] = seg2{x1, y0, x1, y1};
    b->segments[2] = seg2{x1, y1, x0, y1};
    b->segments[3] = seg2{x0, y1, x0, y0};
    b->segment_count = 4;
    b->xmin = x0;
    b->ymin = y0;
    b->xmax = x1;
    b->ymax = y1;
    b->kind = boundary_kind_rect;
    b->outer = 1;
    return b;
}

void boundary_free(boundary_rec* b) {
    while (b != nullptr) {
        boundary_rec* next = b->next;
        free_one(b);
        b = next;
    }
}

void boundary_nesting_off_set(int flag) { g_nesting_off = flag; }
int boundary_nesting_off() { return g_nesting_off; }

int boundary_island_add(boundary_rec* outer, boundary_rec* island) {
    if (outer == nullptr || island == nullptr) return 0;
    auto* link = static_cast<boundary_island_link*>(mem_alloc_zero(sizeof(boundary_island_link)));
    if (link == nullptr) return 0;
    link->island = island;
    boundary_island_link** at = &outer->islands;
    while (*at != nullptr) at = &(*at)->next;
    *at = link;
    return 1;
}

int boundary_islands_copy(boundary_rec* b) {
    if (b == nullptr) return 0;
    // A second call would otherwise lose the copies of the first.
    free_island_copies(b);
    boundary_rec** at = &b->island_copies;
    for (const boundary_island_link* l = b->islands; l != nullptr; l = l->next) {
        if (l->island == nullptr) continue;
        auto* c = static_cast<boundary_rec*>(mem_alloc_zero(sizeof(boundary_rec)));
        if (c == nullptr) {
            free_island_copies(b);
            return 0;
        }
        *c = *l->island;
        c->next = nullptr;
        *at = c;
        at = &c->next;
    }
    return 1;
}

int boundary_offset(boundary_rec* b, double d) {
    if (!has_contour(b) || !std::isfinite(d)) return -1;
    const int o = contour2_orientation(b->segments, b->segment_count);
    if (o == 0) return -1;
    const int side = d > 0 ? -o : o;
    const int n = b->segment_count;
    // The robust offset writes up to 4 n segments; the plain one needs 2 n + 1.
    const std::int64_t room = std::max<std::int64_t>(static_cast<std::int64_t>(boundary_offset_room_factor) * n,
                                                     boundary_offset_room_min);
    if (room > INT32_MAX) return -1;
    seg2* result = capacity_alloc<seg2>(static_cast<std::int32_t>(room));
    std::vector<seg2> work;
    try {
        // chain2_offset cleans its input on retries; the record stays as it is until the end.
        work.assign(b->segments, b->segments + n);
    } catch (...) {
        sys_free(result);
        return -1;
    }
    if (result == nullptr) return -1;
    const double dist = std::fabs(d);
    int count = chain2_offset(work.data(), n, dist, result, side, static_cast<int>(room));
    if (count <= 0 && !earlier_release()) {  // the earlier release makes the first attempt only
        count = contour_offset_robust(b->segments, n, dist, result, side);
        if (count <= 0)
            count = contour_offset_robust(b->segments, n, std::fabs(boundary_offset_retry_fraction * d), result, side);
    }
    if (count > 0) count = close_chain(result, count, room);
    if (count <= 0) {
        sys_free(result);
        return -1;
    }
    sys_free(b->segments);
    b->segments = result;
    b->segment_count = count;
    if (d > 0) {
        b->xmin -= d;
        b->ymin -= d;
        b->xmax += d;
        b->ymax += d;
    }
    return 1;
}

boundary_rec* boundary_copy_offset(const boundary_rec* b) { return contact_copy(b); }

boundary_rec* boundary_copy_offset_all(const boundary_rec* b) {
    boundary_rec* c = contact_copy(b);
    if (c == nullptr) return nullptr;
    boundary_rec** tail = &c->next;
    for (const boundary_island_link* l = b->islands; l != nullptr; l = l->next) {
        boundary_rec* island = contact_copy(l->island);
        if (island != nullptr) {
            *tail = island;
            tail = &island->next;
        }
        if (island == nullptr || boundary_island_add(c, island) == 0) {
            boundary_free(c);
            return nullptr;
        }
    }
    return c;
}

}  // namespace tarnwick
