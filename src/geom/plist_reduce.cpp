// Point list reduction. The two-pass method runs the collinear pass twice: first with a
// ten-thousandth of the caller's tolerance, which removes only points on the line of their
// neighbours, then with the caller's tolerance; the first pass's deletions are marked 6 in
// between so that a point next to one of them survives the second pass. Both passes take their
// zero length from the caller's tolerance too, so that a path and the same path drawn in other
// units lose the same points. The windowed and shortest-segment methods delete
// the better end of the shortest segment again and again; they are kept for completeness
// behind the method switch.
#include "geom/plist_reduce.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "geom/seglen.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

constinit int g_plist_reduce_mode = 0;
constinit int g_plist_reduce_first_pass_wide = 0;
constinit int g_plist_reduce_random_keep = 0;

pt_type type_of(const point_list* l, int i) { return plist_type(l, i); }

bool break_like(const point_list* l, int i) {
    const pt_type t = type_of(l, i);
    return t == pt_type::break_point || t == pt_type::fixed;
}

bool own_class(const point_list* l, int i) { return plist_source(l, i) == pt_source_own_class; }

bool same_class(const point_list* l, int a, int b, int c) {
    return own_class(l, a) == own_class(l, b) && own_class(l, b) == own_class(l, c);
}

vec3 sub(const vec3& a, const vec3& b) { return vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }

double dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Whether an offset of length len (at least the zero length) points more than 60 degrees off
// the line along d; an offset of length 0 has no direction.
bool sideways_of(const vec3& w, double len, const vec3& d, double zero) {
    return len > 0.0 && len >= zero && std::fabs(dot(w, d) / len) < reduce_side_cos;
}

// Distance of w from the line along the unit direction d, and whether w (seen from the
// chord's start) lies more than 60 degrees off that line on either side.
double off_line(const vec3& w, const vec3& d, double zero, bool* sideways) {
    *sideways = sideways_of(w, vec3_len(&w), d, zero);
    return vec3_cross_len(&w, &d);
}

// off_line with the length of w given.
double off_line(const vec3& w, double len, const vec3& d, double zero, bool* sideways) {
    *sideways = sideways_of(w, len, d, zero);
    return vec3_cross_len(&w, &d);
}

// The offsets w = point k - point p and their lengths for k = p + 1, p + 2, ...: while the
// collinear pass deletes point after point, their chords all start at the same p and cover
// the same points again. Without memory for more, the points beyond are computed on the spot.
struct run_offsets {
    int start = -1;
    bool full = false;
    std::vector<vec3> w;
    std::vector<double> len;

    void restart(int p) {
        if (p == start) return;
        start = p;
        full = false;
        w.clear();
        len.clear();
    }
    // Whether point k's offset is held, computing it when k is the next one to come.
    bool hold(const point_list* l, int k) {
        const std::size_t at = static_cast<std::size_t>(k - start - 1);
        if (at < w.size()) return true;
        if (full || at != w.size()) return false;
        const vec3 v = sub(l->points[k], l->points[start]);
        try {
            w.push_back(v);
            len.push_back(vec3_len(&v));
        } catch (const std::bad_alloc&) {
            w.resize(len.size());
            full = true;
            return false;
        }
        return true;
    }
};

// A deletion of the collinear pass; the earlier release also clears the point's mark byte.
void delete_collinear(point_list* l, int i) {
    plist_set_type(l, i, pt_type::deleted);
    if (earlier_release() && l->marks != nullptr) l->marks[i] = 0;
}

// Live for the collinear pass: neither deleted nor deleted by its first pass.
bool live_type(const point_list* l, int i) {
    const pt_type t = type_of(l, i);
    return t != pt_type::deleted && t != pt_type::deleted_earlier;
}

