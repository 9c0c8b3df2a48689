/*
 * Replaces passwords with Stars, both in URLs and in free text.
 */
#include "uploader/support/PasswordMask.h"

namespace PasswordMask {

QString inUrl(const QString& url)
{
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    const qsizetype begin = scheme < 0 ? 0 : scheme + 3;
    const qsizetype slash = url.indexOf(QLatin1Char('/'), begin);
    qsizetype at =
        slash < 0 ? url.lastIndexOf(QLatin1Char('@')) : url.lastIndexOf(QLatin1Char('@'), slash);
    if (at < begin)
        at = url.lastIndexOf(QLatin1Char('@'));
    if (at < begin)
        return url;
    const qsizetype colon = url.indexOf(QLatin1Char(':'), begin);
    if (colon < 0 || colon > at)
        return url;
    return url.left(colon + 1) + QLatin1String(Stars) + url.mid(at);
}

QByteArray inText(QByteArray text, const QByteArrayList& secrets)
{
    for (const QByteArray& secret : secrets) {
        if (!secret.isEmpty())
            text.replace(secret, Stars);
    }
    return text;
}

} // namespace PasswordMask
