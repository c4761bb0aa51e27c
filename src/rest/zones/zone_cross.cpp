// Cross-valley zone paths. The gates live here as module state because the contact engine's
// refine callbacks carry no context; every run switches its gate on just before the trace and
// off right after it. The cross line is installed as the model's guide only while the strategy
// runs: it is taken out again before it is freed.
#include "rest/zones/zone_cross.h"

#include <algorithm>
#include <cmath>

#include "contact/curve_contact_path.h"
#include "contact/model_contact.h"
#include "curves/pcurve.h"
#include "curves/spline2d.h"
#include "cycle/base/capacity.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "geom/boundary_rec.h"
#include "geom/plist.h"
#include "geom/plist_reduce.h"
#include "paths/plist_chain.h"
#include "models/boundary.h"
#include "paths/emit.h"
#include "rest/curves/bicontact.h"
#include "rest/setup/rest_state.h"
#include "rest/zones/pencil_zone.h"
#include "rest/curves/profile_line.h"
#include "rest/curves/rest_slide.h"
#include "rest/zones/zone_driver.h"

namespace tarnwick {
namespace {

void send(int number, const char* text) { (void)msg_string(cross_msg_class, number, text, ""); }

double dist_xy(const vec3& a, const vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }
double dist_xy(const pt2& a, const pt2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Whether a point at XY distance d from the last one kept is far enough to keep too. The zone's
// points often lie exactly half or one cross_min_spacing apart, so d ties with the spacing at
// every other point: decided by the last bit of d, the same zone at another unit scale kept
// other vertices and its cross lines ended elsewhere. A tie counts as far enough.
bool spaced_apart(double d) { return d >= cross_min_spacing - cross_tol; }

vec3 mid3(const bicontact_point& p) {
    return vec3{0.5 * (p.first.x + p.second.x), 0.5 * (p.first.y + p.second.y), 0.5 * (p.first.z + p.second.z)};
}

bool both_marked(const point_list* path, int i, int j) {
    const int n = path->count;
    if (path->marks == nullptr || i < 0 || j < 0 || i >= n || j >= n) return false;
    return path->marks[i] == 1 && path->marks[j] == 1;
}

// The contact's projection on the gate direction from the line's first point lies on the line
// (a tie at either end, within cross_inside_rel of its length, counts as on it).
bool contact_inside(const point_list* path, int i) {
    if (g_rest_state.cross_dir.on == 0 || path->vectors == nullptr) return false;
    const vec3& c = path->vectors[i];
    const double s = (c.x - g_rest_state.cross_dir.start.x) * g_rest_state.cross_dir.dir.x +
                     (c.y - g_rest_state.cross_dir.start.y) * g_rest_state.cross_dir.dir.y;
    const double margin = cross_inside_rel * g_rest_state.cross_dir.length;
    return s >= -margin && s <= g_rest_state.cross_dir.length + margin;
}

bool station_low(const point_list* path, int i) {
    return g_rest_state.cross_height.on != 0 &&
           path->points[i].z <= g_rest_state.cross_height.limit - cross_tol;
}

// As on the pencil and parallel paths: *TRIM_BND breaks, breaks where the cutter stands free
// of the stock model (it would cut air there), and the holder check of *HOLDCHECK, which lifts
// or breaks the path where the holder would meet the part. Gives the holder check's result,
// negative where a collision stops the calculation once this path is written.
int trim_stock_holder(point_list* path, link_params* lp, model* m) {
    if (g_cfg_block.trim_bnd != 0) (void)pencil_path_trim(path);
    return pencil_path_stock_holder(path, lp, m);
}

// A zero step would never leave the loop: it makes one path only.
double loop_step() {
    const double h = g_cfg_block.horizustel;
    return h >= cross_tol ? h : 0.0;
}

// The midline: a 'p' curve owning a copy of the points, fit offsets -w/2 and +w/2, its spline
// as kind data. Null when memory runs out or the spline cannot be built (*no_memory tells).
profile_curve* midline_new(const std::vector<pt2>& points, double w, bool* no_memory) {
    *no_memory = false;
    const int n = static_cast<int>(points.size());
    pt2* own = n > 0 ? capacity_alloc<pt2>(n) : nullptr;
    if (own == nullptr) {
        *no_memory = n > 0;
        return nullptr;
    }
    std::copy(points.begin(), points.end(), own);
    profile_curve* mid = pcurve_new(own, n, 'p');
    if (mid == nullptr) {
        sys_free(own);
        *no_memory = true;
        return nullptr;
    }
    mid->owns_points = 1;
    mid->offset_start = -0.5 * w;
    mid->offset_end = 0.5 * w;
    mid->kind_data = spline_build(points.data(), n);
    if (mid->kind_data == nullptr) {
        pcurve_free_list(mid);
        return nullptr;
    }
    return mid;
}

// The 'n' cross line across the midline's start; it owns the midline from here on. Null with
// the message sent (the midline is freed either way).
profile_curve* normal_line_new(profile_curve* mid) {
    pt2* ends = capacity_alloc<pt2>(2);
    profile_curve* line = ends != nullptr ? pcurve_new(ends, 2, 'n') : nullptr;
    if (line == nullptr) {
        sys_free(ends);
        pcurve_free_list(mid);
        send(cross_msg_no_spline_line, "* No memory normal spline curve");
        return nullptr;
    }
    line->owns_points = 1;
    auto* data = static_cast<normal_line_data*>(line->kind_data);
    data->base = mid;
    data->param = mid->start;
    pt2 a{}, b{};
    if (curve_spline_line(line, mid->start, &a, &b) != 0) {
        pcurve_free_list(line);
        send(cross_msg_no_start, "* Startprofil nicht zu ermitteln");
        return nullptr;
    }
    line->points[0] = a;
    line->points[1] = b;
    line->offset_start = mid->start;
    line->offset_end = mid->end;
    line->start = 0.0;
    line->lengths[0] = 0.0;
    line->lengths[1] = dist_xy(a, b);
    line->end = line->lengths[1];
    return line;
}

// Sweep of an 'n' line along its midline, shared by the spline and refined strategies. The
// run callback makes one path in work and gives the contact result; emit results come back
// through *last. -2 when cancelled, else 0.
template <class Run>
int sweep_normal_line(profile_curve* line, boundary_rec* boundary, point_list* work, link_params* lp, model* m,
                      Run run, int* last) {
    const cfg_block_record& b = g_cfg_block;
    const double dir = line->offset_start > line->offset_end ? -1.0 : 1.0;
    const double step = loop_step();
    bool reversed = b.lauf != 0;
    *last = 0;
    for (double u = line->offset_start; dir * u <= dir * line->offset_end + cross_tol; u += dir * step) {
        if (cancel_poll() != 0) return zone_cancelled;
        if (std::fabs(u - line->offset_start) >= cross_tol) {
            if (pcurve_offset(line, b.horizustel) != 0) break;
            if (boundary != nullptr) (void)boundary_cut_intervals(boundary, line);
        }
        const int r = run(u);
        if (r < 0) {
            send(cross_msg_contact, "* Fehler: Zu viele APT-Punkte im Profil");
            *last = r;
            break;
        }
        plist_resolve_pending(work, lp->link_distance);
        if (reversed) plist_reverse(work);
        const int hc = trim_stock_holder(work, lp, m);
        (void)plist_reduce(work, b.step_max, b.step_min);
        // A straight move that would reach into the material ends the run before it, and a
        // direct link that would cut goes over the clearance plane instead.
        (void)plist_break_cutting_moves(m, work);  // the count is not needed here
        link_params local = *lp;
        if (plist_links_gouge(m, work, local.link_distance)) local.link_distance = 0.0;
        const int e = emit_path_with_macros(work, &local, m);
        if (e == zone_holder_stop || hc < 0) return pencil_holder_stop();
        if (e == -5) {
            *last = e;
            break;
        }
        if (e < 0) {
            send(zone_msg_disk_full, zone_msg_disk_full_text);
            *last = e;
            break;
        }
        if (b.lauf == 2) reversed = !reversed;
        if (step == 0.0) break;
    }
    return 0;
}

}  // namespace

void cross_direction_gate_set(int on, pt2 dir, pt2 start, double length) {
    g_rest_state.cross_dir = cross_direction_gate{on, dir, start, length};
}

void cross_height_gate_set(int on, double limit) {
    g_rest_state.cross_height = cross_height_gate{on, limit};
}

int cross_refine_direction(const point_list* path, const tool_shape* tool, double step, int i0, int i1, int i2,
                           double factor) {
    const int d = pline_gap_fill(path, tool, step, i0, i1, i2, factor);
    if (d > 0) return d;
    if (path == nullptr || !both_marked(path, i0, i1)) return 0;
    return contact_inside(path, i0) != contact_inside(path, i1) ? 1 : 0;
}

int cross_refine_height(const point_list* path, const tool_shape* tool, double step, int i0, int i1, int i2,
                        double factor) {
    const int d = pline_gap_fill(path, tool, step, i0, i1, i2, factor);
    if (d > 0) return d;
    if (path == nullptr || !both_marked(path, i0, i1)) return 0;
    return station_low(path, i0) != station_low(path, i1) ? 1 : 0;
}

int cross_mark_outside(point_list* path, const pt2* line) {
    if (path == nullptr || line == nullptr) return -1;
    const double len = dist_xy(line[0], line[1]);
    if (len < cross_tol) return 1;
    const pt2 u{(line[1].x - line[0].x) / len, (line[1].y - line[0].y) / len};
    for (std::int32_t i = 0; i < path->count; ++i) {
        const vec3& p = path->points[i];
        const double s = (p.x - line[0].x) * u.x + (p.y - line[0].y) * u.y;
        const bool marked = path->marks != nullptr && path->marks[i] == 1;
        if (!marked || s < 0.0 || s > len) plist_set_type(path, i, pt_type::pending);
    }
    return 1;
}

int cross_mark_high(point_list* path) {
    if (path == nullptr || g_rest_state.cross_height.on == 0) return 1;
    for (std::int32_t i = 0; i < path->count; ++i) {
        const bool marked = path->marks != nullptr && path->marks[i] == 1;
        if (!marked) {
            plist_set_type(path, i, pt_type::break_point);
        } else if (path->points[i].z > g_rest_state.cross_height.limit - cross_tol) {
            plist_set_type(path, i, pt_type::pending);
        }
    }
    return 1;
}

int cross_break_off_model(point_list* path, const model* m) {
    if (path == nullptr || m == nullptr || m->tool == nullptr) return 0;
    const tool_shape& t = *m->tool;
    // Path heights are those of the corner circle's centre: the ball's centre, the torus
    // ring's height, the flat bottom.
    const double below = t.type == tool_type_ball ? t.radius : t.type == tool_type_torus ? t.corner : 0.0;
    const double lowest = m->box_min.z - m->step_min;
    int n = 0;
    for (std::int32_t i = 0; i < path->count; ++i) {
        if (plist_type(path, i) == pt_type::break_point || path->points[i].z - below >= lowest) continue;
        plist_set_type(path, i, pt_type::break_point);
        ++n;
    }
    return n;
}

int zone_cross_line(profile_curve* line, const bicontact_curve* zone, double s) {
    if (line == nullptr || zone == nullptr || zone->count < 1 || line->count < 2 || line->points == nullptr ||
        line->lengths == nullptr) {
        return -1;
    }
    std::int32_t i0 = 0, i1 = 0;
    double t = 1.0;
    zone_interval_at(zone, s, &i0, &i1, &t);
    const bicontact_point& a = zone->points[i0];
    const bicontact_point& b = zone->points[i1];
    line->points[0] = pt2{t * a.first.x + (1.0 - t) * b.first.x, t * a.first.y + (1.0 - t) * b.first.y};
    line->points[1] = pt2{t * a.second.x + (1.0 - t) * b.second.x, t * a.second.y + (1.0 - t) * b.second.y};
    line->start = 0.0;
    line->lengths[0] = 0.0;
    line->lengths[1] = dist_xy(line->points[0], line->points[1]);
    line->end = line->lengths[1];
    return 1;
}

double zone_max_width_xy(const bicontact_curve* zone) {
    double w = 0.0;
    if (zone == nullptr) return w;
    for (std::int32_t i = 0; i < zone->count; ++i) w = std::max(w, dist_xy(zone->points[i].first, zone->points[i].second));
    return w;
}

double zone_max_width(const bicontact_curve* zone) {
    double w = 0.0;
    if (zone == nullptr) return w;
    for (std::int32_t i = 0; i < zone->count; ++i) {
        const vec3& a = zone->points[i].first;
        const vec3& b = zone->points[i].second;
        w = std::max(w, std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)));
    }
    return w;
}

