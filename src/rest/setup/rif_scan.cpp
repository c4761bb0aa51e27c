// The detection scans: the reference tool is dropped onto the model along straight guide lines
// across the boundary box (lines along y stepped in x for pass 1, along x stepped in y for
// pass 2), and every line's stations go to the rest-information writer, which keeps the
// places where the contact jumps from one wall to another.
#include "rest/setup/rif_scan.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <vector>

#include "contact/curve_contact_path.h"
#include "curves/pcurve.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/messages.h"
#include "cycle/base/owner.h"
#include "geom/plist.h"
#include "models/boundary.h"
#include "rest/setup/rest_setup.h"
#include "rest/setup/rest_vec.h"
#include "rest/setup/rif.h"

namespace tarnwick {
namespace {

// Restores what the scan changes on the model and in the contact engine, on every way out:
// the default refine callback, the station spacing, and the guide pointer (the guide line
// dies with the scan).
struct scan_restore {
    model* m;
    double step_max;
    double step_min;
    ~scan_restore() {
        refine_callback_default();
        m->step_max = step_max;
        m->step_min = step_min;
        m->guide = nullptr;
    }
};

void scan_header_fill(const model* m, rif_header* h) {
    const cfg_block_record& b = g_cfg_block;
    h->tool_type = m->tool->type;
    h->radius = m->tool->radius;
    h->corner = m->tool->corner;
    h->radius2 = m->tool->radius;
    h->top_z = m->tool->tip_offset + m->box_max.z;
    h->bottom_z = m->box_min.z;
    const cfg_triple* frames[8] = {&b.ncko_o, &b.ncko_x, &b.ncko_y, &b.ncko_z,
                                   &b.wzko_o, &b.wzko_x, &b.wzko_y, &b.wzko_z};
    for (int i = 0; i < 4; ++i) {
        h->nc_frame[i] = vec3{(*frames[i])[0], (*frames[i])[1], (*frames[i])[2]};
        h->tool_frame[i] = vec3{(*frames[i + 4])[0], (*frames[i + 4])[1], (*frames[i + 4])[2]};
    }
}

void scan_fail(int number, const char* text) { (void)msg_double(rest_msg_class, number, text, 0.0); }

// How far the contact direction (x2, y2) has turned from (x1, y1), against
// scan_contact_angle, from the tangent of the turn (cross over dot) in place of two arc
// tangents. Only turns clearly below or above the angle are decided here: the tangent's
// bounds lie a hundredth of a radian and more from it, far beyond the rounding of either
// way, so a decided turn is the one that the arc tangents give. Directions near nought or
// beyond any length (where the products lose their bits), a turn near the angle and numbers
// that are no numbers are left unsure.
enum class contact_turn : std::uint8_t { narrow, wide, unsure };

contact_turn contact_turn_of(double x1, double y1, double x2, double y2) {
    const double n1 = x1 * x1 + y1 * y1;
    const double n2 = x2 * x2 + y2 * y2;
    const auto usable = [](double n) { return n > contact_turn_min_len2 && n < contact_turn_max_len2; };
    if (!usable(n1) || !usable(n2)) return contact_turn::unsure;
    const double cross = std::fabs(x1 * y2 - y1 * x2);
    const double dot = x1 * x2 + y1 * y2;
    if (dot > 0.0 && cross <= contact_turn_tan_narrow * dot) return contact_turn::narrow;
    if (dot <= 0.0 || cross >= contact_turn_tan_wide * dot) return contact_turn::wide;
    return contact_turn::unsure;
}

}  // namespace

double rif_scan_step(double radius, double step_fac, double frradius) {
    double s = radius * step_fac;
    if (s > 2.0 * frradius) s = 2.0 * frradius;
    if (s > rif_scan_step_max) s = rif_scan_step_max;
    return s;
}

void rif_scan_fill_contacts(point_list* stations, const tool_shape* tool) {
    if (stations == nullptr || stations->vectors == nullptr || stations->marks == nullptr) return;
    const double below = tool->type == tool_type_ball ? tool->radius : tool->corner;
    for (std::int32_t i = 0; i + 1 < stations->count; ++i) {
        if (stations->marks[i] != 0) continue;
        const vec3& c = stations->points[i];
        stations->vectors[i] = vec3{c.x, c.y, c.z - below};
        stations->marks[i] = 1;
    }
}

int rif_scan_write(link_params* lp, model* m, const char* path, int pass) {
    if (lp == nullptr || m == nullptr || m->tool == nullptr || path == nullptr) return -1;
    const cfg_block_record& b = g_cfg_block;
    tool_shape* tool = m->tool;
    const double s = rif_scan_step(tool->radius, b.step_fac, b.frradius);
    // A step that is not positive would never leave the first line.
    if (!(s > 0.0)) return -1;

    refine_callback_set(scan_refine_needed);
    const scan_restore restore{m, m->step_max, m->step_min};
    const double widen = 2.0 * tool->radius;
    m->box_min.x -= widen;
    m->box_min.y -= widen;
    m->box_max.x += widen;
    m->box_max.y += widen;
    m->step_max = rif_scan_station_factor * s;
    m->step_min = std::min(rif_scan_gap_factor * s, rif_scan_gap_max);
    m->ratio_mode = 0;

    file_owner file{std::fopen(path, "wb")};
    if (!file) {
        scan_fail(rif_scan_msg_open, "* Fehler: Restflaechen Informations Datei nicht zu oeffnen");
        return -1;
    }
    rif_header h{};
    scan_header_fill(m, &h);
    if (rif_write_header(file.get(), &h) != 0) {
        scan_fail(rif_scan_msg_write_header, "* Plattenfehler beim Schreiben der Restflaechen Information");
        return -7;
    }
    const double floor_z = tool->tip_offset + m->box_min.z;
    const double top_z = tool->tip_offset + tool->radius + m->box_max.z + 1.0;

    pcurve_owner guide{pcurve_new_xy(pass == 1 ? 'y' : 'x', m->boundary, b.inv_richt, b.inv_zust)};
    if (!guide) {
        scan_fail(rif_scan_msg_no_guide, "* Fehler: 1 Kein Speicher fuer Profile");
        return -3;
    }
    // The size of the scan before any of it is computed; a count that is not finite (a
    // point at infinity, a tool of no size) is too large as well.
    const double lines = std::fabs(guide->offset_end - guide->offset_start) / s + 1.0;
    const double per_line = (guide->end - guide->start) / m->step_max + 1.0;
    if (!(lines <= rif_scan_max_lines) || !(per_line <= static_cast<double>(trace_max_stations)) ||
        !(lines * per_line <= rif_scan_max_stations)) {
        scan_fail(rif_scan_msg_contact, "* Fehler: Zu viele APT-Punkte im Profil");
        return -7;
    }
    const double stations_wanted = (guide->end - guide->start) / m->step_min + 10.0;
    const std::int32_t room =
        stations_wanted < static_cast<double>(plist_max_capacity)
            ? static_cast<std::int32_t>(std::max(stations_wanted, 1.0))
            : plist_max_capacity;
    plist_owner stations{plist_new(room, 1)};
    if (!stations || stations->vectors == nullptr || stations->marks == nullptr) {
        scan_fail(rif_scan_msg_no_stations, "* Fehler: Kein Speicher fuer APT-Punkte");
        (void)msg_long(rest_msg_class, rif_scan_msg_missing_kbytes, "* Es fehlen zusaetzliche %d Kbytes",
                       static_cast<long>(room / 1024));
        return -3;
    }
    if (pcurve_load(guide.get()) < 0) {
        scan_fail(rif_scan_msg_no_reset, "* Fehler: Kein Profil Reset moeglich");
        return -1;
    }
    if (m->boundary != nullptr) (void)boundary_cut_intervals(m->boundary, guide.get());

    const double first = guide->offset_start;
    const double last = guide->offset_end;
    const double dir = last < first ? -1.0 : 1.0;
    m->guide = guide.get();
    m->z_bottom = floor_z;
    m->z_top = top_z;

    std::vector<std::int32_t> marks;
    int result = 0;
    // Positions from a line counter, so that long sweeps do not drift.
    for (long i = 0;; ++i) {
        const double p = first + dir * static_cast<double>(i) * s;
        if (dir * p > dir * last + rif_scan_slack) break;
        if (cancel_poll() != 0) {
            result = -2;
            break;
        }
        if (i > 0) {
            if (pcurve_offset(guide.get(), s) < 0) break;
            if (m->boundary != nullptr) (void)boundary_cut_intervals(m->boundary, guide.get());
        }
        m->ratio_mode = 0;
        const int traced = curve_contact_path_b(m, stations.get());
        if (traced == trace_cancelled) {
            // Stopped inside a long line: the file keeps the lines finished before it.
            result = -2;
            break;
        }
        if (traced < 0) {
            scan_fail(rif_scan_msg_contact, "* Fehler: Zu viele APT-Punkte im Profil");
            return -7;
        }
        plist_resolve_pending(stations.get(), lp->link_distance);
        rif_scan_fill_contacts(stations.get(), tool);
        std::int32_t n = stations->count;
        marks.assign(stations->marks, stations->marks + n);
        if (rif_write_line(file.get(), &n, stations->points, stations->vectors, marks.data()) != 0) {
            scan_fail(rif_scan_msg_write_line, "* Plattenfehler beim Schreiben der Restflaechen Information");
            return -7;
        }
    }
    if (std::fclose(file.release()) != 0) {
        scan_fail(rif_scan_msg_write_line, "* Plattenfehler beim Schreiben der Restflaechen Information");
        return -7;
    }
    return result;
}

int scan_refine_needed(const point_list* path, const tool_shape* tool, double step, int p, int q, int r,
                       double factor) {
    if (path == nullptr || tool == nullptr) return 0;
    const int n = path->count;
    if (p < 0 || q < 0 || r < 0 || p >= n || q >= n || r >= n) return 0;
    const vec3 pq = rv_sub(path->points[q], path->points[p]);
    const vec3 qr = rv_sub(path->points[r], path->points[q]);
    const double d = rv_len(pq);
    vec3 r1{}, r2{};
    if (!rv_unit(pq, &r1) || !rv_unit(qr, &r2)) return 0;
    const double t = d < step - rest_len_tol ? refine_cos_short : refine_cos_long;
    const double dot = rv_dot(r1, r2);
    if (dot <= t && std::fabs(r1.z) >= rest_len_tol && (r1.z > 0.0 ? r2.z > r1.z : r2.z < r1.z)) return 1;
    if (dot <= refine_cos_straight && std::hypot(qr.x, qr.y) * factor < std::fabs(qr.z)) return 1;
    const bool with_vectors = path->vectors != nullptr && path->marks != nullptr;
    const bool cp = with_vectors && path->marks[p] != 0;
    const bool cq = with_vectors && path->marks[q] != 0;
    if (cp != cq) return 1;
    if (cp && cq) {
        // The contact directions in the vertical plane of r1's dominant horizontal axis.
        const bool along_x = std::fabs(r1.x) >= std::fabs(r1.y);
        const vec3 dp = rv_sub(path->vectors[p], path->points[p]);
        const vec3 dq = rv_sub(path->vectors[q], path->points[q]);
        const double px = along_x ? dp.x : dp.y;
        const double qx = along_x ? dq.x : dq.y;
        const contact_turn turn = contact_turn_of(px, dp.z, qx, dq.z);
        if (turn == contact_turn::wide) return 1;
        if (turn == contact_turn::unsure && std::fabs(angle_diff(px, dp.z, qx, dq.z)) > scan_contact_angle) return 1;
    }
    if (tool->type == tool_type_ball) return 0;
    const auto bottom_or_none = [&](int i, bool has) {
        return !has || contact_on_bottom(path->points[i], path->vectors[i], tool->radius, tool->corner) != 0;
    };
    if (bottom_or_none(p, cp) && bottom_or_none(q, cq))
        return std::fabs(path->points[p].z - path->points[q].z) > scan_height_jump ? 1 : 0;
    if (tool->type == tool_type_torus && cp && cq)
        return torus_contacts_apart(tool->radius, tool->corner, path->points[p], path->vectors[p],
                                    path->points[q], path->vectors[q]);
    return 0;
}

}  // namespace tarnwick
