// The axis-parallel strategy: wall passes, scan lines, their clipping and the zigzag chains.
#include "pocket/strategy/strategy_axis.h"

#include <cmath>
#include <vector>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "pocket/kernel/containment.h"
#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/contour_offset.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/contour_walk.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/kernel/ring_link.h"
#include "pocket/strategy/pocket_output.h"
#include "pocket/strategy/strategy_open.h"
#include "pocket/strategy/strategy_settings.h"
#include "pocket/strategy/strategy_stock.h"

namespace tarnwick {

namespace {

// The start values are crossed over: an inserted line number between them becomes both smallest
// and largest, and a loop from smallest to largest over an empty list runs zero times.
constexpr int scan_smallest_initial = 10000;
constexpr int scan_largest_initial = -10000;

void report(int code) {
    pocket_report_error(code);
}

// Returns an empty vector when the entry cannot be read or its count lies outside 1 to
// pocket_work_max, so callers test empty() instead of an error code. The caller's header is
// written on success alone.
std::vector<pocket_element> read_entry(const char* layer, int pos, layer_entry* header = nullptr) {
    layer_entry h{};
    if (layer_get_header(layer, &h, pos) < 0 || h.count <= 0 || h.count > pocket_work_max) return {};
    std::vector<pocket_element> e(static_cast<std::size_t>(h.count));
    if (layer_get(layer, e.data(), &h, pos) < 0) return {};
    if (header != nullptr) *header = h;
    return e;
}

// Searches by header group, not by position: ring passes delete entries from GKT and INSEL, so a
// position there need not match the MAIN index that a scan segment carries. Returns -1 when no
// entry has the id.
int entry_with_id(const char* layer, int id) {
    const int n = layer_count(layer);
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header(layer, &h, i) >= 0 && h.group == id) return i;
    }
    return -1;
}

// The new node's level is one above that of the last node, and 0 in an empty tree, so the nodes
// form a single chain in the order they are added. The header is copied and its count replaced by
// n, which lets a caller pass the header of a contour of another length.
int add_node(const pocket_element* e, int n, const layer_entry& header) {
    if (n <= 0) return -1;
    const int count = pocket_tree_node_count();
    const pocket_tree_node* last = count > 0 ? pocket_tree_node_at(count - 1) : nullptr;
    layer_entry h = header;
    h.count = n;
    return pocket_tree_add_contour(e, &h, last != nullptr ? last->level + 1 : 0);
}

double pt_segment_dist(pt2 p, const scan_segment* s) {
    const pocket_element l = elem_make_line(s->start.x, s->start.y, s->end.x, s->end.y);
    pt2 near{};
    return pt_elem_dist(p, &l, &near);
}

// Open length on MAIN contour index from the crossing rec forward or backward; the smaller.
double open_length_at(int index, const isect_rec& rec) {
    if (index < 0) return 0.0;
    const std::vector<pocket_element> c = read_entry("MAIN", index);
    const int n = static_cast<int>(c.size());
    // Crossing records number elements from 1, so 1 is subtracted for the array index. A crossing
    // on a cutting element (tag 0 or above) has open length 0.
    const int k = rec.second - 1;
    if (k < 0 || k >= n || c[static_cast<std::size_t>(k)].tag >= 0) return 0.0;
    const pt2 p{rec.x, rec.y};
    double rest = 0.0;
    const double into = elem_length_to_point(&c[static_cast<std::size_t>(k)], p, &rest);
    double fwd = rest;
    // Both loops start at the neighbour of element k and stop after n - 1 steps, so a contour that
    // is open all round is not counted twice. Example: 3 of open length before the crossing on its
    // element and 5 after it, then an open element of 10 and a wall, with a wall before: forward
    // 15, back 3, result 3.
    for (int i = 1; i < n && c[static_cast<std::size_t>((k + i) % n)].tag < 0; ++i) {
        fwd += elem_length(&c[static_cast<std::size_t>((k + i) % n)]);
    }
    double back = into;
    for (int i = 1; i < n && c[static_cast<std::size_t>((k - i + n) % n)].tag < 0; ++i) {
        back += elem_length(&c[static_cast<std::size_t>((k - i + n) % n)]);
    }
    return std::fmin(fwd, back);
}

double end_openness(int end, const scan_segment* s) {
    return end == 0 ? open_length_at(s->start_contour, s->start_isect) : open_length_at(s->end_contour, s->end_isect);
}

// The contour rotated to start and end at its point nearest to p (one element more).
std::vector<pocket_element> contour_start_nearest(pt2 p, const std::vector<pocket_element>& c) {
    const int n = static_cast<int>(c.size());
    pt2 q{};
    int k = -1;
    (void)pt_contour_nearest(p, c.data(), n, &q, &k);
    if (k < 0) return {};
    std::vector<pocket_element> out;
    // Element k is split at q: the head runs from q to the element's end and opens the result, the
    // tail runs from its start to q and closes it. That makes n + 1 elements with both ends of the
    // ring at q.
    pocket_element head = c[static_cast<std::size_t>(k)];
    (void)elem_set_point(&head, q, 1);
    out.push_back(head);
    for (int i = 1; i < n; ++i) out.push_back(c[static_cast<std::size_t>((k + i) % n)]);
    pocket_element tail = c[static_cast<std::size_t>(k)];
    (void)elem_set_point(&tail, q, 2);
    out.push_back(tail);
    return out;
}

