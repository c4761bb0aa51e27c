// The guide-curve traces of engines b (triangle lists) and a (facet arrays). Module-wide
// switches and the trace's bend thresholds live in one record; the installed models and the
// drops themselves are in contact_b.cpp and contact_a.cpp. A trace runs its phases in order:
// main sampling of the guide, stations in short boundary intervals, stations at the guide's
// corners and refinement by halving gaps until the path is smooth enough. The two engines
// share the phases and differ in their set-up and their stations.
#include "contact/curve_contact_path.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>
#include <vector>

#include "contact/box_cands.h"
#include "contact/contact_a.h"
#include "contact/contact_b.h"
#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "curves/pcurve.h"
#include "geom/boundary_rec.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "geom/plist_reduce.h"
#include "geom/seg2geom.h"
#include "geom/trilist.h"
#include "models/boundary.h"
#include "models/model.h"
#include "models/tool_shape.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

struct trace_state {
    int append;
    int corners;
    int all_vertices;
    double clearance;
    int tool_mode;
    tool_shape tool_override;
    int flag;
    refine_callback_fn refine;
    double bend;
    double cos_2a;
    double cos_a;
    int stations_a;  // engine a's station counter for the cancel poll, across traces
};

constexpr trace_state trace_state_initial{0, 1, 0, 0.0, 0, {}, 0, pline_gap_fill, 0.0, 0.985, 0.996, 0};
constinit trace_state g_t = trace_state_initial;

struct station {
    double x, y;
    double guide_height;
    double t;
    const std::int32_t* cands;
    std::int32_t cand_count;
    vec3 position;
    vec3 contact;
    int valid, touched, state;
};

// The trace's parameter and length tolerance: trace_param_rel of the tool's radius, or the
// fallback for a tool without a radius.
double trace_param_tol(const tool_shape* tool, double fallback) {
    const double tol = tool != nullptr ? trace_param_rel * std::fabs(tool->radius) : 0.0;
    return tol > 0.0 ? tol : fallback;
}

// What one trace works with.
struct trace_ctx {
    model* m;
    point_list* path;
    const tool_shape* tool;  // the model's or the override
    std::int32_t* list;      // candidates near the guide, or null
    std::int32_t list_count;
    double factor;
    double ratio_min;
    bool engine_a;
    refine_callback_fn refine;
    std::int64_t stations = 0;  // computed in this trace
    // The height tolerance of the stations (trace_height_rel of the tool's radius).
    double height_tol() const {
        return tool != nullptr ? trace_height_rel * std::fabs(tool->radius) : 0.0;
    }
    double param_tol() const { return trace_param_tol(tool, pcurve_tol); }
};

// guide_station's result when the trace has computed trace_max_stations stations.
constexpr int station_too_many = -4;

bool has_heights(const profile_curve* g) { return g->heights != nullptr; }

void clearance_test(trace_ctx& c, station& s, double start, double drop_height) {
    model_clone_owner clone{model_clone(c.m)};
    if (!clone) return;
    (void)tool_add_allowance(clone.get(), -g_t.clearance);
    const tool_shape* tool = g_t.tool_mode != 0 ? &g_t.tool_override : clone->tool;
    vec3 p{s.x, s.y, start};
    vec3 contact{};
    std::int32_t flag = 0;
    bool counted = contact_point_b(&p, drop_height, tool, s.cands, s.cand_count, &contact,
                                   &flag) > 0;
    for (model_part* part = clone->parts; part != nullptr; part = part->next) {
        const bucket_cell* cell = part->grid != nullptr ? bucket_grid_cell(part->grid, s.x, s.y) : nullptr;
        contact_push_model_b(part);
        vec3 q = p;
        std::int32_t pf = 0;
        const int r = contact_point_b(&q, part->tool.radius + part->box_max.z,
                                      g_t.tool_mode != 0 ? &g_t.tool_override : &part->tool,
                                      cell != nullptr ? cell->items : nullptr,
                                      cell != nullptr ? cell->count : 0, &contact, &pf);
        contact_pop_model_b();
        if (r > 0 && pf > 0) counted = true;
        p = q;
    }
    const double found = counted ? p.z : start;
    if (!counted || (found <= s.guide_height - c.height_tol() &&
                     found <= s.position.z - 2.0 * g_t.clearance))
        s.position.z = found;
}

