// Numbered messages and the user-break poll. The module sends message numbers with their
// values as error records on the current output cycle; the host turns the numbers into text.
// A message passes when its class, without the trace bit 8, does not exceed the message level
// without that bit.
#pragma once

namespace tarnwick {

inline constexpr int msg_trace_bit = 8;
inline constexpr int msg_level_default = 3;
inline constexpr int msg_trace_number = 9999;
inline constexpr int msg_sent = 1;
inline constexpr int msg_filtered = 2;

using cancel_poll_fn = int (*)();

void msg_level_set(int unused, int level);
[[nodiscard]] int msg_level();
int msg_double(int msg_class, int number, const char* text, double value);
int msg_long(int msg_class, int number, const char* text, long value);
int msg_long_pair(int msg_class, int number, const char* text, long a, long b);
int msg_string(int msg_class, int number, const char* text, const char* value);
int msg_printf_int(int msg_class, const char* format, int value);
int msg_printf_double(int msg_class, const char* format, double value);

// "%d,%s" of number and text (or "%d" alone), cut to 127 characters when longer than 128,
// as an error record on the current output cycle; 0 when no cycle is set.
int nc_message_code(int number, const char* text);

// The registered poll's answer (0 continue, 1 cancel, 2 stop), 0 when none is registered.
[[nodiscard]] int cancel_poll();
cancel_poll_fn cancel_poll_set(cancel_poll_fn fn);

}  // namespace tarnwick
