/*
 * Opens, protects and closes one FTP data connection on non-blocking IPv4 sockets, waiting only
 * through the control channel so that its time-out and abort flag apply. connectTo() (passive), or
 * listenAny() and then acceptOne() (active), leaves a connected m_fd. startTls() may then wrap it,
 * sendAll() writes through the control's send loop with that TLS stream, and close() ends the data
 * stream. connectTo() and listenAny() first close whatever the channel held.
 */
#include "uploader/net/DataChannel.h"

#include "uploader/net/EventPump.h"
#include "uploader/net/SocketChannel.h"
#include "uploader/net/TlsStream.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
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
    SocketChannel::sendPromptly(m_fd.get());
    if (::connect(m_fd.get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0)
        return SocketChannel::Ok;
    int error = errno;
    // EINPROGRESS is the normal answer of a non-blocking connect: the socket becomes writable when
    // the attempt ends, and SO_ERROR tells whether it succeeded.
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
    // Any other error, whether immediate or reported through SO_ERROR, drops the socket and is
    // returned as its error number.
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
    // Port 0 from the zeroed address lets the system pick a port; getsockname reads the chosen
    // port back for the PORT command.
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
    // One deadline covers the whole accept, so retries after EINTR, ECONNABORTED or an early wake
    // do not extend it.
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
    SocketChannel::sendPromptly(m_fd.get());
    return SocketChannel::Ok;
}

int DataChannel::startTls(const TlsContext& context, const std::string& host, ssl_session_st* reuse)
{
    if (!m_fd.isValid())
        return SocketChannel::Closed;
    m_tls = std::make_unique<TlsStream>(context, m_fd.get());
    const int rc = m_tls->handshake(m_control, host, reuse, m_control.deadlineFromNow());
    // Only a failed handshake stores the TLS library's reason; other codes such as a time-out pass
    // through unchanged. m_tls stays set in every case, so close() still shuts it down.
    if (rc == TlsStream::HandshakeFailed) {
        m_tlsError = m_tls->error();
        return SocketChannel::TlsFailed;
    }
    return rc;
}

int DataChannel::sendAll(const char* bytes, std::ptrdiff_t length)
{
    if (!m_fd.isValid())
        return SocketChannel::Closed;
    return m_control.sendOn(m_fd.get(), bytes, length, m_tls.get());
}

std::ptrdiff_t DataChannel::awaitPeerEnd(int maxWaitMs)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(maxWaitMs);
    char drain[4096];
    for (;;) {
        // Data the server still sends is read and dropped. A result of 0 means its end arrived; a
        // hard error ends the wait with -1 and errno. Reaching the bound or an abort of the
        // control returns 0 quietly.
        const ssize_t got = ::recv(m_fd.get(), drain, sizeof drain, 0);
        if (got > 0)
            continue;
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return got;
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0 || m_control.abortFlag() != SocketChannel::AbortNone)
            return 0;
        m_control.pump().waitFor(m_fd.get(), EventPump::Readable, static_cast<int>(left));
    }
}

int DataChannel::close()
{
    m_listenFd.reset();
    if (!m_fd.isValid()) {
        m_tls.reset();
        return SocketChannel::Ok;
    }
    const bool wasTls = m_tls != nullptr;
    // The TLS shutdown and the wait for the peer's end are each bounded by the smaller of the
    // control's time-out and TlsShutdownWaitMs.
    const int waitMs = std::min(m_control.timeoutMs(), SocketChannel::TlsShutdownWaitMs);
    if (m_tls) {
        m_tls->shutdown(m_control, waitMs);
        m_tls.reset();
    }
    // The server takes the end of the data as the end of the file: send our
    // FIN and read off anything it sent, so the close is not a reset.
    ::shutdown(m_fd.get(), SHUT_WR);
    char drain[4096];
    ssize_t got = 0;
    // The socket is non-blocking, so this reads only what has already arrived and stops at EAGAIN,
    // at the peer's end or at an error.
    while ((got = ::recv(m_fd.get(), drain, sizeof drain, 0)) > 0) {
    }
    // Over TLS the server may still send (a session ticket) after we stopped
    // reading; closing with such bytes unread would reset the connection
    // under the server's last read of the file. Wait, briefly, for its end.
    if (wasTls)
        got = awaitPeerEnd(waitMs);
    // Only a real error, such as a reset, is reported; EAGAIN means nothing was left to read and
    // counts as a clean close.
    const int error = got < 0 && errno != EAGAIN && errno != EWOULDBLOCK ? errno : 0;
    m_fd.reset();
    return error;
}
