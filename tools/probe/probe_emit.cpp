// The probe's emitter command: paths from a text file sent through emit_path_with_macros and
// emit_job_end into a recording sink and a recording NC layer, printing each move and each
// mark, part block, marked point and message in the order the module gives them.
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "cycle/base/cycle.h"
#include "cycle/base/messages.h"
#include "cycle/base/nc_state.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "geom/intervals.h"
#include "geom/plist.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "models/model_load.h"
#include "paths/emit.h"
#include "paths/link_facet.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "paths/macro_link.h"
#include "paths/sink.h"
#include "probe.h"

namespace tarnwick::probe {
namespace {

constexpr double deg = std::numbers::pi / 180.0;
// A paths file holds at most this many points in one path (the point list's limit).
constexpr std::size_t emit_max_points = 40000;

// Accepts the text only when the whole of it is one finite number. from_chars stops at the first
// character it can't use and still reports success, so "1.5mm" fails on the end test and "0x10" on
// what follows its 0. It also reads "inf" and "nan", which isfinite turns away. *value may already
// be overwritten when false comes back, so callers give up on false and don't fall back to the old
// value.
bool parse_number(std::string_view s, double* value) {
    // from_chars takes a minus sign but no plus sign, so "+5" would fail without this step.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value, std::chars_format::general);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(*value);
}

// One parsed input line. The type stays a plain int here, checked to lie in 0 to 255 by
// read_paths, and becomes a pt_type when emit_command builds the point list.
struct path_point {
    vec3 p;
    int type;
};
using path_text = std::vector<path_point>;

// Paths separated by blank lines; one point "x y z [type]" per line; '#' starts a comment.
bool read_paths(const char* file, std::vector<path_text>* paths, std::string* message) {
    // Binary mode leaves the carriage return of a CRLF file at the end of each line. Both
    // separator sets below include it, so such files parse alike and a line holding just a
    // carriage return still counts as blank.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *message = std::string(file) + ": cannot open";
        return false;
    }
    paths->clear();
    path_text current;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        std::string_view s = text;
        // Noted before the text after '#' is cut off, because afterwards a comment line and a
        // blank line both have no fields, and just the blank one may end a path.
        const bool comment = s.find('#') != std::string_view::npos;
        s = s.substr(0, s.find('#'));
        std::vector<std::string_view> fields;
        while (!s.empty()) {
            const std::size_t start = s.find_first_not_of(" \t\r");
            if (start == std::string_view::npos) break;
            s.remove_prefix(start);
            // find_first_of gives npos for the last field on a line; min brings that back to the
            // remaining length, so remove_prefix is never asked to go past the end.
            const std::size_t end = std::min(s.find_first_of(" \t\r"), s.size());
            fields.push_back(s.substr(0, end));
            s.remove_prefix(end);
        }
        // A blank line closes the current path, while a comment line between two points leaves it
        // open. Several blank lines in a row add no empty paths, since current is already empty
        // after the first.
        if (fields.empty()) {
            if (!comment && !current.empty()) {
                paths->push_back(std::move(current));
                // A moved-from vector has an unspecified content, so it is cleared before it
                // collects the next path.
                current.clear();
            }
            continue;
        }
        // Three fields leave type at 0. A fourth is read as a number and must be whole and in 0 to
        // 255: "10" and "1e1" both give 10, "2.5" and "256" are rejected. The message quotes the
        // full line, comment included.
        path_point q{};
        double type = 0;
        if ((fields.size() != 3 && fields.size() != 4) || !parse_number(fields[0], &q.p.x) ||
            !parse_number(fields[1], &q.p.y) || !parse_number(fields[2], &q.p.z) ||
            (fields.size() == 4 && (!parse_number(fields[3], &type) || type < 0 || type > 255 ||
                                    type != std::trunc(type)))) {
            *message = std::string(file) + ":" + std::to_string(line) +
                       ": expected \"x y z [type]\", got \"" + text + "\"";
            return false;
        }
        // Tested before the append, so point 40000 is accepted and the next one in the same path
        // is refused with its line number.
        if (current.size() >= emit_max_points) {
            *message = std::string(file) + ":" + std::to_string(line) + ": path too long";
            return false;
        }
        q.type = static_cast<int>(type);
        current.push_back(q);
    }
    // The last path needs no blank line after it. A file without points yields an empty list and
    // still succeeds; emit_command then goes straight to the job end.
    if (!current.empty()) paths->push_back(std::move(current));
    return true;
}