// Link line and ring of a closed contour met by a segment end, as tree nodes.
void ring_from_point(pt2 p, const std::vector<pocket_element>& c, const layer_entry& header) {
    const std::vector<pocket_element> ring = contour_start_nearest(p, c);
    if (ring.empty()) return;
    const pt2 q = elem_start(ring[0]);
    // The link is added before the ring, because the tree order is the cutting order. Within
    // pocket_epsilon the two points count as one and no link is needed.
    if (pt2_dist(p, q) > g_pocket_state.pocket_epsilon) {
        const pocket_element link = elem_make_line(p.x, p.y, q.x, q.y);
        (void)add_node(&link, 1, header);
    }
    (void)add_node(ring.data(), static_cast<int>(ring.size()), header);
}

// Cuts the wall that a scan line runs into: first the GKT ring, then the INSEL ring of the same
// id. Both entries are deleted once used, so a later segment ending on the same contour does not
// cut the rings again. Returns -1 when INSEL no longer holds the id.
int axis_island_passes(const pocket_element* line, const scan_segment* s, const layer_entry& header) {
    const int id = s->end_contour;
    const pt2 p = elem_end(*line);
    bool gkt_cut = false;
    const int g = entry_with_id("GKT", id);
    if (g >= 0) {
        ring_from_point(p, read_entry("GKT", g), header);
        (void)layer_delete("GKT", g);
        gkt_cut = true;
    }
    const int k = entry_with_id("INSEL", id);
    if (k < 0) return -1;
    const std::vector<pocket_element> c = read_entry("INSEL", k);
    ring_from_point(p, c, header);
    (void)layer_delete("INSEL", k);
    // The scan line was shortened to GKT and the tool now stands at the start of the INSEL ring.
    // This line takes it to the segment's real end on the MAIN contour, where a link to the next
    // segment begins. Without a GKT ring the line was not shortened and none is added.
    if (gkt_cut && !c.empty()) {
        const std::vector<pocket_element> ring = contour_start_nearest(p, c);
        const pt2 a = ring.empty() ? p : elem_start(ring[0]);
        const pocket_element back = elem_make_line(a.x, a.y, s->end.x, s->end.y);
        (void)add_node(&back, 1, header);
    }
    return 1;
}

// When GKT holds the contour id and the line cuts it, the line ends at the first crossing.
void segment_clip_at_gkt(int id, pocket_element* line) {
    const int g = entry_with_id("GKT", id);
    if (g < 0) return;
    const std::vector<pocket_element> c = read_entry("GKT", g);
    pocket_crossing recs[16]{};
    const int k = contour_intersect(line, 1, c.data(), static_cast<int>(c.size()), recs, 16);
    if (k > 0) elem_put_end(*line, {recs[0].x, recs[0].y});
}

}  // namespace

scan_list* scan_list_new(int capacity) {
    auto* list = capacity_record_new<scan_list>(capacity < scan_list_initial_min ? scan_list_initial_min : capacity);
    if (list == nullptr) return nullptr;
    list->smallest = scan_smallest_initial;
    list->largest = scan_largest_initial;
    return list;
}

void scan_list_free(scan_list* list) {
    if (list == nullptr) return;
    // The items pointer is read from the list record, so the array has to go before the record.
    sys_free(list->items);
    sys_free(list);
}

// A position outside 0 to count appends, which is how scan_list_append uses -1. rec must not point
// into list->items, since growing or shifting the array can change what it points to before it is
// copied.
int scan_list_insert(scan_list* list, const scan_segment* rec, int pos) {
    if (list == nullptr || rec == nullptr) return -1;
    if (!capacity_make_room(list, capacity_grow_half)) return -1;
    if (pos < 0 || pos > list->count) pos = list->count;
    for (int i = list->count; i > pos; --i) list->items[i] = list->items[i - 1];
    list->items[pos] = *rec;
    ++list->count;
    // The range only widens here and is not narrowed when segments are removed, so it may span
    // line numbers without segments. Loops over it must skip empty lines.
    if (rec->line < list->smallest) list->smallest = rec->line;
    if (rec->line > list->largest) list->largest = rec->line;
    return pos;
}

int scan_list_append(scan_list* list, const scan_segment* rec) { return scan_list_insert(list, rec, -1); }

void scan_list_reset(scan_list* list) {
    if (list == nullptr) return;
    list->count = 0;
    list->smallest = scan_smallest_initial;
    list->largest = scan_largest_initial;
}

