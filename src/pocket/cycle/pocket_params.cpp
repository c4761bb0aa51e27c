// The parameters stage of the pocket cycle: the required keys, then every key of the pocket
// in a fixed order (a later key of a pair overrides an earlier one), the derived step-over,
// tolerances and tool text, and the input geometry. Word values are compared whole and
// case-sensitive; keys that are absent leave their fields as the last run set them.
#include "pocket/cycle/pocket_params.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "cycle/base/emit.h"
#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/param_list.h"
#include "pocket/cycle/pocket_cfg.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/cycle/pocket_input.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/tolerances.h"
#include "pocket/strategy/strategy_settings.h"

namespace tarnwick {

namespace {

// The field owns its text. The old text is freed only once the copy exists, so a failed copy
// leaves the previous value in place and never a dangling pointer.
void replace_text(char*& field, const char* value) {
    if (char* copy = str_dup(value)) {
        sys_free(field);
        field = copy;
    }
}

// Reads keys of one parameter list; each reader leaves its field alone when the key is absent.
struct key_reader {
    cycle_class* cycle;
    const param_list* params;

    // The base of the other readers. param_get hands over a string that is freed here right after
    // apply returns, so a callback has to copy what it wants to keep, because the view is dead
    // afterwards. The result tells only whether the key was present, also when its word was not
    // recognised.
    template <class F>
    bool with(const char* key, F&& apply) const {
        char* v = param_get(params, key);
        if (v == nullptr) return false;
        apply(std::string_view(v));
        sys_free(v);
        return true;
    }
    // With absolute set the sign is dropped, so a depth given as -20 or as 20 is stored as 20.
    bool number(const char* key, double& field, bool absolute = false) const {
        return with(key, [&](std::string_view v) {
            const double x = num_atof(std::string(v).c_str());
            field = absolute ? std::fabs(x) : x;
        });
    }
    // "true" 1, anything else 0.
    template <class T>
    bool is_true(const char* key, T& field) const {
        // Only the exact word counts: "TRUE" or "1" store 0. An absent key stores nothing, which
        // is different from "false".
        return with(key, [&](std::string_view v) { field = v == "true" ? 1 : 0; });
    }
    // "false" 0, anything else 1.
    template <class T>
    bool not_false(const char* key, T& field) const {
        // The opposite default of is_true: a misspelt word switches the option on here and off
        // there.
        return with(key, [&](std::string_view v) { field = v == "false" ? 0 : 1; });
    }
    // The word record of a leaving, stock-movement or approach word that has no code.
    void unknown_word(std::string_view word) const {
        // Only reports the word, for instance as "4712,(zigzag)". It does not touch the result of
        // the parameters stage, so the caller must store a usable code itself.
        const std::string text = "4712,(" + std::string(word) + ")";
        (void)emit_text_pair(cycle, 4, 101, "error", text.c_str());
    }
};

// Returns -1 for an unknown word, so that the caller can tell it from "none", which is a valid 0.
// "halfCircle" is known for the approach only; as a leaving word it gives -1.
int move_type(std::string_view v, bool approach) {
    if (v == "none") return 0;
    if (v == "perpendicular") return pocket_move_perpendicular;
    if (v == "contourParallel") return pocket_move_contour_parallel;
    if (v == "quarterCircle") return pocket_move_quarter_circle;
    if (approach && v == "halfCircle") return pocket_move_half_circle;
    return -1;
}

// Cuts the value to the size of the array less one, which keeps room for the terminator.
void copy_setting(pocket_text& field, std::string_view v) {
    const std::size_t n = std::min(v.size(), field.size() - 1);
    std::memcpy(field.data(), v.data(), n);
    field[n] = '\0';
}

// Appends to the text and does not replace it, so the radius and step ratio already in it stay. A
// start at 12.5, -3 adds "XA12.5000 YA-3.0000".
void tool_text(const pocket_class* c, std::string& text, bool start) {
    char buf[160];
    if (start) {
        std::snprintf(buf, sizeof buf, "XA%.4lf YA%.4lf", c->startX, c->startY);
        text += buf;
    }
}

}  // namespace

namespace {

// Levels and feeds.
void read_levels_and_feeds(const key_reader& k, pocket_class* c, pocket_settings_record& s, double d) {
    // The step-over must already hold its preset of half the diameter when this runs, since that
    // value stands if neither infeed key is given.
    k.number("clearancePlane", c->clearancePlane);
    k.number("clearanceDistance", c->clearanceDistance);
    k.number("planeFeedrate", c->planeFeedrate, true);
    k.number("zFeedrate", c->zFeedrate, true);
    k.number("planeAllowance", c->planeAllowance);
    k.number("infeedLength", c->step_over);
    // Read after infeedLength and therefore stronger: with a diameter of 10, a factor of 0.4 gives
    // a step-over of 4, whatever length was given.
    if (double f = 0; k.number("infeedFactor", f)) c->step_over = f * d;
    k.number("epsilon", c->epsilon, true);
    k.number("infeedDepth", c->infeedDepth, true);
    // The settings record is written only when the key was read; otherwise it keeps its own value,
    // as the field does.
    if (k.number("surface", c->surface)) s.oberfl = c->surface;
    if (k.number("depth", c->depth, true)) s.tief = c->depth;
}

// Rest files.
void read_rest_files(const key_reader& k, pocket_class* c, pocket_settings_record& s) {
    k.with("rifSource", [&](std::string_view v) {
        copy_setting(s.rif_name, v);
        // Points into the buffer of the settings record and is no allocation of its own. It must
        // not be freed, and it follows each later change of rif_name.
        c->rifSource = s.rif_name.data();
    });
    if (k.is_true("generateRif", c->generateRif)) s.gen_rif = static_cast<std::int16_t>(c->generateRif);
    // If both switches come out as 1, evaluation wins: derive_kernel_values then clears
    // generateRif and its settings copy.
    if (k.is_true("evaluateRif", c->evaluateRif)) s.eval_rif = static_cast<std::int16_t>(c->evaluateRif);
    if (k.number("rifMinLength", c->rifMinLength)) s.min_length = c->rifMinLength;
}

// Orientation, clamps and start.
void read_orientation_and_start(const key_reader& k, pocket_class* c, pocket_settings_record& s) {
    // The codes steer pocket_prepare: 1 turns the first contour to the wanted orientation, 2 has
    // the contours sorted into groups, and 0 keeps the direction of the first contour as it is.
    k.with("oriAutomatic", [&](std::string_view v) { c->oriAutomatic = v == "single" ? 1 : v == "full" ? 2 : 0; });
    k.with("orientation", [&](std::string_view v) { c->orientation = v == "clockwise" ? -1 : 1; });
    k.with("clamps", [&](std::string_view v) { replace_text(c->clamps, std::string(v).c_str()); });
    // The coordinates below are stored in any case, but alone they do not switch the start point
    // on: the tool text gets XA and YA only when startExplicit is not 0.
    if (k.is_true("startExplicit", c->startExplicit)) s.zustell_ok = static_cast<std::int16_t>(c->startExplicit);
    if (k.number("startX", c->startX)) s.zustell_x = c->startX;
    if (k.number("startY", c->startY)) s.zustell_y = c->startY;
    k.with("edgeMovement", [&](std::string_view v) {
        if (v == "true") c->edgeMovement = 1;
        if (v == "force") c->edgeMovement = 2;
        s.edge_movement = static_cast<std::int16_t>(c->edgeMovement);
    });
}

// Reference tool, stock, frame, unit.
void read_reference_stock_frame(const key_reader& k, pocket_class* c) {
    // Read before the diameter on purpose of order: a given referenceToolDiameter sets the flag to
    // 1 even after "false" here. A diameter of 12 is held as a radius of 6.
    k.is_true("useReferenceToolDiameter", c->reference_flag);
    if (double r = 0; k.number("referenceToolDiameter", r)) {
        c->reference_flag = 1;
        c->reference_radius = r * 0.5;
    }
    k.with("stock", [&](std::string_view v) {
        // A code other than 0 later forces a retract at each plane. In pocket_prepare, 3 also sets
        // oriAutomatic to 1, and 4 asks for the multi variant of the grouping.
        c->stock = v == "true" ? 1 : v == "force" ? 2 : v == "stockOnly" ? 3 : v == "multi" ? 4 : 0;
    });
    k.with("frame", [&](std::string_view v) {
        std::string text(v);
        // The commas are counted before they are replaced, as none are left afterwards. Five
        // commas mean six values: "0,0,0,0,0,90" is stored as "0/0/0/0/0/90", while a text with
        // any other count leaves the frame unchanged.
        const auto commas = std::count(text.begin(), text.end(), ',');
        std::replace(text.begin(), text.end(), ',', '/');
        if (commas == 5) replace_text(c->frame, text.c_str());
    });
    // The two frame switches are looked at only when a frame is held, which may also be one kept
    // from an earlier run.
    if (c->frame != nullptr) {
        k.with("frameOn", [&](std::string_view v) { if (v == "true") c->frameOn = 1; });
        k.with("frameOff", [&](std::string_view v) { if (v == "true") c->frameOff = 1; });
    }
    // Not final: derive_kernel_values sets inch to 1 for a small tool diameter, whatever unit was
    // given.
    k.with("lengthOfUnit", [&](std::string_view v) { c->inch = v == "inch" ? 1 : 0; });
}

// Strategy, plunge, leaving and approach.
void read_strategy_and_moves(const key_reader& k, pocket_class* c, pocket_settings_record& s, double d) {
    k.with("strategy", [&](std::string_view v) {
        // Unknown words fall back to 0. Codes 3, 4 and 5 raise a kernel switch of their own here,
        // while the outside-in and reversed switches for 1, 2, 4 and 5 are set later by
        // pocket_prepare.
        c->strategy = v == "outsideIn" ? 1 : v == "outsideInDirect" ? 2 : v == "axisParallel" ? 3
                    : v == "stockOutin" ? 4 : v == "openPocket" ? 5 : 0;
        if (c->strategy == 3) g_pocket_state.pocket_axis_parallel_on = 1;
        if (c->strategy == 4) g_pocket_state.pocket_stock_outin_on = 1;
        if (c->strategy == 5) g_pocket_state.pocket_open_pocket_on = 1;
        s.strategy = static_cast<std::int16_t>(c->strategy);
    });
    k.with("plungeType", [&](std::string_view v) {
        // Any word other than "helical" and "ramp" means 2.
        c->plungeType = v == "helical" ? 1 : v == "ramp" ? 3 : 2;
        s.macro_tmode = static_cast<std::int16_t>(c->plungeType);
    });
    if (k.number("helixRadius", c->helixRadius)) s.macro_trad = c->helixRadius;
    // Angles are given in degrees and held in radians; their settings copies keep the degrees
    // that a keyword file gives and the parameter-file writer writes back.
    if (double deg = 0; k.number("helixPlungeAngle", deg)) {
        c->plunge_angle = deg * pocket_degree;
        s.macro_tswin = deg;
    }
    if (double deg = 0; k.number("helixAngleResolution", deg)) {
        c->helixAngleResolution = deg * pocket_degree;
        s.macro_iwin = deg;
    }
    k.number("leavingLength", c->leavingLength);
    // Only "false" has an effect here, and with a stock code other than 0 derive_kernel_values
    // sets both the field and the kernel switch back to 1.
    k.with("retractEachPlane", [&](std::string_view v) {
        if (v == "false") c->retractEachPlane = g_pocket_state.pocket_retract_each_plane = 0;
    });
    k.with("leavingType", [&](std::string_view v) {
        const int t = move_type(v, false);
        if (t < 0) k.unknown_word(v);
        // An unknown word has been reported by now and is then treated like "none", because max
        // turns the -1 into 0.
        c->leavingType = std::max(t, 0);
    });
    k.with("stockMovement", [&](std::string_view v) {
        // "contour" and unknown words share the code 0, but only the unknown ones are reported.
        // The kernel gets its copy at the end of pocket_read_parameters.
        c->stockMovement = v == "rapid" ? 1 : 0;
        if (v != "rapid" && v != "contour") k.unknown_word(v);
    });
    k.with("approachType", [&](std::string_view v) {
        const int t = move_type(v, true);
        if (t < 0) k.unknown_word(v);
        c->approachType = std::max(t, 0);
    });
    k.number("approachLength", c->approachLength, true);
    k.number("wallAngle", c->wallAngle);
    k.number("cornerRadius", c->cornerRadius);
    // Codes 1 and 3 are the ones whose cutting diameter pocket_prepare reduces when
    // considerToolType is set; every other word gives 2.
    k.with("toolType", [&](std::string_view v) { c->toolType = v == "ballMill" ? 1 : v == "radiusMill" ? 3 : 2; });
    // Shares its field and settings copy with helixPlungeAngle. Being read later, this angle wins
    // when both keys are given.
    if (double deg = 0; k.number("rampAngle", deg)) {
        c->plunge_angle = deg * pocket_degree;
        s.macro_tswin = deg;
    }
    k.number("depthOffset", c->depthOffset);
    if (double r = 0; k.number("referenceDiameter", r)) {
        c->reference_flag = 1;
        c->reference_radius = r * 0.5;
    }
    // Read after referenceDiameter, so here "false" does switch the reference off again, though
    // the radius stays stored. With the useReferenceToolDiameter pair the order is the other way
    // round.
    k.is_true("useReferenceDiameter", c->reference_flag);
    // The factors come after the lengths and override them: a factor of 0.5 with a diameter of 10
    // gives 5. The sign of a factor is kept, unlike that of approachLength.
    if (double f = 0; k.number("approachFactor", f)) c->approachLength = f * d;
    if (double f = 0; k.number("leavingFactor", f)) c->leavingLength = f * d;
}

// Fillets, rest and output switches.
void read_fillets_and_switches(const key_reader& k, pocket_class* c, pocket_settings_record& s) {
    pocket_state& ks = g_pocket_state;
    // The field and the settings record keep the radius as given. Only the kernel's copy is later
    // limited to a quarter of the step-over; the same holds for filletRadius below.
    if (k.number("infeedRadius", c->infeedRadius)) {
        g_pocket_state.pocket_infeed_radius = c->infeedRadius;
        s.infeed_radius = c->infeedRadius;
    }
    if (k.number("filletRadius", c->filletRadius)) {
        ks.pocket_fillet_radius = c->filletRadius;
        s.fillet_radius = c->filletRadius;
    }
    if (k.is_true("completePocket", c->completePocket))
        s.complete_pocket = static_cast<std::int16_t>(c->completePocket);
    if (k.number("stockTolerance", c->stockTolerance)) ks.pocket_stock_tolerance = c->stockTolerance;
    k.number("retractPlane", c->retractPlane);
    if (k.is_true("filletCorners", c->filletCorners)) s.fillet_corners = static_cast<std::int16_t>(c->filletCorners);
    if (k.is_true("considerToolType", c->considerToolType)) {
        s.consider_tooltype = static_cast<std::int16_t>(c->considerToolType);
    }
    k.is_true("cutterCompensation", c->cutterCompensation);
    if (k.is_true("splitPath", c->splitPath)) ks.pocket_split_path = c->splitPath;
    k.is_true("invertSequence", ks.pocket_invert_sequence);
    k.is_true("pocketContour", ks.pocket_contour_pass);
    // Works for one run only, since pocket_read_parameters sets the switch back to 1 before the
    // keys are read.
    k.not_false("reduceContours", ks.pocket_reduce_contours);
    k.with("stepStrategy", [&](std::string_view v) { ks.pocket_step_by_pocket = v == "pocket" ? 1 : 0; });
    k.number("overlap", ks.pocket_overlap);
    k.number("reducedFeedrate", c->reducedFeedrate, true);
    // Strategy 5 clears this field again in pocket_prepare, whatever is given here.
    k.not_false("plungeAtLastPosition", c->plungeAtLastPosition);
    k.is_true("openInsideOut", ks.pocket_open_inside_out);
    k.is_true("noPlunge", ks.pocket_no_plunge);
    k.number("rampAddClearance", g_pocket_state.pocket_ramp_add_clearance, true);
    // Can only switch the spiral on; another word leaves the kernel's value alone. forceInside
    // below works the same way.
    k.with("spiral", [&](std::string_view v) {
        if (v == "true") ks.pocket_spiral = 1;
    });
    k.is_true("allowSingleCut", c->allowSingleCut);
    k.number("singleCutOverlapFactor", c->singleCutOverlapFactor, true);
    k.number("spiralTolerance", ks.pocket_spiral_tolerance, true);
    k.number("surfaceOffset", c->surfaceOffset);
    k.with("forceInside", [&](std::string_view v) {
        if (v == "true") ks.pocket_force_inside = 1;
    });
    k.number("stockOffset", ks.pocket_stock_offset);
    k.not_false("optimizeSingleCut", ks.pocket_optimize_single_cut);
    k.not_false("suppressReduction", ks.pocket_suppress_reduction);
    k.not_false("triggerInfeed", ks.pocket_trigger_infeed);
    k.number("reduceFactor", ks.pocket_reduce_factor, true);
    k.with("trochoidSteps", [&](std::string_view v) {
        // Takes the leading whole number, so "12.7" gives 12 and a text without leading digits
        // gives 0.
        ks.pocket_trochoid_steps = static_cast<int>(std::strtol(std::string(v).c_str(), nullptr, 10));
    });
    k.not_false("arcCorrection", ks.pocket_arc_correction);
}

// The derived step-over, the tool text and the kernel's values; returns the tool text.
std::string derive_kernel_values(pocket_class* c, pocket_settings_record& s, double d) {
    pocket_state& ks = g_pocket_state;
    // 5.-8. Derived values.
    if (c->evaluateRif != 0) c->generateRif = s.gen_rif = 0;
    // The cap comes before the text is built, so that the ratio after ZM and the quarter limit
    // below are both taken from the limited step-over.
    c->step_over = std::min(c->step_over, pocket_step_over_cap * d);
    std::string text;
    // Keeps a zero diameter out of the division; the text then has neither R nor ZM. A diameter of
    // 10 with a step-over of 4 gives "TI0.0 R5.0000 ZM0.400000".
    if (d > 0) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "TI0.0 R%.4lf ZM%4lf", d * 0.5, c->step_over / d);
        text = buf;
    }
    tool_text(c, text, c->startExplicit != 0);
    // Both radii may be at most a quarter of the step-over: with a step-over of 4, a radius of 1.5
    // becomes 1. The comparison needs the final step-over.
    const double quarter = 0.25 * c->step_over;
    if (g_pocket_state.pocket_infeed_radius > quarter) g_pocket_state.pocket_infeed_radius = quarter;
    if (ks.pocket_fillet_radius > quarter) ks.pocket_fillet_radius = quarter;