// Codes outside the table print as "other", so an unexpected mark still shows up in the output at
// its place in the order.
const char* mark_name(int code) {
    switch (code) {
        case 101: return "rapid_up";
        case 102: return "rapid_down";
        case 103: return "rapid_xy";
        case 104: return "rapid_area";
        case 111: return "approach";
        case 112: return "retract";
        case 113: return "smooth";
        case 114: return "infeed";
        case 115: return "path";
        case 121: return "connection";
        default: return "other";
    }
}

// Registered as a sink callback, it prints at the moment the emitter makes the call. Since
// print_record writes to the same stream, moves and records come out interleaved in the order they
// were issued.
int print_move(const vec3* p, int flag) {
    std::printf("move %.6f %.6f %.6f %d\n", p->x, p->y, p->z, flag);
    return 0;
}

// Which member of the record is read depends on its type: job for marks and part blocks, move for
// marked points, pair for messages. The closing digit of a marked point tells 3113 (1) from 3103
// (0). Types not listed print nothing but return the same 1.
int print_record(cycle_class*, output_record* r) {
    if (r->type == 5005) {
        std::printf("mark %s\n", mark_name(r->job.kind));
    } else if (r->type == 5001 || r->type == 5002) {
        std::printf("%s %s %s\n", r->type == 5001 ? "begin" : "end", r->job.name, r->job.data);
    } else if (r->type == 3103 || r->type == 3113) {
        std::printf("marked %.6f %.6f %.6f %d\n", r->move.x, r->move.y, r->move.z, r->type == 3113 ? 1 : 0);
    } else if (r->type == 101) {
        std::printf("message %s\n", r->pair.text);
    }
    return 1;
}

// Prints to stderr, keeping stdout for the recorded moves, and hands back the exit status so that
// callers can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "tarnwick-probe emit: %s (try tarnwick-probe emit --help)\n", message.c_str());
    return exit_bad_input;
}

// Ties a --link name to the local variable it sets. Flags and kinds are held as double too, so one
// table and one number parser serve all settings; whole-number checks come later.
struct option_row {
    const char* name;
    double* target;
};

}  // namespace

void emit_help(std::FILE* out) {
    std::fputs(
        "  emit MODEL PATHS.txt [--kind 3|4] [--link NAME=VALUE ...]\n"
        "      Sends the paths of PATHS.txt (points \"x y z [type]\", paths separated by blank\n"
        "      lines; type 2 break, 3 deleted, 10 marked) through the path emitter and ends the\n"
        "      job, printing every move (x y z flag) and every mark, part block, marked point\n"
        "      and message in order. MODEL must name a readable file; its geometry is read only\n"
        "      with infeed_check=1.\n"
        "      --kind 4 links the paths as on a facet model (link_path_moves, link_finish).\n"
        "      --link settings (lengths in model units, angles in degrees):\n"
        "        link_distance=5 safety_distance=1 clearance_height=50 link_mode=1\n"
        "        approach_kind=0 retract_kind=0 approach_length=2 retract_length=2\n"
        "        macros_always=0 arc_step=10 arc_incline=10 approach_angle=90 retract_angle=90\n"
        "        link_to_start=0 macro_fail_fatal=0 link_max_dz=0 tip_offset=0 radius=3\n"
        "        facet_link_step=0 pending_tool=0\n"
        "        infeed_check=0 lift_mode=0 check_start_point=0 step_max=1 step_min=0.05\n"
        "        context=0 context_kind=0 context_radius_add=0 context_lift=0 context_rise=0\n"
        "      With infeed_check=1 the model's triangles are loaded and connections are checked\n"
        "      against them (lifts, link curves dropped onto the model, macros laid onto it);\n"
        "      context=1 installs a link context with both halves enabled.\n",
        out);
}

