// The holder body test on the height grid. The body is stepped: a cone from d1 at z1 to d2 at
// z2, a cylinder of d2 up to z3, a cone from d3 at z3 to dmax at z4, a cylinder of dmax up to
// z5 and, while the infinite-top flag is set, on without end. Grid nodes stand for vertical
// columns of material; a tilted body meets a column where the column's squared distance from
// the axis, a quadratic in the column parameter, falls below the squared radius of the band
// that the column passes through at that parameter.
#include "contact/holder_body.h"

#include <algorithm>
#include <cmath>

#include "contact/holder_state.h"
#include "cycle/base/messages.h"
#include "geom/csys.h"
#include "geom/grid.h"
#include "geom/holder_geom.h"

namespace tarnwick {
namespace {

// Tests a stepped holder body against the columns of a height grid and leans the tool axis towards
// vertical until the body clears them. holder_grid_check walks the nodes under the body and hands
// each to holder_tilt_search, which asks holder_column_hits_body about trial angles and bisects to
// the limit of the free ones. In lift mode the search records a lift in the shared holder state
// instead. Apart from the grid, machine_valid_axis runs a similar bisection on the answers of a
// bound machine function, which has to be set through machine_position_bind first.
constinit machine_position_fn g_machine_fn = nullptr;

// The check mode in which the holder is cleared by lifting instead of tilting.
constexpr int mode_lift = 4;
// A grid check with state 0 runs this many passes at most.
constexpr int grid_passes_max = 2;

vec3 sub(const vec3& a, const vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3 cross(const vec3& a, const vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
bool vertical(const vec3& axis) {
    return std::fabs(axis.x) < holder_body_tol && std::fabs(axis.y) < holder_body_tol;
}
bool empty(const t_interval& i) { return i.from > i.to; }

// The t interval in which h(t) = a0 + t hz lies in [lo, hi], clipped to [0, 1]; empty for a
// band thinner than the tolerance. A column level with the band (hz = 0) lies in it whole or
// not at all.
t_interval band_interval(double a0, double hz, double lo, double hi) {
    // Starts with from above to, the form that empty() recognises as no interval at all.
    t_interval out{1.0, 0.0};
    if (hi - lo < holder_body_tol) return out;
    if (hz == 0.0) {
        if (a0 >= lo && a0 <= hi) out = {0.0, 1.0};
        return out;
    }
    // A falling column (hz < 0) meets hi before lo, hence the min and max below. With a0 = 2, hz =
    // 4 and the band 3 to 5, t runs from 0.25 to 0.75.
    const double t1 = (lo - a0) / hz;
    const double t2 = (hi - a0) / hz;
    out = {std::min(t1, t2), std::max(t1, t2)};
    interval_clip(&out, {0.0, 1.0});
    return out;
}

// A band that only touches an inside interval at one point still overlaps, because empty() needs
// from to exceed to.
bool overlaps(const t_interval& band, const t_interval* inside, int count) {
    for (int i = 0; i < count; ++i) {
        t_interval x = band;
        interval_clip(&x, inside[i]);
        if (!empty(x)) return true;
    }
    return false;
}

}  // namespace

// Splits the offset into the height h along the axis and the squared distance s from it, which
// holds only for a unit axis. The section that contains h then supplies the radius for s.
int holder_body_contains(const vec3& position, const vec3& axis, const holder_geom& g, const vec3& point) {
    const vec3 d = sub(point, position);
    const double h = dot(d, axis);
    const vec3 c = cross(d, axis);
    const double s = dot(c, c);
    if (s > g.dmax * g.dmax / 4.0) return 0;
    if (g.z1 < h && h < g.z2) {
        // The strict bounds on h guarantee z2 > z1, so the division cannot be by zero. With d1 =
        // 10 at z1 = 0 and d2 = 20 at z2 = 10, h = 4 gives slope 0.5 and radius 7.
        const double slope = (g.d2 - g.d1) / (g.z2 - g.z1) / 2.0;
        const double r = g.d1 / 2.0 + (h - g.z1) * slope;
        return s < r * r && slope > -holder_body_tol ? 1 : 0;
    }
    if (g.z2 <= h && h < g.z3) {
        // Points farther out than dmax / 2 have already left above, so a cylinder as wide as dmax
        // needs no second distance test.
        if (g.d2 + holder_body_tol > g.dmax) return 1;
        return s < g.d2 * g.d2 / 4.0 ? 1 : 0;
    }
    if (g.z3 <= h && h < g.z4) {
        const double r = g.d3 / 2.0 + (h - g.z3) * (g.dmax - g.d3) / (g.z4 - g.z3) / 2.0;
        return s < r * r ? 1 : 0;
    }
    // An upright body has no upper end here, whatever the infinite-top flag says.
    const bool open_top = holder_infinite_top() != 0 || vertical(axis);
    if ((g.z4 <= h && h < g.z5) || (h >= g.z5 && open_top)) return s < g.dmax * g.dmax / 4.0 ? 1 : 0;
    return 0;
}

// The return value is 0 in every case, so the grid walk carries on to the next node. The result is
// the shared lift, which this method can raise but never lower, so after a walk it holds the
// largest need.
int holder_lift_needed(const vec3& position, const vec3& axis, const holder_geom& g, const vec3& point) {
    const vec3 d = sub(point, position);
    const double h = dot(d, axis);
    const vec3 c = cross(d, axis);
    const double w = std::sqrt(dot(c, c));
    if (w > g.dmax / 2.0) return 0;
    // The height hc at which a cone of radius d/2 + (z - z0) k reaches the radius w.
    // The holder's cone counts from above z1 and outside d1/2; the head's from z3 on.
    const auto section_lift = [&](double z0, double z1, double d0, double d1, bool head) {
        double lift = 0.0;
        const bool in_band = head ? h >= z0 : h > z0 && w >= d0 / 2.0;
        // A point under the flat lower end of the section must pass the whole way out through that
        // end. There is no upper limit on h, as a point deep inside still has to travel down to
        // the surface.
        if (h > z0 && w < d0 / 2.0) {
            lift = h - z0;
        } else if (in_band && w < d1 / 2.0 && z1 - z0 >= holder_body_tol) {
            const double k = (d1 - d0) / (z1 - z0) / 2.0;
            if (k > holder_body_tol) {
                // With d0 = 10, d1 = 20, z0 = 0 and z1 = 10, k is 0.5. A point at w = 7 and h = 6
                // meets the cone at hc = 4 and needs a lift of 2.
                const double hc = (w - (d0 / 2.0 - z0 * k)) / k;
                if (h > hc) lift = h - hc;
            }
        }
        return std::max(lift, 0.0);
    };
    const double lift = std::max(section_lift(g.z1, g.z2, g.d1, g.d2, false),
                                 section_lift(g.z3, g.z4, g.d3, g.dmax, true));
    holder_lift_set(std::max(holder_lift_get(), lift));
    return 0;
}

// Follows the column from the height of position (t = 0) up to the grid point (t = 1). For each
// section it intersects the t range inside that height band with the t ranges where the column is
// closer to the axis than the radius.
int holder_column_hits_body(const vec3& position, const vec3& axis, const holder_geom& g,
                            const vec3& grid_point) {
    const vec3 d = sub(grid_point, position);
    // A node no higher than position leaves no column to follow, and along a vertical axis the
    // distance stays constant, so the top point alone is tested.
    if (d.z < holder_body_tol || vertical(axis)) return holder_body_contains(position, axis, g, grid_point);
    const double a0 = d.x * axis.x + d.y * axis.y;
    const double hz = d.z * axis.z;
    // The squared distance from the axis is qa t² + qb t + qc, again for a unit axis. Here qc
    // equals the squared horizontal offset less a0², written as a sum of squares so that rounding
    // cannot make it negative.
    const double qa = d.z * d.z * (axis.x * axis.x + axis.y * axis.y);
    const double qb = -2.0 * a0 * axis.z * d.z;
    const double side = d.y * axis.x - d.x * axis.y;
    const double qc = side * side + axis.z * axis.z * (d.x * d.x + d.y * d.y);
    // Height along the axis runs from a0 to a0 + hz, so these two rejections expect an axis that
    // does not point downwards.
    if (a0 > g.z5 || a0 + hz < g.z1) return 0;

    t_interval inside[2];
    const auto cylinder_hit = [&](double lo, double hi, double radius) {
        const t_interval band = band_interval(a0, hz, lo, hi);
        if (empty(band)) return false;
        const int n = quad_inside_intervals(qa, qb, qc - radius * radius, inside);
        return overlaps(band, inside, n);
    };
    // A cone whose radius is k h + m over the band.
    const auto cone_hit = [&](double lo, double hi, double r_lo, double r_hi) {
        const t_interval band = band_interval(a0, hz, lo, hi);
        if (empty(band)) return false;
        // A band thinner than the tolerance came back empty just above, so hi - lo cannot be zero
        // here.
        const double k = (r_hi - r_lo) / (hi - lo);
        const double m = r_lo - k * lo;
        // Along the column the cone's radius is r0 + t kz, and its square is taken off the
        // distance quadratic. Squaring would also admit the mirrored cone beyond the apex, but the
        // overlap with the band cuts that part away.
        const double r0 = k * a0 + m;
        const double kz = k * hz;
        const int n = quad_inside_intervals(qa - kz * kz, qb - 2.0 * r0 * kz, qc - r0 * r0, inside);
        return overlaps(band, inside, n);
    };
    if (g.z5 - g.z4 >= holder_body_tol && cylinder_hit(g.z4, g.z5, g.dmax / 2.0)) return 1;
    if (cone_hit(g.z3, g.z4, g.d3 / 2.0, g.dmax / 2.0)) return 1;
    if (cylinder_hit(g.z2, g.z3, g.d2 / 2.0)) return 1;
    if (cone_hit(g.z1, g.z2, g.d1 / 2.0, g.d2 / 2.0)) return 1;
    return 0;
}

// Finds where a t² + b t + c is below zero and returns the number of intervals written. The caller
// must provide room for two, since a negative a can give two.
int quad_inside_intervals(double a, double b, double c, t_interval out[2]) {
    if (std::fabs(a) < holder_body_tol && std::fabs(b) < holder_body_tol) {
        if (c >= -holder_body_tol) return 0;
        out[0] = {-holder_open_end, holder_open_end};
        return 1;
    }
    if (std::fabs(a) < holder_body_tol) {
        // Without the square term one side of the single root is inside, and the sign of b says
        // which.
        const double t = -c / b;
        out[0] = b > 0.0 ? t_interval{-holder_open_end, t} : t_interval{t, holder_open_end};
        return 1;
    }
    const double disc = b * b - 4.0 * a * c;
    // With no two distinct roots the sign of a settles it: an upward parabola at most touches zero
    // and counts as outside, a downward one is inside everywhere.
    if (disc < holder_body_tol) {
        if (a > 0.0) return 0;
        out[0] = {-holder_open_end, holder_open_end};
        return 1;
    }
    const double root = std::sqrt(disc);
    const double t1 = (-b - root) / (2.0 * a);
    const double t2 = (root - b) / (2.0 * a);
    // For a = 1, b = -6 and c = 8 the discriminant is 4 and the inside interval runs from 2 to 4.
    if (a > 0.0) {
        out[0] = {t1, t2};
        return 1;
    }
    // a < 0: t2 < t1, and the quadratic is at or below zero outside them.
    out[0] = {-holder_open_end, t2};
    // For a = -1, b = 0 and c = 1 this gives t1 = 1 and t2 = -1, so the inside lies below -1 and
    // above 1.
    out[1] = {t1, holder_open_end};
    return 2;
}

// Disjoint inputs leave from greater than to, which callers read as empty.
void interval_clip(t_interval* interval, const t_interval& bound) {
    interval->from = std::max(interval->from, bound.from);
    interval->to = std::min(interval->to, bound.to);
}

// Angle 0 is vertical whatever the direction. The result is a unit vector only if tilt_direction
// is one.
void vec_from_angle(vec3* out, const pt2& tilt_direction, double angle) {
    const double s = std::sin(angle);
    *out = {s * tilt_direction.x, s * tilt_direction.y, std::cos(angle)};
}

// Returns free if the given angle already clears the column, a negative collision code if no angle
// is found, or a positive state with *angle replaced by a free one. In lift mode the angle stays
// as it is.
int holder_tilt_search(const vec3& grid_point, const pt2& tilt_direction, const holder_geom& g,
                       const vec3& position, double* angle, int allow_tilt, int state) {
    const auto free_at = [&](double a) {
        vec3 axis{};
        vec_from_angle(&axis, tilt_direction, a);
        return holder_column_hits_body(position, axis, g, grid_point) == 0;
    };
    if (free_at(*angle)) return holder_body_free;
    if (holder_check_mode() == mode_lift) {
        vec3 axis{};
        vec_from_angle(&axis, tilt_direction, *angle);
        return holder_lift_needed(position, axis, g, grid_point);
    }
    if (allow_tilt == 0) {
        // Keeps the obstructing node in the shared state before reporting the collision.
        holder_ref_set(grid_point);
        return holder_body_collision;
    }
    bool found = false;
    double candidate = 0.0;
    const auto try_angle = [&](double a) {
        if (!found && free_at(a)) {
            found = true;
            candidate = a;
        }
    };
    if (state != 2) {
        // The first free candidate wins. An angle of 40 degrees with a holder_angle of 10 is tried
        // at 10, 25, 0 and then 20 degrees.
        if (*angle > g.holder_angle) {
            try_angle(g.holder_angle);
            try_angle((g.holder_angle + *angle) / 2.0);
        }
        try_angle(0.0);
        try_angle(*angle / 2.0);
    }
    if (state == 0) state = found ? 1 : 2;
    if (state == 2) found = false;
    if (!found) return holder_body_collision;
    double free_end = candidate;
    double hit_end = *angle;
    // free_end has always been tested free and hit_end always hits, so stopping at any width
    // leaves a usable angle, as close to the original lean as the bisection gets. From 0 and 0.4,
    // a free 0.2 moves the search to 0.2 to 0.4.
    while (std::fabs(free_end - hit_end) > holder_tilt_bisect_tol) {
        const double mid = (free_end + hit_end) / 2.0;
        if (free_at(mid)) free_end = mid;
        else hit_end = mid;
    }
    *angle = free_end;
    return state;
}

int holder_grid_check(const vec3& position, const height_grid* grid, const holder_geom& g, vec3* axis,
                      int allow_tilt, int state) {
    if (grid == nullptr || axis == nullptr) return holder_body_free;
    axis->z = std::min(axis->z, 1.0);
    if (holder_infinite_top() != 0) state = 1;
    const int passes = state != 0 ? 1 : grid_passes_max;

    const vec3 up{0.0, 0.0, 1.0};
    // The two cross products reduce the axis to its horizontal heading: (0.6, 0, 0.8) gives dir
    // (1, 0). The later tilts keep this heading and change only the angle.
    const vec3 c1 = cross(up, *axis);
    const double c1_len = std::sqrt(dot(c1, c1));
    pt2 dir{0.0, 0.0};
    // An upright axis has no heading to tilt along, so a hit can only be reported as a collision.
    if (c1_len < holder_body_tol) {
        allow_tilt = 0;
    } else {
        const vec3 c2 = cross({c1.x / c1_len, c1.y / c1_len, 0.0}, up);
        const double c2_len = std::sqrt(dot(c2, c2));
        if (c2_len < holder_body_tol) return holder_body_no_direction;
        dir = {c2.x / c2_len, c2.y / c2_len};
    }

    int result = holder_body_free;
    bool changed = false;
    for (int pass = 0; pass < passes; ++pass) {
        const bool last = pass == passes - 1;
        const int pass_state = state != 0 ? state : pass + 1;
        if (pass > 0) {
            axis->x = 0.0;
            axis->y = 0.0;
        }
        double angle = acos_clamped(axis->z);
        const double half = g.dmax / 2.0;
        // The box covers the axis from position to z5, widened by dmax / 2. With x = 0, axis x
        // 0.6, z5 = 100 and dmax = 50 it spans -25 to 85. For a lean of up to 90 degrees it stays
        // large enough during the pass, since the search only makes the angle smaller.
        const double tip_x = position.x + g.z5 * axis->x;
        const double tip_y = position.y + g.z5 * axis->y;
        const pt2 lower{std::min(position.x, tip_x) - half, std::min(position.y, tip_y) - half};
        const pt2 upper{std::max(position.x, tip_x) + half, std::max(position.y, tip_y) + half};
        double z_floor = position.z - half + holder_body_tol;
        if (angle < holder_body_tol) z_floor += g.z1;
        std::int32_t range[4];
        if (hgrid_cell_range(grid, lower, upper, range) < 0) break;

        bool collided = false;
        bool restart = true;
        // Nodes passed earlier were tested at the old angle, so a changed angle sends the walk
        // back to the first node. The angle shrinks each time, so the walk cannot cycle.
        while (restart && !collided) {
            restart = false;
            for (std::int32_t col = range[0]; col <= range[2] && !restart && !collided; ++col) {
                for (std::int32_t row = range[1]; row <= range[3] && !restart && !collided; ++row) {
                    const vec3 node{grid->x0 + col * grid->cell_size, grid->y0 + row * grid->cell_size,
                                    grid->heights[row][col]};
                    if (node.z < z_floor) continue;
                    const double old_cos = std::cos(angle);
                    const int rc = holder_tilt_search(node, dir, g, position, &angle, allow_tilt, pass_state);
                    if (rc < 0) {
                        if (last) {
                            holder_ref_set(node);
                            return holder_body_collision;
                        }
                        collided = true;
                    } else if (rc > 0) {
                        const double new_cos = std::cos(angle);
                        // In state 1 the axis is rewritten only when its cosine grows by more than
                        // the tolerance.
                        const bool better = pass_state == 1 ? new_cos - old_cos > holder_body_tol
                                                            : old_cos - new_cos > holder_body_tol;
                        if (better) {
                            vec_from_angle(axis, dir, angle);
                            result = pass_state;
                            changed = true;
                        }
                        restart = true;
                    }
                }
            }
        }
        if (!collided) break;
    }
    if (changed) {
        // The shared flag limits the message to one until it is cleared elsewhere.
        if (holder_reported() == 0)
            (void)msg_double(holder_body_msg_level, holder_msg_try_avoid, holder_msg_try_avoid_text, 0.0);
        holder_reported_set(1);
    }
    return result;
}

void machine_position_bind(machine_position_fn fn) { g_machine_fn = fn; }

// Transforms both ends of the axis as points and takes their difference, which drops any shift
// between the two systems. Dividing by the length then removes a scale.
int machine_position_check(const vec3& position, const vec3& axis, double value, double* out) {
    if (g_machine_fn == nullptr) return machine_unbound;
    vec3 p = position;
    vec3 q{position.x + axis.x, position.y + axis.y, position.z + axis.z};
    csys_a_to_b(&p);
    csys_a_to_b(&q);
    const vec3 d = sub(q, p);
    const double len = std::sqrt(dot(d, d));
    if (len < holder_body_tol) return machine_bad_axis;
    double scratch = 0.0;
    // The bound function gets a valid pointer even when the caller wants no value.
    double* answer = out != nullptr ? out : &scratch;
    *answer = 0.0;
    return g_machine_fn(p.x, p.y, p.z, d.x / len, d.y / len, d.z / len, value, answer);
}

// Returns 1 with an accepted axis, which is the given one if it already passes. Every other result
// leaves *axis untouched.
int machine_valid_axis(const vec3& position, vec3* axis, double value) {
    if (axis == nullptr) return machine_bad_axis;
    int rc = machine_position_check(position, *axis, value, nullptr);
    if (rc < 0) return rc;
    if (rc == 1) return 1;
    // Vertical is the known good end of the bisection, so without it there is nothing to search
    // from.
    rc = machine_position_check(position, {0.0, 0.0, 1.0}, value, nullptr);
    if (rc <= 0) return rc;
    const double lean = std::sqrt(axis->x * axis->x + axis->y * axis->y);
    if (lean < holder_body_tol) return 0;
    const pt2 dir{axis->x / lean, axis->y / lean};
    double valid = 0.0;
    double invalid = acos_clamped(axis->z);
    // Only tested angles become valid, so the axis written afterwards has been accepted. If 0.8
    // fails and 0.4 passes, the search goes on between them.
    while (std::fabs(invalid - valid) > holder_tilt_bisect_tol) {
        const double mid = (valid + invalid) / 2.0;
        vec3 tilt{};
        vec_from_angle(&tilt, dir, mid);
        rc = machine_position_check(position, tilt, value, nullptr);
        if (rc < 0) return rc;
        if (rc == 1) valid = mid;
        else invalid = mid;
    }
    vec_from_angle(axis, dir, valid);
    return 1;
}

}  // namespace tarnwick
