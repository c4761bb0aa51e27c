// Name/value lists of a cycle: the parameters read from parameter files (newest first, one
// node per name) and, with the same node layout, the keyword entries of keyword files (file
// order, repeats kept). Names are compared exactly.
#pragma once

#include <cstdint>

namespace tarnwick {

// Origin marks of parameter entries.
inline constexpr std::uint16_t param_from_pocket_writer = 0;
inline constexpr std::uint16_t param_from_def_file = 13;
inline constexpr std::uint16_t param_from_call_file = 21;
inline constexpr std::uint16_t param_from_module = 31;

struct param_list {
    char* name;           // owned, never empty
    char* value;          // owned; never empty in parameter lists, may be "" in keyword lists
    std::uint16_t flag;   // origin mark
    param_list* next;
};

// Adds or replaces a parameter; returns the (possibly new) first node. Null or empty name or
// value, or memory running out, leave the list unchanged.
[[nodiscard]] param_list* param_set(param_list* list, const char* name, const char* value,
                                    std::uint16_t flag);
// A new copy of the value (free it with sys_free) and the flag through the pointer; null
// when the name is not in the list.
[[nodiscard]] char* param_get(const param_list* list, const char* name,
                              std::uint16_t* flag = nullptr);
void param_list_free(param_list* list);

}  // namespace tarnwick
