// The pocket's keyword settings: the record with one field per keyword (aliases share a
// field). The record also holds the rest-file switches and names that the parameters stage
// copies in and the rest dump reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cycle/base/cfg_block.h"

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

// The record as the module reaches it.
extern pocket_settings_record* const pocket_settings;

}  // namespace tarnwick
