// The level pocket runner: parameter file from the Z-level settings, optional arc reduction of
// the level's contours, the in-process pocket cycle with its output in "tmp.pof", read-back
// through the default POF hooks, and the two relaxed retries.
#include "pocket/cycle/pocket_level_run.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "cycle/base/comp_scale.h"
#include "cycle/base/cycle.h"
#include "cycle/base/cycle_errors.h"
#include "cycle/base/messages.h"
#include "cycle/base/param_list.h"
#include "cycle/base/sysutil.h"
#include "cycle/base/zfin_settings.h"
#include "cycle/base/zlevel_start.h"
#include "cycle/output/pof_reader.h"
#include "cycle/output/pof_writer.h"
#include "models/arc_recognition.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/cycle/pocket_hooks.h"
#include "pocket/cycle/tolerances.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

namespace {

constexpr const char* dash_line =
    "; ----------------------------------------------------------------------\n";
constexpr std::size_t path_size = 1024;

struct work_path {
    // Holds the cut text when the path did not fit, so ok has to be tested before the text is
    // relied on.
    char text[path_size]{};
    bool ok = false;
};

work_path in_tmp(const char* name) {
    work_path p;
    p.ok = pocketsub_path(p.text, sizeof p.text, zfin_settings_get()->tmp_dir.data(), name) == 1;
    return p;
}

bool unsafe_path(const char* path) { return std::strpbrk(path, "\"\r\n") != nullptr; }

// The result file holds an error record whose text is the bare code.
bool holds_bare_error(const char* path) {
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return false;
    char line[1024];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f) != nullptr) {
        found = std::strstr(line, "error(103)") != nullptr || std::strstr(line, "error(207)") != nullptr;
    }
    std::fclose(f);
    return found;
}

// The pattern must hold exactly one integer conversion, which receives the current copy number.
// The name has no directory, so the copy goes to the process's current directory and not to the
// work directory.
void debug_copy(const char* source, const char* pattern) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, g_pocket_state.kept.debug_count);
    (void)file_copy(source, name);
}

}  // namespace

// The mode stays until it is set again. It selects lines in the parameter file, and any value
// other than 0 also makes pocketsub_run install the pocket mark callback.
void pocketsub_set_mode(int mode) { g_pocket_state.sub.pocketsub_mode = mode; }

int pocketsub_debug_count() { return g_pocket_state.kept.debug_count; }

int pocketsub_path(char* out, std::size_t size, const char* directory, const char* name) {
    if (out == nullptr || size == 0 || directory == nullptr || name == nullptr) return 0;
    const std::size_t n = std::strlen(directory);
    const bool slash = n > 0 && directory[n - 1] != '/' && directory[n - 1] != '\\';
    const int w = std::snprintf(out, size, "%s%s%s", directory, slash ? "/" : "", name);
    // snprintf returns the length the whole text needs, without its terminator, so it must be less
    // than size. "C:/tmp" with "tmp.pof" needs 14 characters and thus a buffer of at least 15.
    return w >= 0 && static_cast<std::size_t>(w) < size ? 1 : 0;
}

void pocketsub_slashes(char* path) {
    if (path == nullptr) return;
    for (char* p = path; *p != '\0'; ++p) {
        if (*p == '\\') *p = '/';
    }
}

