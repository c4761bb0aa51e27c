// The table from kernel error codes to message numbers and the pocket error flag.
#include "pocket/kernel/pocket_errors.h"

#include "cycle/base/emit.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

namespace {

struct error_row {
    std::int16_t code;
    const char* text;  // null: nothing is sent
};

// The search takes the first row that matches, so a code needs just one row and the order is free.
// A null row silences its code; a code without a row, such as 3040, still sends error_text_other.
constexpr error_row error_rows[] = {
    {0, nullptr},       {3001, "1101"}, {3002, "1101"}, {3003, "1101"}, {3011, "1102"},
    {3020, "1103"},     {3021, "1104"}, {3022, "1105"}, {3023, "1106"}, {3024, "1106"},
    {3025, "1107"},     {3026, "1108"}, {3027, "1109"}, {3028, "1109"}, {3029, "1500"},
    {3030, "1522"},     {3123, "1522"}, {3033, "1501"}, {3042, "1115"}, {3119, "1114"},
    {3120, "1116"},     {3201, "1502"}, {3213, "1507"}, {3214, "1508"}, {3241, "1509"},
    {3250, "1510"},     {3251, "1515"}, {3252, "1516"}, {3253, "1517"}, {3254, "1513"},
    {3255, "1518"},     {3210, nullptr}, {3211, nullptr}, {3212, nullptr}, {3256, nullptr},
    {3298, nullptr},
};

constexpr const char* error_text_other = "1511";

}  // namespace

const char* pocket_error_text(int code) {
    // Narrowed to the table's 16-bit type before comparing: 68556 wraps to 3020 and gives "1103".
    const auto c16 = static_cast<std::int16_t>(code);
    for (const error_row& row : error_rows) {
        if (row.code == c16) return row.text;
    }
    return error_text_other;
}

void pocket_error_message_number(int code) {
    const int c16 = static_cast<std::int16_t>(code);
    if (const char* text = pocket_error_text(c16); text != nullptr && g_pocket_state.pocket_current_cycle != nullptr) {
        (void)cycle_emit_error(g_pocket_state.pocket_current_cycle, text);  // a lost message leaves the flag set
    }
    // Reached even when no message went out. A later kernel code replaces an earlier one, while 0
    // or 3201 lies outside the range and leaves the flag as it was.
    if (c16 >= pocket_error_kernel_first && c16 <= pocket_error_kernel_last) {
        g_pocket_state.pocket_error_flag = c16;
    }
}

}  // namespace tarnwick
