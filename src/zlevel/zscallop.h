// stand-in
#pragma once

#include "geom/model.h"
#include "geom/zpath.h"
#include "zlevel/zlevels.h"
#include "zlevel/zpath_list.h"

namespace tarnwick {

// Declares a step query that returns its step through a pointer beside an int status, an insertion
// into a zlevels list, and three zpa file calls.
int scallop_step_of_level(const zpath_list* level, const tool_shape* tool, double height,
                          double* step);
int zlevels_insert_below(zlevels* list, int i, double step_a, double step_b);
int zpa_file_remove();
int zpa_file_append_zpath(const zPath* zp);
int zpa_file_write_list(const char* work_file);

}  // namespace tarnwick
