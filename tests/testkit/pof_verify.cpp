// Plain POF parsing, STL reading and brute-force point-to-triangle distances for the tool
// path checks of the tests.
#include "testkit/pof_verify.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace testkit {
namespace {

// Turns tool path text and STL files into plain arrays and measures how close the path comes to
// the mesh. pof_parse carries one position through the lines and stores it with each move;
// stl_read fills the triangles and their box. pof_gouge_check builds a mesh_tree over the mesh and
// queries it at move ends and at points between them, and the tree, like the plain loop of
// mesh_distance, leaves the exact distance to tri_distance. The result refers to a move by index,
// so gouge_where needs the same pof_text that was checked.
vec sub(const vec& a, const vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const vec& a, const vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
vec add_scaled(const vec& a, const vec& d, double s) { return {a[0] + s * d[0], a[1] + s * d[1], a[2] + s * d[2]}; }
double len(const vec& a) { return std::sqrt(dot(a, a)); }

// The first number after "<axis>[/" in the line part, or false.
bool axis_value(const std::string& body, char axis, double* out) {
    // The leading space is part of the key, so an axis letter that ends a longer word does not
    // match.
    const std::string key = std::string(" ") + axis + "[/";
    const std::size_t at = body.find(key);
    if (at == std::string::npos) return false;
    const char* s = body.c_str() + at + key.size();
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    // strtod leaves end at s when it reads no number; *out is then untouched.
    if (end == s) return false;
    *out = v;
    return true;
}

// Only grows the box, so lo and hi must start inverted as in stl_read; from the zero defaults the
// origin would stay inside.
void box_add(stl_mesh* m, const vec& p) {
    for (int k = 0; k < 3; ++k) {
        m->lo[k] = std::min(m->lo[k], p[k]);
        m->hi[k] = std::max(m->hi[k], p[k]);
    }
}

}  // namespace

pof_text pof_parse(const std::string& text) {
    pof_text t;
    std::istringstream in(text);
    std::string line;
    // Shared by all channels and never reset between lines: after x 5, y 3, a move giving only z
    // -2 is stored as (5, 3, -2).
    vec pos{0.0, 0.0, 0.0};
    std::size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Stored before any line is skipped, so that lines[number - 1] is the text of line number.
        t.lines.push_back(line);
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        const int channel = std::atoi(line.c_str());
        // Keeps the space after the colon, which the prefixes below and the key in axis_value
        // begin with.
        const std::string body = line.substr(colon + 1);
        pof_move_kind kind;
        if (body.rfind(" oM[", 0) == 0) {
            kind = pof_move_kind::rapid;
        } else if (body.rfind(" oL[", 0) == 0) {
            kind = pof_move_kind::feed;
        } else if (body.rfind(" oA[", 0) == 0) {
            kind = pof_move_kind::arc;
        } else {
            if (body.rfind(" oPos(", 0) == 0) {
                // Only z is taken from the start position; x and y stay as they were, and no move
                // is stored.
                double z = 0.0;
                if (axis_value(body, 'z', &z)) pos[2] = z;
                t.have_start = true;
            }
            continue;
        }
        bool any = false;
        const char axes[3] = {'x', 'y', 'z'};
        for (int k = 0; k < 3; ++k) {
            double v = 0.0;
            if (axis_value(body, axes[k], &v)) {
                // strtod also accepts "nan" and "inf"; the axis then keeps its last value, so the
                // carried position stays finite.
                if (!std::isfinite(v)) {
                    ++t.bad_lines;
                    continue;
                }
                pos[k] = v;
                any = true;
            }
        }
        // A move line with no "[/" at all is not bad: it is stored as a move that stays in place.
        if (!any && body.find("[/") != std::string::npos) ++t.bad_lines;
        t.moves.push_back(pof_move{kind, pos, channel, number});
    }
    return t;
}

pof_text pof_parse_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return pof_parse(ss.str());
}

std::size_t pof_count_lines(const pof_text& t, const std::string& needle) {
    // Counts a line once however often needle occurs in it; an empty needle matches every line.
    return static_cast<std::size_t>(std::count_if(t.lines.begin(), t.lines.end(), [&](const std::string& l) {
        return l.find(needle) != std::string::npos;
    }));
}