int emit_command(int argc, char** argv) {
    if (argc < 3) return fail("expected MODEL and PATHS.txt");
    {
        // Checked even when infeed_check is 0 and the geometry isn't used, so a mistyped model
        // name is reported in both cases. The inner block closes the stream before anything else
        // opens the file.
        std::ifstream model_file(argv[1], std::ios::binary);
        if (!model_file) return fail(std::string(argv[1]) + ": cannot open");
    }
    double link_distance = 5, safety = 1, clearance = 50, link_mode = 1, approach_kind = 0,
           retract_kind = 0, approach_length = 2, retract_length = 2, macros_always = 0,
           arc_step = 10, arc_incline = 10, approach_angle = 90, retract_angle = 90,
           link_to_start = 0, fatal = 0, max_dz = 0, tip_offset = 0, radius = 3,
           facet_link_step = 0, pending_tool = 0, infeed_check = 0, lift_mode = 0, check_start = 0,
           step_max = 1, step_min = 0.05, context = 0, context_kind = 0, context_radius_add = 0,
           context_lift = 0, context_rise = 0;
    int kind = model_kind_triangles;
    const option_row rows[] = {
        {"link_distance", &link_distance}, {"safety_distance", &safety},
        {"clearance_height", &clearance},  {"link_mode", &link_mode},
        {"approach_kind", &approach_kind}, {"retract_kind", &retract_kind},
        {"approach_length", &approach_length}, {"retract_length", &retract_length},
        {"macros_always", &macros_always}, {"arc_step", &arc_step},
        {"arc_incline", &arc_incline},     {"approach_angle", &approach_angle},
        {"retract_angle", &retract_angle}, {"link_to_start", &link_to_start},
        {"macro_fail_fatal", &fatal},      {"link_max_dz", &max_dz},
        {"tip_offset", &tip_offset},       {"radius", &radius},
        {"facet_link_step", &facet_link_step}, {"pending_tool", &pending_tool},
        {"infeed_check", &infeed_check},   {"lift_mode", &lift_mode},
        {"check_start_point", &check_start}, {"step_max", &step_max},
        {"step_min", &step_min},           {"context", &context},
        {"context_kind", &context_kind},   {"context_radius_add", &context_radius_add},
        {"context_lift", &context_lift},   {"context_rise", &context_rise},
    };
    // Settings are applied in order, so a repeated name keeps its last value. An option given last
    // without its value fails the i + 1 test and is reported as unexpected.
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--kind") == 0 && i + 1 < argc) {
            const std::string_view k = argv[++i];
            if (k != "3" && k != "4") return fail("--kind must be 3 or 4");
            kind = k == "3" ? model_kind_triangles : model_kind_facets;
            continue;
        }
        if (std::strcmp(argv[i], "--link") != 0 || i + 1 >= argc) return fail(std::string("unexpected \"") + argv[i] + "\"");
        const std::string_view setting = argv[++i];
        const std::size_t eq = setting.find('=');
        if (eq == std::string_view::npos) return fail("expected NAME=VALUE, got \"" + std::string(setting) + "\"");
        const std::string_view name = setting.substr(0, eq);
        double* target = nullptr;
        for (const option_row& r : rows)
            if (name == r.name) target = r.target;
        if (target == nullptr) return fail("unknown setting \"" + std::string(name) + "\"");
        if (!parse_number(setting.substr(eq + 1), target)) return fail("bad number in \"" + std::string(setting) + "\"");
    }
    // These values are narrowed to 16-bit fields below. The check keeps that cast in range and
    // exact: 1.5 and 40000 are refused. Lengths and angles are left out, since fractions are valid
    // there.
    auto small_int = [](double v) { return std::fabs(v) <= 32767 && v == std::trunc(v); };
    for (double v : {link_mode, approach_kind, retract_kind, macros_always, link_to_start, fatal,
                     pending_tool, infeed_check, lift_mode, check_start, context, context_kind})
        if (!small_int(v)) return fail("kinds, modes and flags must be whole numbers");

    std::vector<path_text> paths;
    std::string message;
    if (!read_paths(argv[2], &paths, &message)) return fail(message);

    link_params lp{};
    lp.macro.approach_kind = static_cast<std::int16_t>(approach_kind);
    lp.macro.retract_kind = static_cast<std::int16_t>(retract_kind);
    lp.macro.macros_always = static_cast<std::int16_t>(macros_always);
    // Angles are typed in degrees and stored in radians, so the default approach_angle of 90
    // becomes about 1.5708. The lengths pass through unchanged.
    lp.macro.arc_step = arc_step * deg;
    lp.macro.arc_incline = arc_incline * deg;
    lp.macro.approach_length = approach_length;
    lp.macro.retract_length = retract_length;
    // These two distances have no --link setting and are the same in each run.
    lp.macro.approach_distance = -1;
    lp.macro.retract_distance = -1;
    lp.macro.approach_angle = approach_angle * deg;
    lp.macro.retract_angle = retract_angle * deg;
    lp.link_distance = link_distance;
    lp.safety_distance = safety;
    lp.clearance_height = clearance;
    lp.link_mode = static_cast<std::int16_t>(link_mode);
    lp.link_to_start = static_cast<std::int16_t>(link_to_start);
    lp.macro_fail_fatal = static_cast<std::int16_t>(fatal);
    lp.link_max_dz = max_dz;
    lp.facet_link_step = facet_link_step;
    lp.infeed_check = static_cast<std::int16_t>(infeed_check);
    lp.lift_mode = static_cast<std::int16_t>(lift_mode);
    lp.check_start_point = static_cast<std::int16_t>(check_start);

    tool_shape tool{};
    tool.type = tool_type_ball;
    tool.radius = radius;
    // For the ball tool the corner radius follows the radius setting, so both change together.
    tool.corner = radius;
    tool.tip_offset = tip_offset;
    model m{};
    (void)model_init(&m, kind);
    m.tool = &tool;
    m.step_max = step_max;
    m.step_min = step_min;
    // Frees the model on each return after this point, including the failed loads below. tool is
    // declared before m, so it is still alive when the release runs.
    struct model_release {
        model* m;
        ~model_release() { model_free(m); }
    } release{&m};
    if (lp.infeed_check != 0) {
        if (model_load(&m, argv[1]) != 0 || m.tris == nullptr)
            return fail(std::string(argv[1]) + ": cannot load a triangle model");
        // The floor lies one unit plus the tool radius under the lowest point of the model: with
        // box_min.z at 0 and radius 3 it is -4. The huge z_top leaves the upper side practically
        // open.
        m.z_bottom = m.box_min.z - 1.0 - radius;
        m.z_top = 1e30;
        if (model_build_grid(&m) < 0) return fail("no memory for the model grid");
    }

    cycle_class cycle{};
    for (int channel : {0, 12, 36}) (void)cycle_channel_register(&cycle, channel, print_record, print_record, 1);
    nc_set_context(&cycle);
    msg_level_set(0, 9);
    sink_reset();
    (void)sink_callbacks_set(print_move, nullptr, nullptr);
    // Run once before the first path and not between paths, so whatever link state one path leaves
    // is there for the next and for the job end.
    link_run_start();
    (void)link_state_reset();
    // Set after the reset calls, so the value from the command line stands whatever they do to the
    // state.
    g_nc_state.pending_tool = static_cast<std::int32_t>(pending_tool);
    link_context ctx{};
    // Both halves get the same values; the command line can't set approach and retract apart.
    for (link_context_half* h : {&ctx.approach, &ctx.retract}) {
        h->enabled = 1;
        h->kind = static_cast<std::int16_t>(context_kind);
        h->radius_add = context_radius_add;
        h->lift = context_lift;
        h->rise_allowed = context_rise;
    }
    if (context != 0) link_context_set(&ctx, 0);
    // Takes the context out again on each way out, including the out-of-memory return. It is
    // declared after ctx, so it is destroyed first and the module isn't left with a pointer to a
    // dead local.
    struct context_release {
        ~context_release() { link_context_set(nullptr, 0); }
    } context_off;

    int status = exit_ok;
    // Stops at the first path with a negative result, after printing that result. Paths are
    // numbered from 1 in the output.
    for (std::size_t k = 0; k < paths.size() && status == exit_ok; ++k) {
        plist_owner path{plist_new(static_cast<std::int32_t>(paths[k].size()), 0)};
        if (path == nullptr) return fail("out of memory");
        for (const path_point& q : paths[k])
            (void)plist_append(path.get(), 0.0, &q.p, pt_kind(static_cast<pt_type>(q.type), 0), nullptr, 0);
        std::printf("# path %zu\n", k + 1);
        // The kind picks the emitter here and its matching end call below: emit_path_with_macros
        // goes with emit_job_end, link_path_moves with link_finish. Keep the pairs together when
        // changing either.
        const int r = kind == model_kind_triangles ? emit_path_with_macros(path.get(), &lp, &m)
                                                   : link_path_moves(path.get(), &lp, &m);
        std::printf("result %d\n", r);
        if (r < 0) status = exit_failed;
    }
    // The job end is skipped after a failed path, so output without a "# job end" line means a
    // path failed.
    if (status == exit_ok) {
        std::printf("# job end\n");
        const int r = kind == model_kind_triangles ? emit_job_end(&lp, &m) : link_finish(&lp, &m);
        std::printf("result %d\n", r);
        if (r < 0) status = exit_failed;
    }
    // The callbacks and the context are detached before the channels are freed, because cycle is a
    // local and would otherwise still be referenced after the return.
    sink_callbacks_clear();
    nc_set_context(nullptr);
    cycle_channels_free(&cycle);
    return status;
}

}  // namespace tarnwick::probe
