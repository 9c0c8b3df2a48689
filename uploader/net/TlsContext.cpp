#include "uploader/net/TlsContext.h"

#include <cstdlib>
#include <mutex>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <vector>

namespace {

// What tells a changed CA file from the one read before; all zero when the
// file cannot be seen (the load then decides).
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;

    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::string& path)
{
    struct stat info
    {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return {};
    return {info.st_dev, info.st_ino, info.st_size,
            static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

// The file SSL_CTX_set_default_verify_paths reads whole (the directory of
// the system store is looked into certificate by certificate, on demand).
std::string systemCaFile()
{
    if (const char* file = std::getenv(X509_get_default_cert_file_env()))
        return file;
    return X509_get_default_cert_file();
}

struct CachedContext
{
    bool verifyPeer;
    std::string caFile;
    FileStamp stamp;
    std::shared_ptr<const TlsContext> context;
};

struct ContextCache
{
    std::mutex mutex;
    std::vector<CachedContext> entries;
};

ContextCache& contextCache()
{
    // Never destroyed: a context freed by a static destructor could outlive
    // OpenSSL's own clean-up at exit.
    static ContextCache* cache = new ContextCache;
    return *cache;
}

} // namespace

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

std::shared_ptr<const TlsContext> TlsContext::shared(const Options& options, std::string* error)
{
    const std::string readFile = !options.verifyPeer      ? std::string()
                                 : options.caFile.empty() ? systemCaFile()
                                                          : options.caFile;
    const FileStamp stamp = stampOf(readFile);
    ContextCache& cache = contextCache();
    std::lock_guard lock(cache.mutex);
    auto entry = cache.entries.begin();
    for (; entry != cache.entries.end(); ++entry) {
        if (entry->verifyPeer == options.verifyPeer && entry->caFile == options.caFile)
            break;
    }
    if (entry != cache.entries.end() && entry->stamp == stamp)
        return entry->context;
    std::shared_ptr<const TlsContext> context = create(options, error);
    if (!context)
        return nullptr;
    if (entry == cache.entries.end())
        cache.entries.push_back({options.verifyPeer, options.caFile, stamp, context});
    else
        *entry = {options.verifyPeer, options.caFile, stamp, context};
    return context;
}
