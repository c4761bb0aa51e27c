// The probe's level commands: cutting a saved drop-height grid at a level into a level mask
// with optional seeds (levelmask), the crossing segment pairs of two segment files found with
// the 2D segment collision tree (seg2d), and the contact sections of one triangle element with
// a step circle at a level (tricont).
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "contact/dropnet.h"
#include "contact/levelmask.h"
#include "contact/wcoll2d.h"
#include "curves/tricont.h"
#include "geom/tlist.h"
#include "geom/types.h"
#include "probe.h"

namespace tarnwick::probe {
namespace {

// Accepts a text only when all of it is one finite number: "2.5" passes, "2.5mm" and an empty text
// do not. The value is written even when the text is refused, so callers look at it only on true.
bool number(const char* s, double* v) {
    char* end = nullptr;
    *v = std::strtod(s, &end);
    return end != s && *end == '\0' && std::isfinite(*v);
}

// One "x1 y1 x2 y2" a line, '#' starts a comment.
bool read_segments(const char* path, std::vector<seg2>* out) {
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
        seg2 s{};
        char extra = 0;
        // Four conversions are the only good count. "1 2 3" gives 3, and "1 2 3 4 5" gives 5
        // because the last %c catches the extra text. A blank or comment-only line gives a
        // negative count and is skipped.
        const int n = std::sscanf(line, "%lf %lf %lf %lf %c", &s.x1, &s.y1, &s.x2, &s.y2, &extra);
        if (n <= 0) continue;
        if (n != 4 || !std::isfinite(s.x1) || !std::isfinite(s.y1) || !std::isfinite(s.x2) ||
            !std::isfinite(s.y2)) {
            std::fprintf(stderr, "tarnwick-probe: bad segment line in %s: %s", path, line);
            ok = false;
            break;
        }
        // Segments are stored without gaps for skipped lines, so the indices printed by seg2d
        // count segments and not file lines.
        out->push_back(s);
    }
    std::fclose(f);
    return ok;
}

// Releases a tree through the counted array at its head, so that unique_ptr can own the result of
// wcoll2d_build.
struct tree_free {
    void operator()(wcoll2d_tree* t) const { (void)counted_array_free(&t->head); }
};

template <class Net>
int cut(const Net* net, const seedlist* seeds, double z) {
    // The mask takes its rows, columns and spacings from the grid, so cell i, j of the mask
    // belongs to cell i, j of the net.
    levelmask_owner mask{levelmask_new(nullptr, net->rows, net->columns, net->row_spacing,
                                       net->column_spacing)};
    if (!mask) return exit_failed;
    int r = 0;
    // The choice is made at compile time because each library function accepts only its own grid
    // type; with a plain if, both calls would have to compile for both types.
    if constexpr (std::is_same_v<Net, DropNet>)
        r = levelmask_from_dropnet(net, seeds, z, mask.get());
    else
        r = levelmask_from_fdropnet(net, seeds, z, mask.get());
    for (int i = 0; i < mask->rows; ++i) {
        // The separator is written before each value but the first, so a row has no trailing
        // blank.
        for (int j = 0; j < mask->columns; ++j)
            std::printf("%s%d", j == 0 ? "" : " ", static_cast<int>(mask->cells[i][j]));
        std::printf("\n");
    }
    std::printf("result %d\nfree %d\n", r, mask->count);
    return exit_ok;
}

}  // namespace

void levelmask_help(std::FILE* out) {
    std::fputs(
        "  levelmask NET z [--seed r,c]...\n"
        "      cuts the grid file NET (written by dropnet --save, double or float cells) at\n"
        "      level z and prints the mask row by row (row 0 first): -2 no height, -1 blocked,\n"
        "      0 free; with seeds only the free regions that hold a seed stay free. Then\n"
        "      \"result R\" (0: a cell is free, -1: none) and \"free N\".\n",
        out);
}

void seg2d_help(std::FILE* out) {
    std::fputs(
        "  seg2d A.txt B.txt [--tol t] [--mode m]\n"
        "      builds the 2D segment trees of the two files (one \"x1 y1 x2 y2\" a line) and\n"
        "      queries them: mode 1 (default) prints every crossing or touching pair \"i j\"\n"
        "      (0-based line indices of segments), mode 0 only whether one exists. Then\n"
        "      \"result R\" and \"pairs N\".\n",
        out);
}

