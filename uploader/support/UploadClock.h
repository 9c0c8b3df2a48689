#pragma once

#include <chrono>
#include <cstdint>

// Elapsed times of an upload on the monotonic clock, so that midnight, day
// changes and clock adjustments do not break the statistics.
class UploadClock
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    static TimePoint now() { return std::chrono::steady_clock::now(); }

    // Milliseconds since start, at least 10 (the rate divides by it).
    static std::int64_t ElapsedMs(TimePoint start);
};
