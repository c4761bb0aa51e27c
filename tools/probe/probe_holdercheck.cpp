// The probe's holder check of a path (holder-check): a model, a path file and a holder
// outline; runs holder_collision_check or holder_collision_check_avoid in the given mode and
// prints the path's count and point types after the check, the result, the messages and point
// marks sent, the stored collision position and the extra lift.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "contact/holder_check.h"
#include "contact/holder_state.h"
#include "contact/raster.h"
#include "cycle/base/cycle.h"
#include "cycle/base/messages.h"
#include "cycle/base/nc_state.h"
#include "geom/grid.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "models/model_load.h"
#include "models/model_tris.h"
#include "models/stl.h"
#include "paths/holder_path_check.h"
#include "probe.h"

namespace tarnwick::probe {
namespace {

using hgrid_owner = owner<height_grid, hgrid_free>;

// Reads exactly count comma-separated finite numbers that fill the whole text. With count 2,
// "1,2.5" passes; "1" fails at the missing comma, and "1,2,3" fails because the text does not end
// after the second number. Numbers read before a failure are already in out, so callers use out
// only on true.
bool parse_numbers(const char* text, double* out, int count) {
    const char* s = text;
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        out[i] = std::strtod(s, &end);
        // When no number could be read, strtod leaves end at s, which catches empty fields such as
        // "1,,2". It also accepts "inf" and "nan" as text, so finiteness needs its own test.
        if (end == s || !std::isfinite(out[i])) return false;
        s = end;
        if (i + 1 < count) {
            if (*s != ',') return false;
            ++s;
        }
    }
    return *s == '\0';
}

// Returns the bad-input exit code so that a caller can report and leave in one return statement.
int fail(const char* what) {
    std::fprintf(stderr, "tarnwick-probe: %s\n", what);
    return exit_bad_input;
}

// "x y z [type]" lines; '#' starts a comment.
bool read_typed_path(const char* file, plist_owner* out) {
    // The points are gathered in vectors first, because the list is created with its size and that
    // is known only at the end of the file. A bad line leaves the loop through ok, so the file is
    // closed on that way out too.
    std::FILE* f = std::fopen(file, "r");
    if (f == nullptr) {
        std::fprintf(stderr, "tarnwick-probe: cannot open %s\n", file);
        return false;
    }
    std::vector<vec3> pts;
    std::vector<int> types;
    char line[512];
    int lineno = 0;
    bool ok = true;
    while (ok && std::fgets(line, sizeof line, f) != nullptr) {
        ++lineno;
        if (char* hash = std::strchr(line, '#')) *hash = '\0';
        double v[3] = {0, 0, 0};
        int type = 0;
        char extra = 0;
        // The trailing %c is a probe for leftover text: "1 2 3 7 x" converts five items and is
        // refused. A line of three numbers converts three and keeps type 0. A blank or
        // comment-only line gives a negative count and is skipped.
        const int n = std::sscanf(line, "%lf %lf %lf %d %c", &v[0], &v[1], &v[2], &type, &extra);
        if (n <= 0) continue;
        if ((n != 3 && n != 4) || !std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]) ||
            type < 0 || type > 255) {
            std::fprintf(stderr, "tarnwick-probe: %s:%d: bad path line\n", file, lineno);
            ok = false;
            break;
        }
        pts.push_back({v[0], v[1], v[2]});
        types.push_back(type);
    }
    std::fclose(f);
    if (!ok) return false;
    // Tested before the size is narrowed to 32 bits for plist_new.
    if (pts.empty() || pts.size() > static_cast<std::size_t>(plist_max_capacity)) {
        std::fprintf(stderr, "tarnwick-probe: %s holds no points or too many\n", file);
        return false;
    }
    out->reset(plist_new(static_cast<std::int32_t>(pts.size()), 0));
    if (!*out) return false;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        // The append returns the index of the new point, or a negative value on failure. The type
        // is set through that index in a second step, and its range of 0 to 255 was already
        // checked while reading.
        const int at = plist_append(out->get(), static_cast<double>(i), &pts[i], 0, nullptr, 0);
        if (at < 0) return false;
        plist_set_type(out->get(), at, static_cast<pt_type>(types[i]));
    }
    return true;
}