boundary_rec* zone_local_boundary(const bicontact_curve* zone, double v, double a, double* out_w) {
    if (zone == nullptr || zone->count < 1) return nullptr;
    const int n = zone->count;
    std::vector<pt2> poly;
    if (!capacity_reserve(poly, static_cast<std::size_t>(2 * n + 1))) return nullptr;
    auto add = [&poly](const vec3& p, bool walk) {
        const pt2 q{p.x, p.y};
        const pt2& last = poly.back();
        if (walk && std::fabs(q.x - last.x) < cross_tol && std::fabs(q.y - last.y) < cross_tol) return;
        poly.push_back(q);
    };
    poly.push_back(pt2{zone->points[0].first.x, zone->points[0].first.y});
    for (int i = 1; i < n; ++i) {
        const vec3& c = zone->points[i].first;
        if (i == n - 1 || spaced_apart(std::hypot(c.x - poly.back().x, c.y - poly.back().y))) add(c, true);
    }
    add(zone->points[n - 1].second, false);
    for (int i = n - 2; i >= 0; --i) {
        const vec3& c = zone->points[i].second;
        if (i == 0 || spaced_apart(std::hypot(c.x - poly.back().x, c.y - poly.back().y))) add(c, true);
    }
    add(zone->points[0].first, false);

    auto* b = static_cast<boundary_rec*>(mem_alloc_zero(sizeof(boundary_rec)));
    if (b == nullptr) return nullptr;
    const int segs = static_cast<int>(poly.size()) - 1;
    b->segments = capacity_alloc<seg2>(std::max(segs, 1));
    if (b->segments == nullptr) {
        sys_free(b);
        return nullptr;
    }
    b->xmin = b->xmax = poly[0].x;
    b->ymin = b->ymax = poly[0].y;
    for (int k = 0; k < segs; ++k) {
        b->segments[k] = seg2{poly[k].x, poly[k].y, poly[k + 1].x, poly[k + 1].y};
        b->xmin = std::min(b->xmin, poly[k + 1].x);
        b->xmax = std::max(b->xmax, poly[k + 1].x);
        b->ymin = std::min(b->ymin, poly[k + 1].y);
        b->ymax = std::max(b->ymax, poly[k + 1].y);
    }
    b->segment_count = segs;
    b->outer = 1;
    b->kind = boundary_kind_file;
    b->contact_offset = v;
    b->shrink = a;
    if (std::fabs(a) >= cross_tol) {
        if (boundary_offset(b, -a) != 1) {
            send(cross_msg_no_shrink, "* Boundary fuer Kontaktpunkt nicht verkleinerbar");
            boundary_free(b);
            return nullptr;
        }
        (void)msg_double(cross_msg_shrunk_level, cross_msg_shrunk, "* Boundary um %.4lf verkleinert", a);
    }
    if (out_w != nullptr) *out_w = zone_max_width_xy(zone);
    return b;
}

