#pragma once

#include "tools/visca-sim/SimOptions.h"

#include <array>
#include <cstdint>
#include <vector>

// The simulated camera: takes one VISCA packet at a time and answers it as an
// EVI-D30 or EVI-G20 would, keeping power, exposure mode, brightness, pan,
// tilt and zoom. Time is passed in so that the camera's two command sockets
// stay busy until their completion has gone out.
class ViscaCamera
{
public:
    using Bytes = std::vector<std::uint8_t>;
    struct Reply
    {
        int delayMs; // after the packet's arrival
        Bytes bytes;
    };

    explicit ViscaCamera(const SimOptions& options);

    std::vector<Reply> handlePacket(const Bytes& packet, long long nowMs);

    bool powerOn() const { return m_powerOn; }
    int aeMode() const { return m_aeMode; }
    int brightness() const { return m_brightness; }
    int pan() const { return m_pan; }
    int tilt() const { return m_tilt; }
    int zoom() const { return m_zoom; }

private:
    struct Limits
    {
        int pan, tilt, zoom, panSpeed, tiltSpeed;
    };

    std::vector<Reply> handleBroadcast(const Bytes& packet, long long nowMs);
    std::vector<Reply> handleCommand(const Bytes& packet, long long nowMs);
    std::vector<Reply> handleInquiry(const Bytes& packet);
    // Applies a camera command; false when the packet is no command we know.
    bool apply(const Bytes& packet);
    Reply error(int code, int socket = 0) const;
    std::uint8_t replyHeader() const
    {
        return static_cast<std::uint8_t>((m_options.address + 8) << 4);
    }

    SimOptions m_options;
    Limits m_limits;
    bool m_powerOn = true;
    int m_aeMode = 0x00;
    int m_brightness = 0x0F;
    int m_pan = 0;
    int m_tilt = 0;
    int m_zoom = 0;
    std::array<long long, 2> m_socketBusyUntil{};
};
