// Collecting plane surfaces and their heights from the model reader's events.
#include "contact/planeinfo.h"

#include <cmath>

#include "cycle/base/error.h"
#include "geom/sort.h"
#include "geom/types.h"

namespace tarnwick {

// Gathers plane triangles and their heights from a stream of events into one shared record. Plane
// events append to both lists, and the end event sorts the heights and thins them, so the heights
// are in order only after that event. The start event raises a flag and clears nothing, so lists
// left from an earlier run would keep growing.
planeinfo g_planeinfo{};

namespace {

int collect_plane(const planeinfo_event& e) {
    planeinfo& info = g_planeinfo;
    if (e.tris == nullptr || e.first >= e.end) return 1;
    double area = 0.0;
    for (std::int32_t i = e.first; i < e.end && i < e.tris->count; ++i) {
        // The shift goes into a copy, so the event's own triangle list stays as it was.
        tri3 t = e.tris->items[i];
        for (vec3& p : t.v) p.z += e.z_shift;
        if (trilist_append(info.triangles, t) < 0) {
            (void)error_report(-1, planeinfo_source, __LINE__);
            return -1;
        }
        area += tri3_area(&t);
    }
    if (dbl_list_push(info.heights, e.z_shift + e.height) < 0) {
        (void)error_report(-1, planeinfo_source, __LINE__);
        return -1;
    }
    info.found = 1;
    if (area < planeinfo_small_area) (void)error_log_text("small surface detected");
    return 1;
}

// Sorts the heights highest first and keeps one of each run of heights closer than 1e-5.
void finish_heights(dbl_list* heights) {
    if (heights == nullptr || heights->count < 1) return;
    (void)sort_records(heights->items, static_cast<std::size_t>(heights->count), sizeof(double),
                       planeinfo_height_cmp);
    // After a removal i stays put, so the next height is compared with the one kept, not the one
    // dropped: 10, 9.999995, 9.999988 loses the second and keeps the third, 1.2e-5 below 10.
    for (std::int32_t i = 0; i + 1 < heights->count;) {
        if (std::fabs(heights->items[i] - heights->items[i + 1]) < planeinfo_height_tol)
            dbl_list_remove(heights, i + 1);
        else
            ++i;
    }
}

}  // namespace

int planeinfo_callback(const planeinfo_event* event) {
    if (event == nullptr) return 1;
    switch (event->kind) {
        case planeinfo_start:
            g_planeinfo.started = 1;
            return 1;
        case planeinfo_plane:
            return collect_plane(*event);
        case planeinfo_end:
            finish_heights(g_planeinfo.heights);
            g_planeinfo.finished = 1;
            return 1;
        default:
            return 1;
    }
}

int planeinfo_height_cmp(const void* a, const void* b) {
    return *static_cast<const double*>(a) > *static_cast<const double*>(b) ? -1 : 1;
}

}  // namespace tarnwick
