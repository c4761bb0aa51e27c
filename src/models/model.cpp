// Cloning, freeing and part building of machining models.
#include "models/model.h"

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "cycle/base/owner.h"
#include "geom/csys.h"
#include "geom/cell_bins.h"
#include "geom/grid.h"
#include "geom/sort.h"
#include "geom/trilist.h"
#include "models/model_grid.h"
#include "models/model_load.h"
#include "models/model_sort.h"
#include "models/tool_shape.h"
#include "models/tri_reader.h"

namespace tarnwick {
namespace {

// An empty part of the kind with room for capacity items, its shape zero.
model_part* part_alloc(std::int32_t kind, std::int32_t marked, std::int32_t capacity) {
    model_part_owner part{static_cast<model_part*>(mem_alloc_zero(sizeof(model_part)))};
    if (!part) return nullptr;
    part->kind = kind;
    part->marked = marked;
    if (kind == model_kind_facets) {
        part->facets = capacity_alloc<facet_rec>(capacity);
        if (part->facets == nullptr) return nullptr;
    } else {
        part->tris = trilist_new(capacity);
        if (part->tris == nullptr) return nullptr;
    }
    part->item_min = capacity_alloc<vec3>(capacity);
    part->item_max = capacity_alloc<vec3>(capacity);
    if (part->item_min == nullptr || part->item_max == nullptr) return nullptr;
    return part.release();
}

std::int32_t part_items(const model_part& p) {
    if (p.kind == model_kind_facets) return p.facet_count;
    return p.tris != nullptr ? p.tris->count : 0;
}

// Sorts the part's items highest first, fills its item boxes and gives it the grid of the
// parts built from files (about 30 cells, item boxes widened by the part's radius). false
// when memory runs out.
bool part_finish(model_part* p) {
    const std::int32_t n = part_items(*p);
    if (p->kind == model_kind_facets) {
        (void)sort_records(p->facets, static_cast<std::size_t>(n), sizeof(facet_rec),
                           cmp_facet_top_exact_desc);
        facet_item_boxes(p->facets, n, p->item_min, p->item_max);
    } else {
        (void)sort_records(p->tris->items, static_cast<std::size_t>(n), sizeof(tri3), cmp_max_z_desc);
        tri_item_boxes(p->tris->items, n, p->item_min, p->item_max);
    }
    const model_grid_size size = model_grid_dims(p->box_min, p->box_max, model_part_grid_cells);
    bucket_grid_owner grid{bucket_grid_new(size.rows, size.columns, model_grid_cell_capacity)};
    if (!grid || bucket_grid_fill(grid.get(), nullptr, n, p->box_min, p->box_max, p->item_min,
                                  p->item_max, p->tool.radius) < 0)
        return false;
    // Without an index the drops walk whole cells: the same contacts, only slower.
    if (p->kind == model_kind_triangles) (void)cell_bins_attach(grid.get(), p->item_min, p->item_max);
    bucket_grid_free(p->grid);
    p->grid = grid.release();
    return true;
}

// Widens the part's box by the record's corners; the first record starts it.
void part_box_add(model_part* p, const facet_rec& rec, bool first) {
    if (first) p->box_min = p->box_max = rec.corner[0];
    for (const vec3& c : rec.corner) box_include(c, &p->box_min, &p->box_max);
}

void free_part_geometry(model_part* p) {
    sys_free(p->facets);
    (void)trilist_free(p->tris);
    sys_free(p->item_min);
    sys_free(p->item_max);
    bucket_grid_free(p->grid);
}

int part_from_file(model* m, const char* path, double allowance, int tip_flag,
                   std::int32_t kind, std::int32_t marked) {
    tri_reader reader;
    const tri_reader_closer close_reader{&reader};
    const int opened = tri_reader_open(path, &reader);
    if (opened != 0) return opened;
    // Kind 3 stores two triangles per record.
    const std::int32_t per_record = kind == model_kind_facets ? 1 : 2;
    if (reader.count > INT32_MAX / per_record) return model_bad_data;
    model_part_owner part{model_part_new(m, allowance, tip_flag, kind, marked,
                                         reader.count * per_record)};
    if (!part) return model_no_memory;
    for (std::int32_t i = 0; i < reader.count; ++i) {
        facet_rec rec;
        if (tri_reader_next(&reader, &rec) != 0) return model_bad_data;
        for (vec3& c : rec.corner) csys_to_a(&c);
        part_box_add(part.get(), rec, i == 0);
        if (kind == model_kind_facets) {
            part->facets[part->facet_count++] = rec;
        } else {
            const tri3 a{{rec.corner[0], rec.corner[1], rec.corner[2]}};
            const tri3 b{{rec.corner[0], rec.corner[2], rec.corner[3]}};
            if (trilist_append(part->tris, a) < 0 || trilist_append(part->tris, b) < 0)
                return model_no_memory;
        }
    }
    (void)tri_reader_close(&reader);
    if (!part_finish(part.get())) return model_no_memory;
    model_part_append(m, part.release());
    return 1;
}

}  // namespace

model* model_clone(const model* m) {
    if (m == nullptr) return nullptr;
    model_clone_owner clone{static_cast<model*>(mem_alloc_zero(sizeof(model)))};
    if (!clone) return nullptr;
    *clone = *m;
    clone->tool = nullptr;
    clone->parts = nullptr;
    if (m->tool != nullptr) {
        clone->tool = static_cast<tool_shape*>(mem_alloc_zero(sizeof(tool_shape)));
        if (clone->tool == nullptr) return nullptr;
        *clone->tool = *m->tool;
    }
    model_part** tail = &clone->parts;
    for (const model_part* p = m->parts; p != nullptr; p = p->next) {
        auto* copy = static_cast<model_part*>(mem_alloc_zero(sizeof(model_part)));
        if (copy == nullptr) return nullptr;
        *copy = *p;
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
    return clone.release();
}

void model_parts_free(model* m) {
    if (m == nullptr) return;
    for (model_part* p = m->parts; p != nullptr;) {
        model_part* next = p->next;
        sys_free(p);
        p = next;
    }
    m->parts = nullptr;
}

void model_clone_free(model* clone) {
    if (clone == nullptr) return;
    model_parts_free(clone);
    sys_free(clone->tool);
    sys_free(clone);
}

void model_free(model* m) {
    if (m == nullptr) return;
    (void)trilist_free(m->tris);
    m->tris = nullptr;
    sys_free(m->facets);
    m->facets = nullptr;
    m->facet_count = 0;
    sys_free(m->item_min);
    sys_free(m->item_max);
    m->item_min = m->item_max = nullptr;
    bucket_grid_free(m->grid);
    m->grid = nullptr;
    if (model_poly_classify() != 0) model_facet_diag_free();
    for (model_part* p = m->parts; p != nullptr;) {
        model_part* next = p->next;
        model_part_free(p);
        p = next;
    }
    m->parts = nullptr;
}

int model_is_empty(const model* m) {
    if (m == nullptr) return 1;
    const auto holds = [](std::int32_t kind, const trilist* tris, const facet_rec* facets,
                          std::int32_t facet_count) {
        if (kind == model_kind_triangles) return tris != nullptr && tris->count != 0;
        return facets != nullptr && facet_count != 0;
    };
    if (holds(m->kind, m->tris, m->facets, m->facet_count)) return 0;
    for (const model_part* p = m->parts; p != nullptr; p = p->next) {
        if (holds(p->kind, p->tris, p->facets, p->facet_count)) return 0;
    }
    return 1;
}

model_part* model_part_new(const model* m, double allowance, int tip_flag, std::int32_t kind,
                           std::int32_t marked, std::int32_t capacity) {
    model_part* part = part_alloc(kind, marked, capacity);
    if (part == nullptr) return nullptr;
    if (m != nullptr && m->tool != nullptr) part->tool = *m->tool;
    shape_apply_allowance(&part->tool, allowance, tip_flag);
    return part;
}

void model_part_free(model_part* part) {
    if (part == nullptr) return;
    free_part_geometry(part);
    sys_free(part);
}

void model_part_append(model* m, model_part* part) {
    model_part** tail = &m->parts;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = part;
}

int model_part_from_file(model* m, const char* path, double allowance, int tip_flag,
                         std::int32_t kind, std::int32_t marked) {
    if (kind == model_kind_facets) return model_part_from_file4(m, path, allowance, tip_flag, marked);
    if (kind == model_kind_triangles) return model_part_from_file3(m, path, allowance, tip_flag, marked);
    return model_bad_kind;
}

int model_part_from_file4(model* m, const char* path, double allowance, int tip_flag,
                          std::int32_t marked) {
    if (m == nullptr) return model_unreadable;
    return part_from_file(m, path, allowance, tip_flag, model_kind_facets, marked);
}

int model_part_from_file3(model* m, const char* path, double allowance, int tip_flag,
                          std::int32_t marked) {
    if (m == nullptr) return model_unreadable;
    return part_from_file(m, path, allowance, tip_flag, model_kind_triangles, marked);
}

int model_copy_parts4(model* dst, const model* src) {
    if (dst == nullptr || src == nullptr || src->facets == nullptr || src->facet_count <= 0)
        return model_unreadable;
    model_part_owner part{part_alloc(model_kind_facets, 0, src->facet_count)};
    if (!part) return model_no_memory;
    if (src->tool != nullptr) part->tool = *src->tool;
    for (std::int32_t i = 0; i < src->facet_count; ++i) {
        part->facets[i] = src->facets[i];
        part_box_add(part.get(), src->facets[i], i == 0);
    }
    part->facet_count = src->facet_count;
    if (!part_finish(part.get())) return model_no_memory;
    model_part_append(dst, part.release());
    return 1;
}

int model_copy_parts3(model* dst, const model* src) {
    if (dst == nullptr || src == nullptr || src->tris == nullptr || src->tris->count <= 0)
        return model_unreadable;
    model_part_owner part{part_alloc(model_kind_triangles, 0, src->tris->count)};
    if (!part) return model_no_memory;
    if (src->tool != nullptr) part->tool = *src->tool;
    for (std::int32_t i = 0; i < src->tris->count; ++i) {
        if (trilist_append(part->tris, src->tris->items[i]) < 0) return model_no_memory;
    }
    part->box_min = part->tris->min;
    part->box_max = part->tris->max;
    if (!part_finish(part.get())) return model_no_memory;
    model_part_append(dst, part.release());
    return 1;
}

int model_append_parts(model* dst, model* src, int tip_flag, double allowance) {
    if (dst == nullptr || src == nullptr) return 0;
    for (model_part* p = src->parts; p != nullptr; p = p->next) {
        shape_apply_allowance(&p->tool, allowance, tip_flag);
        p->marked = 1;
    }
    if (src->parts != nullptr) model_part_append(dst, src->parts);
    src->parts = nullptr;
    if ((src->tris == nullptr && src->facets == nullptr) || dst->kind != src->kind) return 0;
    const int copied = src->kind == model_kind_facets ? model_copy_parts4(dst, src)
                                                      : model_copy_parts3(dst, src);
    if (copied == 1) {
        model_part* last = dst->parts;
        while (last->next != nullptr) last = last->next;
        last->marked = 1;
    }
    return 0;
}

}  // namespace tarnwick
