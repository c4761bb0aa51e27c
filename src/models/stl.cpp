// STL files. The form test looks at the file's first 1024 bytes; binary records are read field
// by field with the byte order chosen from the first record; ASCII files are read line by line
// with the numbers read independently of the locale.
#include "models/stl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "cycle/base/messages.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/owner.h"
#include "models/binio.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The first blank-separated word of the text at or after p, and where it ends.
std::string_view next_word(const char* p, const char** end) {
    while (*p != '\0' && is_blank(*p)) ++p;
    const char* start = p;
    while (*p != '\0' && !is_blank(*p)) ++p;
    if (end != nullptr) *end = p;
    return std::string_view(start, static_cast<std::size_t>(p - start));
}

// Keywords are matched without regard to case: some writers put every keyword in upper case
// ("SOLID", "FACET NORMAL", "VERTEX"), and such a file taken for binary would be read as
// triangles made of its text.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_word(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool contains_word(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [](char x, char y) { return lower(x) == lower(y); }) != text.end();
}

bool plausible_coordinate(float v) {
    if (!std::isfinite(v)) return false;
    const double a = std::fabs(static_cast<double>(v));
    return a == 0.0 || (a >= stl_coord_tiny && a <= stl_coord_huge);
}

bool vertices_plausible(const stl_record& r) {
    for (const auto& vertex : r.vertex) {
        for (const float c : vertex) {
            if (!plausible_coordinate(c)) return false;
        }
    }
    return true;
}

// Reads one line of the file into buffer (count + 1 bytes): its first count characters; the
// rest of a longer line is passed over. Null at the end of the file; *cut tells whether the
// line was longer.
char* read_line(int count, char* buffer, std::FILE* f, bool* cut) {
    if (stl_get_line(count, buffer, f) == nullptr) return nullptr;
    const std::size_t n = std::strlen(buffer);
    *cut = false;
    if (n > 0 && buffer[n - 1] == '\n') return buffer;
    // Either the last line without LF, or a line longer than the piece: pass over the rest.
    for (int c = std::getc(f); c != EOF; c = std::getc(f)) {
        if (c == '\n') break;
        if (c != '\r') *cut = true;
    }
    return buffer;
}

// A vertex line: a word and three finite numbers.
bool parse_vertex(const char* line, vec3* v) {
    const char* rest = nullptr;
    if (next_word(line, &rest).empty()) return false;
    double xyz[3];
    if (num_scan_doubles(rest, xyz, 3) != 3) return false;
    for (const double c : xyz) {
        if (!std::isfinite(c)) return false;
    }
    *v = vec3{xyz[0], xyz[1], xyz[2]};
    return true;
}

tri3 widen(const stl_record& r) {
    tri3 t;
    for (int k = 0; k < 3; ++k) {
        t.v[k] = vec3{static_cast<double>(r.vertex[k][0]), static_cast<double>(r.vertex[k][1]),
                      static_cast<double>(r.vertex[k][2])};
    }
    return t;
}

bool finite_vertices(const stl_record& r) {
    for (const auto& vertex : r.vertex) {
        for (const float c : vertex) {
            if (!std::isfinite(c)) return false;
        }
    }
    return true;
}

void decode(const unsigned char* raw, stl_record* out, bool swapped) {
    // Field k of the record starts at 4k; a swapped field is read with its bytes reversed.
    const auto f32 = [&](std::size_t at) {
        if (!swapped) return binio_get_f32(raw + at);
        const unsigned char b[4] = {raw[at + 3], raw[at + 2], raw[at + 1], raw[at]};
        return binio_get_f32(b);
    };
    for (int i = 0; i < 3; ++i) out->normal[i] = f32(4 * static_cast<std::size_t>(i));
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i)
            out->vertex[k][i] = f32(12 + 12 * static_cast<std::size_t>(k) + 4 * static_cast<std::size_t>(i));
    }
    out->attribute = swapped ? static_cast<std::uint16_t>((raw[48] << 8) | raw[49]) : binio_get_u16(raw + 48);
}

