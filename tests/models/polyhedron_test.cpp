// Polyhedron files: coded numbers, point tables, both readers over point objects and point
// lists, faces and their failures, face filters, the exchange-file name test, and a seeded
// mutation run over polyhedron files.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "models/coded.h"
#include "models/polyhedron.h"
#include "models/xyz_table.h"
#include "testkit/kvx_kit.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

// Restores the default number system after a test that changes it.
struct coded_reset {
    ~coded_reset() {
        coded_set_alphabet(coded_default_alphabet);
        coded_set_scale_base(coded_default_scale, coded_default_base);
    }
};

struct coded_case {
    const char* name;
    const char* alphabet;  // null: the default
    double scale;
    int base;
    const char* text;
    double real;
    int integer;
};
void PrintTo(const coded_case& c, std::ostream* os) { *os << c.name; }

class CodedNumbers : public ::testing::TestWithParam<coded_case> {};

TEST_P(CodedNumbers, Decode) {
    const coded_case& p = GetParam();
    coded_reset reset;
    coded_set_alphabet(p.alphabet != nullptr ? p.alphabet : coded_default_alphabet);
    coded_set_scale_base(p.scale, p.base);
    EXPECT_DOUBLE_EQ(coded_real_decode(p.text), p.real);
    EXPECT_EQ(coded_int_decode(p.text), p.integer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodedNumbers,
    ::testing::Values(
        coded_case{"PlainDecimal", nullptr, 1.0, 10, "+123", 123.0, 123},  // '+' has digit value 0
        coded_case{"Negative", nullptr, 1.0, 10, "-45", -45.0, 45},
        coded_case{"Integer", nullptr, 1.0, 10, "45", 5.0, 45},
        coded_case{"NoSignMeansFirstCharIsSign", nullptr, 1.0, 10, "7", 0.0, 7},
        coded_case{"Asterisk", nullptr, 1.0, 10, "*", 0.0, 0},
        coded_case{"Empty", nullptr, 1.0, 10, "", 0.0, 0},
        coded_case{"Base72Scale100", nullptr, 100.0, 72, "-10", -0.72, 72},
        coded_case{"HighDigits", nullptr, 1.0, 72, "+~!", 71.0 * 72 + 62, 71 * 72 + 62},
        coded_case{"TinyScaleIgnored", nullptr, 1e-11, 10, "+5", 5.0, 5},
        coded_case{"NegativeScale", nullptr, -2.0, 10, "+5", -2.5, 5},
        coded_case{"BaseAboveAlphabetIgnored", "01", 1.0, 3, "+11", 3.0, 3},
        // The alphabet sets the base to its length; a base of 0 leaves that.
        coded_case{"BaseZeroIgnored", nullptr, 1.0, 0, "+11", 73.0, 73},
        coded_case{"OwnAlphabet", "ab", 1.0, 2, "-bab", -5.0, 5},
        coded_case{"DuplicateTakesLastPosition", "aba", 1.0, 3, "+b", 1.0, 1},
        coded_case{"UnknownCharIsZero", nullptr, 1.0, 10, "+1^", 10.0, 10},
        coded_case{"IntegerStopsAtTop", nullptr, 1.0, 10, "99999999999999", 9999999999999.0, INT32_MAX}));

TEST(CodedNumbers, AlphabetLimits) {
    coded_reset reset;
    // Bytes above 127 are left out of the alphabet (they would index past the digit table).
    coded_set_alphabet("0\xe9" "1");
    coded_set_scale_base(1.0, 2);
    EXPECT_EQ(coded_int_decode("11"), 3);
    EXPECT_EQ(coded_int_decode("\xe9"), 0);
    // At most 127 characters: the 128th is not a digit and the base cannot reach it.
    std::string long_alphabet;
    for (int c = 1; c < 128; ++c) long_alphabet.push_back(static_cast<char>(c));
    long_alphabet.push_back('A');  // a second 'A' beyond the limit would move its value
    coded_set_alphabet(long_alphabet.c_str());
    EXPECT_EQ(coded_int_decode("A"), 'A' - 1);
    coded_set_scale_base(1.0, 128);
    EXPECT_EQ(coded_int_decode("\x02\x01"), 127 + 0);  // base 127: 1 * 127 + 0
}

TEST(XyzTable, StoresGrowsAndRefuses) {
    xyz_table_owner t{xyz_table_grow(nullptr, 1)};
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->capacity, 16);
    EXPECT_EQ(t->highest, -1);
    double x = 9, y = 9, z = 9;
    EXPECT_EQ(xyz_table_get(t.get(), 0, 0, &x, &y, &z), 0);
    ASSERT_EQ(xyz_table_set(t.get(), 2, 5, 1, 2, 3), 1);
    EXPECT_EQ(t->rows[2].capacity, 16);
    ASSERT_EQ(xyz_table_get(t.get(), 2, 5, &x, &y, &z), 1);
    EXPECT_EQ((std::vector<double>{x, y, z}), (std::vector<double>{1, 2, 3}));
    // Never set, but inside what was set: zero.
    ASSERT_EQ(xyz_table_get(t.get(), 2, 4, &x, &y, &z), 1);
    EXPECT_EQ((std::vector<double>{x, y, z}), (std::vector<double>{0, 0, 0}));
    ASSERT_EQ(xyz_table_get(t.get(), 1, 0, &x, &y, &z), 0);  // row 1 holds nothing
    EXPECT_EQ(xyz_table_get(t.get(), 2, 6, &x, &y, &z), 0);
    EXPECT_EQ(xyz_table_get(t.get(), 3, 0, &x, &y, &z), 0);

    // Row growth steps: 16 below 64, 64 below 256, 256 below 2048, 2048 above.
    struct step {
        int point;
        int capacity;
    };
    for (const step s : {step{16, 32}, step{63, 64}, step{64, 128}, step{300, 512}, step{2048, 4096},
                         step{2049, 4096}, step{4096, 6144}}) {
        ASSERT_EQ(xyz_table_set(t.get(), 2, s.point, 0, 0, 1), 1);
        EXPECT_EQ(t->rows[2].capacity, s.capacity) << s.point;
    }
    ASSERT_EQ(xyz_table_get(t.get(), 2, 5, &x, &y, &z), 1);
    EXPECT_EQ(z, 3);  // kept through the growth
    // Table growth by 16 rows.
    ASSERT_EQ(xyz_table_set(t.get(), 40, 1, 4, 5, 6), 1);
    EXPECT_EQ(t->capacity, 48);
    EXPECT_EQ(t->highest, 40);

    EXPECT_EQ(xyz_table_set(t.get(), -1, 1, 0, 0, 0), 0);
    EXPECT_EQ(xyz_table_set(t.get(), 1, -1, 0, 0, 0), 0);
    EXPECT_EQ(xyz_table_get(t.get(), -1, 1, &x, &y, &z), 0);
    // A point number whose row would pass the block limit is refused, not allocated.
    EXPECT_EQ(xyz_table_set(t.get(), 1, INT32_MAX - 1, 0, 0, 0), 0);
    EXPECT_EQ(xyz_table_set(t.get(), INT32_MAX - 1, 1, 0, 0, 0), 0);
    EXPECT_EQ(t->highest, 40);
    EXPECT_EQ(xyz_table_set(nullptr, 1, 1, 0, 0, 0), 0);
    xyz_table_free(nullptr);
}

