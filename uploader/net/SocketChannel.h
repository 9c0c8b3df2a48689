#pragma once

#include "uploader/net/GrowBuffer.h"
#include "uploader/net/HostLookup.h"
#include "uploader/net/SocketFd.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class EventPump;
class TlsContext;
class TlsStream;

// One TCP client connection of the uploader (the control connection of an
// upload). Non-blocking socket; every wait goes through the host's EventPump
// so the host's events keep flowing, is bounded by the channel's time-out and
// ends at once when the abort flag is set (Cancel, time-out, peer closed).
//
// Return codes: 0 success; -1 closed (or, for Open, no socket / all channels
// taken); -2 time-out or cancel; -3 connection ended (for Open: the look-up
// could not start); any positive value is the system's error number (errno,
// or one of the look-up codes below).
class SocketChannel
{
public:
    enum Code : int
    {
        Ok = 0,
        Closed = -1,
        NoChannel = -1,
        TimedOut = -2,
        Ended = -3,
        LookupNotStarted = -3,
    };

    // Error numbers of a failed host look-up.
    static constexpr int HostNotFound = HostLookup::HostNotFound;
    static constexpr int TryAgain = HostLookup::TryAgain;

    enum class State
    {
        Resolving = 0,
        Connecting = 1,
        Connected = 2
    };

    // Abort flag values.
    static constexpr int AbortNone = 0;
    static constexpr int AbortTimeOrCancel = 1;
    static constexpr int AbortPeerClosed = -3;

    static constexpr int MaxChannels = 16;
    static constexpr int ReceiveChunk = 16383;
    static constexpr int CompactionPoint = 4096;
    static constexpr int DefaultTimeoutSeconds = 120;
    // Longest line ReadLine waits for the end of. FTP and HTTP reply lines are
    // a few hundred bytes, and clients cap a whole reply at 64 KiB; a peer
    // that sends more without a line end is broken or hostile, and buffering
    // its bytes would only grow the process. Such a line fails with EMSGSIZE.
    static constexpr int MaxLineLength = 64 * 1024;

    // The pump must outlive the channel.
    explicit SocketChannel(EventPump& pump);
    ~SocketChannel();
    SocketChannel(const SocketChannel&) = delete;
    SocketChannel& operator=(const SocketChannel&) = delete;

    // Connects to host:port. A host that begins with a digit is taken as a
    // dotted IPv4 address with no look-up; any other is looked up (IPv4). The
    // look-up and the connect together are bounded by timeoutSeconds.
    int Open(const std::string& host, int port, int timeoutSeconds);

    // Looks host up (IPv4) with no connection, bounded by timeoutMs and by the
    // abort flag: Ok and the address (host byte order), TimedOut,
    // LookupNotStarted, or a look-up error number.
    int resolve(const std::string& host, std::uint32_t& address, int timeoutMs);
    // The look-ups of this channel go to resolver instead of the system's.
    void setResolver(HostLookup::Resolver resolver) { m_resolver = std::move(resolver); }

    // Hands every byte to the socket, waiting while its buffer is full. On -2
    // the unsent rest is dropped: nothing more of it is sent later.
    int SendAll(const char* bytes, std::ptrdiff_t length);
    int SendAll(std::string_view bytes)
    {
        return SendAll(bytes.data(), static_cast<std::ptrdiff_t>(bytes.size()));
    }

    // One line without its terminator (LF or CR LF; a lone CR stays in the
    // line), cut to capacity - 1 bytes. out is emptied first. The time-out
    // bounds the whole call, also while bytes keep arriving; a line that
    // passes MaxLineLength without an end fails with EMSGSIZE.
    int ReadLine(std::string& out, int capacity);

    // Every received byte not yet read, waiting for some when none is
    // buffered. Returns the status (0, -1, -2, -3 or an error number); out
    // holds the bytes on 0 and is empty otherwise.
    int ReadAvailable(std::string& out);

