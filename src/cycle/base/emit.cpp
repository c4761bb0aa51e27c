// The record emitters of the cycle framework. Every record is zero-filled, filled at the byte
// offsets of its family and sent with cycle_emit.
#include "cycle/base/emit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "cycle/base/cycle.h"
#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/param_list.h"

namespace tarnwick {
namespace {

// Turns path, tool, job and text events into records of one fixed size and passes each to
// cycle_emit with a channel number and a type code. The helpers at the top start from
// blank_record, fill the members of one family and send; most public functions only bind a channel
// and a type to such a helper. The path moves are sent twice, as a move on channel 31 and then as
// a point on channel 32, so both streams keep the same order. cycle_comments_emit and
// cycle_literal_block instead read lists held by the class and send what they find there.
static_assert(sizeof(output_record) == 784);
// The two texts fill the record exactly: the name takes 255 characters and a terminator from byte
// 8, so the text starts at 264, and its 520 bytes end at 784, the size asserted above.
static_assert(offsetof(output_text_pair, name) == 8 && offsetof(output_text_pair, text) == 264);
static_assert(offsetof(output_single_text, text) == 8);
// The families overlay the same bytes but place their coordinates differently: x is at 40 in a
// move, at 24 in a modal move and at 8 in an NC point. A builder must therefore fill the member
// that belongs to the type it sends.
static_assert(offsetof(output_move, flag) == 8 && offsetof(output_move, x) == 40 &&
              offsetof(output_move, y) == 48 && offsetof(output_move, z) == 56 &&
              offsetof(output_move, cx) == 64 && offsetof(output_move, cy) == 72 &&
              offsetof(output_move, cz) == 80);
static_assert(offsetof(output_modal_move, x_given) == 8 &&
              offsetof(output_modal_move, y_given) == 12 &&
              offsetof(output_modal_move, z_given) == 16 && offsetof(output_modal_move, x) == 24 &&
              offsetof(output_modal_move, y) == 32 && offsetof(output_modal_move, z) == 40 &&
              offsetof(output_modal_move, u_given) == 48 &&
              offsetof(output_modal_move, v_given) == 52 &&
              offsetof(output_modal_move, w_given) == 56 && offsetof(output_modal_move, u) == 64 &&
              offsetof(output_modal_move, v) == 72 && offsetof(output_modal_move, w) == 80);
static_assert(offsetof(output_nc_point, x) == 8 && offsetof(output_nc_point, y) == 16 &&
              offsetof(output_nc_point, z) == 24 && offsetof(output_nc_point, cx) == 32 &&
              offsetof(output_nc_point, cy) == 40 && offsetof(output_nc_point, cz) == 48);
// The three job texts start 256 bytes apart while record_job writes at most 255 bytes into each,
// terminator included, so the last byte of each stretch keeps the zero from blank_record.
static_assert(offsetof(output_job, number) == 8 && offsetof(output_job, kind) == 12 &&
              offsetof(output_job, name) == 16 && offsetof(output_job, data) == 272 &&
              offsetof(output_job, usage) == 528);
static_assert(offsetof(output_point_mark, zero) == 8 && offsetof(output_point_mark, p) == 16);

// Clears the bytes of the whole record and not just one family's members, so whatever a builder
// leaves unset goes out as zero or as an empty text.
output_record blank_record(std::int32_t type) {
    output_record r;
    std::memset(&r, 0, sizeof r);
    r.type = type;
    return r;
}

int emit_type_only(cycle_class* c, int channel, std::int32_t type) {
    output_record r = blank_record(type);
    return cycle_emit(c, channel, &r);
}

// The flag and the centre stay zero here; path_arc_xy needs them and so fills its record itself.
int emit_move(cycle_class* c, int channel, std::int32_t type, double x, double y, double z) {
    output_record r = blank_record(type);
    r.move.x = x;
    r.move.y = y;
    r.move.z = z;
    return cycle_emit(c, channel, &r);
}

// The channel is fixed at 32 because these points accompany the moves of channel 31.
int emit_nc_point(cycle_class* c, std::int32_t type, double x, double y, double z) {
    output_record r = blank_record(type);
    r.nc.x = x;
    r.nc.y = y;
    r.nc.z = z;
    return cycle_emit(c, 32, &r);
}

int emit_single(cycle_class* c, int channel, std::int32_t type, const char* text) {
    output_record r;
    record_single_text(&r, type, text);
    return cycle_emit(c, channel, &r);
}

int emit_job(cycle_class* c, std::int32_t type, std::int32_t number, std::int32_t kind,
             const char* name, const char* data, const char* usage) {
    output_record r;
    record_job(&r, type, number, kind, name, data, usage);
    return cycle_emit(c, 12, &r);
}

// Packs the optional comment and usage into the one text field of a type 3001 record. Comment
// "rough" with usage "a" gives "cmnt[rough] u[a]", and usage alone gives "u[a]" without a leading
// blank. With neither, the record is still sent with an empty text, so the contour start is not
// lost.
int contour_begin(cycle_class* c, int channel, const char* name, const char* comment,
                  const char* usage) {
    std::string text;
    if (comment != nullptr && comment[0] != '\0') text = std::string("cmnt[") + comment + "]";
    if (usage != nullptr && usage[0] != '\0') {
        if (!text.empty()) text += ' ';
        text += std::string("u[") + usage + "]";
    }
    return emit_text_pair(c, channel, 3001, name, text.c_str());
}

// A null text matches nothing, which lets the list scan in cycle_literal_block pass entries
// without a name or value.
bool starts_with(const char* text, const std::string& prefix) {
    return text != nullptr && std::strncmp(text, prefix.c_str(), prefix.size()) == 0;
}

}  // namespace

// Overwrites the whole record, so the caller may pass one that was never initialised; the type has
// to be given here and not set beforehand.
void record_text_pair(output_record* r, std::int32_t type, const char* name, const char* text) {
    *r = blank_record(type);
    // The limits count characters without the terminator, while the copy takes the size of the
    // buffer, hence the added one.
    str_copy_bounded(r->pair.name, record_name_max + 1, name);
    str_copy_bounded(r->pair.text, record_text_max + 1, text);
}

void record_single_text(output_record* r, std::int32_t type, const char* text) {
    *r = blank_record(type);
    str_copy_bounded(r->single.text, sizeof r->single.text, text);
}

void record_job(output_record* r, std::int32_t type, std::int32_t number, std::int32_t kind,
                const char* name, const char* data, const char* usage) {
    *r = blank_record(type);
    r->job.number = number;
    r->job.kind = kind;
    str_copy_bounded(r->job.name, record_job_text_max + 1, name);
    str_copy_bounded(r->job.data, record_job_text_max + 1, data);
    str_copy_bounded(r->job.usage, record_job_text_max + 1, usage);
}

int emit_text_pair(cycle_class* c, int channel, std::int32_t type, const char* name,
                   const char* text) {
    output_record r;
    record_text_pair(&r, type, name, text);
    return cycle_emit(c, channel, &r);
}

int cycle_emit_error(cycle_class* c, const char* text) {
    return emit_text_pair(c, 0, 101, "error", text);
}

int cycle_emit_text(cycle_class* c, const char* text) { return emit_single(c, 2, 1001, text); }

int path_contour_begin(cycle_class* c, const char* name, const char* comment,
                       const char* usage) {
    return contour_begin(c, 31, name, comment, usage);
}
int path_contour_end(cycle_class* c) { return emit_type_only(c, 31, 3002); }

// An unused axis is sent as 0.0, and only the type tells that it was not given: 3101 with 4001 for
// XY, 3102 with 4002 for Z. The pairs in the functions below must therefore be changed together.
// The result is that of the second send; the first one's is dropped.
int path_rapid_xy(cycle_class* c, double x, double y) {
    emit_move(c, 31, 3101, x, y, 0.0);
    return emit_nc_point(c, 4001, x, y, 0.0);
}
int path_rapid_z(cycle_class* c, double z) {
    emit_move(c, 31, 3102, 0.0, 0.0, z);
    return emit_nc_point(c, 4002, 0.0, 0.0, z);
}
int path_feed_xy(cycle_class* c, double x, double y) {
    emit_move(c, 31, 3111, x, y, 0.0);
    return emit_nc_point(c, 4004, x, y, 0.0);
}
int path_feed_z(cycle_class* c, double z) {
    emit_move(c, 31, 3112, 0.0, 0.0, z);
    return emit_nc_point(c, 4005, 0.0, 0.0, z);
}
int path_feed_xyz(cycle_class* c, double x, double y, double z) {
    emit_move(c, 31, 3113, x, y, z);
    return emit_nc_point(c, 4006, x, y, z);
}

// The direction goes into the move record unchanged, whereas the NC point carries it only through
// its type: 1 selects 4008 and every other value, 0 included, selects 4009. Z and the centre's Z
// stay zero in both records.
int path_arc_xy(cycle_class* c, std::int32_t direction, double x, double y, double cx,
                double cy) {
    output_record r = blank_record(3121);
    r.move.flag = direction;
    r.move.x = x;
    r.move.y = y;
    r.move.cx = cx;
    r.move.cy = cy;
    cycle_emit(c, 31, &r);
    output_record n = blank_record(direction == 1 ? 4008 : 4009);
    n.nc.x = x;
    n.nc.y = y;
    n.nc.cx = cx;
    n.nc.cy = cy;
    return cycle_emit(c, 32, &n);
}

// Sends the pair twice, first as separate fields and then as one quoted assignment on channel 1:
// name "D" and value "5" give "D":="5". In that assignment a null name or value appears as an
// empty pair of quotes.
int path_value(cycle_class* c, const char* name, const char* value) {
    emit_text_pair(c, 31, 3131, name, value);
    std::string text = std::string("\"") + (name ? name : "") + "\":=\"" + (value ? value : "") + "\"";
    return emit_text_pair(c, 1, 203, "loc", text.c_str());
}

int cycle_arg(cycle_class* c, const char* name, const char* value) {
    return emit_text_pair(c, 10, 301, name, value);
}

// The number follows the assignment sign without quotes, unlike the value in path_value: name "X"
// gives F:"X":= and then the text made by num_format.
int cycle_arg_number(cycle_class* c, const char* name, double number) {
    char num[num_format_size];
    num_format(num, number);
    std::string text = std::string("F:\"") + (name ? name : "") + "\":=" + num;
    return cycle_arg(c, "arg", text.c_str());
}

// The three commas are always written, so each part keeps its position even when another is
// missing: null, "b", "c" and an empty last part give ",b,c,1". The last part alone has a default
// other than empty.
int cycle_alias_def(cycle_class* c, const char* a, const char* b, const char* cc,
                    const char* d) {
    std::string text = std::string(a ? a : "") + "," + (b ? b : "") + "," + (cc ? cc : "") +
                       "," + ((d != nullptr && d[0] != '\0') ? d : "1");
    return cycle_arg(c, "aliasDef", text.c_str());
}

int cycle_arg_tr_5x0(cycle_class* c) { return cycle_arg(c, "tr", "5X0"); }

int tool_text_line(cycle_class* c, const char* text) { return emit_single(c, 11, 3199, text); }

// Uses the same type as path_value, 3131; only the channel, 11 instead of 31, marks the value as
// belonging to the tool.
int tool_value(cycle_class* c, const char* name, const char* value) {
    return emit_text_pair(c, 11, 3131, name, value);
}

// Sends the direction scaled to length one: (3, 0, 4) has length 5 and goes out as the components
// 0.6, 0 and 0.8.
void tool_axis_emit(cycle_class* c, double x, double y, double z) {
    const double len = std::sqrt(x * x + y * y + z * z);
    // A vector too short to give a direction sends nothing, which also avoids a division by zero.
    // The negated comparison catches a NaN length as well, which "len <= 1e-8" would let through.
    if (!(len > 1e-8)) return;
    char nx[num_format_size], ny[num_format_size], nz[num_format_size];
    num_format(nx, x / len);
    num_format(ny, y / len);
    num_format(nz, z / len);
    std::string text = std::string(nx) + "," + ny + "," + nz;
    tool_value(c, "toolAxis", text.c_str());
}

void nc_text(cycle_class* c, const char* text) {
    if (text != nullptr && text[0] != '\0') emit_single(c, 32, 4101, text);
}

// Sends the parameters comment_1 up to the number held in lastComment, in ascending order. Gaps
// are skipped: with lastComment "3" and no comment_2, two texts are sent. A lastComment that is
// not a number reads as 0 and sends none.
void cycle_comments_emit(cycle_class* c) {
    char* last = param_get(c->params, "lastComment");
    if (last == nullptr) return;
    const long n = std::strtol(last, nullptr, 10);
    // The texts returned by param_get are released here by the caller, and only after their last
    // use: this one once the number is parsed, each comment once it is sent.
    sys_free(last);
    for (long i = 1; i <= n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "comment_%ld", i);
        if (char* value = param_get(c->params, name)) {
            cycle_emit_text(c, value);
            sys_free(value);
        }
    }
}