// Drops the tool at the station; the station's result (0 miss or refused, 1 contact, 2 raised
// to the window floor, 3 outside the boundary).
int guide_station_b(trace_ctx& c, station& s) {
    model* m = c.m;
    s.position = {s.x, s.y, m->z_bottom};
    s.valid = 1;
    s.touched = 0;
    s.state = station_plain;
    int result = 1;
    s.cands = c.list;
    s.cand_count = c.list_count;
    if (m->grid != nullptr) {
        const bucket_cell* cell = bucket_grid_cell(m->grid, s.x, s.y);
        s.cands = cell != nullptr ? cell->items : nullptr;
        s.cand_count = cell != nullptr ? cell->count : 0;
    }
    if (m->floor_contact != 0 && boundary_param_inside(m->boundary, s.t) == 0) {
        s.state = station_break;
        s.valid = 0;
        return 0;
    }
    const double drop_height = m->tool->radius + m->box_max.z;
    std::int32_t flag = 0;
    const int r = contact_point_b(&s.position, drop_height, c.tool, s.cands, s.cand_count,
                                  &s.contact, &flag);
    if (r > 0) s.touched = 1;
    if (r == 2) s.state = station_window_face;
    if (r == 0) s.valid = 0;
    for (model_part* part = m->parts; part != nullptr; part = part->next) {
        const bucket_cell* cell = part->grid != nullptr ? bucket_grid_cell(part->grid, s.x, s.y) : nullptr;
        contact_push_model_b(part);
        vec3 copy = s.position;
        vec3 pc{};
        std::int32_t pf = 0;
        const int pr = contact_point_b(&copy, part->tool.radius + part->box_max.z,
                                       g_t.tool_mode != 0 ? &g_t.tool_override : &part->tool,
                                       cell != nullptr ? cell->items : nullptr,
                                       cell != nullptr ? cell->count : 0, &pc, &pf);
        if (pr > 0 && pf > 0) {
            s.contact = pc;
            s.touched = 1;
            s.valid = 1;
        }
        if (part->marked != 0 && copy.z - s.position.z > m->step_min) s.state = station_break;
        s.position = copy;
        contact_pop_model_b();
    }
    if (s.position.z < m->z_bottom) {
        result = 2;
        s.position.z = m->z_bottom;
        s.valid = 0;
    } else if (s.position.z > m->z_top + c.height_tol()) {
        s.state = station_break;
        result = 1;
        s.valid = 0;
    }
    const bool heights = has_heights(m->guide);
    const double tol = c.height_tol();
    if (heights && s.guide_height + tol < s.position.z && std::fabs(g_t.clearance) >= tol)
        clearance_test(c, s, std::fmin(m->box_min.z, s.guide_height - 1.0), drop_height);
    if (heights && s.position.z < s.guide_height - tol) {
        s.state = station_break;
        s.position.z = s.guide_height;
        s.valid = 0;
        result = 0;
    }
    if (m->boundary_mode == 1 && s.state != station_break && s.valid != 0 &&
        contact_in_boundary(m->boundary, c.tool, &s.contact, &s.position, s.t, m->guide) == 0) {
        s.state = station_outside;
        result = 3;
    }
    return result;
}

