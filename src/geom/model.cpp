// Initialisation of the model record and the marked-surface flag of the triangle selection.
#include "geom/model.h"

namespace tarnwick {
namespace {

int g_trisort_marked = 0;

}  // namespace

model* model_init(model* m, std::int32_t kind) {
    if (m == nullptr) return nullptr;
    *m = model{};
    m->kind = kind;
    m->step_max = model_step_max_default;
    m->step_min = model_step_min_default;
    return m;
}

int trisort_any_marked_surface() { return g_trisort_marked; }

void trisort_marked_surface_set(int marked) { g_trisort_marked = marked != 0 ? 1 : 0; }

}  // namespace tarnwick
