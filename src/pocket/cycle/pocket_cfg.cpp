// The pocket's keyword settings record, its keyword table, and the keyword-file input stage's
// services: storing a keyword list in the record, the tool reference offset, and the writer
// of the parameter file "tmp.pcf" that also fills the cycle's parameter list.
#include "pocket/cycle/pocket_cfg.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "cycle/base/emit.h"
#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/param_list.h"
#include "geom/csys.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/cycle/tolerances.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

namespace {

using st = pocket_storage;
// Carries pocket settings from a list of keywords and values into one global record, and from that
// record into a parameter file and a cycle's parameter list. The table ties each keyword to a
// field, a storage type and a parse kind; pocket_settings_from_cfg looks up each entry, parses it
// and stores it through the row's pointer. pocket_write_pcf then reads the same record, so the
// settings must be stored first, as must the temporary directory that pocket_work_file_path puts
// in front of a name. Writing is not free of side effects: it changes a few settings and pocket
// state as it goes.
pocket_settings_record& S = g_pocket_state.pocket_settings_data;

constexpr int num = pocket_parse_number;
constexpr int raw = pocket_parse_raw;
constexpr int trim = pocket_parse_no_leading_blanks;
constexpr int three = pocket_parse_three_numbers;
constexpr int en = pocket_parse_enum;

// The field is taken by reference because the row points at the live record. The type tag must
// match the field's real type: pocket_settings_from_cfg casts the untyped pointer by that tag
// alone, so a wrong tag would write the wrong number of bytes.
template <class Field>
constexpr pocket_keyword row(const char* keyword, st type, std::uint8_t dump, int kind,
                             Field& field) {
    return keyword_row_of<pocket_keyword>(keyword, type, dump, kind, field);
}

// Several keywords are second names for one field, such as *START_GIVEN for *ZUSTELL_OK or *RGB_G0
// for *G0_COLOR_RGB. If a list holds both names, the entry that comes later in the list decides
// the value, not the order of the rows.
constexpr pocket_keyword rows[] = {
    row("*GEN_RIF", st::int16, 1, num, S.gen_rif),
    row("*EVAL_RIF", st::int16, 1, num, S.eval_rif),
    row("*MIN_ELEM", st::int16, 1, num, S.min_elem),
    row("*UMLAUF", st::int16, 1, num, S.umlauf),
    row("*REPORT_CLASS", st::int16, 1, num, S.report_class),
    row("*FRTYP", st::int16, 1, num, S.frtyp),
    row("*FRTYP", st::int16, 0, num, S.frtyp),
    row("*DREHRICHT", st::int16, 1, num, S.drehricht),
    row("*KUEHLMITTEL", st::int16, 1, num, S.kuehlmittel),
    row("*X11", st::int16, 1, num, S.x11),
    row("*NC_BODY", st::int16, 1, num, S.nc_body),
    row("*JOBID", st::int16, 1, num, S.jobid),
    row("*ZUSTELL_OK", st::int16, 1, num, S.zustell_ok),
    row("*START_GIVEN", st::int16, 0, num, S.zustell_ok),
    row("*EDGE_MOVEMENT", st::int16, 1, num, S.edge_movement),
    row("*CAD_MODE", st::int16, 1, en, S.cad_mode),
    row("*ORI_AUTO", st::int16, 1, en, S.ori_auto),
    row("*MACRO_TMODE", st::int16, 1, num, S.macro_tmode),
    row("*STRATEGY", st::int16, 1, num, S.strategy),
    row("*MACRO_END", st::int16, 1, num, S.macro_end),
    row("*PLANE_RETRACT", st::int16, 1, num, S.plane_retract),
    row("*STOCK", st::int16, 1, num, S.stock),
    row("*INCH", st::int16, 1, num, S.inch),
    row("*INCH_MODE", st::int16, 0, num, S.inch),
    row("*MACRO_START", st::int16, 1, num, S.macro_start),
    row("*REF_JOBTYPE", st::int16, 1, num, S.ref_jobtype),
    row("*SEITE", st::int16, 1, num, S.seite),
    row("*STOCKONLY", st::int16, 1, num, S.stockonly),
    row("*COMPLETE_POCKET", st::int16, 1, num, S.complete_pocket),
    row("*FILLET_CORNERS", st::int16, 1, num, S.fillet_corners),
    row("*CONSIDER_TOOLTYPE", st::int16, 1, num, S.consider_tooltype),
    row("*TOOL_TIP", st::int16, 1, num, S.tool_tip),
    row("*CONTOUR_PROJECTION", st::int16, 1, num, S.contour_projection),
    row("*OPEN_POCKET", st::int16, 1, num, S.open_pocket),
    row("*STEP_STRATEGY", st::int16, 1, num, S.step_strategy),
    row("*PLUNGE_LAST", st::int16, 1, num, S.plunge_last),
    row("*OPEN_INOUT", st::int16, 1, num, S.open_inout),
    row("*SPIRAL", st::int16, 1, num, S.spiral),
    row("*TROCH_COUNT", st::int16, 1, num, S.troch_count),
    row("*ARC_CORRECT", st::int16, 1, num, S.arc_correct),
    row("*WKZNUMMER", st::int32, 1, num, S.wkznummer),
    row("*EPSILON", st::real, 1, num, S.epsilon),
    row("*MIN_LENGTH", st::real, 1, num, S.min_length),
    row("*AUFMASS", st::real, 1, num, S.aufmass),
    row("*OBERFL", st::real, 1, num, S.oberfl),
    row("*TIEF", st::real, 1, num, S.tief),
    row("*SICHDIST", st::real, 1, num, S.sichdist),
    row("*SICHEBENE", st::real, 1, num, S.sichebene),
    row("*FRRADIUS", st::real, 1, num, S.frradius),
    row("*FRLAENGE", st::real, 1, num, S.frlaenge),
    row("*XVORSCHUB", st::real, 1, num, S.xvorschub),
    row("*ZVORSCHUB", st::real, 1, num, S.zvorschub),
    row("*HORIZUSTEL", st::real, 1, num, S.horizustel),
    row("*DREHZAHL", st::real, 1, num, S.drehzahl),
    row("*VERTZUSTEL", st::real, 1, num, S.vertzustel),
    row("*AUFMASS_Z", st::real, 1, num, S.aufmass_z),
    row("*ZUSTELL_X", st::real, 1, num, S.zustell_x),
    row("*ZUSTELL_Y", st::real, 1, num, S.zustell_y),
    row("*REF_RADIUS", st::real, 1, num, S.ref_radius),
    row("*MACRO_TRAD", st::real, 1, num, S.macro_trad),
    row("*MACRO_IWIN", st::real, 1, num, S.macro_iwin),
    row("*MACRO_TSWIN", st::real, 1, num, S.macro_tswin),
    row("*MACRO_ERAD", st::real, 1, num, S.macro_erad),
    row("*WALL_ANGLE", st::real, 1, num, S.wall_angle),
    row("*FRBOGEN", st::real, 1, num, S.frbogen),
    row("*TOTAL_TOOL_LENGTH", st::real, 1, num, S.total_tool_length),
    row("*CUTTING_LENGTH", st::real, 1, num, S.cutting_length),
    row("*LENGTH1", st::real, 1, num, S.length1),
    row("*LENGTH2", st::real, 1, num, S.length2),
    row("*DIAMETER1", st::real, 1, num, S.diameter1),
    row("*DIAMETER2", st::real, 1, num, S.diameter2),
    row("*RVORSCHUB", st::real, 1, num, S.rvorschub),
    row("*VVORSCHUB", st::real, 1, num, S.vvorschub),
    row("*MACRO_SRAD", st::real, 1, num, S.macro_srad),
    row("*STEP_MAX", st::real, 1, num, S.step_max),
    row("*STEP_MIN", st::real, 1, num, S.step_min),
    row("*INFEED_RADIUS", st::real, 1, num, S.infeed_radius),
    row("*FILLET_RADIUS", st::real, 1, num, S.fillet_radius),
    row("*TAPER_ANGLE", st::real, 1, num, S.taper_angle),
    row("*TAPER_HEIGHT", st::real, 1, num, S.taper_height),
    row("*STEP_FACTOR", st::real, 1, num, S.step_factor),
    row("*OVERLAP", st::real, 1, num, S.overlap),
    row("*MACRO_HWIN", st::real, 1, num, S.macro_hwin),
    row("*MACRO_TABST", st::real, 1, num, S.macro_tabst),
    row("*SPIRAL_TOL", st::real, 1, num, S.spiral_tol),
    row("*SURFACE_OFFSET", st::real, 1, num, S.surface_offset),
    row("*WZKO_O", st::triple, 1, three, S.wzko_o),
    row("*WZKO_X", st::triple, 1, three, S.wzko_x),
    row("*WZKO_Y", st::triple, 1, three, S.wzko_y),
    row("*WZKO_Z", st::triple, 1, three, S.wzko_z),
    row("*NCKO_O", st::triple, 1, three, S.ncko_o),
    row("*NCKO_X", st::triple, 1, three, S.ncko_x),
    row("*NCKO_Y", st::triple, 1, three, S.ncko_y),
    row("*NCKO_Z", st::triple, 1, three, S.ncko_z),
    row("*G0_COLOR_RGB", st::triple, 1, three, S.g0_color_rgb),
    row("*RGB_G0", st::triple, 0, three, S.g0_color_rgb),
    row("*G1_COLOR_RGB", st::triple, 1, three, S.g1_color_rgb),
    row("*RGB_G1", st::triple, 0, three, S.g1_color_rgb),
    row("*STARTPT", st::triple, 1, three, S.startpt),
    row("*START", st::triple, 0, three, S.startpt),
    row("*RIF_NAME", st::text, 1, trim, S.rif_name),
    row("*APT", st::text, 1, trim, S.apt),
    row("*REPORT", st::text, 1, trim, S.report),
    row("*KVX", st::text, 1, trim, S.kvx),
    row("*KVX_DATEI", st::text, 0, trim, S.kvx),
    row("*RIF_DIR", st::text, 1, raw, S.rif_dir),
    row("*TMP_DIR", st::text, 1, raw, S.tmp_dir),
    row("*PRG_DIR", st::text, 1, raw, S.prg_dir),
    row("*LOC_DIR", st::text, 1, raw, S.loc_dir),
};

// A word's position is the number stored for it, so "KVX" stores 1. The order is therefore part of
// the data format, and the search in pocket_keyword_parse is bounded by a literal 2 that has to
// grow with this array.
constexpr const char* enum_words[] = {"DXF", "KVX"};

// A text longer than the field is cut and still terminated; null is stored as an empty text.
void copy_text(pocket_text& field, const char* text) {
    std::snprintf(field.data(), field.size(), "%s", text != nullptr ? text : "");
}

}  // namespace

