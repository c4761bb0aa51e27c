// Sub-commands of the exchange-format converters: "kvx2bnd" converts a geometry file into the
// boundary, profile and synch work files, "arcfilter" runs the arc and line recognition filter,
// "zbound" creates boundaries with the sibling libraries and reads them back, "projbnd" puts a
// profile boundary onto a model along a direction.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "contact/proj_bnd.h"
#include "cycle/base/fileutil.h"
#include "cycle/base/numfmt.h"
#include "geom/csys.h"
#include "models/arc_recognition.h"
#include "models/bnd_kvx.h"
#include "models/boundary.h"
#include "models/zboundary.h"
#include "probe.h"

namespace tarnwick::probe {
namespace {

// Gives frame a and frame b the same origin and unit axes, so no shift or rotation lies between
// them. kvx2bnd and zbound call this before they enter the converters. csys_init takes no
// arguments, so it has to come after both setters.
void identity_frames() {
    const vec3 o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    csys_set_a(&o, &x, &y, &z);
    csys_set_b(&o, &x, &y, &z);
    (void)csys_init();  // the identity frame cannot fail
}

// Succeeds only when the number uses up the whole text: "5" passes, while "5mm" stops at the m and
// an empty text consumes nothing, so both are refused. *out is written even on failure, so a
// caller has to leave on false instead of going on with its default.
bool read_number(const char* text, double* out) {
    const char* end = nullptr;
    *out = num_strtod(text, &end);
    return end != text && *end == '\0';
}

}  // namespace

// The block count is printed before the failure test, so a negative count still reaches the output
// ahead of exit_failed. A count of zero ends in success.
int kvx2bnd_command(int argc, char** argv) {
    const char* source = nullptr;
    const char* tmp = ".";
    double angle = 5;
    int plunge = 0;
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value matches only when another argument follows. A trailing
        // --tmp therefore falls through, is not taken as the file because of its dash, and ends in
        // the unexpected-argument branch.
        if (std::strcmp(argv[i], "--tmp") == 0 && i + 1 < argc) {
            tmp = argv[++i];
        } else if (std::strcmp(argv[i], "--angle") == 0 && i + 1 < argc) {
            if (!read_number(argv[++i], &angle)) {
                std::fprintf(stderr, "kvx2bnd: bad angle %s\n", argv[i]);
                return exit_bad_input;
            }
        } else if (std::strcmp(argv[i], "--plunge") == 0) {
            plunge = 1;
        } else if (source == nullptr && argv[i][0] != '-') {
            source = argv[i];
        } else {
            std::fprintf(stderr, "kvx2bnd: unexpected argument %s\n", argv[i]);
            return exit_bad_input;
        }
    }
    if (source == nullptr) {
        std::fprintf(stderr, "kvx2bnd: expected a geometry file\n");
        return exit_bad_input;
    }
    identity_frames();
    // The converter gets only the addresses of these variables, so the start values are what is
    // printed for a setting it leaves untouched.
    double surface = 500, depth = 1000;
    int infeed = 0, start_given = 0, synch = 0;
    vec3 start{0, 0, 0};
    // Zero-filled so that a work file the converter does not name stays an empty string and is
    // skipped when the names are printed.
    char names[bnd_kvx_out_count][256] = {};
    bnd_kvx_target t;
    t.geo_source = source;
    t.temp_directory = tmp;
    t.segment_angle = angle;
    t.surface = &surface;
    t.depth = &depth;
    t.infeed_direction = &infeed;
    t.start_point = &start;
    t.start_point_given = &start_given;
    t.synch_given = &synch;
    for (int i = 0; i < bnd_kvx_out_count; ++i) t.work_file[i] = names[i];
    t.work_file_size = sizeof names[0];
    // The plunge switch is not a field of the record. It is set separately, for 0 as well as 1,
    // and has to be in place before the conversion starts.
    bnd_plunge_output_set(plunge);
    const int blocks = bnd_from_kvx_target(&t);
    std::printf("blocks %d\n", blocks);
    if (blocks < 0) return exit_failed;
    // Indexed with the same i as work_file, so the order here has to follow the converter's output
    // order; a swap would label the files wrongly.
    const char* kinds[bnd_kvx_out_count] = {"bnd", "prf", "pr2", "snc", "trc", "seg"};
    for (int i = 0; i < bnd_kvx_out_count; ++i) {
        if (names[i][0] != '\0') std::printf("%s %s\n", kinds[i], names[i]);
    }
    std::printf("surface %.6f depth %.6f infeedDirection %d synch %d\n", surface, depth, infeed,
                synch);
    if (start_given != 0) std::printf("startPoint %.6f %.6f %.6f\n", start.x, start.y, start.z);
    return exit_ok;
}

