// Guards for the curve tests: a sink for the lines and messages sent through the current
// output cycle, and the fitting step of the line/arc fitting set for one test.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "curves/zmil_lines_arcs.h"
#include "cycle/base/cycle.h"
#include "cycle/base/nc_state.h"

namespace testkit {

// The current output cycle while it lives: channel 0 (messages) and the exchange-form text
// channel 32 collect their texts into lines.
struct text_sink {
    tarnwick::cycle_class c{};
    std::vector<std::string> lines;
    inline static text_sink* current = nullptr;

    text_sink() {
        current = this;
        (void)tarnwick::cycle_channel_register(&c, 0, record, record, 1);
        (void)tarnwick::cycle_channel_register(&c, 32, record, record, 1);
        tarnwick::nc_set_context(&c);
    }
    ~text_sink() {
        tarnwick::nc_set_context(nullptr);
        tarnwick::cycle_channels_free(&c);
        current = nullptr;
    }
    text_sink(const text_sink&) = delete;
    text_sink& operator=(const text_sink&) = delete;
    static int record(tarnwick::cycle_class*, output_record* r) {
        current->lines.emplace_back(r->type == 4101 ? r->single.text : r->pair.text);
        return 1;
    }
    [[nodiscard]] bool has(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

struct fit_step {
    double saved = tarnwick::zmil_fit_tolerance_get();
    explicit fit_step(double step) { tarnwick::zmil_fit_tolerance_set(step); }
    ~fit_step() { tarnwick::zmil_fit_tolerance_set(saved); }
    fit_step(const fit_step&) = delete;
    fit_step& operator=(const fit_step&) = delete;
};

}  // namespace testkit
