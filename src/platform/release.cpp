// Which release this library is. The only translation unit that reads TW_EARLIER_RELEASE: the
// current release's libraries compile it without the definition, and the earlier release's
// library links a second copy compiled with TW_EARLIER_RELEASE=1 in its place.
#include "platform/platform.h"

#ifndef TW_EARLIER_RELEASE
#define TW_EARLIER_RELEASE 0
#endif

namespace tarnwick {

bool earlier_release() noexcept { return TW_EARLIER_RELEASE != 0; }

}  // namespace tarnwick
