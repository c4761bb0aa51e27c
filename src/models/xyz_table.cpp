// Point tables over the module's allocation helpers. Every new capacity is checked against
// the int32 range and xyz_table_max_bytes before memory is touched.
#include "models/xyz_table.h"

#include <cstring>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"

namespace tarnwick {

namespace {

// Keeps points in rows that grow on demand, so that a reader can store them in any order of set
// and point number. xyz_table_set grows the row array, then the row, and raises the highest
// numbers only once the point is stored; xyz_table_get trusts those numbers as its bounds. Both
// arrays grow through grow_zeroed, so gaps between stored points read as zero.
std::int64_t round_up_16(std::int64_t n) { return (n + 15) / 16 * 16; }

std::int64_t row_step(std::int64_t capacity) {
    if (capacity < 64) return 16;
    if (capacity < 256) return 64;
    if (capacity < 2048) return 256;
    return 2048;
}

// Reallocates items to capacity `to` and zeroes the new part; false (items unchanged) when the
// block would pass the limit or cannot be had.
template <class T>
bool grow_zeroed(T** items, std::int32_t from, std::int64_t to) {
    // The capacity arrives as 64 bits, so a value past the int32 range is caught here before it is
    // narrowed.
    if (to > INT32_MAX || static_cast<std::uint64_t>(to) * sizeof(T) > xyz_table_max_bytes)
        return false;
    T* p = *items;
    if (!capacity_realloc(&p, static_cast<std::int32_t>(to))) return false;
    std::memset(static_cast<void*>(p + from), 0, static_cast<std::size_t>(to - from) * sizeof(T));
    *items = p;
    return true;
}

}  // namespace

int xyz_row_grow(xyz_row* row, std::int32_t size) {
    if (row == nullptr || size < 0) return 0;
    if (size <= row->capacity && row->points != nullptr) return 1;
    std::int64_t to = row->capacity;
    if (row->points == nullptr || to <= 0) {
        to = round_up_16(size < 1 ? 1 : size);
    } else {
        // Whole steps up to the size in one go (the step only changes at 64, 256 and 2048).
        while (to < size) {
            // Each round goes no further than the next change of step, plus rounding. From
            // capacity 16 to size 100: the first round adds 48 in steps of 16 and reaches 64; the
            // second needs 36 more, rounds that up to one step of 64 and ends at 128.
            const std::int64_t step = row_step(to);
            const std::int64_t limit = to < 64 ? 64 : to < 256 ? 256 : to < 2048 ? 2048 : size;
            const std::int64_t target = size < limit ? size : limit;
            to += (target - to + step - 1) / step * step;
        }
    }
    const std::int32_t from = row->points != nullptr ? row->capacity : 0;
    if (!grow_zeroed(&row->points, from, to)) return 0;
    row->capacity = static_cast<std::int32_t>(to);
    return 1;
}

int xyz_row_set(xyz_row* row, std::int32_t point, double x, double y, double z) {
    // The largest int32 is refused because point + 1 below would overflow.
    if (row == nullptr || point < 0 || point == INT32_MAX) return 0;
    if (point >= row->capacity || row->points == nullptr) {
        if (xyz_row_grow(row, point + 1) == 0) return 0;
    }
    row->points[point] = vec3{x, y, z};
    if (point > row->highest) row->highest = point;
    return 1;
}

xyz_table* xyz_table_grow(xyz_table* table, std::int32_t size) {
    if (size < 0) return nullptr;
    xyz_table* t = table;
    if (t == nullptr) {
        t = static_cast<xyz_table*>(mem_alloc_zero(sizeof(xyz_table)));
        if (t == nullptr) return nullptr;
        t->highest = -1;
    }
    if (size > t->capacity || t->rows == nullptr) {
        // An existing array grows by the shortfall rounded up to 16: capacity 16 and size 40 give
        // 16 + 32 = 48.
        std::int64_t to = t->rows == nullptr ? round_up_16(size < 1 ? 1 : size)
                                             : t->capacity + round_up_16(size - t->capacity);
        const std::int32_t from = t->rows != nullptr ? t->capacity : 0;
        if (!grow_zeroed(&t->rows, from, to)) {
            if (table == nullptr) sys_free(t);
            return nullptr;
        }
        // Zeroed memory would claim that point 0 is set while points is still null, so each new
        // row is marked empty.
        for (std::int64_t i = from; i < to; ++i) t->rows[i].highest = -1;
        t->capacity = static_cast<std::int32_t>(to);
    }
    return t;
}

int xyz_table_set(xyz_table* table, std::int32_t set, std::int32_t point, double x, double y,
                  double z) {
    if (table == nullptr || set < 0 || point < 0 || set == INT32_MAX) return 0;
    // The result is only tested, because growth moves the row array and never the table itself.
    if (set >= table->capacity && xyz_table_grow(table, set + 1) == nullptr) return 0;
    if (xyz_row_set(&table->rows[set], point, x, y, z) == 0) return 0;
    if (set > table->highest) table->highest = set;
    return 1;
}

int xyz_table_get(const xyz_table* table, std::int32_t set, std::int32_t point, double* x,
                  double* y, double* z) {
    if (table == nullptr || set < 0 || point < 0 || set > table->highest) return 0;
    const xyz_row& row = table->rows[set];
    // A row without points has highest -1 and is refused here, so its null array is not read.
    if (point > row.highest) return 0;
    const vec3& p = row.points[point];
    *x = p.x;
    *y = p.y;
    *z = p.z;
    return 1;
}

void xyz_table_free(xyz_table* table) {
    if (table == nullptr) return;
    if (table->rows != nullptr) {
        // Runs to the capacity, not to highest, because a row grown through xyz_row_grow alone
        // does not raise the table's highest number.
        for (std::int32_t i = 0; i < table->capacity; ++i) sys_free(table->rows[i].points);
    }
    sys_free(table->rows);
    sys_free(table);
}

}  // namespace tarnwick
