// The short candidate lists of a family of the ball's directional scans (see scan_cands.h).
//
// What a scan needs. The scan tests an item when its box overlaps the scan's rectangle (strict)
// and the box widened by w (the filter's widening) meets the line L(t) = S + t.D. Take such a
// t. For an item at most W wide across, overlapping the rectangle puts its box within W of the
// rectangle along x and y, so L(t) lies within w + W of the rectangle along x and y: t lies in
// the interval [t0, t1] those two slabs cut from the line (an axis along which D hardly moves
// is left out, which only widens it). Along z the box meets [L_z(t) - w, L_z(t) + w], which lies
// in the band L_z([t0, t1]) widened by w: every such item meets the box "rectangle x band".
// The box holds a point Y within w of L(t) along each axis, so for a unit N,
// |N.Y - c| <= |N.S - c| + |t| |N.D| + w (|N_x| + |N_y| + |N_z|): when the scan's start point and
// its line over [t0, t1] stay within `room` of the plane N.X = c, the item meets the plane
// widened by room + w |N|_1. A list whose box holds the scan's box, and which keeps every item
// that meets its box and that widened plane, and every wider item over its box across, holds
// every item the scan tests.
#include "contact/scan_cands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "contact/tool_contact.h"
#include "geom/model.h"

namespace tarnwick {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

struct scan_need {
    double lo[3], hi[3];
    double t0, t1;  // the part of the line where it can meet an item
    double t_max;   // the largest |t| there
};

// The box a scan needs (rectangle across, band in height) and its reach along the line, or
// false when the band is unbounded or a number is off.
bool need_of(const ball_box_filter& f, const scan_cands_query& q, double width, double slack, scan_need* out) {
    const double m = f.widen + width + slack;
    const double rlo[2] = {q.lo_x, q.lo_y}, rhi[2] = {q.hi_x, q.hi_y};
    double t0 = -inf, t1 = inf;
    for (int a = 0; a < 2; ++a) {
        if (!(std::fabs(f.d[a]) >= scan_cands_axis_min)) continue;
        double u = (rlo[a] - m - f.s[a]) / f.d[a], v = (rhi[a] + m - f.s[a]) / f.d[a];
        if (u > v) std::swap(u, v);
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
    }
    if (!(t0 <= t1) || !std::isfinite(t0) || !std::isfinite(t1)) return false;
    double z0 = f.s[2], z1 = f.s[2];
    if (f.d[2] != 0.0) {
        z0 = f.s[2] + t0 * f.d[2];
        z1 = f.s[2] + t1 * f.d[2];
        if (z0 > z1) std::swap(z0, z1);
    }
    const double band = f.widen + slack + scan_cands_slack_rel * (std::fabs(z0) + std::fabs(z1));
    *out = scan_need{{q.lo_x, q.lo_y, z0 - band}, {q.hi_x, q.hi_y, z1 + band}, t0, t1, std::max(-t0, t1)};
    for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(out->lo[a]) || !std::isfinite(out->hi[a])) return false;
    }
    return std::isfinite(out->t_max);
}

double slack_of(const ball_box_filter& f, double reach, double width) {
    const double coords = std::fabs(f.s[0]) + std::fabs(f.s[1]) + std::fabs(f.s[2]);
    return scan_cands_slack_rel * (1.0 + coords + std::fabs(reach) + f.widen + width);
}

// How far the scan strays from the set's plane where it can meet an item.
double plane_stray(const scan_cands_set& set, const ball_box_filter& f, double t_max) {
    const double off = set.n[0] * f.s[0] + set.n[1] * f.s[1] + set.n[2] * f.s[2] - set.c;
    const double along = set.n[0] * f.d[0] + set.n[1] * f.d[1] + set.n[2] * f.d[2];
    return std::fabs(off) + t_max * std::fabs(along);
}

bool fits(const scan_cands_set& set, const ball_box_filter& f, const scan_need& need) {
    for (int a = 0; a < 3; ++a) {
        if (!(set.box_lo[a] <= need.lo[a] && need.hi[a] <= set.box_hi[a])) return false;
    }
    if (!(f.widen <= set.widen_max)) return false;
    return !set.plane || plane_stray(set, f, need.t_max) <= set.plane_room;
}

constinit std::array<scan_cands_set, scan_cands_slots> g_sets{};
constinit std::uint64_t g_tick = 0;

