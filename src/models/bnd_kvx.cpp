// Exchange-format geometry conversion: one pass over the elements of the source. Values set
// the contour kind and copy a few settings into the cycle, brace blocks delimit the written
// blocks, and line and arc objects become point lines (arcs as chords) in the output that the
// block's kind opened. Every written point leaves the computation frame A.
#include "models/bnd_kvx.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

#include "cycle/base/fileutil.h"
#include "cycle/base/numfmt.h"
#include "geom/csys.h"
#include "models/kvx_elem.h"
#include "models/kvx_symbols.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// The source is read once, element by element, and a converter carries the state between elements:
// the contour kind, the one open output, the last end point and the block counters. bnd_from_kvx
// gets its target from the registered binding and hands it to bnd_from_kvx_target, which runs the
// loop. Inside a block the value "3Dtype" opens the output, later lines and arcs go through
// write_line into it, and the closing brace ends it. Elements met while no output is open are
// still read, so that the end point they leave is right for the next element.
bnd_kvx_bind_fn g_bnd_kvx_bind = nullptr;
int g_bnd_plunge_output = 0;

// The header is a printf format that out_open fills with the block's number, so it must take
// exactly one int. The entries are indexed by bnd_kvx_out and must keep its order.
struct out_kind {
    const char* ending;
    const char* header;
};
constexpr out_kind out_kinds[bnd_kvx_out_count] = {
    {"bnd", "**BND %d"}, {"prf", "**PRF %d"}, {"pr2", "**PRF %d"},
    {"snc", "**SYN %d"}, {"trc", "**PRF %d"}, {"snc", "**SYN %d"}};

struct converter {
    bnd_kvx_target* t = nullptr;
    kvx_symbols* symbols = nullptr;
    int kind = bnd_kind_none;
    // Null while no output is open; write_line and out_close test it, so callers need not.
    std::FILE* out = nullptr;
    bool first_point_written = false;
    int counter[bnd_kvx_out_count] = {};
    int profiles = 0;
    double plunge_x = 0, plunge_y = 0;
    bool plunge_given = false;
    // Kept as text and not reset at braces, so the first element of a block can take its default
    // start from the block before.
    std::string last_end[3] = {"0", "0", "0"};
    kvx_coord_text coords;
    int closed = 0;
};

std::string fixed6(double v) {
    char text[num_fixed_size];
    num_fixed(text, sizeof text, v, 6);
    return text;
}

// Clearing the pointer makes a second call harmless, which the loop relies on when a block without
// output closes.
void out_close(converter& cv) {
    if (cv.out == nullptr) return;
    std::fputs("**END\n", cv.out);
    std::fclose(cv.out);
    cv.out = nullptr;
}

// Opens the output of the current kind: raises its counter, builds and stores the work-file
// name, opens the file and writes the header. A name that does not fit the cycle's work-file
// field, or a file that cannot be opened, leaves no output open.
void out_open(converter& cv) {
    int out = -1;
    switch (cv.kind) {
        case bnd_kind_boundary: out = static_cast<int>(bnd_kvx_out::bnd); break;
        case bnd_kind_profile:
            // Profiles are counted over the whole source, not per block: the first goes to prf,
            // the second to pr2.
            ++cv.profiles;
            if (cv.profiles == 1) out = static_cast<int>(bnd_kvx_out::prf);
            if (cv.profiles == 2) out = static_cast<int>(bnd_kvx_out::pr2);
            if (out < 0) return;  // a third profile is not written
            break;
        case bnd_kind_synch:
            out = static_cast<int>(bnd_kvx_out::snc);
            if (cv.t->synch_given != nullptr) *cv.t->synch_given = 1;
            break;
        case bnd_kind_inclination: out = static_cast<int>(bnd_kvx_out::trc); break;
        case bnd_kind_segment: out = static_cast<int>(bnd_kvx_out::seg); break;
        default: return;
    }
    // One output at a time: a block that names its kind twice ends its first output.
    out_close(cv);
    // Profiles already have their number from the count above; other kinds raise the counter of
    // their output. The second boundary, for example, gets the header "**BND 2", and the second
    // profile "**PRF 2" in the pr2 output.
    const int number = cv.kind == bnd_kind_profile ? cv.profiles : ++cv.counter[out];
    char name[file_path_max + 1];
    temp_name_pid(name, sizeof name, cv.t->temp_directory, out_kinds[out].ending);
    char* field = cv.t->work_file[out];
    // The length test includes the terminating zero and comes before the copy, so a name that is
    // too long leaves the field as it was.
    if (field == nullptr || std::strlen(name) + 1 > cv.t->work_file_size) return;
    std::memcpy(field, name, std::strlen(name) + 1);
    // Each profile has an output of its own and starts it afresh. The other kinds start afresh
    // with their first block and append later ones.
    const bool first = cv.kind == bnd_kind_profile || number == 1;
    cv.out = std::fopen(field, first ? "w" : "a+");
    if (cv.out == nullptr) return;
    std::fprintf(cv.out, out_kinds[out].header, number);
    std::fputc('\n', cv.out);
    // Without this reset the new block would lack its start point.
    cv.first_point_written = false;
}

