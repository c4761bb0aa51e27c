// A test cycle for tool definitions: it captures channels 0, 2, 10 and 11 as text lines
// ("P" parameter records, "E" error records, "A" cycle arguments, "V" tool values, "L" tool text
// lines, "C" text records) and holds a keyword or parameter list.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/param_list.h"
#include "cycle/output/tool_defs.h"
#include "testkit/cycle_fixture.h"
#include "testkit/testkit.h"

namespace cycle_test {

inline std::vector<std::string> g_out;

inline int capture(cycle_class*, output_record* r) {
    switch (r->type) {
        case 100: g_out.push_back("P " + std::string(r->pair.name) + "=" + r->pair.text); break;
        case 101: g_out.push_back("E " + std::string(r->pair.text)); break;
        case 301: g_out.push_back("A " + std::string(r->pair.name) + "=" + r->pair.text); break;
        case 3131: g_out.push_back("V " + std::string(r->pair.name) + "=" + r->pair.text); break;
        case 3199: g_out.push_back("L " + std::string(r->single.text)); break;
        case 1001: g_out.push_back("C " + std::string(r->single.text)); break;
        default: g_out.push_back("? " + std::to_string(r->type)); break;
    }
    return 1;
}

using entries = std::vector<std::pair<std::string, std::string>>;

// A test cycle that captures channels 0, 2, 10 and 11, with a keyword or parameter list.
struct tool_cycle {
    testkit::scratch_dir dir;
    cycle_class c = make_test_class();

    explicit tool_cycle(bool keyword, const entries& list) {
        g_out.clear();
        num_precision_set(num_precision_default);
        for (int ch : {0, 2, 10, 11}) (void)cycle_channel_register(&c, ch, capture, capture, 1);
        c.keyword_mode = keyword ? 1 : 0;
        c.keyword_output = 1;
        // Keyword lists keep file order and repeats: build them back to front.
        param_list** target = keyword ? &c.cfg : &c.params;
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (keyword) {
                param_list* node = param_node_new(it->first.c_str(), it->second.c_str(), 0);
                node->next = *target;
                *target = node;
            } else {
                *target = param_set(*target, it->first.c_str(), it->second.c_str(), 21);
            }
        }
    }
    ~tool_cycle() {
        if (c.tool_definitions != nullptr) {
            tool_defs_free(c.tool_definitions);
            sys_free(c.tool_definitions);
        }
        param_list_free(c.cfg);
        param_list_free(c.params);
        c.cfg = c.params = nullptr;
        cycle_channels_free(&c);
    }
    const std::vector<std::string>& run() {
        tool_defs_output(stdout, &c);
        return g_out;
    }
};

inline bool has(const std::vector<std::string>& out, const std::string& line) {
    return std::find(out.begin(), out.end(), line) != out.end();
}
inline int count_prefix(const std::vector<std::string>& out, const std::string& prefix) {
    return static_cast<int>(std::count_if(out.begin(), out.end(), [&](const std::string& s) {
        return s.starts_with(prefix);
    }));
}

}  // namespace cycle_test
