// Growable point tables of the polyhedron readers: rows (point sets) of points, addressed by
// (set number, point number). New rows and points are zero. A table grows by 16 rows at a
// time; a row by 16 points while below 64, by 64 while below 256, by 256 while below 2048 and
// by 2048 above. Negative numbers are refused, and so is growth past xyz_table_max_bytes for
// one block, which a single absurd point number in a file would otherwise ask for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/types.h"

namespace tarnwick {

inline constexpr std::int32_t xyz_table_row_step = 16;
// The largest block one row or the row array may take.
inline constexpr std::size_t xyz_table_max_bytes = std::size_t{1} << 30;

struct xyz_row {
    std::int32_t highest;   // highest point number set; -1 when none
    std::int32_t capacity;
    vec3* points;
};

struct xyz_table {
    std::int32_t highest;   // highest row number set; -1 when none
    std::int32_t capacity;
    xyz_row* rows;
};

// Grows the table to at least size rows, or makes a new one (the size rounded up to 16) for a
// null table. The table, or null when memory runs out; a failed growth leaves the table as it
// was.
[[nodiscard]] xyz_table* xyz_table_grow(xyz_table* table, std::int32_t size);
// Stores the point, growing the table and the row as needed, and raises the highest numbers.
// 1, or 0 for a null table, a negative number, or when memory runs out.
int xyz_table_set(xyz_table* table, std::int32_t set, std::int32_t point, double x, double y,
                  double z);
// 1 and the point when the set and the point number lie within what was set (a point never set
// there reads as 0, 0, 0); 0 otherwise.
[[nodiscard]] int xyz_table_get(const xyz_table* table, std::int32_t set, std::int32_t point,
                                double* x, double* y, double* z);
// Frees the rows, the row array and the table; accepts null.
void xyz_table_free(xyz_table* table);
using xyz_table_owner = owner<xyz_table, xyz_table_free>;

// Grows the row to at least size points (a new row: size rounded up to 16); 1, or 0 when
// memory runs out (the row is then unchanged).
int xyz_row_grow(xyz_row* row, std::int32_t size);
// Stores the point in the row, growing it as needed; 1, or 0 as xyz_table_set.
int xyz_row_set(xyz_row* row, std::int32_t point, double x, double y, double z);

}  // namespace tarnwick
