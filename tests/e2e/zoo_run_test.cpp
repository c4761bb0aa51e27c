// Whole jobs on the generated model zoo (testkit/model_zoo.h), run by the host program: every
// strategy of the rest cycle (pencil milling, fillets, parallel and flow paths, the three
// cross-valley strategies, the three Z-level hand-offs and the parameter-file job) with ball, flat
// and torus cutters, on every zoo model, at unit scales from metres to micrometres and in inches,
// on closed and open meshes. The table is a covering set, not the cross product: every strategy
// with each cutter type, every model, every scale. Each job must end cleanly, cut where the model
// holds rest material (or, where it holds none for the tool, say so by naming no zone), and keep
// every move (cutting, links, rapids, arcs; sampled a quarter radius apart) within the job's
// machining tolerance of the exact drop height of the whole vertical tool (testkit::verify_job).
// Some jobs also run at a thousand times their scale and must give the same moves, scaled.
//
// Each job gives the lengths that the module reads in the model's unit in that unit (the tool,
// the clearance plane and distance, the step-over, the machining tolerance and the other
// millimetre defaults of the keyword block), so that the job at another scale is the same job.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "testkit/host_runner.h"
#include "testkit/model_zoo.h"
#include "testkit/testkit.h"
#include "testkit/verify_kit.h"

namespace {

namespace tv = tarnwick::verify;

enum class zr_strategy { pencil, fillet, parallel, spline, refined, cross, flow, zmixed, zonly, zall, parameters };
enum class zr_cutter { ball, flat, torus };

const char* zr_strategy_name(zr_strategy s) {
    switch (s) {
        case zr_strategy::pencil: return "pencil";
        case zr_strategy::fillet: return "fillet";
        case zr_strategy::parallel: return "parallel";
        case zr_strategy::spline: return "spline";
        case zr_strategy::refined: return "refined";
        case zr_strategy::cross: return "cross";
        case zr_strategy::flow: return "flow";
        case zr_strategy::zmixed: return "zmixed";
        case zr_strategy::zonly: return "zonly";
        case zr_strategy::zall: return "zall";
        case zr_strategy::parameters: return "parameters";
    }
    return "?";
}

const char* zr_cutter_name(zr_cutter c) {
    return c == zr_cutter::ball ? "ball" : c == zr_cutter::flat ? "flat" : "torus";
}

// One job: the model, its unit scale and form, the strategy and the cutter. Keyword jobs run
// with *ZCONDITION 0 (every rest curve, not the steep ones alone, which none of these parts has).
// A job setting beyond the defaults: an allowance of a tenth of the cutter radius on every
// area, steep ones included (left on the part, so the tool path is checked with the cutter grown
// by it; ball cutters only); the same allowance on the cutter's areas alone, steep areas left
// without (checked with the cutter as it is); the tool tip as the output's reference point; or
// the settings a CAM engineer sets on a rest job: a machining boundary (zr_boundary) that
// covers part of the part and holds an island, or two such boundaries side by side, each with
// an island of its own; one path along the valley bottom in place of the parallel paths
// (*PARALLEL_MODE 1); a holder that stands a short way above the tip, with the holder check
// that avoids it (*HOLDCHECK 1); a fine step-over and a short output step (*HORIZUSTEL a tenth
// of the radius, *STEP_MAX half of it); climb milling one way (*CLIMB 1, *LAUF 1); a machining
// tolerance a hundredth of the model's (*PRECISION), which the tool path is checked against.
enum class zr_option {
    none, allowance, cutter_allowance, tip, boundary, two_boundaries, valley_line, holder, fine_step, climb,
    fine_tolerance
};

const char* zr_option_name(zr_option o) {
    switch (o) {
        case zr_option::none: return "";
        case zr_option::allowance: return "allowance";
        case zr_option::cutter_allowance: return "cutter_allowance";
        case zr_option::tip: return "tip";
        case zr_option::boundary: return "boundary";
        case zr_option::two_boundaries: return "two_boundaries";
        case zr_option::valley_line: return "valley_line";
        case zr_option::holder: return "holder";
        case zr_option::fine_step: return "fine_step";
        case zr_option::climb: return "climb";
        case zr_option::fine_tolerance: return "fine_tolerance";
    }
    return "?";
}

struct zr_job {
    const char* model;
    double scale;
    bool open;
    zr_strategy strategy;
    zr_cutter cutter;
    zr_option option = zr_option::none;
};

// Keyword lengths whose defaults are millimetres and which the module reads in the model's
// unit: the job gives them in its own unit, so that the same job at another scale is the same
// job scaled. (The approach and retract lengths, the jump distance and the step limits the
// module reads in its computation unit, which is the same for every scale: they keep their
// defaults.)
struct zr_length {
    const char* keyword;
    double millimetres;
};
constexpr zr_length zr_lengths[] = {
    {"*SICHDIST", 5},        {"*MACRO_THEIGHT", 5},       {"*MACRO_TRAD", 5},       {"*STEP_MAX", 10},
    {"*OBERFL", 10000},      {"*TIEF", -10000},           {"*VERTZUSTEL", 10000},   {"*STEP_DOWN", 1000},
    {"*PROF_STEP", 100},     {"*RIF_TOL", 0.05},          {"*FRLAENGE", 40},        {"*TOTAL_TOOL_LENGTH", 100},
    {"*CUTTING_LENGTH", 50}, {"*LENGTH1", 50},            {"*LENGTH2", 30},         {"*DIAMETER1", 30},
    {"*DIAMETER2", 15},      {"*WKZWECHSEL_Z", 100},      {"*SCAL_HEIGHT", 0.1},    {"*ZUST_MIN", 0.05},
    {"*BND_REDUCTION", 0.2}, {"*HOLDER_CLEARANCE", 0.5},  {"*HEAD_CLEARANCE", 2},   {"*AUFLMIN", 0.05},
    {"*PROFIL_MIN", -10000}, {"*PROFIL_MAX", 1000},
};

std::string zr_num(double v) {
    char t[40];
    std::snprintf(t, sizeof t, "%.15g", v);
    return t;
}

struct zr_outcome {
    e2e::host_result host;
    testkit::job_check check;
    tv::pof_path path;
    std::string read_message;
    bool read = false;
    std::size_t cuts = 0;   // feed and arc moves
    std::size_t zones = 0;  // zone messages (pencil path, rest area, rest zone)
    double bottom = 0.0;    // the part's lowest z
    double lowest = 0.0;    // the lowest z of any move, the part's bottom when there is none
    // What the job's option promises beyond the drop height (zr_check_promise): the samples
    // that break it, the worst of them (how far, in cutter radii) and where.
    std::size_t broken = 0;
    std::string broken_text;
};

// The cutter's corner radius for a tool radius R: a torus has a third of it.
double zr_corner_radius(zr_cutter c, double R) { return c == zr_cutter::ball ? R : c == zr_cutter::flat ? 0.0 : R / 3.0; }

// The job's model.
testkit::zoo_model zr_model(const zr_job& j) { return testkit::zoo_make(j.model, j.scale, {0, 0, 0}, j.open); }

// An axis-parallel rectangle in the xy plane.
struct zr_rect {
    double x0, y0, x1, y1;
};

// The machining boundaries of the boundary options, from the model's box, each an outer
// rectangle with a square island in it: for the boundary option one over the middle of the part,
// off centre so that it cuts across its features; for the two-boundary option two beside each
// other over most of the part, with a narrow gap between them.
struct zr_boundary {
    zr_rect outer, island;
};
std::vector<zr_boundary> zr_boundaries_of(const testkit::zoo_model& m, zr_option option) {
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (const testkit::stl_facet& f : m.facets) {
        for (const testkit::xyz& v : f.v) {
            for (int k = 0; k < 2; ++k) {
                lo[k] = std::min(lo[k], v[k]);
                hi[k] = std::max(hi[k], v[k]);
            }
        }
    }
    const double w = hi[0] - lo[0], h = hi[1] - lo[1];
    auto at = [&](double fx, double fy) { return std::array<double, 2>{lo[0] + fx * w, lo[1] + fy * h}; };
    auto rect = [&](double fx0, double fy0, double fx1, double fy1) {
        const auto a = at(fx0, fy0), b = at(fx1, fy1);
        return zr_rect{a[0], a[1], b[0], b[1]};
    };
    if (option == zr_option::two_boundaries)
        return {{rect(0.05, 0.1, 0.47, 0.9), rect(0.2, 0.4, 0.35, 0.55)},
                {rect(0.53, 0.1, 0.95, 0.9), rect(0.6, 0.45, 0.75, 0.6)}};
    return {{rect(0.15, 0.2, 0.7, 0.85), rect(0.45, 0.45, 0.6, 0.6)}};
}

// The BND block of a rectangle, counter-clockwise.
std::string zr_bnd_block(const zr_rect& r) {
    std::string t = "**BND 1\n";
    const double xs[] = {r.x0, r.x1, r.x1, r.x0, r.x0}, ys[] = {r.y0, r.y0, r.y1, r.y1, r.y0};
    for (int i = 0; i < 5; ++i) {
        char line[120];
        std::snprintf(line, sizeof line, "X%.9f Y%.9f Z0\n", xs[i], ys[i]);
        t += line;
    }
    return t + "**END\n";
}

// The BND text of the boundaries: each outer rectangle, then its island.
std::string zr_bnd_text(const std::vector<zr_boundary>& bs) {
    std::string t;
    for (const zr_boundary& b : bs) t += zr_bnd_block(b.outer) + zr_bnd_block(b.island);
    return t;
}

// The holder of the holder option in millimetres: it stands this far above the tip, 15 wide
// at its foot (*DIAMETER2) and 30 above (*DIAMETER1), so that it reaches into the pockets and
// down beside the bosses of the zoo.
constexpr double zr_holder_height = 12.0;

// Writes the job's model m and its keyword or parameter file ("run.CFG" or "run.pcf", which name
// "job.pof") into the current directory and returns the host's arguments.
std::string zr_write(const zr_job& j, const testkit::zoo_model& m) {
    testkit::write_file("part.stl", m.stl_bytes());
    double ztop = -1e300;
    for (const testkit::stl_facet& f : m.facets) {
        for (const testkit::xyz& v : f.v) ztop = std::max(ztop, v[2]);
    }
    const double s = j.scale, R = m.tool_radius;
    const double corner = zr_corner_radius(j.cutter, R);
    const double plane = ztop + 10.0 * s, step = R / 3.0;
    const bool inch = std::fabs(s - testkit::zoo_inch) < 1e-12;
    std::string args;
    if (j.strategy == zr_strategy::parameters) {
        std::string p = "polySource := \"part.stl\"\npofFilename := \"job.pof\"\n";
        p += std::string("toolType := ") +
             (j.cutter == zr_cutter::ball ? "ballMill" : j.cutter == zr_cutter::flat ? "endMill" : "radiusMill") + "\n";
        p += "toolDiameter := " + zr_num(2 * R) + "\n";
        if (j.cutter == zr_cutter::torus) p += "cornerRadius := " + zr_num(corner) + "\n";
        p += "referenceToolDiameter := " + zr_num(2 * m.reference_radius) + "\n";
        p += "clearancePlane := " + zr_num(plane) + "\nretractPlane := " + zr_num(plane) + "\n";
        p += "machiningTolerance := " + zr_num(m.tolerance) + "\ninfeedLength := " + zr_num(step) + "\n";
        p += "clearanceDistance := " + zr_num(5 * s) + "\njumpStepDistance := " + zr_num(10 * s) + "\n";
        p += "approachLength := " + zr_num(s) + "\nleavingLength := " + zr_num(s) + "\n";
        p += "maxOutputLine := " + zr_num(10 * s) + "\ncornerTolerance := " + zr_num(0.05 * s) + "\n";
        p += "surface := " + zr_num(ztop) + "\ndepth := " + zr_num(ztop + 1000 * s) + "\n";
        if (inch) p += "lengthOfUnit := inch\n";
        if (j.option == zr_option::allowance || j.option == zr_option::cutter_allowance)
            p += "allowance := " + zr_num(0.1 * R) + "\n";
        testkit::write_file("run.pcf", p);
        args = "kvRmat -Srun.pcf";
    } else {
        std::string k = "*APPROX part.stl\n*APT job.pof\n";
        const int method = j.strategy == zr_strategy::pencil     ? 0
                           : j.strategy == zr_strategy::spline   ? 4
                           : j.strategy == zr_strategy::refined  ? 5
                           : j.strategy == zr_strategy::cross    ? 6
                           : j.strategy == zr_strategy::parallel || j.strategy == zr_strategy::flow ? 2
                                                                 : 1;
        k += "*METHOD " + std::to_string(method) + "\n";
        if (j.strategy == zr_strategy::flow) k += "*RFLOW 1\n";
        if (j.strategy == zr_strategy::zmixed) k += "*ZOPT_MODE 1\n";
        if (j.strategy == zr_strategy::zonly) k += "*ZOPT_MODE 2\n";
        if (j.strategy == zr_strategy::zall) k += "*ZOPT_MODE 3\n";
        k += "*ZCONDITION 0\n";
        k += "*FRTYP " + std::to_string(j.cutter == zr_cutter::ball ? 1 : j.cutter == zr_cutter::flat ? 2 : 3) + "\n";
        k += "*FRRADIUS " + zr_num(R) + "\n";
        if (j.cutter == zr_cutter::torus) k += "*FRBOGEN " + zr_num(corner) + "\n";
        k += "*REF_FRTYP 1\n*REF_RADIUS " + zr_num(m.reference_radius) + "\n";
        k += "*SICHEBENE " + zr_num(plane) + "\n*HORIZUSTEL " + zr_num(step) + "\n*PRECISION " + zr_num(m.tolerance) +
             "\n";
        for (const zr_length& l : zr_lengths) k += std::string(l.keyword) + " " + zr_num(l.millimetres * s) + "\n";
        if (inch) k += "*INCH 1\n";
        if (j.option == zr_option::allowance || j.option == zr_option::cutter_allowance)
            k += "*AUFMASS " + zr_num(0.1 * R) + "\n";
        // Steep areas (the Z-level hand-off) take their own allowance.
        if (j.option == zr_option::allowance) k += "*ZAUFMASS " + zr_num(0.1 * R) + "\n";
        if (j.option == zr_option::tip) k += "*TOOL_TIP 1\n";
        if (j.option == zr_option::boundary || j.option == zr_option::two_boundaries) {
            testkit::write_file("part.bnd", zr_bnd_text(zr_boundaries_of(m, j.option)));
            k += "*BOUNDARY part.bnd\n";
        }
        if (j.option == zr_option::valley_line) k += "*PARALLEL_MODE 1\n";
        if (j.option == zr_option::holder)
            k += "*HOLDCHECK 1\n*TOTAL_TOOL_LENGTH " + zr_num(zr_holder_height * s) + "\n";
        if (j.option == zr_option::fine_step)
            k += "*HORIZUSTEL " + zr_num(0.1 * R) + "\n*STEP_MAX " + zr_num(0.5 * R) + "\n";
        if (j.option == zr_option::climb) k += "*CLIMB 1\n*LAUF 1\n";
        if (j.option == zr_option::fine_tolerance) k += "*PRECISION " + zr_num(0.01 * m.tolerance) + "\n";
        testkit::write_file("run.CFG", k);
        args = "kvRmat -Srun.CFG";
    }
    return args;
}

// How far (x, y) lies outside the rectangle, and how deep inside it (0 when outside).
double zr_rect_outside(const zr_rect& r, double x, double y) {
    return std::hypot(std::max({r.x0 - x, 0.0, x - r.x1}), std::max({r.y0 - y, 0.0, y - r.y1}));
}
double zr_rect_inside(const zr_rect& r, double x, double y) {
    return std::max(0.0, std::min({x - r.x0, r.x1 - x, y - r.y0, r.y1 - y}));
}

// Checks what the job's option promises on the written path, into o->broken and o->broken_text:
// - boundary: the cutter machines the rest material inside the boundary and outside its island.
//   The reference tool's positions on the rest curves lie inside; the cutter's contact lies
//   within the reference radius of them (it cuts between the reference tool's two contacts)
//   and a flat or torus centre up to R - r beyond its contact, so no cutting sample may lie
//   farther than that outside the outer rectangle or inside the island. With two boundaries a
//   sample keeps to one of them, each with its own island.
// - holder: the holder, a cylinder as wide as its foot standing zr_holder_height above the tip
//   (the module checks a larger one, grown by its clearance), stays off the part at every
//   sample of every move: its foot is not below the drop height of a flat cutter of that width,
//   less the machining tolerance.
void zr_check_promise(const zr_job& j, const testkit::zoo_model& m, zr_outcome* o) {
    const bool bounded = j.option == zr_option::boundary || j.option == zr_option::two_boundaries;
    if (!bounded && j.option != zr_option::holder) return;
    const double R = m.tool_radius;
    const tv::oracle_tool tool{R, zr_corner_radius(j.cutter, R)};
    double worst = 0.0;
    tv::vec3 where{};
    std::size_t line = 0;
    // A sample that breaks the promise by `by`.
    auto broken = [&](double by, const tv::vec3& p, std::size_t at_line) {
        ++o->broken;
        if (by > worst) {
            worst = by;
            where = p;
            line = at_line;
        }
    };
    if (bounded) {
        const std::vector<zr_boundary> bs = zr_boundaries_of(m, j.option);
        // A flat or torus cutter's centre stands up to R - r farther out than its contact.
        const double margin = m.reference_radius + (R - tool.corner) + m.tolerance;
        for (const tv::path_move& mv : o->path.moves) {
            if (mv.kind == tv::move_kind::rapid) continue;
            (void)tv::move_samples(mv, 0.25 * R, [&](const tv::vec3& p) {
                double out = 1e300;
                for (const zr_boundary& b : bs)
                    out = std::min(out, std::max(zr_rect_outside(b.outer, p[0], p[1]),
                                                 zr_rect_inside(b.island, p[0], p[1])));
                if (out > margin) broken(out, p, mv.line);
            });
        }
    } else {
        double offset = 0.0;
        std::vector<tv::triangle> tris;
        std::string message;
        if (!tv::pof_reference_offset(o->path.header, tool, &offset) ||
            !tv::stl_triangles_read("part.stl", &tris, &message)) {
            ++o->broken;
            o->broken_text = "holder not checked: " + message;
            return;
        }
        const tv::tool_drop_oracle oracle(tris, tool);
        const double s = j.scale, foot = zr_holder_height * s;
        const tv::oracle_tool holder{0.5 * 15.0 * s, 0.0};
        for (const tv::path_move& mv : o->path.moves) {
            (void)tv::move_samples(mv, 0.25 * R, [&](const tv::vec3& p) {
                const double deep = oracle.drop_at(p[0], p[1], holder).z - (p[2] - offset + foot);
                if (deep > m.tolerance) broken(deep, p, mv.line);
            });
        }
    }
    if (o->broken == 0) return;
    char t[200];
    std::snprintf(t, sizeof t, "%s broken at %zu samples, worst %.4g R at line %zu (%.9g %.9g %.9g)",
                  zr_option_name(j.option), o->broken, worst / R, line, where[0], where[1], where[2]);
    o->broken_text = t;
}

std::string zr_env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? v : fallback;
}

