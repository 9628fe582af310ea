// The time limit on one call into module code, as a supervisor reading the
// process's record (host/guard/record.h) sees it: a call is the same call while
// the place that runs stays the same and no call has returned.
#pragma once

#include <cstdint>

#include "host/guard/record.h"

namespace host {

inline constexpr double DefaultTimeLimitSeconds = 5.0;
inline constexpr double MaxTimeLimitSeconds = 86400.0;

class CallWatch {
public:
    CallWatch(const GuardRecord& record, double limitSeconds)
        : record_(record), limitMs_(static_cast<std::uint64_t>(limitSeconds * 1000.0 + 0.5))
    {
    }

    // At `nowMs` (a monotonic clock's milliseconds): the place whose call has
    // outlived the limit, or NoModuleCode.
    CodePlace overrun(std::uint64_t nowMs)
    {
        const CodePlace running = record_.running;
        const std::uint32_t returns = record_.returns;
        if (running == NoModuleCode || running != watched_ || returns != returns_) {
            watched_ = running;
            returns_ = returns;
            sinceMs_ = nowMs;
            return NoModuleCode;
        }
        return nowMs - sinceMs_ < limitMs_ ? NoModuleCode : running;
    }

private:
    const GuardRecord& record_;
    std::uint64_t limitMs_;
    CodePlace watched_ = NoModuleCode;
    std::uint32_t returns_ = 0;
    std::uint64_t sinceMs_ = 0;
};

}  // namespace host
