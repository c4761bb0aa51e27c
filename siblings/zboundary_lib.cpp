// The Z-boundary sibling library: the outline of a facet model seen along the z axis of the
// transformation (the union of its projected facets, made with the polygon region library),
// grown by a distance, and the boundaries derived from it, all written as BND files with one
// block per ring. The boundaries with a limit are the flat areas that slope mode leaves between
// its steep runs: the area less a band round every limiting line. Points are projected into
// the transformation's frame and scaled by the transformation's scale (model length to
// computation length): every region operation runs in computation lengths, where the region
// library's own snap tolerances hold, and the points are scaled back and written in world
// coordinates in the frame's plane z = 0, so that a model drawn in other units gives the same
// boundaries to scale. The scale also sets the decimals written. The bands of the limiting
// lines, and their unions, are kept from call to call (in the companion library of
// zboundary_keep.h), keyed by everything they depend on, so that the lines that a hand-off job
// passes to every call are not banded and united again.
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <string>
#include <unordered_set>
#include <vector>

#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "geom/model.h"
#include "models/named_list.h"
#include "models/polyhedron.h"
#include "models/tri_file.h"
#include "models/tri_out.h"
#include "regions/polygon_build.h"
#include "regions/region.h"

#include "sibling_exports.h"
#include "models/zboundary_keep.h"

namespace {

using namespace tarnwick;

// The tolerances in computation lengths (model lengths times the transformation's scale), the
// lengths of the plane the region operations run in.
// Rings whose area is smaller than this add nothing to the outline (an area).
constexpr double zb_area_min = 2.5e-11;
// Segments shorter than this add no band.
constexpr double zb_length_min = 5e-12;
// Chord tolerance of the offset arcs.
constexpr double zb_offset_tolerance = 0.05;
// A limiting line whose ends lie this close is a closed ring.
constexpr double zb_closed_tol = 0.5;
// Without a usable scale model lengths are taken times this.
constexpr double zb_default_scale = 5.0;
// Sides of the polygon round each point of an open limiting line.
constexpr int zb_disc_sides = 16;
// Coordinates are written with six decimals, and three more for each whole thousandfold by which
// the scale exceeds one, up to this many thousandfolds.
constexpr int zb_decimals_base = 6;
constexpr int zb_decimals_steps_max = 3;
// The kept bands and unions hold at most this many vertices together (about 180 bytes each).
constexpr std::size_t zb_kept_vertices_max = 600000;
// The lines seen once in a job (by their hash) are remembered up to this many, then forgotten
// together.
constexpr std::size_t zb_seen_lines_max = 1000000;

struct frame3 {
    vec3 o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
};
frame3 g_frame;
double g_scale = zb_default_scale;
int g_outside_only = 0;
int g_backdraft = 0;

double dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A model length as a computation length.
double computation_length(double model_length) { return model_length * g_scale; }

// A world point in the frame's plane, in computation lengths.
pt2 to_plane(const vec3& p) {
    const vec3 d{p.x - g_frame.o.x, p.y - g_frame.o.y, p.z - g_frame.o.z};
    return pt2{computation_length(dot(d, g_frame.x)), computation_length(dot(d, g_frame.y))};
}

// A point of the frame's plane given in computation lengths, in world coordinates.
vec3 from_plane(double u_computation, double v_computation) {
    const frame3& f = g_frame;
    const double u = u_computation / g_scale, v = v_computation / g_scale;
    return vec3{f.o.x + u * f.x.x + v * f.y.x, f.o.y + u * f.x.y + v * f.y.y,
                f.o.z + u * f.x.z + v * f.y.z};
}

// The region library is set up for one export call and torn down after it; regions made in
// the call must be gone before the teardown.
struct library_session {
    library_session() { (void)region_library_setup(0); }
    ~library_session() { (void)region_library_setup(1); }
    library_session(const library_session&) = delete;
    library_session& operator=(const library_session&) = delete;
};

region_owner empty_region() { return region_owner{region_init_empty(region_new())}; }

double signed_area(const std::vector<pt2>& ring) {
    double s = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const pt2& a = ring[i];
        const pt2& b = ring[(i + 1) % ring.size()];
        s += a.x * b.y - b.x * a.y;
    }
    return s / 2;
}

