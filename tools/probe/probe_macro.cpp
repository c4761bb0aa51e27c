// The probe's linking commands: one approach or retract macro built from command-line settings
// (its points, tool axis, direction, arc record and file lines), and a walk through the point
// sink that shows which positions it drops and how it makes a connection through the
// clearance height.
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "cycle/base/owner.h"
#include "geom/plist.h"
#include "paths/macro.h"
#include "paths/sink.h"
#include "probe.h"

namespace tarnwick::probe {
namespace {

// Factor from degrees to radians: the command line takes degrees, while the macro parameters are
// filled with radians, so 90 becomes about 1.5708.
constexpr double deg = std::numbers::pi / 180.0;
using path_owner = plist_owner;

// Blanks are cut from both ends, then from_chars has to consume the whole rest, so "1.5x" fails
// although it starts with a number. The isfinite test is needed because from_chars also reads
// "inf" and "nan". *value may have been overwritten even when the result is false.
bool parse_number(std::string_view s, double* value) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    // from_chars takes no leading plus sign, so "+2.5" has to lose it first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value, std::chars_format::general);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(*value);
}

// Each round cuts one coordinate off the front of s. *p is written only after three good numbers,
// so a refused text leaves the caller's point as it was.
bool parse_point(std::string_view s, vec3* p) {
    double v[3];
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = s.find(',');
        // A comma must follow the first two coordinates and must not follow the third: "1,2" fails
        // at i = 1, where the comma is missing, and "1,2,3,4" fails at i = 2, where one is left
        // over.
        if ((i < 2) != (comma != std::string_view::npos)) return false;
        if (!parse_number(s.substr(0, comma), &v[i])) return false;
        if (comma != std::string_view::npos) s.remove_prefix(comma + 1);
    }
    *p = vec3{v[0], v[1], v[2]};
    return true;
}

// A path file: one point "x y z [type]" per line, '#' starts a comment; the type is the point
// type of the kind word (2 break, 3 deleted, 10 kept).
bool read_path_file(const char* file, path_owner* path, std::string* message) {
    std::ifstream in(file);
    if (!in) {
        *message = std::string(file) + ": cannot open";
        return false;
    }
    // The points are gathered here first because the list is created for a given number of them,
    // which is known only after the last line.
    std::vector<std::pair<vec3, int>> points;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        std::string_view s = text;
        // Without a '#', find gives npos and substr keeps the whole line. Blank and comment lines
        // produce no fields and are skipped, but they have been counted, so messages carry the
        // file's own line numbers.
        s = s.substr(0, s.find('#'));
        std::vector<std::string_view> fields;
        while (!s.empty()) {
            const std::size_t start = s.find_first_not_of(" \t\r");
            if (start == std::string_view::npos) break;
            s.remove_prefix(start);
            // The last field may have no separator behind it; find_first_of then gives npos, and
            // min brings that down to the rest of the line.
            const std::size_t end = std::min(s.find_first_of(" \t\r"), s.size());
            fields.push_back(s.substr(0, end));
            s.remove_prefix(end);
        }
        if (fields.empty()) continue;
        vec3 p{};
        double type = 0;
        if ((fields.size() != 3 && fields.size() != 4) || !parse_number(fields[0], &p.x) ||
            !parse_number(fields[1], &p.y) || !parse_number(fields[2], &p.z) ||
            (fields.size() == 4 && (!parse_number(fields[3], &type) || type < 0 || type > 255 ||
                                    type != std::trunc(type)))) {
            *message = std::string(file) + ":" + std::to_string(line) +
                       ": expected \"x y z [type]\", got \"" + text + "\"";
            return false;
        }
        // The cast loses nothing: the test above let through only whole numbers from 0 to 255, and
        // a line of three fields keeps type 0.
        points.emplace_back(p, static_cast<int>(type));
    }
    path->reset(plist_new(static_cast<std::int32_t>(points.size()), 0));
    // The capacity is compared with the full size_t count, so a list created for fewer points than
    // were read is refused before anything is appended.
    if (*path == nullptr || static_cast<std::size_t>((*path)->capacity) < points.size()) {
        *message = std::string(file) + ": too many points or out of memory";
        return false;
    }
    // When an append fails, the points added so far stay in *path and are released with their
    // owner; the caller must go by the result and not by whether a list exists.
    for (const auto& [p, type] : points) {
        if (plist_append(path->get(), 0, &p, pt_kind(static_cast<pt_type>(type), 0), nullptr, 0) < 0) {
            *message = std::string(file) + ": out of memory";
            return false;
        }
    }
    return true;
}

