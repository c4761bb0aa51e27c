// Point list operations that look at the path's shape: arc-length parameters, length over the
// runs between breaks, densification, the z classification of macro and link moves, and the
// resolution of pending points between anchors.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "geom/plist.h"

namespace tarnwick {
namespace {

bool is_break(const point_list* l, int i) { return plist_type(l, i) == pt_type::break_point; }

double seg_len(const point_list* l, int i) { return vec3_dist(&l->points[i - 1], &l->points[i]); }

// Mode 2: z never falls along a run; only the first run stays, everything after its closing
// break becomes a break.
void classify_monotone(point_list* l) {
    bool in_run = false;
    double top = 0.0;
    for (int i = 0; i < l->count; ++i) {
        if (is_break(l, i)) {
            in_run = false;
            continue;
        }
        if (in_run && l->points[i].z < top) l->points[i].z = top;
        top = l->points[i].z;
        in_run = true;
    }
    int j = 0;
    while (j < l->count && (is_break(l, j) || plist_type(l, j) == pt_type::deleted)) ++j;
    int k = j + 1;
    while (k < l->count && !is_break(l, k)) ++k;
    for (int i = k + 1; i < l->count; ++i) plist_set_type(l, i, pt_type::break_point);
}

bool is_rising(const point_list* l, int i) { return plist_type(l, i) == pt_type::rising; }

// Mode 3: rising stretches and isolated or short pieces become breaks.
void classify_rising(point_list* l) {
    const int c = l->count;
    int n = 0;
    for (int i = 0; i < c; ++i) {
        if (is_break(l, i)) continue;
        ++n;
        const bool ends_run = i == c - 1 || is_break(l, i + 1);
        if (ends_run && n == 1) {
            plist_set_type(l, i, pt_type::break_point);
            n = 0;
        } else if (i + 1 < c && l->points[i + 1].z - l->points[i].z > plist_rise_tol) {
            plist_set_type(l, i, pt_type::rising);
            n = 0;
        }
    }
    // Rising stretches that climb less than the limit in all are no rise after all.
    for (int a = 0; a < c; ++a) {
        if (!is_rising(l, a)) continue;
        int b = a;
        while (b + 1 < c && is_rising(l, b + 1)) ++b;
        if (a >= 1 && b + 1 < c) {
            double climb = 0.0;
            for (int k = a; k <= b + 1; ++k) climb += std::fabs(l->points[k].z - l->points[k - 1].z);
            if (climb < plist_rise_limit) {
                for (int k = a; k <= b; ++k) plist_set_type(l, k, pt_type::regular);
            }
        }
        a = b;
    }
    // Runs between breaks and rises that are shorter than the limit go as well.
    for (int a = 0; a < c; ++a) {
        if (is_break(l, a) || is_rising(l, a)) continue;
        int b = a;
        double len = 0.0;
        while (b + 1 < c && !is_break(l, b + 1) && !is_rising(l, b + 1)) {
            ++b;
            len += seg_len(l, b);
        }
        if (len < plist_rise_limit) {
            for (int k = a; k <= b; ++k) plist_set_type(l, k, pt_type::rising);
        }
        a = b;
    }
    for (int i = 0; i < c; ++i) {
        if (is_rising(l, i)) plist_set_type(l, i, pt_type::break_point);
    }
}

}  // namespace

int plist_param_by_length(point_list* list) {
    if (list == nullptr || list->count <= 0) return 0;
    list->params[0] = 0.0;
    for (int i = 1; i < list->count; ++i) list->params[i] = list->params[i - 1] + seg_len(list, i);
    return list->count;
}

double plist_length(const point_list* list) {
    double len = 0.0;
    if (list == nullptr) return len;
    for (int i = 1; i < list->count; ++i) {
        if (!is_break(list, i - 1) && !is_break(list, i)) len += seg_len(list, i);
    }
    return len;
}

int plist_densify(point_list* list, double step) {
    if (std::fabs(step) < plist_min_step) return 0;
    if (list == nullptr) return -1;
    plist_param_by_length(list);
    for (int i = 1; i < list->count; ++i) {
        if (is_break(list, i - 1) || is_break(list, i)) continue;
        const double len = seg_len(list, i);
        if (step + plist_min_step > len) continue;
        // A list cannot hold more points than an int32 counts: refuse before converting.
        const double pieces = std::trunc(len / step) + 1.0;
        if (pieces > static_cast<double>(INT32_MAX - list->count)) return -1;
        const int n = static_cast<int>(pieces);
        const bool fixed = plist_type(list, i - 1) == pt_type::fixed || plist_type(list, i) == pt_type::fixed;
        const int kind = pt_kind(fixed ? pt_type::fixed : pt_type::regular, pt_source_interpolated);
        // The ends are copied: the inserts may move the arrays.
        const vec3 a = list->points[i - 1];
        const vec3 b = list->points[i];
        const double pa = list->params[i - 1];
        const double pb = list->params[i];
        for (int k = 1; k < n; ++k) {
            const double t = static_cast<double>(k) / n;
            const vec3 p{(1.0 - t) * a.x + t * b.x, (1.0 - t) * a.y + t * b.y, (1.0 - t) * a.z + t * b.z};
            if (plist_insert_sorted(list, (1.0 - t) * pa + t * pb, &p, kind, &p, 1) < 0) return -1;
        }
        if (n > 1) i += n - 1;  // the new short segments are not split again
    }
    return 1;
}

void plist_classify_z(point_list* list, int mode) {
    if (list == nullptr) return;
    if (mode == 2) classify_monotone(list);
    if (mode == 3) classify_rising(list);
}

void plist_resolve_pending(point_list* list, double distance) {
    if (list == nullptr) return;
    auto is_anchor = [list](int i) {
        const pt_type t = plist_type(list, i);
        return plist_source(list, i) != 0 && t != pt_type::break_point && t != pt_type::pending;
    };
    int prev = -1;
    int next = -1;
    bool next_known = false;
    double gap = 0.0;
    for (int i = 0; i < list->count; ++i) {
        if (is_anchor(i)) {
            prev = i;
            next_known = false;
            continue;
        }
        if (prev >= 0 && !next_known) {
            next = i + 1;
            while (next < list->count && !is_anchor(next)) ++next;
            if (next >= list->count) next = -1;
            next_known = true;
            if (next >= 0) gap = vec3_dist(&list->points[prev], &list->points[next]);
        }
        if (plist_type(list, i) != pt_type::pending) continue;
        const bool bridged = prev >= 0 && next_known && next > i && gap < distance;
        plist_set_type(list, i, bridged ? pt_type::bridged : pt_type::break_point);
    }
}

}  // namespace tarnwick
