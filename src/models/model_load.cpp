// The model loaders: binary triangle files, STL and polyhedron files into a model's own
// geometry or into group parts, the combined loads, and the record operations they share.
#include "models/model_load.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <utility>

#include "cycle/base/capacity.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/mem.h"
#include "cycle/base/owner.h"
#include "geom/csys.h"
#include "geom/grid.h"
#include "geom/planeinfo_event.h"
#include "geom/trilist.h"
#include "models/mesh.h"
#include "models/model.h"
#include "models/model_sort.h"
#include "models/polyhedron.h"
#include "models/stl.h"
#include "models/tri_file.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

constinit int g_poly_classify = 0;
constinit pt2* g_facet_diag_min = nullptr;
constinit pt2* g_facet_diag_max = nullptr;

// A face of a binary triangle file that starts a plane surface candidate.
struct plane_group {
    std::int32_t group;  // surface group, 0 for the 256-byte form
    std::int32_t first;  // index of its first triangle in its list
    double z;
    double offset;  // z shift of its events
};

using vec3_array_owner = mem_owner<vec3>;
using facet_array_owner = mem_owner<facet_rec>;

// The item boxes and the sorted geometry of a load, before they go into the model.
struct loaded_items {
    trilist_owner tris;
    facet_array_owner facets;
    std::int32_t facet_count = 0;
    vec3_array_owner item_min;
    vec3_array_owner item_max;
};

bool same_corner(const vec3& a, const vec3& b) {
    return std::fabs(a.x - b.x) < facet_corner_tol && std::fabs(a.y - b.y) < facet_corner_tol &&
           std::fabs(a.z - b.z) < facet_corner_tol;
}

bool horizontal(const tri3& t) {
    return std::fabs(t.v[0].z - t.v[1].z) <= model_plane_tol &&
           std::fabs(t.v[0].z - t.v[2].z) <= model_plane_tol &&
           std::fabs(t.v[1].z - t.v[2].z) <= model_plane_tol;
}

bool range_horizontal(const trilist* list, std::int32_t first, std::int32_t end) {
    for (std::int32_t i = first; i < end; ++i) {
        if (!horizontal(list->items[i])) return false;
    }
    return true;
}

// Item boxes for count items, allocated and filled from the sorted geometry.
bool make_item_boxes(loaded_items* out) {
    const std::int32_t n = out->tris ? out->tris->count : out->facet_count;
    out->item_min.reset(capacity_alloc<vec3>(n));
    out->item_max.reset(capacity_alloc<vec3>(n));
    if (!out->item_min || !out->item_max) return false;
    const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(vec3);
    platform_advise_large_block(out->item_min.get(), bytes);
    platform_advise_large_block(out->item_max.get(), bytes);
    if (out->tris)
        tri_item_boxes(out->tris->items, n, out->item_min.get(), out->item_max.get());
    else
        facet_item_boxes(out->facets.get(), n, out->item_min.get(), out->item_max.get());
    return true;
}

// Hands the loaded geometry to the model (kind 3: box from the list).
void store_triangles(model* m, loaded_items* items) {
    m->box_min = items->tris->min;
    m->box_max = items->tris->max;
    m->tris = items->tris.release();
    m->item_min = items->item_min.release();
    m->item_max = items->item_max.release();
}

void store_facets(model* m, loaded_items* items) {
    m->facets = items->facets.release();
    m->facet_count = items->facet_count;
    m->item_min = items->item_min.release();
    m->item_max = items->item_max.release();
    if (m->facet_count > 0) {
        m->box_min = m->box_max = m->facets[0].corner[0];
        for (std::int32_t i = 0; i < m->facet_count; ++i) {
            for (const vec3& c : m->facets[i].corner) box_include(c, &m->box_min, &m->box_max);
        }
    }
}

