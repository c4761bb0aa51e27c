// The KVX reader. The header is read by four line states, the elements by a table of 21
// state functions that each read characters from the current source (a stream or text in
// memory) and return the next state; a value with the bit 0x8000 ends the read. The element
// under construction lives in a scanner local to one read, so a failure discards it whole
// and the caller's element never holds part of one.
#include "models/kvx_elem.h"

#include <array>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cycle/base/fileutil.h"
#include "cycle/base/mem.h"

namespace tarnwick {
namespace {

// Lies outside the range of character codes, so the character tests below all refuse it and a
// state may test them before it tests for the end.
constexpr int end_of_input = -1;
constexpr int ctrl_z = 26;
constexpr int state_stop = 0x8000;
constexpr int read_none = state_stop;      // no element (end of input or failure)
constexpr int read_done = state_stop | 1;  // element complete
constexpr std::size_t body_step = 256;
constexpr std::size_t body_long_after = 4096;

bool is_name_char(int c) {
    return c == '#' || c == '$' || c == '%' || c == '&' || c == '-' || (c >= '0' && c <= '9') ||
           c == '@' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z');
}
// Accepts parentheses and the backslash too; st_value_text must therefore deal with ')' and
// escapes before it asks this.
bool is_value_char(int c) {
    return (c >= '!' && c <= '~' && c != '[' && c != ']' && c != '`') || c == 21;
}
bool is_body_char(int c) {
    return c == '\t' || c == ' ' || (c >= '!' && c <= '~' && c != '(' && c != ')' && c != '`');
}
bool is_blank(int c) { return c == ' ' || c == '\t'; }
bool is_line_end(int c) { return c == '\r' || c == '\n'; }

// The character source of one read.
class char_source {
public:
    explicit char_source(std::FILE* f) : file_(f) {}
    explicit char_source(const char** text) : text_(text) {}

    // Nothing is ever pushed back, so a state that reads one character too many has to hand it on,
    // as st_arg_list does through pending.
    int get() {
        if (file_ != nullptr) {
            const int c = std::getc(file_);
            return (c == EOF || c == ctrl_z) ? end_of_input : c;
        }
        // Unsigned, so that bytes above 127 stay positive and cannot be mistaken for end_of_input.
        // The pointer does not move past the terminating zero, so further calls report the end
        // again.
        const auto c = static_cast<unsigned char>(**text_);
        if (c == 0) return end_of_input;
        ++*text_;
        return c == ctrl_z ? end_of_input : c;
    }
    [[nodiscard]] std::FILE* file() const { return file_; }
    [[nodiscard]] long tell() const { return file_ != nullptr ? std::ftell(file_) : -1; }

private:
    std::FILE* file_ = nullptr;
    const char** text_ = nullptr;
};

// The flags tell an absent text from an empty one: complete() leaves a null pointer where a flag
// is false.
struct scanned_arg {
    bool has_name = false;
    std::string name;
    bool has_value = false;
    std::string value;
};

struct elem_scan {
    explicit elem_scan(char_source s) : src(s) {}

    char_source src;
    std::uint16_t kind = 0;
    std::string name;
    bool has_index = false;
    std::string index;
    std::vector<scanned_arg> args;
    std::string text;   // text being collected
    int pending = 0;    // first character of an argument name
    int comment_return = 1;
    bool comment_from_start = false;
    std::string body;
    bool body_long = false;
    long body_start = -1;
    long body_end = -1;

