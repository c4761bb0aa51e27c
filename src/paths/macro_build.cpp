// macro_build: the dispatch by kind and the geometry of the straight and arc kinds. The ramp
// and helix kinds are in macro_ramp.cpp, the file kind in macro_file.cpp.
//
// Notation of the builders: u = unit(from - to), the path tangent pointing out of the path;
// q = L u; h = the horizontal part of q with unit w; left(v) = (-v.y, v.x, 0). An arc of radius
// L is cut into chords of length c = L sqrt(2 (1 - cos s)) = 2 L sin(s / 2) for the angle step
// s, each turned by s against the one before, so that all chord ends lie on one circle of
// radius L. An arc ends once its chord has turned to within arc_incline of the vertical (or of
// the tilted tool axis): the chord's component along the tangent drops to c |sin(incline)|.
#include <cmath>
#include <numbers>

#include "geom/mat4.h"
#include "geom/plist.h"
#include "geom/rotate.h"
#include "paths/macro.h"
#include "paths/macro_math.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// A kind that no builder knows (the earlier release's kinds 15 and 16).
constexpr int macro_kind_none_earlier = -1;

constinit double g_kind16_value = 0.0;
constinit int g_retract_plain = 0;

constexpr double two_pi = 2.0 * std::numbers::pi;
// Kind 16: the arc radius is at most this share of the target's distance from the tangent
// line (positive kind-16 value) or of its distance from the path end (negative value).
constexpr double kind16_tangent_share = 0.3;
constexpr double kind16_distance_share = 0.5;
// Kind 16 takes the fewest arc steps that are no longer than the arc step, allowing each this
// share of a step more. A target straight across from the tangent (the context search turns
// its candidate by a right angle) lies on the arc's circle: the turn is then a half turn, a
// whole number of the usual arc steps, and the arc cosines that give it are steep there, so
// that the rounding of the coordinates moves it by some 1e-7 rad either side of the whole
// number. Counting by the whole part plus one, the count, and with it every arc point, would
// follow that rounding, and so the scale of the job.
constexpr double kind16_count_slack = 1e-3;

bool is_arc_kind(int kind) {
    switch (kind) {
        case 1: case 3: case 10: case 16: case 21: case 23: case 26: case 27:
            return true;
        default:
            return false;
    }
}

bool is_two_point_kind(int kind) {
    switch (kind) {
        case 0: case 2: case 4: case 5: case 7: case 9: case 11: case 12: case 14: case 15:
        case 20: case 22: case 24: case 25:
            return true;
        default:
            return false;
    }
}

vec3 left_of(const vec3& v) { return {-v.y, v.x, 0.0}; }

vec3 unit_or_zero(const vec3& v) {
    vec3 u{0, 0, 0};
    (void)macro_unit(v, &u, macro_zero_tol);
    return u;
}

double chord_length(double radius, double step) {
    const double q = 2.0 * (1.0 - std::cos(step));
    return q <= macro_zero_tol ? 0.0 : radius * std::sqrt(q);
}

struct builder {
    int type;
    vec3 from;
    vec3 to;
    int side;
    double length;  // L
    double angle;   // a
    double step;
    double incline_bound;  // e = |sin(arc_incline)|
    const point_list* path;
    const vec3* target;
    link_macro* m;

    [[nodiscard]] bool full() const { return m->count >= m->capacity; }
    [[nodiscard]] const vec3& last() const { return m->points[m->count - 1]; }
    [[nodiscard]] vec3 tangent() const { return unit_or_zero(macro_sub(from, to)); }
    [[nodiscard]] bool ends_apart() const { return vec3_dist(&from, &to) >= macro_zero_tol; }
};

void build_vertical(builder& b, double length) {
    (void)macro_push(b.m, macro_add(b.from, vec3{0, 0, length}));
}