void print_point(const char* label, const vec3& p) {
    std::printf("%s %.9g %.9g %.9g\n", label, p.x, p.y, p.z);
}

void print_macro(const link_macro& m) {
    std::printf("macro type %d kind %d count %d capacity %d distance %.9g\n", m.type, m.kind,
                m.count, m.capacity, m.distance);
    for (int i = 0; i < m.count; ++i) {
        std::printf("point %d %.9g %.9g %.9g\n", i, m.points[i].x, m.points[i].y, m.points[i].z);
    }
    // The axes are an optional array parallel to the points: when present, it is read with the
    // same count and so must hold at least that many entries.
    if (m.point_axes != nullptr) {
        for (int i = 0; i < m.count; ++i) {
            std::printf("axis %d %.9g %.9g %.9g\n", i, m.point_axes[i].x, m.point_axes[i].y, m.point_axes[i].z);
        }
    }
    print_point("tool_axis", m.tool_axis);
    print_point("direction", m.direction);
    const macro_arc& a = m.arc;
    std::printf("arc mark %d side %d ramp_angle %.9g radius %.9g\n", a.mark, a.side, a.ramp_angle, a.radius);
    print_point("arc start", a.start);
    print_point("arc end", a.end);
    print_point("arc centre", a.centre);
    // The file lines are a linked list ended by a null pointer, so a macro without them prints
    // nothing here.
    for (const macro_line* l = m.lines; l != nullptr; l = l->next) std::printf("line %d %s\n", l->index, l->text);
}

// Returns the bad-input status so that a caller can report the error and leave in one return
// statement.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "tarnwick-probe macro: %s (try tarnwick-probe macro --help)\n", message.c_str());
    return exit_bad_input;
}

}  // namespace

void macro_probe_help(std::FILE* out) {
    std::fputs(
        "  macro --type 1|2 --kind K --from x,y,z --to x,y,z [settings]\n"
        "      Builds one approach (type 1) or retract (type 2) macro at the path end FROM, TO\n"
        "      being the neighbouring path point, and prints its points, tool axis, direction,\n"
        "      arc record and file lines. Angles are degrees. Settings:\n"
        "        --len L          approach or retract length (radius of the arc kinds)\n"
        "        --angle a        approach or retract angle; ramp angle of kinds 6, 8, 13, 28\n"
        "        --angle2 b       turn angle of kind 14\n"
        "        --step s         angle step of the arc kinds (default 10)\n"
        "        --incline i      end bound of the arc kinds (default 0)\n"
        "        --side n         the path's direction word (default 1)\n"
        "        --distance d     carried distance (default -1: none)\n"
        "        --height h       plunge height of kinds 6, 7, 8, 13, 28\n"
        "        --radius r       plunge radius of kind 6;  --pdir n  its turning sense\n"
        "        --value v        kind-16 value;  --plain  plain retracts of kinds 12, 16\n"
        "        --keep-z         ramps keep each path point's own height\n"
        "        --target x,y,z   target point (kinds 12, 16) or tool axis (kinds 20 to 27)\n"
        "        --file FILE      macro file of kind 100 (the kind defaults to 100)\n"
        "        --path FILE      path points \"x y z [type]\" per line ('#' comments);\n"
        "                         --index i  the index of FROM in it (default 0)\n",
        out);
}

