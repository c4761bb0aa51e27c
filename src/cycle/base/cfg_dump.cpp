// The keyword dump: the block written back as a keyword file, one padded row per table row in
// table order, then the boundary names. Rows marked for the full dump only are written once
// cfg_dump has been called in this process. Reals are written as "%lg" would write them in
// the "C" locale.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cycle/base/cfg_block.h"
#include "cycle/base/cycle_state.h"

namespace tarnwick {
namespace {

// Writes the keyword block out as a text file. cfg_write_dump walks the keyword table, lets
// format_value turn numeric storage into text and cfg_write_padded lay out the columns, then
// appends the boundary names. Whether rows with a zero dump field appear depends on a flag in
// g_cycle_state, which cfg_dump sets and cfg_dump_full_clear resets. The header lines start with
// '#', so cfg_line_read skips them as comments when a dump is loaded again.
constexpr const char* cfg_dump_rule =
    "#-------------------------------------------------------------------------\n";
constexpr std::size_t cfg_number_size = 40;
constexpr int cfg_g_precision = 6;

// "%lg" of the value, independent of the locale.
std::size_t format_g(char* out, std::size_t size, double x) {
    // to_chars writes no terminator, so one byte is held back for the NUL; size must be at least
    // 1.
    const auto r = std::to_chars(out, out + size - 1, x, std::chars_format::general,
                                 cfg_g_precision);
    *r.ptr = '\0';
    return static_cast<std::size_t>(r.ptr - out);
}

// Text rows leave the buffer empty, because cfg_write_dump prints them straight from their
// storage.
void format_value(const cfg_keyword& row, char* out, std::size_t size) {
    out[0] = '\0';
    switch (row.type) {
        case cfg_storage::int16: {
            std::int16_t v = 0;
            // Storage is untyped, so the bytes are copied into a variable of the row's type.
            std::memcpy(&v, row.storage, sizeof v);
            std::snprintf(out, size, "%d", static_cast<int>(v));
            break;
        }
        case cfg_storage::int32: {
            std::int32_t v = 0;
            std::memcpy(&v, row.storage, sizeof v);
            std::snprintf(out, size, "%ld", static_cast<long>(v));
            break;
        }
        case cfg_storage::real: {
            double v = 0.0;
            std::memcpy(&v, row.storage, sizeof v);
            (void)format_g(out, size, v);
            break;
        }
        case cfg_storage::triple: {
            double v[3] = {};
            std::memcpy(v, row.storage, sizeof v);
            std::size_t n = 0;
            for (int i = 0; i < 3; ++i) {
                // The separating blank is written only if a byte remains after it for format_g's
                // NUL. Values 1, 0.5 and 2 give "1 0.5 2".
                if (i > 0 && n + 1 < size) out[n++] = ' ';
                n += format_g(out + n, size - n, v[i]);
            }
            break;
        }
        case cfg_storage::text:
            break;
    }
}

}  // namespace

// The blank after the text counts towards the width: "ABC" at width 8 gets that blank and four
// more. Text that fills or exceeds the width still gets one, so columns never run together.
void cfg_write_padded(const char* text, std::FILE* stream, int width) {
    if (stream == nullptr) return;
    if (text == nullptr) text = "";
    std::fprintf(stream, "%s ", text);
    // A negative width becomes 0 first; cast directly to size_t it would be huge and the padding
    // would hardly end.
    for (std::size_t n = std::strlen(text) + 1; n < static_cast<std::size_t>(width > 0 ? width : 0);
         ++n) {
        std::fputc(' ', stream);
    }
}

int cfg_write_dump(const char* path) {
    if (path == nullptr) return 0;
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) return 0;
    const std::time_t now = std::time(nullptr);
    const char* when = std::ctime(&now);
    std::fputs(cfg_dump_rule, file);
    // ctime's text already ends in a newline, so the format has none and the fallback supplies it.
    std::fprintf(file, "%c Varnholt Corvadine - %s", '#', when != nullptr ? when : "\n");
    std::fputs(cfg_dump_rule, file);
    char number[3 * cfg_number_size];
    const std::size_t rows = cfg_keyword_rows();
    for (std::size_t i = 0; i < rows; ++i) {
        const cfg_keyword& row = cfg_keyword_table[i];
        if (row.keyword == nullptr) break;
        if (row.dump == 0 && !g_cycle_state.cfg_full_dump) continue;
        const bool trimmed = row.kind == cfg_parse::no_leading_blanks;
        if (trimmed) {
            std::fprintf(file, "%s ", row.keyword);
        } else {
            cfg_write_padded(row.keyword, file, cfg_dump_key_width);
        }
        if (row.type == cfg_storage::text) {
            const char* text = static_cast<const char*>(row.storage);
            if (trimmed) {
                std::fputs(text, file);
            } else {
                cfg_write_padded(text, file, cfg_dump_value_width);
            }
        } else if (row.type == cfg_storage::int16 || row.type == cfg_storage::int32 ||
                   row.type == cfg_storage::real || row.type == cfg_storage::triple) {
            format_value(row, number, sizeof number);
            cfg_write_padded(number, file, cfg_dump_value_width);
        } else {
            std::fputs("Wrong Token Type\n", stdout);
        }
        std::fputc('\n', file);
    }
    // The first empty name ends the list, while names starting with a blank or '0' are only passed
    // over.
    for (const strlist* node = cfg_boundary_names();
         node != nullptr && node->text != nullptr && node->text[0] != '\0'; node = node->next) {
        if (node->text[0] == ' ' || node->text[0] == '0') continue;
        std::fprintf(file, "*HBND %s\n", node->text);
    }
    std::fputc('\n', file);
    // The error state must be read before fclose ends the stream. fclose flushes buffered output,
    // so its own failure also makes the result 0.
    const bool failed = std::ferror(file) != 0;
    return (std::fclose(file) == 0 && !failed) ? 1 : 0;
}

void cfg_dump_full_clear() { g_cycle_state.cfg_full_dump = false; }

int cfg_dump(const char* path) {
    // Set before the file is opened, so even a failed dump leaves later cfg_write_dump calls
    // writing the full set.
    g_cycle_state.cfg_full_dump = true;
    return cfg_write_dump(path);
}

}  // namespace tarnwick
