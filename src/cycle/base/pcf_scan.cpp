// The parameter-file scanner. Each state handler looks at or reads characters and returns the
// next state; pcf_pair_scan runs them from state 0 until one stops. State numbers:
// 0 start, 1 name, 2 quoted name, 3 after name, 4 colon, 5 before value, 6 value, 7 quoted
// value, 8 after value, 9 comment, 10 continuation, 11 end of entry, 12 skip to line end.
#include "cycle/base/pcf_scan.h"

#include <cstring>

#include "cycle/base/cycle_state.h"
#include "cycle/base/mem.h"

namespace tarnwick {
namespace {

// The numbers are indexes into pcf_scan_states.states, so a new or moved state needs the same
// place in that table, and pcf_state_count has to grow with it.
enum : std::int16_t {
    st_start = 0,
    st_name = 1,
    st_quoted_name = 2,
    st_after_name = 3,
    st_colon = 4,
    st_before_value = 5,
    st_value = 6,
    st_quoted_value = 7,
    st_after_value = 8,
    st_comment = 9,
    st_continuation = 10,
    st_entry_end = 11,
    st_skip = 12,
};

bool is_blank(int c) { return c == ' ' || c == '\t'; }
bool is_line_end(int c) { return c == '\r' || c == '\n'; }
bool is_file_end(int c) { return c == EOF || c == pcf_ctrl_z; }

// The last character read stays in the shared state, and this is how one handler passes its
// lookahead to the next. A handler that returns on a character it has only tested leaves that
// character for its successor.
void read_char(std::FILE* file) { g_cycle_state.pcf_char = pcf_scan_states.read(file); }

void read_skipping_blanks(std::FILE* file) {
    do {
        read_char(file);
    } while (is_blank(g_cycle_state.pcf_char));
}

// Appends one character; the buffer grows by pcf_buffer_step zeroed bytes whenever at most
// one byte is free, so it stays terminated. Characters past pcf_text_max are dropped.
bool append(pcf_buffer& b, int c) {
    // Reporting success here lets the scan run on to the end of the entry, so an overlong text is
    // cut and not rejected.
    if (b.length >= pcf_text_max) return true;
    // An empty buffer has size 0, so the first character allocates 16 bytes. At length 15 one byte
    // is free and the size becomes 32 before the write, which leaves a zero behind the text.
    if (b.size - b.length <= 1) {
        const std::size_t grown = b.size + pcf_buffer_step;
        auto* data = static_cast<char*>(mem_realloc(b.data, grown));
        if (data == nullptr) {
            // The flag is needed beside pcf_stop because name and value may both hold characters
            // already; without it pcf_pair_scan would hand out a cut value.
            g_cycle_state.pcf_out_of_memory = true;
            return false;
        }
        std::memset(data + b.size, 0, pcf_buffer_step);
        b.data = data;
        b.size = grown;
    }
    b.data[b.length++] = static_cast<char>(c);
    return true;
}

// The block is kept for reuse. It has to be zeroed in full because append writes no terminator,
// and a shorter text would otherwise end in the remains of the longer one.
void buffer_clear(pcf_buffer& b) {
    if (b.data != nullptr) std::memset(b.data, 0, b.size);
    b.length = 0;
}

void buffer_release(pcf_buffer& b) {
    sys_free(b.data);
    b = pcf_buffer{};
}

std::int16_t after_line_end() {
    return g_cycle_state.pcf_continued ? st_continuation : st_entry_end;
}

std::int16_t state_start(std::FILE* file) {
    do {
        read_char(file);
    } while (is_blank(g_cycle_state.pcf_char) || is_line_end(g_cycle_state.pcf_char));
    // The skip state reads nothing when the current character already ends the file, so the scan
    // stops with an empty name and reports 0.
    if (is_file_end(g_cycle_state.pcf_char)) return st_skip;
    if (g_cycle_state.pcf_char == '"') return st_quoted_name;
    if (g_cycle_state.pcf_char == ';') return st_comment;
    // The first character of the name is already in pcf_char, which is why state_name tests and
    // appends before it reads.
    return st_name;
}

std::int16_t state_name(std::FILE* file) {
    for (;;) {
        if (is_blank(g_cycle_state.pcf_char)) return st_after_name;
        if (is_line_end(g_cycle_state.pcf_char) || is_file_end(g_cycle_state.pcf_char))
            return st_skip;
        if (g_cycle_state.pcf_char == ':') return st_colon;
        if (!append(g_cycle_state.pcf_name, g_cycle_state.pcf_char)) return pcf_stop;
        read_char(file);
    }
}

std::int16_t state_quoted_name(std::FILE* file) {
    for (;;) {
        read_char(file);
        if (is_line_end(g_cycle_state.pcf_char) || is_file_end(g_cycle_state.pcf_char))
            return st_skip;
        if (g_cycle_state.pcf_char == '"') return st_after_name;
        if (!append(g_cycle_state.pcf_name, g_cycle_state.pcf_char)) return pcf_stop;
    }
}

// Both ways in leave a character that is finished with, a blank or the closing quote, so reading
// on at once loses nothing. A second word, as in "a b := 1", is not a colon and sends the entry to
// the skip state.
std::int16_t state_after_name(std::FILE* file) {
    read_skipping_blanks(file);
    return g_cycle_state.pcf_char == ':' ? st_colon : st_skip;
}

std::int16_t state_colon(std::FILE* file) {
    // No blanks are passed over here: ":=" is accepted and ": =" is not.
    read_char(file);
    return g_cycle_state.pcf_char == '=' ? st_before_value : st_skip;
}

std::int16_t state_before_value(std::FILE* file) {
    read_skipping_blanks(file);
    if (is_line_end(g_cycle_state.pcf_char) || is_file_end(g_cycle_state.pcf_char)) return st_skip;
    if (g_cycle_state.pcf_char == '"') return st_quoted_value;
    return st_value;
}

std::int16_t state_value(std::FILE* file) {
    for (;;) {
        if (is_blank(g_cycle_state.pcf_char) || g_cycle_state.pcf_char == ';' ||
            g_cycle_state.pcf_char == '>') {
            return st_after_value;
        }
        if (is_line_end(g_cycle_state.pcf_char) || is_file_end(g_cycle_state.pcf_char))
            return st_entry_end;
        if (!append(g_cycle_state.pcf_value, g_cycle_state.pcf_char)) return pcf_stop;
        read_char(file);
    }
}

int escaped(int c) {
    switch (c) {
        case 'b': return 8;
        case 'n': return 10;
        case 'r': return 13;
        case 't': return 9;
        default: return c;
    }
}

std::int16_t state_quoted_value(std::FILE* file) {
    for (;;) {
        read_char(file);
        if (is_line_end(g_cycle_state.pcf_char) || is_file_end(g_cycle_state.pcf_char))
            return st_entry_end;
        // c keeps the quote or backslash while the next read replaces pcf_char. In a\"b the
        // backslash is held, the quote is read after it, and escaped returns that quote unchanged,
        // so the value gets a"b.
        int c = g_cycle_state.pcf_char;
        if (c == '"' || c == '\\') {
            // The character after the closing quote is consumed whatever it is.
            read_char(file);
            if (is_line_end(g_cycle_state.pcf_char) || is_file_end(g_cycle_state.pcf_char))
                return after_line_end();
            if (c == '"') return st_after_value;
            c = escaped(g_cycle_state.pcf_char);
        }
        if (!append(g_cycle_state.pcf_value, c)) return pcf_stop;
    }
}

std::int16_t state_after_value(std::FILE* file) {
    for (;;) {
        read_skipping_blanks(file);
        if (is_line_end(g_cycle_state.pcf_char)) return after_line_end();
        if (g_cycle_state.pcf_char == ';') return st_comment;
        // Other text after a value does not discard it: the skip state only runs to the line end,
        // and pcf_pair_scan still finds both texts filled.
        if (g_cycle_state.pcf_char != '>') return st_skip;
        g_cycle_state.pcf_continued = true;
    }
}

std::int16_t state_comment(std::FILE* file) {
    for (;;) {
        read_char(file);
        if (is_line_end(g_cycle_state.pcf_char)) return after_line_end();
        if (is_file_end(g_cycle_state.pcf_char)) return st_entry_end;
    }
}

// The next piece is appended straight to pcf_value, so "ab" > on one line and "cd" on the
// following one give abcd. The flag is cleared first, so a further line needs its own > mark.
std::int16_t state_continuation(std::FILE* file) {
    g_cycle_state.pcf_continued = false;
    do {
        read_char(file);
    } while (is_blank(g_cycle_state.pcf_char) || is_line_end(g_cycle_state.pcf_char));
    if (is_file_end(g_cycle_state.pcf_char)) return st_entry_end;
    if (g_cycle_state.pcf_char == '"') return st_quoted_value;
    return st_value;
}

std::int16_t state_entry_end(std::FILE*) {
    // Only a line end restarts the scan. At the end of the file an empty value stops it, since
    // nothing is left to read.
    if (is_line_end(g_cycle_state.pcf_char) && g_cycle_state.pcf_value.length == 0) {
        // A comment line, or an entry whose quoted value is empty: the scan starts over, and
        // the skipped entry's name must not run into the next one.
        buffer_clear(g_cycle_state.pcf_name);
        return st_start;
    }
    return pcf_stop;
}

std::int16_t state_skip(std::FILE* file) {
    // The current character is tested before a read, so a handler that stopped on a line end does
    // not cost the following line.
    while (!is_line_end(g_cycle_state.pcf_char) && !is_file_end(g_cycle_state.pcf_char))
        read_char(file);
    return pcf_stop;
}

int read_byte(std::FILE* file) { return std::fgetc(file); }

}  // namespace

constexpr pcf_scan_table pcf_scan_states{
    {state_start, state_name, state_quoted_name, state_after_name, state_colon,
     state_before_value, state_value, state_quoted_value, state_after_value, state_comment,
     state_continuation, state_entry_end, state_skip},
    read_byte};

int pcf_pair_scan(std::FILE* file, param_pair* pair) {
    if (file == nullptr || pair == nullptr) return 0;
    // Overwriting the buffers without freeing them loses nothing, because a finished scan has
    // either handed its blocks to the caller or released them.
    g_cycle_state.pcf_name = pcf_buffer{};
    g_cycle_state.pcf_value = pcf_buffer{};
    g_cycle_state.pcf_char = 0;
    g_cycle_state.pcf_continued = false;
    g_cycle_state.pcf_out_of_memory = false;
    std::int16_t state = st_start;
    // A negative number is the normal stop; the upper bound keeps a number without a handler from
    // indexing past the table.
    while (state >= 0 && static_cast<std::size_t>(state) < pcf_state_count) {
        state = pcf_scan_states.states[static_cast<std::size_t>(state)](file);
    }
    // Ctrl-Z ends the file: put it back so that the next scan stops at it as well.
    if (g_cycle_state.pcf_char == pcf_ctrl_z) (void)std::ungetc(pcf_ctrl_z, file);
    if (!g_cycle_state.pcf_out_of_memory && g_cycle_state.pcf_name.length > 0 &&
        g_cycle_state.pcf_value.length > 0) {
        pair->name = g_cycle_state.pcf_name.data;
        pair->value = g_cycle_state.pcf_value.data;
        // The blocks now belong to the caller, so the shared buffers must forget them. On a result
        // of 0 the pair is left as it was.
        g_cycle_state.pcf_name = pcf_buffer{};
        g_cycle_state.pcf_value = pcf_buffer{};
        return 1;
    }
    buffer_release(g_cycle_state.pcf_name);
    buffer_release(g_cycle_state.pcf_value);
    return 0;
}

}  // namespace tarnwick
