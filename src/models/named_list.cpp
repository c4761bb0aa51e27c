// Named facet and triangle lists over the module's allocation helpers, so that the mesh
// builders and the model loader can take their items over and release them with sys_free.
#include "models/named_list.h"

#include <cstring>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"

namespace tarnwick {

namespace {

// Room for n more items beyond the capacity by the step, or -1 past the int32 range.
std::int32_t grown_by(std::int32_t capacity, std::int32_t step) {
    const std::int64_t c = static_cast<std::int64_t>(capacity < 0 ? 0 : capacity) + step;
    return c > INT32_MAX ? -1 : static_cast<std::int32_t>(c);
}

void empty_list(named_list* list) {
    sys_free(list->facets);
    sys_free(list->tris);
    list->facets = nullptr;
    list->tris = nullptr;
    list->count = 0;
    list->capacity = 0;
}

template <class T>
named_list* new_with_room(const char* name, std::int32_t n, T* named_list::*items) {
    named_list* list = named_list_new(name);
    if (list == nullptr || n <= 0) return list;
    list->*items = capacity_alloc<T>(n);
    if (list->*items != nullptr) list->capacity = n;
    return list;
}

// Grows the items of the list by the step when fewer than `needed` places are free; false
// (with the list emptied) when they cannot grow.
template <class T>
bool make_room(named_list* list, T* named_list::*items, std::int32_t needed, std::int32_t step) {
    if (list->capacity > 0 && list->capacity - list->count >= needed) return true;
    const std::int32_t grown = grown_by(list->capacity, step);
    T* p = list->*items;
    if (grown < 0 || !capacity_realloc(&p, grown)) {
        empty_list(list);
        return false;
    }
    list->*items = p;
    list->capacity = grown;
    return true;
}

}  // namespace

named_list* named_list_new(const char* name) {
    auto* list = static_cast<named_list*>(mem_alloc_zero(sizeof(named_list)));
    if (list == nullptr) return nullptr;
    if (name != nullptr && *name != '\0') {
        list->name = str_dup(name);
        if (list->name == nullptr) {
            sys_free(list);
            return nullptr;
        }
    }
    return list;
}

void named_list_free(named_list* chain) {
    while (chain != nullptr) {
        named_list* next = chain->next;
        sys_free(chain->name);
        sys_free(chain->facets);
        sys_free(chain->tris);
        sys_free(chain);
        chain = next;
    }
}

named_list* facet98_list_new_named(const char* name, std::int32_t n) {
    return new_with_room(name, n, &named_list::facets);
}

named_list* tri72_list_new(const char* name, std::int32_t n) {
    return new_with_room(name, n, &named_list::tris);
}

int facet98_list_add(named_list* list, int k, double* x, double* y, double* z) {
    const auto corners = static_cast<std::uint16_t>(k);
    if (list == nullptr || (corners != 3 && corners != 4)) return 0;
    if (list->count >= INT32_MAX) return 0;
    if (!make_room(list, &named_list::facets, 1, facet98_list_step)) return 0;
    if (corners == 3) {
        x[3] = x[2];
        y[3] = y[2];
        z[3] = z[2];
    }
    facet_rec& f = list->facets[list->count];
    for (int i = 0; i < 4; ++i) f.corner[i] = vec3{x[i], y[i], z[i]};
    ++list->count;
    if (list->added < INT32_MAX) ++list->added;
    return 1;
}

int tri72_list_add_face(named_list* list, int k, const double* x, const double* y,
                        const double* z) {
    const auto corners = static_cast<std::uint16_t>(k);
    if (list == nullptr || (corners != 3 && corners != 4)) return 0;
    const std::int32_t triangles = corners - 2;
    if (list->count > INT32_MAX - triangles) return 0;
    if (!make_room(list, &named_list::tris, triangles, tri72_list_step)) return 0;
    auto corner = [&](int i) { return vec3{x[i], y[i], z[i]}; };
    list->tris[list->count++] = tri3{{corner(0), corner(1), corner(2)}};
    if (corners == 4) list->tris[list->count++] = tri3{{corner(2), corner(3), corner(0)}};
    list->added = list->added > INT32_MAX - triangles ? INT32_MAX : list->added + triangles;
    return 1;
}

void tri72_list_reserve(named_list* list, std::int32_t n) {
    if (list == nullptr) return;
    if (n < 0) {
        if (list->count == 0) {
            sys_free(list->tris);
            list->tris = nullptr;
            list->capacity = 0;
            return;
        }
        tri3* p = list->tris;
        // A shrink that cannot be had leaves the larger block, which is as good.
        if (list->count < list->capacity && capacity_realloc(&p, list->count)) {
            list->tris = p;
            list->capacity = list->count;
        }
        return;
    }
    if (list->count != 0) return;
    sys_free(list->tris);
    list->tris = n > 0 ? capacity_alloc<tri3>(n) : nullptr;
    list->capacity = list->tris != nullptr ? n : 0;
}

}  // namespace tarnwick