// The widest item across over each tail of a cell's list, at chunks of positions: what tells a
// list's making that the rest of the cell holds nothing wide. Made from the list and its boxes
// alone, from the list's end back as far as asked, and kept for the cells the families come
// back to.
struct tail_widths {
    cell_bins_key key{};
    const std::int32_t* items = nullptr;
    std::int32_t count = 0, tri_count = 0;
    const vec3* lower = nullptr;
    const vec3* upper = nullptr;
    std::uint64_t used = 0;
    // from[c]: the largest width (x or y) of the items at positions c * scan_cands_tail_chunk
    // on (infinite for a width that is no number, minus infinity past the last item); made for
    // the chunks from position `made` on.
    std::vector<double> from;
    std::int32_t made = 0;
    // The largest width of the items from the chunk holding position k to the end.
    [[nodiscard]] double beyond(std::int32_t k) {
        if (k >= count) return -inf;
        const std::int32_t c = k < 0 ? 0 : k / scan_cands_tail_chunk;
        for (const std::int32_t first = c * scan_cands_tail_chunk; made > first;) {
            const std::int32_t at = --made;
            const std::size_t ch = static_cast<std::size_t>(at / scan_cands_tail_chunk);
            double& w = from[ch];
            if (w < from[ch + 1]) w = from[ch + 1];
            const std::int32_t i = items[at];
            if (i < 0 || i >= tri_count) continue;
            const double dx = upper[i].x - lower[i].x;
            const double dy = upper[i].y - lower[i].y;
            const double wide = std::isnan(dx) || std::isnan(dy) ? inf : std::max(dx, dy);
            if (w < wide) w = wide;
        }
        return from[static_cast<std::size_t>(c)];
    }
};

constinit std::array<tail_widths, scan_cands_tail_slots> g_tails{};

tail_widths* tail_widths_of(const scan_cands_set& set, const cell_bins_key& key) {
    tail_widths* slot = &g_tails[0];
    for (tail_widths& t : g_tails) {
        if (t.key == key && t.items == set.items && t.count == set.count && t.tri_count == set.tri_count &&
            t.lower == set.lower && t.upper == set.upper) {
            t.used = ++g_tick;
            return &t;
        }
        if (t.used < slot->used) slot = &t;
    }
    tail_widths& t = *slot;
    t = tail_widths{};
    const std::int32_t chunks = (set.count + scan_cands_tail_chunk - 1) / scan_cands_tail_chunk;
    t.from.assign(static_cast<std::size_t>(chunks) + 1, -inf);
    t.key = key;
    t.items = set.items;
    t.count = set.count;
    t.tri_count = set.tri_count;
    t.lower = set.lower;
    t.upper = set.upper;
    t.made = set.count;
    t.used = ++g_tick;
    return &t;
}

// Fills the set over its box (and plane) from the cell's walk over its box across.
void set_fill(scan_cands_set* set, cell_bins_walk* walk, double slack) {
    set->pos.clear();
    set->item.clear();
    set->lo.clear();
    set->hi.clear();
    set->margin.clear();
    set->gap.clear();
    set->sphere.clear();
    double g0 = inf, g1 = inf, g2 = -inf, g3 = -inf;
    const double* b0 = set->box_lo;
    const double* b1 = set->box_hi;
    const double* n = set->n;
    const double reach = set->plane_room + set->widen_max * (std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2])) +
                         2.0 * slack;
    // The list's inputs and bounds as values: the stores into its arrays cannot reach them.
    const std::int32_t* const items = set->items;
    const std::int32_t tri_count = set->tri_count;
    const vec3* const lower = set->lower;
    const vec3* const upper = set->upper;
    const double width = set->width;
    const bool plane = set->plane;
    const double c = set->c;
    const double n0 = n[0], n1 = n[1], n2 = n[2];
    const double x0 = b0[0] - slack, x1 = b1[0] + slack, y0 = b0[1] - slack, y1 = b1[1] + slack;
    const double z0 = b0[2] - slack, z1 = b1[2] + slack;
    const auto visit = [&](std::int32_t k) {
        const std::int32_t i = items[k];
        if (i < 0 || i >= tri_count) return;  // the scans pass over these
        const vec3& lo = lower[i];
        const vec3& hi = upper[i];
        // Out across: no scan the list serves overlaps it, so it does nothing there.
        if (hi.x < x0 || lo.x > x1 || hi.y < y0 || lo.y > y1) return;
        const bool narrow = hi.x - lo.x <= width && hi.y - lo.y <= width;
        bool out = narrow && (hi.z < z0 || lo.z > z1);
        if (narrow && !out && plane) {
            const double mid = n0 * (0.5 * (lo.x + hi.x)) + n1 * (0.5 * (lo.y + hi.y)) + n2 * (0.5 * (lo.z + hi.z));
            const double half =
                0.5 * (std::fabs(n0) * (hi.x - lo.x) + std::fabs(n1) * (hi.y - lo.y) + std::fabs(n2) * (hi.z - lo.z));
            out = std::fabs(mid - c) > half + reach + scan_cands_slack_rel * (std::fabs(mid) + std::fabs(c));
        }
        if (out) {
            g0 = std::min(g0, lo.x);
            g1 = std::min(g1, lo.y);
            g2 = std::max(g2, hi.x);
            g3 = std::max(g3, hi.y);
            return;
        }
        set->pos.push_back(k);
        set->item.push_back(i);
        set->lo.push_back(lo);
        set->hi.push_back(hi);
        set->margin.push_back(scan_cands_margins{ball_lift_box_margin(lo, hi), ball_lift_tri_margin(lo, hi)});
        set->gap.insert(set->gap.end(), {g0, g1, g2, g3});
        g0 = g1 = inf;
        g2 = g3 = -inf;
    };
    // Once every box top left lies below the box, only the wide items there can be kept: when
    // there are none, nothing after would be kept, and a gap is stored only with a kept item.
    tail_widths* tails = nullptr;
    cell_bins_part part;
    for (;;) {
        const double rest_top = walk->rest_top();
        if (!walk->next(&part)) break;
        if (rest_top < b0[2] - slack) {
            if (tails == nullptr) tails = tail_widths_of(*set, walk->key());
            if (tails->beyond(part.box_begin) <= set->width) break;
        }
        for (std::int32_t k = part.begin; k < part.end; ++k) visit(k);
        for (const std::int32_t k : part.positions) visit(k);
    }
    // A scan tests a few of the entries: each sphere is made at its first test.
    if (set->corners != nullptr) set->sphere.assign(set->pos.size(), tri_sphere{{}, scan_cands_sphere_unset});
}