// Runs the job in a scratch directory of its own and checks its tool path; with a timeout the
// host is stopped after that many seconds, and with keep the job's files are copied there.
zr_outcome zr_run(const zr_job& j, int timeout = 0, const std::string& keep = "") {
    zr_outcome o;
    testkit::scratch_dir dir;
    const testkit::zoo_model m = zr_model(j);
    const double R = m.tool_radius, corner = zr_corner_radius(j.cutter, R);
    o.bottom = 1e300;
    for (const testkit::stl_facet& f : m.facets) {
        for (const testkit::xyz& v : f.v) o.bottom = std::min(o.bottom, v[2]);
    }
    o.lowest = o.bottom;
    o.host = e2e::run_host(zr_write(j, m), timeout);
    if (!keep.empty()) {
        std::filesystem::create_directories(keep);
        std::filesystem::copy(dir.path(), keep,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
    std::string text;
    if (!tv::file_bytes("job.pof", &text)) {
        o.read_message = "no job.pof";
        return o;
    }
    o.read = tv::pof_path_read(text, &o.path, &o.read_message);
    for (const char* tag : {"error(1230,", "error(1231,", "error(1232,", "error(1607,"}) {
        for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) ++o.zones;
    }
    for (const tv::path_move& mv : o.path.moves) {
        o.cuts += mv.kind != tv::move_kind::rapid ? 1 : 0;
        o.lowest = std::min(o.lowest, mv.end[2]);
    }
    const double grown = j.option == zr_option::allowance ? 0.1 * R : 0.0;
    // ZOO_VERIFY_STEP (a part of the radius) samples the moves finer than a quarter radius.
    const double step = std::atof(zr_env("ZOO_VERIFY_STEP", "0").c_str()) * R;
    o.check = testkit::verify_job("part.stl", "job.pof", {R + grown, corner + grown},
                                  j.strategy == zr_strategy::parameters ? m.tolerance : -1.0, step > 0.0 ? step : 0.0);
    zr_check_promise(j, m, &o);
    return o;
}

// How two tool paths of the same job at scales sa and sb differ, in millimetres: both are
// walked together, move by move, matching moves of the same kind whose ends lie within tol of
// each other after scaling to millimetres; a move of either path that repeats its own
// predecessor within tol (the output rounds coordinates, and the writer leaves out a move that
// comes out the same) is passed over. unmatched is the first move of path a (its line) where
// neither holds, or 0 when the walk reaches both ends.
struct zr_difference {
    std::size_t moves_a = 0, moves_b = 0;
    double largest = 0.0;  // of the matched moves
    std::size_t unmatched = 0;
};
zr_difference zr_compare(const tv::pof_path& a, double sa, const tv::pof_path& b, double sb, double tol) {
    zr_difference d;
    d.moves_a = a.moves.size();
    d.moves_b = b.moves.size();
    auto gap = [](const tv::path_move& p, double sp, const tv::path_move& q, double sq) {
        double e = 0.0;
        for (int k = 0; k < 3; ++k) e = std::max(e, std::fabs(p.end[k] / sp - q.end[k] / sq));
        return e;
    };
    std::size_t i = 0, j = 0;
    while (i < a.moves.size() || j < b.moves.size()) {
        if (i < a.moves.size() && j < b.moves.size() && a.moves[i].kind == b.moves[j].kind) {
            const double e = gap(a.moves[i], sa, b.moves[j], sb);
            if (e <= tol) {
                d.largest = std::max(d.largest, e);
                ++i;
                ++j;
                continue;
            }
        }
        if (i > 0 && i < a.moves.size() && gap(a.moves[i], sa, a.moves[i - 1], sa) <= tol) {
            ++i;
            continue;
        }
        if (j > 0 && j < b.moves.size() && gap(b.moves[j], sb, b.moves[j - 1], sb) <= tol) {
            ++j;
            continue;
        }
        d.unmatched = i < a.moves.size() ? a.moves[i].line : a.moves.empty() ? 1 : a.moves.back().line;
        break;
    }
    return d;
}

enum class zr_expect { cuts, nothing };

struct zr_case {
    const char* name;
    zr_job job;
    zr_expect expect = zr_expect::cuts;
    bool pair = false;  // also run at 1000 times the scale, with the same moves scaled
};

std::string zr_describe(const zr_job& j) {
    char t[200];
    std::snprintf(t, sizeof t, "%s at scale %g%s, %s with a %s cutter%s%s", j.model, j.scale,
                  j.open ? " (open)" : "", zr_strategy_name(j.strategy), zr_cutter_name(j.cutter),
                  j.option == zr_option::none ? "" : ", option ", zr_option_name(j.option));
    return t;
}

void zr_check(const zr_case& c) {
    const zr_job& j = c.job;
    const std::string what = zr_describe(j);
    const zr_outcome o = zr_run(j);
    ASSERT_EQ(o.host.status, 0) << what << "\n" << o.host.err;
    EXPECT_TRUE(e2e::signal_zero(o.host)) << what << "\n" << o.host.err;
    ASSERT_TRUE(o.read) << what << ": " << o.read_message;
    ASSERT_TRUE(o.check.ok) << what << ": " << o.check.message;
    if (c.expect == zr_expect::nothing) {
        // No zone to machine: the job names none and cuts nothing.
        EXPECT_EQ(o.zones, 0U) << what;
        EXPECT_EQ(o.cuts, 0U) << what;
    } else {
        // The Z-level hand-off machines its levels without zones.
        const bool zlevel = j.strategy == zr_strategy::zmixed || j.strategy == zr_strategy::zonly ||
                            j.strategy == zr_strategy::zall;
        if (!zlevel) {
            EXPECT_GT(o.zones, 0U) << what;
        }
        EXPECT_GT(o.cuts, 0U) << what;
        EXPECT_GT(o.check.report.kinds[static_cast<int>(tv::move_kind::feed)].samples, 0U) << what;
    }
    // The worst depth below the drop height, in tolerances, for the test report (--gtest_output).
    if (o.check.total.has_worst && o.check.tolerance > 0.0) {
        ::testing::Test::RecordProperty("worst_depth_in_tolerances", zr_num(o.check.total.worst / o.check.tolerance));
    }
    EXPECT_EQ(o.check.total.below, 0U) << what << ", tolerance " << o.check.tolerance << ":\n"
                                       << testkit::job_check_text(o.check);
    EXPECT_EQ(o.broken, 0U) << what << ": " << o.broken_text;
    // No move goes far below the part (through a hole or past its edge, where nothing stops a
    // drop but the floor of the job): a cutter diameter below its bottom at the most, whatever
    // the reference point.
    EXPECT_GE(o.lowest, o.bottom - 2.0 * testkit::zoo_make(j.model, j.scale).tool_radius) << what;
    if (!c.pair) return;
    zr_job big = j;
    big.scale = 1000.0 * j.scale;
    const zr_outcome q = zr_run(big);
    ASSERT_EQ(q.host.status, 0) << what << " x1000\n" << q.host.err;
    ASSERT_TRUE(q.read) << what << " x1000: " << q.read_message;
    // Equal to the output's resolution (six decimals) and a ten-thousandth of the tool radius,
    // both in millimetres.
    const double tol = std::max(2e-6 / j.scale, 1e-4 * testkit::zoo_make(j.model).tool_radius);
    const zr_difference d = zr_compare(o.path, j.scale, q.path, big.scale, tol);
    EXPECT_EQ(d.unmatched, 0U) << what << " x1000: the moves part at line " << d.unmatched << " (" << d.moves_a
                               << " and " << d.moves_b << " moves)";
    EXPECT_LE(d.largest, tol) << what;
}

constexpr double zr_m = testkit::zoo_metre, zr_mm = testkit::zoo_millimetre, zr_um = testkit::zoo_micrometre,
                 zr_in = testkit::zoo_inch;
using zr_s = zr_strategy;
using zr_c = zr_cutter;

std::string zr_case_name(const ::testing::TestParamInfo<zr_case>& info) { return info.param.name; }

// Failure messages name the case, not its bytes.
void PrintTo(const zr_case& c, std::ostream* os) { *os << c.name; }

// Pencil milling (*METHOD 0). The slot is narrower than both tools: there is nothing to mill.
class ZooPencilRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooPencilRun, CleanRunWithinTolerance) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooPencilRun,
    ::testing::Values(zr_case{"PocketFilletTorus", {"pocket_fillet", zr_mm, false, zr_s::pencil, zr_c::torus}, zr_expect::cuts, true},
                      zr_case{"PocketSharpTorusOpen", {"pocket_sharp", zr_mm, true, zr_s::pencil, zr_c::torus}},
                      zr_case{"BossLeanBallMetres", {"boss_lean", zr_m, false, zr_s::pencil, zr_c::ball}},
                      zr_case{"ScanFlat", {"scan_surface", zr_mm, true, zr_s::pencil, zr_c::flat}},
                      // Open meshes whose floor is their lowest z: the probes must not pass through it.
                      zr_case{"PocketSharpFlatOpen", {"pocket_sharp", zr_mm, true, zr_s::pencil, zr_c::flat}},
                      zr_case{"BossVerticalFlatOpenMicrometres", {"boss_vertical", zr_um, true, zr_s::pencil, zr_c::flat}},
                      zr_case{"RibsFlatOpenInch", {"ribs", zr_in, true, zr_s::pencil, zr_c::flat}},
                      zr_case{"TerrainBall", {"terrain_far", zr_mm, true, zr_s::pencil, zr_c::ball}},
                      zr_case{"SlotNarrowBallNothing", {"slot_narrow", zr_mm, false, zr_s::pencil, zr_c::ball}, zr_expect::nothing},
                      zr_case{"BossTwistFlatOpenInch", {"boss_twist", zr_in, true, zr_s::pencil, zr_c::flat}},
                      // A countersink's sharp point and the apex of a cone boss.
                      zr_case{"ConePocketTorusInch", {"cone_pocket", zr_in, false, zr_s::pencil, zr_c::torus}},
                      // Duplicated, turned-over and degenerate facets and faces inside the
                      // material, in a file whose keywords are in upper case (once taken for a
                      // binary file and read as triangles made of its text).
                      zr_case{"RibsDuplicatedBallUpperCase", {"ribs_duplicated", zr_mm, false, zr_s::pencil, zr_c::ball}},
                      // A machining boundary with an island over rest material: the island was
                      // held twice (its copy and the boundary read after the outer one), the
                      // triangulation failed and the curves were traced on into the island.
                      zr_case{"TerracesTurnedFlatMetresOpenBoundary",
                              {"terraces_turned", zr_m, true, zr_s::pencil, zr_c::flat, zr_option::boundary}}),
    zr_case_name);

