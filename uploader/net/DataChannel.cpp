#include "uploader/net/DataChannel.h"

#include "uploader/net/EventPump.h"
#include "uploader/net/SocketChannel.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int newSocket()
{
    return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

DataChannel::DataChannel(SocketChannel& control) : m_control(control) {}

DataChannel::~DataChannel()
{
    close();
}

int DataChannel::connectTo(std::uint32_t address, int port)
{
    close();
    m_fd = newSocket();
    if (m_fd < 0)
        return errno;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<std::uint16_t>(port));
    remote.sin_addr.s_addr = htonl(address);
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0)
        return SocketChannel::Ok;
    int error = errno;
    if (error == EINPROGRESS) {
        if (!m_control.waitOn(m_fd, EventPump::Writable, m_control.deadlineFromNow())) {
            closeFd(m_fd);
            return SocketChannel::TimedOut;
        }
        socklen_t length = sizeof error;
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        if (error == 0)
            return SocketChannel::Ok;
    }
    closeFd(m_fd);
    return error;
}

int DataChannel::listenAny()
{
    close();
    m_listenFd = newSocket();
    if (m_listenFd < 0)
        return errno;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof local;
    if (::bind(m_listenFd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(m_listenFd, 1) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        const int error = errno;
        closeFd(m_listenFd);
        return error;
    }
    m_listenPort = ntohs(local.sin_port);
    return SocketChannel::Ok;
}

int DataChannel::acceptOne()
{
    if (m_listenFd < 0)
        return SocketChannel::Closed;
    const std::int64_t deadline = m_control.deadlineFromNow();
    for (;;) {
        m_fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (m_fd >= 0)
            break;
        const int error = errno;
        if (error == EINTR || error == ECONNABORTED)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK) {
            closeFd(m_listenFd);
            return error;
        }
        if (!m_control.waitOn(m_listenFd, EventPump::Readable, deadline)) {
            closeFd(m_listenFd);
            return SocketChannel::TimedOut;
        }
    }
    closeFd(m_listenFd);
    return SocketChannel::Ok;
}

int DataChannel::sendAll(const char* bytes, std::ptrdiff_t length)
{
    if (m_fd < 0)
        return SocketChannel::Closed;
    return m_control.sendOn(m_fd, bytes, length);
}

int DataChannel::close()
{
    closeFd(m_listenFd);
    if (m_fd < 0)
        return SocketChannel::Ok;
    // The server takes the end of the data as the end of the file: send our
    // FIN and read off anything it sent, so the close is not a reset.
    ::shutdown(m_fd, SHUT_WR);
    char drain[4096];
    ssize_t got = 0;
    while ((got = ::recv(m_fd, drain, sizeof drain, 0)) > 0) {
    }
    const int error = got < 0 && errno != EAGAIN && errno != EWOULDBLOCK ? errno : 0;
    closeFd(m_fd);
    return error;
}
