// Binary triangle files: a header with the bounding box, a matrix, the record count and (in the
// second version) seven surface groups, then 98-byte records of four corners. The module reads
// and writes them in two forms, each with one open file at a time: the 1300-byte form
// (version 2.x, reading only; tri_file_*) and the 256-byte form (version 1.x, reading and
// writing; tri_out_*, in tri_out.h). Everything is little-endian and read and written field by
// field. The model loader picks the form by the version's integer part.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geom/model.h"
#include "geom/types.h"

namespace tarnwick {

inline constexpr std::int32_t tri_header_size_v1 = 256;
inline constexpr std::int32_t tri_header_size_v2 = 1300;
inline constexpr int tri_group_count = 7;
inline constexpr std::size_t tri_group_name_size = 128;

// One surface group of the 1300-byte header (148 bytes in the file).
struct tri_group {
    std::int32_t value;  // the group's record count, as the writer states it
    char name[tri_group_name_size];  // a first character '%' marks a check surface
    double first;
    double allowance;  // in file units
};

// The header of either form; the fields from header_size on exist in the 1300-byte form only.
struct tri_header {
    float version;      // offset 0
    vec3 box_min;       // 4
    vec3 box_max;       // 28
    vec3 box_min2;      // 52, the same box again
    vec3 box_max2;      // 76
    vec3 centre;        // 100, written for versions below 1.9
    double matrix[16];  // 124, row by row
    std::int32_t count;  // 252
    std::int32_t header_size;  // 256: 1300
    std::int32_t record_size;  // 260: 98
    tri_group groups[tri_group_count];  // 264
};

// Reads the header field by field (the 256-byte part, and with full the rest of the 1300-byte
// form); false when the file ends first. A group name is kept terminated in its last byte.
[[nodiscard]] bool tri_header_read(std::FILE* f, tri_header* h, bool full);
// Writes the 256-byte part of the header; false when a write fails.
[[nodiscard]] bool tri_header_write(std::FILE* f, const tri_header* h);
// One record: the flag word and the four corners; false when the file ends first.
[[nodiscard]] bool tri_record_read(std::FILE* f, facet_rec* r);
[[nodiscard]] bool tri_record_write(std::FILE* f, const facet_rec* r);

// The 1300-byte form. Handles: an open gives 1; the other operations give -3 (header and record
// operations) or -1 (close) for a handle that is not the open one.

// Reads the version (the f32 at offset 0) of a file of either form: 1, -1 when the file cannot
// be opened, -2 when it holds fewer than four bytes.
int tri_file_version(const char* path, double* version);
// Mode must be 1 (-1 otherwise); 1, -3 when a file of this form is open already, -2 when the
// file cannot be opened.
int tri_file_open(const char* path, int mode);
// 0, or -1 when the file ends first (or none is open).
int tri_file_read_header(tri_header* h);
int tri_file_header(int handle, tri_header* h);
// 0, or -1 at the end of the file.
int tri_file_read_triangle(facet_rec* r);
// 0, -2 at the end of the file.
int tri_file_next_triangle(int handle, facet_rec* r);
// The surface group of a flag word, -1 for 7 (none).
[[nodiscard]] int tri_flags_group(std::uint16_t flags);
// Reads the header once more and closes the file: 0, or -1 (also for a header that cannot be
// read again; the file is closed all the same, so that the form can be opened again).
int tri_file_close(int handle);
// Closes a file an earlier run left open, so that this run can open one (a run's start).
void tri_file_run_start();

// Whole records that fit in a file of the path behind a header of the given size, or -1 when
// the file cannot be examined.
[[nodiscard]] long long tri_file_record_room(const char* path, std::int32_t header_size);

}  // namespace tarnwick
