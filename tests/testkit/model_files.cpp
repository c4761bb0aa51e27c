// Byte images of STL and binary triangle files.
#include "testkit/model_files.h"

#include <cstdio>
#include <cstring>

namespace testkit {
namespace {

// Builds STL and triangle-file images in memory by appending one field after another to a string,
// reads single fields back, and damages finished images with random edits. The put helpers take
// values apart by shifts, so the bytes come out little-endian on any host; a set reversed flag
// swaps them afterwards. No offsets are kept: a field's place follows only from what was appended
// before it, so the order and width of the calls are the format. The mutators draw every choice
// from the caller's generator and work on a copy.
void put_u16(std::string* s, std::uint16_t v, bool reversed = false) {
    unsigned char b[2] = {static_cast<unsigned char>(v & 0xff), static_cast<unsigned char>(v >> 8)};
    if (reversed) std::swap(b[0], b[1]);
    s->append(reinterpret_cast<const char*>(b), 2);
}

void put_u32(std::string* s, std::uint32_t v, bool reversed = false) {
    unsigned char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
    if (reversed) {
        std::swap(b[0], b[3]);
        std::swap(b[1], b[2]);
    }
    s->append(reinterpret_cast<const char*>(b), 4);
}

void put_f32(std::string* s, float v, bool reversed = false) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    put_u32(s, u, reversed);
}

void put_f64(std::string* s, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) s->push_back(static_cast<char>((u >> (8 * i)) & 0xff));
}

void put_i32(std::string* s, std::int32_t v) { put_u32(s, static_cast<std::uint32_t>(v)); }

// Adds up to 256 bytes: 4 for the version, 15 * 8 and 16 * 8 for the doubles, 4 for the count. The
// version 2 image starts with the same block.
void put_v1_header(std::string* s, float version, std::int32_t count) {
    put_f32(s, version);
    for (int i = 0; i < 15; ++i) put_f64(s, 0.0);  // two boxes and the centre
    // Entries 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix.
    for (int i = 0; i < 16; ++i) put_f64(s, i % 5 == 0 ? 1.0 : 0.0);
    put_i32(s, count);
}

// Each record takes 98 bytes, 2 of flags and 4 * 3 * 8 of corners, written field by field so that
// no struct padding gets in.
void put_records(std::string* s, const std::vector<tri_record>& records) {
    for (const tri_record& r : records) {
        put_u16(s, r.flags);
        for (const xyz& c : r.c) {
            for (const double v : c) put_f64(s, v);
        }
    }
}

}  // namespace

std::string stl_binary_image(const std::vector<stl_facet>& facets, bool big_endian,
                             const std::string& header_text, std::uint16_t attribute) {
    // Cut first, then padded, so the text field is 80 bytes for a header text of any length.
    std::string s = header_text.substr(0, 80);
    s.resize(80, '\0');
    // The count stays little-endian even with big_endian set; only the facet records are reversed.
    put_u32(&s, static_cast<std::uint32_t>(facets.size()));
    for (const stl_facet& f : facets) {
        for (const double n : f.normal) put_f32(&s, static_cast<float>(n), big_endian);
        for (const xyz& v : f.v) {
            for (const double c : v) put_f32(&s, static_cast<float>(c), big_endian);
        }
        put_u16(&s, attribute, big_endian);
    }
    return s;
}

std::string stl_ascii_text(const std::vector<stl_facet>& facets, const std::string& eol) {
    std::string s = "solid test" + eol;
    char line[256];
    for (const stl_facet& f : facets) {
        // 17 significant digits bring a double back exactly when the text is parsed.
        std::snprintf(line, sizeof line, "  facet normal %.17g %.17g %.17g", f.normal[0],
                      f.normal[1], f.normal[2]);
        s += line + eol + "    outer loop" + eol;
        for (const xyz& v : f.v) {
            std::snprintf(line, sizeof line, "      vertex %.17g %.17g %.17g", v[0], v[1], v[2]);
            s += line + eol;
        }
        s += "    endloop" + eol + "  endfacet" + eol;
    }
    return s + "endsolid test" + eol;
}

std::string tri_v1_image(const std::vector<tri_record>& records, float version,
                         std::int32_t count) {
    std::string s;
    // A count given by the caller goes in unchecked, so a header can disagree with its data: count
    // 5 with two records still writes two records.
    put_v1_header(&s, version, count == tri_count_of_records ? static_cast<std::int32_t>(records.size()) : count);
    put_records(&s, records);
    return s;
}

std::string tri_v2_image(const std::vector<tri_record>& records,
                         const std::vector<tri_group_image>& groups, float version,
                         std::int32_t count) {
    std::string s;
    put_v1_header(&s, version, count == tri_count_of_records ? static_cast<std::int32_t>(records.size()) : count);
    put_i32(&s, 1300);
    // Must match the record size that put_records produces.
    put_i32(&s, 98);
    // Seven groups of 4 + 128 + 8 + 8 = 148 bytes are written whatever the caller gives, which
    // brings the header to 256 + 8 + 7 * 148 = 1300. Groups past the seventh are dropped.
    for (std::size_t g = 0; g < 7; ++g) {
        const tri_group_image group = g < groups.size() ? groups[g] : tri_group_image{};
        put_i32(&s, group.value);
        // Cutting at 127 leaves at least one zero byte to end the name in its 128-byte field.
        std::string name = group.name.substr(0, 127);
        name.resize(128, '\0');
        s += name;
        put_f64(&s, group.first);
        put_f64(&s, group.allowance);
    }
    put_records(&s, records);
    return s;
}

