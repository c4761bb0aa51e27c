// The collision marking of a path against a second model. Colliding points carry the temporary
// mark of the free-point marking while the transitions are refined, with the sides of the
// boundary search exchanged, so that the point inserted at each transition lies on its free
// side; then they become breaks.
#include "contact/path_marks.h"

#include "contact/contact_a.h"
#include "contact/contact_b.h"
#include "contact/model_contact.h"

namespace tarnwick {
namespace {

constexpr vec3 marks_axis_up{0.0, 0.0, 1.0};

bool marked(const point_list* path, int i) {
    return static_cast<int>(plist_type(path, i)) == model_free_mark;
}

bool is_break(const point_list* path, int i) {
    return plist_type(path, i) == pt_type::break_point;
}

// The model in the contact engine of its kind with its height window, as the free-point
// marking installs it.
void install_with_window(model* m) {
    if (m->kind == model_kind_triangles)
        contact_set_model_b(m->tris, m->item_min, m->item_max, m->box_cands, m->z_bottom, m->z_top, 0);
    else
        contact_set_model_a(m->facets, m->facet_count, m->item_min, m->item_max, m->box_cands,
                            m->z_bottom, m->z_top, 0);
}

}  // namespace

int path_mark_collisions(point_list* path, model* m, int refine, int use_axes) {
    if (path == nullptr || m == nullptr || m->tool == nullptr) return -1;
    install_with_window(m);
    const bool axes = use_axes != 0 && path->vectors != nullptr;
    int result = 0;
    for (int i = 0; i < path->count; ++i) {
        if (is_break(path, i)) continue;
        const vec3 axis = axes ? path->vectors[i] : marks_axis_up;
        if (model_contact_dir(m, &path->points[i], &axis, model_free_search_length, nullptr,
                              model_free_search_angle) < 0) {
            plist_set_type(path, i, static_cast<pt_type>(model_free_mark));
            result = 1;
        }
    }
    if (refine != 0) {
        for (int j = 1; j < path->count; ++j) {
            if (is_break(path, j - 1) || is_break(path, j)) continue;
            if (marked(path, j - 1) == marked(path, j)) continue;
            // Inverted search: the marked end is the colliding one, and the point goes in on
            // the free side of the transition.
            if (path_free_boundary_refine(j, path, m, use_axes, 1) != 0) ++j;
        }
    }
    for (int i = 0; i < path->count; ++i) {
        if (marked(path, i)) plist_set_type(path, i, pt_type::break_point);
    }
    return result;
}

}  // namespace tarnwick
