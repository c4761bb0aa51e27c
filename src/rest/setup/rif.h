// Rest information: the sorted lists of bi-contact points (tool positions that touch the model
// at two points) and the binary work files that the detection scans write them to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "cycle/base/owner.h"
#include "geom/types.h"

namespace tarnwick {

struct bicontact_point {
    vec3 first;   // first contact
    vec3 second;  // second contact
    vec3 centre;  // tool centre
};

struct rif_list {
    std::int32_t count;
    std::int32_t capacity;
    bicontact_point* points;
    std::int32_t* flags;  // 0 free; users mark taken records with other values
};

// Flag of a record that started a trace which stayed empty: never free again and passed by
// when a trace claims records. The record keeps its key, so the x order stays intact.
inline constexpr std::int32_t rif_flag_dead = -1;

// Growth of a list: at least this many records at a time.
inline constexpr std::int32_t rif_list_grow_min = 1000;
// Keys closer than this compare equal.
inline constexpr double rif_key_tol = 0.00001;

[[nodiscard]] rif_list* rif_list_new(std::int32_t capacity);
void rif_list_free(rif_list* list);
using rif_list_owner = owner<rif_list, rif_list_free>;
// 1, or -1 when memory runs out (the list is then unchanged).
[[nodiscard]] int rif_list_append(rif_list* list, const bicontact_point* records, std::int32_t n);
void rif_list_sort(rif_list* list);
// The last record whose key (tool centre x) is not above x; 0 for an empty list or when every
// key is above x.
[[nodiscard]] std::int32_t rif_list_find(const rif_list* list, double x);
[[nodiscard]] std::int32_t rif_list_first_free(const rif_list* list);
[[nodiscard]] int rif_key_compare(const bicontact_point& a, const bicontact_point& b);

// 1 when the contact lies under the flat bottom of the tool at centre.
[[nodiscard]] int contact_on_bottom(const vec3& centre, const vec3& contact, double radius,
                                    double corner);
[[nodiscard]] double angle_diff(double x1, double y1, double x2, double y2);

}  // namespace tarnwick

namespace tarnwick {

// Header of a rest-information file: 240 bytes, little-endian, no padding. The five lengths
// are stored in input units (divided by the computation scale); the records that follow are
// in computation units of the run that wrote them.
struct rif_header {
    std::int32_t mark;  // rif_format_mark on writing; not checked on reading
    std::int32_t tool_type;
    double radius;
    double corner;
    double radius2;
    double top_z;
    double bottom_z;
    vec3 nc_frame[4];    // *NCKO_O, *NCKO_X, *NCKO_Y, *NCKO_Z
    vec3 tool_frame[4];  // *WZKO_O .. *WZKO_Z
};
static_assert(sizeof(rif_header) == 240);

inline constexpr std::int32_t rif_format_mark = 100;
inline constexpr std::size_t rif_header_bytes = 240;
inline constexpr std::size_t rif_record_bytes = 56;
// Fixed buffers of the reader: file records of one line and bi-contact points of one line.
inline constexpr std::int32_t rif_read_records_max = 20000;
inline constexpr std::int32_t rif_read_records_max_earlier = 5000;  // the earlier release's buffer
inline constexpr std::int32_t rif_line_points_max = 500;

inline constexpr int rif_msg_open = 1608;
inline constexpr int rif_msg_no_memory_info = 1300;
inline constexpr int rif_msg_no_memory = 1302;
inline constexpr int rif_msg_no_memory_local = 1303;
inline constexpr int rif_msg_header = 1304;
inline constexpr int rif_msg_line_points = 1305;

// A record of a file line: tool centre, contact point, flag (1 for a written record).
struct rif_record {
    vec3 centre;
    vec3 contact;
    std::uint8_t flag;
};

struct rif_read_params {
    char first_file[257];
    double break_angle;  // degrees
};

// 0, or -1 on a write error or a null file. Keeps type, radius and corner for the lines, then
// divides the five lengths of h by the computation scale in place.
[[nodiscard]] int rif_write_header(std::FILE* file, rif_header* h);
// Keeps only the points on either side of a contact jump and writes them; count returns the
// number written. 0, or -1 on a write error.
[[nodiscard]] int rif_write_line(std::FILE* file, std::int32_t* count, const vec3* centres,
                                 const vec3* contacts, const std::int32_t* marks);
[[nodiscard]] int rif_read_header(std::FILE* file, rif_header* h);
// The count of the next line and its records into records (room for max); 0, or -1 on a short
// read or a count above max.
[[nodiscard]] int rif_read_records(std::FILE* file, std::int32_t* count, rif_record* records,
                                   std::int32_t max);

}  // namespace tarnwick

namespace tarnwick {

// The torus tests of the profile lines on two (tool centre, contact) pairs.
[[nodiscard]] int torus_side_contacts_apart(double radius, double corner, const vec3& centre_a,
                                            const vec3& contact_a, const vec3& centre_b,
                                            const vec3& contact_b);
[[nodiscard]] int torus_contacts_apart(double radius, double corner, const vec3& centre_a,
                                       const vec3& contact_a, const vec3& centre_b,
                                       const vec3& contact_b);
// Moves the second contact onto the tool's surface: 1, or 0 when degenerate.
int bicontact_point_fit(bicontact_point* p, int type, double radius, double corner);

// The run's rest information; null when none is loaded.
[[nodiscard]] rif_list* rif_info();
// Frees the rest information and clears it.
void rif_info_free();
void rif_params_fill(rif_read_params* params, const char* first_file);
// 1, -3 cannot open or read the header, -1 no memory or too many points on a line.
[[nodiscard]] int rif_read(rif_list* list, const rif_read_params* params, const char* path);
// Reads both files into the rest information and removes them: 1 or -1.
[[nodiscard]] int rif_load(const rif_read_params* params, const char* first, const char* second);
// The header of the last file read.
[[nodiscard]] const rif_header& rif_last_header();

}  // namespace tarnwick