namespace {

// The parameter file of one attempt; axis ends it with the axis-parallel strategy, which as
// the later line wins over any strategy written before it.
int write_pcf(const char* path, double a, double b, int stock, bool axis) {
    const zfin_settings& z = *zfin_settings_get();
    work_path geometry = in_tmp("tmp.kvx");
    if (path == nullptr || !geometry.ok) return 0;
    pocketsub_slashes(geometry.text);
    // A quote or line end would end the entry and let the rest of the path stand as entries.
    if (unsafe_path(geometry.text)) return 0;
    std::FILE* f = std::fopen(path, "wt");
    if (f == nullptr) return 0;
    const std::time_t now = std::time(nullptr);
    std::fputs(dash_line, f);
    // ctime ends its text with a line feed, so the format has none.
    std::fprintf(f, "; PCF cvpocktl - %s", std::ctime(&now));
    std::fputs(dash_line, f);
    std::fputs("\n", f);
    std::fprintf(f, "  geoSource         :=  \"%s\"\n", geometry.text);
    if (z.complete_pocket == 0) {
        std::fputs("  edgeMovement      :=  true\n", f);
        std::fputs("  completePocket    :=  false\n", f);
    } else {
        std::fputs("  completePocket    :=  true\n", f);
    }
    std::fprintf(f, "  clearancePlane    :=  %.4lf\n", 10.0);
    std::fprintf(f, "  clearanceDistance :=  %.4lf\n", 1.0);
    // The diameter leaves out the horizontal allowance, and planeAllowance below carries the
    // opposite amount. With a = 6 and an allowance of 1, the diameter is 10 and planeAllowance is
    // -5.
    std::fprintf(f, "  toolDiameter      :=  %.4lf\n", (a - z.aufmass_hori) * 2.0);
    if (z.outside_in == 1) {
        std::fputs("  strategy          :=  outsideIn\n", f);
    } else if (z.outside_in == 2) {
        std::fputs("  strategy          :=  stockOutin\n", f);
        if (z.macro_tmode == 3 && z.ramp_inside != 0) std::fputs("  forceInside       :=  true\n", f);
        std::fprintf(f, "  stockOffset       :=  %.4lf\n", z.stock_xyoffset);
    } else if (z.outside_in == 3) {
        std::fputs("  strategy          :=  axisParallel\n", f);
    }
    if (z.no_plunge != 0) std::fputs("  noPlunge           := true\n", f);
    if (z.allow_single_cut != 0) {
        std::fputs("  allowSingleCut         := true\n", f);
        std::fprintf(f, "  singleCutOverlapFactor := %.4lf\n", z.single_cut_factor);
        std::fputs(z.optimize_singlecut != 0 ? "  optimizeSingleCut      := true\n"
                                             : "  optimizeSingleCut      := false\n",
                   f);
    }
    if (z.troch_count != 0) std::fprintf(f, "  trochoidSteps   := %d\n", static_cast<int>(z.troch_count));
    // With stock, the step-over is held to at most a: a setting of 8 with a = 6 writes 6.000.
    // big_stepfactor_outin lifts that limit.
    if (stock != 0 && z.big_stepfactor_outin == 0) {
        std::fprintf(f, "  infeedLength      :=  %.3lf\n", z.horizustel < a ? z.horizustel : a);
    } else {
        std::fprintf(f, "  infeedLength      :=  %.3lf\n", z.horizustel);
    }
    // Surface, infeed and depth together describe a single cut of depth 1 that ends at level b.
    // For b = -5 the surface is -4 and the bottom -5.
    std::fprintf(f, "  surface           :=  %.4lf\n", b + 1.0);
    std::fprintf(f, "  infeedDepth       :=  %.4lf\n", 1.0);
    std::fprintf(f, "  depth             :=  %.4lf\n", 1.0);
    std::fprintf(f, "  epsilon           :=  %.7lf\n", 0.001);
    if (z.bearbeitricht > 2) {
        if (z.fillet_radius > pocketsub_radius_zero)
            std::fprintf(f, "  filletRadius      :=  %.3lf\n", z.fillet_radius);
        if (z.infeed_radius > pocketsub_radius_zero)
            std::fprintf(f, "  infeedRadius      :=  %.3lf\n", z.infeed_radius);
        if (z.fillet_pocket != 0 && z.fillet_corners != 0) std::fputs("  filletCorners     :=  true\n", f);
    }
    if (z.consider_tooltype != 0) {
        if (z.bearbeitricht > 2) std::fputs("  considerToolType  :=  true\n", f);
        if (z.frtyp == 1) {
            std::fputs("  toolType          :=  ballMill\n", f);
        } else if (z.frtyp == 3) {
            std::fputs("  toolType          :=  radiusMill\n", f);
            std::fprintf(f, "  cornerRadius      :=  %.6lf\n", z.frbogen);
            if (z.bearbeitricht <= 2) {
                // A second infeedLength, reduced to the share of the tool's diameter that is flat.
                // With radius 5, corner radius 1 and step-over 6, it is 8 * 6 / 10 = 4.8.
                std::fprintf(f, "  infeedLength      :=  %.3lf\n",
                             (z.frradius - z.frbogen) * 2.0 * z.horizustel / (2.0 * z.frradius));
            }
        } else {
            std::fputs("  toolType          :=  endMill\n", f);
        }
    }
    std::fputs(z.seite == 1 ? "  orientation       :=  counterClockwise" : "  orientation       :=  clockwise", f);
    std::fputs("\n", f);
    std::fputs("  oriAutomatic      :=  full\n", f);
    // This strategy line comes after the one chosen from outside_in, so that it takes its place.
    // The allowance is measured from the step-over here: step-over 4 with a = 6 gives -2.
    if (g_pocket_state.sub.pocketsub_mode == pocketsub_mode_outside_in_direct) {
        std::fprintf(f, "  planeAllowance    :=  %.4lf\n", z.horizustel - a);
        std::fputs("  strategy          :=  outsideInDirect\n", f);
        std::fputs("  pocketContour     :=  true\n", f);
    } else {
        std::fprintf(f, "  planeAllowance    :=  %.4lf\n", z.aufmass_hori - a);
    }
    // Switched off only for the third attempt of pocketsub_run, which sets it back to 1
    // afterwards.
    if (g_pocket_state.sub.pocketsub_reduce_on == 0) std::fputs("  reduceContours    :=  false\n", f);
    std::fputs("  generateRif       :=  false\n", f);
    if (g_pocket_state.sub.pocketsub_mode == pocketsub_mode_inverted) std::fputs("  invertSequence     := true\n", f);
    if (stock != 0) {
        std::fputs("  stock             :=  true \n", f);
        std::fprintf(f, "  stockTolerance    := %.3lf\n", comp_scale * z.resolution);
    } else {
        std::fputs("  stock             :=  false\n", f);
    }
    std::fputs(z.stock_movement == 1 ? "  stockMovement     :=  rapid\n" : "  stockMovement     :=  contour\n", f);
    if (z.zustell_ok != 0) {
        std::fputs("\n", f);
        std::fputs("  startExplicit     :=  true\n", f);
        std::fprintf(f, "  startX            :=  %.4lf\n", zlevel_level_start.x);
        std::fprintf(f, "  startY            :=  %.4lf\n", zlevel_level_start.y);
        std::fputs("\n", f);
    }
    if (z.trochoide != 0) std::fputs("  splitPath         := true\n", f);
    // Must stay behind both other places that write a strategy, or one of those would win.
    if (axis) std::fputs("  strategy          :=  axisParallel\n", f);
    std::fputs("  NCOutp            :=  false\n", f);
    std::fputs("\n", f);
    std::fputs(dash_line, f);
    const bool written = std::ferror(f) == 0;
    // The error flag is read before the stream is closed, and fclose stands first so that it runs
    // in either case. A failure while flushing the last data therefore also counts.
    return std::fclose(f) == 0 && written ? 1 : 0;
}

}  // namespace

