// The probe's directional contact commands: the lift of the cutter moved along a direction
// onto a model (dircontact), the refinement of a path onto a model along its tool axes
// (refine) and the 2D convex hull of a point file (hull). Lifts are those of the cutter's
// reference point (ball centre, flat bottom, torus ring plane).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "contact/model_contact.h"
#include "contact/refine_options.h"
#include "geom/convex_hull.h"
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

// --kind 3 (triangle list, the default) or 4 (facet records).
bool parse_kind(const char* s, probe_model* dm) {
    // Initialises the model anew, so it may run only while options are parsed, before the load.
    // The tool lies in dm beside the model, not inside it, so --kind and --tool can come in either
    // order.
    const std::string kind = s;
    if (kind != "3" && kind != "4") return false;
    (void)model_init(&dm->m, kind == "4" ? model_kind_facets : model_kind_triangles);
    return true;
}

// strtod also reads "inf" and "nan" and turns 1e999 into infinity; the finite test refuses all
// three, so they never enter the geometry. Leftover text such as "5mm" fails on the end pointer.
bool parse_num(const char* s, double* v) {
    char* end = nullptr;
    *v = std::strtod(s, &end);
    return end != s && *end == '\0' && std::isfinite(*v);
}

// The final %c detects leftover text: "1,2,3" converts three items and passes, "1,2,3x" converts
// four and fails.
bool parse_vec(const char* s, vec3* v) {
    char extra = 0;
    return std::sscanf(s, "%lf,%lf,%lf%c", &v->x, &v->y, &v->z, &extra) == 3 &&
           std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z);
}

// Leaves out the bucket grid, which the loader of the same name for the drop commands does build.
bool load(const char* path, probe_model* pm) { return load_probe_model(path, pm, false); }

// Reads "x y z [ax ay az]" lines; the parameter is the index.
bool read_path(const char* path, point_list** out) {
    // On success the caller owns *out. On failure *out is left as it was and no partly filled list
    // stays allocated.
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) {
        std::fprintf(stderr, "tarnwick-probe: cannot open %s\n", path);
        return false;
    }
    std::vector<vec3> pts, axes;
    bool with_axes = false, ok = true;
    char line[512];
    int lineno = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        ++lineno;
        char* hash = std::strchr(line, '#');
        if (hash != nullptr) *hash = '\0';
        double v[6] = {0};
        char extra = 0;
        // A blank or comment-only line converts nothing and is skipped. A seventh item after six
        // numbers makes n 7, and the line is refused like one with four or five numbers.
        const int n = std::sscanf(line, "%lf %lf %lf %lf %lf %lf %c", &v[0], &v[1], &v[2], &v[3],
                                  &v[4], &v[5], &extra);
        if (n <= 0) continue;
        bool finite = true;
        for (int k = 0; k < n && k < 6; ++k) finite = finite && std::isfinite(v[k]);
        // The first point decides whether the path carries axes, which is why the comparison is
        // left out while pts is empty. Later lines must agree, because the list is created with or
        // without axes for all its points.
        if ((n != 3 && n != 6) || !finite || (!pts.empty() && (n == 6) != with_axes)) {
            std::fprintf(stderr, "tarnwick-probe: %s:%d: bad path line\n", path, lineno);
            ok = false;
            break;
        }
        with_axes = n == 6;
        pts.push_back(vec3{v[0], v[1], v[2]});
        // A line of three numbers stores the zeros of v here. That keeps both vectors the same
        // length, and the zeros are not passed on while with_axes is false.
        axes.push_back(vec3{v[3], v[4], v[5]});
    }
    std::fclose(f);
    if (!ok) return false;
    if (pts.empty()) {
        std::fprintf(stderr, "tarnwick-probe: %s holds no points\n", path);
        return false;
    }
    point_list* p = plist_new(static_cast<std::int32_t>(pts.size()), with_axes ? 1 : 0);
    if (p == nullptr) return false;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (plist_append(p, static_cast<double>(i), &pts[i], 0, with_axes ? &axes[i] : nullptr, 0) < 0) {
            plist_free(p);
            return false;
        }
    }
    *out = p;
    return true;
}

