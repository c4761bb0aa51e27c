// Runs the host program in the current directory and returns what it printed: standard
// output, standard error (through the file host.err) and the exit status.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace e2e {

struct host_result {
    std::string out;
    std::string err;
    int status;
};

inline host_result run_host(const std::string& args) {
    const std::string command = testkit::host_program_path() + " " + args + " 2>host.err";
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

}  // namespace e2e