void scan_lines_renumber_reversed(scan_list* list) {
    const int sum = list->smallest + list->largest;
    for (int i = 0; i < list->count; ++i) list->items[i].line = sum - list->items[i].line;
}

// Contour index and crossing record move together with their point; otherwise a link or an
// openness test would look up the wrong contour element.
void scan_segment_swap_ends(scan_segment* s) {
    std::swap(s->start, s->end);
    std::swap(s->start_contour, s->end_contour);
    std::swap(s->start_isect, s->end_isect);
}

double segment_distance(const scan_segment* a, const scan_segment* b) {
    const pocket_element la = elem_make_line(a->start.x, a->start.y, a->end.x, a->end.y);
    const pocket_element lb = elem_make_line(b->start.x, b->start.y, b->end.x, b->end.y);
    pt2 p{};
    pt2 q{};
    return elem_elem_nearest(&la, &lb, &p, &q);
}

// With n = 0 the result is scan_distance_none, the start value of the minimum.
double scan_min_distance_to(const scan_segment* s, const scan_segment* const* others, int n) {
    double best = scan_distance_none;
    for (int i = 0; i < n; ++i) best = std::fmin(best, segment_distance(s, others[i]));
    return best;
}

// Lays scan lines parallel to seg at distances s, 2s, 3s and so on, numbered from 1 and with both
// ends on no contour yet. Returns nullptr for bad arguments or failed allocation, and an empty
// list when no line fits or seg has no length.
scan_list* scan_lines_build(const double* seg, double w, double r, double s) {
    if (seg == nullptr || !(s > 0.0)) return nullptr;
    // Example: w = 100, r = 5 and s = 8 give 87 / 8 = 10.875, cut to 10, so n = 12 and the last
    // line lies at 96.
    const double raw = (w - s - r) / s;
    // The bounds are checked before the cast, because converting a non-finite or too large double
    // to int is undefined. The substitute -2 makes n zero.
    const int e = std::isfinite(raw) && std::fabs(raw) < 1e9 ? static_cast<int>(raw) : -2;
    const int n = e + 2;
    scan_list* list = scan_list_new(n > 0 ? n : 0);
    if (list == nullptr || e == -2 || n < 0) return list;
    const double len = std::hypot(seg[2] - seg[0], seg[3] - seg[1]);
    if (len <= 0.0) return list;
    // Unit normal of seg, turned 90 degrees counterclockwise; the lines are stacked towards this
    // side.
    const pt2 normal{-(seg[3] - seg[1]) / len, (seg[2] - seg[0]) / len};
    for (int m = 1; m <= n; ++m) {
        scan_segment rec{};
        rec.start = {seg[0] + normal.x * m * s, seg[1] + normal.y * m * s};
        rec.end = {seg[2] + normal.x * m * s, seg[3] + normal.y * m * s};
        rec.line = m;
        rec.start_contour = scan_line_none;
        rec.end_contour = scan_line_none;
        if (scan_list_append(list, &rec) < 0) {
            scan_list_free(list);
            return nullptr;
        }
    }
    return list;
}

// Replaces each line cut by the contour with its pieces inside it (outside 0) or outside it
// (outside 1). Example: a line from 0 to 50 with crossings at 10 and 40 leaves 10 to 40 for
// outside 0, and 0 to 10 plus 40 to 50 for outside 1. All pieces keep the line number. Returns -1
// when a piece cannot be inserted.
int scan_lines_clip(scan_list* list, const pocket_element* contour, int count, int index, int outside) {
    if (list == nullptr || contour == nullptr || count <= 0) return 1;
    std::vector<pocket_crossing> recs(crossing_buffer_max);
    int i = 0;
    while (i < list->count) {
        // A copy, because the item is removed below and its pieces are inserted in its place.
        const scan_segment cut = list->items[i];
        const pocket_element line = elem_make_line(cut.start.x, cut.start.y, cut.end.x, cut.end.y);
        const int k = contour_intersect(&line, 1, contour, count, recs.data(), crossing_buffer_max);
        if (k <= 0) {
            // A line that the contour does not cut lies wholly on one side of it: the last scan
            // line can lie up to s - R beyond the outline, and is dropped there rather than cut.
            const pt2 mid{(cut.start.x + cut.end.x) / 2.0, (cut.start.y + cut.end.y) / 2.0};
            const bool inside = point_in_contour_winding(contour, count, mid) != 0;
            // Equality means the wrong side: inside when the outside is wanted, or the reverse.
            // After a removal the next item has moved to position i, so i stays. A negative k is a
            // failed intersection and leaves the line as it is.
            if (k == 0 && inside == (outside != 0)) {
                for (int j = i; j + 1 < list->count; ++j) list->items[j] = list->items[j + 1];
                --list->count;
                continue;
            }
            ++i;
            continue;
        }
        for (int j = i; j + 1 < list->count; ++j) list->items[j] = list->items[j + 1];
        --list->count;
        int at = i;
        pt2 from = cut.start;
        int from_contour = cut.start_contour;
        isect_rec from_rec = cut.start_isect;
        for (int j = 0; j <= k; ++j) {
            const bool last = j == k;
            const pt2 to =
                last ? cut.end : pt2{recs[static_cast<std::size_t>(j)].x, recs[static_cast<std::size_t>(j)].y};
            scan_segment piece = cut;
            piece.start = from;
            piece.end = to;
            piece.start_contour = from_contour;
            piece.start_isect = from_rec;
            // Ends made by this contour take its index and crossing record; the outer ends keep
            // what an earlier clip gave them. Linking and the openness test rely on both.
            piece.end_contour = last ? cut.end_contour : index;
            piece.end_isect = last ? cut.end_isect : recs[static_cast<std::size_t>(j)];
            // Pieces no longer than the tolerance, as between two coinciding crossings, are
            // skipped, but the start point still moves on below.
            if (pt2_dist(from, to) > pocket_eq_tol) {
                const pt2 mid{(from.x + to.x) / 2.0, (from.y + to.y) / 2.0};
                const bool inside = point_in_contour_winding(contour, count, mid) != 0;
                if (inside != (outside != 0)) {
                    if (scan_list_insert(list, &piece, at) < 0) return -1;
                    ++at;
                }
            }
            from = to;
            if (!last) {
                from_contour = index;
                from_rec = recs[static_cast<std::size_t>(j)];
            }
        }
        // Continues behind the inserted pieces, which are already clipped by this contour.
        i = at;
    }
    return 1;
}