// Options are collected into locals and p, the settings that macro_build has no argument for go in
// through setters, and then the macro is built and printed. Bad options or a bad path file give
// exit_bad_input, a refused macro exit_failed.
int macro_probe(int argc, char** argv) {
    macro_params p{};
    p.arc_step = 10 * deg;
    p.approach_distance = -1;
    p.retract_distance = -1;
    // Type 0 and kind -1 mean "not given". Neither value can be entered, since --type accepts only
    // 1 and 2 and --kind starts at 0.
    int type = 0, kind = -1, side = 1, index = 0, plain = 0, keep_z = 0;
    double length = 0, angle = 0, angle2 = 0, distance = -1, value = 0;
    vec3 from{}, to{}, target{};
    bool have_from = false, have_to = false, have_target = false;
    const char* file = nullptr;
    const char* path_file = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view opt = argv[i];
        // The switches without a value are handled before the next argument is fetched; further
        // down they would swallow the option that follows them.
        if (opt == "--plain") {
            plain = 1;
            continue;
        }
        if (opt == "--keep-z") {
            keep_z = 1;
            continue;
        }
        // The argument after an option is taken as it stands, so "--len -5" reads the number -5. A
        // last argument with nothing after it gets this message even when its name is unknown.
        if (i + 1 >= argc) return usage_error("missing value after " + std::string(opt));
        const char* arg = argv[++i];
        double v = 0;
        const auto number = [&](double* out) { return parse_number(arg, out); };
        bool ok = true;
        if (opt == "--type") {
            ok = number(&v) && (v == 1 || v == 2);
            type = static_cast<int>(v);
        } else if (opt == "--kind") {
            ok = number(&v) && v >= 0 && v <= 200 && v == std::trunc(v);
            kind = static_cast<int>(v);
        } else if (opt == "--side" || opt == "--pdir" || opt == "--index") {
            // The limit keeps the number well inside the range of int. The conditional below
            // selects the variable itself, so one assignment serves the three options.
            ok = number(&v) && std::fabs(v) < 1e9 && v == std::trunc(v);
            (opt == "--side" ? side : opt == "--pdir" ? p.plunge_direction : index) = static_cast<int>(v);
        } else if (opt == "--from") {
            ok = have_from = parse_point(arg, &from);
        } else if (opt == "--to") {
            ok = have_to = parse_point(arg, &to);
        } else if (opt == "--target") {
            ok = have_target = parse_point(arg, &target);
        } else if (opt == "--file") {
            file = arg;
        } else if (opt == "--path") {
            path_file = arg;
        } else if (opt == "--len") {
            ok = number(&length);
        } else if (opt == "--angle") {
            ok = number(&angle);
        } else if (opt == "--angle2") {
            ok = number(&angle2);
        } else if (opt == "--step") {
            ok = number(&p.arc_step);
            // The step and the incline go straight into p and are converted on the spot, while
            // --angle and --angle2 stay in degrees until the loop is over.
            p.arc_step *= deg;
        } else if (opt == "--incline") {
            ok = number(&p.arc_incline);
            p.arc_incline *= deg;
        } else if (opt == "--distance") {
            ok = number(&distance);
        } else if (opt == "--height") {
            ok = number(&p.plunge_height);
        } else if (opt == "--radius") {
            ok = number(&p.plunge_radius);
        } else if (opt == "--value") {
            ok = number(&value);
        } else {
            return usage_error("unknown option " + std::string(opt));
        }
        if (!ok) return usage_error("bad value \"" + std::string(arg) + "\" for " + std::string(opt));
    }
    if (type == 0 || !have_from || !have_to) return usage_error("--type, --from and --to are required");
    // An explicit --kind wins, even together with --file; without it, a macro file selects the
    // file kind and otherwise kind 0 is built.
    if (kind < 0) kind = file != nullptr ? macro_kind_file : 0;
    // The approach and retract fields get the same values, so one set of options serves both macro
    // types.
    p.approach_kind = p.retract_kind = static_cast<std::int16_t>(kind);
    p.approach_length = p.retract_length = length;
    p.approach_angle = p.retract_angle = angle * deg;
    // The single --angle2 value fills the start angle of an approach and the end angle of a
    // retract.
    p.approach_start_angle = p.retract_end_angle = angle2 * deg;
    p.approach_distance = p.retract_distance = distance;

    path_owner path;
    if (path_file != nullptr) {
        std::string message;
        if (!read_path_file(path_file, &path, &message)) {
            std::fprintf(stderr, "tarnwick-probe macro: %s\n", message.c_str());
            return exit_bad_input;
        }
    }
    (void)macro_approach_file_set(file != nullptr ? file : "");
    (void)macro_retract_file_set(file != nullptr ? file : "");
    // These settings are not parameters of macro_build, so they have to be in place before the
    // call. They are set on each run, with 0 for an option that was not given, so no earlier value
    // remains in force.
    macro_kind16_value_set(value);
    macro_retract_plain_set(plain);
    macro_keep_path_z_set(keep_z);
    // p is passed by a non-const pointer and may come back changed. A null path or target tells
    // the builder that the option was absent, which differs from a target at the origin.
    link_macro_owner m(macro_build(type, &from, &to, &p, side, path.get(), index,
                                   have_target ? &target : nullptr));
    if (m == nullptr) {
        std::printf("macro refused\n");
        return exit_failed;
    }
    print_macro(*m);
    // kind still holds the requested number, so a difference shows that the builder replaced it in
    // p. The length is printed along with the two kinds because it is read from the same p after
    // the build.
    if (p.approach_kind != kind || p.retract_kind != kind) {
        std::printf("rewritten approach_kind %d retract_kind %d approach_length %.9g\n",
                    p.approach_kind, p.retract_kind, p.approach_length);
    }
    return exit_ok;
}

