// Drop-height grids: construction, the column-by-column fill with the guide-curve engines,
// level marking, files and dumps, and the interpolation inside the float grid. The two grid
// kinds share their code through templates over the net record; what differs (cell types,
// file cells, the fill's engine and break handling) is spelled out where it differs.
#include "contact/dropnet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "contact/curve_contact_path.h"
#include "cycle/base/capacity.h"
#include "cycle/base/error.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "cycle/base/owner.h"
#include "curves/pcurve.h"
#include "geom/geocalc.h"
#include "geom/geom2d.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "models/binio.h"
#include "models/boundary.h"
#include "models/model.h"
#include "models/tool_shape.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// Fills a rectangular grid of tool heights by tracing one guide line per column, then marks,
// stores, prints or interpolates the result. A net is a header (origin, counts, spacings) with
// three parallel tables indexed [row][column]: height, state and flag, where rows advance in y and
// columns in x. The tables start zeroed and the fill sets state to 1 where it found a height,
// which is what level marking tests. Both net kinds go through the same templates, and the public
// functions at the end choose the kind. The two tolerances here are shared by all nets of their
// kind and are read by the fill.
double g_dropnet_steep_tol = dropnet_steep_tol_default;
double g_fdropnet_steep_tol = dropnet_steep_tol_default;

// n is the number of rows actually allocated, which lets rows_new undo a half-built table. A null
// table is accepted, so net_new can call this for tables it never reached.
template <class T>
void rows_free(T** rows, std::int32_t n) {
    if (rows == nullptr) return;
    for (std::int32_t i = 0; i < n; ++i) sys_free(rows[i]);
    sys_free(rows);
}

// rows arrays of columns zeroed cells, or null with nothing left allocated.
template <class T>
T** rows_new(std::int32_t rows, std::int32_t columns) {
    T** out = capacity_alloc<T*>(rows);
    if (out == nullptr) return nullptr;
    for (std::int32_t i = 0; i < rows; ++i) {
        out[i] = capacity_alloc<T>(columns);
        if (out[i] == nullptr) {
            // Row i is the one that failed, so i is also the count of rows to release: a failure
            // at row 3 frees rows 0, 1 and 2 and then the pointer table.
            rows_free(out, i);
            return nullptr;
        }
    }
    return out;
}

// Either a complete net or null comes back; a net with some of its tables missing is released
// here. The caller releases the result with the free function of the same kind.
template <class Net>
Net* net_new(double x0, double y0, std::int32_t rows, std::int32_t columns, double row_spacing,
             double column_spacing) {
    if (rows < 0 || columns < 0) return nullptr;
    Net* net = capacity_alloc<Net>(1);
    if (net == nullptr) return nullptr;
    net->x0 = x0;
    net->y0 = y0;
    net->rows = rows;
    net->columns = columns;
    net->row_spacing = row_spacing;
    net->column_spacing = column_spacing;
    using height_t = std::remove_pointer_t<std::remove_pointer_t<decltype(net->height)>>;
    using state_t = std::remove_pointer_t<std::remove_pointer_t<decltype(net->state)>>;
    net->height = rows_new<height_t>(rows, columns);
    // Each table is tried only when the one before it succeeded, so a null flag table stands for a
    // failure of any of the three and a single test below covers them all.
    net->state = net->height != nullptr ? rows_new<state_t>(rows, columns) : nullptr;
    net->flag = net->state != nullptr ? rows_new<std::uint8_t>(rows, columns) : nullptr;
    if (net->flag == nullptr) {
        rows_free(net->height, rows);
        rows_free(net->state, rows);
        sys_free(net);
        return nullptr;
    }
    return net;
}

// net->rows must still be the count the tables were built with, since it tells how many row arrays
// to release. Returns 1 when a net was freed and 0 for null.
template <class Net>
int net_free(Net* net) {
    if (net == nullptr) return 0;
    rows_free(net->height, net->rows);
    rows_free(net->state, net->rows);
    rows_free(net->flag, net->rows);
    sys_free(net);
    return 1;
}