// The faces of a read as corner lists; facets with their four corners, triangles with three.
using corners = std::vector<std::vector<double>>;  // each corner: x, y, z
struct read_result {
    int code = -1;
    std::vector<std::string> names;        // the lists in chain order
    std::vector<std::vector<corners>> faces;  // per list
};

std::vector<double> xyz_of(const vec3& p) { return {p.x, p.y, p.z}; }

read_result read_with(bool facets, const std::string& body) {
    testkit::write_file("p.kvx", testkit::kvx_file(body));
    named_list* chain = nullptr;
    read_result r;
    r.code = facets ? polyhedron_read_a("p.kvx", &chain) : polyhedron_read_b("p.kvx", &chain);
    named_list_owner owned{chain};
    for (const named_list* l = chain; l != nullptr; l = l->next) {
        r.names.push_back(l->name != nullptr ? l->name : "<null>");
        EXPECT_LE(l->count, l->capacity);
        std::vector<corners> list;
        for (int i = 0; i < l->count; ++i) {
            corners c;
            if (facets) {
                for (const vec3& p : l->facets[i].corner) c.push_back(xyz_of(p));
            } else {
                for (const vec3& p : l->tris[i].v) c.push_back(xyz_of(p));
            }
            list.push_back(c);
        }
        r.faces.push_back(list);
    }
    return r;
}