// Engine a's station: no tool override and no clearance test; the parts in one pass, or with
// the extra-pass switch in two (unmarked, then marked); a cancel poll every 10001 stations.
// The station's result as guide_station_b's, or -2 when the poll asked to stop.
int guide_station_a(trace_ctx& c, station& s) {
    if (++g_t.stations_a > trace_a_poll_stations) {
        g_t.stations_a = 0;
        if (cancel_poll() != 0) return -2;
    }
    model* m = c.m;
    s.position = {s.x, s.y, m->z_bottom};
    s.valid = 1;
    s.touched = 0;
    s.state = station_plain;
    int result = 1;
    s.cands = c.list;
    s.cand_count = c.list_count;
    if (m->grid != nullptr) {
        const bucket_cell* cell = bucket_grid_cell(m->grid, s.x, s.y);
        s.cands = cell != nullptr ? cell->items : nullptr;
        s.cand_count = cell != nullptr ? cell->count : 0;
    }
    if (m->floor_contact != 0 && boundary_param_inside(m->boundary, s.t) == 0) {
        s.state = station_break;
        s.valid = 0;
        return 0;
    }
    const double drop_height = m->tool->radius + m->box_max.z;
    std::int32_t flag = 0;
    const int r = contact_point_a(&s.position, drop_height, c.tool, s.cands, s.cand_count,
                                  &s.contact, &flag);
    if (r > 0) s.touched = 1;
    if (r == 2) s.state = station_window_face;
    if (r == 0) s.valid = 0;
    const int extra = contact_extra_pass_get();
    for (int pass = 0; pass < (extra != 0 ? 2 : 1); ++pass) {
        for (model_part* part = m->parts; part != nullptr; part = part->next) {
            if (extra != 0 && (part->marked != 0) != (pass == 1)) continue;
            const bucket_cell* cell =
                part->grid != nullptr ? bucket_grid_cell(part->grid, s.x, s.y) : nullptr;
            contact_push_model_a(part);
            vec3 copy = s.position;
            vec3 pc{};
            std::int32_t pf = 0;
            const int pr = contact_point_a(&copy, part->tool.radius + part->box_max.z,
                                           &part->tool, cell != nullptr ? cell->items : nullptr,
                                           cell != nullptr ? cell->count : 0, &pc, &pf);
            if (pr > 0 && pf > 0) {
                s.contact = pc;
                s.touched = 1;
                s.valid = 1;
            }
            const double rise = copy.z - s.position.z;
            if (extra == 0) {
                if (part->marked != 0 && rise > m->step_min) s.state = station_break;
            } else if (pass == 0) {
                s.state = station_plain;
            } else if (rise > 0.5 * m->step_min) {
                s.state = station_break;
            }
            s.position = copy;
            contact_pop_model_a();
        }
    }
    if (s.position.z < m->z_bottom) {
        result = 2;
        s.position.z = m->z_bottom;
        s.valid = 0;
    } else if (s.position.z > m->z_top + c.height_tol()) {
        s.state = station_break;
        result = 1;
    }
    if (has_heights(m->guide) && s.position.z < s.guide_height - c.height_tol()) {
        s.state = station_break;
        s.position.z = s.guide_height;
        s.valid = 0;
        result = 0;
    }
    if (m->boundary_mode == 1 && s.state != station_break && s.valid != 0 &&
        contact_in_boundary(m->boundary, c.tool, &s.contact, &s.position, s.t, m->guide) == 0) {
        s.state = station_outside;
        result = 3;
    }
    return result;
}

int guide_station(trace_ctx& c, station& s) {
    if (++c.stations > trace_max_stations) return station_too_many;
    if (c.engine_a) return guide_station_a(c, s);
    if (c.stations >= trace_b_poll_stations && cancel_poll() != 0) return -2;
    return guide_station_b(c, s);
}

// The trace's result for a station that ended it (cancelled or too many), or 0 to go on.
int station_end(int result) {
    if (result == -2) return trace_cancelled;
    if (result == station_too_many) return -2;
    return 0;
}

// Evaluates the guide at t into the station, with the trace's parameter tolerance tol (the
// main sampling's last station may stand up to tol past the guide's end); false when the guide
// cannot be evaluated.
bool eval_at(const profile_curve* g, double t, double tol, station& s) {
    pt2 p{0.0, 0.0};
    double h = s.guide_height;
    if (pcurve_eval_within(g, t, tol, &p, has_heights(g) ? &h : nullptr) < 0) return false;
    s.x = p.x;
    s.y = p.y;
    s.t = t;
    if (has_heights(g)) s.guide_height = h;
    return true;
}

int kind_word(const station& s) {
    const int low = s.state == station_break ? 0 : (s.touched & 0xff);
    return (s.state << 8) | low;
}

void swap_points(point_list* l, int i, int j) {
    std::swap(l->points[i], l->points[j]);
    std::swap(l->params[i], l->params[j]);
    std::swap(l->kinds[i], l->kinds[j]);
    if (l->vectors != nullptr) std::swap(l->vectors[i], l->vectors[j]);
    if (l->marks != nullptr) std::swap(l->marks[i], l->marks[j]);
}