int pocketsub_write_pcf(const char* path, double a, double b, int stock) {
    return write_pcf(path, a, b, stock, false);
}

void pocketsub_after_attempt_set(pocketsub_after_attempt_fn hook) { g_pocket_state.sub.after_attempt = hook; }

// Sets its file names on pocket_cycle_class but starts pocket_current_cycle, so the two must be
// the same object. run_attempt sees to this before the call.
int pocketsub_exec_cycle(const char* path, const char* name) {
    const std::string file_arg = std::string("-s") + (path != nullptr ? path : "");
    // The entries point into file_arg and name, which must both stay alive until the start has
    // read them.
    const char* argv[] = {name, file_arg.c_str(), "-POF"};
    cycle_class& c = pocket_cycle_class;
    c.params = param_set(c.params, "parameters", "kvCCP_p.mlt", param_from_pocket_writer);
    c.params = param_set(c.params, "algorithm", "kvCCP_a.mlt", param_from_pocket_writer);
    c.params = param_set(c.params, "layers", "kvCCP_y.mlt", param_from_pocket_writer);
    c.params = param_set(c.params, "geoOut", "kvCCP.kVX", param_from_pocket_writer);
    c.params = param_set(c.params, "MessageFile", "kvCCPdef.err", param_from_pocket_writer);
    (void)pocket_set_file_reader(g_pocket_state.pocket_current_cycle);
    if (cycle_start(g_pocket_state.pocket_current_cycle, argv, 3, 0) == 1)
        return cycle_run(g_pocket_state.pocket_current_cycle);
    // A failed start gives 1 so that run_attempt, which accepts only 0, treats it like a failed
    // run.
    return 1;
}

