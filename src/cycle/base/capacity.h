// Growth rules of the module's growable arrays and the one checked reallocation they share.
// The rules are visible to callers (capacities after an append), so each is written once here;
// every new capacity is checked against the int32 range before any memory is touched. Every
// allocation made here first asks the allocation-fault countdown, so that tests can make any
// of them fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "cycle/base/alloc_fault.h"
#include "cycle/base/mem.h"

namespace tarnwick {

// trunc(capacity x 1.5 + 1): the typed lists. -1 when the result leaves the int32 range.
[[nodiscard]] constexpr std::int32_t capacity_grow_half_plus_one(std::int32_t capacity) {
    const std::int64_t grown = static_cast<std::int64_t>(capacity) * 3 / 2 + 1;
    return grown > std::numeric_limits<std::int32_t>::max() ? -1 : static_cast<std::int32_t>(grown);
}

// trunc(capacity x 1.5), at least capacity + 1: triangle lists, contours, arrays.
[[nodiscard]] constexpr std::int32_t capacity_grow_half(std::int32_t capacity) {
    std::int64_t grown = static_cast<std::int64_t>(capacity) * 3 / 2;
    if (grown <= capacity) grown = static_cast<std::int64_t>(capacity) + 1;
    return grown > std::numeric_limits<std::int32_t>::max() ? -1 : static_cast<std::int32_t>(grown);
}

// capacity x 2, at least 1: grid cells.
[[nodiscard]] constexpr std::int32_t capacity_grow_double(std::int32_t capacity) {
    const std::int64_t grown = capacity < 1 ? 1 : static_cast<std::int64_t>(capacity) * 2;
    return grown > std::numeric_limits<std::int32_t>::max() ? -1 : static_cast<std::int32_t>(grown);
}

// Byte size of count items of item_size bytes; 0 when it would overflow or count is negative.
[[nodiscard]] constexpr std::size_t capacity_bytes(std::int64_t count, std::size_t item_size) {
    if (count < 0 || item_size == 0) return 0;
    if (static_cast<std::uint64_t>(count) > std::numeric_limits<std::size_t>::max() / item_size)
        return 0;
    return static_cast<std::size_t>(count) * item_size;
}

// Reallocates *items to new_capacity elements of item_size bytes. On failure *items is left
// as it was (still owned by the caller) and false is returned.
[[nodiscard]] inline bool capacity_realloc_bytes(void** items, std::int32_t new_capacity,
                                                 std::size_t item_size) {
    const std::size_t bytes = capacity_bytes(new_capacity < 1 ? 1 : new_capacity, item_size);
    if (bytes == 0 || alloc_fault_hit()) return false;
    void* grown = mem_realloc(*items, bytes);
    if (grown == nullptr) return false;
    *items = grown;
    return true;
}

template <class T>
[[nodiscard]] bool capacity_realloc(T** items, std::int32_t new_capacity) {
    void* raw = *items;
    if (!capacity_realloc_bytes(&raw, new_capacity, sizeof(T))) return false;
    *items = static_cast<T*>(raw);
    return true;
}

// Zero-filled array of count items (a record for count 1), or null.
template <class T>
[[nodiscard]] T* capacity_alloc(std::int32_t count) {
    const std::size_t bytes = capacity_bytes(count < 1 ? 1 : count, sizeof(T));
    return bytes == 0 || alloc_fault_hit() ? nullptr : static_cast<T*>(mem_alloc_zero(bytes));
}

// Reserves room for count items in a work vector; false, the vector unchanged, when memory
// runs out.
template <class T>
[[nodiscard]] bool capacity_reserve(std::vector<T>& items, std::size_t count) noexcept {
    if (alloc_fault_hit()) return false;
    try {
        items.reserve(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// A zero-filled record L (count, capacity, items) whose items hold capacity elements; null,
// with nothing left allocated, when memory runs out.
template <class L>
[[nodiscard]] L* capacity_record_new(std::int32_t capacity) {
    auto* list = capacity_alloc<L>(1);
    if (list == nullptr) return nullptr;
    list->items = capacity_alloc<std::remove_pointer_t<decltype(list->items)>>(capacity);
    if (list->items == nullptr) {
        sys_free(list);
        return nullptr;
    }
    list->capacity = capacity;
    return list;
}

// Makes room for one more item in a record L by the growth rule; false when it cannot grow
// (the record is then unchanged).
template <class L>
[[nodiscard]] bool capacity_make_room(L* list, std::int32_t (*grow)(std::int32_t)) {
    if (list->count < list->capacity) return true;
    const std::int32_t grown = grow(list->capacity);
    if (grown < 0 || !capacity_realloc(&list->items, grown)) return false;
    list->capacity = grown;
    return true;
}

}  // namespace tarnwick
