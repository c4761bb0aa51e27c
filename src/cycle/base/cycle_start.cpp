// Cycle start: class-chain initialisation, the module's version text, argument parsing and
// the input stage; and the release of what a start and a run allocated.
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cycle/base/cycle.h"
#include "cycle/base/cycle_state.h"
#include "cycle/base/emit.h"
#include "cycle/base/mem.h"
#include "cycle/base/param_list.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// Prepares a cycle class for a run and frees what the run held. cycle_start completes the class
// chain, resets the run state, parses the arguments and then lets the input stage read the
// parameter or keyword file. A result of 0 from the input stage releases the record at once; after
// success the caller must reach cycle_release, which cycle_run does at its end. The version text
// is shared by all classes through g_cycle_state and, once taken from the module's version block,
// is not replaced by later starts.
void version_text_from_class(const cycle_class* cycle) {
    // Minor, day and month are padded to two digits: version 2.5 of 7 March 2020 becomes
    // 2.05-07.03.2020.
    std::snprintf(g_cycle_state.version_text.data(), g_cycle_state.version_text.size(),
                  "%u.%02u-%02u.%02u.%u", unsigned{cycle->version_major},
                  unsigned{cycle->version_minor}, unsigned{cycle->version_day},
                  unsigned{cycle->version_month}, unsigned{cycle->version_year});
}

// Takes the version text from the module's version block: its FileVersion text without
// blanks, a '-' and the four fixed version numbers. Leaves the flag clear when the block
// cannot be read, so that the next start tries again.
void version_text_from_block() {
    const char* module_file = platform_module_file_name();
    if (module_file == nullptr) return;
    const std::size_t size = platform_version_block_size(module_file);
    if (size == 0) return;
    std::vector<unsigned char> block(size + 64);
    if (!platform_version_block_read(module_file, block.size(), block.data())) return;
    std::array<char, 9> key{};
    if (version_translation_find(key.data(), block.data(), block.size()) == 0) return;
    std::array<char, 64> query{};
    std::snprintf(query.data(), query.size(), "\\StringFileInfo\\%s\\FileVersion", key.data());
    std::size_t n = 0;
    if (const char* text = platform_version_query_text(block.data(), block.size(), query.data());
        text != nullptr && text[0] != '\0') {
        for (const char* p = text; *p != '\0' && n + 1 < g_cycle_state.version_text.size(); ++p) {
            if (*p != ' ') g_cycle_state.version_text[n++] = *p;
        }
    }
    g_cycle_state.version_text[n] = '\0';
    platform_fixed_version fixed{};
    if (platform_version_query_fixed(block.data(), block.size(), &fixed)) {
        std::snprintf(g_cycle_state.version_text.data() + n, g_cycle_state.version_text.size() - n,
                      "-%d.%d.%d.%d", int{fixed.major}, int{fixed.minor}, int{fixed.build},
                      int{fixed.revision});
    }
    g_cycle_state.version_from_block = true;
}

bool equal_nocase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    }
    // The loop stops at the end of the shorter text, so the texts are equal only if both ended
    // together: "CF" against "CFG" compares the terminator with 'G' and fails.
    return *a == *b;
}

// Decimal value of a text as a 16-bit number: an optional sign and digits; anything else
// ends the number.
std::uint16_t decimal_u16(const char* text) {
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    unsigned long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // The mask makes the value wrap at 32 bits whatever the width of unsigned long. The result
        // is then cut to 16 bits: 70000 gives 4464 and -1 gives 65535.
        value = (value * 10 + static_cast<unsigned long>(*text - '0')) & 0xFFFFFFFFul;
    }
    if (negative) value = (0u - value) & 0xFFFFFFFFul;
    return static_cast<std::uint16_t>(value & 0xFFFFu);
}

