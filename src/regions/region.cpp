// The region interface over the native polygon drivers: the library bracket, region objects and
// their constructors, the booleans through a temporary region, normalisation, snapping, the
// offset with its circle cache, and the read-back of rings. Every result graph that still
// carries arrangement marks is cleaned up before it reaches a region.
#include "regions/region.h"

#include <cmath>
#include <limits>
#include <memory>

#include "cycle/base/mem.h"
#include "regions/graph_prim.h"
#include "regions/polygon_boolean.h"
#include "regions/polygon_build.h"
#include "regions/polygon_normalize.h"

namespace tarnwick {

// Polygons move through these functions by ownership: an operation detaches the node from its
// region, hands it to a driver, passes the result through polygon_fixup and attaches it again, so
// a failure on the way leaves the region empty. The in-place booleans and the region_combine calls
// share one routine, normalising and snapping another, and both offset calls end in offset_result.
// Two globals keep state between calls: the flag for the record pools and this circle cache, whose
// slots the offsets read.
constinit circle_cache g_circle_cache{{}, {}, 0, true};

namespace {

// Set only after region_pools_create succeeds, so a failed setup can be tried again. It is a flag
// and not a count: after two setups the first teardown already frees the pools.
constinit bool g_region_library_ready = false;

bool is_valid(const region* r) {
    constexpr auto valid = static_cast<std::int32_t>(region_state::valid);
    return r != nullptr && (static_cast<std::int32_t>(r->state) & valid) == valid;
}

// The region takes the node; a different polygon it held is freed.
void replace_polygon(region* r, polygon_node* node) {
    // The comparison lets a caller pass the node the region already holds; freeing it would leave
    // the region pointing at released memory.
    if (r->polygon != node) (void)polygon_node_free(r->polygon);
    r->polygon = node;
}

enum class boolean_op : int { unite = 0, intersect = 1, subtract = 2 };

int region_combine(region* target, region* a, region* b, boolean_op op) {
    if (target == nullptr || a == nullptr || b == nullptr) return -1;
    // A target that is also an operand keeps its polygon here, since it is about to be read. A
    // separate target is emptied first, so had_polygon is false for it and the return value can
    // only be 0 or -1.
    if (target != a && target != b) region_destroy(target);
    const bool had_polygon = target->polygon != nullptr;
    polygon_node* pa = a->polygon;
    // One region as both operands: its polygon is both A and B, and must be consumed once.
    polygon_node* pb = b != a ? b->polygon : nullptr;
    // Both regions are emptied before a driver runs, so neither still points to a consumed node,
    // and the target is without polygon on each failure return below.
    a->polygon = nullptr;
    b->polygon = nullptr;
    // A region against itself needs no overlay: union and intersection give the polygon back, the
    // difference is empty.
    if (a == b && pa != nullptr) {
        if (op == boolean_op::subtract) {
            (void)polygon_node_free(pa);
            pa = nullptr;
        }
        target->polygon = pa;
        return 0;
    }
    if (pa != nullptr && pb != nullptr) {
        int error = 0;
        polygon_node* result = nullptr;
        switch (op) {
            case boolean_op::unite:
                result = polygon_unite(pa, pb, &error);
                break;
            case boolean_op::intersect:
                result = polygon_intersect(pa, pb, &error);
                break;
            case boolean_op::subtract:
                result = polygon_subtract(pa, pb, &error);
                break;
        }
        if (error != 0) return -1;
        if (polygon_fixup(result) != 0) {
            (void)polygon_node_free(result);
            return -1;
        }
        target->polygon = result;
        return had_polygon ? 1 : 0;
    }
    // One operand or none: the union keeps what there is, the intersection nothing, the
    // difference the first operand.
    polygon_node* kept = nullptr;
    if (pa != nullptr) {
        if (op == boolean_op::intersect) {
            (void)polygon_node_free(pa);
        } else {
            kept = pa;
        }
    } else if (pb != nullptr) {
        if (op == boolean_op::unite) {
            kept = pb;
        } else {
            (void)polygon_node_free(pb);
        }
    }
    target->polygon = kept;
    return 0;
}

int region_boolean(region* first, region* second, boolean_op op) {
    if (!is_valid(first) || second == nullptr) return -1;
    region result;
    // A region has no destructor that frees its polygon, so the local one must be emptied by hand
    // on failure and moved out on success. Only the first operand's state is checked; a second one
    // in state 1 is accepted.
    if (region_combine(&result, first, second, op) < 0) {
        region_destroy(&result);
        region_destroy(first);
        region_destroy(second);
        return -1;
    }
    (void)region_move(first, &result);  // always 0
    // With one region as both operands, first already holds the result here, and destroying second
    // would free it.
    if (second != first) region_destroy(second);
    return 0;
}

// Normalisation and snapping: the driver takes the valid region's polygon; the region gets the
// cleaned result, or no polygon and 1 when the driver or the clean-up fails.
template <class Driver>
int region_rebuild(region* r, Driver driver) {
    if (!is_valid(r)) return -1;
    if (r->polygon == nullptr) return 0;
    polygon_node* node = r->polygon;
    // Detached before the call because the driver consumes the node; both failure returns then
    // leave the region empty without further work. Its state stays valid, so it can still be used
    // as an empty region.
    r->polygon = nullptr;
    int error = 0;
    polygon_node* result = driver(node, &error);
    if (error != 0) return 1;
    if (polygon_fixup(result) != 0) {
        (void)polygon_node_free(result);
        return 1;
    }
    r->polygon = result;
    return 0;
}

}  // namespace

int region_library_setup(int mode) {
    if (mode == 0) {
        if (g_region_library_ready) return 1;
        if (region_pools_create() != 0) return -1;
        g_region_library_ready = true;
        return 0;
    }
    if (!g_region_library_ready) return 1;
    region_pools_free();
    g_region_library_ready = false;
    return 0;
}

region* region_new() {
    void* memory = mem_alloc_zero(sizeof(region));
    if (memory == nullptr) return nullptr;
    // Zeroed memory alone would read as state 0, which is_valid refuses; the construction applies
    // the member defaults, no polygon and state valid.
    return std::construct_at(static_cast<region*>(memory));
}

void region_free(region* r) {
    if (r == nullptr) return;
    region_destroy(r);
    std::destroy_at(r);
    sys_free(r);
}

region* region_init_empty(region* r) {
    if (r == nullptr) return nullptr;
    replace_polygon(r, nullptr);
    r->state = region_state::valid;
    return r;
}

region* region_from_points(region* r, const double* const* points, int count) {
    if (r == nullptr) return nullptr;
    r->state = region_state::building;
    replace_polygon(r, polygon_from_points(points, count));
    // State 1 bars the region from being a first operand of the in-place booleans and from being
    // normalised or snapped. region_combine does not look at the state, and a region_copy of this
    // region is valid.
    r->state = region_state::from_points;
    return r;
}

region* region_from_polygon(region* r, polygon_node* node) {
    if (r == nullptr) return nullptr;
    replace_polygon(r, node);
    r->state = region_state::valid;
    return r;
}

region* region_copy(region* r, const region* source) {
    if (r == nullptr) return nullptr;
    r->state = region_state::valid;
    if (r == source) return r;
    polygon_node* copy = nullptr;
    if (source != nullptr) {
        int error = 0;
        // The error word goes no further: a caller can tell a failed copy only by the missing
        // polygon, as region_offset does.
        copy = polygon_copy(source->polygon, &error);
    }
    replace_polygon(r, copy);
    return r;
}

void region_destroy(region* r) {
    if (r == nullptr) return;
    (void)polygon_node_free(r->polygon);
    r->polygon = nullptr;
}

int region_move(region* r, region* other) {
    if (r == nullptr || other == nullptr) return -1;
    if (r == other) return 0;
    polygon_node* taken = other->polygon;
    other->polygon = nullptr;
    replace_polygon(r, taken);
    return 0;
}

int region_unite(region* first, region* second) {
    return region_boolean(first, second, boolean_op::unite);
}

int region_intersect(region* first, region* second) {
    return region_boolean(first, second, boolean_op::intersect);
}

int region_subtract(region* first, region* second) {
    return region_boolean(first, second, boolean_op::subtract);
}

int region_unite_list(region* first, region* const* list, int count) {
    if (!is_valid(first) || (list == nullptr && count > 0)) return -1;
    // The polygons in list order behind the first region's; the union of the chain owns them.
    polygon_node* chain = nullptr;
    polygon_node* last = nullptr;
    const auto take = [&chain, &last](region* r) {
        if (r == nullptr || r->polygon == nullptr) return;
        polygon_node* node = r->polygon;
        // Clearing the pointer also handles duplicates: a region listed twice has no polygon the
        // second time and is skipped. Both links of the node are overwritten below, so a region's
        // polygon must be a single top node, not the head of a chain.
        r->polygon = nullptr;
        node->prev = last;
        node->next = nullptr;
        if (last != nullptr) last->next = node;
        else chain = node;
        last = node;
    };
    take(first);
    for (int k = 0; k < count; ++k) {
        if (list[k] != first) take(list[k]);
    }
    int error = 0;
    polygon_node* result = polygon_unite_list(chain, &error);
    if (error != 0) return -1;
    if (polygon_fixup(result) != 0) {
        (void)polygon_node_free(result);
        return -1;
    }
    first->polygon = result;
    return 0;
}

int region_combine_unite(region* target, region* a, region* b) {
    return region_combine(target, a, b, boolean_op::unite);
}

int region_combine_intersect(region* target, region* a, region* b) {
    return region_combine(target, a, b, boolean_op::intersect);
}

int region_combine_subtract(region* target, region* a, region* b) {
    return region_combine(target, a, b, boolean_op::subtract);
}

int region_normalize(region* r) {
    return region_rebuild(r, [](polygon_node* node, int* error) {
        return polygon_normalize(node, nullptr, error);
    });
}

int region_snap(region* r, double point_tolerance, double collinear_tolerance) {
    return region_rebuild(r, [point_tolerance, collinear_tolerance](polygon_node* node, int* error) {
        return polygon_snap(node, point_tolerance, collinear_tolerance, error);
    });
}

int region_circle_cache_get(double radius, double tolerance) {
    circle_cache& cache = g_circle_cache;
    // The records point into the keys array of this same object, so the cache must not be copied:
    // the records of a copy would still refer to the keys here.
    if (cache.first_use) {
        for (int i = 0; i < region_circle_cache_slots; ++i) {
            cache.records[static_cast<std::size_t>(i)].key = &cache.keys[static_cast<std::size_t>(i)];
        }
        cache.first_use = false;
    }
    for (std::int32_t i = 0; i < cache.used; ++i) {
        const circle_key& key = cache.keys[static_cast<std::size_t>(i)];
        if (std::fabs(key.radius - radius) < region_circle_key_match &&
            std::fabs(key.tolerance - tolerance) < region_circle_key_match) {
            return i;
        }
    }
    const bool fresh = cache.used < region_circle_cache_slots;
    // The first 8 different requests that can be built fill slots 0 to 7. The next miss goes to
    // slot 0, and so does each later one, while slots 1 to 7 keep their contents. A slot number is
    // therefore good only until the next request.
    const std::int32_t slot = fresh ? cache.used++ : 0;
    circle_approx& record = cache.records[static_cast<std::size_t>(slot)];
    circle_key& key = cache.keys[static_cast<std::size_t>(slot)];
    record.start_angle = 0.0;
    record.end_angle = region_circle_end_angle;
    // circle_approx_build is given only the record, so radius and tolerance reach it through
    // record.key and must be written before the call.
    key.radius = radius;
    key.tolerance = tolerance;
    if (circle_approx_build(&record) == 0) return slot;
    // A key left in place would hand the unbuilt record to the next identical request.
    key.radius = std::numeric_limits<double>::quiet_NaN();
    key.tolerance = std::numeric_limits<double>::quiet_NaN();
    // A failed new slot is given back: with used at 3, slot 3 was taken and used went to 4, and it
    // returns to 3. A failed rebuild of slot 0 leaves used at 8, and slot 0 matches nothing until
    // the next miss fills it.
    if (fresh) --cache.used;
    return -1;
}

namespace {

// The region of an offset polygon made by polygon_offset or polygon_offset_side.
region* offset_result(polygon_node* result, int* error) {
    if (*error != 0) return nullptr;
    if (polygon_fixup(result) != 0) {
        (void)polygon_node_free(result);
        *error = 1;
        return nullptr;
    }
    region* out = region_new();
    // Lack of memory gives null with the error word still 0, unlike a failed clean-up, which sets
    // it to 1.
    if (out == nullptr) {
        (void)polygon_node_free(result);
        return nullptr;
    }
    return region_from_polygon(out, result);
}

}  // namespace

region* region_offset(const region* r, double distance, double tolerance, int* error) {
    int ignored = 0;
    if (error == nullptr) error = &ignored;
    *error = 0;
    if (r == nullptr || r->polygon == nullptr || std::isnan(distance)) return nullptr;
    if (distance == 0.0) {
        region* copy = region_new();
        if (copy == nullptr) return nullptr;
        (void)region_copy(copy, r);
        if (copy->polygon == nullptr) {
            // The copy failed: an empty region would pass for the source.
            region_free(copy);
            *error = 1;
            return nullptr;
        }
        return copy;
    }
    // The pieces are built from edge directions and turn angles before any arrangement could
    // refuse the source: a polygon beyond the coordinate limit is refused here.
    if (!polygon_in_range(r->polygon)) {
        *error = 1;
        return nullptr;
    }
    // A distance of -2.5 gives side -1 and radius 2.5; +2.5 gives side 1 and the same radius, so
    // both directions share one cache slot.
    const int side = distance < 0.0 ? -1 : 1;
    const int slot = region_circle_cache_get(std::fabs(distance), tolerance);
    if (slot < 0) return nullptr;
    polygon_node* result =
        polygon_offset(r->polygon, side, 1, region_offset_presnap_tolerance,
                       region_offset_presnap_tolerance,
                       &g_circle_cache.records[static_cast<std::size_t>(slot)], error);
    return offset_result(result, error);
}

bool region_offset_pair(const region* r, double distance, double tolerance, region** grown,
                        region** shrunk, int* grown_error, int* shrunk_error) {
    *grown = *shrunk = nullptr;
    *grown_error = *shrunk_error = 0;
    // Only the case where both offsets build a band; every other case is region_offset's.
    if (r == nullptr || r->polygon == nullptr || !(distance > 0.0) || !polygon_in_range(r->polygon))
        return false;
    const int slot = region_circle_cache_get(distance, tolerance);
    if (slot < 0) return false;
    int error = 0;
    polygon_node* band =
        polygon_offset_band(r->polygon, 1, region_offset_presnap_tolerance, region_offset_presnap_tolerance,
                            &g_circle_cache.records[static_cast<std::size_t>(slot)], &error);
    if (error != 0 || band == nullptr) {
        (void)polygon_node_free(band);
        return false;
    }
    // Each polygon_offset_side call takes over the band it is given, so the second offset needs
    // its own copy. Copying before either call means a failure here can still return false with
    // nothing made.
    polygon_node* twin = polygon_copy(band, &error);
    if (error != 0 || twin == nullptr) {
        (void)polygon_node_free(band);
        (void)polygon_node_free(twin);
        return false;
    }
    *grown = offset_result(polygon_offset_side(band, r->polygon, -1, grown_error), grown_error);
    *shrunk = offset_result(polygon_offset_side(twin, r->polygon, 1, shrunk_error), shrunk_error);
    // True means that both sides were tried, not that both succeeded: either pointer may be null,
    // with its own error word to go by.
    return true;
}

int region_contour_count(const region* r) {
    if (r == nullptr || r->polygon == nullptr) return -1;
    if (polygon_kind(r->polygon) == node_kind_set) return chain_count(r->polygon->children);
    return 1;
}

int region_contour_points(const region* r, int i, int j, const double*** out) {
    if (r == nullptr || r->polygon == nullptr || out == nullptr) return -1;
    // The pointers handed out lead to the polygon's own vertices, so they must not be used after
    // an operation that consumes or replaces the polygon.
    return polygon_contour_points(r->polygon, i, j, out);
}

}  // namespace tarnwick
