// The probe's drop-cutter commands: dropping a cutter onto a surface model at points (drop),
// tracing a straight guide line with engine b (trace) and sampling the model on a raster
// (raster), and filling drop-height grids (dropnet). STL files are taken with their own
// triangles, other model files as the cycles load them; with --kind 4, drop and trace load it as
// facet records and use engine a. Heights printed by drop are those of the cutter's tip (its
// lowest point on the axis), whatever the engine's reference point.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "contact/contact_a.h"
#include "contact/contact_b.h"
#include "contact/curve_contact_path.h"
#include "contact/dropnet.h"
#include "contact/raster.h"
#include "curves/pcurve.h"
#include "geom/contact_globals.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "models/model_load.h"
#include "models/model_tris.h"
#include "models/stl.h"
#include "probe.h"

namespace tarnwick::probe {
namespace {

// Gives the height of the engine's reference point above the cutter's tip: 5 for ball:10, whose
// reference is the centre, 2 for torus:10,2 and 0 for a flat cutter. drop subtracts it from its
// result, and dropnet passes it to the grid computation.
double tip_offset(const tool_shape& t) {
    if (t.type == tool_type_ball) return t.radius;
    if (t.type == tool_type_torus) return t.corner;
    return 0.0;
}

// Decides between the engines throughout: a for facet records, b for triangles. It reads the model
// kind, so --kind must have been handled before.
bool facets(const probe_model& pm) { return pm.m.kind != model_kind_triangles; }

// Asks for the bucket grid as well, since drop_one looks up its candidates there.
bool load(const char* path, probe_model* pm) { return load_probe_model(path, pm, true); }

// Appends to *out, so --points can be combined with --at and --grid. Points read before a bad line
// stay in the vector, and the caller has to give up on false.
bool read_points(const char* path, std::vector<pt2>* out) {
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) {
        std::fprintf(stderr, "tarnwick-probe: cannot open %s\n", path);
        return false;
    }
    char line[512];
    bool ok = true;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        char* hash = std::strchr(line, '#');
        if (hash != nullptr) *hash = '\0';
        double x = 0, y = 0;
        char extra = 0;
        const int n = std::sscanf(line, "%lf %lf %c", &x, &y, &extra);
        if (n <= 0) continue;
        if (n != 2 || !std::isfinite(x) || !std::isfinite(y)) {
            std::fprintf(stderr, "tarnwick-probe: bad point line in %s: %s", path, line);
            ok = false;
            break;
        }
        out->push_back(pt2{x, y});
    }
    std::fclose(f);
    return ok;
}

// Refuses leftover text and also "inf" and "nan", which strtod accepts. *v is overwritten even on
// failure.
bool parse_num(const char* s, double* v) {
    char* end = nullptr;
    *v = std::strtod(s, &end);
    return end != s && *end == '\0' && std::isfinite(*v);
}

// Hands the loaded model and the taper setting to the engine that fits its kind. The contact_point
// calls in drop_one take no model argument, so this has to run after the load and before the first
// drop or trace. The taper switch is written for a plain cutter too, so it does not depend on an
// earlier setting.
void install(probe_model& pm) {
    if (facets(pm)) {
        contact_set_model_a(pm.m.facets, pm.m.facet_count, pm.m.item_min, pm.m.item_max,
                            nullptr, -1e30, 1e30, 0);
        // The cutter's data are passed on only for a tapered tool, and before the switch is turned
        // on.
        if (pm.tool.tapered != 0) contact_globals_set(&pm.tool);
        contact_a_taper_set(pm.tool.tapered != 0 ? 1 : 0);
        return;
    }
    contact_set_model_b(pm.m.tris, pm.m.item_min, pm.m.item_max, nullptr, -1e30, 1e30, 0);
    if (pm.tool.tapered != 0) {
        contact_globals_set(&pm.tool);
        contact_b_taper_set(1);
    } else {
        contact_b_taper_set(0);
    }
}

