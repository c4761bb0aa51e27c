// The text input stream: reads files of channel-tagged lines ("N:text", the form of the POF
// tool path text) and hands each line to the layer registered for its channel. A channel-0
// line include(path) continues reading in the named file and comes back afterwards; the
// including file is closed meanwhile, so any depth of nesting keeps one file open. The POF
// reader is its user, and also parses its job lines with text_parse_name_value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "cycle/base/owner.h"

namespace tarnwick {

// Longest line text that a reader keeps; its line buffer holds capacity + 4 bytes.
inline constexpr int text_line_capacity_max = 65531;
inline constexpr std::size_t text_line_buffer_extra = 4;
// Longest channel tag in digits.
inline constexpr int text_tag_digits_max = 5;
// Size of the name and value buffers that the callers of text_parse_name_value pass.
inline constexpr std::size_t text_name_value_size = 256;
// The path that stands for standard input.
inline constexpr const char* text_stdin_path = "| stdin";

using text_layer_fn = int (*)(const char* text, std::intptr_t user);

struct text_stream {
    char* path;          // owned copy
    std::FILE* file;     // null while not open
    long resume;         // where reading resumes after an included file
    std::int32_t ended;  // 1 once the end of file (or Ctrl-Z) was met
    text_stream* next;   // the including (outer) stream
};

struct text_layer {
    std::uint16_t channel;
    text_layer_fn handler;
    std::intptr_t user;
    std::int32_t count;  // lines handed to the handler in the current run
    text_layer* next;
};

struct text_reader {
    text_stream* top;
    std::int32_t capacity;
    char* buffer;             // capacity + 4 bytes
    std::int32_t channel;     // channel of the current line
    std::int32_t length;      // characters of the current line's text, as read
    text_layer* layers;       // ascending channel numbers, unique
};

// A reader whose first stream is the path (none for a null or empty path); capacities above
// text_line_capacity_max are cut to it, negative ones count as 0. Nothing is opened. Null
// when memory runs out.
[[nodiscard]] text_reader* text_reader_new(const char* path, int capacity);
// Closes every open file (standard input stays open) and frees the reader; accepts null.
void text_reader_free(text_reader* reader);
using text_reader_owner = owner<text_reader, text_reader_free>;
// A stream record holding a copy of the path; null for a null or empty path or no memory.
[[nodiscard]] text_stream* text_stream_new(const char* path);
// A layer with count 0; null when memory runs out.
[[nodiscard]] text_layer* text_layer_new(std::uint16_t channel, text_layer_fn handler,
                                         std::intptr_t user);
// Inserts the layer in channel order; a layer with the same channel is replaced and freed.
// The reader takes the layer over. Null arguments do nothing.
void text_reader_add_layer(text_reader* reader, text_layer* layer);
// Reads the whole input and hands each line to its layer: 1 after the last line; 0 when the
// first stream cannot be opened, the reader has no layer or buffer, or an including file
// cannot be opened again after its include.
int text_reader_run(text_reader* reader);
// The text of the next line of the top stream (in the reader's buffer) and its channel, or
// null when that stream has no further line.
[[nodiscard]] const char* text_reader_next_line(text_reader* reader, int* channel);
// Suspends the top stream and pushes a stream for the path; 1, or 0 when the stream record
// cannot be made (reading then simply goes on).
int text_reader_include(text_reader* reader, const char* path);
// Closes the top stream's file (standard input stays open) and pops the stream.
void text_reader_close_stream(text_reader* reader);
// 1 when the text holds a name followed by '(' and a value: the name is the last word before
// the first '(', the value runs to the next ')' or the end. Both are cut to their buffers.
int text_parse_name_value(const char* text, char* name, std::size_t name_size, char* value,
                          std::size_t value_size);

}  // namespace tarnwick