// Fillet paths (*METHOD 1) and the parameter-file job, which runs them.
class ZooFilletRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooFilletRun, CleanRunWithinTolerance) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooFilletRun,
    ::testing::Values(zr_case{"BossLeanBallInch", {"boss_lean", zr_in, false, zr_s::fillet, zr_c::ball}},
                      zr_case{"OverhangCapTorusMicrometres", {"overhang_cap", zr_um, false, zr_s::fillet, zr_c::torus}},
                      zr_case{"RibsFlatOpen", {"ribs", zr_mm, true, zr_s::fillet, zr_c::flat}},
                      zr_case{"BossDraftBall", {"boss_draft", zr_mm, false, zr_s::fillet, zr_c::ball}},
                      zr_case{"SphereOnDiscBall", {"sphere_on_disc", zr_mm, true, zr_s::fillet, zr_c::ball}},
                      zr_case{"SlotNarrowFlatNothing", {"slot_narrow", zr_mm, false, zr_s::fillet, zr_c::flat}, zr_expect::nothing},
                      zr_case{"ParametersPocketSharpBall", {"pocket_sharp", zr_mm, false, zr_s::parameters, zr_c::ball}},
                      zr_case{"ParametersRingHoleFlatMetres", {"ring_hole", zr_m, false, zr_s::parameters, zr_c::flat}},
                      zr_case{"ParametersBossDraftTorus", {"boss_draft", zr_mm, false, zr_s::parameters, zr_c::torus}, zr_expect::cuts, true},
                      zr_case{"PinFlareBallMetres", {"pin_flare", zr_m, false, zr_s::fillet, zr_c::ball}},
                      // Walls thinner than the tool: upright, leaning and curved in plan.
                      zr_case{"WallThinFlat", {"wall_thin", zr_mm, false, zr_s::fillet, zr_c::flat}, zr_expect::cuts, true},
                      // A hole drilled at 30 degrees: its upper wall overhangs.
                      zr_case{"ParametersHoleSlantedBallMetres", {"hole_slanted", zr_m, false, zr_s::parameters, zr_c::ball}},
                      // A third of the facets turned over, without normals, in a binary file
                      // whose header begins with "solid".
                      zr_case{"BossLeanFlippedBallInch", {"boss_lean_flipped", zr_in, false, zr_s::fillet, zr_c::ball}},
                      // Two machining boundaries side by side, each with an island.
                      zr_case{"TerracesTurnedFlatTwoBoundaries",
                              {"terraces_turned", zr_mm, false, zr_s::fillet, zr_c::flat, zr_option::two_boundaries}}),
    zr_case_name);

// A file with two outer boundaries, each with its own island, is machined one boundary at a
// time, each as that boundary alone would be: the cutting moves of the job are those of the two
// jobs with one boundary each, wherever the file lists the islands. With *TRIM_BND the paths
// are trimmed to the boundary of the turn; they were once trimmed to every boundary from that
// one to the end of the file, so that the first turn also cut the second boundary's area, and
// into its island when the file listed the islands before the outer boundaries.
struct zr_cut_ends {
    int status = -1;
    std::vector<tv::vec3> ends;  // of the feed and arc moves, ascending
};
zr_cut_ends zr_cut_ends_of(const zr_job& j, const testkit::zoo_model& m, const std::string& bnd,
                           const std::string& extra) {
    zr_cut_ends c;
    testkit::scratch_dir dir;
    const std::string args = zr_write(j, m);
    testkit::write_file("part.bnd", bnd);
    testkit::write_file("run.CFG", testkit::read_file("run.CFG") + extra);
    c.status = e2e::run_host(args).status;
    std::string text, message;
    tv::pof_path path;
    if (!tv::file_bytes("job.pof", &text) || !tv::pof_path_read(text, &path, &message)) c.status = -1;
    for (const tv::path_move& mv : path.moves) {
        if (mv.kind != tv::move_kind::rapid) c.ends.push_back(mv.end);
    }
    std::sort(c.ends.begin(), c.ends.end());
    return c;
}

