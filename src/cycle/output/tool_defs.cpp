// Tool definitions of a cycle. Both builders first collect the value of every known key (the
// last occurrence wins), then send one fixed sequence of records whose few differences between
// the two inputs are marked where they occur. The tool exchange file is read with the KVX
// dispatcher; its "Contour" objects select the section their braces fill.
#include "cycle/output/tool_defs.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cycle/base/capacity.h"
#include "cycle/base/cycle.h"
#include "cycle/base/emit.h"
#include "cycle/base/fileutil.h"
#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "cycle/output/nc_output.h"
#include "models/kvx_parser.h"
#include "models/kvx_symbols.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// The keys both builders read, in the order of the tables below.
enum role : int {
    // The enumerators serve as indexes into tool_keys::v. Their numbers appear in no output, so a
    // new role may go anywhere before role_count; it also needs a row in key_table, since a role
    // without a row stays null.
    r_name, r_comment, r_comment2, r_type, r_contour, r_diameter, r_corner, r_length,
    r_taper_angle, r_taper_height, r_cone_angle, r_plane_feed, r_z_feed, r_spindle,
    r_initial_spindle, r_rotation, r_total_length, r_cutting_length, r_tip_diameter,
    r_disc_height, r_barrel_height, r_center_height, r_barrel_radius, r_lens_radius,
    r_chamfer_angle, r_nominal_diameter, r_radius_allowance, r_length_allowance, r_coolant,
    r_coolant2, r_orientation, r_reference, r_ref_offset_z, r_ref_offset_x, r_shaft_diameter,
    r_shaft_chamfer, r_holder_type, r_holder_comment, r_holder_comment2, r_holder_l1,
    r_holder_d1, r_holder_l2, r_holder_d2, r_head_l1, r_head_d1, r_head_l2, r_head_d2,
    r_nc_stop,
    // keyword input only
    r_tool_tip, r_cutting_side, r_wzko_o, r_wzko_x, r_wzko_y, r_wzko_z, r_shaft_d1, r_shaft_d2,
    r_shaft_d3, r_shaft_d4, r_shaft_l1, r_shaft_l2, r_shaft_l3, r_shaft_l4, r_extrusion_thickness,
    r_insert_type, r_insert_thickness, r_insert_approach_angle, r_insert_axis_distance,
    r_insert_shaft_distance, r_side_of_insert, r_insert_angle, r_insert_length, r_insert_height,
    r_mounting_direction, r_height_cutting, r_width_cutting, r_min_groove, r_max_groove,
    r_insert_y_offset, r_insert_reference_angle, r_treg_left, r_treg_right, r_treg_tip,
    r_tip_length,
    // Must stay last: its value is the number of roles and sizes the array in tool_keys.
    role_count
};

// One role with its spelling in each input. The collectors store by r and not by row position, so
// the order of the rows carries no meaning.
struct key_row {
    role r;
    const char* pcf;  // null: not read from parameter files
    const char* cfg;  // null: not read from keyword files
};

// Names are compared with strcmp, so their case matters. The two names of a row need not mean the
// same quantity: toolDiameter is a diameter while *FRRADIUS is a radius, which is why
// milling_values and center_reference_length double the keyword value before they use it.
constexpr key_row key_table[] = {
    {r_name, "toolName", "*WKZNUMMER"},
    {r_comment, "toolComment", "*WKZKOMMENTAR"},
    {r_comment2, "toolComment2", "*WKZKOMMENTAR2"},
    {r_type, "toolType", "*FRTYP"},
    {r_contour, "toolContour", "*TOOL_CONTOUR"},
    {r_diameter, "toolDiameter", "*FRRADIUS"},
    {r_corner, "cornerRadius", "*FRBOGEN"},
    {r_length, "toolLength", "*FRLAENGE"},
    {r_taper_angle, "taperAngle", "*TAPER_ANGLE"},
    {r_taper_height, "taperHeight", nullptr},  // keyword input: see collect_cfg
    {r_cone_angle, "coneAngle", "*TIP_ANGLE"},
    {r_plane_feed, "planeFeedrate", "*XVORSCHUB"},
    {r_z_feed, "zFeedrate", "*ZVORSCHUB"},
    {r_spindle, "spindleSpeed", "*DREHZAHL"},
    {r_initial_spindle, "initialSpindleSpeed", "*INITIAL_SPINDLE_SPEED"},
    {r_rotation, "spindleRotation", "*DREHRICHT"},
    {r_total_length, "totalToolLength", "*TOTAL_TOOL_LENGTH"},
    {r_cutting_length, "cuttingLength", "*CUTTING_LENGTH"},
    {r_tip_diameter, "tipDiameter", "*TIP_DIAMETER"},
    {r_disc_height, "discHeight", "*DISC_HEIGHT"},
    {r_barrel_height, "barrelHeight", "*BARREL_HEIGHT"},
    {r_center_height, "centerHeight", "*CENTER_HEIGHT"},
    {r_barrel_radius, "barrelRadius", "*BARREL_RADIUS"},
    {r_lens_radius, "lensRadius", "*LENS_RADIUS"},
    {r_chamfer_angle, "chamferAngle", "*CHAMFER_ANGLE"},
    {r_nominal_diameter, "nominalDiameter", "*NOMINAL_DIAMETER"},
    {r_radius_allowance, "toolRadiusAllowance", "*TOOL_RADIUS_ALLOWANCE"},
    {r_length_allowance, "toolLengthAllowance", "*TOOL_LENGTH_ALLOWANCE"},
    {r_coolant, "coolant", "*KUEHLMITTEL"},
    {r_coolant2, "coolant2", "*KUEHLMITTEL2"},
    {r_orientation, "toolOrientation", "*TOOL_ORIENTATION"},
    {r_reference, "toolReference", "*TOOL_REFERENCE"},
    {r_ref_offset_z, "referenceOffsetZ", "*REFERENCE_OFFSET_Z"},
    {r_ref_offset_x, "referenceOffsetX", "*REFERENCE_OFFSET_X"},
    {r_shaft_diameter, "toolShaftDiameter", "*SHAFT_DIAMETER"},
    {r_shaft_chamfer, "toolShaftChamferLength", "*CHAMFER_LENGTH"},
    {r_holder_type, "toolHolderType", "*HOLDERTYP"},
    {r_holder_comment, "toolHolderComment", "*HOLDERKOMMENTAR"},
    {r_holder_comment2, "toolHolderComment2", "*HOLDERKOMMENTAR2"},
    {r_holder_l1, "toolHolderLength1", "*LENGTH1"},
    {r_holder_d1, "toolHolderDiameter1", "*DIAMETER1"},
    {r_holder_l2, "toolHolderLength2", "*LENGTH2"},
    {r_holder_d2, "toolHolderDiameter2", "*DIAMETER2"},
    {r_head_l1, "toolHeadLength1", "*HEAD_LENGTH1"},
    {r_head_d1, "toolHeadDiameter1", "*HEAD_DIAMETER1"},
    {r_head_l2, "toolHeadLength2", "*HEAD_LENGTH2"},
    {r_head_d2, "toolHeadDiameter2", "*HEAD_DIAMETER2"},
    {r_nc_stop, "NCstop", "*NC_STOP"},
    {r_tool_tip, nullptr, "*TOOL_TIP"},
    {r_cutting_side, nullptr, "*CUTTING_SIDE"},
    {r_wzko_o, nullptr, "*WZKO_O"},
    {r_wzko_x, nullptr, "*WZKO_X"},
    {r_wzko_y, nullptr, "*WZKO_Y"},
    {r_wzko_z, nullptr, "*WZKO_Z"},
    {r_shaft_d1, nullptr, "*SHAFT_DIAMETER1"},
    {r_shaft_d2, nullptr, "*SHAFT_DIAMETER2"},
    {r_shaft_d3, nullptr, "*SHAFT_DIAMETER3"},
    {r_shaft_d4, nullptr, "*SHAFT_DIAMETER4"},
    {r_shaft_l1, nullptr, "*SHAFT_LENGTH1"},
    {r_shaft_l2, nullptr, "*SHAFT_LENGTH2"},
    {r_shaft_l3, nullptr, "*SHAFT_LENGTH3"},
    {r_shaft_l4, nullptr, "*SHAFT_LENGTH4"},
    {r_extrusion_thickness, nullptr, "*EXTRUSION_THICKNESS"},
    {r_insert_type, nullptr, "*INSERT_TYPE"},
    {r_insert_thickness, nullptr, "*INSERT_THICKNESS"},
    {r_insert_approach_angle, nullptr, "*INSERT_APPROACH_ANGLE"},
    {r_insert_axis_distance, nullptr, "*INSERT_AXIS_DISTANCE"},
    {r_insert_shaft_distance, nullptr, "*INSERT_SHAFT_DISTANCE"},
    {r_side_of_insert, nullptr, "*SIDE_OF_INSERT"},
    {r_insert_angle, nullptr, "*INSERT_ANGLE"},
    {r_insert_length, nullptr, "*INSERT_LENGTH"},
    {r_insert_height, nullptr, "*INSERT_HEIGHT"},
    {r_mounting_direction, nullptr, "*MOUNTING_DIRECTION"},
    {r_height_cutting, nullptr, "*HEIGHT_OF_CUTTING_AREA"},
    {r_width_cutting, nullptr, "*WIDTH_OF_CUTTING_AREA"},
    {r_min_groove, nullptr, "*MINIMUM_GROOVE_DIAMETER"},
    {r_max_groove, nullptr, "*MAXIMUM_GROOVE_DIAMETER"},
    {r_insert_y_offset, nullptr, "*INSERT_Y_OFFSET"},
    {r_insert_reference_angle, nullptr, "*INSERT_REFERENCE_ANGLE"},
    {r_treg_left, nullptr, "*TREG_LEFT"},
    {r_treg_right, nullptr, "*TREG_RIGHT"},
    {r_treg_tip, nullptr, "*TREG_TIP"},
    {r_tip_length, nullptr, "*TIP_LENGTH"},
};

