#include "tests/uploader/net/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Every wait in this file is bounded at 10 s, so a test whose peer never acts still ends.
constexpr int BoundMs = 10000;

bool waitReadable(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, BoundMs) > 0;
}

// The port is left at zero, so bind picks a free port; getsockname then reads which one was chosen
// into port.
int listenOnLoopback(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 4);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

LoopbackServer::LoopbackServer(Script script)
{
    m_listenFd = listenOnLoopback(m_port);
    // The thread captures the descriptor and the script by value, not this.
    m_thread = std::thread([fd = m_listenFd, script = std::move(script)] {
        // With no client within 10 s the thread returns without running the script.
        if (!waitReadable(fd))
            return;
        const int client = ::accept(fd, nullptr, nullptr);
        if (client < 0)
            return;
        script(client);
        ::close(client);
    });
}

LoopbackServer::~LoopbackServer()
{
    // Unblocks a thread still waiting for a client that never came; a client
    // still in the accept queue is served first.
    pollfd pending{m_listenFd, POLLIN, 0};
    // A zero timeout only checks whether a connection is already queued; only when none is does
    // the shutdown wake the waiting thread.
    if (::poll(&pending, 1, 0) <= 0)
        ::shutdown(m_listenFd, SHUT_RDWR);
    m_thread.join();
    ::close(m_listenFd);
}

std::string LoopbackServer::readToEnd(int fd)
{
    std::string received;
    char chunk[65536];
    // Reads until the end of the stream, an error, or 10 s without data, and returns whatever
    // arrived by then.
    while (waitReadable(fd)) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        received.append(chunk, static_cast<std::size_t>(n));
    }
    return received;
}

void LoopbackServer::sendText(int fd, const std::string& text)
{
    std::size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE; on any error the
        // rest of the text is dropped without a report.
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

// The port is bound and then closed, so nothing listens there and a connect to it is refused.
int LoopbackServer::refusedPort()
{
    int port = 0;
    const int fd = listenOnLoopback(port);
    ::close(fd);
    return port;
}
