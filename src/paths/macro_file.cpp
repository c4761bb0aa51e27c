// User macro files (kind 100): a small program of straight moves, arcs and rotations of a local
// frame attached to the path end, read line by line into a macro that also keeps the file's
// lines with the index of the point that follows each. The frame starts with x along the path
// tangent pointing out of the path, y = unit(Z x x) and z = x x y.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "cycle/base/capacity.h"
#include "cycle/base/fileutil.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "geom/mat4.h"
#include "paths/macro.h"
#include "paths/macro_math.h"

namespace tarnwick {
namespace {

constinit std::array<char, macro_file_name_max + 1> g_approach_file{};
constinit std::array<char, macro_file_name_max + 1> g_retract_file{};

constexpr double degrees = 2.0 * std::numbers::pi / 360.0;
constexpr int macro_numbers_max = 3;

struct frame {
    vec3 x, y, z;
};

struct command_name {
    const char* name;
    int code;
};
constexpr command_name g_commands[] = {
    {"LINE", macro_cmd_line}, {"ARC", macro_cmd_arc}, {"ROTX", macro_cmd_rotx},
    {"ROTY", macro_cmd_roty}, {"ROTZ", macro_cmd_rotz}, {"CC", macro_cmd_cc},
    {"PP", macro_cmd_pp},
};

// Cuts the line at its first line feed or carriage return and at a '#', then removes trailing
// spaces.
void clean_line(char* line) {
    line[std::strcspn(line, "\n\r#")] = '\0';
    std::size_t n = std::strlen(line);
    while (n > 0 && line[n - 1] == ' ') line[--n] = '\0';
}

// One number as atof reads it (leading white space, a sign, the longest number prefix; 0 when
// there is none), without the locale. False for a number that is not finite.
bool read_number(const char* text, double* out) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    double value = 0.0;
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) return false;
    if (result.ec != std::errc{}) value = 0.0;
    if (!std::isfinite(value)) return false;
    *out = negative ? -value : value;
    return true;
}

// Up to three comma-separated numbers; missing ones are 0 and anything after the third is
// ignored. False when one is not a finite number.
bool read_arguments(char* arguments, double values[macro_numbers_max]) {
    char* field = arguments;
    for (int i = 0; i < macro_numbers_max; ++i) {
        values[i] = 0.0;
        if (field == nullptr) continue;
        char* comma = std::strchr(field, ',');
        if (comma != nullptr) *comma = '\0';
        if (!read_number(field, &values[i])) return false;
        field = comma != nullptr ? comma + 1 : nullptr;
    }
    return true;
}

bool append_line(link_macro* m, macro_line** tail, const char* text) {
    auto* node = static_cast<macro_line*>(mem_alloc_zero(sizeof(macro_line)));
    if (node == nullptr) return false;
    node->text = str_dup(text);
    if (node->text == nullptr) {
        sys_free(node);
        return false;
    }
    node->index = m->count;
    if (*tail == nullptr) {
        m->lines = node;
    } else {
        (*tail)->next = node;
    }
    *tail = node;
    return true;
}

// Appends a point, growing the array by macro_file_grow points when it is full. False when
// memory runs out, the point limit is reached or the point is not finite.
bool add_point(link_macro* m, const vec3& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    if (m->count >= macro_file_max_points) return false;
    if (m->count >= m->capacity) {
        const std::int32_t grown = m->capacity + macro_file_grow;
        if (!capacity_realloc(&m->points, grown)) return false;
        m->capacity = grown;
    }
    m->points[m->count++] = p;
    return true;
}

// x' = cos a x + sin a y, y' = cos a y - sin a x for the pair (x, y) of frame axes.
void turn_pair(vec3* x, vec3* y, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    const vec3 nx = macro_add(macro_scale(*x, c), macro_scale(*y, s));
    const vec3 ny = macro_sub(macro_scale(*y, c), macro_scale(*x, s));
    *x = nx;
    *y = ny;
}

