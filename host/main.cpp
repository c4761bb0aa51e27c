// tarnwick: a small host for the calculation module. It loads libtarnwick.so, runs one cycle
// with the words of its command line as the cycle's argument vector and reports the records
// the module forwards. Standard output belongs to the module (the tool path text), so this
// program writes only to standard error. The module treats a parameter file it cannot open
// as empty and ends a job that lacks a required parameter without a failing signal-out
// word; this program says so in lines of its own ("tarnwick: ...") and in its exit status.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/kvcs.h"

namespace {

using get_cycle_fn = kvcs_cycle* (*)();
using exec_cycle_fn = int (*)(kvcs_cycle*, int, char**, host_record*);
using set_signal_fn = int (*)(kvcs_cycle*, int);
using get_signal_fn = int (*)(kvcs_cycle*);

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_not_run = 2;
constexpr int exit_cancelled = 3;

// What the module's argument stage takes: kvCSexecCycle refuses longer vectors and returns 0.
constexpr int module_argument_max = 16383;
// Longest path the module's parameter-file opener builds from "~" and HOME.
constexpr std::size_t module_home_path_max = 511;
// The record that reports a missing required parameter ("1,(name)"), on channel 0.
constexpr int record_missing_parameter = 102;
// Messages about the run's output files: the tool path's file could not be opened (the module
// wrote the tool path to standard output instead), or an output or work file could not be
// written completely (the run fails); the value is the file.
constexpr std::string_view message_output_unopened = "1120,";
constexpr std::string_view message_output_unwritten = "1108,";

const char* const usage_text =
    "usage: tarnwick [--lib PATH] [--callbacks] [--signal N] [--cancel-after N] [--]\n"
    "                CYCLE-ARGUMENTS...\n"
    "\n"
    "Loads the Tarnwick module and runs its default cycle once, with CYCLE-ARGUMENTS as the\n"
    "cycle's argument vector, for example:  tarnwick kvRmat -Sjob.pcf\n"
    "The tool path text goes to standard output (or to the file the job names); this\n"
    "program writes only to standard error.\n"
    "\n"
    "options:\n"
    "  --lib PATH        the module to load (default: libtarnwick.so beside this program)\n"
    "  --callbacks       print every record forwarded to the three callbacks\n"
    "                    (default: only the error and message records of channel 0)\n"
    "  --signal N        set the cycle's signal-in word to N before the run\n"
    "  --cancel-after N  set the signal-in word to 100 (cancel) after N forwarded records\n"
    "  --help            this text\n"
    "Ctrl-C during a run sets the signal-in word to 100.\n"
    "\n"
    "cycle arguments: -S<file> parameter file (.pcf added when missing) or keyword file\n"
    "(.CFG); -POF tool path text (default), -PCF exchange-format output; -M<n>;\n"
    "-V version, -? usage, -P/-A/-Y help on parameters, algorithm, layers.\n"
    "\n"
    "exit status: 0 the run succeeded, 1 the run reported an error or a required\n"
    "parameter was missing or the tool path could not be written where the job said, 3 it\n"
    "was cancelled, 2 the run did not start or the module could not be loaded.\n"
    "At the end 'exec=E signal=S' is printed: E 1 when the run took place, S the outcome\n"
    "(0 success, 1 error, 100 cancelled).\n";

struct host_state {
    bool all_records = false;
    long cancel_after = -1;
    long records = 0;
    long missing_parameters = 0;  // records of type 102 on channel 0
    long output_unopened = 0;     // messages that the tool path's file could not be opened
    kvcs_cycle* cycle = nullptr;
    set_signal_fn set_signal = nullptr;
};

host_state g_state;
set_signal_fn g_sigint_set_signal = nullptr;
kvcs_cycle* g_sigint_cycle = nullptr;

extern "C" void on_sigint(int) {
    if (g_sigint_set_signal != nullptr) g_sigint_set_signal(g_sigint_cycle, 100);
}

std::string printable(const char* text, std::size_t max) {
    std::string out;
    for (std::size_t i = 0; i < max && text[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
    }
    return out;
}

bool is_text_pair(int type) {
    return (type >= 100 && type < 300) || type == 301 || type == 3001 || type == 3131;
}
bool is_single_text(int type) { return type == 1001 || type == 3199 || type == 4101; }

void print_record(char letter, int channel, const output_record* r) {
    if (is_text_pair(r->type)) {
        std::fprintf(stderr, "[%c] channel %d type %d %s: %s\n", letter, channel, r->type,
                     printable(r->pair.name, sizeof r->pair.name).c_str(),
                     printable(r->pair.text, sizeof r->pair.text).c_str());
    } else if (is_single_text(r->type)) {
        std::fprintf(stderr, "[%c] channel %d type %d: %s\n", letter, channel, r->type,
                     printable(r->single.text, sizeof r->single.text).c_str());
    } else {
        std::fprintf(stderr, "[%c] channel %d type %d\n", letter, channel, r->type);
    }
}

// "1,(name)" of a missing-parameter record: the name; the whole text when it has another
// form.
std::string missing_parameter_name(const std::string& text) {
    constexpr std::string_view head = "1,(";
    if (text.size() > head.size() + 1 && text.compare(0, head.size(), head) == 0 &&
        text.back() == ')') {
        return text.substr(head.size(), text.size() - head.size() - 1);
    }
    return text;
}

// A file of the run could not be opened or written: its output is not where the job asked for
// it, so the run fails.
void report_output_file(const output_record* r) {
    const std::string text = printable(r->pair.text, sizeof r->pair.text);
    if (text.rfind(message_output_unopened, 0) == 0) {
        ++g_state.output_unopened;
        std::fprintf(stderr, "tarnwick: tool path file %s cannot be opened; the tool path went to "
                     "standard output\n", text.c_str() + message_output_unopened.size());
    } else if (text.rfind(message_output_unwritten, 0) == 0) {
        std::fprintf(stderr, "tarnwick: %s could not be written completely\n",
                     text.c_str() + message_output_unwritten.size());
    }
}

int on_record(char letter, int channel, output_record* r) {
    ++g_state.records;
    if (g_state.all_records) print_record(letter, channel, r);
    // Channel-0 records reach callbacks A and B both; A alone reports them.
    if (channel == 0 && letter == 'A' && r->type == record_missing_parameter) {
        ++g_state.missing_parameters;
        std::fprintf(stderr, "tarnwick: required parameter %s is missing\n",
                     missing_parameter_name(printable(r->pair.text, sizeof r->pair.text)).c_str());
    } else if (!g_state.all_records && channel == 0 && letter == 'A' && r->type == 101) {
        // Numbered messages: "number,value" texts.
        std::fprintf(stderr, "message: %s\n", printable(r->pair.text, sizeof r->pair.text).c_str());
    }
    if (channel == 0 && letter == 'A' && r->type == 101) report_output_file(r);
    if (g_state.cancel_after >= 0 && g_state.records >= g_state.cancel_after &&
        g_state.set_signal != nullptr) {
        g_state.set_signal(g_state.cycle, 100);
    }
    return 1;
}

extern "C" int callback_a(kvcs_cycle*, int channel, output_record* r, void*) {
    return on_record('A', channel, r);
}
extern "C" int callback_b(kvcs_cycle*, int channel, output_record* r, void*) {
    return on_record('B', channel, r);
}
extern "C" int callback_c(kvcs_cycle*, int channel, output_record* r, void*) {
    return on_record('C', channel, r);
}

std::string default_library() {
    std::vector<char> buf(4096);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return "libtarnwick.so";
    std::string self(buf.data(), static_cast<std::size_t>(n));
    const auto slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) +
           "/libtarnwick.so";
}

bool parse_long(const char* text, long* out) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*end != '\0') return false;
    *out = v;
    return true;
}

