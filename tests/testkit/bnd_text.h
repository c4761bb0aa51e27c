// BND boundary text for tests: blocks of "X.. Y.. Z.." point lines between "**BND n" and
// "**END", squares in either orientation, and the rings of the shared polygon reference files
// as BND text.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testkit {

using bnd_point = std::pair<double, double>;

// One block; the first point is not repeated at the end.
inline std::string bnd_block(int number, const std::vector<bnd_point>& points, double z = 0.0) {
    std::string text = "**BND " + std::to_string(number) + "\n";
    char line[128];
    for (const auto& [x, y] : points) {
        std::snprintf(line, sizeof line, "X%.6f Y%.6f Z%.6f\n", x, y, z);
        text += line;
    }
    return text + "**END\n";
}

// Axis-parallel square from (x0, y0) with the side, counter-clockwise or clockwise.
inline std::vector<bnd_point> bnd_square(double x0, double y0, double side, bool ccw = true) {
    if (ccw) return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
    return {{x0, y0}, {x0, y0 + side}, {x0 + side, y0 + side}, {x0 + side, y0}};
}

// The rings of the named section ("subject" or "clip") of a polygon reference file: point
// lines "x y", rings separated by blank lines, '#' comments; empty when the file is missing.
inline std::vector<std::vector<bnd_point>> reference_rings(const std::string& path, const std::string& section) {
    std::ifstream in(path);
    std::vector<std::vector<bnd_point>> rings;
    std::vector<bnd_point> ring;
    bool inside = false;
    std::string line;
    auto finish = [&] {
        if (!ring.empty()) rings.push_back(ring);
        ring.clear();
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#') continue;
        if (line == "subject" || line == "clip") {
            finish();
            inside = line == section;
            continue;
        }
        if (!inside) continue;
        if (line.empty()) {
            finish();
            continue;
        }
        std::istringstream fields(line);
        double x = 0, y = 0;
        fields >> x >> y;
        ring.emplace_back(x, y);
    }
    finish();
    return rings;
}

}  // namespace testkit
