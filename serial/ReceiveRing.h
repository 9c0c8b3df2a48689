#pragma once

#include <array>
#include <cstdint>
#include <span>

// The receive spool: a ring of 5120 bytes with a write index and a read index.
// One slot always stays free so that "full" and "empty" differ, hence at most
// 5119 bytes wait.
class ReceiveRing
{
public:
    static constexpr int Capacity = 5120;
    static constexpr int MaxWaiting = Capacity - 1;

    int waiting() const { return (m_write - m_read + Capacity) % Capacity; }
    int freeSpace() const { return MaxWaiting - waiting(); }

    // Appends bytes at the write index; refuses (false, nothing stored) what
    // does not fit whole.
    bool append(std::span<const std::uint8_t> bytes);
    // Copies out bytes.size() bytes from the read index on and advances it;
    // refuses (false, nothing taken) when fewer wait.
    bool take(std::span<std::uint8_t> bytes);
    // Drops everything waiting (the read index catches up with the write index).
    void clear() { m_read = m_write; }

private:
    std::array<std::uint8_t, Capacity> m_bytes{};
    int m_write = 0;
    int m_read = 0;
};
