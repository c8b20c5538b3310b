#include "page_recovery.hpp"

namespace veltrim {

Recovery PageRecovery::ended(WebProcessEnd why, Clock::time_point now) {
    if (why == WebProcessEnd::Requested) return Recovery::Nothing;
    while (!ends_.empty() && now - ends_.front() >= kPeriod) ends_.pop_front();
    ends_.push_back(now);
    return ends_.size() >= kLimit ? Recovery::Stop : Recovery::Reload;
}

std::string recovery_log_line(WebProcessEnd why, Recovery what) {
    if (what == Recovery::Nothing) return {};
    std::string line = why == WebProcessEnd::ExceededMemoryLimit ? "veltrim: the web process exceeded its memory limit"
                                                                 : "veltrim: the web process crashed";
    if (what == Recovery::Reload) return line + "; reloading the page";
    return line + "; it ended " + std::to_string(PageRecovery::kLimit) + " times within a minute; not reloading";
}

}  // namespace veltrim
