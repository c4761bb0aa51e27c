// Rest-information files: the writer keeps only the points on either side of a contact jump of
// a scan line; the reader turns pairs of such points into bi-contact points and collects them
// in the run's rest information.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "cycle/base/capacity.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/messages.h"
#include "cycle/base/owner.h"
#include "geom/model.h"
#include "rest/setup/rest_state.h"
#include "rest/setup/rif.h"
#include "rest/setup/rest_show.h"
#include "rest/setup/tolerances.h"

namespace tarnwick {
namespace {

// Each scan line is reduced on writing and rebuilt on reading. rif_write_header has to come first,
// because it leaves the tool in the run state for the jump test of rif_write_line. On the way back
// rif_load calls rif_read for each file, which takes the header, then line after line through
// rif_read_records and rif_line_to_points, and appends the result to one list that is sorted at
// the end. Header lengths are divided by the computation scale on writing and multiplied by it on
// reading, while records pass unscaled, so writer and reader need the same scale for the two to
// match.
constexpr int rif_msg_class = 9;
// Lengths below this count as zero, which keeps the divisions by a length in the fit and in the
// pairing away from zero.
constexpr double rif_zero = 0.00001;

// True only when all n bytes went out. Calls are chained with &&, so nothing more is written after
// the first failure. The bytes go out in the machine's own order, so the little-endian layout
// holds on a little-endian machine.
bool put(std::FILE* f, const void* p, std::size_t n) { return std::fwrite(p, 1, n, f) == n; }
bool get(std::FILE* f, void* p, std::size_t n) { return std::fread(p, 1, n, f) == n; }

bool put_vec(std::FILE* f, const vec3& v) {
    return put(f, &v.x, 8) && put(f, &v.y, 8) && put(f, &v.z, 8);
}
bool get_vec(std::FILE* f, vec3* v) { return get(f, &v->x, 8) && get(f, &v->y, 8) && get(f, &v->z, 8); }

// A record of a line: centre and contact (three doubles each), a flag byte and seven zero bytes.
// Records go through a block of this many at a time, so that a line costs one stdio call per
// block instead of one per number.
constexpr std::size_t record_bytes = 56;
// 64 records of 56 bytes make 3584 bytes. The block must stay a whole multiple of the record size,
// since rif_write_line flushes only when the fill equals the block size exactly.
constexpr std::size_t block_records = 64;
using record_block = std::array<unsigned char, record_bytes * block_records>;

// Returns the position after the 24 bytes, so that calls can follow one another. Copying bytes
// puts no alignment demand on the block.
unsigned char* store_vec(unsigned char* out, const vec3& v) {
    std::memcpy(out, &v.x, 8);
    std::memcpy(out + 8, &v.y, 8);
    std::memcpy(out + 16, &v.z, 8);
    return out + 24;
}
const unsigned char* load_vec(const unsigned char* in, vec3* v) {
    std::memcpy(&v->x, in, 8);
    std::memcpy(&v->y, in + 8, 8);
    std::memcpy(&v->z, in + 16, 8);
    return in + 24;
}

double xy_dist(const vec3& a, const vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Scan rule between two neighbouring points with contact.
bool contact_jump(const rif_writer_tool& t, const vec3& c0, const vec3& p0, const vec3& c1,
                  const vec3& p1) {
    // The limit grows with the tool up to 2: radius 3 gives 1.5, radius 4 and above give 2.
    const double d = std::min(2.0, t.radius / 2.0);
    if (xy_dist(p0, p1) >= d) return true;
    // Contacts one above the other, as on a steep wall, have almost no distance in plan, so tools
    // other than a ball are also tested by contact height.
    if (t.type != tool_type_ball && std::fabs(p1.z - p0.z) > 1.0) return true;
    return t.type == tool_type_torus &&
           torus_contacts_apart(t.radius, t.corner, c0, p0, c1, p1) != 0;
}

}  // namespace

// Both contacts must lie outside the flat bottom, at least radius - corner from the axis in plan,
// less a small share of the radius as tolerance; with radius 10 and corner 2 that is just under 8.
// Only then do the directions from axis to contact say anything, and they are compared by angle.
int torus_side_contacts_apart(double radius, double corner, const vec3& ca, const vec3& pa,
                              const vec3& cb, const vec3& pb) {
    const double side = radius - corner - rif_side_rel_tol * radius;
    if (xy_dist(ca, pa) < side || xy_dist(cb, pb) < side) return 0;
    return std::fabs(angle_diff(pa.x - ca.x, pa.y - ca.y, pb.x - cb.x, pb.y - cb.y)) > rif_side_angle_apart ? 1 : 0;
}

// Contacts round the side are tried first, then contacts at different heights of the corner
// rounding. For the second test the height below the centre gives the horizontal leg on the corner
// circle: corner 5 and a drop of 3 give the leg 4, and the pair (4, 3) is the direction compared.
int torus_contacts_apart(double radius, double corner, const vec3& ca, const vec3& pa,
                         const vec3& cb, const vec3& pb) {
    if (torus_side_contacts_apart(radius, corner, ca, pa, cb, pb) != 0) return 1;
    if (std::fabs(pa.z - pb.z) < 1.0) return 0;
    const double da = ca.z - pa.z;
    const double db = cb.z - pb.z;
    const double qa = corner * corner - da * da;
    const double qb = corner * corner - db * db;
    // A contact further from the centre height than the corner radius is not on the corner circle;
    // the root would have no real value, so the pair counts as not apart.
    if (qa < 0.0 || qb < 0.0) return 0;
    return std::fabs(angle_diff(std::sqrt(qa), da, std::sqrt(qb), db)) > rif_corner_angle_apart ? 1 : 0;
}

// Changes the caller's header: its five lengths are in input units afterwards, also when writing
// fails, so a second call with the same record would divide them again. The frames are written as
// they stand.
int rif_write_header(std::FILE* file, rif_header* h) {
    if (file == nullptr || h == nullptr) return -1;
    h->mark = rif_format_mark;
    // Taken before the division, because rif_write_line compares contacts in computation units. At
    // load the kept tool has radius 0, for which the jump limit is 0 and every neighbouring pair
    // with contact would count as a jump.
    g_rest_state.rif_writer = rif_writer_tool{h->tool_type, h->radius, h->corner};
    const double s = comp_scale;
    h->radius /= s;
    h->corner /= s;
    h->radius2 /= s;
    h->top_z /= s;
    h->bottom_z /= s;
    bool ok = put(file, &h->mark, 4) && put(file, &h->tool_type, 4) && put(file, &h->radius, 8) &&
              put(file, &h->corner, 8) && put(file, &h->radius2, 8) && put(file, &h->top_z, 8) &&
              put(file, &h->bottom_z, 8);
    for (const vec3& v : h->nc_frame) ok = ok && put_vec(file, v);
    for (const vec3& v : h->tool_frame) ok = ok && put_vec(file, v);
    return ok ? 0 : -1;
}

// Works on a copy of the marks, so the caller's stay as they are. A nonzero mark means contact,
// and only neighbours that both have contact are compared. count is replaced only after everything
// is written; on -1 it still holds the number of points passed in.
int rif_write_line(std::FILE* file, std::int32_t* count, const vec3* centres,
                   const vec3* contacts, const std::int32_t* marks) {
    if (file == nullptr || count == nullptr || *count < 0) return -1;
    const std::int32_t n = *count;
    std::vector<std::int32_t> m(marks, marks + n);
    for (std::int32_t i = 1; i < n; ++i) {
        if (m[i] == 0 || m[i - 1] == 0) continue;
        if (contact_jump(g_rest_state.rif_writer, centres[i - 1], contacts[i - 1], centres[i],
                         contacts[i])) {
            // Both sides of the jump are kept, even if the previous step had marked the left one
            // 2. With a ball of radius 10 and contacts at x 0, 1, 6 and 7 the only step of 2 or
            // more is from 1 to 6, so those two points are written.
            m[i - 1] = 3;
            m[i] = 3;
        } else {
            m[i] = 2;
        }
    }
    // The number goes ahead of the records in the file, so it is counted before any record is
    // written. A line without jumps still gets its count of 0.
    std::uint32_t written = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (m[i] == 3) ++written;
    }
    if (!put(file, &written, 4)) return -1;
    // The flag lands at byte 48 of the record, after the two vectors of 24 bytes, where
    // rif_read_records picks it up.
    static constexpr std::uint8_t tail[8] = {1, 0, 0, 0, 0, 0, 0, 0};  // flag and zero pad
    record_block block;
    std::size_t used = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (m[i] != 3) continue;
        unsigned char* out = block.data() + used;
        out = store_vec(out, centres[i]);
        out = store_vec(out, contacts[i]);
        std::memcpy(out, tail, 8);
        used += record_bytes;
        if (used == block.size()) {
            if (!put(file, block.data(), used)) return -1;
            used = 0;
        }
    }
    // The last, partly filled block; nothing is left over when the number of records is a multiple
    // of 64.
    if (used > 0 && !put(file, block.data(), used)) return -1;
    *count = static_cast<std::int32_t>(written);
    return 0;
}