// Compares the open contour length at one end of a (end_a) with that at one end of b (end_b),
// where 0 is the start and another value the end. A tie gives 0, so callers leave the order
// unchanged.
int scan_end_more_open(int end_a, const scan_segment* a, const scan_segment* b, int end_b) {
    return end_openness(end_b, b) > end_openness(end_a, a) ? 1 : 0;
}

// Chooses the line and the end where cutting starts, preferring the end with the longer open
// stretch. The first and last segments are tried as copies; the list changes after both have been
// compared.
void scan_orient_segments(scan_list* list) {
    if (list == nullptr || list->count == 0) return;
    scan_segment first = list->items[0];
    scan_segment last = list->items[list->count - 1];
    const bool first_swapped = scan_end_more_open(0, &first, &first, 1) != 0;
    if (first_swapped) scan_segment_swap_ends(&first);
    const bool last_swapped = scan_end_more_open(0, &last, &last, 1) != 0;
    if (last_swapped) scan_segment_swap_ends(&last);
    bool swapped = first_swapped;
    // When the last line offers the better start, the numbering is reversed so that
    // scan_connect_zigzag, which goes by line number, reaches it first. The swap decision is then
    // taken from that line.
    if (scan_end_more_open(0, &first, &last, 0) != 0) {
        scan_lines_renumber_reversed(list);
        swapped = last_swapped;
    }
    if (swapped) {
        // All segments turn together, so they keep pointing the same way, which the alternation in
        // scan_connect_zigzag counts on.
        for (int i = 0; i < list->count; ++i) scan_segment_swap_ends(&list->items[i]);
    }
}

// Links the end of one segment to the start of the next along the MAIN contour they share. Returns
// the number of elements added, 0 when there is no common contour or both ways exceed the limit,
// and -1 when the contour cannot be read. MAIN must be unchanged since clipping, because the
// crossing records index its elements.
int scan_link_along_contour(const scan_list* list, const scan_segment* chosen,
                            const scan_segment* previous, double limit) {
    if (list == nullptr || list->count == 0 || chosen == &list->items[0]) return 0;
    if (previous->end_contour < 0 || previous->end_contour != chosen->start_contour) return 0;
    layer_entry h{};
    std::vector<pocket_element> c = read_entry("MAIN", previous->end_contour, &h);
    if (c.empty()) return -1;
    const int n = static_cast<int>(c.size());
    const contour_pos a{previous->end_isect.second - 1, previous->end};
    const contour_pos b{chosen->start_isect.second - 1, chosen->start};
    if (a.elem < 0 || a.elem >= n || b.elem < 0 || b.elem >= n) return 0;
    std::vector<pocket_element> fwd(static_cast<std::size_t>(n) + 2);
    const int nf = contour_copy_between(fwd.data(), c.data(), n, &a, &b);
    const double lf = contour_length(fwd.data(), nf);
    // The way back is measured by reversing the contour in place, so the forward copy has to be
    // taken first. Element e then sits at n - 1 - e: with 6 elements, 1 becomes 4.
    contour_reverse(c.data(), n);
    const contour_pos ra{n - 1 - a.elem, a.p};
    const contour_pos rb{n - 1 - b.elem, b.p};
    std::vector<pocket_element> bwd(static_cast<std::size_t>(n) + 2);
    const int nb = contour_copy_between(bwd.data(), c.data(), n, &ra, &rb);
    const double lb = contour_length(bwd.data(), nb);
    // If at least one way is within the limit, the shorter one is too, so the choice below needs
    // no second limit test.
    if (lf > limit && lb > limit) return 0;
    const bool forward = lf <= lb;
    const int m = forward ? nf : nb;
    if (m <= 0) return 0;
    (void)add_node(forward ? fwd.data() : bwd.data(), m, h);
    return m;
}

