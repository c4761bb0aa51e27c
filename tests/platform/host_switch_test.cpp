// The error-log switch by host name: exact matching against the list, the host name reader's
// bounds, and the switch staying off with the shipped (empty) list.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/host_switch.h"

namespace tw = tarnwick;

namespace {

struct match_case {
    const char* name;
    const char* host;
    int expected;
};

class HostMatch : public ::testing::TestWithParam<match_case> {};

TEST_P(HostMatch, ComparesWholeNamesExactly) {
    constexpr std::array<const char*, 4> names{"mill-a", "MILL-B", "", "cam01.local"};
    const match_case& c = GetParam();
    EXPECT_EQ(tw::error_log_host_match(c.host, names), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostMatch,
    ::testing::Values(match_case{"exact", "mill-a", 1}, match_case{"last", "cam01.local", 1},
                      match_case{"case differs", "mill-b", 0}, match_case{"prefix", "mill", 0},
                      match_case{"longer", "mill-a2", 0}, match_case{"short name", "cam01", 0},
                      match_case{"empty host never matches an empty slot", "", 0},
                      match_case{"null host", nullptr, 0}),
    [](const auto& p) {
        std::string n = p.param.name;
        for (char& ch : n) {
            if (ch == ' ') ch = '_';
        }
        return n;
    });

TEST(HostMatch, EmptyListNeverMatches) {
    EXPECT_EQ(tw::error_log_host_match("anything", {}), 0);
}

TEST(HostName, ReadsATerminatedNameAndRefusesATooSmallBuffer) {
    std::array<char, tw::error_log_host_name_max + 1> name{};
    ASSERT_TRUE(tw::platform_host_name(name.data(), name.size()));
    const std::size_t n = std::strlen(name.data());
    EXPECT_GT(n, 0u);
    // A buffer one short of the name and its zero: refused, left empty, nothing overrun.
    std::array<char, tw::error_log_host_name_max + 2> small{};
    small.fill('x');
    EXPECT_FALSE(tw::platform_host_name(small.data(), n));
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(small[n], 'x');
    EXPECT_FALSE(tw::platform_host_name(nullptr, 10));
    EXPECT_FALSE(tw::platform_host_name(small.data(), 0));
}

TEST(ErrorLogHostSwitch, OffWithTheShippedListAndStable) {
    EXPECT_EQ(tw::error_log_host_switch(), 0);
    EXPECT_EQ(tw::error_log_host_switch(), 0);
}

}  // namespace
