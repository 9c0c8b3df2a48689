/*
 * Runs one non-blocking IPv4 TCP client connection. Open parses or looks up the host, then
 * connects, both within one deadline. SendAll, ReadLine and ReadAvailable then move the bytes,
 * through a TlsStream once startTls has succeeded. Every wait goes through waitOn, which waits on
 * the EventPump and stops on the abort flag, so a Cancel from abort(), a passed deadline or a peer
 * close ends any wait in progress. Received bytes collect in m_received; m_readPos marks how far
 * they have been read, and compactReceiveBuffer drops the read front. A process-wide registry
 * limits live channels to MaxChannels, and each channel keeps its slot from its first successful
 * socket in Open until it is destroyed.
 */
#include "uploader/net/SocketChannel.h"

#include "uploader/net/EventPump.h"
#include "uploader/net/TlsStream.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

// Monotonic milliseconds: deadlines compared with this value do not move when the wall clock is
// changed.
std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Process-wide table of the channels that exist: at most 16 at once.
class ChannelRegistry
{
public:
    // Built on first use; the language makes the construction of a function-local static
    // thread-safe.
    static ChannelRegistry& instance()
    {
        static ChannelRegistry registry;
        return registry;
    }

    // Hands out the lowest free slot index, or -1 when all MaxChannels slots are taken; the stored
    // pointer only marks the slot as used.
    int take(SocketChannel* channel)
    {
        std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            if (!m_slots[i]) {
                m_slots[i] = channel;
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // Out-of-range slots are ignored, including the -1 of a channel that never got one, so the
    // destructor can call this without checking.
    void release(int slot)
    {
        std::lock_guard lock(m_mutex);
        if (slot >= 0 && slot < static_cast<int>(m_slots.size()))
            m_slots[static_cast<std::size_t>(slot)] = nullptr;
    }

private:
    std::mutex m_mutex;
    std::array<SocketChannel*, SocketChannel::MaxChannels> m_slots{};
};

// A non-blocking connect reports its outcome through the socket's pending error; when getsockopt
// itself fails, its own errno is returned instead.
int socketError(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

} // namespace

SocketChannel::SocketChannel(EventPump& pump) : m_pump(pump) {}

// Closes first, so the descriptor and the TLS state are gone before the slot is freed for another
// channel.
SocketChannel::~SocketChannel()
{
    if (m_fd.isValid())
        Close();
    ChannelRegistry::instance().release(m_slot);
}

int SocketChannel::Open(const std::string& host, int port, int timeoutSeconds)
{
    // A socket whose earlier connect failed cannot be connected again: every
    // Open starts from a fresh one.
    m_tls.reset();
    m_tlsError.clear();
    m_fd.reset();
    m_fd.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // A Cancel, time-out or close of the previous connection must not end the waits of this one.
    m_abort = AbortNone;
    m_closed = false;
    m_lastError = m_fd.isValid() ? 0 : errno;
    m_port = port;
    // Converts seconds to milliseconds and clamps the result so the product cannot overflow an
    // int: 120 gives 120000, and anything above 2147483 gives INT_MAX.
    m_timeoutMs = timeoutSeconds > INT_MAX / 1000 ? INT_MAX : timeoutSeconds * 1000;
    // The slot is taken once and kept across later Opens. When all slots are taken, the fresh
    // socket is closed and NoChannel is returned.
    if (m_slot < 0)
        m_slot = ChannelRegistry::instance().take(this);
    if (!m_fd.isValid() || m_slot < 0) {
        m_fd.reset();
        return NoChannel;
    }

    // The look-up and the connect share one deadline, so a slow look-up leaves less time for the
    // connect.
    const std::int64_t deadline = nowMs() + m_timeoutMs;
    std::uint32_t address = 0;
    if (!host.empty() && host[0] >= '0' && host[0] <= '9') {
        in_addr parsed{};
        // A text such as "1and1.example" that is not a dotted address fails
        // here, without a look-up and without a connection attempt.
        if (::inet_pton(AF_INET, host.c_str(), &parsed) != 1)
            return HostNotFound;
        // inet_pton yields network byte order; the address is kept in host order and converted
        // back in connectUntil.
        address = ntohl(parsed.s_addr);
    } else {
        m_state = State::Resolving;
        const int rc = resolveUntil(host, address, deadline);
        if (rc != Ok)
            return rc;
    }
    m_remoteAddress = address;
    return connectUntil(deadline);
}

int SocketChannel::resolve(const std::string& host, std::uint32_t& address, int timeoutMs)
{
    return resolveUntil(host, address, nowMs() + timeoutMs);
}

// A look-up that outlasts the deadline is abandoned to its worker thread.
int SocketChannel::resolveUntil(const std::string& host, std::uint32_t& address,
                                std::int64_t deadline)
{
    HostLookup lookup(m_resolver);
    if (!lookup.start(host))
        return LookupNotStarted;
    // Each readiness of the look-up's descriptor leads to a fresh check of isDone, so a wake that
    // comes before the look-up has finished only costs another wait.
    while (!lookup.isDone()) {
        if (!waitOn(lookup.readyFd(), EventPump::Readable, deadline))
            return TimedOut;
    }
    // A look-up error is a positive code, returned as it is, like an errno.
    if (lookup.error() != 0)
        return lookup.error();
    address = lookup.address();
    return Ok;
}

int SocketChannel::connectUntil(std::int64_t deadline)
{
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<std::uint16_t>(m_port));
    remote.sin_addr.s_addr = htonl(m_remoteAddress);
    // Drops the bytes of a former connection, so the reads on this one start empty.
    m_readPos = 0;
    m_received.reset();
    m_state = State::Connecting;
    // Nagle's algorithm is turned off before connecting, so the setting holds from the first byte
    // sent.
    sendPromptly(m_fd.get());
    if (::connect(m_fd.get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) {
        m_state = State::Connected;
        return Ok;
    }
    // A non-blocking connect normally returns EINPROGRESS; any other errno is the failure itself.
    if (errno != EINPROGRESS) {
        m_lastError = errno;
        return m_lastError;
    }
    // Writability marks the end of the attempt, whether it succeeded or not; SO_ERROR then tells
    // which.
    if (!waitOn(m_fd.get(), EventPump::Writable, deadline))
        return TimedOut;
    if (const int error = socketError(m_fd.get())) {
        m_lastError = error;
        return error;
    }
    m_state = State::Connected;
    return Ok;
}

bool SocketChannel::waitOn(int fd, int interest, std::int64_t deadline)
{
    // The loop runs again when the pump returns zero, or reports readiness after the flag was set.
    // Each pass rechecks the flag and the time left.
    for (;;) {
        if (m_abort != AbortNone)
            return false;
        const std::int64_t remaining = deadline - nowMs();
        // Setting the flag here makes every later wait of the same transfer fail at once, without
        // waiting again.
        if (remaining <= 0) {
            m_abort = AbortTimeOrCancel;
            return false;
        }
        // Clamps the remaining time to what the pump's int argument can hold.
        const int wait = remaining > INT_MAX ? INT_MAX : static_cast<int>(remaining);
        // Readiness reported after the abort flag was set is ignored, so a Cancel wins over data
        // that has just arrived.
        if (m_pump.waitFor(fd, interest, wait) != 0 && m_abort == AbortNone)
            return true;
    }
}

bool SocketChannel::WaitFor(int interest)
{
    if (!m_fd.isValid())
        return false;
    if (!waitOn(m_fd.get(), interest, nowMs() + m_timeoutMs))
        return false;
    // A wait can also end with an error pending on the socket, such as a reset, so readiness alone
    // is not reported as success.
    if (const int error = socketError(m_fd.get())) {
        m_lastError = error;
        return false;
    }
    return true;
}

int SocketChannel::startTls(const TlsContext& context, const std::string& host)
{
    if (m_closed || !m_fd.isValid())
        return Closed;
    // Bytes the server sent after its 234 would belong to the handshake;
    // none may sit unread in the plain buffer.
    m_readPos = 0;
    m_received.reset();
    // The stream is given the descriptor as a plain int; m_fd stays its owner and closes it.
    m_tls = std::make_unique<TlsStream>(context, m_fd.get());
    const int rc = m_tls->handshake(*this, host, nullptr, deadlineFromNow());
    // Ok and TimedOut pass through unchanged; only a handshake failure copies the stream's reason
    // into m_tlsError.
    if (rc == TlsStream::HandshakeFailed) {
        m_tlsError = m_tls->error();
        return TlsFailed;
    }
    return rc;
}

int SocketChannel::SendAll(const char* bytes, std::ptrdiff_t length)
{
    if (m_closed || !m_fd.isValid())
        return Closed;
    const int result = sendOn(m_fd.get(), bytes, length, m_tls.get());
    // A positive result is an errno value, so it is kept for lastError.
    if (result > 0)
        m_lastError = result;
    return result;
}

int SocketChannel::sendOn(int fd, const char* bytes, std::ptrdiff_t length, TlsStream* tls)
{
    if (tls)
        return tls->write(*this, bytes, length, deadlineFromNow());
    std::int64_t deadline = -1;
    std::ptrdiff_t sent = 0;
    // Partial sends are normal on a non-blocking socket: each pass resumes after the last byte
    // accepted.
    while (sent < length) {
        const ssize_t n =
            ::send(fd, bytes + sent, static_cast<std::size_t>(length - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return errno;
        // The time-out covers the whole call, not the time since the last progress.
        if (deadline < 0)
            deadline = deadlineFromNow();
        if (!waitOn(fd, EventPump::Writable, deadline))
            return TimedOut;
    }
    return Ok;
}

std::int64_t SocketChannel::deadlineFromNow() const
{
    return nowMs() + m_timeoutMs;
}

void SocketChannel::compactReceiveBuffer()
{
    // Compacts only after more than CompactionPoint bytes have been read, so small reads do not
    // move the buffer each time. For example, a read position of 5000 with 6000 bytes buffered
    // removes 5000 bytes, leaving 1000 at the front.
    if (m_readPos <= CompactionPoint)
        return;
    if (m_readPos >= m_received.length())
        m_received.reset();
    else
        m_received.removeFront(m_readPos);
    m_readPos = 0;
}

SocketChannel::Receive SocketChannel::receiveOnce()
{
    compactReceiveBuffer();
    // The TLS path may replace this with Writable.
    m_readInterest = EventPump::Readable;
    if (m_tls)
        return receiveOnceTls();
    char chunk[ReceiveChunk];
    for (;;) {
        // One recv per call; the caller decides whether to wait and try again.
        const ssize_t n = ::recv(m_fd.get(), chunk, sizeof chunk, 0);
        if (n > 0) {
            m_received.append(chunk, n);
            return Receive::Got;
        }
        if (n == 0) {
            // The flag set here also ends the waits that follow at once.
            m_abort = AbortPeerClosed;
            return Receive::PeerClosed;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Receive::WouldBlock;
        m_lastError = errno;
        return Receive::Failed;
    }
}

SocketChannel::Receive SocketChannel::receiveOnceTls()
{
    char chunk[ReceiveChunk];
    bool got = false;
    // A record is up to 16384 bytes, one more than a chunk: what OpenSSL
    // already holds is taken now, as no socket readiness would announce it.
    do {
        int interest = EventPump::Readable;
        const std::ptrdiff_t n = m_tls->read(chunk, sizeof chunk, &interest);
        if (n > 0) {
            m_received.append(chunk, n);
            got = true;
            // continue jumps to the loop condition, so it reads again only while OpenSSL still
            // holds decrypted bytes.
            continue;
        }
        // Bytes already taken are delivered first; a close or an error then shows on the next
        // call.
        if (got)
            return Receive::Got;
        if (n == 0) {
            m_abort = AbortPeerClosed;
            return Receive::PeerClosed;
        }
        if (n == TlsStream::WouldBlock) {
            // TLS may need the socket to be writable in order to read.
            m_readInterest = interest;
            return Receive::WouldBlock;
        }
        m_tlsError = m_tls->error();
        // EPROTO stands for any TLS failure; the text goes to m_tlsError.
        m_lastError = EPROTO;
        return Receive::Failed;
    } while (m_tls->hasPending());
    return Receive::Got;
}

// A time-out noticed between receives ends the read like one noticed in a
// wait: the abort flag is set.
bool SocketChannel::pastDeadline(std::int64_t deadline)
{
    if (m_abort == AbortTimeOrCancel)
        return true;
    if (nowMs() < deadline)
        return false;
    m_abort = AbortTimeOrCancel;
    return true;
}

// Returns Ok after the first chunk that arrives, without waiting for a whole line; callers check
// their buffer again and call this once more.
int SocketChannel::receiveSome(std::int64_t deadline)
{
    for (;;) {
        if (pastDeadline(deadline))
            return TimedOut;
        switch (receiveOnce()) {
        case Receive::Got:
            return Ok;
        case Receive::PeerClosed:
            return Ended;
        case Receive::Failed:
            return m_lastError;
        case Receive::WouldBlock:
            break;
        }
        if (m_abort == AbortPeerClosed)
            return Ended;
        // Waits for the interest the last read asked for, which under TLS may be Writable.
        if (!waitOn(m_fd.get(), m_readInterest, deadline))
            return m_abort == AbortPeerClosed ? Ended : TimedOut;
    }
}

SocketChannel::Line SocketChannel::takeLine(std::string& out, int capacity)
{
    // Scans only the unread part of the buffer.
    const char* begin = m_received.data() + m_readPos;
    const char* end = m_received.data() + m_received.length();
    const void* lf = std::memchr(begin, '\n', static_cast<std::size_t>(end - begin));
    // A CR at the end of an unfinished line may still become part of its terminator.
    const char* lineEnd = lf ? static_cast<const char*>(lf) : end;
    // next is used only when a line feed was found.
    const char* next = lineEnd + 1;
    if (lineEnd > begin && lineEnd[-1] == '\r')
        --lineEnd;
    std::ptrdiff_t lineLength = lineEnd - begin;
    // Checked before the line has to be finished, so a line with no end fails once more than
    // MaxLineLength bytes are buffered, instead of growing the buffer without bound.
    if (lineLength > MaxLineLength)
        return Line::TooLong;
    if (!lf)
        return Line::Unfinished;
    // Cuts the line to capacity - 1 bytes, and the rest of the line is dropped because the read
    // position still moves past the line feed. For example, "HELLO\r\n" with a capacity of 4 gives
    // "HEL"; a capacity of 0 or 1 gives an empty line.
    if (lineLength > capacity - 1)
        lineLength = capacity > 0 ? capacity - 1 : 0;
    out.assign(begin, static_cast<std::size_t>(lineLength));
    m_readPos = next - m_received.data();
    // Resets the buffer once it has been fully read, so it does not hold read bytes until the next
    // compaction.
    if (m_readPos >= m_received.length()) {
        m_received.reset();
        m_readPos = 0;
    }
    return Line::Taken;
}

int SocketChannel::ReadLine(std::string& out, int capacity)
{
    out.clear();
    if (m_closed || !m_fd.isValid())
        return Closed;
    // One deadline covers the whole call, however many receives it takes.
    const std::int64_t deadline = deadlineFromNow();
    for (;;) {
        switch (takeLine(out, capacity)) {
        case Line::Taken:
            return Ok;
        case Line::TooLong:
            m_lastError = EMSGSIZE;
            return m_lastError;
        case Line::Unfinished:
            break;
        }
        const int rc = receiveSome(deadline);
        if (rc != Ok)
            return rc;
    }
}

int SocketChannel::ReadAvailable(std::string& out)
{
    out.clear();
    // Bytes already buffered are returned without touching the socket.
    if (!hasUnreadBytes()) {
        if (m_closed || !m_fd.isValid())
            return Closed;
        const int rc = receiveSome(deadlineFromNow());
        if (rc != Ok)
            return rc;
    }
    out.assign(m_received.data() + m_readPos,
               static_cast<std::size_t>(m_received.length() - m_readPos));
    m_received.reset();
    m_readPos = 0;
    return Ok;
}

void SocketChannel::Close()
{
    m_closed = true;
    m_readPos = 0;
    m_received.reset();
    // The close_notify goes out before the TCP FIN, bounded by the shorter of the channel's
    // time-out and TlsShutdownWaitMs.
    if (m_tls && m_fd.isValid())
        m_tls->shutdown(*this, std::min(m_timeoutMs, TlsShutdownWaitMs));
    m_tls.reset();
    if (m_fd.isValid()) {
        // Send our FIN first and take what the peer still had in flight, so
        // the close does not turn into a reset that could lose its last reply.
        ::shutdown(m_fd.get(), SHUT_WR);
        // The socket is non-blocking, so the drain stops at the first EAGAIN or at the peer's end
        // of stream, without waiting.
        char drain[4096];
        while (::recv(m_fd.get(), drain, sizeof drain, 0) > 0) {
        }
        ::shutdown(m_fd.get(), SHUT_RDWR);
        m_fd.reset();
    }
    // Clears the flag, so a Cancel or time-out of the closed connection does not carry over.
    m_abort = AbortNone;
}

void SocketChannel::abort()
{
    // Wakes the pump, so a wait blocked in it returns and waitOn sees the flag.
    m_abort = AbortTimeOrCancel;
    m_pump.wake();
}

void SocketChannel::markTimedOut()
{
    // Does not wake the pump; the flag takes effect at the next check in waitOn or pastDeadline.
    m_abort = AbortTimeOrCancel;
}

std::uint32_t SocketChannel::localAddress() const
{
    // 0 also when there is no socket or getsockname fails.
    if (!m_fd.isValid())
        return 0;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(m_fd.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohl(local.sin_addr.s_addr);
}

void SocketChannel::sendPromptly(int fd)
{
    // Only a slower send when it fails: not an error of the connection.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int SocketChannel::setOobInline()
{
    const int on = 1;
    if (!m_fd.isValid())
        return EBADF;
    if (::setsockopt(m_fd.get(), SOL_SOCKET, SO_OOBINLINE, &on, sizeof on) != 0)
        return errno;
    return 0;
}
