// The POF line writer. Every handler writes one or more "<channel>: <content>" lines on the
// module output stream. Record texts are written with CR and LF replaced by blanks, so that a
// value can never split a record over lines or forge a line of its own.
#include "cycle/output/pof_writer.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "cycle/base/cycle.h"
#include "cycle/base/emit.h"
#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/param_list.h"
#include "cycle/output/tool_defs.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// Bits for the axes written so far, so a set of axes can be collected with OR. X, Y, Z take the
// low nibble and U, V, W the next one.
constexpr unsigned axis_x = 1, axis_y = 2, axis_z = 4, axis_u = 16, axis_v = 32, axis_w = 64;
constexpr unsigned axes_3d = axis_x | axis_y | axis_z;
// All six axis bits: 7 for X, Y, Z plus 0x70 for U, V, W. It must change together with the bits
// above, because completion is tested by equality.
constexpr unsigned axes_5x = 0x77;

// State of one open job, put back to these defaults by job_begin. The two axis sets collect what
// object lines and NC lines have positioned, and a first position counts as reached when a set
// equals required_axes.
struct job_level {
    unsigned nc_axes = 0;
    unsigned object_axes = 0;
    unsigned required_axes = axes_3d;
    // -1 means nothing written yet, 1 that the start lines are out, 2 that an NC move arrived
    // while an object line's start was still open, and 0 that the end line is out.
    int first_position = -1;
    // Set when a record 110 lists layer 32. Object lines then leave the opening of the first
    // position to the NC lines of channel 32.
    int layer32 = 0;
    // Lets aliasDef and aliasUse lines through in pof_line_frame; with 0 they are dropped without
    // a line.
    int alias = 0;
    // The cycle whose job an error record (102) closed; its end record (104) closes nothing more.
    const cycle_class* closed_by_error = nullptr;
};

// Nested runs (8 deep) can each run a sub-cycle that writes a job of its own; deeper levels
// share the last slot rather than reaching outside the table.
constexpr int job_level_slots = 16;
std::array<job_level, job_level_slots> g_levels{};
// Index of the innermost open job, -1 when none is open. It may rise past the table, so access to
// the slots goes through level() or a bounds check of its own.
int g_job_level = -1;
// Runs on across jobs, since nothing here sets it back, so object numbers keep rising when a
// nested job ends or a new one begins.
long g_object_count = 0;
// Stays null until the first call of out() or pof_select_output, a state that pof_write_arg_list
// tests for.
std::FILE* g_stream = nullptr;
// The last job begin could not open the file named by pofFilename.
bool g_unopened = false;

struct job_time {
    long long seconds = 0;
    int millis = 0;
};
job_time g_start{}, g_end{};

// Maps the job level onto a valid slot: -1 (no job open) gives slot 0, and level 20 gives slot 15.
// Callers can therefore use the result without a check, even outside a job.
job_level& level() {
    int i = g_job_level < 0 ? 0 : g_job_level;
    if (i >= job_level_slots) i = job_level_slots - 1;
    return g_levels[static_cast<std::size_t>(i)];
}

// Wall-clock time cut to whole milliseconds, so millis lies between 0 and 999. job_end_trailer
// relies on that range when it borrows a second.
job_time now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return job_time{static_cast<long long>(ts.tv_sec), static_cast<int>(ts.tv_nsec / 1000000)};
}

// Falls back to standard output on first use, so handlers can write without a stream having been
// selected.
std::FILE* out() {
    if (g_stream == nullptr) g_stream = stdout;
    return g_stream;
}

std::string line_text(const char* text, std::size_t max) { return record_line_text(text, max); }
// The array size bounds the copy, so a name that fills its field without a terminating zero is
// still read within the field.
std::string name_of(const output_record* r) { return line_text(r->pair.name, sizeof r->pair.name); }
std::string value_of(const output_record* r) { return line_text(r->pair.text, sizeof r->pair.text); }

using num = num_text;

// The casts matter: std::tolower is undefined for negative values, which a plain char can hold for
// bytes above 127. The final comparison is true only if both strings ended together, so "tr" does
// not match "tra".
bool equal_nocase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    }
    return *a == *b;
}

// Value of the first keyword-list entry with the key (case-insensitive), or null.
const char* keyword_value(const param_list* list, const char* key) {
    // The result points into the list and must not be freed, unlike the strings from param_get,
    // which the callers here release with sys_free. An entry whose value is null looks the same to
    // the caller as a missing key.
    for (const param_list* p = list; p != nullptr; p = p->next) {
        if (p->name != nullptr && equal_nocase(p->name, key)) return p->value;
    }
    return nullptr;
}

// A pofFilename value as the job opens it: backslashes as slashes.
std::string slashed(const char* file) {
    // A null name gives an empty string, so the error texts can be built even when the parameter
    // is absent.
    std::string s = file != nullptr ? file : "";
    for (char& ch : s) {
        if (ch == '\\') ch = '/';
    }
    return s;
}

// Opens the first-position block: the BFP literal block, the argument set to 1, then state 1 so
// that the completing move knows there is something to close.
void write_first_position(cycle_class* c) {
    cycle_literal_block(c, "BFP");
    std::fputs("10: arg(I:firstPosition:=1)\n", out());
    level().first_position = 1;
}

