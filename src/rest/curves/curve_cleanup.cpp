// Clean-up of traced bi-contact curve lists.
#include "rest/curves/curve_cleanup.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

#include "rest/curves/bicontact.h"
#include "rest/setup/rest_vec.h"
#include "rest/setup/tolerances.h"

namespace tarnwick {
namespace {

double width(const bicontact_point& p) { return rv_dist(p.first, p.second); }

// Copies first..last in front of the list; on a failed copy the list stays as it was and
// false comes back, so the caller keeps the points in the curve.
bool copy_front(bicontact_curve** list, const bicontact_curve* c, std::int32_t first, std::int32_t last) {
    bicontact_curve* head = bicontact_curve_copy_range(*list, c, first, last);
    if (head == nullptr) return false;
    *list = head;
    return true;
}

// Boxes over the tool centres of the curves of one list, for the distance queries of the
// touching and covering tests: one box per curve and one per run of `cleanup_block_segments`
// segments. A query for the nearest point within a limit skips every box farther than the
// limit and scans only the segments left, in their order, so that whenever the nearest point
// lies within the limit it is the point (and the segment) that the full scan finds. Curves
// and points with a coordinate beyond `cleanup_box_coord_max` (or not a number) always take
// the full scan, which then decides as it always did.
constexpr std::int32_t cleanup_block_segments = 16;
// A leg longer than the best distance times this rules an end out before its distance is taken.
constexpr double cleanup_leg_skip = 1.0 + 1e-12;
constexpr double cleanup_box_coord_max = 1e100;
// A segment's nearest point can round a few units in the last place outside the box of the
// segment's ends; the box tests widen the limit by this times the query point's magnitude.
constexpr double cleanup_box_slack_rel = 1e-9;
// The plan grid over the curves' blocks: at most this many cells, and this many a side.
constexpr std::int64_t cleanup_grid_max_cells = 1 << 18;
constexpr std::int32_t cleanup_grid_max_side = 1 << 12;
// Cells of the end index lie within this many cells of the origin; an end beyond is looked at
// by every query, and a query beyond takes the plain scans.
constexpr double end_index_max_cell = 1e9;

struct centre_box {
    vec3 lo, hi;
};

bool usable(const vec3& p) {
    return std::fabs(p.x) < cleanup_box_coord_max && std::fabs(p.y) < cleanup_box_coord_max &&
           std::fabs(p.z) < cleanup_box_coord_max;
}

// The boxes only ever hold usable coordinates, so plain comparisons do.
void box_add(centre_box* b, const vec3& p) {
    b->lo = {std::min(b->lo.x, p.x), std::min(b->lo.y, p.y), std::min(b->lo.z, p.z)};
    b->hi = {std::max(b->hi.x, p.x), std::max(b->hi.y, p.y), std::max(b->hi.z, p.z)};
}

// The gap between v and the range [lo, hi], 0 inside.
double range_gap(double v, double lo, double hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0); }

// True when every point of the box is farther than reach from p.
bool box_beyond(const centre_box& b, const vec3& p, double reach) {
    const double gx = range_gap(p.x, b.lo.x, b.hi.x);
    const double gy = range_gap(p.y, b.lo.y, b.hi.y);
    const double gz = range_gap(p.z, b.lo.z, b.hi.z);
    return gx * gx + gy * gy + gz * gz > reach * reach;
}

struct curve_entry {
    bicontact_curve* curve;
    bool exact_only;  // a centre that the boxes cannot hold
    centre_box box;
    std::vector<centre_box> blocks;
    std::vector<std::int32_t> cells;  // the grid cells the blocks are filed under
};

class curve_boxes {
public:
    // Entries for the curves of the list in list order.
    explicit curve_boxes(bicontact_curve* list) {
        size_grid(list);
        for (bicontact_curve* c = list; c != nullptr; c = c->next) {
            entries_.push_back(curve_entry{c, false, {}, {}, {}});
            refresh(entries_.size() - 1);
        }
        originals_ = entries_.size();
    }

    std::size_t size() const { return entries_.size(); }
    curve_entry& at(std::size_t e) { return entries_[e]; }

    // The entries in list order: the pieces split off so far (each went in front of the list,
    // so the newest comes first), then the curves the list had at the start.
    std::size_t in_list_order(std::size_t k) const {
        const std::size_t pieces = entries_.size() - originals_;
        return k < pieces ? entries_.size() - 1 - k : k - pieces;
    }

