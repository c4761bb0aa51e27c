// The framework's run state: every writable value of this folder that the files keep for
// themselves, in one record, defined with the module-wide values that other subsystems read
// (the keyword block, the computation scale, the NC state, the boundary pocket settings and the
// Z-level start point, declared in their own headers) in cycle_state.cpp. The run start
// (cycle_run_start) puts the run values back through each family's reset; the values marked
// "kept" go from run to run on purpose. The class record of the kernel (kernel.cpp) and the
// Z-level keyword table's dump column (zfin_settings_table.cpp) stay beside the tables that
// build them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "cycle/base/cfg_block.h"
#include "cycle/base/help.h"
#include "cycle/base/messages.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/zfin_settings.h"

namespace tarnwick {

struct strlist;

// An allocation-failure countdown (alloc_fault): allocations let through, then refused.
struct alloc_countdown {
    int skip = 0;   // allocations still to let through
    int fails = 0;  // allocations to refuse after those
};

// The last error the error family recorded.
struct error_last_record {
    int code = 0;
    int line = 0;
    std::array<char, 256> source{'E', 'M', 'P', 'T', 'Y', '\0'};
};

// One open help file and whether its section has more lines (state 1).
struct help_slot {
    std::FILE* file;
    int state;
};

// The help-file reader's state, shared by its state functions.
struct help_reader_state {
    std::array<help_slot, help_file_slots> slots{};
    int open_count = 0;
    std::FILE* file = nullptr;
    const char* requested = nullptr;  // find mode
    char* out = nullptr;              // line mode
    std::size_t out_size = 0;
    std::array<char, help_argument_max + 1> saved{};
    bool has_saved = false;
    int kind = 0;  // the keyword kind of the last line, none at load
    int resume = 1;
    int skip_resume = 1;
    int status = 0;
};

// A growing text buffer of the parameter-file scanner.
struct pcf_buffer {
    char* data = nullptr;
    std::size_t size = 0;
    std::size_t length = 0;
};

// Room of the module's version text.
inline constexpr std::size_t version_text_size = 128;

struct cycle_state {
    // Run values, put back by the run start's resets (cfg_run_start, cycle_error_run_start,
    // msg_level_set, cancel_poll_set, num_precision_set, zfin_settings_run_start,
    // clearance_plane_offset_set).
    strlist* cfg_boundary_names = nullptr;  // cfg_block
    bool cfg_full_dump = false;             // cfg_dump: the full keyword dump asked for
    int result_mode = 0;                    // cycle_errors
    int quiet = 0;
    int msg_level = msg_level_default;      // messages
    cancel_poll_fn cancel_poll = nullptr;
    int num_decimals = num_precision_default;  // numfmt
    double num_scale = 1000000.0;
    long num_scale_int = 1000000;
    zfin_settings zfin{};                   // zfin_settings_table: the Z-level settings
    double zfin_precision = -1.0;
    double zfin_precision_cap = 0.05;
    double clearance_offset = 0.0;          // nc_state

    // Scratch of one reading, set before it is read: the keyword file's current line
    // (cfg_list) and the parameter-file scanner's buffers and flags (pcf_scan).
    std::array<char, cfg_key_max + 1> cfg_line_key{};
    std::array<char, cfg_value_max + 1> cfg_line_value{};
    pcf_buffer pcf_name{};
    pcf_buffer pcf_value{};
    int pcf_char = 0;
    bool pcf_continued = false;
    bool pcf_out_of_memory = false;
    help_reader_state help{};               // help

    // Kept between runs: the allocation-failure countdowns that a test or the environment arms,
    // the module's version text made once per process (cycle_start), the last error, work directory and debug switch (read once per
    // process) of the error family, the temporary names' number sequence, which keeps counting
    // across jobs, and the saved memory blocks (sysutil).
    alloc_countdown alloc_fault{};
    alloc_countdown alloc_fault_new{};
    std::array<char, version_text_size> version_text{};
    bool version_from_block = false;
    error_last_record error_last{};
    std::array<char, 1024> workdir{'.', '/', '\0'};
    int debug = -1;  // -1 until the switch file has been read
    unsigned lcg = 1;
    std::vector<std::vector<unsigned char>> memblocks;
};

extern cycle_state g_cycle_state;

}  // namespace tarnwick
