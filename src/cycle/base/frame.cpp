// Frame operations on the cycle's row-major 4x4 frames and the readers of their parameters.
// The inverse goes by cofactors of the full matrix over the determinant of the axis block,
// which equals the full determinant because the last row is 0 0 0 1.
#include "cycle/base/frame.h"

#include <cmath>
#include <cstring>

#include "cycle/base/fileutil.h"
#include "cycle/base/mem.h"

namespace tarnwick {
namespace {

double at(const frame16& m, int row, int column) {
    return m[static_cast<std::size_t>(row * 4 + column)];
}

// Expands along the first row; the nine arguments are the 3x3 block read row by row.
double det3(double a, double b, double c, double d, double e, double f, double g, double h,
            double i) {
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

struct frame_axis_names {
    const char* tool;
    const char* nc;
};

// Pairs each tool parameter with the NC parameter that supplies its value when it is missing;
// param_read_frames walks the rows in this order.
constexpr std::array<frame_axis_names, 4> frame_axes{{{"toolCs_x", "frameCs_x"},
                                                      {"toolCs_y", "frameCs_y"},
                                                      {"toolCs_z", "frameCs_z"},
                                                      {"toolCs_o", "frameCs_o"}}};

}  // namespace

void frame_copy(frame16& destination, const frame16& source) { destination = source; }

void frame_identity(frame16& frame) { frame = frame16_identity; }

void frame_transform_point(point4& result, const frame16& frame, const point4& point) {
    // The coordinates are copied out first, because result may be the same array as point and
    // result[0] is written before y and z are used.
    const double x = point[0];
    const double y = point[1];
    const double z = point[2];
    result[0] = frame[0] * x + frame[1] * y + frame[2] * z + frame[3];
    result[1] = frame[4] * x + frame[5] * y + frame[6] * z + frame[7];
    result[2] = frame[8] * x + frame[9] * y + frame[10] * z + frame[11];
    result[3] = 1.0;
}

double frame_minor3(const frame16& frame, int row, int column) {
    std::array<double, 9> m{};
    std::size_t k = 0;
    for (int r = 0; r < 4; ++r) {
        if (r == row) continue;
        for (int c = 0; c < 4; ++c) {
            if (c == column) continue;
            // For a row and column from 0 to 3 exactly nine elements remain. The bound matters
            // only for an index outside that range, where nothing is skipped and more would come.
            if (k < m.size()) m[k++] = at(frame, r, c);
        }
    }
    const double d = det3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
    return ((row + column) % 2 != 0) ? -d : d;
}

void frame_invert(frame16& result, const frame16& frame) {
    const double d = det3(frame[0], frame[1], frame[2], frame[4], frame[5], frame[6], frame[8],
                          frame[9], frame[10]);
    // Written as a negated comparison so that a determinant that is not a number also ends in the
    // identity; a plain "at most" test would let it through to the division.
    if (!(std::fabs(d) > frame_singular_det)) {
        frame_identity(result);
        return;
    }
    // Built in a separate frame because result may be the input, which later cofactors still have
    // to read.
    frame16 inverse{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // The cofactor of (i, j) is stored at row j, column i, since the inverse needs the
            // transposed cofactors. For unit axes and an origin x of 5, i = 3 and j = 0 give a
            // minor of 5, negated because 3 + 0 is odd, so inverse[3] becomes -5 and undoes the
            // shift.
            inverse[static_cast<std::size_t>(j * 4 + i)] = frame_minor3(frame, i, j) / d;
        }
    }
    result = inverse;
}

void param_get_unit_vector(const param_list* list, const char* name, int first_only, double* x,
                           double* y, double* z) {
    if (name == nullptr) return;
    for (const param_list* node = list; node != nullptr; node = node->next) {
        if (node->name == nullptr || std::strcmp(node->name, name) != 0) continue;
        double a = 0.0;
        double b = 0.0;
        double c = 0.0;
        // Unless first_only is 1 the walk goes on, so the last usable entry wins. The value "3 0
        // 4" has length 5 and gives 0.6, 0, 0.8.
        if (parse_three_numbers(node->value, &a, &b, &c) == 3) {
            const double len = std::sqrt(a * a + b * b + c * c);
            if (len > frame_unit_min_length) {
                if (x != nullptr) *x = a / len;
                if (y != nullptr) *y = b / len;
                if (z != nullptr) *z = c / len;
            }
        }
        // Ends at the first node of that name even when its value was not usable; a later node of
        // the same name is then not tried.
        if (first_only == 1) return;
    }
}

void param_read_frames(cycle_class* cycle) {
    if (cycle == nullptr || cycle->params == nullptr) return;
    // Each axis is decided on its own, so a list may mix its own tool axes with ones taken over
    // from the NC frame. An existing tool entry counts by its presence alone; its value is not
    // checked here.
    for (const frame_axis_names& axis : frame_axes) {
        char* tool = param_get(cycle->params, axis.tool);
        if (tool != nullptr) {
            sys_free(tool);
            continue;
        }
        char* nc = param_get(cycle->params, axis.nc);
        if (nc != nullptr) {
            // The returned list has to be stored back, and nc is released only after param_set has
            // used it.
            cycle->params = param_set(cycle->params, axis.tool, nc, param_from_module);
            sys_free(nc);
        }
    }
}

}  // namespace tarnwick
