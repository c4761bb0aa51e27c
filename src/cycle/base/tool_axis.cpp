// The tool axis of a cycle's tool frame, expressed in its NC frame and sent as "toolAxis";
// every cycle class sends it from its init stage.
#include "cycle/base/emit.h"
#include "cycle/base/frame.h"

namespace tarnwick {

void tool_axis_in_frame(cycle_class* cycle, double x, double y, double z) {
    frame16 tool = cycle->tool_frame;
    frame16 nc = cycle->nc_frame;
    tool[3] = tool[7] = tool[11] = 0.0;
    nc[3] = nc[7] = nc[11] = 0.0;
    frame16 nc_inverse;
    frame_invert(nc_inverse, nc);
    const point4 axis{x, y, z, 1.0};
    point4 world;
    frame_transform_point(world, tool, axis);
    point4 out;
    frame_transform_point(out, nc_inverse, world);
    tool_axis_emit(cycle, out[0], out[1], out[2]);
}

}  // namespace tarnwick
