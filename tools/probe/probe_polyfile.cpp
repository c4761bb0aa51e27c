// The polygon text files of the probe: reading with line-numbered messages for bad input, and
// writing rings back in the same format.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string_view>

#include "probe.h"

namespace tarnwick::probe {
namespace {

// The carriage return counts as blank because getline leaves it on lines that end in CR LF; such
// an empty line would otherwise be taken for a bad point.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Returns a narrower view of the same characters and copies nothing, so the result is usable only
// as long as the text behind it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// One finite number at the front of s, removed from s; false when there is none.
bool take_number(std::string_view* s, double* value) {
    *s = trim(*s);
    if (s->empty()) return false;
    const char* first = s->data();
    const char* last = first + s->size();
    if (*first == '+') ++first;  // from_chars takes no plus sign
    const auto [end, ec] = std::from_chars(first, last, *value, std::chars_format::general);
    // from_chars also reads "inf" and "nan", hence the isfinite test.
    if (ec != std::errc() || end == first || !std::isfinite(*value)) return false;
    // The length is measured from s->data() and not from first, so a skipped plus sign is removed
    // too: "+1.5 2" loses four characters and leaves " 2".
    s->remove_prefix(static_cast<std::size_t>(end - s->data()));
    // A number must end at a blank or at the end of the text, so "1,2" fails at the comma and is
    // not read as 1 with a rest.
    return s->empty() || is_blank(s->front());
}

bool finish_ring(ring* current, std::vector<ring>* rings, const char* path, int line,
                 std::string* message) {
    // An empty ring is no error, which allows several blank lines in a row and blank lines at
    // either end of the file.
    if (current->empty()) return true;
    // The comparison is exact. The points (0,0), (1,0), (1,1), (0,0) become a ring of three, while
    // (0,0), (1,0), (0,0) shrinks to two and is refused below.
    if (current->size() > 1 && current->front().x == current->back().x &&
        current->front().y == current->back().y)
        current->pop_back();  // an explicit closing point
    if (current->size() < 3) {
        *message = std::string(path) + ":" + std::to_string(line) +
                   ": a ring needs at least 3 distinct points";
        return false;
    }
    rings->push_back(std::move(*current));
    // A vector that has been moved from has no guaranteed content, so it is cleared before the
    // next ring is collected in it.
    current->clear();
    return true;
}

}  // namespace

bool read_polygon_file(const char* path, std::vector<ring>* rings, std::string* message) {
    std::ifstream in(path);
    if (!in) {
        *message = std::string(path) + ": cannot open: " + std::strerror(errno);
        return false;
    }
    // Comes after the open check, so a file that cannot be opened leaves the caller's rings alone.
    // After a later error they hold the rings completed up to that point.
    rings->clear();
    ring current;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        std::string_view s = text;
        if (const std::size_t hash = s.find('#'); hash != std::string_view::npos) {
            s = s.substr(0, hash);
            if (trim(s).empty()) continue;  // a comment line does not end a ring
        }
        s = trim(s);
        if (s.empty()) {
            if (!finish_ring(&current, rings, path, line, message)) return false;
            continue;
        }
        pt2 p{};
        // Both numbers are taken off the front of s in turn, and only blanks may remain: a line "1
        // 2 3" is refused because of the 3.
        if (!take_number(&s, &p.x) || !take_number(&s, &p.y) || !trim(s).empty()) {
            *message = std::string(path) + ":" + std::to_string(line) +
                       ": expected two finite numbers \"x y\", got \"" + text + "\"";
            return false;
        }
        current.push_back(p);
    }
    // The loop ends in the same way at the end of the file and on a read error; without this test
    // a partly read file would pass as complete.
    if (in.bad()) {
        *message = std::string(path) + ": read error";
        return false;
    }
    // The last ring needs no blank line after it, so it is finished here and goes through the same
    // checks as the others.
    return finish_ring(&current, rings, path, line, message);
}

// Writes neither a closing point nor a blank line, so a caller that prints several rings has to
// separate them itself.
void write_ring(std::FILE* out, const ring& points) {
    for (const pt2& p : points) std::fprintf(out, "%.9g %.9g\n", p.x, p.y);
}

void print_polygon_format(std::FILE* out) {
    std::fputs(
        "polygon files: one point \"x y\" per line, rings separated by blank lines, '#' starts\n"
        "a comment (a line holding only a comment does not separate rings); a ring's last\n"
        "point may repeat its first. For the kont2d commands the rings of a file are nested\n"
        "by containment and oriented by the contour library (outer rings counter-clockwise,\n"
        "islands clockwise); the region commands take them in file order (see there).\n"
        "Results are written in the same format with \"%.9g\", followed by summary lines.\n",
        out);
}

}  // namespace tarnwick::probe
