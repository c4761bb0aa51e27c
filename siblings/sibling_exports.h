// The entry points of our sibling libraries, as the module's bindings call them by name.
#pragma once

#include <cstdint>

#include "geom/model.h"

// C linkage leaves parameter types out of the symbol, so a lookup by name still succeeds after a
// signature here changes.
#define SIBLING_EXPORT extern "C" __attribute__((visibility("default")))

SIBLING_EXPORT std::int32_t facet_kvx_file(const char* selection, double tolerance,
                                           const char* facet_path, std::int32_t fixed);

// Frame and scale stay in globals that later boundary calls read, so set them first; a null
// pointer returns -1 and leaves both unchanged.
SIBLING_EXPORT std::int32_t SetTransformation(double scale, double* origin, double* x_axis,
                                              double* y_axis, double* z_axis);
SIBLING_EXPORT std::int32_t OutsideContoursOnly(std::int32_t on);
SIBLING_EXPORT std::int32_t AllowBackdraft(std::int32_t on);
SIBLING_EXPORT std::int32_t ComputeZBoundary(const char* facet_path, double distance,
                                             const char* output_path);
SIBLING_EXPORT std::int32_t OutLineBoundary(const char* facet_path, double distance,
                                            const char* output_path);
// A distance of zero or less skips the bands, so the area is written whole.
SIBLING_EXPORT std::int32_t ComputeZBoundaryWithLimit(const char* limit_path,
                                                      const char* area_path, double distance,
                                                      const char* output_path);
// A null cutter counts as radius 0; an outline file without a block of three points gives -1.
SIBLING_EXPORT std::int32_t OffsetBoundary(const char* selection, const char* facet_path,
                                           const tarnwick::tool_shape* cutter, double tolerance,
                                           const char* outline_path, const char* output_path);
