// The polyhedron readers. Both run the dispatcher over the file with one set of handlers; the
// form (facets or triangles) decides how a face is stored. The state of a read (the file's
// number-system declarations, the brace depths of the current point set and polyhedron, the
// two point tables, the result chain) lives in a record local to the read, so nothing of one
// read carries into the next.
#include "models/polyhedron.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "cycle/base/numfmt.h"
#include "cycle/base/syslib.h"
#include "models/coded.h"
#include "models/kvx_parser.h"
#include "models/xyz_table.h"

namespace tarnwick {

namespace {

enum class poly_form : std::uint8_t { facets, triangles };

polyhedron_face_filter g_face_filter_a = nullptr;
polyhedron_face_filter g_face_filter_b = nullptr;

constexpr int end_of_input = -1;
constexpr int ctrl_z = 26;

struct corner {
    std::int32_t set;
    std::int32_t point;
};

struct poly_reader {
    poly_form form = poly_form::facets;
    polyhedron_face_filter filter = nullptr;
    std::int64_t face_room_max = polyhedron_room_unknown_size;

    // The file's number-system declarations, applied to the coded-number system before the
    // next method that decodes numbers.
    std::string alphabet = coded_default_alphabet;
    int base = coded_default_base;
    double scale = coded_default_scale;
    bool increment = false;
    bool settings_changed = true;

    std::int32_t set = polyhedron_no_set;
    int depth = 0;
    int pset_depth = -1;
    int poly_depth = -1;

    xyz_table_owner outside;  // table 0: points outside polyhedra
    xyz_table_owner inside;   // table 1: points of the current polyhedron
    xyz_table* current_table = nullptr;

    named_list_owner chain;  // the last polyhedron first
    named_list* current_list = nullptr;

    // The last point of a "P" object, as text and as numbers.
    std::string text[3];
    double value[3] = {0.0, 0.0, 0.0};

    // Face corners: the sticky numbers and the corners of the face being read.
    std::int32_t sticky_set = 0;
    std::int32_t sticky_point = 0;
    std::array<corner, polyhedron_corners_max> corners{};
    int corner_count = 0;

    std::int64_t points_counted = 0;  // reader b: points read since the polyhedron began

    void refresh_number_system() {
        if (!settings_changed) return;
        coded_set_alphabet(alphabet.c_str());
        coded_set_scale_base(scale, base);
        settings_changed = false;
    }

    void add_corner(std::int32_t s, std::int32_t p) {
        for (int i = 0; i < corner_count; ++i) {
            if (corners[static_cast<std::size_t>(i)].set == s &&
                corners[static_cast<std::size_t>(i)].point == p)
                return;
        }
        if (corner_count < polyhedron_corners_max) corners[static_cast<std::size_t>(corner_count++)] = {s, p};
    }