// The diagonal boxes of the facets (replacing the module's earlier ones); false when memory
// runs out.
bool make_diag_boxes(const facet_rec* facets, std::int32_t n) {
    mem_owner<pt2> lo{capacity_alloc<pt2>(n)};
    mem_owner<pt2> hi{capacity_alloc<pt2>(n)};
    if (!lo || !hi) return false;
    for (std::int32_t i = 0; i < n; ++i) {
        for (int k = 0; k < 4; ++k) {
            const vec3& c = facets[i].corner[k];
            const double u = (c.x - c.y) * facet_diag_factor;
            const double v = (c.x + c.y) * facet_diag_factor;
            if (k == 0 || u < lo.get()[i].x) lo.get()[i].x = u;
            if (k == 0 || v < lo.get()[i].y) lo.get()[i].y = v;
            if (k == 0 || u > hi.get()[i].x) hi.get()[i].x = u;
            if (k == 0 || v > hi.get()[i].y) hi.get()[i].y = v;
        }
    }
    model_facet_diag_free();
    g_facet_diag_min = lo.release();
    g_facet_diag_max = hi.release();
    return true;
}

// The plane callback of the binary triangle loaders; the earlier release sends them no events.
planeinfo_fn plane_events() { return earlier_release() ? nullptr : planeinfo_context_get(); }

// Sends an event without a plane; the callback's result.
int send_event(planeinfo_fn callback, std::int32_t kind) {
    if (callback == nullptr) return 0;
    planeinfo_event e{};
    e.kind = kind;
    return callback(&e);
}

// Transforms, normalises and appends the triangle of three raw corners, when the face filter
// (if any) accepts it; false when memory runs out.
bool offer_triangle(polyhedron_face_filter filter, const vec3& a, const vec3& b, const vec3& c,
                    trilist* list) {
    if (filter != nullptr) {
        const double x[3] = {a.x, b.x, c.x};
        const double y[3] = {a.y, b.y, c.y};
        const double z[3] = {a.z, b.z, c.z};
        if (filter(3, x, y, z) == 0) return true;
    }
    tri3 t{{a, b, c}};
    for (vec3& p : t.v) csys_to_a(&p);
    (void)model_tri_normalize(&t);
    return trilist_append(list, t) >= 0;
}

// Appends the normalised triangles of an already transformed record: one when two corners
// coincide, else (1, 2, 3) and (1, 3, 4).
bool append_record(facet_rec rec, trilist* list) {
    const int whole = facet_as_triangle(&rec);
    tri3 a{{rec.corner[0], rec.corner[1], rec.corner[2]}};
    if (trilist_append(list, *model_tri_normalize(&a)) < 0) return false;
    if (whole != 0) return true;
    tri3 b{{rec.corner[0], rec.corner[2], rec.corner[3]}};
    return trilist_append(list, *model_tri_normalize(&b)) >= 0;
}

bool push_plane_group(dynarray* groups, const plane_group& g) {
    return dynarray_append(groups, &g) >= 0;
}

const plane_group& plane_group_at(const dynarray* groups, std::int32_t i) {
    return *static_cast<const plane_group*>(dynarray_get(groups, i));
}

// The version's integer part when the file's version can be read (1 or 2 for the two forms),
// 0 when it is none of them, -1 when it cannot be read.
int file_form(const char* path) {
    double version = 0.0;
    if (path == nullptr || path[0] == '\0' || tri_file_version(path, &version) != 1) return -1;
    if (!(version >= 1.0 && version < 3.0)) return 0;
    return static_cast<int>(version);
}

int load_tri3(const char* path, model* m) {
    dynarray_owner groups{dynarray_new(model_plane_group_capacity, sizeof(plane_group))};
    if (!groups) return model_no_memory;
    const polyhedron_face_filter filter = polyhedron_face_filter_get();
    const planeinfo_fn callback = plane_events();
    if (send_event(callback, planeinfo_start) < 0) return model_no_memory;
    tri_reader reader;
    const tri_reader_closer close_reader{&reader};
    const int opened = tri_reader_open(path, &reader);
    if (opened != 0) return opened;
    if (reader.count > INT32_MAX / 2) return model_bad_data;
    loaded_items items;
    items.tris.reset(trilist_new(2 * reader.count));
    if (!items.tris) return model_no_memory;
    trilist* list = items.tris.get();
    for (std::int32_t i = 0; i < reader.count; ++i) {
        facet_rec rec;
        if (tri_reader_next(&reader, &rec) != 0) return model_bad_data;
        vec3 first = rec.corner[0];
        csys_to_a(&first);
        if ((rec.flags & facet_face_start) != 0 &&
            !push_plane_group(groups.get(), plane_group{0, list->count, first.z, 0.0}))
            return model_no_memory;
        const int whole = facet_as_triangle(&rec);
        const vec3* c = rec.corner;
        if (!offer_triangle(filter, c[0], c[1], c[2], list)) return model_no_memory;
        if (whole == 0 && !offer_triangle(filter, c[0], c[2], c[3], list)) return model_no_memory;
    }
    if (callback != nullptr) {
        for (std::int32_t i = 0; i < groups->count; ++i) {
            const plane_group& g = plane_group_at(groups.get(), i);
            const std::int32_t end =
                i + 1 < groups->count ? plane_group_at(groups.get(), i + 1).first : list->count;
            if (!range_horizontal(list, g.first, end)) continue;
            const planeinfo_event e{planeinfo_plane, list, g.first, end, g.offset, g.z};
            if (callback(&e) < 0) return model_no_memory;
        }
        if (send_event(callback, planeinfo_surfaces_end) < 0) return model_no_memory;
        (void)send_event(callback, planeinfo_end);  // the end of the file changes nothing
    }
    (void)tri_reader_close(&reader);
    trilist_sort_top_desc(list);
    if (!make_item_boxes(&items)) return model_no_memory;
    store_triangles(m, &items);
    return 0;
}

