#include "uploader/net/DataChannel.h"

#include "uploader/net/EventPump.h"
#include "uploader/net/SocketChannel.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

int newSocket()
{
    return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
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
    m_fd.reset(newSocket());
    if (!m_fd.isValid())
        return errno;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<std::uint16_t>(port));
    remote.sin_addr.s_addr = htonl(address);
    if (::connect(m_fd.get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0)
        return SocketChannel::Ok;
    int error = errno;
    if (error == EINPROGRESS) {
        if (!m_control.waitOn(m_fd.get(), EventPump::Writable, m_control.deadlineFromNow())) {
            m_fd.reset();
            return SocketChannel::TimedOut;
        }
        socklen_t length = sizeof error;
        if (::getsockopt(m_fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        if (error == 0)
            return SocketChannel::Ok;
    }
    m_fd.reset();
    return error;
}

int DataChannel::listenAny()
{
    close();
    m_listenFd.reset(newSocket());
    if (!m_listenFd.isValid())
        return errno;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof local;
    if (::bind(m_listenFd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(m_listenFd.get(), 1) != 0 ||
        ::getsockname(m_listenFd.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        const int error = errno;
        m_listenFd.reset();
        return error;
    }
    m_listenPort = ntohs(local.sin_port);
    return SocketChannel::Ok;
}

int DataChannel::acceptOne()
{
    if (!m_listenFd.isValid())
        return SocketChannel::Closed;
    const std::int64_t deadline = m_control.deadlineFromNow();
    for (;;) {
        m_fd.reset(::accept4(m_listenFd.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (m_fd.isValid())
            break;
        const int error = errno;
        if (error == EINTR || error == ECONNABORTED)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK) {
            m_listenFd.reset();
            return error;
        }
        if (!m_control.waitOn(m_listenFd.get(), EventPump::Readable, deadline)) {
            m_listenFd.reset();
            return SocketChannel::TimedOut;
        }
    }
    m_listenFd.reset();
    return SocketChannel::Ok;
}

int DataChannel::sendAll(const char* bytes, std::ptrdiff_t length)
{
    if (!m_fd.isValid())
        return SocketChannel::Closed;
    return m_control.sendOn(m_fd.get(), bytes, length);
}

int DataChannel::close()
{
    m_listenFd.reset();
    if (!m_fd.isValid())
        return SocketChannel::Ok;
    // The server takes the end of the data as the end of the file: send our
    // FIN and read off anything it sent, so the close is not a reset.
    ::shutdown(m_fd.get(), SHUT_WR);
    char drain[4096];
    ssize_t got = 0;
    while ((got = ::recv(m_fd.get(), drain, sizeof drain, 0)) > 0) {
    }
    const int error = got < 0 && errno != EAGAIN && errno != EWOULDBLOCK ? errno : 0;
    m_fd.reset();
    return error;
}
