/*
 * Writes pocket contours either into a layer or as text lines, and parses such text back into
 * layer entries. For a file dump contour_dump_radius has to run first, because it truncates the
 * file that contour_dump_gcode then appends to. Lengths are divided by the pocket scale on their
 * way into the file and multiplied by it again after reading. The target name and the switches for
 * writing and reading come from pocket_settings, and a name that matches a layer selects the layer
 * path.
 */
#include "cycle/base/owner.h"
#include "pocket/strategy/pocket_rest_dump.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_settings.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

namespace {

void fail_code(int code) {
    pocket_report_error(code);
}

const char* dump_name() { return pocket_settings->rif_name.data(); }

bool is_layer_name(const char* name) { return layer_index(name) >= 0; }

}  // namespace

// Only the first occurrence of the letter is tested; a later one is not tried if that fails. For
// "G1 X-2.5 Y3" and 'X' the result is position 3 and *out becomes -2.5. On -1 *out keeps its old
// value, so callers preset it.
int text_field_value(char letter, const char* line, double* out) {
    if (line == nullptr) return -1;
    const char* p = std::strchr(line, letter);
    if (p == nullptr) return -1;
    const char next = p[1];
    if (std::isdigit(static_cast<unsigned char>(next)) == 0 && next != '-' && next != ' ') return -1;
    if (out != nullptr) *out = std::strtod(p + 1, nullptr);
    return static_cast<int>(p - line);
}

int contour_dump_radius(double radius) {
    if (pocket_settings->gen_rif == 0) return 0;
    const char* name = dump_name();
    if (is_layer_name(name)) return 1;
    const file_owner f{std::fopen(name, "wt")};
    if (!f) {
        fail_code(3250);
        return -1;
    }
    // With a scale of 1000 a radius of 5000 is written as "G191 R5.0000"; contour_load_gcode
    // multiplies it back.
    std::fprintf(f.get(), "G191 R%.4lf\n", radius / g_pocket_state.pocket_scale);
    return 1;
}

int contour_dump_gcode(const pocket_element* e, const layer_entry* header) {
    if (pocket_settings->gen_rif == 0 || header == nullptr) return 0;
    const char* name = dump_name();
    if (is_layer_name(name)) return layer_insert(name, e, header, -1) == 1 ? 1 : -1;
    const file_owner f{std::fopen(name, "a+")};
    if (!f) return -1;
    if (header->count <= 0 || e == nullptr) return 0;
    // Scaling works in place, so it is done on a copy and the caller's elements keep their
    // internal units.
    std::vector<pocket_element> c(e, e + header->count);
    contour_scale_down(c.data(), header->count);
    pt2 p{};
    (void)elem_get_point(&c[0], &p, 1);
    std::fprintf(f.get(), "G41 X%.4lf Y%.4lf\n", p.x, p.y);
    for (const pocket_element& el : c) {
        const pt2 q = elem_end(el);
        if (elem_is_arc(el)) {
            std::fprintf(f.get(), "G%d X%.4lf Y%.4lf I%.4lf J%.4lf\n", el.dir == 1 ? 3 : 2, q.x,
                         q.y, el.cx, el.cy);
        } else {
            std::fprintf(f.get(), "G1 X%.4lf Y%.4lf\n", q.x, q.y);
        }
    }
    std::fprintf(f.get(), "G40\n");
    return 1;
}

int contour_load_gcode(const char* layer, double* radius) {
    if (pocket_settings->eval_rif == 0) return 0;
    const file_owner f{std::fopen(dump_name(), "r")};
    if (!f) {
        fail_code(3251);
        return -1;
    }
    std::vector<pocket_element> work;
    int result = 0;
    int contour = 0;
    pt2 cur{};
    char line[rest_dump_line_max + 1];
    while (std::fgets(line, sizeof line, f.get()) != nullptr) {
        const char* g = std::strchr(line, 'G');
        if (g == nullptr || std::isdigit(static_cast<unsigned char>(g[1])) == 0) continue;
        const int code = std::atoi(g + 1);
        double x = 0;
        double y = 0;
        const bool xy = text_field_value('X', line, &x) >= 0 && text_field_value('Y', line, &y) >= 0;
        if (code == 41 || code == 42) {
            if (!xy) {
                fail_code(3252);
                return -1;
            }
            cur = pt2{x, y};
            work.clear();
        } else if (code == 1 || code == 2 || code == 3) {
            double i = 0;
            double j = 0;
            if (!xy || (code != 1 && (text_field_value('I', line, &i) < 0 ||
                                      text_field_value('J', line, &j) < 0))) {
                fail_code(3252);
                return -1;
            }
            // Tested before the element is added, so a contour of exactly pocket_work_max elements
            // is still accepted.
            if (static_cast<int>(work.size()) >= pocket_work_max) {
                // Longer than the work arrays of the cycle: refused like an input contour.
                fail_code(3029);
                return -1;
            }
            if (code == 1) {
                work.push_back(elem_make_line(cur.x, cur.y, x, y));
            } else {
                // The radius is not in the text and is recovered from centre and end point: centre
                // (0, 0) and end (3, 4) give 5. The start point comes from the previous line
                // through cur.
                const double r = std::hypot(x - i, y - j);
                work.push_back(elem_make_arc(i, j, cur.x, cur.y, x, y, r, code == 3 ? 1 : -1));
            }
            cur = pt2{x, y};
        } else if (code == 40) {
            if (layer != nullptr) {
                layer_entry h{};
                // Contours are numbered from 0 in file order, and the number becomes the group of
                // the layer entry.
                h.group = static_cast<std::int16_t>(contour);
                h.count = static_cast<std::int32_t>(work.size());
                if (layer_insert(layer, work.data(), &h, -1) != 1) {
                    fail_code(3252);
                    return -1;
                }
            }
            ++contour;
            work.clear();
        } else if (code == 191 || code == 192) {
            double r = 0;
            (void)text_field_value('R', line, &r);
            if (radius != nullptr) *radius = r;
            result = code == 191 ? 1 : 2;
        }
    }
    if (layer != nullptr) (void)layer_scale_up(layer);
    if (radius != nullptr) *radius *= g_pocket_state.pocket_scale;
    return result;
}

int rest_dump_load_span(double* radius) {
    // Only a negative result counts as a failure, so 1 is also returned when evaluation is
    // switched off or the dump has no radius line.
    return contour_load_gcode("SPAN", radius) < 0 ? 0 : 1;
}

}  // namespace tarnwick
