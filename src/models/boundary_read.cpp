// The BND reader: blocks of point lines into a chain of boundary records with their centre
// lines, islands assigned by pairs or by orientation and containment, and the shrink step.
// The file is read in one pass; each block's points are gathered in a growing buffer and
// stored in arrays of their own count, so every block has room for all its points.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <type_traits>
#include <vector>

#include "cycle/base/capacity.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/fileutil.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "curves/chain2_offset.h"
#include "geom/box_tree.h"
#include "geom/csys.h"
#include "geom/geomtext.h"
#include "geom/isect_rec.h"
#include "geom/seg2geom.h"
#include "models/boundary.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

constexpr std::string_view kw_bnd = "**BND";
constexpr std::string_view kw_cln = "**CLN";
constexpr std::string_view kw_end = "**END";
constexpr std::string_view kw_next = "**NEXT";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The first blank-separated word of the line; empty for a line of blanks.
std::string_view first_token(const char* line) {
    const char* p = line;
    while (*p != '\0' && is_blank(*p)) ++p;
    const char* word = p;
    while (*p != '\0' && !is_blank(*p)) ++p;
    return {word, static_cast<std::size_t>(p - word)};
}

// Lines of the file, or of its text held in memory, in pieces of at most bnd_line_piece
// characters. From memory a piece is cut as fgets cuts it from the file: up to and including
// a newline, at most bnd_line_piece characters, nothing once the text is used up.
class bnd_lines {
public:
    explicit bnd_lines(std::FILE* f) : f_(f) {}
    explicit bnd_lines(std::string_view text) : text_(text) {}
    const char* next() {
        if (f_ != nullptr) {
            if (std::fgets(buffer_.data(), static_cast<int>(buffer_.size()), f_) == nullptr) return nullptr;
            return buffer_.data();
        }
        if (at_ >= text_.size()) return nullptr;
        std::size_t n = 0;
        while (n < buffer_.size() - 1 && at_ < text_.size()) {
            const char c = text_[at_++];
            buffer_[n++] = c;
            if (c == '\n') break;
        }
        buffer_[n] = '\0';
        return buffer_.data();
    }

private:
    std::FILE* f_ = nullptr;
    std::string_view text_;
    std::size_t at_ = 0;
    std::array<char, bnd_line_piece + 1> buffer_{};
};

// The number after the letter replaces the value when the line has one there (a digit, '-'
// or a blank after the first occurrence of the letter); anything else, and numbers that are
// not finite, keep the previous value.
void read_coordinate(const char* line, char letter, double* value) {
    double v = 0.0;
    if (parse_value_after(letter, line, &v) == 1 && std::isfinite(v)) *value = v;
}

// What a block's point lines read so far give: the running coordinates of the last line, and
// the points kept.
struct point_reader {
    double x = 0.0, y = 0.0, z = 0.0;
    void read(const char* line) {
        read_coordinate(line, 'X', &x);
        read_coordinate(line, 'Y', &y);
        read_coordinate(line, 'Z', &z);
    }
};

// Calls fn for every point line up to "**END" or the end of the file; "**NEXT" and blank lines
// are skipped. fn returns false to stop early.
template <class Fn>
void for_each_point_line(bnd_lines& lines, Fn fn) {
    while (const char* line = lines.next()) {
        const std::string_view word = first_token(line);
        if (word.empty() || word == kw_next) continue;
        if (word == kw_end) return;
        if (!fn(line)) return;
    }
}

// The contour of one boundary block: its kept points in frame A and the lowest Z of all its
// point lines.
struct bnd_block {
    std::vector<pt2> points;
    double z_lowest = 0.0;
    bool any_line = false;
};

