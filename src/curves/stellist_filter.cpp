// The covered-hatch filter over a 3D profile contour.
#include "curves/stellist_filter.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "cycle/base/error.h"
#include "geom/types.h"
#include "geom/sort.h"
#include "geom/tlist.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// Sorts the hatches if needed, measures the spacing of the vertical and horizontal ones, then
// walks the contour segments while a moving window limits which hatches each segment is tested
// against. Covered hatches are only flagged during the walk, in a list parallel to the items,
// because the window's ranges are indices into the sorted list. The items are compacted in place
// once the walk is over, which keeps their order and so the sorted state.
constexpr int line_keep_flags = 2354;

bool vertical(const seg2& s) { return std::fabs(s.x1 - s.x2) < stellist_axis_tol; }
bool horizontal(const seg2& s) { return std::fabs(s.y1 - s.y2) < stellist_axis_tol; }

}  // namespace

int stellist_filter_by_contour(stellist* list, const pkont3d* pk, int first, int end) {
    if (list == nullptr || pk == nullptr) return 1;
    if (list->kind != stellist_kind_runs && list->kind != stellist_kind_steps) return 0;
    if (list->sort_state != stellist_sorted) {
        (void)sort_records(list->items, static_cast<std::size_t>(list->count), sizeof(seg2), stellist_cmp_hatch);
        list->sort_state = stellist_sorted;
    }
    const auto covers = list->kind == stellist_kind_runs ? stellist_covers_run : stellist_covers_edge;
    if (first < 0) first = 0;
    if (end > pk->count) end = pk->count;
    // The sign of the first nonzero tag in the range serves the cover tests of all segments: tags
    // 0, 0, -3, 5 give -1. It stays 0 when the range has no such tag.
    int t = 0;
    for (int i = first; i < end && t == 0; ++i) {
        if (pk->second_tags[i] != 0) t = pk->second_tags[i] > 0 ? 1 : -1;
    }
    stellist_window w{};
    // The spacing comes from the first neighbouring pair of verticals whose x grows, so duplicates
    // are passed over: x at 0, 0 and 5 gives 5. The horizontals are searched from the end instead.
    // A spacing without such a pair stays 0.
    for (std::int32_t i = 1; i < list->count && w.wx == 0.0; ++i) {
        const seg2 &a = list->items[i - 1], &b = list->items[i];
        if (vertical(a) && vertical(b) && b.x1 - a.x1 > 0) w.wx = b.x1 - a.x1;
    }
    for (std::int32_t i = list->count - 1; i > 0 && w.wy == 0.0; --i) {
        const seg2 &a = list->items[i - 1], &b = list->items[i];
        if (horizontal(a) && horizontal(b) && b.y1 - a.y1 > 0) w.wy = b.y1 - a.y1;
    }
    int_list* keep = int_list_new(list->count);
    for (std::int32_t i = 0; keep != nullptr && i < list->count; ++i) {
        if (int_list_push(keep, 1) < 0) {
            (void)int_list_free(keep);
            keep = nullptr;
        }
    }
    // Nothing has been removed at this point: the list may have been sorted, but it still holds
    // all its hatches.
    if (keep == nullptr) {
        error_report(tw_fail, stellist_source, line_keep_flags);
        return tw_fail;
    }
    list->window_flag = 1;
    const bool earlier = earlier_release();
    for (int i = first; i < end; ++i) {
        seg2 a{};
        (void)seg2_from_seg3(&a, &pk->segments[i]);
        const pkont3d_box& pb = pk->boxes[i];
        const double box[4] = {pb.xmin, pb.ymin, pb.xmax, pb.ymax};
        stellist_window_update(list, &w, box);
        for (const auto& range : {std::pair{w.v_first, w.v_end}, std::pair{w.n_first, w.n_end}}) {
            for (std::int32_t b = range.first; b < range.second; ++b) {
                if (b < 0 || b >= list->count) {
                    char text[64];
                    std::snprintf(text, sizeof text, "Indexfehler %d, %d", static_cast<int>(b),
                                  static_cast<int>(list->count));
                    (void)error_log_text(text);
                    continue;
                }
                // The ranges may overlap from segment to segment, and one cover is enough.
                if (keep->items[b] == 0) continue;
                const seg2& h = list->items[b];
                const double hx0 = std::fmin(h.x1, h.x2), hx1 = std::fmax(h.x1, h.x2);
                const double hy0 = std::fmin(h.y1, h.y2), hy1 = std::fmax(h.y1, h.y2);
                // Hatches whose bounding box lies farther than the margin from the segment's box
                // skip the cover test and stay.
                if (box[0] > hx1 + stellist_box_margin || hx0 > box[2] + stellist_box_margin ||
                    hy1 + stellist_box_margin < box[1] || box[3] + stellist_box_margin < hy0)
                    continue;
                // The earlier release's boundary-step test also reads the segment's vector.
                const int covered = earlier && list->kind == stellist_kind_steps
                                        ? stellist_covers_edge_side(a, h, t, pt2{pk->vectors[i].x, pk->vectors[i].y})
                                        : covers(a, h, t);
                if (covered == 1) keep->items[b] = 0;
            }
        }
    }
    std::int32_t n = 0;
    // The write index n never passes i, so no unread hatch is overwritten. Flags 1, 0, 1 move item
    // 2 into slot 1 and leave a count of 2.
    for (std::int32_t i = 0; i < list->count; ++i) {
        if (keep->items[i] != 0) list->items[n++] = list->items[i];
    }
    list->count = n;
    (void)int_list_free(keep);
    return 1;
}

}  // namespace tarnwick
