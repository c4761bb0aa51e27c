// The earlier release's Z-level finishing driver (see zfin_old.h). Lines that the driver put on
// standard output go to standard error here: the module's standard output carries the tool
// path text.
#include "legacy/zfin_old.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "contact/proj_bnd.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/error.h"
#include "cycle/base/messages.h"
#include "cycle/output/nc_feed.h"
#include "cycle/output/nc_output.h"
#include "geom/csys.h"
#include "models/tool_shape.h"
#include "models/zboundary.h"
#include "paths/sink.h"
#include "rest/setup/rest_setup.h"

namespace tarnwick {
namespace {

// The module switch that would allow slope mode in this driver; off in that release.
constexpr bool zfin_old_slope_allowed = false;
// The extra tool lift of the holder check (mode 4); the driver's setters store it.
double g_zfin_old_extra_lift = 0.0;
// Values the driver derives from the settings. zfin_old_setup resets them and fills the file
// names, zfin_old_init adds the steps and modes, and zfin_old_run adds the cycle data.
// zfin_old_values_get returns a reference to this object, so a later run changes what its holder
// sees.
zfin_old_values g_zfin_old{};

// Text longer than the array is cut and still terminated; null stores an empty string.
template <std::size_t N>
void text_set(std::array<char, N>& t, const char* s) {
    std::snprintf(t.data(), t.size(), "%s", s != nullptr ? s : "");
}

// The number after "word", blanks and "=": true with the value.
bool value_after(const char* text, const char* word, double* out) {
    // Only the first occurrence of the word is tried; if no "=" follows it, the result is false.
    const char* at = std::strstr(text, word);
    if (at == nullptr) return false;
    const char* p = at + std::strlen(word);
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '=') return false;
    ++p;
    while (*p == ' ' || *p == '\t') ++p;
    // std::from_chars accepts a leading minus but not a plus, so the plus is skipped by hand.
    if (*p == '+') ++p;
    const char* end = p + std::strlen(p);
    double v = 0.0;
    const auto r = std::from_chars(p, end, v);
    // from_chars also parses "inf" and "nan", hence the finite test. On failure *out is left
    // untouched.
    if (r.ec != std::errc{} || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// The horizontal step between passes of a tool radius that leaves the given scallop height.
double scallop_step(double radius, double height) {
    // Half the step is the leg of a right triangle with hypotenuse radius and other leg radius -
    // height, so its square is height * (2 radius - height). Radius 5 and height 0.1 give 0.99 and
    // a step of about 1.99. A height of 0 or less, or of the full diameter or more, gives 0 for a
    // positive radius.
    const double d = height * (2.0 * radius - height);
    return d > 0.0 ? 2.0 * std::sqrt(d) : 0.0;
}

// "\n<what>", the local time and *APPROX, appended to the error log of *TMP_DIR.
void log_bracket(const zfin_settings& s, const char* what) {
    std::string path = s.tmp_dir.data();
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    path += "gexerrno.txt";
    // Append mode keeps the entries of earlier runs. If the file cannot be opened the entry is
    // dropped and the run goes on.
    if (std::FILE* f = std::fopen(path.c_str(), "a")) {
        const std::time_t now = std::time(nullptr);
        char when[64] = "";
        std::tm local{};
        if (localtime_r(&now, &local) != nullptr) (void)std::strftime(when, sizeof when, "%a %b %d %H:%M:%S %Y", &local);
        std::fprintf(f, "%s %s %s\n", what, when, s.approx.data());
        std::fclose(f);
    }
}

vec3 to_vec(const cfg_triple& t) { return vec3{t[0], t[1], t[2]}; }

// The path output callbacks of the computation: positions go to the NC output layer.
int zfin_old_move(const vec3* position, int flag) {
    // The output layer gets a copy, so the caller's const position cannot be changed through the
    // pointer.
    vec3 p = *position;
    return nc_output_move(&p, flag);
}
int zfin_old_path_open() { return nc_mode_literal_begin(); }
int zfin_old_path_flush() { return nc_mode_literal_end(); }

}  // namespace

const zfin_old_values& zfin_old_values_get() { return g_zfin_old; }

// The value stays stored across runs until zfin_old_run reports it and sets it back to 0.
void zfin_old_extra_lift_set(double lift) { g_zfin_old_extra_lift = lift; }

// The word may stand anywhere in a1. Without it the field keeps the value it already had, so this
// option can switch backdraft on but not off.
int zfin_old_option_backdraft(zfin_settings* s) {
    if (std::strstr(s->a1.data(), "BACKDRAFT") == nullptr) return 0;
    s->backdraft = 1;
    return 1;
}

// Accepting undercuts also switches xcoll_check off, overriding what the settings file asked for.
int zfin_old_option_undercut(zfin_settings* s) {
    if (std::strstr(s->a1.data(), "UNDERCUT") == nullptr) return 0;
    s->xcoll_check = 0;
    s->accept_undercut = 1;
    return 1;
}

// The bare word is enough to switch the corners on; fillet_radius changes only when a number
// follows, as in "FILLET = 2". zfin_old_setup calls this while comp_scale is still 1, so the
// radius is stored as read.
int zfin_old_option_fillet(zfin_settings* s, double scale) {
    if (std::strstr(s->a1.data(), "FILLET") == nullptr) return 0;
    s->fillet_corners = 1;
    double r = 0.0;
    if (value_after(s->a1.data(), "FILLET", &r)) s->fillet_radius = r * scale;
    return 1;
}

// Unlike FILLET, the bare word does nothing: without a number neither the angle nor the mode is
// set.
int zfin_old_option_slope(zfin_settings* s) {
    double a = 0.0;
    if (!value_after(s->a1.data(), "SLOPE", &a)) return 0;
    s->slope_angle = a;
    s->slope_mode = 1;
    return 1;
}

void zfin_old_shape_allowance(tool_shape* shape, double a, int tip_flag) {
    shape_apply_allowance(shape, a, tip_flag,
                          {zfin_old_msg_corner, zfin_old_msg_corner_text, zfin_old_msg_radius, zfin_old_msg_radius_text});
}

// Enlarges the tool by the allowance, radius once and shaft diameter twice, and then picks the
// type that fits the new proportions. With frradius 5, frbogen 5 and allowance 0.5 the radius
// becomes 5.5, no longer equal to frbogen, so type 1 turns into 3. Returns 0 and changes nothing
// for a zero allowance.
int zfin_old_allowance(zfin_settings* s) {
    if (s->aufmass_hori == 0.0) return 0;
    s->frradius += s->aufmass_hori;
    s->shaft_diameter += 2.0 * s->aufmass_hori;
    // Only a negative allowance can newly bring this about; the radius is then held at frbogen.
    if (s->frradius < s->frbogen - zfin_old_tol) {
        (void)msg_string(zfin_old_msg_class, 1126,
                         "* Warning: allowance + tool radius < 0, corrected to 0", "");
        s->frradius = s->frbogen;
    }
    // Types 12 and 13 stay within their own pair; every other type ends as 1, 2 or 3. The zero
    // test on frbogen comes first, so a tool with both radii near zero becomes 2 or 13, not 1 or
    // 12.
    const bool family_12 = s->frtyp == 12 || s->frtyp == 13;
    if (std::fabs(s->frbogen) < zfin_old_tol) {
        s->frtyp = family_12 ? 13 : 2;
    } else if (std::fabs(s->frradius - s->frbogen) < zfin_old_tol) {
        s->frtyp = family_12 ? 12 : 1;
    } else {
        s->frtyp = family_12 ? 13 : 3;
    }
    return 1;
}

// Scales the tool radius to 10, so radius 5 gives 2, with an extra factor for small non-inch tools
// at fine precision. The negated test also catches NaN; 0 tells the caller to leave comp_scale
// alone.
double zfin_old_scale(const zfin_settings& s) {
    if (!(s.frradius > 0.0)) return 0.0;
    double scale = 10.0 / s.frradius;
    if (s.precision < zfin_old_fine_precision && s.frradius < zfin_old_fine_radius && s.inch == 0)
        scale *= zfin_old_fine_factor;
    return scale;
}

// Reads the settings file and derives what the later steps rely on; it must run before
// zfin_old_allowance and zfin_old_init. The scale and derived values are reset before the read, so
// a failed read leaves nothing from the previous run in them. Returns -1 only when the file cannot
// be read.
int zfin_old_setup(const char* path) {
    zfin_settings& s = *zfin_settings_get();
    comp_scale = 1.0;
    g_zfin_old = zfin_old_values{};
    if (path == nullptr || zfin_settings_read_file(path) == 0) {
        std::fprintf(stderr, "CFG File %s not found\n", path != nullptr ? path : "");
        return -1;
    }
    (void)zfin_old_option_fillet(&s, comp_scale);
    (void)zfin_old_option_slope(&s);
    // Overrides both the settings file and the SLOPE option; slope_angle keeps its value.
    if (!zfin_old_slope_allowed) s.slope_mode = 0;

    if (s.extra_count > 0) {
        std::string out = s.tmp_dir.data();
        if (!out.empty() && out.back() != '/' && out.back() != '\\') out += '/';
        out += "extra.3df";
        text_set(s.extra_3df, out.c_str());
        // A nonzero result drops the extra models, and the boundary step below then receives a
        // count of 0.
        if (facet_library_export(s.extra_kvx.data(), s.extra_3df.data(), s.dll_dir.data(),
                                 s.extra_tol) != 0) {
            s.extra_count = 0;
        }
    } else if (s.extra_3df[0] != '\0' && s.extra_3df[0] != ' ') {
        // A facet file named directly needs no export and counts as one extra model. A leading
        // blank means no name.
        s.extra_count = 1;
    }

    // Runs after the extra models are settled, because it takes their file and count. The frradius
    // passed is the one read from the file, as the allowance is added only after setup.
    if (s.bnd_project != 0) {
        (void)msg_string(zfin_old_msg_class, 820, "* Start create boundary", "");
        (void)projected_boundary_export(
            s.boundary.data(), s.boundary.size(), s.approx.data(), s.clip_3df.data(),
            s.extra_3df.data(), s.tmp_dir.data(), s.extra_count, s.multi_poly,
            vec3{s.bnd_zvec[0], s.bnd_zvec[1], s.bnd_zvec[2]}, s.frradius);
        (void)msg_string(zfin_old_msg_class, 822, "* End create boundary", "");
    }

    // A radius that is not positive leaves the scale at 1 (10 / radius would not be finite).
    const double scale = zfin_old_scale(s);
    if (scale > 0.0) comp_scale = scale;
    // These two replace whatever the file gave; zfin_old_init then takes auflmax as the largest
    // step.
    s.auflmax = 1.0;
    s.step_min = 0.01;
    std::string message_path = s.loc_dir.data();
    if (!message_path.empty() && message_path.back() != '/') message_path += '/';
    message_path += zfin_old_message_file;
    text_set(g_zfin_old.message_file, message_path.c_str());

    // Repeats the condition in zfin_old_scale, so that precision is multiplied exactly when the
    // scale was. Change both together. It must be evaluated before precision itself is changed.
    const bool fine = s.precision < zfin_old_fine_precision &&
                      s.frradius < zfin_old_fine_radius && s.inch == 0;
    if (scale > 0.0 && fine) s.precision *= zfin_old_fine_factor;
    // Needs the final comp_scale: with a scale of 2, a macro_srad of 3 becomes 1.5.
    if (s.macro_start == 8) s.macro_srad /= comp_scale;
    if (s.report[0] != '\0') {
        text_set(g_zfin_old.report_file, s.report.data());
        msg_level_set(0, s.report_class);
    }

    // Mode 2 derives vertzustel from the scallop height, using frbogen for type 3 and frradius for
    // types 1 and 12. Other types have no such radius here and fall back to mode 1 with vertzustel
    // as read.
    if (s.zustell_art == 2 && (s.frtyp == 1 || s.frtyp == 3 || s.frtyp == 12)) {
        const double r = s.frtyp == 3 ? s.frbogen : s.frradius;
        s.vertzustel = scallop_step(r, s.scal_height);
    } else if (s.zustell_art == 2) {
        s.zustell_art = 1;
    }
    return 0;
}

// Sets up the coordinate systems, step limits and boundary file name from the settings left by
// setup. Returns -1 when the boundary path does not fit or no facet file is named.
int zfin_old_init() {
    zfin_settings& s = *zfin_settings_get();  // the options below set fields
    const vec3 no[4] = {to_vec(s.ncko_o), to_vec(s.ncko_x), to_vec(s.ncko_y), to_vec(s.ncko_z)};
    const vec3 wz[4] = {to_vec(s.wzko_o), to_vec(s.wzko_x), to_vec(s.wzko_y), to_vec(s.wzko_z)};
    csys_set_b(&no[0], &no[1], &no[2], &no[3]);
    csys_set_a(&wz[0], &wz[1], &wz[2], &wz[3]);
    // A failure here is only reported and recorded in frames_ok; the run continues.
    g_zfin_old.frames_ok = csys_init() > 0 ? 1 : 0;
    if (g_zfin_old.frames_ok == 0) {
        (void)msg_string(zfin_old_msg_class, 502,
                         "* Fehler beim Initialisieren von NC/Tool-System", "");
        (void)msg_string(zfin_old_msg_class, 503,
                         "* NC/Tool-System kann nicht beruecksichtigt werden", "");
    }
    (void)msg_string(2, s.tool_tip == 0 ? 504 : 505,
                     s.tool_tip == 0 ? "* APT Ausgabe fuer Werkzeugspitze"
                                     : "* APT Ausgabe fuer Werkzeugmittelpunkt",
                     "");

    // The driver does not scale the settings: the steps and their messages are as read.
    g_zfin_old.step_min = s.auflmin;
    g_zfin_old.step_max = s.auflmax;
    // The smallest step is raised to its floor first and the largest is then raised to the
    // smallest, so floor <= step_min <= step_max holds afterwards. In the other order, raising
    // step_min could leave it above step_max.
    if (g_zfin_old.step_min < zfin_old_step_floor) {
        g_zfin_old.step_min = zfin_old_step_floor;
        (void)msg_double(zfin_old_msg_class, 514,
                         "* Minimale Berechnungs-Schrittweite korrigiert auf %3.5f",
                         g_zfin_old.step_min);
    }
    if (g_zfin_old.step_max < g_zfin_old.step_min) {
        g_zfin_old.step_max = g_zfin_old.step_min;
        (void)msg_double(zfin_old_msg_class, 515,
                         "* Maximale Berechnungs-Schrittweite korrigiert auf %3.5f",
                         g_zfin_old.step_max);
    }
    // A name that does not fit the field is refused rather than cut to another file's name.
    if (path_join_dir(s.tmp_dir.data(), zfin_old_boundary_file, g_zfin_old.boundary_file.data(),
                      g_zfin_old.boundary_file.size()) != 0)
        return -1;

    if (s.approx[0] == '\0') {
        (void)msg_string(zfin_old_msg_class, 509, "* Fehler: Keine Polyederdatei angegeben", "");
        return -1;
    }
    g_zfin_old.step_mode = s.step_mode;
    g_zfin_old.spiral = s.spiral;
    g_zfin_old.spiral_auto = s.spiral_auto;
    (void)zfin_old_option_backdraft(&s);
    (void)zfin_old_option_undercut(&s);
    return 0;
}

// Runs setup, allowance and init in that order, since each works on settings the one before has
// changed. Returns 1 on success, -1 when setup fails and -2 when init fails; out is written only
// on success.
int zfin_old_run(const char* path, zfin_settings** out) {
    if (zfin_old_setup(path) != 0) {
        std::fprintf(stderr, "* Error: Could not find CFG file %s \n", path != nullptr ? path : "");
        return -1;
    }
    zfin_settings& s = *zfin_settings_get();
    if (s.xdump != 0) (void)zfin_settings_dump("tmp.cfg");
    log_bracket(s, "\nStarte cvzfin");
    (void)zfin_old_allowance(&s);
    if (zfin_old_init() < 0) return -2;

    // The sink is shared state, so the caller's callbacks are kept here and put back before the
    // function returns.
    const point_sink saved = sink_state();
    (void)sink_callbacks_set(zfin_old_move, zfin_old_path_open, zfin_old_path_flush);
    (void)msg_string(zfin_old_msg_class, 567, "* Calculate toolpath...", "");
    g_zfin_old.cycle_type = zfin_old_cycle_type;
    g_zfin_old.key_prefix = zfin_old_key_prefix;
    g_zfin_old.job_id = s.jobid;
    // The computation call of that release did nothing.
    (void)sink_callbacks_set(saved.move, saved.flush_b, saved.flush_a);
    log_bracket(s, "\nEnde cvzfin");
    // The lift is divided by comp_scale for the message: 3 at scale 2 is reported as 1.5. Clearing
    // it keeps the next run from reporting it again; in other modes it stays stored.
    if (s.holdcheck_mode == 4 && g_zfin_old_extra_lift > zfin_old_tol) {
        (void)msg_double(zfin_old_msg_class, 5500, "* Extra tool lift = %f",
                         g_zfin_old_extra_lift / comp_scale);
        g_zfin_old_extra_lift = 0.0;
    }
    // The caller gets a pointer to the shared settings object, not a copy, so the next setup
    // overwrites it.
    if (out != nullptr) *out = &s;
    return 1;
}

}  // namespace tarnwick