void bnd_read_contour(bnd_lines& lines, bnd_block* block) {
    point_reader r;
    for_each_point_line(lines, [&](const char* line) {
        r.read(line);
        vec3 p{r.x, r.y, r.z};
        csys_to_a(&p);
        block->z_lowest = block->any_line ? std::min(block->z_lowest, p.z) : p.z;
        block->any_line = true;
        const pt2 q{p.x, p.y};
        if (!block->points.empty()) {
            const pt2& last = block->points.back();
            if (std::fabs(q.x - last.x) < bnd_point_tol && std::fabs(q.y - last.y) < bnd_point_tol) return true;
        }
        block->points.push_back(q);
        return true;
    });
}

// A record for the block, or null when it has fewer than two distinct points or memory runs
// out (*no_memory set).
boundary_rec* record_of_block(const bnd_block& block, double contact_offset, double shrink, bool* no_memory) {
    const std::vector<pt2>& p = block.points;
    if (p.size() < 2) return nullptr;
    const bool closed = std::fabs(p.front().x - p.back().x) < bnd_point_tol &&
                        std::fabs(p.front().y - p.back().y) < bnd_point_tol;
    const std::size_t n = closed ? p.size() - 1 : p.size();
    if (n > static_cast<std::size_t>(INT32_MAX)) {
        *no_memory = true;
        return nullptr;
    }
    auto* b = static_cast<boundary_rec*>(mem_alloc_zero(sizeof(boundary_rec)));
    seg2* segments = capacity_alloc<seg2>(static_cast<std::int32_t>(n));
    if (b == nullptr || segments == nullptr) {
        sys_free(b);
        sys_free(segments);
        *no_memory = true;
        return nullptr;
    }
    // Closed: the last segment ends at the repeated first point; open: a closing segment back
    // to the first point is added.
    for (std::size_t i = 0; i < n; ++i) {
        const pt2& a = p[i];
        const pt2& e = p[(i + 1) % p.size()];
        segments[i] = seg2{a.x, a.y, e.x, e.y};
    }
    b->segments = segments;
    b->segment_count = static_cast<std::int32_t>(n);
    b->kind = boundary_kind_file;
    b->outer = 1;
    b->contact_offset = contact_offset;
    b->shrink = shrink;
    b->z_low = block.z_lowest / comp_scale;
    return b;
}

void update_box(boundary_rec* b) {
    b->xmin = b->xmax = b->segments[0].x1;
    b->ymin = b->ymax = b->segments[0].y1;
    for (std::int32_t i = 0; i < b->segment_count; ++i) {
        const seg2& s = b->segments[i];
        b->xmin = std::min(b->xmin, s.x2);
        b->xmax = std::max(b->xmax, s.x2);
        b->ymin = std::min(b->ymin, s.y2);
        b->ymax = std::max(b->ymax, s.y2);
    }
}

enum class cln_result { ok, too_many, no_memory };

// Reads the centre line after a "**CLN" line into b, replacing an earlier one.
cln_result bnd_read_cln(bnd_lines& lines, boundary_rec* b) {
    std::vector<vec3> points;
    bool too_many = false;
    point_reader r;
    for_each_point_line(lines, [&](const char* line) {
        if (points.size() >= static_cast<std::size_t>(bnd_cln_max_points)) {
            too_many = true;
            return false;
        }
        r.read(line);
        points.push_back(vec3{r.x, r.y, r.z});
        return true;
    });
    if (too_many) return cln_result::too_many;
    vec3* stored = nullptr;
    if (!points.empty()) {
        stored = capacity_alloc<vec3>(static_cast<std::int32_t>(points.size()));
        if (stored == nullptr) return cln_result::no_memory;
        std::memcpy(stored, points.data(), sizeof(vec3) * points.size());
    }
    sys_free(b->cln_points);
    b->cln_points = stored;
    b->cln_count = static_cast<std::int32_t>(points.size());
    return cln_result::ok;
}

void skip_block(bnd_lines& lines) {
    for_each_point_line(lines, [](const char*) { return true; });
}

pt2 first_point(const boundary_rec& b) { return pt2{b.segments[0].x1, b.segments[0].y1}; }

bool point_inside(const boundary_rec& b, const pt2& q) {
    return contour2_winding(b.segments, b.segment_count, &q) != 0;
}