// Values by role; null when the key was not given. They point into the cycle's list, which
// outlives the builder.
struct tool_keys {
    // Starts as all null, so a key that was not given differs from a key given with empty text.
    std::array<const char*, role_count> v{};
    // True for values from the keyword list. It decides how the same role is read later, for
    // example whether a size is doubled or a digit is turned into a word.
    bool keyword = false;
    // Also true for a key with empty text; code that needs a character tests for it separately.
    bool has(role r) const { return v[r] != nullptr; }
    const char* operator[](role r) const { return v[r]; }
};

// Keys that the earlier release does not read: in both inputs, and in the keyword input alone.
constexpr role earlier_unread[] = {r_initial_spindle, r_lens_radius, r_chamfer_angle, r_nominal_diameter,
                                   r_radius_allowance, r_length_allowance, r_orientation, r_ref_offset_z,
                                   r_ref_offset_x};
// Cleared in addition to the list above, and only for keyword input. The parameter input keeps its
// toolReference.
constexpr role earlier_unread_cfg[] = {
    r_reference, r_cutting_side, r_shaft_d1, r_shaft_d2, r_shaft_d3, r_shaft_d4, r_shaft_l1, r_shaft_l2,
    r_shaft_l3, r_shaft_l4, r_extrusion_thickness, r_insert_type, r_insert_thickness, r_insert_approach_angle,
    r_insert_axis_distance, r_insert_shaft_distance, r_side_of_insert, r_insert_angle, r_insert_length,
    r_insert_height, r_mounting_direction, r_height_cutting, r_width_cutting, r_min_groove, r_max_groove,
    r_insert_y_offset, r_insert_reference_angle, r_treg_left, r_treg_right, r_treg_tip};

// Clears values after collecting, so the code that sends them can treat an unread key like one
// that was never given. Both collectors call it last, after their derived values are set. The
// taper height is in neither list, so a value taken from *TIP_LENGTH survives.
void forget_earlier_unread(tool_keys* k) {
    if (!earlier_release()) return;
    for (const role r : earlier_unread) k->v[r] = nullptr;
    // The second list is limited to keyword input because r_reference has a parameter name too,
    // and that value has to stay.
    if (k->keyword)
        for (const role r : earlier_unread_cfg) k->v[r] = nullptr;
}

// A text shorter than the prefix fails at its terminator, which differs from the prefix character
// there, so nothing past the end of the text is read. An empty prefix matches any text.
bool starts_with_nocase(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        // The casts are needed because tolower is undefined for negative values, which a plain
        // char above 127 can have.
        if (std::tolower(static_cast<unsigned char>(*text)) !=
            std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    }
    return true;
}

// With equal lengths, a matching prefix covers the whole text.
bool equal_nocase(const char* a, const char* b) {
    return std::strlen(a) == std::strlen(b) && starts_with_nocase(a, b);
}

// Accepts null for a, so absent keys can be passed directly and compare as different; b must be a
// real text.
bool equal(const char* a, const char* b) { return a != nullptr && std::strcmp(a, b) == 0; }

// Walks the list once for each table row and stores the node's own value pointer without a copy,
// so the parameter list must not be freed or changed while the result is in use.
tool_keys collect_pcf(const param_list* list) {
    tool_keys k;
    // Parameter lists hold one node per name, so the first match is the last one read.
    for (const key_row& row : key_table) {
        if (row.pcf == nullptr) continue;
        for (const param_list* p = list; p != nullptr; p = p->next) {
            if (p->name != nullptr && std::strcmp(p->name, row.pcf) == 0) {
                k.v[row.r] = p->value;
                break;
            }
        }
    }
    forget_earlier_unread(&k);
    return k;
}

// Walks the list once and overwrites on each match, which makes the last occurrence win. The taper
// height is the exception: it has no keyword name in the table and is settled after the loop.
tool_keys collect_cfg(const param_list* list) {
    tool_keys k;
    k.keyword = true;
    // Holds the first *TAPER_HEIGHT that has a value; later ones are ignored.
    const char* first_taper_height = nullptr;
    for (const param_list* p = list; p != nullptr; p = p->next) {
        if (p->name == nullptr) continue;
        if (first_taper_height == nullptr && std::strcmp(p->name, "*TAPER_HEIGHT") == 0)
            first_taper_height = p->value;
        for (const key_row& row : key_table) {
            if (row.cfg != nullptr && std::strcmp(p->name, row.cfg) == 0) k.v[row.r] = p->value;
        }
    }
    // *TIP_LENGTH decides over *TAPER_HEIGHT. With *TAPER_HEIGHT 10 and then 12 the result is 10;
    // a *TIP_LENGTH of 8 anywhere in the list makes it 8.
    k.v[r_taper_height] = k.has(r_tip_length) ? k[r_tip_length] : first_taper_height;
    // Holder and head sizes of "0" stand for no size.
    for (role r : {r_holder_l1, r_holder_d1, r_holder_l2, r_holder_d2}) {
        // Compares the exact text, so "0.0" remains a size. Clearing matters because
        // write_tool_description opens a holder block as soon as one of these four values is
        // present.
        if (equal(k[r], "0")) k.v[r] = nullptr;
    }
    forget_earlier_unread(&k);
    return k;
}