tri_record tri_triangle(std::uint16_t flags, xyz a, xyz b, xyz c) {
    tri_record r;
    r.flags = flags;
    r.c[0] = a;
    r.c[1] = b;
    r.c[2] = c;
    r.c[3] = c;
    return r;
}

// Goes through unsigned char because a plain char of 0x80 or more may be negative, and widening it
// would set the higher bytes too. An offset that runs past the end throws from at().
double image_f64(const std::string& bytes, std::size_t at) {
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes.at(at + i))) << (8 * i);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

float image_f32(const std::string& bytes, std::size_t at) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + i))) << (8 * i);
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

std::int32_t image_i32(const std::string& bytes, std::size_t at) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + i))) << (8 * i);
    return static_cast<std::int32_t>(u);
}

std::string mutated_bytes(const std::string& bytes, std::mt19937& g) {
    std::string s = bytes;
    const int edits = 1 + static_cast<int>(g() % 8);
    for (int e = 0; e < edits; ++e) {
        // The position may equal the size, which lets insertions append; the cases that need an
        // existing byte test for it, so an edit can also leave the image unchanged.
        const std::size_t pos = s.empty() ? 0 : g() % (s.size() + 1);
        switch (g() % 6) {
            case 0:
                if (pos < s.size()) s[pos] = static_cast<char>(g() % 256);
                break;
            case 1: {
                const char fill[] = {'\0', static_cast<char>(0xff), static_cast<char>(g() % 256)};
                s.insert(pos, 1 + g() % 16, fill[g() % 3]);
                break;
            }
            case 2:
                if (pos < s.size()) s.erase(pos, 1 + g() % 16);
                break;
            case 3:
                // The copy goes in just before its source: "abcd" with position 1 and length 2
                // becomes "abcbcd".
                if (pos < s.size()) s.insert(pos, s.substr(pos, g() % 120));
                break;
            case 4:
                s.resize(pos);
                break;
            default:
                // A whole number field: four bytes of an extreme value.
                if (pos + 4 <= s.size()) {
                    static const std::uint32_t extremes[] = {0x7fffffffU, 0x80000000U, 0xffffffffU,
                                                             0x7f800000U, 0x7fc00000U, 0x00000001U};
                    const std::uint32_t v = extremes[g() % 6];
                    for (int i = 0; i < 4; ++i) s[pos + i] = static_cast<char>((v >> (8 * i)) & 0xff);
                }
                break;
        }
    }
    return s;
}

std::string mutated_stl_text(const std::string& text, std::mt19937& g) {
    static const char* const pieces[] = {"0", "9", "-", "+", ".", "e", "E", " ", "\t", "\r", "\n",
                                         "\n\n", "facet", "normal", "vertex", "endfacet", "end",
                                         "solid", "outer loop", "nan", "inf", "1e309", "\0"};
    std::string s = text;
    const int edits = 1 + static_cast<int>(g() % 8);
    for (int e = 0; e < edits; ++e) {
        const std::size_t pos = s.empty() ? 0 : g() % (s.size() + 1);
        switch (g() % 6) {
            case 0:
                // Only the first 11 pieces are single characters; a piece added among them changes
                // this bound.
                if (pos < s.size()) s[pos] = pieces[g() % 11][0];
                break;
            case 1: {
                const char* p = pieces[g() % (sizeof pieces / sizeof pieces[0])];
                // The last piece reads as an empty C string, so its zero byte has to be built by
                // length.
                s.insert(pos, p[0] == '\0' ? std::string(1, '\0') : std::string(p));
                break;
            }
            case 2:
                if (pos < s.size()) s.erase(pos, 1 + g() % 12);
                break;
            case 3: {
                // Duplicate or drop the line at pos.
                const std::size_t start = s.rfind('\n', pos == 0 ? 0 : pos - 1);
                // The search starts one before pos, so a newline at pos counts as the end of its
                // own line. In "ab\ncd\n" position 4 gives from 3 and length 3, the line "cd\n"
                // with its line end. At the very end of that text the length is 0 and nothing
                // changes.
                const std::size_t from = start == std::string::npos ? 0 : start + 1;
                const std::size_t end = s.find('\n', from);
                const std::size_t len = (end == std::string::npos ? s.size() : end + 1) - from;
                if (g() % 2 == 0)
                    s.insert(from, s.substr(from, len));
                else
                    s.erase(from, len);
                break;
            }
            case 4:
                // One run of 60 to 259 equal characters, either a long gap or a long string of
                // digits.
                s.insert(pos, std::string(60 + g() % 200, g() % 2 == 0 ? ' ' : '7'));
                break;
            default:
                s.resize(pos);
                break;
        }
    }
    return s;
}

}  // namespace testkit