int levelmask_command(int argc, char** argv) {
    double z = 0.0;
    if (argc < 3 || !number(argv[2], &z)) {
        levelmask_help(stderr);
        return exit_bad_input;
    }
    std::vector<std::pair<int, int>> at;
    for (int i = 3; i < argc; ++i) {
        int r = 0, c = 0;
        char extra = 0;
        // The %c catches trailing text: "3,4" converts two items and passes, "3,4x" converts three
        // and is refused. The range is checked later, since the grid has not been loaded yet.
        if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc &&
            std::sscanf(argv[i + 1], "%d,%d%c", &r, &c, &extra) == 2) {
            at.emplace_back(r, c);
            ++i;
        } else {
            std::fprintf(stderr, "tarnwick-probe: unknown or incomplete option %s\n", argv[i]);
            return exit_bad_input;
        }
    }
    dropnet_owner net{dropnet_load(argv[1])};
    // The file is tried as a grid of doubles first and as a grid of floats only when that fails,
    // so exactly one of the two owners is filled past the test below.
    fdropnet_owner fnet{net ? nullptr : fdropnet_load(argv[1])};
    if (!net && !fnet) {
        std::fprintf(stderr, "tarnwick-probe: cannot read a drop-height grid from %s\n", argv[1]);
        return exit_bad_input;
    }
    seedlist_owner seeds{seedlist_new(static_cast<std::int32_t>(at.size()))};
    if (!seeds) return exit_failed;
    // seedlist_add takes a DropNet header whichever grid was loaded. For a float grid one is put
    // together from its origin, sizes and spacings, with the remaining pointers null.
    DropNet head{};
    if (net)
        dropnet_copy_header(net.get(), &head);
    else
        head = DropNet{fnet->x0, fnet->y0, fnet->rows, fnet->columns, fnet->row_spacing,
                       fnet->column_spacing, nullptr, nullptr, nullptr};
    for (const auto& [r, c] : at) {
        // Rows and columns count from 0, so in a grid of 10 rows the last valid row is 9. One seed
        // outside stops the command before any cut is made.
        if (r < 0 || r >= head.rows || c < 0 || c >= head.columns) {
            std::fprintf(stderr, "tarnwick-probe: seed %d,%d outside the grid\n", r, c);
            return exit_bad_input;
        }
        if (seedlist_add(seeds.get(), &head, r, c, z) < 0) return exit_failed;
    }
    // The same cut serves both grid types. The seed list is passed even when no --seed was given;
    // it is then empty.
    return net ? cut(net.get(), seeds.get(), z) : cut(fnet.get(), seeds.get(), z);
}

int seg2d_command(int argc, char** argv) {
    if (argc < 3) {
        seg2d_help(stderr);
        return exit_bad_input;
    }
    double tol = 0.0;
    int mode = wcoll2d_collect;
    for (int i = 3; i < argc; ++i) {
        double v = 0.0;
        // The option, its value and the value's range are tested in one condition, so a missing,
        // malformed or negative tolerance ends in the error branch below.
        if (std::strcmp(argv[i], "--tol") == 0 && i + 1 < argc && number(argv[i + 1], &v) && v >= 0.0) {
            tol = v;
            ++i;
        } else if (std::strcmp(argv[i], "--mode") == 0 && i + 1 < argc && number(argv[i + 1], &v) &&
                   (v == 0.0 || v == 1.0)) {
            // The value was compared with exactly 0 and 1 above, so the cast loses nothing.
            mode = static_cast<int>(v);
            ++i;
        } else {
            std::fprintf(stderr, "tarnwick-probe: unknown or incomplete option %s\n", argv[i]);
            return exit_bad_input;
        }
    }
    // Declared before the trees, so the segment arrays handed to wcoll2d_build outlive them:
    // locals are destroyed in reverse order.
    std::vector<seg2> a, b;
    if (!read_segments(argv[1], &a) || !read_segments(argv[2], &b)) return exit_bad_input;
    if (a.empty() || b.empty()) {
        std::fprintf(stderr, "tarnwick-probe: a segment file holds no segment\n");
        return exit_bad_input;
    }
    std::unique_ptr<wcoll2d_tree, tree_free> ta{
        wcoll2d_build(a.data(), static_cast<std::int32_t>(a.size()), tol, nullptr)};
    std::unique_ptr<wcoll2d_tree, tree_free> tb{
        wcoll2d_build(b.data(), static_cast<std::int32_t>(b.size()), tol, nullptr)};
    owner<counted_array, counted_array_free> pairs{pair_list_new(16)};
    if (!ta || !tb || !pairs) return exit_failed;
    const int r = wcoll2d_query(ta.get(), tb.get(), mode, nullptr, pairs.get());
    const auto* items = static_cast<const std::int32_t*>(pairs->items);
    // Each pair takes two consecutive integers, so pair k lies at 2k and 2k + 1: pair 3 is items 6
    // and 7. The first index belongs to A and the second to B, in the order the trees are passed.
    for (int k = 0; k < pairs->count; ++k) std::printf("%d %d\n", items[2 * k], items[2 * k + 1]);
    std::printf("result %d\npairs %d\n", r, pairs->count);
    return exit_ok;
}

