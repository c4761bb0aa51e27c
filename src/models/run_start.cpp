// The model subsystem's part of a run's start (see run_start.h).
#include "models/run_start.h"

#include "models/bnd_kvx.h"
#include "models/boundary.h"
#include "models/mesh.h"
#include "models/model_load.h"
#include "models/polyhedron.h"
#include "models/tool_profile.h"
#include "models/tri_file.h"
#include "models/tri_out.h"
#include "models/zboundary.h"

namespace tarnwick {

void models_run_start() {
    mesh_scale_set(vec3{1.0, 1.0, 1.0});
    model_poly_classify_set(0);
    model_facet_diag_free();
    polyhedron_face_filter_clear_a();
    polyhedron_face_filter_clear();
    boundary_tri_clear();
    boundary_nesting_off_set(0);
    boundary_read_reuse_clear();  // a read kept for the last job is not kept for this one
    bnd_plunge_output_set(0);
    tool_profile_run_start();
    tri_file_run_start();
    tri_out_run_start();
    zboundary_run_start();
}

}  // namespace tarnwick
