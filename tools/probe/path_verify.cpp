// Reading the motion and the header of a POF text, and the sampled check of every move against
// the exact drop height (see path_verify.h).
#include "probe/path_verify.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <memory>
#include <limits>

namespace tarnwick::verify {
namespace {

constexpr double two_pi = 6.283185307179586477;
// Halvings of [T, R] for the reach: about 1e-12 of the radius.
constexpr int reach_halvings = 40;

// A whole finite number that fills the text (after leading blanks, before trailing ones).
bool read_number(std::string_view text, double* out) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '"')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '"')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double v = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The text between prefix and the next ')' of a line "prefix...)", or false.
bool argument_of(std::string_view body, std::string_view prefix, std::string_view* arg) {
    if (!starts_with(body, prefix)) return false;
    const std::size_t close = body.find(')', prefix.size());
    if (close == std::string_view::npos) return false;
    *arg = body.substr(prefix.size(), close - prefix.size());
    return true;
}

struct object_line {
    char name = 0;  // 'M', 'L', 'A', 'P' (oPos)
    bool axis[3] = {false, false, false};
    double value[3] = {0.0, 0.0, 0.0};
    bool has_centre[3] = {false, false, false};
    double centre[3] = {0.0, 0.0, 0.0};
    char direction = 0;  // '+' or '-' for arcs
};

// The object of a body "oL[7]( x[/1] y[/2/3] o[+] )" (the number may be missing). Returns 0 for a
// line that is no motion object, 1 when read, -1 on a malformed value.
int read_object(std::string_view body, object_line* obj) {
    std::size_t at = 0;
    if (starts_with(body, "oPos")) {
        obj->name = 'P';
        at = 4;
    } else if (starts_with(body, "oM") || starts_with(body, "oL") || starts_with(body, "oA")) {
        obj->name = body[1];
        at = 2;
    } else {
        return 0;
    }
    if (at < body.size() && body[at] == '[') {
        const std::size_t close = body.find(']', at);
        if (close == std::string_view::npos) return -1;
        at = close + 1;
    }
    if (at >= body.size() || body[at] != '(') return 0;
    // Items " a[...]" up to the closing parenthesis.
    for (std::size_t i = at + 1; i + 1 < body.size(); ++i) {
        if (body[i + 1] != '[' || (body[i - 1] != ' ' && body[i - 1] != '(')) continue;
        const char key = body[i];
        const std::size_t close = body.find(']', i + 2);
        if (close == std::string_view::npos) return -1;
        const std::string_view content = body.substr(i + 2, close - i - 2);
        i = close;
        if (key == 'o') {
            if (content != "+" && content != "-") return -1;
            obj->direction = content[0];
            continue;
        }
        const int k = key == 'x' ? 0 : key == 'y' ? 1 : key == 'z' ? 2 : -1;
        if (k < 0) continue;  // rotary axes and other items
        if (content.empty() || content[0] != '/') return -1;
        const std::string_view values = content.substr(1);
        const std::size_t slash = values.find('/');
        if (!read_number(values.substr(0, slash), &obj->value[k])) return -1;
        obj->axis[k] = true;
        if (slash != std::string_view::npos) {
            if (!read_number(values.substr(slash + 1), &obj->centre[k])) return -1;
            obj->has_centre[k] = true;
        }
    }
    return 1;
}

// Header lines: the tool block, the reference and the echoed machining tolerance. -1 on a
// malformed number.
int read_header_line(std::string_view body, pof_header* h) {
    std::string_view arg;
    if (starts_with(body, "oTool[")) {
        h->has_tool = true;
        h->tool_type.clear();
        const std::size_t type = body.find(" type[");
        if (type != std::string_view::npos) {
            const std::size_t close = body.find(']', type + 6);
            if (close != std::string_view::npos) h->tool_type = std::string(body.substr(type + 6, close - type - 6));
        }
        return 1;
    }
    if (argument_of(body, "vtoolDiameter(", &arg)) {
        h->has_diameter = true;
        return read_number(arg, &h->tool_diameter) ? 1 : -1;
    }
    if (argument_of(body, "vcornerRadius(", &arg)) {
        h->has_corner = true;
        return read_number(arg, &h->corner_radius) ? 1 : -1;
    }
    if (argument_of(body, "toolReference(", &arg)) {
        h->reference = std::string(arg);
        return 1;
    }
    if (argument_of(body, "toolReferenceLength(", &arg)) {
        h->has_reference_length = true;
        return read_number(arg, &h->reference_length) ? 1 : -1;
    }
    if (argument_of(body, "cfg(*PRECISION", &arg) || argument_of(body, "call(\"machiningTolerance\":=", &arg)) {
        double t = 0.0;
        // A value the job would not take is left to the job; the check keeps its default.
        if (read_number(arg, &t) && t > 0.0) {
            h->has_tolerance = true;
            h->tolerance = t;
        }
        return 1;
    }
    return 0;
}

}  // namespace

