// The directional free test and the path refinement of triangle-list models. The refinement
// first moves every point onto the model along its axis (the contact pass), then walks the
// path in passes and splits the pairs that bend or change state, each new point placed at the
// middle of the two unmoved positions (kept in a working copy), its axis turned half way
// between theirs, and contacted in turn, until a pass inserts nothing. The parameter gap
// limit (step_min) bounds the splitting. The steep scans of a path take the cell's list cut
// down to the items near them (local_items_make).
#include "contact/path_refine.h"

#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "contact/facet_dir.h"
#include "contact/curve_contact_path.h"
#include "contact/refine_options.h"
#include "contact/scan_cands.h"
#include "contact/tool_contact.h"
#include "cycle/base/messages.h"
#include "geom/cell_bins.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "geom/plist_aside.h"
#include "geom/rotate.h"
#include "geom/trilist.h"

namespace tarnwick {
namespace {

struct refine_switches {
    std::int32_t far_mark;
    double far_limit;
    std::int32_t fixed_axis;
    std::int32_t axis_level;
    std::int32_t single_pass;
    std::int32_t across_breaks;
};
constexpr refine_switches refine_switches_initial{0, refine_far_limit_default, 0, 0, 0, 1};
constinit refine_switches g_sw = refine_switches_initial;
constinit int g_mark_untouched = 0;
constinit int g_clear_mark_on_miss = 0;
constinit int g_strict = 0;

constexpr std::int32_t no_items[1] = {0};
// Splits in one pass after which the pass holds the points beyond its reach aside.
constexpr int refine_aside_splits = 64;
constexpr vec3 axis_up{0.0, 0.0, 1.0};

inline bool is_break(const point_list* l, int i) { return plist_type(l, i) == pt_type::break_point; }

// The model's tool radius, the unit of the refinement's contact tolerances (0 without a tool:
// a model's parts may carry their own).
double tool_radius(const model* m) { return m->tool != nullptr ? m->tool->radius : 0.0; }

int search(model* m, const std::int32_t* items, std::int32_t count, const vec3* p,
           const vec3* d, double x, double* lift, vec3* contact) {
    if (m->parts != nullptr) return tool_contact_max_parts(m, items, count, p, d, x, lift, contact);
    return tool_contact_max(m, items, count, p, d, x, lift, contact);
}

vec3 point_axis(const point_list* path, int i) {
    if (path->vectors == nullptr || g_sw.fixed_axis != 0) return axis_up;
    return path->vectors[i];
}

// The cell's list cut down for the steep scans of one path: the items, in the list's order,
// whose XY boxes meet the rectangle (lo_x, hi_x) x (lo_y, hi_y) that holds the rectangles of
// those scans. Off between calls; the list keeps its memory.
struct local_items {
    bool on = false;
    double lo_x = 0.0, hi_x = 0.0, lo_y = 0.0, hi_y = 0.0;
    std::vector<std::int32_t> list;
};
constinit local_items g_local{};

struct scan_rect {
    double lo_x, hi_x, lo_y, hi_y;
};

// The rectangle that a scan from p along d with reach x (tool radius r) tests item boxes
// against, made as the scan makes it.
scan_rect scan_rect_of(const vec3& p, const vec3& d, double x, double r) {
    const vec3 st{p.x - x * d.x, p.y - x * d.y, p.z - x * d.z};
    return {std::fmin(p.x, st.x) - r, std::fmax(p.x, st.x) + r, std::fmin(p.y, st.y) - r, std::fmax(p.y, st.y) + r};
}

// A scan along d runs steeply when its direction leans from the vertical by less than about
// 30 degrees. Such a scan reaches through every height of its cell, so it walks the cell's
// list rather than a short list (scan_cands.h), and its rectangle is small: the cut list of a
// path's steep scans is short beside the cell's.
bool steep(const vec3& d) { return std::hypot(d.x, d.y) < refine_steep_across; }

// The list a scan from p along d takes: the cut one when the scan is steep and its rectangle
// lies inside the cut's, else the one given.
void items_for(const model* m, const vec3& p, const vec3& d, double x, const std::int32_t** items,
               std::int32_t* count) {
    if (!g_local.on || !steep(d)) return;
    const scan_rect q = scan_rect_of(p, d, x, m->tool->radius);
    if (!(q.lo_x >= g_local.lo_x && q.hi_x <= g_local.hi_x && q.lo_y >= g_local.lo_y && q.hi_y <= g_local.hi_y))
        return;
    *items = g_local.list.empty() ? no_items : g_local.list.data();
    *count = static_cast<std::int32_t>(g_local.list.size());
}

// Contacts point i along its axis. `always_move`: an inserted point moves by its lift even
// beyond the far limit (which then only makes it a break).
int contact_point(model* m, point_list* path, int i, double x, const std::int32_t* items,
                  std::int32_t count, bool always_move) {
    const vec3 v = point_axis(path, i);
    const vec3 d{-v.x, -v.y, -v.z};
    double lift = 0.0;
    vec3 contact{};
    items_for(m, path->points[i], d, x, &items, &count);
    const int r = search(m, items, count, &path->points[i], &d, x, &lift, &contact);
    if (r > 0) {
        const bool far = g_sw.far_mark != 0 && lift > g_sw.far_limit;
        if (!far || always_move) {
            vec3& p = path->points[i];
            p = {p.x + lift * v.x, p.y + lift * v.y, p.z + lift * v.z};
        }
        if (far) plist_set_type(path, i, pt_type::break_point);
        if (!always_move && g_mark_untouched != 0 &&
            std::fabs(lift) < refine_lift_rel * tool_radius(m))
            plist_set_type(path, i, pt_type::break_point);
        return 1;
    }
    if (g_clear_mark_on_miss != 0 && path->marks != nullptr) path->marks[i] = 0;
    if (!always_move && g_mark_untouched != 0) plist_set_type(path, i, pt_type::break_point);
    return 0;
}

double subdivision_factor(const model* m) {
    if (m->tool == nullptr) return refine_factor_default;
    if (m->tool->type == tool_type_flat) return refine_factor_flat;
    if (m->tool->type == tool_type_torus && m->tool->corner < m->step_max) return refine_factor_torus;
    return refine_factor_default;
}

double seg_len(const point_list* l, int a, int b) {
    const vec3& p = l->points[a];
    const vec3& q = l->points[b];
    return std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) + (q.z - p.z) * (q.z - p.z));
}

