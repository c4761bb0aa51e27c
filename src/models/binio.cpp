// Field reads and writes of little-endian numbers on streams.
#include "models/binio.h"

namespace tarnwick {

// Typed fields pass through a small byte buffer: a read fills it through binio_read_bytes and then
// decodes it, a write encodes it and sends it through binio_write_bytes. The null stream test and
// the check for a short transfer therefore sit in those two functions. A typed read that fails
// leaves its output variable untouched, though the stream may already have moved past part of the
// field.
bool binio_read_bytes(std::FILE* f, void* out, std::size_t n) {
    return f != nullptr && std::fread(out, 1, n, f) == n;
}

bool binio_read_u16(std::FILE* f, std::uint16_t* out) {
    unsigned char b[2];
    if (!binio_read_bytes(f, b, sizeof b)) return false;
    *out = binio_get_u16(b);
    return true;
}

bool binio_read_i32(std::FILE* f, std::int32_t* out) {
    unsigned char b[4];
    if (!binio_read_bytes(f, b, sizeof b)) return false;
    *out = binio_get_i32(b);
    return true;
}

bool binio_read_f32(std::FILE* f, float* out) {
    unsigned char b[4];
    if (!binio_read_bytes(f, b, sizeof b)) return false;
    *out = binio_get_f32(b);
    return true;
}

bool binio_read_f64(std::FILE* f, double* out) {
    unsigned char b[8];
    if (!binio_read_bytes(f, b, sizeof b)) return false;
    *out = binio_get_f64(b);
    return true;
}

bool binio_write_bytes(std::FILE* f, const void* data, std::size_t n) {
    return f != nullptr && std::fwrite(data, 1, n, f) == n;
}

bool binio_write_u16(std::FILE* f, std::uint16_t v) {
    unsigned char b[2];
    binio_put_u16(b, v);
    return binio_write_bytes(f, b, sizeof b);
}

bool binio_write_i32(std::FILE* f, std::int32_t v) {
    unsigned char b[4];
    binio_put_i32(b, v);
    return binio_write_bytes(f, b, sizeof b);
}

bool binio_write_f32(std::FILE* f, float v) {
    unsigned char b[4];
    binio_put_f32(b, v);
    return binio_write_bytes(f, b, sizeof b);
}

bool binio_write_f64(std::FILE* f, double v) {
    unsigned char b[8];
    binio_put_f64(b, v);
    return binio_write_bytes(f, b, sizeof b);
}

long long binio_file_size(std::FILE* f) {
    if (f == nullptr) return -1;
    // The position is remembered first and restored after the seek to the end, so a caller can ask
    // in the middle of reading. A failed second ftell passes its -1 on as the result.
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(f);
    if (std::fseek(f, here, SEEK_SET) != 0) return -1;
    return size;
}

}  // namespace tarnwick