bool file_bytes(const std::string& path, std::string* bytes) {
    bytes->clear();
    struct closer {
        void operator()(std::FILE* f) const noexcept { (void)std::fclose(f); }  // read only: nothing to lose
    };
    const std::unique_ptr<std::FILE, closer> f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    char buffer[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) bytes->append(buffer, n);
    return std::ferror(f.get()) == 0;
}

bool stl_triangles_read(const std::string& path, std::vector<triangle>* tris, std::string* message) {
    tris->clear();
    std::string bytes;
    if (!file_bytes(path, &bytes)) {
        *message = "cannot open " + path;
        return false;
    }
    std::uint32_t count = 0;
    if (bytes.size() >= 84) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + 80);
        count = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8U |
                static_cast<std::uint32_t>(b[2]) << 16U | static_cast<std::uint32_t>(b[3]) << 24U;
    }
    if (bytes.size() >= 84 && 84 + 50 * static_cast<std::uint64_t>(count) == bytes.size()) {
        tris->reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            triangle t{};
            for (int v = 0; v < 3; ++v) {
                for (int k = 0; k < 3; ++k) {
                    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + 84 + 50 * std::size_t{i} +
                                                                           12 + 12 * v + 4 * k);
                    const std::uint32_t u = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8U |
                                            static_cast<std::uint32_t>(b[2]) << 16U |
                                            static_cast<std::uint32_t>(b[3]) << 24U;
                    float x = 0.0F;
                    std::memcpy(&x, &u, sizeof x);
                    t[v][k] = static_cast<double>(x);
                }
            }
            tris->push_back(t);
        }
    } else {
        // ASCII: the three numbers after every word "vertex" (in any case), three vertices a
        // triangle.
        for (char& c : bytes) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string_view text = bytes;
        std::size_t vertices = 0;
        triangle t{};
        for (std::size_t at = text.find("vertex"); at != std::string_view::npos; at = text.find("vertex", at)) {
            at += 6;
            for (int k = 0; k < 3; ++k) {
                while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
                std::size_t end = at;
                while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r' &&
                       text[end] != '\n')
                    ++end;
                double v = 0.0;
                const auto [stop, ec] = std::from_chars(text.data() + at, text.data() + end, v);
                if (ec != std::errc() || stop != text.data() + end) {
                    *message = path + ": bad vertex number";
                    return false;
                }
                t[vertices % 3][static_cast<std::size_t>(k)] = v;
                at = end;
            }
            if (++vertices % 3 == 0) tris->push_back(t);
        }
        if (vertices % 3 != 0) {
            *message = path + ": vertex count not a multiple of three";
            return false;
        }
    }
    if (tris->empty()) {
        *message = path + ": no triangle";
        return false;
    }
    return true;
}