const std::span<const pocket_keyword> pocket_keyword_table{rows};

// *FRTYP stands in the table twice, but both rows share the field, type and kind, so storing a
// value works the same whichever index comes back.
int pocket_keyword_index(const char* keyword) {
    return keyword_row_find(pocket_keyword_table, keyword, [](const char* a, const char* b) {
        return std::strcmp(a, b) == 0;
    });
}

// The text pointer is set for each kind, and the raw kind needs nothing more: it falls to the
// default case and keeps its leading blanks. The result borrows from value, so out->text may be
// used only as long as that buffer lives.
int pocket_keyword_parse(int kind, const char* value, pocket_parsed* out) {
    if (out == nullptr) return -1;
    const char* text = value != nullptr ? value : "";
    out->text = text;
    switch (kind) {
        case pocket_parse_number: out->number = num_atof(text); break;
        // Turns "  part" into "part" by moving the pointer forward; nothing is copied, and blanks
        // at the end stay.
        case pocket_parse_no_leading_blanks: {
            const char* p = text;
            while (*p == ' ') ++p;
            if (*p != '\0') out->text = p;  // a text of blanks only stays whole
            break;
        }
        // Scanning stops at the first piece that is not a number, and the places after it keep
        // what out held before. A short value is not reported as an error.
        case pocket_parse_three_numbers:
            (void)std::sscanf(text, "%lf %lf %lf", &out->numbers[0], &out->numbers[1],
                              &out->numbers[2]);
            break;
        case pocket_parse_enum: {
            for (int i = 0; i < 2; ++i) {
                if (std::strcmp(text, enum_words[i]) == 0) {
                    out->number = i;
                    return 0;
                }
            }
            // An unknown word makes the caller skip the entry, so the field keeps its earlier
            // value.
            return -1;
        }
        default: break;
    }
    return 0;
}