// Entries look like literal_7 with the value "START:G0 X1", where the part before the colon names
// the block. Keyword mode reads the same layout from the keyword list under *LITERAL_. The first
// pass collects the numbers used by this block; the second sends the matching entries in numeric
// order, whatever their order in the list.
int cycle_literal_block(cycle_class* c, const char* block_name) {
    const bool keywords = c->keyword_mode != 0;
    const std::string key_prefix = keywords ? "*LITERAL_" : "literal_";
    // The colon belongs to the prefix, so block "A" does not pick up entries of block "AB".
    const std::string value_prefix = std::string(block_name ? block_name : "") + ":";
    const param_list* list = keywords ? c->cfg : c->params;

    // The numbers in use, ascending; numbers without an entry are never visited, so a block
    // numbered 1 and 2000000000 costs two lookups.
    std::set<long> numbers;
    // The second pass can start at this entry, since nothing before it matched both prefixes.
    const param_list* first = nullptr;
    for (const param_list* p = list; p != nullptr; p = p->next) {
        if (starts_with(p->name, key_prefix) && starts_with(p->value, value_prefix)) {
            numbers.insert(std::strtol(p->name + key_prefix.size(), nullptr, 10));
            if (first == nullptr) first = p;
        }
    }
    // The frame is sent even when the block has no entries; the two "nctx" arguments are not part
    // of the returned count.
    cycle_arg(c, "nctx", block_name);
    int count = 0;
    for (const long i : numbers) {
        const std::string name = key_prefix + std::to_string(i);
        for (const param_list* p = first; p != nullptr; p = p->next) {
            // The value is tested again because the same name may also occur with another block's
            // text. Among several matches the first in list order wins, and the break drops the
            // others.
            if (name == p->name && starts_with(p->value, value_prefix)) {
                const char* rest = p->value + value_prefix.size();
                // Reserves four characters for each one of the input, plus the terminator. The
                // unused tail is not sent, as c_str() is read only up to the first terminator.
                std::string escaped(std::strlen(rest) * 4 + 1, '\0');
                text_escape(escaped.data(), escaped.size(), rest);
                cycle_arg(c, "Gcode", escaped.c_str());
                ++count;
                break;
            }
        }
    }
    cycle_arg(c, "nctx", "0");
    return count;
}

