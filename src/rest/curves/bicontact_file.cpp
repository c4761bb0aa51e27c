// Bi-contact curve file (see bicontact_file.h): written and read field by field.
#include "rest/curves/bicontact_file.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "cycle/base/cfg_block.h"
#include "cycle/base/owner.h"
#include "models/binio.h"
#include "rest/setup/rest_setup.h"

namespace tarnwick {
namespace {

// Turns a list of curves into a flat run of bytes and back. Saving checks each curve just before
// writing it, and loading takes the fields in the same order, so write_curve and
// bicontact_curves_load must change together. While loading, a curve belongs to its own owner
// until it joins the list, so an early return frees all that was built so far. The last function
// puts the configuration switch and the folder in front of the save.
bool write_vec(std::FILE* f, const vec3& v) {
    return binio_write_f64(f, v.x) && binio_write_f64(f, v.y) && binio_write_f64(f, v.z);
}

bool write_curve(std::FILE* f, const bicontact_curve& c) {
    std::array<unsigned char, bicontact_crv_header_size> header{};
    binio_put_i32(header.data(), c.count);
    binio_put_i32(header.data() + 4, c.capacity);
    binio_put_f64(header.data() + 8, c.aux_a);
    binio_put_f64(header.data() + 16, c.aux_b);
    // Bytes 24 to 47: addresses and reserved words, meaningless in the file; left zero.
    if (!binio_write_bytes(f, header.data(), header.size())) return false;
    for (std::int32_t i = 0; i < c.count; ++i) {
        const bicontact_point& p = c.points[i];
        if (!write_vec(f, p.first) || !write_vec(f, p.second) || !write_vec(f, p.centre)) return false;
    }
    for (std::int32_t i = 0; i < c.count; ++i) {
        if (!binio_write_f64(f, c.arc[i])) return false;
    }
    return true;
}

vec3 get_vec(const unsigned char* b) {
    return {binio_get_f64(b), binio_get_f64(b + 8), binio_get_f64(b + 16)};
}

// Bytes from the current position to the end of the file; -1 when unknown.
long bytes_left(std::FILE* f) {
    // The position is put back before returning, because the loader goes on reading the points
    // from there.
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(f);
    if (std::fseek(f, here, SEEK_SET) != 0 || end < here) return -1;
    return end - here;
}

}  // namespace

int bicontact_curves_save(const bicontact_curve* list, const char* path) {
    if (list == nullptr || path == nullptr) return -1;
    file_owner f{std::fopen(path, "wb")};
    if (!f) return -1;
    for (const bicontact_curve* c = list; c != nullptr; c = c->next) {
        // An empty curve may lack its arrays, since write_curve then touches neither. A bad curve
        // stops the save after the ones before it have been written.
        if (c->count < 0 || (c->count > 0 && (c->points == nullptr || c->arc == nullptr)))
            return -1;
        if (!write_curve(f.get(), *c)) return -1;
    }
    // Buffered bytes may reach the disk only now, so a full disk can first show here. The release
    // keeps the owner from closing the file a second time.
    if (std::fclose(f.release()) != 0) return -1;
    return 1;
}

bicontact_curve* bicontact_curves_load(const char* path) {
    if (path == nullptr) return nullptr;
    file_owner f{std::fopen(path, "rb")};
    if (!f) return nullptr;
    bicontact_list_owner list{nullptr};
    constexpr long record = bicontact_crv_point_size + bicontact_crv_arc_size;
    for (;;) {
        std::array<unsigned char, bicontact_crv_header_size> header{};
        if (std::fread(header.data(), 1, header.size(), f.get()) != header.size()) break;
        const std::int32_t n = binio_get_i32(header.data());
        // The count must be one the rest of the file can hold: refuse it before allocating.
        const long left = bytes_left(f.get());
        // One point takes 72 + 8 = 80 bytes: with 250 bytes left, 250 / 80 gives 3, so a count of
        // 4 is refused. Dividing the rest, instead of multiplying n, cannot overflow.
        if (n < 0 || left < 0 || n > left / record) return nullptr;
        bicontact_curve_owner c{bicontact_curve_new(n, 1)};
        if (!c) return nullptr;
        std::array<unsigned char, bicontact_crv_point_size> point{};
        for (std::int32_t i = 0; i < n; ++i) {
            if (std::fread(point.data(), 1, point.size(), f.get()) != point.size()) return nullptr;
            c->points[i] = {get_vec(point.data()), get_vec(point.data() + 24),
                            get_vec(point.data() + 48)};
        }
        for (std::int32_t i = 0; i < n; ++i) {
            if (!binio_read_f64(f.get(), &c->arc[i])) return nullptr;
            c->flags[i] = 1;
        }
        c->count = n;
        c->capacity = n;
        c->aux_a = binio_get_f64(header.data() + 8);
        c->aux_b = binio_get_f64(header.data() + 16);
        // The old chain must leave the owner before reset takes c; otherwise reset would free the
        // curves that c->next now points to.
        c->next = list.release();
        list.reset(c.release());
    }
    return list.release();
}

int rest_curves_save_tmp(const bicontact_curve* list) {
    const cfg_block_record& b = g_cfg_block;
    if (b.redo_cfg == 0) return 0;
    std::array<char, 1024> name{};
    if (path_join_dir(b.tmp_dir.data(), bicontact_crv_name, name.data(), name.size()) != 0) return -1;
    return bicontact_curves_save(list, name.data()) == 1 ? 1 : -1;
}

}  // namespace tarnwick