// Entries are applied in list order, so the last of several equal keywords wins. Entries without a
// name and keywords that are not in the table are passed over without a message, and fields that
// no entry names are left untouched.
int pocket_settings_from_cfg(const cfg_list* list) {
    pocket_parsed parsed;  // the three numbers carry over between three-number keywords
    for (const cfg_list* e = list; e != nullptr; e = e->next) {
        if (e->name == nullptr || e->name[0] == '\0') continue;
        const int row = pocket_keyword_index(e->name);
        if (row < 0) continue;
        const pocket_keyword& k = pocket_keyword_table[static_cast<std::size_t>(row)];
        // This copy has to live until the end of the pass, because parsed.text points into it when
        // the text case below stores the value.
        const std::string value = e->value != nullptr ? e->value : "";
        if (pocket_keyword_parse(k.kind, value.c_str(), &parsed) != 0) continue;
        switch (k.type) {
            // The number was parsed as a double and the cast drops its fraction, so "2.9" is
            // stored as 2.
            case st::int16:
                *static_cast<std::int16_t*>(k.storage) = static_cast<std::int16_t>(parsed.number);
                break;
            case st::int32:
                *static_cast<std::int32_t*>(k.storage) = static_cast<std::int32_t>(parsed.number);
                break;
            case st::real: *static_cast<double*>(k.storage) = parsed.number; break;
            case st::triple: {
                auto& t = *static_cast<pocket_triple*>(k.storage);
                // With the carried numbers, a value "4 5" that follows a "1 2 3" is stored as 4,
                // 5, 3.
                for (int i = 0; i < 3; ++i) t[static_cast<std::size_t>(i)] = parsed.numbers[i];
                break;
            }
            // The characters must be copied into the field here, since the buffer behind
            // parsed.text ends with this pass of the loop.
            case st::text: copy_text(*static_cast<pocket_text*>(k.storage), parsed.text); break;
        }
    }
    return 1;
}