// A valid region of one ring; null when the ring has no area or cannot be built.
region_owner ring_region(std::vector<pt2> ring) {
    if (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y)
        ring.pop_back();
    const double area = signed_area(ring);
    if (ring.size() < 3 || std::fabs(area) < zb_area_min) return nullptr;
    if (area < 0) std::reverse(ring.begin(), ring.end());
    std::vector<const double*> refs;
    refs.reserve(ring.size());
    for (const pt2& p : ring) refs.push_back(&p.x);
    region_owner piece{region_new()};
    if (!piece) return nullptr;
    (void)region_from_points(piece.get(), refs.data(), static_cast<int>(refs.size()));
    region_owner r = empty_region();
    if (!r || region_unite(r.get(), piece.get()) != 0) return nullptr;
    return r;
}

// The union of the regions, merged pairwise so that each step joins pieces of similar size.
region_owner union_all(std::vector<region_owner> parts) {
    if (parts.empty()) return empty_region();
    while (parts.size() > 1) {
        std::vector<region_owner> next;
        for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
            if (region_unite(parts[i].get(), parts[i + 1].get()) != 0) return nullptr;
            next.push_back(std::move(parts[i]));
        }
        if (parts.size() % 2 == 1) next.push_back(std::move(parts.back()));
        parts = std::move(next);
    }
    return std::move(parts.front());
}

std::vector<facet_rec> read_facet_file(const char* path, bool* ok) {
    std::vector<facet_rec> out;
    *ok = false;
    double version = 0;
    if (path == nullptr || tri_file_version(path, &version) != 1) return out;
    tri_header h{};
    facet_rec r{};
    if (version < 2) {
        const int handle = tri_out_open(path, tri_out_mode_read);
        if (handle < 1) return out;
        if (tri_out_read_header(handle, &h) == 0) {
            while (tri_out_read_triangle(handle, &r) == 0) out.push_back(r);
            *ok = true;
        }
        (void)tri_out_close(handle);
    } else {
        const int handle = tri_file_open(path, 1);
        if (handle < 1) return out;
        if (tri_file_header(handle, &h) == 0) {
            while (tri_file_next_triangle(handle, &r) == 0) out.push_back(r);
            *ok = true;
        }
        (void)tri_file_close(handle);
    }
    return out;
}

// The projected facets united: a facet is the triangle of its first three corners, and a
// quadrilateral when its fourth corner differs from the third.
region_owner facets_outline(const std::vector<facet_rec>& facets) {
    std::vector<region_owner> parts;
    for (const facet_rec& f : facets) {
        const pt2 a = to_plane(f.corner[0]), b = to_plane(f.corner[1]), c = to_plane(f.corner[2]),
                  d = to_plane(f.corner[3]);
        if (region_owner t = ring_region({a, b, c})) parts.push_back(std::move(t));
        if (d.x != c.x || d.y != c.y) {
            if (region_owner t = ring_region({a, c, d})) parts.push_back(std::move(t));
        }
    }
    return union_all(std::move(parts));
}

// The region grown by the distance, a computation length (a negative offset grows in the
// region library).
region_owner grown(const region* r, double distance) {
    if (distance == 0) {
        region_owner copy = empty_region();
        if (copy) (void)region_copy(copy.get(), r);
        return copy;
    }
    int error = 0;
    return region_owner{region_offset(r, -distance, zb_offset_tolerance, &error)};
}

