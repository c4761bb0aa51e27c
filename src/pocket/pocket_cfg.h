// The pocket's keyword settings and its keyword-file input: the settings record with one
// field per keyword (aliases share a field), the keyword table that names the fields, and the
// stage that turns a keyword file into the parameter file "tmp.pcf" and the cycle's
// parameters before the ordinary parameters stage runs. The record also holds the rest-file
// switches and names that the parameters stage copies in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "cycle/base/cfg_block.h"
#include "cycle/base/cycle_class.h"
#include "cycle/base/keyword_table.h"

namespace tarnwick {

inline constexpr std::size_t pocket_text_size = 257;
using pocket_text = std::array<char, pocket_text_size>;
using pocket_triple = std::array<double, 3>;

// Fields are named after their keywords (asterisk dropped, lower case).
struct pocket_settings_record {
    std::int16_t gen_rif = 0, eval_rif = 0, min_elem = 0, umlauf = 1, report_class = 1;
    std::int16_t frtyp = 2, drehricht = 2, kuehlmittel = 2, x11 = 1, nc_body = 0, jobid = 0;
    std::int16_t zustell_ok = 0;  // also *START_GIVEN
    std::int16_t edge_movement = 0, cad_mode = 0, ori_auto = 1, macro_tmode = 1, strategy = 0;
    std::int16_t macro_end = 0, plane_retract = 1, stock = 0;
    std::int16_t inch = 0;  // also *INCH_MODE
    std::int16_t macro_start = 1, ref_jobtype = 2, seite = 1, stockonly = 0, complete_pocket = 1;
    std::int16_t fillet_corners = 0, consider_tooltype = 0, tool_tip = 1, contour_projection = 0;
    std::int16_t open_pocket = 0, step_strategy = 0, plunge_last = 1, open_inout = 0, spiral = 0;
    std::int16_t troch_count = 0, arc_correct = 0;
    std::int32_t wkznummer = 1;
    double epsilon = 0.001, min_length = 0, aufmass = 0, oberfl = 0, tief = -10, sichdist = 5;
    double sichebene = 20, frradius = 4, frlaenge = 40, xvorschub = 2000, zvorschub = 500;
    double horizustel = 0.5, drehzahl = 2000, vertzustel = 10000, aufmass_z = 0;
    double zustell_x = 0, zustell_y = 0, ref_radius = 10, macro_trad = 1, macro_iwin = 10;
    double macro_tswin = 20, macro_erad = 1, wall_angle = 0, frbogen = 0;
    double total_tool_length = 100, cutting_length = 50, length1 = 50, length2 = 30;
    double diameter1 = 30, diameter2 = 15, rvorschub = 0, vvorschub = 50, macro_srad = 0;
    double step_max = 10, step_min = 0.005, infeed_radius = 0, fillet_radius = 0;
    double taper_angle = 0, taper_height = 0, step_factor = 0, overlap = 0, macro_hwin = 10;
    double macro_tabst = 0, spiral_tol = 0.01, surface_offset = 0;
    pocket_triple wzko_o{0, 0, 0}, wzko_x{1, 0, 0}, wzko_y{0, 1, 0}, wzko_z{0, 0, 1};
    pocket_triple ncko_o{0, 0, 0}, ncko_x{1, 0, 0}, ncko_y{0, 1, 0}, ncko_z{0, 0, 1};
    pocket_triple g0_color_rgb{1, 0, 0};  // also *RGB_G0
    pocket_triple g1_color_rgb{1, 1, 0};  // also *RGB_G1
    pocket_triple startpt{0, 0, 100};     // also *START
    pocket_text rif_name{}, apt{}, report{};
    pocket_text kvx{};  // also *KVX_DATEI
    pocket_text rif_dir = cfg_text_init<pocket_text_size>(".");
    pocket_text tmp_dir = cfg_text_init<pocket_text_size>(".");
    // The program directory; a setting, "." by default.
    pocket_text prg_dir = cfg_text_init<pocket_text_size>(".");
    pocket_text loc_dir{};
};

extern pocket_settings_record pocket_settings_data;
// The record as the module reaches it.
extern pocket_settings_record* const pocket_settings;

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

// Set when the keyword file's stock switch forced a complete pocket off.
extern int pocket_stock_forced;

}  // namespace tarnwick
