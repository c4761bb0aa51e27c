// The one shape of a keyword table: a row names a keyword, how its field is stored, its dump
// flag, how its value text is parsed and where the field lives. The keyword block, the Z-level
// settings and the pocket settings each instantiate it with their own storage and parse kinds,
// build their rows with keyword_row_of and look keywords up with keyword_row_find.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tarnwick {

template <class Storage, class Parse>
struct keyword_row {
    const char* keyword;  // null in a row that ends a table
    Storage type;
    std::uint8_t dump;
    Parse kind;
    void* storage;
    std::uint16_t size;  // bytes of the field
};

template <class T>
inline constexpr bool keyword_field_is_array = false;
template <class T, std::size_t N>
inline constexpr bool keyword_field_is_array<std::array<T, N>> = true;

// A row over a field; text and triple fields are stored from their first element.
template <class Row, class Field>
constexpr Row keyword_row_of(const char* keyword, decltype(Row::type) type, std::uint8_t dump,
                             decltype(Row::kind) kind, Field& field) {
    if constexpr (keyword_field_is_array<Field>) {
        using element = typename Field::value_type;
        return Row{keyword, type, dump, kind, field.data(),
                   static_cast<std::uint16_t>(sizeof(element) * std::tuple_size_v<Field>)};
    } else {
        return Row{keyword, type, dump, kind, &field, static_cast<std::uint16_t>(sizeof(Field))};
    }
}

// The index of the first row whose keyword equals the given one under `equal`, or -1.
template <class Row, class Equal>
int keyword_row_find(std::span<const Row> rows, const char* keyword, Equal equal) {
    if (keyword == nullptr) return -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (equal(rows[i].keyword, keyword)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace tarnwick
