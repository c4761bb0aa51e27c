// The job part number read from "ppJobID": every reader of it (the 3D stage, the NC output's
// job end and the pocket run) gets the same number, and a value that does not fit the record's
// 32-bit field is no number rather than a truncated one.
#include <gtest/gtest.h>

#include <cstdint>

#include "cycle/base/param_list.h"

namespace tarnwick {
namespace {

struct job_id_case {
    const char* value;  // null: no "ppJobID" in the list
    std::int32_t expected;
};

TEST(ParamJobId, PositiveThirtyTwoBitNumbersOnly) {
    const job_id_case cases[] = {
        {nullptr, 0},       {"12", 12},          {"1", 1},
        {"0", 0},           {"-5", 0},           {"abc", 0},
        {"7x", 7},          {" 42", 42},         {"2147483647", INT32_MAX},
        {"2147483648", 0},  {"4294967308", 0},   {"99999999999999999999999", 0},
    };
    for (const job_id_case& c : cases) {
        param_list_owner list{param_set(nullptr, "other", "3", param_from_module)};
        if (c.value != nullptr) list.reset(param_set(list.release(), "ppJobID", c.value, param_from_module));
        EXPECT_EQ(param_job_id(list.get()), c.expected) << (c.value != nullptr ? c.value : "(missing)");
    }
    EXPECT_EQ(param_job_id(nullptr), 0);
}

}  // namespace
}  // namespace tarnwick