// Applies one argument; false when it is to be kept as a positional argument.
bool apply_argument(cycle_class* cycle, const char* arg) {
    if (arg[0] == '?') {
        // Assigns instead of adding, so a leading '?' discards the mode bits of earlier arguments,
        // mode_file_given included; later arguments can still add theirs.
        cycle->mode_bits = mode_usage;
        return true;
    }
    if (arg[0] != '-' && arg[0] != '/') return false;
    const char letter = arg[1];
    if (letter == '\0') return false;
    // Two-character switches are matched here without regard to case. Other letters, such as a
    // bare -S without a name, are kept as positional arguments.
    if (arg[2] == '\0') {
        switch (std::tolower(static_cast<unsigned char>(letter))) {
            case '?': cycle->mode_bits |= mode_usage; return true;
            case 'v': cycle->mode_bits |= mode_version; return true;
            case 'p': cycle->mode_bits |= mode_help_parameters; return true;
            case 'a': cycle->mode_bits |= mode_help_algorithm; return true;
            case 'y': cycle->mode_bits |= mode_help_layers; return true;
            case 'd': cycle->mode_bits |= mode_option_d; return true;
            default: return false;
        }
    }
    switch (letter) {
        case 'S':
        case 's':
            // The new name is copied before the old one is freed, so a failed copy keeps the
            // earlier name. With several -S arguments the last one copied wins.
            if (char* copy = str_dup(arg + 2)) {
                sys_free(cycle->parameter_file);
                cycle->parameter_file = copy;
            }
            // Besides recording the file, this bit keeps mode_bits from being 0, which would make
            // cycle_start fall back to version and usage.
            cycle->mode_bits |= mode_file_given;
            return true;
        case 'M':
        case 'm': cycle->m_number = decimal_u16(arg + 2); return true;
        // Only a capital P selects the output mode, though the letters after it may have either
        // case: -Pcf is accepted, while -pcf becomes a positional argument.
        case 'P':
            if (equal_nocase(arg + 2, "CF")) {
                cycle->output_mode = output_mode_pcf;
                return true;
            }
            if (equal_nocase(arg + 2, "OF")) {
                cycle->output_mode = output_mode_pof;
                return true;
            }
            return false;
        case 'I':
        case 'i':
            // Arguments that begin with -ipc are consumed without effect, whatever follows. The
            // test of arg[3] is reached only when arg[2] is 'p', so it does not read past the
            // terminator.
            return std::tolower(static_cast<unsigned char>(arg[2])) == 'p' &&
                   std::tolower(static_cast<unsigned char>(arg[3])) == 'c';
        default: return false;
    }
}

void parse_arguments(cycle_class* cycle, const char* const* argv, unsigned argc) {
    for (unsigned i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg == nullptr) continue;
        if (!apply_argument(cycle, arg)) cycle->positional.emplace_back(arg);
    }
    // The arguments stage and its two events occur only when something was left over; a command
    // line made up of recognised switches skips them.
    if (!cycle->positional.empty()) {
        cycle_fire(cycle, cycle_event::arguments_before);
        if (cycle_stage_fn fn = cycle->slot(cycle_slot::arguments)) {
            (void)fn(cycle);  // the arguments stage's result does not decide the start
        }
        cycle_fire(cycle, cycle_event::arguments_after);
    }
}

bool init_chain(cycle_class* cycle) {
    if (cycle->initialised != 0) return true;
    if (cycle->parent != nullptr) {
        // Only the low 16 bits of the interface versions must agree. On a mismatch the class stays
        // uninitialised, so the next start checks again.
        if ((cycle->interface_version & 0xFFFFu) !=
            (cycle->parent->interface_version & 0xFFFFu))
            return false;
        // The parent is completed first, through its own ancestors, so its slots already hold what
        // it inherits and one level of copying is enough here. Chain-only mode returns before the
        // parent's run state is touched.
        if (cycle_start(cycle->parent, nullptr, 0, cycle_start_chain_only) == 0) return false;
        for (int i = 0; i < cycle_slot_count; ++i) {
            auto& slot = cycle->slots[static_cast<std::size_t>(i)];
            if (slot == nullptr) slot = cycle->parent->slots[static_cast<std::size_t>(i)];
        }
        if (cycle->run_start == nullptr) cycle->run_start = cycle->parent->run_start;
    }
    cycle->initialised = 1;
    return true;
}

}  // namespace

