// The probe's holder collision commands: the holder and head profiles and their meshes of
// revolution (holder-mesh), the triangle-triangle test on pairs from a file (tri-tri), and a
// tool position tested against a model with the holder and head collision trees
// (holder-test).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "contact/holder_data.h"
#include "contact/wcoll.h"
#include "geom/holder_geom.h"
#include "geom/model.h"
#include "geom/trilist.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "models/model_load.h"
#include "models/model_tris.h"
#include "models/stl.h"
#include "models/tool_profile.h"
#include "probe.h"

namespace tarnwick::probe {
namespace {

using ftrilist_owner = owner<ftrilist, ftrilist_free>;

// count finite numbers separated by commas, nothing else.
bool parse_list(const char* text, double* out, int count) {
    // strtod skips leading blanks, so "1, 2" passes, but a comma must follow each number directly,
    // so "1 ,2" fails. With a count of 3, "1,2" fails for want of a comma and "1,2,3," on the
    // final end test. Values read before a failure stay in out.
    const char* s = text;
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        out[i] = std::strtod(s, &end);
        if (end == s || !std::isfinite(out[i])) return false;
        s = end;
        if (i + 1 < count) {
            if (*s != ',') return false;
            ++s;
        }
    }
    return *s == '\0';
}

// The order is five z values and then four diameters, as the help texts list them. The numbers go
// through a local array, so g is left unchanged when the text is rejected.
bool parse_geom(const char* text, holder_geom* g) {
    double v[9];
    if (!parse_list(text, v, 9)) return false;
    g->z1 = v[0];
    g->z2 = v[1];
    g->z3 = v[2];
    g->z4 = v[3];
    g->z5 = v[4];
    g->d1 = v[5];
    g->d2 = v[6];
    g->d3 = v[7];
    g->dmax = v[8];
    return true;
}

// Returns the bad-input status for the caller to pass on. Messages that concern a usage error name
// the help option themselves.
int bad(const char* what) {
    std::fprintf(stderr, "tarnwick-probe: %s\n", what);
    return exit_bad_input;
}

// types runs parallel to segments, one entry for each index. Nine significant digits are enough to
// tell apart any two single-precision values.
void print_profile(const char* label, const tool_profile* p) {
    std::printf("profile %s segments %d\n", label, p->count);
    for (int i = 0; i < p->count; ++i) {
        const seg2& s = p->segments[i];
        std::printf("segment %.9g %.9g %.9g %.9g type %d\n", s.x1, s.y1, s.x2, s.y2, p->types[i]);
    }
}

// Returns false after a message when no mesh comes back, which the callers turn into exit_failed.
// An empty mesh isn't a failure: it prints a count of 0 and leaves out the box. The owner frees
// the mesh on both returns.
bool print_mesh(const char* label, const tool_profile* p, double tol) {
    ftrilist_owner mesh(profile_revolve_mesh(p, tol));
    if (!mesh) {
        std::fprintf(stderr, "tarnwick-probe: the %s mesh cannot be built\n", label);
        return false;
    }
    std::printf("mesh %s triangles %d", label, mesh->count);
    if (mesh->count > 0)
        std::printf(" box %.6f %.6f %.6f %.6f %.6f %.6f", static_cast<double>(mesh->min_x),
                    static_cast<double>(mesh->min_y), static_cast<double>(mesh->min_z),
                    static_cast<double>(mesh->max_x), static_cast<double>(mesh->max_y),
                    static_cast<double>(mesh->max_z));
    std::printf("\n");
    return true;
}

}  // namespace