    // A piece that went in front of the list; its entry number.
    std::size_t add_front(bicontact_curve* c) {
        entries_.push_back(curve_entry{c, false, {}, {}, {}});
        refresh(entries_.size() - 1);
        return entries_.size() - 1;
    }

    // The boxes again after the curve's points changed.
    void refresh(std::size_t e) {
        curve_entry& en = entries_[e];
        const bicontact_curve* c = en.curve;
        unfile(e);
        en.exact_only = false;
        en.blocks.clear();
        if (c->count < 2) return;
        const vec3 first = c->points[0].centre;
        en.box = {first, first};
        for (std::int32_t i = 0; i < c->count; ++i) {
            const vec3& p = c->points[i].centre;
            if (!usable(p)) {
                en.exact_only = true;
                exact_.push_back(static_cast<std::int32_t>(e));
                return;
            }
            box_add(&en.box, p);
        }
        const std::int32_t segments = c->count - 1;
        en.blocks.reserve(static_cast<std::size_t>((segments + cleanup_block_segments - 1) / cleanup_block_segments));
        for (std::int32_t s = 0; s < segments; s += cleanup_block_segments) {
            const std::int32_t end = std::min(segments, s + cleanup_block_segments);
            centre_box b{c->points[s].centre, c->points[s].centre};
            for (std::int32_t i = s + 1; i <= end; ++i) box_add(&b, c->points[i].centre);
            en.blocks.push_back(b);
        }
        file(e);
    }

    // The reach of the box tests around p for a limit: every entry whose nearest point lies
    // within limit of p has a box within this of p.
    static double reach_of(const vec3& p, double limit) {
        return limit + cleanup_box_slack_rel * (1.0 + std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z));
    }

    // The entries that may come within limit of p, increasing: every entry whose box (or a
    // block of it) lies within the reach of p in plan, and every entry the boxes cannot hold.
    // All entries when p is not usable. Only entries with two points or more are filed.
    const std::vector<std::size_t>& near(const vec3& p, double limit) {
        found_.clear();
        if (!usable(p)) {
            for (std::size_t e = 0; e < entries_.size(); ++e) found_.push_back(e);
            return found_;
        }
        if (stamp_.size() < entries_.size()) stamp_.resize(entries_.size(), 0);
        ++round_;
        const auto take = [&](std::int32_t e) {
            if (stamp_[static_cast<std::size_t>(e)] == round_) return;
            stamp_[static_cast<std::size_t>(e)] = round_;
            found_.push_back(static_cast<std::size_t>(e));
        };
        for (const std::int32_t e : exact_) {
            if (entries_[static_cast<std::size_t>(e)].exact_only) take(e);
        }
        // Twice the reach: the range's own rounding cannot drop a box the exact tests keep.
        const double half = 2.0 * reach_of(p, limit);
        const std::int32_t ix0 = col(p.x - half), ix1 = col(p.x + half);
        const std::int32_t iy0 = row(p.y - half), iy1 = row(p.y + half);
        for (std::int32_t iy = iy0; iy <= iy1; ++iy) {
            for (std::int32_t ix = ix0; ix <= ix1; ++ix) {
                for (const std::int32_t e : cells_[static_cast<std::size_t>(iy * nx_ + ix)]) take(e);
            }
        }
        std::sort(found_.begin(), found_.end());
        return found_;
    }

    // The place of entry e in the list order at this moment (the inverse of in_list_order).
    std::size_t list_position(std::size_t e) const {
        const std::size_t pieces = entries_.size() - originals_;
        return e >= originals_ ? entries_.size() - 1 - e : e + pieces;
    }

    // bicontact_curve_nearest of the entry's curve when the nearest point lies within limit
    // of p (same distance, point and segment); otherwise a distance above limit, and *near and
    // *seg as they were or at a point beyond the limit.
    double nearest_within(std::size_t e, const vec3& p, double limit, vec3* near, std::int32_t* seg) const {
        const curve_entry& en = entries_[e];
        const bicontact_curve* c = en.curve;
        if (en.exact_only || !usable(p)) return bicontact_curve_nearest(c, &p, near, seg);
        const double reach = reach_of(p, limit);
        if (box_beyond(en.box, p, reach)) return beyond(limit);
        double best = -1.0;
        for (std::size_t b = 0; b < en.blocks.size(); ++b) {
            if (box_beyond(en.blocks[b], p, reach)) continue;
            const std::int32_t s0 = static_cast<std::int32_t>(b) * cleanup_block_segments;
            const std::int32_t s1 = std::min(c->count - 1, s0 + cleanup_block_segments);
            for (std::int32_t i = s0 + 1; i <= s1; ++i) {
                vec3 q{};
                const double dd = rv_segment_nearest(c->points[i - 1].centre, c->points[i].centre, p, &q);
                if (best < 0.0 || dd < best) {
                    best = dd;
                    *near = q;
                    *seg = i - 1;
                }
            }
        }
        return best < 0.0 ? beyond(limit) : best;
    }