class ZooTwoBoundaries : public ::testing::TestWithParam<bool> {};
TEST_P(ZooTwoBoundaries, EachBoundaryIsCutAsAlone) {
    const zr_job j{"terraces_turned", zr_mm, false, zr_s::pencil, zr_c::flat, zr_option::two_boundaries};
    const testkit::zoo_model m = zr_model(j);
    const std::vector<zr_boundary> bs = zr_boundaries_of(m, j.option);
    ASSERT_EQ(bs.size(), 2U);
    const std::string extra = GetParam() ? "*TRIM_BND 1\n" : "";
    const zr_cut_ends first = zr_cut_ends_of(j, m, zr_bnd_text({bs[0]}), extra);
    const zr_cut_ends second = zr_cut_ends_of(j, m, zr_bnd_text({bs[1]}), extra);
    ASSERT_EQ(first.status, 0);
    ASSERT_EQ(second.status, 0);
    ASSERT_FALSE(first.ends.empty());
    ASSERT_FALSE(second.ends.empty());
    std::vector<tv::vec3> alone = first.ends;
    alone.insert(alone.end(), second.ends.begin(), second.ends.end());
    std::sort(alone.begin(), alone.end());
    const struct {
        const char* name;
        std::string bnd;
    } orders[] = {
        {"each island after its boundary", zr_bnd_text(bs)},
        {"the islands first", zr_bnd_block(bs[0].island) + zr_bnd_block(bs[1].island) + zr_bnd_block(bs[0].outer) +
                                   zr_bnd_block(bs[1].outer)},
    };
    for (const auto& o : orders) {
        SCOPED_TRACE(o.name);
        const zr_cut_ends both = zr_cut_ends_of(j, m, o.bnd, extra);
        ASSERT_EQ(both.status, 0);
        EXPECT_EQ(both.ends.size(), alone.size());
        EXPECT_TRUE(both.ends == alone);
    }
}
INSTANTIATE_TEST_SUITE_P(Jobs, ZooTwoBoundaries, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Trimmed" : "Plain"; });

// Parallel and flow paths (*METHOD 2, *RFLOW 1).
class ZooParallelRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooParallelRun, CleanRunWithinTolerance) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooParallelRun,
    ::testing::Values(zr_case{"ParallelSphereOnDiscBall", {"sphere_on_disc", zr_mm, true, zr_s::parallel, zr_c::ball}},
                      zr_case{"ParallelRingHoleBallMicrometres", {"ring_hole", zr_um, false, zr_s::parallel, zr_c::ball}},
                      zr_case{"ParallelPocketFilletFlat", {"pocket_fillet", zr_mm, false, zr_s::parallel, zr_c::flat}},
                      zr_case{"ParallelRibsFlatMetresOpen", {"ribs", zr_m, true, zr_s::parallel, zr_c::flat}},
                      zr_case{"ParallelBossLeanTorusInch", {"boss_lean", zr_in, false, zr_s::parallel, zr_c::torus}},
                      zr_case{"ParallelOverhangCapTorus", {"overhang_cap", zr_mm, false, zr_s::parallel, zr_c::torus}},
                      zr_case{"ParallelBossDraftTorus", {"boss_draft", zr_mm, false, zr_s::parallel, zr_c::torus}, zr_expect::cuts, true},
                      zr_case{"FlowRingHoleFlat", {"ring_hole", zr_mm, false, zr_s::flow, zr_c::flat}, zr_expect::cuts, true},
                      zr_case{"FlowScanTorusInch", {"scan_surface", zr_in, true, zr_s::flow, zr_c::torus}},
                      zr_case{"FlowScanBallMetres", {"scan_surface", zr_m, true, zr_s::flow, zr_c::ball}},
                      zr_case{"FlowTerrainBall", {"terrain_far", zr_mm, true, zr_s::flow, zr_c::ball}},
                      zr_case{"ParallelTerrainTorus", {"terrain_far", zr_mm, true, zr_s::parallel, zr_c::torus}},
                      zr_case{"ParallelTerrainFlatInch", {"terrain_far", zr_in, true, zr_s::parallel, zr_c::flat}},
                      zr_case{"ParallelTerracesTurnedBall", {"terraces_turned", zr_mm, false, zr_s::parallel, zr_c::ball}},
                      zr_case{"FlowConePocketTorusMetresOpen", {"cone_pocket", zr_m, true, zr_s::flow, zr_c::torus}},
                      // Straight moves over the saddle's noisy ridges: sampled a quarter radius
                      // apart, a move that cleared its samples sagged deeper between them.
                      zr_case{"FlowSaddleFarBallInch", {"saddle_far", zr_in, true, zr_s::flow, zr_c::ball}},
                      // T-junctions along half the facets, in DOS text with tabs.
                      zr_case{"ParallelPocketFilletCrackedTorusMetres", {"pocket_fillet_cracked", zr_m, false, zr_s::parallel, zr_c::torus}},
                      // One path along the valley bottom (*PARALLEL_MODE 1): its points lie far
                      // apart where the valley runs straight, and the moves between them cut
                      // across the terraces' bends and a pocket's corner.
                      zr_case{"ValleyLineTerracesTurnedBallMetresOpen",
                              {"terraces_turned", zr_m, true, zr_s::parallel, zr_c::ball, zr_option::valley_line}},
                      zr_case{"ValleyLinePocketSharpBallInch",
                              {"pocket_sharp", zr_in, false, zr_s::parallel, zr_c::ball, zr_option::valley_line}},
                      // The valley bottom of a flat or torus cutter at the foot of a wall: the
                      // contact along the zone's direction tilts the cutter, which clears the
                      // corner; upright, the cutter stood in the wall and the job wrote nothing.
                      zr_case{"ValleyLineBossVerticalFlat",
                              {"boss_vertical", zr_mm, false, zr_s::parallel, zr_c::flat, zr_option::valley_line},
                              zr_expect::cuts, true},
                      zr_case{"ValleyLineBossLeanTorusMetresOpen",
                              {"boss_lean", zr_m, true, zr_s::parallel, zr_c::torus, zr_option::valley_line}},
                      zr_case{"ValleyLineConePocketTorusInch",
                              {"cone_pocket", zr_in, false, zr_s::parallel, zr_c::torus, zr_option::valley_line}}),
    zr_case_name);

// Cross-valley paths (*METHOD 4 splines, 5 refined normals, 6 contact lines).
class ZooCrossRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooCrossRun, CleanRunWithinTolerance) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooCrossRun,
    ::testing::Values(zr_case{"SplinePocketDraftBall", {"pocket_draft", zr_mm, false, zr_s::spline, zr_c::ball}},
                      zr_case{"SplineRibsFlatInch", {"ribs", zr_in, false, zr_s::spline, zr_c::flat}},
                      zr_case{"SplineBossLeanTorusMicrometres", {"boss_lean", zr_um, false, zr_s::spline, zr_c::torus}},
                      zr_case{"SplineScanFlatMetres", {"scan_surface", zr_m, true, zr_s::spline, zr_c::flat}},
                      zr_case{"RefinedPocketSharpBallOpen", {"pocket_sharp", zr_mm, true, zr_s::refined, zr_c::ball}},
                      zr_case{"RefinedTerrainFlat", {"terrain_far", zr_mm, true, zr_s::refined, zr_c::flat}},
                      // Zones along a floor at the foot of a wall: the cutter's own corner on
                      // the floor must not bound the paths across them.
                      zr_case{"RefinedBossVerticalBall", {"boss_vertical", zr_mm, false, zr_s::refined, zr_c::ball}, zr_expect::cuts, true},
                      zr_case{"RefinedRingHoleBallOpen", {"ring_hole", zr_mm, true, zr_s::refined, zr_c::ball}},
                      // The ball's corner lies farther from the middle of the zone than the
                      // fixed line across it reaches (an inch job's computation lengths; ribs).
                      zr_case{"RefinedBossVerticalBallInch", {"boss_vertical", zr_in, false, zr_s::refined, zr_c::ball}},
                      zr_case{"RefinedRibsBallOpen", {"ribs", zr_mm, true, zr_s::refined, zr_c::ball}},
                      zr_case{"RefinedOverhangCapBallMetres", {"overhang_cap", zr_m, false, zr_s::refined, zr_c::ball}},
                      zr_case{"RefinedScanTorusMetres", {"scan_surface", zr_m, true, zr_s::refined, zr_c::torus}},
                      // A torus's own corner at the foot of a wall: its tube, not the ball of its
                      // radius round its axis, tells whether it leaves material there.
                      zr_case{"RefinedBossVerticalTorus", {"boss_vertical", zr_mm, false, zr_s::refined, zr_c::torus}, zr_expect::cuts, true},
                      zr_case{"RefinedBossLeanTorusInch", {"boss_lean", zr_in, false, zr_s::refined, zr_c::torus}},
                      zr_case{"CrossSphereOnDiscBall", {"sphere_on_disc", zr_mm, true, zr_s::cross, zr_c::ball}},
                      zr_case{"CrossTerrainFlat", {"terrain_far", zr_mm, true, zr_s::cross, zr_c::flat}},
                      zr_case{"CrossPocketFilletTorus", {"pocket_fillet", zr_mm, false, zr_s::cross, zr_c::torus}, zr_expect::cuts, true},
                      zr_case{"CrossTerracesTurnedTorusOpen", {"terraces_turned", zr_mm, true, zr_s::cross, zr_c::torus}},
                      // The contact lines across the zones reach over the saddle's hole and past
                      // its edge, where nothing stops a drop.
                      zr_case{"CrossSaddleFarBall", {"saddle_far", zr_mm, true, zr_s::cross, zr_c::ball}},
                      // Patches apart by gaps and overlaps; every facet turned over.
                      zr_case{"CrossTerracesPatchworkBall", {"terraces_patchwork", zr_mm, false, zr_s::cross, zr_c::ball}},
                      zr_case{"SplinePocketSharpInvertedTorusMicrometres", {"pocket_sharp_inverted", zr_um, false, zr_s::spline, zr_c::torus}},
                      zr_case{"SplineTerracesTurnedFlatMetresBoundary",
                              {"terraces_turned", zr_m, false, zr_s::spline, zr_c::flat, zr_option::boundary}}),
    zr_case_name);

// The holder check (*HOLDCHECK 1) on the cross-valley strategies: where the holder would meet
// the part the calculation stops, as on pencil and parallel paths ("* Tool holder Collision",
// "* Stop calculation"), and what went out before keeps the holder and the tool off the part.
// Without the check these paths ran the holder 5.3 radii into the bosses and finished as if
// nothing were wrong.
TEST(ZooHolderStop, CrossValleyPathsStopWhereTheHolderWouldMeetThePart) {
    const zr_job jobs[] = {{"pocket_fillet", zr_mm, false, zr_s::cross, zr_c::ball, zr_option::holder},
                           {"boss_vertical", zr_mm, false, zr_s::spline, zr_c::flat, zr_option::holder},
                           {"boss_lean", zr_in, false, zr_s::refined, zr_c::ball, zr_option::holder}};
    for (const zr_job& j : jobs) {
        const std::string what = zr_describe(j);
        const zr_outcome o = zr_run(j);
        EXPECT_NE(o.host.err.find("message 6007"), std::string::npos) << what << "\n" << o.host.err;
        EXPECT_NE(o.host.err.find("message 6012"), std::string::npos) << what;
        ASSERT_TRUE(o.read) << what << ": " << o.read_message;
        ASSERT_TRUE(o.check.ok) << what << ": " << o.check.message;
        EXPECT_EQ(o.check.total.below, 0U) << what << ":\n" << testkit::job_check_text(o.check);
        EXPECT_EQ(o.broken, 0U) << what << ": " << o.broken_text;
    }
}

// The holder check on the Z-level hand-off: where a level's holder would meet the part the run
// stops, and the retract that the last path out still owes keeps the holder off the part as
// well (it was aimed at a target tested only where it starts, and ran the holder 0.07 radii into
// the saddle's edge).
TEST(ZooHolderStop, ZlevelHandOffStopsWithItsLastRetractClear) {
    const zr_job jobs[] = {{"saddle_far", zr_mm, true, zr_s::zall, zr_c::ball, zr_option::holder},
                           {"saddle_far", zr_mm, true, zr_s::zmixed, zr_c::torus, zr_option::holder}};
    for (const zr_job& j : jobs) {
        const std::string what = zr_describe(j);
        const zr_outcome o = zr_run(j);
        EXPECT_NE(o.host.err.find("message 6007"), std::string::npos) << what << "\n" << o.host.err;
        ASSERT_TRUE(o.read) << what << ": " << o.read_message;
        ASSERT_TRUE(o.check.ok) << what << ": " << o.check.message;
        EXPECT_GT(o.cuts, 0U) << what;
        EXPECT_EQ(o.check.total.below, 0U) << what << ":\n" << testkit::job_check_text(o.check);
        EXPECT_EQ(o.broken, 0U) << what << ": " << o.broken_text;
    }
}

