// Conversion of a cycle's exchange-format geometry source into the boundary, profile,
// synchronisation and trace work files its geometry readers take. The cycle record belongs to
// a layer above this one, so the cycle classes register a binder that points a target record
// at the cycle's fields; bnd_from_kvx asks the binder and converts into the target.
#pragma once

#include <cstddef>

#include "cycle/base/cycle_class.h"
#include "geom/types.h"

namespace tarnwick {

// Outputs of the conversion, in the order of the target's work-file fields.
enum class bnd_kvx_out : int { bnd = 0, prf, pr2, snc, trc, seg, count };
inline constexpr int bnd_kvx_out_count = static_cast<int>(bnd_kvx_out::count);

// Contour kinds of the "3Dtype" values and "Contour" indexes.
inline constexpr int bnd_kind_none = 0;
inline constexpr int bnd_kind_boundary = 1;
inline constexpr int bnd_kind_profile = 2;
inline constexpr int bnd_kind_synch = 3;
inline constexpr int bnd_kind_point = 4;
inline constexpr int bnd_kind_inclination = 5;
inline constexpr int bnd_kind_segment = 6;

// Smallest arc radius that is written, and the smallest chord step angle (radians).
inline constexpr double bnd_arc_radius_min = 0.0001;
inline constexpr double bnd_arc_step_min = 0.001;
// Chords stop this far (radians) before the end of the sweep; the last chord ends at the end.
inline constexpr double bnd_arc_sweep_margin = 0.0001;
// Above this radius the chord step is a tenth of the cycle's segment angle.
inline constexpr double bnd_arc_fine_radius = 1000;

// The cycle fields that the conversion reads and writes.
struct bnd_kvx_target {
    const char* geo_source = nullptr;
    const char* temp_directory = nullptr;
    double segment_angle = 5;  // circularMacroSegmentAngle, degrees
    double* surface = nullptr;
    double* depth = nullptr;
    int* infeed_direction = nullptr;
    vec3* start_point = nullptr;
    int* start_point_given = nullptr;
    int* synch_given = nullptr;
    char* work_file[bnd_kvx_out_count] = {};  // each work_file_size characters
    std::size_t work_file_size = 0;
};

// Fills the target from the cycle: 1, or 0 when the cycle has no geometry conversion.
using bnd_kvx_bind_fn = int (*)(cycle_class* cycle, bnd_kvx_target* target);
void bnd_kvx_binding_set(bnd_kvx_bind_fn bind);

// Number of closed blocks, or -1 when the source cannot be opened or read as an exchange file,
// its content line is not "Geometry", no symbol table can be made or no binder fills a target.
int bnd_from_kvx(cycle_class* cycle);
int bnd_from_kvx_target(bnd_kvx_target* target);
// While non-zero, a block whose plunge point is given before its "3Dtype" value gets the line
// "**PLUNGE X%.6lf Y%.6lf" after its header.
void bnd_plunge_output_set(int flag);

}  // namespace tarnwick
