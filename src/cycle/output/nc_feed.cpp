// Feed rates, the technology block and cutter compensation of the NC output layer. Every
// argument goes to the current output cycle through cycle_arg and cycle_alias_def; numbers are
// formatted with num_format unless a fixed format is named.
#include "cycle/output/nc_feed.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "curves/cspline.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/emit.h"
#include "cycle/base/nc_state.h"
#include "cycle/base/numfmt.h"
#include "cycle/output/nc_output.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// Decides which feed rate applies to each move and announces changes to the current cycle as text
// arguments. nc_set_cycle_values comes first, because it stores the normal feed that later
// announcements are divided by. Macro switches, reduced-feed selections and the feed stack then
// change the shared g_nc_state, and nc_output_move consults it through select_feed before a feed
// move goes out. nc_use_feedrate turns the feed and alias in force into the "aliasUse" and "tr"
// arguments, so both have to be set before it is called.
constexpr std::array<const char*, nc_alias_count> alias_names{
    "FZ",
    "FX",
    "reducedFeedrate",
    "approachFeedrate",
    "retractFeedrate",
    "infeedFeedrate",
    "fullSectionFeedrate",
    "clearanceFeedrate",
    "leadingEdgeFeedrate",
    "trailingEdgeFeedrate",
    "finalPathFeedrate",
    "springPathFeedrate",
    "fastRetractFeedrate",
    "hatchFeedrate",
    "S",
    "finalPathSpindleSpeed",
    "springPathSpindleSpeed",
    "fullSectionSpindleSpeed",
    "roughingSpeed",
    "approachSpeed",
};

nc_state& st() { return g_nc_state; }

using num = num_text;

// Four decimals whatever number precision is set, unlike the num helper.
std::string fixed4(double v) {
    char text[num_fixed_size];
    num_fixed(text, sizeof text, v, 4);
    return text;
}

bool same_feed(double a, double b) { return std::fabs(a - b) < nc_feed_tol; }

// The cycle is not tested here; the functions that lead to this helper return early when it is
// null.
void arg(const char* name, const char* value) { (void)cycle_arg(st().cycle, name, value); }
void arg_number(const char* name, double value) { arg(name, num(value).text); }
void arg_fixed(const char* prefix, double value) { arg("arg", (prefix + fixed4(value)).c_str()); }

void alias_def(const char* name, const char* base, double value) {
    (void)cycle_alias_def(st().cycle, name, base, num(value).text, "1");
}

void alias_def_optional(const char* name, const char* base, double value) {
    // A value within the tolerance of zero means the rate is not given, and no alias is defined
    // for it.
    if (std::fabs(value) >= nc_feed_tol) alias_def(name, base, value);
}

// Switches to the plunge feed without touching current_feed or alias_index. The feed_state of 2
// keeps the next vertical move from announcing FZ again, and fz_announced tells
// nc_restore_feedrate that FX has to be named anew.
void announce_fz() {
    if (!earlier_release()) arg("aliasUse", "FZ");
    arg("tr", "FZ");
    st().fz_announced = 1;
    st().feed_state = 2;
}

// The macro switches: which feed, which alias, whether it is the link macro.
int use_macro_feed(double feed, int alias, bool link, int on) {
    nc_state& s = st();
    // A macro feed near zero means the macro has none, so switching it on or off changes nothing.
    if (s.cycle == nullptr || std::fabs(feed) < nc_feed_tol) return 0;
    if (on == 1) {
        if (!link) s.macro_in_use = 1;
        // When the macro's feed already applies, no active flag is set and nothing is announced,
        // so select_feed goes on classing moves as usual.
        if (!same_feed(s.current_feed, feed)) {
            (link ? s.link_macro_active : s.start_macro_active) = 1;
            s.current_feed = feed;
            s.alias_index = alias;
            (void)nc_use_feedrate(0);
        }
        return 0;
    }
    // Switching off sends nothing itself. With feed_state back at 0, a following normal move would
    // look already announced, so reannounce makes select_feed name the feed again.
    s.feed_state = 0;
    s.start_macro_active = 0;
    if (link) s.link_macro_active = 0;
    s.macro_in_use = 0;
    s.reannounce = 1;
    s.alias_index = nc_alias_fx;
    if (!same_feed(s.current_feed, s.normal_feed)) s.current_feed = s.normal_feed;
    return 0;
}