    // True when the entry's curve comes within limit of p: bicontact_curve_nearest <= limit,
    // or is no number.
    bool within(std::size_t e, const vec3& p, double limit) const {
        const curve_entry& en = entries_[e];
        const bicontact_curve* c = en.curve;
        if (en.exact_only || !usable(p)) {
            vec3 n{};
            std::int32_t seg = 0;
            return !(bicontact_curve_nearest(c, &p, &n, &seg) > limit);
        }
        const double reach = reach_of(p, limit);
        if (box_beyond(en.box, p, reach)) return false;
        for (std::size_t b = 0; b < en.blocks.size(); ++b) {
            if (box_beyond(en.blocks[b], p, reach)) continue;
            const std::int32_t s0 = static_cast<std::int32_t>(b) * cleanup_block_segments;
            const std::int32_t s1 = std::min(c->count - 1, s0 + cleanup_block_segments);
            for (std::int32_t i = s0 + 1; i <= s1; ++i) {
                vec3 q{};
                if (rv_segment_nearest(c->points[i - 1].centre, c->points[i].centre, p, &q) <= limit) return true;
            }
        }
        return false;
    }

private:
    static double beyond(double limit) { return 2.0 * std::fabs(limit) + 1.0; }

    // A plan grid over the usable centres of the list, about one cell per block. Split pieces
    // lie among the centres the list had, and anything outside counts in the border cells,
    // so a box and a query range that overlap always share a cell.
    void size_grid(const bicontact_curve* list) {
        bool any = false;
        double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
        std::int64_t blocks = 0;
        for (const bicontact_curve* c = list; c != nullptr; c = c->next) {
            blocks += c->count / cleanup_block_segments + 1;
            for (std::int32_t i = 0; i < c->count; ++i) {
                const vec3& p = c->points[i].centre;
                if (!usable(p)) continue;
                if (!any) {
                    x0 = x1 = p.x;
                    y0 = y1 = p.y;
                    any = true;
                }
                x0 = std::min(x0, p.x);
                x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y);
                y1 = std::max(y1, p.y);
            }
        }
        const double w = x1 - x0, h = y1 - y0;
        const double n = static_cast<double>(std::clamp<std::int64_t>(blocks, 1, cleanup_grid_max_cells));
        double side = std::max(std::sqrt(w / n) * std::sqrt(h), std::max(w, h) / n);
        if (!(side > 0.0) || !std::isfinite(side)) side = 1.0;
        ox_ = x0;
        oy_ = y0;
        side_ = side;
        nx_ = static_cast<std::int32_t>(std::min(w / side, static_cast<double>(cleanup_grid_max_side))) + 1;
        ny_ = static_cast<std::int32_t>(std::min(h / side, static_cast<double>(cleanup_grid_max_side))) + 1;
        cells_.assign(static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_), {});
    }

    // The column (row) of a coordinate, clamped into the grid; monotone in v.
    std::int32_t bin(double v, double origin, std::int32_t n) const {
        const double t = (v - origin) / side_;
        if (!(t > 0.0)) return 0;
        if (t >= static_cast<double>(n - 1)) return n - 1;
        return static_cast<std::int32_t>(t);
    }
    std::int32_t col(double x) const { return bin(x, ox_, nx_); }
    std::int32_t row(double y) const { return bin(y, oy_, ny_); }

    void file(std::size_t e) {
        curve_entry& en = entries_[e];
        const auto id = static_cast<std::int32_t>(e);
        for (const centre_box& b : en.blocks) {
            const std::int32_t ix0 = col(b.lo.x), ix1 = col(b.hi.x);
            const std::int32_t iy0 = row(b.lo.y), iy1 = row(b.hi.y);
            for (std::int32_t iy = iy0; iy <= iy1; ++iy) {
                for (std::int32_t ix = ix0; ix <= ix1; ++ix) {
                    const std::int32_t k = iy * nx_ + ix;
                    std::vector<std::int32_t>& cell = cells_[static_cast<std::size_t>(k)];
                    if (!cell.empty() && cell.back() == id) continue;
                    cell.push_back(id);
                    en.cells.push_back(k);
                }
            }
        }
    }

    void unfile(std::size_t e) {
        curve_entry& en = entries_[e];
        const auto id = static_cast<std::int32_t>(e);
        for (const std::int32_t k : en.cells) std::erase(cells_[static_cast<std::size_t>(k)], id);
        en.cells.clear();
        if (en.exact_only) std::erase(exact_, id);
    }

    std::vector<curve_entry> entries_;
    std::size_t originals_ = 0;
    double ox_ = 0.0, oy_ = 0.0, side_ = 1.0;
    std::int32_t nx_ = 1, ny_ = 1;
    std::vector<std::vector<std::int32_t>> cells_;
    std::vector<std::int32_t> exact_;  // entries the boxes cannot hold
    std::vector<std::size_t> found_;
    std::vector<std::uint32_t> stamp_;
    std::uint32_t round_ = 0;
};

