// The boundary joiner: reading BND blocks, orienting outlines and islands, cutting into x
// slabs, sorting the slab pieces and tracing trapezoid chains into island-free outlines.
#include "zlevel/exchange/bnd_joiner.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "geom/geom2d.h"

namespace tarnwick {
namespace {

// The tolerance is a square, tested per axis and inclusive. Closeness does not carry over: a near
// b and b near c does not make a near c.
bool near_pt(double ax, double ay, double bx, double by) {
    return std::fabs(ax - bx) <= bndjoin_point_tol && std::fabs(ay - by) <= bndjoin_point_tol;
}

// Exchanges the axes but keeps start and end: (1,2)-(3,4) becomes (2,1)-(4,3). This mirrors a
// contour and flips its turning sense, which orient_boundaries settles before the cut.
seg2 swapped(const seg2& s) { return {s.y1, s.x1, s.y2, s.x2}; }

// Islands (first point inside an odd number of other boundaries) clockwise, outlines
// counter-clockwise.
void orient_boundaries(std::span<kont2d_contour* const> boundaries) {
    // Each boundary needs at least one segment, because its first start point is the probe. The
    // direction set here is used later: with the area on the left, lower edges run towards larger
    // x and upper edges run back, which the overlap test and the trace rely on.
    for (kont2d_contour* b : boundaries) {
        const pt2 p{b->segments[0].x1, b->segments[0].y1};
        int inside = 0;
        for (const kont2d_contour* other : boundaries) {
            if (other != b && pt_in_kont2d(p, other) == 1) ++inside;
        }
        // An outline lying in an island of a larger outline is inside two others; two is even, so
        // it turns counter-clockwise again.
        const int want = inside % 2 == 1 ? -1 : 1;
        if (kont2d_orientation(b) != want) kont2d_reverse(b);
    }
}

// The outlines of result in the caller's axes: x and y exchanged back, and each outline
// reversed so that it stays counter-clockwise after the mirror.
void unswap_outlines(seg_list* result) {
    std::vector<seg2> out;
    out.reserve(static_cast<std::size_t>(result->count));
    std::int32_t first = 0;
    for (std::int32_t i = 0; i < result->count; ++i) {
        const seg2& s0 = result->items[first];
        if (!near_pt(result->items[i].x2, result->items[i].y2, s0.x1, s0.y1) &&
            i + 1 < result->count)
            continue;
        // Walking backwards and exchanging the ends as well as the axes keeps the chain connected:
        // (0,0)-(4,0), (4,0)-(4,2) comes out as (2,4)-(0,4), (0,4)-(0,0).
        for (std::int32_t k = i; k >= first; --k) {
            const seg2& s = result->items[k];
            out.push_back({s.y2, s.x2, s.y1, s.x1});
        }
        first = i + 1;
    }
    (void)seg_list_reset(result);  // keeps the room, which out fits exactly
    for (const seg2& s : out) (void)seg_list_add(result, s);
}

// Cut, sort and trace boundaries that were read (or split) already.
int join_boundaries(std::span<kont2d_contour* const> boundaries, int swap, seg_list** result,
                    const char* dump) {
    kont2d_owner pieces{kont2d_new(nullptr, bndjoin_piece_capacity)};
    if (!pieces) return -1;
    orient_boundaries(boundaries);
    const int cut = bndjoin_cut_at_x_values(boundaries, pieces.get());
    if (cut != 1) return cut;
    bndjoin_sort_pieces(pieces.get());
    if (dump != nullptr) (void)kont2d_dump(pieces.get(), dump);  // a diagnostic only
    // The added 1 asks for room even when there are no pieces. Once the list exists the caller
    // owns it, also when the trace then fails, so both callers wrap it before they look at the
    // return code.
    const double room = bndjoin_result_room * pieces->count + 1;
    *result = seg_list_new(static_cast<std::int32_t>(room));
    if (*result == nullptr) return -1;
    return bndjoin_trace_outlines(pieces.get(), swap, *result);
}

}  // namespace

// Looks at the first occurrence of the letter and returns 1 with the number after it. On 0 the
// value is left as it was, which lets callers carry coordinates over from earlier lines.
int bndjoin_parse_coord(const char* line, char letter, double* value) {
    if (line == nullptr || value == nullptr) return 0;
    const char* at = std::strchr(line, letter);
    if (at == nullptr) return 0;
    const char next = at[1];
    if (!(std::isdigit(static_cast<unsigned char>(next)) || next == '-' || next == ' ')) return 0;
    const char* p = at + 1;
    while (*p == ' ') ++p;
    const char* end = p + std::strlen(p);
    double v = 0;
    // from_chars skips no blanks, hence the loop above, and ignores the locale's decimal sign. It
    // stops at the first character that does not fit, so "X1.5Y2" gives 1.5 for X. It also accepts
    // "inf" and "nan", which the finite test rejects.
    const auto r = std::from_chars(p, end, v);
    if (r.ec != std::errc{} || !std::isfinite(v)) return 0;
    *value = v;
    return 1;
}

// Returns how many coordinates were found, 0 to 3. A missing one keeps its previous value: "X5"
// after "X1 Y2" gives the point (5,2).
int bndjoin_parse_xyz(const char* line, double* x, double* y, double* z) {
    return bndjoin_parse_coord(line, 'X', x) + bndjoin_parse_coord(line, 'Y', y) +
           bndjoin_parse_coord(line, 'Z', z);
}

// Cuts at the x of every vertex, so that no piece starts or ends inside a slab and the pieces of a
// slab can be stacked by y. The boundaries themselves are changed: their coordinates are snapped
// and truncated in place.
int bndjoin_cut_at_x_values(std::span<kont2d_contour* const> boundaries, kont2d_contour* pieces) {
    if (pieces == nullptr) return -1;
    try {
        std::vector<double> xs;
        for (kont2d_contour* b : boundaries) {
            for (std::int32_t i = 0; i < b->count; ++i) {
                seg2& s = b->segments[i];
                const seg2& n = b->segments[(i + 1) % b->count];
                // Joined ends are made identical before the truncation; two values that differ
                // slightly could otherwise truncate to different numbers and break the exact
                // comparisons below.
                if (near_pt(s.x2, s.y2, n.x1, n.y1)) {
                    s.x2 = n.x1;
                    s.y2 = n.y1;
                }
            }
            for (std::int32_t i = 0; i < b->count; ++i) {
                seg2& s = b->segments[i];
                value_trunc_micro(&s.x1);
                value_trunc_micro(&s.y1);
                value_trunc_micro(&s.x2);
                value_trunc_micro(&s.y2);
                // Start values are enough for a closed chain, since each end equals the next
                // start. An open end whose x matches no start is not found later and gives
                // bndjoin_err_cut.
                xs.push_back(s.x1);
            }
        }
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        const auto locate = [&xs](double x) -> std::ptrdiff_t {
            const auto it = std::lower_bound(xs.begin(), xs.end(), x);
            return it != xs.end() && *it == x ? it - xs.begin() : -1;
        };
        for (const kont2d_contour* b : boundaries) {
            for (std::int32_t i = 0; i < b->count; ++i) {
                const seg2& s = b->segments[i];
                const std::ptrdiff_t i1 = locate(s.x1);
                const std::ptrdiff_t i2 = locate(s.x2);
                if (i1 < 0 || i2 < 0) return bndjoin_err_cut;
                // Pieces keep the direction of their segment, so a leftward one walks the x values
                // downwards. A vertical one has equal indices, skips the loop and its division by
                // zero, and is appended whole.
                const std::ptrdiff_t step = i2 >= i1 ? 1 : -1;
                double px = s.x1, py = s.y1;
                for (std::ptrdiff_t k = i1 + step; i1 != i2 && k != i2; k += step) {
                    const double x = xs[static_cast<std::size_t>(k)];
                    // y from the nearer end keeps the short side's rounding small.
                    const double t1 = (x - s.x1) / (s.x2 - s.x1);
                    // With x values 0, 4 and 10, the segment (0,0)-(10,5) is cut at x 4: the start
                    // is nearer, t1 is 0.4 and y is 2, giving (0,0)-(4,2) and (4,2)-(10,5).
                    const double y = std::fabs(x - s.x1) <= std::fabs(s.x2 - x)
                                         ? s.y1 + t1 * (s.y2 - s.y1)
                                         : s.y2 + (x - s.x2) / (s.x1 - s.x2) * (s.y1 - s.y2);
                    if (kont2d_append(pieces, {px, py, x, y}) < 0) return -1;
                    px = x;
                    py = y;
                }
                if (kont2d_append(pieces, {px, py, s.x2, s.y2}) < 0) return -1;
            }
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 1;
}

// Orders by slab, then upwards; vertical pieces go last, where the trace drops them. In a slab, a
// piece below another without crossing it has neither a larger minimum nor a larger maximum y, so
// comparing the two in turn gives the stacking order.
int bndjoin_piece_compare(const seg2& a, const seg2& b) {
    const bool va = a.x1 == a.x2, vb = b.x1 == b.x2;
    if (va || vb) return va && vb ? 0 : (va ? 1 : -1);
    const auto cmp = [](double u, double v) { return u < v ? -1 : (u > v ? 1 : 0); };
    if (int c = cmp(std::min(a.x1, a.x2), std::min(b.x1, b.x2))) return c;
    if (int c = cmp(std::min(a.y1, a.y2), std::min(b.y1, b.y2))) return c;
    if (int c = cmp(std::max(a.y1, a.y2), std::max(b.y1, b.y2))) return c;
    // Of two coinciding pieces the leftward one comes first: it is the upper edge of the area
    // below and must complete that pair before the rightward one opens the next.
    const bool la = a.x2 < a.x1, lb = b.x2 < b.x1;
    return la == lb ? 0 : (la ? -1 : 1);
}

// After the sort, pieces 2k and 2k+1 are the lower and upper edge of trapezoid k, the layout the
// trace reads.
int bndjoin_sort_pieces(kont2d_contour* pieces) {
    if (pieces == nullptr || pieces->segments == nullptr) return 0;
    // A stable sort keeps equal pieces in cut order, so the same input gives the same bytes.
    std::stable_sort(pieces->segments, pieces->segments + pieces->count,
                     [](const seg2& a, const seg2& b) { return bndjoin_piece_compare(a, b) < 0; });
    return 1;
}

// Compares the two trapezoids on their shared x: lower edges run right and upper edges left, so
// these four y values all lie there. Touching counts: a side from 0 to 5 meets one from 5 to 8,
// but not one from 6 to 8.
bool bndjoin_pieces_overlap(const seg2& cur_lower, const seg2& cur_upper, const seg2& next_lower,
                            const seg2& next_upper) {
    return !(next_lower.y1 > cur_upper.y1) && !(next_upper.y2 < cur_lower.y2);
}

// Returns 0 for fewer than two pieces and leaves the result as it is. The pieces must be sorted
// and directed as described for the pairs.
int bndjoin_trace_outlines(const kont2d_contour* pieces, int swap, seg_list* result) {
    if (result == nullptr) return -1;
    if (pieces == nullptr || pieces->count < 2) return 0;
    const seg2* p = pieces->segments;
    std::int32_t n = pieces->count;
    while (n > 0 && p[n - 1].x1 == p[n - 1].x2) --n;
    // Every slab crosses closed boundaries an even number of times, so an odd count means the
    // edges cannot be paired.
    if (n % 2 != 0) return bndjoin_err_trace;
    (void)seg_list_reset(result);
    try {
        const std::int32_t pairs = n / 2;
        std::vector<char> used(static_cast<std::size_t>(pairs), 0);
        std::vector<std::int32_t> stack;
        std::vector<pt2> pts;
        std::vector<pt2> kept;
        const auto lower = [p](std::int32_t k) -> const seg2& { return p[2 * k]; };
        const auto upper = [p](std::int32_t k) -> const seg2& { return p[2 * k + 1]; };
        // Each trapezoid joins exactly one chain. For a square 0 to 10 with an island 4 to 6 in
        // both axes, the first chain takes the left slab, the part below the island and the right
        // slab; the part above is left over and becomes its own outline, so no outline encloses
        // the island.
        for (std::int32_t start = 0; start < pairs; ++start) {
            if (used[static_cast<std::size_t>(start)]) continue;
            pts.clear();
            stack.clear();
            std::int32_t cur = start;
            used[static_cast<std::size_t>(cur)] = 1;
            pts.push_back({lower(cur).x1, lower(cur).y1});
            pts.push_back({lower(cur).x2, lower(cur).y2});
            stack.push_back(2 * cur + 1);
            for (;;) {
                const double end_x = lower(cur).x2;
                // The search works because lower edges run right: their x1 is the slab's left
                // side, the first sort key. Exact equality holds since all cuts take x from the
                // same list.
                std::int32_t lo = 0, hi = pairs;  // first pair whose lower edge starts at end_x
                while (lo < hi) {
                    const std::int32_t mid = lo + (hi - lo) / 2;
                    if (lower(mid).x1 < end_x) lo = mid + 1; else hi = mid;
                }
                std::int32_t found = -1;
                for (std::int32_t k = lo; k < pairs && lower(k).x1 == end_x; ++k) {
                    if (!used[static_cast<std::size_t>(k)] &&
                        bndjoin_pieces_overlap(lower(cur), upper(cur), lower(k), upper(k))) {
                        found = k;
                        break;
                    }
                }
                if (found < 0) break;
                cur = found;
                used[static_cast<std::size_t>(cur)] = 1;
                pts.push_back({lower(cur).x1, lower(cur).y1});
                pts.push_back({lower(cur).x2, lower(cur).y2});
                stack.push_back(2 * cur + 1);
            }
            // The lower edges were collected from left to right; popping the stack gives the upper
            // edges from right to left, which closes a counter-clockwise loop. Vertical sides need
            // no piece: they arise between the end of one edge and the start of the next.
            while (!stack.empty()) {
                const seg2& u = p[stack.back()];
                stack.pop_back();
                pts.push_back({u.x1, u.y1});
                pts.push_back({u.x2, u.y2});
            }
            kept.clear();
            for (const pt2& q : pts) {
                // Neighbouring trapezoids often share a corner, which is then listed twice.
                if (kept.empty() || !near_pt(q.x, q.y, kept.back().x, kept.back().y))
                    kept.push_back(q);
            }
            while (kept.size() > 1 && near_pt(kept.back().x, kept.back().y, kept[0].x, kept[0].y))
                kept.pop_back();
            // Drop straight-through points until every remaining one turns.
            for (bool changed = true; changed && kept.size() >= 3;) {
                changed = false;
                for (std::size_t i = 0; i < kept.size() && kept.size() >= 3; ++i) {
                    const pt2 a = kept[(i + kept.size() - 1) % kept.size()];
                    const pt2 b = kept[i];
                    const pt2 c = kept[(i + 1) % kept.size()];
                    const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
                    if (std::fabs(cross) <= bndjoin_turn_min) {
                        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
                        changed = true;
                        // Looks at the same index again after the removal. At index 0 the unsigned
                        // value wraps and the loop's increment brings it back to 0. The outer loop
                        // repeats because a removal can straighten a point already passed.
                        --i;
                    }
                }
            }
            // What has collapsed to fewer than three corners encloses no area and is left out.
            if (kept.size() < 3) continue;
            for (std::size_t i = 0; i < kept.size(); ++i) {
                const pt2 a = kept[i], b = kept[(i + 1) % kept.size()];
                if (seg_list_add(result, {a.x, a.y, b.x, b.y}) < 0) return -1;
            }
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    (void)swap;  // the outlines are traced in the axes of the pieces; callers swap back
    return 1;
}

// Returns 1 when the outlines were written, 0 when the input cannot be opened or there is nothing
// to trace, and otherwise a negative value or the error code of the cut or trace.
int bndjoin_read_boundaries(const char* input, int swap, const char* output) {
    const char* out_name = output == nullptr || output[0] == '\0' ? bndjoin_default_output : output;
    std::FILE* in = input == nullptr ? nullptr : std::fopen(input, "r");
    if (in == nullptr) {
        std::fprintf(stderr, "File nicht gefunden %s\n", input == nullptr ? "" : input);
        return 0;
    }
    std::vector<kont2d_owner> owned;
    std::vector<kont2d_contour*> boundaries;
    try {
        char line[bndjoin_line_bytes];
        bool in_block = false;
        bool have_point = false;
        double x = 0, y = 0, z = 0, px = 0, py = 0;
        while (std::fgets(line, sizeof line, in) != nullptr) {
            if (std::strstr(line, "**BND") != nullptr) {
                // Blocks beyond the limit are dropped, and the ones read so far are still joined.
                if (static_cast<int>(owned.size()) >= bndjoin_max_boundaries) {
                    std::fprintf(stderr,
                                 "Kann nicht alle Boundaries verarbeiten, MAXANZ erhoehen\n");
                    std::fprintf(stderr, "Bearbeite %d Boundaries\n", bndjoin_max_boundaries);
                    break;
                }
                kont2d_owner b{kont2d_new(nullptr, 16)};
                if (!b) throw std::bad_alloc{};
                b->closed = 1;
                owned.push_back(std::move(b));
                in_block = true;
                have_point = false;
                continue;
            }
            if (std::strstr(line, "**END") != nullptr) {
                in_block = false;
                continue;
            }
            if (std::strstr(line, "**") != nullptr || !in_block) continue;
            if (bndjoin_parse_xyz(line, &x, &y, &z) == 0) continue;
            const double qx = swap == 1 ? y : x, qy = swap == 1 ? x : y;
            // The first point of a block only sets the start. No closing segment is added, so a
            // block has to repeat its first point at the end.
            if (have_point && kont2d_append(owned.back().get(), {px, py, qx, qy}) < 0)
                throw std::bad_alloc{};
            px = qx;
            py = qy;
            have_point = true;
        }
        std::fclose(in);
        in = nullptr;
        // Blocks with fewer than two points have no segment and would break the reading of the
        // first segment in orient_boundaries.
        for (const kont2d_owner& b : owned)
            if (b->count > 0) boundaries.push_back(b.get());
    } catch (const std::bad_alloc&) {
        // The pointer is null once the file was closed, so running out of memory in the loop above
        // does not close it twice.
        if (in != nullptr) std::fclose(in);
        std::fprintf(stderr, "Speichermangel\n");
        return -1;
    }
    seg_list* raw = nullptr;
    const int rc = join_boundaries(boundaries, swap, &raw, bndjoin_piece_dump);
    seg_list_owner result{raw};
    if (rc != 1) return rc;
    if (swap == 1) unswap_outlines(result.get());
    // Opened after the join has succeeded, so a failed join leaves an existing output file as it
    // was.
    std::FILE* out = std::fopen(out_name, "w");
    if (out == nullptr) return -1;
    int block = 0;
    std::int32_t first = 0;
    for (std::int32_t i = 0; i < result->count; ++i) {
        const seg2& s0 = result->items[first];
        const seg2& s = result->items[i];
        if (!near_pt(s.x2, s.y2, s0.x1, s0.y1) && i + 1 < result->count) continue;
        std::fprintf(out, "**BND %d\n", ++block);
        for (std::int32_t k = first; k <= i; ++k)
            std::fprintf(out, "X%lf Y%lf Z%lf\n", result->items[k].x1, result->items[k].y1, 0.0);
        // The start point is repeated to close the block: an outline of four segments is written
        // as five points.
        std::fprintf(out, "X%lf Y%lf Z%lf\n", s0.x1, s0.y1, 0.0);
        std::fprintf(out, "**END\n\n");
        first = i + 1;
    }
    std::fclose(out);
    return 1;
}

// Works in place: the list is replaced after the join has succeeded and keeps its segments on an
// earlier failure. An empty list gives 0.
int bndjoin_segments(seg_list* list, int swap) {
    if (list == nullptr) return -1;
    std::vector<kont2d_owner> owned;
    std::vector<kont2d_contour*> boundaries;
    std::int32_t first = 0;
    while (first < list->count) {
        const seg2& s0 = list->items[first];
        std::int32_t last = first;
        // Collects segments until one returns to the start of the first; a chain that never does
        // takes the rest of the list.
        while (last + 1 < list->count &&
               !near_pt(list->items[last].x2, list->items[last].y2, s0.x1, s0.y1))
            ++last;
        kont2d_owner b{kont2d_new(nullptr, last - first + 1)};
        if (!b) return -1;
        b->closed = 1;
        for (std::int32_t k = first; k <= last; ++k) {
            const seg2& s = list->items[k];
            if (kont2d_append(b.get(), swap == 1 ? swapped(s) : s) < 0) return -1;
        }
        boundaries.push_back(b.get());
        owned.push_back(std::move(b));
        first = last + 1;
    }
    seg_list* raw = nullptr;
    const int rc = join_boundaries(boundaries, swap, &raw, nullptr);
    seg_list_owner result{raw};
    if (rc != 1) return rc;
    if (swap == 1) unswap_outlines(result.get());
    (void)seg_list_reset(list);
    for (std::int32_t i = 0; i < result->count; ++i)
        if (seg_list_add(list, result->items[i]) < 0) return -1;
    return 1;
}

}  // namespace tarnwick
