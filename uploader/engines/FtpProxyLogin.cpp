/*
 * Splits a ProxyFtp setting into the proxy host and an optional login part, then turns that part,
 * with the real user, password and target host, into the ordered commands of a proxy login. parse
 * fills the object; steps only reads what parse stored.
 */
#include "uploader/engines/FtpProxyLogin.h"

FtpProxyLogin FtpProxyLogin::parse(const QByteArray& proxyFtp)
{
    FtpProxyLogin login;
    const QByteArray text = proxyFtp.trimmed();
    const int blank = text.indexOf(' ');
    login.m_host = blank < 0 ? text : text.left(blank);
    // The login part is everything after the first blank, trimmed; with no blank only the host is
    // kept and the plain "user@target" dialogue follows.
    QByteArray rest = blank < 0 ? QByteArray() : text.mid(blank + 1).trimmed();
    if (rest.isEmpty())
        return login;

    // Without a "/" the whole rest is the site command, e.g. "proxy SITE" gives host "proxy" and
    // command "SITE".
    const int slash = rest.indexOf('/');
    if (slash < 0) {
        login.m_command = rest;
        return login;
    }
    login.m_proxyLogin = true;
    login.m_proxyUser = rest.left(slash);
    QByteArray afterSlash = rest.mid(slash + 1);
    // The proxy password ends at its first blank, so in "U/W C" a blank can only separate the
    // password from C.
    const int commandBlank = afterSlash.indexOf(' ');
    if (commandBlank < 0) {
        login.m_proxyPassword = afterSlash;
    } else {
        login.m_proxyPassword = afterSlash.left(commandBlank);
        login.m_command = afterSlash.mid(commandBlank + 1).trimmed();
    }
    return login;
}

QList<FtpProxyLogin::Step> FtpProxyLogin::steps(const QByteArray& user, const QByteArray& password,
                                                const QByteArray& targetHost) const
{
    QList<Step> steps;
    if (m_proxyLogin)
        steps.append({"USER", m_proxyUser, m_proxyPassword, false});
    if (!m_command.isEmpty()) {
        steps.append({m_command, targetHost, {}, false});
        steps.append({"USER", user, password, true});
    } else {
        steps.append({"USER", user + '@' + targetHost, password, true});
    }
    return steps;
}
