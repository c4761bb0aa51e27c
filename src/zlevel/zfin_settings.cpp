// The current Z-level settings record: one static instance with the defaults.
#include "zlevel/zfin_settings.h"

namespace tarnwick {
namespace {

constinit zfin_settings g_zfin_settings{};

}  // namespace

zfin_settings* zfin_settings_get() { return &g_zfin_settings; }

}  // namespace tarnwick