// Move class of a feed move: 0 normal, 1 reduced (inclined plunge), 2 plunge feed (vertical
// plunge); -1 drops a move too short to have a direction.
int feed_class(const vec3& p) {
    nc_state& s = st();
    // The first move has no earlier point to take a direction from and counts as normal.
    if (s.move_count == 0) return 0;
    // The last point was sent with the Z offset; the new point gets it only on output, so
    // compare both with the offset applied.
    const double z = std::fabs(s.z_offset) >= nc_z_offset_min ? p.z + s.z_offset : p.z;
    const double dx = p.x - s.last_point[0];
    const double dy = p.y - s.last_point[1];
    const double dz = z - s.last_point[2];
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The shortest move holds for millimetre-sized output (see nc_set_length_unit).
    const double shortest = nc_move_min * s.length_unit;
    if (length < shortest) return -1;
    // With a plunge_cosine of 0.5, a move of dx 12, dz -5 has length 13 and a ratio of about
    // -0.38, so it stays normal. A move of dx 3, dz -4 has length 5 and a ratio of -0.8, so it
    // counts as a plunge; its horizontal part of 3 then makes it inclined, not vertical. Upward
    // moves have a positive ratio and stay normal.
    if (dz / length >= -s.plunge_cosine) return 0;
    if (std::sqrt(dx * dx + dy * dy) < shortest) return 2;
    // When both feeds are equal there is nothing to switch, so class 0 avoids a needless
    // announcement.
    return s.reduced_feed == s.normal_feed ? 0 : 1;
}

// Feed selection for a feed move (step 3 of nc_output_move); false drops the move.
bool select_feed(const vec3& p) {
    // First finds the move's class, then lets a selection or a macro override it, and announces
    // only when the class differs from feed_state. After a plain run of moves in one class, no
    // further feed arguments go out.
    nc_state& s = st();
    int cls = feed_class(p);
    if (cls < 0) return false;
    // A dropped move has already returned above, so it does not use up a selection that is meant
    // for one move only.
    if (s.reduced_selected != 0) {
        cls = 1;
        if (s.reduced_now == 0) s.reduced_selected = 0;
    }
    // While a macro feed is active, the slope of the move and a reduced selection no longer pick
    // the feed.
    if (s.start_macro_active != 0 || s.link_macro_active != 0) cls = 0;
    if (cls == 2 && s.feed_state != 2) {
        announce_fz();
        return true;
    }
    if (cls == 1 && s.feed_state != 1) {
        // Feed and alias are stored before the call because nc_use_feedrate builds its arguments
        // from them.
        s.current_feed = s.reduced_feed;
        s.alias_index = nc_alias_reduced;
        (void)nc_use_feedrate(0);
        s.feed_state = 1;
        return true;
    }
    if (cls == 0 && s.feed_state != 0 && s.start_macro_active == 0) {
        // The alias follows the feed rate in force, so that the announcement does not name
        // the reduced feed's alias beside "FX".
        s.current_feed = s.normal_feed;
        s.alias_index = nc_alias_fx;
        (void)nc_use_feedrate(0);
        s.feed_state = 0;
        return true;
    }
    if (s.reannounce != 0) {
        if (cls == 2) {
            announce_fz();
        } else {
            (void)nc_use_feedrate(0);
        }
    }
    return true;
}

}  // namespace

// The index is an alias code as kept in alias_index, so the order of the table has to match the
// codes. Codes outside the table give null.
const char* nc_alias_name(int index) {
    return index >= 0 && index < nc_alias_count ? alias_names[static_cast<std::size_t>(index)]
                                                : nullptr;
}

