#include "uploader/net/TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

void TlsContext::Free::operator()(ssl_ctx_st* ctx) const
{
    SSL_CTX_free(ctx);
}

TlsContext::~TlsContext() = default;

std::unique_ptr<TlsContext> TlsContext::create(const Options& options, std::string* error)
{
    std::unique_ptr<TlsContext> context(new TlsContext);
    context->m_ctx.reset(SSL_CTX_new(TLS_client_method()));
    if (!context->m_ctx) {
        *error = "OpenSSL cannot make a TLS context";
        return nullptr;
    }
    SSL_CTX* ctx = context->m_ctx.get();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // The data connections resume the control connection's session; the
    // client keeps it itself (TlsStream::session), so no cache is needed.
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    context->m_verifyPeer = options.verifyPeer;
    if (!options.verifyPeer) {
        SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
        return context;
    }
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    const int loaded = options.caFile.empty()
                           ? SSL_CTX_set_default_verify_paths(ctx)
                           : SSL_CTX_load_verify_locations(ctx, options.caFile.c_str(), nullptr);
    if (loaded != 1) {
        ERR_clear_error();
        *error = options.caFile.empty() ? std::string("the system's CA certificates cannot be read")
                                        : "the CA file " + options.caFile + " cannot be read";
        return nullptr;
    }
    return context;
}