// Kind 2: the tangent continued by L, turned upward by the angle in its vertical plane.
void build_tangent_point(builder& b, const vec3& to) {
    const vec3 q = macro_scale(unit_or_zero(macro_sub(b.from, to)), b.length);
    if (std::fabs(b.angle) < macro_zero_tol) {
        (void)macro_push(b.m, macro_add(b.from, q));
        return;
    }
    const double hl = std::hypot(q.x, q.y);
    if (hl < macro_zero_tol) return;
    const vec3 w{q.x / hl, q.y / hl, 0.0};
    const double c = std::cos(b.angle), s = std::sin(b.angle);
    const vec3 turned = macro_add(macro_scale(w, hl * c - q.z * s), vec3{0, 0, hl * s + q.z * c});
    (void)macro_push(b.m, macro_add(b.from, turned));
}

// Kinds 4, 5 and 14: the tangent's horizontal part turned sideways by the angle. False when no
// point was added.
bool build_side_point(builder& b, double angle) {
    const vec3 q = macro_scale(b.tangent(), b.length);
    if (std::fabs(angle) < macro_zero_tol) return macro_push(b.m, macro_add(b.from, q));
    const double hl = std::hypot(q.x, q.y);
    if (hl < macro_zero_tol) return false;
    const vec3 w{q.x / hl, q.y / hl, 0.0};
    const double g = b.side * angle;
    const vec3 d = macro_add(macro_scale(w, std::cos(g)), macro_scale(left_of(w), std::sin(g)));
    return macro_push(b.m, macro_add(b.from, macro_scale(d, hl)));
}

void build_side_step(builder& b) {
    const vec3 u = b.tangent();
    double t = b.side <= 0 ? -u.x : u.x;
    if (std::fabs(u.x) < macro_zero_tol) t = 1.0;
    (void)macro_push(b.m, vec3{b.from.x, t > 0 ? b.from.y + b.length : b.from.y - b.length, b.from.z});
}

// Kind 1: vertical arc of radius L in the vertical plane of the tangent, starting along it.
bool build_vertical_arc(builder& b) {
    if (!b.ends_apart()) return false;
    const vec3 u = b.tangent();
    const double c = chord_length(b.length, b.step);
    double horizontal = c * std::hypot(u.x, u.y);
    double rise = c * u.z;
    if (horizontal < macro_zero_tol) {
        // A tangent without a horizontal part has no vertical plane to turn in: continue it
        // straight by the radius.
        return macro_push(b.m, macro_add(b.from, macro_scale(u, b.length)));
    }
    vec3 w{0, 0, 0};
    (void)vec3_unit_xy(&u, &w);
    w.z = 0.0;
    const double cs = std::cos(b.step), sn = std::sin(b.step);
    while (rise < macro_zero_tol || horizontal > c * b.incline_bound) {
        if (b.full()) break;
        (void)macro_push(b.m, macro_add(b.last(), macro_add(macro_scale(w, horizontal), vec3{0, 0, rise})));
        const double e2 = rise * cs + horizontal * sn;
        horizontal = horizontal * cs - rise * sn;
        rise = e2;
    }
    return true;
}

// Kind 3: horizontal arc of radius L at the height of from, turning to the side.
bool build_horizontal_arc(builder& b) {
    const vec3 hv{b.from.x - b.to.x, b.from.y - b.to.y, 0.0};
    vec3 w{0, 0, 0};
    if (!macro_unit(hv, &w, macro_zero_tol)) return false;
    const vec3 lw = left_of(w);
    const vec3 n = b.side == 1 ? lw : macro_scale(lw, -1.0);
    const double c = chord_length(b.length, b.step);
    const double g = b.side * b.step;
    const double cs = std::cos(g), sn = std::sin(g);
    double along = c, across = 0.0;
    while (std::fabs(across) < macro_zero_tol || along > c * b.incline_bound) {
        const double e2 = across * cs + along * sn;
        along = along * cs - across * sn;
        across = e2;
        if (b.full()) break;
        vec3 p = macro_add(b.last(), macro_add(macro_scale(lw, across), macro_scale(w, along)));
        p.z = b.from.z;
        (void)macro_push(b.m, p);
    }
    macro_arc& arc = b.m->arc;
    arc.mark = macro_arc_circle;
    arc.side = b.side;
    arc.radius = b.length;
    arc.start = b.from;
    arc.end = b.last();
    arc.centre = macro_add(b.from, macro_scale(n, b.length));
    return true;
}