// The conversion works on a copy, so callers keep their points in frame A and can pass one on as
// the next start without converting it twice.
vec3 world(double x, double y, double z) {
    vec3 p{x, y, z};
    csys_from_a(&p);
    return p;
}

void write_point(std::FILE* f, const vec3& p, const char* xs, const char* ys, const char* zs) {
    std::fprintf(f, "%s%s %s%s %s%s", xs, fixed6(p.x).c_str(), ys, fixed6(p.y).c_str(), zs,
                 fixed6(p.z).c_str());
}

void write_line(converter& cv, const vec3& a, const vec3& b) {
    if (cv.out == nullptr) return;
    const vec3 s = world(a.x, a.y, a.z), e = world(b.x, b.y, b.z);
    // Synch and segment lines stand alone, with start (small letters) and end (capitals) on one
    // text line. The other kinds form a chain: the start is written once and then each end, so (0,
    // 0) to (10, 0) to (10, 5) gives three point lines. A later start is not compared with the
    // previous end.
    if (cv.kind == bnd_kind_synch || cv.kind == bnd_kind_segment) {
        write_point(cv.out, s, "x", "y", "z");
        std::fputc(' ', cv.out);
        write_point(cv.out, e, "X", "Y", "Z");
        std::fputc('\n', cv.out);
        return;
    }
    if (!cv.first_point_written) {
        write_point(cv.out, s, "X", "Y", "Z");
        std::fputc('\n', cv.out);
        cv.first_point_written = true;
    }
    write_point(cv.out, e, "X", "Y", "Z");
    std::fputc('\n', cv.out);
}

double part(const converter& cv, int axis, int p) {
    return num_atof(cv.coords.part[axis][p].c_str());
}

// Reads the element's coordinates with the previous element's end texts as defaults.
bool read_coords(converter& cv, const kvx_elem& e) {
    kvx_coord_clear(&cv.coords, cv.last_end[0].c_str(), cv.last_end[1].c_str(),
                    cv.last_end[2].c_str());
    // On failure the last end stays unchanged and the caller skips the element.
    if (kvx_coord_parse(&cv.coords, &e) < 0) return false;
    for (int a = 0; a < 3; ++a) cv.last_end[a] = cv.coords.part[a][1];
    return true;
}

