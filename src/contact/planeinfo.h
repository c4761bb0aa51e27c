// The collecting plane-information callback: while a model file is read, it gathers the
// triangles of every horizontal plane surface the reader reports and the plane heights, which
// the Z-level code then uses as extra levels (highest first, near-equal heights once). The
// record is module-wide; the Z-level control clears it, creates its two lists and installs the
// callback with planeinfo_context_set before it loads the model.
#pragma once

#include <cstdint>

#include "geom/planeinfo_event.h"
#include "geom/tlist.h"
#include "geom/trilist.h"

namespace tarnwick {

inline constexpr const char* planeinfo_source = "planeinfo";
// Plane surfaces of less area are logged as small.
inline constexpr double planeinfo_small_area = 0.001;
// Plane heights closer than this are one height.
inline constexpr double planeinfo_height_tol = 1e-5;

struct planeinfo {
    std::int16_t started;
    std::int16_t finished;
    trilist* triangles;  // the plane surfaces' triangles, shifted by their z shift
    dbl_list* heights;   // one per plane surface: z shift + plane height
    std::int32_t found;
};

// The record the callback fills.
extern planeinfo g_planeinfo;

// 1, or -1 when a triangle cannot be stored (reported under the source "planeinfo").
int planeinfo_callback(const planeinfo_event* event);
// Descending order of two doubles: -1 when a > b, else 1 (never 0).
[[nodiscard]] int planeinfo_height_cmp(const void* a, const void* b);

}  // namespace tarnwick