int zone_midpoints(const bicontact_curve* zone, std::vector<pt2>* out, std::vector<int>* out_index) {
    if (zone == nullptr || out == nullptr) return 0;
    out->clear();
    if (out_index != nullptr) out_index->clear();
    const int n = std::max(zone->count, 0);
    std::vector<char> dropped;
    const auto room = static_cast<std::size_t>(n);
    if (!capacity_reserve(dropped, room) || !capacity_reserve(*out, room) ||
        (out_index != nullptr && !capacity_reserve(*out_index, room))) {
        return -1;
    }
    dropped.assign(room, 0);
    for (int i = 2; i <= n - 3; ++i) {
        const vec3 m0 = mid3(zone->points[i - 1]), m1 = mid3(zone->points[i]), m2 = mid3(zone->points[i + 1]);
        const vec3 d1{m1.x - m0.x, m1.y - m0.y, m1.z - m0.z};
        const vec3 d2{m2.x - m1.x, m2.y - m1.y, m2.z - m1.z};
        const double b2 = d2.x * d2.x + d2.y * d2.y + d2.z * d2.z;
        if (std::sqrt(b2) < cross_tol) continue;
        if ((d1.x * d2.x + d1.y * d2.y + d1.z * d2.z) / b2 < cross_turn_limit) dropped[i] = 1;
    }
    for (int i = 0; i < n; ++i) {
        if (dropped[i] != 0) continue;
        const vec3 m = mid3(zone->points[i]);
        const pt2 q{m.x, m.y};
        if (i == 0 || i == n - 1 || out->empty() || spaced_apart(dist_xy(q, out->back()))) {
            out->push_back(q);
            if (out_index != nullptr) out_index->push_back(i);
        }
    }
    return static_cast<int>(out->size());
}