// The fill of both kinds. The DropNet fill polls for cancel, traces facet models with engine
// a and skips break stations; the fDropNet fill traces everything with engine b and keeps
// every station it finds.
template <class Net>
int net_compute(Net* net, const model* m, boundary_rec* boundary, double radius, double corner) {
    // Returns 0 when done, -2 when cancelled and -1 for missing input or a failed step; columns
    // finished before an early return stay in the net. Cells without a usable station are left as
    // they were, so state 0 means "no height" only if the net was zeroed before the fill.
    constexpr bool doubles = std::is_same_v<Net, DropNet>;
    if (net == nullptr || m == nullptr || m->tool == nullptr) return -1;
    // The boundary, step and tool settings below are applied through a clone because m is const;
    // its owner releases it on every return path.
    model_clone_owner clone{model_clone(m)};
    if (!clone) return -1;
    clone->boundary = boundary;
    clone->boundary_mode = 0;
    // Both step limits take the row spacing, the same pitch at which the rows are looked up below.
    clone->step_max = clone->step_min = net->row_spacing;
    // The guide lines are laid at box_min.z, so this keeps them from starting above z_bottom.
    if (clone->box_min.z > clone->z_bottom) clone->box_min.z = clone->z_bottom;
    (void)tool_add_allowance(clone.get(), radius - clone->tool->radius);  // 0: radius kept
    // The tool calls take differences, not target values: a corner of 1 with 3 asked for adds 2.
    // The corner is read after the allowance call, so the difference counts from the tool as that
    // call left it; keep this order.
    tool_add_corner(clone.get(), corner - clone->tool->corner);
    tool_set_parts_value(clone.get(), 0.0);
    tool_clear_extra(clone.get());
    // One list serves all columns, which is why its count is reset at the start of each pass.
    plist_owner path{plist_new(net->rows + dropnet_path_spare, 1)};
    if (!path) return -1;
    const double steep = doubles ? g_dropnet_steep_tol : g_fdropnet_steep_tol;
    for (std::int32_t j = 0; j < net->columns; ++j) {
        if constexpr (doubles) {
            if (cancel_poll() != 0) return -2;
        }
        path->count = 0;
        // Positions are computed from the index rather than summed up, so rounding does not build
        // up across the grid: x0 = 10 with spacing 0.5 puts column 4 at 12.
        const double x = net->x0 + j * net->column_spacing;
        const vec3 a{x, net->y0, clone->box_min.z};
        const vec3 b{x, net->y0 + (net->rows - 1) * net->row_spacing, clone->box_min.z};
        pcurve_owner guide{pcurve_from_points(&a, &b)};
        if (!guide) return -1;
        if (clone->boundary != nullptr) (void)boundary_cut_intervals(clone->boundary, guide.get());
        clone->guide = guide.get();
        // Engine a runs only for a DropNet outside earlier-release mode whose model kind is not
        // model_kind_triangles; every other combination goes to engine b.
        int r = 0;
        // The earlier release traces every column with the b engine.
        if (doubles && !earlier_release() && clone->kind != model_kind_triangles)
            r = curve_contact_path_a(clone.get(), path.get());
        else
            r = curve_contact_path_b(clone.get(), path.get());
        // The clone outlives guide, which is freed at the end of this pass, so the borrowed
        // pointer is cleared first, also ahead of the error return.
        clone->guide = nullptr;
        if (r < 0) return -1;
        for (std::int32_t i = 0; i < net->rows; ++i) {
            vec3 p{}, v{};
            int with_vector = 0;
            // A row is found by its distance from row 0 along the guide: with spacing 0.5, row 3
            // asks for 1.5. A negative index means the path has no station there.
            const int k = plist_find_param(path.get(), i * net->row_spacing, &p, &v, &with_vector);
            if (k < 0) continue;
            if (doubles && plist_type(path.get(), k) == pt_type::break_point) continue;
            // x and y are tested separately, not as one distance: with a tolerance of 0.1, offsets
            // of 0.08 in both leave the flag at 0 although the distance is about 0.113. An offset
            // equal to the tolerance sets it.
            const bool off_axis = std::fabs(v.x - p.x) >= steep || std::fabs(v.y - p.y) >= steep;
            net->height[i][j] = static_cast<std::remove_reference_t<decltype(net->height[i][j])>>(
                p.z - corner);
            net->state[i][j] = 1;
            net->flag[i][j] = off_axis ? 1 : 0;
        }
    }
    return 0;
}

