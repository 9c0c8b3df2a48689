#pragma once

#include <QString>

// Takes the proxy defaults of the control from the system: on Linux the
// http_proxy (or HTTP_PROXY) variable reduced to host:port. An FTP-level proxy
// has no standard system setting, so ProxyFtp is never taken from the system.
class SystemProxy
{
public:
    // A text that begins with "#" is emptied and then left alone. An empty
    // proxy text gets the system setting; other texts are kept.
    static void ReadSystemProxy(QString& proxy, QString& proxyFtp);

    // "http://user:pw@host:port/path" -> "host:port"; empty for an empty value.
    static QString hostAndPort(const QString& proxyUrl);
};
