#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/page_recovery.hpp"

namespace veltrim {
namespace {

using namespace std::chrono_literals;
using Clock = PageRecovery::Clock;

struct End {
    Clock::duration at;  // after the window opened
    WebProcessEnd why;
    Recovery expected;
};

struct Sequence {
    const char* name;
    std::vector<End> ends;
};

constexpr auto C = WebProcessEnd::Crashed;
constexpr auto M = WebProcessEnd::ExceededMemoryLimit;
constexpr auto R = WebProcessEnd::Requested;

const Sequence kSequences[] = {
    {"one crash reloads", {{5s, C, Recovery::Reload}}},
    {"running out of memory reloads", {{5s, M, Recovery::Reload}}},
    {"an end the shell asked for does nothing", {{5s, R, Recovery::Nothing}}},
    {"the third crash within a minute stops",
     {{0s, C, Recovery::Reload}, {10s, C, Recovery::Reload}, {20s, C, Recovery::Stop}}},
    {"crashes and memory ends count together",
     {{0s, M, Recovery::Reload}, {1s, C, Recovery::Reload}, {2s, M, Recovery::Stop}}},
    {"ends the shell asked for are not counted",
     {{0s, C, Recovery::Reload}, {1s, R, Recovery::Nothing}, {2s, R, Recovery::Nothing}, {3s, C, Recovery::Reload},
      {4s, C, Recovery::Stop}}},
    {"crashes spread over more than a minute keep reloading, until three fall within one",
     {{0s, C, Recovery::Reload}, {35s, C, Recovery::Reload}, {70s, C, Recovery::Reload}, {105s, C, Recovery::Reload},
      {110s, C, Recovery::Stop}}},
    {"a crash a minute after the first no longer counts it",
     {{0s, C, Recovery::Reload}, {59s, C, Recovery::Reload}, {60s, C, Recovery::Reload}}},
    {"one more crash after stopping stops again",
     {{0s, C, Recovery::Reload}, {1s, C, Recovery::Reload}, {2s, C, Recovery::Stop}, {3s, C, Recovery::Stop}}},
};

TEST(PageRecovery, ReloadsUntilThePageEndsThreeTimesWithinAMinute) {
    for (const Sequence& sequence : kSequences) {
        SCOPED_TRACE(sequence.name);
        PageRecovery recovery;
        const Clock::time_point opened = Clock::now();
        for (std::size_t i = 0; i < sequence.ends.size(); ++i) {
            const End& end = sequence.ends[i];
            EXPECT_EQ(recovery.ended(end.why, opened + end.at), end.expected) << "end " << i + 1;
        }
    }
}

TEST(PageRecovery, ARetryByTheUserStartsTheCountAfresh) {
    PageRecovery recovery;
    const Clock::time_point t = Clock::now();
    ASSERT_EQ(recovery.ended(C, t), Recovery::Reload);
    ASSERT_EQ(recovery.ended(C, t + 1s), Recovery::Reload);
    ASSERT_EQ(recovery.ended(C, t + 2s), Recovery::Stop);
    recovery.retry();
    EXPECT_EQ(recovery.ended(C, t + 3s), Recovery::Reload);
    EXPECT_EQ(recovery.ended(C, t + 4s), Recovery::Reload);
    EXPECT_EQ(recovery.ended(C, t + 5s), Recovery::Stop);
}

TEST(PageRecovery, SaysWhatEndedAndWhatTheShellDoesInOneLine) {
    struct Line {
        WebProcessEnd why;
        Recovery what;
        std::string expected;
    };
    const Line lines[] = {
        {C, Recovery::Reload, "veltrim: the web process crashed; reloading the page"},
        {M, Recovery::Reload, "veltrim: the web process exceeded its memory limit; reloading the page"},
        {C, Recovery::Stop, "veltrim: the web process crashed; it ended 3 times within a minute; not reloading"},
        {M, Recovery::Stop,
         "veltrim: the web process exceeded its memory limit; it ended 3 times within a minute; not reloading"},
        {R, Recovery::Nothing, ""},
    };
    for (const Line& line : lines) EXPECT_EQ(recovery_log_line(line.why, line.what), line.expected);
}

}  // namespace
}  // namespace veltrim
