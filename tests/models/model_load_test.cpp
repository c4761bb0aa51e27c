// Model loading: triangle normalisation, order and item boxes, STL names, the STL and binary
// triangle loaders in both kinds (frame transform, face filter, plane events), surface-group
// files as parts, the combined loads with their extra and check files, merging, and the
// record operations the loaders share.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "cycle/base/comp_scale.h"
#include "geom/csys.h"
#include "geom/model.h"
#include "geom/planeinfo_event.h"
#include "geom/trilist.h"
#include "models/model.h"
#include "models/mesh.h"
#include "models/model_load.h"
#include "models/model_sort.h"
#include "models/polyhedron.h"
#include "models/stl.h"
#include "testkit/kvx_kit.h"
#include "testkit/model_files.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

using testkit::stl_facet;
using testkit::tri_record;
using testkit::tri_triangle;
using testkit::xyz;

stl_facet load_facet(xyz a, xyz b, xyz c) {
    stl_facet f;
    f.normal = {0, 0, 1};
    f.v[0] = a;
    f.v[1] = b;
    f.v[2] = c;
    return f;
}

// Three triangles at different heights, the lowest first in the file.
std::vector<stl_facet> stacked_facets() {
    return {load_facet({0, 0, 1}, {2, 0, 1.00005}, {0, 2, 2}), load_facet({5, 5, 7}, {6, 5, 7}, {5, 6, 9}),
            load_facet({-3, 1, 4}, {-1, 1, 3}, {-3, 4, 3.5})};
}

struct normal_case {
    const char* name;
    double z[3];
    double out[3];
    int first;  // which input vertex comes first
};

TEST(TriangleNormalisation, SnapThenTopFirst) {
    const normal_case cases[] = {
        {"snap_pair_then_rotate", {1.0, 1.00005, 2.0}, {2.0, 1.00005, 1.00005}, 2},
        {"chained_snaps", {1.0, 1.00009, 1.00018}, {1.00018, 1.00018, 1.00018}, 0},
        {"tie_keeps_earlier", {2.0, 1.0, 2.0}, {2.0, 1.0, 2.0}, 0},
        {"middle_top", {1.0, 3.0, 2.0}, {3.0, 2.0, 1.0}, 1},
        {"apart", {1.0, 1.0002, 0.0}, {1.0002, 0.0, 1.0}, 1},
    };
    for (const normal_case& c : cases) {
        tri3 t{{{0, 0, c.z[0]}, {1, 0, c.z[1]}, {0, 1, c.z[2]}}};
        (void)model_tri_normalize(&t);
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(t.v[k].z, c.out[k]) << c.name << " vertex " << k;
        // The rotation keeps the cyclic order: the input's vertex `first` leads.
        const double xs[3] = {0, 1, 0};
        const double ys[3] = {0, 0, 1};
        EXPECT_EQ(t.v[0].x, xs[c.first]) << c.name;
        EXPECT_EQ(t.v[0].y, ys[c.first]) << c.name;
        EXPECT_EQ(t.v[1].x, xs[(c.first + 1) % 3]) << c.name;
    }
}

TEST(TriangleNormalisation, SnapLevelsOnlyNearlyLevelPairs) {
    // Corners spaced `apart` in x and y: a pair is levelled when its height difference is
    // below 1e-4 and below 1e-4 of its horizontal distance, so a small triangle of a model in
    // metres keeps its slope and a large one snaps no more than before.
    struct snap_case {
        const char* name;
        double apart;
        double z[3];
        double out[3];  // top first
    };
    const snap_case cases[] = {
        {"millimetre_triangle", 1.0, {1.0, 1.00005, 2.0}, {2.0, 1.00005, 1.00005}},
        {"metre_triangle_keeps_its_slope", 1e-3, {1.0, 1.00005, 2.0}, {2.0, 1.0, 1.00005}},
        {"metre_triangle_nearly_level", 1e-3, {1.0, 1.00000005, 2.0},
         {2.0, 1.00000005, 1.00000005}},
        {"large_triangle_height_limit", 1e4, {1.0, 1.00015, 2.0}, {2.0, 1.0, 1.00015}},
    };
    for (const snap_case& c : cases) {
        const double a = c.apart;
        tri3 t{{{0, 0, c.z[0]}, {a, 0, c.z[1]}, {0, a, c.z[2]}}};
        (void)model_tri_normalize(&t);
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(t.v[k].z, c.out[k]) << c.name << " vertex " << k;
    }
}

TEST(ModelNames, StlAndKvxEndings) {
    struct name_case {
        const char* name;
        int stl;
        int kvx;
    };
    for (const name_case c : {name_case{"PART.STL", 1, 0}, name_case{"part.Stl", 1, 0},
                              name_case{"a.b.stl", 1, 0}, name_case{"part.stla", 0, 0},
                              name_case{"part", 0, 0}, name_case{"stl", 0, 0},
                              name_case{"a.stl.bak", 0, 0}, name_case{"name.KVX", 0, 1},
                              name_case{"name.kvx2", 0, 0}, name_case{"", 0, 0}}) {
        EXPECT_EQ(model_is_stl(c.name), c.stl) << c.name;
        EXPECT_EQ(model_file_is_kvx(c.name), c.kvx) << c.name;
    }
    EXPECT_EQ(model_is_stl(nullptr), 0);
}

