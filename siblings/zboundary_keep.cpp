// The companion of the Z-boundary library: one record that outlasts the unloading of that
// library, because the companion itself is opened never to be unloaded (see zboundary_keep.h).
#include "models/zboundary_keep.h"

namespace {

constinit tarnwick::zbnd_keep g_keep{nullptr, 0, 0, 0};

}  // namespace

tarnwick::zbnd_keep* zbnd_keep_record(std::uint32_t layout) {
    return layout == tarnwick::zbnd_keep_layout ? &g_keep : nullptr;
}
