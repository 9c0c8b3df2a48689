#include "station/remote/Inet.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <curl/curl.h>
#include <memory>

namespace {

const char* const kUserAgent = "HalvexV3/" HALVEX_VERSION;
// Between two looks at the sockets the Qt events are handled, so this is the
// longest a timer or a repaint waits while a fetch runs.
constexpr int kPollSliceMs = 10;

struct EasyDeleter
{
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter
{
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

bool initCurlOnce()
{
    // A function-local static is initialised once, even with threads.
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

struct Body
{
    QByteArray bytes;
    bool tooLarge = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* userdata)
{
    auto* body = static_cast<Body*>(userdata);
    const size_t length = size * count;
    if (body->bytes.size() + qint64(length) > Inet::kMaxBodyBytes) {
        body->tooLarge = true;
        return 0; // anything but length ends the transfer with CURLE_WRITE_ERROR
    }
    body->bytes.append(data, qsizetype(length));
    return length;
}

HeaderList requestHeaders()
{
    // The command file changes between two fetches: no cache on the way
    // (RFC 9111 section 5.2.1.4; Pragma for HTTP/1.0 caches, section 5.4)
    // may answer with the copy it holds.
    HeaderList list(curl_slist_append(nullptr, "Cache-Control: no-cache"));
    if (!list)
        return list;
    curl_slist* grown = curl_slist_append(list.get(), "Pragma: no-cache");
    if (!grown)
        return {};
    list.release();
    return HeaderList(grown);
}

// Removes the easy handle from the multi handle before either is cleaned up,
// as curl requires.
class Attachment
{
public:
    Attachment(CURLM* multi, CURL* easy)
        : m_multi(multi), m_easy(easy), m_ok(curl_multi_add_handle(multi, easy) == CURLM_OK)
    {}
    ~Attachment()
    {
        if (m_ok)
            curl_multi_remove_handle(m_multi, m_easy);
    }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    bool ok() const { return m_ok; }

private:
    CURLM* m_multi;
    CURL* m_easy;
    bool m_ok;
};

} // namespace

Inet::Inet(QObject* parent) : QObject(parent)
{
    initCurlOnce();
}

Inet::~Inet() = default;

void Inet::setTimeout(int ms)
{
    m_timeoutMs = std::max(ms, 1);
}

QByteArray Inet::OpenURL(const QString& url)
{
    if (m_busy) {
        m_lastError = QStringLiteral("busy with another fetch");
        return {};
    }
    m_busy = true;
    QString error;
    QByteArray body = fetch(url, error);
    m_busy = false;
    m_lastError = error;
    return error.isEmpty() ? body : QByteArray();
}

QByteArray Inet::fetch(const QString& url, QString& error)
{
    if (!initCurlOnce()) {
        error = QStringLiteral("libcurl could not be initialised");
        return {};
    }
    const QDeadlineTimer deadline(m_timeoutMs);
    // Declared in the order they must outlive each other: what the easy
    // handle points at, the multi handle, the easy handle, its attachment.
    Body received;
    char curlError[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();
    const HeaderList headers = requestHeaders();
    const MultiHandle multi(curl_multi_init());
    const EasyHandle easy(curl_easy_init());
    if (!multi || !easy || !headers) {
        error = QStringLiteral("out of memory");
        return {};
    }

    CURL* const e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, address.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    // The call's own deadline bounds the whole transfer (the loop below);
    // curl bounds only the connection set-up within it.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(std::min(kConnectTimeoutMs, m_timeoutMs)));
    // A name look-up still running at the deadline is left to end on its own
    // thread: removing the handle would otherwise wait for it.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    // A Content-Length past the cap fails before any byte of the body; a body
    // without one is cut by appendBody.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kMaxBodyBytes));
    // 4xx and 5xx end the transfer after the status line, without the body.
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, curlError);
    // No SIGALRM for name look-ups: signals belong to the program.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);

    const Attachment attachment(multi.get(), e);
    if (!attachment.ok()) {
        error = QStringLiteral("could not start the transfer");
        return {};
    }

    int running = 1;
    while (running > 0) {
        const CURLMcode performed = curl_multi_perform(multi.get(), &running);
        if (performed != CURLM_OK) {
            error = QString::fromUtf8(curl_multi_strerror(performed));
            return {};
        }
        if (running == 0)
            break;
        if (deadline.hasExpired()) {
            error = QStringLiteral("time-out after %1 ms").arg(m_timeoutMs);
            return {};
        }
        const int slice = int(std::min<qint64>(kPollSliceMs, deadline.remainingTime()));
        curl_multi_poll(multi.get(), nullptr, 0, slice, nullptr);
        QCoreApplication::processEvents();
    }

    CURLcode result = CURLE_OK;
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == e)
            result = message->data.result;
    }

    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    if (received.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        error = QStringLiteral("body larger than %1 bytes").arg(kMaxBodyBytes);
    } else if (result == CURLE_HTTP_RETURNED_ERROR) {
        error = QStringLiteral("HTTP %1").arg(status);
    } else if (result != CURLE_OK) {
        error = QString::fromUtf8(curlError[0] != '\0' ? curlError : curl_easy_strerror(result));
    } else if (status < 200 || status > 299) {
        // A 3xx left standing: no Location, or one curl would not follow.
        error = QStringLiteral("HTTP %1").arg(status);
    }
    return received.bytes;
}