// Messages on channel 0 and point marks on channel 42 while it lives.
class sent_log {
public:
    // The callbacks receive no pointer to the log, so they reach it through the static current_;
    // it is set before they are registered. Because of that one pointer, only one log may live at
    // a time. Copying is deleted for the same reason, since the registered context is the address
    // of cycle_ inside this object.
    sent_log() {
        current_ = this;
        (void)cycle_channel_register(&cycle_, 0, on_message, on_message, 1);
        (void)cycle_channel_register(&cycle_, 42, on_point, on_point, 1);
        nc_set_context(&cycle_);
        msg_level_set(0, 9);
    }
    // Undoes the constructor: the message level goes back to its default and the context is
    // cleared before the channels of cycle_ are freed, so the global context does not keep
    // pointing at a member that is about to end.
    ~sent_log() {
        msg_level_set(0, msg_level_default);
        nc_set_context(nullptr);
        cycle_channels_free(&cycle_);
        current_ = nullptr;
    }
    sent_log(const sent_log&) = delete;
    sent_log& operator=(const sent_log&) = delete;
    std::vector<std::string> lines;

private:
    static int on_message(cycle_class*, output_record* r) {
        current_->lines.push_back(std::string("message ") + r->pair.text);
        return 1;
    }
    // Only the fact that a mark was sent is kept, in order with the messages, since both callbacks
    // append to the same lines.
    static int on_point(cycle_class*, output_record*) {
        current_->lines.emplace_back("point mark");
        return 1;
    }
    cycle_class cycle_{};
    inline static sent_log* current_ = nullptr;
};

}  // namespace