// Closes the block. The procedure is chosen by the axes the job needs, so a job switched to 5X
// gets firstPosition5X. Without with_proc only the argument is set back, and neither the call nor
// the AFP block is written.
void write_first_position_done(cycle_class* c, bool with_proc) {
    std::fputs("10: arg(I:firstPosition:=0)\n", out());
    level().first_position = 0;
    if (with_proc) {
        std::fprintf(out(), "10: proc(%s)\n",
                     level().required_axes == axes_3d ? "firstPosition3D" : "firstPosition5X");
        cycle_literal_block(c, "AFP");
    }
}

// Opens a job level and its output. It must run before the line of record 103 is written, so that
// this line already lands in the job's own file.
void job_begin(cycle_class* c) {
    ++g_job_level;
    // The slot may still hold the state of an earlier job at the same depth, so it is reset before
    // anything reads it. This also drops a leftover closed_by_error mark.
    level() = job_level{};
    if (char* file = param_get(c->params, "pofFilename")) {
        for (char* p = file; *p != '\0'; ++p) {
            if (*p == '\\') *p = '/';
        }
        // Append mode keeps what the file already holds, so several jobs can write to the same
        // file one after the other. If the open fails, the null stream makes pof_select_output
        // choose standard output.
        std::FILE* f = std::fopen(file, "a");
        pof_select_output(f);
        // The job's lines go to standard output then; the job says so after its header.
        g_unopened = f == nullptr;
        sys_free(file);
    }
    // A stream that failed in an earlier run must not fail this one; a nested job shares the
    // enclosing job's stream and leaves its state to that job's end.
    if (g_job_level == 0) std::clearerr(out());
    // The earlier release sends no technology arguments and no literal blocks here.
    const bool blocks = c->keyword_output != 0 && !earlier_release();
    // The technology arguments come before the tool definitions, and the BTC and ATC blocks
    // enclose those definitions when blocks are wanted.
    if (!earlier_release()) {
        cycle_arg(c, "tech", "milling");
        cycle_arg(c, "tr", "tech");
    }
    if (blocks) cycle_literal_block(c, "BTC");
    tool_defs_output(out(), c);
    if (blocks) cycle_literal_block(c, "ATC");
    // In keyword mode only the first character of *WRITE_ALIAS counts, 0 or 1. Otherwise
    // writeAlias must be exactly "true" or "false". Other values leave the 0 set by the reset
    // above.
    if (c->keyword_mode != 0) {
        if (const char* alias = keyword_value(c->cfg, "*WRITE_ALIAS")) {
            if (alias[0] == '0') level().alias = 0;
            if (alias[0] == '1') level().alias = 1;
        }
    } else if (char* alias = param_get(c->params, "writeAlias")) {
        if (std::strcmp(alias, "false") == 0) level().alias = 0;
        if (std::strcmp(alias, "true") == 0) level().alias = 1;
        sys_free(alias);
    }
}

// Writes end time, elapsed time and signals, releases the tool definitions and, if asked, leaves
// the job level. It can run twice for one job, once for record 102 and once for 104, so its steps
// must bear repeating.
void job_end_trailer(cycle_class* c, bool close_level = true) {
    g_end = now();
    char date[pof_date_size];
    pof_date_text(date);
    std::fprintf(out(), "0: time(%s)\n", date);
    long long seconds = g_end.seconds - g_start.seconds;
    int millis = g_end.millis - g_start.millis;
    // Borrows one second when the millisecond part is negative. From 10 s 900 ms to 3672 s 100 ms
    // the differences are 3662 and -800, which become 3661 and 200 and print as 1:01:01,200.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    // The times come from the real-time clock, which can be set back during a run; negative
    // seconds are then shown as zero.
    if (seconds < 0) seconds = 0;
    std::fprintf(out(), "0: elapsed(%lld:%02lld:%02lld,%03d)\n", seconds / 3600, (seconds / 60) % 60,
                 seconds % 60, millis);
    std::fprintf(out(), "0: sigstat(%d,%d)\n", c->signal_in, c->signal_out);
    cycle_literal_block(c, "EOC");
    // Setting the pointer to null keeps a second trailer of the same job from freeing the
    // definitions again.
    if (c->tool_definitions != nullptr) {
        tool_defs_free(c->tool_definitions);
        sys_free(c->tool_definitions);
        c->tool_definitions = nullptr;
    }
    // The level is left last, because the lines above still belong to this job. The test keeps an
    // end record without an open job from pushing the level below -1.
    if (close_level && g_job_level >= 0) --g_job_level;
}

// Reads one column of a matrix stored row by row with four values per row. Column 3, for instance,
// takes elements 3, 7 and 11.
void frame_column(cycle_class* c, const char* name, int column) {
    char text[160];
    const auto& f = c->nc_frame;
    std::snprintf(text, sizeof text, "%.8f,%.8f,%.8f", f[static_cast<std::size_t>(column)],
                  f[static_cast<std::size_t>(column + 4)], f[static_cast<std::size_t>(column + 8)]);
    emit_text_pair(c, 0, 100, name, text);
}