void report_truncated(long long read, long long announced) {
    (void)msg_long_pair(stl_msg_class, stl_msg_truncated,
                        "* Warning: the model file ends early: %d of %d triangles read",
                        static_cast<long>(read), static_cast<long>(announced));
}

}  // namespace

void stl_record_decode(const unsigned char* raw, stl_record* out) { decode(raw, out, false); }

void stl_record_decode_swapped(const unsigned char* raw, stl_record* out) { decode(raw, out, true); }

int stl_byte_order_suspect(const stl_record* first) {
    double sum = 0.0;
    for (const float c : first->normal) {
        const double v = static_cast<double>(c);
        if (std::fabs(v) > stl_normal_limit) return 1;
        sum += v * v;
    }
    return sum > stl_normal_limit ? 1 : 0;
}

int stl_byte_order_swapped(const unsigned char* first_raw) {
    stl_record le;
    stl_record be;
    stl_record_decode(first_raw, &le);
    stl_record_decode_swapped(first_raw, &be);
    const bool le_ok = vertices_plausible(le);
    const bool be_ok = vertices_plausible(be);
    if (le_ok != be_ok) return be_ok ? 1 : 0;
    // A valid little-endian file may carry an unnormalised first normal, so the normal alone
    // decides only when neither reading gives sound vertices.
    if (le_ok) return 0;
    return stl_byte_order_suspect(&le);
}

int stl_read_record_swapped(stl_record* r, std::FILE* f) {
    unsigned char raw[stl_record_size];
    if (!binio_read_bytes(f, raw, sizeof raw)) return 0;
    stl_record_decode_swapped(raw, r);
    return 1;
}

int stl_is_binary(const char* path) {
    std::FILE* f = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (f == nullptr) return -1;
    // The earlier release reads only the binary header's length and looks for "solid" alone.
    const bool earlier = earlier_release();
    char text[stl_sniff_size + 1];
    const std::size_t n = std::fread(text, 1, earlier ? stl_sniff_size_earlier : stl_sniff_size, f);
    std::fclose(f);
    text[n] = '\0';
    const std::string_view head(text, std::strlen(text));  // the search ends at the first zero byte
    const bool ascii = same_word(head.substr(0, 5), "solid") &&
                       (earlier || (contains_word(head, "facet") && contains_word(head, "normal")));
    return ascii ? 0 : 1;
}

trilist* stl_read_binary(const char* path) {
    std::FILE* f = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (f == nullptr) return nullptr;
    struct closer {
        std::FILE* f;
        ~closer() { std::fclose(f); }
    } close_at_end{f};
    unsigned char header[stl_header_size];
    if (!binio_read_bytes(f, header, sizeof header)) return nullptr;
    const long long size = binio_file_size(f);
    long long capacity = size < 0 ? 0 : (size - static_cast<long long>(stl_header_size)) /
                                            static_cast<long long>(stl_record_size);
    if (capacity > std::numeric_limits<std::int32_t>::max())
        capacity = std::numeric_limits<std::int32_t>::max();
    trilist_owner list{trilist_new(static_cast<std::int32_t>(capacity))};
    if (!list) return nullptr;
    unsigned char raw[stl_record_size];
    bool swapped = false;
    if (binio_read_bytes(f, raw, sizeof raw)) {
        swapped = stl_byte_order_swapped(raw) == 1;
        if (std::fseek(f, -static_cast<long>(stl_record_size), SEEK_CUR) != 0) return nullptr;
    }
    // Whole records are taken a block at a time; a record cut short at the end of the file is
    // left out, as a record-by-record read leaves it.
    std::array<unsigned char, stl_read_block_records * stl_record_size> block;
    stl_record r;
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), f);
        const std::size_t records = got / stl_record_size;
        for (std::size_t k = 0; k < records; ++k) {
            decode(block.data() + k * stl_record_size, &r, swapped);
            if (!finite_vertices(r)) return nullptr;
            if (trilist_append(list.get(), widen(r)) < 0) return nullptr;
        }
        if (got < block.size()) break;
    }
    // A file cut short is machined as far as it goes, but not in silence.
    const long long read = list->count;
    const long long tail = size - static_cast<long long>(stl_header_size) -
                           read * static_cast<long long>(stl_record_size);
    // Writers of byte-swapped files differ in the byte order of the count field: such a
    // file announces the smaller of its two readings.
    const unsigned char* c = header + stl_header_size - 4;
    const unsigned char reversed[4] = {c[3], c[2], c[1], c[0]};
    long long announced = binio_get_u32(c);
    if (swapped) announced = std::min(announced, static_cast<long long>(binio_get_u32(reversed)));
    if (tail > 0 && announced <= read) announced = read + 1;
    if (announced > read) report_truncated(read, announced);
    return list.release();
}