int zone_kept_centres(const bicontact_curve* curve, std::vector<pt2>* out, std::vector<int>* out_index) {
    if (curve == nullptr || out == nullptr) return 0;
    out->clear();
    if (out_index != nullptr) out_index->clear();
    const auto room = static_cast<std::size_t>(std::max(curve->count, 0));
    if (!capacity_reserve(*out, room) || (out_index != nullptr && !capacity_reserve(*out_index, room))) return -1;
    for (std::int32_t i = 0; i < curve->count; ++i) {
        if (curve->flags != nullptr && curve->flags[i] == 0) continue;
        out->push_back(pt2{curve->points[i].centre.x, curve->points[i].centre.y});
        if (out_index != nullptr) out_index->push_back(i);
    }
    return static_cast<int>(out->size());
}

void zone_thin_centres(std::vector<pt2>* points, std::vector<int>* indices) {
    if (points == nullptr || indices == nullptr) return;
    const std::size_t n = std::min(points->size(), indices->size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i != 0 && i + 1 != n && !spaced_apart(dist_xy((*points)[i], (*points)[kept - 1]))) continue;
        (*points)[kept] = (*points)[i];
        (*indices)[kept] = (*indices)[i];
        ++kept;
    }
    points->resize(kept);
    indices->resize(kept);
}