int holder_mesh_command(int argc, char** argv) {
    holder_geom g{};
    bool have_geom = false;
    const char* profile = nullptr;
    const char* name = "Holder";
    double tol = 0.01;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Each option takes a value, so one test at the top covers them all and the argv[++i]
        // reads below stay in range. An unknown word in last place is therefore reported as
        // lacking a value.
        if (i + 1 >= argc) return bad("an option lacks its value (see holder-mesh --help)");
        if (a == "--geom") {
            if (!parse_geom(argv[++i], &g)) return bad("--geom wants z1,z2,z3,z4,z5,d1,d2,d3,dmax");
            have_geom = true;
        } else if (a == "--profile") {
            profile = argv[++i];
        } else if (a == "--name") {
            name = argv[++i];
        } else if (a == "--tol") {
            if (!parse_list(argv[++i], &tol, 1)) return bad("--tol wants a number");
        } else {
            return bad("unknown option (see holder-mesh --help)");
        }
    }
    // With --profile the contour comes from the file, and --geom, if given, supplies just the
    // starting height. Without --geom that height is 0, as g starts zeroed. The match on "Head" is
    // exact; any other name is read as a holder starting at z1.
    if (profile != nullptr) {
        const bool head = std::strcmp(name, "Head") == 0;
        tool_profile_owner p(tool_profile_read(profile, name, tol, head ? g.z3 : g.z1,
                                               head ? tool_profile_type_head : tool_profile_type_holder));
        if (!p) {
            std::fprintf(stderr, "tarnwick-probe: no contour %s with points in %s\n", name, profile);
            return exit_failed;
        }
        print_profile(name, p.get());
        return print_mesh(name, p.get(), tol) ? exit_ok : exit_failed;
    }
    if (!have_geom) return bad("holder-mesh wants --geom or --profile");
    // Without --profile both sections are built from the outline and --name has no effect. Both
    // must exist before anything is printed, so a failure here leaves stdout empty.
    tool_profile_owner holder(tool_profile_section1(g));
    tool_profile_owner head(tool_profile_section2(g));
    if (!holder || !head) return exit_failed;
    print_profile("holder", holder.get());
    print_profile("head", head.get());
    std::printf("max-angle holder %.9g head %.9g\n", tool_profile_max_angle(holder.get()),
                tool_profile_max_angle(head.get()));
    // The head mesh is tried only if the holder mesh was printed, so a failed holder ends the
    // output there.
    const bool ok = print_mesh("holder", holder.get(), tol) && print_mesh("head", head.get(), tol);
    return ok ? exit_ok : exit_failed;
}

void holder_mesh_help(std::FILE* out) {
    std::fprintf(out,
                 "holder-mesh --geom z1,z2,z3,z4,z5,d1,d2,d3,dmax [--tol t]\n"
                 "holder-mesh [--geom ...] --profile FILE [--name Holder|Head] [--tol t]\n"
                 "  The holder and head sections of the outline (or the named contour of an\n"
                 "  exchange file, starting at z1, or z3 for \"Head\"): one 'segment x1 y1 x2 y2\n"
                 "  type T' line per segment, then 'mesh NAME triangles N box ...' of the mesh\n"
                 "  of revolution at the tolerance (default 0.01).\n");
}

int tri_tri_command(int argc, char** argv) {
    if (argc != 2) return bad("tri-tri wants one file (see tri-tri --help)");
    std::FILE* f = std::fopen(argv[1], "r");
    if (f == nullptr) return bad("cannot open the pair file");
    char line[1024];
    int status = exit_ok;
    int number = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        ++number;
        // Cutting the line at '#' makes a full-line comment look like a blank one, and lets a pair
        // carry a remark after its numbers.
        char* hash = std::strchr(line, '#');
        if (hash != nullptr) *hash = '\0';
        double v[18];
        int n = 0;
        const char* s = line;
        char* end = nullptr;
        // Stops at 18 numbers or at the first thing that isn't a finite number. In the second case
        // s stays in front of the offending text, so the test for leftovers below finds it.
        while (n < 18) {
            v[n] = std::strtod(s, &end);
            if (end == s) break;
            if (!std::isfinite(v[n])) break;
            ++n;
            s = end;
        }
        while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r') ++s;
        if (n == 0 && *s == '\0') continue;
        // Catches short lines, stray text and a nineteenth number, which remains in s after the
        // loop. It breaks instead of returning so that the file is closed; results of earlier
        // pairs are already printed.
        if (n != 18 || *s != '\0') {
            std::fprintf(stderr, "tarnwick-probe: %s:%d: a pair line holds 18 numbers\n", argv[1], number);
            status = exit_bad_input;
            break;
        }
        // The first nine numbers are the corners of a, the rest those of b. For k = 2 that is v[6]
        // to v[8] and v[15] to v[17].
        tri3 a{}, b{};
        for (int k = 0; k < 3; ++k) {
            a.v[k] = vec3{v[3 * k], v[3 * k + 1], v[3 * k + 2]};
            b.v[k] = vec3{v[9 + 3 * k], v[10 + 3 * k], v[11 + 3 * k]};
        }
        std::printf("%d\n", tri_tri_intersect(a, b));
    }
    std::fclose(f);
    return status;
}

void tri_tri_help(std::FILE* out) {
    std::fprintf(out,
                 "tri-tri FILE\n"
                 "  One triangle pair per line (18 numbers: three corners of each, x y z);\n"
                 "  prints 1 when the two intersect or touch, else 0, one line per pair.\n");
}

