// Temporary KVX and boundary output of the rest cycle.
#include "rest/curves/rest_kvx_bnd.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cycle/base/messages.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/owner.h"
#include "cycle/output/nc_output.h"
#include "geom/csys.h"
#include "geom/intervals.h"
#include "geom/plist.h"
#include "geom/plist_reduce.h"
#include "models/kvx_elem.h"
#include "paths/plist_chain.h"
#include "rest/curves/bicontact.h"
#include "rest/curves/pline.h"
#include "rest/setup/rest_state.h"
#include "rest/setup/rest_vec.h"

namespace tarnwick {
namespace {

// Writes curves and paths as text in two forms: KVX contours made of line segments, and **BND and
// **CLN blocks of plain points. Points go through out_point on their way out, so callers pass them
// in the model's own frame. The temporary KVX output keeps its name, mode and header flag in
// g_rest_state: kvx_temp_file_set starts it afresh, and kvx_write_path_pieces writes the header
// when the first piece turns up and then appends. The boundary output keeps an open stream there
// between bnd_out_create and bnd_out_close, and bnd_write_to_out needs that stream to be open.
bool empty_name(const char* name) { return name == nullptr || name[0] == '\0'; }

std::string fixed(double v, int decimals = 6) {
    char buf[num_fixed_size];
    num_fixed(buf, sizeof buf, v, decimals);
    return buf;
}

// The point is taken by value because csys_from_a changes it in place; the caller's point keeps
// its own frame.
vec3 out_point(vec3 p) {
    csys_from_a(&p);
    return p;
}

// A point's three coordinates as written in a contour line, six decimals each: the text of
// num_fixed(..., 6), which is to_chars' fixed format and fits num_fixed_size uncut for any
// double, written here without the intermediate copy.
struct contour_texts {
    // The texts carry no terminating zero, so they can only be read together with len.
    std::array<std::array<char, num_fixed_size>, 3> text{};
    std::array<std::size_t, 3> len{};
    void set(const vec3& p) {
        const double v[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            char* first = text[k].data();
            const auto r = std::to_chars(first, first + num_fixed_size - 1, v[k], std::chars_format::fixed, 6);
            // A failed conversion leaves length 0, which makes the number come out empty instead
            // of copying undefined characters.
            len[k] = r.ec == std::errc{} ? static_cast<std::size_t>(r.ptr - first) : 0;
        }
    }
};

// Text on its way to a file, handed to stdio in blocks rather than line by line.
class block_writer {
public:
    static constexpr std::size_t capacity = std::size_t{1} << 16;
    explicit block_writer(std::FILE* f) : f_(f) {}
    block_writer(const block_writer&) = delete;
    block_writer& operator=(const block_writer&) = delete;
    // The destructor hands over the last block but does not close the stream, so the stream has to
    // outlive the writer.
    ~block_writer() { flush(); }
    // Room for n (at most capacity) more characters; the pointer stays valid until the next call.
    char* room(std::size_t n) {
        // The buffered text goes out only when the request does not fit. With 65000 characters
        // used, 536 are left, so a request for 600 flushes and starts again at the front of the
        // buffer.
        if (capacity - used_ < n) flush();
        return buf_.get() + used_;
    }
    // The end must lie in the space handed out by the latest room call. Characters written there
    // but not committed are overwritten by the next request.
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - buf_.get()); }
    // The text may be at most capacity long, since room does not split a longer one.
    void put(std::string_view text) {
        char* out = room(text.size());
        std::memcpy(out, text.data(), text.size());
        commit(out + text.size());
    }
    // A short write shows in the stream's error state, as the formatted writes do.
    void flush() {
        if (used_ > 0) (void)std::fwrite(buf_.get(), 1, used_, f_);
        used_ = 0;
    }

private:
    std::FILE* f_;
    // The buffer starts uninitialised, which is harmless because a flush sends only the first
    // used_ characters and these have been written.
    std::unique_ptr<char[]> buf_ = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t used_ = 0;
};

