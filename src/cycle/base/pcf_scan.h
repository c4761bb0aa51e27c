// The parameter-file scanner: a table of state handlers that reads one entry
// (name ":=" value) of a parameter file character by character. The texts it collects are
// handed to the caller as they are; one file is scanned at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "cycle/base/param_list.h"

namespace tarnwick {

// A state handler reads from the file and returns the next state; a negative result stops.
using pcf_state_fn = std::int16_t (*)(std::FILE* file);
using pcf_read_fn = int (*)(std::FILE* file);

inline constexpr std::size_t pcf_state_count = 13;
inline constexpr std::int16_t pcf_stop = -1;
// Character 26 (Ctrl-Z) ends a parameter file like the real end of the file.
inline constexpr int pcf_ctrl_z = 26;
// Scanner buffers grow by this many bytes whenever at most one byte is free.
inline constexpr std::size_t pcf_buffer_step = 16;
// Longest name or value; further characters of an entry are dropped.
inline constexpr std::size_t pcf_text_max = 32751;

struct pcf_scan_table {
    std::array<pcf_state_fn, pcf_state_count> states;
    pcf_read_fn read;
};

// The handlers of states 0 to 12 and the character reader (fgetc).
extern const pcf_scan_table pcf_scan_states;

// Scans the next entry: 1 and the pair's new texts (owned by the caller) when it found an
// entry with a non-empty name and a non-empty value; 0 at the end of the file or at an entry
// that the grammar rejects, with the collected texts freed.
int pcf_pair_scan(std::FILE* file, param_pair* pair);

}  // namespace tarnwick
