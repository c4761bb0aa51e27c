// Exchange-format writers for stock outlines and level path runs: contour objects, stock
// boundary chains, contour file merging, stock pieces and polyline reduction.
#include "zlevel/exchange/zexchange.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "curves/zmil_lines_arcs.h"
#include "cycle/base/error.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/zfin_settings.h"
#include "geom/geom2d.h"
#include "zlevel/exchange/zlevel_state.h"
#include "zlevel/exchange/zmil_kvx.h"

namespace tarnwick {
namespace {

// Each value gets its own buffer, so one fprintf call can take several formatted numbers at once.
// The objects are named locals in the callers, which keeps the text alive until the call has
// returned.
struct fixed8 {
    char text[num_fixed_size];
    explicit fixed8(double v) { num_fixed(text, sizeof text, v, 8); }
};

// Only the value 1 selects the left side; every other value gives the right. The text ends its own
// line, so a further newline in a caller's format produces an empty line.
const char* side_line() {
    return zfin_settings_get()->seite == 1 ? "  vsideOfCompensation( leftOfContour )\n"
                                           : "  vsideOfCompensation( rightOfContour )\n";
}

char arc_sign(const zmil_element& e) { return e.direction == 1 ? '+' : '-'; }

// The start point comes as a parameter instead of from e.start, so that kvx_write_elements can
// substitute the remembered end point. Only the start is replaced; end and centre go out as
// stored.
void write_full(std::FILE* f, const zmil_element& e, pt2 start, const char* tag) {
    const fixed8 sx(start.x), ex(e.end.x), sy(start.y), ey(e.end.y);
    if (e.kind == zmil_kind_arc) {
        const fixed8 cx(e.centre.x), cy(e.centre.y);
        std::fprintf(f, "  oA%s( o[%c] x[%s/%s/%s] y[%s/%s/%s] )\n", tag, arc_sign(e), sx.text,
                     ex.text, cx.text, sy.text, ey.text, cy.text);
    } else {
        std::fprintf(f, "  oL%s( x[%s/%s] y[%s/%s] )\n", tag, sx.text, ex.text, sy.text, ey.text);
    }
}

// Nothing stands before the first slash, so the start is implied by the end of the line written
// before. An element must therefore follow a full one, and e.start is ignored: a gap between two
// elements would not show in the output.
void write_short(std::FILE* f, const zmil_element& e) {
    const fixed8 ex(e.end.x), ey(e.end.y);
    if (e.kind == zmil_kind_arc) {
        const fixed8 cx(e.centre.x), cy(e.centre.y);
        std::fprintf(f, "  oA( o[%c] x[/%s/%s] y[/%s/%s] )\n", arc_sign(e), ex.text, cx.text,
                     ey.text, cy.text);
    } else {
        std::fprintf(f, "  oL( x[/%s] y[/%s] )\n", ex.text, ey.text);
    }
}

// Coordinates go out with "%lf", that is six decimals, whereas the polyline and element writers
// use fixed8. From the second segment on only end points are written, so the segments must be
// connected in order.
void write_stock_one(std::FILE* f, const boundary_rec* b) {
    std::fprintf(f, "\noContour(id[stock]){\n%s\n", side_line());
    for (std::int32_t i = 0; i < b->segment_count; ++i) {
        const seg2& s = b->segments[i];
        if (i == 0)
            std::fprintf(f, "  oL[start](x[%lf/%lf] y[%lf/%lf] )\n", s.x1, s.x2, s.y1, s.y2);
        else
            std::fprintf(f, "  oL(x[/%lf] y[/%lf] )\n", s.x2, s.y2);
    }
    std::fprintf(f, "}\n");
}

}  // namespace

int kvx_write_contour_head(std::FILE* file, const char* id, double z) {
    if (file == nullptr || id == nullptr) return 0;
    std::fprintf(file, "oContour(id[%s]){\n", id);
    if (std::strcmp(id, "stock") == 0) std::fprintf(file, "  vstock(true)\n");
    std::fprintf(file, "%s  vzconst(%lf)\n\n", side_line(), z);
    return 1;
}

int kvx_write_element_contour(std::FILE* file, const char* id, const zmil_elements* elements,
                              int start, double z) {
    if (file == nullptr || id == nullptr || elements == nullptr) return 0;
    // Tested before the head is written, so a refused call leaves no half-open contour in the
    // file.
    if (start < 0 || start >= elements->count) return 0;
    kvx_write_contour_head(file, id, z);
    for (int i = start; i < elements->count; ++i) {
        const zmil_element& e = elements->elements[i];
        if (i == start) write_full(file, e, e.start, "[start]");
        else write_short(file, e);
    }
    std::fprintf(file, "}\n\n");
    return 1;
}

// Works across calls through g_zlevel_state: each successful call leaves its last end point there,
// and the next call may start from it. Call kvx_write_elements_forget before output that must not
// join the previous elements.
int kvx_write_elements(std::FILE* file, const zmil_elements* elements, int start) {
    if (file == nullptr || elements == nullptr || start < 0 || start >= elements->count) return 0;
    for (int i = start; i < elements->count; ++i) {
        const zmil_element& e = elements->elements[i];
        if (i == start) {
            pt2 s = e.start;
            // Closes small gaps between successive calls. With a remembered end of (10, 5), a
            // start of (10.006, 5) is 0.006 away, within 0.01, and is written as (10, 5). The
            // change is made on a copy, so the caller's elements keep their own start.
            if (g_zlevel_state.kvx_last_valid && pt2_distance(s, g_zlevel_state.kvx_last_end) <= kvx_join_snap)
                s = g_zlevel_state.kvx_last_end;
            write_full(file, e, s, "");
        } else {
            write_short(file, e);
        }
    }
    // The checks at the top guarantee at least one element here, so the index count - 1 is valid.
    g_zlevel_state.kvx_last_end = elements->elements[elements->count - 1].end;
    g_zlevel_state.kvx_last_valid = true;
    return 1;
}

// Clearing the flag is enough: the stored point is read only after the flag has been tested.
void kvx_write_elements_forget() { g_zlevel_state.kvx_last_valid = false; }

int kvx_write_contour_end(std::FILE* file) {
    if (file == nullptr) return 0;
    std::fprintf(file, "}\n");
    return 1;
}

int kvx_write_clip_begin(std::FILE* file) {
    if (file == nullptr) return 0;
    std::fprintf(file, "\n  vclip(true)\n");
    return 1;
}

int kvx_write_clip_end(std::FILE* file, bool whole) {
    if (file == nullptr) return 0;
    std::fprintf(file, whole ? "\n  vclip(false)\n\n" : "  vclip(false)\n\n");
    return 1;
}

int kvx_write_polyline_contour(std::FILE* file, const char* id, const seg2* segments, int count) {
    if (file == nullptr || id == nullptr || segments == nullptr || count < 1) return 0;
    std::fprintf(file, "oContour(id[%s]){\n", id);
    if (std::strcmp(id, "stock") == 0) std::fprintf(file, "  vstock(true)\n");
    std::fprintf(file, "%s\n", side_line());
    for (int i = 0; i < count; ++i) {
        const seg2& s = segments[i];
        if (i == 0) {
            const fixed8 sx(s.x1), ex(s.x2), sy(s.y1), ey(s.y2);
            std::fprintf(file, "  oL[start]( x[%s/%s] y[%s/%s] )\n", sx.text, ex.text, sy.text,
                         ey.text);
        } else {
            const fixed8 ex(s.x2), ey(s.y2);
            std::fprintf(file, "  oL( x[/%s] y[/%s] )\n", ex.text, ey.text);
        }
    }
    std::fprintf(file, "}\n");
    return 1;
}

int kvx_write_stock_boundaries(std::FILE* file, const boundary_rec* boundary) {
    if (file == nullptr || boundary == nullptr) return 0;
    // The outlines of the whole chain go out first and the islands follow in a second pass. An
    // empty boundary ends the call with 0, but outlines written before it stay in the file.
    for (const boundary_rec* b = boundary; b != nullptr; b = b->next) {
        if (b->segment_count < 1 || b->segments == nullptr) return 0;
        write_stock_one(file, b);
    }
    for (const boundary_rec* b = boundary; b != nullptr; b = b->next) {
        // The null test matters because the recursive call answers 0 for a null chain, which would
        // turn a boundary without islands into a failure.
        if (b->island_copies != nullptr && kvx_write_stock_boundaries(file, b->island_copies) != 1)
            return 0;
    }
    return 1;
}

int kvx_append_stock_islands(const char* path, const boundary_rec* boundary) {
    // Decided before the file is opened: append mode would otherwise create an empty file for a
    // boundary without islands.
    if (boundary == nullptr || boundary->island_copies == nullptr) return 0;
    std::FILE* f = path == nullptr ? nullptr : std::fopen(path, "a");
    if (f == nullptr) return -1;
    const int rc = kvx_write_stock_boundaries(f, boundary->island_copies);
    std::fclose(f);
    return rc;
}

int kvx_merge_contour_file(const char* target, const char* source) {
    if (source == nullptr || source[0] == '\0') return 0;
    if (target == nullptr || target[0] == '\0') return kvx_err_no_target;
    std::FILE* probe = std::fopen(target, "r");
    // With no readable target the source is renamed as a whole, so its lines before the first
    // contour are kept and the source name disappears. In the append case below the source file
    // remains.
    if (probe == nullptr) return std::rename(source, target) == 0 ? 1 : -1;
    std::fclose(probe);
    std::FILE* in = std::fopen(source, "r");
    if (in == nullptr) return -1;
    std::FILE* out = std::fopen(target, "a");
    if (out == nullptr) {
        std::fclose(in);
        return -1;
    }
    char line[kvx_merge_line_bytes];
    bool copying = false;
    bool at_line_start = true;
    while (std::fgets(line, sizeof line, in) != nullptr) {
        // A line longer than the buffer arrives in parts; only a part that starts a line can
        // start the copy.
        if (!copying && at_line_start && std::strstr(line, "oContour") != nullptr) copying = true;
        if (copying) std::fputs(line, out);
        // A line of 1500 characters arrives as 1023 and then 477; the first part has no newline,
        // so the second is not taken for a line start. Parts are copied unchanged and join up
        // again in the target.
        at_line_start = std::strchr(line, '\n') != nullptr;
    }
    std::fclose(in);
    std::fclose(out);
    return 1;
}

namespace {

// Header, stock polyline, then each run of the path (a gap above kvx_run_gap starts the next)
// handed to write_run with its number.
template <class WriteRun>
int write_stock_and_runs(const char* path, const boundary_rec* stock, const pkont3d* runs,
                         WriteRun write_run) {
    if (path == nullptr || stock == nullptr || runs == nullptr) return -1;
    std::vector<seg2> run;
    try {
        // No run can hold more segments than the path, so this room suffices for all later
        // push_back calls and they cannot throw outside this try block. It also comes before the
        // file is opened, so running out of memory here leaves an existing file untouched.
        run.reserve(static_cast<std::size_t>(runs->count));
    } catch (const std::bad_alloc&) {
        error_report(-1, zmil_kvx_source, __LINE__);
        return -1;
    }
    std::FILE* f = std::fopen(path, "wt");
    if (f == nullptr) return -1;
    (void)kvx_write_file_header(f);  // 0 only for a null stream
    (void)kvx_write_polyline_contour(f, "stock", stock->segments, stock->segment_count);
    int number = 0;
    int result = 1;
    // Numbers are given out only to runs that hold segments, so they stay consecutive from 1.
    // After a failed run the negative result blocks every later write, while the loop still runs
    // to its end and the file is closed normally.
    const auto flush = [&]() {
        if (run.empty() || result < 0) return;
        char id[16];
        std::snprintf(id, sizeof id, "%d", ++number);
        if (write_run(f, id, run) < 0) result = -1;
        run.clear();
    };
    for (std::int32_t i = 0; i < runs->count; ++i) {
        const seg3& s = runs->segments[i];
        // Compares the start with the previous end in x and y separately; z plays no part. An end
        // at x = 10 followed by a start at x = 10.00002 opens a new run.
        if (!run.empty() && (std::fabs(s.x1 - run.back().x2) > kvx_run_gap ||
                             std::fabs(s.y1 - run.back().y2) > kvx_run_gap))
            flush();
        run.push_back({s.x1, s.y1, s.x2, s.y2});  // within the reserved room
    }
    // No gap follows the last run, so it has to be written here.
    flush();
    std::fclose(f);
    return result;
}

}  // namespace

int kvx_write_stock_runs_reduced(const char* path, const boundary_rec* stock, const pkont3d* runs) {
    const double tolerance = zfin_settings_get()->precision;
    return write_stock_and_runs(path, stock, runs, [&](std::FILE* f, const char* id, std::vector<seg2>& run) {
        // The reduction packs the kept segments at the front and the vector keeps its old size, so
        // only the first n entries may be written.
        const int n = zmil_reduce_polyline(run.data(), static_cast<int>(run.size()),
                                           kvx_reduce_chord_limit, tolerance);
        if (n < 0) return -1;
        (void)kvx_write_polyline_contour(f, id, run.data(), n);
        return 1;
    });
}

int kvx_write_stock_runs_fitted(const char* path, const boundary_rec* stock, const pkont3d* runs) {
    const double tolerance = zfin_settings_get()->precision;
    // Evaluated before write_stock_and_runs checks its arguments, hence the null and count tests
    // here. All runs share this one height.
    const double z = runs != nullptr && runs->count > 0 ? runs->segments[0].z1 : 0.0;
    return write_stock_and_runs(path, stock, runs, [&](std::FILE* f, const char* id, std::vector<seg2>& run) {
        zmil_elements_owner elements{zmil_elements_new(static_cast<int>(run.size()))};
        if (!elements) return -1;
        if (zmil_fit_lines_arcs(run.data(), static_cast<int>(run.size()), tolerance, elements.get()) < 0)
            return -1;
        (void)kvx_write_element_contour(f, id, elements.get(), 0, z);
        return 1;
    });
}

int zmil_contour_piece(const seg2* contour, int n, double a, double b, seg_list* out) {
    if (contour == nullptr || out == nullptr || n < 1) return 0;
    if (a == b || a < 0 || b < 0 || a > n || b > n) return 0;
    const auto point_at = [&](double t) -> pt2 {
        int i = static_cast<int>(std::floor(t));
        double f = t - i;
        // Parameter n has no segment of its own and stands for the end of the last one, index n -
        // 1 with fraction 1.
        if (i >= n) {
            i = n - 1;
            f = 1.0;
        }
        const seg2& s = contour[i];
        return {s.x1 + f * (s.x2 - s.x1), s.y1 + f * (s.y2 - s.y1)};
    };
    // Walk segment by segment from a to b, wrapping at n.
    const double end = a < b ? b : b + n;
    int written = 0;
    double t = a;
    // Each step goes to the next whole parameter or to the end. For n = 4, a = 3.5, b = 1.25 the
    // end is 5.25 and the steps are 3.5 to 4, 4 to 5 and 5 to 5.25, giving three segments on
    // contour segments 3, 0 and 1.
    while (t < end) {
        const double next_whole = std::floor(t) + 1.0;
        const double stop = next_whole < end ? next_whole : end;
        const pt2 p = point_at(std::fmod(t, static_cast<double>(n)));
        // A stop of exactly n is not wrapped, so the piece ends at the last segment's own end
        // point; the following step starts at parameter 0 through fmod.
        const pt2 q = point_at(stop > n ? stop - n : stop);
        if (seg_list_add(out, {p.x, p.y, q.x, q.y}) < 0) return -1;
        ++written;
        t = stop;
    }
    return written;
}

int zmil_reduce_polyline(seg2* segments, int n, double chord_limit, double tolerance) {
    if (segments == nullptr || n < 2) return n;
    std::vector<char> kept;
    try {
        kept.assign(static_cast<std::size_t>(n), 1);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // The first and last segments are never candidates, so both ends of the polyline stay where
    // they are. Dropping segment s removes the vertex at its end.
    for (int s = 1; s <= n - 2; ++s) {
        int p = s - 1;
        while (p > 0 && !kept[static_cast<std::size_t>(p)]) --p;
        const int q = s + 1;
        // The chord runs from the end of the last kept segment before s to the end of the segment
        // after it, which is the line that would replace the vertices between.
        const pt2 a{segments[p].x2, segments[p].y2};
        const pt2 b{segments[q].x2, segments[q].y2};
        const double chord = pt2_distance(a, b);
        if (chord > chord_limit) continue;
        // Dropped without the cover test; this also keeps a chord near zero out of the division
        // below.
        if (chord < zmil_reduce_min_chord) {
            kept[static_cast<std::size_t>(s)] = 0;
            continue;
        }
        const seg2 line{a.x, a.y, b.x, b.y};
        bool covered = true;
        // Vertices dropped earlier since p are tested again against the new chord, so small
        // deviations cannot add up over many drops. With tolerance 0.01, the vertex (1, 0.006)
        // between (0, 0) and (2, 0) is covered.
        for (int k = p + 1; k <= q - 1 && covered; ++k) {
            const pt2 e{segments[k].x2, segments[k].y2};
            const double d = pt2_distance(a, e);
            // A vertex that coincides with the chord start has no direction and counts as aligned.
            // The limit of 0.5 on the magnitude allows up to 60 degrees from the chord's line,
            // either way along it.
            const double cosine =
                d > 0 ? ((b.x - a.x) * (e.x - a.x) + (b.y - a.y) * (e.y - a.y)) / (chord * d) : 1;
            covered = pt_line_distance(e, line) <= tolerance && std::fabs(cosine) >= zmil_reduce_min_cos;
        }
        if (covered) kept[static_cast<std::size_t>(s)] = 0;
    }
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (!kept[static_cast<std::size_t>(i)]) continue;
        seg2 s = segments[i];
        // Each kept segment starts at the end of the one packed before it, which closes the gaps
        // left by dropped segments. Packing in place is possible because count never exceeds i.
        if (count > 0) {
            s.x1 = segments[count - 1].x2;
            s.y1 = segments[count - 1].y2;
        }
        segments[count++] = s;
    }
    return count;
}

}  // namespace tarnwick