int job_clear_all(cycle_class* c) { return emit_type_only(c, 12, 5004); }
// The marks share type 5005, number 0 and empty texts, so the kind is all that tells them apart
// and must stay unique among them.
int job_mark_rapid_up(cycle_class* c) { return emit_job(c, 5005, 0, 101, "", "", ""); }
int job_mark_rapid_down(cycle_class* c) { return emit_job(c, 5005, 0, 102, "", "", ""); }
int job_mark_rapid_xy(cycle_class* c) { return emit_job(c, 5005, 0, 103, "", "", ""); }
int job_mark_rapid_area(cycle_class* c) { return emit_job(c, 5005, 0, 104, "", "", ""); }
int job_mark_approach(cycle_class* c) { return emit_job(c, 5005, 0, 111, "", "", ""); }
int job_mark_retract(cycle_class* c) { return emit_job(c, 5005, 0, 112, "", "", ""); }
int job_mark_smooth(cycle_class* c) { return emit_job(c, 5005, 0, 113, "", "", ""); }
int job_mark_infeed(cycle_class* c) { return emit_job(c, 5005, 0, 114, "", "", ""); }
int job_mark_path(cycle_class* c) { return emit_job(c, 5005, 0, 115, "", "", ""); }
int job_mark_connection(cycle_class* c) { return emit_job(c, 5005, 0, 121, "", "", ""); }