void cycle_fire(cycle_class* cycle, int event) {
    if (cycle->event_fn != nullptr) cycle->event_fn(cycle, event, cycle->event_data);
}

const char* cycle_version_text() { return g_cycle_state.version_text.data(); }

int cycle_start(cycle_class* cycle, const char* const* argv, unsigned argc, int mode) {
    if (cycle == nullptr) return 0;
    if (!g_cycle_state.version_from_block) version_text_from_class(cycle);
    if (!init_chain(cycle)) return 0;
    if (mode == cycle_start_chain_only) return 1;
    // Refuse vectors whose count the argument bookkeeping cannot hold, before any change.
    if (argc > cycle_max_arguments) return 0;

    // A host runs job after job in one process: each run reads its input into the state that
    // a fresh process would have, whatever ran before it.
    if (cycle->run_start != nullptr) cycle->run_start(cycle);

    // parameter_file, params and cfg are not reset here; cycle_release frees them at the end of
    // the previous run.
    cycle->positional.clear();
    cycle->m_number = 0;
    cycle->mode_bits = 0;
    cycle->first_record_pending = 1;
    cycle->output_mode = output_mode_pof;
    // The keyword-output switch of a keyword-file run and the frames of the run before belong
    // to that run: the init stage sets the switch again in keyword mode, the input stage the
    // frames.
    cycle->keyword_output = 0;
    cycle->nc_frame = frame16_identity;
    cycle->tool_frame = frame16_identity;

    if (!g_cycle_state.version_from_block) version_text_from_block();

    if (argc != 0 && argv != nullptr) parse_arguments(cycle, argv, argc);
    // Without a parameter file or a mode switch the run shows version and usage. An argument such
    // as -M5 sets no mode bit, so on its own it ends here too.
    if (cycle->mode_bits == 0) cycle->mode_bits = mode_version | mode_usage;

    const int result = cycle_stage_input(cycle);

    // Must come after the input stage, which fills the parameters, and before the release below,
    // which frees them. The text returned belongs to this function and is freed in either output
    // mode, but the file it names is copied to stdout only in POF mode.
    if (char* bypass = param_get(cycle->params, "POFbypass")) {
        if (cycle->output_mode == output_mode_pof) text_file_to_stdout(bypass, 512);
        sys_free(bypass);
    }
    if (result == 0) cycle_release(cycle);
    return result;
}

int cycle_stage_input(cycle_class* cycle) {
    const char* name = cycle->parameter_file;
    const std::size_t len = name != nullptr ? std::strlen(name) : 0;
    // Five characters are the least that leave a name before the extension: "a.cfg" selects the
    // keyword reader, ".cfg" alone does not. The mode is set before the event fires, so a callback
    // already sees it.
    cycle->keyword_mode = (len >= 5 && equal_nocase(name + len - 4, ".CFG")) ? 1 : 0;
    cycle_fire(cycle, cycle_event::input_before);
    const cycle_stage_fn fn = cycle->slot(cycle->keyword_mode != 0
                                              ? cycle_slot::read_keyword_file
                                              : cycle_slot::read_parameter_file);
    // An empty reader slot counts as a failed input, upon which cycle_start releases the record
    // and returns 0.
    const int result = fn != nullptr ? fn(cycle) : 0;
    cycle_fire(cycle, cycle_event::input_after);
    return result;
}

// The first event fires while the run's data can still be read, the second when it is gone. The
// pointers are set to null after freeing, so a repeated release does not free the same memory
// twice.
void cycle_release(cycle_class* cycle) {
    cycle_fire(cycle, cycle_event::release_before);
    cycle->positional.clear();
    cycle->positional.shrink_to_fit();
    sys_free(cycle->parameter_file);
    cycle->parameter_file = nullptr;
    param_list_free(cycle->params);
    cycle->params = nullptr;
    param_list_free(cycle->cfg);
    cycle->cfg = nullptr;
    cycle_fire(cycle, cycle_event::release_after);
}

