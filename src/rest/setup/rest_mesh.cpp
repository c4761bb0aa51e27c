// The facet filter window and the face test: a face is kept when it reaches into the window
// around the work boundaries (a vertex inside, an edge crossing the window's border, or the
// window lying inside the face).
#include "rest/setup/rest_mesh.h"

#include <algorithm>
#include <array>
#include <vector>

#include "cycle/base/cfg_block.h"
#include "geom/csys.h"
#include "geom/frame_workplane.h"
#include "geom/seg2geom.h"
#include "models/boundary.h"
#include "models/mesh.h"
#include "rest/setup/rest_state.h"

namespace tarnwick {
namespace {

}  // namespace

int rest_mesh_window_set() {
    const cfg_block_record& b = g_cfg_block;
    // Stored before the read, so that the early return without a boundary leaves an unlimited
    // window and not the one of an earlier run.
    g_rest_state.mesh_window = rest_mesh_window{-rest_mesh_unlimited, -rest_mesh_unlimited,
                                                rest_mesh_unlimited, rest_mesh_unlimited};
    boundary_owner head;
    if (!g_rest_state.release.mesh_window_nesting_off) {
        head.reset(boundary_read(b.boundary.data(), 0.0, 0.0));  // no nesting switch: islands by pairs
    } else {
        boundary_nesting_off_set(1);
        head.reset(boundary_read(b.boundary.data(), 0.0, 0.0));
        // Switched back at once, so that later boundary reads do not inherit the setting.
        boundary_nesting_off_set(0);
    }
    if (!head) return 0;
    // Starts inside out, so that the first record's box replaces all four limits.
    rest_mesh_window w{rest_mesh_unlimited, rest_mesh_unlimited, -rest_mesh_unlimited,
                       -rest_mesh_unlimited};
    for (const boundary_rec* p = head.get(); p != nullptr; p = p->next) {
        w.xmin = std::min(w.xmin, p->xmin);
        w.ymin = std::min(w.ymin, p->ymin);
        w.xmax = std::max(w.xmax, p->xmax);
        w.ymax = std::max(w.ymax, p->ymax);
    }
    // Depths 3 and 5 with ref_radius 4 give a margin of 5 + 8 = 13 on each side. Two negative
    // depths would cut into it; init_late_settings replaces such values.
    const double d = std::max(b.proj_depth, b.zproj_depth) + 2.0 * b.ref_radius;
    g_rest_state.mesh_window = rest_mesh_window{w.xmin - d, w.ymin - d, w.xmax + d, w.ymax + d};
    return 1;
}

int rest_mesh_face_filter(int n, const double* x, const double* y, const double* z) {
    if (n < 1 || x == nullptr || y == nullptr || z == nullptr) return 0;
    const rest_mesh_window& w = g_rest_state.mesh_window;
    std::vector<pt2> p(static_cast<std::size_t>(n));
    double xmin = rest_mesh_unlimited, ymin = rest_mesh_unlimited;
    double xmax = -rest_mesh_unlimited, ymax = -rest_mesh_unlimited;
    for (int i = 0; i < n; ++i) {
        vec3 v{x[i], y[i], z[i]};
        // The window test needs all three conversions, in this order; z goes along because a
        // turned frame can mix it into x and y.
        csys_to_a(&v);
        (void)mesh_scale_point(&v);
        frame_apply_point(&v);
        p[static_cast<std::size_t>(i)] = pt2{v.x, v.y};
        xmin = std::min(xmin, v.x);
        ymin = std::min(ymin, v.y);
        xmax = std::max(xmax, v.x);
        ymax = std::max(ymax, v.y);
    }
    // Disjoint boxes settle most distant faces cheaply; boxes that merely touch go on to the exact
    // tests.
    if (xmax < w.xmin || xmin > w.xmax || ymax < w.ymin || ymin > w.ymax) return 0;
    for (const pt2& q : p) {
        // Strict comparisons: a vertex exactly on the border is left to the edge test.
        if (q.x > w.xmin && q.x < w.xmax && q.y > w.ymin && q.y < w.ymax) return 1;
    }
    const std::array<seg2, 4> border{seg2{w.xmin, w.ymin, w.xmax, w.ymin}, seg2{w.xmax, w.ymin, w.xmax, w.ymax},
                                     seg2{w.xmax, w.ymax, w.xmin, w.ymax}, seg2{w.xmin, w.ymax, w.xmin, w.ymin}};
    std::vector<seg2> face(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const pt2& a = p[static_cast<std::size_t>(i)];
        // The modulo closes the outline: with n = 4, edge 3 runs from vertex 3 back to vertex 0.
        const pt2& c = p[static_cast<std::size_t>((i + 1) % n)];
        face[static_cast<std::size_t>(i)] = seg2{a.x, a.y, c.x, c.y};
        for (const seg2& e : border) {
            pt2 out{};
            if (seg2_intersect(&face[static_cast<std::size_t>(i)], &e, &out) != 0) return 1;
        }
    }
    // With no vertex inside and no edge crossing, the window lies wholly inside or wholly outside
    // the face, so one corner decides for all of it.
    const pt2 corner{w.xmin, w.ymin};
    return contour2_winding(face.data(), n, &corner) != 0 ? 1 : 0;
}

}  // namespace tarnwick
