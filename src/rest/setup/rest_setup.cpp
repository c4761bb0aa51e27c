// Set-up of a rest run: completes the keyword block, chooses the computation scale, scales the
// block, and fills the reference tool, the link record, the model record and the technology
// record that the boundary loop and the passes read.
#include "rest/setup/rest_setup.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "contact/holder_data.h"
#include "contact/holder_state.h"
#include "contact/path_refine.h"
#include "contact/proj_bnd.h"
#include "curves/link_curve.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/comp_scale.h"
#include "cycle/output/nc_output.h"
#include "cycle/base/fileutil.h"
#include "cycle/base/messages.h"
#include "geom/csys.h"
#include "models/zboundary.h"
#include "platform/platform.h"
#include "paths/clearance.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "rest/setup/rest_state.h"
#include "rest/setup/profile_step.h"
#include "rest/setup/tolerances.h"

namespace tarnwick {

namespace {

constexpr double rest_zero = 0.00001;
constexpr double deg_to_rad = std::numbers::pi / 180.0;
constexpr double rest_step_floor = 0.0001;
constexpr double startpt_unset_z = -99999.99999;

bool text_empty(const cfg_text<cfg_text_size>& t) { return t[0] == '\0'; }
bool text_blank(const cfg_text<cfg_text_size>& t) { return t[0] == '\0' || t[0] == ' '; }

void text_set(cfg_text<cfg_text_size>& t, const char* value) {
    std::snprintf(t.data(), t.size(), "%s", value);
}

vec3 to_vec(const cfg_triple& t) { return vec3{t[0], t[1], t[2]}; }

// The macro kind for *MACRO_START / *MACRO_END.
std::int16_t macro_kind_for(std::int16_t value, std::int16_t current, bool pencil) {
    switch (value) {
        case 1: return pencil ? 20 : 12;
        case 2: return pencil ? 21 : 12;
        case 3: return pencil ? 2 : 12;
        case 100: return 100;
        default: return current;
    }
}

void clearance_setup(double clearance) {
    cfg_block_record& b = g_cfg_block;
    clearance_init(&g_rest_state.rest_link_params.geom, &g_rest_state.rest_tool, clearance,
                   b.length1, b.length2, b.total_tool_length, b.diameter1, b.diameter2);
    clearance_set(&g_rest_state.rest_link_params.geom, clearance, b.diameter3, b.length3,
                  b.diameter4, b.length4);
}

// extra_model_name: the facet library writes the selected surfaces to *TMP_DIR/extra.3df.
int extra_model_name(const char* selection, double tolerance, char* out, std::size_t size) {
    if (path_join_dir(g_cfg_block.tmp_dir.data(), "extra.3df", out, size) != 0) return -1;
    return facet_library_export(selection, out, g_cfg_block.dll_dir.data(), tolerance) == 0 ? 1
                                                                                           : -1;
}

}  // namespace

double rest_bnd_project_scale(double ref_radius) {
    if (ref_radius < 1.0) return 25.0;
    if (ref_radius < 2.0) return 2.0;
    return 1.0;
}

double rest_scale_unit(double frradius) {
    if (!(frradius > 0.0) || !std::isfinite(frradius)) return 1.0;
    const double k = std::floor(std::log10(frradius / rest_scale_unit_low) / 3.0);
    // The power is checked against the window, as the logarithm may round across its edge.
    double unit = std::pow(1000.0, -k);
    if (frradius * unit < rest_scale_unit_low) unit *= 1000.0;
    if (frradius * unit >= 1000.0 * rest_scale_unit_low) unit /= 1000.0;
    return unit;
}

double rest_scale_rule(const rest_scale_input& in) {
    if (in.zopt_mode && !in.earlier) return 10.0 / in.frradius;
    const double unit = in.inch || in.earlier ? 1.0 : rest_scale_unit(in.frradius);
    const double frradius = in.frradius * unit, ref_radius = in.ref_radius * unit, rif_tol = in.rif_tol * unit;
    double s = in.start;
    if (in.inch || frradius < 0.2 || ref_radius < 1.0) s = 25.0;
    const double r = s * frradius;
    if (r < 1.0) {
        s *= 10.0;
    } else if (r < 1.5) {
        s *= 4.0;
    } else if (!in.inch && r < 2.5 && !in.earlier) {
        s *= 2.8;
    }
    if ((in.earlier || std::fabs(rif_tol) >= rest_zero) && s * rif_tol < 0.005) s *= 5.0;
    return s * unit;
}

int path_join_dir(const char* directory, const char* name, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return -1;
    out[0] = '\0';
    const char* dir = directory != nullptr ? directory : "";
    std::size_t n = std::strlen(dir);
    if (n > 0 && (dir[n - 1] == '/' || dir[n - 1] == '\\')) --n;
    const char* nm = name != nullptr ? name : "";
    const int w = n > 0 ? std::snprintf(out, size, "%.*s/%s", static_cast<int>(n), dir, nm)
                        : std::snprintf(out, size, "%s", nm);
    // A cut name would name another file: refuse it.
    if (w < 0 || static_cast<std::size_t>(w) >= size) {
        out[0] = '\0';
        return -1;
    }
    return 0;
}

void tool_apply_allowance(tool_shape* t, double a, int tip) {
    if (t == nullptr) return;
    const tool_shape old = *t;
    switch (old.type) {
        case tool_type_ball:
        case rest_tool_type_tip_ball:
            t->type = tool_type_ball;
            t->radius = old.radius + a;
            t->corner = t->radius;
            t->tip_offset = tip == 1 ? old.radius : 0.0;
            break;
        case tool_type_flat:
            t->radius = old.radius + a;
            if (a > rest_zero) {
                t->type = tool_type_torus;
                t->corner = a;
                t->tip_offset = 0.0;
            } else {
                t->type = tool_type_flat;
                t->corner = 0.0;
                t->tip_offset = -a;
            }
            break;
        case tool_type_torus:
            t->radius = old.radius + a;
            if (old.corner + a > rest_zero) {
                t->type = tool_type_torus;
                t->corner = old.corner + a;
                t->tip_offset = tip == 1 ? old.corner : 0.0;
            } else {
                t->type = tool_type_flat;
                t->corner = 0.0;
                t->tip_offset = -old.corner - a;
            }
            break;
        default:
            break;
    }
    t->shaft_diameter += 2.0 * a;
    if (t->type == tool_type_ball) {
        t->tip_length = std::fmax(0.0, t->tip_length - t->radius);
    } else if (t->type == tool_type_torus) {
        t->tip_length = std::fmax(0.0, t->tip_length - t->corner);
    }
    if (t->type == tool_type_torus && t->radius + rest_zero < t->corner) {
        (void)msg_string(rest_msg_class, rest_msg_corner_too_large,
                         "* Error: corner radius too large", "");
        t->radius = t->corner;
    }
    if (t->radius < -rest_zero) {
        (void)msg_string(rest_msg_class, rest_msg_negative_radius,
                         "* Warning: allowance + tool radius < 0, corrected 0", "");
        t->radius = 0.0;
    }
}

void tool_geometry_setup() {
    cfg_block_record& b = g_cfg_block;
    g_rest_state.rest_tool.shaft_diameter = 2.0 * b.aufmass + b.shaft_diameter;
    g_rest_state.rest_tool.chamfer_length = b.chamfer_length;
    g_rest_state.rest_tool.taper_angle = b.taper_angle;
    g_rest_state.rest_tool.tapered = 0;
    clearance_setup(0.1);
}

void rest_params_load() {
    const cfg_block_record& b = g_cfg_block;
    nc_cycle_values& v = g_rest_state.rest_nc_values;
    v = nc_cycle_values{};
    v.tool_number = b.wkznummer;
    v.tool_tip = b.tool_tip;
    v.tool_type = b.frtyp;
    v.tool_length = b.frlaenge;
    v.tool_radius = b.frradius;
    v.corner_radius = b.frbogen;
    v.feed_rate = b.xvorschub;
    v.plunge_feed_rate = b.zvorschub;
    v.spindle_speed = b.drehzahl;
    v.spindle_direction = b.drehricht;
    v.coolant = b.kuehlmittel;
    v.clearance_distance = b.sichdist;
    v.clearance_plane = b.sichebene;
    v.nc_frame_o = to_vec(b.ncko_o);
    v.nc_frame_x = to_vec(b.ncko_x);
    v.nc_frame_y = to_vec(b.ncko_y);
    v.nc_frame_z = to_vec(b.ncko_z);
    v.tool_frame_o = to_vec(b.wzko_o);
    v.tool_frame_x = to_vec(b.wzko_x);
    v.tool_frame_y = to_vec(b.wzko_y);
    v.tool_frame_z = to_vec(b.wzko_z);
    v.total_tool_length = b.total_tool_length;
    v.cutting_length = b.cutting_length;
    v.diameter1 = b.diameter1;
    v.diameter2 = b.diameter2;
    v.length1 = b.length1;
    v.length2 = b.length2;
    v.reduced_feed_rate = b.rvorschub;
    v.vertical_feed_rate = b.vvorschub;
    v.macro_start = b.macro_start;
    v.macro_end = b.macro_end;
    v.macro_start_radius = b.macro_srad;
    v.macro_end_radius = b.macro_erad;
    v.macro_infeed_angle = b.macro_iwin;
    v.jump_distance = b.sich_maxdist;
    if (earlier_release()) return;  // the earlier record ends here: no macro feeds
    v.macro_start_feed = b.macro_sfeed;
    v.macro_end_feed = b.macro_efeed;
    v.macro_link_feed = b.macro_lfeed;
    // The trailing feed rates and spindle speeds stay 0 (left out of the technology block).
}

int rest_tool_check() {
    const cfg_block_record& b = g_cfg_block;
    if (b.frradius - rest_ref_radius_slack > b.ref_radius || std::fabs(b.ref_radius) < rest_ref_radius_min)
        return 0;
    // The two comparisons above let a NaN through and take tools of any size. A cutter of no
    // size, or radii and allowances that are not finite or lie far out of proportion to the
    // cutter, would make the scans step without end; a tool length that is not finite has no
    // meaning.
    if (!(comp_scale > 0.0) || !std::isfinite(comp_scale)) return 0;
    const double r = b.frradius;
    if (!(r > 0.0) || !std::isfinite(r)) return 0;
    for (const double v : {b.ref_radius, b.frbogen, b.ref_bogen, b.aufmass, b.zaufmass}) {
        if (!(std::fabs(v) <= rest_tool_size_ratio * r)) return 0;
    }
    for (const double v : {b.tip_length, b.shaft_diameter, b.chamfer_length, b.taper_height,
                           b.taper_angle, b.total_tool_length, b.cutting_length, b.length1,
                           b.length2, b.length3, b.length4, b.diameter1, b.diameter2, b.diameter3,
                           b.diameter4, b.tip_diameter}) {
        if (!std::isfinite(v)) return 0;
    }
    return 1;
}

namespace {

// The model record, the run values and the computation steps of the block.
void init_model(cfg_block_record& b) {
    (void)model_init(&g_rest_state.rest_model, model_kind_triangles);
    g_rest_state.rest_model.tool = &g_rest_state.rest_tool;
    g_rest_state.rest_model.step_min = 0.005;
    g_rest_state.rest_model.step_max = 1.0;
    g_rest_state.rest_model.boundary = nullptr;
    g_rest_state.rest_run = rest_run_values{};
    g_rest_state.rest_run.boundary_flag = 1;

    b.auflmax = 1.0;
    b.auflmin = b.precision * 0.8;
    if (b.auflmin < 0.005) b.auflmax = 0.5;
    // The earlier release has no cap at 0.01.
    b.step_min = earlier_release() ? b.precision * 0.5 : std::fmin(b.precision * 0.5, 0.01);
}

// The NC and tool frames; a failure is reported and the run goes on.
void init_frames(cfg_block_record& b) {
    const vec3 no[4] = {to_vec(b.ncko_o), to_vec(b.ncko_x), to_vec(b.ncko_y), to_vec(b.ncko_z)};
    const vec3 wz[4] = {to_vec(b.wzko_o), to_vec(b.wzko_x), to_vec(b.wzko_y), to_vec(b.wzko_z)};
    csys_set_b(&no[0], &no[1], &no[2], &no[3]);
    csys_set_a(&wz[0], &wz[1], &wz[2], &wz[3]);
    if (csys_init() <= 0) {
        (void)msg_string(rest_msg_class, rest_msg_frames, "* Error initializing NC/Tool System", "");
        (void)msg_string(rest_msg_class, rest_msg_frames_unused, "* NC/Tool System cannot be used", "");
    }
}

// The height window and the cutter radius the method asks for; blank directory names cleared.
void init_method(cfg_block_record& b, bool pencil) {
    if (pencil) {
        b.oberfl += b.ref_radius - b.frradius;
    } else if (b.method == rest_method_boundaries) {
        b.oberfl = 10000.0;
        b.tief = -10000.0;
        b.frradius = b.ref_radius * 0.5;
    }
    if (b.tmp_dir[0] == ' ') b.tmp_dir[0] = '\0';
    if (b.rif_dir[0] == ' ') b.rif_dir[0] = '\0';
}

// The reference tool with the allowance, and the cutting diameter.
void init_tool(cfg_block_record& b) {
    g_rest_state.rest_tool = tool_shape{};
    g_rest_state.rest_tool.radius = b.ref_radius;
    if (b.tip_length < rest_zero) b.tip_length = b.taper_height;
    g_rest_state.rest_tool.tip_length = b.tip_length;
    g_rest_state.rest_tool.shaft_diameter = b.shaft_diameter;
    g_rest_state.rest_tool.chamfer_length = b.chamfer_length;
    g_rest_state.rest_tool.taper_angle = b.taper_angle;
    // The earlier release leaves the taper flag 0.
    g_rest_state.rest_tool.tapered =
        !earlier_release() && std::fabs(b.taper_angle) >= rest_zero ? 1 : 0;
    if (b.ref_frtyp == rest_tool_type_tip_ball) b.ref_frtyp = tool_type_ball;

    g_rest_state.rest_link_params = link_params{};
    if (b.frtyp == rest_tool_type_tip_ball) {
        g_rest_state.rest_run.cutting_diameter = 2.0 * b.aufmass + b.tip_diameter;
        g_rest_state.rest_link_params.macro_fail_fatal = 1;
    } else {
        g_rest_state.rest_run.cutting_diameter = 2.0 * (b.frradius + b.aufmass);
    }

    if (b.ref_frtyp == tool_type_flat) {
        g_rest_state.rest_tool.type = tool_type_flat;
        g_rest_state.rest_tool.corner = 0.0;
    } else if (b.ref_frtyp == tool_type_torus) {
        g_rest_state.rest_tool.type = tool_type_torus;
        g_rest_state.rest_tool.corner = b.ref_bogen;
    } else {
        g_rest_state.rest_tool.type = tool_type_ball;
        g_rest_state.rest_tool.corner = g_rest_state.rest_tool.radius;
    }
    tool_apply_allowance(&g_rest_state.rest_tool, b.aufmass, b.tool_tip);
    g_rest_state.rest_run.ref_radius = g_rest_state.rest_tool.radius;
}

// The approach and retract macros.
void init_macros(cfg_block_record& b, bool pencil) {
    macro_params& mp = g_rest_state.rest_link_params.macro;
    mp.approach_kind = macro_kind_for(b.macro_start, mp.approach_kind, pencil);
    mp.retract_kind = macro_kind_for(b.macro_end, mp.retract_kind, pencil);
    if (b.macro_start == 100) (void)macro_approach_file_set(b.macro_sname.data());
    if (b.macro_end == 100) (void)macro_retract_file_set(b.macro_ename.data());
    // The earlier release has no smooth connection (kind 16).
    if (!pencil && b.connect_smooth != 0 && !earlier_release()) {
        if (std::fabs(b.macro_extrad) < rest_zero) b.macro_extrad = b.ref_radius;
        if (std::fabs(b.macro_extrad) >= rest_zero) {
            macro_kind16_value_set(b.macro_extrad);
            mp.approach_kind = 16;
            mp.retract_kind = 16;
        }
    }
    if (!earlier_release()) macro_keep_path_z_set(1);

    mp.macros_always = b.macro_return == 2 ? 1 : 0;
    mp.arc_step = b.macro_iwin * deg_to_rad;
    mp.arc_incline = b.macro_awin * deg_to_rad;
    mp.approach_length = b.macro_srad;
    mp.retract_length = b.macro_erad;
    mp.approach_distance = b.macro_sabst;
    mp.retract_distance = b.macro_eabst;
    mp.approach_start_angle = b.macro_swin * deg_to_rad;
    mp.retract_end_angle = b.macro_ewin * deg_to_rad;
    mp.approach_angle = b.macro_tswin * deg_to_rad;
    mp.retract_angle = b.macro_tewin * deg_to_rad;
    mp.plunge_height = b.macro_theight;
    mp.plunge_direction = b.macro_tdir;
    mp.plunge_radius = b.macro_trad;
    mp.plunge_mode = b.macro_tmode;
}

// The link record and the holder check.
void init_links(cfg_block_record& b) {
    link_params& lp = g_rest_state.rest_link_params;
    lp.link_distance = b.sich_maxdist;
    lp.safety_distance = b.sichdist;
    lp.clearance_height = b.sichebene;
    lp.reduce_tol_a = b.step_min;
    lp.reduce_tol_b = b.step_max;
    lp.zclass_mode = b.aufstieg;
    lp.feed_jump = b.feed_jump;
    lp.lift_mode = (b.zust_eilgang == 0 && b.check_plane != 0) ? 2 : b.zust_eilgang;
    // The earlier release takes *CHECK_PLANE as given.
    lp.check_start_point =
        (b.check_plane != 0 && b.check_startpt != 0 && !earlier_release()) ? 2 : b.check_plane;
    lp.link_mode = (b.method == rest_method_rest && b.lauf == 1) ? link_mode_none : link_mode_direct;
    lp.infeed_mode = b.zust_bahn;
    if (b.method == rest_method_rest2) b.lauf = 2;
    if (lp.link_mode != link_mode_none && b.connect_smooth != 0) {
        lp.link_mode = b.project_stepover != 0 ? link_mode_smooth_stepover : link_mode_smooth;
    }
    if (b.lauf == 2) lp.infeed_mode = 0;
    lp.holder_check = b.holdcheck;
    lp.holder_check_mode = b.holdcheck_mode;
    g_rest_state.rest_run.holder_clear_dist = b.holdcheck_clearfactor * 2.0 * b.frradius;
}

// The clearance of the holder check.
void init_clearance(cfg_block_record& b) {
    double clearance = 0.0;
    clearance_reset();
    if (std::fabs(b.wcoll_htol) >= rest_zero) {
        clearance_set_fixed(b.wcoll_htol);
        clearance = 0.1;
    } else if (earlier_release()) {
        // The earlier release keeps the global safety value off and the clearance value 0.1.
        clearance = 0.1;
    } else {
        clearance_use_global(1);
    }
    clearance_setup(clearance);
    holder_infinite_top_set(1);
}

// The computation steps corrected to their bounds (with a message), and the start point.
void init_steps(cfg_block_record& b) {
    g_rest_state.rest_model.boundary_mode = b.bound_mode;
    g_rest_state.rest_run.prof_step = b.prof_step;
    g_rest_state.rest_run.random_points = b.random_points;
    if (b.auflmin < rest_step_floor) {
        b.auflmin = rest_step_floor;
        (void)msg_double(rest_msg_class, rest_msg_step_min,
                         "* Minimal computation step corrected to %3.5f", b.auflmin / comp_scale);
    }
    if (b.auflmax < b.auflmin) {
        b.auflmax = b.auflmin;
        (void)msg_double(rest_msg_class, rest_msg_step_max,
                         "* Maximal computation step corrected to %3.5f", b.auflmax / comp_scale);
    }
    g_rest_state.rest_model.step_max = b.auflmax;
    g_rest_state.rest_model.step_min = b.auflmin;

    if (b.startpt[2] < startpt_unset_z) b.startpt[2] = b.sichebene;
}

// The messages of the mode and of missing inputs, each with the setting it corrects; the
// scan step factor and the Z condition bounded.
void init_messages(cfg_block_record& b, bool pencil) {
    if (text_blank(b.rif_name) && b.rif_gen == 2) text_set(b.rif_name, "tmp.rif");
    if (b.rif_gen == 1) {
        if (pencil) {
            (void)msg_string(rest_msg_mode_class, rest_msg_pencil, "* Pencil Milling activated", "");
        } else {
            (void)msg_string(rest_msg_mode_class, rest_msg_rest, "* Automatic Rest activated", "");
        }
    } else if (b.rif_gen == 2) {
        if (pencil) {
            (void)msg_string(rest_msg_mode_class, rest_msg_pencil_named, "* Pencil Milling activated", "");
        } else {
            (void)msg_string(rest_msg_mode_class, rest_msg_rest_named, "* Automatic Rest activated", "");
        }
    }

    if (text_empty(b.profil) && b.bearbeitricht == 3) {
        b.bearbeitricht = 1;
        (void)msg_string(rest_msg_class, rest_msg_no_profile,
                         "* No profile curve selected: work standard X", "");
    }
    if (text_empty(b.profil2) && b.bearbeitricht == 6) {
        b.bearbeitricht = 1;
        (void)msg_string(rest_msg_class, rest_msg_no_profile2,
                         "* Second profile curve selected: work along standard X", "");
    }
    if (text_empty(b.bahn_crv) && b.zustell_art == 3) {
        b.zustell_art = 1;
        (void)msg_string(rest_msg_class, rest_msg_no_stepover_curve,
                         "* 3D stepover curve missing: work with constant step over", "");
    }
    if (text_blank(b.approx)) {
        (void)msg_string(rest_msg_class, rest_msg_no_model, "* Error: 3DF file missing", "");
    }
    if (text_empty(b.boundary)) {
        g_rest_state.rest_run.boundary_flag = 0;
        b.bearbeitrand = 1;
    }

    if (b.step_fac < 0.1) b.step_fac = 0.1;
    if (std::fabs(b.zangle) < rest_zero) b.zcondition = 0;
}

// The extra models and the computed boundary of *BOUND_STRATEGY 1; false when that boundary
// cannot be made.
bool init_boundaries(cfg_block_record& b) {
    if (b.extra_count > 0) {
        if (extra_model_name(b.extra_kvx.data(), b.extra_tol, b.extra_3df.data(),
                             b.extra_3df.size()) < 0) {
            b.extra_count = 0;
        }
    } else if (!text_blank(b.extra_3df)) {
        b.extra_count = 1;
    }

    if (b.bound_strategy == 1) {
        zboundary_set_transformation(comp_scale, b.wzko_o.data(), b.wzko_x.data(),
                                     b.wzko_y.data(), b.wzko_z.data());
        int r = 0;
        if (b.use_pbound != 0) {
            r = boundaries_create(b.dll_dir.data(), b.tmp_dir.data(), b.mill_kvx.data(),
                                  b.precision, b.mill_bnd.data(), b.mill_bnd.size(),
                                  &g_rest_state.rest_tool, b.cbnd_name.data(), b.cbnd_name.size(),
                                  b.mill_3df.data());
        } else if (path_join_dir(b.tmp_dir.data(), "bound.bnd", b.cbnd_name.data(),
                                 b.cbnd_name.size()) != 0) {
            r = -1;
        } else {
            r = zboundary_compute(b.dll_dir.data(), b.mill_3df.data(),
                                  (g_rest_state.rest_tool.radius + 1.0) / comp_scale,
                                  b.cbnd_name.data());
        }
        if (r < 0) return false;
        text_set(b.boundary, b.cbnd_name.data());
        g_rest_state.rest_run.boundary_flag = 1;
    }
    return true;
}

// The settings of the later stages: step limits, link and projection values, refinement,
// holder meshes and the fillet switches.
void init_late_settings(cfg_block_record& b) {
    profile_step_limit(b.step_fac, b.frradius);
    link_curve_set_limit(b.horizustel);

    link_params& lp = g_rest_state.rest_link_params;
    if (b.side_macro != 0) lp.side_macro = 1;
    if (b.macro_zlift > rest_zero) lp.macro_z_lift = b.macro_zlift;
    if (b.rbnd_write != 0 && text_empty(b.rbnd_kvx)) text_set(b.rbnd_kvx, "rbnd.kvx");
    if (b.proj_depth < -rest_zero) b.proj_depth = 2.0 * b.frradius;
    if (b.zproj_depth < -rest_zero) b.zproj_depth = 2.0 * b.frradius;

    // Points of a refined path that find no contact lose their axis type; the holder and head
    // meshes are turned with the job's tolerances (computation lengths).
    refine_clear_type_on_miss_set(1);
    holder_radii_set(b.holder_3df_tol, b.head_3df_tol);

    // The earlier release has neither the holder and head defaults nor the projection factor.
    if (!earlier_release()) {
        if (!text_empty(b.tool_contour)) {
            if (text_empty(b.holder_3df)) text_set(b.holder_3df, b.approx.data());
            if (text_empty(b.head_3df)) text_set(b.head_3df, b.approx.data());
        }
        macro_on_model_factor_set(0.1);
    }
    // The fillet switches are set on every run, so that one job's switches do not outlive it;
    // the earlier release never sets them.
    fillet_relmode_set(!earlier_release() && b.zh_relmode != 0 ? 1 : 0);
    fillet_extend_set(!earlier_release() && b.extend_tang != 0 ? 1 : 0);
}

}  // namespace

rest_release_settings rest_release_settings_for(bool earlier) {
    rest_release_settings s{};
    if (!earlier) return s;
    s.rif_near_factor = 0.5;
    s.rif_records_max = rif_read_records_max_earlier;
    s.redo_keeps_rif_files = true;
    s.show_rif_contacts = true;
    s.mesh_window_nesting_off = false;
    s.fan_wrap_angles = false;
    s.ref_allowance_rules = false;
    s.ball_box_candidates = true;
    s.zallowance_pass_geometry = false;
    s.halve_link_width = false;
    s.split_steep_touching = false;
    s.drop_short_steep = false;
    s.probe_far_limit = false;
    s.save_curves_tmp = true;
    s.trim_turn_backs = false;
    s.extend_to_curves = false;
    s.reset_link_state = false;
    s.zlevel_handoff = false;
    s.pencil_hooks = false;
    s.warn_low_safety_plane = false;
    s.keep_link_position = false;
    s.trim_pencil_reversals = true;
    return s;
}

void rest_release_settings_load() {
    g_rest_state.release = rest_release_settings_for(earlier_release());
}

int rest_cycle_init() {
    cfg_block_record& b = g_cfg_block;
    const bool pencil = b.method == rest_method_pencil;
    init_model(b);
    init_frames(b);
    init_method(b, pencil);
    init_tool(b);
    init_macros(b, pencil);
    init_links(b);
    init_clearance(b);
    init_steps(b);
    init_messages(b, pencil);
    if (!init_boundaries(b)) return -1;
    init_late_settings(b);
    rest_params_load();
    return 1;
}

void rest_block_unscale() {
    if (!g_rest_state.block_is_scaled) return;
    g_rest_state.block_is_scaled = false;
    cfg_unscale_lengths(g_rest_state.block_scale, g_rest_state.block_unscaled,
                        g_rest_state.block_scaled);
}

int rest_cycle_setup(const char* path) {
    cfg_block_record& b = g_cfg_block;
    comp_scale = 1.0;
    // The profile-line step is bounded per run, not for the life of the module.
    profile_step_reset();
    // Every later stage of the run reads the release's behaviours from the run state.
    rest_release_settings_load();
    if (path != nullptr && cfg_read_file(path) == 0) return rest_setup_no_file;

    if (b.method == rest_method_pencil && !earlier_release()) b.zaufmass = b.aufmass;

    if (b.bnd_project != 0) {
        (void)msg_string(rest_msg_class, rest_msg_bnd_start, "* Start create boundary", "");
        (void)projected_boundary_export(b.boundary.data(), b.boundary.size(), b.approx.data(),
                                        b.clip_3df.data(), b.extra_3df.data(), b.tmp_dir.data(),
                                        b.extra_count, b.multi_poly, to_vec(b.bnd_zvec),
                                        b.ref_radius);
        comp_scale = rest_bnd_project_scale(b.ref_radius);
        (void)msg_string(rest_msg_class, rest_msg_bnd_end, "* End create boundary", "");
    }

    b.wcoll = 1;

    if (b.ref_allowance > -rest_zero) {
        b.ref_frtyp = b.frtyp == rest_tool_type_tip_ball ? tool_type_ball : b.frtyp;
        b.ref_radius = b.ref_allowance + b.frradius;
        b.ref_bogen = b.ref_allowance + b.frbogen;
        if (b.ref_frtyp == tool_type_flat) {
            b.ref_frtyp = tool_type_torus;
            b.ref_bogen = b.ref_allowance;
        }
    }

    // The output of a job in metres, micrometres or inches keeps the resolution of a millimetre
    // job (in inches, axis changes and moves up to a hundred-thousandth of an inch were left
    // out: more than a machining tolerance of a ten-thousandth of a millimetre).
    nc_set_length_unit(earlier_release() ? 1.0
                       : b.inch_mode != 0 ? 1.0 / rest_inch_millimetres
                                          : 1.0 / rest_scale_unit(b.frradius));
    comp_scale = rest_scale_rule(rest_scale_input{b.frradius, b.ref_radius, b.rif_tol,
                                                  b.inch_mode != 0, b.zopt_mode != 0,
                                                  comp_scale, earlier_release()});
    if (std::fabs(b.rif_tol) < rest_zero && !earlier_release()) b.check_rdepth = 0;

    g_rest_state.block_unscaled = b;
    cfg_scale_lengths(comp_scale);
    g_rest_state.block_scaled = b;
    g_rest_state.block_scale = comp_scale;
    g_rest_state.block_is_scaled = true;

    if (b.ref_frtyp == tool_type_flat) {
        b.ref_frtyp = tool_type_torus;
        b.ref_bogen = 0.0;
    }
    if (b.ref_frtyp == tool_type_torus && b.ref_bogen < rest_zero) {
        b.ref_bogen += 0.1;
        b.ref_radius += 0.1;
    }

    msg_level_set(0, b.report_class);

    if (rest_cycle_init() < 0) return rest_setup_init_failed;
    // The message file (*LOC_DIR, then cvrauttl.loc) is only marked as named.
    g_rest_state.rest_run.msg_file_named = 1;

    csys_scale_by(comp_scale);
    g_rest_state.rest_run.debug_info = b.debug_info;
    return rest_setup_ok;
}

}  // namespace tarnwick