// "name=value,name=value" into the record; false on an unknown name or a bad value.
bool parse_options(const char* text, refine_options* o) {
    // Ties an option name to the integer it sets inside o. A new integer option needs only a row
    // in this table; far_limit is handled apart because it may have a fraction.
    struct field {
        const char* name;
        std::int32_t* value;
    };
    const field fields[] = {{"far_mark", &o->far_mark},     {"fixed_axis", &o->fixed_axis},
                            {"axis_level", &o->axis_level}, {"skip_last", &o->skip_last},
                            {"single_pass", &o->single_pass}, {"across_breaks", &o->across_breaks},
                            {"fine_gap", &o->fine_gap},     {"split_long", &o->split_long},
                            {"mark_moved", &o->mark_moved}, {"drop_unmoved", &o->drop_unmoved}};
    std::string s = text;
    std::size_t at = 0;
    // The comparison includes the end of the text so that "single_pass=1," yields an empty last
    // item, which has no equals sign and is refused. An empty text fails the same way.
    while (at <= s.size()) {
        const std::size_t end = s.find(',', at);
        const std::string item = s.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos) return false;
        const std::string name = item.substr(0, eq);
        double v = 0.0;
        if (!parse_num(item.c_str() + eq + 1, &v)) return false;
        bool known = false;
        if (name == "far_limit") {
            o->far_limit = v;
            known = true;
        }
        for (const field& f : fields) {
            // Whole numbers below 1e9 in size fit the 32-bit field, so the cast loses nothing. A
            // value such as single_pass=0.5 leaves known false and is refused like an unknown
            // name.
            if (name == f.name && v == std::floor(v) && std::fabs(v) < 1e9) {
                *f.value = static_cast<std::int32_t>(v);
                known = true;
            }
        }
        if (!known) return false;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return true;
}

// Moves *i only when a value exists, so the caller's loop increment then lands on the next option.
// The caller has to fetch the option name before this call.
const char* value_after(int argc, char** argv, int* i) {
    if (*i + 1 >= argc) return nullptr;
    return argv[++*i];
}

}  // namespace

void dircontact_help(std::FILE* out) {
    std::fputs(
        "  dircontact MODEL --tool ball:D|flat:D|torus:D,r --at x,y,z --dir dx,dy,dz --reach x\n"
        "        [--kind 3|4]\n"
        "      moves the cutter along the direction (normalised) from reach before the point to\n"
        "      the point and prints \"lift cx cy cz\" of the highest contact (the distance the\n"
        "      reference point must move back against the direction), or \"0 NONE\".\n",
        out);
}

void refine_help(std::FILE* out) {
    std::fputs(
        "  refine MODEL PATHFILE --tool T [--reach x] [--step-min a] [--step-max b]\n"
        "        [--options name=value,...] [--kind 3|4]\n"
        "      lays the path (\"x y z [ax ay az]\" a line, parameter = index) onto the model\n"
        "      along its axes (up without axes) and prints \"result R\", then \"t x y z type\"\n"
        "      per point (type 2 break). Options: the refine_options fields, e.g.\n"
        "      far_mark=1,far_limit=10,single_pass=1; reach defaults to 1000.\n",
        out);
}

void hull_help(std::FILE* out) {
    std::fputs(
        "  hull POINTS\n"
        "      the convex hull of the \"x y\" points counter-clockwise from the lowest point:\n"
        "      one \"x y\" a line, then \"hull N\".\n",
        out);
}

int dircontact_command(int argc, char** argv) {
    if (argc < 2) {
        dircontact_help(stderr);
        return exit_bad_input;
    }
    probe_model dm;
    vec3 at{}, dir{};
    double reach = 0.0;
    bool have_tool = false, have_at = false, have_dir = false, have_reach = false;
    for (int i = 2; i < argc; ++i) {
        const std::string opt = argv[i];
        const char* v = value_after(argc, argv, &i);
        bool ok = v != nullptr;
        // The double assignment also notes that the option was given, which the check for required
        // options after the loop relies on.
        if (ok && opt == "--tool") ok = have_tool = parse_tool(v, &dm.tool);
        else if (ok && opt == "--at") ok = have_at = parse_vec(v, &at);
        else if (ok && opt == "--dir") ok = have_dir = parse_vec(v, &dir);
        else if (ok && opt == "--reach") ok = have_reach = parse_num(v, &reach) && reach > 0.0;
        else if (ok && opt == "--kind") ok = parse_kind(v, &dm);
        else ok = false;
        if (!ok) {
            std::fprintf(stderr, "tarnwick-probe: bad or unknown option %s\n", opt.c_str());
            return exit_bad_input;
        }
    }
    // The direction is scaled to length 1 so that reach and lift are true distances: 0,0,2 becomes
    // 0,0,1. The length is tested before the division, which a zero vector would break.
    const double l = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (!have_tool || !have_at || !have_dir || !have_reach || !(l > 1e-12)) {
        std::fprintf(stderr, "tarnwick-probe: --tool, --at, --dir (non-zero) and --reach are required\n");
        return exit_bad_input;
    }
    dir = {dir.x / l, dir.y / l, dir.z / l};
    if (!load(argv[1], &dm)) return exit_failed;
    double lift = 0.0;
    vec3 contact{};
    // Finding no contact is an answer and not a failure, so it ends in exit_ok.
    if (model_contact_max(&dm.m, nullptr, 0, &at, &dir, reach, &lift, &contact) <= 0) {
        std::printf("0 NONE\n");
        return exit_ok;
    }
    // Seventeen significant digits are enough to read a double back unchanged.
    std::printf("%.17g %.17g %.17g %.17g\n", lift, contact.x, contact.y, contact.z);
    return exit_ok;
}

