/*
 * Keeps the bytes in one heap block whose capacity always exceeds the length by at least one, so a
 * 0 can follow the last byte after every change.
 */
#include "uploader/net/GrowBuffer.h"

#include <algorithm>
#include <cstring>

GrowBuffer::GrowBuffer() : m_data(new char[1]), m_capacity(1)
{
    m_data[0] = 0;
}

void GrowBuffer::append(const char* bytes, Size n)
{
    if (n < 1)
        return;
    // The >= keeps room for the trailing 0. With capacity 1 and length 0, appending 5 bytes
    // allocates max(2, 5 + 1 + 2048) = 2054.
    if (m_length + n >= m_capacity) {
        const Size capacity = std::max(2 * m_capacity, m_length + n + 1 + GrowthSlack);
        std::unique_ptr<char[]> block(new char[static_cast<std::size_t>(capacity)]);
        std::memcpy(block.get(), m_data.get(), static_cast<std::size_t>(m_length));
        m_data = std::move(block);
        m_capacity = capacity;
    }
    std::memcpy(m_data.get() + m_length, bytes, static_cast<std::size_t>(n));
    m_length += n;
    m_data[m_length] = 0;
}

void GrowBuffer::removeFront(Size k)
{
    if (k < 0 || k >= m_length)
        return;
    std::memmove(m_data.get(), m_data.get() + k, static_cast<std::size_t>(m_length - k));
    m_length -= k;
    m_data[m_length] = 0;
}

void GrowBuffer::reset()
{
    m_length = 0;
    m_data[0] = 0;
}
