// The header and record layout of binary triangle files, and the 1300-byte reading form.
#include "models/tri_file.h"

#include <cstring>

#include "models/binio.h"

namespace tarnwick {
namespace {

// Reads binary triangle files through one module-wide open file, and supplies the field-by-field
// header and record routines that take any stream. An open fills g_tri_file, and header and record
// reads then advance that stream in file order, so the header has to be read before the first
// triangle. The calls with a handle check it against the state and pass on to the plain ones.
// Closing, or the start of a run, clears the state and allows the next open.
constexpr int tri_mode_read = 1;
constexpr int tri_handle = 1;

struct tri_file_state {
    std::FILE* stream;
    int marker;  // 0 closed, else the handle of the open file
    int mode;
};

// A zero marker means closed, so a handle of 0 would equal it; this is why the handle checks test
// the marker for 0 before comparing.
constinit tri_file_state g_tri_file{};

bool read_vec3(std::FILE* f, vec3* v) {
    return binio_read_f64(f, &v->x) && binio_read_f64(f, &v->y) && binio_read_f64(f, &v->z);
}

bool write_vec3(std::FILE* f, const vec3& v) {
    return binio_write_f64(f, v.x) && binio_write_f64(f, v.y) && binio_write_f64(f, v.z);
}

}  // namespace

// Reads from the current position without seeking, so the stream must stand at the header's start.
// The first part takes 4 + 5 x 24 + 16 x 8 + 4 = 256 bytes. Clearing the header first leaves zeros
// in whatever is not read, including the groups when full is false.
bool tri_header_read(std::FILE* f, tri_header* h, bool full) {
    *h = tri_header{};
    bool ok = binio_read_f32(f, &h->version) && read_vec3(f, &h->box_min) &&
              read_vec3(f, &h->box_max) && read_vec3(f, &h->box_min2) &&
              read_vec3(f, &h->box_max2) && read_vec3(f, &h->centre);
    for (double& m : h->matrix) ok = ok && binio_read_f64(f, &m);
    ok = ok && binio_read_i32(f, &h->count);
    if (!ok || !full) return ok;
    ok = binio_read_i32(f, &h->header_size) && binio_read_i32(f, &h->record_size);
    // Each group takes 4 + 128 + 8 + 8 = 148 bytes, so seven of them after the two sizes end at
    // 264 + 1036 = 1300.
    for (tri_group& g : h->groups) {
        ok = ok && binio_read_i32(f, &g.value) && binio_read_bytes(f, g.name, sizeof g.name) &&
             binio_read_f64(f, &g.first) && binio_read_f64(f, &g.allowance);
        // A name that fills all 128 bytes loses its last character, so that string functions stop
        // inside the array.
        g.name[sizeof g.name - 1] = '\0';
    }
    return ok;
}

bool tri_header_write(std::FILE* f, const tri_header* h) {
    bool ok = binio_write_f32(f, h->version) && write_vec3(f, h->box_min) &&
              write_vec3(f, h->box_max) && write_vec3(f, h->box_min2) &&
              write_vec3(f, h->box_max2) && write_vec3(f, h->centre);
    for (const double m : h->matrix) ok = ok && binio_write_f64(f, m);
    return ok && binio_write_i32(f, h->count);
}

// A record is 2 + 4 x 24 = 98 bytes. After a short read the corners not reached stay zero, but the
// result is false.
bool tri_record_read(std::FILE* f, facet_rec* r) {
    *r = facet_rec{};
    bool ok = binio_read_u16(f, &r->flags);
    for (vec3& c : r->corner) ok = ok && read_vec3(f, &c);
    return ok;
}

bool tri_record_write(std::FILE* f, const facet_rec* r) {
    bool ok = binio_write_u16(f, r->flags);
    for (const vec3& c : r->corner) ok = ok && write_vec3(f, c);
    return ok;
}

int tri_file_version(const char* path, double* version) {
    std::FILE* f = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (f == nullptr) return -1;
    float v = 0.0F;
    const bool ok = binio_read_f32(f, &v);
    std::fclose(f);
    if (!ok) return -2;
    // Widening the f32 keeps its rounding: a stored 1.1 arrives as about 1.10000002, so exact
    // comparison with a decimal value fails. On failure the caller's value is not touched.
    if (version != nullptr) *version = static_cast<double>(v);
    return 1;
}

void tri_file_run_start() {
    if (g_tri_file.stream != nullptr) std::fclose(g_tri_file.stream);
    g_tri_file = tri_file_state{};
}

int tri_file_open(const char* path, int mode) {
    if (mode != tri_mode_read) return -1;
    if (g_tri_file.marker != 0) return -3;
    std::FILE* f = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (f == nullptr) return -2;
    // The state is set only after the file has opened, so a failed open leaves the module closed
    // and ready for another try.
    g_tri_file = tri_file_state{f, tri_handle, mode};
    return tri_handle;
}

int tri_file_read_header(tri_header* h) {
    if (g_tri_file.stream == nullptr || h == nullptr) return -1;
    return tri_header_read(g_tri_file.stream, h, true) ? 0 : -1;
}

int tri_file_header(int handle, tri_header* h) {
    if (g_tri_file.marker == 0 || handle != g_tri_file.marker) return -3;
    if (g_tri_file.mode != tri_mode_read) return -1;
    return tri_file_read_header(h);
}

int tri_file_read_triangle(facet_rec* r) {
    if (g_tri_file.stream == nullptr || r == nullptr) return -1;
    return tri_record_read(g_tri_file.stream, r) ? 0 : -1;
}

int tri_file_next_triangle(int handle, facet_rec* r) {
    if (g_tri_file.marker == 0 || handle != g_tri_file.marker) return -3;
    if (g_tri_file.mode != tri_mode_read) return -1;
    // Turns the plain reader's -1 into -2, because -1 already stands for a wrong mode here; a null
    // record gives -2 as well.
    return tri_file_read_triangle(r) == 0 ? 0 : -2;
}

int tri_flags_group(std::uint16_t flags) {
    const int group = flags & facet_group_mask;
    return group == facet_group_none ? -1 : group;
}

int tri_file_close(int handle) {
    if (g_tri_file.marker == 0 || handle != g_tri_file.marker) return -1;
    tri_header h;
    // The stream stands wherever the last read left it, so it goes back to the start first. The
    // header read here is dropped; only its success counts.
    const bool reread = std::fseek(g_tri_file.stream, 0, SEEK_SET) == 0 &&
                        tri_header_read(g_tri_file.stream, &h, true);
    std::fclose(g_tri_file.stream);
    g_tri_file = tri_file_state{};
    return reread ? 0 : -1;
}

long long tri_file_record_room(const char* path, std::int32_t header_size) {
    std::FILE* f = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (f == nullptr) return -1;
    const long long size = binio_file_size(f);
    std::fclose(f);
    if (size < 0) return -1;
    if (size < header_size) return 0;
    // The division drops an incomplete last record: with a 1300-byte header, a file of 1550 bytes
    // leaves 250, which is room for 2 records of 98.
    return (size - header_size) / facet_file_size;
}

}  // namespace tarnwick