vec3 cross(const vec3& a, const vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

struct seen_at {
    double u, v;
};

seen_at seen(const scan_cands_set& set, double x, double y, double z) {
    const double d[3] = {x - set.o[0], y - set.o[1], z - set.o[2]};
    return {set.u[0] * d[0] + set.u[1] * d[1] + set.u[2] * d[2], set.v[0] * d[0] + set.v[1] * d[1] + set.v[2] * d[2]};
}

// Bins the entries `members` (increasing, narrow, with finite boxes and centres `at`).
void bins_make(const scan_cands_set& set, std::span<const std::int32_t> members, const seen_at* at,
               scan_cands_bins* b) {
    double u_min = inf, u_max = -inf, v_min = inf, v_max = -inf;
    for (double& h : b->half) h = 0.0;
    const std::size_t binned = members.size();
    for (const std::int32_t m : members) {
        const auto e = static_cast<std::size_t>(m);
        const vec3& lo = set.lo[e];
        const vec3& hi = set.hi[e];
        b->half[0] = std::max(b->half[0], 0.5 * (hi.x - lo.x));
        b->half[1] = std::max(b->half[1], 0.5 * (hi.y - lo.y));
        b->half[2] = std::max(b->half[2], 0.5 * (hi.z - lo.z));
        u_min = std::min(u_min, at[e].u);
        u_max = std::max(u_max, at[e].u);
        v_min = std::min(v_min, at[e].v);
        v_max = std::max(v_max, at[e].v);
    }
    const double wu = u_max - u_min, wv = v_max - v_min;
    const double target = std::max(1.0, static_cast<double>(binned) / scan_cands_per_bin);
    double side = wu > 0.0 && wv > 0.0 ? std::sqrt(wu * wv / target) : std::max(wu, wv) / target;
    if (!(side > 0.0)) side = 1.0;
    const auto along = [&](double w) {
        const double k = std::floor(w / side) + 1.0;
        return k >= scan_cands_side_max ? scan_cands_side_max : static_cast<std::int32_t>(k);
    };
    b->nu = along(wu);
    b->nv = along(wv);
    b->side = side;
    b->u0 = u_min;
    b->v0 = v_min;
    // Bins of side `side` from (u_min, v_min); the last row and column take what rounds past.
    const std::size_t bins = static_cast<std::size_t>(b->nu) * static_cast<std::size_t>(b->nv);
    b->first.assign(bins + 1, 0);
    std::vector<std::int32_t> bin(binned);
    for (std::size_t k = 0; k < binned; ++k) {
        const auto e = static_cast<std::size_t>(members[k]);
        bin[k] = cell_bins_bin_of(at[e].v, b->v0, side, b->nv) * b->nu + cell_bins_bin_of(at[e].u, b->u0, side, b->nu);
        ++b->first[static_cast<std::size_t>(bin[k]) + 1];
    }
    for (std::size_t j = 0; j < bins; ++j) b->first[j + 1] += b->first[j];
    b->ent.resize(binned);
    std::vector<std::int32_t> fill(b->first.begin(), b->first.end() - 1);
    for (std::size_t k = 0; k < binned; ++k) b->ent[static_cast<std::size_t>(fill[static_cast<std::size_t>(bin[k])]++)] = members[k];
    b->ent_lo.resize(binned);
    b->ent_hi.resize(binned);
    for (std::size_t k = 0; k < binned; ++k) {
        const std::size_t e = static_cast<std::size_t>(b->ent[k]);
        b->ent_lo[k] = set.lo[e];
        b->ent_hi[k] = set.hi[e];
    }
}

// The index inside the list. A narrow entry that a scan tests holds a point within w of the
// scan's line at a t in [t0, t1] along each axis, so its box centre C lies within H_a + w of
// L(t) along each axis a (H: the largest half extents of the binned boxes), and along any
// unit vector E within sum_a |E_a| (H_a + w). Seen along the two orthogonal unit axes U, V,
// the centre then lies in the rectangle round the seen segment A B: within that bound for
// E = M (across the segment, M = m_u U + m_v V for the unit (m_u, m_v) square to it) and for E
// along it beyond its ends.
void set_index(scan_cands_set* set, const double* origin) {
    set->binned = false;
    // Emptied in place: a list is indexed again at every build, and its arrays keep their room.
    set->bins.first.clear();
    set->bins.ent.clear();
    set->bins.ent_lo.clear();
    set->bins.ent_hi.clear();
    set->wide.clear();
    set->always.clear();
    for (int a = 0; a < 3; ++a) set->o[a] = origin[a];
    if (set->plane) {
        // u across the plane away from its axis of least tilt, v = N x u.
        int least = 0;
        for (int a = 1; a < 3; ++a) {
            if (std::fabs(set->n[a]) < std::fabs(set->n[least])) least = a;
        }
        const vec3 nv{set->n[0], set->n[1], set->n[2]};
        const vec3 e{least == 0 ? 1.0 : 0.0, least == 1 ? 1.0 : 0.0, least == 2 ? 1.0 : 0.0};
        vec3 u = cross(nv, e);
        const double l = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
        if (!(l > 0.5)) return;
        u = {u.x / l, u.y / l, u.z / l};
        const vec3 v = cross(nv, u);
        set->u[0] = u.x, set->u[1] = u.y, set->u[2] = u.z;
        set->v[0] = v.x, set->v[1] = v.y, set->v[2] = v.z;
    } else {
        set->u[0] = 1.0, set->u[1] = 0.0, set->u[2] = 0.0;
        set->v[0] = 0.0, set->v[1] = 1.0, set->v[2] = 0.0;
    }
    const std::size_t n = set->pos.size();
    std::vector<double> half(n);
    std::vector<seen_at> at(n);
    std::vector<double> sorted;
    sorted.reserve(n);
    std::vector<std::int32_t> members, rest;
    for (std::size_t e = 0; e < n; ++e) {
        const vec3& lo = set->lo[e];
        const vec3& hi = set->hi[e];
        const double dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
        half[e] = 0.5 * std::sqrt(dx * dx + dy * dy + dz * dz);
        at[e] = seen(*set, 0.5 * (lo.x + hi.x), 0.5 * (lo.y + hi.y), 0.5 * (lo.z + hi.z));
        const bool narrow = dx <= set->width && dy <= set->width;
        if (!narrow || !std::isfinite(half[e]) || !std::isfinite(at[e].u) || !std::isfinite(at[e].v))
            half[e] = inf;  // always selected
        else
            sorted.push_back(half[e]);
    }
    if (sorted.empty()) return;
    // The limit of a level: the factor times the median size of what is left.
    const auto limit_of = [&]() {
        const auto mid = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
        std::nth_element(sorted.begin(), mid, sorted.end());
        return scan_cands_large_factor * *mid;
    };
    double limit = limit_of();
    for (std::size_t e = 0; e < n; ++e) {
        if (half[e] <= limit)
            members.push_back(static_cast<std::int32_t>(e));
        else if (half[e] < inf)
            rest.push_back(static_cast<std::int32_t>(e));
    }
    bins_make(*set, members, at.data(), &set->bins);
    for (int level = 0; level < scan_cands_wide_levels && rest.size() >= scan_cands_wide_min; ++level) {
        sorted.clear();
        for (const std::int32_t e : rest) sorted.push_back(half[static_cast<std::size_t>(e)]);
        limit = limit_of();
        members.clear();
        std::size_t kept = 0;
        for (const std::int32_t e : rest) {
            if (half[static_cast<std::size_t>(e)] <= limit)
                members.push_back(e);
            else
                rest[kept++] = e;
        }
        rest.resize(kept);
        scan_cands_bins& b = set->wide.emplace_back();
        bins_make(*set, members, at.data(), &b);
    }
    for (std::size_t e = 0; e < n; ++e) {
        if (!(half[e] < inf)) set->always.push_back(static_cast<std::int32_t>(e));
    }
    set->always.insert(set->always.end(), rest.begin(), rest.end());
    std::sort(set->always.begin(), set->always.end());
    set->binned = true;
}

// The marks of the scan's pick, kept between scans for their memory.
constinit std::vector<std::uint64_t> g_marks{};

// The bound along the unit E = e_u U + e_v V of the offsets of the centres binned in b from the line.
double reach_along(const scan_cands_set& set, const scan_cands_bins& b, double e_u, double e_v, double widen) {
    double r = 0.0;
    for (int a = 0; a < 3; ++a) r += std::fabs(e_u * set.u[a] + e_v * set.v[a]) * (b.half[a] + widen);
    return r;
}

// The u-range of the convex polygon p (n corners) cut to lo <= v <= hi; false when empty.
bool band_range(const seen_at* p, int n, double lo, double hi, double* u0, double* u1) {
    double umin = inf, umax = -inf;
    const auto take = [&](double u) {
        umin = std::min(umin, u);
        umax = std::max(umax, u);
    };
    for (int k = 0; k < n; ++k) {
        const seen_at& a = p[k];
        const seen_at& b = p[(k + 1) % n];
        if (a.v >= lo && a.v <= hi) take(a.u);
        // Where the edge crosses either side of the band.
        for (const double line : {lo, hi}) {
            if ((a.v < line && b.v > line) || (a.v > line && b.v < line)) take(a.u + (line - a.v) / (b.v - a.v) * (b.u - a.u));
        }
    }
    *u0 = umin;
    *u1 = umax;
    return umin <= umax;
}

// The rectangle round the seen segment a b (corners `corner`) where the centres binned in b
// that a scan tests lie, and the padding of its bins; false when it is not finite.
bool bins_around(const scan_cands_set& set, const scan_cands_bins& bins, const ball_box_filter& f, seen_at a,
                 seen_at b, double slack, seen_at* corner, double* pad_out) {
    const double pad = slack + scan_cands_slack_rel * (std::fabs(a.u) + std::fabs(a.v) + std::fabs(b.u) +
                                                       std::fabs(b.v) + std::fabs(bins.u0) + std::fabs(bins.v0) +
                                                       bins.side * (bins.nu + bins.nv));
    double du = b.u - a.u, dv = b.v - a.v;
    const double l = std::sqrt(du * du + dv * dv);
    if (l > pad) {
        du /= l;
        dv /= l;
    } else {
        du = 1.0;
        dv = 0.0;
    }
    // Along the segment beyond its ends, and across it.
    const double h_along = reach_along(set, bins, du, dv, f.widen) + pad;
    const double h_across = reach_along(set, bins, -dv, du, f.widen) + pad;
    corner[0] = {a.u - h_along * du - h_across * dv, a.v - h_along * dv + h_across * du};
    corner[1] = {b.u + h_along * du - h_across * dv, b.v + h_along * dv + h_across * du};
    corner[2] = {b.u + h_along * du + h_across * dv, b.v + h_along * dv - h_across * du};
    corner[3] = {a.u - h_along * du + h_across * dv, a.v - h_along * dv - h_across * du};
    for (int k = 0; k < 4; ++k) {
        if (!std::isfinite(corner[k].u) || !std::isfinite(corner[k].v)) return false;
    }
    *pad_out = pad;
    return true;
}

// Calls take(first, c0, c1) for the bins c0..c1 of a row (first: the row's offsets into
// bins.ent, bin c holding the places [first[c], first[c + 1])), rows and bins that together
// hold every place whose centre may lie in the rectangle `corner`, row by row.
template <class Take>
void bins_visit(const scan_cands_bins& bins, const seen_at* corner, double pad, Take take) {
    // A row whose band lies wholly above or below the corners holds no corner and meets no
    // side (band_range finds nothing there).
    const double v_min = std::min(std::min(corner[0].v, corner[1].v), std::min(corner[2].v, corner[3].v));
    const double v_max = std::max(std::max(corner[0].v, corner[1].v), std::max(corner[2].v, corner[3].v));
    for (std::int32_t j = 0; j < bins.nv; ++j) {
        // Row j holds the centres binned there, the first and last rows also those beyond.
        const double r0 = j == 0 ? -inf : bins.v0 + j * bins.side - pad;
        const double r1 = j == bins.nv - 1 ? inf : bins.v0 + (j + 1) * bins.side + pad;
        if (r0 > v_max || r1 < v_min) continue;
        double u0 = 0.0, u1 = 0.0;
        if (!band_range(corner, 4, r0, r1, &u0, &u1)) continue;
        const std::int32_t c0 = cell_bins_bin_of(u0 - pad, bins.u0, bins.side, bins.nu);
        const std::int32_t c1 = cell_bins_bin_of(u1 + pad, bins.u0, bins.side, bins.nu);
        const std::int32_t* first = bins.first.data() + static_cast<std::ptrdiff_t>(j) * bins.nu;
        if (first[c0] < first[c1 + 1]) take(first, c0, c1);
    }
}

// scan_cands_met over runs of places of one bins' entries, on copies of the filter and the
// query and on the arrays' places, which the marks cannot reach: they stay in registers across
// the entries. Entries from below_from on are marked untested.
class range_marker {
public:
    range_marker(const scan_cands_bins& b, const ball_box_filter& f, const scan_cands_query& q,
                 std::int32_t below_from, std::span<std::uint64_t> marks)
        : filter_(f), query_(q), ent_(b.ent.data()), ent_lo_(b.ent_lo.data()), ent_hi_(b.ent_hi.data()),
          words_(marks.data()), below_from_(below_from) {}
    // Marks over the places [k0, k1).
    void run(std::size_t k0, std::size_t k1) const {
#if defined(__SSE2__)
        if (filter_.on && filter_.d[0] != 0.0 && filter_.d[1] != 0.0) {
            run_pairs(k0, k1);
            return;
        }
#endif
        for (std::size_t k = k0; k < k1; ++k) {
            const std::int32_t e = ent_[k];
            if (e >= below_from_ || scan_cands_met(filter_, query_, ent_lo_[k], ent_hi_[k]))
                words_[static_cast<std::size_t>(e) >> 6] |= std::uint64_t{1} << (e & 63);
        }
    }

private:
#if defined(__SSE2__)
    // scan_cands_met for a filter that is on and whose line moves along x and along y, the
    // line's test on x and y side by side (ball_box_pairs).
    void run_pairs(std::size_t k0, std::size_t k1) const {
        const ball_box_pairs pairs(filter_);
        const std::int32_t* ent = ent_;
        const vec3* ent_lo = ent_lo_;
        const vec3* ent_hi = ent_hi_;
        std::uint64_t* words = words_;
        const std::int32_t below_from = below_from_;
        const __m128d rect_hi = _mm_set_pd(query_.hi_y, query_.hi_x);
        const __m128d rect_lo = _mm_set_pd(query_.lo_y, query_.lo_x);
        const double stop = query_.stop;
        for (std::size_t k = k0; k < k1; ++k) {
            const std::int32_t e = ent[k];
            bool met = e >= below_from;
            if (!met) {
                const vec3& lo = ent_lo[k];
                const vec3& hi = ent_hi[k];
                const __m128d lo_xy = _mm_loadu_pd(&lo.x);
                const __m128d hi_xy = _mm_loadu_pd(&hi.x);
                // lo.x < hi_x, lo.y < hi_y, hi.x > lo_x, hi.y > lo_y
                const __m128d across = _mm_and_pd(_mm_cmplt_pd(lo_xy, rect_hi), _mm_cmpgt_pd(hi_xy, rect_lo));
                met = (_mm_movemask_pd(across) == 3 && !pairs.clear(lo_xy, hi_xy, lo.z, hi.z)) || hi.z < stop;
            }
            if (met) words[static_cast<std::size_t>(e) >> 6] |= std::uint64_t{1} << (e & 63);
        }
    }
#endif

    const ball_box_filter filter_;
    const scan_cands_query query_;
    const std::int32_t* const ent_;
    const vec3* const ent_lo_;
    const vec3* const ent_hi_;
    std::uint64_t* const words_;
    const std::int32_t below_from_;
};

// Marks the entries whose boxes the scan tests (they overlap its rectangle and are not clear
// of its line), except entries of the typical size whose centres lie outside the rectangle
// round the scan's seen segment. Left out for its box, an entry is one the scan passes over or
// whose test finds nothing, as the scan's left-out tests read them. The larger entries are
// marked as if each were tested, level by level of their bins. Entries whose tops lie below
// q.stop come at or after the first such position of the cell, where the scan ends and reads
// no mark: the pick marks those it meets, and leaves out the typical ones from below_from on.
// False when the list is not binned or the rectangle not finite.
// below_from: the first entry from which on every entry's top lies below q.stop (the count of
// entries when none is known).
bool set_select(const scan_cands_set& set, const ball_box_filter& f, const scan_cands_query& q, const scan_need& need,
                double slack, std::int32_t below_from) {
    if (!set.binned) return false;
    const double s0[3] = {f.s[0] + need.t0 * f.d[0], f.s[1] + need.t0 * f.d[1], f.s[2] + need.t0 * f.d[2]};
    const double s1[3] = {f.s[0] + need.t1 * f.d[0], f.s[1] + need.t1 * f.d[1], f.s[2] + need.t1 * f.d[2]};
    const seen_at a = seen(set, s0[0], s0[1], s0[2]);
    const seen_at b = seen(set, s1[0], s1[1], s1[2]);
    seen_at corner[4];
    double pad = 0.0;
    if (!bins_around(set, set.bins, f, a, b, slack, corner, &pad)) return false;
    const std::size_t n = set.pos.size();
    const std::size_t words = (n + 63) / 64;
    g_marks.assign(words, 0);
    const auto mark = [&](std::int32_t e) {
        g_marks[static_cast<std::size_t>(e) >> 6] |= std::uint64_t{1} << (e & 63);
    };
    for (const std::int32_t e : set.always) {
        if (e >= below_from ||
            scan_cands_met(f, q, set.lo[static_cast<std::size_t>(e)], set.hi[static_cast<std::size_t>(e)]))
            mark(e);
    }
    const auto take = [&](const scan_cands_bins& bins) {
        return [marker = range_marker(bins, f, q, below_from, g_marks)](const std::int32_t* first, std::int32_t c0,
                                                                        std::int32_t c1) {
            marker.run(static_cast<std::size_t>(first[c0]), static_cast<std::size_t>(first[c1 + 1]));
        };
    };
    if (static_cast<std::size_t>(below_from) >= n) {
        bins_visit(set.bins, corner, pad, take(set.bins));
    } else {
        // A bin lists its entries in increasing order: its places from its first entry at or
        // after below_from on are left out. Runs of whole bins are marked as one.
        const std::int32_t* const ent = set.bins.ent.data();
        const range_marker marker(set.bins, f, q, below_from, g_marks);
        bins_visit(set.bins, corner, pad, [&](const std::int32_t* first, std::int32_t c0, std::int32_t c1) {
            std::int32_t from = first[c0];
            for (std::int32_t c = c0; c <= c1; ++c) {
                const std::int32_t end = first[c + 1];
                const std::int32_t cut =
                    static_cast<std::int32_t>(std::lower_bound(ent + first[c], ent + end, below_from) - ent);
                if (cut == end) continue;
                if (from < cut) marker.run(static_cast<std::size_t>(from), static_cast<std::size_t>(cut));
                from = end;
            }
            if (from < first[c1 + 1]) marker.run(static_cast<std::size_t>(from), static_cast<std::size_t>(first[c1 + 1]));
        });
    }
    // A larger entry that the scan tests lies in its level's rectangle.
    for (const scan_cands_bins& w : set.wide) {
        if (bins_around(set, w, f, a, b, slack, corner, &pad)) {
            bins_visit(w, corner, pad, take(w));
        } else {
            scan_cands_mark_range(w, 0, w.ent.size(), f, q, below_from, g_marks);
        }
    }
    return true;
}

}  // namespace

