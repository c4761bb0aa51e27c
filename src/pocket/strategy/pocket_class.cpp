// The pocket class record's text release.
#include "pocket/strategy/pocket_class.h"

#include "cycle/base/mem.h"

namespace tarnwick {

void pocket_class::release_text(char* text) { sys_free(text); }

}  // namespace tarnwick