void write_arc(converter& cv) {
    const double x0 = part(cv, 0, 0), y0 = part(cv, 1, 0);
    const double x1 = part(cv, 0, 1), y1 = part(cv, 1, 1), z1 = part(cv, 2, 1);
    const double cx = part(cv, 0, 2), cy = part(cv, 1, 2);
    const bool clockwise = cv.coords.o.starts_with("-");
    // The radius comes from the start point alone. The end is written exactly as read, so the last
    // chord takes up any small difference.
    const double r = std::hypot(x0 - cx, y0 - cy);
    if (r < bnd_arc_radius_min) return;
    double step_deg = cv.t->segment_angle;
    if (r > bnd_arc_fine_radius) step_deg /= 10;
    double step = step_deg * std::numbers::pi / 180;
    // The negated test also catches a step that is not a number; a zero or negative step would
    // keep the loop below from reaching the sweep.
    if (!(step >= bnd_arc_step_min)) step = bnd_arc_step_min;
    // Sweep in the turning direction; start and end on one line through the centre (which
    // includes an end equal to the start) count as half a turn.
    const double sx = x0 - cx, sy = y0 - cy, ex = x1 - cx, ey = y1 - cy;
    const double cross = sx * ey - sy * ex, dot = sx * ex + sy * ey;
    double sweep = std::numbers::pi;
    if (cross != 0) {
        // atan2 gives the signed angle from start to end, and adding a full turn makes it
        // positive. From (10, 0) to (0, 10) about the origin, cross is 100 and dot 0: 90 degrees
        // counter-clockwise, 270 clockwise.
        double ccw = std::atan2(cross, dot);
        if (ccw <= 0) ccw += 2 * std::numbers::pi;
        sweep = clockwise ? 2 * std::numbers::pi - ccw : ccw;
    }
    const double start_angle = std::atan2(sy, sx);
    const double sign = clockwise ? -1 : 1;
    // The whole arc lies at the end's height; the start's z is not used.
    vec3 prev{x0, y0, z1};
    for (int k = 1;; ++k) {
        // The angle is multiplied out each time, so rounding errors do not add up over many
        // chords.
        const double a = k * step;
        // A point within the margin of the end is left out, as the closing line writes the end
        // itself. With a step of 10 degrees and a sweep of 90, the points at 10 to 80 are written
        // and then the end, giving nine chords.
        if (a > sweep - bnd_arc_sweep_margin) break;
        const double t = start_angle + sign * a;
        const vec3 p{cx + r * std::cos(t), cy + r * std::sin(t), z1};
        write_line(cv, prev, p);
        prev = p;
    }
    write_line(cv, prev, vec3{x1, y1, z1});
}

int kind_from_text(const char* text, int unknown) {
    if (text == nullptr) return unknown;
    constexpr const char* names[] = {"boundary", "profile", "synch", "point", "inclination",
                                     "segment"};
    for (int i = 0; i < 6; ++i) {
        // The result depends on the bnd_kind values running from 1 in the order of this list:
        // "synch" at index 2 gives 3. The comparison is exact, including case.
        if (std::strcmp(text, names[i]) == 0) return i + 1;
    }
    return unknown;
}

void on_value(converter& cv, const kvx_elem& e) {
    const char* name = e.name != nullptr ? e.name : "";
    const char* text = e.index != nullptr ? e.index : "";
    (void)kvx_symbol_set(cv.symbols, name, text);  // a refused variable changes nothing here
    if (std::strcmp(name, "surface") == 0 && cv.t->surface != nullptr) {
        *cv.t->surface = num_atof(text);
    } else if (std::strcmp(name, "depth") == 0 && cv.t->depth != nullptr) {
        *cv.t->depth = num_atof(text);
    } else if (std::strcmp(name, "3Dtype") == 0) {
        // An unknown text keeps the kind the block already has.
        cv.kind = kind_from_text(text, cv.kind);
        out_open(cv);
        // The plunge line directly follows the header, so a plungePoint takes effect only if it
        // was read earlier in the same block.
        if (g_bnd_plunge_output != 0 && cv.plunge_given && cv.out != nullptr) {
            std::fprintf(cv.out, "**PLUNGE X%s Y%s\n", fixed6(cv.plunge_x).c_str(),
                         fixed6(cv.plunge_y).c_str());
        }
    } else if (std::strcmp(name, "sideOfCompensation") == 0) {
        if (cv.kind == bnd_kind_profile && cv.t->infeed_direction != nullptr) {
            if (std::strcmp(text, "rightOfContour") == 0) *cv.t->infeed_direction = 1;
            if (std::strcmp(text, "leftOfContour") == 0) *cv.t->infeed_direction = 0;
        }
    } else if (std::strcmp(name, "plungePoint") == 0) {
        // A comma is looked for first and a slash only without one: "12.5,30" and "12.5/30" both
        // give 12.5 and 30. Text with neither is ignored.
        const char* sep = std::strchr(text, ',');
        if (sep == nullptr) sep = std::strchr(text, '/');
        if (sep != nullptr) {
            cv.plunge_x = num_atof(std::string(text, sep).c_str());
            cv.plunge_y = num_atof(sep + 1);
            cv.plunge_given = true;
        }
    }
}

