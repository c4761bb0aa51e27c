// Start segments at the places where the level crosses the boundary contours. The start
// hatches of the level mask sit on grid nodes, so a stretch of the level that lies between the
// nodes (in a lobe of the boundary behind a neck narrower than a cell, or in a narrow lobe) has
// no hatch and is never traced; its ends are then missing from the boundary when the traces
// are closed along it. Walking every contour and dropping the tool on the slab triangles finds
// those crossings without the grid.
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "contact/drop_query.h"
#include "geom/geom2d.h"
#include "geom/kont2d.h"
#include "geom/tri_mesh.h"
#include "geom/trilist.h"
#include "zlevel/rough/arczpath.h"

namespace tarnwick {
namespace {

// Most grid cells per axis of the drop index.
constexpr int drop_index_cells = 256;
// Bisection steps at most when a crossing is narrowed down.
constexpr int crossing_bisections = 60;
// Margin of the skips in slab_above, a fraction of the tool radius and the level's height.
constexpr double slab_skip_rel = 1e-6;

// Items with plan boxes, bucketed by those boxes widened by the tool's radius, for queries of
// the tool at single points.
class reach_index {
public:
    // box(i, lo, hi) gives the plan box of item i.
    template <class Box>
    reach_index(int count, pt2 lo, pt2 hi, double r, const Box& box) {
        if (count <= 0 || !(r > 0)) return;
        x0_ = lo.x - r;
        y0_ = lo.y - r;
        const double w = hi.x + r - x0_, h = hi.y + r - y0_;
        cell_ = std::max({r, w / drop_index_cells, h / drop_index_cells});
        nx_ = std::max(1, static_cast<int>(std::ceil(w / cell_)));
        ny_ = std::max(1, static_cast<int>(std::ceil(h / cell_)));
        // Two passes over the items: the count of each cell, then its items, one array.
        first_.assign(static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_) + 1, 0);
        for (const bool fill : {false, true}) {
            if (fill) {
                for (std::size_t c = 1; c < first_.size(); ++c) first_[c] += first_[c - 1];
                items_.resize(static_cast<std::size_t>(first_.back()));
            }
            for (int i = 0; i < count; ++i) {
                pt2 a{}, b{};
                box(i, &a, &b);
                const int cx0 = column(a.x - r, x0_, nx_), cx1 = column(b.x + r, x0_, nx_);
                const int cy0 = column(a.y - r, y0_, ny_), cy1 = column(b.y + r, y0_, ny_);
                for (int cy = cy0; cy <= cy1; ++cy)
                    for (int cx = cx0; cx <= cx1; ++cx) {
                        const std::size_t c = static_cast<std::size_t>(cy) * static_cast<std::size_t>(nx_) +
                                              static_cast<std::size_t>(cx);
                        // Counting writes behind the cell (the prefix sum moves it into place);
                        // filling takes the cell's next free place.
                        if (fill) items_[static_cast<std::size_t>(first_[c]++)] = i;
                        else ++first_[c + 1];
                    }
            }
        }
        // Filling moved each cell's start onto the next one's: move the starts back.
        for (std::size_t c = first_.size() - 1; c > 0; --c) first_[c] = first_[c - 1];
        first_[0] = 0;
    }

    // The items whose widened boxes may hold p; empty outside the index.
    [[nodiscard]] std::span<const int> near(pt2 p) const {
        if (first_.empty() || p.x < x0_ || p.y < y0_ || p.x > x0_ + nx_ * cell_ || p.y > y0_ + ny_ * cell_) return {};
        const std::size_t c = static_cast<std::size_t>(column(p.y, y0_, ny_)) * static_cast<std::size_t>(nx_) +
                              static_cast<std::size_t>(column(p.x, x0_, nx_));
        return std::span<const int>(items_).subspan(static_cast<std::size_t>(first_[c]),
                                                    static_cast<std::size_t>(first_[c + 1] - first_[c]));
    }

private:
    [[nodiscard]] int column(double v, double origin, int n) const {
        return std::clamp(static_cast<int>(std::floor((v - origin) / cell_)), 0, n - 1);
    }

