// Little-endian numbers in binary model files, independent of the host's byte order: decoding
// from and encoding into byte buffers, and reading and writing single fields of a stream. The
// binary triangle files and the STL reader use them to read and write records field by field.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>

namespace tarnwick {

[[nodiscard]] constexpr std::uint16_t binio_get_u16(const unsigned char* b) {
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
[[nodiscard]] constexpr std::uint32_t binio_get_u32(const unsigned char* b) {
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}
[[nodiscard]] constexpr std::uint64_t binio_get_u64(const unsigned char* b) {
    return static_cast<std::uint64_t>(binio_get_u32(b)) |
           (static_cast<std::uint64_t>(binio_get_u32(b + 4)) << 32);
}
[[nodiscard]] constexpr std::int32_t binio_get_i32(const unsigned char* b) {
    return std::bit_cast<std::int32_t>(binio_get_u32(b));
}
[[nodiscard]] constexpr float binio_get_f32(const unsigned char* b) {
    return std::bit_cast<float>(binio_get_u32(b));
}
[[nodiscard]] constexpr double binio_get_f64(const unsigned char* b) {
    return std::bit_cast<double>(binio_get_u64(b));
}

constexpr void binio_put_u16(unsigned char* b, std::uint16_t v) {
    b[0] = static_cast<unsigned char>(v & 0xff);
    b[1] = static_cast<unsigned char>(v >> 8);
}
constexpr void binio_put_u32(unsigned char* b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}
constexpr void binio_put_u64(unsigned char* b, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}
constexpr void binio_put_i32(unsigned char* b, std::int32_t v) {
    binio_put_u32(b, std::bit_cast<std::uint32_t>(v));
}
constexpr void binio_put_f32(unsigned char* b, float v) {
    binio_put_u32(b, std::bit_cast<std::uint32_t>(v));
}
constexpr void binio_put_f64(unsigned char* b, double v) {
    binio_put_u64(b, std::bit_cast<std::uint64_t>(v));
}

// Field reads: true when all the field's bytes were read.
[[nodiscard]] bool binio_read_u16(std::FILE* f, std::uint16_t* out);
[[nodiscard]] bool binio_read_i32(std::FILE* f, std::int32_t* out);
[[nodiscard]] bool binio_read_f32(std::FILE* f, float* out);
[[nodiscard]] bool binio_read_f64(std::FILE* f, double* out);
// Reads n bytes; true when all were read.
[[nodiscard]] bool binio_read_bytes(std::FILE* f, void* out, std::size_t n);

// Field writes: true when all the field's bytes were written.
[[nodiscard]] bool binio_write_u16(std::FILE* f, std::uint16_t v);
[[nodiscard]] bool binio_write_i32(std::FILE* f, std::int32_t v);
[[nodiscard]] bool binio_write_f32(std::FILE* f, float v);
[[nodiscard]] bool binio_write_f64(std::FILE* f, double v);
[[nodiscard]] bool binio_write_bytes(std::FILE* f, const void* data, std::size_t n);

// Size of the file behind the stream (its position is kept), or -1.
[[nodiscard]] long long binio_file_size(std::FILE* f);

}  // namespace tarnwick
