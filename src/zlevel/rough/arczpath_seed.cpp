// Start segments at the places where the level crosses the boundary contours. The start
// hatches of the level mask sit on grid nodes, so a stretch of the level that lies between the
// nodes (in a lobe of the boundary behind a neck narrower than a cell, or in a narrow lobe) has
// no hatch and is never traced; its ends are then missing from the boundary when the traces
// are closed along it. Walking every contour and dropping the tool on the slab triangles finds
// those crossings without the grid.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "contact/drop_query.h"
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

// The slab triangles bucketed by their plan boxes widened by the tool's radius, for drops of
// the tool at single points.
class slab_drop {
public:
    slab_drop(const trilist* tris, const arczpath_tool& tool) : tris_(tris), tool_(tool) {
        if (tris == nullptr || tris->count <= 0 || !(tool.radius > 0)) return;
        const double r = tool.radius;
        x0_ = tris->min.x - r;
        y0_ = tris->min.y - r;
        const double w = tris->max.x + r - x0_, h = tris->max.y + r - y0_;
        cell_ = std::max({r, w / drop_index_cells, h / drop_index_cells});
        nx_ = std::max(1, static_cast<int>(std::ceil(w / cell_)));
        ny_ = std::max(1, static_cast<int>(std::ceil(h / cell_)));
        // Two passes over the triangles: the count of each cell, then its items, one array.
        first_.assign(static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_) + 1, 0);
        for (const bool fill : {false, true}) {
            if (fill) {
                for (std::size_t c = 1; c < first_.size(); ++c) first_[c] += first_[c - 1];
                items_.resize(static_cast<std::size_t>(first_.back()));
            }
            for (int i = 0; i < tris->count; ++i) {
                const tri3& t = tris->items[i];
                const int cx0 = column(std::min({t.v[0].x, t.v[1].x, t.v[2].x}) - r, x0_, nx_);
                const int cx1 = column(std::max({t.v[0].x, t.v[1].x, t.v[2].x}) + r, x0_, nx_);
                const int cy0 = column(std::min({t.v[0].y, t.v[1].y, t.v[2].y}) - r, y0_, ny_);
                const int cy1 = column(std::max({t.v[0].y, t.v[1].y, t.v[2].y}) + r, y0_, ny_);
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

    // The highest height of the tool's reference (ball centre, torus ring plane) that touches a
    // slab triangle at (x, y); minus infinity where none lies under the tool.
    [[nodiscard]] double height(pt2 p) const {
        double best = -std::numeric_limits<double>::infinity();
        if (first_.empty() || p.x < x0_ || p.y < y0_ || p.x > x0_ + nx_ * cell_ || p.y > y0_ + ny_ * cell_) return best;
        const std::size_t c = static_cast<std::size_t>(column(p.y, y0_, ny_)) * static_cast<std::size_t>(nx_) +
                              static_cast<std::size_t>(column(p.x, x0_, nx_));
        for (int k = first_[c]; k < first_[c + 1]; ++k) {
            const int i = items_[static_cast<std::size_t>(k)];
            drop_query q{};
            q.tri = tris_->items[i];
            q.pos = vec3{p.x, p.y, 0};
            q.height = best;
            if (tool_.kind == 3) {
                q.ring_radius = tool_.radius - tool_.corner;
                q.tube_radius = tool_.corner;
                if (torus_drop_triangle(&q) > 0) best = q.height;
            } else {
                q.radius = tool_.radius;
                if (sphere_drop_triangle(&q) > 0) best = q.height;
            }
        }
        return best;
    }

private:
    [[nodiscard]] int column(double v, double origin, int n) const {
        return std::clamp(static_cast<int>(std::floor((v - origin) / cell_)), 0, n - 1);
    }

    const trilist* tris_;
    arczpath_tool tool_;
    double x0_ = 0, y0_ = 0, cell_ = 1;
    int nx_ = 0, ny_ = 0;
    std::vector<int> first_;  // per cell the first place in items_, and the end
    std::vector<int> items_;
};

pt2 lerp(pt2 a, pt2 b, double t) { return pt2{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

}  // namespace

std::vector<arczpath_crossing> arczpath_boundary_crossings(const trilist* slab, const kont2d_contour* boundary,
                                                           const arczpath_tool* tool, double z, double step) {
    std::vector<arczpath_crossing> out;
    if (slab == nullptr || boundary == nullptr || tool == nullptr || tool->kind == 2 || !(tool->radius > 0) ||
        !(step > 0))
        return out;
    const slab_drop drop(slab, *tool);
    const auto blocked = [&](pt2 p) { return drop.height(p) > z; };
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
