// The POF reader. Lines are dispatched by channel through the text input stream: channel 0
// switches the job state and maps error lines, channel 31 (and 34) holds contour objects that
// are parsed as KVX elements into moves. The moves become chains: a planar chain for lines and
// arcs without z (points with the bulge of the segment that ends there), a spatial chain for
// rapid moves and moves with z (arcs broken into 25 points). The reader state is module-wide,
// as the job lines of one file change it for the following contour lines.
#include "cycle/output/pof_reader.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cycle/base/cycle_errors.h"
#include "cycle/base/error.h"
#include "cycle/base/messages.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/textin.h"
#include "geom/geom2d.h"
#include "models/kvx_elem.h"

namespace tarnwick {

const pof_reader_row pof_reader_table[pof_reader_table_rows] = {
    {0, pof_read_job},   {1, pof_ignore_line},      {10, pof_read_args},
    {31, pof_line_parse}, {32, pof_ignore_line},    {34, pof_read_layer34},
    {pof_reader_table_end, nullptr},
};

namespace {

constexpr unsigned axis_x = 1, axis_y = 2, axis_z = 4;
constexpr unsigned axes_xy = axis_x | axis_y;

enum move_kind : int { move_rapid = 0, move_line = 1, move_arc_cw = 2, move_arc_ccw = 3 };
enum chain_state : int { chain_none = 0, chain_planar = 2, chain_spatial = 3 };

// No hooks until a caller installs a set (the cycle classes install the pocket runner's).
constinit pof_reader_hooks g_hooks{};
constinit pof_reader_hooks g_saved_hooks{};

struct reader_state {
    vec3 current{};   // channel 31
    vec3 previous{};
    unsigned axes = 0;
    int position = 0;  // 0 none, 1 start position known, 2 moving
    int chain = chain_none;
    int last_kind = move_rapid;
    vec3 current34{};
    unsigned axes34 = 0;
    int error = 0;
};
constinit reader_state g_state{};

// A move read from an object element.
struct parsed_move {
    double bulge = 0.0;
    int kind = move_rapid;
    unsigned axes = 0;
    vec3 centre{};
};

constexpr int move_not_a_move = -2;
constexpr int move_failed = -1;

void chain_end_call() {
    if (g_hooks.chain_end != nullptr) (void)g_hooks.chain_end();
}

unsigned pof_axis_bit(const char* name) {
    switch (name[0]) {
        case 'x': return axis_x;
        case 'y': return axis_y;
        case 'z': return axis_z;
        default: return 0;
    }
}

// The field'th '/'-separated part of the value into the coordinate: 1 read (or an empty
// remainder, which leaves the coordinate), 0 when a '/' is missing, the value is empty or
// the number is not finite.
int pof_coord_field(const char* value, int field, double* coordinate) {
    if (value == nullptr || value[0] == '\0') return 0;
    const char* p = value;
    for (int i = 1; i < field; ++i) {
        p = std::strchr(p, '/');
        if (p == nullptr) return 0;
        ++p;
    }
    if (*p == '\0') return 1;
    const double v = num_atof(p);
    if (!std::isfinite(v)) return 0;
    *coordinate = v;
    return 1;
}

// Reads one axis argument into the point; the axis bit, or 0 on failure.
unsigned pof_coord_read(const kvx_arg* arg, int field, vec3* p) {
    if (arg->name == nullptr || arg->name[0] == '\0' || arg->name[1] != '\0') return 0;
    const unsigned bit = pof_axis_bit(arg->name);
    double* coordinate = bit == axis_x ? &p->x : bit == axis_y ? &p->y : bit == axis_z ? &p->z : nullptr;
    if (coordinate == nullptr) return 0;
    return pof_coord_field(arg->value, field, coordinate) != 0 ? bit : 0;
}

// Reads an object element into the point. 1 when a z value was read, 0 when not, -2 for an
// element that is not a move, -1 on a failure. The point is changed only by a move that
// parses as a whole.
int pof_move_parse(const kvx_elem& e, vec3* point, parsed_move* move) {
    *move = parsed_move{};
    if (e.name == nullptr || e.name[0] == '\0') return move_failed;
    vec3 p = *point;
    const char c = e.name[0];
    if (c == 'M' || c == 'L') {
        move->kind = c == 'M' ? move_rapid : move_line;
        for (const kvx_arg* a = e.args; a != nullptr; a = a->next) {
            const unsigned bit = pof_coord_read(a, 2, &p);
            if (bit == 0) return move_failed;
            move->axes |= bit;
        }
    } else if (c == 'A') {
        int direction = 0;
        for (const kvx_arg* a = e.args; a != nullptr; a = a->next) {
            if (a->name != nullptr && a->name[0] == 'o') {
                direction = (a->value != nullptr && a->value[0] == '+') ? 1 : -1;
                continue;
            }
            const unsigned bit = pof_coord_read(a, 2, &p);
            if (bit == 0 || pof_coord_read(a, 3, &move->centre) == 0) return move_failed;
            move->axes |= bit;
        }
        move->bulge = pof_bulge(*point, move->centre, p, direction);
        move->kind = direction == 1 ? move_arc_ccw : move_arc_cw;
    } else {
        return move_not_a_move;
    }
    *point = p;
    return (move->axes & axis_z) != 0 ? 1 : 0;
}

void report_bad_line() { (void)msg_double(9, pof_msg_bad_line, "* Error in POF line", 0.0); }

void handle_move31(const kvx_elem& e) {
    reader_state& s = g_state;
    parsed_move m;
    const vec3 before = s.current;
    const int r = pof_move_parse(e, &s.current, &m);
    if (r == move_not_a_move) return;
    if (r == move_failed) {
        report_bad_line();
        return;
    }
    s.previous = before;
    s.axes |= m.axes;
    if ((s.axes & axes_xy) != axes_xy) return;
    if (s.position == 0) {
        s.position = 1;  // the first complete position is the start point
        return;
    }
    const bool planar = m.kind != move_rapid && r == 0;
    const bool rapid = m.kind == move_rapid;
    bool need_new = false;
    if (planar) {
        need_new = s.chain != chain_planar;
    } else {
        need_new = !(s.chain == chain_spatial && rapid == (s.last_kind == move_rapid));
    }
    const char* layer = "";
    const int colour = rapid ? pof_colour_rapid : pof_colour_move;
    if (need_new) {
        if (s.chain != chain_none) {
            s.position = 1;
            chain_end_call();
            s.chain = chain_none;
        }
        if (planar) {
            if (g_hooks.planar_begin != nullptr) (void)g_hooks.planar_begin(layer, colour, s.current);
            s.chain = chain_planar;
        } else {
            if (g_hooks.spatial_begin != nullptr) (void)g_hooks.spatial_begin(layer, colour);
            s.chain = chain_spatial;
        }
    }
    if (s.chain == chain_planar) {
        if (g_hooks.planar_point != nullptr) {
            if (s.position == 1) (void)g_hooks.planar_point(layer, colour, s.previous, 0.0);
            (void)g_hooks.planar_point(layer, colour, s.current, m.bulge);
        }
    } else if (g_hooks.spatial_point != nullptr) {
        if (s.position == 1) (void)g_hooks.spatial_point(layer, colour, s.previous);
        if (m.kind == move_arc_cw || m.kind == move_arc_ccw) {
            vec3 points[pof_arc_point_count];
            const int n = pof_arc_points_z(s.previous, s.current, m.bulge, points);
            for (int i = 1; i < n; ++i) (void)g_hooks.spatial_point(layer, colour, points[i]);
        } else {
            (void)g_hooks.spatial_point(layer, colour, s.current);
        }
    }
    s.last_kind = m.kind;
    s.position = 2;
}

void handle_value31(const kvx_elem& e) {
    if (e.name == nullptr) return;
    const char* value = e.index != nullptr ? e.index : "";
    const int is_start = std::strcmp(value, "start") == 0 ? 1 : 0;
    if (std::strcmp(e.name, "start") == 0) {
        if (g_hooks.on_start != nullptr) (void)g_hooks.on_start(value);
    } else if (std::strcmp(e.name, "full") == 0) {
        if (g_hooks.on_full != nullptr) (void)g_hooks.on_full(value);
    } else if (std::strcmp(e.name, "pocket") == 0) {
        if (g_hooks.on_pocket != nullptr) (void)g_hooks.on_pocket(is_start);
    } else if (std::strcmp(e.name, "end") == 0) {
        if (g_hooks.on_end != nullptr) (void)g_hooks.on_end();
    } else if (std::strcmp(e.name, "infeed") == 0) {
        if (g_hooks.on_infeed != nullptr) (void)g_hooks.on_infeed(is_start);
    }
}

// Runs fn on every element of the line.
template <class Fn>
void for_each_element(const char* text, Fn fn) {
    kvx_elem e{};
    kvx_elem_clear(&e);
    const char* cursor = text;
    while (kvx_read_elem_str(&cursor, &e) == 1) fn(e);
    kvx_elem_clear(&e);
}

}  // namespace

double pof_bulge(vec3 start, vec3 centre, vec3 end, int direction) {
    if (std::fabs(start.x - centre.x) < pof_centre_tol && std::fabs(start.y - centre.y) < pof_centre_tol)
        return 0.0;
    double angle = std::atan2(end.y - centre.y, end.x - centre.x) -
                   std::atan2(start.y - centre.y, start.x - centre.x);
    while (angle > geom2d_pi) angle -= geom2d_two_pi;
    while (angle < -geom2d_pi) angle += geom2d_two_pi;
    if (angle < 0.0 && direction == 1) angle += geom2d_two_pi;
    if (angle > 0.0 && direction == -1) angle -= geom2d_two_pi;
    return std::tan(angle / 4.0);
}

int pof_arc_points_z(vec3 start, vec3 end, double bulge, vec3 (&points)[pof_arc_point_count]) {
    points[0] = start;
    // A bulge of 0 (a start on the centre, or a full circle) has no circle: a straight move.
    if (!(std::fabs(bulge) >= pof_bulge_zero) || !std::isfinite(bulge)) {
        points[1] = end;
        return 2;
    }
    const double dx = end.x - start.x;
    const double dy = end.y - start.y;
    const double h = std::sqrt(dx * dx + dy * dy) / 2.0;
    const double phi = std::atan2(dy, dx);
    const double f = h * (1.0 / bulge - bulge) / 2.0;
    const double cx = (start.x + end.x) / 2.0 - f * std::sin(phi);
    const double cy = (start.y + end.y) / 2.0 + f * std::cos(phi);
    const double radius = std::sqrt(f * f + h * h);
    const double sweep = 4.0 * std::atan(bulge);
    const double a0 = std::atan2(start.y - cy, start.x - cx);
    const int last = pof_arc_point_count - 1;
    for (int i = 1; i < last; ++i) {
        const double a = a0 + i * sweep / pof_arc_point_count;
        points[i] = vec3{cx + radius * std::cos(a), cy + radius * std::sin(a),
                         start.z + i * (end.z - start.z) / last};
    }
    // The last step spans two twenty-fifths of the sweep and ends on the end point.
    points[last] = end;
    return pof_arc_point_count;
}

pof_reader_hooks* pof_callbacks_clear(pof_reader_hooks* hooks) {
    if (hooks != nullptr) *hooks = pof_reader_hooks{};
    return hooks;
}

void pof_callbacks_install(const pof_reader_hooks* hooks) {
    if (hooks == nullptr) return;
    g_saved_hooks = g_hooks;
    g_hooks = *hooks;
}

void pof_callbacks_restore() { g_hooks = g_saved_hooks; }
void pof_reader_run_start() {
    g_hooks = pof_reader_hooks{};
    g_saved_hooks = pof_reader_hooks{};
    g_state = reader_state{};
}
const pof_reader_hooks& pof_callbacks_current() { return g_hooks; }
void pof_reader_on_pocket_set(pof_flag_fn fn) { g_hooks.on_pocket = fn; }
void pof_reader_on_pocket_clear() { g_hooks.on_pocket = nullptr; }
void pof_reader_on_end_set(pof_end_fn fn) { g_hooks.on_end = fn; }
void pof_reader_on_end_clear() { g_hooks.on_end = nullptr; }

int pof_ignore_line(const char*, std::intptr_t) { return 0; }

int pof_read_job(const char* text, std::intptr_t) {
    char name[text_name_value_size];
    char value[text_name_value_size];
    if (text_parse_name_value(text, name, sizeof name, value, sizeof value) == 0) return 0;
    reader_state& s = g_state;
    if (std::strcmp(name, "error") == 0 || std::strcmp(name, "break") == 0) {
        if (cycle_error(value) < 0) s.error = 1;
    } else if (std::strcmp(name, "cycle") == 0) {
        s.current.z = 1.0;
        s.axes = 0;
        s.axes34 = 0;
        s.chain = chain_none;
        s.last_kind = move_rapid;
        s.error = 0;
    } else if (std::strcmp(name, "cycleEnd") == 0) {
        if (s.chain != chain_none) chain_end_call();
        s.axes = 0;
        s.axes34 = 0;
        s.chain = chain_none;
    }
    return 0;
}

int pof_read_args(const char* text, std::intptr_t) {
    char name[text_name_value_size];
    char value[text_name_value_size];
    (void)text_parse_name_value(text, name, sizeof name, value, sizeof value);
    return 0;
}

int pof_line_parse(const char* text, std::intptr_t) {
    for_each_element(text, [](const kvx_elem& e) {
        if (e.kind == 'v') {
            handle_value31(e);
        } else if (e.kind == 'o') {
            handle_move31(e);
        }
    });
    return 0;
}

int pof_read_layer34(const char* text, std::intptr_t) {
    for_each_element(text, [](const kvx_elem& e) {
        reader_state& s = g_state;
        if (e.kind == '}') {
            if (s.chain != chain_none) chain_end_call();
            s.axes34 = 0;
            s.axes = 0;
            s.chain = chain_none;
            return;
        }
        if (e.kind != 'o') return;
        parsed_move m;
        const int r = pof_move_parse(e, &s.current34, &m);
        if (r == move_not_a_move) return;
        if (r == move_failed) {
            report_bad_line();
            return;
        }
        s.axes34 |= m.axes;
        const bool xy_known = (s.axes34 & axes_xy) == axes_xy;
        if (m.kind == move_rapid) {
            if (s.chain != chain_none) chain_end_call();
            if (g_hooks.planar_begin != nullptr)
                (void)g_hooks.planar_begin(pof_layer34_name, pof_colour_layer34, s.current34);
            s.chain = chain_planar;
            if (xy_known && g_hooks.planar_point != nullptr)
                (void)g_hooks.planar_point(pof_layer34_name, pof_colour_layer34, s.current34, m.bulge);
        } else if (s.chain == chain_planar && xy_known && g_hooks.planar_point != nullptr) {
            (void)g_hooks.planar_point(pof_layer34_name, pof_colour_layer34, s.current34, m.bulge);
        }
    });
    return 0;
}

int pof_to_dxf(const char* path) {
    reader_state& s = g_state;
    s.position = 0;
    s.axes = 0;
    s.axes34 = 0;
    // A file without its "cycle" line starts without an open chain and without an error of
    // the file read before it.
    s.chain = chain_none;
    s.last_kind = move_rapid;
    s.error = 0;
    std::FILE* probe = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (probe == nullptr) {
        (void)msg_string(9, pof_msg_missing_file, "* Error: cannot open POF file %s", path != nullptr ? path : "");
        return -1;
    }
    std::fclose(probe);
    text_reader* reader = text_reader_new(path, pof_line_capacity);
    if (reader == nullptr) {
        (void)error_log_text("Failed to create POF layer administration !");
        return s.error != 0 ? -1 : 0;
    }
    for (const pof_reader_row& row : pof_reader_table) {
        if (row.channel == pof_reader_table_end) break;
        text_layer* layer = text_layer_new(static_cast<std::uint16_t>(row.channel), row.handler, 0);
        if (layer == nullptr) {
            char text[64];
            std::snprintf(text, sizeof text, "Failed to create POF layer #%u !", row.channel);
            (void)error_log_text(text);
            continue;
        }
        text_reader_add_layer(reader, layer);
    }
    std::FILE* dxf = std::fopen(pof_dxf_file, "w");
    if (dxf != nullptr) std::fputs(pof_dxf_head, dxf);
    (void)text_reader_run(reader);
    if (dxf != nullptr) {
        std::fputs(pof_dxf_tail, dxf);
        std::fclose(dxf);
    }
    text_reader_free(reader);
    return s.error != 0 ? -1 : 0;
}

}  // namespace tarnwick
