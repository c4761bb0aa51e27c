// The cycle error table: maps the error codes that an in-process sub-cycle writes into its POF
// result file to a result (stop or continue) and a numbered message. The POF reader hands it
// the code text of every error or break line it finds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwick {

struct cycle_error_row {
    std::int32_t code;
    std::int32_t result;   // -1 stop, 0 continue
    std::int32_t message;  // message number sent for the code
    const char* text;      // documents the message; the host shows its own text
};

inline constexpr std::size_t cycle_error_row_count = 42;
extern const cycle_error_row cycle_error_table[cycle_error_row_count];

// Message number and class of a code that no row holds, and the class of every row message.
inline constexpr int cycle_error_unknown_message = 1301;
inline constexpr int cycle_error_msg_class = 9;

// Looks the code at the start of the text up and reports its message; the row's result, or 0
// for a code that no row holds (or a null text).
int cycle_error(const char* code_text);
// From now on rows with a result of 0 or more give it without a message (until the next run).
void cycle_error_mode();
// Messages on and the result mode off, as at load (the start of a run).
void cycle_error_run_start();
// Any non-zero value suppresses the row messages (not the unknown-code message).
void cycle_error_quiet(int value);

}  // namespace tarnwick