// The fields are read one by one in the order rif_write_header puts them, so a change to one needs
// the same change in the other. The lengths are scaled only after the whole header has been read.
int rif_read_header(std::FILE* file, rif_header* h) {
    if (file == nullptr || h == nullptr) return -1;
    bool ok = get(file, &h->mark, 4) && get(file, &h->tool_type, 4) && get(file, &h->radius, 8) &&
              get(file, &h->corner, 8) && get(file, &h->radius2, 8) && get(file, &h->top_z, 8) &&
              get(file, &h->bottom_z, 8);
    for (vec3& v : h->nc_frame) ok = ok && get_vec(file, &v);
    for (vec3& v : h->tool_frame) ok = ok && get_vec(file, &v);
    if (!ok) return -1;
    const double s = comp_scale;
    h->radius *= s;
    h->corner *= s;
    h->radius2 *= s;
    h->top_z *= s;
    h->bottom_z *= s;
    return 0;
}

// The end of the file also gives -1, as no count can be read there, and rif_read ends its loop on
// it. count is set on success only, though records may already hold part of a line that failed.
int rif_read_records(std::FILE* file, std::int32_t* count, rif_record* records,
                     std::int32_t max) {
    std::uint32_t n = 0;
    if (file == nullptr || !get(file, &n, 4)) return -1;
    // The count comes from the file: never past the reader's buffer.
    if (n > static_cast<std::uint32_t>(max)) return -1;
    record_block block;
    for (std::uint32_t first = 0; first < n;) {
        // The last block asks only for what remains, so the bytes of the next line stay in the
        // file: 150 records are read as 64, 64 and 22.
        const std::uint32_t want = std::min<std::uint32_t>(n - first, block_records);
        const std::size_t got = std::fread(block.data(), 1, want * record_bytes, file);
        // The whole records of a short block are stored before the line fails.
        const std::size_t whole = got / record_bytes;
        const unsigned char* in = block.data();
        for (std::size_t k = 0; k < whole; ++k, in += record_bytes) {
            rif_record& r = records[first + k];
            (void)load_vec(load_vec(in, &r.centre), &r.contact);
            r.flag = in[48];
        }
        if (whole < want) return -1;
        first += want;
    }
    *count = static_cast<std::int32_t>(n);
    return 0;
}