int nc_set_cycle_values(const nc_cycle_values* v) {
    nc_state& s = st();
    if (s.cycle == nullptr || v == nullptr) return 0;
    s.normal_feed = v->feed_rate;
    // A reduced feed of zero falls back to the normal feed; feed_class then returns 0 for inclined
    // plunges.
    s.reduced_feed = v->reduced_feed_rate == 0.0 ? v->feed_rate : v->reduced_feed_rate;
    s.current_feed = s.normal_feed;
    s.feed_state = 0;
    value_stack_reset(s.normal_feed, 1);
    const char* direction = v->spindle_direction == 0   ? "none"
                            : v->spindle_direction == 2 ? "counterClockwise"
                                                        : "clockwise";
    std::snprintf(s.spindle_direction.data(), s.spindle_direction.size(), "%s", direction);

    if (const char* name = cycle_type_name()) arg("cycleFct", name);
    // Converts from computation units. With a comp_scale of 10, a clearance_plane of 500 and an
    // offset of 2, the retract plane is 50 and the clearance plane 52.
    const double plane = v->clearance_plane / comp_scale;
    const double clearance = plane + clearance_plane_offset();
    const double distance = v->clearance_distance / comp_scale;
    // Each of the three lengths goes out twice: as an "F:" assignment with four fixed decimals and
    // as a named argument in the current number format.
    arg_fixed("F:clearancePlane:=", clearance);
    arg_number("CPLANE", clearance);
    arg_fixed("F:retractPlane:=", plane);
    arg_number("RPLANE", plane);
    arg_fixed("F:clearanceDistance:=", distance);
    arg_number("CDIST", distance);
    char tool[32];
    std::snprintf(tool, sizeof tool, "%ld", static_cast<long>(v->tool_number));
    arg("T", tool);

    if (earlier_release()) {
        // No aliases: the values and their "tr" arguments only.
        arg_number("S", v->spindle_speed);
        arg("SR", s.spindle_direction.data());
        arg_number("FX", v->feed_rate);
        s.buffer_feed = v->feed_rate;
        arg_number("FZ", v->plunge_feed_rate);
        arg("tr", "S");
        arg("tr", "SR");
        arg("tr", "FX");
        s.alias_index = nc_alias_fx;
        return 0;
    }
    alias_def("FX", "FX", v->feed_rate);
    alias_def("FZ", "FZ", v->plunge_feed_rate);
    // The raw value is passed, not s.reduced_feed, so the fallback to the normal feed does not
    // define an alias of its own.
    alias_def_optional("reducedFeedrate", "FX", v->reduced_feed_rate);
    alias_def_optional("fullSectionFeedrate", "FX", v->full_section_feed_rate);
    alias_def_optional("approachFeedrate", "FX", v->approach_feed_rate);
    alias_def_optional("retractFeedrate", "FX", v->retract_feed_rate);
    alias_def_optional("infeedFeedrate", "FX", v->infeed_feed_rate);
    alias_def_optional("clearanceFeedrate", "FX", v->clearance_feed_rate);
    alias_def_optional("leadingEdgeFeedrate", "FX", v->leading_edge_feed_rate);
    alias_def_optional("trailingEdgeFeedrate", "FX", v->trailing_edge_feed_rate);
    alias_def_optional("finalPathFeedrate", "FX", v->final_path_feed_rate);
    alias_def_optional("springPathFeedrate", "FX", v->spring_path_feed_rate);
    // The definition is spelt with a small r, unlike the alias table's name.
    alias_def_optional("fastretractFeedrate", "FX", v->fast_retract_feed_rate);
    alias_def("S", "S", v->spindle_speed);
    alias_def_optional("finalPathSpindleSpeed", "S", v->final_path_spindle_speed);
    alias_def_optional("springPathSpindleSpeed", "S", v->spring_path_spindle_speed);
    alias_def_optional("fullSectionSpindleSpeed", "S", v->full_section_spindle_speed);

    arg("aliasUse", "S");
    arg_number("S", v->spindle_speed);
    arg("SR", s.spindle_direction.data());
    arg("tr", "S");
    arg("tr", "SR");
    arg_number("FX", v->feed_rate);
    s.buffer_feed = v->feed_rate;
    arg_number("FZ", v->plunge_feed_rate);
    // FX is the last feed named in the block, which agrees with feed_state 0 and the alias set
    // below. A first normal feed move therefore needs no new announcement.
    arg("aliasUse", "FX");
    arg("tr", "FX");
    s.alias_index = nc_alias_fx;
    return 0;
}

int nc_tool_change(int tool) {
    if (st().cycle == nullptr) return 0;
    char text[32];
    std::snprintf(text, sizeof text, "%d", tool);
    arg("T", text);
    arg("tr", "TC");
    return 0;
}