// The code selects the turning branches (101 to 104) and the earlier release's corner radius rule.
// The name is written into the type part of the description and is also compared letter by letter
// in milling_values, so its spelling must be the same in both places.
struct type_code {
    int code;
    const char* name;
};

// The earlier release's type codes: no turning tools and fewer special cutters.
type_code frtyp_code_earlier(const char* value) {
    // The value must not be null; frtyp_code tests that before it calls here. Empty text takes the
    // default and becomes an end mill.
    switch (value[0]) {
        case '1':
            // The second character can be read because the first is not the terminator. "12" gives
            // lollipop, while "1", "11" and "101" give ballMill, so a text that means a turning
            // tool in the other table is a ball mill here.
            switch (value[1]) {
                case '2': return {12, "lollipop"};
                case '3': return {13, "woodruff"};
                case '4': return {14, "barrelcutter"};
                default: return {1, "ballMill"};
            }
        case '3': return {3, "radiusMill"};
        case '5': return {5, "drilTool"};
        case '6': return {1, "ballMill"};
        default: return {2, "endMill"};
    }
}

// The type code and name of a *FRTYP value, from its leading characters.
type_code frtyp_code(const char* value) {
    // An absent key gives code 0 and an empty name, unlike empty text, which falls through to
    // endMill.
    if (value == nullptr) return {0, ""};
    if (earlier_release()) return frtyp_code_earlier(value);
    const char c0 = value[0];
    // The second character is read only when the first is not the terminator, so empty text is not
    // read past its end.
    const char c1 = c0 != '\0' ? value[1] : '\0';
    switch (c0) {
        case '1':
            switch (c1) {
                case '0':
                    // The third character exists at least as the terminator, because the second is
                    // '0'. "102" gives code 102, whereas "10" and "105" have no turning tool and
                    // become endMill.
                    switch (value[2]) {
                        case '1': return {101, "insertTtool"};
                        case '2': return {102, "threadTtool"};
                        case '3': return {103, "recessingTtool"};
                        case '4': return {104, "axialRecessingTtool"};
                        default: return {2, "endMill"};
                    }
                case '1': return {1, "ballMill"};
                case '2': return {12, "lollipop"};
                case '3': return {13, "woodruff"};
                case '4': return {14, "barrelcutter"};
                case '5': return {15, "lenscutter"};
                case '6': return {16, "chamferedcutter"};
                case '7': return {17, "Tslotcutter"};
                // A leading '1' without a known second character is a ball mill: "1" and "18" both
                // end here, the same result as "11".
                default: return {1, "ballMill"};
            }
        case '3': return {3, "radiusMill"};
        case '5': return {5, "drilTool"};
        case '6': return {1, "ballMill"};
        default: return {2, "endMill"};
    }
}

// Formats numbers the code has calculated. Values sent on as they were given keep their original
// text and do not pass through here.
std::string fixed6(double v) {
    char text[num_fixed_size];
    num_fixed(text, sizeof text, v, 6);
    return text;
}

// The comment cut to 230 characters and escaped.
std::string escaped_comment(const char* text) {
    // strnlen stops at the limit, so a long comment is not scanned to its end.
    std::string cut(text, strnlen(text, tool_comment_max));
    // Reserves four output characters for each input character plus the terminator; a comment of
    // 230 characters gets a buffer of 921.
    std::string out(cut.size() * 4 + 1, '\0');
    text_escape(out.data(), out.size(), cut.c_str());
    // The buffer was filled with zeros to its full size, so the string is shortened to the text
    // that was written. Without this, the padding would become part of the lines built from it.
    out.resize(std::strlen(out.c_str()));
    return out;
}

// " cmnt[...]" with the escaped comment cut to 246 characters, or empty.
std::string comment_part(const char* comment) {
    // An absent comment leaves out the whole part, while an empty one still gives " cmnt[]".
    if (comment == nullptr) return {};
    std::string e = escaped_comment(comment);
    // This limit counts escaped characters, so a comment with many escapes keeps fewer of its own
    // characters.
    if (e.size() > tool_comment_escaped_max) e.resize(tool_comment_escaped_max);
    return " cmnt[" + e + "]";
}

// Skips a value that is null, which lets callers list each possible value without testing it.
// Empty text is still sent.
void value_if(cycle_class* c, const char* name, const char* value) {
    if (value != nullptr) (void)tool_value(c, name, value);
}

// Frame column as "%.8lf,%.8lf,%.8lf".
void frame_column(cycle_class* c, char axis, int column) {
    // The frame is stored row by row with four numbers per row, so a column is found at the
    // offsets column, 4 + column and 8 + column. Column 3, named toolCs_o, takes the elements 3, 7
    // and 11.
    const frame16& f = c->tool_frame;
    char name[16], value[3 * num_fixed_size + 3];
    std::snprintf(name, sizeof name, "toolCs_%c", axis);
    char x[num_fixed_size], y[num_fixed_size], z[num_fixed_size];
    num_fixed(x, sizeof x, f[static_cast<std::size_t>(column)], 8);
    num_fixed(y, sizeof y, f[static_cast<std::size_t>(4 + column)], 8);
    num_fixed(z, sizeof z, f[static_cast<std::size_t>(8 + column)], 8);
    std::snprintf(value, sizeof value, "%s,%s,%s", x, y, z);
    (void)emit_text_pair(c, 0, 100, name, value);
}

// The keyword input's frame keys replace columns of the tool frame when all three numbers
// are found.
void apply_wzko(cycle_class* c, const tool_keys& k) {
    // Uses the same assignment of names to columns as the axes in send_definition: x, y and z are
    // 0, 1 and 2, and o is 3.
    constexpr std::pair<role, int> columns[] = {
        {r_wzko_o, 3}, {r_wzko_x, 0}, {r_wzko_y, 1}, {r_wzko_z, 2}};
    for (auto [r, column] : columns) {
        if (!k.has(r)) continue;
        double xyz[3];
        // The numbers go to a local array first, so a key with fewer than three numbers leaves its
        // column of the frame as it was, and the remaining keys are still handled.
        if (parse_three_numbers(k[r], &xyz[0], &xyz[1], &xyz[2]) != 3) continue;
        for (int row = 0; row < 3; ++row)
            c->tool_frame[static_cast<std::size_t>(row * 4 + column)] = xyz[row];
    }
}

// Matches the exact text; a value such as "1.0" gives null, and value_if then sends no side.
const char* side_of_insert(const char* v) {
    if (equal(v, "-1")) return "right";
    if (equal(v, "0")) return "tip";
    if (equal(v, "1")) return "left";
    return nullptr;
}