// For a ball the radius argument is not used: the sphere is the one about the centre through the
// first contact. For other tools heights are capped at the centre's, and only the second contact
// is moved in plan. The heights may already be capped when 0 is returned.
int bicontact_point_fit(bicontact_point* p, int type, double r, double k) {
    if (type == tool_type_ball) {
        vec3 u{p->second.x - p->first.x, p->second.y - p->first.y, p->second.z - p->first.z};
        const double len = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
        if (len < rif_zero) return 0;
        u = vec3{u.x / len, u.y / len, u.z / len};
        const vec3 w{p->centre.x - p->first.x, p->centre.y - p->first.y, p->centre.z - p->first.z};
        // The line from the first contact towards the second meets the sphere again at twice the
        // projection of the centre. Centre (0, 0, 5), first (0, 0, 0) and second (4, 0, 4) give t
        // = 7.07 and the new second contact (5, 0, 5).
        const double t = 2.0 * (u.x * w.x + u.y * w.y + u.z * w.z);
        p->second = vec3{p->first.x + t * u.x, p->first.y + t * u.y, p->first.z + t * u.z};
        // Above the centre the point goes to the sphere's widest circle, in the same direction in
        // plan. Straight above the centre there is no such direction and the point stays.
        if (p->second.z > p->centre.z) {
            const double dist = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
            const double hx = p->second.x - p->centre.x;
            const double hy = p->second.y - p->centre.y;
            const double h = std::hypot(hx, hy);
            if (h >= rif_zero) {
                p->second = vec3{p->centre.x + hx / h * dist, p->centre.y + hy / h * dist, p->centre.z};
            }
        }
        return 1;
    }
    if (p->first.z > p->centre.z) p->first.z = p->centre.z;
    if (p->second.z > p->centre.z) p->second.z = p->centre.z;
    const double hx = p->second.x - p->centre.x;
    const double hy = p->second.y - p->centre.y;
    const double d = std::hypot(hx, hy);
    if (d < rif_zero) return 0;
    // The distance from the axis is brought into radius - corner to radius: with radius 10 and
    // corner 2, 6 becomes 8, 12 becomes 10 and 9 stays.
    double target = d;
    if (d < r - k) target = r - k;
    if (d > r) target = r;
    p->second.x = p->centre.x + hx / d * target;
    p->second.y = p->centre.y + hy / d * target;
    return 1;
}

