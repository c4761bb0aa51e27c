// The pocket's keyword-file input: the keyword table that names the fields of the settings
// record (pocket_settings.h), and the stage that turns a keyword file into the parameter file
// "tmp.pcf" and the cycle's parameters before the ordinary parameters stage runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "cycle/base/cfg_block.h"
#include "cycle/base/cycle_class.h"
#include "cycle/base/keyword_table.h"
#include "pocket/kernel/pocket_settings.h"

namespace tarnwick {

// Storage types and parse kinds of the keyword table.
enum class pocket_storage : std::uint8_t { int16 = 0, real = 1, text = 2, int32 = 3, triple = 4 };
inline constexpr int pocket_parse_number = 0;
inline constexpr int pocket_parse_raw = 1;
inline constexpr int pocket_parse_no_leading_blanks = 2;
inline constexpr int pocket_parse_three_numbers = 15;
// An enumeration of two words: "DXF" 0, "KVX" 1.
inline constexpr int pocket_parse_enum = 101;

using pocket_keyword = keyword_row<pocket_storage, int>;

// The rows in table order.
extern const std::span<const pocket_keyword> pocket_keyword_table;

// A parsed value: the number, the three numbers or the text.
struct pocket_parsed {
    double number = 0;
    double numbers[3] = {0, 0, 0};
    const char* text = nullptr;  // points into the value given to the parser
};

// The row of the keyword (exact comparison), or -1.
[[nodiscard]] int pocket_keyword_index(const char* keyword);
// Parses the value by kind into out: 0, or -1 for an enumeration word not in the list.
// Three-number values fill only the numbers they hold.
int pocket_keyword_parse(int kind, const char* value, pocket_parsed* out);
// Stores every known keyword of the list in the settings; returns 1.
int pocket_settings_from_cfg(const cfg_list* list);
// A copy (free with sys_free) of the value of the list's last entry with the keyword, and its
// flag; null when there is none.
[[nodiscard]] char* cfg_list_find(const cfg_list* list, const char* keyword,
                                  std::uint16_t* flag = nullptr);
// *TOOL_REFERENCE names a "*TREF_<name>" entry whose number becomes
// pocket_tool_reference_offset (record "771,<name>"); 1 when found, else 0 (record
// "770,<name>" when the entry is missing).
int pocket_read_tool_reference(cycle_class* cycle);
// *TMP_DIR, "/" unless it is empty, and the name, into out (cut to its size, terminated); 1,
// or 0 when the path does not fit.
int pocket_work_file_path(char* out, std::size_t size, const char* name);
// Writes the parameter file from the settings and sets each parameter in the list of
// pocket_current_cycle (then the pocket class); 1, or 0 when the file cannot be created.
int pocket_write_pcf(const char* path);

}  // namespace tarnwick
