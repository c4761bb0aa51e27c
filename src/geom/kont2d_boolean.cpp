// Union, intersection and difference of contour sets by classify and select: the segments of
// both operands are split at their crossings, each piece is classified by its midpoint against
// the other operand and marked where it runs along a piece of the other, the pieces the
// operation needs are kept (some reversed), duplicates removed, and the rest is chained into
// closed contours and nested. The tolerances are absolute, so a failed attempt is repeated on
// copies centred on the origin and scaled by ten factors. The operands are copied through
// their boundary text first; a failed copy throws Kont2DError, which the entry turns into -1.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <vector>

#include "cycle/base/error.h"
#include "cycle/base/mem.h"
#include "cycle/base/capacity.h"
#include "geom/box_tree.h"
#include "geom/geom2d.h"
#include "geom/grid.h"
#include "geom/kont2d.h"
#include "geom/kont2d_error.h"
#include "geom/kont2d_end_lookup.h"
#include "geom/sort.h"
#include "geom/tri_mesh.h"

namespace tarnwick {
namespace {

// Error lines.
constexpr int line_exception = 7777;
constexpr int line_attempt = 7440;
constexpr int line_copy_array = 7024;
constexpr int line_copy_contour = 7032;
constexpr int line_core_copy_b = 7271;
constexpr int line_core_copy_a = 7288;
constexpr int line_core_prepare = 7302;
constexpr int line_core_crossings_memory = 7306;
constexpr int line_core_points_memory = 7310;
constexpr int line_core_pieces_memory = 7314;
constexpr int line_core_intersections = 7322;
constexpr int line_core_split = 7330;
constexpr int line_core_chain = 7345;
constexpr int line_prepare_short = 6626;
constexpr int line_prepare_open = 6643;
constexpr int line_prepare_memory = 6673;
constexpr int line_crossing_record = 6551;
constexpr int line_crossing_point = 6554;
constexpr int line_overlap_record = 6571;
constexpr int line_overlap_point = 6574;
constexpr int line_split_a = 6168;
constexpr int line_split_b = 6248;
constexpr int line_chain_array = 6906;
constexpr int line_chain_contour = 6914;
constexpr int line_chain_first = 6929;
constexpr int line_chain_next = 6947;
constexpr int line_chain_broken = 6965;
// A result island that no result contour takes in is freed here instead of being lost.
constexpr int line_orphan_island = 7220;
constexpr int line_copy_failed = 208;

constexpr const char* dump_a = "problem1.bnd";
constexpr const char* dump_b = "problem2.bnd";

// A retry factor when the smallest side (or the largest) gives none.
constexpr double retry_fallback_factor = 1e8;
// The largest side below which the last factor is the fallback.
constexpr double retry_min_length = 1.0;

// Classes of a point against an outer contour with islands (kont2d_classify_point).
constexpr int class_material = 2;

enum class piece_action { drop, keep, reverse };

pt2 start_of(const seg2& s) { return pt2{s.x1, s.y1}; }
pt2 end_of(const seg2& s) { return pt2{s.x2, s.y2}; }

bool near(pt2 a, pt2 b) { return pt2_equal_tol(a, b, kont2d_bool_tol) != 0; }

bool marked(std::int32_t kind) { return kind >= 5 && kind <= 8; }

kont2d_piece* pieces_of(const kont2d_boolean_op* op) {
    return static_cast<kont2d_piece*>(op->pieces->items);
}

// Visits the contours of a set: each outer contour, then its islands.
template <class C, class Fn>
void for_each_contour(C* set, Fn fn) {
    for (C* outer = set; outer != nullptr; outer = outer->next) {
        fn(*outer);
        for (C* island = outer->first_island; island != nullptr; island = island->next)
            fn(*island);
    }
}

// Inside the material of a set: inside an outer contour and in none of its islands.
bool in_material(pt2 p, const kont2d_contour* set) {
    for (const kont2d_contour* outer = set; outer != nullptr; outer = outer->next) {
        if (kont2d_classify_point(outer, p) == class_material) return true;
    }
    return false;
}

int fail(int code, int line) {
    error_report(code, kont2d_source, line);
    return code;
}

bool result_make_room(kont2d_boolean_op* op) {
    if (op->result_count < op->result_capacity) return true;
    const std::int32_t grown = op->result_capacity + kont2d_result_step;
    void* raw = op->result;
    if (!capacity_realloc_bytes(&raw, grown, sizeof(kont2d_contour*))) return false;
    op->result = static_cast<kont2d_contour**>(raw);
    for (std::int32_t i = op->result_capacity; i < grown; ++i) op->result[i] = nullptr;
    op->result_capacity = grown;
    return true;
}

// The working lists of one attempt.
void free_lists(kont2d_boolean_op* op) {
    (void)counted_array_free(op->pieces);
    (void)counted_array_free(op->intersections);
    (void)bbox_list_free(op->points);
    (void)bbox_list_free(op->segments_a);
    (void)bbox_list_free(op->segments_b);
    op->pieces = op->intersections = nullptr;
    op->points = nullptr;
    op->segments_a = op->segments_b = nullptr;
}

// A crossing record keyed for the split: the segment it splits and the point's distance from
// that segment's start.
struct crossing_key {
    std::int32_t segment;
    std::int32_t point;
    double distance;
};

int compare_crossing_key(const void* a, const void* b) {
    const auto* x = static_cast<const crossing_key*>(a);
    const auto* y = static_cast<const crossing_key*>(b);
    if (x->segment != y->segment) return x->segment < y->segment ? -1 : 1;
    if (x->distance < y->distance) return -1;
    if (x->distance > y->distance) return 1;
    return 0;
}

// Splits every segment of one operand at its crossings (sorted along the segment) and
// classifies the pieces against the other operand. 1 or -1.
int split_operand(kont2d_boolean_op* op, bool of_a) {
    const seg_list& segs = of_a ? *op->segments_a : *op->segments_b;
    const kont2d_contour* other = of_a ? op->b : op->a;
    const auto* crossings = static_cast<const kont2d_crossing*>(op->intersections->items);
    const std::int32_t n = op->intersections->count;
    std::vector<crossing_key> keys;
    try {
        keys.reserve(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        return fail(tw_fail, of_a ? line_split_a : line_split_b);
    }
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t segment = of_a ? crossings[i].a : crossings[i].b;
        const pt2 p = op->points->items[crossings[i].point];
        keys.push_back(crossing_key{segment, crossings[i].point,
                                    pt2_distance(start_of(segs.items[segment]), p)});
    }
    if (sort_records(keys.data(), keys.size(), sizeof(crossing_key), compare_crossing_key) == 0)
        return fail(tw_fail, of_a ? line_split_a : line_split_b);
    const std::int32_t inside_kind = of_a ? 1 : 2;
    const std::int32_t outside_kind = of_a ? 3 : 4;
    std::size_t k = 0;
    for (std::int32_t i = 0; i < segs.count; ++i) {
        pt2 at = start_of(segs.items[i]);
        const auto step = [&](pt2 stop) {
            if (std::fabs(stop.x - at.x) > kont2d_bool_min_piece ||
                std::fabs(stop.y - at.y) > kont2d_bool_min_piece) {
                const pt2 mid{0.5 * (at.x + stop.x), 0.5 * (at.y + stop.y)};
                const kont2d_piece piece{seg2{at.x, at.y, stop.x, stop.y},
                                         in_material(mid, other) ? inside_kind : outside_kind, 0};
                if (rec40_list_push(op->pieces, &piece) < 0) return false;
            }
            at = stop;
            return true;
        };
        for (; k < keys.size() && keys[k].segment == i; ++k) {
            if (!step(op->points->items[keys[k].point]))
                return fail(tw_fail, of_a ? line_split_a : line_split_b);
        }
        if (!step(end_of(segs.items[i]))) return fail(tw_fail, of_a ? line_split_a : line_split_b);
    }
    return 1;
}

// Marks pieces that run along another piece: same way 5 (A) / 6 (B), opposite way 7 / 8.
void mark_coincidences(kont2d_boolean_op* op) {
    kont2d_piece* pieces = pieces_of(op);
    const std::int32_t n = op->pieces->count;
    const kont2d_piece_finder finder(pieces, n);
    const auto mark = [](kont2d_piece& piece, bool same_way) {
        const bool of_a = piece.kind == 1 || piece.kind == 3;
        piece.kind = same_way ? (of_a ? 5 : 6) : (of_a ? 7 : 8);
    };
    const auto same_way = [](const seg2& a, const seg2& b) {
        return near(start_of(a), start_of(b)) && near(end_of(a), end_of(b));
    };
    const auto opposite = [](const seg2& a, const seg2& b) {
        return near(start_of(a), end_of(b)) && near(end_of(a), start_of(b));
    };
    for (std::int32_t p = 0; p < n; ++p) {
        if (marked(pieces[p].kind)) continue;
        const seg2 ps = pieces[p].s;
        // p is marked with the first candidate that runs along it; its comparisons end there.
        // Running along p, a piece starts or ends at p's start.
        const auto runs_along = [&](std::int32_t c) {
            if (c <= p || marked(pieces[c].kind)) return false;
            return same_way(ps, pieces[c].s) || opposite(ps, pieces[c].s);
        };
        const std::int32_t q =
            finder.first(start_of(ps), kont2d_finder_starts | kont2d_finder_ends, runs_along);
        if (q < 0) continue;
        const bool same = same_way(ps, pieces[q].s);
        mark(pieces[p], same);
        mark(pieces[q], same);
    }
}

piece_action action_of(std::int32_t operation, std::int32_t kind) {
    switch (operation) {
    case kont2d_op_union:
        return kind >= 3 && kind <= 6 ? piece_action::keep : piece_action::drop;
    case kont2d_op_intersection:
        return kind == 1 || kind == 2 || marked(kind) ? piece_action::keep : piece_action::drop;
    case kont2d_op_difference:
        if (kind == 3 || kind == 7) return piece_action::keep;
        if (kind == 2 || kind == 8) return piece_action::reverse;
        return piece_action::drop;
    default: return piece_action::drop;
    }
}

// Drops the pieces of kind -1, keeping the order of the others.
void compact_pieces(kont2d_boolean_op* op) {
    kont2d_piece* pieces = pieces_of(op);
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < op->pieces->count; ++i) {
        if (pieces[i].kind != -1) pieces[kept++] = pieces[i];
    }
    op->pieces->count = kept;
}

void dump_operands(const kont2d_boolean_op* op) {
    if (debug_enabled() == 0) return;
    (void)std::remove(dump_a);  // missing files are what we want
    (void)std::remove(dump_b);
    (void)kont2d_write_bnd_wz(op->a, dump_a);
    (void)kont2d_write_bnd_wz(op->b, dump_b);
}

// The contours of one set closed up and gathered into one list, in set order.
int prepare_operand(kont2d_contour* set, seg_list** out) {
    if (set == nullptr || set->count < 3 || set->segments == nullptr)
        return fail(kont2d_err_invalid, line_prepare_short);
    std::int64_t total = 0;
    bool open = false;
    for_each_contour(set, [&](kont2d_contour& k) {
        if (k.count <= 0 || k.segments == nullptr) return;
        seg2* s = k.segments;
        for (std::int32_t i = 1; i < k.count; ++i) {
            s[i].x1 = s[i - 1].x2;
            s[i].y1 = s[i - 1].y2;
        }
        seg2& last = s[k.count - 1];
        if (std::fabs(s[0].x1 - last.x2) > kont2d_bool_tol ||
            std::fabs(s[0].y1 - last.y2) > kont2d_bool_tol) {
            open = true;
            return;
        }
        last.x2 = s[0].x1;
        last.y2 = s[0].y1;
        total += k.count;
    });
    if (open) return fail(kont2d_err_invalid, line_prepare_open);
    if (total > std::numeric_limits<std::int32_t>::max()) return fail(tw_fail, line_prepare_memory);
    seg_list* list = seg_list_new(static_cast<std::int32_t>(total));
    bool ok = list != nullptr;
    for_each_contour(set, [&](kont2d_contour& k) {
        for (std::int32_t i = 0; ok && i < k.count; ++i) ok = seg_list_add(list, k.segments[i]) >= 0;
    });
    if (!ok) {
        (void)bbox_list_free(list);
        return fail(tw_fail, line_prepare_memory);
    }
    *out = list;
    return 1;
}

// Adds one crossing record and its point; false when memory runs out.
int add_crossing(kont2d_boolean_op* op, std::int32_t i, std::int32_t j, pt2 p, int line_record,
                 int line_point) {
    const kont2d_crossing record{i, j, op->points->count};
    if (triple_list_push(op->intersections, &record) < 0) return fail(tw_fail, line_record);
    if (pt2_list_add(op->points, p) < 0) return fail(tw_fail, line_point);
    return 1;
}

// Odd-depth result contour c goes under the first even-depth contour, one level up, that holds
// more than half of c's segment starts. A contour that holds any of c's starts has a box that
// touches the box of the starts, so with a tree over the even contours' boxes only those are
// tried, in the same order.
kont2d_contour* parent_of(kont2d_contour* const* result, std::int32_t count,
                          const kont2d_contour& c, const box_tree* tree,
                          std::vector<std::int32_t>* candidates) {
    const auto holds_most = [&](const kont2d_contour* k) {
        if ((k->depth & 1) != 0 || k->depth != c.depth - 1) return false;
        std::int32_t inside = 0;
        for (std::int32_t i = 0; i < c.count; ++i) {
            if (pt_in_kont2d(start_of(c.segments[i]), k) != 0) ++inside;
        }
        return inside > c.count / 2;
    };
    bool listed = false;
    if (tree != nullptr && c.count > 0) {
        // The box of the starts; a NaN start (which no box test rejects) offers every contour.
        double starts[4] = {std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
        for (std::int32_t i = 0; i < c.count; ++i) {
            const pt2 p = start_of(c.segments[i]);
            if (std::isnan(p.x) || std::isnan(p.y)) {
                starts[0] = std::numeric_limits<double>::quiet_NaN();
                break;
            }
            starts[0] = std::min(starts[0], p.x);
            starts[1] = std::min(starts[1], p.y);
            starts[2] = std::max(starts[2], p.x);
            starts[3] = std::max(starts[3], p.y);
        }
        candidates->clear();
        try {
            box_tree_query_loose(*tree, starts, [candidates](std::int32_t j) {
                candidates->push_back(j);
                return true;
            });
            std::sort(candidates->begin(), candidates->end());
            listed = true;
        } catch (const std::bad_alloc&) {
            listed = false;
        }
    }
    if (listed) {
        for (const std::int32_t j : *candidates) {
            if (holds_most(result[j])) return result[j];
        }
        return nullptr;
    }
    for (std::int32_t j = 0; j < count; ++j) {
        if (holds_most(result[j])) return result[j];
    }
    return nullptr;
}

}  // namespace

kont2d_holder::kont2d_holder(const kont2d_contour* set) {
    const kont2d_text text(set);
    head_ = kont2d_text_parse(&text, 1, 1);
    if (error_last_code() < 0) {
        kont2d_free(head_);  // a parse that reported a loss on the way keeps nothing
        head_ = nullptr;
        throw Kont2DError(tw_fail, "Copykonstruktor gescheitert", line_copy_failed);
    }
}

kont2d_holder::~kont2d_holder() {
    for (kont2d_contour* k = head_; k != nullptr; k = k->next) {
        (void)tri_mesh_free(k->index);
        k->index = nullptr;
    }
    kont2d_free(head_);
}

void kont2d_retry_factors(const kont2d_contour* a, const kont2d_contour* b,
                          kont2d_retry_plan* plan) {
    double smallest = std::numeric_limits<double>::max(), largest = 0.0;
    double xmin = std::numeric_limits<double>::max(), ymin = xmin;
    double xmax = -xmin, ymax = -xmin;
    bool any = false;
    for (const kont2d_contour* set : {a, b}) {
        for (const kont2d_contour* k = set; k != nullptr; k = k->next) {
            const double w = k->xmax - k->xmin, h = k->ymax - k->ymin;
            smallest = std::min(smallest, std::min(w, h));
            largest = std::max(largest, std::max(w, h));
            xmin = std::min(xmin, k->xmin);
            ymin = std::min(ymin, k->ymin);
            xmax = std::max(xmax, k->xmax);
            ymax = std::max(ymax, k->ymax);
            any = true;
        }
    }
    plan->dx = any ? -0.5 * (xmin + xmax) : 0.0;
    plan->dy = any ? -0.5 * (ymin + ymax) : 0.0;
    const double f0 = any && smallest > kont2d_retry_min_side ? 1.0 / smallest : retry_fallback_factor;
    const double f9 = largest > retry_min_length ? kont2d_retry_max_factor / largest
                                                 : retry_fallback_factor;
    plan->factor[0] = f0;
    plan->factor[kont2d_retry_count - 1] = f9;
    for (int k = 1; k < kont2d_retry_count - 1; ++k)
        plan->factor[k] = f0 + (f9 - f0) * (static_cast<double>(k) / (kont2d_retry_count - 1));
}

int kont2d_boolean_retry(const kont2d_contour* a, const kont2d_contour* b, int operation,
                         kont2d_contour** out) {
    if (a == nullptr && b == nullptr) return 0;
    if (operation < kont2d_op_union || operation > kont2d_op_difference) return kont2d_err_invalid;
    // Coordinates whose differences or products overflow would be answered at random.
    if (!kont2d_set_in_range(a) || !kont2d_set_in_range(b)) return kont2d_err_invalid;
    try {
        const kont2d_holder copy_a(a);
        const kont2d_holder copy_b(b);
        int r = kont2d_boolean(copy_a.head(), copy_b.head(), operation, out);
        if (r >= 0) return r;
        kont2d_retry_plan plan{};
        kont2d_retry_factors(copy_a.head(), copy_b.head(), &plan);
        const auto move_both = [&](double dx, double dy) {
            for (kont2d_contour* set : {copy_a.head(), copy_b.head()}) {
                for (kont2d_contour* k = set; k != nullptr; k = k->next) kont2d_move(k, dx, dy, 0.0);
            }
        };
        const auto scale_both = [&](double f) {
            for (kont2d_contour* set : {copy_a.head(), copy_b.head()}) {
                for (kont2d_contour* k = set; k != nullptr; k = k->next) (void)kont2d_scale(k, f);
            }
        };
        move_both(plan.dx, plan.dy);
        for (int i = 0; i < kont2d_retry_count && r < 0; ++i) {
            const double f = plan.factor[i];
            scale_both(f);
            r = kont2d_boolean(copy_a.head(), copy_b.head(), operation, out);
            if (r >= 0 && out != nullptr) {
                for (kont2d_contour* k = *out; k != nullptr; k = k->next) {
                    (void)kont2d_scale(k, 1.0 / f);
                    kont2d_move(k, -plan.dx, -plan.dy, 0.0);
                    kont2d_for_each_with_islands(k, [](kont2d_contour& c) {
                        (void)kont2d_update_bbox(&c);
                        return true;
                    });
                }
                char text[100];
                std::snprintf(text, sizeof text, "Erfolg mit Skalierung %lf \n", f);
                (void)error_log_text(text);
            }
            scale_both(1.0 / f);
        }
        move_both(-plan.dx, -plan.dy);
        return r;
    } catch (...) {
        // A copy that failed (Kont2DError) or memory that ran out in the text form.
        error_report(tw_fail, kont2d_source, line_exception);
        return tw_fail;
    }
}

int kont2d_boolean(kont2d_contour* a, kont2d_contour* b, int operation, kont2d_contour** out) {
    kont2d_boolean_op op{};
    op.a = a;
    op.b = b;
    op.operation = operation;
    op.z = 0.0;
    const int r = kont2d_boolean_core(&op);
    if (r >= 0) {
        kont2d_contour* head = op.result_count > 0 ? op.result[0] : nullptr;
        sys_free(op.result);
        if (out != nullptr) *out = head;
        if (head == nullptr) return 0;
        if (out == nullptr) kont2d_free(head);  // nobody to hand it to
        return r;
    }
    error_report(r, kont2d_source, line_attempt);
    for (std::int32_t i = 0; i < op.result_count; ++i) {
        if (op.result[i] == nullptr) continue;
        op.result[i]->next = op.result[i]->first_island = nullptr;  // unlinked, freed one by one
        kont2d_free(op.result[i]);
    }
    sys_free(op.result);
    if (out != nullptr) *out = nullptr;
    return r;
}

int kont2d_boolean_core(kont2d_boolean_op* op) {
    if (op->operation < kont2d_op_union || op->operation > kont2d_op_difference)
        return fail(kont2d_err_invalid, line_core_prepare);
    if (op->a == nullptr || op->b == nullptr) {
        const kont2d_contour* keep = nullptr;
        int line = 0;
        if (op->a == nullptr && op->b != nullptr && op->operation == kont2d_op_union) {
            keep = op->b;
            line = line_core_copy_b;
        } else if (op->a != nullptr && op->b == nullptr && op->operation != kont2d_op_intersection) {
            keep = op->a;
            line = line_core_copy_a;
        }
        if (keep == nullptr) return 0;
        const int r = kont2d_boolean_copy_operand(op, keep);
        if (r < 0) return fail(r, line);
        kont2d_boolean_nest_output(op);
        return 1;
    }
    int r = kont2d_boolean_prepare(op);
    if (r < 0) {
        free_lists(op);
        return fail(r, line_core_prepare);
    }
    const std::int32_t n = op->segments_a->count + op->segments_b->count;
    op->intersections = triple_list_new(n);
    if (op->intersections == nullptr) {
        free_lists(op);
        return fail(tw_fail, line_core_crossings_memory);
    }
    op->points = pt2_list_new(n);
    if (op->points == nullptr) {
        free_lists(op);
        return fail(tw_fail, line_core_points_memory);
    }
    op->pieces = rec40_list_new(n);
    if (op->pieces == nullptr) {
        free_lists(op);
        return fail(tw_fail, line_core_pieces_memory);
    }
    r = kont2d_boolean_intersections(op);
    if (r >= 0) {
        r = kont2d_boolean_split(op);
        if (r < 0) (void)fail(r, line_core_split);
    } else {
        (void)fail(r, line_core_intersections);
    }
    if (r >= 0) {
        kont2d_boolean_select(op);
        r = kont2d_boolean_chain(op);
        if (r < 0) (void)fail(r, line_core_chain);
    }
    free_lists(op);
    if (r < 0) return r;
    kont2d_boolean_nest_output(op);
    return 1;
}

int kont2d_boolean_prepare(kont2d_boolean_op* op) {
    int r = prepare_operand(op->a, &op->segments_a);
    if (r < 0) return r;
    r = prepare_operand(op->b, &op->segments_b);
    return r < 0 ? r : 1;
}

int kont2d_boolean_overlap(const seg2& a, const seg2& b, pt2 out[2]) {
    struct stop {
        double t;
        pt2 p;
    };
    const pt2 p0 = start_of(a), p1 = end_of(a), p2 = start_of(b), p3 = end_of(b);
    const double xext = std::max({p0.x, p1.x, p2.x, p3.x}) - std::min({p0.x, p1.x, p2.x, p3.x});
    const double yext = std::max({p0.y, p1.y, p2.y, p3.y}) - std::min({p0.y, p1.y, p2.y, p3.y});
    const bool along_y = xext <= yext;
    std::array<stop, 4> s{};
    const pt2 ps[4] = {p0, p1, p2, p3};
    for (std::size_t i = 0; i < 4; ++i)
        s[i] = stop{along_y ? ps[i].y - p0.y : ps[i].x - p0.x, ps[i]};
    std::stable_sort(s.begin(), s.end(), [](const stop& x, const stop& y) { return x.t < y.t; });
    const bool lower_ends_meet = std::fabs(s[0].t - s[1].t) < kont2d_bool_tol;
    const bool upper_ends_meet = std::fabs(s[2].t - s[3].t) < kont2d_bool_tol;
    if (lower_ends_meet && upper_ends_meet) return 0;  // the segments coincide
    if (std::fabs(s[1].t - s[2].t) < kont2d_bool_tol) return 0;  // they only touch
    if (upper_ends_meet) {
        out[0] = s[1].p;
        return 1;
    }
    if (!lower_ends_meet) {
        out[0] = s[1].p;
        out[1] = s[2].p;
        return 2;
    }
    out[0] = s[2].p;
    return 1;
}

int kont2d_boolean_intersections(kont2d_boolean_op* op) {
    const seg_list& la = *op->segments_a;
    const seg_list& lb = *op->segments_b;
    // The pairs to test for each segment of A: those segments of B whose boxes touch its box
    // (the first test of geocalc_segs_intersect), ascending, found through a box tree over B;
    // every segment of B when a coordinate is NaN (which that test lets through) or memory
    // runs out.
    box_tree tree;
    std::vector<double> boxes;
    std::vector<std::int32_t> partners;
    bool indexed = false;
    try {
        const auto has_nan = [](const seg_list& l) {
            for (std::int32_t i = 0; i < l.count; ++i) {
                const seg2& s = l.items[i];
                if (std::isnan(s.x1) || std::isnan(s.y1) || std::isnan(s.x2) || std::isnan(s.y2))
                    return true;
            }
            return false;
        };
        if (!has_nan(la) && !has_nan(lb)) {
            boxes.resize(4 * static_cast<std::size_t>(lb.count));
            for (std::int32_t j = 0; j < lb.count; ++j)
                seg2_bbox(&lb.items[j], &boxes[4 * static_cast<std::size_t>(j)]);
            indexed = box_tree_build(&tree, boxes) == 0;
            partners.reserve(static_cast<std::size_t>(lb.count));
        }
    } catch (const std::bad_alloc&) {
        indexed = false;
    }
    for (std::int32_t i = 0; i < la.count; ++i) {
        const seg2& a = la.items[i];
        if (indexed) {
            partners.clear();
            double box[4];
            seg2_bbox(&a, box);
            box_tree_query(tree, box, [&partners](std::int32_t j) {
                partners.push_back(j);  // room for every segment of B was reserved
                return true;
            });
            std::sort(partners.begin(), partners.end());
        }
        const std::int32_t tests = indexed ? static_cast<std::int32_t>(partners.size()) : lb.count;
        for (std::int32_t t = 0; t < tests; ++t) {
            const std::int32_t j = indexed ? partners[static_cast<std::size_t>(t)] : t;
            const seg2& b = lb.items[j];
            if (geocalc_segs_intersect(a, b) != 1) continue;
            pt2 p{};
            if (line_line_intersect_tol(a, b, kont2d_bool_tol, &p) == 1) {
                for (const pt2 end : {start_of(a), end_of(a), start_of(b), end_of(b)}) {
                    if (pt2_equal_tol(p, end, kont2d_bool_snap) != 0) {
                        p = end;
                        break;
                    }
                }
                const int r = add_crossing(op, i, j, p, line_crossing_record, line_crossing_point);
                if (r < 0) return r;
                continue;
            }
            pt2 ends[2]{};
            const int found = kont2d_boolean_overlap(a, b, ends);
            for (int k = 0; k < found; ++k) {
                const int r = add_crossing(op, i, j, ends[k], line_overlap_record, line_overlap_point);
                if (r < 0) return r;
            }
        }
    }
    return 1;
}

int kont2d_boolean_split(kont2d_boolean_op* op) {
    int r = split_operand(op, true);
    if (r < 0) return r;
    r = split_operand(op, false);
    if (r < 0) return r;
    mark_coincidences(op);
    return 1;
}

void kont2d_boolean_select(kont2d_boolean_op* op) {
    kont2d_piece* pieces = pieces_of(op);
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < op->pieces->count; ++i) {
        const piece_action action = action_of(op->operation, pieces[i].kind);
        if (action == piece_action::drop) continue;
        kont2d_piece piece = pieces[i];
        if (action == piece_action::reverse) piece.s = seg2{piece.s.x2, piece.s.y2, piece.s.x1, piece.s.y1};
        pieces[kept++] = piece;
    }
    op->pieces->count = kept;