void cycle_report_config(cycle_class* cycle) {
    emit_text_pair(cycle, 0, 112, "cfgSource", cycle->parameter_file);
    std::array<char, 520> text{};
    // Entries without a name or value are skipped. A parameter depth with value 5 is reported as
    // "depth":="5", as "call" when its flag is param_from_call_file or higher and as "def" below
    // that. Text beyond 519 characters is cut off.
    for (const param_list* p = cycle->params; p != nullptr; p = p->next) {
        if (p->name == nullptr || p->value == nullptr) continue;
        std::snprintf(text.data(), text.size(), "\"%s\":=\"%s\"", p->name, p->value);
        if (p->flag < param_from_call_file) {
            emit_text_pair(cycle, 1, 202, "def", text.data());
        } else {
            emit_text_pair(cycle, 1, 201, "call", text.data());
        }
    }
    for (const param_list* p = cycle->cfg; p != nullptr; p = p->next) {
        if (p->name == nullptr || p->value == nullptr) continue;
        // A keyword with an empty value is reported as the bare name, without a trailing blank.
        if (p->value[0] != '\0') {
            std::snprintf(text.data(), text.size(), "%s %s", p->name, p->value);
        } else {
            std::snprintf(text.data(), text.size(), "%s", p->name);
        }
        emit_text_pair(cycle, 1, 204, "cfg", text.data());
    }
}

int version_translation_find(char* key, const unsigned char* block, std::size_t length) {
    static constexpr char name[] = "StringFileInfo";
    constexpr std::size_t name_len = sizeof(name) - 1;
    // The length test also protects the loop bound: length is unsigned, so length - 20 would wrap
    // to a huge number for a shorter block.
    if (key == nullptr || block == nullptr || length <= 20) return 0;
    for (std::size_t pos = 0; pos < length - 20; ++pos) {
        if (block[pos] != 'S') continue;
        // The byte after the 'S' tells the two layouts apart: non-zero means one byte per
        // character, zero means 16-bit characters.
        if (block[pos + 1] != 0) {
            if (pos + name_len <= length &&
                std::memcmp(block + pos, name, name_len) == 0 && pos + 20 + 8 <= length) {
                std::memcpy(key, block + pos + 20, 8);
                key[8] = '\0';
                return 1;
            }
        } else {
            bool match = pos + 2 * name_len <= length;
            for (std::size_t i = 0; match && i < name_len; ++i) {
                match = block[pos + 2 * i] == static_cast<unsigned char>(name[i]);
            }
            // In the wide layout the name takes 28 bytes and its terminator 2, then come 6 header
            // bytes of the string table, so the eight-character key starts at 36 and fills 16
            // bytes. The low byte of each character is kept. If the key would not fit in the
            // block, the search goes on.
            if (match && pos + 36 + 16 <= length) {
                for (std::size_t i = 0; i < 8; ++i) key[i] = static_cast<char>(block[pos + 36 + 2 * i]);
                key[8] = '\0';
                return 1;
            }
        }
    }
    return 0;
}

// A file that cannot be opened is skipped silently. Lines longer than line_length - 1 characters
// are read in pieces, and as no line break is added the output still matches the text: with 512, a
// line of 600 characters goes out as 511 and then the rest.
void text_file_to_stdout(const char* file_name, int line_length) {
    if (file_name == nullptr || line_length <= 0) return;
    std::FILE* f = std::fopen(file_name, "r");
    if (f == nullptr) return;
    std::vector<char> line(static_cast<std::size_t>(line_length) + 4);
    while (std::fgets(line.data(), line_length, f) != nullptr) std::fputs(line.data(), stdout);
    std::fclose(f);
}

}  // namespace tarnwick
