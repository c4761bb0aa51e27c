// Runs the developer probe as a program and reads what it prints: the rings (blank-line
// separated point lines, '#' comment lines) and the summary lines ("name value").
#pragma once

#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace testkit {

struct probe_run {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the probe with the arguments in the current directory (its output goes to out.txt and
// err.txt there).
[[nodiscard]] probe_run run_probe_here(const std::string& args);
// The same in a fresh scratch directory.
[[nodiscard]] probe_run run_probe(const std::string& args);

using probe_ring = std::vector<std::pair<double, double>>;

struct probe_output {
    std::vector<probe_ring> rings;
    std::vector<int> kinds;  // from "# triangle I kind K" comments
    std::vector<std::pair<std::string, double>> summary;

    // The value of a summary line; a test failure and NaN when there is none.
    [[nodiscard]] double value(const std::string& name) const;
};

[[nodiscard]] probe_output parse_probe_output(const std::string& text);
// A copy of a polygon file's text with one to six seeded edits (characters replaced, inserted or
// deleted, drawn from the characters polygon files are made of), for fuzzing the readers.
[[nodiscard]] std::string mutated_polygon_text(const std::string& corpus, std::mt19937& g);
// A probe run that must be refused: exit status 2, the message on standard error, nothing on
// standard output.
struct probe_bad_run {
    const char* name;
    std::string args;
    const char* message;
};
void PrintTo(const probe_bad_run& c, std::ostream* os);
void expect_refused(const probe_bad_run& c);
// Shoelace area of a ring given without its closing point.
[[nodiscard]] double probe_ring_area(const probe_ring& ring);

// True when text has line as one whole line.
inline bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

}  // namespace testkit
