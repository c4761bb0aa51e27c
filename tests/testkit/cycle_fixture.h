// A kernel-derived test class whose stages return configured results and record their calls,
// and a recorder of events and records, for the cycle framework tests.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "cycle/base/cycle.h"
#include "cycle/base/kernel.h"

namespace cycle_test {

using namespace tarnwick;

struct recorded_record {
    int channel;
    output_record record;
};

struct probe {
    std::array<int, cycle_slot_count> results{};
    std::vector<int> events;
    std::vector<std::string> calls;
    std::vector<recorded_record> records;
    std::vector<int> channels_to_register;  // registered by the init stage
    std::vector<std::pair<int, int>> emit_in_run;  // (channel, type) sent by the run stage

    probe() { results.fill(1); }
};

// The probe of the test class record currently being run.
probe& current_probe();

// A fresh test class: kernel parent, every slot its own recording stage.
cycle_class make_test_class();

// Runs cycle_start and cycle_run with an argument vector; returns the run code, or -1 when the
// start failed.
int start_and_run(cycle_class* c, const std::vector<std::string>& args);

// Records every event of a cycle into current_probe().events.
void record_events(cycle_class* c);

// A handler pair that records into current_probe().records.
int record_handler(cycle_class* c, output_record* r);

// The texts of the error records (type 101) that reached the channel 0 of a message_cycle.
std::vector<std::string>& captured_messages();

// A test cycle that is the current message cycle while it lives, at the default message
// level; its channel 0 collects into captured_messages(), which starts empty.
struct message_cycle {
    cycle_class c = make_test_class();
    message_cycle();
    ~message_cycle();
    message_cycle(const message_cycle&) = delete;
    message_cycle& operator=(const message_cycle&) = delete;
};

}  // namespace cycle_test