TEST(StlLoad, OrderItemBoxesAndBothKinds) {
    testkit::scratch_dir dir;
    testkit::write_file("m.stl", testkit::stl_binary_image(stacked_facets()));
    testkit::ball_model t3(model_kind_triangles);
    ASSERT_EQ(model_load(&t3.m, "m.stl"), 0);
    ASSERT_EQ(t3.items(), 3);
    const double tops[3] = {9, 4, 2};
    for (int i = 0; i < 3; ++i) {
        const tri3& t = t3.m.tris->items[i];
        EXPECT_EQ(t.v[0].z, tops[i]) << "highest first, top vertex first";
        for (const vec3& p : t.v) {
            EXPECT_LE(t3.m.item_min[i].x, p.x);
            EXPECT_GE(t3.m.item_max[i].y, p.y);
        }
        EXPECT_EQ(t3.m.item_max[i].z, tops[i]);
    }
    EXPECT_EQ(t3.m.tris->items[2].v[1].z, t3.m.tris->items[2].v[2].z) << "1.0 snapped to 1.00005";
    EXPECT_EQ(t3.m.box_min.x, -3.0);
    EXPECT_EQ(t3.m.box_max.z, 9.0);
    EXPECT_EQ(t3.m.parts, nullptr);

    testkit::ball_model t4(model_kind_facets);
    ASSERT_EQ(model_load(&t4.m, "m.stl"), 0);
    ASSERT_EQ(t4.items(), 3);
    const facet_rec& low = t4.m.facets[2];
    EXPECT_EQ(low.flags, 0);
    EXPECT_EQ(low.corner[0].z, 2.0);
    EXPECT_FLOAT_EQ(static_cast<float>(low.corner[2].z), 1.00005F) << "no snapping in kind 4";
    EXPECT_EQ(low.corner[1].z, 1.0);
    EXPECT_EQ(low.corner[3].z, low.corner[2].z) << "the third corner repeated";
    EXPECT_EQ(t4.m.box_min.z, 1.0);
    EXPECT_EQ(t4.m.box_max.y, 6.0);

    // A file that holds no triangle is a reader that found nothing.
    testkit::write_file("none.stl", testkit::stl_binary_image({}));
    testkit::ball_model none(model_kind_triangles);
    EXPECT_EQ(model_load(&none.m, "none.stl"), -2);
    EXPECT_EQ(model_load(&none.m, "missing.stl"), -2);
    EXPECT_EQ(model_is_empty(&none.m), 1);
}

// A terraced grid: heights repeat along rows and columns, so that many triangles share their top
// and the order among equal tops is decided by the sort itself.
std::vector<stl_facet> terraced_facets() {
    std::vector<stl_facet> out;
    const auto h = [](int i, int j) { return static_cast<double>((i / 2 + j / 3) % 4); };
    for (int i = 0; i < 9; ++i) {
        for (int j = 0; j < 7; ++j) {
            const xyz a{double(i), double(j), h(i, j)}, b{double(i + 1), double(j), h(i + 1, j)};
            const xyz c{double(i + 1), double(j + 1), h(i + 1, j + 1)}, d{double(i), double(j + 1), h(i, j + 1)};
            out.push_back(load_facet(a, b, c));
            out.push_back(load_facet(a, c, d));
        }
    }
    return out;
}

// A heapsort of whole records into descending order of their tops (lowest top at the heap's
// root, sifted down from the middle, the root swapped to the end): the order the loads keep.
template <class T, class Top>
void record_heapsort_desc(T* items, std::int32_t n, Top top) {
    const auto sift = [&](std::int32_t root, std::int32_t end) {
        for (;;) {
            std::int32_t child = 2 * root + 1;
            if (child >= end) return;
            if (child + 1 < end && top(items[child + 1]) < top(items[child])) ++child;
            if (!(top(items[child]) < top(items[root]))) return;
            std::swap(items[child], items[root]);
            root = child;
        }
    };
    for (std::int32_t i = n / 2 - 1; i >= 0; --i) sift(i, n);
    for (std::int32_t end = n - 1; end > 0; --end) {
        std::swap(items[0], items[end]);
        sift(0, end);
    }
}

