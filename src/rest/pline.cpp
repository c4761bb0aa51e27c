// Pencil lines: the clean-up of the rest cycle's pencil paths.
#include "rest/pline.h"

#include "geom/plist.h"
#include "rest/rest_vec.h"

namespace tarnwick {
namespace {

bool is_break(const point_list* l, int i) { return plist_type(l, i) == pt_type::break_point; }

bool spike_at(const point_list* l, int j) {
    if (is_break(l, j - 1) || is_break(l, j) || is_break(l, j + 1)) return false;
    vec3 a{}, b{};
    if (!rv_unit(rv_sub(l->points[j], l->points[j - 1]), &a) ||
        !rv_unit(rv_sub(l->points[j + 1], l->points[j]), &b))
        return false;
    return rv_dot(a, b) < pline_spike_cos;
}

}  // namespace

int plist_remove_spikes(point_list* list) {
    if (list == nullptr) return 0;
    const int n = list->count;
    // Compacts in place while testing: the slots written so far all lie below j - 1, so the
    // test at j still sees the original points j - 1, j and j + 1.
    int k = 0;
    for (int i = 0; i < n; ++i) {
        if (i >= 2 && i < n - 2 && spike_at(list, i)) continue;
        list->points[k] = list->points[i];
        list->params[k] = list->params[i];
        list->kinds[k] = list->kinds[i];
        if (list->vectors != nullptr) list->vectors[k] = list->vectors[i];
        if (list->marks != nullptr) list->marks[k] = list->marks[i];
        ++k;
    }
    list->count = k;
    return k;
}

}  // namespace tarnwick
