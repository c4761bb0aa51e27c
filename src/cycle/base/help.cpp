// The help-file reader: a table of six state functions over one shared reader state. The find
// run (from state 1) reads keyword lines until the start line of the chosen section; the line
// run (from state 5) delivers the next content line or ends at the section's end line. Words
// and lines are copied into fixed buffers with bounds; a word longer than its buffer never
// matches a language or keyword.
#include "cycle/base/help.h"

#include <array>
#include <cstring>

#include "cycle/base/cycle_state.h"
#include "cycle/base/fileutil.h"

namespace tarnwick {
namespace {

// Ends the text just as EOF does, so whatever follows this character in a file is not read.
constexpr int ctrl_z = 26;

// Set by the state that recognised the keyword, and read by state_argument to decide what the word
// after it means.
enum keyword_kind : int { kw_none = 0, kw_default = 1, kw_language = 2, kw_start = 3, kw_end = 4 };

bool is_blank(int c) { return c == ' ' || c == '\t'; }
bool is_line_end(int c) { return c == '\r' || c == '\n'; }
bool is_end(int c) { return c == EOF || c == ctrl_z; }
int next_char() { return std::getc(g_cycle_state.help.file); }

// A word of bounded length; `overflow` once more characters came than it holds.
template <std::size_t N>
struct bounded_word {
    std::array<char, N + 1> text{};
    std::size_t length = 0;
    bool overflow = false;
    // Once N characters are held, further ones only set overflow. The text stays terminated
    // throughout, because the array starts zeroed and has one place more than N.
    void add(int c) {
        if (length < N) {
            text[length++] = static_cast<char>(c);
            text[length] = '\0';
        } else {
            overflow = true;
        }
    }
    [[nodiscard]] bool empty() const { return length == 0 && !overflow; }
    [[nodiscard]] bool equals(const char* s) const {
        // The overflow test comes first because the kept text is then only a prefix and could
        // compare equal to a shorter word.
        return !overflow && s != nullptr && std::strcmp(text.data(), s) == 0;
    }
};

void forget_saved() {
    g_cycle_state.help.has_saved = false;
    g_cycle_state.help.saved[0] = '\0';
}

// State 0. A state that returns 0 gets here, and the negative result ends the loop in run_states.
int state_stop() { return help_state_stop; }

bool in_letters(int c, const char* letters) {
    // strchr also finds the terminator of the string, so character 0 has to be excluded by hand.
    return c != 0 && std::strchr(letters, c) != nullptr;
}

// State 1, the start of a line in the find run. It gathers a word and accepts it as a keyword only
// when a blank follows, then hands over to state 2 for the argument.
int state_keyword() {
    bounded_word<help_keyword_max> word;
    for (;;) {
        const int c = next_char();
        if (is_end(c)) {
            g_cycle_state.help.status = 1;
            return 0;
        }
        // These are exactly the letters that occur in default, language, start and end. Any other
        // visible character, such as a colon or a capital letter, sends the line to state_skip.
        if (in_letters(c, "adefglnrstu")) {
            word.add(c);
            continue;
        }
        if (is_blank(c)) {
            if (word.empty()) continue;
            if (word.equals("default")) {
                g_cycle_state.help.kind = kw_default;
            } else if (word.equals("language")) {
                g_cycle_state.help.kind = kw_language;
            } else if (word.equals("start")) {
                g_cycle_state.help.kind = kw_start;
            } else if (word.equals("end")) {
                g_cycle_state.help.kind = kw_end;
                g_cycle_state.help.skip_resume = 1;
            } else {
                // A word made of these letters that is no keyword stops the whole run, whereas a
                // line with a foreign character is merely skipped.
                g_cycle_state.help.status = 2;
                return 0;
            }
            return 2;
        }
        if (is_line_end(c)) {
            // A word that reaches the line end without a blank after it is dropped, so a keyword
            // without an argument has no effect.
            word = {};
            continue;
        }
        g_cycle_state.help.skip_resume = 1;
        return 4;
    }
}

// State 2, shared by both runs: it reads the word after a keyword and acts on the kind set before.
// The field resume leads back to state 1 in the find run and to state 5 in the line run.
int state_argument() {
    bounded_word<help_argument_max> word;
    int c = next_char();
    while (is_blank(c)) c = next_char();
    if (is_end(c)) {
        g_cycle_state.help.status = 1;
        return 0;
    }
    if (is_line_end(c)) return g_cycle_state.help.resume;
    // A semicolon starts a comment up to the line end; state_skip then continues where this state
    // would have returned.
    if (c == ';') {
        g_cycle_state.help.skip_resume = g_cycle_state.help.resume;
        return 4;
    }
    while (!is_end(c) && !is_blank(c) && !is_line_end(c) && c != ';') {
        word.add(c);
        c = next_char();
    }
    switch (g_cycle_state.help.kind) {
        case kw_default:
            // The first default word is only a fallback: it is kept when nothing is saved yet, and
            // a matching language line replaces it. With "fr" requested, "default en" and
            // "language de" leave "en" saved, and "start en" is the section found.
            if (!g_cycle_state.help.has_saved && !word.overflow) {
                std::memcpy(g_cycle_state.help.saved.data(), word.text.data(), word.length + 1);
                g_cycle_state.help.has_saved = true;
            }
            break;
        case kw_language:
            if (word.equals(g_cycle_state.help.requested)) {
                std::memcpy(g_cycle_state.help.saved.data(), word.text.data(), word.length + 1);
                g_cycle_state.help.has_saved = true;
            }
            break;
        case kw_start:
            // A null out marks the find run. If no word has been saved by now, the first start
            // line with an argument is accepted, so default and language lines count only when
            // they come before the start lines.
            if (g_cycle_state.help.out == nullptr &&
                (!g_cycle_state.help.has_saved || word.equals(g_cycle_state.help.saved.data()))) {
                return help_state_found;
            }
            break;
        case kw_end:
            // In the find run an end line is passed over, as it closes a section that was not
            // chosen.
            if (g_cycle_state.help.out != nullptr) return help_state_section_end;
            break;
        default: break;
    }
    // Tested after the switch, so a start or end word that runs right up to the end of the file is
    // still acted on.
    if (is_end(c)) {
        g_cycle_state.help.status = 1;
        return 0;
    }
    if (c == ';') {
        g_cycle_state.help.skip_resume = g_cycle_state.help.resume;
        return 4;
    }
    return g_cycle_state.help.resume;
}

// State 3, entered just behind the colon of a content line; it copies the rest of that line into
// the caller's buffer.
int state_copy() {
    std::size_t n = 0;
    for (;;) {
        const int c = next_char();
        if (is_end(c)) {
            if (g_cycle_state.help.out != nullptr) g_cycle_state.help.out[n] = '\0';
            g_cycle_state.help.status = 1;
            return 0;
        }
        // With "\r\n" the line ends at '\r'; the '\n' left in the stream is passed over by
        // state_line as an empty line.
        if (is_line_end(c)) break;
        // Keeps one place for the terminator, so a size of 260 holds 259 characters. The rest of a
        // longer line is still read, so that the next call begins on a new line.
        if (g_cycle_state.help.out != nullptr && n + 1 < g_cycle_state.help.out_size)
            g_cycle_state.help.out[n++] = static_cast<char>(c);
    }
    if (g_cycle_state.help.out != nullptr) g_cycle_state.help.out[n] = '\0';
    return help_state_line;
}

// State 4. Whoever returns 4 must have set skip_resume to the state that reads the next line.
int state_skip() {
    for (;;) {
        const int c = next_char();
        if (is_end(c)) {
            g_cycle_state.help.status = 1;
            return 0;
        }
        if (is_line_end(c)) return g_cycle_state.help.skip_resume;
    }
}

// State 5, the start of a line inside a section. A colon leads to state_copy, the word end
// followed by a blank leads to state_argument, and other lines are skipped.
int state_line() {
    bounded_word<help_keyword_max> word;
    for (;;) {
        const int c = next_char();
        if (is_end(c)) return help_state_section_end;
        if (word.empty() && (is_blank(c) || is_line_end(c))) continue;  // blanks and empty lines
        if (word.empty() && c == ':') return 3;
        // These are the letters of "end", the one keyword that matters inside a section.
        if (in_letters(c, "den")) {
            word.add(c);
            continue;
        }
        if (is_blank(c)) {
            if (word.equals("end")) {
                g_cycle_state.help.kind = kw_end;
                return 2;
            }
            g_cycle_state.help.skip_resume = 5;
            return 4;
        }
        if (is_line_end(c)) {
            word = {};
            continue;
        }
        g_cycle_state.help.skip_resume = 5;
        return 4;
    }
}

using state_fn = int (*)();
// The position in the table is the state number that the functions return, so the order must not
// change without changing those numbers.
constexpr std::array<state_fn, 6> help_file_states = {state_stop,  state_keyword, state_argument,
                                                      state_copy,  state_skip,    state_line};

// A state of 0 or more is the index of the next function; a negative one is the result of the run.
int run_states(int state) {
    while (state >= 0) state = help_file_states[static_cast<std::size_t>(state)]();
    return state;
}

bool valid_handle(int handle) {
    return handle >= help_file_first_handle && handle < help_file_first_handle + help_file_slots;
}

}  // namespace

int help_file_find_section(const char* language) {
    if (g_cycle_state.help.file == nullptr) return 0;
    forget_saved();
    g_cycle_state.help.requested = language;
    // Tells state_argument that this is the find run, in which start lines count and end lines do
    // not.
    g_cycle_state.help.out = nullptr;
    g_cycle_state.help.out_size = 0;
    g_cycle_state.help.resume = 1;
    g_cycle_state.help.skip_resume = 1;
    g_cycle_state.help.status = 0;
    const int result = run_states(1);
    forget_saved();
    // The language pointer belongs to the caller and is held only while the states run.
    g_cycle_state.help.requested = nullptr;
    return result == help_state_found ? 1 : 0;
}

int help_file_read_line(char* line, std::size_t size, std::FILE* file) {
    if (line == nullptr || size == 0 || file == nullptr) return 0;
    line[0] = '\0';
    g_cycle_state.help.file = file;
    g_cycle_state.help.out = line;
    g_cycle_state.help.out_size = size;
    g_cycle_state.help.resume = 5;
    g_cycle_state.help.skip_resume = 5;
    g_cycle_state.help.status = 0;
    const int result = run_states(5);
    g_cycle_state.help.out = nullptr;
    g_cycle_state.help.out_size = 0;
    if (result != help_state_line) line[0] = '\0';  // a line cut off by the end of file is none
    return result == help_state_line ? 1 : 0;
}

int help_file_open(const char* path, const char* language) {
    // With nothing open the slot table starts afresh.
    if (g_cycle_state.help.open_count == 0) g_cycle_state.help.slots = {};
    if (g_cycle_state.help.open_count >= help_file_slots) return help_file_too_many;
    std::size_t free_slot = 0;
    while (free_slot < g_cycle_state.help.slots.size() &&
           g_cycle_state.help.slots[free_slot].file != nullptr)
        ++free_slot;
    if (free_slot == g_cycle_state.help.slots.size()) return help_file_too_many;
    std::FILE* f = file_open_read(path);
    if (f == nullptr) return help_file_unreadable;
    g_cycle_state.help.file = f;
    // The find run reads the shared file pointer, so that must be set before this call. A file
    // without a matching section still gets a handle; its state is 0 and help_file_next_line
    // delivers nothing.
    g_cycle_state.help.slots[free_slot] = help_slot{f, help_file_find_section(language)};
    ++g_cycle_state.help.open_count;
    // Slot 0 gives handle 123 and slot 3 gives 126.
    return help_file_first_handle + static_cast<int>(free_slot);
}

int help_file_next_line(int handle, char* line, std::size_t size) {
    if (line != nullptr && size > 0) line[0] = '\0';
    if (!valid_handle(handle)) return 0;
    help_slot& slot =
        g_cycle_state.help.slots[static_cast<std::size_t>(handle - help_file_first_handle)];
    if (slot.state != 1 || slot.file == nullptr) return 0;
    // The result becomes the slot's state, so after the first 0 later calls return at once without
    // touching the stream, which may already stand in the next section.
    slot.state = help_file_read_line(line, size, slot.file);
    return slot.state;
}

void help_file_close(int handle) {
    if (!valid_handle(handle)) return;
    help_slot& slot =
        g_cycle_state.help.slots[static_cast<std::size_t>(handle - help_file_first_handle)];
    if (slot.file == nullptr) return;
    // The shared pointer is dropped before the stream is closed, so that a later find run does not
    // read from a closed file.
    if (g_cycle_state.help.file == slot.file) g_cycle_state.help.file = nullptr;
    file_close_read(slot.file);
    // Emptying the slot makes it free for the next open and turns a second close of the same
    // handle into a no-op.
    slot = help_slot{};
    --g_cycle_state.help.open_count;
}

// The lines go into a local buffer and are counted; the caller learns only whether there was at
// least one. The handle must be closed on the way out, because the slots are few.
int help_file_print(const char* file_name, const char* language) {
    const int handle = help_file_open(file_name, language);
    if (handle < 0) return 0;
    char line[help_line_size];
    int lines = 0;
    while (help_file_next_line(handle, line, sizeof line) == 1) ++lines;
    help_file_close(handle);
    return lines > 0 ? 1 : 0;
}

}  // namespace tarnwick