// Inserts the station at its parameter. The list's sorted insertion takes parameters within
// plist_param_tol for one and puts the new point before them, so on a fine trace (step_min
// below that tolerance) a station went in before its neighbour: a refinement midpoint then
// left its gap open, and the gap was halved again and again. The point is moved on to where
// its parameter belongs; a point at a parameter already in the list stays before it.
int trace_insert(point_list* l, const station& s) {
    const bool desc = !earlier_release() && l->count >= 2 && l->params[l->count - 1] - l->params[0] < 0.0;
    int i = plist_insert_sorted(l, s.t, &s.position, kind_word(s), &s.contact, s.valid);
    if (i < 0) return i;
    const double dir = desc ? -1.0 : 1.0;
    while (i + 1 < l->count && dir * (l->params[i + 1] - s.t) < 0.0) {
        swap_points(l, i, i + 1);
        ++i;
    }
    while (i > 0 && dir * (l->params[i - 1] - s.t) > 0.0) {
        swap_points(l, i, i - 1);
        --i;
    }
    return i;
}

// Moves the list's last point to index at, the points from at on one place up.
template <class T>
void move_last_to(T* items, int at, int last) {
    if (items == nullptr) return;
    const T moved = items[last];
    std::move_backward(items + at, items + last, items + last + 1);
    items[at] = moved;
}

// Inserts the station at index at of a list whose parameters never fall, where the
// parameter before at lies below the station's and the one at at not below it: the place
// where trace_insert puts it, found without its scan back from the end of the list.
int trace_insert_at(point_list* l, const station& s, int at) {
    const int last = plist_append(l, s.t, &s.position, kind_word(s), &s.contact, s.valid);
    if (last < 0) return last;
    move_last_to(l->points, at, last);
    move_last_to(l->params, at, last);
    move_last_to(l->kinds, at, last);
    move_last_to(l->vectors, at, last);
    move_last_to(l->marks, at, last);
    return at;
}

// Steps 4 and 5 of every station: insertion and ratio. 1 go on, 0 ratio stop, -2 failed. A
// hint of 0 or more is the station's index in a list whose parameters never fall
// (trace_insert_at).
int insert_and_rate(trace_ctx& c, const station& s, int result, int* index, int hint = -1) {
    if (c.path != nullptr) {
        const int i = hint >= 0 ? trace_insert_at(c.path, s, hint) : trace_insert(c.path, s);
        if (i < 0) return -2;
        if (index != nullptr) *index = i;
    }
    model* m = c.m;
    double ratio = 0.0;
    if (result == 1 && s.valid != 0 && m->ratio_mode != 0 &&
        guide_contact_ratio(m->guide, s.t, &s.position, &s.contact, &ratio) == 1) {
        if (ratio < c.ratio_min) c.ratio_min = ratio;
        if (m->ratio_mode == 2 && c.ratio_min < m->ratio_limit - trace_tol) return 0;
    }
    return 1;
}

// The main sampling's step from t, with the parameter tolerance tol.
double next_step(const model* m, double step_max, double t, double end, double tol) {
    double step = t < m->step_min - tol ? m->step_min : step_max;
    if (m->guide_jitter != 0 && std::fabs(t - m->step_min) < tol) {
        const int k = std::rand() % trace_jitter_range;
        step = m->step_min + k * (step_max - m->step_min) * trace_jitter_unit;
    }
    if (t + step > end) {
        step = end - t - m->step_min - tol;
        if (step < m->step_min) step = m->step_min;
    }
    return step;
}

struct list_owner_guard {
    trace_ctx* c;
    ~list_owner_guard() {
        sys_free(c->list);
        c->list = nullptr;
    }
};

// The gap before point v of the path (between v - 1 and v) wants a station between them.
bool gap_wanted(const trace_ctx& c, int v, double tol) {
    const point_list* path = c.path;
    const model* m = c.m;
    const double t0 = path->params[v - 1], t1 = path->params[v];
    return t1 - t0 >= m->step_min + tol &&
           (plist_type_changes(path, v - 1, v) != 0 ||
            c.refine(path, c.tool, m->step_max, v - 1, v, v + 1, c.factor) != 0 ||
            c.refine(path, c.tool, m->step_max, v, v - 1, v - 2, c.factor) != 0);
}

// Whether the path's parameters never fall (none is no number).
bool params_rise(const point_list* path) {
    for (int i = 1; i < path->count; ++i)
        if (!(path->params[i] >= path->params[i - 1])) return false;
    return true;
}

