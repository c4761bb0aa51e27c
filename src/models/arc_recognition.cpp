// Arc and line recognition over the KVX dispatcher: values, braces and the objects "M", "L",
// "A" and "Contour" go to handlers that collect the line points of each contour and flush
// them, as lines or as a full circle, whenever a value, an arc or the contour's end interrupts
// the run.
#include "models/arc_recognition.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cycle/base/capacity.h"
#include "cycle/base/error.h"
#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "curves/arcrec.h"
#include "models/kvx_elem.h"
#include "models/kvx_parser.h"
#include "models/kvx_symbols.h"

namespace tarnwick {
namespace {

// The parser's handlers share one arc_filter_context, which carries the current point, the brace
// depth and the line points not yet written. Lines in a contour body are only collected;
// arc_recognition_flush_contour turns them into text when a value other than the precision, a
// later arc or the contour's closing brace needs its place in the output. The circle test is made
// there, so a run of lines is judged as a whole. Tolerance and result live in file-level variables
// that arc_line_recognition sets before the run, so two filters cannot run at the same time.
double g_arc_tolerance = 0;
// Once a circle has been fitted this stays 1 until the next run starts, so a flush returns the
// state of the whole run so far, not of its own contour.
int g_arc_result = 0;

// Text longer than arc_coord_text_max is cut and the number is taken from the cut text, so the two
// agree. The text is kept because it is the default for the next element's parsing.
void set_current(arc_filter_context* cx, int axis, const std::string& text) {
    auto& field = cx->current_text[static_cast<std::size_t>(axis)];
    const std::size_t n = std::min(text.size(), arc_coord_text_max);
    std::memcpy(field.data(), text.data(), n);
    field[n] = '\0';
    cx->current[axis] = num_atof(field.data());
}

// Reads the element's coordinates with the current point as default; the end becomes the
// current point.
bool read_coords(arc_filter_context* cx, const kvx_elem* e, kvx_coord_text* coords) {
    kvx_coord_clear(coords, cx->current_text[0].data(), cx->current_text[1].data(),
                    cx->current_text[2].data());
    // The current point moves only after the parsing has succeeded, so an unreadable element
    // leaves the next one with the old default start.
    if (kvx_coord_parse(coords, e) < 0) return false;
    for (int a = 0; a < 3; ++a) set_current(cx, a, coords->part[a][1]);
    return true;
}

// Elements in blocks nested inside the contour's own (depth 2 or more) still move the current
// point but are neither collected nor written.
bool in_contour_body(const arc_filter_context* cx) { return cx->in_contour != 0 && cx->depth == 1; }

int on_value(kvx_elem* e, kvx_symbols* symbols, void* context) {
    auto* cx = static_cast<arc_filter_context*>(context);
    const char* name = e->name != nullptr ? e->name : "";
    const char* text = e->index != nullptr ? e->index : "";
    (void)kvx_symbol_set(symbols, name, text);  // the filter reads no variables back
    // A new precision does not flush: points already collected are written later, with the new
    // number of decimals. Text without a leading number gives 0 and is dropped like any value
    // below the minimum. Other values flush first, so that lines read before them also stand
    // before them in the output.
    if (std::strcmp(name, "precision") == 0) {
        const int n = std::atoi(text);
        if (n < arc_precision_min) return 1;
        num_precision_set(static_cast<std::uint16_t>(n > num_precision_max ? num_precision_max : n));
    } else {
        (void)arc_recognition_flush_contour(cx);
    }
    std::fprintf(cx->output, "  v%s(%s)\n", name, text);
    return 1;
}

int on_open(kvx_elem*, kvx_symbols* symbols, void* context) {
    auto* cx = static_cast<arc_filter_context*>(context);
    (void)kvx_scope_push(symbols);  // without memory the variables stay in the outer scope
    // Contours are numbered in the order in which they open, whatever index the input gave them.
    // Other braces only raise the depth.
    if (cx->depth == 0 && cx->in_contour != 0) {
        ++cx->contours;
        cx->first_pending = 1;
        std::fprintf(cx->output, "\noContour[%d]( )\n{\n", cx->contours);
    }
    ++cx->depth;
    return 1;
}

int on_close(kvx_elem*, kvx_symbols* symbols, void* context) {
    auto* cx = static_cast<arc_filter_context*>(context);
    (void)kvx_scope_pop(symbols);  // the outermost scope stays
    // The depth is set to 0 here instead of being lowered, so a closing brace without an opener
    // cannot make it negative and hide the next contour from the depth 0 tests.
    if (cx->depth <= 1) {
        (void)arc_recognition_flush_contour(cx);
        if (cx->in_contour != 0 && cx->first_pending == 0) std::fputs("}\n", cx->output);
        cx->in_contour = 0;
        cx->depth = 0;
    } else {
        --cx->depth;
    }
    return 1;
}

int on_contour(kvx_elem*, kvx_symbols*, void* context) {
    auto* cx = static_cast<arc_filter_context*>(context);
    // A "Contour" inside a block is ignored. At depth 0 it only arms the flags; the body begins
    // with the next opening brace.
    if (cx->depth == 0) {
        cx->in_contour = 1;
        cx->first_pending = 1;
    }
    return 1;
}

int on_move(kvx_elem* e, kvx_symbols*, void* context) {
    auto* cx = static_cast<arc_filter_context*>(context);
    kvx_coord_text coords;
    if (!read_coords(cx, e, &coords)) return 1;
    if (in_contour_body(cx)) cx->first_pending = 0;
    return 1;
}

int on_line(kvx_elem* e, kvx_symbols*, void* context) {
    auto* cx = static_cast<arc_filter_context*>(context);
    kvx_coord_text coords;
    if (!read_coords(cx, e, &coords)) return 1;
    if (!in_contour_body(cx)) return 1;
    cx->first_pending = 0;
    // read_coords has already moved the current point to the line's end, so the start has to come
    // from the parsed texts.
    double start[3];
    for (int a = 0; a < 3; ++a) start[a] = num_atof(coords.part[a][0].c_str());
    if (std::fabs(start[0] - cx->current[0]) <= arc_line_zero_tol &&
        std::fabs(start[1] - cx->current[1]) <= arc_line_zero_tol &&
        std::fabs(start[2] - cx->current[2]) <= arc_line_zero_tol) {
        // Putting the start back keeps tiny steps from adding up unseen: after a dropped line from
        // 10 to 10.00000005 the next line again starts at 10 by default and is measured from
        // there.
        for (int a = 0; a < 3; ++a) set_current(cx, a, coords.part[a][0]);
        return 1;
    }
    // Neighbouring lines share a point, so only the first of a run adds its start: three lines
    // give four points.
    if (cx->count == 0) (void)arc_points_add(start[0], start[1], start[2], cx);
    (void)arc_points_add(cx->current[0], cx->current[1], cx->current[2], cx);
    return 1;
}

// The first character of the turning text; an arc without one turns counter-clockwise.
char direction_char(const kvx_coord_text& c) { return c.o.empty() ? '+' : c.o[0]; }

int on_arc(kvx_elem* e, kvx_symbols*, void* context) {
    auto* cx = static_cast<arc_filter_context*>(context);
    kvx_coord_text c;
    if (!read_coords(cx, e, &c)) return 1;
    if (!in_contour_body(cx)) return 1;
    // While first_pending is 1 no line of this body has been collected, so there is nothing to
    // flush and the arc carries its own start. The coordinates are written as the input texts, so
    // the precision does not change them.
    if (cx->first_pending == 1) {
        std::fprintf(cx->output, "  oA( o[%c] x[%s/%s/%s] y[%s/%s/%s] )\n", direction_char(c),
                     c.part[0][0].c_str(), c.part[0][1].c_str(), c.part[0][2].c_str(),
                     c.part[1][0].c_str(), c.part[1][1].c_str(), c.part[1][2].c_str());
        cx->first_pending = 0;
        return 1;
    }
    (void)arc_recognition_flush_contour(cx);
    std::fprintf(cx->output, "  oA( o[%c] x[/%s/%s] y[/%s/%s] )\n", direction_char(c),
                 c.part[0][1].c_str(), c.part[0][2].c_str(), c.part[1][1].c_str(),
                 c.part[1][2].c_str());
    return 1;
}

// Replaces a closed run that one circle fits by five points that describe two half arcs.
void replace_by_circle(arc_filter_context* cx) {
    arcpts* p = cx->points;
    const int n = cx->count;
    if (n < arc_closed_points_min) return;
    // Only x and y decide whether the run is closed; the height of the first point is then used
    // for the whole circle.
    if (std::fabs(p[0].x - p[n - 1].x) > arc_closed_tol ||
        std::fabs(p[0].y - p[n - 1].y) > arc_closed_tol)
        return;
    double ccx = 0, ccy = 0, r = 0;
    if (arcpts_arc_within_tolerance(g_arc_tolerance, p, 0, n - 1, &ccx, &ccy, &r) != 1) return;
    const double dx = p[0].x - ccx, dy = p[0].y - ccy;
    const double len = std::hypot(dx, dy);
    if (!(len > 0)) return;
    // The start is moved along its own ray onto the fitted circle. With centre (0, 0), r 10 and a
    // first point (9.99, 0), v is (10, 0), and the halves run from (10, 0) to (-10, 0) and back.
    const double vx = dx / len * r, vy = dy / len * r;
    const arcpts& q = p[n / 4];
    // The sign of the cross product of the start ray and the ray to a point a quarter of the way
    // along the run gives the turning. For v (10, 0) and q (0, 10) about the origin it is 100, so
    // '+'; for q (0, -10) it is -100, so '-'.
    const char dir = vx * (q.y - ccy) - vy * (q.x - ccx) < 0 ? '-' : '+';
    const double z = p[0].z;
    const arcpts circle[5] = {
        {ccx + vx, ccy + vy, z, dir, 'j', 'n'}, {ccx, ccy, z, 'u', 'n', 'n'},
        {ccx - vx, ccy - vy, z, dir, 'j', 'j'}, {ccx, ccy, z, 'u', 'n', 'n'},
        {ccx + vx, ccy + vy, z, 'g', 'n', 'j'}};
    // The five records fit in place because a run with fewer than arc_closed_points_min points has
    // already been turned away.
    std::memcpy(p, circle, sizeof circle);
    cx->count = 5;
    g_arc_result = 1;
}

}  // namespace

int arc_points_add(double x, double y, double z, arc_filter_context* context) {
    if (context->count >= context->capacity) {
        // Tested before the addition so that the capacity cannot overflow. An empty context grows
        // from 0 to 2048 points, then to 4096.
        if (context->capacity > INT32_MAX - arc_points_grow - 1) return -1;
        const std::int32_t grown = context->capacity + arc_points_grow;
        if (!capacity_realloc(&context->points, grown)) {
            // Standard output carries the tool path, so the failure goes to the error log.
            (void)error_log_text("Memory allocation failed !");
            return -1;
        }
        context->capacity = grown;
    }
    context->points[context->count] = arcpts{x, y, z, 'g', 'n', 'n'};
    return ++context->count;
}

int arc_recognition_flush_contour(arc_filter_context* context) {
    arc_filter_context* cx = context;
    if (cx->count > 0 && cx->points != nullptr) {
        replace_by_circle(cx);
        double x = 0, y = 0, z = 0;
        (void)arcpts_first(cx->points, cx->count, &x, &y, &z);
        bool first = true;
        // A negative index from arcpts_next_element ends the loop. The first element carries its
        // start; later ones leave that field empty because they begin where the previous one
        // ended.
        for (int i = 0;;) {
            int kind = 0;
            double ex = 0, ey = 0, ez = 0, ccx = 0, ccy = 0;
            const int next = arcpts_next_element(i, cx->points, cx->count, &kind, &ex, &ey, &ez,
                                                 &ccx, &ccy);
            if (next < 0) break;
            const num_text sx(x), sy(y), tx(ex), ty(ey), mx(ccx), my(ccy);
            const char dir = kind == arcpts_kind_arc_cw ? '-' : '+';
            if (first) {
                std::fputc('\n', cx->output);
                if (kind == arcpts_kind_line)
                    std::fprintf(cx->output, "  oL( x[%s/%s] y[%s/%s] )\n", sx.text, tx.text,
                                 sy.text, ty.text);
                else
                    std::fprintf(cx->output, "  oA( o[%c] x[%s/%s/%s] y[%s/%s/%s] )\n", dir,
                                 sx.text, tx.text, mx.text, sy.text, ty.text, my.text);
                first = false;
            } else if (kind == arcpts_kind_line) {
                std::fprintf(cx->output, "  oL( x[/%s] y[/%s] )\n", tx.text, ty.text);
            } else {
                std::fprintf(cx->output, "  oA( o[%c] x[/%s/%s] y[/%s/%s] )\n", dir, tx.text,
                             mx.text, ty.text, my.text);
            }
            x = ex;
            y = ey;
            i = next;
        }
    }
    // The array stays allocated for the next contour; arc_recognition_run frees it.
    cx->count = 0;
    return g_arc_result;
}

void arc_recognition_write_header(std::FILE* stream) {
    std::fprintf(stream, "%s\n%s\nGeometry\nArc and line recognition 1.0\n\n", kvx_maker_line,
                 kvx_version_line);
    std::fprintf(stream, "; chordal tolerance %g\n\n", g_arc_tolerance);
}

void arc_recognition_run(const char* output_path, const char* input_path) {
    if (output_path == nullptr) return;
    std::FILE* out = std::fopen(output_path, "w");
    if (out == nullptr) return;
    arc_filter_context cx;
    cx.output = out;
    // A coordinate missing from the very first element therefore counts as 0.
    for (int a = 0; a < 3; ++a) set_current(&cx, a, "0");
    arc_recognition_write_header(out);
    if (kvx_parser_owner parser{kvx_parser_new(&cx, on_value, on_open, on_close)}) {
        // Registration stops at the first handler that is refused, and the input is then not
        // parsed at all, so no output is made with a handler lacking.
        const bool ready = kvx_on_object(parser.get(), "M", on_move) == 1 &&
                           kvx_on_object(parser.get(), "L", on_line) == 1 &&
                           kvx_on_object(parser.get(), "A", on_arc) == 1 &&
                           kvx_on_object(parser.get(), "Contour", on_contour) == 1;
        if (ready && input_path != nullptr)
            (void)kvx_parse_file(input_path, parser.get(), nullptr);  // unreadable: header only
    }
    if (cx.contours > 0) std::fputs("\n; --- end of file ---\n", out);
    std::fclose(out);
    sys_free(cx.points);
}

int arc_line_recognition(const char* output_path, const char* input_path, double tolerance) {
    // Both are set before the run because the header prints the tolerance and replace_by_circle
    // reads it.
    g_arc_tolerance = tolerance;
    g_arc_result = 0;
    arc_recognition_run(output_path, input_path);
    return g_arc_result;
}

}  // namespace tarnwick
