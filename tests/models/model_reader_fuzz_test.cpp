// Seeded mutations of STL files (binary and ASCII) and binary triangle files (both forms, with
// groups and face flags), read by the readers and by every model loader in both kinds: nothing
// may crash, hang or overrun (the sanitizer build watches), a refused load leaves no geometry,
// and what is loaded keeps the model's rules. The inputs the libFuzzer runs found troublesome
// are kept here as named cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cycle/base/owner.h"
#include "geom/model.h"
#include "geom/planeinfo_event.h"
#include "geom/trilist.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "models/model_load.h"
#include "models/stl.h"
#include "testkit/model_files.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

constexpr int reader_fuzz_rounds = 1000;

using testkit::tri_triangle;

int check_event(const planeinfo_event* e) {
    EXPECT_GE(e->kind, 1);
    EXPECT_LE(e->kind, 4);
    if (e->kind == planeinfo_plane) {
        EXPECT_NE(e->tris, nullptr);
        EXPECT_LE(0, e->first);
        EXPECT_LE(e->first, e->end);
        EXPECT_LE(e->end, e->tris->count);
    }
    return 1;
}

void expect_items(std::int32_t n, const vec3* lo, const vec3* hi, const vec3& box_min,
                  const vec3& box_max) {
    for (std::int32_t i = 0; i < n; ++i) {
        ASSERT_TRUE(lo[i].x >= box_min.x && lo[i].y >= box_min.y && lo[i].z >= box_min.z) << i;
        ASSERT_TRUE(hi[i].x <= box_max.x && hi[i].y <= box_max.y && hi[i].z <= box_max.z) << i;
        if (i > 0) {
            ASSERT_GE(hi[i - 1].z + 1e-5, hi[i].z) << "highest first at " << i;
        }
    }
}

void expect_sound(const model& m) {
    if (m.kind == model_kind_triangles && m.tris != nullptr)
        expect_items(m.tris->count, m.item_min, m.item_max, m.box_min, m.box_max);
    if (m.kind == model_kind_facets && m.facets != nullptr)
        expect_items(m.facet_count, m.item_min, m.item_max, m.box_min, m.box_max);
    for (const model_part* p = m.parts; p != nullptr; p = p->next) {
        const std::int32_t n = p->kind == model_kind_triangles ? p->tris->count : p->facet_count;
        expect_items(n, p->item_min, p->item_max, p->box_min, p->box_max);
    }
}

// Loads the file every way a cycle may, in both kinds; with grids for every turn-th load.
void load_every_way(const char* path, bool groups, int round) {
    tool_shape tool{};
    tool.type = tool_type_torus;
    tool.radius = 2.0;
    tool.corner = 0.5;
    for (const int kind : {model_kind_triangles, model_kind_facets}) {
        model m;
        (void)model_init(&m, kind);
        m.tool = &tool;
        const int loaded = model_load(&m, path);
        if (loaded == 0) {
            EXPECT_EQ(model_is_empty(&m), 0) << "a load without geometry, round " << round;
            expect_sound(m);
            if (round % 8 == 0) {
                EXPECT_EQ(model_build_grid(&m), 1);
            }
        } else {
            EXPECT_TRUE(loaded == -1 || loaded == -2 || loaded == -4) << loaded;
            EXPECT_EQ(model_is_empty(&m), 1) << "a failed load left geometry, round " << round;
        }
        model_free(&m);
        if (!groups) continue;
        (void)model_init(&m, kind);
        m.tool = &tool;
        if (model_load_any(&m, path, 1, 0) == 0) {
            expect_sound(m);
            if (round % 8 == 0) {
                EXPECT_EQ(model_build_grid(&m), 1);
            }
        } else {
            EXPECT_EQ(model_is_empty(&m), 1);
        }
        model_free(&m);
        (void)model_init(&m, kind);
        m.tool = &tool;
        const int part = model_part_from_file(&m, path, 0.25, 0, kind, 1);
        EXPECT_EQ(part == 1, m.parts != nullptr);
        expect_sound(m);
        model_free(&m);
    }
}

testkit::stl_facet fuzz_facet(testkit::xyz n, testkit::xyz a, testkit::xyz b, testkit::xyz c) {
    testkit::stl_facet f;
    f.normal = n;
    f.v[0] = a;
    f.v[1] = b;
    f.v[2] = c;
    return f;
}

std::vector<testkit::stl_facet> sample_facets() {
    return {fuzz_facet({0, 0, 1}, {0, 0, 0}, {10, 0, 0}, {0, 10, 0}),
            fuzz_facet({0.267, 0.534, 0.802}, {1.5, 2.25, 3}, {4, 2.5, 3.5}, {1.25, 6, 2}),
            fuzz_facet({0, 0, 1}, {659531, 4751300, 809}, {659561, 4751300, 810}, {659531, 4751330, 811})};
}

class ReaderFuzz : public ::testing::Test {
protected:
    void SetUp() override { (void)planeinfo_context_set(check_event); }
    void TearDown() override { planeinfo_context_clear(); }
    testkit::scratch_dir dir_;
};

TEST_F(ReaderFuzz, BinaryStl) {
    const std::vector<std::string> corpus = {
        testkit::stl_binary_image(sample_facets()),
        testkit::stl_binary_image(sample_facets(), true),
        testkit::stl_binary_image(sample_facets(), false, "solid facet normal"),
    };
    std::mt19937 rng(22001u);
    for (int round = 0; round < reader_fuzz_rounds; ++round) {
        const std::string bytes = testkit::mutated_bytes(corpus[round % corpus.size()], rng);
        testkit::write_file("f.stl", bytes);
        const trilist_owner list{stl_read_binary("f.stl")};
        if (list) {
            ASSERT_LE(static_cast<std::size_t>(list->count), bytes.size() / stl_record_size);
        }
        load_every_way("f.stl", false, round);
    }
}

