// Turn-back trimming of a path (see plist_trim.h).
#include "geom/plist_trim.h"

#include <cmath>

#include "geom/plist_reduce.h"

namespace tarnwick {
namespace {

// True when the path turns back at point i: both neighbouring segments have length and their
// unit directions point nearly opposite ways.
bool turns_back(const point_list& l, int i) {
    const vec3& a = l.points[i - 1];
    const vec3& b = l.points[i];
    const vec3& c = l.points[i + 1];
    const vec3 u{b.x - a.x, b.y - a.y, b.z - a.z};
    const vec3 v{c.x - b.x, c.y - b.y, c.z - b.z};
    const double lu = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    const double lv = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (lu < plist_trim_min_len || lv < plist_trim_min_len) return false;
    return (u.x * v.x + u.y * v.y + u.z * v.z) / (lu * lv) < plist_trim_turn_dot;
}

}  // namespace

int plist_trim_reversals(point_list* list) {
    if (list == nullptr || list->points == nullptr || list->kinds == nullptr || list->count < 3)
        return 0;
    const int n = list->count;
    int first = -1;
    for (int i = 1; i <= n - 2 && first < 0; ++i) {
        if (turns_back(*list, i)) first = i;
    }
    if (first < 0) return 0;
    int last = first;
    for (int j = n - 2; j >= 1; --j) {
        if (turns_back(*list, j)) {
            last = j;
            break;
        }
    }
    bool cut_front = true, cut_back = true;
    if (first == last) {
        cut_front = last < n / 2;
        cut_back = !cut_front;
    }
    if (cut_front) {
        for (int k = 0; k < first; ++k) plist_set_type(list, k, pt_type::deleted);
    }
    if (cut_back) {
        for (int k = last + 1; k < n; ++k) plist_set_type(list, k, pt_type::deleted);
    }
    plist_remove_deleted(list);
    return 1;
}

}  // namespace tarnwick
