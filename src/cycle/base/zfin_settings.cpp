// Reading and writing the Z-level settings through their keyword table: keyword lookup, value
// parsing, the settings file reader and writer, the full dump and the pair-list reader, and
// the accessors that the Z-level code reads. Numbers are read and written without the process
// locale; diagnostics go to standard error, since standard output may carry the tool path.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/zfin_settings.h"

namespace tarnwick {
namespace {

constexpr const char* zfin_dump_rule =
    "-------------------------------------------------------------------------\n";
constexpr char zfin_comment_char = '#';
constexpr std::size_t zfin_number_size = 40;
constexpr int zfin_g_precision = 6;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool equal_nocase(const char* a, const char* b) {
    while (*a != '\0' && ascii_upper(*a) == ascii_upper(*b)) {
        ++a;
        ++b;
    }
    return ascii_upper(*a) == ascii_upper(*b);
}

// Copies the word at p (up to white space) into out, cut to size - 1 characters; returns the
// position after the whole word.
const char* copy_word(const char* p, char* out, std::size_t size) {
    std::size_t n = 0;
    for (; *p != '\0' && !is_c_space(*p); ++p) {
        if (n + 1 < size) out[n++] = *p;
    }
    out[n] = '\0';
    return p;
}

// A number converted toward zero; values beyond the type's range are clamped and NaN gives 0,
// where a plain conversion would be undefined.
template <class T>
T to_integer(double x) {
    if (std::isnan(x)) return 0;
    const double t = std::trunc(x);
    if (t <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (t >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(t);
}

// Stores a parsed value by the row's type; false for a type without storage rule.
bool store(const zfin_keyword& row, const char* word, const double* numbers) {
    switch (row.type) {
        case cfg_storage::int16: {
            const std::int16_t v = to_integer<std::int16_t>(numbers[0]);
            std::memcpy(row.storage, &v, sizeof v);
            return true;
        }
        case cfg_storage::int32: {
            const std::int32_t v = to_integer<std::int32_t>(numbers[0]);
            std::memcpy(row.storage, &v, sizeof v);
            return true;
        }
        case cfg_storage::real:
            std::memcpy(row.storage, &numbers[0], sizeof(double));
            return true;
        case cfg_storage::triple:
            std::memcpy(row.storage, numbers, 3 * sizeof(double));
            return true;
        case cfg_storage::text:
            // Values may be longer than the field (the notes hold 255 characters): cut them.
            (void)str_copy_bounded(static_cast<char*>(row.storage), row.size, word);
            return true;
    }
    return false;
}

// Parses and stores one value of a known row: the word and the rest of the line after the
// keyword. Unparsable values are skipped.
void apply_value(const zfin_keyword& row, const char* word, const char* rest) {
    char value[zfin_line_max + 1];
    (void)str_copy_bounded(value, sizeof value, word);
    double numbers[3] = {0.0, 0.0, 0.0};
    if (zfin_value_parse(value, sizeof value, rest, static_cast<int>(row.kind), numbers) != 0)
        return;
    if (!store(row, value, numbers)) std::fputs("Wrong Token Type\n", stderr);
}

// "%lg" of the value, independent of the locale.
std::size_t format_g(char* out, std::size_t size, double x) {
    const auto r = std::to_chars(out, out + size - 1, x, std::chars_format::general,
                                 zfin_g_precision);
    *r.ptr = '\0';
    return static_cast<std::size_t>(r.ptr - out);
}

// The value text of a number row; false for a type without a format.
bool format_value(const zfin_keyword& row, char* out, std::size_t size) {
    out[0] = '\0';
    switch (row.type) {
        case cfg_storage::int16: {
            std::int16_t v = 0;
            std::memcpy(&v, row.storage, sizeof v);
            std::snprintf(out, size, "%d", static_cast<int>(v));
            return true;
        }
        case cfg_storage::int32: {
            std::int32_t v = 0;
            std::memcpy(&v, row.storage, sizeof v);
            std::snprintf(out, size, "%ld", static_cast<long>(v));
            return true;
        }
        case cfg_storage::real: {
            double v = 0.0;
            std::memcpy(&v, row.storage, sizeof v);
            (void)format_g(out, size, v);
            return true;
        }
        case cfg_storage::triple: {
            double v[3] = {};
            std::memcpy(v, row.storage, sizeof v);
            std::size_t n = 0;
            for (int i = 0; i < 3; ++i) {
                if (i > 0 && n + 1 < size) out[n++] = ' ';
                n += format_g(out + n, size - n, v[i]);
            }
            return true;
        }
        case cfg_storage::text:
            return false;
    }
    return false;
}

}  // namespace

double zfin_coll_tolerance() {
    return std::fmin(zfin_settings_get()->coll_tolerance, zfin_precision_cap());
}

int zfin_skip_last_plane() { return zfin_settings_get()->skip_last_plane; }
int zfin_finish_pass() { return zfin_settings_get()->finish_pass; }

int zfin_keyword_find(const char* text) {
    return keyword_row_find(std::span<const zfin_keyword>{zfin_keyword_table}.first(zfin_keyword_count),
                            text, equal_nocase);
}

int zfin_value_parse(char* word, std::size_t word_size, const char* rest, int kind,
                     double* numbers) {
    if (word == nullptr || word_size == 0 || numbers == nullptr) return -1;
    if (rest == nullptr) rest = "";
    switch (kind) {
        case static_cast<int>(cfg_parse::number):
            numbers[0] = num_atof(word);
            return 0;
        case static_cast<int>(cfg_parse::word):
            return 0;
        case static_cast<int>(cfg_parse::no_leading_blanks): {
            const char* p = rest;
            while (is_blank(*p)) ++p;
            (void)str_copy_bounded(word, word_size, p);
            return 0;
        }
        case static_cast<int>(cfg_parse::three_numbers):
            return num_scan_doubles(rest, numbers, 3) == 3 ? 0 : -1;
        default:
            // Enumeration kinds: the table of enumerations is empty, so no word is found.
            return -1;
    }
}

int zfin_settings_read_file(const char* path) {
    if (path == nullptr) return 0;
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return 0;
    char line[zfin_line_max + 1];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        // A line longer than the buffer: the rest of it is dropped, not read as a line of its
        // own (it could start with a keyword of its own).
        if (std::strchr(line, '\n') == nullptr && !std::feof(file)) {
            int c = 0;
            while ((c = std::fgetc(file)) != EOF && c != '\n') {
            }
        }
        line[std::strcspn(line, "\n\r")] = '\0';
        line[std::strcspn(line, "#")] = '\0';
        const char* p = line;
        while (is_c_space(*p)) ++p;
        if (*p == '\0') continue;
        char keyword[zfin_line_max + 1];
        char word[zfin_line_max + 1];
        const char* after = copy_word(p, keyword, sizeof keyword);
        const char* q = after;
        while (is_c_space(*q)) ++q;
        (void)copy_word(q, word, sizeof word);
        const int i = zfin_keyword_find(keyword);
        if (i < 0) continue;
        // The rest of the line starts one character after the keyword.
        const char* rest = *after != '\0' ? after + 1 : after;
        apply_value(zfin_keyword_table[static_cast<std::size_t>(i)], word, rest);
    }
    std::fclose(file);
    return 1;
}

int zfin_settings_write_file(const char* path) {
    if (path == nullptr) return 0;
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) return 0;
    const std::time_t now = std::time(nullptr);
    const char* when = std::ctime(&now);
    std::fprintf(file, "%c%s", zfin_comment_char, zfin_dump_rule);
    std::fprintf(file, "%c Corvadine - %s", zfin_comment_char, when != nullptr ? when : "\n");
    std::fprintf(file, "%c%s", zfin_comment_char, zfin_dump_rule);
    char number[3 * zfin_number_size];
    for (const zfin_keyword& row : zfin_keyword_table) {
        if (row.keyword == nullptr) break;
        if (row.dump == 0) std::fputs("# ", file);
        const bool rest_of_line = row.kind == cfg_parse::no_leading_blanks;
        if (rest_of_line) {
            std::fprintf(file, "%s ", row.keyword);
        } else {
            cfg_write_padded(row.keyword, file, zfin_dump_key_width);
        }
        if (row.type == cfg_storage::text) {
            const char* text = static_cast<const char*>(row.storage);
            if (rest_of_line) {
                std::fputs(text, file);
            } else {
                cfg_write_padded(text, file, zfin_dump_value_width);
            }
        } else if (format_value(row, number, sizeof number)) {
            cfg_write_padded(number, file, zfin_dump_value_width);
        } else {
            std::fputs("Wrong Token Type\n", stderr);
        }
        std::fputc('\n', file);
    }
    const bool failed = std::ferror(file) != 0;
    return (std::fclose(file) == 0 && !failed) ? 1 : 0;
}

int zfin_settings_dump(const char* path) {
    for (zfin_keyword& row : zfin_keyword_table) row.dump = 1;
    return zfin_settings_write_file(path);
}

int zfin_settings_apply_pairs(const cfg_list* pairs) {
    for (const cfg_list* node = pairs; node != nullptr; node = node->next) {
        const int i = zfin_keyword_find(node->name);
        if (i < 0) continue;
        const char* value = node->value != nullptr ? node->value : "";
        apply_value(zfin_keyword_table[static_cast<std::size_t>(i)], value, value);
    }
    return 1;
}

}  // namespace tarnwick