// The loaded order against record heapsorts run on the triangles as read: the same records
// in the same places, ties included, and the same boxes.
TEST(StlLoad, TiedTopsEndWhereTheRecordSortPutsThem) {
    testkit::scratch_dir dir;
    testkit::write_file("t.stl", testkit::stl_binary_image(terraced_facets()));
    trilist* read = stl_read("t.stl");
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->count, 126);
    trilist* tris = trilist_new(read->count);
    std::vector<facet_rec> facets;
    for (std::int32_t i = 0; i < read->count; ++i) {
        tri3 t = read->items[i];
        for (vec3& p : t.v) csys_to_a(&p);
        tri3 r = t;
        ASSERT_GE(trilist_append(tris, *model_tri_normalize(&t)), 0);
        (void)tri_rotate_top_first(&r);
        facets.push_back(facet_rec{0, {r.v[0], r.v[1], r.v[2], r.v[2]}});
    }
    record_heapsort_desc(tris->items, tris->count, tri_top_z);
    record_heapsort_desc(facets.data(), static_cast<std::int32_t>(facets.size()), facet_top_z);
    const auto same = [](const vec3& a, const vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };

    testkit::ball_model t3(model_kind_triangles);
    ASSERT_EQ(model_load(&t3.m, "t.stl"), 0);
    ASSERT_EQ(t3.items(), tris->count);
    for (std::int32_t i = 0; i < tris->count; ++i) {
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(same(t3.m.tris->items[i].v[k], tris->items[i].v[k])) << "triangle " << i << " vertex " << k;
    }
    EXPECT_TRUE(same(t3.m.tris->min, tris->min));
    EXPECT_TRUE(same(t3.m.tris->max, tris->max));

    testkit::ball_model t4(model_kind_facets);
    ASSERT_EQ(model_load(&t4.m, "t.stl"), 0);
    ASSERT_EQ(t4.items(), static_cast<int>(facets.size()));
    for (std::size_t i = 0; i < facets.size(); ++i) {
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(same(t4.m.facets[i].corner[k], facets[i].corner[k])) << "facet " << i << " corner " << k;
    }
    (void)trilist_free(tris);
    (void)trilist_free(read);
}

// Top heights that stress the sort's tie handling: few distinct values in mixed order, one value
// throughout, already sorted either way, signed zeros, and tops that are no number.
struct top_order_case {
    const char* name;
    std::int32_t count;
    double (*top)(std::int32_t i);
};

double tops_few_values(std::int32_t i) { return static_cast<double>((i * 7919 + 13) % 11) * 0.5 - 2.0; }
double tops_all_equal(std::int32_t) { return 3.25; }
double tops_rising(std::int32_t i) { return static_cast<double>(i / 3); }
double tops_falling(std::int32_t i) { return -static_cast<double>(i / 2); }
double tops_signed_zeros(std::int32_t i) { return (i * 31 % 5 == 0) ? 0.0 : (i % 2 == 0 ? -0.0 : 1.0); }
double tops_some_nan(std::int32_t i) { return (i * 13 % 9 == 4) ? std::nan("") : tops_few_values(i); }

