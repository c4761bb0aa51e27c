// The contour reader of the pocket cycle. Values set the attributes of the contour being read
// (a brace resets them to the cycle's values); the "L", "A" and "P" objects directly inside a
// "Contour" give its elements and start point, which collect in the first work array until
// the contour's closing brace stores them as a layer entry.
#include "pocket/cycle/pocket_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cycle/base/emit.h"
#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/param_list.h"
#include "models/kvx_elem.h"
#include "models/kvx_symbols.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/kernel/contour_clean.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_switches.h"

namespace tarnwick {

namespace {

bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Returns the parameter's text as an owned string. The copy that param_get hands out is released
// here, so callers free nothing. A missing parameter and one with empty text both come back empty.
std::string param_text(const cycle_class* c, const char* name) {
    char* v = param_get(c->params, name);
    if (v == nullptr) return {};
    std::string s = v;
    sys_free(v);
    return s;
}

// The reader's state for one file.
struct reader {
    cycle_class* cycle = nullptr;
    pocket_class* pc = nullptr;
    const char* layer = nullptr;
    int which = 0;
    kvx_symbols* symbols = nullptr;
    // End position of the last element read, kept as text and handed to the coordinate parser for
    // the next element. A new contour does not reset it.
    std::string cur_x, cur_y;
    int depth = 0;
    bool in_contour = false;
    // Brace depth at which the "Contour" object stood, before its own brace. With a contour met at
    // depth 1, its elements are read at depth 2 and it is stored when a closing brace brings the
    // depth back to 1.
    int contour_depth = 0;
    int count = 0;
    double allowance = 0, depth_extent = 0, surface = 0;
    int side = 0, stock = 0, reverse = 0, pocket = 0;
    double ref_z = 0;
    bool failed = false;

