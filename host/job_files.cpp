// The -S file and the input files a job names, found by the module's rules and checked
// without being opened for reading (a named pipe must reach the module unread).
#include "job_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

namespace host {
namespace {

// Longest path the module's parameter-file opener builds from "~" and HOME.
constexpr std::size_t module_home_path_max = 511;

bool ends_with_nocase(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[name.size() - suffix.size() + i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    }
    return true;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ends_with_nocase(a, b);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (is_blank(s[b]) || s[b] == '\r')) ++b;
    while (e > b && (is_blank(s[e - 1]) || s[e - 1] == '\r')) --e;
    return std::string(s.substr(b, e - b));
}

// Why the path cannot be read, or "" when it can: "not found", "is a directory" or
// "cannot be read (reason)".
std::string unreadable_because(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "not found";
        return std::string("cannot be read (") + std::strerror(errno) + ")";
    }
    if (S_ISDIR(st.st_mode)) return "is a directory";
    if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
        return std::string("cannot be read (") + std::strerror(errno) + ")";
    return "";
}

using name_values = std::vector<std::pair<std::string, std::string>>;

// The value of the last entry of the name (compared without case for keywords), or "".
std::string last_value(const name_values& entries, std::string_view name, bool any_case) {
    std::string value;
    for (const auto& [key, v] : entries) {
        if (any_case ? equal_nocase(key, name) : key == name) value = v;
    }
    return value;
}

// Keyword file entries: the key up to the first blank, the value to the line end with its
// blanks trimmed, "#" to the line end a comment.
name_values keyword_entries(std::istream& in) {
    name_values out;
    for (std::string line; std::getline(in, line);) {
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        const std::string t = trim(line);
        if (t.empty()) continue;
        std::size_t k = 0;
        while (k < t.size() && !is_blank(t[k])) ++k;
        out.emplace_back(t.substr(0, k), trim(std::string_view(t).substr(k)));
    }
    return out;
}

// Parameter file entries: name (quoted or not), ":=", value (quoted with backslash escapes, or
// up to a blank, ';' or '>'); ';' begins a comment. An entry continued on the next line ('>')
// is left out rather than read in part.
name_values parameter_entries(std::istream& in) {
    name_values out;
    for (std::string line; std::getline(in, line);) {
        std::size_t i = 0;
        auto skip_blanks = [&] {
            while (i < line.size() && is_blank(line[i])) ++i;
        };
        skip_blanks();
        std::string name;
        if (i < line.size() && line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string::npos) continue;
            name = line.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            while (i < line.size() && !is_blank(line[i]) && line[i] != ':' && line[i] != ';') name += line[i++];
        }
        skip_blanks();
        if (name.empty() || line.compare(i, 2, ":=") != 0) continue;
        i += 2;
        skip_blanks();
        std::string value;
        if (i < line.size() && line[i] == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                value += line[i];
            }
            ++i;
        } else {
            while (i < line.size() && !is_blank(line[i]) && line[i] != ';' && line[i] != '>' && line[i] != '\r')
                value += line[i++];
        }
        skip_blanks();
        if (i < line.size() && line[i] == '>') continue;
        out.emplace_back(name, value);
    }
    return out;
}

double number_of(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

}  // namespace

input_file input_file_of(const std::vector<char*>& args) {
    input_file f;
    for (const char* a : args) {
        if (a == nullptr || (a[0] != '-' && a[0] != '/') || (a[1] != 'S' && a[1] != 's') ||
            a[2] == '\0')
            continue;
        f.given = true;
        f.name = a + 2;
    }
    if (!f.given) return f;
    f.keyword = f.name.size() >= 5 && ends_with_nocase(f.name, ".CFG");
    if (f.keyword) {
        f.path = f.name;
        return f;
    }
    if (f.name == "| stdin") {
        f.standard_input = true;
        return f;
    }
    if (f.name.size() < 4 || !ends_with_nocase(f.name, ".pcf")) f.name += ".pcf";
    f.path = f.name;
    if (f.name[0] == '|') {
        f.refused = "only \"| stdin\" may begin with '|'";
    } else if (f.name[0] == '~') {
        const char* home = std::getenv("HOME");
        if (home == nullptr) {
            f.refused = "HOME is not set";
        } else {
            f.path = std::string(home) + f.name.substr(1);
            if (f.path.size() > module_home_path_max) f.refused = "the path is too long";
        }
    }
    return f;
}