    // 9.-14. The kernel's values.
    (void)pocket_parse_tool_text(text.c_str());
    // Written after the tool text is parsed, so that the epsilon of this run is the one that
    // stands. pocket_read_parameters repeats this after its second parse.
    ks.pocket_epsilon = c->epsilon;
    ks.pocket_eps_fixed = 1e-4;
    if (d < pocket_inch_tool_diameter) c->inch = 1;
    ks.pocket_eps_tiny = c->epsilon * pocket_eps_tiny_factor;
    s.epsilon = c->epsilon;
    // 13. The angles were converted to radians as their keys were read: converting the fields
    // here would convert an angle kept from an earlier run once more on every run.
    if (c->stock != 0) c->retractEachPlane = ks.pocket_retract_each_plane = 1;
    // The caller keeps the text, because a start point found in the geometry is appended to it
    // later.
    return text;
}

}  // namespace

// Needs a cycle that really is a pocket_class and a settings record that exists, as both are used
// unchecked. A missing required key does not stop the reading: the other keys are still read and
// the values derived, but the geometry is skipped and 0 is returned.
int pocket_read_parameters(cycle_class* cycle) {
    auto* c = static_cast<pocket_class*>(cycle);
    pocket_settings_record& s = *pocket_settings;
    const key_reader k{cycle, cycle->params};
    int result = 1;
    // Sends for instance "1,(toolDiameter)" and clears the result. As the run goes on, one call
    // can report both required keys.
    auto missing = [&](const char* key) {
        const std::string text = std::string("1,(") + key + ")";
        (void)emit_text_pair(cycle, 0, 102, "error", text.c_str());
        result = 0;
    };

    // 1. Resets of every run.
    c->startExplicit = 0;
    s.zustell_ok = 0;
    c->filletRadius = 0;
    g_pocket_state.pocket_fillet_radius = 0;
    g_pocket_state.pocket_reduce_contours = 1;
    // allowSingleCut belongs to the run that gives it: a later run without the key (or the
    // stock strategy's copy of it) must not take single cuts.
    c->allowSingleCut = 0;
    g_pocket_state.pocket_allow_single_cut = 0;

    // 2. Required keys.
    const bool geo = k.with("geoSource", [&](std::string_view v) {
        if (cycle->output_mode != output_mode_pcf) replace_text(c->geometry_source, std::string(v).c_str());
    });
    // A source kept from an earlier run is enough here. The tool diameter below has no such
    // fallback and must be given in every run.
    if (!geo && c->geometry_source == nullptr) missing("geoSource");
    if (!k.number("toolDiameter", c->toolDiameter, true)) missing("toolDiameter");
    const double d = c->toolDiameter;
    // The preset has to be made between reading the diameter and reading the infeed keys, which
    // may replace it.
    c->step_over = d * 0.5;

    read_levels_and_feeds(k, c, s, d);
    read_rest_files(k, c, s);
    read_orientation_and_start(k, c, s);
    read_reference_stock_frame(k, c);
    read_strategy_and_moves(k, c, s, d);
    read_fillets_and_switches(k, c, s);
    std::string text = derive_kernel_values(c, s, d);

    // 15.-17. The input geometry, which may give the start point.
    if (result == 1) result = pocket_read_geometry(cycle, pocket_read_input);
    g_pocket_state.pocket_stock_movement = c->stockMovement;
    // The startExplicit key sets both flags, and its start point is then already in the text. A
    // set field with an unset settings flag therefore means the geometry gave the point, so XA and
    // YA are added and the whole text, radius and ratio included, is parsed again.
    if (c->startExplicit != 0 && s.zustell_ok == 0) {
        tool_text(c, text, true);
        (void)pocket_parse_tool_text(text.c_str());
        g_pocket_state.pocket_epsilon = c->epsilon;
        g_pocket_state.pocket_eps_fixed = 1e-4;
    }
    return result;
}

}  // namespace tarnwick
