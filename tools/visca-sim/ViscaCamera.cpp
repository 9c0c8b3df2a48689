/*
 * Answers VISCA packets as the simulated camera. handlePacket checks framing and address, then
 * routes the packet to the broadcast, inquiry or command path. Each path returns its replies with
 * delays counted from arrival. A command needs power, unless it is a power command, and a free
 * socket; apply then changes the state, while inquiries only read it. A taken socket stays busy
 * until its completion time, and the clear broadcast frees both sockets.
 */
#include "tools/visca-sim/ViscaCamera.h"

#include <algorithm>

namespace {

// VISCA error codes (the byte after 6y).
constexpr int MessageLengthError = 0x01;
constexpr int SyntaxError = 0x02;
constexpr int CommandBufferFull = 0x03;
constexpr int CommandNotExecutable = 0x41;

// Joins four low nibbles, most significant first, into a signed 16-bit value.
bool nibbles(const ViscaCamera::Bytes& packet, std::size_t at, int* out)
{
    int value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        // Each byte must hold a single nibble, and the caller guarantees four bytes from at. For
        // example, 0F 0F 00 01 gives 0xFF01, which the int16 cast turns into -255.
        if (packet[i] > 0x0F)
            return false;
        value = (value << 4) | packet[i];
    }
    *out = static_cast<std::int16_t>(value);
    return true;
}

void appendNibbles(ViscaCamera::Bytes* bytes, int value)
{
    // The uint16 cast writes a negative value in two's complement, so -255 becomes 0F 0F 00 01,
    // the inverse of nibbles.
    const auto word = static_cast<std::uint16_t>(value);
    for (int shift = 12; shift >= 0; shift -= 4)
        bytes->push_back(static_cast<std::uint8_t>((word >> shift) & 0x0F));
}

// The comparison starts at packet[1], skipping the header byte. The size check keeps std::equal
// inside the packet.
bool startsWith(const ViscaCamera::Bytes& packet, std::initializer_list<std::uint8_t> body)
{
    return packet.size() >= body.size() + 1 &&
           std::equal(body.begin(), body.end(), packet.begin() + 1);
}

} // namespace

ViscaCamera::ViscaCamera(const SimOptions& options)
    : m_options(options),
      m_limits(options.model == SimOptions::Model::EviD30 ? Limits{880, 300, 0x03FF, 0x18, 0x14}
                                                          : Limits{15578, 7789, 0x4000, 0x7F, 0x7F})
{}

// Every caller here uses socket 0, so with address 1 a syntax error goes out as 90 60 02 FF.
ViscaCamera::Reply ViscaCamera::error(int code, int socket) const
{
    return {m_options.slowMs,
            {replyHeader(), static_cast<std::uint8_t>(0x60 | socket),
             static_cast<std::uint8_t>(code), 0xFF}};
}

std::vector<ViscaCamera::Reply> ViscaCamera::handlePacket(const Bytes& packet, long long nowMs)
{
    if (m_options.drop || packet.empty())
        return {};
    // A run cut off without FF, or a packet shorter than three bytes, gets a length error. This
    // happens before the address check, so the error is sent whatever the address.
    if (packet.back() != 0xFF || packet.size() < 3)
        return {error(MessageLengthError)};
    const std::uint8_t header = packet.front();
    // Broadcasts are routed before the --error-reply check, so they keep their normal answers.
    if (header == 0x88)
        return handleBroadcast(packet, nowMs);
    if ((header & 0xF0) != 0x80)
        return {error(SyntaxError)};
    const int address = header & 0x0F;
    // Packets for the other cameras of the chain are theirs to answer.
    if (address != m_options.address)
        return {};
    if (m_options.errorReply)
        return {error(SyntaxError)};
    if (packet[1] == 0x09)
        return handleInquiry(packet);
    if (packet[1] == 0x01)
        return handleCommand(packet, nowMs);
    return {error(SyntaxError)};
}

std::vector<ViscaCamera::Reply> ViscaCamera::handleBroadcast(const Bytes& packet, long long nowMs)
{
    // Address set: every camera on the daisy chain takes the next address, so
    // the packet comes back with the first address after the last camera.
    if (packet.size() == 4 && packet[1] == 0x30 && packet[2] >= 1 && packet[2] <= 7) {
        const int next = packet[2] + m_options.chain;
        return {{m_options.slowMs, {0x88, 0x30, static_cast<std::uint8_t>(next), 0xFF}}};
    }
    if (packet == Bytes{0x88, 0x01, 0x00, 0x01, 0xFF}) {
        // Setting both deadlines to now frees the sockets at once, because a socket is free when
        // its time is not after nowMs.
        m_socketBusyUntil.fill(nowMs);
        return {{m_options.slowMs, packet}};
    }
    return {};
}

