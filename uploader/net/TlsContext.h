#pragma once

#include <memory>
#include <string>

struct ssl_ctx_st;

// The client side of TLS for the uploads (OpenSSL): which certificates are
// trusted and whether the server's certificate and name are checked. Every
// TlsStream of an upload, the control connection's and its data
// connections', is made from the same context; uploads with the same options
// share one (shared()).
class TlsContext
{
public:
    struct Options
    {
        // Checks the certificate chain and the host name; off accepts any
        // certificate (a self-signed one of a small server).
        bool verifyPeer = true;
        // PEM file of the certificates to trust instead of the system's CA store.
        std::string caFile;
    };

    // Nothing, with the reason in *error, when OpenSSL cannot make a context
    // or the CA file cannot be read.
    static std::unique_ptr<TlsContext> create(const Options& options, std::string* error);
    // The context for options, made once per process and then shared: reading
    // a CA store costs milliseconds of CPU (the system's, some 140
    // certificates, about 20 ms), too much for every upload of a station that
    // sends a shot a second. A CA file that changed since (another file, size
    // or modification time) is read again. Safe to call from any thread.
    static std::shared_ptr<const TlsContext> shared(const Options& options, std::string* error);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    ssl_ctx_st* get() const { return m_ctx.get(); }
    bool verifiesPeer() const { return m_verifyPeer; }

private:
    struct Free
    {
        void operator()(ssl_ctx_st* ctx) const;
    };

    TlsContext() = default;

    std::unique_ptr<ssl_ctx_st, Free> m_ctx;
    bool m_verifyPeer = true;
};