// The decimals of the written coordinates. Six decimals of a model drawn in a unit a thousand
// times larger than the computation's (a part in metres) round to a thousandth of a millimetre,
// enough to move where a pocket line crosses a flat area's edge: such a model gets three more,
// so that the file resolves the same computation length at every scale.
int write_decimals() {
    const double steps = std::floor(std::log10(g_scale) / 3.0);
    return zb_decimals_base + 3 * static_cast<int>(std::clamp(steps, 0.0, double{zb_decimals_steps_max}));
}

// Writes every ring of the region (only outer rings with the outside-only switch) as a BND
// block; the number of blocks, or -1 when the file cannot be written.
int write_bnd(const region* r, const char* path) {
    std::FILE* f = path != nullptr ? std::fopen(path, "w") : nullptr;
    if (f == nullptr) return -1;
    const int decimals = write_decimals();
    int blocks = 0;
    const int polygons = region_contour_count(r);
    for (int i = 0; i < polygons; ++i) {
        for (int j = 0;; ++j) {
            const double** points = nullptr;
            const int n = region_contour_points(r, i, j, &points);
            if (n <= 0) break;
            std::vector<pt2> ring;
            for (int k = 0; k < n; ++k) ring.push_back(pt2{points[k][0], points[k][1]});
            sys_free(static_cast<void*>(points));
            if (g_outside_only != 0 && signed_area(ring) < 0) continue;
            std::fprintf(f, "**BND %d\n", ++blocks);
            for (const pt2& p : ring) {
                const vec3 w = from_plane(p.x, p.y);
                char x[num_fixed_size], y[num_fixed_size], z[num_fixed_size];
                num_fixed(x, sizeof x, w.x, decimals);
                num_fixed(y, sizeof y, w.y, decimals);
                num_fixed(z, sizeof z, w.z, decimals);
                std::fprintf(f, "X%s Y%s Z%s\n", x, y, z);
            }
            std::fputs("**END\n", f);
        }
    }
    return std::fclose(f) == 0 ? blocks : -1;
}

bool inside(const std::vector<pt2>& ring, const pt2& p) {
    bool in = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const pt2& a = ring[i];
        const pt2& b = ring[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

// Every block of a BND file as a polyline in the frame's plane, open ones included. false when
// the file cannot be read.
bool read_bnd_polylines(const char* path, std::vector<std::vector<pt2>>* out) {
    std::FILE* f = path != nullptr && path[0] != '\0' ? std::fopen(path, "r") : nullptr;
    if (f == nullptr) return false;
    std::vector<pt2> line_points;
    char line[512];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, "**BND", 5) == 0) {
            line_points.clear();
        } else if (std::strncmp(line, "**END", 5) == 0) {
            if (!line_points.empty()) out->push_back(line_points);
            line_points.clear();
        } else if (line[0] == 'X') {
            const char* end = nullptr;
            vec3 p{};
            p.x = num_strtod(line + 1, &end);
            const char* ys = std::strchr(line, 'Y');
            const char* zs = std::strchr(line, 'Z');
            if (ys == nullptr) continue;
            p.y = num_atof(ys + 1);
            p.z = zs != nullptr ? num_atof(zs + 1) : 0;
            line_points.push_back(to_plane(p));
        }
    }
    std::fclose(f);
    return true;
}