std::vector<ViscaCamera::Reply> ViscaCamera::handleCommand(const Bytes& packet, long long nowMs)
{
    const bool powerCommand = startsWith(packet, {0x01, 0x04, 0x00});
    // Power commands pass while the power is off, so that power on can still arrive.
    if (!m_powerOn && !powerCommand)
        return {error(CommandNotExecutable)};
    // The first socket whose deadline has passed is taken, so socket 1 is preferred.
    const auto free = std::find_if(m_socketBusyUntil.begin(), m_socketBusyUntil.end(),
                                   [nowMs](long long until) { return until <= nowMs; });
    if (free == m_socketBusyUntil.end())
        return {error(CommandBufferFull)};
    // A rejected command does not take the socket.
    if (!apply(packet))
        return {error(SyntaxError)};
    const int socket = static_cast<int>(free - m_socketBusyUntil.begin()) + 1;
    const int completionAt = m_options.slowMs + m_options.completionMs;
    *free = nowMs + completionAt;
    const auto y = static_cast<std::uint8_t>(socket);
    // Example with address 1, socket 1, no --slow and --completion-ms 500: 90 41 FF goes out at
    // once and 90 51 FF after 500 ms. A second command within that time gets socket 2, and a third
    // gets 90 60 03 FF.
    return {{m_options.slowMs, {replyHeader(), static_cast<std::uint8_t>(0x40 | y), 0xFF}},
            {completionAt, {replyHeader(), static_cast<std::uint8_t>(0x50 | y), 0xFF}}};
}

bool ViscaCamera::apply(const Bytes& p)
{
    const std::size_t n = p.size();
    // Each branch requires an exact length as well as the prefix. A packet that matches no branch,
    // or a known one with a bad parameter, returns false.
    if (n == 6 && startsWith(p, {0x01, 0x04, 0x00}) && (p[4] == 0x02 || p[4] == 0x03)) {
        m_powerOn = p[4] == 0x02;
        return true;
    }
    if (n == 6 && startsWith(p, {0x01, 0x04, 0x39})) {
        static constexpr std::uint8_t modes[] = {0x00, 0x03, 0x0A, 0x0B, 0x0D};
        if (std::find(std::begin(modes), std::end(modes), p[4]) == std::end(modes))
            return false;
        m_aeMode = p[4];
        return true;
    }
    if (n == 6 && startsWith(p, {0x01, 0x04, 0x0D})) {
        // 00 resets brightness to 0x0F, while 02 and 03 step it up or down, clamped to 0..0x1F.
        if (p[4] == 0x00)
            m_brightness = 0x0F;
        else if (p[4] == 0x02)
            m_brightness = std::min(m_brightness + 1, 0x1F);
        else if (p[4] == 0x03)
            m_brightness = std::max(m_brightness - 1, 0);
        else
            return false;
        return true;
    }
    if (n == 5 && startsWith(p, {0x01, 0x06}) && (p[3] == 0x04 || p[3] == 0x05)) {
        m_pan = 0;
        m_tilt = 0;
        return true;
    }
    if (n == 15 && startsWith(p, {0x01, 0x06, 0x02})) {
        int pan = 0, tilt = 0;
        // Both speeds must be from 1 up to the model's limits, and both positions within plus or
        // minus theirs. Nothing is stored unless every check passes.
        if (p[4] < 1 || p[4] > m_limits.panSpeed || p[5] < 1 || p[5] > m_limits.tiltSpeed ||
            !nibbles(p, 6, &pan) || !nibbles(p, 10, &tilt) || std::abs(pan) > m_limits.pan ||
            std::abs(tilt) > m_limits.tilt)
            return false;
        m_pan = pan;
        m_tilt = tilt;
        return true;
    }
    if (n == 9 && startsWith(p, {0x01, 0x04, 0x47})) {
        int zoom = 0;
        if (!nibbles(p, 4, &zoom) || zoom < 0 || zoom > m_limits.zoom)
            return false;
        m_zoom = zoom;
        return true;
    }
    return false;
}

std::vector<ViscaCamera::Reply> ViscaCamera::handleInquiry(const Bytes& p)
{
    // Inquiries are answered whether or not the power is on. For example, zoom 0x4000 at address 1
    // gives 90 50 04 00 00 00 FF.
    Bytes reply{replyHeader(), 0x50};
    if (p.size() == 5 && startsWith(p, {0x09, 0x04, 0x00}))
        reply.push_back(m_powerOn ? 0x02 : 0x03);
    else if (p.size() == 5 && startsWith(p, {0x09, 0x04, 0x39}))
        reply.push_back(static_cast<std::uint8_t>(m_aeMode));
    else if (p.size() == 5 && startsWith(p, {0x09, 0x04, 0x47}))
        appendNibbles(&reply, m_zoom);
    else if (p.size() == 5 && startsWith(p, {0x09, 0x06, 0x12})) {
        appendNibbles(&reply, m_pan);
        appendNibbles(&reply, m_tilt);
    } else
        return {error(SyntaxError)};
    reply.push_back(0xFF);
    return {{m_options.slowMs, reply}};
}
