// The plane-information hook of the model readers: while a binary triangle file is read, the
// reader reports the horizontal plane surfaces it finds to an installed callback (start, one
// event per plane surface, end of surfaces, end of file). The Z-level code installs a
// collecting callback before it loads a model. The record and the hook sit here, below the
// readers (models) and the callback (contact), which both use them.
#pragma once

#include <cstdint>

namespace tarnwick {

struct trilist;

inline constexpr std::int32_t planeinfo_start = 1;
inline constexpr std::int32_t planeinfo_plane = 2;
inline constexpr std::int32_t planeinfo_surfaces_end = 3;
inline constexpr std::int32_t planeinfo_end = 4;

// One event; for kind 2 the plane's triangles are tris->items[first .. end - 1], every other
// field is 0 for the other kinds.
struct planeinfo_event {
    std::int32_t kind;
    trilist* tris;
    std::int32_t first;
    std::int32_t end;
    double z_shift;  // the allowance of the plane's surface, 0 for a plain model
    double height;
};

// A negative result for kinds 1 to 3 makes the reader fail.
using planeinfo_fn = int (*)(const planeinfo_event* event);

// Installs the callback; 1.
int planeinfo_context_set(planeinfo_fn callback);
void planeinfo_context_clear();
// The installed callback, or null.
[[nodiscard]] planeinfo_fn planeinfo_context_get();

}  // namespace tarnwick