bool stl_read(const std::string& path, stl_mesh* mesh) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string bytes = ss.str();
    mesh->tris.clear();
    mesh->lo = {1e300, 1e300, 1e300};
    mesh->hi = {-1e300, -1e300, -1e300};
    bool binary = false;
    if (bytes.size() >= 84) {
        std::uint32_t n = 0;
        std::memcpy(&n, bytes.data() + 80, 4);
        // Binary is recognised by size alone: 80 header bytes, a 4-byte count and 50 bytes per
        // triangle, so two triangles make 184 bytes. The 64-bit product keeps four text bytes of
        // an ASCII file, read as a huge count, from wrapping round.
        binary = 84 + static_cast<std::uint64_t>(n) * 50 == bytes.size();
    }
    if (binary) {
        std::uint32_t n = 0;
        std::memcpy(&n, bytes.data() + 80, 4);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::array<vec, 3> tri{};
            for (int v = 0; v < 3; ++v) {
                for (int k = 0; k < 3; ++k) {
                    float x = 0.0F;
                    // Each record starts with a 12-byte normal, which is skipped, as are the 2
                    // bytes after the vertices. In the first triangle, y of the second vertex lies
                    // at 84 + 12 + 12 + 4 = 112. memcpy is used because the floats are not
                    // aligned.
                    std::memcpy(&x, bytes.data() + 84 + i * 50 + 12 + v * 12 + k * 4, 4);
                    tri[v][k] = x;
                }
                box_add(mesh, tri[v]);
            }
            mesh->tris.push_back(tri);
        }
    } else {
        std::istringstream in(bytes);
        std::string word;
        std::array<vec, 3> tri{};
        int v = 0;
        while (in >> word) {
            if (word != "vertex" && word != "VERTEX") continue;  // files in upper case too
            in >> tri[v][0] >> tri[v][1] >> tri[v][2];
            // On a broken number the mesh keeps what was read so far, so its contents are of no
            // use after false.
            if (!in) return false;
            box_add(mesh, tri[v]);
            if (++v == 3) {
                mesh->tris.push_back(tri);
                v = 0;
            }
        }
    }
    return !mesh->tris.empty();
}

double tri_distance(const std::array<vec, 3>& t, const vec& p) {
    // Closest point by the Voronoi regions of the triangle's vertices, edges and face.
    const vec& a = t[0];
    const vec& b = t[1];
    const vec& c = t[2];
    const vec ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    // d1 and d2 are the projections of p - a on the two edges from a; with neither positive, no
    // point of the triangle is nearer than a. The tests for b and c work alike.
    if (d1 <= 0.0 && d2 <= 0.0) return len(ap);
    const vec bp = sub(p, b);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3) return len(bp);
    const double vc = d1 * d4 - d3 * d2;
    // Nearest to the inside of edge ab. With a (0,0,0), b (4,0,0), c (0,4,0) and p (2,-3,0), d1 =
    // 8, d3 = -8 and vc = -192, so v = 8 / 16 = 0.5, the closest point is (2,0,0) and the distance
    // 3.
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
        const double v = d1 / (d1 - d3);
        return len(sub(p, add_scaled(a, ab, v)));
    }
    const vec cp = sub(p, c);
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6) return len(cp);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
        const double w = d2 / (d2 - d6);
        return len(sub(p, add_scaled(a, ac, w)));
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
        // The two differences add up to the squared length of bc, so w is the fraction of the way
        // from b to c.
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return len(sub(p, add_scaled(b, sub(c, b), w)));
    }
    // Equals the squared length of the cross product of ab and ac, so it vanishes when the corners
    // lie on one line.
    const double denom = va + vb + vc;
    if (std::fabs(denom) < 1e-300) {
        // A degenerate triangle: the nearest of its edges.
        auto seg = [&p](const vec& u, const vec& w) {
            const vec d = sub(w, u);
            const double l2 = dot(d, d);
            const double s = l2 > 0.0 ? std::clamp(dot(sub(p, u), d) / l2, 0.0, 1.0) : 0.0;
            return len(sub(p, add_scaled(u, d, s)));
        };
        return std::min({seg(a, b), seg(b, c), seg(c, a)});
    }
    const double v = vb / denom, w = vc / denom;
    const vec q = add_scaled(add_scaled(a, ab, v), ac, w);
    return len(sub(p, q));
}

double mesh_distance(const stl_mesh& mesh, const vec& p) {
    double best = 1e300;
    for (const auto& t : mesh.tris) best = std::min(best, tri_distance(t, p));
    return best;
}

namespace {

// A bounding box tree over the mesh's triangles for the checks of whole jobs: the nearest
// triangle is the same as by the plain loop (the same distances, only boxes farther than the
// best so far are passed over), found in far fewer distance computations.
class mesh_tree {
public:
    // Keeps a reference to the mesh, which must outlive the tree and stay unchanged. Triangles are
    // not moved: nodes name ranges of order_, which holds their indices.
    explicit mesh_tree(const stl_mesh& mesh) : mesh_(mesh) {
        order_.resize(mesh.tris.size());
        for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
        if (!order_.empty()) build(0, order_.size());
    }

    [[nodiscard]] double distance(const vec& p) const {
        double best = 1e300;
        if (nodes_.empty()) return best;
        std::vector<std::size_t> stack{0};
        while (!stack.empty()) {
            const node& n = nodes_[stack.back()];
            stack.pop_back();
            // The box distance is a lower bound for every triangle inside, and an equal distance
            // could not improve best either.
            if (box_distance(n, p) >= best) continue;
            if (n.left == 0) {
                for (std::size_t i = n.first; i < n.first + n.count; ++i)
                    best = std::min(best, tri_distance(mesh_.tris[order_[i]], p));
                continue;
            }
            // The nearer child last, so that it is taken first.
            const bool left_first = box_distance(nodes_[n.left], p) <= box_distance(nodes_[n.right], p);
            stack.push_back(left_first ? n.right : n.left);
            stack.push_back(left_first ? n.left : n.right);
        }
        return best;
    }

private:
    struct node {
        vec lo, hi;
        std::size_t first = 0, count = 0;
        std::size_t left = 0, right = 0;  // 0 for a leaf (the root is no one's child)
    };