void scan_cands_mark_range(const scan_cands_bins& b, std::size_t k0, std::size_t k1, const ball_box_filter& f,
                           const scan_cands_query& q, std::int32_t below_from, std::span<std::uint64_t> marks) {
    range_marker(b, f, q, below_from, marks).run(k0, k1);
}

void scan_cands_family(const std::int32_t* items, std::int32_t count, std::int32_t tri_count, const vec3* lower,
                       const vec3* upper, const tri3* corners, const tool_shape* tool, double reach,
                       std::span<const vec3> points, std::span<const vec3> dirs) {
    if (items == nullptr || tool == nullptr || tool->type != tool_type_ball || points.size() != dirs.size() ||
        points.size() < scan_cands_family_min)
        return;
    const double r = tool->radius;
    const double width = scan_cands_width_rel * r;
    // The family's box, widening and slack over its scans, set up as the scans set them up.
    double lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
    double widen = 0.0, slack = 0.0;
    std::vector<ball_box_filter> filters;
    std::vector<scan_need> needs;
    try {
        filters.reserve(points.size());
        needs.reserve(points.size());
        for (std::size_t j = 0; j < points.size(); ++j) {
            const vec3& p = points[j];
            const vec3& d = dirs[j];
            const vec3 s{p.x - reach * d.x, p.y - reach * d.y, p.z - reach * d.z};
            const ball_box_filter f = ball_box_filter_make(tool, s, d, reach);
            if (!f.on || !f.bounds) return;
            const scan_cands_query q{std::fmin(p.x, s.x) - r, std::fmax(p.x, s.x) + r, std::fmin(p.y, s.y) - r,
                                     std::fmax(p.y, s.y) + r, reach};
            const double sl = slack_of(f, reach, width);
            scan_need need{};
            // A scan that may meet items far up or down its line walks the cell: a box holding
            // its band would hold most of the cell.
            if (!std::isfinite(sl) || !need_of(f, q, width, sl, &need) ||
                !(need.hi[2] - need.lo[2] <= scan_cands_band_max * (std::fabs(reach) + 2.0 * r + 2.0 * f.widen)))
                continue;
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], need.lo[a]);
                hi[a] = std::max(hi[a], need.hi[a]);
            }
            widen = std::max(widen, f.widen);
            slack = std::max(slack, sl);
            filters.push_back(f);
            needs.push_back(need);
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    if (filters.size() < scan_cands_family_min) return;
    for (int a = 0; a < 3; ++a) {
        const double grow = scan_cands_grow * (hi[a] - lo[a]) + slack;
        lo[a] -= grow;
        hi[a] += grow;
    }
    cell_bins_walk walk;
    if (!walk.open(items, count, lower, upper, lo[0], lo[1], hi[0], hi[1])) return;
    // A list kept from before that holds the family's box and serves every scan of it serves
    // the family as well as a new one would.
    for (scan_cands_set& s : g_sets) {
        if (s.items != items || s.count != count || s.lower != lower || s.upper != upper || s.tri_count != tri_count ||
            s.radius != r || s.corners != corners || !(s.key == walk.key()) || !(widen + slack <= s.widen_max))
            continue;
        bool holds = true;
        for (int a = 0; holds && a < 3; ++a) holds = s.box_lo[a] <= lo[a] && hi[a] <= s.box_hi[a];
        for (std::size_t j = 0; holds && j < filters.size(); ++j) holds = fits(s, filters[j], needs[j]);
        if (holds) {
            s.used = ++g_tick;
            return;
        }
    }
    scan_cands_set* slot = &g_sets[0];
    for (scan_cands_set& s : g_sets) {
        if (s.used < slot->used) slot = &s;
    }
    scan_cands_set& s = *slot;
    s.key = walk.key();
    s.items = items;
    s.count = count;
    s.lower = lower;
    s.upper = upper;
    s.tri_count = tri_count;
    s.corners = corners;
    s.radius = r;
    s.width = width;
    s.widen_max = widen + slack;
    for (int a = 0; a < 3; ++a) {
        s.box_lo[a] = lo[a];
        s.box_hi[a] = hi[a];
    }
    // The plane of the family: the two directions farthest apart span it, when every scan
    // stays near it.
    s.plane = false;
    const vec3 d0{filters[0].d[0], filters[0].d[1], filters[0].d[2]};
    vec3 best{};
    double best_sin = 0.0;
    for (const ball_box_filter& f : filters) {
        const vec3 c = cross(d0, vec3{f.d[0], f.d[1], f.d[2]});
        const double l = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
        if (l > best_sin) {
            best_sin = l;
            best = c;
        }
    }
    if (best_sin > scan_cands_plane_sin) {
        s.n[0] = best.x / best_sin;
        s.n[1] = best.y / best_sin;
        s.n[2] = best.z / best_sin;
        s.c = s.n[0] * filters[0].s[0] + s.n[1] * filters[0].s[1] + s.n[2] * filters[0].s[2];
        s.plane_room = scan_cands_plane_rel * r + slack;
        s.plane = std::isfinite(s.c);
        for (std::size_t j = 0; s.plane && j < filters.size(); ++j)
            s.plane = plane_stray(s, filters[j], needs[j].t_max) <= s.plane_room;
    }
    s.used = ++g_tick;
    try {
        set_fill(&s, &walk, slack);
        set_index(&s, filters[0].s);
    } catch (const std::bad_alloc&) {
        s = scan_cands_set{};
    }
}

