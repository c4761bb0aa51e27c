// Boundary text of contour sets: the two file writers, the reader that turns a boundary file
// back into a nested, oriented and checked set, and the in-memory text form through which
// sets are copied. Blocks are "**BND" header, one "X.. Y.. Z.." line per point, "**END".
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cycle/base/error.h"
#include "geom/csys.h"
#include "geom/geom2d.h"
#include "geom/kont2d.h"
#include "geom/kont2d_error.h"

namespace tarnwick {
namespace {

constexpr std::size_t read_buffer_size = 1024;
constexpr double running_z_before_first = 1e10;
constexpr int text_failure_line = 9505;

// Error lines of the two readers.
struct reader_lines {
    int no_blocks, lists, point, contour, segment, z_range, check, final_report;
};
constexpr reader_lines file_lines{3531, 3539, 3591, 3607, 3631, 3624, 3686, 3698};
constexpr reader_lines text_lines{0, 9275, 9316, 9332, 9355, 9348, 9411, 9421};
constexpr int line_open_failed = 3519;

// The differences between the file reader and the text parser.
struct read_rules {
    bool from_file;  // header "**WZ", frame conversion, truncation, duplicate drop, cleaning
    int orientation;
    int z_mode;
    const reader_lines* lines;
    bool truncate;  // file points to multiples of 0.001
};

// Truncates a read coordinate toward zero to a multiple of 0.001 (geom2d_milli). A file's
// coordinates have few decimals, so once scaled into the computation frame many of them fall
// exactly on a multiple, and whether the product comes out a hair above or below it is decided
// by its last bit, which differs between two scales of the same job. A value within rounding
// (relative to its size) below the next multiple away from zero therefore counts as on it.
double trunc_milli_read(double value) {
    constexpr double grids = 1.0 / geom2d_milli;
    constexpr double rounding = 1e-12;  // relative, far above a few ulps of the product
    double whole = 0.0;
    const double units = std::fabs(std::modf(value, &whole)) * grids;
    double kept = std::trunc(units);
    if (units - kept >= 1.0 - rounding * grids * std::max(1.0, std::fabs(value))) kept += 1.0;
    return whole + std::copysign(kept, value) * geom2d_milli;
}

std::int32_t g_bnd_block = 1;
std::int32_t g_bnd_wz_block = 1;

bool contains(std::string_view line, const char* what) {
    return line.find(what) != std::string_view::npos;
}

// The number after the first occurrence of the letter: blanks skipped, an optional sign, then
// a decimal number read without regard to the locale; 0 when no number follows (as the C
// library's atof answers). False when the letter is missing or the number is not finite.
bool number_after(std::string_view line, char letter, double* value) {
    const std::size_t at = line.find(letter);
    if (at == std::string_view::npos) return false;
    const char* p = line.data() + at + 1;
    const char* end = line.data() + line.size();
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    double v = 0.0;
    if (p < end && *p != '-' && *p != '+') {
        const auto [ptr, ec] = std::from_chars(p, end, v, std::chars_format::general);
        if (ec != std::errc() || ptr == p) v = 0.0;
    }
    if (!std::isfinite(v)) return false;
    *value = negative ? -v : v;
    return true;
}

// Lines of a boundary file, read in pieces of at most 1023 characters as the C library's fgets
// delivers them.
class file_lines_source {
public:
    explicit file_lines_source(std::FILE* f) : f_(f) {}
    bool next(std::string_view* line) {
        if (std::fgets(buffer_.data(), static_cast<int>(buffer_.size()), f_) == nullptr)
            return false;
        *line = std::string_view(buffer_.data());
        return true;
    }
    void rewind() { std::rewind(f_); }

private:
    std::FILE* f_;
    std::array<char, read_buffer_size> buffer_{};
};

class text_lines_source {
public:
    explicit text_lines_source(const std::vector<std::string>& lines) : lines_(lines) {}
    bool next(std::string_view* line) {
        if (at_ >= lines_.size()) return false;
        *line = lines_[at_++];
        return true;
    }
    void rewind() { at_ = 0; }

private:
    const std::vector<std::string>& lines_;
    std::size_t at_ = 0;
};

// Frees every contour of the array that is still set (before nesting they are unlinked).
void free_loose(std::vector<kont2d_contour*>* contours) {
    for (kont2d_contour* k : *contours) kont2d_free(k);
    contours->clear();
}

// The codes with which the set check refuses a ring.
bool is_check_failure(int code) {
    return code == kont2d_err_self_cross || code == kont2d_err_islands;
}

kont2d_contour* fail_read(int code, const reader_lines& lines) {
    error_report(code, kont2d_source, lines.final_report);
    return nullptr;
}

// Builds the contour of one block's points; null (with *code set) on failure, null with code
// 0 for a block of fewer than 3 points.
kont2d_contour* contour_of_block(const std::vector<vec3>& q, bool first_block, double* running_z,
                                 const read_rules& rules, int* code) {
    *code = 0;
    if (q.size() < 3) return nullptr;
    const auto m = static_cast<std::int32_t>(q.size());
    kont2d_contour* k = kont2d_new(nullptr, m - 1);
    if (k == nullptr) {
        *code = tw_fail;
        error_report(tw_fail, kont2d_source, rules.lines->contour);
        return nullptr;
    }
    k->zmin = k->zmax = q[0].z;
    if (first_block || std::fabs(q[0].z - *running_z) > kont2d_z_step) *running_z = q[0].z;
    for (std::int32_t i = 1; i < m; ++i) {
        double z = q[static_cast<std::size_t>(i)].z;
        if (rules.z_mode == 1) {
            if (std::fabs(z - *running_z) > kont2d_z_block_tol) {
                *code = kont2d_err_z_range;
                error_report(kont2d_err_z_range, kont2d_source, rules.lines->z_range);
                kont2d_free(k);
                return nullptr;
            }
            z = *running_z;
        }
        const vec3& a = q[static_cast<std::size_t>(i - 1)];
        const vec3& b = q[static_cast<std::size_t>(i)];
        if (kont2d_append(k, seg2{a.x, a.y, b.x, b.y}) < 0) {
            *code = tw_fail;
            error_report(tw_fail, kont2d_source, rules.lines->segment);
            kont2d_free(k);
            return nullptr;
        }
        if (z < k->zmin) k->zmin = z;
        if (z > k->zmax) k->zmax = z;
    }
    seg2& last = k->segments[k->count - 1];
    last.x2 = k->segments[0].x1;
    last.y2 = k->segments[0].y1;
    k->closed = 1;
    k->z = rules.z_mode == 0 ? 0.0 : *running_z;
    return k;
}

// Reads one block's point lines, up to and including its end line; false on no memory.
template <class Source>
bool read_block_points(Source* src, bool converted, const read_rules& rules, std::vector<vec3>* q) {
    std::string_view line;
    while (src->next(&line)) {
        if (contains(line, "**END")) break;
        vec3 p{};
        if (!number_after(line, 'X', &p.x) || !number_after(line, 'Y', &p.y) ||
            !number_after(line, 'Z', &p.z))
            continue;
        if (rules.from_file) {
            if (converted) csys_to_a(&p);
            if (rules.truncate) {
                p.x = trunc_milli_read(p.x);
                p.y = trunc_milli_read(p.y);
                p.z = trunc_milli_read(p.z);
            }
            if (!q->empty()) {
                const vec3& prev = q->back();
                if (vec3_dist(&prev, &p) < kont2d_dup_point_tol) continue;
            }
        }
        try {
            q->push_back(p);
        } catch (...) {
            return false;
        }
    }
    return true;
}

// The reader shared by the boundary file and the text form.
template <class Source>
kont2d_contour* read_contour_set(Source* src, const read_rules& rules) {
    const reader_lines& lines = *rules.lines;
    std::int32_t blocks = 0;
    std::string_view line;
    while (src->next(&line)) {
        if (contains(line, "**BND")) ++blocks;
    }
    if (blocks == 0) {
        if (!rules.from_file) return nullptr;
        error_report(tw_fail, kont2d_source, lines.no_blocks);
        return fail_read(tw_fail, lines);
    }
    src->rewind();
    std::vector<kont2d_contour*> contours;
    std::vector<vec3> points;
    double running_z = running_z_before_first;
    for (std::int32_t b = 0; b < blocks; ++b) {
        if (!src->next(&line)) break;  // the header, only searched for the mark
        const bool converted = rules.from_file && !contains(line, "**WZ");
        points.clear();
        if (!read_block_points(src, converted, rules, &points)) {
            error_report(tw_fail, kont2d_source, lines.point);
            free_loose(&contours);
            return fail_read(tw_fail, lines);
        }
        int code = 0;
        kont2d_contour* k = contour_of_block(points, b == 0, &running_z, rules, &code);
        if (code != 0) {
            free_loose(&contours);
            return fail_read(code, lines);
        }
        if (k == nullptr) continue;
        try {
            contours.push_back(k);
        } catch (...) {
            kont2d_free(k);
            error_report(tw_fail, kont2d_source, lines.lists);
            free_loose(&contours);
            return fail_read(tw_fail, lines);
        }
    }
    if (contours.empty()) return nullptr;
    if (rules.from_file) {
        for (kont2d_contour* k : contours) (void)kont2d_clean(k);
    }
    const int n = static_cast<int>(contours.size());
    (void)kont2d_nest(contours.data(), n);
    for (kont2d_contour* k : contours) {
        if (k == nullptr || k->count <= 0) continue;
        const int target = (k->depth & 1) == 0 ? rules.orientation : -rules.orientation;
        if (kont2d_orientation(k) == target) continue;
        kont2d_contour* islands = k->first_island;  // each contour is turned on its own
        k->first_island = nullptr;
        (void)kont2d_reverse(k);
        k->first_island = islands;
    }
    kont2d_contour* head = contours[0];
    if (head == nullptr) return fail_read(tw_fail, lines);  // nothing could head the set
    for (kont2d_contour* k = head; k != nullptr; k = k->next) {
        const int result = kont2d_check(k, kont2d_check_islands | kont2d_check_crossing);
        if (result != 1) {
            error_report(result, kont2d_source, lines.check);
            kont2d_free(head);
            return fail_read(result, lines);
        }
    }
    return head;
}

// Writes the blocks of one contour: a new block wherever a segment does not start where the
// previous one ended.
template <class Header, class Point, class End>
void write_contour(const kont2d_contour& k, Header header, Point point, End end) {
    if (k.count <= 0 || k.segments == nullptr) return;
    const seg2* s = k.segments;
    header();
    point(s[0].x1, s[0].y1);
    for (std::int32_t i = 1; i < k.count; ++i) {
        if (pt2_distance(pt2{s[i].x1, s[i].y1}, pt2{s[i - 1].x2, s[i - 1].y2}) > kont2d_block_gap) {
            point(s[i - 1].x2, s[i - 1].y2);
            end();
            header();
        }
        point(s[i].x1, s[i].y1);
    }
    point(s[k.count - 1].x2, s[k.count - 1].y2);
    end();
}

// Visits every outer contour of the set, each followed by its islands.
template <class Fn>
bool for_each_in_set(const kont2d_contour* set, Fn fn) {
    for (const kont2d_contour* outer = set; outer != nullptr; outer = outer->next) {
        if (!fn(*outer)) return false;
        for (const kont2d_contour* island = outer->first_island; island != nullptr;
             island = island->next) {
            if (!fn(*island)) return false;
        }
    }
    return true;
}

int write_file(const kont2d_contour* set, const char* path, bool world_frame) {
    if (set == nullptr || set->count <= 0) return 0;
    if (path == nullptr) return -1;
    std::FILE* f = std::fopen(path, "a+");
    if (f == nullptr) return -1;
    (void)for_each_in_set(set, [&](const kont2d_contour& k) {
        write_contour(
            k,
            [&] {
                if (world_frame) {
                    std::fprintf(f, "**BND %d\n", static_cast<int>(g_bnd_block++));
                } else {
                    std::fprintf(f, "**BND %d **WZ\n", static_cast<int>(g_bnd_wz_block++));
                }
            },
            [&](double x, double y) {
                vec3 p{x, y, k.z};
                if (world_frame) csys_from_a(&p);
                std::fprintf(f, "X%lf Y%lf Z%lf\n", p.x, p.y, p.z);
            },
            [&] { std::fputs("**END\n", f); });
        return true;
    });
    std::fclose(f);
    return 1;
}

}  // namespace

int kont2d_write_bnd(const kont2d_contour* set, const char* path) {
    return write_file(set, path, true);
}

int kont2d_write_bnd_wz(const kont2d_contour* set, const char* path) {
    return write_file(set, path, false);
}

int kont2d_save_bnd(const kont2d_contour* set, const char* path) {
    if (path != nullptr) (void)std::remove(path);  // a missing file is what we want anyway
    return kont2d_write_bnd(set, path);
}

kont2d_contour* kont2d_read_bnd(const char* path, int orientation, int z_mode) {
    (void)error_reset();
    if (path == nullptr || path[0] == '\0') return nullptr;
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) {
        error_report(kont2d_err_open, kont2d_source, line_open_failed);
        return fail_read(kont2d_err_open, file_lines);
    }
    file_lines_source src(f);
    const bool truncate = kont2d_get_exact_read() == 0;
    kont2d_contour* set = read_contour_set(&src, read_rules{true, orientation, z_mode, &file_lines, truncate});
    if (set == nullptr && truncate && is_check_failure(error_last_code())) {
        // Truncating to the 0.001 grid moves every point by up to 0.001, which folds a ring
        // over where it is narrower than that (a sliver between two nearly tangent offset
        // arcs, the tip of a needle): the truncated ring crosses itself although the written
        // one does not. Such a file is read as written; a ring that fails the check as
        // written still fails.
        (void)error_reset();
        src.rewind();
        set = read_contour_set(&src, read_rules{true, orientation, z_mode, &file_lines, false});
    }
    std::fclose(f);
    return set;
}