// The Z-level hand-off (*ZOPT_MODE 1, 2, 3).
class ZooZlevelRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooZlevelRun, CleanRunWithinTolerance) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooZlevelRun,
    ::testing::Values(zr_case{"MixedBossLeanBall", {"boss_lean", zr_mm, false, zr_s::zmixed, zr_c::ball}, zr_expect::cuts, true},
                      zr_case{"MixedBossLeanFlatOpen", {"boss_lean", zr_mm, true, zr_s::zmixed, zr_c::flat}},
                      zr_case{"MixedPocketSharpTorus", {"pocket_sharp", zr_mm, false, zr_s::zmixed, zr_c::torus}, zr_expect::cuts, true},
                      zr_case{"OnlyPocketSharpBall", {"pocket_sharp", zr_mm, false, zr_s::zonly, zr_c::ball}, zr_expect::cuts, true},
                      zr_case{"OnlyBossLeanBallMetres", {"boss_lean", zr_m, false, zr_s::zonly, zr_c::ball}},
                      zr_case{"OnlyBossVerticalTorusMicrometres", {"boss_vertical", zr_um, false, zr_s::zonly, zr_c::torus}, zr_expect::cuts, true},
                      zr_case{"OnlyRingHoleFlat", {"ring_hole", zr_mm, false, zr_s::zonly, zr_c::flat}, zr_expect::cuts, true},
                      zr_case{"AllPocketFilletTorus", {"pocket_fillet", zr_mm, false, zr_s::zall, zr_c::torus}, zr_expect::cuts, true},
                      zr_case{"AllPocketDraftBallInch", {"pocket_draft", zr_in, false, zr_s::zall, zr_c::ball}},
                      zr_case{"AllOverhangCapFlat", {"overhang_cap", zr_mm, false, zr_s::zall, zr_c::flat}, zr_expect::cuts, true},
                      zr_case{"MixedBossDraftBall", {"boss_draft", zr_mm, false, zr_s::zmixed, zr_c::ball}, zr_expect::cuts, true},
                      zr_case{"OnlyOverhangCapTorus", {"overhang_cap", zr_mm, false, zr_s::zonly, zr_c::torus}, zr_expect::cuts, true},
                      zr_case{"OnlySphereOnDiscBall", {"sphere_on_disc", zr_mm, true, zr_s::zonly, zr_c::ball}},
                      zr_case{"AllRingHoleBall", {"ring_hole", zr_mm, false, zr_s::zall, zr_c::ball}, zr_expect::cuts, true},
                      zr_case{"MixedScanTorus", {"scan_surface", zr_mm, true, zr_s::zmixed, zr_c::torus}, zr_expect::cuts, true},
                      zr_case{"OnlyRibsFlat", {"ribs", zr_mm, false, zr_s::zonly, zr_c::flat}},
                      zr_case{"MixedTerrainFlat", {"terrain_far", zr_mm, true, zr_s::zmixed, zr_c::flat}},
                      zr_case{"OnlyTerrainFlat", {"terrain_far", zr_mm, true, zr_s::zonly, zr_c::flat}},
                      zr_case{"AllTerrainFlat", {"terrain_far", zr_mm, true, zr_s::zall, zr_c::flat}},
                      zr_case{"MixedTerrainBall", {"terrain_far", zr_mm, true, zr_s::zmixed, zr_c::ball}},
                      zr_case{"OnlyTerrainBall", {"terrain_far", zr_mm, true, zr_s::zonly, zr_c::ball}},
                      zr_case{"AllTerrainBall", {"terrain_far", zr_mm, true, zr_s::zall, zr_c::ball}},
                      zr_case{"MixedTerrainTorus", {"terrain_far", zr_mm, true, zr_s::zmixed, zr_c::torus}},
                      zr_case{"OnlyTerrainTorus", {"terrain_far", zr_mm, true, zr_s::zonly, zr_c::torus}},
                      zr_case{"AllTerrainTorus", {"terrain_far", zr_mm, true, zr_s::zall, zr_c::torus}},
                      zr_case{"AllPocketTippedTorus", {"pocket_tipped", zr_mm, false, zr_s::zall, zr_c::torus}},
                      zr_case{"MixedPinFlareBall", {"pin_flare", zr_mm, false, zr_s::zmixed, zr_c::ball}},
                      // In metres the hand-off boundary's points lie micrometres apart: written
                      // with a millimetre job's six decimals, the boundary read back was corrupt.
                      zr_case{"AllPocketTippedBallMetresOpenAllowance",
                              {"pocket_tipped", zr_m, true, zr_s::zall, zr_c::ball, zr_option::cutter_allowance}},
                      zr_case{"MixedWallThinTorusInchOpen", {"wall_thin", zr_in, true, zr_s::zmixed, zr_c::torus}},
                      // A flat tool in a narrow band of the rest region: a cross-section edge
                      // crosses the band between two start hatches, so only one side of it was
                      // traced and the closing along the boundary found two ends side by side.
                      zr_case{"AllSaddleFarFlatOpen", {"saddle_far", zr_mm, true, zr_s::zall, zr_c::flat}},
                      zr_case{"AllSaddleFarFlatOpenMicrometres", {"saddle_far", zr_um, true, zr_s::zall, zr_c::flat}},
                      // A boss in facets a hundredth the size of the plate's, in binary.
                      zr_case{"MixedBossFineBall", {"boss_fine", zr_mm, false, zr_s::zmixed, zr_c::ball}},
                      // A machining tolerance of a ten-thousandth of a millimetre: the level
                      // contours were traced a fixed length above their level that is twice this
                      // tolerance in the computation's lengths, and their points in the pocket's
                      // fillets lay 1.5 tolerances deep.
                      zr_case{"AllPocketFilletBallFineTolerance",
                              {"pocket_fillet", zr_mm, false, zr_s::zall, zr_c::ball, zr_option::fine_tolerance}}),
    zr_case_name);

// Checks the case with its tool path sampled at a fiftieth of the radius, however
// ZOO_VERIFY_STEP is set.
void zr_check_fine_samples(const zr_case& c) {
    const char* given = std::getenv("ZOO_VERIFY_STEP");
    const std::string kept = given != nullptr ? given : "";
    ASSERT_EQ(::setenv("ZOO_VERIFY_STEP", "0.02", 1), 0);
    zr_check(c);
    if (given != nullptr) (void)::setenv("ZOO_VERIFY_STEP", kept.c_str(), 1);
    else (void)::unsetenv("ZOO_VERIFY_STEP");
}

// The level paths of the hand-off run round the far terrain's hills with their points a
// chord apart, and its flat areas are pocketed with passes dropped at stations: between their
// points neither may cut deeper than the tolerance.
TEST(ZooZlevelFineSamples, TerrainBallBetweenPointsWithinTolerance) {
    zr_check_fine_samples(zr_case{"MixedTerrainBall", {"terrain_far", zr_mm, true, zr_s::zmixed, zr_c::ball}});
}

// The level paths of the patchwork terraces at a hundredth of the model's tolerance: a level
// path's retract ends beside a terrace edge and the straight link from there to the next
// approach was tested at stations a sixteenth of the radius apart, with the cutter alone; the
// ball passed the edge between two of them, 2.5 tolerances deep.
TEST(ZooZlevelFineSamples, OnlyTerracesPatchworkBallLinksWithinTolerance) {
    zr_check_fine_samples(zr_case{"OnlyTerracesPatchworkBallFineTolerance",
                                  {"terraces_patchwork", zr_mm, false, zr_s::zonly, zr_c::ball, zr_option::fine_tolerance}});
}

// The hand-off at a machining tolerance a hundredth of the model's, its moves sampled at a
// fiftieth of the radius.
class ZooZlevelFineRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooZlevelFineRun, CleanRunWithinTolerance) { zr_check_fine_samples(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooZlevelFineRun,
    ::testing::Values(
        // The passes over a boss's top are dropped at stations; the trace marks those on the
        // top face as of its height window, and the move from the last station on the flank to
        // the first on the top (a chord over the rounded edge) was left unchecked, 3 tolerances
        // deep.
        zr_case{"MixedBossVerticalBallFineTolerance",
                {"boss_vertical", zr_mm, false, zr_s::zmixed, zr_c::ball, zr_option::fine_tolerance}},
        // In inches the output left out axis changes below a hundred-thousandth of an inch, two
        // and a half of these tolerances: beside the drafted sides the level moves stood 17
        // tolerances deep.
        zr_case{"AllBossDraftBallInchFineTolerance",
                {"boss_draft", zr_in, false, zr_s::zall, zr_c::ball, zr_option::fine_tolerance}},
        // A level path that ends beside the slanted hole's bottom edge retracts along a tangent
        // arc at its level, shorter than the stations its drop test was made at: the arc left
        // the contour and put the ball into that edge, 85 tolerances deep.
        zr_case{"MixedHoleSlantedBallFineTolerance",
                {"hole_slanted", zr_mm, false, zr_s::zmixed, zr_c::ball, zr_option::fine_tolerance}}),
    zr_case_name);

// Parts drawn after the zoo's first models: a doughnut whose underside overhangs the plate
// inside and outside the ring, a lip overhanging a pocket floor beside an upright wall, and a
// finely tessellated noisy bump whose foot is a fillet smaller than the tool, and a twisted fin.
class ZooNewPartsRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooNewPartsRun, CleanRunWithinTolerance) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooNewPartsRun,
    ::testing::Values(zr_case{"AllTorusOnPlateBallOpen", {"torus_on_plate", zr_mm, true, zr_s::zall, zr_c::ball}, zr_expect::cuts, true},
                      zr_case{"MixedLipPocketTorus", {"lip_pocket", zr_mm, false, zr_s::zmixed, zr_c::torus}, zr_expect::cuts, true},
                      zr_case{"CrossBumpFilletBallOpen", {"bump_fillet", zr_mm, true, zr_s::cross, zr_c::ball}, zr_expect::cuts, true},
                      // The foot's rest piece runs round the fin and past its own start. Not paired: a
                      // traced corner's contacts lie only to within the bisection's length, and the
                      // second contact, near the cutter's equator on a steep wall, moves ten to a
                      // hundred times that between the scales; the rest boundary made from the contacts
                      // moves by up to a thousandth of a millimetre, and the levels' paths start
                      // elsewhere on it.
                      zr_case{"AllFinTwistBall", {"fin_twist", zr_mm, false, zr_s::zall, zr_c::ball}, zr_expect::cuts, false}),
    zr_case_name);

// The cross-valley paths along a spline midline and through the refined centres, each also at a
// thousand times its scale. The zone's points lie half a vertex spacing apart, so the local
// boundary's and the midline's vertices were kept or passed over by the last bit of their
// distances, which differs between the two scales: the cross lines ended elsewhere and the
// paths parted by up to half a tool radius.
class ZooCrossScalePairRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooCrossScalePairRun, SameMovesAtAThousandTimesTheScale) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooCrossScalePairRun,
    ::testing::Values(zr_case{"SplineTorusOnPlateBallOpen", {"torus_on_plate", zr_mm, true, zr_s::spline, zr_c::ball}, zr_expect::cuts, true},
                      zr_case{"SplineBumpFilletFlatOpen", {"bump_fillet", zr_mm, true, zr_s::spline, zr_c::flat}, zr_expect::cuts, true},
                      zr_case{"SplineCounterboreTorus", {"counterbore", zr_mm, false, zr_s::spline, zr_c::torus}, zr_expect::cuts, true},
                      zr_case{"RefinedCounterboreBall", {"counterbore", zr_mm, false, zr_s::refined, zr_c::ball}, zr_expect::cuts, true}),
    zr_case_name);