// Sends values shared by the four turning codes, then the group that belongs to the code, then
// shaft, offset and register values. The calls follow the sequence of the description, so moving
// one moves its entry there.
void turning_values(cycle_class* c, const tool_keys& k, int code) {
    value_if(c, "extrusionThickness", k[r_extrusion_thickness]);
    value_if(c, "insertThickness", k[r_insert_thickness]);
    value_if(c, "insertAxisDistance", k[r_insert_axis_distance]);
    value_if(c, "insertShaftDistance", k[r_insert_shaft_distance]);
    // Worked out once for the branches below; null when the key is absent or its value is unknown.
    const char* side = k.has(r_side_of_insert) ? side_of_insert(k[r_side_of_insert]) : nullptr;
    if (code == 101 && k.has(r_insert_type)) {
        // atoi gives 0 for text that does not start with a number, and then this branch sends
        // nothing.
        const int type = std::atoi(k[r_insert_type]);
        if (type == 1) value_if(c, "insertType", "rhombic");
        if (type == 2) value_if(c, "insertType", "triangular");
        if (type == 3) value_if(c, "insertType", "round");
        // Side and corner radius go out for each positive type, even one without a name above.
        // Type 2, for example, sends insertType triangular, the side, the corner radius, the
        // approach angle and the length, but neither angle nor height.
        if (type > 0) {
            value_if(c, "sideOfInsert", side);
            value_if(c, "cornerRadius", k[r_corner]);
        }
        if (type == 1 || type == 2) value_if(c, "insertApproachAngle", k[r_insert_approach_angle]);
        if (type == 1) value_if(c, "insertAngle", k[r_insert_angle]);
        if (type == 1 || type == 2) value_if(c, "insertLength", k[r_insert_length]);
        if (type == 1) value_if(c, "insertHeight", k[r_insert_height]);
    } else if (code == 102) {
        value_if(c, "heightOfCuttingArea", k[r_height_cutting]);
        if (const char* m = k[r_mounting_direction]) {
            // "-1" is tested by its first two characters and "0" by its first alone; any other
            // text, empty text included, means left.
            const char* dir = std::strncmp(m, "-1", 2) == 0 ? "right" : (m[0] == '0' ? "tip" : "left");
            value_if(c, "mountingDirection", dir);
        }
        value_if(c, "sideOfInsert", side);
    } else if (code == 103 || code == 104) {
        value_if(c, "cornerRadius", k[r_corner]);
        value_if(c, "widthOfCuttingArea", k[r_width_cutting]);
        value_if(c, "heightOfCuttingArea", k[r_height_cutting]);
        if (const char* m = k[r_mounting_direction]) {
            // The recessing types know one more direction than the thread tool: a leading '2'
            // means up, which the branch for code 102 would report as left.
            const char* dir = std::strncmp(m, "-1", 2) == 0
                                  ? "right"
                                  : (m[0] == '0' ? "tip" : (m[0] == '2' ? "up" : "left"));
            value_if(c, "mountingDirection", dir);
        }
        value_if(c, "sideOfInsert", side);
        if (code == 104) {
            value_if(c, "minimumGrooveDiameter", k[r_min_groove]);
            value_if(c, "maximumGrooveDiameter", k[r_max_groove]);
        }
    }
    // The two arrays run in parallel: entry i holds the diameter and the length of shaft part i +
    // 1.
    constexpr role shaft_d[] = {r_shaft_d1, r_shaft_d2, r_shaft_d3, r_shaft_d4};
    constexpr role shaft_l[] = {r_shaft_l1, r_shaft_l2, r_shaft_l3, r_shaft_l4};
    // Absent sizes are skipped without renumbering, so a tool that gives just the third diameter
    // sends toolShaftDiameter3.
    for (int i = 0; i < 4; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "toolShaftDiameter%d", i + 1);
        value_if(c, name, k[shaft_d[i]]);
        std::snprintf(name, sizeof name, "toolShaftLength%d", i + 1);
        value_if(c, name, k[shaft_l[i]]);
    }
    value_if(c, "insertYOffset", k[r_insert_y_offset]);
    value_if(c, "insertReferenceAngle", k[r_insert_reference_angle]);
    value_if(c, "registerLeft", k[r_treg_left]);
    value_if(c, "registerRight", k[r_treg_right]);
    value_if(c, "registerTip", k[r_treg_tip]);
}

// Reference values by name after their prefix, in list order; the reference length text is
// set by the value whose name equals the reference exactly.
void reference_values(cycle_class* c, const tool_keys& k, const char* reference,
                      std::string* length_text) {
    // Reads the list itself instead of the collected keys, because the part of the name after the
    // prefix is free and cannot stand in key_table.
    const param_list* list = k.keyword ? c->cfg : c->params;
    const char* prefix = k.keyword ? "*TREF_" : "TRef.";
    const std::size_t plen = std::strlen(prefix);
    for (const param_list* p = list; p != nullptr; p = p->next) {
        // The prefix is matched without regard to case, while the comparison with the reference
        // below needs the exact case.
        if (p->name == nullptr || !starts_with_nocase(p->name, prefix)) continue;
        const char* rest = p->name + plen;
        // Keyword names get the prefix "Tref." in place of their own, so "*TREF_P1" is sent as
        // "Tref.P1". Parameter names are sent unchanged.
        if (k.keyword) {
            const std::string name = std::string("Tref.") + rest;
            (void)tool_value(c, name.c_str(), p->value);
        } else {
            (void)tool_value(c, p->name, p->value);
        }
        // Each match overwrites the text, so the last of several equal names decides. Without a
        // match the caller's starting text remains.
        if (reference != nullptr && std::strcmp(rest, reference) == 0) *length_text = p->value;
    }
}

