/*
 * Runs the simulator on one thread around poll. Incoming bytes are cut into packets and answered
 * by the camera. The replies go on a time-ordered queue, and each chunk is written out when it
 * falls due. Each pass waits on the terminal, the stop pipe and, optionally, standard input. The
 * timeout comes from the earliest queued chunk; the pass then reads and sends what is due.
 */
#include "tools/visca-sim/SimulatorLoop.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

long long nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string hex(const ViscaCamera::Bytes& bytes)
{
    std::string text;
    char digits[4];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        if (!text.empty())
            text += ' ';
        text += digits;
    }
    return text;
}

void log(const char* direction, const ViscaCamera::Bytes& bytes)
{
    std::fprintf(stderr, "%s %s\n", direction, hex(bytes).c_str());
    std::fflush(stderr);
}

// Reads and throws away whatever is waiting. Only end of file or a hard read error counts as
// closed, not an interrupt or an empty non-blocking read.
bool stdinClosed()
{
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    return n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
}

} // namespace

int SimulatorLoop::run(int master, int stopFd)
{
    m_master = master;
    for (;;) {
        // The third entry keeps fd -1 unless --stdin-exit is set, and poll ignores negative
        // descriptors.
        pollfd fds[3] = {{m_master, POLLIN, 0}, {stopFd, POLLIN, 0}, {-1, 0, 0}};
        // POLLOUT is requested only while the head of the queue is due, so a writable terminal
        // does not wake the loop early.
        if (!m_queue.empty() && m_queue.front().dueMs <= nowMs())
            fds[0].events |= POLLOUT;
        if (m_options.stdinExit)
            fds[2] = {STDIN_FILENO, POLLIN, 0};
        if (::poll(fds, 3, timeoutMs()) < 0 && errno != EINTR) {
            std::perror("visca-sim: poll");
            return 1;
        }
        if (fds[1].revents != 0)
            return 0;
        if (fds[2].revents != 0 && stdinClosed())
            return 0;
        if ((fds[0].revents & POLLIN) != 0)
            receive();
        sendDue();
    }
}

int SimulatorLoop::timeoutMs() const
{
    if (m_queue.empty())
        return -1;
    // Waits exactly until the head chunk is due, or 0 if it already is. An empty queue gives -1,
    // which waits for input only.
    return static_cast<int>(std::max(0LL, m_queue.front().dueMs - nowMs()));
}

void SimulatorLoop::receive()
{
    std::uint8_t buffer[256];
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    if (n <= 0)
        return;
    const long long now = nowMs();
    // One read may complete several packets, and they all share one arrival time. --trailing-byte
    // extends only the last reply to each packet.
    for (const auto& packet : m_assembler.feed({buffer, static_cast<std::size_t>(n)})) {
        log("rx", packet);
        auto replies = m_camera.handlePacket(packet, now);
        if (m_options.trailingByte && !replies.empty())
            replies.back().bytes.push_back(0x00);
        for (const auto& reply : replies)
            schedule(now + reply.delayMs, reply.bytes);
    }
}

// Replies go out in the order they were made: a later one never overtakes.
void SimulatorLoop::schedule(long long dueMs, const ViscaCamera::Bytes& reply)
{
    // With --split-bytes 20, a three-byte reply due at 100 goes out at 100, 120 and 140. A
    // following reply due at 110 is then pushed to 140.
    long long at = std::max(dueMs, m_lastDueMs);
    if (m_options.garbage)
        m_queue.push_back({at, {0x00, 0x3C, 0x7E}, true, {0x00, 0x3C, 0x7E}});
    if (m_options.splitBytesMs < 0) {
        m_queue.push_back({at, reply, true, reply});
    } else {
        for (std::size_t i = 0; i < reply.size(); ++i) {
            if (i > 0)
                at += m_options.splitBytesMs;
            m_queue.push_back({at, {reply[i]}, i == 0, reply});
        }
    }
    m_lastDueMs = at;
}

void SimulatorLoop::sendDue()
{
    while (!m_queue.empty() && m_queue.front().dueMs <= nowMs()) {
        Outgoing& next = m_queue.front();
        const ssize_t n = ::write(m_master, next.bytes.data(), next.bytes.size());
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                return; // the terminal's input queue is full; poll says when
            std::fprintf(stderr, "visca-sim: write: %s\n", std::strerror(errno));
            m_queue.pop_front();
            continue;
        }
        if (next.logIt) {
            log("tx", next.logBytes);
            next.logIt = false;
        }
        // A partial write leaves the rest at the head of the queue for a later pass; logIt was
        // already cleared, so the reply is not logged twice.
        next.bytes.erase(next.bytes.begin(), next.bytes.begin() + n);
        if (next.bytes.empty())
            m_queue.pop_front();
    }
}
