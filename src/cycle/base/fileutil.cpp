// File and text helpers of the readers. Standard input is reachable only through the exact
// text "| stdin" and is never closed here, so several readers may take turns on it.
#include "cycle/base/fileutil.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// Opens input files, joins and builds path names, and picks numbers out of free text. The
// functions keep no state between calls and work on buffers the caller owns. A stream from
// file_open_read should go back through file_close_read, which knows to leave standard input open.
constexpr const char* stdin_path = "| stdin";
constexpr const char* number_start_chars = "+-.0123456789";
constexpr const char* number_body_chars = "+-.0123456789eE";

// The terminator needs its own test because strchr also finds the zero that ends the set; without
// it, the scan in parse_three_numbers would run past the end of the text.
bool in_set(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

}  // namespace

std::FILE* file_open_read(const char* path) {
    if (path == nullptr) return nullptr;
    // Any other text starting with a bar is refused and not tried as a file name.
    if (path[0] == '|') return std::strcmp(path, stdin_path) == 0 ? stdin : nullptr;
    if (path[0] == '~') {
        const char* home = std::getenv("HOME");
        if (home == nullptr) return nullptr;
        // Refuse, rather than cut, a path that does not fit: a cut path names another file.
        const std::size_t home_len = std::strlen(home);
        const std::size_t rest_len = std::strlen(path + 1);
        if (home_len + rest_len > file_path_max) return nullptr;
        std::array<char, file_path_max + 1> full{};
        std::memcpy(full.data(), home, home_len);
        // Copies the terminator too; the length test above leaves room for it, as the buffer is
        // one larger than file_path_max.
        std::memcpy(full.data() + home_len, path + 1, rest_len + 1);
        return std::fopen(full.data(), "rb");
    }
    return std::fopen(path, "rb");
}

void file_close_read(std::FILE* stream) {
    if (stream == nullptr || stream == stdin) return;
    if (std::ftell(stream) != -1L) (void)std::fclose(stream);
}

// Looks at no file: the descriptor is ignored and a regular file is always reported.
int file_stat_stub(int, file_status* status) {
    if (status != nullptr) status->mode = file_mode_regular;
    return 0;
}

// Returns 1 only if the whole path fits. "tmp" and "a.nc" give "tmp/a.nc", which needs a size of
// 9; with size 4 the result is 0 and out holds "tmp". An empty directory gets no separator, so the
// name stays relative.
int path_join(const char* directory, char* out, std::size_t size, const char* name) {
    if (out == nullptr || size == 0) return 0;
    if (directory == nullptr || name == nullptr) {
        out[0] = '\0';
        return 0;
    }
    std::size_t n = str_copy_bounded(out, size, directory);
    // The copy returns how many characters it took, so anything but the terminator at that
    // position means the directory was cut.
    bool fits = directory[n] == '\0';
    const std::size_t dir_len = std::strlen(directory);
    if (fits && dir_len > 0 && directory[dir_len - 1] != '/' && directory[dir_len - 1] != '\\') {
        if (n + 1 < size) {
            out[n++] = '/';
            out[n] = '\0';
        } else {
            fits = false;
        }
    }
    if (!fits) return 0;
    const std::size_t added = str_copy_bounded(out + n, size - n, name);
    return name[added] == '\0' ? 1 : 0;
}

// Source and destination may be the same buffer, since each character is read before its place is
// written. Equal characters count as no replacement.
int str_replace_char(char* destination, const char* source, char c, char replacement) {
    if (destination == nullptr) return 0;
    if (source == nullptr) {
        destination[0] = '\0';
        return 0;
    }
    if (c == replacement) {
        if (destination != source) std::memmove(destination, source, std::strlen(source) + 1);
        return 0;
    }
    int count = 0;
    std::size_t i = 0;
    for (; source[i] != '\0'; ++i) {
        if (source[i] == c) {
            destination[i] = replacement;
            ++count;
        } else {
            destination[i] = source[i];
        }
    }
    destination[i] = '\0';
    return count;
}

// Returns how many numbers were found and leaves the remaining results untouched: "X1.5 Y-2" sets
// x to 1.5 and y to -2 and returns 2. A null result pointer skips that number but still counts it.
int parse_three_numbers(const char* text, double* x, double* y, double* z) {
    if (text == nullptr) return 0;
    std::array<double*, 3> results{x, y, z};
    int found = 0;
    const char* p = text;
    while (found < 3) {
        while (*p != '\0' && !in_set(*p, number_start_chars)) ++p;
        if (*p == '\0') break;
        std::array<char, number_token_max + 1> token{};
        std::size_t n = 0;
        // Each starting character is also a body character, so every round moves forward by at
        // least one.
        while (in_set(*p, number_body_chars)) {
            // The characters past the token's limit still belong to it and are passed over.
            if (n < number_token_max) token[n++] = *p;
            ++p;
        }
        const double v = num_atof(token.data());
        if (results[static_cast<std::size_t>(found)] != nullptr) {
            *results[static_cast<std::size_t>(found)] = v;
        }
        ++found;
    }
    return found;
}

void empty_hook() {}

// Directory "/tmp", process id 42 and name "a" give "/tmp/42.a"; a result longer than size is cut.
void temp_name_pid(char* out, std::size_t size, const char* directory, const char* name) {
    const std::size_t len = directory != nullptr ? std::strlen(directory) : 0;
    const bool separator = len > 0 && directory[len - 1] != '/' && directory[len - 1] != '\\';
    std::snprintf(out, size, "%s%s%ld.%s", directory != nullptr ? directory : "",
                  separator ? "/" : "", platform_process_id(), name);
}

}  // namespace tarnwick
