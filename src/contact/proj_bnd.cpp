// Projected boundary export. The profiles are read in the projection frame (frame A, scaled
// up for small balls), the ball is traced along each with engine a, and the paths are written
// back in world coordinates.
#include "contact/proj_bnd.h"

#include <cmath>
#include <cstring>
#include <string>

#include "contact/curve_contact_path.h"
#include "curves/pcurve.h"
#include "curves/profile_file.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/fileutil.h"
#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "geom/csys.h"
#include "geom/mat4.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "models/kvx_elem.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "models/model_load.h"

namespace tarnwick {
namespace {

// Takes a boundary from profile file to traced contact paths. projected_boundary_export sets the
// frames and the computation scale first, because the steps after it work in them, then loads the
// model, builds its grid and reads the profiles. The profiles reach projected_boundary_write
// through the model's guide field, which traces them one by one and passes each path on for
// output. Frames and scale are global state, and of these only the scale is reset here on return.
std::string fixed6(double v) {
    char text[num_fixed_size];
    num_fixed(text, sizeof text, v, 6);
    return text;
}

vec3 world(const vec3& p) {
    // Converts a copy, since the path stays in frame A and is read a second time for the exchange
    // contour.
    vec3 w = p;
    csys_from_a(&w);
    return w;
}

// The computation scale goes back to 1 on every return once it was chosen.
struct comp_scale_reset {
    ~comp_scale_reset() { comp_scale = 1.0; }
};

// A non-empty extra_path decides first; the second extra then rides along, or is an empty string
// when use_extra2 is 0 or its path is null. Without extra_path, use_extra2 picks the merging
// loaders, and with neither the model is loaded alone.
int load_model(model* m, const char* model_path, const char* extra_path,
               const char* extra2_path, int use_extra2, int with_checks) {
    const char* second = use_extra2 != 0 && extra2_path != nullptr ? extra2_path : "";
    if (extra_path != nullptr && extra_path[0] != '\0') {
        return with_checks != 0 ? model_load_with_checks(m, model_path, extra_path, second, 0, 0)
                                : model_load_with_extras(m, model_path, extra_path, second, 0, 0);
    }
    if (use_extra2 != 0) {
        return with_checks != 0 ? model_load_any_merge_extra(m, model_path, second, 0, 0)
                                : model_load_merge_extra(m, model_path, second);
    }
    return with_checks != 0 ? model_load_any(m, model_path, 0, 0) : model_load(m, model_path);
}

}  // namespace

int proj_frame_set(vec3 d) {
    // Picks an x axis at right angles to d. The horizontal choice (-d.y, d.x, 0) vanishes when d
    // is vertical, so that case turns d about the x axis instead: (0, 0, 1) gives (0, -1, 0),
    // while (0.6, 0, 0.8) gives (0, 0.6, 0), scaled to (0, 1, 0). A zero direction fails the
    // length test.
    vec3 x = std::fabs(d.x) < proj_axis_tol && std::fabs(d.y) < proj_axis_tol
                 ? vec3{0, -d.z, d.y}
                 : vec3{-d.y, d.x, 0};
    const double len = std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z);
    if (len < proj_axis_tol) return -1;
    x = vec3{x.x / len, x.y / len, x.z / len};
    vec3 y{};
    if (vec3_cross_unit(&d, &x, &y) != 0) return -1;
    const vec3 o{0, 0, 0};
    csys_set_a(&o, &x, &y, &d);
    csys_set_b(&o, &x, &y, &d);
    return csys_init() == 1 ? 1 : -1;
}

void projected_path_write(std::FILE* bnd, std::FILE* kvx, const point_list* path) {
    std::fputs("**BND 1\n", bnd);
    const std::int32_t n = path != nullptr ? path->count : 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const vec3 p = world(path->points[i]);
        std::fprintf(bnd, "X%s Y%s Z%s\n", fixed6(p.x).c_str(), fixed6(p.y).c_str(),
                     fixed6(p.z).c_str());
    }
    std::fputs("**END\n", bnd);
    if (kvx == nullptr) return;
    std::fputs("oContour[1]()\n{\n", kvx);
    // Each segment joins a point to its predecessor, so 4 points give 3 lines, and a path of 0 or
    // 1 points leaves an empty contour.
    for (std::int32_t i = 1; i < n; ++i) {
        const vec3 a = world(path->points[i - 1]), b = world(path->points[i]);
        std::fprintf(kvx, "  oL( x[%s/%s] y[%s/%s] z[%s/%s] )\n", fixed6(a.x).c_str(),
                     fixed6(b.x).c_str(), fixed6(a.y).c_str(), fixed6(b.y).c_str(),
                     fixed6(a.z).c_str(), fixed6(b.z).c_str());
    }
    std::fputs("}\n", kvx);
}