// Sends the values of a tool that is not a turning tool: first diameter and corner radius, then
// the values of its type, then those common to the types. With a reference that matches a
// reference value, it also changes length_text, which send_milling_reference uses later, so the
// description has to be written before the reference is sent.
void milling_values(cycle_class* c, const tool_keys& k, const char* type, int code,
                    const char* reference, std::string* length_text) {
    double diameter = 0;
    const bool has_diameter = k.has(r_diameter);
    if (has_diameter) {
        // The keyword value is a radius: *FRRADIUS 5 gives a diameter of 10, while toolDiameter 10
        // is taken as it is.
        diameter = num_atof(k[r_diameter]) * (k.keyword ? 2.0 : 1.0);
        (void)tool_value(c, "toolDiameter", fixed6(diameter).c_str());
    }
    // The comparison depends on case. In parameter input the type is the text from the file, so
    // "BallMill" matches none of the names below and gets just the common values.
    const auto is = [&](const char* name) { return std::strcmp(type, name) == 0; };
    // The earlier release: the keyword input takes half the diameter for every *FRTYP beginning
    // with "1" but woodruff and barrel cutters, the parameter input the corner radius as given;
    // only lollipop, woodruff and barrel cutters have values of their own.
    const bool earlier = earlier_release();
    if (earlier && k.keyword) {
        const char* frtyp = k[r_type];
        if (frtyp != nullptr && frtyp[0] == '1' && code != 13 && code != 14) {
            if (has_diameter) (void)tool_value(c, "cornerRadius", fixed6(diameter / 2).c_str());
        } else {
            value_if(c, "cornerRadius", k[r_corner]);
        }
    } else if (earlier) {
        value_if(c, "cornerRadius", k[r_corner]);
    } else if (is("ballMill") || is("lollipop")) {
        // The corner radius of these types follows from the diameter and a given cornerRadius is
        // not used. With a diameter of 10 the value is 5; without a diameter nothing is sent.
        if (has_diameter) (void)tool_value(c, "cornerRadius", fixed6(diameter / 2).c_str());
    } else if (is("radiusMill") || is("woodruff") || is("barrelcutter") || is("lenscutter")) {
        // Types not named here or above, such as endMill and drilTool, send no corner radius even
        // when one was given.
        value_if(c, "cornerRadius", k[r_corner]);
    }
    if (is("lollipop")) value_if(c, "tipDiameter", k[r_tip_diameter]);
    if (is("woodruff") || (!earlier && is("Tslotcutter"))) {
        value_if(c, "tipDiameter", k[r_tip_diameter]);
        value_if(c, "discHeight", k[r_disc_height]);
    }
    if (is("barrelcutter")) {
        value_if(c, "tipDiameter", k[r_tip_diameter]);
        value_if(c, "barrelHeight", k[r_barrel_height]);
        value_if(c, "centerHeight", k[r_center_height]);
        value_if(c, "barrelRadius", k[r_barrel_radius]);
    }
    if (!earlier && is("lenscutter")) value_if(c, "lensRadius", k[r_lens_radius]);
    if (!earlier && is("chamferedcutter")) {
        value_if(c, "tipDiameter", k[r_tip_diameter]);
        value_if(c, "chamferAngle", k[r_chamfer_angle]);
        value_if(c, "nominalDiameter", k[r_nominal_diameter]);
    }
    // From here on the values do not depend on the type. Those the earlier release does not read
    // were cleared by the collector, so they need no test of the release here.
    value_if(c, "toolRadiusAllowance", k[r_radius_allowance]);
    value_if(c, "toolLengthAllowance", k[r_length_allowance]);
    value_if(c, "taperAngle", k[r_taper_angle]);
    value_if(c, "taperHeight", k[r_taper_height]);
    value_if(c, "coneAngle", k[r_cone_angle]);
    value_if(c, "toolLength", k[r_length]);
    value_if(c, "toolTotalLength", k[r_total_length]);
    value_if(c, "cuttingLength", k[r_cutting_length]);
    // Falls back to the total length when there is no tool length; with neither, nothing is sent.
    value_if(c, "toolRTCPlength", k.has(r_length) ? k[r_length] : k[r_total_length]);
    value_if(c, "planeFeedrate", k[r_plane_feed]);
    value_if(c, "zFeedrate", k[r_z_feed]);
    // The initial speed takes precedence over the ordinary one when both are given.
    value_if(c, "spindleSpeed", k.has(r_initial_spindle) ? k[r_initial_spindle] : k[r_spindle]);
    if (const char* rot = k[r_rotation]) {
        // Keyword input gives a digit, which becomes a word here; any start other than '0' or '1'
        // means counterClockwise. Parameter input is sent as written.
        if (k.keyword)
            rot = rot[0] == '0' ? "none" : (rot[0] == '1' ? "clockwise" : "counterClockwise");
        (void)tool_value(c, "spindleRotation", rot);
    }
    if (!earlier) reference_values(c, k, reference, length_text);  // no reference values there
    if (k.keyword) {
        const char* tip = k[r_tool_tip];
        const char* ref = k[r_reference];
        // An explicit reference wins over *TOOL_TIP. In the earlier release the collector has
        // cleared *TOOL_REFERENCE, so *TOOL_TIP alone decides there. With neither key ref stays
        // null and no reference is sent in the description.
        if (ref == nullptr && tip != nullptr) {
            if (earlier)
                ref = equal(tip, "1") ? "tip" : "center";
            else
                ref = equal(tip, "1") ? "tip" : equal(tip, "3") ? "left" : equal(tip, "4") ? "right" : "center";
        }
        value_if(c, "toolReference", ref);
    } else {
        value_if(c, "toolReference", k[r_reference]);
    }
    (void)code;
    value_if(c, "toolShaftDiameter", k[r_shaft_diameter]);
    value_if(c, "toolShaftChamferLength", k[r_shaft_chamfer]);
}

// The reference length of a centre reference by type: half the diameter, the corner radius,
// the centre height or the lens radius; "0" when the type has none or the value is missing.
void center_reference_length(const tool_keys& k, const char* type, std::string* text) {
    // Writes to the text only when the type has a matching value, so the caller must set it to "0"
    // beforehand.
    const auto is = [&](const char* name) { return std::strcmp(type, name) == 0; };
    if (is("ballMill") || is("lollipop")) {
        // For keyword input the factor 2 and the halving cancel out: *FRRADIUS 5 gives 10 / 2 = 5,
        // the same as toolDiameter 10 in a parameter file.
        if (k.has(r_diameter))
            *text = fixed6(num_atof(k[r_diameter]) * (k.keyword ? 2.0 : 1.0) / 2);
    } else if (is("radiusMill") || is("woodruff")) {
        // Here and in the next two cases the given text is passed on without conversion to a
        // number.
        if (k.has(r_corner)) *text = k[r_corner];
    } else if (is("barrelcutter")) {
        if (k.has(r_center_height)) *text = k[r_center_height];
    } else if (is("lenscutter")) {
        if (k.has(r_lens_radius)) *text = k[r_lens_radius];
    }
}

void send_coolant(cycle_class* c, const tool_keys& k) {
    // The default stays in force for an absent key and, in keyword input, for each value other
    // than "1", "3" and "4".
    const char* coolant = "0,0";
    if (k.keyword) {
        const char* v = k[r_coolant];
        if (equal(v, "1")) coolant = "1,0";
        if (equal(v, "3")) coolant = "0,1";
        if (equal(v, "4")) coolant = "1,1";
    } else if (k.has(r_coolant) && k[r_coolant][0] != '\0') {
        coolant = k[r_coolant];
    }
    (void)cycle_arg(c, "M8", coolant);
    (void)cycle_arg(c, "M8add", k.has(r_coolant2) ? k[r_coolant2] : "0");
    (void)cycle_arg(c, "tr", "M8");
}

// The holder's block of the tool description.
void write_holder_block(cycle_class* c, const tool_keys& k, const tool_defs* defs) {
    // Stays empty without a holder type, so the opening line then has neither an empty type nor a
    // placeholder.
    std::string type_part;
    if (k.has(r_holder_type)) type_part = " type[" + escaped_comment(k[r_holder_type]) + "]";
    const std::string line = "oToolHolder(" + type_part + comment_part(k[r_holder_comment]) + " ) {";
    (void)tool_text_line(c, line.c_str());
    if (k.has(r_holder_comment2))
        (void)tool_value(c, "comment", escaped_comment(k[r_holder_comment2]).c_str());
    value_if(c, "length1", k[r_holder_l1]);
    value_if(c, "diameter1", k[r_holder_d1]);
    value_if(c, "length2", k[r_holder_l2]);
    value_if(c, "diameter2", k[r_holder_d2]);
    // Writes nothing for fewer than two elements, so a holder described by sizes alone gets a
    // block without a contour.
    tool_contour_write(c, "  ", &defs->holder);
    (void)tool_text_line(c, k.keyword ? "  }" : " }");
}

// The head's block of the tool description.
void write_head_block(cycle_class* c, const tool_keys& k, const tool_defs* defs) {
    (void)tool_text_line(c, "oToolHead( ) {");
    // The head has no type or comment of its own; its block holds the four sizes and the contour.
    value_if(c, "length1", k[r_head_l1]);
    value_if(c, "diameter1", k[r_head_d1]);
    value_if(c, "length2", k[r_head_l2]);
    value_if(c, "diameter2", k[r_head_d2]);
    tool_contour_write(c, "  ", &defs->head);
    (void)tool_text_line(c, "  }");
}

