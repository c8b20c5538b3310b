// What a window does when its web process ends without being asked to (a crash, or the kernel
// ending it for its memory): the page is loaded again, so that the user is back on the start page
// with everything stored. A page that keeps ending would be reloaded in a loop, so once it has
// ended kLimit times within kPeriod the window stops and leaves the next try to the user.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>

namespace veltrim {

// Why the web process ended.
enum class WebProcessEnd {
    Crashed,
    ExceededMemoryLimit,
    Requested,  // the shell itself ended it
};

enum class Recovery {
    Nothing,  // nothing to do: the end was asked for
    Reload,  // load the start page again
    Stop,    // too many ends of late: show the notice and wait for the user
};

class PageRecovery {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kLimit = 3;
    static constexpr Clock::duration kPeriod = std::chrono::minutes(1);

    // The web process ended at `now` (times come in order).
    Recovery ended(WebProcessEnd why, Clock::time_point now);
    // The user asked to try again: the ends before no longer count.
    void retry() { ends_.clear(); }

private:
    std::deque<Clock::time_point> ends_;  // the unasked ends within the last period
};

// The line the shell writes on standard error for an end and what it does about it (empty for
// an end that was asked for).
std::string recovery_log_line(WebProcessEnd why, Recovery what);

}  // namespace veltrim