// The collinear pass at point i, between its live neighbours p and n: deletes i when the chord
// p-n is allowed and every point between p and n lies within the tolerance of it. Chords and
// offsets shorter than zero count as zero.
void collinear_test(point_list* list, int p, int i, int n, double max_chord, double tolerance,
                    double zero, run_offsets* offsets) {
    // Never a chord from or to a break-like point, nor across the own class of source 100.
    if (break_like(list, p) || break_like(list, n) || !same_class(list, p, i, n)) return;
    const double len = vec3_dist(&list->points[p], &list->points[n]);
    if (plist_chord_too_long(len, max_chord)) return;
    // Next to a point that the first pass removed: stays in the second pass.
    if ((p < i - 1 && type_of(list, i - 1) == pt_type::deleted_earlier) ||
        (i + 1 < n && type_of(list, i + 1) == pt_type::deleted_earlier)) {
        return;
    }
    if (!(len >= zero) || len == 0.0) {
        delete_collinear(list, i);
        return;
    }
    const vec3 chord = sub(list->points[n], list->points[p]);
    const vec3 d{chord.x / len, chord.y / len, chord.z / len};
    bool ok = true;
    offsets->restart(p);
    for (int k = p + 1; k < n && ok; ++k) {
        bool sideways = false;
        double off = 0.0;
        if (offsets->hold(list, k)) {
            const std::size_t at = static_cast<std::size_t>(k - p - 1);
            off = off_line(offsets->w[at], offsets->len[at], d, zero, &sideways);
        } else {
            off = off_line(sub(list->points[k], list->points[p]), d, zero, &sideways);
        }
        ok = !(off > tolerance) && !sideways;
    }
    if (g_plist_reduce_random_keep != 0) {
        const int r = std::rand();  // one draw per tested point, whatever ok is
        if (r % reduce_random_keep_mod == 0) return;
    }
    if (ok) delete_collinear(list, i);
}

// The collinear pass (see plist_reduce_collinear) with its zero length given.
void collinear_pass(point_list* list, double max_chord, double tolerance, double zero) {
    if (list == nullptr || list->count < 3) return;
    // The pass changes only the type of the point it is at, so the live neighbours of point i
    // need no rescans of deleted runs: the points before i keep their final types (prev is the
    // last live one), and the points after i still have the types they had when the pass began
    // (next, the first live one after i, holds until i reaches it).
    int prev = live_type(list, 0) ? 0 : -1;
    int next = 0;
    run_offsets offsets;
    for (int i = 1; i <= list->count - 2; ++i) {
        if (next <= i) {
            next = i + 1;
            while (next < list->count && !live_type(list, next)) ++next;
        }
        if (!break_like(list, i)) {
            if (prev < 0 || next >= list->count) return;
            collinear_test(list, prev, i, next, max_chord, tolerance, zero, &offsets);
        }
        if (live_type(list, i)) prev = i;
    }
}

void retype_all(point_list* l, pt_type from, pt_type to) {
    for (int i = 0; i < l->count; ++i) {
        if (type_of(l, i) == from) plist_set_type(l, i, to);
    }
}

struct reduce_window {
    int first;
    int last;
};

// The end test of the windowed and shortest-segment methods: freezes e (type 11) when it cannot
// go, else gives the deviation of the chord over it.
void end_test(point_list* l, int e, double max_chord, const reduce_window* window, double* dev) {
    if (type_of(l, e) == pt_type::frozen) return;
    int p = -1;
    int n = -1;
    bool freeze = plist_live_neighbours(l, e, &p, &n) != 0;
    if (!freeze && window != nullptr) freeze = p < window->first || n > window->last;
    if (!freeze) freeze = !(break_like(l, p) == break_like(l, e) && break_like(l, e) == break_like(l, n));
    if (!freeze) freeze = !same_class(l, p, e, n);
    if (!freeze) freeze = plist_chord_too_long(vec3_dist(&l->points[p], &l->points[n]), max_chord);
    if (freeze) {
        plist_set_type(l, e, pt_type::frozen);
        return;
    }
    *dev = plist_chord_deviation(p, l, n);
}