int zone_height_at(const bicontact_curve* curve, const profile_curve* midline, double u,
                   const std::vector<int>& indices, double* out_z) {
    if (curve == nullptr || midline == nullptr || out_z == nullptr) return 0;
    pt2 p{};
    const int k = pcurve_eval(midline, u, &p, nullptr);
    if (k < 0 || k >= static_cast<int>(indices.size())) return 0;
    auto z_at = [curve, &indices](int j) { return curve->points[indices[static_cast<std::size_t>(j)]].centre.z; };
    if (k >= midline->count - 2 || k + 1 >= static_cast<int>(indices.size())) {
        *out_z = z_at(k);
        return 1;
    }
    const double span = midline->lengths[k + 1] - midline->lengths[k];
    if (span < cross_tol) return 0;
    const double w = (midline->lengths[k + 1] - u) / span;
    *out_z = w * z_at(k) + (1.0 - w) * z_at(k + 1);
    return 1;
}

int zone_cross_contact(bicontact_curve* zone, point_list* work, link_params* lp, model* m) {
    if (zone == nullptr || work == nullptr || lp == nullptr || m == nullptr) return zone_failed;
    if (zone->count < 1 || zone->arc == nullptr) return 0;
    const cfg_block_record& b = g_cfg_block;
    pt2* ends = capacity_alloc<pt2>(2);
    pcurve_owner line{ends != nullptr ? pcurve_new(ends, 2, 'p') : nullptr};
    if (!line) {
        sys_free(ends);
        send(cross_msg_no_line, "* No memory for normal curve");
        return zone_no_memory;
    }
    line->owns_points = 1;
    ends[0] = ends[1] = pt2{0.0, 0.0};
    m->guide = line.get();
    m->boundary = nullptr;

    const double step = loop_step();
    const double last = zone->arc[zone->count - 1];
    bool reversed = b.lauf != 0;
    int result = 0;
    for (double s = zone->arc[0]; s <= last + cross_tol; s += step) {
        if (cancel_poll() != 0) {
            result = zone_cancelled;
            break;
        }
        (void)zone_cross_line(line.get(), zone, s);
        const pt2 a = line->points[0], c = line->points[1];
        const double len = line->end;
        if (len < cross_tol) {
            cross_direction_gate_set(0, pt2{0.0, 0.0}, a, len);
        } else {
            cross_direction_gate_set(1, pt2{(c.x - a.x) / len, (c.y - a.y) / len}, a, len);
        }
        refine_callback_set(cross_refine_direction);
        const int traced = curve_contact_path_b(m, work);
        refine_callback_default();
        cross_direction_gate_set(0, pt2{0.0, 0.0}, pt2{0.0, 0.0}, 0.0);
        if (traced < 0) {
            send(cross_msg_contact, "* Fehler: Zu viele APT-Punkte im Profil");
            break;
        }
        if (reversed) plist_reverse(work);
        const int hc = trim_stock_holder(work, lp, m);
        (void)plist_reduce(work, b.step_max, b.step_min);
        (void)cross_mark_outside(work, line->points);
        // The line reaches over holes and past the part's edge, where a miss rests on the floor
        // far below it: no pending point there, a break.
        (void)cross_break_off_model(work, m);
        plist_resolve_pending(work, lp->link_distance);
        (void)plist_break_cutting_moves(m, work);  // the count is not needed here
        link_params local = *lp;
        if (plist_links_gouge(m, work, local.link_distance)) local.link_distance = 0.0;
        const int e = emit_path_with_macros(work, &local, m);
        if (e == zone_holder_stop || hc < 0) {
            result = pencil_holder_stop();
            break;
        }
        if (e < 0) {
            send(zone_msg_disk_full, zone_msg_disk_full_text);
            break;
        }
        if (b.lauf == 2) reversed = !reversed;
        if (step == 0.0) break;
    }
    m->guide = nullptr;
    return result;
}

