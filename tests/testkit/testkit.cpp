// Test helpers shared by the test programs.
#include "testkit/testkit.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace testkit {

// Gives a test its own working directory, the paths of fixtures and built programs, whole-file
// reading and writing, and standard output as a string. The current directory and the output
// descriptor belong to the whole process, so nested scratch_dir objects must end in reverse order
// and other threads should not depend on either meanwhile.
scratch_dir::scratch_dir() {
    previous_ = std::filesystem::current_path().string();
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable, terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
    std::filesystem::current_path(path_);
}

scratch_dir::~scratch_dir() {
    // With an error code these calls report failure without throwing, which a destructor needs.
    // The directory is left before it is removed.
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string test_data_dir() { return TESTKIT_DATA_DIR; }

std::string shared_models_dir() {
    const char* env = std::getenv("TARNWICK_SHARED_DATA");
    // A set variable wins even if its folder is absent; there is no fall back to the built-in
    // path.
    const std::string dir = env != nullptr ? env : TESTKIT_SHARED_DIR;
    return std::filesystem::is_directory(dir) ? dir : "";
}

std::string module_library_path() { return TESTKIT_LIB_PATH; }
std::string host_program_path() { return TESTKIT_HOST_PATH; }
std::string probe_program_path() { return TESTKIT_PROBE_PATH; }

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string capture_stdout(const std::function<void()>& fn) {
    // Text buffered earlier must go to the real output, not into the capture.
    std::fflush(stdout);
    char name[] = "/tmp/tarnwick-stdout-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    const int saved = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    fn();
    // Flushed before the descriptor is restored, or the tail of fn's output would miss the file.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(fd);
    std::string text = read_file(name);
    std::remove(name);
    return text;
}

std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // A final line end adds no empty line: "a\nb\n" gives two entries.
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    // Stepping by one character finds overlaps: "aa" occurs twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace testkit
