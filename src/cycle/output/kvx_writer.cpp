// The exchange-format handlers. Objects carry no numbers and the writer keeps no first-position
// state; record texts are written with CR and LF as blanks, as in the POF lines.
#include "cycle/output/kvx_writer.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/param_list.h"
#include "cycle/output/pof_writer.h"
#include "models/kvx_elem.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// Turns output records into text objects of the exchange format and writes them to one open file.
// pof_kvx_handler picks the handler for a channel; pof_kvx_job opens the file on a 103 record and
// closes it on 102 or 104, and the other handlers write only while it is open. Job records are
// also gathered in the bypass list, which reaches the disk only through pof_close. The handlers
// return 1 whether or not they wrote something, so a record type they do not know is passed over
// silently.
std::FILE* g_kvx_file = nullptr;
// Oldest entry first.
std::vector<std::string> g_bypass;

using num = num_text;

std::string name_of(const output_record* r) { return record_line_text(r->pair.name, sizeof r->pair.name); }
std::string value_of(const output_record* r) { return record_line_text(r->pair.text, sizeof r->pair.text); }
std::string single_of(const output_record* r) {
    return record_line_text(r->single.text, sizeof r->single.text);
}

void close_file() {
    if (g_kvx_file != nullptr) std::fclose(g_kvx_file);
    g_kvx_file = nullptr;
}

}  // namespace

// Unlike pof_close, this drops the list without writing it and leaves a bypass file on disk as it
// is.
void kvx_writer_run_start() {
    pof_bypass_free();
    close_file();
}

namespace {

void open_file(cycle_class* c, const output_record* r) {
    pof_bypass_free();
    close_file();
    char* name = param_get(c->params, "geoOut");
    // Without geoOut the file stays null, so the handlers write no objects, while pof_kvx_job
    // still fills the bypass list.
    if (name == nullptr) return;
    (void)std::remove(name);
    g_kvx_file = std::fopen(name, "w");
    sys_free(name);
    if (g_kvx_file == nullptr) return;
    std::fprintf(g_kvx_file, "%s\n%s\nGeometry\n%s\n\n", kvx_maker_line, kvx_version_line,
                 value_of(r).c_str());
    // The precision goes out as the parameter's own text on one line; it is not converted to a
    // number here.
    if (char* precision = param_get(c->params, "precision")) {
        std::fprintf(g_kvx_file, "vprecision(%s)\n\n", record_line_text(precision, 4096).c_str());
        sys_free(precision);
    }
}

// Of 101 to 111, type 104 is left out because it ends the job and its list is dropped unwritten,
// and 110 is written nowhere.
bool bypass_type(std::int32_t t) { return t >= 101 && t <= 111 && t != 104 && t != 110; }

// " x[/v]" for each given axis of a modal move.
std::string modal_object_axes(const output_record* r) {
    const auto& m = r->modal;
    std::string s;
    // Only a flag of exactly 1 counts as given. The num object is a temporary, so its text is
    // copied into the string within the same statement.
    if (m.x_given == 1) s += std::string(" x[/") + num(m.x).text + "]";
    if (m.y_given == 1) s += std::string(" y[/") + num(m.y).text + "]";
    if (m.z_given == 1) s += std::string(" z[/") + num(m.z).text + "]";
    return s;
}

std::string modal_nc_axes(const output_record* r) {
    const auto& m = r->modal;
    std::string s;
    if (m.x_given == 1) s += std::string(" X") + num(m.x).text;
    if (m.y_given == 1) s += std::string(" Y") + num(m.y).text;
    if (m.z_given == 1) s += std::string(" Z") + num(m.z).text;
    return s;
}

// The end value comes first and the centre second, as in " x[/end/centre]".
std::string arc_axis(const char* name, double end, double centre) {
    return std::string(" ") + name + "[/" + num(end).text + "/" + num(centre).text + "]";
}

}  // namespace

std::FILE* kvx_output_file() { return g_kvx_file; }

void pof_bypass_add(const char* text) {
    try {
        // A null text becomes an empty entry, which pof_close writes as an empty line.
        g_bypass.emplace_back(text != nullptr ? text : "");
    } catch (const std::bad_alloc&) {
        // The entry is left out, as the list has no room for it.
    }
}

void pof_bypass_free() {
    g_bypass.clear();
    // clear() alone keeps the vector's capacity; this asks for the memory back as well.
    g_bypass.shrink_to_fit();
}