// The loop runs on after a match so that the last entry wins, the same rule
// pocket_settings_from_cfg follows. An entry without a value gives an empty string rather than
// null, and flag is left as it was when nothing is found.
char* cfg_list_find(const cfg_list* list, const char* keyword, std::uint16_t* flag) {
    const cfg_list* found = nullptr;
    for (const cfg_list* e = list; e != nullptr; e = e->next) {
        if (e->name != nullptr && keyword != nullptr && std::strcmp(e->name, keyword) == 0) found = e;
    }
    if (found == nullptr) return nullptr;
    if (flag != nullptr) *flag = found->flag;
    return str_dup(found->value != nullptr ? found->value : "");
}

// Takes two lookups: a *TOOL_REFERENCE of "T1" leads to the entry "*TREF_T1", whose number is the
// offset. A missing or empty reference returns 0 without a record; only a named entry that cannot
// be found is reported.
int pocket_read_tool_reference(cycle_class* cycle) {
    char* name = cfg_list_find(cycle->cfg, "*TOOL_REFERENCE");
    if (name == nullptr) return 0;
    // The name is copied so that the buffer from cfg_list_find can be freed at once, ahead of the
    // several returns below.
    const std::string ref = name;
    sys_free(name);
    if (ref.empty()) return 0;
    char* value = cfg_list_find(cycle->cfg, ("*TREF_" + ref).c_str());
    if (value == nullptr) {
        (void)cycle_emit_error(cycle, ("770," + ref).c_str());
        return 0;
    }
    g_pocket_state.pocket_tool_reference_offset = num_atof(value);
    sys_free(value);
    (void)cycle_emit_error(cycle, ("771," + ref).c_str());
    return 1;
}