// The loads' sorts against the record heapsort on the same records: every record in the same
// place, ties and tops that are no number included, for triangles and for facets.
TEST(ModelOrder, SortsMatchTheRecordHeapsort) {
    const top_order_case cases[] = {
        {"empty", 0, tops_few_values},      {"one", 1, tops_few_values},
        {"two_tied", 2, tops_all_equal},    {"three", 3, tops_few_values},
        {"few_values", 1000, tops_few_values}, {"all_equal", 257, tops_all_equal},
        {"rising", 300, tops_rising},       {"falling", 301, tops_falling},
        {"signed_zeros", 200, tops_signed_zeros}, {"some_nan", 500, tops_some_nan},
    };
    for (const top_order_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every record is told apart by its x; its top is the given height on the first corner
        // (the others below it), so that the sort sees exactly the table's tops.
        std::vector<tri3> tris;
        std::vector<facet_rec> facets;
        for (std::int32_t i = 0; i < c.count; ++i) {
            const double z = c.top(i);
            const double x = static_cast<double>(i);
            const tri3 t{{vec3{x, 0, z}, vec3{x, 1, z - 1.0}, vec3{x, 2, z - 2.0}}};
            tris.push_back(t);
            facets.push_back(facet_rec{0, {t.v[0], t.v[1], t.v[2], t.v[2]}});
        }
        trilist* list = trilist_new(c.count);
        ASSERT_NE(list, nullptr);
        for (const tri3& t : tris) ASSERT_GE(trilist_append(list, t), 0);
        trilist_sort_top_desc(list);
        record_heapsort_desc(tris.data(), c.count, tri_top_z);
        for (std::int32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(list->items[i].v[0].x, tris[static_cast<std::size_t>(i)].v[0].x) << "triangle " << i;
        (void)trilist_free(list);

        std::vector<facet_rec> sorted = facets;
        facets_sort_top_desc(c.count, sorted.data());
        record_heapsort_desc(facets.data(), c.count, facet_top_z);
        for (std::int32_t i = 0; i < c.count; ++i) {
            const auto at = static_cast<std::size_t>(i);
            EXPECT_EQ(sorted[at].corner[0].x, facets[at].corner[0].x) << "facet " << i;
        }
    }
}

// Drops every face with a raw corner above z = 5; counts the faces it was asked about.
int g_filter_calls = 0;
int drop_high(int count, const double*, const double*, const double* z) {
    ++g_filter_calls;
    for (int i = 0; i < count; ++i) {
        if (z[i] > 5.0) return 0;
    }
    return 1;
}

TEST(ModelLoad, FrameTransformAndFaceFilter) {
    testkit::scratch_dir dir;
    testkit::write_file("m.stl", testkit::stl_binary_image(stacked_facets()));
    std::vector<tri_record> records;
    for (const stl_facet& f : stacked_facets()) records.push_back(tri_triangle(0, f.v[0], f.v[1], f.v[2]));
    testkit::write_file("m.3df", testkit::tri_v1_image(records));
    // Frame A placed at z = 10 and scaled by 2: a world z of 9 becomes (9 - 10) x 2 = -2.
    const vec3 origin{0, 0, 10};
    const vec3 ex{1, 0, 0}, ey{0, 1, 0}, ez{0, 0, 1};
    csys_set_a(&origin, &ex, &ey, &ez);
    ASSERT_EQ(csys_init(), 1);
    csys_scale_by(2.0);
    polyhedron_face_filter_set(drop_high);
    struct filter_case {
        const char* path;
        int kind;
        int items;  // the filter sees raw z: the triangle up to 9 is dropped, except by kind-4 3df
    };
    for (const filter_case c : {filter_case{"m.stl", 3, 2}, filter_case{"m.stl", 4, 2},
                                filter_case{"m.3df", 3, 2}, filter_case{"m.3df", 4, 3}}) {
        g_filter_calls = 0;
        testkit::ball_model t(c.kind);
        ASSERT_EQ(model_load(&t.m, c.path), 0) << c.path << c.kind;
        EXPECT_EQ(t.items(), c.items) << c.path << c.kind;
        EXPECT_EQ(g_filter_calls, c.kind == 4 && c.items == 3 ? 0 : 3) << c.path << c.kind;
        EXPECT_DOUBLE_EQ(t.m.box_max.z, c.items == 3 ? -2.0 : -12.0) << c.path << c.kind;
        EXPECT_DOUBLE_EQ(t.m.box_min.x, -6.0) << c.path << c.kind;
    }
    polyhedron_face_filter_clear();
    const vec3 zero{0, 0, 0};
    csys_set_a(&zero, &ex, &ey, &ez);
    ASSERT_EQ(csys_init(), 1);
}

// The events a load sends, with the triangles of every plane event.
struct seen_event {
    int kind;
    int first, end;
    double z_shift, height;
    int triangles;
};
std::vector<seen_event> g_events;
int g_refuse_kind = 0;

int record_event(const planeinfo_event* e) {
    g_events.push_back({e->kind, e->first, e->end, e->z_shift, e->height,
                        e->tris != nullptr ? e->tris->count : -1});
    return e->kind == g_refuse_kind ? -1 : 1;
}

struct event_recorder {
    explicit event_recorder(int refuse = 0) {
        g_events.clear();
        g_refuse_kind = refuse;
        (void)planeinfo_context_set(record_event);
    }
    ~event_recorder() { planeinfo_context_clear(); }
    event_recorder(const event_recorder&) = delete;
    event_recorder& operator=(const event_recorder&) = delete;
};

constexpr std::uint16_t face_flag = 8;  // the flag of a face's first record

TEST(PlaneEvents, HorizontalFacesOfATriangleFile) {
    testkit::scratch_dir dir;
    const std::vector<tri_record> records = {
        tri_triangle(face_flag, {0, 0, 5}, {1, 0, 5.0009}, {0, 1, 5}),  // horizontal within 0.001
        tri_triangle(0, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}),
        tri_triangle(face_flag, {3, 0, 2}, {4, 0, 2.002}, {3, 1, 2}),  // sloped by 0.002
        tri_triangle(face_flag, {6, 0, 1}, {7, 0, 1}, {6, 1, 1}),
    };
    testkit::write_file("p.3df", testkit::tri_v1_image(records));
    {
        event_recorder rec;
        testkit::ball_model t(model_kind_triangles);
        ASSERT_EQ(model_load(&t.m, "p.3df"), 0);
        ASSERT_EQ(g_events.size(), 5u);
        EXPECT_EQ(g_events[0].kind, planeinfo_start);
        EXPECT_EQ(g_events[1].kind, planeinfo_plane);
        EXPECT_EQ(g_events[1].first, 0);
        EXPECT_EQ(g_events[1].end, 2);
        EXPECT_EQ(g_events[1].height, 5.0);
        EXPECT_EQ(g_events[1].z_shift, 0.0);
        EXPECT_EQ(g_events[2].kind, planeinfo_plane);
        EXPECT_EQ(g_events[2].first, 3);
        EXPECT_EQ(g_events[2].end, 4);
        EXPECT_EQ(g_events[2].height, 1.0);
        EXPECT_EQ(g_events[3].kind, planeinfo_surfaces_end);
        EXPECT_EQ(g_events[4].kind, planeinfo_end);
    }
    struct refusal_case {
        int kind;
        const char* path;
    };
    // A refused start fails the load before the file is opened; a refused plane or end of
    // surfaces fails it too, and the model stays empty.
    for (const refusal_case c : {refusal_case{planeinfo_start, "missing.3df"},
                                 refusal_case{planeinfo_plane, "p.3df"},
                                 refusal_case{planeinfo_surfaces_end, "p.3df"}}) {
        event_recorder rec(c.kind);
        testkit::ball_model t(model_kind_triangles);
        EXPECT_EQ(model_load(&t.m, c.path), -1) << c.kind;
        EXPECT_EQ(model_is_empty(&t.m), 1);
    }
    {
        event_recorder rec(planeinfo_end);
        testkit::ball_model t(model_kind_triangles);
        EXPECT_EQ(model_load(&t.m, "p.3df"), 0) << "the end of the file is not asked";
    }
    {
        event_recorder rec;
        testkit::ball_model t(model_kind_facets);
        ASSERT_EQ(model_load(&t.m, "p.3df"), 0);
        EXPECT_TRUE(g_events.empty()) << "kind-4 loads send no events";
    }
}

