// The text input stream. A line is read character by character: an optional tag of at most
// five digits (blanks and tabs allowed among them) ended by a colon, then the text up to CR or
// LF. Untagged and empty lines are passed over; a last line without a line end is lost. An
// include line suspends the current file (closing it and remembering its position) and opens
// the included one; when that ends, the outer file is opened again at the remembered place.
#include "cycle/base/textin.h"

#include <cstring>

#include "cycle/base/mem.h"

namespace tarnwick {
namespace {

// An include chain deeper than this (a file that includes itself, say) is cut off: the
// include line is still delivered but opens nothing, so a loop cannot read forever.
constexpr int include_depth_max = 256;

constexpr int ctrl_z = 26;

bool is_blank(int c) { return c == ' ' || c == '\t'; }
bool is_line_end(int c) { return c == '\r' || c == '\n'; }
bool is_end(int c) { return c == EOF || c == ctrl_z; }

std::FILE* open_path(const char* path, bool allow_stdin) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    if (std::strcmp(path, text_stdin_path) == 0) return allow_stdin ? stdin : nullptr;
    return std::fopen(path, "rb");
}

void close_file(text_stream* s) {
    if (s->file != nullptr && s->file != stdin) std::fclose(s->file);
    s->file = nullptr;
}

void free_stream(text_stream* s) {
    close_file(s);
    sys_free(s->path);
    sys_free(s);
}

int stream_depth(const text_stream* s) {
    int depth = 0;
    for (; s != nullptr; s = s->next) ++depth;
    return depth;
}

// Where the name and the value of a name(value) text lie.
struct name_value_span {
    const char* name;
    std::size_t name_length;
    const char* value;
    std::size_t value_length;
};

bool find_name_value(const char* text, name_value_span* out) {
    if (text == nullptr) return false;
    const char* word = nullptr;
    std::size_t word_length = 0;
    const char* p = text;
    for (; *p != '\0' && *p != '('; ++p) {
        if (*p == ')') return false;
        if (is_blank(static_cast<unsigned char>(*p))) continue;
        if (p == text || is_blank(static_cast<unsigned char>(p[-1]))) {
            word = p;
            word_length = 0;
        }
        ++word_length;
    }
    if (*p != '(' || word == nullptr) return false;
    const char* value = p + 1;
    std::size_t value_length = 0;
    while (value[value_length] != '\0' && value[value_length] != ')') ++value_length;
    *out = name_value_span{word, word_length, value, value_length};
    return true;
}

void copy_cut(char* out, std::size_t size, const char* text, std::size_t length) {
    if (out == nullptr || size == 0) return;
    const std::size_t n = length < size - 1 ? length : size - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// Follows an include line of channel 0.
void follow_include(text_reader* reader, const char* text) {
    name_value_span nv{};
    if (!find_name_value(text, &nv)) return;
    if (nv.name_length != 7 || std::strncmp(nv.name, "include", 7) != 0) return;
    // The path is taken whole rather than cut to a name buffer, so that a long path never
    // opens a different, shorter one.
    auto* path = static_cast<char*>(mem_alloc_zero(nv.value_length + 1));
    if (path == nullptr) return;
    std::memcpy(path, nv.value, nv.value_length);
    (void)text_reader_include(reader, path);
    sys_free(path);
}

// Passes over the rest of a line; false when the stream ended.
bool skip_line(text_stream* s) {
    for (;;) {
        const int c = std::getc(s->file);
        if (is_end(c)) {
            s->ended = 1;
            return false;
        }
        if (is_line_end(c)) return true;
    }
}

enum class tag_result { tagged, untagged, line_end, ended };

tag_result read_tag(text_stream* s, int* number) {
    int digits = 0;
    int value = 0;
    for (;;) {
        const int c = std::getc(s->file);
        if (is_end(c)) {
            s->ended = 1;
            return tag_result::ended;
        }
        if (is_line_end(c)) return tag_result::line_end;
        if (is_blank(c)) continue;
        if (c >= '0' && c <= '9') {
            if (++digits > text_tag_digits_max) return tag_result::untagged;
            value = value * 10 + (c - '0');
            continue;
        }
        if (c == ':' && digits > 0) {
            *number = value;
            return tag_result::tagged;
        }
        return tag_result::untagged;
    }
}

}  // namespace

text_stream* text_stream_new(const char* path) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    auto* s = static_cast<text_stream*>(mem_alloc_zero(sizeof(text_stream)));
    if (s == nullptr) return nullptr;
    s->path = str_dup(path);
    if (s->path == nullptr) {
        sys_free(s);
        return nullptr;
    }
    return s;
}

text_layer* text_layer_new(std::uint16_t channel, text_layer_fn handler, std::intptr_t user) {
    auto* layer = static_cast<text_layer*>(mem_alloc_zero(sizeof(text_layer)));
    if (layer == nullptr) return nullptr;
    layer->channel = channel;
    layer->handler = handler;
    layer->user = user;
    return layer;
}

