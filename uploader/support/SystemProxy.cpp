#include "uploader/support/SystemProxy.h"

#include <QtGlobal>

void SystemProxy::ReadSystemProxy(QString& proxy, QString& proxyFtp)
{
    // "#" means: no proxy, and do not ask the system either.
    const bool proxyFixed = proxy.startsWith(QLatin1Char('#'));
    if (proxyFixed)
        proxy.clear();
    if (proxyFtp.startsWith(QLatin1Char('#')))
        proxyFtp.clear();
    if (proxyFixed || !proxy.isEmpty())
        return;
    QString value = qEnvironmentVariable("http_proxy");
    if (value.trimmed().isEmpty())
        value = qEnvironmentVariable("HTTP_PROXY");
    proxy = hostAndPort(value);
}

QString SystemProxy::hostAndPort(const QString& proxyUrl)
{
    QString text = proxyUrl.trimmed();
    if (const qsizetype scheme = text.indexOf(QLatin1String("://")); scheme >= 0)
        text = text.mid(scheme + 3);
    if (const qsizetype path = text.indexOf(QLatin1Char('/')); path >= 0)
        text.truncate(path);
    // Credentials in the variable are not part of host:port (and must not
    // reach a log line through the Proxy text).
    if (const qsizetype at = text.lastIndexOf(QLatin1Char('@')); at >= 0)
        text = text.mid(at + 1);
    return text;
}