// Sends the header values of a job. pof_line_job calls it after the line of record 103, so the
// header follows that line in the output.
void job_header_values(cycle_class* c) {
    char text[160];
    std::snprintf(text, sizeof text, "%ld-%s", static_cast<long>(c->cycle_code), cycle_version_text());
    emit_text_pair(c, 0, 100, "release", text);
    if (!earlier_release()) {
        emit_text_pair(c, 0, 100, "technology", "milling");
        char uuid[48];
        uuid_text(uuid, sizeof uuid);
        emit_text_pair(c, 0, 100, "ucid", uuid);
    }
    // The keyword list wins over the parameter list, and with neither no pair is emitted. Only the
    // parameter string is released, since the keyword value belongs to its list.
    auto keyword_or_param = [&](const char* keyword, const char* param, const char* name) {
        if (const char* v = keyword_value(c->cfg, keyword)) {
            emit_text_pair(c, 0, 100, name, v);
        } else if (char* p = param_get(c->params, param)) {
            emit_text_pair(c, 0, 100, name, p);
            sys_free(p);
        }
    };
    keyword_or_param("*JOBNAME", "jobName", "jobname");
    keyword_or_param("*CYCLETYPE", "cycleType", "cycleCode");
    // The elapsed time in the trailer counts from here, so opening the file and writing the tool
    // definitions are not included.
    g_start = now();
    char date[pof_date_size];
    pof_date_text(date);
    std::fprintf(out(), "0: time(%s)\n", date);
    if (char* comment = param_get(c->params, "frameComment")) {
        emit_text_pair(c, 0, 100, "frameComment", comment);
        sys_free(comment);
    }
    char* id = param_get(c->params, "zeroPointID");
    // The frame id is emitted even without a zeroPointID, with "0" in its place.
    emit_text_pair(c, 0, 100, "frameCs_id", id != nullptr ? id : "0");
    sys_free(id);
    frame_column(c, "frameCs_x", 0);
    frame_column(c, "frameCs_y", 1);
    frame_column(c, "frameCs_z", 2);
    frame_column(c, "frameCs_o", 3);
    // The frame columns must be out before this line, which refers to them by the name frameCs. In
    // the same way the workplane is set before it is referred to.
    cycle_arg(c, "tr", "frameCs");
    cycle_arg(c, "workplane", "XY");
    cycle_arg(c, "tr", "workplane");
    pof_write_arg_list(c);
}

// Object lines of channels 31, 33, 35 and 36.
bool object_starts_position(std::int32_t t) {
    // The records that can open the first position. 3108 and 3117 are left out, in line with
    // pof_line_object, which adds no axis bits for them.
    return (t >= 3101 && t <= 3103) || (t >= 3105 && t <= 3107) || t == 3109 ||
           (t >= 3111 && t <= 3116) || t == 3118 || t == 3121 || t == 3122 || t == 3141;
}

// The given axes of a modal move: " x[/v]" in object lines, " Xv" in NC lines; rotary values
// with eight decimals. Returns the axis bits written.
unsigned modal_axes(std::FILE* f, const output_record* r, bool rotary, bool nc_line) {
    struct axis {
        std::int32_t given;
        double value;
        char letter;
        unsigned bit;
        bool is_rotary;
    };
    // One row for each axis, in output order, so the loop below needs no case per axis. The
    // letters are lower case and are raised for NC lines only.
    const auto& m = r->modal;
    const axis axes[6] = {{m.x_given, m.x, 'x', axis_x, false}, {m.y_given, m.y, 'y', axis_y, false},
                          {m.z_given, m.z, 'z', axis_z, false}, {m.u_given, m.u, 'u', axis_u, true},
                          {m.v_given, m.v, 'v', axis_v, true},  {m.w_given, m.w, 'w', axis_w, true}};
    unsigned added = 0;
    for (const axis& a : axes) {
        // An axis counts only if its given flag is exactly 1. Rotary axes are skipped unless the
        // caller's record type carries them, even when their flag is set.
        if (a.given != 1 || (a.is_rotary && !rotary)) continue;
        const char letter = nc_line ? static_cast<char>(std::toupper(a.letter)) : a.letter;
        if (a.is_rotary) {
            // A U value of 5 becomes " U5.00000000" in an NC line and " u[/5.00000000]" in an
            // object line.
            std::fprintf(f, nc_line ? " %c%.8f" : " %c[/%.8f]", letter, a.value);
        } else {
            std::fprintf(f, nc_line ? " %c%s" : " %c[/%s]", letter, num(a.value).text);
        }
        added |= a.bit;
    }
    return added;
}