// The tool's type word and, from a keyword block, its type code.
const char* definition_type(const tool_keys& k, int* code) {
    *code = 0;
    // The code is set for keyword input alone. In parameter input it stays 0, so such a tool is
    // never treated as a turning tool, whatever its type text says.
    if (k.keyword) {
        const type_code t = frtyp_code(k[r_type]);
        *code = t.code;
        return t.name;
    }
    // Never null, because callers pass the result to strcmp and put it into strings.
    return k.has(r_type) ? k[r_type] : "";
}

// The reference that selects the reference length.
const char* definition_reference(const tool_keys& k) {
    // Each path returns a text and never null; send_milling_reference relies on this when it
    // compares the reference. The default differs by input: tip for parameter files, center for
    // keyword files without *TOOL_REFERENCE and without a *TOOL_TIP of 1.
    if (!k.keyword) return k.has(r_reference) ? k[r_reference] : "tip";
    if (const char* reference = k[r_reference]) return reference;
    // Without the keyword the block's value 2 holds: the points are the tool centre, and the
    // header says so (only 1 puts them at the tip).
    const char* tip = k[r_tool_tip];
    return tip != nullptr && equal(tip, "1") ? "tip" : "center";
}

// The opening line of the tool's description.
std::string definition_head_line(const tool_keys& k, const char* name, const char* type) {
    // The two keyword forms differ when *FRTYP is absent: this one leaves the type part out, while
    // the later one writes it with an empty name.
    if (k.keyword && earlier_release()) {
        // The earlier release writes the type part as the parameter input does.
        const std::string type_part = k.has(r_type) ? std::string(" type[") + type + "]" : std::string();
        return "oTool[" + std::string(name) + "](" + type_part + comment_part(k[r_comment]) + " ) {";
    }
    if (k.keyword)
        return "oTool[" + std::string(name) + "]( type[" + type + "]" + comment_part(k[r_comment]) +
               " ) {";
    std::string type_part;
    // The spelling "drillTool" is replaced in this line only, in any case of its letters, so that
    // it equals the name frtyp_code gives. The type passed to milling_values stays as it was read.
    if (k.has(r_type))
        type_part = std::string(" type[") + (equal_nocase(type, "drillTool") ? "drilTool" : type) + "]";
    return "oTool[" + std::string(name) + "](" + type_part + comment_part(k[r_comment]) + " ) {";
}

// The tool's whole description: values, contour, holder and head.
void write_tool_description(cycle_class* c, const tool_keys& k, const char* name, const char* type,
                            int code, bool turning, const char* reference, std::string* length_text) {
    // Must not be null; tool_defs_output allocates it before either builder runs.
    const tool_defs* defs = c->tool_definitions;
    // More than one element is the same limit tool_contour_write uses, so a lone start point does
    // not open a block. A holder type or comment without any size or contour does not open one
    // either.
    const bool holder_on = defs->holder.count > 1 || k.has(r_holder_l1) || k.has(r_holder_d1) ||
                           k.has(r_holder_l2) || k.has(r_holder_d2);
    const bool head_on = defs->head.count > 1 || k.has(r_head_l1) || k.has(r_head_d1) ||
                         k.has(r_head_l2) || k.has(r_head_d2);
    (void)tool_text_line(c, definition_head_line(k, name, type).c_str());
    if (k.has(r_comment2)) (void)tool_value(c, "comment", escaped_comment(k[r_comment2]).c_str());
    // Turning tools send no reference values and leave length_text alone; their reference is sent
    // by send_oriented_reference, which has no length.
    if (turning)
        turning_values(c, k, code);
    else
        milling_values(c, k, type, code, reference, length_text);
    // A turning tool takes its outline from the extrusion section, other tools from the tool
    // section.
    tool_contour_write(c, " ", turning ? &defs->extrusion : &defs->tool);
    if (holder_on) write_holder_block(c, k, defs);
    if (head_on) write_head_block(c, k, defs);
    (void)tool_text_line(c, "}");
}

// The reference arguments of a tool with an orientation or a turning tool, and its change.
void send_oriented_reference(cycle_class* c, const tool_keys& k, const char* name) {
    // Keyword input comes here for turning tools alone, parameter input for tools with an
    // orientation. Values are sent before the tool change and their "tr" arguments after it; keep
    // that order when adding an argument.
    const bool orientation = k.has(r_orientation);
    // The offsets count as a pair: if just one is given, both are sent as "0".
    const bool both = k.has(r_ref_offset_z) && k.has(r_ref_offset_x);
    (void)cycle_arg(c, "referenceOffsetZ", both ? k[r_ref_offset_z] : "0");
    (void)cycle_arg(c, "referenceOffsetX", both ? k[r_ref_offset_x] : "0");
    // Decides whether the "tr" argument for toolReference follows the tool change.
    bool reference_sent = false;
    if (k.keyword) {
        // The side comes from *TOOL_TIP here, not from *TOOL_REFERENCE. Without the key neither
        // the argument nor its "tr" is sent.
        if (const char* tip = k[r_tool_tip]) {
            (void)cycle_arg(c, "toolReference",
                            equal(tip, "3") ? "left" : equal(tip, "4") ? "right" : "tip");
            reference_sent = true;
        }
    } else {
        const char* ref = k[r_reference];
        // Anything but left or right, an absent key included, is sent as tip, since these tools
        // know no other sides.
        const char* side = ref == nullptr             ? "tip"
                           : equal_nocase(ref, "left")  ? "left"
                           : equal_nocase(ref, "right") ? "right"
                                                        : "tip";
        (void)cycle_arg(c, "toolReference", side);
        // The argument above is sent in either case, but its "tr" follows only when the file named
        // a reference.
        reference_sent = k.has(r_reference);
    }
    if (orientation) (void)cycle_arg(c, "toolOrientation", k[r_orientation]);
    if (name != nullptr) {
        (void)cycle_arg(c, "T", name);
        (void)cycle_arg(c, "tr", "TC");
    }
    if (reference_sent) (void)cycle_arg(c, "tr", "toolReference");
    if (orientation) (void)cycle_arg(c, "tr", "toolOrientation");
}

// The reference arguments of a milling tool: the reference and its length, and its change.
void send_milling_reference(cycle_class* c, const tool_keys& k, const char* name, const char* type,
                            const char* reference, std::string length_text) {
    // length_text arrives as "0" or as the value found by reference_values. A reference P1 with
    // TRef.P1 = 12.5 passes both tests unchanged and sends 12.5.
    if (std::strcmp(reference, "center") == 0) {
        // Only a reference value of the same name can set the length before this point;
        // the centre rule by type decides over it.
        length_text = "0";
        center_reference_length(k, type, &length_text);
    } else if (std::strcmp(reference, "tip") == 0 && !k.keyword) {
        // A tip reference in parameter input has length 0 even if a value TRef.tip exists; keyword
        // input keeps the value of *TREF_tip.
        length_text = "0";
    }
    (void)cycle_arg(c, "toolReference", reference);
    (void)cycle_arg(c, "toolReferenceLength", length_text.c_str());
    if (name != nullptr) {
        (void)cycle_arg(c, "T", name);
        (void)cycle_arg(c, "tr", "TC");
    }
    // Keyword input without a tool name sends the reference values but not this "tr"; parameter
    // input sends it with or without a name.
    if (!k.keyword || name != nullptr) (void)cycle_arg(c, "tr", "toolReference");
}