// The area of a BND file: its rings nested by containment, even depths adding and odd depths
// cutting. Null when the file cannot be read or holds no ring.
region_owner read_bnd_region(const char* path) {
    std::vector<std::vector<pt2>> blocks;
    if (!read_bnd_polylines(path, &blocks)) return nullptr;
    std::vector<std::vector<pt2>> rings;
    for (auto& b : blocks)
        if (b.size() >= 3) rings.push_back(std::move(b));
    if (rings.empty()) return nullptr;
    std::sort(rings.begin(), rings.end(), [](const auto& a, const auto& b) {
        return std::fabs(signed_area(a)) > std::fabs(signed_area(b));
    });
    region_owner area = empty_region();
    // The rings that add in a row are united in one overlay; a cutting ring first takes in the
    // added ones before it, so the order of the operations stays that of the rings.
    std::vector<region_owner> adding;
    const auto unite_adding = [&area, &adding]() {
        std::vector<region*> list;
        list.reserve(adding.size());
        for (const region_owner& a : adding) list.push_back(a.get());
        const int r = list.empty() ? 0 : region_unite_list(area.get(), list.data(), static_cast<int>(list.size()));
        adding.clear();
        return r;
    };
    for (std::size_t k = 0; k < rings.size(); ++k) {
        int depth = 0;
        for (std::size_t m = 0; m < k; ++m) depth += inside(rings[m], rings[k].front()) ? 1 : 0;
        region_owner piece = ring_region(rings[k]);
        if (!piece) continue;
        if (depth % 2 == 0) {
            adding.push_back(std::move(piece));
            continue;
        }
        if (unite_adding() != 0 || region_subtract(area.get(), piece.get()) != 0) return nullptr;
    }
    if (unite_adding() != 0) return nullptr;
    return area;
}

bool closed_line(const std::vector<pt2>& line) {
    return line.size() >= 4 &&
           std::hypot(line.front().x - line.back().x, line.front().y - line.back().y) <= zb_closed_tol;
}

// The points within d of one segment's ends: a polygon round the circle (its edges touch it).
region_owner disc(pt2 c, double d) {
    const double r = d / std::cos(std::numbers::pi / zb_disc_sides);
    std::vector<pt2> ring;
    for (int i = 0; i < zb_disc_sides; ++i) {
        const double a = 2.0 * std::numbers::pi * i / zb_disc_sides;
        ring.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return ring_region(ring);
}

// The band of width d (a computation length) either side of a polyline. A closed line gives
// the difference of its inside grown and shrunk by d; an open one the union of a rectangle per
// segment and a disc per point. Null on failure.
region_owner line_band(const std::vector<pt2>& line, double d) {
    if (closed_line(line)) {
        region_owner fill = ring_region(line);
        if (fill) {
            // Both offsets come from one band where the library can build it once.
            region* outer_made = nullptr;
            region* inner_made = nullptr;
            int outer_error = 0, inner_error = 0;
            const bool paired = d > 0 && region_offset_pair(fill.get(), d, zb_offset_tolerance,
                                                            &outer_made, &inner_made, &outer_error, &inner_error);
            region_owner outer{outer_made};
            region_owner inner{inner_made};
            if (!paired) {
                outer = grown(fill.get(), d);
                int error = 0;
                inner.reset(region_offset(fill.get(), d, zb_offset_tolerance, &error));
            }
            if (!outer || !inner) return nullptr;
            if (region_subtract(outer.get(), inner.get()) != 0) return nullptr;
            return outer;
        }
    }
    std::vector<region_owner> parts;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (region_owner c = disc(line[i], d)) parts.push_back(std::move(c));
        if (i + 1 == line.size()) break;
        const pt2 a = line[i], b = line[i + 1];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (len < zb_length_min) continue;
        const pt2 n{-(b.y - a.y) / len * d, (b.x - a.x) / len * d};
        if (region_owner q = ring_region({{a.x + n.x, a.y + n.y},
                                          {b.x + n.x, b.y + n.y},
                                          {b.x - n.x, b.y - n.y},
                                          {a.x - n.x, a.y - n.y}}))
            parts.push_back(std::move(q));
    }
    return union_all(std::move(parts));
}