namespace {

// A frame with x along v (horizontal, unit), y across, z up: its inverse takes a world
// direction to (along, across, up), which for this orthonormal frame is the transpose.
vec3 to_frame(const vec3& v, const vec3& d) {
    // Holds only for v of length 1 with z 0; the caller normalises the travel direction first.
    return vec3{v.x * d.x + v.y * d.y, -v.y * d.x + v.x * d.y, d.z};
}

// One file line into bi-contact points; false when the line holds too many.
bool rif_line_to_points(const rif_header& h, double limit, const rif_record* rec, std::int32_t n,
                        std::vector<bicontact_point>* out) {
    out->clear();
    const double r = h.radius;
    const double k = h.corner;
    // Least distance in plan between two contacts. With the factor 0.4 a radius of 3 gives 1.2;
    // from radius 4 on it is 2.
    const double big_l = r / 2.0 < 2.0 ? g_rest_state.release.rif_near_factor * r : 2.0;
    // Neighbours in the file need not belong to one jump, so each pair is tested again. A rejected
    // pair moves on by one record, an accepted one by two: of four records, 0-1 and 2-3 can both
    // give a point, and 1-2 is tried only if 0-1 gave none.
    for (std::int32_t j = 1; j < n; ++j) {
        const rif_record& p = rec[j - 1];
        const rif_record& q = rec[j];
        if (p.flag == 0 || q.flag == 0) continue;
        vec3 v{q.centre.x - p.centre.x, q.centre.y - p.centre.y, 0.0};
        const double len = std::hypot(v.x, v.y);
        // Without a move in plan there is no travel direction to build the frame on.
        if (len < rif_zero) continue;
        v = vec3{v.x / len, v.y / len, 0.0};
        const vec3 u1 = to_frame(v, vec3{p.contact.x - p.centre.x, p.contact.y - p.centre.y,
                                         p.contact.z - p.centre.z});
        const vec3 u2 = to_frame(v, vec3{q.contact.x - q.centre.x, q.contact.y - q.centre.y,
                                         q.contact.z - q.centre.z});
        double angle = 0.0;
        double dist = 0.0;
        if (h.tool_type == tool_type_ball) {
            // Compared in the upright plane along the travel; the part across it is left out.
            angle = angle_diff(u1.x, u1.z, u2.x, u2.z);
            dist = xy_dist(p.contact, q.contact);
        } else {
            // Other tools are judged by where the contact sits on the tool. Angle and distance
            // stay 0 unless a case sets force, so the common test below then rejects the pair.
            const bool pb = contact_on_bottom(p.centre, p.contact, r, k) != 0;
            const bool qb = contact_on_bottom(q.centre, q.contact, r, k) != 0;
            bool force = false;
            if (!pb && !qb) {
                force = h.tool_type == tool_type_torus &&
                        torus_contacts_apart(r, k, p.centre, p.contact, q.centre, q.contact) != 0;
            } else if (pb && !qb) {
                // Only a step up counts: the tool stands lower where it rests on its bottom than
                // where its side or corner touches. The next case is the same with the two points
                // exchanged.
                force = p.centre.z < q.centre.z;
            } else if (!pb && qb) {
                force = q.centre.z < p.centre.z;
            } else {
                force = std::fabs(p.centre.z - q.centre.z) > 1.0;
            }
            if (force) {
                // Values just past both limits, so that a forced pair passes the test shared with
                // the ball.
                angle = limit + 1.0;
                dist = big_l + 1.0;
            }
        }
        if (!(angle > limit && dist > big_l)) continue;
        bicontact_point b{};
        const vec3 w{q.centre.x - p.centre.x, q.centre.y - p.centre.y, q.centre.z - p.centre.z};
        // The lower contact and its tool centre are kept, and the other contact is shifted by the
        // tool's move so that both belong to one position. With centres at x 0 and 1 and Q lower,
        // a P contact at x -4 becomes -3. At equal height Q is kept.
        if (q.contact.z <= p.contact.z) {
            b.first = q.contact;
            b.second = vec3{p.contact.x + w.x, p.contact.y + w.y, p.contact.z + w.z};
            b.centre = q.centre;
        } else {
            b.first = p.contact;
            b.second = vec3{q.contact.x - w.x, q.contact.y - w.y, q.contact.z - w.z};
            b.centre = p.centre;
        }
        (void)bicontact_point_fit(&b, h.tool_type, r, k);
        // Measured again because the shift and the fit have moved the contacts. A point dropped
        // here does not use up Q, which is then paired with the next record.
        const double apart = xy_dist(b.first, b.second);
        if (h.tool_type == tool_type_ball && apart < big_l) continue;
        if (h.tool_type == tool_type_torus && apart < 0.1 * k) continue;
        if (static_cast<std::int32_t>(out->size()) >= rif_line_points_max) {
            (void)msg_string(rif_msg_class, rif_msg_line_points,
                             "* Zahl der Restflaechen pro Bahn zu gross", "");
            return false;
        }
        out->push_back(b);
        if (g_rest_state.release.show_rif_contacts) {
            // Every kept point is shown (only with *SHOW_AREAS).
            profile_show_segment(&b.first, &b.second);
            profile_show_point(&b.centre);
        }
        ++j;  // Q is used up: the next pair starts after it
    }
    return true;
}

}  // namespace

