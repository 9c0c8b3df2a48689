/*
 * Drives one OpenSSL client connection over the channel's non-blocking socket. Each operation
 * retries its OpenSSL call, and wantedInterest turns a want-read or want-write into an EventPump
 * interest. handshake, write and the channel's reads then wait through the channel's waitOn, so
 * the channel's deadline and abort flag bound them. A failure leaves its text in m_error.
 * handshake must succeed before read and write are used; shutdown waits through the pump directly,
 * so a close changes no flag of the channel.
 */
#include "uploader/net/TlsStream.h"

#include "uploader/net/EventPump.h"
#include "uploader/net/SocketChannel.h"
#include "uploader/net/TlsContext.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace {

// Both families are tried, so an IPv6 literal also counts as an address.
bool isIpAddress(const std::string& host)
{
    in_addr v4{};
    in6_addr v6{};
    return ::inet_pton(AF_INET, host.c_str(), &v4) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

std::string openSslReason()
{
    // Only the oldest queued error is reported; the rest are cleared.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return {};
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

} // namespace

void TlsStream::FreeSession::operator()(ssl_session_st* session) const
{
    SSL_SESSION_free(session);
}

void TlsStream::FreeSsl::operator()(ssl_st* ssl) const
{
    SSL_free(ssl);
}

TlsStream::TlsStream(const TlsContext& context, int fd) : m_ssl(SSL_new(context.get())), m_fd(fd)
{
    if (m_ssl)
        SSL_set_fd(m_ssl.get(), fd);
}

TlsStream::~TlsStream() = default;

// 0 means the call cannot go on, with m_error set. errno is cleared before each OpenSSL call, so
// SSL_ERROR_SYSCALL with errno still 0 reads as a close without any system error.
int TlsStream::wantedInterest(int rc)
{
    switch (SSL_get_error(m_ssl.get(), rc)) {
    case SSL_ERROR_WANT_READ:
        return EventPump::Readable;
    case SSL_ERROR_WANT_WRITE:
        return EventPump::Writable;
    case SSL_ERROR_ZERO_RETURN:
        m_error = "the peer ended the TLS stream";
        return 0;
    case SSL_ERROR_SYSCALL:
        m_error = openSslReason();
        if (m_error.empty())
            m_error = errno != 0 ? std::string("connection failed: ") + std::strerror(errno)
                                 : std::string("the peer closed the connection");
        return 0;
    default:
        m_error = openSslReason();
        if (m_error.empty())
            m_error = "TLS failed";
        return 0;
    }
}

int TlsStream::handshake(SocketChannel& waiter, const std::string& host, ssl_session_st* reuse,
                         std::int64_t deadline)
{
    if (!m_ssl) {
        m_error = "OpenSSL cannot make a TLS connection";
        return HandshakeFailed;
    }
    SSL* ssl = m_ssl.get();
    // An address literal is checked against the certificate's IP entries and sent with no SNI,
    // because SNI carries only host names.
    if (isIpAddress(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl, host.c_str());
        SSL_set1_host(ssl, host.c_str());
    }
    // Resumes a given session, as the data connections do with the control connection's.
    if (reuse)
        SSL_set_session(ssl, reuse);
    // Clears stale errors, so openSslReason reports this handshake's own reason.
    ERR_clear_error();
    for (;;) {
        errno = 0;
        const int rc = SSL_connect(ssl);
        if (rc == 1)
            return SocketChannel::Ok;
        const int interest = wantedInterest(rc);
        if (interest == 0) {
            const long verified = SSL_get_verify_result(ssl);
            // A failed certificate check replaces the generic text from wantedInterest with the
            // verification reason.
            if (verified != X509_V_OK) {
                m_error = std::string("the server's certificate is not trusted: ") +
                          X509_verify_cert_error_string(verified);
            }
            return HandshakeFailed;
        }
        if (!waiter.waitOn(m_fd, interest, deadline))
            return SocketChannel::TimedOut;
    }
}

std::ptrdiff_t TlsStream::read(char* bytes, std::ptrdiff_t capacity, int* interest)
{
    ERR_clear_error();
    errno = 0;
    const int rc = SSL_read(m_ssl.get(), bytes, static_cast<int>(capacity));
    if (rc > 0)
        return rc;
    *interest = wantedInterest(rc);
    if (*interest != 0)
        return WouldBlock;
    // 0 only for the peer's clean close_notify; every other failure that cannot go on is Failed.
    return SSL_get_error(m_ssl.get(), rc) == SSL_ERROR_ZERO_RETURN ? 0 : Failed;
}

bool TlsStream::hasPending() const
{
    return SSL_pending(m_ssl.get()) > 0;
}

int TlsStream::write(SocketChannel& waiter, const char* bytes, std::ptrdiff_t length,
                     std::int64_t deadline)
{
    std::ptrdiff_t sent = 0;
    while (sent < length) {
        ERR_clear_error();
        errno = 0;
        // Caps each piece so it fits the int that SSL_write takes; with partial writes enabled, rc
        // may be smaller than the piece.
        const std::ptrdiff_t piece = std::min<std::ptrdiff_t>(length - sent, 1 << 30);
        const int rc = SSL_write(m_ssl.get(), bytes + sent, static_cast<int>(piece));
        if (rc > 0) {
            sent += rc;
            continue;
        }
        const int interest = wantedInterest(rc);
        // EPIPE stands in when OpenSSL failed without a system error.
        if (interest == 0)
            return errno != 0 ? errno : EPIPE;
        if (!waiter.waitOn(m_fd, interest, deadline))
            return SocketChannel::TimedOut;
    }
    return SocketChannel::Ok;
}

void TlsStream::shutdown(SocketChannel& waiter, int maxWaitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxWaitMs);
    for (;;) {
        ERR_clear_error();
        // 1 means both close_notify messages were exchanged, and 0 means only ours was sent; both
        // end the shutdown.
        const int rc = SSL_shutdown(m_ssl.get());
        // 0: our close_notify is out; the peer's is not awaited.
        if (rc >= 0)
            return;
        const int interest = wantedInterest(rc);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // The connection is being closed: a wait that ends changes no flag of
        // the channel, and a Cancel ends it at once.
        if (interest != EventPump::Writable || left <= 0 ||
            waiter.abortFlag() != SocketChannel::AbortNone)
            return;
        // The result is not checked: the loop calls SSL_shutdown again and recomputes the time
        // left.
        waiter.pump().waitFor(m_fd, interest, static_cast<int>(left));
    }
}

TlsStream::Session TlsStream::session() const
{
    // SSL_get1_session takes a reference of its own, which FreeSession releases; the result is
    // null when there is no session.
    return Session(SSL_get1_session(m_ssl.get()));
}
