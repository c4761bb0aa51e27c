// The current Z-level settings record (one static instance with the defaults) and the
// module-wide Z-level precision.
#include "cycle/base/zfin_settings.h"

namespace tarnwick {
namespace {

constinit zfin_settings g_zfin_settings{};
constinit double g_zfin_precision = -1.0;

}  // namespace

zfin_settings* zfin_settings_get() { return &g_zfin_settings; }
double zfin_precision() { return g_zfin_precision; }
void zfin_precision_set(double value) { g_zfin_precision = value; }

}  // namespace tarnwick
