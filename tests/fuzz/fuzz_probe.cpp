// libFuzzer harness of the developer probe's commands, run in process one after another: the
// polygon, boundary, exchange-file, model, contact and grid operations on fuzzed files and
// fuzzed numbers. A crash, a sanitizer report, a hang or unbounded memory is a finding; a
// refusal (status 1 or 2) is not.
//
// Input: a first line "COMMAND N0 N1 N2 N3 N4 N5" (the command by its number in the table
// below, modulo its length; the numbers are passed on as the texts they are, so "nan" or
// "1e400" reach the commands too), then the first file, then optionally a line "#FILE2" and
// the second file. Model commands read the first file as m.stl (ASCII or binary STL).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "probe.h"

namespace {

namespace probe = tarnwick::probe;

// One fuzzed command: the runner and its argument vector, where "A" and "B" stand for the two
// files, "M" for the model file and "@0" to "@5" for the fuzzed numbers.
struct fuzz_probe_command {
    int (*run)(int argc, char** argv);
    std::vector<const char*> args;
};

const std::vector<fuzz_probe_command>& fuzz_probe_commands() {
    static const std::vector<fuzz_probe_command> table = {
        {probe::kont2d_command, {"kont2d", "union", "A", "B"}},
        {probe::kont2d_command, {"kont2d", "difference", "A", "B"}},
        {probe::kont2d_command, {"kont2d", "triangulate", "A"}},
        {probe::region_command, {"region", "intersection", "A", "B"}},
        {probe::region_command, {"region", "offset", "@0", "A"}},
        {probe::region_command, {"region", "normalize", "A"}},
        {probe::bnd_command, {"bnd", "A", "--shrink", "@0", "--offset", "@1", "--nested", "@2"}},
        {probe::intervals_command, {"intervals", "A", "@0", "@1", "@2", "@3", "--contact", "@4"}},
        {probe::inside_command, {"bnd-inside", "A", "@0", "@1"}},
        {probe::kvx_dump_command, {"kvx-dump", "A"}},
        {probe::model_info_command, {"model-info", "M", "--kind", "3", "--any"}},
        {probe::model_info_command, {"model-info", "M", "--kind", "4"}},
        {probe::drop_command, {"drop", "M", "--tool", "ball:@0", "--grid", "@1", "@2", "@3", "@4", "5"}},
        {probe::drop_command, {"drop", "M", "--tool", "torus:@0,@1", "--kind", "4", "--at", "@2", "@3"}},
        {probe::trace_command, {"trace", "M", "--tool", "ball:@0", "--line", "@1", "@2", "@3", "@4"}},
        {probe::raster_command, {"raster", "M", "@0", "@1", "@2", "5", "5"}},
        {probe::dircontact_command,
         {"dircontact", "M", "--tool", "flat:@0", "--at", "@1,@2,@3", "--dir", "@4,@5,-1", "--reach", "2"}},
        {probe::hull_command, {"hull", "A"}},
        {probe::tri_tri_command, {"tri-tri", "A"}},
        {probe::seg2d_command, {"seg2d", "A", "B", "--tol", "@0", "--mode", "1"}},
        {probe::dropnet_command,
         {"dropnet", "M", "--tool", "ball:@0", "--grid", "@1", "@2", "6", "6", "@3", "@4"}},
        {probe::arcfilter_command, {"arcfilter", "A", "out.kvx", "@0"}},
        {probe::refine_command, {"refine", "M", "B", "--tool", "ball:@0", "--reach", "1"}},
        {probe::tri_write_command, {"tri-write", "M", "out.3df"}},
    };
    return table;
}

void fuzz_probe_write(const char* path, std::string_view bytes) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    if (std::fclose(f) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/tw-fuzz-probe-XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) std::abort();
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t line_end = input.find('\n');
    const std::string head(input.substr(0, line_end));
    std::string_view first = line_end == std::string_view::npos ? std::string_view{} : input.substr(line_end + 1);
    std::string_view second;
    if (const std::size_t at = first.find("#FILE2\n"); at != std::string_view::npos) {
        second = first.substr(at + 7);
        first = first.substr(0, at);
    }
    // The command and up to six number texts of the first line; missing numbers are 1.
    std::vector<std::string> words;
    for (std::size_t at = 0; at < head.size() && words.size() < 7;) {
        const std::size_t start = head.find_first_not_of(' ', at);
        if (start == std::string::npos) break;
        const std::size_t end = head.find(' ', start);
        words.push_back(head.substr(start, end == std::string::npos ? std::string::npos : end - start));
        at = end == std::string::npos ? head.size() : end;
    }
    const auto& table = fuzz_probe_commands();
    const std::size_t pick = words.empty() ? 0 : std::strtoul(words[0].c_str(), nullptr, 10) % table.size();
    const fuzz_probe_command& c = table[pick];

    fuzz_probe_write("a.txt", first);
    fuzz_probe_write("b.txt", second);
    fuzz_probe_write("m.stl", first);
    std::vector<std::string> args;
    for (const char* a : c.args) {
        const std::string_view arg(a);
        if (arg == "A") {
            args.emplace_back("a.txt");
        } else if (arg == "B") {
            args.emplace_back("b.txt");
        } else if (arg == "M") {
            args.emplace_back("m.stl");
        } else {
            // Number slots "@0" to "@5", alone or inside a text such as "ball:@0".
            std::string text(arg);
            for (std::size_t at = text.find('@'); at != std::string::npos && at + 1 < text.size();
                 at = text.find('@', at)) {
                const std::size_t slot = static_cast<std::size_t>(text[at + 1] - '0') + 1;
                const std::string value = slot < words.size() ? words[slot] : "1";
                text.replace(at, 2, value);
                at += value.size();
            }
            args.push_back(text);
        }
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    (void)c.run(static_cast<int>(args.size()), argv.data());
    return 0;
}