// Parts of kinds the first models lacked: a helical ramp round a post (a floor that rises all
// the way round under its own overhanging turn), a capsule lying on a plate (an overhang down to
// an almost tangent foot) and a drafted pocket exported as slivers with T-junctions along every
// edge and facets of zero area.
class ZooSecondPartsRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooSecondPartsRun, CleanRunWithinTolerance) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooSecondPartsRun,
    // Not paired: at a thousand times the scale the ramp's moves part by up to a few thousandths
    // of a millimetre, from the rest boundary's contacts as on the twisted fin.
    ::testing::Values(zr_case{"AllHelixRampTorus", {"helix_ramp", zr_mm, false, zr_s::zall, zr_c::torus}, zr_expect::cuts, false},
                      zr_case{"FilletCapsuleTorusOpen", {"capsule", zr_mm, true, zr_s::fillet, zr_c::torus}, zr_expect::cuts, true},
                      zr_case{"ParametersPocketSliversBall", {"pocket_slivers", zr_mm, false, zr_s::parameters, zr_c::ball},
                              zr_expect::cuts, true}),
    zr_case_name);

// The refined cross-valley paths of a flat end in pockets whose walls meet in sharp corners. The
// end touches both walls with its rim, at its radius up to rounding: a rim contact that came out a
// hair inside the radius was taken for one on the bottom, and the corner search then ran off to
// the far end of its line. Which contacts did so depended on the last bits, so the paths differed
// between the scales, or there were none at all.
class ZooRefinedFlatScalePairRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooRefinedFlatScalePairRun, SameMovesAtAThousandTimesTheScale) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooRefinedFlatScalePairRun,
    ::testing::Values(zr_case{"RefinedPocketDraftFlatMetres", {"pocket_draft", zr_m, false, zr_s::refined, zr_c::flat}, zr_expect::cuts, true},
                      // At a thousand times the scale this part's moves part by a few
                      // ten-thousandths of a millimetre: not paired. Each traced line takes its
                      // direction from the corner's second contact, a drop just past the contact
                      // jump where the reference ball meets a steep face near its equator; that
                      // contact moves some hundred times more than the drop, so rounding grows
                      // along the trace until the corners differ by up to the bisection's length.
                      zr_case{"RefinedPocketTippedFlat", {"pocket_tipped", zr_mm, false, zr_s::refined, zr_c::flat}, zr_expect::cuts, false}),
    zr_case_name);

// Z-level jobs, each also at a thousand times its scale. The rest run hands its boundaries on to
// the Z-level control in work files; the larger job wrote them with three more decimals of a
// millimetre than the millimetre job, so the two read back other boundaries and the flat areas
// between the levels were cleared by other paths.
class ZooZlevelScalePairRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooZlevelScalePairRun, SameMovesAtAThousandTimesTheScale) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooZlevelScalePairRun,
    ::testing::Values(zr_case{"AllBumpFilletBall", {"bump_fillet", zr_mm, false, zr_s::zall, zr_c::ball}, zr_expect::cuts, true}),
    zr_case_name);

// A third round of parts: a sharp needle beside a knife edge thinner than the tool, a cavity
// shaped like a bottle's (walls leaning out over a filleted floor all round, under a neck the
// reference tool enters) and a twisted blade of no thickness standing through an open plate.
class ZooThirdPartsRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooThirdPartsRun, CleanRunWithinTolerance) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooThirdPartsRun,
    ::testing::Values(zr_case{"CrossNeedleKnifeTorus", {"needle_knife", zr_mm, false, zr_s::cross, zr_c::torus}, zr_expect::cuts, true},
                      zr_case{"CrossBottlePocketTorusOpen", {"bottle_pocket", zr_mm, true, zr_s::cross, zr_c::torus}, zr_expect::cuts, true},
                      // At a thousand times the scale the blade's paths keep to the same lines
                      // but their moves part by a few ten-thousandths of a millimetre, for the
                      // reason given at RefinedPocketTippedFlat: not paired.
                      zr_case{"CrossBladeTwistBallOpen", {"blade_twist", zr_mm, true, zr_s::cross, zr_c::ball}, zr_expect::cuts, false}),
    zr_case_name);

// The refined cross-valley paths of a ball and a torus in a drafted pocket, also at a thousand
// times the scale. Where a profile line's ends and middle rest on one face, or a torus touches
// two walls of equal draft at the same height on its tube, both halves of the line turn alike:
// the last bits of the turns chose the half, and with it the corner the line found, differently
// at each scale.
class ZooRefinedTieScalePairRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooRefinedTieScalePairRun, SameMovesAtAThousandTimesTheScale) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooRefinedTieScalePairRun,
    ::testing::Values(zr_case{"RefinedPocketDraftBallMetres", {"pocket_draft", zr_m, false, zr_s::refined, zr_c::ball},
                              zr_expect::cuts, true},
                      zr_case{"RefinedPocketDraftTorusMetres", {"pocket_draft", zr_m, false, zr_s::refined, zr_c::torus},
                              zr_expect::cuts, true}),
    zr_case_name);

// The refined cross-valley paths in a hole drilled through a plate at a slant, in metres and at a
// thousand times the scale. On the scan line through the hole's plane of symmetry the reference
// ball rests on two mirror edges of the rim at the same height up to rounding; the last bits
// of the two heights chose the contact, which switched sides from station to station at one
// scale only: contact jumps there, another rest zone and other paths.
class ZooRefinedMirrorScalePairRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooRefinedMirrorScalePairRun, SameMovesAtAThousandTimesTheScale) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooRefinedMirrorScalePairRun,
    ::testing::Values(zr_case{"RefinedHoleSlantedBallMetres", {"hole_slanted", zr_m, false, zr_s::refined, zr_c::ball},
                              zr_expect::cuts, true},
                      zr_case{"RefinedHoleSlantedTorusMetres", {"hole_slanted", zr_m, false, zr_s::refined, zr_c::torus},
                              zr_expect::cuts, true}),
    zr_case_name);

// Fillet, flow and parameter-file paths along a straight reference curve, each also at a
// thousand times its scale. The offset fan between two records of the same contact plane turned
// by the arc cosine of a dot product a rounding below 1 (1.5e-8) at one scale and not at the
// other, the arcs' contacts parted by up to the contact accuracy and one run kept a point the
// other dropped. The flow's guides were sampled by the floor of a length that is a whole number
// of steps, so a last bit gave one scale a sample more and every row after it moved.
class ZooFilletScalePairRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooFilletScalePairRun, SameMovesAtAThousandTimesTheScale) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooFilletScalePairRun,
    ::testing::Values(zr_case{"FilletLipPocketBall", {"lip_pocket", zr_mm, false, zr_s::fillet, zr_c::ball}, zr_expect::cuts, true},
                      zr_case{"ParametersLipPocketTorus", {"lip_pocket", zr_mm, false, zr_s::parameters, zr_c::torus},
                              zr_expect::cuts, true},
                      zr_case{"FilletDovetailBall", {"dovetail", zr_mm, false, zr_s::fillet, zr_c::ball}, zr_expect::cuts, true},
                      zr_case{"FlowDovetailTorus", {"dovetail", zr_mm, false, zr_s::flow, zr_c::torus}, zr_expect::cuts, true}),
    zr_case_name);

// Flow paths over the fine stair, each also at a thousand times its scale. The reference curve
// runs along the treads, its points a whole number of guide steps apart: the floor of such a
// length gave one scale a guide sample more than the other, and every later row moved (the
// first moves to part lay 0.36 mm apart with the flat end, 3e-4 mm with the torus).
class ZooFlowStairScalePairRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooFlowStairScalePairRun, SameMovesAtAThousandTimesTheScale) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooFlowStairScalePairRun,
    ::testing::Values(zr_case{"FlowStairFineFlat", {"stair_fine", zr_mm, false, zr_s::flow, zr_c::flat}, zr_expect::cuts, true},
                      zr_case{"FlowStairFineTorus", {"stair_fine", zr_mm, false, zr_s::flow, zr_c::torus}, zr_expect::cuts, true}),
    zr_case_name);

// A cross line along the spline midline of the dovetail slot, also at a thousand times its scale.
// Each line starts on the zone's local boundary, and the torus's contact under its first station
// lies on the boundary's straight side: its last bit put it outside at one scale, and that line
// began a sample later.
class ZooSplineBoundaryScalePairRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooSplineBoundaryScalePairRun, SameMovesAtAThousandTimesTheScale) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooSplineBoundaryScalePairRun,
    ::testing::Values(zr_case{"SplineDovetailTorus", {"dovetail", zr_mm, false, zr_s::spline, zr_c::torus}, zr_expect::cuts, true}),
    zr_case_name);

// Z-level hand-off jobs, each also at a thousand times its scale. The rest run thins the points
// of a reference curve whose contacts stay within the tool radius of the last kept one; along a
// straight wall the stations lie a whole number of steps apart, so a contact came to lie exactly
// the radius away and its last bit chose the next kept point. The rest pieces were sampled
// otherwise from there on, the rest boundary and the flat areas built on it moved, and a raster
// line lying along a flat area's edge started elsewhere.
class ZooZlevelThinScalePairRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooZlevelThinScalePairRun, SameMovesAtAThousandTimesTheScale) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooZlevelThinScalePairRun,
    ::testing::Values(zr_case{"OnlyRibGridFlatOpen", {"rib_grid", zr_mm, true, zr_s::zonly, zr_c::flat}, zr_expect::cuts, true},
                      zr_case{"MixedCapsuleBall", {"capsule", zr_mm, false, zr_s::zmixed, zr_c::ball}, zr_expect::cuts, true},
                      zr_case{"MixedPocketSliversTorus", {"pocket_slivers", zr_mm, false, zr_s::zmixed, zr_c::torus},
                              zr_expect::cuts, true}),
    zr_case_name);

// A Z-level hand-off job on the fine stair, also at a thousand times its scale. The flat areas
// beside the channel's banks end in a long straight edge that wavers by a grid step, and the
// last pocket line of each lay on its far extreme: the last bits of the edge's coordinates
// chose which stretches of it the line cut, a short piece at one scale and none at the other.
class ZooZlevelFlatEdgeScalePairRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooZlevelFlatEdgeScalePairRun, SameMovesAtAThousandTimesTheScale) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooZlevelFlatEdgeScalePairRun,
    ::testing::Values(zr_case{"OnlyStairFineFlat", {"stair_fine", zr_mm, false, zr_s::zonly, zr_c::flat}, zr_expect::cuts, true}),
    zr_case_name);

// A Z-level hand-off job on the needle and knife in metres, also at a thousand times its scale
// (millimetres). The Z-boundary library wrote its flat areas with six decimals of the model's
// unit, a thousandth of a millimetre in metres: a pocket line crossing a flat area's tip ended
// elsewhere, and a line of 0.04 mm was cut in metres only.
class ZooZlevelUnitScalePairRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooZlevelUnitScalePairRun, SameMovesAtAThousandTimesTheScale) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooZlevelUnitScalePairRun,
    ::testing::Values(zr_case{"AllNeedleKnifeBallMetres", {"needle_knife", zr_m, false, zr_s::zall, zr_c::ball}, zr_expect::cuts, true},
                      // The region library's snap merged the points of the tube's top edge in
                      // metres while the Z-boundary library worked in model units.
                      zr_case{"AllTubeThinBallMetres", {"tube_thin", zr_m, false, zr_s::zall, zr_c::ball}, zr_expect::cuts, true}),
    zr_case_name);