int nc_use_feedrate(int force) {
    nc_state& s = st();
    if (s.cycle == nullptr) return 0;
    // In feed mode 2 only a forced call announces the feed.
    if (force == 0 && s.feed_stack_mode == 2) return 0;
    // An alias code outside the table names no alias; the ratio still goes out.
    const char* alias = earlier_release() ? nullptr : nc_alias_name(s.alias_index);
    if (alias != nullptr) arg("aliasUse", alias);
    // The feed is sent as a factor of FX. With a normal feed of 1200 and a current feed of 300,
    // the argument is "FX*" followed by 0.25; equal feeds give plain "FX".
    const double ratio = s.current_feed / s.normal_feed;
    if (std::fabs(ratio - 1.0) < nc_feed_tol) {
        arg("tr", "FX");
    } else {
        arg("tr", (std::string("FX*") + num(ratio).text).c_str());
    }
    s.reannounce = 0;
    return 0;
}

// Only stores the three rates, even without a cycle. They take effect when the matching
// nc_use_macro function is switched on.
void nc_set_macro_feedrates(double approach, double leave, double link) {
    st().approach_feed = approach;
    st().leave_feed = leave;
    st().link_feed = link;
}

int nc_use_macro_start_feed(int on) {
    return use_macro_feed(st().approach_feed, nc_alias_approach, false, on);
}
int nc_use_macro_end_feed(int on) {
    return use_macro_feed(st().leave_feed, nc_alias_retract, false, on);
}
int nc_use_macro_link_feed(int on) {
    return use_macro_feed(st().link_feed, nc_alias_infeed, true, on);
}

int nc_restore_feedrate() {
    nc_state& s = st();
    // After a vertical plunge current_feed can still equal the normal feed, so the comparisons
    // below find no change; this flag makes the feed go out all the same.
    const bool fz = s.fz_announced != 0;
    bool announce = false;
    // A standing reduced selection is what gets restored here, in place of the normal feed.
    if (s.reduced_selected != 0) {
        s.feed_state = 1;
        s.alias_index = nc_alias_reduced;
        const bool changed = s.current_feed != s.reduced_feed;
        s.current_feed = s.reduced_feed;
        announce = changed || fz;
    } else {
        announce = fz;
        if (s.current_feed != s.normal_feed) {
            s.feed_state = 0;
            s.current_feed = s.normal_feed;
            s.alias_index = nc_alias_fx;
            announce = true;
        }
    }
    s.fz_announced = 0;
    if (announce) (void)nc_use_feedrate(0);
    return 0;
}

void nc_select_reduced_feed(int flag) {
    st().reduced_selected = flag;
    st().reduced_now = 0;
}

// Sets reduced_now as well, so the selection holds for all following feed moves until it is
// changed. After nc_select_reduced_feed, select_feed clears it with the first move that is not
// dropped.
void nc_select_reduced_feed_now(int flag) {
    st().reduced_selected = flag;
    st().reduced_now = flag != 0 ? 1 : 0;
}

int nc_reduced_feed_selected() { return st().reduced_selected; }
// use_macro_feed sets this flag for the start and end macros, even when their feed equals the
// current one, but not for the link macro.
int nc_feed_changed() { return st().macro_in_use; }

int nc_feed_set(double value, int alias_code) {
    nc_state& s = st();
    // Mode 1 pushes the new feed, mode 2 the one being replaced. In mode 2, setting 300 while 800
    // applies pushes 800, and nc_feed_restore brings it back. The push comes before the comparison
    // below, so a call that changes nothing still leaves an entry to pop.
    if (s.feed_stack_mode == 1 && value_stack_push(value, alias_code) < 0) return -1;
    if (s.feed_stack_mode == 2 && value_stack_push(s.current_feed, s.alias_index) < 0) return -1;
    if (same_feed(value, s.current_feed)) return 1;
    s.alias_index = alias_code;
    s.current_feed = value;
    s.pending_change = 1;
    return 1;
}

