// The shared models' reference drop tables (tip heights of ball, flat and bull cutters at 500
// seeded points each) and their STL models, read at any unit scale: the model's coordinates and
// the table's points and heights multiplied by the same factor.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "geom/trilist.h"
#include "geom/types.h"
#include "models/stl.h"

namespace testkit {

struct drop_table_row {
    double x, y;
    double tip;  // NaN where no triangle lies under the cutter
};

// The rows of a table, scaled by s; false when the file cannot be opened.
inline bool read_drop_table(const std::string& path, double s, std::vector<drop_table_row>* rows) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return false;
    char line[512];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (line[0] == '#') continue;
        double x = 0, y = 0;
        char z_text[64] = {0}, kind[32] = {0};
        if (std::sscanf(line, "%lf %lf %63s %31s", &x, &y, z_text, kind) != 4) continue;
        const double z = std::string(kind) == "NONE" ? std::numeric_limits<double>::quiet_NaN()
                                                     : std::strtod(z_text, nullptr);
        rows->push_back(drop_table_row{x * s, y * s, z * s});
    }
    std::fclose(f);
    return true;
}

// The STL file's triangles with every coordinate multiplied by s (null when unreadable); the
// caller owns the list.
inline tarnwick::trilist* scaled_stl_tris(const std::string& path, double s) {
    tarnwick::trilist* t = tarnwick::stl_read(path.c_str());
    if (t == nullptr || s == 1.0) return t;
    for (std::int32_t i = 0; i < t->count; ++i)
        for (tarnwick::vec3& p : t->items[i].v) p = {p.x * s, p.y * s, p.z * s};
    t->min = {t->min.x * s, t->min.y * s, t->min.z * s};
    t->max = {t->max.x * s, t->max.y * s, t->max.z * s};
    return t;
}

}  // namespace testkit