void report_input_file(const input_file& f) {
    if (!f.given || f.standard_input) return;
    const char* kind = f.keyword ? "keyword file" : "parameter file";
    const char* const runs_without = "the module runs without it";
    if (!f.refused.empty()) {
        std::fprintf(stderr, "tarnwick: %s %s cannot be read (%s); %s\n", kind, f.name.c_str(),
                     f.refused.c_str(), runs_without);
        return;
    }
    const std::string why = unreadable_because(f.path);
    if (!why.empty()) std::fprintf(stderr, "tarnwick: %s %s %s; %s\n", kind, f.path.c_str(), why.c_str(), runs_without);
}

std::vector<named_file> named_files_of(const input_file& f) {
    std::vector<named_file> files;
    if (!f.given || f.standard_input || !f.refused.empty() || !unreadable_because(f.path).empty()) return files;
    std::ifstream in(f.path, std::ios::binary);
    if (!in) return files;
    auto add = [&files](const char* kind, const std::string& key, const std::string& path) {
        // A name of blanks alone names nothing (the module takes it as missing).
        if (trim(path).empty()) return;
        files.push_back(named_file{kind, key, path});
    };
    if (!f.keyword) {
        const name_values e = parameter_entries(in);
        add("model file", "polySource", last_value(e, "polySource", false));
        add("model file", "extraPolySource", last_value(e, "extraPolySource", false));
        add("geometry file", "geoSource", last_value(e, "geoSource", false));
        return files;
    }
    const name_values e = keyword_entries(in);
    // The last entry of the keyword (or of its alias, which shares its field) counts; the line
    // names it as the file wrote it.
    auto aliased = [&](const char* kind, const char* key, const char* alias) {
        const std::pair<std::string, std::string>* last = nullptr;
        for (const auto& entry : e)
            if (equal_nocase(entry.first, key) || (alias != nullptr && equal_nocase(entry.first, alias))) last = &entry;
        if (last != nullptr) add(kind, last->first, last->second);
    };
    auto keyword = [&](const char* kind, const char* key) { aliased(kind, key, nullptr); };
    keyword("model file", "*APPROX");
    // With *BOUND_STRATEGY 1 the module makes the boundary itself and reads that one.
    if (number_of(last_value(e, "*BOUND_STRATEGY", true)) != 1.0) keyword("boundary file", "*BOUNDARY");
    keyword("model file", "*CLIP_3DF");
    aliased("model file", "*MILL_3DF", "*BOUND_3DF");
    aliased("boundary file", "*MILL_BND", "*BOUND_BND");
    aliased("geometry file", "*MILL_KVX", "*BOUND_KVX");
    // With *EXTRA_COUNT above 0 the extra model is written from *EXTRA_KVX during the run.
    if (number_of(last_value(e, "*EXTRA_COUNT", true)) > 0.0) {
        keyword("geometry file", "*EXTRA_KVX");
    } else {
        keyword("model file", "*EXTRA_3DF");
    }
    keyword("model file", "*STOCK_3DF");
    keyword("model file", "*HOLDER_3DF");
    keyword("model file", "*HEAD_3DF");
    keyword("geometry file", "*HOLDER_KVX");
    keyword("geometry file", "*HEAD_KVX");
    keyword("geometry file", "*TOOL_CONTOUR");
    return files;
}

int report_named_files(const std::vector<named_file>& files) {
    int lines = 0;
    for (const named_file& f : files) {
        const std::string why = unreadable_because(f.path);
        if (why.empty()) continue;
        std::fprintf(stderr, "tarnwick: %s %s (%s) %s\n", f.kind.c_str(), f.path.c_str(), f.key.c_str(), why.c_str());
        ++lines;
    }
    return lines;
}

}  // namespace host
