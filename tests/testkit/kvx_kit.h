// Exchange-file fixtures: the standard four-line header before a body, and a polyhedron file
// made from the triangles of an ASCII STL file (coordinates kept as the STL text, so that the
// points read back are exactly those of the STL file).
#pragma once

#include <string>

namespace testkit {

// The maker line, "kVX-Version: 1.0", "Geometry", the producer "tests" and an empty line,
// then the body.
[[nodiscard]] std::string kvx_file(const std::string& body);

struct kvx_from_stl {
    int triangles = 0;  // facets of the STL file
    std::string text;   // the whole exchange file
};

// One "Polyhedron" holding one "Pset" of three "P" objects per STL facet and one "Face" per
// facet; triangles 0 and an empty text when the file cannot be read.
[[nodiscard]] kvx_from_stl kvx_polyhedron_from_ascii_stl(const std::string& stl_path);

}  // namespace testkit
