/*
 * Waits with poll(2) on the caller's descriptor and on an eventfd that wake() increments. A wake
 * makes the eventfd readable, which ends the wait at once.
 */
#include "uploader/net/PollPump.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

PollPump::PollPump() : m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

PollPump::~PollPump()
{
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

int PollPump::waitFor(int fd, int interest, int maxWaitMs)
{
    pollfd fds[2] = {};
    fds[0].fd = fd;
    fds[0].events = static_cast<short>(((interest & Readable) ? POLLIN : 0) |
                                       ((interest & Writable) ? POLLOUT : 0));
    fds[1].fd = m_wakeFd;
    fds[1].events = POLLIN;
    // Without an eventfd only the socket is polled, and wake() does nothing. A negative bound
    // becomes 0, a single look.
    const int count = ::poll(fds, m_wakeFd >= 0 ? 2 : 1, maxWaitMs < 0 ? 0 : maxWaitMs);
    if (count <= 0)
        return 0;
    if (fds[1].revents & POLLIN) {
        // Reading the eventfd resets its counter. A wake that arrives with no wait running
        // therefore ends only the next wait.
        std::uint64_t drained = 0;
        [[maybe_unused]] const ssize_t got = ::read(m_wakeFd, &drained, sizeof drained);
    }
    int ready = 0;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
        ready = Readable | Writable;
    if (fds[0].revents & POLLIN)
        ready |= Readable;
    if (fds[0].revents & POLLOUT)
        ready |= Writable;
    return ready & interest;
}

void PollPump::wake()
{
    if (m_wakeFd < 0)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t put = ::write(m_wakeFd, &one, sizeof one);
}
