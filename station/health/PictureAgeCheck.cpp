/*
 * Sends a HEAD request for a URL and turns the reply's Date and Last-Modified headers into an age
 * in seconds, reported through aged, or a reason through failed. check starts a request only when
 * none is pending, finished clears the pending reply before emitting, and the destructor aborts
 * one still on its way.
 */
#include "station/health/PictureAgeCheck.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT", RFC 9110 section 5.6.7)
// names its zone GMT, which Qt's RFC 2822 reading wants as an offset.
QDateTime httpDate(const QByteArray& text)
{
    QString value = QString::fromLatin1(text).trimmed();
    // chopped(3) drops only "GMT" and keeps the space, so "08:49:37 GMT" ends as "08:49:37 +0000";
    // text that does not parse gives an invalid date.
    if (value.endsWith(QLatin1String(" GMT")))
        value = value.chopped(3) + QStringLiteral("+0000");
    return QDateTime::fromString(value, Qt::RFC2822Date);
}

} // namespace

PictureAgeCheck::PictureAgeCheck(QObject* parent) : QObject(parent) {}

PictureAgeCheck::~PictureAgeCheck()
{
    // Disconnected before the abort, so the abort's finished signal cannot run finished on a
    // destroyed object.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void PictureAgeCheck::check(const QString& url)
{
    if (m_reply)
        return;
    // The network manager is created on the first check.
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(TimeoutMs);
    // Qt's cache is bypassed and caches on the way are asked to revalidate, so the headers reflect
    // the file as served now.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Cache-Control", "no-cache");
    m_reply = m_network->head(request);
    connect(m_reply, &QNetworkReply::finished, this, &PictureAgeCheck::finished);
}

void PictureAgeCheck::finished()
{
    QNetworkReply* reply = m_reply;
    // Cleared before any signal, so a slot may call check again at once; deleteLater keeps the
    // reply readable until this method returns.
    m_reply = nullptr;
    reply->deleteLater();
    const QString url = reply->request().url().toString();
    if (reply->error() != QNetworkReply::NoError) {
        // An HTTP error such as 404 is reported as "HTTP 404"; without a status, as for a timeout
        // or refused connection, Qt's error text is used.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        emit failed(url, status > 0 ? QStringLiteral("HTTP %1").arg(status) : reply->errorString());
        return;
    }
    const QDateTime date = httpDate(reply->rawHeader("Date"));
    const QDateTime modified = httpDate(reply->rawHeader("Last-Modified"));
    if (!date.isValid() || !modified.isValid()) {
        emit failed(url, QStringLiteral("the server names no Date or Last-Modified"));
        return;
    }
    // Last-Modified 08:49:37 and Date 08:50:07 give 30; a Last-Modified later than the Date gives
    // 0.
    emit aged(url, std::max<qint64>(0, modified.secsTo(date)));
}
