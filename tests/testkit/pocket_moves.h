// Records the moves and values the pocket element output sends to the current pocket cycle as
// short texts, for the tests of the pocket output and the ring traversal.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cycle/base/cycle.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/kernel/pocket_state.h"

namespace testkit {

// Logs every record of the pocket cycle as a short text: "rxy X Y", "rz Z", "fxy X Y", "fz Z",
// "fxyz X Y Z", "arc F X Y", "value N T", "arg N T", "cbegin", "cend", "pbegin N", "pend N".
class pocket_move_recorder {
public:
    // Records on target (the recorder's own cycle record when null).
    explicit pocket_move_recorder(tarnwick::cycle_class* target = nullptr)
        : target_(target != nullptr ? target : &cycle_) {
        current_ = this;
        for (int channel : {10, 12, 31})
            EXPECT_EQ(tarnwick::cycle_channel_register(target_, channel, record, record, 1), 1);
        tarnwick::g_pocket_state.pocket_current_cycle = target_;
    }
    ~pocket_move_recorder() {
        tarnwick::g_pocket_state.pocket_current_cycle = nullptr;
        tarnwick::cycle_channels_free(target_);
        current_ = nullptr;
    }
    pocket_move_recorder(const pocket_move_recorder&) = delete;
    pocket_move_recorder& operator=(const pocket_move_recorder&) = delete;

    [[nodiscard]] const std::vector<std::string>& log() const { return log_; }
    [[nodiscard]] const std::vector<tarnwick::vec3>& xyz() const { return xyz_; }
    [[nodiscard]] int count_prefix(const std::string& p) const {
        int n = 0;
        for (const std::string& s : log_) n += s.rfind(p, 0) == 0 ? 1 : 0;
        return n;
    }
    [[nodiscard]] int index_of(const std::string& s) const {
        for (std::size_t i = 0; i < log_.size(); ++i)
            if (log_[i] == s) return static_cast<int>(i);
        return -1;
    }
    void clear() {
        log_.clear();
        xyz_.clear();
    }

private:
    static int record(tarnwick::cycle_class*, output_record* r) {
        char t[1200];
        switch (r->type) {
            case 3101: std::snprintf(t, sizeof t, "rxy %g %g", r->move.x, r->move.y); break;
            case 3102: std::snprintf(t, sizeof t, "rz %g", r->move.z); break;
            case 3111: std::snprintf(t, sizeof t, "fxy %g %g", r->move.x, r->move.y); break;
            case 3112: std::snprintf(t, sizeof t, "fz %g", r->move.z); break;
            case 3113:
                std::snprintf(t, sizeof t, "fxyz");
                current_->xyz_.push_back({r->move.x, r->move.y, r->move.z});
                break;
            case 3121:
                std::snprintf(t, sizeof t, "arc %d %g %g", r->move.flag, r->move.x, r->move.y);
                break;
            case 3131: std::snprintf(t, sizeof t, "value %s %s", r->pair.name, r->pair.text); break;
            case 301: std::snprintf(t, sizeof t, "arg %s %s", r->pair.name, r->pair.text); break;
            case 3001: std::snprintf(t, sizeof t, "cbegin"); break;
            case 3002: std::snprintf(t, sizeof t, "cend"); break;
            case 5001: std::snprintf(t, sizeof t, "pbegin %d", r->job.number); break;
            case 5002: std::snprintf(t, sizeof t, "pend %d", r->job.number); break;
            default: return 1;
        }
        current_->log_.emplace_back(t);
        return 1;
    }

    tarnwick::cycle_class cycle_{};
    tarnwick::cycle_class* target_;
    std::vector<std::string> log_;
    std::vector<tarnwick::vec3> xyz_;
    static inline pocket_move_recorder* current_ = nullptr;
};

}  // namespace testkit
