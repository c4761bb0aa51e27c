// Error-log switch by host name (see host_switch.h). The first call reads the host name with
// gethostname and compares it with the fixed list; the result holds for the life of the module.
#include "platform/host_switch.h"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace tarnwick {
namespace {

// The machines on which the error log is written; none.
constexpr std::array<const char*, 0> error_log_hosts{};

std::int32_t g_error_log_host_on = 0;
std::int32_t g_error_log_host_first = 1;

}  // namespace

bool platform_host_name(char* out, std::size_t size) {
    if (out == nullptr || size == 0) return false;
    out[0] = '\0';
    std::array<char, error_log_host_name_max + 1> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) return false;
    name.back() = '\0';  // gethostname need not terminate a truncated name
    const std::size_t n = std::strlen(name.data());
    if (n >= size) return false;
    std::memcpy(out, name.data(), n + 1);
    return true;
}

int error_log_host_match(const char* host, std::span<const char* const> names) {
    if (host == nullptr || host[0] == '\0') return 0;
    for (const char* name : names) {
        if (name != nullptr && std::strcmp(host, name) == 0) return 1;
    }
    return 0;
}

int error_log_host_switch() {
    if (g_error_log_host_first != 0) {
        g_error_log_host_first = 0;
        std::array<char, error_log_host_name_max + 1> host{};
        if (platform_host_name(host.data(), host.size())) {
            g_error_log_host_on = error_log_host_match(host.data(), error_log_hosts);
        }
    }
    return g_error_log_host_on;
}

}  // namespace tarnwick
