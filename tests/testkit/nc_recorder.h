// Records what the linking code hands out while the recorder lives: the moves that reach the
// point sink (with their flags), the sink's flush and event calls, and the NC output layer's
// records (motion marks and part blocks on channel 12, marked points on channel 36, numbered
// messages on channel 0), all in one ordered log of short texts. It installs a cycle of its own
// as the current output cycle and restores no cycle and the default message level when it
// goes. Header only.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cycle/base/cycle.h"
#include "cycle/base/messages.h"
#include "cycle/base/nc_state.h"
#include "paths/sink.h"

namespace testkit {

class nc_recorder {
public:
    struct move {
        tarnwick::vec3 p;
        int flag;
    };

    nc_recorder() {
        current_ = this;
        for (int channel : {0, 12, 36})
            (void)tarnwick::cycle_channel_register(&cycle_, channel, record, record, 1);
        tarnwick::nc_set_context(&cycle_);
        tarnwick::msg_level_set(0, 9);
        tarnwick::sink_reset();
        (void)tarnwick::sink_callbacks_set(on_move, on_flush_b, on_flush_a);
        tarnwick::sink_events_set(1, on_event_a, on_event_b);
    }
    ~nc_recorder() {
        tarnwick::sink_callbacks_clear();
        tarnwick::sink_events_set(0, nullptr, nullptr);
        tarnwick::msg_level_set(0, tarnwick::msg_level_default);
        tarnwick::nc_set_context(nullptr);
        tarnwick::cycle_channels_free(&cycle_);
        current_ = nullptr;
    }
    nc_recorder(const nc_recorder&) = delete;
    nc_recorder& operator=(const nc_recorder&) = delete;

    // Every event in order: "move x y z flag", "mark N" (the motion mark code), "begin NAME DATA",
    // "end NAME DATA", "marked F x y z", "msg TEXT", "flush_a", "flush_b", "event_a", "event_b".
    [[nodiscard]] const std::vector<std::string>& log() const { return log_; }
    [[nodiscard]] const std::vector<move>& moves() const { return moves_; }
    [[nodiscard]] int count(const std::string& line) const {
        int n = 0;
        for (const std::string& s : log_) n += s == line ? 1 : 0;
        return n;
    }
    void clear() {
        log_.clear();
        moves_.clear();
    }
    // The answer of the sink's move callback (a negative one makes the sink fail).
    void move_answer(int answer) { move_answer_ = answer; }
    // Only the moves to this x, y fail (with -1).
    void fail_at_xy(double x, double y) {
        fail_xy_ = true;
        fail_x_ = x;
        fail_y_ = y;
    }

private:
    static int on_move(const tarnwick::vec3* p, int flag) {
        current_->moves_.push_back({*p, flag});
        char text[128];
        std::snprintf(text, sizeof text, "move %.6g %.6g %.6g %d", p->x, p->y, p->z, flag);
        current_->log_.emplace_back(text);
        if (current_->fail_xy_) return p->x == current_->fail_x_ && p->y == current_->fail_y_ ? -1 : 0;
        return current_->move_answer_;
    }
    static int on_flush_a() {
        current_->log_.emplace_back("flush_a");
        return 0;
    }
    static int on_flush_b() {
        current_->log_.emplace_back("flush_b");
        return 0;
    }
    static int on_event_a(int, double, double) {
        current_->log_.emplace_back("event_a");
        return 0;
    }
    static int on_event_b(int, double, double) {
        current_->log_.emplace_back("event_b");
        return 0;
    }
    static int record(tarnwick::cycle_class*, output_record* r) {
        char text[700];
        if (r->type == 5005) {
            std::snprintf(text, sizeof text, "mark %d", r->job.kind);
        } else if (r->type == 5001 || r->type == 5002) {
            std::snprintf(text, sizeof text, "%s %s %s", r->type == 5001 ? "begin" : "end",
                          r->job.name, r->job.data);
        } else if (r->type == 3103 || r->type == 3113) {
            std::snprintf(text, sizeof text, "marked %d %.6g %.6g %.6g", r->type == 3113 ? 1 : 0,
                          r->move.x, r->move.y, r->move.z);
        } else if (r->type == 101) {
            std::snprintf(text, sizeof text, "msg %s", r->pair.text);
        } else {
            std::snprintf(text, sizeof text, "record %d", r->type);
        }
        current_->log_.emplace_back(text);
        return 1;
    }

    tarnwick::cycle_class cycle_{};
    std::vector<std::string> log_;
    std::vector<move> moves_;
    int move_answer_ = 0;
    bool fail_xy_ = false;
    double fail_x_ = 0.0;
    double fail_y_ = 0.0;
    inline static nc_recorder* current_ = nullptr;
};

}  // namespace testkit
