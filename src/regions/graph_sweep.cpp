// The arrangement sweep and its set-up and finish. A pass walks the sorted vertices in groups of
// bit-identical x. At each group the edges ending there leave the active list for the ended list,
// the edges starting there enter the active list (or, vertical, the vertical list) at the place
// the cached order gives, and then neighbours are tested, verticals tested against active edges
// and against each other, edges cut where an ended edge's end lies on them, and cells that were
// cut put back in order, until no cell moves. Cells carry tags: 1 test against the cell above,
// 2 against the cell below, 4 check the order.
#include "regions/graph_sweep.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "regions/edge_class.h"
#include "regions/graph_overlay.h"
#include "regions/graph_prim.h"
#include "regions/graph_util.h"
#include "regions/region_numeric.h"
#include "regions/segment_box.h"
#include "regions/tolerances.h"
#include "regions/x_index.h"

namespace tarnwick {

namespace {

constexpr std::int32_t tag_test_above = 1;
constexpr std::int32_t tag_test_below = 2;
constexpr std::int32_t tag_check_order = 4;

double vx(const graph_vertex* v) { return v->coords[0]; }
double vy(const graph_vertex* v) { return v->coords[1]; }

// The three working lists of a pass; their cells are released with the lists.
struct cell_lists {
    graph_cell* active = nullptr;    // bottom to top
    graph_cell* vertical = nullptr;  // by the y of the lower end, then of the upper end
    graph_cell* ended = nullptr;     // by the y of the right end
    cell_lists() = default;
    cell_lists(const cell_lists&) = delete;
    cell_lists& operator=(const cell_lists&) = delete;
    ~cell_lists() { release_all(); }
    void release_all() {
        for (graph_cell** list : {&active, &vertical, &ended}) {
            graph_cell_list_free_plain(*list);
            *list = nullptr;
        }
    }
};

// Links the cell before the anchor, or at the end of the list when the anchor is null.
void list_insert(graph_cell*& head, graph_cell* anchor, graph_cell* cell) {
    if (anchor != nullptr) {
        if (chain_insert(anchor, -1, cell) == -1) head = cell;
        return;
    }
    graph_cell* last = chain_last(head);
    if (last == nullptr) {
        cell->prev = nullptr;
        cell->next = nullptr;
        head = cell;
    } else {
        (void)chain_insert(last, 1, cell);  // both arguments present
    }
}

// A list kept in ascending key order with its last cell at hand: a cell goes before the first
// cell whose key is greater (keys compared as pairs), so cells of equal keys stay in the order
// they came. Many cells come in ascending order (the vertical edges of a group arrive by
// their lower ends), and those are linked after the last cell without a walk. A cell whose key
// changed out of order marks the list unsorted; it is then walked from the head, as a list
// without order asks.
struct sorted_cells {
    graph_cell*& head;
    graph_cell* tail = nullptr;
    bool sorted = true;

    explicit sorted_cells(graph_cell*& list) : head(list) {}
    sorted_cells(const sorted_cells&) = delete;
    sorted_cells& operator=(const sorted_cells&) = delete;
    // The list itself belongs to its owner; the waiting cells to this record.
    ~sorted_cells() { graph_cell_list_free_plain(waiting); }

    // With a hint (a cell of the list), a sorted list is walked from the hint when the hint's
    // key is not above the new one: every cell up to the hint then has a key not above it.
    template <class Key>
    void insert(graph_cell* cell, Key key, const graph_cell* hint = nullptr) {
        const auto k = key(cell_edge(cell));
        if (head == nullptr) {
            cell->prev = nullptr;
            cell->next = nullptr;
            head = cell;
            tail = cell;
            return;
        }
        graph_cell* anchor = nullptr;
        if (!sorted || k < key(cell_edge(tail))) {
            anchor = head;
            if (sorted && hint != nullptr && !(k < key(cell_edge(hint)))) anchor = hint->next;
            while (anchor != nullptr && !(k < key(cell_edge(anchor)))) anchor = anchor->next;
        }
        if (anchor == nullptr) {
            (void)chain_insert(tail, 1, cell);  // both arguments present
            tail = cell;
        } else if (chain_insert(anchor, -1, cell) == -1) {
            head = cell;
        }
    }

    // The cell's key changed in place: the list stays sorted while the key is neither below
    // the key of the cell before it nor above that of the cell after it.
    template <class Key>
    void changed(const graph_cell* cell, Key key) {
        if (!sorted) return;
        const auto k = key(cell_edge(cell));
        if ((cell->prev != nullptr && k < key(cell_edge(cell->prev))) ||
            (cell->next != nullptr && key(cell_edge(cell->next)) < k)) {
            sorted = false;
        }
    }

    // Cells set aside in the order they came, to be placed all at once by place_waiting; linked
    // by their next pointers.
    graph_cell* waiting = nullptr;
    graph_cell* waiting_tail = nullptr;

    void insert_later(graph_cell* cell) {
        cell->prev = nullptr;
        cell->next = nullptr;
        if (waiting == nullptr) {
            waiting = cell;
        } else {
            waiting_tail->next = cell;
        }
        waiting_tail = cell;
    }