// Empties every curve whose two ends and middle point all lie within the cover distance of one
// other curve that is still in use. A curve emptied here no longer covers the curves after it.
void remove_covered(bicontact_curve* list, curve_boxes& boxes) {
    for (bicontact_curve* c = list; c != nullptr; c = c->next) {
        if (c->count == 1) c->count = 0;
        if (c->count < 2) continue;
        const vec3 probes[3] = {c->points[0].centre, c->points[c->count - 1].centre, c->points[c->count / 2].centre};
        // A curve that covers c comes within the cover distance of its first probe.
        for (const std::size_t e : boxes.near(probes[0], cleanup_cover_dist)) {
            const bicontact_curve* o = boxes.at(e).curve;
            if (o == c || o->count < 2) continue;
            bool covered = true;
            for (const vec3& p : probes) {
                if (!boxes.within(e, p, cleanup_cover_dist)) {
                    covered = false;
                    break;
                }
            }
            if (covered) {
                c->count = 0;
                break;
            }
        }
    }
}

// Splits every curve that the tool centre q touches in its middle. The curves are examined in
// list order; a split puts its second piece in front of the list and leaves the first piece
// in place, and only those two can touch q anew (the curves before them were examined and
// are unchanged, and t is never split here), so the piece is examined next, then the first
// piece again, and then the walk goes on. A split that changes nothing ends the search.
bicontact_curve* split_touched_by(bicontact_curve* list, curve_boxes& boxes, const bicontact_curve* t, const vec3& q) {
    // Only the curves that come within the cover distance of q can be split: the walk takes
    // those in list order and passes over the rest, which it would leave as they are.
    std::vector<std::size_t> walk;
    for (const std::size_t e : boxes.near(q, cleanup_cover_dist)) walk.push_back(boxes.list_position(e));
    std::sort(walk.begin(), walk.end());
    const std::size_t start_size = boxes.size();
    std::vector<std::size_t> pending;
    for (const std::size_t k : walk) {
        // Entries added during the walk go in front of the list, so the positions of the
        // entries not yet walked stay where they were.
        pending.push_back(boxes.in_list_order(k + (boxes.size() - start_size)));
        while (!pending.empty()) {
            const std::size_t e = pending.back();
            bicontact_curve* c = boxes.at(e).curve;
            if (c == t || c->count < 2) {
                pending.pop_back();
                continue;
            }
            vec3 n{};
            std::int32_t seg = 0;
            const double d = boxes.nearest_within(e, q, cleanup_cover_dist, &n, &seg);
            if (d > cleanup_cover_dist || rv_dist(n, c->points[0].centre) <= cleanup_touch_end ||
                rv_dist(n, c->points[c->count - 1].centre) <= cleanup_touch_end) {
                pending.pop_back();
                continue;
            }
            const std::int32_t before = c->count;
            bicontact_curve* head = bicontact_split_at_touch(seg, list, c, &n);
            if (head == list && c->count == before) return list;  // nothing changed: stop
            boxes.refresh(e);
            if (head != list) pending.push_back(boxes.add_front(head));
            list = head;
        }
    }
    return list;
}

