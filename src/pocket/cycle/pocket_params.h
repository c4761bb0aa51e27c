// The kernel's working tolerances and the reader of the tool text that hands the tool radius,
// the step ratio and the start point to the kernel.
#pragma once

namespace tarnwick {

// The kernel's working tolerances: pocket_epsilon and pocket_eps_fixed 1e-4, pocket_eps_tiny
// 1e-14.
void pocket_kernel_reset();
// Reads "R" (tool radius), "ZM" (step ratio, 0.5 when absent or outside [0, 1), then x 0.99)
// and "XA"/"YA" (start point) from a tool text such as "TI0.0 R5.0000 ZM0.500000". 0, or -1
// with error 3040 when the radius is below 1e-4; a step ratio outside [0, 1) sends 3201.
int pocket_parse_tool_text(const char* text);

}  // namespace tarnwick