// Turns the segments into chains. Each round of the outer loop walks the line numbers upwards,
// takes the unused segment nearest to the previous end from each line, and reverses every second
// one; what remains waits for a later round. Pointers into list->items are held throughout, so
// nothing may be inserted or removed here. The list is empty on return.
int scan_connect_zigzag(scan_list* list, double limit) {
    if (list == nullptr) return 1;
    layer_entry header{};
    (void)layer_get_header("MAIN", &header, 0);
    scan_orient_segments(list);
    auto unused_left = [list] {
        for (int i = 0; i < list->count; ++i) {
            if (list->items[i].used == 0) return true;
        }
        return false;
    };
    std::vector<int> line_segs;
    std::vector<const scan_segment*> leftovers;
    while (unused_left()) {
        const scan_segment* prev = nullptr;
        bool first_swapped = false;
        int k = 0;
        leftovers.clear();
        const int before = [list] {
            int u = 0;
            for (int i = 0; i < list->count; ++i) u += list->items[i].used == 0 ? 1 : 0;
            return u;
        }();
        for (int l = list->smallest; l <= list->largest; ++l) {
            line_segs.clear();
            for (int i = 0; i < list->count; ++i) {
                if (list->items[i].line == l && list->items[i].used == 0) line_segs.push_back(i);
            }
            if (line_segs.empty()) continue;
            int pick = line_segs[0];
            if (prev != nullptr) {
                double best = pt_segment_dist(prev->end, &list->items[pick]);
                for (const int i : line_segs) {
                    const double d = pt_segment_dist(prev->end, &list->items[i]);
                    if (d < best) {
                        best = d;
                        pick = i;
                    }
                }
                // leftovers holds the segments not taken on the last line visited. If the pick
                // lies much nearer to one of them than to the previous segment, it belongs to
                // their chain and this one ends. With distances 3 and 20, the chain ends when
                // scan_chain_break is above 0.15.
                if (!leftovers.empty() &&
                    scan_min_distance_to(&list->items[pick], leftovers.data(), static_cast<int>(leftovers.size())) <
                        scan_chain_break * segment_distance(&list->items[pick], prev)) {
                    break;
                }
            }
            scan_segment& s = list->items[pick];
            // k counts segments taken, not line numbers, so a skipped line does not disturb the
            // alternation. If the first segment was swapped, those with k = 2, 4 and so on are
            // swapped too; otherwise those with k = 1, 3 and so on.
            if (k == 0) {
                first_swapped = scan_end_more_open(0, &s, &s, 1) != 0;
                if (first_swapped) scan_segment_swap_ends(&s);
            } else if ((k % 2 == 1) != first_swapped) {
                scan_segment_swap_ends(&s);
            }
            if (prev != nullptr) (void)scan_link_along_contour(list, &s, prev, limit);
            pocket_element line = elem_make_line(s.start.x, s.start.y, s.end.x, s.end.y, s.line);
            // INSEL holds contours without open elements, so this is also true for an outline that
            // is wall all round. It turns false once the contour's rings have been cut.
            const bool island = s.end_contour >= 0 && entry_with_id("INSEL", s.end_contour) >= 0;
            // Shortening comes before the node is added: the line must stop on the GKT ring,
            // because axis_island_passes starts from its end.
            if (island) segment_clip_at_gkt(s.end_contour, &line);
            (void)add_node(&line, 1, header);
            if (island) (void)axis_island_passes(&line, &s, header);
            s.used = 1;
            leftovers.clear();
            for (const int i : line_segs) {
                if (i != pick) leftovers.push_back(&list->items[i]);
            }
            prev = &s;
            ++k;
        }
        if (k == 0 && before > 0) break;  // nothing could be taken: stop rather than loop
    }
    scan_list_reset(list);
    return 1;
}

// Builds the scan lines across the outline's narrow direction, keeps what lies inside entry 0 and
// outside the other MAIN entries, and chains the rest. Finding nothing to cut still gives 1; -1
// means that the outline could not be read.
int axis_zigzag(double r, double s) {
    const std::vector<pocket_element> outline = read_entry("MAIN", 0);
    if (outline.empty()) return -1;
    double seg[4]{};
    double w = 0.0;
    (void)contour_min_width(outline.data(), static_cast<int>(outline.size()), seg, &w);
    const scan_list_owner list(scan_lines_build(seg, w, r, s));
    if (list == nullptr || list->count == 0) return 1;
    (void)scan_lines_clip(list.get(), outline.data(), static_cast<int>(outline.size()), 0, 0);
    const int n = layer_count("MAIN");
    for (int i = 1; i < n && list->count > 0; ++i) {
        const std::vector<pocket_element> c = read_entry("MAIN", i);
        if (!c.empty()) (void)scan_lines_clip(list.get(), c.data(), static_cast<int>(c.size()), i, 1);
    }
    if (list->count > 0) (void)scan_connect_zigzag(list.get(), scan_link_limit_radii * r);
    return 1;
}

