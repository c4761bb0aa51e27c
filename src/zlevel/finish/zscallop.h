// Scallop-height step-down and the stored level contours of a run. After each level the control
// asks scallop_step_of_level for the largest step that keeps the scallop on the level's walls at
// *SCAL_HEIGHT and puts the next level that far down (zlevels_insert_below). With *ZOPT_WRITE
// every level contour is also appended to a stored ".zpa" file named after *APT in *ZOPZ_PATH,
// and a later run with *ZOPT_READ copies that file into its work file (zpa_file_write_list).
#pragma once

#include "geom/model.h"
#include "geom/zpath.h"
#include "zlevel/exchange/zlevels.h"
#include "zlevel/exchange/zpath_list.h"

namespace tarnwick {

// Steps below this count as no step; distances below it are zero.
inline constexpr double scallop_zero_tol = 1e-5;

// 1 and the step at one point P of a level with its contact point C; -1 for a tool that is
// neither ball (1) nor torus (3), or when the reference point coincides with C.
int scallop_step_at_point(double h, double* step, const tool_shape* tool, const double p[3],
                          const double c[3]);
// The smallest step of at least scallop_zero_tol over all model-contact points of the level;
// 1, or -1 with the step 0 when no point gives one.
int scallop_step_of_level(const zpath_list* level, const tool_shape* tool, double height,
                          double* step);
// Inserts the level step s below level i (s = b when a < b or level i is tagged 1, else a) and
// removes the untagged levels that lie between; 1, -1 for a null or empty list.
int zlevels_insert_below(zlevels* list, int i, double step_a, double step_b);

// Makes the stored contour file path from *ZOPZ_PATH and *APT and removes that file; 1, -1 when
// *APT gives no name or the path does not fit.
int zpa_file_remove();
// Appends one record to the stored file; 1, -1 when it cannot be opened or a write is short.
int zpa_file_append_zpath(const zPath* zp);
// Empties the work file and copies every record of the stored file into it; 1. -1 when the
// stored file cannot be read (no path yet, missing or corrupt): the work file is left as it is.
int zpa_file_write_list(const char* work_file);
// The stored contour file path ("" until zpa_file_remove has run).
[[nodiscard]] const char* zpa_file_path();
// The stored file name for *APT and *ZOPZ_PATH: the file name part of apt with its extension
// replaced by "zpa" (".zpa" appended when it has none) inside the directory. false when apt
// has no file name or the result does not fit.
bool zpa_file_name(const char* apt, const char* directory, char* out, std::size_t size);

}  // namespace tarnwick