// The ends of the curves of one list filed on a plan grid of cells of the search distance,
// for the nearest lower end within that distance. Ends are read from the curves as they are
// at the query; an end that moves is filed again (moved).
class end_index {
public:
    end_index(const bicontact_curve* list, double side) : side_(side) {
        for (const bicontact_curve* c = list; c != nullptr; c = c->next) {
            for (int slot = 0; slot < 2; ++slot) {
                ends_.push_back(end_ref{c, slot, 0, false});
                file(ends_.size() - 1);
            }
            order_.emplace(c, ends_.size() - 2);
        }
    }

    // True when the index answers for q and x: q in plan and x are numbers, x is positive and
    // below every distance that means no end.
    bool answers(const vec3& q, double x) const {
        return std::isfinite(q.x) && std::isfinite(q.y) && x > 0.0 && x < cleanup_no_end && cell_of(q.x).has_value() &&
               cell_of(q.y).has_value() && cell_of(q.x - 2.0 * x).has_value() && cell_of(q.x + 2.0 * x).has_value() &&
               cell_of(q.y - 2.0 * x).has_value() && cell_of(q.y + 2.0 * x).has_value();
    }

    // What bicontact_nearest_lower_end finds when that lies nearer than x (given answers(q, x)):
    // true and *end at the same end. False when it finds nothing nearer than x.
    bool nearest_below(const vec3& q, const bicontact_curve* excluded, double x, vec3* end) const {
        // Every end nearer than x lies within x of q on both axes; the rest of the reach only
        // covers the rounding of the ranges.
        const double half = x + x * 1e-9 + 1e-12 * (std::fabs(q.x) + std::fabs(q.y));
        const std::int64_t ix0 = *cell_of(q.x - half), ix1 = *cell_of(q.x + half);
        const std::int64_t iy0 = *cell_of(q.y - half), iy1 = *cell_of(q.y + half);
        double best = cleanup_no_end;
        std::size_t best_at = 0;
        bool found = false;
        const auto look = [&](std::size_t k) {
            const end_ref& r = ends_[k];
            if (r.curve == excluded || r.curve->count == 0) return;
            const vec3& e = position(r);
            if (!(e.z < q.z + cleanup_lower_slack)) return;
            const double d = rv_dist_xy(e, q);
            // The list scan keeps the first of equal distances, so the earlier end wins a tie.
            if (d < best || (found && d == best && k < best_at)) {
                best = d;
                best_at = k;
                found = true;
            }
        };
        for (const std::size_t k : loose_) look(k);
        for (std::int64_t iy = iy0; iy <= iy1; ++iy) {
            for (std::int64_t ix = ix0; ix <= ix1; ++ix) {
                const auto it = cells_.find(key(ix, iy));
                if (it == cells_.end()) continue;
                for (const std::size_t k : it->second) look(k);
            }
        }
        if (!found || !(best < x)) return false;
        *end = position(ends_[best_at]);
        return true;
    }

    // Files both ends of c again after c changed.
    void moved(const bicontact_curve* c) {
        const auto it = order_.find(c);
        if (it == order_.end()) return;
        for (std::size_t k = it->second; k < it->second + 2; ++k) {
            unfile(k);
            file(k);
        }
    }

private:
    struct end_ref {
        const bicontact_curve* curve;
        int slot;  // 0 the first point, 1 the last
        std::uint64_t cell;
        bool loose;  // not on the grid: looked at by every query
    };

    static const vec3& position(const end_ref& r) {
        return r.slot == 0 ? r.curve->points[0].centre : r.curve->points[r.curve->count - 1].centre;
    }

    // The cell of a coordinate, when it has one.
    std::optional<std::int64_t> cell_of(double v) const {
        const double t = std::floor(v / side_);
        if (!(std::fabs(t) < end_index_max_cell)) return std::nullopt;
        return static_cast<std::int64_t>(t);
    }

    static std::uint64_t key(std::int64_t ix, std::int64_t iy) {
        return (static_cast<std::uint64_t>(ix) << 32) ^ (static_cast<std::uint64_t>(iy) & 0xffffffffULL);
    }

    void file(std::size_t k) {
        end_ref& r = ends_[k];
        r.loose = true;
        if (r.curve->count > 0) {
            const vec3& e = position(r);
            const auto ix = cell_of(e.x), iy = cell_of(e.y);
            if (std::isfinite(e.x) && std::isfinite(e.y) && ix && iy) {
                r.loose = false;
                r.cell = key(*ix, *iy);
                cells_[r.cell].push_back(k);
                return;
            }
        }
        loose_.push_back(k);
    }

    void unfile(std::size_t k) {
        end_ref& r = ends_[k];
        if (r.loose) {
            std::erase(loose_, k);
            return;
        }
        std::erase(cells_[r.cell], k);
    }