    // Duplicates: a piece and its reverse both go, of two equal pieces the later one. Either
    // ends or starts at p's start; the marks do not depend on the order the candidates come in.
    const kont2d_piece_finder finder(pieces, kept);
    for (std::int32_t p = 0; p < kept; ++p) {
        const seg2 ps = pieces[p].s;
        const auto drop_duplicate = [&](std::int32_t q) {
            if (q <= p) return;
            const seg2& qs = pieces[q].s;
            if (near(start_of(qs), end_of(ps)) && near(end_of(qs), start_of(ps))) {
                pieces[p].kind = pieces[q].kind = -1;
            } else if (near(start_of(qs), start_of(ps)) && near(end_of(qs), end_of(ps))) {
                pieces[q].kind = -1;
            }
        };
        finder.each(start_of(ps), kont2d_finder_starts | kont2d_finder_ends, drop_duplicate);
    }
    compact_pieces(op);
}

int kont2d_boolean_chain(kont2d_boolean_op* op) {
    const kont2d_piece* pieces = pieces_of(op);
    const std::int32_t n = op->pieces->count;
    std::vector<unsigned char> used;
    try {
        used.assign(static_cast<std::size_t>(n), 0);
    } catch (const std::bad_alloc&) {
        return fail(tw_fail, line_chain_contour);
    }
    const kont2d_piece_finder finder(pieces, n);
    std::int32_t remaining = n, lowest = 0;
    int r = 1;
    while (remaining > 0) {
        if (!result_make_room(op)) {
            r = fail(tw_fail, line_chain_array);
            break;
        }
        kont2d_contour* k = kont2d_new(nullptr, std::min(n, kont2d_chain_capacity));
        if (k == nullptr) {
            r = fail(tw_fail, line_chain_contour);
            break;
        }
        while (used[static_cast<std::size_t>(lowest)] != 0) ++lowest;
        if (kont2d_append(k, pieces[lowest].s) < 0) {
            kont2d_free(k);
            r = fail(tw_fail, line_chain_first);
            break;
        }
        used[static_cast<std::size_t>(lowest)] = 1;
        --remaining;
        const pt2 first = start_of(k->segments[0]);
        while (remaining > 0 && pt2_distance(first, end_of(k->segments[k->count - 1])) >= kont2d_bool_tol) {
            const pt2 last = end_of(k->segments[k->count - 1]);
            const auto continues = [&](std::int32_t q) {
                return used[static_cast<std::size_t>(q)] == 0 && near(start_of(pieces[q].s), last);
            };
            const std::int32_t next = finder.first(last, kont2d_finder_starts, continues);
            if (next < 0) {
                dump_operands(op);
                r = fail(kont2d_err_chain, line_chain_broken);
                break;
            }
            if (kont2d_append(k, pieces[next].s) < 0) {
                r = fail(tw_fail, line_chain_next);
                break;
            }
            used[static_cast<std::size_t>(next)] = 1;
            --remaining;
        }
        if (r < 0) {
            kont2d_free(k);
            break;
        }
        k->z = op->z;
        k->segments[k->count - 1].x2 = k->segments[0].x1;
        k->segments[k->count - 1].y2 = k->segments[0].y1;
        k->closed = 1;
        op->result[op->result_count++] = k;
    }
    return r;
}

