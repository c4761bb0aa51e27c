// Projected boundary export: a boundary drawn as profile curves in a plane is put onto the
// surface model by tracing a ball cutter along each profile in a frame whose z axis is the
// projection direction. The contact paths go to a BND file "proj.bnd" and, for inspection, to
// the exchange file "proj.kvx" in the current directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "geom/types.h"

namespace tarnwick {

struct model;
struct point_list;

// Directions whose x and y are both below this look along z; shorter axes fail.
inline constexpr double proj_axis_tol = 0.00001;
// Computation scales of small balls.
inline constexpr double proj_scale_tiny = 25;  // radius below 1
inline constexpr double proj_scale_small = 2;  // radius below 2
// Room of the path list, and the trace's step limits.
inline constexpr std::int32_t proj_path_room = 10000;
inline constexpr double proj_step_min = 0.008;
inline constexpr double proj_step_max = 1.0;
inline constexpr double proj_top_clearance = 10;
inline constexpr const char* proj_bnd_name = "proj.bnd";
inline constexpr const char* proj_kvx_name = "proj.kvx";

// Sets frames A and B to the projection frame of the direction: 1, or -1 when none can be
// built.
int proj_frame_set(vec3 direction);
// 1 when the profiles were processed (boundary_path then names "proj.bnd" in work_dir when that
// file was written and its name fits the buffer), -1 on failure with boundary_path unchanged.
// The computation scale is 1 on return.
int projected_boundary_export(char* boundary_path, std::size_t boundary_size,
                              const char* model_path, const char* extra_path,
                              const char* extra2_path, const char* work_dir, int use_extra2,
                              int with_checks, vec3 direction, double radius);
// One BND block and one exchange contour per profile of the model's guide list: 1, or -1 when
// bnd_path cannot be opened. A failing trace ends the writing after the profiles done.
int projected_boundary_write(model* m, const char* bnd_path);
// The path as one "**BND 1" block and, when kvx is given, one exchange contour of its
// consecutive point pairs; points leave frame A.
void projected_path_write(std::FILE* bnd, std::FILE* kvx, const point_list* path);

}  // namespace tarnwick
