// A cutter with shaft, chamfer, holder and head: a ball of radius 3, 20 of tip and a shaft of
// diameter 8 up to z 40, holder steps 20 and 30 wide up to z 50 and 60, the head 40 wide from
// z 70 to 90 with the largest diameter 80.
#pragma once

#include "geom/holder_geom.h"

namespace testkit {

inline tarnwick::holder_geom sample_holder_geom() {
    tarnwick::holder_geom g{};
    g.type = 1;
    g.radius = 3;
    g.corner = 3;
    g.z1 = 40;
    g.tip_length = 20;
    g.shaft_diameter = 8;
    g.chamfer_length = 2;
    g.z2 = 50;
    g.z3 = 60;
    g.d1 = 20;
    g.d2 = 30;
    g.z4 = 70;
    g.d3 = 40;
    g.z5 = 90;
    g.dmax = 80;
    return g;
}

}  // namespace testkit