// The run may wrap past the end: with n = 6, first = 4 and last = 1 it holds elements 4, 5, 0, 1.
// It ends after n elements at the latest. first must be a valid index.
int tree_add_run(int first, int last, const pocket_element* contour, int n, const void* header) {
    if (contour == nullptr || n <= 0 || header == nullptr) return -1;
    std::vector<pocket_element> run;
    for (int k = first;; k = (k + 1) % n) {
        run.push_back(contour[k]);
        if (k == last || static_cast<int>(run.size()) >= n) break;
    }
    return add_node(run.data(), static_cast<int>(run.size()), *static_cast<const layer_entry*>(header));
}

// Accepts an offset only if it stays in one piece and gives -1 otherwise, which callers use to try
// a smaller distance. The piece lies in the shared work buffers that other offsets also write to,
// hence the copy. out must have room for the whole piece.
int contour_offset_single(const pocket_element* contour, int count, double distance, pocket_element* out,
                          int side) {
    const int saved = g_pocket_state.offset_strict;
    g_pocket_state.offset_strict = 0;
    pocket_element* end = nullptr;
    const int pieces =
        contour_offset_retry(contour, count, side, distance, g_pocket_state.work.offset_work_buffer, &end,
                             g_pocket_state.work.offset_piece_ptrs, g_pocket_state.work.offset_piece_counts);
    g_pocket_state.offset_strict = saved;
    if (pieces != 1 || g_pocket_state.work.offset_piece_counts[0] <= 0) return -1;
    const int m = g_pocket_state.work.offset_piece_counts[0];
    for (int i = 0; i < m; ++i) out[i] = g_pocket_state.work.offset_piece_ptrs[0][i];
    return m;
}

int run_offset_single(const pocket_element* contour, int count, int first, int last, double distance,
                      int side, pocket_element* out, int* out_count) {
    std::vector<pocket_element> tb(2 * static_cast<std::size_t>(count));
    const int m = contour_run_there_and_back(tb.data(), contour, count, first, last);
    // A there-and-back contour encloses no area, so the offset's orientation checks would drop
    // every piece: they are relaxed for this offset as for the stock strategies.
    const int saved = g_pocket_state.offset_stock_flag;
    offset_stock_flag_set(1);
    const int k = contour_offset_single(tb.data(), m, distance, out, side);
    offset_stock_flag_set(saved);
    if (k < 0) return -1;
    *out_count = k;
    return 1;
}

// With flag 0 the contour is the one passed first to contour_intersect, otherwise the second.
// Element numbers count from 1, so an unfilled record with number 0 fails the range test and gives
// 0.
int contour_span_between(int flag, int count, pocket_element* out, const pocket_element* contour,
                         const isect_rec* a, const isect_rec* b) {
    const int ea = (flag == 0 ? a->first : a->second) - 1;
    const int eb = (flag == 0 ? b->first : b->second) - 1;
    if (ea < 0 || ea >= count || eb < 0 || eb >= count) return 0;
    const pt2 pa{a->x, a->y};
    const pt2 pb{b->x, b->y};
    const contour_pos from{ea, pa};
    const contour_pos to{eb, pb};
    return contour_copy_between(out, contour, count, &from, &to);
}

// Copies the open stretch from the crossing to the next wall, wrapping if needed. Example: with 5
// elements, a crossing on 3 and a wall at 1, out receives 3 (trimmed to start at the crossing), 4
// and 0. On a wall the result is 0. out needs room for count elements.
int contour_open_tail_from(pocket_element* out, const pocket_element* contour, int count, const isect_rec* at) {
    const int k0 = at->second - 1;
    if (k0 < 0 || k0 >= count) return 0;
    int m = 0;
    bool wrapped = false;
    for (int k = k0; contour[k].tag < 0;) {
        out[m] = contour[k];
        if (m == 0) (void)elem_set_point(&out[m], {at->x, at->y}, 1);
        ++m;
        if (++k == count) {
            if (wrapped) break;
            wrapped = true;
            k = 0;
        }
        if (k == k0 || m >= count) break;
    }
    return m;
}

