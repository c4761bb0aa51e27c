// Linux stand-ins for module file name, version block, UUID text, debug switch path and
// process id. The version block is built from the project version, so the release line of a
// run's header is the same on every run of one build.
#include "platform/platform.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tarnwick {
namespace {

// Gives the module its own identity and a few operating-system services without keeping a handle
// or open file between calls. The version block is composed from compile-time constants: a caller
// asks for its size, provides a buffer of at least that size, has it filled, and then passes the
// same bytes to the two query functions, which check the head before reading on. The module path
// is the one result cached here, in a static buffer. The large-page functions only pass a hint to
// the kernel and report nothing back.
std::array<char, 1024> g_module_file{};
bool g_module_file_looked_up = false;

// Two levels are needed because # does not expand its argument: TW_STR expands the version macro
// to its number first, and TW_STR2 then quotes that number instead of the macro's name.
#define TW_STR2(x) #x
#define TW_STR(x) TW_STR2(x)
constexpr char version_text[] = TW_STR(TARNWICK_VERSION_MAJOR) "." TW_STR(
    TARNWICK_VERSION_MINOR) "." TW_STR(TARNWICK_VERSION_PATCH);
#undef TW_STR
#undef TW_STR2

// Block layout (all ours): "VS_VERSION_INFO\0", the four fixed version numbers as
// little-endian 16-bit words, then "StringFileInfo" padded with zeros to 20 bytes, the key
// "040904b0" and a zero, then name/value text pairs, each zero-terminated.
constexpr std::string_view block_head = std::string_view("VS_VERSION_INFO\0", 16);
constexpr std::string_view string_info = "StringFileInfo";
constexpr std::string_view string_key = "040904b0";
constexpr std::size_t fixed_offset = 16;
constexpr std::size_t strings_offset = fixed_offset + 8;
constexpr std::size_t key_offset = strings_offset + 20;
constexpr std::size_t pairs_offset = key_offset + 9;
constexpr std::string_view file_version_name = "FileVersion";
// The layout puts the fixed numbers at 16, the string header at 24, the key at 44 and the pairs at
// 53. The value text starts at 53 + 11 + 1 = 65, and sizeof counts its terminating zero, so a
// version text "1.2.3" gives 71 bytes.
constexpr std::size_t block_size =
    pairs_offset + file_version_name.size() + 1 + sizeof(version_text);

void put_u16(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v & 0xFFu);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFFu);
}

unsigned get_u16(const unsigned char* p) { return p[0] | (static_cast<unsigned>(p[1]) << 8); }

// Requiring pairs_offset bytes lets the callers read the fixed numbers and the nine key bytes
// without further bounds checks. The pairs after them are not covered.
bool block_valid(const unsigned char* block, std::size_t size) {
    return block != nullptr && size >= pairs_offset &&
           std::memcmp(block, block_head.data(), block_head.size()) == 0;
}

}  // namespace

// The flag is set before the lookup, so a failure is kept too: the buffer stays empty and every
// later call returns null without asking again.
const char* platform_module_file_name() {
    if (!g_module_file_looked_up) {
        g_module_file_looked_up = true;
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&platform_module_file_name), &info) != 0 &&
            info.dli_fname != nullptr) {
            std::snprintf(g_module_file.data(), 1021, "%s", info.dli_fname);
        }
    }
    return g_module_file[0] != '\0' ? g_module_file.data() : nullptr;
}

std::size_t platform_version_block_size(const char* module_file) {
    return module_file != nullptr ? block_size : 0;
}

bool platform_version_block_read(const char* module_file, std::size_t size,
                                 unsigned char* block) {
    if (module_file == nullptr || block == nullptr || size < block_size) return false;
    // Must come before the copies: the zeros left here terminate the key and the name, pad the
    // string header, and end the pair list when the buffer is larger than the block.
    std::memset(block, 0, size);
    std::memcpy(block, block_head.data(), block_head.size());
    put_u16(block + fixed_offset, TARNWICK_VERSION_MAJOR);
    put_u16(block + fixed_offset + 2, TARNWICK_VERSION_MINOR);
    put_u16(block + fixed_offset + 4, TARNWICK_VERSION_PATCH);
    put_u16(block + fixed_offset + 6, 0);
    std::memcpy(block + strings_offset, string_info.data(), string_info.size());
    std::memcpy(block + key_offset, string_key.data(), string_key.size());
    std::memcpy(block + pairs_offset, file_version_name.data(), file_version_name.size());
    std::memcpy(block + pairs_offset + file_version_name.size() + 1, version_text,
                sizeof(version_text));
    return true;
}

