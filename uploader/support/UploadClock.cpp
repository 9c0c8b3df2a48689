/*
 * Measures the elapsed milliseconds of an upload on the steady clock, with ten as the lowest
 * value.
 */
#include "uploader/support/UploadClock.h"

std::int64_t UploadClock::ElapsedMs(TimePoint start)
{
    using namespace std::chrono;
    const std::int64_t elapsed = duration_cast<milliseconds>(steady_clock::now() - start).count();
    return elapsed < 10 ? 10 : elapsed;
}