// The chords of kinds 21 and 26: turning (A, B) from (0, 1) by the step, each chord
// A' k + B' s after the first turn, until the chord is within the incline of k's side.
void push_turned_chords(builder& b, const vec3& s, const vec3& k, double turn) {
    const double cs = std::cos(turn), sn = std::sin(turn);
    double a = 0.0, bb = 1.0;
    bool first = true;
    while (std::fabs(a) < macro_zero_tol || bb > b.incline_bound) {
        const double a2 = a * cs + bb * sn;
        bb = bb * cs - a * sn;
        a = a2;
        if (first) {
            first = false;
            continue;
        }
        if (b.full()) break;
        (void)macro_push(b.m, macro_add(b.last(), macro_add(macro_scale(k, a), macro_scale(s, bb))));
    }
}

// Kind 21: arc from the tangent turning toward the tilted tool axis p.
bool build_tilted_arc(builder& b, const vec3& p) {
    b.m->tool_axis = p;
    if (!b.ends_apart()) return false;
    const double c = chord_length(b.length, b.step);
    const vec3 s = macro_scale(b.tangent(), c);
    vec3 sp, k;
    if (vec3_cross_unit(&s, &p, &sp) != 0) return false;
    if (vec3_cross_unit(&sp, &s, &k) != 0) return false;
    push_turned_chords(b, s, macro_scale(k, c), b.step);
    return true;
}

// Kind 26: arc in the plane normal to the tool axis p (kind 3 for p vertical).
bool build_normal_plane_arc(builder& b, const vec3& p) {
    b.m->tool_axis = p;
    if (!b.ends_apart()) return false;
    const double c = chord_length(b.length, b.step);
    const vec3 d = macro_sub(b.from, b.to);
    vec3 t1, s, k;
    if (vec3_cross_unit(&d, &p, &t1) != 0) return false;
    if (vec3_cross_unit(&p, &t1, &s) != 0) return false;
    s = macro_scale(s, c);
    if (vec3_cross_unit(&s, &p, &k) != 0) return false;
    push_turned_chords(b, s, macro_scale(k, c), -b.side * b.step);
    return true;
}

// Kinds 22 and 24 with a tool axis p: the tangent turned sideways about p.
void build_tilted_side_point(builder& b, const vec3& p) {
    b.m->tool_axis = p;
    const vec3 q = macro_scale(b.tangent(), b.length);
    if (std::fabs(b.angle) < macro_zero_tol) {
        (void)macro_push(b.m, macro_add(b.from, q));
        return;
    }
    vec3 n;
    if (vec3_cross_unit(&p, &q, &n) != 0) return;
    const double g = b.side * b.angle;
    (void)macro_push(b.m, macro_add(b.from, macro_add(macro_scale(n, std::sin(g) * b.length),
                                                      macro_scale(q, std::cos(g)))));
}

