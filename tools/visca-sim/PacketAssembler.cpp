/*
 * Splits a byte stream into packets that end at 0xFF, keeping an unfinished packet in m_pending
 * between calls to feed.
 */
#include "tools/visca-sim/PacketAssembler.h"

std::vector<std::vector<std::uint8_t>> PacketAssembler::feed(std::span<const std::uint8_t> bytes)
{
    std::vector<std::vector<std::uint8_t>> packets;
    for (const std::uint8_t byte : bytes) {
        m_pending.push_back(byte);
        if (byte == 0xFF || m_pending.size() > MaxPacket) {
            packets.push_back(std::move(m_pending));
            // clear makes the moved-from vector empty for the next packet.
            m_pending.clear();
        }
    }
    return packets;
}