// Halves the gaps that gap_wanted picks, sweep after sweep, until a sweep inserts nothing.
// Whether a gap is wanted depends only on the points v - 2 .. v + 1, so a gap found closed
// stays closed until a station goes in within two points of it: later sweeps pass over it
// without testing it again (settled[v] for the gap before point v). On a path whose
// parameters rise, the midpoint of the gap before v goes in at v, and the path still rises.
int refine(trace_ctx& c, station& s) {
    point_list* path = c.path;
    const model* m = c.m;
    const double tol = c.param_tol();
    std::vector<std::uint8_t> settled(static_cast<std::size_t>(path->count) + 1, 0);
    bool rising = params_rise(path);
    for (bool inserted = true; inserted;) {
        inserted = false;
        int v = 1;
        while (v < path->count) {
            // A sweep over a long path takes long even where it computes no station.
            if (!c.engine_a && path->count > trace_b_poll_stations && v % trace_b_poll_stations == 0 &&
                cancel_poll() != 0)
                return trace_cancelled;
            if (settled[v] != 0) {
                ++v;
                continue;
            }
            if (!gap_wanted(c, v, tol)) {
                settled[v] = 1;
                ++v;
                continue;
            }
            const double t0 = path->params[v - 1], t1 = path->params[v];
            if (!eval_at(m->guide, 0.5 * (t0 + t1), tol, s)) {
                (void)msg_string(trace_msg_level, trace_msg_point_refine,
                                 "* Fehler: Profil Punkt (2) nicht gefunden", "");
                return 1;
            }
            const int result = guide_station(c, s);
            if (const int stop = station_end(result); stop != 0) return stop;
            int index = -1;
            // A station off its gap goes in by the scan, and every later one with it.
            if (!(t0 < s.t && s.t <= t1)) rising = false;
            const int r = insert_and_rate(c, s, result, &index, rising ? v : -1);
            if (r != 1) return r;
            // The new point shifts the gaps after it by one and changes the four gaps whose
            // points reach it.
            if (index >= 0) {
                settled.insert(settled.begin() + index, 0);
                for (int k = index - 1; k <= index + 2; ++k)
                    if (k >= 0 && k < static_cast<int>(settled.size())) settled[k] = 0;
            }
            inserted = true;
            v = index <= 0 ? 1 : index;
        }
    }
    return 1;
}

// The phases shared by both engines, after the engine's set-up.
int trace_run(trace_ctx& c, double main_step, bool append) {
    model* m = c.m;
    point_list* path = c.path;
    const profile_curve* g = m->guide;
    const bool heights = has_heights(g);
    const double tol = c.param_tol();
    station s{};
    s.guide_height = m->z_bottom;
    if (!append) {
        const double end = g->end;
        for (double t = 0.0; t <= end + tol;) {
            s.contact = {0.0, 0.0, 0.0};
            if (!eval_at(g, t, tol, s)) {
                (void)msg_string(trace_msg_level, trace_msg_point_main,
                                 "* Fehler: Profil Punkt (1) nicht gefunden", "");
                break;
            }
            const int result = guide_station(c, s);
            if (const int stop = station_end(result); stop != 0) return stop;
            if (result != 0 && path == nullptr && heights &&
                s.guide_height - c.height_tol() < s.position.z)
                return 0;
            const int r = insert_and_rate(c, s, result, nullptr);
            if (r != 1) return r;
            // On a line so long that the step no longer changes the parameter the trace
            // would stand still.
            const double next = t + next_step(m, main_step, t, end, tol);
            if (!(next > t)) return -2;
            t = next;
        }
    }
    if (path == nullptr) return 1;
    const boundary_rec* b = m->boundary;
    if (b != nullptr && b->intervals != nullptr) {
        for (int i = 0; i < b->interval_count; ++i) {
            const boundary_interval& iv = b->intervals[i];
            if (!(iv.to - iv.from <= 2.0 * m->step_max)) continue;
            const double t = 0.5 * (iv.from + iv.to);
            if (plist_param_near(path, t, m->step_min) >= 0) continue;
            s.contact = {0.0, 0.0, 0.0};
            if (!eval_at(g, t, tol, s)) {
                (void)msg_string(trace_msg_level, trace_msg_point_main,
                                 "* Fehler: Profil Punkt (1) nicht gefunden", "");
                break;
            }
            const int result = guide_station(c, s);
            if (const int stop = station_end(result); stop != 0) return stop;
            const int r = insert_and_rate(c, s, result, nullptr);
            if (r != 1) return r;
        }
    }
    if (g_t.corners != 0 && !append) {
        for (int i = 0; i < g->count; ++i) {
            // Engine a puts a station at every guide point.
            if (!c.engine_a && g_t.all_vertices == 0 && guide_corner_test(i, g) == 0) continue;
            const double t = g->lengths[i];
            if (plist_param_near(path, t, m->step_min) >= 0) continue;
            s.contact = {0.0, 0.0, 0.0};
            s.x = g->points[i].x;
            s.y = g->points[i].y;
            s.t = t;
            if (heights) s.guide_height = g->heights[i];
            const int result = guide_station(c, s);
            if (const int stop = station_end(result); stop != 0) return stop;
            const int r = insert_and_rate(c, s, result, nullptr);
            if (r != 1) return r;
        }
    }
    const int r = refine(c, s);
    if (r != 1) return r;
    if (m->ratio_mode != 0) m->ratio_limit = trace_ratio_keep * c.ratio_min;
    return 1;
}

