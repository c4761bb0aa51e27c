// The POF read-back hooks of the level pocket runner. A contour's first point opens the
// result path; each later move adds its end point, an arc first adds points along the circle
// about *STEP_MIN apart in chord height. Points are numbered in reading order and inserted
// into the runner's result list with their kind.
#include "pocket/cycle/pocket_hooks.h"

#include <cmath>
#include <cstring>

#include "cycle/base/zfin_settings.h"
#include "geom/geom2d.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {
namespace {

// Packs two codes into one kind, low byte first: 5 and 2 give 0x0205. Higher bits of either are
// cut off.
int kind_word(int low, int high) { return (low & 0xff) | ((high & 0xff) << 8); }

// The running number serves as the sort parameter and advances even if the point could not be
// inserted.
void add_point(vec3 p, int kind) {
    (void)path_emit_point(p, g_pocket_state.sub.hooks_point_number, kind);
    ++g_pocket_state.sub.hooks_point_number;
}

}  // namespace

// Keeps the pointer only, so the list must outlive the reading. Numbering restarts at 0, but the
// codes, the flags and the last point stay as they were.
void pocketsub_result_set(point_list* list) {
    g_pocket_state.sub.hooks_result = list;
    g_pocket_state.sub.hooks_point_number = 0;
}
point_list* pocketsub_result() { return g_pocket_state.sub.hooks_result; }
int pocketsub_point_number() { return g_pocket_state.sub.hooks_point_number; }
int pocketsub_move_code() { return g_pocket_state.sub.hooks_move_code; }
int pocketsub_pocket_flag() { return g_pocket_state.sub.hooks_pocket_flag; }
int pocketsub_end_flag() { return g_pocket_state.sub.hooks_end_flag; }

// Holds for all points emitted from here on, until the next mark.
int pocketsub_on_pocket_mark(int argument) {
    g_pocket_state.sub.hooks_pocket_flag = argument;
    return 0;
}

// Works once: the next point put in the list uses it up.
int pocketsub_on_end_mark() {
    g_pocket_state.sub.hooks_end_flag = 1;
    return 0;
}

// The bulge is the tangent of a quarter of the sweep, positive for counterclockwise. From (0,0) to
// (2,0) with bulge 1, h is 1 and m is 0, so the centre is (1,0), the radius 1 and the angles run
// from -pi to 0. The angles are not normalised, so their difference keeps the signed sweep.
int arc_from_bulge(vec3 start, vec3 end, double bulge, pocket_bulge_arc* out) {
    if (out == nullptr || std::fabs(bulge) < pocketsub_bulge_min) return -1;
    if (std::fabs(end.x - start.x) < pocketsub_same_point &&
        std::fabs(end.y - start.y) < pocketsub_same_point)
        return -1;
    const double dx = end.x - start.x;
    const double dy = end.y - start.y;
    const double h = std::sqrt(dx * dx + dy * dy) / 2.0;
    // Signed distance from chord to centre: bulge 0.5 gives 0.75 h, and beyond a half circle the
    // centre changes sides.
    const double m = h * (0.5 / bulge - bulge * 0.5);
    const double e = std::atan2(dy, dx);
    // The centre lies on the chord's left normal from its midpoint.
    out->centre = pt2{(start.x + end.x) / 2.0 - m * std::sin(e), (start.y + end.y) / 2.0 + m * std::cos(e)};
    out->radius = std::sqrt(h * h + m * m);
    const double w = 2.0 * std::atan(bulge);
    // Direction from the centre to the middle of the arc; half the sweep lies on either side.
    const double base = bulge > 0 ? e - geom2d_pi / 2.0 : e + geom2d_pi / 2.0;
    out->start_angle = base - w;
    out->end_angle = base + w;
    return 0;
}

// A pending end mark replaces the low byte and keeps the high one. Without a list the mark stays
// pending.
int path_emit_point(vec3 p, double parameter, int kind) {
    if (g_pocket_state.sub.hooks_result == nullptr) return -1;
    const int k = g_pocket_state.sub.hooks_end_flag != 0 ? kind_word(pocketsub_kind_end_low, kind >> 8) : kind;
    g_pocket_state.sub.hooks_end_flag = 0;
    return plist_insert_sorted(g_pocket_state.sub.hooks_result, parameter, &p, k, &p, g_pocket_state.sub.hooks_pocket_flag);
}

int pof_hook_point(const char*, int, vec3 p) {
    add_point(p, pocketsub_kind_first);
    g_pocket_state.sub.hooks_last_point = p;
    return 0;
}

int pof_hook_spatial_none(const char*, int) { return 0; }
int pof_hook_chain_none() { return 0; }
int pof_hook_point_none(const char*, int, vec3) { return 0; }