// Kind 16: an arc leaving from along the tangent and turning toward the target t until the
// line to t touches it, then t.
void build_tangent_arc(builder& b) {
    if (b.target == nullptr) {
        (void)macro_push(b.m, b.from);
        return;
    }
    if (b.type == link_macro_retract && g_retract_plain != 0) {
        // The value's sign only selects the radius bound; the plain retract always rises.
        build_vertical(b, std::fabs(g_kind16_value));
        return;
    }
    if (!(std::fabs(g_kind16_value) >= macro_zero_tol)) {
        (void)macro_push(b.m, *b.target);
        return;
    }
    const double v = std::fabs(g_kind16_value);
    const bool tangent_bound = g_kind16_value >= 0.0;
    if (!b.ends_apart()) return;
    const vec3 u = b.tangent();
    const vec3 t = *b.target;
    const double d = vec3_dist(&t, &b.from);
    if (!(d >= macro_zero_tol)) return;
    const vec3 r = macro_scale(macro_sub(t, b.from), 1.0 / d);
    vec3 ur, m;
    if (vec3_cross_unit(&u, &r, &ur) != 0) return;  // the target lies on the tangent line
    if (vec3_cross_unit(&ur, &u, &m) != 0) return;
    const double h = macro_dot(m, r) * d;
    const double radius = tangent_bound ? std::fmin(v, kind16_tangent_share * h)
                                        : std::fmin(v, kind16_distance_share * d);
    const vec3 centre = macro_add(b.from, macro_scale(m, radius));
    const double tc = vec3_dist(&t, &centre);
    if (tc >= macro_zero_tol) {
        // The turn from `from` to the point where the line to the target touches the circle.
        const double turn = std::numbers::pi - acos_clamped((h - radius) / tc) - acos_clamped(radius / tc);
        const double n = std::fmax(1.0, std::ceil(turn / b.step - kind16_count_slack));
        vec3 k;
        if (turn > 0.0 && n >= 1.0 && vec3_cross_unit(&u, &m, &k) == 0) {
            const double piece = turn / n;
            for (double j = 1.0;; j += 1.0) {
                double angle = j * piece;
                if (angle >= turn + piece - macro_zero_tol) break;
                if (angle > turn) angle = turn;
                if (b.m->count >= b.m->capacity - 1) break;  // keep room for the target
                vec3 p = b.from;
                if (vec3_rotate_about_line(&p, &centre, &k, angle) != 1) break;
                (void)macro_push(b.m, p);
            }
        }
    }
    (void)macro_push(b.m, t);
}

// The path point at distance x along a closed path: walking backward from its last point
// (approach) or forward from its first (retract) by x modulo the path's plan length P.
bool path_point_at(const point_list* path, double plan_length, double x, bool backward, vec3* out) {
    double rest = x - plan_length * std::trunc(x / plan_length);
    if (!(rest >= 0.0)) return false;
    const int n = path->count;
    for (int step = 1; step < n; ++step) {
        const int i = backward ? n - step : step - 1;
        const int j = backward ? i - 1 : i + 1;
        const vec3& a = path->points[i];
        const vec3& c = path->points[j];
        const double len = macro_dist_xy(a, c);
        if (rest <= len) {
            *out = macro_lerp(a, c, len < macro_zero_tol ? 0.0 : rest / len);
            return true;
        }
        rest -= len;
    }
    *out = path->points[backward ? 0 : n - 1];  // rounding left a remainder past the end
    return true;
}

double plan_length_of(const point_list* path) {
    double total = 0.0;
    for (int i = 1; i < path->count; ++i) total += macro_dist_xy(path->points[i - 1], path->points[i]);
    return total;
}

// Kinds 10 and 27: the arc laid onto a closed path.
void lay_onto_path(builder& b, bool tilted) {
    const point_list* path = b.path;
    if (path == nullptr || path->count < 1) return;
    const vec3& first = path->points[0];
    const vec3& last = path->points[path->count - 1];
    const double gap = vec3_dist(&first, &last);
    if (tilted ? !(gap <= macro_closed_path_tol) : !(gap < macro_zero_tol)) return;
    const double plan = plan_length_of(path);
    if (!(plan >= macro_zero_tol)) return;
    const bool backward = b.type == link_macro_approach;
    link_macro* m = b.m;
    if (!tilted) {
        for (int i = 1; i < m->count; ++i) {
            vec3 p;
            if (!path_point_at(path, plan, macro_dist_xy(m->points[i], m->points[0]), backward, &p)) {
                m->count = i;
                return;
            }
            m->points[i].x = p.x;
            m->points[i].y = p.y;
        }
        return;
    }
    vec3 s, sn, n;
    const vec3 m0 = m->points[0];
    const vec3 span = macro_sub(m->points[m->count - 1], m0);
    if (!macro_unit(macro_sub(b.from, b.to), &s, macro_zero_tol)) return;
    if (vec3_cross_unit(&s, &span, &sn) != 0 || vec3_cross_unit(&sn, &s, &n) != 0) return;
    for (int i = 1; i < m->count; ++i) {
        const vec3 rel = macro_sub(m->points[i], m0);
        vec3 p;
        if (!path_point_at(path, plan, macro_dot(rel, s), backward, &p)) {
            m->count = i;
            return;
        }
        m->points[i] = macro_add(p, macro_scale(m->tool_axis, macro_dot(rel, n)));
    }
}

