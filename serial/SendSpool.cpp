/*
 * Keeps the spooled bytes packed from index 0, so bytes() is one contiguous span.
 */
#include "serial/SendSpool.h"

#include <algorithm>

bool SendSpool::append(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > static_cast<std::size_t>(MaxLength - m_length))
        return false;
    std::copy(bytes.begin(), bytes.end(), m_bytes.begin() + m_length);
    m_length += static_cast<int>(bytes.size());
    return true;
}

void SendSpool::consume(int count)
{
    // A negative count drops nothing, and a count beyond the length empties the spool.
    count = std::clamp(count, 0, m_length);
    std::copy(m_bytes.begin() + count, m_bytes.begin() + m_length, m_bytes.begin());
    m_length -= count;
}
