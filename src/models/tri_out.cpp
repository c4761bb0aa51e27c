// The 256-byte form of binary triangle files: one open file, its mode, and the running box of
// the records written since the last header.
#include "models/tri_out.h"

#include "models/binio.h"

namespace tarnwick {
namespace {

// Writes and reads triangle files with the 256-byte header through one module-wide open file. In a
// new file the header goes first: writing it restarts the running box and turns tracking on, and
// each record written after it widens the box. Closing a created or appended file works out the
// record count from the file size and rewrites the header in place with count and box. Files
// opened for reading are closed without changes.
constexpr int tri_out_handle = 1;

struct tri_out_state {
    std::FILE* stream;
    int marker;
    int mode;
};

constinit tri_out_state g_tri_out{};
constinit vec3 g_tri_out_min{};
constinit vec3 g_tri_out_max{};
constinit bool g_tri_out_tracking = false;

bool is_open(int handle) { return g_tri_out.marker != 0 && handle == g_tri_out.marker; }

// Minimum and maximum are tested separately, not with else, because the first point after a
// restart must be able to set both.
void widen(const vec3& p) {
    if (p.x < g_tri_out_min.x) g_tri_out_min.x = p.x;
    if (p.y < g_tri_out_min.y) g_tri_out_min.y = p.y;
    if (p.z < g_tri_out_min.z) g_tri_out_min.z = p.z;
    if (p.x > g_tri_out_max.x) g_tri_out_max.x = p.x;
    if (p.y > g_tri_out_max.y) g_tri_out_max.y = p.y;
    if (p.z > g_tri_out_max.z) g_tri_out_max.z = p.z;
}

// Box and tracking flag outlive the close, so an append later in the same run goes on widening the
// box begun by the last header write.
void close_stream() {
    std::fclose(g_tri_out.stream);
    g_tri_out = tri_out_state{};
}

}  // namespace

void tri_out_run_start() {
    // The file is closed without finish_written, so its header keeps the values it already had.
    if (g_tri_out.stream != nullptr) close_stream();
    g_tri_out = tri_out_state{};
    g_tri_out_min = vec3{};
    g_tri_out_max = vec3{};
    g_tri_out_tracking = false;
}

namespace {

// Rewrites the header of a written file from its size and the running box.
int finish_written() {
    std::FILE* f = g_tri_out.stream;
    tri_header h;
    // Reading the header back keeps the version and the other fields that are not set below. The
    // seek is also required by C between writing and reading on one update stream.
    if (std::fseek(f, 0, SEEK_SET) != 0 || !tri_header_read(f, &h, false)) return -2;
    if (std::fseek(f, 0, SEEK_END) != 0) return -2;
    const long size = std::ftell(f);
    if (size < tri_header_size_v1) return -2;
    // The count comes from the size, so records that were there before an append are included: 550
    // bytes give (550 - 256) / 98 = 3.
    const long long count = (static_cast<long long>(size) - tri_header_size_v1) / facet_file_size;
    h.count = count > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(count);
    // Indices 0, 5, 10 and 15 are the diagonal, which makes this the 4 x 4 identity.
    for (int i = 0; i < 16; ++i) h.matrix[i] = i % 5 == 0 ? 1.0 : 0.0;
    // Without a header written in this run the box would cover only the appended records at best,
    // so the one in the file is kept.
    if (g_tri_out_tracking) {
        h.box_min = h.box_min2 = g_tri_out_min;
        h.box_max = h.box_max2 = g_tri_out_max;
        if (static_cast<double>(h.version) < tri_out_centre_version) {
            h.centre = vec3{(g_tri_out_min.x + g_tri_out_max.x) * 0.5,
                            (g_tri_out_min.y + g_tri_out_max.y) * 0.5,
                            (g_tri_out_min.z + g_tri_out_max.z) * 0.5};
        }
    }
    // Flushing here brings a failed write into the result; close_stream ignores what fclose
    // returns.
    if (std::fseek(f, 0, SEEK_SET) != 0 || !tri_header_write(f, &h) || std::fflush(f) != 0)
        return -2;
    return h.count;
}

}  // namespace

int tri_out_open(const char* path, int mode) {
    // Indexed by mode - 1. Creating needs "w+b" because finish_written reads the header back.
    // Appending uses "r+b" since a stream opened with "ab" would put the rewritten header at the
    // end.
    static constexpr const char* open_modes[] = {"rb", "w+b", "r+b", "r+b"};
    if (mode < tri_out_mode_read || mode > tri_out_mode_append) return -1;
    if (g_tri_out.marker != 0) return -3;
    std::FILE* f = path != nullptr ? std::fopen(path, open_modes[mode - 1]) : nullptr;
    if (f == nullptr) return -2;
    // "r+b" starts at offset 0, where the first new record would overwrite the header.
    if (mode == tri_out_mode_append && std::fseek(f, 0, SEEK_END) != 0) {
        std::fclose(f);
        return -2;
    }
    g_tri_out = tri_out_state{f, tri_out_handle, mode};
    return tri_out_handle;
}

int tri_out_read_header(int handle, tri_header* h) {
    if (!is_open(handle)) return -3;
    if (g_tri_out.mode != tri_out_mode_read || h == nullptr) return -1;
    return tri_header_read(g_tri_out.stream, h, false) ? 0 : -2;
}

int tri_out_read_triangle(int handle, facet_rec* r) {
    if (!is_open(handle)) return -3;
    if (g_tri_out.mode != tri_out_mode_read || r == nullptr) return -1;
    return tri_record_read(g_tri_out.stream, r) ? 0 : -2;
}

int tri_out_write_header(int handle, const tri_header* h) {
    if (!is_open(handle)) return -3;
    if (g_tri_out.mode != tri_out_mode_create || h == nullptr) return -1;
    if (!tri_header_write(g_tri_out.stream, h)) return -2;
    g_tri_out_min = vec3{tri_out_box_start, tri_out_box_start, tri_out_box_start};
    g_tri_out_max = vec3{-tri_out_box_start, -tri_out_box_start, -tri_out_box_start};
    g_tri_out_tracking = true;
    return 0;
}

int tri_out_write_triangle(int handle, const facet_rec* r) {
    if (!is_open(handle)) return -3;
    if ((g_tri_out.mode != tri_out_mode_create && g_tri_out.mode != tri_out_mode_append) ||
        r == nullptr)
        return -1;
    if (!tri_record_write(g_tri_out.stream, r)) return -2;
    // Comes after the successful write, so a record that failed does not widen the box.
    tri_out_box_extend(r);
    return 0;
}

void tri_out_box_extend(const facet_rec* r) {
    if (r == nullptr) return;
    for (const vec3& c : r->corner) widen(c);
}

int tri_out_close(int handle) {
    if (!is_open(handle)) return -1;
    int result = 0;
    // The result is the record count, or -2 when the header could not be rewritten; the file is
    // closed either way.
    if (g_tri_out.mode == tri_out_mode_create || g_tri_out.mode == tri_out_mode_append)
        result = finish_written();
    close_stream();
    return result;
}

}  // namespace tarnwick
