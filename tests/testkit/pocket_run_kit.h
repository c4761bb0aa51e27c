// Whole pocket runs in-process for the run tests: the pocket class started on a parameter file
// and a KVX geometry file, its result text read back into points, and the distances the tests
// measure that path with.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cycle/base/cycle.h"
#include "cycle/output/pof_reader.h"
#include "geom/plist.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/cycle/pocket_hooks.h"
#include "testkit/kvx_kit.h"
#include "testkit/testkit.h"

namespace testkit {

struct pocket_run_out {
    int code = -1;
    std::string text;
    std::vector<tarnwick::vec3> points;
};

// Writes pcf as "tmp.pcf" and the geometry body as "in.kvx" in the current directory, runs the
// pocket class on them and reads the result back into points.
inline pocket_run_out run_pocket(const std::string& pcf, const std::string& geometry) {
    using namespace tarnwick;
    write_file("tmp.pcf", pcf);
    write_file("in.kvx", kvx_file(geometry));
    const char* argv[] = {"kvCCP", "-stmp", "-POF"};
    pocket_run_out r;
    r.text = capture_stdout([&] {
        if (cycle_start(&pocket_cycle_class, argv, 3, cycle_start_full) != 0) r.code = cycle_run(&pocket_cycle_class);
        cycle_channels_free(&pocket_cycle_class);
    });
    write_file("tmp.pof", r.text);
    plist_owner list{plist_new(64, 1)};
    pof_callbacks_install(&pocket_pof_hooks);
    pocketsub_result_set(list.get());
    (void)pof_to_dxf("tmp.pof");
    pocketsub_result_set(nullptr);
    pof_callbacks_restore();
    r.points.assign(list->points, list->points + list->count);
    return r;
}

// Distance in XY from (px, py) to the segment a-b.
inline double seg_dist(double px, double py, const tarnwick::vec3& a, const tarnwick::vec3& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(px - a.x - t * dx, py - a.y - t * dy);
}

// Distance from (x, y) to the box, negative inside.
inline double outside_box(double x, double y, double x0, double y0, double x1, double y1) {
    const double dx = std::max({x0 - x, 0.0, x - x1});
    const double dy = std::max({y0 - y, 0.0, y - y1});
    if (dx == 0 && dy == 0) return -std::min({x - x0, x1 - x, y - y0, y1 - y});
    return std::hypot(dx, dy);
}

}  // namespace testkit
