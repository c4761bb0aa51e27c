// Error reporter, debug switch and work directory.
#include "cycle/base/error.h"

#include <array>
#include <cstring>
#include <string>

#include "cycle/base/cycle_state.h"
#include "cycle/base/mem.h"
#include "platform/host_switch.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// Keeps the last error in g_cycle_state and appends it to a log when the code is negative and
// logging is on. error_report stores the error first, because error_write prints from that store
// and takes no values of its own. The work directory set through workdir_set decides where the log
// goes, so it has to be set before the first error that should land there.
constexpr const char* error_log_name = "gexerrno.txt";

}  // namespace

int error_report(int code, const char* source, int line) {
    g_cycle_state.error_last.code = code;
    g_cycle_state.error_last.line = line;
    str_copy_bounded(g_cycle_state.error_last.source.data(), g_cycle_state.error_last.source.size(),
                     source);
    // The earlier release decides by the host name, the current one by the debug switch file.
    const int log_on = earlier_release() ? error_log_host_switch() : debug_enabled();
    if (code >= 0 || log_on == 0) return 0;
    std::string path = workdir();
    path += '/';
    path += error_log_name;
    if (std::FILE* log = std::fopen(path.c_str(), "a+")) {
        error_write(log);
        std::fclose(log);
    }
    return 0;
}

// Borrows the error record to log a plain text: the text takes the place of the source, and -1
// gets it past the test for negative codes. Only the previous code is put back; source and line
// keep the text and 0.
int error_log_text(const char* text) {
    const int previous = g_cycle_state.error_last.code;
    error_report(-1, text, 0);
    g_cycle_state.error_last.code = previous;
    return 0;
}

int error_reset() {
    g_cycle_state.error_last = error_last_record{};
    return 0;
}

int error_last_code() { return g_cycle_state.error_last.code; }
int error_last_line() { return g_cycle_state.error_last.line; }
const char* error_last_source() { return g_cycle_state.error_last.source.data(); }

int error_write(std::FILE* stream) {
    if (stream == nullptr) return 0;
    std::fprintf(stream, "code = %d, line = %d, file = %s\n", g_cycle_state.error_last.code,
                 g_cycle_state.error_last.line, g_cycle_state.error_last.source.data());
    std::fflush(stream);
    return 0;
}

int debug_enabled() {
    if (g_cycle_state.debug < 0) {
        // Set before the file is opened, so a missing file counts as off and is not looked for
        // again.
        g_cycle_state.debug = 0;
        if (std::FILE* f = std::fopen(platform_debug_switch_path(), "r")) {
            char line[50];
            while (std::fgets(line, sizeof line, f) != nullptr) {
                // The two marks may stand anywhere in the line, so "DEBUG = 1" and "1 DEBUG" both
                // switch it on.
                if (std::strstr(line, "DEBUG") != nullptr && std::strchr(line, '1') != nullptr) {
                    g_cycle_state.debug = 1;
                    break;
                }
            }
            std::fclose(f);
        }
    }
    return g_cycle_state.debug;
}

int workdir_set(const char* directory) {
    str_copy_bounded(g_cycle_state.workdir.data(), g_cycle_state.workdir.size(), directory);
    return 1;
}

// An empty work directory (no *TMP_DIR in the job) is the current directory, never the
// filesystem root that "/" + name would give.
const char* workdir() { return g_cycle_state.workdir[0] != '\0' ? g_cycle_state.workdir.data() : "."; }

}  // namespace tarnwick