int load_tri4(const char* path, model* m) {
    tri_reader reader;
    const tri_reader_closer close_reader{&reader};
    const int opened = tri_reader_open(path, &reader);
    if (opened != 0) return opened;
    loaded_items items;
    items.facets.reset(capacity_alloc<facet_rec>(reader.count));
    if (!items.facets) return model_no_memory;
    const bool classify = g_poly_classify != 0;
    for (std::int32_t i = 0; i < reader.count; ++i) {
        facet_rec& rec = items.facets.get()[i];
        if (tri_reader_next(&reader, &rec) != 0) return model_bad_data;
        for (vec3& c : rec.corner) csys_to_a(&c);
        if (classify) facet_orient_ccw(&rec);
        items.facet_count = i + 1;
    }
    (void)tri_reader_close(&reader);
    facets_sort_top_desc(items.facet_count, items.facets.get());
    if (!make_item_boxes(&items)) return model_no_memory;
    if (classify && !make_diag_boxes(items.facets.get(), items.facet_count)) return model_no_memory;
    store_facets(m, &items);
    return 0;
}

// The part of a surface group, made at the group's first record.
model_part* group_part(const model* m, const tri_reader& reader, int g, int tip_flag,
                       std::int32_t kind, int* code) {
    const tri_group& group = reader.header.groups[g];
    // The group value sizes the part: a value the file cannot hold is a damaged header.
    if (group.value < 0 || group.value > reader.room) {
        *code = model_bad_data;
        return nullptr;
    }
    const std::int32_t capacity = kind == model_kind_facets ? group.value + 1 : 2 * group.value + 2;
    model_part* part = model_part_new(m, comp_scale * group.allowance, tip_flag, kind,
                                      group.name[0] == '%' ? 1 : 0, capacity);
    if (part == nullptr) *code = model_no_memory;
    return part;
}

// Resizes a part's item boxes to its item count and fills them.
bool finish_group_part(model_part* p) {
    const std::int32_t n = p->kind == model_kind_facets ? p->facet_count : p->tris->count;
    if (!capacity_realloc(&p->item_min, n) || !capacity_realloc(&p->item_max, n)) return false;
    if (p->kind == model_kind_facets) {
        facets_sort_top_desc(n, p->facets);
        facet_item_boxes(p->facets, n, p->item_min, p->item_max);
    } else {
        trilist_sort_top_desc(p->tris);
        tri_item_boxes(p->tris->items, n, p->item_min, p->item_max);
        p->box_min = p->tris->min;
        p->box_max = p->tris->max;
    }
    return true;
}

struct group_slots {
    model_part_owner part[tri_group_count];
};