rif_list* rif_info() { return g_rest_state.rif_info; }

// The pointer is cleared so that rif_info reports nothing loaded and the next rif_load starts a
// new list.
void rif_info_free() {
    rif_list_free(g_rest_state.rif_info);
    g_rest_state.rif_info = nullptr;
}

const rif_header& rif_last_header() { return g_rest_state.last_header; }

// A null name becomes an empty one, and a name of more than 256 characters is cut to fit.
void rif_params_fill(rif_read_params* params, const char* first_file) {
    if (params == nullptr) return;
    std::snprintf(params->first_file, sizeof params->first_file, "%s",
                  first_file != nullptr ? first_file : "");
    params->break_angle = 5.0;
}

// Appends to the list and does not sort it; rif_load does that after the last file. Points of
// lines already read stay in the list when a later append fails. Without params the break angle is
// 5 degrees.
int rif_read(rif_list* list, const rif_read_params* params, const char* path) {
    file_owner file{path != nullptr ? std::fopen(path, "rb") : nullptr};
    if (!file) {
        (void)msg_string(rif_msg_class, rif_msg_open,
                         "* Fehler: Restflaechen Informations Datei %s nicht zu oeffnen",
                         path != nullptr ? path : "");
        return -3;
    }
    std::vector<rif_record> records;
    std::vector<bicontact_point> points;
    const std::int32_t records_max = g_rest_state.release.rif_records_max;
    if (!capacity_reserve(records, records_max)) {
        (void)msg_string(rif_msg_class, rif_msg_no_memory, "* Fehler: Kein Speicher fuer Restflaecheninfo", "");
        return -1;
    }
    // Room for the most points one line may give, so that collecting a line needs no further
    // memory; clearing the vector between lines keeps the room.
    if (!capacity_reserve(points, rif_line_points_max)) {
        (void)msg_string(rif_msg_class, rif_msg_no_memory_local,
                         "* Fehler: Kein Speicher fuer lokale Restflaecheninfo", "");
        return -1;
    }
    records.resize(static_cast<std::size_t>(records_max));
    rif_header h{};
    if (rif_read_header(file.get(), &h) != 0) {
        (void)msg_string(rif_msg_class, rif_msg_header,
                         "* Plattenfehler beim Lesen der Restflaechen Information", "");
        return -3;
    }
    // Each file overwrites this, so after two files the second one's header remains.
    g_rest_state.last_header = h;
    const double angle = params != nullptr ? params->break_angle : 5.0;
    // 5 degrees are 0.0873 in radians, and the arc tangent of that gives a limit of about 0.0870.
    const double limit = std::atan(angle * 3.141592653 / 180.0);
    for (;;) {
        std::int32_t n = 0;
        // The file holds no number of lines, so a failed read is the normal end. A line cut short
        // or with a count above the limit ends the loop the same way, and the lines before it
        // still count.
        if (rif_read_records(file.get(), &n, records.data(), records_max) != 0) break;
        if (!rif_line_to_points(h, limit, records.data(), n, &points)) continue;
        if (!points.empty() &&
            rif_list_append(list, points.data(), static_cast<std::int32_t>(points.size())) < 0) {
            return -1;
        }
    }
    return 1;
}