int pocket_work_file_path(char* out, std::size_t size, const char* name) {
    if (out == nullptr || size == 0) return 0;
    const char* dir = S.tmp_dir.data();
    // With the directory "work" and the name "tmp.pcf" this gives "work/tmp.pcf"; with an empty
    // directory just "tmp.pcf", which is relative to the current directory.
    const int n = std::snprintf(out, size, "%s%s%s", dir, dir[0] != '\0' ? "/" : "",
                                name != nullptr ? name : "");
    // snprintf returns the length the whole path would need without its terminator, so a length
    // equal to size is already too long: 16 bytes hold at most 15 characters.
    return n >= 0 && static_cast<std::size_t>(n) < size ? 1 : 0;
}

namespace {

// The parameter-file writer: each line goes to the file, each parameter also to the list.
struct pcf_writer {
    // Borrowed: pocket_write_pcf opens the file and closes it after the last line.
    std::FILE* f;
    cycle_class* c;
    void text(const char* line) { std::fputs(line, f); }
    // param_set returns the list to use from now on, so its result must be stored back in the
    // cycle.
    void set(const char* name, const char* value) {
        c->params = param_set(c->params, name, value, param_from_pocket_writer);
    }
    // The format holds the entry's name and layout as they stand in the file, while name is the
    // key in the list. The two are separate literals and have to be kept in step by hand.
    void word(const char* format, const char* name, const char* value) {
        std::fprintf(f, format, value);
        set(name, value);
    }
    // The file gets the precision of the format, the list the text from num_text, so the two may
    // differ in their digits.
    void number(const char* format, const char* name, double value) {
        std::fprintf(f, format, value);
        set(name, num_text(value).text);
    }
    void integer(const char* format, const char* name, int value) {
        std::fprintf(f, format, value);
        set(name, std::to_string(value).c_str());
    }
    // The three numbers form one text that goes unchanged to both places: 1.5, 0 and -2 become
    // "1.500000,0.000000,-2.000000".
    void frame(const char* format, const char* name, const pocket_triple& v) {
        char t[128];
        std::snprintf(t, sizeof t, "%.6lf,%.6lf,%.6lf", v[0], v[1], v[2]);
        std::fprintf(f, format, t);
        set(name, t);
    }
};

constexpr const char* dash_line =
    "; ----------------------------------------------------------------------\n";

bool unsafe_path(const char* path) { return std::strpbrk(path, "\"\r\n") != nullptr; }

vec3 triple_vec(const pocket_triple& t) { return vec3{t[0], t[1], t[2]}; }

}  // namespace

