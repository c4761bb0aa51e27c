// What the Z-boundary library keeps from one call to the next. The module loads that library
// for every single call and unloads it after, so whatever it keeps lives in a small companion
// library beside it that stays loaded once opened: one record per process, which the
// Z-boundary library fills and reads. Without the companion it keeps nothing. The module counts
// its jobs in the record, and the library drops what it kept for an earlier job at its first
// call of a new one, so nothing is kept from job to job.
#pragma once

#include <cstdint>

namespace tarnwick {

// The record's layout; a companion of another layout is not used.
inline constexpr std::uint32_t zbnd_keep_layout = 2;
// The companion's file name, looked for in the Z-boundary library's own directory.
inline constexpr char zbnd_keep_file[] = "libkvZbndkeep.so";
// Its one entry point: the record, or null for a caller of another layout.
inline constexpr char zbnd_keep_entry[] = "zbnd_keep_record";

struct zbnd_keep {
    // The kept bands of the limiting lines, owned by the Z-boundary library's code (which is
    // the same code at every load); null until its first call.
    void* bands;
    // Limiting lines whose band was taken from the kept ones, and those computed.
    std::uint64_t band_hits;
    std::uint64_t band_misses;
    // Jobs started in the process (the module counts them); what was kept under another count
    // is dropped.
    std::uint64_t job;
};

using zbnd_keep_record_fn = zbnd_keep* (*)(std::uint32_t layout);

}  // namespace tarnwick

extern "C" __attribute__((visibility("default"))) tarnwick::zbnd_keep* zbnd_keep_record(std::uint32_t layout);
