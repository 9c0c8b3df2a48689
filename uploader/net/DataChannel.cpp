#include "DataChannel.h"

#include "EventPump.h"
#include "SocketChannel.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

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

bool DataChannel::waitReady(int fd, int interest, std::int64_t deadline)
{
    for (;;) {
        if (m_control.abortFlag() != SocketChannel::AbortNone)
            return false;
        const std::int64_t remaining = deadline - nowMs();
        if (remaining <= 0) {
            m_control.markTimedOut();
            return false;
        }
        const int wait = remaining > INT_MAX ? INT_MAX : static_cast<int>(remaining);
        if (m_control.pump().waitFor(fd, interest, wait) != 0 &&
            m_control.abortFlag() == SocketChannel::AbortNone)
            return true;
    }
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
        if (!waitReady(m_fd, EventPump::Writable, nowMs() + m_control.timeoutMs())) {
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
    const std::int64_t deadline = nowMs() + m_control.timeoutMs();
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
        if (!waitReady(m_listenFd, EventPump::Readable, deadline)) {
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
    std::int64_t deadline = -1;
    std::ptrdiff_t sent = 0;
    while (sent < length) {
        const ssize_t n =
            ::send(m_fd, bytes + sent, static_cast<std::size_t>(length - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return errno;
        if (deadline < 0)
            deadline = nowMs() + m_control.timeoutMs();
        if (!waitReady(m_fd, EventPump::Writable, deadline))
            return SocketChannel::TimedOut;
    }
    return SocketChannel::Ok;
}

void DataChannel::close()
{
    closeFd(m_listenFd);
    if (m_fd >= 0) {
        // The server takes the end of the data as the end of the file: send
        // our FIN and read off anything it sent, so the close is not a reset.
        ::shutdown(m_fd, SHUT_WR);
        char drain[4096];
        while (::recv(m_fd, drain, sizeof drain, 0) > 0) {
        }
        closeFd(m_fd);
    }
}