void decide(point_list* l, int f, int g, double max_chord, double tolerance, const reduce_window* window) {
    double dev_f = 0.0;
    double dev_g = 0.0;
    end_test(l, f, max_chord, window, &dev_f);
    end_test(l, g, max_chord, window, &dev_g);
    const bool live_f = type_of(l, f) != pt_type::frozen;
    const bool live_g = type_of(l, g) != pt_type::frozen;
    auto freeze_both = [&] {
        plist_set_type(l, f, pt_type::frozen);
        plist_set_type(l, g, pt_type::frozen);
    };
    if (live_f && live_g) {
        if (dev_f < dev_g && dev_f < tolerance) {
            plist_set_type(l, f, pt_type::deleted);
        } else if (dev_g < tolerance) {
            plist_set_type(l, g, pt_type::deleted);
        } else {
            freeze_both();
        }
    } else if (live_f) {
        if (dev_f < tolerance) {
            plist_set_type(l, f, pt_type::deleted);
        } else {
            freeze_both();
        }
    } else if (live_g) {
        if (dev_g < tolerance) {
            plist_set_type(l, g, pt_type::deleted);
        } else {
            freeze_both();
        }
    }
}

// After e was deleted: the index entry of the segment (a, b) that touched it becomes the
// entry of the chord between e's live neighbours, moved to its sorted place.
void replace_entry(seglen_index* index, const point_list* l, int a, int b, int p, int n) {
    const int from = seglen_index_find(index, vec3_dist(&l->points[a], &l->points[b]), a, b);
    if (from < 0) return;
    const seglen_entry entry{vec3_dist(&l->points[p], &l->points[n]), p, n};
    seglen_index_insert(index, from, seglen_index_upper(index, entry.length), &entry);
}

}  // namespace

void plist_reduce_mode_set(int mode) { g_plist_reduce_mode = mode; }
int plist_reduce_mode() { return g_plist_reduce_mode; }
void plist_reduce_first_pass_wide_set(int on) { g_plist_reduce_first_pass_wide = on; }
void plist_reduce_random_keep_set(int on) { g_plist_reduce_random_keep = on; }
int plist_reduce_random_keep() { return g_plist_reduce_random_keep; }

bool plist_chord_too_long(double length, double max_chord) { return length > max_chord * (1.0 + reduce_chord_share); }

double plist_reduce_first_pass_tol(double tolerance) { return reduce_first_pass_rel * std::fmax(tolerance, 0.0); }
double plist_reduce_zero(double tolerance) { return reduce_zero_rel * std::fmax(tolerance, 0.0); }

int plist_reduce(point_list* list, double max_chord, double tolerance) {
    if (list == nullptr) return 0;
    // The earlier release has the two-pass method only and keeps the deletions of a reduction
    // that ran before.
    const bool earlier = earlier_release();
    if (!earlier && g_plist_reduce_mode == 1) {
        plist_undelete(list);
        for (int f = 0; f < list->count - 1;) {
            const int e = std::min(f + reduce_window_block, list->count - 1);
            plist_reduce_window(list, max_chord, tolerance, f, e);
            f = e;
        }
        return list->count - 1;
    }
    if (!earlier && g_plist_reduce_mode == 2) return plist_reduce_shortest(list, max_chord, tolerance);
    if (list->count < 2) return 0;
    if (!earlier) plist_undelete(list);
    const double zero = plist_reduce_zero(tolerance);
    collinear_pass(list, g_plist_reduce_first_pass_wide != 0 ? reduce_wide_chord : max_chord,
                   plist_reduce_first_pass_tol(tolerance), zero);
    retype_all(list, pt_type::deleted, pt_type::deleted_earlier);
    collinear_pass(list, max_chord, tolerance, zero);
    retype_all(list, pt_type::deleted_earlier, pt_type::deleted);
    return list->count;
}

void plist_reduce_collinear(point_list* list, double max_chord, double tolerance) {
    collinear_pass(list, max_chord, tolerance, plist_reduce_zero(tolerance));
}

double plist_chord_deviation(int a, const point_list* list, int b) {
    if (list == nullptr || a < 0 || b < 0 || a >= list->count || b >= list->count) return 0.0;
    const vec3 chord = sub(list->points[b], list->points[a]);
    const double len = vec3_len(&chord);
    if (len < reduce_zero_len) return 0.0;
    const vec3 d{chord.x / len, chord.y / len, chord.z / len};
    double worst = 0.0;
    for (int k = a + 1; k < b; ++k) {
        bool sideways = false;
        worst = std::max(worst, std::fabs(off_line(sub(list->points[k], list->points[a]), d, reduce_zero_len, &sideways)));
        if (sideways) return reduce_blocked_dev;
    }
    return worst;
}