// Only the area common to net and mask is written, and mask cells beyond it keep their values.
// Free cells are added to mask->count without resetting it, so the caller sets its starting value.
template <class Net>
int net_mark_level(const Net* net, double z, levelmask* mask) {
    if (net == nullptr || mask == nullptr || mask->cells == nullptr) return 0;
    const std::int32_t rows = std::min(net->rows, mask->rows);
    const std::int32_t columns = std::min(net->columns, mask->columns);
    for (std::int32_t i = 0; i < rows; ++i) {
        for (std::int32_t j = 0; j < columns; ++j) {
            std::int16_t c = level_mask_free;
            // State is tested first because the height of an unfilled cell carries no meaning. A
            // filled cell is marked only when it rises above z by more than the tolerance, so a
            // height equal to z stays free.
            if (net->state[i][j] == 0)
                c = level_mask_no_height;
            else if (static_cast<double>(net->height[i][j]) > z + dropnet_level_tol)
                c = level_mask_marked;
            mask->cells[i][j] = c;
            if (c == level_mask_free) ++mask->count;
        }
    }
    return 0;
}

// The field order is the file format: net_load reads the same six values in the same sequence, so
// both must change together.
bool write_header(std::FILE* f, const double x0, double y0, std::int32_t rows,
                  std::int32_t columns, double row_spacing, double column_spacing) {
    return binio_write_f64(f, x0) && binio_write_f64(f, y0) && binio_write_i32(f, rows) &&
           binio_write_i32(f, columns) && binio_write_f64(f, row_spacing) &&
           binio_write_f64(f, column_spacing);
}

template <class Net>
int net_save(const Net* net, const char* path) {
    if (path == nullptr) return -1;
    file_owner f{std::fopen(path, "wb")};
    if (!f) return -1;
    // The file is already open at this point, so a null net leaves an empty file and still counts
    // as success.
    if (net == nullptr) return 1;
    if (!write_header(f.get(), net->x0, net->y0, net->rows, net->columns, net->row_spacing,
                      net->column_spacing))
        return -1;
    for (std::int32_t i = 0; i < net->rows; ++i) {
        for (std::int32_t j = 0; j < net->columns; ++j) {
            bool ok = false;
            if constexpr (std::is_same_v<Net, DropNet>) {
                ok = binio_write_f64(f.get(), net->height[i][j]) &&
                     binio_write_u16(f.get(), static_cast<std::uint16_t>(net->state[i][j])) &&
                     binio_write_bytes(f.get(), &net->flag[i][j], 1);
            } else {
                ok = binio_write_f32(f.get(), net->height[i][j]) &&
                     binio_write_bytes(f.get(), &net->state[i][j], 1) &&
                     binio_write_bytes(f.get(), &net->flag[i][j], 1);
            }
            if (!ok) return -1;
        }
    }
    // Buffered data may reach the disk only on closing, so a full disk can first show up here.
    // Releasing the owner beforehand prevents a second close.
    return std::fclose(f.release()) == 0 ? 1 : -1;
}

