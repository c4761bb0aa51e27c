// The probe's region commands: booleans, the offset by a signed distance and the normalisation
// of regions read from polygon text files, through the region interface of the polygon region
// library.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cycle/base/mem.h"
#include "probe.h"
#include "regions/region.h"

namespace tarnwick::probe {
namespace {

// The tolerance of the offset's circle approximation, as the rest machining driver uses it.
constexpr double g_offset_tolerance = 0.05;

// Sets the library up for one command and tears it down at the end.
class library_bracket {
public:
    library_bracket() : ready_(region_library_setup(0) == 0) {}
    ~library_bracket() {
        if (ready_) (void)region_library_setup(1);
    }
    library_bracket(const library_bracket&) = delete;
    library_bracket& operator=(const library_bracket&) = delete;
    [[nodiscard]] bool ready() const { return ready_; }

private:
    bool ready_;
};

double signed_area(const ring& r) {
    double sum = 0.0;
    for (std::size_t k = 0; k < r.size(); ++k) {
        const pt2& a = r[k];
        const pt2& b = r[(k + 1) % r.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return 0.5 * sum;
}

// Whether a point of the ring lies beyond the coordinate limit of the region library.
bool beyond_limit(const ring& r) {
    const auto beyond = [](double v) { return !(std::fabs(v) <= region_coordinate_limit); };
    for (const pt2& p : r) {
        if (beyond(p.x) || beyond(p.y)) return true;
    }
    return false;
}

// The region of a polygon file: its rings in file order, each with positive signed area united
// into an initially empty region and each with negative area subtracted. Each run of rings of
// one sign goes in at once: a run of positive rings united with the region in one overlay, a
// run of negative ones united first and then subtracted (the same set as one ring at a time).
// false with a message.
bool read_region(const char* path, region* out, std::string* message) {
    std::vector<ring> rings;
    if (!read_polygon_file(path, &rings, message)) return false;
    (void)region_init_empty(out);
    std::vector<region_owner> run;
    bool run_positive = true;
    const auto flush = [&]() {
        if (run.empty()) return true;
        std::vector<region*> list;
        for (const region_owner& piece : run) list.push_back(piece.get());
        int result = 0;
        if (run_positive) {
            result = region_unite_list(out, list.data(), static_cast<int>(list.size()));
        } else {
            region holes;
            result = region_unite_list(&holes, list.data(), static_cast<int>(list.size()));
            if (result == 0) result = region_subtract(out, &holes);
        }
        run.clear();
        if (result != 0) *message = std::string(path) + ": building the region failed";
        return result == 0;
    };
    int number = 0;
    for (const ring& r : rings) {
        ++number;
        std::vector<const double*> points;
        points.reserve(r.size());
        for (const pt2& p : r) points.push_back(&p.x);
        region_owner piece{region_new()};
        if (!piece) {
            *message = std::string(path) + ": out of memory";
            return false;
        }
        (void)region_from_points(piece.get(), points.data(), static_cast<int>(points.size()));
        // A ring of three or more points that the library does not build would otherwise drop
        // out of the region unnoticed.
        if (piece->polygon == nullptr) {
            char why[96];
            if (beyond_limit(r)) {
                std::snprintf(why, sizeof why,
                              "a coordinate lies beyond %g in magnitude, the region library's "
                              "limit",
                              region_coordinate_limit);
            } else {
                std::snprintf(why, sizeof why, "the region library cannot build it");
            }
            *message = std::string(path) + ": ring " + std::to_string(number) + ": " + why;
            return false;
        }
        const bool positive = !(signed_area(r) < 0.0);
        if (positive != run_positive && !flush()) return false;
        run_positive = positive;
        run.push_back(std::move(piece));
    }
    return flush();
}

// Prints every ring of the region (without the repeated first point), then "rings N" and
// "area A", the sum of the rings' signed areas.
bool print_region(const region* r) {
    int rings = 0;
    double area = 0.0;
    const int polygons = r->polygon != nullptr ? region_contour_count(r) : 0;
    for (int i = 0; i < polygons; ++i) {
        for (int j = 0;; ++j) {
            const double** points = nullptr;
            const int n = region_contour_points(r, i, j, &points);
            if (n < 0) return false;
            if (n == 0) break;
            ring out;
            for (int k = 0; k + 1 < n; ++k) out.push_back(pt2{points[k][0], points[k][1]});
            sys_free(static_cast<void*>(points));
            area += signed_area(out);
            if (rings > 0) std::fputc('\n', stdout);
            write_ring(stdout, out);
            ++rings;
        }
    }
    if (rings > 0) std::fputc('\n', stdout);
    std::printf("rings %d\narea %.9g\n", rings, area);
    return true;
}

int report(const char* command, const region* r) {
    if (!print_region(r)) {
        std::fprintf(stderr, "tarnwick-probe region %s: a ring cannot be read back\n", command);
        return exit_failed;
    }
    return exit_ok;
}

int bad_input(const char* command, const std::string& message) {
    std::fprintf(stderr, "tarnwick-probe region %s: %s\n", command, message.c_str());
    return exit_bad_input;
}

int failed(const char* command, const char* what) {
    std::fprintf(stderr, "tarnwick-probe region %s: %s\n", command, what);
    return exit_failed;
}

struct boolean_name {
    const char* name;
    int (*run)(region* first, region* second);
};
constexpr boolean_name g_booleans[] = {
    {"union", region_unite},
    {"intersection", region_intersect},
    {"difference", region_subtract},
};

int run_boolean(const boolean_name& op, const char* path_a, const char* path_b) {
    const library_bracket library;
    if (!library.ready()) return failed(op.name, "the library cannot be set up");
    region a;
    region b;
    std::string message;
    int status = exit_ok;
    if (!read_region(path_a, &a, &message) || !read_region(path_b, &b, &message)) {
        status = bad_input(op.name, message);
    } else if (op.run(&a, &b) != 0) {
        status = failed(op.name, "the operation failed");
    } else {
        status = report(op.name, &a);
    }
    region_destroy(&a);
    region_destroy(&b);
    return status;
}

int run_offset(const char* distance_text, const char* path) {
    double distance = 0.0;
    const char* end = distance_text + std::strlen(distance_text);
    const char* first = *distance_text == '+' ? distance_text + 1 : distance_text;
    const auto [stop, ec] = std::from_chars(first, end, distance);
    if (ec != std::errc() || stop != end || !std::isfinite(distance)) {
        return bad_input("offset", std::string("the distance \"") + distance_text +
                                       "\" is not a finite number");
    }
    const library_bracket library;
    if (!library.ready()) return failed("offset", "the library cannot be set up");
    region source;
    std::string message;
    int status = exit_ok;
    if (!read_region(path, &source, &message)) {
        status = bad_input("offset", message);
    } else {
        int error = 0;
        region_owner result{region_offset(&source, distance, g_offset_tolerance, &error)};
        if (error != 0) {
            status = failed("offset", "the offset failed");
        } else if (!result) {
            // Without a polygon there is nothing to offset: the empty set.
            if (source.polygon == nullptr) {
                region empty;
                status = report("offset", &empty);
            } else {
                status = failed("offset", "the circle approximation cannot be built");
            }
        } else {
            status = report("offset", result.get());
        }
    }
    region_destroy(&source);
    return status;
}

int run_normalize(const char* path) {
    const library_bracket library;
    if (!library.ready()) return failed("normalize", "the library cannot be set up");
    region r;
    std::string message;
    int status = exit_ok;
    if (!read_region(path, &r, &message)) {
        status = bad_input("normalize", message);
    } else if (region_normalize(&r) != 0) {
        status = failed("normalize", "the normalisation failed");
    } else {
        status = report("normalize", &r);
    }
    region_destroy(&r);
    return status;
}

}  // namespace

void region_help(std::FILE* out) {
    std::fputs(
        "  region union|intersection|difference A.txt B.txt\n"
        "      the boolean operation of the regions A and B (difference: A minus B) through\n"
        "      the region library; prints the result rings (outer rings counter-clockwise,\n"
        "      holes clockwise), then \"rings N\" and \"area A\" (the sum of signed areas)\n"
        "  region offset D A.txt\n"
        "      the region A offset by the signed distance D (positive shrinks, negative\n"
        "      grows; arcs by chords within 0.05); printed the same way\n"
        "  region normalize A.txt\n"
        "      the region A normalised (self-crossing rings resolved into the area they\n"
        "      enclose); printed the same way\n"
        "      The region commands take a file's rings in file order: a ring with positive\n"
        "      signed area is united into the region, one with negative area subtracted;\n"
        "      the first ring of a file is taken as it is, so normalize sees it unresolved.\n",
        out);
}

int region_command(int argc, char** argv) {
    if (argc == 4) {
        for (const boolean_name& op : g_booleans) {
            if (std::strcmp(argv[1], op.name) == 0) return run_boolean(op, argv[2], argv[3]);
        }
        if (std::strcmp(argv[1], "offset") == 0) return run_offset(argv[2], argv[3]);
    }
    if (argc == 3 && std::strcmp(argv[1], "normalize") == 0) return run_normalize(argv[2]);
    std::fputs("usage:\n", stderr);
    region_help(stderr);
    return exit_bad_input;
}

}  // namespace tarnwick::probe
