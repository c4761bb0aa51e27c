// The keyword parameter block: one process-wide record of every setting that the rest
// machining, contact and linking code read, the keyword table that names its fields, and
// the keyword files that fill it. The block starts with its defaults (initialised data) and
// keeps whatever a reader last wrote until the start of the next run, which puts the defaults
// back (cfg_run_start). Keyword files also load into a
// cycle's keyword list (the param_list layout in file order), which cfg_apply_list copies
// into the block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "cycle/base/keyword_table.h"
#include "cycle/base/param_list.h"
#include "cycle/base/strlist.h"

namespace tarnwick {

// How a row stores its value.
enum class cfg_storage : std::uint8_t { int16 = 0, real = 1, text = 2, int32 = 3, triple = 4 };
// How a value text becomes the stored value: 0 atof, 1 the text as it is (from a keyword
// file: its first word), 2 without leading blanks, 3 without any blank, 15 three numbers.
enum class cfg_parse : std::uint8_t {
    number = 0,
    word = 1,
    no_leading_blanks = 2,
    no_blanks = 3,
    three_numbers = 15,
};

// One row of the keyword table (dump 1: every dump writes the row; 0: only the full dump).
// Aliases are rows that point at the same storage.
using cfg_keyword = keyword_row<cfg_storage, cfg_parse>;

inline constexpr std::size_t cfg_keyword_count = 365;
// The earlier release's table ends with *HEAD_3DF_TOL: its rows are the first 321 of this one.
inline constexpr std::size_t cfg_keyword_count_earlier = 321;
// The rows of the running release's table (cfg_keyword_count or cfg_keyword_count_earlier).
[[nodiscard]] std::size_t cfg_keyword_rows();
// Sizes of the text fields (with their terminating zero).
inline constexpr std::size_t cfg_text_size = 257;
inline constexpr std::size_t cfg_note_size = 256;
inline constexpr std::size_t cfg_name_size = 129;
// Keyword files are read in pieces of this many characters.
inline constexpr std::size_t cfg_line_max = 256;
// Longest key and value of cfg_line_read, and longest value that cfg_apply_list parses.
inline constexpr std::size_t cfg_key_max = 259;
inline constexpr std::size_t cfg_value_max = 519;
inline constexpr std::size_t cfg_work_max = 259;
// Dump layout: the keyword column and the value column are padded to these widths.
inline constexpr int cfg_dump_key_width = 20;
inline constexpr int cfg_dump_value_width = 15;

template <std::size_t N>
using cfg_text = std::array<char, N>;
using cfg_triple = std::array<double, 3>;

template <std::size_t N, std::size_t M>
consteval cfg_text<N> cfg_text_init(const char (&text)[M]) {
    static_assert(M <= N, "default text longer than its field");
    cfg_text<N> t{};
    for (std::size_t i = 0; i < M; ++i) t[i] = text[i];
    return t;
}

// The keyword block; each field is named after its keyword (the asterisk dropped, lower
// case; *3DF_DIR is dir_3df).
struct cfg_block_record {
    cfg_text<cfg_text_size> approx{};
    cfg_text<cfg_text_size> boundary{};
    cfg_text<cfg_text_size> profil{};
    cfg_text<cfg_text_size> profil2{};
    cfg_text<cfg_text_size> bahn_crv{};
    cfg_text<cfg_text_size> apt{};
    cfg_text<cfg_text_size> report{};
    cfg_text<cfg_text_size> description{};
    cfg_text<cfg_name_size> mod_name = cfg_text_init<cfg_name_size>("CORVADINE");
    cfg_text<cfg_name_size> set_name = cfg_text_init<cfg_name_size>("1");
    double deltakurve = 5.0;
    double deltaflaeche = 0.5;
    double frradius = 4.0;
    double frbogen = 0.0;
    double xvorschub = 200.0;
    double zvorschub = 50.0;
    std::int32_t maxfaces = 10000;
    std::int16_t frtyp = 1;
    std::int16_t method = 0;
    std::int16_t bearbeitricht = 1;
    std::int16_t lauf = 2;
    std::int16_t bearbeitrand = 2;
    double vertzustel = 10000.0;
    double horizustel = 1.0;
    double zustell_x = 0.0;
    double zustell_y = 0.0;
    double aufmass = 0.0;
    double oberfl = 10000.0;
    double tief = -10000.0;
    double sichdist = 5.0;
    double sichebene = 100.0;
    double wkzwechsel_z = 100.0;
    double wkzwechsel_x = 0.0;
    double wkzwechsel_y = 0.0;
    double start = 0.0;
    double ende = 0.0;
    double drehzahl = 2000.0;
    std::int32_t wkznummer = 1;
    std::int16_t drehricht = 1;
    std::int16_t kuehlmittel = 2;
    double auflmax = 1.0;
    double auflmin = 0.05;
    std::int16_t aufstieg = 1;
    std::int16_t macro_start = 1;
    std::int16_t macro_end = 1;
    std::int16_t macro_return = 1;
    double macro_srad = 3.0;
    double macro_erad = 3.0;
    double macro_sabst = 0.0;
    double macro_eabst = 0.0;
    double macro_iwin = 10.0;
    double macro_awin = 0.0;
    double macro_swin = 45.0;
    double macro_ewin = 45.0;
    double macro_tswin = 0.0;
    double macro_tewin = 0.0;
    double macro_theight = 5.0;
    std::int16_t macro_tdir = 1;
    double macro_trad = 5.0;
    std::int16_t macro_tmode = 2;
    cfg_text<cfg_note_size> a1{};  // also *COMMENT
    cfg_text<cfg_note_size> a2{};
    cfg_text<cfg_note_size> a3{};
    cfg_text<cfg_note_size> a4{};
    cfg_text<cfg_note_size> a5{};
    cfg_text<cfg_note_size> a6{};
    cfg_text<cfg_note_size> a7{};
    cfg_text<cfg_note_size> a8{};
    cfg_text<cfg_note_size> a9{};
    cfg_text<cfg_note_size> a10{};
    cfg_text<cfg_note_size> z1{};
    cfg_text<cfg_note_size> z2{};
    cfg_text<cfg_note_size> z3{};
    cfg_text<cfg_note_size> z4{};
    cfg_text<cfg_note_size> z5{};
    cfg_text<cfg_note_size> z6{};
    cfg_text<cfg_note_size> z7{};
    cfg_text<cfg_note_size> z8{};
    cfg_text<cfg_note_size> z9{};
    cfg_text<cfg_note_size> z10{};
    cfg_text<cfg_note_size> axs = cfg_text_init<cfg_note_size>("NONE");
    std::int16_t report_class = 1;
    std::int16_t zustell_art = 1;
    double scal_height = 0.1;
    double zust_min = 0.05;
    std::int16_t tool_tip = 2;
    std::int16_t rapid_repeat = 2;
    std::int16_t feed_jump = 1;
    std::int16_t nci_eoc = 1;
    double step_max = 10.0;
    double step_min = 0.005;
    std::int16_t inv_richt = 0;
    std::int16_t inv_zust = 0;
    std::int16_t nc_deb = 0;
    std::int16_t del_prfbdy = 1;
    std::int16_t del_approx = 0;
    double sich_maxdist = 10.0;
    cfg_triple ncko_o{0.0, 0.0, 0.0};
    cfg_triple ncko_x{1.0, 0.0, 0.0};
    cfg_triple ncko_y{0.0, 1.0, 0.0};
    cfg_triple ncko_z{0.0, 0.0, 1.0};
    cfg_triple wzko_o{0.0, 0.0, 0.0};
    cfg_triple wzko_x{1.0, 0.0, 0.0};
    cfg_triple wzko_y{0.0, 1.0, 0.0};
    cfg_triple wzko_z{0.0, 0.0, 1.0};
    std::int16_t x11 = 1;
    std::int16_t scal_count = 5;
    std::int16_t report_line = 0;
    std::int16_t zust_eilgang = 0;
    double profil_min = -10000.0;
    double profil_max = 1000.0;
    std::int16_t scal_mode = 0;
    std::int16_t nc_trimm = 1;
    double fred_angle = 1.0;
    double grid_dist = 0.2;
    double excent_factor = 2.0;
    double prof_step = 100.0;
    cfg_triple startpt{0.0, 0.0, -100000.0};
    std::int16_t test_opti = 0;
    std::int16_t bound_mode = 0;
    double bnd_reduction = 0.2;
    cfg_text<cfg_text_size> approx_sel{};
    std::int16_t nc_body = 0;
    cfg_text<cfg_text_size> rif_name{};
    cfg_text<cfg_text_size> rif_inname{};
    double frlaenge = 40.0;
    std::int16_t zust_bahn = 0;
    std::int16_t random_points = 0;
    cfg_text<cfg_text_size> loc_dir{};
    std::int16_t rif_gen = 1;
    cfg_text<cfg_text_size> tool_set{};
    cfg_text<cfg_text_size> dir_3df{};
    cfg_text<cfg_text_size> rif_dir{};
    cfg_text<cfg_text_size> tmp_dir{};
    std::int16_t rif_complete = 1;
    std::int16_t bnd_only = 0;
    std::int16_t inv_profil1 = 0;
    std::int16_t inv_profil2 = 0;
    double ref_radius = 8.0;
    std::int16_t ref_frtyp = 1;
    double ref_bogen = 0.0;
    double plane_offs = 0.0;
    std::int16_t rif_skip = 0;
    std::int16_t manual = 0;
    std::int16_t climb = 0;
    std::int16_t gen_bnd = 0;
    std::int16_t debug_info = 0;
    std::int16_t sort = 1;
    std::int16_t solid_mode = 0;
    std::int16_t connect = 0;
    double step_fac = 1.0;
    std::int16_t jobid = 0;
    std::int16_t inch_mode = 0;  // also *INCH
    double precision = 0.01;
    std::int16_t heap_sort = 1;
    cfg_triple g0_color_rgb{1.0, 0.0, 0.0};  // also *RGB_G0
    cfg_triple g1_color_rgb{1.0, 1.0, 0.0};  // also *RGB_G1
    double rif_tol = 0.05;
    double rif_extend = 0.0;
    cfg_text<cfg_name_size> prg_dir = cfg_text_init<cfg_name_size>(".");
    cfg_text<cfg_name_size> bnd_name{};
    std::int16_t redo_cfg = 0;
    std::int16_t connect_smooth = 1;
    double total_tool_length = 100.0;
    double cutting_length = 50.0;
    double length1 = 50.0;
    double length2 = 30.0;
    double diameter1 = 30.0;
    double diameter2 = 15.0;
    double rvorschub = 50.0;
    double vvorschub = 50.0;
    std::int16_t skip_bnd = 0;
    std::int16_t step_dynamic = 0;
    std::int16_t zcondition = 2;
    double zangle = 80.0;  // also *SLOPE_ANGLE
    double zfactor = 1.0;
    double climb_tol_angle = 4.0;
    std::int16_t project_stepover = 0;
    std::int16_t vcut = 1;
    std::int16_t pencil_sequence = 0;
    cfg_text<cfg_text_size> bnd_layer = cfg_text_init<cfg_text_size>("VARN_CVBND");
    std::int16_t bnd_color = 1;
    double stock_height = 0.0;
    double step_down = 1000.0;
    std::int16_t par_cutdir = 0;
    double ref_allowance = -1.0;
    double tilt_angle = 0.0;
    std::int16_t coll_check_5ax = 0;  // also *COLL_CHECK
    double tilt_max = 89.0;
    double tilt_ipol = 5.0;
    std::int16_t tilt_strategy = 1;  // also *TILT_MODE
    std::int16_t normalize = 1;
    double norm_factor = 1.0;
    std::int16_t smooth_normal = 0;
    std::int16_t smooth_count = 5;
    std::int16_t xreduce_5ax = 1;
    double comp_axval = 0.0001;
    double offset_5ax = 1.0;  // also *TILT_OFFSET
    cfg_text<cfg_text_size> tilt_curve = cfg_text_init<cfg_text_size>(".");
    std::int16_t smooth_5ax = 1;
    double step_win = 5.0;
    std::int16_t avoid_coll = 1;
    double sinterval = 50.0;
    double taper_angle = 0.0;
    double taper_height = 0.0;
    std::int16_t shaft_5ax = 1;
    double length3 = 0.0;  // also *HEAD_LENGTH2
    double length4 = 0.0;  // also *HEAD_LENGTH1
    double diameter3 = 0.0;  // also *HEAD_DIAMETER2
    double diameter4 = 0.0;  // also *HEAD_DIAMETER1
    std::int16_t connect_path = 0;
    std::int16_t seg_opt = 0;
    double seg_angle = 45.0;
    double seg_radius = 1.0;
    std::int16_t pivot_smooth = 0;
    double pivot_height = 400.0;
    double pvalue = 10.0;
    double drag_allowance = 0.3;
    double seg_height = 30.0;
    std::int16_t seg_sync_ok = 0;
    cfg_text<cfg_text_size> seg_sync{};
    std::int16_t tilt_fixed = 0;
    double tiltfix_xy = 0.0;
    double tiltfix_z = 0.0;
    std::int16_t side_macro = 0;
    std::int16_t taper_check = 0;
    std::int16_t taper_avoid = 0;
    std::int16_t multi_poly = 0;
    double tip_length = 0.0;
    double shaft_diameter = 0.0;
    double chamfer_length = 0.0;
    std::int16_t holdcheck = 0;
    std::int16_t holdcheck_mode = 0;
    double holdcheck_clearfactor = 1.0;
    std::int16_t zpath = 0;
    std::int16_t backdraft = 0;
    cfg_text<cfg_text_size> macro_sname{};
    cfg_text<cfg_text_size> macro_ename{};
    std::int32_t extra_count = 0;
    double extra_tol = 0.01;
    cfg_text<cfg_text_size> extra_kvx{};
    cfg_text<cfg_text_size> extra_3df{};
    cfg_text<cfg_text_size> dll_dir{};
    std::int16_t avoid_exact = 0;
    std::int16_t wcoll = 0;
    double wcoll_htol = 0.0;
    std::int16_t trim_bnd = 0;
    double fillet_radius = 0.0;
    double macro_sfeed = 0.0;
    double macro_efeed = 0.0;
    double macro_lfeed = 0.0;
    double macro_zlift = 0.0;
    std::int16_t sort_parallel = 0;
    std::int16_t parallel_mode = 0;
    std::int16_t show_areas = 0;
    double zpath_tol_angle = 10.0;
    std::int16_t test = 0;
    std::int16_t zstrategy = 0;
    std::int16_t zdynamic = 0;
    cfg_text<cfg_text_size> rbnd_kvx{};
    std::int16_t rbnd_write = 1;
    std::int16_t rbnd_stop = 0;
    double proj_depth = -1.0;
    double zproj_depth = -1.0;
    double ref_add_max = 0.3;
    std::int16_t check_shaft = 1;
    double tip_diameter = 0.0;
    double zaufmass = 0.0;
    std::int16_t write_nocut = 2;
    std::int16_t top_ok = 1;
    std::int16_t bottom_ok = 1;
    std::int16_t bnd_project = 0;
    cfg_triple bnd_zvec{0.0, 0.0, 1.0};
    std::int16_t zextend = 2;
    double maxtop_factor = 0.0;
    std::int16_t iter_refrad = 0;
    cfg_text<cfg_text_size> cbnd_name{};
    std::int16_t bound_strategy = 0;
    cfg_text<cfg_text_size> mill_kvx{};  // also *BOUND_KVX
    cfg_text<cfg_text_size> mill_bnd{};  // also *BOUND_BND
    cfg_text<cfg_text_size> mill_3df{};  // also *BOUND_3DF
    std::int16_t trim_top = 0;
    cfg_text<cfg_text_size> tool_contour{};
    cfg_text<cfg_text_size> holder_3df{};
    cfg_text<cfg_text_size> head_3df{};
    cfg_text<cfg_text_size> holder_kvx{};
    cfg_text<cfg_text_size> head_kvx{};
    double holder_clearance = 0.5;
    double head_clearance = 2.0;
    std::int16_t check_plane = 0;
    double clip_offset = 0.0;
    cfg_text<cfg_text_size> clip_3df{};
    std::int16_t clip_strategy = 1;
    std::int16_t use_pbound = 0;
    std::int16_t check_zlift = -1;
    std::int16_t rapid_logic = -1;
    std::int16_t clear_movement = -1;
    double clear_feedrate = -1.0;
    double max_clear_dist = -1.0;
    double max_dist_angle = -1.0;
    double max_plane_angle = -1.0;
    std::int16_t accept_undercut = 0;
    std::int16_t clip_side = 1;
    double holder_3df_tol = 0.0;
    double head_3df_tol = 0.0;
    std::int16_t ctest = 0;
    double crange = 60.0;
    std::int16_t atest = 1;
    std::int16_t angle_refine = 0;
    double auto_crange = 20.0;
    std::int16_t avoid_strategy = 0;
    std::int16_t avoid_mode = 2;
    double crange_neg = 30.0;
    double crange_pos = 30.0;
    double ipol_angle = 90.0;
    std::int16_t ipol_check = 0;
    std::int16_t check_startpt = 0;
    std::int16_t fixed_mode = 0;
    std::int16_t rflow = 0;
    std::int16_t zh_relmode = 0;
    std::int16_t tilt_through = 0;
    std::int16_t tilt_shortest_3d = 0;
    cfg_triple orig_o{0.0, 0.0, 0.0};
    cfg_triple orig_x{1.0, 0.0, 0.0};
    cfg_triple orig_y{0.0, 1.0, 0.0};
    cfg_triple orig_z{0.0, 0.0, 1.0};
    std::int16_t use_orig = 0;
    double brange = -1.0;
    double plane_angle = 0.0;
    double plane_offset = 0.0;
    double macro_extrad = 0.0;
    double auto_crange0 = 60.0;
    double auto_crange90 = 12.5;
    cfg_text<cfg_text_size> stock_3df{};
    std::int16_t extend_tang = 0;
    std::int16_t time_rest = 0;
    std::int16_t auto_mode = 0;
    double auto_offset_fac = 1.0;
    double infeed_depth = 0.0;
    std::int16_t biconnect = 0;
    std::int16_t thick_shaft = 0;
    std::int16_t proj_mth = 0;
    std::int16_t zopt_mode = 0;
    std::int16_t mesh_opti = 0;
    std::int16_t check_rdepth = 1;
    std::int16_t auto_inherit = 0;
    std::int16_t tilt_auto_seg = 0;
    std::int16_t tilt_vertical = 0;
    std::int16_t mask_clip = 0;
};

extern cfg_block_record g_cfg_block;
// The field of *HBND lies outside the block.
extern cfg_text<cfg_name_size> g_cfg_hbnd;
// The rows in dump order, ended by a row with a null keyword.
extern const std::array<cfg_keyword, cfg_keyword_count + 1> cfg_keyword_table;

// The block with its defaults, *HBND empty, no boundary names and the full-dump switch off,
// as at load: a run's keywords never reach the next run.
void cfg_run_start();

// A keyword list: the param_list node layout, in file order, repeats kept, values never null.
using cfg_list = param_list;

// Index of the first row whose keyword equals the text without regard to case; -1 if none.
[[nodiscard]] int cfg_keyword_find(const char* keyword);
// The first and second white-space separated words of the line, cut to their buffers; the
// value is empty when only white space follows the key.
void cfg_split_line(const char* line, char* key, std::size_t key_size, char* value,
                    std::size_t value_size);
// Turns a value into its stored form: kind number reads numbers[0] from value, kind word
// keeps value, kinds no_leading_blanks and no_blanks put the transformed text into value,
// kind three_numbers reads up to three numbers from text into numbers (missing ones are not
// written). value holds value_size bytes; text may be value itself. Returns 0.
int cfg_parse_value(const char* text, cfg_parse kind, char* value, std::size_t value_size,
                    double* numbers);
// Reads a keyword file into the block and rebuilds the boundary-name list; 1, or 0 when the
// file cannot be opened (the list is then empty).
int cfg_read_file(const char* path);
// Stores every entry whose key is a keyword of the table into the block; returns 1.
int cfg_apply_list(const cfg_list* list);
// The next entry of a keyword file: 1 with the key and value in the module's line buffers
// (valid until the next call), 0 at the end of the file or for a null file.
int cfg_line_read(std::FILE* file, const char** key, const char** value);
// Appends a node with copies of key and value ("" for null) at the end; returns the first
// node. A null or empty key, or memory running out, leaves the list unchanged.
[[nodiscard]] cfg_list* cfg_list_add(cfg_list* list, const char* key, const char* value,
                                     std::uint16_t flag);
// Appends every entry of a keyword file with the flag; a file that cannot be opened leaves
// the list unchanged.
[[nodiscard]] cfg_list* cfg_file_load(cfg_list* list, const char* path, std::uint16_t flag);
// Writes the block as a keyword file; 1, or 0 when the file cannot be created.
int cfg_write_dump(const char* path);
// Sets the full-dump switch (for the rest of the run) and writes the dump; returns what
// cfg_write_dump returns.
int cfg_dump(const char* path);
// Switches the full dump off again (cfg_run_start).
void cfg_dump_full_clear();
// Multiplies every length field of the block by the factor.
void cfg_scale_lengths(double factor);
// Undoes cfg_scale_lengths(factor): every length field that still holds its value from the
// copy scaled (taken right after the scaling) gets back its value from the copy unscaled (taken
// right before it); a field changed since is divided by the factor.
void cfg_unscale_lengths(double factor, const cfg_block_record& unscaled,
                         const cfg_block_record& scaled);
// Writes "%s " and then blanks until width characters are filled.
void cfg_write_padded(const char* text, std::FILE* stream, int width);
// The boundary names of the last cfg_read_file, or null before the first.
[[nodiscard]] const strlist* cfg_boundary_names();

}  // namespace tarnwick