void drop_one(probe_model& pm, double x, double y) {
    // Only the items in the cell under (x, y) are offered to the engine. A position without a
    // cell, or with an empty one, skips the call and leaves r at 0, which prints as NONE. The
    // search height starts at z_bottom, below the model.
    const bucket_cell* cell = bucket_grid_cell(pm.m.grid, x, y);
    vec3 pos{x, y, pm.m.z_bottom};
    vec3 contact{};
    std::int32_t flag = 0;
    int r = 0;
    if (cell != nullptr && cell->items != nullptr)
        r = (facets(pm) ? contact_point_a : contact_point_b)(
            &pos, pm.tool.radius + pm.m.box_max.z, &pm.tool, cell->items, cell->count, &contact,
            &flag);
    if (r <= 0) {
        std::printf("%.17g %.17g nan NONE\n", x, y);
        return;
    }
    // The engine leaves the reference height in pos.z. A ball:10 resting on a plane at z 0 has its
    // centre at 5, and subtracting the offset of 5 prints the tip height 0.
    std::printf("%.17g %.17g %.17g %d %.17g %.17g %.17g\n", x, y, pos.z - tip_offset(pm.tool),
                static_cast<int>(flag), contact.x, contact.y, contact.z);
}

// Common options: MODEL --tool T [--taper a,tip]. Returns the index of the first other
// argument, or -1 after a message.
int common(int argc, char** argv, probe_model* pm, std::vector<const char*>* rest) {
    // The model is loaded only after the whole command line is parsed, because the kind selects
    // how it is read and the tool radius enters z_bottom. That holds wherever --kind and --tool
    // stand among the arguments.
    if (argc < 2) return -1;
    bool have_tool = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tool") == 0 && i + 1 < argc) {
            if (!parse_tool(argv[++i], &pm->tool)) {
                std::fprintf(stderr, "tarnwick-probe: bad tool %s\n", argv[i]);
                return -1;
            }
            have_tool = true;
        } else if (std::strcmp(argv[i], "--kind") == 0 && i + 1 < argc) {
            const std::string kind = argv[++i];
            if (kind != "3" && kind != "4") {
                std::fprintf(stderr, "tarnwick-probe: bad kind %s (3 or 4)\n", argv[i]);
                return -1;
            }
            (void)model_init(&pm->m, kind == "4" ? model_kind_facets : model_kind_triangles);
        } else if (std::strcmp(argv[i], "--taper") == 0 && i + 1 < argc) {
            double a = 0, tip = 0;
            // The ranges are tested in negated form so that "nan" is refused too: comparisons with
            // it are false, and the negation turns that into an error.
            if (std::sscanf(argv[++i], "%lf,%lf", &a, &tip) != 2 || !(a > 0.0 && a < 89.0) || !(tip > 0.0)) {
                std::fprintf(stderr, "tarnwick-probe: bad taper %s\n", argv[i]);
                return -1;
            }
            pm->tool.tapered = 1;
            pm->tool.taper_angle = a;
            pm->tool.tip_length = tip;
        } else {
            // Words not handled here keep their order, so an option and its values stay neighbours
            // for the command to parse. A trailing --tool without a value lands here as well, and
            // the command then refuses it.
            rest->push_back(argv[i]);
        }
    }
    if (!have_tool) {
        std::fprintf(stderr, "tarnwick-probe: --tool is required\n");
        return -1;
    }
    // Returns 0 once the model is loaded. The -2 keeps a failed load apart from bad arguments, and
    // the commands turn it into exit_failed instead of exit_bad_input.
    return load(argv[1], pm) ? 0 : -2;
}

}  // namespace

void drop_help(std::FILE* out) {
    std::fputs(
        "  drop MODEL --tool ball:D|flat:D|torus:D,r [--taper a,tip] [--kind 3|4]\n"
        "       --at x y | --grid x0 y0 x1 y1 n | --points FILE\n"
        "      drops the cutter (diameter D, corner radius r) at each position with engine b\n"
        "      (kind 3, triangles; the default) or engine a (kind 4, facet records)\n"
        "      and prints \"x y z kind cx cy cz\": z the tip height (%.17g), kind the contact\n"
        "      flag, c the contact point; \"x y nan NONE\" where no triangle lies under it.\n"
        "      FILE holds one \"x y\" a line, '#' starts a comment.\n",
        out);
}

void trace_help(std::FILE* out) {
    std::fputs(
        "  trace MODEL --tool T [--taper a,tip] [--kind 3|4] --line x0 y0 x1 y1\n"
        "        [--step-min a --step-max b] [--floor]\n"
        "      traces the guide line with engine b (kind 3) or a (kind 4) and prints one station\n"
        "      a line:\n"
        "      \"t x y z cx cy cz touched state valid\" (z the reference height).\n",
        out);
}

void raster_help(std::FILE* out) {
    std::fputs(
        "  raster MODEL x0 y0 cell rows cols\n"
        "      the model's height at every raster node, one \"x y z\" a line (z_bottom - 1\n"
        "      where no triangle lies under the node).\n",
        out);
}