// Common path of both inputs. The order is contours, frame, comment, description, stop, reference
// with tool change, coolant. The contours must be read first because the description writes them,
// and the description must precede the reference because it can set the reference length.
void send_definition(cycle_class* c, const tool_keys& k) {
    tool_defs* defs = c->tool_definitions;
    // Without a contour file this still empties the four sections, so no outline of a former tool
    // is written.
    tool_defs_read_kvx(k[r_contour], defs);

    const char axes[] = {'x', 'y', 'z', 'o'};
    // The position in axes is the column number, so the letters must keep this order.
    for (int i = 0; i < 4; ++i) frame_column(c, axes[i], i);
    if (k.has(r_comment)) (void)cycle_emit_text(c, k[r_comment]);

    int code = 0;
    const char* type = definition_type(k, &code);
    // Limits the turning branch to the four codes frtyp_code gives for a type text starting with
    // "101" to "104".
    const bool turning = k.keyword && code >= 101 && code <= 104;
    const char* reference = definition_reference(k);
    // Starts at "0" and keeps that value when there is no name, because the reference values are
    // read only as part of the description.
    std::string length_text = "0";

    const char* name = k[r_name];
    // A tool without a name has no description, tool change or coolant; frame, comment, stop and
    // reference are handled nevertheless.
    if (name != nullptr)
        write_tool_description(c, k, name, type, code, turning, reference, &length_text);

    // Keyword input looks at the first character, so "1" and "1,0" both stop. Parameter input
    // needs exactly "true".
    const bool nc_stop = k.keyword ? (k.has(r_nc_stop) && k[r_nc_stop][0] == '1')
                                   : equal(k[r_nc_stop], "true");
    if (nc_stop) (void)cycle_arg(c, "tr", "M0");

    if (earlier_release()) {
        // The earlier release sends no reference arguments: the tool change and the coolant.
        if (name != nullptr) {
            (void)cycle_arg(c, "T", name);
            (void)cycle_arg(c, "tr", "TC");
            send_coolant(c, k);
        }
        return;
    }

    // An orientation selects this branch for parameter input only; a keyword tool with
    // *TOOL_ORIENTATION that is not a turning tool goes to the milling branch.
    if ((!k.keyword && k.has(r_orientation)) || turning)
        send_oriented_reference(c, k, name);
    else
        send_milling_reference(c, k, name, type, reference, length_text);

    if (name != nullptr) send_coolant(c, k);
}

// Reading the tool exchange file: "Contour" objects at the outermost level select the section
// that their brace block fills.
struct kvx_reader {
    // The definitions being filled; they belong to the caller.
    tool_defs* defs = nullptr;
    // Section named by the last outermost "Contour" object, waiting for its opening brace.
    tool_contour* pending = nullptr;
    // Section that receives elements now, or null outside a selected block. It points into defs.
    tool_contour* section = nullptr;
    // Number of open braces; elements are accepted at depth 1.
    int depth = 0;
    // Coordinates shared by the elements of one file. As used below, part[axis][0] is the start,
    // [1] the end and [2] the centre, with axis 0 for x and 1 for y.
    kvx_coord_text coords;
};

int on_open(kvx_elem*, kvx_symbols* symbols, void* context) {
    auto* r = static_cast<kvx_reader*>(context);
    (void)kvx_scope_push(symbols);  // a scope that cannot be made only loses inner variables
    // Only an outermost brace takes over the pending section. A nested brace leaves the current
    // one in place, so its elements can continue after the inner block closes.
    if (r->depth == 0) r->section = r->pending;
    // A selection is good for one brace, so a later block without a "Contour" object of its own
    // fills nothing.
    r->pending = nullptr;
    ++r->depth;
    return 1;
}

int on_close(kvx_elem*, kvx_symbols* symbols, void* context) {
    auto* r = static_cast<kvx_reader*>(context);
    (void)kvx_scope_pop(symbols);  // the outermost scope stays
    // The test keeps a surplus closing brace from making the depth negative, which would stop the
    // next block from being seen as outermost.
    if (r->depth > 0) --r->depth;
    // Ends the section with its block, so elements that follow outside a brace are not added to
    // it.
    if (r->depth == 0) r->section = nullptr;
    return 1;
}

int on_contour(kvx_elem* e, kvx_symbols*, void* context) {
    auto* r = static_cast<kvx_reader*>(context);
    // A "Contour" inside a block does not change the selection.
    if (r->depth != 0) return 1;
    // Cleared first, so an unknown index drops an earlier selection and the following block is
    // skipped.
    r->pending = nullptr;
    const char* index = e->index != nullptr ? e->index : "";
    if (equal_nocase(index, "Tool")) r->pending = &r->defs->tool;
    // The earlier release's tool files have no extrusion section.
    if (!earlier_release() && equal_nocase(index, "Extrusion")) r->pending = &r->defs->extrusion;
    if (equal_nocase(index, "Holder")) r->pending = &r->defs->holder;
    if (equal_nocase(index, "Head")) r->pending = &r->defs->head;
    return 1;
}

// Converts one coordinate text to a number.
double part(const kvx_reader& r, int axis, int p) {
    return num_atof(r.coords.part[axis][p].c_str());
}

int on_element(kvx_elem* e, kvx_symbols*, void* context) {
    auto* r = static_cast<kvx_reader*>(context);
    // Runs before the section test, so the shared coordinates see each M, L and A object, also
    // those no section takes.
    if (kvx_coord_parse(&r->coords, e) < 0) return 1;  // no memory: the element is dropped
    // Elements in nested braces or outside a selected section are read but not stored.
    if (r->section == nullptr || r->depth != 1 || e->name == nullptr) return 1;
    tool_contour* s = r->section;
    const double x = part(*r, 0, 1), y = part(*r, 1, 1);
    // A second M in the same section is refused by tool_contour_add, because a start is accepted
    // only as the first element. The contour therefore stays one connected chain.
    if (std::strcmp(e->name, "M") == 0) {
        (void)tool_contour_add(s, tool_elem_start, x, y, 0, 0);
        return 1;
    }
    // A section that begins without M gets its start from the first element. A line from (0,0) to
    // (5,0) in an empty section stores two elements, the start (0,0) and the line to (5,0), which
    // is just enough for tool_contour_write.
    if (s->count == 0) (void)tool_contour_add(s, tool_elem_start, part(*r, 0, 0), part(*r, 1, 0), 0, 0);
    if (std::strcmp(e->name, "L") == 0) {
        (void)tool_contour_add(s, tool_elem_line, x, y, 0, 0);
    } else {
        // Only a leading '-' means clockwise; an empty direction counts as counterclockwise.
        const int kind = r->coords.o.starts_with("-") ? tool_elem_arc_cw : tool_elem_arc_ccw;
        (void)tool_contour_add(s, kind, x, y, part(*r, 0, 2), part(*r, 1, 2));
    }
    return 1;
}

// A capacity above 0 means the contour owns its array. Resetting the contour afterwards clears
// pointer, count and capacity together, so a repeated call has nothing to free.
void contour_release(tool_contour* c) {
    if (c->capacity > 0) sys_free(c->items);
    *c = tool_contour{};
}

}  // namespace

