// The NC test job.
#include "testkit/nc_fixture.h"

#include <algorithm>
#include <regex>
#include <sstream>

#include "curves/cspline.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/emit.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/mem.h"
#include "cycle/base/nc_state.h"
#include "cycle/base/param_list.h"
#include "cycle/output/kvx_writer.h"
#include "cycle/output/nc_feed.h"
#include "cycle/output/nc_output.h"
#include "cycle/output/pof_writer.h"
#include "geom/csys.h"
#include "cycle/output/tool_defs.h"

namespace cycle_test {
namespace {

// The hooks below are plain functions that get no job pointer, so they find the live job's list
// here. The constructor sets it and the destructor clears it, which allows one job at a time.
std::vector<channel_record>* g_records = nullptr;

int record_31(cycle_class*, output_record* r, std::uintptr_t) {
    g_records->push_back({31, *r});
    return 1;
}
int record_32(cycle_class*, output_record* r, std::uintptr_t) {
    g_records->push_back({32, *r});
    return 1;
}
int record_36(cycle_class*, output_record* r, std::uintptr_t) {
    g_records->push_back({36, *r});
    return 1;
}

}  // namespace

nc_job::nc_job(const std::vector<std::pair<std::string, std::string>>& params,
               const char* short_name, bool start)
    : c_(make_test_class()) {
    // Every job starts from the state of a fresh process, whatever ran before it.
    point_collector_free(g_nc_state.point_buffer);
    // The old point buffer is freed first, because this assignment overwrites the only pointer to
    // it used here.
    g_nc_state = nc_state{};
    const vec3 origin{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    csys_set_a(&origin, &x, &y, &z);
    csys_set_b(&origin, &x, &y, &z);
    (void)csys_init();
    comp_scale = 1.0;
    value_stack_reset(0.0, 0);
    num_precision_set(num_precision_default);
    c_.short_name = short_name;
    // param_set returns the list to use from then on, so its result is stored back on each pass.
    for (const auto& [name, value] : params)
        c_.params = param_set(c_.params, name.c_str(), value.c_str(), 21);
    for (int ch : {0, 1, 2, 10, 11, 12, 30, 31, 32, 36, 41, 42})
        (void)cycle_channel_register(&c_, ch, pof_line_handler(ch), pof_kvx_handler(ch), 1);
    g_records = &records_;
    (void)cycle_hook_add(&c_, 31, record_31, 0, record_31, 0);
    (void)cycle_hook_add(&c_, 32, record_32, 0, record_32, 0);
    (void)cycle_hook_add(&c_, 36, record_36, 0, record_36, 0);
    file_ = std::fopen("out.pof", "w");
    pof_select_output(file_);
    nc_set_context(&c_);
    // begin() emits a line and then reads the file back, so the file, the channels and the context
    // must be set up by now.
    if (start) begin();
}

nc_job::~nc_job() {
    // The closing line still needs the channels, the context and the open file, so it goes out
    // before they are torn down.
    if (begun_) end();
    nc_set_context(nullptr);
    point_collector_free(g_nc_state.point_buffer);
    // The next job's constructor frees this pointer again; left stale, it would be freed twice.
    g_nc_state.point_buffer = nullptr;
    pof_select_output(nullptr);
    if (file_ != nullptr) std::fclose(file_);
    cycle_channels_free(&c_);
    if (c_.tool_definitions != nullptr) {
        tool_defs_free(c_.tool_definitions);
        sys_free(c_.tool_definitions);
    }
    param_list_free(c_.params);
    param_list_free(c_.cfg);
    g_records = nullptr;
}

void nc_job::begin() {
    begun_ = true;
    emit_text_pair(&c_, 0, 103, "cycle", "test cycle");
    // Marking after the header keeps it out of lines_since_mark().
    mark();
    records_.clear();
}

void nc_job::end() {
    // Clearing the flag keeps the destructor from writing a second ending when a test has called
    // end() itself.
    begun_ = false;
    emit_text_pair(&c_, 0, 104, "cycleEnd", "test cycle");
}

std::vector<std::string> nc_job::lines() {
    // The file is read back by name while file_ is still open, so buffered output must be flushed
    // first.
    std::fflush(file_);
    std::istringstream in(testkit::read_file("out.pof"));
    std::vector<std::string> v;
    // For example, "oM[12](" becomes "oM[#](", so comparisons don't depend on the numbering.
    const std::regex number(R"((o[MLAP])\[\d+\]\()");
    for (std::string line; std::getline(in, line);) v.push_back(std::regex_replace(line, number, "$1[#]("));
    return v;
}

std::vector<std::string> nc_job::lines_since_mark() {
    const auto all = lines();
    // The clamp gives an empty result if the file has fewer lines than the mark.
    return std::vector<std::string>(all.begin() + static_cast<long>(std::min(mark_, all.size())), all.end());
}

void nc_job::mark() { mark_ = lines().size(); }

void nc_job::warm_up() {
    nc_enable_points(0);
    vec3 p{0, 0, 0};
    (void)nc_output_move(&p, 0);
    (void)nc_output_move(&p, 0);
    nc_enable_points(1);
    (void)nc_reset();
}

}  // namespace cycle_test