bool is_zero_direction(const vec3& p) {
    return std::fabs(p.x) < macro_zero_tol && std::fabs(p.y) < macro_zero_tol &&
           std::fabs(p.z) < macro_zero_tol;
}

void run_builder(builder& b, int kind) {
    const vec3* p = b.target;
    switch (kind) {
        case 0: case 15:
            build_vertical(b, b.length);
            break;
        case 1:
            (void)build_vertical_arc(b);
            break;
        case 2:
            build_tangent_point(b, b.to);
            break;
        case 3:
            (void)build_horizontal_arc(b);
            break;
        case 4: case 5:
            (void)build_side_point(b, b.angle);
            break;
        case 9:
            build_tangent_point(b, vec3{b.to.x, b.to.y, b.from.z});
            break;
        case 10:
            if (build_vertical_arc(b)) lay_onto_path(b, false);
            break;
        case 11:
            build_side_step(b);
            break;
        case 12:
            if (b.type == link_macro_retract && g_retract_plain != 0) {
                (void)macro_push(b.m, b.from);
            } else {
                (void)macro_push(b.m, p != nullptr ? *p : b.from);
            }
            break;
        case 16:
            build_tangent_arc(b);
            break;
        case 20:
            if (p == nullptr) {
                build_vertical(b, b.length);
            } else {
                b.m->tool_axis = *p;
                (void)macro_push(b.m, macro_add(b.from, macro_scale(*p, b.length)));
            }
            break;
        case 21:
            if (p == nullptr) {
                (void)build_vertical_arc(b);
            } else {
                (void)build_tilted_arc(b, *p);
            }
            break;
        case 22: case 24:
            if (p == nullptr) {
                (void)build_side_point(b, b.angle);
            } else {
                build_tilted_side_point(b, *p);
            }
            break;
        case 23:
            if (build_horizontal_arc(b) && p != nullptr && !is_zero_direction(*p)) b.m->tool_axis = *p;
            break;
        case 25:
            if (p != nullptr) b.m->tool_axis = *p;
            build_tangent_point(b, b.to);
            break;
        case 26:
            if (p == nullptr) {
                (void)build_horizontal_arc(b);
            } else {
                (void)build_normal_plane_arc(b, *p);
            }
            break;
        case 27:
            if (p == nullptr ? build_vertical_arc(b) : build_tilted_arc(b, *p)) lay_onto_path(b, true);
            break;
        default:
            break;  // kinds without geometry keep only their start point
    }
}

}  // namespace

void macro_kind16_value_set(double value) { g_kind16_value = value; }

void macro_retract_plain_set(int flag) { g_retract_plain = flag; }

int macro_retract_plain() { return g_retract_plain; }

