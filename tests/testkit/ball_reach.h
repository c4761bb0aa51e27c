// Whether a ball position stands clear of a mesh for the whole vertical tool, by the exact drop
// of the probe's oracle (probe/tool_drop_oracle.h): the ball of radius r centred at c, shrunk by
// a depth about its centre, and its shank do not meet the triangles. The depth is so measured
// across the surface: beside a vertical wall a rounding error is no gouge, while a shank under a
// face that leans out is one however far the tool would have to rise.
#pragma once

#include <vector>

#include "geom/types.h"
#include "probe/tool_drop_oracle.h"

namespace testkit {

struct ball_reach {
    tarnwick::verify::tool_drop_oracle oracle;
    double radius;

    ball_reach(const std::vector<tarnwick::tri3>& tris, double r) : oracle(triangles_of(tris), {r, r}), radius(r) {}

    // True when the model reaches at most depth into the ball (and its shank) centred at c.
    [[nodiscard]] bool within(const tarnwick::vec3& c, double depth) const {
        const double r = radius - depth;
        return !(oracle.drop_at(c.x, c.y, {r, r}).z > c.z - r);
    }

private:
    static std::vector<tarnwick::verify::triangle> triangles_of(const std::vector<tarnwick::tri3>& tris) {
        std::vector<tarnwick::verify::triangle> out;
        out.reserve(tris.size());
        for (const tarnwick::tri3& t : tris) {
            tarnwick::verify::triangle v{};
            for (int k = 0; k < 3; ++k) v[k] = {t.v[k].x, t.v[k].y, t.v[k].z};
            out.push_back(v);
        }
        return out;
    }
};

}  // namespace testkit