scan_cands_pick scan_cands_for(const std::int32_t* items, std::int32_t count, std::int32_t tri_count,
                                     const vec3* lower, const vec3* upper, const ball_box_filter& filter,
                                     const scan_cands_query& q, cell_bins_walk* walk) {
    if (!filter.on || !filter.bounds || items == nullptr || walk == nullptr) return {};
    for (scan_cands_set& s : g_sets) {
        if (s.items != items || s.count != count || s.lower != lower || s.upper != upper ||
            s.tri_count != tri_count || s.radius != filter.radius)
            continue;
        const double sl = slack_of(filter, q.reach, s.width);
        scan_need need{};
        if (!std::isfinite(sl) || !need_of(filter, q, s.width, sl, &need) || !fits(s, filter, need)) continue;
        // The list is the cell's only while the cell is the one it was made from.
        if (!walk->open(items, count, lower, upper, q.lo_x, q.lo_y, q.hi_x, q.hi_y) || !(walk->key() == s.key))
            continue;
        s.used = ++g_tick;
        scan_cands_pick pick{&s, true, {}, {}};
        if (s.corners != nullptr && s.sphere.size() == s.pos.size()) pick.spheres = s.sphere;
        // On a cell whose tops never rise along its list (and none is no number), the item at
        // the first position whose top lies below the stop, and every item after it, has its top
        // below the stop. The list keeps the cell's order, so its entries from the first kept at
        // or past that position on are marked for their tops whatever their boxes: the pick
        // marks them without the box tests, the same marks.
        auto below_from = static_cast<std::int32_t>(s.pos.size());
        if (q.stop > -std::numeric_limits<double>::infinity() && walk->tops_descend()) {
            const std::int32_t end = walk->first_below(q.stop);
            pick.first_below = end;
            below_from = static_cast<std::int32_t>(std::lower_bound(s.pos.begin(), s.pos.end(), end) - s.pos.begin());
        }
        try {
            if (set_select(s, filter, q, need, sl, below_from)) {
                pick.all = false;
                pick.marks = g_marks;
            }
        } catch (const std::bad_alloc&) {
            // All of the list, then.
        }
        return pick;
    }
    return {};
}

void scan_cands_run_start() {
    for (scan_cands_set& s : g_sets) s = scan_cands_set{};
    for (tail_widths& t : g_tails) t = tail_widths{};
    g_tick = 0;
}

}  // namespace tarnwick
