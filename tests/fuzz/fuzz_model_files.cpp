// libFuzzer harnesses of the model file readers, one per format: binary STL, ASCII STL and
// binary triangle files (both header forms, with surface groups). Each input is written to a
// file, read by the format's reader and by the model loaders in both kinds, and what comes
// back must keep the model's rules: counts within the file's room, item boxes inside the
// model box, the order highest first. Built only by tests/fuzz/run.sh (clang's libFuzzer);
// FUZZ_FORMAT selects the format at compile time.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cycle/base/owner.h"
#include "geom/model.h"
#include "geom/planeinfo_event.h"
#include "geom/trilist.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "models/model_load.h"
#include "models/stl.h"

namespace {

using namespace tarnwick;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
        std::abort();
    }
}

int count_events(const planeinfo_event* e) {
    check(e->kind >= 1 && e->kind <= 4, "event kind");
    if (e->kind == planeinfo_plane) {
        check(e->tris != nullptr && e->first >= 0 && e->first <= e->end && e->end <= e->tris->count,
              "plane event range");
    }
    return 1;
}

void check_items(std::int32_t n, const vec3* lo, const vec3* hi, const vec3& box_min,
                 const vec3& box_max) {
    for (std::int32_t i = 0; i < n; ++i) {
        check(lo[i].x >= box_min.x && lo[i].y >= box_min.y && lo[i].z >= box_min.z, "item box low");
        check(hi[i].x <= box_max.x && hi[i].y <= box_max.y && hi[i].z <= box_max.z, "item box high");
        if (i > 0 && !(hi[i - 1].z + 1e-5 >= hi[i].z))
            std::fprintf(stderr, "order: n %d i %d %.17g %.17g\n", n, i, hi[i - 1].z, hi[i].z);
        if (i > 0) check(hi[i - 1].z + 1e-5 >= hi[i].z, "highest first");
    }
}

void check_model(const model& m) {
    if (m.kind == model_kind_triangles && m.tris != nullptr)
        check_items(m.tris->count, m.item_min, m.item_max, m.box_min, m.box_max);
    if (m.kind == model_kind_facets && m.facets != nullptr)
        check_items(m.facet_count, m.item_min, m.item_max, m.box_min, m.box_max);
    for (const model_part* p = m.parts; p != nullptr; p = p->next) {
        const std::int32_t n = p->kind == model_kind_triangles ? p->tris->count : p->facet_count;
        check_items(n, p->item_min, p->item_max, p->box_min, p->box_max);
    }
}

// Every 16th successful load also builds its grids (they cost more than the load).
int grid_turn = 0;

void load_all(const char* path, bool groups) {
    tool_shape tool{};
    tool.type = tool_type_ball;
    tool.radius = tool.corner = 1.0;
    for (const int kind : {model_kind_triangles, model_kind_facets}) {
        model m;
        (void)model_init(&m, kind);
        m.tool = &tool;
        if (model_load(&m, path) == 0) {
            check(model_is_empty(&m) == 0, "a load without geometry");
            check_model(m);
            if (grid_turn++ % 16 == 0) (void)model_build_grid(&m);
        } else {
            check(model_is_empty(&m) == 1, "a failed load left geometry");
        }
        model_free(&m);
        if (!groups) continue;
        (void)model_init(&m, kind);
        m.tool = &tool;
        if (model_load_any(&m, path, 0, 0) == 0) {
            check_model(m);
            if (grid_turn++ % 16 == 0) (void)model_build_grid(&m);
        }
        model_free(&m);
        (void)model_init(&m, kind);
        m.tool = &tool;
        (void)model_part_from_file(&m, path, 0.5, 0, kind, 1);
        check_model(m);
        model_free(&m);
    }
}

std::string g_path;


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (g_path.empty()) {
#if FUZZ_FORMAT == 3
        const char* ending = ".3df";
#else
        const char* ending = ".stl";
#endif
        g_path = "/tmp/tw-fuzz-" + std::to_string(getpid()) + ending;
        (void)planeinfo_context_set(count_events);
    }
    std::FILE* f = std::fopen(g_path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) (void)std::fwrite(data, 1, size, f);
    std::fclose(f);
#if FUZZ_FORMAT == 1
    const trilist_owner list{stl_read_binary(g_path.c_str())};
    if (list) check(list->count <= static_cast<std::int32_t>(size / stl_record_size), "binary count");
    load_all(g_path.c_str(), false);
#elif FUZZ_FORMAT == 2
    const trilist_owner list{stl_read_ascii(g_path.c_str())};
    if (list) check(list->count <= static_cast<std::int32_t>(size / 20 + 1), "ascii count");
    load_all(g_path.c_str(), false);
#else
    load_all(g_path.c_str(), true);
#endif
    return 0;
}