    void store_point(std::int32_t point, double x, double y, double z) {
        // Refused points (negative numbers, non-finite coordinates) stay undefined, so a
        // face that names them fails the read.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
        if (xyz_table_set(current_table, set, point, x, y, z) == 1 &&
            form == poly_form::triangles)
            ++points_counted;
    }
};

poly_reader& reader_of(void* context) { return *static_cast<poly_reader*>(context); }

// Runs a handler body; a lack of memory in it stops the parse.
template <class F>
int guarded(F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

bool equals_ignoring_case(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(*a) != lower(*b)) return false;
    }
    return *a == *b;
}

// The body of a method: its text in the element, or, for a long body, the stream from just
// after its '(' up to its ')' or the end of the file.
class body_source {
public:
    explicit body_source(const kvx_elem* e) {
        if (e->args != nullptr && e->args->value != nullptr)
            text_ = e->args->value;
        else if (e->args == nullptr && e->stream != nullptr && e->body_start >= 0)
            stream_ = e->stream;
    }
    int get() {
        if (text_ != nullptr) {
            if (*text_ == '\0') return end_of_input;
            return static_cast<unsigned char>(*text_++);
        }
        if (stream_ == nullptr) return end_of_input;
        const int c = std::getc(stream_);
        if (c == EOF || c == ctrl_z || c == ')') {
            stream_ = nullptr;
            return end_of_input;
        }
        return c;
    }

private:
    const char* text_ = nullptr;
    std::FILE* stream_ = nullptr;
};

bool is_separator(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Face completion: look the corners up, filter, append. 0 ends the parse.
int complete_face(poly_reader& r) {
    if (r.form == poly_form::triangles && r.points_counted > 0) {
        if (r.current_list != nullptr)
            tri72_list_reserve(r.current_list, static_cast<std::int32_t>(
                                                   r.points_counted > INT32_MAX ? INT32_MAX : r.points_counted));
        r.points_counted = 0;
    }
    const int k = r.corner_count;
    r.corner_count = 0;
    if (k < 3) return 1;
    std::array<double, polyhedron_corners_max> x{}, y{}, z{};
    for (int i = 0; i < k; ++i) {
        const auto n = static_cast<std::size_t>(i);
        if (xyz_table_get(r.current_table, r.corners[n].set, r.corners[n].point, &x[n], &y[n], &z[n]) == 0)
            return 0;
    }
    if (r.current_list == nullptr) return 1;
    if (r.filter != nullptr && r.filter(k, x.data(), y.data(), z.data()) == 0) return 1;
    if (r.form == poly_form::facets) return facet98_list_add(r.current_list, k, x.data(), y.data(), z.data());
    return tri72_list_add_face(r.current_list, k, x.data(), y.data(), z.data());
}

int on_value(kvx_elem* e, kvx_symbols* symbols, void* context) {
    return guarded([&] {
        poly_reader& r = reader_of(context);
        (void)kvx_symbol_set(symbols, e->name, e->index);  // refused values change nothing
        if (e->name == nullptr || e->index == nullptr) return 1;
        const std::string_view name = e->name;
        if (name == "chrTab") {
            r.alphabet = e->index;
            r.settings_changed = true;
        } else if (name == "base") {
            r.base = sys_atoi(e->index);
            r.settings_changed = true;
        } else if (name == "scale") {
            r.scale = num_atof(e->index);
            r.settings_changed = true;
        } else if (name == "increment") {
            r.increment = equals_ignoring_case(e->index, "true");
        }
        return 1;
    });
}

int on_open(kvx_elem*, kvx_symbols* symbols, void* context) {
    if (kvx_scope_push(symbols) == 0) return 0;
    ++reader_of(context).depth;
    return 1;
}

int on_close(kvx_elem*, kvx_symbols* symbols, void* context) {
    poly_reader& r = reader_of(context);
    (void)kvx_scope_pop(symbols);  // an unmatched '}' leaves the outermost scope as it is
    if (r.depth == 0) return 1;
    const int before = r.depth--;
    if (before == r.pset_depth + 1) {
        r.set = polyhedron_closed_set;
        r.pset_depth = -1;
    }
    if (before == r.poly_depth + 1) {
        r.poly_depth = -1;
        r.inside.reset();
        r.current_table = r.outside.get();
        if (r.form == poly_form::triangles) tri72_list_reserve(r.current_list, -1);
        // Faces after the polyhedron's closing brace lie outside every polyhedron.
        r.current_list = nullptr;
    }
    return 1;
}

int on_polyhedron(kvx_elem* e, kvx_symbols*, void* context) {
    poly_reader& r = reader_of(context);
    r.poly_depth = r.depth;
    r.inside.reset(xyz_table_grow(nullptr, 1));
    r.current_table = r.inside != nullptr ? r.inside.get() : r.outside.get();
    if (r.inside == nullptr) return 0;
    std::int64_t faces = 0;
    for (const kvx_arg* a = e->args; a != nullptr; a = a->next) {
        if (a->name != nullptr && std::string_view(a->name) == "nFace") faces = sys_atoi(a->value);
    }
    // The declared count only sizes the first block; a file cannot hold more faces than bytes.
    if (faces > r.face_room_max) faces = r.face_room_max;
    const auto room = static_cast<std::int32_t>(faces);
    named_list* list = r.form == poly_form::facets ? facet98_list_new_named(e->index, room)
                                                   : tri72_list_new(e->index, room);
    if (list == nullptr) return 0;
    list->next = r.chain.release();
    r.chain.reset(list);
    r.current_list = list;
    r.points_counted = 0;
    return 1;
}

int on_pset(kvx_elem* e, kvx_symbols*, void* context) {
    poly_reader& r = reader_of(context);
    r.set = sys_atoi(e->index);
    r.pset_depth = r.depth;
    return 1;
}

int on_point_object(kvx_elem* e, kvx_symbols*, void* context) {
    return guarded([&] {
        poly_reader& r = reader_of(context);
        kvx_coord_text coords;
        kvx_coord_clear(&coords, r.text[0].c_str(), r.text[1].c_str(), r.text[2].c_str());
        const int axes = kvx_coord_parse(&coords, e);
        if (axes < 0) return 0;
        for (int axis = 0; axis < 3; ++axis) {
            if ((axes & (1 << axis)) == 0) continue;
            const auto a = static_cast<std::size_t>(axis);
            r.text[a] = coords.part[a][0];
            r.value[a] = num_atof(r.text[a].c_str());
        }
        if (r.pset_depth >= 1 && r.set < polyhedron_no_set)
            r.store_point(sys_atoi(e->index), r.value[0], r.value[1], r.value[2]);
        return 1;
    });
}

int on_face_object(kvx_elem* e, kvx_symbols*, void* context) {
    return guarded([&] {
        poly_reader& r = reader_of(context);
        r.corner_count = 0;
        for (const kvx_arg* a = e->args; a != nullptr; a = a->next) {
            if (a->name == nullptr || std::string_view(a->name) != "vx") continue;
            std::string_view v = a->value != nullptr ? a->value : "";
            while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
            const std::size_t slash = v.find('/');
            if (!v.empty() && v.front() != '/')
                r.sticky_set = sys_atoi(std::string(v.substr(0, slash)).c_str());
            if (slash != std::string_view::npos) {
                std::string_view rest = v.substr(slash + 1);
                while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
                if (!rest.empty()) r.sticky_point = sys_atoi(std::string(rest).c_str());
            }
            r.add_corner(r.sticky_set, r.sticky_point);
        }
        return complete_face(r);
    });
}

int on_point_method(kvx_elem* e, kvx_symbols*, void* context) {
    return guarded([&] {
        poly_reader& r = reader_of(context);
        r.set = sys_atoi(e->index);
        if (r.current_table == nullptr) return 1;
        r.refresh_number_system();
        body_source body(e);
        std::string token;
        bool in_number = false;
        double xyz[3] = {0.0, 0.0, 0.0};
        double previous[3] = {0.0, 0.0, 0.0};
        int filled = 0;
        std::int32_t point = 1;
        auto take = [&](double v) {
            xyz[filled++] = v;
            if (filled < 3) return;
            filled = 0;
            if (r.increment && point > 1) {
                for (int i = 0; i < 3; ++i) xyz[i] += previous[i];
            }
            r.store_point(point, xyz[0], xyz[1], xyz[2]);
            for (int i = 0; i < 3; ++i) previous[i] = xyz[i];
            if (point < INT32_MAX) ++point;
        };
        auto finish = [&] {
            if (!in_number) return;
            take(coded_real_decode(token.c_str()));
            token.clear();
            in_number = false;
        };
        for (int c = body.get(); c != end_of_input; c = body.get()) {
            if (is_separator(c)) {
                finish();
            } else if (c == '+' || c == '-') {
                finish();
                token.push_back(static_cast<char>(c));
                in_number = true;
            } else if (c == '*') {
                finish();
                take(0.0);
            } else {
                token.push_back(static_cast<char>(c));
                in_number = true;
            }
        }
        finish();
        return 1;
    });
}

int on_face_method(kvx_elem* e, kvx_symbols*, void* context) {
    return guarded([&] {
        poly_reader& r = reader_of(context);
        r.refresh_number_system();
        r.corner_count = 0;
        body_source body(e);
        std::string token;
        bool set_next = true;  // numbers alternate: set, point, set, point ...
        auto finish = [&] {
            if (set_next) {
                if (!token.empty()) r.sticky_set = coded_int_decode(token.c_str());
            } else {
                if (!token.empty()) r.sticky_point = coded_int_decode(token.c_str());
                r.add_corner(r.sticky_set, r.sticky_point);
            }
            set_next = !set_next;
            token.clear();
        };
        bool any = false;
        for (int c = body.get(); c != end_of_input; c = body.get()) {
            if (is_separator(c)) continue;
            any = true;
            if (c == '/')
                finish();
            else
                token.push_back(static_cast<char>(c));
        }
        if (any) finish();
        return complete_face(r);
    });
}

std::int64_t face_room_for(const char* path) {
    if (path == nullptr || *path == '|' || *path == '~') return polyhedron_room_unknown_size;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return polyhedron_room_unknown_size;
    return size > INT32_MAX ? INT32_MAX : static_cast<std::int64_t>(size);
}

int read_polyhedra(const char* path, named_list** chain, poly_form form,
                   polyhedron_face_filter filter) {
    if (chain != nullptr) *chain = nullptr;
    int result = polyhedron_read_no_parser;
    try {
        // The number system starts from the default for every read: a declaration that is
        // not taken (a scale of 0) must not leave the previous file's value in force.
        coded_set_alphabet(coded_default_alphabet);
        coded_set_scale_base(coded_default_scale, coded_default_base);
        poly_reader r;
        r.form = form;
        r.filter = filter;
        r.face_room_max = face_room_for(path);
        r.outside.reset(xyz_table_grow(nullptr, 1));
        r.current_table = r.outside.get();
        kvx_parser_owner parser{kvx_parser_new(&r, on_value, on_open, on_close)};
        if (r.outside == nullptr || parser == nullptr) return polyhedron_read_no_parser;
        const bool registered = kvx_on_object(parser.get(), "P", on_point_object) == 1 &&
                                kvx_on_object(parser.get(), "Face", on_face_object) == 1 &&
                                kvx_on_object(parser.get(), "Pset", on_pset) == 1 &&
                                kvx_on_object(parser.get(), "Polyhedron", on_polyhedron) == 1 &&
                                kvx_on_member(parser.get(), "P", on_point_method) == 1 &&
                                kvx_on_member(parser.get(), "V", on_face_method) == 1;
        if (!registered) return polyhedron_read_no_parser;
        const int parsed = kvx_parse_file(path, parser.get(), nullptr);
        result = parsed == 0 ? polyhedron_read_failed : polyhedron_read_ok;
        if (chain != nullptr) *chain = r.chain.release();
    } catch (const std::bad_alloc&) {
        // Only the reader record's own strings can throw before the parse starts.
    }
    return result;
}

}  // namespace

int polyhedron_read_a(const char* path, named_list** chain) {
    return read_polyhedra(path, chain, poly_form::facets, g_face_filter_a);
}

int polyhedron_read_b(const char* path, named_list** chain) {
    return read_polyhedra(path, chain, poly_form::triangles, g_face_filter_b);
}

void polyhedron_face_filter_set_a(polyhedron_face_filter filter) { g_face_filter_a = filter; }
void polyhedron_face_filter_clear_a() { g_face_filter_a = nullptr; }
void polyhedron_face_filter_set(polyhedron_face_filter filter) { g_face_filter_b = filter; }
void polyhedron_face_filter_clear() { g_face_filter_b = nullptr; }
polyhedron_face_filter polyhedron_face_filter_get() { return g_face_filter_b; }

int model_file_is_kvx(const char* name) {
    if (name == nullptr) return 0;
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr || std::strlen(dot + 1) != 3) return 0;
    return equals_ignoring_case(dot + 1, "kvx") ? 1 : 0;
}

}  // namespace tarnwick