int refine_command(int argc, char** argv) {
    if (argc < 3) {
        refine_help(stderr);
        return exit_bad_input;
    }
    probe_model dm;
    refine_options o{};
    refine_options_init(&o);
    // The step defaults are taken from the newly constructed model and kept in locals until it is
    // loaded.
    double reach = 1000.0, step_min = dm.m.step_min, step_max = dm.m.step_max;
    bool have_tool = false;
    for (int i = 3; i < argc; ++i) {
        const std::string opt = argv[i];
        const char* v = value_after(argc, argv, &i);
        bool ok = v != nullptr;
        if (ok && opt == "--tool") ok = have_tool = parse_tool(v, &dm.tool);
        else if (ok && opt == "--reach") ok = parse_num(v, &reach) && reach > 0.0;
        else if (ok && opt == "--step-min") ok = parse_num(v, &step_min) && step_min > 0.0;
        else if (ok && opt == "--step-max") ok = parse_num(v, &step_max) && step_max > 0.0;
        else if (ok && opt == "--options") ok = parse_options(v, &o);
        else if (ok && opt == "--kind") ok = parse_kind(v, &dm);
        else ok = false;
        if (!ok) {
            std::fprintf(stderr, "tarnwick-probe: bad or unknown option %s\n", opt.c_str());
            return exit_bad_input;
        }
    }
    if (!have_tool) {
        std::fprintf(stderr, "tarnwick-probe: --tool is required\n");
        return exit_bad_input;
    }
    point_list* raw = nullptr;
    // The path is read before the model, so a bad path file is reported without loading the model.
    if (!read_path(argv[2], &raw)) return exit_bad_input;
    plist_owner path{raw};
    if (!load(argv[1], &dm)) return exit_failed;
    // Stored only now because a --kind option initialises dm.m again, and steps written there
    // during parsing would not be sure to survive it.
    dm.m.step_min = step_min;
    dm.m.step_max = step_max;
    // The path is both input and output. The loop below therefore takes the count from the list
    // after the call, not from the number of lines read, and it prints the points even when the
    // result is negative.
    const int r = model_path_refine_opt(&dm.m, path.get(), reach, nullptr, 0, &o);
    std::printf("result %d\n", r);
    for (int i = 0; i < path->count; ++i) {
        const vec3& p = path->points[i];
        std::printf("%.17g %.17g %.17g %.17g %d\n", path->params[i], p.x, p.y, p.z,
                    static_cast<int>(plist_type(path.get(), i)));
    }
    return r < 0 ? exit_failed : exit_ok;
}

int hull_command(int argc, char** argv) {
    if (argc != 2) {
        hull_help(stderr);
        return exit_bad_input;
    }
    std::FILE* f = std::fopen(argv[1], "r");
    if (f == nullptr) {
        std::fprintf(stderr, "tarnwick-probe: cannot open %s\n", argv[1]);
        return exit_bad_input;
    }
    std::vector<pt2> pts;
    char line[512];
    int lineno = 0;
    bool ok = true;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        ++lineno;
        char* hash = std::strchr(line, '#');
        if (hash != nullptr) *hash = '\0';
        double x = 0, y = 0;
        char extra = 0;
        // Two numbers alone give n = 2. In "1 2 3" the last item converts as a character, n
        // becomes 3 and the line is refused.
        const int n = std::sscanf(line, "%lf %lf %c", &x, &y, &extra);
        if (n <= 0) continue;
        if (n != 2 || !std::isfinite(x) || !std::isfinite(y)) {
            std::fprintf(stderr, "tarnwick-probe: %s:%d: bad point line\n", argv[1], lineno);
            ok = false;
            break;
        }
        pts.push_back(pt2{x, y});
    }
    std::fclose(f);
    if (!ok) return exit_bad_input;
    // One element more than the input, so there is storage even when the file holds no points.
    // Only the first n elements are hull points.
    std::vector<pt2> out(pts.size() + 1);
    const std::int32_t n = convex_hull_2d(pts.data(), static_cast<std::int32_t>(pts.size()), out.data());
    for (std::int32_t i = 0; i < n; ++i) std::printf("%.17g %.17g\n", out[i].x, out[i].y);
    std::printf("hull %d\n", static_cast<int>(n));
    return exit_ok;
}

}  // namespace tarnwick::probe
