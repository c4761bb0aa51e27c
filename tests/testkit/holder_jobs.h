// Models for the holder checks: horizontal plates as triangle pairs, and a job whose ball
// cutter (radius 1) carries a shaft of diameter 6 from 10 above its tip over plates 12 high,
// so that a plate at x = c meets the shaft of the points from c - 3 to c + 3 along the x axis.
#pragma once

#include <vector>

#include "geom/link_params.h"
#include "models/model_grid.h"
#include "testkit/tri_meshes.h"

namespace testkit {

// A horizontal rectangle at height z as two triangles.
inline std::vector<tri3> plate(double x0, double x1, double y0, double y1, double z) {
    return {tri3{{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}}}, tri3{{{x0, y0, z}, {x1, y1, z}, {x0, y1, z}}}};
}

// Plates 1 wide and 12 high across y = -10 .. 10, centred at the given x.
inline std::vector<tri3> plates(const std::vector<double>& centres) {
    std::vector<tri3> out;
    for (const double c : centres) {
        const std::vector<tri3> p = plate(c - 0.5, c + 0.5, -10, 10, 12);
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// A ball of radius s whose shaft (shaft_radii times s across) starts 10 s above its tip, under
// a plate over x -5 .. 15, y -5 .. 5 at height 12, all times s: the shaft meets the plate only
// when it is wider than the ball.
struct scaled_shaft_job {
    mesh_model mm;
    bool ok = false;
    scaled_shaft_job(double s, double shaft_radii) : mm(scaled_plate(s), make_tool(tarnwick::tool_type_ball, s, 0)) {
        mm.m.z_bottom = -1000.0 * s;
        mm.m.z_top = 1000.0 * s;
        mm.tool.tip_length = 10 * s;
        mm.tool.shaft_diameter = shaft_radii * s;
        ok = tarnwick::model_build_grid(&mm.m) == 1;
    }

private:
    static std::vector<tri3> scaled_plate(double s) {
        std::vector<tri3> t = plate(-5, 15, -5, 5, 12);
        for (tri3& tr : t)
            for (vec3& v : tr.v) v = {v.x * s, v.y * s, v.z * s};
        return t;
    }
};

struct plate_job {
    mesh_model mm;
    tarnwick::link_params lp{};
    explicit plate_job(const std::vector<double>& centres = {8.0}, double shaft = 6.0)
        : mm(plates(centres), make_tool(tarnwick::tool_type_ball, 1.0, 0)) {
        mm.tool.tip_length = 10;
        mm.tool.shaft_diameter = shaft;
        ok = tarnwick::model_build_grid(&mm.m) == 1;
    }
    bool ok = false;
};

}  // namespace testkit
