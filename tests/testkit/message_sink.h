// Collects the numbered messages the module sends while the sink lives: it installs a cycle
// with its own channel 0 as the current output cycle and lets messages of every level through,
// and restores the default level and no cycle when it goes; level_nine lets every level through
// without a sink. Header only: the test program links the cycle framework through its own
// subsystem's library.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "cycle/base/cycle.h"
#include "cycle/base/messages.h"
#include "cycle/base/nc_state.h"

namespace testkit {

class message_sink {
public:
    message_sink() {
        current_ = this;
        (void)tarnwick::cycle_channel_register(&cycle_, 0, record, record, 1);
        tarnwick::nc_set_context(&cycle_);
        tarnwick::msg_level_set(0, 9);
    }
    ~message_sink() {
        tarnwick::msg_level_set(0, tarnwick::msg_level_default);
        tarnwick::nc_set_context(nullptr);
        tarnwick::cycle_channels_free(&cycle_);
        current_ = nullptr;
    }
    message_sink(const message_sink&) = delete;
    message_sink& operator=(const message_sink&) = delete;

    // The texts sent, as "number,value".
    [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }
    [[nodiscard]] bool has(const std::string& line) const {
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }
    void clear() { lines_.clear(); }

private:
    static int record(tarnwick::cycle_class*, output_record* r) {
        current_->lines_.emplace_back(r->pair.text);
        return 1;
    }

    tarnwick::cycle_class cycle_{};
    std::vector<std::string> lines_;
    inline static message_sink* current_ = nullptr;
};

// Lets messages of every level through while it lives, then restores the default level.
struct level_nine {
    level_nine() { tarnwick::msg_level_set(0, 9); }
    ~level_nine() { tarnwick::msg_level_set(0, tarnwick::msg_level_default); }
    level_nine(const level_nine&) = delete;
    level_nine& operator=(const level_nine&) = delete;
};

}  // namespace testkit