    // Places the waiting cells as insert would have placed them one after the other in a sorted
    // list: each after every cell whose key is not above its own, so a cell of the list comes
    // before a waiting cell of equal key, and waiting cells of equal key keep their order. That
    // is a stable merge of the list with the waiting cells stably sorted.
    template <class Key>
    void place_waiting(Key key) {
        if (waiting == nullptr) return;
        graph_cell* sorted_waiting = chain_sort(waiting, key);
        waiting = nullptr;
        waiting_tail = nullptr;
        graph_cell* merged = nullptr;
        graph_cell* last = nullptr;
        graph_cell* a = head;
        graph_cell* b = sorted_waiting;
        while (a != nullptr || b != nullptr) {
            graph_cell* next = nullptr;
            if (b == nullptr || (a != nullptr && !(key(cell_edge(b)) < key(cell_edge(a))))) {
                next = a;
                a = a->next;
            } else {
                next = b;
                b = b->next;
            }
            next->prev = last;
            if (last == nullptr) {
                merged = next;
            } else {
                last->next = next;
            }
            last = next;
        }
        // At least the first waiting cell was linked.
        if (last != nullptr) last->next = nullptr;
        head = merged;
        tail = last;
    }

    void release() {
        graph_cell_list_free_plain(head);
        graph_cell_list_free_plain(waiting);
        head = nullptr;
        tail = nullptr;
        waiting = nullptr;
        waiting_tail = nullptr;
        sorted = true;
    }

private:
    // Stable merge sort of a chain linked by next pointers; the prev pointers are left as they
    // were. The depth of the recursion is the logarithm of the length.
    template <class Key>
    static graph_cell* chain_sort(graph_cell* first, Key key) {
        if (first == nullptr || first->next == nullptr) return first;
        graph_cell* slow = first;
        for (graph_cell* fast = first->next; fast != nullptr && fast->next != nullptr;
             fast = fast->next->next) {
            slow = slow->next;
        }
        graph_cell* second = slow->next;
        slow->next = nullptr;
        graph_cell* a = chain_sort(first, key);
        graph_cell* b = chain_sort(second, key);
        graph_cell* merged = nullptr;
        graph_cell** end = &merged;
        while (a != nullptr && b != nullptr) {
            graph_cell** from = key(cell_edge(b)) < key(cell_edge(a)) ? &b : &a;
            *end = *from;
            end = &(*from)->next;
            *from = (*from)->next;
        }
        *end = a != nullptr ? a : b;
        return merged;
    }
};

struct vertical_key {
    double lower;
    double upper;
    bool operator<(const vertical_key& o) const {
        return lower < o.lower || (lower == o.lower && upper < o.upper);
    }
};

vertical_key key_vertical(const graph_edge* e) {
    return {vy(edge_left_vertex(e)), vy(edge_right_vertex(e))};
}

double key_ended(const graph_edge* e) { return vy(edge_right_vertex(e)); }

// Whether the vertex lies above both ends of an edge whose closed x-range holds it: then the
// side test (edge_side_of_vertex) gives 1 from the ends' heights alone, whatever the edge's
// class, and the walks up the active list pass the edge by this test instead. A list of many
// active edges (many rings side by side across the line) is walked at every insertion and
// every vertical edge.
inline bool vertex_above_edge(const graph_edge* e, const graph_vertex* v) {
    const double* p = e->from->coords;
    const double* q = e->to->coords;
    const double x = vx(v);
    const double y = vy(v);
    return y > p[1] && y > q[1] && (p[0] <= x || q[0] <= x) && (x <= p[0] || x <= q[0]) &&
           v != e->from && v != e->to;
}

// The cells at the bottom of the active list that a walk up from the bottom passed by
// vertex_above_edge for a vertex at abscissa x and height y: the run from the list's head through
// `last` (null when it is empty). A vertex at the same abscissa and at least that height lies
// above those edges too (their ends are below it, so it is neither of them), so the next walk of
// an ascending sequence of vertices may start past the run, reaching the cells it would reach
// from the head and comparing the same ones. Valid while no cell of the run changes its edge or
// leaves the list and no cell enters below its end.
struct below_run {
    graph_cell* last = nullptr;
    double x = 0.0;
    double y = 0.0;
    bool valid = false;

    // The cell to walk on from for the vertex: past the run when it holds for the vertex.
    [[nodiscard]] graph_cell* start_after(const graph_vertex* v) const {
        return valid && vx(v) == x && vy(v) >= y ? last : nullptr;
    }
    void set(const graph_vertex* v, graph_cell* run_last) {
        valid = true;
        x = vx(v);
        y = vy(v);
        last = run_last;
    }
};

class sweep_pass {
public:
    // With `skip`, groups without a live edge are passed over where nothing can happen there.
    sweep_pass(polygon_graph* graph, vertex_point_fn make_vertex, bool skip)
        : graph_(graph), make_vertex_(make_vertex), lookahead_(graph->vertices), skip_(skip) {}