const std::string unit_points =
    "oPolyhedron[box]( nFace[2] ) {\n"
    " oPset[1]( ) {\n"
    "  oP( x[0] y[0] z[0] ) oP( x[1] ) oP( y[1] ) oP( x[0] z[/9] )\n"
    " }\n";

TEST(PolyhedronRead, PointObjectsAndFaceObjects) {
    testkit::scratch_dir dir;
    // P objects without index count 1, 2, 3 ... in their set; a missing axis keeps the previous
    // point's value. Corners are sticky: "vx[/2]" keeps set 1.
    const std::string body = unit_points +
                             " oFace( vx[1/1] vx[/2] vx[/3] )\n"
                             " oFace( vx[ 1 / 1 ] vx[/2] vx[/3] vx[/4] )\n}\n";
    const read_result a = read_with(true, body);
    ASSERT_EQ(a.code, 0);
    ASSERT_EQ(a.names, std::vector<std::string>{"box"});
    ASSERT_EQ(a.faces[0].size(), 2u);
    EXPECT_EQ(a.faces[0][0], (corners{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}}));
    EXPECT_EQ(a.faces[0][1], (corners{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    const read_result b = read_with(false, body);
    ASSERT_EQ(b.code, 0);
    ASSERT_EQ(b.faces[0].size(), 3u);
    EXPECT_EQ(b.faces[0][1], (corners{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    EXPECT_EQ(b.faces[0][2], (corners{{1, 1, 0}, {0, 1, 0}, {0, 0, 0}}));
}

struct list_case {
    const char* name;
    const char* declarations;
    const char* points;  // the body of the "P" method of set 2
    corners expected;    // corners of the face 2/1 2/2 2/3
    const char* face = "2/1//2//3";  // that face in the file's number system
};
void PrintTo(const list_case& c, std::ostream* os) { *os << c.name; }

class PolyhedronPointList : public ::testing::TestWithParam<list_case> {};

TEST_P(PolyhedronPointList, CodedReals) {
    const list_case& p = GetParam();
    testkit::scratch_dir dir;
    coded_reset reset;
    const std::string body = std::string(p.declarations) + "oPolyhedron[s]( ) {\n mP[2](" + p.points +
                             ")\n mV(" + p.face + ")\n}\n";
    const read_result r = read_with(true, body);
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(r.faces.size(), 1u);
    ASSERT_EQ(r.faces[0].size(), 1u);
    corners got = r.faces[0][0];
    got.pop_back();  // the repeated third corner
    ASSERT_EQ(got.size(), p.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[i][k], p.expected[i][k], 1e-12) << i << "," << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PolyhedronPointList,
    ::testing::Values(
        list_case{"Signs", "", "+1+2+3 -4+5-6 +7+8+9", {{1, 2, 3}, {-4, 5, -6}, {7, 8, 9}}},
        list_case{"Asterisks", "", "*+2* +1+1+1 *** ", {{0, 2, 0}, {1, 1, 1}, {0, 0, 0}}},
        list_case{"LineEnds", "", "+1\r\n+2\t+3\n-1-1-1\n+0+0+1", {{1, 2, 3}, {-1, -1, -1}, {0, 0, 1}}},
        list_case{"Increment", "vincrement(TRUE)\n", "+1+1+1 +1+0+0 -2+0+0", {{1, 1, 1}, {2, 1, 1}, {0, 1, 1}}},
        list_case{"Base72Scale100", "vbase(72) vscale(100)\n", "-10+1+~ *** +10*+0",
                  {{-0.72, 0.01, 0.71}, {0, 0, 0}, {0.72, 0, 0}}},
        list_case{"OwnAlphabet", "vchrTab(xyz) vscale(0.5)\n", "+y+z+yx *** +x*+z",
                  {{2, 4, 6}, {0, 0, 0}, {0, 0, 4}}, "z/y//z//yx"},
        list_case{"TinyScaleIgnored", "vscale(1e-12)\n", "+1+2+3 *** ***", {{1, 2, 3}, {0, 0, 0}, {0, 0, 0}}}));

TEST(PolyhedronRead, SettingsDoNotCarryIntoTheNextRead) {
    testkit::scratch_dir dir;
    coded_reset reset;
    const read_result first = read_with(
        true, "vbase(2) vscale(100) vincrement(true)\noPolyhedron[a]( ) {\n"
              " mP[1](+1+1+1 +1+1+1 +11+11+11)\n mV(1/1/1/2/1/3)\n}\n");
    ASSERT_EQ(first.code, 0);
    for (double v : first.faces[0][0][2]) EXPECT_NEAR(v, 0.05, 1e-15);
    // A scale that is not taken leaves the default, not the last file's scale.
    const read_result second = read_with(
        true, "vscale(1e-12)\noPolyhedron[a]( ) {\n mP[1](+1+1+1 +1+1+1 +10+10+10)\n mV(1/1/1/2/1/3)\n}\n");
    ASSERT_EQ(second.code, 0);
    EXPECT_EQ(second.faces[0][0][2], (std::vector<double>{10, 10, 10}));
}

TEST(PolyhedronRead, ChainSkippedFacesAndFilters) {
    testkit::scratch_dir dir;
    const std::string body =
        // Outside every polyhedron: stored in table 0, and a face there is passed over.
        "{\n oPset[1]( ) { oP( x[5] y[5] z[5] ) oP( ) oP( ) }\n oFace( vx[1/1] vx[/2] vx[/3] )\n}\n"
        "oPolyhedron[first]( nFace[3] ) {\n"
        " mP[1](+0+0+0 +1+0+0 +0+1+0 +1+1+1)\n"
        " oFace( vx[1/1] vx[/2] )\n"                   // two corners: passed over
        " oFace( vx[1/1] vx[/2] vx[/2] vx[/1] )\n"     // duplicates dropped: passed over
        " oFace( vx[1/1] vx[/2] vx[/3] vx[/2] )\n"     // three distinct corners
        " mV(1/4//2//3)\n"
        "}\n"
        "oFace( vx[1/1] vx[/2] vx[/3] )\n"  // after the polyhedron: passed over
        "oPolyhedron( ) {\n mP[1](+0+0+7 +1+0+7 +0+1+7)\n mV(1/1//2//3)\n}\n";
    const read_result r = read_with(true, body);
    ASSERT_EQ(r.code, 0);
    // The last polyhedron first; an object without index is named by its number.
    EXPECT_EQ(r.names, (std::vector<std::string>{"3", "first"}));
    EXPECT_EQ(r.faces[0].size(), 1u);
    ASSERT_EQ(r.faces[1].size(), 2u);
    EXPECT_EQ(r.faces[1][1][0], (std::vector<double>{1, 1, 1}));

    // The filter sees the corners as read and drops faces it refuses.
    polyhedron_face_filter_set_a([](int count, const double*, const double*, const double* z) {
        return count == 3 && z[0] == 7 ? 0 : 1;
    });
    const read_result filtered = read_with(true, body);
    polyhedron_face_filter_clear_a();
    ASSERT_EQ(filtered.code, 0);
    EXPECT_TRUE(filtered.faces[0].empty());
    EXPECT_EQ(filtered.faces[1].size(), 2u);
    // Reader b has a filter of its own.
    polyhedron_face_filter_set([](int, const double*, const double*, const double*) { return 0; });
    EXPECT_NE(polyhedron_face_filter_get(), nullptr);
    const read_result b = read_with(false, body);
    polyhedron_face_filter_clear();
    EXPECT_EQ(polyhedron_face_filter_get(), nullptr);
    ASSERT_EQ(b.code, 0);
    EXPECT_TRUE(b.faces[0].empty());
    EXPECT_TRUE(b.faces[1].empty());
    EXPECT_EQ(read_with(true, body).faces[0].size(), 1u);  // reader a's filter is gone
}

struct failure_case {
    const char* name;
    const char* body;
    int code;
    std::size_t faces_kept;  // in the first list of the chain
};
void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }

class PolyhedronFailure : public ::testing::TestWithParam<failure_case> {};

TEST_P(PolyhedronFailure, CodeAndListsSoFar) {
    const failure_case& p = GetParam();
    testkit::scratch_dir dir;
    for (bool facets : {true, false}) {
        const read_result r = read_with(facets, p.body);
        EXPECT_EQ(r.code, p.code) << (facets ? "a" : "b");
        if (p.code == 2 && !r.faces.empty()) {
            const std::size_t per_face = facets ? 1 : 2;  // the kept faces are quadrilaterals
            EXPECT_EQ(r.faces[0].size(), p.faces_kept * per_face);
        }
    }
}

#define POLY_HEAD "oPolyhedron[p]( ) {\n mP[1](+0+0+0 +1+0+0 +1+1+0 +0+1+0 +0+0+1)\n mV(1/1//2//3//4)\n"

INSTANTIATE_TEST_SUITE_P(
    Cases, PolyhedronFailure,
    ::testing::Values(
        failure_case{"UndefinedPoint", POLY_HEAD " mV(1/1//2//9)\n mV(1/1//2//3)\n}\n", 2, 1},
        failure_case{"UndefinedSet", POLY_HEAD " oFace( vx[3/1] vx[/2] vx[/3] )\n}\n", 2, 1},
        failure_case{"FiveCorners", POLY_HEAD " mV(1/1//2//3//4//5)\n}\n", 2, 1},
        failure_case{"NegativePointRefused",
                     POLY_HEAD " oPset[1]( ) { oP[-2]( x[1] y[1] z[1] ) }\n oFace( vx[1/1] vx[/2] vx[/-2] )\n}\n", 2, 1},
        failure_case{"NonFinitePointRefused", POLY_HEAD " oPset[2]( ) { oP( x[1] y[1] z[1] ) oP( x[2] ) oP( x[1e999] ) }\n"
                                              " oFace( vx[2/1] vx[/2] vx[/3] )\n}\n", 2, 1},
        failure_case{"PsetAtDepthZeroStoresNothing",
                     "oPset[1]( ) { oP( x[1] y[1] z[1] ) oP( ) oP( ) }\noFace( vx[1/1] vx[/2] vx[/3] )\n", 2, 0},
        failure_case{"PointsOfAClosedPolyhedronAreGone",
                     POLY_HEAD "}\noPolyhedron[q]( ) {\n mV(1/1//2//3)\n}\n", 2, 0},
        failure_case{"SyntaxErrorEndsTheRead", POLY_HEAD " oFace( vx[1/1\n] )\n mV(1/1//2//9)\n}\n", 0, 1}));

TEST(PolyhedronRead, MissingAndRefusedFiles) {
    testkit::scratch_dir dir;
    named_list* chain = reinterpret_cast<named_list*>(1);
    EXPECT_EQ(polyhedron_read_a("missing.kvx", &chain), 2);
    EXPECT_EQ(chain, nullptr);
    testkit::write_file("bad.kvx", "solid x\nendsolid\n");
    EXPECT_EQ(polyhedron_read_b("bad.kvx", &chain), 2);
    EXPECT_EQ(chain, nullptr);
    EXPECT_EQ(polyhedron_read_a(nullptr, &chain), 2);
    testkit::write_file("p.kvx", testkit::kvx_file(POLY_HEAD "}\n"));
    EXPECT_EQ(polyhedron_read_a("p.kvx", nullptr), 0);  // the lists are freed
}

TEST(PolyhedronRead, LongPointListFromTheStream) {
    testkit::scratch_dir dir;
    // 600 points of eight characters each: far beyond the bodies the reader keeps.
    std::string points;
    for (int i = 0; i < 600; ++i) points += "+" + std::to_string(i % 10) + "+1+2 \n";
    const read_result r = read_with(false, "oPolyhedron[big]( nFace[2] ) {\n mP[1](" + points +
                                               ")\n mV(1/598//599//600)\n oFace( vx[1/1] vx[/2] vx[/3] )\n}\n");
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(r.faces[0].size(), 2u);
    EXPECT_EQ(r.faces[0][0], (corners{{7, 1, 2}, {8, 1, 2}, {9, 1, 2}}));
    EXPECT_EQ(r.faces[0][1], (corners{{0, 1, 2}, {1, 1, 2}, {2, 1, 2}}));
}

TEST(PolyhedronRead, HugeDeclaredFaceCountIsOnlyAHint) {
    testkit::scratch_dir dir;
    testkit::write_file("p.kvx", testkit::kvx_file("oPolyhedron[p]( nFace[2000000000] ) {\n"
                                                   " mP[1](+0+0+0 +1+0+0 +1+1+0)\n mV(1/1//2//3)\n}\n"));
    named_list* chain = nullptr;
    ASSERT_EQ(polyhedron_read_a("p.kvx", &chain), 0);
    named_list_owner owned{chain};
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->count, 1);
    EXPECT_LT(chain->capacity, 1000);  // bounded by the file's size
}

struct name_case {
    const char* name;
    int kvx;
};

TEST(ModelFileIsKvx, Names) {
    for (const name_case& c : {name_case{"name.KVX", 1}, name_case{"a.b.kvx", 1}, name_case{"x.kVx", 1},
                               name_case{"name.kvx2", 0}, name_case{"name", 0}, name_case{"kvx", 0},
                               name_case{"name.kv", 0}, name_case{"dir.kvx/name", 0}, name_case{".kvx", 1}})
        EXPECT_EQ(model_file_is_kvx(c.name), c.kvx) << c.name;
    EXPECT_EQ(model_file_is_kvx(nullptr), 0);
}

TEST(PolyhedronFuzz, MutatedFiles) {
    testkit::scratch_dir dir;
    coded_reset reset;
    const std::vector<std::string> corpus = {
        unit_points + " oFace( vx[1/1] vx[/2] vx[/3] )\n oFace( vx[1/1] vx[/2] vx[/3] vx[/4] )\n}\n",
        "vbase(72) vscale(100) vincrement(true) vchrTab(0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&?@_|~)\n"
        "oPolyhedron[a]( nFace[4] ) {\n mP[1](-10+1+~ *** +10*+0 +1+1+1)\n mV(1/1//2//3)\n mV(1/1//2//3//4)\n"
        " oPset[2]( ) { oP[1]( x[1] y[2] z[3] ) oP( x[/4] ) oP( z[9] ) }\n oFace( vx[2/1] vx[/2] vx[/3] )\n}\n"
        "oPolyhedron[b]( ) { mP[3](+1+2+3 +4+5+6 +7+8+9) mV(3/1//2//3) }\n",
    };
    const char special[] = {'(', ')', '[', ']', '{', '}', '/', '+', '-', '*', '\n', ' ', '0', '9', 'o', 'm', 'v'};
    std::mt19937 rng(4142u);
    for (int round = 0; round < 400; ++round) {
        std::string s = corpus[static_cast<std::size_t>(round) % corpus.size()];
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            const std::size_t pos = rng() % (s.size() + 1);
            switch (rng() % 3) {
                case 0: if (pos < s.size()) s[pos] = static_cast<char>(1 + rng() % 255); break;
                case 1: s.insert(pos, 1, special[rng() % sizeof special]); break;
                default: if (pos < s.size()) s.erase(pos, 1 + rng() % 5); break;
            }
        }
        for (bool facets : {true, false}) {
            const read_result r = read_with(facets, s);
            ASSERT_TRUE(r.code == 0 || r.code == 2) << s;
            for (const auto& list : r.faces) {
                for (const corners& c : list) {
                    for (const auto& p : c) {
                        for (double v : p) ASSERT_TRUE(std::isfinite(v)) << s;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace tarnwick
