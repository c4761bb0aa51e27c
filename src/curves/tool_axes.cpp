// Tool axes along a point list: horizontal path normals sampled in a window around each point
// (wrapping around on a closed path) are averaged and tilted from the vertical; the axes'
// azimuth and elevation are then unwrapped across the 360-degree seam, smoothed within a band
// of the given tolerance and turned back into unit vectors.
#include "curves/tool_axes.h"

#include <cmath>
#include <new>
#include <numbers>
#include <vector>

#include "curves/smooth.h"
#include "geom/plist.h"

namespace tarnwick {
namespace {

constexpr double rad_to_deg = 180.0 / std::numbers::pi;
constexpr double deg_to_rad = std::numbers::pi / 180.0;

struct normal_sum {
    double x = 0.0;
    double y = 0.0;
    int count = 0;
};

// Adds the side normal of the segment that holds parameter t, unless it is too short in XY.
void add_normal(const point_list* list, double t, int side, normal_sum& sum) {
    vec3 p{0, 0, 0};
    int i = plist_eval(list, t, &p);
    if (i < 0) return;
    if (i >= list->count - 1) i = list->count - 2;
    const double dx = list->points[i + 1].x - list->points[i].x;
    const double dy = list->points[i + 1].y - list->points[i].y;
    const double len = std::hypot(dx, dy);
    if (len < axes_zero_tol) return;
    const double ux = dx / len;
    const double uy = dy / len;
    sum.x += side == 1 ? -uy : uy;
    sum.y += side == 1 ? ux : -ux;
    ++sum.count;
}

// The normals gathered for point i: samples*2 at most, walking backwards and forwards from
// its parameter in steps, wrapping around a closed path and stopping at the ends of an open one.
normal_sum gather(const point_list* list, int i, double step, int samples, int side) {
    const int n = list->count;
    const double first = list->params[0];
    const double last = list->params[n - 1];
    const double span = last - first;
    const bool closed = std::hypot(list->points[n - 1].x - list->points[0].x,
                                   list->points[n - 1].y - list->points[0].y) < axes_closed_tol;
    normal_sum sum;
    for (const double dir : {-1.0, 1.0}) {
        double t = list->params[i];
        for (int s = 0; s < samples; ++s) {
            if (s > 0) t += dir * step;
            if (dir < 0 && t < first) {
                if (!closed) break;
                t += span;
            } else if (dir > 0 && t > last) {
                if (!closed) break;
                t -= span;
            }
            add_normal(list, t, side, sum);
        }
    }
    return sum;
}

// Brings an angle within 180 degrees of the previous one by whole turns.
double unwrap(double angle, double previous) {
    const double d = previous - angle;
    if (d > 180.0) return angle + 360.0 * std::trunc((d + 180.0) / 360.0);
    if (d < -180.0) return angle + 360.0 * std::trunc((d - 180.0) / 360.0);
    return angle;
}

// The axis components in the roles of (x, y, z) for the axis type.
void roles(int type, vec3& v, double*& rx, double*& ry, double*& rz) {
    if (type == 1) {
        rx = &v.y;
        ry = &v.z;
        rz = &v.x;
    } else if (type == 2) {
        rx = &v.z;
        ry = &v.x;
        rz = &v.y;
    } else {
        rx = &v.x;
        ry = &v.y;
        rz = &v.z;
    }
}

}  // namespace

int polyline_tool_axes(point_list* list, double window, int side, double tilt) {
    if (list == nullptr || list->count < 2 || list->vectors == nullptr || !(window > 0.0) ||
        !std::isfinite(window)) {
        return -1;
    }
    const double length = plist_length(list);
    double w = std::fmin(window, axes_window_share * length);
    if (axes_window_widen * w < axes_window_small * length) w *= axes_window_widen;
    const double step = axes_step_share * window;
    const double sine = std::sin(tilt);
    if (!(std::fabs(sine) >= axes_zero_tol)) return -1;
    // Room of the normal buffer: 2 floor(w / step) + 2 normals; w / step is at most 25 here.
    const int samples = static_cast<int>(std::floor(w / step)) + 1;
    for (int i = 0; i < list->count; ++i) {
        const normal_sum sum = gather(list, i, step, samples, side);
        const double len = std::hypot(sum.x, sum.y);
        if (sum.count == 0 || !(len >= axes_zero_tol)) return -1;
        list->vectors[i] = vec3{sine * sum.x / len, sine * sum.y / len, std::cos(tilt)};
    }
    if (list->count > 2) {
        (void)polyline_smooth_axes(list, axes_smooth_tolerance, axes_smooth_type);  // the raw axes stand otherwise
    }
    return 1;
}

int polyline_smooth_axes(point_list* list, double tolerance, int axis_type) {
    if (list == nullptr || list->vectors == nullptr) return -1;
    const int n = list->count;
    if (n < 1) return 1;
    try {
        const auto size = static_cast<std::size_t>(n) + 1;
        std::vector<double> pos(size), az(size), el(size), lo(size), hi(size), az_s(size), el_s(size);
        std::vector<char> flat(size, 0);
        (void)plist_param_by_length(list);
        for (int i = 0; i < n; ++i) {
            pos[static_cast<std::size_t>(i)] = list->params[i];
            vec3 v = list->vectors[i];
            double *x = nullptr, *y = nullptr, *z = nullptr;
            roles(axis_type, v, x, y, z);
            double a = 0.0;
            double e = 0.0;
            if (axis_type >= 1 && axis_type <= 3) {
                const double h = std::hypot(*x, *y);
                if (h < axes_zero_tol) {
                    flat[static_cast<std::size_t>(i)] = 1;
                } else {
                    a = std::acos(std::fmax(-1.0, std::fmin(1.0, *x / h))) * rad_to_deg;
                    if (*y < 0.0) a = -a;
                }
                e = std::asin(std::fmax(-1.0, std::fmin(1.0, *z))) * rad_to_deg;
            }
            const double prev_a = i == 0 ? 0.0 : az[static_cast<std::size_t>(i) - 1];
            const double prev_e = i == 0 ? 0.0 : el[static_cast<std::size_t>(i) - 1];
            az[static_cast<std::size_t>(i)] = flat[static_cast<std::size_t>(i)] != 0 ? a : unwrap(a, prev_a);
            el[static_cast<std::size_t>(i)] = unwrap(e, prev_e);
            lo[static_cast<std::size_t>(i)] = tolerance / 2;
            hi[static_cast<std::size_t>(i)] = tolerance / 2;
        }
        if (smooth_fit(pos.data(), az.data(), lo.data(), hi.data(), az_s.data(), n) != 1 ||
            smooth_fit(pos.data(), el.data(), lo.data(), hi.data(), el_s.data(), n) != 1) {
            return axes_smooth_failed;
        }
        if (axis_type >= 1 && axis_type <= 3) {
            for (int i = 0; i < n; ++i) {
                const double a = az_s[static_cast<std::size_t>(i)] * deg_to_rad;
                const double e = el_s[static_cast<std::size_t>(i)] * deg_to_rad;
                vec3 v{0, 0, 0};
                double *x = nullptr, *y = nullptr, *z = nullptr;
                roles(axis_type, v, x, y, z);
                *x = std::cos(e) * std::cos(a);
                *y = std::cos(e) * std::sin(a);
                *z = std::sin(e);
                list->vectors[i] = v;
            }
        }
        (void)plist_param_by_length(list);
        return 1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

}  // namespace tarnwick
