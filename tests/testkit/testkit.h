// Test helpers: a scratch working directory per test, paths of the fixtures and of the shared
// real-world models, and capture of what a piece of code writes to standard output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace testkit {

// Creates a fresh directory under the system's temporary folder, makes it the current
// directory, and on destruction returns to the previous directory and removes it.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};

// Folder of the small fixtures (tests/data).
[[nodiscard]] std::string test_data_dir();
// Folder of the real-world models ($TARNWICK_SHARED_DATA or the build's setting), or "" when
// it is absent.
[[nodiscard]] std::string shared_models_dir();
// The built module, host program and developer probe.
[[nodiscard]] std::string module_library_path();
[[nodiscard]] std::string host_program_path();
// The developer probe (tools/probe).
[[nodiscard]] std::string probe_program_path();

void write_file(const std::string& path, const std::string& content);
[[nodiscard]] std::string read_file(const std::string& path);

// Runs fn with standard output redirected to a file and returns what was written.
[[nodiscard]] std::string capture_stdout(const std::function<void()>& fn);

// The lines of a text, without their line ends.
[[nodiscard]] std::vector<std::string> text_lines(const std::string& text);
// How often what occurs in text, overlapping occurrences included.
[[nodiscard]] int count_of(const std::string& text, const std::string& what);

// Copies s into a fixed text field, truncated and always terminated.
template <std::size_t N>
void set_text(std::array<char, N>& t, const char* s) {
    std::snprintf(t.data(), t.size(), "%s", s);
}

}  // namespace testkit