// The axis interpolation takes two axes closer than its angle resolution for one and hands back
// one of them. A new point lies midway between its neighbours and is moved along its axis by
// a lift that may be several tool radii, so an axis off by half the turn puts it up to the
// whole gap beside the middle, past a neighbour: the path turns back there, the bend test
// splits the reversed pairs, and each split does the same again down to the gap limit.
// path_axis_half_way turns such an axis half way between its neighbours.

// Splits pair (pos - 1, pos) of the path and the working copy; the new index, or -1.
int split_pair(model* m, point_list* path, point_list* copy, int pos, double x,
               const std::int32_t* items, std::int32_t count) {
    const double t = 0.5 * (path->params[pos - 1] + path->params[pos]);
    const vec3& a = copy->points[pos - 1];
    const vec3& b = copy->points[pos];
    const vec3 mid{0.5 * (a.x + b.x), 0.5 * (a.y + b.y), 0.5 * (a.z + b.z)};
    const int kind = pt_kind(pt_type::regular, pt_source_interpolated);
    const int at = plist_insert_sorted(copy, t, &mid, kind, &axis_up, 1);
    if (at < 0) return -1;
    const int at_path = plist_insert_sorted(path, t, &mid, kind, &axis_up, 1);
    if (at_path != at) return -1;
    // Axis of the new point: turned between its neighbours by arc length on the copy.
    if (at >= 1 && at + 1 < copy->count) {
        const double arc = seg_len(copy, at - 1, at) + seg_len(copy, at, at + 1);
        (void)path_axis_interpolate(copy, at - 1, at + 1, arc);  // -1 only for bad indices
        (void)path_axis_half_way(copy, at);  // 0: the interpolated axis stands
    }
    if (path->vectors != nullptr) {
        path->vectors[at] = copy->vectors[at];
        if (g_sw.fixed_axis == 0) path_pull_back(path, at);
    }
    (void)contact_point(m, path, at, x, items, count, true);
    return at;
}