    static double box_distance(const node& n, const vec& p) {
        double d2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double e = std::max({n.lo[k] - p[k], 0.0, p[k] - n.hi[k]});
            d2 += e * e;
        }
        return std::sqrt(d2);
    }

    std::size_t build(std::size_t first, std::size_t count) {
        // Nodes are addressed by index, not reference, because push_back in the recursive calls
        // may move the vector.
        const std::size_t at = nodes_.size();
        nodes_.push_back(node{{1e300, 1e300, 1e300}, {-1e300, -1e300, -1e300}, first, count, 0, 0});
        for (std::size_t i = first; i < first + count; ++i) {
            for (const vec& v : mesh_.tris[order_[i]]) {
                for (int k = 0; k < 3; ++k) {
                    nodes_[at].lo[k] = std::min(nodes_[at].lo[k], v[k]);
                    nodes_[at].hi[k] = std::max(nodes_[at].hi[k], v[k]);
                }
            }
        }
        // Also ends the recursion: a split starts from at least 9 triangles, giving 4 and 5, so no
        // child is empty.
        if (count <= 8) return at;
        int axis = 0;
        for (int k = 1; k < 3; ++k) {
            if (nodes_[at].hi[k] - nodes_[at].lo[k] > nodes_[at].hi[axis] - nodes_[at].lo[axis]) axis = k;
        }
        const auto centre = [this, axis](std::size_t t) {
            const auto& tri = mesh_.tris[t];
            // Three times the centroid's coordinate; the factor does not change the order.
            return tri[0][axis] + tri[1][axis] + tri[2][axis];
        };
        const auto begin = order_.begin() + static_cast<std::ptrdiff_t>(first);
        const std::size_t half = count / 2;
        // Splitting by count, not by position, halves the range even when all centres coincide, so
        // the depth stays logarithmic.
        std::nth_element(begin, begin + static_cast<std::ptrdiff_t>(half), begin + static_cast<std::ptrdiff_t>(count),
                         [&centre](std::size_t a, std::size_t b) { return centre(a) < centre(b); });
        const std::size_t left = build(first, half);
        const std::size_t right = build(first + half, count - half);
        nodes_[at].left = left;
        nodes_[at].right = right;
        return at;
    }

    const stl_mesh& mesh_;
    std::vector<std::size_t> order_;
    std::vector<node> nodes_;
};

}  // namespace

gouge_result pof_gouge_check(const pof_text& t, const stl_mesh& mesh, double tip_offset, bool feed_only,
                             double sample_step, double rapid_step) {
    gouge_result r;
    const mesh_tree tree(mesh);
    auto centre = [tip_offset](const vec& p) { return vec{p[0], p[1], p[2] + tip_offset}; };
    auto measure = [&](const vec& c, std::size_t index) {
        const double d = tree.distance(c);
        ++r.checked;
        if (d < r.min_distance) {
            r.min_distance = d;
            r.worst = index;
        }
    };
    for (std::size_t i = 0; i < t.moves.size(); ++i) {
        const pof_move& m = t.moves[i];
        const bool rapid = m.kind == pof_move_kind::rapid;
        // A skipped rapid still serves as the start of the next move's segment, which is read from
        // moves[i - 1].
        if (rapid && feed_only && rapid_step <= 0.0) continue;
        measure(centre(m.p), i);
        const double step = rapid ? rapid_step : m.kind == pof_move_kind::feed ? sample_step : 0.0;
        if (step > 0.0 && i > 0) {
            const vec a = centre(t.moves[i - 1].p);
            const vec b = centre(m.p);
            // Rapid pieces are at most a step long; feed pieces keep their former rule (whole
            // steps in the segment, so a piece stays under two steps).
            const double pieces = len(sub(b, a)) / step;
            // For length 5 and step 2 a feed gets floor(2.5) = 2 pieces of 2.5, a rapid ceil(2.5)
            // = 3 of about 1.67. The cap bounds the work and keeps the cast to int in range;
            // beyond it the pieces grow longer than the step.
            const double n = std::min(rapid ? std::ceil(pieces) : std::floor(pieces), 100000.0);
            // Inner points only, as the end is already measured. They carry index i, so worst
            // names the move that was under way.
            for (int k = 1; k < static_cast<int>(n); ++k) measure(add_scaled(a, sub(b, a), k / n), i);
        }
    }
    return r;
}

std::string gouge_where(const pof_text& t, const gouge_result& g) {
    // Covers a path without moves, where worst is still 0.
    if (g.worst >= t.moves.size()) return "no move";
    const pof_move& m = t.moves[g.worst];
    const char* kind = m.kind == pof_move_kind::rapid ? "rapid" : m.kind == pof_move_kind::feed ? "feed" : "arc";
    std::string s = "line " + std::to_string(m.line) + " (" + kind + ")";
    if (m.line >= 1 && m.line <= t.lines.size()) s += ": " + t.lines[m.line - 1];
    return s;
}

}  // namespace testkit