bool pof_path_read(std::string_view text, pof_path* path, std::string* message) {
    *path = pof_path{};
    vec3 pos{0.0, 0.0, 0.0};
    bool known[3] = {false, false, false};
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t colon = line.find(": ");
        if (colon == std::string_view::npos || colon == 0) continue;
        bool channel = true;
        for (std::size_t i = 0; i < colon; ++i) channel = channel && line[i] >= '0' && line[i] <= '9';
        if (!channel) continue;
        const std::string_view body = line.substr(colon + 2);
        auto fail = [&](const char* what) {
            *message = "line " + std::to_string(number) + ": " + what + ": " + std::string(line);
            return false;
        };
        object_line obj;
        const int object = read_object(body, &obj);
        if (object < 0) return fail("bad move");
        if (object == 0) {
            if (path->moves.empty() && read_header_line(body, &path->header) < 0) return fail("bad number");
            continue;
        }
        // The tool moves on the tool path's channel alone; the other object channels (the
        // original output, marked points such as a holder collision's position) do not move it
        // and leave its modal axes as they are.
        if (line.substr(0, colon) != "31") continue;
        const bool start_known = known[0] && known[1] && known[2];
        const vec3 start = pos;
        for (int k = 0; k < 3; ++k) {
            if (!obj.axis[k]) continue;
            pos[k] = obj.value[k];
            known[k] = true;
        }
        if (obj.name == 'P') continue;  // the first position's height, not a move
        path_move m;
        m.kind = obj.name == 'M' ? move_kind::rapid : obj.name == 'L' ? move_kind::feed : move_kind::arc;
        if (m.kind == move_kind::arc) {
            if (obj.direction == 0 || !obj.has_centre[0] || !obj.has_centre[1]) return fail("arc without centre or direction");
            m.centre = {obj.centre[0], obj.centre[1], obj.has_centre[2] ? obj.centre[2] : pos[2]};
            m.clockwise = obj.direction == '-';
        }
        m.start = start;
        m.end = pos;
        m.start_known = start_known;
        m.end_known = known[0] && known[1] && known[2];
        m.line = number;
        path->moves.push_back(m);
    }
    return true;
}

bool pof_header_tool(const pof_header& h, oracle_tool* tool) {
    if (!h.has_tool || !h.has_diameter || !(h.tool_diameter > 0.0)) return false;
    const double radius = 0.5 * h.tool_diameter;
    if (h.tool_type == "ballMill") {
        *tool = {radius, radius};
    } else if (h.tool_type == "endMill") {
        *tool = {radius, 0.0};
    } else if (h.tool_type == "radiusMill" && h.has_corner) {
        *tool = {radius, h.corner_radius};
    } else {
        return false;
    }
    return oracle_tool_valid(*tool);
}

bool pof_reference_offset(const pof_header& h, const oracle_tool& tool, double* offset) {
    if (h.reference.empty() || h.reference == "tip") {
        *offset = 0.0;
        return true;
    }
    if (h.reference != "center") return false;
    *offset = h.has_reference_length ? h.reference_length : tool.corner;
    return true;
}

const char* move_kind_name(move_kind kind) {
    return kind == move_kind::rapid ? "rapid" : kind == move_kind::feed ? "feed" : "arc";
}

bool move_samples(const path_move& m, double step, const std::function<void(const vec3&)>& at) {
    if (!m.start_known) {
        at(m.end);
        return true;
    }
    const vec3& start = m.start;
    auto pieces = [step](double length, std::size_t* n) {
        const double count = std::ceil(length / step);
        if (!(count <= verify_max_samples_per_move)) return false;
        *n = count < 1.0 ? 1 : static_cast<std::size_t>(count);
        return true;
    };
    const double sx = start[0] - m.centre[0], sy = start[1] - m.centre[1];
    const double ex = m.end[0] - m.centre[0], ey = m.end[1] - m.centre[1];
    const double r0 = std::hypot(sx, sy), r1 = std::hypot(ex, ey);
    if (m.kind == move_kind::arc && (r0 > 0.0 || r1 > 0.0)) {
        // Round the centre from the start's angle to the end's in the arc's direction (an end on
        // the start is a whole turn).
        double sweep = std::atan2(ey, ex) - std::atan2(sy, sx);
        if (m.clockwise) {
            if (sweep >= 0.0) sweep -= two_pi;
        } else if (sweep <= 0.0) {
            sweep += two_pi;
        }
        const double dz = m.end[2] - start[2];
        std::size_t n = 0;
        if (!pieces(std::fabs(sweep) * std::max(r0, r1) + std::fabs(dz), &n)) return false;
        const double a0 = std::atan2(sy, sx);
        for (std::size_t i = 1; i < n; ++i) {
            const double f = static_cast<double>(i) / static_cast<double>(n);
            const double r = r0 + f * (r1 - r0), a = a0 + f * sweep;
            at(vec3{m.centre[0] + r * std::cos(a), m.centre[1] + r * std::sin(a), start[2] + f * dz});
        }
        at(m.end);
        return true;
    }
    const vec3 d{m.end[0] - start[0], m.end[1] - start[1], m.end[2] - start[2]};
    std::size_t n = 0;
    if (!pieces(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), &n)) return false;
    for (std::size_t i = 1; i < n; ++i) {
        const double f = static_cast<double>(i) / static_cast<double>(n);
        at(vec3{start[0] + f * d[0], start[1] + f * d[1], start[2] + f * d[2]});
    }
    at(m.end);
    return true;
}