void tricont_help(std::FILE* out) {
    std::fputs(
        "  tricont ball R | torus A r --circle cx cy rad --z z\n"
        "          --vertex x y z | --facet x y z x y z x y z | --edge x y z x y z\n"
        "      the tool positions on the step circle at level z where the cutter (ball radius\n"
        "      R, or torus ring radius A and tube radius r) touches the element: one \"x y z\"\n"
        "      a position, then \"result R\" (the count, 1 touching without points, -60 the\n"
        "      element inside the cutter, -11 a facet without plane).\n",
        out);
}

int tricont_command(int argc, char** argv) {
    bool ball = false;
    double big = 0.0, tube = 0.0, z = 0.0;
    int i = 1;
    // big is the radius of the ball or the ring radius of the torus, which may be 0; tube is set
    // for a torus only. i ends on the first option: 3 after "ball R", 4 after "torus A r".
    if (argc > 2 && std::strcmp(argv[1], "ball") == 0 && number(argv[2], &big) && big > 0.0) {
        ball = true;
        i = 3;
    } else if (argc > 3 && std::strcmp(argv[1], "torus") == 0 && number(argv[2], &big) &&
               number(argv[3], &tube) && big >= 0.0 && tube > 0.0) {
        i = 4;
    } else {
        tricont_help(stderr);
        return exit_bad_input;
    }
    arc2 circle{};
    circle.direction = 1;
    bool have_circle = false, have_z = false;
    int kind = 0;  // 1 vertex, 2 facet, 3 edge
    // Shared by the three element options, which fill its first 3, 9 or 6 numbers. When several
    // are given, the last one sets kind and overwrites the front of the array.
    std::array<double, 9> e{};
    auto numbers = [&](int at, int n, double* out) {
        // Refuses when the n arguments from at would run past the end. With argc 10 and n 3, at 7
        // passes and reads 7 to 9, while at 8 gives 11 >= 11 and is refused.
        if (at + n >= argc + 1) return false;
        for (int k = 0; k < n; ++k)
            if (!number(argv[at + k], &out[k])) return false;
        return true;
    };
    for (; i < argc; ++i) {
        const std::string opt = argv[i];
        double c[3] = {0, 0, 0};
        if (opt == "--circle" && numbers(i + 1, 3, c) && c[2] > 0.0) {
            circle.centre = pt2{c[0], c[1]};
            circle.radius = c[2];
            have_circle = true;
            // Steps over the values just read; the loop's own increment then steps over the option
            // word.
            i += 3;
        } else if (opt == "--z" && numbers(i + 1, 1, &z)) {
            have_z = true;
            i += 1;
        } else if (opt == "--vertex" && numbers(i + 1, 3, e.data())) {
            kind = 1;
            i += 3;
        } else if (opt == "--facet" && numbers(i + 1, 9, e.data())) {
            kind = 2;
            i += 9;
        } else if (opt == "--edge" && numbers(i + 1, 6, e.data())) {
            kind = 3;
            i += 6;
        } else {
            std::fprintf(stderr, "tarnwick-probe: unknown or incomplete option %s\n", opt.c_str());
            return exit_bad_input;
        }
    }
    // The circle, the level and the element have no usable defaults, so each is tracked while
    // parsing and all three are required, in any order.
    if (!have_circle || !have_z || kind == 0) {
        std::fprintf(stderr, "tarnwick-probe: --circle, --z and one element are required\n");
        return exit_bad_input;
    }
    vec3 pts[tricont_max_points]{};
    int r = 0;
    const vec3 v{e[0], e[1], e[2]};
    // All three element forms are built from the same numbers, but only the one named by kind is
    // used below. Numbers that were not given stay zero.
    const tri3 facet{{{e[0], e[1], e[2]}, {e[3], e[4], e[5]}, {e[6], e[7], e[8]}}};
    const seg3 edge{e[0], e[1], e[2], e[3], e[4], e[5]};
    if (kind == 1)
        r = ball ? tricont_ball_vertex_section(v, big, circle, z, &pts[0], &pts[1])
                 : tricont_torus_vertex_section(v, big, tube, circle, z, &pts[0], &pts[1]);
    else if (kind == 2)
        r = ball ? tricont_ball_facet_section(facet, big, circle, z, &pts[0], &pts[1])
                 : tricont_torus_facet_section(facet, big, tube, circle, z, &pts[0], &pts[1]);
    else
        r = ball ? tricont_ball_edge_section(edge, big, circle, z, pts)
                 : tricont_torus_edge_section(edge, big, tube, circle, z, &pts[0], &pts[1]);
    // A result of 1 may mean touching without points (vertices and horizontal facets): only
    // counts of written points are printed as points, and those sections write two.
    const int shown = kind == 3 ? r : (r == 2 ? 2 : 0);
    // The second bound keeps the reads inside pts whatever count is returned. Seventeen
    // significant digits are enough to read each double back unchanged.
    for (int k = 0; k < shown && k < tricont_max_points; ++k)
        std::printf("%.17g %.17g %.17g\n", pts[k].x, pts[k].y, pts[k].z);
    std::printf("result %d\n", r);
    return exit_ok;
}

}  // namespace tarnwick::probe