// The bands kept from call to call, and the unions of kept bands. A band is a function of the
// line's points in the plane (in computation lengths, so the transformation and the scale are in
// them) and of the distance alone: a line of the same points, bit for bit, and the same distance
// takes a copy of the kept band. A band is kept when its line comes the second time in a job:
// most calls bring a few lines of their own that never come again, and copying their bands
// would only cost. Every kept polygon gets a number of its own, never given again
// in the process, so that the union of two kept polygons is kept under their two numbers: the
// same pair in a later call takes a copy of the kept union instead of uniting again. The kept
// polygons are made of heap records, outside the region library's pools, which are torn down
// after every call.
struct kept_polygon {
    bool is_union = false;
    std::uint64_t hash = 0;  // bands: of the line and the distance
    double distance = 0;     // bands
    std::vector<pt2> line;   // bands
    std::uint64_t first = 0, second = 0;  // unions: the numbers of the operands
    std::uint64_t number = 0;
    polygon_node* polygon = nullptr;  // null for the empty set
    std::size_t vertices = 0;
    std::uint64_t last_call = 0;
};

struct band_store {
    std::vector<kept_polygon> kept;
    std::size_t vertices = 0;
    std::uint64_t calls = 0;
    std::uint64_t numbers = 0;
    std::uint64_t job = 0;  // the job whose polygons are kept
    std::unordered_set<std::uint64_t> seen;  // hashes of the lines met so far in the job
};

std::uint64_t band_hash(const std::vector<pt2>& line, double distance) {
    std::uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](double v) {
        h ^= std::bit_cast<std::uint64_t>(v);
        h *= 1099511628211ull;
        h ^= h >> 29;
    };
    mix(distance);
    for (const pt2& p : line) {
        mix(p.x);
        mix(p.y);
    }
    return h ^ line.size();
}

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool band_matches(const kept_polygon& k, std::uint64_t hash, const std::vector<pt2>& line, double distance) {
    if (k.is_union || k.hash != hash || !same_bits(k.distance, distance) || k.line.size() != line.size())
        return false;
    for (std::size_t i = 0; i < line.size(); ++i)
        if (!same_bits(k.line[i].x, line[i].x) || !same_bits(k.line[i].y, line[i].y)) return false;
    return true;
}

std::size_t polygon_vertices(const polygon_node* node) {
    if (node == nullptr) return 0;
    std::size_t n = 0;
    if (node->graph != nullptr)
        for (const graph_vertex* v = node->graph->vertices; v != nullptr; v = v->next) ++n;
    if (polygon_kind(node) == node_kind_set)
        for (const polygon_node* c = node->children; c != nullptr; c = c->next) n += polygon_vertices(c);
    return n;
}

// A copy of the polygon in heap records, which outlive the pools; null when it cannot be made.
polygon_node* heap_copy(polygon_node* node) {
    const region_pools pools = g_region_pools;
    g_region_pools = region_pools{};
    int error = 0;
    polygon_node* copy = polygon_copy(node, &error);
    g_region_pools = pools;
    if (error != 0) {
        (void)polygon_node_free(copy);
        return nullptr;
    }
    return copy;
}

// The record of the companion library, opened beside this library never to be unloaded; null
// without it.
zbnd_keep* keep_record() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&keep_record), &info) == 0 || info.dli_fname == nullptr) return nullptr;
    std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string{} : path.substr(0, slash + 1)) + zbnd_keep_file;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) return nullptr;
    const auto entry = reinterpret_cast<zbnd_keep_record_fn>(dlsym(handle, zbnd_keep_entry));
    zbnd_keep* record = entry != nullptr ? entry(zbnd_keep_layout) : nullptr;
    (void)dlclose(handle);  // opened with RTLD_NODELETE: the companion and its record stay
    return record;
}

