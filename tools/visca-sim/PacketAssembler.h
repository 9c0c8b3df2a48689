#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Cuts the byte stream of a serial line into VISCA packets: each packet ends
// with FF. A run that grows past the longest packet a camera takes (16 bytes)
// without an FF is handed over as it stands, so that junk cannot pile up.
class PacketAssembler
{
public:
    static constexpr std::size_t MaxPacket = 16;

    std::vector<std::vector<std::uint8_t>> feed(std::span<const std::uint8_t> bytes);

private:
    std::vector<std::uint8_t> m_pending;
};
