// The Z-level settings record: one process-wide instance of typed fields whose initial values
// are the defaults, the keyword table that names every field but one, the accessors that the
// Z-level code reads through, and the settings file reader and writer. Writers overwrite the
// fields they know before a Z-level run and every other field keeps what it last held, until
// the start of the next run puts the defaults back (zfin_settings_run_start). The storage and
// parse kinds are those of the keyword block.
//
// Defaults. The fields that the Z-level control, the level paths, the boundary pocket and the
// chain output read carry their documented defaults. Every other field starts inert: numbers
// 0, texts empty, triples zero; except these:
//   *NCKO_X/Y/Z, *WZKO_X/Y/Z, *ORIG_X/Y/Z  the unit axes (an identity frame);
//   *STARTPT (0, 0, -100000), *G0_COLOR_RGB (1, 0, 0), *G1_COLOR_RGB (1, 1, 0), *BND_ZVEC
//   (0, 0, 1)                               as in the keyword block;
//   *CLEAR_ANGLE_OK 1                       the boundary pocket takes *CLEAR_ANGLE as given;
//   *PRG_DIR "."                            the installation directory is the work directory;
//   *ZOPZ_PATH "./tmp_zopt/"                the stored level contour files below the work
//                                           directory (in place of a fixed drive path).
// Dump flags: every row is written active except the second keyword of an alias pair, which
// is written as a comment, so that a written file sets each field once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cycle/base/cfg_block.h"

