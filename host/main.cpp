// tarnwick: a small host for the calculation module. It loads libtarnwick.so, runs one cycle
// with the words of its command line as the cycle's argument vector and reports the records
// the module forwards. Standard output belongs to the module (the tool path text), so this
// program writes only to standard error. The module sends numbered messages; this program
// prints them with their texts from the message file the module names. It checks the files
// the job names before the run, and since the module treats a parameter file it cannot open
// as empty and ends a job that lacks a required parameter without a failing signal-out word,
// it says so in lines of its own ("tarnwick: ...") and in its exit status, which with the last
// of those lines names the first error of the run.
#include <dlfcn.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host_messages.h"
#include "job_files.h"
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
// The record that reports a missing required parameter ("1,(name)"), on channel 0.
constexpr int record_missing_parameter = 102;
// The error record that carries a numbered message ("number,values"), on channel 0.
constexpr int record_message = 101;
// The record that names the run's message file, on channel 0.
constexpr int record_message_file = 109;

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
    "                    (default: only the messages of channel 0, with their texts\n"
    "                    from the message files beside this program)\n"
    "  --signal N        set the cycle's signal-in word to N before the run\n"
    "  --cancel-after N  set the signal-in word to 100 (cancel) after N forwarded records\n"
    "  --help            this text\n"
    "Ctrl-C during a run sets the signal-in word to 100.\n"
    "\n"
    "cycle arguments: -S<file> parameter file (.pcf added when missing) or keyword file\n"
    "(.CFG); -POF tool path text (default), -PCF exchange-format output; -M<n>;\n"
    "-V version, -? usage, -P/-A/-Y help on parameters, algorithm, layers.\n"
    "\n"
    "exit status: 0 the run succeeded, 1 the run reported an error (a failing signal, an\n"
    "error message or a missing required parameter; the last 'tarnwick:' line names the\n"
    "first one), 3 it was cancelled, 2 the run did not start or the module could not be\n"
    "loaded.\n"
    "At the end 'exec=E signal=S' is printed: E 1 when the run took place, S the outcome\n"
    "(0 success, 1 error, 100 cancelled).\n";

struct host_state {
    bool all_records = false;
    long cancel_after = -1;
    long records = 0;
    long missing_parameters = 0;  // records of type 102 on channel 0
    std::string first_error;      // the first error message or missing parameter, as printed
    std::string message_dir;      // where the message files are
    std::string message_file;     // the one the run named, "" before it does
    host::message_table messages;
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

// The message file the run names, read from beside this program; one line when it is not
// there (the messages are then shown by number, as the module sends them).
void on_message_file(const std::string& name) {
    const std::string base = host::message_file_base(name);
    if (base == g_state.message_file) return;
    g_state.message_file = base;
    if (base.empty() || !g_state.messages.load(g_state.message_dir + "/" + base)) {
        std::fprintf(stderr, "tarnwick: message file %s not found in %s; messages are shown by number\n",
                     base.c_str(), g_state.message_dir.c_str());
    }
}

// A numbered message: printed with its text when the message file has the number, else as
// the module sent it; the first error is kept.
void on_message(const std::string& text) {
    long number = 0;
    std::string values;
    const host::message_entry* entry = host::message_split(text, &number, &values) ? g_state.messages.find(number) : nullptr;
    if (entry == nullptr) {
        if (!g_state.all_records) std::fprintf(stderr, "message: %s\n", text.c_str());
        return;
    }
    const std::string line = "message " + std::to_string(number) + ": " + host::message_format(entry->text, values);
    if (!g_state.all_records) std::fprintf(stderr, "%s\n", line.c_str());
    if (entry->kind == host::message_kind::error && g_state.first_error.empty()) g_state.first_error = line;
}

int on_record(char letter, int channel, output_record* r) {
    ++g_state.records;
    if (g_state.all_records) print_record(letter, channel, r);
    // Channel-0 records reach callbacks A and B both; A alone reports them.
    if (channel == 0 && letter == 'A' && r->type == record_missing_parameter) {
        ++g_state.missing_parameters;
        const std::string line = "required parameter " +
                                 missing_parameter_name(printable(r->pair.text, sizeof r->pair.text)) + " is missing";
        std::fprintf(stderr, "tarnwick: %s\n", line.c_str());
        if (g_state.first_error.empty()) g_state.first_error = line;
    } else if (channel == 0 && letter == 'A' && r->type == record_message_file) {
        on_message_file(printable(r->pair.text, sizeof r->pair.text));
    } else if (channel == 0 && letter == 'A' && r->type == record_message) {
        on_message(printable(r->pair.text, sizeof r->pair.text));
    }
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

// The directory of this program: the module and the message files are beside it.
std::string program_dir() {
    std::vector<char> buf(4096);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return ".";
    std::string self(buf.data(), static_cast<std::size_t>(n));
    const auto slash = self.rfind('/');
    return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

bool parse_long(const char* text, long* out) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*end != '\0') return false;
    *out = v;
    return true;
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


// The exit status of a run that took place, and its last line: the first error, when the run
// failed.
int run_status(int signal_out) {
    if (signal_out == 100) return exit_cancelled;
    const bool failed = signal_out != 0 || g_state.missing_parameters > 0 || !g_state.first_error.empty();
    if (!failed) return exit_ok;
    if (!g_state.first_error.empty()) {
        std::fprintf(stderr, "tarnwick: first error: %s\n", g_state.first_error.c_str());
    } else {
        std::fprintf(stderr, "tarnwick: the run failed (signal %d) without naming a cause\n", signal_out);
    }
    return exit_failed;
}

}  // namespace

int main(int argc, char** argv) {
    g_state.message_dir = program_dir();
    std::string library = g_state.message_dir + "/libtarnwick.so";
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
    if (argument_count <= module_argument_max) {
        const host::input_file input = host::input_file_of(cycle_args);
        host::report_input_file(input);
        (void)host::report_named_files(host::named_files_of(input));
    }
    cycle_args.push_back(nullptr);
    const int exec = exec_cycle(nullptr, argument_count, cycle_args.data(), &host);
    const int signal_out = get_signal(cycle);
    std::signal(SIGINT, SIG_DFL);
    std::fflush(stdout);
    if (exec != 1) report_not_started(argument_count);
    // The module ends a job that lacks a required parameter with signal-out 0.
    const int status = exec == 1 ? run_status(signal_out) : exit_not_run;
    std::fprintf(stderr, "exec=%d signal=%d\n", exec, signal_out);
    dlclose(lib);
    return status;
}
