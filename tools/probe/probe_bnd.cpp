// The probe's boundary commands: reading BND files (with shrink, offset and nesting by
// orientation), the intervals of a straight guide line, and the point tests.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "curves/pcurve.h"
#include "geom/seg2geom.h"
#include "models/boundary.h"
#include "probe.h"

namespace tarnwick::probe {
namespace {

using curve_owner = pcurve_owner;

// Succeeds only when the whole text is one finite number: "1.5mm" stops short of the end, "inf"
// and "nan" parse but fail the finite test, and an empty text or a lone "+" leaves nothing to
// read. After a failure *value may already hold the part that was read, so callers must stop on
// false.
bool parse_number(const char* text, double* value) {
    const std::string_view s(text);
    const char* first = s.data();
    const char* last = first + s.size();
    // from_chars takes a leading minus but no plus, so the plus is stepped over here.
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, *value, std::chars_format::general);
    return ec == std::errc() && end == last && first != last && std::isfinite(*value);
}

// Accepts any whole decimal int, not just 1 and -1, and hands it on as it is. A leading plus is
// refused, since from_chars does not take one.
bool parse_sign(const char* text, int* value) {
    const std::string_view s(text);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// Messages go to stderr so that stdout carries results only. Returning the exit status lets a
// command report and leave in one statement.
int refuse(const char* command, const std::string& message) {
    std::fprintf(stderr, "tarnwick-probe %s: %s\n", command, message.c_str());
    return exit_bad_input;
}

// The readers signal every failure with the same empty chain, so the message has to list the
// possible causes together.
int no_boundaries(const char* command, const char* path) {
    return refuse(command, std::string(path) +
                               ": no boundary read (missing file, no block of two distinct points, or a centre "
                               "line of more than " +
                               std::to_string(bnd_cln_max_points) + " points)");
}

// 1-based position of the record in the chain; 0 when it is not in it.
int position_of(const boundary_rec* chain, const boundary_rec* b) {
    int i = 1;
    for (const boundary_rec* c = chain; c != nullptr; c = c->next, ++i) {
        // Records are matched by address, not by content, so two equal contours keep their own
        // positions.
        if (c == b) return i;
    }
    return 0;
}

// Shoelace sum, positive for a counterclockwise contour and negative for a clockwise one. The unit
// square from (0,0) by way of (1,0) gives 0 + 1 + 1 + 0 = 2, halved to 1. Each term uses both ends
// of its own segment, so the order of the segments does not matter, but the contour must be
// closed. No segments give 0.
double signed_area(const boundary_rec& b) {
    double sum = 0.0;
    for (std::int32_t i = 0; i < b.segment_count; ++i) {
        const seg2& s = b.segments[i];
        sum += s.x1 * s.y2 - s.x2 * s.y1;
    }
    return sum / 2;
}

// Prints the record as it stands at the call, so any offset must be applied before. A null
// offset_result leaves the offset field out of the line.
void print_boundary(const boundary_rec* chain, const boundary_rec& b, int index, const int* offset_result) {
    std::printf("boundary %d %s segments %d box %.9g %.9g %.9g %.9g area %.9g z_low %.9g cln %d", index,
                b.outer != 0 ? "outer" : "island", b.segment_count, b.xmin, b.ymin, b.xmax, b.ymax, signed_area(b),
                b.z_low, b.cln_count);
    if (offset_result != nullptr) std::printf(" offset %d", *offset_result);
    // The count stands before the positions in the output, so the links are walked twice.
    int links = 0;
    for (const boundary_island_link* l = b.islands; l != nullptr; l = l->next) ++links;
    std::printf(" islands %d", links);
    for (const boundary_island_link* l = b.islands; l != nullptr; l = l->next)
        std::printf(" %d", position_of(chain, l->island));
    std::fputc('\n', stdout);
    ring points;
    // Start points alone describe a closed contour: the end of the last segment is the start of
    // the first and need not be repeated.
    for (std::int32_t i = 0; i < b.segment_count; ++i) points.push_back(pt2{b.segments[i].x1, b.segments[i].y1});
    write_ring(stdout, points);
    // The blank line ends the ring, as the polygon format requires.
    std::fputc('\n', stdout);
}

int run_bnd(int argc, char** argv) {
    const char* path = nullptr;
    double shrink = 0.0, offset = 0.0;
    bool with_offset = false, nested = false;
    int sign = 1;
    for (int i = 1; i < argc; ++i) {
        // An option given last without its value matches none of the option branches and, starting
        // with '-', ends as an unexpected argument.
        const bool has_value = i + 1 < argc;
        if (std::strcmp(argv[i], "--shrink") == 0 && has_value) {
            if (!parse_number(argv[++i], &shrink)) return refuse("bnd", "bad --shrink value");
        } else if (std::strcmp(argv[i], "--offset") == 0 && has_value) {
            // The value is consumed here, so a negative one such as "--offset -2" never reaches
            // the test that refuses a leading '-'.
            if (!parse_number(argv[++i], &offset)) return refuse("bnd", "bad --offset value");
            with_offset = true;
        } else if (std::strcmp(argv[i], "--nested") == 0 && has_value) {
            if (!parse_sign(argv[++i], &sign)) return refuse("bnd", "bad --nested sign");
            nested = true;
        } else if (argv[i][0] != '-' && path == nullptr) {
            path = argv[i];
        } else {
            return refuse("bnd", std::string("unexpected argument \"") + argv[i] + "\"");
        }
    }
    if (path == nullptr) return refuse("bnd", "no file given");
    // Shrinking happens while the file is read; the offset is applied later, contour by contour,
    // to the result.
    const boundary_owner chain(nested ? boundary_read_nested(path, 0.0, shrink, sign)
                                      : boundary_read(path, 0.0, shrink));
    if (!chain) return no_boundaries("bnd", path);
    int count = 0, outer = 0;
    bool offset_failed = false;
    for (boundary_rec* b = chain.get(); b != nullptr; b = b->next) {
        int r = 0;
        if (with_offset) {
            r = boundary_offset(b, offset);
            // One failed offset does not stop the run: the remaining boundaries are still printed,
            // and the failure shows in the exit status.
            offset_failed = offset_failed || r != 1;
        }
        print_boundary(chain.get(), *b, ++count, with_offset ? &r : nullptr);
        if (b->outer != 0) ++outer;
    }
    std::printf("boundaries %d\nouter %d\nislands %d\n", count, outer, count - outer);
    return offset_failed ? exit_failed : exit_ok;
}

int run_intervals(int argc, char** argv) {
    // The command name counts in argc: 6 is the plain form, 8 adds "--contact" and its value.
    if (argc != 6 && argc != 8) return refuse("intervals", "usage: intervals FILE x0 y0 x1 y1 [--contact d]");
    vec3 a{0, 0, 0}, e{0, 0, 0};
    if (!parse_number(argv[2], &a.x) || !parse_number(argv[3], &a.y) || !parse_number(argv[4], &e.x) ||
        !parse_number(argv[5], &e.y))
        return refuse("intervals", "bad guide line coordinates");
    double contact = 0.0;
    if (argc == 8 && (std::strcmp(argv[6], "--contact") != 0 || !parse_number(argv[7], &contact)))
        return refuse("intervals", "bad --contact option");
    const boundary_owner chain(boundary_read(argv[1], contact, 0.0));
    if (!chain) return no_boundaries("intervals", argv[1]);
    const curve_owner guide(pcurve_from_points(&a, &e));
    if (!guide) return refuse("intervals", "no memory for the guide line");
    bool failed = false;
    int index = 0;
    for (boundary_rec* b = chain.get(); b != nullptr; b = b->next) {
        // Counted before islands are skipped, so the printed numbers are positions in the whole
        // chain, as in the "bnd" output.
        ++index;
        if (b->outer == 0) continue;
        const int r = boundary_cut_intervals(b, guide.get());
        // A negative result marks the run as failed, while later boundaries are still cut and
        // printed.
        failed = failed || r < 0;
        std::printf("boundary %d intervals %d\n", index, r);
        for (std::int32_t i = 0; i < b->interval_count; ++i)
            std::printf("interval %.9g %.9g\n", b->intervals[i].from, b->intervals[i].to);
    }
    std::printf("length %.9g\n", guide->end);
    return failed ? exit_failed : exit_ok;
}

int run_inside(int argc, char** argv) {
    if (argc != 4) return refuse("bnd-inside", "usage: bnd-inside FILE x y");
    vec3 p{0, 0, 0};
    if (!parse_number(argv[2], &p.x) || !parse_number(argv[3], &p.y)) return refuse("bnd-inside", "bad point");
    const boundary_owner chain(boundary_read(argv[1], 0.0, 0.0));
    if (!chain) return no_boundaries("bnd-inside", argv[1]);
    int inside = 0, index = 0;
    bool failed = false;
    for (boundary_rec* b = chain.get(); b != nullptr; b = b->next) {
        ++index;
        const int winding = boundary_contains_point(b, &p);
        // An island gets its winding result only and has no direct say in the final answer; it
        // counts through the outer boundary that links to it.
        if (b->outer == 0) {
            std::printf("boundary %d island winding %d\n", index, winding);
            continue;
        }
        // The boundary alone with its islands: a copy of the record cut off the chain.
        if (boundary_islands_copy(b) != 1) return refuse("bnd-inside", "no memory for the island copies");
        boundary_rec alone = *b;
        // Only the copy loses its successor, so the loop can still go on from b to the next
        // record.
        alone.next = nullptr;
        // The inside test receives just the point, so it relies on state left by this call. The
        // order set, test, clear must be kept for every boundary, or one boundary's triangles
        // could answer for another.
        const int set = boundary_tri_set(&alone);
        const int tri = boundary_tri_inside(&p);
        boundary_tri_clear();
        failed = failed || set != 1;
        // The point counts as inside when at least one outer boundary's triangulated test says so;
        // the winding results are printed for comparison only.
        if (tri == 1) inside = 1;
        std::printf("boundary %d outer winding %d tri %d\n", index, winding, tri);
    }
    std::printf("inside %d\n", inside);
    return failed ? exit_failed : exit_ok;
}

}  // namespace

void bnd_help(std::FILE* out) {
    std::fputs(
        "  bnd FILE [--shrink s] [--offset d] [--nested sign]\n"
        "      reads the BND boundary file (islands by pairs, or with --nested by orientation:\n"
        "      sign x orientation > 0 is outer), shrinking outer boundaries and growing islands\n"
        "      by s, then offsets every contour by d (positive outward); per boundary a line\n"
        "      \"boundary I outer|island segments N box X0 Y0 X1 Y1 area A z_low Z cln C\n"
        "      [offset R] islands K I1 .. IK\" (islands by their position in the file), then its\n"
        "      contour as a ring; last \"boundaries N\", \"outer N\" and \"islands N\"\n",
        out);
}

void intervals_help(std::FILE* out) {
    std::fputs(
        "  intervals FILE x0 y0 x1 y1 [--contact d]\n"
        "      the parameter intervals (0 at (x0, y0), arc length) of the straight guide line\n"
        "      inside each outer boundary of FILE and outside its islands, with the contact\n"
        "      offset d; per outer boundary \"boundary I intervals N\" and N lines\n"
        "      \"interval FROM TO\", last \"length L\"\n",
        out);
}

void inside_help(std::FILE* out) {
    std::fputs(
        "  bnd-inside FILE x y\n"
        "      the point tests of (x, y) against the boundaries of FILE: per boundary its\n"
        "      winding test, and for outer boundaries the test of the triangulated boundary\n"
        "      with its islands (1 inside, 0 outside or in an island); last \"inside 0|1\"\n",
        out);
}

// The run functions are local to this source; these wrappers give them the external names declared
// in probe.h.
int bnd_command(int argc, char** argv) { return run_bnd(argc, argv); }
int intervals_command(int argc, char** argv) { return run_intervals(argc, argv); }
int inside_command(int argc, char** argv) { return run_inside(argc, argv); }

}  // namespace tarnwick::probe