// One contour of segments between neighbouring points (already in the output frame). A line
// "  oL( x[a/b] y[a/b] z[a/b] )" per segment; each point's numbers are formatted once and
// serve as the end of one segment and the start of the next.
void write_contour(std::FILE* f, int number, const vec3* pts, int n) {
    block_writer out(f);
    {
        char head[48];
        // The text needs at most 26 characters even for an 11-character number, so 48 is enough
        // and len is the length really written.
        const int len = std::snprintf(head, sizeof head, "oContour[%d]()\n{\n", number);
        out.put(std::string_view(head, static_cast<std::size_t>(len)));
    }
    static constexpr std::string_view names[3] = {"  oL( x[", "] y[", "] z["};
    static constexpr std::string_view tail = "] )\n";
    // An upper bound for one line, so a single room call covers it. The three names and slashes
    // take 8+4+4+3 = 19 characters of the 3*8 allowed for them, and each number has a full
    // num_fixed_size.
    static constexpr std::size_t line_max = 3 * (2 * num_fixed_size + 8) + tail.size();
    static_assert(line_max <= block_writer::capacity);
    // Two slots are enough because a segment needs only its two ends. For i = 1 the start is in
    // slot 0 and the end in slot 1; for i = 2 slot 1 becomes the start and slot 0 is overwritten
    // with point 2.
    std::array<contour_texts, 2> texts;
    // With no point or a single one the loop does not run, and the contour is written with empty
    // braces.
    if (n > 0) texts[0].set(pts[0]);
    for (int i = 1; i < n; ++i) {
        const contour_texts& a = texts[static_cast<std::size_t>((i - 1) & 1)];
        contour_texts& b = texts[static_cast<std::size_t>(i & 1)];
        b.set(pts[i]);
        char* line = out.room(line_max);
        const auto put = [&line](const char* text, std::size_t len) {
            std::memcpy(line, text, len);
            line += len;
        };
        for (int k = 0; k < 3; ++k) {
            put(names[k].data(), names[k].size());
            put(a.text[k].data(), a.len[k]);
            put("/", 1);
            put(b.text[k].data(), b.len[k]);
        }
        put(tail.data(), tail.size());
        out.commit(line);
    }
    out.put("}\n");
}

void write_header(std::FILE* f) {
    std::fprintf(f, "%s\n%s\n%s\n%s\n\n%s\n\n", kvx_maker_line, kvx_version_line, kvx_temp_content_line,
                 kvx_temp_producer_line, kvx_temp_precision_line);
}

void write_bnd_point(std::FILE* f, const vec3& a) {
    const vec3 p = out_point(a);
    // Boundary points follow the decimals of the work file, unlike the contours with their fixed
    // six.
    const int d = nc_work_file_decimals();
    std::fprintf(f, "X%s Y%s Z%s\n", fixed(p.x, d).c_str(), fixed(p.y, d).c_str(), fixed(p.z, d).c_str());
}

// The outline points of one contact side, taken, reduced and smoothed into the list.
int outline_side(point_list* pl, const bicontact_curve* c, bool second) {
    // The list is reused for side after side, so the caller has to write one side out before
    // asking for the next.
    pl->count = 0;
    int last = -1;
    const std::int32_t n = c->count;
    for (std::int32_t s = 0; s < n; ++s) {
        // The second side runs backwards so that both sides join into one loop. With four points
        // the first side goes 0, 1, 2, 3 and the second 3, 2, 1, 0.
        const std::int32_t i = second ? n - 1 - s : s;
        const bicontact_point& p = c->points[i];
        const vec3& contact = second ? p.second : p.first;
        if (last >= 0) {
            const bicontact_point& q = c->points[last];
            const vec3& qc = second ? q.second : q.first;
            // Distances are measured to the last point kept, not to the previous one, so small
            // steps add up until they count. A point is left out when either its contact or its
            // centre is too close, and this can also hit the final point of the curve.
            if (rv_dist(contact, qc) < bnd_out_spacing || rv_dist(p.centre, q.centre) < bnd_out_spacing) continue;
        }
        if (plist_append(pl, static_cast<double>(pl->count), &contact, 0, nullptr, 0) < 0) return -1;
        last = i;
    }
    (void)plist_reduce(pl, bnd_out_reduce_chord, bnd_out_reduce_tol);
    plist_smooth_zigzag(pl, bnd_out_zigzag);
    return 1;
}

