// The sibling library bindings. A library handle is held only inside one binding: a small
// owner unloads it on every return path.
#include "models/zboundary.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "cycle/base/fileutil.h"
#include "cycle/base/messages.h"
#include "cycle/base/sysutil.h"
#include "models/zboundary_keep.h"
#include "platform/sibling_lib.h"

namespace tarnwick {
namespace {

// Computes machining boundaries by calling sibling libraries that are loaded for one call and
// unloaded again. Settings live in the variables below: the setters fill them, zboundary_run_start
// resets them, and the bindings read them at each call. A binding loads its library, passes on the
// transformation and switches that apply, looks up the main export and calls it. boundaries_create
// ties the steps together: facet file, then outline, then offset boundaries. As the settings are
// shared by the whole process, they must be set after the run start and before the call.
int g_zboundary_v90 = 0;
int g_outside_only = 0;
int g_backdraft = 0;
// A magnitude below zboundary_distance_min, such as the 0 after a run start, makes
// boundaries_create use the default distance.
double g_outline_distance = 0;

struct transformation {
    double scale = 0;
    double origin[3] = {0, 0, 0};
    double x_axis[3] = {0, 0, 0};
    double y_axis[3] = {0, 0, 0};
    double z_axis[3] = {0, 0, 0};
};
transformation g_transformation;

// unique_ptr calls this only for a handle that is not null, so a failed load needs no test here.
struct library_unload {
    void operator()(void* handle) const noexcept { sibling_unload(handle); }
};
using library_owner = std::unique_ptr<void, library_unload>;

// Gives an empty owner both when the path does not fit and when the library cannot be loaded;
// callers treat the two alike.
library_owner load(const char* library_dir, const char* name) {
    char path[zboundary_path_max + 1];
    if (zboundary_library_path(path, sizeof path, library_dir, name) != 1) return nullptr;
    return library_owner{sibling_load(path)};
}

// F must match the signature of the export exactly, since the cast checks nothing. The pointer is
// valid only while lib holds the library.
template <class F>
F lookup(const library_owner& lib, const char* name) {
    return reinterpret_cast<F>(sibling_symbol(lib.get(), name));
}

const char* zboundary_name() {
    return g_zboundary_v90 != 0 ? zboundary_library_name_v90 : zboundary_library_name;
}

// SetTransformation with the stored values when the library has it: its result, or 0.
int set_transformation(const library_owner& lib, bool* present) {
    auto fn = lookup<set_transformation_fn>(lib, "SetTransformation");
    *present = fn != nullptr;
    if (fn == nullptr) return 0;
    transformation t = g_transformation;  // the library gets copies it may not keep
    return fn(t.scale, t.origin, t.x_axis, t.y_axis, t.z_axis);
}

// A library without the switch is left as it is, and the caller is not told.
void switch_on(const library_owner& lib, const char* name) {
    if (auto fn = lookup<switch_fn>(lib, name)) (void)fn(1);  // the switches report nothing
}

// The limit leaves room for the terminator in a buffer of zboundary_path_max + 1 characters. Null
// is refused too.
bool fits(const char* text) { return text != nullptr && std::strlen(text) <= zboundary_path_max; }

int path_in(char* out, std::size_t size, const char* dir, const char* name) {
    return path_join(dir != nullptr ? dir : "", out, size, name);
}

}  // namespace

int zboundary_library_path(char* out, std::size_t size, const char* library_dir,
                           const char* name) {
    // A directory that starts with a space counts as blank, so the name is then used without a
    // directory.
    const bool bare = library_dir == nullptr || library_dir[0] == '\0' || library_dir[0] == ' ';
    return path_join(bare ? "" : library_dir, out, size, name);
}

void zboundary_run_start() {
    g_zboundary_v90 = 0;
    g_outside_only = 0;
    g_backdraft = 0;
    g_outline_distance = 0;
    g_transformation = transformation{};
    // The Z-boundary library's companion, when an earlier job loaded it, learns that a new job
    // starts: the library lets go of what it kept for the earlier one.
    const auto entry = reinterpret_cast<zbnd_keep_record_fn>(sibling_resident_symbol(zbnd_keep_file, zbnd_keep_entry));
    // The record belongs to the companion library; only its job number is changed here. Nothing
    // happens when the companion is not loaded or gives no record for this layout.
    if (zbnd_keep* keep = entry != nullptr ? entry(zbnd_keep_layout) : nullptr) ++keep->job;
}

// These four settings hold for every later call until they are set again or zboundary_run_start
// clears them.
void zboundary_library_v90_set(int on) { g_zboundary_v90 = on; }
void zboundary_outside_only_set(int on) { g_outside_only = on; }
void zboundary_backdraft_set(int on) { g_backdraft = on; }
void zboundary_outline_distance_set(double distance) { g_outline_distance = distance; }

// The values are copied, so the caller's arrays need not outlive the call. Each must hold three
// elements.
void zboundary_set_transformation(double scale, const double origin[3], const double x_axis[3],
                                  const double y_axis[3], const double z_axis[3]) {
    g_transformation.scale = scale;
    for (int i = 0; i < 3; ++i) {
        g_transformation.origin[i] = origin[i];
        g_transformation.x_axis[i] = x_axis[i];
        g_transformation.y_axis[i] = y_axis[i];
        g_transformation.z_axis[i] = z_axis[i];
    }
}

// Builds the path itself instead of using load, because older copies under that path have to be
// unloaded before the new one is loaded; the other order would also drop the handle just taken.
// The library's own result is returned, and boundaries_create takes anything but 0 as failure.
int facet_library_export(const char* selection, const char* facet_path, const char* library_dir,
                         double tolerance) {
    char path[zboundary_path_max + 1];
    if (zboundary_library_path(path, sizeof path, library_dir, facet_library_name) != 1)
        return -1;
    // Only copies that this module loaded are unloaded; the host's own handles stay.
    (void)sibling_unload_all(path);
    library_owner lib{sibling_load(path)};
    if (!lib) return -1;
    auto fn = lookup<facet_kvx_file_fn>(lib, "facet_kvx_file");
    if (fn == nullptr || !fits(selection) || !fits(facet_path)) return -1;
    return fn(selection, tolerance, facet_path, facet_export_fixed_argument);
}

// The transformation is passed before the main export runs, and again on each call, because the
// library is unloaded on return.
int zboundary_compute(const char* library_dir, const char* facet_path, double distance,
                      const char* output_path) {
    library_owner lib = load(library_dir, zboundary_name());
    if (!lib) return -1;
    bool present = false;
    (void)set_transformation(lib, &present);  // its result matters only without a main export
    auto fn = lookup<compute_zboundary_fn>(lib, "ComputeZBoundary");
    if (fn == nullptr || !fits(facet_path) || !fits(output_path)) return -1;
    return fn(facet_path, distance, output_path);
}

int zboundary_compute_limit(const char* library_dir, const char* limit_path,
                            const char* area_path, double distance, const char* output_path) {
    library_owner lib = load(library_dir, zboundary_name());
    if (!lib) return -1;
    bool present = false;
    (void)set_transformation(lib, &present);
    auto fn = lookup<compute_zboundary_limit_fn>(lib, "ComputeZBoundaryWithLimit");
    if (fn == nullptr || !fits(limit_path) || !fits(area_path) || !fits(output_path)) return -1;
    return fn(limit_path, area_path, distance, output_path);
}

// Returns the library's result, which boundaries_create reads as the number of boundaries. Both
// switches are applied to the copy just loaded, before OffsetBoundary runs.
int zboundary_offset(const char* library_dir, const char* selection, const char* facet_path,
                     const tool_shape* cutter, double tolerance, const char* outline_path,
                     const char* output_path) {
    library_owner lib = load(library_dir, zboundary_name());
    if (!lib) return -1;
    bool present = false;
    (void)set_transformation(lib, &present);  // no main export gives -1 below, not its result
    if (g_outside_only != 0) switch_on(lib, "OutsideContoursOnly");
    if (g_backdraft != 0) switch_on(lib, "AllowBackdraft");
    auto fn = lookup<offset_boundary_fn>(lib, "OffsetBoundary");
    // Without the main export the call has not computed anything: failure, never success.
    if (fn == nullptr) return -1;
    if (!fits(selection) || !fits(facet_path) || !fits(outline_path) || !fits(output_path))
        return -1;
    return fn(selection, facet_path, cutter, tolerance, outline_path, output_path);
}

// Only the backdraft switch applies here; the outside-only setting is used by zboundary_offset
// alone.
int zboundary_outline(const char* library_dir, const char* facet_path, double distance,
                      const char* output_path) {
    library_owner lib = load(library_dir, zboundary_name());
    if (!lib) return -1;
    bool present = false;
    (void)set_transformation(lib, &present);
    if (g_backdraft != 0) switch_on(lib, "AllowBackdraft");
    auto fn = lookup<outline_boundary_fn>(lib, "OutLineBoundary");
    if (fn == nullptr) return -1;  // without the main export nothing was written
    if (!fits(facet_path) || !fits(output_path)) return -1;
    return fn(facet_path, distance, output_path);
}

// outline_path is both input and output: a path given by the caller is used as it stands, while an
// empty or blank one is replaced by mill.bnd in the work directory and that file is computed.
// output_path is always overwritten with cbnd.bnd in the work directory. Returns 1 when at least
// one boundary was made, otherwise -1.
int boundaries_create(const char* library_dir, const char* work_dir, const char* selection,
                      double tolerance, char* outline_path, std::size_t outline_size,
                      const tool_shape* cutter, char* output_path, std::size_t output_size,
                      const char* facet_path) {
    if (outline_path == nullptr || output_path == nullptr || outline_size == 0 ||
        output_size == 0)
        return -1;
    char facet[zboundary_path_max + 1];
    bool export_needed = true;
    if (facet_path != nullptr && facet_path[0] != '\0') {
        if (!fits(facet_path)) return -1;
        std::strcpy(facet, facet_path);
        // A named facet file that exists is reused without an export; a missing one is exported to
        // that name. With no name given, mill.3df is exported anew on every call.
        export_needed = file_exists(facet) == 0;
    } else if (path_in(facet, sizeof facet, work_dir, "mill.3df") != 1) {
        return -1;
    }
    if (export_needed && facet_library_export(selection, facet, library_dir, tolerance) != 0) {
        (void)msg_long(zboundary_msg_level, zboundary_msg_no_surfaces, "* No surfaces selected", 0);
        return -1;
    }
    if (path_in(output_path, output_size, work_dir, "cbnd.bnd") != 1) return -1;
    (void)msg_long(zboundary_msg_level, zboundary_msg_creating, "* Creating boundaries", 0);
    if (outline_path[0] == '\0' || outline_path[0] == ' ') {
        if (path_in(outline_path, outline_size, work_dir, "mill.bnd") != 1) return -1;
        // The magnitude is compared, so a negative distance that is large enough is passed on with
        // its sign.
        const double distance = std::fabs(g_outline_distance) < zboundary_distance_min
                                    ? zboundary_outline_distance_default
                                    : g_outline_distance;
        // Only a negative result is failure here, so 0 goes on to the offset step, which itself
        // needs a count above 0.
        if (zboundary_outline(library_dir, facet, distance, outline_path) < 0) {
            (void)msg_long(zboundary_msg_level, zboundary_msg_cannot_generate,
                           "* Cannot generate boundary", 0);
            return -1;
        }
    }
    // The offset uses a fixed tolerance; the caller's tolerance affects only the facet export.
    const int n = zboundary_offset(library_dir, selection, facet, cutter,
                                   zboundary_offset_tolerance, outline_path, output_path);
    if (n > 0) {
        (void)msg_long(zboundary_msg_level, zboundary_msg_generated,
                       "* Number of generated boundaries = %d", n);
        return 1;
    }
    (void)msg_long(zboundary_msg_level, zboundary_msg_cannot_generate, "* Cannot generate boundary",
                   0);
    return -1;
}

}  // namespace tarnwick