    double x0_ = 0, y0_ = 0, cell_ = 1;
    int nx_ = 0, ny_ = 0;
    std::vector<int> first_;  // per cell the first place in items_, and the end
    std::vector<int> items_;
};

reach_index slab_index(const trilist* tris, double r) {
    if (tris == nullptr) return reach_index(0, pt2{}, pt2{}, r, [](int, pt2*, pt2*) {});
    return reach_index(tris->count, pt2{tris->min.x, tris->min.y}, pt2{tris->max.x, tris->max.y}, r,
                       [&](int i, pt2* a, pt2* b) {
                           const tri3& t = tris->items[i];
                           *a = pt2{std::min({t.v[0].x, t.v[1].x, t.v[2].x}), std::min({t.v[0].y, t.v[1].y, t.v[2].y})};
                           *b = pt2{std::max({t.v[0].x, t.v[1].x, t.v[2].x}), std::max({t.v[0].y, t.v[1].y, t.v[2].y})};
                       });
}

reach_index cut_index(const kont2d_contour* cut, double r) {
    if (cut == nullptr) return reach_index(0, pt2{}, pt2{}, r, [](int, pt2*, pt2*) {});
    return reach_index(cut->count, pt2{cut->xmin, cut->ymin}, pt2{cut->xmax, cut->ymax}, r,
                       [&](int i, pt2* a, pt2* b) {
                           const seg2& g = cut->segments[i];
                           *a = pt2{std::min(g.x1, g.x2), std::min(g.y1, g.y2)};
                           *b = pt2{std::max(g.x1, g.x2), std::max(g.y1, g.y2)};
                       });
}

// Whether the tool at p stands above z on some slab triangle: its drop there (the highest height
// of its reference, ball centre or torus ring plane) lies above z. Only that answer is used, so
// the walk stops at the first triangle that lifts the tool above z, and a triangle that cannot
// lift it that high is not dropped on: a contact lies on the triangle within the tool's radius
// of the axis (in plan) and at most that radius below the reference (a torus' reference lies at
// most its tube radius above the contact). Both skips keep a margin of slab_skip_rel of the
// sizes involved against the rounding of the drop, so the answer is the full drop's.
bool slab_above(const reach_index& index, const trilist* tris, const arczpath_tool& tool, pt2 p, double z) {
    const double r = tool.radius;
    const double reach = r * (1 + slab_skip_rel);
    const double rise = r + slab_skip_rel * (r + std::fabs(z));
    double best = -std::numeric_limits<double>::infinity();
    for (const int i : index.near(p)) {
        const tri3& t = tris->items[i];
        if (std::max({t.v[0].z, t.v[1].z, t.v[2].z}) + rise <= z) continue;
        if (std::min({t.v[0].x, t.v[1].x, t.v[2].x}) - reach > p.x ||
            std::max({t.v[0].x, t.v[1].x, t.v[2].x}) + reach < p.x ||
            std::min({t.v[0].y, t.v[1].y, t.v[2].y}) - reach > p.y ||
            std::max({t.v[0].y, t.v[1].y, t.v[2].y}) + reach < p.y)
            continue;
        drop_query q{};
        q.tri = t;
        q.pos = vec3{p.x, p.y, 0};
        q.height = best;
        if (tool.kind == 3) {
            q.ring_radius = tool.radius - tool.corner;
            q.tube_radius = tool.corner;
            if (torus_drop_triangle(&q) > 0) best = q.height;
        } else {
            q.radius = tool.radius;
            if (sphere_drop_triangle(&q) > 0) best = q.height;
        }
        if (best > z) return true;
    }
    return false;
}

// Whether the flat tool's circle at p meets a cut segment of the level.
bool cut_reached(const reach_index& index, const kont2d_contour* cut, double r, pt2 p) {
    const auto near = index.near(p);
    return std::any_of(near.begin(), near.end(), [&](int i) { return pt_segment_distance(p, cut->segments[i]) < r; });
}

pt2 lerp(pt2 a, pt2 b, double t) { return pt2{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

}  // namespace

std::vector<arczpath_crossing> arczpath_boundary_crossings(const trilist* slab, const kont2d_contour* cut,
                                                           const kont2d_contour* boundary, const arczpath_tool* tool,
                                                           double z, double step) {
    std::vector<arczpath_crossing> out;
    const bool flat = tool != nullptr && tool->kind == 2;
    if ((flat ? cut == nullptr : slab == nullptr) || boundary == nullptr || tool == nullptr || !(tool->radius > 0) ||
        !(step > 0))
        return out;
    const reach_index index = flat ? cut_index(cut, tool->radius) : slab_index(slab, tool->radius);
    const auto blocked = [&](pt2 p) {
        return flat ? cut_reached(index, cut, tool->radius, p) : slab_above(index, slab, *tool, p, z);
    };
    // Crossings are narrowed to this, and the start segment lies this far inside the region.
    const double fine = arczpath_crossing_fine * tool->radius;
    struct sample {
        pt2 p;
        bool blocked;
    };
    std::vector<sample> samples;
    kont2d_for_each_with_islands(boundary, [&](const kont2d_contour& k) {
        samples.clear();
        for (int i = 0; i < k.count; ++i) {
            const seg2& s = k.segments[i];
            const pt2 a{s.x1, s.y1}, b{s.x2, s.y2};
            const int n = std::max(1, static_cast<int>(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / step)));
            for (int j = 0; j < n; ++j) {
                const pt2 p = lerp(a, b, static_cast<double>(j) / n);
                samples.push_back(sample{p, blocked(p)});
            }
        }
        const std::size_t m = samples.size();
        for (std::size_t i = 0; i < m; ++i) {
            const sample& a = samples[i];
            const sample& b = samples[(i + 1) % m];
            if (a.blocked == b.blocked) continue;
            pt2 free = a.blocked ? b.p : a.p;
            pt2 hit = a.blocked ? a.p : b.p;
            const pt2 from = free;
            const double length = std::hypot(hit.x - free.x, hit.y - free.y);
            if (!(length > 0)) continue;
            for (int it = 0; it < crossing_bisections && std::hypot(hit.x - free.x, hit.y - free.y) > fine; ++it) {
                const pt2 mid = lerp(free, hit, 0.5);
                (blocked(mid) ? hit : free) = mid;
            }
            // Inside the region beside the contour.
            const pt2 u{(hit.x - from.x) / length, (hit.y - from.y) / length};
            pt2 normal{-u.y, u.x};
            const pt2 at = lerp(free, hit, 0.5);
            if (kont2d_classify_point(boundary, pt2{at.x + fine * normal.x, at.y + fine * normal.y}) !=
                tri_mesh_class_material) {
                normal = pt2{-normal.x, -normal.y};
                if (kont2d_classify_point(boundary, pt2{at.x + fine * normal.x, at.y + fine * normal.y}) !=
                    tri_mesh_class_material)
                    continue;
            }
            // From the free sample where that lies inside, else from the narrowed free point.
            pt2 start{from.x + fine * normal.x, from.y + fine * normal.y};
            if (kont2d_classify_point(boundary, start) != tri_mesh_class_material)
                start = pt2{free.x + fine * normal.x, free.y + fine * normal.y};
            const pt2 end{hit.x + fine * normal.x, hit.y + fine * normal.y};
            if (kont2d_classify_point(boundary, start) != tri_mesh_class_material ||
                kont2d_classify_point(boundary, end) != tri_mesh_class_material)
                continue;
            out.push_back(arczpath_crossing{at, seg2{start.x, start.y, end.x, end.y}});
        }
        return true;
    });
    return out;
}

}  // namespace tarnwick