void on_object(converter& cv, const kvx_elem& e) {
    const char* name = e.name != nullptr ? e.name : "";
    if (std::strcmp(name, "Contour") == 0) {
        cv.kind = e.index == nullptr ? bnd_kind_profile : kind_from_text(e.index, bnd_kind_none);
        return;
    }
    const bool line = std::strcmp(name, "L") == 0, arc = std::strcmp(name, "A") == 0,
               point = std::strcmp(name, "P") == 0;
    if (!line && !arc && !point) return;
    if (!read_coords(cv, e)) return;
    if (line) {
        write_line(cv, vec3{part(cv, 0, 0), part(cv, 1, 0), part(cv, 2, 0)},
                   vec3{part(cv, 0, 1), part(cv, 1, 1), part(cv, 2, 1)});
    } else if (arc) {
        write_arc(cv);
    } else {
        // The point is stored as read, without the frame conversion that written lines go through.
        if (cv.t->start_point != nullptr)
            *cv.t->start_point = vec3{part(cv, 0, 0), part(cv, 1, 0), part(cv, 2, 0)};
        if (cv.t->start_point_given != nullptr) *cv.t->start_point_given = 1;
    }
}

}  // namespace

void bnd_kvx_binding_set(bnd_kvx_bind_fn bind) { g_bnd_kvx_bind = bind; }

// The earlier release has no such switch: its plunge output stays off.
void bnd_plunge_output_set(int flag) { g_bnd_plunge_output = earlier_release() ? 0 : flag; }

int bnd_from_kvx(cycle_class* cycle) {
    bnd_kvx_target target;
    // Without a registered binding, or when it does not return 1, the target is not used.
    if (g_bnd_kvx_bind == nullptr || g_bnd_kvx_bind(cycle, &target) != 1) return -1;
    return bnd_from_kvx_target(&target);
}

int bnd_from_kvx_target(bnd_kvx_target* target) {
    if (target == nullptr || target->geo_source == nullptr) return -1;
    kvx_header header{};
    std::FILE* stream = kvx_file_open(target->geo_source, &header);
    if (stream == nullptr) return -1;
    // The content text is compared before the header is cleared.
    const bool geometry = header.content != nullptr && std::strcmp(header.content, "Geometry") == 0;
    kvx_header_clear(&header);
    // The table is created only for geometry, so the one null test below covers both a wrong
    // content type and a failed creation.
    kvx_symbols_owner symbols{geometry ? kvx_symbols_new() : nullptr};
    if (!symbols) {
        kvx_file_close(stream);
        return -1;
    }
    converter cv;
    cv.t = target;
    cv.symbols = symbols.get();
    kvx_elem e{};
    e.body_start = e.body_end = -1;
    while (kvx_read_elem(stream, &e) == 1) {
        switch (e.kind) {
            case 'v': on_value(cv, e); break;
            case 'o': on_object(cv, e); break;
            case '{':
                (void)kvx_scope_push(symbols.get());  // without memory the scope stays shared
                // Clearing the kind and the plunge point here keeps the settings of one block from
                // reaching the next.
                cv.kind = bnd_kind_none;
                cv.plunge_given = false;
                cv.plunge_x = cv.plunge_y = 0;
                break;
            case '}':
                (void)kvx_scope_pop(symbols.get());  // at the outermost scope nothing to close
                out_close(cv);
                // Each closing brace counts, also for blocks that wrote nothing, so the result is
                // not the number of written blocks.
                ++cv.closed;
                break;
            default: break;
        }
    }
    // A source that ends inside a block still gets its "**END" line.
    out_close(cv);
    kvx_elem_clear(&e);
    kvx_file_close(stream);
    return cv.closed;
}

}  // namespace tarnwick