int load_groups3(const char* path, model* m, int tip_flag) {
    dynarray_owner groups{dynarray_new(model_plane_group_capacity, sizeof(plane_group))};
    if (!groups) return model_no_memory;
    const planeinfo_fn callback = plane_events();
    if (send_event(callback, planeinfo_start) < 0) return model_no_memory;
    tri_reader reader;
    const tri_reader_closer close_reader{&reader};
    const int opened = tri_reader_open(path, &reader);
    if (opened != 0) return opened;
    group_slots slots;
    for (std::int32_t i = 0; i < reader.count; ++i) {
        facet_rec rec;
        if (tri_reader_next(&reader, &rec) != 0) return model_bad_data;
        const int g = tri_flags_group(rec.flags);
        if (g < 0) continue;
        model_part_owner& part = slots.part[g];
        if (!part) {
            int code = 0;
            part.reset(group_part(m, reader, g, tip_flag, model_kind_triangles, &code));
            if (!part) return code;
        }
        for (vec3& c : rec.corner) csys_to_a(&c);
        if ((rec.flags & facet_face_start) != 0 &&
            !push_plane_group(groups.get(), plane_group{g, part->tris->count, rec.corner[0].z,
                                                        comp_scale * reader.header.groups[g].allowance}))
            return model_no_memory;
        if (!append_record(rec, part->tris)) return model_no_memory;
    }
    if (callback != nullptr) {
        for (std::int32_t i = 0; i < groups->count; ++i) {
            const plane_group& g = plane_group_at(groups.get(), i);
            trilist* list = slots.part[g.group]->tris;
            std::int32_t end = list->count;
            for (std::int32_t j = i + 1; j < groups->count; ++j) {
                if (plane_group_at(groups.get(), j).group == g.group) {
                    end = plane_group_at(groups.get(), j).first;
                    break;
                }
            }
            if (!range_horizontal(list, g.first, end)) continue;
            const planeinfo_event e{planeinfo_plane, list, g.first, end, g.offset, g.z};
            if (callback(&e) < 0) return model_no_memory;
        }
        if (send_event(callback, planeinfo_surfaces_end) < 0) return model_no_memory;
        (void)send_event(callback, planeinfo_end);
    }
    (void)tri_reader_close(&reader);
    bool first = true;
    for (model_part_owner& part : slots.part) {
        if (!part) continue;
        if (!finish_group_part(part.get())) return model_no_memory;
        if (first) {
            m->box_min = part->box_min;
            m->box_max = part->box_max;
            first = false;
        }
        box_include(part->box_min, &m->box_min, &m->box_max);
        box_include(part->box_max, &m->box_min, &m->box_max);
        model_part_append(m, part.release());
    }
    return 0;
}

// Stores the record in the facet part, growing it when full.
bool part_store_facet(model_part* p, std::int32_t* capacity, const facet_rec& rec) {
    if (p->facet_count >= *capacity) {
        const std::int32_t grown = capacity_grow_half(*capacity);
        if (grown < 0 || !capacity_realloc(&p->facets, grown)) return false;
        *capacity = grown;
    }
    p->facets[p->facet_count++] = rec;
    return true;
}

int load_groups4(const char* path, model* m, int tip_flag) {
    tri_reader reader;
    const tri_reader_closer close_reader{&reader};
    const int opened = tri_reader_open(path, &reader);
    if (opened != 0) return opened;
    group_slots slots;
    std::int32_t capacity[tri_group_count] = {};
    bool first_kept = true;
    for (std::int32_t i = 0; i < reader.count; ++i) {
        facet_rec rec;
        if (tri_reader_next(&reader, &rec) != 0) return model_bad_data;
        const int g = tri_flags_group(rec.flags);
        if (g < 0) continue;
        model_part_owner& part = slots.part[g];
        const bool first_of_part = !part;
        if (!part) {
            int code = 0;
            part.reset(group_part(m, reader, g, tip_flag, model_kind_facets, &code));
            if (!part) return code;
            capacity[g] = reader.header.groups[g].value + 1;
        }
        for (vec3& c : rec.corner) csys_to_a(&c);
        if (first_of_part) part->box_min = part->box_max = rec.corner[0];
        // The model's box starts at the first record kept, not at whatever it held before.
        if (first_kept) m->box_min = m->box_max = rec.corner[0];
        first_kept = false;
        for (const vec3& c : rec.corner) {
            box_include(c, &part->box_min, &part->box_max);
            box_include(c, &m->box_min, &m->box_max);
        }
        if (!part_store_facet(part.get(), &capacity[g], rec)) return model_no_memory;
    }
    (void)tri_reader_close(&reader);
    model_part* order[tri_group_count];
    for (int g = 0; g < tri_group_count; ++g) order[g] = slots.part[g].get();
    parts_unmarked_first(order, tri_group_count);
    for (model_part* p : order) {
        if (p != nullptr && !finish_group_part(p)) return model_no_memory;
    }
    for (model_part* p : order) {
        if (p == nullptr) continue;
        for (model_part_owner& slot : slots.part) {
            if (slot.get() == p) (void)slot.release();
        }
        model_part_append(m, p);
    }
    return 0;
}

