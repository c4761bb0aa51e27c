// The level contour work file (".zpa"): one binary record per contour, written field by field
// in little-endian order and appended one record at a time; the reader takes the whole file
// into a list, drops repeated points and duplicate contours. Also the boundary-text dump of a
// contour for diagnostics.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cycle/base/capacity.h"
#include "cycle/base/error.h"
#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "models/binio.h"
#include "zlevel/exchange/zlevel_state.h"
#include "zlevel/exchange/zpath_list.h"

namespace tarnwick {
namespace {

// Header field offsets of a record.
constexpr std::size_t off_count = 0;
constexpr std::size_t off_capacity = 4;
constexpr std::size_t off_box = 8;
constexpr std::size_t off_entry = 40;
constexpr std::size_t off_inner = 56;
constexpr std::size_t off_z = 72;
constexpr std::size_t off_area = 80;
// Seven 4-byte integers start here and end at 116, where the flags begin. The flags end at 120,
// and 16 more bytes complete the 136-byte header.
constexpr std::size_t off_closed = 88;
constexpr std::size_t off_flags = 116;
constexpr std::size_t header_size = static_cast<std::size_t>(zpath_file_header_size);

void encode_header(const zPath* zp, unsigned char* b) {
    // The clear covers bytes 120 to 135, which no put below reaches, so no stack contents get into
    // the file.
    std::memset(b, 0, header_size);
    binio_put_i32(b + off_count, zp->count);
    binio_put_i32(b + off_capacity, zp->capacity);
    const double box[4] = {zp->min_x, zp->min_y, zp->max_x, zp->max_y};
    for (int i = 0; i < 4; ++i) binio_put_f64(b + off_box + 8 * i, box[i]);
    binio_put_f64(b + off_entry, zp->entry_x);
    binio_put_f64(b + off_entry + 8, zp->entry_y);
    binio_put_f64(b + off_inner, zp->inner_x);
    binio_put_f64(b + off_inner + 8, zp->inner_y);
    binio_put_f64(b + off_z, zp->z);
    binio_put_f64(b + off_area, zp->area);
    // The order here is the file layout: decode_header reads the same fields at off_closed plus 0,
    // 4, 8 and so on. The seventh slot is the reserved word, written as 0 and set to 0 on reading.
    const std::int32_t ints[7] = {zp->closed,      zp->orientation, zp->material_inside,
                                  zp->depth,       zp->entry_index, zp->inner_index, 0};
    for (int i = 0; i < 7; ++i) binio_put_i32(b + off_closed + 4 * i, ints[i]);
    binio_put_u32(b + off_flags, zp->flags);
    // The four words after the flags held array references in memory; the file gets zeros.
}

// Fills the scalar fields only. The array pointers stay as the caller set them, and count is taken
// unchecked, so the caller must test it before it sizes arrays by it.
void decode_header(const unsigned char* b, zPath* zp) {
    zp->count = binio_get_i32(b + off_count);
    zp->capacity = binio_get_i32(b + off_capacity);
    zp->min_x = binio_get_f64(b + off_box);
    zp->min_y = binio_get_f64(b + off_box + 8);
    zp->max_x = binio_get_f64(b + off_box + 16);
    zp->max_y = binio_get_f64(b + off_box + 24);
    zp->entry_x = binio_get_f64(b + off_entry);
    zp->entry_y = binio_get_f64(b + off_entry + 8);
    zp->inner_x = binio_get_f64(b + off_inner);
    zp->inner_y = binio_get_f64(b + off_inner + 8);
    zp->z = binio_get_f64(b + off_z);
    zp->area = binio_get_f64(b + off_area);
    zp->closed = binio_get_i32(b + off_closed);
    zp->orientation = binio_get_i32(b + off_closed + 4);
    zp->material_inside = binio_get_i32(b + off_closed + 8);
    zp->depth = binio_get_i32(b + off_closed + 12);
    zp->entry_index = binio_get_i32(b + off_closed + 16);
    zp->inner_index = binio_get_i32(b + off_closed + 20);
    zp->reserved = 0;
    zp->flags = binio_get_u32(b + off_flags);
}

// Writes n values of 4 bytes each (floats or i32) as one write; false when it falls short.
template <class T>
bool write_words(std::FILE* f, const T* values, std::int64_t n) {
    static_assert(sizeof(T) == 4);
    std::vector<unsigned char> bytes;
    if (!capacity_reserve(bytes, static_cast<std::size_t>(n) * 4)) return false;
    bytes.resize(static_cast<std::size_t>(n) * 4);
    for (std::int64_t i = 0; i < n; ++i) {
        std::uint32_t w = 0;
        // Copying the bit pattern lets one routine serve floats and integers and keeps each value
        // exact; binio_put_u32 then fixes the byte order.
        std::memcpy(&w, &values[i], 4);
        binio_put_u32(bytes.data() + 4 * i, w);
    }
    // With n == 0 nothing is written and the result is true, so an empty contour is a header
    // alone.
    return n == 0 || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

// The counterpart of write_words. The caller lends the byte buffer so that its storage is reused
// from array to array and record to record. A short read returns false before any value is stored.
template <class T>
bool read_words(std::FILE* f, T* values, std::int64_t n, std::vector<unsigned char>& bytes) {
    static_assert(sizeof(T) == 4);
    bytes.resize(static_cast<std::size_t>(n) * 4);
    if (n > 0 && std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) return false;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::uint32_t w = binio_get_u32(bytes.data() + 4 * i);
        std::memcpy(&values[i], &w, 4);
    }
    return true;
}

// The reader's failure: reported with the line of the failing step.
zpath_list* read_failed(std::FILE* file, zpath_list* list, zPath* pending, int line) {
    (void)error_report(tw_fail, zpath_source, line);
    (void)zpath_free_arrays(pending);
    (void)zpath_list_free(list);
    std::fclose(file);
    return nullptr;
}

// Two contours of one level are duplicates when their boxes overlap, their orientation, flags
// and material side agree, their areas and box diagonals nearly agree, their box corners nearly
// coincide and every point of b lies on a.
bool is_duplicate(const zPath& a, const zPath& b) {
    // The comparisons are strict, so boxes that only touch still go on to the finer tests.
    if (a.max_x < b.min_x || b.max_x < a.min_x || a.max_y < b.min_y || b.max_y < a.min_y)
        return false;
    if (a.orientation != b.orientation || a.flags != b.flags) return false;
    // Absolute areas take the sign out of the ratio. The test runs both ways because either area
    // may be the larger: 100 and 109 pass, 100 and 111 do not. Two zero areas pass as well.
    const double area_a = std::fabs(a.area), area_b = std::fabs(b.area);
    if (area_a > zpath_dup_area_ratio * area_b || area_b > zpath_dup_area_ratio * area_a)
        return false;
    if (a.material_inside != b.material_inside) return false;
    // da and db are squared diagonals, so the ratio of 1.01 allows the diagonals themselves to
    // differ by only about 0.5 percent.
    const double da = (a.max_x - a.min_x) * (a.max_x - a.min_x) +
                      (a.max_y - a.min_y) * (a.max_y - a.min_y);
    const double db = (b.max_x - b.min_x) * (b.max_x - b.min_x) +
                      (b.max_y - b.min_y) * (b.max_y - b.min_y);
    if (da > zpath_dup_diag_ratio * db || db > zpath_dup_diag_ratio * da) return false;
    // The larger squared diagonal is the scale for the remaining tests. The minimum below also
    // keeps the divisions by g away from zero.
    const double g = std::fmax(da, db);
    if (g < zpath_dup_diag_min) return false;
    const double dmin = (a.min_x - b.min_x) * (a.min_x - b.min_x) +
                        (a.min_y - b.min_y) * (a.min_y - b.min_y);
    const double dmax = (a.max_x - b.max_x) * (a.max_x - b.max_x) +
                        (a.max_y - b.max_y) * (a.max_y - b.max_y);
    // Squared distance over squared diagonal: for a diagonal of 100, g is 10000 and matching
    // corners must lie less than about 0.316 apart.
    if (dmin / g >= zpath_dup_corner_tol || dmax / g >= zpath_dup_corner_tol) return false;
    // Only the points of b are measured against a, not the reverse. With g = 10000 the farthest of
    // them must be closer than 1.0 to a.
    double worst = 0.0;
    for (int i = 0; i < b.count; ++i) {
        const pt2 p{static_cast<double>(b.pts[2 * i]), static_cast<double>(b.pts[2 * i + 1])};
        worst = std::fmax(worst, zpath_point_distance(p, &a));
    }
    return worst / g < zpath_dup_point_tol;
}

}  // namespace

// Opening with "w" empties the file or creates it. Because zpath_append_binary only ever adds
// records, this is how a work file is started afresh. The result is 1 even when the file cannot be
// opened.
int file_truncate(const char* name) {
    if (name == nullptr) return 1;
    if (std::FILE* f = std::fopen(name, "w")) std::fclose(f);
    return 1;
}

int zpath_append_binary(const char* name, const zPath* zp) {
    if (name == nullptr || zp == nullptr || zp->count < 0 || zp->count > zp->capacity) return -1;
    std::FILE* file = std::fopen(name, "a+b");
    if (file == nullptr) return -1;
    unsigned char header[header_size];
    encode_header(zp, header);
    const std::int64_t n = zp->count;
    // The arrays follow the header in the order in which zpath_list_read_file takes them. Once a
    // write fails, the later ones are skipped.
    bool ok = std::fwrite(header, 1, header_size, file) == header_size;
    ok = ok && write_words(file, zp->pts, 2 * n);
    ok = ok && write_words(file, zp->contact_pt, 3 * n);
    ok = ok && write_words(file, zp->contact_ref, n);
    ok = ok && write_words(file, zp->contact_kind, n);
    // Buffered data may reach the disk only on closing, so a failed close counts as a failed
    // write.
    if (std::fclose(file) != 0) ok = false;
    return ok ? 1 : -1;
}

zpath_list* zpath_list_read_file(const char* name) {
    if (name == nullptr) return nullptr;
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) return nullptr;
    // Reading starts at the current position, so this relies on the size query leaving the stream
    // at the beginning. A negative size switches off the upper limit on the count below.
    const long long size = binio_file_size(file);
    // count, capacity and items are used below without being set, so the loop depends on the
    // allocation being zero-filled.
    auto* list = capacity_alloc<zpath_list>(1);
    if (list == nullptr) {
        std::fclose(file);
        return nullptr;
    }
    std::vector<unsigned char> bytes;
    long long offset = 0;
    for (;;) {
        unsigned char header[header_size];
        // A header that cannot be read whole is the end of the file.
        if (std::fread(header, 1, header_size, file) != header_size) break;
        offset += zpath_file_header_size;
        if (list->count >= list->capacity) {
            // The first record makes room for 500 entries and the 501st for 1000. The comparison
            // is arranged so that the sum cannot overflow.
            if (list->capacity > INT32_MAX - zpath_read_grow ||
                !capacity_realloc(&list->items, list->capacity + zpath_read_grow))
                return read_failed(file, list, nullptr, __LINE__);
            list->capacity += zpath_read_grow;
        }
        zPath zp{};
        decode_header(header, &zp);
        // The count must fit in what is left of the file: a negative or oversized count would
        // otherwise ask for arrays the file cannot fill.
        const std::int64_t n = zp.count;
        // The division rounds down: with 300 bytes left, 10 points fit (280 bytes) and a count of
        // 11 is refused.
        if (n < 0 || (size >= 0 && n > (size - offset) / zpath_file_point_size))
            return read_failed(file, list, nullptr, __LINE__);
        if (!zpath_alloc_arrays(&zp, zp.count)) return read_failed(file, list, nullptr, __LINE__);
        // From here on the record owns arrays that the list does not know yet, so a failure passes
        // &zp to read_failed to have them freed.
        if (!read_words(file, zp.pts, 2 * n, bytes) ||
            !read_words(file, zp.contact_pt, 3 * n, bytes) ||
            !read_words(file, zp.contact_ref, n, bytes) ||
            !read_words(file, zp.contact_kind, n, bytes))
            return read_failed(file, list, &zp, __LINE__);
        offset += n * zpath_file_point_size;
        // The stored capacity describes the writer's arrays; these were allocated for count
        // points.
        zp.capacity = zp.count;
        zpath_remove_repeats(&zp, zpath_repeats_drop);
        // The struct copy hands the arrays to the list, so zp must not free them afterwards.
        list->items[list->count++] = zp;
    }
    (void)zpath_list_remove_duplicates(list);
    std::fclose(file);
    return list;
}

