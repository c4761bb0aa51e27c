// The installed plane-information callback: module-wide, kept until cleared.
#include "geom/planeinfo_event.h"

namespace tarnwick {
namespace {

constinit planeinfo_fn g_planeinfo_callback = nullptr;

}  // namespace

int planeinfo_context_set(planeinfo_fn callback) {
    g_planeinfo_callback = callback;
    return 1;
}

void planeinfo_context_clear() { g_planeinfo_callback = nullptr; }

planeinfo_fn planeinfo_context_get() { return g_planeinfo_callback; }

}  // namespace tarnwick