// The kept polygons of this process and job, made at the first call; null without the
// companion.
band_store* kept_bands(zbnd_keep* keep) {
    if (keep == nullptr) return nullptr;
    if (keep->bands == nullptr) {
        try {
            // Owned by the companion's record for the rest of the process: this library is
            // unloaded after every call, so nothing here could free it later.
            keep->bands = std::make_unique<band_store>().release();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    auto* store = static_cast<band_store*>(keep->bands);
    if (store->job != keep->job) {
        // A new job: what an earlier one kept is let go (the numbers go on, never given again).
        for (kept_polygon& k : store->kept) (void)polygon_node_free(k.polygon);
        store->kept.clear();
        store->kept.shrink_to_fit();
        store->vertices = 0;
        store->seen.clear();
        store->job = keep->job;
    }
    return store;
}

// Keeps a heap copy of a polygon just made, making room by dropping the polygons longest unused
// by the calls before this one: its number, or 0 when it does not fit or cannot be kept.
std::uint64_t keep_polygon(band_store* store, kept_polygon k, const region* r) {
    const std::size_t vertices = polygon_vertices(r->polygon);
    if (vertices > zb_kept_vertices_max) return 0;
    while (store->vertices + vertices > zb_kept_vertices_max) {
        auto oldest = store->kept.end();
        for (auto it = store->kept.begin(); it != store->kept.end(); ++it)
            if (it->last_call < store->calls && (oldest == store->kept.end() || it->last_call < oldest->last_call))
                oldest = it;
        if (oldest == store->kept.end()) return 0;
        store->vertices -= oldest->vertices;
        (void)polygon_node_free(oldest->polygon);
        *oldest = std::move(store->kept.back());
        store->kept.pop_back();
    }
    polygon_node* copy = nullptr;
    if (r->polygon != nullptr && (copy = heap_copy(r->polygon)) == nullptr) return 0;
    try {
        k.number = ++store->numbers;
        k.polygon = copy;
        k.vertices = vertices;
        k.last_call = store->calls;
        store->kept.push_back(std::move(k));
        store->vertices += vertices;
        return store->kept.back().number;
    } catch (const std::bad_alloc&) {
        (void)polygon_node_free(copy);
        return 0;
    }
}

// A region holding a copy of the kept polygon (in the pools); null when the copy fails. The kept
// polygon is a copy itself, and a copy lists holes and set members in reverse: the copy of the
// copy has them in the order of the polygon first made, so the booleans that follow see the
// same polygon either way.
region_owner kept_copy(band_store* store, kept_polygon& k) {
    region_owner r = empty_region();
    if (!r) return nullptr;
    if (k.polygon != nullptr) {
        int error = 0;
        polygon_node* copy = polygon_copy(k.polygon, &error);
        if (error != 0 || copy == nullptr) {
            (void)polygon_node_free(copy);
            return nullptr;
        }
        (void)region_from_polygon(r.get(), copy);
    }
    k.last_call = store->calls;
    return r;
}

// A band with the number of its kept copy (0: not kept). A band or union taken from the kept
// ones is copied into the pools only where an operation reads it (see kept_union_all): until
// then band is empty and kept is set.
struct numbered_band {
    region_owner band;
    std::uint64_t number = 0;
    bool kept = false;
};

// The kept polygon of the number; null when it is no longer kept.
kept_polygon* kept_numbered(band_store* store, std::uint64_t number) {
    for (kept_polygon& k : store->kept)
        if (k.number == number) return &k;
    return nullptr;
}

// The band of the line, the kept one when there is one; no band on failure.
numbered_band kept_line_band(band_store* store, zbnd_keep* keep, const std::vector<pt2>& line, double d) {
    if (store == nullptr) return numbered_band{line_band(line, d), 0};
    const std::uint64_t hash = band_hash(line, d);
    for (kept_polygon& k : store->kept) {
        if (!band_matches(k, hash, line, d)) continue;
        k.last_call = store->calls;
        ++keep->band_hits;
        return numbered_band{nullptr, k.number, true};
    }
    numbered_band made{line_band(line, d), 0};
    if (made.band) {
        ++keep->band_misses;
        try {
            // The first time: only remembered (a hash shared by two lines keeps one early).
            if (store->seen.size() >= zb_seen_lines_max) store->seen.clear();
            if (store->seen.insert(hash).second) return made;
            kept_polygon k;
            k.hash = hash;
            k.distance = d;
            k.line = line;
            made.number = keep_polygon(store, std::move(k), made.band.get());
        } catch (const std::bad_alloc&) {
            made.number = 0;
        }
    }
    return made;
}

// The band of a part in the pools, copied from its kept polygon when it has none yet; for a
// band kept under a line, a copy that cannot be made is built from the line afresh.
bool band_ready(band_store* store, numbered_band& part, const std::vector<pt2>* line, double d) {
    if (part.band) return true;
    if (!part.kept) return false;
    if (kept_polygon* k = kept_numbered(store, part.number)) part.band = kept_copy(store, *k);
    if (!part.band && line != nullptr) {
        part.band = line_band(*line, d);
        part.number = 0;
    }
    part.kept = false;
    return part.band != nullptr;
}

// union_all over numbered bands, pair by pair in the same order, where a pair of kept polygons
// whose union is kept takes that union instead of uniting again. The bands of the lines are
// given in line order; a part is copied out of the kept polygons only when it is united or is
// the result, so that the kept bands and unions that a kept union stands for are not copied.
region_owner kept_union_all(band_store* store, std::vector<numbered_band> parts,
                            const std::vector<std::vector<pt2>>& lines, double d) {
    if (parts.empty()) return empty_region();
    // The line of each part while it is still a single line's band.
    std::vector<const std::vector<pt2>*> part_lines;
    part_lines.reserve(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) part_lines.push_back(i < lines.size() ? &lines[i] : nullptr);
    while (parts.size() > 1) {
        std::vector<numbered_band> next;
        for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
            const std::uint64_t a = parts[i].number, b = parts[i + 1].number;
            if (store != nullptr && a != 0 && b != 0) {
                kept_polygon* united = nullptr;
                for (kept_polygon& k : store->kept) {
                    if (!k.is_union || k.first != a || k.second != b) continue;
                    united = &k;
                    break;
                }
                if (united != nullptr) {
                    united->last_call = store->calls;
                    next.push_back(numbered_band{nullptr, united->number, true});
                    continue;
                }
            }
            if (!band_ready(store, parts[i], part_lines[i], d) || !band_ready(store, parts[i + 1], part_lines[i + 1], d))
                return nullptr;
            if (region_unite(parts[i].band.get(), parts[i + 1].band.get()) != 0) return nullptr;
            std::uint64_t number = 0;
            if (store != nullptr && parts[i].number != 0 && parts[i + 1].number != 0) {
                kept_polygon k;
                k.is_union = true;
                k.first = parts[i].number;
                k.second = parts[i + 1].number;
                number = keep_polygon(store, std::move(k), parts[i].band.get());
            }
            next.push_back(numbered_band{std::move(parts[i].band), number});
        }
        if (parts.size() % 2 == 1) next.push_back(std::move(parts.back()));
        // From the second round on, every part but the last may stand for several lines; the
        // last one of an odd count is passed on as it was.
        const std::vector<pt2>* passed = parts.size() % 2 == 1 ? part_lines.back() : nullptr;
        part_lines.assign(next.size(), nullptr);
        if (passed != nullptr) part_lines.back() = passed;
        parts = std::move(next);
    }
    if (!band_ready(store, parts.front(), part_lines.front(), d)) return nullptr;
    return std::move(parts.front().band);
}

int outline_to_bnd(const char* facet_path, double distance, const char* output_path) {
    bool ok = false;
    const std::vector<facet_rec> facets = read_facet_file(facet_path, &ok);
    if (!ok) return -1;
    library_session session;
    region_owner outline = facets_outline(facets);
    if (!outline) return -1;
    region_owner result = grown(outline.get(), computation_length(distance));
    if (!result) return -1;
    return write_bnd(result.get(), output_path);
}

vec3 vec_of(const double* v) { return vec3{v[0], v[1], v[2]}; }

}  // namespace