// The triangles of the list, transformed and normalised, replace the ones read in place: the
// list is emptied (its box too) and the kept triangles appended again from the front, each
// read before its slot can be written, so that no second list of the model's size is made.
bool offer_in_place(polyhedron_face_filter filter, trilist* list) {
    const std::int32_t n = list->count;
    list->count = 0;
    // The box of a list without triangles, as trilist_new starts it.
    list->min = vec3{trilist_empty_box, trilist_empty_box, trilist_empty_box};
    list->max = vec3{-trilist_empty_box, -trilist_empty_box, -trilist_empty_box};
    for (std::int32_t i = 0; i < n; ++i) {
        const tri3 t = list->items[i];
        if (!offer_triangle(filter, t.v[0], t.v[1], t.v[2], list)) return false;
    }
    return true;
}

int load_stl(const char* path, model* m, bool facets) {
    trilist_owner read{stl_read(path)};
    if (!read || read->count == 0) return model_unreadable;
    const polyhedron_face_filter filter = polyhedron_face_filter_get();
    loaded_items items;
    if (!facets) {
        if (!offer_in_place(filter, read.get())) return model_no_memory;
        items.tris = std::move(read);
        trilist_sort_top_desc(items.tris.get());
        if (!make_item_boxes(&items)) return model_no_memory;
        store_triangles(m, &items);
        return 0;
    }
    items.facets.reset(capacity_alloc<facet_rec>(read->count));
    if (!items.facets) return model_no_memory;
    for (std::int32_t i = 0; i < read->count; ++i) {
        const tri3& t = read->items[i];
        if (filter != nullptr) {
            const double x[3] = {t.v[0].x, t.v[1].x, t.v[2].x};
            const double y[3] = {t.v[0].y, t.v[1].y, t.v[2].y};
            const double z[3] = {t.v[0].z, t.v[1].z, t.v[2].z};
            if (filter(3, x, y, z) == 0) continue;
        }
        tri3 c = t;
        for (vec3& p : c.v) csys_to_a(&p);
        (void)tri_rotate_top_first(&c);
        facet_rec& rec = items.facets.get()[items.facet_count++];
        rec = facet_rec{0, {c.v[0], c.v[1], c.v[2], c.v[2]}};
    }
    facets_sort_top_desc(items.facet_count, items.facets.get());
    if (!make_item_boxes(&items)) return model_no_memory;
    if (g_poly_classify != 0 && !make_diag_boxes(items.facets.get(), items.facet_count))
        return model_no_memory;
    store_facets(m, &items);
    return 0;
}

// Runs a member; a failure releases the model's geometry.
int released_on_failure(int result, model* m) {
    if (result != 0) model_free(m);
    return result;
}

// A clone of the model to load a further file into: its record and cutter, without the
// model's geometry, so that releasing what is loaded into it never touches the model's own.
model* loading_clone(const model* m) {
    model* clone = model_clone(m);
    if (clone == nullptr) return nullptr;
    model_parts_free(clone);
    clone->tris = nullptr;
    clone->facets = nullptr;
    clone->facet_count = 0;
    clone->item_min = clone->item_max = nullptr;
    clone->grid = nullptr;
    return clone;
}

bool has_text(const char* path) { return path != nullptr && path[0] != '\0'; }

int load_merge_extra(model* m, const char* path, const char* extra, bool any, int tip_flag) {
    model_clone_owner clone{loading_clone(m)};
    if (!clone) return model_no_memory;
    const int first = any ? model_load_any(m, path, tip_flag, 0) : model_load(m, path);
    if (first != 0) return first;
    const int classify = g_poly_classify;
    g_poly_classify = 0;
    const int second = model_load(clone.get(), extra);
    g_poly_classify = classify;
    if (second != 0) return 0;  // a missing or broken extra file is passed over
    const int merged = model_merge(m, clone.get());
    model_free(clone.get());
    if (merged != 0) {
        model_free(m);
        return model_no_memory;
    }
    return 0;
}

}  // namespace

void model_poly_classify_set(int on) { g_poly_classify = on; }
int model_poly_classify() { return g_poly_classify; }
const pt2* facet_diag_min() { return g_facet_diag_min; }
const pt2* facet_diag_max() { return g_facet_diag_max; }