void write_live(std::FILE* f, const point_list* pl) {
    for (int i = 0; i < pl->count; ++i) {
        const pt_type t = plist_type(pl, i);
        // Deleted points still occupy their places in the list and in its count, so they have to
        // be passed over here.
        if (t == pt_type::deleted || t == pt_type::deleted_earlier) continue;
        write_bnd_point(f, pl->points[i]);
    }
}

// Appends contour 1 of a piece as kvx_write_piece does, through f: opened on the first piece that
// is written and kept open for the next one.
int append_piece(file_owner& f, int first, int last, double shift, const char* name, const point_list* list) {
    // The list must carry vectors, since the shift direction comes from them; first and last are
    // both included in the piece.
    if (list == nullptr || list->vectors == nullptr || first < 0 || last >= list->count || first > last) return -1;
    std::vector<vec3> pts;
    for (int i = first; i <= last; ++i) {
        vec3 d{};
        // The direction runs from the entry in vectors to the point, and the point moves by shift
        // along it. A point (3, 0, 0) with vector entry (1, 0, 0) and shift 0.5 is written as
        // (3.5, 0, 0) before the change of frame.
        if (!rv_unit(rv_sub(list->points[i], list->vectors[i]), &d)) {
            // Without a direction at its first point the whole piece is given up; further on only
            // the point concerned is left out, and its neighbours are joined directly.
            if (i == first) return -1;
            continue;
        }
        pts.push_back(out_point(rv_add(list->points[i], rv_scale(d, shift))));
    }
    if (empty_name(name)) return -1;
    // Opening waits until the points are complete, so a piece that is given up neither creates nor
    // touches the file.
    if (!f) f.reset(std::fopen(name, "a+"));
    if (!f) return -1;
    write_contour(f.get(), 1, pts.data(), static_cast<int>(pts.size()));
    return 1;
}

}  // namespace

void kvx_temp_file_set(const char* name, int mode) {
    g_rest_state.kvx_temp.name = name != nullptr ? name : "";
    // The old file goes and the header flag is cleared with it, so the next piece written under
    // this name starts with a new header.
    if (!g_rest_state.kvx_temp.name.empty()) (void)std::remove(g_rest_state.kvx_temp.name.c_str());
    g_rest_state.kvx_temp.header_written = 0;
    g_rest_state.kvx_temp.mode = mode;
}

int kvx_temp_mode() { return g_rest_state.kvx_temp.mode; }

const char* kvx_temp_name() { return g_rest_state.kvx_temp.name.c_str(); }

int kvx_write_temp_header(const char* name) {
    if (empty_name(name)) return -1;
    // This mode empties an existing file, so the header has to be written before any piece is
    // appended.
    file_owner f{std::fopen(name, "w")};
    if (!f) return -1;
    write_header(f.get());
    return 1;
}

int kvx_write_piece(int first, int last, double shift, const char* name, const point_list* list) {
    // The owner lives only for this call, so the file is closed again after the one piece.
    file_owner f;
    return append_piece(f, first, last, shift, name, list);
}

int kvx_write_intervals(const char* name, const bicontact_curve* curve, const interval_list* intervals) {
    if (empty_name(name) || curve == nullptr || intervals == nullptr) return -1;
    file_owner f{std::fopen(name, "a+")};
    if (!f) return -1;
    for (int k = 0; k < intervals->count; ++k) {
        const interval& iv = intervals->items[k];
        std::vector<vec3> pts;
        vec3 p{};
        // Both ends of the interval are computed on the curve, while the curve's own points are
        // taken strictly between them, so none appears twice. With arcs 0, 1, 2, 3 and the
        // interval 0.5 to 2 the contour gets the places 0.5, 1 and 2.
        if (bicontact_curve_point_at(curve, iv.start, &p) > 0) pts.push_back(out_point(p));
        for (std::int32_t i = 0; i < curve->count; ++i) {
            if (curve->arc[i] > iv.start && curve->arc[i] < iv.end) pts.push_back(out_point(curve->points[i].centre));
        }
        if (bicontact_curve_point_at(curve, iv.end, &p) > 0) pts.push_back(out_point(p));
        write_contour(f.get(), 1, pts.data(), static_cast<int>(pts.size()));
    }
    return 1;
}