void plist_reduce_window(point_list* list, double max_chord, double tolerance, int first, int last) {
    if (list == nullptr || list->count < 2) return;
    seglen_index* index = seglen_index_new(list, first, last);
    if (index == nullptr) return;  // the block stays as it is
    const reduce_window window{first, last};
    for (int pos = 0; pos < index->count; ++pos) {
        const seglen_entry entry = index->entries[pos];
        if (plist_chord_too_long(entry.length, max_chord)) break;
        const int f = entry.first;
        const int g = entry.second;
        decide(list, f, g, max_chord, tolerance, &window);
        int p = -1;
        int n = -1;
        if (type_of(list, f) == pt_type::deleted && plist_live_neighbours(list, f, &p, &n) == 0) {
            replace_entry(index, list, p, f, p, n);
        }
        if (type_of(list, g) == pt_type::deleted && plist_live_neighbours(list, g, &p, &n) == 0) {
            replace_entry(index, list, g, n, p, n);
        }
    }
    retype_all(list, pt_type::frozen, pt_type::regular);
    seglen_index_free(index);
}

int plist_reduce_shortest(point_list* list, double max_chord, double tolerance) {
    if (list == nullptr) return 0;
    if (list->count < 2) return list->count;
    plist_undelete(list);
    double len = 0.0;
    int f = -1;
    int g = -1;
    while (plist_shortest_segment(list, &len, &f, &g) == 1 && !plist_chord_too_long(len, max_chord)) {
        decide(list, f, g, max_chord, tolerance, nullptr);
    }
    retype_all(list, pt_type::frozen, pt_type::regular);
    return list->count;
}

int plist_next_live(int index, const point_list* list, int* next) {
    for (int k = std::max(index + 1, 0); k < list->count; ++k) {
        const pt_type t = type_of(list, k);
        if (t != pt_type::break_point && t != pt_type::deleted && t != pt_type::fixed) {
            *next = k;
            return 1;
        }
    }
    return 0;
}

int plist_shortest_segment(const point_list* list, double* length, int* first, int* second) {
    int found = 0;
    for (int i = 0; i < list->count; ++i) {
        const pt_type t = type_of(list, i);
        if (t == pt_type::break_point || t == pt_type::deleted || t == pt_type::fixed) continue;
        int j = -1;
        if (plist_next_live(i, list, &j) == 0) break;
        if (t == pt_type::frozen && type_of(list, j) == pt_type::frozen) continue;
        const double d = vec3_dist(&list->points[i], &list->points[j]);
        if (found == 0 || d < *length) {
            *length = d;
            *first = i;
            *second = j;
            found = 1;
        }
    }
    return found;
}

void plist_undelete(point_list* list) {
    if (list != nullptr) retype_all(list, pt_type::deleted, pt_type::regular);
}

void plist_remove_deleted(point_list* list) { plist_compact(list); }

void plist_compact(point_list* list) {
    if (list == nullptr) return;
    const std::int32_t size = std::min(list->count, plist_max_capacity);
    point_list* tmp = plist_alloc(size, 1);
    if (tmp == nullptr) tmp = plist_alloc(std::max(size / 10, 1), 1);
    // Without room for the second vectors the copy would lose them: treat as no memory.
    if (tmp != nullptr && tmp->vectors == nullptr) {
        plist_free(tmp);
        tmp = nullptr;
    }
    if (tmp == nullptr) return;
    // The copy may have to grow; the list is touched only once it is complete.
    if (plist_copy(tmp, list) != 1) {
        plist_free(tmp);
        return;
    }
    list->count = 0;
    const bool extras = list->vectors != nullptr;
    const vec3 up{0, 0, 1};
    for (int i = 0; i < tmp->count; ++i) {
        if (plist_type(tmp, i) == pt_type::deleted) continue;
        // Never grows: the list held all these points before.
        (void)plist_append(list, tmp->params[i], &tmp->points[i], tmp->kinds[i], extras ? &tmp->vectors[i] : &up,
                           extras ? tmp->marks[i] : 0);
    }
    plist_free(tmp);
}

}  // namespace tarnwick