void model_facet_diag_free() {
    sys_free(g_facet_diag_min);
    sys_free(g_facet_diag_max);
    g_facet_diag_min = g_facet_diag_max = nullptr;
}

tri3* model_tri_normalize(tri3* t) {
    static constexpr int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& pr : pairs) {
        const vec3& p = t->v[pr[0]];
        const vec3& q = t->v[pr[1]];
        double& a = t->v[pr[0]].z;
        double& b = t->v[pr[1]].z;
        // The limit below never exceeds the height limit: heights further apart stay as they
        // are without working out the distance.
        if (!(std::fabs(a - b) < model_z_snap_tol)) continue;
        // The fixed height limit alone would level whole triangles of a model in metres (and
        // lift the drop by up to the limit); the slope limit keeps the snap relative to the
        // triangle, and the height limit keeps it from growing on large triangles.
        const double apart = std::hypot(p.x - q.x, p.y - q.y);
        const double limit = std::fmin(model_z_snap_tol, model_z_snap_slope * apart);
        if (std::fabs(a - b) < limit) a = b = std::fmax(a, b);
    }
    return tri_rotate_top_first(t);
}

int facet_as_triangle(facet_rec* f) {
    vec3* c = f->corner;
    if (same_corner(c[3], c[2]) || same_corner(c[3], c[1]) || same_corner(c[3], c[0])) return 1;
    if (same_corner(c[2], c[1]) || same_corner(c[2], c[0])) {
        std::swap(c[2], c[3]);
        return 1;
    }
    if (same_corner(c[1], c[0])) {
        std::swap(c[0], c[3]);
        return 1;
    }
    return 0;
}

void facet_orient_ccw(facet_rec* f) {
    const vec3* c = f->corner;
    const auto turn = [](const vec3& a, const vec3& b, const vec3& d) {
        return (b.x - a.x) * (d.y - b.y) - (b.y - a.y) * (d.x - b.x);
    };
    double s = turn(c[0], c[1], c[2]);
    if (std::fabs(s) < facet_corner_tol) s = turn(c[1], c[2], c[3]);
    if (std::fabs(s) < facet_corner_tol) s = turn(c[2], c[3], c[0]);
    if (s < 0.0) std::swap(f->corner[1], f->corner[3]);
}

void parts_unmarked_first(model_part** slots, int n) {
    for (;;) {
        int marked = -1;
        int unmarked = -1;
        for (int i = 0; i < n; ++i) {
            if (slots[i] == nullptr) continue;
            if (slots[i]->marked != 0 && marked < 0) marked = i;
            if (slots[i]->marked == 0) unmarked = i;
        }
        if (marked < 0 || unmarked < 0 || marked > unmarked) return;
        std::swap(slots[marked], slots[unmarked]);
    }
}

int model_zceiling_filter(int count, const double* x, const double* y, const double* z) {
    for (int i = 0; i < count; ++i) {
        vec3 p{x[i], y[i], z[i]};
        csys_to_a(&p);
        if (p.z > model_z_ceiling) return 0;
    }
    return 1;
}

int model_is_stl(const char* name) {
    const char* dot = name != nullptr ? std::strrchr(name, '.') : nullptr;
    if (dot == nullptr || std::strlen(dot + 1) != 3) return 0;
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    return lower(dot[1]) == 's' && lower(dot[2]) == 't' && lower(dot[3]) == 'l' ? 1 : 0;
}

int model_load_poly3(const char* path, model* m) {
    const mesh_node_b_owner node{mesh_from_polyhedron_b(path, "POLY", 1)};
    // A file without a polyhedron face is a reader that found nothing.
    if (!node || node->triangles == nullptr || node->triangles->count <= 0) {
        model_free(m);
        return model_unreadable;
    }
    // The mesh's list and per-triangle boxes become the model's; the node record goes.
    m->tris = std::exchange(node->triangles, nullptr);
    m->item_min = std::exchange(node->minima, nullptr);
    m->item_max = std::exchange(node->maxima, nullptr);
    m->box_min = m->tris->min;
    m->box_max = m->tris->max;
    return 0;
}