    double side_;
    std::vector<end_ref> ends_;
    std::vector<std::size_t> loose_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
    std::unordered_map<const bicontact_curve*, std::size_t> order_;
};

// The nearest lower end for extend_end: from list_a, or from list_b when list_a has none
// nearer than x. False when neither has one nearer than x.
bool lower_end_within(bicontact_curve* list_a, const bicontact_curve* list_b, const end_index* index_a,
                      const end_index* index_b, const bicontact_curve* c, const vec3& t, double x, vec3* e) {
    if (index_a != nullptr && index_a->answers(t, x)) {
        if (index_a->nearest_below(t, c, x, e)) return true;
        return index_b != nullptr && index_b->nearest_below(t, c, x, e);
    }
    double dist = bicontact_nearest_lower_end(list_a, &t, c, e);
    if (dist >= x && list_b != nullptr) dist = bicontact_nearest_lower_end(list_b, &t, c, e);
    return dist < x;
}

bool extend_end(bicontact_curve* list_a, const bicontact_curve* list_b, end_index* index_a, const end_index* index_b,
                bicontact_curve* c, double x, bool at_end, bool* failed) {
    const std::int32_t idx = at_end ? c->count - 1 : 0;
    vec3 o1{}, o2{}, d{};
    if (bicontact_contact_offsets_xy(&o1, &c->points[idx], &o2) < 0 || bicontact_end_direction(c, idx, &d) < 0)
        return false;
    const vec3 t = c->points[idx].centre;
    vec3 e{};
    if (!lower_end_within(list_a, list_b, index_a, index_b, c, t, x, &e)) return false;
    vec3 u{};
    // The end must point at the lower end in plan: the direction between them is taken
    // horizontally (the drop itself is at least x).
    const double f = rv_unit_xy(at_end ? rv_sub(e, t) : rv_sub(t, e), &u) ? rv_dot(u, d) : 0.0;
    const bool ahead = at_end ? f >= cleanup_down_cos : f > cleanup_down_cos;
    if (!(e.z <= t.z - x) || !ahead) return false;
    if (bicontact_curve_extend_to(c, &e, at_end ? 1 : 0) < 0) {
        *failed = true;
        return false;
    }
    bicontact_point& p = c->points[at_end ? c->count - 1 : 0];
    p.first = rv_add(e, o1);
    p.second = rv_add(e, o2);
    if (index_a != nullptr) index_a->moved(c);
    return true;
}

}  // namespace

bicontact_curve* bicontact_split_kinks(bicontact_curve* list, bicontact_curve* curve) {
    for (std::int32_t k = curve->count - 1; k >= 1; --k) {
        vec3 a{}, b{};
        if (bicontact_axis(&curve->points[k - 1], &a) < 0 || bicontact_axis(&curve->points[k], &b) < 0) continue;
        const double wk = width(curve->points[k]), wp = width(curve->points[k - 1]);
        if (rv_dot(a, b) <= cleanup_kink_cos || cleanup_width_factor * wk <= wp || wk >= cleanup_width_factor * wp) {
            if (!copy_front(&list, curve, k, curve->count - 1)) continue;
            curve->count = k;
        }
    }
    return list;
}

bicontact_curve* bicontact_list_split_kinks(bicontact_curve* list) {
    for (bicontact_curve* c = list; c != nullptr;) {
        bicontact_curve* next = c->next;
        list = bicontact_split_kinks(list, c);
        c = next;
    }
    return list;
}

int bicontact_monotone_start(const bicontact_curve* curve, std::int32_t* first, std::int32_t* last) {
    const std::int32_t n = curve->count;
    if (n < 2) return -1;
    *last = n - 1;
    const double d = curve->points[n - 2].centre.z - curve->points[n - 1].centre.z;
    if (std::fabs(d) < cleanup_flat_step) {
        *first = n - 1;
        return 1;
    }
    std::int32_t j = n - 3;
    for (; j >= 0; --j) {
        const double s = curve->points[j].centre.z - curve->points[j + 1].centre.z;
        if (std::fabs(s) < cleanup_flat_step || (s > 0.0) != (d > 0.0)) break;
    }
    *first = j + 1;
    return 1;
}

