// stand-in
#include "zlevel/zscallop.h"

namespace tarnwick {

// Each function answers with a fixed code and reads none of its arguments: the step query gives -1
// and leaves *step unwritten, the others give 1.
int scallop_step_of_level(const zpath_list*, const tool_shape*, double, double*) { return -1; }
int zlevels_insert_below(zlevels*, int, double, double) { return 1; }
int zpa_file_remove() { return 1; }
int zpa_file_append_zpath(const zPath*) { return 1; }
int zpa_file_write_list(const char*) { return 1; }

}  // namespace tarnwick