// Gathers the positions of all options first, in command line order, and drops the cutter only
// afterwards. A bad option late on the line therefore prints no heights at all.
int drop_command(int argc, char** argv) {
    probe_model pm;
    std::vector<const char*> rest;
    const int c = common(argc, argv, &pm, &rest);
    if (c == -1) return exit_bad_input;
    if (c == -2) return exit_failed;
    std::vector<pt2> pts;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string opt = rest[i];
        double v[5] = {0};
        // A missing or unreadable number makes the condition false, so the option ends in the
        // unknown-or-incomplete message.
        if (opt == "--at" && i + 2 < rest.size() && parse_num(rest[i + 1], &v[0]) &&
            parse_num(rest[i + 2], &v[1])) {
            pts.push_back(pt2{v[0], v[1]});
            i += 2;
        } else if (opt == "--grid" && i + 5 < rest.size() && parse_num(rest[i + 1], &v[0]) &&
                   parse_num(rest[i + 2], &v[1]) && parse_num(rest[i + 3], &v[2]) &&
                   parse_num(rest[i + 4], &v[3])) {
            const int n = std::atoi(rest[i + 5]);
            if (n < 1 || n > 100000) {
                std::fprintf(stderr, "tarnwick-probe: bad grid count\n");
                return exit_bad_input;
            }
            for (int r = 0; r < n; ++r) {
                for (int k = 0; k < n; ++k) {
                    // Spreads n nodes evenly with both ends included, x running fastest: --grid 0
                    // 0 10 20 3 gives fractions 0, 0.5 and 1, so the second point is (5, 0) and
                    // the fourth (0, 10). A count of 1 would divide by zero and is placed at the
                    // first corner instead.
                    const double fx = n == 1 ? 0.0 : static_cast<double>(k) / (n - 1);
                    const double fy = n == 1 ? 0.0 : static_cast<double>(r) / (n - 1);
                    pts.push_back(pt2{v[0] + fx * (v[2] - v[0]), v[1] + fy * (v[3] - v[1])});
                }
            }
            i += 5;
        } else if (opt == "--points" && i + 1 < rest.size()) {
            if (!read_points(rest[++i], &pts)) return exit_bad_input;
        } else {
            std::fprintf(stderr, "tarnwick-probe: unknown or incomplete option %s\n", opt.c_str());
            return exit_bad_input;
        }
    }
    install(pm);
    for (const pt2& p : pts) drop_one(pm, p.x, p.y);
    return exit_ok;
}

// Lends a straight guide curve to the model for the length of the trace. From its creation on,
// each path has to pass the restoring and freeing steps after the trace before it returns.
int trace_command(int argc, char** argv) {
    probe_model pm;
    std::vector<const char*> rest;
    const int c = common(argc, argv, &pm, &rest);
    if (c == -1) return exit_bad_input;
    if (c == -2) return exit_failed;
    double line[4] = {0};
    bool have_line = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string opt = rest[i];
        double v = 0.0;
        if (opt == "--line" && i + 4 < rest.size()) {
            for (int k = 0; k < 4; ++k) {
                if (!parse_num(rest[i + 1 + k], &line[k])) return exit_bad_input;
            }
            have_line = true;
            i += 4;
        } else if (opt == "--step-min" && i + 1 < rest.size() && parse_num(rest[i + 1], &v) && v > 0.0) {
            // Can go straight into the model, because common has already loaded it and nothing
            // initialises it again after this.
            pm.m.step_min = v;
            ++i;
        } else if (opt == "--step-max" && i + 1 < rest.size() && parse_num(rest[i + 1], &v) && v > 0.0) {
            pm.m.step_max = v;
            ++i;
        } else if (opt == "--floor") {
            pm.m.floor_contact = 1;
        } else {
            std::fprintf(stderr, "tarnwick-probe: unknown or incomplete option %s\n", opt.c_str());
            return exit_bad_input;
        }
    }
    if (!have_line) {
        std::fprintf(stderr, "tarnwick-probe: --line is required\n");
        return exit_bad_input;
    }
    const vec3 a{line[0], line[1], 0.0}, b{line[2], line[3], 0.0};
    profile_curve* guide = pcurve_from_points(&a, &b);
    if (guide == nullptr) return exit_failed;
    // The line carries no heights of its own.
    double* heights = guide->heights;
    // The array is only detached. Its pointer is kept in heights and put back before the curve is
    // freed, so that the curve is complete again by then.
    guide->heights = nullptr;
    pm.m.guide = guide;
    plist_owner path{plist_new(1000, 1)};
    install(pm);
    // A failed list allocation becomes -1 here instead of an immediate return, so the guide is
    // still restored and freed on that path.
    const int r = !path ? -1
                  : facets(pm) ? curve_contact_path_a(&pm.m, path.get())
                               : curve_contact_path_b(&pm.m, path.get());
    // Cleared before the curve is freed, so the model holds no dangling pointer when its
    // destructor runs at the end of the command.
    pm.m.guide = nullptr;
    guide->heights = heights;
    pcurve_free_list(guide);
    if (r < 0) {
        std::fprintf(stderr, "tarnwick-probe: trace failed (%d)\n", r);
        return exit_failed;
    }
    for (int i = 0; i < path->count; ++i) {
        const vec3& p = path->points[i];
        const vec3& q = path->vectors[i];
        // One kinds entry packs two columns: the low eight bits are printed as touched and the
        // bits above them as state. A value of 513, which is 2 * 256 + 1, prints as 1 2.
        std::printf("%.17g %.17g %.17g %.17g %.17g %.17g %.17g %d %d %d\n", path->params[i], p.x,
                    p.y, p.z, q.x, q.y, q.z, path->kinds[i] & 0xff, path->kinds[i] >> 8,
                    static_cast<int>(path->marks[i]));
    }
    // Stations are printed for a result of 0 or more, but only 1 counts as success.
    return r == 1 ? exit_ok : exit_failed;
}