// Adds to a list that is already there, so a fresh start needs rif_info_free first. Null names are
// passed over. A failure drops the whole list, including what it held before the call.
int rif_load(const rif_read_params* params, const char* first, const char* second) {
    if (g_rest_state.rif_info == nullptr) {
        g_rest_state.rif_info = rif_list_new(1000);
        if (g_rest_state.rif_info == nullptr) {
            (void)msg_string(rif_msg_class, rif_msg_no_memory_info, "* Error: No memory for RIF Info", "");
            return -1;
        }
    }
    const char* files[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        if (files[i] == nullptr) continue;
        if (rif_read(g_rest_state.rif_info, params, files[i]) < 0) {
            rif_list_free(g_rest_state.rif_info);
            g_rest_state.rif_info = nullptr;
            for (int j = 0; j <= i; ++j) {
                if (files[j] != nullptr) (void)std::remove(files[j]);
            }
            return -1;
        }
    }
    // Both files may be kept for a later run when *REDO_CFG is set.
    if (!g_rest_state.release.redo_keeps_rif_files || g_cfg_block.redo_cfg == 0) {
        for (const char* f : files) {
            if (f != nullptr) (void)std::remove(f);
        }
    }
    // Sorted once after both files, since records are appended in file order and rif_list_find
    // relies on ascending tool centre x.
    rif_list_sort(g_rest_state.rif_info);
    return 1;
}

}  // namespace tarnwick
