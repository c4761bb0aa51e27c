// Help file output. Placeholder until the help-file reader is built: it prints nothing and
// reports failure, which is what a missing help file gives.
#include "cycle/base/help.h"

namespace tarnwick {

int help_file_print(const char*, const char*) { return 0; }

}  // namespace tarnwick