int raster_command(int argc, char** argv) {
    if (argc != 7) {
        raster_help(stderr);
        return exit_bad_input;
    }
    double x0 = 0, y0 = 0, cell = 0;
    if (!parse_num(argv[2], &x0) || !parse_num(argv[3], &y0) || !parse_num(argv[4], &cell) ||
        !(cell > 0.0)) {
        std::fprintf(stderr, "tarnwick-probe: bad raster origin or cell\n");
        return exit_bad_input;
    }
    // atoi gives 0 for text without a leading number, and the lower bound of 1 then refuses it.
    const int rows = std::atoi(argv[5]), cols = std::atoi(argv[6]);
    if (rows < 1 || cols < 1 || rows > 100000 || cols > 100000) {
        std::fprintf(stderr, "tarnwick-probe: bad raster size\n");
        return exit_bad_input;
    }
    probe_model pm;
    // The command line names no cutter, so a ball with the cell size as radius is set. It has to
    // precede the load, which takes the radius into z_bottom: with cell 2 and a model starting at
    // z 0 that is -3.
    pm.tool.type = tool_type_ball;
    pm.tool.radius = pm.tool.corner = cell;
    if (!load(argv[1], &pm)) return exit_failed;
    const vec3 lo{x0, y0, 0.0};
    // Nodes lie on both edges, so the span is one cell less than the count: 5 columns of cell 2
    // starting at 0 end at 8, not 10.
    const vec3 hi{x0 + (cols - 1) * cell, y0 + (rows - 1) * cell, 0.0};
    height_grid* g = hgrid_new(cell, lo, hi);
    // The grid works out its own node counts from the corners and the cell, and rounding could
    // make them differ from the request. The printing loops index by rows and cols, so a mismatch
    // has to stop here.
    if (g == nullptr || g->rows != rows || g->columns != cols) {
        hgrid_free(g);
        std::fprintf(stderr, "tarnwick-probe: cannot make the raster\n");
        return exit_failed;
    }
    const int r = raster_lines_project(g, &pm.m);
    if (r < 0) {
        hgrid_free(g);
        return exit_failed;
    }
    for (int i = 0; i < rows; ++i) {
        for (int k = 0; k < cols; ++k)
            std::printf("%.17g %.17g %.17g\n", x0 + k * cell, y0 + i * cell, g->heights[i][k]);
    }
    hgrid_free(g);
    return exit_ok;
}

void dropnet_help(std::FILE* out) {
    std::fputs(
        "  dropnet MODEL --tool T --grid x0 y0 rows cols dy dx [--float] [--save F] [--dump F]\n"
        "      fills a drop-height grid (node (i, j) at x0 + j dx, y0 + i dy) for the cutter,\n"
        "      with doubles or (--float) floats; --save writes the binary grid file, --dump the\n"
        "      text \"x y z state flag\" a node (z the tip height). Prints \"result R\", \"set N\"\n"
        "      (nodes with a height) and \"steep N\".\n",
        out);
}