kont2d_text::kont2d_text(const kont2d_contour* set) {
    if (kont2d_text_add_set(this, set) < 0)
        throw Kont2DError(tw_fail, "Standardkonstruktor gescheitert", text_failure_line);
}

int kont2d_text_add_contour(kont2d_text* text, const kont2d_contour* contour) {
    if (text == nullptr) return -1;
    if (contour == nullptr || contour->count <= 0 || contour->segments == nullptr) return 0;
    try {
        std::array<char, read_buffer_size> line{};
        write_contour(
            *contour,
            [&] {
                std::snprintf(line.data(), line.size(), "**BND %p **WZ",
                              static_cast<const void*>(contour));
                text->lines_.emplace_back(line.data());
            },
            [&](double x, double y) {
                std::snprintf(line.data(), line.size(), "X%lf Y%lf Z%lg", x, y, contour->z);
                text->lines_.emplace_back(line.data());
            },
            [&] { text->lines_.emplace_back("**END"); });
    } catch (...) {
        return -1;
    }
    return 1;
}

int kont2d_text_add_set(kont2d_text* text, const kont2d_contour* set) {
    if (set == nullptr || set->count <= 0) return 0;
    int result = 1;
    (void)for_each_in_set(set, [&](const kont2d_contour& k) {
        if (kont2d_text_add_contour(text, &k) < 0) {
            result = -1;
            return false;
        }
        return true;
    });
    return result;
}

kont2d_contour* kont2d_text_parse(const kont2d_text* text, int orientation, int z_mode) {
    (void)error_reset();
    if (text == nullptr) return nullptr;
    text_lines_source src(text->lines());
    const read_rules rules{false, orientation, z_mode, &text_lines, false};
    return read_contour_set(&src, rules);
}

kont2d_contour* kont2d_copy_via_text(const kont2d_contour* set, int orientation) {
    try {
        const kont2d_text text(set);
        return kont2d_text_parse(&text, orientation, 1);
    } catch (...) {
        return nullptr;  // the text could not be built; the error is logged
    }
}

}  // namespace tarnwick