void kvx2bnd_help(std::FILE* out) {
    std::fputs(
        "kvx2bnd GEOMETRY.kvx [--tmp DIR] [--angle DEG] [--plunge]\n"
        "    Converts an exchange geometry file into the boundary (bnd), profile (prf, pr2),\n"
        "    synch (snc) and trace (trc) work files named DIR/<pid>.<ending>; arcs become chords\n"
        "    of DEG degrees (default 5). --plunge writes the plunge lines. Prints the number of\n"
        "    closed blocks, the files written and the settings read from the file.\n\n",
        out);
}

// argc counts the command word too, so exactly three arguments are accepted. The exit code does
// not depend on whether a circle was found; a script has to read the printed result.
int arcfilter_command(int argc, char** argv) {
    double tol = 0;
    if (argc != 4 || !read_number(argv[3], &tol)) {
        std::fprintf(stderr, "arcfilter: expected IN.kvx OUT.kvx TOLERANCE\n");
        return exit_bad_input;
    }
    // The output path goes first here, the reverse of the command line order.
    const int result = arc_line_recognition(argv[2], argv[1], tol);
    std::printf("result %d\n", result);
    return exit_ok;
}

void arcfilter_help(std::FILE* out) {
    std::fputs(
        "arcfilter IN.kvx OUT.kvx TOLERANCE\n"
        "    Rewrites the contours of IN into OUT: closed runs of lines on one circle within the\n"
        "    chordal TOLERANCE become two half arcs, zero lines and moves are dropped. Prints\n"
        "    \"result 1\" when a circle was found, else \"result 0\".\n\n",
        out);
}

// Runs the creation step, then reads back the two files it names. The result and both paths are
// printed in either case, but only a result of 1 goes on to the read-back.
int zbound_command(int argc, char** argv) {
    const char* selection = nullptr;
    const char* work = ".";
    const char* lib = nullptr;
    const char* facet = "";
    std::string outline = " ";
    double radius = 1;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--work") == 0 && more) {
            work = argv[++i];
        } else if (std::strcmp(argv[i], "--lib") == 0 && more) {
            lib = argv[++i];
        } else if (std::strcmp(argv[i], "--facet") == 0 && more) {
            facet = argv[++i];
        } else if (std::strcmp(argv[i], "--outline") == 0 && more) {
            outline = argv[++i];
        } else if (std::strcmp(argv[i], "--radius") == 0 && more) {
            if (!read_number(argv[++i], &radius)) {
                std::fprintf(stderr, "zbound: bad radius %s\n", argv[i]);
                return exit_bad_input;
            }
        } else if (selection == nullptr && argv[i][0] != '-') {
            selection = argv[i];
        } else {
            std::fprintf(stderr, "zbound: unexpected argument %s\n", argv[i]);
            return exit_bad_input;
        }
    }
    // An outline path longer than zboundary_path_max is refused here, because the copy into
    // outline_path would otherwise cut it short without notice.
    if (selection == nullptr || outline.size() > zboundary_path_max) {
        std::fprintf(stderr, "zbound: expected a selection file\n");
        return exit_bad_input;
    }
    identity_frames();
    tool_shape cutter{};
    cutter.type = 1;
    cutter.radius = radius;
    cutter.corner = radius;
    // The creation call gets this array with its size instead of the option text, so it can put
    // another path there; the path printed and read afterwards is whatever the array then holds.
    // The extra byte is for the terminator of a path of maximum length.
    char outline_path[zboundary_path_max + 1];
    std::snprintf(outline_path, sizeof outline_path, "%s", outline.c_str());
    char output[zboundary_path_max + 1] = "";
    const int result = boundaries_create(lib, work, selection, 0.01, outline_path,
                                         sizeof outline_path, &cutter, output, sizeof output, facet);
    std::printf("result %d\noutline %s\noutput %s\n", result, outline_path, output);
    if (result != 1) return exit_failed;
    for (const char* path : {static_cast<const char*>(outline_path), static_cast<const char*>(output)}) {
        boundary_owner b{boundary_read(path, 0, 0)};
        // n numbers the records during the walk and is their count afterwards, so zero means that
        // nothing was read. That is reported as a line of text and does not change the exit code.
        int n = 0;
        for (const boundary_rec* p = b.get(); p != nullptr; p = p->next, ++n) {
            std::printf("%s boundary %d %s segments %d box %.6f %.6f %.6f %.6f\n", path, n,
                        p->outer != 0 ? "outer" : "island", p->segment_count, p->xmin, p->ymin,
                        p->xmax, p->ymax);
        }
        if (n == 0) std::printf("%s no boundary read\n", path);
    }
    return exit_ok;
}