text_reader* text_reader_new(const char* path, int capacity) {
    if (capacity > text_line_capacity_max) capacity = text_line_capacity_max;
    if (capacity < 0) capacity = 0;
    auto* reader = static_cast<text_reader*>(mem_alloc_zero(sizeof(text_reader)));
    if (reader == nullptr) return nullptr;
    reader->capacity = capacity;
    reader->buffer = static_cast<char*>(
        mem_alloc_zero(static_cast<std::size_t>(capacity) + text_line_buffer_extra));
    if (reader->buffer == nullptr) {
        sys_free(reader);
        return nullptr;
    }
    if (path != nullptr && path[0] != '\0') {
        reader->top = text_stream_new(path);
        if (reader->top == nullptr) {
            sys_free(reader->buffer);
            sys_free(reader);
            return nullptr;
        }
    }
    return reader;
}

void text_reader_free(text_reader* reader) {
    if (reader == nullptr) return;
    while (reader->top != nullptr) {
        text_stream* next = reader->top->next;
        free_stream(reader->top);
        reader->top = next;
    }
    while (reader->layers != nullptr) {
        text_layer* next = reader->layers->next;
        sys_free(reader->layers);
        reader->layers = next;
    }
    sys_free(reader->buffer);
    sys_free(reader);
}

void text_reader_add_layer(text_reader* reader, text_layer* layer) {
    if (reader == nullptr || layer == nullptr) return;
    text_layer** link = &reader->layers;
    while (*link != nullptr && (*link)->channel < layer->channel) link = &(*link)->next;
    if (*link != nullptr && (*link)->channel == layer->channel) {
        text_layer* replaced = *link;
        layer->next = replaced->next;
        *link = layer;
        if (replaced != layer) sys_free(replaced);
        return;
    }
    layer->next = *link;
    *link = layer;
}

const char* text_reader_next_line(text_reader* reader, int* channel) {
    if (reader == nullptr || reader->buffer == nullptr) return nullptr;
    text_stream* s = reader->top;
    if (s == nullptr || s->file == nullptr || s->ended != 0) return nullptr;
    for (;;) {
        int number = 0;
        const tag_result tag = read_tag(s, &number);
        if (tag == tag_result::ended) return nullptr;
        if (tag == tag_result::line_end) continue;
        if (tag == tag_result::untagged) {
            if (!skip_line(s)) return nullptr;
            continue;
        }
        std::int32_t length = 0;
        for (;;) {
            const int c = std::getc(s->file);
            if (is_end(c)) {
                s->ended = 1;  // a last line without its line end is not delivered
                return nullptr;
            }
            if (is_line_end(c)) break;
            if (length < reader->capacity) reader->buffer[length] = static_cast<char>(c);
            if (length < INT32_MAX) ++length;
        }
        if (length == 0) continue;
        reader->buffer[length < reader->capacity ? length : reader->capacity] = '\0';
        reader->length = length;
        reader->channel = number;
        if (channel != nullptr) *channel = number;
        if (number == 0) follow_include(reader, reader->buffer);
        return reader->buffer;
    }
}

int text_reader_include(text_reader* reader, const char* path) {
    if (reader == nullptr) return 0;
    text_stream* outer = reader->top;
    if (stream_depth(outer) >= include_depth_max) return 0;
    text_stream* inner = text_stream_new(path);
    if (inner == nullptr) return 0;
    const bool outer_open = outer != nullptr && outer->file != nullptr;
    if (outer_open && outer->file != stdin) {
        const long position = std::ftell(outer->file);
        if (position >= 0) {
            outer->resume = position;
            close_file(outer);
        }
        // A file whose position cannot be told (a pipe) stays open, like standard input, and
        // reading goes on in it afterwards.
    }
    inner->next = outer;
    reader->top = inner;
    if (outer_open) inner->file = open_path(path, false);
    return 1;
}

void text_reader_close_stream(text_reader* reader) {
    if (reader == nullptr || reader->top == nullptr) return;
    text_stream* s = reader->top;
    reader->top = s->next;
    free_stream(s);
}

int text_reader_run(text_reader* reader) {
    if (reader == nullptr || reader->top == nullptr) return 0;
    text_stream* first = reader->top;
    if (first->file == nullptr) first->file = open_path(first->path, true);
    if (first->file == nullptr) return 0;
    if (reader->layers == nullptr || reader->buffer == nullptr) {
        close_file(first);
        return 0;
    }
    for (text_layer* l = reader->layers; l != nullptr; l = l->next) l->count = 0;
    for (;;) {
        int channel = 0;
        const char* line = text_reader_next_line(reader, &channel);
        if (line == nullptr) {
            text_reader_close_stream(reader);
            text_stream* outer = reader->top;
            if (outer == nullptr) return 1;
            if (outer->file == nullptr) {
                outer->file = std::fopen(outer->path, "rb");
                if (outer->file == nullptr) return 0;
                if (std::fseek(outer->file, outer->resume, SEEK_SET) != 0) {
                    close_file(outer);
                    return 0;
                }
            }
            continue;
        }
        for (text_layer* l = reader->layers; l != nullptr; l = l->next) {
            if (l->channel != channel) continue;
            if (l->count < INT32_MAX) ++l->count;
            if (l->handler != nullptr) (void)l->handler(line, l->user);
            break;
        }
    }
}

int text_parse_name_value(const char* text, char* name, std::size_t name_size, char* value,
                          std::size_t value_size) {
    name_value_span nv{};
    if (!find_name_value(text, &nv)) return 0;
    copy_cut(name, name_size, nv.name, nv.name_length);
    copy_cut(value, value_size, nv.value, nv.value_length);
    return 1;
}

}  // namespace tarnwick
