// Sibling library loading with dlopen. Handles that sibling_load gives out are counted per
// library, so that the unloading before a facet export closes only our own handles.
#include "platform/sibling_lib.h"

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace tarnwick {
namespace {

struct sibling_name {
    const char* windows;
    const char* linux_file;
};
// A library's position in this table is its identity: g_open stores it, and sibling_unload_all
// compares it. The match on the Windows name is exact, case included.
constexpr sibling_name sibling_names[] = {
    {"kvx3dfdll.dll", "libkvx3dfdll.so"},
    {"kvZbnd.dll", "libkvZbnd.so"},
    {"kvZbnd90.dll", "libkvZbnd90.so"},
};
constexpr std::size_t sibling_count = std::size(sibling_names);
constexpr std::size_t sibling_path_max = 4096;

// Handles this module opened and has not closed yet, per library (a few at most).
struct open_handle {
    void* handle;
    std::size_t library;
};
// Entries 0 to g_open_count - 1 are live and in no fixed order. Loading one library twice takes
// two entries, matching the reference that dlopen counts for each call.
std::array<open_handle, 16> g_open{};
std::size_t g_open_count = 0;

// Both separators count because callers pass Windows style paths. A path that ends in a separator
// yields an empty name, which matches no sibling.
const char* last_component(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

int sibling_index(const char* path) {
    if (path == nullptr) return -1;
    const char* name = last_component(path);
    for (std::size_t i = 0; i < sibling_count; ++i) {
        if (std::strcmp(name, sibling_names[i].windows) == 0) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

const char* sibling_dir() {
    static std::array<char, sibling_path_max> dir{};
    const char* env = std::getenv("TARNWICK_SIBLING_DIR");
    // The environment is read on each call, so a later change takes effect; only the module's
    // directory is cached in dir.
    if (env != nullptr && env[0] != '\0') return env;
    if (dir[0] == '\0') {
        const char* self = platform_module_file_name();
        if (self == nullptr) return ".";
        const char* slash = std::strrchr(self, '/');
        // For "/opt/tw/libx.so" the last slash is at offset 7, so "/opt/tw" is kept. With n 0 the
        // file is either directly under the root, giving "/", or has no directory, giving ".".
        const std::size_t n = slash == nullptr ? 0 : static_cast<std::size_t>(slash - self);
        if (n == 0 || n >= dir.size()) return slash == self ? "/" : ".";
        std::memcpy(dir.data(), self, n);
        dir[n] = '\0';
    }
    return dir.data();
}

const char* sibling_linux_name(const char* windows_name) {
    const int i = sibling_index(windows_name);
    return i < 0 ? nullptr : sibling_names[i].linux_file;
}

void* sibling_load(const char* library_path) {
    const int i = sibling_index(library_path);
    // A full table refuses before dlopen runs, so no handle is given out that sibling_unload could
    // not find again.
    if (i < 0 || g_open_count >= g_open.size()) return nullptr;
    char full[sibling_path_max];
    const int n = std::snprintf(full, sizeof full, "%s/%s", sibling_dir(),
                                sibling_names[i].linux_file);
    // snprintf returns the length it needed, so a result of 4096 or more means the path was cut
    // off and must not be opened.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof full) return nullptr;
    void* handle = dlopen(full, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    g_open[g_open_count++] = open_handle{handle, static_cast<std::size_t>(i)};
    return handle;
}

void* sibling_symbol(void* handle, const char* name) {
    return handle == nullptr || name == nullptr ? nullptr : dlsym(handle, name);
}

void* sibling_resident_symbol(const char* file_name, const char* name) {
    if (file_name == nullptr || name == nullptr) return nullptr;
    // RTLD_NOLOAD yields a handle only for a library already in the process, and RTLD_NODELETE
    // pins it, so the symbol's address outlives the dlclose below.
    void* handle = dlopen(file_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    if (handle == nullptr) return nullptr;
    void* symbol = dlsym(handle, name);
    (void)dlclose(handle);  // the library stays: the open above made it so
    return symbol;
}

void sibling_unload(void* handle) {
    if (handle == nullptr) return;
    for (std::size_t k = 0; k < g_open_count; ++k) {
        if (g_open[k].handle == handle) {
            // The last entry fills the gap, which keeps the live entries contiguous but changes
            // their order. A handle that is not in the table is left alone.
            g_open[k] = g_open[--g_open_count];
            (void)dlclose(handle);  // a failing unload leaves nothing for us to do
            return;
        }
    }
}

int sibling_unload_all(const char* library_path) {
    const int i = sibling_index(library_path);
    if (i < 0) return 0;
    int unloaded = 0;
    for (std::size_t k = g_open_count; k-- > 0;) {
        if (g_open[k].library == static_cast<std::size_t>(i)) {
            sibling_unload(g_open[k].handle);
            ++unloaded;
        }
    }
    return unloaded;
}

}  // namespace tarnwick
