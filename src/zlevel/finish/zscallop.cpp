// Scallop step-down and the stored ".zpa" contour file. The step at a wall point follows from
// the engaged chord width of the cutting circle (cut_chord_width): the tool centre P touches
// the wall at C, the cutting circle's centre Q is P for a ball and the ring point towards C for
// a torus, and the horizontal share of |Q - C| scales that chord into a vertical step.
#include "zlevel/finish/zscallop.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "contact/raster.h"
#include "cycle/base/zfin_settings.h"
#include "zlevel/exchange/tolerances.h"
#include "zlevel/exchange/zlevel_state.h"

namespace tarnwick {

namespace {

double xy_distance(const double a[3], const double b[3]) {
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

}  // namespace

int scallop_step_at_point(double h, double* step, const tool_shape* tool, const double p[3],
                          const double c[3]) {
    if (tool == nullptr || step == nullptr) return -1;
    double q[3] = {p[0], p[1], p[2]};
    double r = 0.0;
    if (tool->type == 1) {
        r = tool->radius;
    } else if (tool->type == 3) {
        r = tool->corner;
        const double d = xy_distance(p, c);
        if (d >= scallop_zero_tol) {
            const double move = tool->radius - tool->corner;
            q[0] = p[0] + (c[0] - p[0]) / d * move;
            q[1] = p[1] + (c[1] - p[1]) / d * move;
        }
    } else {
        return -1;
    }
    const double w = cut_chord_width(r, h);
    const double b = std::sqrt((q[0] - c[0]) * (q[0] - c[0]) + (q[1] - c[1]) * (q[1] - c[1]) +
                               (q[2] - c[2]) * (q[2] - c[2]));
    if (b < scallop_zero_tol) return -1;
    *step = xy_distance(q, c) / b * w;
    return 1;
}

int scallop_step_of_level(const zpath_list* level, const tool_shape* tool, double height,
                          double* step) {
    if (step == nullptr) return -1;
    *step = 0.0;
    if (level == nullptr || tool == nullptr) return -1;
    bool found = false;
    double best = 0.0;
    for (int k = 0; k < level->count; ++k) {
        const zPath& zp = level->items[k];
        for (int j = 0; j < zp.count; ++j) {
            if (zp.contact_ref[j] < 0) continue;
            const double p[3] = {zp.pts[2 * j], zp.pts[2 * j + 1], zp.z};
            const double c[3] = {zp.contact_pt[3 * j], zp.contact_pt[3 * j + 1],
                                 zp.contact_pt[3 * j + 2]};
            double s = 0.0;
            if (scallop_step_at_point(height, &s, tool, p, c) != 1 || s < scallop_zero_tol) continue;
            if (!found || s < best) best = s;
            found = true;
        }
    }
    if (!found) return -1;
    *step = best;
    return 1;
}

int zlevels_insert_below(zlevels* list, int i, double step_a, double step_b) {
    // An index outside the list is refused like an empty list.
    if (list == nullptr || list->count <= 0 || i < 0 || i >= list->count) return -1;
    const double s = (step_a < step_b || list->tag[i] == 1) ? step_b : step_a;
    const double t = zlevels_merge_tolerance();
    const double z_new = list->z[i] - s + t;
    if (list->bottom < z_new) (void)zlevels_insert(list, z_new, scallop_level_gap, 0);  // merged or added alike
    const double limit = z_new + t + scallop_level_gap;
    int j = i + 1;
    while (j < list->count - 1 && list->z[j] > limit) {
        if (list->tag[j] == 1) {
            ++j;
            continue;
        }
        zlevels_remove(list, j);  // the next level moves into j and is tested there
    }
    return 1;
}

bool zpa_file_name(const char* apt, const char* directory, char* out, std::size_t size) {
    if (apt == nullptr || directory == nullptr || out == nullptr || size == 0) return false;
    const char* name = apt;
    for (const char* c = apt; *c != '\0'; ++c)
        if (*c == '/' || *c == '\\') name = c + 1;
    const std::size_t n = std::strlen(name);
    if (n == 0) return false;
    // The extension is replaced by "zpa"; a name without one gets ".zpa" rather than losing its
    // last characters.
    const char* dot = std::strrchr(name, '.');
    const std::size_t stem = dot != nullptr ? static_cast<std::size_t>(dot - name) : n;
    const std::size_t dir_len = std::strlen(directory);
    const bool needs_sep = dir_len > 0 && directory[dir_len - 1] != '/' && directory[dir_len - 1] != '\\';
    const int w = std::snprintf(out, size, "%s%s%.*s.zpa", directory, needs_sep ? "/" : "",
                                static_cast<int>(stem), name);
    if (w < 0 || static_cast<std::size_t>(w) >= size) {
        out[0] = '\0';
        return false;
    }
    return true;
}

const char* zpa_file_path() { return g_zlevel_state.kept.zpa_stored_path; }

int zpa_file_remove() {
    const zfin_settings& s = *zfin_settings_get();
    if (!zpa_file_name(s.apt.data(), s.zopz_path.data(), g_zlevel_state.kept.zpa_stored_path,
                       sizeof g_zlevel_state.kept.zpa_stored_path)) {
        g_zlevel_state.kept.zpa_stored_path[0] = '\0';
        return -1;
    }
    (void)std::remove(g_zlevel_state.kept.zpa_stored_path);  // a missing file is the usual case
    return 1;
}

int zpa_file_append_zpath(const zPath* zp) {
    if (g_zlevel_state.kept.zpa_stored_path[0] == '\0') return -1;
    return zpath_append_binary(g_zlevel_state.kept.zpa_stored_path, zp);
}

int zpa_file_write_list(const char* work_file) {
    if (work_file == nullptr || g_zlevel_state.kept.zpa_stored_path[0] == '\0') return -1;
    zpath_list_owner list(zpath_list_read_file(g_zlevel_state.kept.zpa_stored_path));
    if (list == nullptr) return -1;
    if (file_truncate(work_file) < 0) return -1;
    for (int k = 0; k < list->count; ++k)
        if (zpath_append_binary(work_file, &list->items[k]) < 0) return -1;
    return 1;
}

}  // namespace tarnwick
