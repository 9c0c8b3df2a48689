/*
 * Runs gst_init once per process, whichever thread calls first.
 */
#include "capture/GstPtr.h"

#include <mutex>

namespace gstptr {

void ensureInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

} // namespace gstptr