// The boxes of the chain's boundaries in a box tree, item i the i-th boundary. A boundary can
// hold another's point, or cross it, only where their boxes touch (a point outside a
// contour's box has winding 0), so the nesting tests only the pairs the tree finds, not every
// pair: the same decisions in the same order, in about n log n plus the pairs that touch.
struct chain_boxes {
    std::vector<boundary_rec*> items;
    box_tree tree;
};

bool chain_boxes_build(boundary_rec* chain, chain_boxes* out) {
    std::vector<double> boxes;
    for (boundary_rec* b = chain; b != nullptr; b = b->next) {
        out->items.push_back(b);
        boxes.insert(boxes.end(), {b->xmin, b->ymin, b->xmax, b->ymax});
    }
    return box_tree_build(&out->tree, boxes) == 0;
}

// The items whose boxes touch the query box (any order in the tree) in ascending order.
std::vector<std::int32_t> touching_in_order(const box_tree& tree, const double query[4]) {
    std::vector<std::int32_t> found;
    box_tree_query_loose(tree, query, [&](std::int32_t item) {
        found.push_back(item);
        return true;
    });
    std::sort(found.begin(), found.end());
    return found;
}

// Islands by pairs: for p before q, q becomes an island of an outer p whose contour holds q's
// first point, else p one of an outer q holding p's first point; pairs whose contours cross
// are left alone. False when memory runs out.
bool boundary_nest_pairs(boundary_rec* chain) {
    if (chain == nullptr || chain->next == nullptr) return true;
    chain_boxes cb;
    if (!chain_boxes_build(chain, &cb)) return false;
    std::vector<isect_rec> scratch(static_cast<std::size_t>(boundary_cross_capacity));
    // Each boundary is made ready once as the second chain of the searches it takes part in.
    std::vector<chain2_cross_target> targets(cb.items.size());
    std::vector<char> ready(cb.items.size(), 0);
    auto make_ready = [&](std::size_t k) {
        const boundary_rec& b = *cb.items[k];
        if (ready[k] == 0 && chain2_cross_target_init(&targets[k], b.segments, b.segment_count) == 0) ready[k] = 1;
        return ready[k] != 0;
    };
    // Whether a boundary holds a point: the summed winding, unless the point surely lies outside.
    std::vector<contour2_outside_test> outside;
    outside.reserve(cb.items.size());
    for (const boundary_rec* b : cb.items) outside.push_back(contour2_outside_prepare(b->segments, b->segment_count));
    auto holds = [&](std::size_t k, const pt2& q) {
        const boundary_rec& b = *cb.items[k];
        return !contour2_winding_surely_zero(outside[k], b.segments, b.segment_count, q) && point_inside(b, q);
    };
    for (std::size_t i = 0; i < cb.items.size(); ++i) {
        boundary_rec* p = cb.items[i];
        const double box[4] = {p->xmin, p->ymin, p->xmax, p->ymax};
        for (const std::int32_t j : touching_in_order(cb.tree, box)) {
            if (static_cast<std::size_t>(j) <= i) continue;
            boundary_rec* q = cb.items[static_cast<std::size_t>(j)];
            // Without memory for q's target the search fails, which counts as crossing; p's reach
            // boxes are only a saving.
            if (!make_ready(static_cast<std::size_t>(j))) continue;
            const seg2_reach_box* p_reach = make_ready(i) ? targets[i].reach.data() : nullptr;
            // More crossings than the scratch area holds (-1) still means the contours cross.
            const int crossings = chain2_chains_cross_target(p->segments, p->segment_count, p_reach,
                                                             &targets[static_cast<std::size_t>(j)], scratch.data(),
                                                             boundary_cross_capacity);
            if (crossings != 0) continue;
            if (p->outer != 0 && holds(i, first_point(*q))) {
                if (boundary_island_add(p, q) == 0) return false;
                q->outer = 0;
            }
            if (q->outer != 0 && holds(static_cast<std::size_t>(j), first_point(*p))) {
                if (boundary_island_add(q, p) == 0) return false;
                p->outer = 0;
            }
        }
    }
    return true;
}