// The points and directions of the path's scans, kept between calls for their memory.
constinit std::vector<vec3> g_family_points{};
constinit std::vector<vec3> g_family_dirs{};

// The scans of the contact pass (and of the points put between them) share one short list of
// the cell's candidates; without memory for the points they walk the cell.
void family_prepare(model* m, const point_list* path, double x, const std::int32_t* items, std::int32_t count) {
    if (items == nullptr || m->tris == nullptr || m->item_min == nullptr || m->item_max == nullptr) return;
    g_family_points.clear();
    g_family_dirs.clear();
    try {
        for (int i = 0; i < path->count; ++i) {
            if (is_break(path, i)) continue;
            const vec3 v = point_axis(path, i);
            g_family_points.push_back(path->points[i]);
            g_family_dirs.push_back(vec3{-v.x, -v.y, -v.z});
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    scan_cands_family(items, count, m->tris->count, m->item_min, m->item_max, m->tris->items, m->tool, x,
                      g_family_points, g_family_dirs);
}

// Cuts the cell's list for the steep scans of the path's contact pass (and the points put
// between them whose rectangles fall inside): the items, in the list's order, whose XY boxes
// meet the rectangle round those scans' rectangles. A scan passes over an item whose box
// misses its rectangle without testing it and without a trace (the far-limit rule reads only
// the items it meets), so over the cut list it meets the same items in the same order. It must
// also end where it would: a downward scan ends at the first item whose box top lies below its
// stop height, met or not, which the cut list might have left out. On a list whose tops never
// rise every item after that one lies below the stop too, so the scan ends at the next one kept
// or at the list's end having met the same items; a list whose tops rise, or with a top that is
// no number, is not cut. Entries that name no triangle are passed over by the scans as well.
void local_items_make(const model* m, const point_list* path, double x, const std::int32_t* items,
                      std::int32_t count) {
    g_local.on = false;
    if (items == nullptr || count <= 0 || m->parts != nullptr || m->tool == nullptr || m->tris == nullptr ||
        m->item_min == nullptr || m->item_max == nullptr)
        return;
    const double r = m->tool->radius;
    bool any = false;
    scan_rect a{};
    for (int i = 0; i < path->count; ++i) {
        if (is_break(path, i)) continue;
        const vec3 v = point_axis(path, i);
        const vec3 d{-v.x, -v.y, -v.z};
        if (!steep(d)) continue;
        const scan_rect q = scan_rect_of(path->points[i], d, x, r);
        a = any ? scan_rect{std::fmin(a.lo_x, q.lo_x), std::fmax(a.hi_x, q.hi_x), std::fmin(a.lo_y, q.lo_y),
                            std::fmax(a.hi_y, q.hi_y)}
                : q;
        any = true;
    }
    // No steep scan, or a rectangle that is no number (no scan fits it then).
    if (!any || !(a.lo_x <= a.hi_x && a.lo_y <= a.hi_y)) return;
    const std::int32_t n = m->tris->count;
    const vec3* lo = m->item_min;
    const vec3* hi = m->item_max;
    g_local.list.clear();
    const auto keep = [&](std::int32_t i) {
        if (hi[i].x <= a.lo_x || lo[i].x >= a.hi_x || hi[i].y <= a.lo_y || lo[i].y >= a.hi_y) return;
        g_local.list.push_back(i);
    };
    try {
        // A cell of an indexed grid whose tops never rise (none is no number) is cut from the
        // positions its walk over the rectangle gives, in the list's order: every item whose box
        // meets the rectangle is among them. An item left out that the loop below would keep has
        // a box coordinate that is no number, which no scan's box test passes, so the scans meet
        // the same items there and end at the same place.
        cell_bins_walk walk;
        if (walk.open(items, count, lo, hi, a.lo_x, a.lo_y, a.hi_x, a.hi_y) && walk.tops_descend()) {
            cell_bins_part part;
            while (walk.next(&part)) {
                for (std::int32_t k = part.begin; k < part.end; ++k) {
                    if (items[k] >= 0 && items[k] < n) keep(items[k]);
                }
                for (const std::int32_t k : part.positions) {
                    if (items[k] >= 0 && items[k] < n) keep(items[k]);
                }
            }
        } else {
            double top = std::numeric_limits<double>::infinity();
            for (std::int32_t k = 0; k < count; ++k) {
                const std::int32_t i = items[k];
                if (i < 0 || i >= n) continue;
                if (!(hi[i].z <= top)) return;  // a top that rises or is no number: no cut
                top = hi[i].z;
                keep(i);
            }
        }
    } catch (const std::bad_alloc&) {
        return;  // the scans take the whole list
    }
    g_local.lo_x = a.lo_x;
    g_local.hi_x = a.hi_x;
    g_local.lo_y = a.lo_y;
    g_local.hi_y = a.hi_y;
    g_local.on = true;
}

// Switches the cut list off when the refinement ends, however it ends.
struct local_items_scope {
    local_items_scope(const model* m, const point_list* path, double x, const std::int32_t* items,
                      std::int32_t count) {
        local_items_make(m, path, x, items, count);
    }
    ~local_items_scope() { g_local.on = false; }
    local_items_scope(const local_items_scope&) = delete;
    local_items_scope& operator=(const local_items_scope&) = delete;
};

}  // namespace

void path_refine_run_start() {
    g_sw = refine_switches_initial;
    g_mark_untouched = 0;
    g_clear_mark_on_miss = 0;
    g_strict = 0;
}

void contact_dir_strict_set(int on) { g_strict = on; }
void refine_no_subdivide_set(int on) { g_sw.single_pass = on; }
void refine_mark_untouched_set(int on) { g_mark_untouched = on; }
void refine_clear_mark_on_miss_set(int on) { g_clear_mark_on_miss = on; }
void refine_clear_type_on_miss_set(int on) { refine_clear_mark_on_miss_set(on); }

int contact_dir_test(model* m, const vec3* p, const vec3* v, double a, bucket_grid* grid,
                     double angle) {
    const double half = std::sin(angle) * a * 0.5;
    const vec3 d{-v->x, -v->y, -v->z};
    const std::int32_t* items = nullptr;
    std::int32_t count = 0;
    if (grid != nullptr) {
        const bucket_cell* cell = bucket_grid_cell(grid, p->x + v->x * half, p->y + v->y * half);
        items = no_items;  // an empty cell holds no candidate (null would mean all of them)
        if (cell != nullptr && cell->items != nullptr) {
            items = cell->items;
            count = cell->count;
        }
    }
    double lift = 0.0;
    vec3 contact{};
    const int r = search(m, items, count, p, &d, a, &lift, &contact);
    if (r <= 0 || lift < m->step_min) return contact_dir_free;
    if (g_strict != 0) return contact_dir_collision;
    const double ahead = (contact.x - p->x) * d.x + (contact.y - p->y) * d.y + (contact.z - p->z) * d.z;
    return ahead > -contact_dir_ahead_rel * tool_radius(m) ? contact_dir_free
                                                           : contact_dir_collision;
}

void path_pull_back(point_list* path, int i) {
    if (g_sw.axis_level == 0 || path == nullptr || path->vectors == nullptr) return;
    if (i < 0 || i >= path->count) return;
    const vec3 n = path->vectors[i];
    const vec3 p = path->points[i];
    const auto along = [&](int j) {
        const vec3& q = path->points[j];
        return (q.x - p.x) * n.x + (q.y - p.y) * n.y + (q.z - p.z) * n.z;
    };
    const double b = i >= 1 ? along(i - 1) : 0.0;
    const double c = i + 1 < path->count ? along(i + 1) : 0.0;
    const double mv = std::fmin(b, c);
    if (mv < -refine_pull_back_tol)
        path->points[i] = {p.x + mv * n.x, p.y + mv * n.y, p.z + mv * n.z};
}

int path_refine_contact(model* m, point_list* path, double x, const std::int32_t* items,
                        std::int32_t count) {
    if (m == nullptr || path == nullptr) return refine_no_memory;
    family_prepare(m, path, x, items, count);
    const local_items_scope local(m, path, x, items, count);
    plist_owner copy{plist_new(path->count + 1, 1)};
    // The working copy carries the axes of the inserted points: a copy that came back without
    // its second vectors (no memory for them) is no memory.
    if (!copy || copy->vectors == nullptr || plist_copy(copy.get(), path) < 0) return refine_no_memory;
    int result = 0;
    for (int i = 0; i < path->count; ++i) {
        if (cancel_poll() != 0) return refine_cancelled;
        if (is_break(path, i)) continue;
        if (contact_point(m, path, i, x, items, count, false) > 0) result = 1;
    }
    if (result == 0 || g_sw.single_pass != 0) return result;
    const double factor = subdivision_factor(m);
    const double gap_min = m->step_min + refine_gap_tol;
    bool inserted = true;
    while (inserted) {
        inserted = false;
        // A pass that splits much holds the points of the path and the copy beyond the pair
        // after the walk's aside: a split then moves only the few points kept ahead of it.
        plist_aside aside;
        point_list* const lists[] = {path, copy.get()};
        int splits = 0;
        for (int pos = 1;; ++pos) {
            aside.reach(pos + 2);
            if (!(pos < path->count)) break;
            if (cancel_poll() != 0) return refine_cancelled;
            const bool breaks = is_break(path, pos - 1) || is_break(path, pos);
            if (g_sw.across_breaks == 0 && breaks) continue;
            if (!(std::fabs(path->params[pos] - path->params[pos - 1]) >= gap_min)) continue;
            bool split = g_sw.across_breaks != 0 && path_segment_marked(path, pos) == 1;
            if (!split)
                split = refine_segment_bends(path, m->tool, m->step_max, pos - 1, pos, pos + 1, factor) == 1 ||
                        refine_segment_bends(path, m->tool, m->step_max, pos, pos - 1, pos - 2, factor) == 1;
            if (!split) continue;
            const int at = split_pair(m, path, copy.get(), pos, x, items, count);
            if (at < 0 || !aside.inserted(at)) return refine_no_memory;
            if (++splits == refine_aside_splits) (void)aside.hold(lists, pos + 2);  // or the pass goes on without
            inserted = true;
            pos = pos - 2 < 0 ? 0 : pos - 2;  // go on from the pair before the new point
        }
    }
    return result;
}

int path_refine_contact_opt(model* m, point_list* path, double x, const std::int32_t* items,
                            std::int32_t count, const refine_options* o) {
    if (o == nullptr) return path_refine_contact(m, path, x, items, count);
    const refine_switches saved = g_sw;
    const bool far = o->far_mark >= 0, fixed = o->fixed_axis >= 0, level = o->axis_level >= 0,
               single = o->single_pass >= 0, across = o->across_breaks >= 0;
    if (far) {
        g_sw.far_mark = o->far_mark;
        g_sw.far_limit = o->far_limit;
    }
    if (fixed) g_sw.fixed_axis = o->fixed_axis;
    if (level) g_sw.axis_level = o->axis_level;
    if (single) g_sw.single_pass = o->single_pass;
    if (across) g_sw.across_breaks = o->across_breaks;
    const int r = path_refine_contact(m, path, x, items, count);
    if (far) {
        g_sw.far_mark = saved.far_mark;
        g_sw.far_limit = saved.far_limit;
    }
    if (fixed) g_sw.fixed_axis = saved.fixed_axis;
    if (level) g_sw.axis_level = saved.axis_level;
    if (single) g_sw.single_pass = saved.single_pass;
    if (across) g_sw.across_breaks = saved.across_breaks;
    return r;
}

}  // namespace tarnwick