// Writes one object line for the given channel and then updates the first-position state. The
// start lines must come before the object and the end lines after it, hence the two blocks around
// the switch.
int pof_line_object(cycle_class* c, output_record* r, unsigned channel) {
    std::FILE* f = out();
    const std::int32_t t = r->type;
    job_level& lv = level();
    // The earlier release has no first-position protocol and no object numbers.
    const bool earlier = earlier_release();
    // Opens the first position only while no object axis is known. When layer 32 is listed, this
    // is left to pof_line_motion.
    if (!earlier && object_starts_position(t) && lv.layer32 == 0 && lv.object_axes == 0)
        write_first_position(c);
    const auto& m = r->move;
    unsigned added = 0;
    // Writes the head of an object up to the open bracket; the closing one follows after the
    // switch. The counter rises only when a number is printed.
    auto numbered = [&](const char* kind) {
        if (earlier) {
            std::fprintf(f, "%u: %s(", channel, kind);
        } else {
            std::fprintf(f, "%u: %s[%ld](", channel, kind, ++g_object_count);
        }
    };
    // Cleared by the cases that write a complete line or none, so that the shared closing bracket
    // below is not added to them.
    bool object = true;
    switch (t) {
        case 3001: {
            std::fprintf(f, "%u: oContour", channel);
            const std::string name = name_of(r);
            if (!name.empty()) std::fprintf(f, "[%s]", name.c_str());
            const std::string value = value_of(r);
            if (value.empty()) {
                // The brace opened here is closed by record 3002, so the two records must come in
                // pairs for the output to stay balanced.
                std::fputs("( )   {\n", f);
            } else {
                std::fprintf(f, "( %s )   {\n", value.c_str());
            }
            object = false;
            break;
        }
        case 3002: std::fprintf(f, "%u: }\n", channel); object = false; break;
        case 3101: case 3111:
            numbered(t == 3101 ? "oM" : "oL");
            std::fprintf(f, " x[/%s] y[/%s]", num(m.x).text, num(m.y).text);
            added = axis_x | axis_y;
            break;
        case 3102: case 3112:
            numbered(t == 3102 ? "oM" : "oL");
            std::fprintf(f, " z[/%s]", num(m.z).text);
            added = axis_z;
            break;
        case 3103: case 3113:
            numbered(t == 3103 ? "oM" : "oL");
            std::fprintf(f, " x[/%s] y[/%s] z[/%s]", num(m.x).text, num(m.y).text, num(m.z).text);
            added = axes_3d;
            break;
        case 3105: case 3115:
            numbered(t == 3105 ? "oM" : "oL");
            std::fprintf(f, " x[/%s]", num(m.x).text);
            added = axis_x;
            break;
        case 3106: case 3116:
            numbered(t == 3106 ? "oM" : "oL");
            std::fprintf(f, " y[/%s]", num(m.y).text);
            added = axis_y;
            break;
        case 3107: case 3109: case 3114: case 3118:
            // 3109 and 3118 are the forms that may carry rotary axes. In 3107 and 3114 rotary
            // values are ignored.
            numbered((t == 3107 || t == 3109) ? "oM" : "oL");
            added = modal_axes(f, r, t == 3109 || t == 3118, false);
            break;
        case 3108: case 3117:
            // The u and v values come from the cx and cy fields. The added bits stay 0, so this
            // record does not count towards the first position.
            numbered(t == 3108 ? "oM" : "oL");
            std::fprintf(f, " x[/%s] y[/%s] u[/%s] v[/%s]", num(m.x).text, num(m.y).text,
                         num(m.cx).text, num(m.cy).text);
            break;
        case 3121:
            // A flag of 1 gives the minus sign, any other value plus. Each axis shows its
            // coordinate followed by the matching c field.
            numbered("oA");
            std::fprintf(f, " o[%c] x[/%s/%s] y[/%s/%s]", m.flag == 1 ? '-' : '+', num(m.x).text,
                         num(m.cx).text, num(m.y).text, num(m.cy).text);
            added = axis_x | axis_y;
            break;
        case 3122:
            numbered("oA");
            std::fprintf(f, " o[%c] x[/%s/%s] y[/%s/%s] z[/%s/%s]", m.flag == 1 ? '-' : '+',
                         num(m.x).text, num(m.cx).text, num(m.y).text, num(m.cy).text,
                         num(m.z).text, num(m.cz).text);
            added = axes_3d;
            break;
        case 3141:
            if (earlier) {  // no oPos lines there
                object = false;
                break;
            }
            // This line opens its bracket itself and takes no object number; the closing bracket
            // is the shared one below.
            std::fprintf(f, "%u: oPos( z[/%s]", channel, num(m.z).text);
            added = axis_z;
            break;
        case 3131:
            std::fprintf(f, "%u: v%s(%s)\n", channel, name_of(r).c_str(), value_of(r).c_str());
            object = false;
            break;
        case 3199:
            std::fprintf(f, "%u: ; %s\n", channel,
                         line_text(r->single.text, sizeof r->single.text).c_str());
            object = false;
            break;
        default: object = false; break;
    }
    if (object) std::fputs(" )\n", f);
    if (earlier) return 1;
    // Comparing with the old set makes the end fire once, on the record that completes it. A 3101
    // gives x|y = 3, a following 3102 adds 4 and reaches 7, the 3D set; later moves leave the set
    // unchanged.
    const unsigned before = lv.object_axes;
    lv.object_axes |= added;
    if (lv.object_axes != before && lv.object_axes == lv.required_axes) {
        // In state 1 the object line closes the block itself. State 2 means that an NC move has
        // joined in, so the state goes back to 1 and the closing is left to pof_line_motion.
        if (lv.first_position == 1) {
            write_first_position_done(c, lv.layer32 == 0);
        } else if (lv.first_position == 2) {
            lv.first_position = 1;
        }
    }
    return 1;
}

// Record 3114 reaches channel 32 when the NC layer flushes a short run of buffered feed
// points; it is written like 4007, so that those positions are not lost.
bool motion_starts_position(std::int32_t t) {
    // 4017 and 4018 are missing on purpose of the bookkeeping: pof_line_motion adds no axis bits
    // for them.
    return (t >= 4001 && t <= 4016) || t == 4019 || t == 4020 || t == 4041 || t == 3114;
}

}  // namespace

