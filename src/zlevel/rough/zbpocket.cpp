// The level boundary pocket (see zbpocket.h). The boundaries, pieces, work list and path
// segment list are module state so that one release (bpocket_free) covers every way out.
#include "zlevel/rough/zbpocket.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "contact/curve_contact_path.h"
#include "contact/holder_state.h"
#include "contact/model_contact.h"
#include "contact/path_marks.h"
#include "curves/pcurve.h"
#include "cycle/base/bnd_pocket_settings.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/fileutil.h"
#include "cycle/base/messages.h"
#include "cycle/base/owner.h"
#include "cycle/base/zfin_settings.h"
#include "cycle/output/nc_output.h"
#include "geom/convex_hull.h"
#include "geom/plist.h"
#include "geom/plist_reduce.h"
#include "geom/seg3geom.h"
#include "models/boundary.h"
#include "models/kvx_elem.h"
#include "paths/macro.h"
#include "paths/link_state.h"
#include "paths/macro_link.h"
#include "paths/pathlink.h"
#include "pocket/cycle/pocket_subrun.h"
#include "zlevel/exchange/zlevel_state.h"
#include "zlevel/rough/rough_setup.h"
#include "zlevel/rough/zchord.h"
#include "zlevel/rough/zrough_moves.h"

namespace tarnwick {
namespace {

void send_holder_reference() {
    vec3 p{};
    if (holder_ref_get(&p) != 0) (void)nc_output_point(p);
}

bool is_break(const point_list* l, int i) { return plist_type(l, i) == pt_type::break_point; }

std::string fixed6(double v) {
    char buf[64];
    (void)std::snprintf(buf, sizeof buf, "%.6lf", v);
    return buf;
}

void write_contour(std::FILE* f, int number, const boundary_rec* b) {
    const double s = comp_scale != 0.0 ? comp_scale : 1.0;
    std::fprintf(f, "oContour[%d]()\n{\n", number);
    for (int i = 0; i < b->segment_count; ++i) {
        const seg2& g = b->segments[i];
        std::fprintf(f, "  oL( x[%s/%s] y[%s/%s] )\n", fixed6(g.x1 / s).c_str(), fixed6(g.x2 / s).c_str(),
                     fixed6(g.y1 / s).c_str(), fixed6(g.y2 / s).c_str());
    }
    std::fputs("}\n", f);
}

std::int16_t start_kind(std::int16_t key, std::int16_t kept) {
    switch (key) {
        case 1: return 0;
        case 2: return 1;
        case 3: return 2;
        case 4: return 9;
        case 6: return 6;
        case 8: return 8;
        default: return kept;
    }
}

std::int16_t end_kind(std::int16_t key, std::int16_t kept) {
    switch (key) {
        case 1: return 0;
        case 2: return 1;
        case 3: return 2;
        case 4: return 9;
        default: return kept;
    }
}

// What the pocket changes on the model, put back on every way out.
struct model_restore {
    model* m;
    double z_bottom;
    double z_top;
    boundary_rec* boundary;
    profile_curve* guide;
    std::int32_t boundary_flag;
    explicit model_restore(model* mm)
        : m(mm), z_bottom(mm->z_bottom), z_top(mm->z_top), boundary(mm->boundary), guide(mm->guide),
          boundary_flag(mm->floor_contact) {}
    ~model_restore() {
        m->z_bottom = z_bottom;
        m->z_top = z_top;
        m->boundary = boundary;
        m->guide = guide;
        m->floor_contact = boundary_flag;
    }
    model_restore(const model_restore&) = delete;
    model_restore& operator=(const model_restore&) = delete;
};

// The link context that the ramping entries of the pocket switch off, put back on every way
// out: the level paths that the run machines after the pocket keep their checked macros.
struct link_context_restore {
    link_context* context = g_link_state.active_context;
    int holder_test = g_link_state.context_holder_test;
    link_context_restore() = default;
    ~link_context_restore() { link_context_set(context, holder_test); }
    link_context_restore(const link_context_restore&) = delete;
    link_context_restore& operator=(const link_context_restore&) = delete;
};

// The contact engine's flag on around one trace.
int trace_piece(model* m, point_list* work) {
    const int kept = contact_b_flag_get();
    (void)contact_b_flag_set(1);
    const int r = curve_contact_path_b(m, work);
    (void)contact_b_flag_set(kept);
    return r;
}

void set_pocket_parameters(const zfin_settings& s) {
    bnd_pocket_settings& k = boundary_pocket_settings;
    std::snprintf(k.tmp_dir.data(), k.tmp_dir.size(), "%s", s.tmp_dir.data());
    // A radius this small selects the no-fillet switch: no fillet line in the parameter file.
    k.fillet_radius = std::fabs(s.fillet_radius) < bpocket_fillet_min ? 0.0 : s.fillet_radius;
    k.step_min = s.step_min;
    k.flat_connect_factor = s.flat_connect_factor;
    k.frradius = s.frradius;
    // the four switches of the profile run: no ordering, no finishing trim, no corner
    // fillets, no forced edge movement
    k.prof_sort = 0;
    k.pock_finonly = 0;
    k.fillet_corners = 0;
    k.edge_movement = 0;
}

// Emits the collected segments of a piece: 1, or -7 (message 325 for a disk-full result).
int emit_segments(const link_params* c, const model* m, int pocket_mode) {
    const zfin_settings& s = *zfin_settings_get();
    int r = 0;
    if (s.clip_sort != 0)
        r = path_segments_order(g_zlevel_state.bp_segments.get(), c, m, s.zustell_art,
                                pocket_mode != 0 ? bpocket_order_pocket : bpocket_order_lines, s.clip_sort,
                                bpocket_order_factor * s.horizustel);
    else
        r = path_segments_emit(g_zlevel_state.bp_segments.get(), c, m, s.zustell_art);
    if (r >= 0) return 1;
    if (r == -3) (void)msg_long(bpocket_msg_level, bpocket_msg_disk, bpocket_msg_disk_text, 0);
    return -7;
}

enum class pass_result { next, cancelled, stop };

struct sweep {
    link_params* c;
    model* m;
    const zfin_settings& s;
    int pocket_mode;
    bool reverse = false;
    int result = 0;
};

// One pass of a piece: traced, tested and pushed. stop sets w.result.
pass_result run_pass(sweep& w, point_list* work) {
    const zfin_settings& s = w.s;
    model* m = w.m;
    const double corner = m->tool != nullptr ? m->tool->corner : 0.0;
    const double allowance = m->step_min;
    const int contact = trace_piece(m, work);
    const bool in_range = bpocket_all_below(work, 2.0 * allowance + s.oberfl + corner) == 1 &&
                          bpocket_all_above(work, s.tief - corner - 2.0 * allowance) == 1 &&
                          bpocket_first_point_touches(m, work) == 1;
    if (!in_range) return pass_result::next;
    if (contact == trace_cancelled) return pass_result::cancelled;
    if (contact < 0) {
        (void)msg_long(bpocket_msg_level, bpocket_msg_contact, bpocket_msg_contact_text, 0);
        w.result = -7;
        return pass_result::stop;
    }
    if (model* stock = zrough_get_model()) {
        (void)path_mark_collisions(work, stock, 1, 0);
        bool all_breaks = true;
        for (int i = 0; i < work->count && all_breaks; ++i) all_breaks = is_break(work, i);
        if (!all_breaks) bpocket_clear_rapids(work);
    }
    if (w.pocket_mode == 0 && w.reverse) plist_reverse(work);
    const int holder = zrough_holder_check(m, w.c, work);  // sends 6007 and 6012 for -2
    if (s.ramp_top > bpocket_ramp_top_off && work->count > 0) {
        const double h = s.ramp_top - work->points[0].z + corner + w.c->safety_distance;
        w.c->macro.plunge_height = h < bpocket_approach_min ? bpocket_approach_min : h;
    }
    (void)plist_reduce(work, w.c->reduce_tol_b, w.c->reduce_tol_a);
    // The stations of the trace lie too far apart on a curved surface for the tolerance: the
    // moves between them get the drop points they need.
    if (zchord_refine(m, work, s.precision, zchord_mode::dropped) < 0) {
        w.result = -1;
        return pass_result::stop;
    }
    const int pushed = pathlink_list_push(g_zlevel_state.bp_segments.get(), work);
    if (pushed == -4 || holder < 0) {
        // What was collected goes out before the stop.
        (void)emit_segments(w.c, m, w.pocket_mode);
        (void)path_segments_flush(w.c, m);
        send_holder_reference();
        w.result = -2;
        return pass_result::stop;
    }
    if (pushed < 0) {
        (void)msg_long(bpocket_msg_level, bpocket_msg_disk, bpocket_msg_disk_text, 0);
        w.result = -7;
        return pass_result::stop;
    }
    if (w.pocket_mode == 0 && pushed > 0) w.reverse = !w.reverse;
    return pass_result::next;
}

// The passes of one piece over its offset range; false ends the boundary loop (w.result set
// when it is a failure, cancelled otherwise).
bool run_piece(sweep& w, profile_curve* piece, boundary_rec* b, point_list* work, bool* cancelled) {
    const zfin_settings& s = w.s;
    model* m = w.m;
    double step = s.horizustel;
    const bool lines = w.pocket_mode == 0;
    w.reverse = false;  // each piece starts in its own direction
    if (lines) (void)boundary_cut_intervals(b, piece);
    const double first = piece->offset_start;
    const double dir = piece->offset_end < piece->offset_start ? -1.0 : 1.0;
    // In line mode the last offset is the boundary's far extreme, where a line can only touch a
    // corner or run along a boundary edge parallel to it (often one that wavers by a grid step
    // of the boundary reader); which parts of such an edge the line would cut rests on the last
    // bits of the edge's coordinates, which differ with the model's scale and the boundary
    // file's rounding. The last line stays a hair inside the extreme (a share of the cutter
    // radius, far above that rounding and far below any machining tolerance), so that it cuts
    // such an edge whole at every scale.
    const double radius = m->tool != nullptr ? m->tool->radius : 0.0;
    const double last = lines ? piece->offset_end - dir * bpocket_last_line_inset * radius : piece->offset_end;
    // With the boundary flag the trace breaks every station outside the line's intervals, so
    // that a line over a boundary that is not convex cuts only inside it.
    m->boundary = lines && b->segment_count > 0 ? b : nullptr;
    if (m->boundary != nullptr) m->floor_contact = 1;
    m->guide = piece;
    bool fitted = false;
    // In line mode o is where the line lies: half a step in from the first offset, then a step
    // at a time, so that the shortened last step puts the last line on the last offset (counted
    // from the first offset, the shortened step would put it half a step beyond, where it
    // meets nothing).
    double o = first;
    if (lines) {
        if (pcurve_offset(piece, step / 2.0) < 0) return true;
        o += step / 2.0 * dir;
    }
    for (bool first_pass = true; o * dir <= last * dir + bpocket_offset_slack; first_pass = false) {
        // A fine step makes many lines of one piece: a stop request is heard at each.
        if (cancel_poll() != 0) {
            *cancelled = true;
            return false;
        }
        bool pass = true;
        if (lines) {
            if (!first_pass && pcurve_offset(piece, step) < 0) break;
            // A line with no part inside the boundary gives no pass: traced without
            // intervals it would run over the whole line.
            pass = boundary_cut_intervals(b, piece) > 0;
        }
        if (pass) {
            const pass_result r = run_pass(w, work);
            if (r == pass_result::cancelled) {
                *cancelled = true;
                return false;
            }
            if (r == pass_result::stop) return false;
        }
        // Once per piece the step is shortened so that the offsets end on the last one.
        if (!fitted && s.clip_3df[0] == '\0' && (o + step * dir) * dir > last * dir &&
            std::fabs(last - o) > bpocket_fit_min) {
            fitted = true;
            step = (last - o) * dir;
        }
        o += step * dir;
    }
    return true;
}

}  // namespace

bool kvx_temp_boundary_name(const char* file, char* out, std::size_t size) {
    if (file == nullptr || file[0] == '\0' || out == nullptr || size == 0) return false;
    const std::size_t n = std::strlen(file);
    // The last three characters are replaced only when they are an extension; any other
    // name keeps all its characters and gets ".kvx".
    const bool extension = n >= 4 && file[n - 4] == '.' && std::strpbrk(file + n - 3, "./\\") == nullptr;
    const int w = extension ? std::snprintf(out, size, "%.*skvx", static_cast<int>(n - 3), file)
                            : std::snprintf(out, size, "%s.kvx", file);
    if (w < 0 || static_cast<std::size_t>(w) >= size) {
        out[0] = '\0';
        return false;
    }
    return true;
}

int kvx_write_temp_boundary(const char* file, const boundary_rec* b) {
    char path[1024];
    if (b == nullptr || !kvx_temp_boundary_name(file, path, sizeof path)) return -1;
    std::FILE* f = std::fopen(path, "wt");
    if (f == nullptr) return -1;
    std::fprintf(f, "%s\n%s\ntemporary\ncvdriltl\n\nvprecision(4) ; Nachkommastellen\n\n", kvx_maker_line,
                 kvx_version_line);
    write_contour(f, 1, b);
    int number = 2;
    for (const boundary_island_link* l = b->islands; l != nullptr; l = l->next)
        if (l->island != nullptr) write_contour(f, number++, l->island);
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok ? 1 : -1;
}

void bpocket_macro_modes(link_params* lp) {
    if (lp == nullptr) return;
    const zfin_settings& s = *zfin_settings_get();
    lp->macro.approach_kind = start_kind(s.macro_start, lp->macro.approach_kind);
    lp->macro.retract_kind = end_kind(s.macro_end, lp->macro.retract_kind);
    lp->link_mode = link_mode_direct;
}

double bpocket_min_width_angle(const boundary_rec* b) {
    if (b == nullptr || b->segments == nullptr || b->segment_count < 2) return 0.0;
    std::vector<pt2> pts, hull;
    try {
        pts.reserve(static_cast<std::size_t>(b->segment_count));
        for (int i = 0; i < b->segment_count; ++i) pts.push_back({b->segments[i].x1, b->segments[i].y1});
        hull.resize(pts.size() + 1);
    } catch (const std::bad_alloc&) {
        return 0.0;
    }
    const int n = convex_hull_2d(pts.data(), static_cast<std::int32_t>(pts.size()), hull.data());
    double best = -1.0;
    pt2 best_dir{1.0, 0.0};
    for (int i = 0; i < n; ++i) {
        const pt2& a = hull[i];
        const pt2& e = hull[(i + 1) % n];
        const pt2 d{e.x - a.x, e.y - a.y};
        const double len = std::hypot(d.x, d.y);
        if (len < bpocket_edge_min) continue;
        const pt2 u{d.x / len, d.y / len};
        const double off = points_max_line_offset(&u, n, &a, hull.data());
        if (best < 0.0 || std::fabs(off) < best) {
            best = std::fabs(off);
            best_dir = off < 0.0 ? pt2{-u.x, -u.y} : u;
        }
    }
    return std::atan2(best_dir.y, best_dir.x);
}

int bpocket_all_below(const point_list* list, double z) {
    if (list == nullptr) return 1;
    for (int i = 0; i < list->count; ++i)
        if (!is_break(list, i) && list->points[i].z > z) return 0;
    return 1;
}

int bpocket_all_above(const point_list* list, double z) {
    if (list == nullptr) return 1;
    for (int i = 0; i < list->count; ++i)
        if (!is_break(list, i) && list->points[i].z < z) return 0;
    return 1;
}

int bpocket_first_point_touches(model* m, const point_list* list) {
    if (m == nullptr || m->tool == nullptr || list == nullptr) return 0;
    for (int i = 0; i < list->count; ++i) {
        // A plain station: the contact engine gives contacts on faces of its height window
        // state 1, which is a plain point too.
        const pt_type t = plist_type(list, i);
        if (t != pt_type::regular && t != pt_type::bridged) continue;
        const vec3& q = list->points[i];
        const double r = m->tool->radius;
        vec3 p{q.x, q.y, m->box_min.z - r};
        vec3 contact{};
        std::int32_t kind = 0;
        if (model_contact_point(m, &p, &contact, &kind) == 0) return 0;
        return q.z - r <= p.z ? 1 : 0;
    }
    return 0;
}

void bpocket_clear_rapids(point_list* list) {
    if (list == nullptr) return;
    for (int i = 0; i < list->count; ++i)
        if (is_break(list, i)) plist_set_type(list, i, pt_type::regular);
}

void bpocket_free() {
    g_zlevel_state.bp_pieces.reset();
    g_zlevel_state.bp_segments.reset();
    g_zlevel_state.bp_work.reset();
    g_zlevel_state.bp_boundaries.reset();
}

int level_boundary_pocket(const link_params* lp, model* m, const char* boundary_file, int pocket_mode) {
    if (lp == nullptr || m == nullptr) return -7;
    struct release {
        ~release() { bpocket_free(); }
    } on_exit;
    bpocket_free();
    zfin_settings& s = *zfin_settings_get();
    link_params c = *lp;
    bpocket_macro_modes(&c);
    model_restore kept{m};
    const link_context_restore kept_context;
    m->boundary = nullptr;
    const double corner = m->tool != nullptr ? m->tool->corner : 0.0;
    m->z_bottom = corner + s.tief;
    // The contact engine turns stations above the model's top height into breaks, and the
    // Z-level runs leave that height unset (0): the traces here get a top above every contact,
    // so that the height range below judges the real positions.
    const double radius = m->tool != nullptr ? m->tool->radius : 0.0;
    m->z_top = std::max(m->z_top, m->box_max.z + radius + 1.0);

    g_zlevel_state.bp_boundaries.reset(boundary_read_nested(boundary_file, 0.0, 0.0, 1));
    if (g_zlevel_state.bp_boundaries == nullptr) {
        (void)msg_long(bpocket_msg_level, bpocket_msg_no_boundary, bpocket_msg_no_boundary_text, 0);
        return 0;
    }
    if (pocket_mode != 0) {
        set_pocket_parameters(s);
        (void)contact_corners_set(1);
        contact_b_all_vertices_set(1);
        if (s.ramp_top > bpocket_ramp_top_off) {
            c.macro.approach_angle = bpocket_ramp_angle;
            c.macro.approach_kind = bpocket_ramp_kind;
            link_context_set(nullptr, 0);
            macro_keep_path_z_set(1);
        }
    } else {
        c.macro.macros_always = 0;
    }

    bool cancelled = false;
    sweep w{&c, m, s, pocket_mode};
    for (boundary_rec* b = g_zlevel_state.bp_boundaries.get(); b != nullptr && !cancelled; b = b->next) {
        if (b->outer == 0) continue;
        if (cancel_poll() != 0) {
            cancelled = true;
            break;
        }
        c.safety_distance = s.sichdist;
        if (pocket_mode != 0) {
            char kvx[1024];
            if (kvx_temp_boundary_name(boundary_file, kvx, sizeof kvx)) {
                (void)kvx_write_temp_boundary(boundary_file, b);  // the pocket finds a missing file
                g_zlevel_state.bp_pieces.reset(pocket_profile(kvx, s.horizustel, 0.0, s.seite == 2 ? 1 : 0, s.outside_in));
            }
        } else {
            const double angle = s.clear_angle_ok != 0 ? s.clear_angle * std::numbers::pi / 180.0
                                                       : bpocket_min_width_angle(b);
            g_zlevel_state.bp_pieces.reset(pcurve_new_at_angle(angle, b, 0, 0));
        }
        if (g_zlevel_state.bp_pieces == nullptr) {
            (void)msg_long(bpocket_msg_level, bpocket_msg_no_pieces, bpocket_msg_no_pieces_text, 0);
            return -6;
        }
        g_zlevel_state.bp_work.reset(plist_new(bpocket_work_capacity, 1));
        if (g_zlevel_state.bp_work == nullptr) {
            (void)msg_long(bpocket_msg_level, bpocket_msg_no_work, bpocket_msg_no_work_text, 0);
            return -3;
        }
        g_zlevel_state.bp_segments.reset(pathlink_list_new());
        if (g_zlevel_state.bp_segments == nullptr) {
            (void)msg_long(bpocket_msg_level, bpocket_msg_no_list, bpocket_msg_no_list_text, 0);
            return -3;
        }
        pathlink_force_link_flags(m);
        for (profile_curve* piece = g_zlevel_state.bp_pieces.get(); piece != nullptr; piece = piece->next) {
            if (cancel_poll() != 0) {
                cancelled = true;
                break;
            }
            if (!run_piece(w, piece, b, g_zlevel_state.bp_work.get(), &cancelled)) {
                if (cancelled) break;
                return w.result;
            }
            if (emit_segments(&c, m, pocket_mode) < 0) return -7;
            g_zlevel_state.bp_segments.reset(pathlink_list_new());
            if (g_zlevel_state.bp_segments == nullptr) {
                (void)msg_long(bpocket_msg_level, bpocket_msg_no_list_again, bpocket_msg_no_list_text, 0);
                return -3;
            }
        }
        m->guide = nullptr;
        m->boundary = nullptr;
        g_zlevel_state.bp_pieces.reset();
        g_zlevel_state.bp_work.reset();
    }
    m->guide = nullptr;
    m->boundary = nullptr;
    if (path_segments_flush(&c, m) < 0) {
        (void)msg_long(bpocket_msg_level, bpocket_msg_disk, bpocket_msg_disk_text, 0);
        return -7;
    }
    return cancelled ? -2 : 0;
}

}  // namespace tarnwick