int model_load_poly4(const char* path, model* m) {
    const bool classify = g_poly_classify != 0;
    const mesh_node_owner node{mesh_from_polyhedron_a(path, "POLY", 1, g_poly_classify)};
    if (!node || node->facets == nullptr || node->facets->count <= 0) {
        model_free(m);
        return model_unreadable;
    }
    facet_list* list = node->facets;
    m->facets = std::exchange(list->items, nullptr);
    m->facet_count = list->count;
    m->item_min = std::exchange(node->minima, nullptr);
    m->item_max = std::exchange(node->maxima, nullptr);
    m->box_min = list->min;
    m->box_max = list->max;
    if (classify) {
        model_facet_diag_free();
        g_facet_diag_min = std::exchange(node->diag_min, nullptr);
        g_facet_diag_max = std::exchange(node->diag_max, nullptr);
    }
    return 0;
}

int model_load_stl3(const char* path, model* m) {
    return released_on_failure(load_stl(path, m, false), m);
}

int model_load_stl4(const char* path, model* m) {
    return released_on_failure(load_stl(path, m, true), m);
}

int model_load_tri3(const char* path, model* m) {
    return released_on_failure(load_tri3(path, m), m);
}

int model_load_tri4(const char* path, model* m) {
    return released_on_failure(load_tri4(path, m), m);
}

int model_load_groups3(const char* path, model* m, int tip_flag) {
    const int form = file_form(path);
    if (form < 0) return released_on_failure(model_unreadable, m);
    if (form == 1) return model_load_tri3(path, m);
    return released_on_failure(load_groups3(path, m, tip_flag), m);
}

int model_load_groups4(const char* path, model* m, int tip_flag) {
    const int form = file_form(path);
    if (form < 0) return released_on_failure(model_unreadable, m);
    if (form == 1) return model_load_tri4(path, m);
    return released_on_failure(load_groups4(path, m, tip_flag), m);
}

int model_load(model* m, const char* path) {
    if (m == nullptr) return model_unreadable;
    m->item_max = m->item_min = nullptr;
    m->grid = nullptr;
    const bool triangles = m->kind == model_kind_triangles;
    if (triangles) {
        m->tris = nullptr;
    } else {
        m->facets = nullptr;
        m->facet_count = 0;
    }
    int result = 0;
    if (model_file_is_kvx(path) != 0)
        result = triangles ? model_load_poly3(path, m) : model_load_poly4(path, m);
    else if (model_is_stl(path) != 0)
        result = triangles ? model_load_stl3(path, m) : model_load_stl4(path, m);
    else
        result = triangles ? model_load_tri3(path, m) : model_load_tri4(path, m);
    m->parts = nullptr;
    return result;
}

int model_load_any(model* m, const char* path, int tip_flag, int /*unused*/) {
    if (m == nullptr) return model_unreadable;
    m->item_max = m->item_min = nullptr;
    // The earlier release has no STL case here: the name goes to the group loaders.
    if (!earlier_release() && model_is_stl(path) != 0) return model_load(m, path);
    const bool triangles = m->kind == model_kind_triangles;
    if (model_file_is_kvx(path) != 0) return triangles ? model_load_poly3(path, m) : model_load_poly4(path, m);
    return triangles ? model_load_groups3(path, m, tip_flag) : model_load_groups4(path, m, tip_flag);
}

int model_load_merge_extra(model* m, const char* path, const char* extra) {
    planeinfo_context_clear();
    return load_merge_extra(m, path, extra, false, 0);
}

int model_load_any_merge_extra(model* m, const char* path, const char* extra, int tip_flag,
                               int /*unused*/) {
    return load_merge_extra(m, path, extra, true, tip_flag);
}

int model_load_with_checks(model* m, const char* path, const char* check, const char* extra,
                           int tip_flag, double allowance) {
    g_poly_classify = 0;
    model_clone_owner clone{loading_clone(m)};
    if (!clone) return model_no_memory;
    const int first = model_load_any(m, path, tip_flag, 0);
    if (first != 0) return first;
    if (has_text(check) && model_load_any(clone.get(), check, tip_flag, 1) == 0) {
        (void)model_append_parts(m, clone.get(), tip_flag, allowance);
        model_free(clone.get());
    }
    if (has_text(extra))
        (void)model_part_from_file(m, extra, allowance, tip_flag, m->kind, 1);  // passed over
    model_box_add_parts(m);
    return 0;
}

