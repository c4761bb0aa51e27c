// The main function of every test program. A run in which no test passed and none failed
// (each was skipped for a fixture missing on this machine, or all are disabled) ends with
// test_main_skipped, which CTest reports as a skip; any failure keeps GoogleTest's own failing
// status, so a suite whose only test fails is never mistaken for a skipped one.
#include <gtest/gtest.h>

#include "testkit/test_main.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    const ::testing::UnitTest& u = *::testing::UnitTest::GetInstance();
    // No test passed and none failed: every one that ran was skipped, or none ran (a suite of
    // disabled tests).
    const bool all_skipped = status == 0 && u.successful_test_count() == 0 && u.failed_test_count() == 0;
    return all_skipped ? testkit::test_main_skipped : status;
}