// Entries whose condition fails are left out of both the file and the list, so whatever the list
// already held under that name stays. The early returns come before any change to the settings or
// the pocket state.
int pocket_write_pcf(const char* path) {
    // A quote or line end in the geometry name would end its entry and start another.
    if (path == nullptr || unsafe_path(S.kvx.data())) return 0;
    // An existing file of this name is emptied by the open.
    std::FILE* f = std::fopen(path, "wt");
    if (f == nullptr) return 0;
    // The parameters always go to pocket_cycle_class, whichever cycle was current before, and that
    // class stays current afterwards.
    g_pocket_state.pocket_current_cycle = &pocket_cycle_class;
    pcf_writer w{f, g_pocket_state.pocket_current_cycle};
    const std::time_t now = std::time(nullptr);
    w.text(dash_line);
    // The text from ctime ends in a line feed of its own, so the format has none.
    std::fprintf(f, "; PCF cvpocktl - %s", std::ctime(&now));
    w.text(dash_line);
    w.text("\n");
    // The quotes belong to the file's syntax only; the list receives the bare name.
    w.word("  geoSource         :=  \"%s\"\n", "geoSource", S.kvx.data());
    if (S.open_pocket != 0) {
        w.word("  strategy          :=  %s\n", "strategy", "openPocket");
        // The test uses the absolute value, so a negative overlap is written and only one close to
        // zero is left out.
        if (std::fabs(S.overlap) >= pocket_param_zero) w.number("  overlap           :=  %6lf\n", "overlap", S.overlap);
        if (S.open_inout != 0) w.word("  openInsideOut     :=  %s\n", "openInsideOut", "true");
    }
    w.number("  clearancePlane    :=  %.4lf\n", "clearancePlane", S.sichebene);
    w.number("  clearanceDistance :=  %.4lf\n", "clearanceDistance", S.sichdist);
    // Besides the *TOOL_TIP keyword, pocket_compute_cfg sets this field to 1 when it finds a tool
    // reference.
    if (S.tool_tip == 1) {
        w.text("  toolReference       :=  tip\n");
        w.set("toolReference", "tip");
    } else {
        w.text("  toolReference       :=  center\n");
        w.set("toolReference", "center");
    }
    // Types other than 1 and 3 are written as endMill. The corner radius further down follows for
    // type 3 alone.
    const char* tool = S.frtyp == 1 ? "ballMill" : S.frtyp == 3 ? "radiusMill" : "endMill";
    w.word("  toolType          :=  %s\n", "toolType", tool);
    // The settings hold a radius and the parameter is a diameter: 5 is written as 10.0000.
    w.number("  toolDiameter      :=  %.4lf\n", "toolDiameter", 2.0 * S.frradius);
    if (S.frtyp == 3) w.number("  cornerRadius      :=  %.4lf\n", "cornerRadius", S.frbogen);
    w.number("  spindleSpeed      :=  %.3lf\n", "spindleSpeed", S.drehzahl);
    w.number("  planeFeedrate     :=  %.3lf\n", "planeFeedrate", S.xvorschub);
    w.number("  zFeedrate         :=  %.3lf\n", "zFeedrate", S.zvorschub);
    if (std::fabs(S.rvorschub) >= pocket_param_zero) {
        w.number("  reducedFeedrate   :=  %.3lf\n", "reducedFeedrate", S.rvorschub);
    }
    w.number("  planeAllowance    :=  %.3lf\n", "planeAllowance", S.aufmass);
    if (std::fabs(S.macro_tabst) >= pocket_param_zero) {
        w.number("  rampAddClearance  :=  %.3lf\n", "rampAddClearance", S.macro_tabst);
    }
    if (std::fabs(S.surface_offset) >= pocket_param_zero) {
        w.number("  surfaceOffset     :=  %.4lf\n", "surfaceOffset", S.surface_offset);
    }
    w.number("  infeedDepth       :=  %.4lf\n", "infeedDepth", S.vertzustel);
    w.number("  epsilon           :=  %.7lf\n", "epsilon", S.epsilon);
    w.number("  infeedFactor      :=  %.7lf\n", "infeedFactor", S.horizustel);
    if (S.zustell_ok != 0) {
        // csys_to_a works on the copy p, so the start point in the settings keeps its own
        // coordinates. The frame must have been set beforehand, which pocket_compute_cfg does; of
        // the result only x and y are written.
        vec3 p = triple_vec(S.startpt);
        csys_to_a(&p);
        w.word("  startExplicit     :=  %s\n", "startExplicit", "true");
        w.number("  startX            :=  %.4lf\n", "startX", p.x);
        w.number("  startY            :=  %.4lf\n", "startY", p.y);
    }
    w.text("\n");
    w.text("  oriAutomatic       :=  full\n");
    w.set("oriAutomatic", "full");
    w.word("  orientation        :=  %s\n", "orientation",
           S.umlauf == 1 ? "counterClockwise" : "clockwise");
    if (S.spiral != 0) {
        w.word("  spiral             :=  %s\n", "spiral", "true");
        w.number("  spiralTolerance    :=  %.6lf\n", "spiralTolerance", S.spiral_tol);
    }
    w.text("\n");
    // Modes other than 2 and 3 write no plunge entries at all. Both branches take their angle from
    // macro_tswin, but helixAngleResolution comes from macro_hwin for the helix and from
    // macro_iwin for the ramp.
    if (S.macro_tmode == 2) {
        w.word("  plungeType         :=  %s\n", "plungeType", "helical");
        w.number("  helixRadius        :=  %.4lf\n", "helixRadius", S.macro_trad);
        w.number("  helixPlungeAngle   :=  %.4lf\n", "helixPlungeAngle", S.macro_tswin);
        w.number("  helixAngleResolution :=  %.4lf\n", "helixAngleResolution", S.macro_hwin);
    } else if (S.macro_tmode == 3) {
        w.word("  plungeType         :=  %s\n", "plungeType", "ramp");
        w.number("  rampAngle          :=  %.4lf\n", "rampAngle", S.macro_tswin);
        w.number("  helixAngleResolution :=  %.4lf\n", "helixAngleResolution", S.macro_iwin);
    }
    w.word("  spindleRotation     :=  %s\n", "spindleRotation",
           S.drehricht == 1 ? "clockwise" : S.drehricht == 2 ? "counterClockwise" : "none");
    // Written only to switch the retract off; for the value 1 there is no entry. The plunge
    // position below is handled the same way.
    if (S.plane_retract != 1) w.word("  retractEachPlane    :=  %s\n", "retractEachPlane", "false");
    if (S.plunge_last == 0) {
        w.word("  plungeAtLastPosition :=  %s\n", "plungeAtLastPosition", "false");
    }
    // Only 1 and 3 have a leaving move, and other values write neither type nor length. The
    // approach move uses the same two codes but also needs stock to be on.
    if (S.macro_end == 1 || S.macro_end == 3) {
        w.word("  leavingType         :=  %s\n", "leavingType",
               S.macro_end == 1 ? "perpendicular" : "quarterCircle");
        w.number("  leavingLength       :=  %.4lf\n", "leavingLength", S.macro_erad);
    }
    if (S.stock != 0 && (S.macro_start == 1 || S.macro_start == 3)) {
        w.word("  approachType         :=  %s\n", "approachType",
               S.macro_start == 1 ? "perpendicular" : "quarterCircle");
        w.number("  approachLength       :=  %.4lf\n", "approachLength", S.macro_srad);
    }
    // Unlike the optional values above, this one has no absolute value in its test, so negative
    // angles are left out as well.
    if (S.wall_angle > pocket_param_zero) w.number("  wallAngle          :=  %.4lf\n", "wallAngle", S.wall_angle);
    if (S.stock != 0) {
        w.word("  stock              :=  %s\n", "stock", S.stockonly != 0 ? "stockOnly" : "force");
    }
    w.text("\n");
    w.word("  NCOutp             :=  %s\n", "NCOutp", "true");
    if (S.inch != 0) w.word("  lengthOfUnit      :=  %s\n", "lengthOfUnit", "inch");
    S.gen_rif = 0;
    w.number("  infeedRadius       :=  %.4lf\n", "infeedRadius", S.infeed_radius);
    if (S.troch_count > 0) w.integer("  trochoidSteps      :=  %d\n", "trochoidSteps", S.troch_count);
    w.number("  filletRadius       :=  %.4lf\n", "filletRadius", S.fillet_radius);
    // This has to stand before the completePocket entry: with stock on, a complete_pocket of 1 is
    // cleared first and the entry reads "false". The change stays in the settings after the call,
    // and the forced flag tells other code about it.
    if (S.stock != 0) {
        S.complete_pocket = 0;
        g_pocket_state.pocket_stock_forced = 1;
    }
    w.word("  completePocket     := %s\n", "completePocket", S.complete_pocket != 0 ? "true" : "false");
    w.word("  edgeMovement      := %s\n", "edgeMovement", S.edge_movement != 0 ? "true" : "false");
    if (S.fillet_corners != 0) w.word("  filletCorners     := %s\n", "filletCorners", "true");
    if (S.consider_tooltype != 0) w.word("  considerToolType  := %s\n", "considerToolType", "true");
    w.text("\n");
    // These are the same four vectors that pocket_compute_cfg passes to the coordinate systems,
    // written here as they were read.
    w.frame("  frameCs_o       := %s\n", "frameCs_o", S.ncko_o);
    w.frame("  frameCs_x       := %s\n", "frameCs_x", S.ncko_x);
    w.frame("  frameCs_y       := %s\n", "frameCs_y", S.ncko_y);
    w.frame("  frameCs_z       := %s\n", "frameCs_z", S.ncko_z);
    w.text("\n");
    w.text(dash_line);
    std::fclose(f);
    return 1;
}

}  // namespace tarnwick