void kont2d_boolean_nest_output(kont2d_boolean_op* op) {
    const std::int32_t n = op->result_count;
    if (n <= 1) return;
    kont2d_contour** result = op->result;
    // Only the contours whose boxes may hold a point are tested (the boxes are not changed by
    // the depth count).
    box_tree tree;
    const bool indexed = kont2d_box_tree_build(&tree, result, n) == 0;
    for (std::int32_t i = 0; i < n; ++i) {
        kont2d_contour* c = result[i];
        c->depth = 0;
        c->next = c->back = c->first_island = nullptr;
        if (c->count <= 0) continue;
        // The depth is taken at the midpoint of the first segment rather than at its start: a
        // result contour may touch another one at a vertex (two squares meeting at a corner),
        // where the start would count as inside, but no piece runs along another's boundary.
        const seg2& s = c->segments[0];
        const pt2 p{0.5 * (s.x1 + s.x2), 0.5 * (s.y1 + s.y2)};
        const auto count = [&](std::int32_t j) {
            if (j != i && pt_in_kont2d(p, result[j]) != 0) ++c->depth;
            return true;
        };
        if (indexed) {
            const double at[4] = {p.x, p.y, p.x, p.y};
            box_tree_query_loose(tree, at, count);
        } else {
            for (std::int32_t j = 0; j < n; ++j) (void)count(j);
        }
    }
    (void)sort_records(result, static_cast<std::size_t>(n), sizeof(kont2d_contour*),
                       kont2d_compare_nest_order);
    std::int32_t evens = 0;
    while (evens < n && (result[evens]->depth & 1) == 0) ++evens;
    for (std::int32_t i = 1; i < evens; ++i) {
        result[i - 1]->next = result[i];
        result[i]->back = result[i - 1];
    }
    // Islands: linked under their parent, or freed and reported when there is none.
    const bool evens_indexed = evens < n && kont2d_box_tree_build(&tree, result, evens) == 0;
    std::vector<std::int32_t> candidates;
    std::int32_t kept = evens;
    for (std::int32_t i = evens; i < n; ++i) {
        kont2d_contour* c = result[i];
        if (kont2d_contour* parent =
                parent_of(result, evens, *c, evens_indexed ? &tree : nullptr, &candidates);
            parent != nullptr) {
            kont2d_append_island(parent, c);
            result[kept++] = c;
        } else {
            error_report(tw_fail, kont2d_source, line_orphan_island);
            kont2d_free(c);
        }
    }
    for (std::int32_t i = kept; i < n; ++i) result[i] = nullptr;
    op->result_count = kept;
}

int kont2d_boolean_copy_operand(kont2d_boolean_op* op, const kont2d_contour* set) {
    int r = 1;
    for (const kont2d_contour* outer = set; outer != nullptr && r > 0; outer = outer->next) {
        kont2d_for_each_with_islands(outer, [&](const kont2d_contour& k) {
            if (!result_make_room(op)) {
                r = fail(tw_fail, line_copy_array);
                return false;
            }
            kont2d_contour* copy = kont2d_new(nullptr, k.count);
            bool ok = copy != nullptr;
            for (std::int32_t i = 0; ok && i < k.count; ++i) ok = kont2d_append(copy, k.segments[i]) > 0;
            if (!ok) {
                kont2d_free(copy);
                r = fail(tw_fail, line_copy_contour);
                return false;
            }
            copy->z = outer->z;
            copy->closed = outer->closed;
            op->result[op->result_count++] = copy;
            return true;
        });
    }
    return r;
}

}  // namespace tarnwick