// Islands by orientation: a boundary is outer when sign x orientation > 0. The outer ones are
// ordered depth first by containment (each followed by what it contains), and each island goes
// to the last outer boundary in that order that holds its first point: the innermost one.
// Containment is decided for the pairs whose boxes hold the contained one's first point and
// kept per pair (a later decision on a pair replaces an earlier one, as in a full table of
// every pair); the direct container is the first container in index order whose own depth is
// one less. False when memory runs out.
bool boundary_nest_by_orientation(boundary_rec* chain, int sign) {
    std::vector<boundary_rec*> outers;
    std::vector<boundary_rec*> islands;
    for (boundary_rec* b = chain; b != nullptr; b = b->next) {
        b->outer = sign * contour2_orientation(b->segments, b->segment_count) > 0 ? 1 : 0;
        (b->outer != 0 ? outers : islands).push_back(b);
    }
    const auto n = static_cast<std::int32_t>(outers.size());
    std::vector<double> boxes;
    boxes.reserve(4 * outers.size());
    for (const boundary_rec* o : outers) boxes.insert(boxes.end(), {o->xmin, o->ymin, o->xmax, o->ymax});
    box_tree tree;
    if (box_tree_build(&tree, boxes) != 0) return false;
    const auto containing = [&](const pt2& q) {
        const double at[4] = {q.x, q.y, q.x, q.y};
        return touching_in_order(tree, at);
    };
    // inside[{i, j}] with i < j: +1 contour i lies inside contour j, -1 contour j inside i.
    std::map<std::pair<std::int32_t, std::int32_t>, int> inside;
    for (std::int32_t i = 0; i < n; ++i) {
        for (const std::int32_t j : containing(first_point(*outers[static_cast<std::size_t>(i)]))) {
            if (i != j && point_inside(*outers[static_cast<std::size_t>(j)], first_point(*outers[static_cast<std::size_t>(i)])))
                inside[i < j ? std::make_pair(i, j) : std::make_pair(j, i)] = i < j ? 1 : -1;
        }
    }
    std::vector<std::vector<std::int32_t>> containers(outers.size());
    for (const auto& [pair, v] : inside) {
        if (v > 0) containers[static_cast<std::size_t>(pair.first)].push_back(pair.second);
        else containers[static_cast<std::size_t>(pair.second)].push_back(pair.first);
    }
    for (auto& c : containers) std::sort(c.begin(), c.end());
    const auto direct_parent = [&](std::int32_t a) {
        const std::size_t depth = containers[static_cast<std::size_t>(a)].size();
        for (const std::int32_t j : containers[static_cast<std::size_t>(a)]) {
            if (containers[static_cast<std::size_t>(j)].size() + 1 == depth) return j;
        }
        return std::int32_t{-1};
    };
    // The outer boundaries (by index) depth first by containment.
    std::vector<std::int32_t> order;
    order.reserve(outers.size());
    if (n > 1) {
        std::vector<std::vector<std::int32_t>> children(outers.size());
        std::vector<std::int32_t> stack;
        for (std::int32_t i = n - 1; i >= 0; --i) {
            const std::int32_t parent = direct_parent(i);
            if (parent < 0) stack.push_back(i);
            else children[static_cast<std::size_t>(parent)].push_back(i);
        }
        // Children were gathered from the last index down; the stack pops them in index order.
        while (!stack.empty()) {
            const std::int32_t i = stack.back();
            stack.pop_back();
            order.push_back(i);
            for (const std::int32_t c : children[static_cast<std::size_t>(i)]) stack.push_back(c);
        }
    } else {
        for (std::int32_t i = 0; i < n; ++i) order.push_back(i);
    }
    // Each island's container: the last in that order among the outer boundaries whose boxes
    // hold its first point.
    std::vector<std::int32_t> position(outers.size(), -1);
    for (std::size_t k = 0; k < order.size(); ++k) position[static_cast<std::size_t>(order[k])] = static_cast<std::int32_t>(k);
    std::vector<std::vector<boundary_rec*>> islands_of(outers.size());
    for (boundary_rec* island : islands) {
        const pt2 q = first_point(*island);
        std::vector<std::int32_t> candidates = containing(q);
        std::sort(candidates.begin(), candidates.end(), [&](std::int32_t a, std::int32_t b) {
            return position[static_cast<std::size_t>(a)] > position[static_cast<std::size_t>(b)];
        });
        for (const std::int32_t o : candidates) {
            if (position[static_cast<std::size_t>(o)] < 0) break;  // outside the order
            if (point_inside(*outers[static_cast<std::size_t>(o)], q)) {
                islands_of[static_cast<std::size_t>(o)].push_back(island);
                break;
            }
        }
    }
    for (std::size_t o = 0; o < outers.size(); ++o) {
        for (boundary_rec* island : islands_of[o]) {
            if (boundary_island_add(outers[o], island) == 0) return false;
        }
    }
    return true;
}

