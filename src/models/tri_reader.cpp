// Either form of binary triangle file behind one reading interface.
#include "models/tri_reader.h"

#include <cmath>

#include "models/tri_out.h"

namespace tarnwick {
namespace {

// Reads a binary triangle file record by record, sending each call to the version 1 or the version
// 2 functions by the form kept in the reader. tri_reader_open picks the form, reads the header and
// checks its count; tri_reader_next then yields one record per call, and tri_reader_close ends the
// use. The reader does not track its position, so the caller stops after count records.
constexpr int form_v1 = 1;
constexpr int form_v2 = 2;

bool finite_corners(const facet_rec& rec) {
    for (const vec3& c : rec.corner) {
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return false;
    }
    return true;
}

}  // namespace

int tri_reader_open(const char* path, tri_reader* r) {
    *r = tri_reader{};
    if (path == nullptr || path[0] == '\0') return model_unreadable;
    double version = 0.0;
    if (tri_file_version(path, &version) != 1) return model_unreadable;
    // The negated test also refuses a version that is not a number, for which both comparisons are
    // false.
    if (!(version >= 1.0 && version < 3.0)) return model_bad_data;
    const int form = static_cast<int>(version);
    const int handle = form == form_v1 ? tri_out_open(path, tri_out_mode_read) : tri_file_open(path, 1);
    if (handle < 1) return model_unreadable;
    // Stored before the header is read, so that after a later failure tri_reader_close still finds
    // the open handle and closes it.
    r->form = form;
    r->handle = handle;
    const int got = form == form_v1 ? tri_out_read_header(handle, &r->header)
                                    : tri_file_header(handle, &r->header);
    if (got != 0) return model_bad_data;
    const long long room = tri_file_record_room(
        path, form == form_v1 ? tri_header_size_v1 : tri_header_size_v2);
    // Arrays are allocated from the count: a count the file cannot hold is a damaged header.
    if (r->header.count < 1 || room < 0 || r->header.count > room) return model_bad_data;
    r->count = r->header.count;
    r->room = room > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(room);
    return 0;
}

int tri_reader_next(tri_reader* r, facet_rec* rec) {
    const int got = r->form == form_v1 ? tri_out_read_triangle(r->handle, rec)
                                       : tri_file_next_triangle(r->handle, rec);
    // The corners are looked at only after a successful read.
    if (got != 0 || !finite_corners(*rec)) return model_bad_data;
    return 0;
}

int tri_reader_close(tri_reader* r) {
    if (r == nullptr || r->form == 0) return 0;
    if (r->form == form_v1)
        (void)tri_out_close(r->handle);
    else
        (void)tri_file_close(r->handle);  // a header that cannot be read again changes nothing here
    r->form = 0;
    return 0;
}

}  // namespace tarnwick