namespace {

// Counts the calls that reach print_move; demo_move compares it before and after a send to find
// out whether the sink passed the position on.
int g_sent = 0;

// The callback installed in the sink. The flag gives the label: 0 is "rapid", positive "cut",
// negative "forced".
int print_move(const vec3* p, int flag) {
    ++g_sent;
    std::printf("    move %s (%.9g, %.9g, %.9g)\n", flag == 0 ? "rapid" : flag > 0 ? "cut" : "forced",
                p->x, p->y, p->z);
    return 0;
}

void demo_move(const vec3& p, int flag) {
    std::printf("sink_move (%.9g, %.9g, %.9g) flag %d\n", p.x, p.y, p.z, flag);
    const int before = g_sent;
    (void)sink_move(&p, flag);
    // An unchanged counter means that the callback was not called, which for this series is the
    // sink's treatment of a repeated position.
    if (g_sent == before) std::printf("    dropped: repeats the last position\n");
}

}  // namespace

void sink_demo_help(std::FILE* out) {
    std::fputs(
        "  sink-demo\n"
        "      Sends a fixed series of positions through the point sink and prints what reaches\n"
        "      the move callback: repeats within 0.00001 are dropped unless a flag is negative,\n"
        "      and a connection rises to the clearance height, crosses and descends.\n",
        out);
}

int sink_demo_command(int argc, char**) {
    if (argc != 1) {
        sink_demo_help(stderr);
        return exit_bad_input;
    }
    // Clears the sink's state first, so that the opening connection starts with no last position
    // and the output is the same on each run.
    sink_reset();
    (void)sink_callbacks_set(print_move, nullptr, nullptr);
    std::printf("sink_move_via_z to (2, 0, 0), clearance 10, gap 1 (nothing sent yet)\n");
    const vec3 first{2, 0, 0};
    (void)sink_move_via_z(&first, 10.0, 1.0, 0);
    // The first position differs from (2, 0, 0) by 0.000005, half the sink's limit, and the next
    // by 0.00001, right at it. The third repeats that position with flag -1, which exempts it from
    // the test.
    demo_move({2, 0, 0.000005}, 1);
    demo_move({2, 0, 0.00001}, 1);
    demo_move({2, 0, 0.00001}, -1);
    // Moves well clear of the limit in x, which also gives the following connection a known start
    // at (5, 0, 0).
    demo_move({5, 0, 0}, 1);
    std::printf("sink_move_via_z to (5, 6, -1), clearance 10, gap 2\n");
    const vec3 target{5, 6, -1};
    (void)sink_move_via_z(&target, 10.0, 2.0, 0);
    std::printf("sink_move_z 10\n");
    (void)sink_move_z(10.0);
    // Takes print_move out of the sink again, so that later sends do not end up in this demo's
    // output.
    sink_callbacks_clear();
    return exit_ok;
}

}  // namespace tarnwick::probe