int zone_cross_spline(bicontact_curve* zone, point_list* work, link_params* lp, model* m) {
    if (zone == nullptr || work == nullptr || lp == nullptr || m == nullptr) return zone_failed;
    if (zone->count < 1) return 0;
    double w = 0.0;
    boundary_owner boundary{zone_local_boundary(zone, 0.0, 0.0, &w)};
    if (!boundary) {
        send(cross_msg_no_boundary, "* No memory for local boundary");
        return zone_no_memory;
    }
    std::vector<pt2> mids;
    bool no_memory = zone_midpoints(zone, &mids, nullptr) < 0;
    profile_curve* mid = no_memory ? nullptr : midline_new(mids, w, &no_memory);
    if (mid == nullptr) {
        if (no_memory) send(cross_msg_no_profile, "* No memory for profile points");
        return 0;
    }
    pcurve_owner line{normal_line_new(mid)};
    if (!line) return zone_no_memory;
    (void)boundary_cut_intervals(boundary.get(), line.get());

    m->floor_contact = 1;
    m->boundary_mode = 1;
    m->guide = line.get();
    m->boundary = boundary.get();
    int last = 0;
    // Over a hole inside the local boundary a miss rests on the floor far below the part.
    const int r = sweep_normal_line(line.get(), boundary.get(), work, lp, m,
                                    [m, work](double) {
                                        const int traced = curve_contact_path_b(m, work);
                                        if (traced >= 0) (void)cross_break_off_model(work, m);
                                        return traced;
                                    },
                                    &last);
    m->guide = nullptr;
    m->boundary = nullptr;
    return r == zone_cancelled || r == zone_holder_stop ? r : 0;
}

