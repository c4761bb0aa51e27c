// Running the developer probe and reading its output.
#include "testkit/probe_kit.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "testkit/testkit.h"

namespace testkit {

// Runs the probe through the shell, collects its exit status and both output streams, and parses
// the printed text into rings, kinds and named values. run_probe wraps run_probe_here in a scratch
// directory, and expect_refused builds on it. Output passes through fixed file names, so runs
// sharing a directory overwrite each other's files.
probe_run run_probe_here(const std::string& args) {
    const std::string command =
        "'" + probe_program_path() + "' " + args + " > out.txt 2> err.txt";
    const int raw = std::system(command.c_str());
    probe_run r;
    // -1 marks a command that did not end by a normal exit; real statuses are never negative.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_file("out.txt");
    r.err = read_file("err.txt");
    return r;
}

probe_run run_probe(const std::string& args) {
    // Named so that it lives until the output has been read back.
    const scratch_dir dir;
    return run_probe_here(args);
}

double probe_output::value(const std::string& name) const {
    for (const auto& [n, v] : summary) {
        if (n == name) return v;
    }
    // Does not stop the test; the NaN then fails ordinary comparisons too.
    ADD_FAILURE() << "no summary line " << name;
    return NAN;
}

probe_output parse_probe_output(const std::string& text) {
    probe_output o;
    std::istringstream in(text);
    std::string line;
    probe_ring ring;
    while (std::getline(in, line)) {
        if (line.rfind("# triangle", 0) == 0) {
            o.kinds.push_back(std::stoi(line.substr(line.rfind(' ') + 1)));
            continue;
        }
        if (line.empty()) {
            // Several blank lines in a row add no empty rings.
            if (!ring.empty()) o.rings.push_back(ring);
            ring.clear();
            continue;
        }
        std::istringstream fields(line);
        double x = 0;
        double y = 0;
        if (std::isalpha(static_cast<unsigned char>(line[0])) != 0) {
            std::string name;
            fields >> name;
            // "kind 2 15" is stored as name "kind 2" with value 15, so value("kind 2") finds it.
            if (name == "kind") {  // "kind K N"
                fields >> x >> y;
                name += " " + std::to_string(static_cast<int>(x));
                x = y;
            } else {
                fields >> x;
            }
            o.summary.emplace_back(name, x);
            continue;
        }
        fields >> x >> y;
        ring.emplace_back(x, y);
    }
    // The last ring needs no blank line after it.
    if (!ring.empty()) o.rings.push_back(ring);
    return o;
}

std::string mutated_polygon_text(const std::string& corpus, std::mt19937& g) {
    const std::string alphabet = "0123456789 .-+eE#\n\tx";
    std::string text = corpus;
    const int edits = 1 + static_cast<int>(g() % 6);
    for (int e = 0; e < edits && !text.empty(); ++e) {
        // Drawn from the current length, which earlier edits may have changed; the loop stops on
        // empty text because % 0 is undefined.
        const std::size_t at = g() % text.size();
        const char c = alphabet[g() % alphabet.size()];
        switch (g() % 3) {
            case 0:
                text[at] = c;
                break;
            case 1:
                text.insert(at, 1, c);
                break;
            default:
                text.erase(at, 1);
        }
    }
    return text;
}

double probe_ring_area(const probe_ring& ring) {
    double sum = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto& [x1, y1] = ring[i];
        // Wraps to the first point to close the ring. Counter-clockwise rings come out positive:
        // the unit square sums to 2 and gives 1.
        const auto& [x2, y2] = ring[(i + 1) % ring.size()];
        sum += x1 * y2 - x2 * y1;
    }
    return sum / 2;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// probe_bad_run.
void PrintTo(const probe_bad_run& c, std::ostream* os) { *os << c.name; }

void expect_refused(const probe_bad_run& c) {
    const probe_run r = run_probe(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

}  // namespace testkit