int model_load_with_checks2(model* m, const char* path, const char* check, const char* extra,
                            int /*unused*/) {
    g_poly_classify = 0;
    model_clone_owner clone{loading_clone(m)};
    if (!clone) return model_no_memory;
    const int first = model_load(m, path);
    if (first != 0) return first;
    for (const char* further : {check, extra}) {
        if (!has_text(further)) continue;
        const int loaded = model_load(clone.get(), further);
        if (loaded != 0) return loaded;
        const int merged = model_merge(m, clone.get());
        model_free(clone.get());
        if (merged != 0) return merged;
    }
    return 0;
}

int model_load_with_extras(model* m, const char* path, const char* extra1, const char* extra2,
                           int tip_flag, double allowance) {
    g_poly_classify = 0;
    if (m == nullptr) return model_unreadable;
    const int first = model_part_from_file(m, path, 0.0, tip_flag, m->kind, 0);
    if (first < 0) return first;
    for (const char* extra : {extra1, extra2}) {
        if (has_text(extra))
            (void)model_part_from_file(m, extra, allowance, tip_flag, m->kind, 1);  // passed over
    }
    model_box_add_parts(m);
    return 0;
}

int model_merge(model* m, const model* other) {
    if (m == nullptr || other == nullptr || m->kind != other->kind) return model_no_memory;
    if (m->kind == model_kind_triangles) {
        if (other->tris == nullptr || other->tris->count == 0) return 0;
        const std::int32_t own = m->tris != nullptr ? m->tris->count : 0;
        if (own > INT32_MAX - other->tris->count) return model_no_memory;
        const std::int32_t total = own + other->tris->count;
        trilist_owner list{trilist_new(total)};
        if (!list) return model_no_memory;
        const trilist* sources[] = {m->tris, other->tris};
        for (const trilist* from : sources) {
            for (std::int32_t i = 0; from != nullptr && i < from->count; ++i)
                (void)trilist_append(list.get(), from->items[i]);  // the room is there
        }
        if (!capacity_realloc(&m->item_min, total) || !capacity_realloc(&m->item_max, total))
            return model_no_memory;
        trilist_sort_top_desc(list.get());
        tri_item_boxes(list->items, total, m->item_min, m->item_max);
        (void)trilist_free(m->tris);
        m->tris = list.release();
        m->box_min = m->tris->min;
        m->box_max = m->tris->max;
        return 0;
    }
    if (other->facets == nullptr || other->facet_count <= 0) return 0;
    const std::int32_t own = m->facets != nullptr ? m->facet_count : 0;
    if (own > INT32_MAX - other->facet_count) return model_no_memory;
    const std::int32_t total = own + other->facet_count;
    const bool classify = g_poly_classify != 0;
    if (!capacity_realloc(&m->facets, total) || !capacity_realloc(&m->item_min, total) ||
        !capacity_realloc(&m->item_max, total))
        return model_no_memory;
    for (std::int32_t i = 0; i < other->facet_count; ++i) {
        facet_rec rec = other->facets[i];
        if (classify) facet_orient_ccw(&rec);
        m->facets[own + i] = rec;
    }
    m->facet_count = total;
    facets_sort_top_desc(total, m->facets);
    facet_item_boxes(m->facets, total, m->item_min, m->item_max);
    if (classify && !make_diag_boxes(m->facets, total)) return model_no_memory;
    if (own == 0) {
        m->box_min = other->box_min;
        m->box_max = other->box_max;
    } else {
        box_include(other->box_min, &m->box_min, &m->box_max);
        box_include(other->box_max, &m->box_min, &m->box_max);
    }
    return 0;
}

void model_box_add_parts(model* m) {
    if (m == nullptr) return;
    for (const model_part* p = m->parts; p != nullptr; p = p->next) {
        box_include(p->box_min, &m->box_min, &m->box_max);
        box_include(p->box_max, &m->box_min, &m->box_max);
    }
}

void model_shift_z(model* m, double dz) {
    if (m == nullptr) return;
    if (m->kind == model_kind_triangles) {
        if (m->tris == nullptr) return;
        for (std::int32_t i = 0; i < m->tris->count; ++i) {
            for (vec3& p : m->tris->items[i].v) p.z += dz;
        }
        return;
    }
    for (std::int32_t i = 0; m->facets != nullptr && i < m->facet_count; ++i) {
        for (vec3& c : m->facets[i].corner) c.z += dz;
    }
}

}  // namespace tarnwick