bicontact_curve* bicontact_split_monotone(bicontact_curve* curve, bicontact_curve* list) {
    std::int32_t first = 0, last = 0;
    while (bicontact_monotone_start(curve, &first, &last) > 0) {
        if (first == 0) break;
        if (first != last && !copy_front(&list, curve, first, last)) break;
        curve->count = first == last ? last : first;
    }
    return list;
}

bicontact_curve* bicontact_list_split_monotone(bicontact_curve* list) {
    for (bicontact_curve* c = list; c != nullptr;) {
        bicontact_curve* next = c->next;
        list = bicontact_split_monotone(c, list);
        c = next;
    }
    return list;
}

bicontact_curve* bicontact_curve_split_crossed(bicontact_curve* list, bicontact_curve* curve) {
    bicontact_curve_owner second{bicontact_curve_new(curve->count + 1, 1)};
    if (!second) return list;
    if (bicontact_curve_move_crossed(curve, second.get()) < 0) return list;
    bicontact_curve_compact(curve);
    for (const bicontact_curve* c : {static_cast<const bicontact_curve*>(curve), static_cast<const bicontact_curve*>(second.get())}) {
        std::int32_t i = 0;
        while (i < c->count - 1) {
            std::int32_t j = i;
            while (j + 1 < c->count && rv_dist(c->points[j].centre, c->points[j + 1].centre) <= cleanup_gap) ++j;
            (void)copy_front(&list, c, i, j);
            i = j + 1;
        }
    }
    return list;
}

bicontact_curve* bicontact_list_split_touching(bicontact_curve* list) {
    curve_boxes boxes(list);
    remove_covered(list, boxes);
    for (bicontact_curve* t = list; t != nullptr; t = t->next) {
        if (t->count == 1) t->count = 0;
        if (t->count < 2) continue;
        list = split_touched_by(list, boxes, t, t->points[0].centre);
        list = split_touched_by(list, boxes, t, t->points[t->count - 1].centre);
    }
    remove_covered(list, boxes);
    return list;
}

bicontact_curve* bicontact_split_at_touch(std::int32_t i, bicontact_curve* list, bicontact_curve* curve,
                                          const vec3* point) {
    if (i < 0 || i + 1 >= curve->count) return list;
    const bicontact_point& a = curve->points[i];
    const bicontact_point& b = curve->points[i + 1];
    const double len = rv_dist(a.centre, b.centre);
    const double t = len < cleanup_tol ? 0.0 : rv_dist(a.centre, *point) / len;
    bicontact_point np{};
    np.first = rv_add(a.first, rv_scale(rv_sub(b.first, a.first), t));
    np.second = rv_add(a.second, rv_scale(rv_sub(b.second, a.second), t));
    np.centre = rv_add(a.centre, rv_scale(rv_sub(b.centre, a.centre), t));
    if (std::fabs(t - 1.0) <= cleanup_tol) ++i;
    if (i + 1 >= curve->count) return list;
    if (curve->count - i > 2) {
        if (!copy_front(&list, curve, i, curve->count - 1)) return list;
        list->points[0] = np;
    }
    curve->points[i + 1] = np;
    curve->count = i + 2;
    return list;
}

double bicontact_nearest_lower_end(const bicontact_curve* list, const vec3* q, const bicontact_curve* excluded,
                                   vec3* end) {
    double best = cleanup_no_end;
    for (const bicontact_curve* c = list; c != nullptr; c = c->next) {
        if (c == excluded || c->count == 0) continue;
        for (const vec3& e : {c->points[0].centre, c->points[c->count - 1].centre}) {
            if (!(e.z < q->z + cleanup_lower_slack)) continue;
            // hypot is never below the larger leg (it errs by less than a unit in the last
            // place), so an end with a leg beyond the best cannot come nearer: skip the hypot.
            if (std::fabs(e.x - q->x) > best * cleanup_leg_skip || std::fabs(e.y - q->y) > best * cleanup_leg_skip)
                continue;
            const double d = rv_dist_xy(e, *q);
            if (d < best) {
                best = d;
                *end = e;
            }
        }
    }
    return best;
}

int bicontact_extend_down(bicontact_curve* list_a, const bicontact_curve* list_b, double x) {
    // The ends on grids of cells of side x when x is a usable search distance.
    std::optional<end_index> index_a, index_b;
    if (x > 0.0 && x < cleanup_no_end) {
        index_a.emplace(list_a, x);
        if (list_b != nullptr) index_b.emplace(list_b, x);
    }
    end_index* ia = index_a ? &*index_a : nullptr;
    const end_index* ib = index_b ? &*index_b : nullptr;
    for (bicontact_curve* c = list_a; c != nullptr; c = c->next) {
        if (c->count == 0) continue;
        bool failed = false;
        (void)extend_end(list_a, list_b, ia, ib, c, x, false, &failed);
        if (!failed) (void)extend_end(list_a, list_b, ia, ib, c, x, true, &failed);
        if (failed) return -1;
    }
    return 1;
}