link_macro* macro_build(int type, const vec3* from, const vec3* to, macro_params* parameters,
                        int side, const point_list* path, int index, const vec3* target) {
    if (from == nullptr || to == nullptr || parameters == nullptr) return nullptr;
    if (type != link_macro_approach && type != link_macro_retract) return nullptr;
    const bool approach = type == link_macro_approach;
    int kind = approach ? parameters->approach_kind : parameters->retract_kind;
    // Kinds 15 and 16 do not exist in the earlier release: such a macro holds its start only.
    if (earlier_release() && (kind == 15 || kind == macro_kind_tangent_arc))
        kind = macro_kind_none_earlier;
    const double step = parameters->arc_step;
    // Every arc kind divides by the angle step: refuse a step at or below zero (and NaN).
    const bool step_refused = is_arc_kind(kind) && !(step > macro_zero_tol);
    if (approach && earlier_release()) {
        // There kinds 8 and 12 have the length test too, and kind 12 without a target is 0.
        if (kind != macro_kind_closed_ramp && kind != macro_kind_file) {
            if (step_refused || !(parameters->approach_length > macro_zero_tol)) return nullptr;
            if (kind == macro_kind_target && target == nullptr) parameters->approach_kind = 0;
        }
    } else if (approach) {
        if (kind != macro_kind_path_ramp && kind != macro_kind_target &&
            kind != macro_kind_closed_ramp && kind != macro_kind_file) {
            if (step_refused || !(parameters->approach_length > macro_zero_tol)) return nullptr;
            if (kind == macro_kind_tangent_arc && target == nullptr) parameters->approach_kind = 0;
        }
    } else if (kind != macro_kind_file) {
        if (step_refused) return nullptr;
        if (kind == macro_kind_target && target == nullptr) parameters->retract_kind = 0;
    }
    if (approach) side = -side;

    if (kind == macro_kind_file) {
        return macro_read(type, from, to, parameters,
                          approach ? macro_approach_file() : macro_retract_file());
    }
    if (approach) {
        link_macro* ramp = nullptr;
        bool ramp_kind = true;
        switch (kind) {
            case macro_kind_helix:
                ramp = macro_helix(from, parameters->plunge_radius, step, parameters->approach_angle,
                                   parameters->plunge_direction, parameters->plunge_height);
                break;
            case macro_kind_path_ramp:
                ramp = macro_path_ramp(path, index, parameters->approach_angle, parameters->plunge_height);
                break;
            case macro_kind_closed_ramp:
                ramp = macro_closed_ramp(path, parameters->approach_angle, parameters->plunge_height);
                break;
            case macro_kind_axis_ramp:
                ramp = macro_axis_ramp(path, index, parameters->approach_angle, parameters->plunge_height);
                break;
            default:
                ramp_kind = false;
                break;
        }
        if (ramp_kind) {
            if (ramp != nullptr) ramp->distance = parameters->approach_distance;
            return ramp;
        }
        if (kind == macro_kind_plunge) {
            parameters->approach_kind = 0;
            parameters->approach_length = parameters->plunge_height;
            kind = macro_kind_vertical;
        }
    }

    std::int32_t capacity = 1;
    if (is_two_point_kind(kind)) {
        capacity = 2;
    } else if (is_arc_kind(kind)) {
        capacity = 2 + static_cast<std::int32_t>(std::floor(two_pi / step));
    }
    link_macro* m = macro_alloc(type, kind, capacity, from);
    if (m == nullptr) return nullptr;
    m->direction = unit_or_zero(macro_sub(*from, *to));

    builder b{};
    b.type = type;
    b.from = *from;
    b.to = *to;
    b.side = side;
    b.length = approach ? parameters->approach_length : parameters->retract_length;
    b.angle = approach ? parameters->approach_angle : parameters->retract_angle;
    if (kind == 5 || kind == 22) b.angle = std::numbers::pi / 2.0;
    b.step = step;
    b.incline_bound = std::fabs(std::sin(parameters->arc_incline));
    b.path = path;
    b.target = target;
    b.m = m;
    if (kind == 14) {
        // The turn angle b sideways, then the point raised by L sin a.
        const double turn = approach ? parameters->approach_start_angle : parameters->retract_end_angle;
        if (build_side_point(b, turn)) m->points[m->count - 1].z += b.length * std::sin(b.angle);
    } else {
        run_builder(b, kind);
    }

    const double distance = approach ? parameters->approach_distance : parameters->retract_distance;
    if (distance >= 0.0) m->distance = distance;
    return m;
}

}  // namespace tarnwick
