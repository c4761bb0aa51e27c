// The rest run's entry on whole keyword jobs: a model that cannot be loaded is named in a
// message, and memory that runs out for a work array (std::bad_alloc from a growing vector)
// ends the run with -1 and message 2001 instead of throwing, and leaves nothing behind that
// changes the next run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cycle/base/alloc_fault.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/cycle.h"
#include "cycle/base/messages.h"
#include "cycle/base/nc_state.h"
#include "geom/csys.h"
#include "rest/zones/rest.h"
#include "testkit/model_files.h"
#include "testkit/testkit.h"

namespace tw = tarnwick;

namespace {

// What a run sends on the output cycle: numbered messages ("msg TEXT", channel 0), the part
// and motion records of channel 12 ("record TYPE") and the tool positions of channel 31
// ("point TYPE x y z").
class rest_entry_recorder {
public:
    rest_entry_recorder() {
        current_ = this;
        for (int channel : {0, 12, 31}) (void)tw::cycle_channel_register(&cycle_, channel, record, record, 1);
        tw::nc_set_context(&cycle_);
        tw::msg_level_set(0, 9);
    }
    ~rest_entry_recorder() {
        tw::msg_level_set(0, tw::msg_level_default);
        tw::nc_set_context(nullptr);
        tw::cycle_channels_free(&cycle_);
        current_ = nullptr;
    }
    rest_entry_recorder(const rest_entry_recorder&) = delete;
    rest_entry_recorder& operator=(const rest_entry_recorder&) = delete;
    [[nodiscard]] const std::vector<std::string>& log() const { return log_; }

private:
    static int record(tw::cycle_class*, output_record* r) {
        char text[700];
        if (r->type == 101) {
            std::snprintf(text, sizeof text, "msg %s", r->pair.text);
        } else if (r->type >= 3100 && r->type < 3200) {
            std::snprintf(text, sizeof text, "point %d %.6f %.6f %.6f", r->type, r->modal.x, r->modal.y, r->modal.z);
        } else {
            std::snprintf(text, sizeof text, "record %d", r->type);
        }
        current_->log_.emplace_back(text);
        return 1;
    }

    tw::cycle_class cycle_{};
    std::vector<std::string> log_;
    inline static rest_entry_recorder* current_ = nullptr;
};

class RestEntry : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_block();
        // A valley along y: two flanks rising at 30 degrees from x = 0 to x = +-10.
        const double h = 10.0 * std::tan(30.0 * 3.14159265358979323846 / 180.0);
        testkit::write_file("valley.stl", testkit::stl_ascii_text({
                                              testkit::up_facet({0, 0, 0}, {10, 0, h}, {10, 40, h}),
                                              testkit::up_facet({0, 0, 0}, {10, 40, h}, {0, 40, 0}),
                                              testkit::up_facet({0, 0, 0}, {0, 40, 0}, {-10, 40, h}),
                                              testkit::up_facet({0, 0, 0}, {-10, 40, h}, {-10, 0, h}),
                                          }));
    }
    void TearDown() override {
        tw::alloc_fault_arm_new(0);
        fresh_block();
    }
    static void fresh_block() {
        tw::g_cfg_block = tw::cfg_block_record{};
        tw::comp_scale = 1.0;
        tw::csys_scale_by(1.0);
    }
    static void write_job(const std::string& model) {
        testkit::write_file("job.CFG", "*APPROX      " + model +
                                           "\n*METHOD      2\n*FRTYP       1\n*FRRADIUS    2\n"
                                           "*REF_FRTYP   1\n*REF_RADIUS  6\n*ZCONDITION  0\n"
                                           "*SICHEBENE   60\n");
    }
    // One run of the job from the keyword block's defaults, with what it sent.
    struct run_log {
        int result;
        std::vector<std::string> log;
    };
    static run_log run(int fault_at = 0) {
        fresh_block();
        rest_entry_recorder rec;
        tw::alloc_fault_arm_new(fault_at);
        const int result = tw::rest_cycle_run("job.CFG");
        tw::alloc_fault_arm_new(0);
        return {result, rec.log()};
    }
    static bool has(const run_log& r, const std::string& line) {
        for (const std::string& l : r.log)
            if (l == line) return true;
        return false;
    }
    static int count_prefix(const run_log& r, const std::string& prefix) {
        int n = 0;
        for (const std::string& l : r.log) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    testkit::scratch_dir dir_;
};

TEST_F(RestEntry, ModelThatCannotBeLoadedIsNamed) {
    std::filesystem::create_directory("folder.stl");
    // A text model whose first vertex is not a number: the reader refuses the file.
    testkit::write_file("bad.stl",
                        "solid bad\n  facet normal 0 0 1\n    outer loop\n      vertex 0 0 zero\n"
                        "      vertex 1 0 0\n      vertex 0 1 0\n    endloop\n  endfacet\nendsolid bad\n");
    struct load_case {
        const char* model;
        const char* message;  // the message that names the cause
    };
    const load_case cases[] = {
        {"nope.stl", "msg 1127,nope.stl"},
        {"bad.stl", "msg 1107,bad.stl"},
        {"folder.stl", "msg 1107,folder.stl"},
    };
    for (const load_case& c : cases) {
        write_job(c.model);
        const run_log r = run();
        EXPECT_EQ(r.result, -1) << c.model;
        EXPECT_TRUE(has(r, c.message)) << c.model;
        EXPECT_EQ(count_prefix(r, "msg 1127,") + count_prefix(r, "msg 1107,"), 1) << c.model;
    }
    // No model at all: the set-up's own message, and nothing more about a file.
    write_job("");
    const run_log r = run();
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(count_prefix(r, "msg 1119,"), 1);
    EXPECT_EQ(count_prefix(r, "msg 1127,") + count_prefix(r, "msg 1107,"), 0);
}

TEST_F(RestEntry, MemoryThatRunsOutEndsTheRunWithItsMessage) {
    write_job("valley.stl");
    const run_log first = run();
    ASSERT_GE(first.result, 0);
    ASSERT_GT(count_prefix(first, "point "), 0) << "the job cuts the valley";
    EXPECT_EQ(count_prefix(first, "msg 2001,"), 0);
    // Each of the run's first C++ allocations, and later ones: the run either ends as out of
    // memory or, when the countdown outlasts it or the allocation has a way round (a sort
    // without its keys), writes what the first run wrote.
    int failed = 0;
    for (const int k : {1, 2, 3, 4, 5, 6, 7, 8, 30, 300, 3000, 30000}) {
        const run_log r = run(k);
        if (r.result < 0) {
            ++failed;
            EXPECT_EQ(r.result, -1) << k;
            EXPECT_EQ(count_prefix(r, "msg 2001,"), 1) << k;
        } else {
            EXPECT_EQ(r.log, first.log) << k;
        }
    }
    EXPECT_GE(failed, 2);
    // Nothing of the failed runs reaches the next one.
    EXPECT_EQ(run().log, first.log);
}

}  // namespace
