// Message files and the formatting of numbered messages for the host program.
#include "host_messages.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

namespace host {
namespace {

// Turns a numbered message record into a line of text. The table is loaded from a message file
// whose malformed lines are skipped; a record is split into its number and value list, and the
// text found under that number is formatted with those values. Formatting counts the placeholders
// first, then walks the text again and takes one value from the list per placeholder, so both
// walks have to recognise placeholders alike. Only the table keeps state between calls.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string trim_right(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    return s;
}

// One placeholder of a printf-style text: "%", flags, width, precision, length, conversion.
struct placeholder {
    std::size_t length = 0;  // characters in the text, 0 when there is none at the position
    std::string flags;       // flags, width and precision as written
    char conversion = 0;
};

// Expects text[at] to be the '%'. For "%-8.3lf" the result has flags "-8.3", conversion 'f' and
// length 7; the 'l' counts in the length but is not kept, since format_value picks the modifier
// that fits its own argument.
placeholder placeholder_at(std::string_view text, std::size_t at) {
    placeholder p;
    std::size_t i = at + 1;
    const std::size_t flags_begin = i;
    while (i < text.size() && std::strchr("-+ #0", text[i]) != nullptr) ++i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i;
    }
    const std::size_t flags_end = i;
    while (i < text.size() && std::strchr("hlLqjzt", text[i]) != nullptr) ++i;
    if (i >= text.size() || std::strchr("diouxXeEfFgGsc", text[i]) == nullptr) return p;
    p.flags = std::string(text.substr(flags_begin, flags_end - flags_begin));
    p.conversion = text[i];
    p.length = i + 1 - at;
    return p;
}

// The value as the placeholder shows it; the value as it stands when it is not a number
// that the conversion wants.
std::string format_value(const placeholder& p, const std::string& value) {
    char out[512];
    const char c = p.conversion;
    // The value is text in either case, so 'c' is formatted as a string too and shows the whole
    // value, not one character.
    if (c == 's' || c == 'c') {
        const std::string fmt = "%" + p.flags + "s";
        std::snprintf(out, sizeof out, fmt.c_str(), value.c_str());
        return out;
    }
    const char* begin = value.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // make a good number look bad.
    errno = 0;
    if (std::strchr("eEfFgG", c) != nullptr) {
        const double v = std::strtod(begin, &end);
        if (end == begin || *end != '\0' || errno != 0) return value;
        const std::string fmt = "%" + p.flags + c;
        std::snprintf(out, sizeof out, fmt.c_str(), v);
        return out;
    }
    // The module formats a double for some integer placeholders: its whole part is shown.
    const double v = std::strtod(begin, &end);
    // The bounds lie just inside the range of long long (about 9.22e18), because converting a
    // larger double is undefined.
    if (end == begin || *end != '\0' || errno != 0 || v < -9.2e18 || v > 9.2e18) return value;
    // The argument is passed as a long long, so the length must be "ll" whatever the text had:
    // "%03d" with "5.7" becomes "%03lld" and shows 005.
    const std::string fmt = "%" + p.flags + "ll" + (c == 'i' ? 'd' : c);
    if (c == 'd' || c == 'i') {
        std::snprintf(out, sizeof out, fmt.c_str(), static_cast<long long>(v));
    } else {
        // Going through long long first gives negative values their two's complement form; a
        // negative double converted directly to unsigned is undefined.
        std::snprintf(out, sizeof out, fmt.c_str(), static_cast<unsigned long long>(static_cast<long long>(v)));
    }
    return out;
}

// The next value of a comma-separated list: the rest of it when it is the last one wanted.
std::string take_value(std::string& values, bool last) {
    if (last) {
        std::string v = values;
        values.clear();
        return v;
    }
    // "a,,b" yields "a", then an empty value, then "b"; once the list is used up, further calls
    // yield empty values.
    const std::size_t comma = values.find(',');
    std::string v = values.substr(0, comma);
    values = comma == std::string::npos ? std::string() : values.substr(comma + 1);
    return v;
}

// Must skip "%%" and step over placeholders just as message_format does, or its countdown would
// not reach 0 at the last placeholder.
std::size_t count_placeholders(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        const placeholder p = placeholder_at(text, i);
        if (p.length > 0) {
            ++n;
            i += p.length - 1;
        }
    }
    return n;
}

// Empty items count as zeros, so "0,,0" passes, but the comparison is by text and "0.0" does not.
bool only_zeros(const std::string& values) {
    if (values.empty()) return true;
    for (std::size_t start = 0;;) {
        const std::size_t comma = values.find(',', start);
        const std::string v = values.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!v.empty() && v != "0") return false;
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

}  // namespace

bool message_table::load(const std::string& path) {
    entries_.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    for (std::string line; std::getline(in, line);) {
        line = trim_right(line);
        if (line.empty() || line[0] == '#') continue;
        std::size_t i = 0;
        while (i < line.size() && is_digit(line[i])) ++i;
        // At most nine digits, so the number fits a long of any width. As the line is already
        // trimmed, a number and kind without text, such as "12 E", gets no entry.
        if (i == 0 || i > 9 || i + 2 >= line.size() || line[i] != ' ') continue;
        const char kind = line[i + 1];
        if (kind != 'E' && kind != 'W' && kind != 'I') continue;
        if (line.size() > i + 2 && line[i + 2] != ' ') continue;
        const long number = std::strtol(line.substr(0, i).c_str(), nullptr, 10);
        // A number that occurs twice keeps its later entry. The cast works because the enumerators
        // are the letters themselves.
        entries_[number] = message_entry{static_cast<message_kind>(kind), line.size() > i + 3 ? line.substr(i + 3) : ""};
    }
    return true;
}

// The pointer refers into the table and is invalid after the next load, which clears the entries.
const message_entry* message_table::find(long number) const {
    const auto it = entries_.find(number);
    return it == entries_.end() ? nullptr : &it->second;
}

bool message_split(const std::string& record_text, long* number, std::string* values) {
    std::size_t i = 0;
    while (i < record_text.size() && is_digit(record_text[i])) ++i;
    // The outputs are written only after this check, so a false return leaves them untouched.
    if (i == 0 || i > 9 || (i < record_text.size() && record_text[i] != ',')) return false;
    *number = std::strtol(record_text.substr(0, i).c_str(), nullptr, 10);
    *values = i < record_text.size() ? record_text.substr(i + 1) : std::string();
    return true;
}

std::string message_format(const std::string& text, const std::string& values) {
    std::string rest = values;
    std::size_t left = count_placeholders(text);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The message file holds a backslash and an 'n' as two characters, not a line break.
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += ' ';
            ++i;
            continue;
        }
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        const placeholder p = placeholder_at(text, i);
        if (p.length == 0) {
            out += c;
            continue;
        }
        --left;
        // With "Tool %d of %s" and "3,a,b", left is 1 at the first placeholder, which takes "3",
        // and 0 at the second, which takes "a,b".
        out += format_value(p, take_value(rest, left == 0));
        i += p.length - 1;
    }
    out = trim_right(out);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    // The last placeholder empties the list, so values remain only for a text without
    // placeholders: "Done" with "7,0" gives "Done (7,0)".
    if (!only_zeros(rest)) out += " (" + rest + ")";
    return out;
}

// Both separators are accepted whatever the host platform. A name that ends in one gives an empty
// string.
std::string message_file_base(const std::string& name) {
    const std::size_t cut = name.find_last_of("/\\");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

}  // namespace host
