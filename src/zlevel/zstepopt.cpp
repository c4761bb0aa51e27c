// Step optimisation: the plane preparation and the mask's disc test; the two optimisations
// themselves are still stand-ins.
#include "zlevel/zstepopt.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <cstdio>

#include "cycle/base/error.h"
#include "cycle/base/sysutil.h"
#include "geom/geom2d.h"

namespace tarnwick {

double stepopti_clamp_factor(double f) {
    if (f < 0.1) return 0.1;
    if (f > 0.95 && f < 1.05) return 0.95;
    return f;
}

void stepopti_prepare_planes(dbl_list* planes, zlevels* levels, double corner, double tol) {
    if (planes == nullptr || levels == nullptr) return;
    std::sort(planes->items, planes->items + planes->count, std::greater<double>());
    for (int i = 1; i < planes->count;) {
        if (std::fabs(planes->items[i - 1] - planes->items[i]) < tol) dbl_list_remove(planes, i);
        else ++i;
    }
    for (int i = 0; i < planes->count;) {
        const double lz = corner + planes->items[i];
        if (lz < levels->bottom || lz > levels->top - 0.001) dbl_list_remove(planes, i);
        else ++i;
    }
    for (int i = 0; i < planes->count;) {
        const double lz = corner + planes->items[i];
        bool moved = false;
        for (int k = 0; k < levels->count && !moved; ++k) {
            if (std::fabs(levels->z[k] - lz) < tol) {
                levels->z[k] = lz;
                moved = true;
            }
        }
        if (moved) dbl_list_remove(planes, i);
        else ++i;
    }
}

bool stepopti_disc_meets_triangle(pt2 c, double r, const tri3& t) {
    if (std::hypot(t.v[0].x - c.x, t.v[0].y - c.y) < r) return true;
    const double x0 = t.v[0].x, y0 = t.v[0].y;
    const double ax = t.v[1].x - x0, ay = t.v[1].y - y0, bx = t.v[2].x - x0, by = t.v[2].y - y0;
    const double det = ax * by - ay * bx;
    if (std::fabs(det) > 0.001) {
        const double px = c.x - x0, py = c.y - y0;
        const double u = (px * by - py * bx) / det, v = (ax * py - ay * px) / det;
        if (u >= 0 && v >= 0 && u <= 1 && v <= 1 && u + v <= 1) return true;
    }
    for (int e = 0; e < 3; ++e) {
        const vec3& p = t.v[e];
        const vec3& q = t.v[(e + 1) % 3];
        const double dx = q.x - p.x, dy = q.y - p.y, fx = p.x - c.x, fy = p.y - c.y;
        double s1 = 0, s2 = 0;
        const int n = solve_quadratic(dx * dx + dy * dy, 2 * (fx * dx + fy * dy), fx * fx + fy * fy - r * r, &s1, &s2);
        if ((n >= 1 && s1 >= 0 && s1 <= 1) || (n >= 2 && s2 >= 0 && s2 <= 1)) return true;
    }
    return false;
}

int stepopti_write_bnd(const pkont3d* paths, const int_list* starts, const kont2d_contour* clip,
                       double z, const char* path) {
    if (paths == nullptr || starts == nullptr || starts->count == 0 || paths->count == 0 ||
        path == nullptr)
        return 0;
    char tmp[temp_name_size];
    if (temp_file_name(tmp, ".bnd") != 1) return -1;
    int result = 1;
    for (int c = 0; c < starts->count && result > 0; ++c) {
        const int first = starts->items[c];
        const int end = c + 1 < starts->count ? starts->items[c + 1] : paths->count;
        if (first < 0 || end > paths->count || first >= end) continue;
        kont2d_owner k{kont2d_new(nullptr, 1000)};
        if (k == nullptr) {
            result = -1;
            break;
        }
        for (int i = first; i < end && result > 0; ++i) {
            seg2 s{};
            (void)seg2_from_seg3(&s, &paths->segments[i]);
            if (kont2d_append(k.get(), s) < 0) result = -1;
        }
        k->closed = 1;
        if (result > 0 && kont2d_write_bnd_wz(k.get(), tmp) < 0) result = -1;
    }
    if (result > 0) {
        kont2d_owner read{kont2d_read_bnd(tmp, 1, 0)};
        if (read == nullptr) {
            result = -1;
        } else {
            kont2d_contour* cut = nullptr;
            const int r = kont2d_boolean_retry(read.get(), clip, 1, &cut);
            kont2d_owner cut_owner{cut};
            if (r < 0) {
                result = r;
            } else if (cut != nullptr) {
                for (kont2d_contour* k = cut; k != nullptr; k = k->next) (void)kont2d_set_z(k, z);
                if (kont2d_write_bnd_wz(cut, path) < 0) result = -1;
            }
        }
    }
    (void)std::remove(tmp);
    return result;
}

int stepopti_zfin(stepopti_record*, trilist*, dbl_list*, const char*) { return 1; }
int stepopti_dropnet_to_file(model*, const DropNet*, kont2d_contour*, zlevels*, const char*) {
    return 1;
}

}  // namespace tarnwick