bool ends_with_nocase(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[name.size() - suffix.size() + i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    }
    return true;
}

// The file the module's input stage will read, found by the module's own rules: the last
// argument "-S<name>" (also "-s", "/S", "/s"; at least one character after the letter)
// names it; a name of five or more characters that ends in ".CFG" (any case) is a keyword
// file opened as it stands; any other name is a parameter file, with ".pcf" added unless
// the name has at least four characters and ends in ".pcf" (any case), except "| stdin",
// which reads standard input. Parameter files are opened like the module's file_open_read:
// a leading '~' stands for HOME, and no other name may begin with '|'.
struct input_file {
    bool given = false;
    bool keyword = false;
    bool standard_input = false;
    std::string name;     // after the suffix rule
    std::string path;     // what gets opened
    std::string refused;  // why the module cannot open it whatever is on disk; "" if it can
};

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

// One line when the module will not find what the file should give it: the file is
// missing, a directory or cannot be read. Nothing for standard input or a readable file.
void report_input_file(const input_file& f) {
    if (!f.given || f.standard_input) return;
    const char* kind = f.keyword ? "keyword file" : "parameter file";
    const char* const runs_without = "the module runs without it";
    if (!f.refused.empty()) {
        std::fprintf(stderr, "tarnwick: %s %s cannot be read (%s); %s\n", kind, f.name.c_str(),
                     f.refused.c_str(), runs_without);
        return;
    }
    struct stat st {};
    if (stat(f.path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            std::fprintf(stderr, "tarnwick: %s %s not found; %s\n", kind, f.path.c_str(),
                         runs_without);
        } else {
            std::fprintf(stderr, "tarnwick: %s %s cannot be read (%s); %s\n", kind,
                         f.path.c_str(), std::strerror(errno), runs_without);
        }
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "tarnwick: %s %s is a directory; %s\n", kind, f.path.c_str(),
                     runs_without);
        return;
    }
    // Asked without opening, so that a named pipe is not consumed before the module reads it.
    if (faccessat(AT_FDCWD, f.path.c_str(), R_OK, AT_EACCESS) != 0) {
        std::fprintf(stderr, "tarnwick: %s %s cannot be read (%s); %s\n", kind, f.path.c_str(),
                     std::strerror(errno), runs_without);
    }
}