// Outer boundaries shrink by their shrink distance, islands grow by it; each box is then taken
// from the segment ends again.
void shrink_chain(boundary_rec* chain) {
    for (boundary_rec* b = chain; b != nullptr; b = b->next) {
        const double d = b->outer != 0 ? -b->shrink : b->shrink;
        if (std::fabs(d) >= boundary_distance_min && boundary_offset(b, d) != 1)
            (void)msg_long(boundary_msg_class, boundary_msg_shrink, "* Boundary fuer Kontaktpunkt nicht verkleinerbar",
                           0);
        update_box(b);
    }
}

// The chain of the blocks of the lines without nesting or shrinking; null on failure.
boundary_rec* read_chain_lines(bnd_lines& lines, double contact_offset, double shrink) {
    boundary_rec* head = nullptr;
    boundary_rec** tail = &head;
    boundary_rec* last_kept = nullptr;  // the record of the last "**BND" block, null when dropped
    long headers = 0;
    bool failed = false;
    try {
        while (const char* line = lines.next()) {
            const std::string_view word = first_token(line);
            if (word == kw_bnd) {
                ++headers;
                bnd_block block;
                bnd_read_contour(lines, &block);
                bool no_memory = false;
                last_kept = record_of_block(block, contact_offset, shrink, &no_memory);
                if (no_memory) {
                    failed = true;
                    break;
                }
                if (last_kept != nullptr) {
                    update_box(last_kept);
                    *tail = last_kept;
                    tail = &last_kept->next;
                }
            } else if (word == kw_cln && headers > 0) {
                if (last_kept == nullptr) {
                    skip_block(lines);  // the centre line of a dropped block
                    continue;
                }
                const cln_result r = bnd_read_cln(lines, last_kept);
                if (r == cln_result::too_many)
                    (void)msg_long(boundary_msg_class, boundary_msg_cln, "* Fehler beim Einlesen von Curve %d", headers);
                if (r != cln_result::ok) {
                    failed = true;
                    break;
                }
            }
        }
    } catch (...) {
        failed = true;  // no memory for a block's points
    }
    if (failed) {
        boundary_free(head);
        return nullptr;
    }
    return head;
}

// The chain of the file's blocks without nesting or shrinking; null on failure.
boundary_rec* read_chain(const char* path, double contact_offset, double shrink) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    std::FILE* f = file_open_read(path);
    if (f == nullptr) return nullptr;
    bnd_lines lines(f);
    boundary_rec* head = read_chain_lines(lines, contact_offset, shrink);
    file_close_read(f);
    return head;
}

// The chain, nested by pairs when asked, then shrunk; null (the chain released) on failure.
boundary_rec* nest_shrink(boundary_rec* chain, bool nest_pairs) {
    if (chain == nullptr) return nullptr;
    bool ok = true;
    if (nest_pairs) {
        try {
            ok = boundary_nest_pairs(chain);
        } catch (...) {
            ok = false;
        }
    }
    if (!ok) {
        boundary_free(chain);
        return nullptr;
    }
    shrink_chain(chain);
    return chain;
}

