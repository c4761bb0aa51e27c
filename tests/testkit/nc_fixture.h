// A test job for the NC output layer: a test cycle whose channels use the POF line handlers
// (and the exchange-form handlers), writing into a file of a scratch directory, with a job
// begun (and ended with the fixture) and the cycle made the layer's current output cycle.
// The NC state, the frames, the computation scale and the value stack start as in a fresh
// process. Records of channels 31, 32 and
// 36 are also kept with their channel numbers.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cycle/base/cycle.h"
#include "cycle/output/nc_feed.h"
#include "testkit/cycle_fixture.h"
#include "testkit/testkit.h"

namespace cycle_test {

struct channel_record {
    int channel;
    output_record record;
};

class nc_job {
public:
    // Parameters (name, value) of the cycle; the job begins at once unless begin is false.
    explicit nc_job(const std::vector<std::pair<std::string, std::string>>& params = {},
                    const char* short_name = "tstCyc", bool begin = true);
    ~nc_job();
    nc_job(const nc_job&) = delete;
    nc_job& operator=(const nc_job&) = delete;

    void begin();
    void end();
    cycle_class* cycle() { return &c_; }

    // Every line written so far, object numbers replaced by '#'.
    std::vector<std::string> lines();
    // The lines written after the last call of mark() (or after the job header).
    std::vector<std::string> lines_since_mark();
    void mark();
    // Records sent on channels 31, 32 and 36 since the last clear.
    std::vector<channel_record>& records() { return records_; }

    // Two rapids with points off move the modal state to 2 (as after the first two moves of a
    // process), then nc_reset.
    static void warm_up();

private:
    testkit::scratch_dir dir_;
    cycle_class c_;
    std::FILE* file_ = nullptr;
    std::size_t mark_ = 0;
    bool begun_ = false;
    std::vector<channel_record> records_;
};

// A move to (x, y, z) through the NC output in the given mode.
inline void nc_move(double x, double y, double z, int mode) {
    vec3 p{x, y, z};
    (void)nc_output_move(&p, mode);
}

}  // namespace cycle_test