// Stores the frame the outline is seen in; axes of zero length keep the world frame.
// A scale that is not a positive finite number keeps the default.
SIBLING_EXPORT std::int32_t SetTransformation(double scale, double* origin, double* x_axis,
                                         double* y_axis, double* z_axis) {
    if (origin == nullptr || x_axis == nullptr || y_axis == nullptr || z_axis == nullptr) return -1;
    frame3 f{vec_of(origin), vec_of(x_axis), vec_of(y_axis), vec_of(z_axis)};
    if (!(dot(f.x, f.x) > 0) || !(dot(f.y, f.y) > 0)) f = frame3{};
    g_frame = f;
    g_scale = std::isfinite(scale) && scale > 0 ? scale : zb_default_scale;
    return 0;
}

SIBLING_EXPORT std::int32_t OutsideContoursOnly(std::int32_t on) {
    g_outside_only = on;
    return 0;
}

// Kept for the interface; the outline from +Z does not look under overhangs either way.
SIBLING_EXPORT std::int32_t AllowBackdraft(std::int32_t on) {
    g_backdraft = on;
    return 0;
}

// The outline grown by the distance: the number of boundaries written, -1 on failure.
SIBLING_EXPORT std::int32_t ComputeZBoundary(const char* facet_path, double distance,
                                        const char* output_path) {
    return outline_to_bnd(facet_path, distance, output_path);
}

