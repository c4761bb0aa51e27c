// Sub-command "kvx-dump": reads an exchange file with the module's element reader and prints
// its header and one line per element, so that a file's structure can be checked by eye or by
// a script.
#include <cstdio>
#include <string>

#include "models/kvx_elem.h"
#include "probe.h"

namespace tarnwick::probe {
namespace {

// The text with every byte outside the printable range written as \ddd, and '\' doubled.
std::string shown(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        // Taken as unsigned so that bytes from 128 up keep their value; a signed char would turn
        // them negative and print a huge number.
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 32 || c > 126) {
            char code[8];
            // The code is decimal with three digits, not octal: a line feed becomes \010 and byte
            // 200 becomes \200. Doubling the backslash above keeps such a code distinct from the
            // same characters in the text.
            std::snprintf(code, sizeof code, "\\%03u", static_cast<unsigned>(c));
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Braces and 'v' elements have line forms of their own and return early. The other kinds share the
// name and optional index, after which 'm' prints its body and the rest print their arguments.
void print_elem(const kvx_elem& e) {
    switch (e.kind) {
        case '{':
        case '}': std::printf("%c\n", static_cast<char>(e.kind)); return;
        case 'v':
            std::printf("v name=%s value=\"%s\"\n", shown(e.name).c_str(), shown(e.index).c_str());
            return;
        default: break;
    }
    std::printf("%c name=%s", static_cast<char>(e.kind), shown(e.name).c_str());
    if (e.index != nullptr) std::printf(" index=%s", shown(e.index).c_str());
    if (e.kind == 'm') {
        // A body held in memory is the value of the first argument and only its length is printed.
        // Without one, the start and end positions are printed instead.
        if (e.args != nullptr && e.args->value != nullptr)
            std::printf(" body=%zu\n", std::string(e.args->value).size());
        else
            std::printf(" long-body=%d..%d\n", e.body_start, e.body_end);
        return;
    }
    for (const kvx_arg* a = e.args; a != nullptr; a = a->next)
        std::printf(" %s[%s]", shown(a->name).c_str(), a->value != nullptr ? shown(a->value).c_str() : "");
    std::printf("\n");
}

}  // namespace

int kvx_dump_command(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "kvx-dump: expected one file name\n");
        return exit_bad_input;
    }
    kvx_header header{};
    std::FILE* f = kvx_file_open(argv[1], &header);
    if (f == nullptr) {
        std::fprintf(stderr, "kvx-dump: %s: cannot be opened or its header is refused\n", argv[1]);
        // The header is cleared on this path too, as the open call was given it to fill before it
        // failed.
        kvx_header_clear(&header);
        return exit_bad_input;
    }
    // The producer may be absent and is then printed as an empty text.
    std::printf("header version=%u.%u content=\"%s\" producer=\"%s\"\n",
                static_cast<unsigned>(header.version_major), static_cast<unsigned>(header.version_minor),
                shown(header.content).c_str(), header.producer != nullptr ? shown(header.producer).c_str() : "");
    kvx_elem e{};
    kvx_elem_clear(&e);
    int count = 0;
    // One element object is reused for each read and cleared once after the loop. Any result other
    // than 1 ends the loop, and the count covers the elements printed up to then.
    while (kvx_read_elem(f, &e) == 1) {
        print_elem(e);
        ++count;
    }
    kvx_elem_clear(&e);
    std::printf("elements %d\n", count);
    kvx_file_close(f);
    kvx_header_clear(&header);
    return exit_ok;
}

void kvx_dump_help(std::FILE* out) {
    std::fputs(
        "  kvx-dump FILE\n"
        "      reads an exchange (KVX) file and prints \"header version=M.N content=... producer=...\",\n"
        "      then one line per element until the end of the file or the first syntax error:\n"
        "      \"o name=N [index=I] arg[value] ...\", \"m name=N [index=I] body=LENGTH\" or\n"
        "      \"m ... long-body=START..END\" (stream positions of a body left in the file),\n"
        "      \"v name=N value=\\\"TEXT\\\"\", \"{\" or \"}\"; last \"elements COUNT\". Bytes outside\n"
        "      the printable range are shown as \\ddd.\n",
        out);
}

}  // namespace tarnwick::probe
