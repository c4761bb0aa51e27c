// The STL reader: binary files (little-endian, and files written with every number
// byte-swapped) and ASCII files, returned as a triangle list; the facet normals are not kept.
// The model loader reads every .stl name through stl_read.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geom/trilist.h"
#include "geom/types.h"

namespace tarnwick {

inline constexpr std::size_t stl_header_size = 84;
inline constexpr std::size_t stl_record_size = 50;
// Records read from a binary file at one call.
inline constexpr std::size_t stl_read_block_records = 256;
// How much of the file's start the form test reads.
inline constexpr std::size_t stl_sniff_size = 1024;
inline constexpr std::size_t stl_sniff_size_earlier = 84;  // the earlier release's
// Piece sizes of ASCII lines: the lines between facets are judged by their first 80
// characters, the lines of a facet by their first 127.
inline constexpr int stl_keyword_line = 80;
inline constexpr int stl_facet_line = 127;
// A first normal read little-endian is suspect when a component exceeds this in magnitude or
// its squared length does.
inline constexpr double stl_normal_limit = 2.0;
// Magnitudes that a coordinate of a real model may have (0 aside): the byte-order choice
// prefers the reading whose first vertices all lie in this range.
inline constexpr double stl_coord_tiny = 1e-30;
inline constexpr double stl_coord_huge = 1e12;

// A file that ends before all its triangles: the triangles before the cut are read and the
// message (class 9) says how many of how many the file announced: a binary file by its count
// field (or one more than read when it ends inside a record), an ASCII file by the facets it
// begins.
inline constexpr int stl_msg_truncated = 1121;
inline constexpr int stl_msg_class = 9;
inline constexpr int stl_facet_ok = 0;
inline constexpr int stl_facet_truncated = -5;
inline constexpr int stl_facet_bad_vertex = -6;

// One binary record.
struct stl_record {
    float normal[3];
    float vertex[3][3];
    std::uint16_t attribute;
};

// The triangles of the file, or null for a null or empty path, a file that cannot be read, or
// a failure of the form's reader.
[[nodiscard]] trilist* stl_read(const char* path);
// 0 when the file looks like ASCII STL (its first 1024 bytes begin with "solid" and hold
// "facet" and "normal" before any zero byte; keywords in any case), 1 otherwise, -1 when it
// cannot be opened.
[[nodiscard]] int stl_is_binary(const char* path);
// The triangles of a binary file, or null when the header cannot be read, a vertex is not a
// finite number, or memory runs out. A record cut short by the end of the file ends the read;
// it, or a count field above the records read, sends stl_msg_truncated.
[[nodiscard]] trilist* stl_read_binary(const char* path);
// The triangles of an ASCII file (keywords in any case), or null when a vertex line does not
// hold a word and three finite numbers (within its first 127 characters) or memory runs out. A
// facet cut short by the end of the file (which sends stl_msg_truncated) ends the read with the
// triangles before it; blank lines between facets are passed over.
[[nodiscard]] trilist* stl_read_ascii(const char* path);

// The two readings of the 50 bytes of a record.
void stl_record_decode(const unsigned char* raw, stl_record* out);
void stl_record_decode_swapped(const unsigned char* raw, stl_record* out);
// 1 when the record's normal is implausible: a component above 2 in magnitude or a squared
// length above 2.
[[nodiscard]] int stl_byte_order_suspect(const stl_record* first);
// 1 when the file's records are to be read byte-swapped, judged by the first record: the
// reading whose vertices are all finite and of plausible magnitude wins; when both are (or
// neither is) plausible, the little-endian reading is kept, except that with neither plausible
// a suspect normal decides for swapping.
[[nodiscard]] int stl_byte_order_swapped(const unsigned char* first_raw);
// Reads one record with every field's bytes reversed: 1, or 0 when a whole record could not
// be read.
int stl_read_record_swapped(stl_record* r, std::FILE* f);

// Lines of the file in pieces of at most 127 characters, or -1 when it cannot be opened.
[[nodiscard]] int stl_count_lines(const char* path);
// Reads at most count characters up to and including LF into buffer (which holds count + 1),
// dropping CR, and terminates the text; null at the end of the file when nothing was read. A
// last line without LF is returned as it is.
char* stl_get_line(int count, char* buffer, std::FILE* f);
// Lines 2 to 7 of a facet whose first line has been read: the three vertex lines (3 to 5)
// give the triangle. 0; -6 when a vertex line does not hold a word and three finite numbers;
// -5 when the file ends before line 7.
int stl_read_ascii_facet(tri3* t, std::FILE* f);

}  // namespace tarnwick