// A 1300-byte file: group 0 a check surface ('%'), group 1 the part with a horizontal face,
// two records without group; the group values say 1 record each, group 1 holds 3.
std::string group_file() {
    const std::vector<tri_record> records = {
        tri_triangle(1 | face_flag, {0, 0, 5}, {2, 0, 5}, {0, 2, 5}),
        tri_triangle(1, {2, 0, 5}, {2, 2, 5}, {0, 2, 5}),
        tri_triangle(7, {50, 50, 100}, {51, 50, 100}, {50, 51, 100}),
        tri_triangle(0 | face_flag, {-4, -1, 1}, {-3, -1, 2}, {-4, 0, 1}),
        tri_triangle(1 | face_flag, {3, 3, 0}, {4, 3, 1}, {3, 4, 0}),
        tri_triangle(15, {-50, -50, -100}, {-51, -50, -100}, {-50, -51, -100}),
    };
    return testkit::tri_v2_image(records, {{1, "%check", 0.0, 0.25}, {1, "base", 0.0, 0.5}});
}

TEST(GroupFiles, PartsMarksBoxAndEvents) {
    testkit::scratch_dir dir;
    testkit::write_file("g.3df", group_file());
    comp_scale = 2.0;
    {
        event_recorder rec;
        testkit::ball_model t(model_kind_triangles);
        ASSERT_EQ(model_load_any(&t.m, "g.3df", 0, 0), 0);
        EXPECT_EQ(t.m.tris, nullptr);
        ASSERT_NE(t.m.parts, nullptr);
        const model_part& check = *t.m.parts;  // group order
        ASSERT_NE(check.next, nullptr);
        const model_part& base = *check.next;
        EXPECT_EQ(base.next, nullptr);
        EXPECT_EQ(check.marked, 1);
        EXPECT_EQ(check.tris->count, 1);
        EXPECT_EQ(check.tool.radius, 1.5) << "allowance x computation scale";
        EXPECT_EQ(base.marked, 0);
        EXPECT_EQ(base.tris->count, 3);
        EXPECT_EQ(base.tool.radius, 2.0);
        EXPECT_EQ(base.item_max[0].z, 5.0);
        // The model's box is the union of the parts, without the records of no group.
        EXPECT_EQ(t.m.box_min.x, -4.0);
        EXPECT_EQ(t.m.box_min.z, 0.0);
        EXPECT_EQ(t.m.box_max.x, 4.0);
        EXPECT_EQ(t.m.box_max.z, 5.0);
        // One plane event: the horizontal face of group 1, ending at group 1's next face.
        std::vector<seen_event> planes;
        for (const seen_event& e : g_events) {
            if (e.kind == planeinfo_plane) planes.push_back(e);
        }
        ASSERT_EQ(planes.size(), 1u);
        EXPECT_EQ(planes[0].first, 0);
        EXPECT_EQ(planes[0].end, 2);
        EXPECT_EQ(planes[0].height, 5.0);
        EXPECT_EQ(planes[0].z_shift, 1.0);
        EXPECT_EQ(planes[0].triangles, 3);
    }
    {
        testkit::ball_model t(model_kind_facets);
        ASSERT_EQ(model_load_any(&t.m, "g.3df", 0, 0), 0);
        ASSERT_NE(t.m.parts, nullptr);
        ASSERT_NE(t.m.parts->next, nullptr);
        EXPECT_EQ(t.m.parts->marked, 0) << "unmarked parts first";
        EXPECT_EQ(t.m.parts->facet_count, 3) << "grown beyond the group value + 1";
        EXPECT_TRUE(t.m.parts->facets[0].flags == (1 | face_flag) || t.m.parts->facets[1].flags == (1 | face_flag))
            << "flags kept";
        EXPECT_EQ(t.m.parts->next->marked, 1);
        EXPECT_EQ(t.m.parts->next->facet_count, 1);
        EXPECT_EQ(t.m.box_min.x, -4.0);
        EXPECT_EQ(t.m.box_max.z, 5.0);
        EXPECT_EQ(t.m.box_min.z, 0.0) << "the box starts at the first record kept";
    }
    comp_scale = 1.0;
    // A group value beyond what the file holds is a damaged header.
    const tri_record r = tri_triangle(0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    testkit::write_file("big.3df", testkit::tri_v2_image({r}, {{1000000, "a", 0, 0}}));
    testkit::write_file("neg.3df", testkit::tri_v2_image({r}, {{-3, "a", 0, 0}}));
    for (const char* path : {"big.3df", "neg.3df"}) {
        for (const int kind : {model_kind_triangles, model_kind_facets}) {
            testkit::ball_model t(kind);
            EXPECT_EQ(model_load_any(&t.m, path, 0, 0), -4) << path << kind;
            EXPECT_EQ(t.m.parts, nullptr);
        }
    }
    // The 256-byte form goes to the plain loaders: the model's own geometry, no parts.
    testkit::write_file("v1.3df", testkit::tri_v1_image({r, r}));
    testkit::ball_model t(model_kind_facets);
    ASSERT_EQ(model_load_any(&t.m, "v1.3df", 0, 0), 0);
    EXPECT_EQ(t.m.facet_count, 2);
    EXPECT_EQ(t.m.parts, nullptr);
}

TEST(CombinedLoads, MergeChecksAndExtras) {
    testkit::scratch_dir dir;
    testkit::write_file("a.stl", testkit::stl_binary_image(stacked_facets()));
    testkit::write_file("b.stl", testkit::stl_binary_image({load_facet({10, 10, 20}, {11, 10, 20}, {10, 11, 21})}));
    testkit::write_file("c.3df", testkit::tri_v1_image({tri_triangle(0, {-9, 0, 0}, {-8, 0, 0}, {-9, 1, -1})}));
    for (const int kind : {model_kind_triangles, model_kind_facets}) {
        SCOPED_TRACE(kind);
        {
            testkit::ball_model t(kind);
            ASSERT_EQ(model_load_merge_extra(&t.m, "a.stl", "b.stl"), 0);
            EXPECT_EQ(t.items(), 4);
            EXPECT_EQ(t.m.item_max[0].z, 21.0) << "sorted again";
            EXPECT_EQ(t.m.box_max.x, 11.0);
            EXPECT_EQ(t.m.box_min.x, -3.0);
        }
        {
            testkit::ball_model t(kind);
            EXPECT_EQ(model_load_merge_extra(&t.m, "a.stl", "missing.stl"), 0);
            EXPECT_EQ(t.items(), 3) << "the missing extra file is passed over";
            testkit::ball_model u(kind);
            EXPECT_EQ(model_load_merge_extra(&u.m, "missing.stl", "b.stl"), -2);
        }
        {
            testkit::ball_model t(kind);
            EXPECT_EQ(model_load_with_checks2(&t.m, "a.stl", "missing.stl", "b.stl", 0), -2);
            testkit::ball_model u(kind);
            ASSERT_EQ(model_load_with_checks2(&u.m, "a.stl", "b.stl", "c.3df", 0), 0);
            EXPECT_EQ(u.items(), 5);
            EXPECT_EQ(u.m.box_min.x, -9.0);
        }
        {
            testkit::ball_model t(kind);
            ASSERT_EQ(model_load_with_checks(&t.m, "a.stl", "b.stl", "c.3df", 0, 0.5), 0);
            EXPECT_EQ(t.items(), 3);
            ASSERT_NE(t.m.parts, nullptr);
            ASSERT_NE(t.m.parts->next, nullptr);
            EXPECT_EQ(t.m.parts->marked, 1) << "the check file's geometry";
            EXPECT_EQ(t.m.parts->tool.radius, 1.0) << "carries the cutter without allowance";
            EXPECT_EQ(t.m.parts->next->marked, 1) << "the extra file";
            EXPECT_EQ(t.m.parts->next->tool.radius, 1.5);
            EXPECT_EQ(t.m.box_max.z, 21.0);
            EXPECT_EQ(t.m.box_min.x, -9.0);
            testkit::ball_model u(kind);
            ASSERT_EQ(model_load_with_checks(&u.m, "a.stl", "missing.stl", "missing.3df", 0, 0.5), 0);
            EXPECT_EQ(u.m.parts, nullptr);
        }
        {
            testkit::ball_model t(kind);
            t.m.box_min = t.m.box_max = vec3{0, 0, 0};
            ASSERT_EQ(model_load_with_extras(&t.m, "c.3df", "missing.3df", "c.3df", 0, 0.25), 0);
            EXPECT_EQ(t.items(), 0) << "every file becomes a part";
            ASSERT_NE(t.m.parts, nullptr);
            ASSERT_NE(t.m.parts->next, nullptr);
            EXPECT_EQ(t.m.parts->marked, 0);
            EXPECT_EQ(t.m.parts->next->marked, 1);
            EXPECT_EQ(t.m.parts->next->tool.radius, 1.25);
            EXPECT_EQ(t.m.box_min.x, -9.0);
            EXPECT_EQ(t.m.box_max.x, 0.0) << "widened from the box it held";
            testkit::ball_model u(kind);
            EXPECT_EQ(model_load_with_extras(&u.m, "missing.3df", "c.3df", "", 0, 0.25), -2);
        }
    }
    // The merging load takes the plane callback away for the rest of the run.
    (void)planeinfo_context_set(record_event);
    testkit::ball_model t(model_kind_triangles);
    ASSERT_EQ(model_load_merge_extra(&t.m, "a.stl", "b.stl"), 0);
    EXPECT_EQ(planeinfo_context_get(), nullptr);
}

// The same three triangles as a polyhedron exchange file.
void write_stacked_kvx(const char* path) {
    testkit::write_file("stacked.stl", testkit::stl_ascii_text(stacked_facets()));
    const testkit::kvx_from_stl kvx = testkit::kvx_polyhedron_from_ascii_stl("stacked.stl");
    ASSERT_EQ(kvx.triangles, 3);
    testkit::write_file(path, kvx.text);
}

// Exchange files load through the polyhedron mesh builders into both kinds: the mesh's
// elements (top vertex first, not snapped), order, item boxes and box become the model's.
TEST(PolyhedronLoad, MeshesBecomeTheModelsGeometry) {
    testkit::scratch_dir dir;
    write_stacked_kvx("m.kvx");
    testkit::write_file("m.stl", testkit::stl_binary_image(stacked_facets()));
    const double tops[3] = {9, 4, 2};
    for (const char* name : {"m.kvx"}) {
        for (const bool any : {false, true}) {
            SCOPED_TRACE(std::string(name) + (any ? " any" : ""));
            testkit::ball_model t3(model_kind_triangles);
            ASSERT_EQ(any ? model_load_any(&t3.m, name, 0, 0) : model_load(&t3.m, name), 0);
            ASSERT_EQ(t3.items(), 3);
            EXPECT_EQ(t3.m.parts, nullptr);
            for (int i = 0; i < 3; ++i) {
                const tri3& t = t3.m.tris->items[i];
                EXPECT_EQ(t.v[0].z, tops[i]) << "highest first, top vertex first";
                EXPECT_EQ(t3.m.item_max[i].z, tops[i]);
                for (const vec3& p : t.v) {
                    EXPECT_LE(t3.m.item_min[i].x, p.x);
                    EXPECT_LE(t3.m.item_min[i].z, p.z);
                }
            }
            EXPECT_NE(t3.m.tris->items[2].v[1].z, t3.m.tris->items[2].v[2].z) << "1.0 not snapped";
            EXPECT_EQ((std::vector<double>{t3.m.box_min.x, t3.m.box_min.z, t3.m.box_max.y, t3.m.box_max.z}),
                      (std::vector<double>{-3, 1, 6, 9}));

            testkit::ball_model t4(model_kind_facets);
            ASSERT_EQ(any ? model_load_any(&t4.m, name, 0, 0) : model_load(&t4.m, name), 0);
            ASSERT_EQ(t4.items(), 3);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(t4.m.item_max[i].z, tops[i]);
            EXPECT_EQ(t4.m.facets[2].corner[3].z, t4.m.facets[2].corner[2].z) << "third corner repeated";
            EXPECT_EQ(t4.m.box_min.x, -3.0);
            EXPECT_EQ(t4.m.box_max.z, 9.0);
            EXPECT_EQ(t4.m.parts, nullptr);
        }
    }
    // The same contact as from the STL file: every exchange-file triangle is an STL triangle.
    testkit::ball_model from_stl(model_kind_triangles);
    ASSERT_EQ(model_load(&from_stl.m, "m.stl"), 0);
    testkit::ball_model from_kvx(model_kind_triangles);
    ASSERT_EQ(model_load(&from_kvx.m, "m.kvx"), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(from_kvx.m.tris->items[i].v[0].x, from_stl.m.tris->items[i].v[0].x);
        EXPECT_EQ(from_kvx.m.tris->items[i].v[0].y, from_stl.m.tris->items[i].v[0].y);
    }
}

// With the classification switch on, the kind-4 load keeps the mesh's diagonal boxes as the
// module's; a combined load takes an exchange file as its extra; a file that is no polyhedron,
// or one without a face, is a reader that found nothing, and the model stays empty.
TEST(PolyhedronLoad, DiagonalBoxesExtrasAndNothingFound) {
    testkit::scratch_dir dir;
    write_stacked_kvx("m.kvx");
    model_poly_classify_set(1);
    {
        testkit::ball_model t(model_kind_facets);
        ASSERT_EQ(model_load(&t.m, "m.kvx"), 0);
        ASSERT_NE(facet_diag_min(), nullptr);
        // The highest facet (5, 5)-(6, 5)-(5, 6): u = (x - y) k from -1 to 1, v = (x + y) k from
        // 10 to 11.
        EXPECT_NEAR(facet_diag_min()[0].x, -0.70710678, 1e-12);
        EXPECT_NEAR(facet_diag_max()[0].x, 0.70710678, 1e-12);
        EXPECT_NEAR(facet_diag_min()[0].y, 10 * 0.70710678, 1e-12);
        EXPECT_NEAR(facet_diag_max()[0].y, 11 * 0.70710678, 1e-12);
    }
    EXPECT_EQ(facet_diag_min(), nullptr) << "released with the model";
    model_poly_classify_set(0);

    testkit::write_file("a.stl", testkit::stl_binary_image({load_facet({10, 10, 20}, {11, 10, 20}, {10, 11, 21})}));
    for (const int kind : {model_kind_triangles, model_kind_facets}) {
        testkit::ball_model t(kind);
        ASSERT_EQ(model_load_merge_extra(&t.m, "a.stl", "m.kvx"), 0) << kind;
        EXPECT_EQ(t.items(), 4) << kind;
        EXPECT_EQ(t.m.box_min.x, -3.0) << kind;
    }

    testkit::write_file("x.kvx", "x");
    testkit::write_file("faceless.kvx", testkit::kvx_file("oPolyhedron[none]( nFace[0] ) {\n}\n"));
    for (const char* path : {"x.kvx", "faceless.kvx", "missing.kvx"}) {
        for (const int kind : {model_kind_triangles, model_kind_facets}) {
            testkit::ball_model k(kind);
            EXPECT_EQ(model_load(&k.m, path), -2) << path << kind;
            EXPECT_EQ(model_load_any(&k.m, path, 0, 0), -2) << path << kind;
            EXPECT_EQ(model_is_empty(&k.m), 1) << path << kind;
        }
    }
}

TEST(ModelLoad, ClassificationOrientsFacetsAndKeepsDiagonalBoxes) {
    testkit::scratch_dir dir;
    // Clockwise in XY: corners 2 and 4 are exchanged.
    tri_record cw;
    cw.c[0] = {0, 0, 0};
    cw.c[1] = {0, 2, 0};
    cw.c[2] = {2, 2, 0};
    cw.c[3] = {2, 0, 0};
    testkit::write_file("cw.3df", testkit::tri_v1_image({cw}));
    model_poly_classify_set(1);
    {
        testkit::ball_model t(model_kind_facets);
        ASSERT_EQ(model_load(&t.m, "cw.3df"), 0);
        EXPECT_EQ(t.m.facets[0].corner[1].x, 2.0);
        EXPECT_EQ(t.m.facets[0].corner[1].y, 0.0);
        ASSERT_NE(facet_diag_min(), nullptr);
        EXPECT_NEAR(facet_diag_min()[0].x, -2 * 0.70710678, 1e-12);  // u = (x - y) / sqrt 2
        EXPECT_NEAR(facet_diag_max()[0].y, 4 * 0.70710678, 1e-12);   // v = (x + y) / sqrt 2
    }
    EXPECT_EQ(facet_diag_min(), nullptr) << "released with the model while the switch is on";
    model_poly_classify_set(0);
    testkit::ball_model t(model_kind_facets);
    ASSERT_EQ(model_load(&t.m, "cw.3df"), 0);
    EXPECT_EQ(t.m.facets[0].corner[1].y, 2.0) << "left as it is with the switch off";
    EXPECT_EQ(facet_diag_min(), nullptr);
}

TEST(RecordOperations, FacetAsTriangle) {
    struct corner_case {
        const char* name;
        xyz c[4];
        int result;
        xyz first3[3];
    };
    const xyz a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0}, d{0, 1, 0}, c2{1, 1.000001, 0};
    const corner_case cases[] = {
        {"fourth_repeats_third", {a, b, c, c}, 1, {a, b, c}},
        {"fourth_repeats_first", {a, b, c, a}, 1, {a, b, c}},
        {"third_repeats_second", {a, b, b, d}, 1, {a, b, d}},
        {"second_repeats_first", {a, a, c, d}, 1, {d, a, c}},
        {"within_tolerance", {a, b, c, c2}, 1, {a, b, c}},
        {"four_distinct", {a, b, c, d}, 0, {a, b, c}},
    };
    for (const corner_case& k : cases) {
        facet_rec f{};
        for (int i = 0; i < 4; ++i) f.corner[i] = vec3{k.c[i][0], k.c[i][1], k.c[i][2]};
        EXPECT_EQ(facet_as_triangle(&f), k.result) << k.name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(f.corner[i].x, k.first3[i][0]) << k.name << i;
            EXPECT_EQ(f.corner[i].y, k.first3[i][1]) << k.name << i;
        }
    }
}