    // An offset larger than the depth gives 0, not a negative extent: depth 10 with offset 3 gives
    // 7, with offset 12 it gives 0.
    double default_depth_extent() const { return std::max(0.0, pc->depth - pc->depthOffset); }
    void reset_attributes() {
        allowance = pc->planeAllowance;
        depth_extent = default_depth_extent();
        side = 0;
        surface = pc->surface;
        stock = 0;
        reverse = 0;
    }
};

// Takes one value entry. Attributes such as side and allowance are read only when the contour
// closes, so they hold for the whole contour, while the clip tag is copied into each element as it
// is read.
void on_value(reader& r, const kvx_elem& e) {
    pocket_state& cs = g_pocket_state;
    const char* name = e.name != nullptr ? e.name : "";
    const char* text = e.index != nullptr ? e.index : "";
    (void)kvx_symbol_set(r.symbols, name, text);  // a refused variable changes nothing here
    pocket_class* pc = r.pc;
    if (same(name, "precision")) {
        // A precision already in the parameter list wins over the file. When there is none, the
        // file's value is used and recorded as a parameter, so a second precision value in the
        // file finds it and changes nothing.
        char* given = param_get(r.cycle->params, "precision");
        if (given == nullptr) {
            num_precision_set(static_cast<std::uint16_t>(std::strtol(text, nullptr, 10)));
            r.cycle->params = param_set(r.cycle->params, "precision", text, param_from_module);
            (void)emit_text_pair(r.cycle, 0, 108, "precision", text);
        }
        sys_free(given);
    } else if (same(name, "sideOfCompensation")) {
        r.side = same(text, "leftOfContour") ? 1 : same(text, "rightOfContour") ? -1 : 0;
    } else if (same(name, "planeAllowance")) {
        r.allowance = num_atof(text);
    } else if (same(name, "depth")) {
        r.depth_extent = std::max(0.0, num_atof(text) - pc->depthOffset);
    } else if (same(name, "surface")) {
        r.surface = num_atof(text);
    } else if (same(name, "stock")) {
        // Only "true" has an effect here. A later "false" does not clear the mark; the reset at an
        // opening brace does.
        if (same(text, "true")) r.stock = 1;
    } else if (same(name, "pocket")) {
        r.pocket = same(text, "true") ? 1 : 0;
    }
    const bool clip_strategy = pc->stock > 0 || (pc->strategy >= 2 && pc->strategy <= 5);
    if ((same(name, "clip") && clip_strategy) || pc->evaluateRif != 0) {
        if (same(text, "true")) {
            cs.pocket_input_tag = -1;
            // This looks at the stock mark read so far, so a stock value has to stand before the
            // clip value to keep stockMovement from being set.
            if (r.stock == 0) pc->stockMovement = 1;
        } else {
            cs.pocket_input_tag = 0;
        }
    }
    if (same(name, "reverse")) {
        if (!same(text, "false")) r.reverse = 1;
    } else if (same(name, "bnd")) {
        // The boundary mark refines an active clip tag and leaves tag 0 alone, so clip must come
        // first. For example, clip "true" gives -1 and a following bnd "true" gives -2 for the
        // next element.
        if (same(text, "false")) {
            if (cs.pocket_input_tag < 0) cs.pocket_input_tag = -1;
        } else if (cs.pocket_input_tag < 0) {
            cs.pocket_input_tag = -2;
        }
    }
}

// Reads one "L", "A" or "P" object of the contour; false when the work array is full or
// memory runs out.
bool on_element(reader& r, const kvx_elem& e, const char* name) {
    const bool line = same(name, "L"), arc = same(name, "A"), point = same(name, "P");
    if (!line && !arc && !point) return true;
    kvx_coord_text coords;
    // The parser starts from the current position. By the use below, part 0 is the start, part 1
    // the end and part 2 the centre.
    kvx_coord_clear(&coords, r.cur_x.c_str(), r.cur_y.c_str(), nullptr);
    if (kvx_coord_parse(&coords, &e) < 0) return false;
    // Text that does not start with a number leaves v untouched and so reads as 0.
    auto at = [&](int axis, int part) {
        double v = 0;
        (void)std::sscanf(coords.part[axis][part].c_str(), "%lf", &v);
        return v;
    };
    r.cur_x = coords.part[0][1];
    r.cur_y = coords.part[1][1];
    if (point) {
        // The first start point wins. A start already marked explicit in the cycle, or an earlier
        // "P", makes this one count for nothing.
        if (r.pc->startExplicit == 0) {
            r.pc->startExplicit = 1;
            r.pc->startX = at(0, 0);
            r.pc->startY = at(1, 0);
        }
        return true;
    }
    // Checked before storing, because elem_store does not check its index. The last usable index
    // is pocket_work_max - 1.
    if (r.count >= pocket_work_max) {
        pocket_error_message_number(pocket_error_input_too_long);
        return false;
    }
    pocket_element el{};
    el.tag = g_pocket_state.pocket_input_tag;
    if (line) {
        el = elem_make_line(at(0, 0), at(1, 0), at(0, 1), at(1, 1), g_pocket_state.pocket_input_tag);
    } else {
        el.type = elem_type_arc;
        el.sx = at(0, 0);
        el.sy = at(1, 0);
        el.ex = at(0, 1);
        el.ey = at(1, 1);
        el.cx = at(0, 2);
        el.cy = at(1, 2);
        // The radius comes from the start point alone; the end point is not compared with it. A
        // start of (3,4) about centre (0,0) gives 5.
        el.r = std::hypot(el.sx - el.cx, el.sy - el.cy);
        el.dir = coords.o.starts_with("-") ? -1 : 1;
    }
    elem_store(g_pocket_state.work.pocket_elems_a, r.count, el);
    ++r.count;
    return true;
}

// Stores the contour read so far as a layer entry; false when the allowance table is full or
// the layer refuses the entry.
bool store_contour(reader& r) {
    if (r.count == 0) return true;  // a start point alone is no contour
    if (g_pocket_state.pocket_allowance_counter < 0 ||
        g_pocket_state.pocket_allowance_counter >= pocket_allowances_max) {
        (void)cycle_emit_error(r.cycle, "103");
        return false;
    }
    // One slot is taken per contour that has elements, before cleaning, so a contour dropped
    // further down still uses one. Clamps contours continue after those of the input, since only
    // the input read resets the counter.
    g_pocket_state.pocket_contour_allowances[g_pocket_state.pocket_allowance_counter++] = r.allowance;

    layer_entry h{};
    h.ccw = 1;
    h.left_side = r.side == 1 ? 1 : 0;
    h.group = r.which == pocket_read_input ? 1 : 0;
    // Both levels move with the tool reference, since the bottom is derived from the top. With
    // reference 0, surface 5, offset 1 and extent 4, the top is 6 and the bottom 2.
    h.z_top = r.ref_z + r.surface + r.pc->surfaceOffset;
    h.z_bottom = h.z_top - std::fabs(r.depth_extent);
    h.link = 1;
    h.stock = static_cast<std::int16_t>(r.stock);
    h.allowance = r.allowance;
    h.pocket_mark = static_cast<std::int16_t>(r.pocket);

    int n = r.count;
    // Inch contours are cleaned in scaled-up form. The scale is reset only after the elements have
    // been scaled back down, and the later steps then work in the file's units again.
    if (r.pc->inch != 0) {
        pocket_scale_choose();
        contour_scale_up(g_pocket_state.work.pocket_elems_a, n);
    }
    n = contour_clean(g_pocket_state.work.pocket_elems_a, n);
    if (r.pc->inch != 0) {
        contour_scale_down(g_pocket_state.work.pocket_elems_a, n);
        pocket_scale_reset();
    }
    if (r.reverse != 0) contour_reverse(g_pocket_state.work.pocket_elems_a, n);
    // Two straight lines cannot enclose an area, so such a contour is skipped and reading goes on.
    // Two elements with an arc among them can, and are kept.
    if (n == 2 && elem_is_line(g_pocket_state.work.pocket_elems_a[0]) &&
        elem_is_line(g_pocket_state.work.pocket_elems_a[1]))
        return true;
    n = contour_merge_lines(g_pocket_state.work.pocket_elems_a, n);
    // The count is set only now, because cleaning and merging can both shorten the contour.
    h.count = n;
    if (layer_insert(r.layer, g_pocket_state.work.pocket_elems_a, &h, -1) != 1) {
        (void)cycle_emit_error(r.cycle, "103");
        return false;
    }
    return true;
}

bool on_object(reader& r, const kvx_elem& e) {
    const char* name = e.name != nullptr ? e.name : "";
    if (same(name, "Contour")) {
        r.count = 0;
        r.in_contour = true;
        r.contour_depth = r.depth;
        return true;
    }
    // Objects outside a contour, or nested deeper than directly inside it, are passed over without
    // an error.
    if (!r.in_contour || r.depth != r.contour_depth + 1) return true;
    const bool ok = on_element(r, e, name);
    // Brings -2 back to -1, so a boundary mark holds for one object only while the clip itself
    // stays active.
    if (g_pocket_state.pocket_input_tag < 0) g_pocket_state.pocket_input_tag = -1;
    return ok;
}

bool on_close(reader& r) {
    (void)kvx_scope_pop(r.symbols);  // at the outermost scope nothing to close
    // A closing brace without an opening one is ignored, which keeps the depth from going
    // negative.
    if (r.depth <= 0) return true;
    --r.depth;
    if (r.in_contour && r.depth == r.contour_depth) {
        r.in_contour = false;
        return store_contour(r);
    }
    return true;
}

}  // namespace

double pocket_tool_reference_offset_z(const cycle_class* cycle) {
    const auto* pc = static_cast<const pocket_class*>(cycle);
    if (param_text(cycle, "toolReference") != "center") return 0.0;
    if (pc->toolType == 1) return pc->toolDiameter * 0.5;
    if (pc->toolType == 3) return pc->cornerRadius;
    return 0.0;
}

void elem_store(pocket_element* work, int index, const pocket_element& element) {
    work[index] = element;
}

// Works in place: out is the last element kept and stays behind i, so nothing unread is
// overwritten. Lines (0,0)-(5,0), (5,0)-(9,0), (9,0)-(9,4) become two, the first now ending at
// (9,0). The last line is not compared with the first.
int contour_merge_lines(pocket_element* elems, int count) {
    if (elems == nullptr || count < 2) return count;
    int out = 0;
    for (int i = 1; i < count; ++i) {
        pocket_element& prev = elems[out];
        const pocket_element& cur = elems[i];
        pt2 t_end{}, t_start{};
        const bool merge = elem_is_line(prev) && elem_is_line(cur) && prev.tag == cur.tag &&
                           elem_tangent(&prev, &t_end, 2) == 1 &&
                           elem_tangent(&cur, &t_start, 1) == 1 &&
                           std::fabs(t_end.x - t_start.x) < pocket_tangent_min &&
                           std::fabs(t_end.y - t_start.y) < pocket_tangent_min;
        if (merge) {
            elem_put_end(prev, elem_end(cur));
        } else {
            elems[++out] = cur;
        }
    }
    return out + 1;
}

int pocket_read_geometry(cycle_class* cycle, int which) {
    auto* pc = static_cast<pocket_class*>(cycle);
    reader r;
    r.cycle = cycle;
    r.pc = pc;
    r.which = which;
    r.ref_z = pocket_tool_reference_offset_z(cycle);
    const char* path = nullptr;
    if (which == pocket_read_input) {
        g_pocket_state.pocket_allowance_counter = 0;
        r.layer = "INPUT";
        // The entries of a run whose later stages did not release them go first.
        if (layer_fresh("INPUT") != 1) {
            (void)cycle_emit_error(cycle, "103");
            return 0;
        }
        path = pc->geometry_source;
    } else {
        r.layer = "CLAMPS";
        path = pc->clamps;
    }
    if (path == nullptr) {
        (void)emit_text_pair(cycle, 0, 101, "error", "5");
        return 0;
    }
    kvx_header header{};
    std::FILE* stream = kvx_file_open(path, &header);
    // Cleared before the stream is tested, so the failure path needs no release of its own.
    kvx_header_clear(&header);
    if (stream == nullptr) {
        const std::string text = std::string("6,(") + path + ")";
        (void)emit_text_pair(cycle, 0, 101, "error", text.c_str());
        return 0;
    }
    kvx_symbols_owner symbols{kvx_symbols_new()};
    if (!symbols) {
        kvx_file_close(stream);
        (void)emit_text_pair(cycle, 0, 101, "error", "4");
        return 0;
    }
    r.symbols = symbols.get();
    // Puts the cycle's own surface and depth into the symbol table before the first element is
    // read. Values in the file are set later under the same names.
    for (const char* preset : {"surface", "depth"}) {
        const std::string v = param_text(cycle, preset);
        if (!v.empty()) (void)kvx_symbol_set(r.symbols, preset, v.c_str());
    }
    r.cur_x = param_text(cycle, "currentX");
    r.cur_y = param_text(cycle, "currentY");
    r.reset_attributes();

    kvx_elem e{};
    e.body_start = e.body_end = -1;
    bool ok = true;
    // A contour is stored only at its closing brace, so one still open when reading ends is left
    // out. After a failure the contours stored earlier remain in the layer.
    while (ok && kvx_read_elem(stream, &e) == 1) {
        switch (e.kind) {
            case 'v': on_value(r, e); break;
            case 'o': ok = on_object(r, e); break;
            case '{':
                (void)kvx_scope_push(r.symbols);  // without memory the scope stays shared
                // There is no stack of attributes: an opening brace discards what was set before
                // it, and the closing brace does not bring it back.
                r.reset_attributes();
                ++r.depth;
                break;
            case '}': ok = on_close(r); break;
            default: break;
        }
    }
    kvx_elem_clear(&e);
    kvx_file_close(stream);
    return ok ? 1 : 0;
}

}  // namespace tarnwick
