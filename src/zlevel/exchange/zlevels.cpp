// Z-level lists: insertion with merging, constant-step filling, lookup and removal, and the
// binary save and load of a list.
#include "zlevel/exchange/zlevels.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "cycle/base/capacity.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/mem.h"
#include "cycle/base/zfin_settings.h"
#include "models/binio.h"

namespace tarnwick {
namespace {

// Bytes of the saved header (count, top, bottom) and of one saved level (z and tag).
constexpr long long zlevels_file_header = 4 + 8 + 8;
constexpr long long zlevels_file_level = 8 + 2;

// Grows both arrays by zlevels_grow_step; false (the list as it was) when it cannot.
bool grow(zlevels* list) {
    if (list->capacity > std::numeric_limits<std::int32_t>::max() - zlevels_grow_step)
        return false;
    const std::int32_t grown = list->capacity + zlevels_grow_step;
    if (!capacity_realloc(&list->z, grown) || !capacity_realloc(&list->tag, grown)) return false;
    list->capacity = grown;
    return true;
}

// The insertion walk from level `from` on: the levels before it must all lie tolerance + m or
// more above z, where the walk from the first level passes them by.
int insert_from(zlevels* list, double z, double tolerance, std::int16_t tag, double m, int from) {
    if (list == nullptr) return -1;
    if (z > list->top || z < list->bottom) return 0;
    int at = list->count;
    for (int i = from; i < list->count; ++i) {
        if (std::fabs(list->z[i] - z) < tolerance + m) {
            if (z > list->z[i]) list->z[i] = z + m;
            return 0;
        }
        if (list->z[i] < z) {
            at = i;
            break;
        }
    }
    if (list->count >= list->capacity && !grow(list)) return -1;
    const std::size_t tail = static_cast<std::size_t>(list->count - at);
    std::memmove(list->z + at + 1, list->z + at, tail * sizeof(double));
    std::memmove(list->tag + at + 1, list->tag + at, tail * sizeof(std::int16_t));
    list->z[at] = z + m;
    list->tag[at] = tag;
    ++list->count;
    return 1;
}

int insert_with(zlevels* list, double z, double tolerance, std::int16_t tag, double m) {
    return insert_from(list, z, tolerance, tag, m, 0);
}

constexpr double unbounded = std::numeric_limits<double>::infinity();

// The constant-step fill with the merge tolerance m. b only falls, so the levels that the
// insertion walk and the search for the level above b pass by only grow in number: a cursor
// keeps them, and each step costs the few levels near b instead of the whole list.
int fill_with(zlevels* list, double step, double high, double low, double m) {
    if (list == nullptr || std::fabs(step) < zlevels_step_min) return -1;
    // A negative or non-finite step, or an unbounded range, would never reach the bottom.
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(list->top) ||
        !std::isfinite(list->bottom))
        return -1;
    if ((std::fmin(list->top, high) - std::fmax(list->bottom, low)) / step > zlevels_fill_max)
        return -1;
    double b = list->top - step;
    // Far above the window the levels are passed over in one jump to a step or two above it;
    // walking them would take longer than any fill needs.
    if (std::isfinite(high) && (b - high) / step > zlevels_fill_walk_max)
        b -= (std::floor((b - high) / step) - 1.0) * step;
    bool bottom_inserted = false;
    int passed = 0;  // the levels before it lie zlevels_step_min + m or more above b
    for (;;) {
        if (b < list->bottom) b = list->bottom;
        if (b < low) break;
        while (passed < list->count && std::fabs(list->z[passed] - b) >= zlevels_step_min + m &&
               !(list->z[passed] < b))
            ++passed;
        if (std::fabs(b - list->bottom) < zlevels_step_min) {
            if (insert_from(list, b, zlevels_step_min, 0, m, passed) < 0) return -1;
            bottom_inserted = true;
            break;
        }
        double next = b - step;
        // zlevels_find_below from the cursor: the levels before it lie above b.
        int k = passed - 1;
        for (int i = passed; i < list->count && list->z[i] > b; ++i) k = i;
        if (k >= 0 && step - zlevels_step_min >= list->z[k] - b) {
            // An existing level lies less than a step above b: continue a step below it.
            next = list->z[k] - step;
        } else if (b <= high) {
            if (insert_from(list, b, zlevels_step_min, 0, m, passed) < 0) return -1;
        }
        // Far from zero a step may be below the spacing of doubles: the fill would stand still.
        if (!(next < b)) return -1;
        b = next;
    }
    if (bottom_inserted && zfin_finish_pass() == 2 && zfin_skip_last_plane() == 1 && list->count > 0)
        --list->count;
    return 1;
}

}  // namespace