namespace {

// One attempt with the named cycle: 1, or -1.
int run_attempt(double a, double b, point_list* list, int stock, const char* cycle_name, bool axis) {
    const zfin_settings& z = *zfin_settings_get();
    g_pocket_state.pocket_current_cycle = &pocket_cycle_class;
    // Emptied first, so that the points found afterwards come from this attempt alone. The hooks
    // keep the list pointer after the return, until another list is named.
    if (list != nullptr) list->count = 0;
    pocketsub_result_set(list);

    const work_path pcf = in_tmp("tmp.pcf");
    if (!pcf.ok || write_pcf(pcf.text, a, b, stock, axis) != 1) {
        (void)msg_double(9, 1001, "* Error writing pcf file", 0);
        return -1;
    }
    const work_path kvx = in_tmp("tmp.kvx");
    const work_path reduced = in_tmp("tmp_red.kvx");
    const bool debug = (z.grdraw & pocketsub_debug_copies_bit) != 0;
    if (debug) {
        // Raised once, before the first copy, so that all copies of one attempt carry the same
        // number.
        ++g_pocket_state.kept.debug_count;
        debug_copy(kvx.text, "vred_%d.kvx");
    }
    const double tolerance = z.pock_tol_intern > 0 ? z.pock_tol_intern : 0.5 * zfin_precision() * comp_scale;
    // Without a positive tolerance there is nothing to reduce by.
    if (z.arc_opti != 0 && tolerance > 0) {
        // The reduced file replaces the contours only on success, and the old file is removed
        // first because rename may refuse an existing target. Retries then start from the reduced
        // contours. After a failure the original file is used unchanged.
        if (arc_line_recognition(reduced.text, kvx.text, tolerance) == 1) {
            (void)std::remove(kvx.text);
            (void)std::rename(reduced.text, kvx.text);
        } else {
            (void)std::remove(reduced.text);
        }
    }
    if (debug) debug_copy(kvx.text, "nred_%d.kvx");

    const work_path pof = in_tmp("tmp.pof");
    std::FILE* out = pof.ok ? std::fopen(pof.text, "wt") : nullptr;
    if (out == nullptr) {
        (void)msg_double(9, 1000, "* Fehler beim Oeffnen der POF Datei", 0);
        return -1;
    }
    // The stream in use is remembered and selected again after the run, so an outer cycle's output
    // continues where it was.
    std::FILE* kept = pof_output_stream();
    (void)pof_select_output(out);
    const int code = pocketsub_exec_cycle(pcf.text, cycle_name);
    // Closed before the copies and the read-back, since buffered output would otherwise be absent
    // from the file.
    std::fclose(out);
    (void)pof_select_output(kept);
    if (debug) {
        debug_copy(pcf.text, "tmppcf_%d.pcf");
        debug_copy(pof.text, "tmppof_%d.pof");
    }
    // Reading happens even when the cycle reported a failure, so a failed attempt can leave points
    // in the list. pocketsub_run empties it for that reason.
    const int read = pof_to_dxf(pof.text);
    // A failed cycle run, or one that reported only a bare code, gives no usable path.
    if (read < 0 || code != 0 || holds_bare_error(pof.text)) return -1;
    return 1;
}

// Hands the result on unchanged. Early failures, such as an unwritten parameter file, pass through
// here too, so one pocketsub_run can call the hook up to three times.
int after_attempt(int result) {
    if (g_pocket_state.sub.after_attempt != nullptr) g_pocket_state.sub.after_attempt(result);
    return result;
}

}  // namespace

int pocketsub_run_ccp(double a, double b, point_list* list, int stock) {
    return after_attempt(run_attempt(a, b, list, stock, "kvCCP", false));
}

// Runs the same cycle object as pocketsub_run_ccp; only the program name in the arguments and the
// closing strategy line differ.
int pocketsub_run_axcp(double a, double b, point_list* list, int stock) {
    return after_attempt(run_attempt(a, b, list, stock, "kvAxCp", true));
}

int pocketsub_run(double a, double b, point_list* list, int stock) {
    zfin_settings& z = *zfin_settings_get();
    const double fillet = z.fillet_radius;
    // Both conditions are taken once at the start, so that exactly the callbacks installed here
    // are cleared at the end.
    const bool marks = g_pocket_state.sub.pocketsub_mode != 0;
    const bool end_marks = z.ramp_inside != 0;
    if (marks) pof_reader_on_pocket_set(pocketsub_on_pocket_mark);
    if (end_marks) pof_reader_on_end_set(pocketsub_on_end_mark);
    auto empty = [&] {
        if (list != nullptr) list->count = 0;
    };

    // Errors are kept quiet for the first two attempts, because a retry may still succeed. The
    // third runs without this, so its errors are reported.
    cycle_error_quiet(1);
    int r = pocketsub_run_ccp(a, b, list, stock);
    cycle_error_quiet(0);
    if (r < 0) {
        empty();
        // Fillets are dropped for the second attempt only; the saved radius is back before the
        // third.
        z.fillet_radius = 0;
        z.horizustel *= pocketsub_retry_factor_2;
        cycle_error_quiet(1);
        r = pocketsub_run_ccp(a, b, list, stock);
        cycle_error_quiet(0);
        z.fillet_radius = fillet;
        // Dividing restores the caller's step-over, so the third factor applies to the original
        // value and not to the reduced one. A step-over of 10 is tried as 10, 9.5 and 9.
        z.horizustel /= pocketsub_retry_factor_2;
    }
    if (r < 0) {
        empty();
        z.horizustel *= pocketsub_retry_factor_3;
        g_pocket_state.sub.pocketsub_reduce_on = 0;
        r = pocketsub_run_ccp(a, b, list, stock);
        g_pocket_state.sub.pocketsub_reduce_on = 1;
        z.horizustel /= pocketsub_retry_factor_3;
        if (r < 0) empty();
    }
    if (marks) pof_reader_on_pocket_clear();
    if (end_marks) pof_reader_on_end_clear();
    return r;
}

}  // namespace tarnwick