// A newly set start or end code replaces the move code for one move only; later moves carry the
// move code again.
int pof_hook_arc(const char*, int, vec3 p, double bulge) {
    int high = g_pocket_state.sub.hooks_move_code;
    if (g_pocket_state.sub.hooks_full_code != g_pocket_state.sub.hooks_last_full_code) {
        high = g_pocket_state.sub.hooks_full_code;
        g_pocket_state.sub.hooks_last_full_code = g_pocket_state.sub.hooks_full_code;
    }
    const int kind = kind_word(pocketsub_kind_feed, high);
    if (std::fabs(bulge) < pocketsub_bulge_min) {
        add_point(p, kind);
        g_pocket_state.sub.hooks_last_point = p;
        return 0;
    }
    pocket_bulge_arc arc{};
    if (arc_from_bulge(g_pocket_state.sub.hooks_last_point, p, bulge, &arc) < 0) return -1;
    const double sweep = std::fabs(arc.end_angle - arc.start_angle);
    const double step_min = zfin_settings_get()->step_min;
    // Solves chord height = r * (1 - cos(step / 2)) for the step. Radius 10 and height 0.1 give
    // 0.283 rad, so a quarter turn gets five points between its ends. A circle no larger than the
    // height gets a step above the sweep, hence just its end point.
    double step = 2.0 * arc.radius > step_min ? 2.0 * std::acos(1.0 - step_min / arc.radius)
                                              : sweep + 1.0;
    // Extreme radii (from extreme coordinates) would give an endless run of points.
    if (sweep / step > pocketsub_arc_points_max) step = sweep / pocketsub_arc_points_max;
    // The negated test also catches a step that is not a number.
    if (!(step > 0.0) || sweep < step) {
        add_point(p, kind);
        g_pocket_state.sub.hooks_last_point = p;
        return 0;
    }
    const double sense = arc.end_angle >= arc.start_angle ? 1.0 : -1.0;
    vec3 last = g_pocket_state.sub.hooks_last_point;
    for (int k = 1; k * step < sweep; ++k) {
        const double a = arc.start_angle + sense * k * step;
        // The arc points take the end's z, so a change of depth happens at the first of them.
        last = vec3{arc.centre.x + arc.radius * std::cos(a), arc.centre.y + arc.radius * std::sin(a), p.z};
        add_point(last, kind);
    }
    const double ex = last.x - p.x;
    const double ey = last.y - p.y;
    // The counter is already one past the last arc point, hence the minus 1; it does not advance
    // here.
    if (ex * ex + ey * ey < pocketsub_end_merge_sq) {
        // The last arc point stands for the end: the end takes its parameter.
        (void)path_emit_point(p, g_pocket_state.sub.hooks_point_number - 1, kind);
    } else {
        add_point(p, kind);
    }
    g_pocket_state.sub.hooks_last_point = p;
    return 0;
}

// The code stays in force for later moves; null or an unlisted word clears it.
int pof_hook_move_kind(const char* word) {
    if (word == nullptr) word = "";
    if (std::strcmp(word, "drill") == 0) {
        g_pocket_state.sub.hooks_move_code = pocketsub_code_drill;
    } else if (std::strcmp(word, "plunge") == 0) {
        g_pocket_state.sub.hooks_move_code = pocketsub_code_plunge;
    } else if (std::strcmp(word, "left") == 0) {
        g_pocket_state.sub.hooks_move_code = pocketsub_code_left;
    } else if (std::strcmp(word, "right") == 0) {
        g_pocket_state.sub.hooks_move_code = pocketsub_code_right;
    } else {
        g_pocket_state.sub.hooks_move_code = 0;
    }
    return 0;
}

// Other words change nothing. Clearing the last code at "end" lets a nonzero end code count as new
// again, even if the previous move carried it.
int pof_hook_start_end(const char* word) {
    if (word == nullptr) return 0;
    if (std::strcmp(word, "start") == 0) {
        g_pocket_state.sub.hooks_full_code = pocketsub_code_full_start;
    } else if (std::strcmp(word, "end") == 0) {
        g_pocket_state.sub.hooks_full_code = pocketsub_code_full_end;
        g_pocket_state.sub.hooks_last_full_code = 0;
    }
    return 0;
}

// The entries are matched by position. Both point hooks have the same signature, so swapping them
// would still compile.
constexpr pof_reader_hooks pocket_pof_hooks = {
    pof_hook_point,     pof_hook_spatial_none, pof_hook_chain_none, pof_hook_arc, pof_hook_point_none,
    pof_hook_move_kind, pof_hook_start_end,    nullptr,             nullptr,      nullptr};

}  // namespace tarnwick