template <class Net>
Net* net_load(const char* path) {
    constexpr bool doubles = std::is_same_v<Net, DropNet>;
    if (path == nullptr) return nullptr;
    file_owner f{std::fopen(path, "rb")};
    if (!f) return nullptr;
    const long long size = binio_file_size(f.get());
    double x0 = 0, y0 = 0, rs = 0, cs = 0;
    std::int32_t rows = 0, columns = 0;
    if (!binio_read_f64(f.get(), &x0) || !binio_read_f64(f.get(), &y0) ||
        !binio_read_i32(f.get(), &rows) || !binio_read_i32(f.get(), &columns) ||
        !binio_read_f64(f.get(), &rs) || !binio_read_f64(f.get(), &cs))
        return nullptr;
    // Refuse empty or negative sizes and grids larger than the file before allocating.
    if (rows <= 0 || columns <= 0) return nullptr;
    const long long cell = doubles ? dropnet_file_cell : fdropnet_file_cell;
    // The product is formed in 64 bits, since two 32-bit counts can overflow 32 bits. The limit is
    // then found by division; a file shorter than the header yields zero or less, which refuses
    // any grid.
    const long long cells = static_cast<long long>(rows) * columns;
    if (size < 0 || cells > (size - dropnet_file_header) / cell) return nullptr;
    // The owner frees the partly read net when a cell cannot be read; release at the end hands it
    // to the caller.
    owner<Net, net_free<Net>> net{net_new<Net>(x0, y0, rows, columns, rs, cs)};
    if (!net) return nullptr;
    for (std::int32_t i = 0; i < rows; ++i) {
        for (std::int32_t j = 0; j < columns; ++j) {
            bool ok = false;
            if constexpr (doubles) {
                std::uint16_t s = 0;
                ok = binio_read_f64(f.get(), &net->height[i][j]) && binio_read_u16(f.get(), &s) &&
                     binio_read_bytes(f.get(), &net->flag[i][j], 1);
                // Reverses the unsigned cast made on saving, so a negative state survives the
                // round trip.
                net->state[i][j] = static_cast<std::int16_t>(s);
            } else {
                ok = binio_read_f32(f.get(), &net->height[i][j]) &&
                     binio_read_bytes(f.get(), &net->state[i][j], 1) &&
                     binio_read_bytes(f.get(), &net->flag[i][j], 1);
            }
            if (!ok) return nullptr;
        }
    }
    return net.release();
}

// Writes one text line per cell, row by row: x, y, height, state, flag. Numbers carry six
// decimals, so finer detail is lost, unlike in the binary file. A null net gives an empty file and
// 1.
template <class Net>
int net_dump(const Net* net, const char* path) {
    if (path == nullptr) return -1;
    file_owner f{std::fopen(path, "w")};
    if (!f) return -1;
    if (net == nullptr) return 1;
    for (std::int32_t i = 0; i < net->rows; ++i) {
        const double y = net->y0 + i * net->row_spacing;
        for (std::int32_t j = 0; j < net->columns; ++j) {
            const double x = net->x0 + j * net->column_spacing;
            if constexpr (std::is_same_v<Net, DropNet>)
                std::fprintf(f.get(), "%lf %lf %lf %d %d\n", x, y, net->height[i][j],
                             static_cast<int>(net->state[i][j]), static_cast<int>(net->flag[i][j]));
            else
                std::fprintf(f.get(), "%lf %lf %f %d %d\n", x, y,
                             static_cast<double>(net->height[i][j]),
                             static_cast<int>(net->state[i][j]), static_cast<int>(net->flag[i][j]));
        }
    }
    return 1;
}

// Index of the nearest node along one axis, clamped to [0, n - 1].
std::int32_t nearest_index(double t, std::int32_t n) {
    // t is in units of the spacing. Clamping comes before the integer conversion, so distant
    // points cannot overflow it. Between nodes, 2.3 gives 2, 2.7 gives 3 and the tie 2.5 goes to
    // the lower node.
    if (t <= 0.0) return 0;
    if (t >= n - 1) return n - 1;
    const double f = std::floor(t);
    return static_cast<std::int32_t>(t - f <= f + 1.0 - t ? f : f + 1.0);
}

}  // namespace

DropNet* dropnet_new(double x0, double y0, std::int32_t rows, std::int32_t columns,
                     double row_spacing, double column_spacing) {
    return net_new<DropNet>(x0, y0, rows, columns, row_spacing, column_spacing);
}
fDropNet* fdropnet_new(double x0, double y0, std::int32_t rows, std::int32_t columns,
                       double row_spacing, double column_spacing) {
    return net_new<fDropNet>(x0, y0, rows, columns, row_spacing, column_spacing);
}
int dropnet_free(DropNet* net) { return net_free(net); }
int fdropnet_free(fDropNet* net) { return net_free(net); }

int dropnet_compute(DropNet* net, const model* m, boundary_rec* boundary, double radius,
                    double corner) {
    return net_compute(net, m, boundary, radius, corner);
}
int fdropnet_compute(fDropNet* net, const model* m, boundary_rec* boundary, double radius,
                     double corner) {
    return net_compute(net, m, boundary, radius, corner);
}

int dropnet_mark_level(const DropNet* net, double z, levelmask* mask) {
    return net_mark_level(net, z, mask);
}
int fdropnet_mark_level(const fDropNet* net, double z, levelmask* mask) {
    return net_mark_level(net, z, mask);
}