    // The number of cuts of one pass over all vertex groups, or -1.
    int run() {
        count_ = 0;
        if (skip_ && !collect_starts()) return -1;
        graph_vertex* group = graph_->vertices;
        while (group != nullptr) {
            x_ = vx(group);
            if (!retire_ended() || !insert_starting(group)) return -1;
            for (;;) {
                if (!test_neighbours() || !test_verticals() || !test_vertical_pairs() ||
                    !split_at_ended() || !split_verticals_at_ended()) {
                    return -1;
                }
                const int moved = reorder();
                if (moved < 0) return -1;
                if (moved == 0) break;
            }
            ended_.release();
            vertical_.release();
            group = vertex_next_x_group(group);
            if (skip_ && lists_.active == nullptr && !(cut_x_max_ > x_)) {
                group = next_start_group(group);
            }
        }
        return lists_.active == nullptr ? count_ : -1;
    }

private:
    // The left ends of the live edges in vertex order. A group holding none of them, met while
    // no edge is active and no cut of the pass lies ahead of the line, has nothing to insert,
    // retire or test: every edge that can start there is live and a piece starts at its
    // source's left end or at a cut vertex.
    bool collect_starts() {
        starts_.clear();
        next_start_ = 0;
        cut_x_max_ = -std::numeric_limits<double>::infinity();
        try {
            for (graph_edge* e = graph_->edges; e != nullptr; e = e->next) {
                if ((e->flags & edge_live) != 0) starts_.push_back(edge_left_vertex(e));
            }
            std::sort(starts_.begin(), starts_.end(),
                      [](const graph_vertex* a, const graph_vertex* b) {
                          return vertex_compare_xy(a, b) < 0;
                      });
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // The group to go on with after the one just done: `group`, or the group of the first live
    // edge's left end from there on (null when none is left).
    graph_vertex* next_start_group(graph_vertex* group) {
        if (group == nullptr) return nullptr;
        const double x = vx(group);
        while (next_start_ < starts_.size() && vx(starts_[next_start_]) < x) ++next_start_;
        if (next_start_ == starts_.size()) return nullptr;
        graph_vertex* v = starts_[next_start_];
        if (same_bits(vx(v), x)) return group;
        while (v->prev != nullptr && same_bits(vx(v->prev), vx(v))) v = v->prev;
        lookahead_ = incidence_lookahead(v);
        return v;
    }

    bool add_vertical(graph_edge* e, const graph_cell* hint = nullptr) {
        graph_cell* cell = graph_cell_new(0, e);
        if (cell == nullptr) return false;
        vertical_.insert(cell, key_vertical, hint);
        return true;
    }
    // Ended cells wait until the ended list is read, unless it is being read.
    bool add_ended(graph_edge* e) {
        graph_cell* cell = graph_cell_new(0, e);
        if (cell == nullptr) return false;
        if (reading_ended_) {
            ended_.insert(cell, key_ended);
        } else {
            ended_.insert_later(cell);
        }
        return true;
    }

    // Puts the cell into the active list below the first edge lying above its edge. With a run,
    // the walk starts past it where it holds for the edge's left end, and the run is updated.
    bool insert_active(graph_cell* cell, below_run* run = nullptr) {
        const graph_vertex* left = edge_left_vertex(cell_edge(cell));
        // the cell walked past last: the top one when none is above
        graph_cell* last = run != nullptr ? run->start_after(left) : nullptr;
        graph_cell* anchor = last != nullptr ? last->next : lists_.active;
        graph_cell* run_last = last;
        bool in_run = true;
        for (; anchor != nullptr; last = anchor, anchor = anchor->next) {
            // The order test would place the new edge above the anchor by the side of its left
            // end: the anchor then starts at or before that end.
            if (vertex_above_edge(cell_edge(anchor), left)) {
                if (in_run) run_last = anchor;
                continue;
            }
            in_run = false;
            const int order = edge_order_compare(cell_edge(cell), cell_edge(anchor));
            if (order > 1 || order < -1) return false;
            if (order == -1) break;
        }
        // The cell goes above the run's end: the run stays as it is.
        if (run != nullptr) run->set(left, run_last);
        if (anchor == nullptr && last != nullptr) {
            (void)chain_insert(last, 1, cell);  // both arguments present
            return true;
        }
        list_insert(lists_.active, anchor, cell);
        return true;
    }

    // Edges whose right end has the current x move from the active list to the ended list.
    // They go from the top down. One walk up the list finds them (usually few of a long list);
    // whether an edge ends here does not depend on the list, so taking them in the reverse of
    // the walk's order unlinks and tags as a walk down from the top would.
    bool retire_ended() {
        retiring_.clear();
        try {
            for (graph_cell* c = lists_.active; c != nullptr; c = c->next) {
                if (same_bits(vx(edge_right_vertex(cell_edge(c))), x_)) retiring_.push_back(c);
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (auto it = retiring_.rbegin(); it != retiring_.rend(); ++it) {
            graph_cell* c = *it;
            if (c->next != nullptr) c->next->tag |= tag_test_below;
            lists_.active = chain_unlink(lists_.active, c);
            c->tag = 0;
            ended_.insert_later(c);
        }
        return true;
    }

    // Edges that start at a vertex of the group enter the active or the vertical list; a source
    // edge with pieces is passed over, its pieces are in the incidence lists themselves.
    bool insert_starting(graph_vertex* group) {
        // The group's vertices ascend; the walks of their edges share the run below them.
        below_run run;
        for (graph_vertex* v = group; v != nullptr && same_bits(vx(v), x_); v = v->next) {
            lookahead_.step();
            for (graph_cell* c = vertex_cells(v); c != nullptr; c = c->next) {
                graph_edge* e = cell_edge(c);
                if ((e->flags & edge_live) == 0 || edge_left_vertex(e) != v) continue;
                if ((e->flags & edge_source) != 0 && e->next != nullptr &&
                    (e->next->flags & edge_source) == 0) {
                    continue;
                }
                if (edge_is_vertical(e)) {
                    if (!add_vertical(e)) return false;
                    continue;
                }
                graph_cell* cell = graph_cell_new(tag_test_above | tag_test_below, e);
                if (cell == nullptr) return false;
                if (!insert_active(cell, &run)) {
                    graph_cell_release(cell);
                    return false;
                }
            }
        }
        return true;
    }

    // The two pieces of a cut edge, checked to be joined at the cut vertex.
    static bool cut_pieces(graph_edge* e, const graph_vertex* cut, graph_edge** first,
                           graph_edge** second) {
        *first = (e->flags & edge_source) != 0 ? e->next : e;
        *second = *first != nullptr ? (*first)->next : nullptr;
        return *second != nullptr && (*first)->to == cut && (*second)->from == cut;
    }

    // After an active cell's edge e was cut: the cell takes the piece that crosses the sweep
    // line; a piece ending at the current x goes to the ended (or vertical) list, a piece ending
    // before it is passed over.
    bool settle_active(graph_cell* cell, graph_edge* e, const graph_vertex* cut) {
        graph_edge* pieces[2] = {};
        if (!cut_pieces(e, cut, &pieces[0], &pieces[1])) return false;
        graph_edge* keep = nullptr;
        for (graph_edge* p : pieces) {
            const double right_x = vx(edge_right_vertex(p));
            if (same_bits(right_x, x_)) {
                if (!(edge_is_vertical(p) ? add_vertical(p) : add_ended(p))) return false;
                continue;
            }
            if (right_x < x_) continue;
            // Of two pieces reaching beyond the line, the one ending first crosses it; on equal
            // x the other is vertical and lies wholly ahead.
            if (keep == nullptr) {
                keep = p;
                continue;
            }
            const double keep_x = vx(edge_right_vertex(keep));
            if (right_x < keep_x ||
                (right_x == keep_x && vx(edge_left_vertex(p)) < vx(edge_left_vertex(keep)))) {
                keep = p;
            }
        }
        if (keep == nullptr) return false;
        cell->item = keep;
        return true;
    }

    // A cut of an active cell's edge: the cell settles, is tagged for the order check and the
    // cut is counted.
    bool active_cut(graph_cell* cell, graph_edge* e, const graph_vertex* cut) {
        if (!settle_active(cell, e, cut)) return false;
        cell->tag |= tag_check_order;
        order_checks_ = true;
        ++count_;
        return true;
    }

    // After a vertical cell's edge e was cut: the cell keeps the piece at e's lower end, the
    // other piece joins the vertical list.
    bool settle_vertical(graph_cell* cell, graph_edge* e, const graph_vertex* cut) {
        const graph_vertex* lower = edge_left_vertex(e);
        graph_edge* pieces[2] = {};
        if (!cut_pieces(e, cut, &pieces[0], &pieces[1])) return false;
        const bool first_lower = pieces[0]->from == lower || pieces[0]->to == lower;
        cell->item = first_lower ? pieces[0] : pieces[1];
        vertical_.changed(cell, key_vertical);
        // The upper piece mostly goes just above the cell.
        return add_vertical(first_lower ? pieces[1] : pieces[0], cell);
    }

    // Every active cell not yet tagged whose edge passes near a new vertex is checked for order.
    bool tag_near(const graph_vertex* v) {
        for (graph_cell* a = lists_.active; a != nullptr; a = a->next) {
            if ((a->tag & tag_check_order) != 0) continue;
            const int near = edge_near_point(cell_edge(a), v->coords);
            if (near < 0) return false;
            if (near == 1) {
                a->tag |= tag_check_order;
                order_checks_ = true;
            }
        }
        return true;
    }

    int pair_test(graph_edge* e1, graph_edge* e2, graph_vertex** cut) {
        const int r = edge_pair_intersect_at(graph_, e1, e2, make_vertex_, cut);
        if (r > 0 && *cut != nullptr) cut_x_max_ = std::fmax(cut_x_max_, vx(*cut));
        return r;
    }

    bool test_neighbours() {
        for (graph_cell* lower = lists_.active; lower != nullptr && lower->next != nullptr;
             lower = lower->next) {
            graph_cell* upper = lower->next;
            if ((lower->tag & tag_test_above) == 0 && (upper->tag & tag_test_below) == 0) continue;
            lower->tag &= ~tag_test_above;
            upper->tag &= ~tag_test_below;
            for (;;) {
                graph_edge* e1 = cell_edge(lower);
                graph_edge* e2 = cell_edge(upper);
                graph_vertex* cut = nullptr;
                const int r = pair_test(e1, e2, &cut);
                if (r < 0) return false;
                if (r == 0) break;
                if ((r & pair_cut_first) != 0 && !active_cut(lower, e1, cut)) return false;
                if ((r & pair_cut_second) != 0 && !active_cut(upper, e2, cut)) return false;
                if ((r & pair_new_vertex) != 0 && !tag_near(cut)) return false;
                if ((r & (pair_cut_first | pair_cut_second)) ==
                        (pair_cut_first | pair_cut_second) ||
                    (r & pair_at_end) != 0) {
                    break;
                }
            }
        }
        return true;
    }

    // Verticals come by their lower ends, mostly ascending: the walks up the active list share
    // the run of cells below those ends (a cut changes only cells past the run).
    bool test_verticals() {
        below_run run;
        for (graph_cell* vc = lists_.vertical; vc != nullptr; vc = vc->next) {
            const graph_vertex* lower = edge_left_vertex(cell_edge(vc));
            graph_cell* run_last = run.start_after(lower);
            bool in_run = true;
            for (graph_cell* a = run_last != nullptr ? run_last->next : lists_.active; a != nullptr;
                 a = a->next) {
                graph_edge* ve = cell_edge(vc);
                graph_edge* ae = cell_edge(a);
                if (vertex_above_edge(ae, edge_left_vertex(ve))) {
                    if (in_run) run_last = a;
                    continue;
                }
                in_run = false;
                const int low = edge_side_of_vertex(ae, edge_left_vertex(ve));
                if (low < -1 || low > 1) return false;
                if (low == 1) continue;
                const int high = edge_side_of_vertex(ae, edge_right_vertex(ve));
                if (high < -1 || high > 1) return false;
                if (high == -1) break;
                graph_vertex* cut = nullptr;
                const int r = pair_test(ae, ve, &cut);
                if (r < 0) return false;
                if ((r & pair_cut_first) != 0 && !active_cut(a, ae, cut)) return false;
                if ((r & pair_cut_second) != 0) {
                    if (!settle_vertical(vc, ve, cut)) return false;
                    ++count_;
                }
                if ((r & pair_new_vertex) != 0 && !tag_near(cut)) return false;
            }
            // A cut keeps the piece at the lower end, so the run was taken for that end.
            if (edge_left_vertex(cell_edge(vc)) == lower) {
                run.set(lower, run_last);
            } else {
                run.valid = false;
            }
        }
        return true;
    }

    bool test_vertical_pairs() {
        for (graph_cell* vc = lists_.vertical; vc != nullptr; vc = vc->next) {
            for (graph_cell* wc = vc->next; wc != nullptr; wc = wc->next) {
                graph_edge* ve = cell_edge(vc);
                graph_edge* we = cell_edge(wc);
                if (vy(edge_left_vertex(we)) > vy(edge_right_vertex(ve))) break;
                graph_vertex* cut = nullptr;
                const int r = pair_test(ve, we, &cut);
                if (r < 0) return false;
                if ((r & pair_cut_first) != 0) {
                    if (!settle_vertical(vc, ve, cut)) return false;
                    ++count_;
                }
                if ((r & pair_cut_second) != 0) {
                    if (!settle_vertical(wc, we, cut)) return false;
                    ++count_;
                }
            }
        }
        return true;
    }

    // Where an ended edge's right end lies on an active edge, the active edge is cut there.
    bool split_at_ended() {
        ended_.place_waiting(key_ended);
        // A cut here puts its piece into the list being walked.
        reading_ended_ = true;
        const bool done = split_active_at_ended();
        reading_ended_ = false;
        return done;
    }

    bool split_active_at_ended() {
        graph_cell* a = lists_.active;
        graph_cell* en = lists_.ended;
        while (a != nullptr && en != nullptr) {
            graph_vertex* r = edge_right_vertex(cell_edge(en));
            graph_edge* ae = cell_edge(a);
            if (r == ae->from || r == ae->to) {
                a = a->next;
                continue;
            }
            const int side = edge_side_of_vertex(ae, r);
            if (side == 1) {
                a = a->next;
                continue;
            }
            if (side == -1) {
                en = en->next;
                continue;
            }
            if (side != 0) return false;
            if (edge_split(ae, r) != 0 || !active_cut(a, ae, r)) return false;
            a = a->next;
        }
        return true;
    }

    // Where an ended edge's right end lies strictly inside a vertical edge, the vertical is cut.
    // The ended list ascends by the height of the right ends and a cut only lowers the upper
    // end of the vertical it keeps, so the walk for one vertical starts past the ends at or
    // below its lower end (a start carried on while the lower ends ascend) and stops at the
    // first end at or above its upper end.
    bool split_verticals_at_ended() {
        ended_.place_waiting(key_ended);
        graph_cell* start = lists_.ended;
        double start_below = -std::numeric_limits<double>::infinity();
        for (graph_cell* vc = lists_.vertical; vc != nullptr; vc = vc->next) {
            const double lower_y = vy(edge_left_vertex(cell_edge(vc)));
            if (lower_y < start_below) start = lists_.ended;
            start_below = lower_y;
            while (start != nullptr && !(lower_y < key_ended(cell_edge(start)))) {
                start = start->next;
            }
            for (graph_cell* en = start; en != nullptr; en = en->next) {
                graph_vertex* r = edge_right_vertex(cell_edge(en));
                graph_edge* ve = cell_edge(vc);
                if (!(vy(r) < vy(edge_right_vertex(ve)))) break;
                if (!(vy(edge_left_vertex(ve)) < vy(r))) continue;
                if (edge_split(ve, r) != 0 || !settle_vertical(vc, ve, r)) return false;
                ++count_;
            }
        }
        return true;
    }

    // Cells tagged for an order check are tested against both neighbours and inserted again
    // from the bottom when out of order; the number of cells moved, or -1.
    int reorder() {
        // Only active cells are tagged for the order check, and a walk clears every tag: without
        // a tag set since the last walk, a walk would find nothing.
        if (!order_checks_) return 0;
        order_checks_ = false;
        int moved = 0;
        graph_cell* c = lists_.active;
        while (c != nullptr) {
            graph_cell* next = c->next;
            if ((c->tag & tag_check_order) != 0) {
                c->tag = (c->tag & ~tag_check_order) | tag_test_above | tag_test_below;
                graph_cell* below = c->prev;
                graph_cell* above = c->next;
                cell_edge(c)->flags |= edge_pass_changed;
                if (below != nullptr) cell_edge(below)->flags |= edge_pass_changed;
                if (above != nullptr) cell_edge(above)->flags |= edge_pass_changed;
                bool out_of_order = false;
                if (below != nullptr) {
                    const int order = edge_order_compare(cell_edge(c), cell_edge(below));
                    if (order > 1 || order < -1) return -1;
                    out_of_order = order == -1;
                }
                if (!out_of_order && above != nullptr) {
                    const int order = edge_order_compare(cell_edge(c), cell_edge(above));
                    if (order > 1 || order < -1) return -1;
                    out_of_order = order == 1;
                }
                if (out_of_order) {
                    lists_.active = chain_unlink(lists_.active, c);
                    if (below != nullptr && above != nullptr) above->tag |= tag_test_below;
                    if (!insert_active(c)) {
                        graph_cell_release(c);
                        return -1;
                    }
                    ++moved;
                }
            }
            c = next;
        }
        return moved;
    }

    polygon_graph* graph_;
    vertex_point_fn make_vertex_;
    cell_lists lists_;
    sorted_cells vertical_{lists_.vertical};
    sorted_cells ended_{lists_.ended};
    bool reading_ended_ = false;
    // Set when an active cell is tagged for the order check; reorder's walk clears it.
    bool order_checks_ = false;
    incidence_lookahead lookahead_;
    double x_ = 0.0;
    int count_ = 0;
    bool skip_ = false;
    std::vector<graph_vertex*> starts_;
    // The cells retire_ended takes out, bottom up.
    std::vector<graph_cell*> retiring_;
    std::size_t next_start_ = 0;
    double cut_x_max_ = 0.0;
};

// A sweep with a clip box passes over vertex groups without live edges when fewer than this
// share of the edges are live.
constexpr std::size_t skip_live_share = 4;

void clear_live(polygon_graph* graph) { (void)chain_flags_and(graph->edges, ~edge_live); }

// The number and the box of the live edges, gathered while they are marked.
struct live_edges {
    std::size_t edges = 0;  // all edges of the chain
    std::size_t live = 0;
    double box[4] = {std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()};

    void add(const graph_edge* e) {
        ++live;
        edge_box_widen(e, box);
    }
    // Marks the edge live, adding it when it was not.
    void mark(graph_edge* e) {
        if ((e->flags & edge_live) != 0) return;
        e->flags |= edge_live;
        add(e);
    }
};

// Marks the edges that take part: all, or with a clip box those meeting the grown box, edges
// holding vertices on their line and the edges at those vertices. The same walk sets the marks
// in `also`, opens the first pass for every edge and counts the edges; with a clip box it also
// counts the live edges and takes their box.
live_edges mark_live(polygon_graph* graph, const double* clip_box, std::uint32_t also) {
    const std::uint32_t set = also | edge_live | edge_pass_active;
    live_edges found;
    if (clip_box == nullptr) {
        for (graph_edge* e = graph->edges; e != nullptr; e = e->next) {
            e->flags = (e->flags | set) & ~edge_pass_changed;
            ++found.edges;
        }
        found.live = found.edges;
        return found;
    }
    const double box[4] = {
        clip_box[0] - region_clip_box_growth, clip_box[1] - region_clip_box_growth,
        clip_box[2] + region_clip_box_growth, clip_box[3] + region_clip_box_growth};
    // Edges whose caches hold vertices on their lines, in chain order; marked once the walk has
    // settled the others.
    std::vector<graph_edge*> holding;
    bool listed = true;
    chain_lookahead<const graph_edge> ends_ahead(graph->edges, edge_prefetch_distance);
    aux_lookahead caches_ahead(graph->edges);
    for (graph_edge* e = graph->edges; e != nullptr; e = e->next) {
        edge_ends_prefetch(ends_ahead.step());
        caches_ahead.step();
        ++found.edges;
        const std::uint32_t flags = (e->flags | set) & ~edge_pass_changed;
        if (segment_meets_box(box, e->from->coords, e->to->coords)) {
            e->flags = flags;
            found.add(e);
        } else {
            e->flags = flags & ~edge_live;
        }
        if (!listed) continue;
        const edge_class_cache* cache = edge_cache(e);
        if (cache == nullptr || cache->on == nullptr) continue;
        try {
            holding.push_back(e);
        } catch (const std::bad_alloc&) {
            listed = false;
        }
    }
    auto mark_holding = [&found](graph_edge* e) {
        const edge_class_cache* cache = edge_cache(e);
        if (cache == nullptr || cache->on == nullptr) return;
        found.mark(e);
        for (const graph_cell* c = cache->on; c != nullptr; c = c->next) {
            const auto* v = static_cast<const graph_vertex*>(c->item);
            for (const graph_cell* ic = vertex_cells(v); ic != nullptr; ic = ic->next) {
                found.mark(cell_edge(ic));
            }
        }
    };
    if (listed) {
        for (graph_edge* e : holding) mark_holding(e);
    } else {
        for (graph_edge* e = graph->edges; e != nullptr; e = e->next) mark_holding(e);
    }
    return found;
}

// The box of the live edges grown by the nearness tolerance and a relative margin; a box that
// holds no point when no edge is live.
void live_cover(const live_edges& found, double cover[4]) {
    for (int k = 0; k < 4; ++k) cover[k] = found.box[k];
    if (found.live == 0) return;
    const double grow = g_sweep_tolerances.nearness + 1e-9 * box_max_abs(cover);
    cover[0] -= grow;
    cover[1] -= grow;
    cover[2] += grow;
    cover[3] += grow;
}

// graph_sweep that also sets the marks in `also` on every edge before the first pass.
int sweep_marked(polygon_graph* graph, vertex_point_fn make_vertex, int switches,
                 const double* clip_box, std::uint32_t also) {
    if (graph == nullptr) return 0;
    if (graph->vertices == nullptr) {
        (void)chain_flags_or(graph->edges, also);
        return 0;
    }
    auto fail = [graph]() {
        clear_live(graph);
        (void)x_index_free(graph->x_index);  // always 0
        graph->x_index = nullptr;
        return -1;
    };
    const live_edges found = mark_live(graph, clip_box, also);
    if ((switches & sweep_build_index) != 0) {
        // With a clip box only the live edges are cut, and a new vertex lies on live edges: the
        // index lists the edges whose boxes meet the box of the live edges (with a margin); the
        // others cannot hold a new vertex in their boxes, so classifying against them would
        // change nothing. A vertex that falls outside after all is classified by a scan.
        // Many sweeps make no new vertex, or only one or two: when every edge is a source edge,
        // only the cuts are made now, and the edges are listed once new vertices become more.
        const bool defer = (also & edge_source) != 0;
        int built = 0;
        if (clip_box != nullptr) {
            double cover[4] = {};
            live_cover(found, cover);
            built = defer ? graph_build_x_index_deferred(graph, edge_live, cover)
                          : graph_build_x_index_covering(graph, edge_live, cover);
        } else {
            built = defer ? graph_build_x_index_deferred(graph, 0, nullptr)
                          : graph_build_x_index(graph, 0);
        }
        if (built != 0) return fail();
    }
    const std::size_t edges = found.edges;
    const std::size_t live = found.live;
    // Passing over the groups without live edges pays when few edges are live.
    const bool skip = clip_box != nullptr && live < edges / skip_live_share;
    int total = 0;
    for (int pass = 1;; ++pass) {
        // A sweep that keeps cutting forever is refused rather than left to hang.
        if (pass > region_sweep_pass_limit) return fail();
        if (pass > 1) {
            for (graph_edge* e = graph->edges; e != nullptr; e = e->next) {
                if (edge_is_axis(e)) continue;
                const bool changed = (e->flags & edge_pass_changed) != 0;
                e->flags &= ~(edge_pass_active | edge_pass_changed);
                if (changed) e->flags |= edge_pass_active;
            }
        }
        sweep_pass one(graph, make_vertex, skip);
        const int count = one.run();
        if (count < 0) return fail();
        total += count;
        if (count == 0) break;
    }
    clear_live(graph);
    (void)x_index_free(graph->x_index);  // always 0
    graph->x_index = nullptr;
    return total;
}

}  // namespace

namespace {

// graph_arrangement_setup; without `release`, for edges known to carry no records.
int arrangement_setup(polygon_graph* graph, int close, bool release) {
    if (graph == nullptr) return 1;
    if (graph_incidence_build(graph) != 0) return 1;
    if (graph->vertices == nullptr) {
        graph->flags |= graph_class_caches;
        return 0;
    }
    // Non-finite coordinates have no order and no side, and beyond the coordinate limit the
    // side tests overflow; the arrangement refuses both.
    for (const graph_vertex* v = graph->vertices; v != nullptr; v = v->next) {
        if (!region_point_in_range(v->coords)) return 1;
    }
    if (graph_sort_vertices(graph, 1) != 0) return 1;
    int failure = 0;
    const double m = graph_box_max_abs(graph, &failure);
    if (failure != 0) return 1;
    g_sweep_tolerances.side = region_side_tolerance_factor * m;
    g_sweep_tolerances.nearness =
        region_nearness_side_multiple * g_sweep_tolerances.side * region_nearness_scale;
    if (graph_merge_duplicate_vertices(graph->vertices) != 0) return 1;
    if (close != 0 && graph_pair_odd_vertices(graph) != 0) return 1;
    // Caches of an earlier arrangement would be orphaned by the fresh ones.
    if (release) edge_list_release_aux(graph->edges);
    // The walks over the vertices inside each edge's x-range read the sorted vertices from an
    // array; the classification moves no vertex.
    std::vector<chain_point> points;
    try {
        for (graph_vertex* v = graph->vertices; v != nullptr; v = v->next) {
            points.push_back({v->coords[0], v->coords[1], v});
        }
    } catch (const std::bad_alloc&) {
        return 1;
    }
    incidence_lookahead lookahead(graph->vertices);
    std::size_t at = 0;
    for (graph_vertex* v = graph->vertices; v != nullptr; v = v->next, ++at) {
        lookahead.step();
        for (graph_cell* c = vertex_cells(v); c != nullptr; c = c->next) {
            graph_edge* e = cell_edge(c);
            if (e->from != v && e->to != v) return 1;
            if ((e->flags & edge_has_cache) != 0) continue;
            edge_class_cache* cache = edge_class_cache_new(nullptr, nullptr, nullptr, e, nullptr);
            if (cache == nullptr) return 1;
            e->aux = cache;
            e->flags |= edge_has_cache;
            edge_set_direction(e);
            // v is the first vertex in order holding e: its left end.
            if (edge_classify_span_ahead(e, v, points.data() + at + 1,
                                         points.size() - at - 1) != 0) {
                return 1;
            }
        }
    }
    graph->flags |= graph_class_caches;
    return 0;
}

}  // namespace

int graph_arrangement_setup(polygon_graph* graph, int close) {
    return arrangement_setup(graph, close, true);
}

int graph_sweep(polygon_graph* graph, vertex_point_fn make_vertex, int switches,
                const double* clip_box) {
    return sweep_marked(graph, make_vertex, switches, clip_box, 0);
}

int graph_retire_cut_sources(polygon_graph* graph) {
    if (graph == nullptr) return 1;
    std::uint32_t operand_bits = 0;
    graph_edge* e = graph->edges;
    while (e != nullptr) {
        graph_edge* next = e->next;
        if ((e->flags & edge_source) == 0) {
            e->flags = (e->flags & ~edge_operand_bits) | operand_bits;
        } else {
            operand_bits = e->flags & edge_operand_bits;
            if (next != nullptr && (next->flags & edge_source) == 0) {
                if (graph_incidence_remove(e->from, e) != 0) return 1;
                if (e->to != e->from && graph_incidence_remove(e->to, e) != 0) return 1;
                graph->edges = chain_unlink(graph->edges, e);
                graph->removed = chain_push_front(graph->removed, e);
            }
        }
        e = next;
    }
    return 0;
}

int graph_build_rotation(polygon_graph* graph, int mode) {
    if (graph == nullptr || (graph->flags & graph_incidence) == 0) return 1;
    if (graph_incidence_sort_all(graph->vertices) != 0) return 1;
    for (graph_edge* e = graph->edges; e != nullptr; e = e->next) {
        if ((e->flags & edge_has_winged) != 0) continue;
        auto* cache =
            (e->flags & edge_has_cache) != 0 ? static_cast<edge_class_cache*>(e->aux) : nullptr;
        winged_record* w =
            winged_record_new(0, mode == 1 ? cache : nullptr, e, e, nullptr, nullptr);
        if (w == nullptr) return 1;
        if (mode != 1 && cache != nullptr) {
            (void)edge_class_cache_free(cache);  // always 0
            e->flags &= ~edge_has_cache;
        }
        e->aux = w;
        e->flags |= edge_has_winged;
    }
    std::vector<graph_edge*> ring;
    incidence_lookahead lookahead(graph->vertices);
    for (graph_vertex* v = graph->vertices; v != nullptr; v = v->next) {
        lookahead.step();
        graph_cell* cells = vertex_cells(v);
        // A loop edge named by two cells (its ends merged from two vertices) enters the rotation
        // once: its winged record has one link for the vertex, and a second place would cut the
        // circle short.
        ring.clear();
        try {
            for (graph_cell* c = cells; c != nullptr; c = c->next) {
                graph_edge* e = cell_edge(c);
                if (e->from == e->to && std::find(ring.begin(), ring.end(), e) != ring.end()) {
                    continue;
                }
                ring.push_back(e);
            }
        } catch (const std::bad_alloc&) {
            return 1;
        }
        for (std::size_t k = 0; k < ring.size(); ++k) {
            graph_edge* e = ring[k];
            graph_edge* next = ring[k + 1 < ring.size() ? k + 1 : 0];
            winged_record* w = edge_winged(e);
            if (e->from == v) w->next_at_from = next;
            if (e->to == v) w->next_at_to = next;
        }
        graph_cell_list_free_plain(cells);
        v->incidence = ring.empty() ? nullptr : ring.front();
    }
    if (mode != 1) graph->flags &= ~graph_class_caches;
    graph->flags = (graph->flags & ~graph_incidence) | graph_winged;
    return 0;
}

int graph_arrangement_refresh(polygon_graph* graph, int mode) {
    if (graph == nullptr) return 1;
    const std::uint32_t marks = graph->flags & graph_arranged;
    if (marks == graph_arranged) return 0;
    if (marks != 0 && graph_fixup(graph, 0) != 0) return 1;
    if (graph_arrangement_setup(graph, 0) != 0) return 1;
    return graph_build_rotation(graph, mode) != 0 ? 1 : 0;
}

int graph_sweep_run(polygon_graph* graph, int finish, vertex_point_fn make_vertex, int flags,
                    const double* clip_box) {
    if (graph == nullptr || graph->edges == nullptr) return 0;
    if (arrangement_setup(graph, 0, (flags & sweep_records_released) == 0) != 0) return -1;
    // Every edge enters the sweep as an unsplit source edge.
    const int total = sweep_marked(graph, make_vertex, flags, clip_box, edge_source);
    if (total < 0) return -1;
    if (graph_retire_cut_sources(graph) != 0) return -1;
    if (graph_build_rotation(graph, finish) != 0) return -1;
    return total;
}

int graph_check_pair(polygon_graph* graph, int switch_value) {
    if (graph == nullptr) return 0;
    if (graph_remove_loops(graph, switch_value) != 0) return 1;
    return graph_drop_duplicate_edges(graph, switch_value) != 0 ? 1 : 0;
}

}  // namespace tarnwick