int holder_check_command(int argc, char** argv) {
    if (argc < 3) return fail("holder-check wants a model file and a path file (see holder-check --help)");
    // Stays -1 until --mode is given, which is how the check after the option loop tells a missing
    // mode from mode 0.
    int mode = -1;
    bool avoid = false, have_geom = false;
    double cell = 0.0, widening = 0.0;
    link_params lp{};
    tool_shape tool{};
    tool.type = tool_type_ball;
    tool.radius = tool.corner = 1.0;
    tool.shaft_diameter = 2.0;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--avoid") {
            avoid = true;
            continue;
        }
        // --avoid is the one option without a value and has already been handled, so a single test
        // here covers the argv[++i] of the branches below.
        if (i + 1 >= argc) return fail("an option lacks its value (see holder-check --help)");
        double v[9];
        if (a == "--mode") {
            // Fractions are refused rather than cut: 2.5 differs from its floor 2, so it is an
            // error and not mode 2.
            if (!parse_numbers(argv[++i], v, 1) || v[0] < 0 || v[0] > 4 || v[0] != std::floor(v[0]))
                return fail("--mode wants 0 to 4");
            mode = static_cast<int>(v[0]);
        } else if (a == "--geom") {
            if (!parse_numbers(argv[++i], v, 9)) return fail("--geom wants z1,z2,z3,z4,z5,d1,d2,d3,dmax");
            holder_geom& g = lp.geom;
            // The nine numbers are taken by position: the first five fill z1 to z5, the next three
            // d1 to d3 and the last dmax.
            g.z1 = v[0], g.z2 = v[1], g.z3 = v[2], g.z4 = v[3], g.z5 = v[4];
            g.d1 = v[5], g.d2 = v[6], g.d3 = v[7], g.dmax = v[8];
            have_geom = true;
        } else if (a == "--tool") {
            if (!parse_numbers(argv[++i], v, 5) || (v[0] != 1 && v[0] != 2 && v[0] != 3) || v[1] < 0)
                return fail("--tool wants type(1,2,3),radius,corner,tip_length,shaft_diameter");
            tool.type = static_cast<std::int16_t>(v[0]);
            tool.radius = v[1];
            // A ball's corner is its radius, so the third number must be present for the count of
            // five but has no effect for that type.
            tool.corner = tool.type == tool_type_ball ? v[1] : v[2];
            tool.tip_length = v[3];
            tool.shaft_diameter = v[4];
        } else if (a == "--grid") {
            if (!parse_numbers(argv[++i], &cell, 1) || !(cell > 0)) return fail("--grid wants a positive cell size");
        } else if (a == "--widen") {
            if (!parse_numbers(argv[++i], &widening, 1)) return fail("--widen wants a number");
        } else {
            return fail("unknown option (see holder-check --help)");
        }
    }
    if (mode < 0 || !have_geom) return fail("holder-check wants --mode and --geom");
    plist_owner path;
    // The path is read before the model is set up, so this return has nothing of the model to
    // free. The returns after model_init call model_free themselves, because m has no owner
    // object.
    if (!read_typed_path(argv[2], &path)) return exit_bad_input;

    model m{};
    (void)model_init(&m, model_kind_triangles);
    // The model borrows the local tool, which is declared earlier in this function and outlives
    // every use of m.
    m.tool = &tool;
    const char* file = argv[1];
    const int loaded = model_is_stl(file) != 0 ? model_take_tris(&m, stl_read(file)) : model_load(&m, file);
    if (loaded != 0 || m.tris == nullptr) {
        model_free(&m);
        std::fprintf(stderr, "tarnwick-probe: cannot load a triangle model from %s\n", file);
        return exit_bad_input;
    }
    // Set after loading because it depends on the model's box: a lowest z of -5 gives a bottom of
    // -6, one unit below the model.
    m.z_bottom = m.box_min.z - 1.0;
    m.z_top = 1e30;
    (void)model_build_grid(&m);
    // Declared outside the block below because lp.holder_grid only borrows the pointer, and the
    // grid has to live until the check has run. Without --grid the cell stays 0 and no grid is put
    // into lp.
    hgrid_owner grid;
    if (cell > 0) {
        grid.reset(hgrid_new(cell, m.box_min, m.box_max));
        if (!grid || raster_lines_project(grid.get(), &m) < 0) {
            model_free(&m);
            std::fprintf(stderr, "tarnwick-probe: the height grid cannot be built\n");
            return exit_failed;
        }
        lp.holder_grid = grid.get();
    }
    // Cleared before the run so that the collision position and lift printed later come from this
    // check and not from earlier state.
    holder_state_reset();
    int result = 0;
    std::vector<std::string> sent;
    {
        // The log lives only around the check. Its lines are copied to sent before it is
        // destroyed, so the printing below runs with the context and message level already put
        // back.
        sent_log log;
        result = avoid ? holder_collision_check_avoid(&m, &lp, path.get(), mode, widening)
                       : holder_collision_check(&m, &lp, path.get(), mode, widening);
        sent = log.lines;
    }
    // The count is read from the list after the check, so points the check adds or removes show up
    // here and in the types.
    std::printf("count %d\ntypes", path->count);
    for (int i = 0; i < path->count; ++i) std::printf(" %d", static_cast<int>(plist_type(path.get(), i)));
    std::printf("\nresult %d\n", result);
    for (const std::string& s : sent) std::printf("%s\n", s.c_str());
    vec3 ref{};
    // The position is printed only when holder_ref_get reports one; otherwise ref still holds its
    // zeros, which would look like a real collision at the origin.
    if (holder_ref_get(&ref) != 0) std::printf("collision %.6f %.6f %.6f\n", ref.x, ref.y, ref.z);
    else std::printf("collision none\n");
    std::printf("lift %.6f\n", holder_lift_get());
    holder_state_reset();
    model_free(&m);
    // The exit code says that the check ran. Its outcome is in the printed result line, whatever
    // the value.
    return exit_ok;
}

void holder_check_help(std::FILE* out) {
    std::fprintf(out,
                 "holder-check MODEL PATH.txt --mode 0|1|2|3|4 [--avoid] --geom z1,z2,z3,z4,z5,d1,d2,d3,dmax\n"
                 "             [--grid cell] [--tool type,radius,corner,tip_length,shaft] [--widen d]\n"
                 "  Checks the path (\"x y z [point type]\" lines) for holder collisions with\n"
                 "  the model (default tool: ball of radius 1 with shaft 2); --avoid runs the\n"
                 "  avoiding check, which tests the holder body on a height grid of the cell size.\n"
                 "  Prints 'count N', 'types ...', 'result R', the messages and point marks sent,\n"
                 "  'collision x y z' (or none) and 'lift L'.\n");
}

}  // namespace tarnwick::probe
