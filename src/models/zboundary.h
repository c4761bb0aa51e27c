// Bindings of the sibling boundary libraries: the facet-export library writes the selected
// surfaces of an exchange file as a facet file, the Z-boundary library computes outline,
// offset and Z boundaries of a facet model as BND files. Each binding loads its library for
// one call and unloads it before returning; the transformation and the switches hold until
// the start of the next run. boundaries_create combines them for the rest machining driver.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geom/model.h"

namespace tarnwick {

// Library file names as the callers give them.
inline constexpr const char* facet_library_name = "kvx3dfdll.dll";
inline constexpr const char* zboundary_library_name = "kvZbnd.dll";
inline constexpr const char* zboundary_library_name_v90 = "kvZbnd90.dll";
// Longest library, facet or BND path the bindings build.
inline constexpr std::size_t zboundary_path_max = 511;
// Outline distance used while the process-wide one is below zboundary_distance_min.
inline constexpr double zboundary_outline_distance_default = 0.2;
inline constexpr double zboundary_distance_min = 0.00001;
// Tolerance of the offset operation in boundaries_create, and the export's last argument.
inline constexpr double zboundary_offset_tolerance = 0.01;
inline constexpr std::int32_t facet_export_fixed_argument = 100;
// Messages of boundaries_create (level 9).
inline constexpr int zboundary_msg_no_surfaces = 6023;
inline constexpr int zboundary_msg_creating = 875;
inline constexpr int zboundary_msg_cannot_generate = 304;
inline constexpr int zboundary_msg_generated = 5007;
inline constexpr int zboundary_msg_level = 9;

// The exports of the libraries, as the bindings call them.
extern "C" {
using facet_kvx_file_fn = std::int32_t (*)(const char* selection, double tolerance,
                                           const char* facet_path, std::int32_t fixed);
using set_transformation_fn = std::int32_t (*)(double scale, double* origin, double* x_axis,
                                               double* y_axis, double* z_axis);
using compute_zboundary_fn = std::int32_t (*)(const char* facet_path, double distance,
                                              const char* output_path);
using compute_zboundary_limit_fn = std::int32_t (*)(const char* limit_path,
                                                    const char* area_path, double distance,
                                                    const char* output_path);
using switch_fn = std::int32_t (*)(std::int32_t on);
using offset_boundary_fn = std::int32_t (*)(const char* selection, const char* facet_path,
                                            const tool_shape* cutter, double tolerance,
                                            const char* outline_path, const char* output_path);
using outline_boundary_fn = std::int32_t (*)(const char* facet_path, double distance,
                                             const char* output_path);
}

// The library directory plus "/" (unless it ends in "/" or "\") plus the name; a null or empty
// directory, or one that begins with a blank, gives the bare name. 1, or 0 when the result
// does not fit the buffer.
int zboundary_library_path(char* out, std::size_t size, const char* library_dir,
                           const char* name);

// Process-wide settings, 0 at start.
void zboundary_library_v90_set(int on);
void zboundary_outside_only_set(int on);
void zboundary_backdraft_set(int on);
void zboundary_outline_distance_set(double distance);
// The transformation and the switches as at load (a run's start; the set-up and the slope
// tail set the transformation before they call a library).
void zboundary_run_start();
void zboundary_set_transformation(double scale, const double origin[3], const double x_axis[3],
                                  const double y_axis[3], const double z_axis[3]);

int facet_library_export(const char* selection, const char* facet_path, const char* library_dir,
                         double tolerance);
int zboundary_compute(const char* library_dir, const char* facet_path, double distance,
                      const char* output_path);
int zboundary_compute_limit(const char* library_dir, const char* limit_path,
                            const char* area_path, double distance, const char* output_path);
int zboundary_offset(const char* library_dir, const char* selection, const char* facet_path,
                     const tool_shape* cutter, double tolerance, const char* outline_path,
                     const char* output_path);
int zboundary_outline(const char* library_dir, const char* facet_path, double distance,
                      const char* output_path);
// 1 when boundaries were generated (output_path names them), -1 otherwise. outline_path is
// read and may be replaced by the outline written; both buffers hold their sizes.
int boundaries_create(const char* library_dir, const char* work_dir, const char* selection,
                      double tolerance, char* outline_path, std::size_t outline_size,
                      const tool_shape* cutter, char* output_path, std::size_t output_size,
                      const char* facet_path);

}  // namespace tarnwick