    static void append(std::string& s, int c) { s.push_back(static_cast<char>(c)); }
};

using state_fn = int (*)(elem_scan&);

// Stores the state in which reading resumes after the comment's line. Going back to state 1 means
// that no element has begun, so the input may end inside such a comment without passing through
// the failure state.
int comment_to(elem_scan& s, int back) {
    s.comment_return = back;
    s.comment_from_start = (back == 1);
    return 2;
}

// State 0: the other states return 0 on a syntax error, and this turns it into the end of the
// read.
int st_fail(elem_scan&) { return read_none; }

// No separator is needed after the kind letter, because read_name skips blanks only if there are
// some. Braces have neither name nor arguments and go straight to completion.
int st_start(elem_scan& s) {
    for (;;) {
        const int c = s.src.get();
        if (c == end_of_input) return read_none;
        if (is_blank(c) || is_line_end(c)) continue;
        switch (c) {
            case ';': return comment_to(s, 1);
            case 'v': s.kind = 'v'; return 3;
            case 'o': s.kind = 'o'; return 6;
            case 'm': s.kind = 'm'; return 14;
            case '{': case '}': s.kind = static_cast<std::uint16_t>(c); return 20;
            default: return 0;
        }
    }
}

int st_comment(elem_scan& s) {
    for (;;) {
        const int c = s.src.get();
        if (c == end_of_input) return s.comment_from_start ? read_none : 0;
        if (is_line_end(c)) return s.comment_return;
    }
}

void trace_method(const std::string& name) {
    std::FILE* f = std::fopen(kvx_method_trace_file, "a");
    if (f == nullptr) return;
    std::fprintf(f, " methode = '%s'\n", name.c_str());
    std::fclose(f);
}

// Names of values (3), objects (6) and methods (14): after the name, a blank or line end
// goes to `after`, '(' to `open`, '[' to `bracket` (0: not allowed).
int read_name(elem_scan& s, int after, int open, int bracket) {
    for (;;) {
        const int c = s.src.get();
        if (is_name_char(c)) {
            s.append(s.name, c);
            continue;
        }
        // Until the first name character arrives, blanks and line ends are skipped; afterwards the
        // same characters end the name.
        if (s.name.empty()) {
            if (is_blank(c) || is_line_end(c)) continue;
            return 0;  // ';', '(', '[' or anything else before the name
        }
        // A comment directly behind the name ends it as a blank does: reading resumes in the
        // `after` state, not in the name.
        if (is_blank(c) || is_line_end(c) || c == ';') {
            // Names followed at once by '(' or '[' leave by the returns below and are not traced.
            if (s.kind == 'm') trace_method(s.name);
            return c == ';' ? comment_to(s, after) : after;
        }
        if (c == '(') return open;
        if (c == '[' && bracket != 0) return bracket;
        return 0;
    }
}

int st_value_name(elem_scan& s) { return read_name(s, 4, 5, 0); }

// States after a name or an index: blanks and line ends stay, ';' comments.
int read_gap(elem_scan& s, int self, int open, int bracket) {
    // Passing its own state to comment_to brings the reader back into the same gap, so several
    // comments may follow one another before the '('.
    for (;;) {
        const int c = s.src.get();
        if (is_blank(c) || is_line_end(c)) continue;
        if (c == ';') return comment_to(s, self);
        if (c == '(') return open;
        if (c == '[' && bracket != 0) return bracket;
        return 0;
    }
}

int st_after_value_name(elem_scan& s) { return read_gap(s, 4, 5, 0); }

void trim_end_blanks_tabs(std::string& t) {
    while (!t.empty() && is_blank(static_cast<unsigned char>(t.back()))) t.pop_back();
}

// Collects the text between the parentheses of a value. A line end or the end of the input closes
// it like ')', once a character has been taken.
int st_value_text(elem_scan& s) {
    std::string& t = s.text;
    bool begun = false;
    int c = s.src.get();
    for (;;) {
        if (c == end_of_input) {
            if (!begun) return 0;
            break;
        }
        if (!begun && (is_blank(c) || is_line_end(c) || c == ')')) {
            c = s.src.get();
            continue;
        }
        if (begun && (c == ')' || is_line_end(c))) break;
        // A backslash followed by one to three decimal digits gives a character code: "\65x"
        // yields 'A' and 'x'. Before anything else it makes the next character literal, so "\)"
        // puts a parenthesis into the text without ending it.
        if (c == '\\') {
            c = s.src.get();
            if (c >= '0' && c <= '9') {
                int code = 0;
                int digits = 0;
                while (c >= '0' && c <= '9' && digits < 3) {
                    code = code * 10 + (c - '0');
                    ++digits;
                    // No read after the third digit: c then still holds that digit, and the test
                    // behind the loop fetches the next character. "\0651" is therefore 'A'
                    // followed by '1'.
                    if (digits < 3) c = s.src.get();
                }
                // Codes above 255 wrap to the low byte: 300 becomes 44.
                s.append(t, code & 0xff);
                begun = true;
                // Three digits complete the escape; with fewer, c is the character behind
                // them and is read normally.
                if (digits == 3) c = s.src.get();
                continue;
            }
            if (c == end_of_input) {
                if (!begun) return 0;
                break;
            }
            s.append(t, c);
            begun = true;
            c = s.src.get();
            continue;
        }
        if (is_value_char(c) || (begun && is_blank(c))) {
            s.append(t, c);
            begun = true;
            c = s.src.get();
            continue;
        }
        return 0;
    }
    // Unescaped leading blanks were skipped above, so blanks found here came from escapes such as
    // "\032"; they are cut as well.
    std::size_t first = 0;
    while (first < t.size() && t[first] == ' ') ++first;
    t.erase(0, first);
    trim_end_blanks_tabs(t);
    // A value element has no arguments; its text travels in the index field, where default_value
    // of the parser picks it up.
    s.index = t;
    s.has_index = true;
    return 20;
}

int st_object_name(elem_scan& s) { return read_name(s, 7, 10, 8); }
int st_after_object_name(elem_scan& s) { return read_gap(s, 7, 10, 8); }

// Blanks are dropped even inside the index, so "[a b]" gives "ab". A line end closes it like ']'.
// With nothing collected has_index stays false and the element's index ends up null.
int read_index(elem_scan& s, int next) {
    std::string idx;
    for (;;) {
        const int c = s.src.get();
        if (is_blank(c)) continue;
        if (is_name_char(c)) {
            s.append(idx, c);
            continue;
        }
        if (c == ']' || is_line_end(c)) {
            if (!idx.empty()) {
                s.index = idx;
                s.has_index = true;
            }
            return next;
        }
        return 0;
    }
}

int st_object_index(elem_scan& s) { return read_index(s, 9); }
int st_after_object_index(elem_scan& s) { return read_gap(s, 9, 10, 0); }

int st_arg_list(elem_scan& s) {
    for (;;) {
        const int c = s.src.get();
        if (is_blank(c) || is_line_end(c)) continue;
        if (c == ')') return 20;
        if (c == ';') return comment_to(s, 10);
        if (c == '(' || c == '[' || c == ']' || c == end_of_input) return 0;
        // The character already belongs to the argument's name, so it is handed to st_arg_name,
        // which checks it before reading on.
        s.pending = c;
        return 11;
    }
}

int st_arg_name(elem_scan& s) {
    scanned_arg arg;
    arg.has_name = true;
    int c = s.pending;
    if (!is_name_char(c)) return 0;
    for (;;) {
        if (is_name_char(c)) {
            s.append(arg.name, c);
            c = s.src.get();
            continue;
        }
        if (is_blank(c) || is_line_end(c) || c == '[') {
            // The argument joins the list before its value is known; st_arg_value fills in the
            // last entry, so no other argument may be pushed in between.
            s.args.push_back(std::move(arg));
            // Both ways lead to a '[': state 12 accepts blanks, line ends and comments before it,
            // but nothing else, so an argument without brackets is an error.
            return c == '[' ? 13 : 12;
        }
        return 0;
    }
}

int st_after_arg_name(elem_scan& s) {
    for (;;) {
        const int c = s.src.get();
        if (is_blank(c) || is_line_end(c)) continue;
        if (c == '[') return 13;
        if (c == ';') return comment_to(s, 12);
        return 0;
    }
}

int st_arg_value(elem_scan& s) {
    scanned_arg& arg = s.args.back();
    // The argument named "t" keeps its outer blanks: "t[ a ]" gives " a ", whereas "x[ a ]" gives
    // "a".
    const bool keep_blanks = arg.name == "t";
    std::string v;
    bool begun = false;
    for (;;) {
        const int c = s.src.get();
        if (c == ']') break;
        // A line end closes a value that has begun, and for "t" even an empty one. The argument
        // list then continues, and a ']' on the next line would be an error there.
        if (is_line_end(c)) {
            if (keep_blanks || begun) break;
            continue;
        }
        if (c == end_of_input) return 0;
        if (is_blank(c)) {
            if (keep_blanks || begun) s.append(v, c);
            continue;
        }
        if (!is_value_char(c)) return 0;
        s.append(v, c);
        begun = true;
    }
    if (!keep_blanks) trim_end_blanks_tabs(v);
    // An empty value keeps has_value false, which becomes a null pointer rather than an empty
    // text.
    if (!v.empty()) {
        arg.value = std::move(v);
        arg.has_value = true;
    }
    return 10;
}

int st_method_name(elem_scan& s) { return read_name(s, 15, 18, 16); }
int st_after_method_name(elem_scan& s) { return read_gap(s, 15, 18, 16); }
int st_method_index(elem_scan& s) { return read_index(s, 17); }
int st_after_method_index(elem_scan& s) { return read_gap(s, 17, 18, 0); }

int st_method_body(elem_scan& s) {
    // Must be taken before the first read: this is the position just behind '(' to which the
    // parser's dispatch seeks for a long body. It is -1 for text in memory.
    const long start = s.src.tell();
    std::string& b = s.body;
    // The body buffer grows by body_step characters (one kept for the terminator); once it
    // is full beyond body_long_after, the body is long.
    std::size_t capacity = body_step;
    for (;;) {
        const int c = s.src.get();
        // Dropped so that bodies with CR LF line ends are kept with LF alone; it does not count
        // towards the length either.
        if (c == '\r') continue;
        if (c == ')') {
            if (b.empty()) continue;
            break;
        }
        if (c == end_of_input) {
            if (b.empty()) return 0;
            break;
        }
        if (c != '\n' && !is_body_char(c)) return 0;
        // Capacity grows 256, 512, ... 4096, 4352. At 4096 the test below still allows one more
        // step; with 4351 characters held, the next one finds 4352 > 4096 and makes the body long.
        if (b.size() + 1 >= capacity) {
            if (capacity > body_long_after) {
                // A long body stays in the file; text in memory cannot hold one.
                if (s.src.file() == nullptr || start < 0 || start > INT32_MAX) return 0;
                // The collected start is thrown away, so a long body leaves the argument list
                // empty. The parser's has_long_body relies on that to tell it from a kept one.
                b.clear();
                s.body_long = true;
                s.body_start = start;
                return 19;
            }
            capacity += body_step;
        }
        b.push_back(static_cast<char>(c));
    }
    // A kept body becomes a single argument without a name.
    scanned_arg arg;
    arg.has_value = true;
    arg.value = b;
    s.args.push_back(std::move(arg));
    return 20;
}

int st_long_body(elem_scan& s) {
    for (;;) {
        const int c = s.src.get();
        if (c == ')' || c == end_of_input) {
            // Just behind the ')', where the parser's dispatch puts the stream again after the
            // handler has run.
            s.body_end = s.src.tell();
            // The element stores positions in 32 bits, so a body ending beyond that range fails
            // instead of being cut.
            if (s.body_end < 0 || s.body_end > INT32_MAX) return 0;
            return 20;
        }
        if (is_blank(c) || is_line_end(c) || is_body_char(c)) continue;
        return 0;
    }
}

char* dup_text(const std::string& t) {
    // Only the characters are copied below; the terminator is the extra zeroed byte.
    auto* p = static_cast<char*>(mem_alloc_zero(t.size() + 1));
    if (p != nullptr) std::memcpy(p, t.data(), t.size());
    return p;
}

void free_args(kvx_arg* a) {
    while (a != nullptr) {
        kvx_arg* next = a->next;
        sys_free(a->name);
        sys_free(a->value);
        sys_free(a);
        a = next;
    }
}

// Moves the scanned element into the caller's record; false when memory runs out (the
// record is then left cleared).
bool complete(elem_scan& s, kvx_elem* elem) {
    // Everything is built in a local record and copied to the caller in one step at the end, so a
    // failed allocation leaves the caller's element in its cleared state.
    kvx_elem out{};
    out.kind = s.kind;
    out.body_start = -1;
    out.body_end = -1;
    bool ok = true;
    if (s.kind != '{' && s.kind != '}') {
        out.name = dup_text(s.name);
        ok = out.name != nullptr;
    }
    if (ok && s.has_index) {
        out.index = dup_text(s.index);
        ok = out.index != nullptr;
    }
    kvx_arg** link = &out.args;
    for (std::size_t i = 0; ok && i < s.args.size(); ++i) {
        const scanned_arg& a = s.args[i];
        auto* node = static_cast<kvx_arg*>(mem_alloc_zero(sizeof(kvx_arg)));
        if (node == nullptr) {
            ok = false;
            break;
        }
        *link = node;
        // The node is linked before its texts are allocated, so that kvx_elem_clear reaches it
        // when one of them fails.
        link = &node->next;
        if (a.has_name && (node->name = dup_text(a.name)) == nullptr) ok = false;
        if (ok && a.has_value && (node->value = dup_text(a.value)) == nullptr) ok = false;
    }
    if (ok && s.body_long) {
        // The stream is only borrowed: it must stay open while the element's body is in use, and
        // kvx_elem_clear forgets it without closing it.
        out.stream = s.src.file();
        out.body_start = static_cast<std::int32_t>(s.body_start);
        out.body_end = static_cast<std::int32_t>(s.body_end);
    }
    if (!ok) {
        kvx_elem_clear(&out);
        return false;
    }
    *elem = out;
    return true;
}

// The position in the table is the state number that the functions return, so the order must not
// change. "o box (t[ab])" runs through 1, 6, 7, 10, 11, 13, 10 and then 20.
constexpr std::array<state_fn, 20> elem_states = {
    st_fail,           st_start,           st_comment,        st_value_name,
    st_after_value_name, st_value_text,    st_object_name,    st_after_object_name,
    st_object_index,   st_after_object_index, st_arg_list,    st_arg_name,
    st_after_arg_name, st_arg_value,       st_method_name,    st_after_method_name,
    st_method_index,   st_after_method_index, st_method_body, st_long_body,
};
// One past the last table entry; scan handles it itself, and it must not be used as an index.
constexpr int state_complete = 20;

int scan(elem_scan& s, kvx_elem* elem) {
    try {
        int state = 1;
        while ((state & state_stop) == 0) {
            if (state == state_complete) {
                state = complete(s, elem) ? read_done : read_none;
                break;
            }
            state = elem_states[static_cast<std::size_t>(state)](s);
        }
        return state == read_done ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// One header line: leading line ends, blanks and tabs skipped; -1 at the end of the input
// before any character, else 1 with the line in out (trailing blanks and tabs cut when asked).
int header_line(std::FILE* f, std::string& out, bool cut_end) {
    out.clear();
    int c = std::getc(f);
    while (c != EOF && c != ctrl_z && (is_blank(c) || is_line_end(c))) c = std::getc(f);
    if (c == EOF || c == ctrl_z) return -1;
    while (c != EOF && c != ctrl_z && !is_line_end(c)) {
        out.push_back(static_cast<char>(c));
        c = std::getc(f);
    }
    if (cut_end) trim_end_blanks_tabs(out);
    return 1;
}

// Reads "%d.%d" as sscanf would, but holds the numbers inside the range instead of wrapping.
bool scan_version(const char* p, long* major, long* minor) {
    auto number = [&](long* v) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
        bool negative = false;
        if (*p == '+' || *p == '-') negative = (*p++ == '-');
        if (*p < '0' || *p > '9') return false;
        long value = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            // Further digits are read but ignored once the value reaches 100000, so it stays at or
            // below 999999; version_field later limits that to 65535.
            if (value < 100000) value = value * 10 + (*p - '0');
        }
        *v = negative ? -value : value;
        return true;
    };
    if (!number(major)) return false;
    if (*p != '.') return false;
    ++p;
    return number(minor);
}

std::uint16_t version_field(long v) {
    if (v < 0) return 0xffff;  // never an accepted version
    return static_cast<std::uint16_t>(v > 0xffff ? 0xffff : v);
}

// Fills the record as it goes, so a refused header may already own texts; the caller releases them
// with kvx_header_clear.
bool read_header(std::FILE* f, kvx_header* header) {
    std::string line;
    if (header_line(f, line, true) < 0 || line != kvx_maker_line) return false;
    if (header_line(f, line, false) < 0) return false;
    if (line.compare(0, std::strlen(kvx_version_prefix), kvx_version_prefix) != 0) return false;
    long major = 0;
    long minor = 0;
    // When no number can be read after the prefix, the version stays at the 0.0 set by
    // kvx_file_open, which the final test accepts.
    if (scan_version(line.c_str() + std::strlen(kvx_version_prefix), &major, &minor)) {
        if (major < 0) return false;
        header->version_major = version_field(major);
        header->version_minor = version_field(minor);
    }
    if (header_line(f, line, true) < 0) return false;
    header->content = dup_text(line);
    if (header->content == nullptr) return false;
    // The fourth line may be missing only if the input ends here; producer then stays null.
    if (header_line(f, line, true) >= 0) {
        header->producer = dup_text(line);
        if (header->producer == nullptr) return false;
    }
    // Accepts major 0 with any minor, and exactly 1.0; 1.1 and 2.0 are refused.
    const bool version_ok = header->version_major == 0 ||
                            (header->version_major == 1 && header->version_minor == 0);
    return version_ok;
}

}  // namespace

void str_trim_blanks(char* text) {
    if (text == nullptr) return;
    std::size_t first = 0;
    while (text[first] == ' ') ++first;
    std::size_t n = std::strlen(text + first);
    while (n > 0 && text[first + n - 1] == ' ') --n;
    // The ranges can overlap, hence memmove; the terminator is set afterwards. For "  ab " first
    // and n are both 2, and the result is "ab".
    std::memmove(text, text + first, n);
    text[n] = '\0';
}

void kvx_header_clear(kvx_header* header) {
    if (header == nullptr) return;
    sys_free(header->content);
    sys_free(header->producer);
    header->content = nullptr;
    header->producer = nullptr;
    header->version_major = 0;
    header->version_minor = 0;
}

std::FILE* kvx_file_open(const char* path, kvx_header* header) {
    if (header == nullptr) return nullptr;
    std::FILE* f = file_open_read(path);
    if (f == nullptr) return nullptr;
    // Frees what the record holds, so it must be zeroed before its first use. If the file cannot
    // be opened, the record is left untouched.
    kvx_header_clear(header);
    bool ok = false;
    try {
        ok = read_header(f, header);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        kvx_file_close(f);
        return nullptr;
    }
    return f;
}

void kvx_file_close(std::FILE* stream) { file_close_read(stream); }

// Resetting the pointers lets the element be cleared again or reused. A new element must be zeroed
// first, since its pointers are freed here.
void kvx_elem_clear(kvx_elem* elem) {
    if (elem == nullptr) return;
    sys_free(elem->name);
    sys_free(elem->index);
    free_args(elem->args);
    elem->name = nullptr;
    elem->index = nullptr;
    elem->args = nullptr;
    elem->kind = 0;
    elem->stream = nullptr;
    elem->body_start = -1;
    elem->body_end = -1;
}

int kvx_read_elem(std::FILE* stream, kvx_elem* elem) {
    if (stream == nullptr || elem == nullptr) return 0;
    // Releases the previous element's texts, so a caller looping with one record must copy what it
    // wants to keep.
    kvx_elem_clear(elem);
    // The scanner is new for each call; only the stream position carries over. An element ends
    // with its closing character consumed, so the next read starts right behind it.
    elem_scan s{char_source(stream)};
    return scan(s, elem);
}

int kvx_read_elem_str(const char** text, kvx_elem* elem) {
    if (text == nullptr || *text == nullptr || elem == nullptr) return 0;
    kvx_elem_clear(elem);
    // Works on the caller's own pointer, which therefore stays advanced after a failed read too.
    elem_scan s{char_source(text)};
    return scan(s, elem);
}

}  // namespace tarnwick