    // Turns the connection into TLS (FTP's AUTH TLS, RFC 4217): handshakes
    // as the client of host within the channel's time-out; from then on every
    // send and read goes through TLS. Ok, TimedOut, or TlsFailed with the
    // reason in tlsError(). The context must outlive the connection.
    int startTls(const TlsContext& context, const std::string& host);
    static constexpr int TlsFailed = -4;
    // A close waits at most this long to hand its close_notify to the socket.
    static constexpr int TlsShutdownWaitMs = 2000;
    bool isTls() const { return m_tls != nullptr; }
    // The TLS stream of the connection, nullptr before startTls.
    TlsStream* tls() const { return m_tls.get(); }
    const std::string& tlsError() const { return m_tlsError; }

    // Graceful close; afterwards sends and reads return -1 until the next Open.
    void Close();

    // Waits until the socket is ready for the EventPump interest bits, the
    // time-out passes or the abort flag is set; true when ready with no
    // pending socket error.
    bool WaitFor(int interest);

    // Cancel: sets the abort flag to 1 and wakes the wait in progress.
    void abort();
    int abortFlag() const { return m_abort; }

    bool isOpen() const { return m_fd.isValid(); }
    bool isClosed() const { return m_closed; }
    State state() const { return m_state; }
    int lastError() const { return m_lastError; }
    int port() const { return m_port; }
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // IPv4 addresses in host byte order; 0 when not connected.
    std::uint32_t remoteAddress() const { return m_remoteAddress; }
    std::uint32_t localAddress() const;

    // Urgent data in line with the normal data (SO_OOBINLINE); 0 or errno.
    int setOobInline();

    // Turns Nagle's algorithm (RFC 896) off on a connected socket. Every
    // command and every TLS record is handed over whole, so there is nothing
    // to gather; left on, a small write that follows another (a command right
    // after the last record of a handshake, the close_notify after a file's
    // last record) waits for the peer's acknowledgement of the first, which a
    // peer may delay (RFC 1122 section 4.2.3.2).
    static void sendPromptly(int fd);

    EventPump& pump() const { return m_pump; }

    // A time-out noticed outside the channel's own waits ends the transfer
    // like one of them: the abort flag is set.
    void markTimedOut();

    // For the data connections of the same transfer (DataChannel): their
    // waits end on this channel's abort flag and time-out like its own.
    // The deadline of a wait that starts now (monotonic milliseconds).
    std::int64_t deadlineFromNow() const;
    // Waits until fd is ready or the deadline passes (which sets the abort
    // flag) or the flag is set; true when ready.
    bool waitOn(int fd, int interest, std::int64_t deadline);
    // Sends every byte on fd, through tls when given; Ok, TimedOut (time-out
    // or Cancel) or errno.
    int sendOn(int fd, const char* bytes, std::ptrdiff_t length, TlsStream* tls = nullptr);

private:
    enum class Receive
    {
        Got,
        WouldBlock,
        PeerClosed,
        Failed
    };

    int resolveUntil(const std::string& host, std::uint32_t& address, std::int64_t deadline);
    int connectUntil(std::int64_t deadline);
    Receive receiveOnce();
    Receive receiveOnceTls();
    int receiveSome(std::int64_t deadline);
    bool pastDeadline(std::int64_t deadline);
    void compactReceiveBuffer();
    enum class Line
    {
        Taken,
        Unfinished,
        TooLong
    };

    Line takeLine(std::string& out, int capacity);
    bool hasUnreadBytes() const { return m_readPos < m_received.length(); }

    EventPump& m_pump;
    HostLookup::Resolver m_resolver = HostLookup::systemResolver();
    std::uint32_t m_remoteAddress = 0;
    SocketFd m_fd;
    std::unique_ptr<TlsStream> m_tls;
    std::string m_tlsError;
    // What the last read that would block waits for (TLS may need to write).
    int m_readInterest = 1;
    int m_slot = -1;
    State m_state = State::Resolving;
    int m_lastError = 0;
    int m_timeoutMs = 0;
    int m_port = 0;
    GrowBuffer m_received;
    GrowBuffer::Size m_readPos = 0;
    bool m_closed = false;
    int m_abort = AbortNone;
};
