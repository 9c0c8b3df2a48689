/*
 * Moves ownership of the descriptor and closes the old one; a reset with the descriptor already
 * held leaves it open.
 */
#include "uploader/net/SocketFd.h"

#include <unistd.h>

SocketFd& SocketFd::operator=(SocketFd&& other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

void SocketFd::reset(int fd)
{
    if (m_fd >= 0 && m_fd != fd)
        ::close(m_fd);
    m_fd = fd;
}

int SocketFd::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}