SIBLING_EXPORT std::int32_t OutLineBoundary(const char* facet_path, double distance,
                                       const char* output_path) {
    return outline_to_bnd(facet_path, distance, output_path);
}

// The flat areas that the limiting lines leave: the area (without a readable area file, the
// inside of the closed limiting lines) less a band of the distance either side of every
// limiting line, open or closed. The number of boundaries written, -1 on failure.
SIBLING_EXPORT std::int32_t ComputeZBoundaryWithLimit(const char* limit_path, const char* area_path,
                                                 double distance, const char* output_path) {
    std::vector<std::vector<pt2>> lines;
    if (!read_bnd_polylines(limit_path, &lines)) return -1;
    library_session session;
    region_owner area = read_bnd_region(area_path);
    if (!area) {
        std::vector<region_owner> fills;
        for (const auto& line : lines)
            if (closed_line(line))
                if (region_owner f = ring_region(line)) fills.push_back(std::move(f));
        area = union_all(std::move(fills));
        if (!area) return -1;
    }
    if (distance > 0) {
        zbnd_keep* keep = keep_record();
        band_store* store = kept_bands(keep);
        if (store != nullptr) ++store->calls;
        std::vector<numbered_band> bands;
        for (const auto& line : lines) {
            numbered_band band = kept_line_band(store, keep, line, computation_length(distance));
            if (!band.band && !band.kept) return -1;
            bands.push_back(std::move(band));
        }
        region_owner steep = kept_union_all(store, std::move(bands), lines, computation_length(distance));
        if (!steep || region_subtract(area.get(), steep.get()) != 0) return -1;
    }
    return write_bnd(area.get(), output_path);
}

// The selected surfaces grown by the cutter radius and cut to the outline: the number of
// boundaries written (0 when nothing remains), -1 on failure.
SIBLING_EXPORT std::int32_t OffsetBoundary(const char* selection, const char* /*facet_path*/,
                                      const tool_shape* cutter, double /*tolerance*/,
                                      const char* outline_path, const char* output_path) {
    named_list* chain = nullptr;
    const int read = polyhedron_read_a(selection, &chain);
    named_list_owner lists{chain};
    if (read != polyhedron_read_ok) return -1;
    std::vector<facet_rec> facets;
    for (const named_list* l = chain; l != nullptr; l = l->next)
        facets.insert(facets.end(), l->facets, l->facets + l->count);
    library_session session;
    region_owner selected = facets_outline(facets);
    region_owner limit = read_bnd_region(outline_path);
    if (!selected || !limit) return -1;
    region_owner result = grown(selected.get(), computation_length(cutter != nullptr ? cutter->radius : 0));
    if (!result || region_intersect(result.get(), limit.get()) != 0) return -1;
    return write_bnd(result.get(), output_path);
}
