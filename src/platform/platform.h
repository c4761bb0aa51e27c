// Linux stand-ins for the platform services the module was designed around: its own file
// name, the version block compiled into it, random UUID text, the debug switch file and the
// process id. Everything above this folder calls these instead of an operating-system API.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwick {

// True in the earlier release of the module, false in the current one; the few places where
// the two releases differ test this. Defined in release.cpp alone, which the earlier release's
// library compiles a second time with TW_EARLIER_RELEASE=1 (cmake/earlier.cmake).
[[nodiscard]] bool earlier_release() noexcept;

// Full path of the shared object (or executable) that holds this code, or null when it cannot
// be found. Looked up once per process and kept.
[[nodiscard]] const char* platform_module_file_name();

// The version block of the module: sizes and reading follow the usual two-call pattern.
// The block names its string table with an eight-character key after "StringFileInfo" and
// holds a "FileVersion" text and the four numbers of the fixed file version.
[[nodiscard]] std::size_t platform_version_block_size(const char* module_file);
[[nodiscard]] bool platform_version_block_read(const char* module_file, std::size_t size,
                                               unsigned char* block);

struct platform_fixed_version {
    std::uint16_t major, minor, build, revision;
};
// Looks up "\\StringFileInfo\\<key>\\<name>" in a block: a pointer into the block to the
// zero-terminated text, or null.
[[nodiscard]] const char* platform_version_query_text(const unsigned char* block,
                                                      std::size_t size, const char* sub_block);
// The fixed file version numbers of a block; false when the block holds none.
[[nodiscard]] bool platform_version_query_fixed(const unsigned char* block, std::size_t size,
                                                platform_fixed_version* out);

// A random (version 4) UUID in lower-case 8-4-4-4-12 form; "null" when no random bytes
// could be read. The buffer holds at least 37 characters.
void platform_uuid_text(char* out, std::size_t size);

// Path of the debug switch file: $TARNWICK_DEBUG_SWITCH, else /etc/tarnwick/gexdebug.info.
[[nodiscard]] const char* platform_debug_switch_path();

[[nodiscard]] long platform_process_id();

// Asks the system to back the whole pages inside [block, block + bytes) with large pages, for
// memory that is about to be written once from end to end. Only a hint: what the memory holds
// does not change, and a system without large pages or one that refuses is no failure.
void platform_advise_large_pages(void* block, std::size_t bytes) noexcept;
// Blocks from this size on are worth the hint: one written once from end to end takes a page
// fault per 4 KB otherwise, and each fault costs more than writing its page.
inline constexpr std::size_t platform_large_page_block = std::size_t{4} << 20;
// platform_advise_large_pages for blocks of platform_large_page_block bytes and more; nothing
// for smaller ones.
void platform_advise_large_block(void* block, std::size_t bytes) noexcept;

}  // namespace tarnwick