bool verify_path(const pof_path& path, const tool_drop_oracle& oracle, const verify_options& options,
                 verify_report* report, std::string* message) {
    *report = verify_report{};
    const oracle_tool& tool = oracle.tool();
    if (!(options.tolerance >= 0.0 && options.tolerance < tool.radius) || !(options.step > 0.0)) {
        *message = "the tolerance must lie in [0, R) and the step be positive";
        return false;
    }
    // The tool shrunk by the tolerance all round, its tip raised by as much: material reaches
    // more than the tolerance into the tool exactly where it reaches into the shrunk tool (a
    // corner radius under the tolerance counts as sharp). Along a wall a tool that stands off
    // by a hair less than its radius is then no gouge, as it is none on the machine.
    auto shrunk_by = [&tool](double e) { return oracle_tool{tool.radius - e, std::max(tool.corner - e, 0.0)}; };
    const oracle_tool shrunk = shrunk_by(options.tolerance);
    // Whether the tool shrunk by e with its tip at tip + e meets the model.
    auto meets = [&](const vec3& p, double tip, double e) {
        return oracle.drop_at(p[0], p[1], shrunk_by(e)).z > tip + e;
    };
    auto check = [&](kind_report& k, const vec3& p, std::size_t line) {
        ++k.samples;
        const double drop = oracle.drop_at(p[0], p[1], shrunk).z;
        if (!(drop > -std::numeric_limits<double>::infinity())) return;  // nothing within the radius
        const double tip = p[2] - options.reference_offset;
        const double depth = drop - tip;
        if (depth > options.tolerance) {
            ++k.below;
            // The reach by bisection, only where it beats the kind's largest so far (the tool
            // shrunk by all of R is gone).
            const double from = k.has_reach ? std::max(k.reach, options.tolerance) : options.tolerance;
            if (!k.has_reach || meets(p, tip, from)) {
                double lo = from, hi = tool.radius;
                for (int i = 0; i < reach_halvings; ++i) {
                    const double mid = 0.5 * (lo + hi);
                    if (!(mid > lo && mid < hi)) break;
                    (meets(p, tip, mid) ? lo : hi) = mid;
                }
                k.has_reach = true;
                k.reach = lo;
                k.reach_line = line;
                k.reach_at = p;
            }
        }
        if (!k.has_worst || depth > k.worst) {
            k.has_worst = true;
            k.worst = depth;
            k.line = line;
            k.at = p;
        }
    };
    for (const path_move& m : path.moves) {
        if (!m.end_known) {
            ++report->unchecked_moves;
            continue;
        }
        kind_report& k = report->kinds[static_cast<std::size_t>(m.kind)];
        ++k.moves;
        if (!move_samples(m, options.step, [&](const vec3& p) { check(k, p, m.line); })) {
            *message = "line " + std::to_string(m.line) + ": move too long for the step";
            return false;
        }
    }
    return true;
}

kind_report verify_total(const verify_report& report) {
    kind_report t;
    for (const kind_report& k : report.kinds) {
        t.moves += k.moves;
        t.samples += k.samples;
        t.below += k.below;
        if (k.has_worst && (!t.has_worst || k.worst > t.worst)) {
            t.has_worst = true;
            t.worst = k.worst;
            t.line = k.line;
            t.at = k.at;
        }
        if (k.has_reach && (!t.has_reach || k.reach > t.reach)) {
            t.has_reach = true;
            t.reach = k.reach;
            t.reach_line = k.reach_line;
            t.reach_at = k.reach_at;
        }
    }
    return t;
}

}  // namespace tarnwick::verify