// The file's chain, nested by pairs when asked, then shrunk; null on failure.
boundary_rec* read_nest_shrink(const char* path, double contact_offset, double shrink, bool nest_pairs) {
    return nest_shrink(read_chain(path, contact_offset, shrink), nest_pairs);
}

// The whole text of the file (read in binary, as the line reader reads it); false when the
// file cannot be opened or memory runs out. *read_error is set when reading stopped at an
// error: the text is then what came before it, as far as the line reader would have come.
bool read_whole_file(const char* path, std::vector<char>* text, bool* read_error) {
    std::FILE* f = file_open_read(path);
    if (f == nullptr) return false;
    bool ok = true;
    try {
        std::array<char, 65536> piece{};
        for (;;) {
            const std::size_t got = std::fread(piece.data(), 1, piece.size(), f);
            text->insert(text->end(), piece.data(), piece.data() + got);
            if (got < piece.size()) break;
        }
    } catch (...) {
        ok = false;
    }
    *read_error = std::ferror(f) != 0;
    file_close_read(f);
    return ok;
}

// Everything a read of the text depends on besides the text: the arguments, the switches,
// the computation scale and the frames the points are mapped with. Numbers compare by their
// bits, so that no two settings that could read differently count as the same.
struct bnd_read_settings {
    double contact_offset = 0.0;
    double shrink = 0.0;
    bool nest_pairs = false;
    bool earlier = false;
    double scale = 0.0;
    csys_frames frames{};
};

bool same_bits(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

bool same_settings(const bnd_read_settings& a, const bnd_read_settings& b) {
    const auto same_mat = [](const mat4& x, const mat4& y) { return same_bits(&x, &y, sizeof(mat4)); };
    return same_bits(&a.contact_offset, &b.contact_offset, sizeof(double)) &&
           same_bits(&a.shrink, &b.shrink, sizeof(double)) && a.nest_pairs == b.nest_pairs &&
           a.earlier == b.earlier && same_bits(&a.scale, &b.scale, sizeof(double)) &&
           same_mat(a.frames.a, b.frames.a) && same_mat(a.frames.a_inv, b.frames.a_inv) &&
           same_mat(a.frames.b, b.frames.b) && same_mat(a.frames.b_inv, b.frames.b_inv) &&
           same_mat(a.frames.a_to_b, b.frames.a_to_b) && same_mat(a.frames.b_to_a, b.frames.b_to_a) &&
           same_bits(&a.frames.scale, &b.frames.scale, sizeof(double)) && a.frames.ready == b.frames.ready;
}

// A copy of the reader's chain: every record with arrays of its own, the island links
// pointing at the copies in the same order. The reader makes no island copies, so there are
// none to copy. Null when memory runs out.
boundary_rec* read_chain_copy_or_throw(const boundary_rec* head) {
    std::vector<const boundary_rec*> from;
    for (const boundary_rec* b = head; b != nullptr; b = b->next) from.push_back(b);
    std::vector<boundary_rec*> to;
    to.reserve(from.size());
    boundary_owner copy;
    boundary_rec** tail = nullptr;
    const auto dup = [](const auto* items, std::int32_t count, auto** out) {
        *out = nullptr;
        if (items == nullptr || count <= 0) return true;
        using item = std::remove_const_t<std::remove_pointer_t<decltype(items)>>;
        item* stored = capacity_alloc<item>(count);
        if (stored == nullptr) return false;
        std::memcpy(stored, items, sizeof(item) * static_cast<std::size_t>(count));
        *out = stored;
        return true;
    };
    for (const boundary_rec* b : from) {
        auto* c = static_cast<boundary_rec*>(mem_alloc_zero(sizeof(boundary_rec)));
        if (c == nullptr) return nullptr;
        *c = *b;
        c->next = nullptr;
        c->islands = nullptr;
        c->island_copies = nullptr;
        c->segments = nullptr;
        c->intervals = nullptr;
        c->cln_points = nullptr;
        if (copy == nullptr) copy.reset(c);
        else *tail = c;
        tail = &c->next;
        to.push_back(c);
        if (!dup(b->segments, b->segment_count, &c->segments) || !dup(b->intervals, b->interval_count, &c->intervals) ||
            !dup(b->cln_points, b->cln_count, &c->cln_points))
            return nullptr;
    }
    for (std::size_t i = 0; i < from.size(); ++i) {
        for (const boundary_island_link* l = from[i]->islands; l != nullptr; l = l->next) {
            const auto at = std::find(from.begin(), from.end(), l->island);
            if (at == from.end()) return nullptr;
            if (boundary_island_add(to[i], to[static_cast<std::size_t>(at - from.begin())]) == 0) return nullptr;
        }
    }
    return copy.release();
}

boundary_rec* read_chain_copy(const boundary_rec* head) {
    try {
        return read_chain_copy_or_throw(head);
    } catch (...) {
        return nullptr;  // no memory for the work lists; the partial copy is released
    }
}

// The last text read by boundary_read_reused with its settings and its chain (kept apart from
// every chain handed out).
struct bnd_reuse {
    std::vector<char> text;
    bnd_read_settings settings;
    boundary_owner chain;
};
constinit bnd_reuse g_bnd_reuse{};

}  // namespace