// Stops at the terminating zero or after max characters, whichever comes first, and gives an empty
// string for null. Each line-break character becomes one blank, so CR LF turns into two and the
// length stays the same.
std::string record_line_text(const char* text, std::size_t max) {
    std::string s;
    for (std::size_t i = 0; text != nullptr && i < max && text[i] != '\0'; ++i) {
        const char ch = text[i];
        s += (ch == '\r' || ch == '\n') ? ' ' : ch;
    }
    return s;
}

// Only switches the stream; the previous one is not closed, so whoever opened it must still close
// it. The result tells whether the given stream was taken (1) or standard output was used instead
// (0).
int pof_select_output(std::FILE* stream) {
    if (stream == nullptr) {
        g_stream = stdout;
        return 0;
    }
    g_stream = stream;
    return 1;
}

// Returns the stream as it stands, without the fallback of out(), so the result is null before the
// first output or selection.
std::FILE* pof_output_stream() { return g_stream; }
int pof_job_level() { return g_job_level; }
long pof_object_count() { return g_object_count; }

void uuid_text(char* buffer, std::size_t size) { platform_uuid_text(buffer, size); }

// The buffer must hold pof_date_size bytes. 7 March 2024, 14:05:09 local time gives "14:05:09
// 03/07/24 Thu Mar", with the month before the day.
void pof_date_text(char* buffer) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char asc[32];
    std::strftime(asc, sizeof asc, "%a %b", &tm);  // the first seven characters of asctime
    std::snprintf(buffer, pof_date_size, "%02d:%02d:%02d %02d/%02d/%02d %.7s", tm.tm_hour,
                  tm.tm_min, tm.tm_sec, tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100, asc);
}

// Looks for 32 as a whole number in a text of any layout: "31,32" sets the mark, "132" and "320"
// do not. The mark is only set here; job_begin clears it.
void pof_mark_layer32(const char* text) {
    if (text == nullptr) return;
    long value = -1;
    for (const char* p = text;; ++p) {
        // A value of -1 means no digits are being collected. The end of the text also ends a
        // number, so the zero is handled in the other branch before the loop is left; otherwise a
        // trailing 32 would be missed.
        if (*p >= '0' && *p <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (*p - '0');
            // The cap keeps a long run of digits from overflowing, and a capped number can no
            // longer become 32.
            if (value > 1000000) value = 1000000;
        } else {
            if (value == 32) level().layer32 = 1;
            value = -1;
            if (*p == '\0') break;
        }
    }
}

// Writes the numbered P parameters in order of number, whatever their order in the list, and
// returns how many were written. The first pass finds the range of numbers and the second looks up
// each name in it.
int pof_write_arg_list(cycle_class* c) {
    const bool keywords = c->keyword_mode != 0;
    const char* prefix = keywords ? "*P" : "P";
    const std::size_t prefix_len = std::strlen(prefix);
    const param_list* list = keywords ? c->cfg : c->params;
    long lo = 0, hi = -1;
    const param_list* first = nullptr;
    for (const param_list* p = list; p != nullptr; p = p->next) {
        if (p->name == nullptr || std::strncmp(p->name, prefix, prefix_len) != 0) continue;
        // A digit must follow the prefix, which keeps out names that merely begin with P. A name
        // such as P5X still widens the range to 5, but the exact comparison below does not match
        // it.
        const char d = p->name[prefix_len];
        if (d < '0' || d > '9') continue;
        const long n = std::strtol(p->name + prefix_len, nullptr, 10);
        if (first == nullptr) {
            first = p;
            lo = hi = n;
        } else {
            if (n < lo) lo = n;
            if (n > hi) hi = n;
        }
    }
    // Limits the range to the 20 entries that the delete line covers. With P0, P3 and P25 it
    // becomes 1 to 20 and only P3 is written; with P25 alone it is 25 to 20 and the loop does not
    // run.
    if (first != nullptr) {
        if (lo < 1) lo = 1;
        if (hi > 20) hi = 20;
    }
    if (g_stream == nullptr) return 0;
    // Goes out even when no parameter follows, so values left from an earlier job are removed.
    std::fputs("10: del(S:P%d[1;20;1])\n", g_stream);
    int count = 0;
    for (long i = lo; first != nullptr && i <= hi; ++i) {
        const std::string name = prefix + std::to_string(i);
        // Entries before first have no matching name, so the search can start there. An empty
        // value is passed over, so with P2 empty and a later P2 of 7 the 7 is written; after a
        // hit, further duplicates are ignored.
        for (const param_list* p = first; p != nullptr; p = p->next) {
            if (name == p->name && p->value != nullptr && p->value[0] != '\0') {
                // In keyword mode the leading star is skipped, so *P3 and P3 both come out as P3.
                std::fprintf(g_stream, "10: arg(S:%s:=\"%s\")\n", name.c_str() + (keywords ? 1 : 0),
                             line_text(p->value, 4096).c_str());
                ++count;
                break;
            }
        }
    }
    return count;
}