TEST_F(ReaderFuzz, AsciiStl) {
    const std::vector<std::string> corpus = {
        testkit::stl_ascii_text(sample_facets()),
        testkit::stl_ascii_text(sample_facets(), "\r\n"),
        "solid x\nfacet\nouter loop\nvertex 1 2 3\nvertex 4 5 6\nvertex 7 8 9\nendloop\nendfacet\n"
        "facet normal 0 0 1\n  outer loop\n vertex 0 0 0\n vertex 1 0 0\n vertex 0 1 0\n endloop\n"
        "endfacet\nend solid\nendsolid x",
    };
    std::mt19937 rng(22002u);
    for (int round = 0; round < reader_fuzz_rounds; ++round) {
        const std::string text = testkit::mutated_stl_text(corpus[round % corpus.size()], rng);
        testkit::write_file("f.stl", text);
        const trilist_owner list{stl_read_ascii("f.stl")};
        if (list) {
            for (std::int32_t i = 0; i < list->count; ++i) {
                for (const vec3& p : list->items[i].v)
                    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
            }
        }
        load_every_way("f.stl", false, round);
    }
}

TEST_F(ReaderFuzz, TriangleFiles) {
    constexpr std::uint16_t face = 8;
    const std::vector<testkit::tri_record> records = {
        tri_triangle(face | 1, {0, 0, 5}, {2, 0, 5}, {0, 2, 5}),
        tri_triangle(1, {2, 0, 5}, {2, 2, 5}, {0, 2, 5}),
        tri_triangle(face | 0, {-4, -1, 1}, {-3, -1, 2}, {-4, 0, 1}),
        tri_triangle(7, {50, 50, 100}, {51, 50, 100}, {50, 51, 100}),
        tri_triangle(face | 3, {3, 3, 0}, {4, 3, 1}, {3, 4, 0}),
    };
    testkit::tri_record quad;
    quad.flags = face | 2;
    quad.c[0] = {0, 0, 0};
    quad.c[1] = {1, 0, 0.5};
    quad.c[2] = {1, 1, 0.5};
    quad.c[3] = {0, 1, 0};
    std::vector<testkit::tri_record> with_quad = records;
    with_quad.push_back(quad);
    const std::vector<std::string> corpus = {
        testkit::tri_v1_image(with_quad),
        testkit::tri_v2_image(with_quad, {{1, "%check", 0, 0.25}, {2, "base", 0, 0.5}, {1, "q", 0, 0}, {1, "w", 0, 0}}),
        testkit::tri_v2_image(records, {{0, "", 0, 0}, {0, "", 0, 0}}),
    };
    std::mt19937 rng(22003u);
    for (int round = 0; round < reader_fuzz_rounds; ++round) {
        testkit::write_file("f.3df", testkit::mutated_bytes(corpus[round % corpus.size()], rng));
        load_every_way("f.3df", true, round);
    }
}

// No item has a later one whose top lies more than the tolerance above its own.
void expect_no_later_top_above(const vec3* item_max, std::int32_t n) {
    double later = -INFINITY;
    for (std::int32_t i = n - 1; i >= 0; --i) {
        EXPECT_LE(later, item_max[i].z + 1e-5) << "item " << i;
        later = std::max(later, item_max[i].z);
    }
}

// Found by the libFuzzer run on STL files: facet tops a little less than the 1e-5 tolerance
// apart form chains of "equal" neighbours, and a sort that takes them as equal left a facet
// more than the tolerance below a later one. Tops from 0 to 2e-4 in steps of 6e-6, shuffled.
TEST_F(ReaderFuzz, FacetTopsInChainsOfNearEqualValuesEndSorted) {
    std::vector<testkit::stl_facet> facets;
    std::mt19937 rng(1975u);
    std::vector<int> steps(34);
    for (int i = 0; i < 34; ++i) steps[i] = i;
    std::shuffle(steps.begin(), steps.end(), rng);
    for (const int k : steps) {
        const double top = 6e-6 * k;
        facets.push_back(fuzz_facet({0, 0, 1}, {0, 0, top}, {1, 0, 0}, {0, 1, 0}));
    }
    testkit::write_file("chain.stl", testkit::stl_binary_image(facets));
    testkit::write_file("chain.3df", [&] {
        std::vector<testkit::tri_record> records;
        for (const auto& f : facets) records.push_back(tri_triangle(0, f.v[0], f.v[1], f.v[2]));
        return testkit::tri_v1_image(records);
    }());
    for (const char* path : {"chain.stl", "chain.3df"}) {
        for (const int kind : {model_kind_triangles, model_kind_facets}) {
            tool_shape tool{};
            model m;
            (void)model_init(&m, kind);
            m.tool = &tool;
            ASSERT_EQ(model_load(&m, path), 0);
            const std::int32_t n = kind == model_kind_triangles ? m.tris->count : m.facet_count;
            expect_no_later_top_above(m.item_max, n);
            model_free(&m);
            (void)model_init(&m, kind);
            m.tool = &tool;
            ASSERT_EQ(model_part_from_file(&m, "chain.3df", 0.0, 0, kind, 0), 1);
            const model_part& p = *m.parts;
            const std::int32_t pn = kind == model_kind_triangles ? p.tris->count : p.facet_count;
            expect_no_later_top_above(p.item_max, pn);
            model_free(&m);
        }
    }
}

}  // namespace
}  // namespace tarnwick