// Applies to later fills of every DropNet; heights and flags already stored do not change.
void dropnet_set_steep_tol(double value) { g_dropnet_steep_tol = value; }
void fdropnet_set_steep_tol(double value) { g_fdropnet_steep_tol = value; }

int dropnet_save(const DropNet* net, const char* path) { return net_save(net, path); }
int fdropnet_save(const fDropNet* net, const char* path) { return net_save(net, path); }
DropNet* dropnet_load(const char* path) { return net_load<DropNet>(path); }
fDropNet* fdropnet_load(const char* path) { return net_load<fDropNet>(path); }
int dropnet_dump(const DropNet* net, const char* path) { return net_dump(net, path); }
int fdropnet_dump(const fDropNet* net, const char* path) { return net_dump(net, path); }

// Copies the origin, counts and spacings but not the tables. The former contents of out are
// overwritten without being freed, so it must not own tables.
void dropnet_copy_header(const DropNet* net, DropNet* out) {
    if (net == nullptr || out == nullptr) return;
    *out = DropNet{};
    out->x0 = net->x0;
    out->y0 = net->y0;
    out->rows = net->rows;
    out->columns = net->columns;
    out->row_spacing = net->row_spacing;
    out->column_spacing = net->column_spacing;
}

// Points outside the grid get the nearest border node. With y0 = 0 and spacing 0.5, y = 1.3 lies
// at 2.6 and gives row 3. With a null argument nothing is written.
void fdropnet_nearest_cell(pt2 p, const fDropNet* net, std::int32_t* row, std::int32_t* column) {
    if (net == nullptr || row == nullptr || column == nullptr) return;
    *row = nearest_index((p.y - net->y0) / net->row_spacing, net->rows);
    *column = nearest_index((p.x - net->x0) / net->column_spacing, net->columns);
}

int fDropNetipol(const fDropNet* net, pt2 p, double* height) {
    if (net == nullptr || height == nullptr) return dropnet_ipol_outside;
    // The cell needs nodes a + 1 and b + 1, so a point exactly on the last row or column counts as
    // outside: five rows allow a up to 3. The negated tests also turn away NaN.
    const double ta = std::trunc((p.y - net->y0) / net->row_spacing);
    const double tb = std::trunc((p.x - net->x0) / net->column_spacing);
    // Compared as doubles so that points far outside never overflow the index type.
    if (!(ta >= 0.0) || !(tb >= 0.0) || ta >= net->rows - 1 || tb >= net->columns - 1) {
        (void)error_log_text(dropnet_ipol_log_text);
        return dropnet_ipol_outside;
    }
    const auto a = static_cast<std::int32_t>(ta);
    const auto b = static_cast<std::int32_t>(tb);
    auto node = [net](std::int32_t i, std::int32_t j) {
        return vec3{net->x0 + j * net->column_spacing, net->y0 + i * net->row_spacing,
                    static_cast<double>(net->height[i][j])};
    };
    // The cell is split along the diagonal from (a, b) to (a + 1, b + 1). Both triangles contain
    // those two nodes, so their planes agree along it and the surface has no step there.
    const tri3 cells[2] = {{{node(a, b), node(a, b + 1), node(a + 1, b + 1)}},
                           {{node(a, b), node(a + 1, b), node(a + 1, b + 1)}}};
    for (const tri3& t : cells) {
        const tri2 flat{{{t.v[0].x, t.v[0].y}, {t.v[1].x, t.v[1].y}, {t.v[2].x, t.v[2].y}}};
        if (pt_in_triangle(p, flat) == 0) continue;
        // The plane pa x + pb y + pc z + pd = 0 is solved for z. In a unit cell at the origin with
        // heights 0 at (0, 0), 2 at (1, 0) and 3 at (1, 1), the point (0.5, 0.25) gets 1.25.
        double pa = 0, pb = 0, pc = 0, pd = 0;
        (void)geocalc_tri_plane(t, &pa, &pb, &pc, &pd);  // a grid cell always has area
        *height = -(pa * p.x + pb * p.y + pd) / pc;
        return 1;
    }
    // Neither triangle accepted the point, and height has not been written.
    return 0;
}

}  // namespace tarnwick