namespace tarnwick {

inline constexpr std::size_t zfin_text_size = 257;
// *A1 to *A10 and *Z1 to *Z10.
inline constexpr std::size_t zfin_note_size = 256;
inline constexpr std::size_t zfin_keyword_count = 461;
// Settings files are read in lines of up to this many characters.
inline constexpr std::size_t zfin_line_max = 256;
// Dump layout: the keyword column and the value column are padded to these widths.
inline constexpr int zfin_dump_key_width = 20;
inline constexpr int zfin_dump_value_width = 15;
// zfin_value_parse: kinds from this one on name an enumeration of (name, value) pairs.
inline constexpr int zfin_parse_enum_first = 3;

// One field per keyword row, in row order; aliases share the field of their first keyword.
// Field names are the keywords without the asterisk in lower case (*3DF_DIR is dir_3df).
struct zfin_settings {
    cfg_text<zfin_text_size> approx{};
    cfg_text<zfin_text_size> description{};
    cfg_text<zfin_text_size> boundary{};
    cfg_text<zfin_text_size> apt{};
    cfg_text<zfin_text_size> report{};
    double frradius = 4.0;
    double frbogen = 0.0;
    double xvorschub = 0.0;
    double zvorschub = 0.0;
    std::int32_t maxfaces = 0;
    std::int16_t frtyp = 1;
    std::int16_t bearbeitricht = 0;
    std::int16_t bearbeitrand = 0;
    double vertzustel = 2.0;
    double horizustel = 10.0;
    double aufmass = 0.0;
    double oberfl = 10000.0;
    double tief = -10000.0;
    double sichdist = 5.0;
    double sichebene = 0.0;
    double drehzahl = 0.0;
    std::int32_t wkznummer = 0;
    std::int16_t drehricht = 0;
    std::int16_t kuehlmittel = 0;
    double auflmax = 0.0;
    double auflmin = 0.0;
    std::int16_t macro_start = 1;
    std::int16_t macro_end = 1;
    std::int16_t macro_return = 0;
    double macro_srad = 3.0;  // also *MACRO_SLENGTH
    double macro_erad = 3.0;  // also *MACRO_ELENGTH
    double macro_sabst = 0.0;
    double macro_eabst = 0.0;
    double macro_iwin = 0.0;
    double macro_awin = 0.0;
    double macro_swin = 0.0;
    double macro_ewin = 0.0;
    double macro_tswin = 0.0;
    double macro_tewin = 0.0;
    cfg_text<zfin_note_size> a1{};  // also *COMMENT
    cfg_text<zfin_note_size> a2{};
    cfg_text<zfin_note_size> a3{};
    cfg_text<zfin_note_size> a4{};
    cfg_text<zfin_note_size> a5{};
    cfg_text<zfin_note_size> a6{};
    cfg_text<zfin_note_size> a7{};
    cfg_text<zfin_note_size> a8{};
    cfg_text<zfin_note_size> a9{};
    cfg_text<zfin_note_size> a10{};
    cfg_text<zfin_note_size> z1{};
    cfg_text<zfin_note_size> z2{};
    cfg_text<zfin_note_size> z3{};
    cfg_text<zfin_note_size> z4{};
    cfg_text<zfin_note_size> z5{};
    cfg_text<zfin_note_size> z6{};
    cfg_text<zfin_note_size> z7{};
    cfg_text<zfin_note_size> z8{};
    cfg_text<zfin_note_size> z9{};
    cfg_text<zfin_note_size> z10{};
    std::int16_t report_class = 0;
    std::int16_t tool_tip = 2;
    std::int16_t rapid_repeat = 0;
    double step_max = 10.0;
    double step_min = 0.01;
    cfg_triple ncko_o{0.0, 0.0, 0.0};
    cfg_triple ncko_x{1.0, 0.0, 0.0};
    cfg_triple ncko_y{0.0, 1.0, 0.0};
    cfg_triple ncko_z{0.0, 0.0, 1.0};
    cfg_triple wzko_o{0.0, 0.0, 0.0};
    cfg_triple wzko_x{1.0, 0.0, 0.0};
    cfg_triple wzko_y{0.0, 1.0, 0.0};
    cfg_triple wzko_z{0.0, 0.0, 1.0};
    std::int16_t x11 = 0;
    std::int16_t report_line = 0;
    std::int16_t zust_eilgang = 0;
    std::int16_t nc_trimm = 0;
    double fred_angle = 0.0;
    cfg_triple startpt{0.0, 0.0, -100000.0};
    double frlaenge = 0.0;
    cfg_text<zfin_text_size> loc_dir{};
    std::int16_t seite = 1;
    double macro_theight = 0.0;
    std::int16_t macro_tdir = 0;
    double macro_trad = 3.0;
    std::int16_t macro_tmode = 1;
    cfg_text<zfin_text_size> dir_3df{};
    cfg_text<zfin_text_size> tmp_dir = cfg_text_init<zfin_text_size>(".");
    std::int16_t finish_pass = 1;
    double zustell_x = 0.0;
    double zustell_y = 0.0;
    std::int16_t zustell_ok = 0;
    cfg_text<zfin_text_size> gauge_3df{};  // also *GOUGE_3DF
    std::int16_t gauge_free = 0;  // also *GOUGE_FREE
    std::int16_t step_mode = 0;
    double rupp_maxdist = 0.0;
    double step_factor = 0.0;
    std::int16_t step_strategy = 0;
    std::int16_t jobid = 0;
    std::int16_t xcoll_check = 0;
    double coll_tolerance = 0.1;
    cfg_triple g0_color_rgb{1.0, 0.0, 0.0};  // also *RGB_G0
    cfg_triple g1_color_rgb{1.0, 1.0, 0.0};  // also *RGB_G1
    double precision = 0.01;
    std::int16_t inch = 0;  // also *INCH_MODE
    std::int16_t scale_inch = 0;
    std::int16_t zustell_pt_tcs = 0;
    std::int16_t generate_arcs = 0;
    std::int16_t adjust_grid = 0;
    double min_stepdown = 0.0;
    double grid_factor = 0.5;
    std::int16_t xcoll_stop = 0;
    double gussaufmass = 0.0;
    std::int16_t stock_mode = 0;
    std::int16_t stock_movement = 0;
    std::int16_t slope_mode = 0;
    double slope_angle = 0.0;
    std::int16_t skip_small_pockets = 0;
    double skip_factor = 0.0;
    std::int16_t spiral = 0;
    std::int16_t bound_mode = 0;
    double total_tool_length = 0.0;
    double cutting_length = 0.0;
    double length1 = 0.0;
    double length2 = 0.0;
    double diameter1 = 0.0;
    double diameter2 = 0.0;
    double rvorschub = 0.0;
    double vvorschub = 0.0;
    std::int16_t lauf = 1;
    std::int16_t usebndzval = 0;
    cfg_text<zfin_text_size> prg_dir = cfg_text_init<zfin_text_size>(".");
    std::int16_t xshaft_control = 0;
    std::int16_t planes_only = 0;
    std::int16_t axis_pocket = 0;
    double ref_plane = 0.0;  // also *REFERFL
    std::int16_t connect_smooth = 0;
    cfg_text<zfin_text_size> stock_3df{};
    std::int16_t singlepof_mode = 0;
    std::int16_t ref_jobid = 0;
    double resolution = 0.0;
    std::int16_t xdump = 0;
    std::int16_t polydump = 0;
    std::int16_t accept_undercut = 0;
    double undercut_height = 0.0;
    std::int16_t ref_use_poly = 0;
    cfg_text<zfin_text_size> ref_poffile{};  // also *REFAPT
    double zigzag_factor = 0.0;
    double infeed_radius = 0.0;
    double fillet_radius = 0.0;
    std::int16_t complete_pocket = 0;
    std::int16_t grdraw = 1;
    std::int16_t fillet_corners = 0;
    std::int16_t consider_tooltype = 0;
    double taper_angle = 0.0;
    double taper_height = 0.0;
    std::int16_t gen_zresino = 0;  // also *GEN_ZRESINFO
    std::int16_t del_prfbdy = 0;
    double stocktool_overlapfactor = 0.0;
    std::int16_t suppress_nc = 0;
    double tilt_angle = 0.0;
    std::int16_t coll_check_5ax = 0;
    double tilt_max = 0.0;
    double tilt_ipol = 0.0;
    std::int16_t tilt_strategy = 0;  // also *TILT_MODE
    std::int16_t normalize = 0;
    double norm_factor = 0.0;
    std::int16_t smooth_normal = 0;
    std::int16_t smooth_count = 0;
    std::int16_t xreduce_5ax = 0;
    double offset_5ax = 0.0;  // also *TILT_OFFSET
    double coll_angle = 0.0;  // also *CONE_ANGLE
    std::int16_t avoid_coll = 0;
    double comp_axval = 0.0;
    double step_win = 0.0;
    std::int16_t smooth_5ax = 0;
    cfg_text<zfin_text_size> tilt_curve{};
    double sinterval = 0.0;
    std::int16_t sync_points = 0;
    std::int16_t pivot_smooth = 0;
    double pivot_height = 0.0;
    double pvalue = 0.0;
    double zoffset = 0.0;
    std::int16_t shaft_5ax = 0;
    cfg_text<zfin_text_size> run_dir{};
    cfg_text<zfin_text_size> rif_dir{};
    std::int16_t seg_opt = 0;
    double seg_angle = 0.0;
    double seg_radius = 0.0;
    double length3 = 0.0;  // also *HEAD_LENGTH2
    double length4 = 0.0;  // also *HEAD_LENGTH1
    double diameter3 = 0.0;  // also *HEAD_DIAMETER2
    double diameter4 = 0.0;  // also *HEAD_DIAMETER1
    std::int16_t connect_rapid = 0;
    double connect_factor = 0.0;  // also *STEEP_CONNECT_FACTOR
    double tiltfix_xy = 0.0;
    double tiltfix_z = 0.0;
    double drag_allowance = 0.0;
    double seg_height = 0.0;
    std::int16_t seg_sync_ok = 0;
    cfg_text<zfin_text_size> seg_sync{};
    std::int16_t tilt_fixed = 0;
    std::int16_t plunge_once = 0;
    std::int16_t zsort = 0;
    std::int16_t zplanes = 0;
    std::int16_t backdraft = 0;
    double aufmass_hori = 0.0;  // also *HORI_AUFMASS
    std::int16_t skip_last_plane = 0;
    double scal_height = 0.1;
    double zust_min = 0.1;
    double fillet_factor = 0.2;
    double fillet_angle = 30.0;
    std::int16_t zustell_art = 1;
    double tip_length = 0.0;
    double shaft_diameter = 0.0;
    double chamfer_length = 0.0;
    std::int16_t holdcheck = 0;
    std::int16_t holdcheck_mode = 0;
    double holdcheck_clearfactor = 0.0;
    double sort_tol = 0.0;
    std::int16_t outside_in = 0;
    std::int16_t xdwpin = 0;  // also *DWP
    std::int16_t use_dwp = 0;
    std::int16_t mac_int = 0;
    std::int16_t mac_zero = 0;
    cfg_text<zfin_text_size> dll_dir{};
    std::int16_t zres_exact = 0;
    double clear_angle = 0.0;
    std::int16_t multi_poly = 0;
    cfg_text<zfin_text_size> macro_sname{};
    cfg_text<zfin_text_size> macro_ename{};
    std::int32_t extra_count = 0;
    double extra_tol = 0.0;
    cfg_text<zfin_text_size> extra_kvx{};
    cfg_text<zfin_text_size> extra_3df{};
    std::int16_t skip_nocut = 0;
    std::int16_t cutcomp = 0;
    std::int16_t big_stepfactor_outin = 0;
    double fan_dist = 0.0;
    std::int16_t mainform = 0;
    double limit_height = 100000.0;  // at or above zrough_limit_off: no height limit
    std::int16_t trochoide = 0;
    double trochoid_step = 0.0;
    double trochoid_radius = 0.0;
    std::int16_t cut_direction = 0;
    std::int16_t force5x = 0;
    std::int16_t avoid_exact = 0;
    double tip_diameter = 0.0;
    std::int16_t pocket_sort_boss = 1;
    std::int16_t clip_backdraft = 0;
    double macro_tabst = 0.0;
    std::int16_t reduce_fullcut = 0;
    std::int16_t lift_corner = 0;
    double lift_angle = 0.0;
    std::int16_t wcoll = 0;
    double wcoll_htol = 0.0;
    std::int16_t zopt_mode = 0;
    std::int16_t dwp_stl = 0;
    double dwp_stl_diff = 0.0;
    std::int16_t zres_tolmode = 0;
    double bound_offset = 0.0;
    std::int16_t macro_normal = 0;
    std::int16_t fullcut_strategy = 0;
    double dyt_maxrad = 0.0;
    double dyt_minrad = 0.0;
    double dyt_maxstep = 0.0;
    double dyt_minstep = 0.0;
    double dyt_radfac = 0.0;
    double dyt_stepfac = 0.0;
    double macro_sfeed = 0.0;
    double macro_efeed = 0.0;
    double macro_lfeed = 0.0;
    std::int16_t sync_flow = 0;
    std::int16_t fillet_pocket = 0;
    std::int16_t allow_macro_reverse = 0;
    std::int16_t use_dsm = 0;
    std::int16_t dsm_protocol = 0;
    std::int16_t partprop = 0;
    std::int16_t planes_exact = 1;
    double plane_factor = 0.0;
    std::int16_t ref_count = 0;
    cfg_text<zfin_text_size> ref0{};
    cfg_text<zfin_text_size> ref1{};
    cfg_text<zfin_text_size> ref2{};
    cfg_text<zfin_text_size> ref3{};
    cfg_text<zfin_text_size> ref4{};
    cfg_text<zfin_text_size> ref5{};
    cfg_text<zfin_text_size> ref6{};
    cfg_text<zfin_text_size> ref7{};
    cfg_text<zfin_text_size> ref8{};
    cfg_text<zfin_text_size> ref9{};
    std::int16_t troctest = 0;
    std::int16_t use_pstack = 0;
    std::int16_t complete_lastlevel = 1;
    std::int16_t dsm_check = 0;
    std::int16_t dump_dsm = 0;
    std::int16_t infeed_profil = 0;
    std::int16_t bound_minimal = 0;
    double macro_sfac = 0.0;
    std::int16_t bnd_project = 0;
    cfg_triple bnd_zvec{0.0, 0.0, 1.0};
    double stock_zoffset = 0.0;
    double stock_xyoffset = 0.0;
    std::int16_t use_partprop = 0;
    std::int16_t bnd_noreduce = 0;
    std::int16_t check_stock = 0;
    std::int16_t gen_helix = 0;
    cfg_text<zfin_text_size> cbnd_name{};
    std::int16_t bound_strategy = 0;
    cfg_text<zfin_text_size> mill_kvx{};  // also *BOUND_KVX
    cfg_text<zfin_text_size> mill_bnd{};  // also *BOUND_BND
    cfg_text<zfin_text_size> mill_3df{};  // also *BOUND_3DF
    cfg_text<zfin_text_size> clip_3df{};
    std::int16_t coll_continue = 0;  // also *COLL_CONTINE
    cfg_text<zfin_text_size> tool_contour{};
    cfg_text<zfin_text_size> holder_3df{};
    cfg_text<zfin_text_size> head_3df{};
    cfg_text<zfin_text_size> holder_kvx{};
    cfg_text<zfin_text_size> head_kvx{};
    double holder_clearance = 0.5;
    double head_clearance = 0.0;
    std::int16_t check_plane = 0;
    double clip_offset = 0.0;
    std::int16_t clip_sort = 0;
    std::int16_t force_ref_jobid = 0;
    std::int16_t dwp_truncate = 0;
    std::int16_t check_zlift = 0;
    std::int16_t rapid_logic = 0;
    std::int16_t clear_movement = 0;
    double clear_feedrate = 0.0;
    double max_clear_dist = 0.0;
    double max_dist_angle = 0.0;
    double max_plane_angle = 0.0;
    std::int16_t ctest = 0;
    double crange = 0.0;
    std::int16_t shaft_mesh = 0;
    double clip_factor = 0.0;
    double holder_3df_tol = 0.0;
    double head_3df_tol = 0.0;
    std::int16_t atest = 0;
    std::int16_t csl = 0;
    std::int16_t angle_refine = 0;
    std::int16_t scale_up = 0;
    std::int16_t no_plunge = 0;
    std::int16_t test_no_plunge = 0;
    std::int16_t end_is_plunge = 0;
    std::int16_t spiral_side = 0;
    double slope_connect_factor = 0.0;
    std::int16_t slope_pocket = 0;
    std::int16_t avoid_strategy = 0;
    std::int16_t avoid_mode = 0;
    double crange_neg = 0.0;
    double crange_pos = 0.0;
    std::int16_t sort_mode = 0;
    std::int16_t tilt_auto = 0;
    std::int16_t tilt_auto_seg = 0;
    double auto_crange = 0.0;
    double ipol_angle = 0.0;
    std::int16_t ipol_check = 0;
    std::int16_t auto_mode = 0;
    std::int16_t free_method = 0;
    std::int16_t check_startpt = 0;
    std::int16_t ncai = 0;
    std::int16_t rapid_in = 0;
    std::int16_t top_ok = 0;
    std::int16_t bottom_ok = 0;
    std::int16_t allow_single_cut = 0;
    double single_cut_factor = 0.0;
    std::int16_t stock_undercut = 0;
    std::int16_t start_rapid = 0;
    std::int16_t tilt_through = 0;
    std::int16_t tilt_shortest_3d = 0;
    cfg_triple orig_o{0.0, 0.0, 0.0};
    cfg_triple orig_x{1.0, 0.0, 0.0};
    cfg_triple orig_y{0.0, 1.0, 0.0};
    cfg_triple orig_z{0.0, 0.0, 1.0};
    std::int16_t use_orig = 0;
    double brange = 0.0;
    double plane_angle = 0.0;
    double plane_offset = 0.0;
    std::int16_t ramp_inside = 0;
    std::int16_t noclimb_fullcut = 0;
    double fullcut_factor = 0.0;
    std::int16_t optimize_singlecut = 0;
    double freecutfactor = 0.0;
    double auto_crange0 = 0.0;
    double auto_crange90 = 0.0;
    std::int16_t zopt_read = 0;
    std::int16_t zopt_write = 0;
    cfg_text<zfin_text_size> zopz_path = cfg_text_init<zfin_text_size>("./tmp_zopt/");
    std::int16_t tl3x_avoid = 0;
    std::int16_t zcondition = 0;
    std::int16_t flat_strategy = 0;
    std::int16_t clear_angle_ok = 1;
    std::int16_t spiral_auto = 0;
    double flat_connect_factor = 0.0;
    std::int16_t slope_smooth = 0;
    std::int16_t macro_ssmooth = 0;
    std::int16_t macro_esmooth = 0;
    double macro_sclear_side = 0.0;
    double macro_eclear_side = 0.0;
    double macro_sclear_axial = 0.0;
    double macro_eclear_axial = 0.0;
    double macro_slift_max = 0.0;
    double macro_elift_max = 0.0;
    std::int16_t helix_opt_stock = 0;
    std::int16_t clean_slope = 0;
    std::int16_t check_outin = 0;
    std::int16_t tilt_range_ok = 0;
    std::int16_t tilt_bottom = 0;
    double auto_crange_neg = 0.0;
    double extra_zoffset = 0.0;
    std::int16_t steep_strategy = 0;
    std::int16_t outin_opt = 0;
    std::int16_t thick_shaft = 0;
    std::int16_t dwp_direct = 0;
    double pock_tol_intern = 0.0;
    double slope_range = 0.0;
    std::int16_t use_drm = 0;
    double zfin_max_step = 0.0;
    double ramp_top = -10000.0;
    std::int16_t nc_gen = 0;
    std::int16_t macro_auto = 0;
    std::int16_t pack_dwp = 0;
    double stock_xy_autooffset = 0.0;
    double stock_xy_max_autooffset = 0.0;
    double pocksort_mindist = 0.0;
    std::int16_t troch_count = 0;
    std::int16_t arc_opti = 0;
    double feldbreite = 0.0;
    std::int16_t pock_test = 0;
    std::int16_t cplane_dwptest = 0;
    std::int16_t reduce_mode = 0;
    std::int16_t comp3d = 0;
    double comp3d_max = 0.0;
    std::int16_t dwp_fine = 0;
    std::int16_t no_scale = 0;
    // The holder check clearance distance: no keyword.
    double holdcheck_clear_distance = 0.0;
};

// One row of the keyword table (dump 1: written as an active line; 0: as a comment line).
// Aliases are rows that point at the same field.
using zfin_keyword = keyword_row<cfg_storage, cfg_parse>;

// The rows in writer order, ended by a row with a null keyword. The dump flags change with
// zfin_settings_dump.
extern std::array<zfin_keyword, zfin_keyword_count + 1> zfin_keyword_table;

// The current settings record: the static instance, which the keyword table addresses.
[[nodiscard]] zfin_settings* zfin_settings_get();
// Makes the static instance current again.
void zfin_settings_select_default();

// The *PRECISION recorded by zfin_settings_scale before scaling: -1.0 from load on, and no path
// of the module scales the settings, so it stays -1.0. The line/arc output uses 0.75 times it.
[[nodiscard]] double zfin_precision();
void zfin_precision_set(double value);
// The record with its defaults, the precision unset and its cap at 0.05, as at load: settings
// of one run (the rest hand-off's, the control's own changes) never reach the next.
void zfin_settings_run_start();
// The scaled *PRECISION capped at 0.01 that zfin_settings_scale records; 0.05 until then.
[[nodiscard]] double zfin_precision_cap();

// The smaller of *COLL_TOLERANCE and zfin_precision_cap (so at most 0.05).
[[nodiscard]] double zfin_coll_tolerance();
[[nodiscard]] int zfin_skip_last_plane();
[[nodiscard]] int zfin_finish_pass();

// Index of the row whose keyword equals the text without regard to case, or -1.
[[nodiscard]] int zfin_keyword_find(const char* text);
// Parses a value by its kind: 0 converts the word into numbers[0] (no number gives 0); 1 keeps
// the word; 2 copies the rest of the line without leading blanks into the word buffer; 15
// reads three numbers from the rest of the line into numbers[0..2]. Another kind names an
// enumeration, and there are none. 0, or -1 when the value cannot be parsed (fewer than three
// numbers for kind 15, an enumeration kind).
int zfin_value_parse(char* word, std::size_t word_size, const char* rest, int kind,
                     double* numbers);

// Reads a settings file (keyword and value per line, "#" starts a comment) into the current
// record; unknown keywords and unparsable values are skipped. 1, or 0 when it cannot be opened.
int zfin_settings_read_file(const char* path);
// Writes the current record as a settings file; 1, or 0 when the file cannot be created.
int zfin_settings_write_file(const char* path);
// Marks every row active and writes the file.
int zfin_settings_dump(const char* path);
// Stores each (keyword, value) pair of the list whose keyword is known, as the reader does.
int zfin_settings_apply_pairs(const cfg_list* pairs);
// Records *PRECISION, raises *GRID_FACTOR to 0.01 and multiplies the length fields by the
// factor; *PRECISION is then capped at 0.01 and recorded as the cap.
void zfin_settings_scale(double factor);

}  // namespace tarnwick
