// Numbered messages, trace messages and the user-break poll.
#include "cycle/base/messages.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cycle/base/cycle_state.h"
#include "cycle/base/emit.h"
#include "cycle/base/nc_state.h"

namespace tarnwick {
namespace {

// At level 3, class 11 compares as 3 and passes, while class 4 is filtered. A level of 11 filters
// exactly like 3.
bool passes(int msg_class) {
    return (msg_class & ~msg_trace_bit) <= (g_cycle_state.msg_level & ~msg_trace_bit);
}

// The bit counts from either side: one traced message can ask for it, or the level can switch it
// on for every class that passes.
bool trace_mode(int msg_class) {
    return ((msg_class | g_cycle_state.msg_level) & msg_trace_bit) != 0;
}

// msg_sent says only that the class passed. The result of nc_message_code is dropped, so a message
// without a current cycle also reports msg_sent.
int send_numbered(int msg_class, int number, const char* value) {
    if (!passes(msg_class)) return msg_filtered;
    nc_message_code(number, value);
    return msg_sent;
}

}  // namespace

void msg_level_set(int, int level) { g_cycle_state.msg_level = level; }
int msg_level() { return g_cycle_state.msg_level; }

int msg_double(int msg_class, int number, const char*, double value) {
    char text[132];
    // Tiny values of either sign become a plain "0", so -0.000001 does not appear as "-0.000001";
    // 0.00002 is written as "0.000020".
    if (std::fabs(value) < 0.00001) {
        std::snprintf(text, sizeof text, "0");
    } else {
        std::snprintf(text, sizeof text, "%.6f", value);
    }
    return send_numbered(msg_class, number, text);
}

int msg_long(int msg_class, int number, const char*, long value) {
    char text[132];
    std::snprintf(text, sizeof text, "%ld", value);
    return send_numbered(msg_class, number, text);
}

int msg_long_pair(int msg_class, int number, const char*, long a, long b) {
    char text[132];
    std::snprintf(text, sizeof text, "%ld,%ld", a, b);
    return send_numbered(msg_class, number, text);
}

int msg_string(int msg_class, int number, const char*, const char* value) {
    // An empty text keeps the comma of the record ("17,"), where null would make nc_message_code
    // write the number alone.
    return send_numbered(msg_class, number, value != nullptr ? value : "");
}

int msg_printf_int(int msg_class, const char* format, int value) {
    if (!passes(msg_class)) return msg_filtered;
    // Without the trace bit nothing is written, yet the caller still gets msg_sent.
    if (trace_mode(msg_class) && format != nullptr) {
        char text[260];
        std::snprintf(text, sizeof text, format, value);
        nc_message_code(msg_trace_number, text);
    }
    return msg_sent;
}

int msg_printf_double(int msg_class, const char* format, double value) {
    if (!passes(msg_class)) return msg_filtered;
    if (trace_mode(msg_class) && format != nullptr) {
        char text[260];
        // The format goes straight to snprintf, so it must take exactly one double; the int
        // variant needs one int conversion.
        std::snprintf(text, sizeof text, format, value);
        nc_message_code(msg_trace_number, text);
    }
    return msg_sent;
}

int nc_message_code(int number, const char* text) {
    cycle_class* cycle = nc_context();
    if (cycle == nullptr) return 0;
    char line[2048];
    if (text != nullptr) {
        std::snprintf(line, sizeof line, "%d,%s", number, text);
    } else {
        std::snprintf(line, sizeof line, "%d", number);
    }
    if (std::strlen(line) > 128) line[127] = '\0';
    return cycle_emit_error(cycle, line);
}

int cancel_poll() { return g_cycle_state.cancel_poll != nullptr ? g_cycle_state.cancel_poll() : 0; }

// Returns the function just set, not the earlier one, so a caller cannot restore a previous poll
// from the result. Null unregisters the poll.
cancel_poll_fn cancel_poll_set(cancel_poll_fn fn) {
    g_cycle_state.cancel_poll = fn;
    return fn;
}

}  // namespace tarnwick