void pof_close() {
    (void)std::remove(kvx_bypass_file);
    // The list is only read here. pof_kvx_job empties it after a 102 record, once this function
    // has returned.
    if (!g_bypass.empty()) {
        if (std::FILE* f = std::fopen(kvx_bypass_file, "a")) {
            for (const std::string& line : g_bypass) std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }
    close_file();
}

// One record can pass through several steps. A 103 record opens the file, enters the bypass list
// and is then written as the first oPOF object of the new file. A 102 record enters the list
// before pof_close runs, so it is the last line of the bypass file. A 104 record skips the list,
// is written as the file's last object and closes the file.
int pof_kvx_job(cycle_class* c, output_record* r) {
    if (r == nullptr) return 1;
    const std::int32_t t = r->type;
    if (bypass_type(t)) {
        // Opening empties the list, so it has to come before the add; the 103 record then stands
        // as the list's first entry.
        if (t == 103) open_file(c, r);
        pof_bypass_add(("0: " + name_of(r) + "(" + value_of(r) + ")").c_str());
    }
    if (t == 102) {
        pof_close();
    } else if (t == 104) {
        if (g_kvx_file != nullptr)
            std::fprintf(g_kvx_file, " oPOF( L0[ %s(%s) ] )\n", name_of(r).c_str(), value_of(r).c_str());
        close_file();
    } else if (t >= 105 && t <= 108) {
        if (g_kvx_file != nullptr)
            std::fprintf(g_kvx_file, "v%s(%s)\n", name_of(r).c_str(), value_of(r).c_str());
    } else if (t != 110) {
        if (g_kvx_file != nullptr)
            std::fprintf(g_kvx_file, " oPOF( L0[ %s(%s) ] )\n", name_of(r).c_str(), value_of(r).c_str());
    }
    // After 102 the list has already been written by pof_close; after 104 it is discarded without
    // a bypass file.
    if (t == 102 || t == 104) pof_bypass_free();
    return 1;
}

int pof_kvx_text(cycle_class*, output_record* r) {
    if (r == nullptr || g_kvx_file == nullptr || r->type != 1001) return 1;
    char escaped[256];
    // This text goes through text_escape into a local buffer instead of through single_of, which
    // the other free texts use.
    text_escape(escaped, sizeof escaped, r->single.text);
    std::fprintf(g_kvx_file, " oPOF( L2[%s] )\n", escaped);
    return 1;
}

int pof_kvx_arg(cycle_class*, output_record* r) {
    if (r == nullptr || g_kvx_file == nullptr || r->type != 301) return 1;
    std::fprintf(g_kvx_file, " oPOF( L10[ %s(%s) ] )\n", name_of(r).c_str(), value_of(r).c_str());
    return 1;
}

// A 3131 record is a name and value pair, written with a "v" before the name; a 3199 record is one
// free text written as it stands.
int pof_kvx_tool(cycle_class*, output_record* r) {
    if (r == nullptr || g_kvx_file == nullptr) return 1;
    if (r->type == 3131) {
        std::fprintf(g_kvx_file, " oPOF( L11[ v%s(%s) ] )\n", name_of(r).c_str(), value_of(r).c_str());
    } else if (r->type == 3199) {
        std::fprintf(g_kvx_file, " oPOF( L11[ %s ] )\n", single_of(r).c_str());
    }
    return 1;
}

int pof_kvx_point(cycle_class*, output_record* r) {
    if (r == nullptr || g_kvx_file == nullptr || r->type != 3104) return 1;
    const auto& m = r->move;
    // The cz member supplies the s entry of a point here, and only when flag is 1; otherwise the
    // entry is left out altogether.
    const std::string s = m.flag == 1 ? std::string(" s[") + num(m.cz).text + "]" : std::string();
    std::fprintf(g_kvx_file, "   oP( x[%s] y[%s] z[%s]%s u[d] )\n", num(m.x).text, num(m.y).text,
                 num(m.z).text, s.c_str());
    return 1;
}

// Most cases build the object without its closing bracket and leave the switch, so that the common
// line at the end adds " )". Cases that write a complete line themselves return at once; a new
// case has to follow one of the two ways.
int pof_kvx_contour(cycle_class*, output_record* r) {
    if (r == nullptr || g_kvx_file == nullptr) return 1;
    const auto& m = r->move;
    std::string object;
    switch (r->type) {
        case 3001: {
            std::string line = "oContour";
            const std::string name = name_of(r);
            // An empty name drops the square brackets and an empty value leaves "( )". A name P
            // without a value gives "oContour[P]( )", then the opening brace that a 3002 record
            // closes later.
            if (!name.empty()) line += "[" + name + "]";
            const std::string value = value_of(r);
            line += value.empty() ? "( )\n{\n" : "( " + value + " )\n{\n";
            std::fputs(line.c_str(), g_kvx_file);
            return 1;
        }
        case 3002: std::fputs("}\n", g_kvx_file); return 1;
        case 3101: object = std::string("   oM( x[/") + num(m.x).text + "] y[/" + num(m.y).text + "]"; break;
        case 3102: object = std::string("   oM( z[/") + num(m.z).text + "]"; break;
        case 3103:
            object = std::string("   oM( x[/") + num(m.x).text + "] y[/" + num(m.y).text + "] z[/" +
                     num(m.z).text + "]";
            break;
        case 3104:
            object = std::string("   oP( x[") + num(m.x).text + "] y[" + num(m.y).text + "] z[" +
                     num(m.z).text + "]";
            break;
        case 3105: object = std::string("   oM( x[/") + num(m.x).text + "]"; break;
        case 3106: object = std::string("   oM( y[/") + num(m.y).text + "]"; break;
        case 3107: object = "   oM(" + modal_object_axes(r); break;
        case 3114: object = "   oL(" + modal_object_axes(r); break;
        // The two types differ only in the object, oM or oL. The cx and cy members go out as u and
        // v, not as a centre.
        case 3108: case 3117:
            object = std::string(r->type == 3108 ? "   oM( x[/" : "   oL( x[/") + num(m.x).text +
                     "] y[/" + num(m.y).text + "] u[/" + num(m.cx).text + "] v[/" + num(m.cy).text + "]";
            break;
        case 3111: object = std::string("   oL( x[/") + num(m.x).text + "] y[/" + num(m.y).text + "]"; break;
        case 3112: object = std::string("   oL( z[/") + num(m.z).text + "]"; break;
        case 3113:
            object = std::string("   oL( x[/") + num(m.x).text + "] y[/" + num(m.y).text + "] z[/" +
                     num(m.z).text + "]";
            break;
        case 3115: object = std::string("   oL( x[/") + num(m.x).text + "]"; break;
        case 3116: object = std::string("   oL( y[/") + num(m.y).text + "]"; break;
        case 3121: case 3122:
            // The sign in o[] is "-" for a flag of 1 and "+" for any other value. Types 3121 and
            // 3122 share x and y; only 3122 adds z.
            object = std::string("   oA( o[") + (m.flag == 1 ? '-' : '+') + "]" +
                     arc_axis("x", m.x, m.cx) + arc_axis("y", m.y, m.cy);
            // The earlier release writes only the end value of z.
            if (r->type == 3122)
                object += earlier_release() ? std::string(" z[/") + num(m.z).text + "]"
                                            : arc_axis("z", m.z, m.cz);
            break;
        case 3131:
            std::fprintf(g_kvx_file, "   v%s( %s )\n", name_of(r).c_str(), value_of(r).c_str());
            return 1;
        case 3199: std::fprintf(g_kvx_file, "%s\n", single_of(r).c_str()); return 1;
        default: return 1;
    }
    std::fprintf(g_kvx_file, "%s )\n", object.c_str());
    return 1;
}

// Works like pof_kvx_contour: the cases build one NC line, and the end of the function wraps it in
// an L32 object. Each pair of types differs only in its G word, for example 4008 gives G2 and 4009
// gives G3 with the same axes and centre.
int pof_kvx_motion(cycle_class*, output_record* r) {
    if (r == nullptr || g_kvx_file == nullptr) return 1;
    const auto& p = r->nc;
    const std::int32_t t = r->type;
    std::string line;
    switch (t) {
        case 4001: case 4004:
            line = std::string(t == 4001 ? "G0" : "G1") + " X" + num(p.x).text + " Y" + num(p.y).text;
            break;
        case 4002: case 4005: line = std::string(t == 4002 ? "G0" : "G1") + " Z" + num(p.z).text; break;
        case 4003: case 4006:
            line = std::string(t == 4003 ? "G0" : "G1") + " X" + num(p.x).text + " Y" + num(p.y).text +
                   " Z" + num(p.z).text;
            break;
        case 4008: case 4009:
            line = std::string(t == 4008 ? "G2" : "G3") + " X" + num(p.x).text + " Y" + num(p.y).text +
                   " I" + num(p.cx).text + " J" + num(p.cy).text;
            break;
        case 4010: case 4011:
            line = std::string(t == 4010 ? "G2" : "G3") + " X" + num(p.x).text + " Y" + num(p.y).text +
                   " Z" + num(p.z).text + " I" + num(p.cx).text + " J" + num(p.cy).text;
            if (!earlier_release()) line += std::string(" K") + num(p.cz).text;  // none there
            break;
        // 3114 is a flushed buffered feed point; it goes out like 4007.
        case 4016: case 4007: case 3114:
            // The axes come from r->modal, not from the nc member bound above, so an axis that is
            // not given is missing from the line.
            line = std::string(t == 4016 ? "G0" : "G1") + modal_nc_axes(r);
            break;
        case 4017: case 4018:
            line = std::string(t == 4017 ? "G0" : "G1") + " X" + num(p.x).text + " Y" + num(p.y).text +
                   " U" + num(p.cx).text + " V" + num(p.cy).text;
            break;
        case 4101: std::fprintf(g_kvx_file, " oPOF( L32[%s] )\n", single_of(r).c_str()); return 1;
        default: return 1;
    }
    std::fprintf(g_kvx_file, " oPOF( L32[ %s ] )\n", line.c_str());
    return 1;
}

// Each channel that cycle_init_channels can register has a case here, including those that write
// nothing. A channel added there needs one too, or it is registered with a null exchange handler.
cycle_handler_fn pof_kvx_handler(int channel) {
    switch (channel) {
        case 0: return pof_kvx_job;
        case 2: return pof_kvx_text;
        case 10: return pof_kvx_arg;
        case 11: return pof_kvx_tool;
        case 30: return pof_kvx_point;
        case 31: return pof_kvx_contour;
        case 32: return pof_kvx_motion;
        case 1: case 3: case 4: case 5: case 6: case 12: case 33: case 35: case 36: case 41: case 42:
            return callback_noop;
        default: return nullptr;
    }
}

}  // namespace tarnwick