// The offset of a there-and-back run is a closed loop around the wall, partly outside the contour.
// Its two crossings split it into two spans; the one whose middle lies inside becomes a node,
// followed by the open stretch up to the next wall.
int axis_wall_pass_pieces(const pocket_element* piece, int count, const pocket_element* contour, int n,
                          const void* header) {
    std::vector<pocket_element> p(piece, piece + count);
    contour_reverse(p.data(), count);
    // Room for a third record lets a loop with more than two crossings be told from one with
    // exactly two.
    pocket_crossing recs[3]{};
    if (contour_intersect(p.data(), count, contour, n, recs, 3) != 2) return -1;
    std::vector<pocket_element> part(static_cast<std::size_t>(count) + 2);
    std::vector<pocket_element> tail(static_cast<std::size_t>(n) + 1);
    const layer_entry& h = *static_cast<const layer_entry*>(header);
    for (int i = 0; i < 2; ++i) {
        const isect_rec& a = recs[i];
        const isect_rec& b = recs[1 - i];
        const int m = contour_span_between(0, count, part.data(), p.data(), &a, &b);
        if (m <= 0) continue;
        pt2 mid{};
        (void)elem_get_point(&part[static_cast<std::size_t>(m / 2)], &mid, 3);
        if (point_in_contour_winding(contour, n, mid) == 0) continue;
        (void)add_node(part.data(), m, h);
        const int t = contour_open_tail_from(tail.data(), contour, n, &b);
        if (t > 0) (void)add_node(tail.data(), t, h);
        return 1;
    }
    return -1;
}

// Moves the contour inwards by half of r: all of it when first is negative, otherwise just the run
// from first to last. contour needs room for pocket_work_max elements. On -1 neither contour nor n
// has been changed.
int axis_inset_contour(pocket_element* contour, int* n, int last, double r, int side, int first) {
    const double d = r / 2.0;
    if (std::fabs(d) < pocket_eq_tol) return 1;
    std::vector<pocket_element> off(pocket_work_max);
    if (first < 0) {
        const int m = contour_offset_single(contour, *n, d, off.data(), side);
        if (m < 0) return -1;
        for (int i = 0; i < m; ++i) contour[i] = off[static_cast<std::size_t>(i)];
        *n = m;
        return 1;
    }
    int m = 0;
    if (run_offset_single(contour, *n, first, last, d, side, off.data(), &m) != 1) return -1;
    contour_reverse(off.data(), m);
    pocket_crossing recs[3]{};
    if (contour_intersect(off.data(), m, contour, *n, recs, 3) != 2) return -1;
    std::vector<pocket_element> part(static_cast<std::size_t>(m) + 2);
    std::vector<pocket_element> rest(static_cast<std::size_t>(*n) + 2);
    for (int i = 0; i < 2; ++i) {
        const isect_rec& a = recs[i];
        const isect_rec& b = recs[1 - i];
        const int k = contour_span_between(0, m, part.data(), off.data(), &a, &b);
        if (k <= 0) continue;
        pt2 mid{};
        (void)elem_get_point(&part[static_cast<std::size_t>(k / 2)], &mid, 3);
        if (point_in_contour_winding(contour, *n, mid) == 0) continue;
        // The span runs from a to b. Reversed it leads from b to a, and the remaining contour from
        // a to b then closes the loop.
        contour_reverse(part.data(), k);
        const int j = contour_span_between(1, *n, rest.data(), contour, &a, &b);
        if (k + j > pocket_work_max) return -1;
        for (int q = 0; q < k; ++q) contour[q] = part[static_cast<std::size_t>(q)];
        for (int q = 0; q < j; ++q) contour[k + q] = rest[static_cast<std::size_t>(q)];
        *n = k + j;
        return 1;
    }
    return -1;
}

