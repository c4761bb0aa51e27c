// The scoped symbol table of a KVX file and the coordinate texts of its geometric objects.
// The table holds the variables that value elements set, opens and closes scopes at the
// brace elements (restoring on close what an inner scope changed) and numbers the objects
// and methods of each scope, so that an element without index gets its place in its scope.
// The coordinate text record turns the "x", "y" and "z" arguments of an object into the
// texts of its start, end and centre point, with the previous point as default.
#pragma once

#include <cstdint>
#include <string>

#include "cycle/base/owner.h"
#include "models/kvx_elem.h"

namespace tarnwick {

// The names of the two counters kept as variables.
inline constexpr const char* kvx_object_counter_name = "objectCounter";
inline constexpr const char* kvx_method_counter_name = "methodCounter";

struct kvx_symbols;

// A new table: level 1, both counters 1, the counter variables set to "1"; null when memory
// runs out.
[[nodiscard]] kvx_symbols* kvx_symbols_new();
// Frees all variables and frames; level 1, both counters 1 (the counter variables are not
// made again). Accepts null.
void kvx_symbols_clear(kvx_symbols* table);
// Clears and frees the table; accepts null.
void kvx_symbols_free(kvx_symbols* table);
using kvx_symbols_owner = owner<kvx_symbols, kvx_symbols_free>;

// Sets a variable in the current scope: 1 when an existing variable was changed, 0 when a new
// one was made or the call was refused (null or empty name or value, no memory). Setting
// "objectCounter" or "methodCounter" also sets that counter.
int kvx_symbol_set(kvx_symbols* table, const char* name, const char* value);
// A new copy of the variable's value (free with sys_free), or null when there is none.
[[nodiscard]] char* kvx_symbol_get(const kvx_symbols* table, const char* name);
// The current scope level, 1 for the outermost scope; 0 for null.
[[nodiscard]] int kvx_symbols_level(const kvx_symbols* table);

// Opens a scope: 1, or 0 when memory runs out (nothing changes then).
int kvx_scope_push(kvx_symbols* table);
// Closes the innermost scope: 1, or 0 at level 1.
int kvx_scope_pop(kvx_symbols* table);

// Objects only: an element without index gets the decimal text of objectCounter as index
// (result 1); the counter then grows by one in either case. 0 for other kinds, an element that
// had an index, or when memory runs out.
int kvx_object_number(kvx_symbols* table, kvx_elem* elem);
// The same for methods with methodCounter.
int kvx_method_number(kvx_symbols* table, kvx_elem* elem);

// The texts of a geometric object: the "o" argument, and for each of x, y, z (index 0 to 2)
// the three "/"-separated parts: start, end, centre. Parts keep the whole text of a number.
struct kvx_coord_text {
    std::string o;
    std::string part[3][3];  // [axis][part]
};

// Axes found by kvx_coord_parse.
inline constexpr int kvx_coord_x = 1;
inline constexpr int kvx_coord_y = 2;
inline constexpr int kvx_coord_z = 4;

// Empties the record, then copies each default that is given and not empty into all three
// parts of its axis.
void kvx_coord_clear(kvx_coord_text* record, const char* x_default, const char* y_default,
                     const char* z_default);
// Reads the element's "o", "x", "y" and "z" arguments into the record: an empty part keeps
// what the record holds, text after the third part is ignored. The axes found as bits
// (kvx_coord_x | kvx_coord_y | kvx_coord_z); -1 when memory runs out.
int kvx_coord_parse(kvx_coord_text* record, const kvx_elem* elem);

}  // namespace tarnwick
