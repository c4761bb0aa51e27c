// The exit status of a test program whose every test that ran was skipped.
#pragma once

namespace testkit {

inline constexpr int test_main_skipped = 77;

}  // namespace testkit