// Parts are kind 1 and identified by number with an empty name; contexts below are kind 4 and
// identified by name with number 0. Begin, end and clear differ in the type: 5001, 5002 and 5003.
int job_part_begin(cycle_class* c, std::int32_t number, const char* data, const char* usage) {
    return emit_job(c, 5001, number, 1, "", data, usage);
}
int job_part_end(cycle_class* c, std::int32_t number, const char* data, const char* usage) {
    return emit_job(c, 5002, number, 1, "", data, usage);
}
int job_part_clear(cycle_class* c, std::int32_t number) {
    return emit_job(c, 5003, number, 1, "", "", "");
}
int job_context_begin(cycle_class* c, const char* name, const char* data, const char* usage) {
    // A context without a name sends nothing and returns 0. job_context_end makes the same test,
    // so a begin and end given the same missing name are both left out and stay balanced.
    if (name == nullptr || name[0] == '\0') return 0;
    return emit_job(c, 5001, 0, 4, name, data, usage);
}
int job_context_end(cycle_class* c, const char* name, const char* data, const char* usage) {
    if (name == nullptr || name[0] == '\0') return 0;
    return emit_job(c, 5002, 0, 4, name, data, usage);
}

// The auxiliary contour uses the record types of the path functions on channel 41, and none of its
// moves sends a point on channel 32.
int aux_contour_begin(cycle_class* c, const char* name, const char* comment,
                      const char* usage) {
    return contour_begin(c, 41, name, comment, usage);
}
int aux_contour_end(cycle_class* c) { return emit_type_only(c, 41, 3002); }
int aux_rapid_xyz(cycle_class* c, double x, double y, double z) {
    return emit_move(c, 41, 3103, x, y, z);
}
int aux_feed_xyz(cycle_class* c, double x, double y, double z) {
    return emit_move(c, 41, 3113, x, y, z);
}
// The record holds three points in a row, and all three are set to the same one: (1, 2, 3) fills p
// with 1, 2, 3, 1, 2, 3, 1, 2, 3.
int aux_point_mark(cycle_class* c, double x, double y, double z) {
    output_record r = blank_record(7001);
    for (int k = 0; k < 3; ++k) {
        r.mark.p[3 * k] = x;
        r.mark.p[3 * k + 1] = y;
        r.mark.p[3 * k + 2] = z;
    }
    return cycle_emit(c, 42, &r);
}

}  // namespace tarnwick