int zone_cross_refined(bicontact_curve* zone, point_list* work, link_params* lp, model* m) {
    if (zone == nullptr || work == nullptr || lp == nullptr || m == nullptr) return zone_failed;
    if (zone->count < 1) return 0;
    m->boundary = nullptr;
    bicontact_curve_owner refined{bicontact_curve_new(zone->count, 1)};
    if (!refined) {
        send(cross_msg_no_line, "* No memory for normal curve");
        return zone_no_memory;
    }
    const int pr = profile_lines_at_points(m, zone, refined.get(), g_cfg_block.rif_tol);
    if (pr == zone_cancelled) return zone_cancelled;
    if (pr < 0) return zone_failed;

    std::vector<pt2> centres;
    std::vector<int> indices;
    const int kept = zone_kept_centres(refined.get(), &centres, &indices);
    if (kept < 0) {
        send(cross_msg_no_profile, "* No memory for profile points");
        return zone_no_memory;
    }
    if (kept < 2) {
        send(cross_msg_no_normal, "* KEIN NORMALENPROFIL");
        return 0;
    }
    zone_thin_centres(&centres, &indices);
    bool no_memory = false;
    profile_curve* mid = midline_new(centres, zone_max_width_xy(zone), &no_memory);
    if (mid == nullptr) {
        if (no_memory) {
            send(cross_msg_no_profile, "* No memory for profile points");
            return zone_no_memory;
        }
        return 0;
    }
    pcurve_owner line{normal_line_new(mid)};
    if (!line) return zone_no_memory;

    m->guide = line.get();
    m->floor_contact = 1;
    m->boundary_mode = 1;
    int last = 0;
    const profile_curve* midline = mid;
    // The cross lines run through the cutter's own corners, but the height that bounds each
    // path is the zone's, the reference tool's centre at the same points (the re-computed curve
    // keeps the zone's indexing). The cutter's corner is the lowest position of its line, so
    // bounding by it leaves nothing: on a flat floor every position sits exactly at that
    // height. The material the reference tool left lies under its own sphere, below its
    // centre, and a cutter touching a face at or below the reference contact has its centre
    // (ball) or tip (flat, torus) below that centre too, so this bound keeps every position
    // that removes rest material.
    const bicontact_curve* heights = zone;
    const int r = sweep_normal_line(
        line.get(), nullptr, work, lp, m,
        [m, work, midline, heights, &indices](double u) {
            double limit = 0.0;
            const int on = zone_height_at(heights, midline, u, indices, &limit);
            cross_height_gate_set(on, limit);
            refine_callback_set(cross_refine_height);
            const int traced = curve_contact_path_b(m, work);
            refine_callback_default();
            if (traced >= 0) {
                (void)cross_mark_high(work);
                // Without a boundary the line reaches past the part's edge, where a miss
                // rests on the floor far below it.
                (void)cross_break_off_model(work, m);
            }
            cross_height_gate_set(0, 0.0);
            return traced;
        },
        &last);
    m->guide = nullptr;
    if (r == zone_cancelled || r == zone_holder_stop) return r;
    return last < 0 ? last : 0;
}

}  // namespace tarnwick