// Matching is exact and case-sensitive, and the first pair with the name wins. The result points
// into the caller's block, so it lasts only as long as that buffer.
const char* platform_version_query_text(const unsigned char* block, std::size_t size,
                                        const char* sub_block) {
    if (!block_valid(block, size) || sub_block == nullptr) return nullptr;
    // "\StringFileInfo\<key>\<name>"
    std::string_view path(sub_block);
    const std::string_view prefix = "\\StringFileInfo\\";
    if (path.substr(0, prefix.size()) != prefix) return nullptr;
    path.remove_prefix(prefix.size());
    const auto slash = path.find('\\');
    if (slash == std::string_view::npos) return nullptr;
    const std::string_view key = path.substr(0, slash);
    const std::string_view name = path.substr(slash + 1);
    const char* block_key = reinterpret_cast<const char*>(block + key_offset);
    if (key != std::string_view(block_key, strnlen(block_key, 9))) return nullptr;
    std::size_t pos = pairs_offset;
    while (pos < size) {
        const char* entry = reinterpret_cast<const char*>(block + pos);
        const std::size_t name_len = strnlen(entry, size - pos);
        // An empty name marks the zero tail of an oversized buffer. The second test rejects a name
        // that has no terminator or leaves no room for a value.
        if (name_len == 0 || pos + name_len + 1 >= size) return nullptr;
        const char* value = entry + name_len + 1;
        const std::size_t value_len = strnlen(value, size - pos - name_len - 1);
        if (pos + name_len + 1 + value_len >= size) return nullptr;
        if (std::string_view(entry, name_len) == name) return value;
        // Steps over both texts and their zeros: with "1.2.3" from 53 to 53 + 11 + 1 + 5 + 1 = 71,
        // the end of an exactly sized block.
        pos += name_len + 1 + value_len + 1;
    }
    return nullptr;
}

bool platform_version_query_fixed(const unsigned char* block, std::size_t size,
                                  platform_fixed_version* out) {
    if (!block_valid(block, size) || out == nullptr) return false;
    const unsigned char* p = block + fixed_offset;
    out->major = static_cast<std::uint16_t>(get_u16(p));
    out->minor = static_cast<std::uint16_t>(get_u16(p + 2));
    out->build = static_cast<std::uint16_t>(get_u16(p + 4));
    out->revision = static_cast<std::uint16_t>(get_u16(p + 6));
    return true;
}

void platform_uuid_text(char* out, std::size_t size) {
    if (out == nullptr || size == 0) return;
    std::array<unsigned char, 16> b{};
    bool ok = false;
    if (std::FILE* f = std::fopen("/dev/urandom", "rb")) {
        // A short read counts as failure, so a partly filled array never becomes a UUID.
        ok = std::fread(b.data(), 1, b.size(), f) == b.size();
        std::fclose(f);
    }
    if (!ok) {
        std::snprintf(out, size, "null");
        return;
    }
    // Puts version 4 in the high half of byte 6 (0xAB becomes 0x4B) and the variant bits 10 at the
    // top of byte 8 (0xFF becomes 0xBF).
    b[6] = static_cast<unsigned char>((b[6] & 0x0Fu) | 0x40u);
    b[8] = static_cast<unsigned char>((b[8] & 0x3Fu) | 0x80u);
    std::snprintf(out, size,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12],
                  b[13], b[14], b[15]);
}

const char* platform_debug_switch_path() {
    const char* env = std::getenv("TARNWICK_DEBUG_SWITCH");
    return (env != nullptr && env[0] != '\0') ? env : "/etc/tarnwick/gexdebug.info";
}

long platform_process_id() { return static_cast<long>(getpid()); }

void platform_advise_large_pages(void* block, std::size_t bytes) noexcept {
    if (block == nullptr || bytes == 0) return;
    const long page_size = sysconf(_SC_PAGESIZE);
    if (page_size <= 0) return;
    const auto page = static_cast<std::uintptr_t>(page_size);
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    // madvise needs a page-aligned start, so the start rounds up and the end rounds down, leaving
    // out pages shared with neighbouring memory. With 4096-byte pages, 10000 bytes at address 5000
    // give the range 8192 to 12288.
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + bytes) / page * page;
#ifdef MADV_HUGEPAGE
    // A block that covers no whole page can leave end below first, where the unsigned difference
    // would wrap to a huge length.
    if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)first;
    (void)end;
#endif
}

void platform_advise_large_block(void* block, std::size_t bytes) noexcept {
    if (bytes >= platform_large_page_block) platform_advise_large_pages(block, bytes);
}

}  // namespace tarnwick
