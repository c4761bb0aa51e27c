// Message numbers of the pocket kernel's errors: a kernel error code (3000 up) becomes the
// four-digit number that the host's message file explains, sent as an error record of the
// current pocket cycle. The codes of the kernel's own range are kept as the pocket error flag,
// which the end stage turns into the class's signal.
#pragma once

#include <cstdint>

namespace tarnwick {

// The range of kernel codes that set the pocket error flag.
inline constexpr int pocket_error_kernel_first = 3000;
inline constexpr int pocket_error_kernel_last = 3199;

// Codes with a meaning of their own outside the kernel's internal failures.
inline constexpr int pocket_error_tool_radius = 3040;       // tool radius below 1e-4
inline constexpr int pocket_error_step_over = 3201;         // step-over ratio outside [0, 1)
inline constexpr int pocket_error_further_region = 3210;    // no message

// The message number of a code as text ("1103"), or null for the codes that send nothing.
[[nodiscard]] const char* pocket_error_text(int code);

// Sends the message number of the code as an error record on channel 0 of
// pocket_current_cycle (nothing without one); a code of the kernel range becomes the pocket
// error flag. The code is taken as a 16-bit signed number.
void pocket_error_message_number(int code);

}  // namespace tarnwick
