// The named lists that the polyhedron readers put their faces into, one per polyhedron and
// chained: facet lists of four-corner records (a triangle repeats its third corner) and
// triangle lists (a quadrilateral becomes two triangles). Facet lists grow by 128 records,
// triangle lists by 65536 triangles; a list whose items cannot grow is emptied.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/facet_rec.h"
#include "geom/types.h"

namespace tarnwick {

inline constexpr std::int32_t facet98_list_step = 128;
inline constexpr std::int32_t tri72_list_step = 65536;

// One list holds either facets (facet98_ functions) or triangles (tri72_ functions).
struct named_list {
    char* name;            // null when the polyhedron's name was empty
    std::int32_t added;    // records ever appended
    facet_rec* facets;     // the items of a facet list
    tri3* tris;            // the items of a triangle list
    std::int32_t capacity;
    std::int32_t count;
    named_list* next;
};

// An empty list without items named by a copy of the name; null when memory runs out.
[[nodiscard]] named_list* named_list_new(const char* name);
// Frees the list and every list chained after it, with their names and items; accepts null.
void named_list_free(named_list* chain);
using named_list_owner = owner<named_list, named_list_free>;

// A named list with zero-filled room for n facets or triangles when n > 0 (capacity 0 when
// that room cannot be had); null when memory runs out for the record.
[[nodiscard]] named_list* facet98_list_new_named(const char* name, std::int32_t n);
[[nodiscard]] named_list* tri72_list_new(const char* name, std::int32_t n);

// Appends one facet of k corners (k, taken as 16 bits, is 3 or 4); with k = 3 the fourth
// entries of x, y and z are set to the third. 1, or 0 for a null list, another k, or when the
// items cannot grow (the list is then emptied). x, y and z hold four entries.
int facet98_list_add(named_list* list, int k, double* x, double* y, double* z);
// Appends the triangle of corners 1, 2, 3 and, for k = 4, the triangle of corners 3, 4, 1.
// 1 or 0 as facet98_list_add.
int tri72_list_add_face(named_list* list, int k, const double* x, const double* y,
                        const double* z);
// n < 0: shrinks the items to the count. n >= 0: only while the list is empty, replaces the
// items by zero-filled room for n triangles (capacity 0 when that room cannot be had).
void tri72_list_reserve(named_list* list, std::int32_t n);

}  // namespace tarnwick