char* stl_get_line(int count, char* buffer, std::FILE* f) {
    if (buffer == nullptr || f == nullptr || count < 1) return nullptr;
    int n = 0;
    bool at_end = false;
    while (n < count) {
        const int c = std::getc(f);
        if (c == EOF) {
            at_end = true;
            break;
        }
        if (c == '\r') continue;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[n] = '\0';
    return n == 0 && at_end ? nullptr : buffer;
}

int stl_count_lines(const char* path) {
    std::FILE* f = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (f == nullptr) return -1;
    char line[stl_facet_line + 1];
    int count = 0;
    while (stl_get_line(stl_facet_line, line, f) != nullptr && count < std::numeric_limits<int>::max())
        ++count;
    std::fclose(f);
    return count;
}

int stl_read_ascii_facet(tri3* t, std::FILE* f) {
    char line[stl_facet_line + 1];
    bool cut = false;
    for (int number = 2; number <= 7; ++number) {
        if (read_line(stl_facet_line, line, f, &cut) == nullptr) return stl_facet_truncated;
        if (number < 3 || number > 5) continue;
        // A vertex line longer than the piece would lose digits: it is refused, not cut.
        if (cut || !parse_vertex(line, &t->v[number - 3])) return stl_facet_bad_vertex;
    }
    return stl_facet_ok;
}

trilist* stl_read_ascii(const char* path) {
    const int lines = stl_count_lines(path);
    if (lines < 0) return nullptr;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return nullptr;
    struct closer {
        std::FILE* f;
        ~closer() { std::fclose(f); }
    } close_at_end{f};
    trilist_owner list{trilist_new(lines / 7)};
    if (!list) return nullptr;
    char line[stl_keyword_line + 1];
    bool cut = false;
    while (read_line(stl_keyword_line, line, f, &cut) != nullptr) {
        const char* rest = nullptr;
        const std::string_view word = next_word(line, &rest);
        // Blank lines between facets are passed over: some writers leave them, and stopping
        // there would drop the rest of the part without a word.
        if (word.empty()) continue;
        if (same_word(word, "solid")) continue;
        if (same_word(word, "end")) {
            if (next_word(rest, nullptr).empty()) break;
            continue;
        }
        if (!same_word(word, "facet")) continue;
        tri3 t;
        const int got = stl_read_ascii_facet(&t, f);
        if (got == stl_facet_truncated) {
            report_truncated(list->count, list->count + 1);
            break;
        }
        if (got != stl_facet_ok) return nullptr;
        if (trilist_append(list.get(), t) < 0) return nullptr;
    }
    return list.release();
}

trilist* stl_read(const char* path) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    switch (stl_is_binary(path)) {
        case 0:
            return stl_read_ascii(path);
        case 1:
            return stl_read_binary(path);
        default:
            return nullptr;
    }
}

}  // namespace tarnwick
