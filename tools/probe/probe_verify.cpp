// The probe's whole-job check (verify): an STL model and the POF tool path a job wrote; every
// move is sampled along its way and measured against the exact drop height of the whole
// vertical tool (tool_drop_oracle.h, path_verify.h), apart from the module's own contact code.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "probe.h"
#include "probe/path_verify.h"
#include "probe/tool_drop_oracle.h"

namespace tarnwick::probe {
namespace {

using verify::kind_report;

// Samples per tool radius when no step is given.
constexpr double default_samples_per_radius = 4.0;
// Tolerance relative to the tool radius when neither --tol nor the job gives one.
constexpr double default_tolerance_per_radius = 1e-4;

// Prints the reason to stderr and returns exit_bad_input, so a refusal in verify_command is a
// single return. Each of those returns comes before the first report line, so stdout stays empty
// for bad input.
int bad(const std::string& what) {
    std::fprintf(stderr, "tarnwick-probe verify: %s\n", what.c_str());
    return exit_bad_input;
}

// Accepts only a whole argument that is a finite number above zero. *v is written even when the
// result is false, so callers must test the result before using it.
bool positive_number(const char* s, double* v) {
    char* end = nullptr;
    *v = std::strtod(s, &end);
    // "2.5mm" fails because end stops at the m, an empty argument because end never leaves s, and
    // "inf", "nan" or an overflowing "1e999" at isfinite.
    return end != s && *end == '\0' && std::isfinite(*v) && *v > 0.0;
}

// Builds one output line from two calls: the worst part leaves the line open and both reach
// branches close it. The has_ flags decide whether the numbers or the word none is printed.
void print_kind(const char* name, const kind_report& k) {
    std::printf("%s moves %zu samples %zu below %zu", name, k.moves, k.samples, k.below);
    if (k.has_worst)
        std::printf(" worst %.9g line %zu at %.9g %.9g %.9g", k.worst, k.line, k.at[0], k.at[1], k.at[2]);
    else
        std::printf(" worst none");
    if (k.has_reach)
        std::printf(" reach %.9g line %zu at %.9g %.9g %.9g\n", k.reach, k.reach_line, k.reach_at[0], k.reach_at[1],
                    k.reach_at[2]);
    else
        std::printf(" reach none\n");
}

}  // namespace

// Parses the options, then settles the tool, reference offset, tolerance and step in that order,
// since each may depend on the tool before it. The model is read and the path measured only after
// that.
int verify_command(int argc, char** argv) {
    if (argc < 3) return bad("needs MODEL and POF (try --help)");
    const char* model_path = argv[1];
    const char* pof_file = argv[2];
    bool have_tool = false, have_tol = false, have_step = false;
    verify::oracle_tool tool;
    double tol = 0.0, step = 0.0;
    // Each branch moves i past its own values, so the loop step lands on the next option. A
    // repeated option overwrites the earlier one.
    for (int i = 3; i < argc; ++i) {
        // Requires a kind and a radius to follow. With fewer values the test fails and the
        // argument ends up in the last branch as incomplete.
        if (std::strcmp(argv[i], "--tool") == 0 && i + 2 < argc) {
            const std::string kind = argv[++i];
            double radius = 0.0, corner = 0.0;
            // The radius is parsed before the kind is checked, so "--tool cone 0" is reported as a
            // bad radius.
            if (!positive_number(argv[++i], &radius)) return bad(std::string("bad tool radius ") + argv[i]);
            if (kind == "ball") {
                corner = radius;
            } else if (kind == "torus") {
                // Only a torus takes a third value. "torus 5 1" gives a flat bottom of radius 4;
                // "torus 5 5" is refused, since equal radii make a ball. A flat tool keeps the
                // corner at 0.
                if (i + 1 >= argc || !positive_number(argv[++i], &corner) || !(corner < radius))
                    return bad("a torus needs a corner radius between 0 and the radius");
            } else if (kind != "flat") {
                return bad("bad tool " + kind + " (ball, flat or torus)");
            }
            tool = {radius, corner};
            have_tool = true;
        } else if (std::strcmp(argv[i], "--tol") == 0 && i + 1 < argc) {
            char* end = nullptr;
            tol = std::strtod(argv[++i], &end);
            // positive_number cannot be used here, because a tolerance of exactly 0 is allowed.
            if (end == argv[i] || *end != '\0' || !std::isfinite(tol) || tol < 0.0)
                return bad(std::string("bad tolerance ") + argv[i]);
            have_tol = true;
        } else if (std::strcmp(argv[i], "--step") == 0 && i + 1 < argc) {
            if (!positive_number(argv[++i], &step)) return bad(std::string("bad step ") + argv[i]);
            have_step = true;
        } else {
            return bad(std::string("unknown or incomplete option ") + argv[i]);
        }
    }

    std::string message;
    std::string text;
    // The POF is read before the model because the tool, reference and tolerance may all come from
    // its header.
    if (!verify::file_bytes(pof_file, &text)) return bad(std::string("cannot open ") + pof_file);
    verify::pof_path path;
    if (!verify::pof_path_read(text, &path, &message)) return bad(std::string(pof_file) + ": " + message);
    if (!have_tool && !verify::pof_header_tool(path.header, &tool))
        return bad("no --tool and no ball, flat or radius mill defined in the POF");
    double offset = 0.0;
    if (!verify::pof_reference_offset(path.header, tool, &offset))
        return bad("tool reference " + path.header.reference + " is not tip or center");
    const char* tol_source = "option";
    if (!have_tol) {
        // With no option and no job value, a tool of radius 3 gets 3e-4.
        tol = path.header.has_tolerance ? path.header.tolerance : default_tolerance_per_radius * tool.radius;
        tol_source = path.header.has_tolerance ? "job" : "default";
    }
    // For a radius of 3 the samples are at most 0.75 apart.
    if (!have_step) step = tool.radius / default_samples_per_radius;
    // The tool is shrunk by the tolerance, so a radius must be left over. Written as a negated
    // less-than, the test also refuses a NaN.
    if (!(tol < tool.radius)) return bad("the tolerance must be below the tool radius");

    std::vector<verify::triangle> tris;
    if (!verify::stl_triangles_read(model_path, &tris, &message)) return bad(message);
    const verify::tool_drop_oracle oracle(tris, tool);
    verify::verify_report report;
    // The three settings are all doubles matched by position, so swapping two would still compile.
    if (!verify::verify_path(path, oracle, {tol, step, offset}, &report, &message)) return bad(message);

    std::printf("model triangles %zu skipped %zu\n", oracle.size(), oracle.skipped());
    std::printf("tool radius %.9g corner %.9g %s\n", tool.radius, tool.corner, have_tool ? "option" : "pof");
    std::printf("reference %s offset %.9g\n", path.header.reference.empty() ? "tip" : path.header.reference.c_str(),
                offset);
    std::printf("tolerance %.9g %s\n", tol, tol_source);
    std::printf("step %.9g\n", step);
    // The enum value is also the index into report.kinds, so the order of the enumerators sets the
    // order of the printed lines.
    for (std::size_t k = 0; k < verify::move_kind_count; ++k)
        print_kind(verify::move_kind_name(static_cast<verify::move_kind>(k)), report.kinds[k]);
    const kind_report total = verify::verify_total(report);
    print_kind("total", total);
    std::printf("unchecked moves %zu\n", report.unchecked_moves);
    // Only the count of samples below decides the status; unchecked moves and skipped triangles
    // are printed but do not change it.
    return total.below > 0 ? exit_failed : exit_ok;
}

// The text is fixed and not built from the constants or format strings above. A change to the
// default step, the default tolerance or a printed line must be repeated here.
void verify_help(std::FILE* out) {
    std::fprintf(out,
                 "verify MODEL.stl JOB.pof [--tool ball|flat|torus R [r]] [--tol T] [--step S]\n"
                 "  Checks every move of the tool path (the \"oM\" rapids, \"oL\" feed and link moves\n"
                 "  and \"oA\" arcs of any channel) against the exact drop of the whole vertical tool,\n"
                 "  the cutter and a shank of its radius, onto the model. Each move is sampled along\n"
                 "  its way (arcs round the arc) at most S apart (default a quarter of the radius).\n"
                 "  A sample's depth is the height at which the tool shrunk by T all round (radius\n"
                 "  R - T, corner r - T or sharp, tip raised by T) first touches the model when\n"
                 "  lowered there from above, less the sample's tip height: on a floor the plain\n"
                 "  depth. The sample is below when its depth exceeds T, that is when the model\n"
                 "  reaches more than T into the tool. The tool is --tool (R the radius, r the\n"
                 "  torus's corner radius) or the POF's ballMill, endMill or radiusMill definition;\n"
                 "  the reference point is the POF's toolReference (center: toolReferenceLength\n"
                 "  above the tip; tip when the POF gives none). T (below R) is --tol, else the job's\n"
                 "  machining tolerance as the POF echoes it (*PRECISION or machiningTolerance),\n"
                 "  else 1e-4 R. Prints 'model triangles N skipped N', 'tool radius R corner r\n"
                 "  option|pof', 'reference NAME offset H', 'tolerance T option|job|default',\n"
                 "  'step S', then for rapid, feed, arc and total 'KIND moves M samples N below K\n"
                 "  worst D line L at X Y Z reach E line L at X Y Z': the deepest sample as written\n"
                 "  (D negative for a clearance; 'worst none' when no sample had the model within\n"
                 "  R), and of the samples below the one the model reaches farthest into, E the\n"
                 "  largest e for which the tool shrunk by e still meets it ('reach none' when no\n"
                 "  sample is below); then 'unchecked moves U' (moves before every axis was given).\n"
                 "  Exit 0 clean, 1 samples below.\n");
}

}  // namespace tarnwick::probe