int kvx_write_path_pieces(const plist_chain* set, const bicontact_curve* curve, double shift, int no_intervals) {
    if (g_rest_state.kvx_temp.mode == kvx_temp_off || set == nullptr) return 0;
    const char* name = g_rest_state.kvx_temp.name.c_str();
    // Intervals are gathered only in the interval mode and only when the caller does not decline
    // them; otherwise that mode just writes the header and counts the pieces.
    const bool collect = g_rest_state.kvx_temp.mode == kvx_temp_intervals && no_intervals == 0;
    interval_list_owner collected{collect ? interval_list_new() : nullptr};
    if (collect && !collected) return -1;
    int pieces = 0;
    file_owner piece_file;  // the file the pieces are appended to, while the header stands
    for (int k = 0; k < set->count; ++k) {
        const point_list* pl = set->items[k];
        if (pl == nullptr || pl->marks == nullptr) continue;
        interval_list_owner own{collect ? interval_list_new() : nullptr};
        if (collect && !own) return -1;
        // A piece is an unbroken run of points with mark 0. The marks 0, 0, 1, 0 give the pieces 0
        // to 1 and 3 to 3, and the result is 2.
        for (int i = 0; i < pl->count;) {
            if (pl->marks[i] != 0) {
                ++i;
                continue;
            }
            int j = i;
            while (j + 1 < pl->count && pl->marks[j + 1] == 0) ++j;
            // Counted before anything is written, so the result includes pieces that are later
            // left out as degenerate.
            ++pieces;
            if (g_rest_state.kvx_temp.header_written == 0 && kvx_write_temp_header(name) > 0)
                g_rest_state.kvx_temp.header_written = 1;
            if (g_rest_state.kvx_temp.mode == kvx_temp_pieces) {
                (void)append_piece(piece_file, i, j, shift, name, pl);  // a degenerate piece is left out
                // Without a header the next piece tries it again, which starts the file afresh.
                if (g_rest_state.kvx_temp.header_written == 0) piece_file.reset();
            } else if (collect) {
                // The piece is kept as a parameter range; a piece of one point gives a range whose
                // start equals its end.
                const interval iv{pl->params[i], pl->params[j], 1, 0};
                if (interval_list_append(own.get(), &iv) < 0) return -1;
            }
            i = j + 1;
        }
        // Each path's ranges are merged into the common list, so stretches shared by several paths
        // are written once. The union goes into a list of its own and is then copied back.
        if (collect && own->count > 0) {
            interval_list_owner all{interval_list_union(collected.get(), own.get())};
            if (!all || interval_list_copy(collected.get(), all.get()) < 0) return -1;
        }
    }
    piece_file.reset();
    if (collect && collected->count > 0 && curve != nullptr) (void)kvx_write_intervals(name, curve, collected.get());
    return pieces;
}

// Joins the first two lists of the set into a closed outline: the first forwards, the second
// backwards, then the starting point again. Lists after the second are not used.
int pline_outline_plist(const plist_chain* set, point_list* out) {
    out->count = 0;
    auto add = [out](const vec3& p) {
        // A point too close to the one before it is skipped with true, because false stands for a
        // failed append and ends the whole outline.
        if (out->count > 0 && rv_dist(out->points[out->count - 1], p) < pline_outline_min_dist) return true;
        return plist_append(out, static_cast<double>(out->count), &p, 0, nullptr, 0) >= 0;
    };
    if (set->count >= 1) {
        const point_list* a = set->items[0];
        for (int i = 0; i < a->count; ++i)
            if (!add(a->points[i])) return -1;
    }
    if (set->count >= 2) {
        const point_list* b = set->items[1];
        for (int i = b->count - 1; i >= 0; --i)
            if (!add(b->points[i])) return -1;
    }
    if (out->count > 0) {
        // A copy is taken so that the append does not read its point from the list it is changing.
        const vec3 p0 = out->points[0];
        if (plist_append(out, static_cast<double>(out->count), &p0, 0, nullptr, 0) < 0) return -1;
    }
    return 1;
}