double zlevels_merge_tolerance() {
    return comp_scale * zfin_precision() >= zlevels_merge_precision_limit ? zlevels_merge_coarse
                                                                           : zlevels_merge_fine;
}

zlevels* zlevels_new(std::int32_t capacity, double top, double bottom) {
    if (capacity < 0) capacity = 0;
    auto* list = capacity_alloc<zlevels>(1);
    if (list == nullptr) return nullptr;
    list->z = capacity_alloc<double>(capacity);
    list->tag = capacity_alloc<std::int16_t>(capacity);
    if (list->z == nullptr || list->tag == nullptr) {
        zlevels_free(list);
        return nullptr;
    }
    list->capacity = capacity;
    list->top = top;
    list->bottom = bottom;
    return list;
}

void zlevels_free(zlevels* list) {
    if (list == nullptr) return;
    sys_free(list->z);
    sys_free(list->tag);
    sys_free(list);
}

int zlevels_insert(zlevels* list, double z, double tolerance, std::int16_t tag) {
    return insert_with(list, z, tolerance, tag, zlevels_merge_tolerance());
}

int zlevels_insert_raw(zlevels* list, double z, double tolerance, std::int16_t tag) {
    return insert_with(list, z, tolerance, tag, 0.0);
}

int zlevels_fill_step(zlevels* list, double step) {
    return fill_with(list, step, unbounded, -unbounded, zlevels_merge_tolerance());
}

int zlevels_fill_step_raw(zlevels* list, double step) {
    return fill_with(list, step, unbounded, -unbounded, 0.0);
}

int zlevels_fill_step_within(zlevels* list, double step, double high, double low) {
    return fill_with(list, step, high, low, zlevels_merge_tolerance());
}

int zlevels_find_below(const zlevels* list, double z) {
    if (list == nullptr) return -1;
    int k = -1;
    for (int i = 0; i < list->count && list->z[i] > z; ++i) k = i;
    return k;
}

void zlevels_remove(zlevels* list, int i) {
    if (list == nullptr || i < 0 || i >= list->count) return;
    const std::size_t tail = static_cast<std::size_t>(list->count - i - 1);
    std::memmove(list->z + i, list->z + i + 1, tail * sizeof(double));
    std::memmove(list->tag + i, list->tag + i + 1, tail * sizeof(std::int16_t));
    --list->count;
}

int zlevels_has_near(const zlevels* list, double z, double tolerance) {
    if (list == nullptr) return 0;
    const double m = zlevels_merge_tolerance();
    for (int i = 0; i < list->count; ++i) {
        if (std::fabs(list->z[i] - z) < tolerance + m) return 1;
    }
    return 0;
}

int zlevels_save(const zlevels* list, const char* path) {
    if (path == nullptr) return -1;
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return -1;
    bool ok = true;
    if (list != nullptr) {
        ok = binio_write_i32(file, list->count) && binio_write_f64(file, list->top) &&
             binio_write_f64(file, list->bottom);
        for (int i = 0; ok && i < list->count; ++i) ok = binio_write_f64(file, list->z[i]);
        for (int i = 0; ok && i < list->count; ++i)
            ok = binio_write_u16(file, static_cast<std::uint16_t>(list->tag[i]));
    }
    if (std::fclose(file) != 0) ok = false;
    return ok ? 1 : -1;
}

zlevels* zlevels_load(const char* path) {
    if (path == nullptr) return nullptr;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return nullptr;
    std::int32_t count = 0;
    double top = 0.0, bottom = 0.0;
    zlevels* list = nullptr;
    const long long size = binio_file_size(file);
    // A count that the file cannot hold is refused before anything is allocated for it.
    if (binio_read_i32(file, &count) && binio_read_f64(file, &top) &&
        binio_read_f64(file, &bottom) && count >= 0 &&
        count <= (size - zlevels_file_header) / zlevels_file_level) {
        list = zlevels_new(count, top, bottom);
        bool ok = list != nullptr;
        for (int i = 0; ok && i < count; ++i) ok = binio_read_f64(file, &list->z[i]);
        for (int i = 0; ok && i < count; ++i) {
            std::uint16_t t = 0;
            ok = binio_read_u16(file, &t);
            list->tag[i] = static_cast<std::int16_t>(t);
        }
        if (ok) {
            list->count = count;
        } else {
            zlevels_free(list);
            list = nullptr;
        }
    }
    std::fclose(file);
    return list;
}

}  // namespace tarnwick