// Returns 1 when the element was stored. On 0, for an element out of order or for lack of memory,
// the contour is unchanged.
int tool_contour_add(tool_contour* contour, std::int32_t kind, double x, double y, double cx,
                     double cy) {
    // A start must be the first element and the other kinds must not be, so a contour with
    // elements begins with exactly one start.
    if (kind == tool_elem_start ? contour->count != 0 : contour->count == 0) return 0;
    if (contour->count >= contour->capacity) {
        // Checked before the addition, since overflow of a signed integer is undefined.
        if (contour->capacity > INT32_MAX - tool_contour_grow) return 0;
        const std::int32_t grown = contour->capacity + tool_contour_grow;
        auto* items = capacity_alloc<tool_contour_elem>(grown);
        if (items == nullptr) return 0;
        // An empty contour may have no array yet, and memcpy must not be given a null source.
        if (contour->count > 0)
            std::memcpy(items, contour->items,
                        static_cast<std::size_t>(contour->count) * sizeof(tool_contour_elem));
        // The old array is released only after its elements were copied, and only if the contour
        // owned one.
        if (contour->capacity > 0) sys_free(contour->items);
        contour->items = items;
        contour->capacity = grown;
    }
    contour->items[contour->count++] = tool_contour_elem{kind, x, y, cx, cy};
    return 1;
}

// Fills the four sections from a file. Each early return leaves them empty, and the caller gets no
// result, so an outline that could not be read looks like one that was not given.
void tool_defs_read_kvx(const char* path, tool_defs* defs) {
    if (defs == nullptr) return;
    // Resets the counts but keeps the arrays, which the next elements reuse.
    for (tool_contour* c : {&defs->tool, &defs->extrusion, &defs->holder, &defs->head}) c->count = 0;
    if (path == nullptr) return;
    // Declared before the parser, which holds its address as context, so it is destroyed after the
    // parser.
    kvx_reader reader;
    reader.defs = defs;
    kvx_coord_clear(&reader.coords, nullptr, nullptr, nullptr);
    kvx_parser_owner parser{kvx_parser_new(&reader, nullptr, on_open, on_close)};
    if (!parser) return;
    if (kvx_on_object(parser.get(), "Contour", on_contour) != 1) return;
    // The three element names share one handler, which tells them apart by the element's name.
    for (const char* n : {"M", "L", "A"}) {
        if (kvx_on_object(parser.get(), n, on_element) != 1) return;
    }
    (void)kvx_parse_file(path, parser.get(), nullptr);  // an unreadable file leaves them empty
}

void tool_contour_write(cycle_class* cycle, const char* prefix, const tool_contour* contour) {
    // One element is only a start point and draws nothing.
    if (contour == nullptr || contour->count < 2) return;
    std::string line = std::string(prefix) + "oContour( )  {";
    (void)tool_text_line(cycle, line.c_str());
    for (std::int32_t i = 0; i < contour->count; ++i) {
        const tool_contour_elem& e = contour->items[i];
        // The closing brace of the contour shares the line of the last element.
        const char* last = i + 1 == contour->count ? "  }" : "";
        const num_text x(e.x), y(e.y), cx(e.cx), cy(e.cy);
        char text[4 * num_format_size + 64];
        switch (e.kind) {
            case tool_elem_start:
                // Has no place for the closing brace: the start is the first of at least two
                // elements and so never the last.
                std::snprintf(text, sizeof text, "%s oM( x[/%s] y[/%s] )", prefix, x.text, y.text);
                break;
            case tool_elem_line:
                std::snprintf(text, sizeof text, "%s oL( x[/%s] y[/%s] )%s", prefix, x.text,
                              y.text, last);
                break;
            default:
                // Each axis holds the end point and then the centre, and the sign restores the
                // direction on_element read. With prefix " ", the number texts 5 and 0 for the end
                // and 2 and 0 for the centre, a last clockwise arc reads "  oA( o[-] x[/5/2]
                // y[/0/0] )  }".
                std::snprintf(text, sizeof text, "%s oA( o[%c] x[/%s/%s] y[/%s/%s] )%s", prefix,
                              e.kind == tool_elem_arc_cw ? '-' : '+', x.text, cx.text, y.text,
                              cy.text, last);
                break;
        }
        (void)tool_text_line(cycle, text);
    }
}

// Frees the arrays of the four sections but not the structure itself, which tool_defs_output
// releases separately.
void tool_defs_free(tool_defs* defs) {
    if (defs == nullptr) return;
    for (tool_contour* c : {&defs->tool, &defs->extrusion, &defs->holder, &defs->head})
        contour_release(c);
}

// Sends the tool frame as it stands in the cycle, because parameter files have no keys for it.
void tool_defs_from_pcf(cycle_class* cycle) {
    const tool_keys k = collect_pcf(cycle->params);
    send_definition(cycle, k);
}

void tool_defs_from_cfg(cycle_class* cycle) {
    const tool_keys k = collect_cfg(cycle->cfg);
    // Must come before send_definition, which sends the frame columns near its start.
    apply_wzko(cycle, k);
    send_definition(cycle, k);
}

// Replaces the cycle's tool definitions and, if output is wanted, sends them. A cycle keeps an
// empty set of definitions even when nothing is sent.
void tool_defs_output(std::FILE* stream, cycle_class* cycle) {
    if (cycle == nullptr) return;
    if (cycle->tool_definitions != nullptr) {
        // The sections go first, since their arrays are reached through the structure freed next.
        tool_defs_free(cycle->tool_definitions);
        sys_free(cycle->tool_definitions);
    }
    cycle->tool_definitions = capacity_alloc<tool_defs>(1);
    if (cycle->tool_definitions == nullptr) return;
    // The stream is just tested here; the records are sent through the cycle.
    if (cycle->keyword_output != 1 || stream == nullptr) return;
    if (cycle->keyword_mode == 1)
        tool_defs_from_cfg(cycle);
    else
        tool_defs_from_pcf(cycle);
}

// Returns a copy of the last matching value, which the caller must free, or null when the key is
// absent. The flag is written only on a match, so the caller should set it beforehand.
char* cfg_list_get(const param_list* list, const char* key, std::uint16_t* flag) {
    const param_list* last = nullptr;
    for (const param_list* p = list; p != nullptr; p = p->next) {
        if (key != nullptr && p->name != nullptr && std::strcmp(p->name, key) == 0) last = p;
    }
    if (last == nullptr) return nullptr;
    if (flag != nullptr) *flag = last->flag;
    return str_dup(last->value);
}

// Returns 1 when the reference was found and its offset set. An absent or empty *TOOL_REFERENCE
// gives 0 without a message, while a name without a matching *TREF_ entry gives 0 with one.
int tool_reference_read(cycle_class* cycle) {
    mem_owner<char> value{cfg_list_get(cycle->cfg, "*TOOL_REFERENCE")};
    if (!value || value.get()[0] == '\0') return 0;
    // The name is held in a fixed buffer of the reference length.
    std::string name(value.get(), strnlen(value.get(), tool_reference_name_max));
    // The entry is looked up with the shortened name: *TOOL_REFERENCE P1 needs the key *TREF_P1.
    const std::string key = "*TREF_" + name;
    // The 16 extra characters take the message number, the comma and the terminator.
    char text[tool_reference_name_max + 16];
    mem_owner<char> entry{param_get(cycle->cfg, key.c_str())};
    if (!entry) {
        std::snprintf(text, sizeof text, "%d,%s", tool_msg_reference_missing, name.c_str());
        (void)cycle_emit_error(cycle, text);
        return 0;
    }
    nc_set_z_offset(num_atof(entry.get()));
    // The confirmation uses the same "number,name" form and the same channel as the error above,
    // so the number tells the two apart.
    std::snprintf(text, sizeof text, "%d,%s", tool_msg_reference_set, name.c_str());
    (void)cycle_emit_error(cycle, text);
    return 1;
}

}  // namespace tarnwick