// Handles the job records. A begin record opens the output before its line and sends the header
// after it; an end or error record writes the trailer first, then its own line, and then flushes
// and closes the output. A null record only makes sure that a stream is selected.
int pof_line_job(cycle_class* c, output_record* r) {
    out();
    if (r == nullptr) return 1;
    const std::int32_t t = r->type;
    if (t == 103) job_begin(c);
    if (t == 102) {
        // The mark must be set before the trailer, which lowers the level so that level() would
        // name another slot.
        level().closed_by_error = c;
        job_end_trailer(c);
    } else if (t == 104) {
        // A job that an error record has closed keeps its second trailer but is not closed
        // again: that would lower the job level of the enclosing run's job.
        job_level* closed = g_job_level + 1 < job_level_slots
                                ? &g_levels[static_cast<std::size_t>(g_job_level + 1)]
                                : nullptr;
        // The slot just above the current level is the one an error record has left. If 102 closed
        // the job at level 0, the level is -1 and slot 0 still names this cycle.
        const bool already_closed = closed != nullptr && closed->closed_by_error == c;
        if (already_closed) closed->closed_by_error = nullptr;
        job_end_trailer(c, !already_closed);
    }
    if (t == 110) pof_mark_layer32(r->pair.text);
    std::fprintf(out(), "0: %s(%s)\n", name_of(r).c_str(), value_of(r).c_str());
    if (t == 103) {
        job_header_values(c);
        if (g_unopened) {
            // Cleared before the report, so one failed open gives one error.
            g_unopened = false;
            char* file = param_get(c->params, "pofFilename");
            const std::string text = std::to_string(pof_msg_open_failed) + "," + slashed(file);
            sys_free(file);
            (void)cycle_emit_error(c, text.c_str());
        }
    }
    if (t == 102 || t == 104) {
        // A full disk must not pass for a complete tool path: the job's output is flushed and
        // its file closed here, and a failure of either, or of any write before, is reported
        // and fails the run.
        char* file = param_get(c->params, "pofFilename");
        // The stream is fetched after the record's line has been written, so that line is covered
        // by the flush and the error test too.
        std::FILE* stream = out();
        // A job without pofFilename leaves the stream open, as it may belong to the enclosing job.
        // A job whose file could not be opened writes to standard output, which must not be closed
        // either.
        const bool own_file = file != nullptr && stream != stdout;
        // The flush shows errors in data still buffered, while ferror also remembers failures of
        // writes made earlier in the job.
        bool failed = std::fflush(stream) != 0 || std::ferror(stream) != 0;
        if (own_file) {
            if (std::fclose(stream) != 0) failed = true;
            // The closed stream must not stay selected, as the next line would write through a
            // dead pointer.
            pof_select_output(nullptr);
        }
        if (failed) {
            const std::string text =
                std::to_string(pof_msg_write_failed) + "," +
                (own_file ? slashed(file) : stream == stdout ? "standard output" : "output stream");
            // A signal already set is kept, so the first cause of a failure is not overwritten.
            if (c != nullptr && c->signal_out == 0) c->signal_out = 1;
            (void)cycle_emit_error(c, text.c_str());
        }
        sys_free(file);
    }
    // The error record is the one case that returns 0; the other job records return 1.
    return t == 102 ? 0 : 1;
}

int pof_line_call(cycle_class*, output_record* r) {
    if (r->type >= 201 && r->type <= 204)
        std::fprintf(out(), "1: %s(%s)\n", name_of(r).c_str(), value_of(r).c_str());
    return 1;
}

int pof_line_text(cycle_class*, output_record* r) {
    if (r->type == 1001) {
        char escaped[256];
        // The size given to text_escape is that of the local buffer, so the two must stay in step
        // if the buffer changes.
        text_escape(escaped, sizeof escaped, r->single.text);
        std::fprintf(out(), "2: %s\n", escaped);
    }
    return 1;
}

// Channels 3 to 6 write the same rule line and differ only in the number, which is a template
// argument because the handler type has no place for it.
template <int Channel>
int pof_line_rule(cycle_class*, output_record*) {
    std::fprintf(out(), "%d: ---\n", Channel);
    return 1;
}
// The template body is in this source file, so the instances used from elsewhere have to be
// created here.
template int pof_line_rule<3>(cycle_class*, output_record*);
template int pof_line_rule<4>(cycle_class*, output_record*);
template int pof_line_rule<5>(cycle_class*, output_record*);
template int pof_line_rule<6>(cycle_class*, output_record*);