void bend_set(double degrees) {
    g_t.bend = degrees * std::numbers::pi / 180.0;
    g_t.cos_2a = std::cos(2.0 * g_t.bend);
    g_t.cos_a = std::cos(g_t.bend);
}

}  // namespace

int curve_contact_path_a(model* m, point_list* path) {
    if (m == nullptr || m->tool == nullptr || m->guide == nullptr) return -1;
    tool_shape* tool = m->tool;
    // The main sampling keeps the step it was given; a fine step_min on a small tool makes
    // the later phases use a shorter one.
    const double main_step = m->step_max;
    const double reduced = std::sqrt(tool->radius * trace_a_reduce_factor);
    if (m->step_min < trace_a_fine_step && reduced < m->step_max)
        m->step_max = std::fmax(reduced, trace_a_reduce_min);
    double a = trace_bend_deg;
    if (m->step_min < trace_a_bend_step) a = std::fmax(m->step_min * trace_bend_per_step, trace_a_bend_min_deg);
    bend_set(a);
    plist_reduce_random_keep_set(m->guide_jitter != 0 ? 1 : 0);
    if (tool->type == tool_type_ball) tool->corner = tool->radius;
    else if (tool->type == tool_type_flat) tool->corner = 0.0;
    contact_set_model_a(m->facets, m->facet_count, m->item_min, m->item_max, m->box_cands,
                        m->z_bottom, m->z_top, m->floor_contact);
    boxes_set_a(m->item_min, m->item_max);
    trace_ctx c{m, path, tool, nullptr, 0, trace_factor, 1.0, true, pline_gap_fill_a};
    list_owner_guard guard{&c};
    if (m->grid == nullptr && m->facets != nullptr && m->facet_count > 0)
        c.list = guide_candidates_a(m->guide, tool->radius, &c.list_count, m->boundary, m->guide_sample);
    if (path != nullptr) path->count = 0;
    if (tool->type == tool_type_flat) c.factor = trace_factor_flat;
    else if (tool->type == tool_type_torus && tool->corner < m->step_max) c.factor = trace_factor_torus;
    if (tool->radius < trace_a_small_radius) c.factor = trace_factor_torus;
    return trace_run(c, main_step, false);
}

int curve_contact_path_b(model* m, point_list* path) {
    if (m == nullptr || m->tool == nullptr || m->guide == nullptr) return -1;
    double a = trace_bend_deg;
    const double radius = std::fabs(m->tool->radius);
    const double step = radius > 0.0 ? m->step_min * trace_bend_radius / radius : m->step_min;
    if (step < trace_fine_step) a = std::fmax(step * trace_bend_per_step, trace_bend_min_deg);
    bend_set(a);
    plist_reduce_random_keep_set(m->guide_jitter != 0 ? 1 : 0);
    contact_set_model_b(m->tris, m->item_min, m->item_max, m->box_cands, m->z_bottom, m->z_top,
                        m->floor_contact);
    boxes_set_b(m->item_min, m->item_max);
    trace_ctx c{m, path, g_t.tool_mode != 0 ? &g_t.tool_override : m->tool, nullptr, 0,
                trace_factor, 1.0, false, g_t.refine};
    list_owner_guard guard{&c};
    if (m->tris != nullptr && m->grid == nullptr)
        c.list = guide_candidates_b(m->guide, m->tool->radius, &c.list_count, m->boundary, m->guide_sample);
    if (path != nullptr && g_t.append == 0) path->count = 0;
    if (m->tool->type == tool_type_flat) c.factor = trace_factor_flat;
    else if (m->tool->type == tool_type_torus && m->tool->corner < m->step_max) c.factor = trace_factor_torus;
    return trace_run(c, m->step_max, g_t.append != 0);
}

