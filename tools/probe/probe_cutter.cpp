// The cutter and model of the drop and directional-contact commands: the --tool text and the
// model file, loaded as a triangle list (STL files with their own triangles) or as facet records.
#include <cstdio>

#include "models/model.h"
#include "models/model_grid.h"
#include "models/model_load.h"
#include "models/model_tris.h"
#include "models/stl.h"
#include "probe.h"

namespace tarnwick::probe {

// Starts as a triangle model, so a command without --kind can load straight away. The destructor
// frees the model on each return path of a command.
probe_model::probe_model() { (void)model_init(&m, model_kind_triangles); }
probe_model::~probe_model() { model_free(&m); }

// The text gives diameters and the record holds radii: torus:10,2 becomes radius 5 and corner 2,
// while torus:10,6 is refused because the corner would exceed the radius. A flat cutter may have
// diameter 0.
bool parse_tool(const char* text, tool_shape* t) {
    double d = 0.0, r = 0.0;
    if (std::sscanf(text, "ball:%lf", &d) == 1 && d > 0.0) {
        t->type = tool_type_ball;
        t->radius = t->corner = 0.5 * d;
        return true;
    }
    if (std::sscanf(text, "flat:%lf", &d) == 1 && d >= 0.0) {
        t->type = tool_type_flat;
        t->radius = 0.5 * d;
        return true;
    }
    if (std::sscanf(text, "torus:%lf,%lf", &d, &r) == 2 && d > 0.0 && r >= 0.0 && r <= 0.5 * d) {
        t->type = tool_type_torus;
        t->radius = 0.5 * d;
        t->corner = r;
        return true;
    }
    return false;
}

// Kind and tool have to be set before the call: the kind decides which list must be filled, and
// the radius enters z_bottom. m.tool points into pm itself, so pm must stay at its address
// afterwards.
bool load_probe_model(const char* path, probe_model* pm, bool build_grid) {
    pm->m.tool = &pm->tool;
    const bool facets = pm->m.kind != model_kind_triangles;
    const int r = model_is_stl(path) != 0 && !facets ? model_take_tris(&pm->m, stl_read(path))
                                                     : model_load(&pm->m, path);
    if (facets && (r != 0 || pm->m.facets == nullptr)) {
        std::fprintf(stderr, "tarnwick-probe: cannot load a facet model from %s\n", path);
        return false;
    }
    if (!facets && (r != 0 || pm->m.tris == nullptr)) {
        std::fprintf(stderr, "tarnwick-probe: cannot load a triangle model from %s\n", path);
        return false;
    }
    // For ball:10 over a box that starts at z 0 this gives 0 - 1 - 5 = -6, more than a radius
    // below the model.
    pm->m.z_bottom = pm->m.box_min.z - 1.0 - pm->tool.radius;
    pm->m.z_top = 1e30;
    if (build_grid && model_build_grid(&pm->m) < 0) {
        std::fprintf(stderr, "tarnwick-probe: no memory for the model grid\n");
        return false;
    }
    return true;
}

}  // namespace tarnwick::probe
