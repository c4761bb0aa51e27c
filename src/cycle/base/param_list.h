// Name/value lists of a cycle: the parameters read from parameter files (newest first, one
// node per name) and, with the same node layout, the keyword entries of keyword files (file
// order, repeats kept). Names are compared exactly.
#pragma once

#include <cstdint>
#include <cstdio>

#include "cycle/base/owner.h"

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
// The job part number of "ppJobID": its value as a positive 32-bit integer, or 0 when the
// parameter is missing, not a number, not positive or beyond the record's 32-bit field.
[[nodiscard]] std::int32_t param_job_id(const param_list* list);
void param_list_free(param_list* list);
using param_list_owner = owner<param_list, param_list_free>;
// One unlinked node with copies of name and value; null when memory runs out.
[[nodiscard]] param_list* param_node_new(const char* name, const char* value,
                                         std::uint16_t flag);

// A name and a value read from a parameter file, both owned by whoever holds the pair.
struct param_pair {
    char* name = nullptr;
    char* value = nullptr;
};

// Like param_set, but takes the pair's texts over instead of copying them: an existing name
// takes the value (the pair's value becomes null, its name stays), a new node takes both
// (both become null). A pair with a null or empty name or value, or a node that cannot be
// allocated, leaves the list and the pair unchanged.
[[nodiscard]] param_list* param_add_pair(param_list* list, param_pair* pair, std::uint16_t flag);
// Frees what the pair still holds and scans the next entry into it (pcf_pair_scan); 0 for a
// null file.
int param_pair_read(std::FILE* file, param_pair* pair);
// Adds every entry of a parameter file with the flag, up to the end of the file or the first
// malformed entry; returns the new first node. A file that cannot be opened (file_open_read)
// leaves the list unchanged, silently.
[[nodiscard]] param_list* param_file_load(param_list* list, const char* path,
                                          std::uint16_t flag);

}  // namespace tarnwick