trace_bend_values trace_bend_get() { return {g_t.bend, g_t.cos_2a, g_t.cos_a}; }
int contact_a_station_counter() { return g_t.stations_a; }

void contact_b_append_set(int on) { g_t.append = on; }
void curve_contact_run_start() { g_t = trace_state_initial; }
int contact_corners_set(int on) {
    g_t.corners = on;
    return on;
}
void contact_b_all_vertices_set(int on) { g_t.all_vertices = on; }
void contact_b_clearance_set(double clearance) { g_t.clearance = clearance; }

int contact_tool_set_b(int mode, const tool_shape* shape) {
    g_t.tool_mode = mode;
    if (shape != nullptr) g_t.tool_override = *shape;
    return mode;
}

int contact_tool_get_b(tool_shape* buffer) {
    if (buffer != nullptr) *buffer = g_t.tool_override;
    return g_t.tool_mode;
}

int contact_b_flag_set(int flag) {
    g_t.flag = flag;
    return flag;
}
int contact_b_flag_get() { return g_t.flag; }
void refine_callback_set(refine_callback_fn fn) { g_t.refine = fn != nullptr ? fn : pline_gap_fill; }
void refine_callback_default() { g_t.refine = pline_gap_fill; }

// The lengths between the stations are compared to the trace's parameter tolerance
// (trace_param_rel of the tool's radius): a fixed length passed over the short gaps of a fine
// trace in metres, which the same trace in millimetres refines.
int pline_gap_fill(const point_list* path, const tool_shape* tool, double step, int i0,
                   int i1, int i2, double factor) {
    if (path == nullptr || i0 < 0 || i2 < 0 || i0 >= path->count || i2 >= path->count ||
        i1 < 0 || i1 >= path->count)
        return 0;
    const double tol = trace_param_tol(tool, trace_tol);
    const vec3& p0 = path->points[i0];
    const vec3& p1 = path->points[i1];
    const vec3& p2 = path->points[i2];
    vec3 u{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const double l1 = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    if (l1 <= tol) return 0;
    u = {u.x / l1, u.y / l1, u.z / l1};
    const vec3 w{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    const double l2 = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
    if (l2 <= tol) return 0;
    const double h2 = std::sqrt(w.x * w.x + w.y * w.y);
    const double m = l1 < step - tol ? g_t.cos_2a : g_t.cos_a;
    const double cosine = (u.x * w.x + u.y * w.y + u.z * w.z) / l2;
    if (cosine <= m && std::fabs(u.z) >= trace_tol) {
        const double wz = w.z / l2;
        return (u.z > 0.0 && u.z > wz) || (u.z < 0.0 && u.z < wz) ? 1 : 0;
    }
    return cosine <= gap_fill_straight && h2 * factor < std::fabs(w.z) ? 1 : 0;
}

int guide_corner_test(int i, const profile_curve* g) {
    if (g == nullptr || i < 0 || i >= g->count) return 0;
    if (i == 0 || i == g->count - 1) return 1;
    const pt2& a = g->points[i - 1];
    const pt2& b = g->points[i];
    const pt2& c = g->points[i + 1];
    const double l1 = std::hypot(b.x - a.x, b.y - a.y);
    const double l2 = std::hypot(c.x - b.x, c.y - b.y);
    if (l1 < trace_tol || l2 < trace_tol) return 0;
    const double cosine = ((b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y)) / (l1 * l2);
    return cosine <= trace_corner_cos ? 1 : 0;
}

std::int32_t* guide_candidates_b(const profile_curve* guide, double radius, std::int32_t* count,
                                 const boundary_rec* boundary, double sample_step) {
    *count = 0;
    const contact_b_installed inst = contact_b_installed_get();
    if (inst.tris == nullptr || inst.lower == nullptr || inst.upper == nullptr) return nullptr;
    counted_buffer* boxes = pcurve_sample(guide, radius, boundary, sample_step);
    const std::int32_t n = inst.tris->count;
    std::int32_t* out = boxes != nullptr ? capacity_alloc<std::int32_t>(n) : nullptr;
    if (out == nullptr) {
        counted_buffer_free(boxes);
        (void)msg_string(trace_msg_level_warning, trace_msg_no_memory,
                         "* Warnung: Zu wenig Speicher - Keine Optimierung moeglich", "");
        return nullptr;
    }
    const auto* b = static_cast<const pcurve_box*>(boxes->data);
    std::int32_t k = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const vec3& lo = inst.lower[i];
        const vec3& hi = inst.upper[i];
        for (std::int32_t j = 0; j < boxes->count; ++j) {
            if (lo.x < b[j].xmax && hi.x > b[j].xmin && lo.y < b[j].ymax && hi.y > b[j].ymin) {
                out[k++] = i;
                break;
            }
        }
    }
    counted_buffer_free(boxes);
    *count = k;
    return out;
}

int guide_contact_ratio(const profile_curve* guide, double t, const vec3* position,
                        const vec3* contact, double* ratio) {
    pt2 d{0.0, 0.0};
    if (pcurve_direction_at(guide, t, &d) < 0) return 0;
    const pt2 n{-d.y, d.x};
    const vec3 v{contact->x - position->x, contact->y - position->y, contact->z - position->z};
    const double b = v.x * n.x + v.y * n.y;
    const double s = v.z * v.z + b * b;
    if (s < trace_tol) return 0;
    *ratio = std::fabs(v.z) / std::sqrt(s);
    return 1;
}

namespace {

// Whether q lies in the boundary, its contour included (within trace_tol). A trace's line
// starts and ends where it crosses the boundary, so the contact under such a station lies on
// the contour, and its last bit, which differs between unit scales, decided whether it was in.
bool in_boundary_or_on(const boundary_rec* boundary, const vec3* q) {
    if (boundary_contains_point(boundary, q) != 0) return true;
    if (boundary == nullptr || boundary->segments == nullptr) return false;
    const pt2 p{q->x, q->y};
    for (std::int32_t i = 0; i < boundary->segment_count; ++i) {
        const seg2& s = boundary->segments[i];
        if (!seg2_point_dist_beyond(&p, &s, trace_tol) && seg2_point_dist(&p, &s) < trace_tol) return true;
    }
    return false;
}

}  // namespace

int contact_in_boundary(const boundary_rec* boundary, const tool_shape* tool,
                        const vec3* contact, const vec3* position, double t,
                        const profile_curve* guide) {
    double b = 0.0;
    if (tool->type == tool_type_flat) b = tool->radius;
    else if (tool->type == tool_type_torus) b = tool->radius - tool->corner;
    // A torus's flat bottom that rests on a plane touches it everywhere: which of its points
    // the drop reports (the one under the axis or one on its rim, say where the plane ends at
    // a step) rests on the last bits of equal heights, and differs between unit scales. Any
    // such contact is taken as the one under the axis.
    vec3 at = *contact;
    const double near = trace_height_rel * std::fabs(tool->radius);
    if (tool->type == tool_type_torus && b > trace_tol && std::fabs(at.z - (position->z - tool->corner)) <= near &&
        std::hypot(at.x - position->x, at.y - position->y) <= b + near) {
        at.x = position->x;
        at.y = position->y;
    }
    if (std::fabs(at.x - position->x) >= trace_tol || std::fabs(at.y - position->y) >= trace_tol ||
        std::fabs(at.z - position->z) >= trace_tol)
        return in_boundary_or_on(boundary, &at) ? 1 : 0;
    if (b <= trace_tol) return 0;
    pt2 d{0.0, 0.0};
    if (pcurve_direction_at(guide, t, &d) < 0) return 0;
    for (const double dt : {b, -b}) {
        pt2 p{0.0, 0.0};
        if (pcurve_eval(guide, t + dt, &p, nullptr) < 0) return 0;
        const vec3 q{p.x, p.y, 0.0};
        if (!in_boundary_or_on(boundary, &q)) return 0;
        const vec3 side{position->x - d.y * dt, position->y + d.x * dt, 0.0};
        if (!in_boundary_or_on(boundary, &side)) return 0;
    }
    return 1;
}

int plist_param_near(const point_list* path, double t, double tolerance) {
    if (path == nullptr || path->count <= 0) return -1;
    for (int i = 0; i < path->count && path->params[i] - tolerance <= t; ++i) {
        if (std::fabs(path->params[i] - t) < tolerance) return i;
    }
    return -1;
}

int path_segment_marked(const point_list* path, int i) {
    return plist_type_changes(path, i - 1, i);
}

}  // namespace tarnwick