// A fourth round of parts: two thin-walled tubes (a wall thinner than the tool, a bore narrower
// than it), a mushroom whose cap overhangs the plate closer than the tool's radius, a gear rim of
// sharp teeth whose gaps are narrower than the tool at their root (also exported with slivers,
// duplicated and turned-over facets and normals stored against the winding), a dome whose faces
// round its pole are about a thousandth of the tool across, and a free-form surface far from the
// origin with a cliff that rises within a cell beside a very shallow valley.
class ZooFourthPartsRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooFourthPartsRun, CleanRunWithinTolerance) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooFourthPartsRun,
    ::testing::Values(zr_case{"FilletMushroomBallOpen", {"mushroom", zr_mm, true, zr_s::fillet, zr_c::ball}, zr_expect::cuts, true},
                      zr_case{"MixedMushroomTorusInch", {"mushroom", zr_in, false, zr_s::zmixed, zr_c::torus}},
                      zr_case{"ParallelTubeThinTorusMetres", {"tube_thin", zr_m, false, zr_s::parallel, zr_c::torus}},
                      zr_case{"PencilTubeThinFlatInchOpen", {"tube_thin", zr_in, true, zr_s::pencil, zr_c::flat}},
                      zr_case{"AllTubeThinTorus", {"tube_thin", zr_mm, false, zr_s::zall, zr_c::torus}},
                      // Also at a thousand times the scale: the paths across the last zones once
                      // parted there by a few thousandths of a millimetre.
                      zr_case{"SplineGearRimBall", {"gear_rim", zr_mm, false, zr_s::spline, zr_c::ball}, zr_expect::cuts, true},
                      zr_case{"FlowGearRimTorusMetresOpen", {"gear_rim", zr_m, true, zr_s::flow, zr_c::torus}},
                      zr_case{"PencilGearRimDefectsBall", {"gear_rim_defects", zr_mm, false, zr_s::pencil, zr_c::ball}},
                      zr_case{"FlowDomeGradedTorus", {"dome_graded", zr_mm, false, zr_s::flow, zr_c::torus}, zr_expect::cuts, true},
                      zr_case{"AllDomeGradedBallMicrometres", {"dome_graded", zr_um, false, zr_s::zall, zr_c::ball}},
                      zr_case{"SplineCliffValleyFarTorusInch", {"cliff_valley_far", zr_in, true, zr_s::spline, zr_c::torus}},
                      zr_case{"CrossCliffValleyFarBall", {"cliff_valley_far", zr_mm, true, zr_s::cross, zr_c::ball},
                              zr_expect::cuts, true}),
    zr_case_name);

// Jobs one after another in one loaded module, as a host runs them: each must write the tool
// path it writes alone in a fresh host process, byte for byte but for the lines that differ
// from run to run and the object numbers (e2e::pof_normalised). Returns one line per job run
// that differs or fails, naming what ran before it.
using zr_exec_fn = int (*)(struct kvcs_cycle*, int, char**, struct host_record*);

std::vector<std::string> zr_one_process(const std::vector<zr_job>& jobs,
                                        const std::vector<std::vector<std::size_t>>& orders) {
    std::vector<std::string> faults;
    testkit::scratch_dir dir;
    std::vector<std::string> args(jobs.size()), alone(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const std::string folder = dir.path() + "/" + std::to_string(i);
        std::filesystem::create_directory(folder);
        std::filesystem::current_path(folder);
        args[i] = zr_write(jobs[i], zr_model(jobs[i]));
        const e2e::host_result r = e2e::run_host(args[i]);
        if (!e2e::signal_zero(r)) faults.push_back(zr_describe(jobs[i]) + " alone: " + r.err);
        alone[i] = e2e::pof_normalised(testkit::read_file("job.pof"));
        std::filesystem::remove("job.pof");
    }
    std::filesystem::current_path(dir.path());
    void* lib = dlopen(testkit::module_library_path().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return {std::string("cannot load the module: ") + dlerror()};
    const auto exec = reinterpret_cast<zr_exec_fn>(dlsym(lib, "kvCSexecCycle"));
    std::string ran;
    for (const std::vector<std::size_t>& order : orders) {
        for (const std::size_t i : order) {
            std::filesystem::current_path(dir.path() + "/" + std::to_string(i));
            std::string a0 = "kvRmat", a1 = args[i].substr(args[i].find(' ') + 1);
            char* argv[] = {a0.data(), a1.data(), nullptr};
            int started = 0;
            (void)testkit::capture_stdout([&] { started = exec != nullptr ? exec(nullptr, 2, argv, nullptr) : 0; });
            const std::string path = e2e::pof_normalised(testkit::read_file("job.pof"));
            std::filesystem::remove("job.pof");
            if (started != 1 || path != alone[i]) {
                faults.push_back(zr_describe(jobs[i]) + (started != 1 ? " does not start" : " writes another tool path") +
                                 " after: " + (ran.empty() ? "nothing" : ran));
            }
            ran += std::to_string(i) + " ";
        }
    }
    std::filesystem::current_path(dir.path());
    dlclose(lib);
    return faults;
}

// Every strategy, each cutter type and every scale, on different models, forwards, backwards
// and interleaved with repeats.
TEST(ZooOneProcess, EveryJobWritesItsOwnToolPathWhateverRanBefore) {
    const std::vector<zr_job> jobs = {
        {"boss_lean", zr_m, false, zr_s::pencil, zr_c::ball},
        {"pocket_fillet", zr_mm, false, zr_s::fillet, zr_c::torus},
        {"ribs", zr_mm, true, zr_s::parallel, zr_c::ball},
        {"pocket_draft", zr_mm, false, zr_s::spline, zr_c::ball},
        {"boss_vertical", zr_in, false, zr_s::refined, zr_c::ball},
        {"sphere_on_disc", zr_mm, true, zr_s::cross, zr_c::ball},
        {"boss_twist", zr_mm, false, zr_s::flow, zr_c::torus},
        {"pocket_tipped", zr_mm, false, zr_s::zmixed, zr_c::torus},
        {"ring_hole", zr_um, false, zr_s::zonly, zr_c::flat},
        {"pin_flare", zr_m, false, zr_s::zall, zr_c::ball},
        {"overhang_cap", zr_mm, false, zr_s::parameters, zr_c::ball},
        {"scan_surface", zr_in, true, zr_s::parameters, zr_c::flat},
    };
    std::vector<std::size_t> forwards(jobs.size());
    std::iota(forwards.begin(), forwards.end(), std::size_t{0});
    const std::vector<std::size_t> backwards(forwards.rbegin(), forwards.rend());
    const std::vector<std::size_t> mixed = {7, 2, 10, 4, 7, 0, 11, 5, 9, 1, 3, 8, 6, 2, 10};
    for (const std::string& f : zr_one_process(jobs, {forwards, backwards, mixed})) ADD_FAILURE() << f;
}

// Z-level hand-off jobs whose rest paths slide a flat end or a torus out of the material,
// each also at a thousand times its scale. The slide's halving stopped at a fixed step, so a
// slid point stood up to that step short of where the tool meets the wall, and which step it
// stopped on was chosen by the last bits of the model at the sample next to the wall. The
// point reduction then found a point off the line of its neighbours at one scale and on it at
// the other, and kept other points of the path.
class ZooSlideScalePairRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooSlideScalePairRun, SameMovesAtAThousandTimesTheScale) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooSlideScalePairRun,
    ::testing::Values(zr_case{"MixedPocketSliversFlat", {"pocket_slivers", zr_mm, false, zr_s::zmixed, zr_c::flat},
                              zr_expect::cuts, true},
                      zr_case{"MixedCounterboreFlat", {"counterbore", zr_mm, false, zr_s::zmixed, zr_c::flat},
                              zr_expect::cuts, true},
                      zr_case{"MixedCounterboreTorus", {"counterbore", zr_mm, false, zr_s::zmixed, zr_c::torus},
                              zr_expect::cuts, true}),
    zr_case_name);

// Contact-line cross paths of a torus, also at a thousand times the scale. On the dovetail's
// flat top the contact of a station lies at the line's end itself; whether it counted as on
// the line (and so whether the segment beside it got a point between) was decided by the last
// bit of its projection, and the paths parted where the top meets the flank.
class ZooCrossContactScalePairRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooCrossContactScalePairRun, SameMovesAtAThousandTimesTheScale) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooCrossContactScalePairRun,
    ::testing::Values(zr_case{"CrossDovetailTorus", {"dovetail", zr_mm, false, zr_s::cross, zr_c::torus}, zr_expect::cuts, true}),
    zr_case_name);

// A fifth round of parts: three filleted bosses leaning different ways at 8 to 27 degrees (each
// overhangs the plate on one side), a pocket turned off the axes with a groove undercut round its
// wall (a T-slot: the wall above overhangs it from inside the pocket), a vase whose wall bulges
// out over the plate and draws in under a flared lip, and an open scan of bumps and dimples far
// from the origin. The ball's fillet and parallel paths run along walls that overhang.
class ZooFifthPartsRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooFifthPartsRun, CleanRunWithinTolerance) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooFifthPartsRun,
    ::testing::Values(zr_case{"FilletBossesLeaningBallMetres", {"bosses_leaning", zr_m, false, zr_s::fillet, zr_c::ball}},
                      zr_case{"ParallelBossesLeaningTorusOpen", {"bosses_leaning", zr_mm, true, zr_s::parallel, zr_c::torus}},
                      zr_case{"ParallelTslotPocketBallInch", {"tslot_pocket", zr_in, false, zr_s::parallel, zr_c::ball}},
                      zr_case{"FlowVaseBulgeTorusMetres", {"vase_bulge", zr_m, false, zr_s::flow, zr_c::torus}},
                      zr_case{"ParallelVaseBulgeBallOpen", {"vase_bulge", zr_mm, true, zr_s::parallel, zr_c::ball},
                              zr_expect::cuts, true},
                      zr_case{"RefinedBumpsScanFarBallMetres", {"bumps_scan_far", zr_m, true, zr_s::refined, zr_c::ball},
                              zr_expect::cuts, true}),
    zr_case_name);

// A sweep over the cross product, for hunting faults, not for CI: with the set "full" every zoo
// model with every strategy and cutter at every scale, closed and open where the model has both
// forms; "mm" the same in millimetres alone; "sample" one cutter per model and strategy at
// metres, inches and micrometres, closed and open in turn; "all" both of these. Disabled; run it
// by hand in the optimised build (siblings built beside the host) with
//   ZOO_SWEEP_OUT=FILE [ZOO_SWEEP_SET=full|mm|sample|all] [ZOO_SWEEP_SHARD=I/N]
//   [ZOO_SWEEP_MATCH=REGEX] [ZOO_SWEEP_TIMEOUT=S] [ZOO_SWEEP_KEEP=DIR] [ZOO_SWEEP_TIMES=F]
//   [ZOO_SWEEP_OPTION=allowance|cutter_allowance|tip|boundary|two_boundaries|valley_line|holder|fine_step|
//   climb|fine_tolerance]
//   [ZOO_VERIFY_STEP=F (the verify's samples F radii apart, a quarter unless given; the CI
//   jobs take it too)]
//   test_e2e --gtest_also_run_disabled_tests --gtest_filter='ZooSweep.*'
// which appends one tab-separated line per job to FILE (the header with shard 0), keeps each
// job's files in DIR/JOB when asked, stops a host that runs longer than S seconds (180) and
// fails nothing.
std::vector<zr_job> zr_sweep_jobs(const std::string& set) {
    static constexpr zr_strategy strategies[] = {zr_s::pencil, zr_s::fillet, zr_s::parallel, zr_s::spline,
                                          zr_s::refined, zr_s::cross, zr_s::flow, zr_s::zmixed,
                                          zr_s::zonly, zr_s::zall, zr_s::parameters};
    static constexpr zr_cutter cutters[] = {zr_c::ball, zr_c::flat, zr_c::torus};
    // A job holds a pointer to its model's name: the names live as long as the program.
    static const std::vector<std::string> kept = testkit::zoo_model_names();
    std::vector<zr_job> jobs;
    // Every model, form, strategy and cutter at one scale.
    auto every = [&jobs](double scale) {
        for (const std::string& n : kept) {
            const bool solid = testkit::zoo_make(n, zr_mm, {0, 0, 0}, false).closed;
            for (const bool open : {false, true}) {
                if (open && !solid) continue;
                for (const zr_strategy st : strategies) {
                    for (const zr_cutter c : cutters) jobs.push_back({n.c_str(), scale, open || !solid, st, c});
                }
            }
        }
    };
    if (set == "full") {
        for (const double scale : testkit::zoo_scales) every(scale);
        return jobs;
    }
    if (set == "mm" || set == "all") every(zr_mm);
    if (set == "sample" || set == "all") {
        constexpr double scales[] = {zr_m, zr_in, zr_um};
        for (int si = 0; si < 3; ++si) {
            for (std::size_t mi = 0; mi < kept.size(); ++mi) {
                const bool solid = testkit::zoo_make(kept[mi], zr_mm, {0, 0, 0}, false).closed;
                for (int ti = 0; ti < 11; ++ti) {
                    const zr_cutter c = cutters[(mi + static_cast<std::size_t>(ti + si)) % 3];
                    const bool open = !solid || (mi + static_cast<std::size_t>(ti) + static_cast<std::size_t>(si)) % 2 == 1;
                    jobs.push_back({kept[mi].c_str(), scales[si], open, strategies[ti], c});
                }
            }
        }
    }
    return jobs;
}


