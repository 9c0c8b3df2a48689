#pragma once

#include <array>
#include <cstdint>
#include <span>

// The send spool: a 4096-byte buffer and its length. A put is taken only when
// the new length stays below 4095, so at most 4094 bytes are spooled.
class SendSpool
{
public:
    static constexpr int Capacity = 4096;
    static constexpr int MaxLength = Capacity - 2;

    int length() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }
    std::span<const std::uint8_t> bytes() const { return {m_bytes.data(), std::size_t(m_length)}; }

    // Appends the bytes when they fit whole, else stores nothing.
    bool append(std::span<const std::uint8_t> bytes);
    // Drops the first count bytes (those that went out on the line).
    void consume(int count);
    void clear() { m_length = 0; }

private:
    std::array<std::uint8_t, Capacity> m_bytes{};
    int m_length = 0;
};