namespace {

// Serves both the double and the float grid, which have the same members but separate file
// functions. The counts are printed whatever the result, and both files are attempted even after a
// failed computation.
template <class Net>
int dropnet_report(Net* net, int result, const char* save, const char* dump) {
    int set = 0, steep = 0;
    for (int i = 0; i < net->rows; ++i)
        for (int j = 0; j < net->columns; ++j) {
            set += net->state[i][j] != 0 ? 1 : 0;
            steep += net->flag[i][j] != 0 ? 1 : 0;
        }
    std::printf("result %d\nset %d\nsteep %d\n", result, set, steep);
    // Starts at success, and std::min keeps the worse outcome, so a failed save is not hidden by a
    // dump that works.
    int io = 1;
    // The branch not chosen is dropped at compile time, so each grid type needs only its own save
    // and dump functions.
    if constexpr (std::is_same_v<Net, DropNet>) {
        if (save != nullptr) io = std::min(io, dropnet_save(net, save));
        if (dump != nullptr) io = std::min(io, dropnet_dump(net, dump));
    } else {
        if (save != nullptr) io = std::min(io, fdropnet_save(net, save));
        if (dump != nullptr) io = std::min(io, fdropnet_dump(net, dump));
    }
    if (io < 0) std::fprintf(stderr, "tarnwick-probe: cannot write the grid files\n");
    // The grid computation signals success with 0, while the file functions need a positive value.
    return result == 0 && io > 0 ? exit_ok : exit_failed;
}

}  // namespace

int dropnet_command(int argc, char** argv) {
    probe_model pm;
    std::vector<const char*> rest;
    const int c = common(argc, argv, &pm, &rest);
    if (c == -1) return exit_bad_input;
    if (c == -2) return exit_failed;
    double g[4] = {0};
    long dims[2] = {0, 0};
    bool have_grid = false, floats = false;
    const char* save = nullptr;
    const char* dump = nullptr;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string opt = rest[i];
        if (opt == "--grid" && i + 6 < rest.size()) {
            char* e1 = nullptr;
            char* e2 = nullptr;
            // An empty text gives 0 and a number too large for long is clamped to its limit, so
            // the range test from 1 to 100000 refuses both. Leftover text is caught by the end
            // pointers.
            dims[0] = std::strtol(rest[i + 3], &e1, 10);
            dims[1] = std::strtol(rest[i + 4], &e2, 10);
            if (!parse_num(rest[i + 1], &g[0]) || !parse_num(rest[i + 2], &g[1]) || *e1 != '\0' ||
                *e2 != '\0' || dims[0] < 1 || dims[1] < 1 || dims[0] > 100000 || dims[1] > 100000 ||
                !parse_num(rest[i + 5], &g[2]) || !parse_num(rest[i + 6], &g[3]) || !(g[2] > 0.0) ||
                !(g[3] > 0.0)) {
                std::fprintf(stderr, "tarnwick-probe: bad grid\n");
                return exit_bad_input;
            }
            // The order is origin, rows, columns, then row and column spacing. With 0 0 3 5 2 1
            // there are three rows 2 apart and five columns 1 apart, so the last node lies at x 4,
            // y 4.
            have_grid = true;
            i += 6;
        } else if (opt == "--float") {
            floats = true;
        } else if (opt == "--save" && i + 1 < rest.size()) {
            save = rest[++i];
        } else if (opt == "--dump" && i + 1 < rest.size()) {
            dump = rest[++i];
        } else {
            std::fprintf(stderr, "tarnwick-probe: unknown or incomplete option %s\n", opt.c_str());
            return exit_bad_input;
        }
    }
    if (!have_grid) {
        std::fprintf(stderr, "tarnwick-probe: --grid is required\n");
        return exit_bad_input;
    }
    // Both values are at most 100000 by now, so the narrowing loses nothing.
    const auto rows = static_cast<std::int32_t>(dims[0]);
    const auto cols = static_cast<std::int32_t>(dims[1]);
    const double corner = tip_offset(pm.tool);
    // The two grids are different types, so each gets its own owner and compute call, and they
    // meet again in the report template. The owner lives until that report has been returned.
    if (floats) {
        fdropnet_owner net{fdropnet_new(g[0], g[1], rows, cols, g[2], g[3])};
        if (!net) return exit_failed;
        const int r = fdropnet_compute(net.get(), &pm.m, nullptr, pm.tool.radius, corner);
        return dropnet_report(net.get(), r, save, dump);
    }
    dropnet_owner net{dropnet_new(g[0], g[1], rows, cols, g[2], g[3])};
    if (!net) return exit_failed;
    const int r = dropnet_compute(net.get(), &pm.m, nullptr, pm.tool.radius, corner);
    return dropnet_report(net.get(), r, save, dump);
}

}  // namespace tarnwick::probe