int kvx_write_profile_curves(bicontact_curve* list1, bicontact_curve* list2, const char* name, double step,
                             double radius, int append) {
    if (empty_name(name)) return 0;
    file_owner f{std::fopen(name, append != 0 ? "a+" : "w")};
    if (!f) return -1;
    // The header is written in append mode as well, so every call adds a header of its own.
    write_header(f.get());
    int number = 1;
    for (bicontact_curve* list : {list1, list2}) {
        for (bicontact_curve* c = list; c != nullptr; c = c->next) {
            if (c->count < 1 || c->flags == nullptr) continue;
            plist_chain_owner set{plist_chain_new_filled(2, 0.0, 0.0, 2 * c->count + 10)};
            // The size equals twice the 2 * count + 10 asked for the set: with 5 points that is 20
            // for each side and 40 here.
            plist_owner outline{plist_new(4 * c->count + 20, 0)};
            if (!set || !outline) return -1;
            // A curve that cannot be built is passed over without using up a number, whereas
            // failed memory above ends the output. Numbers run on from the first list into the
            // second.
            if (pline_build(set.get(), c, radius, 0.0, step) < 0) continue;
            if (pline_outline_plist(set.get(), outline.get()) < 0 || outline->count < 2) continue;
            std::vector<vec3> pts;
            for (int i = 0; i < outline->count; ++i) pts.push_back(out_point(outline->points[i]));
            write_contour(f.get(), number++, pts.data(), static_cast<int>(pts.size()));
        }
    }
    return 1;
}

int bnd_out_create(const char* name) {
    // A stream that is still open is closed before the name is looked at, so even a call with an
    // empty name ends the earlier output.
    if (g_rest_state.bnd_out != nullptr) (void)bnd_out_close();
    if (empty_name(name)) return -1;
    g_rest_state.bnd_out = std::fopen(name, "w");
    return g_rest_state.bnd_out != nullptr ? 1 : -1;
}

int bnd_out_close() {
    if (g_rest_state.bnd_out == nullptr) return -1;
    const int r = std::fclose(g_rest_state.bnd_out);
    // The stream is gone after fclose even when that reports an error, so the pointer is cleared
    // in both cases.
    g_rest_state.bnd_out = nullptr;
    return r == 0 ? 1 : -1;
}

int bnd_write_to_out(const bicontact_curve* curves) {
    return bnd_write_boundaries(g_rest_state.bnd_out, curves);
}

int bnd_write_boundaries(std::FILE* file, const bicontact_curve* curves) {
    if (file == nullptr) return -1;
    // The first guess is sized for the first curve; the loop replaces the list when a later curve
    // needs more.
    std::int32_t cap = curves != nullptr && curves->count > 0 ? curves->count + 1 : 16;
    plist_owner pl{plist_new(cap, 0)};
    if (!pl) {
        (void)msg_double(9, bnd_out_msg_memory, "* No memory for boundaries", 0.0);
        return -1;
    }
    int k = 1;
    // The number advances for curves without points too, so it matches the position in the chain,
    // and such a curve leaves its blocks empty.
    for (const bicontact_curve* c = curves; c != nullptr; c = c->next, ++k) {
        std::fprintf(file, "**BND %d\n", k);
        if (c->count > 0) {
            if (pl->capacity < c->count + 1) {
                pl.reset(plist_new(c->count + 1, 0));
                if (!pl) {
                    (void)msg_double(9, bnd_out_msg_memory, "* No memory for boundaries", 0.0);
                    return -1;
                }
            }
            if (outline_side(pl.get(), c, false) < 0) return -1;
            write_live(file, pl.get());
            if (outline_side(pl.get(), c, true) < 0) return -1;
            write_live(file, pl.get());
            // The loop is closed with the curve's own first contact, taken from the curve and not
            // from the reduced and smoothed list.
            write_bnd_point(file, c->points[0].first);
        }
        std::fprintf(file, "**END\n**CLN %d\n", k);
        vec3 last{};
        for (std::int32_t i = 0; i < c->count; ++i) {
            const vec3 m = rv_mid(c->points[i].first, c->points[i].second);
            // The first and last midpoints are written regardless of distance, the others only
            // when far enough from the last one written. At 0, 0.6, 1.2 and 1.5 spacings along a
            // straight line, those at 0, 1.2 and 1.5 come out.
            if (i == 0 || (i == c->count - 1) || rv_dist(m, last) >= bnd_out_spacing) {
                write_bnd_point(file, m);
                last = m;
            }
        }
        std::fprintf(file, "**END\n");
    }
    return 1;
}

}  // namespace tarnwick
