// Steep and flat pieces of pencil curves.
#include "rest/steep_flat.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "cycle/base/cfg_block.h"
#include "rest/bicontact.h"
#include "rest/rest_vec.h"

namespace tarnwick {
namespace {

// A piece of points first..last of the source (capacity the source's count), parameters
// numbered from 0; null without memory.
bicontact_curve* make_piece(const bicontact_curve* c, std::int32_t first, std::int32_t last) {
    bicontact_curve* p = bicontact_curve_new(std::max<std::int32_t>(c->count, 1), 1);
    if (p == nullptr) return nullptr;
    for (std::int32_t i = first; i <= last; ++i) {
        const std::int32_t k = i - first;
        p->points[k] = c->points[i];
        p->arc[k] = static_cast<double>(k);
        p->flags[k] = c->flags[i];
    }
    p->count = last - first + 1;
    return p;
}

// The neighbouring points just outside first..last count too, so the range spans the segments that
// join the run to the rest of the curve. With centres from 10 to 30, a contact distance of 5 and
// frradius 5, the bottom becomes 10 - 5 - 10 = -5. The top is then capped at oberfl and the bottom
// held at tief or above.
void steep_piece_z_range(bicontact_curve* piece, const bicontact_curve* c, std::int32_t first, std::int32_t last) {
    const cfg_block_record& b = g_cfg_block;
    double top = -1e300, bottom = 1e300;
    auto take = [&](double z) {
        top = std::max(top, z);
        bottom = std::min(bottom, z);
    };
    for (std::int32_t i = first; i <= last; ++i) take(c->points[i].centre.z);
    if (last + 1 < c->count) take(c->points[last + 1].centre.z);
    if (first > 0) take(c->points[first - 1].centre.z);
    bottom -= rv_dist(piece->points[0].centre, piece->points[0].first);
    bottom -= 2.0 * b.frradius;
    piece->aux_a = std::min(top, b.oberfl);
    piece->aux_b = std::max(bottom, b.tief);
}

void push_front(bicontact_curve** list, bicontact_curve* c) {
    c->next = *list;
    *list = c;
}

// The shared split: flagging, pieces, steep pieces to the steep result and long enough flat
// pieces to the flat result. false when a split failed.
bool split_one(bicontact_curve* c, double x, bicontact_curve** flat, bicontact_curve** steep) {
    bicontact_list_owner pieces{curve_split_by_flag(c, 1)};
    if (!pieces) return false;
    // A curve that gave a single piece keeps it however short it is; the length test drops only
    // flat pieces cut from a longer curve.
    const bool only = pieces->next == nullptr;
    for (bicontact_curve* p = pieces.get(); p != nullptr; p = p->next) {
        if (p->count == 0) continue;
        bicontact_curve* copy = nullptr;
        // The first flag speaks for the whole piece, since curve_split_by_flag gives each piece
        // one flag throughout.
        if (p->flags[0] == curve_flag_steep) {
            copy = bicontact_curve_copy(*steep, p);
            if (copy == nullptr) return false;
            *steep = copy;
        } else if (p->count > 1 && (only || curve_shorter_than(p, x) == 0)) {
            // make_piece only numbered the points in arc, so the running lengths are set before
            // the flat piece is copied.
            bicontact_curve_lengths(p);
            copy = bicontact_curve_copy(*flat, p);
            if (copy == nullptr) return false;
            *flat = copy;
        }
    }
    return true;
}

}  // namespace

// The rise over the 3D length of a segment is the sine of its slope, so it is compared with the
// sine of zangle. At 30 degrees the limit is 0.5: a rise of 3 over a length of 5 (0.6) is steep, a
// rise of 2 (0.4) is flat.
void curve_flag_by_slope(bicontact_curve* curve) {
    if (curve->flags == nullptr) return;
    const double a = std::fabs(std::sin(g_cfg_block.zangle * 3.141592653589793 / 180.0));
    // All flags are reset first because the next loop only raises them: a point between a steep
    // and a flat segment must stay steep.
    for (std::int32_t i = 0; i < curve->count; ++i) curve->flags[i] = curve_flag_flat;
    for (std::int32_t j = 1; j < curve->count; ++j) {
        const vec3 p = curve->points[j - 1].centre, q = curve->points[j].centre;
        const double c = rv_dist(p, q);
        // The length test comes first, so coincident points neither divide by zero nor count as
        // steep.
        if (c >= steep_flat_tol && std::fabs(q.z - p.z) / c > a) {
            curve->flags[j - 1] = curve_flag_steep;
            curve->flags[j] = curve_flag_steep;
        }
    }
}

void curve_flag_climbing_runs(bicontact_curve* curve, double h) {
    curve_flag_by_slope(curve);
    if (g_cfg_block.pencil_sequence != 1 || curve->flags == nullptr) return;
    std::int32_t i = 0;
    while (i < curve->count) {
        if (curve->flags[i] != curve_flag_steep) {
            ++i;
            continue;
        }
        std::int32_t j = i;
        while (j + 1 < curve->count && curve->flags[j + 1] == curve_flag_steep) ++j;
        std::int32_t hi = i, lo = i;
        for (std::int32_t k = i; k <= j; ++k) {
            if (curve->points[k].centre.z > curve->points[hi].centre.z) hi = k;
            if (curve->points[k].centre.z < curve->points[lo].centre.z) lo = k;
        }
        const double rise = curve->points[hi].centre.z - curve->points[lo].centre.z;
        // Indices stand for curve order here: heights 0, 4, 9 with h 5 have lo before hi and stay
        // steep, while 9, 4, 0 have the same rise but descend and turn flat.
        if (i == j || rise < h || hi < lo) {
            for (std::int32_t k = i; k <= j; ++k) curve->flags[k] = curve_flag_flat;
        }
        i = j + 1;
    }
}

bicontact_curve* curve_split_by_flag(const bicontact_curve* curve, int overlap) {
    if (curve == nullptr || curve->flags == nullptr || curve->count == 0) return nullptr;
    bicontact_curve* list = nullptr;
    std::int32_t start = 0;
    while (start < curve->count) {
        std::int32_t end = start;
        while (end + 1 < curve->count && curve->flags[end + 1] == curve->flags[start]) ++end;
        const bool steep = curve->flags[start] == curve_flag_steep;
        std::int32_t first = start, last = end;
        // Flags 1 1 2 2 1 give the pieces 0..2, 2..3 and 3..4. Without the overlap the segments
        // 1-2 and 3-4 would belong to no piece, and the last one would be a lone point.
        if (!steep && overlap != 0) {
            if (first > 0) --first;
            if (last + 1 < curve->count) ++last;
        }
        bicontact_curve* p = make_piece(curve, first, last);
        if (p == nullptr) {
            bicontact_curve_free_list(list);
            return nullptr;
        }
        if (steep) {
            steep_piece_z_range(p, curve, start, end);
        } else {
            // The borrowed end points still carry the steep flag; left so, piece 3..4 of the
            // example would start with 2 and split_one would put it on the steep list.
            for (std::int32_t k = 0; k < p->count; ++k) p->flags[k] = curve_flag_flat;
        }
        push_front(&list, p);
        // The next run starts after the run itself, not after the borrowed point, which is still
        // the first point of its own steep piece.
        start = end + 1;
    }
    return list;
}

// A length of exactly x is not shorter; a curve of one point or none has length 0.
int curve_shorter_than(const bicontact_curve* curve, double x) {
    double s = 0.0;
    for (std::int32_t i = 1; i < curve->count; ++i) s += rv_dist(curve->points[i - 1].centre, curve->points[i].centre);
    return s < x ? 1 : 0;
}

int curves_split_steep_flat(bicontact_curve** main_list, bicontact_curve** steep, double x) {
    bicontact_list_owner flat_out, steep_out;
    bicontact_curve* f = nullptr;
    bicontact_curve* s = nullptr;
    for (bicontact_curve* c = *main_list; c != nullptr; c = c->next) {
        curve_flag_climbing_runs(c, x);
        // curve_split_by_flag returns null for an empty curve, which split_one would report as a
        // failure.
        if (c->count == 0) continue;
        const bool ok = split_one(c, x, &f, &s);
        // The owners hold the partial lists just for the failure return; after a success they let
        // go, and f and s carry the lists into the next round.
        flat_out.reset(f);
        steep_out.reset(s);
        if (!ok) return steep_split_failed;  // the inputs stay; the partial results are freed
        (void)flat_out.release();
        (void)steep_out.release();
    }
    bicontact_curve_free_list(*main_list);
    // The former steep list is replaced, not extended. Both inputs are freed only now, when every
    // curve has been split; until then only their flags have been rewritten.
    bicontact_curve_free_list(*steep);
    *main_list = f;
    *steep = s;
    return 1;
}

int curves_split_steep_flat_z(bicontact_curve** main_list, bicontact_curve** steep, double x) {
    bicontact_curve* f = nullptr;
    bicontact_curve* s = nullptr;
    for (bicontact_curve* c = *main_list; c != nullptr; c = c->next) {
        curve_flag_by_slope(c);
        if (c->count == 0) continue;
        // The ends are extended before the split because the split goes by the flags alone.
        if (g_cfg_block.zstrategy == 2) curve_extend_steep_ends(c);
        if (!split_one(c, x, &f, &s)) {
            // Losing the curve would lose machining silently: the lists stay as they were.
            bicontact_curve_free_list(f);
            bicontact_curve_free_list(s);
            return steep_split_failed;
        }
    }
    bicontact_curve_free_list(*main_list);
    bicontact_curve_free_list(*steep);
    bicontact_list_align_contacts(s);
    *main_list = f;
    *steep = s;
    return 1;
}

// At most one end is extended: it must lie above its neighbour and above the other end, so ends of
// equal height change nothing.
void curve_extend_steep_ends(bicontact_curve* c) {
    const std::int32_t n = c->count;
    if (n < 2 || c->flags == nullptr) return;
    double f = g_cfg_block.maxtop_factor * g_cfg_block.frradius;
    if (std::fabs(f) < steep_flat_tol) {
        const bicontact_point& p = c->points[0];
        // With no usable factor the reach follows the nearer contact of the first point: distances
        // 5 and 6 give about 1.885 * 5 = 9.42.
        f = steep_end_default_factor * std::min(rv_dist(p.centre, p.first), rv_dist(p.centre, p.second));
    }
    bool mixed = false;
    for (std::int32_t i = 1; i < n; ++i) mixed = mixed || c->flags[i] != c->flags[0];
    if (!mixed) return;
    bicontact_curve_lengths(c);
    const double z0 = c->points[0].centre.z, zl = c->points[n - 1].centre.z;
    if (z0 > c->points[1].centre.z && z0 > zl) {
        std::int32_t j = 0;
        while (j < n && c->flags[j] != curve_flag_steep) ++j;
        if (j == n) return;
        // With arc 0, 2, 4, 6, flags 1 1 2 2 and a reach of 5, the steep run starts 4 from the
        // end, so points 0 and 1 turn steep; a reach of 3 leaves them flat.
        if (c->arc[j] - c->arc[0] <= f) {
            for (std::int32_t k = 0; k <= j; ++k) c->flags[k] = curve_flag_steep;
        }
    }
    if (zl > c->points[n - 2].centre.z && zl > z0) {
        std::int32_t p = n - 1;
        while (p >= 0 && c->flags[p] != curve_flag_steep) --p;
        if (p < 0) return;
        if (c->arc[n - 1] - c->arc[p] <= f) {
            for (std::int32_t k = p; k < n; ++k) c->flags[k] = curve_flag_steep;
        }
    }
}

int curve_order_by_height(bicontact_curve* c, int direction) {
    const std::int32_t n = c->count;
    if (n == 0) return 0;
    // A curve that climbs steadily is already in order after this reversal, and the sort then
    // swaps nothing.
    if (c->points[0].centre.z < c->points[n - 1].centre.z) bicontact_curve_reverse(c);
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t j = i + 1; j < n; ++j) {
            if (c->points[j].centre.z > c->points[i].centre.z) {
                std::swap(c->points[i], c->points[j]);
                // Flags travel with their points; arc does not, as it is renumbered below.
                if (c->flags != nullptr) std::swap(c->flags[i], c->flags[j]);
            }
        }
    }
    for (std::int32_t i = 0; i < n; ++i) c->arc[i] = static_cast<double>(i + 1);
    if (direction < 0) {
        bicontact_curve_reverse(c);
        // Numbered again so that arc counts up from 1 in the final order.
        for (std::int32_t i = 0; i < n; ++i) c->arc[i] = static_cast<double>(i + 1);
    }
    std::int32_t up = 0, down = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        vec3 a{};
        // A point whose axis cannot be found counts as down.
        if (bicontact_axis(&c->points[i], &a) > 0 && a.z > 0.0) ++up;
        else ++down;
    }
    // The contacts are swapped at all points or at none, by majority, so their sides stay
    // consistent along the curve; a tie leaves them alone.
    if (up < down) {
        for (std::int32_t i = 0; i < n; ++i) contact_swap(&c->points[i]);
    }
    return 0;
}

}  // namespace tarnwick