// Aliases, the frameCs reference and workplane lines are decided by their text alone, before the
// type is tested. The rest is written only for type 301, so the order of these tests matters.
int pof_line_frame(cycle_class* c, output_record* r) {
    std::FILE* f = out();
    const std::string name = name_of(r);
    const std::string value = value_of(r);
    if (name == "aliasDef" || name == "aliasUse") {
        // The record counts as handled even when aliases are off; it must not fall through to the
        // general line below.
        if (level().alias != 0) std::fprintf(f, "10: %s(%s)\n", name.c_str(), value.c_str());
        return 1;
    }
    if (name == "tr" && value == "frameCs") {
        std::fputs("10: tr(frameCs)\n", f);
        return 1;
    }
    if (name == "workplane" || value == "workplane") {
        std::fprintf(f, "10: %s(%s)\n", name.c_str(), value.c_str());
        return 1;
    }
    if (r->type != 301) return 1;
    std::fprintf(f, "10: %s(%s)\n", name.c_str(), value.c_str());
    // A tool line is followed by the compensation registers. With at least one register the
    // comment (possibly empty) and a changed flag of 1 follow; with none, only the flag 0.
    if (name == "T") {
        char* reg = param_get(c->params, "compRegister");
        char* reg2 = param_get(c->params, "compRegister2");
        if (reg != nullptr) std::fprintf(f, "10: arg(I:\"compRegister\":=%s)\n", line_text(reg, 4096).c_str());
        if (reg2 != nullptr)
            std::fprintf(f, "10: arg(I:\"compRegister2\":=%s)\n", line_text(reg2, 4096).c_str());
        if (reg != nullptr || reg2 != nullptr) {
            char* comment = param_get(c->params, "compRegisterComment");
            std::fprintf(f, "10: arg(S:\"compRegisterComment\":=\"%s\")\n",
                         comment != nullptr ? line_text(comment, 4096).c_str() : "");
            std::fputs("10: arg(I:\"compRegisterChanged\":=1)\n", f);
            sys_free(comment);
        } else {
            std::fputs("10: arg(I:\"compRegisterChanged\":=0)\n", f);
        }
        sys_free(reg);
        sys_free(reg2);
    } else if (name == "tr" && equal_nocase(value.c_str(), "5X")) {
        // Five-axis work needs all six axis bits, so both sets start again from empty. The next
        // position can then open a new first-position block, which ends when X, Y, Z, U, V and W
        // have been written.
        level().nc_axes = 0;
        level().object_axes = 0;
        level().required_axes = axes_5x;
    }
    return 1;
}

int pof_line_tool(cycle_class*, output_record* r) {
    if (r->type == 3131) {
        std::fprintf(out(), "11: v%s(%s)\n", name_of(r).c_str(), value_of(r).c_str());
    } else if (r->type == 3199) {
        std::fprintf(out(), "11: %s\n", line_text(r->single.text, sizeof r->single.text).c_str());
    }
    return 1;
}

// Writes the marks around parts and contexts. Begin and end marks name a part (kind 1) by number
// and a context (kind 4) by name; other kinds leave what null and give no line.
int pof_line_mark(cycle_class*, output_record* r) {
    std::FILE* f = out();
    const auto& j = r->job;
    const char* what = nullptr;
    if (r->type == 5001 && j.kind == 1) what = "beg part";
    if (r->type == 5002 && j.kind == 1) what = "end part";
    if (r->type == 5001 && j.kind == 4) what = "beg ctx";
    if (r->type == 5002 && j.kind == 4) what = "end ctx";
    if (what != nullptr) {
        if (j.kind == 1) {
            std::fprintf(f, "12: %s %ld", what, static_cast<long>(j.number));
        } else {
            std::fprintf(f, "12: %s %s", what, line_text(j.name, sizeof j.name).c_str());
        }
        const std::string data = line_text(j.data, sizeof j.data);
        const std::string usage = line_text(j.usage, sizeof j.usage);
        if (!data.empty()) std::fprintf(f, " dat(%s)", data.c_str());
        if (!usage.empty()) std::fprintf(f, " usg(%s)", usage.c_str());
        std::fputs("\n", f);
    } else if (r->type == 5003 && j.kind == 1) {
        std::fprintf(f, "12: clr part %ld\n", static_cast<long>(j.number));
    } else if (r->type == 5004) {
        std::fputs("12: clr all\n", f);
    } else if (r->type == 5005) {
        // A kind that is not listed leaves the line null, so nothing is written, but the record
        // still counts as handled.
        const char* line = nullptr;
        switch (j.kind) {
            case 101: line = "12: G 0 z+\n"; break;
            case 102: line = "12: G 0 z-\n"; break;
            case 103: line = "12: G 0 xy\n"; break;
            case 104: line = "12: G 0 area\n"; break;
            case 111: line = "12: G 1 apprch\n"; break;
            case 112: line = "12: G 1 rtrct\n"; break;
            case 113: line = "12: G 1 smth\n"; break;
            case 114: line = "12: G 1 infd\n"; break;
            case 115: line = "12: G 1 pth\n"; break;
            case 121: line = "12: G x connection\n"; break;
            default: break;
        }
        if (line != nullptr) std::fputs(line, f);
    }
    return 1;
}

int pof_line_point(cycle_class*, output_record* r) {
    if (r->type == 3104) {
        const auto& m = r->move;
        std::string s;
        // The s term is added only when the flag is 1, and its value is taken from the cz field.
        if (m.flag == 1) s = std::string(" s[") + num(m.cz).text + "]";
        std::fprintf(out(), "30: oP( x[%s] y[%s] z[%s]%s u[d] )\n", num(m.x).text, num(m.y).text,
                     num(m.z).text, s.c_str());
    }
    return 1;
}

int pof_line_ch31(cycle_class* c, output_record* r) { return pof_line_object(c, r, 31); }
int pof_line_ch33(cycle_class* c, output_record* r) { return pof_line_object(c, r, 33); }
int pof_line_ch35(cycle_class* c, output_record* r) { return pof_line_object(c, r, 35); }
int pof_line_ch36(cycle_class* c, output_record* r) { return pof_line_object(c, r, 36); }

