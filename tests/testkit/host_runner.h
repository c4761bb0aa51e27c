// Runs the host program in the current directory and returns what it printed: standard
// output, standard error (through the file host.err) and the exit status.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/model_files.h"
#include "testkit/testkit.h"

namespace e2e {

// A row of blocks 40 x 40 side by side along x, each with a square pocket [10, 30]^2 (shifted by
// 40 per block) of depth 10: the top at z 10 around them, vertical walls and the floors at z 0,
// as ASCII STL.
inline void write_square_pocket_row(const std::string& path, int blocks) {
    using testkit::xyz;
    std::vector<testkit::stl_facet> facets;
    auto quad = [&facets](xyz n, xyz a, xyz b, xyz c, xyz d) {
        facets.push_back(testkit::stl_facet{n, {a, b, c}});
        facets.push_back(testkit::stl_facet{n, {a, c, d}});
    };
    const xyz up{0, 0, 1};
    for (int k = 0; k < blocks; ++k) {
        const double o = 40.0 * k;
        quad(up, {o, 0, 10}, {o + 40, 0, 10}, {o + 40, 10, 10}, {o, 10, 10});
        quad(up, {o, 30, 10}, {o + 40, 30, 10}, {o + 40, 40, 10}, {o, 40, 10});
        quad(up, {o, 10, 10}, {o + 10, 10, 10}, {o + 10, 30, 10}, {o, 30, 10});
        quad(up, {o + 30, 10, 10}, {o + 40, 10, 10}, {o + 40, 30, 10}, {o + 30, 30, 10});
        quad(up, {o + 10, 10, 0}, {o + 30, 10, 0}, {o + 30, 30, 0}, {o + 10, 30, 0});
        quad({1, 0, 0}, {o + 10, 10, 0}, {o + 10, 30, 0}, {o + 10, 30, 10}, {o + 10, 10, 10});
        quad({-1, 0, 0}, {o + 30, 30, 0}, {o + 30, 10, 0}, {o + 30, 10, 10}, {o + 30, 30, 10});
        quad({0, 1, 0}, {o + 30, 10, 0}, {o + 10, 10, 0}, {o + 10, 10, 10}, {o + 30, 10, 10});
        quad({0, -1, 0}, {o + 10, 30, 0}, {o + 30, 30, 0}, {o + 30, 30, 10}, {o + 10, 30, 10});
    }
    testkit::write_file(path, testkit::stl_ascii_text(facets));
}

// A block 40 x 40 with a square pocket [10, 30]^2 of depth 10: the top at z 10 around it,
// vertical walls and the floor at z 0, as ASCII STL.
inline void write_square_pocket_block(const std::string& path) { write_square_pocket_row(path, 1); }

// A block 60 x 40 x 20 with a pocket 30 x 20, 10 deep, in its top: floor z = 10, walls at
// x = +-15 and y = +-10, as ASCII STL.
inline void write_wide_pocket_block(const std::string& path) {
    std::vector<testkit::stl_facet> f;
    auto quad = [&f](testkit::xyz a, testkit::xyz b, testkit::xyz c, testkit::xyz d) {
        f.push_back(testkit::up_facet(a, b, c));
        f.push_back(testkit::up_facet(a, c, d));
    };
    const double X = 30, Y = 20, Z = 20, x = 15, y = 10, fl = 10;
    // Top around the pocket.
    quad({-X, -Y, Z}, {X, -Y, Z}, {X, -y, Z}, {-X, -y, Z});
    quad({-X, y, Z}, {X, y, Z}, {X, Y, Z}, {-X, Y, Z});
    quad({-X, -y, Z}, {-x, -y, Z}, {-x, y, Z}, {-X, y, Z});
    quad({x, -y, Z}, {X, -y, Z}, {X, y, Z}, {x, y, Z});
    // Pocket floor and walls.
    quad({-x, -y, fl}, {x, -y, fl}, {x, y, fl}, {-x, y, fl});
    quad({-x, -y, fl}, {-x, y, fl}, {-x, y, Z}, {-x, -y, Z});
    quad({x, -y, fl}, {x, -y, Z}, {x, y, Z}, {x, y, fl});
    quad({-x, -y, fl}, {-x, -y, Z}, {x, -y, Z}, {x, -y, fl});
    quad({-x, y, fl}, {x, y, fl}, {x, y, Z}, {-x, y, Z});
    // Outer sides and bottom.
    quad({-X, -Y, 0}, {X, -Y, 0}, {X, -Y, Z}, {-X, -Y, Z});
    quad({X, -Y, 0}, {X, Y, 0}, {X, Y, Z}, {X, -Y, Z});
    quad({X, Y, 0}, {-X, Y, 0}, {-X, Y, Z}, {X, Y, Z});
    quad({-X, Y, 0}, {-X, -Y, 0}, {-X, -Y, Z}, {-X, Y, Z});
    quad({-X, -Y, 0}, {-X, Y, 0}, {X, Y, 0}, {X, -Y, 0});
    testkit::write_file(path, testkit::stl_ascii_text(f));
}

// A closed block [-12, 12] x [-2, 20] x [-1, 10] over the first half of the 30-degree valley
// (write_v_valley), as the stock model of a job, in ASCII STL.
inline void write_valley_stock_block(const std::string& path) {
    std::vector<testkit::stl_facet> f;
    auto quad = [&f](testkit::xyz a, testkit::xyz b, testkit::xyz c, testkit::xyz d) {
        f.push_back(testkit::up_facet(a, b, c));
        f.push_back(testkit::up_facet(a, c, d));
    };
    const double x0 = -12, x1 = 12, y0 = -2, y1 = 20, z0 = -1, z1 = 10;
    quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1});
    quad({x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0});
    quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});
    quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1});
    quad({x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1});
    quad({x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1});
    testkit::write_file(path, testkit::stl_ascii_text(f));
}

