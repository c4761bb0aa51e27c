// The brute-force distance oracle over the module's own triangles: the triangles copied into
// the verifier's mesh, and the distance from a point to it.
#pragma once

#include <array>
#include <vector>

#include "geom/types.h"
#include "testkit/pof_verify.h"

namespace testkit {

inline stl_mesh oracle_of(const std::vector<tarnwick::tri3>& tris) {
    stl_mesh m;
    for (const tarnwick::tri3& t : tris) {
        std::array<vec, 3> v{};
        for (int k = 0; k < 3; ++k) v[k] = {t.v[k].x, t.v[k].y, t.v[k].z};
        m.tris.push_back(v);
    }
    return m;
}

inline double clearance(const stl_mesh& mesh, const tarnwick::vec3& p) { return mesh_distance(mesh, {p.x, p.y, p.z}); }

}  // namespace testkit
