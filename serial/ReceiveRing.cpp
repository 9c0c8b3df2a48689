/*
 * Copies bytes into and out of the fixed ring. Each call checks the whole count first, so it never
 * stores or takes only part.
 */
#include "serial/ReceiveRing.h"

#include <algorithm>

bool ReceiveRing::append(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > static_cast<std::size_t>(freeSpace()))
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // There are at most two runs: up to the array's end, then from 0. With m_write at 5000,
        // 200 bytes copy 120, wrap to 0, then copy 80, leaving m_write at 80.
        const std::size_t run =
            std::min(bytes.size() - done, static_cast<std::size_t>(Capacity - m_write));
        std::copy_n(bytes.begin() + done, run, m_bytes.begin() + m_write);
        m_write = (m_write + static_cast<int>(run)) % Capacity;
        done += run;
    }
    return true;
}

bool ReceiveRing::take(std::span<std::uint8_t> bytes)
{
    if (bytes.size() > static_cast<std::size_t>(waiting()))
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t run =
            std::min(bytes.size() - done, static_cast<std::size_t>(Capacity - m_read));
        std::copy_n(m_bytes.begin() + m_read, run, bytes.begin() + done);
        m_read = (m_read + static_cast<int>(run)) % Capacity;
        done += run;
    }
    return true;
}