int zpath_append_bnd_text(const zPath* zp, const char* name) {
    if (name == nullptr || name[0] == '\0') return -1;
    if (zp == nullptr || zp->count <= 0) return 0;
    std::FILE* file = std::fopen(name, "a+");
    if (file == nullptr) return -1;
    // The block number lives in the shared Z-level state and goes up with each dump, whichever
    // file it goes to.
    std::fprintf(file, "**BND%d **WZ\n", g_zlevel_state.kept.zpath_bnd_block++);
    char x[num_fixed_size], y[num_fixed_size], z[num_fixed_size];
    num_fixed(z, sizeof z, zp->z, 12);
    // One pass more than there are points: the modulo brings the first point back as the last
    // line, so 4 points give 5 lines whether or not the contour is marked closed.
    for (int i = 0; i <= zp->count; ++i) {
        const int k = i % zp->count;
        num_fixed(x, sizeof x, zp->pts[2 * k], 12);
        num_fixed(y, sizeof y, zp->pts[2 * k + 1], 12);
        std::fprintf(file, "X%s Y%s Z%s\n", x, y, z);
    }
    std::fputs("**END\n", file);
    std::fclose(file);
    return 1;
}

int zpath_list_remove_duplicates(zpath_list* list) {
    if (list == nullptr) return 1;
    bool sorted = true;
    for (int i = 1; i < list->count; ++i) {
        // Equal heights keep the list sorted; a single rise in z clears the flag and makes the
        // loop below compare every pair.
        if (list->items[i].z > list->items[i - 1].z) sorted = false;
    }
    for (int a = 0; a < list->count; ++a) {
        // This reference stays valid during removals, because they shift only entries behind a and
        // do not reallocate the list.
        const zPath& A = list->items[a];
        // b has no step in the loop head: after a removal the next entry slides into position b
        // and must be tested there. The earlier contour of a pair is the one that stays.
        for (int b = a + 1; b < list->count;) {
            const zPath& B = list->items[b];
            if (std::fabs(A.z - B.z) >= zpath_same_level) {
                // In descending order every later entry lies at least as far below A, so no
                // further partner can follow.
                if (sorted) break;
                ++b;
                continue;
            }
            if (!is_duplicate(A, B)) {
                ++b;
                continue;
            }
            (void)zpath_list_remove(list, b);
            (void)error_log_text("Indentischer zPath entfernt");
        }
    }
    return 1;
}

}  // namespace tarnwick