// Prepares each MAIN contour for the scan lines. One without open elements goes unchanged to
// INSEL, its offset by r to GKT, and its offset by r / 2 replaces it in MAIN. In one with open
// elements each wall run becomes tree nodes at once and is then inset by r / 2. Scan lines
// therefore end between wall and wall pass.
int axis_prepare_walls(double s, int side) {
    const int n = layer_count("MAIN");
    std::vector<pocket_element> tb;
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        std::vector<pocket_element> c = read_entry("MAIN", i, &h);
        if (c.empty()) continue;
        const int m = static_cast<int>(c.size());
        bool open = false;
        for (const pocket_element& el : c) open = open || el.tag < 0;
        if (!open) {
            if (layer_insert("INSEL", c.data(), &h, -1) == 0) continue;
            const int saved = g_pocket_state.offset_strict;
            g_pocket_state.offset_strict = 0;
            // Tries the full step first, then smaller fractions until the offset stays in one
            // piece. If axis_wall_steps were 4, s = 8 would give 8, 6, 4 and 2.
            for (int k = axis_wall_steps; k >= 1; --k) {
                const double r = s * k / axis_wall_steps;
                pocket_element* end = nullptr;
                const int pieces = contour_offset_retry(c.data(), m, side, r, g_pocket_state.work.offset_work_buffer,
                                                        &end, g_pocket_state.work.offset_piece_ptrs,
                                                        g_pocket_state.work.offset_piece_counts);
                if (pieces != 1 || g_pocket_state.work.offset_piece_counts[0] <= 0) continue;
                layer_entry g = h;
                g.count = g_pocket_state.work.offset_piece_counts[0];
                (void)layer_insert("GKT", g_pocket_state.work.offset_piece_ptrs[0], &g, -1);
                // This offset reuses the work buffers, so the full ring had to be stored in GKT
                // before. If it fails, MAIN keeps the original contour.
                const int half = contour_offset_retry(
                    c.data(), m, side, r / 2.0, g_pocket_state.work.offset_work_buffer, &end,
                    g_pocket_state.work.offset_piece_ptrs, g_pocket_state.work.offset_piece_counts);
                if (half == 1 && g_pocket_state.work.offset_piece_counts[0] > 0) {
                    h.count = g_pocket_state.work.offset_piece_counts[0];
                    c.assign(g_pocket_state.work.offset_piece_ptrs[0],
                             g_pocket_state.work.offset_piece_ptrs[0] + h.count);
                }
                break;
            }
            g_pocket_state.offset_strict = saved;
        } else {
            // The inset can add elements, so the vector gets full room while cn holds the real
            // count; it is cut back to cn after the loop.
            c.resize(pocket_work_max);
            int cn = m;
            std::vector<pocket_element> piece(pocket_work_max);
            int first = 0;
            int last = 0;
            while (contour_next_wall_run(c.data(), cn, &first, &last) == 1) {
                double r = 0.0;
                for (int k = axis_wall_steps; k >= 1; --k) {
                    r = s * k / axis_wall_steps;
                    int pc = 0;
                    if (run_offset_single(c.data(), cn, first, last, r, side, piece.data(), &pc) == 1) {
                        (void)axis_wall_pass_pieces(piece.data(), pc, c.data(), cn, &h);
                        break;
                    }
                }
                (void)tree_add_run(first, last, c.data(), cn, &h);
                // Nothing else in the loop retires a run, so without this step
                // contour_next_wall_run would find the same one again. It comes before the inset,
                // which can change the element indices.
                contour_mark_run_done(c.data(), cn, first, last);
                // A failed inset leaves the contour as it was.
                (void)axis_inset_contour(c.data(), &cn, last, r, side, first);
            }
            c.resize(static_cast<std::size_t>(cn));
        }
        for (pocket_element& el : c) {
            // Negative tags count as open in the openness test, so elements tagged -2 must get a
            // cutting tag again, here the entry index, before the contour returns to MAIN.
            if (el.tag == -2) el.tag = i;
        }
        h.count = static_cast<int>(c.size());
        (void)layer_replace("MAIN", c.data(), &h, i);
    }
    return 1;
}

// Outputs the nodes in the order they were added. Where a node does not start at the end of the
// last one output, new_pass is set ahead of its first element. Empty or unreadable nodes are
// skipped and leave the last point as it was.
int tree_emit_in_order() {
    const int n = pocket_tree_node_count();
    pt2 last{};
    std::vector<pocket_element> e;
    for (int v = 0; v < n; ++v) {
        const pocket_tree_node* t = pocket_tree_node_at(v);
        if (t == nullptr || t->count <= 0) continue;
        e.resize(static_cast<std::size_t>(t->count));
        if (pocket_tree_read_contour(v, e.data()) < 0) continue;
        if (v > 0 && pt2_dist(elem_start(e[0]), last) > g_pocket_state.pocket_epsilon)
            g_pocket_state.pocket_output.new_pass = 1;
        for (const pocket_element& el : e) (void)pocket_output_element(&el);
        last = elem_end(e.back());
    }
    return 1;
}

// Runs the strategy: wall preparation, zigzag, then output of the tree. The walls come first
// because the scan lines are clipped by the inset contours and need the rings in GKT and INSEL;
// their nodes are thus also output first. The results of these steps are ignored, so what the tree
// holds is still output. Only a failed tree setup gives -1.
int pocket_axis_parallel() {
    (void)layer_free("GKT");
    (void)layer_open("GKT");
    (void)layer_free("INSEL");
    (void)layer_open("INSEL");
    if (pocket_tree_init(1) != 1) {
        report(3020);
        return -1;
    }
    pocket_write_tool_header();
    if (layer_count("MAIN") > strategy_reorder_contours) (void)layer_sort_by_distance("MAIN");
    const int n = layer_count("MAIN");
    // Ids are set after sorting, so that id and MAIN position agree. The headers copied to INSEL
    // and GKT carry the id, which is how a segment's contour index finds its rings.
    for (int i = 0; i < n; ++i) (void)layer_set_id("MAIN", i, i);
    const double r = g_pocket_state.pocket_tool_radius;
    // Line distance as a share of the tool diameter: radius 5 and ratio 0.8 give 8.
    const double s = 2.0 * r * g_pocket_state.pocket_step_ratio;
    (void)axis_prepare_walls(s, g_pocket_state.pocket_moves.orientation);
    (void)axis_zigzag(r, s);
    (void)tree_emit_in_order();
    (void)pocket_tree_free();
    pocket_level_end();
    return 1;
}

}  // namespace tarnwick
