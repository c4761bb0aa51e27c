// Level moves kept within the tolerance of the contour: the refinement of the moves that cut
// (the test of the whole vertical tool shrunk about its reference point is in move_samples).
#include "zlevel/rough/zchord.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "geom/model.h"
#include "geom/plist.h"
#include "paths/move_samples.h"

namespace tarnwick {
namespace {

vec3 lerp(const vec3& a, const vec3& b, double t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

struct chord_check {
    model* m;
    double tolerance;
    double spacing;  // of the samples along a move
    bool sharp;      // the shrunk tool has a flat end
    zchord_mode mode;
};

// The fraction of the middle one of the samples of the move a-b where the tool does not stand
// clear within the sample share, with the contact there; -1 when the whole move stands clear.
// The middle of the cutting stretch, not its first sample, so that the split halves the cut.
double cut_sample(const chord_check& c, const vec3& a, const vec3& b, vec3* contact) {
    const double len = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
    // A flat end's rim is sharp: a move that climbs or sinks can carry an edge of the model
    // across its corner between two samples by as much as it rises or sinks between them.
    const double rim_step = c.sharp ? zchord_sag_share * c.tolerance : 0.0;
    const double pieces = std::clamp(move_sample_pieces(len, b.z - a.z, c.spacing, rim_step), 1.0, zchord_samples_max);
    const int n = static_cast<int>(pieces);
    int first = -1, last = -1;
    for (int k = 1; k < n; ++k) {
        vec3 hit{};
        if (zchord_tool_clear(c.m, lerp(a, b, static_cast<double>(k) / n), zchord_sample_share * c.tolerance, &hit) != 0)
            continue;
        if (first < 0) first = k;
        last = k;
    }
    if (first < 0) return -1.0;
    const double t = static_cast<double>((first + last) / 2) / n;
    if (zchord_tool_clear(c.m, lerp(a, b, t), zchord_sample_share * c.tolerance, contact) != 0) {
        // The middle of the stretch stands clear (two cuts apart): take the first.
        const double t0 = static_cast<double>(first) / n;
        (void)zchord_tool_clear(c.m, lerp(a, b, t0), zchord_sample_share * c.tolerance, contact);
        return t0;
    }
    return t;
}

// The contour point beside the sample x of the move a-b: x pushed in plan square to the move,
// away from the model's contact, to where the whole tool stands clear (within the search
// share). False when the contact gives no side or nothing within reach stands clear.
bool contour_point(const chord_check& c, const vec3& a, const vec3& b, const vec3& x, const vec3& contact,
                   vec3* out) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    const double step = zchord_search_share * c.tolerance;
    if (!(len > step)) return false;
    double nx = -dy / len, ny = dx / len;
    const double side = (x.x - contact.x) * nx + (x.y - contact.y) * ny;
    if (std::fabs(side) <= step) return false;
    if (side < 0.0) {
        nx = -nx;
        ny = -ny;
    }
    const double shrink = 0.0;
    auto at = [&](double d) { return vec3{x.x + d * nx, x.y + d * ny, x.z}; };
    double lo = 0.0, hi = zchord_reach_share * len;
    if (zchord_tool_clear(c.m, at(hi), shrink, nullptr) == 0) return false;
    while (hi - lo > step) {
        const double mid = 0.5 * (lo + hi);
        if (zchord_tool_clear(c.m, at(mid), shrink, nullptr) != 0) hi = mid;
        else lo = mid;
    }
    *out = at(hi);
    return true;
}

// The tool dropped at the sample x: x at the height where the whole tool rests on the model.
// False when nothing was touched.
bool dropped_point(const chord_check& c, const vec3& x, vec3* out) {
    double h = 0.0;
    if (!move_highest_rest(c.m, x, 0.0, &h, nullptr)) return false;
    *out = vec3{x.x, x.y, h};
    return true;
}

// Appends to `out`, in order, the points that go between a and b.
void refine_move(const chord_check& c, const vec3& a, const vec3& b, int depth, std::vector<vec3>* out) {
    if (depth >= zchord_max_depth) return;
    const bool level = std::fabs(b.z - a.z) <= zchord_level_share * c.tolerance;
    if (c.mode == zchord_mode::level && !level) return;
    vec3 contact{};
    const double t = cut_sample(c, a, b, &contact);
    if (t < 0.0) return;
    vec3 p{};
    // A move that cannot be pushed clear stays as it is.
    const vec3 x = lerp(a, b, t);
    if (c.mode == zchord_mode::level ? !contour_point(c, a, b, x, contact, &p) : !dropped_point(c, x, &p)) return;
    refine_move(c, a, p, depth + 1, out);
    out->push_back(p);
    refine_move(c, p, b, depth + 1, out);
}

// The samples along a move lie close enough that it cannot sag between two of them by more
// than the sag share: s^2 / (8 rho) at most that, rho the rounding of the shrunk tool along a
// level move.
double sample_spacing(const tool_shape& t, double tolerance) {
    const double d = zchord_sample_share * tolerance;
    double rho = t.radius - d;
    if (t.type == tool_type_torus && t.corner > d) rho = std::min(rho, t.corner - d);
    if (!(rho > 0.0)) rho = t.radius;
    return move_sample_spacing(rho, zchord_sag_share, tolerance);
}

// Whether the move between points of these types is checked: ends of one type, or two plain
// positions, which the emitter runs through alike: regular points and those of the second kind
// (a trace station whose contact lies on a face of its height window, a bridged gap's point).
// A pass dropped over a flat area changes from one to the other where it reaches a top edge.
bool checked_move(pt_type a, pt_type b) {
    auto plain = [](pt_type t) { return t == pt_type::regular || t == pt_type::bridged; };
    return a == b || (plain(a) && plain(b));
}

// Whether the points lie at one level within the level share of the tolerance.
bool at_level(const chord_check& c, const vec3& a, const vec3& b) {
    return std::fabs(b.z - a.z) <= zchord_level_share * c.tolerance;
}

// Pushes each point of a level path that cuts into the model onto the contour: a closed contour
// opened at a point of one of its chords starts and ends at that point, a contour cut at a
// boundary or a change of slope ends at a point of a chord, and such a point lies inside a
// contour that bends outwards, while a move's refinement never moves its ends. The point goes
// sideways at its level, square to the chord between its neighbours in the run (an open run's
// end square to its one move; a closed run's first and last points are one point, moved
// together), away from the model's contact. Runs are taken as the emitter sends them. The
// number of points moved.
int push_level_points(const chord_check& c, point_list* path) {
    int moved = 0;
    std::vector<int> run;
    auto push_run = [&]() {
        const int n = static_cast<int>(run.size());
        if (n < 2) return;
        const vec3& first = path->points[run.front()];
        const vec3& last = path->points[run.back()];
        const bool closed = n > 2 &&
                            std::hypot(last.x - first.x, last.y - first.y) <= zchord_search_share * c.tolerance &&
                            at_level(c, first, last);
        for (int j = 0; j < n; ++j) {
            if (closed && j == n - 1) break;
            const int at = run[j];
            const int prev = j > 0 ? run[j - 1] : closed ? run[n - 2] : at;
            const int next = j + 1 < n ? run[j + 1] : at;
            const vec3 x = path->points[at];
            const vec3& a = path->points[prev];
            const vec3& b = path->points[next];
            if (!at_level(c, a, x) || !at_level(c, x, b)) continue;
            vec3 contact{};
            if (zchord_tool_clear(c.m, x, zchord_sample_share * c.tolerance, &contact) != 0) continue;
            vec3 p{};
            if (!contour_point(c, a, b, x, contact, &p)) continue;
            path->points[at] = p;
            if (closed && j == 0) path->points[run.back()] = p;
            ++moved;
        }
    };
    for (int i = 0; i < path->count; ++i) {
        const pt_type t = plist_type(path, i);
        if (t == pt_type::deleted) continue;
        if (t == pt_type::break_point || (!run.empty() && !checked_move(plist_type(path, run.back()), t))) {
            push_run();
            run.clear();
            if (t == pt_type::break_point) continue;
        }
        run.push_back(i);
    }
    push_run();
    return moved;
}

// The points of a move's end that a new point of the move takes.
struct insertion {
    int before;  // index of the move's end point
    int from;    // index of the move's start point
    vec3 p;
};

}  // namespace

int zchord_refine(model* m, point_list* path, double tolerance, zchord_mode mode) {
    if (m == nullptr || m->tool == nullptr || path == nullptr || !(tolerance > 0.0) ||
        m->kind != model_kind_triangles)
        return 0;
    double rise = 0.0;
    const bool sharp = move_shrunk_shape(*m->tool, zchord_sample_share * tolerance, &rise).type == tool_type_flat;
    const chord_check c{m, tolerance, sample_spacing(*m->tool, tolerance), sharp, mode};
    if (!(c.spacing > 0.0) || !std::isfinite(c.spacing)) return 0;
    const int moved = c.mode == zchord_mode::level ? push_level_points(c, path) : 0;
    std::vector<insertion> added;
    std::vector<vec3> pieces;
    int prev = -1;
    for (int i = 0; i < path->count; ++i) {
        const pt_type t = plist_type(path, i);
        if (t == pt_type::deleted) continue;
        if (t == pt_type::break_point) {
            prev = -1;
            continue;
        }
        const int a = prev;
        prev = i;
        // A new point takes the type of the move's start.
        if (a < 0 || !checked_move(plist_type(path, a), t)) continue;
        const vec3& pa = path->points[a];
        const vec3& pb = path->points[i];
        pieces.clear();
        refine_move(c, pa, pb, 0, &pieces);
        for (const vec3& p : pieces) added.push_back({i, a, p});
    }
    if (added.empty()) return moved;

    const bool extras = path->vectors != nullptr;
    plist_owner out{plist_new(path->count + static_cast<std::int32_t>(added.size()), extras ? 1 : 0)};
    if (!out) return -1;
    out->direction = path->direction;
    const vec3 up{0.0, 0.0, 1.0};
    auto copy_point = [&](int i) {
        const vec3* second = extras ? &path->vectors[i] : &up;
        const int mark = extras && path->marks != nullptr ? path->marks[i] : 0;
        return plist_append(out.get(), path->params[i], &path->points[i], path->kinds[i], second, mark) >= 0;
    };
    std::size_t k = 0;
    for (int i = 0; i < path->count; ++i) {
        for (; k < added.size() && added[k].before == i; ++k) {
            const insertion& n = added[k];
            const vec3& a = path->points[n.from];
            const vec3& b = path->points[i];
            // The share of the move at the new point's foot on it, in plan.
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double l2 = dx * dx + dy * dy;
            const double f = l2 > 0.0 ? std::clamp(((n.p.x - a.x) * dx + (n.p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.5;
            const double param = path->params[n.from] + f * (path->params[i] - path->params[n.from]);
            const vec3 second = extras ? lerp(path->vectors[n.from], path->vectors[i], f) : up;
            const int mark = extras && path->marks != nullptr ? path->marks[n.from] : 0;
            if (plist_append(out.get(), param, &n.p, path->kinds[n.from], &second, mark) < 0) return -1;
        }
        if (!copy_point(i)) return -1;
    }
    // The refined list takes the path's place whole; the owner frees the old arrays.
    std::swap(*path, *out);
    return moved + static_cast<int>(added.size());
}

}  // namespace tarnwick
