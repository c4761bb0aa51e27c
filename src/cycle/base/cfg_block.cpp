// Filling the keyword block: keyword lookup, splitting and parsing of value texts, storing
// by the row's type, and the two ways in: a keyword file read line by line (cfg_read_file)
// and a keyword list (cfg_apply_list). Numbers are read without the process locale.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "cycle/base/cfg_block.h"
#include "cycle/base/cycle_state.h"
#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"

namespace tarnwick {
namespace {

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

// Copies the word starting at p (up to white space) into out, cut to size - 1 characters;
// returns the position after the whole word.
const char* copy_word(const char* p, char* out, std::size_t size) {
    std::size_t n = 0;
    for (; *p != '\0' && !is_c_space(*p); ++p) {
        if (n + 1 < size) out[n++] = *p;
    }
    if (size > 0) out[n] = '\0';
    return p;
}

// A number converted toward zero; values beyond the type's range are clamped to it and NaN
// gives 0, where a plain conversion would be undefined.
template <class T>
T to_integer(double x) {
    if (std::isnan(x)) return 0;
    const double t = std::trunc(x);
    if (t <= static_cast<double>(std::numeric_limits<T>::min())) {
        return std::numeric_limits<T>::min();
    }
    if (t >= static_cast<double>(std::numeric_limits<T>::max())) {
        return std::numeric_limits<T>::max();
    }
    return static_cast<T>(t);
}

// Starts the three-number work area with the field's values, so that numbers missing from a
// triple's text leave their components as they are.
void numbers_from_field(const cfg_keyword& row, double* numbers) {
    numbers[0] = 0.0;
    numbers[1] = 0.0;
    numbers[2] = 0.0;
    if (row.type == cfg_storage::triple) {
        std::memcpy(numbers, row.storage, 3 * sizeof(double));
    }
}

// Stores a parsed value into the row's field; false for an unknown storage type.
bool store(const cfg_keyword& row, const char* value, const double* numbers) {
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
            // Values may be longer than the field: cut them to it.
            (void)str_copy_bounded(static_cast<char*>(row.storage), row.size, value);
            return true;
    }
    return false;
}

// The rest of a keyword-file line: one character after the keyword as it stands in the line,
// or the empty text when the keyword ends the line.
const char* rest_after_key(const char* line, std::size_t key_length) {
    const char* p = line;
    while (is_c_space(*p)) ++p;
    p += key_length;
    return *p != '\0' ? p + 1 : p;
}

}  // namespace

int cfg_keyword_find(const char* keyword) {
    return keyword_row_find(std::span{cfg_keyword_table}.first(cfg_keyword_rows()), keyword,
                            equal_nocase);
}

void cfg_split_line(const char* line, char* key, std::size_t key_size, char* value,
                    std::size_t value_size) {
    if (key != nullptr && key_size > 0) key[0] = '\0';
    if (value != nullptr && value_size > 0) value[0] = '\0';
    if (line == nullptr || key == nullptr || value == nullptr) return;
    const char* p = line;
    while (is_c_space(*p)) ++p;
    p = copy_word(p, key, key_size);
    while (is_c_space(*p)) ++p;
    (void)copy_word(p, value, value_size);
}

int cfg_parse_value(const char* text, cfg_parse kind, char* value, std::size_t value_size,
                    double* numbers) {
    if (value == nullptr || value_size == 0 || numbers == nullptr) return 0;
    if (text == nullptr) text = "";
    switch (kind) {
        case cfg_parse::number:
            numbers[0] = num_atof(value);
            break;
        case cfg_parse::word:
            break;
        case cfg_parse::no_leading_blanks: {
            const char* p = text;
            while (*p == ' ') ++p;
            if (*p == '\0') p = text;  // blanks alone stay as they are
            std::size_t n = std::strlen(p);
            if (n > value_size - 1) n = value_size - 1;
            std::memmove(value, p, n);
            value[n] = '\0';
            break;
        }
        case cfg_parse::no_blanks: {
            // text is value itself or a separate buffer: the write position never passes
            // the read position.
            std::size_t n = 0;
            for (const char* p = text; *p != '\0'; ++p) {
                if (*p != ' ' && n + 1 < value_size) value[n++] = *p;
            }
            value[n] = '\0';
            break;
        }
        case cfg_parse::three_numbers:
            (void)num_scan_doubles(text, numbers, 3);
            break;
    }
    return 0;
}

void cfg_run_start() {
    g_cfg_block = cfg_block_record{};
    g_cfg_hbnd = {};
    strlist_free(g_cycle_state.cfg_boundary_names);
    g_cycle_state.cfg_boundary_names = nullptr;
    cfg_dump_full_clear();
}

int cfg_read_file(const char* path) {
    strlist_free(g_cycle_state.cfg_boundary_names);
    g_cycle_state.cfg_boundary_names = strlist_new(nullptr);
    if (path == nullptr) return 0;
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return 0;
    std::array<char, cfg_line_max + 1> line{};
    std::array<char, cfg_line_max + 1> key{};
    std::array<char, cfg_work_max + 1> value{};
    std::array<double, 3> numbers{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), file) != nullptr) {
        line[std::strcspn(line.data(), "\r\n")] = '\0';
        if (char* hash = std::strchr(line.data(), '#'); hash != nullptr) *hash = '\0';
        if (line[0] == '\0') continue;
        cfg_split_line(line.data(), key.data(), key.size(), value.data(), value.size());
        if (key[0] == '\0') continue;
        const int index = cfg_keyword_find(key.data());
        if (index < 0) continue;
        const cfg_keyword& row = cfg_keyword_table[static_cast<std::size_t>(index)];
        const char* rest = rest_after_key(line.data(), std::strlen(key.data()));
        numbers_from_field(row, numbers.data());
        (void)cfg_parse_value(rest, row.kind, value.data(), value.size(), numbers.data());
        if (!store(row, value.data(), numbers.data())) {
            std::fputs("Wrong Token Type\n", stdout);
            continue;
        }
        if (equal_nocase(key.data(), "*HBND") && g_cfg_hbnd[0] != '\0' && g_cfg_hbnd[0] != ' ' &&
            g_cfg_hbnd[0] != '0') {
            // A name that cannot be kept for lack of memory is left out of the dump.
            (void)strlist_append(g_cycle_state.cfg_boundary_names, g_cfg_hbnd.data());
        }
    }
    (void)std::fclose(file);
    return 1;
}

int cfg_apply_list(const cfg_list* list) {
    std::array<char, cfg_work_max + 1> work{};
    std::array<double, 3> numbers{};
    for (const cfg_list* node = list; node != nullptr; node = node->next) {
        if (node->name == nullptr || node->name[0] == '\0') continue;
        const int index = cfg_keyword_find(node->name);
        if (index < 0) continue;
        const cfg_keyword& row = cfg_keyword_table[static_cast<std::size_t>(index)];
        (void)str_copy_bounded(work.data(), work.size(), node->value);
        numbers_from_field(row, numbers.data());
        (void)cfg_parse_value(work.data(), row.kind, work.data(), work.size(), numbers.data());
        (void)store(row, work.data(), numbers.data());
    }
    return 1;
}

const strlist* cfg_boundary_names() { return g_cycle_state.cfg_boundary_names; }

}  // namespace tarnwick