TEST(RecordOperations, PartsUnmarkedFirstAndZCeiling) {
    model_part p[4]{};
    p[0].marked = 1;
    p[1].marked = 1;
    p[3].marked = 0;
    p[2].marked = 0;
    model_part* slots[5] = {&p[0], nullptr, &p[1], &p[2], &p[3]};
    parts_unmarked_first(slots, 5);
    EXPECT_EQ(slots[0]->marked, 0);
    EXPECT_EQ(slots[1], nullptr) << "empty slots stay";
    EXPECT_EQ(slots[2]->marked, 0);
    EXPECT_EQ(slots[3]->marked, 1);
    EXPECT_EQ(slots[4]->marked, 1);

    const double x[3] = {0, 0, 0}, y[3] = {0, 0, 0};
    const double low[3] = {0, 999999, 5};
    const double high[3] = {0, 1000000, 5};
    EXPECT_EQ(model_zceiling_filter(3, x, y, low), 1);
    EXPECT_EQ(model_zceiling_filter(3, x, y, high), 0);
}

TEST(RecordOperations, ShiftAndMergeOfDifferentKinds) {
    testkit::scratch_dir dir;
    testkit::write_file("a.stl", testkit::stl_binary_image(stacked_facets()));
    testkit::ball_model t(model_kind_facets);
    ASSERT_EQ(model_load(&t.m, "a.stl"), 0);
    model_shift_z(&t.m, -1.5);
    EXPECT_EQ(t.m.facets[0].corner[0].z, 7.5);
    EXPECT_EQ(t.m.facets[0].corner[3].z, 5.5);
    testkit::ball_model u(model_kind_triangles);
    ASSERT_EQ(model_load(&u.m, "a.stl"), 0);
    model_shift_z(&u.m, 0.5);
    EXPECT_EQ(u.m.tris->items[0].v[0].z, 9.5);
    EXPECT_EQ(model_merge(&t.m, &u.m), -1);
    EXPECT_EQ(t.m.facet_count, 3);
}

}  // namespace
}  // namespace tarnwick
