// The Z-level settings of a rest run, filled from the keyword block through the two keyword
// tables: every copied field is found by its keyword in both records, so the copy follows the
// tables and converts between the integer widths where the records differ.
#include "rest/curves/zsections.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "cycle/base/cfg_block.h"
#include "cycle/base/zfin_settings.h"
#include "curves/pkont3d.h"
#include "cycle/base/capacity.h"
#include "cycle/base/messages.h"
#include "cycle/output/nc_output.h"
#include "geom/csys.h"
#include "geom/seg2geom.h"
#include "paths/plist_breaks.h"
#include "rest/curves/bicontact.h"
#include "rest/curves/curve_network.h"
#include "rest/setup/rest_setup.h"
#include "rest/setup/rest_state.h"
#include "rest/setup/rest_vec.h"
#include "rest/setup/rif.h"
#include "zlevel/rough/pencil_cut.h"
#include "rest/setup/tolerances.h"

namespace tarnwick {
namespace {

// The keyword block's values copied as they are (the Z-level field of the same keyword).
constexpr const char* copied_keywords[] = {
    "*PRECISION", "*FRTYP", "*FRRADIUS", "*FRBOGEN", "*AUFMASS", "*STEP_MIN", "*STEP_MAX", "*APPROX",
    "*THICK_SHAFT", "*COLL_CHECK_5AX", "*ZUST_EILGANG", "*MULTI_POLY", "*TIP_LENGTH", "*SHAFT_DIAMETER",
    "*CHAMFER_LENGTH", "*HOLDCHECK", "*HOLDCHECK_MODE", "*HOLDCHECK_CLEARFACTOR", "*BACKDRAFT",
    "*AVOID_EXACT", "*WCOLL", "*WCOLL_HTOL", "*FILLET_RADIUS", "*HOLDER_3DF", "*HEAD_3DF", "*HOLDER_KVX",
    "*HEAD_KVX", "*HOLDER_CLEARANCE", "*HEAD_CLEARANCE", "*CHECK_PLANE", "*CBND_NAME", "*TOOL_CONTOUR",
    "*CHECK_ZLIFT", "*RAPID_LOGIC", "*MAX_CLEAR_DIST", "*CLEAR_FEEDRATE", "*CLEAR_MOVEMENT",
    "*MAX_DIST_ANGLE", "*MAX_PLANE_ANGLE", "*HOLDER_3DF_TOL", "*HEAD_3DF_TOL", "*BOUND_STRATEGY",
    "*MILL_KVX", "*MILL_BND", "*MILL_3DF", "*CLIP_3DF", "*ORIG_O", "*ORIG_X", "*ORIG_Y", "*ORIG_Z",
};

// The bytes are copied with memcpy because the storage is only a void pointer, so nothing is
// assumed about its alignment or declared type. Both integer widths fit a double exactly. A type
// that is not a number gives 0.0, but copy_keyword asks is_number first.
double read_number(cfg_storage type, const void* p) {
    switch (type) {
    case cfg_storage::int16: {
        std::int16_t v = 0;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case cfg_storage::int32: {
        std::int32_t v = 0;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case cfg_storage::real: {
        double v = 0.0;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    default:
        return 0.0;
    }
}

// The conversion cuts towards zero and does not round: 2.7 written to an integer field becomes 2.
// Types that are not numbers leave the target as it was.
void write_number(cfg_storage type, void* p, double value) {
    if (type == cfg_storage::int16) {
        const auto v = static_cast<std::int16_t>(value);
        std::memcpy(p, &v, sizeof v);
    } else if (type == cfg_storage::int32) {
        const auto v = static_cast<std::int32_t>(value);
        std::memcpy(p, &v, sizeof v);
    } else if (type == cfg_storage::real) {
        std::memcpy(p, &value, sizeof value);
    }
}

bool is_number(cfg_storage t) {
    return t == cfg_storage::int16 || t == cfg_storage::int32 || t == cfg_storage::real;
}

// Copies the block's field of block_key into the Z-level field of zfin_key; a keyword missing
// from either table, or fields of different kinds, copy nothing.
void copy_keyword(const char* zfin_key, const char* block_key) {
    const int zi = zfin_keyword_find(zfin_key);
    const int bi = cfg_keyword_find(block_key);
    if (zi < 0 || bi < 0) return;
    const zfin_keyword& z = zfin_keyword_table[static_cast<std::size_t>(zi)];
    const cfg_keyword& b = cfg_keyword_table[static_cast<std::size_t>(bi)];
    if (z.storage == nullptr || b.storage == nullptr) return;
    if (z.type == cfg_storage::text && b.type == cfg_storage::text) {
        // Both records hold 257-byte texts; the copy is cut to the smaller field and ends in
        // a terminator all the same.
        const std::size_t n = z.size < b.size ? z.size : b.size;
        if (n == 0) return;
        char* to = static_cast<char*>(z.storage);
        std::memcpy(to, b.storage, n);
        to[n - 1] = '\0';
    } else if (z.type == cfg_storage::triple && b.type == cfg_storage::triple) {
        std::memcpy(z.storage, b.storage, sizeof(cfg_triple));
    } else if (is_number(z.type) && is_number(b.type)) {
        write_number(z.type, z.storage, read_number(b.type, b.storage));
    }
}

// Text that is too long is cut to size - 1 characters, so the terminator still fits. Bytes behind
// the terminator keep their old content.
void set_text(cfg_text<zfin_text_size>& field, const char* text) {
    std::size_t n = std::strlen(text);
    if (n >= field.size()) n = field.size() - 1;
    std::memcpy(field.data(), text, n);
    field[n] = '\0';
}

}  // namespace

// Fills the shared settings record in layers: first the keyword copies, then values that are fixed
// or derived for a rest run. Callers that need other values, such as rest_generate_sections with
// its own step and boundary, must set them after this call or they are overwritten.
void zfin_settings_from_rest(const bicontact_curve* curve) {
    zfin_settings& z = *zfin_settings_get();
    const cfg_block_record& b = g_cfg_block;
    set_text(z.boundary, "tmp.bnd");
    z.xshaft_control = 1;
    for (const char* key : copied_keywords) copy_keyword(key, key);
    // The holder clearance distance has no keyword: the rest set-up keeps it beside the block.
    z.holdcheck_clear_distance = g_rest_state.rest_run.holder_clear_dist;
    z.vertzustel = b.horizustel;
    // A nonzero vcut gives lauf 2, otherwise 1. Only lauf 1 sets macro_return; with 2 the field
    // keeps the value it had before.
    z.lauf = b.vcut != 0 ? 2 : 1;
    if (z.lauf == 1) z.macro_return = 2;
    z.bearbeitricht = 3;
    z.bound_mode = 3;
    z.slope_mode = 0;
    z.spiral = 0;
    z.zustell_ok = 0;
    z.step_mode = 0;
    z.finish_pass = 2;
    z.macro_tmode = 1;
    z.seite = 1;
    // With a curve the height range is its own, as rest_section_curves stores it: the top centre
    // in aux_a and the lowered bottom in aux_b. Without one the range of the whole block applies.
    if (curve != nullptr) {
        z.oberfl = curve->aux_a;
        z.tief = curve->aux_b;
    } else {
        z.oberfl = b.oberfl;
        z.tief = b.tief;
    }
    // The block and the Z-level record number their macros differently, so block value 1 becomes 5
    // and 2 becomes 3. A value not listed leaves the field unchanged; the end macro below works
    // the same way but has no case 8.
    switch (b.macro_start) {
    case 1: z.macro_start = 5; break;
    case 2: z.macro_start = 3; break;
    case 3: z.macro_start = 4; break;
    case 8: z.macro_start = 8; break;
    default: break;
    }
    switch (b.macro_end) {
    case 1: z.macro_end = 5; break;
    case 2: z.macro_end = 3; break;
    case 3: z.macro_end = 4; break;
    default: break;
    }
}

}  // namespace tarnwick

namespace tarnwick {
namespace {

constexpr double deg_to_rad = std::numbers::pi / 180.0;

vec3 seg_start(const seg3& s) { return {s.x1, s.y1, s.z1}; }
vec3 seg_end(const seg3& s) { return {s.x2, s.y2, s.z2}; }

// A working copy of the model for one cut-control job: the settings and the shared tool, but
// none of the geometry, so that releasing the job's geometry never reaches the caller's.
model job_copy(const model* m) {
    model c = *m;
    c.facets = nullptr;
    c.facet_count = 0;
    c.tris = nullptr;
    c.item_max = nullptr;
    c.item_min = nullptr;
    c.grid = nullptr;
    c.box_cands = nullptr;
    c.parts = nullptr;
    return c;
}

// Index of the first curve point whose parameter (centre z) lies below z, or the count.
std::int32_t insert_index(const bicontact_curve* c, double z) {
    for (std::int32_t k = 0; k < c->count; ++k) {
        // The heights in arc fall along the curve. Adding the tolerance also stops at a point on
        // the same level as z, which is why same_level needs to look only at the index found here.
        if (c->arc[k] < z + section_tol) return k;
    }
    return c->count;
}

bool same_level(const bicontact_curve* c, std::int32_t k, double z) {
    return k < c->count && std::fabs(c->arc[k] - z) < section_tol;
}

// Horizontal travel per unit of height, so a vertical step gives 0 and a flat one infinity. Points
// 3 apart in plan and 1.5 in height give 2.
double plan_slope(const vec3& a, const vec3& b) {
    const double dz = std::fabs(a.z - b.z);
    const double d = rv_dist_xy(a, b);
    return dz > 0.0 ? d / dz : std::numeric_limits<double>::infinity();
}

void list_clear(rif_list* l) {
    if (l != nullptr) l->count = 0;
}

}  // namespace

// The value is a cosine, not a length or an angle. rest_generate_sections sets it from
// zpath_tol_angle, and level_corner_at_vertex compares against it.
double corner_tolerance() { return g_rest_state.corner_tolerance; }
void corner_tolerance_set(double value) { g_rest_state.corner_tolerance = value; }

// The pointers are cleared after the release so that rest_section_rif and rest_section_list do not
// hand out freed memory.
void zsections_release() {
    rif_list_free(g_rest_state.section_rif);
    g_rest_state.section_rif = nullptr;
    bicontact_curve_free_list(g_rest_state.section_curves);
    g_rest_state.section_curves = nullptr;
}

// Tests the end point of segment i, so a segment is needed on both sides of it. The contact
// offsets are taken from segments i - 1 and i + 1, whose tags and contact points must be set, and
// are then moved to the end of segment i. Writes out only when it returns 1.
int level_corner_at_vertex(const pkont3d* level, std::int32_t i, bicontact_point* out) {
    if (level == nullptr || i <= 0 || i >= level->count - 1) return 0;
    if (level->second_tags == nullptr || level->vectors == nullptr) return 0;
    if (level->second_tags[i - 1] == 0 || level->second_tags[i + 1] == 0) return 0;
    const auto nonzero = [](const vec3& v) {
        return std::fabs(v.x) >= section_tol || std::fabs(v.y) >= section_tol || std::fabs(v.z) >= section_tol;
    };
    const vec3 c1 = level->vectors[i - 1];
    const vec3 c2 = level->vectors[i + 1];
    if (!nonzero(c1) || !nonzero(c2)) return 0;
    const seg3& a = level->segments[i - 1];
    const seg3& b = level->segments[i];
    const seg3& c = level->segments[i + 1];
    // The three segments must join end to end; across a gap in the level contour the two contacts
    // would not belong to one corner.
    if (rv_dist(seg_end(a), seg_start(b)) >= section_tol) return 0;
    if (rv_dist(seg_end(b), seg_start(c)) >= section_tol) return 0;
    const vec3 p = seg_end(a), mid = seg_end(b), n = seg_end(c);
    const vec3 q1 = rv_sub(c1, p), q2 = rv_sub(c2, n);
    vec3 u1{}, u2{};
    // Without horizontal directions there is no turn to measure.
    if (!rv_unit_xy(q1, &u1) || !rv_unit_xy(q2, &u2)) return 0;
    // A larger dot product means a smaller turn between the two contact directions. With a
    // tolerance angle of 60 degrees the limit is 0.5: directions 90 degrees apart give 0 and form
    // a corner, 30 degrees apart give 0.87 and do not.
    if (rv_dot(u1, u2) > g_rest_state.corner_tolerance) return 0;
    out->centre = mid;
    out->first = rv_add(mid, q1);
    out->second = rv_add(mid, q2);
    return 1;
}

// Measures the angle between the two contact directions in space, unlike level_corner_at_vertex,
// which uses their horizontal parts. A contact that coincides with the centre gives no direction
// and counts as not sharp.
int corner_is_sharp(const bicontact_point* p) {
    vec3 a{}, b{};
    if (!rv_unit(rv_sub(p->first, p->centre), &a) || !rv_unit(rv_sub(p->second, p->centre), &b)) return 0;
    return rv_dot(a, b) < section_sharp_cos ? 1 : 0;
}

// Compares three successive steps between the ends of segments i - 1 to i + 2, so i + 2 must still
// be a segment. Both bends have to be slight; a step shorter than the tolerance has no usable
// direction and counts as not smooth.
int level_vertex_smooth(const pkont3d* level, std::int32_t i) {
    if (level == nullptr || i < 1 || i + 2 >= level->count) return 0;
    vec3 e[4];
    for (int k = 0; k < 4; ++k) e[k] = seg_end(level->segments[i - 1 + k]);
    vec3 d[3];
    for (int k = 0; k < 3; ++k) {
        const vec3 v = rv_sub(e[k + 1], e[k]);
        const double l = rv_len(v);
        if (l < section_tol) return 0;
        d[k] = rv_scale(v, 1.0 / l);
    }
    const auto hdot = [](const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y; };
    return hdot(d[0], d[1]) > section_smooth_cos && hdot(d[1], d[2]) > section_smooth_cos ? 1 : 0;
}

// Both walls must give -1 in the slope test; one steep wall is not enough. Without a tool the
// answer is 0.
int corner_both_steep(double angle, const bicontact_point* p, const tool_shape* tool) {
    if (tool == nullptr) return 0;
    return tool_segment_slope_test(tool, p->centre, p->first, angle, 0) == -1 &&
                   tool_segment_slope_test(tool, p->centre, p->second, angle, 0) == -1
               ? 1
               : 0;
}

// Looks for two neighbouring corner vertices no more than a tool radius apart, as found where a
// short segment bridges a corner, and replaces them by one corner where the adjoining path lines
// meet. Returns 0 even when nothing is found, and -1 for missing input, lines without a single
// intersection or a failed append. Corners appended before a failure stay in the list.
int level_find_corners(const pkont3d* level, rif_list* list, const model* m) {
    if (level == nullptr || list == nullptr || m == nullptr || m->tool == nullptr) return -1;
    const double r = m->tool->radius;
    for (std::int32_t i = 1; i < level->count - 1; ++i) {
        bicontact_point c1{}, c2{};
        if (level_corner_at_vertex(level, i, &c1) == 0 || level_corner_at_vertex(level, i + 1, &c2) == 0)
            continue;
        if (rv_dist(c1.centre, c2.centre) > r) continue;
        // A pair on a smooth stretch of the contour is skipped unless both of its corners are
        // sharp, so a gently curved wall does not yield corners.
        if ((corner_is_sharp(&c1) == 0 || corner_is_sharp(&c2) == 0) && level_vertex_smooth(level, i) != 0)
            continue;
        vec3 d1{}, d2{};
        if (!rv_unit_xy(rv_sub(c1.first, c1.centre), &d1) || !rv_unit_xy(rv_sub(c2.second, c2.centre), &d2))
            return -1;
        // Lines through the centres, across the contact directions.
        const seg2 l1{c1.centre.x, c1.centre.y, c1.centre.x - d1.y, c1.centre.y + d1.x};
        const seg2 l2{c2.centre.x, c2.centre.y, c2.centre.x - d2.y, c2.centre.y + d2.x};
        pt2 x{};
        // Example: centre (0, 0) with contact direction (0, -1) gives the line y = 0, centre (1,
        // 1) with contact direction (1, 0) gives x = 1, and the merged centre is (1, 0). Its
        // height is that of the first corner.
        if (line2_intersect(&l1, &l2, &x) != 1) return -1;
        bicontact_point rec{};
        rec.first = c1.first;
        rec.second = c2.second;
        rec.centre = vec3{x.x, x.y, c1.centre.z};
        if (corner_both_steep(section_steep_angle, &rec, m->tool) != 0) {
            if (rif_list_append(list, &rec, 1) < 0) return -1;
            // The second vertex of the pair is used up, so it must not start another pair.
            ++i;
        }
    }
    return 0;
}

// Cuts the part level by level from oberfl down to tief and collects the merged corners of each
// level in the list. These corners are the starting points that rest_section_curves traces later.
// A negative result is the first failure; corners found up to then remain in the list.
int rest_generate_sections(rif_list* list, model* m) {
    if (list == nullptr || m == nullptr || m->tool == nullptr) return -1;
    cfg_block_record& b = g_cfg_block;
    zfin_settings& z = *zfin_settings_get();
    model copy = job_copy(m);
    // Must be set before the first level is searched, because level_corner_at_vertex reads it from
    // the shared state.
    g_rest_state.corner_tolerance = std::cos(b.zpath_tol_angle * deg_to_rad);
    zfin_settings_from_rest(nullptr);
    // With a tool radius of 5 and frradius 2 the levels lie 4 apart; with frradius 3 the tool
    // radius limits the step to 5.
    const double step = std::min(m->tool->radius, 2.0 * b.frradius);
    z.vertzustel = step;
    // Replaces the "tmp.bnd" that zfin_settings_from_rest has just entered. The size is limited to
    // the smaller field and the terminator is set separately, since a cut copy may lack one.
    std::memcpy(z.boundary.data(), b.boundary.data(), std::min(z.boundary.size(), b.boundary.size()));
    z.boundary[z.boundary.size() - 1] = '\0';
    z.frradius = b.ref_radius;
    // The levels are cut with the shape of the reference tool: type 2 has no corner radius, type 3
    // takes ref_bogen, and others get a corner as large as the radius. The tool is shared, so a
    // changed corner is seen by the working copy and by the caller alike.
    if (b.ref_frtyp == 2) {
        z.frbogen = 0.0;
        m->tool->corner = 0.0;
    } else if (b.ref_frtyp == 3) {
        z.frbogen = b.ref_bogen;
    } else {
        z.frbogen = b.ref_radius;
        m->tool->corner = m->tool->radius;
    }
    z.frtyp = b.ref_frtyp;
    z.grid_factor = section_grid_factor;
    zcut_job job{};
    int result = zcut_control(&job, &copy, m);
    if (result < 0) return result;
    const double top = z.oberfl, bottom = z.tief;
    (void)msg_double(section_msg_class, section_msg_generating, section_text_generating, 0.0);
    result = 0;
    // A step of 0 or less would never leave the loop: such a job has a single level.
    for (double level = top; level > bottom - step + section_tol; level -= step) {
        if (level < bottom) level = bottom;
        result = zcut_finish(&job, &copy, level);
        if (result < 0) break;
        result = level_find_corners(job.contour, list, &copy);
        if (result < 0) break;
        if (!(step > 0.0)) break;
    }
    zcut_free(&job, &copy);
    return result;
}

// Chooses the corner that carries on the section from the start corner, judged in plan by its
// distance to a probe line. Returns 1 with the corner, 0 when none fits and -1 when the start
// contacts have no horizontal direction between them. out may be filled even when the result is 0.
int section_pick_candidate(const bicontact_point* start, const rif_list* candidates,
                           const bicontact_curve* curve, bicontact_point* out) {
    if (candidates == nullptr || candidates->count == 0) return 0;
    const double a = rv_dist(start->centre, start->first);
    vec3 d{};
    if (!rv_unit_xy(rv_sub(start->second, start->first), &d)) return -1;
    // The probe runs across d through the start centre, 2a to each side.
    const vec3 n{-d.y, d.x, 0.0};
    const vec3 p0 = rv_sub(start->centre, rv_scale(n, 2 * a));
    const vec3 p1 = rv_add(start->centre, rv_scale(n, 2 * a));
    const auto dist = [&](const vec3& c) {
        const double vx = p1.x - p0.x, vy = p1.y - p0.y;
        const double l2 = vx * vx + vy * vy;
        double t = l2 > 0 ? ((c.x - p0.x) * vx + (c.y - p0.y) * vy) / l2 : 0.0;
        // Clamping keeps the measure on the probe segment, so a corner beyond its ends is measured
        // to the nearer end and not to the endless line.
        t = std::clamp(t, 0.0, 1.0);
        return std::hypot(c.x - (p0.x + t * vx), c.y - (p0.y + t * vy));
    };
    std::int32_t best = 0;
    double best_d = dist(candidates->points[0].centre);
    for (std::int32_t i = 1; i < candidates->count; ++i) {
        const double e = dist(candidates->points[i].centre);
        if (e < best_d) {
            best_d = e;
            best = i;
        }
    }
    if (best_d > 2.0) return 0;
    *out = candidates->points[best];
    if (curve->count == 0) return 1;
    const double z = out->centre.z;
    const std::int32_t k = insert_index(curve, z);
    if (same_level(curve, k, z)) return 0;
    const std::int32_t n_count = curve->count;
    // The neighbour is the point just below the new one, or the last point when the new one goes
    // at the lower end.
    const vec3& nb = curve->points[k < n_count ? k : n_count - 1].centre;
    const double s_new = plan_slope(out->centre, nb);
    double s_ref = 0.0;
    if (k > 0 && k < n_count) {
        s_ref = plan_slope(curve->points[k - 1].centre, curve->points[k].centre);
    } else if (k == n_count && n_count >= 2) {
        s_ref = plan_slope(curve->points[n_count - 2].centre, curve->points[n_count - 1].centre);
    } else {
        // At the top of the curve, or with a single point in it, no reference slope is available
        // and the corner is accepted.
        return 1;
    }
    // Refuses a corner that runs sideways over five times faster than the curve does at that
    // place, as when the search jumps to another corner. With a reference of 0.2, up to 1.0 per
    // unit of height is accepted.
    return s_new > 5.0 * s_ref ? 0 : 1;
}

// Checks the place k of a curve that runs downwards: the point above must lie steeply enough over
// the new one, and the new one over the point below. Where a further point exists on either side,
// the bend at that neighbour is limited too. Missing neighbours are not tested, so an empty curve
// accepts any point.
int section_insert_allowed(const bicontact_point* p, const bicontact_curve* curve, std::int32_t k) {
    const vec3& pc = p->centre;
    if (k > 0) {
        const vec3& a = curve->points[k - 1].centre;
        vec3 u{};
        if (!rv_unit(rv_sub(a, pc), &u) || u.z < section_rise_min) return 0;
        if (k > 1) {
            vec3 v{};
            if (!rv_unit(rv_sub(curve->points[k - 2].centre, a), &v) || rv_dot(v, u) < section_bend_cos) return 0;
        }
    }
    if (k < curve->count) {
        const vec3& c = curve->points[k].centre;
        vec3 w{};
        if (!rv_unit(rv_sub(pc, c), &w) || w.z < section_rise_min) return 0;
        if (k < curve->count - 1) {
            vec3 v{};
            if (!rv_unit(rv_sub(c, curve->points[k + 1].centre), &v) || rv_dot(v, w) < section_bend_cos) return 0;
        }
    }
    return 1;
}

// Returns 1 when the point went in, 0 when it was refused and -1 when the insertion itself failed.
// A null list skips the test against taken corners, as sections_join needs when it moves points
// between curves.
int section_insert_point(bicontact_curve* curve, const bicontact_point* p, const rif_list* list,
                         std::int32_t s) {
    const double z = p->centre.z;
    if (list != nullptr) {
        // A taken corner near the new point belongs to a section traced before.
        for (std::int32_t i = 0; i < list->count; ++i) {
            const double pz = list->points[i].centre.z;
            if (pz > z + section_band - section_tol) continue;
            // The list must be ordered from the highest corner down: higher ones are skipped, and
            // the first one below the band ends the search.
            if (pz < z - section_band + section_tol) break;
            // The start corner s is left out because the trace begins beside it; of the others
            // only those flagged 1 block the point.
            if (i == s || list->flags[i] != 1) continue;
            if (rv_dist_xy(list->points[i].centre, p->centre) < section_near) return 0;
        }
    }
    const std::int32_t k = insert_index(curve, z);
    if (same_level(curve, k, z)) return 0;
    if (section_insert_allowed(p, curve, k) == 0) return 0;
    if (bicontact_curve_insert(curve, p, k) < 0) return -1;
    // While a section is being built, arc holds the centre height, which insert_index and
    // same_level rely on. curve_params_arc_length replaces it by the arc length at the end.
    curve->arc[k] = z;
    if (curve->flags != nullptr) curve->flags[k] = 1;
    corner_show(p);
    return 1;
}

// One step of the trace at a level already cut: find its corners, pick the one that continues the
// section and insert it. Returns 1 when the curve grew, 0 when nothing suitable was found and -1
// on failure. The steepness test applies only when zcondition is set.
int section_level_step(const model* copy, bicontact_curve* curve, const pkont3d* level, rif_list* list,
                       std::int32_t s, double angle, rif_list* candidates) {
    list_clear(candidates);
    if (level_find_corners(level, candidates, copy) < 0) return -1;
    bicontact_point picked{};
    const int r = section_pick_candidate(&list->points[s], candidates, curve, &picked);
    if (r <= 0) return r;
    if (g_cfg_block.zcondition != 0 && corner_both_steep(angle, &picked, copy->tool) == 0) return 0;
    return section_insert_point(curve, &picked, list, s);
}

// Flags the free corners close to the traced curve, so that rest_section_curves does not trace the
// same section again from another level. The list must run from high to low, as must the curve,
// whose first and last points give the outer height limits.
void section_mark_used(rif_list* list, const bicontact_curve* curve) {
    if (list == nullptr || curve == nullptr || curve->count == 0) return;
    const double hi = curve->points[0].centre.z + section_band - section_tol;
    const double lo = curve->points[curve->count - 1].centre.z - section_band + section_tol;
    for (std::int32_t j = 0; j < curve->count; ++j) {
        const vec3& c = curve->points[j].centre;
        for (std::int32_t i = 0; i < list->count; ++i) {
            const double z = list->points[i].centre.z;
            if (z > hi) continue;
            if (z < lo) break;
            if (list->flags[i] != 0) continue;
            if (z > c.z + section_band - section_tol) continue;
            if (z < c.z - section_band + section_tol) break;
            if (rv_dist_xy(list->points[i].centre, c) < section_near) list->flags[i] = 1;
        }
    }
}

// Writes a closed square boundary around the corner, with side section_window_factor times r and
// two sides parallel to the line from the first contact to the second. Returns 1, or -1 when the
// direction is missing or the file cannot be opened or closed.
int section_window_write(const bicontact_point* p, const char* name, double r) {
    if (p == nullptr || name == nullptr) return -1;
    const double d = section_window_factor * r;
    vec3 u{};
    if (!rv_unit_xy(rv_sub(p->second, p->first), &u)) return -1;
    const vec3 n{u.y, -u.x, 0.0};
    const vec3& c = p->centre;
    const double h = 0.5 * d;
    vec3 corners[5] = {
        {c.x + h * (n.x - u.x), c.y + h * (n.y - u.y), c.z},
        {c.x + h * (n.x + u.x), c.y + h * (n.y + u.y), c.z},
        {c.x + h * (u.x - n.x), c.y + h * (u.y - n.y), c.z},
        {c.x - h * (u.x + n.x), c.y - h * (u.y + n.y), c.z},
        {},
    };
    corners[4] = corners[0];
    std::FILE* f = std::fopen(name, "wt");
    if (f == nullptr) return -1;
    std::fputs("**BND 1\n", f);
    const int decimals = nc_work_file_decimals();
    // Each corner is taken by value because csys_from_a changes the point in place.
    for (vec3 q : corners) {
        csys_from_a(&q);
        std::fprintf(f, "X%.*lf Y%.*lf Z%.*lf\n", decimals, q.x, decimals, q.y, decimals, q.z);
    }
    std::fputs("**END\n", f);
    // Buffered output may not reach the file before fclose, so its result decides whether the
    // window counts as written.
    return std::fclose(f) == 0 ? 1 : -1;
}

// Traces one section from the corner s, first upwards and then downwards, recutting the part at
// each level inside the window. The step starts at 1 and is halved whenever a level yields no
// point, until it falls below section_step_min. Returns 1 with points in the curve, 0 without any,
// and a negative value on failure.
int section_trace(model* m, bicontact_curve* curve, rif_list* list, std::int32_t s, rif_list* candidates) {
    zfin_settings& z = *zfin_settings_get();
    const double vstep = z.vertzustel;
    const double angle = std::min(section_steep_angle, g_cfg_block.zangle);
    model copy = job_copy(m);
    curve->count = 0;
    const bicontact_point start = list->points[s];
    char name[zfin_text_size];
    if (path_join_dir(z.tmp_dir.data(), section_window_name, name, sizeof name) == 0) {
        std::memcpy(z.boundary.data(), name, sizeof name);
        (void)section_window_write(&start, name, m->tool != nullptr ? m->tool->radius : 0.0);
    }
    // Only the working copy is lowered; the caller's model keeps its bottom.
    if (m->tool != nullptr) copy.z_bottom -= m->tool->tip_offset;
    zcut_job job{};
    const int control = zcut_control(&job, &copy, m);
    if (control < 0) return control;

    const double zc = start.centre.z;
    // The climb covers at most one level step above the start and stops at the top of the range;
    // the descent may go all the way to tief.
    const double top = std::min(zc + vstep, z.oberfl);
    double f = 1.0;
    double last = zc;
    int failed = 0;
    // The limit is one full step above top, so that a step that overshoots can still be halved.
    // With top 10 and the last point at 9.5, level 10.5 is not cut, the step becomes 0.5 and 10 is
    // tried next.
    for (double level = zc; level < top + 1 - section_tol;) {
        int got = 0;
        if (level <= top + section_tol) {
            // A level that cannot be cut ends the climb but keeps the points found so far; only a
            // failure in section_level_step discards the trace.
            if (zcut_finish(&job, &copy, level) < 0) break;
            got = section_level_step(&copy, curve, job.contour, list, s, angle, candidates);
            if (got < 0) {
                failed = 1;
                break;
            }
            if (got > 0) {
                last = level;
                level = last + f;
                continue;
            }
        }
        // Nothing was found at the start level itself, so there is no curve to extend and the
        // descent is skipped as well.
        if (curve->count == 0) break;
        f *= 0.5;
        if (f < section_step_min) break;
        level = last + f;
    }
    if (failed == 0 && curve->count > 0) {
        const std::int32_t n = curve->count;
        const double bottom = z.tief;
        f = 1.0;
        last = zc;
        // The first level below lies only 0.1 down, close to the start; after a hit the steps are
        // 1 again.
        double level = zc - 0.1;
        for (;;) {
            if (level <= bottom - 1 + section_tol) break;
            int got = 0;
            if (level >= bottom + section_tol) {
                if (zcut_finish(&job, &copy, level) < 0) break;
                got = section_level_step(&copy, curve, job.contour, list, s, angle, candidates);
                if (got < 0) {
                    failed = 1;
                    break;
                }
                if (got > 0) {
                    last = level;
                    level = last - f;
                    continue;
                }
            }
            // When the first level below the start adds nothing, the section ends there and
            // smaller steps are not tried.
            if (curve->count == n) break;
            f *= 0.5;
            if (f < section_step_min) break;
            level = last - f;
        }
    }
    zcut_free(&job, &copy);
    if (failed != 0) return -1;
    section_mark_used(list, curve);
    if (curve->count == 0) return 0;
    (void)bicontact_curve_output(curve);
    return 1;
}

// One corner with two steep walls is enough to keep the whole curve. Other curves are only emptied
// and stay linked, so later passes must cope with a count of 0.
void sections_keep_vertical(bicontact_curve* list, const tool_shape* tool, double angle) {
    for (bicontact_curve* c = list; c != nullptr; c = c->next) {
        bool keep = false;
        for (std::int32_t i = 0; i < c->count && !keep; ++i) keep = corner_both_steep(angle, &c->points[i], tool) != 0;
        if (!keep) c->count = 0;
    }
}

// Joins each section to the nearest earlier one that ends below, or less than height above, its
// first point. It needs heights in arc, so it must run before curve_params_arc_length. On -1 the
// section being moved is still in the list, while its target may already be cut and partly filled.
int sections_join(bicontact_curve** list, double height) {
    bicontact_curve* prev_s = nullptr;
    for (bicontact_curve* sc = *list; sc != nullptr;) {
        bicontact_curve* next = sc->next;
        if (sc->count == 0) {
            prev_s = sc;
            sc = next;
            continue;
        }
        const vec3 f = sc->points[0].centre;
        bicontact_curve* best_t = nullptr;
        std::int32_t best_k = -1;
        double best_d = section_join_reach;
        for (bicontact_curve* t = *list; t != sc; t = t->next) {
            if (t->count == 0 || t->points[t->count - 1].centre.z > f.z + height - section_tol) continue;
            std::int32_t k = t->count - 1;
            while (k >= 0 && t->points[k].centre.z <= f.z + section_tol) --k;
            if (k < 0) continue;
            const double d = rv_dist_xy(t->points[k].centre, f);
            if (d < best_d) {
                best_d = d;
                best_t = t;
                best_k = k;
            }
        }
        if (best_t == nullptr) {
            prev_s = sc;
            sc = next;
            continue;
        }
        best_t->count = best_k + 1;
        for (std::int32_t i = 0; i < sc->count; ++i) {
            // Only a failure counts here: a point refused with 0 for its level, slope or bend is
            // left out of the joined curve.
            if (section_insert_point(best_t, &sc->points[i], nullptr, 0) < 0) return -1;
        }
        // The joined section leaves the list.
        if (prev_s == nullptr) *list = next;
        else prev_s->next = next;
        sc->next = nullptr;
        (void)bicontact_curve_free(sc);
        sc = next;
    }
    return 0;
}

// Overwrites the heights kept in arc, after which section_insert_point can no longer find its
// place in these curves. Points 3 and then 4 apart receive 0, 3 and 7.
void curve_params_arc_length(bicontact_curve* list) {
    for (bicontact_curve* c = list; c != nullptr; c = c->next) {
        double s = 0.0;
        for (std::int32_t i = 0; i < c->count; ++i) {
            if (i > 0) s += rv_dist(c->points[i - 1].centre, c->points[i].centre);
            c->arc[i] = s;
        }
    }
}

void curve_show_centres(const bicontact_curve* c) {
    if (g_cfg_block.show_areas == 0 || c == nullptr || c->count == 0) return;
    (void)bicontact_curve_output(c);
}

// Draws the corner as two arms of length 1 from the centre towards the contacts, whatever the tool
// size. A contact lying on the centre has no direction, and nothing is drawn.
void corner_show(const bicontact_point* p) {
    if (g_cfg_block.show_areas == 0) return;
    vec3 a{}, b{};
    if (!rv_unit(rv_sub(p->first, p->centre), &a) || !rv_unit(rv_sub(p->second, p->centre), &b)) return;
    const vec3 pts[3] = {rv_add(p->centre, a), p->centre, rv_add(p->centre, b)};
    (void)nc_output_contour(pts, 3, "", "", "");
}

// Turns the corner list into section curves by tracing from each corner still free. After a
// failure the curves already made are still finished and handed over, so the caller must take care
// of *out even when the result is negative. A null model or list gives 0 and an empty result.
int rest_section_curves(model* m, rif_list* list, bicontact_curve** out) {
    if (out == nullptr) return -1;
    *out = nullptr;
    if (m == nullptr || list == nullptr) return 0;
    bicontact_curve_owner work{bicontact_curve_new(section_curve_capacity, 1)};
    rif_list_owner cands{rif_list_new(section_candidate_capacity)};
    if (!work || !cands) return -1;
    zfin_settings_get()->precision = section_precision;
    int result = 0;
    bicontact_curve* head = nullptr;
    for (std::int32_t s = rif_list_first_free(list); s >= 0 && s < list->count && list->flags[s] == 0;
         s = rif_list_first_free(list)) {
        work->count = 0;
        cands->count = 0;
        const int r = section_trace(m, work.get(), list, s, cands.get());
        if (r < 0) {
            result = r;
            break;
        }
        // Taken even when the trace found nothing; otherwise the same corner would come up as the
        // first free one again and the loop would not end.
        list->flags[s] = 1;
        if (work->count > 0) {
            bicontact_curve* c = bicontact_curve_copy(head, work.get());
            if (c == nullptr) {
                result = -1;
                break;
            }
            head = c;
        }
    }
    cands.reset();
    // The copies stand newest first: turn them into the traced order.
    bicontact_curve* ordered = nullptr;
    while (head != nullptr) {
        bicontact_curve* n = head->next;
        head->next = ordered;
        ordered = head;
        head = n;
    }
    // The order matters: curves without a steep corner are emptied first so that joining skips
    // them, and the height range and arc length are set only once the joined points are final.
    sections_keep_vertical(ordered, m->tool, section_keep_angle);
    if (sections_join(&ordered, section_join_height) < 0 && result == 0) result = -1;
    // Type 0 stands in for a missing tool, so the branches below do not touch a null pointer.
    const int type = m->tool != nullptr ? m->tool->type : 0;
    for (bicontact_curve* c = ordered; c != nullptr; c = c->next) {
        curve_show_centres(c);
        if (c->count == 0) continue;
        c->aux_a = c->points[0].centre.z;
        double bottom = c->points[c->count - 1].centre.z;
        // The bottom is moved from the centre height down by the radius for type 1 and by the
        // corner radius for type 3. With type 1, radius 5 and a last centre at -10, aux_b becomes
        // -15.
        if (type == 1) bottom -= m->tool->radius;
        else if (type == 3) bottom -= m->tool->corner;
        c->aux_b = bottom;
    }
    curve_params_arc_length(ordered);
    if (ordered != nullptr) {
        const vec3 origin{0.0, 0.0, 0.0};
        (void)curve_list_order(&ordered, &origin);
    }
    *out = ordered;
    return result;
}

rif_list* rest_section_rif() { return g_rest_state.section_rif; }

// Frees the old list first, so pointers obtained earlier from rest_section_rif become invalid. The
// result must be checked for null, as rest_section_curves does with its own list.
rif_list* rest_section_rif_renew() {
    rif_list_free(g_rest_state.section_rif);
    g_rest_state.section_rif = rif_list_new(section_list_capacity);
    return g_rest_state.section_rif;
}

// Gives the address of the list head, so callers can change the head in place; the curves then
// hanging on it are released by rest_sections_free.
bicontact_curve** rest_section_list() { return &g_rest_state.section_curves; }

void rest_sections_free() {
    rif_list_free(g_rest_state.section_rif);
    g_rest_state.section_rif = nullptr;
    bicontact_curve_free_list(g_rest_state.section_curves);
    g_rest_state.section_curves = nullptr;
}

}  // namespace tarnwick