// Runs one command; false when it fails for want of memory or its points are unusable.
bool run_command(link_macro* m, frame* f, int code, const double v[macro_numbers_max], double step) {
    switch (code) {
        case macro_cmd_line:
            return add_point(m, macro_add(m->points[m->count - 1], macro_scale(f->x, v[0])));
        case macro_cmd_arc: {
            const double d = v[1] * degrees;
            // With no usable angle step the arc adds no point and only the frame turns.
            if (step > macro_zero_tol) {
                const double pieces = std::trunc(std::fabs(d) / step) + 1.0;
                if (!(pieces <= static_cast<double>(macro_file_max_points - m->count))) return false;
                const int n = static_cast<int>(pieces);
                const double chord = 2.0 * v[0] * std::sin(std::fabs(d) / (2.0 * n));
                const vec3 rise = macro_scale(f->z, v[2] / n);
                for (int k = 1; k <= n; ++k) {
                    const double a = k * d / n;
                    const vec3 dir = macro_add(macro_scale(f->x, std::cos(a)), macro_scale(f->y, std::sin(a)));
                    const vec3 p = macro_add(m->points[m->count - 1], macro_add(macro_scale(dir, chord), rise));
                    if (!add_point(m, p)) return false;
                }
            }
            turn_pair(&f->x, &f->y, d);
            return true;
        }
        case macro_cmd_rotx:
            turn_pair(&f->y, &f->z, v[0] * degrees);
            return true;
        case macro_cmd_roty:
            turn_pair(&f->z, &f->x, v[0] * degrees);
            return true;
        case macro_cmd_rotz:
            turn_pair(&f->x, &f->y, v[0] * degrees);
            return true;
        default:
            return true;  // CC and PP carry no geometry
    }
}

// Reads the file into the macro; false on a syntax error, a memory failure or unusable points.
bool read_commands(std::FILE* file, link_macro* m, frame* f, double step) {
    char line[macro_line_max + 1];
    char name[macro_line_max + 1];
    char arguments[macro_line_max + 1];
    macro_line* tail = nullptr;
    bool ok = true;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        clean_line(line);
        if (line[0] == '\0') continue;
        if (!append_line(m, &tail, line)) return false;
        const int code = macro_command(line, name, sizeof name, arguments, sizeof arguments);
        if (code == macro_cmd_error) return false;
        double values[macro_numbers_max];
        if (!read_arguments(arguments, values)) return false;
        // A command that fails for want of memory fails the macro; the reading goes on.
        if (!run_command(m, f, code, values, step)) ok = false;
    }
    return ok;
}

const char* store_name(std::array<char, macro_file_name_max + 1>& buffer, const char* name) {
    if (name == nullptr) {
        buffer[0] = '\0';
        return nullptr;
    }
    (void)str_copy_bounded(buffer.data(), buffer.size(), name);
    return name + std::strlen(name) + 1;
}

}  // namespace

int macro_command(char* line, char* name, std::size_t name_size, char* arguments,
                  std::size_t arguments_size) {
    if (name_size > 0) name[0] = '\0';
    if (arguments_size > 0) arguments[0] = '\0';
    char* open = std::strchr(line, '(');
    if (open == nullptr) return macro_cmd_error;
    *open = '\0';
    std::size_t n = 0;
    for (const char* c = line; *c != '\0'; ++c) {
        if (*c != ' ' && n + 1 < name_size) name[n++] = *c;
    }
    if (name_size > 0) name[n] = '\0';
    char* rest = open + 1;
    char* close = std::strrchr(rest, ')');
    const std::size_t len = close != nullptr ? static_cast<std::size_t>(close - rest) : std::strlen(rest);
    if (arguments_size > 0) {
        const std::size_t take = len < arguments_size - 1 ? len : arguments_size - 1;
        std::memcpy(arguments, rest, take);
        arguments[take] = '\0';
    }
    for (const command_name& c : g_commands) {
        if (std::strcmp(name, c.name) == 0) return c.code;
    }
    return macro_cmd_error;
}

link_macro* macro_read(int type, const vec3* from, const vec3* to, const macro_params* parameters,
                       const char* file_name) {
    if (from == nullptr || to == nullptr || parameters == nullptr || file_name == nullptr) return nullptr;
    frame f{};
    const vec3 up{0, 0, 1};
    if (vec3_dist(from, to) < macro_zero_tol || !macro_unit(macro_sub(*from, *to), &f.x, macro_zero_tol) ||
        vec3_cross_unit(&up, &f.x, &f.y) != 0 || vec3_cross_unit(&f.x, &f.y, &f.z) != 0) {
        return nullptr;
    }
    link_macro* m = macro_alloc(type, macro_kind_file, macro_file_grow, from);
    if (m == nullptr) return nullptr;
    std::FILE* file = file_open_read(file_name);
    if (file == nullptr) {
        (void)macro_free(m);
        return nullptr;
    }
    const bool ok = read_commands(file, m, &f, parameters->arc_step);
    file_close_read(file);
    if (!ok) {
        (void)msg_string(macro_msg_level, macro_msg_syntax, "* Error: Syntax error in Macro %s", file_name);
        (void)macro_free(m);
        return nullptr;
    }
    return m;
}

const char* macro_approach_file_set(const char* name) { return store_name(g_approach_file, name); }

const char* macro_retract_file_set(const char* name) { return store_name(g_retract_file, name); }

const char* macro_approach_file() { return g_approach_file.data(); }

const char* macro_retract_file() { return g_retract_file.data(); }

}  // namespace tarnwick
