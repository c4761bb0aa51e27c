// Exchange-file fixtures for the model reader tests.
#include "testkit/kvx_kit.h"

#include <fstream>
#include <sstream>

namespace testkit {

// Wraps a body in the fixed exchange-file header, and turns an ASCII STL file into such a body.
// The STL is read word by word: points and faces collect in separate streams because the faces
// must follow the closed point set.
std::string kvx_file(const std::string& body) {
    return "Varnholt Data Exchange File (c) Quillmate, 1993\nkVX-Version: 1.0\nGeometry\ntests\n\n" +
           body;
}

kvx_from_stl kvx_polyhedron_from_ascii_stl(const std::string& stl_path) {
    std::ifstream in(stl_path, std::ios::binary);
    if (!in) return {};
    std::ostringstream points, faces;
    int vertices = 0;
    std::string word;
    while (in >> word) {
        if (word != "vertex") continue;
        std::string x, y, z;
        if (!(in >> x >> y >> z)) return {};
        points << "  oP( x[" << x << "] y[" << y << "] z[" << z << "] )\n";
        // Point numbers start at 1, so the sixth vertex closes a face on points 4, 5 and 6.
        if (++vertices % 3 == 0)
            faces << " oFace( vx[1/" << vertices - 2 << "] vx[/" << vertices - 1 << "] vx[/" << vertices
                  << "] )\n";
    }
    // A leftover vertex rejects the whole file.
    if (vertices == 0 || vertices % 3 != 0) return {};
    kvx_from_stl out;
    out.triangles = vertices / 3;
    out.text = kvx_file("oPolyhedron[stl]( nFace[" + std::to_string(out.triangles) + "] ) {\n oPset[1]( ) {\n" +
                        points.str() + " }\n" + faces.str() + "}\n");
    return out;
}

}  // namespace testkit