TEST(ZooSweep, DISABLED_CrossProduct) {
    const std::string out = zr_env("ZOO_SWEEP_OUT", "");
    ASSERT_FALSE(out.empty()) << "ZOO_SWEEP_OUT names the result file";
    std::vector<zr_job> jobs = zr_sweep_jobs(zr_env("ZOO_SWEEP_SET", "full"));
    // ZOO_SWEEP_OPTION (a zr_option_name) sets that option in every job it changes: an allowance
    // only with balls, the keyword-file settings not in the parameter-file job, one path along
    // the valley only in the parallel strategy.
    const std::string option = zr_env("ZOO_SWEEP_OPTION", "");
    if (!option.empty()) {
        zr_option chosen = zr_option::none;
        for (const zr_option o : {zr_option::allowance, zr_option::cutter_allowance, zr_option::tip, zr_option::boundary,
                                  zr_option::two_boundaries, zr_option::valley_line, zr_option::holder,
                                  zr_option::fine_step, zr_option::climb, zr_option::fine_tolerance}) {
            if (option == zr_option_name(o)) chosen = o;
        }
        ASSERT_NE(chosen, zr_option::none) << "unknown ZOO_SWEEP_OPTION " << option;
        std::vector<zr_job> kept;
        for (zr_job j : jobs) {
            j.option = chosen;
            const bool keywords = chosen != zr_option::allowance && chosen != zr_option::cutter_allowance &&
                                  chosen != zr_option::tip;
            if ((chosen == zr_option::allowance || chosen == zr_option::cutter_allowance) && j.cutter != zr_cutter::ball)
                continue;
            if (keywords && j.strategy == zr_strategy::parameters) continue;
            if (chosen == zr_option::valley_line && j.strategy != zr_strategy::parallel) continue;
            kept.push_back(j);
        }
        jobs = kept;
    }
    // ZOO_SWEEP_TIMES multiplies every job's scale, to run a set again at a thousand times its scale.
    const double times = std::atof(zr_env("ZOO_SWEEP_TIMES", "1").c_str());
    for (zr_job& j : jobs) j.scale *= times > 0.0 ? times : 1.0;
    int shard = 0, shards = 1;
    std::sscanf(zr_env("ZOO_SWEEP_SHARD", "0/1").c_str(), "%d/%d", &shard, &shards);
    const std::regex match(zr_env("ZOO_SWEEP_MATCH", ""));
    const int timeout = std::atoi(zr_env("ZOO_SWEEP_TIMEOUT", "180").c_str());
    std::FILE* f = std::fopen(out.c_str(), "a");
    ASSERT_NE(f, nullptr) << out;
    if (shard == 0) {
        std::fprintf(f, "job\tstatus\tsignal0\tread\tmoves\tcuts\tzones\tfeed_samples\tchecked\tworst_tol\tbelow\t"
                        "worst_kind\tworst_line\tworst_x\tworst_y\tworst_z\treach\tseconds\tmessage\n");
        std::fflush(f);
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (static_cast<int>(i % static_cast<std::size_t>(shards)) != shard) continue;
        const zr_job& j = jobs[i];
        char name[160];
        std::snprintf(name, sizeof name, "%s_s%g%s_%s_%s%s%s", j.model, j.scale, j.open ? "_open" : "",
                      zr_strategy_name(j.strategy), zr_cutter_name(j.cutter), j.option == zr_option::none ? "" : "_",
                      zr_option_name(j.option));
        if (!std::regex_search(name, match)) continue;
        const auto t0 = std::chrono::steady_clock::now();
        const std::string keep = zr_env("ZOO_SWEEP_KEEP", "");
        const zr_outcome o = zr_run(j, timeout, keep.empty() ? keep : keep + "/" + name);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        int wk = -1;
        for (int k = 0; k < 3; ++k) {
            const tv::kind_report& r = o.check.report.kinds[static_cast<std::size_t>(k)];
            if (r.has_worst && (wk < 0 || r.worst > o.check.report.kinds[static_cast<std::size_t>(wk)].worst)) wk = k;
        }
        const tv::kind_report& w = o.check.total;
        std::string msg = !o.read ? o.read_message : !o.check.ok ? o.check.message : o.broken_text;
        const std::string err = o.host.err.substr(0, o.host.err.find('\n'));
        if (o.host.status != 0 || !e2e::signal_zero(o.host)) msg += (msg.empty() ? "" : " | ") + err;
        for (char& ch : msg) {
            if (ch == '\t' || ch == '\n') ch = ' ';
        }
        std::fprintf(f, "%s\t%d\t%d\t%d\t%zu\t%zu\t%zu\t%zu\t%d\t%.4g\t%zu\t%s\t%zu\t%.9g\t%.9g\t%.9g\t%.4g\t%.1f\t%s\n",
                     name, o.host.status, e2e::signal_zero(o.host) ? 1 : 0, o.read ? 1 : 0, o.path.moves.size(), o.cuts,
                     o.zones, o.check.report.kinds[static_cast<int>(tv::move_kind::feed)].samples, o.check.ok ? 1 : 0,
                     w.has_worst && o.check.tolerance > 0 ? w.worst / o.check.tolerance : 0.0, w.below,
                     wk < 0 ? "-" : tv::move_kind_name(static_cast<tv::move_kind>(wk)), w.line, w.at[0], w.at[1],
                     w.at[2], w.has_reach ? w.reach : 0.0, secs, msg.c_str());
        std::fflush(f);
    }
    std::fclose(f);
}

// The sweep's jobs (ZOO_SWEEP_SET, ZOO_SWEEP_MATCH) in one process, forwards and then in an
// order shuffled by ZOO_SWEEP_SEED (1); the jobs that write another tool path than alone are
// appended to ZOO_SWEEP_OUT.
TEST(ZooSweep, DISABLED_OneProcess) {
    const std::string out = zr_env("ZOO_SWEEP_OUT", "");
    ASSERT_FALSE(out.empty()) << "ZOO_SWEEP_OUT names the result file";
    const std::regex match(zr_env("ZOO_SWEEP_MATCH", ""));
    std::vector<zr_job> jobs;
    for (const zr_job& j : zr_sweep_jobs(zr_env("ZOO_SWEEP_SET", "sample"))) {
        char name[160];
        std::snprintf(name, sizeof name, "%s_s%g%s_%s_%s", j.model, j.scale, j.open ? "_open" : "",
                      zr_strategy_name(j.strategy), zr_cutter_name(j.cutter));
        if (std::regex_search(name, match)) jobs.push_back(j);
    }
    std::vector<std::size_t> forwards(jobs.size());
    std::iota(forwards.begin(), forwards.end(), std::size_t{0});
    std::vector<std::size_t> shuffled = forwards;
    std::mt19937 random(static_cast<unsigned>(std::atoi(zr_env("ZOO_SWEEP_SEED", "1").c_str())));
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    const std::vector<std::string> faults = zr_one_process(jobs, {forwards, shuffled});
    std::FILE* f = std::fopen(out.c_str(), "a");
    ASSERT_NE(f, nullptr) << out;
    std::fprintf(f, "%zu jobs, %zu faults\n", jobs.size(), faults.size());
    for (const std::string& fault : faults) std::fprintf(f, "%s\n", fault.c_str());
    std::fclose(f);
    EXPECT_TRUE(faults.empty());
}

// Z-level hand-off jobs with a torus on the fine stair in metres, also at a thousand times the
// scale (millimetres). The flat areas' pocket lines run with the torus's flat bottom on a tread
// and its rim on the tread's edge, where the drop's contact lay under the axis or on the rim as
// the last bits fell; a rim contact a hair outside the flat area took the station for one
// outside it, and the trace halved its steps round every such station at one scale only.
class ZooZlevelFlatBottomScalePairRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooZlevelFlatBottomScalePairRun, SameMovesAtAThousandTimesTheScale) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooZlevelFlatBottomScalePairRun,
    ::testing::Values(zr_case{"MixedStairFineTorusMetres", {"stair_fine", zr_m, false, zr_s::zmixed, zr_c::torus}, zr_expect::cuts, true},
                      zr_case{"OnlyStairFineTorusMetresOpen", {"stair_fine", zr_m, true, zr_s::zonly, zr_c::torus},
                              zr_expect::cuts, true}),
    zr_case_name);

// Z-level hand-off jobs on the rib grid in metres, also at a thousand times the scale
// (millimetres). The rest boundary's areas lie in a pattern, and the region library gave them
// in an order that rested on the last bits of their points: the hand-off machined the areas
// round the ribs' crossings in another order at each scale.
class ZooZlevelAreaOrderScalePairRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooZlevelAreaOrderScalePairRun, SameMovesAtAThousandTimesTheScale) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooZlevelAreaOrderScalePairRun,
    ::testing::Values(zr_case{"MixedRibGridTorusMetres", {"rib_grid", zr_m, false, zr_s::zmixed, zr_c::torus}, zr_expect::cuts, true},
                      zr_case{"OnlyRibGridFlatMetresOpen", {"rib_grid", zr_m, true, zr_s::zonly, zr_c::flat}, zr_expect::cuts, true},
                      zr_case{"AllRibGridBallMetres", {"rib_grid", zr_m, false, zr_s::zall, zr_c::ball}, zr_expect::cuts, true}),
    zr_case_name);

// Pencil jobs with a ball on the gear rim in millimetres and in metres, also at a thousand times
// the scale. A reference curve round the rim ends a step across from its start, at right angles
// to its last segment: whether the pencil path closed the loop rested on the last bit of that
// turn's cosine, and the path ended one point later at one scale only.
class ZooPencilLoopCloseScalePairRun : public ::testing::TestWithParam<zr_case> {};
TEST_P(ZooPencilLoopCloseScalePairRun, SameMovesAtAThousandTimesTheScale) { zr_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Jobs, ZooPencilLoopCloseScalePairRun,
    ::testing::Values(zr_case{"PencilGearRimBall", {"gear_rim", zr_mm, false, zr_s::pencil, zr_c::ball}, zr_expect::cuts, true},
                      zr_case{"PencilGearRimBallMetres", {"gear_rim", zr_m, false, zr_s::pencil, zr_c::ball}, zr_expect::cuts, true}),
    zr_case_name);

}  // namespace
