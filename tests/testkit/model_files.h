// Byte images of model files for the reader tests: binary STL (either byte order), ASCII STL
// text, and binary triangle files of the 256-byte (version 1) and 1300-byte (version 2) forms,
// built field by field, little-endian, independently of the module's writers. Also a seeded
// mutation of binary images for the readers' fuzz tests.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace testkit {

using xyz = std::array<double, 3>;

struct stl_facet {
    xyz normal;
    xyz v[3];
};

// A facet with its normal up; the readers and the verifier use only its corners.
inline stl_facet up_facet(xyz a, xyz b, xyz c) {
    stl_facet f{};
    f.normal = {0, 0, 1};
    f.v[0] = a;
    f.v[1] = b;
    f.v[2] = c;
    return f;
}

// An 84-byte header (the text padded with zeros to 80 bytes, then the count), then 50-byte
// records; with big_endian every f32 and the u16 are written byte-reversed.
[[nodiscard]] std::string stl_binary_image(const std::vector<stl_facet>& facets,
                                           bool big_endian = false,
                                           const std::string& header_text = "binary",
                                           std::uint16_t attribute = 0);
// "solid NAME", the facets with "%.17g" numbers, "endsolid NAME"; line ends as given.
[[nodiscard]] std::string stl_ascii_text(const std::vector<stl_facet>& facets,
                                         const std::string& eol = "\n");

// The count of a header image when none is given: the number of records.
inline constexpr std::int32_t tri_count_of_records = INT32_MIN;

struct tri_record {
    std::uint16_t flags = 0;
    xyz c[4];
};

struct tri_group_image {
    std::int32_t value = 0;
    std::string name;
    double first = 0.0;
    double allowance = 0.0;
};

// A 256-byte header (version, zero boxes, identity matrix, the count) and the records.
[[nodiscard]] std::string tri_v1_image(const std::vector<tri_record>& records,
                                       float version = 1.0F,
                                       std::int32_t count = tri_count_of_records);
// A 1300-byte header (version 2.0 unless given, the sizes 1300 and 98, seven groups; groups
// not given are empty) and the records.
[[nodiscard]] std::string tri_v2_image(const std::vector<tri_record>& records,
                                       const std::vector<tri_group_image>& groups,
                                       float version = 2.0F,
                                       std::int32_t count = tri_count_of_records);
// A triangle record: corners a, b, c and c again.
[[nodiscard]] tri_record tri_triangle(std::uint16_t flags, xyz a, xyz b, xyz c);

// Reading fields of an image.
[[nodiscard]] double image_f64(const std::string& bytes, std::size_t at);
[[nodiscard]] float image_f32(const std::string& bytes, std::size_t at);
[[nodiscard]] std::int32_t image_i32(const std::string& bytes, std::size_t at);

// A copy of the bytes with one to eight seeded edits: bytes replaced, inserted (random, zero
// or 0xff runs), deleted, a block duplicated, or the image cut short.
[[nodiscard]] std::string mutated_bytes(const std::string& bytes, std::mt19937& g);
// A copy of STL text with one to eight seeded edits drawn from what such text is made of
// (digits, signs, points, exponents, blanks, tabs, CR, LF, keywords, long runs), lines
// duplicated or dropped, or the text cut short.
[[nodiscard]] std::string mutated_stl_text(const std::string& text, std::mt19937& g);

}  // namespace testkit