// Why kvCSexecCycle returned 0, as far as this side can tell.
void report_not_started(int argument_count) {
    if (argument_count > module_argument_max) {
        std::fprintf(stderr,
                     "tarnwick: the run did not start: the module takes at most %d cycle "
                     "arguments, %d were given\n",
                     module_argument_max, argument_count);
    } else {
        std::fprintf(stderr,
                     "tarnwick: the run did not start: the module could not start its cycle "
                     "(no such cycle class, or a class chain that does not fit together)\n");
    }
}

int usage_error(const char* message) {
    std::fprintf(stderr, "tarnwick: %s\n(tarnwick --help for usage)\n", message);
    return exit_not_run;
}

}  // namespace

int main(int argc, char** argv) {
    std::string library = default_library();
    long signal_value = 0;
    bool set_signal_first = false;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string a = argv[first];
        if (a == "--") {
            ++first;
            break;
        } else if (a == "--help" || a == "-h") {
            std::fputs(usage_text, stderr);
            return exit_ok;
        } else if (a == "--lib") {
            if (++first >= argc) return usage_error("--lib needs a path");
            library = argv[first];
        } else if (a == "--callbacks") {
            g_state.all_records = true;
        } else if (a == "--signal") {
            if (++first >= argc || !parse_long(argv[first], &signal_value))
                return usage_error("--signal needs a number");
            set_signal_first = true;
        } else if (a == "--cancel-after") {
            if (++first >= argc || !parse_long(argv[first], &g_state.cancel_after) ||
                g_state.cancel_after < 0)
                return usage_error("--cancel-after needs a count of records");
        } else {
            break;
        }
    }
    if (first >= argc) return usage_error("no cycle arguments given");

    void* lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "tarnwick: cannot load %s: %s\n", library.c_str(), dlerror());
        return exit_not_run;
    }
    auto get_cycle = reinterpret_cast<get_cycle_fn>(dlsym(lib, "kvCSgetCycle"));
    auto exec_cycle = reinterpret_cast<exec_cycle_fn>(dlsym(lib, "kvCSexecCycle"));
    auto set_signal = reinterpret_cast<set_signal_fn>(dlsym(lib, "kvCSsetSignal"));
    auto get_signal = reinterpret_cast<get_signal_fn>(dlsym(lib, "kvCSgetSignal"));
    if (get_cycle == nullptr || exec_cycle == nullptr || set_signal == nullptr ||
        get_signal == nullptr) {
        std::fprintf(stderr, "tarnwick: %s lacks the module exports\n", library.c_str());
        dlclose(lib);
        return exit_not_run;
    }

    kvcs_cycle* cycle = get_cycle();
    g_state.cycle = cycle;
    g_state.set_signal = set_signal;
    g_sigint_cycle = cycle;
    g_sigint_set_signal = set_signal;
    std::signal(SIGINT, on_sigint);
    if (set_signal_first) set_signal(cycle, static_cast<int>(signal_value));

    host_record host{callback_a, nullptr, callback_b, nullptr, callback_c, nullptr};
    const int argument_count = argc - first;
    std::vector<char*> cycle_args(argv + first, argv + argc);
    if (argument_count <= module_argument_max) report_input_file(input_file_of(cycle_args));
    cycle_args.push_back(nullptr);
    const int exec = exec_cycle(nullptr, argument_count, cycle_args.data(), &host);
    const int signal_out = get_signal(cycle);
    std::signal(SIGINT, SIG_DFL);
    // The module writes the tool path to standard output: a full disk there must not pass for
    // success.
    errno = 0;
    const bool output_lost = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    if (output_lost) {
        std::fprintf(stderr, "tarnwick: standard output could not be written (%s)\n",
                     std::strerror(errno != 0 ? errno : EIO));
    }
    if (exec != 1) report_not_started(argument_count);
    std::fprintf(stderr, "exec=%d signal=%d\n", exec, signal_out);
    dlclose(lib);

    if (exec != 1) return exit_not_run;
    if (signal_out == 100) return exit_cancelled;
    if (signal_out != 0 || output_lost || g_state.output_unopened > 0) return exit_failed;
    // The module ends a job that lacks a required parameter with signal-out 0.
    if (g_state.missing_parameters > 0) return exit_failed;
    return exit_ok;
}