int bicontact_clean_short(bicontact_curve* list, double m) {
    for (bicontact_curve* c = list; c != nullptr; c = c->next) {
        if (c->count == 1 || (c->count >= 2 && bicontact_curve_length(c) < m)) c->count = 0;
        if (c->count == 0) continue;
        const vec3 f = c->points[0].centre, l = c->points[c->count - 1].centre;
        for (bicontact_curve* o = c->next; o != nullptr; o = o->next) {
            if (o->count < 2) continue;
            vec3& of = o->points[0].centre;
            vec3& ol = o->points[o->count - 1].centre;
            if (rv_dist(of, f) <= m) of = f;
            if (rv_dist(of, l) <= m) of = l;
            if (rv_dist(ol, f) <= m) ol = f;
            if (rv_dist(ol, l) <= m) ol = l;
        }
    }
    for (bicontact_curve* c = list; c != nullptr; c = c->next) {
        if (c->count < 2 || c->flags == nullptr) continue;
        bool any = false;
        for (std::int32_t i = 1; i < c->count; ++i) {
            if (rv_dist(c->points[i].centre, c->points[i - 1].centre) <= cleanup_tol) {
                c->flags[i] = 0;
                any = true;
            }
        }
        if (any) bicontact_curve_compact(c);
    }
    return 1;
}

int bicontact_meets_curve(const bicontact_curve* c, double x, vec3* out, int at_end, const bicontact_curve* k) {
    if (c->count < 2 || k->count < 2) return 0;
    const vec3 e = k->points[at_end != 0 ? k->count - 1 : 0].centre;
    vec3 n{};
    std::int32_t j = 0;
    const double dist = bicontact_curve_nearest(c, &e, &n, &j);
    if (dist < cleanup_meet_min || dist > x) return 0;
    vec3 u{}, v{};
    const int ok = at_end != 0 ? bicontact_tc_direction(k, k->count - 1, k->count - 2, &u)
                               : bicontact_tc_direction(k, 0, 1, &u);
    if (ok < 0 || bicontact_tc_direction(c, j + 1, j, &v) < 0) return 0;
    const double g = std::fabs(rv_dot(u, v));
    const double t = g > 0.0 ? std::sqrt(std::max(0.0, 1.0 - g * g)) / g : 1e300;
    double h = t < cleanup_tol || dist / t > 5.0 * x ? 5.0 * x : dist / t;
    const vec3 far = rv_add(e, rv_scale(u, h));
    const seg3 s{e.x, e.y, e.z, far.x, far.y, far.z};
    vec3 near{};
    if (bicontact_curve_nearest_segment(c, &s, &near) <= 0.25 * x) {
        *out = near;
        return 1;
    }
    return 0;
}

int bicontact_extend_to_curves(bicontact_curve* list, double x) {
    for (bicontact_curve* k = list; k != nullptr; k = k->next) {
        for (int at_end = 0; at_end <= 1; ++at_end) {
            if (k->count < 2) break;
            for (const bicontact_curve* c = list; c != nullptr; c = c->next) {
                if (c == k || c->count < 2) continue;
                vec3 out{};
                if (bicontact_meets_curve(c, x, &out, at_end, k) == 1 && bicontact_curve_extend_to(k, &out, at_end) > 0)
                    break;
            }
        }
    }
    return 1;
}

int bicontact_trim_turn_back(bicontact_curve* list) {
    for (bicontact_curve* c = list; c != nullptr; c = c->next) {
        const std::int32_t n = c->count;
        if (n <= 4 || c->flags == nullptr) continue;
        bool marked = false;
        if (bicontact_turns_back(&c->points[2].centre, &c->points[1].centre, &c->points[0].centre)) {
            c->flags[0] = 0;
            marked = true;
        }
        if (bicontact_turns_back(&c->points[n - 3].centre, &c->points[n - 2].centre, &c->points[n - 1].centre)) {
            c->flags[n - 1] = 0;
            marked = true;
        }
        if (marked) bicontact_curve_compact(c);
    }
    return 1;
}

}  // namespace tarnwick