// A small V-valley (two planes meeting along the x axis at z 0, rising to z 10 at y = +-10)
// as ASCII STL, for host runs that need a model to load.
inline void write_part_model(const std::string& path) {
    using testkit::xyz;
    auto facet = [](xyz n, xyz a, xyz b, xyz c) {
        testkit::stl_facet f{};
        f.normal = n;
        f.v[0] = a;
        f.v[1] = b;
        f.v[2] = c;
        return f;
    };
    const std::vector<testkit::stl_facet> facets = {
        facet({0, -0.7, 0.7}, {0, 0, 0}, {20, 0, 0}, {20, 10, 10}),
        facet({0, -0.7, 0.7}, {0, 0, 0}, {20, 10, 10}, {0, 10, 10}),
        facet({0, 0.7, 0.7}, {0, 0, 0}, {0, -10, 10}, {20, -10, 10}),
        facet({0, 0.7, 0.7}, {0, 0, 0}, {20, -10, 10}, {20, 0, 0}),
    };
    testkit::write_file(path, testkit::stl_ascii_text(facets));
}

// A valley along y from 0 to 40: two flanks rising at 30 degrees from the line x = 0, z = 0 to
// x = +-10, as ASCII STL.
inline void write_v_valley(const std::string& path) {
    const double h = 10.0 * 0.57735026918962576451;  // tan 30
    const std::vector<testkit::stl_facet> f = {
        testkit::up_facet({0, 0, 0}, {10, 0, h}, {10, 40, h}),
        testkit::up_facet({0, 0, 0}, {10, 40, h}, {0, 40, 0}),
        testkit::up_facet({0, 0, 0}, {0, 40, 0}, {-10, 40, h}),
        testkit::up_facet({0, 0, 0}, {-10, 40, h}, {-10, 0, h}),
    };
    testkit::write_file(path, testkit::stl_ascii_text(f));
}

struct host_result {
    std::string out;
    std::string err;
    int status;
};

// With a positive timeout the host is stopped after that many seconds (exit status 124).
inline host_result run_host(const std::string& args, int timeout = 0) {
    const std::string host = timeout > 0 ? "timeout -k 5 " + std::to_string(timeout) + " " + testkit::host_program_path()
                                         : testkit::host_program_path();
    const std::string command = host + " " + args + " 2>host.err";
    host_result r{"", "", -1};
    std::FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = testkit::read_file("host.err");
    return r;
}

inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
}

// A tool path text without the lines that differ between any two runs of a job (its unique
// id, clock and elapsed time, and the seconds of the rest run's timing message), with the
// object numbers, which rise over the jobs of a process, counted from the job's first object.
inline std::string pof_normalised(const std::string& text) {
    std::string out;
    long first = -1;
    for (const std::string& line : split_lines(text)) {
        // Message 326 carries the whole seconds a rest run took (*TIME_REST): a clock reading,
        // which turns from 0 to 1 on a loaded machine.
        if (line.rfind("0: ucid(", 0) == 0 || line.rfind("0: time(", 0) == 0 ||
            line.rfind("0: elapsed(", 0) == 0 || line.rfind("0: error(326,", 0) == 0)
            continue;
        const auto open = line.find('[');
        const auto close = line.find("](");
        if (open != std::string::npos && close != std::string::npos && open < close &&
            line.find(": o") != std::string::npos && line.find(": o") < open) {
            const long n = std::stol(line.substr(open + 1, close - open - 1));
            if (first < 0) first = n;
            out += line.substr(0, open + 1) + std::to_string(n - first + 1) + line.substr(close) + "\n";
            continue;
        }
        out += line + "\n";
    }
    return out;
}

// True when the run reported signal 0 on standard error.
inline bool signal_zero(const host_result& r) { return r.err.find("signal=0") != std::string::npos; }

}  // namespace e2e