boundary_rec* boundary_read(const char* path, double contact_offset, double shrink) {
    // The earlier release has no nesting switch: it always nests by pairs.
    if (earlier_release()) return read_nest_shrink(path, contact_offset, shrink, true);
    return read_nest_shrink(path, contact_offset, shrink, boundary_nesting_off() == 0);
}

boundary_rec* boundary_read_nested(const char* path, double contact_offset, double shrink, int orientation_sign) {
    // The shrink waits until the islands are known, so that islands grow as they do in
    // boundary_read (read with every boundary still outer, they would shrink).
    boundary_nesting_off_set(1);
    boundary_rec* chain = read_nest_shrink(path, contact_offset, 0.0, false);
    boundary_nesting_off_set(0);
    if (chain == nullptr) return nullptr;
    bool ok = false;
    try {
        ok = boundary_nest_by_orientation(chain, orientation_sign);
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        boundary_free(chain);
        return nullptr;
    }
    for (boundary_rec* b = chain; b != nullptr; b = b->next) b->shrink = shrink;
    shrink_chain(chain);
    return chain;
}


boundary_rec* boundary_read_reused(const char* path, double contact_offset, double shrink) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    bnd_read_settings settings;
    settings.contact_offset = contact_offset;
    settings.shrink = shrink;
    settings.earlier = earlier_release();
    settings.nest_pairs = settings.earlier || boundary_nesting_off() == 0;
    settings.scale = comp_scale;
    settings.frames = csys_save();
    std::vector<char> text;
    bool read_error = false;
    if (!read_whole_file(path, &text, &read_error)) return nullptr;
    bnd_reuse& r = g_bnd_reuse;
    if (!read_error && r.chain != nullptr && same_settings(r.settings, settings) && r.text == text)
        return read_chain_copy(r.chain.get());
    bnd_lines lines(std::string_view(text.data(), text.size()));
    boundary_rec* chain = nest_shrink(read_chain_lines(lines, contact_offset, shrink), settings.nest_pairs);
    // Kept only when the read had no other effect than its result: no shrink offset (which
    // depends on further settings and may report message 700), no read error. A failed read
    // (with its messages) is never kept, so it fails again the same way.
    const bool keep = chain != nullptr && !read_error && !(std::fabs(shrink) >= boundary_distance_min);
    if (keep) {
        r.chain.reset();
        r.chain.reset(read_chain_copy(chain));
        if (r.chain != nullptr) {
            r.settings = settings;
            r.text = std::move(text);
        }
    }
    return chain;
}

void boundary_read_reuse_clear() {
    g_bnd_reuse.chain.reset();
    std::vector<char>().swap(g_bnd_reuse.text);
}

}  // namespace tarnwick