int holder_test_command(int argc, char** argv) {
    if (argc < 2) return bad("holder-test wants a model file (see holder-test --help)");
    holder_geom g{};
    bool have_geom = false, have_at = false, have_axis = false;
    // Stays at the z direction unless --axis is given; the choice of test below depends on
    // have_axis, not on this value.
    vec3 at{}, axis{0, 0, 1};
    double tol = 0.05;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return bad("an option lacks its value (see holder-test --help)");
        double v[3];
        if (a == "--geom") {
            if (!parse_geom(argv[++i], &g)) return bad("--geom wants z1,z2,z3,z4,z5,d1,d2,d3,dmax");
            have_geom = true;
        } else if (a == "--at") {
            if (!parse_list(argv[++i], v, 3)) return bad("--at wants x,y,z");
            at = vec3{v[0], v[1], v[2]};
            have_at = true;
        } else if (a == "--axis") {
            if (!parse_list(argv[++i], v, 3)) return bad("--axis wants x,y,z");
            // The axis is scaled to unit length, so its typed length doesn't matter: 0,3,4 has
            // length 5 and becomes 0,0.6,0.8. Vectors shorter than 1e-9 have no usable direction
            // and are refused before the division.
            const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            if (len < 1e-9) return bad("--axis wants a direction");
            axis = vec3{v[0] / len, v[1] / len, v[2] / len};
            have_axis = true;
        } else if (a == "--tol") {
            if (!parse_list(argv[++i], &tol, 1) || tol <= 0) return bad("--tol wants a positive number");
        } else {
            return bad("unknown option (see holder-test --help)");
        }
    }
    if (!have_geom || !have_at) return bad("holder-test wants --geom and --at");
    // A ball tool whose other fields stay zero. It is declared before the model because m.tool
    // points to it.
    tool_shape tool{};
    tool.type = tool_type_ball;
    model m{};
    (void)model_init(&m, model_kind_triangles);
    m.tool = &tool;
    const char* path = argv[1];
    // Both ways of loading give 0 on success and leave the triangles in m. A load that succeeds
    // without producing triangles is treated as a failure too, since there would be nothing to
    // test against.
    const int loaded = model_is_stl(path) != 0 ? model_take_tris(&m, stl_read(path)) : model_load(&m, path);
    if (loaded != 0 || m.tris == nullptr) {
        model_free(&m);
        std::fprintf(stderr, "tarnwick-probe: cannot load a triangle model from %s\n", path);
        return exit_bad_input;
    }
    (void)model_build_grid(&m);
    int status = exit_ok;
    // Must succeed before either test is called, as they take no model or outline and work on what
    // is set up here. Just 1 counts as success.
    if (holder_check_setup(&m, g, tol, 0.0) != 1) {
        std::fprintf(stderr, "tarnwick-probe: the collision data cannot be built\n");
        status = exit_failed;
    } else {
        // Only the tilted test can fill in the index. After an upright test it is still -1, so the
        // triangle line is left out even when there is a collision.
        std::int32_t index = -1;
        // Giving --axis selects the tilted test even for 0,0,1, so the two tests can be compared
        // on the same upright position.
        const int r = have_axis ? holder_test_tilted(at, axis, &index) : holder_collides(at);
        if (r == 1) std::printf("free\n");
        else std::printf("%d\n", r);
        // Asked for after the test, because it takes no arguments and can report just what the
        // test has stored.
        std::printf("kind %d\n", holder_collision_kind());
        if (r != 1 && index >= 0) std::printf("triangle %d\n", index);
    }
    // Reached after a failed setup as well as after a test. The collision data is released before
    // the model it was built from.
    holder_check_free();
    model_free(&m);
    return status;
}

void holder_test_help(std::FILE* out) {
    std::fprintf(out,
                 "holder-test MODEL --geom z1,z2,z3,z4,z5,d1,d2,d3,dmax --at x,y,z [--axis ax,ay,az]\n"
                 "            [--tol t]\n"
                 "  Builds the holder and head meshes of the outline (tolerance t, default 0.05)\n"
                 "  and the tree of the model's triangles, then tests the tool tip at the point:\n"
                 "  upright without --axis, tilted along the axis with it. Prints 'free' or the\n"
                 "  code (-2 part, -3 holder file, -4 head file, -10 model copy), then 'kind K'\n"
                 "  (0 none, 1 cutter, 2 holder, 3 head, 4 taper) and the part triangle hit.\n");
}

}  // namespace tarnwick::probe