void zbound_help(std::FILE* out) {
    std::fputs(
        "zbound SELECTION.kvx [--work DIR] [--lib DIR] [--facet F.3df] [--outline F.bnd]\n"
        "       [--radius R]\n"
        "    Creates boundaries with the sibling libraries (facet export, outline at 0.2, the\n"
        "    selection grown by the ball radius R cut to the outline) and reads the outline and\n"
        "    the result back with the BND reader: one line per boundary with its box.\n"
        "    The libraries come from $TARNWICK_SIBLING_DIR or the probe's own directory; --lib\n"
        "    only forms the library path.\n\n",
        out);
}

// The first two arguments without a leading dash become MODEL and PROFILES in that order, and a
// third is an error. Option values are consumed before that test, so a direction such as -1,0,0 is
// not mistaken for an option.
int projbnd_command(int argc, char** argv) {
    const char* model_path = nullptr;
    const char* profiles = nullptr;
    const char* work = ".";
    const char* extra = "";
    const char* extra2 = "";
    vec3 direction{0, 0, 1};
    double radius = 1;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--work") == 0 && more) {
            work = argv[++i];
        } else if (std::strcmp(argv[i], "--extra") == 0 && more) {
            extra = argv[++i];
        } else if (std::strcmp(argv[i], "--extra2") == 0 && more) {
            extra2 = argv[++i];
        } else if (std::strcmp(argv[i], "--radius") == 0 && more) {
            if (!read_number(argv[++i], &radius)) {
                std::fprintf(stderr, "projbnd: bad radius %s\n", argv[i]);
                return exit_bad_input;
            }
        } else if (std::strcmp(argv[i], "--dir") == 0 && more) {
            if (parse_three_numbers(argv[++i], &direction.x, &direction.y, &direction.z) != 3) {
                std::fprintf(stderr, "projbnd: bad direction %s\n", argv[i]);
                return exit_bad_input;
            }
        } else if (argv[i][0] != '-' && model_path == nullptr) {
            model_path = argv[i];
        } else if (argv[i][0] != '-' && profiles == nullptr) {
            profiles = argv[i];
        } else {
            std::fprintf(stderr, "projbnd: unexpected argument %s\n", argv[i]);
            return exit_bad_input;
        }
    }
    if (model_path == nullptr || profiles == nullptr || std::strlen(profiles) >= file_path_max) {
        std::fprintf(stderr, "projbnd: expected MODEL and PROFILES\n");
        return exit_bad_input;
    }
    // Serves as input and output: it starts as the profile path and is printed as the call leaves
    // it, so the path shown can differ from the argument. The length test above keeps the copy
    // from being cut.
    char boundary[file_path_max + 1];
    std::snprintf(boundary, sizeof boundary, "%s", profiles);
    const int result = projected_boundary_export(boundary, sizeof boundary, model_path, extra,
                                                 extra2, work, extra2[0] != '\0' ? 1 : 0, 0,
                                                 direction, radius);
    std::printf("result %d\nboundary %s\n", result, boundary);
    return result == 1 ? exit_ok : exit_failed;
}

void projbnd_help(std::FILE* out) {
    std::fputs(
        "projbnd MODEL PROFILES [--dir x,y,z] [--radius R] [--work DIR] [--extra F]\n"
        "        [--extra2 F]\n"
        "    Traces a ball of radius R along each profile of PROFILES over MODEL, looking along\n"
        "    the direction (default 0,0,1); writes DIR/proj.bnd and proj.kvx in the current\n"
        "    directory and prints the result and the boundary path (the profile file when\n"
        "    proj.bnd was not written).\n\n",
        out);
}

}  // namespace tarnwick::probe