int nc_feed_restore() {
    nc_state& s = st();
    double value = 0.0;
    int code = 0;
    // A failed pop leaves the feed and its alias as they were. On success the feed is only marked
    // as changed, not announced here.
    if (value_stack_pop(&value, &code) < 0) return -1;
    if (same_feed(value, s.current_feed)) return 1;
    s.current_feed = value;
    s.alias_index = code;
    s.pending_change = 1;
    return 1;
}

// Besides steering the stack, the mode decides how feeds are announced: only mode 0 lets
// nc_output_move select the feed from the move's slope, and mode 2 silences unforced
// nc_use_feedrate calls.
int nc_set_feed_mode(int mode) {
    st().feed_stack_mode = mode;
    return mode;
}

void nc_set_plunge_angle(double degrees) {
    // At 0 degrees the cosine is 1, and even a straight plunge with a ratio of -1 would pass
    // feed_class as normal. The cap limits how near to 1 the stored value can get.
    const double c = std::cos(degrees * nc_degree);
    st().plunge_cosine = c > nc_plunge_cosine_max ? nc_plunge_cosine_max : c;
}

int nc_output_move(vec3* point, int mode) {
    nc_state& s = st();
    if (s.cycle == nullptr || point == nullptr) return 0;
    // A held point goes out before the new one. Both flags are cleared first, so the inner call
    // neither sends it twice nor holds it again.
    if (s.pending != 0) {
        s.pending = 0;
        s.in_link_block = 0;
        vec3 held{s.pending_point[0], s.pending_point[1], s.pending_point[2]};
        (void)nc_output_move(&held, 0);
    }
    // Inside a link block a move of mode 0 is held back and not counted until the next call, which
    // sends it and ends the block.
    if (mode == 0 && s.in_link_block != 0) {
        s.pending_point = {point->x, point->y, point->z};
        s.pending = 1;
        return 0;
    }
    // A dropped move returns before the counter and the last mode change, as if it had not been
    // asked for.
    if (s.feed_stack_mode == 0 && mode == 1 && !select_feed(*point)) return 0;
    (void)nc_point_output(point, mode);
    s.last_move_mode = mode;
    ++s.move_count;
    return 0;
}

int nc_set_cc_direction(vec3 from, vec3 to, int sign) {
    if (st().cycle == nullptr) return 0;
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    // Points that nearly coincide in XY have no usable direction; returning here also keeps the
    // divisions below away from zero.
    if (length <= nc_cc_min_length) return 0;
    // Sends a sign and the unit vector in XY; z is ignored. From (0,0) to (3,4) the parts are 0.6
    // and 0.8. A sign of 0 counts as plus.
    const std::string text = std::string(sign < 0 ? "-1;" : "+1;") + num(dx / length).text + ";" +
                             num(dy / length).text;
    (void)emit_text_pair(st().cycle, 10, 301, "CCdirX", text.c_str());
    return 0;
}

// Only a positive side means left; zero and negative values mean right. The value is sent before
// the "tr" argument that refers to it.
int nc_set_cc_side(int side) {
    if (st().cycle == nullptr) return 0;
    (void)emit_text_pair(st().cycle, 10, 301, "CCX", side > 0 ? "leftOfContour" : "rightOfContour");
    arg("tr", "CCX");
    return 0;
}

int nc_cc_off() {
    if (st().cycle != nullptr) arg("tr", "CC0X");
    return 0;
}

const char* cycle_type_name() {
    const cycle_class* c = st().cycle;
    if (c == nullptr) return nullptr;
    struct row {
        const char* short_name;
        const char* function;
    };
    static constexpr row rows[] = {
        {"kvProf", "profileFinishing"}, {"kvScal", "profileFinishing"},
        {"kvRupp", "zlevelRoughing"},   {"kvCast", "zlevelRoughing"},
        {"kvZres", "zlevelRoughing"},   {"kvZfin", "zlevelFinishing"},
        {"kvRmat", "autoRestMachining"}, {"kvPecl", "pencilMilling"},
        {"kvCurve", "curveMilling"},
    };
    // A short name that is null or not in the table, which is compared with regard to case, falls
    // through to the general name at the end.
    if (c->short_name != nullptr) {
        for (const row& r : rows) {
            if (std::strcmp(c->short_name, r.short_name) == 0) return r.function;
        }
    }
    return "kvCycle";
}

}  // namespace tarnwick
