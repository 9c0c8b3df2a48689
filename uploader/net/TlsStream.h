#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct ssl_st;
struct ssl_session_st;
class SocketChannel;
class TlsContext;

// TLS over one connected non-blocking socket of the uploader, as its client.
// OpenSSL never blocks here: where it wants the socket readable or writable,
// the caller waits through its SocketChannel (the host's pump, the channel's
// time-out and abort flag), so a handshake, a write or a shutdown is bounded
// like every other wait of the socket layer. The descriptor stays the
// caller's.
class TlsStream
{
public:
    // An OpenSSL session kept to be resumed by another connection.
    struct FreeSession
    {
        void operator()(ssl_session_st* session) const;
    };
    using Session = std::unique_ptr<ssl_session_st, FreeSession>;

    TlsStream(const TlsContext& context, int fd);
    ~TlsStream();
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    // Handshakes as the client of host (its certificate must name host when
    // the context verifies), resuming reuse when given (FTP data connections
    // resume the control connection's session; RFC 4217 section 10.2, and
    // servers such as vsftpd refuse a data connection that does not).
    // Returns 0, SocketChannel::TimedOut, or HandshakeFailed with the reason
    // in error().
    int handshake(SocketChannel& waiter, const std::string& host, ssl_session_st* reuse,
                  std::int64_t deadline);
    static constexpr int HandshakeFailed = -4;

    // One read: the number of bytes (> 0), 0 when the peer ended the stream,
    // WouldBlock with the EventPump interest to wait for in *interest, or
    // Failed with the reason in error().
    static constexpr std::ptrdiff_t WouldBlock = -1;
    static constexpr std::ptrdiff_t Failed = -2;
    std::ptrdiff_t read(char* bytes, std::ptrdiff_t capacity, int* interest);
    // Decrypted bytes OpenSSL holds that a read returns without waiting.
    bool hasPending() const;

    // Writes every byte; 0, SocketChannel::TimedOut or an error number
    // (EPIPE for a TLS failure, with the reason in error()).
    int write(SocketChannel& waiter, const char* bytes, std::ptrdiff_t length,
              std::int64_t deadline);

    // Sends close_notify so the peer sees a proper end of the stream (a
    // server takes it as the end of an uploaded file). Does not wait for the
    // peer's own: the socket is closed next. Waits at most maxWaitMs, ends
    // at once on the channel's abort flag and never sets it.
    void shutdown(SocketChannel& waiter, int maxWaitMs);

    Session session() const;
    const std::string& error() const { return m_error; }

private:
    struct FreeSsl
    {
        void operator()(ssl_st* ssl) const;
    };

    // The interest OpenSSL waits for after a call returned rc, 0 when it
    // failed for good (m_error then says why).
    int wantedInterest(int rc);

    std::unique_ptr<ssl_st, FreeSsl> m_ssl;
    int m_fd;
    std::string m_error;
};
