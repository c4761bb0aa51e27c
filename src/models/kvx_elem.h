// The KVX exchange-format reader: opening a file and checking its four header lines, and
// reading the body one element at a time (values, objects with arguments, methods, braces)
// from a stream or from text in memory. Every consumer of the format uses it; the POF reader
// reads the elements inside its contour lines with kvx_read_elem_str.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tarnwick {

// The maker line that opens every KVX file, and the version prefix of the second line.
inline constexpr const char* kvx_maker_line = "Varnholt Data Exchange File (c) Quillmate, 1993";
inline constexpr const char* kvx_version_prefix = "kVX-Version:";
// The version line that writers put into their files.
inline constexpr const char* kvx_version_line = "kVX-Version: 1.0";
// A method body longer than this stays in the file (only its positions are kept).
inline constexpr std::size_t kvx_body_kept_max = 4351;
// The file that the reader appends a trace line to for every method name ended by a blank.
inline constexpr const char* kvx_method_trace_file = "EDK.TXT";

struct kvx_header {
    char* content;  // header line 3, owned
    std::uint16_t version_major;
    std::uint16_t version_minor;
    char* producer;  // header line 4, owned
};

struct kvx_arg {
    char* name;   // null for a method body
    char* value;  // null for "[]"
    kvx_arg* next;
};

struct kvx_elem {
    std::uint16_t kind;  // 'o', 'm', 'v', '{' or '}'; 0 when cleared
    char* name;          // null for braces
    char* index;         // object or method index, or the text of a value element
    kvx_arg* args;
    std::FILE* stream;       // long method body: the stream that holds it
    std::int32_t body_start;  // long method body: position just after its '('; else -1
    std::int32_t body_end;    // long method body: position just after its ')'; else -1
};

// Opens the file ("| stdin" is standard input, a leading '~' is HOME) and reads its header
// into the record; the stream, or null when the file cannot be opened, the record is null or
// the header is not accepted.
[[nodiscard]] std::FILE* kvx_file_open(const char* path, kvx_header* header);
// Closes the stream unless its position cannot be told (standard input stays open).
void kvx_file_close(std::FILE* stream);
// Frees the header's texts and sets the version to 0.0; accepts null.
void kvx_header_clear(kvx_header* header);

// Clears the element and reads the next one: 1 when an element was read, 0 at the end of the
// input, on a syntax error or when memory runs out (the partial element is discarded).
int kvx_read_elem(std::FILE* stream, kvx_elem* elem);
// The same on text in memory; the text pointer is advanced past the characters consumed and
// stops on the terminating zero.
int kvx_read_elem_str(const char** text, kvx_elem* elem);
// Frees the element's texts and arguments; kind 0, stream null, positions -1. Accepts null.
void kvx_elem_clear(kvx_elem* elem);
// Removes, in place, the blanks (code 32 only) at the start and the end of the text.
void str_trim_blanks(char* text);

}  // namespace tarnwick