int projected_boundary_write(model* m, const char* bnd_path) {
    plist_owner path{plist_new(proj_path_room, 0)};
    if (!path || m == nullptr || bnd_path == nullptr) return -1;
    std::FILE* bnd = std::fopen(bnd_path, "w");
    if (bnd == nullptr) return -1;
    std::FILE* kvx = std::fopen(proj_kvx_name, "w");
    // The exchange file is optional: when it can't be opened, the BND output still goes ahead.
    if (kvx != nullptr) {
        std::fprintf(kvx, "%s\n%s\ntemporary\ncvdriltl\n\nvprecision(4) ; Nachkommastellen\n\n",
                     kvx_maker_line, kvx_version_line);
    }
    // The trace takes its profile from m->guide, so the loop moves that field along the list; the
    // saved head is put back at the end, after a failed trace too.
    profile_curve* const guides = m->guide;
    for (profile_curve* p = guides; p != nullptr; p = p->next) {
        m->guide = p;
        path->count = 0;
        if (curve_contact_path_a(m, path.get()) < 0) break;
        projected_path_write(bnd, kvx, path.get());
    }
    std::fclose(bnd);
    if (kvx != nullptr) std::fclose(kvx);
    m->guide = guides;
    return 1;
}

int projected_boundary_export(char* boundary_path, std::size_t boundary_size,
                              const char* model_path, const char* extra_path,
                              const char* extra2_path, const char* work_dir, int use_extra2,
                              int with_checks, vec3 direction, double radius) {
    if (boundary_path == nullptr || boundary_size == 0 || model_path == nullptr) return -1;
    tool_shape cutter{};
    cutter.type = 1;
    cutter.radius = radius;
    cutter.corner = radius;
    cutter.shaft_diameter = 2 * radius;
    model m{};
    (void)model_init(&m, 4);
    m.tool = &cutter;
    if (proj_frame_set(direction) != 1) return -1;

    comp_scale_reset scale_reset;
    // A radius of 0.4 is traced as 10 and one of 1.5 as 3; from 2 up the scale is left alone.
    // Frame and cutter must grow by the same factor.
    if (radius < 1)
        comp_scale = proj_scale_tiny;
    else if (radius < 2)
        comp_scale = proj_scale_small;
    csys_scale_by(comp_scale);
    radius *= comp_scale;
    cutter.radius *= comp_scale;
    cutter.corner *= comp_scale;

    // Declared before the load so that a failed load is released too. The profiles' owner comes
    // later and is destroyed first, so m.guide would point at freed curves if it weren't cleared
    // before model_free.
    struct model_release {
        model* m;
        ~model_release() {
            m->guide = nullptr;  // the profiles have an owner of their own
            model_free(m);
        }
    } release{&m};
    if (load_model(&m, model_path, extra_path, extra2_path, use_extra2, with_checks) < 0) return -1;
    if (model_build_grid(&m) < 0) return -1;
    pcurve_owner profiles{pcurve_read_file(boundary_path, nullptr, 1.0, 0, 0)};
    if (!profiles) return -1;
    // The cutter is dropped onto the model along each profile, not led at the profile heights.
    for (profile_curve* p = profiles.get(); p != nullptr; p = p->next) {
        sys_free(p->heights);
        p->heights = nullptr;
    }
    m.guide = profiles.get();
    // The radius is already scaled here: a 0.4 ball over a box top at 50 gives 50 + 10 + 10 = 70.
    m.z_top = m.box_max.z + radius + proj_top_clearance;
    m.z_bottom = m.box_min.z;
    m.step_min = proj_step_min;
    m.step_max = proj_step_max;

    char bnd_path[file_path_max + 1];
    // The strict comparison leaves room for the terminating zero: an 8-character path needs a
    // buffer of at least 9.
    const bool fits = path_join(work_dir != nullptr ? work_dir : "", bnd_path, sizeof bnd_path,
                                proj_bnd_name) == 1 &&
                      std::strlen(bnd_path) < boundary_size;
    // A name that does not fit the caller's buffer is not written, so the profile file stays.
    if (fits && projected_boundary_write(&m, bnd_path) > 0)
        std::memcpy(boundary_path, bnd_path, std::strlen(bnd_path) + 1);
    // Also reached when nothing was written; the caller can tell by boundary_path, which then
    // still holds the profile file's name.
    return 1;
}

}  // namespace tarnwick