// Writes the NC line of a move and keeps the NC side of the first-position state, as
// pof_line_object does for objects. Start lines go before the move and end lines after it.
int pof_line_motion(cycle_class* c, output_record* r) {
    std::FILE* f = out();
    const std::int32_t t = r->type;
    job_level& lv = level();
    // The earlier release has no first-position protocol, no G100 lines and no K term.
    const bool earlier = earlier_release();
    if (!earlier && motion_starts_position(t) && lv.nc_axes == 0) {
        // State 1 here means that an object line has already written the start. It is not
        // repeated; state 2 tells the object side to leave the closing to this method.
        if (lv.first_position == 1) {
            lv.first_position = 2;
        } else {
            write_first_position(c);
        }
    }
    const auto& p = r->nc;
    unsigned added = 0;
    switch (t) {
        case 4001: case 4004:
            std::fprintf(f, "32: G%c X%s Y%s\n", t == 4001 ? '0' : '1', num(p.x).text, num(p.y).text);
            added = axis_x | axis_y;
            break;
        case 4002: case 4005:
            std::fprintf(f, "32: G%c Z%s\n", t == 4002 ? '0' : '1', num(p.z).text);
            added = axis_z;
            break;
        case 4003: case 4006:
            std::fprintf(f, "32: G%c X%s Y%s Z%s\n", t == 4003 ? '0' : '1', num(p.x).text,
                         num(p.y).text, num(p.z).text);
            added = axes_3d;
            break;
        case 4008: case 4009:
            std::fprintf(f, "32: G%c X%s Y%s I%s J%s\n", t == 4008 ? '2' : '3', num(p.x).text,
                         num(p.y).text, num(p.cx).text, num(p.cy).text);
            added = axis_x | axis_y;
            break;
        case 4010: case 4011:
            if (earlier) {
                std::fprintf(f, "32: G%c X%s Y%s Z%s I%s J%s\n", t == 4010 ? '2' : '3',
                             num(p.x).text, num(p.y).text, num(p.z).text, num(p.cx).text,
                             num(p.cy).text);
                // Leaves added at 0, which has no effect since the axis bookkeeping below is
                // skipped in this mode.
                break;
            }
            std::fprintf(f, "32: G%c X%s Y%s Z%s I%s J%s K%s\n", t == 4010 ? '2' : '3',
                         num(p.x).text, num(p.y).text, num(p.z).text, num(p.cx).text,
                         num(p.cy).text, num(p.cz).text);
            added = axes_3d;
            break;
        case 4012: case 4014:
            std::fprintf(f, "32: G%c X%s\n", t == 4012 ? '0' : '1', num(p.x).text);
            added = axis_x;
            break;
        case 4013: case 4015:
            std::fprintf(f, "32: G%c Y%s\n", t == 4013 ? '0' : '1', num(p.y).text);
            added = axis_y;
            break;
        case 4016: case 4019: case 4007: case 4020: case 3114:
            std::fprintf(f, "32: G%c", (t == 4016 || t == 4019) ? '0' : '1');
            // These types are read from the modal part of the record, not from the nc part used by
            // the other moves. 4019 and 4020 may carry rotary axes.
            added = modal_axes(f, r, t == 4019 || t == 4020, true);
            std::fputs("\n", f);
            break;
        case 4017: case 4018:
            // U and V are taken from cx and cy, and as with 3108 and 3117 no axis bits are added.
            std::fprintf(f, "32: G%c X%s Y%s U%s V%s\n", t == 4017 ? '0' : '1', num(p.x).text,
                         num(p.y).text, num(p.cx).text, num(p.cy).text);
            break;
        case 4041:
            if (earlier) break;
            std::fprintf(f, "32: G100 Z%s\n", num(p.z).text);
            added = axis_z;
            break;
        case 4101:
            std::fprintf(f, "32: %s\n", line_text(r->single.text, sizeof r->single.text).c_str());
            break;
        default: break;
    }
    if (earlier) return 1;
    const unsigned before = lv.nc_axes;
    lv.nc_axes |= added;
    // Fires on the move that completes the set, and always with the procedure call. In a 5X job a
    // 4003 gives 7, and a 4020 with U, V and W adds 0x70 to reach 0x77.
    if (lv.nc_axes != before && lv.nc_axes == lv.required_axes) write_first_position_done(c, true);
    return 1;
}

// Accepts a record without writing, so channels 41 and 42 count as handled rather than unknown.
int callback_noop(cycle_class*, output_record*) { return 1; }

// Gives null for a channel without a writer, 34 for example, so the caller must test the result
// before using it.
cycle_handler_fn pof_line_handler(int channel) {
    switch (channel) {
        case 0: return pof_line_job;
        case 1: return pof_line_call;
        case 2: return pof_line_text;
        case 3: return pof_line_rule<3>;
        case 4: return pof_line_rule<4>;
        case 5: return pof_line_rule<5>;
        case 6: return pof_line_rule<6>;
        case 10: return pof_line_frame;
        case 11: return pof_line_tool;
        case 12: return pof_line_mark;
        case 30: return pof_line_point;
        case 31: return pof_line_ch31;
        case 32: return pof_line_motion;
        case 33: return pof_line_ch33;
        case 35: return pof_line_ch35;
        case 36: return pof_line_ch36;
        case 41: case 42: return callback_noop;
        default: return nullptr;
    }
}

}  // namespace tarnwick
